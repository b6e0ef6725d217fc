// Backups and restores of a firm year's database, as jobs the main operator starts, polls, cancels
// and fetches: /admin/database-backup/*, /admin/database-transfer/upload/*, /admin/database-job/*.
// Each job works on a thread of its own with its own connections; its files live in
// DIR/database_jobs/<job id>/ until an hour after it ended.

#include "appserver/admin_data/database_jobs.h"
#include "platform/server_reason.h"

#include "admin/archive/zuv_portable_archive.h"
#include "appserver/admin/firm_database_support.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"
#include "platform/sql/sifarnik_schema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUuid>

#include <zip.h>

#include <cmath>

using namespace zuv::appserver;

namespace zuv::appserver::database_jobs {

// The cast comes first so that the product is computed in 64 bits; 64 GiB does not fit in an int.
// The same limit bounds the size announced at upload/start and the bytes unpackDatabase writes
// out.
inline constexpr qint64 kMaxArchiveBytes = qint64(64) * 1024 * 1024 * 1024;
// 4 MiB, the most one call of receiveChunk accepts; a larger archive has to come in several
// pieces.
constexpr qint64 kMaxChunkBytes = 4 * 1024 * 1024;
// Free space the server keeps for itself when an archive is received or unpacked.
constexpr qint64 kSpareBytes = 64 * 1024 * 1024;
// Compared with Job::endedAt in milliseconds. Ended jobs are looked for only when a new one is
// created, so a folder can outlive this time on a server where no job starts.
constexpr qint64 kKeepEndedMs = 3600 * 1000;
// Written into each backup for whoever opens it. The restore does not read it: unpackDatabase
// finds the database by its .db extension.
const QString kManifestName = QStringLiteral("zuv_backup.json");

namespace {

// Carries a cancel out of nested work, so that the databases and files opened on the way close as
// the stack unwinds. Jobs::run has to catch it before std::exception, its base, or a cancel would
// end as a failure.
class Cancelled : public std::exception
{
};

// SHA-256 of the whole file as 64 lowercase hexadecimal digits, whatever position the file was
// left at. It reads through the device, so a large archive is not loaded into memory at once.
QString hexDigest(QFile& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    file.seek(0);
    if (!hash.addData(&file))
        throw HttpError(500, QStringLiteral("Arhivu nije moguće pročitati."));
    return QString::fromLatin1(hash.result().toHex());
}

// A total of zero or less gives 0 instead of a division by zero; 2000 of 8000 gives 25. Callers
// scale the result into their own part of the progress bar.
double percentOf(qint64 done, qint64 total)
{
    return total > 0 ? double(done) * 100.0 / double(total) : 0.0;
}

// Copies the text out, because the string belongs to the zip error and goes away with the archive
// handle.
QString unzipError(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

// The job threads hold a pointer to this object, so it must not go away before they end. A restore
// past commitStarted no longer looks at the cancel flag; it is waited for until its replacement is
// complete.
Jobs::~Jobs()
{
    // The threads are moved out under the lock but joined without it: each thread takes the same
    // mutex to record its end, so joining while holding it would deadlock.
    std::vector<std::thread> threads;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& job : std::as_const(m_jobs))
            job->cancel = true;
        threads.swap(m_threads);
    }
    for (std::thread& t : threads)
        t.join();
}

// Registers the job with done still false, which reserves the database for it. The caller then
// fills in the archive path and phase, and starts the work with run() or, for a restore, waits for
// the upload.
std::shared_ptr<Job> Jobs::create(RequestContext& ctx, const QString& kind)
{
    auto job = std::make_shared<Job>();
    job->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    job->kind = kind;
    // The identity is copied into the job because it outlives the request: own() compares it on
    // later calls, and the job's thread uses the firm and year to find the database.
    job->userId = ctx.userId;
    job->operId = ctx.operId;
    job->firmId = ctx.firmId;
    job->year = ctx.posGod;
    QMutexLocker lock(&m_mutex);
    // An empty root marks the first job of this process. The cleanup has to stay inside this
    // branch and before mkpath; on a later call it would delete the folders of jobs still in use.
    if (m_root.isEmpty()) {
        m_root = QDir(ctx.server.config().dataDir).filePath(QStringLiteral("database_jobs"));
        // Jobs live in memory: what a previous run left has no owner any more.
        QDir(m_root).removeRecursively();
    }
    job->dir = QDir(m_root).filePath(job->id);
    sweepLocked();
    // The lock is held from this check to the insert, so two simultaneous requests cannot both
    // pass. An upload still waiting for its chunks counts as well, since its done is false until
    // it is finished or cancelled.
    for (const auto& other : std::as_const(m_jobs)) {
        if (!other->done && other->firmId == job->firmId && other->year == job->year)
            throw HttpError(409, QStringLiteral("Za ovu bazu je već pokrenut posao arhiviranja ili vraćanja."));
    }
    // The folder is made before the job is registered, so a failure here leaves no entry that
    // would block the database.
    if (!QDir().mkpath(job->dir))
        throw HttpError(500, QStringLiteral("Radni folder posla nije moguće napraviti."));
    m_jobs.insert(job->id, job);
    return job;
}

// The caller holds m_mutex; taking it again here would deadlock, as QMutex is not recursive.
void Jobs::sweepLocked()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        // endedAt means something only once done is set, hence the order of the tests. A job that
        // ended exactly 3,600,000 ms ago is still kept; one millisecond later it goes.
        if ((*it)->done && now - (*it)->endedAt > kKeepEndedMs) {
            // A request that already holds the job keeps the object through its shared pointer,
            // but the files are gone; a download then answers 410.
            QDir((*it)->dir).removeRecursively();
            // erase returns the next element, so the iterator is advanced only in the other
            // branch.
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
}

std::shared_ptr<Job> Jobs::own(RequestContext& ctx, const QString& jobId)
{
    // Only the main operator who started a job reaches it, and only while his user still owns the firm.
    ctx.requireMainOperator();
    std::shared_ptr<Job> job;
    {
        QMutexLocker lock(&m_mutex);
        job = m_jobs.value(jobId.trimmed());
    }
    // An unknown id and someone else's job get the same 404, so the answer does not tell whether
    // the job exists.
    if (!job || job->userId != ctx.userId || job->operId != ctx.operId)
        throw HttpError(404, QStringLiteral("Posao nije pronađen."));
    // The firm is taken from the job, not from the request, which is why the routes that go
    // through here need only an authenticated user. Ownership is then checked again on each call,
    // as it may have changed since the job started.
    support::selectFirmOf(ctx, job->firmId);
    firmdb::requireFirmOwner(ctx);
    return job;
}

// Callers set job->working first, so that a cancel leaves the ending to this thread. They must not
// hold the mutex, which is taken here. Finished threads stay in m_threads until the destructor
// joins them.
void Jobs::run(const std::shared_ptr<Job>& job, std::function<QJsonObject()> work)
{
    QMutexLocker lock(&m_mutex);
    // The lambda holds its own shared pointer to the job, so the job survives even if it is swept
    // from the map or the request ends.
    m_threads.emplace_back([this, job, work = std::move(work)] {
        QJsonObject result;
        QString error;
        bool cancelled = false;
        try {
            // The work runs without the mutex, which it takes for short moments through report();
            // progress and cancel stay responsive meanwhile.
            result = work();
        } catch (const Cancelled&) {
            // No exception may leave a std::thread function, as that would terminate the server;
            // each one becomes a state of the job instead.
            cancelled = true;
        } catch (const HttpError& e) {
            error = e.detail();
        } catch (const std::exception& e) {
            error = QStringLiteral("Posao nije uspeo: ") + QString::fromUtf8(e.what());
        }
        // A failure that follows a cancel request is shown as a cancel, since the user asked for
        // the stop. Once the final replacement has begun the error is kept, because the user must
        // learn that the replacement failed.
        if (!error.isEmpty() && job->cancel && !job->commitStarted)
            cancelled = true;
        // All the fields of the end change under one lock, so a poll cannot see done without the
        // matching result or error.
        QMutexLocker done(&m_mutex);
        job->result = result;
        job->error = cancelled ? QString() : error;
        job->cancelled = cancelled;
        job->done = true;
        job->endedAt = QDateTime::currentMSecsSinceEpoch();
        // The archive of a failed or cancelled job is removed at once; that of a successful backup
        // stays for the download until the job is swept.
        if (cancelled || !error.isEmpty())
            QFile::remove(job->archive);
    });
}

// Takes the mutex, so it must not be called by code that already holds it. Left at their default
// of -1, the row counts clear those of the previous phase.
void Jobs::report(Job& job, const QString& phase, double percent, qint64 rowsDone, qint64 rowsTotal)
{
    QMutexLocker lock(&m_mutex);
    job.phase = phase;
    job.percent = percent;
    job.rowsDone = rowsDone;
    job.rowsTotal = rowsTotal;
}

// Called between steps of the work on the job's own thread. The flag is atomic, so no lock is
// needed.
void Jobs::checkCancel(const Job& job)
{
    if (job.cancel)
        throw Cancelled();
}

QJsonObject Jobs::progress(const Job& job)
{
    QMutexLocker lock(&m_mutex);
    QJsonObject out{
        {QStringLiteral("job_id"), job.id},
        {QStringLiteral("kind"), job.kind},
        {QStringLiteral("commit_started"), job.commitStarted.load()},
        {QStringLiteral("phase_text"), job.phase},
        {QStringLiteral("done"), job.done},
        {QStringLiteral("cancelled"), job.cancelled},
    };
    // Negative values mean "not known" and are left out, so the client can tell an unknown share
    // from 0 percent.
    if (job.percent >= 0)
        out.insert(QStringLiteral("percent"), job.percent);
    if (job.rowsTotal >= 0) {
        // The counts travel as doubles because JSON numbers are doubles in Qt; whole numbers are
        // exact up to 2^53.
        out.insert(QStringLiteral("rows_done"), double(qMax<qint64>(0, job.rowsDone)));
        out.insert(QStringLiteral("rows_total"), double(job.rowsTotal));
    }
    if (!job.error.isEmpty())
        out.insert(QStringLiteral("error"), job.error);
    // The result is given only for success; a failed job carries its error and a cancelled one
    // just its flag.
    if (job.done && job.error.isEmpty() && !job.cancelled)
        out.insert(QStringLiteral("result"), job.result);
    return out;
}

// Only asks for the stop when a thread is working: the thread notices the flag at its next check
// and ends the job itself, which the client sees by polling progress.
QString Jobs::cancel(Job& job)
{
    QMutexLocker lock(&m_mutex);
    // This comes before the commit test, because a finished restore still has commitStarted set
    // and has to answer "done" rather than a conflict.
    if (job.done)
        return job.cancelled ? QStringLiteral("cancelled") : QStringLiteral("done");
    if (job.commitStarted)
        throw HttpError(409, QStringLiteral("Završna zamena je u toku; prekid više nije moguć."), kReasonFinalSwap);
    // Set under the same mutex under which restore() tests cancel and sets commitStarted. Either
    // the restore sees the cancel and stops, or this call sees the commit and is refused; both
    // cannot win.
    job.cancel = true;
    // No thread would notice the flag here, so the job is ended on the spot, which also frees the
    // database for a new job. The answer is still "cancelling"; the next poll shows the cancel.
    if (!job.working) {
        // An upload that waits for its chunks ends at once.
        job.done = true;
        job.cancelled = true;
        job.endedAt = QDateTime::currentMSecsSinceEpoch();
        QFile::remove(job.archive);
    }
    return QStringLiteral("cancelling");
}

// The mutex is held during the write, so pieces of an upload are appended one at a time and a
// cancel cannot remove the file in the middle of one.
void Jobs::receiveChunk(Job& job, qint64 offset, const QByteArray& bytes)
{
    QMutexLocker lock(&m_mutex);
    if (job.kind != u"restore" || job.working || job.done)
        throw HttpError(409, QStringLiteral("Posao ne prima delove arhive."));
    // An archive of 10 MiB comes as 4, 4 and 2 MiB at offsets 0, 4194304 and 8388608. A piece sent
    // twice or out of turn is refused, and the message names the offset to continue from.
    if (offset != job.received)
        throw HttpError(409, QStringLiteral("Deo arhive nije na očekivanom mestu (očekivan pomak %1).").arg(job.received));
    // The offset equals job.received here, which is at most job.size, so the sum cannot overflow.
    // The test above has to come first for that.
    if (bytes.size() > kMaxChunkBytes || offset + bytes.size() > job.size)
        throw HttpError(400, QStringLiteral("Deo arhive prelazi najavljenu veličinu arhive."));
    QFile file(job.archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
        throw HttpError(500, QStringLiteral("Deo arhive nije moguće upisati na server."));
    // Advanced only after the write took all the bytes; upload/finish compares this counter with
    // the announced size.
    job.received += bytes.size();
}

// Copies the live database, counts and packs the copy, then digests the archive. The copying fills
// the bar up to 90 percent, packing is reported at 92 and the digest at 98.
QJsonObject Jobs::backup(ServerState& server, Job& job)
{
    const QString livePath = server.firmDbPath(job.firmId, job.year);
    const QString copyPath = QDir(job.dir).filePath(job.firmId + u'_' + job.year + QStringLiteral(".db"));
    {
        // The live year is only read. The block closes both connections before the copy is counted
        // and packed, so the file on disk is complete by then.
        sql::Database live(livePath, sql::Database::Mode::ReadOnly);
        sql::Database copy(copyPath);
        report(job, QStringLiteral("Izrada kopije baze podataka…"), 0);
        // The callback both reports and steers: returning false asks the copy to stop. With half
        // of the total done it reports 45 percent, as the copy has 90 of the 100.
        const bool finished = live.copyInto(copy, 256, [&](int done, int total) {
            report(job, QStringLiteral("Izrada kopije baze podataka…"), total > 0 ? done * 90.0 / total : 0);
            return !job.cancel;
        });
        // Checked before the unfinished case, or a cancelled copy would end as a server error.
        checkCancel(job);
        if (!finished)
            throw HttpError(500, QStringLiteral("Kopija baze podataka nije završena."));
        // The copy stands alone: no write-ahead log beside it.
        copy.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    // Counted on the copy and not on the live year, which may have changed meanwhile; the manifest
    // thus describes what is in the archive.
    const auto [tables, rows] = countRows(copyPath);
    checkCancel(job);
    report(job, QStringLiteral("Pakovanje arhive…"), 92);
    const QJsonObject manifest{
        {QStringLiteral("format"), QStringLiteral("zuv-firm-backup")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("firm_id"), job.firmId},
        {QStringLiteral("pos_god"), job.year},
        {QStringLiteral("created"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("tables"), tables},
        {QStringLiteral("rows"), double(rows)},
    };
    writeZip(job.archive, copyPath, manifest);
    // Only after writeZip returned: the zip library reads the file while closing the archive.
    QFile::remove(copyPath);
    checkCancel(job);
    report(job, QStringLiteral("Provera arhive…"), 98);
    QFile archive(job.archive);
    if (!archive.open(QIODevice::ReadOnly))
        throw HttpError(500, QStringLiteral("Arhivu nije moguće pročitati."));
    const QString digest = hexDigest(archive);
    report(job, QStringLiteral("Arhiva je spremna."), 100);
    // The client gets this through progress() once the job is done. The "file" entry is a name for
    // the download; on the server the archive keeps the path in job.archive.
    return {
        {QStringLiteral("table_count"), tables},
        {QStringLiteral("rows"), double(rows)},
        {QStringLiteral("size"), double(archive.size())},
        {QStringLiteral("sha256"), digest},
        {QStringLiteral("file"), job.firmId + u'_' + job.year + QStringLiteral("_backup.zip")},
    };
}

// Everything up to commitStarted works on files in the job's folder, so a refusal or cancel there
// leaves the live content as it was. After that point the work runs on to success or to an error.
QJsonObject Jobs::restore(ServerState& server, Job& job, const QString& expectedDigest)
{
    report(job, QStringLiteral("Provera poslate arhive…"), 2);
    {
        QFile archive(job.archive);
        // The received bytes were counted piece by piece; this looks at the file itself before it
        // is hashed.
        if (!archive.open(QIODevice::ReadOnly) || archive.size() != job.size)
            throw HttpError(400, QStringLiteral("Arhiva nije primljena cela."));
        // Digests compare as hexadecimal digits, whatever their letter case.
        if (hexDigest(archive).compare(expectedDigest, Qt::CaseInsensitive) != 0)
            throw HttpError(400, QStringLiteral("SHA256 poslate arhive se ne podudara."));
    }
    checkCancel(job);
    report(job, QStringLiteral("Raspakivanje arhive…"), 10);
    const QString stagedPath = QDir(job.dir).filePath(QStringLiteral("restore.db"));
    // Both ways leave a complete database at stagedPath, so the checks and the replacement below
    // are the same for them.
    if (job.portable)
        unpackPortable(server, job, stagedPath);
    else
        unpackDatabase(job, stagedPath);
    checkCancel(job);
    report(job, QStringLiteral("Provera ispravnosti baze…"), 40);
    const QString livePath = server.firmDbPath(job.firmId, job.year);
    {
        // The connection closes at the end of this block, so that the counting and the final copy
        // open a file with its changes written.
        sql::Database staged(stagedPath);
        try {
            // SQLite answers a single "ok" for a sound file and descriptions of the damage
            // otherwise. A file that is no database at all throws instead, and the catch below
            // turns that into the same kind of client error.
            if (staged.scalar(QStringLiteral("PRAGMA integrity_check")) != u"ok")
                throw HttpError(400, QStringLiteral("Baza u arhivi nije ispravna (PRAGMA integrity_check)."));
            if (!staged.tableExists(QStringLiteral("_zuv_meta")))
                throw HttpError(400, QStringLiteral("Arhiva ne sadrži bazu podataka firme."));
        } catch (const sql::SqliteError&) {
            throw HttpError(400, QStringLiteral("Arhiva ne sadrži bazu podataka firme."));
        }
        checkCancel(job);
        // A copy from before a table came in gets it, as every firm database has it.
        for (const TableDef& def : server.schema())
            staged.execute(serverTableSql(def));
        sql::Database live(livePath);
        const QString livePage = live.scalar(QStringLiteral("PRAGMA page_size"));
        // For example, an archive with pages of 1024 bytes and a live year with 4096 is rebuilt at
        // 4096 before it is copied in.
        if (staged.scalar(QStringLiteral("PRAGMA page_size")) != livePage) {
            // A database in write-ahead mode only takes a copy of its own page size.
            staged.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            staged.execute(QStringLiteral("PRAGMA page_size=") + QString::number(livePage.toInt()));
            staged.execute(QStringLiteral("VACUUM"));
        }
        // Comes after the missing tables were created, so that they are compared with the live
        // year too.
        followChanges(server, staged, livePath);
    }
    checkCancel(job);
    // Done before the commit point, while a cancel is still possible and the year is not yet held.
    const auto [tables, rows] = countRows(stagedPath);

    // From here on the replacement is not stopped: the year waits, the old content is kept under a
    // name of its own, and the new one goes in as one transaction.
    {
        QMutexLocker lock(&m_mutex);
        if (job.cancel)
            throw Cancelled();
        // Set under the mutex together with the last look at cancel. The phase is written
        // directly, because report() would lock the same mutex again.
        job.commitStarted = true;
        job.phase = QStringLiteral("Završna zamena baze…");
        job.percent = 70;
    }
    server.holdYear(job.firmId, job.year);
    // Declared after holdYear succeeded, so it releases only what was held. Its destructor runs on
    // the normal return and on each exception below; without it a failed replacement would leave
    // the year held.
    struct Release
    {
        ServerState& server;
        const Job& job;
        ~Release() { server.releaseYear(job.firmId, job.year); }
    } release{server, job};
    const QString backupDir = QFileInfo(livePath).absolutePath() + QStringLiteral("/backups");
    QDir().mkpath(backupDir);
    // The milliseconds keep the copies of two restores within the same second apart.
    const QString backupName = job.year + u'_' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"))
                               + QStringLiteral(".db");
    {
        sql::Database live(livePath);
        {
            // The inner block closes the copy of the old content before the live database is
            // touched, so that it is complete on disk when the replacement starts.
            sql::Database old(QDir(backupDir).filePath(backupName));
            // No callback is passed, here or in the copy below, so neither can be stopped by a
            // cancel.
            if (!live.copyInto(old, 1024))
                throw HttpError(500, QStringLiteral("Rezervnu kopiju postojeće baze nije moguće napraviti."));
            old.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        report(job, QStringLiteral("Završna zamena baze…"), 85);
        sql::Database staged(stagedPath, sql::Database::Mode::ReadOnly);
        // The direction is from staged into live: the live file is filled with new content, not
        // exchanged for another file.
        if (!staged.copyInto(live))
            throw HttpError(500, QStringLiteral("Zamena baze nije uspela; postojeća baza je ostala."));
    }
    // A successful restore needs neither file any more. After a failure run() removes the upload,
    // and the staged file goes when the job is swept.
    QFile::remove(stagedPath);
    QFile::remove(job.archive);
    report(job, QStringLiteral("Baza je vraćena."), 100);
    return {
        {QStringLiteral("table_count"), tables},
        {QStringLiteral("rows"), double(rows)},
        {QStringLiteral("backup"), backupName},
    };
}

QJsonObject Jobs::exportPortable(ServerState& server, Job& job)
{
    // The tables are read from one snapshot of the year: a copy made first.
    const QString copyPath = QDir(job.dir).filePath(QStringLiteral("export.db"));
    {
        // The block closes the writing connection before the copy is opened again for reading.
        sql::Database live(server.firmDbPath(job.firmId, job.year), sql::Database::Mode::ReadOnly);
        sql::Database copy(copyPath);
        report(job, QStringLiteral("Priprema izvoza…"), 0);
        if (!live.copyInto(copy, 512, [&](int, int) { return !job.cancel; }))
            throw Cancelled();
    }
    sql::Database db(copyPath, sql::Database::Mode::ReadOnly);
    qint64 total = 0;
    QList<const TableDef*> tables;
    // A first pass finds the tables this year has and counts their rows, so that the second pass
    // can report a share of a known total. The pointers refer to the server's own schema, which
    // has to stay in place meanwhile.
    for (const TableDef& def : server.schema()) {
        if (!db.tableExists(def.name))
            continue;
        tables.append(&def);
        total += db.scalar(QStringLiteral("SELECT count(*) FROM ") + sifarnik::safeName(def.name)).toLongLong();
    }
    const QJsonArray left = tablesLeftOut(server, db);
    admin::PortableArchiveWriter writer(job.archive);
    qint64 done = 0;
    for (const TableDef* def : std::as_const(tables)) {
        checkCancel(job);
        const QStringList present = db.columns(def->name);
        QStringList columns;
        // A year made before a field came in lacks its column. NULL is selected in its place, so
        // each row still has one value per defined field: with A, B, C defined and B missing the
        // query is SELECT A, NULL, C.
        for (const FieldDef& f : def->fields)
            columns.append(present.contains(f.name) ? sifarnik::safeName(f.name) : QStringLiteral("NULL"));
        writer.beginTable(*def);
        sql::Statement select(db, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                                      + sifarnik::safeName(def->name));
        while (select.step()) {
            QStringList values;
            values.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                values.append(select.isNull(i) ? QString() : select.text(i));
            writer.addRow(values);
            // Reporting takes the mutex, so it happens once per 2000 rows. With 4000 of 8000 rows
            // done the bar shows 50 * 0.95 = 47.5 percent. Tables with fewer rows are covered by
            // the cancel check at the head of the outer loop.
            if (++done % 2000 == 0) {
                checkCancel(job);
                report(job, QStringLiteral("Izvoz tabele ") + def->name, percentOf(done, total) * 0.95, done, total);
            }
        }
        writer.endTable();
    }
    report(job, QStringLiteral("Pakovanje arhive…"), 96, done, total);
    // Has to come before the digest, which must cover the finished archive.
    writer.finish({{QStringLiteral("firm_id"), job.firmId}, {QStringLiteral("pos_god"), job.year}});
    QFile::remove(copyPath);
    QFile archive(job.archive);
    if (!archive.open(QIODevice::ReadOnly))
        throw HttpError(500, QStringLiteral("Arhivu nije moguće pročitati."));
    const QString digest = hexDigest(archive);
    report(job, QStringLiteral("Arhiva je spremna."), 100, done, total);
    QJsonObject result{
        {QStringLiteral("table_count"), int(tables.size())},
        {QStringLiteral("rows"), double(done)},
        {QStringLiteral("size"), double(archive.size())},
        {QStringLiteral("sha256"), digest},
    };
    // The two entries appear only if some table with rows stayed behind, so their absence tells
    // the client that there was none.
    if (!left.isEmpty()) {
        result.insert(QStringLiteral("left_tables"), left);
        result.insert(QStringLiteral("left_note"), QStringLiteral("Tabele koje vodi server (glavna knjiga, robna dokumenta, podaci "
                                                                  "modula) nisu u BASE_SQL.INI i nisu prenete: ostaju na serveru, "
                                                                  "a uvoz u server ih ne menja."));
    }
    return result;
}

QJsonArray Jobs::tablesLeftOut(ServerState& server, sql::Database& db)
{
    // The ledger, the goods documents and the modules' own records live in tables the server
    // defines itself: they cannot be written back from a portable file without the checks each
    // module's endpoints make, so the export names them instead of pretending to carry the year.
    // The change counter and the deletion log are the synchronisation's own, not data.
    QJsonArray left;
    // An underscore is a wildcard in LIKE, so it is escaped to match only SQLite's internal names
    // that begin with "sqlite_".
    sql::Statement names(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                            "AND name NOT IN ('_zuv_meta', '_zuv_deleted') ORDER BY name"));
    while (names.step()) {
        const QString name = names.text(0);
        if (server.schema().find(name))
            continue;
        // These names come from the database and not from the server's schema, so they are quoted
        // as SQL identifiers with inner quotes doubled: a"b becomes "a""b".
        const QString quoted = u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
        const qint64 rows = db.scalar(QStringLiteral("SELECT count(*) FROM ") + quoted).toLongLong();
        // An empty table loses nothing by staying behind and is not named.
        if (rows > 0)
            left.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("rows"), double(rows)}});
    }
    return left;
}

// Starting from a copy of the live year keeps the tables the archive does not carry. The result is
// a whole database that restore() checks and puts in place like an unpacked backup.
void Jobs::unpackPortable(ServerState& server, Job& job, const QString& target)
{
    // The year as it is, its tables then replaced by those of the archive, checked against the
    // server's own definitions first.
    {
        sql::Database live(server.firmDbPath(job.firmId, job.year), sql::Database::Mode::ReadOnly);
        sql::Database staged(target);
        if (!live.copyInto(staged, 1024, [&](int, int) { return !job.cancel; }))
            throw Cancelled();
        staged.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    admin::PortableArchiveLimits limits;
    // Measured after the copy of the year was written, so its size is already taken off the free
    // space. A single entry may not be larger than the whole.
    limits.maxTotalBytes = qMin(limits.maxTotalBytes, QStorageInfo(job.dir).bytesAvailable() - kSpareBytes);
    limits.maxEntryBytes = qMin(limits.maxEntryBytes, limits.maxTotalBytes);
    try {
        admin::PortableArchiveReader reader(job.archive, limits);
        // All tables and fields are compared with the schema before the first row is deleted. It
        // also means that the names put into the SQL text below are ones the server knows.
        for (const TableDef& def : reader.tables()) {
            const TableDef* known = server.schema().find(def.name);
            if (!known)
                throw HttpError(400, QStringLiteral("Tabela ") + def.name + QStringLiteral(" iz arhive nije u BASE_SQL.INI."));
            for (const FieldDef& f : def.fields)
                if (!known->field(f.name))
                    throw HttpError(400, QStringLiteral("Polje ") + def.name + u'.' + f.name
                                             + QStringLiteral(" iz arhive nije u BASE_SQL.INI."));
        }
        sql::Database staged(target);
        // Creates tables the year does not have yet; the deletes and inserts below would fail on a
        // missing one.
        for (const TableDef& def : server.schema())
            staged.execute(serverTableSql(def));
        // One transaction for all the tables: the staged year gets either the whole archive or
        // none of it, and SQLite does not have to commit each row.
        sql::Transaction tx(staged);
        const qint64 rev = ServerState::nextRevision(staged);
        qint64 done = 0;
        qint64 total = 0;
        // The counts in the manifest feed only the progress. If they are missing, the total is 0
        // and the percentage stays at 10, but the rows are loaded all the same.
        const QJsonObject counts = reader.manifest().value(QStringLiteral("rows")).toObject();
        for (auto it = counts.begin(); it != counts.end(); ++it)
            total += qint64(it.value().toDouble());
        for (const TableDef& def : reader.tables()) {
            checkCancel(job);
            // Rows the archive lacks must not survive, so each table it carries is emptied first.
            // A table it carries without rows ends up empty.
            staged.execute(QStringLiteral("DELETE FROM ") + sifarnik::safeName(def.name));
            QStringList columns;
            QStringList marks;
            for (const FieldDef& f : def.fields) {
                columns.append(sifarnik::safeName(f.name));
                marks.append(QStringLiteral("?"));
            }
            // The revision is the last column, after the fields of the archive: with three fields
            // the values take parameters 1 to 3 and the revision takes 4.
            columns.append(QStringLiteral("_rev"));
            marks.append(QStringLiteral("?"));
            // Prepared once per table and run for each row. With OR REPLACE, a key that occurs
            // twice in the archive does not fail the import; the later row stays.
            sql::Statement insert(staged, QStringLiteral("INSERT OR REPLACE INTO ") + sifarnik::safeName(def.name) + QStringLiteral(" (")
                                              + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                              + marks.join(QStringLiteral(", ")) + u')');
            reader.readRows(def.name, [&](const QStringList& values) {
                // SQL parameters are numbered from 1, the list from 0. A null value is stored as
                // empty text, so a NULL that was exported does not come back as NULL.
                for (int i = 0; i < values.size(); ++i)
                    insert.bind(i + 1, values[i].isNull() ? QStringLiteral("") : values[i]);
                insert.bind(int(values.size()) + 1, rev);
                insert.exec();
                if (++done % 2000 == 0) {
                    if (job.cancel)
                        throw Cancelled();
                    // Loading fills the bar from 10 to 40 percent, where restore() goes on: 2000
                    // of 4000 rows gives 10 + 50 * 0.3 = 25.
                    report(job, QStringLiteral("Učitavanje tabele ") + def.name, 10 + percentOf(done, total) * 0.3, done, total);
                }
                return true;
            });
        }
        tx.commit();
    } catch (const AppError& e) {
        throw HttpError(400, e.message());
    }
}

// Changes only the staged copy; the live year is attached for reading. ATTACH comes before BEGIN
// because SQLite does not allow it inside a transaction.
void Jobs::followChanges(ServerState& server, sql::Database& staged, const QString& livePath)
{
    // Synchronised copies follow the change counter and the deletion log: the counter never goes
    // back, every restored row counts as changed now, and what the live year has but the restored
    // one lacks is logged as deleted, so that a copy ends up exactly as the restored year.
    staged.execute(QStringLiteral("ATTACH DATABASE ? AS live"), {livePath});
    const qint64 liveRev = staged.scalar(QStringLiteral("SELECT value FROM live._zuv_meta WHERE key = 'rev'")).toLongLong();
    // Takes the higher of the two counters and adds one: 40 in the copy and 57 live gives 58,
    // while 90 and 57 gives 91. The new number is thus above anything a synchronised copy has seen
    // from either.
    staged.execute(QStringLiteral("UPDATE main._zuv_meta SET value = max(value, ?) + 1 WHERE key = 'rev'"), {liveRev});
    const qint64 rev = staged.scalar(QStringLiteral("SELECT value FROM main._zuv_meta WHERE key = 'rev'")).toLongLong();
    // Each attached database has its own sqlite_master, so the schema name decides which of the
    // two is asked. A missing row comes back as a null value.
    const auto hasTable = [&](const QString& schema, const QString& table) {
        return !staged.scalar(QStringLiteral("SELECT 1 FROM ") + schema + QStringLiteral(".sqlite_master WHERE type = 'table' AND name = ?"), {table})
                    .isNull();
    };
    {
        // A deferred transaction: it writes only the restored copy, while the live year, read
        // beside it, may be busy with its own writers.
        staged.execute(QStringLiteral("BEGIN"));
        // An exception between BEGIN and COMMIT rolls the changes back, so the connection is not
        // left in an open transaction.
        struct Rollback
        {
            sql::Database& db;
            bool done = false;
            ~Rollback()
            {
                if (!done)
                    db.execute(QStringLiteral("ROLLBACK"));
            }
        } rollback{staged};
        for (const TableDef& def : server.schema()) {
            const QString table = sifarnik::safeName(def.name);
            if (!hasTable(QStringLiteral("main"), def.name))
                continue;
            // Each row gets the new revision, including unchanged ones, because the copies cannot
            // know which rows the restore brought back to an older state.
            staged.execute(QStringLiteral("UPDATE main.") + table + QStringLiteral(" SET _rev = ?"), {rev});
            // A table without a key field has nothing to name a deleted row by, and one the live
            // year lacks has no rows to lose; both get only the new revision.
            const QString keyField = sifarnik::recordKeyField(def);
            if (keyField.isEmpty() || !hasTable(QStringLiteral("live"), def.name))
                continue;
            const QString key = sifarnik::safeName(keyField);
            // With live keys 1, 2, 3 and restored keys 1 and 3, one row is logged for key 2, its
            // key_json holding the key field's name and the value 2. Identifiers go in through
            // arg(), while the table name, revision and key name are bound as values.
            staged.execute(QStringLiteral("INSERT INTO main._zuv_deleted(tab, rev, key_json) SELECT ?, ?, json_object(?, l.%1) FROM live.%2 l "
                                          "WHERE NOT EXISTS (SELECT 1 FROM main.%2 m WHERE m.%1 = l.%1)")
                               .arg(key, table),
                           {def.name, rev, keyField});
        }
        staged.execute(QStringLiteral("COMMIT"));
        // Set only after COMMIT returned; if COMMIT throws, the destructor still rolls back.
        rollback.done = true;
    }
    // After the commit, since a database cannot be detached while a transaction uses it.
    staged.execute(QStringLiteral("DETACH DATABASE live"));
}

// Returns the number of tables and the sum of their rows, without SQLite's tables and those whose
// names begin with "_zuv_". Backup and restore both count this way, so their figures can be
// compared.
std::pair<int, qint64> Jobs::countRows(const QString& path)
{
    sql::Database db(path, sql::Database::Mode::ReadOnly);
    int tables = 0;
    qint64 rows = 0;
    const auto names = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                               "AND name NOT LIKE '\\_zuv\\_%' ESCAPE '\\'"));
    for (const QStringList& name : names) {
        ++tables;
        rows += db.scalar(QStringLiteral("SELECT count(*) FROM \"") + QString(name[0]).replace(u'"', QStringLiteral("\"\"")) + u'"')
                    .toLongLong();
    }
    return {tables, rows};
}

