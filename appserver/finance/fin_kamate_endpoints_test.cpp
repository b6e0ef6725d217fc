// Interest calculations against the running server: headers and entries added, edited and deleted
// with the page's refusals, numbers unique when saves race, entries from the ledger (no netting,
// the kind XX left out, sides swapped), the calculation equal to a python3 decimal reference that
// counts day by day, and the rights: a read-only operator, a read-only firm, a write without
// confirmation.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <thread>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Day by day, independent of the server's pieces: each day at the rate in force, a year's rate
// over the days of its year, a month's over the days of its month; the conformal growth as
// exp(sum of ln(1 + p) / D), interest on interest as capitalisation where a rate, a year (yearly
// rates) or a month (monthly rates) ends.
const char* const kReference = R"PY(
import json, sys, datetime
from decimal import Decimal as D, getcontext, ROUND_HALF_UP
getcontext().prec = 60
a = json.loads(sys.argv[1])
h, entries, rates, places = a["header"], a["entries"], a["rates"], a["decimale"]
day = lambda s: datetime.date.fromisoformat(s)
start, end = day(h["from"]), day(h["to"])
def rate_at(t):
    r = None
    for x in rates:
        if day(x["from"]) <= t: r = x
    return (D(0), "D") if r is None else (D(r["percent"]) / 100, r["period"])
def base(t, period):
    if period == "G": return 366 if (t.year % 4 == 0 and (t.year % 100 != 0 or t.year % 400 == 0)) else 365
    if period == "M":
        n = datetime.date(t.year + (t.month == 12), t.month % 12 + 1, 1)
        return (n - datetime.date(t.year, t.month, 1)).days
    return 1
def piece(t):
    idx = sum(1 for x in rates if day(x["from"]) <= t)
    p = rate_at(t)[1]
    return (idx, t.year if p in "GM" else 0, t.month if p == "M" else 0)
q = D(1).scaleb(-places)
rows, total = [], D(0)
for e in sorted(entries, key=lambda e: e["datdok"]):
    f = day(e["datdok"] if h["dp"] == "D" else e["datval"])
    if f < start:
        if not h["presek"]: continue
        f = start
    f = min(f, end)
    simple, log, growth, part = D(0), D(0), D(1), D(0)
    t, key = f, None
    while t < end:
        p, period = rate_at(t)
        k = piece(t)
        if key is not None and k != key:
            growth *= 1 + part; part = D(0)
        key = k
        simple += p / base(t, period)
        part += p / base(t, period)
        log += (1 + p).ln() / base(t, period)
        t += datetime.timedelta(days=1)
    growth *= 1 + part
    factor = log.exp() - 1 if h["metod"] == "K" else (growth - 1 if h["kamkam"] else simple)
    amount = D(e["iznos"]) * (1 if e["dp"] == "D" else -1)
    i = (amount * factor).quantize(q, rounding=ROUND_HALF_UP)
    i = i.copy_abs() if i == 0 else i
    rows.append(str(i)); total += i
kamata = total if (h["negkam"] or total >= 0) else D(0)
porez = (kamata * D(h["porez"]) / 100).quantize(q, rounding=ROUND_HALF_UP)
porez = porez.copy_abs() if porez == 0 else porez
print(json.dumps({"rows": rows, "kamata": str(kamata.quantize(q)), "porez": str(porez)}))
)PY";

// Fixture for the calculation tests: it builds requests, sends them to the running server and
// fetches the decimal reference. The helpers are static, so the lambdas that run in worker threads
// can call them without capturing the fixture. Tests write into the same server's data, so one
// that changes shared state, such as an access right, has to put it back.
class InterestCalculations : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // Opens the demo firm's 2026 database file directly, beside the server that is using it. Rows
    // written through it skip the server's own checks, which lets a test lay down ledger lines or
    // old-style entries, and lets it count what was really stored. A call opens a new connection.
    static sql::Database yearDb()
    {
        return sql::Database(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    }
    // Gives a header the server accepts as it stands, with the changes laid over it, so a test
    // names just the fields it is about. The empty BROJ leaves the number to the server. The key
    // that is no field goes along with each header built here, not just in the test that looks for
    // it.
    static QJsonObject header(const QJsonObject& changes = {})
    {
        QJsonObject h{{"BROJ", ""},         {"NAZIV", "Test kupac"}, {"DATDOK", "01.03.2025"}, {"DATVAL", "30.06.2026"},
                      {"VRSTA", "1"},       {"METOD", "P"},          {"BRDOK", "ZK"},          {"DP", "V"},
                      {"IZNOS", 0},         {"ADRESA", ""},          {"POSTA", ""},            {"PIB", ""},
                      {"L_NEGKAM", false},  {"L_KAMKAM", false},     {"L_PRESEK", false},      {"L_OBRVIEW", false},
                      {"EXTRA_KEY; DROP", "x"}};
        // insert replaces the value of a key that is there already, so a change wins over the
        // default. header({{"VRSTA", "2"}, {"BRDOK", "5,5"}}) keeps the period and the customer
        // but turns the list ZK into a fixed rate.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            h.insert(it.key(), it.value());
        return h;
    }
    // An empty autoId means a new header, anything else edits the row with that AUTO. The
    // confirmation is sent in both modes, so a refusal seen through this helper has another cause;
    // the test of a missing confirmation therefore posts its body by hand.
    static ServerAnswer saveHeader(const QJsonObject& values, const QString& token = s_token, const QString& autoId = {})
    {
        QJsonObject body{{"mode", autoId.isEmpty() ? "add" : "edit"}, {"values", values}, {"potvrdjeno", true}};
        if (!autoId.isEmpty())
            body.insert(QStringLiteral("auto"), autoId);
        return post(QStringLiteral("/fin/kamate/save"), body, token);
    }
    // Works as saveHeader does for an entry of the calculation broj, but takes no token, so
    // entries are saved with the default operator of post.
    static ServerAnswer saveEntry(const QString& broj, const QJsonObject& values, const QString& autoId = {})
    {
        QJsonObject body{{"mode", autoId.isEmpty() ? "add" : "edit"}, {"broj", broj}, {"values", values}, {"potvrdjeno", true}};
        if (!autoId.isEmpty())
            body.insert(QStringLiteral("auto"), autoId);
        return post(QStringLiteral("/fin/kamate/stavka/save"), body);
    }
    // An answer without rows, a refusal for instance, also gives an empty array here. Where "no
    // entries" and "no such calculation" must be told apart, the test asks for the status itself.
    static QJsonArray entries(const QString& broj)
    {
        return get(QStringLiteral("/fin/kamate/stavke"), {{"broj", broj}})
            .body["rows"]
            .toArray();
    }
    // Runs the script above with the whole input as one compact JSON argument and parses the
    // object it prints; python3 has to be on the path. For 1.25 percent a month over two whole
    // months the script's simple factor is 0.025, while the compounded and the conformal ones are
    // both 1.0125 * 1.0125 - 1 = 0.02515625. They part when a period begins or ends inside a
    // month.
    static QJsonObject reference(const QJsonObject& input)
    {
        QProcess py;
        py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kReference),
                                             QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact))});
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one. If the script fails, the object comes back empty
        // and the caller's comparison of rows fails as well. The limit is two minutes.
        EXPECT_TRUE(py.waitForFinished(120000));
        EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    }
};

