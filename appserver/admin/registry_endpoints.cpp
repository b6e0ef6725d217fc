// The local-admin protocol of the registry panel: the firms and operators of the user's own server
// (here the stand-in's central database), edited by the user's main operator only. A server is the
// user's "lokalni server" when the central registry names it for him (registry_local_servers); the
// central ticket then leads to it, and its exchange gives the main operator a token there.

#include "admin/archive/zuv_portable_archive.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv::appserver;

namespace {

// Largest lengths in characters (code points), also sent to the panel as `firm_field_limits`.
const QList<QPair<QString, int>>& firmLimits()
{
    // Each key is both the body field that checkFirm reads and the column name, so a renamed key
    // needs the same change in the panel and the SQL. Entries for pib and mb agree with the digit
    // patterns in checkFirm. The list is built once and handed out by reference.
    static const QList<QPair<QString, int>> l{{"naziv", 120}, {"pib", 9},     {"mb", 8},      {"jbkjs", 5},
                                              {"adresa", 120}, {"mesto", 60},  {"tel", 40},    {"kontakt", 80},
                                              {"email", 120},  {"web", 120},   {"opis", 250}};
    return l;
}

// Letters are case-sensitive: R and r are two different applications. The order matters too,
// because the operator route stores an operator's letters in this order.
const QString kApplications = QStringLiteral("RFKZrfeox");

// Safe to repeat on every request, since both tables are created only if absent. The table
// registry_legacy_links is left out on purpose: its existence is the flag that prepared() reads,
// so creating it here would mark every registry as prepared.
void ensureTables(zuv::sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS registry_local_servers(user_id TEXT PRIMARY KEY, server_id TEXT NOT NULL, server_url TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS registry_firm_fields(firm_id TEXT PRIMARY KEY, jbkjs TEXT NOT NULL DEFAULT '',"
        " kontakt TEXT NOT NULL DEFAULT '', opis TEXT NOT NULL DEFAULT '');"));
}

// Answers from the schema itself, so no separate flag can drift from it. Callers must ask before
// touching registry_legacy_links, because a query on a table that does not exist fails in SQLite.
bool prepared(zuv::sql::Database& db)
{
    return !db.scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'registry_legacy_links'")).isEmpty();
}

// Both the caller and this server's id must match; a row that names another server for the same
// user gives false. The table must already exist, so ensureTables has to run earlier in the
// request, as enter() does.
bool isLocal(RequestContext& ctx)
{
    return !ctx.server.central()
                .scalar(QStringLiteral("SELECT 1 FROM registry_local_servers WHERE user_id = ? AND server_id = ?"),
                        {ctx.userId, ctx.server.config().serverId})
                .isEmpty();
}

// The registry is the caller's own: every route first checks the main operator.
void enter(RequestContext& ctx)
{
    // The check comes first, so a refused caller causes no change to the database, not even the
    // creation of the tables.
    ctx.requireMainOperator();
    ensureTables(ctx.server.central());
}

// A refusal with errors at the dialog's fields: 400 with detail {message, fields}.
struct FieldErrors
{
    // The message is the dialog's general line; fields maps a body key to the text shown at that
    // field. The type is separate from HttpError, so a handler that can throw it must be
    // registered through withFieldErrors.
    QString message;
    QJsonObject fields;
};

[[noreturn]] void fieldError(const QString& message, const QJsonObject& fields)
{
    throw FieldErrors{message, fields};
}

// Wraps a route handler so that a thrown FieldErrors becomes the 400 reply. An HttpError is not
// caught here and passes on to the caller. The handler is captured by value, because the returned
// lambda outlives this call.
template <typename Handler>
auto withFieldErrors(Handler handler)
{
    return [handler](RequestContext& ctx) -> Reply {
        try {
            return handler(ctx);
        } catch (const FieldErrors& e) {
            return Reply::json({{"ok", false}, {"detail", QJsonObject{{"message", e.message}, {"fields", e.fields}}}}, 400);
        }
    };
}

// An absent key and an explicit null both read as empty text, while a number, boolean, array or
// object is refused. With {"pib": 123} the request ends at once in a plain 400, before the field
// errors collected so far are sent.
QString text(const QJsonObject& body, const char* key)
{
    const QJsonValue v = body.value(QLatin1StringView(key));
    if (!v.isUndefined() && !v.isNull() && !v.isString())
        throw HttpError(400, QStringLiteral("Polje ") + QLatin1StringView(key) + QStringLiteral(" mora biti tekst."));
    return v.toString();
}

// Ownership is the access row of operator 00, so a firm that only another operator of the user has
// a row for does not count.
bool ownsFirm(RequestContext& ctx, const QString& firmId)
{
    return !ctx.server.central()
                .scalar(QStringLiteral("SELECT 1 FROM firm_access WHERE user_id = ? AND oper_id = '00' AND firm_id = ?"), {ctx.userId, firmId})
                .isEmpty();
}

QString requireOwnFirm(RequestContext& ctx, const QJsonValue& v)
{
    // A value that is not a string turns into empty text here and is refused below. A malformed id
    // and a firm of somebody else get the same 404, and the database is asked only after the
    // format has passed.
    const QString firmId = v.toString();
    if (!v.isString() || !zuv::appserver::ServerState::validFirmId(firmId) || !ownsFirm(ctx, firmId))
        throw HttpError(404, QStringLiteral("Firma ") + firmId + QStringLiteral(" nije u registru korisnika."));
    return firmId;
}

// The applications a user may hand on: all of them while his letters were never set; an empty
// text allows none.
QString allowedApplications(zuv::sql::Database& db, const QString& userId)
{
    // NULL and empty text mean opposite things here, so the query returns the NULL test as a
    // column of its own. The row ("0", "RF") gives RF, ("0", "") gives no letters, and ("1", "")
    // gives the full set.
    const QStringList row = db.query(QStringLiteral("SELECT apl IS NULL, COALESCE(apl, '') FROM users WHERE user_id = ?"), {userId}).value(0);
    return row.value(0) == u"0" ? row.value(1) : kApplications;
}

QJsonObject state(RequestContext& ctx)
{
    auto& db = ctx.server.central();
    // Read once before the loop; it decides whether the links table may be queried for each firm.
    const bool withLinks = prepared(db);
    QJsonArray firms;
    // The left join keeps firms that have no row in registry_firm_fields yet, and COALESCE turns
    // their missing values into empty text. The list follows the access rows of the calling
    // operator, with his letters and read-only mark.
    for (const QStringList& r : db.query(
             QStringLiteral("SELECT f.firm_id, f.naziv, f.pib, f.mb, f.adresa, f.mesto, f.tel, f.email, f.web, a.apl, a.readonly, a.local_number,"
                            " COALESCE(x.jbkjs, ''), COALESCE(x.kontakt, ''), COALESCE(x.opis, '') FROM firm_access a"
                            " JOIN firms f ON f.firm_id = a.firm_id LEFT JOIN registry_firm_fields x ON x.firm_id = f.firm_id"
                            " WHERE a.user_id = ? AND a.oper_id = ? ORDER BY f.firm_id"),
             {ctx.userId, ctx.operId})) {
        QJsonObject o{{"firm_id", r[0]}, {"naziv", r[1]},   {"name", r[1]},    {"pib", r[2]},       {"mb", r[3]},
                      {"adresa", r[4]},  {"mesto", r[5]},   {"tel", r[6]},     {"email", r[7]},     {"web", r[8]},
                      {"apl", r[9]},     {"readonly", r[10] == u"1"},          {"local_number", r[11]},
                      {"jbkjs", r[12]},  {"kontakt", r[13]}, {"opis", r[14]}};
        // An unprepared registry leaves the key out altogether, while a prepared one sends it
        // empty for a firm without a link.
        if (withLinks)
            o.insert(QStringLiteral("zuv_number"),
                     db.scalar(QStringLiteral("SELECT zuv_number FROM registry_legacy_links WHERE firm_id = ?"), {r[0]}));
        firms.append(o);
    }
    QJsonArray operators;
    for (const QStringList& r : db.query(QStringLiteral("SELECT oper_id, user_name, fullname, email, apl FROM operators WHERE user_id = ? ORDER BY oper_id"),
                                         {ctx.userId}))
        operators.append(QJsonObject{{"oper_id", r[0]}, {"user_name", r[1]}, {"fullname", r[2]}, {"email", r[3]}, {"apl", r[4]}});
    QJsonObject limits;
    for (const auto& [key, n] : firmLimits())
        limits.insert(key, n);
    const QString apl = allowedApplications(db, ctx.userId);
    return {{"server_id", ctx.server.config().serverId}, {"user_id", ctx.userId}, {"local", isLocal(ctx)}, {"prepared", withLinks},
            {"apl", apl}, {"firm_field_limits", limits}, {"firms", firms}, {"operators", operators}};
}

// Checks a firm body field by field; the first problems of each field go back to the dialog.
void checkFirm(RequestContext& ctx, const QJsonObject& b, bool local, const QString& firmId, bool withLinks)
{
    // Problems are collected and thrown together at the end, so the dialog can mark all of them at
    // once. Inserting a key again replaces its text: a pib of 12 digits first gets the length
    // message, then the one about 9 digits, and the latter is sent.
    QJsonObject fields;
    for (const auto& [key, n] : firmLimits()) {
        const QString v = text(b, key.toLatin1().constData());
        // Counting UCS-4 units makes a character outside the basic plane count as one, where
        // QString::size() would count two. The length is taken before trimming, so surrounding
        // spaces use up the limit as well.
        if (v.toUcs4().size() > n)
            fields.insert(key, QStringLiteral("Najviše ") + QString::number(n) + QStringLiteral(" znakova."));
    }
    if (text(b, "naziv").trimmed().isEmpty())
        fields.insert(QStringLiteral("naziv"), QStringLiteral("Unesite naziv firme."));
    static const QRegularExpression nine(QStringLiteral("^[0-9]{9}$")), eight(QStringLiteral("^[0-9]{8}$")),
        three(QStringLiteral("^[0-9]{3}$"));
    const QString pib = text(b, "pib").trimmed(), mb = text(b, "mb").trimmed();
    // Empty is accepted: pib and mb are optional, and the pattern applies only once something is
    // entered.
    if (!pib.isEmpty() && !nine.match(pib).hasMatch())
        fields.insert(QStringLiteral("pib"), QStringLiteral("PIB mora imati 9 cifara."));
    if (!mb.isEmpty() && !eight.match(mb).hasMatch())
        fields.insert(QStringLiteral("mb"), QStringLiteral("Matični broj mora imati 8 cifara."));
    auto& db = ctx.server.central();
    // The number is checked only when a firm is being added on the user's own server. For an
    // existing firm this route neither checks nor changes local_number.
    if (local && firmId.isEmpty()) {
        const QString number = text(b, "local_number");
        // The pattern alone would let 000 through, so it is excluded by hand. The link number
        // further down has no such exception and may be 000.
        if (!three.match(number).hasMatch() || number == u"000")
            fields.insert(QStringLiteral("local_number"), QStringLiteral("Oznaka firme mora biti od 001 do 999."));
        else if (!db.scalar(QStringLiteral("SELECT 1 FROM firm_access WHERE user_id = ? AND local_number = ?"), {ctx.userId, number}).isEmpty())
            fields.insert(QStringLiteral("local_number"), QStringLiteral("Oznaka firme ") + number + QStringLiteral(" je već zauzeta."));
    }
    // An empty link is always valid and means that the firm has none. A number must be free only
    // among the caller's own firms, so two users may each use 012. The comparison on firm_id lets
    // a firm save again with the number it already holds.
    const QString zuv = text(b, "zuv_number");
    if (!zuv.isEmpty()) {
        if (!withLinks)
            fields.insert(QStringLiteral("zuv_number"), QStringLiteral("Registar nije pripremljen za vezu sa ZUV-om."));
        else if (!three.match(zuv).hasMatch())
            fields.insert(QStringLiteral("zuv_number"), QStringLiteral("Veza sa ZUV-om mora biti od 000 do 999."));
        else if (!db.scalar(QStringLiteral("SELECT 1 FROM registry_legacy_links l JOIN firm_access a ON a.firm_id = l.firm_id"
                                           " AND a.user_id = ? AND a.oper_id = '00' WHERE l.zuv_number = ? AND l.firm_id <> ?"),
                            {ctx.userId, zuv, firmId})
                        .isEmpty())
            fields.insert(QStringLiteral("zuv_number"), QStringLiteral("ZUV firma ") + zuv + QStringLiteral(" je već povezana sa drugom firmom."));
    }
    // The only way out with errors; returning normally means that the caller may write.
    if (!fields.isEmpty())
        fieldError(QStringLiteral("Ispravite označena polja."), fields);
}

QString nextFirmId(zuv::sql::Database& db)
{
    // The ids are text, so the cast makes the maximum numeric. An empty table yields empty text,
    // which converts to 0 and gives 00001; a highest id of 00041 gives 00042. Gaps below the
    // maximum are not filled.
    const QString top = db.scalar(QStringLiteral("SELECT MAX(CAST(firm_id AS INTEGER)) FROM firms"));
    const qint64 next = std::max<qint64>(top.toLongLong() + 1, 1);
    // The id has five digits. After 99999 the next value would be 100000, which no longer fits, so
    // adding is refused.
    if (next > 99999)
        throw HttpError(409, QStringLiteral("Nema slobodnih oznaka firmi na serveru."));
    return QString::number(next).rightJustified(5, u'0');
}

} // namespace

