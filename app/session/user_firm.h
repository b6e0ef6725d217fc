#pragma once

#include "app/session/app_session.h"
#include "platform/app_error.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace zuv {

// One firm of the user's firm list, as the server listed it.
struct UserFirm
{
    QString firmId;
    QString name;
    QString url;
    QString pib;
    QString mb;
    QString jbkjs;
    QString adresa;
    QString mesto;
    QString tel;
    QString email;
    QString web;
    QString apl;
    bool readOnly = false;
    bool externalAccess = false;
    QString effectiveOperId;
    QString externalLinkId;
    QString ownerId;
    QString ownerName;
    QVariantMap serverRoute;
    QString localNumber;

    static UserFirm fromJson(const QJsonObject& json);
    QString displayName() const;
    QString shownNumber() const;
    QString effectiveUrl(const QString& centralUrl) const;
    QString choiceKey(const QString& centralUrl) const;
    QString routeSource() const;
    bool matches(const QString& query) const;
    // Whether the tile marks the firm as somebody else's.
    bool foreignFor(const QString& userId) const;
};

// The work server a firm is opened on, with the letters and read-only flag when it confirms them.
struct WorkServerConnection
{
    QString baseUrl;
    QString token;
    std::optional<QString> apl;
    std::optional<bool> readOnly;
};

bool truthValue(const QJsonValue& value);
QString normalizeOperApl(const QString& letters);
// Throws AppError with the server's texts.
QList<UserFirm> parseFirmList(const QByteArray& body);
QList<AppFirmAccess> firmAccessList(const QList<UserFirm>& firms, const UserFirm& chosen,
                                    const WorkServerConnection& connection, const QString& centralUrl);
// The year a firm opens in: the latest not after the current year, else the earliest.
QString initialBusinessYear(const QStringList& years, int currentYear);

// The user declined to open a business year: back to the firm choice without a message.
class FirmPreparationCancelled : public AppError
{
public:
    using AppError::AppError;
};

// Whether a failed firm opening is the local server's refusal of a firm it has not prepared (the
// reason its reply was given where it arrived, server_reason.h).
bool isUnpreparedLocalFirm(std::exception_ptr failure);

} // namespace zuv
