#pragma once

// The backup and restore jobs of firm-year databases: one job per database at a time, each on a
// thread of its own, visible only to the main operator who started it.

#include "appserver/http/server_state.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace zuv::appserver {
class RequestContext;
}

namespace zuv::appserver::database_jobs {

struct Job
{
    QString id;
    QString kind; // "backup" or "restore"
    QString userId;
    QString operId;
    QString firmId;
    QString year;
    QString dir;     // the job's own folder
    QString archive; // the backup written, or the upload received
    std::atomic_bool cancel{false};
    std::atomic_bool commitStarted{false};
    // Guarded by Jobs::mutex().
    bool working = false; // its thread runs (a restore's thread starts with upload/finish)
    bool done = false;
    bool cancelled = false;
    QString phase;
    double percent = -1;
    qint64 rowsDone = -1;
    qint64 rowsTotal = -1;
    QString error;
    QJsonObject result;
    bool portable = false; // the portable archive of the transfers, not a backup
    qint64 size = 0;     // restore: the announced size of the upload
    qint64 received = 0; // restore: bytes received in order
    qint64 endedAt = 0;
};

class Jobs
{
public:
    Jobs() = default;
    // Asks every running job to stop and waits for its thread.
    ~Jobs();
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    QMutex& mutex() { return m_mutex; }

    // A new job of the caller's firm and year; refused while another job works on that database.
    std::shared_ptr<Job> create(RequestContext& ctx, const QString& kind);
    // The caller's own job: the main operator who started it, still reaching its firm.
    std::shared_ptr<Job> own(RequestContext& ctx, const QString& jobId);
    // Runs the job's work on its own thread; its result, failure or cancel ends the job.
    void run(const std::shared_ptr<Job>& job, std::function<QJsonObject()> work);

    QJsonObject progress(const Job& job);
    // "cancelling", "cancelled" or "done"; refused once the final replacement has begun.
    QString cancel(Job& job);
    // One piece of an upload, in order.
    void receiveChunk(Job& job, qint64 offset, const QByteArray& bytes);

    // A consistent copy of the live database, packed with its manifest.
    QJsonObject backup(ServerState& server, Job& job);
    // The upload checked in a file of its own, then put in place of the live content in one step,
    // the old content kept beside it.
    QJsonObject restore(ServerState& server, Job& job, const QString& expectedDigest);
    // The year's tables in the portable archive, read from one snapshot.
    QJsonObject exportPortable(ServerState& server, Job& job);
    // The year's tables the export does not carry (the server's own, not in BASE_SQL.INI) that hold rows.
    static QJsonArray tablesLeftOut(ServerState& server, sql::Database& db);

private:
    void sweepLocked();
    void report(Job& job, const QString& phase, double percent, qint64 rowsDone = -1, qint64 rowsTotal = -1);
    static void checkCancel(const Job& job);
    static std::pair<int, qint64> countRows(const QString& path);
    static void followChanges(ServerState& server, sql::Database& staged, const QString& livePath);
    static void writeZip(const QString& zipPath, const QString& databasePath, const QJsonObject& manifest);
    static void unpackDatabase(Job& job, const QString& target);
    // A copy of the live year with the archive's tables put in place of its own.
    void unpackPortable(ServerState& server, Job& job, const QString& target);

    QMutex m_mutex;
    QString m_root; // DIR/database_jobs, set by the first job
    QHash<QString, std::shared_ptr<Job>> m_jobs;
    std::vector<std::thread> m_threads;
};

} // namespace zuv::appserver::database_jobs
