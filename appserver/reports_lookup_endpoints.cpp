// Look-ups of report parameters and order pickers: the firm's code lists searched by code or name
// (POST /rob/reports/parameter-lookup), goods and finance order kinds and orders (GET /rob/nalozi,
// /rob/nalozi/vrste, /fin/nalozi, /fin/nalozi/vrste) and the financial code lists page by page
// (POST /sifarnici/financial/list). Only tables of the firm's schema on a fixed list are read;
// search texts only reach SQL as bound values.

#include "app/local_db/sifarnik_schema.h"
#include "appserver/request_context.h"

#include <QJsonArray>

using namespace zuv::appserver;
using zuv::TableDef;

namespace {

// Both limits count the rows sent; the queries ask for one row more, and that extra row is only
// used to tell the client that there is more.
constexpr int kLookupRows = 50;
constexpr int kPageRows = 100;

// The code lists a report parameter may look up.
const QStringList& lookupTables()
{
    // Names are in lower case because parameterLookup lowers the requested name before searching
    // this list. A name added here must also exist in the server schema, or knownTable refuses it.
    static const QStringList tables{QStringLiteral("s_pp"),  QStringLiteral("s_roba"), QStringLiteral("s_mag"),
                                    QStringLiteral("s_kp"),  QStringLiteral("s_tbr"),  QStringLiteral("s_kom"),
                                    QStringLiteral("s_sub"), QStringLiteral("s_rn"),   QStringLiteral("s_gr"),
                                    QStringLiteral("s_obj"), QStringLiteral("s_sd"),   QStringLiteral("s_aop"),
                                    QStringLiteral("r_vnal"), QStringLiteral("f_vnal")};
    return tables;
}

// The financial code lists by the names the finance screens use, and by their table names.
QString financialTable(const QString& entity)
{
    // Several screen names can lead to one spelling only: the lookup runs on trimmed lower-case
    // text, so " Konto " becomes "konto" and gives "s_kp".
    static const QHash<QString, QString> names{{QStringLiteral("konto"), QStringLiteral("s_kp")},
                                               {QStringLiteral("partner"), QStringLiteral("s_pp")},
                                               {QStringLiteral("aop"), QStringLiteral("s_aop")},
                                               {QStringLiteral("subanalitika"), QStringLiteral("s_sub")},
                                               {QStringLiteral("radni_nalog"), QStringLiteral("s_rn")},
                                               {QStringLiteral("sd"), QStringLiteral("s_sd")}};
    const QString e = entity.trimmed().toLower();
    if (names.contains(e))
        return names.value(e);
    // A table name is accepted only if it is one of the mapped values. Anything else gives an
    // empty string, which financialList turns into a 400.
    return names.values().contains(e) ? e : QString();
}

// Table names are pasted into the SQL text, since a placeholder can only stand for a value. A name
// must therefore be in the server schema and pass isSafeName before a query is built from it. The
// reference returned points to the definition that find() supplied, not to a copy.
const TableDef& knownTable(RequestContext& ctx, const QString& table)
{
    const TableDef* def = ctx.server.schema().find(table);
    if (def == nullptr || !zuv::sifarnik::isSafeName(table))
        throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + table);
    return *def;
}

// The code and name columns of a code list: SIFRA and NAZIV where the table has them, else its
// first key field and the field after it.
std::pair<QString, QString> codeAndName(const TableDef& def)
{
    const QString code = def.field(QStringLiteral("sifra")) ? QStringLiteral("sifra") : def.fields.value(0).name.toLower();
    const QString name = def.field(QStringLiteral("naziv")) ? QStringLiteral("naziv") : def.fields.value(1).name.toLower();
    // These two names also go into the SQL text as they are, hence safeName on both, even though
    // they come from the schema.
    return {zuv::sifarnik::safeName(code), zuv::sifarnik::safeName(name)};
}

// LIKE with the search text taken literally.
QString likeLiteral(const QString& text)
{
    QString out = text;
    // The backslash has to be doubled first; done last, it would also double the ones just added
    // before % and _. The text 50% becomes 50\%, which matches a real percent sign only in a query
    // with ESCAPE '\'. Callers add their own % wildcards after this step, so those keep their
    // meaning.
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return out;
}

