// Which journal types (order kinds) each operator of a firm may use, for goods and for finance.
// Only the main operator reads or changes them. Every save names the revision it was edited from;
// a save from an older revision is refused, so that one supervisor never overwrites another's
// changes unseen.

#include "appserver/code_lists/vnal_privileges.h"
#include "appserver/http/request_context.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace zuv::appserver;

namespace {

// One row per module: it binds a route to the key its restrictions are stored under, the firm
// table its types come from and the letters that a save checks. Both handlers work only from this
// row, so they share one body of code for goods and finance.
struct Module
{
    const char* path;
    const char* module;  // stored in vnal_privileges.module
    const char* table;   // the firm's journal types
    const char* letters; // application letters a save needs
};

// The route handlers keep references to these elements, so the array must live as long as the
// server. A further module is one more row; `table` is pasted into SQL text and must stay a
// literal.
const Module kModules[] = {
    {"/rob/nalozi/privilegije", "rob", "r_vnal", "R"},
    {"/fin/nalozi/privilegije", "fin", "f_vnal", "F"},
};

} // namespace

// Both handlers call this first, so either one works on a central database that has never held
// privileges. An operator without a row in vnal_privileges is unrestricted, while a row holding
// '[]' is restricted to no type at all. The revision belongs to the user, firm and module
// together, not to one operator.
void zuv::appserver::ensureVnalPrivilegeTables(zuv::sql::Database& central)
{
    central.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS vnal_privileges(user_id TEXT NOT NULL, firm_id TEXT NOT NULL, module TEXT NOT NULL, "
        "oper_id TEXT NOT NULL, allowed TEXT NOT NULL DEFAULT '[]', PRIMARY KEY(user_id, firm_id, module, oper_id));"
        "CREATE TABLE IF NOT EXISTS vnal_privilege_revisions(user_id TEXT NOT NULL, firm_id TEXT NOT NULL, "
        "module TEXT NOT NULL, revision INTEGER NOT NULL, PRIMARY KEY(user_id, firm_id, module));"));
}

