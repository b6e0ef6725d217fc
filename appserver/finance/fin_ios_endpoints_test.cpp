// Open-item statements against the running server: documents closed by number and, with automatic
// closing, payments on to the oldest invoices of their date; advances netted only when asked;
// reversals as payments; zero statements, every change, the due-date cut, the partner range, unit
// and order kind; each partner's items equal to his ledger balance by an exact python3 reference;
// a goods-posted invoice closed by a bank-posted payment; the issuer and partners' rows; refusals.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// One server and one year database serve the whole suite. The lines are written straight into
// fin_glk on account 2049, so each expected figure can be worked out from the table below;
// accounts 2040 and 2041 are read as the demo data has them.
class IosStatements : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // Without a running server there is no database to fill, so a fatal failure in the base
        // setup ends this one too.
        if (HasFatalFailure())
            return;
        sql::Database db = yearDb();
        // The 4 in fax makes iosRoute accept 2049 as a partner account.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES('2049', 'Kupci — test IOS', '4', 1)"));
        struct L
        {
            const char* vnal;
            const char* sifoj;
            const char* partner;
            const char* brdok;
            const char* datum;
            const char* datval;
            const char* dug;
            const char* pot;
            const char* vdug;
        };
        // The dates decide the outcomes: 201 pays after both invoices, 202 pays five days before
        // its invoice is dated, and 204's reversal comes five days after the invoice it may
        // settle. Changing one means working out the expected lists again.
        const L lines[] = {
            // 201: two invoices, one payment without a number that pays the older in full.
            {"30", "1", "201", "A-1", "2026-01-10", "2026-01-20", "1000.00", "0", "10.00"},
            {"30", "2", "201", "A-2", "2026-02-01", "2026-02-10", "500.00", "0", "0"},
            {"10", "1", "201", "", "2026-02-15", "2026-02-15", "0", "1200.00", "0"},
            // 202: an advance before its invoice.
            {"10", "1", "202", "", "2026-01-05", "2026-01-05", "0", "300.00", "0"},
            {"30", "1", "202", "B-1", "2026-01-10", "2026-01-25", "800.00", "0", "0"},
            // 203: paid by number, nothing open.
            {"30", "1", "203", "C-1", "2026-01-12", "2026-01-22", "400.00", "0", "0"},
            {"10", "1", "203", "C-1", "2026-01-30", "2026-01-30", "0", "400.00", "0"},
            // 204: an invoice and a reversal of another document.
            {"30", "1", "204", "D-1", "2026-01-15", "2026-01-30", "700.00", "0", "0"},
            {"30", "1", "204", "ST-1", "2026-01-20", "2026-01-20", "-200.00", "0", "0"},
        };
        // One running number across all partners under the same nalog, which settles the order of
        // lines that share a date and vnal.
        int rbr = 0;
        // The partner code is padded to five characters, so 201 is stored with two leading spaces.
        // The route has to trim it to find the s_pp row, and the reply carries the bare 201.
        for (const L& l : lines)
            db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, sifoj, subanal, brdok, datum, datval, dug, pot, vdug, vpot, status) "
                                      "VALUES('test-ios', ?, '901', ?, '2049', ?, ?, ?, ?, ?, ?, ?, ?, '0', '*')"),
                       {QLatin1StringView(l.vnal), ++rbr, QLatin1StringView(l.sifoj), QStringLiteral("%1").arg(QLatin1StringView(l.partner), 5),
                        QLatin1StringView(l.brdok), QLatin1StringView(l.datum), QLatin1StringView(l.datval), QLatin1StringView(l.dug),
                        QLatin1StringView(l.pot), QLatin1StringView(l.vdug)});
    }
    static sql::Database yearDb()
    {
        // A connection of the test's own to the demo firm's year file, beside the server's.
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }
    // A complete request to be varied by extra: insert replaces a key that is already there, so a
    // case names just the settings it changes.
    static QJsonObject params(const QString& konto, const QJsonObject& extra = {})
    {
        // Dates go in as dd.MM.yyyy, while the reply's rows carry yyyy-MM-dd.
        QJsonObject p{{"konto", konto},       {"automatsko", true}, {"prazni", false},     {"pretplate", false},
                      {"sve_promene", false}, {"storno_uplata", false}, {"datum_od", "01.01.2026"}, {"datum_do", "31.12.2026"},
                      {"presek_valute", ""},  {"partner_od", ""},   {"partner_do", ""},    {"sifoj", ""},
                      {"vnal", ""},           {"odpovedna_osoba", "Ana Anić"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            p.insert(it.key(), it.value());
        return p;
    }
    static ServerAnswer ios(const QJsonObject& extra = {}, const QString& konto = QStringLiteral("2049"))
    {
        return post(QStringLiteral("/fin/ios"), params(konto, extra));
    }
    // "partner: brdok dug/pot/saldo" for every row, in reply order.
    static QStringList items(const ServerAnswer& a)
    {
        QStringList out;
        for (const QJsonValue& v : a.body["rows"].toArray()) {
            const QJsonObject r = v.toObject();
            // A document without a number leaves the space right after the colon, as in "202:
            // 0.00/300.00/-300.00".
            out << QStringLiteral("%1:%2 %3/%4/%5").arg(r["subanal"].toString(), r["brdok"].toString(), r["dug"].toString(), r["pot"].toString(),
                                                         r["saldo"].toString());
        }
        return out;
    }
    // Read from the partners list and not from the rows, because a zero statement has a partner
    // entry but no rows.
    static QStringList partnersOf(const ServerAnswer& a)
    {
        QStringList out;
        for (const QJsonValue& v : a.body["partners"].toArray())
            out << v.toObject()["subanal"].toString();
        return out;
    }
};

// Partners come in code order and each partner's documents by date and number, so the lists are
// compared in order and not as sets.
TEST_F(IosStatements, SwitchesCloseAndSelectTheItemsAsTheirLabelsSay)
{
    struct Case
    {
        const char* name;
        QJsonObject extra;
        QStringList expected;
    };
    // By number only, 201 shows all three documents, since its payment has no number to match.
    // With unit 2 the payment, booked in unit 1, isn't read and A-2 stays open at 500.00. With
    // order kind 10 the invoices aren't read, so even 203's matched payment stands at -400.00. The
    // reversal taken as a payment lowers D-1 from 700.00 to 500.00.
    const QList<Case> cases{
        {"automatic closing",
         {},
         {"201:A-2 500.00/200.00/300.00", "202: 0.00/300.00/-300.00", "202:B-1 800.00/0.00/800.00", "204:D-1 700.00/0.00/700.00",
          "204:ST-1 -200.00/0.00/-200.00"}},
        {"by number only",
         {{"automatsko", false}},
         {"201:A-1 1000.00/0.00/1000.00", "201:A-2 500.00/0.00/500.00", "201: 0.00/1200.00/-1200.00", "202: 0.00/300.00/-300.00",
          "202:B-1 800.00/0.00/800.00", "204:D-1 700.00/0.00/700.00", "204:ST-1 -200.00/0.00/-200.00"}},
        {"advances netted", {{"pretplate", true}}, {"201:A-2 500.00/200.00/300.00", "202:B-1 800.00/300.00/500.00", "204:D-1 700.00/0.00/700.00",
                                                     "204:ST-1 -200.00/0.00/-200.00"}},
        {"reversal as payment", {{"storno_uplata", true}}, {"201:A-2 500.00/200.00/300.00", "202: 0.00/300.00/-300.00", "202:B-1 800.00/0.00/800.00",
                                                             "204:D-1 700.00/200.00/500.00"}},
        {"zero statements",
         {{"prazni", true}, {"partner_od", "203"}, {"partner_do", "203"}},
         {}},
        {"due-date cut", {{"presek_valute", "31.01.2026"}, {"partner_do", "201"}}, {}},
        {"partner range", {{"partner_od", "202"}, {"partner_do", "203"}}, {"202: 0.00/300.00/-300.00", "202:B-1 800.00/0.00/800.00"}},
        {"unit", {{"sifoj", "2"}}, {"201:A-2 500.00/0.00/500.00"}},
        {"order kind", {{"vnal", "10"}}, {"201: 0.00/1200.00/-1200.00", "202: 0.00/300.00/-300.00", "203:C-1 0.00/400.00/-400.00"}},
    };
    for (const Case& c : cases) {
        const ServerAnswer a = ios(c.extra);
        // Stops at a refusal, whose lack of rows would otherwise look right to the cases that
        // expect none.
        ASSERT_EQ(a.status, 200) << c.name << ": " << a.detail().toStdString();
        EXPECT_EQ(items(a), c.expected) << c.name;
    }
    // A zero statement is there only with "prazni", with no items.
    EXPECT_EQ(partnersOf(ios({{"prazni", true}, {"partner_od", "203"}, {"partner_do", "203"}})), QStringList{"203"});
    // 203 has 400.00 both charged and paid, so without prazni the partner is missing from the list
    // altogether.
    EXPECT_TRUE(partnersOf(ios({{"partner_od", "203"}, {"partner_do", "203"}})).isEmpty());
    // The cut leaves out what falls due after it; the balance is then only what was due.
    const ServerAnswer cut = ios({{"presek_valute", "31.01.2026"}, {"partner_do", "201"}});
    // Closing runs before the cut: the payment of 15 February has settled A-1 by then, although it
    // comes after 31 January.
    EXPECT_TRUE(partnersOf(cut).isEmpty()) << "A-1 is paid; A-2 and the payment fall after the cut";
    // The payment's date is where the invoice was paid.
    const QJsonObject a2 = ios({{"partner_do", "201"}}).body["rows"].toArray()[0].toObject();
    // A-1 is closed and left out, so the first row is A-2. It received 200.00 of the unnumbered
    // payment and with it that payment's date, while the due date stays its own.
    EXPECT_EQ(a2["datupl"].toString(), QStringLiteral("2026-02-15"));
    EXPECT_EQ(a2["datval"].toString(), QStringLiteral("2026-02-10"));
}

TEST_F(IosStatements, EveryChangeListsTheLinesWithTheOpeningBeforeThePeriod)
{
    // Starting in February puts A-1 of 10 January into the opening row. Nothing is closed in this
    // mode, so the payment of 1200.00 keeps a row of its own.
    const ServerAnswer a = ios({{"sve_promene", true}, {"datum_od", "01.02.2026"}, {"partner_do", "201"}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_EQ(items(a), (QStringList{"201:Početno stanje 1000.00/0.00/1000.00", "201:A-2 500.00/0.00/500.00", "201: 0.00/1200.00/-1200.00"}));
    const QJsonObject total = a.body["partners"].toArray()[0].toObject();
    // 1000.00 + 500.00 - 1200.00 = 300.00, the same balance the open items give.
    EXPECT_EQ(total["saldo"].toString(), QStringLiteral("300.00"));
    // A-1's foreign 10.00 reaches the total through the opening row.
    EXPECT_EQ(total["ddug"].toString(), QStringLiteral("10.00"));
}

TEST_F(IosStatements, TheReplyCarriesTheIssuerThePartnersRowsAndTheEchoedOptions)
{
    const ServerAnswer a = ios();
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_TRUE(a.body["ok"].toBool());
    EXPECT_EQ(a.body["konto"].toString(), QStringLiteral("2049"));
    EXPECT_EQ(a.body["konto_naziv"].toString(), QStringLiteral("Kupci — test IOS"));
    const QJsonObject issuer = a.body["issuer"].toObject();
    EXPECT_EQ(issuer["NAZIV"].toString(), QStringLiteral("Demo Trgovina d.o.o."));
    EXPECT_FALSE(issuer["PIB"].toString().isEmpty());
    EXPECT_FALSE(issuer["ADRESA"].toString().isEmpty());
    EXPECT_EQ(issuer["ZIRORAC"].toString(), QStringLiteral("160-0000000123456-78")) << "the firm's first account";
    const QJsonObject info = a.body["partner_info"].toObject()["201"].toObject();
    EXPECT_FALSE(info["NAZIV"].toString().isEmpty());
    EXPECT_EQ(info["EMAIL"].toString(), QStringLiteral("partner201@example.invalid"));
    // The route filters by KOMER and takes it out of the row before sending.
    EXPECT_FALSE(info.contains("KOMER"));
    // The date comes back as it was sent, not in the ISO form the route works with.
    EXPECT_EQ(a.body["options"].toObject()["datum_do"].toString(), QStringLiteral("31.12.2026"));
    EXPECT_EQ(a.body["options"].toObject()["odpovedna_osoba"].toString(), QStringLiteral("Ana Anić"));
    // Money is decimal text.
    for (const QJsonValue& v : a.body["partners"].toArray())
        EXPECT_TRUE(v.toObject()["saldo"].isString());
}

// Closing may move money between a partner's documents but must not change their sum, so three
// ways of closing are held against the same reference.
TEST_F(IosStatements, EachPartnersItemsAddUpToHisLedgerBalanceByAnExactReference)
{
    // The reference sums the ledger with python3's decimal, nothing of the server's arithmetic.
    QProcess py;
    // The script takes the database path as argv[1], counts an empty or null amount as 0 and
    // prints one JSON object of partner code to balance, as text with two decimals. It applies no
    // date limit and no s_pp check, so the two sides agree as long as each 2040 line has a known
    // partner and lies before the period's end.
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sqlite3,sys,json\nfrom decimal import Decimal as D\n"
                             "c=sqlite3.connect(sys.argv[1]); out={}\n"
                             "for s,d,p in c.execute(\"select trim(subanal),dug,pot from fin_glk where trim(konto)='2040' and trim(subanal)<>''\"):\n"
                             "    out[s]=out.get(s,D(0))+D(d or '0')-D(p or '0')\n"
                             "print(json.dumps({k:str(v.quantize(D('0.01'))) for k,v in out.items()}))\n"),
              QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId()))});
    // If python3 can't be started, waitForFinished returns false and the test fails here.
    ASSERT_TRUE(py.waitForFinished(60000));
    const QJsonObject reference = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    // An empty reference would let the loops below pass without comparing anything.
    ASSERT_GT(reference.size(), 50);
    for (const QJsonObject& extra : {QJsonObject{}, QJsonObject{{"automatsko", false}}, QJsonObject{{"pretplate", true}}}) {
        const ServerAnswer a = ios(extra, QStringLiteral("2040"));
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        // Each row is rounded to whole cents before adding, so many rows gather no floating-point
        // error.
        QHash<QString, long long> cents;
        for (const QJsonValue& v : a.body["rows"].toArray())
            cents[v.toObject()["subanal"].toString()] += qRound64(v.toObject()["saldo"].toString().toDouble() * 100);
        int compared = 0;
        for (auto it = reference.begin(); it != reference.end(); ++it) {
            const long long expected = qRound64(it.value().toString().toDouble() * 100);
            // value gives 0 for a partner without rows, so settled partners are compared too.
            EXPECT_EQ(cents.value(it.key()), expected) << it.key().toStdString();
            ++compared;
        }
        EXPECT_EQ(compared, reference.size());
        for (const QJsonValue& v : a.body["partners"].toArray()) {
            const QJsonObject p = v.toObject();
            // Compared as text: the server's total must read exactly as python's does.
            EXPECT_EQ(p["saldo"].toString(), reference[p["subanal"].toString()].toString());
        }
    }
}

