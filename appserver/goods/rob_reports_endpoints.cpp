// Stock reports of the goods documents (the stock card of one article and the stock list of a
// warehouse), the unposting of an officialized order, and the data of a document that the
// e-dispatch and advance screens start from. Quantities and values are summed exactly.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"

#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// One movement of an article: the warehouse it touches and whether it comes in.
struct Movement
{
    // Readers take these columns by index, so the SELECT lists of movements() and
    // placedMovements() must keep this order. placedMovements() adds one more at index 15, the
    // order's date.
    QStringList row; // sifra, naziv, jm, kolicina, cena, vrsta, sifoj, broj, datum, brdok, sifpp, nalog, smer, dokument, dt_last
    // For the incoming side of a transfer this is the second warehouse, not the sifoj of the row.
    QString warehouse;
    bool in = false;
};

// The movements of the year in document order, a transfer counted out of its warehouse and into
// the second one; only those of `warehouse` (stored code) when it is given.
QList<Movement> movements(sql::Database& db, const QString& article, const QString& warehouse)
{
    // A document kind that is missing from rob_vrste_dok still counts: its direction falls back to
    // 'I', which is handled as going out, and its code serves as its name.
    QString sql = QStringLiteral(
        "SELECT s.sifra, s.naziv, s.jm, s.kolicina, s.cena, d.vrsta, d.sifoj, d.broj, d.datum, d.brdok, d.sifpp, d.nalog, "
        "COALESCE(k.smer, 'I'), COALESCE(k.naziv, d.vrsta), d.dt_last FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta "
        "AND d.sifoj = s.sifoj AND d.broj = s.broj LEFT JOIN rob_vrste_dok k ON k.vrsta = d.vrsta");
    QVariantList args;
    if (!article.isEmpty()) {
        // Only the stored side is trimmed here, so the caller has to pass the article already
        // trimmed.
        sql += QStringLiteral(" WHERE TRIM(s.sifra) = ?");
        args << article;
    }
    // The stock card adds up its balances in this order; rowid and rbr settle documents of the
    // same day and items of the same document.
    sql += QStringLiteral(" ORDER BY d.datum, d.rowid, s.rbr");
    QList<Movement> list;
    for (const QStringList& r : db.query(sql, args)) {
        const QString smer = r[12].trimmed();
        if (smer == u"N")
            continue; // a levelling changes prices, not the quantity in stock
        if (smer == u"P") {
            // On a transfer, sifoj is the warehouse that gives and sifpp the one that receives.
            // With no warehouse chosen both sides are listed: from a stock of 10, a transfer of 4
            // shows 6 and then 10 again.
            if (warehouse.isEmpty() || r[6] == warehouse)
                list.append({r, r[6], false});
            if (warehouse.isEmpty() || r[10] == warehouse)
                list.append({r, r[10], true});
        } else if (warehouse.isEmpty() || r[6] == warehouse) {
            // Only "U" comes in; any other direction that gets this far goes out.
            list.append({r, r[6], smer == u"U"});
        }
    }
    return list;
}

// One movement as the stock card shows it; the caller adds the running balances.
QJsonObject movementRow(const Movement& m, const ZuvNumber& qty, const ZuvNumber& value)
{
    // Each row fills one side and puts zero on the other, so the ulaz and izlaz columns, and
    // duguje and potrazuje, can be summed separately.
    const ZuvNumber zero = ZuvNumber::fromInt(0);
    // Quantities keep their own decimals, while money is written with two. On a transfer,
    // "partner" carries the code of the second warehouse, since both share the sifpp column.
    return QJsonObject{{"sifra", m.row[0].trimmed()},
                       {"vrsta", m.row[5]},
                       {"magacin", m.warehouse},
                       {"broj", m.row[7]},
                       {"dokument", m.row[13].trimmed()},
                       {"datum", m.row[8]},
                       {"dt_last", m.row[14]},
                       {"broj_dok", m.row[9]},
                       {"partner", m.row[10]},
                       {"nalog", m.row[11]},
                       {"ulaz", (m.in ? qty : zero).toString()},
                       {"izlaz", (m.in ? zero : qty).toString()},
                       {"cena", m.row[4]},
                       {"duguje", (m.in ? value : zero).fixed(2)},
                       {"potrazuje", (m.in ? zero : value).fixed(2)}};
}

