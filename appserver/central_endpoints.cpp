// Login, the firm list, the central admin tables the login reads, and the device session.

#include "appserver/password_hash.h"
#include "appserver/request_context.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv::appserver;

namespace {

// Answers the calls around sign-in from the central database: login, the operator's firms, a few
// admin tables, the device session and a firm's business years. A login checks the throttle, then
// the password, and returns a session token; the other routes work from the user and operator of
// that session and refuse or ignore other users' ids. The helper here copies three known keys of a
// firm's stored route into the firm list and adds the local number, so other keys of the route
// stay on the server.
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
        // The user and operator ids are optional and only narrow the search; the name and the
        // password are required.
        const QString userId = ctx.bodyString(QStringLiteral("user_id")).trimmed();
        const QString operId = ctx.bodyString(QStringLiteral("oper_id")).trimmed();
        const QString userName = ctx.bodyString(QStringLiteral("user_name")).trimmed();
        // The password is not trimmed, unlike the fields above, since spaces at its ends may
        // belong to it.
        const QString password = ctx.bodyString(QStringLiteral("password"));
        if (userName.isEmpty() || password.isEmpty())
            throw HttpError(400, QStringLiteral("Unesite korisničko ime i lozinku."));
        // Guessing is slowed per user name and per address, and then locked for a while.
        const QList<LoginThrottle::Key> nameKeys{{QStringLiteral("login:") + userName.toLower()}};
        // The name key is in lower case because the query ignores case too: DEMO and demo share
        // one count. The address key has a factor of its own from the settings.
        const QList<LoginThrottle::Key> allKeys{
            nameKeys.first(),
            {QStringLiteral("login-address:") + ctx.peerAddress(), ctx.server.settings().throttleAddressFactor}};
        // Checked before the query and the password hash, so a locked attempt costs neither, and
        // even the right password is refused while the lock holds.
        if (const auto refusal = ctx.server.throttle().check(allKeys))
            throw HttpError(429, refusal->detail());
        // The same answer for an unknown user and a wrong password: the reply tells nobody which.
        const QString refused = QStringLiteral("Pogrešno korisničko ime ili lozinka.");
        // An empty id switches its filter off through the (? = '' OR ...) test, which is why each
        // id is bound twice.
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT o.user_id, o.oper_id, o.fullname, o.email, o.apl, o.password_hash, u.naziv, u.pib "
                           "FROM operators o JOIN users u ON u.user_id = o.user_id "
                           "WHERE lower(o.user_name) = lower(?) AND (? = '' OR o.user_id = ?) AND (? = '' OR o.oper_id = ?)"),
            {userName, userId, userId, operId, operId});
        // More than one match is refused like none. If two users each have an operator of the same
        // name, the login succeeds only with an id that tells them apart.
        if (rows.size() != 1) {
            // The same work for an unknown user, so that the answer's timing tells nothing either.
            static const QByteArray dummy = hashPassword(randomToken(16));
            // The result is dropped on purpose; only the time it takes matters. The dummy hash is
            // static, so it is made once and later calls pay just for the check.
            verifyPassword(dummy, password);
            ctx.server.throttle().failed(allKeys);
            throw HttpError(401, refused);
        }
        // Column 5 is password_hash; the indexes below follow the order of the SELECT, so a new
        // column belongs at its end.
        if (!verifyPassword(rows[0][5].toUtf8(), password)) {
            ctx.server.throttle().failed(allKeys);
            throw HttpError(401, refused);
        }
        // Only the count for the name is cleared. The address keeps its failures, so one good
        // login does not wipe out attempts on other names from there.
        ctx.server.throttle().succeeded(nameKeys);
        const QStringList& r = rows[0];
        const QString token = ctx.server.createSession(r[0], r[1], ctx.bodyString(QStringLiteral("device_id")),
                                                       ctx.bodyString(QStringLiteral("device_name")),
                                                       ctx.bodyString(QStringLiteral("device_platform")));
        return Reply::ok({{"token", token}, {"user_id", r[0]}, {"oper_id", r[1]}, {"user_naziv", r[6]},
                          {"user_pib", r[7]}, {"oper_naziv", r[2]}, {"oper_email", r[3]}, {"apl", r[4]}});
    }, {Lane::Password});

    routes.get(QStringLiteral("/user/firms"), Access::Authenticated, [](RequestContext& ctx) {
        const QString asked = ctx.query(QStringLiteral("user_id")).trimmed();
        // An empty user_id means the caller. Any other id must be the session's own.
        if (!asked.isEmpty() && asked != ctx.userId)
            throw HttpError(403, QStringLiteral("Spisak firmi drugog korisnika nije dostupan."));
        // The list starts from firm_access, so a firm without a row for this very operator does
        // not appear, even if the user's other operators have it.
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT f.firm_id, f.naziv, f.pib, f.mb, f.adresa, f.mesto, f.tel, f.email, f.web, "
                           "a.apl, a.readonly, a.local_number, f.route FROM firm_access a "
                           "JOIN firms f ON f.firm_id = a.firm_id WHERE a.user_id = ? AND a.oper_id = ? ORDER BY f.firm_id"),
            {ctx.userId, ctx.operId});
        QJsonArray firms;
        for (const QStringList& r : rows) {
            // The values are text as the query returns them, so readonly is compared with "1" to
            // become a real boolean. The local number goes out twice, by itself and inside the
            // route.
            firms.append(QJsonObject{{"firm_id", r[0]}, {"name", r[1]}, {"url", ""}, {"pib", r[2]}, {"mb", r[3]},
                                     {"adresa", r[4]}, {"mesto", r[5]}, {"tel", r[6]}, {"email", r[7]}, {"web", r[8]},
                                     {"apl", r[9]}, {"readonly", r[10] == u"1"}, {"local_number", r[11]},
                                     {"server_route", routeForList(r[12], r[11])}});
        }
        return Reply::ok({{"firms", firms}});
    });

    routes.get(QStringLiteral("/admin/table/list"), Access::Authenticated, [](RequestContext& ctx) {
        // The name only picks one of the fixed queries below and is not put into any SQL, so an
        // unknown table ends in the 400 at the bottom.
        const QString table = ctx.query(QStringLiteral("table")).trimmed().toLower();
        const QString userId = ctx.query(QStringLiteral("user_id")).trimmed();
        if (!userId.isEmpty() && userId != ctx.userId)
            throw HttpError(403, QStringLiteral("Podaci drugog korisnika nisu dostupni."));
        QJsonArray rows;
        if (table == u"nvx_oper") {
            // Operator 00 sees every operator of the user; any other operator only itself.
            const auto found = ctx.server.central().query(
                QStringLiteral("SELECT oper_id, user_name, fullname, email, apl FROM operators WHERE user_id = ? "
                               "AND (? = '00' OR oper_id = ?) ORDER BY oper_id"),
                {ctx.userId, ctx.operId, ctx.operId});
            for (const QStringList& r : found)
                rows.append(QJsonObject{{"user_id", ctx.userId}, {"oper_id", r[0]}, {"user_name", r[1]},
                                        {"fullname", r[2]}, {"email", r[3]}, {"apl", r[4]}});
        } else if (table == u"nvx_user") {
            // Bound to the session's user, so at most the caller's own row can come back.
            const auto found = ctx.server.central().query(
                QStringLiteral("SELECT user_id, user_name, naziv, pib, email FROM users WHERE user_id = ?"), {ctx.userId});
            for (const QStringList& r : found)
                rows.append(QJsonObject{{"user_id", r[0]}, {"user_name", r[1]}, {"naziv", r[2]}, {"pib", r[3]},
                                        {"email", r[4]}});
        } else if (table == u"nvx_firme") {
            // The basic data of the firms this operator may open; firm_id narrows it to one.
            const QString firmId = ctx.query(QStringLiteral("firm_id")).trimmed();
            // The join with firm_access stays in force when firm_id is given: the id of a firm
            // this operator has no access to yields an empty list, not an error.
            const auto found = ctx.server.central().query(
                QStringLiteral("SELECT f.firm_id, f.naziv, f.pib, f.mb, f.adresa, f.mesto, f.tel, f.email, f.web "
                               "FROM firms f JOIN firm_access a ON a.firm_id = f.firm_id "
                               "WHERE a.user_id = ? AND a.oper_id = ? AND (? = '' OR f.firm_id = ?) ORDER BY f.firm_id"),
                {ctx.userId, ctx.operId, firmId, firmId});
            for (const QStringList& r : found)
                // No public-sector number is kept for a firm here: it reads as empty.
                rows.append(QJsonObject{{"firm_id", r[0]}, {"naziv", r[1]}, {"pib", r[2]}, {"mb", r[3]}, {"jbkjs", ""},
                                        {"adresa", r[4]}, {"mesto", r[5]}, {"tel", r[6]}, {"email", r[7]}, {"web", r[8]}});
        } else {
            throw HttpError(400, QStringLiteral("Tabela nije dozvoljena: ") + table);
        }
        return Reply::ok({{"rows", rows}});
    });

    routes.post(QStringLiteral("/session/heartbeat"), Access::Authenticated, [](RequestContext& ctx) {
        // Extends the session that the call itself was made with; no device or user is taken from
        // the body.
        ctx.server.extendSession(ctx.token);
        return Reply::ok();
    });

    routes.post(QStringLiteral("/session/release"), Access::Authenticated, [](RequestContext& ctx) {
        const QString deviceId = ctx.bodyString(QStringLiteral("device_id")).trimmed();
        // An empty device id skips the call altogether. The user and operator come from the
        // session, so a device id belonging to someone else is not looked up under their name.
        const bool released = !deviceId.isEmpty() && ctx.server.releaseSession(ctx.userId, ctx.operId, deviceId);
        // Finding no session is a normal answer with status 200, so a client that signs off twice
        // need not treat the second reply as a failure.
        if (!released)
            return Reply::ok({{"released", false}, {"message", "Server nije pronašao aktivnu sesiju ovog uređaja."}});
        return Reply::ok({{"released", true}});
    });

    // The supervisor removes the user's link to a firm: every operator of the user loses it.
    routes.post(QStringLiteral("/admin/firm-access/unlink"), Access::FirmAnyYear, [](RequestContext& ctx) {
        ctx.requireMainOperator();
        // Only the access rows go; the firm itself and its business years stay as they are.
        const int removed = ctx.server.central().execute(
            QStringLiteral("DELETE FROM firm_access WHERE user_id = ? AND firm_id = ?"), {ctx.userId, ctx.firmId});
        return Reply::ok({{"firm_id", ctx.firmId}, {"removed", removed}});
    });

    routes.get(QStringLiteral("/firm/database-info"), Access::FirmAnyYear, [](RequestContext& ctx) {
        // Years come back in ascending order. An empty list is a normal result and turns
        // has_year_database off below.
        const auto rows = ctx.server.central().query(
            QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? ORDER BY year"), {ctx.firmId});
        QJsonArray years;
        for (const QStringList& r : rows)
            years.append(r[0]);
        // Taken from the server's clock: during 2026 the one year offered is 2027, whichever years
        // the firm already has.
        const QString next = QString::number(QDate::currentDate().year() + 1);
        return Reply::ok({{"firm_id", ctx.firmId}, {"years", years}, {"has_year_database", !years.isEmpty()},
                          {"default_new_year", next}, {"new_year_candidates", QJsonArray{next}},
                          {"local_server", false}, {"can_create_year", ctx.isMainOperator()}});
    });

    // The main operator opens a business year of a firm that has none yet (the login offers it).
    routes.post(QStringLiteral("/admin/firm-databases/create"), Access::FirmAnyYear, [](RequestContext& ctx) {
        ctx.requireMainOperator();
        ctx.requireWritable();
        const QString year = ctx.bodyString(QStringLiteral("business_year")).trimmed();
        // The year is checked before it is written, since database-info later lists it just as it
        // was stored.
        if (!ServerState::validYear(year))
            throw HttpError(400, QStringLiteral("Neispravna poslovna godina."));
        // A year that is already registered is left alone and the reply is the same, so repeating
        // the request does no harm.
        ctx.server.central().execute(QStringLiteral("INSERT OR IGNORE INTO firm_years(firm_id, year) VALUES(?, ?)"),
                                     {ctx.firmId, year});
        return Reply::ok({{"firm_id", ctx.firmId}, {"business_year", year}});
    });
}
