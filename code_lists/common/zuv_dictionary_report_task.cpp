/*
 * Keeps a report job's cancelled flag and its latest progress; publishing checks the flag first,
 * so a cancelled job is unwound by an exception at its next report.
 */
#include "code_lists/common/zuv_dictionary_report_task.h"

namespace zuv {

DictionaryReportTask::DictionaryReportTask(Publish publish, std::function<void()> onCancel)
    : m_publish(std::move(publish))
    , m_onCancel(std::move(onCancel))
{}

void DictionaryReportTask::check() const
{
    if (m_cancelled)
        throw DictionaryReportCancelled();
}

void DictionaryReportTask::cancel()
{
    if (m_cancelled)
        return;
    // Set before the signal and onCancel, so that code they reach sees a cancelled task and a
    // nested cancel returns at once.
    m_cancelled = true;
    emit cancelledSignal();
    if (m_onCancel)
        m_onCancel();
}

void DictionaryReportTask::update(const QString& title, const QString& detail, int completed, int total)
{
    check();
    // A new step replaces everything but the row count, which runs on through the whole job.
    m_progress = {title, detail, completed, total, m_progress.loadedRows};
    if (m_publish)
        m_publish(m_progress);
}

void DictionaryReportTask::addRows(qint64 count)
{
    check();
    DictionaryReportProgress next = m_progress;
    next.loadedRows += count;
    m_progress = next;
    if (m_publish)
        m_publish(m_progress);
}

} // namespace zuv