void Jobs::writeZip(const QString& zipPath, const QString& databasePath, const QJsonObject& manifest)
{
    int code = 0;
    // ZIP_TRUNCATE drops whatever an existing file at this path holds, so the new entries are the
    // only ones.
    zip_t* zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip == nullptr)
        throw HttpError(500, QStringLiteral("Arhivu nije moguće napraviti."));
    // The zip source refers to these bytes without copying or owning them, so the array has to
    // live until zip_close has written the archive.
    const QByteArray manifestText = QJsonDocument(manifest).toJson();
    zip_source_t* manifestSource = zip_source_buffer(zip, manifestText.constData(), zip_uint64_t(manifestText.size()), 0);
    zip_source_t* dbSource = zip_source_file(zip, QFile::encodeName(databasePath).constData(), 0, -1);
    const QByteArray dbName = QFileInfo(databasePath).fileName().toUtf8();
    // The order fixes the indexes: the manifest becomes entry 0 and the database entry 1, which
    // the compression setting below relies on.
    const bool added = manifestSource && dbSource
                       && zip_file_add(zip, kManifestName.toUtf8().constData(), manifestSource, ZIP_FL_ENC_UTF_8) >= 0
                       && zip_file_add(zip, dbName.constData(), dbSource, ZIP_FL_ENC_UTF_8) >= 0;
    if (!added) {
        zip_source_free(manifestSource);
        zip_source_free(dbSource);
        zip_discard(zip);
        throw HttpError(500, QStringLiteral("Arhivu nije moguće napraviti."));
    }
    // The database compresses fast at a low level; zip_close writes everything.
    zip_set_file_compression(zip, 1, ZIP_CM_DEFLATE, 1);
    // A failed zip_close leaves the handle open, so it has to be discarded. The reason is read
    // first, because it belongs to the handle.
    if (zip_close(zip) != 0) {
        const QString why = unzipError(zip_get_error(zip));
        zip_discard(zip);
        throw HttpError(500, QStringLiteral("Arhivu nije moguće napraviti: ") + why);
    }
}

