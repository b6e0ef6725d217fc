// The finance ledger reports against the running server: the start data per operator, the trial
// balance's sums against the ledger itself with class totals and subtotals, the special accounts
// by their conditions and a "$" cycle refused, the two cards with their opening and cut-off rows,
// the representative's operator kept to his partners' cards, and bad requests refused.

#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <thread>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

class FinanceReports : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // Hides the base suite's function of the same name, so that one must be called explicitly to
    // have the server running.
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // A failed ASSERT leaves just the function it stands in, so the base's failure has to be
        // checked here before s_server is used.
        if (HasFatalFailure())
            return;
        s_token06 = server::test::login(s_server->url(), QStringLiteral("komercijala"), s_server->demoPassword(QStringLiteral("06")),
                                        QStringLiteral("06"));
        ASSERT_FALSE(s_token06.isEmpty());
    }
    // Opens the running server's own database file for 2026, so the expected amounts come straight
    // from the ledger and not from the report code under test.
    static sql::Database yearDb()
    {
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }
    // Body of a trial balance over the whole of 2026. Options are put in last and replace a
    // default of the same name, which is how the tests send a bad date or a narrower range.
    static QJsonObject bilans(QJsonObject options = {})
    {
        QJsonObject body{{"izvestaj", "BRUTO_BILANS"}, {"konto_od", ""}, {"konto_do", ""}, {"posebna_konta_ukljucena", false},
                         {"posebna_konta", QJsonArray()}, {"datum_od", "01.01.2026"}, {"datum_do", "31.12.2026"}, {"vnal", ""}};
        for (auto it = options.begin(); it != options.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }
    // Body of a card. An empty partner is left out entirely, so a test can also send a partner
    // card that names nobody.
    static QJsonObject card(const QString& report, const QString& konto, const QString& partner = {}, QJsonObject options = {})
    {
        QJsonObject body{{"izvestaj", report}, {"konto", konto}, {"datum_od", "01.01.2026"}, {"datum_do", "31.12.2026"}, {"vnal", ""}};
        if (!partner.isEmpty())
            body.insert(QStringLiteral("partner"), partner);
        for (auto it = options.begin(); it != options.end(); ++it)
            body.insert(it.key(), it.value());
        return body;
    }
    // The answer's rows in their order, limited to one row_kind when given; a null kind returns
    // all of them.
    static QList<QJsonObject> rowsOf(const ServerAnswer& a, const char* kind = nullptr)
    {
        QList<QJsonObject> rows;
        for (const QJsonValue& v : a.body[QStringLiteral("rows")].toArray())
            if (!kind || v.toObject()[QStringLiteral("row_kind")].toString() == QLatin1StringView(kind))
                rows.append(v.toObject());
        return rows;
    }
    // Session of operator 06, who is tied to a representative; filled once for the whole suite.
    static inline QString s_token06;
};

TEST_F(FinanceReports, StartDataNameTheOpeningKindAndTheOperatorsRestriction)
{
    const ServerAnswer main = get(QStringLiteral("/fin/init"));
    ASSERT_EQ(main.status, 200) << main.detail().toStdString();
    // This code is what the later tests count on: lines of order kind 90 are the opening balance.
    EXPECT_EQ(main.body["glk_psnal"].toString(), QStringLiteral("90"));
    EXPECT_TRUE(main.body["glk_oj"].toBool());
    EXPECT_FALSE(main.body["restricted_by_komer"].toBool());
    // The same route for operator 06 must name his representative, from which the pages learn that
    // they are restricted.
    const ServerAnswer rep = get(QStringLiteral("/fin/init"), {}, s_token06);
    ASSERT_EQ(rep.status, 200) << rep.detail().toStdString();
    EXPECT_TRUE(rep.body["restricted_by_komer"].toBool());
    EXPECT_EQ(rep.body["operator_komer"].toString(), QStringLiteral("1"));
    // Operator 01 has neither finance nor its reports.
    for (const char* path : {"/fin/init", "/fin/vrste-naloga", "/fin/kontni-plan", "/fin/komercijalisti"})
        EXPECT_EQ(get(QString::fromLatin1(path), {}, s_token01).status, 403) << path;
    // The report route is checked apart because it is a POST; the partner card is used since it is
    // the report a restricted operator may open, so the refusal comes from the missing permission.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), card(QStringLiteral("KARTICA_PARTNERA"), QStringLiteral("4350"), QStringLiteral("15")), s_token01).status,
              403);
}

