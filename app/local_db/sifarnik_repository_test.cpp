/*
 * Runs the code-list repository end to end: a server process with demo data on one side, a local
 * SQLite database in a temporary folder on the other. The fixture logs in, empties the
 * process-wide caches and opens the local database before the body of a test starts. Tests change
 * data through the server's API client or plant a ready-made reply for one path, then synchronise
 * and compare the reported counts, the stored rows, the RAM rows and the saved cursors. Failures
 * travel through the QFuture, so many tests compare the message text itself. Expected counts rest
 * on the demo data: 300 goods, 300 partners and 4 warehouses.
 */
#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "platform/sql/sifarnik_schema.h"
#include "app/server/server_test_support.h"
#include "app/server/sifarnici_api_client.h"
#include "app/server/zuv_global_variables.h"
#include "app/server/zuv_ini_repository.h"

#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>

using namespace zuv;
using zuv::server::test::failureText;
using zuv::test::ZuvServerProcess;

namespace {

// Reads the table definitions from the server's resources in the source tree, so the local
// database is built from the same text the server uses. The path hangs on sourceDir(), not on the
// working directory of the test run.
QString serverBaseSql()
{
    QFile f(zuv::test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// One server and one local folder per test: every test starts from the demo data.
class SifarnikRepositoryTest : public ::testing::Test
{
protected:
    // The order matters. The server must answer before sessionFor can log in, the folder variable
    // must point at the temporary directory before LocalDb opens anything, and the schema must be
    // remembered before initForSession opens the database of the firm and year. A failed ASSERT
    // here makes GoogleTest skip the test body but still run TearDown, which therefore does not
    // touch m_server.
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        // Redirects the per-user data folder into m_dir, so databases and local vehicle files of a
        // run land there and not in the profile of whoever runs the tests.
        m_env = std::make_unique<zuv::test::ScopedEnv>("LOCALAPPDATA", m_dir.path());
        m_session = sessionFor(QStringLiteral("00"), QStringLiteral("2026"));
        // The RAM lists, the memory of the last order-header load and the global variables are
        // static and outlive a fixture. Left alone, rows of an earlier test could answer a read
        // here and hide a missing load.
        SifarnikRepository::resetRam();
        SifarnikRepository::invalidateOrderHeaders();
        ZuvGlobalVariables::clear();
        // LocalDb is a single instance for the process, so the database of the previous test is
        // closed before the one in this test's folder is opened.
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().rememberServerSchema(ZuvServerProcess::demoFirmId(), serverBaseSql());
        LocalDb::instance().initForSession(m_session).waitForFinished();
    }
    // Closes the database while its folder still exists. The members are destroyed only after
    // TearDown, and on Windows a file that is still open could not be removed with the folder.
    void TearDown() override
    {
        LocalDb::instance().close().waitForFinished();
        SifarnikRepository::resetRam();
    }

    // Logs in anew on each call, so the token belongs to the operator asked for and the server
    // applies that operator's rights. The same process serves as master and work server. Tests
    // that need another operator or year assign the result to m_session, and later repo() calls
    // use it; the database opened in SetUp stays open.
    AppSession sessionFor(const QString& operId, const QString& year) const
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = operId;
        s.token = server::test::login(*m_server, operId);
        s.masterServerUrl = m_server->url();
        s.workServerUrl = m_server->url();
        s.storedFirmId = ZuvServerProcess::demoFirmId();
        s.posGod = year;
        s.hasYearDatabase = true;
        // Operator 00 gets the wide set of rights and any other operator the narrow one. This
        // value is only the client's view; the refusals tested with operator 01 come back from the
        // server as HTTP 403.
        s.operApl = operId == u"00" ? QStringLiteral("RFKZrfeox") : QStringLiteral("Rr");
        return s;
    }

    // Builds a new repository for each use over the present m_session. That works because loaded
    // lists and progress are shared by the process, so a table synchronised through one object is
    // visible through the next.
    SifarnikRepository repo() const { return SifarnikRepository(m_session); }
    // A client that writes straight to the server, past the repository. The local copy knows
    // nothing of such a write until the next synchronisation, which is what the delta and version
    // tests depend on.
    server::SifarniciApiClient api() const
    {
        return server::SifarniciApiClient(m_server->url(), SifarnikRepository::codeRulesSource());
    }
    int count(const QString& table) const { return repo().getLocalCount(table).result(); }
    // Returns the row cursor, the delete cursor and the version, in that order, or an empty list
    // when the table has no saved state for this session's context. Index 2 is thus the version.
    // Since the context key is part of the condition, state saved under another operator or year
    // is not found.
    QStringList cursors(const QString& table) const
    {
        const QString context = SifarnikRepository::contextKeyOf(m_session);
        // The query is handed to LocalDb's own thread and result() blocks until it is done, so the
        // cursors read here include the writes of a synchronisation the test has already waited
        // for.
        const auto rows = LocalDb::instance()
                              .run([=](sql::Database& db) {
                                  return db.query(QStringLiteral("SELECT row_cursor, delete_cursor, version FROM "
                                                                 "zuv_sif_delta_state WHERE context=? AND tab=?"),
                                                  {context, table});
                              })
                              .result();
        return rows.isEmpty() ? QStringList() : rows[0];
    }

    // Members are destroyed in reverse order: the environment variable is restored first, then the
    // server goes, and the folder is removed last. Declaring m_dir first keeps it alive for
    // everything that may still use files in it.
    QTemporaryDir m_dir;
    std::unique_ptr<ZuvServerProcess> m_server;
    std::unique_ptr<zuv::test::ScopedEnv> m_env;
    AppSession m_session;
};

} // namespace

TEST_F(SifarnikRepositoryTest, FullSyncLoadsTheTableAndRam)
{
    // The name is passed in capitals on purpose. The result reports s_roba, and the later reads by
    // the lower-case name find the same list, so one table cannot end up cached under two
    // spellings.
    const SifarnikSyncResult r = repo().syncTable(QStringLiteral("S_ROBA"), true).result();
    EXPECT_EQ(r.table, QStringLiteral("s_roba"));
    EXPECT_EQ(r.received, 300);
    EXPECT_EQ(r.localCount, 300);
    EXPECT_TRUE(repo().hasRamAlias(QStringLiteral("s_roba")));
    EXPECT_EQ(repo().rowInRam(QStringLiteral("s_roba"), QStringLiteral("1001")).value(QStringLiteral("naziv")),
              QStringLiteral("Šećer kristal"));
    EXPECT_FALSE(cursors(QStringLiteral("s_roba")).isEmpty());
}

// Follows one changed and one deleted partner through a delta. The first call asks for no full
// load, yet with no cursors saved it brings the whole list of 300. The second receives 1 row,
// because the deletion comes as a key and is not counted, and leaves 300 - 1 = 299 rows locally. A
// third call with nothing new receives 0.
TEST_F(SifarnikRepositoryTest, DeltaAppliesChangesAndDeletionsAndMovesTheCursors)
{
    repo().syncTable(QStringLiteral("s_pp"), false).waitForFinished();
    const QStringList before = cursors(QStringLiteral("s_pp"));
    // Partner codes are five characters wide with leading blanks, so row 2 is "    2". The key
    // names the row to change; a plain "2" would be a different code, since codes are compared as
    // stored.
    api().sifarniciSave(QStringLiteral("partneri"), m_session.firmId(), m_session.posGod,
                        {{"sifra", "    2"}, {"naziv", "Izmenjeni partner"}}, m_session.token, {.key = {{"sifra", "    2"}}})
        .waitForFinished();
    api().sifarniciDelete(QStringLiteral("partneri"), m_session.firmId(), {{"sifra", "    4"}}, m_session.posGod, m_session.token)
        .waitForFinished();
    const SifarnikSyncResult r = repo().syncTable(QStringLiteral("s_pp"), false).result();
    EXPECT_EQ(r.received, 1);
    EXPECT_EQ(r.localCount, 299);
    EXPECT_EQ(repo().rowInRam(QStringLiteral("s_pp"), QStringLiteral("    2")).value(QStringLiteral("naziv")),
              QStringLiteral("Izmenjeni partner"));
    EXPECT_FALSE(repo().rowInRam(QStringLiteral("s_pp"), QStringLiteral("    4"))); // the demo partners 1 to 3 have branches
    EXPECT_NE(cursors(QStringLiteral("s_pp")), before);
    // Nothing new: nothing changes.
    EXPECT_EQ(repo().syncTable(QStringLiteral("s_pp"), false).result().received, 0);
}

