#pragma once

// What the goods reports' preview-and-apply operations (depreciation, inventory documents) share:
// the fingerprint that names a preview's parameters and data, and the start of an apply: confirmed,
// a fingerprint, and the answer of an earlier apply of the same fingerprint, so that a request
// sent again after a lost answer writes nothing twice.

#include "appserver/goods/rob_support.h"
#include "appserver/http/request_context.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace zuv::appserver {

inline QString robFingerprint(const QJsonObject& basis)
{
    return QString::fromLatin1(QCryptographicHash::hash(QJsonDocument(basis).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256).toHex());
}

// Inside the apply's transaction. `appliedTable` (a fixed name of the caller) keeps the answers
// by fingerprint; a kept answer is given again only while the order's kind is still the caller's.
inline std::optional<QJsonObject> robApplyRepeat(RequestContext& ctx, sql::Database& db, const QString& appliedTable,
                                                 const QString& fingerprint)
{
    const QString earlier = db.scalar(QStringLiteral("SELECT reply FROM %1 WHERE fingerprint = ?").arg(appliedTable), {fingerprint});
    if (earlier.isEmpty())
        return std::nullopt;
    const QJsonObject first = QJsonDocument::fromJson(earlier.toUtf8()).object();
    requireKind(ctx, first.value(QStringLiteral("vnal")).toString());
    return first;
}

// The fingerprint of a confirmed apply; refused without a confirmation or a fingerprint.
inline QString robConfirmedFingerprint(RequestContext& ctx, const QString& unconfirmed)
{
    if (!ctx.bodyBool(QStringLiteral("confirmed")))
        throw HttpError(400, unconfirmed);
    const QString fingerprint = ctx.bodyString(QStringLiteral("fingerprint")).trimmed();
    if (fingerprint.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje otisak pregleda: pripremite pregled ponovo."));
    return fingerprint;
}

inline void robRecordApply(sql::Database& db, const QString& appliedTable, const QString& fingerprint, const QJsonObject& result)
{
    db.execute(QStringLiteral("INSERT INTO %1(fingerprint, reply, created) VALUES(?,?,?)").arg(appliedTable),
               {fingerprint, QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)), robStamp()});
}

} // namespace zuv::appserver