// One calculation is taken through its whole life: saved, edited, given an entry, emptied and
// deleted. The steps share broj and the AUTO values read back from the server, so they depend on
// their order.
TEST_F(InterestCalculations, HeadersAndEntriesAreKeptWithThePagesRefusals)
{
    const ServerAnswer added = saveHeader(header());
    ASSERT_EQ(added.status, 200) << added.detail().toStdString();
    const QString broj = added.body["broj"].toString();
    ASSERT_FALSE(broj.isEmpty());
    EXPECT_EQ(added.body["header"].toObject()["BROJ"].toString(), broj);
    EXPECT_EQ(added.body["header"].toObject()["DATDOK"].toString(), QStringLiteral("01.03.2025"));
    // A key that is no field is never a column.
    EXPECT_FALSE(added.body["header"].toObject().contains("EXTRA_KEY; DROP"));

    struct Refusal
    {
        QJsonObject change;
        const char* detail;
    };
    // Each row spoils an otherwise valid header in one place, so the text names the rule that
    // refused it. With VRSTA 1 BRDOK is the name of a rate list, with 2 or 3 it is the rate
    // itself. 01.07.2026 lies one day after the default end of the period, and 31.02.2026 is no
    // calendar date.
    const Refusal refusals[] = {
        {{{"BRDOK", "NEMA"}}, "Izaberite kamatnu listu."},
        {{{"VRSTA", "2"}, {"BRDOK", "0"}}, "Kamatna stopa mora biti pozitivna."},
        {{{"VRSTA", "3"}, {"BRDOK", "-1"}}, "Kamatna stopa mora biti pozitivna."},
        {{{"VRSTA", "2"}, {"BRDOK", "abc"}}, "Kamatna stopa mora biti pozitivna."},
        {{{"DATDOK", "01.07.2026"}}, "Proverite period."},
        {{{"DATVAL", "31.02.2026"}}, "Proverite period."},
        {{{"IZNOS", "-1"}}, "Proverite porez."},
        {{{"IZNOS", "x"}}, "Proverite porez."},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(saveHeader(header(r.change)).detail(), QString::fromUtf8(r.detail)) << r.detail;
    // A rate with a comma is a rate.
    const ServerAnswer monthly = saveHeader(header({{"VRSTA", "2"}, {"BRDOK", "5,5"}}));
    ASSERT_EQ(monthly.status, 200) << monthly.detail().toStdString();
    // The server hands the rate back with a point. The comparison with the reference relies on
    // this form, since it passes BRDOK from the answer on to Python's Decimal.
    EXPECT_EQ(monthly.body["header"].toObject()["BRDOK"].toString(), QStringLiteral("5.5"));
    // A typed number already taken is refused.
    EXPECT_EQ(saveHeader(header({{"BROJ", broj}})).status, 409);

    // Edited by its identity; the number stays.
    const QString autoId = QString::number(added.body["header"].toObject()["AUTO"].toInteger());
    // The row is found by AUTO, so the 999 sent as BROJ has no effect, while METOD and L_NEGKAM
    // from the same request are taken over.
    const ServerAnswer edited = saveHeader(header({{"BROJ", "999"}, {"METOD", "K"}, {"L_NEGKAM", true}}), s_token, autoId);
    ASSERT_EQ(edited.status, 200) << edited.detail().toStdString();
    EXPECT_EQ(edited.body["broj"].toString(), broj);
    EXPECT_EQ(edited.body["header"].toObject()["METOD"].toString(), QStringLiteral("K"));
    EXPECT_TRUE(edited.body["header"].toObject()["L_NEGKAM"].toBool());

    // Entries.
    ASSERT_EQ(saveEntry(broj, {{"DATDOK", "10.04.2025"}, {"DATVAL", "20.04.2025"}, {"BRDOK", "F-1"}, {"DP", "D"}, {"IZNOS", "1500,50"}}).status, 200);
    // The bad day and the unknown side are faults of the entry and give 400; a calculation that
    // does not exist gives 404. The single row counted below shows that none of the three left
    // anything behind.
    EXPECT_EQ(saveEntry(broj, {{"DATDOK", "32.04.2025"}, {"DP", "D"}, {"IZNOS", 1}}).status, 400);
    EXPECT_EQ(saveEntry(broj, {{"DATDOK", "10.04.2025"}, {"DP", "X"}, {"IZNOS", 1}}).status, 400);
    EXPECT_EQ(saveEntry(QStringLiteral("nema"), {{"DATDOK", "10.04.2025"}, {"DP", "D"}, {"IZNOS", 1}}).status, 404);
    QJsonArray rows = entries(broj);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["IZNOS"].toString(), QStringLiteral("1500.50"));
    const QString entryAuto = QString::number(rows[0].toObject()["AUTO"].toInteger());
    // The entry was due on 20.04.2025. Sending an empty DATVAL does not keep that date: the due
    // date falls back to the document date, now 11.04.2025.
    ASSERT_EQ(saveEntry(broj, {{"DATDOK", "11.04.2025"}, {"DATVAL", ""}, {"BRDOK", "F-1"}, {"DP", "P"}, {"IZNOS", 200}}, entryAuto).status, 200);
    rows = entries(broj);
    EXPECT_EQ(rows[0].toObject()["DATVAL"].toString(), QStringLiteral("11.04.2025")) << "no due date: the document's";
    EXPECT_EQ(rows[0].toObject()["DP"].toString(), QStringLiteral("P"));
    EXPECT_EQ(post(QStringLiteral("/fin/kamate/stavka/delete"), {{"broj", broj}, {"auto", entryAuto}, {"potvrdjeno", true}}).status, 200);
    EXPECT_TRUE(entries(broj).isEmpty());
    EXPECT_EQ(post(QStringLiteral("/fin/kamate/delete"), {{"broj", broj}, {"potvrdjeno", true}}).status, 200);
    // The status is asked for directly, because entries() would give an empty array both for the
    // emptied calculation and for the deleted one.
    EXPECT_EQ(get(QStringLiteral("/fin/kamate/stavke"), {{"broj", broj}}).status, 404);
}