// Accepts an archive with exactly one .db entry at its top level and writes that entry to target.
// The name stored in the archive does not affect where the file goes.
void Jobs::unpackDatabase(Job& job, const QString& target)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(job.archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (zip == nullptr)
        throw HttpError(400, QStringLiteral("Izabrani fajl nije ZIP arhiva rezervne kopije."));
    // Closes the archive on each way out of the function. zip_discard fits because nothing was
    // changed; the opened entry is closed separately before each throw.
    struct Close
    {
        zip_t* zip;
        ~Close() { zip_discard(zip); }
    } closer{zip};
    zip_int64_t database = -1;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    // Goes through all the entries, even after a match, so that a second database is noticed.
    // "a.db" and "A.DB" count, "old/a.db" and the manifest are passed over.
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        if (name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive) && !name.contains(u'/')) {
            if (database >= 0)
                throw HttpError(400, QStringLiteral("Arhiva sadrži više od jedne baze podataka."));
            database = i;
        }
    }
    if (database < 0)
        throw HttpError(400, QStringLiteral("Arhiva ne sadrži bazu podataka firme."));
    // What is unpacked is counted as it comes, whatever the archive declares.
    const qint64 room = QStorageInfo(job.dir).bytesAvailable() - kSpareBytes;
    const qint64 cap = qMin(kMaxArchiveBytes, room);
    zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(database), 0);
    if (entry == nullptr)
        throw HttpError(400, QStringLiteral("Bazu iz arhive nije moguće raspakovati."));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        zip_fclose(entry);
        throw HttpError(500, QStringLiteral("Bazu iz arhive nije moguće raspakovati."));
    }
    // Left uninitialised because zip_fread fills it; only the n bytes it reports are written out.
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    qint64 written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            zip_fclose(entry);
            throw HttpError(400, QStringLiteral("Arhiva je oštećena."));
        }
        if (n == 0)
            break;
        written += n;
        // Tested before the block is written, so the file on disk does not grow past the limit.
        if (written > cap) {
            zip_fclose(entry);
            throw HttpError(400, QStringLiteral("Baza u arhivi je veća od prostora na serveru."));
        }
        if (out.write(buffer.constData(), n) != n) {
            zip_fclose(entry);
            throw HttpError(500, QStringLiteral("Bazu iz arhive nije moguće raspakovati."));
        }
        // Looked at once per block of up to 1 MiB, which keeps the wait after a cancel short even
        // for a large database.
        if (job.cancel) {
            zip_fclose(entry);
            throw Cancelled();
        }
    }
    // An error reported only at closing also rejects the file, although all the reads succeeded.
    if (zip_fclose(entry) != 0)
        throw HttpError(400, QStringLiteral("Arhiva je oštećena."));
}

} // namespace zuv::appserver::database_jobs

