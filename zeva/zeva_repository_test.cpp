// The repository against the real zuv_server and the real local database: the replica download
// per environment, the box listing with its filters, the period synchronisation job and the
// warehouse of a document with the server's rules.

#include "zeva/zeva_repository.h"
#include "zeva/zeva_test_support.h"

#include "app/local_db/local_db.h"
#include "app/server/server_test_support.h"
#include "app/session/app_session.h"
#include "platform/app_error.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "platform/sql/sqlite_db.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <QHash>
#include <QJsonDocument>
#include <QJsonArray>
#include <QTest>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::zeva::test::waitUntil;

namespace {

// The register's refusals read "HTTP <status>: <body>"; the body carries the server's detail.
template <typename T>
void expectRefused(QFuture<T> future, int status, const QString& detail);

// Waits for the future and turns its AppError into text. Waiting rethrows what the operation
// threw, so a call that succeeds gives an empty string, which then compares unequal to an expected
// refusal. Another kind of exception is not caught and fails the test directly.
template <typename T>
QString failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// Checks the two parts separately because the body is the server's own text around the detail. For
// 403 the failure must begin with "HTTP 403: " and contain the detail somewhere. A call that
// succeeded yields an empty text and fails the first check.
template <typename T>
void expectRefused(QFuture<T> future, int status, const QString& detail)
{
    const QString failure = failureOf(future);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("HTTP %1: ").arg(status))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(detail)) << failure.toStdString() << " lacks " << detail.toStdString();
}

// GoogleTest builds a new fixture for each test, so the server process and the session are new
// every time and changes to the register in one test do not reach the next.
class ZevaRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        // A fatal failure here ends SetUp and skips the test body, so no session is made from a
        // server that did not start. TearDown still runs.
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        m_session = sessionFor(QStringLiteral("00"));
        zeva::test::openLocalDb(m_session);
    }
    // The local database is one instance for the whole process. It is closed, and the closing
    // waited for, before the fixture's members are destroyed, since those include the temporary
    // folders and the server.
    void TearDown() override { LocalDb::instance().close().waitForFinished(); }

    AppSession sessionFor(const QString& oper) const { return zeva::test::demoSession(*m_server, oper); }

    // Does what the page does before any other call: asks the server for the environment and then
    // sets it. The copy handed back shares m_eserv and m_mutex with the local object through their
    // shared pointers, so the setting survives the return. Every call builds a separate
    // repository.
    ZevaRepository confirmed() const
    {
        ZevaRepository repo(m_session);
        repo.setEserv(repo.loadContext().result());
        return repo;
    }

    // The code given here overwrites a box already set in the query. The environment is the
    // repository's own unless the query names another.
    static QList<ZevaRow> box(const ZevaRepository& repo, const QString& code, ZevaListQuery q = {})
    {
        q.box = code;
        return repo.loadLocalRows(q).result();
    }

    // Counts over the whole table, without the limits of firm, year and environment that the
    // listings have, so it also sees rows that no box listing of the current environment shows.
    // The condition is pasted into the SQL as it stands.
    int storedRows(const QString& where = QStringLiteral("1")) const
    {
        return LocalDb::instance()
            .run([where](sql::Database& db) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM zeva_cache WHERE ") + where).toInt(); })
            .result();
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    test::TempFolders m_folders;
    AppSession m_session;
};

} // namespace

TEST_F(ZevaRepositoryTest, NothingIsAskedBeforeTheEnvironmentIsConfirmed)
{
    // Deliberately not made by confirmed(): setEserv has not been called, so both the download and
    // the listing must fail. loadContext works in this state, because it is the call that finds
    // the environment out.
    ZevaRepository repo(m_session);
    EXPECT_EQ(failureOf(repo.syncFromServer()), QStringLiteral("Nije potvrđeno ZEVA okruženje."));
    EXPECT_EQ(failureOf(repo.loadLocalRows({.box = QStringLiteral("IO")})), QStringLiteral("Nije potvrđeno ZEVA okruženje."));
    EXPECT_EQ(repo.loadContext().result(), QStringLiteral("D"));
}