// Eight threads save three headers apiece with BROJ left empty, so the server has to hand out 24
// numbers while requests overlap. A number read and then used without protection between the two
// steps would show up here as a duplicate or a refused save.
TEST_F(InterestCalculations, NumbersStayUniqueWhenSavesRace)
{
    // One list per thread: a writer touches just its own element, so no lock is needed.
    QStringList numbers[8];
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([i, &numbers] {
            for (int k = 0; k < 3; ++k)
                numbers[i] << saveHeader(header()).body["broj"].toString();
        });
    // The lists may be read only after the writers are joined; before that a thread could still be
    // appending.
    for (std::thread& t : writers)
        t.join();
    QStringList all;
    for (const QStringList& n : numbers)
        all << n;
    EXPECT_EQ(all.size(), 24);
    // A refused save has no broj in its answer and leaves an empty string in the list. This check
    // catches it separately, so the set below speaks of duplicates alone.
    EXPECT_FALSE(all.contains(QString()));
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 24);
}

// Three separate barriers are tried: the operator's right, the confirmation, and the firm's
// read-only flag. The list answers in the read-only cases too and says so in "readonly", while
// saves are refused.
TEST_F(InterestCalculations, RightsReadOnlyAndConfirmationAreEnforced)
{
    const QString token06 =
        server::test::login(s_server->url(), QStringLiteral("komercijala"), s_server->demoPassword(QStringLiteral("06")), QStringLiteral("06"));
    const ServerAnswer list = get(QStringLiteral("/fin/kamate"), {}, token06);
    ASSERT_EQ(list.status, 200) << list.detail().toStdString();
    EXPECT_TRUE(list.body["readonly"].toBool());
    EXPECT_FALSE(get(QStringLiteral("/fin/kamate")).body["readonly"].toBool());
    EXPECT_EQ(saveHeader(header(), token06).status, 403);
    // Posted by hand, since saveHeader sends the confirmation by itself. The header is otherwise
    // valid, so the text can only come from the missing "potvrdjeno".
    EXPECT_EQ(post(QStringLiteral("/fin/kamate/save"), {{"mode", "add"}, {"values", header()}}).detail(),
              QStringLiteral("Izmena obračuna kamate nije potvrđena."));
    EXPECT_EQ(post(QStringLiteral("/fin/kamate/delete"), {{"broj", "1"}}).status, 400);
    {
        // The connection lives just for this block and is gone before the requests go out. The
        // token is the one used before: the flag has to work without a new login.
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00'"), {});
    }
    const ServerAnswer readOnly = saveHeader(header());
    const ServerAnswer readOnlyList = get(QStringLiteral("/fin/kamate"));
    {
        // The flag goes back before the two answers are checked, so even a check that ends the
        // test could not leave operator 00 read-only for the tests that follow.
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 0 WHERE oper_id = '00'"), {});
    }
    EXPECT_EQ(readOnly.detail(), QStringLiteral("Firma je otvorena samo za pregled."));
    EXPECT_TRUE(readOnlyList.body["readonly"].toBool());
    // The operator without the finance right still calculates.
    EXPECT_EQ(post(QStringLiteral("/fin/kamate/obracun"), {{"broj", "1"}, {"zameni_dp", false}, {"decimale", 2}}, token06).status, 200);
}