using zuv::admin::portableDefinition;
using zuv::appserver::database_jobs::Job;
using zuv::appserver::database_jobs::Jobs;

ZUV_SERVER_ROUTES(database_jobs)
{
    // The jobs of this server: made with its route table, ended with it.
    auto shared = std::make_shared<Jobs>();
    // Each handler holds a copy of this lambda and with it a share of the Jobs object. When the
    // last handler goes, the destructor stops and joins the threads.
    auto registry = [shared](RequestContext&) -> Jobs& { return *shared; };

    // The whole database of a firm year leaves or is replaced only by the firm owner's main operator.
    routes.post(QStringLiteral("/admin/database-backup/start"), Access::Firm, [registry](RequestContext& ctx) {
        firmdb::requireFirmOwner(ctx);
        ctx.firmDb(); // the year's database exists before it is copied
        Jobs& jobs = registry(ctx);
        const std::shared_ptr<Job> job = jobs.create(ctx, QStringLiteral("backup"));
        // Set before run(), because the thread writes to this path and removes the file if the job
        // fails.
        job->archive = QDir(job->dir).filePath(QStringLiteral("backup.zip"));
        job->working = true;
        job->phase = QStringLiteral("Priprema rezervne kopije…");
        // The request ends long before the work does, so ctx itself is not captured: the job goes
        // along as a shared pointer and the server as a reference. The reference to jobs holds
        // because its destructor waits for this thread.
        jobs.run(job, [&jobs, &server = ctx.server, job] { return jobs.backup(server, *job); });
        return Reply::ok({{"job_id", job->id}});
    });

    routes.post(QStringLiteral("/admin/database-transfer/schema"), Access::Firm, [](RequestContext& ctx) {
        firmdb::requireFirmOwner(ctx);
        return Reply::json(portableDefinition(ctx.server.schema()));
    });

    routes.post(QStringLiteral("/admin/database-transfer/export"), Access::Firm, [registry](RequestContext& ctx) {
        firmdb::requireFirmOwner(ctx);
        ctx.firmDb();
        Jobs& jobs = registry(ctx);
        // The kind is "backup" for an export too, as the download route hands out only jobs of
        // that kind; the portable flag tells the two apart.
        const std::shared_ptr<Job> job = jobs.create(ctx, QStringLiteral("backup"));
        job->archive = QDir(job->dir).filePath(QStringLiteral("export.zip"));
        job->portable = true;
        job->working = true;
        job->phase = QStringLiteral("Priprema izvoza…");
        jobs.run(job, [&jobs, &server = ctx.server, job] { return jobs.exportPortable(server, *job); });
        return Reply::ok({{"job_id", job->id}});
    });

    routes.post(QStringLiteral("/admin/database-transfer/upload/start"), Access::Firm, [registry](RequestContext& ctx) {
        firmdb::requireFirmOwner(ctx);
        ctx.requireWritable();
        const bool portable = ctx.bodyBool(QStringLiteral("portable"));
        const QJsonValue sizeValue = ctx.body().value(QStringLiteral("size"));
        // A missing size or one sent as text becomes -1 and is refused, as are 0 and 10.5. Sizes
        // up to the limit are whole numbers a double holds exactly, so the later conversion to
        // qint64 loses nothing.
        const double size = sizeValue.toDouble(-1);
        if (!sizeValue.isDouble() || size <= 0 || size != std::floor(size) || size > double(database_jobs::kMaxArchiveBytes))
            throw HttpError(400, QStringLiteral("Neispravan zahtev: polje size mora biti veličina arhive u bajtovima."));
        Jobs& jobs = registry(ctx);
        QDir().mkpath(QDir(ctx.server.config().dataDir).filePath(QStringLiteral("database_jobs")));
        // Room for the upload and for about as much again when it is unpacked: 1 GiB announced
        // needs 2 GiB and 64 MiB free. An archive can unpack to more than its own size, so the
        // space is measured again at that time.
        if (QStorageInfo(ctx.server.config().dataDir).bytesAvailable() < 2 * qint64(size) + database_jobs::kSpareBytes)
            throw HttpError(507, QStringLiteral("Na serveru nema dovoljno prostora za arhivu."));
        ctx.firmDb();
        // working stays false, which is what lets receiveChunk take the pieces and cancel() end
        // the job without a thread.
        const std::shared_ptr<Job> job = jobs.create(ctx, QStringLiteral("restore"));
        job->size = qint64(size);
        job->portable = portable;
        job->archive = QDir(job->dir).filePath(QStringLiteral("upload.zip"));
        job->phase = QStringLiteral("Prijem arhive…");
        QFile(job->archive).open(QIODevice::WriteOnly | QIODevice::Truncate);
        return Reply::ok({{"job_id", job->id}});
    });

    routes.put(QStringLiteral("/admin/database-transfer/upload/chunk"), Access::Authenticated, [registry](RequestContext& ctx) {
        Jobs& jobs = registry(ctx);
        // The job id and offset come in the query because the body is the raw piece of the
        // archive.
        const std::shared_ptr<Job> job = jobs.own(ctx, ctx.query(QStringLiteral("job_id")));
        bool ok = false;
        const qint64 offset = ctx.query(QStringLiteral("offset")).toLongLong(&ok);
        if (!ok || offset < 0)
            throw HttpError(400, QStringLiteral("Neispravan zahtev: offset mora biti pomak u bajtovima."));
        jobs.receiveChunk(*job, offset, ctx.request.body());
        // receiveChunk returns only if the offset matched and the bytes were written, so this sum
        // is the new count of received bytes.
        return Reply::ok({{"received", double(offset + ctx.request.body().size())}});
    });

    routes.post(QStringLiteral("/admin/database-transfer/upload/finish"), Access::Authenticated, [registry](RequestContext& ctx) {
        Jobs& jobs = registry(ctx);
        const std::shared_ptr<Job> job = jobs.own(ctx, ctx.bodyString(QStringLiteral("job_id")));
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
        // The firm may have become read-only since the upload began.
        ctx.requireWritable();
        const QString digest = ctx.bodyString(QStringLiteral("sha256")).trimmed();
        // Refused before the job changes, so the client can call again with a proper digest and
        // need not repeat the upload.
        if (!hex.match(digest).hasMatch())
            throw HttpError(400, QStringLiteral("Neispravan zahtev: sha256 mora biti 64 heksadecimalne cifre."));
        {
            // The tests and working = true share one lock: of two finish calls only one starts the
            // restore, and no piece is accepted once it has started.
            QMutexLocker lock(&jobs.mutex());
            if (job->kind != u"restore" || job->working || job->done)
                throw HttpError(409, QStringLiteral("Posao ne očekuje završetak slanja."));
            if (job->received != job->size)
                throw HttpError(400, QStringLiteral("Arhiva nije primljena cela (primljeno %1 od %2 bajtova).")
                                         .arg(job->received)
                                         .arg(job->size));
            job->working = true;
        }
        // Outside the block above, since run() takes the same mutex.
        jobs.run(job, [&jobs, &server = ctx.server, job, digest] { return jobs.restore(server, *job, digest); });
        return Reply::ok();
    });

    routes.get(QStringLiteral("/admin/database-job/progress"), Access::Authenticated, [registry](RequestContext& ctx) {
        Jobs& jobs = registry(ctx);
        return Reply::json(jobs.progress(*jobs.own(ctx, ctx.query(QStringLiteral("job_id")))));
    });

    routes.post(QStringLiteral("/admin/database-job/cancel"), Access::Authenticated, [registry](RequestContext& ctx) {
        Jobs& jobs = registry(ctx);
        const std::shared_ptr<Job> job = jobs.own(ctx, ctx.query(QStringLiteral("job_id")));
        return Reply::ok({{"state", jobs.cancel(*job)}});
    });

    routes.get(QStringLiteral("/admin/database-backup/download"), Access::Authenticated, [registry](RequestContext& ctx) {
        Jobs& jobs = registry(ctx);
        const std::shared_ptr<Job> job = jobs.own(ctx, ctx.query(QStringLiteral("job_id")));
        {
            QMutexLocker lock(&jobs.mutex());
            // Lets through only a successful backup or export; a running job's archive may be half
            // written.
            if (job->kind != u"backup" || !job->done || job->cancelled || !job->error.isEmpty())
                throw HttpError(409, QStringLiteral("Arhiva ovog posla nije spremna."));
        }
        // The open file is shared with the reply, which reads from it after this handler has
        // returned.
        auto file = std::make_shared<QFile>(job->archive);
        // The job can be done while its archive is gone, for instance when its folder was swept
        // between the check and this point.
        if (!file->open(QIODevice::ReadOnly))
            throw HttpError(410, QStringLiteral("Arhiva ovog posla više nije na serveru."));
        return Reply::stream(std::move(file), "application/zip");
    });
}