TEST_F(ZevaRepositoryTest, TheEnvironmentCheckRefusesWhatItCannotUse)
{
    struct Case
    {
        int status;
        QByteArray body;
        QString failure;
    };
    // One case for each condition: an unknown letter, ok=false beside a valid letter, and a good
    // body under status 201. The last shows that this check wants more than some 2xx status, and
    // that its text leaves the body out.
    const Case cases[] = {
        {200, R"({"ok":true,"eserv":"X"})", QStringLiteral("Neispravno ZEVA okruženje.")},
        {200, R"({"ok":false,"eserv":"D"})", QStringLiteral("Neispravno ZEVA okruženje.")},
        {201, R"({"ok":true,"eserv":"D"})", QStringLiteral("HTTP 201: provera ZEVA okruženja nije uspela.")},
    };
    for (const Case& c : cases) {
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/context"), c.status, c.body);
        EXPECT_EQ(failureOf(ZevaRepository(m_session).loadContext()), c.failure) << c.body.toStdString();
    }
}

TEST_F(ZevaRepositoryTest, ADownloadReplacesOnlyItsOwnEnvironment)
{
    const ZevaRepository repo = confirmed();
    // A row of the other environment and one without any survive every download.
    LocalDb::instance()
        .run([f = m_session.firmId()](sql::Database& db) {
            // The environment of a stored row is read from its raw_json, here with the name in
            // capitals. The row below has no raw_json at all, so it belongs to no environment.
            db.execute(QStringLiteral("INSERT INTO zeva_cache(firm_id, pos_god, auto, box, raw_json) VALUES(?, '2026', '900', 'IO', ?)"),
                       {f, QStringLiteral(R"({"ESERV":"M","box":"IO","o_id":"OTHER"})")});
            db.execute(QStringLiteral("INSERT INTO zeva_cache(firm_id, pos_god, auto, box, broj) VALUES(?, '2026', '901', 'IO', 'bare')"), {f});
            return 0;
        })
        .waitForFinished();
    const ZevaSyncResult first = repo.syncFromServer().result();
    EXPECT_EQ(first.received, 22);
    EXPECT_EQ(first.localCount, 22);
    // Fourteen characters are the normalised form of dt_last, as in 20260301101500.
    EXPECT_EQ(first.maxDtLast.size(), 14);
    const ZevaSyncResult again = repo.syncFromServer().result();
    EXPECT_EQ(again.localCount, 22) << "a second download replaces, it does not add";
    // 22 downloaded rows and the two inserted by hand. Had the second download added instead of
    // replaced, there would be 46.
    EXPECT_EQ(storedRows(), 24);
    // The four boxes add up to the download, 11 + 5 + 3 + 3 = 22. Both rows inserted by hand are
    // in box IO as well, yet they are not counted here, because neither carries environment D.
    EXPECT_EQ(box(repo, QStringLiteral("IO")).size(), 11);
    EXPECT_EQ(box(repo, QStringLiteral("UO")).size(), 5);
    EXPECT_EQ(box(repo, QStringLiteral("IP")).size(), 3);
    EXPECT_EQ(box(repo, QStringLiteral("UP")).size(), 3);
    EXPECT_EQ(box(repo, QStringLiteral("IO"), {.eserv = QStringLiteral("M")}).size(), 1) << "the stored row of the live environment";
}