Reply parameterLookup(RequestContext& ctx)
{
    const QString table = ctx.body().value(QStringLiteral("table")).toString().trimmed().toLower();
    // The fixed list is checked before the schema, so a table that exists but is not listed is
    // refused too. The message repeats the name as the client sent it.
    if (!lookupTables().contains(table))
        throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + ctx.body().value(QStringLiteral("table")).toString());
    const TableDef& def = knownTable(ctx, table);
    const auto [code, name] = codeAndName(def);
    const QString search = ctx.body().value(QStringLiteral("search")).toString().trimmed();
    const bool exact = ctx.body().value(QStringLiteral("exact")).toBool();
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(code, name, zuv::sifarnik::safeName(def.name));
    QVariantList args;
    // An exact look-up filters even when the search text is empty, whereas a normal one without
    // text lists the table from its start. TRIM on the column lets a code stored with padding
    // equal the trimmed text.
    if (exact) {
        sql += QStringLiteral(" WHERE TRIM(%1) = ?").arg(code);
        args << search;
    } else if (!search.isEmpty()) {
        // The code is matched from its beginning, the name anywhere: "12" binds "12%" and "%12%".
        // The two values must be added in the order of the placeholders.
        sql += QStringLiteral(" WHERE %1 LIKE ? ESCAPE '\\' OR %2 LIKE ? ESCAPE '\\'").arg(code, name);
        args << likeLiteral(search) + u'%' << u'%' + likeLiteral(search) + u'%';
    }
    // With 51 matches the query returns 51 rows, 50 are sent and "more" is true; with exactly 50,
    // "more" is false.
    sql += QStringLiteral(" ORDER BY %1 LIMIT %2").arg(code).arg(kLookupRows + 1);
    const auto rows = ctx.firmDb().query(sql, args);
    QJsonArray list;
    for (qsizetype i = 0; i < rows.size() && i < kLookupRows; ++i)
        list.append(QJsonObject{{"code", rows[i][0].trimmed()}, {"name", rows[i][1].trimmed()}});
    return Reply::ok({{"rows", list}, {"more", rows.size() > kLookupRows}});
}

// One handler serves goods and finance; the flag picks both the pair of tables and the shape of
// the reply, with lower-case keys for goods and upper-case keys for finance.
Reply orderKinds(RequestContext& ctx, bool goods)
{
    const QString kinds = goods ? QStringLiteral("r_vnal") : QStringLiteral("f_vnal");
    const QString orders = goods ? QStringLiteral("r_nalog") : QStringLiteral("f_nalog");
    // Called only for the check that throws; the definitions themselves are not needed because the
    // columns are fixed below.
    knownTable(ctx, kinds);
    knownTable(ctx, orders);
    // The count is a subquery rather than a join, so a kind without orders still appears, with 0.
    // TRIM on both sides makes padded and unpadded kinds equal.
    const auto rows = ctx.firmDb().query(
        QStringLiteral("SELECT k.vnal, k.naziv, (SELECT COUNT(*) FROM %2 n WHERE TRIM(n.vnal) = TRIM(k.vnal)) FROM %1 k ORDER BY k.vnal")
            .arg(kinds, orders));
    QJsonArray list;
    for (const QStringList& r : rows) {
        if (goods)
            list.append(QJsonObject{{"vnal", r[0].trimmed()}, {"naziv", r[1].trimmed()}, {"vnal_glk", QString()},
                                    {"nalog_count", r[2].toInt()}});
        else
            list.append(QJsonObject{{"VNAL", r[0].trimmed()}, {"NAZIV", r[1].trimmed()}});
    }
    return Reply::ok({{"rows", list}});
}

