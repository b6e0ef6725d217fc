// The legacy transfer on the real zuv_server: its status for the owner's main operator and for
// others, the job followed to its end, a stop that leaves the tables as they were.

#include "legacy/data/dbf.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Drives the legacy transfer through the server's endpoints and checks the outcome in the firm's
// database file. The helpers write a DBF register into the server's data directory, poll a started
// job's progress, and count transferred rows over a separate connection. Each test writes its
// register before asking for status or start, and reads a job's result or error only after its
// progress says done. Ids beginning with LEG- set the transferred rows apart from the demo year's
// own.
class LegacyImport : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // The legacy register of the demo firm's 2026 with `rows` e-invoices.
    static void writeRegister(int rows)
    {
        const QString dir = s_server->dataDir() + "/zuv_legacy/" + ZuvServerProcess::demoFirmId() + "/2026";
        QDir().mkpath(dir);
        const auto field = [](const char* name, int length) { return ZuvField::from(QString::fromLatin1(name), "C", length, 0); };
        std::vector<ZuvRecord> records;
        for (int i = 1; i <= rows; ++i)
            records.push_back(zuvNewRecord({{"SEF_ID", QStringLiteral("LEG-%1").arg(i)}, {"BROJ", QStringLiteral("L-%1").arg(i)}}));
        // WriteOnly truncates, so the register of one test replaces that of the test before. A
        // failed ASSERT returns only from this helper, which is why the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        QFile f(dir + "/ERAC.DBF");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ZuvDbfFile::encode({field("SEF_ID", 40), field("BROJ", 40)}, records));
    }
    static qint64 legacyRows()
    {
        // Opened anew for each count, outside the server, so only rows the server has committed
        // are seen.
        sql::Database db(s_server->dataDir() + "/firms/" + ZuvServerProcess::demoFirmId() + "/2026.db");
        return db.scalar("SELECT count(*) FROM erac WHERE id LIKE 'LEG-%'").toLongLong();
    }
    // The job's progress until it is done (each reply also checked for its shape).
    static QJsonObject followed(const QString& jobId)
    {
        // Keeps the last reply after the wait. If 60 seconds pass without done, that unfinished
        // reply is returned, so callers assert done before they read the rest.
        QJsonObject p;
        (void)QTest::qWaitFor([&] {
            p = get("/firm/zuv-import/progress", {{"job_id", jobId}}).body;
            EXPECT_TRUE(p.value("percent").isDouble());
            EXPECT_TRUE(p.value("phase_text").isString());
            return p.value("done").toBool();
        }, 60000);
        return p;
    }
};

TEST_F(LegacyImport, TheStatusTellsTheOwnersMainOperatorWhatCanBeTransferred)
{
    ASSERT_NO_FATAL_FAILURE(writeRegister(4));
    const QJsonObject status = get("/firm/zuv-import/status").body;
    EXPECT_TRUE(status.value("can_import").toBool());
    EXPECT_EQ(status.value("source_db").toString(), "ZUV " + ZuvServerProcess::demoFirmId() + "/2026");
    EXPECT_EQ(status.value("erac").toObject().value("source_count").toInt(), 4);
    // The demo year already holds e-invoices.
    EXPECT_FALSE(status.value("erac").toObject().value("available").toBool());
    // This test writes no Zeva.dbf, so only the type of the flag is checked, not its value.
    EXPECT_TRUE(status.value("zeva").toObject().value("available").isBool());
    EXPECT_FALSE(get("/firm/zuv-import/status", {}, s_token01).body.value("can_import").toBool());
    EXPECT_EQ(post("/firm/zuv-import/start", {{"erac", true}}, s_token01).detail(), "Samo glavni operater (00) sme ovu radnju.");
}

