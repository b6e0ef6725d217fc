/*
 * Runs report jobs on threads of their own and lets other threads read their status and PDF or
 * send them signals. Requests reach a job through find, which also renews its last-seen time. A
 * job is held twice, in the table that answers requests and in the list of threads to join, so it
 * can leave the first while its run is still stopping. purge clears both by the clock, and the
 * destructor cancels and joins what is left. Where both locks are needed, the table's mutex is
 * taken before the job's.
 */
#include "reports/host/zuv_report_jobs.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDir>

namespace zuv {

ZuvReportJob::ZuvReportJob(ZuvReportOwner owner, QString folder)
    : owner(std::move(owner))
    , folder(std::move(folder))
{}

void ZuvReportJob::setCanceller(std::function<void()> canceller)
{
    QMutexLocker lock(&m_mutex);
    m_canceller = std::move(canceller);
}

// Called from requests, purge and the destructor, possibly more than once and even after the run
// ended, so the canceller must stay callable as long as the job exists. It is copied under the
// lock and called outside it, so it may use the job's own methods, which take the same
// non-recursive mutex.
void ZuvReportJob::cancel()
{
    control.cancel();
    std::function<void()> canceller;
    {
        QMutexLocker lock(&m_mutex);
        canceller = m_canceller;
    }
    if (canceller)
        canceller();
}

std::optional<QByteArray> ZuvReportJob::pdf() const
{
    QMutexLocker lock(&m_mutex);
    return m_pdf;
}

void ZuvReportJob::setPdf(const QByteArray& bytes)
{
    QMutexLocker lock(&m_mutex);
    m_pdf = bytes;
}

bool ZuvReportJob::ended() const
{
    QMutexLocker lock(&m_mutex);
    return m_ended.isValid();
}

ZuvReportStatus ZuvReportJob::status() const
{
    ZuvReportStatus status;
    status.state = control.state();
    status.error = control.error();
    // A question withdrawn by a cancel may linger until the run notices; it is no longer open.
    if (status.state == report::kQuestion)
        status.question = control.question();
    status.progress = control.progress();
    const auto bytes = pdf();
    status.hasPdf = bytes && !bytes->isEmpty();
    return status;
}

QByteArray ZuvReportJob::statusJson() const
{
    // Read before the lock below, because status() takes the same mutex for the PDF.
    const ZuvReportStatus s = status();
    // A published question never changes under its id; the progress object is small.
    QByteArray progress;
    zuvAppendJson(progress, s.progress ? QVariant(*s.progress) : QVariant());
    const QString key = QStringList{s.state, s.error, s.question ? s.question->value(QStringLiteral("id")).toString() : QString(),
                                    QString::fromUtf8(progress), s.hasPdf ? QStringLiteral("1") : QStringLiteral("0")}
                            .join(QChar(0x1f));
    QMutexLocker lock(&m_mutex);
    if (key != m_statusKey || m_statusBytes.isEmpty()) {
        // Building the text of a large question must not hold up other callers of this job.
        lock.unlock();
        const QByteArray bytes = s.toJsonBytes();
        lock.relock();
        m_statusKey = key;
        m_statusBytes = bytes;
    }
    return m_statusBytes;
}

void zuvRemoveJobFolder(const QString& folder)
{
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

ZuvReportJobs::ZuvReportJobs(Clock clock, std::chrono::milliseconds sweep)
    : m_clock(std::move(clock))
{
    if (sweep.count() > 0)
        m_sweeper = std::thread([this, sweep] {
            std::unique_lock lock(m_sweepMutex);
            // The predicate is checked before each wait, so a stop that arrives during purge, when
            // the lock is free, is seen without waiting out another interval.
            while (!m_sweepWake.wait_for(lock, sweep, [this] { return m_stopping; })) {
                lock.unlock();
                purge();
                lock.lock();
            }
        });
}

// The sweeper goes first, as its purge works on the same lists. The runs call now() on this
// object, so every one is joined before its members go.
ZuvReportJobs::~ZuvReportJobs()
{
    {
        std::lock_guard lock(m_sweepMutex);
        m_stopping = true;
    }
    m_sweepWake.notify_all();
    if (m_sweeper.joinable())
        m_sweeper.join();
    std::vector<Worker> workers;
    {
        QMutexLocker lock(&m_mutex);
        workers = std::move(m_workers);
        m_jobs.clear();
    }
    for (Worker& w : workers) {
        w.job->cancel();
        if (w.thread.joinable())
            w.thread.join();
    }
}

QDateTime ZuvReportJobs::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void ZuvReportJobs::start(const QString& id, std::shared_ptr<ZuvReportJob> job, Run run)
{
    purge();
    job->m_lastSeen = now();
    // The thread holds its own reference to the job, so the record can be dropped while the run
    // goes on. It may even finish before the insert below, as it touches the job and the clock but
    // not the table.
    std::thread thread([this, job, run = std::move(run)] {
        try {
            const QByteArray bytes = run(*job);
            // Kept even when a cancel arrives right now: the job then ends cancelled with its PDF.
            job->setPdf(bytes);
            job->control.check();
            job->control.setState(report::kDone);
        } catch (const ZuvCancelled&) {
            job->control.setState(report::kCancelled);
        } catch (const ZuvError& e) {
            // An error raised on the way out of a cancelled run is not recorded as a failure.
            if (!job->control.cancelled()) {
                job->control.setError(e.message());
                job->control.setState(report::kError);
            }
        } catch (const std::exception& e) {
            if (!job->control.cancelled()) {
                job->control.setError(QString::fromLocal8Bit(e.what()));
                job->control.setState(report::kError);
            }
        }
        job->control.clearQuestion();
        job->control.setProgress(std::nullopt);
        zuvRemoveJobFolder(job->folder);
        QMutexLocker lock(&job->m_mutex);
        // Set last: whoever sees ended() finds the folder already dealt with, and purge joins a
        // thread with nothing left to do.
        job->m_ended = now();
    });
    QMutexLocker lock(&m_mutex);
    m_jobs.insert(id, job);
    m_workers.push_back({job, std::move(thread)});
}

std::shared_ptr<ZuvReportJob> ZuvReportJobs::find(const QString& id, const ZuvReportOwner& owner)
{
    purge();
    QMutexLocker lock(&m_mutex);
    const auto it = m_jobs.constFind(id);
    // Another owner's job gets the same answer as an unknown id.
    if (it == m_jobs.constEnd() || !(it.value()->owner == owner))
        return nullptr;
    QMutexLocker jobLock(&it.value()->m_mutex);
    it.value()->m_lastSeen = now();
    return it.value();
}

void ZuvReportJobs::purge()
{
    const QDateTime limit = now().addSecs(-report::kRetentionSeconds);
    std::vector<std::shared_ptr<ZuvReportJob>> abandoned;
    std::vector<std::thread> finished;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            ZuvReportJob& job = *it.value();
            QMutexLocker jobLock(&job.m_mutex);
            // An ended job counts from its end, however often it is read; a running one counts
            // from the last request. With 30 minutes of retention, a run that ended at 10:00:00 is
            // still there at 10:30:00 and goes at the first purge after that.
            const bool expired = job.m_ended.isValid() ? job.m_ended < limit : job.m_lastSeen < limit;
            if (!expired) {
                ++it;
                continue;
            }
            if (!job.m_ended.isValid())
                abandoned.push_back(it.value());
            it = m_jobs.erase(it);
        }
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            // Only ended runs are collected, so purge does not wait for a report still being made;
            // an abandoned one is joined by a later purge or the destructor.
            if (it->job->ended()) {
                finished.push_back(std::move(it->thread));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // A run that never ended is stopped; it removes its folder on the way out.
    for (const auto& job : abandoned)
        job->cancel();
    for (std::thread& t : finished)
        if (t.joinable())
            t.join();
}

int ZuvReportJobs::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_jobs.size());
}

