// The partner reports against the running server: receivables and payables whose remainders equal
// each partner's balance in the ledger, split at the cut-off, payments linked by number, the open
// items of one partner, the recapitulation against the ledger, and a representative's operator kept
// to his partners whatever the request names.

#include "app/server/server_test_support.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Two amounts equal to the last digit, whatever scale each is written at.
::testing::AssertionResult sameAmount(const char* left, const char* right, const ZuvDecimal& a, const ZuvDecimal& b)
{
    // Values are compared, not texts, so 100.5 and 100.50 are equal here, while a difference in
    // the last digit still fails.
    if (a.compareTo(b) == 0)
        return ::testing::AssertionSuccess();
    // The two names are the source text of the macro's arguments, handed over by
    // EXPECT_PRED_FORMAT2, so a failure names the compared expressions as well as their values.
    return ::testing::AssertionFailure() << left << " is " << a.toString().toStdString() << ", " << right << " is " << b.toString().toStdString();
}

// Every test asks the running server for a report and works out the expected figures a second way,
// straight from the firm's SQLite file or from the rows of another answer. The helpers here are
// the two halves of that: request, rowsOf and amount for the server's side, ledgerBalances and
// ledgerSum for the ledger's. The running server, post and the other operator's token come from
// the base suite.
class PartnerReports : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // This hides the base suite's static method of the same name and GoogleTest calls only the one
    // it finds in this class, so the base has to be called from here, and first, because the login
    // below needs its server.
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A fatal assertion in the base method returns only from that method. Without this check
        // the login would go on to use a server that may not have started.
        if (HasFatalFailure())
            return;
        // Operator 06 is the one limited to a representative's partners. Tests pass this token as
        // post's last argument; calls without a token act as the suite's default operator, which
        // is 00, as the read-only case of the posting test shows.
        s_token06 = server::test::login(s_server->url(), QStringLiteral("komercijala"), s_server->demoPassword(QStringLiteral("06")),
                                        QStringLiteral("06"));
        ASSERT_FALSE(s_token06.isEmpty());
    }
    // Each call gives a new Database on the very file the server works with. Reading it directly
    // keeps the expected figures independent of the code behind the reports, and sees only what
    // has been committed.
    static sql::Database yearDb()
    {
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }
    // A complete request body with defaults for the whole of 2026 and a cut-off on 29 December. A
    // test names only what differs, for example {{"subanal", "42"}} for one partner; tests that
    // rely on the default period or cut-off change their meaning if these values move.
    static QJsonObject request(const char* report, const QString& konto, QJsonObject options = {})
    {
        QJsonObject body{{"izvestaj", QLatin1StringView(report)},
                         {"konto", konto},
                         {"datum_od", "01.01.2026"},
                         {"datum_do", "31.12.2026"},
                         {"datum_valute", "29.12.2026"},
                         {"pregled_po_datumu_naloga", false},
                         {"povezi_brojeve_racuna", false},
                         {"vnal", ""},
                         {"ignorisi_konta_na_nuli", false},
                         {"komer", ""}};
        // The options go in last, and insert replaces a value already under the key. So an option
        // can override even the konto argument, which the bad-request cases use, while unknown
        // keys such as konto2 or kurs are simply added.
        for (auto it = options.begin(); it != options.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }
    // An answer without rows gives an empty list, and a loop over it passes without checking
    // anything. A test that needs rows has to assert the status or the list itself beside the
    // loop.
    static QList<QJsonObject> rowsOf(const ServerAnswer& a)
    {
        QList<QJsonObject> rows;
        for (const QJsonValue& v : a.body[QStringLiteral("rows")].toArray())
            rows.append(v.toObject());
        return rows;
    }
    // Blank text counts as zero, because amounts in the ledger may be empty or padded: " 12.50 "
    // reads as 12.50 and "" as 0. Other text goes to the parser.
    static ZuvDecimal decimalOf(const QString& text) { return text.trimmed().isEmpty() ? ZuvDecimal() : ZuvDecimal::parse(text.trimmed()); }
    // A key missing from the row also reads as zero, so this cannot tell an absent column from an
    // amount of 0. Where that matters the tests call ZuvDecimal::parse on the text instead.
    static ZuvDecimal amount(const QJsonObject& r, const char* key) { return decimalOf(r[QLatin1StringView(key)].toString()); }
    // Each partner's balance (debit minus credit) on the account in the ledger itself, summed
    // exactly from the amounts as stored.
    // Each partner's balance on the account, of the lines up to a day when one is given.
    static QHash<QString, ZuvDecimal> ledgerBalances(const QString& konto, const QString& upTo = QStringLiteral("9999-12-31"))
    {
        // The sums are kept in ZuvDecimal instead of SQL's SUM, which would add text amounts as
        // floating point and could miss by the last digit.
        QHash<QString, ZuvDecimal> balances;
        // Codes are stored with padding, so both sides are trimmed and "    7" and "7 " fall under
        // one key. Lines with no partner are left out. The day is compared as text, which orders
        // ISO dates correctly and includes the day itself. A debit of 100 and a credit of 40 give
        // 60; a supplier we owe comes out negative.
        for (const QStringList& r : yearDb().query(
                 QStringLiteral("SELECT TRIM(subanal), dug, pot FROM fin_glk WHERE TRIM(konto) = ? AND TRIM(subanal) <> '' AND datum <= ?"), {konto, upTo}))
            balances[r[0]] = balances.value(r[0]) + decimalOf(r[1]) - decimalOf(r[2]);
        return balances;
    }
    // The exact sum of the first column of the ledger rows a query gives, as the reports show it.
    static QString ledgerSum(const QString& sql, const QVariantList& args = {})
    {
        // The column is chosen by the caller's query: only the first one of each row is read, as
        // text, so the query must not sum it itself.
        ZuvDecimal sum;
        for (const QStringList& r : yearDb().query(sql, args))
            sum = sum + decimalOf(r[0]);
        // Rounding happens once, after the sum: 0.004 twice gives 0.008 and so "0.01", where
        // rounding each line first would give "0.00". The result is text of two places, ready for
        // a plain comparison with the server's text.
        return sum.toFixed(2);
    }
    // Set once in SetUpTestSuite and shared by the tests of the class; it stays empty if the setup
    // stopped early.
    static inline QString s_token06;
};

// Run on two receivables accounts and two payables accounts, so that the same signed formula has
// to hold for balances on either side.
TEST_F(PartnerReports, RemaindersOfEachPartnerEqualHisBalanceInTheLedger)
{
    for (const char* konto : {"2020", "2040", "4350", "4360"}) {
        const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QString::fromLatin1(konto)));
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        // The expected flag comes from the first digit of the account: 2020 and 2040 are
        // receivables, 4350 and 4360 are not.
        EXPECT_EQ(a.body["receivable"].toBool(), konto[0] == '2') << konto;
        const QList<QJsonObject> rows = rowsOf(a);
        ASSERT_FALSE(rows.isEmpty()) << konto;
        const QHash<QString, ZuvDecimal> balances = ledgerBalances(QString::fromLatin1(konto));
        for (const QJsonObject& r : rows) {
            // The overdue and the not yet due part are each debit minus credit, and together they
            // make the balance wherever the cut-off lies: 100 - 20 + 50 - 0 = 130. The same signs
            // are used for payables, whose remainder is then negative, like their ledger balance.
            const ZuvDecimal remainder = amount(r, "istekla_dug") - amount(r, "istekla_pot") + amount(r, "u_valuti_dug") - amount(r, "u_valuti_pot");
            // A partner with no lines in the ledger reads as zero from the hash, so a row for him
            // passes only with a zero remainder.
            EXPECT_PRED_FORMAT2(sameAmount, remainder, balances.value(r["subanal"].toString())) << konto << " " << r["sifra"].toString().toStdString();
            EXPECT_FALSE(r["naziv"].toString().isEmpty());
            // Money is decimal text.
            EXPECT_TRUE(r["istekla_dug"].isString());
        }
        // A partner whose balance is zero is left out only when asked.
        const ServerAnswer nonZero =
            post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QString::fromLatin1(konto), {{"ignorisi_konta_na_nuli", true}}));
        // Judged by the ledger balance and not by the row's own amounts, so a row cannot pass by
        // showing a wrong remainder.
        for (const QJsonObject& r : rowsOf(nonZero))
            EXPECT_FALSE(balances.value(r["subanal"].toString()).isZero());
    }
}

