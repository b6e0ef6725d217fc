#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace zuv::sql {

// A failure reported by SQLite; the text carries SQLite's own message and, for a busy or locked
// database, the words "database is locked" so that callers can tell it apart.
class SqliteError : public AppError
{
public:
    SqliteError(const QString& message, int code)
        : AppError(message)
        , m_code(code)
    {}
    int code() const { return m_code; }
    bool isLocked() const;

private:
    int m_code;
};

class Database;

// One prepared statement. Parameters are bound by position (1-based) or in order with bindAll.
// Values cross as text unless bound as an integer or NULL; column values are read as text.
class Statement
{
public:
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QString& text);
    void bind(int index, QStringView text);
    void bindUtf8(int index, const QByteArray& utf8);
    // Binds UTF-8 bytes without copying them: they must stay unchanged until the next step or reset.
    void bindStatic(int index, QByteArrayView utf8);
    void bind(int index, qint64 value);
    void bindNull(int index);
    // Binds a QVariant: null/invalid as NULL, integers as integers, everything else as text.
    void bindVariant(int index, const QVariant& value);
    void bindAll(const QVariantList& values);

    // Steps once: true when a row is ready, false when the statement is done.
    bool step();
    // Runs a statement that returns no rows (or ignores them) and resets it for reuse.
    void exec();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QString text(int i) const;
    // The column's UTF-8 bytes, valid until the next step or reset.
    QByteArrayView utf8(int i) const;
    qint64 integer(int i) const;
    bool isNull(int i) const;

private:
    friend class Database;
    // A statement of the connection's own helpers: taken from its prepared statements when one of
    // the same text is there, and given back to them when done.
    struct Reused
    {
    };
    Statement(Database& db, const QString& sql, Reused);

    Database* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_reusedSql; // not empty: goes back to the connection's prepared statements
};

// A SQLite connection owned by one thread at a time. Opens with a busy time-out of 15,000 ms.
class Database
{
public:
    enum class Mode { ReadWrite, ReadOnly };

    // Opens (creating when ReadWrite) the file; ":memory:" opens a private in-memory database.
    explicit Database(const QString& path, Mode mode = Mode::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // Runs one or more statements without parameters.
    void execute(const QString& sql);
    // Runs one statement with parameters and returns the number of changed rows.
    int execute(const QString& sql, const QVariantList& args);
    // The rows of a query as lists of text values (NULL as a null QString).
    QList<QStringList> query(const QString& sql, const QVariantList& args = {});
    // The first column of the first row, or a null QString.
    QString scalar(const QString& sql, const QVariantList& args = {});
    // Column names of a table in lower case, from PRAGMA table_info (empty for a missing table).
    QStringList columns(const QString& table);
    bool tableExists(const QString& table);

    int userVersion();
    void setUserVersion(int version);
    // How many pages of the write-ahead log make a commit copy the log into the file; 0: never.
    void setAutoCheckpoint(int pages);
    qint64 lastInsertRowId() const;
    int changes() const;

    [[noreturn]] void fail(int rc, const QString& context = {}) const;

    // Copies this database, as one consistent snapshot, over the whole content of `target`
    // (SQLite's online backup): `pagesPerStep` pages at a time, or everything in one write
    // transaction of the target with -1, so that its other connections see the old content or the
    // new, never a mix. Others may go on writing here meanwhile; the copy holds its read snapshot.
    // After each step `step` gets the pages copied and their total; false from it stops the copy
    // unfinished and the call returns false.
    using CopyStep = std::function<bool(int done, int total)>;
    bool copyInto(Database& target, int pagesPerStep = -1, const CopyStep& step = {});

private:
    friend class Statement;
    // The prepared statements of query(), scalar() and execute(sql, args), by their text: parsing
    // the same text again on every call was a quarter of a busy server's time.
    sqlite3_stmt* takePrepared(const QString& sql);
    void keepPrepared(const QString& sql, sqlite3_stmt* stmt);
    static constexpr qsizetype kMaxPrepared = 128;

    QString m_path;
    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_prepared;
};

// A transaction that rolls back unless committed. BEGIN IMMEDIATE so that a writer waits for the
// busy time-out at the start instead of failing in the middle.
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

// Copies the write-ahead log of the database file at path into the file on a connection of its
// own, on the thread pool, while the file's owner goes on working; at most one copy runs at a
// time. Copying is housekeeping: when it cannot run, the next commit of the owner does it.
void checkpointInBackground(const QString& path);

// Quotes a value as an SQL string literal ('' doubling); only for statements that take no
// parameters, such as VACUUM INTO.
QString quoteLiteral(const QString& text);

} // namespace zuv::sql