TEST_F(LegacyImport, AJobIsFollowedToItsEndAndAStopLeavesTheTablesAsTheyWere)
{
    // The stop below must reach the job before it writes its rows; with a register small enough to
    // be transferred first, the checks on stopped would fail.
    ASSERT_NO_FATAL_FAILURE(writeRegister(6000));
    const qint64 before = legacyRows();
    const ServerAnswer started = post("/firm/zuv-import/start", {{"erac", true}, {"zeva", false}});
    ASSERT_EQ(started.status, 200) << started.detail().toStdString();
    const QString jobId = started.body.value("job_id").toString();
    // Only the job's own caller stops it.
    EXPECT_EQ(zuv::test::call(s_server->url(), "POST", "/firm/zuv-import/stop", {{"job_id", jobId}}, s_token01).status, 404);
    // The answer to the stop is checked by its status alone; how the job ended is read from its
    // progress.
    ASSERT_EQ(zuv::test::call(s_server->url(), "POST", "/firm/zuv-import/stop", {{"job_id", jobId}}, s_token).status, 200);
    const QJsonObject stopped = followed(jobId);
    ASSERT_TRUE(stopped.value("done").toBool());
    EXPECT_TRUE(stopped.value("stopped").toBool()) << QJsonDocument(stopped).toJson().toStdString();
    // A stopped job also ends with done, but carries a text in error where a completed one has
    // null.
    EXPECT_EQ(stopped.value("error").toString(), "Prenos je zaustavljen pre upisa u tabele.");
    EXPECT_EQ(legacyRows(), before);

    const ServerAnswer again = post("/firm/zuv-import/start", {{"erac", true}});
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    const QJsonObject done = followed(again.body.value("job_id").toString());
    ASSERT_TRUE(done.value("done").toBool());
    EXPECT_TRUE(done.value("error").isNull()) << done.value("error").toString().toStdString();
    EXPECT_EQ(done.value("result").toObject().value("erac").toObject().value("read_rows").toInt(), 6000);
    EXPECT_EQ(done.value("percent").toDouble(), 100);
    // read_rows tells what was read from the register; this counts what reached the table, ids
    // LEG-1 to LEG-6000, one row each.
    EXPECT_EQ(legacyRows(), 6000);
    EXPECT_EQ(get("/firm/zuv-import/progress", {{"job_id", "nema"}}).status, 404);
}

// The e-dispatch register: its rows counted in the status, written into the year's table, and a
// second transfer of the same notes leaves one row each, under the number it had.
TEST_F(LegacyImport, TheEDispatchRegisterIsTransferredOnceANote)
{
    const QString dir = s_server->dataDir() + "/zuv_legacy/" + ZuvServerProcess::demoFirmId() + "/2026";
    QDir().mkpath(dir);
    const auto field = [](const char* name, int length) { return ZuvField::from(QString::fromLatin1(name), "C", length, 0); };
    std::vector<ZuvRecord> records;
    for (int i = 1; i <= 5; ++i)
        records.push_back(zuvNewRecord({{"ESERV", "D"}, {"BOX", i % 2 ? "UO" : "IO"}, {"O_ID", QStringLiteral("LEG-OTP-%1").arg(i)},
                                        {"O_BRDOK", QStringLiteral("OTP-%1").arg(i)}, {"NAZIV", "Pekara Klas"}}));
    // A row without either id is read but not written.
    records.push_back(zuvNewRecord({{"ESERV", "D"}, {"BOX", "UO"}, {"O_ID", ""}, {"O_BRDOK", "bez-id"}, {"NAZIV", ""}}));
    {
        // The inner scope closes the file, and so flushes it, before the server is asked to read
        // it.
        QFile f(dir + "/Zeva.dbf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ZuvDbfFile::encode({field("ESERV", 1), field("BOX", 2), field("O_ID", 40), field("O_BRDOK", 40), field("NAZIV", 60)}, records));
    }
    // Five notes plus the row without an id make six: the status counts the register's rows, not
    // those that can be written.
    EXPECT_EQ(get("/firm/zuv-import/status").body.value("zeva").toObject().value("source_count").toInt(), 6);
    const auto rows = [] {
        sql::Database db(s_server->dataDir() + "/firms/" + ZuvServerProcess::demoFirmId() + "/2026.db");
        return db.query("SELECT auto, box, o_brdok, naziv FROM zeva WHERE o_id LIKE 'LEG-OTP-%' ORDER BY o_id");
    };
    QList<QStringList> first;
    for (int run = 0; run < 2; ++run) {
        const ServerAnswer started = post("/firm/zuv-import/start", {{"erac", false}, {"zeva", true}});
        ASSERT_EQ(started.status, 200) << started.detail().toStdString();
        const QJsonObject done = followed(started.body.value("job_id").toString());
        ASSERT_TRUE(done.value("done").toBool());
        EXPECT_TRUE(done.value("error").isNull()) << done.value("error").toString().toStdString();
        EXPECT_EQ(done.value("result").toObject().value("zeva").toObject().value("read_rows").toInt(), 6);
        EXPECT_FALSE(done.value("result").toObject().contains("erac"));
        const QList<QStringList> now = rows();
        // Of the six rows read, five are written. The check is fatal because now[0] is read next.
        ASSERT_EQ(now.size(), 5);
        // mid(1) drops auto, whose value is not known in advance. Note 1 has an odd number, so its
        // box is UO.
        EXPECT_EQ(now[0].mid(1), (QStringList{"UO", "OTP-1", "Pekara Klas"}));
        if (run == 0)
            first = now;
        else
            EXPECT_EQ(now, first) << "the same notes, the same numbers";
    }
    // The tests share s_server and its data directory, so a register left here would be counted by
    // a later status call.
    QFile::remove(dir + "/Zeva.dbf");
}

} // namespace