// Two views of the same report are compared. With a partner named it lists his open items in
// sections; without one it gives a single row per partner, already split into overdue and not yet
// due.
TEST_F(PartnerReports, TheCutOffSplitsOverdueFromNotYetDue)
{
    // Partner 42's invoices on 2020: IF-118 of last year due on 1 January, 13 due on 20 January.
    const auto openItems = [&](const char* cut) {
        // Naming subanal is what turns the answer from partner rows into item lines, each with a
        // kind: header, invoice, total or grand_total.
        return post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QStringLiteral("2020"), {{"subanal", "42"}, {"datum_valute", cut}}));
    };
    // The three days lie before the due date of invoice 13, exactly on it, and after it. On 20
    // January that invoice is still not overdue, since only a due date earlier than the cut-off
    // counts.
    for (const char* cut : {"10.01.2026", "20.01.2026", "29.12.2026"}) {
        const ServerAnswer a = openItems(cut);
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        // The request carries the day as 10.01.2026 while the rows carry 2026-01-10. In the ISO
        // form comparing the texts is the same as comparing the days.
        const QString iso = QDate::fromString(QString::fromLatin1(cut), QStringLiteral("dd.MM.yyyy")).toString(Qt::ISODate);
        // The loop below depends on the order of the rows: a header sets the section, the invoices
        // after it are summed, and the total row closes it against that sum.
        bool overdue = false;
        ZuvDecimal sectionDug, sectionPot, allDug, allPot;
        int invoices = 0;
        for (const QJsonObject& r : rowsOf(a)) {
            const QString kind = r["kind"].toString();
            if (kind == u"header") {
                // The header's text is the only sign of which section follows; any other header is
                // taken as the one for items not yet due.
                overdue = r["opis"].toString() == u"Sa istekom valute";
                // Only the section's sums start again; allDug and allPot run on through both
                // sections for the grand total.
                sectionDug = sectionPot = ZuvDecimal();
            } else if (kind == u"invoice") {
                ++invoices;
                // The comparison is strict: with the cut on 2026-01-20, an item due 2026-01-20 has
                // to stand in the section that is not overdue, and one due 2026-01-01 in the
                // overdue one.
                const QString due = r["datval"].toString();
                if (!due.isEmpty()) // an advance stands with what is not yet due
                    EXPECT_EQ(due < iso, overdue) << cut << " " << r["brdok"].toString().toStdString();
                sectionDug = sectionDug + amount(r, "dug");
                sectionPot = sectionPot + amount(r, "pot");
                allDug = allDug + amount(r, "dug");
                allPot = allPot + amount(r, "pot");
            } else if (kind == u"total") {
                // Debit and credit are checked apart, so two errors that cancel out in the balance
                // would still show.
                EXPECT_PRED_FORMAT2(sameAmount, amount(r, "dug"), sectionDug);
                EXPECT_PRED_FORMAT2(sameAmount, amount(r, "pot"), sectionPot);
            } else {
                // This branch takes every kind not handled above, so a row of an unexpected kind
                // fails here. The grand total is then compared by its net, once with the invoices
                // listed and once with partner 42's balance in the ledger.
                EXPECT_EQ(kind, QStringLiteral("grand_total"));
                EXPECT_PRED_FORMAT2(sameAmount, amount(r, "dug") - amount(r, "pot"), allDug - allPot);
                EXPECT_PRED_FORMAT2(sameAmount, amount(r, "dug") - amount(r, "pot"), ledgerBalances(QStringLiteral("2020")).value(QStringLiteral("42")));
            }
        }
        // Without this, an answer with no invoice lines would pass the loop untested.
        EXPECT_GT(invoices, 0) << cut;
    }
    // The same partner's row of the report splits as its open items do.
    const auto rowOf42 = [&](const char* cut) {
        // The first row of partner 42 is taken from the list of partners; when there is none, the
        // empty object makes his amounts read as zero.
        for (const QJsonObject& r : rowsOf(post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QStringLiteral("2020"), {{"datum_valute", cut}}))))
            if (r["subanal"].toString() == u"42")
                return r;
        return QJsonObject();
    };
    const QJsonObject early = rowOf42("02.01.2026");
    // Between the two days invoice 13 falls due. IF-118, due on 1 January, is already overdue on
    // the second, so only part of the debit may change columns.
    const QJsonObject late = rowOf42("29.12.2026");
    // Moving the cut-off shifts amounts between the two debit columns but must not change their
    // sum.
    EXPECT_PRED_FORMAT2(sameAmount, amount(early, "istekla_dug") + amount(early, "u_valuti_dug"),
                        amount(late, "istekla_dug") + amount(late, "u_valuti_dug"));
    // The strict comparison also fails when partner 42 has no row on either day, since zero is not
    // less than zero.
    EXPECT_LT(amount(early, "istekla_dug").compareTo(amount(late, "istekla_dug")), 0);
    // By 29 December each open debit of this partner is past its due date.
    EXPECT_TRUE(amount(late, "u_valuti_dug").isZero());
}

// The counterpart for suppliers: the split has to leave something on both sides of the cut-off,
// and linked payments have to reduce the very invoice they name.
TEST_F(PartnerReports, PayablesFallDueOnBothSidesOfTheCutOff)
{
    // The foreign suppliers' invoices of December are due next year, the early ones long ago.
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QStringLiteral("4360")));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    // The flag tells that amounts owed stand on the credit side, which is why the two sums below
    // subtract debit from credit.
    EXPECT_FALSE(a.body["receivable"].toBool());
    ZuvDecimal overdue, current;
    for (const QJsonObject& r : rowsOf(a)) {
        // The signs are turned round against the receivables test, so that what is owed to
        // suppliers comes out positive and can be checked by its sign.
        overdue = overdue + amount(r, "istekla_pot") - amount(r, "istekla_dug");
        current = current + amount(r, "u_valuti_pot") - amount(r, "u_valuti_dug");
    }
    EXPECT_GT(overdue.sign(), 0);
    EXPECT_GT(current.sign(), 0);
    // Payments linked by their number pay their own invoice: a half-paid one stays open by half.
    const ServerAnswer linked = post(QStringLiteral("/fin/izvestaj"),
                                     request("POTRAZIVANJA_OBAVEZE", QStringLiteral("4360"), {{"subanal", "102"}, {"povezi_brojeve_racuna", true}}));
    // This answer holds the item lines of partner 102, asked for with povezi_brojeve_racuna set,
    // so payments are matched to invoices by document number.
    ASSERT_EQ(linked.status, 200);
    // On a payables invoice pot is the invoiced amount and dug what was paid on it. Headers,
    // totals and invoices with no payment are skipped; for the others a payment of 500 has to
    // stand against an invoice of 1000.
    for (const QJsonObject& r : rowsOf(linked))
        if (r["kind"].toString() == u"invoice" && amount(r, "dug").sign() > 0)
            EXPECT_PRED_FORMAT2(sameAmount, amount(r, "dug") * ZuvDecimal::fromInteger(2), amount(r, "pot")) << r["brdok"].toString().toStdString();
}

// The columns come in pairs of debit and credit: t_ for everything, ps_ for the opening balance
// and s_ for the balance. Most are compared as text of two places, so the way an amount is shown
// is tested along with its value.
TEST_F(PartnerReports, TheRecapitulationEqualsTheLedgerPerPartner)
{
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("REKAPITULACIJA_PARTNERA", QStringLiteral("2020")));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    // The report names the order kind it takes for the opening balance. The queries below are
    // written for '90' and would count the wrong lines if it changed.
    EXPECT_EQ(a.body["glk_psnal"].toString(), QStringLiteral("90"));
    const QList<QJsonObject> rows = rowsOf(a);
    ASSERT_FALSE(rows.isEmpty());
    // One connection is kept for the counts of all rows; ledgerSum opens its own on each call.
    sql::Database db = yearDb();
    for (const QJsonObject& r : rows) {
        // The shared tail of the four queries below. Its single placeholder takes the partner, and
        // each query adds its own column in front and, where needed, its condition on the order
        // kind behind.
        const QString lines = QStringLiteral("FROM fin_glk WHERE TRIM(konto) = '2020' AND TRIM(subanal) = ?");
        const QVariantList partner{r["subanal"].toString()};
        EXPECT_EQ(r["t_dug"].toString(), ledgerSum(QStringLiteral("SELECT dug ") + lines, partner)) << r["konto"].toString().toStdString();
        EXPECT_EQ(r["t_pot"].toString(), ledgerSum(QStringLiteral("SELECT pot ") + lines, partner)) << r["konto"].toString().toStdString();
        // Over the whole year the opening balance consists only of the lines of kind 90.
        EXPECT_EQ(r["ps_dug"].toString(), ledgerSum(QStringLiteral("SELECT dug ") + lines + QStringLiteral(" AND TRIM(vnal) = '90'"), partner))
            << r["konto"].toString().toStdString();
        // brojac counts the partner's lines without the opening ones. A partner who has nothing
        // but an opening balance therefore shows 0 here and still has a row.
        EXPECT_EQ(r["brojac"].toInteger(), db.scalar(QStringLiteral("SELECT COUNT(*) ") + lines + QStringLiteral(" AND TRIM(vnal) <> '90'"), partner)
                                               .toLongLong())
            << r["konto"].toString().toStdString();
        // The balance may stand on one side only: totals of 300 and 200 give s_dug 100 and s_pot
        // 0. Both are zero when the account is settled.
        const ZuvDecimal saldo = amount(r, "t_dug") - amount(r, "t_pot");
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "s_dug") - amount(r, "s_pot"), saldo);
        EXPECT_TRUE(amount(r, "s_dug").isZero() || amount(r, "s_pot").isZero());
    }
    // A period that starts later moves what lies before it into the opening balance.
    const ServerAnswer later = post(QStringLiteral("/fin/izvestaj"), request("REKAPITULACIJA_PARTNERA", QStringLiteral("2020"), {{"datum_od", "01.02.2026"}}));
    ASSERT_EQ(later.status, 200);
    // Narrowed to partner 42. The opening debit is now kind 90 or dated before 1 February; joined
    // by OR, a line meeting both conditions is added once, and an opening line counts whatever its
    // date.
    for (const QJsonObject& r : rowsOf(later))
        if (r["subanal"].toString() == u"42")
            EXPECT_EQ(r["ps_dug"].toString(), ledgerSum(QStringLiteral("SELECT dug FROM fin_glk WHERE TRIM(konto) = '2020' "
                                                                       "AND TRIM(subanal) = '42' AND (TRIM(vnal) = '90' OR datum < '2026-02-01')")));
}

// The restriction has to come from the operator's login. One case names another representative in
// the request, the other names a partner who is not the operator's.
TEST_F(PartnerReports, ARepresentativeSeesOnlyHisPartnersWhateverTheRequestNames)
{
    // Both reports are tried, since each has to apply the restriction to its own rows.
    for (const char* report : {"POTRAZIVANJA_OBAVEZE", "REKAPITULACIJA_PARTNERA"}) {
        // The request asks for representative 2, while the partners of operator 06 belong to
        // representative 1. The answer must be 200 with his own partners, not an error and not
        // those of 2.
        const ServerAnswer own = post(QStringLiteral("/fin/izvestaj"), request(report, QStringLiteral("4350"), {{"komer", "2"}}), s_token06);
        ASSERT_EQ(own.status, 200) << own.detail().toStdString();
        // Ownership is read from the partner list in the database, not from anything the report
        // says about itself.
        for (const QJsonObject& r : rowsOf(own))
            EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT TRIM(komer) FROM s_pp WHERE TRIM(sifra) = ?"), {r["subanal"].toString()}), QStringLiteral("1"))
                << report;
        const ServerAnswer all = post(QStringLiteral("/fin/izvestaj"), request(report, QStringLiteral("4350")));
        // The default operator sees more partners on the same account, which proves that the rows
        // above were really narrowed.
        EXPECT_GT(rowsOf(all).size(), rowsOf(own).size()) << report;
    }
    const ServerAnswer other =
        post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QStringLiteral("4350"), {{"subanal", "12"}}), s_token06);
    // Asking outright for a partner who is not his is refused, where a mere komer in the request
    // is just overridden.
    EXPECT_EQ(other.status, 403);
    EXPECT_EQ(other.detail(), QStringLiteral("Partner 12 ne pripada partnerima vašeg komercijaliste."));
}

