// The goods document search of the operational page and the contents of one found document. A
// document number or linked number the operator types may hold his own wildcards; it is always
// bound, never spliced into the statement. Documents of banned warehouses are not found.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"

#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// GET /rob/pretraga/init: warehouses, document kinds and partners of the filters.
Reply searchInit(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    QJsonArray warehouses, kinds, partners, accounts;
    // The ban is checked with the code as stored; only the copy sent to the page is trimmed.
    for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, TRIM(naziv) FROM s_mag ORDER BY sifra")))
        if (!warehouseBanned(ctx, db, r[0]))
            warehouses.append(QJsonObject{{"sifra", r[0].trimmed()}, {"naziv", r[1]}, {"konto_k", ""}});
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(vrsta), TRIM(naziv) FROM rob_vrste_dok ORDER BY vrsta")))
        kinds.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_pp ORDER BY sifra")))
        partners.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_kp ORDER BY sifra")))
        accounts.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    // The goods order kinds, of the "Vrsta naloga" filter.
    QJsonArray orderKinds;
    // Without the r_vnal table the list stays empty, where a query on it would fail and take the
    // other filters down too.
    if (db.tableExists(QStringLiteral("r_vnal")))
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(vnal), TRIM(naziv) FROM r_vnal ORDER BY vnal")))
            orderKinds.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    return Reply::ok({{"magacini", warehouses}, {"konta", accounts}, {"vrste", kinds}, {"partneri", partners}, {"nalozi", orderKinds}});
}