TEST_F(IosStatements, AGoodsPostedInvoiceIsClosedByABankPostedPayment)
{
    // Partner 205: an invoice as the goods posting writes it, paid by a line of a bank statement.
    sql::Database db = yearDb();
    // Both lines carry the number VP-77/2026, so documentsOf nets them into one document and no
    // automatic closing is needed. They stay in the shared database afterwards. With order kind 10
    // the payment would stand alone as a row of 205, so the case above that lists 201, 202 and 203
    // has to run earlier, as it does in gtest's default order.
    db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, brdok, datum, datval, dug, pot, izvor, status) VALUES "
                              "('demo2026VPF000901', '30', '902', 1, '2049', '  205', 'VP-77/2026', '2026-03-03', '2026-03-18', '2400.00', '0.00', '', '*'), "
                              "('bank-test-ios', '10', '902', 2, '2049', '  205', 'VP-77/2026', '2026-03-20', '2026-03-20', '0.00', '2400.00', "
                              "'BANK:test-ios', '*')"));
    // prazni is needed because a partner with nothing open would otherwise be missing from the
    // reply.
    const ServerAnswer closed = ios({{"partner_od", "205"}, {"partner_do", "205"}, {"prazni", true}});
    ASSERT_EQ(closed.status, 200) << closed.detail().toStdString();
    EXPECT_EQ(partnersOf(closed), QStringList{"205"});
    EXPECT_TRUE(items(closed).isEmpty()) << items(closed).join(u',').toStdString();
    // By every change the two lines are there, as the goods and the bank wrote them.
    EXPECT_EQ(items(ios({{"partner_od", "205"}, {"partner_do", "205"}, {"prazni", true}, {"sve_promene", true}})),
              (QStringList{"205:VP-77/2026 2400.00/0.00/2400.00", "205:VP-77/2026 0.00/2400.00/-2400.00"}));
}

