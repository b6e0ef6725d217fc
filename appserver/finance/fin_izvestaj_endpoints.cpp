// The finance ledger reports over the one ledger fin_glk (goods, automatic and bank postings count
// as finance's own lines): the start data (/fin/init), the lookups of the report pages and
// /fin/izvestaj with the trial balance (by account, class totals and subtotals, or the user's
// special accounts evaluated here by the workstation's own parser, never as SQL), the analytical
// card and the partner card; the partner reports are in fin_partner_izvestaj_endpoints.cpp.
// Amounts are summed exactly and sent as decimal text. Every route needs the finance reports ("f")
// or finance ("F"); an operator restricted to a sales representative gets only the partner
// reports, for that representative's partners.

#include "appserver/finance/fin_izvestaj_support.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"
#include "finance/reports/rules/fin_report_rules.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_ordered_json.h"

#include <QJsonArray>

#include <map>
#include <vector>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::fin_reports;
using zuv::finance::FinAccountSum;
using zuv::finance::FinFormulaTerm;

namespace {

// ---- /fin/init and the lookups ----

Reply initRoute(RequestContext& ctx)
{
    // The permission check comes first, so an operator without the reports is refused before this
    // route reads anything of the firm's. The other lookups below keep the same order.
    requireReports(ctx);
    sql::Database& db = financeDb(ctx);
    const QString komer = operatorKomer(ctx);
    // The flag is derived from the same text that is sent as operator_komer, so the two cannot
    // disagree: an empty representative means an unrestricted operator.
    return Reply::ok({{"glk_psnal", glkPsnal(db)}, {"glk_oj", glkOj(db)}, {"operator_komer", komer}, {"restricted_by_komer", !komer.isEmpty()}});
}

// Reads "limit" as a positive row count. A missing, non-numeric, zero or negative value gives the
// fallback, and a larger one is cut to the most allowed. With 200 and 1000, "5000" gives 1000 and
// "-3" gives 200; "99999999999" does not fit an int, so it gives 200 as well.
int limitOf(RequestContext& ctx, int fallback, int most)
{
    bool ok = false;
    const int n = ctx.query(QStringLiteral("limit")).toInt(&ok);
    return ok && n > 0 ? std::min(n, most) : fallback;
}

// Turns the search text into a "contains" pattern in which the user's own wildcards are plain
// characters: "10%" becomes "%10\%%". A query using it must say ESCAPE '\', or the added
// backslashes would be searched for literally. An empty search gives "%%", which matches any text.
QString likeOf(const QString& search)
{
    QString s = search.trimmed();
    // The backslash has to be doubled first. Done last, it would also double the backslashes just
    // put before % and _, and those would act as wildcards again.
    s.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return u'%' + s + u'%';
}

Reply vrsteRoute(RequestContext& ctx)
{
    requireReports(ctx);
    sql::Database& db = financeDb(ctx);
    QJsonArray rows;
    // The numbered ?1 stands in two places but is bound once, so the pattern filters on both the
    // code and the name.
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(vnal), TRIM(naziv) FROM f_vnal WHERE TRIM(vnal) LIKE ?1 ESCAPE '\\' "
                                                        "OR naziv LIKE ?1 ESCAPE '\\' ORDER BY TRIM(vnal) LIMIT ?2"),
                                         {likeOf(ctx.query(QStringLiteral("search"))), limitOf(ctx, 200, 1000)}))
        rows.append(QJsonObject{{"vnal", r[0]}, {"naziv", r[1]}});
    return Reply::ok({{"rows", rows}});
}

