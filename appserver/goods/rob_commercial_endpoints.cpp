// The commercial analysis: per article (or per partner) the quantity, amount, rebate and gross
// margin (RUC) of the period's sales or purchases, with every month's figures beside them
// (kolMM, iznMM, rucMM, rabMM) so that the workstation switches its monthly view without asking
// again. Amounts are summed exactly; the cost of a sale is the article's average input price.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"

#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <array>

using namespace zuv;
using namespace zuv::appserver;

namespace {

struct Figures
{
    ZuvNumber kol, izn, rab, cost;
};

struct Line
{
    QString naziv, jm;
    Figures all;
    std::array<Figures, 12> months;
};

void add(Figures& sum, const Figures& part)
{
    sum.kol = sum.kol + part.kol;
    sum.izn = sum.izn + part.izn;
    sum.rab = sum.rab + part.rab;
    sum.cost = sum.cost + part.cost;
}

QString twoDigits(int month)
{
    return QStringLiteral("%1").arg(month, 2, 10, QChar(u'0'));
}

ZuvNumber percentOf(const ZuvNumber& part, const ZuvNumber& whole)
{
    if (whole.isZero())
        return ZuvNumber::fromInt(0);
    return (part * ZuvNumber::fromInt(100) / whole).round(2);
}

// The kinds of the inventory count move stock with nobody on the other side: a shortage is no sale
// and a surplus no purchase.
bool stockCountKind(const QString& vrsta)
{
    return vrsta == u"MAN" || vrsta == u"VIS";
}

Reply commercialReport(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const QString direction = ctx.bodyString(QStringLiteral("direction")).trimmed();
    if (direction != u"I" && direction != u"U")
        throw HttpError(400, QStringLiteral("Nepoznat smer analize: ") + direction);
    const QString sort = ctx.bodyString(QStringLiteral("sort")).trimmed().isEmpty() ? QStringLiteral("S")
                                                                                     : ctx.bodyString(QStringLiteral("sort")).trimmed();
    if (sort != u"S" && sort != u"N")
        throw HttpError(400, QStringLiteral("Nepoznato sortiranje: ") + sort);
    const QString metric = ctx.bodyString(QStringLiteral("metric")).trimmed();
    if (!metric.isEmpty() && !QStringList{"kol", "izn", "ruc", "combined"}.contains(metric))
        throw HttpError(400, QStringLiteral("Nepoznat prikaz: ") + metric);
    const QString mode = ctx.bodyString(QStringLiteral("article_mode")).trimmed();
    if (!mode.isEmpty() && mode != u"R" && mode != u"U")
        throw HttpError(400, QStringLiteral("Nepoznata vrsta artikla: ") + mode);
    const QDate from = robBodyDate(ctx, "datum_od");
    const QDate to = robBodyDate(ctx, "datum_do");
    if (to < from)
        throw HttpError(400, QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    if (from.year() != to.year())
        throw HttpError(400, QStringLiteral("Period mora biti unutar jedne godine."));
    const QJsonValue listed = ctx.body().value(QStringLiteral("magacini"));
    if (!listed.isUndefined() && !listed.isNull() && !listed.isArray())
        throw HttpError(400, QStringLiteral("Magacini moraju biti lista šifara."));
    QStringList warehouses;
    for (const QJsonValue& v : listed.toArray()) {
        const std::optional<QString> stored = v.isString() ? storedWarehouse(db, v.toString()) : std::nullopt;
        if (!stored)
            throw HttpError(400, QStringLiteral("Magacin ne postoji: ") + v.toVariant().toString().trimmed());
        requireWarehouse(ctx, db, *stored);
        warehouses << *stored;
    }
    if (warehouses.isEmpty())
        for (const QStringList& r : db.query(QStringLiteral("SELECT sifra FROM s_mag ORDER BY sifra")))
            if (!warehouseBanned(ctx, db, r[0]))
                warehouses << r[0];
    const QString codeFrom = ctx.bodyString(QStringLiteral("sifra_od")).trimmed();
    const QString codeTo = ctx.bodyString(QStringLiteral("sifra_do")).trimmed();
    const bool recap = ctx.bodyBool(QStringLiteral("recap"));

    QMap<QString, QString> partija;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), UPPER(TRIM(COALESCE(partija, ''))) FROM s_roba")))
        partija.insert(r[0], r[1]);
    const auto items = db.query(QStringLiteral(
        "SELECT TRIM(s.sifra), s.naziv, s.jm, s.kolicina, s.cena, s.rabat, d.sifoj, d.datum, k.smer, d.sifpp, "
        "COALESCE(p.naziv, ''), TRIM(d.vrsta) FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj "
        "AND d.broj = s.broj JOIN rob_vrste_dok k ON k.vrsta = d.vrsta LEFT JOIN s_pp p ON p.sifra = d.sifpp "
        "ORDER BY d.datum, d.rowid, s.rbr"));
    // A sale is goods out, a purchase goods in, of a kind the firm has defined; the inventory count's
    // differences are neither, and a document of an unknown kind counts nowhere.
    const auto traded = [](const QStringList& r, QStringView smer) { return r[8].trimmed() == smer && !stockCountKind(r[11]); };
    // The average input price of every article over the year, its cost in a sale.
    QMap<QString, std::pair<ZuvNumber, ZuvNumber>> inputs;
    for (const QStringList& r : items) {
        if (!traded(r, u"U"))
            continue;
        auto& in = inputs[r[0]];
        const ZuvNumber qty = robDecimal(r[3]);
        in.first = in.first + qty;
        in.second = in.second + (qty * robDecimal(r[4])).round(2);
    }
    const QString first = from.toString(Qt::ISODate), last = to.toString(Qt::ISODate);
    QMap<QString, Line> lines;
    for (const QStringList& r : items) {
        const QString date = r[7].left(10);
        if (date < first || date > last || !traded(r, direction) || !warehouses.contains(r[6]))
            continue;
        const QString& code = r[0];
        if ((!codeFrom.isEmpty() && code < codeFrom) || (!codeTo.isEmpty() && code > codeTo))
            continue;
        const bool service = partija.value(code) == u"U";
        if ((mode == u"R" && service) || (mode == u"U" && !service))
            continue;
        const QString key = recap ? r[9].trimmed() : code;
        Line& line = lines[key];
        line.naziv = recap ? r[10].trimmed() : r[1].trimmed();
        line.jm = recap ? QString() : r[2].trimmed();
        const ZuvNumber qty = robDecimal(r[3]);
        const ZuvNumber value = (qty * robDecimal(r[4])).round(2);
        const ZuvNumber rebate = (value * robDecimal(r[5]) / ZuvNumber::fromInt(100)).round(2);
        const auto& in = inputs.value(code);
        const ZuvNumber cost = direction == u"I" && !in.first.isZero() ? (qty * in.second / in.first).round(2) : ZuvNumber::fromInt(0);
        const Figures item{qty, value, rebate, cost};
        add(line.all, item);
        add(line.months[QDate::fromString(date, Qt::ISODate).month() - 1], item);
    }
    QStringList keys = lines.keys();
    if (sort == u"N")
        std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) { return lines[a].naziv < lines[b].naziv; });

    const auto put = [&](QJsonObject& o, const Figures& all, const std::array<Figures, 12>& months) {
        const ZuvNumber ruc = direction == u"I" ? all.izn - all.cost : ZuvNumber::fromInt(0);
        const ZuvNumber neto = all.izn - all.rab;
        o.insert(QStringLiteral("kol"), all.kol.toString());
        o.insert(QStringLiteral("iznos"), all.izn.fixed(2));
        o.insert(QStringLiteral("rabat"), all.rab.fixed(2));
        o.insert(QStringLiteral("rabat_pct"), percentOf(all.rab, all.izn).fixed(2));
        o.insert(QStringLiteral("neto"), neto.fixed(2));
        o.insert(QStringLiteral("ruc"), ruc.fixed(2));
        o.insert(QStringLiteral("marza"), (ruc - all.rab).fixed(2));
        o.insert(QStringLiteral("marza_pct"), percentOf(ruc - all.rab, neto).fixed(2));
        for (int m = 0; m < 12; ++m) {
            const Figures& f = months[m];
            o.insert(QStringLiteral("kol") + twoDigits(m + 1), f.kol.toString());
            o.insert(QStringLiteral("izn") + twoDigits(m + 1), f.izn.fixed(2));
            o.insert(QStringLiteral("ruc") + twoDigits(m + 1), (direction == u"I" ? f.izn - f.cost : ZuvNumber::fromInt(0)).fixed(2));
            o.insert(QStringLiteral("rab") + twoDigits(m + 1), f.rab.fixed(2));
        }
    };
    QJsonArray rows;
    Figures total;
    std::array<Figures, 12> totalMonths;
    for (const QString& k : keys) {
        const Line& l = lines[k];
        QJsonObject row{{"sifra", k}, {"naziv", l.naziv}, {"jm", l.jm}};
        put(row, l.all, l.months);
        rows.append(row);
        add(total, l.all);
        for (int m = 0; m < 12; ++m)
            add(totalMonths[m], l.months[m]);
    }
    QJsonObject totals;
    put(totals, total, totalMonths);
    QJsonArray monthly;
    for (int m = 0; m < 12; ++m) {
        const Figures& f = totalMonths[m];
        monthly.append(QJsonObject{{"amount", f.izn.fixed(2)},
                                   {"ruc", (direction == u"I" ? f.izn - f.cost : ZuvNumber::fromInt(0)).fixed(2)},
                                   {"rebate", f.rab.fixed(2)}});
    }
    return Reply::ok({{"rows", rows}, {"totals", totals}, {"monthly_totals", monthly}});
}

} // namespace

ZUV_SERVER_ROUTES(rob_commercial)
{
    routes.post(QStringLiteral("/rob/komercijalni"), Access::Firm, commercialReport, {Lane::Long, false});
}
