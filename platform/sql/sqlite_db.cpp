/*
 * Wraps SQLite connections, statements and transactions in classes that report failures as
 * SqliteError. The helpers that take arguments borrow a compiled statement from the connection's
 * cache and hand it back when their Statement is destroyed, so repeated text need not be parsed
 * again. Statement and Transaction refer to their Database and must not outlive it. Errors raised
 * through Database::fail take their text from the connection handle, so fail has to run before
 * another call on that handle replaces the message.
 */
#include "platform/sql/sqlite_db.h"

#include <QThreadPool>

#include <sqlite3.h>

#include <atomic>

namespace zuv::sql {

// Comparing with the two primary codes is enough because the connection switches extended result
// codes off.
bool SqliteError::isLocked() const
{
    return m_code == SQLITE_BUSY || m_code == SQLITE_LOCKED;
}

// ---- Statement ----

Statement::Statement(Database& db, const QString& sql)
    : m_db(&db)
{
    const QByteArray utf8 = sql.toUtf8();
    // With no tail pointer, only the first statement in the text is compiled and anything after it
    // is ignored. On an error SQLite leaves m_stmt null, so nothing has to be released when fail
    // throws out of the constructor.
    const int rc = sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc, sql);
}

// Taking the statement removes it from the cache, so a nested use of the same text finds nothing
// there and compiles its own copy.
Statement::Statement(Database& db, const QString& sql, Reused)
    : m_db(&db)
    , m_stmt(db.takePrepared(sql))
    , m_reusedSql(sql)
{
    if (m_stmt)
        return;
    const QByteArray utf8 = sql.toUtf8();
    // The persistent flag tells SQLite that the statement will be kept for long, so that it does
    // not tie up the connection's small fast-memory pool.
    const int rc = sqlite3_prepare_v3(db.handle(), utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc, sql);
}

Statement::~Statement()
{
    if (!m_stmt)
        return;
    if (m_reusedSql.isEmpty()) {
        sqlite3_finalize(m_stmt);
        return;
    }
    // A kept statement must not hold a read lock or the previous caller's values while it waits in
    // the cache.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_db->keepPrepared(m_reusedSql, m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt)
    , m_reusedSql(std::move(other.m_reusedSql))
{
    // The null pointer makes the destructor of the moved-from object do nothing; otherwise the
    // statement would be released twice.
    other.m_stmt = nullptr;
}

void Statement::bind(int index, const QString& text)
{
    bindUtf8(index, text.toUtf8());
}

void Statement::bind(int index, QStringView text)
{
    bindUtf8(index, text.toUtf8());
}

void Statement::bindUtf8(int index, const QByteArray& utf8)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the callers pass
    // temporaries. A null QString arrives here as empty bytes and is stored as empty text, not as
    // NULL.
    const int rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        m_db->fail(rc);
}

void Statement::bindStatic(int index, QByteArrayView utf8)
{
    // A null data pointer would bind NULL, so an empty view is pointed at an empty literal to stay
    // empty text.
    const int rc = sqlite3_bind_text(m_stmt, index, utf8.data() ? utf8.data() : "", int(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        m_db->fail(rc);
}

void Statement::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_db->fail(rc);
}

void Statement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        m_db->fail(rc);
}

void Statement::bindVariant(int index, const QVariant& value)
{
    // In Qt 6 a variant holding a null QString is not itself null, so it is bound as empty text.
    // NULL takes an invalid or null variant.
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        bind(index, value.toLongLong());
        return;
    default:
        bind(index, value.toString());
    }
}

void Statement::bindAll(const QVariantList& values)
{
    // List positions start at 0 and SQLite parameters at 1.
    for (int i = 0; i < values.size(); ++i)
        bindVariant(i + 1, values[i]);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The reset ends the failed run and its locks. It reports the same error again on the handle,
    // so fail still finds the right message.
    sqlite3_reset(m_stmt);
    m_db->fail(rc);
}

void Statement::exec()
{
    while (step()) {
    }
    // The bindings are cleared as well: a parameter not bound again before the next run is NULL,
    // not its old value.
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QString Statement::text(int i) const
{
    // The text must be fetched before the byte count, since fetching may convert the value and
    // change its length. NULL gives a null QString and empty text an empty one that is not null, a
    // difference tableExists depends on.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    if (!p)
        return QString();
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i));
}

