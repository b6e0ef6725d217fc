// The financial document search of the operational page: the ledger's lines found by document
// number (the operator's own wildcards, always bound), a part of the booking text, an amount range,
// account, partner and order kind; and the lines of one found order. Only the order kinds the
// operator may use are read.

#include "appserver/finance/fin_support.h"

#include "appserver/http/request_context.h"
#include "appserver/http/zuv_server_routes.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// An amount bound of the search: empty is none; a comma is the decimal sign as typed on screen.
std::optional<ZuvNumber> amountBound(RequestContext& ctx, const char* key)
{
    QString text = ctx.bodyString(QLatin1StringView(key)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // With a comma present, dots are taken as thousands separators: "1.234,50" becomes "1234.50".
    // Without a comma a dot stays the decimal sign, so "1234.50" is accepted while "1.234" fails
    // the pattern below for its three decimals.
    if (text.contains(u',')) {
        text.remove(u'.');
        text.replace(u',', u'.');
    }
    // Allows a sign, up to fifteen whole digits and at most two decimals, so the parser is reached
    // only with a plain number. Being static, the expression is built once.
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,15}(\\.\\d{1,2})?$"));
    // The message quotes the text as it was typed, not the rewritten form.
    if (!number.match(text).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan iznos: ") + ctx.bodyString(QLatin1StringView(key)).trimmed());
    return ZuvNumber::parse(text);
}

// GET /fin/pretraga/init: the accounts, partners and order kinds of the filters.
Reply searchInit(RequestContext& ctx)
{
    requireFinance(ctx, true);
    sql::Database& db = financeDb(ctx);
    QJsonArray accounts, partners, kinds;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_kp ORDER BY sifra")))
        accounts.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    // A firm's database may lack the partner table; the filter then gets an empty list instead of
    // a failing query.
    if (db.tableExists(QStringLiteral("s_pp")))
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_pp ORDER BY sifra")))
            partners.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    // No value means the operator is not restricted and sees every kind. A list, even an empty
    // one, admits only what it contains.
    const std::optional<QStringList> allowed = finAllowedKinds(ctx);
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(vnal), TRIM(naziv) FROM f_vnal ORDER BY vnal")))
        if (!allowed || allowed->contains(r[0]))
            kinds.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    // The warehouse list is part of the answer but is always empty here.
    return Reply::ok({{"magacini", QJsonArray()}, {"konta", accounts}, {"partneri", partners}, {"nalozi", kinds}});
}

// Built once and returned by reference. The keys have to match those of the row objects that
// search() builds.
const QJsonArray& searchColumns()
{
    static const QJsonArray columns{QJsonObject{{"key", "nalog"}, {"title", "Nalog"}, {"numeric", false}},
                                    QJsonObject{{"key", "datum"}, {"title", "Datum"}, {"numeric", false}},
                                    QJsonObject{{"key", "brdok"}, {"title", "Broj dokumenta"}, {"numeric", false}},
                                    QJsonObject{{"key", "konto"}, {"title", "Konto"}, {"numeric", false}},
                                    QJsonObject{{"key", "partner"}, {"title", "Partner"}, {"numeric", false}},
                                    QJsonObject{{"key", "opis"}, {"title", "Opis"}, {"numeric", false}},
                                    QJsonObject{{"key", "duguje"}, {"title", "Duguje"}, {"numeric", true}},
                                    QJsonObject{{"key", "potrazuje"}, {"title", "Potražuje"}, {"numeric", true}}};
    return columns;
}

// POST /fin/pretraga: the period's ledger lines that match every filter given, each naming its order.
Reply search(RequestContext& ctx)
{
    requireFinance(ctx, true);
    sql::Database& db = financeDb(ctx);
    const QDate from = finBodyDate(ctx, "datum_od");
    const QDate to = finBodyDate(ctx, "datum_do");
    if (to < from)
        throw HttpError(400, QStringLiteral("Datum do mora biti veći ili jednak datumu od."));
    const std::optional<ZuvNumber> least = amountBound(ctx, "amount_from");
    const std::optional<ZuvNumber> most = amountBound(ctx, "amount_to");
    const QString kind = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    // A kind asked for by name is checked up front. With no kind given, lines of kinds that are
    // not allowed are left out in the loop instead.
    if (!kind.isEmpty())
        finRequireKind(ctx, kind);
    const std::optional<QStringList> allowed = finAllowedKinds(ctx);
    // Not every ledger has the opis column. Without it the text comes back empty and the
    // description filter is not applied, since naming the column would make the query fail.
    const bool withText = db.columns(QStringLiteral("fin_glk")).contains(QStringLiteral("opis"));

    // The loop reads the columns by position, from r[0] for the kind to r[10] for the credit, so a
    // new column belongs at the end. The left joins keep lines that have no order row or no
    // partner. An order is matched by its nalog, or by brnal when nalog is blank. WHERE 1 = 1 lets
    // each filter below simply append its own AND.
    QString sql = QStringLiteral("SELECT TRIM(g.vnal), TRIM(g.nalog), g.datum, COALESCE(n.datum, g.datum), TRIM(g.brdok), TRIM(g.konto), "
                                 "TRIM(g.subanal), COALESCE(p.naziv, ''), %1, g.dug, g.pot FROM fin_glk g "
                                 "LEFT JOIN f_nalog n ON TRIM(n.vnal) = TRIM(g.vnal) AND %2 = TRIM(g.nalog) "
                                 "LEFT JOIN s_pp p ON TRIM(p.sifra) = TRIM(g.subanal) AND TRIM(g.subanal) <> '' WHERE 1 = 1")
                      .arg(withText ? QStringLiteral("COALESCE(g.opis, '')") : QStringLiteral("''"),
                           QStringLiteral("TRIM(CASE WHEN TRIM(n.nalog) <> '' THEN n.nalog ELSE n.brnal END)"));
    // Both replacements have to match the query text above exactly, down to the trailing space. If
    // that text is edited without these, the join on the absent table stays and the query fails.
    if (!db.tableExists(QStringLiteral("s_pp")))
        sql.replace(QStringLiteral("COALESCE(p.naziv, '')"), QStringLiteral("''"))
            .replace(QStringLiteral("LEFT JOIN s_pp p ON TRIM(p.sifra) = TRIM(g.subanal) AND TRIM(g.subanal) <> '' "), QString());
    // Values are appended in step with their conditions, because the placeholders are bound by
    // position.
    QVariantList args;
    // The number as the operator typed it, with his own wildcards; bound, never spliced.
    const QString number = ctx.bodyString(QStringLiteral("brdok")).trimmed();
    if (!number.isEmpty()) {
        // No percent signs are added, so "12" finds only the number 12, while "12%" also finds 120
        // and 12/A.
        sql += QStringLiteral(" AND TRIM(g.brdok) LIKE ?");
        args << number;
    }
    const QString text = ctx.bodyString(QStringLiteral("description")).trimmed();
    if (!text.isEmpty() && withText) {
        sql += QStringLiteral(" AND g.opis LIKE ? ESCAPE '\\'");
        // Here the typed text goes through likeText, and the only wildcards meant are the two
        // added around it, which let it match anywhere in the booking text.
        args << u'%' + support::likeText(text) + u'%';
    }
    // An account chosen takes its analytic accounts along.
    const QString account = ctx.bodyString(QStringLiteral("account")).trimmed();
    if (!account.isEmpty()) {
        sql += QStringLiteral(" AND TRIM(g.konto) LIKE ? ESCAPE '\\'");
        // For example, 54 becomes 54% and finds 54, 540 and 5400.
        args << support::likeText(account) + u'%';
    }
    const QString partner = ctx.bodyString(QStringLiteral("partner")).trimmed();
    if (!partner.isEmpty()) {
        // Unlike the account, a partner has to match in full, so 12 does not bring in 120.
        sql += QStringLiteral(" AND TRIM(g.subanal) = ?");
        args << partner;
    }
    sql += QStringLiteral(" ORDER BY g.datum, g.id");
    // Chooses the date that is held against the period: the order's, r[3], or the line's own,
    // r[2]. A line of 30 January in an order dated 5 February is found in January without this
    // flag and in February with it. A line without an order row falls back to its own date.
    const bool byOrderDate = ctx.bodyBool(QStringLiteral("sort_date"));
    const QString first = from.toString(Qt::ISODate), last = to.toString(Qt::ISODate);
    QJsonArray rows;
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = debit;
    for (const QStringList& r : db.query(sql, args)) {
        // The first ten characters are the ISO date without any time part, and ISO dates compare
        // correctly as text. Both ends of the period are included.
        const QString date = (byOrderDate ? r[3] : r[2]).left(10);
        if (date < first || date > last)
            continue;
        // Runs before the totals are added up, so lines of kinds the operator may not use do not
        // show in the sums either.
        if ((!kind.isEmpty() && r[0] != kind) || (allowed && !allowed->contains(r[0])))
            continue;
        const ZuvNumber d = finLedgerAmount(r[9]), c = finLedgerAmount(r[10]);
        // A line's amount is the side it stands on.
        const ZuvNumber value = d.isZero() ? c : d;
        // Both bounds are inclusive and the comparison keeps the sign: from 100 to 200 takes in
        // 100.00 and 200.00, while a reversal of -50.00 falls below a lower bound of 0.
        if ((least && value < *least) || (most && value > *most))
            continue;
        // Added only after every filter has passed, so the totals are those of the rows returned.
        debit = debit + d;
        credit = credit + c;
        // The kind and number are also sent separately, because the contents route takes them back
        // as order_type and order_number; the joined form, such as 20-840, is for display.
        rows.append(QJsonObject{{"order_type", r[0]},
                                {"order_number", r[1]},
                                {"nalog", r[0] + u'-' + r[1]},
                                {"datum", r[2].left(10)},
                                {"brdok", r[4]},
                                {"konto", r[5]},
                                {"partner", (r[6] + u' ' + r[7].trimmed()).trimmed()},
                                {"opis", r[8].trimmed()},
                                {"duguje", d.fixed(2)},
                                {"potrazuje", c.fixed(2)},
                                {"payment", false}});
    }
    return Reply::ok({{"rows", rows},
                      {"columns", searchColumns()},
                      {"totals", QJsonObject{{"duguje", debit.fixed(2)}, {"potrazuje", credit.fixed(2)}}},
                      {"advance_balance", QJsonValue()}});
}

// POST /fin/pretraga/sadrzaj: every line of one found order.
Reply contents(RequestContext& ctx)
{
    requireFinance(ctx, true);
    sql::Database& db = financeDb(ctx);
    const QString vnal = ctx.bodyString(QStringLiteral("order_type")).trimmed();
    const QString nalog = ctx.bodyString(QStringLiteral("order_number")).trimmed();
    // A blank kind or number gets the same answer as an order that is not found.
    if (vnal.isEmpty() || nalog.isEmpty())
        throw HttpError(404, QStringLiteral("Nalog ne postoji."));
    // The kind comes from the request and need not stem from a search, so the operator's right to
    // it is checked again here.
    finRequireKind(ctx, vnal);
    const bool withText = db.columns(QStringLiteral("fin_glk")).contains(QStringLiteral("opis"));
    // The account name comes from a subquery, not a join, so a line whose account is missing from
    // the chart still appears with an empty name, and a duplicate chart row cannot double a line.
    const auto lines = db.query(QStringLiteral("SELECT rbr, TRIM(konto), COALESCE((SELECT TRIM(naziv) FROM s_kp WHERE TRIM(sifra) = TRIM(g.konto)), ''), "
                                               "TRIM(subanal), TRIM(brdok), datum, %1, dug, pot FROM fin_glk g WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? "
                                               "ORDER BY rbr, id")
                                    .arg(withText ? QStringLiteral("COALESCE(opis, '')") : QStringLiteral("''")),
                                {vnal, nalog});
    // Only the ledger is read, so an order without lines is answered as not found.
    if (lines.isEmpty())
        throw HttpError(404, QStringLiteral("Nalog ne postoji."));
    QJsonArray rows;
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = debit;
    for (const QStringList& r : lines) {
        const ZuvNumber d = finLedgerAmount(r[7]), c = finLedgerAmount(r[8]);
        debit = debit + d;
        credit = credit + c;
        rows.append(QJsonObject{{"brojac", r[0].toInt()}, {"konto", r[1]}, {"naziv", r[2]}, {"partner", r[3]}, {"brdok", r[4]},
                                {"datum", r[5].left(10)}, {"opis", r[6].trimmed()}, {"duguje", d.fixed(2)}, {"potrazuje", c.fixed(2)}});
    }
    // The keys have to match those of the row objects built above, as the two travel together in
    // the answer.
    const QJsonArray columns{QJsonObject{{"key", "brojac"}, {"title", "Rbr"}, {"numeric", false}},
                             QJsonObject{{"key", "konto"}, {"title", "Konto"}, {"numeric", false}},
                             QJsonObject{{"key", "naziv"}, {"title", "Naziv konta"}, {"numeric", false}},
                             QJsonObject{{"key", "partner"}, {"title", "Partner"}, {"numeric", false}},
                             QJsonObject{{"key", "brdok"}, {"title", "Broj dokumenta"}, {"numeric", false}},
                             QJsonObject{{"key", "datum"}, {"title", "Datum"}, {"numeric", false}},
                             QJsonObject{{"key", "opis"}, {"title", "Opis"}, {"numeric", false}},
                             QJsonObject{{"key", "duguje"}, {"title", "Duguje"}, {"numeric", true}},
                             QJsonObject{{"key", "potrazuje"}, {"title", "Potražuje"}, {"numeric", true}}};
    return Reply::ok({{"rows", rows},
                      {"columns", columns},
                      {"totals", QJsonObject{{"duguje", debit.fixed(2)}, {"potrazuje", credit.fixed(2)}}}});
}

} // namespace

ZUV_SERVER_ROUTES(fin_search)
{
    routes.get(QStringLiteral("/fin/pretraga/init"), Access::Firm, searchInit);
    // The query reads ledger lines of any date and the loop applies the period, so this is the
    // heaviest of the three routes and the one placed in the long lane.
    routes.post(QStringLiteral("/fin/pretraga"), Access::Firm, search, {Lane::Long});
    routes.post(QStringLiteral("/fin/pretraga/sadrzaj"), Access::Firm, contents);
}
