/*
 * Works out which server a user's requests for a firm should go to, and with which token. The
 * central or login server issues a ticket, transportUrl picks the address to use,
 * CustomerLanRouting may supply a direct LAN client, and the ticket is then exchanged at the
 * chosen server for a token of its own. Replies are compared with what was asked before their
 * token or address is used, and a mismatch ends in ApiRequestError. Registration follows a similar
 * path without an exchange, and a saved registration route can be tried again without asking the
 * central server. The last functions turn addresses and firm numbers into display text.
 */
#include "app/server/customer_server_connection.h"

#include "app/server/api_client.h"
#include "app/server/customer_lan_routing.h"

#include <QJsonDocument>

namespace zuv::server {

namespace {

// Drops every trailing slash, so "host//" becomes "host". Paths appended here begin with a slash,
// and addresses that differ only in trailing slashes must compare equal.
QString trimSlashes(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

// Valid JSON that is not an object, such as an array, is reported with the caller's text. A body
// that cannot be decoded is left to ApiClient::decode to report.
QJsonObject decodeObject(const QByteArray& body, const QString& notObject)
{
    const QJsonValue v = ApiClient::decode(body);
    if (!v.isObject())
        throw ApiRequestError(notObject);
    return v.toObject();
}

} // namespace

// Only status 200 counts as success; even 201 or 204 throws. A non-null direct client carries the
// request in place of the ordinary HttpClient and is borrowed only for the duration of the call.
QJsonObject CustomerServerConnection::post(const QString& url, const QJsonObject& body, const QString& token,
                                           const DirectLanClient* direct)
{
    HttpRequest r;
    r.method = "POST";
    r.url = QUrl(url);
    r.timeoutMs = 20000;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // The ticket exchanges and the registration query pass no token, and then the header is left
    // out altogether.
    if (!token.isEmpty())
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResponse reply = direct ? direct->perform(r) : HttpClient::perform(r);
    if (reply.status == 200)
        return decodeObject(reply.body, QStringLiteral("Neispravan odgovor servera."));
    // Both ticket paths end in "/ticket" and get the first wording; an exchange path gets the
    // second.
    QString text = r.url.path().endsWith(QLatin1StringView("/ticket")) ? QStringLiteral("Centralna potvrda pristupa")
                                                                       : QStringLiteral("Prijava na lokalni server");
    text += QStringLiteral(" nije uspela (") + QString::number(reply.status) + QStringLiteral(").");
    // A body that is not JSON parses to an empty object here, so an HTML error page still yields a
    // message with the status number and no detail.
    const QJsonObject error = QJsonDocument::fromJson(reply.body).object();
    const QJsonValue detail = error.value(QStringLiteral("detail"));
    if (detail.isString() && !detail.toString().isEmpty()) {
        QString d = detail.toString();
        // The detail comes from the server, so it is kept to one line and at most 300 characters
        // before it joins the message.
        d.replace(u'\r', u' ').replace(u'\n', u' ');
        text += u' ' + d.left(300);
    }
    throw ApiRequestError(text);
}

// Unlike post, this sends the Authorization header without checking for an empty token. The error
// text speaks of the firm list because both callers here read one.
QJsonObject CustomerServerConnection::get(const QString& url, const QString& token)
{
    HttpRequest r;
    r.url = QUrl(url);
    r.timeoutMs = 25000;
    r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
    const HttpResponse reply = HttpClient::perform(r);
    if (reply.status != 200)
        throw ApiRequestError(QStringLiteral("Spisak firmi nije dostupan (") + QString::number(reply.status) + QStringLiteral(")."));
    return decodeObject(reply.body, QStringLiteral("Neispravan odgovor servera."));
}

QJsonObject CustomerServerConnection::registryState(const QString& serverUrl, const QString& token)
{
    return get(trimSlashes(serverUrl) + QStringLiteral("/customer-server/local-admin/state"), token);
}

// Copies each firm and adds the owner and a route. resolve later recognises that route by its
// "local-supervisor" source and compares effective_url with the supervisor's address, so these two
// values must stay in step with it.
QJsonArray CustomerServerConnection::localSupervisorFirms(const QJsonObject& state, const QString& serverUrl)
{
    const QJsonValue userId = state.value(QStringLiteral("user_id"));
    // The id may arrive as a string or a number; "42" and 42 both become "42".
    const QString owner = userId.isString() ? userId.toString() : QString::number(userId.toInteger());
    QJsonArray out;
    for (const QJsonValue& v : state.value(QStringLiteral("firms")).toArray()) {
        QJsonObject firm = v.toObject();
        // One entry without a string apl and a boolean readonly rejects the whole list instead of
        // being skipped. An entry that is not an object becomes an empty one and fails here too.
        if (!firm.value(QStringLiteral("apl")).isString() || !firm.value(QStringLiteral("readonly")).isBool())
            throw ApiRequestError(QStringLiteral("Lokalni server nije vratio prava firme. Proverite nadogradnju servera."));
        firm.insert(QStringLiteral("owner_id"), owner);
        firm.insert(QStringLiteral("server_route"), QJsonObject{{"source", "local-supervisor"},
                                                                {"effective_url", trimSlashes(serverUrl)},
                                                                {"local_number", firm.value(QStringLiteral("local_number"))}});
        out.append(firm);
    }
    return out;
}

QJsonArray CustomerServerConnection::centralFirms(const QString& serverUrl, const QString& token)
{
    QJsonArray out;
    for (const QJsonValue& v : get(trimSlashes(serverUrl) + QStringLiteral("/customer-server/local-admin/central-firms"), token)
                                   .value(QStringLiteral("firms"))
                                   .toArray()) {
        // Entries that are not objects are dropped silently, while localSupervisorFirms refuses
        // its whole list for one.
        if (v.isObject())
            out.append(v);
    }
    return out;
}

// Without a public_url the server_url is returned unchecked, so callers must validate the address
// themselves. A public_url that is present has to pass every check below, and failure throws
// instead of falling back to server_url.
QString CustomerServerConnection::transportUrl(const QJsonObject& reply)
{
    const QString serverUrl = reply.value(QStringLiteral("server_url")).toString();
    const QJsonValue publicValue = reply.value(QStringLiteral("public_url"));
    if (publicValue.isUndefined() || publicValue.isNull())
        return serverUrl;
    const QString refused = QStringLiteral("Centrala nije potvrdila javni HTTPS ulaz ovog servera.");
    if (!publicValue.isString())
        throw ApiRequestError(refused);
    const QUrl s(serverUrl);
    const QUrl p(publicValue.toString());
    // Accepts a bare https origin only: no credentials, query or fragment, and no path beyond a
    // single slash.
    const auto clean = [](const QUrl& u) {
        return u.isValid() && u.scheme() == u"https" && u.userInfo().isEmpty() && !u.hasQuery() && !u.hasFragment()
               && (u.path().isEmpty() || u.path() == u"/");
    };
    // Both addresses must share a host, ignoring case, but only the public one is tied to port
    // 443. A server_url on port 8443 with a public_url on the same host and no port passes; a
    // public_url on 8443 is refused.
    if (!clean(s) || !clean(p) || s.host().isEmpty() || s.host().toLower() != p.host().toLower() || p.port(443) != 443)
        throw ApiRequestError(refused);
    return publicValue.toString();
}

// Looser than the check in transportUrl: any port and any path are allowed.
bool CustomerServerConnection::validCustomerServerUrl(const QString& url)
{
    const QUrl u(url);
    return u.isValid() && u.scheme() == u"https" && !u.host().isEmpty() && u.userInfo().isEmpty() && !u.hasQuery()
           && !u.hasFragment();
}

// The route's source selects the branch. loginServerUrl is put in front of the paths unchanged, so
// it is expected without a trailing slash.
CustomerServerConnection CustomerServerConnection::resolve(const QString& firmId, const QString& firmUrl,
                                                           const QString& token, const QString& loginServerUrl,
                                                           const QJsonObject& route, const QString& centralUrl)
{
    const QString source = route.value(QStringLiteral("source")).toString();
    if (source == u"registered-central") {
        const QJsonObject r = post(loginServerUrl + QStringLiteral("/customer-server/local-admin/central-session"),
                                   {{"firm_id", firmId}}, token);
        // The reply must repeat the central address and the firm that was asked for. The type
        // checks matter because toBool turns a missing readonly into false, which would read as
        // write access.
        if (trimSlashes(r.value(QStringLiteral("server_url")).toString()) != trimSlashes(centralUrl)
            || r.value(QStringLiteral("firm_id")).toString() != firmId || r.value(QStringLiteral("token")).toString().isEmpty()
            || !r.value(QStringLiteral("apl")).isString() || !r.value(QStringLiteral("readonly")).isBool())
            throw ApiRequestError(QStringLiteral("Centralni server nije potvrdio pristup firmi."));
        return {trimSlashes(centralUrl), r.value(QStringLiteral("token")).toString(), r.value(QStringLiteral("apl")).toString(),
                r.value(QStringLiteral("readonly")).toBool()};
    }
    if (source == u"local-supervisor") {
        // The assignment is requested again instead of relying on the route from the firm list, so
        // one withdrawn or moved to another address since then is refused here.
        const auto supervisor = localSupervisor(token, loginServerUrl);
        if (!supervisor || supervisor->baseUrl != route.value(QStringLiteral("effective_url")).toString())
            throw ApiRequestError(QStringLiteral("Lokalni server više nije dodeljen korisniku."));
        // The firm entries are checked as the supervisor console checks them: a server that does
        // not send the firm's letters and read-only flag is refused, never read as full access.
        const QJsonArray firms = localSupervisorFirms(registryState(supervisor->baseUrl, supervisor->token), supervisor->baseUrl);
        for (const QJsonValue& f : firms) {
            const QJsonObject firm = f.toObject();
            if (firm.value(QStringLiteral("firm_id")).toString() == firmId)
                return {supervisor->baseUrl, supervisor->token, firm.value(QStringLiteral("apl")).toString(),
                        firm.value(QStringLiteral("readonly")).toBool()};
        }
        throw ApiRequestError(QStringLiteral("Firma više nije dostupna na lokalnom serveru."));
    }
    // Reached only after the two branches above, so a route error does not affect them. A null
    // error counts as none.
    if (route.contains(QStringLiteral("error")) && !route.value(QStringLiteral("error")).isNull())
        throw ApiRequestError(QStringLiteral("Podesavanja servera firme nisu ispravna."));
    // A firm with its own firmUrl skips the ticket exchange and falls through to the last return,
    // where that address is used.
    if (source == u"owner" && firmUrl.isEmpty()) {
        const QString effective = route.value(QStringLiteral("effective_url")).toString();
        const QString workServerId = route.value(QStringLiteral("work_server_id")).toString();
        if (!validCustomerServerUrl(effective) || workServerId.isEmpty())
            throw ApiRequestError(QStringLiteral("Adresa korisnikovog servera nije ispravna."));
        const QJsonObject ticket = post(loginServerUrl + QStringLiteral("/customer-server/ticket"), {{"firm_id", firmId}}, token);
        // The ticket must name the same server id and the exact address held in the route. No
        // slashes are trimmed, so "host/" and "host" differ here.
        if (ticket.value(QStringLiteral("server_id")).toString() != workServerId
            || ticket.value(QStringLiteral("server_url")).toString() != effective || !ticket.value(QStringLiteral("ticket")).isObject())
            throw ApiRequestError(QStringLiteral("Centralni server nije potvrdio odabrani lokalni server."));
        const QString transport = trimSlashes(transportUrl(ticket));
        CustomerLanRouting::rememberDirect(QUrl(transport), ticket.value(QStringLiteral("work_server_direct_url")));
        const auto direct = CustomerLanRouting::select(workServerId, QUrl(transport),
                                                       ticket.value(QStringLiteral("lan_endpoints")).toArray());
        // The login token is not sent to the firm's server; the ticket takes its place. The
        // optional client outlives this call, which keeps the pointer valid.
        const QJsonObject exchange = post(transport + QStringLiteral("/customer-server/exchange"),
                                          {{"ticket", ticket.value(QStringLiteral("ticket"))}}, {}, direct ? &*direct : nullptr);
        if (exchange.value(QStringLiteral("token")).toString().isEmpty() || exchange.value(QStringLiteral("firm_id")).toString() != firmId
            || exchange.value(QStringLiteral("server_id")).toString() != workServerId
            || !exchange.value(QStringLiteral("apl")).isString() || !exchange.value(QStringLiteral("readonly")).isBool())
            throw ApiRequestError(QStringLiteral("Lokalni server nije potvrdio prijavu."));
        return {transport, exchange.value(QStringLiteral("token")).toString(), exchange.value(QStringLiteral("apl")).toString(),
                exchange.value(QStringLiteral("readonly")).toBool()};
    }
    // No server was asked about rights on this path, so apl and readonly stay unset instead of
    // getting a default.
    return {trimSlashes(firmUrl.isEmpty() ? loginServerUrl : firmUrl), token, std::nullopt, std::nullopt};
}

// Returns nullopt when the user has no local server; a refused or inconsistent reply throws
// instead. Rights stay unset in the result because they belong to single firms and come from
// registryState.
std::optional<CustomerServerConnection> CustomerServerConnection::localSupervisor(const QString& token,
                                                                                  const QString& loginServerUrl)
{
    const QJsonObject r = post(loginServerUrl + QStringLiteral("/customer-server/local-admin/ticket"), {}, token);
    const QJsonValue local = r.value(QStringLiteral("local"));
    // Only an explicit false means there is no local server. A missing or mistyped value goes on
    // and must pass the checks below.
    if (local.isBool() && !local.toBool())
        return std::nullopt;
    const QJsonValue current = r.value(QStringLiteral("current_local"));
    // The login server is itself the local one, so its address and token are kept and no ticket is
    // exchanged.
    if (current.isBool() && current.toBool())
        return CustomerServerConnection{loginServerUrl, token, std::nullopt, std::nullopt};
    const QString transport = transportUrl(r);
    const QString serverId = r.value(QStringLiteral("server_id")).toString();
    if (!validCustomerServerUrl(transport) || serverId.isEmpty() || !r.value(QStringLiteral("ticket")).isObject())
        throw ApiRequestError(QStringLiteral("Neispravna potvrda korisnikovog servera."));
    CustomerLanRouting::rememberDirect(QUrl(transport), r.value(QStringLiteral("work_server_direct_url")));
    const auto direct = CustomerLanRouting::select(serverId, QUrl(transport), r.value(QStringLiteral("lan_endpoints")).toArray());
    const QJsonObject exchange = post(transport + QStringLiteral("/customer-server/local-admin/exchange"),
                                      {{"ticket", r.value(QStringLiteral("ticket"))}}, {}, direct ? &*direct : nullptr);
    // The request may have travelled over a LAN client, so the answering server must give the id
    // named with the ticket before its token is accepted.
    if (exchange.value(QStringLiteral("server_id")).toString() != serverId || exchange.value(QStringLiteral("token")).toString().isEmpty())
        throw ApiRequestError(QStringLiteral("Server nije potvrdio supervizora."));
    return CustomerServerConnection{transport, exchange.value(QStringLiteral("token")).toString(), std::nullopt, std::nullopt};
}

// A target of "local" or "central" is a demand that the reply must meet, while "auto" is left out
// of the request and accepts either answer. The route is filled only when a local server is
// chosen; for a central result it stays untouched.
QString CustomerServerConnection::registrationServer(const QString& email, const QString& pib, const QString& target,
                                                     const QString& centralUrl, QJsonObject* route)
{
    QJsonObject body{{"pib", pib}, {"email", email}};
    if (target != u"auto")
        body.insert(QStringLiteral("target"), target);
    const QJsonObject r = post(trimSlashes(centralUrl) + QStringLiteral("/customer-server/registration-route"), body);
    const QJsonValue local = r.value(QStringLiteral("local"));
    if (local.isBool() && !local.toBool()) {
        if (target == u"local")
            throw ApiRequestError(QStringLiteral("Centrala nije potvrdila lokalni server za registraciju."));
        return trimSlashes(centralUrl);
    }
    if (target == u"central")
        throw ApiRequestError(QStringLiteral("Centrala nije potvrdila centralnu registraciju."));
    const QString transport = transportUrl(r);
    const QString serverId = r.value(QStringLiteral("server_id")).toString();
    if (!validCustomerServerUrl(transport) || serverId.isEmpty())
        throw ApiRequestError(QStringLiteral("Centralni server nije potvrdio adresu registracije."));
    CustomerLanRouting::rememberDirect(QUrl(transport), r.value(QStringLiteral("work_server_direct_url")));
    // Nothing is posted here, so the returned client is not needed.
    CustomerLanRouting::select(serverId, QUrl(transport), r.value(QStringLiteral("lan_endpoints")).toArray());
    if (route) {
        *route = r;
        // Keeps the address sent by the central server under identity_url, because the next line
        // replaces server_url with the transport address.
        route->insert(QStringLiteral("identity_url"), r.value(QStringLiteral("server_url")));
        route->insert(QStringLiteral("server_url"), transport);
    }
    return transport;
}

// Tries a saved route at its public address first and then over the LAN. nullopt means the route
// cannot be used, but transportUrl runs outside the try block, so a bad public_url still throws
// ApiRequestError.
std::optional<QJsonObject> CustomerServerConnection::cachedRegistrationRoute(const QJsonObject& route)
{
    const QString serverId = route.value(QStringLiteral("server_id")).toString();
    if (serverId.isEmpty())
        return std::nullopt;
    const QString transport = transportUrl(route);
    const QUrl t(transport);
    // The identity path is appended to this address, so it must be a bare origin;
    // validCustomerServerUrl alone would let a path through.
    if (!validCustomerServerUrl(transport) || !(t.path().isEmpty() || t.path() == u"/"))
        return std::nullopt;
    QUrl probe = t;
    const QJsonValue publicUrl = route.value(QStringLiteral("public_url"));
    // An alias is looked up only when the route has no public_url, since transportUrl has
    // otherwise already settled on that one.
    if (publicUrl.isUndefined() || publicUrl.isNull())
        if (const auto alias = CustomerLanRouting::publicHttpsAlias(t))
            probe = *alias;
    const QJsonValue direct = route.value(QStringLiteral("work_server_direct_url"));
    const QJsonArray endpoints = route.value(QStringLiteral("lan_endpoints")).toArray();
    bool fallBack = false;
    // An HttpError or a status other than 200 leads to the LAN attempt. A 200 reply that cannot be
    // decoded or carries another identity ends the search, as something else answered at that
    // address.
    try {
        HttpRequest r;
        r.url = QUrl(probe.toString(QUrl::StripTrailingSlash) + QStringLiteral("/customer-server/identity"));
        r.timeoutMs = 3000;
        const HttpResponse reply = HttpClient::perform(r);
        if (reply.status != 200) {
            fallBack = true;
        } else {
            QJsonValue identity;
            try {
                identity = ApiClient::decode(reply.body);
            } catch (const ReplyFormatError&) {
                return std::nullopt;
            }
            if (!CustomerLanRouting::matchesIdentity(identity, serverId))
                return std::nullopt;
            CustomerLanRouting::rememberDirect(probe, direct);
            CustomerLanRouting::select(serverId, probe, endpoints);
            QJsonObject out = route;
            const QJsonValue identityUrl = route.value(QStringLiteral("identity_url"));
            // An identity_url saved earlier is kept; otherwise the old server_url takes its place
            // before being overwritten below.
            out.insert(QStringLiteral("identity_url"),
                       identityUrl.isString() && !identityUrl.toString().isEmpty() ? identityUrl : route.value(QStringLiteral("server_url")));
            out.insert(QStringLiteral("server_url"), probe.toString(QUrl::StripTrailingSlash));
            // Written only for port 443 on an unchanged host, which is what transportUrl demands
            // when the route is read again. An alias on another host leaves public_url as it was.
            if (probe.port(443) == 443 && probe.host() == t.host())
                out.insert(QStringLiteral("public_url"), probe.toString(QUrl::StripTrailingSlash));
            return out;
        }
    } catch (const HttpError&) {
        fallBack = true; // not reachable on its public address: try the LAN
    }
    if (!fallBack)
        return std::nullopt;
    // The LAN attempt uses the route's own address, not the alias that was probed.
    CustomerLanRouting::rememberDirect(t, direct);
    const auto client = CustomerLanRouting::select(serverId, t, endpoints, {.discoverOnComputer = true});
    // Either a client selected now or an endpoint already known for this address is enough to keep
    // the route.
    if (!client && !CustomerLanRouting::endpointFor(t))
        return std::nullopt;
    QJsonObject out = route;
    out.insert(QStringLiteral("server_url"), transport);
    return out;
}

QString CustomerServerConnection::windowTitle(const QString& url)
{
    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        return QStringLiteral("ZUV WEB");
    if (const auto e = CustomerLanRouting::endpointFor(u))
        return QStringLiteral("ZUV WEB (lokalni server: ") + e->text() + u')';
    QString host = u.host();
    // QUrl::host() returns an IPv6 address without brackets. They must be put back before the port
    // is added: ::1 with port 8080 becomes [::1]:8080.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    // A port is shown only when it is given and differs from the scheme's default: https on 443
    // hides it, https on 8443 shows it.
    const int defaultPort = u.scheme() == u"https" ? 443 : 80;
    if (u.port() != -1 && u.port() != defaultPort)
        host += u':' + QString::number(u.port());
    return QStringLiteral("ZUV WEB (server: ") + host + u')';
}

// Keeps the full address and appends the LAN endpoint if one is known. Text without a scheme or
// host is returned unchanged.
QString CustomerServerConnection::settingsServerLabel(const QString& url)
{
    const QUrl u(url);
    if (!u.scheme().isEmpty() && !u.host().isEmpty())
        if (const auto e = CustomerLanRouting::endpointFor(u))
            return url + QStringLiteral(" (lokalni server: ") + e->text() + u')';
    return url;
}

// Here the LAN endpoint replaces the address instead of being appended to it.
QString CustomerServerConnection::activeServerAddress(const QString& url)
{
    const QUrl u(url);
    if (!u.scheme().isEmpty() && !u.host().isEmpty())
        if (const auto e = CustomerLanRouting::endpointFor(u))
            return e->text();
    return url;
}

// Prefers the local number and falls back to firm_id when it is missing, null or an empty string.
// A numeric 0 is shown as "0", because the test is on the text and not on the value.
QString CustomerServerConnection::shownFirmId(const QJsonObject& firm)
{
    const QJsonValue local = firm.value(QStringLiteral("local_number"));
    const QString text = local.isDouble() ? QString::number(local.toInteger()) : local.toString();
    if (!text.isEmpty())
        return text;
    const QJsonValue id = firm.value(QStringLiteral("firm_id"));
    return id.isDouble() ? QString::number(id.toInteger()) : id.toString();
}

} // namespace zuv::server