// Replays the article's movements from the start of the data, with no period and no opening line,
// and writes after each one the stock and the value reached so far.
Reply stockCard(sql::Database& db, const QString& article, const QString& warehouse)
{
    // movements() takes an empty article as no filter, so without this check the card would mix
    // the balances of different articles.
    if (article.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje šifra artikla."));
    ZuvNumber stanje = ZuvNumber::fromInt(0);
    ZuvNumber saldo = ZuvNumber::fromInt(0);
    QJsonArray rows;
    for (const Movement& m : movements(db, article, warehouse)) {
        const ZuvNumber qty = robDecimal(m.row[3]);
        // Each movement is rounded before it is added, so the balance equals the sum of the
        // amounts shown: 3 at 1.333 is 3.999 and counts as 4.00.
        const ZuvNumber value = (qty * robDecimal(m.row[4])).round(2);
        stanje = m.in ? stanje + qty : stanje - qty;
        saldo = m.in ? saldo + value : saldo - value;
        // The balances have already moved on at this point, so the row shows the state after its
        // own movement.
        QJsonObject row = movementRow(m, qty, value);
        row.insert(QStringLiteral("stanje"), stanje.toString());
        row.insert(QStringLiteral("saldo"), saldo.fixed(2));
        rows.append(row);
    }
    return Reply::ok({{"rows", rows}});
}

// Folds all movements into one row per article. Articles without movements do not appear, while
// those whose stock came down to zero stay in the list.
Reply stockList(sql::Database& db, const QString& warehouse)
{
    struct Totals
    {
        QString naziv, jm, cena;
        // The sums start from default-constructed numbers, which the additions below rely on to
        // act as zero.
        ZuvNumber ulaz, izlaz, duguje, potrazuje;
    };
    QMap<QString, Totals> byArticle;
    for (const Movement& m : movements(db, QString(), warehouse)) {
        Totals& t = byArticle[m.row[0].trimmed()];
        // Name, unit and price are overwritten by every movement, so the row ends with those of
        // the latest one; the price is not an average.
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
    // QMap iterates by key, which gives the rows in ascending order of code.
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

// The request of the workstation's stock card and stock list: warehouses, period, partners and
// codes, every code brought to its stored form and every warehouse checked against the
// operator's bans.
struct StockQuery
{
    QStringList warehouses; // stored codes the operator may see
    // Both days belong to the period. The last day cuts movements off, while the first only
    // separates what came before from the period itself.
    QDate from, to;
    // These are compared untrimmed with the document's sifpp, hence the stored form.
    QString partnerIn, partnerOut; // stored codes; empty for all
    // When set, a movement is placed by the date of its order, or by the document's own date if no
    // order is found.
    bool byOrderDate = false;
};

// A blank field means no filter and gives an empty string. A code that is not found is refused, so
// a typing error does not come back as an empty report.
QString requestPartner(RequestContext& ctx, sql::Database& db, const char* key)
{
    const QString typed = ctx.bodyString(QLatin1StringView(key));
    if (typed.trimmed().isEmpty())
        return QString();
    const std::optional<QString> stored = storedPartner(db, typed);
    if (!stored)
        throw HttpError(400, QStringLiteral("Partner ne postoji: ") + typed.trimmed());
    return *stored;
}

// Turns the request into checked values before any movement is read, and throws at the first thing
// that is wrong.
StockQuery stockQuery(RequestContext& ctx, sql::Database& db)
{
    StockQuery q;
    const QJsonValue listed = ctx.body().value(QStringLiteral("magacini"));
    // toArray() gives an empty list for anything that is not an array, and an empty list stands
    // for all permitted warehouses. Without this check a plain string would widen the report
    // instead of being refused.
    if (!listed.isUndefined() && !listed.isNull() && !listed.isArray())
        throw HttpError(400, QStringLiteral("Magacini moraju biti lista šifara."));
    for (const QJsonValue& v : listed.toArray()) {
        // A code sent as a number is refused too, because toString() would turn it into an empty
        // string.
        if (!v.isString())
            throw HttpError(400, QStringLiteral("Magacini moraju biti lista šifara."));
        const std::optional<QString> stored = storedWarehouse(db, v.toString());
        if (!stored)
            throw HttpError(400, QStringLiteral("Magacin ne postoji: ") + v.toString().trimmed());
        // A warehouse asked for by name is checked against the bans one by one, whereas the
        // default list below just leaves banned ones out.
        requireWarehouse(ctx, db, *stored);
        // Different spellings can lead to the same stored code, which is kept once.
        if (!q.warehouses.contains(*stored))
            q.warehouses << *stored;
    }
    // Every listed code has either been added or has thrown, so the list is empty here only if the
    // request named none.
    if (q.warehouses.isEmpty()) {
        for (const QStringList& r : db.query(QStringLiteral("SELECT sifra FROM s_mag ORDER BY sifra")))
            if (!warehouseBanned(ctx, db, r[0]))
                q.warehouses << r[0];
        // Going on with an empty list would match no movement and look like a firm without stock.
        if (q.warehouses.isEmpty())
            throw HttpError(403, QStringLiteral("Operater nema nijedan dozvoljeni magacin."));
    }
    q.from = robBodyDate(ctx, "datum_od");
    q.to = robBodyDate(ctx, "datum_do");
    // Equal dates pass, which makes a report for a single day possible.
    if (q.to < q.from)
        throw HttpError(400, QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    q.partnerIn = requestPartner(ctx, db, "partner_ulaz");
    q.partnerOut = requestPartner(ctx, db, "partner_izlaz");
    q.byOrderDate = ctx.bodyBool(QStringLiteral("datum_naloga"));
    return q;
}

// One movement of the query: the document's row, the warehouse it touches, its direction and
// the date that places it in the period (the document's, or its order's).
struct Placed
{
    Movement m;
    // This is ISO text cut to the day, so comparing strings compares dates.
    QString date;
};

// The movements of the query's warehouses up to its last day, with the optional document and
// order filters; the partner filters keep the inputs of one partner and the outputs of another.
QList<Placed> placedMovements(sql::Database& db, const StockQuery& q, const QString& article, const QStringList& kinds,
                              const QString& documentNumber, const QString& orderKind, bool byChangeOrder)
{
    // The constant condition lets each filter below simply append its own AND. The join to r_nalog
    // relies on one row for each pair of vnal and brnal, since a second match would repeat the
    // movement.
    QString sql = QStringLiteral(
        "SELECT s.sifra, s.naziv, s.jm, s.kolicina, s.cena, d.vrsta, d.sifoj, d.broj, d.datum, d.brdok, d.sifpp, d.nalog, "
        "COALESCE(k.smer, 'I'), COALESCE(k.naziv, d.vrsta), d.dt_last, COALESCE(n.datum, d.datum) "
        "FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
        "LEFT JOIN rob_vrste_dok k ON k.vrsta = d.vrsta "
        "LEFT JOIN r_nalog n ON TRIM(n.vnal) = TRIM(d.vnal) AND TRIM(n.brnal) = TRIM(d.nalog) WHERE 1 = 1");
    // Values are bound by position, so each has to be added in the same order as its placeholder.
    QVariantList args;
    if (!article.isEmpty()) {
        sql += QStringLiteral(" AND TRIM(s.sifra) = ?");
        args << article;
    }
    if (!kinds.isEmpty()) {
        // One placeholder is written for each kind, so three kinds give (?,?,?) and the codes
        // themselves stay out of the SQL text.
        sql += QStringLiteral(" AND TRIM(d.vrsta) IN (") + QStringList(kinds.size(), QStringLiteral("?")).join(u',') + u')';
        for (const QString& k : kinds)
            args << k;
    }
    if (!documentNumber.isEmpty()) {
        // The number may stand anywhere in the field: "12" also finds "A-123".
        sql += QStringLiteral(" AND d.brdok LIKE ? ESCAPE '\\'");
        args << u'%' + likeText(documentNumber) + u'%';
    }
    if (!orderKind.isEmpty()) {
        sql += QStringLiteral(" AND TRIM(d.vnal) = ?");
        args << orderKind;
    }
    // By the time of each document's last change, or by its date; entry order breaks the ties.
    sql += byChangeOrder ? QStringLiteral(" ORDER BY d.dt_last, d.rowid, s.rbr") : QStringLiteral(" ORDER BY d.datum, d.rowid, s.rbr");
    QList<Placed> list;
    const QString last = q.to.toString(Qt::ISODate);
    for (const QStringList& r : db.query(sql, args)) {
        // Cutting to ten characters drops a time of day; otherwise a movement late on the last day
        // would compare as later than that day.
        const QString date = (q.byOrderDate ? r[15] : r[8]).left(10);
        // The rows may be sorted by last change, or placed by order date while sorted by document
        // date. A later row can therefore still belong to the period, and the loop must not stop
        // here.
        if (date > last)
            continue;
        const QString smer = r[12].trimmed();
        if (smer == u"N")
            continue;
        // A transfer names a second warehouse, no partner: a partner filter leaves it out.
        const bool transfer = smer == u"P";
        // Each direction has its own partner filter. With only partnerIn set, inputs are limited
        // to that partner and outputs of all partners remain.
        const auto keep = [&](const QString& warehouse, bool in) {
            const QString& partnerFilter = in ? q.partnerIn : q.partnerOut;
            if (q.warehouses.contains(warehouse) && (partnerFilter.isEmpty() || (!transfer && r[10] == partnerFilter)))
                list.append({{r, warehouse, in}, date});
        };
        if (transfer) {
            // Each side of a transfer is judged by its own warehouse. If both are in the query the
            // two sides cancel out in the total; if only one is, just that side counts.
            keep(r[6], false);
            keep(r[10], true);
        } else {
            keep(r[6], smer == u"U");
        }
    }
    return list;
}

// The e-invoice of each goods document of the article, by "vrsta|sifoj|broj" (trimmed): the
// register row whose posting links name the document, else the one posted into the document's
// goods order under the document's number.
QHash<QString, QJsonObject> eracLinks(sql::Database& db, const QString& article)
{
    // The links are collected once for the whole article, so the card needs no query for each
    // movement.
    QHash<QString, QJsonObject> links;
    // Data without this table gives no links, and the card is then built without the invoice
    // fields.
    if (!db.tableExists(QStringLiteral("erac")))
        return links;
    // Rank 0 marks a direct link by document key, rank 1 a match through the order and document
    // number. The tests against '' keep blank fields from matching each other, and EXISTS limits
    // the work to documents that contain the article.
    const auto rows = db.query(QStringLiteral(
        "SELECT TRIM(d.vrsta), TRIM(d.sifoj), TRIM(d.broj), TRIM(e.id), e.box, TRIM(e.brdok), TRIM(e.naziv), TRIM(e.pib), "
        "TRIM(e.eserv), TRIM(e.status), CASE WHEN TRIM(e.vrsta) = TRIM(d.vrsta) AND TRIM(e.sifoj) = TRIM(d.sifoj) "
        "AND TRIM(e.broj) = TRIM(d.broj) THEN 0 ELSE 1 END AS rank "
        "FROM rob_dokumenti d JOIN erac e ON (TRIM(e.vrsta) = TRIM(d.vrsta) AND TRIM(e.sifoj) = TRIM(d.sifoj) "
        "AND TRIM(e.broj) = TRIM(d.broj) AND TRIM(d.broj) <> '') OR (TRIM(e.app) = 'R' AND TRIM(e.vnal) = TRIM(d.vnal) "
        "AND TRIM(e.nalog) = TRIM(d.nalog) AND TRIM(d.nalog) <> '' AND TRIM(d.brdok) <> '' AND TRIM(e.brdok) = TRIM(d.brdok)) "
        "WHERE TRIM(e.id) <> '' AND e.box IN ('I', 'O') AND EXISTS(SELECT 1 FROM rob_stavke s WHERE s.vrsta = d.vrsta "
        "AND s.sifoj = d.sifoj AND s.broj = d.broj AND TRIM(s.sifra) = ?) ORDER BY rank, e.rowid"),
        {article});
    for (const QStringList& r : rows) {
        const QString key = r[0] + u'|' + r[1] + u'|' + r[2];
        // Rows come with the direct links first and then by age in the register, so the first one
        // for a document is the one to keep.
        if (links.contains(key))
            continue;
        links.insert(key, QJsonObject{{"erac_invoice_id", r[3]},
                                      {"erac_direction", r[4] == u"I" ? QStringLiteral("IN") : QStringLiteral("OUT")},
                                      {"erac_brdok", r[5]},
                                      {"erac_partner", r[6]},
                                      {"erac_pib", r[7]},
                                      {"erac_eserv", r[8]},
                                      {"erac_status", r[9]}});
    }
    return links;
}

// KARTICA_ROBE: the article's movements in the period, after one opening line that carries what
// came before the period, so that the running balances the workstation adds up end on the stock.
Reply stockCardReport(RequestContext& ctx, sql::Database& db)
{
    QString article;
    // The article may arrive under any of these keys; the first that is not blank is used.
    for (const char* key : {"sifra", "roba", "sifra_robe"}) {
        article = ctx.bodyString(QLatin1StringView(key)).trimmed();
        if (!article.isEmpty())
            break;
    }
    if (article.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberi šifru robe."));
    const StockQuery q = stockQuery(ctx, db);
    QStringList kinds;
    // Commas, semicolons and spaces all separate kinds, so "pri, otp;tre" becomes PRI, OTP and
    // TRE. A blank field leaves the list empty, which means all kinds.
    for (const QString& k : ctx.bodyString(QStringLiteral("vrsta_dok")).split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
        kinds << k.trimmed().toUpper();
    const QString first = q.from.toString(Qt::ISODate);
    ZuvNumber openIn = ZuvNumber::fromInt(0), openOut = openIn, openDebit = openIn, openCredit = openIn;
    QJsonArray rows;
    ZuvNumber stanje = ZuvNumber::fromInt(0), saldo = stanje;
    const QHash<QString, QJsonObject> erac = eracLinks(db, article);
    // The result reaches back before the first day on purpose, since the opening figures are
    // summed from those movements.
    for (const Placed& p : placedMovements(db, q, article, kinds, ctx.bodyString(QStringLiteral("broj_dok")).trimmed(),
                                           ctx.bodyString(QStringLiteral("vrsta_naloga")).trimmed(), ctx.bodyBool(QStringLiteral("sort_dt_last")))) {
        const ZuvNumber qty = robDecimal(p.m.row[3]);
        const ZuvNumber value = (qty * robDecimal(p.m.row[4])).round(2);
        // A movement from before the period gets no row of its own; it is added to one of the two
        // quantity sums and one of the two value sums.
        if (p.date < first) {
            (p.m.in ? openIn : openOut) = (p.m.in ? openIn : openOut) + qty;
            (p.m.in ? openDebit : openCredit) = (p.m.in ? openDebit : openCredit) + value;
            continue;
        }
        // The four sums are tested and not their differences, so 10 in and 10 out still give an
        // opening line, with a stock of 0.
        if (rows.isEmpty() && (!openIn.isZero() || !openOut.isZero() || !openDebit.isZero() || !openCredit.isZero())) {
            // The running balances continue from the opening: 10 in and 4 out give 6, and a
            // following input of 5 brings the stock to 11.
            stanje = openIn - openOut;
            saldo = openDebit - openCredit;
            rows.append(QJsonObject{{"sifra", article}, {"dokument", QStringLiteral("Početno stanje")}, {"datum", first},
                                    {"ulaz", openIn.toString()}, {"izlaz", openOut.toString()}, {"stanje", stanje.toString()},
                                    {"duguje", openDebit.fixed(2)}, {"potrazuje", openCredit.fixed(2)}, {"saldo", saldo.fixed(2)}});
        }
        QJsonObject row = movementRow(p.m, qty, value);
        // The key must be put together exactly as in eracLinks(), trimmed and in the same order. A
        // document without an invoice yields an empty object and adds nothing.
        const QJsonObject link = erac.value(p.m.row[5].trimmed() + u'|' + p.m.row[6].trimmed() + u'|' + p.m.row[7].trimmed());
        for (auto it = link.begin(); it != link.end(); ++it)
            row.insert(it.key(), it.value());
        stanje = p.m.in ? stanje + qty : stanje - qty;
        saldo = p.m.in ? saldo + value : saldo - value;
        row.insert(QStringLiteral("stanje"), stanje.toString());
        row.insert(QStringLiteral("saldo"), saldo.fixed(2));
        rows.append(row);
    }
    return Reply::ok({{"rows", rows}});
}

// LAGER_LISTA: per article the period's inputs and outputs and the stock and ledger value at the
// period's end; articles that all carry a depreciation group come in the fixed-asset layout.
Reply stockListReport(RequestContext& ctx, sql::Database& db)
{
    // A blank sort means "S", by code; "N" sorts by name and "B" by barcode.
    const QString sort = ctx.bodyString(QStringLiteral("sort")).trimmed().isEmpty() ? QStringLiteral("S")
                                                                                      : ctx.bodyString(QStringLiteral("sort")).trimmed();
    if (sort != u"S" && sort != u"N" && sort != u"B")
        throw HttpError(400, QStringLiteral("Nepoznato sortiranje: ") + sort);
    // "R" keeps goods, "U" keeps services and blank keeps both.
    const QString kind = ctx.bodyString(QStringLiteral("vrsta_artikla")).trimmed();
    if (!kind.isEmpty() && kind != u"R" && kind != u"U")
        throw HttpError(400, QStringLiteral("Nepoznata vrsta artikla: ") + kind);
    const StockQuery q = stockQuery(ctx, db);
    const QString codeFrom = ctx.bodyString(QStringLiteral("sifra_od")).trimmed();
    const QString codeTo = ctx.bodyString(QStringLiteral("sifra_do")).trimmed();
    const bool withZero = ctx.bodyBool(QStringLiteral("sa_nulom"));

    struct Article
    {
        QString naziv, jm, barkod, amg, datum, datum2, partija;
    };
    // The article register supplies what the movements lack: barcode, depreciation group, dates
    // and type. partija is put in upper case, so a stored "u" also marks a service.
    QMap<QString, Article> articles;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv), TRIM(jm), TRIM(COALESCE(barkod, '')), "
                                                        "TRIM(COALESCE(amg, '')), COALESCE(datum, ''), COALESCE(datum2, ''), "
                                                        "UPPER(TRIM(COALESCE(partija, ''))) FROM s_roba")))
        articles.insert(r[0], {r[1], r[2], r[3], r[4], r[5], r[6], r[7]});

    struct Totals
    {
        QString naziv, jm, cena;
        // stanje and saldo run over everything up to the last day, while the other four cover only
        // the period. So stanje is not ulaz minus izlaz when there was stock before it.
        ZuvNumber ulaz, izlaz, duguje, potrazuje, stanje, saldo;
        qint64 count = 0;
    };
    QMap<QString, Totals> byArticle;
    const QString first = q.from.toString(Qt::ISODate);
    for (const Placed& p : placedMovements(db, q, QString(), {}, QString(), QString(), false)) {
        const QString code = p.m.row[0].trimmed();
        // Both limits are included and compared as text, not as numbers: with a lower limit of
        // "9", the code "10" is left out because "1" sorts before "9".
        if ((!codeFrom.isEmpty() && code < codeFrom) || (!codeTo.isEmpty() && code > codeTo))
            continue;
        // Services are the articles typed "U"; everything else is goods.
        const bool service = articles.value(code).partija == u"U";
        if ((kind == u"R" && service) || (kind == u"U" && !service))
            continue;
        // operator[] creates the entry, so this has to come after the filters, or excluded
        // articles would show up as empty rows.
        Totals& t = byArticle[code];
        t.naziv = p.m.row[1].trimmed();
        t.jm = p.m.row[2].trimmed();
        t.cena = p.m.row[4];
        const ZuvNumber qty = robDecimal(p.m.row[3]);
        const ZuvNumber value = (qty * robDecimal(p.m.row[4])).round(2);
        // This stands before the date check so that earlier movements count: 10 in before the
        // period and 3 out within it give ulaz 0, izlaz 3 and stanje 7.
        t.stanje = p.m.in ? t.stanje + qty : t.stanje - qty;
        t.saldo = p.m.in ? t.saldo + value : t.saldo - value;
        // An article that moved only before the period keeps its entry, with its stock and a count
        // of 0.
        if (p.date < first)
            continue;
        // Sides are counted, not documents, so a transfer between two warehouses of the query adds
        // two.
        ++t.count;
        if (p.m.in) {
            t.ulaz = t.ulaz + qty;
            t.duguje = t.duguje + value;
        } else {
            t.izlaz = t.izlaz + qty;
            t.potrazuje = t.potrazuje + value;
        }
    }
    QStringList codes = byArticle.keys();
    // Only the quantity decides. An article with no stock but a remaining value is dropped as
    // well, unless zeros were asked for.
    if (!withZero)
        codes.removeIf([&](const QString& c) { return byArticle[c].stanje.isZero(); });
    // The name comes from the latest movement, the barcode from the register; an article without a
    // barcode sorts first.
    const auto by = [&](const QString& c) {
        return sort == u"N" ? byArticle[c].naziv : (sort == u"B" ? articles.value(c).barkod : c);
    };
    // The codes arrive in ascending order and the sort is stable, so articles with equal names or
    // barcodes stay in order of code.
    std::stable_sort(codes.begin(), codes.end(), [&](const QString& a, const QString& b) { return by(a) < by(b); });
    // This is decided over the rows that will be shown, and one article without a group is enough
    // for the ordinary layout. The check for an empty list is needed because all_of() is true for
    // one.
    const bool assets = !codes.isEmpty() && std::all_of(codes.begin(), codes.end(), [&](const QString& c) {
        return !articles.value(c).amg.isEmpty();
    });
    QJsonArray rows;
    for (const QString& c : codes) {
        const Totals& t = byArticle[c];
        QJsonObject row{{"sifra", c},
                        {"naziv", t.naziv},
                        {"jm", t.jm},
                        {"ulaz", t.ulaz.toString()},
                        {"izlaz", t.izlaz.toString()},
                        {"stanje", t.stanje.toString()},
                        {"cena", t.cena},
                        {"duguje", t.duguje.fixed(2)},
                        {"potrazuje", t.potrazuje.fixed(2)},
                        {"saldo", t.saldo.fixed(2)},
                        {"brojac", t.count}};
        if (assets) {
            row.insert(QStringLiteral("acquisition_date"), articles.value(c).datum);
            row.insert(QStringLiteral("activation_date"), articles.value(c).datum2);
        }
        rows.append(row);
    }
    return Reply::ok({{"layout", assets ? "assets" : "stock"}, {"rows", rows}});
}

// POST /rob/izvestaj: `izvestaj` "KARTICA_ROBE" or "LAGER_LISTA" with the workstation's report
// parameters; the older `report` "kartica" (with sifra) or "lager", with sifoj or magacin for
// one warehouse, stays for the goods window.
Reply stockReport(RequestContext& ctx)
{
    // The right to read goods is checked before the database is opened or any parameter is looked
    // at.
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const QJsonValue named = ctx.body().value(QStringLiteral("izvestaj"));
    // The presence of the key alone selects the workstation's form. A null or a number there
    // becomes an empty code and is refused, and does not fall back to the older form.
    if (!named.isUndefined()) {
        const QString code = named.toString().trimmed();
        // These codes must match in case, while the older report names below are put in lower case
        // first.
        if (code == u"KARTICA_ROBE")
            return stockCardReport(ctx, db);
        if (code == u"LAGER_LISTA")
            return stockListReport(ctx, db);
        throw HttpError(400, QStringLiteral("Nepoznat robni izveštaj: ") + code);
    }
    const QString report = ctx.bodyString(QStringLiteral("report")).trimmed().toLower();
    QString typed = ctx.bodyString(QStringLiteral("sifoj"));
    // sifoj takes precedence, and magacin is read only when it is blank.
    if (typed.trimmed().isEmpty())
        typed = ctx.bodyString(QStringLiteral("magacin"));
    QString warehouse;
    if (!typed.trimmed().isEmpty()) {
        const std::optional<QString> stored = storedWarehouse(db, typed);
        if (!stored)
            throw HttpError(400, QStringLiteral("Magacin ne postoji."));
        requireWarehouse(ctx, db, *stored);
        warehouse = *stored;
    }
    if (report == u"kartica")
        return stockCard(db, ctx.bodyString(QStringLiteral("sifra")).trimmed(), warehouse);
    if (report == u"lager")
        return stockList(db, warehouse);
    throw HttpError(400, QStringLiteral("Nepoznat robni izveštaj: ") + report);
}

// Returns a fixed list without touching the database. Each entry repeats its code as sifra and
// code, and its text as naziv and label.
Reply advanceReasons(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    static const char* const kReasons[][2] = {{"PDV-RS-7", "Avans za promet dobara i usluga sa pravom na odbitak"},
                                              {"PDV-RS-24", "Avans za promet oslobođen PDV bez prava na odbitak"},
                                              {"PDV-RS-25", "Avans za promet oslobođen PDV sa pravom na odbitak"}};
    QJsonArray rows;
    // The texts contain letters outside ASCII and are therefore decoded as UTF-8.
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
    // The left join keeps the header when the partner is not found; COALESCE then gives empty
    // partner fields, and only the partner's code comes from the document itself.
    const auto head = db.query(QStringLiteral("SELECT d.datum, d.sifpp, d.brdok, COALESCE(p.naziv, ''), COALESCE(p.adresa, ''), "
                                              "COALESCE(p.posta, ''), COALESCE(p.pib, '') FROM rob_dokumenti d LEFT JOIN s_pp p "
                                              "ON p.sifra = d.sifpp WHERE d.vrsta = ? AND d.sifoj = ? AND d.broj = ?"),
                               {k.vrsta, k.sifoj, k.broj});
    QJsonArray items;
    // A document without items gives an empty "stavke" list, not an error.
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, sifra, naziv, jm, kolicina FROM rob_stavke WHERE vrsta = ? "
                                                        "AND sifoj = ? AND broj = ? ORDER BY rbr"),
                                         {k.vrsta, k.sifoj, k.broj}))
        items.append(QJsonObject{{"rbr", r[0].toInt()}, {"sifra", r[1].trimmed()}, {"naziv", r[2]}, {"jm", r[3]}, {"kolicina", r[4]}});
    // This needs the header query to have found its row, so the key has to name a stored document
    // by now.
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

// The handlers take only the request context and get the database from it. Access::Firm is set on
// each route, and each handler checks the right to read goods itself as well.
ZUV_SERVER_ROUTES(rob_reports)
{
    // The parameters, including the list of warehouses, travel in the body. The queries have no
    // date condition and read all matching movements before the period is applied, and this is the
    // one route placed in Lane::Long.
    routes.post(QStringLiteral("/rob/izvestaj"), Access::Firm, stockReport, {Lane::Long});
    routes.get(QStringLiteral("/rob/dokument/avans-reasons"), Access::Firm, advanceReasons);
    routes.get(QStringLiteral("/rob/dokument/zeva-prepare"), Access::Firm, zevaPrepare);
}