// The value of a document's items, each rounded to the cent after its rebate.
ZuvNumber documentValue(sql::Database& db, const QString& vrsta, const QString& sifoj, const QString& broj)
{
    // A document without items is worth 0. The key parts are matched without TRIM, so callers pass
    // them exactly as read from rob_dokumenti.
    ZuvNumber sum = ZuvNumber::fromInt(0);
    for (const QStringList& r : db.query(QStringLiteral("SELECT kolicina, cena, rabat FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                                         {vrsta, sifoj, broj})) {
        // The gross amount and the rebate are each rounded before subtracting. 3 x 19.99 at 10%
        // gives 59.97, a rebate of 5.997 rounded to 6.00, and 53.97. The contents request repeats
        // this arithmetic, so a change here belongs there too, or the list and the opened document
        // will show different amounts.
        const ZuvNumber gross = (robDecimal(r[0]) * robDecimal(r[1])).round(2);
        sum = sum + gross - (gross * robDecimal(r[2]) / ZuvNumber::fromInt(100)).round(2);
    }
    return sum;
}

const QJsonArray& searchColumns()
{
    // Built once, on the first call, and shared afterwards. Each key must match a field name in
    // the rows that search sends.
    static const QJsonArray columns{QJsonObject{{"key", "document"}, {"title", "Dokument"}, {"numeric", false}},
                                    QJsonObject{{"key", "datum"}, {"title", "Datum"}, {"numeric", false}},
                                    QJsonObject{{"key", "brdok"}, {"title", "Vezni dokument"}, {"numeric", false}},
                                    QJsonObject{{"key", "partner"}, {"title", "Partner"}, {"numeric", false}},
                                    QJsonObject{{"key", "iznos"}, {"title", "Iznos"}, {"numeric", true}}};
    return columns;
}

// POST /rob/pretraga: the documents of the period by kind, warehouse, partner, number range and
// linked number.
Reply search(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const QDate from = robBodyDate(ctx, "datum_od");
    const QDate to = robBodyDate(ctx, "datum_do");
    // Equal dates pass, so a period of one day is allowed.
    if (to < from)
        throw HttpError(400, QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    // The left joins keep documents whose kind, partner or order has no row: the kind's code then
    // stands in for its name and the document's date for the order's. The loop below reads the
    // columns by position, from r[0] for vrsta to r[8] for the order date, so a new column belongs
    // at the end. "WHERE 1 = 1" lets each filter append its own AND, and its argument must be
    // added in the same order as its question mark.
    QString sql = QStringLiteral("SELECT d.vrsta, d.sifoj, d.broj, d.datum, COALESCE(d.brdok, ''), d.sifpp, COALESCE(p.naziv, ''), "
                                 "COALESCE(k.naziv, d.vrsta), COALESCE(n.datum, d.datum) FROM rob_dokumenti d "
                                 "LEFT JOIN rob_vrste_dok k ON k.vrsta = d.vrsta LEFT JOIN s_pp p ON p.sifra = d.sifpp "
                                 "LEFT JOIN r_nalog n ON TRIM(n.vnal) = TRIM(d.vnal) AND TRIM(n.brnal) = TRIM(d.nalog) WHERE 1 = 1");
    QVariantList args;
    const QString kind = ctx.bodyString(QStringLiteral("vrsta")).trimmed().toUpper();
    if (!kind.isEmpty()) {
        sql += QStringLiteral(" AND TRIM(d.vrsta) = ?");
        args << kind;
    }
    const QString typedWarehouse = ctx.bodyString(QStringLiteral("warehouse"));
    if (!typedWarehouse.trimmed().isEmpty()) {
        // The typed code is turned into the stored one first, since the condition on d.sifoj has
        // no TRIM.
        const std::optional<QString> stored = storedWarehouse(db, typedWarehouse);
        if (!stored)
            throw HttpError(400, QStringLiteral("Magacin ne postoji: ") + typedWarehouse.trimmed());
        requireWarehouse(ctx, db, *stored);
        sql += QStringLiteral(" AND d.sifoj = ?");
        args << *stored;
    }
    const QString partner = ctx.bodyString(QStringLiteral("partner")).trimmed();
    if (!partner.isEmpty()) {
        sql += QStringLiteral(" AND TRIM(d.sifpp) = ?");
        args << partner;
    }
    const QString orderKind = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    if (!orderKind.isEmpty()) {
        sql += QStringLiteral(" AND TRIM(d.vnal) = ?");
        args << orderKind;
    }
    // Typed wildcards are the operator's own; the text goes bound.
    const QString linked = ctx.bodyString(QStringLiteral("brdok")).trimmed();
    // Without wildcards LIKE has to match the whole text: "12" finds only 12, while "%12%" also
    // finds 3/12. Documents with a null brdok drop out as soon as this filter is used.
    if (!linked.isEmpty()) {
        sql += QStringLiteral(" AND d.brdok LIKE ?");
        args << linked;
    }
    const QString numberFrom = ctx.bodyString(QStringLiteral("number_from")).trimmed();
    const QString numberTo = ctx.bodyString(QStringLiteral("number_to")).trimmed();
    const auto wildcard = [](const QString& t) { return t.contains(u'%') || t.contains(u'_'); };
    // A wildcard in the lower number turns the range into a pattern and the upper number is
    // ignored: "1_" finds 10 to 19, whatever number_to says.
    if (!numberFrom.isEmpty() && wildcard(numberFrom)) {
        sql += QStringLiteral(" AND TRIM(d.broj) LIKE ?");
        args << numberFrom;
    } else {
        if (!numberFrom.isEmpty()) {
            // Numbers are stored as text, where "9" would sort after "10", so both sides are cast.
            // SQLite's cast keeps the leading digits: "12/3" counts as 12, and text that starts
            // with no digits counts as 0.
            sql += QStringLiteral(" AND CAST(TRIM(d.broj) AS INTEGER) >= CAST(? AS INTEGER)");
            args << numberFrom;
        }
        // An upper number with a wildcard is left out, which leaves the range open at the top.
        if (!numberTo.isEmpty() && !wildcard(numberTo)) {
            sql += QStringLiteral(" AND CAST(TRIM(d.broj) AS INTEGER) <= CAST(? AS INTEGER)");
            args << numberTo;
        }
    }
    // Rows are sorted by the document's own date even when the period is judged by the order's
    // date; rowid settles equal dates.
    sql += QStringLiteral(" ORDER BY d.datum, d.rowid");
    const bool byOrderDate = ctx.bodyBool(QStringLiteral("by_order_date"));
    // ISO dates compare as text in calendar order, so the period needs no date parsing per row.
    // This relies on stored dates beginning with yyyy-MM-dd; left(10) below cuts off whatever
    // follows.
    const QString first = from.toString(Qt::ISODate), last = to.toString(Qt::ISODate);
    QJsonArray rows;
    ZuvNumber total = ZuvNumber::fromInt(0);
    // The period and the warehouse bans are applied in this loop, not in the statement, so the
    // query returns documents of every date that pass the other filters.
    for (const QStringList& r : db.query(sql, args)) {
        const QString date = (byOrderDate ? r[8] : r[3]).left(10);
        // Skipping comes before the value is worked out, so a left-out document costs no items
        // query and never reaches the total.
        if (date < first || date > last || warehouseBanned(ctx, db, r[1]))
            continue;
        const ZuvNumber value = documentValue(db, r[0], r[1], r[2]);
        total = total + value;
        // The datum shown is the document's own, so with by_order_date a row may carry a date
        // outside the chosen period. The outer trim on partner leaves an empty text, not a lone
        // space, when the document has none.
        rows.append(QJsonObject{{"vrsta", r[0].trimmed()},
                                {"sifoj", r[1].trimmed()},
                                {"broj", r[2].trimmed()},
                                {"document", r[7].trimmed() + u' ' + r[1].trimmed() + u'/' + r[2].trimmed()},
                                {"datum", r[3].left(10)},
                                {"brdok", r[4].trimmed()},
                                {"partner", (r[5].trimmed() + u' ' + r[6].trimmed()).trimmed()},
                                {"iznos", value.fixed(2)},
                                {"payment", false}});
    }
    // The invoices of one partner: what stands on the advance account for that partner in the ledger.
    QJsonValue advance;
    const QString advanceAccount = ctx.bodyString(QStringLiteral("advance_account")).trimmed();
    // In all other cases advance stays a JSON null, which the page can tell from a real balance of
    // "0.00". The ledger table and its sifpp column are both checked first because the query would
    // fail without either.
    if (kind == u"F" && !partner.isEmpty() && !advanceAccount.isEmpty() && db.tableExists(QStringLiteral("fin_glk"))
        && db.columns(QStringLiteral("fin_glk")).contains(QStringLiteral("sifpp"))) {
        ZuvNumber balance = ZuvNumber::fromInt(0);
        // Debit minus credit over all the partner's entries on the account, whatever period was
        // searched: 500 debit and 1200 credit give -700.00. Adding up here keeps the amounts in
        // ZuvNumber instead of SQLite's floating point.
        for (const QStringList& r : db.query(QStringLiteral("SELECT dug, pot FROM fin_glk WHERE TRIM(konto) = ? AND TRIM(sifpp) = ?"),
                                             {advanceAccount, partner}))
            balance = balance + robDecimal(r[0]) - robDecimal(r[1]);
        advance = balance.fixed(2);
    }
    return Reply::ok({{"rows", rows}, {"columns", searchColumns()}, {"totals", QJsonObject{{"iznos", total.fixed(2)}}},
                      {"advance_balance", advance}});
}

// POST /rob/pretraga/sadrzaj: the items of one found document.
Reply contents(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const QString vrsta = ctx.bodyString(QStringLiteral("vrsta")).trimmed().toUpper();
    const std::optional<QString> sifoj = storedWarehouse(db, ctx.bodyString(QStringLiteral("sifoj")));
    const QString broj = ctx.bodyString(QStringLiteral("broj")).trimmed();
    // The warehouse is an optional that the next lines dereference, so this test has to stay ahead
    // of them. Incomplete keys get the same 404 as a document that isn't there.
    if (vrsta.isEmpty() || !sifoj || broj.isEmpty())
        throw HttpError(404, QStringLiteral("Dokument ne postoji."));
    requireWarehouse(ctx, db, *sifoj);
    // The typed number is matched trimmed, but the stored spelling is what comes back, because the
    // items query below compares broj exactly.
    const auto found = db.query(QStringLiteral("SELECT broj FROM rob_dokumenti WHERE TRIM(vrsta) = ? AND sifoj = ? AND TRIM(broj) = ?"),
                                {vrsta, *sifoj, broj});
    if (found.isEmpty())
        throw HttpError(404, QStringLiteral("Dokument ne postoji."));
    QJsonArray rows;
    ZuvNumber total = ZuvNumber::fromInt(0);
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, TRIM(sifra), TRIM(naziv), TRIM(jm), kolicina, cena, rabat FROM rob_stavke "
                                                        "WHERE TRIM(vrsta) = ? AND sifoj = ? AND broj = ? ORDER BY rbr"),
                                         {vrsta, *sifoj, found[0][0]})) {
        // Same rounding as in documentValue, so the total here equals the amount the search listed
        // for this document.
        const ZuvNumber gross = (robDecimal(r[4]) * robDecimal(r[5])).round(2);
        const ZuvNumber value = gross - (gross * robDecimal(r[6]) / ZuvNumber::fromInt(100)).round(2);
        total = total + value;
        // The quantity keeps its own decimals, while price, rebate and amount are shown with two.
        rows.append(QJsonObject{{"rbr", r[0].toInt()}, {"sifra", r[1]}, {"naziv", r[2]}, {"jm", r[3]}, {"quantity", robDecimal(r[4]).toString()},
                                {"cena", robDecimal(r[5]).fixed(2)}, {"rabat", robDecimal(r[6]).fixed(2)}, {"iznos", value.fixed(2)}});
    }
    // The rows also carry rbr, which has no column here; it gives the order of the items.
    const QJsonArray columns{QJsonObject{{"key", "sifra"}, {"title", "Šifra"}, {"numeric", false}},
                             QJsonObject{{"key", "naziv"}, {"title", "Naziv"}, {"numeric", false}},
                             QJsonObject{{"key", "jm"}, {"title", "JM"}, {"numeric", false}},
                             QJsonObject{{"key", "quantity"}, {"title", "Količina"}, {"numeric", true}},
                             QJsonObject{{"key", "cena"}, {"title", "Cena"}, {"numeric", true}},
                             QJsonObject{{"key", "rabat"}, {"title", "Rabat %"}, {"numeric", true}},
                             QJsonObject{{"key", "iznos"}, {"title", "Iznos"}, {"numeric", true}}};
    return Reply::ok({{"rows", rows}, {"columns", columns}, {"totals", QJsonObject{{"iznos", total.fixed(2)}}}});
}

} // namespace

ZUV_SERVER_ROUTES(rob_search)
{
    routes.get(QStringLiteral("/rob/pretraga/init"), Access::Firm, searchInit);
    routes.post(QStringLiteral("/rob/pretraga"), Access::Firm, search, {Lane::Long});
    routes.post(QStringLiteral("/rob/pretraga/sadrzaj"), Access::Firm, contents);
}