// Analytic accounts: no account of the chart under them. Partner accounts: analytic, taking a
// partner as their subanalytic (the chart's kind "4", or lines that carry one).
Reply kontniPlanRoute(RequestContext& ctx)
{
    requireReports(ctx);
    sql::Database& db = financeDb(ctx);
    const bool partnerOnly = ctx.query(QStringLiteral("partner_only")) == u"true";
    // partner_only implies analytic_only, so the page need not send both.
    const bool analyticOnly = ctx.query(QStringLiteral("analytic_only")) == u"true" || partnerOnly;
    QString komer = ctx.query(QStringLiteral("komer")).trimmed();
    // A restricted operator's own representative replaces whatever the request names, so the query
    // string cannot widen the list beyond his partners.
    if (!operatorKomer(ctx).isEmpty())
        komer = operatorKomer(ctx);
    // The condition is put together from fixed pieces of SQL only; what the user typed goes in
    // through ?1 (search), ?2 (limit) and ?3 (representative).
    QString where = QStringLiteral("(TRIM(k.sifra) LIKE ?1 ESCAPE '\\' OR k.naziv LIKE ?1 ESCAPE '\\')");
    // The "_" demands at least one more character, so an account does not count as its own child:
    // 2410 is dropped when 24101 exists, but not because of 2410 itself.
    if (analyticOnly)
        where += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM s_kp u WHERE TRIM(u.sifra) LIKE TRIM(k.sifra) || '_%')");
    if (partnerOnly)
        where += QStringLiteral(" AND (SUBSTR(TRIM(k.fax), 1, 1) = '4' OR EXISTS (SELECT 1 FROM fin_glk g WHERE TRIM(g.konto) = TRIM(k.sifra) "
                                "AND TRIM(g.subanal) <> '' AND TRIM(g.subanal) IN (SELECT TRIM(sifra) FROM s_pp)))");
    QVariantList args{likeOf(ctx.query(QStringLiteral("search"))), limitOf(ctx, 500, 5000)};
    // The third value is bound together with the condition that uses it, so the number of
    // arguments keeps matching the placeholders in the text.
    if (!komer.isEmpty()) {
        where += QStringLiteral(" AND EXISTS (SELECT 1 FROM fin_glk g JOIN s_pp p ON TRIM(p.sifra) = TRIM(g.subanal) "
                                "WHERE TRIM(g.konto) = TRIM(k.sifra) AND TRIM(p.komer) = ?3)");
        args << komer;
    }
    QJsonArray rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(k.sifra), TRIM(k.naziv) FROM s_kp k WHERE ") + where
                                             + QStringLiteral(" ORDER BY TRIM(k.sifra) LIMIT ?2"),
                                         args))
        rows.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    return Reply::ok({{"rows", rows}});
}

Reply komercijalistiRoute(RequestContext& ctx)
{
    requireReports(ctx);
    sql::Database& db = financeDb(ctx);
    const QString komer = operatorKomer(ctx);
    QJsonArray rows;
    // An empty ?1 makes the first test true for each row, so an unrestricted operator gets the
    // whole list; otherwise just the row of his own representative is left.
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_kom WHERE ?1 = '' OR TRIM(sifra) = ?1 ORDER BY TRIM(sifra)"),
                                         {komer}))
        rows.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}});
    return Reply::ok({{"rows", rows}});
}

Reply partneriRoute(RequestContext& ctx)
{
    requireReports(ctx);
    sql::Database& db = financeDb(ctx);
    const QString konto = ctx.query(QStringLiteral("konto")).trimmed();
    if (konto.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje konto."));
    const QString komer = operatorKomer(ctx);
    QJsonArray rows;
    // Partners are found through the ledger: only those with a line on this account are offered.
    // The code is sent as stored while the comparisons trim it; the card trims the code it
    // receives, so both forms reach the same lines.
    for (const QStringList& r : db.query(
             QStringLiteral("SELECT p.sifra, TRIM(p.naziv), TRIM(p.email) FROM s_pp p WHERE TRIM(p.sifra) IN "
                            "(SELECT DISTINCT TRIM(subanal) FROM fin_glk WHERE TRIM(konto) = ?1 AND TRIM(subanal) <> '') "
                            "AND (?2 = '' OR TRIM(p.komer) = ?2) AND (TRIM(p.sifra) LIKE ?3 ESCAPE '\\' OR p.naziv LIKE ?3 ESCAPE '\\') "
                            "ORDER BY TRIM(p.sifra) LIMIT ?4"),
             {konto, komer, likeOf(ctx.query(QStringLiteral("search"))), limitOf(ctx, 500, 5000)}))
        rows.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1]}, {"email", r[2]}});
    return Reply::ok({{"rows", rows}});
}

// ---- the trial balance ----

struct AccountLine
{
    FinBalance balance;
    // Number of turnover lines. sumLedger leaves opening lines out, so an account with nothing but
    // an opening balance has 0 here, and accountRows relies on that when hiding zero accounts.
    qint64 brojac = 0;
};

// Result of the single pass over the ledger. Both accountRows and specialRows work from it without
// reading the ledger again.
struct LedgerSums
{
    // The sorted order matters: specialRows walks neighbouring keys that share a beginning, which
    // a hash would scatter.
    std::map<QString, AccountLine> accounts; // by trimmed account
    // The orders still being entered among the lines summed: kind and number -> debit, credit.
    std::map<std::pair<QString, QString>, std::pair<ZuvDecimal, ZuvDecimal>> drafts;
};

