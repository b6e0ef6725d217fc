// Stock reports of the goods documents (the stock card of one article and the stock list of a
// warehouse), the unposting of an officialized order, and the data of a document that the
// e-dispatch and advance screens start from. Quantities and values are summed exactly.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"

#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>
#include <QMap>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// One movement of an article: the warehouse it touches and whether it comes in.
struct Movement
{
    QStringList row; // sifra, naziv, jm, kolicina, cena, vrsta, sifoj, broj, datum, brdok, sifpp, nalog, smer, dokument
    QString warehouse;
    bool in = false;
};

// The movements of the year in document order, a transfer counted out of its warehouse and into
// the second one; only those of `warehouse` (stored code) when it is given.
QList<Movement> movements(sql::Database& db, const QString& article, const QString& warehouse)
{
    QString sql = QStringLiteral(
        "SELECT s.sifra, s.naziv, s.jm, s.kolicina, s.cena, d.vrsta, d.sifoj, d.broj, d.datum, d.brdok, d.sifpp, d.nalog, "
        "COALESCE(k.smer, 'I'), COALESCE(k.naziv, d.vrsta) FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta "
        "AND d.sifoj = s.sifoj AND d.broj = s.broj LEFT JOIN rob_vrste_dok k ON k.vrsta = d.vrsta");
    QVariantList args;
    if (!article.isEmpty()) {
        sql += QStringLiteral(" WHERE TRIM(s.sifra) = ?");
        args << article;
    }
    sql += QStringLiteral(" ORDER BY d.datum, d.rowid, s.rbr");
    QList<Movement> list;
    for (const QStringList& r : db.query(sql, args)) {
        const QString smer = r[12].trimmed();
        if (smer == u"N")
            continue; // a levelling changes prices, not the quantity in stock
        if (smer == u"P") {
            if (warehouse.isEmpty() || r[6] == warehouse)
                list.append({r, r[6], false});
            if (warehouse.isEmpty() || r[10] == warehouse)
                list.append({r, r[10], true});
        } else if (warehouse.isEmpty() || r[6] == warehouse) {
            list.append({r, r[6], smer == u"U"});
        }
    }
    return list;
}