// A request that cannot be answered has to come back as 400 with the exact sentence shown to the
// user, so a change in wording has to be made here as well.
TEST_F(PartnerReports, BadRequestsSayWhatIsMissing)
{
    // One refused request: the report, the fields that spoil an otherwise valid body, and the
    // message expected.
    struct Case
    {
        const char* report;
        QJsonObject change;
        const char* detail;
    };
    // A konto of a single space counts as missing, just like an empty one. A date of the right
    // shape that does not exist, 31 February, is refused and quoted back; a period is refused when
    // it starts after its end.
    const Case cases[] = {
        {"POTRAZIVANJA_OBAVEZE", {{"konto", " "}}, "Izaberite konto partnera."},
        {"REKAPITULACIJA_PARTNERA", {{"konto", ""}}, "Izaberite konto partnera."},
        {"POTRAZIVANJA_OBAVEZE", {{"datum_valute", "31.02.2026"}}, "Neispravan datum valute: \"31.02.2026\"."},
        {"POTRAZIVANJA_OBAVEZE", {{"datum_od", "01.03.2026"}, {"datum_do", "01.02.2026"}}, "Period od ne može biti posle Perioda do."},
    };
    for (const Case& c : cases) {
        // The account 2020 given here is replaced in the cases whose change carries its own konto.
        const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request(c.report, QStringLiteral("2020"), c.change));
        EXPECT_EQ(a.status, 400) << c.detail;
        // The messages hold Serbian letters, so the literal is read as UTF-8 before the
        // comparison.
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail));
    }
    // Operator 01 has no finance rights.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QStringLiteral("2020")), s_token01).status, 403);
}

// Ageing: each partner's open amount in the band of its days past due, the bands adding up to his
// balance; the unpaid invoices older than the days asked, each past them.
TEST_F(PartnerReports, AgeingBandsAndUnpaidInvoicesAddUpToTheOpenAmounts)
{
    // Taken over the whole ledger file with no date limit, to be compared with the row totals
    // after a change of sign.
    const QHash<QString, ZuvDecimal> balances = ledgerBalances(QStringLiteral("4360"));
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_ROCISTA_OBAVEZE", QStringLiteral("4360"),
                                                                          {{"rocista", QJsonArray{15, 30, 45, 60, 90}}, {"datum_valute", "2026-12-29"}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    QStringList keys;
    for (const QJsonValue& c : a.body["columns"].toArray())
        keys << c.toObject()["key"].toString();
    // Five limits make six bands: rok_1 to rok_5 end at 15, 30, 45, 60 and 90 days, and rok_6
    // takes what is older. What is not yet due has a column of its own in front of them.
    EXPECT_EQ(keys, (QStringList{"sifra", "naziv", "nije_dospelo", "rok_1", "rok_2", "rok_3", "rok_4", "rok_5", "rok_6", "ukupno"}));
    // Counted from zero, column 8 is rok_6, the open-ended band, and its title has to carry the
    // last limit asked for.
    EXPECT_EQ(a.body["columns"].toArray()[8].toObject()["title"].toString(), QStringLiteral("Preko 90 dana"));
    ZuvDecimal total, notDue, oldest;
    for (const QJsonObject& r : rowsOf(a)) {
        ZuvDecimal bands;
        // mid(2, 7) skips the code and the name and stops before ukupno, leaving nije_dospelo and
        // the six bands. It relies on the column order checked above.
        for (const QString& k : keys.mid(2, 7))
            bands = bands + amount(r, k.toLatin1().constData());
        EXPECT_PRED_FORMAT2(sameAmount, bands, amount(r, "ukupno"));
        // Payables: what is owed stands on the credit side, so the balance is its negative.
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "ukupno"), -balances.value(r["subanal"].toString())) << r["sifra"].toString().toStdString();
        total = total + amount(r, "ukupno");
        notDue = notDue + amount(r, "nije_dospelo");
        oldest = oldest + amount(r, "rok_6");
    }
    // The totals object uses the same keys as the rows, so amount reads it in the same way.
    EXPECT_PRED_FORMAT2(sameAmount, amount(a.body["totals"].toObject(), "ukupno"), total);
    EXPECT_GT(notDue.sign(), 0);
    EXPECT_GT(oldest.sign(), 0);

    // No cut-off is given, so the default 29 December applies, the same day as the ageing above.
    // Only because of that can the unpaid remainder be held against the ageing bands at the end.
    const ServerAnswer unpaid = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_NEPLACENI", QStringLiteral("4360"), {{"dani", "60"}}));
    ASSERT_EQ(unpaid.status, 200) << unpaid.detail().toStdString();
    ASSERT_FALSE(rowsOf(unpaid).isEmpty());
    ZuvDecimal left;
    for (const QJsonObject& r : rowsOf(unpaid)) {
        // Strictly past the days asked: an invoice 60 days late must not be listed, one 61 days
        // late may be.
        EXPECT_GT(r["kasnjenje"].toInt(), 60);
        // Each row has to explain itself: an invoice of 1000 with 400 paid leaves 600.
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "iznos") - amount(r, "placeno"), amount(r, "ostatak"));
        left = left + amount(r, "ostatak");
    }
    EXPECT_PRED_FORMAT2(sameAmount, amount(unpaid.body["totals"].toObject(), "ostatak"), left);
    // What is unpaid past 60 days lies in the two oldest bands (past 60, past 90).
    EXPECT_LE(left.compareTo(oldest + amount(a.body["totals"].toObject(), "rok_5")), 0);

    // The same shape as in the bad-request test, for the fields that only the ageing and unpaid
    // reports have.
    struct Case
    {
        const char* report;
        QJsonObject change;
        const char* detail;
    };
    // The limits are accepted as a text with commas or as a list of numbers, but must be whole,
    // rising and at least one. Each case breaks a single rule: order, separator, a fraction, a
    // value that is no number, an empty list, and words in place of a day count.
    const Case refused[] = {
        {"PARTNER_ROCISTA_SVE", {{"rocista", "30,15"}}, "Ročišta unesite kao rastuće brojeve dana odvojene zarezom (15,30,45)."},
        {"PARTNER_ROCISTA_SVE", {{"rocista", "15;30"}}, "Ročišta unesite kao rastuće brojeve dana odvojene zarezom (15,30,45)."},
        // The workstation's list of whole numbers: falling, a fraction or no number at all.
        {"PARTNER_ROCISTA_SVE", {{"rocista", QJsonArray{90, 30}}}, "Ročišta unesite kao rastuće brojeve dana odvojene zarezom (15,30,45)."},
        {"PARTNER_ROCISTA_SVE", {{"rocista", QJsonArray{15, 30.5}}}, "Ročišta unesite kao rastuće brojeve dana odvojene zarezom (15,30,45)."},
        {"PARTNER_ROCISTA_SVE", {{"rocista", QJsonArray{15, true}}}, "Ročišta unesite kao rastuće brojeve dana odvojene zarezom (15,30,45)."},
        {"PARTNER_ROCISTA_SVE", {{"rocista", QJsonArray{}}}, "Ročišta unesite kao rastuće brojeve dana odvojene zarezom (15,30,45)."},
        {"PARTNER_NEPLACENI", {{"dani", "šezdeset"}}, "Broj dana unesite kao ceo broj (na primer 60)."},
    };
    for (const Case& c : refused) {
        const ServerAnswer r = post(QStringLiteral("/fin/izvestaj"), request(c.report, QStringLiteral("4360"), c.change));
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.detail(), QString::fromUtf8(c.detail));
    }
}