// Five ledger lines show what is taken: a line with a debit becomes an entry with DP D, one with a
// credit becomes P, and nothing is set off. First a calculation is generated per partner, then
// more lines are added to one that exists.
TEST_F(InterestCalculations, EntriesComeFromTheLedgerOnePerPostedSide)
{
    sql::Database db = yearDb();
    db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES('2048', 'Kupci — test kamate', '4', 1)"));
    // For partner 201 there are a debit of 1000.00, a credit of 400.00 on the same document K-1, a
    // line of kind XX and one dated in 2025; partner 202 has a single debit. SUBANAL is stored
    // with leading blanks while the requests send "201", so the server has to match the two forms.
    db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, brdok, datum, datval, dug, pot, status) VALUES "
                              "('test-kam', '30', '903', 1, '2048', '  201', 'K-1', '2026-02-01', '2026-02-15', '1000.00', '0.00', '*'), "
                              "('test-kam', '10', '903', 2, '2048', '  201', 'K-1', '2026-03-01', '2026-03-01', '0.00', '400.00', '*'), "
                              "('test-kam', 'XX', '903', 3, '2048', '  201', 'K-X', '2026-03-05', '', '50.00', '0.00', '*'), "
                              "('test-kam', '30', '903', 4, '2048', '  202', 'K-2', '2026-02-10', '2026-02-20', '300.00', '0.00', '*'), "
                              "('test-kam', '30', '903', 5, '2048', '  201', 'K-9', '2025-12-01', '2025-12-10', '70.00', '0.00', '*')"));
    const ServerAnswer partners = get(QStringLiteral("/fin/kamate/partneri"), {{"konto", "2048"}});
    ASSERT_EQ(partners.status, 200);
    EXPECT_EQ(partners.body["rows"].toArray().size(), 2);
    const QJsonObject values{{"DATDOK", "01.01.2026"}, {"DATVAL", "31.12.2026"}, {"VRSTA", "1"}, {"METOD", "P"}, {"BRDOK", "ZK"}, {"DP", "V"},
                             {"IZNOS", 0},             {"L_KAMKAM", false},      {"L_NEGKAM", false}, {"L_PRESEK", false}, {"L_OBRVIEW", true}};
    const ServerAnswer generated = post(QStringLiteral("/fin/kamate/generate-from-glk"),
                                        {{"konto", "2048"}, {"partneri", QJsonArray{"201", "202"}}, {"ignorisi_xx", true}, {"values", values},
                                         {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"zameni_dp", false}, {"potvrdjeno", true}});
    ASSERT_EQ(generated.status, 200) << generated.detail().toStdString();
    // "count" is the number of calculations, one per partner, and "stavke" the entries in them
    // together: 2 for partner 201 and 1 for 202.
    EXPECT_EQ(generated.body["count"].toInt(), 2);
    EXPECT_EQ(generated.body["stavke"].toInt(), 3) << "two of 201 (XX and last year left out), one of 202";
    // The number in the answer belongs to the first partner asked for, 201, which is why two
    // entries are expected under it.
    const QString first = generated.body["broj"].toString();
    // The debit of 1000.00 and the credit of 400.00 share the document K-1. Netted they would be
    // one entry of 600.00; here both must stand, in the order of their dates.
    QJsonArray rows = entries(first);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["DP"].toString(), QStringLiteral("D"));
    EXPECT_EQ(rows[1].toObject()["DP"].toString(), QStringLiteral("P"));
    EXPECT_EQ(rows[1].toObject()["IZNOS"].toString(), QStringLiteral("400.00")) << "nothing netted";
    // The calculation of the second partner is taken as the last row of the list, so no other
    // header may be saved between the generation and this line.
    const QJsonObject h = get(QStringLiteral("/fin/kamate")).body["rows"].toArray().last().toObject();
    EXPECT_EQ(h["SUBANAL"].toString(), QStringLiteral("202"));
    EXPECT_FALSE(h["NAZIV"].toString().isEmpty());
    EXPECT_TRUE(h["L_OBRVIEW"].toBool());

    // Added to an existing calculation, sides swapped, the kind XX kept this time: the lines the
    // calculation holds already are not taken again, the one of kind XX comes in, swapped.
    const ServerAnswer added = post(QStringLiteral("/fin/kamate/from-glk"), {{"broj", first}, {"konto", "2048"}, {"subanal", "201"}, {"datum_od", "2026-01-01"},
                                                                          {"datum_do", "2026-12-31"}, {"zameni_dp", true}, {"potvrdjeno", true}});
    ASSERT_EQ(added.status, 200) << added.detail().toStdString();
    // Here "count" is what the calculation holds for the request, not what was added: the two
    // entries from before and the one of kind XX. The line of 2025 still stays out because of its
    // date.
    EXPECT_EQ(added.body["count"].toInt(), 3);
    rows = entries(first);
    ASSERT_EQ(rows.size(), 3);
    int credits = 0;
    for (const QJsonValue& v : rows)
        credits += v.toObject()["DP"].toString() == u"P" ? 1 : 0;
    // The two credits are the payment of 400.00 and the 50.00 of kind XX, which is a debit in the
    // ledger and became P through "zameni_dp".
    EXPECT_EQ(credits, 2);
    // The one line of partner 202 is dated 2026-02-10, so June finds nothing. That is an ordinary
    // answer with a count of 0, unlike the reversed period below, which is refused.
    const ServerAnswer none = post(QStringLiteral("/fin/kamate/from-glk"), {{"broj", first}, {"konto", "2048"}, {"subanal", "202"}, {"datum_od", "2026-06-01"},
                                                                         {"datum_do", "2026-06-30"}, {"potvrdjeno", true}});
    EXPECT_EQ(none.body["count"].toInt(), 0);
    EXPECT_EQ(post(QStringLiteral("/fin/kamate/from-glk"), {{"broj", first}, {"konto", "2048"}, {"subanal", "202"}, {"datum_od", "2026-06-01"},
                                                           {"datum_do", "2026-05-30"}, {"potvrdjeno", true}})
                  .detail(),
              QStringLiteral("Proverite period."));
}