TEST_F(SifarnikRepositoryTest, GoodsWithTheSameNameAreDistinctRows)
{
    // The first usable legacy index of goods is the name; two articles may share it.
    for (int i = 0; i < 2; ++i)
        api().sifarniciSave(QStringLiteral("roba"), m_session.firmId(), m_session.posGod,
                            {{"sifra", QStringLiteral("DUP%1").arg(i)}, {"naziv", "Isti naziv"}}, m_session.token,
                            {.preserveSourceCode = true})
            .waitForFinished();
    // Two new articles on top of 300 must give 302. Were the name used as the local key, the
    // second article would replace the first and the count would stop at 301.
    repo().syncTable(QStringLiteral("s_roba"), true).waitForFinished();
    EXPECT_EQ(count(QStringLiteral("s_roba")), 302);
    EXPECT_EQ(repo().findInRam(QStringLiteral("s_roba"), QStringLiteral("isti naziv"), {QStringLiteral("naziv")}).size(), 2);
}

// One bad deletion key must stop the transfer before anything of it is kept. The planted reply
// calls itself full and carries no rows, so applying even its first part would empty the table;
// the 4 warehouses and the old cursors show that the write was given up as a whole.
TEST_F(SifarnikRepositoryTest, BadDeletedKeyFailsTheWholeTransfer)
{
    repo().syncTable(QStringLiteral("s_mag"), false).waitForFinished();
    const QStringList before = cursors(QStringLiteral("s_mag"));
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/changes"), 200,
                           R"({"ok":true,"delta_protocol":1,"full":true,"data":[],"deleted":[{"SIFRA":"1"}],"row_cursor":"r:9","delete_cursor":"d:9"})");
    EXPECT_EQ(failureText(repo().syncTable(QStringLiteral("s_mag"), false)), QStringLiteral("Neispravan XDEL ključ: s_mag"));
    EXPECT_EQ(count(QStringLiteral("s_mag")), 4);
    EXPECT_EQ(cursors(QStringLiteral("s_mag")), before);
}

// Checks which text a user gets for each kind of unusable delta reply. A reply with status 200
// that lacks the protocol number or is no JSON gives one common text. Any other status is named
// with its number, and that includes 201: a success code with a readable body is still refused.
TEST_F(SifarnikRepositoryTest, BadDeltaRepliesGiveTheirTexts)
{
    struct Case
    {
        int status;
        QByteArray body;
        const char* expected;
    };
    const Case cases[] = {
        // The server's detail, not the JSON it came in.
        {500, R"({"detail":"pad"})", "Delta s_mag HTTP 500: pad"},
        {200, R"({"ok":true,"data":[],"deleted":[]})", "Neispravan delta odgovor za s_mag"},
        {200, "not json", "Neispravan delta odgovor za s_mag"},
        {201, R"({"ok":true})", R"(Delta s_mag HTTP 201: {"ok":true})"},
    };
    for (const Case& c : cases) {
        // The reply is planted again for every case, because by default a planted reply answers a
        // single request: the large-load test further down synchronises normally right after its
        // own failure without clearing anything.
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/changes"), c.status, c.body);
        EXPECT_EQ(failureText(repo().syncTable(QStringLiteral("s_mag"), false)), QString::fromUtf8(c.expected)) << c.body.constData();
    }
}

// A full load replaces the table, so a reply that breaks off halfway must not leave it half
// filled. Every case starts with a readable row 9; if rows were committed as they are read, the
// count would no longer be 4 or the cursors would already be r:9 and d:9.
TEST_F(SifarnikRepositoryTest, AFullReplyWithAnUnreadableRowWritesNothing)
{
    repo().syncTable(QStringLiteral("s_mag"), false).waitForFinished();
    const QStringList before = cursors(QStringLiteral("s_mag"));
    const QByteArray head = R"({"ok":true,"delta_protocol":1,"full":true,"deleted":[],"row_cursor":"r:9","delete_cursor":"d:9","data":[)";
    const QByteArray good = R"({"sifra":"9","naziv":"Novi"})";
    // The text "]}" is added after each case, so the reply is closed properly and the fault lies
    // in the row list alone. In the last case the added characters fall inside the unfinished text
    // and the reply simply ends there.
    const QByteArray rows[] = {
        good + R"(,{"sifra":"8","naziv":"Loš",})",  // a broken object after a good one
        good + ",7",                                  // an item that is no object
        good + ",",                                   // a trailing comma
        good + R"( {"sifra":"8"})",                   // a missing comma
        good + ",{\"sifra\":\"8\",\"naziv\":\"\xC3\x28\"}", // malformed UTF-8
        good + R"(,{"sifra":"8","naziv":"x)",          // a text that never ends
    };
    for (const QByteArray& r : rows) {
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/changes"), 200, head + r + "]}");
        EXPECT_EQ(failureText(repo().syncTable(QStringLiteral("s_mag"), true)), QStringLiteral("Neispravan delta odgovor za s_mag"))
            << r.constData();
        EXPECT_EQ(count(QStringLiteral("s_mag")), 4);
        EXPECT_EQ(cursors(QStringLiteral("s_mag")), before);
    }
}

TEST_F(SifarnikRepositoryTest, ReceivedRowsAreStoredAsSentAndNormalised)
{
    // One row with several traps. The name comes twice, and the exact lower-case key wins over
    // NAZIV. Its outer blanks are cut and its escapes decoded, while the leading blank of the code
    // " 7" stays because it is part of the code. The number 12.50 becomes "12.5" and null becomes
    // an empty text. The untouched source text, spacing included, must come back as raw_json.
    const QByteArray first = R"({ "sifra" : " 7", "NAZIV":"drugi zapis", "naziv":"  Ulje \"Dijamant\" \u0160  ", "adresa": 12.50, "privileg": null })";
    const QByteArray second = R"({"sifra":"8","Naziv":"Drugi","adresa":{"ulica":"Glavna"}})";
    // The blank, the comma and the line break around the two rows belong to neither of them, so
    // raw_json must start at the opening brace and end at the closing one. The reply says it is
    // not settled, which is why the cursors are stored with an empty version.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/changes"), 200,
                           R"({"ok":true,"delta_protocol":1,"full":true,"deleted":[],"data":[ )" + first + " ,\n" + second
                               + R"( ],"row_cursor":"r:9","delete_cursor":"d:9","settled":false})");
    const SifarnikSyncResult r = repo().syncTable(QStringLiteral("s_mag"), true).result();
    EXPECT_EQ(r.received, 2);
    EXPECT_EQ(r.localCount, 2);
    const auto stored = repo().loadRows(QStringLiteral("s_mag"), {}, {}, QStringLiteral("sifra")).result();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].value("sifra").toString(), QStringLiteral(" 7"));
    EXPECT_EQ(stored[0].value("naziv").toString(), QStringLiteral("Ulje \"Dijamant\" Š"));
    EXPECT_EQ(stored[0].value("adresa").toString(), QStringLiteral("12.5"));
    EXPECT_EQ(stored[0].value("privileg").toString(), QString(""));
    EXPECT_EQ(stored[0].value("raw_json").toString(), QString::fromUtf8(first));
    EXPECT_EQ(stored[1].value("naziv").toString(), QStringLiteral("Drugi"));
    // A nested object has no column form of its own, so the column holds its compact JSON text.
    EXPECT_EQ(stored[1].value("adresa").toString(), QStringLiteral(R"({"ulica":"Glavna"})"));
    EXPECT_EQ(stored[1].value("raw_json").toString(), QString::fromUtf8(second));
    const SifarnikRow inRam = repo().rowInRam(QStringLiteral("s_mag"), QStringLiteral(" 7"));
    EXPECT_EQ(inRam.value(QStringLiteral("naziv")), QStringLiteral("Ulje \"Dijamant\" Š"));
    EXPECT_EQ(inRam.value(QStringLiteral("raw_json")), QString::fromUtf8(first));
    EXPECT_EQ(cursors(QStringLiteral("s_mag")), (QStringList{"r:9", "d:9", QString()}));
}