// The ledger summed by account over the period: the opening-balance kind and everything before
// the period count as the opening balance, the rest of the period as turnover.
LedgerSums sumLedger(sql::Database& db, const Period& p, bool byOrderDate, const QString& vnal, const QString& psnal)
{
    LedgerSums sums;
    const LineDate dates = lineDate(db, byOrderDate);
    // By order date a line dated after the period may still belong to it: all lines are read then.
    sql::Statement st(db, QStringLiteral("SELECT TRIM(konto), TRIM(vnal), TRIM(nalog), datum, dug, pot, TRIM(COALESCE(status, '')) FROM fin_glk "
                                         "WHERE (?1 OR datum <= ?2) AND (?3 = '' OR TRIM(vnal) = ?3)"));
    st.bindAll({byOrderDate ? 1 : 0, p.to.toString(Qt::ISODate), vnal});
    // Dates are compared as ISO text, which sorts as the dates do: "2026-02-01" comes before
    // "2026-12-31".
    const QString from = p.from.toString(Qt::ISODate);
    const QString to = p.to.toString(Qt::ISODate);
    QString lastKonto;
    // Remembers the account of the previous line to save a lookup on runs of equal accounts. The
    // pointer stays valid while others are added, because std::map does not move its elements, and
    // lines in any order still sum correctly.
    AccountLine* a = nullptr;
    while (st.step()) {
        const QString date = dates.of(st.text(1), st.text(2), st.text(3));
        // The end of the period is tested again on the date that counts, since by order date the
        // query let all lines through. The test stands before the draft sums, so those cover just
        // the lines that are summed.
        if (date > to)
            continue;
        const QString konto = st.text(0);
        if (!a || konto != lastKonto) {
            a = &sums.accounts[konto];
            lastKonto = konto;
        }
        // The opening kind counts as opening whatever its date within the period; with no such
        // kind set, the date alone decides. For a period from 01.02. a line of 15.01. is opening,
        // and so is one of the opening kind dated 01.02.
        const bool opening = (!psnal.isEmpty() && st.text(1) == psnal) || date < from;
        const ZuvDecimal dug = stored(st.text(4));
        const ZuvDecimal pot = stored(st.text(5));
        // Any status other than "*" marks an order still being entered; a missing status was read
        // as empty text and so counts as one too. The amounts go into the account sums all the
        // same.
        if (st.text(6) != u"*") {
            auto& draft = sums.drafts[{st.text(1), st.text(2)}];
            draft.first = draft.first + dug;
            draft.second = draft.second + pot;
        }
        if (opening) {
            a->balance.psDug = a->balance.psDug + dug;
            a->balance.psPot = a->balance.psPot + pot;
        } else {
            a->balance.prDug = a->balance.prDug + dug;
            a->balance.prPot = a->balance.prPot + pot;
            ++a->brojac;
        }
    }
    return sums;
}

// Account names by trimmed code. An account missing from the chart yields an empty name when
// looked up, so its row is still shown, without a name.
QHash<QString, QString> chartNames(sql::Database& db)
{
    QHash<QString, QString> names;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_kp")))
        names.insert(r[0], r[1]);
    return names;
}

// Brings an account bound to the form the ledger accounts are compared in: " 20 " becomes "20". An
// empty result means no bound on that side.
QString bilansAccount(RequestContext& ctx, const char* key)
{
    return ctx.bodyString(QLatin1StringView(key)).trimmed().toUpper();
}

