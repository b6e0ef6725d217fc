#pragma once

#include "platform/sql/sqlite_db.h"
#include "platform/sql/base_sql_parser.h"

#include <QFuture>
#include <QJsonObject>
#include <QMap>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zuv {

struct AppSession;

// The firm's table definitions (its synchronised BASE_SQL.INI) are not loaded yet.
class LocalDbDefinitionsMissing : public AppError
{
public:
    using AppError::AppError;
};

// One line of the structure check of a local database file.
struct LocalDbCheckResult
{
    QString file;          // the file's path
    QString line;          // what the start-up dialog shows for the file
    QStringList warnings;  // structure notes that need a look but do not stop work
    QString backup;        // path of the verified backup made before a change, or empty
    bool failed = false;   // the file could not be checked or aligned: the firm must not open
};

// The local SQLite database of the open firm and business year: one file per firm, year, server
// registration and optional session namespace, under the program's own data folder only.
//
// The connection lives on one database thread; every operation, structural or not, runs there one
// after another in call order (run()). Tables are created from the firm's BASE_SQL.INI as
// remembered with rememberServerSchema(): every field a TEXT column, raw_json last, and the code
// list's record key (recordKeyField) as the primary key.
class LocalDb
{
public:
    static LocalDb& instance();
    ~LocalDb();

    QFuture<void> initForSession(const AppSession& session);
    QFuture<void> init(const QString& firmId, const QString& posGod, const std::optional<QString>& dataIdentity = {},
                       const QString& registrationId = {});
    QFuture<void> close();

    // Runs fn(db) on the database thread after every operation asked for before; the future gives
    // fn's result or rethrows its failure. Fails with "LocalDb nije inicijalizovan" when no file is
    // open when fn's turn comes.
    template <typename Fn>
    auto run(Fn fn) -> QFuture<std::invoke_result_t<Fn, sql::Database&>>;

    void setSessionNamespace(const QString& value);
    bool isOpen() const;
    bool matchesContext(const QString& firmId, const QString& posGod) const;
    bool matchesSession(const AppSession& session) const;
    // Counts openings: a transfer that started under one value must not write under another.
    quint64 openGeneration() const;
    QString databasePath() const;

    std::shared_ptr<const TableDefs> schemaDefinitions(const std::optional<QString>& firmId = {}) const;
    void rememberServerSchema(const QString& firmId, const QString& baseSqlText);
    void clearServerSchemas();

    static QString registrationDirectory(const QString& registrationId);
    static QString defaultDirectory();
    static QString safeFilePart(const QString& text);

    // Maintenance.
    static QStringList existingDatabaseFiles(const QString& firmId, const QString& dataIdentity,
                                             const QString& registrationId);
    QFuture<QList<LocalDbCheckResult>> checkDatabaseFiles(const QStringList& files, const QString& baseSqlText,
                                                          std::function<void(const QString&)> status = {});
    QFuture<QMap<QString, int>> clearModuleCaches(bool clearZeva, bool clearErac, const QString& firmId,
                                                  const QString& posGod);
    QFuture<void> ensureFiskFromWebSchema(const QList<QJsonObject>& columns);
    QFuture<void> ensureLookupDictionary(const QString& table);

    static const QStringList& lookupOnlyTables();
    // Creates the table of a definition, or adds its missing columns (inside the caller's
    // transaction when there is one).
    static void createTableFromDef(sql::Database& db, const TableDef& def);
    static constexpr int kSchemaVersion = 4;
    static constexpr int kBackupsKept = 3;

private:
    LocalDb();
    class Worker;
    void post(std::function<void()> job);
    sql::Database& connection();
    void closeOnWorker();

    struct State;
    std::unique_ptr<State> m_state;
    std::unique_ptr<Worker> m_worker;
};

// ---- implementation of the template ----

template <typename Fn>
auto LocalDb::run(Fn fn) -> QFuture<std::invoke_result_t<Fn, sql::Database&>>
{
    using T = std::invoke_result_t<Fn, sql::Database&>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post([this, promise, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                fn(connection());
            } else {
                promise->addResult(fn(connection()));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace zuv
