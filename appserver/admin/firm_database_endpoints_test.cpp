// A firm's business years on zuv_server: a new year with every table, the previous year's code
// lists copied after a real check, the opening balances of goods and finance formed from the
// closing state, the deletions, and who may do any of it.

#include "appserver/goods/rob_operations_test_fixture.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/server_reason.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Drives a running server through its HTTP calls and checks each effect twice: in the JSON answer
// and in the year's SQLite file, opened directly. The suite setup opens 2027 and fills its code
// lists once; the tests then share that server and its files. Transfers into 2027 therefore use
// their own order numbers (1, 2, 9, 9201), and tests that need a fresh year open one and delete it
// at the end. The goods balance test also reads the whole stock of 2027, so it has to run before
// the parallel transfers add another goods order there.
class FirmDatabases : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // An ASSERT that fails inside the base setup returns only from that function. Without this
        // check the calls below would go on without a server or a token.
        if (HasFatalFailure())
            return;
        // 2027 opened with the code lists of 2026: the target of every transfer here.
        const ServerAnswer created = post(QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2027"}});
        ASSERT_EQ(created.status, 200) << created.detail().toStdString();
        // The empty body leaves the source year to the server. Every later transfer relies on this
        // copy, and the refusal test needs 2027 to hold partners already.
        const ServerAnswer copied = firmPostYear(QStringLiteral("/admin/copy-previous-year-dictionaries"), "2027", {});
        ASSERT_EQ(copied.status, 200) << copied.detail().toStdString();
    }
    // Sends a firm call for a given business year, where post() is used for calls that name their
    // years in the body. The default token is evaluated at each call, so it is the one the suite
    // setup obtained, not the value s_token had at program start.
    static ServerAnswer firmPostYear(const QString& path, const QString& year, const QJsonObject& body, const QString& token = s_token)
    {
        return zuv::test::firmPost(s_server->url(), path, body, token, year);
    }
    // Opens a new connection at each call, to <data dir>/firms/<firm id>/<year>.db. It goes past
    // the server, so a test can compare what was answered with what was stored, or plant rows that
    // no endpoint would write.
    static sql::Database yearDb(const QString& year)
    {
        return sql::Database(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + u'/' + year
                             + QStringLiteral(".db"));
    }
    // Body of a goods transfer from 2026 to 2027 into order KAL/<nalog>, with no warehouse range.
    // A number that is already stored in 2027 gets 409, so a test that expects success must pass
    // one no other test uses.
    static QJsonObject goods(const QString& nalog)
    {
        return {{"godina_iz", "2026"}, {"godina_u", "2027"}, {"vnal", "KAL"}, {"nalog", nalog}};
    }
    // The ledger counterpart of goods(): order type 90 and no account range, so the whole ledger
    // is carried and its two sides can meet.
    static QJsonObject finance(const QString& nalog)
    {
        return {{"godina_iz", "2026"}, {"godina_u", "2027"}, {"vnal", "90"}, {"nalog", nalog}};
    }
};

// Reads an amount from SQL or JSON text as an exact decimal, so the tests add and compare without
// binary rounding. Null, empty and blank text count as 0, which lets sums run over unfilled
// columns: " 12.50 " gives 12.50 and "  " gives 0.
ZuvNumber num(const QString& s)
{
    return ZuvNumber::parse(s.trimmed().isEmpty() ? QStringLiteral("0") : s.trimmed());
}