// Works in two passes: the accounts in range are gathered, then walked in order while running
// groups collect them. With groups and classes on, 2410, 2411 and 2700 give the rows 2410, 2411,
// total 24, 2700, total 27, total class 2.
QJsonArray accountRows(RequestContext& ctx, sql::Database& db, const LedgerSums& sums)
{
    const QString od = bilansAccount(ctx, "konto_od");
    const QString doo = bilansAccount(ctx, "konto_do");
    const bool synthetic = ctx.bodyBool(QStringLiteral("na_nivou_sintetike"));
    const bool classes = ctx.bodyBool(QStringLiteral("prikaz_totala_po_klasama"));
    const bool ignoreZero = ctx.bodyBool(QStringLiteral("ignorisi_konta_na_nuli"));
    QList<int> levels; // deepest first: a group closes inside out
    // Each option stands for the number of leading characters its subtotal groups by. The order of
    // this list becomes the closing order, so it must stay from 5 down to 2.
    for (const auto& [key, level] : {std::pair{"prikaz_podtotala_na_5_tom_nivou", 5}, std::pair{"prikaz_podtotala_na_4_tom_nivou", 4},
                                     std::pair{"prikaz_podtotala_po_sintetici", 3}, std::pair{"prikaz_podtotala_po_grupama", 2}})
        if (ctx.bodyBool(QLatin1StringView(key)))
            levels << level;
    const QHash<QString, QString> names = chartNames(db);

    // The accounts in range, on the synthetic level when asked.
    std::map<QString, AccountLine> shown;
    for (const auto& [konto, line] : sums.accounts) {
        const QString k = konto.toUpper();
        // The upper bound takes in everything that begins with it: with konto_do "24", 2410 is
        // kept although it sorts after "24", while 25 is left out.
        if ((!od.isEmpty() && k < od) || (!doo.isEmpty() && k > doo && !k.startsWith(doo)))
            continue;
        // On the synthetic level accounts with the same first three characters add up in one line,
        // 2410 and 2411 both in 241. The range was tested on the full account before this, so
        // konto_do "2410" leaves 2411 out of that 241.
        AccountLine& s = shown[synthetic ? konto.left(3) : konto];
        s.balance += line.balance;
        s.brojac += line.brojac;
    }
    QJsonArray rows;
    struct Group
    {
        QString prefix;
        AccountLine sum;
        int accounts = 0;
    };
    std::map<int, Group> open; // level (1 = class) → its running group
    // Writes the total of one running group and forgets the group; a level with none open is left
    // alone. Level 1 gives a class row, the others an italic subtotal carrying the chart's name
    // when there is one.
    const auto close = [&](int level) {
        auto it = open.find(level);
        if (it == open.end())
            return;
        const Group& g = it->second;
        if (g.accounts > 0) {
            QJsonObject r = level == 1 ? lineRow(g.prefix, QStringLiteral("Ukupno klasa ") + g.prefix, g.sum.balance, g.sum.brojac, "klasa")
                                       : lineRow(g.prefix, QStringLiteral("Ukupno ") + g.prefix
                                                               + (names.value(g.prefix).isEmpty() ? QString() : QStringLiteral(" - ") + names.value(g.prefix)),
                                                 g.sum.balance, g.sum.brojac, "podtotal");
            r.insert(QStringLiteral("bold"), true);
            r.insert(QStringLiteral("italic"), level != 1);
            rows.append(r);
        }
        // Erased last, because g refers to this element while the row is being built.
        open.erase(it);
    };
    // The class goes in after the subtotal levels, so its total is written below the subtotals it
    // contains.
    QList<int> all = levels;
    if (classes)
        all << 1;
    for (const auto& [konto, line] : shown) {
        // Hides accounts that had turnover and ended at zero; one with opening lines alone has a
        // count of 0 and stays. The skip comes before the groups, so totals add up from the rows
        // that are shown.
        if (ignoreZero && line.brojac > 0 && line.balance.saldo().isZero())
            continue;
        // Groups this account does not belong to end before it, the deepest first.
        for (int level : all)
            if (open.count(level) && !konto.startsWith(open[level].prefix))
                close(level);
        for (int level : all) {
            // For level 3 the account 241 is passed over and 2410 is counted. The class is exempt,
            // so even a one-character account enters its class total. On the synthetic level
            // accounts have at most three characters, so levels 3 to 5 give no rows.
            if (konto.size() <= level && level != 1)
                continue; // the account is that level itself: no subtotal of one
            if (!open.count(level))
                open[level] = Group{konto.left(level), {}, 0};
            Group& g = open[level];
            g.sum.balance += line.balance;
            g.sum.brojac += line.brojac;
            ++g.accounts;
        }
        // Written after the account joined its groups but before any of them closes, which puts
        // each total below its accounts.
        rows.append(lineRow(konto, names.value(konto), line.balance, line.brojac, "konto"));
    }
    // No later account is left to end the groups still open, so they are closed here, again from
    // the deepest.
    for (int level : all)
        close(level);
    return rows;
}

