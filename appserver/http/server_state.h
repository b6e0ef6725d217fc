#pragma once

#include "appserver/http/login_throttle.h"
#include "appserver/http/server_settings.h"
#include "platform/sql/base_sql_parser.h"
#include "platform/sql/sqlite_db.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QThreadStorage>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zuv::appserver {

class HttpRequest;
struct Reply;

// Settings given on the command line.
struct ServerConfig
{
    QString dataDir;
    QString serverId;   // identity answered by /customer-server/identity
    QString publicUrl;  // this server's public https URL (customer-server role), or empty
    bool testFaults = false; // /__faults/* lets tests make any route answer badly
    bool verificationSite = false; // also plays the state's receipt verification site (/v/)
};

// One caller's session, found by its bearer token.
struct SessionRow
{
    QString userId;
    QString operId;
    QString deviceId;
    qint64 expires = 0;
};

// A canned reply that replaces a route's answer (only with --test-faults).
struct Fault
{
    int status = 500;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    int times = 1; // how many requests it answers; -1 for all
};

// Everything the handlers share: the central database, one database per firm and business year,
// the server's table definitions. Handlers run on worker threads at the same time: every thread
// has its own connections (central() and firmDb() give the calling thread's), SQLite serialises
// the writers (WAL, busy time-out, BEGIN IMMEDIATE), and the little in-memory state here is
// guarded by mutexes.
class ServerState
{
public:
    explicit ServerState(ServerConfig config);
    ~ServerState();

    const ServerConfig& config() const { return m_config; }
    const ServerSettings& settings() const { return m_settings; }
    // The calling thread's connection to the central database.
    sql::Database& central();

    // The calling thread's connection to the database of a firm and business year, created with
    // every code-list table on first use. The caller has checked both values against the central
    // tables.
    sql::Database& firmDb(const QString& firmId, const QString& year);
    static bool validFirmId(const QString& firmId);
    static bool validYear(const QString& year);

    const QString& baseSqlText() const { return m_baseSqlText; }
    const TableDefs& schema() const { return m_schema; }

    // Sessions: the token itself is never stored, only its SHA-256. The live ones are kept in
    // memory as well, so that checking a token asks no database: those open at start and every one
    // created, checked, extended, released or swept since. The table stays the authority: a token
    // memory does not know is looked up there (a session another server on the same data opened),
    // and changes made to the table by anyone else are brought into memory within a second
    // (reconcileSessions).
    QString createSession(const QString& userId, const QString& operId, const QString& deviceId,
                          const QString& deviceName, const QString& devicePlatform);
    // The session of a token, expired or not; none for an unknown or released token.
    std::optional<SessionRow> session(const QString& token);
    // Whether a token is that of a live session, from memory alone: the I/O threads decide with
    // it what a request's body may hold. A token memory does not know counts as signed in only
    // once a handler has checked it.
    bool knownLiveSession(const QString& token) const;
    void extendSession(const QString& token);
    // Whether a token's session is live and was extended within the last minute, from memory
    // alone: extending it again would change nothing.
    bool extendedRecently(const QString& token) const;
    bool releaseSession(const QString& userId, const QString& operId, const QString& deviceId);
    // Removes expired and released sessions and expired tickets; returns the sessions removed.
    int sweepSessions();
    // Brings the sessions in memory in line with the table when someone else changed it (a
    // release, an expiry or a deletion written by another process): one read of a counter when
    // nothing changed. The server runs it every second.
    void reconcileSessions();

    // Failed logins and activation codes.
    LoginThrottle& throttle() { return m_throttle; }

    // Change counter of one firm database; every stored row carries the value of its last change.
    // One statement, so that two writers never get the same value.
    static qint64 nextRevision(sql::Database& db);
    static qint64 currentRevision(sql::Database& db);

    // A firm year whose database is being replaced (a restore's final step): its requests are
    // refused until it is released. Firm and year as the request context holds them.
    void holdYear(const QString& firmId, const QString& year);
    void releaseYear(const QString& firmId, const QString& year);
    bool yearHeld(const QString& firmId, const QString& year) const;
    // The file of a firm year's database (the caller has checked both values).
    QString firmDbPath(const QString& firmId, const QString& year) const;
    // Removes a firm year's database file for good (the year deletion): every thread's connection
    // to it is dropped before its next use, and a later firmDb() of that year starts a new file.
    void removeFirmDb(const QString& firmId, const QString& year);

    void setFault(const QString& method, const QString& path, Fault fault);
    void clearFaults();
    std::optional<Fault> takeFault(const QString& method, const QString& path);
    // How many more calls the route's fault answers (-1: every call; 0: none is set or it was used up).
    int faultsLeft(const QString& method, const QString& path) const;

    static constexpr qint64 kSessionSeconds = 12 * 3600;

    // A request answered by this server's own routes on the calling thread, as if it had come
    // over the network: the legacy runs the server performs for a caller reach the same endpoints
    // with the caller's token. Set by the server while it serves, cleared (after the calls in
    // progress) when it stops; without it the answer is 503.
    using LocalCall = std::function<Reply(const HttpRequest& request)>;
    void setLocalCall(LocalCall call);
    Reply localCall(const HttpRequest& request);

private:
    struct ThreadDatabases
    {
        std::unique_ptr<sql::Database> central;
        std::map<QString, std::unique_ptr<sql::Database>> firms;
        // The removal count of each firm year when its connection above was opened.
        std::map<QString, quint64> firmGenerations;
    };
    ThreadDatabases& threadDatabases();
    std::unique_ptr<sql::Database> openCentral() const;
    void createCentralTables(sql::Database& db);
    void createFirmTables(sql::Database& db);
    void loadLiveSessions(sql::Database& db);

    ServerConfig m_config;
    ServerSettings m_settings;
    QThreadStorage<ThreadDatabases*> m_threadDbs;
    QMutex m_firmSetupMutex;
    QSet<QString> m_firmsSetUp; // firm databases whose tables exist
    QHash<QString, quint64> m_firmRemovals; // times a firm year's file was removed, under m_firmSetupMutex
    QString m_baseSqlText;
    TableDefs m_schema;
    mutable QMutex m_heldMutex;
    QSet<QString> m_heldYears;
    mutable QMutex m_faultMutex;
    QHash<QString, Fault> m_faults;
    LoginThrottle m_throttle;
    // A session in memory and the change of memory (tick) that last set it.
    struct LiveSession
    {
        SessionRow row;
        quint64 tick = 0;
    };
    mutable QMutex m_sessionMutex;
    QHash<QString, LiveSession> m_liveSessions; // by token hash
    quint64 m_sessionTick = 0;   // counts the changes of m_liveSessions
    // The tick after which a session read from the table may no longer be taken into memory: the
    // last removal, or the start of the last reconciliation (the row read may be one it removes).
    quint64 m_removalTick = 0;
    QMutex m_reconcileMutex;
    qint64 m_seenSessionChanges = -1; // session_changes.n that memory reflects
    QReadWriteLock m_localCallLock;
    LocalCall m_localCall;
};

// Creates the SQL of one server code-list table: every field as text, the record key as the
// primary key, the change counter `_rev`.
QString serverTableSql(const TableDef& def);
QString hashToken(const QString& token);

} // namespace zuv::appserver
