#pragma once

#include "app/server/http_client.h"
#include "platform/zuv_scoped_override.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zuv::server {

// A verified LAN address of a customer's server: an IPv4 address of a private range and a port.
struct CustomerLanEndpoint
{
    QString address;
    int port = 0;

    // {address: "192.168.1.10", port: 443} with a private IPv4 address and a port 1..65535, else none.
    static std::optional<CustomerLanEndpoint> parse(const QJsonValue& value);
    QString text() const { return address + u':' + QString::number(port); }
    bool operator==(const CustomerLanEndpoint&) const = default;
};

// A request channel that may only reach one origin, through one LAN endpoint (900 ms to connect).
struct DirectLanClient
{
    QString origin;
    CustomerLanEndpoint endpoint;
    // Sends the request to the endpoint with TLS for the URL's host; another origin fails with
    // "LAN zahtev je promenio server.".
    HttpResponse perform(HttpRequest request) const;
};

struct LanSelectOptions
{
    QString expectedUserId;
    bool discoverOnComputer = false;
    std::function<bool()> isCurrent;
    std::function<void(const QJsonObject&)> onVerified;
    std::function<std::optional<QJsonObject>(const QUrl&)> probeTunnel; // default: tunnelIdentity
};

// The process-wide connection routing: once a LAN endpoint of a customer server has been verified,
// every connection to that server's origin goes to the LAN address while TLS is still negotiated
// and verified for the public host name (libcurl CONNECT_TO). The rest of the program keeps using
// the public URL.
class CustomerLanRouting
{
public:
    using SelectOptions = LanSelectOptions;

    // Verifies the candidates and installs the route; blocking (probes run in parallel), so the
    // UI thread runs it on the pool. Callable from any thread; isCurrent and onVerified are called
    // on the caller's thread. Returns the direct client of the chosen endpoint, or none.
    static std::optional<DirectLanClient> select(const QString& serverId, const QUrl& serverUrl,
                                                 const QJsonArray& endpoints,
                                                 const SelectOptions& options = SelectOptions());
    static bool matchesIdentity(const QJsonValue& identity, const QString& serverId,
                                const std::optional<QString>& userId = std::nullopt);
    static std::optional<QUrl> publicHttpsAlias(const QUrl& url);
    static void rememberDirect(const QUrl& serverUrl, const QJsonValue& directUrl);
    static std::optional<CustomerLanEndpoint> directEndpointFor(const QUrl& serverUrl);
    static void forget(const QUrl& serverUrl);
    static std::optional<CustomerLanEndpoint> endpointFor(const QUrl& serverUrl);
    // Installs the connection hook into HttpClient (done by select; harmless to repeat).
    static bool installOverrides();
    // GET url/customer-server/identity (1.5 s, at most 2,048 bytes): the object, or none.
    static std::optional<QJsonObject> tunnelIdentity(const QUrl& url);

    // The maker's alias domain for customer servers (a setting; default "zuvweb.rs"), until the
    // returned override goes.
    static ZuvScopedOverride setAliasDomain(const QString& domain);
    static QString aliasDomain();

    // Tests on one machine: let loopback addresses count as LAN endpoints, and carry the alias
    // bridge to a local address and port instead of port 443 of the alias host; each holds until the
    // returned override goes.
    static ZuvScopedOverride setLoopbackEndpointsAllowedForTests(bool allowed);
    static ZuvScopedOverride setAliasBridgeTargetForTests(const QString& addressAndPort);
    // Removes every route, bridge and direct address, now and again when the override goes.
    static ZuvScopedOverride freshForTests();
};

} // namespace zuv::server
