#pragma once

#include "reports/host/zuv_report_protocol.h"
#include "legacy/reports/zuv_local_control.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

namespace zuv {

// One report job: its question channel, who started it, its private folder and, once the run
// finished, its PDF.
class ZuvReportJob
{
public:
    ZuvLocalControl control;
    const ZuvReportOwner owner;
    const QString folder; // removed when the run ends, or when the record is dropped

    explicit ZuvReportJob(ZuvReportOwner owner, QString folder);
    // What stops the run at its next check point (the engine's cancel); set by the runner.
    void setCanceller(std::function<void()> canceller);
    void cancel();
    std::optional<QByteArray> pdf() const;
    void setPdf(const QByteArray& bytes);
    bool ended() const;
    ZuvReportStatus status() const;
    // The status as JSON text; built again only when something in it changed, so a client that
    // polls a large open question gets the same bytes at no cost.
    QByteArray statusJson() const;

private:
    friend class ZuvReportJobs;
    mutable QMutex m_mutex;
    std::function<void()> m_canceller;
    std::optional<QByteArray> m_pdf;
    QDateTime m_ended;
    QDateTime m_lastSeen;
    mutable QString m_statusKey;
    mutable QByteArray m_statusBytes;
};

// The job table of one report service: jobs are started on a thread of their own and answered
// (status, PDF, signals) from any thread. A record is dropped 30 minutes after its run ended, at
// once on "cancel" after a successful run, and a run that nobody asked about for 30 minutes is
// cancelled and dropped with its folder.
class ZuvReportJobs
{
public:
    using Clock = std::function<QDateTime()>;
    // The run: the PDF bytes (empty for none); a ZuvCancelled or ZuvError ends it cancelled or failed.
    using Run = std::function<QByteArray(ZuvReportJob& job)>;

    // With a sweep interval the table also drops what outlived the retention time on its own,
    // so that a job nobody asks about again does not wait for the next request.
    explicit ZuvReportJobs(Clock clock = {}, std::chrono::milliseconds sweep = std::chrono::minutes(1));
    ~ZuvReportJobs();
    ZuvReportJobs(const ZuvReportJobs&) = delete;
    ZuvReportJobs& operator=(const ZuvReportJobs&) = delete;

    // Registers the job under the id and starts its run without waiting for it.
    void start(const QString& id, std::shared_ptr<ZuvReportJob> job, Run run);

    ZuvReportReply status(const QString& id, const ZuvReportOwner& owner);
    ZuvReportReply pdf(const QString& id, const ZuvReportOwner& owner);
    ZuvReportReply signal(const QString& id, const ZuvReportOwner& owner, const ZuvReportSignal& signal);

    std::shared_ptr<ZuvReportJob> find(const QString& id, const ZuvReportOwner& owner);
    // Drops what outlived the retention time; called on every request, also by a timer.
    void purge();
    int size() const;

private:
    QDateTime now() const;

    Clock m_clock;
    mutable QMutex m_mutex;
    QHash<QString, std::shared_ptr<ZuvReportJob>> m_jobs;
    struct Worker
    {
        std::shared_ptr<ZuvReportJob> job;
        std::thread thread;
    };
    std::vector<Worker> m_workers;
    std::mutex m_sweepMutex;
    std::condition_variable m_sweepWake;
    bool m_stopping = false;
    std::thread m_sweeper;
};

// Removes a job's folder with its contents; a failure is ignored.
void zuvRemoveJobFolder(const QString& folder);

} // namespace zuv