namespace {

// With no row yet the empty result converts to 0, so a module that was never saved has revision 0
// and its first save must name 0.
qint64 revisionOf(zuv::sql::Database& central, const QString& userId, const QString& firmId, const Module& m)
{
    return central
        .scalar(QStringLiteral("SELECT revision FROM vnal_privilege_revisions WHERE user_id = ? AND firm_id = ? AND module = ?"),
                {userId, firmId, QLatin1StringView(m.module)})
        .toLongLong();
}

// The operators who may open the firm, in id order: id, full name, user name.
QList<QStringList> operatorsOf(RequestContext& ctx)
{
    return ctx.server.central().query(
        QStringLiteral("SELECT o.oper_id, o.fullname, o.user_name FROM operators o JOIN firm_access a "
                       "ON a.user_id = o.user_id AND a.oper_id = o.oper_id AND a.firm_id = ? WHERE o.user_id = ? "
                       "ORDER BY o.oper_id"),
        {ctx.firmId, ctx.userId});
}

// The types live in the firm's own database, while operators and restrictions are kept in the
// central one.
QList<QStringList> typesOf(RequestContext& ctx, const Module& m)
{
    // The table name comes from the fixed list above, never from the request.
    return ctx.firmDb().query(QStringLiteral("SELECT vnal, naziv FROM %1 ORDER BY vnal").arg(QLatin1StringView(m.table)));
}

// Short ids are padded to two characters: "7" becomes "07", an empty id becomes "00", and "12" or
// longer stays as it is.
QString operatorId(QString id)
{
    id = id.trimmed();
    return id.size() < 2 ? id.rightJustified(2, u'0') : id;
}

Reply readPrivileges(RequestContext& ctx, const Module& m)
{
    ctx.requireMainOperator();
    zuv::sql::Database& central = ctx.server.central();
    ensureVnalPrivilegeTables(central);
    // Holds only operators with a stored row; absence from this map is what "unrestricted" means
    // below.
    QHash<QString, QJsonArray> restricted;
    for (const QStringList& r : central.query(
             QStringLiteral("SELECT oper_id, allowed FROM vnal_privileges WHERE user_id = ? AND firm_id = ? AND module = ?"),
             {ctx.userId, ctx.firmId, QLatin1StringView(m.module)}))
        restricted.insert(r[0], QJsonDocument::fromJson(r[1].toUtf8()).array());
    QJsonArray operators;
    for (const QStringList& r : operatorsOf(ctx)) {
        // An absent operator and one allowed nothing both give an empty `allowed` array, so only
        // this flag tells them apart.
        const bool isRestricted = restricted.contains(r[0]);
        operators.append(QJsonObject{{"oper_id", r[0]}, {"fullname", r[1]}, {"user_name", r[2]},
                                     {"restricted", isRestricted}, {"allowed", restricted.value(r[0])}});
    }
    QJsonArray types;
    for (const QStringList& r : typesOf(ctx, m))
        types.append(QJsonObject{{"vnal", r[0]}, {"naziv", r[1]}});
    return Reply::ok({{"operators", operators},
                      {"types", types},
                      {"revision", revisionOf(central, ctx.userId, ctx.firmId, m)}});
}

// The whole request is checked before the transaction opens, so one bad entry refuses all of it.
// Operators that `changes` does not name keep their rows.
Reply savePrivileges(RequestContext& ctx, const Module& m)
{
    ctx.requireMainOperator();
    ctx.requireWritable(QLatin1StringView(m.letters));
    const QJsonObject& body = ctx.body();
    const QJsonValue revision = body.value(QStringLiteral("revision"));
    // Refuses a missing revision and also a text one such as "3".
    if (!revision.isDouble())
        throw HttpError(400, QStringLiteral("Nedostaje revizija privilegija vrsta naloga."));
    const QJsonValue changes = body.value(QStringLiteral("changes"));
    if (!changes.isArray())
        throw HttpError(400, QStringLiteral("Lista privilegija nije ispravna."));

    QSet<QString> operators;
    for (const QStringList& r : operatorsOf(ctx))
        operators.insert(r[0]);
    QSet<QString> types;
    for (const QStringList& r : typesOf(ctx, m))
        types.insert(r[0]);

    // When `allAllowed` is true the stored row is only removed and `allowed` is not saved, though
    // its codes are still checked.
    struct Change
    {
        QString operId;
        bool allAllowed = true;
        QStringList allowed;
    };
    QList<Change> parsed;
    QSet<QString> seen;
    for (const QJsonValue& v : changes.toArray()) {
        const QJsonObject change = v.toObject();
        const QJsonValue all = change.value(QStringLiteral("all_allowed"));
        const QJsonValue allowed = change.value(QStringLiteral("allowed"));
        // toObject() of a value that is no object gives an empty object, so reading the fields
        // before this test does no harm.
        if (!v.isObject() || !change.value(QStringLiteral("oper_id")).isString() || !all.isBool() || !allowed.isArray())
            throw HttpError(400, QStringLiteral("Lista privilegija nije ispravna."));
        Change c;
        c.operId = operatorId(change.value(QStringLiteral("oper_id")).toString());
        if (!operators.contains(c.operId))
            throw HttpError(400, QStringLiteral("Nepoznat operater: ") + c.operId);
        // Tested after padding, so "7" and "07" in one request count as the same operator.
        if (seen.contains(c.operId))
            throw HttpError(400, QStringLiteral("Operater je naveden više puta: ") + c.operId);
        seen.insert(c.operId);
        c.allAllowed = all.toBool();
        for (const QJsonValue& code : allowed.toArray()) {
            if (!code.isString() || !types.contains(code.toString()))
                throw HttpError(400, QStringLiteral("Nepoznata vrsta naloga: ") + code.toVariant().toString());
            // A repeated type is dropped silently, unlike a repeated operator, which refuses the
            // save.
            if (!c.allowed.contains(code.toString()))
                c.allowed.append(code.toString());
        }
        parsed.append(c);
    }

    zuv::sql::Database& central = ctx.server.central();
    ensureVnalPrivilegeTables(central);
    zuv::sql::Transaction tx(central);
    const qint64 current = revisionOf(central, ctx.userId, ctx.firmId, m);
    // Compared as doubles, so 3.5 is not cut down to 3. With 3 stored, a save naming 2 gets 409,
    // and one naming 3 goes through and leaves 4.
    if (revision.toDouble() != double(current))
        throw HttpError(409, QStringLiteral("Privilegije vrsta naloga je u međuvremenu promenio drugi korisnik. "
                                            "Osvežite listu pre ponavljanja."));
    for (const Change& c : parsed) {
        // The old row goes first in either case: that alone lifts a restriction, and it makes room
        // for the insert, which would otherwise collide with the primary key.
        central.execute(
            QStringLiteral("DELETE FROM vnal_privileges WHERE user_id = ? AND firm_id = ? AND module = ? AND oper_id = ?"),
            {ctx.userId, ctx.firmId, QLatin1StringView(m.module), c.operId});
        if (!c.allAllowed)
            central.execute(QStringLiteral("INSERT INTO vnal_privileges(user_id, firm_id, module, oper_id, allowed) "
                                           "VALUES(?,?,?,?,?)"),
                            {ctx.userId, ctx.firmId, QLatin1StringView(m.module), c.operId,
                             QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(c.allowed))
                                                   .toJson(QJsonDocument::Compact))});
    }
    // The number moves on with every accepted save, even one with an empty `changes`, so copies
    // read earlier become stale.
    central.execute(QStringLiteral("INSERT OR REPLACE INTO vnal_privilege_revisions(user_id, firm_id, module, revision) "
                                   "VALUES(?,?,?,?)"),
                    {ctx.userId, ctx.firmId, QLatin1StringView(m.module), current + 1});
    tx.commit();
    return Reply::ok({{"revision", current + 1}});
}

} // namespace


ZUV_SERVER_ROUTES(nalozi_privilegije)
{
    for (const Module& m : kModules) {
        const QString path = QLatin1StringView(m.path);
        // The lambda refers to the array element itself, not to a loop copy, so it stays valid
        // after the loop ends.
        routes.get(path, Access::Firm, [&m](RequestContext& ctx) { return readPrivileges(ctx, m); });
        routes.post(path, Access::Firm, [&m](RequestContext& ctx) { return savePrivileges(ctx, m); });
    }
}