TEST_F(FinanceReports, TrialBalanceEqualsTheLedgerWithOneTotalPerClass)
{
    // Class totals and second-level subtotals are asked for together, so their nesting is
    // exercised in one answer.
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), bilans({{"prikaz_totala_po_klasama", true}, {"prikaz_podtotala_po_grupama", true}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QList<QJsonObject> accounts = rowsOf(a, "konto");
    // Keeps the loops below from passing on an empty or nearly empty list.
    ASSERT_GT(accounts.size(), 5);
    // Every account's total equals the ledger's own sums, goods, bank and automatic postings among them.
    sql::Database db = yearDb();
    // A goods preparation's posting (a calculation booked to 1320, 2700, 4350) is among them.
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema LIKE '%PRI%' AND TRIM(konto) = '1320'")).toInt(), 0);
    for (const QJsonObject& r : accounts) {
        // No date condition is needed, because the report covers the whole year and its totals
        // include the opening balance. A sum without GROUP BY returns one row even over nothing,
        // so taking [0] is allowed.
        const QStringList sums = db.query(QStringLiteral("SELECT printf('%.2f', SUM(CAST(dug AS REAL))), printf('%.2f', SUM(CAST(pot AS REAL))) "
                                                         "FROM fin_glk WHERE TRIM(konto) = ?"),
                                          {r["konto"].toString()})[0];
        EXPECT_EQ(r["t_dug"].toString(), sums[0]) << r["konto"].toString().toStdString();
        EXPECT_EQ(r["t_pot"].toString(), sums[1]) << r["konto"].toString().toStdString();
    }
    EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [](const QJsonObject& r) { return r["konto"].toString() == u"1320"; }));
    // The opening kind "90" is the opening balance: the bank's 250,000.00 of 1 January.
    const auto bank = std::find_if(accounts.begin(), accounts.end(), [](const QJsonObject& r) { return r["konto"].toString() == u"2410"; });
    // Must hold before the iterator is used in the next line.
    ASSERT_NE(bank, accounts.end());
    EXPECT_EQ((*bank)["ps_dug"].toString(), QStringLiteral("250000.00"));
    // Class rows: one per class, holding exactly its accounts; subtotals of the second level.
    const QList<QJsonObject> classes = rowsOf(a, "klasa");
    // Distinct first characters of the accounts shown: 2410 and 2700 share class 2 and call for
    // one class row between them.
    QSet<QString> classCodes;
    for (const QJsonObject& r : accounts)
        classCodes.insert(r["konto"].toString().left(1));
    EXPECT_EQ(qsizetype(classes.size()), qsizetype(classCodes.size()));
    for (const QJsonObject& c : classes) {
        double dug = 0;
        for (const QJsonObject& r : accounts)
            if (r["konto"].toString().startsWith(c["konto"].toString()))
                dug += r["t_dug"].toString().toDouble();
        // The expected total is added up in floating point, so it is compared within 0.001, well
        // below the 0.01 that would be a real difference.
        EXPECT_NEAR(c["t_dug"].toString().toDouble(), dug, 0.001) << c["konto"].toString().toStdString();
        EXPECT_TRUE(c["bold"].toBool());
        EXPECT_EQ(c["naziv"].toString(), QStringLiteral("Ukupno klasa ") + c["konto"].toString());
    }
    EXPECT_FALSE(rowsOf(a, "podtotal").isEmpty());
    // Without the options: the same accounts, no class or subtotal rows.
    const ServerAnswer plain = post(QStringLiteral("/fin/izvestaj"), bilans());
    ASSERT_EQ(plain.status, 200);
    // Counts all rows against the account rows from before: equal numbers mean that the options
    // added totals without dropping or adding accounts.
    EXPECT_EQ(rowsOf(plain).size(), accounts.size());
    // An account range and the synthetic level.
    const ServerAnswer range = post(QStringLiteral("/fin/izvestaj"), bilans({{"konto_od", " 20 "}, {"konto_do", "24"}, {"na_nivou_sintetike", true}}));
    ASSERT_EQ(range.status, 200);
    for (const QJsonObject& r : rowsOf(range)) {
        EXPECT_EQ(r["konto"].toString().size(), 3);
        // Text comparison: 241 lies between "20" and "25", while 250 would not.
        EXPECT_TRUE(r["konto"].toString() >= u"20" && r["konto"].toString() < u"25") << r["konto"].toString().toStdString();
    }
}

