// Login, the firm list and the device session.

#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv::appserver;

namespace {

// Builds the server_route member of one firm in the list from the route text stored with it. Three
// named members are copied and no others, so anything else the stored text holds stays out of the
// reply. Text that is empty or not a JSON object parses to an empty object, and the result then
// carries local_number at most.
QJsonObject routeForList(const QString& routeText, const QString& localNumber)
{
    const QJsonObject route = QJsonDocument::fromJson(routeText.toUtf8()).object();
    QJsonObject out;
    for (const char* key : {"source", "effective_url", "work_server_id"}) {
        if (route.contains(QLatin1StringView(key)))
            out.insert(QLatin1StringView(key), route.value(QLatin1StringView(key)));
    }
    if (!localNumber.isEmpty())
        out.insert(QStringLiteral("local_number"), localNumber);
    return out;
}

} // namespace

ZUV_SERVER_ROUTES(central)
{
    routes.post(QStringLiteral("/login"), Access::Public, [](RequestContext& ctx) {
        const QString userId = ctx.bodyString(QStringLiteral("user_id")).trimmed();
        const QString operId = ctx.bodyString(QStringLiteral("oper_id")).trimmed();
        const QString userName = ctx.bodyString(QStringLiteral("user_name")).trimmed();
        const QString password = ctx.bodyString(QStringLiteral("password"));
        // The password is the one field that is not trimmed, because blanks at its ends belong to
        // it.
        if (userName.isEmpty() || password.isEmpty())
            throw HttpError(400, QStringLiteral("Unesite korisničko ime i lozinku."));
        // Guessing is slowed per user name and per address, and then locked for a while.
        const QList<LoginThrottle::Key> nameKeys{{QStringLiteral("login:") + userName.toLower()}};
        // A failed attempt is reported under both keys, a successful one under the name alone, so
        // a good login does not report success for the whole address.
        const QList<LoginThrottle::Key> allKeys{
            nameKeys.first(),
            {QStringLiteral("login-address:") + ctx.peerAddress(), ctx.server.settings().throttleAddressFactor}};
        if (const auto refusal = ctx.server.throttle().check(allKeys))
            throw HttpError(429, refusal->detail());
        // The same answer for an unknown user and a wrong password: the reply tells nobody which.
        const QString refused = QStringLiteral("Pogrešno korisničko ime ili lozinka.");
        // An empty user_id or oper_id switches its condition off, since '' = '' is true for each
        // row. Both values are bound twice because each has two placeholders.
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT o.user_id, o.oper_id, o.fullname, o.email, o.apl, o.password_hash, u.naziv, u.pib "
                           "FROM operators o JOIN users u ON u.user_id = o.user_id "
                           "WHERE lower(o.user_name) = lower(?) AND (? = '' OR o.user_id = ?) AND (? = '' OR o.oper_id = ?)"),
            {userName, userId, userId, operId, operId});
        // Two matches are refused like none. If operators of two users share a user name, the
        // login needs user_id or oper_id to narrow it to one row.
        if (rows.size() != 1) {
            // The same work for an unknown user, so that the answer's timing tells nothing either.
            static const QByteArray dummy = hashPassword(randomToken(16));
            // The result is ignored on purpose; the call is made for the time it takes. The dummy
            // hash is made once, on the first such login, and reused after that.
            verifyPassword(dummy, password);
            ctx.server.throttle().failed(allKeys);
            throw HttpError(401, refused);
        }
        if (!verifyPassword(rows[0][5].toUtf8(), password)) {
            ctx.server.throttle().failed(allKeys);
            throw HttpError(401, refused);
        }
        ctx.server.throttle().succeeded(nameKeys);
        const QStringList& r = rows[0];
        // The session gets the ids of the row found, since those in the request may be empty.
        const QString token = ctx.server.createSession(r[0], r[1], ctx.bodyString(QStringLiteral("device_id")),
                                                       ctx.bodyString(QStringLiteral("device_name")),
                                                       ctx.bodyString(QStringLiteral("device_platform")));
        return Reply::ok({{"token", token}, {"user_id", r[0]}, {"oper_id", r[1]}, {"user_naziv", r[6]},
                          {"user_pib", r[7]}, {"oper_naziv", r[2]}, {"oper_email", r[3]}, {"apl", r[4]}});
    }, {Lane::Password});

    routes.get(QStringLiteral("/user/firms"), Access::Authenticated, [](RequestContext& ctx) {
        const QString asked = ctx.query(QStringLiteral("user_id")).trimmed();
        // The user_id parameter can only confirm the caller. The query below takes the user and
        // operator from the session.
        if (!asked.isEmpty() && asked != ctx.userId)
            throw HttpError(403, QStringLiteral("Spisak firmi drugog korisnika nije dostupan."));
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT f.firm_id, f.naziv, f.pib, f.mb, f.adresa, f.mesto, f.tel, f.email, f.web, "
                           "a.apl, a.readonly, a.local_number, f.route FROM firm_access a "
                           "JOIN firms f ON f.firm_id = a.firm_id WHERE a.user_id = ? AND a.oper_id = ? ORDER BY f.firm_id"),
            {ctx.userId, ctx.operId});
        QJsonArray firms;
        for (const QStringList& r : rows) {
            // The url member is always empty here; the address of a firm travels in server_route.
            // The local number appears both beside the route and inside it.
            firms.append(QJsonObject{{"firm_id", r[0]}, {"name", r[1]}, {"url", ""}, {"pib", r[2]}, {"mb", r[3]},
                                     {"adresa", r[4]}, {"mesto", r[5]}, {"tel", r[6]}, {"email", r[7]}, {"web", r[8]},
                                     {"apl", r[9]}, {"readonly", r[10] == u"1"}, {"local_number", r[11]},
                                     {"server_route", routeForList(r[12], r[11])}});
        }
        return Reply::ok({{"firms", firms}});
    });

    // A heartbeat of a session extended within the last minute changes nothing: the I/O thread
    // answers it from memory, and only the others wait for a worker (and the database).
    routes.post(QStringLiteral("/session/heartbeat"), Access::Authenticated, [](RequestContext& ctx) {
        ctx.server.extendSession(ctx.token);
        return Reply::ok();
    }, {.lane = Lane::Session, .fromMemory = [](const HttpRequest& request, ServerState& server) -> std::optional<Reply> {
        // Returning nullopt hands the request on to the handler above, which extends the session.
        // A reply from here skips that handler.
        if (server.extendedRecently(bearerToken(request)))
            return Reply::ok();
        return std::nullopt;
    }});

    routes.post(QStringLiteral("/session/release"), Access::Authenticated, [](RequestContext& ctx) {
        const QString deviceId = ctx.bodyString(QStringLiteral("device_id")).trimmed();
        // A blank device id stops here and never reaches releaseSession, so the caller gets the
        // same answer as for a device without a session.
        const bool released = !deviceId.isEmpty() && ctx.server.releaseSession(ctx.userId, ctx.operId, deviceId);
        if (!released)
            return Reply::ok({{"released", false}, {"message", "Server nije pronašao aktivnu sesiju ovog uređaja."}});
        return Reply::ok({{"released", true}});
    }, {Lane::Session});
}