// The set-off proposal: the partners on both accounts, each side his balance there, the smaller
// side set off, his open documents of both sides in the details.
TEST_F(PartnerReports, CompensationSetsOffTheSmallerSideOfEachPartnerOnBothAccounts)
{
    // Cut at the year's end, so both sides are the whole year's balances.
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"),
                                request("PARTNER_KOMPENZACIJA", QStringLiteral("2040"), {{"konto2", "4360"}, {"datum_valute", "31.12.2026"}}));
    // A fatal check, since everything below is read from this answer.
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QList<QJsonObject> rows = rowsOf(a);
    ASSERT_FALSE(rows.isEmpty());
    // Both hashes hold debit minus credit. What we claim is therefore compared as it stands, and
    // what we owe with its sign turned, so both sides of a proposal are positive amounts.
    const QHash<QString, ZuvDecimal> receivable = ledgerBalances(QStringLiteral("2040"));
    const QHash<QString, ZuvDecimal> payable = ledgerBalances(QStringLiteral("4360"));
    for (const QJsonObject& r : rows) {
        const QString code = r["subanal"].toString();
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "potrazujemo"), receivable.value(code)) << code.toStdString();
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "dugujemo"), -payable.value(code)) << code.toStdString();
        const ZuvDecimal ourClaim = amount(r, "potrazujemo");
        const ZuvDecimal theirClaim = amount(r, "dugujemo");
        // The set-off is the smaller of the two claims: with 300 claimed and 120 owed it is 120,
        // and 180 stays open on our side.
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "kompenzacija"), ourClaim.compareTo(theirClaim) < 0 ? ourClaim : theirClaim);
        // The set-off lines: on each side invoices of that side's account adding up to the set-off
        // exactly, at most the last one of a side only in part.
        ZuvDecimal ours, theirs;
        // Counts the invoices taken only in part, over both sides together.
        int parts = 0;
        // The details are an object keyed by partner code, so each row of the proposal finds its
        // own lines.
        const QJsonArray lines = a.body["details"].toObject()[code].toArray();
        ASSERT_FALSE(lines.isEmpty()) << code.toStdString();
        // A line can carry an invoice of one side, of the other, or of both next to each other.
        // When one side has more invoices than the other, the missing half has no key at all,
        // hence the contains checks.
        for (const QJsonValue& v : lines) {
            const QJsonObject d = v.toObject();
            if (d.contains("iznos1"))
                theirs = theirs + ZuvDecimal::parse(d["iznos1"].toString());
            if (d.contains("iznos2"))
                ours = ours + ZuvDecimal::parse(d["iznos2"].toString());
            // The two flags add as 0 or 1. An invoice is split only where the set-off amount runs
            // out, so there can be one on each side.
            parts += d["deo1"].toBool() + d["deo2"].toBool();
            for (const char* key : {"racun1", "racun2"})
                if (d.contains(key))
                    EXPECT_FALSE(d[key].toString().isEmpty());
        }
        // Both sides have to reach the proposed amount to the last digit shown, or the two
        // accounts would be closed by different sums.
        EXPECT_EQ(ours.toFixed(2), r["kompenzacija"].toString()) << code.toStdString();
        EXPECT_EQ(theirs.toFixed(2), r["kompenzacija"].toString()) << code.toStdString();
        // One partial invoice on each side gives the upper limit of 2. It is a joint limit and
        // does not tell the sides apart.
        EXPECT_LE(parts, 2);
    }
    // A range of partners narrows the proposal.
    const ServerAnswer narrow = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_KOMPENZACIJA", QStringLiteral("2040"),
                                                                               {{"konto2", "4360"}, {"subanal_od", "100"}, {"subanal_do", "104"}}));
    // The bounds 100 and 104 both belong to the range, and the codes are compared as numbers.
    for (const QJsonObject& r : rowsOf(narrow))
        EXPECT_TRUE(r["subanal"].toString().toInt() >= 100 && r["subanal"].toString().toInt() <= 104) << r["subanal"].toString().toStdString();
    // The range has to drop someone, otherwise a report that ignored it would pass.
    EXPECT_LT(rowsOf(narrow).size(), rows.size());
    // With no second account there is nothing to set off against, and the request is refused with
    // its own message.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), request("PARTNER_KOMPENZACIJA", QStringLiteral("2040"))).detail(),
              QStringLiteral("Izaberite drugi konto za kompenzaciju."));
}

// "Presek sa datumom" cuts both accounts on its day: each side is the partner's balance of the
// lines up to it, so a cut in the middle of the year proposes what stood open then.
TEST_F(PartnerReports, CompensationTakesTheStateOnTheCutOffDate)
{
    // The day the most lines of the receivables account stand before and after.
    const QString middle = yearDb().scalar(QStringLiteral("SELECT datum FROM fin_glk WHERE TRIM(konto) = '2040' ORDER BY datum LIMIT 1 OFFSET "
                                                          "(SELECT COUNT(*) / 2 FROM fin_glk WHERE TRIM(konto) = '2040')"));
    // The query gives no day when the account has no lines, and the rest of the test would then
    // have nothing to cut at.
    ASSERT_FALSE(middle.isEmpty());
    // The first ten characters are the ISO date; the result is used both to compute the expected
    // balances and, in the other date form, in the request.
    const QDate cut = QDate::fromString(middle.left(10), Qt::ISODate);
    ASSERT_TRUE(cut.isValid()) << middle.toStdString();
    // The day itself is included in these balances, and the report has to draw the line at the
    // same place.
    const QHash<QString, ZuvDecimal> receivable = ledgerBalances(QStringLiteral("2040"), cut.toString(Qt::ISODate));
    const QHash<QString, ZuvDecimal> payable = ledgerBalances(QStringLiteral("4360"), cut.toString(Qt::ISODate));
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_KOMPENZACIJA", QStringLiteral("2040"),
                                                                          {{"konto2", "4360"}, {"datum_valute", cut.toString(QStringLiteral("dd.MM.yyyy"))}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    int expected = 0;
    // Counts the partners with a positive claim on both sides on that day. One who has lines only
    // on the first account reads as zero on the second and is not counted.
    for (auto it = receivable.begin(); it != receivable.end(); ++it)
        expected += it.value().sign() > 0 && (-payable.value(it.key())).sign() > 0;
    const QList<QJsonObject> rows = rowsOf(a);
    for (const QJsonObject& r : rows) {
        const QString code = r["subanal"].toString();
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "potrazujemo"), receivable.value(code)) << code.toStdString();
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "dugujemo"), -payable.value(code)) << code.toStdString();
    }
    // An upper limit only: the report may propose fewer partners than the ledger would allow, but
    // not more.
    EXPECT_LE(rows.size(), expected);
    // The whole year differs from the state in its middle.
    const ServerAnswer year = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_KOMPENZACIJA", QStringLiteral("2040"),
                                                                             {{"konto2", "4360"}, {"datum_valute", "31.12.2026"}}));
    ASSERT_EQ(year.status, 200);
    // If the state on the cut-off day were the same as at the year's end, the checks above could
    // not tell a report that cuts from one that does not. The rows are compared as JSON text,
    // order included.
    EXPECT_NE(QJsonDocument(year.body["rows"].toArray()).toJson(), QJsonDocument(a.body["rows"].toArray()).toJson());
}

// One partner on all his accounts: each account's charge, payments and balance as the ledger
// holds them, in account order; a representative's operator may ask only for his own partners.
TEST_F(PartnerReports, OnePartnersStateOnEveryAccountHeHasLinesOn)
{
    // The partner is chosen from the data by three needs: his representative is not 1, so operator
    // 06 must be refused him; he has lines on at least two accounts; and the lowest code is taken,
    // so the choice is the same on each run.
    const QString partner = yearDb().scalar(QStringLiteral("SELECT TRIM(g.subanal) FROM fin_glk g JOIN s_pp p ON TRIM(p.sifra) = TRIM(g.subanal) "
                                                           "WHERE TRIM(p.komer) <> '1' GROUP BY TRIM(g.subanal) "
                                                           "HAVING COUNT(DISTINCT TRIM(g.konto)) >= 2 ORDER BY 1 LIMIT 1"));
    ASSERT_FALSE(partner.isEmpty());
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_SVA_KONTA", QString(), {{"subanal", partner}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QList<QJsonObject> rows = rowsOf(a);
    ASSERT_GE(rows.size(), 2);
    QStringList konta;
    // The accounts are gathered in the order received, to be held against a sorted copy after the
    // loop.
    for (const QJsonObject& r : rows) {
        konta << r["konto"].toString();
        // The ledger is read again for each account, because ledgerBalances covers a single one at
        // a time.
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "saldo"), ledgerBalances(r["konto"].toString()).value(partner)) << r["konto"].toString().toStdString();
        EXPECT_EQ(r["subanal"].toString(), partner);
    }
    QStringList ordered = konta;
    // Accounts are codes and sort as text, so 2040 stands before 4360 and a longer code would
    // stand right after its beginning.
    ordered.sort();
    EXPECT_EQ(konta, ordered);
    // This report needs no account, and an empty konto passes; the partner is what it cannot do
    // without.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), request("PARTNER_SVA_KONTA", QString())).detail(), QStringLiteral("Izaberite partnera."));
    const ServerAnswer foreign = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_SVA_KONTA", QString(), {{"subanal", partner}}), s_token06);
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.detail(), QStringLiteral("Partner %1 nije među vašim partnerima.").arg(partner));
}

// Two accounts side by side: each partner's balance on either as the ledger holds it, both
// together, and the totals of the columns.
TEST_F(PartnerReports, TwoAccountsShowEachPartnersBalanceOnBothAndTogether)
{
    // The accounts are a receivables and a payables one, so their signed balances pull against
    // each other in the common saldo.
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_DVA_KONTA", QStringLiteral("2040"), {{"konto2", "4360"}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QList<QJsonObject> rows = rowsOf(a);
    ASSERT_FALSE(rows.isEmpty());
    const QHash<QString, ZuvDecimal> first = ledgerBalances(QStringLiteral("2040"));
    const QHash<QString, ZuvDecimal> second = ledgerBalances(QStringLiteral("4360"));
    // Set once a partner has lines on both accounts; without such a one the comparison side by
    // side would be tested only with a zero on one side.
    bool onBoth = false;
    ZuvDecimal saldo;
    for (const QJsonObject& r : rows) {
        const QString code = r["subanal"].toString();
        // A partner missing from one account reads as zero there, and the report has to show him
        // with zero instead of dropping him.
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "saldo1"), first.value(code)) << code.toStdString();
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "saldo2"), second.value(code)) << code.toStdString();
        // The signed balances are added: 300 claimed and 120 owed are 300 and -120, giving 180.
        // parse is used on purpose, so the sum is built from the amounts exactly as shown.
        EXPECT_EQ((ZuvDecimal::parse(r["saldo1"].toString()) + ZuvDecimal::parse(r["saldo2"].toString())).toFixed(2), r["saldo"].toString());
        onBoth = onBoth || (first.contains(code) && second.contains(code));
        saldo = saldo + ZuvDecimal::parse(r["saldo"].toString());
    }
    EXPECT_TRUE(onBoth);
    EXPECT_EQ(a.body["totals"].toObject()["saldo"].toString(), saldo.toFixed(2));
    // The column titles are built from the accounts asked for, so the user can tell the two sides
    // apart.
    EXPECT_EQ(a.body["columns"].toArray()[2].toObject()["title"].toString(), QStringLiteral("Duguje 2040"));
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), request("PARTNER_DVA_KONTA", QStringLiteral("2040"))).detail(),
              QStringLiteral("Izaberite drugi konto za poređenje."));
    // Naming the same account twice is refused with a message different from the one for a missing
    // second account.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), request("PARTNER_DVA_KONTA", QStringLiteral("2040"), {{"konto2", "2040"}})).detail(),
              QStringLiteral("Za poređenje izaberite dva različita konta."));
}