TEST_F(FinanceReports, TrialBalanceNamesAnOrderStillBeingEnteredThatIsOutOfBalance)
{
    // The demo keeps an order being entered whose debit exceeds its credit by 100.00.
    QStringList expected;
    // Finds the unbalanced orders directly in the ledger. They are ordered by kind and number like
    // the map behind the warnings, so the two lists can be compared position by position.
    for (const QStringList& r : yearDb().query(QStringLiteral("SELECT TRIM(vnal), TRIM(nalog), printf('%.2f', SUM(CAST(dug AS REAL))), "
                                                              "printf('%.2f', SUM(CAST(pot AS REAL))) FROM fin_glk WHERE TRIM(status) <> '*' "
                                                              "GROUP BY TRIM(vnal), TRIM(nalog) HAVING SUM(CAST(dug AS REAL)) <> SUM(CAST(pot AS REAL)) "
                                                              "ORDER BY TRIM(vnal), TRIM(nalog)")))
        expected << r.join(u'|');
    // Without such an order in the demo data the comparison below would prove nothing.
    ASSERT_FALSE(expected.isEmpty());
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), bilans());
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray warnings = a.body["warnings"].toArray();
    // The sizes must agree before the loop reads warnings by the index of the expected list.
    ASSERT_EQ(qsizetype(warnings.size()), expected.size()) << QJsonDocument(warnings).toJson().toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QStringList e = expected[i].split(u'|');
        // Rewrites a database amount the way the message shows it. "1234567.89" first gets its
        // decimal comma, then a dot every three digits to the left: at 4, then at 1, giving
        // "1.234.567,89". For "100.00" the first position is 0, so no dot is added.
        const auto shown = [](QString amount) {
            amount.replace(u'.', u',');
            for (qsizetype at = amount.indexOf(u',') - 3; at > 0; at -= 3)
                amount.insert(at, u'.');
            return amount;
        };
        EXPECT_EQ(warnings[i].toString(), QStringLiteral("Nalog %1/%2 nije proknjižen i nije u ravnoteži: duguje %3, potražuje %4.")
                                              .arg(e[0], e[1], shown(e[2]), shown(e[3])));
    }
    // An officialised kind alone holds no such order.
    const ServerAnswer opening = post(QStringLiteral("/fin/izvestaj"), bilans({{"vnal", "90"}}));
    ASSERT_EQ(opening.status, 200) << opening.detail().toStdString();
    EXPECT_TRUE(opening.body["warnings"].toArray().isEmpty());
}