QByteArrayView Statement::utf8(int i) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    return p ? QByteArrayView(p, sqlite3_column_bytes(m_stmt, i)) : QByteArrayView();
}

qint64 Statement::integer(int i) const
{
    return sqlite3_column_int64(m_stmt, i);
}

bool Statement::isNull(int i) const
{
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

// ---- Database ----

Database::Database(const QString& path, Mode mode)
    : m_path(path)
{
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                             : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // NOMUTEX leaves out the connection's own lock, which is why only one thread at a time may use
    // it.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // Without a handle SQLite says "out of memory"; without the library, that it is missing.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        // A failed open usually still yields a handle. It is closed here because the destructor
        // does not run when a constructor throws, and only after its message has been copied.
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(message + QStringLiteral(" (") + path + QStringLiteral(")"), rc);
    }
    // Keeps results to primary codes: a stale-snapshot failure arrives as SQLITE_BUSY (5), not as
    // its extended form 517, so the equality tests in fail and isLocked match.
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_busy_timeout(m_db, 15000);
}

Database::~Database()
{
    // Cached statements go first, as they belong to this connection. With sqlite3_close_v2, one
    // still open elsewhere delays the real close until it is finalized.
    for (sqlite3_stmt* stmt : std::as_const(m_prepared))
        sqlite3_finalize(stmt);
    if (m_db)
        sqlite3_close_v2(m_db);
}

sqlite3_stmt* Database::takePrepared(const QString& sql)
{
    // Gives nullptr when the text is not cached, which tells the caller to compile it.
    return m_prepared.take(sql);
}

void Database::keepPrepared(const QString& sql, sqlite3_stmt* stmt)
{
    // A statement of the same text used inside another one's rows is the second copy: not kept.
    // Many texts (values written into them) start the collection again rather than grow it.
    if (m_prepared.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    // With 128 texts held, the next new one empties the cache and becomes its only entry.
    // Statements in use are not affected, because they were taken out of it.
    if (m_prepared.size() >= kMaxPrepared) {
        for (sqlite3_stmt* old : std::as_const(m_prepared))
            sqlite3_finalize(old);
        m_prepared.clear();
    }
    m_prepared.insert(sql, stmt);
}

void Database::fail(int rc, const QString& context) const
{
    QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    // SQLite words a lock within a shared cache differently: "database table is locked" becomes
    // "database table is locked (database is locked)", so a search for the fixed words finds both.
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && !message.contains(QLatin1StringView("database is locked")))
        message += QStringLiteral(" (database is locked)");
    if (!context.isEmpty())
        message += QStringLiteral(" [") + context.left(200) + QStringLiteral("]");
    throw SqliteError(message, rc);
}

void Database::execute(const QString& sql)
{
    char* error = nullptr;
    // Stops at the first statement that fails; the earlier ones keep their effect unless a
    // transaction surrounds them. The separate error text is only freed, since fail reads the
    // message from the handle.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (error)
        sqlite3_free(error);
    if (rc != SQLITE_OK)
        fail(rc, sql);
}

int Database::execute(const QString& sql, const QVariantList& args)
{
    Statement st(*this, sql, Statement::Reused{});
    st.bindAll(args);
    while (st.step()) {
    }
    // SQLite counts the rows of the latest INSERT, UPDATE or DELETE, without those changed by
    // triggers.
    return changes();
}

QList<QStringList> Database::query(const QString& sql, const QVariantList& args)
{
    Statement st(*this, sql, Statement::Reused{});
    st.bindAll(args);
    QList<QStringList> rows;
    // Counted after the first step: a kept statement is prepared again there when its tables
    // changed, and "*" may then name more columns.
    int n = -1;
    while (st.step()) {
        if (n < 0)
            n = st.columnCount();
        QStringList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(st.text(i));
        rows.append(row);
    }
    return rows;
}

QString Database::scalar(const QString& sql, const QVariantList& args)
{
    Statement st(*this, sql, Statement::Reused{});
    st.bindAll(args);
    // No row and a NULL in the first column both give a null QString, so a caller cannot tell them
    // apart.
    if (st.step() && st.columnCount() > 0)
        return st.text(0);
    return QString();
}