Reply ordersOfKind(RequestContext& ctx, bool goods)
{
    const QString orders = goods ? QStringLiteral("r_nalog") : QStringLiteral("f_nalog");
    knownTable(ctx, orders);
    const QString vnal = ctx.query(QStringLiteral("vnal")).trimmed();
    // A missing kind is refused here, before the query could look for orders with a blank one.
    if (vnal.isEmpty())
        throw HttpError(400, QStringLiteral("Nije navedena vrsta naloga"));
    const auto rows = ctx.firmDb().query(
        QStringLiteral("SELECT brnal, datum, opis FROM %1 WHERE TRIM(vnal) = ? ORDER BY brnal").arg(orders), {vnal});
    QJsonArray list;
    for (const QStringList& r : rows) {
        // The kind in the reply is the trimmed request value, not the stored column, so it is the
        // same text in every row.
        if (goods)
            list.append(QJsonObject{{"vnal", vnal}, {"nalog", r[0].trimmed()}, {"datum", r[1]}, {"opis", r[2].trimmed()},
                                    {"status", QString()}});
        else
            list.append(QJsonObject{{"VNAL", vnal}, {"NALOG", r[0].trimmed()}, {"DATUM", r[1]}, {"OPIS", r[2].trimmed()},
                                    {"STATUS", QString()}});
    }
    return Reply::ok({{"rows", list}});
}

Reply financialList(RequestContext& ctx)
{
    const QString entity = ctx.body().value(QStringLiteral("entity")).toString();
    const QString table = financialTable(entity);
    if (table.isEmpty())
        throw HttpError(400, QStringLiteral("Nepoznat finansijski šifarnik: ") + entity);
    const TableDef& def = knownTable(ctx, table);
    const auto [code, name] = codeAndName(def);
    // A missing offset reads as 0 and a negative one is raised to 0.
    const qint64 offset = qMax<qint64>(0, ctx.body().value(QStringLiteral("offset")).toInteger());
    const QString parent = ctx.body().value(QStringLiteral("parent")).toString().trimmed();
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(code, name, zuv::sifarnik::safeName(def.name));
    QVariantList args;
    // The parent is a code prefix: "20" finds "20" itself as well as "201" and "2040".
    if (!parent.isEmpty()) {
        sql += QStringLiteral(" WHERE %1 LIKE ? ESCAPE '\\'").arg(code);
        args << likeLiteral(parent) + u'%';
    }
    // With 250 rows, offset 100 fetches 101, sends 100 and reports more; offset 200 fetches the
    // last 50 and reports none. The offset is bound last because its placeholder follows the
    // optional one for the parent.
    sql += QStringLiteral(" ORDER BY %1 LIMIT %2 OFFSET ?").arg(code).arg(kPageRows + 1);
    args << offset;
    const auto rows = ctx.firmDb().query(sql, args);
    QJsonArray data;
    for (qsizetype i = 0; i < rows.size() && i < kPageRows; ++i)
        data.append(QJsonObject{{"sifra", rows[i][0].trimmed()}, {"naziv", rows[i][1].trimmed()}});
    // The offset goes back as it was applied, so a request with -5 is answered with 0.
    return Reply::ok({{"data", data}, {"more", rows.size() > kPageRows}, {"offset", offset}});
}

} // namespace

// Handlers use the firm database without selecting a firm themselves; they count on Access::Firm
// for that. The lambdas only fix the goods flag, true for /rob and false for /fin.
ZUV_SERVER_ROUTES(reports_lookup)
{
    routes.post(QStringLiteral("/rob/reports/parameter-lookup"), Access::Firm, parameterLookup);
    routes.get(QStringLiteral("/rob/nalozi/vrste"), Access::Firm, [](RequestContext& ctx) { return orderKinds(ctx, true); });
    routes.get(QStringLiteral("/rob/nalozi"), Access::Firm, [](RequestContext& ctx) { return ordersOfKind(ctx, true); });
    routes.get(QStringLiteral("/fin/nalozi/vrste"), Access::Firm, [](RequestContext& ctx) { return orderKinds(ctx, false); });
    routes.get(QStringLiteral("/fin/nalozi"), Access::Firm, [](RequestContext& ctx) { return ordersOfKind(ctx, false); });
    routes.post(QStringLiteral("/sifarnici/financial/list"), Access::Firm, financialList);
}