ZUV_SERVER_ROUTES(registry)
{
    routes.post(QStringLiteral("/customer-server/local-admin/ticket"), Access::Authenticated, [](RequestContext& ctx) {
        // Every sign-in asks: the maker's support keeps no local server of its own.
        if (ctx.isMakerSupport())
            return Reply::json({{"local", false}});
        // Placed after the answer for the maker's support, who gets a plain "not local" instead of
        // going through this check.
        ctx.requireMainOperator();
        auto& db = ctx.server.central();
        ensureTables(db);
        // The user id is the primary key of this table, so there is at most one row and rows[0] is
        // the whole answer.
        const auto rows = db.query(QStringLiteral("SELECT server_id, server_url FROM registry_local_servers WHERE user_id = ?"), {ctx.userId});
        if (rows.isEmpty())
            return Reply::json({{"local", false}});
        // The caller is already on his own server, so no ticket is made and the session he has
        // goes on.
        if (rows[0][0] == ctx.server.config().serverId)
            return Reply::json({{"local", true}, {"current_local", true}});
        const QString ticket = randomToken(32);
        // Only the hash is stored; the ticket itself leaves once, in the reply. The empty firm and
        // the target server's id are what the exchange route checks later, so the two routes must
        // change together. The ticket lasts 120 seconds.
        db.execute(QStringLiteral("INSERT INTO tickets(ticket_hash, user_id, oper_id, firm_id, server_id, expires) VALUES(?,?,?,?,?,?)"),
                   {hashToken(ticket), ctx.userId, ctx.operId, QString(), rows[0][0], QDateTime::currentSecsSinceEpoch() + 120});
        return Reply::json({{"local", true}, {"server_id", rows[0][0]}, {"server_url", rows[0][1]}, {"lan_endpoints", QJsonArray()},
                            {"ticket", QJsonObject{{"id", ticket}}}});
    });

    // Public because the caller has no session on this server yet; the ticket in the body takes
    // the place of one.
    routes.post(QStringLiteral("/customer-server/local-admin/exchange"), Access::Public, [](RequestContext& ctx) {
        const QString ticket = ctx.body().value(QStringLiteral("ticket")).toObject().value(QStringLiteral("id")).toString();
        const QString hash = hashToken(ticket);
        auto& db = ctx.server.central();
        // The row must be read before the deletion below, since the checks work on this copy. A
        // ticket made at second 1000 expires at 1120: it is accepted during second 1120 and
        // refused from 1121.
        const auto rows = db.query(QStringLiteral("SELECT user_id, oper_id, firm_id, server_id, expires FROM tickets WHERE ticket_hash = ?"), {hash});
        // Deleted before the checks, so a refused attempt uses up the ticket too and it cannot be
        // tried again.
        db.execute(QStringLiteral("DELETE FROM tickets WHERE ticket_hash = ?"), {hash});
        // Only a supervisor ticket (no firm) of the main operator, for this server, used once within two minutes.
        if (ticket.isEmpty() || rows.isEmpty() || !rows[0][2].isEmpty() || rows[0][1] != u"00" || rows[0][3] != ctx.server.config().serverId
            || rows[0][4].toLongLong() < QDateTime::currentSecsSinceEpoch())
            throw HttpError(403, QStringLiteral("Potvrda pristupa nije važeća."));
        // The session carries the user and operator from the ticket, not from the request, and has
        // no firm.
        const QString token = ctx.server.createSession(rows[0][0], rows[0][1], QString(), QString(), QString());
        return Reply::json({{"token", token}, {"server_id", ctx.server.config().serverId}});
    });

    routes.get(QStringLiteral("/customer-server/local-admin/state"), Access::Authenticated, [](RequestContext& ctx) {
        // Must precede state(), which reads both tables that enter() creates.
        enter(ctx);
        return Reply::json(state(ctx));
    });

    routes.post(QStringLiteral("/customer-server/local-admin/firm"), Access::Authenticated, withFieldErrors([](RequestContext& ctx) -> Reply {
        enter(ctx);
        const QJsonObject& b = ctx.body();
        auto& db = ctx.server.central();
        const bool local = isLocal(ctx);
        const bool withLinks = prepared(db);
        QString firmId;
        // The presence of the key, not its value, separates editing from adding. A firm_id of null
        // is therefore refused with 404 and does not create a new firm.
        if (b.contains(QStringLiteral("firm_id")))
            firmId = requireOwnFirm(ctx, b.value(QStringLiteral("firm_id")));
        else if (!local)
            // The central server's firms come from registration; the panel adds firms only on the user's own server.
            throw HttpError(409, QStringLiteral("Nova firma se dodaje samo na korisnikovom serveru."));
        else if (!withLinks)
            throw HttpError(409, QStringLiteral("Pre dodavanja firme pripremite registar za ZUV vezu."));
        // All refusals of the body come before the transaction opens, so a rejected form writes
        // nothing.
        checkFirm(ctx, b, local, firmId, withLinks);
        // The firm, its access row, the extra fields and the link belong together and are
        // committed as one at the end.
        zuv::sql::Transaction tx(db);
        if (firmId.isEmpty()) {
            firmId = nextFirmId(db);
            // Only the id goes in here; the update below fills the remaining columns for new and
            // existing firms alike.
            db.execute(QStringLiteral("INSERT INTO firms(firm_id) VALUES(?)"), {firmId});
            // This row is what makes the firm the user's own for ownsFirm() on later requests.
            // Other operators of the user get no access to the new firm here.
            db.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, local_number) VALUES(?, '00', ?, ?, ?)"),
                       {ctx.userId, firmId, allowedApplications(db, ctx.userId), local ? text(b, "local_number") : QString()});
        }
        const auto value = [&](const char* key) {
            const QString v = text(b, key);
            return QVariant(v.trimmed());
        };
        // Every column is written on each save, and a key missing from the body reads as empty
        // text. A caller that sends only the changed fields would thus clear the others.
        db.execute(QStringLiteral("UPDATE firms SET naziv = ?, pib = ?, mb = ?, adresa = ?, mesto = ?, tel = ?, email = ?, web = ? WHERE firm_id = ?"),
                   {value("naziv"), value("pib"), value("mb"), value("adresa"), value("mesto"), value("tel"), value("email"), value("web"), firmId});
        db.execute(QStringLiteral("INSERT OR REPLACE INTO registry_firm_fields(firm_id, jbkjs, kontakt, opis) VALUES(?,?,?,?)"),
                   {firmId, value("jbkjs"), value("kontakt"), value("opis")});
        // The guard keeps an unprepared registry from a query on a missing table; checkFirm has
        // already refused a link number in that case. Empty or absent text removes the existing
        // link.
        if (withLinks) {
            const QString zuv = text(b, "zuv_number");
            if (zuv.isEmpty())
                db.execute(QStringLiteral("DELETE FROM registry_legacy_links WHERE firm_id = ?"), {firmId});
            else
                db.execute(QStringLiteral("INSERT OR REPLACE INTO registry_legacy_links(firm_id, zuv_number) VALUES(?,?)"), {firmId, zuv});
        }
        tx.commit();
        return Reply::ok({{"firm_id", firmId}});
    }));

    routes.post(QStringLiteral("/customer-server/local-admin/operator"), Access::Authenticated, withFieldErrors([](RequestContext& ctx) -> Reply {
        enter(ctx);
        const QJsonObject& b = ctx.body();
        auto& db = ctx.server.central();
        static const QRegularExpression two(QStringLiteral("^[0-9]{2}$"));
        const QString operId = text(b, "oper_id");
        QJsonObject fields;
        if (!two.match(operId).hasMatch())
            fields.insert(QStringLiteral("oper_id"), QStringLiteral("Oznaka operatera mora biti od 00 do 99."));
        // The password is taken exactly as typed, because trimming it would store a different
        // password than the one entered. Names and e-mail are trimmed before their checks.
        const QString userName = text(b, "user_name").trimmed(), fullname = text(b, "fullname").trimmed(),
                      email = text(b, "email").trimmed(), pass = text(b, "user_pass"), apl = text(b, "apl");
        // Decides between adding and editing: the id in the body is enough, and there is no
        // separate route for a new operator.
        const bool exists = !db.scalar(QStringLiteral("SELECT 1 FROM operators WHERE user_id = ? AND oper_id = ?"), {ctx.userId, operId}).isEmpty();
        // The name must be unique among the operators of all users in this database, not just the
        // caller's. The condition on user and operator excludes the edited operator himself, so he
        // can keep his name.
        if (userName.isEmpty())
            fields.insert(QStringLiteral("user_name"), QStringLiteral("Unesite korisničko ime."));
        else if (userName.size() > 60)
            fields.insert(QStringLiteral("user_name"), QStringLiteral("Najviše 60 znakova."));
        else if (!db.scalar(QStringLiteral("SELECT 1 FROM operators WHERE user_name = ? AND NOT (user_id = ? AND oper_id = ?)"),
                            {userName, ctx.userId, operId})
                      .isEmpty())
            fields.insert(QStringLiteral("user_name"), QStringLiteral("Korisničko ime je već zauzeto."));
        // For an existing operator an empty password means no change, and the hash is then left
        // alone below.
        if (!exists && pass.isEmpty())
            fields.insert(QStringLiteral("user_pass"), QStringLiteral("Unesite lozinku novog operatera."));
        if (fullname.size() > 120)
            fields.insert(QStringLiteral("fullname"), QStringLiteral("Najviše 120 znakova."));
        if (email.size() > 120 || (!email.isEmpty() && !email.contains(u'@')))
            fields.insert(QStringLiteral("email"), QStringLiteral("Neispravna e-mail adresa."));
        const QString allowed = allowedApplications(db, ctx.userId);
        QString letters;
        // Walking the full set instead of the input drops repeats and fixes the order: "xoRR" is
        // stored as "Rox".
        for (const QChar c : kApplications) {
            if (apl.contains(c))
                letters += c;
        }
        // Checks the raw input, since the loop above silently skips unknown letters. One field
        // holds one message, so the first refused letter ends the loop.
        for (const QChar c : apl) {
            if (!kApplications.contains(c) || !allowed.contains(c)) {
                fields.insert(QStringLiteral("apl"), QStringLiteral("Aplikacija ") + c + QStringLiteral(" nije dozvoljena."));
                break;
            }
        }
        if (!fields.isEmpty())
            fieldError(QStringLiteral("Ispravite označena polja."), fields);
        zuv::sql::Transaction tx(db);
        if (!exists)
            db.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id) VALUES(?, ?)"), {ctx.userId, operId});
        db.execute(QStringLiteral("UPDATE operators SET user_name = ?, fullname = ?, email = ?, apl = ? WHERE user_id = ? AND oper_id = ?"),
                   {userName, fullname, email, letters, ctx.userId, operId});
        // Runs separately so that saving an operator without a new password keeps his present
        // hash.
        if (!pass.isEmpty())
            db.execute(QStringLiteral("UPDATE operators SET password_hash = ? WHERE user_id = ? AND oper_id = ?"),
                       {QString::fromLatin1(hashPassword(pass)), ctx.userId, operId});
        tx.commit();
        return Reply::ok({{"oper_id", operId}});
    }));

    routes.post(QStringLiteral("/customer-server/local-admin/operator-delete"), Access::Authenticated, [](RequestContext& ctx) {
        enter(ctx);
        const QString operId = text(ctx.body(), "oper_id");
        // Operator 00 carries the access rows that ownsFirm() relies on; without them the user's
        // firms would no longer count as his.
        if (operId == u"00")
            throw HttpError(409, QStringLiteral("Glavni operater (00) se ne briše."));
        auto& db = ctx.server.central();
        if (db.scalar(QStringLiteral("SELECT 1 FROM operators WHERE user_id = ? AND oper_id = ?"), {ctx.userId, operId}).isEmpty())
            throw HttpError(404, QStringLiteral("Operater ") + operId + QStringLiteral(" ne postoji."));
        zuv::sql::Transaction tx(db);
        // Access rows are keyed by the operator's id, which can be given out again. If they
        // stayed, a new operator with the same id would inherit the old one's firms.
        db.execute(QStringLiteral("DELETE FROM firm_access WHERE user_id = ? AND oper_id = ?"), {ctx.userId, operId});
        db.execute(QStringLiteral("DELETE FROM operators WHERE user_id = ? AND oper_id = ?"), {ctx.userId, operId});
        // His sign-ins end with him.
        db.execute(QStringLiteral("DELETE FROM sessions WHERE user_id = ? AND oper_id = ?"), {ctx.userId, operId});
        tx.commit();
        return Reply::ok();
    });

    routes.post(QStringLiteral("/customer-server/local-admin/zuv-codes"), Access::Authenticated, [](RequestContext& ctx) {
        enter(ctx);
        auto& db = ctx.server.central();
        if (!prepared(db))
            throw HttpError(409, QStringLiteral("Registar nije pripremljen za vezu sa ZUV-om."));
        const QJsonValue ids = ctx.body().value(QStringLiteral("firm_ids"));
        if (!ids.isArray() || ids.toArray().isEmpty())
            throw HttpError(400, QStringLiteral("Označite bar jednu firmu."));
        // The pairs are gathered before the transaction, so one foreign firm or one without a
        // three-character number refuses the whole request before any write.
        QList<QPair<QString, QString>> links;
        for (const QJsonValue& v : ids.toArray()) {
            const QString firmId = requireOwnFirm(ctx, v);
            const QString number = db.scalar(QStringLiteral("SELECT local_number FROM firm_access WHERE user_id = ? AND oper_id = '00' AND firm_id = ?"),
                                             {ctx.userId, firmId});
            if (number.size() != 3)
                throw HttpError(409, QStringLiteral("Firma ") + firmId + QStringLiteral(" nema trocifrenu oznaku."));
            links.append({firmId, number});
        }
        zuv::sql::Transaction tx(db);
        for (const auto& [firmId, number] : links) {
            // Checked inside the loop so that it also sees links written for earlier firms of the
            // same request. If 00007 and 00008 both have number 012, the first is linked, the
            // second finds 00007 and the request ends in 409 before the commit.
            const QString other = db.scalar(QStringLiteral("SELECT l.firm_id FROM registry_legacy_links l JOIN firm_access a ON a.firm_id = l.firm_id"
                                                           " AND a.user_id = ? AND a.oper_id = '00' WHERE l.zuv_number = ? AND l.firm_id <> ?"),
                                            {ctx.userId, number, firmId});
            if (!other.isEmpty())
                throw HttpError(409, QStringLiteral("ZUV firma ") + number + QStringLiteral(" je već povezana sa firmom ") + other + u'.');
            // The firm is the key of this table, so a link it had before is replaced by its own
            // local number.
            db.execute(QStringLiteral("INSERT OR REPLACE INTO registry_legacy_links(firm_id, zuv_number) VALUES(?,?)"), {firmId, number});
        }
        tx.commit();
        return Reply::ok();
    });

    routes.post(QStringLiteral("/customer-server/local-admin/prepare"), Access::Authenticated, [](RequestContext& ctx) {
        enter(ctx);
        // Preparing changes the registry for every user of this server and copies its central
        // database (every password hash): only the supervisor this server belongs to, the user its
        // local-administration ticket names, as his own main operator.
        if (!isLocal(ctx) || ctx.operId.trimmed() != u"00" || ctx.isMakerSupport())
            throw HttpError(403, QStringLiteral("Registar ovog servera priprema samo njegov supervizor."));
        auto& db = ctx.server.central();
        // A repeated call ends here with success and makes no second backup.
        if (prepared(db))
            return Reply::ok();
        // The backup goes into the server's own folder under a name the server makes, readable by
        // the server's user alone: the file exists with that mode before SQLite writes into it.
        const QDir backups(QDir(ctx.server.config().dataDir).filePath(QStringLiteral("backups")));
        QDir().mkpath(backups.path());
        // UTC with milliseconds, for example registry-20300102-030405-006.db, so names sort by
        // time and a clock change does not repeat them.
        const QString file = backups.filePath(QStringLiteral("registry-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
                                              + QStringLiteral(".db"));
        {
            QFile copy(file);
            // NewOnly fails if the file already exists, so an earlier backup is never overwritten.
            // The enclosing block closes the file before SQLite opens it.
            if (!copy.open(QIODevice::NewOnly) || !copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw HttpError(500, QStringLiteral("Rezervna kopija registra nije napravljena."));
        }
        // VACUUM INTO accepts an existing target only while it is empty, so nothing may be written
        // to the file beforehand. SQLite also refuses VACUUM inside a transaction, which is why
        // none is opened here.
        db.execute(QStringLiteral("VACUUM INTO ?"), {file});
        // Comes last because this table turns prepared() true. If the backup fails with an
        // exception, the registry stays unprepared and the call can be repeated.
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS registry_legacy_links(firm_id TEXT PRIMARY KEY, zuv_number TEXT NOT NULL)"));
        // Only the file name is returned, without the folder on the server.
        return Reply::ok({{"backup", QFileInfo(file).fileName()}});
    });

    // The table definition the batch hands to the transfer job, for a firm and year of the registry.
    routes.post(QStringLiteral("/customer-server/local-admin/transfer-schema"), Access::Authenticated, [](RequestContext& ctx) {
        enter(ctx);
        // Called for its refusal alone; the returned id is not needed.
        requireOwnFirm(ctx, ctx.body().value(QStringLiteral("firm_id")));
        // Accepts the years 2000 to 2099.
        static const QRegularExpression year(QStringLiteral("^20[0-9]{2}$"));
        if (!year.match(text(ctx.body(), "year")).hasMatch())
            throw HttpError(400, QStringLiteral("Unesite ispravnu četvorocifrenu godinu."));
        // The definition comes from the server's schema and is the same for every firm and year;
        // those two are only checked.
        return Reply::json(zuv::admin::portableDefinition(ctx.server.schema()));
    });

    routes.post(QStringLiteral("/customer-server/local-admin/ensure-year"), Access::Authenticated, [](RequestContext& ctx) {
        enter(ctx);
        const QString firmId = requireOwnFirm(ctx, ctx.body().value(QStringLiteral("firm_id")));
        static const QRegularExpression year(QStringLiteral("^20[0-9]{2}$"));
        const QString y = text(ctx.body(), "year");
        if (!year.match(y).hasMatch())
            throw HttpError(400, QStringLiteral("Unesite ispravnu četvorocifrenu godinu."));
        // OR IGNORE skips a row that would violate a uniqueness constraint instead of failing the
        // request.
        ctx.server.central().execute(QStringLiteral("INSERT OR IGNORE INTO firm_years(firm_id, year) VALUES(?, ?)"), {firmId, y});
        // Called for its effect; the result is not used here.
        ctx.server.firmDb(firmId, y);
        return Reply::ok({{"firm_id", firmId}, {"year", y}});
    });
}