TEST_F(FirmDatabases, ANewYearHasEveryTableAndAnExistingOneStaysAsItIs)
{
    const ServerAnswer created = post(QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2031"}});
    ASSERT_EQ(created.status, 200) << created.detail().toStdString();
    EXPECT_EQ(created.body.value(QStringLiteral("db_name")).toString(), QStringLiteral("arvenrs_00123_2031"));
    sql::Database db = yearDb(QStringLiteral("2031"));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // Counts the year's own tables, leaving out SQLite's internal ones and the two bookkeeping
    // tables. The server's created_tables has to follow the same rule, so another internal table
    // must be left out on both sides.
    const int tables = db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                                "AND name NOT IN ('_zuv_meta', '_zuv_deleted')"))
                           .toInt();
    EXPECT_EQ(created.body.value(QStringLiteral("created_tables")).toInt(), tables);
    for (const char* t : {"s_pp", "s_roba", "s_kp", "f_vnal", "r_vnal", "s_aop", "rob_dokumenti", "rob_stavke", "fin_glk"})
        EXPECT_TRUE(db.tableExists(QString::fromLatin1(t))) << t;
    // The firm's parameters come along without the code lists, so that the year opens at once.
    const QString parameters = QStringLiteral("SELECT id, gnaziv, gpib, gsw_num_pp FROM fglobal ORDER BY id");
    // Two empty results would compare equal, so the source year must be shown to have parameters
    // before the comparison means anything.
    ASSERT_FALSE(yearDb(QStringLiteral("2026")).query(parameters).isEmpty());
    EXPECT_EQ(db.query(parameters), yearDb(QStringLiteral("2026")).query(parameters));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM s_pp")), QStringLiteral("0")) << "no code lists were asked for";

    // Asked again, the year stays as it is.
    db.execute(QStringLiteral("INSERT INTO s_mag(sifra, naziv) VALUES('9', 'Zadržan')"));
    // Row '9' was written past the server, so it survives only if the second request leaves the
    // tables alone. That request also answers 200; only the created flag tells the two outcomes
    // apart.
    const ServerAnswer again = post(QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2031"}});
    EXPECT_EQ(again.status, 200);
    EXPECT_FALSE(again.body.value(QStringLiteral("created")).toBool());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT naziv FROM s_mag WHERE sifra = '9'")), QStringLiteral("Zadržan"));
    const ServerAnswer whole = firmPostYear(QStringLiteral("/admin/delete-business-year-data"), "2031", {{"delete_business_year", true}});
    EXPECT_EQ(whole.status, 200) << whole.detail().toStdString();
    EXPECT_TRUE(whole.body.value(QStringLiteral("database_deleted")).toBool());
    // The year's database file goes with it; opened again, the year starts from empty tables.
    const QString file = s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2031.db");
    EXPECT_FALSE(QFile::exists(file));
    // SQLite keeps recent commits in the -wal file beside the database. One left behind would
    // belong to the deleted year, so it has to go together with the main file.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    ASSERT_EQ(post(QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2031"}}).status, 200);
    // A new connection is needed here: db was opened before the deletion and is tied to the old
    // file, while yearDb() opens the one that now lies at that path.
    EXPECT_EQ(yearDb(QStringLiteral("2031")).scalar(QStringLiteral("SELECT count(*) FROM s_mag WHERE sifra = '9'")), QStringLiteral("0"));
    EXPECT_EQ(yearDb(QStringLiteral("2031")).scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    for (const char* t : {"rob_dokumenti", "rob_stavke", "fin_glk"})
        EXPECT_TRUE(yearDb(QStringLiteral("2031")).tableExists(QString::fromLatin1(t))) << t << " in the year opened again";
    EXPECT_EQ(firmPostYear(QStringLiteral("/admin/delete-business-year-data"), "2031", {{"delete_business_year", true}}).status, 200);
}

// A year before every other takes the firm's parameters from the first year after it.
TEST_F(FirmDatabases, AYearBeforeTheOthersTakesTheParametersOfTheNextOne)
{
    // 2019 has no earlier year to take parameters from, so the server must look forward. The
    // comparison is with 2025, the nearest later year, and not with 2026.
    ASSERT_EQ(post(QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2019"}}).status, 200);
    const QString parameters = QStringLiteral("SELECT id, gnaziv, gpib FROM fglobal ORDER BY id");
    EXPECT_FALSE(yearDb(QStringLiteral("2019")).query(parameters).isEmpty());
    EXPECT_EQ(yearDb(QStringLiteral("2019")).query(parameters), yearDb(QStringLiteral("2025")).query(parameters));
    EXPECT_EQ(firmPostYear(QStringLiteral("/admin/delete-business-year-data"), "2019", {{"delete_business_year", true}}).status, 200);
}

// Opens of one year at the same time make it once, with its code lists copied once: none of them
// fails on the other's table upgrade or finds the other's copy in its way.
TEST_F(FirmDatabases, ParallelOpensOfOneYearMakeItOnceWithItsCodeListsCopiedOnce)
{
    const QJsonObject body{{"business_year", "2035"}, {"copy_catalogs", true}, {"source_year", "2026"}};
    // Each thread writes its own element, so the answers need no lock. They are read only after
    // every join.
    ServerAnswer answers[5];
    std::vector<std::thread> senders;
    // Holds all five senders until the last one has arrived, so that the requests overlap. The
    // count must equal the number of threads: with four threads and a count of five, the joins
    // below would never return.
    std::latch go(5);
    for (ServerAnswer& a : answers)
        senders.emplace_back([&a, &go, &body] {
            go.arrive_and_wait();
            a = post(QStringLiteral("/admin/firm-databases/create"), body);
        });
    for (std::thread& t : senders)
        t.join();
    // Adds one for each answer that claims to have made the year. The sum must be exactly 1: 0
    // would mean nobody admits it, 2 that two requests both believed they were first.
    int created = 0;
    const QString partners = yearDb(QStringLiteral("2026")).scalar(QStringLiteral("SELECT count(*) FROM s_pp"));
    for (const ServerAnswer& a : answers) {
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        created += a.body.value(QStringLiteral("created")).toBool() ? 1 : 0;
        // Requests that did not create the year still report the copy, with the same source year
        // and row count as the first answer, so a caller cannot tell from it that it lost the
        // race.
        const QJsonObject copied = a.body.value(QStringLiteral("copied")).toObject();
        EXPECT_EQ(copied.value(QStringLiteral("source_year")).toString(), QStringLiteral("2026"));
        EXPECT_GT(copied.value(QStringLiteral("table_count")).toInt(), 0);
        EXPECT_EQ(copied.value(QStringLiteral("rows")).toInteger(), answers[0].body.value("copied").toObject().value("rows").toInteger());
    }
    EXPECT_EQ(created, 1);
    // Equality with the source count is what shows a single copy: a second one that was let
    // through would leave more partners in 2035 than in 2026.
    EXPECT_EQ(yearDb(QStringLiteral("2035")).scalar(QStringLiteral("SELECT count(*) FROM s_pp")), partners);
    EXPECT_TRUE(yearDb(QStringLiteral("2035")).tableExists(QStringLiteral("rob_dokumenti")));
    EXPECT_EQ(firmPostYear(QStringLiteral("/admin/delete-business-year-data"), "2035", {{"delete_business_year", true}}).status, 200);
}

// An opening cut short after the year was listed (a server of before listed it first and was
// killed before its copy) is finished by the same request: its empty code lists are copied.
TEST_F(FirmDatabases, AnOpeningCutShortIsFinishedByTheSameRequest)
{
    // Sets up the interrupted state by hand: the central database lists 2036 for the firm, while
    // nothing has been copied into the year.
    sql::Database(s_server->centralDatabase())
        .execute("INSERT INTO firm_years(firm_id, year) VALUES(?, '2036')", {ZuvServerProcess::demoFirmId()});
    const ServerAnswer again =
        post(QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2036"}, {"copy_catalogs", true}, {"source_year", "2026"}});
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_FALSE(again.body.value(QStringLiteral("created")).toBool()) << "it was listed";
    EXPECT_EQ(again.body.value(QStringLiteral("copied")).toObject().value(QStringLiteral("source_year")).toString(), QStringLiteral("2026"));
    // The created flag is false here, so the copied partners are the proof that the request did
    // the remaining work and did not stop at the listing.
    EXPECT_EQ(yearDb(QStringLiteral("2036")).scalar(QStringLiteral("SELECT count(*) FROM s_pp")),
              yearDb(QStringLiteral("2026")).scalar(QStringLiteral("SELECT count(*) FROM s_pp")));
    // Once finished it is a year like any other: asked again, it stays as it is.
    yearDb(QStringLiteral("2036")).execute(QStringLiteral("DELETE FROM s_mag"));
    // Only s_mag was emptied; the partners are still there. The year must count as finished, so
    // the answer has no copied object and the emptied list is not filled again behind the user's
    // back.
    const ServerAnswer third =
        post(QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2036"}, {"copy_catalogs", true}, {"source_year", "2026"}});
    ASSERT_EQ(third.status, 200) << third.detail().toStdString();
    EXPECT_FALSE(third.body.contains(QStringLiteral("copied")));
    EXPECT_EQ(yearDb(QStringLiteral("2036")).scalar(QStringLiteral("SELECT count(*) FROM s_mag")), QStringLiteral("0"));
    EXPECT_EQ(firmPostYear(QStringLiteral("/admin/delete-business-year-data"), "2036", {{"delete_business_year", true}}).status, 200);
}

TEST_F(FirmDatabases, ACopyIntoAYearWithCodeListsIsRefusedWithItsTablesAndChangesNothing)
{
    // Taken before the refused calls, so that the count after them can show that neither the check
    // nor the real copy touched the table.
    sql::Database db = yearDb(QStringLiteral("2027"));
    const QString before = db.scalar(QStringLiteral("SELECT count(*) FROM s_pp"));
    ASSERT_NE(before, QStringLiteral("0")) << "the copy of the suite's start brought the partners";
    // The check alone and the real copy must refuse in the same way, with the same status, table
    // names and reason code. A client can then ask first and rely on the answer.
    for (const bool checkOnly : {true, false}) {
        const ServerAnswer refused =
            firmPostYear(QStringLiteral("/admin/copy-previous-year-dictionaries"), "2027", {{"check_only", checkOnly}});
        EXPECT_EQ(refused.status, 409);
        EXPECT_TRUE(refused.detail().contains(QStringLiteral("nisu prazne: "))) << refused.detail().toStdString();
        EXPECT_TRUE(refused.detail().contains(QStringLiteral("s_pp"))) << refused.detail().toStdString();
        EXPECT_EQ(refused.body.value(QStringLiteral("reason")).toString(), QLatin1String(kReasonYearNotEmpty));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM s_pp")), before);

    // A year whose table has another structure is refused by name, before anything is copied.
    ASSERT_EQ(post(QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2032"}}).status, 200);
    // Both deviations are made at once, an extra column in s_mag and a missing s_zr. The first
    // answer ends with s_zr alone, so missing tables are reported before structures are compared.
    yearDb(QStringLiteral("2032")).execute(QStringLiteral("ALTER TABLE s_mag ADD COLUMN dodatak TEXT"));
    yearDb(QStringLiteral("2032")).execute(QStringLiteral("DROP TABLE s_zr"));
    const ServerAnswer missing = firmPostYear(QStringLiteral("/admin/copy-previous-year-dictionaries"), "2032", {{"check_only", true}});
    EXPECT_EQ(missing.status, 409);
    EXPECT_TRUE(missing.detail().endsWith(QStringLiteral("ne postoje tabele: s_zr"))) << missing.detail().toStdString();
    EXPECT_EQ(missing.body.value(QStringLiteral("reason")).toString(), QLatin1String(kReasonYearTablesMissing));
    yearDb(QStringLiteral("2032")).execute(QStringLiteral("CREATE TABLE s_zr AS SELECT * FROM s_mag WHERE 0"));
    // WHERE 0 made s_zr an empty table with the columns of s_mag, so it now exists but differs
    // from the source year. The message therefore names two tables. This is the real copy, not the
    // check, and the empty s_pp below shows that it stopped before the first row.
    const ServerAnswer different = firmPostYear(QStringLiteral("/admin/copy-previous-year-dictionaries"), "2032", {});
    EXPECT_EQ(different.status, 409);
    EXPECT_TRUE(different.detail().contains(QStringLiteral("struktura tabela se razlikuje između godina: s_mag, s_zr")))
        << different.detail().toStdString();
    EXPECT_EQ(different.body.value(QStringLiteral("reason")).toString(), QLatin1String(kReasonYearTablesDiffer));
    EXPECT_EQ(yearDb(QStringLiteral("2032")).scalar(QStringLiteral("SELECT count(*) FROM s_pp")), QStringLiteral("0"));
    firmPostYear(QStringLiteral("/admin/delete-business-year-data"), "2032", {{"delete_business_year", true}});
}

TEST_F(FirmDatabases, GoodsOpeningBalanceIsTheClosingStockOfEveryWarehouseAndIsNotRepeated)
{
    // The closing state as the stock list counts it, per warehouse and article.
    QMap<QString, QPair<ZuvNumber, ZuvNumber>> expected;
    const QJsonArray warehouses = get(QStringLiteral("/sifarnici"), {{"table", "s_mag"}}).body.value(QStringLiteral("data")).toArray();
    // With a single warehouse, one document for everything would look the same as one document per
    // warehouse.
    ASSERT_GE(warehouses.size(), 2);
    for (const QJsonValue& w : warehouses) {
        const QString code = w.toObject().value(QStringLiteral("sifra")).toString();
        const ServerAnswer list = post(QStringLiteral("/rob/izvestaj"), {{"report", "lager"}, {"sifoj", code}});
        ASSERT_EQ(list.status, 200) << list.detail().toStdString();
        for (const QJsonValue& r : list.body.value(QStringLiteral("rows")).toArray()) {
            const QJsonObject o = r.toObject();
            // An article is left out only when quantity and value are both zero. The transfer
            // writes no line for such an article, and keeping it here would break the size
            // comparison further down.
            if (num(o.value(QStringLiteral("stanje")).toString()).isZero() && num(o.value(QStringLiteral("saldo")).toString()).isZero())
                continue;
            // The key joins warehouse and article, for example "1/A5", because the same article
            // may lie in several warehouses. The pair holds the quantity first and the value
            // second.
            expected[code.trimmed() + u'/' + o.value(QStringLiteral("sifra")).toString()] = {num(o.value(QStringLiteral("stanje")).toString()),
                                                                                          num(o.value(QStringLiteral("saldo")).toString())};
        }
    }
    ASSERT_FALSE(expected.isEmpty());

    const ServerAnswer done = post(QStringLiteral("/ps/robno/prenos"), goods(QStringLiteral("1")));
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    EXPECT_GE(done.body.value(QStringLiteral("dokumenti")).toArray().size(), 2) << "one document per warehouse with stock";

    sql::Database db = yearDb(QStringLiteral("2027"));
    QMap<QString, QPair<ZuvNumber, ZuvNumber>> formed;
    // The order type and number stand in the document header and the quantities in the lines. The
    // join on vrsta, sifoj and broj ties them, so that only lines of order KAL/1 are counted.
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(s.sifoj), TRIM(s.sifra), s.kolicina, s.cena FROM rob_stavke s "
                                                        "JOIN rob_dokumenti d USING(vrsta, sifoj, broj) WHERE TRIM(d.vnal) = 'KAL' "
                                                        "AND TRIM(d.nalog) = '1'"))) {
        const ZuvNumber qty = num(r[2]);
        // A line stores quantity and price, so the value is worked out again and rounded to two
        // places before it is compared: 3 pieces at 1.333 give 3.999, which becomes 4.00.
        formed[r[0] + u'/' + r[1]] = {qty, (qty * num(r[3])).round(2)};
    }
    // Equal sizes together with the loop over the expected keys rule out both a missing and a
    // surplus article. The loop alone would not notice an extra line.
    ASSERT_EQ(formed.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(formed[it.key()].first.toString(), it.value().first.toString());
        EXPECT_EQ(formed[it.key()].second.fixed(2), it.value().second.fixed(2));
    }
    // The stock list of the new year starts where the old one ended.
    const QString first = warehouses[0].toObject().value(QStringLiteral("sifra")).toString();
    // Rests on KAL/1 being the only goods order in 2027 at this point. GoogleTest runs the tests
    // of a suite in the order they are declared unless it is told to shuffle.
    const ServerAnswer opened = firmPostYear(QStringLiteral("/rob/izvestaj"), "2027", {{"report", "lager"}, {"sifoj", first}});
    ASSERT_EQ(opened.status, 200) << opened.detail().toStdString();
    for (const QJsonValue& r : opened.body.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject o = r.toObject();
        const QString key = first.trimmed() + u'/' + o.value(QStringLiteral("sifra")).toString();
        EXPECT_EQ(num(o.value(QStringLiteral("saldo")).toString()).fixed(2), expected[key].second.fixed(2)) << key.toStdString();
    }

    // The same order once more must be refused by its type and number, or the opening stock would
    // be entered twice.
    const ServerAnswer again = post(QStringLiteral("/ps/robno/prenos"), goods(QStringLiteral("1")));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.detail(), QStringLiteral("Nalog KAL/1 već postoji u godini 2027."));
}

TEST_F(FirmDatabases, FinanceOpeningBalanceIsOneBalancedOrderOfTheLedgersBalances)
{
    sql::Database source = yearDb(QStringLiteral("2026"));
    QMap<QString, ZuvNumber> balances; // konto/subanal
    QMap<QString, ZuvNumber> results; // unit -> its year's result
    // Only rows with status '*' are summed, the officialised part of the ledger. Column 4, the
    // unit, is needed only for results; balances are kept per account and subanal.
    for (const QStringList& r : source.query(QStringLiteral("SELECT TRIM(konto), TRIM(subanal), dug, pot, TRIM(sifoj) FROM fin_glk "
                                                            "WHERE status = '*'"))) {
        // Expenses and revenues stay in their year; each unit's net is its result, carried to 3400
        // (a profit) or 3500 (a loss).
        if (r[0].startsWith(u'5') || r[0].startsWith(u'6'))
            results[r[4]] = results.value(r[4], ZuvNumber::fromInt(0)) + num(r[2]) - num(r[3]);
        else
            balances[r[0] + u'/' + r[1]] = balances.value(r[0] + u'/' + r[1], ZuvNumber::fromInt(0)) + num(r[2]) - num(r[3]);
    }
    ASSERT_FALSE(balances.isEmpty()) << "the demo year has an officialised ledger";
    ASSERT_FALSE(results.isEmpty()) << "the demo year has a result";
    // A result is debit minus credit, so a profit is negative. With expenses of 700 and revenues
    // of 1000 the sum is 700 - 1000 = -300, which goes to 3400 as a credit balance of 300. Several
    // profitable units add up on that one account, on top of any balance it already had.
    for (const ZuvNumber& result : results) {
        const QString key = result.sign() < 0 ? QStringLiteral("3400/") : QStringLiteral("3500/");
        balances[key] = balances.value(key, ZuvNumber::fromInt(0)) + result;
    }

    const ServerAnswer done = post(QStringLiteral("/ps/finansijsko/prenos"), finance(QStringLiteral("1")));
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    // Compared as text, so the two totals must agree to the last digit and also in their format.
    EXPECT_EQ(done.body.value(QStringLiteral("duguje")).toString(), done.body.value(QStringLiteral("potrazuje")).toString());
    EXPECT_TRUE(done.body.value(QStringLiteral("duguje")).isString()) << "amounts are exact text";

    sql::Database target = yearDb(QStringLiteral("2027"));
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = ZuvNumber::fromInt(0);
    QMap<QString, ZuvNumber> carried;
    const auto lines = target.query(QStringLiteral("SELECT TRIM(konto), TRIM(subanal), dug, pot FROM fin_glk WHERE TRIM(vnal) = '90' "
                                                   "AND TRIM(nalog) = '1'"));
    // The number of lines the server reports must be the number it stored, so the answer can be
    // shown to the user as it is.
    EXPECT_EQ(qsizetype(done.body.value(QStringLiteral("stavki")).toInt()), lines.size());
    for (const QStringList& r : lines) {
        debit = debit + num(r[2]);
        credit = credit + num(r[3]);
        carried[r[0] + u'/' + r[1]] = carried.value(r[0] + u'/' + r[1], ZuvNumber::fromInt(0)) + num(r[2]) - num(r[3]);
    }
    EXPECT_EQ(debit, credit);
    // An account that closes at zero may have no line in the new year, so an absent key is read as
    // 0 instead of being counted as an error.
    for (auto it = balances.cbegin(); it != balances.cend(); ++it)
        EXPECT_EQ(carried.value(it.key(), ZuvNumber::fromInt(0)).fixed(2), it.value().fixed(2)) << it.key().toStdString();
    // The opposite direction: the loop above looks only at expected accounts and would miss an
    // expense or revenue account that was carried by mistake.
    for (auto it = carried.cbegin(); it != carried.cend(); ++it)
        EXPECT_FALSE(it.key().startsWith(u'5') || it.key().startsWith(u'6')) << it.key().toStdString() << " is not carried";
    // The ledger lines alone are not enough; the order needs its header too. The header table
    // calls the order number brnal, where fin_glk calls it nalog.
    EXPECT_FALSE(target.scalar(QStringLiteral("SELECT 1 FROM f_nalog WHERE TRIM(vnal) = '90' AND TRIM(brnal) = '1'")).isNull());

    // With the open items each partner's open documents come along, still balanced.
    QJsonObject items = finance(QStringLiteral("2"));
    // Uses order 90/2, since 90/1 is already stored and would be refused before the open items
    // came into play.
    items.insert(QStringLiteral("prenos_otvorenih_stavki"), true);
    const ServerAnswer open = post(QStringLiteral("/ps/finansijsko/prenos"), items);
    ASSERT_EQ(open.status, 200) << open.detail().toStdString();
    EXPECT_EQ(open.body.value(QStringLiteral("duguje")).toString(), open.body.value(QStringLiteral("potrazuje")).toString());
    // Splitting a partner's balance by document can only add lines or keep their number, so this
    // order is at least as long as the plain one. The query below then looks for a line that has
    // both a partner and a document number.
    EXPECT_GE(open.body.value(QStringLiteral("stavki")).toInt(), done.body.value(QStringLiteral("stavki")).toInt());
    EXPECT_FALSE(target.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(vnal) = '90' AND TRIM(nalog) = '2' "
                                              "AND TRIM(subanal) <> '' AND TRIM(brdok) <> ''"))
                     .isNull());

    EXPECT_EQ(post(QStringLiteral("/ps/finansijsko/prenos"), finance(QStringLiteral("1"))).detail(),
              QStringLiteral("Nalog 90/1 već postoji u godini 2027."));
}

TEST_F(FirmDatabases, TransfersAreRefusedWithTheirReasons)
{
    QJsonObject backwards = goods(QStringLiteral("9"));
    backwards.insert(QStringLiteral("godina_iz"), QStringLiteral("2026"));
    backwards.insert(QStringLiteral("godina_u"), QStringLiteral("2025"));
    QJsonObject same = goods(QStringLiteral("9"));
    same.insert(QStringLiteral("godina_u"), QStringLiteral("2026"));
    // From 10 to 9 is refused as a reversed range, and the next body, from 9 to 10, is accepted as
    // a range. Compared as text the two would swap, because "10" sorts before "9", so together
    // they hold the server to comparing numbers.
    QJsonObject range = goods(QStringLiteral("9"));
    range.insert(QStringLiteral("magacin_od"), QStringLiteral("10"));
    range.insert(QStringLiteral("magacin_do"), QStringLiteral("9"));
    QJsonObject numbers = goods(QStringLiteral("9"));
    numbers.insert(QStringLiteral("magacin_od"), QStringLiteral("9"));
    numbers.insert(QStringLiteral("magacin_do"), QStringLiteral("10"));
    // Restricting the accounts to 2 takes only a part of the ledger, where debits and credits do
    // not meet. The transfer must refuse it, since an opening order has to balance.
    QJsonObject unbalanced = finance(QStringLiteral("9"));
    unbalanced.insert(QStringLiteral("konto_od"), QStringLiteral("2"));
    unbalanced.insert(QStringLiteral("konto_do"), QStringLiteral("2"));
    const struct
    {
        const char* path;
        QJsonObject body;
        int status;
        // An empty text means that only the status is compared for that case.
        const char* detail;
        // Every case but the last runs as the main operator. The last one sends an ordinary goods
        // body with another operator's token, so that the refusal can come only from who is
        // asking.
        QString token;
    } cases[] = {
        {"/ps/robno/prenos", backwards, 400, "Početno stanje se prenosi u kasniju poslovnu godinu od izvorne.", s_token},
        {"/ps/robno/prenos", same, 400, "Početno stanje se prenosi u kasniju poslovnu godinu od izvorne.", s_token},
        {"/ps/robno/prenos", range, 400, "Pocetak opsega je veci od kraja.", s_token},
        // 9 to 10 is a range of numbers: no warehouse of the demo is in it.
        {"/ps/robno/prenos", numbers, 404, "U godini 2026 nema stanja robe u zadatom opsegu.", s_token},
        {"/ps/finansijsko/prenos", unbalanced, 409, "", s_token},
        {"/ps/robno/prenos", goods(QStringLiteral("9")), 403, "Samo glavni operater (00) sme ovu radnju.", s_token01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + QJsonDocument(c.body).toJson(QJsonDocument::Compact).toStdString());
        const ServerAnswer a = post(QString::fromLatin1(c.path), c.body, c.token);
        EXPECT_EQ(a.status, c.status) << a.detail().toStdString();
        if (*c.detail)
            EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail));
    }
    // All the goods cases use number 9, so one query for that number shows that no refused request
    // left an order header behind.
    EXPECT_TRUE(yearDb(QStringLiteral("2027")).scalar(QStringLiteral("SELECT 1 FROM r_nalog WHERE TRIM(brnal) = '9'")).isNull());
}

