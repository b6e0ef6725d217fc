// The transfer of a firm's legacy e-invoice and e-dispatch data: the uploaded XML files and the
// legacy registers go into the year's tables as a job on a thread of its own, followed by its
// progress and stopped on request before it writes anything.

#include "platform/sql/sifarnik_schema.h"
#include "appserver/admin/company_firms.h"
#include "appserver/http/endpoint_support.h"
#include "legacy/data/dbf.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::support;

namespace {

// Moves a firm's legacy data for one year in three stages: files are uploaded into a folder under
// the data directory, a start request launches a worker thread, and the client polls its progress
// by job id. The worker reads the register and file names, fills erac in one transaction and
// commits at the very end. It calls report between steps, which both publishes progress and raises
// a requested stop. Request threads and workers share the job objects under one mutex, apart from
// the atomic stop flag. Each finished job is also recorded in the central database, from which
// progress is answered when the job is not in memory.
QString text(const QJsonObject& o, const char* key) { return zuv::sifarnik::jsonText(o.value(QLatin1StringView(key))).trimmed(); }

QString importFolder(const ServerState& server, const QString& firmId, const QString& year)
{
    return QDir(server.config().dataDir).filePath(QStringLiteral("zuv_import/%1/%2").arg(firmId, year));
}

// The legacy programs' own registers of the firm and year, where the server keeps them.
QString legacySource(const ServerState& server, const QString& firmId, const QString& year)
{
    return QDir(server.config().dataDir).filePath(QStringLiteral("zuv_legacy/%1/%2").arg(firmId, year));
}

// Called before each use of the table, so it need not exist beforehand. Rows are inserted when a
// job ends, so a running job has none.
void createImportJobsTable(sql::Database& c)
{
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS zuv_import_jobs(job_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                             "oper_id TEXT NOT NULL, firm_id TEXT NOT NULL, pos_god TEXT NOT NULL, created INTEGER NOT NULL, "
                             "result TEXT NOT NULL DEFAULT '{}', error TEXT NOT NULL DEFAULT '')"));
}

QString checkedRelativePath(const QString& path)
{
    QStringList parts;
    for (const QString& part : QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts))
        parts.append(checkedFileName(part));
    return parts.join(u'/');
}

// The legacy e-invoice register of the firm and year: the one the legacy programs keep, else one
// uploaded with the XML files.
QString eracRegister(const ServerState& server, const QString& firmId, const QString& year)
{
    // The order decides: the server's own register wins over an uploaded one. Subfolders are not
    // searched, and a folder that does not exist simply yields no files.
    for (const QString& dir : {legacySource(server, firmId, year), QDir(importFolder(server, firmId, year)).filePath(QStringLiteral("ERAC"))}) {
        QDirIterator it(dir, QDir::Files | QDir::NoSymLinks);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            // Compared without case, so ERAC.DBF is found on file systems that distinguish case.
            if (file.fileName().compare(u"erac.dbf", Qt::CaseInsensitive) == 0)
                return file.filePath();
        }
    }
    return {};
}

// Row count for the status reply. A missing, unreadable or undecodable register counts as 0 so
// that the status can still be shown; the transfer decodes the register itself, and there a
// decoding error fails the job.
qint64 registerRows(const QString& path)
{
    if (path.isEmpty())
        return 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    try {
        return qint64(zuv::ZuvDbfFile::decode(f.readAll()).rows.size());
    } catch (const std::exception&) {
        return 0;
    }
}

// Shared between the worker and the request handlers. The five identifying fields are set in
// create before the job enters the map and do not change afterwards, so the worker reads them
// without the lock.
struct ImportJob
{
    QString id;
    QString userId;
    QString operId;
    QString firmId;
    QString year;
    // Atomic because the worker polls it without the mutex while a handler or the destructor sets
    // it.
    std::atomic_bool stop{false};
    // Guarded by ImportJobs::m_mutex.
    bool done = false;
    bool stopped = false;
    // Stays within 0 to 99 while the job runs; 100 is set together with done.
    double percent = 0;
    QString phase;
    // Running counts for the progress reply; once the job is done, the figures come from result
    // instead.
    QJsonObject counts;
    // Empty means success so far. A stop also fills it, with stopped telling the two apart.
    QString error;
    QJsonObject result;
};