// Compares the repository's own reading of a row with Qt's JSON reader. The expected value of each
// column is what fieldValue makes of the value QJsonDocument finds, so the two ways of reading
// must agree on escapes, number forms, missing columns and nesting. A change to either the direct
// reader or fieldValue shows up here.
TEST_F(SifarnikRepositoryTest, RowsReadStraightFromTheReplyHoldWhatTheJsonReaderWouldGive)
{
    // The rows cover escaped and raw characters, a surrogate pair, negative zero, exponents, an
    // integer above the signed 64-bit range, an unknown column before a known one, a row with only
    // its code, and blanks and line breaks between the parts. The last row holds a bare control
    // character, which strict JSON forbids but Qt accepts.
    const QList<QByteArray> rows{
        R"({"sifra":"1","naziv":"  Tab\tnovi\nred \u0161\u0107 \"navod\" \\ \/ ","adresa":"x"})",
        R"({"sifra":"2","naziv":12.50,"adresa":-0,"privileg":1e3,"dt_last":12345678901234567890})",
        R"({"sifra":"3","naziv":0.1,"adresa":true,"privileg":false,"dt_last":null})",
        R"({"sifra":"4","nepoznato":"x","naziv":"Ćevapi","adresa":-1.5E-3,"privileg":[1,{"a":2}]})",
        R"({"sifra":"5"})",
        "{ \"sifra\" : \"6\" ,\r\n \"naziv\" : \"razmaci\" \t}",
        R"({"sifra":"7","naziv":"ugnježđeno","adresa":{"ulica":"Glavna"}})",
        R"({"sifra":" 10","naziv":"\ud83d\ude00"})",
        R"({"sifra":"11","naziv":-0.0,"adresa":123456789012345678,"privileg":"\u00e9"})",
        R"({"sifra":"12","naziv":"kontrolni)" "\x01" R"(znak"})",
    };
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/changes"), 200,
                           R"({"ok":true,"delta_protocol":1,"full":true,"deleted":[],"row_cursor":"r:9","delete_cursor":"d:9","data":[)"
                               + rows.join(',') + "]}");
    ASSERT_EQ(repo().syncTable(QStringLiteral("s_mag"), true).result().localCount, int(rows.size()));
    // No order is asked for, and row r is compared with the r-th row sent, so the rows must come
    // back in the order of the reply. Sorting by code would break the pairing: as text, " 10"
    // comes first and "11" comes before "2".
    const auto stored = repo().loadRows(QStringLiteral("s_mag")).result();
    ASSERT_EQ(stored.size(), rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QJsonObject row = QJsonDocument::fromJson(rows[r]).object();
        // If Qt could not read the row, every expected value would come from an empty object and
        // the comparison would mean nothing, so the test stops instead.
        ASSERT_FALSE(row.isEmpty()) << rows[r].constData();
        EXPECT_EQ(stored[r].value("raw_json").toString(), QString::fromUtf8(rows[r]));
        for (const char* column : {"sifra", "naziv", "adresa", "privileg", "dt_last"}) {
            const QString expected = sifarnik::fieldValue(QStringLiteral("s_mag"), QLatin1String(column), row.value(QLatin1String(column)));
            EXPECT_EQ(stored[r].value(QLatin1String(column)).toString(), expected) << rows[r].constData() << " " << column;
        }
    }
    EXPECT_EQ(stored[1].value("naziv").toString(), QStringLiteral("12.5"));
}

// A number is kept as its digits, whether the row is read straight from the reply (lower-case
// keys) or by the JSON reader (a key in capitals): a quantity of 1000000 is no "1e+06".
TEST_F(SifarnikRepositoryTest, NumbersOfAReceivedRowAreStoredAsTheirDigits)
{
    // The rows differ only in the spelling of one key, which sends them down the two reading
    // paths. The value 12345678901234567 is odd and larger than 2^53 = 9007199254740992, so a
    // detour through a double would change its last digit. The value 120000000.0 must lose its
    // ".0" and still not turn into an exponent form.
    const QList<QByteArray> rows{
        R"({"sifra":"20","naziv":1000000,"adresa":12345678901234567,"privileg":120000000.0})",
        R"({"sifra":"21","NAZIV":1000000,"adresa":12345678901234567,"privileg":120000000.0})",
    };
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/changes"), 200,
                           R"({"ok":true,"delta_protocol":1,"full":true,"deleted":[],"row_cursor":"r:9","delete_cursor":"d:9","data":[)"
                               + rows.join(',') + "]}");
    ASSERT_EQ(repo().syncTable(QStringLiteral("s_mag"), true).result().localCount, 2);
    const auto stored = repo().loadRows(QStringLiteral("s_mag"), {}, {}, QStringLiteral("sifra")).result();
    ASSERT_EQ(stored.size(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(stored[r].value("naziv").toString(), QStringLiteral("1000000")) << rows[r].constData();
        EXPECT_EQ(stored[r].value("adresa").toString(), QStringLiteral("12345678901234567")) << rows[r].constData();
        EXPECT_EQ(stored[r].value("privileg").toString(), QStringLiteral("120000000")) << rows[r].constData();
        const SifarnikRow inRam = repo().rowInRam(QStringLiteral("s_mag"), stored[r].value("sifra").toString());
        EXPECT_EQ(inRam.value(QStringLiteral("naziv")), QStringLiteral("1000000")) << rows[r].constData();
        EXPECT_EQ(inRam.value(QStringLiteral("adresa")), QStringLiteral("12345678901234567")) << rows[r].constData();
    }
}