TEST_F(FirmDatabases, ParallelTransfersOfOneOrderStoreItOnceAndRefuseTheRest)
{
    const struct
    {
        const char* path;
        const char* vnal;
        // Header table in which the stored order is counted afterwards; it differs between finance
        // and goods, though both name the columns vnal and brnal.
        const char* orders;
    } cases[] = {{"/ps/finansijsko/prenos", "90", "f_nalog"}, {"/ps/robno/prenos", "KAL", "r_nalog"}};
    constexpr int kCallers = 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QJsonObject body{{"godina_iz", "2026"}, {"godina_u", "2027"}, {"vnal", c.vnal}, {"nalog", "9201"}};
        // Sized before the threads start, because each one writes its own element. Growing the
        // vector while they run would move the elements under them.
        std::vector<ServerAnswer> answers(kCallers);
        std::latch start(kCallers);
        std::vector<std::thread> callers;
        // The index is captured by value, since the loop changes it while earlier threads still
        // run. Everything else is taken by reference and outlives the joins below.
        for (int i = 0; i < kCallers; ++i)
            callers.emplace_back([&, i] {
                start.arrive_and_wait();
                answers[i] = post(QString::fromLatin1(c.path), body);
            });
        for (std::thread& t : callers)
            t.join();
        // Of the sixteen answers one must be 200 and the other fifteen 409 with the ordinary
        // "already exists" text. A lock or constraint error that reached the caller would fail
        // here.
        int stored = 0;
        for (const ServerAnswer& a : answers) {
            if (a.status == 200) {
                ++stored;
                continue;
            }
            EXPECT_EQ(a.status, 409) << a.detail().toStdString();
            EXPECT_EQ(a.detail().toStdString(), "Nalog " + std::string(c.vnal) + "/9201 već postoji u godini 2027.");
        }
        EXPECT_EQ(stored, 1);
        // Checks the file as well as the answers: two orders could have been stored even if only
        // one caller was told so. The table name goes in through arg() because SQL parameters can
        // stand for values but not for identifiers.
        EXPECT_EQ(yearDb(QStringLiteral("2027"))
                      .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE trim(vnal) = ? AND trim(brnal) = '9201'").arg(QString::fromLatin1(c.orders)),
                              {QString::fromLatin1(c.vnal)}),
                  QStringLiteral("1"));
    }
}

