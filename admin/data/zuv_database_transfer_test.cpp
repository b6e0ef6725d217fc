// The database jobs of the service against the real server on loopback: a backup downloaded and
// checked, a replaced file kept as ".bak", a restore sent in chunks, a digest that differs, cancels
// during the upload and a cancel the server refuses in its final replacement.

#include "admin/data/zuv_database_transfer.h"

#include "admin/data/zuv_deletion_watch.h"
#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace zuv::admin {
namespace {

using zuv::test::runTask;

// GoogleTest builds a new fixture object for each test, so every test gets its own server process,
// login and temporary directory, and a fault or changed database in one can't reach the next.
class DatabaseService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<zuv::test::ZuvServerProcess>();
        // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs against
        // a server that failed to start or without a token.
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        m_token = server::test::login(*m_server);
        ASSERT_FALSE(m_token.isEmpty());
    }

    // Each call builds a separate object. A test that reads jobId() must therefore keep one object
    // and use it for both the job and the query.
    ZuvDatabaseService service() const
    {
        return ZuvDatabaseService(m_server->url() + QStringLiteral("/"), m_token, zuv::test::ZuvServerProcess::demoFirmId(),
                                  QStringLiteral("2026"));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A file that can't be opened reads as empty, so a missing file fails the content comparisons
    // below instead of stopping the test.
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Returns bare file names, not paths, from the top level of the temporary directory; callers
    // pass them through path() before reading.
    QStringList leftovers(const QString& suffix) const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("*") + suffix}, QDir::Files);
    }

    std::unique_ptr<zuv::test::ZuvServerProcess> m_server;
    QString m_token;
    QTemporaryDir m_dir;
};

TEST_F(DatabaseService, ABackupIsDownloadedWholeAndAReplacedFileStaysAsBak)
{
    ZuvDatabaseService s = service();
    ZuvDatabaseProgress progress;
    QStringList messages;
    QObject::connect(&progress, &ZuvDatabaseProgress::changed, [&] { messages.append(progress.message()); });
    const QString archive = path(QStringLiteral("00123_2026_backup.zip"));
    {
        // The inner scope closes the file, which flushes its bytes to disk before the backup has
        // to move it aside.
        QFile old(archive);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old archive");
    }
    // The watch has to be running before the backup starts, because a short gap with no file at
    // the target would leave no trace afterwards.
    admin::test::DeletionWatch watch(archive);
    ASSERT_TRUE(watch.watching());
    const QJsonObject result = runTask(s.backup(archive, &progress));
    EXPECT_FALSE(watch.removed()) << "the new archive replaced the old one in one rename";
    EXPECT_EQ(zuvFileSha256(archive), result.value(QStringLiteral("sha256")).toString());
    EXPECT_TRUE(read(archive).startsWith("PK")) << "a ZIP file";
    EXPECT_GT(result.value(QStringLiteral("rows")).toDouble(), 0);
    const QStringList kept = leftovers(QStringLiteral(".bak"));
    // The size check must be fatal: kept.first() on an empty list is invalid.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read(path(kept.first())), QByteArray("the old archive"));
    EXPECT_TRUE(leftovers(QStringLiteral(".part")).isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("Provera preuzete arhive…")));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QString& m) { return m.startsWith(QStringLiteral("Preuzimanje arhive: ")); }));
}

