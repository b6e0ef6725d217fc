/*
 * Decides which address the connections to a customer server's origin really go to, and keeps that
 * decision in process-wide tables behind one mutex. select() drops the old route, probes LAN
 * candidates and then falls back to the public alias or a remembered direct address; a server
 * counts only when its identity answer matches the expected server or user. A verified endpoint
 * lands in `routes` and a verified alias in `bridges`, and the hook that installOverrides() gives
 * to HttpClient reads both. rememberDirect() must come before select() for the direct address to
 * be tried.
 */
#include "app/server/customer_lan_routing.h"

#include "app/server/ip_address.h"
#include "platform/zuv_async.h"
#include "platform/zuv_json_number.h"

#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>

namespace zuv::server {

namespace {

struct Tables
{
    // Guards every field below; the probes run with it released.
    QMutex mutex;
    // Keyed by HttpClient::origin() of the public URL, as are `direct` and `bridges`; a key built
    // in another way would miss.
    QHash<QString, CustomerLanEndpoint> routes;
    // Filled by rememberDirect(). The connect hook does not read it: these are only candidates for
    // select().
    QHash<QString, CustomerLanEndpoint> direct;
    QSet<QString> bridges;
    QString aliasDomain = QStringLiteral("zuvweb.rs");
    bool loopbackAllowed = false;
    QString bridgeTarget;
    // Stays set for the life of the process: freshForTests() empties the tables but leaves the
    // hook in place.
    bool installed = false;
};

Tables& tables()
{
    static Tables t;
    return t;
}

// A field of the tables set under their lock, and set back so when the override goes.
template <typename T, typename V>
ZuvScopedOverride replaceLocked(T Tables::*field, V value)
{
    QMutexLocker lock(&tables().mutex);
    // The old value moves into the override, so nested overrides of one field must end in reverse
    // order to get back to the first value.
    T before = std::exchange(tables().*field, T(std::move(value)));
    return ZuvScopedOverride([field, before = std::move(before)]() mutable {
        QMutexLocker lock(&tables().mutex);
        tables().*field = std::move(before);
    });
}

bool privateIpv4(const IpAddress& a)
{
    if (a.family() != IpAddress::Family::V4)
        return false;
    if (a.isInIpv4Subnet(0x0a000000U, 8) || a.isInIpv4Subnet(0xac100000U, 12) || a.isInIpv4Subnet(0xc0a80000U, 16))
        return true;
    // QMutex is not recursive, so a caller that already holds the tables' lock would deadlock
    // here.
    QMutexLocker lock(&tables().mutex);
    return tables().loopbackAllowed && a.isLoopback();
}

// identityUrl() appends its path to the URL's text, and behind a query or a fragment that path
// would become part of them; hence neither is allowed.
bool plainHttpsUrl(const QUrl& u)
{
    return u.isValid() && u.scheme().toLower() == u"https" && !u.host().isEmpty() && u.userInfo().isEmpty() && !u.hasQuery()
           && !u.hasFragment();
}

// Any outcome but a 200 with a JSON object gives none, so callers have a single case for "not
// verified".
std::optional<QJsonObject> identityRequest(HttpRequest r)
{
    r.timeoutMs = 3000; // head and body, 1.5 s each
    r.connectTimeoutMs = 1500;
    r.maxBodyBytes = 2048;
    try {
        const HttpResponse reply = HttpClient::perform(r);
        if (reply.status != 200)
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        if (!doc.isObject())
            return std::nullopt;
        return doc.object();
    } catch (const std::exception&) {
        return std::nullopt; // an unreachable, slow or oversized answer only leaves it unverified
    }
}

// A server URL with a path of its own keeps it: "/app/" gives "/app/customer-server/identity".
QUrl identityUrl(const QUrl& serverUrl)
{
    QString base = serverUrl.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/customer-server/identity"));
}

std::optional<QJsonObject> probe(const QUrl& serverUrl, const CustomerLanEndpoint& e, const QString& serverId,
                                 const QString& expectedUserId)
{
    // The candidate is reached through the client's own endpoint, so nothing has to stand in
    // `routes` yet and parallel probes do not affect each other.
    DirectLanClient client{HttpClient::origin(serverUrl), e};
    HttpRequest r;
    r.url = identityUrl(serverUrl);
    r.connectTimeoutMs = 900;
    r.timeoutMs = 3000;
    r.maxBodyBytes = 2048;
    try {
        const HttpResponse reply = client.perform(r);
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        // An empty expected user means there is none to compare, but matchesIdentity() refuses a
        // user that is given and empty, so it has to become nullopt here.
        if (reply.status == 200 && doc.isObject()
            && CustomerLanRouting::matchesIdentity(doc.object(), serverId,
                                                   expectedUserId.isEmpty() ? std::nullopt : std::optional(expectedUserId)))
            return doc.object();
    } catch (const std::exception&) {
        // a server that does not answer its identity is no route to it (nullopt below)
    }
    return std::nullopt;
}

// Probes all candidates at once and waits for all: the choice never depends on who answers first.
QList<std::optional<QJsonObject>> probeAll(const QUrl& serverUrl, const QList<CustomerLanEndpoint>& candidates,
                                           const QString& serverId, const QString& expectedUserId)
{
    QList<QFuture<std::optional<QJsonObject>>> futures;
    for (const CustomerLanEndpoint& e : candidates)
        futures.append(runAsync([=] { return probe(serverUrl, e, serverId, expectedUserId); }));
    // A selection that itself runs on the pool gives its thread back while it waits, so the probes
    // get one even when the pool has no other.
    struct PoolWait
    {
        // Must stay before onPool, whose initializer uses it: members are initialised in the order
        // of their declaration.
        QThreadPool* pool = QThreadPool::globalInstance();
        bool onPool = pool->contains(QThread::currentThread());
        PoolWait()
        {
            if (onPool)
                pool->releaseThread();
        }
        ~PoolWait()
        {
            // Takes the thread back after the results have been read, also when result() throws,
            // so the pool's count is balanced again.
            if (onPool)
                pool->reserveThread();
        }
    } wait;
    QList<std::optional<QJsonObject>> results;
    // Reads the futures in the order of the candidates, so results[i] belongs to candidates[i];
    // collect() in select() relies on that.
    for (auto& f : futures)
        results.append(f.result());
    return results;
}

} // namespace

std::optional<CustomerLanEndpoint> CustomerLanEndpoint::parse(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const QJsonValue address = o.value(QStringLiteral("address"));
    const QJsonValue port = o.value(QStringLiteral("port"));
    if (!value.isObject() || !address.isString() || !port.isDouble())
        return std::nullopt;
    const std::optional<qint64> p = zuvJsonInteger(port);
    if (!p || *p < 1 || *p > 65535)
        return std::nullopt;
    const std::optional<IpAddress> a = IpAddress::parse(address.toString());
    if (!a || !privateIpv4(*a))
        return std::nullopt;
    return CustomerLanEndpoint{a->text(), int(*p)};
}

HttpResponse DirectLanClient::perform(HttpRequest request) const
{
    // Checked before connectTo is set, since that would carry a request for any host to this
    // endpoint.
    if (HttpClient::origin(request.url) != origin)
        throw HttpError(HttpError::Kind::Other, QStringLiteral("LAN zahtev je promenio server."), request.url);
    request.connectTo = endpoint.text();
    // No limit, or one above 900 ms, becomes 900; a shorter one such as 300 is kept.
    if (request.connectTimeoutMs <= 0 || request.connectTimeoutMs > 900)
        request.connectTimeoutMs = 900;
    return HttpClient::perform(request);
}

// True only when something was compared and everything given agrees. An empty serverId and an
// absent userId are skipped, and skipping both gives false; a userId that is present but empty
// fails. The identity needs a non-empty server_id even when only the user is compared.
bool CustomerLanRouting::matchesIdentity(const QJsonValue& identity, const QString& serverId, const std::optional<QString>& userId)
{
    const QJsonObject o = identity.toObject();
    const QJsonValue sid = o.value(QStringLiteral("server_id"));
    if (!identity.isObject() || !sid.isString() || sid.toString().isEmpty())
        return false;
    bool compared = false;
    if (!serverId.isEmpty()) {
        if (sid.toString() != serverId)
            return false;
        compared = true;
    }
    if (userId) {
        if (userId->isEmpty() || o.value(QStringLiteral("user_id")).toString() != *userId)
            return false;
        compared = true;
    }
    return compared;
}

std::optional<QUrl> CustomerLanRouting::publicHttpsAlias(const QUrl& url)
{
    QString domain;
    {
        QMutexLocker lock(&tables().mutex);
        domain = tables().aliasDomain;
    }
    // With the domain "alias.test" this takes "u12345.alias.test" and "u12345.local.alias.test"
    // but not "u1234.alias.test". The domain is escaped so that its dots match only dots.
    const QRegularExpression host(QStringLiteral("^u\\d{5}(\\.local)?\\.") + QRegularExpression::escape(domain.toLower()) + u'$');
    if (!plainHttpsUrl(url) || url.port() != 18443 || !host.match(url.host().toLower()).hasMatch())
        return std::nullopt;
    QUrl alias = url;
    // For QUrl, -1 means no explicit port, so the alias uses the https default, 443.
    alias.setPort(-1);
    return alias;
}

void CustomerLanRouting::rememberDirect(const QUrl& serverUrl, const QJsonValue& directUrl)
{
    const QString origin = HttpClient::origin(serverUrl);
    QMutexLocker lock(&tables().mutex);
    // The earlier entry goes first, so an absent or refused new address leaves none instead of the
    // old one.
    tables().direct.remove(origin);
    if (!directUrl.isString() || directUrl.toString().isEmpty())
        return;
    const QUrl u(directUrl.toString());
    if (!plainHttpsUrl(u) || !(u.path().isEmpty() || u.path() == u"/"))
        return;
    const std::optional<IpAddress> a = IpAddress::parse(u.host());
    if (!a || a->family() != IpAddress::Family::V4 || a->isLoopback() || a->isLinkLocal() || a->isMulticast())
        return;
    const quint32 first = a->ipv4() >> 24;
    if (first == 0 || first >= 224)
        return;
    const int port = u.port(443);
    if (port < 1 || port > 65535)
        return;
    tables().direct.insert(origin, {a->text(), port});
}

std::optional<CustomerLanEndpoint> CustomerLanRouting::directEndpointFor(const QUrl& serverUrl)
{
    QMutexLocker lock(&tables().mutex);
    const auto it = tables().direct.constFind(HttpClient::origin(serverUrl));
    if (it == tables().direct.constEnd())
        return std::nullopt;
    return *it;
}

// Leaves `direct` alone, because select() starts with this call and still reads the direct address
// afterwards.
void CustomerLanRouting::forget(const QUrl& serverUrl)
{
    const QString origin = HttpClient::origin(serverUrl);
    QMutexLocker lock(&tables().mutex);
    tables().routes.remove(origin);
    tables().bridges.remove(origin);
}

std::optional<CustomerLanEndpoint> CustomerLanRouting::endpointFor(const QUrl& serverUrl)
{
    QMutexLocker lock(&tables().mutex);
    const auto it = tables().routes.constFind(HttpClient::origin(serverUrl));
    if (it == tables().routes.constEnd())
        return std::nullopt;
    return *it;
}

bool CustomerLanRouting::installOverrides()
{
    {
        QMutexLocker lock(&tables().mutex);
        if (tables().installed)
            return true;
        tables().installed = true;
    }
    // The tables are read at the time of each call, so a route added or forgotten later takes
    // effect without a new hook.
    HttpClient::setConnectHook([](const QUrl& url) -> std::optional<QString> {
        const QString origin = HttpClient::origin(url);
        QMutexLocker lock(&tables().mutex);
        const auto route = tables().routes.constFind(origin);
        // A LAN route wins over a bridge for the same origin.
        if (route != tables().routes.constEnd())
            return route->text();
        // The origin's own port is dropped: a bridged URL with port 18443 is connected to port 443
        // of the same host.
        if (tables().bridges.contains(origin))
            return tables().bridgeTarget.isEmpty() ? url.host() + QStringLiteral(":443") : tables().bridgeTarget;
        return std::nullopt;
    });
    return true;
}

std::optional<QJsonObject> CustomerLanRouting::tunnelIdentity(const QUrl& url)
{
    HttpRequest r;
    r.url = identityUrl(url);
    return identityRequest(r);
}

// Tries this computer's own addresses if asked to, then the given endpoints, the public alias and
// the direct address, each only while nothing before it was verified. None does not always mean
// failure: when the alias or the public address itself is verified, onVerified is called but there
// is no LAN client to return.
std::optional<DirectLanClient> CustomerLanRouting::select(const QString& serverId, const QUrl& serverUrl,
                                                          const QJsonArray& endpoints, const SelectOptions& options)
{
    // Done before the arguments are checked, so refused arguments clear the old route too. The
    // tunnel probe of serverUrl below must not be steered by a route from an earlier selection.
    forget(serverUrl);
    // A list of five endpoints is refused as a whole, not cut to four. With neither a server nor a
    // user expected, no identity could match.
    if (!plainHttpsUrl(serverUrl) || endpoints.size() > 4 || (serverId.isEmpty() && options.expectedUserId.isEmpty()))
        return std::nullopt;
    // Without the callback the selection counts as wanted. It is asked after the blocking probes,
    // just before a result is installed or reported.
    const auto current = [&] { return !options.isCurrent || options.isCurrent(); };
    QList<CustomerLanEndpoint> candidates;
    for (const QJsonValue& v : endpoints) {
        if (auto e = CustomerLanEndpoint::parse(v))
            candidates.append(*e);
    }
    QList<CustomerLanEndpoint> verifiedList;
    QList<QJsonObject> identities;
    // Keeps the two lists in step: identities[i] is the answer of verifiedList[i], and the end of
    // select() takes the first of each.
    const auto collect = [&](const QList<CustomerLanEndpoint>& list) {
        const auto results = probeAll(serverUrl, list, serverId, options.expectedUserId);
        for (int i = 0; i < list.size(); ++i) {
            if (results[i]) {
                verifiedList.append(list[i]);
                identities.append(*results[i]);
            }
        }
    };
    if (options.discoverOnComputer) {
        QList<CustomerLanEndpoint> discovered;
        QSet<QString> seen;
        for (const QString& a : IpAddress::interfaceIpv4Addresses()) {
            // An interface address has no port of its own, so it gets the one from the server URL,
            // or 443; parse() then drops addresses that are not private.
            const auto e = CustomerLanEndpoint::parse(QJsonObject{{"address", a}, {"port", serverUrl.port(443)}});
            if (e && !seen.contains(e->address) && discovered.size() < 16) {
                seen.insert(e->address);
                discovered.append(*e);
            }
        }
        collect(discovered);
    }
    if (verifiedList.isEmpty())
        collect(candidates);
    if (verifiedList.isEmpty()) {
        const auto tunnel = options.probeTunnel ? options.probeTunnel : &CustomerLanRouting::tunnelIdentity;
        const std::optional<QString> user = options.expectedUserId.isEmpty() ? std::nullopt : std::optional(options.expectedUserId);
        if (const auto alias = publicHttpsAlias(serverUrl)) {
            const auto identity = tunnel(*alias);
            // installOverrides() stands last, so the hook is set only for an identity that matched
            // and is still wanted.
            if (current() && identity && matchesIdentity(*identity, serverId, user) && installOverrides()) {
                {
                    QMutexLocker lock(&tables().mutex);
                    tables().bridges.insert(HttpClient::origin(serverUrl));
                }
                if (options.onVerified)
                    options.onVerified(*identity);
                return std::nullopt; // ordinary requests now pass the bridge
            }
        }
        if (const auto direct = directEndpointFor(serverUrl)) {
            const auto identity = tunnel(serverUrl);
            if (current() && identity && matchesIdentity(*identity, serverId, user)) {
                if (options.onVerified)
                    options.onVerified(*identity);
                return std::nullopt; // the public address serves this client
            }
            // The direct address goes to the probe without CustomerLanEndpoint::parse(), which
            // would refuse a public one.
            collect({*direct});
        }
    }
    if (!current() || verifiedList.isEmpty() || !installOverrides())
        return std::nullopt;
    {
        QMutexLocker lock(&tables().mutex);
        tables().routes.insert(HttpClient::origin(serverUrl), verifiedList.first());
    }
    // Called once the route is in place and the lock is released, so the callback may itself use
    // this class.
    if (options.onVerified)
        options.onVerified(identities.first());
    return DirectLanClient{HttpClient::origin(serverUrl), verifiedList.first()};
}

ZuvScopedOverride CustomerLanRouting::setAliasDomain(const QString& domain)
{
    return replaceLocked(&Tables::aliasDomain, domain);
}

QString CustomerLanRouting::aliasDomain()
{
    QMutexLocker lock(&tables().mutex);
    return tables().aliasDomain;
}

ZuvScopedOverride CustomerLanRouting::setLoopbackEndpointsAllowedForTests(bool allowed)
{
    return replaceLocked(&Tables::loopbackAllowed, allowed);
}

ZuvScopedOverride CustomerLanRouting::setAliasBridgeTargetForTests(const QString& addressAndPort)
{
    return replaceLocked(&Tables::bridgeTarget, addressAndPort);
}

ZuvScopedOverride CustomerLanRouting::freshForTests()
{
    const auto forget = [] {
        QMutexLocker lock(&tables().mutex);
        tables().routes.clear();
        tables().direct.clear();
        tables().bridges.clear();
    };
    forget();
    return ZuvScopedOverride(forget);
}

} // namespace zuv::server
