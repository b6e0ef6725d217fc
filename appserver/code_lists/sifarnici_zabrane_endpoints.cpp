// The order kinds and warehouses forbidden to one operator of the caller, per firm. Only the main
// operator changes them; an operator may read his own. A read gives the firm's whole list with
// each entry's flag; a save replaces the operator's set with the codes sent.

#include "appserver/http/request_context.h"
#include "platform/sql/sqlite_db.h"

#include <QJsonArray>

using namespace zuv::appserver;

namespace {

struct BanKind
{
    const char* path;
    const char* kind;      // stored in operator_bans.kind
    const char* table;     // the code list the codes come from
    const char* codeField; // its code field
    const char* unknownText;
};

const BanKind kBanKinds[] = {
    {"/sifarnici/vrste-naloga-zabrane", "vnal", "f_vnal", "vnal", "Nepoznata vrsta naloga: "},
    {"/sifarnici/magacini-zabrane", "mag", "s_mag", "sifra", "Nepoznat magacin: "},
};

QString checkedOperator(RequestContext& ctx, const QString& operId)
{
    const QString oper = operId.trimmed();
    if (oper.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje operater."));
    if (oper != ctx.operId)
        ctx.requireMainOperator();
    if (ctx.server.central()
            .scalar(QStringLiteral("SELECT 1 FROM operators WHERE user_id = ? AND oper_id = ?"), {ctx.userId, oper})
            .isNull())
        throw HttpError(404, QStringLiteral("Operater nije pronađen."));
    return oper;
}

// The firm's whole code list, each entry with its code, name and the operator's flag, so that
// the editor shows what may be forbidden beside what is.
Reply listBans(RequestContext& ctx, const BanKind& kind)
{
    const QString oper = checkedOperator(ctx, ctx.query(QStringLiteral("oper_id")));
    QStringList banned;
    for (const QStringList& r : ctx.server.central().query(
             QStringLiteral("SELECT code FROM operator_bans WHERE user_id = ? AND oper_id = ? AND firm_id = ? AND kind = ?"),
             {ctx.userId, oper, ctx.firmId, QLatin1StringView(kind.kind)}))
        banned.append(r[0]);
    const QString field = QLatin1StringView(kind.codeField);
    QJsonArray entries;
    zuv::sql::Database& db = ctx.firmDb();
    if (db.tableExists(QLatin1StringView(kind.table))) {
        for (const QStringList& r : db.query(QStringLiteral("SELECT %1, COALESCE(naziv, '') FROM %2 ORDER BY %1")
                                                 .arg(field, QLatin1StringView(kind.table))))
            entries.append(QJsonObject{{field, r[0]}, {"naziv", r[1].trimmed()}, {"zabranjen", banned.contains(r[0])}});
    }
    return Reply::ok({{"oper_id", oper}, {"data", entries}});
}

Reply saveBans(RequestContext& ctx, const BanKind& kind)
{
    ctx.requireWritable();
    ctx.requireMainOperator();
    const QString oper = checkedOperator(ctx, ctx.bodyString(QStringLiteral("oper_id")));
    const QJsonValue list = ctx.body().value(QStringLiteral("zabranjeni"));
    if (!list.isArray())
        throw HttpError(400, QStringLiteral("Lista zabrana nije ispravna."));
    // Codes are matched to the firm's own code list and stored in its form: nothing unknown is kept.
    QStringList codes;
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isString())
            throw HttpError(400, QStringLiteral("Lista zabrana nije ispravna."));
        const QString stored = ctx.firmDb().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE trim(%1) = ?")
                                                       .arg(QLatin1StringView(kind.codeField), QLatin1StringView(kind.table)),
                                                   {v.toString().trimmed()});
        if (stored.isNull() || v.toString().trimmed().isEmpty())
            throw HttpError(400, QLatin1StringView(kind.unknownText) + v.toString().trimmed());
        if (!codes.contains(stored))
            codes.append(stored);
    }
    zuv::sql::Database& c = ctx.server.central();
    zuv::sql::Transaction tx(c);
    c.execute(QStringLiteral("DELETE FROM operator_bans WHERE user_id = ? AND oper_id = ? AND firm_id = ? AND kind = ?"),
              {ctx.userId, oper, ctx.firmId, QLatin1StringView(kind.kind)});
    for (const QString& code : codes)
        c.execute(QStringLiteral("INSERT INTO operator_bans(user_id, oper_id, firm_id, kind, code) VALUES(?,?,?,?,?)"),
                  {ctx.userId, oper, ctx.firmId, QLatin1StringView(kind.kind), code});
    tx.commit();
    return Reply::ok({{"oper_id", oper}, {"count", int(codes.size())}});
}

} // namespace

ZUV_SERVER_ROUTES(sifarnici_zabrane)
{
    for (const BanKind& kind : kBanKinds) {
        const QString path = QLatin1StringView(kind.path);
        routes.get(path, Access::Firm, [&kind](RequestContext& ctx) { return listBans(ctx, kind); });
        routes.post(path, Access::Firm, [&kind](RequestContext& ctx) { return saveBans(ctx, kind); });
    }
}