TEST_F(DatabaseService, ARestoreSendsTheArchiveInChunksAndTheServerTakesItsContent)
{
    ZuvDatabaseService s = service();
    ZuvDatabaseProgress progress;
    const QString archive = path(QStringLiteral("backup.zip"));
    runTask(s.backup(archive, &progress));
    const QString live = m_server->dataDir() + QStringLiteral("/firms/00123/2026.db");
    {
        // Emptying the table makes the live database differ from the archive, so rows found after
        // the restore must have come from it. The scope closes this connection before the server
        // replaces the file.
        sql::Database db(live);
        db.execute(QStringLiteral("DELETE FROM s_pp"));
    }
    ZuvDatabaseProgress restoring;
    QStringList messages;
    QObject::connect(&restoring, &ZuvDatabaseProgress::changed, [&] { messages.append(restoring.message()); });
    // A second service object does the restore, so nothing remembered from the backup can help it.
    const QJsonObject result = runTask(service().restore(archive, &restoring));
    EXPECT_FALSE(result.value(QStringLiteral("backup")).toString().isEmpty());
    const qint64 size = QFileInfo(archive).size();
    // arg() replaces both %1 markers with the same number, so for 5000 bytes the expected text
    // ends in "5000/5000 bajtova": the last report must show the whole file as sent.
    EXPECT_TRUE(messages.contains(QStringLiteral("Slanje arhive: %1/%1 bajtova").arg(size)));
    EXPECT_TRUE(messages.contains(QStringLiteral("Provera poslate arhive…")));
    sql::Database db(live, sql::Database::Mode::ReadOnly);
    EXPECT_NE(db.scalar(QStringLiteral("SELECT count(*) FROM s_pp")), QStringLiteral("0"));
}

TEST_F(DatabaseService, AFailedCheckOfTheServerReachesTheCallerInItsWords)
{
    const QString junk = path(QStringLiteral("junk.zip"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'j'));
    }
    ZuvDatabaseProgress progress;
    try {
        runTask(service().restore(junk, &progress));
        // FAIL() records the failure and returns from the test, so the catch block is reached only
        // by an exception from the restore itself.
        FAIL() << "a file that is no archive was taken";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Izabrani fajl nije ZIP arhiva rezervne kopije."));
    }
}

