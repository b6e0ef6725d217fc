#pragma once

#include "app/server/server_registration.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv {

// The device's registrations as the login road uses them: the one process-wide store (over the
// system credential store), the enrolment in progress, and the routes the central server gave for
// a PIB and e-mail ("confirmed_work_server:<pib>:<email>[:<target>]").
class ZuvDeviceRegistrations
{
public:
    static server::ServerRegistrationStore& store();
    // Reads the store anew; the credential store may have been replaced since (tests).
    static server::ServerRegistrationStore& loaded();

    // The device file a confirmation is writing, while it writes it.
    static QString pendingIniPath();
    static void setPendingIniPath(const QString& path);
    // A new registration is being made: the active one is ignored and its token not offered.
    static bool newRegistration();
    static void setNewRegistration(bool value);

    static QString routeKey(const QString& pib, const QString& email, const QString& target = {});
    // The server to enrol on for PIB and e-mail ("auto", "local" or "central"); remembered routes
    // are re-checked first, else the central server is asked. Blocking.
    static QString registrationServer(const QString& pib, const QString& email, const QString& target = QStringLiteral("auto"));
    // The remembered route for a known server, or none; a damaged entry fails (RegistrationFormatError).
    static std::optional<QJsonObject> savedRoute(const QString& pib, const QString& email, const QString& serverUrl);
    // Installs the LAN route of a remembered route for serverUrl (direct address, LAN endpoints);
    // the verified identity, when one was verified.
    static std::optional<QJsonObject> applySavedRoute(const QJsonObject& route, const QString& serverUrl,
                                                      const QString& expectedUserId = {});
};

} // namespace zuv
