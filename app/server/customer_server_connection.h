#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace zuv::server {

struct DirectLanClient;

// The work server and token that serve one firm: the central server, or a customer's own server
// reached over the LAN or a public address.
struct CustomerServerConnection
{
    QString baseUrl;
    QString token;
    std::optional<QString> apl;    // absent: keep the firm entry's letters
    std::optional<bool> readonly;  // absent: keep the firm entry's flag

    // Turns a firm's server route into a confirmed base URL and token. Blocking: run it on a
    // worker (runAsync). centralUrl is the configured central server address.
    static CustomerServerConnection resolve(const QString& firmId, const QString& firmUrl, const QString& token,
                                            const QString& loginServerUrl, const QJsonObject& serverRoute,
                                            const QString& centralUrl);
    // Supervisor access to the user's own local server, or none.
    static std::optional<CustomerServerConnection> localSupervisor(const QString& token, const QString& loginServerUrl);
    // The user's own local server as its supervisor sees it: GET /customer-server/local-admin/state.
    static QJsonObject registryState(const QString& serverUrl, const QString& token);
    // The state's firms as firm-list entries of that server ("local-supervisor" routes).
    static QJsonArray localSupervisorFirms(const QJsonObject& state, const QString& serverUrl);
    // The central firms a local server lists: GET /customer-server/local-admin/central-firms.
    static QJsonArray centralFirms(const QString& serverUrl, const QString& token);
    // The server on which this device registers ("auto", "local" or "central").
    static QString registrationServer(const QString& email, const QString& pib, const QString& target,
                                      const QString& centralUrl, QJsonObject* route = nullptr);
    // Re-checks a route that registrationServer produced earlier: the server's identity on its
    // public address (or alias), else its LAN endpoints; the confirmed route, or none.
    static std::optional<QJsonObject> cachedRegistrationRoute(const QJsonObject& route);
    // The URL through which a customer server is reached, from a ticket or route reply.
    static QString transportUrl(const QJsonObject& reply);
    static bool validCustomerServerUrl(const QString& url);

    static QString windowTitle(const QString& url);
    static QString settingsServerLabel(const QString& url);
    static QString activeServerAddress(const QString& url);
    static QString shownFirmId(const QJsonObject& firm);

    // The central requests of this Part: POST with JSON and an optional token (20 s), GET (25 s).
    static QJsonObject post(const QString& url, const QJsonObject& body, const QString& token = {},
                            const DirectLanClient* direct = nullptr);
    static QJsonObject get(const QString& url, const QString& token);
};

} // namespace zuv::server