TEST_F(ZevaRepositoryTest, ARefusedDownloadLeavesTheReplicaAsItWas)
{
    const ZevaRepository repo = confirmed();
    repo.syncFromServer().waitForFinished();
    struct Case
    {
        QByteArray body;
        QString failure;
    };
    // All of these come with HTTP 200, so only the checks of the body can refuse them. The second
    // case fills in o_id and p_id to leave the environment as its one fault, and the third leaves
    // both out so that the business key cannot be formed.
    const Case cases[] = {
        {R"({"ok":true,"eserv":"M","data":[]})", QStringLiteral("Promenjeno ZEVA okruženje tokom sinhronizacije.")},
        {R"({"ok":true,"eserv":"D","data":[{"auto":1,"eserv":"M","box":"IO","o_id":"A","p_id":""}]})",
         QStringLiteral("ZEVA snimak sadrži drugo okruženje. Lokalni keš je sačuvan.")},
        {R"({"ok":true,"eserv":"D","data":[{"auto":1,"eserv":"D","box":"IO"}]})",
         QStringLiteral("ZEVA zapis nema prvi poslovni ključ iz BASE_SQL.INI.")},
        {R"({"ok":true,"eserv":"D","data":[1]})", QStringLiteral("Neispravan ZEVA zapis. Lokalni keš je sačuvan.")},
        {R"({"ok":true,"eserv":"D","data":{}})", QStringLiteral("API odgovor nema data listu")},
        {R"({"ok":false,"detail":"Nema."})", QStringLiteral("Nema.")},
        {R"({"ok":false})", QStringLiteral("API ok=false")},
        {R"([1])", QStringLiteral("API nije vratio JSON objekat")},
    };
    for (const Case& c : cases) {
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 200, c.body);
        EXPECT_EQ(failureOf(repo.syncFromServer()), c.failure) << c.body.toStdString();
        // Checked after every case, so a download that deleted first and validated later would be
        // caught at the first refusal.
        EXPECT_EQ(storedRows(), 22);
    }
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 500, "broken");
    EXPECT_EQ(failureOf(repo.syncFromServer()), QStringLiteral("HTTP 500: broken"));
    // Must stay the last step: a well-formed empty list is a valid answer and clears the 22 rows
    // that the checks above count.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 200, R"({"ok":true,"eserv":"D","data":[]})");
    EXPECT_EQ(repo.syncFromServer().result().localCount, 0) << "an empty register empties its environment";
}

TEST_F(ZevaRepositoryTest, ALargeDownloadKeepsEveryRowAndAnyBadRowRefusesIt)
{
    const ZevaRepository repo = confirmed();
    repo.syncFromServer().waitForFinished();
    // Enough rows to be read in several parts; one row spells its fields in capitals.
    constexpr int kRows = 12000;
    // Builds a whole reply of kRows rows. The callback gets each index and row and may return a
    // changed row or something that is no object; an empty function leaves the rows alone. Odd
    // indexes go to UO and even ones to IO, and row 6001 gets o_id "L-6001" and number
    // "01/06001-2026".
    const auto body = [](const std::function<QJsonValue(int, QJsonObject)>& change) {
        QJsonArray data;
        for (int i = 0; i < kRows; ++i) {
            const QJsonObject row{{"auto", 5000 + i}, {"eserv", "D"}, {"box", i % 2 ? "UO" : "IO"}, {"o_id", QStringLiteral("L-%1").arg(i)},
                                  {"p_id", ""}, {"o_brdok", QStringLiteral("01/%1-2026").arg(i, 5, 10, QChar(u'0'))}, {"naziv", "Kupac"},
                                  {"dt_last", "20260301101500"}};
            data.append(change ? change(i, row) : QJsonValue(row));
        }
        return QJsonDocument(QJsonObject{{"ok", true}, {"eserv", "D"}, {"data", data}}).toJson(QJsonDocument::Compact);
    };
    // Renames the field in row 11998, near the end of the list and, being even, in box IO. One
    // capital in a row's keys is enough to send that row through the slower lookup that ignores
    // case.
    const auto capitals = [](int i, QJsonObject row) -> QJsonValue {
        if (i == kRows - 2) {
            row.remove(QStringLiteral("o_brdok"));
            row.insert(QStringLiteral("O_BRDOK"), QStringLiteral("VELIKA"));
        }
        return row;
    };
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 200, body(capitals));
    const ZevaSyncResult all = repo.syncFromServer().result();
    EXPECT_EQ(all.received, kRows);
    EXPECT_EQ(all.localCount, kRows);
    const QList<ZevaRow> io = box(repo, QStringLiteral("IO"));
    const QList<ZevaRow> uo = box(repo, QStringLiteral("UO"));
    // Must hold before the samples below mean anything: 6000 rows from each box, none lost or
    // doubled where the parts were joined.
    ASSERT_EQ(io.size() + uo.size(), kRows);
    QHash<QString, QString> numbers;
    for (const QList<ZevaRow>* list : {&io, &uo}) {
        for (const ZevaRow& r : *list)
            numbers.insert(r.sefId, r.broj);
    }
    EXPECT_EQ(numbers.value(QStringLiteral("L-0")), QStringLiteral("01/00000-2026"));
    EXPECT_EQ(numbers.value(QStringLiteral("L-6001")), QStringLiteral("01/06001-2026"));
    EXPECT_EQ(numbers.value(QStringLiteral("L-11999")), QStringLiteral("01/11999-2026"));
    EXPECT_EQ(numbers.value(QStringLiteral("L-11998")), QStringLiteral("VELIKA")) << "a field in capitals is still found";

    // A fault in the last part of the list refuses the whole download and keeps the replica.
    struct Case
    {
        std::function<QJsonValue(int, QJsonObject)> change;
        QString failure;
    };
    // The last case has two faults: row 10 lacks a key field and row 11995 is not an object. The
    // expected text is that of the later row, so a wrong shape anywhere in the list is reported
    // ahead of a missing key.
    const Case cases[] = {
        {[](int i, QJsonObject row) -> QJsonValue { return i == kRows - 5 ? QJsonValue(7) : QJsonValue(row); },
         QStringLiteral("Neispravan ZEVA zapis. Lokalni keš je sačuvan.")},
        {[](int i, QJsonObject row) -> QJsonValue {
             if (i == kRows - 5)
                 row.insert(QStringLiteral("eserv"), QStringLiteral("M"));
             return row;
         },
         QStringLiteral("ZEVA snimak sadrži drugo okruženje. Lokalni keš je sačuvan.")},
        {[](int i, QJsonObject row) -> QJsonValue {
             if (i == 10)
                 row.remove(QStringLiteral("o_id"));
             return i == kRows - 5 ? QJsonValue(7) : QJsonValue(row);
         },
         QStringLiteral("Neispravan ZEVA zapis. Lokalni keš je sačuvan.")},
    };
    for (const Case& c : cases) {
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 200, body(c.change));
        EXPECT_EQ(failureOf(repo.syncFromServer()), c.failure);
        EXPECT_EQ(storedRows(), kRows);
    }
}