// The analytical accounts of a range at a rate: each account with a foreign balance in the ledger,
// that balance at the rate against its dinar balance; a range backwards and a bad rate are refused.
TEST_F(PartnerReports, AccountsOfARangeAreRevaluedAtTheRate)
{
    // The rate is written with a decimal comma, as a user types it. konto and konto2 are the two
    // ends of the range here, not two accounts to compare.
    const ServerAnswer a =
        post(QStringLiteral("/fin/izvestaj"), request("KONTA_KURSIRANJE", QStringLiteral("4000"), {{"konto2", "4999"}, {"kurs", "118,00"}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QList<QJsonObject> rows = rowsOf(a);
    ASSERT_FALSE(rows.isEmpty());
    ZuvDecimal difference;
    for (const QJsonObject& r : rows) {
        // In this report subanal carries the account code of the row, not a partner.
        const QString konto = r["subanal"].toString();
        EXPECT_TRUE(konto >= u"4000" && konto <= u"4999") << konto.toStdString();
        ZuvDecimal dinars, foreign;
        // The dinar balance is built from dug and pot, the foreign one from vdug and vpot of the
        // same lines, each debit minus credit.
        for (const QStringList& line : yearDb().query(QStringLiteral("SELECT dug, pot, vdug, vpot FROM fin_glk WHERE TRIM(konto) = ?"), {konto})) {
            dinars = dinars + decimalOf(line[0]) - decimalOf(line[1]);
            foreign = foreign + decimalOf(line[2]) - decimalOf(line[3]);
        }
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "dinarski"), dinars) << konto.toStdString();
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "devizni"), foreign) << konto.toStdString();
        // A foreign balance of -100.00 at 118 gives -11800.00. Against a dinar balance of
        // -11720.00 the difference is -80.00, so the debt has grown. Rounding to two places comes
        // before the subtraction, so that the three columns shown agree with each other.
        const ZuvDecimal atRate = (ZuvDecimal::parse(r["devizni"].toString()) * ZuvDecimal::parse(QStringLiteral("118"))).rounded(2);
        EXPECT_EQ(r["preracunato"].toString(), atRate.toFixed(2));
        EXPECT_EQ((atRate - ZuvDecimal::parse(r["dinarski"].toString())).toFixed(2), r["razlika"].toString());
        difference = difference + ZuvDecimal::parse(r["razlika"].toString());
    }
    // Makes sure the range really reached the suppliers' account and that the loop did not merely
    // pass over a few others.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QJsonObject& r) { return r["subanal"].toString() == u"4360"; }));
    EXPECT_EQ(a.body["totals"].toObject()["razlika"].toString(), difference.toFixed(2));
    // The ends are given in reverse, and the range is refused instead of being turned round or
    // answered with no rows.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), request("KONTA_KURSIRANJE", QStringLiteral("4999"), {{"konto2", "4000"}, {"kurs", "118"}})).detail(),
              QStringLiteral("Do konta ne može biti pre konta."));
    // A rate has to be positive. The message itself shows the form with a comma.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), request("KONTA_KURSIRANJE", QStringLiteral("4360"), {{"kurs", "-1"}})).detail(),
              QStringLiteral("Kurs unesite kao pozitivan broj (na primer 117,20)."));
}

// The options and narrowing fields of the report panels: the order asked for, one partner, the
// partner range and name, the document number, prepayments left out, zero balances left out,
// payments closing only their own invoice, and the unit; each against the rows without it.
TEST_F(PartnerReports, ThePanelsOptionsOrderAndNarrowTheRows)
{
    // Returns the rows of one report with the given options. The status check is not fatal,
    // because a fatal GoogleTest assertion cannot stand in a function that returns a value; after
    // a failure the rows are just empty.
    const auto rowsFor = [](const char* report, const QString& konto, const QJsonObject& options) {
        const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request(report, konto, options));
        EXPECT_EQ(a.status, 200) << report << " " << a.detail().toStdString();
        return rowsOf(a);
    };
    // The limits are given as text here and as a list in the ageing test; the server takes both
    // forms.
    const QJsonObject bands{{"rocista", "15,30,45,60,90"}};
    const QJsonObject byCode = QJsonObject{{"rocista", "15,30,45,60,90"}, {"sort", "sifra"}};
    const QList<QJsonObject> all = rowsFor("PARTNER_ROCISTA_OBAVEZE", QStringLiteral("4360"), bands);
    // At least three rows are needed for the orders to mean something, and the second one is
    // picked out below.
    ASSERT_GE(all.size(), 3);
    // By code: whole numbers by their value; by amount either way; by name in the name's order.
    const QList<QJsonObject> coded = rowsFor("PARTNER_ROCISTA_OBAVEZE", QStringLiteral("4360"), byCode);
    // Sorting may only reorder: the number of rows stays the same.
    ASSERT_EQ(coded.size(), all.size());
    // Neighbours are compared as numbers, so 42 has to come before 100, which an order by text
    // would turn round. The strict comparison also rules out a partner listed twice.
    for (qsizetype i = 1; i < coded.size(); ++i)
        EXPECT_LT(coded[i - 1]["sifra"].toString().toInt(), coded[i]["sifra"].toString().toInt());
    QJsonObject falling = bands;
    falling.insert(QStringLiteral("sort"), QStringLiteral("iznos_opadajuce"));
    const QList<QJsonObject> byAmount = rowsFor("PARTNER_ROCISTA_OBAVEZE", QStringLiteral("4360"), falling);
    // Equal amounts may stand side by side, so the comparison allows them.
    for (qsizetype i = 1; i < byAmount.size(); ++i)
        EXPECT_GE(ZuvDecimal::parse(byAmount[i - 1]["ukupno"].toString()).compareTo(ZuvDecimal::parse(byAmount[i]["ukupno"].toString())), 0);
    QJsonObject byName = bands;
    byName.insert(QStringLiteral("sort"), QStringLiteral("naziv"));
    const QList<QJsonObject> named = rowsFor("PARTNER_ROCISTA_OBAVEZE", QStringLiteral("4360"), byName);
    // Names are compared by the rules of the process's locale, so the outcome depends on the
    // locale the tests run under.
    for (qsizetype i = 1; i < named.size(); ++i)
        EXPECT_LE(QString::localeAwareCompare(named[i - 1]["naziv"].toString(), named[i]["naziv"].toString()), 0);

    // One partner of the compact panel, on the ageing and on the two accounts.
    const QString one = coded[1]["subanal"].toString();
    // The partner is taken from the middle of the sorted list, so a report that just returned its
    // first row would not pass.
    QJsonObject onlyOne = bands;
    onlyOne.insert(QStringLiteral("subanal"), one);
    const QList<QJsonObject> his = rowsFor("PARTNER_ROCISTA_OBAVEZE", QStringLiteral("4360"), onlyOne);
    ASSERT_EQ(his.size(), 1);
    EXPECT_EQ(his[0]["ukupno"].toString(), coded[1]["ukupno"].toString());
    // The same field has to narrow the comparison of two accounts, and the partner has to be found
    // there too.
    const QList<QJsonObject> compared = rowsFor("PARTNER_DVA_KONTA", QStringLiteral("2040"), {{"konto2", "4360"}, {"subanal", one}});
    ASSERT_EQ(compared.size(), 1);
    EXPECT_EQ(compared[0]["subanal"].toString(), one);

    // The full panel's fields on the unpaid invoices: each narrows to what it names.
    const QJsonObject unpaidBase{{"dani", "0"}};
    const QList<QJsonObject> unpaid = rowsFor("PARTNER_NEPLACENI", QStringLiteral("4360"), unpaidBase);
    ASSERT_GE(unpaid.size(), 3);
    // Document and name are taken from a real row, so each search is bound to find at least that
    // one.
    const QString document = unpaid[0]["brdok"].toString();
    const QString name = unpaid[0]["naziv"].toString();
    // The fields sent to the server, with a local test that says which rows of the full list they
    // ought to leave.
    struct Narrowing
    {
        QJsonObject fields;
        std::function<bool(const QJsonObject&)> passes;
    };
    // The range includes both of its ends. The name is sent in lower case and without its last
    // letter, so the search has to find a part of a name whatever the case, while the local test
    // looks for that part as it is written in the row.
    const Narrowing narrowings[] = {
        {{{"subanal_od", "103"}, {"subanal_do", "106"}},
         [](const QJsonObject& r) { return r["sifra"].toString().toInt() >= 103 && r["sifra"].toString().toInt() <= 106; }},
        {{{"naziv_partnera", name.left(name.size() - 1).toLower()}}, [&name](const QJsonObject& r) { return r["naziv"].toString().contains(name.left(name.size() - 1)); }},
        {{{"broj_dokumenta", document}}, [&document](const QJsonObject& r) { return r["brdok"].toString().contains(document); }},
    };
    for (const Narrowing& n : narrowings) {
        QJsonObject options = unpaidBase;
        for (auto it = n.fields.begin(); it != n.fields.end(); ++it)
            options.insert(it.key(), it.value());
        const QList<QJsonObject> narrowed = rowsFor("PARTNER_NEPLACENI", QStringLiteral("4360"), options);
        EXPECT_FALSE(narrowed.isEmpty()) << QJsonDocument(n.fields).toJson().toStdString();
        // Strictly fewer rows, so a field the server ignored would be noticed.
        EXPECT_LT(narrowed.size(), unpaid.size());
        // The number of rows in the full list that pass equals the number returned, and below each
        // returned row passes. Together they rule out both a missing row and one too many.
        EXPECT_EQ(qsizetype(std::count_if(unpaid.begin(), unpaid.end(), n.passes)), narrowed.size());
        for (const QJsonObject& r : narrowed)
            EXPECT_TRUE(n.passes(r)) << r["sifra"].toString().toStdString() << " " << r["brdok"].toString().toStdString();
    }
    // Without automatic closing a payment closes only its own invoice: never less is left open.
    const auto leftOpen = [&](bool autoClosing) {
        // Only the flag differs between the two calls, and dani 0 takes in invoices from the first
        // day past due.
        const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"),
                                    request("PARTNER_NEPLACENI", QStringLiteral("2020"), {{"dani", "0"}, {"automatsko_zatvaranje", autoClosing}}));
        return ZuvDecimal::parse(a.body["totals"].toObject()["ostatak"].toString());
    };
    // With automatic closing a payment can also reduce other invoices, so the total left open
    // without it is at least as large.
    EXPECT_GE(leftOpen(false).compareTo(leftOpen(true)), 0);

    // Prepayments left out: nothing stands below zero on the side of what is owed.
    for (const char* konto : {"2020", "4350", "4360", "2050"}) {
        // Tried on customers' and suppliers' accounts alike, since a prepayment stands on opposite
        // sides of the two.
        QJsonObject without = bands;
        without.insert(QStringLiteral("prikazi_pretplate"), false);
        // Only the not yet due column and the bands are looked at; the codes and names in the row
        // are no amounts and would not parse.
        for (const QJsonObject& r : rowsFor("PARTNER_ROCISTA_SVE", QString::fromLatin1(konto), without))
            for (auto it = r.begin(); it != r.end(); ++it)
                if (it.key() == u"nije_dospelo" || it.key().startsWith(QStringLiteral("rok_")))
                    EXPECT_GE(ZuvDecimal::parse(it.value().toString()).sign(), 0) << konto << " " << r["sifra"].toString().toStdString();
    }
    // Zero balances left out of the two accounts compared.
    const QList<QJsonObject> everyone = rowsFor("PARTNER_DVA_KONTA", QStringLiteral("2020"), {{"konto2", "4350"}});
    // The same request with the zero balances left out, to be compared with the full list by
    // number.
    const QList<QJsonObject> nonZero = rowsFor("PARTNER_DVA_KONTA", QStringLiteral("2020"), {{"konto2", "4350"}, {"ignorisi_konta_na_nuli", true}});
    const auto zero = [](const QJsonObject& r) { return ZuvDecimal::parse(r["saldo"].toString()).isZero(); };
    // If 2 of 20 partners stand at zero, 18 have to remain: the option drops just those and nobody
    // else.
    EXPECT_EQ(nonZero.size(), everyone.size() - qsizetype(std::count_if(everyone.begin(), everyone.end(), zero)));
    EXPECT_TRUE(std::none_of(nonZero.begin(), nonZero.end(), zero));
    // A unit no line is booked on leaves nothing, also on one partner's accounts.
    EXPECT_TRUE(rowsFor("PARTNER_ROCISTA_OBAVEZE", QStringLiteral("4360"), {{"rocista", "15,30"}, {"sifoj", "9999"}}).isEmpty());
    EXPECT_TRUE(rowsFor("PARTNER_SVA_KONTA", QString(), {{"subanal", one}, {"sifoj", "9999"}}).isEmpty());
    // The same partner without the unit has rows, so it is the unit 9999 that emptied the answer
    // above.
    EXPECT_FALSE(rowsFor("PARTNER_SVA_KONTA", QString(), {{"subanal", one}}).isEmpty());
}