// A ledger line enters a calculation once: a repeated request, or several sent at once, are
// answered with what the first made.
TEST_F(InterestCalculations, ALedgerLineEntersACalculationOnce)
{
    sql::Database db = yearDb();
    db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES('2049', 'Kupci — jednom', '4', 1)"));
    // None of the three lines is of kind XX and their dates fall in 2026, so a complete
    // calculation has exactly three entries.
    db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, brdok, datum, datval, dug, pot, status) VALUES "
                              "('test-jed', '30', '904', 1, '2049', '  203', 'J-1', '2026-02-01', '2026-02-15', '1000.00', '0.00', '*'), "
                              "('test-jed', '10', '904', 2, '2049', '  203', 'J-1', '2026-03-01', '2026-03-01', '0.00', '400.00', '*'), "
                              "('test-jed', '30', '904', 3, '2049', '  203', 'J-2', '2026-04-01', '2026-04-10', '250.00', '0.00', '*')"));
    const QJsonObject values{{"DATDOK", "01.01.2026"}, {"DATVAL", "31.12.2026"}, {"VRSTA", "2"}, {"METOD", "P"}, {"BRDOK", "7,25"}, {"DP", "V"},
                             {"IZNOS", 0},             {"L_KAMKAM", false},      {"L_NEGKAM", false}, {"L_PRESEK", false}, {"L_OBRVIEW", false}};
    const QJsonObject generate{{"konto", "2049"}, {"partneri", QJsonArray{"203"}}, {"ignorisi_xx", false}, {"values", values},
                               {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"zameni_dp", false}, {"potvrdjeno", true}};
    // One answer per thread, written by that thread alone and read after the join. The request is
    // shared, but it is const and nobody changes it.
    ServerAnswer answers[4];
    std::vector<std::thread> senders;
    for (ServerAnswer& a : answers)
        senders.emplace_back([&a, &generate] { a = post(QStringLiteral("/fin/kamate/generate-from-glk"), generate); });
    for (std::thread& t : senders)
        t.join();
    // Which request reached the server first is unknown and does not matter: the answers must
    // agree on the number, so any of them can serve as the measure.
    const QString broj = answers[0].body["broj"].toString();
    for (const ServerAnswer& a : answers) {
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        EXPECT_EQ(a.body["broj"].toString(), broj);
        // The late requests also report 1 calculation and 3 entries, not 0, because the answer
        // describes what exists and not what this request made.
        EXPECT_EQ(a.body["count"].toInt(), 1);
        EXPECT_EQ(a.body["stavke"].toInt(), 3);
    }
    // The answers could agree while extra calculations lay in the table, so the rows are counted
    // in the database itself.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_kamate WHERE konto = '2049'")).toInt(), 1);
    EXPECT_EQ(entries(broj).size(), 3);

    // The same lines asked for again, twice: nothing is added, and the answer is the first's.
    const QJsonObject more{{"broj", broj}, {"konto", "2049"}, {"subanal", "203"}, {"datum_od", "2026-01-01"},
                           {"datum_do", "2026-12-31"}, {"potvrdjeno", true}};
    for (int i = 0; i < 2; ++i) {
        const ServerAnswer again = post(QStringLiteral("/fin/kamate/from-glk"), more);
        ASSERT_EQ(again.status, 200) << again.detail().toStdString();
        EXPECT_EQ(again.body["count"].toInt(), 3);
        EXPECT_EQ(entries(broj).size(), 3);
    }
    // A line posted since comes in once.
    db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, brdok, datum, datval, dug, pot, status) VALUES "
                              "('test-jed', '30', '904', 4, '2049', '  203', 'J-3', '2026-05-01', '2026-05-10', '80.00', '0.00', '*')"));
    // Three entries from before and the new line J-3 make 4. The same request sent once more still
    // gives 4, so the new line too is taken a single time.
    EXPECT_EQ(post(QStringLiteral("/fin/kamate/from-glk"), more).body["count"].toInt(), 4);
    EXPECT_EQ(post(QStringLiteral("/fin/kamate/from-glk"), more).body["count"].toInt(), 4);
    EXPECT_EQ(entries(broj).size(), 4);
}