TEST_F(FinanceReports, SpecialAccountsAreShownByTheirConditionsAndACycleIsRefused)
{
    QJsonArray list;
    // show_ps is sent as false so that its return in the row can be told from a flag that was
    // simply left on.
    const auto item = [](const char* konto, const char* opis, const char* uslov = "") {
        return QJsonObject{{"konto", konto}, {"opis", opis}, {"uslov", uslov}, {"show_ps", false}, {"bold", true}};
    };
    // Rows 1 and 2 sum classes 6 and 5, row 3 is blank, and the last two carry the same formula
    // under opposite conditions, so a result other than zero shows exactly one of them.
    list << item("6#", "Prihodi") << item("5#", "Rashodi") << item("", "") << item("1$+2$", "DOBIT", "1$+2$<0")
         << item("1$+2$", "GUBITAK", "1$+2$>0");
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), bilans({{"posebna_konta_ukljucena", true}, {"posebna_konta", list}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QList<QJsonObject> rows = rowsOf(a);
    ASSERT_EQ(rows.size(), 4); // one of DOBIT and GUBITAK
    sql::Database db = yearDb();
    // Debit less credit over classes 5 and 6, taken from the ledger. Revenue stands in credit, so
    // a negative net is a profit.
    const double net = db.scalar(QStringLiteral("SELECT SUM(CAST(dug AS REAL) - CAST(pot AS REAL)) FROM fin_glk WHERE SUBSTR(TRIM(konto), 1, 1) IN ('5', '6')")).toDouble();
    EXPECT_EQ(rows[3]["naziv"].toString(), net < 0 ? QStringLiteral("DOBIT") : QStringLiteral("GUBITAK"));
    // The net falls on one side and the other is zero, so the difference gives back the signed
    // amount whichever of the two rows is shown.
    EXPECT_NEAR(rows[3]["s_dug"].toString().toDouble() - rows[3]["s_pot"].toString().toDouble(), net, 0.001);
    EXPECT_FALSE(rows[0]["show_ps"].toBool());
    EXPECT_EQ(rows[2]["row_kind"].toString(), QStringLiteral("prazan"));

    QJsonArray cycle;
    // Row 1 calls row 2 and row 2 calls row 1. The expected message follows that path by position
    // in the list, 1 → 2 → 1.
    cycle << item("2$", "A") << item("1$", "B");
    const ServerAnswer refused = post(QStringLiteral("/fin/izvestaj"), bilans({{"posebna_konta_ukljucena", true}, {"posebna_konta", cycle}}));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Posebna konta: redovi se kružno pozivaju preko $ (1 → 2 → 1)."));
    // The default body carries an empty list, which must be refused once special accounts are
    // switched on.
    const ServerAnswer empty = post(QStringLiteral("/fin/izvestaj"), bilans({{"posebna_konta_ukljucena", true}}));
    EXPECT_EQ(empty.detail(), QStringLiteral("Označena su posebna konta, ali lista konta je prazna."));
    QJsonArray sql;
    // A valid formula followed by SQL text: the parser has to refuse the whole of it, and the
    // count below shows the ledger still has its lines.
    sql << item("6#'; DROP TABLE fin_glk; --", "x");
    const ServerAnswer bad = post(QStringLiteral("/fin/izvestaj"), bilans({{"posebna_konta_ukljucena", true}, {"posebna_konta", sql}}));
    EXPECT_EQ(bad.status, 400);
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk")).toInt(), 0);
}

TEST_F(FinanceReports, CardsCarryOpeningAndCutOffRows)
{
    // Starting in February puts January's lines into the cut-off row, and ps_kao_saldo folds the
    // opening lines into one, so the first two rows have known ranks.
    const ServerAnswer a = post(QStringLiteral("/fin/izvestaj"), card(QStringLiteral("ANALITICKA_KARTICA"), QStringLiteral("2410"), {},
                                                                       {{"ps_kao_saldo", true}, {"sa_presekom_stanja", true}, {"datum_od", "01.02.2026"}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QList<QJsonObject> rows = rowsOf(a);
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[0]["sort_rank"].toInt(), -2);
    EXPECT_EQ(rows[0]["dug"].toString(), QStringLiteral("250000.00"));
    EXPECT_EQ(rows[1]["sort_rank"].toInt(), -1);
    EXPECT_EQ(rows[1]["vk"].toString(), QStringLiteral("Stanje do 01.02.2026"));
    // From the third row on there are postings of the period only; their ISO dates compare
    // correctly as text.
    for (qsizetype i = 2; i < rows.size(); ++i)
        EXPECT_GE(rows[i]["datum"].toString(), QStringLiteral("2026-02-01"));
    EXPECT_TRUE(a.body["glk_oj"].toBool());

    const ServerAnswer partner = post(QStringLiteral("/fin/izvestaj"), card(QStringLiteral("KARTICA_PARTNERA"), QStringLiteral("4350"), QStringLiteral("15")));
    ASSERT_EQ(partner.status, 200) << partner.detail().toStdString();
    ASSERT_FALSE(rowsOf(partner).isEmpty());
    // The card lists postings by date, kind and number, so the first row is a known document.
    EXPECT_EQ(rowsOf(partner)[0]["brdok"].toString(), QStringLiteral("UF-14/2026"));
    // The filter " 1 " is sent with spaces to check that it is trimmed before being looked for
    // inside the document number.
    const ServerAnswer grouped = post(QStringLiteral("/fin/izvestaj"), card(QStringLiteral("ANALITICKA_KARTICA"), QStringLiteral("2410"), {},
                                                                             {{"sumarno_po_broju_dokumenta", true}, {"broj_dokumenta", " 1 "}}));
    ASSERT_EQ(grouped.status, 200);
    QSet<QString> documents;
    for (const QJsonObject& r : rowsOf(grouped)) {
        EXPECT_TRUE(r["brdok"].toString().contains(u'1')) << r["brdok"].toString().toStdString();
        // Grouping by document must leave each number just once in the card.
        EXPECT_FALSE(documents.contains(r["brdok"].toString()));
        documents.insert(r["brdok"].toString());
    }
}

TEST_F(FinanceReports, TheRepresentativeSeesOnlyHisPartnersCards)
{
    // The trial balance and the analytical card run over all partners, so both are closed to
    // operator 06 whatever their options.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), bilans(), s_token06).status, 403);
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), card(QStringLiteral("ANALITICKA_KARTICA"), QStringLiteral("2410")), s_token06).status, 403);
    const ServerAnswer own = post(QStringLiteral("/fin/izvestaj"), card(QStringLiteral("KARTICA_PARTNERA"), QStringLiteral("4350"), QStringLiteral("15")), s_token06);
    EXPECT_EQ(own.status, 200) << own.detail().toStdString();
    // Partner 12 differs from the previous request in nothing but the code, so the refusal comes
    // from whose partner it is.
    const ServerAnswer other = post(QStringLiteral("/fin/izvestaj"), card(QStringLiteral("KARTICA_PARTNERA"), QStringLiteral("4350"), QStringLiteral("12")), s_token06);
    EXPECT_EQ(other.status, 403);
    EXPECT_EQ(other.detail(), QStringLiteral("Partner 12 ne pripada partnerima vašeg komercijaliste."));
    const ServerAnswer partners = get(QStringLiteral("/fin/partneri-za-konto"), {{"konto", "4350"}}, s_token06);
    ASSERT_EQ(partners.status, 200);
    // Each partner returned is looked up again in the database by the code as sent, and must
    // belong to representative 1.
    for (const QJsonValue& p : partners.body["rows"].toArray())
        EXPECT_EQ(yearDb().scalar(QStringLiteral("SELECT TRIM(komer) FROM s_pp WHERE sifra = ?"), {p.toObject()["sifra"].toString()}),
                  QStringLiteral("1"));
    const ServerAnswer all = get(QStringLiteral("/fin/partneri-za-konto"), {{"konto", "4350"}});
    // The unrestricted operator must see more partners on the same account; otherwise the check
    // above could pass without any filter at work.
    EXPECT_GT(all.body["rows"].toArray().size(), partners.body["rows"].toArray().size());
    EXPECT_TRUE(all.body["rows"].toArray()[0].toObject()["email"].toString().endsWith(u"@example.invalid"));
}