ZuvReportReply ZuvReportJobs::status(const QString& id, const ZuvReportOwner& owner)
{
    const auto job = find(id, owner);
    if (!job)
        return ZuvReportReply::refusal(404, report::kJobNotFound);
    return {200, report::kJsonType, job->statusJson()};
}

ZuvReportReply ZuvReportJobs::pdf(const QString& id, const ZuvReportOwner& owner)
{
    const auto job = find(id, owner);
    if (!job)
        return ZuvReportReply::refusal(404, report::kJobNotFound);
    const auto bytes = job->pdf();
    if (!bytes)
        return ZuvReportReply::refusal(409, report::kPdfNotReady);
    return ZuvReportReply::pdf(*bytes);
}

ZuvReportReply ZuvReportJobs::signal(const QString& id, const ZuvReportOwner& owner, const ZuvReportSignal& signal)
{
    const auto job = find(id, owner);
    if (!job)
        return ZuvReportReply::refusal(404, report::kJobNotFound);
    const QString& action = signal.action;
    try {
        if (action == report::kAnswer) {
            job->control.answer(signal.questionId, signal.value());
        } else if (action == report::kPause) {
            job->control.setPauseRequested(true);
        } else if (action == report::kBreak || action == report::kEscape || action == report::kCancel) {
            job->cancel();
            // A cancel before the PDF exists keeps the record, so the client can still read how
            // the run ended. The id is looked up again because another job may have been
            // registered under it meanwhile.
            if (action == report::kCancel && job->pdf()) {
                QMutexLocker lock(&m_mutex);
                if (m_jobs.value(id) == job)
                    m_jobs.remove(id);
            }
        } else {
            return ZuvReportReply::refusal(400, report::kUnknownAction);
        }
    } catch (const ZuvError& e) {
        return ZuvReportReply::refusal(409, e.message());
    }
    return ZuvReportReply::json({{QStringLiteral("ok"), true}});
}

} // namespace zuv
