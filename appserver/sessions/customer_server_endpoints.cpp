// Work-server routing for firms that live on a customer's own server: identity, the central
// ticket and its exchange for a token on the customer server. One data folder can serve both
// roles (two processes with different --server-id), as in the tests.

#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv::appserver;

namespace {

// The user whose own server this is, when the central registry names exactly one; else empty.
QString ownServerUser(RequestContext& ctx)
{
    const QString& serverId = ctx.server.config().serverId;
    auto& db = ctx.server.central();
    if (serverId.isEmpty()
        || db.scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'registry_local_servers'")).isEmpty())
        return {};
    const auto rows = db.query(QStringLiteral("SELECT user_id FROM registry_local_servers WHERE server_id = ? LIMIT 2"), {serverId});
    return rows.size() == 1 ? rows[0][0] : QString();
}

} // namespace

ZUV_SERVER_ROUTES(customer_server)
{
    routes.get(QStringLiteral("/customer-server/identity"), Access::Public, [](RequestContext& ctx) {
        QJsonObject o{{"server_id", ctx.server.config().serverId}};
        // A user's own server names its user to anyone: a workstation of that user checks a LAN
        // address against it before it has a session. Any other server tells a user only to a
        // caller with a valid token, and only the caller's own.
        QString userId = ownServerUser(ctx);
        if (userId.isEmpty()) {
            try {
                ctx.authenticate();
                userId = ctx.userId;
            } catch (const HttpError&) {
                // Without a valid token the identity names only the server.
            }
        }
        if (!userId.isEmpty())
            o.insert(QStringLiteral("user_id"), userId);
        return Reply::json(o);
    });

    routes.post(QStringLiteral("/customer-server/ticket"), Access::FirmAnyYear, [](RequestContext& ctx) {
        const QJsonObject route = QJsonDocument::fromJson(
            ctx.server.central().scalar(QStringLiteral("SELECT route FROM firms WHERE firm_id = ?"), {ctx.firmId}).toUtf8())
                                      .object();
        if (route.value(QStringLiteral("source")).toString() != u"owner")
            throw HttpError(409, QStringLiteral("Firma nije na korisnikovom serveru."));
        const QString ticket = randomToken(32);
        const QString serverId = route.value(QStringLiteral("work_server_id")).toString();
        ctx.server.central().execute(
            QStringLiteral("INSERT INTO tickets(ticket_hash, user_id, oper_id, firm_id, server_id, expires) VALUES(?,?,?,?,?,?)"),
            {hashToken(ticket), ctx.userId, ctx.operId, ctx.firmId, serverId, QDateTime::currentSecsSinceEpoch() + 120});
        QJsonObject o{{"server_id", serverId}, {"server_url", route.value(QStringLiteral("effective_url"))},
                      {"lan_endpoints", route.value(QStringLiteral("lan_endpoints")).toArray()},
                      {"ticket", QJsonObject{{"id", ticket}}}};
        for (const char* key : {"public_url", "work_server_direct_url"}) {
            if (route.contains(QLatin1StringView(key)))
                o.insert(QLatin1StringView(key), route.value(QLatin1StringView(key)));
        }
        return Reply::json(o);
    });

    routes.post(QStringLiteral("/customer-server/exchange"), Access::Public, [](RequestContext& ctx) {
        const QString ticket = ctx.body().value(QStringLiteral("ticket")).toObject().value(QStringLiteral("id")).toString();
        const QString hash = hashToken(ticket);
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT user_id, oper_id, firm_id, server_id, expires FROM tickets WHERE ticket_hash = ?"), {hash});
        // A ticket is good once, only here and only for two minutes.
        ctx.server.central().execute(QStringLiteral("DELETE FROM tickets WHERE ticket_hash = ?"), {hash});
        if (ticket.isEmpty() || rows.isEmpty() || rows[0][3] != ctx.server.config().serverId
            || rows[0][4].toLongLong() < QDateTime::currentSecsSinceEpoch())
            throw HttpError(403, QStringLiteral("Potvrda pristupa nije važeća."));
        const QStringList& r = rows[0];
        const auto access = ctx.server.central().query(
            QStringLiteral("SELECT apl, readonly FROM firm_access WHERE user_id = ? AND oper_id = ? AND firm_id = ?"),
            {r[0], r[1], r[2]});
        if (access.isEmpty())
            throw HttpError(403, QStringLiteral("Nemate pristup firmi ") + r[2] + u'.');
        const QString token = ctx.server.createSession(r[0], r[1], QString(), QString(), QString());
        return Reply::json({{"token", token}, {"firm_id", r[2]}, {"server_id", ctx.server.config().serverId},
                            {"apl", access[0][0]}, {"readonly", access[0][1] == u"1"}});
    });

    routes.post(QStringLiteral("/customer-server/registration-route"), Access::Public, [](RequestContext& ctx) {
        // Devices of the demo register on this server itself, never on a customer server.
        const QJsonObject& b = ctx.body();
        if (b.value(QStringLiteral("pib")).toString().trimmed().isEmpty() || b.value(QStringLiteral("email")).toString().trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Unesite PIB i e-mail adresu."));
        return Reply::json({{"local", false}, {"server_url", ctx.server.config().publicUrl}});
    });

    routes.get(QStringLiteral("/customer-server/local-admin/central-firms"), Access::Authenticated, [](RequestContext& ctx) {
        ctx.requireMainOperator();
        // A stand-in that is its own central server lists no further central firms.
        return Reply::json({{"firms", QJsonArray()}});
    });
}