TEST_F(FirmDatabases, OnlyTheMainOperatorOfTheOwnerManagesTheDatabases)
{
    {
        // Another user owns 00128 and has let the demo user's main operator in.
        sql::Database c(s_server->centralDatabase());
        // The rows are planted directly in the central database, and OR IGNORE leaves any that
        // already exist. Both users get operator 00 on the firm, so access and operator number are
        // in order and ownership alone decides the refusals below.
        c.execute("INSERT OR IGNORE INTO users(user_id, user_name, naziv, pib) VALUES('20003', 'treci', 'Treći Vlasnik d.o.o.', '')");
        c.execute("INSERT OR IGNORE INTO firms(firm_id, naziv, pib) VALUES('00128', 'Tuđa Firma d.o.o.', '')");
        c.execute("INSERT OR IGNORE INTO firm_years(firm_id, year) VALUES('00128', '2026')");
        c.execute("INSERT OR IGNORE INTO firm_access(user_id, oper_id, firm_id, apl) VALUES('20003', '00', '00128', 'RF')");
        c.execute("INSERT OR IGNORE INTO firm_access(user_id, oper_id, firm_id, apl) VALUES(?, '00', '00128', 'RF')",
                  {ZuvServerProcess::demoUserId()});
    }
    const QString owner = QStringLiteral("Bazama firme upravlja samo glavni operater vlasnika firme.");
    const struct
    {
        const char* path;
        QJsonObject body;
    } cases[] = {
        {"/admin/firm-databases/create", {{"firm_id", "00128"}, {"business_year", "2027"}}},
        {"/admin/copy-previous-year-dictionaries", {{"firm_id", "00128"}, {"pos_god", "2026"}, {"check_only", true}}},
        {"/admin/delete-business-year-data", {{"firm_id", "00128"}, {"pos_god", "2026"}, {"all_data", true}}},
        {"/admin/delete-firm-web-data", {{"firm_id", "00128"}, {"pos_god", "2026"}, {"erac", true}}},
        {"/ps/robno/prenos", {{"firm_id", "00128"}, {"godina_iz", "2026"}, {"godina_u", "2027"}, {"vnal", "KAL"}, {"nalog", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The firm is named in the body of each case, so the request goes through the plain call
        // and not through firmPostYear(). Even the case that only checks is refused, so a guest
        // operator learns nothing about the state of the year.
        const zuv::test::ServerAnswer a = zuv::test::call(s_server->url(), "POST", QString::fromLatin1(c.path), c.body, s_token);
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.detail(), owner);
    }
}

// Each group of a year goes in one request; what was removed is counted, and the rest stays.
TEST_F(FirmDatabases, EachDeletionGroupEmptiesItsOwnTables)
{
    ASSERT_EQ(post(QStringLiteral("/admin/firm-databases/create"), {{"business_year", "2033"}}).status, 200);
    struct Case
    {
        const char* flag;
        // This table must be empty after the request, while the one in kept must still have its
        // row. An empty kept, as for all_data, means that there is nothing to look for.
        const char* emptied;
        const char* kept;
    };
    const Case cases[] = {
        {"financial", "fin_glk", "rob_stavke"}, {"goods", "rob_stavke", "fin_glk"}, {"dictionaries", "s_pp", "fin_glk"},
        {"erac", "erac", "s_pp"},                {"zeva", "zeva", "s_pp"},           {"all_data", "s_pp", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        sql::Database db = yearDb(QStringLiteral("2033"));
        db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto) VALUES('t', '70', '1', 1, '2020')"));
        db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr) VALUES('KAL', '1', '1', 1)"));
        // DEFAULT VALUES adds a row without naming a column, so the loop need not know how the
        // three tables are built.
        for (const char* t : {"s_pp", "erac", "zeva"})
            db.execute(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QString::fromLatin1(t)));
        const ServerAnswer a = firmPostYear(QStringLiteral("/admin/delete-business-year-data"), "2033", {{c.flag, true}});
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        // At least one row and not an exact number, because a group may cover more tables than the
        // one examined here.
        EXPECT_GE(a.body.value(QStringLiteral("rows")).toInt(), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(c.emptied))), QStringLiteral("0"));
        if (*c.kept)
            EXPECT_NE(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(c.kept))), QStringLiteral("0"));
        // Clears what the group left behind, so that each round starts from the same five empty
        // tables and its checks see only the rows it inserted itself.
        for (const char* t : {"fin_glk", "rob_stavke", "s_pp", "erac", "zeva"})
            db.execute(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    }
    // The web data: rows and stored files counted per group.
    const ServerAnswer web = firmPostYear(QStringLiteral("/admin/delete-firm-web-data"), "2033", {{"erac", true}, {"fisk", true}});
    ASSERT_EQ(web.status, 200) << web.detail().toStdString();
    // The answer holds an object for each requested group and none for the others, so the absent
    // zeva shows that a group nobody asked for was not touched.
    EXPECT_TRUE(web.body.value(QStringLiteral("erac")).isObject());
    EXPECT_TRUE(web.body.value(QStringLiteral("fisk")).isObject());
    EXPECT_FALSE(web.body.contains(QStringLiteral("zeva")));
    firmPostYear(QStringLiteral("/admin/delete-business-year-data"), "2033", {{"delete_business_year", true}});
}

} // namespace