TEST_F(FinanceReports, LookupsAnswerTheirPages)
{
    const ServerAnswer kinds = get(QStringLiteral("/fin/vrste-naloga"), {{"search", "90"}});
    ASSERT_EQ(kinds.status, 200);
    ASSERT_EQ(kinds.body["rows"].toArray().size(), 1);
    // Account 6 matches the search but has accounts below it, so as a non-analytic account it must
    // be missing.
    const ServerAnswer analytic = get(QStringLiteral("/fin/kontni-plan"), {{"search", "6"}, {"analytic_only", "true"}});
    ASSERT_EQ(analytic.status, 200);
    for (const QJsonValue& r : analytic.body["rows"].toArray())
        EXPECT_NE(r.toObject()["sifra"].toString(), QStringLiteral("6"));
    const ServerAnswer partnerAccounts = get(QStringLiteral("/fin/kontni-plan"), {{"search", "4350"}, {"partner_only", "true"}});
    ASSERT_EQ(partnerAccounts.status, 200);
    ASSERT_FALSE(partnerAccounts.body["rows"].toArray().isEmpty());
    // The rows are sorted by code, so the exact account comes first even if longer ones match as
    // well.
    EXPECT_EQ(partnerAccounts.body["rows"].toArray()[0].toObject()["sifra"].toString(), QStringLiteral("4350"));
    const ServerAnswer reps = get(QStringLiteral("/fin/komercijalisti"), {}, s_token06);
    // Operator 06 gets his own representative and no other.
    ASSERT_EQ(reps.body["rows"].toArray().size(), 1);
    // The account is required here; without it the route refuses instead of listing all partners.
    EXPECT_EQ(get(QStringLiteral("/fin/partneri-za-konto")).status, 400);
}