// Thrown by report to unwind the transfer. It is not a std::exception, so the handlers for
// failures do not take it.
struct Stopped
{
};

// Owns the jobs and their threads. Workers use this object through a plain pointer, so it has to
// outlive them, which the destructor ensures by joining.
class ImportJobs
{
public:
    ~ImportJobs()
    {
        {
            // The lock is released before the joins: a worker takes the same mutex to publish its
            // end, and joining while holding it would deadlock.
            QMutexLocker lock(&m_mutex);
            for (const auto& job : m_jobs)
                job->stop = true;
        }
        // Destroying a std::thread that is still joinable ends the process, so every one is
        // joined, including those whose work finished long ago.
        for (std::thread& t : m_threads)
            t.join();
    }

    // The search for a running job and the insertion happen under one lock, so two simultaneous
    // starts for the same firm and year cannot both succeed. Finished jobs stay in the map but do
    // not block a new one.
    std::shared_ptr<ImportJob> create(RequestContext& ctx)
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& job : m_jobs) {
            if (!job->done && job->firmId == ctx.firmId && job->year == ctx.posGod)
                throw HttpError(409, QStringLiteral("Prenos za ovu firmu i godinu je već u toku."));
        }
        auto job = std::make_shared<ImportJob>();
        job->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        job->userId = ctx.userId;
        job->operId = ctx.operId;
        job->firmId = ctx.firmId;
        job->year = ctx.posGod;
        job->phase = QStringLiteral("Priprema prenosa...");
        m_jobs.insert(job->id, job);
        return job;
    }

    // The caller's own job, by the token's user and operator.
    std::shared_ptr<ImportJob> own(RequestContext& ctx, const QString& id)
    {
        QMutexLocker lock(&m_mutex);
        const auto job = m_jobs.value(id);
        // An unknown id and another operator's job give the same null result, so the caller does
        // not learn that the id exists.
        if (!job || job->userId != ctx.userId || job->operId != ctx.operId)
            return nullptr;
        return job;
    }

    void run(ServerState& server, const std::shared_ptr<ImportJob>& job, bool erac, bool zeva)
    {
        QMutexLocker lock(&m_mutex);
        // The job pointer is captured by value and keeps the job alive, while server is captured
        // by reference and must outlive the thread. The lock protects m_threads, and the worker
        // takes it only for short updates.
        m_threads.emplace_back([this, &server, job, erac, zeva] {
            QJsonObject result;
            QString error;
            bool stopped = false;
            // An exception leaving a thread function would terminate the server, so failures
            // become the job's error text here.
            try {
                result = transfer(server, *job, erac, zeva);
            } catch (const Stopped&) {
                stopped = true;
                error = QStringLiteral("Prenos je zaustavljen pre upisa u tabele.");
            } catch (const AppError& e) {
                error = QStringLiteral("Prenos nije uspeo: ") + e.message();
            } catch (const std::exception& e) {
                error = QStringLiteral("Prenos nije uspeo: ") + QString::fromUtf8(e.what());
            }
            // The record is written before done is set and outside the lock, so progress requests
            // are not held up by the database. Its created value is therefore the time the job
            // ended.
            try {
                sql::Database& c = server.central();
                createImportJobsTable(c);
                c.execute(QStringLiteral("INSERT INTO zuv_import_jobs(job_id, user_id, oper_id, firm_id, pos_god, created, result, error) "
                                         "VALUES(?,?,?,?,?,?,?,?)"),
                          {job->id, job->userId, job->operId, job->firmId, job->year, QDateTime::currentMSecsSinceEpoch(),
                           QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)), error});
            } catch (const std::exception& e) {
                // An earlier error is kept, as it says more than the failed record. With no
                // earlier error the transfer is already committed, so this message concerns the
                // record alone.
                if (error.isEmpty())
                    error = QStringLiteral("Prenos nije zapisan: ") + QString::fromUtf8(e.what());
            }
            // All final fields change under one lock, so a progress request sees either the
            // running job or its complete outcome.
            QMutexLocker done(&m_mutex);
            job->result = result;
            job->error = error;
            job->stopped = stopped;
            job->percent = 100;
            job->phase = error.isEmpty() ? QStringLiteral("Prenos je završen.") : error;
            job->done = true;
        });
    }

    QJsonObject progress(const ImportJob& job)
    {
        QMutexLocker lock(&m_mutex);
        QJsonObject reply{{"ok", job.error.isEmpty()}, {"job_id", job.id}, {"done", job.done}, {"percent", job.percent},
                          {"phase_text", job.phase}, {"stopped", job.stopped}};
        // While the job runs, the figures come from the last counts reported. Until the first such
        // report the xml2 keys are left out of the reply.
        const QJsonObject erac = job.done ? job.result.value(QStringLiteral("erac")).toObject() : job.counts;
        if (erac.contains(QStringLiteral("xml2_checked"))) {
            for (const char* k : {"xml2_checked", "xml2_updated", "xml2_missing"})
                reply.insert(QLatin1StringView(k), erac.value(QLatin1StringView(k)));
        }
        reply.insert(QStringLiteral("error"), job.error.isEmpty() ? QJsonValue() : QJsonValue(job.error));
        if (job.done)
            reply.insert(QStringLiteral("result"), job.result);
        return reply;
    }

    // Called from the worker at each step. It must not be called with m_mutex held, since the
    // mutex is not recursive.
    void report(ImportJob& job, const QString& phase, double percent, const QJsonObject& counts = {})
    {
        // Tested first, so a stop takes effect at the next step, before new progress is published.
        if (job.stop)
            throw Stopped{};
        QMutexLocker lock(&m_mutex);
        job.phase = phase;
        // Capped at 99 because the last step comes before the commit and the job's record.
        job.percent = std::clamp(percent, 0.0, 99.0);
        // Steps without counts leave the earlier ones in place.
        if (!counts.isEmpty())
            job.counts = counts;
    }

