#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zuv::assets {

// Who a store serves: the manifest must have been issued for exactly this.
struct ZuvAssetIdentity
{
    QString server;       // base URL, no trailing "/"
    QString user;         // user id, compared padded to five digits
    QString oper;         // operator id
    QString firm;         // may be empty
    QStringList allowedFirms;
    QString distribution = QStringLiteral("all"); // "common", "firm" or "all"
};

// What the last accepted manifest says. A failed verification leaves all of it unchanged.
struct ZuvAssetManifestState
{
    std::optional<QJsonObject> scope;
    QHash<QString, QJsonObject> files; // upper-cased normalised path -> entry as received
    QStringList order;                 // the keys of files, in manifest order
    std::optional<QJsonObject> envelope;
    QString manifestId;
    qint64 issued = 0;
    std::optional<qint64> expiry;
    QString revision;
    bool unchanged = false;
    QString requestNonce;              // nonce of the last manifest request
};

QString padId(const QString& id);

// Verifies an envelope for the identity and takes it over into state; throws AppError with the
// user-facing text on any failure, state then stays as it was. now is UTC seconds.
void acceptManifest(const ZuvAssetIdentity& identity, ZuvAssetManifestState& state,
                    const QJsonObject& envelope, qint64 now);

// The normalised form of a manifest path ("\" read as "/"), or AppError when the path leaves the
// tree or names another firm, user or operator.
QString safeAssetPath(const ZuvAssetIdentity& identity, const ZuvAssetManifestState& state,
                      const QString& path);

} // namespace zuv::assets
