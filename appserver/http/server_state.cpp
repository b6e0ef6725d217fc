/*
 * Keeps what outlives a single request: the central database, one database file per firm and year,
 * the sessions and the planned test faults. Every thread works on its own SQLite connections,
 * opened on first use, while the maps shared between threads are guarded by mutexes. Sessions live
 * in a table and in a memory copy that answers most checks; changes go to the table first and then
 * to memory. A running tick orders those memory changes, so that a slow table read cannot bring
 * back a session removed meanwhile. The constructor must finish before other threads use the
 * object, as it creates the tables and parses the schema they rely on.
 */
#include "appserver/http/server_state.h"
#include "appserver/http/data_folder.h"

#include "platform/sql/sifarnik_schema.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/http_server.h"
#include "appserver/http/zuv_server_routes.h"
#include "appserver/http/code_list_tables.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <mutex>

namespace zuv::appserver {

namespace {
QString readBaseSql(const QString& dataDir)
{
    // A data folder may carry its own definitions (tests widen tables that way); else the built-in.
    QFile own(QDir(dataDir).filePath(QStringLiteral("BASE_SQL.INI")));
    // An own file that exists but cannot be opened is treated like a missing one, and the built-in
    // definitions are used.
    if (own.open(QIODevice::ReadOnly))
        return QString::fromUtf8(own.readAll());
    QFile builtIn(QStringLiteral(":/zuv_server/BASE_SQL.INI"));
    if (!builtIn.open(QIODevice::ReadOnly))
        throw std::runtime_error("built-in BASE_SQL.INI is missing");
    return QString::fromUtf8(builtIn.readAll());
}

// Writers of one file wait for each other. SQLite's own busy wait sleeps longer and longer (up to
// 100 ms at a time) while the lock is held for a millisecond or two; with many writers that sleep,
// not the work, was the time of a request. This handler retries every millisecond for the same 15 s.
int shortBusyWait(void*, int attempts)
{
    // SQLite passes the number of earlier calls for the same lock, and a return of 0 makes the
    // waiting statement fail as busy. The first 50 waits take 0.2 ms each, 10 ms together, and the
    // other 14950 take 1 ms each, which gives about 15 s.
    if (attempts >= 15000)
        return 0;
    QThread::usleep(attempts < 50 ? 200 : 1000);
    return 1;
}

// A busy handler belongs to one connection and replaces any busy timeout set on it before, so this
// has to run for each newly opened connection.
void waitBriefly(sql::Database& db)
{
    sqlite3_busy_handler(db.handle(), shortBusyWait, nullptr);
}

} // namespace

// The table and the memory copy know a session only by this hash, so neither holds a token that
// could be used to sign in. The hash has no salt: the same token must always give the same text,
// because it serves as the lookup key.
QString hashToken(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Every field becomes a text column that is empty by default, followed by the revision number of
// the row. A definition with fields sifra and naziv and the key sifra gives two text columns, _rev
// and a primary key on sifra. Without a key field the table gets no primary key, so equal rows may
// stand side by side.
QString serverTableSql(const TableDef& def)
{
    QStringList columns;
    for (const FieldDef& f : def.fields)
        columns.append(sifarnik::safeName(f.name) + QStringLiteral(" TEXT NOT NULL DEFAULT ''"));
    columns.append(QStringLiteral("_rev INTEGER NOT NULL DEFAULT 0"));
    const QString key = sifarnik::recordKeyField(def);
    if (!key.isEmpty())
        columns.append(QStringLiteral("PRIMARY KEY (") + key + u')');
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + sifarnik::safeName(def.name) + QStringLiteral(" (")
           + columns.join(QStringLiteral(", ")) + u')';
}

// The throttle is built from the loaded settings. Members are initialised in the order of their
// declaration, so m_config, m_settings and m_throttle must stay in that order in the class.
ServerState::ServerState(ServerConfig config)
    : m_config(std::move(config))
    , m_settings(ServerSettings::load(m_config.dataDir))
    , m_throttle(m_settings)
{
    QDir().mkpath(m_config.dataDir);
    // Everything in the data folder is the server's own: its firms' books as much as the passwords.
    restrictDataFolder(m_config.dataDir);
    sql::Database& db = central();
    // The journal mode is stored in the database file, so setting it once here covers the
    // connections other threads open later. With a write-ahead log, readers go on while one writer
    // works.
    db.execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    // The tables must exist before the next two calls, which work on this database, and the
    // session counter is read while loading.
    createCentralTables(db);
    removeUnfinishedYears(m_config.dataDir, db);
    loadLiveSessions(db);
    m_baseSqlText = readBaseSql(m_config.dataDir);
    // createFirmTables walks this schema, so it has to be filled before the first firm database is
    // opened.
    m_schema = BaseSqlParser::parse(m_baseSqlText);
}

ServerState::~ServerState()
{
    // The other threads' connections close when their threads end; this thread's close now.
    m_threadDbs.setLocalData(nullptr);
}

// The thread storage owns the object and deletes it when its thread ends, which closes that
// thread's connections. A reference from here must therefore never be handed to another thread.
ServerState::ThreadDatabases& ServerState::threadDatabases()
{
    if (!m_threadDbs.hasLocalData())
        m_threadDbs.setLocalData(new ThreadDatabases);
    return *m_threadDbs.localData();
}

std::unique_ptr<sql::Database> ServerState::openCentral() const
{
    const QString path = QDir(m_config.dataDir).filePath(QStringLiteral("central.db"));
    // The central database holds every user's password hashes: it is made readable by the
    // server's own user alone before SQLite first writes it (its journal files take its mode).
    if (!QFile::exists(path)) {
        // This leaves an empty file, which SQLite accepts as a new database. It gives the
        // permissions below something to apply to before any data is written.
        QFile made(path);
        if (!made.open(QIODevice::WriteOnly))
            throw std::runtime_error("the central database cannot be created in the data folder");
    }
    // Log files left by an earlier run may exist already, so they are restricted as well and not
    // only the main file.
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (QFile::exists(file))
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    auto db = std::make_unique<sql::Database>(path);
    waitBriefly(*db);
    // Unlike the journal mode, this setting lasts only as long as the connection and is repeated
    // at each opening. With the write-ahead log, a power cut may lose the latest commits but does
    // not damage the database.
    db->execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return db;
}

sql::Database& ServerState::central()
{
    ThreadDatabases& mine = threadDatabases();
    if (!mine.central)
        mine.central = openCentral();
    return *mine.central;
}

void ServerState::createCentralTables(sql::Database& db)
{
    // Runs at every start, so each statement must tolerate what is already there. session_changes
    // holds a single row, and the triggers raise its number for each session row updated or
    // deleted, through whichever connection: releasing three sessions adds 3. Inserts are not
    // counted, because session() finds an unknown token in the table by itself. reconcileSessions
    // compares this number with the one it saw last.
    db.execute(QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS users(user_id TEXT PRIMARY KEY, user_name TEXT NOT NULL DEFAULT '',
  naziv TEXT NOT NULL DEFAULT '', pib TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS operators(user_id TEXT NOT NULL, oper_id TEXT NOT NULL,
  user_name TEXT NOT NULL DEFAULT '', fullname TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',
  apl TEXT NOT NULL DEFAULT '', password_hash TEXT NOT NULL DEFAULT '', PRIMARY KEY(user_id, oper_id));
CREATE TABLE IF NOT EXISTS firms(firm_id TEXT PRIMARY KEY, naziv TEXT NOT NULL DEFAULT '',
  pib TEXT NOT NULL DEFAULT '', mb TEXT NOT NULL DEFAULT '', adresa TEXT NOT NULL DEFAULT '',
  mesto TEXT NOT NULL DEFAULT '', tel TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',
  web TEXT NOT NULL DEFAULT '', route TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS firm_years(firm_id TEXT NOT NULL, year TEXT NOT NULL, PRIMARY KEY(firm_id, year));
CREATE TABLE IF NOT EXISTS firm_access(user_id TEXT NOT NULL, oper_id TEXT NOT NULL, firm_id TEXT NOT NULL,
  apl TEXT NOT NULL DEFAULT '', readonly INTEGER NOT NULL DEFAULT 0, rights TEXT NOT NULL DEFAULT '{}',
  local_number TEXT NOT NULL DEFAULT '', PRIMARY KEY(user_id, oper_id, firm_id));
CREATE TABLE IF NOT EXISTS sessions(token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, oper_id TEXT NOT NULL,
  device_id TEXT NOT NULL DEFAULT '', device_name TEXT NOT NULL DEFAULT '',
  device_platform TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL, expires INTEGER NOT NULL,
  released INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS session_changes(n INTEGER NOT NULL);
INSERT INTO session_changes(n) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM session_changes);
CREATE TRIGGER IF NOT EXISTS sessions_updated AFTER UPDATE ON sessions BEGIN UPDATE session_changes SET n = n + 1; END;
CREATE TRIGGER IF NOT EXISTS sessions_deleted AFTER DELETE ON sessions BEGIN UPDATE session_changes SET n = n + 1; END;
CREATE TABLE IF NOT EXISTS schema_state(firm_id TEXT PRIMARY KEY, blocked INTEGER NOT NULL DEFAULT 0,
  failed INTEGER NOT NULL DEFAULT 0, can_retry INTEGER NOT NULL DEFAULT 0, message TEXT NOT NULL DEFAULT '',
  diagnostic TEXT NOT NULL DEFAULT '', server_restarting INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tickets(ticket_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, oper_id TEXT NOT NULL,
  firm_id TEXT NOT NULL, server_id TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS operator_bans(user_id TEXT NOT NULL, oper_id TEXT NOT NULL, firm_id TEXT NOT NULL,
  kind TEXT NOT NULL, code TEXT NOT NULL, PRIMARY KEY(user_id, oper_id, firm_id, kind, code));
)"));
    // The supervisor's columns came after the first servers: added to a central database that lacks them.
    // A user's allowed letters stay null until set, so that the console tells "not set" from "none".
    const QStringList operatorColumns = db.columns(QStringLiteral("operators"));
    // SQLite has no "add column if not exists", so the present columns are read first. A NOT NULL
    // column can be added to a filled table only with a default that is not null.
    if (!operatorColumns.contains(QStringLiteral("readonly")))
        db.execute(QStringLiteral("ALTER TABLE operators ADD COLUMN readonly INTEGER NOT NULL DEFAULT 0"));
    if (!operatorColumns.contains(QStringLiteral("level")))
        db.execute(QStringLiteral("ALTER TABLE operators ADD COLUMN level TEXT NOT NULL DEFAULT ''"));
    if (!db.columns(QStringLiteral("users")).contains(QStringLiteral("apl")))
        db.execute(QStringLiteral("ALTER TABLE users ADD COLUMN apl TEXT"));
    // The firm's settings: the rest of its master data, the state service keys (sealed), the e-dispatch demo
    // and article-linking switches, its owner and the revision every save counts up.
    const QStringList firmColumns = db.columns(QStringLiteral("firms"));
    for (const char* column : {"jbkjs", "kontakt", "api_erac", "api_erac_demo", "api_zeva", "api_zeva_demo", "zeva_demo",
                               "erac_auto_povezivanje", "erac_prema_barkodu", "vlasnik_id"}) {
        if (!firmColumns.contains(QLatin1StringView(column)))
            db.execute(QStringLiteral("ALTER TABLE firms ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(QLatin1StringView(column)));
    }
    if (!firmColumns.contains(QStringLiteral("rev")))
        db.execute(QStringLiteral("ALTER TABLE firms ADD COLUMN rev INTEGER NOT NULL DEFAULT 0"));
}

// The id becomes a folder name in firmDbPath. The pattern lets no slash or dot through, so an id
// cannot lead out of the firms folder.
bool ServerState::validFirmId(const QString& firmId)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{5}$"));
    return pattern.match(firmId).hasMatch();
}

bool ServerState::validYear(const QString& year)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}$"));
    return pattern.match(year).hasMatch();
}

// Returns this thread's connection to one firm year, creating the file and its tables when needed.
// The reference stays good only until the year is removed and this thread asks for it again, so
// callers should fetch it anew and not keep it.
sql::Database& ServerState::firmDb(const QString& firmId, const QString& year)
{
    if (!validFirmId(firmId) || !validYear(year))
        throw std::invalid_argument("invalid firm or year");
    const QString key = firmId + u'/' + year;
    ThreadDatabases& mine = threadDatabases();
    auto& firms = mine.firms;
    quint64 removals = 0;
    {
        QMutexLocker lock(&m_firmSetupMutex);
        // The removal count is taken before the file is opened. If another thread removes the year
        // during the opening, the stored count is already behind and the next call opens the file
        // afresh.
        removals = m_firmRemovals.value(key);
    }
    auto it = firms.find(key);
    if (it != firms.end()) {
        // A connection to a file removed since it was opened is dropped.
        if (mine.firmGenerations[key] == removals)
            return *it->second;
        // Dropping the entry closes the old connection. Example: the file was opened at count 0
        // and another thread removed the year, making it 1; here 0 differs from 1, so the
        // connection to the deleted file goes and a new one is made.
        firms.erase(it);
    }
    mine.firmGenerations[key] = removals;
    const QString path = firmDbPath(firmId, year);
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto db = std::make_unique<sql::Database>(path);
    waitBriefly(*db);
    db->execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    {
        // The first connection of the process makes the tables; the others find them.
        QMutexLocker lock(&m_firmSetupMutex);
        // The lock is held while the tables are made, so a second thread waits and then finds them
        // complete. The key is noted only after success: if creation throws, the next connection
        // tries again.
        if (!m_firmsSetUp.contains(key)) {
            db->execute(QStringLiteral("PRAGMA journal_mode=WAL"));
            createFirmTables(*db);
            m_firmsSetUp.insert(key);
        }
    }
    return *firms.emplace(key, std::move(db)).first->second;
}

// Firm "00001" and year "2025" give firms/00001/2025.db under the data folder. Nothing is checked
// here; firmDb and removeFirmDb validate both parts first.
QString ServerState::firmDbPath(const QString& firmId, const QString& year) const
{
    return QDir(m_config.dataDir).filePath(QStringLiteral("firms/") + firmId + u'/' + year + QStringLiteral(".db"));
}

void ServerState::removeFirmDb(const QString& firmId, const QString& year)
{
    if (!validFirmId(firmId) || !validYear(year))
        throw std::invalid_argument("invalid firm or year");
    const QString key = firmId + u'/' + year;
    {
        QMutexLocker lock(&m_firmSetupMutex);
        // Raising the count makes other threads drop their connections the next time they ask for
        // this year. Forgetting the set-up mark lets a new file of the same name get its tables.
        ++m_firmRemovals[key];
        m_firmsSetUp.remove(key);
    }
    // Only the calling thread's connection can be closed from here, and it is closed before the
    // files are deleted. A reference the caller got from firmDb for this year is invalid from now
    // on.
    threadDatabases().firms.erase(key);
    const QString path = firmDbPath(firmId, year);
    // The log files belong to the old database and must not be left beside a new one of the same
    // name.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
}

// Holding is only a mark that other code asks about through yearHeld; firmDb opens a held year all
// the same. It is a set and not a counter, so one release ends the hold however often the year was
// held.
void ServerState::holdYear(const QString& firmId, const QString& year)
{
    QMutexLocker lock(&m_heldMutex);
    m_heldYears.insert(firmId + u'/' + year);
}

void ServerState::releaseYear(const QString& firmId, const QString& year)
{
    QMutexLocker lock(&m_heldMutex);
    m_heldYears.remove(firmId + u'/' + year);
}

bool ServerState::yearHeld(const QString& firmId, const QString& year) const
{
    QMutexLocker lock(&m_heldMutex);
    return m_heldYears.contains(firmId + u'/' + year);
}

// Brings a firm year up to the current definitions, whether the file is new or old. The main part
// runs in one transaction, so a failure midway leaves the file as it was.
void ServerState::createFirmTables(sql::Database& db)
{
    sql::Transaction tx(db);
    // INSERT OR IGNORE keeps the revision counter of an existing year. Starting again from 0 would
    // give new changes numbers that were already used.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zuv_meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
        "INSERT OR IGNORE INTO _zuv_meta(key, value) VALUES('rev', 0);"
        "CREATE TABLE IF NOT EXISTS _zuv_deleted(tab TEXT NOT NULL, rev INTEGER NOT NULL, key_json TEXT NOT NULL);"
        "CREATE INDEX IF NOT EXISTS ix_zuv_deleted ON _zuv_deleted(tab, rev);"
        "CREATE TABLE IF NOT EXISTS _zuv_roba_details(sifra TEXT PRIMARY KEY, normativ TEXT NOT NULL DEFAULT '[]',"
        " regbr TEXT NOT NULL DEFAULT '', min_kol TEXT NOT NULL DEFAULT '');"));
    // The article's minimum quantity came after the first firms: added to a year that lacks it.
    if (!db.columns(QStringLiteral("_zuv_roba_details")).contains(QStringLiteral("min_kol")))
        db.execute(QStringLiteral("ALTER TABLE _zuv_roba_details ADD COLUMN min_kol TEXT NOT NULL DEFAULT ''"));
    // An existing table is not altered by CREATE TABLE IF NOT EXISTS, so fields added to the
    // definitions later are appended one by one. Columns that left the definitions stay with their
    // data.
    for (const TableDef& def : m_schema) {
        db.execute(serverTableSql(def));
        const QStringList have = db.columns(def.name);
        for (const FieldDef& f : def.fields) {
            if (!have.contains(f.name))
                db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT NOT NULL DEFAULT ''").arg(def.name, f.name));
        }
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1__rev ON %1(_rev)").arg(def.name));
        // Codes and a partner's numbers are looked up without their alignment blanks: an index of
        // the same expression answers them without reading the whole list.
        for (const char* field : {"sifra", "pib", "matbr"}) {
            // SQLite uses such an index only when the query contains the same expression, as in
            // trim(sifra) = '12'. A plain comparison of sifra does not profit from it.
            if (def.field(QString::fromLatin1(field)))
                db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1__trim_%2 ON %1(trim(%2))").arg(def.name, QLatin1StringView(field)));
        }
    }
    // The lists below are handled after the commit, so a failure there keeps the tables made
    // above. firmDb has not marked the year as set up by then, and its next opening runs
    // everything again.
    tx.commit();
    // Code lists whose kinds of row share codes: rows are known by their number.
    for (const QString& table : numberedCodeListTables())
        ensureNumberedCodeListTable(db, table);
}

// The write lock waits for calls in progress. Once an empty function has been set, no earlier call
// is still running and later ones are answered with 503.
void ServerState::setLocalCall(LocalCall call)
{
    QWriteLocker lock(&m_localCallLock);
    m_localCall = std::move(call);
}

// The read lock is held for the whole call, so several calls can run side by side. The called
// function must not reach setLocalCall, which would wait for this very lock.
Reply ServerState::localCall(const HttpRequest& request)
{
    QReadLocker lock(&m_localCallLock);
    if (!m_localCall)
        return Reply::error(503, QStringLiteral("Server se zaustavlja."));
    return m_localCall(request);
}

// Raising and reading happen in one statement, so two writers cannot get the same number. Inside a
// transaction that is rolled back, the number goes back too. The result is 0 when the counter row
// is missing.
qint64 ServerState::nextRevision(sql::Database& db)
{
    const auto rows = db.query(QStringLiteral("UPDATE _zuv_meta SET value = value + 1 WHERE key = 'rev' RETURNING value"));
    return rows.isEmpty() ? 0 : rows[0][0].toLongLong();
}

qint64 ServerState::currentRevision(sql::Database& db)
{
    return db.scalar(QStringLiteral("SELECT value FROM _zuv_meta WHERE key = 'rev'")).toLongLong();
}

// The plain token exists only in the return value; table and memory get its hash. The row is
// written first, so an insert that throws leaves no session in memory. The new tick marks the
// entry as newer than any table read already under way in reconcileSessions.
QString ServerState::createSession(const QString& userId, const QString& operId, const QString& deviceId,
                                   const QString& deviceName, const QString& devicePlatform)
{
    const QString token = randomToken(32);
    const QString hash = hashToken(token);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    central().execute(QStringLiteral("INSERT INTO sessions(token_hash, user_id, oper_id, device_id, device_name, "
                                      "device_platform, created, expires) VALUES(?,?,?,?,?,?,?,?)"),
                       {hash, userId, operId, deviceId, deviceName, devicePlatform, now, now + kSessionSeconds});
    QMutexLocker lock(&m_sessionMutex);
    m_liveSessions.insert(hash, {SessionRow{userId, operId, deviceId, now + kSessionSeconds}, ++m_sessionTick});
    return token;
}

// Looks in memory first and reads the table only for a token unknown there. Expiry is not tested:
// the row carries its end time, and the caller has to compare it.
std::optional<SessionRow> ServerState::session(const QString& token)
{
    const QString hash = hashToken(token);
    quint64 since = 0;
    {
        QMutexLocker lock(&m_sessionMutex);
        if (const auto it = m_liveSessions.constFind(hash); it != m_liveSessions.cend())
            return it->row;
        // Remembers the state of the ticks before the table is read. If this is 7 and
        // releaseSession sets the removal tick to 8 meanwhile, the check below fails and the row
        // is not kept in memory.
        since = m_sessionTick;
    }
    const auto rows = central().query(QStringLiteral("SELECT user_id, oper_id, device_id, expires FROM sessions "
                                                      "WHERE token_hash = ? AND released = 0"),
                                       {hash});
    if (rows.isEmpty())
        return std::nullopt;
    const SessionRow found{rows[0][0], rows[0][1], rows[0][2], rows[0][3].toLongLong()};
    QMutexLocker lock(&m_sessionMutex);
    // A session removed while the row was read may be this one: the row answers this request only.
    if (m_removalTick <= since)
        m_liveSessions.insert(hash, {found, ++m_sessionTick});
    return found;
}

void ServerState::loadLiveSessions(sql::Database& db)
{
    // The counter is read before the rows, so a change that falls between the two reads is picked
    // up by the next reconcileSessions.
    m_seenSessionChanges = db.scalar(QStringLiteral("SELECT n FROM session_changes")).toLongLong();
    const auto rows = db.query(QStringLiteral("SELECT token_hash, user_id, oper_id, device_id, expires FROM sessions "
                                              "WHERE released = 0 AND expires >= ?"),
                               {QDateTime::currentSecsSinceEpoch()});
    QMutexLocker lock(&m_sessionMutex);
    ++m_sessionTick;
    for (const QStringList& r : rows)
        m_liveSessions.insert(r[0], {SessionRow{r[1], r[2], r[3], r[4].toLongLong()}, m_sessionTick});
}

// Looks only at memory and never waits for the database. A false answer does not prove the session
// dead, since session() may still find it in the table.
bool ServerState::knownLiveSession(const QString& token) const
{
    const QString hash = hashToken(token);
    QMutexLocker lock(&m_sessionMutex);
    const auto it = m_liveSessions.constFind(hash);
    return it != m_liveSessions.cend() && it->row.expires >= QDateTime::currentSecsSinceEpoch();
}

namespace {
// A session extended less than a minute ago is left as it is: no write that would wait for the
// central database's write lock.
constexpr qint64 kExtendAfterSeconds = 60;
} // namespace

bool ServerState::extendedRecently(const QString& token) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString hash = hashToken(token);
    QMutexLocker lock(&m_sessionMutex);
    const auto it = m_liveSessions.constFind(hash);
    // An extension sets the end to its own time plus kSessionSeconds, so this asks whether it
    // happened under 60 seconds ago. For one made at second 1000 the answer is true at 1030 and
    // false from 1060 on.
    return it != m_liveSessions.cend() && it->row.expires >= now && it->row.expires > now + kSessionSeconds - kExtendAfterSeconds;
}

// Moves the end of a session forward in the table and then in memory. The mutex is not held during
// the write, which may wait for the database, so that other threads can go on checking sessions.
void ServerState::extendSession(const QString& token)
{
    const qint64 expires = QDateTime::currentSecsSinceEpoch() + kSessionSeconds;
    const QString hash = hashToken(token);
    {
        QMutexLocker lock(&m_sessionMutex);
        if (const auto it = m_liveSessions.constFind(hash);
            it != m_liveSessions.cend() && it->row.expires > expires - kExtendAfterSeconds)
            return;
    }
    // The condition on released keeps a session that was signed out from coming back to life.
    const int changed = central().execute(QStringLiteral("UPDATE sessions SET expires = ? WHERE token_hash = ? AND released = 0"),
                                          {expires, hash});
    QMutexLocker lock(&m_sessionMutex);
    // Searched again, because the entry may have been removed while the mutex was free.
    const auto it = m_liveSessions.find(hash);
    if (it == m_liveSessions.end())
        return;
    if (changed == 0) {
        // Released or removed meanwhile, by whoever: memory follows the table.
        m_liveSessions.erase(it);
        m_removalTick = ++m_sessionTick;
        return;
    }
    it->row.expires = expires;
    // The new tick protects this end time from a reconcileSessions run that read the older one
    // from the table.
    it->tick = ++m_sessionTick;
}

// Ends every session of this operator on this device and tells whether the table had any. The rows
// are only marked here; sweepSessions deletes them later.
bool ServerState::releaseSession(const QString& userId, const QString& operId, const QString& deviceId)
{
    const bool released = central().execute(QStringLiteral("UPDATE sessions SET released = 1 WHERE user_id = ? AND oper_id = ? "
                                                            "AND device_id = ? AND released = 0"),
                                             {userId, operId, deviceId})
                          > 0;
    QMutexLocker lock(&m_sessionMutex);
    m_liveSessions.removeIf([&](const auto& entry) {
        const SessionRow& s = entry.value().row;
        return s.userId == userId && s.operId == operId && s.deviceId == deviceId;
    });
    // Set even when nothing was found. It stops a session() call that read its row before the
    // update from putting that row back into memory.
    m_removalTick = ++m_sessionTick;
    return released;
}

int ServerState::sweepSessions()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    sql::Database& db = central();
    // A session that ends exactly now is kept, which agrees with the comparison in
    // knownLiveSession. The returned count covers sessions only, not the tickets deleted next.
    const int removed = db.execute(QStringLiteral("DELETE FROM sessions WHERE released = 1 OR expires < ?"), {now});
    db.execute(QStringLiteral("DELETE FROM tickets WHERE expires < ?"), {now});
    QMutexLocker lock(&m_sessionMutex);
    m_liveSessions.removeIf([now](const auto& entry) { return entry.value().row.expires < now; });
    m_removalTick = ++m_sessionTick;
    return removed;
}

// Brings the memory copy in line with changes made to the table by other connections. When the
// counter has not moved, the cost is one small read. Sessions found only in the table are not
// added, because session() loads them on first use.
void ServerState::reconcileSessions()
{
    // One run at a time; a run still going makes the next one unneeded.
    std::unique_lock<QMutex> once(m_reconcileMutex, std::try_to_lock);
    if (!once.owns_lock())
        return;
    sql::Database& db = central();
    // The counter is read before the rows: a change after this read moves it again, and the next
    // run takes that change in.
    const qint64 changes = db.scalar(QStringLiteral("SELECT n FROM session_changes")).toLongLong();
    if (changes == m_seenSessionChanges)
        return;
    quint64 since = 0;
    {
        QMutexLocker lock(&m_sessionMutex);
        since = ++m_sessionTick;
        // Counts as a removal, so a session() call that began before this point does not store a
        // row that may be outdated.
        m_removalTick = since;
    }
    QHash<QString, qint64> inTable;
    for (const QStringList& r : db.query(QStringLiteral("SELECT token_hash, expires FROM sessions WHERE released = 0")))
        inTable.insert(r[0], r[1].toLongLong());
    {
        QMutexLocker lock(&m_sessionMutex);
        for (auto it = m_liveSessions.begin(); it != m_liveSessions.end();) {
            // Set here after the rows were read: newer than what was read.
            if (it->tick > since) {
                ++it;
                continue;
            }
            const auto row = inTable.constFind(it.key());
            // Rows marked as released were left out of the read, so released and deleted sessions
            // both end here.
            if (row == inTable.cend()) {
                it = m_liveSessions.erase(it);
                continue;
            }
            it->row.expires = *row;
            ++it;
        }
    }
    // Stored last: if a read above throws, the old number remains and the next run does the work
    // again.
    m_seenSessionChanges = changes;
}

// Plans a fault for one route under a key such as "GET /path", replacing an earlier one for the
// same route. It is stored whatever the configuration says, but takeFault hands it out only when
// test faults are switched on.
void ServerState::setFault(const QString& method, const QString& path, Fault fault)
{
    QMutexLocker lock(&m_faultMutex);
    m_faults.insert(method.toUpper() + u' ' + path, std::move(fault));
}

void ServerState::clearFaults()
{
    QMutexLocker lock(&m_faultMutex);
    m_faults.clear();
}

int ServerState::faultsLeft(const QString& method, const QString& path) const
{
    QMutexLocker lock(&m_faultMutex);
    const auto it = m_faults.constFind(method.toUpper() + u' ' + path);
    if (it == m_faults.cend())
        return 0;
    // A positive number is the count of uses left, -1 stands for a fault without a limit, and 0
    // above means none is planned.
    return it->times > 0 ? it->times : -1;
}

std::optional<Fault> ServerState::takeFault(const QString& method, const QString& path)
{
    if (!m_config.testFaults)
        return std::nullopt;
    QMutexLocker lock(&m_faultMutex);
    auto it = m_faults.find(method + u' ' + path);
    if (it == m_faults.end())
        return std::nullopt;
    // Copied first, because erasing the entry would destroy it. With times at 2, the first call
    // leaves 1, the second reaches 0 and removes the entry, and the third finds nothing. A fault
    // planned with 0 is not counted down and stays until it is replaced or cleared.
    Fault fault = *it;
    if (it->times > 0 && --it->times == 0)
        m_faults.erase(it);
    return fault;
}

} // namespace zuv::appserver