Reply stockCard(sql::Database& db, const QString& article, const QString& warehouse)
{
    if (article.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje šifra artikla."));
    ZuvNumber stanje = ZuvNumber::fromInt(0);
    ZuvNumber saldo = ZuvNumber::fromInt(0);
    QJsonArray rows;
    for (const Movement& m : movements(db, article, warehouse)) {
        const ZuvNumber qty = robDecimal(m.row[3]);
        const ZuvNumber value = (qty * robDecimal(m.row[4])).round(2);
        stanje = m.in ? stanje + qty : stanje - qty;
        saldo = m.in ? saldo + value : saldo - value;
        rows.append(QJsonObject{{"sifra", m.row[0].trimmed()},
                                {"vrsta", m.row[5]},
                                {"magacin", m.warehouse},
                                {"broj", m.row[7]},
                                {"dokument", m.row[13].trimmed()},
                                {"datum", m.row[8]},
                                {"broj_dok", m.row[9]},
                                {"partner", m.row[10]},
                                {"nalog", m.row[11]},
                                {"ulaz", m.in ? qty.toString() : QStringLiteral("0")},
                                {"izlaz", m.in ? QStringLiteral("0") : qty.toString()},
                                {"stanje", stanje.toString()},
                                {"cena", m.row[4]},
                                {"duguje", m.in ? value.fixed(2) : QStringLiteral("0.00")},
                                {"potrazuje", m.in ? QStringLiteral("0.00") : value.fixed(2)},
                                {"saldo", saldo.fixed(2)}});
    }
    return Reply::ok({{"rows", rows}});
}

Reply stockList(sql::Database& db, const QString& warehouse)
{
    struct Totals
    {
        QString naziv, jm, cena;
        ZuvNumber ulaz, izlaz, duguje, potrazuje;
    };
    QMap<QString, Totals> byArticle;
    for (const Movement& m : movements(db, QString(), warehouse)) {
        Totals& t = byArticle[m.row[0].trimmed()];
        t.naziv = m.row[1].trimmed();
        t.jm = m.row[2].trimmed();
        t.cena = m.row[4];
        const ZuvNumber qty = robDecimal(m.row[3]);
        const ZuvNumber value = (qty * robDecimal(m.row[4])).round(2);
        if (m.in) {
            t.ulaz = t.ulaz + qty;
            t.duguje = t.duguje + value;
        } else {
            t.izlaz = t.izlaz + qty;
            t.potrazuje = t.potrazuje + value;
        }
    }
    QJsonArray rows;
    for (auto it = byArticle.cbegin(); it != byArticle.cend(); ++it) {
        const Totals& t = it.value();
        rows.append(QJsonObject{{"sifra", it.key()},
                                {"naziv", t.naziv},
                                {"jm", t.jm},
                                {"ulaz", t.ulaz.toString()},
                                {"izlaz", t.izlaz.toString()},
                                {"stanje", (t.ulaz - t.izlaz).toString()},
                                {"cena", t.cena},
                                {"duguje", t.duguje.fixed(2)},
                                {"potrazuje", t.potrazuje.fixed(2)},
                                {"saldo", (t.duguje - t.potrazuje).fixed(2)}});
    }
    return Reply::ok({{"layout", "stock"}, {"rows", rows}});
}

// POST /rob/izvestaj {report: "kartica" (with sifra) or "lager"; sifoj or magacin: one warehouse}.
Reply stockReport(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const QString report = ctx.bodyString(QStringLiteral("report")).trimmed().toLower();
    QString typed = ctx.bodyString(QStringLiteral("sifoj"));
    if (typed.trimmed().isEmpty())
        typed = ctx.bodyString(QStringLiteral("magacin"));
    QString warehouse;
    if (!typed.trimmed().isEmpty()) {
        const std::optional<QString> stored = storedWarehouse(db, typed);
        if (!stored)
            throw HttpError(400, QStringLiteral("Magacin ne postoji."));
        warehouse = *stored;
    }
    if (report == u"kartica")
        return stockCard(db, ctx.bodyString(QStringLiteral("sifra")).trimmed(), warehouse);
    if (report == u"lager")
        return stockList(db, warehouse);
    throw HttpError(400, QStringLiteral("Nepoznat robni izveštaj: ") + report);
}

Reply advanceReasons(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    static const char* const kReasons[][2] = {{"PDV-RS-7", "Avans za promet dobara i usluga sa pravom na odbitak"},
                                              {"PDV-RS-24", "Avans za promet oslobođen PDV bez prava na odbitak"},
                                              {"PDV-RS-25", "Avans za promet oslobođen PDV sa pravom na odbitak"}};
    QJsonArray rows;
    for (const auto& r : kReasons)
        rows.append(QJsonObject{{"sifra", r[0]}, {"naziv", QString::fromUtf8(r[1])}, {"code", r[0]}, {"key", ""},
                                {"label", QString::fromUtf8(r[1])}});
    return Reply::ok({{"rows", rows}});
}

// The e-dispatch screen starts from the document's header, its partner and items.
Reply zevaPrepare(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const RobDocumentKey k = requestedDocument(ctx, db, false);
    documentState(ctx, db, k);
    const auto head = db.query(QStringLiteral("SELECT d.datum, d.sifpp, d.brdok, COALESCE(p.naziv, ''), COALESCE(p.adresa, ''), "
                                              "COALESCE(p.posta, ''), COALESCE(p.pib, '') FROM rob_dokumenti d LEFT JOIN s_pp p "
                                              "ON p.sifra = d.sifpp WHERE d.vrsta = ? AND d.sifoj = ? AND d.broj = ?"),
                               {k.vrsta, k.sifoj, k.broj});
    QJsonArray items;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, sifra, naziv, jm, kolicina FROM rob_stavke WHERE vrsta = ? "
                                                        "AND sifoj = ? AND broj = ? ORDER BY rbr"),
                                         {k.vrsta, k.sifoj, k.broj}))
        items.append(QJsonObject{{"rbr", r[0].toInt()}, {"sifra", r[1].trimmed()}, {"naziv", r[2]}, {"jm", r[3]}, {"kolicina", r[4]}});
    const QStringList& h = head[0];
    return Reply::ok({{"initial_data", QJsonObject{{"vrsta", k.vrsta},
                                                   {"sifoj", k.sifoj},
                                                   {"broj", k.broj},
                                                   {"datum", h[0]},
                                                   {"brdok", h[2]},
                                                   {"partner", QJsonObject{{"sifra", h[1]}, {"naziv", h[3].trimmed()}, {"adresa", h[4].trimmed()},
                                                                           {"posta", h[5].trimmed()}, {"pib", h[6].trimmed()}}},
                                                   {"stavke", items}}}});
}

} // namespace

ZUV_SERVER_ROUTES(rob_reports)
{
    routes.post(QStringLiteral("/rob/izvestaj"), Access::Firm, stockReport, {Lane::Long, false});
    routes.get(QStringLiteral("/rob/dokument/avans-reasons"), Access::Firm, advanceReasons);
    routes.get(QStringLiteral("/rob/dokument/zeva-prepare"), Access::Firm, zevaPrepare);
}