// The revaluation by order date: at a mid-month end each partner's foreign balance is what the
// orders dated by then booked, a month's order dated at its end not yet counted.
TEST_F(PartnerReports, TheRevaluationByOrderDateCountsTheOrdersDatedByTheEnd)
{
    // Gives each partner's foreign balance as the report shows it. The two calls differ only in
    // whether a line counts by its order's date or by its own.
    const auto balances = [](bool byOrderDate) {
        const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_KURSIRANJE", QStringLiteral("4360"),
                                                                              {{"datum_do", "15.06.2026"}, {"kurs", "117,20"},
                                                                               {"pregled_po_datumu_naloga", byOrderDate}}));
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        QHash<QString, QString> foreign;
        for (const QJsonObject& r : rowsOf(a))
            foreign.insert(r["subanal"].toString(), r["devizni_saldo"].toString());
        return foreign;
    };
    const QHash<QString, QString> byOrder = balances(true);
    // An empty answer would make the comparison with the ledger meaningless.
    ASSERT_FALSE(byOrder.isEmpty());
    QHash<QString, ZuvDecimal> sums;
    // The date is taken from the order in f_nalog, matched by kind and number with spaces trimmed
    // on both sides, and not from the ledger line. Its first ten characters are the day, and 15
    // June itself is included.
    for (const QStringList& r : yearDb().query(
             QStringLiteral("SELECT TRIM(g.subanal), g.vdug, g.vpot FROM fin_glk g "
                            "JOIN f_nalog n ON TRIM(n.vnal) = TRIM(g.vnal) AND TRIM(n.nalog) = TRIM(g.nalog) "
                            "WHERE TRIM(g.konto) = '4360' AND TRIM(g.subanal) <> '' AND SUBSTR(TRIM(n.datum), 1, 10) <= '2026-06-15'")))
        sums[r[0]] = sums.value(r[0]) + decimalOf(r[1]) - decimalOf(r[2]);
    QHash<QString, QString> expected;
    // The report leaves out partners whose foreign balance is zero, so they are dropped here too;
    // otherwise the two hashes would differ by them.
    for (auto it = sums.begin(); it != sums.end(); ++it)
        if (!it.value().isZero())
            expected.insert(it.key(), it.value().toFixed(2));
    // Whole hashes are compared, which covers a missing partner, an extra one and a wrong amount
    // at once.
    EXPECT_EQ(byOrder, expected);
    // A line of 10 June in an order dated 30 June counts by its own date but not by the order's.
    // If both ways gave the same result, the option would not have been tested.
    EXPECT_NE(byOrder, balances(false));
}

// The foreign customers on 2050: our invoices in EUR, part paid, some not yet due; those who
// also supply us are offered for a set-off against 4360.
TEST_F(PartnerReports, ForeignCustomersOn2050OweInEurosAndSomeAreSuppliersToo)
{
    const QHash<QString, ZuvDecimal> balances = ledgerBalances(QStringLiteral("2050"));
    // Checks that the account has enough partners in the ledger before the report is judged by it.
    ASSERT_GE(balances.size(), 10);
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QStringLiteral("2050")));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    ZuvDecimal overdue, current;
    for (const QJsonObject& r : rowsOf(a)) {
        // The saldo column is compared directly here, where the first test builds the balance from
        // the four parts.
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "saldo"), balances.value(r["subanal"].toString()));
        overdue = overdue + amount(r, "istekla_saldo");
        current = current + amount(r, "u_valuti_saldo");
    }
    EXPECT_GT(overdue.sign(), 0);
    EXPECT_GT(current.sign(), 0);
    // The cast makes this a comparison of numbers even where the amounts are stored as text. At
    // least one line must have a foreign debit.
    EXPECT_GT(yearDb().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(konto) = '2050' AND CAST(vdug AS REAL) > 0")).toInt(), 0);
    // The set-off between 2050 and 4360 lists partners with a claim on both sides, so a non-empty
    // answer shows that some customers are suppliers as well.
    const ServerAnswer setOff = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_KOMPENZACIJA", QStringLiteral("2050"), {{"konto2", "4360"}}));
    ASSERT_EQ(setOff.status, 200) << setOff.detail().toStdString();
    EXPECT_FALSE(rowsOf(setOff).isEmpty());
}

