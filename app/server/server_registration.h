#pragma once

#include "platform/app_error.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

namespace zuv::server {

// A registration record or stored value that does not read back.
class RegistrationFormatError : public AppError
{
public:
    using AppError::AppError;
};

// This device's enrolment on one application server for one user and operator.
struct ServerRegistration
{
    QString serverUrl; // normalised by registrationServerUrl
    QString userId;    // 5 digits
    QString operId;    // 2 digits
    QString userName;
    QString pib;
    QString email;
    QString deviceId;
    QString iniPath;

    // SHA-256 (64 lower-case hex digits) of the compact JSON array [server URL, user id, operator id];
    // the same registration gets the same id in every run and version.
    QString id() const;
    bool central(const QString& centralUrl) const;
    QString serverName(const QString& centralUrl) const;
    QString label() const;
    QJsonObject toJson() const;
    static ServerRegistration fromJson(const QJsonObject& json);
    static QString idOf(const QString& normalisedUrl, const QString& userId, const QString& operId);
};

// Trimmed, trailing slashes removed, http or https with a host and nothing else, lower-case host,
// default port left out, dot segments removed. Fails with "Neispravna adresa registracije.".
QString registrationServerUrl(const QString& text);

// The device's registrations and the active one, kept in the credential store under
// "zuv_server_registrations_v1"; each registration's device token under
// "zuv_registration_token_" + id. Operations run one at a time; nothing is half written.
class ServerRegistrationStore
{
public:
    using Read = std::function<std::optional<QString>(const QString&)>;
    using Write = std::function<void(const QString&, const QString&)>;
    using Delete = std::function<void(const QString&)>;

    ServerRegistrationStore(Read read, Write write, Delete remove);

    void load();
    void save(const ServerRegistration& registration, const QString& token);
    void select(const QString& id);
    void remove(const QString& id);

    QString token(const QString& id = {}) const;
    static QString tokenKey(const QString& id);
    QList<ServerRegistration> items() const;
    std::optional<ServerRegistration> active() const;
    QString activeId() const;
    bool stored() const;

    static constexpr const char* kStoreKey = "zuv_server_registrations_v1";

    // <LOCALAPPDATA>/ZUVWEB/registrations, created when missing.
    static QString directory();
    // <directory>/<id>/ROZERAD.INI; the id must be 64 lower-case hex digits ("Neispravna registracija.").
    static QString iniFile(const QString& id);

private:
    void loadLocked();
    void commitLocked(const QList<ServerRegistration>& list, const QString& activeId);

    Read m_read;
    Write m_write;
    Delete m_delete;
    mutable QMutex m_mutex; // the operation chain: one operation at a time
    QList<ServerRegistration> m_items;
    QString m_active;
    bool m_stored = false;
};

} // namespace zuv::server
