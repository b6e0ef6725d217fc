// The operational goods reports: the start lists of the page (warehouses, accounts) and the
// trade record book KEP of one goods warehouse and one finished-products warehouse, numbered and
// cut into pages here, so that every printout of the book numbers its rows alike. Values are
// summed exactly.

#include "appserver/goods/rob_production.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"

#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Rows on one page of the book.
constexpr int kKepPageRows = 30;

// The customer returns of the book: the refunds of the cash registers.
const QString kCustomerReturn = QStringLiteral("1");

bool hasColumn(sql::Database& db, const QString& table, const QString& column)
{
    return !db.query(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"), {table, column}).isEmpty();
}

// GET /rob/operativni/init: the warehouses the operator may use and the accounts.
Reply operationalInit(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    // Naming a missing column would fail the whole statement, so without konto_k the query selects
    // an empty string in its place and r[2] exists either way.
    const bool withAccount = hasColumn(db, QStringLiteral("s_mag"), QStringLiteral("konto_k"));
    QJsonArray warehouses;
    QJsonObject defaults;
    for (const QStringList& r : db.query(withAccount ? QStringLiteral("SELECT sifra, naziv, COALESCE(konto_k, '') FROM s_mag ORDER BY sifra")
                                                     : QStringLiteral("SELECT sifra, naziv, '' FROM s_mag ORDER BY sifra"))) {
        if (warehouseBanned(ctx, db, r[0]))
            continue;
        warehouses.append(QJsonObject{{"sifra", r[0].trimmed()}, {"naziv", r[1].trimmed()}, {"konto_k", r[2].trimmed()}});
        // Only warehouses with an account get a key here, so a reader of default_accounts must
        // expect absent codes.
        if (!r[2].trimmed().isEmpty())
            defaults.insert(r[0].trimmed(), r[2].trimmed());
    }
    QJsonArray accounts;
    for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, naziv FROM s_kp ORDER BY sifra")))
        accounts.append(QJsonObject{{"sifra", r[0].trimmed()}, {"naziv", r[1].trimmed()}});
    return Reply::ok({{"magacini", warehouses}, {"konta", accounts}, {"default_accounts", defaults}});
}

// A chosen warehouse in its stored form, checked against the operator's bans; empty when none.
QString chosenWarehouse(RequestContext& ctx, sql::Database& db, const char* key)
{
    // A blank field is a valid answer and returns empty, while a code that matches no warehouse
    // ends in a 400. The stored spelling is returned instead of the typed one because kepBook
    // compares it with document codes by exact string equality.
    const QString typed = ctx.bodyString(QLatin1StringView(key));
    if (typed.trimmed().isEmpty())
        return QString();
    const std::optional<QString> stored = storedWarehouse(db, typed);
    if (!stored)
        throw HttpError(400, QStringLiteral("Magacin ne postoji: ") + typed.trimmed());
    requireWarehouse(ctx, db, *stored);
    return *stored;
}

int bodyWhole(RequestContext& ctx, const char* key)
{
    const QJsonValue v = ctx.body().value(QLatin1StringView(key));
    bool ok = false;
    const int n = v.isDouble() ? v.toInt(-1) : v.toString().trimmed().toInt(&ok);
    if ((v.isDouble() && n < 1) || (!v.isDouble() && (!ok || n < 1)))
        throw HttpError(400, QStringLiteral("Numeracija mora biti ceo broj veći od nule."));
    return n;
}

// KEP: one line per document of the two warehouses in the period, its selling value charged
// (inputs) or discharged (outputs); a transfer between the book's own warehouses moves nothing.
Reply kepBook(RequestContext& ctx, sql::Database& db)
{
    const QString goods = chosenWarehouse(ctx, db, "warehouse1");
    const QString products = chosenWarehouse(ctx, db, "warehouse2");
    if (goods.isEmpty() && products.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite magacin trgovačke robe."));
    const QDate from = robBodyDate(ctx, "datum_od");
    const QDate to = robBodyDate(ctx, "datum_do");
    if (to < from)
        throw HttpError(400, QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    const int firstRow = bodyWhole(ctx, "first_row");
    const int firstPage = bodyWhole(ctx, "first_page");
    const bool byOrder = ctx.bodyBool(QStringLiteral("by_order"));
    const bool returnsDebit = ctx.bodyBool(QStringLiteral("returns_debit"));
    const bool blankRows = ctx.bodyBool(QStringLiteral("blank_rows"));
    QStringList book;
    // The same warehouse chosen in both fields enters the book once, so its caption isn't
    // repeated.
    for (const QString& w : {goods, products})
        if (!w.isEmpty() && !book.contains(w))
            book << w;

    // Fetches documents of all dates and warehouses; the loop below does the filtering. The outer
    // joins keep documents lacking an order, partner or kind: the order date falls back to the
    // document date, the direction to I. Items arrive packed as quantity|price pairs, such as
    // 12|3.50;4|10.00, leaving the arithmetic to ZuvNumber instead of SQL.
    const auto docs = db.query(
        QStringLiteral("SELECT d.vrsta, d.sifoj, d.broj, d.datum, COALESCE(n.datum, d.datum), COALESCE(d.brdok, ''), d.sifpp, "
                       "COALESCE(k.smer, 'I'), COALESCE(k.naziv, d.vrsta), COALESCE(p.naziv, ''), "
                       "(SELECT GROUP_CONCAT(COALESCE(s.kolicina, '0') || '|' || COALESCE(s.cena, '0'), ';') FROM rob_stavke s WHERE s.vrsta = d.vrsta "
                       "AND s.sifoj = d.sifoj AND s.broj = d.broj) "
                       "FROM rob_dokumenti d LEFT JOIN rob_vrste_dok k ON k.vrsta = d.vrsta "
                       "LEFT JOIN r_nalog n ON TRIM(n.vnal) = TRIM(d.vnal) AND TRIM(n.brnal) = TRIM(d.nalog) "
                       "LEFT JOIN s_pp p ON p.sifra = d.sifpp ORDER BY d.datum, d.rowid"));
    struct Line
    {
        QString date, opis, opis2;
        ZuvNumber debit, credit;
    };
    QList<Line> lines;
    ZuvNumber returns = ZuvNumber::fromInt(0);
    const QString first = from.toString(Qt::ISODate), last = to.toString(Qt::ISODate);
    for (const QStringList& d : docs) {
        // ISO dates sort as text in calendar order, so string comparison suffices once left(10)
        // has cut off any time part. Both ends of the period are included.
        const QString date = (byOrder ? d[4] : d[3]).left(10);
        if (date < first || date > last)
            continue;
        const QString smer = d[7].trimmed();
        if (smer == u"N")
            continue;
        bool in = false;
        // For a transfer, d[1] is the giving warehouse and d[6] the receiving one. Equal flags
        // mean both are in the book or neither is, and the document is skipped. With only A in the
        // book, A to B is a discharge and B to A a charge.
        if (smer == u"P") {
            const bool out = book.contains(d[1]), into = book.contains(d[6]);
            if (out == into)
                continue;
            in = into;
        } else if (book.contains(d[1])) {
            in = smer == u"U";
        } else {
            // Other kinds count only through d[1]; there U charges and any other direction
            // discharges.
            continue;
        }
        ZuvNumber value = ZuvNumber::fromInt(0);
        for (const QString& item : d[10].split(u';', Qt::SkipEmptyParts)) {
            const QStringList qp = item.split(u'|');
            // Each item is rounded before it is added, so the sum matches rounded item values: two
            // items of 3 × 1.111 give 3.33 + 3.33 = 6.66, not 6.67.
            value = value + (robDecimal(qp.value(0)) * robDecimal(qp.value(1))).round(2);
        }
        Line line{date, d[8].trimmed() + u' ' + d[2].trimmed(), QString(), ZuvNumber::fromInt(0), ZuvNumber::fromInt(0)};
        QStringList second;
        if (!d[5].trimmed().isEmpty())
            second << d[5].trimmed();
        if (!d[9].trimmed().isEmpty())
            second << d[9].trimmed();
        line.opis2 = second.join(QStringLiteral(", "));
        // A customer's return is charged back, or taken off the discharge, as the firm keeps it.
        if (d[0].trimmed() == kCustomerReturn && in) {
            // The returns total grows in both modes. A return of 100 appears either as a debit of
            // 100 or as a credit of -100, and either way raises the balance by 100.
            returns = returns + value;
            if (returnsDebit)
                line.debit = value;
            else
                line.credit = ZuvNumber::fromInt(0) - value;
        } else {
            (in ? line.debit : line.credit) = value;
        }
        lines.append(line);
    }

    QJsonArray rows, pages, pageRows;
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = debit;
    int number = firstRow;
    // The page number is taken before the append, so with firstPage 5 the first page closed gets 5
    // and the next 6. Clearing pageRows starts the next page.
    const auto closePage = [&] {
        pages.append(QJsonObject{{"number", firstPage + static_cast<int>(pages.size())}, {"rows", pageRows}});
        pageRows = QJsonArray();
    };
    for (const Line& l : lines) {
        debit = debit + l.debit;
        credit = credit + l.credit;
        const QJsonObject row{{"brojac", number++}, {"datum", l.date}, {"opis", l.opis}, {"opis2", l.opis2},
                              {"zaduzenje", l.debit.fixed(2)}, {"razduzenje", l.credit.fixed(2)}};
        rows.append(row);
        pageRows.append(row);
        // Closing as soon as the page is full means 30 lines make exactly one page, with no empty
        // one after it.
        if (pageRows.size() == kKepPageRows)
            closePage();
    }
    // Pads only a started last page: 35 lines leave 5 rows and 25 blanks. Blanks go into pageRows
    // alone, so rows, numbering and totals are unaffected. A book without lines has no pages.
    if (!pageRows.isEmpty() && blankRows)
        while (pageRows.size() < kKepPageRows)
            pageRows.append(QJsonObject{{"brojac", QJsonValue()}, {"datum", QJsonValue()}, {"opis", ""}, {"opis2", ""},
                                        {"zaduzenje", QJsonValue()}, {"razduzenje", QJsonValue()}});
    if (!pageRows.isEmpty())
        closePage();

    // The lookup needs the stored code untrimmed; trimming is for display only.
    const auto caption = [&](const QString& w) {
        return w.trimmed() + QStringLiteral(" — ") + db.scalar(QStringLiteral("SELECT TRIM(naziv) FROM s_mag WHERE sifra = ?"), {w});
    };
    QStringList captions;
    for (const QString& w : book)
        captions << caption(w);
    const QJsonArray columns{QJsonObject{{"key", "brojac"}, {"title", "Red. br."}, {"numeric", false}},
                             QJsonObject{{"key", "datum"}, {"title", "Datum"}, {"numeric", false}},
                             QJsonObject{{"key", "opis"}, {"title", "Opis knjiženja"}, {"numeric", false}},
                             QJsonObject{{"key", "zaduzenje"}, {"title", "Zaduženje"}, {"numeric", true}},
                             QJsonObject{{"key", "razduzenje"}, {"title", "Razduženje"}, {"numeric", true}}};
    // The returns figure is informative: its amount is already inside the totals and must not be
    // added again.
    return Reply::ok({{"rows", rows},
                      {"columns", columns},
                      {"totals", QJsonObject{{"zaduzenje", debit.fixed(2)}, {"razduzenje", credit.fixed(2)},
                                             {"saldo", (debit - credit).fixed(2)}}},
                      {"pages", pages},
                      {"returns", returns.fixed(2)},
                      {"warehouse_caption", captions.join(QStringLiteral(", "))}});
}

// POST /rob/operativni: the report code in the body picks the report.
Reply operationalReport(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const QString code = ctx.bodyString(QStringLiteral("report")).trimmed();
    if (code == u"KEP")
        return kepBook(ctx, db);
    if (robIsProductionReport(code))
        return robProductionReport(ctx, db, code);
    throw HttpError(400, QStringLiteral("Nepoznat operativni izveštaj: ") + code);
}

} // namespace

// The handlers check the goods permission themselves through requireGoodsRead, in addition to the
// Access::Firm given here.
ZUV_SERVER_ROUTES(rob_operational)
{
    routes.get(QStringLiteral("/rob/operativni/init"), Access::Firm, operationalInit);
    routes.post(QStringLiteral("/rob/operativni"), Access::Firm, operationalReport, {Lane::Long});
}