TEST_F(SifarnikRepositoryTest, ALargeLoadThatFailsAtItsEndLeavesTableIndexesRamAndCursorsAsTheyWere)
{
    repo().syncTable(QStringLiteral("s_roba"), true).waitForFinished();
    const QStringList before = cursors(QStringLiteral("s_roba"));
    // Lists the indexes that were created by a statement. SQLite keeps no SQL text for the ones it
    // makes itself for UNIQUE or PRIMARY KEY constraints, so the condition on sql leaves those
    // out.
    const auto indexes = [] {
        return LocalDb::instance()
            .run([](sql::Database& db) {
                return db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='s_roba' "
                                               "AND sql IS NOT NULL ORDER BY name"));
            })
            .result();
    };
    const auto indexesBefore = indexes();
    // Guards the later comparison: two empty lists would be equal even if the rebuild had lost
    // every index.
    ASSERT_FALSE(indexesBefore.isEmpty());
    // Enough rows for the index rebuild; the reply has no cursors, so the last write of the
    // transfer fails after every row went in.
    QByteArray data;
    // The numbers 500000 to 505999 and the codes N0 to N5999 are distinct among themselves, so the
    // load cannot fail early on a duplicate within the reply.
    for (int i = 0; i < 6000; ++i)
        data += (i ? "," : "") + QByteArray(R"({"auto":)") + QByteArray::number(500000 + i) + R"(,"sifra":"N)"
            + QByteArray::number(i) + R"(","naziv":"Novi artikal"})";
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/changes"), 200,
                           R"({"ok":true,"delta_protocol":1,"full":true,"deleted":[],"data":[)" + data + "]}");
    // The message itself does not matter here, only that there is one. The checks after it cover
    // the four things a transfer touches: stored rows, indexes, cursors and RAM. The RAM list must
    // still be the 300 old rows, so new rows may reach it only once the database write has
    // succeeded.
    EXPECT_FALSE(failureText(repo().syncTable(QStringLiteral("s_roba"), true)).isEmpty());
    EXPECT_EQ(count(QStringLiteral("s_roba")), 300);
    EXPECT_EQ(indexes(), indexesBefore);
    EXPECT_EQ(cursors(QStringLiteral("s_roba")), before);
    EXPECT_EQ(repo().ramAlias(QStringLiteral("s_roba"))->size(), 300);
    EXPECT_FALSE(repo().rowInRam(QStringLiteral("s_roba"), QStringLiteral("N1")));
    // The next transfer starts again from the same cursors and loads the table whole.
    EXPECT_EQ(repo().syncTable(QStringLiteral("s_roba"), true).result().localCount, 300);
}

// The call asks for a delta, but the reply declares itself full, and the reply decides: rows it
// does not mention are removed, so 4 become 0. An empty full reply is a valid state of the list
// and not an error, and RAM must follow it instead of keeping the old rows.
TEST_F(SifarnikRepositoryTest, FullReplyWithNothingEmptiesTheTable)
{
    repo().syncTable(QStringLiteral("s_mag"), false).waitForFinished();
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/changes"), 200,
                           R"({"ok":true,"delta_protocol":1,"full":true,"data":[],"deleted":[],"row_cursor":"r:9","delete_cursor":"d:9","settled":false})");
    repo().syncTable(QStringLiteral("s_mag"), false).waitForFinished();
    EXPECT_EQ(count(QStringLiteral("s_mag")), 0);
    EXPECT_EQ(repo().ramAlias(QStringLiteral("s_mag"))->size(), 0);
    EXPECT_TRUE(cursors(QStringLiteral("s_mag")).value(2).isNull()) << "an unsettled reply stores no version";
}

// The mayApply callback is asked before anything is written; when it returns false the call ends
// with its own exception type, which a caller can tell from a real failure. The future rethrows it
// in waitForFinished. The count is 0 because the table was not loaded before in this test.
TEST_F(SifarnikRepositoryTest, ClosedGatePostponesWithoutWriting)
{
    EXPECT_THROW(repo().syncTable(QStringLiteral("s_mag"), true, [] { return false; }).waitForFinished(), SifarnikRefreshDeferred);
    EXPECT_EQ(count(QStringLiteral("s_mag")), 0);
}

// The firm and year stay as SetUp opened them, so the call gets past the local context check and
// reaches the server, whose 403 and reason appear in the message. Contrast this with the test of
// another year below, which fails on the context.
TEST_F(SifarnikRepositoryTest, OperatorWithoutAccountRightsCannotSyncAccounts)
{
    m_session = sessionFor(QStringLiteral("01"), QStringLiteral("2026"));
    EXPECT_EQ(failureText(repo().syncTable(QStringLiteral("s_kp"), true)),
              QStringLiteral("Delta s_kp HTTP 403: Nemate pravo pristupa šifarniku s_kp."));
}

// At start-up a list the server refuses to the operator is named as the code-list screens name a
// refused list, not by the reply it came in; the lists he may read still load.
TEST_F(SifarnikRepositoryTest, TheStartUpChecksNameAListTheOperatorMayNotRead)
{
    // Operator 01 may not read s_kp. Start-up must go on past that list: the error is returned
    // under its table name and reported as a phase, while s_roba still reaches the ready phase.
    // The version check, in contrast, has no map of errors to return and fails with the same text.
    m_session = sessionFor(QStringLiteral("01"), QStringLiteral("2026"));
    const QString refused = QStringLiteral("Nemate pravo pristupa šifarniku „s_kp” za ovu firmu.");
    QStringList phases;
    const auto errors = repo().ensureStartupCaches([&](const QString& t, const QString& p) { phases.append(t + u':' + p); }).result();
    EXPECT_EQ(errors.value(QStringLiteral("s_kp")), refused);
    EXPECT_TRUE(phases.contains(QStringLiteral("s_kp:Greška: ") + refused)) << phases.join(u'\n').toStdString();
    EXPECT_TRUE(phases.contains(QStringLiteral("s_roba:Spremno")));
    for (const QString& error : errors)
        EXPECT_FALSE(error.contains(QStringLiteral("HTTP"))) << error.toStdString();
    EXPECT_EQ(failureText(repo().checkVersionsAndRefresh({}, {})), refused);
}

// LocalDb is open for 2026 while the session now says 2025. The call must fail instead of writing
// rows of one year into the database of the other.
TEST_F(SifarnikRepositoryTest, SessionOfAnotherYearMeetsTheChangedContext)
{
    m_session = sessionFor(QStringLiteral("00"), QStringLiteral("2025"));
    EXPECT_EQ(failureText(repo().syncTable(QStringLiteral("s_pp"), true)), QStringLiteral("Promenjen kontekst lokalnih šifarnika."));
}

// Three passes show when a table counts as changed. With nothing stored, each start-up table is
// refreshed, in the order of startupTables(). Straight afterwards the versions match and the
// callback is not called. After one new warehouse only s_mag is fetched, giving 4 + 1 = 5 rows,
// and the notifier names it as the last refreshed table.
TEST_F(SifarnikRepositoryTest, VersionCheckRefreshesOnlyChangedTables)
{
    QStringList refreshed;
    repo().checkVersionsAndRefresh({}, [&](const QString& t) { refreshed.append(t); }).waitForFinished();
    EXPECT_EQ(refreshed, SifarnikRepository::startupTables());
    refreshed.clear();
    repo().checkVersionsAndRefresh({}, [&](const QString& t) { refreshed.append(t); }).waitForFinished();
    EXPECT_TRUE(refreshed.isEmpty()) << refreshed.join(u',').toStdString();
    api().sifarniciSave(QStringLiteral("magacini"), m_session.firmId(), m_session.posGod, {{"sifra", "9"}, {"naziv", "Novi magacin"}},
                        m_session.token)
        .waitForFinished();
    repo().checkVersionsAndRefresh({}, [&](const QString& t) { refreshed.append(t); }).waitForFinished();
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("s_mag")});
    EXPECT_EQ(count(QStringLiteral("s_mag")), 5);
    EXPECT_EQ(SifarnikRefreshNotifier::instance().value().table, QStringLiteral("s_mag"));
}

