// Backups and restores of the demo firm's year as the main operator meets them over HTTP: the
// archive checked by unzip and sqlite3, the restore swapped in whole with the old content kept,
// corrupted and disordered uploads refused, cancels before and during the final replacement.

#include "admin/archive/zuv_portable_archive.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace zuv::test {
namespace {

// The fixture gives each test a running server and one operator's token. Its helpers follow the
// order a client keeps: start a job, send pieces if it is an upload, finish, then poll progress
// until the job ends. They check with EXPECT, so a wrong answer is recorded while the helper still
// returns a value, and a test that depends on that value has to assert it.
class DatabaseJobs : public ZuvServerSuite
{
protected:
    void SetUp() override
    {
        // Each test changes the year's database: a server of its own.
        ASSERT_NO_FATAL_FAILURE(startServer());
        // login() without an argument signs in the operator who may use the database routes;
        // login("01") in a later test gives one who may not. A fatal failure here keeps the test
        // body from running, while TearDown still stops the server.
        m_token = login();
        ASSERT_FALSE(m_token.isEmpty());
    }
    void TearDown() override { stopServer(); }

    // The tests open this file directly, beside the server's own connections, to change or read
    // the year without going through a route.
    QString firmDbPath() const
    {
        return s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
    }

    static QString jobQuery(const QString& jobId) { return QStringLiteral("?job_id=") + jobId; }

    // Polls until the job is done (or the test's own limit passes).
    QJsonObject waitDone(const QString& jobId, const QString& token = {})
    {
        // The lambda overwrites this at each poll, so after a timeout the caller still gets the
        // last state seen, not an empty object.
        QJsonObject last;
        // The condition is tried again until it is true or 60,000 ms have passed. A status other
        // than 200 also ends the wait, so a refused poll fails at once instead of repeating its
        // failure for a minute.
        const bool ended = QTest::qWaitFor([&] {
            const ServerAnswer a = call(s_server->url(), "GET", QStringLiteral("/admin/database-job/progress") + jobQuery(jobId), {},
                                        token.isEmpty() ? m_token : token);
            // Only a non-fatal check fits here, because ASSERT returns without a value and this
            // lambda has to return a bool.
            EXPECT_EQ(a.status, 200) << a.detail().toStdString();
            last = a.body;
            return a.status != 200 || last.value(QStringLiteral("done")).toBool();
        }, 60000);
        if (!ended)
            ADD_FAILURE() << "the job did not end";
        return last;
    }

    // The size is announced before any byte is sent, and the server holds the pieces and the
    // finish to it. It travels as a double because JSON numbers are doubles, which are exact for
    // whole numbers up to 2^53.
    QString startUpload(qint64 size)
    {
        const ServerAnswer a = firmPost(s_server->url(), QStringLiteral("/admin/database-transfer/upload/start"),
                                        {{"size", double(size)}, {"portable", false}}, m_token);
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return a.body.value(QStringLiteral("job_id")).toString();
    }

    // The body is raw bytes and not JSON, so the request is put together here with its own
    // headers. The response goes back unchecked, since some tests expect a 409 or a 400 from it.
    server::HttpResponse putChunk(const QString& jobId, qint64 offset, const QByteArray& bytes)
    {
        server::HttpRequest r;
        r.method = "PUT";
        r.url = QUrl(s_server->url() + QStringLiteral("/admin/database-transfer/upload/chunk?job_id=") + jobId
                     + QStringLiteral("&offset=") + QString::number(offset));
        r.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + m_token.toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
        r.body = bytes;
        return server::HttpClient::perform(r);
    }

    // Sends the whole archive in pieces and finishes with its digest as given.
    QString upload(const QByteArray& archive, const QString& digest, qint64 piece = 64 * 1024)
    {
        const QString jobId = startUpload(archive.size());
        // mid() returns what is left when fewer than piece bytes remain. An archive of 100,000
        // bytes with the default piece of 65,536 goes as 65,536 bytes at offset 0 and 34,464 at
        // offset 65,536.
        for (qint64 offset = 0; offset < archive.size(); offset += piece) {
            const server::HttpResponse r = putChunk(jobId, offset, archive.mid(offset, piece));
            EXPECT_EQ(r.status, 200) << r.body.toStdString();
        }
        // The finish is expected to answer 200 even when the digest is wrong: the mismatch is
        // found by the job and shows as its error in the progress answer. Callers therefore have
        // to wait for the job to know the outcome.
        const ServerAnswer finish = call(s_server->url(), "POST", QStringLiteral("/admin/database-transfer/upload/finish"),
                                         {{"job_id", jobId}, {"sha256", digest}}, m_token);
        EXPECT_EQ(finish.status, 200) << finish.detail().toStdString();
        return jobId;
    }