TEST_F(IosStatements, TheDemoCustomersHaveOpenItemsAndMostAnEmail)
{
    const ServerAnswer a = ios({}, QStringLiteral("2041"));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray partners = a.body["partners"].toArray();
    EXPECT_GE(partners.size(), 55);
    int withEmail = 0;
    for (const QJsonValue& v : partners)
        withEmail += v.toObject()["email"].toString().trimmed().isEmpty() ? 0 : 1;
    // In whole numbers 55 * 9 / 10 is 49, so of 55 partners at least 50 must have an address. The
    // check after this one wants at least one partner without.
    EXPECT_GT(withEmail, partners.size() * 9 / 10);
    EXPECT_LT(withEmail, partners.size());
}

TEST_F(IosStatements, BadRequestsAndRightsAreRefused)
{
    // Each of these requests changes one thing and keeps the rest of params valid. 5630 gets the
    // later of the two account messages, so it is in the chart but passes neither test for a
    // partner account.
    EXPECT_EQ(ios({}, QString()).detail(), QStringLiteral("Izaberite konto."));
    EXPECT_EQ(ios({}, QStringLiteral("5630")).detail(), QStringLiteral("Konto 5630 nije konto partnera."));
    EXPECT_EQ(ios({}, QStringLiteral("9999")).status, 400);
    // 31 February has the right form but is no date.
    EXPECT_EQ(ios({{"datum_do", "31.02.2026"}}).status, 400);
    // Both dates are valid here; their order is what gets refused.
    EXPECT_EQ(ios({{"datum_od", "01.06.2026"}, {"datum_do", "01.01.2026"}}).status, 400);
    // A representative's operator reads only his partners' statements.
    const QString token06 =
        server::test::login(s_server->url(), QStringLiteral("komercijala"), s_server->demoPassword(QStringLiteral("06")), QStringLiteral("06"));
    // An ordinary request under another operator's token. The route takes komer from that
    // operator's rights, so other representatives' partners must be missing.
    const ServerAnswer restricted = post(QStringLiteral("/fin/ios"), params(QStringLiteral("2040")), token06);
    ASSERT_EQ(restricted.status, 200) << restricted.detail().toStdString();
    sql::Database db = yearDb();
    // Looked up in s_pp itself, since the reply leaves KOMER out.
    for (const QString& code : partnersOf(restricted))
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT TRIM(komer) FROM s_pp WHERE TRIM(sifra) = ?"), {code}), QStringLiteral("1"));
}

} // namespace