// Rows of the user's own list. The formulas are evaluated by finEvaluatePosebnaKonta, which asks
// the callback below for the sums behind each account term; nothing the user typed reaches a
// query.
QJsonArray specialRows(RequestContext& ctx, sql::Database& db, const LedgerSums& sums, QStringList& warnings)
{
    const QJsonArray sent = ctx.bodyArray(QStringLiteral("posebna_konta"));
    if (sent.isEmpty())
        throw HttpError(400, QStringLiteral("Označena su posebna konta, ali lista konta je prazna."));
    finance::FinPosebnaKonta list;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        finance::FinPosebnoKonto item = finance::FinPosebnoKonto::fromJson(sent.at(i), int(i + 1));
        // The row number is taken from the position in the list, from 1, whatever was sent.
        // Formulas refer to rows by it, as "1$" does to the first row.
        item.rbr = int(i + 1);
        list.append(item);
    }
    const QHash<QString, QString> names = chartNames(db);
    QList<finance::FinPosebniRed> evaluated;
    try {
        evaluated = finance::finEvaluatePosebnaKonta(list, [&sums](const FinFormulaTerm& t) {
            FinAccountSum s;
            // Accounts that begin alike are neighbours in the sorted map, so the walk starts at
            // the first possible one and ends at the first that no longer fits: for code 6 it ends
            // at the first account of class 7.
            for (auto it = sums.accounts.lower_bound(t.code); it != sums.accounts.end(); ++it) {
                const QString k = it->first.toUpper();
                if (!k.startsWith(t.code))
                    break;
                // An exact term takes the one account equal to its code; other terms take every
                // account beginning with it.
                if (t.kind == FinFormulaTerm::Kind::Exact && k != t.code)
                    continue;
                s.balance += it->second.balance;
                s.brojac += it->second.brojac;
            }
            return s;
        });
    } catch (const AppError& e) {
        // A formula that cannot be evaluated, such as rows calling each other in a circle, is the
        // request's error, so it is answered with 400 and the evaluator's own message.
        throw HttpError(400, e.message());
    }
    QJsonArray rows;
    for (const finance::FinPosebniRed& r : evaluated) {
        if (!r.shown)
            continue;
        const finance::FinPosebnoKonto& item = *r.item;
        QString naziv = item.opis;
        // A row without a description borrows the chart's name if it stands for a single account.
        // The search for "-" starts at the second character, so a leading sign is allowed: "-6#"
        // is looked up as 6, while "6#-5#" stays without a name.
        if (naziv.isEmpty() && !item.konto.contains(u'$') && !item.konto.contains(u'+') && item.konto.indexOf(u'-', 1) < 0)
            naziv = names.value(QString(item.konto).remove(u'%').remove(u'#').remove(u'-'));
        FinBalance b;
        // Each net goes to one side: an opening net of -150.00 gives 0.00 debit and 150.00 credit.
        b.psDug = positive(r.psNet);
        b.psPot = positive(-r.psNet);
        b.prDug = positive(r.prNet);
        b.prPot = positive(-r.prNet);
        // Adding the columns of b would show an opening net of 100 and a turnover net of -40 as
        // 100 against 40. The total and balance fields are therefore replaced below by the net of
        // 60 on the debit side.
        QJsonObject row = lineRow(item.konto, naziv, b, r.brojac, r.blank ? "prazan" : "posebno");
        // A formula's total is its net, on the side it falls.
        row.insert(QStringLiteral("t_dug"), money(positive(r.tNet)));
        row.insert(QStringLiteral("t_pot"), money(positive(-r.tNet)));
        row.insert(QStringLiteral("s_dug"), money(positive(r.tNet)));
        row.insert(QStringLiteral("s_pot"), money(positive(-r.tNet)));
        // A blank row is a separator: its amounts are all zero and its name is exactly the
        // description sent, even when that is empty.
        if (r.blank) {
            for (const char* key : {"ps_dug", "ps_pot", "pr_dug", "pr_pot", "t_dug", "t_pot", "s_dug", "s_pot"})
                row.insert(QLatin1StringView(key), QStringLiteral("0.00"));
            row.insert(QStringLiteral("naziv"), item.opis);
        }
        row.insert(QStringLiteral("show_ps"), item.showPs);
        row.insert(QStringLiteral("show_promet"), item.showPromet);
        row.insert(QStringLiteral("show_ukupno"), item.showUkupno);
        row.insert(QStringLiteral("text_color"), item.textColor);
        row.insert(QStringLiteral("bold"), item.bold);
        row.insert(QStringLiteral("italic"), item.italic);
        rows.append(row);
    }
    // Explains an empty table to the user: the list was evaluated, but none of its conditions
    // held.
    if (rows.isEmpty())
        warnings << QStringLiteral("Nijedan red liste posebnih konta nije ispunio svoj uslov prikaza.");
    return rows;
}