    // Runs a whole backup: start, wait for the job, download by the same job id. The job's own
    // result goes to the caller only when a pointer is given.
    QByteArray backupArchive(QJsonObject* result = nullptr)
    {
        const ServerAnswer start = firmPost(s_server->url(), QStringLiteral("/admin/database-backup/start"), {}, m_token);
        EXPECT_EQ(start.status, 200) << start.detail().toStdString();
        const QString jobId = start.body.value(QStringLiteral("job_id")).toString();
        const QJsonObject done = waitDone(jobId);
        EXPECT_TRUE(done.value(QStringLiteral("error")).toString().isEmpty()) << done.value(QStringLiteral("error")).toString().toStdString();
        if (result)
            *result = done.value(QStringLiteral("result")).toObject();
        // send() is used for the raw response, as the body is the ZIP itself and not a JSON
        // answer.
        const server::HttpResponse download =
            send(s_server->url(), "GET", QStringLiteral("/admin/database-backup/download") + jobQuery(jobId), {}, m_token);
        EXPECT_EQ(download.status, 200);
        return download.body;
    }

    // Counts through the list route and not in the file, so the number also shows what the
    // server's own connection sees after the database under it has changed or been replaced.
    int partnerCount()
    {
        const ServerAnswer a = firmGet(s_server->url(), QStringLiteral("/sifarnici/list"), {{"entity", "partneri"}}, m_token);
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return int(a.body.value(QStringLiteral("data")).toArray().size());
    }