// A versions reply without the delta protocol number must fail even though it says ok; treating it
// as a list without changes would leave old rows in use unnoticed. A status other than 200 is
// reported by its number alone, without the body.
TEST_F(SifarnikRepositoryTest, VersionReplyWithoutDeltaProtocolFails)
{
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/versions"), 200,
                           R"({"ok":true,"versions":{}})");
    EXPECT_EQ(failureText(repo().checkVersionsAndRefresh({})), QStringLiteral("API treba ažurirati za delta sinhronizaciju"));
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/versions"), 503, "x", "text/plain");
    EXPECT_EQ(failureText(repo().checkVersionsAndRefresh({})), QStringLiteral("SIF_UPD HTTP 503"));
}

// The firm parameters come after the firm's ZUV.INI settings: a forced load reads both again, and
// settings the server cannot give fail it with the server's reason.
TEST_F(SifarnikRepositoryTest, FirmParametersFollowTheFirmsLegacySettings)
{
    // The settings are kept for the whole process and SetUp does not clear them, so the test
    // empties them before it starts and again at its end, so that no later test meets what was
    // read here.
    ZuvIniRepository::clear();
    const QVariantMap row = repo().loadFglobal(true).result();
    EXPECT_EQ(row.value("id").toString(), QString("*"));
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/ui/zuv-ini"), 500,
                           R"({"detail":"ZUV.INI firme nije pročitan."})");
    EXPECT_EQ(failureText(repo().loadFglobal(true)), QStringLiteral("ZUV.INI firme nije pročitan."));
    EXPECT_EQ(repo().loadFglobal(false).result().value("id").toString(), QString("*")) << "the kept settings and row answer";
    ZuvIniRepository::clear();
}

// Collects the progress calls as "table:phase". The first run must report a first download for
// s_roba; the second must not, yet still has to end in the ready phase, since a caller waits for
// that phase whether or not anything was fetched.
TEST_F(SifarnikRepositoryTest, StartupCachesLoadEveryListOnceThenOnlyFromRam)
{
    QStringList phases;
    const auto errors = repo().ensureStartupCaches([&](const QString& t, const QString& p) { phases.append(t + u':' + p); }).result();
    EXPECT_TRUE(errors.isEmpty()) << errors.values().join(u';').toStdString();
    EXPECT_TRUE(phases.contains(QStringLiteral("s_roba:Prvo preuzimanje sa WEB-a")));
    phases.clear();
    repo().ensureStartupCaches([&](const QString& t, const QString& p) { phases.append(t + u':' + p); }).waitForFinished();
    EXPECT_FALSE(phases.contains(QStringLiteral("s_roba:Prvo preuzimanje sa WEB-a")));
    EXPECT_TRUE(phases.contains(QStringLiteral("s_roba:Spremno")));
}

// Order headers are marked with a fixed text as their version, which cacheState returns for both
// tables. The age check lives outside the database and is shared by the process, so
// invalidateOrderHeaders is what makes the next call ask again; it then meets the planted failure,
// reported for f_nalog.
TEST_F(SifarnikRepositoryTest, OrderHeadersAreFullyLoadedAndRemembered)
{
    repo().syncOrderHeaders().waitForFinished();
    const auto state = repo().cacheState().result();
    EXPECT_EQ(state.value(QStringLiteral("f_nalog")), QStringLiteral("order-headers-v1"));
    EXPECT_EQ(state.value(QStringLiteral("r_nalog")), QStringLiteral("order-headers-v1"));
    // Within a minute a second call asks nothing: the failing reply is never met.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 500, "x", "text/plain", 0, -1);
    repo().syncOrderHeaders().waitForFinished();
    SifarnikRepository::invalidateOrderHeaders();
    EXPECT_EQ(failureText(repo().syncOrderHeaders()), QStringLiteral("HTTP 500 za f_nalog: x"));
}

TEST_F(SifarnikRepositoryTest, PlainRepliesSkipRowsThatAreNoObjectsOrHaveNoKeyAndRefuseUnreadableOnes)
{
    const QByteArray head = R"({"ok":true,"order_headers_version":1,"data":[)";
    // The list has seven items: three objects, a number, a text, a null and an array. All seven
    // count as received, but only two are stored, because the third object has an empty auto and
    // so no key. The row with keys in capitals is stored under the lower-case columns.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 200,
                           head + R"({"auto":1,"vnal":"10 ","opis":" Prvi "}, 7, "tekst", null, [1], {"auto":"","opis":"bez ključa"},)"
                               + R"( {"AUTO":2,"VNAL":"11","BRNAL":"5"}]})");
    const SifarnikSyncResult r = repo().syncTable(QStringLiteral("r_nalog"), true).result();
    EXPECT_EQ(r.received, 7);
    EXPECT_EQ(r.localCount, 2);
    const auto stored = repo().loadRows(QStringLiteral("r_nalog"), {}, {}, QStringLiteral("auto")).result();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].value("vnal").toString(), QStringLiteral("10 ")); // order values keep their blanks
    EXPECT_EQ(stored[0].value("opis").toString(), QStringLiteral(" Prvi "));
    EXPECT_EQ(stored[1].value("brnal").toString(), QStringLiteral("5"));
    EXPECT_EQ(stored[1].value("raw_json").toString(), QStringLiteral(R"({"AUTO":2,"VNAL":"11","BRNAL":"5"})"));

    // Skipping applies only to items that can be read. Here a good row is followed by a trailing
    // comma, a cut-off word or an invalid UTF-8 byte, and the whole reply is refused. The count
    // stays at 2, so the good row 3 was not kept either.
    for (const QByteArray& bad : {QByteArray(R"({"auto":3},{"auto":4,]})"), QByteArray(R"({"auto":3},tru]})"),
                                  QByteArray("{\"auto\":3},{\"auto\":\"\xff\"}]}")}) {
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 200, head + bad);
        EXPECT_TRUE(failureText(repo().syncTable(QStringLiteral("r_nalog"), true)).startsWith(u"Odgovor servera nije ispravan JSON"))
            << bad.constData();
        EXPECT_EQ(count(QStringLiteral("r_nalog")), 2);
    }
}

TEST_F(SifarnikRepositoryTest, FirmParametersComeFromTheStarRow)
{
    const QVariantMap fglobal = repo().loadFglobal().result();
    EXPECT_EQ(fglobal.value(QStringLiteral("gnaziv")).toString(), QStringLiteral("Demo Trgovina d.o.o."));
    // This reply has no row with the id "*". The unforced load answers from the kept row and sends
    // no request, so the planted reply is still waiting when the forced load comes and fails on
    // it.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 200, R"({"ok":true,"data":[{"ID":"1"}]})");
    EXPECT_EQ(repo().loadFglobal().result().value(QStringLiteral("gnaziv")).toString(), QStringLiteral("Demo Trgovina d.o.o."))
        << "the cached row is used";
    EXPECT_EQ(failureText(repo().loadFglobal(true)), QStringLiteral("Na serveru nedostaje FGLOBAL ID=*."));
}

// The demo data holds 4 warehouses and operator 01 sees 3. Nothing is synchronised beforehand:
// loadMagacini finds the table empty and fetches it itself, as its default argument allows.
TEST_F(SifarnikRepositoryTest, WarehousesBarredToTheActingOperatorAreHidden)
{
    m_session = sessionFor(QStringLiteral("01"), QStringLiteral("2026"));
    const auto rows = repo().loadMagacini().result();
    EXPECT_EQ(rows.size(), 3);
}