Reply brutoBilans(RequestContext& ctx)
{
    // The sums run over all partners, so an operator tied to one representative is refused before
    // the ledger is read.
    refuseRestricted(ctx);
    sql::Database& db = financeDb(ctx);
    const Period p = period(ctx);
    const QString psnal = glkPsnal(db);
    const LedgerSums sums = sumLedger(db, p, ctx.bodyBool(QStringLiteral("pregled_po_datumu_naloga")),
                                      ctx.bodyString(QStringLiteral("vnal")).trimmed(), psnal);
    QStringList warnings;
    const QJsonArray rows = ctx.bodyBool(QStringLiteral("posebna_konta_ukljucena")) ? specialRows(ctx, db, sums, warnings)
                                                                                     : accountRows(ctx, db, sums);
    // An order still being entered counts, as in the cards; one out of balance is named, since
    // the totals then differ by its difference.
    for (const auto& [order, amounts] : sums.drafts) {
        // The decimals are compared exactly, so a difference of 0.01 is already reported.
        if (amounts.first.compareTo(amounts.second) != 0)
            warnings << QStringLiteral("Nalog %1/%2 nije proknjižen i nije u ravnoteži: duguje %3, potražuje %4.")
                            .arg(order.first, order.second.trimmed(), zuvAmountText(amounts.first), zuvAmountText(amounts.second));
    }
    return Reply::ok({{"glk_psnal", psnal}, {"rows", rows}, {"warnings", QJsonArray::fromStringList(warnings)}});
}

// ---- the two cards ----

// Lines in the order they were posted: by date, order kind, order number and line.
template <class Line>
bool postedBefore(const Line& a, const Line& b)
{
    // Dates here are ISO text, so comparing them as text gives the order in time.
    if (a.datum != b.datum)
        return a.datum < b.datum;
    if (a.vnal != b.vnal)
        return a.vnal < b.vnal;
    // Order numbers are compared as numbers, so 9 comes before 10, which text order would reverse.
    // Text that is not a number counts as 0, and such lines fall through to the line number.
    if (a.nalog.toLongLong() != b.nalog.toLongLong())
        return a.nalog.toLongLong() < b.nalog.toLongLong();
    return a.rbr < b.rbr;
}

// One row of a card: either a posting read from the ledger or one of the two summary rows that
// kartica builds.
struct CardLine
{
    // -2 for the summed opening balance, -1 for the balance before the period, 0 for the postings
    // themselves.
    qint64 sortRank = 0;
    QString vnal, nalog, sifoj, vk, brdok, datum, datval, izvor;
    qint64 rbr = 0;
    ZuvDecimal dug, pot;
};

// One posting of a card, written straight as JSON: a card of many thousand rows is no tree.
void appendCardRow(QByteArray& out, const CardLine& l)
{
    // Each field starts with its own comma, so it can only follow an earlier one; sort_rank,
    // written first, provides that. The keys are literals of this function, while values go
    // through zuvAppendJsonText because they may hold quotes.
    const auto text = [&out](const char* key, const QString& value) {
        out += ",\"";
        out += key;
        out += "\":";
        zuvAppendJsonText(out, value);
    };
    out += "{\"sort_rank\":";
    out += QByteArray::number(l.sortRank);
    out += ",\"rbr\":";
    out += QByteArray::number(l.rbr);
    text("vnal", l.vnal);
    text("nalog", l.nalog);
    text("sifoj", l.sifoj);
    text("vk", l.vk);
    text("brdok", l.brdok);
    text("datum", l.datum);
    text("datval", l.datval);
    text("dug", money(l.dug));
    text("pot", money(l.pot));
    const qsizetype colon = l.izvor.indexOf(u':');
    // A source "SEF:123" gives the invoice id 123 with direction IN and "UR"; "OUT:123" gives the
    // same id with OUT and "IR". Other sources add none of these fields.
    if (colon > 0 && (l.izvor.startsWith(u"SEF:") || l.izvor.startsWith(u"OUT:"))) {
        const bool received = l.izvor.startsWith(u"SEF:");
        text("erac_invoice_id", l.izvor.mid(colon + 1));
        text("erac_direction", received ? QStringLiteral("IN") : QStringLiteral("OUT"));
        text("erac_brdok", l.brdok);
        text("erac_eserv", received ? QStringLiteral("UR") : QStringLiteral("IR"));
    }
    out += '}';
}

