#pragma once

#include "app/server/customer_lan_routing.h"
#include "app/server/server_registration.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>

#include <functional>

#include <optional>

namespace zuv {

// What the LAN selection of a remembered route found: the identity it verified and the endpoint
// it installed, when it did.
struct SavedRouteSelection
{
    std::optional<QJsonObject> verified;
    std::optional<server::CustomerLanEndpoint> endpoint;
};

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
    // the verified identity, when one was verified. Blocking; callable from any thread. A route is
    // installed only while isCurrent (when given, asked on the calling thread) answers true.
    static std::optional<QJsonObject> applySavedRoute(const QJsonObject& route, const QString& serverUrl,
                                                      const QString& expectedUserId = {},
                                                      std::function<bool()> isCurrent = {});
    // applySavedRoute on the global pool, for the UI thread: the probes may take seconds. isCurrent
    // is asked on the pool's thread.
    static QFuture<SavedRouteSelection> selectSavedRoute(const QJsonObject& route, const QString& serverUrl,
                                                         const QString& expectedUserId, std::function<bool()> isCurrent);
};

} // namespace zuv