private:
    // Copies the register's rows into erac inside the caller's transaction and returns the number
    // read. The step counter is passed by reference, so the percentage continues from the file
    // pass.
    qint64 importEracTable(ImportJob& job, sql::Database& db, const TableDef& def, const QByteArray& bytes, int& step, int steps)
    {
        const zuv::ZuvDbfTable table = zuv::ZuvDbfFile::decode(bytes);
        QStringList columns;
        QList<int> fieldIndex;
        for (int i = 0; i < table.fields.size(); ++i) {
            // Older legacy tables name the SEF id SEF_ID.
            const QString field = table.fields[i].name().toLower();
            const QString name = field == u"sef_id" ? QStringLiteral("id") : field;
            // Fields unknown to the table definition are ignored, and auto is left out because it
            // is assigned below. If a register has both ID and SEF_ID, the first one wins. columns
            // and fieldIndex grow together, so position k names the same field in both.
            if (def.field(name) && name != u"auto" && !columns.contains(name)) {
                columns.append(zuv::sifarnik::safeName(name));
                fieldIndex.append(i);
            }
        }
        // Without an id, rows cannot be matched to existing ones, so nothing is taken over.
        if (!columns.contains(QStringLiteral("id")))
            return 0;
        const qint64 rev = ServerState::nextRevision(db);
        // Numbering continues after the highest auto; an empty table starts at 1. The cast makes
        // the maximum numeric, since as text 9 would rank above 10.
        qint64 nextAuto = db.scalar(QStringLiteral("SELECT coalesce(max(CAST(auto AS INTEGER)), 0) FROM erac")).toLongLong();
        qint64 read = 0;
        for (const zuv::ZuvRecord& record : table.rows) {
            report(job, QStringLiteral("Prenos tabele eRačuna..."), 100.0 * ++step / steps);
            QVariantList values;
            QString sefId;
            for (int k = 0; k < fieldIndex.size(); ++k) {
                const zuv::ZuvField& f = table.fields[fieldIndex[k]];
                const zuv::ZuvValue* v = record->find(f.name());
                const QString value = v ? f.slotText(*v).trimmed() : QStringLiteral("");
                if (columns[k] == u"id")
                    sefId = value;
                values.append(value);
            }
            // Counted before the id test, so the reported number includes rows skipped for lack of
            // an id.
            ++read;
            if (sefId.isEmpty())
                continue;
            // REPLACE removes the old row, so its auto is looked up first and carried over. With a
            // highest auto of 41, a known id holding 7 keeps 7 and the next new id gets 42.
            const QString existing = db.scalar(QStringLiteral("SELECT auto FROM erac WHERE id = ?"), {sefId});
            values.append(existing.isNull() ? QString::number(++nextAuto) : existing);
            values.append(rev);
            // Three mapped columns give three repeated placeholders plus the two for auto and
            // _rev, five in all. values is filled in the same order, with auto and _rev last.
            db.execute(QStringLiteral("INSERT OR REPLACE INTO erac(%1, auto, _rev) VALUES(%2?, ?)")
                           .arg(columns.join(u','), QStringLiteral("?,").repeated(columns.size())),
                       values);
        }
        return read;
    }

    // One transfer into the year's tables, all of it in one transaction: a stop leaves them as they were.
    QJsonObject transfer(ServerState& server, ImportJob& job, bool erac, bool zeva)
    {
        sql::Database& db = server.firmDb(job.firmId, job.year);
        const QString folder = importFolder(server, job.firmId, job.year);
        // Lists a module's uploads at any depth. Sorting makes the order independent of the file
        // system.
        const auto filesOf = [&](const QString& module) {
            QStringList files;
            QDirIterator it(QDir(folder).filePath(module), QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
            files.sort();
            return files;
        };
        const QStringList eracFiles = erac ? filesOf(QStringLiteral("ERAC")) : QStringList();
        const QStringList zevaFiles = zeva ? filesOf(QStringLiteral("ZEVA")) : QStringList();
        const QString registerPath = erac ? eracRegister(server, job.firmId, job.year) : QString();
        QByteArray registerBytes;
        if (!registerPath.isEmpty()) {
            QFile f(registerPath);
            if (f.open(QIODevice::ReadOnly))
                registerBytes = f.readAll();
        }
        // Decoded here for its row count alone, as the total must be known before the first
        // report.
        const qint64 registerSize = registerBytes.isEmpty() ? 0 : qint64(zuv::ZuvDbfFile::decode(registerBytes).rows.size());
        // One step per file and per register row, plus one for the final write. With 30 files and
        // 69 rows there are 100 steps: the files end at 30 percent, the rows at 99.
        const int steps = int(std::max<qint64>(1, eracFiles.size() + zevaFiles.size() + registerSize + 1));
        int step = 0;
        QJsonObject result;
        // Opened after the files are listed and the register decoded. Any exception from here on,
        // a stop included, leaves before the commit.
        sql::Transaction tx(db);
        if (erac) {
            QStringList xmlNames;
            for (const QString& path : eracFiles) {
                report(job, QStringLiteral("Pregled XML fajlova eRačuna..."), 100.0 * ++step / steps);
                const QFileInfo file(path);
                // Other files, such as an uploaded erac.dbf, advance the step but are not matched.
                // completeBaseName removes just the last suffix, so dots within an id survive.
                if (file.suffix().compare(u"xml", Qt::CaseInsensitive) == 0 || file.suffix().compare(u"xml2", Qt::CaseInsensitive) == 0)
                    xmlNames.append(file.completeBaseName());
            }
            const qint64 read = registerBytes.isEmpty() ? 0 : importEracTable(job, db, *server.schema().find(QStringLiteral("erac")), registerBytes, step, steps);
            // Every e-invoice of the year should have its XML among the transferred files (fiscal
            // receipts, eserv F, have none).
            const auto ids = db.query(QStringLiteral("SELECT id FROM erac WHERE id <> '' AND eserv <> 'F'"));
            int updated = 0;
            int checked = 0;
            // Counts the ids that have a file of the same name, ignoring case; updated is that
            // count, and no row changes here. The step stays put, so between reports the counts
            // move while the percentage does not. With 450 ids there are reports at 200 and 400,
            // and the final totals go into the result.
            for (const QStringList& r : ids) {
                ++checked;
                updated += xmlNames.contains(r[0], Qt::CaseInsensitive) ? 1 : 0;
                if (checked % 200 == 0)
                    report(job, QStringLiteral("Usaglašavanje slogova sa XML2 fajlovima..."), 100.0 * step / steps,
                           {{"xml2_checked", checked}, {"xml2_updated", updated}, {"xml2_missing", checked - updated}});
            }
            result.insert(QStringLiteral("erac"), QJsonObject{{"read_rows", read},
                                                              {"xml2_checked", int(ids.size())},
                                                              {"xml2_updated", updated},
                                                              {"xml2_missing", int(ids.size()) - updated}});
        }
        if (zeva) {
            int xml = 0;
            for (const QString& path : zevaFiles) {
                report(job, QStringLiteral("Pregled XML fajlova eOtpremnica..."), 100.0 * ++step / steps);
                xml += QFileInfo(path).suffix().compare(u"xml", Qt::CaseInsensitive) == 0 ? 1 : 0;
            }
            result.insert(QStringLiteral("zeva"), QJsonObject{{"read_rows", 0}, {"xml2_checked", xml}, {"xml2_updated", xml}, {"xml2_missing", 0}});
        }
        // The last point at which a stop is honoured. If the flag is set after this call, the
        // commit goes ahead and the job ends as a normal transfer.
        report(job, QStringLiteral("Upis prenetih podataka..."), 99);
        tx.commit();
        return result;
    }

    QMutex m_mutex;
    QHash<QString, std::shared_ptr<ImportJob>> m_jobs;
    std::vector<std::thread> m_threads;
};

} // namespace

