/*
 * Opens one SQLite file at a time and funnels all work on it through a single worker thread:
 * public calls queue a job and hand back a QFuture that the job completes. The connection is
 * touched only on that thread, while the strings that describe the open file sit in the shared
 * state under a mutex, so other threads can ask what is open without waiting for queued work.
 * Table definitions must be stored with rememberServerSchema before init, because init builds the
 * tables from them. A non-empty openKey is what marks the database as open; it is cleared before a
 * switch and set again only once the tables exist.
 */
#include "app/local_db/local_db.h"

#include "app/local_db/local_db_maintenance.h"

#include "platform/sql/sifarnik_schema.h"
#include "app/session/app_session.h"
#include "platform/zuv_standard_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zuv {

// ---- the database thread ----

class LocalDb::Worker
{
public:
    Worker()
        : m_thread([this] { loop(); })
    {
    }
    // The stop flag does not discard work: loop() leaves only when the queue is empty, so the join
    // waits for the jobs already posted.
    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void post(std::function<void()> job)
    {
        {
            // The lock covers only the push; notifying after its release lets the woken thread
            // take the mutex at once.
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                // The predicate is tested before the first sleep and after each wake, so a job
                // posted before the thread got here is not missed and a spurious wake does no
                // harm.
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                // An empty queue at this point means m_stop woke the thread; with jobs left, they
                // run first even after the stop.
                if (m_jobs.empty())
                    return;
                // The job is moved out and run after the lock is gone, so other threads can post
                // during a long job, and a job may itself post without deadlock.
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job(); // jobs catch their own failures into their futures
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    // Must stay the last member: the thread starts in the constructor and uses the mutex, the
    // queue and the flag at once, and members are built in the order of their declaration.
    std::thread m_thread;
};

struct LocalDb::State
{
    mutable QMutex mutex;
    // Touched only on the database thread.
    std::unique_ptr<sql::Database> database;
    // Read from any thread under the mutex.
    QString openKey;
    // Optional suffix of the file name, kept in its file-name form; it can change only while
    // openKey is empty.
    QString sessionNamespace;
    // The firm whose definitions schemaDefinitions() returns when it is called without one; init
    // sets it before the new file is opened, so it stays set when that opening fails.
    QString schemaFirm;
    QString registrationId;
    QString dataIdentity;
    QString firmId;
    QString posGod;
    QString path;
    // Goes up when init installs a connection and on each close, so a caller that kept an earlier
    // value can tell that the database was changed under it. An init that finds the same file
    // already open leaves it alone.
    quint64 generation = 0;
    // Keyed by the safeFilePart form of the firm. The definitions are immutable and shared, so a
    // reader keeps its set even after the entry is replaced or cleared.
    QMap<QString, std::shared_ptr<const TableDefs>> serverSchemas;
};

namespace {

const QRegularExpression& identityPattern()
{
    static const QRegularExpression p(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return p;
}

// The typed test comes first; the text search catches a lock reported through another exception
// type. The message is lowered beforehand, so "SQLITE_BUSY" matches too.
bool isLocked(const std::exception& e)
{
    if (const auto* s = dynamic_cast<const sql::SqliteError*>(&e); s && s->isLocked())
        return true;
    const QString text = QString::fromUtf8(e.what()).toLower();
    return text.contains(QLatin1StringView("database is locked")) || text.contains(QLatin1StringView("sqlite_busy"));
}

void createZevaCache(sql::Database& db)
{
    // A table that does not exist yet gives no rows here, so a new file skips the rebuild below.
    const auto info = db.query(QStringLiteral("SELECT name, pk FROM pragma_table_info('zeva_cache')"));
    for (const QStringList& c : info) {
        if (c[0].toLower() == u"auto" && c[1].toInt() > 0) {
            // Older files keyed the cache on auto, which is not unique across boxes.
            sql::Transaction tx(db);
            // CREATE TABLE AS SELECT carries over rows and column names but no key, which is how
            // the uniqueness of auto is removed without losing data. DROP TABLE takes the table's
            // indexes with it, so the index statements have to follow this block.
            db.execute(QStringLiteral("CREATE TABLE zeva_cache_without_auto_key AS SELECT * FROM zeva_cache;"
                                      "DROP TABLE zeva_cache;"
                                      "ALTER TABLE zeva_cache_without_auto_key RENAME TO zeva_cache;"));
            tx.commit();
            break;
        }
    }
    QStringList columns{QStringLiteral("firm_id TEXT NOT NULL"), QStringLiteral("pos_god TEXT NOT NULL"),
                        QStringLiteral("auto TEXT NOT NULL")};
    for (const char* c : {"box", "ei", "broj", "partner", "pib", "datum_izdavanja", "datum_otpreme", "status_raw",
                          "status_text", "tip_text", "sef_id", "dt_last", "dtime", "sifoj", "raw_json"})
        columns.append(QLatin1StringView(c) + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS zeva_cache (") + columns.join(QStringLiteral(", ")) + u')');
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_zeva_cache_box ON zeva_cache (firm_id, pos_god, box, ei);"
                              "CREATE INDEX IF NOT EXISTS ix_zeva_cache_dt_last ON zeva_cache (firm_id, pos_god, dt_last);"
                              "CREATE INDEX IF NOT EXISTS ix_zeva_cache_status ON zeva_cache (firm_id, pos_god, status_text);"));
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so an older cache gets the
    // column here. It must precede the index on sifoj, which would fail without it; SQLite also
    // demands the non-null default when a NOT NULL column is added.
    if (!db.columns(QStringLiteral("zeva_cache")).contains(QStringLiteral("sifoj")))
        db.execute(QStringLiteral("ALTER TABLE zeva_cache ADD COLUMN sifoj TEXT NOT NULL DEFAULT ''"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_zeva_cache_sifoj ON zeva_cache (firm_id, pos_god, sifoj)"));
    // A box filtered by its statuses reads only the rows of those statuses.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_zeva_cache_box_status ON zeva_cache (firm_id, pos_god, box, ei, status_text)"));
}

// Checks the columns first because CREATE INDEX on an absent one raises an error, which would
// abort the whole table setup in init. IF NOT EXISTS goes by the index name alone: a changed
// column list under an old name has no effect on files that already have that index.
void createIndex(sql::Database& db, const QString& name, const QString& table, const QStringList& columns)
{
    const QStringList have = db.columns(table);
    for (const QString& c : columns) {
        if (!have.contains(sifarnik::safeName(c)))
            return; // a missing table or column simply has no index
    }
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                   .arg(sifarnik::safeName(name), sifarnik::safeName(table), columns.join(QStringLiteral(", "))));
}

// Has to run after the tables are made. Which of these tables and columns exist depends on the
// definitions loaded for the firm, and entries that do not fit are passed over by createIndex.
void createUsefulIndexes(sql::Database& db)
{
    struct Ix
    {
        const char* name;
        const char* table;
        QStringList columns;
    };
    const Ix list[] = {
        {"ix_s_pp_naziv", "s_pp", {"naziv"}},           {"ix_s_pp_sifra", "s_pp", {"sifra"}},
        {"ix_s_pp_pib", "s_pp", {"pib"}},               {"ix_s_pp_dt_last", "s_pp", {"dt_last"}},
        {"ix_s_pp_posl_sifpp", "s_pp_posl", {"sifpp"}}, {"ix_s_pp_posl_sifpp_sifra", "s_pp_posl", {"sifpp", "sifra"}},
        {"ix_s_pp_posl_naziv", "s_pp_posl", {"naziv"}}, {"ix_s_roba_naziv", "s_roba", {"naziv"}},
        {"ix_s_roba_sifra", "s_roba", {"sifra"}},       {"ix_s_roba_matbr", "s_roba", {"matbr"}},
        {"ix_s_roba_dt_last", "s_roba", {"dt_last"}},   {"ix_s_mag_sifra", "s_mag", {"sifra"}},
        {"ix_s_mag_naziv", "s_mag", {"naziv"}},         {"ix_zeva_voz_tip", "zeva_voz", {"tip"}},
        {"ix_zeva_voz_tip_sifra", "zeva_voz", {"tip", "sifra"}}, {"ix_zeva_voz_reg_broj", "zeva_voz", {"reg_broj"}},
    };
    for (const Ix& ix : list)
        createIndex(db, QLatin1StringView(ix.name), QLatin1StringView(ix.table), ix.columns);
}

// Runs fn until it succeeds, retrying only lock errors; others leave at once. The pause grows by
// 250 ms per attempt: 250, 500, 750 and so on, which sums to 19.5 s for 12 failed attempts and 9 s
// for 8, besides the time fn itself waits. fn must be repeatable from its start. The sleep blocks
// the calling thread, in init the database thread, so queued jobs wait as well.
template <typename Fn>
void retryLocked(int attempts, Fn fn, const std::function<QString(const QString&)>& finalMessage)
{
    for (int attempt = 1;; ++attempt) {
        try {
            fn();
            return;
        } catch (const std::exception& e) {
            if (!isLocked(e))
                throw;
            QThread::msleep(ulong(250 * attempt));
            if (attempt >= attempts)
                throw AppError(finalMessage(QString::fromUtf8(e.what())));
        }
    }
}


// A database of the same name that an older installation kept beside the program or in its working
// folder is copied to the target the first time, with its write-ahead log, which may hold the last
// commits. The old files stay where they are.
void takeOverOlderDatabase(const QString& target)
{
    // An existing target ends the search, so a copy is taken at most once and newer local data is
    // not overwritten.
    if (QFileInfo::exists(target))
        return;
    const QString name = QFileInfo(target).fileName();
    const QString normalisedTarget = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    // The program's folder is tried before the working folder, and the first one holding the file
    // wins.
    for (const QString& folder : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        const QString candidate = QDir(folder).filePath(name);
        if (QDir::cleanPath(QFileInfo(candidate).absoluteFilePath()) == normalisedTarget || !QFileInfo(candidate).isFile())
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile database(candidate);
        if (!database.copy(target))
            throw AppError(QStringLiteral("Nije uspelo preuzimanje stare lokalne baze: ") + candidate + QStringLiteral(": ")
                           + database.errorString());
        // SQLite looks for the log under the database's own name plus "-wal", so the copy must be
        // named after the target.
        const QString log = candidate + QStringLiteral("-wal");
        if (QFileInfo::exists(log)) {
            QFile wal(log);
            if (!wal.copy(target + QStringLiteral("-wal"))) {
                // Without this removal the next start would find the target, skip the takeover and
                // open a database lacking the commits that were still in the log.
                QFile::remove(target);
                throw AppError(QStringLiteral("Nije uspelo preuzimanje SQLite WAL dnevnika stare baze: ") + log + QStringLiteral(": ")
                               + wal.errorString());
            }
        }
        return;
    }
}

} // namespace

// ---- LocalDb ----

LocalDb& LocalDb::instance()
{
    static LocalDb db;
    return db;
}

LocalDb::LocalDb()
    : m_state(std::make_unique<State>())
    , m_worker(std::make_unique<Worker>())
{
}

// The worker goes first because queued jobs still use the state; destroying the state earlier
// would leave them with a dangling pointer.
LocalDb::~LocalDb()
{
    m_worker.reset(); // finishes queued work, then the connection closes with the state
}

void LocalDb::post(std::function<void()> job)
{
    m_worker->post(std::move(job));
}

// For the database thread only, since the pointer is read without the mutex. It throws between a
// close and the next successful init.
sql::Database& LocalDb::connection()
{
    if (!m_state->database)
        throw AppError(QStringLiteral("LocalDb nije inicijalizovan"));
    return *m_state->database;
}

// Trims, then turns each UTF-16 unit outside ASCII letters, digits, "_" and "-" into "_": " 12/a "
// gives "12_a", and a character stored as a surrogate pair gives two underscores. Text that is
// empty after trimming becomes "default", so the result is never empty and passes
// identityPattern().
QString LocalDb::safeFilePart(const QString& text)
{
    QString out = text.trimmed();
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            c = u'_';
    }
    return out.isEmpty() ? QStringLiteral("default") : out;
}

// Creates the folder as a side effect, so callers can open a file in it directly. The Qt location
// serves where LOCALAPPDATA is unset or blank.
QString LocalDb::defaultDirectory()
{
    const QString base = qEnvironmentVariable("LOCALAPPDATA").trimmed().isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             : qEnvironmentVariable("LOCALAPPDATA");
    const QString dir = QDir(base).filePath(QStringLiteral("ZUVWEB"));
    QDir().mkpath(dir);
    return dir;
}

// Without a registration the files lie directly in the default folder; with one, each registration
// has its own subfolder. The id becomes part of a path, so only 64 lowercase hex digits are
// accepted, which leaves no room for separators or dots.
QString LocalDb::registrationDirectory(const QString& registrationId)
{
    if (registrationId.isEmpty())
        return defaultDirectory();
    static const QRegularExpression idPattern(QStringLiteral("^[a-f0-9]{64}$"));
    if (!idPattern.match(registrationId).hasMatch())
        throw AppError(QStringLiteral("Neispravna registracija."));
    const QString dir = QDir(defaultDirectory()).filePath(QStringLiteral("registrations/") + registrationId + QStringLiteral("/databases"));
    QDir().mkpath(dir);
    return dir;
}

// The only names ensureLookupDictionary accepts; the comparison there is case-sensitive.
const QStringList& LocalDb::lookupOnlyTables()
{
    static const QStringList list{"s_obj", "s_s1", "s_s2", "s_s3", "s_gr", "s_rn", "s_amg", "s_rvg",
                                  "s_cen", "s_gs", "s_sub", "s_sd", "s_kl", "s_ks", "s_zr", "s_aop"};
    return list;
}

// Brings one table in line with its definition: creates it when missing, drops and recreates it
// when its key changed, and otherwise adds the columns it lacks. Columns that the definition no
// longer names stay in place. Each column is text with an empty default, so rows written before a
// column existed read as "".
void LocalDb::createTableFromDef(sql::Database& db, const TableDef& def)
{
    const QString table = sifarnik::safeName(def.name);
    QStringList wanted;
    for (const FieldDef& f : def.fields) {
        const QString name = sifarnik::safeName(f.name);
        // Names are compared after safeName, since two fields that end up with the same name would
        // make CREATE TABLE fail. raw_json is held back and appended once, as the last column.
        if (name != u"raw_json" && !wanted.contains(name))
            wanted.append(name);
    }
    wanted.append(QStringLiteral("raw_json"));
    QStringList clauses;
    for (const QString& c : wanted)
        clauses.append(c + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
    // Rows are keyed on the record key the server sends: a legacy index need not be unique, and a
    // key on it would drop distinct rows.
    const QString key = sifarnik::recordKeyField(def);
    if (!key.isEmpty())
        clauses.append(QStringLiteral("PRIMARY KEY (") + key + u')');
    // A copy made while the list was keyed otherwise (a code list that now keeps several kinds of
    // row under one code, known by their number) would fold those rows into one: it is dropped
    // with its sync state and comes again in full.
    if (!key.isEmpty() && db.tableExists(table)) {
        QString stored;
        for (const QStringList& c : db.query(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            if (c.value(5).toInt() == 1)
                stored = c.value(1).toLower();
        }
        // A stored table without a primary key leaves stored empty and is kept as it is. With
        // sifra stored and broj now wanted, the table is dropped.
        if (!stored.isEmpty() && stored != key.toLower()) {
            db.execute(QStringLiteral("DROP TABLE ") + table);
            // The sync state has to go with the rows: if it stayed, the emptied table would still
            // count as synchronised. Either state table may not exist yet, hence the test before
            // each delete.
            for (const char* state : {"zuv_sif_cache_state", "zuv_sif_delta_state"}) {
                if (db.tableExists(QLatin1String(state)))
                    db.execute(QStringLiteral("DELETE FROM %1 WHERE tab = ?").arg(QLatin1String(state)), {table});
            }
        }
    }
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (\n  ")
               + clauses.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)"));
    // Read after the CREATE, so a table just made has nothing to add and only an older one gets
    // ALTER statements.
    const QStringList have = db.columns(table);
    for (const QString& c : wanted) {
        if (!have.contains(c))
            db.execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + c
                       + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
    }
}

// Only a registered session brings its own identity; otherwise init derives it from the firm. An
// error from localDatabaseIdentity() reaches the caller directly, as no future exists yet.
QFuture<void> LocalDb::initForSession(const AppSession& session)
{
    const bool registered = !session.registrationId.isEmpty();
    return init(session.firmId(), session.posGod,
                registered ? std::optional<QString>(session.localDatabaseIdentity()) : std::nullopt,
                session.registrationId);
}

// Opens the file for a firm and year on the database thread, closing the previous one. Firm "12"
// and year "2024" without identity or namespace give the stem "12_2024", the file
// "tarn_app_12_2024.db" and the key "|12_2024"; a namespace "b" makes the stem "12_2024_b".
// Failures inside the job arrive through the future.
QFuture<void> LocalDb::init(const QString& firmId, const QString& posGod, const std::optional<QString>& dataIdentity,
                            const QString& registrationId)
{
    // Shared because QPromise can only be moved, while a std::function needs a copyable capture.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    post([this, promise, firmId, posGod, dataIdentity, registrationId] {
        try {
            State& s = *m_state;
            const QString firmPart = safeFilePart(firmId);
            const QString yearPart = safeFilePart(posGod);
            const QString identity = dataIdentity ? *dataIdentity : firmPart;
            // Checked before anything is closed, so a bad identity leaves the current database
            // open. A given identity is refused rather than altered, unlike the firm and year,
            // which safeFilePart rewrites.
            if (!identityPattern().match(identity).hasMatch())
                throw AppError(QStringLiteral("Neispravna oznaka baze."));
            QString ns;
            {
                QMutexLocker lock(&s.mutex);
                ns = s.sessionNamespace;
            }
            const QString stem = identity + u'_' + yearPart + (ns.isEmpty() ? QString() : u'_' + ns);
            const QString key = registrationId + u'|' + stem;
            {
                QMutexLocker lock(&s.mutex);
                // The same file is already open: the future finishes without touching the
                // connection, the tables or the generation. Definitions loaded since then
                // therefore reach the tables only through a later real opening.
                if (s.database && s.openKey == key)
                    return promise->finish();
            }
            // Also throws on a malformed registration before the current connection is dropped in
            // the next step.
            const QString folder = registrationDirectory(registrationId);
            s.database.reset();
            {
                QMutexLocker lock(&s.mutex);
                // From here until the end of a successful opening isOpen() answers false, so a
                // failure further down leaves the state closed rather than pointing at the old
                // file.
                s.openKey.clear();
                s.schemaFirm = firmPart;
            }
            const QString path = QDir(folder).filePath(QStringLiteral("tarn_app_") + stem + QStringLiteral(".db"));
            // Older files are looked for under the plain name only, so a registered or namespaced
            // database does not inherit one.
            if (registrationId.isEmpty() && ns.isEmpty())
                takeOverOlderDatabase(path);
            std::unique_ptr<sql::Database> db;
            retryLocked(
                12,
                [&] {
                    // Each attempt starts with a new connection, so nothing half configured is
                    // carried into the next one.
                    db = std::make_unique<sql::Database>(path);
                    db->execute(QStringLiteral("PRAGMA busy_timeout = 15000"));
                    db->execute(QStringLiteral("PRAGMA journal_mode=WAL"));
                    // A local copy can always be fetched again: no fsync per commit, a larger cache.
                    db->execute(QStringLiteral("PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY"));
                },
                [&](const QString& last) {
                    return QStringLiteral("Lokalna SQLite baza je zaključana i nije se oslobodila. Zatvorite aplikaciju "
                                          "i pokušajte ponovo. Baza: ")
                           + path + QStringLiteral(". Detalj: ") + last;
                });
            // Throws LocalDbDefinitionsMissing when no definitions are stored for this firm; the
            // new connection is then released and the state stays closed.
            const auto schema = schemaDefinitions(firmPart);
            try {
                retryLocked(
                    8,
                    [&] {
                        // Tables, indexes and version are committed together, so a lock met
                        // halfway does not leave a partly built schema behind, and the next
                        // attempt repeats the whole sequence.
                        sql::Transaction tx(*db);
                        createZevaCache(*db);
                        for (const TableDef& def : *schema)
                            createTableFromDef(*db, def);
                        createUsefulIndexes(*db);
                        // Only ever raised: a file marked with a higher version keeps its number.
                        if (db->userVersion() < kSchemaVersion)
                            db->setUserVersion(kSchemaVersion);
                        tx.commit();
                    },
                    [&](const QString& last) {
                        return QStringLiteral("Lokalna SQLite baza je zaključana prilikom provere/kreiranja tabela. "
                                              "Zatvorite aplikaciju i pokušajte ponovo. Detalj: ")
                               + last;
                    });
            } catch (...) {
                // A file whose tables could not be made is never left open as if it were ready.
                db.reset();
                throw;
            }
            // The connection moves into the state only after its tables are committed. It needs no
            // mutex, as only this thread touches it; the descriptive fields below do, and changing
            // them under one lock keeps readers from seeing a mix of two databases.
            s.database = std::move(db);
            QMutexLocker lock(&s.mutex);
            s.openKey = key;
            s.registrationId = registrationId;
            s.dataIdentity = identity;
            s.firmId = firmId;
            s.posGod = posGod;
            s.path = path;
            ++s.generation;
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Takes its place in the queue, so jobs posted earlier still find the connection open and later
// ones do not.
QFuture<void> LocalDb::close()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    post([this, promise] {
        closeOnWorker();
        promise->finish();
    });
    return future;
}

// Call only on the database thread. The firm, year and path keep their old values, which is why
// readers test openKey before using them. The generation rises even if nothing was open.
void LocalDb::closeOnWorker()
{
    m_state->database.reset();
    QMutexLocker lock(&m_state->mutex);
    m_state->openKey.clear();
    ++m_state->generation;
}

void LocalDb::setSessionNamespace(const QString& value)
{
    // An empty value must stay empty, meaning no suffix; safeFilePart would turn it into "default"
    // and so select another file.
    const QString ns = value.isEmpty() ? QString() : safeFilePart(value);
    QMutexLocker lock(&m_state->mutex);
    // Setting the value already in force is allowed while a database is open; only a real change
    // is refused, because the open file's name was built from the old one.
    if (ns == m_state->sessionNamespace)
        return;
    if (!m_state->openKey.isEmpty())
        throw AppError(QStringLiteral("Namespace se bira pre otvaranja lokalne baze."));
    m_state->sessionNamespace = ns;
}

bool LocalDb::isOpen() const
{
    QMutexLocker lock(&m_state->mutex);
    return !m_state->openKey.isEmpty();
}

// Compares the firm and year as they were passed to init, not their file-name forms.
bool LocalDb::matchesContext(const QString& firmId, const QString& posGod) const
{
    QMutexLocker lock(&m_state->mutex);
    return !m_state->openKey.isEmpty() && m_state->firmId == firmId && m_state->posGod == posGod;
}

// Stricter than matchesContext: the registration and identity must agree too, with the identity
// derived the same way as in init. A session that cannot supply its identity counts as no match.
bool LocalDb::matchesSession(const AppSession& session) const
{
    if (!matchesContext(session.firmId(), session.posGod))
        return false;
    QString identity;
    try {
        identity = session.registrationId.isEmpty() ? safeFilePart(session.firmId()) : session.localDatabaseIdentity();
    } catch (const AppError&) {
        return false;
    }
    // Taken only now because matchesContext locks the same non-recursive mutex; holding it across
    // that call would deadlock.
    QMutexLocker lock(&m_state->mutex);
    return m_state->registrationId == session.registrationId && m_state->dataIdentity == identity;
}

quint64 LocalDb::openGeneration() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->generation;
}

QString LocalDb::databasePath() const
{
    QMutexLocker lock(&m_state->mutex);
    // The stored path outlives a close, so it is returned only while a database is open.
    return m_state->openKey.isEmpty() ? QString() : m_state->path;
}

// Without an argument it answers for the firm of the last init that got as far as closing the old
// file. An empty set counts as missing. The returned pointer stays valid after
// clearServerSchemas().
std::shared_ptr<const TableDefs> LocalDb::schemaDefinitions(const std::optional<QString>& firmId) const
{
    QMutexLocker lock(&m_state->mutex);
    const QString firm = firmId ? safeFilePart(*firmId) : m_state->schemaFirm;
    const auto it = m_state->serverSchemas.constFind(firm);
    if (it == m_state->serverSchemas.constEnd() || (*it)->isEmpty())
        throw LocalDbDefinitionsMissing(QStringLiteral("Nije učitan sinhronizovani SYS/BASE_SQL.INI za firmu ") + firm
                                        + QStringLiteral(". Ponovite prijavu i sinhronizaciju."));
    return *it;
}

void LocalDb::rememberServerSchema(const QString& firmId, const QString& baseSqlText)
{
    // Parsed and checked before the lock, so readers are not held up and a faulty text leaves the
    // earlier definitions in force. The erac table serves as the sign of a usable text.
    auto parsed = std::make_shared<const TableDefs>(BaseSqlParser::parse(baseSqlText));
    if (parsed->isEmpty() || !parsed->contains(QStringLiteral("erac")))
        throw AppError(QStringLiteral("BASE_SQL.INI nema ispravnu definiciju ERAC tabele."));
    QMutexLocker lock(&m_state->mutex);
    m_state->serverSchemas.insert(safeFilePart(firmId), std::move(parsed));
}

// Affects later lookups only: the open database and definitions already handed out stay as they
// are, but a new opening needs rememberServerSchema again.
void LocalDb::clearServerSchemas()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->serverSchemas.clear();
}

// ---- maintenance ----

QStringList LocalDb::existingDatabaseFiles(const QString& firmId, const QString& dataIdentity, const QString& registrationId)
{
    // Only the program's own data folder: a file of the same name elsewhere (the current folder,
    // beside the executable) is never picked up as this firm's data.
    return LocalDbMaintenance::existingFiles(registrationDirectory(registrationId), dataIdentity.isEmpty() ? firmId : dataIdentity);
}

QFuture<QList<LocalDbCheckResult>> LocalDb::checkDatabaseFiles(const QStringList& files, const QString& baseSqlText,
                                                               std::function<void(const QString&)> status)
{
    // Parsed on the caller's thread, so a faulty text throws here, before the open database is
    // closed. These definitions serve this check alone and do not replace the remembered ones.
    auto defs = std::make_shared<TableDefs>(BaseSqlParser::parse(baseSqlText));
    if (defs->isEmpty() || !defs->contains(QStringLiteral("erac")))
        throw AppError(QStringLiteral("BASE_SQL.INI nema ispravnu definiciju ERAC tabele."));
    auto promise = std::make_shared<QPromise<QList<LocalDbCheckResult>>>();
    auto future = promise->future();
    promise->start();
    post([this, promise, files, defs, status] {
        // The open database is closed first, since it may be among the files to check. It is not
        // reopened afterwards; the caller has to run init again.
        closeOnWorker();
        promise->addResult(LocalDbMaintenance::checkFiles(files, *defs, status));
        promise->finish();
    });
    return future;
}

QFuture<QMap<QString, int>> LocalDb::clearModuleCaches(bool clearZeva, bool clearErac, const QString& firmId,
                                                       const QString& posGod)
{
    // Nothing to clear gives a finished future with an empty map, even when no database is open,
    // because this test precedes the context check.
    if (!clearZeva && !clearErac)
        return QtFuture::makeReadyFuture(QMap<QString, int>());
    if (!matchesContext(firmId, posGod))
        throw AppError(QStringLiteral("Lokalna baza više nije aktivna za izabranu firmu i godinu."));
    return run([clearZeva, clearErac](sql::Database& db) { return LocalDbMaintenance::clearModuleCaches(db, clearZeva, clearErac); });
}

QFuture<void> LocalDb::ensureFiskFromWebSchema(const QList<QJsonObject>& columns)
{
    // The columns are captured by value, as the job runs after this call may have returned.
    return run([columns](sql::Database& db) { LocalDbMaintenance::createFiskTable(db, columns); });
}

QFuture<void> LocalDb::ensureLookupDictionary(const QString& table)
{
    if (!lookupOnlyTables().contains(table))
        throw AppError(QStringLiteral("Nepoznat dodatni šifarnik: ") + table);
    const auto defs = schemaDefinitions();
    const TableDef* def = defs->find(table);
    if (!def)
        throw AppError(QStringLiteral("Nema definicije za ") + table + QStringLiteral(" u BASE_SQL.INI."));
    // def points into the set owned by defs, so both are captured: the shared pointer keeps the
    // definition alive until the job has run, even if the stored schemas are replaced meanwhile.
    return run([defs, def](sql::Database& db) { createTableFromDef(db, *def); });
}

} // namespace zuv
