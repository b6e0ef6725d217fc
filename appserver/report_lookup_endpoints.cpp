// The look-ups behind the code fields of a report's parameters form: a code list searched by code
// or name, the order kinds and orders of goods and finance, and the financial code lists. All of
// them only read; table names come from the fixed lists below, never from the request.

#include "appserver/request_context.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace zuv::appserver;

namespace {

// The firm's code lists a parameter may look up, each with its code and name columns.
const char* const kLookupTables[] = {"s_pp", "s_roba", "s_mag", "s_kp", "s_tbr", "s_gr", "s_kom", "s_sub", "s_gs",
                                     "s_rn", "s_amg", "s_rvg", "s_sd", "s_obj", "s_s1", "s_s2", "s_s3", "s_cen",
                                     "s_kl", "s_ks", "s_zr", "s_aop"};

// The rights a look-up needs: the code lists with a right of their own ask for it.
QString rightKeyOf(const QString& table)
{
    static const QStringList keyed{"s_pp", "s_roba", "s_mag", "s_kp", "s_tbr", "s_gr", "s_kom"};
    return keyed.contains(table) ? table : QString();
}

QString lookupTable(const QString& requested)
{
    const QString table = requested.trimmed().toLower();
    for (const char* known : kLookupTables)
        if (table == QLatin1StringView(known))
            return table;
    throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + requested);
}

QString text(const QJsonValue& v)
{
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
}

constexpr int kPage = 100;

// Up to one page of rows matching the search: the exact code, or code and name containing the
// search text in any letter case.
Reply parameterLookup(RequestContext& ctx)
{
    const QJsonObject& b = ctx.body();
    const QString table = lookupTable(text(b.value(QStringLiteral("table"))));
    ctx.requireCodeListRead(rightKeyOf(table));
    const QString search = text(b.value(QStringLiteral("search")));
    const bool exact = b.value(QStringLiteral("exact")).toBool();
    QString where;
    QVariantList args;
    if (exact) {
        where = QStringLiteral(" WHERE sifra = ?");
        args.append(search);
    } else if (!search.trimmed().isEmpty()) {
        where = QStringLiteral(" WHERE instr(lower(sifra || ' ' || naziv), lower(?)) > 0");
        args.append(search);
    }
    args.append(kPage + 1);
    const auto rows = ctx.firmDb().query(QStringLiteral("SELECT sifra, naziv FROM ") + table + where
                                             + QStringLiteral(" ORDER BY sifra LIMIT ?"),
                                         args);
    QJsonArray out;
    for (int i = 0; i < rows.size() && i < kPage; ++i)
        out.append(QJsonObject{{"code", rows[i][0]}, {"name", rows[i][1]}});
    return Reply::json({{"rows", out}, {"more", rows.size() > kPage}});
}

// "YYYYMMDD" as the orders carry it, shown as dd.mm.yyyy.
QString displayDate(const QString& stored)
{
    const QString d = stored.trimmed();
    if (d.size() != 8)
        return d;
    return d.mid(6, 2) + u'.' + d.mid(4, 2) + u'.' + d.left(4);
}

void requireOrdersRead(RequestContext& ctx)
{
    if (!ctx.access.rights.value(QStringLiteral("can_open")).toBool())
        throw HttpError(403, QStringLiteral("Nemate pravo pristupa nalozima ove firme."));
}

Reply orderKinds(RequestContext& ctx, bool goods)
{
    requireOrdersRead(ctx);
    QJsonArray out;
    const QString table = goods ? QStringLiteral("r_vnal") : QStringLiteral("f_vnal");
    for (const QStringList& r : ctx.firmDb().query(QStringLiteral("SELECT vnal, naziv FROM ") + table + QStringLiteral(" ORDER BY vnal")))
        out.append(goods ? QJsonObject{{"vnal", r[0]}, {"naziv", r[1]}} : QJsonObject{{"VNAL", r[0]}, {"NAZIV", r[1]}});
    return Reply::json({{"rows", out}});
}

Reply orders(RequestContext& ctx, bool goods)
{
    requireOrdersRead(ctx);
    const QString vnal = ctx.query(QStringLiteral("vnal")).trimmed();
    if (vnal.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje vrsta naloga."));
    const QString table = goods ? QStringLiteral("r_nalog") : QStringLiteral("f_nalog");
    QJsonArray out;
    for (const QStringList& r : ctx.firmDb().query(QStringLiteral("SELECT trim(brnal), datum FROM ") + table
                                                       + QStringLiteral(" WHERE trim(vnal) = ? ORDER BY CAST(auto AS INTEGER)"),
                                                   {vnal})) {
        if (goods)
            out.append(QJsonObject{{"vnal", vnal}, {"nalog", r[0]}, {"datum", displayDate(r[1])}, {"status", QString()}});
        else
            out.append(QJsonObject{{"VNAL", vnal}, {"NALOG", r[0]}, {"DATUM", r[1]}, {"STATUS", QString()}});
    }
    return Reply::json({{"rows", out}});
}

// The financial code lists by entity; only those the firm's tables hold.
QString entityTable(const QString& entity)
{
    static const QHash<QString, QString> kTables{
        {"objekti", "s_obj"}, {"sif_1", "s_s1"}, {"sif_2", "s_s2"}, {"sif_3", "s_s3"}, {"subanalitika", "s_gs"},
        {"subanalitike", "s_sub"}, {"standardna", "s_sd"}, {"kurs", "s_kl"}, {"kamata", "s_ks"}, {"racuni", "s_zr"},
        {"aop", "s_aop"}, {"grupe", "s_gr"}, {"tarife", "s_tbr"}, {"radni_nalozi", "s_rn"},
        {"amortizacione_grupe", "s_amg"}, {"poreske_grupe", "s_rvg"}};
    const auto it = kTables.constFind(entity);
    if (it == kTables.constEnd())
        throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + entity);
    return *it;
}

Reply financialList(RequestContext& ctx)
{
    const QJsonObject& b = ctx.body();
    const QString table = entityTable(text(b.value(QStringLiteral("entity"))));
    ctx.requireCodeListRead(rightKeyOf(table));
    const int offset = qMax(0, b.value(QStringLiteral("offset")).toInt());
    const auto rows = ctx.firmDb().query(QStringLiteral("SELECT sifra, naziv FROM ") + table
                                             + QStringLiteral(" ORDER BY sifra LIMIT ? OFFSET ?"),
                                         {kPage + 1, offset});
    QJsonArray data;
    for (int i = 0; i < rows.size() && i < kPage; ++i)
        data.append(QJsonObject{{"sifra", rows[i][0]}, {"naziv", rows[i][1]}});
    return Reply::ok({{"data", data}, {"more", rows.size() > kPage}});
}

} // namespace

ZUV_SERVER_ROUTES(report_lookup)
{
    routes.post(QStringLiteral("/rob/reports/parameter-lookup"), Access::Firm, parameterLookup);
    routes.get(QStringLiteral("/rob/nalozi/vrste"), Access::Firm, [](RequestContext& ctx) { return orderKinds(ctx, true); });
    routes.get(QStringLiteral("/fin/nalozi/vrste"), Access::Firm, [](RequestContext& ctx) { return orderKinds(ctx, false); });
    routes.get(QStringLiteral("/rob/nalozi"), Access::Firm, [](RequestContext& ctx) { return orders(ctx, true); });
    routes.get(QStringLiteral("/fin/nalozi"), Access::Firm, [](RequestContext& ctx) { return orders(ctx, false); });
    routes.post(QStringLiteral("/sifarnici/financial/list"), Access::Firm, financialList);
}