// A calculation keeps its ledger lines by their own IDs: after the order's lines are deleted,
// appended and edited, a new line still comes in, and the entries of a line gone or changed are
// said and taken again on request. Entries of calculations stored by a line's place still count
// for it while that place holds what they took.
TEST_F(InterestCalculations, ACalculationFollowsItsLedgerLinesByTheirIds)
{
    sql::Database db = yearDb();
    db.execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, fax, _rev) VALUES('2047', 'Kupci — izmene', '4', 1)"));
    // The order is made through the server's pages and not by SQL, because this test is about the
    // line IDs and the order's revision, and both are read back from there.
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/save"), {{"mode", "add"}, {"vnal", "20"}, {"nalog", "960"}, {"datum", "31.03.2026"}}).status, 200);
    const auto order = [] { return get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "960"}}).body; };
    // Sends one change to the order. The order is read again first, since the request carries its
    // current revision and an earlier change may have moved it. The line's ID is looked up by its
    // place; an append leaves rbr at 0, which matches no line here, so no ID is sent. "extra" goes
    // in last and can replace what was set before.
    const auto change = [&](const char* path, const QJsonObject& extra, int rbr = 0) {
        const QJsonObject read = order();
        QJsonObject body{{"vnal", "20"}, {"nalog", "960"}, {"rbr", rbr}, {"revision", read["revision"]}};
        for (const QJsonValue& r : read["rows"].toArray()) {
            if (r.toObject()["RBR"].toInt() == rbr)
                body.insert(QStringLiteral("id"), r.toObject()["ID"]);
        }
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        const ServerAnswer a = post(QStringLiteral("/fin/nalozi/stavka/") + QLatin1StringView(path), body);
        EXPECT_EQ(a.status, 200) << path << ": " << a.detail().toStdString();
    };
    const auto line = [](const char* brdok, const char* datum, const char* dug) {
        return QJsonObject{{"mode", "append"},
                           {"values", QJsonObject{{"KONTO", "2047"}, {"SUBANAL", "204"}, {"BRDOK", brdok}, {"DATUM", datum}, {"DUG", dug}}}};
    };
    change("save", line("I-1", "01.03.2026", "100.00"));
    change("save", line("I-2", "05.03.2026", "200.00"));
    change("save", line("I-3", "10.03.2026", "300.00"));
    const QJsonObject values{{"DATDOK", "01.01.2026"}, {"DATVAL", "31.12.2026"}, {"VRSTA", "2"}, {"METOD", "P"}, {"BRDOK", "1"}, {"DP", "V"},
                             {"IZNOS", 0},             {"L_KAMKAM", false},      {"L_NEGKAM", false}, {"L_PRESEK", false}, {"L_OBRVIEW", false}};
    const ServerAnswer generated = post(QStringLiteral("/fin/kamate/generate-from-glk"),
                                        {{"konto", "2047"}, {"partneri", QJsonArray{"204"}}, {"ignorisi_xx", false}, {"values", values},
                                         {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"zameni_dp", false}, {"potvrdjeno", true}});
    ASSERT_EQ(generated.status, 200) << generated.detail().toStdString();
    const QString broj = generated.body["broj"].toString();
    const QJsonObject fromLedger{{"broj", broj}, {"konto", "2047"}, {"subanal", "204"}, {"datum_od", "2026-01-01"},
                                 {"datum_do", "2026-12-31"}, {"potvrdjeno", true}};
    // Turns the entries into texts such as "I-1=100.00", so one list comparison covers which
    // documents are held and with what amounts.
    const auto amounts = [&] {
        QStringList out;
        for (const QJsonValue& r : entries(broj))
            out.append(r.toObject()["BRDOK"].toString() + u'=' + r.toObject()["IZNOS"].toString());
        return out;
    };
    const auto read = [&] { return get(QStringLiteral("/fin/kamate/stavke"), {{"broj", broj}}).body; };
    ASSERT_EQ(amounts(), (QStringList{"I-1=100.00", "I-2=200.00", "I-3=300.00"}));
    EXPECT_FALSE(read().contains("sources_changed"));

    // The order changes under the calculation: line 2 deleted, a line appended (now third), line 1 edited.
    change("delete", {}, 2);
    // After the deletion I-3 moved up to place 2, so I-4 now takes place 3, where I-3 stood when
    // the calculation was made. Followed by place, I-4 would pass for a line already taken and
    // stay out; followed by ID, it is new.
    change("save", line("I-4", "20.03.2026", "400.00"));
    change("save", {{"mode", "edit"}, {"values", QJsonObject{{"DUG", "150.00"}}}}, 1);

    // The steps run in this order on one calculation, and each starts from what the one before
    // left. The 2 changed entries are I-1, whose amount went from 100.00 to 150.00, and I-2, whose
    // line is gone. Without "ponovo" they are reported and kept; with it I-1 is taken at 150.00
    // and I-2 drops out.
    const struct
    {
        const char* step;
        bool again;           // taken again ("ponovo")
        QStringList held;     // the calculation's entries afterwards
        qint64 changed;       // entries whose lines went or changed, as the entries say
    } steps[] = {
        {"the new line comes in, the changed ones are said", false, {"I-1=100.00", "I-2=200.00", "I-3=300.00", "I-4=400.00"}, 2},
        {"asked again, nothing more comes in", false, {"I-1=100.00", "I-2=200.00", "I-3=300.00", "I-4=400.00"}, 2},
        {"taken again, the ledger's lines as they are now", true, {"I-1=150.00", "I-3=300.00", "I-4=400.00"}, 0},
        {"taken again once more, nothing moves", true, {"I-1=150.00", "I-3=300.00", "I-4=400.00"}, 0},
    };
    for (const auto& s : steps) {
        QJsonObject body = fromLedger;
        body.insert(QStringLiteral("ponovo"), s.again);
        const ServerAnswer a = post(QStringLiteral("/fin/kamate/from-glk"), body);
        ASSERT_EQ(a.status, 200) << s.step << ": " << a.detail().toStdString();
        QStringList held = amounts();
        // Entries taken again may come back in another order, so the list is sorted; the expected
        // lists are written in that text order.
        held.sort();
        EXPECT_EQ(held, s.held) << s.step;
        const QJsonObject r = read();
        // toInteger gives 0 for a missing key as well, so this passes whether the server leaves
        // the number out or sends 0.
        EXPECT_EQ(r["sources_changed"].toInteger(), s.changed) << s.step;
        EXPECT_EQ(r.contains("sources_notice"), s.changed > 0) << s.step;
    }
    // read() returns a non-const object, whose operator[] creates a missing key with a null value.
    // An absent notice therefore equals QJsonValue(), which is null too; on a const object it
    // would be undefined and the comparison would fail.
    EXPECT_EQ(read()["sources_notice"], QJsonValue());

    // Entries stored before by a line's place: the place that still holds what the entry took
    // keeps the line from coming in twice; one that now holds another line is a changed source.
    db.execute(QStringLiteral("DELETE FROM fin_kamate_stavke WHERE broj = ?"), {broj});
    // The source text names the order and the place of the line. Place 2 now holds I-3 with
    // 300.00, just as the entry says, while place 1 holds I-1 with 150.00 against the entry's
    // 100.00. Both rows use the one bound value through ?1.
    db.execute(QStringLiteral("INSERT INTO fin_kamate_stavke(broj, datdok, datval, brdok, dp, iznos, izvor) VALUES "
                              "(?1, '2026-03-10', '2026-03-10', 'I-3', 'D', '300.00', 'GLK:20/960/2'), "
                              "(?1, '2026-03-01', '2026-03-01', 'I-1', 'D', '100.00', 'GLK:20/960/1')"),
               {broj});
    EXPECT_EQ(read()["sources_changed"].toInteger(), 1) << "place 1 holds 150.00 now";
    // Without "ponovo" the old I-1 of 100.00 stays and the line as it is now comes in beside it
    // with 150.00. I-3 is recognised by its place and not doubled, and I-4 comes in since no entry
    // holds it.
    ASSERT_EQ(post(QStringLiteral("/fin/kamate/from-glk"), fromLedger).status, 200);
    QStringList held = amounts();
    held.sort();
    EXPECT_EQ(held, (QStringList{"I-1=100.00", "I-1=150.00", "I-3=300.00", "I-4=400.00"}));
    QJsonObject again = fromLedger;
    again.insert(QStringLiteral("ponovo"), true);
    // Taken again, the outdated I-1 of 100.00 goes and the calculation ends with the three lines
    // the order has now.
    ASSERT_EQ(post(QStringLiteral("/fin/kamate/from-glk"), again).status, 200);
    held = amounts();
    held.sort();
    EXPECT_EQ(held, (QStringList{"I-1=150.00", "I-3=300.00", "I-4=400.00"}));
}

