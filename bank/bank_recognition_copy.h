#pragma once

// The recognition rules of one counter-party account, copied from both scopes into memory and
// pasted onto another account: rules the target already has (by their identity) are skipped,
// and nothing of a copy is ever written anywhere but the target's rules.
//
//   BankRecognitionCopy copy = BankRecognitionCopy::fromSettings(settings, "160-0000000100000-00");
//   QMap<QString, QJsonArray> changes = copy.mergeInto(settings, "205-0000000000777-21");

#include "app/session/app_session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace zuv {

struct BankRecognitionCopy
{
    QString account;
    // "USER" and "FIRM", both always present.
    QMap<QString, QJsonArray> rulesByScope{{QStringLiteral("USER"), {}}, {QStringLiteral("FIRM"), {}}};

    int count() const;

    // The rules of one scope of a settings answer: its `bank_recognition` entry, else the
    // `recognition` of the scope document's BANK section.
    static QJsonArray scopeRules(const QJsonObject& settings, const QString& scope);
    static BankRecognitionCopy fromSettings(const QJsonObject& settings, const QString& account);
    // Both values, as text, normalise to the same account.
    static bool sameAccount(const QJsonValue& a, const QJsonValue& b);
    // Per scope that gains a rule, its whole new list; a target that is no account fails with
    // "Neispravan broj računa.".
    QMap<QString, QJsonArray> mergeInto(const QJsonObject& settings, const QString& target) const;
};

// Two rules are the same rule when these texts are equal: the account normalised, then the
// ledger, partner, payment code, reference, description, collective flag and comment.
QString bankRuleIdentity(const QJsonObject& rule);

// The copies of this process, one per work server, user, operator, firm and business year.
QString bankRecognitionCopyContext(const AppSession& session);
std::optional<BankRecognitionCopy> bankRecognitionCopy(const QString& context);
void setBankRecognitionCopy(const QString& context, const BankRecognitionCopy& copy);

} // namespace zuv