// Width and side depend on the table. Partners are padded on the left to 5 characters, so "12"
// gets three blanks; s_sub on the left to 3; s_gr on the right to 6, so "7" gets five blanks after
// it. A code of blanks only is returned as it came and not padded.
TEST_F(SifarnikRepositoryTest, ManualCodesFollowTheTableWidth)
{
    EXPECT_EQ(repo().formatManualCode(QStringLiteral("s_pp"), QStringLiteral("12")), QStringLiteral("   12"));
    EXPECT_EQ(repo().formatManualCode(QStringLiteral("s_sub"), QStringLiteral("7")), QStringLiteral("  7"));
    EXPECT_EQ(repo().formatManualCode(QStringLiteral("s_gr"), QStringLiteral("7")), QStringLiteral("7     "));
    EXPECT_EQ(repo().formatManualCode(QStringLiteral("s_gr"), QStringLiteral("  ")), QStringLiteral("  "));
}

// A partner found by PIB, JBKJS or both: with both given, the one matching both wins over an
// earlier name matching the PIB alone; a JBKJS alone looks at the JBKJS column only.
TEST_F(SifarnikRepositoryTest, PartnersAreFoundByPibOrJbkjsAndOneMatchingBothWins)
{
    // The first two partners share a PIB and are named so that Aaa sorts before Bbb. A search by
    // PIB alone therefore yields Aaa, and only a matching JBKJS can bring Bbb forward. The JBKJS
    // is sent in the field called id.
    const struct {
        const char* code;
        const char* name;
        const char* pib;
        const char* jbkjs;
    } partners[] = {{"  901", "Aaa samo PIB", "109000017", ""}, {"  902", "Bbb PIB i JBKJS", "109000017", "12345"},
                    {"  903", "Ccc samo JBKJS", "", "67890"}};
    for (const auto& p : partners)
        api().sifarniciSave(QStringLiteral("partneri"), m_session.firmId(), m_session.posGod,
                            {{"sifra", p.code}, {"naziv", p.name}, {"pib", p.pib}, {"id", p.jbkjs}}, m_session.token)
            .waitForFinished();
    repo().syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    const auto nameOf = [this](const QString& jbkjs, const QString& pib) {
        const auto found = repo().findPartnerByPibOrJbkjs(jbkjs, pib).result();
        return found ? found->value(QStringLiteral("naziv")).toString().trimmed() : QStringLiteral("(none)");
    };
    EXPECT_EQ(nameOf({}, QStringLiteral(" 109000017 ")), QStringLiteral("Aaa samo PIB"));
    EXPECT_EQ(nameOf(QStringLiteral("12345"), QStringLiteral("109000017")), QStringLiteral("Bbb PIB i JBKJS"));
    // A JBKJS that fits nobody does not spoil the search: the PIB still finds its partner.
    EXPECT_EQ(nameOf(QStringLiteral("55555"), QStringLiteral("109000017")), QStringLiteral("Aaa samo PIB"));
    EXPECT_EQ(nameOf(QStringLiteral("67890"), {}), QStringLiteral("Ccc samo JBKJS"));
    EXPECT_EQ(nameOf(QStringLiteral("109000017"), {}), QStringLiteral("(none)")) << "a JBKJS is not looked for as a PIB";
    // Blank inputs count as not given. Partner 903 has an empty PIB, so comparing with an empty
    // text would wrongly find it.
    EXPECT_EQ(nameOf(QStringLiteral("  "), QStringLiteral(" ")), QStringLiteral("(none)"));
}

// RAM reads never load a table, and a code is matched exactly as stored.
TEST_F(SifarnikRepositoryTest, RamReadsLoadNothingAndMatchCodesExactly)
{
    // A list that is not loaded gives an empty table and not a null pointer, which is why the
    // result is dereferenced without a check.
    EXPECT_TRUE(repo().ramAlias(QStringLiteral("s_kom"))->rows().isEmpty());
    EXPECT_FALSE(repo().hasRamAlias(QStringLiteral("s_kom"))) << "asking did not load it";
    repo().syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    EXPECT_TRUE(bool(repo().rowInRam(QStringLiteral("s_pp"), QStringLiteral("   12"))));
    EXPECT_FALSE(bool(repo().rowInRam(QStringLiteral("s_pp"), QStringLiteral("12"))));
}

// After a price list's write: the server's own price table keeps no local copy; another table is no
// price list.
TEST_F(SifarnikRepositoryTest, PriceListRefreshKnowsOnlyThePriceTables)
{
    EXPECT_EQ(repo().refreshPriceListAfterWrite(QStringLiteral("pcen")).result(), QString());
    EXPECT_FALSE(repo().hasRamAlias(QStringLiteral("pcen")));
    try {
        // The future rethrows the worker's exception in waitForFinished, so it can be caught here
        // with its type and message. The line after it is reached only if the table was accepted.
        repo().refreshPriceListAfterWrite(QStringLiteral("s_kp")).waitForFinished();
        ADD_FAILURE() << "s_kp was taken for a price list";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nepoznata tabela cena"));
    }
}

TEST_F(SifarnikRepositoryTest, ReportCodesTheGoodsListHoldsVerbatimStayAsTheyAre)
{
    // The rules are asked for again on each call, so the second use sees the goods list that was
    // loaded in between; a set of rules kept from before would not show the change.
    const auto rules = [&] {
        return SifarnikRepository::codeRulesSource().rules(m_session.bearerToken(), m_session.displayWorkServerUrl(),
                                                           m_session.firmId(), m_session.displayPosGod(), QStringLiteral("test"));
    };
    // Without a goods list both codes are padded on the left to 13 characters: "1001" gets nine
    // blanks and "77" eleven. Once the list is loaded, "1001" is found in it as written and is
    // left alone, while "77" is not in the list and is still padded.
    const QJsonObject request{{"sifra", "1001"}, {"sifra_do", "77"}};
    EXPECT_EQ(rules().report(request, true).value(QStringLiteral("sifra")).toString(), QStringLiteral("         1001"));
    repo().syncTable(QStringLiteral("s_roba"), true).waitForFinished();
    const QJsonObject coded = rules().report(request, true);
    EXPECT_EQ(coded.value(QStringLiteral("sifra")).toString(), QStringLiteral("1001")) << "the list holds it so";
    EXPECT_EQ(coded.value(QStringLiteral("sifra_do")).toString(), QStringLiteral("           77"));
}

TEST_F(SifarnikRepositoryTest, RamSearchIsCaseInsensitiveAndSorted)
{
    repo().syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    // The search text is given in capitals with blanks around it; both are ignored. The check for
    // an empty result comes before the loop, because with no hits the loop would compare nothing
    // and pass.
    const auto hits = repo().findInRam(QStringLiteral("s_pp"), QStringLiteral(" PEKARA "), {QStringLiteral("naziv")},
                                       QStringLiteral("naziv"));
    ASSERT_FALSE(hits.isEmpty());
    for (qsizetype i = 1; i < hits.size(); ++i)
        EXPECT_LE(hits[i - 1].value(QStringLiteral("naziv")), hits[i].value(QStringLiteral("naziv")));
    EXPECT_FALSE(repo().rowInRam(QStringLiteral("s_pp"), QStringLiteral("1"))) << "codes compare exactly";
}