namespace {

using Storage = zuv::test::ZuvServerOperatorsSuite;

// Creates the missing folders and writes a file of exactly the given size, replacing one that is
// already there. The file is closed when f goes out of scope, so its full size is on disk when the
// next request measures it. A failed ASSERT leaves only this function, not the test that called
// it.
void writeFile(const QString& path, qsizetype bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

TEST_F(Storage, UsageNamesEveryGroupTheLimitAndTheYearDatabases)
{
    const QString root = s_server->dataDir() + QStringLiteral("/storage/") + ZuvServerProcess::demoFirmId();
    // The demo firm already has stored files, so the sizes are checked as growth from this first
    // reading and not as absolute numbers.
    const QJsonObject before = get(QStringLiteral("/storage/usage")).body;
    writeFile(root + QStringLiteral("/ERAC/2026/a.xml"), 1000);
    // Two folders deep, while the FISK file lies directly in its group: the size of a group has to
    // include its subfolders at any depth used here.
    writeFile(root + QStringLiteral("/DOCUMENTS/x/y/b.pdf"), 500);
    writeFile(root + QStringLiteral("/FISK/c.json"), 250);
    const ServerAnswer unlimited = get(QStringLiteral("/storage/usage"));
    ASSERT_EQ(unlimited.status, 200) << unlimited.detail().toStdString();
    const QJsonObject& u = unlimited.body;
    const auto grew = [&](const char* key) {
        return u.value(QLatin1StringView(key)).toInteger() - before.value(QLatin1StringView(key)).toInteger();
    };
    EXPECT_EQ(u.value(QStringLiteral("storage_type")).toString(), QStringLiteral("LOCAL"));
    EXPECT_EQ(grew("erac_bytes"), 1000);
    EXPECT_EQ(grew("documents_bytes"), 500);
    EXPECT_EQ(grew("fisk_bytes"), 250);
    EXPECT_EQ(grew("zeva_bytes"), 0);
    // 1000 + 500 + 250 = 1750, so the total must grow by exactly the sum of the groups, with
    // nothing counted twice.
    EXPECT_EQ(grew("used_bytes"), 1750);
    EXPECT_GT(before.value(QStringLiteral("erac_bytes")).toInteger(), 0) << "the demo firm stores e-invoices";
    // The demo firm has a limit of 50 MB.
    EXPECT_FALSE(u.value(QStringLiteral("unlimited")).toBool());
    EXPECT_EQ(u.value(QStringLiteral("limit_bytes")).toInteger(), 50LL * 1024 * 1024);
    const QJsonArray databases = u.value(QStringLiteral("mysql_databases")).toArray();
    ASSERT_GE(databases.size(), 2);
    EXPECT_EQ(databases[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("arvenrs_00123_2025"));
    EXPECT_GT(databases[0].toObject().value(QStringLiteral("size_bytes")).toInteger(), 0);

    sql::Database year = test::demoYearDb(*s_server);
    // The settings table may not exist yet in this year's file, and the row below is written past
    // the server, so the test makes sure of it first.
    year.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_settings(apl TEXT NOT NULL, kljuc TEXT NOT NULL, opis TEXT NOT NULL DEFAULT '', "
                                "vrednost TEXT NOT NULL DEFAULT 'null', revizija INTEGER NOT NULL DEFAULT 0, changed_by TEXT NOT NULL DEFAULT '', "
                                "changed_at TEXT NOT NULL DEFAULT '', PRIMARY KEY(apl, kljuc))"));
    const qint64 used = u.value(QStringLiteral("used_bytes")).toInteger();
    // A limit of four times the used size gives round results whatever the demo data weighs: with
    // 2000 bytes used the limit is 8000, 6000 are free and the share is 25 percent. REPLACE takes
    // the place of a limit already stored under the same key.
    year.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_settings(apl, kljuc, vrednost) VALUES('storage', 'limit_bytes', ?)"),
                 {QString::number(used * 4)});
    const QJsonObject limited = get(QStringLiteral("/storage/usage")).body;
    EXPECT_FALSE(limited.value(QStringLiteral("unlimited")).toBool());
    EXPECT_EQ(limited.value(QStringLiteral("limit_bytes")).toInteger(), used * 4);
    EXPECT_EQ(limited.value(QStringLiteral("free_bytes")).toInteger(), used * 3);
    EXPECT_DOUBLE_EQ(limited.value(QStringLiteral("percent")).toDouble(), 25.0);
    year.execute(QStringLiteral("DELETE FROM _zuv_settings WHERE apl = 'storage'"));
    // With the row gone no limit is left, and the answer must say unlimited instead of falling
    // back to some default size.
    EXPECT_TRUE(get(QStringLiteral("/storage/usage")).body.value(QStringLiteral("unlimited")).toBool());

    const ServerAnswer list = get(QStringLiteral("/storage/list"), {{"group", "DOCUMENTS"}, {"path", "x/y"}});
    ASSERT_EQ(list.status, 200) << list.detail().toStdString();
    // Folder x/y holds only the file written above, so the first row must be b.pdf with its 500
    // bytes. The path is relative to the group, and the row gives the bare file name.
    const QJsonObject row = list.body.value(QStringLiteral("rows")).toArray().at(0).toObject();
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), QStringLiteral("b.pdf"));
    EXPECT_EQ(row.value(QStringLiteral("size_bytes")).toInteger(), 500);
    EXPECT_FALSE(row.value(QStringLiteral("modified_at")).toString().isEmpty());
    // The path x/.. would lead no further than the group's own folder, yet it is refused: a parent
    // step is not accepted at all, wherever it ends.
    EXPECT_EQ(get(QStringLiteral("/storage/list"), {{"group", "DOCUMENTS"}, {"path", "x/.."}}).status, 400);
}

} // namespace