// The object, the user codes, the linked document and the partner group narrow the unpaid invoices
// to those whose invoice line (or partner) carries them: codes whole, the linked document as a
// part, neither by case; the recapitulation gives each partner's count, longest delay and sums.
TEST_F(PartnerReports, LineCodesAndThePartnerGroupNarrowTheUnpaidInvoicesAndTheRecapitulationSumsThem)
{
    // The codes of one invoice line that the narrowing fields refer to.
    struct Invoice
    {
        QString obj, sif1, brdok2;
    };
    QHash<QString, Invoice> invoices; // by document number, the supplier's line of the invoice
    // Lines of order kind 95 are the ones taken for invoices. The hash is keyed by the document
    // number alone, so a second line with the same number would replace the first; the test relies
    // on each number belonging to one invoice.
    for (const QStringList& r : yearDb().query(QStringLiteral("SELECT TRIM(brdok), TRIM(obj), TRIM(sif_1), TRIM(brdok2) FROM fin_glk "
                                                              "WHERE TRIM(konto) = '4360' AND TRIM(vnal) = '95'")))
        invoices.insert(r[0], Invoice{r[1], r[2], r[3]});
    QHash<QString, QString> groups;
    for (const QStringList& r : yearDb().query(QStringLiteral("SELECT TRIM(sifra), TRIM(konto_k) FROM s_pp")))
        groups.insert(r[0], r[1]);
    // The whole answer is returned, not just the rows, because the recapitulation further down
    // also needs the columns and totals.
    const auto unpaidWith = [](const QJsonObject& fields) {
        QJsonObject options{{"dani", "0"}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            options.insert(it.key(), it.value());
        const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_NEPLACENI", QStringLiteral("4360"), options));
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return a;
    };
    const QList<QJsonObject> all = rowsOf(unpaidWith({}));
    ASSERT_GE(all.size(), 10);
    // A document with no line in the hash gives empty codes and so matches none of the fields.
    const auto of = [&invoices](const QJsonObject& r) { return invoices.value(r["brdok"].toString()); };
    struct Narrowing
    {
        QJsonObject fields;
        std::function<bool(const QJsonObject&)> passes;
        bool some; // rows are expected
    };
    // The spaces around " 2 " are ignored, and nar-3 finds NAR-3. RE finds nobody although REG
    // exists, because a group has to match whole. Object 1 and group REG each occur, but not
    // together, which shows that the fields are joined by AND. The test for nar-3 asks for the
    // number itself, so an unpaid invoice linked to, say, NAR-30 would upset the count.
    const Narrowing narrowings[] = {
        {{{"obj", "1"}}, [&](const QJsonObject& r) { return of(r).obj == u"1"; }, true},
        {{{"obj", " 2 "}}, [&](const QJsonObject& r) { return of(r).obj == u"2"; }, true},
        {{{"sif1", "1"}}, [&](const QJsonObject& r) { return of(r).sif1 == u"1"; }, true},
        {{{"sif2", "1"}}, [](const QJsonObject&) { return false; }, false},
        {{{"brdok2", "nar-3"}}, [&](const QJsonObject& r) { return of(r).brdok2 == u"NAR-3"; }, true},
        {{{"grupa_partnera", "eu"}}, [&](const QJsonObject& r) { return groups.value(r["subanal"].toString()) == u"EU"; }, true},
        {{{"grupa_partnera", "RE"}}, [](const QJsonObject&) { return false; }, false},
        {{{"obj", "2"}, {"grupa_partnera", "REG"}},
         [&](const QJsonObject& r) { return of(r).obj == u"2" && groups.value(r["subanal"].toString()) == u"REG"; }, true},
        {{{"obj", "1"}, {"grupa_partnera", "REG"}}, [](const QJsonObject&) { return false; }, false},
    };
    for (const Narrowing& n : narrowings) {
        const QList<QJsonObject> narrowed = rowsOf(unpaidWith(n.fields));
        const QByteArray named = QJsonDocument(n.fields).toJson(QJsonDocument::Compact);
        // Tells whether rows are expected at all, so a filter that leaves nothing where it should
        // find something is caught.
        EXPECT_EQ(!narrowed.isEmpty(), n.some) << named.constData();
        EXPECT_LT(narrowed.size(), all.size()) << named.constData();
        // The count and the loop below check from both directions: no fitting invoice is missing,
        // and none is listed without fitting.
        EXPECT_EQ(qsizetype(std::count_if(all.begin(), all.end(), n.passes)), narrowed.size()) << named.constData();
        for (const QJsonObject& r : narrowed)
            EXPECT_TRUE(n.passes(r)) << named.constData() << " " << r["brdok"].toString().toStdString();
    }

    // The recapitulation: one row per partner of the invoices above, narrowed alike.
    for (const QJsonObject& fields : {QJsonObject{}, QJsonObject{{"obj", "2"}}}) {
        // A copy is extended, so the plain fields stay as they are for the list of single invoices
        // the recapitulation is compared with.
        QJsonObject asked = fields;
        asked.insert(QStringLiteral("rekapitulacija"), true);
        asked.insert(QStringLiteral("sort"), QStringLiteral("sifra"));
        const ServerAnswer recap = unpaidWith(asked);
        // The expected recapitulation is built from the server's own list of invoices under the
        // same fields. The two views have to agree with each other; the list itself is tested
        // above.
        const QList<QJsonObject> listed = rowsOf(unpaidWith(fields));
        QHash<QString, std::pair<int, qint64>> expected; // count, longest delay
        QHash<QString, ZuvDecimal> left;
        ZuvDecimal total;
        for (const QJsonObject& r : listed) {
            // The hash creates a missing entry as a pair of zeros, so the first invoice of a
            // partner needs no special case.
            auto& e = expected[r["subanal"].toString()];
            ++e.first;
            // The longest delay, not the sum: invoices 12, 40 and 7 days late give 40.
            e.second = std::max<qint64>(e.second, r["kasnjenje"].toInteger());
            left[r["subanal"].toString()] = left[r["subanal"].toString()] + ZuvDecimal::parse(r["ostatak"].toString());
            total = total + ZuvDecimal::parse(r["ostatak"].toString());
        }
        const QList<QJsonObject> rows = rowsOf(recap);
        // One row per partner. This check is fatal, as the comparisons below go through the rows
        // by position.
        ASSERT_EQ(rows.size(), expected.size());
        QStringList keys;
        for (const QJsonValue& c : recap.body["columns"].toArray())
            keys << c.toObject()["key"].toString();
        // Fixes the columns and their order; broj, the number of invoices, belongs to this form of
        // the report.
        EXPECT_EQ(keys, (QStringList{"sifra", "naziv", "broj", "kasnjenje", "iznos", "placeno", "ostatak"}));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString code = rows[i]["subanal"].toString();
            EXPECT_EQ(rows[i]["broj"].toInt(), expected.value(code).first) << code.toStdString();
            EXPECT_EQ(rows[i]["kasnjenje"].toInteger(), expected.value(code).second) << code.toStdString();
            // Compared as text, so the remainder has to be summed exactly and shown with two
            // places.
            EXPECT_EQ(rows[i]["ostatak"].toString(), left.value(code).toFixed(2)) << code.toStdString();
            if (i > 0)
                EXPECT_LT(rows[i - 1]["sifra"].toString().toInt(), rows[i]["sifra"].toString().toInt());
        }
        // The total is taken over the invoices, not over the partner rows, and broj in the totals
        // counts the invoices as well.
        EXPECT_EQ(recap.body["totals"].toObject()["ostatak"].toString(), total.toFixed(2));
        EXPECT_EQ(recap.body["totals"].toObject()["broj"].toInt(), int(listed.size()));
    }

    // The revaluation narrows alike, and its fingerprint binds the fields.
    const auto revalued = [](const QJsonObject& fields) {
        // The rate is the same in each call, so any difference between the answers comes from the
        // narrowing fields.
        QJsonObject options{{"kurs", "118,00"}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            options.insert(it.key(), it.value());
        return post(QStringLiteral("/fin/izvestaj"), request("PARTNER_KURSIRANJE", QStringLiteral("4360"), options));
    };
    const ServerAnswer whole = revalued({});
    const ServerAnswer oneObject = revalued({{"obj", "1"}});
    const ServerAnswer oneGroup = revalued({{"grupa_partnera", "REG"}});
    ASSERT_EQ(oneObject.status, 200) << oneObject.detail().toStdString();
    // The fingerprint has to change with the fields, so that a posting made with it is tied to the
    // selection that was shown.
    EXPECT_NE(oneObject.body["fingerprint"].toString(), whole.body["fingerprint"].toString());
    EXPECT_NE(oneObject.body["totals"].toObject()["dinarski_saldo"].toString(), whole.body["totals"].toObject()["dinarski_saldo"].toString());
    ASSERT_FALSE(rowsOf(oneGroup).isEmpty());
    for (const QJsonObject& r : rowsOf(oneGroup))
        EXPECT_EQ(groups.value(r["subanal"].toString()), QStringLiteral("REG"));
    // No line on this account carries x as its third code, so the field must leave no rows.
    EXPECT_EQ(revalued({{"sif3", "x"}}).body["rows"].toArray().size(), 0);
}

// The revaluation at a rate, then its posting into the open order 96/13: once, balanced, through
// the ledger; the same fingerprint again writes nothing; a stale one, an unconfirmed posting, an
// official or unknown order and a read-only operator are refused.
TEST_F(PartnerReports, ExchangeDifferencesArePostedOnceIntoTheOpenOrder)
{
    // These parameters serve the report, the posting and the final look at the report. They have
    // to stay the same, because the fingerprint depends on them.
    const QJsonObject params{{"kurs", "118,00"}};
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_KURSIRANJE", QStringLiteral("4360"), params));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    ASSERT_FALSE(rowsOf(a).isEmpty());
    ZuvDecimal difference;
    for (const QJsonObject& r : rowsOf(a)) {
        // A balance of -100.00 in foreign currency at 118 has to read "-11800.00".
        EXPECT_EQ((amount(r, "devizni_saldo") * ZuvDecimal::fromInteger(118)).toFixed(2), r["preracunato"].toString());
        // The difference is the value at the rate minus the dinar balance: -11800 against -11720
        // gives -80.
        EXPECT_PRED_FORMAT2(sameAmount, amount(r, "preracunato") - amount(r, "dinarski_saldo"), amount(r, "kursna_razlika"));
        difference = difference + amount(r, "kursna_razlika");
    }
    const QString fingerprint = a.body["fingerprint"].toString();
    ASSERT_FALSE(fingerprint.isEmpty());
    // Builds a posting that is valid in every respect: the report's own request, its fingerprint,
    // the target order and the confirmation. Each refusal below spoils it by overriding just what
    // it is about.
    const auto booking = [&](QJsonObject change) {
        QJsonObject body = request("PARTNER_KURSIRANJE", QStringLiteral("4360"), params);
        body.insert(QStringLiteral("fingerprint"), fingerprint);
        body.insert(QStringLiteral("ciljni_vnal"), QStringLiteral("96"));
        body.insert(QStringLiteral("ciljni_nalog"), QStringLiteral("13"));
        body.insert(QStringLiteral("potvrdjeno"), true);
        for (auto it = change.begin(); it != change.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    };
    const QString path = QStringLiteral("/fin/partner/kursiranje/knjizi");
    EXPECT_EQ(post(path, booking({{"potvrdjeno", false}})).detail(), QStringLiteral("Knjiženje kursnih razlika nije potvrđeno."));
    // A fingerprint that does not match the present result is a conflict, 409, while an order that
    // does not exist gives 404.
    EXPECT_EQ(post(path, booking({{"fingerprint", "0000"}})).status, 409);
    EXPECT_EQ(post(path, booking({{"ciljni_nalog", "777"}})).status, 404);
    EXPECT_EQ(post(path, booking({{"ciljni_vnal", "30"}, {"ciljni_nalog", "201"}})).detail(), QStringLiteral("Ozvaničen nalog se ne može menjati."));
    EXPECT_EQ(post(path, booking({}), s_token06).status, 403);
    {
        // Makes the default operator's access read-only in the central database. The inner block
        // destroys this connection before the server is asked.
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00'"), {});
    }
    const ServerAnswer readOnly = post(path, booking({}));
    {
        // The access is restored at once, before any check of the answer, so that a failed
        // assertion cannot leave the operator read-only for what follows.
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 0 WHERE oper_id = '00'"), {});
    }
    EXPECT_EQ(readOnly.status, 403);
    EXPECT_EQ(readOnly.detail(), QStringLiteral("Firma je otvorena samo za pregled."));
    sql::Database db = yearDb();
    // None of the refused attempts may have written a line. It also shows that the order is empty,
    // which the sums below rely on, as they take in each of its lines.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = '96' AND TRIM(nalog) = '13'")).toInt(), 0);

    // The one valid posting. Its lines stay in the ledger, as nothing in this test removes them.
    const ServerAnswer posted = post(path, booking({}));
    ASSERT_EQ(posted.status, 200) << posted.detail().toStdString();
    EXPECT_EQ(posted.body["message"].toString(), QStringLiteral("Kursne razlike su knjižene u izabrani nalog."));
    ZuvDecimal debit, credit, partners;
    const auto written = db.query(QStringLiteral("SELECT dug, pot, TRIM(konto) FROM fin_glk WHERE TRIM(vnal) = '96' AND TRIM(nalog) = '13'"));
    for (const QStringList& line : written) {
        debit = debit + decimalOf(line[0]);
        credit = credit + decimalOf(line[1]);
        // Only the partners' account is netted here; the other lines are the counter side and show
        // up just in the balance of debit and credit.
        if (line[2] == u"4360")
            partners = partners + decimalOf(line[0]) - decimalOf(line[1]);
    }
    // The number of lines the server reports has to match what is really in the order.
    EXPECT_EQ(written.size(), posted.body["written"].toInt());
    EXPECT_GT(written.size(), 0);
    EXPECT_PRED_FORMAT2(sameAmount, debit, credit) << "the order balances";
    // The net of the posted lines on 4360 equals the sum of the differences shown: a difference of
    // -80 is a credit of 80 to the supplier.
    EXPECT_PRED_FORMAT2(sameAmount, partners, difference);
    // Again with the same fingerprint: the first answer, nothing written.
    const ServerAnswer again = post(path, booking({}));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    // Sending the same posting twice, as after a lost answer, is recognised by its fingerprint and
    // answered with success instead of an error.
    EXPECT_TRUE(again.body["repeated"].toBool());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = '96' AND TRIM(nalog) = '13'")).toInt(), written.size());
    // The ledger moved on: the shown result is stale, and a new one has nothing left to post.
    const ServerAnswer fresh = post(QStringLiteral("/fin/izvestaj"), request("PARTNER_KURSIRANJE", QStringLiteral("4360"), params));
    // The posted lines changed the dinar balances, so the same request now has another
    // fingerprint.
    EXPECT_NE(fresh.body["fingerprint"].toString(), fingerprint);
    // The partners may still be listed, but with nothing to post: a balance of -11720 with the -80
    // posted is -11800, just the value at 118.
    for (const QJsonObject& r : rowsOf(fresh))
        EXPECT_TRUE(amount(r, "kursna_razlika").isZero());
}

} // namespace

// Lines of one day are taken in posting order (order kind, the order number by value, line);
// codes and numbers are read without their spaces (but with a tab); a payment carrying an
// invoice's number pays that invoice first and the rest pays the oldest due; amounts of three
// places are summed exactly and shown rounded.
TEST_F(PartnerReports, OpenItemsFollowThePostingOrderAndPaymentsLinkedByNumber)
{
    // One ledger line, written as the raw text to be stored, so that padding, tabs and dates that
    // do not exist reach the table unchanged.
    struct Line
    {
        const char *vnal, *nalog;
        int rbr;
        const char *subanal, *brdok, *vk, *datum, *datval, *dug, *pot;
    };
    // Partner 7 appears with different padding and must come out as one. Order 10 follows order 9,
    // which an order by text would reverse. The due dates 1800-01-01 and 2026-13-01 stand for
    // unusable ones. D-2 is dated 2027, after the end of the period, and so must not appear.
    const Line lines[] = {
        {"70", "9", 1, "    7", "A-1", "IF", "2026-03-01", "2026-03-15", "100.00", "0"},
        {"70", "10", 1, "    7", "A-2", "IF", "2026-03-01", "2026-03-10", "50.005", "0"},
        {"70", " 10", 2, "7", "A-3", "", "2026-03-01", "", "0", "25.5"},
        {"71", "9", 1, "7 ", "A-1", "UP", "2026-03-01", "", "", "40.00"},
        {"70", "9", 1, "7", "A-1 ", "UP", "2026-03-01", "1800-01-01", "0", "10"},
        {"70", "9", 0, "7", "", "", "2026-02-30", "2026-13-01", " 12.50 ", "0"},
        {"70\t", "13", 1, "10", "D-1", "IF", "2026-04-04", "2026-04-04", "77.70", "0"},
        {"70", "13", 2, "10", "D-1", "UP", "2026-04-05", "", "0", "7.770"},
        {"70", "13", 3, "10", "D-2", "IF", "2027-01-01", "", "1.00", "0"},
        {"70", "13", 5, "11", "E-1", "IF", "2026-04-04", "", "10.00", "0"},
        {"70", "13", 6, "11", "E-2", "UP", "2026-04-04", "", "0", "10.00"},
        {"70", "12", 5, "99999", "C-9", "IF", "2026-05-05", "", "5.00", "0"},
        {"70", "14", 1, "12", "G-1", "IF", "2026-04-01", "2026-05-20", "30.00", "0"},
        {"70", "14", 2, "12", "G-1", "IF", "2026-04-02", "2026-05-10", "20.00", "0"},
        {"70", "14", 3, "12", "G-1", "UP", "2026-04-03", "", "0", "25.00"},
        {"70", "14", 4, "12", "G-2", "IF", "2026-04-01", "2026-05-01", "5.00", "0"},
    };
    {
        // The lines go straight into the ledger file, past the server, because some of them are
        // deliberately malformed. They use account 2049, which no other test here names.
        sql::Database db = yearDb();
        sql::Transaction tx(db);
        // Each line with its counter line on another account between them, as postings lie.
        for (const Line& l : lines)
            for (const char* konto : {"2049", "6049"})
                db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, brdok, vk, datum, datval, dug, pot, status) "
                                          "VALUES('order-test', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '*')"),
                           {QString::fromUtf8(l.vnal), QString::fromUtf8(l.nalog), l.rbr, QString::fromUtf8(konto), QString::fromUtf8(l.subanal),
                            QString::fromUtf8(l.brdok), QString::fromUtf8(l.vk), QString::fromUtf8(l.datum), QString::fromUtf8(l.datval),
                            QString::fromUtf8(konto[0] == '2' ? l.dug : l.pot), QString::fromUtf8(konto[0] == '2' ? l.pot : l.dug)});
        // Committed before the first request, since the server reads through its own connection
        // and would not see the lines otherwise.
        tx.commit();
    }
    // Runs however the test ends, also after a fatal failure. The lines are found by their mark
    // 'order-test', so nothing else in the ledger is touched.
    const auto cleanUp = qScopeGuard([] { yearDb().execute(QStringLiteral("DELETE FROM fin_glk WHERE priprema = 'order-test'")); });
    // On 30 June the items due in March to May are all overdue, which is why the not yet due
    // columns are zero in the expected texts.
    const QJsonObject options{{"datum_valute", "30.06.2026"}, {"povezi_brojeve_racuna", true}};
    QStringList summary;
    // Partner 7 has invoices of 100.00, 50.005 and 12.50 and payments of 75.50. The 12.50 is fully
    // paid and drops out, leaving 150.005 against 63.00. The balance is 87.005, shown as 87.01,
    // and the debit as 150.01. Partners are listed by code as text, so 10 and 12 stand before 7.
    for (const QJsonObject& r : rowsOf(post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QStringLiteral("2049"), options))))
        summary << QStringList{r["subanal"].toString(), r["istekla_dug"].toString(), r["istekla_pot"].toString(), r["u_valuti_dug"].toString(),
                               r["u_valuti_pot"].toString(), r["saldo"].toString()}
                       .join(u' ');
    // 11 is paid in full; 99999 is no partner of the code list.
    EXPECT_EQ(summary, QStringList({"10 77.70 7.77 0.00 0.00 69.93", "12 35.00 5.00 0.00 0.00 30.00", "7 150.01 63.00 0.00 0.00 87.01"}));
    // Gives one partner's item lines as short texts, so that their order, dates and amounts are
    // compared in one step.
    const auto itemsOf = [&](const char* partner) {
        QJsonObject onePartner = options;
        onePartner.insert(QStringLiteral("subanal"), QLatin1StringView(partner));
        // Empty fields still take their place when joined. A header has no document, due date or
        // order number, hence the four spaces before its amounts in the expected texts.
        QStringList items;
        for (const QJsonObject& r : rowsOf(post(QStringLiteral("/fin/izvestaj"), request("POTRAZIVANJA_OBAVEZE", QStringLiteral("2049"), onePartner))))
            items << QStringList{r["kind"].toString(), r["brdok"].toString(), r["datval"].toString(), r["nalog"].toString(), r["dug"].toString(),
                                 r["pot"].toString()}
                         .join(u' ');
        return items;
    };
    // A-1 takes the 10 and the 40 of its number; 25.50 of A-3 pays the 12.50 dated 30 February
    // (its own date, the due date being no date) and 13 of A-2, due before A-1.
    EXPECT_EQ(itemsOf("7"), QStringList({"header    0.00 0.00", "invoice A-2 2026-03-10 10 50.01 13.00", "invoice A-1 2026-03-15 9 100.00 50.00",
                                         "total    150.01 63.00", "grand_total    150.01 63.00"}));
    // Two invoices of one number are paid by it in the order they fall due, not the older G-2.
    EXPECT_EQ(itemsOf("12"), QStringList({"header    0.00 0.00", "invoice G-2 2026-05-01 14 5.00 0.00", "invoice G-1 2026-05-20 14 30.00 5.00",
                                          "total    35.00 5.00", "grand_total    35.00 5.00"}));
}