// No synchronisation is called here, so the first loadPoslovnice has to fetch the list itself.
// Code 1 occurs under partners 4 and 5, so a branch is identified by partner and code together.
// The branches of partner 4 are saved as 2, 1 and must come back by code, Centrala first.
TEST_F(SifarnikRepositoryTest, BranchesOfAPartnerAreLoadedOnFirstUseAndFilteredBySearch)
{
    const struct
    {
        const char* partner;
        const char* code;
        const char* name;
        const char* place;
    } branches[] = {{"    4", "2", "Prodavnica Liman", "21000 Novi Sad"}, // the demo branches belong to 1 to 3
                    {"    4", "1", "Centrala", "11000 Beograd"},
                    {"    5", "1", "Magacin Niš", "18000 Niš"}};
    for (const auto& b : branches)
        api().sifarniciSave(QStringLiteral("poslovnice"), m_session.firmId(), m_session.posGod,
                            {{"sifpp", b.partner}, {"sifra", b.code}, {"naziv", b.name}, {"posta", b.place}}, m_session.token)
            .waitForFinished();
    const auto all = repo().loadPoslovnice(QStringLiteral("  "), QStringLiteral("    4")).result();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].value("naziv").toString(), QStringLiteral("Centrala"));
    EXPECT_EQ(all[1].value("naziv").toString(), QStringLiteral("Prodavnica Liman"));
    // The words stand only in the place column of one branch, so the search must look beyond code
    // and name. Blanks around the search text are cut, unlike those in the partner code.
    const auto found = repo().loadPoslovnice(QStringLiteral(" Novi Sad "), QStringLiteral("    4")).result();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].value("sifra").toString(), QStringLiteral("2"));
    EXPECT_TRUE(repo().loadPoslovnice(QString(), QStringLiteral("4")).result().isEmpty()); // the code is not trimmed
}

// Codes are counted within a type, local numbers across types. The vehicle takes number -1 and
// keeps its code 7. Petar, the first driver, gets code 1 and number -2, and Marko gets code 2.
// Marko's keys are in capitals and his blank code counts as missing. The list is sorted by name,
// so Marko comes before Petar although he was saved later.
TEST_F(SifarnikRepositoryTest, LocalVehiclesAndDriversGetTheNextCodeOfTheirType)
{
    EXPECT_TRUE(repo().loadZevaVoz(QStringLiteral("S")).result().isEmpty());
    repo().saveLocalRow({{"tip", "V"}, {"sifra", "7"}, {"naziv", "Kamion"}, {"reg_broj", "NS-123-AB"}}).waitForFinished();
    repo().saveLocalRow({{"tip", "S"}, {"ime", "Petar"}, {"prezime", "Petrović"}}).waitForFinished();
    repo().saveLocalRow({{"TIP", "S"}, {"IME", "Marko"}, {"PREZIME", "Marković"}, {"sifra", " "}}).waitForFinished();
    const auto drivers = repo().loadZevaVoz(QStringLiteral(" S ")).result();
    ASSERT_EQ(drivers.size(), 2);
    EXPECT_EQ(drivers[0].value("ime").toString(), QStringLiteral("Marko"));
    EXPECT_EQ(drivers[0].value("sifra").toString(), QStringLiteral("2"));
    EXPECT_EQ(drivers[1].value("sifra").toString(), QStringLiteral("1"));
    EXPECT_EQ(drivers[1].value("auto").toString(), QStringLiteral("-2")); // local numbers run below zero
    EXPECT_TRUE(drivers[1].value("raw_json").toString().contains(QStringLiteral("Petrović")));
    const auto searched = repo().loadZevaVoz(QStringLiteral("S"), QStringLiteral("petrov")).result();
    ASSERT_EQ(searched.size(), 1);
    EXPECT_EQ(searched[0].value("ime").toString(), QStringLiteral("Petar"));
    const auto vehicles = repo().loadZevaVoz(QStringLiteral("V"), QStringLiteral("NS-123")).result();
    ASSERT_EQ(vehicles.size(), 1);
    EXPECT_EQ(vehicles[0].value("sifra").toString(), QStringLiteral("7"));
}

// A vehicle kept on this device only outlives a full refresh of the list and a rebuilt
// firm-year database, and never shares its number with one the server sent.
TEST_F(SifarnikRepositoryTest, LocalVehiclesSurviveARefreshAndARebuiltDatabaseWithoutMeetingServerRows)
{
    api().sifarniciSave(QStringLiteral("vozila_vozaci"), m_session.firmId(), m_session.posGod,
                        {{"tip", "V"}, {"sifra", "1"}, {"naziv", "Server kombi"}, {"reg_broj", "BG-1-AA"}}, m_session.token)
        .waitForFinished();
    repo().syncTable(QStringLiteral("zeva_voz"), true).waitForFinished();
    repo().saveLocalRow({{"tip", "V"}, {"naziv", "Lokalni kamion"}, {"reg_broj", "NS-9-ZZ"}}).waitForFinished();

    // Repeats the same checks after each stage; the text passed in tells which stage failed. An
    // ASSERT inside a lambda leaves only the lambda, so the test goes on to its next stage.
    const auto check = [&](const char* when) {
        const auto vehicles = repo().loadZevaVoz(QStringLiteral("V")).result();
        ASSERT_EQ(vehicles.size(), 2) << when;
        const QVariantMap local = vehicles[0].value("naziv").toString() == u"Lokalni kamion" ? vehicles[0] : vehicles[1];
        const QVariantMap received = vehicles[0].value("naziv").toString() == u"Server kombi" ? vehicles[0] : vehicles[1];
        EXPECT_EQ(local.value("naziv").toString(), QStringLiteral("Lokalni kamion")) << when;
        EXPECT_EQ(received.value("naziv").toString(), QStringLiteral("Server kombi")) << when;
        EXPECT_NE(local.value("auto").toString().trimmed(), received.value("auto").toString().trimmed()) << when;
        EXPECT_LT(local.value("auto").toString().toLongLong(), 0) << when;
        EXPECT_EQ(local.value("sifra").toString(), QStringLiteral("2")) << when; // after the server's code 1
        EXPECT_EQ(vehicles[0].value("naziv").toString(), QStringLiteral("Lokalni kamion")) << when; // ordered by name
    };
    check("saved");
    repo().syncTable(QStringLiteral("zeva_voz"), true).waitForFinished();
    check("after a full refresh");

    // The path is taken while the database is open, and the files are removed only after it is
    // closed. The -wal and -shm files belong to the same SQLite database, so they go with it;
    // otherwise a new database would start beside the old one's log.
    const QString path = LocalDb::instance().databasePath();
    LocalDb::instance().close().waitForFinished();
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    ASSERT_FALSE(QFile::exists(path));
    LocalDb::instance().initForSession(m_session).waitForFinished();
    // The received vehicle went with the database, yet the next check expects both again.
    // loadZevaVoz must therefore fetch the server's rows when the table is empty, and take the
    // local one from its own file.
    EXPECT_EQ(count(QStringLiteral("zeva_voz")), 0);
    check("after the database was rebuilt");

    // A second local vehicle takes the next local number; another type keeps to its own.
    repo().saveLocalRow({{"tip", "V"}, {"naziv", "Prikolica"}}).waitForFinished();
    const auto found = repo().loadZevaVoz(QStringLiteral("V"), QStringLiteral("prikol")).result();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].value("auto").toString(), QStringLiteral("-2"));
    EXPECT_EQ(found[0].value("sifra").toString(), QStringLiteral("3"));
    EXPECT_TRUE(repo().loadZevaVoz(QStringLiteral("S")).result().isEmpty());
}