ZUV_SERVER_ROUTES(zuv_import)
{
    // The jobs of this server: made with its route table, ended with it.
    auto jobs = std::make_shared<ImportJobs>();

    routes.get(QStringLiteral("/firm/zuv-import/status"), Access::Firm, [](RequestContext& ctx) {
        QJsonObject files;
        for (const char* module : {"ERAC", "ZEVA"}) {
            int count = 0;
            QDirIterator it(QDir(importFolder(ctx.server, ctx.firmId, ctx.posGod)).filePath(QString::fromLatin1(module)),
                            QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
            // Counts files of every type, not just XML.
            while (it.hasNext()) {
                it.next();
                ++count;
            }
            files.insert(QString::fromLatin1(module).toLower(), count);
        }
        sql::Database& c = ctx.server.central();
        createImportJobsTable(c);
        // The most recently ended job of the firm and year, whoever started it. An empty error in
        // it is what makes transferred true.
        const auto last = c.query(QStringLiteral("SELECT job_id, result, error FROM zuv_import_jobs WHERE firm_id = ? AND pos_god = ? "
                                                 "ORDER BY created DESC LIMIT 1"),
                                  {ctx.firmId, ctx.posGod});
        // Only the owner's main operator transfers, and only into an empty table.
        const bool owner = ctx.isMainOperator() && company::firmOwner(c, ctx.firmId).trimmed() == ctx.userId.trimmed();
        sql::Database& db = ctx.firmDb();
        // A table that does not exist counts as empty; the short circuit keeps the count from
        // running against it.
        const auto empty = [&](const char* table) {
            return !db.tableExists(QString::fromLatin1(table))
                   || db.scalar(QStringLiteral("SELECT count(*) FROM ") + QLatin1StringView(table)).toLongLong() == 0;
        };
        QJsonObject reply{{"ok", true},
                          {"can_import", owner},
                          {"source_db", QStringLiteral("ZUV ") + ctx.firmId + u'/' + ctx.posGod},
                          {"erac", QJsonObject{{"available", empty("erac")}, {"source_count", registerRows(eracRegister(ctx.server, ctx.firmId, ctx.posGod))}}},
                          {"zeva", QJsonObject{{"available", empty("zeva")}, {"source_count", files.value(QStringLiteral("zeva")).toInt()}}},
                          {"files", files},
                          {"transferred", !last.isEmpty() && last[0][2].isEmpty()}};
        if (!last.isEmpty())
            reply.insert(QStringLiteral("last_job"), QJsonObject{{"job_id", last[0][0]},
                                                                 {"result", QJsonDocument::fromJson(last[0][1].toUtf8()).object()},
                                                                 {"error", last[0][2]}});
        return Reply::json(reply);
    });

    routes.post(QStringLiteral("/firm/zuv-import/file"), Access::Authenticated, [](RequestContext& ctx) {
        const MultipartForm form = parseMultipart(ctx);
        // The firm and year come in the form, so they are selected before the rights checks and
        // before ctx.firmId and ctx.posGod are used for the path.
        selectFirmOf(ctx, form.fields.value(QStringLiteral("firm_id")), form.fields.value(QStringLiteral("pos_god")));
        ctx.requireMainOperator();
        ctx.requireWritable();
        const QString module = form.fields.value(QStringLiteral("module")).trimmed().toUpper();
        // The module becomes a folder name, so nothing but these two values may pass.
        if (module != u"ERAC" && module != u"ZEVA")
            throw HttpError(400, QStringLiteral("Nepoznat modul prenosa: ") + module);
        const QString name = checkedFileName(form.fileName);
        const QString relative = checkedRelativePath(form.fields.value(QStringLiteral("relative_path")));
        QString path = QDir(importFolder(ctx.server, ctx.firmId, ctx.posGod)).filePath(module);
        if (!relative.isEmpty()) {
            // The relative path names the file itself inside the chosen folder.
            path += u'/' + (QFileInfo(relative).fileName() == name ? relative : relative + u'/' + name);
        } else {
            path += u'/' + name;
        }
        // The result is not tested here; a folder that could not be made shows up as a failed open
        // below.
        QDir().mkpath(QFileInfo(path).path());
        bool skipped = false;
        QFile existing(path);
        // A file already stored with the same bytes is not written again, so a repeated upload of
        // a folder changes only what differs.
        if (existing.open(QIODevice::ReadOnly))
            skipped = existing.readAll() == form.file;
        if (!skipped) {
            // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
            // write leaves the earlier file intact.
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(form.file) != form.file.size() || !out.commit())
                throw HttpError(500, QStringLiteral("Fajl nije sačuvan na serveru."));
        }
        const bool xml = QFileInfo(name).suffix().compare(u"xml", Qt::CaseInsensitive) == 0;
        // Tells the client that no erac row has the file's base name as its id, ignoring case. The
        // file is stored either way.
        const bool notInErac = module == u"ERAC" && xml
                               && ctx.server.firmDb(ctx.firmId, ctx.posGod)
                                      .scalar(QStringLiteral("SELECT 1 FROM erac WHERE lower(id) = lower(?)"),
                                              {QFileInfo(name).completeBaseName()})
                                      .isNull();
        return Reply::ok({{"name", name}, {"module", module}, {"size", form.file.size()}, {"skipped", skipped},
                          {"not_in_erac", notInErac}});
    });

    routes.post(QStringLiteral("/firm/zuv-import/start"), Access::Firm, [jobs](RequestContext& ctx) {
        ctx.requireMainOperator();
        ctx.requireWritable();
        // The same owner test that gives can_import in the status reply; together with the main
        // operator check above it repeats that condition on the server side.
        if (company::firmOwner(ctx.server.central(), ctx.firmId).trimmed() != ctx.userId.trimmed())
            throw HttpError(403, QStringLiteral("Podatke iz ZUV-a prenosi samo glavni operater vlasnika firme."));
        const bool erac = ctx.body().value(QStringLiteral("erac")).toBool();
        const bool zeva = ctx.body().value(QStringLiteral("zeva")).toBool();
        if (!erac && !zeva)
            throw HttpError(400, QStringLiteral("Izaberite eFakture ili eOtpremnice za prenos."));
        // create throws 409 if a transfer for this firm and year is still running, so no second
        // thread starts. The reply returns at once with the id to poll.
        const std::shared_ptr<ImportJob> job = jobs->create(ctx);
        jobs->run(ctx.server, job, erac, zeva);
        return Reply::ok({{"job_id", job->id}});
    });

    routes.get(QStringLiteral("/firm/zuv-import/progress"), Access::Authenticated, [jobs](RequestContext& ctx) {
        const QString id = ctx.query(QStringLiteral("job_id")).trimmed();
        // Jobs in memory come first, since they alone can show a transfer still under way.
        if (const std::shared_ptr<ImportJob> job = jobs->own(ctx, id))
            return Reply::json(jobs->progress(*job));
        // A job of an earlier run of the server, from its record.
        sql::Database& c = ctx.server.central();
        createImportJobsTable(c);
        // Filtered by user and operator like the lookup in memory, so another caller's job id
        // gives 404 here too.
        const auto rows = c.query(QStringLiteral("SELECT result, error FROM zuv_import_jobs WHERE job_id = ? AND user_id = ? "
                                                 "AND oper_id = ?"),
                                  {id, ctx.userId, ctx.operId});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Proces prenosa ne postoji."));
        const QJsonObject result = QJsonDocument::fromJson(rows[0][0].toUtf8()).object();
        const QJsonObject erac = result.value(QStringLiteral("erac")).toObject();
        // A record exists only for a job that ended, so done and 100 percent are fixed.
        QJsonObject reply{{"ok", rows[0][1].isEmpty()}, {"done", true}, {"percent", 100},
                          {"phase_text", rows[0][1].isEmpty() ? QStringLiteral("Prenos je završen.") : rows[0][1]},
                          {"xml2_checked", erac.value(QStringLiteral("xml2_checked"))},
                          {"xml2_updated", erac.value(QStringLiteral("xml2_updated"))},
                          {"xml2_missing", erac.value(QStringLiteral("xml2_missing"))}, {"result", result}};
        reply.insert(QStringLiteral("error"), rows[0][1].isEmpty() ? QJsonValue() : QJsonValue(rows[0][1]));
        return Reply::json(reply);
    });

    // Asked by the job's own caller; honoured before anything is written.
    routes.post(QStringLiteral("/firm/zuv-import/stop"), Access::Authenticated, [jobs](RequestContext& ctx) {
        const std::shared_ptr<ImportJob> job = jobs->own(ctx, text(ctx.body(), "job_id"));
        if (!job)
            throw HttpError(404, QStringLiteral("Proces prenosa ne postoji."));
        // Sets the flag and returns without waiting, so the reply says stopping; whether the job
        // really stopped is shown by a later progress request. On a finished job it has no effect.
        job->stop = true;
        return Reply::ok({{"job_id", job->id}, {"stopping", true}});
    });
}
