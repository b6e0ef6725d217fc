#pragma once

#include "app/server/http_client.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>

namespace zuv::server {

// Which work server, firm and year a schema check is about (from the session).
struct SchemaTarget
{
    QString workServerUrl;
    QString token;
    QString firmId;
    QString posGod;
    bool hasYearDatabase = true;
};

// Asks a work server whether its database structure is ready for work. Blocking calls: run
// them on a worker. Every request has its own time-out (30 s unless given).
class DatabaseSchemaClient
{
public:
    explicit DatabaseSchemaClient(SchemaTarget target, std::chrono::milliseconds requestTimeout = std::chrono::seconds(30));

    // With retry, asks for recovery first. One readiness read, repeated once after a connection
    // error or a time-out. The reply carries `ready`.
    QJsonObject check(bool retry = false) const;
    // One readiness read, not repeated.
    QJsonObject readReady() const;

    // Repeats check() every interval until ready. Fails with the server's message when the upgrade
    // failed, with "Otvaranje baze je prekinuto." as soon as stillWanted says no (also during the
    // pause), and after overallLimit with a message that says how long it waited.
    void waitUntilReady(const std::function<bool()>& stillWanted, const std::function<void(const QString&)>& message,
                        std::chrono::milliseconds overallLimit = std::chrono::minutes(15),
                        std::chrono::milliseconds interval = std::chrono::seconds(2)) const;

private:
    SchemaTarget m_target;
    std::chrono::milliseconds m_timeout;
};

// The waiting of the login for a blocked server, without its dialog: the caller supplies the
// screen's part (shown message, the recovery question) and whether the login still waits.
struct SchemaWaitUi
{
    std::function<bool()> present;                     // false: the user left the login
    std::function<void(const QString&)> message;       // the step's current message
    std::function<bool(const QString&)> askRecovery;   // "Ponovi proveru"? (diagnostic text)
};

// Returns when the server is not blocked. Failures: "Potrebna je provera supervizora.",
// "Oporavak nije pokrenut.", "Prijava je prekinuta." (left, or cancelled), the status texts, and
// the overall limit. The server's step texts are those of the start-up status dialog.
void waitForSchemaServer(const QString& workServerUrl, const QString& token, const SchemaWaitUi& ui,
                         std::chrono::milliseconds overallLimit = std::chrono::minutes(15),
                         std::chrono::milliseconds interval = std::chrono::seconds(2),
                         std::chrono::milliseconds requestTimeout = std::chrono::seconds(30));

// The text of the overall limit.
QString schemaWaitLimitText(std::chrono::milliseconds limit);

} // namespace zuv::server