// Amounts are plain decimal text with no more places than the field has; nothing is rounded.
TEST_F(InterestCalculations, AnAmountThatIsNotPlainOrHasMorePlacesIsRefused)
{
    const ServerAnswer added = saveHeader(header());
    ASSERT_EQ(added.status, 200) << added.detail().toStdString();
    const QString broj = added.body["broj"].toString();
    // The amount is a JSON value, so both texts and a number can be sent. 1e2 would be exactly 100
    // but is refused for its notation, and 1 000 for the blank. The number 100.004 must be refused
    // like the text, and quoted back in the same digits.
    const struct
    {
        QJsonValue amount;
        const char* detail;
    } refused[] = {
        {"100.004", "Iznos u polju IZNOS ima više decimala nego što polje prima (najviše 2): 100.004"},
        {"1e2", "Neispravan iznos u polju IZNOS: 1e2"},
        {"1 000", "Neispravan iznos u polju IZNOS: 1 000"},
        {100.004, "Iznos u polju IZNOS ima više decimala nego što polje prima (najviše 2): 100.004"},
    };
    for (const auto& r : refused) {
        const ServerAnswer a = saveEntry(broj, {{"DATDOK", "10.04.2025"}, {"DP", "D"}, {"IZNOS", r.amount}});
        EXPECT_EQ(a.status, 400) << r.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }
    // No refused amount may leave an entry, not even a rounded one.
    EXPECT_TRUE(entries(broj).isEmpty());
    EXPECT_EQ(saveHeader(header({{"VRSTA", "2"}, {"BRDOK", "1e2"}})).detail(), QStringLiteral("Kamatna stopa mora biti pozitivna."));
    // A decimal comma with two places is plain enough: 100,05 is kept as 100.05.
    ASSERT_EQ(saveEntry(broj, {{"DATDOK", "10.04.2025"}, {"DP", "D"}, {"IZNOS", "100,05"}}).status, 200);
    EXPECT_EQ(entries(broj)[0].toObject()["IZNOS"].toString(), QStringLiteral("100.05"));
}