TEST_F(ZevaRepositoryTest, AnOlderDownloadThatFinishesLastDoesNotWriteOverTheNewerOne)
{
    const ZevaRepository repo = confirmed();
    // The first download gets an empty register and is slow (long enough for the second's whole
    // download on a loaded machine); the second, asked for once the server holds the first, gets the
    // whole register and finishes first.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 200, R"({"ok":true,"eserv":"D","data":[]})",
                           "application/json", 5000);
    QFuture<ZevaSyncResult> older = repo.syncFromServer();
    // Waits until the first request has picked up the prepared reply. Without this the second
    // download could take the empty list, and the two would change roles.
    ASSERT_TRUE(QTest::qWaitFor([this] { return test::faultTaken(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici")); }, 30000));
    const ZevaSyncResult newer = repo.syncFromServer().result();
    EXPECT_EQ(newer.localCount, 22);
    // Guards the premise: if the older download were already done, the checks below would pass
    // without any overlap.
    ASSERT_FALSE(older.isFinished()) << "the first download was meant to be still on its way";
    const ZevaSyncResult late = older.result();
    // The two counts have different sources: received is what this download's own reply held,
    // localCount is what the replica holds afterwards.
    EXPECT_EQ(late.received, 0);
    EXPECT_EQ(late.localCount, 22) << "the late download reports the replica the newer one left";
    EXPECT_EQ(storedRows(), 22);
    EXPECT_EQ(box(repo, QStringLiteral("IO")).size(), 11);

    // Another copy of the repository shares the order; a download asked for later still writes.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici"), 200, R"({"ok":true,"eserv":"D","data":[]})");
    EXPECT_EQ(confirmed().syncFromServer().result().localCount, 0);
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(ZevaRepositoryTest, BoxListingsFilter)
{
    const ZevaRepository repo = confirmed();
    repo.syncFromServer().waitForFinished();
    // The filter is given in lower case while rows keep ei in capitals, so the comparison has to
    // ignore case.
    EXPECT_EQ(box(repo, QStringLiteral("IO"), {.ei = QStringLiteral("i")}).size(), 2);
    EXPECT_EQ(box(repo, QStringLiteral("IO"), {.onlyUnassigned = true, .sifoj = QStringLiteral("   1")}).size(), 4);
    EXPECT_EQ(box(repo, QStringLiteral("IO"), {.sifoj = QStringLiteral("   1")}).size(), 4) << "codes compare trimmed";
    EXPECT_EQ(box(repo, QStringLiteral("IO"), {.status = QStringLiteral("Uspešno")}).size(), 3);
    // A list with nothing but blank texts counts as no list, so the single status still decides.
    // Taken literally it would match no row.
    EXPECT_EQ(box(repo, QStringLiteral("IO"), {.status = QStringLiteral("Poslato"), .statuses = {QStringLiteral(" "), QString()}}).size(), 2);
    // The statuses of the list are alternatives: the three "Uspešno" rows counted above and one
    // "Odbijeno".
    EXPECT_EQ(box(repo, QStringLiteral("IO"), {.statuses = {QStringLiteral("Uspešno"), QStringLiteral("Odbijeno")}}).size(), 4);
    EXPECT_EQ(box(repo, QStringLiteral("IO"), {.broj = QStringLiteral("00033")}).size(), 1);
    // dateTo stands before dateFrom because designated initialisers must follow the order in which
    // the members of ZevaListQuery are declared.
    const QList<ZevaRow> spring =
        box(repo, QStringLiteral("IO"), {.dateTo = QDate(2026, 5, 31), .dateFrom = QDate(2026, 3, 1)});
    ASSERT_EQ(spring.size(), 3);
    EXPECT_EQ(spring.first().datumIzdavanja, QStringLiteral("17.05.2026 09:30")) << "newest first";
    EXPECT_EQ(box(repo, QStringLiteral("IO"), {.dateFrom = QDate(2026, 3, 1)}).size(), 9) << "one end of the period alone";
}

TEST_F(ZevaRepositoryTest, APeriodSynchronisationBringsTheMissingDaysAndCanBeStopped)
{
    const ZevaRepository repo = confirmed();
    const QVariantMap state = repo.getSyncState().result();
    // The server's register starts out behind, and its state names the period that is missing. The
    // second half of the test asks for exactly that period.
    EXPECT_FALSE(state.value(QStringLiteral("up_to_date_today")).toBool());
    const QDate from = QDate::fromString(state.value(QStringLiteral("date_from")).toString(), Qt::ISODate);
    const QDate to = QDate::fromString(state.value(QStringLiteral("date_to")).toString(), Qt::ISODate);
    ASSERT_TRUE(from.isValid() && to.isValid());

    // A long run, stopped while it goes.
    QFuture<QVariantMap> whole = repo.syncStatusFromSef(QDate(2026, 1, 1), QDate(2026, 12, 31), false, QStringLiteral("stop-me"));
    // Cancelling makes sense only for a job that is under way, so the test polls until more than
    // two days are processed. The job can be watched by its id while the call that started it is
    // still open.
    ASSERT_TRUE(waitUntil([&] {
        return repo.getStatusSyncProgress(QStringLiteral("stop-me")).result().value(QStringLiteral("processed_days")).toInt() > 2;
    }));
    // This only asks for the stop. The outcome comes from the original call, which ends by itself
    // and reports cancelled.
    repo.cancelStatusSyncJob(QStringLiteral("stop-me")).waitForFinished();
    const QVariantMap stopped = whole.result();
    EXPECT_TRUE(stopped.value(QStringLiteral("cancelled")).toBool());
    EXPECT_TRUE(stopped.value(QStringLiteral("url")).toString().contains(QStringLiteral("job_id=stop-me")));
    // The progress of a job can still be read after it ended, with both the request to stop and
    // the end recorded.
    const QVariantMap progress = repo.getStatusSyncProgress(QStringLiteral("stop-me")).result();
    EXPECT_TRUE(progress.value(QStringLiteral("finished")).toBool());
    EXPECT_TRUE(progress.value(QStringLiteral("cancel_requested")).toBool());
    EXPECT_LT(progress.value(QStringLiteral("percent")).toDouble(), 1.0);
    // A stopped run must not count as today's synchronisation, or the page would take the register
    // for complete.
    EXPECT_FALSE(repo.getSyncState().result().value(QStringLiteral("up_to_date_today")).toBool());

    const QVariantMap done = repo.syncStatusFromSef(from, to, true).result();
    EXPECT_FALSE(done.value(QStringLiteral("cancelled")).toBool());
    EXPECT_EQ(done.value(QStringLiteral("inserted")).toInt(), 2);
    EXPECT_EQ(done.value(QStringLiteral("updated")).toInt(), 1);
    // Without a job id the parameter is left out of the address altogether, not sent empty.
    EXPECT_FALSE(done.value(QStringLiteral("url")).toString().contains(QStringLiteral("job_id")));
    EXPECT_TRUE(repo.getSyncState().result().value(QStringLiteral("up_to_date_today")).toBool());
    // 22 rows at the start and the two inserted make 24; the updated one was already among them.
    EXPECT_EQ(repo.syncFromServer().result().received, 24);
}

TEST_F(ZevaRepositoryTest, WarehouseChangesFollowTheServersRules)
{
    const ZevaRepository repo = confirmed();
    repo.syncFromServer().waitForFinished();
    // Reads the replica anew on each call, so it shows what the last local change left. A number
    // that is not found gives an empty row.
    const auto find = [&](const QString& broj) {
        for (const ZevaRow& r : box(repo, QStringLiteral("IO")))
            if (r.broj == broj)
                return r;
        return ZevaRow{};
    };
    // Accepted, with a warehouse: operator 01 is refused by the server itself.
    const ZevaRow accepted = find(QStringLiteral("01/00032-2026"));
    ASSERT_EQ(accepted.statusLabel, QStringLiteral("Prihvaćeno"));
    AppSession clerk = sessionFor(QStringLiteral("01"));
    expectRefused(ZevaRepository(clerk).updateServerSifoj(accepted, QStringLiteral("2")), 403,
                  QStringLiteral("Nemate pravo na ovu radnju."));
    {
        // Gives operator 01 the missing right directly in the server's database. The connection
        // lives only for this block and is gone before the next request.
        sql::Database central(m_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET apl = 'Rro' WHERE oper_id = '01'"), {});
    }
    // The same call now passes the check of rights and meets the rule for processed documents.
    // Both refusals are 403, so only the detail tells them apart.
    expectRefused(ZevaRepository(clerk).updateServerSifoj(accepted, QStringLiteral("2")), 403,
                  QStringLiteral("Magacin nije moguće promeniti jer je dokument već obrađen. Izmenu može uraditi samo operater 00."));
    // Without a warehouse yet, anybody may assign one.
    ZevaRow unassigned;
    for (const ZevaRow& r : box(repo, QStringLiteral("IO"), {.onlyUnassigned = true}))
        if (r.statusLabel == u"Otkazano")
            unassigned = r;
    // Makes sure the loop found a row; an empty one would otherwise be sent to the server.
    ASSERT_FALSE(unassigned.autoNo.isEmpty());
    // Waiting is the check here: a refusal would be rethrown and fail the test.
    ZevaRepository(clerk).updateServerSifoj(unassigned, QStringLiteral("1")).waitForFinished();

    // Changes the server and then the replica, so the next line can read the new code without a
    // download.
    repo.updateSifoj(accepted, QStringLiteral("2")).waitForFinished();
    EXPECT_EQ(find(QStringLiteral("01/00032-2026")).sifoj, QStringLiteral("2"));
    // The row as read before the change names the old warehouse: refused.
    expectRefused(repo.updateServerSifoj(accepted, QStringLiteral("3")), 409,
                  QStringLiteral("Magacin dokumenta je u međuvremenu promenjen. Osvežite listu."));
    // Read again because the server compares the warehouse named by the row with its own. This row
    // names "2" and is accepted where the old copy was refused.
    const ZevaRow now = find(QStringLiteral("01/00032-2026"));
    repo.updateSifoj(now, QString()).waitForFinished();
    EXPECT_EQ(find(QStringLiteral("01/00032-2026")).sifoj, QString());
    expectRefused(repo.updateServerSifoj(find(QStringLiteral("01/00033-2026")), QStringLiteral("77")), 400,
                  QStringLiteral("Nepoznat magacin: 77"));
    // The download replaces the replica with the server's rows, so the empty code seen next comes
    // from the server and not from the local change.
    repo.syncFromServer().waitForFinished();
    EXPECT_EQ(find(QStringLiteral("01/00032-2026")).sifoj, QString()) << "the server kept it too";
}