QStringList Database::columns(const QString& table)
{
    QStringList names;
    Statement st(*this, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    st.bind(1, table);
    while (st.step()) {
        const QString name = st.text(0).toLower();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool Database::tableExists(const QString& table)
{
    return !scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND lower(name)=lower(?) LIMIT 1"),
                   {table}).isNull();
}

int Database::userVersion()
{
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void Database::setUserVersion(int version)
{
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void Database::setAutoCheckpoint(int pages)
{
    sqlite3_wal_autocheckpoint(m_db, pages);
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

// ---- Transaction ----

Transaction::Transaction(Database& db)
    : m_db(db)
{
    // Fails when a transaction is already open on this connection, so these objects cannot be
    // nested. If it throws, the destructor does not run and the outer transaction is left alone.
    m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (!m_done) {
        // A rollback after a failed statement must not throw out of a destructor.
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit()
{
    m_db.execute(QStringLiteral("COMMIT"));
    // Set only after COMMIT has succeeded: when it throws, the destructor still rolls back.
    m_done = true;
}

QString quoteLiteral(const QString& text)
{
    QString doubled = text;
    // For example, a'b becomes 'a''b'.
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

bool Database::copyInto(Database& target, int pagesPerStep, const CopyStep& step)
{
    // The copy's own read transaction keeps one snapshot across the steps: a writer elsewhere
    // neither restarts nor mixes it.
    const bool snapshot = pagesPerStep > 0 && sqlite3_get_autocommit(m_db) != 0;
    if (snapshot) {
        execute(QStringLiteral("BEGIN"));
        // A plain BEGIN takes no snapshot until something is read, so this query fixes it before
        // the first page is copied.
        scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    sqlite3_backup* backup = sqlite3_backup_init(target.m_db, "main", m_db, "main");
    if (backup == nullptr) {
        if (snapshot)
            execute(QStringLiteral("ROLLBACK"));
        // The backup calls leave their errors on the target's connection, so its handle has the
        // message.
        target.fail(sqlite3_errcode(target.m_db), QStringLiteral("backup"));
    }
    bool finished = false;
    int rc = SQLITE_OK;
    int waitedMs = 0;
    for (;;) {
        rc = sqlite3_backup_step(backup, pagesPerStep);
        if (rc == SQLITE_DONE) {
            finished = true;
            break;
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // The same patience as a statement's busy time-out.
            if (waitedMs >= 15'000)
                break;
            sqlite3_sleep(5);
            waitedMs += 5;
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        // Progress starts the waiting time afresh, so the limit applies to one unbroken run of
        // busy answers, not to the whole copy.
        waitedMs = 0;
        const int total = sqlite3_backup_pagecount(backup);
        if (step && !step(total - sqlite3_backup_remaining(backup), total))
            break;
    }
    // The loop leaves on SQLITE_DONE without reporting. With 250 pages and 100 per step, the loop
    // reports 100 and 200, and this call reports 250; its answer no longer matters.
    if (finished && step) {
        const int total = sqlite3_backup_pagecount(backup);
        step(total, total);
    }
    // Has to run on every way out of the loop: it frees the backup and, if the copy is unfinished,
    // rolls back what was written to the target.
    sqlite3_backup_finish(backup);
    if (snapshot)
        execute(QStringLiteral("COMMIT"));
    // A stop asked for by the callback leaves rc at SQLITE_OK, so it returns false without
    // throwing; a lock that outlasts the wait throws.
    if (!finished && rc != SQLITE_OK && rc != SQLITE_DONE)
        target.fail(rc, QStringLiteral("backup"));
    return finished;
}

void checkpointInBackground(const QString& path)
{
    static std::atomic_bool running{false};
    // One flag serves all paths: a call made while another file is being copied returns at once
    // and is not queued.
    if (running.exchange(true))
        return;
    QThreadPool::globalInstance()->start([path] {
        sqlite3* db = nullptr;
        // Never creates the file: one that went away has nothing left to copy.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            // A connection finds the write-ahead log only once it has read from the file.
            sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            // PASSIVE copies what it can without waiting for readers or writers, so the owner is
            // not held up.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        // Also runs after a failed open, which may leave a handle; closing a null one does
        // nothing.
        sqlite3_close(db);
        running = false;
    });
}

} // namespace zuv::sql
