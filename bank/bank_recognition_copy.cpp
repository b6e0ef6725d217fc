/*
 * Takes the rules that belong to one account out of a settings answer and works out the lists that
 * result from pasting them onto another account. Copying and pasting both read the settings
 * through scopeRules and match accounts through sameAccount, while bankRuleIdentity decides which
 * rules the target already has. mergeInto saves nothing itself: it hands the changed lists back to
 * its caller. Between the two steps a copy can wait in a process-wide map, guarded by one mutex
 * and keyed by the session's context text.
 */
#include "bank/bank_recognition_copy.h"

#include "bank/readers/bank_statement.h"

#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>

namespace zuv {

namespace {

const QStringList kScopes{QStringLiteral("USER"), QStringLiteral("FIRM")};

QString textOf(const QJsonValue& value)
{
    return value.isString() ? value.toString() : value.isUndefined() || value.isNull() ? QString() : value.toVariant().toString();
}

// Turns the exception for a malformed account into an empty optional, so one bad rule does not
// stop a pass over the whole list.
std::optional<QString> normalized(const QJsonValue& value)
{
    try {
        return BankStatement::normalizeAccount(textOf(value));
    } catch (const BankFormatError&) {
        return std::nullopt;
    }
}

QJsonObject deepCopy(const QJsonObject& rule)
{
    return QJsonDocument::fromJson(QJsonDocument(rule).toJson(QJsonDocument::Compact)).object();
}

// Copies live until the program ends; every statement dialog is modal, the lock only keeps the
// map sound.
QMutex s_copiesLock;
QHash<QString, BankRecognitionCopy>& copies()
{
    static QHash<QString, BankRecognitionCopy> all;
    return all;
}

} // namespace

int BankRecognitionCopy::count() const
{
    int n = 0;
    for (const QJsonArray& rules : rulesByScope)
        n += int(rules.size());
    return n;
}

QJsonArray BankRecognitionCopy::scopeRules(const QJsonObject& settings, const QString& scope)
{
    const QJsonObject recognition = settings.value(QStringLiteral("bank_recognition")).toObject();
    QJsonArray source;
    // An entry that exists wins even when it is empty; the scope document is consulted only when
    // the key is missing. There the first BANK section settles the list.
    if (recognition.contains(scope)) {
        source = recognition.value(scope).toArray();
    } else {
        const QJsonObject document = settings.value(scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm")).toObject();
        for (const QJsonValue& entry : document.value(QStringLiteral("rules")).toArray()) {
            if (entry.toObject().value(QStringLiteral("section")).toString() == u"BANK") {
                source = entry.toObject().value(QStringLiteral("values")).toObject().value(QStringLiteral("recognition")).toArray();
                break;
            }
        }
    }
    // An entry that is not an object becomes an empty object, so the length and order of the list
    // stay as they were.
    QJsonArray rules;
    for (const QJsonValue& rule : source)
        rules.append(rule.toObject());
    return rules;
}

bool BankRecognitionCopy::sameAccount(const QJsonValue& a, const QJsonValue& b)
{
    const std::optional<QString> left = normalized(a);
    const std::optional<QString> right = normalized(b);
    // Text that is no account matches nothing, not even the same text.
    return left && right && *left == *right;
}

BankRecognitionCopy BankRecognitionCopy::fromSettings(const QJsonObject& settings, const QString& account)
{
    BankRecognitionCopy copy;
    copy.account = account;
    for (const QString& scope : kScopes) {
        QJsonArray rules;
        for (const QJsonValue& rule : scopeRules(settings, scope)) {
            if (sameAccount(rule.toObject().value(QStringLiteral("account")), account))
                rules.append(deepCopy(rule.toObject()));
        }
        copy.rulesByScope[scope] = rules;
    }
    return copy;
}

QMap<QString, QJsonArray> BankRecognitionCopy::mergeInto(const QJsonObject& settings, const QString& target) const
{
    // Called for its exception alone: the normalised text is dropped and pasted rules get target
    // as it was passed.
    BankStatement::normalizeAccount(target);
    QMap<QString, QJsonArray> changes;
    for (const QString& scope : kScopes) {
        const QJsonArray existing = scopeRules(settings, scope);
        QJsonArray merged = existing;
        QSet<QString> seen;
        for (const QJsonValue& rule : existing) {
            if (sameAccount(rule.toObject().value(QStringLiteral("account")), target))
                seen.insert(bankRuleIdentity(rule.toObject()));
        }
        for (const QJsonValue& value : rulesByScope.value(scope)) {
            QJsonObject rule;
            const QJsonObject source = value.toObject();
            // Keys that start with two underscores stay behind and do not reach the pasted rule.
            for (auto it = source.begin(); it != source.end(); ++it) {
                if (!it.key().startsWith(QStringLiteral("__")))
                    rule.insert(it.key(), it.value());
            }
            // Must come before the identity is taken: with the source account still in the rule,
            // it would not match the target's existing rules.
            rule.insert(QStringLiteral("account"), target);
            const QString identity = bankRuleIdentity(rule);
            if (seen.contains(identity))
                continue;
            // Also makes a rule that occurs twice in the copy arrive once.
            seen.insert(identity);
            merged.append(rule);
        }
        // With 5 existing rules and a copy of 3, one of them known, merged has 7 entries and is
        // reported. Were all 3 known, 5 > 5 fails and the scope is left out.
        if (merged.size() > existing.size())
            changes.insert(scope, merged);
    }
    return changes;
}

QString bankRuleIdentity(const QJsonObject& rule)
{
    const QJsonValue account = rule.value(QStringLiteral("account"));
    QJsonArray identity{normalized(account).value_or(textOf(account))};
    for (const char* key : {"ledger", "partner", "payment_code", "reference", "description", "collective", "comment"}) {
        const QJsonValue value = rule.value(QLatin1String(key));
        // Missing, null and empty text count as equal. Other values keep their JSON type, so 5 and
        // "5" differ, and so do false and a missing flag.
        identity.append(value.isUndefined() || value.isNull() ? QJsonValue(QString()) : value);
    }
    // JSON quoting keeps neighbouring fields apart: "a","bc" and "ab","c" give different texts,
    // which plain joining would not.
    return QString::fromUtf8(QJsonDocument(identity).toJson(QJsonDocument::Compact));
}

QString bankRecognitionCopyContext(const AppSession& session)
{
    const QJsonArray parts{session.displayWorkServerUrl(), session.userId, session.effectiveOperId(), session.firmId(),
                           session.displayPosGod()};
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
}

std::optional<BankRecognitionCopy> bankRecognitionCopy(const QString& context)
{
    QMutexLocker lock(&s_copiesLock);
    const auto found = copies().constFind(context);
    if (found == copies().constEnd())
        return std::nullopt;
    // The copy is made while the lock is still held, so the caller's value does not depend on
    // later changes to the map.
    return *found;
}

void setBankRecognitionCopy(const QString& context, const BankRecognitionCopy& copy)
{
    QMutexLocker lock(&s_copiesLock);
    copies().insert(context, copy);
}

} // namespace zuv