TEST_F(FinanceReports, BadRequestsAreRefusedWithTheirReason)
{
    // A day that does not exist must be refused with the text as it was typed, not moved into the
    // next month.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), bilans({{"datum_od", "32.01.2026"}})).detail(), QStringLiteral("Neispravan datum od: \"32.01.2026\"."));
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), bilans({{"datum_od", "01.03.2026"}, {"datum_do", "01.02.2026"}})).detail(),
              QStringLiteral("Period od ne može biti posle Perioda do."));
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), {{"izvestaj", "NESTO"}}).detail(), QStringLiteral("Nepoznat izveštaj: NESTO."));
    // A string where the list is expected has to end as a bad request.
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), bilans({{"posebna_konta", "x"}, {"posebna_konta_ukljucena", true}})).status, 400);
    EXPECT_EQ(post(QStringLiteral("/fin/izvestaj"), card(QStringLiteral("KARTICA_PARTNERA"), QStringLiteral("4350"))).detail(),
              QStringLiteral("Izaberite poslovnog partnera."));
    // Uses the plain call without a session token, so the answer is 401 and not a complaint about
    // the report.
    EXPECT_EQ(zuv::test::call(s_server->url(), "POST", QStringLiteral("/fin/izvestaj"), zuv::test::demoFirmBody(bilans())).status, 401);
}

} // namespace

namespace {

// The first requests of a fresh firm arrive together (a report page asks its start data and
// lookups at once): none of them fails while the firm's tables are brought up to date.
TEST(FinanceReportsFirstRequests, TogetherTheyAllAnswer)
{
    // Needs a server of its own: the suite's server has already answered requests, so its firm
    // would no longer be fresh.
    ZuvServerProcess fresh;
    ASSERT_TRUE(fresh.isRunning()) << fresh.error().toStdString();
    // One login before the threads start, so that the requests racing each other are the lookups
    // themselves.
    const QString token = server::test::login(fresh);
    std::vector<std::thread> callers;
    // Sized in advance so that each thread writes its own element and no lock is needed; growing
    // the vector meanwhile would move the elements under them.
    std::vector<int> statuses(6, 0);
    const char* paths[] = {"/fin/init", "/fin/vrste-naloga", "/fin/kontni-plan", "/fin/init", "/fin/komercijalisti", "/fin/vrste-naloga"};
    // i is captured by value because the loop goes on while the thread runs. The rest is captured
    // by reference and outlives the threads, which are joined before the test ends.
    for (int i = 0; i < 6; ++i)
        callers.emplace_back([&, i] { statuses[size_t(i)] = zuv::test::firmGet(fresh.url(), QString::fromLatin1(paths[i]), {}, token).status; });
    // All must be joined before the statuses are read, and a thread destroyed while still joinable
    // would end the whole program.
    for (std::thread& t : callers)
        t.join();
    // The elements start at 0, so a call that got no proper answer shows up here as well as a
    // refused one.
    EXPECT_EQ(statuses, std::vector<int>(6, 200));
}

} // namespace