// With a server registration the local vehicles sit in the registration's own folder, above the
// databases folder that the local-database dialog empties.
TEST_F(SifarnikRepositoryTest, LocalVehiclesOfARegistrationLiveBesideItsDatabasesFolder)
{
    m_session.registrationId = QString(64, u'a');
    AppFirmAccess access; // the firm as a registered work server confirms it
    access.firmId = m_session.storedFirmId;
    access.ownerId = QStringLiteral("00007");
    access.serverRoute.insert(QStringLiteral("local_number"), QStringLiteral("004"));
    m_session.accessibleFirms.append(access);
    // SetUp opened the database for a session without a registration. The folder follows from the
    // session, so the database has to be closed and opened again once the registration is set, and
    // again after its files are deleted.
    const auto reopen = [this] {
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().initForSession(m_session).waitForFinished();
    };
    reopen();
    repo().saveLocalRow({{"tip", "S"}, {"ime", "Ana"}, {"prezime", "Anić"}}).waitForFinished();
    const QDir registration(m_dir.path() + QStringLiteral("/ZUVWEB/registrations/") + m_session.registrationId);
    // The file must lie directly in the registration's folder and not in databases below it.
    // Deleting the database files further down then leaves it in place, and the driver is still
    // there after the reopening.
    EXPECT_EQ(registration.entryList({QStringLiteral("lokalna_vozila_*.json")}, QDir::Files).size(), 1);
    EXPECT_TRUE(QDir(registration.filePath(QStringLiteral("databases")))
                    .entryList({QStringLiteral("lokalna_vozila_*")}, QDir::Files)
                    .isEmpty());
    const QString path = LocalDb::instance().databasePath();
    EXPECT_TRUE(path.startsWith(registration.filePath(QStringLiteral("databases"))));
    LocalDb::instance().close().waitForFinished();
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    reopen();
    const auto drivers = repo().loadZevaVoz(QStringLiteral("S")).result();
    ASSERT_EQ(drivers.size(), 1);
    EXPECT_EQ(drivers[0].value("ime").toString(), QStringLiteral("Ana"));
}

// A damaged local file stops a save instead of being written over.
TEST_F(SifarnikRepositoryTest, AnUnreadableLocalVehicleFileIsNotOverwritten)
{
    repo().saveLocalRow({{"tip", "V"}, {"naziv", "Kamion"}}).waitForFinished();
    QStringList files;
    // Only the beginning of the file name is fixed, and the folder depends on the session, so the
    // file is searched for in the whole temporary folder. Exactly one hit is required before it is
    // damaged.
    QDirIterator it(m_dir.path(), {QStringLiteral("lokalna_vozila_*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    ASSERT_EQ(files.size(), 1);
    {
        // Opening for writing alone cuts the file to nothing, and the inner block closes it before
        // the next save reads it. What remains is the start of a list that breaks off in the
        // middle of an object.
        QFile f(files[0]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[{\"tip\": ");
    }
    EXPECT_TRUE(failureText(repo().saveLocalRow({{"tip", "V"}, {"naziv", "Drugi"}})).contains(QStringLiteral("nisu ispravno zapisani")));
    QFile f(files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes must be the same as those written above: the failed save neither repaired nor
    // emptied the file, so its content can still be recovered by hand.
    EXPECT_EQ(f.readAll(), QByteArray("[{\"tip\": "));
}

TEST_F(SifarnikRepositoryTest, ConfirmedGoodsEditReachesTheLocalRowAndRam)
{
    repo().syncTable(QStringLiteral("s_roba"), true).waitForFinished();
    // The key is given in capitals and must still find the column. The price is kept as the text
    // "99.00", since a confirmed value is stored as given, whereas a number received as 12.50 is
    // stored as "12.5".
    repo().acceptConfirmedEdit({{"SIFRA", "1001"}}, {{"naziv", "Šećer kristal 1 kg"}, {"cena", "99.00"}}).waitForFinished();
    const SifarnikRow inRam = repo().rowInRam(QStringLiteral("s_roba"), QStringLiteral("1001"));
    EXPECT_EQ(inRam.value(QStringLiteral("naziv")), QStringLiteral("Šećer kristal 1 kg"));
    EXPECT_EQ(inRam.value(QStringLiteral("cena")), QStringLiteral("99.00"));
    const auto stored = repo().loadRows(QStringLiteral("s_roba"), QStringLiteral("sifra = ?"), {QStringLiteral("1001")}).result();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("naziv").toString(), QStringLiteral("Šećer kristal 1 kg"));
    // The edit also renews the JSON text of the row, and the database and RAM must hold the same
    // one; otherwise a reader of raw_json would see the old name. The size of 300 below shows that
    // the row was replaced and not added.
    EXPECT_EQ(stored[0].value("raw_json").toString(), inRam.value(QStringLiteral("raw_json")));
    EXPECT_TRUE(stored[0].value("raw_json").toString().contains(QStringLiteral("\"naziv\":\"Šećer kristal 1 kg\"")));
    EXPECT_EQ(repo().ramAlias(QStringLiteral("s_roba"))->size(), 300);
}

// The edit needs exactly one RAM row and an unchanged key. The three calls fail because the values
// carry another code, because no row has the code "nema", and because many articles share the unit
// kg. The last two checks make sure that neither RAM nor the table took over any of the refused
// names.
TEST_F(SifarnikRepositoryTest, ConfirmedGoodsEditIsRefusedForAChangedKeyOrNoSingleRow)
{
    repo().syncTable(QStringLiteral("s_roba"), true).waitForFinished();
    EXPECT_EQ(failureText(repo().acceptConfirmedEdit({{"sifra", "1001"}}, {{"sifra", "9001"}, {"naziv", "x"}})),
              QStringLiteral("Ključ potvrđenog reda ne može da se menja."));
    EXPECT_EQ(failureText(repo().acceptConfirmedEdit({{"sifra", "nema"}}, {{"naziv", "x"}})),
              QStringLiteral("Potvrđeni red nije jednoznačan u lokalnom kešu."));
    EXPECT_EQ(failureText(repo().acceptConfirmedEdit({{"jm", "kg"}}, {{"naziv", "x"}})),
              QStringLiteral("Potvrđeni red nije jednoznačan u lokalnom kešu."));
    EXPECT_EQ(repo().rowInRam(QStringLiteral("s_roba"), QStringLiteral("1001")).value(QStringLiteral("naziv")),
              QStringLiteral("Šećer kristal"));
    EXPECT_EQ(repo().loadRows(QStringLiteral("s_roba"), QStringLiteral("naziv = ?"), {QStringLiteral("x")}).result().size(), 0);
}

TEST_F(SifarnikRepositoryTest, PartnersForTheInvoiceViewLoadFullyOnceThenByDelta)
{
    const SifarnikSyncResult first = repo().syncPartneriForEracKomer().result();
    EXPECT_EQ(first.received, 300);
    EXPECT_EQ(first.localCount, 300);
    const SifarnikSyncResult second = repo().syncPartneriForEracKomer().result();
    EXPECT_EQ(second.received, 0);
    EXPECT_EQ(second.localCount, 300);
}

// The code rules of a firm whose table definitions are not loaded yet are the defaults, without a
// failure: that one gap is the rules' to fill.
TEST_F(SifarnikRepositoryTest, CodeRulesOfAFirmWithoutDefinitionsAreTheDefaults)
{
    repo();
    // Firm 77777 has no definitions in this test's local database. The result is compared with a
    // default-built ZuvCodeRules instead of a fixed text, so the test holds even if the default
    // width of a partner code changes.
    const ZuvCodeRules rules = SifarnikRepository::codeRulesSource().rules(m_session.token, m_server->url(), QStringLiteral("77777"),
                                                                           m_session.posGod, QStringLiteral("test"));
    EXPECT_EQ(rules.format(ZuvCodeKind::partner, QStringLiteral("12")), ZuvCodeRules().format(ZuvCodeKind::partner, QStringLiteral("12")));
}