    QString m_token;
};

// The SHA-256 as 64 lower-case hexadecimal digits, the form in which the job results are compared.
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Runs a tool to its end and tells whether it succeeded. The output is trimmed, so the newline a
// tool prints last plays no part in a comparison.
bool run(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    // This is false after 60 seconds and also when the program could not be started, so neither
    // case reaches the reading of the output.
    if (!p.waitForFinished(60000))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // The exit code means something only after a normal exit, so the crash check comes first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST_F(DatabaseJobs, ABackupIsAnArchiveOfTheYearAndItsRestoreBringsThatContentBack)
{
    // Taken before the backup, this count is the measure for the extracted database, the restored
    // list and the restamped rows. With no partners those comparisons would prove nothing, hence
    // the assertion that follows.
    const int partners = partnerCount();
    ASSERT_GT(partners, 0);
    QJsonObject result;
    const QByteArray archive = backupArchive(&result);
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_EQ(result.value(QStringLiteral("sha256")).toString(), hex(archive));
    EXPECT_EQ(qint64(result.value(QStringLiteral("size")).toDouble()), archive.size());
    EXPECT_GT(result.value(QStringLiteral("table_count")).toInt(), 10);
    // The job counts the rows of the whole year, so the number has to be larger than that of the
    // partners table alone.
    EXPECT_GT(result.value(QStringLiteral("rows")).toDouble(), partners);

    // The archive is a ZIP that the tools read, holding a sound SQLite database.
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("backup.zip"));
    {
        // The inner block closes the file, which writes out its buffer, before unzip opens it.
        QFile f(zipPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(archive);
    }
    // The skip leaves the whole test body, so the restore part further down also runs only where
    // unzip is installed.
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    // The option t makes unzip read each entry and compare it with its stored checksum without
    // extracting anything.
    EXPECT_TRUE(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), zipPath}));
    ASSERT_TRUE(run(QStringLiteral("unzip"), {QStringLiteral("-q"), zipPath, QStringLiteral("-d"), dir.filePath(QStringLiteral("x"))}));
    // The entry is named by the firm's id and the year, with zuv_backup.json beside it.
    const QString dbFile = dir.filePath(QStringLiteral("x/00123_2026.db"));
    ASSERT_TRUE(QFile::exists(dbFile));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("x/zuv_backup.json"))));
    if (!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        QString out;
        // Each of the two statements prints a line, so a sound database with 7 partners gives
        // "ok", a newline and "7".
        EXPECT_TRUE(run(QStringLiteral("sqlite3"), {dbFile, QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM s_pp;")}, &out));
        EXPECT_EQ(out, QStringLiteral("ok\n") + QString::number(partners));
    }

    // Changes after the backup: the restore takes them away, while the server's open connections
    // go on working.
    {
        // Three kinds of change are made: rows the backup has are deleted, a row it lacks is
        // added, and a table it lacks is created. A restore that only merged rows would leave the
        // last two behind.
        sql::Database live(firmDbPath());
        live.execute(QStringLiteral("DELETE FROM s_pp"));
        live.execute(QStringLiteral("INSERT INTO s_pp(sifra, naziv) VALUES('ZZ999', 'Posle kopije')"));
        live.execute(QStringLiteral("CREATE TABLE zz_after_backup(a TEXT)"));
    }
    // One partner is left, which shows that the server reads the changed file before the restore
    // begins.
    EXPECT_EQ(partnerCount(), 1);
    // The digest's letter case does not matter.
    const QString jobId = upload(archive, hex(archive).toUpper(), 100 * 1024);
    const QJsonObject done = waitDone(jobId);
    EXPECT_TRUE(done.value(QStringLiteral("error")).toString().isEmpty()) << done.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_FALSE(done.value(QStringLiteral("cancelled")).toBool());
    const QJsonObject restored = done.value(QStringLiteral("result")).toObject();
    // Restore and backup both report a row count, and the two have to agree.
    EXPECT_EQ(restored.value(QStringLiteral("rows")).toDouble(), result.value(QStringLiteral("rows")).toDouble());
    EXPECT_EQ(partnerCount(), partners);

    // A synchronised copy learns of the restore: the rows come again and what the restore took
    // away is in the deletion log.
    {
        sql::Database db(firmDbPath(), sql::Database::Mode::ReadOnly);
        // The current revision is read once and used for both checks below: the returned rows and
        // the deletion entry have to carry this same number, so a copy that asks for changes gets
        // them together.
        const qint64 rev = db.scalar(QStringLiteral("SELECT value FROM _zuv_meta WHERE key = 'rev'")).toLongLong();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM s_pp WHERE _rev = ?"), {rev}), QString::number(partners));
        // ZZ999 exists only between the backup and the restore, so its entry in the log can come
        // only from the replacement.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT key_json FROM _zuv_deleted WHERE tab = 's_pp' AND rev = ?"), {rev}),
                  QStringLiteral("{\"sifra\":\"ZZ999\"}"));
    }
    // The content it replaced is kept under its name, with the change made after the backup.
    const QString kept = s_server->dataDir() + QStringLiteral("/firms/00123/backups/") + restored.value(QStringLiteral("backup")).toString();
    ASSERT_TRUE(QFile::exists(kept)) << kept.toStdString();
    // The kept file holds the state just before the restore: the single partner ZZ999 and the
    // extra table, both of which are gone from the live database.
    sql::Database old(kept, sql::Database::Mode::ReadOnly);
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT count(*) FROM s_pp")), QStringLiteral("1"));
    EXPECT_TRUE(old.tableExists(QStringLiteral("zz_after_backup")));
    sql::Database live(firmDbPath(), sql::Database::Mode::ReadOnly);
    EXPECT_FALSE(live.tableExists(QStringLiteral("zz_after_backup")));
    EXPECT_EQ(live.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(DatabaseJobs, ABadUploadIsRefusedAndTheDatabaseStaysAsItWas)
{
    const int partners = partnerCount();
    const QByteArray archive = backupArchive();
    ASSERT_FALSE(archive.isEmpty());
    QByteArray torn = archive;
    // XOR with a value other than zero is certain to change the byte, and the length stays the
    // same, so only the content is damaged.
    torn[torn.size() / 2] = char(torn[torn.size() / 2] ^ 0x5a);
    QByteArray notZip(4096, 'x');

    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString digest;
        // An empty text means that some error is required but its wording is left open, as it
        // depends on where the damage is noticed.
        QString error;
    };
    // The first case pairs good bytes with a wrong digest. The other two pair bad bytes with their
    // right digest, so they pass the digest check and have to be refused for what they contain.
    const QList<Case> cases{
        {"a digest of other bytes", archive, hex(notZip), QStringLiteral("SHA256 poslate arhive se ne podudara.")},
        {"a file that is no ZIP", notZip, hex(notZip), QStringLiteral("Izabrani fajl nije ZIP arhiva rezervne kopije.")},
        {"a damaged archive", torn, hex(torn), QString()},
    };
    for (const Case& c : cases) {
        const QJsonObject done = waitDone(upload(c.bytes, c.digest));
        const QString error = done.value(QStringLiteral("error")).toString();
        EXPECT_FALSE(error.isEmpty()) << c.what;
        if (!c.error.isEmpty())
            EXPECT_EQ(error, c.error) << c.what;
        // A refused job reports no result at all, and the partner count after each case shows that
        // the live year was not touched.
        EXPECT_FALSE(done.contains(QStringLiteral("result"))) << c.what;
        EXPECT_EQ(partnerCount(), partners) << c.what;
    }

    // Pieces out of order or past the size, and a finish before the whole archive.
    const QString jobId = startUpload(10);
    // Nothing has been received yet, so the next expected offset is 0 and a piece at 4 is out of
    // order.
    EXPECT_EQ(putChunk(jobId, 4, "abcd").status, 409);
    // Twelve bytes at offset 0 would pass the announced ten. The accepted piece that follows,
    // again at offset 0, shows that neither refused piece moved the position.
    EXPECT_EQ(putChunk(jobId, 0, "0123456789ab").status, 400);
    EXPECT_EQ(putChunk(jobId, 0, "01234").status, 200);
    // The digest is the right one for the full ten bytes, so the missing five are the only ground
    // for refusal.
    const ServerAnswer early = call(s_server->url(), "POST", QStringLiteral("/admin/database-transfer/upload/finish"),
                                    {{"job_id", jobId}, {"sha256", hex("0123456789")}}, m_token);
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(early.detail(), QStringLiteral("Arhiva nije primljena cela (primljeno 5 od 10 bajtova)."));
    // A cancel of a waiting upload ends it at once.
    EXPECT_EQ(call(s_server->url(), "POST", QStringLiteral("/admin/database-job/cancel") + jobQuery(jobId), {}, m_token).status, 200);
    const QJsonObject cancelled = waitDone(jobId);
    EXPECT_TRUE(cancelled.value(QStringLiteral("cancelled")).toBool());
    // Offset 5 with five bytes is exactly the piece that was still awaited, so the 409 comes from
    // the cancel and not from the order or the size.
    EXPECT_EQ(putChunk(jobId, 5, "56789").status, 409);
}

// Three outcomes are told apart: another operator gets 403 even for a job that exists, the main
// operator gets 404 for an unknown id, and the job itself runs on undisturbed.
TEST_F(DatabaseJobs, OnlyTheMainOperatorReachesHisOwnJobs)
{
    const QString token01 = login(QStringLiteral("01"));
    const ServerAnswer refused = firmPost(s_server->url(), QStringLiteral("/admin/database-backup/start"), {}, token01);
    EXPECT_EQ(refused.status, 403);
    const ServerAnswer start = firmPost(s_server->url(), QStringLiteral("/admin/database-backup/start"), {}, m_token);
    ASSERT_EQ(start.status, 200);
    const QString jobId = start.body.value(QStringLiteral("job_id")).toString();
    for (const char* path : {"/admin/database-job/progress", "/admin/database-backup/download"}) {
        EXPECT_EQ(call(s_server->url(), "GET", QString::fromLatin1(path) + jobQuery(jobId), {}, token01).status, 403) << path;
        EXPECT_EQ(call(s_server->url(), "GET", QString::fromLatin1(path) + jobQuery(QStringLiteral("nope")), {}, m_token).status, 404) << path;
    }
    EXPECT_EQ(call(s_server->url(), "POST", QStringLiteral("/admin/database-job/cancel") + jobQuery(jobId), {}, token01).status, 403);
    // The cancel sent with the other token was refused, so the job has to end without an error.
    EXPECT_TRUE(waitDone(jobId).value(QStringLiteral("error")).toString().isEmpty());
}

TEST_F(DatabaseJobs, TheFinalReplacementCannotBeCancelledAndHoldsTheYearsRequests)
{
    const QByteArray archive = backupArchive();
    ASSERT_FALSE(archive.isEmpty());
    // A writer of the test holds the live database, so that the replacement waits in its last step.
    sql::Database holder(firmDbPath());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without any write. Readers go on, but
    // another writer has to wait until the rollback below.
    holder.execute(QStringLiteral("BEGIN IMMEDIATE"));
    const QString jobId = upload(archive, hex(archive));
    QJsonObject state;
    (void)QTest::qWaitFor([&] {
        state = call(s_server->url(), "GET", QStringLiteral("/admin/database-job/progress") + jobQuery(jobId), {}, m_token).body;
        // A job that ends early also ends the wait. The assertion after it then prints the state,
        // which tells a failed job from one that never reached the replacement.
        return state.value(QStringLiteral("commit_started")).toBool() || state.value(QStringLiteral("done")).toBool();
    }, 30000);
    ASSERT_TRUE(state.value(QStringLiteral("commit_started")).toBool()) << QJsonDocument(state).toJson().toStdString();
    const ServerAnswer cancel = call(s_server->url(), "POST", QStringLiteral("/admin/database-job/cancel") + jobQuery(jobId), {}, m_token);
    EXPECT_EQ(cancel.status, 409);
    EXPECT_TRUE(cancel.detail().contains(QStringLiteral("Završna zamena"))) << cancel.detail().toStdString();
    // An ordinary read of the same year is turned away with 503 while the replacement is under
    // way.
    const ServerAnswer held = firmGet(s_server->url(), QStringLiteral("/sifarnici/list"), {{"entity", "partneri"}}, m_token);
    EXPECT_EQ(held.status, 503);
    EXPECT_EQ(held.detail(), QStringLiteral("Baza podataka se upravo vraća iz arhive. Rad je privremeno blokiran."));
    // The lock has to go before waitDone, as the replacement cannot finish while the test holds
    // it.
    holder.execute(QStringLiteral("ROLLBACK"));
    const QJsonObject done = waitDone(jobId);
    // The cancel refused above has left no mark: the job ends as completed.
    EXPECT_FALSE(done.value(QStringLiteral("cancelled")).toBool());
    EXPECT_TRUE(done.value(QStringLiteral("error")).toString().isEmpty()) << done.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_GT(partnerCount(), 0);
}


// The export is read with the archive classes themselves, rewritten with one visible change and
// sent back as a portable upload. The changed names prove that the restored rows come from the
// archive and not from what the server already had.
TEST_F(DatabaseJobs, AnExportIsAPortableArchiveAndAPortableRestorePutsItsTablesInPlace)
{
    const ServerAnswer schema = firmPost(s_server->url(), QStringLiteral("/admin/database-transfer/schema"), {}, m_token);
    ASSERT_EQ(schema.status, 200);
    EXPECT_TRUE(admin::portableTables(schema.body).contains(QStringLiteral("s_pp")));

    const ServerAnswer start = firmPost(s_server->url(), QStringLiteral("/admin/database-transfer/export"), {}, m_token);
    ASSERT_EQ(start.status, 200) << start.detail().toStdString();
    const QString jobId = start.body.value(QStringLiteral("job_id")).toString();
    const QJsonObject done = waitDone(jobId);
    ASSERT_TRUE(done.value(QStringLiteral("error")).toString().isEmpty()) << done.value(QStringLiteral("error")).toString().toStdString();
    const server::HttpResponse download =
        send(s_server->url(), "GET", QStringLiteral("/admin/database-backup/download") + jobQuery(jobId), {}, m_token);
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(hex(download.body), done.value(QStringLiteral("result")).toObject().value(QStringLiteral("sha256")).toString());
    QTemporaryDir dir;
    const QString exported = dir.filePath(QStringLiteral("export.zip"));
    {
        QFile f(exported);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(download.body);
    }

    // The ledger and the goods documents are the server's own tables: the export names them with
    // their rows and why it leaves them, and carries nothing of them.
    const QJsonObject exportResult = done.value(QStringLiteral("result")).toObject();
    qint64 ledgerRows = 0;
    {
        sql::Database live(firmDbPath(), sql::Database::Mode::ReadOnly);
        ledgerRows = live.scalar(QStringLiteral("SELECT count(*) FROM fin_glk")).toLongLong();
    }
    // An empty ledger would make the comparison of left rows, and the one at the end of the test,
    // hold without proving anything.
    ASSERT_GT(ledgerRows, 0);
    // Table name to row count, taken from the job's list of tables it did not carry.
    QHash<QString, qint64> left;
    for (const QJsonValue& v : exportResult.value(QStringLiteral("left_tables")).toArray())
        left.insert(v.toObject().value(QStringLiteral("name")).toString(), qint64(v.toObject().value(QStringLiteral("rows")).toDouble()));
    EXPECT_EQ(left.value(QStringLiteral("fin_glk")), ledgerRows);
    EXPECT_GT(left.value(QStringLiteral("rob_dokumenti")), 0);
    EXPECT_GT(left.value(QStringLiteral("rob_stavke")), 0);
    EXPECT_FALSE(left.contains(QStringLiteral("s_pp"))) << "a table of BASE_SQL.INI is carried";
    EXPECT_FALSE(left.contains(QStringLiteral("_zuv_meta"))) << "the change counter is not data";
    EXPECT_TRUE(exportResult.value(QStringLiteral("left_note")).toString().contains(QStringLiteral("nisu prenete")));
    {
        // No table may be both carried and reported as left.
        admin::PortableArchiveReader reader(exported);
        for (const TableDef& def : reader.tables())
            EXPECT_FALSE(left.contains(def.name)) << def.name.toStdString();
    }

    // The partners come back renamed, every other table as it was.
    const QString moved = dir.filePath(QStringLiteral("moved.zip"));
    int partners = 0;
    {
        admin::PortableArchiveReader reader(exported);
        admin::PortableArchiveWriter writer(moved);
        for (const TableDef& def : reader.tables()) {
            writer.beginTable(def);
            // The position of the column is looked up in the definition, as a row is a plain list
            // of texts in field order. For a table without the column this is the field count, and
            // it is not used there.
            const int naziv = int(std::find_if(def.fields.begin(), def.fields.end(), [](const FieldDef& f) { return f.name == u"naziv"; })
                                  - def.fields.begin());
            // The row is taken by value, so the partner's name can be changed before it is written
            // on. Rows of the other tables pass unaltered.
            reader.readRows(def.name, [&](QStringList row) {
                if (def.name == u"s_pp") {
                    row[naziv] = QStringLiteral("Preneto ") + row[naziv];
                    ++partners;
                }
                writer.addRow(row);
                return true;
            });
        }
        // The archive has to be finished and the writer gone before the file is read back and its
        // digest taken.
        writer.finish();
    }
    ASSERT_GT(partners, 0);
    QFile movedFile(moved);
    ASSERT_TRUE(movedFile.open(QIODevice::ReadOnly));
    const QByteArray archive = movedFile.readAll();
    const ServerAnswer up = firmPost(s_server->url(), QStringLiteral("/admin/database-transfer/upload/start"),
                                     {{"size", double(archive.size())}, {"portable", true}}, m_token);
    ASSERT_EQ(up.status, 200) << up.detail().toStdString();
    const QString restoreId = up.body.value(QStringLiteral("job_id")).toString();
    // The whole archive goes as one piece here, which the upload allows as long as the offset is 0
    // and the size is the one announced.
    ASSERT_EQ(putChunk(restoreId, 0, archive).status, 200);
    ASSERT_EQ(call(s_server->url(), "POST", QStringLiteral("/admin/database-transfer/upload/finish"),
                   {{"job_id", restoreId}, {"sha256", hex(archive)}}, m_token).status, 200);
    const QJsonObject restored = waitDone(restoreId);
    ASSERT_TRUE(restored.value(QStringLiteral("error")).toString().isEmpty()) << restored.value(QStringLiteral("error")).toString().toStdString();
    const ServerAnswer list = firmGet(s_server->url(), QStringLiteral("/sifarnici/list"), {{"entity", "partneri"}}, m_token);
    const QJsonArray rows = list.body.value(QStringLiteral("data")).toArray();
    // The same number of rows, each with the prefix, shows that the old partners were replaced and
    // not added to.
    ASSERT_EQ(rows.size(), partners);
    for (const QJsonValue& row : rows)
        EXPECT_TRUE(row.toObject().value(QStringLiteral("naziv")).toString().startsWith(QStringLiteral("Preneto "))) << row.toObject().value(QStringLiteral("naziv")).toString().toStdString();
    // What the export left stays on the server through the round trip.
    sql::Database live(firmDbPath(), sql::Database::Mode::ReadOnly);
    // The portable restore replaces the tables it carries and leaves the ledger with its earlier
    // row count.
    EXPECT_EQ(live.scalar(QStringLiteral("SELECT count(*) FROM fin_glk")).toLongLong(), ledgerRows);
}

} // namespace
} // namespace zuv::test