// One pass over the account's lines sorts them into opening lines, a running sum of what lies
// before the period, and the period's postings. These are then ordered, grouped if asked, and
// written out in that sequence.
Reply kartica(RequestContext& ctx, bool partnerCard)
{
    if (!partnerCard)
        refuseRestricted(ctx);
    sql::Database& db = financeDb(ctx);
    const Period p = period(ctx);
    const QString konto = ctx.bodyString(QStringLiteral("konto")).trimmed();
    if (konto.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite konto za karticu."));
    QString partner;
    if (partnerCard) {
        partner = ctx.bodyString(QStringLiteral("partner")).trimmed();
        if (partner.isEmpty())
            partner = ctx.bodyString(QStringLiteral("subanal")).trimmed();
        if (partner.isEmpty())
            throw HttpError(400, QStringLiteral("Izaberite poslovnog partnera."));
        const QString komer = operatorKomer(ctx);
        // The partner must belong to the operator's representative. An unknown partner counts 0 as
        // well and gets the same refusal.
        if (!komer.isEmpty()
            && db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_pp WHERE TRIM(sifra) = ? AND TRIM(komer) = ?"), {partner, komer}).toInt() == 0)
            throw HttpError(403, QStringLiteral("Partner %1 ne pripada partnerima vašeg komercijaliste.").arg(partner));
    }
    const QString psnal = glkPsnal(db);
    const bool byOrderDate = ctx.bodyBool(QStringLiteral("pregled_po_datumu_naloga"));
    const bool presek = ctx.bodyBool(QStringLiteral("sa_presekom_stanja"));
    const bool psKaoSaldo = ctx.bodyBool(QStringLiteral("ps_kao_saldo"));
    const bool poDokumentu = ctx.bodyBool(QStringLiteral("sumarno_po_broju_dokumenta"));
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    const QString brojDokumenta = ctx.bodyString(QStringLiteral("broj_dokumenta")).trimmed().toLower();
    const QString opis = ctx.bodyString(QStringLiteral("opis_knjizenja")).trimmed().toLower();
    const LineDate dates = lineDate(db, byOrderDate);
    // The analytical card binds an empty partner, which switches the subanalytic condition off and
    // takes in the lines of every partner.
    sql::Statement st(db, QStringLiteral("SELECT TRIM(vnal), TRIM(nalog), rbr, sifoj, vk, brdok, datum, datval, dug, pot, izvor FROM fin_glk "
                                         "WHERE TRIM(konto) = ?1 AND (?2 = '' OR TRIM(subanal) = ?2) AND (?3 OR datum <= ?4) "
                                         "AND (?5 = '' OR TRIM(vnal) = ?5)"));
    st.bindAll({konto, partner, byOrderDate ? 1 : 0, p.to.toString(Qt::ISODate), vnal});
    const QString to = p.to.toString(Qt::ISODate);
    const QString from = p.from.toString(Qt::ISODate);
    CardLine opening, before;
    opening.sortRank = -2;
    opening.vk = QStringLiteral("Početno stanje");
    opening.datum = from;
    before.sortRank = -1;
    // The label names the first day of the period, but the sum holds the days before it: from
    // 01.02.2026 it covers dates up to 31 January.
    before.vk = QStringLiteral("Stanje do ") + p.from.toString(QStringLiteral("dd.MM.yyyy"));
    before.datum = from;
    // The summary rows depend on lines having been found, not on the amounts, so debit and credit
    // that cancel out still give a row.
    bool anyOpening = false, anyBefore = false;
    QList<CardLine> openingLines, lines;
    while (st.step()) {
        CardLine l;
        l.vnal = st.text(0);
        l.nalog = st.text(1);
        l.rbr = st.text(2).toLongLong();
        l.sifoj = st.text(3).trimmed();
        l.vk = st.text(4).trimmed();
        l.brdok = st.text(5).trimmed();
        l.datum = dates.of(l.vnal, l.nalog, st.text(6));
        if (l.datum > to)
            continue;
        l.datval = st.text(7);
        l.dug = stored(st.text(8));
        l.pot = stored(st.text(9));
        l.izvor = st.text(10);
        // Both filters act before the lines are divided, so the opening and earlier balances also
        // cover matching lines only. The search texts were lowered above, which makes the match
        // ignore case.
        if ((!brojDokumenta.isEmpty() && !l.brdok.toLower().contains(brojDokumenta)) || (!opis.isEmpty() && !l.vk.toLower().contains(opis)))
            continue;
        // The opening kind is tested before the date, so such a line dated before the period is
        // counted once, as opening.
        if (!psnal.isEmpty() && l.vnal == psnal) {
            anyOpening = true;
            opening.dug = opening.dug + l.dug;
            opening.pot = opening.pot + l.pot;
            openingLines.append(l);
        } else if (l.datum < from) {
            anyBefore = true;
            before.dug = before.dug + l.dug;
            before.pot = before.pot + l.pot;
        } else {
            lines.append(l);
        }
    }
    // The query sets no order, and by order date the effective date may differ from the stored
    // one, so the order is made here.
    std::stable_sort(openingLines.begin(), openingLines.end(), postedBefore<CardLine>);
    std::stable_sort(lines.begin(), lines.end(), postedBefore<CardLine>);
    // Postings of one document become a single row at the place of the first, with that posting's
    // other fields: 100.00 and 50.00 on the same number show as 150.00. Lines without a number
    // gather in one row too. Opening lines are not grouped.
    if (poDokumentu) {
        QList<CardLine> grouped;
        // Keeps positions rather than pointers, since the list may move its elements as it grows.
        QHash<QString, qsizetype> at;
        for (const CardLine& l : std::as_const(lines)) {
            auto it = at.find(l.brdok);
            if (it == at.end()) {
                at.insert(l.brdok, grouped.size());
                grouped.append(l);
            } else {
                CardLine& g = grouped[*it];
                g.dug = g.dug + l.dug;
                g.pot = g.pot + l.pot;
            }
        }
        lines = grouped;
    }
    QByteArray out = "{\"ok\":true,\"glk_psnal\":";
    zuvAppendJsonText(out, psnal);
    out += glkOj(db) ? ",\"glk_oj\":true" : ",\"glk_oj\":false";
    out += ",\"warnings\":[],\"rows\":[";
    // The length before the first row; anything longer means a row is already there and the next
    // one needs a comma.
    const qsizetype empty = out.size();
    const auto add = [&out, empty](const CardLine& l) {
        if (out.size() > empty)
            out += ',';
        appendCardRow(out, l);
    };
    if (anyOpening) {
        if (psKaoSaldo)
            add(opening);
        else
            for (const CardLine& l : std::as_const(openingLines))
                add(l);
    }
    // Without the cut-off option the earlier lines are left out of the card altogether, and the
    // balance starts from the opening rows.
    if (presek && anyBefore)
        add(before);
    for (const CardLine& l : std::as_const(lines))
        add(l);
    out += "]}";
    return Reply::raw(200, out, "application/json");
}

Reply izvestajRoute(RequestContext& ctx)
{
    // Covers every report sent through this route; whether a restricted operator may have it is
    // decided further on, by the report itself.
    requireReports(ctx);
    const QString report = ctx.bodyString(QStringLiteral("izvestaj")).trimmed();
    if (report == u"BRUTO_BILANS")
        return brutoBilans(ctx);
    if (report == u"ANALITICKA_KARTICA")
        return kartica(ctx, false);
    if (report == u"KARTICA_PARTNERA")
        return kartica(ctx, true);
    // No value means the name is not a partner report either, and control goes on to the two
    // errors below.
    if (std::optional<Reply> partner = partnerReport(ctx, report))
        return std::move(*partner);
    if (report.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje šifra izveštaja."));
    throw HttpError(400, QStringLiteral("Nepoznat izveštaj: %1.").arg(report));
}

} // namespace

ZUV_SERVER_ROUTES(fin_izvestaj)
{
    // The lookups are GETs with their filters in the query string; the reports are a POST, because
    // their options and the list of special accounts travel in the body.
    routes.get(QStringLiteral("/fin/init"), Access::Firm, initRoute);
    routes.get(QStringLiteral("/fin/vrste-naloga"), Access::Firm, vrsteRoute);
    routes.get(QStringLiteral("/fin/kontni-plan"), Access::Firm, kontniPlanRoute);
    routes.get(QStringLiteral("/fin/komercijalisti"), Access::Firm, komercijalistiRoute);
    routes.get(QStringLiteral("/fin/partneri-za-konto"), Access::Firm, partneriRoute);
    routes.post(QStringLiteral("/fin/izvestaj"), Access::Firm, izvestajRoute);
}