TEST_F(DatabaseService, ADownloadWhoseDigestDiffersLeavesNoPartAndTheOldFileAsItWas)
{
    ZuvDatabaseService s = service();
    ZuvDatabaseProgress progress;
    const QString first = path(QStringLiteral("first.zip"));
    const QJsonObject result = runTask(s.backup(first, &progress));
    const QString target = path(QStringLiteral("target.zip"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // Another digest, and the same one in capitals: the comparison is exact.
    for (const QString& digest : {QString(64, u'0'), result.value(QStringLiteral("sha256")).toString().toUpper()}) {
        // Only the copy gets the altered digest; the untouched result is needed for the good
        // download at the end.
        QJsonObject wrong = result;
        wrong.insert(QStringLiteral("sha256"), digest);
        try {
            runTask(s.download(target, wrong, &progress));
            FAIL() << "a different digest was taken: " << digest.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("SHA256 preuzete arhive se ne podudara."));
        }
        EXPECT_EQ(read(target), QByteArray("keep me"));
        EXPECT_TRUE(leftovers(QStringLiteral(".part")).isEmpty());
    }
    // The same service, target and job now succeed with the true digest, which shows that the
    // digest alone caused the refusals and that a refused download doesn't use up the server's
    // archive.
    runTask(s.download(target, result, &progress));
    EXPECT_EQ(zuvFileSha256(target), result.value(QStringLiteral("sha256")).toString());
}

TEST_F(DatabaseService, ACancelDuringTheUploadStopsBeforeTheNextChunkAndEndsTheServersJob)
{
    const QString big = path(QStringLiteral("big.zip"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 3145729 bytes. The file must stay larger than one upload chunk, otherwise no further
        // chunk would be left for the cancel to stop.
        QByteArray bytes(3 * 1024 * 1024 + 1, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->generate());
        f.write(bytes);
    }
    ZuvDatabaseService s = service();
    ZuvDatabaseProgress progress;
    int chunksShown = 0;
    QObject::connect(&progress, &ZuvDatabaseProgress::changed, [&] {
        // The && lets the counter rise only for upload messages. It is raised before cancel() is
        // called, so a change reported by the cancel itself can't start a second one.
        if (progress.message().startsWith(QStringLiteral("Slanje arhive: ")) && ++chunksShown == 1)
            static_cast<void>(progress.cancel());
    });
    try {
        runTask(s.restore(big, &progress));
        FAIL() << "the cancelled upload went on";
    } catch (const ZuvDatabaseCancelled& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Proces je prekinut; odredište nije zamenjeno."));
    }
    EXPECT_EQ(chunksShown, 1) << "no chunk after the cancel";
    // The job's cancel reaches the server.
    const auto cancelled = [&] {
        const server::HttpResponse state = zuv::test::send(
            m_server->url(), "GET", QStringLiteral("/admin/database-job/progress?job_id=") + s.jobId(), {}, m_token);
        // A body that isn't a JSON object yields false here, so the wait simply asks again.
        return QJsonDocument::fromJson(state.body).object().value(QStringLiteral("cancelled")).toBool();
    };
    // The handler dropped the task returned by cancel(), so the server may learn of it only after
    // restore() has thrown; hence polling rather than a single check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cancelled()); }));
}

TEST_F(DatabaseService, ACancelRefusedInTheFinalReplacementIsWithdrawnAndTheJobEndsNormally)
{
    // The fault must be in place before the backup starts, since the cancel is sent from inside
    // the running job.
    server::test::setFault(m_server->url(), QStringLiteral("POST"), QStringLiteral("/admin/database-job/cancel"), 409,
                           R"({"ok":false,"detail":"Završna zamena je u toku; prekid više nije moguć.","reason":"final_swap"})");
    ZuvDatabaseService s = service();
    ZuvDatabaseProgress progress;
    bool asked = false;
    bool sawRefusal = false;
    QObject::connect(&progress, &ZuvDatabaseProgress::changed, [&] {
        // The cancel waits until the job has an id. The flag is set first so that a change
        // reported during cancel() doesn't ask again.
        if (!asked && !s.jobId().isEmpty()) {
            asked = true;
            static_cast<void>(progress.cancel());
        }
        if (!sawRefusal && progress.message() == QStringLiteral("Završna zamena je u toku — sačekajte…")) {
            sawRefusal = true;
            // Checked inside the handler because both values must already hold when the message
            // appears, not just once the job is over.
            EXPECT_FALSE(progress.canCancel());
            EXPECT_FALSE(progress.cancelRequested());
        }
    });
    const QString archive = path(QStringLiteral("backup.zip"));
    const QJsonObject result = runTask(s.backup(archive, &progress));
    // Without these two checks the test would pass even if the handler's branches, and the
    // expectations in them, never ran.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(sawRefusal);
    EXPECT_EQ(zuvFileSha256(archive), result.value(QStringLiteral("sha256")).toString());
}

TEST(DatabaseProgress, UpdatesClampThePercentAndADisposedProgressTellsNobody)
{
    ZuvDatabaseProgress progress;
    int heard = 0;
    QObject::connect(&progress, &ZuvDatabaseProgress::changed, [&] { ++heard; });
    // Percentages are held to 0 to 100: 140 becomes 100 and -3 becomes 0. Leaving the number out
    // clears it, which is distinct from 0.
    progress.update(QStringLiteral("a"), 140);
    EXPECT_EQ(progress.percent(), 100.0);
    progress.update(QStringLiteral("b"), -3);
    EXPECT_EQ(progress.percent(), 0.0);
    progress.update(QStringLiteral("c"));
    EXPECT_FALSE(progress.percent().has_value());
    EXPECT_EQ(heard, 3);
    progress.dispose();
    progress.update(QStringLiteral("d"), 5);
    // Disposing silences the signal only; the new message is still stored, while the count of
    // heard changes stays at 3.
    EXPECT_EQ(progress.message(), QStringLiteral("d"));
    EXPECT_EQ(heard, 3);
    // A cancel that is not offered does nothing.
    progress.setCanCancel(false);
    runTask(progress.cancel());
    EXPECT_FALSE(progress.cancelRequested());
}

} // namespace
} // namespace zuv::admin