// Each case saves its own header and entries, has the server calculate them and gives the same
// data to the Python script. Rows, interest and tax are compared as text, so a difference in the
// last decimal or in the number of places fails.
TEST_F(InterestCalculations, TheCalculationEqualsADecimalReference)
{
    // The reference gets the same rates the server has. The order by date matters: the script
    // takes the last rate in the list that is not after the day. SUBSTR keeps just the date, which
    // is what the script can parse.
    const QList<QStringList> rateRows = yearDb().query(
        QStringLiteral("SELECT SUBSTR(datum, 1, 10), porez, TRIM(tel) FROM s_ks WHERE TRIM(tip) = 'D' AND TRIM(sifra) = 'ZK' ORDER BY datum"));
    ASSERT_GE(rateRows.size(), 4) << "the statutory rates over three years";
    QJsonArray zk;
    // A rate marked M is monthly; whatever else the column holds is passed on as yearly.
    for (const QStringList& r : rateRows)
        zk.append(QJsonObject{{"from", r[0]}, {"percent", r[1]}, {"period", r[2] == u"M" ? "M" : "G"}});
    // F-0 stands last but has the earliest document date, so the rows must come out sorted and not
    // as entered. It is due on 2025-01-20, before the period opens on 2025-03-01, and is skipped
    // unless L_PRESEK is set; then it counts from the first day of the period. F-3 is dated in
    // 2025 and due in 2026.
    const QJsonArray entryList{QJsonObject{{"datdok", "2025-02-10"}, {"datval", "2025-03-15"}, {"brdok", "F-1"}, {"dp", "D"}, {"iznos", "100000.00"}},
                               QJsonObject{{"datdok", "2025-06-01"}, {"datval", "2025-07-10"}, {"brdok", "F-2"}, {"dp", "D"}, {"iznos", "50000.55"}},
                               QJsonObject{{"datdok", "2025-09-01"}, {"datval", "2025-09-01"}, {"brdok", "U-1"}, {"dp", "P"}, {"iznos", "30000.00"}},
                               QJsonObject{{"datdok", "2025-12-15"}, {"datval", "2026-01-20"}, {"brdok", "F-3"}, {"dp", "D"}, {"iznos", "20000.00"}},
                               QJsonObject{{"datdok", "2025-01-05"}, {"datval", "2025-01-20"}, {"brdok", "F-0"}, {"dp", "D"}, {"iznos", "7777.77"}}};
    struct Case
    {
        const char* name;
        QJsonObject change;
        int decimale;
    };
    // The daily case can be followed by hand: F-1 is due on 2025-03-15 and the period ends on
    // 2026-06-30, which is 472 days. At 0.04 percent a day the factor is 472 * 0.0004 = 0.1888, so
    // 100000.00 brings 18880, written without decimals. The two negative cases differ in L_NEGKAM
    // alone: with it the sum keeps its minus, without it the interest is 0.
    const Case cases[] = {
        {"simple from the list", {}, 2},
        {"conformal from the list", {{"METOD", "K"}}, 2},
        {"simple, interest on interest, by document date, with what lies before", {{"L_KAMKAM", true}, {"DP", "D"}, {"L_PRESEK", true}}, 4},
        {"monthly fixed, compounded", {{"VRSTA", "2"}, {"BRDOK", "1.25"}, {"L_KAMKAM", true}}, 2},
        {"monthly fixed, conformal, tax", {{"VRSTA", "2"}, {"BRDOK", "1.25"}, {"METOD", "K"}, {"IZNOS", "20"}}, 3},
        {"daily", {{"VRSTA", "3"}, {"BRDOK", "0.04"}}, 0},
        {"negative interest allowed", {{"DATDOK", "01.08.2025"}, {"L_NEGKAM", true}}, 2},
        {"negative interest held at zero", {{"DATDOK", "01.08.2025"}}, 2},
    };
    for (const Case& c : cases) {
        QJsonObject values = header(c.change);
        const ServerAnswer saved = saveHeader(values);
        ASSERT_EQ(saved.status, 200) << c.name << ": " << saved.detail().toStdString();
        const QString broj = saved.body["broj"].toString();
        // The choice of entries hangs on the first word of the case's name, so renaming a case can
        // change what it calculates.
        const bool negativeCase = QString::fromUtf8(c.name).startsWith(u"negative");
        for (const QJsonValue& v : entryList) {
            const QJsonObject e = v.toObject();
            // The negative cases keep only the payment within the period.
            if (negativeCase && e["dp"].toString() != u"P")
                continue;
            // The entry's dates go out as 2025-03-15 while the header's are written 01.03.2025, so
            // both forms are exercised.
            ASSERT_EQ(saveEntry(broj, {{"DATDOK", e["datdok"]}, {"DATVAL", e["datval"]}, {"BRDOK", e["brdok"]}, {"DP", e["dp"]}, {"IZNOS", e["iznos"]}})
                          .status,
                      200);
        }
        const ServerAnswer result = post(QStringLiteral("/fin/kamate/obracun"), {{"broj", broj}, {"zameni_dp", false}, {"decimale", c.decimale}});
        ASSERT_EQ(result.status, 200) << c.name << ": " << result.detail().toStdString();
        // The reference is built from the header as the server answered it, not as it was sent, so
        // both sides calculate from the same stored values.
        const QJsonObject h = saved.body["header"].toObject();
        QJsonArray rates = zk;
        // With a fixed rate the list ZK plays no part. A single rate starting in 1900 covers every
        // day of the period, monthly for VRSTA 2 and daily otherwise.
        if (h["VRSTA"].toString() != u"1")
            rates = QJsonArray{QJsonObject{{"from", "1900-01-01"}, {"percent", h["BRDOK"]}, {"period", h["VRSTA"].toString() == u"2" ? "M" : "D"}}};
        // Repeats the filter of the saving loop above. The two must stay alike, or the server and
        // the reference would calculate different entries.
        QJsonArray used;
        for (const QJsonValue& v : entryList)
            if (!negativeCase || v.toObject()["dp"].toString() == u"P")
                used.append(v);
        // The header's dates are turned into ISO form because the script parses no other. IZNOS in
        // the header is a tax percentage, not an amount: with 20, an interest of 1000.00 gives a
        // tax of 200.00.
        const QJsonObject ref = reference(
            {{"header",
              QJsonObject{{"from", QDate::fromString(h["DATDOK"].toString(), "dd.MM.yyyy").toString(Qt::ISODate)},
                          {"to", QDate::fromString(h["DATVAL"].toString(), "dd.MM.yyyy").toString(Qt::ISODate)},
                          {"dp", h["DP"]},
                          {"metod", h["METOD"]},
                          {"kamkam", h["L_KAMKAM"]},
                          {"negkam", h["L_NEGKAM"]},
                          {"presek", h["L_PRESEK"]},
                          {"porez", h["IZNOS"]}}},
             {"entries", used},
             {"rates", rates},
             {"decimale", c.decimale}});
        QStringList rows;
        for (const QJsonValue& v : result.body["rows"].toArray())
            rows << v.toObject()["kamata"].toString();
        QStringList expected;
        for (const QJsonValue& v : ref["rows"].toArray())
            expected << v.toString();
        // The lists must match in length and order too, so an entry that should be skipped but
        // shows up as a zero row fails here.
        EXPECT_EQ(rows, expected) << c.name;
        EXPECT_EQ(result.body["kamata"].toString(), ref["kamata"].toString()) << c.name;
        EXPECT_EQ(result.body["porez"].toString(), ref["porez"].toString()) << c.name;
        // The report the generic page shows: its columns, totals, summary and details.
        EXPECT_FALSE(result.body["columns"].toArray().isEmpty());
        EXPECT_EQ(result.body["totals"].toObject()["kamata"].toString().isEmpty(), false);
        EXPECT_TRUE(result.body["details"].isArray());
        // The interest is read from the second place of the summary, so the order of the summary's
        // items is part of what is checked.
        EXPECT_EQ(result.body["summary"].toArray()[1].toObject()["value"].toString(), ref["kamata"].toString());
    }
    // The cases above go from 0 to 4 decimals; 7 is refused with 400 before any result is given.
    EXPECT_EQ(post(QStringLiteral("/fin/kamate/obracun"), {{"broj", "1"}, {"decimale", 7}}).status, 400);
}

// Calculations 1 and 2 must come with the demo data, since the test creates neither. Other tests
// may have added headers on the same server, hence at least two and not exactly two.
TEST_F(InterestCalculations, TheDemoHasTwoFinishedCalculations)
{
    const QJsonArray headers = get(QStringLiteral("/fin/kamate")).body["rows"].toArray();
    ASSERT_GE(headers.size(), 2);
    for (const char* broj : {"1", "2"}) {
        EXPECT_FALSE(entries(QString::fromLatin1(broj)).isEmpty()) << broj;
        const ServerAnswer r = post(QStringLiteral("/fin/kamate/obracun"), {{"broj", QString::fromLatin1(broj)}, {"zameni_dp", false}, {"decimale", 2}});
        ASSERT_EQ(r.status, 200) << r.detail().toStdString();
        // Just the sign matters here, so a double will do. A text that is no number converts to 0
        // and fails as well.
        EXPECT_GT(r.body["kamata"].toString().toDouble(), 0) << broj;
    }
}

} // namespace
