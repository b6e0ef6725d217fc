/*
 * Lets a running job stop to put a question to someone and block until the reply comes from
 * another thread or from the question callback itself. ask() publishes the question and waits on a
 * condition; answer() or cancel() completes it and wakes the waiter. One mutex guards the shared
 * state, and the callbacks run with it released.
 */
#include "legacy/reports/zuv_local_control.h"

#include "legacy/interpreter/zuv_error.h"

namespace zuv {

void ZuvLocalControl::check() const
{
    QMutexLocker lock(&m_mutex);
    if (m_cancelled)
        throw ZuvCancelled();
}

QVariant ZuvLocalControl::ask(const QVariantMap& question)
{
    QVariantMap published = question;
    {
        QMutexLocker lock(&m_mutex);
        if (m_cancelled)
            throw ZuvCancelled();
        // One question at a time: a second ask() during a pending one throws instead of queueing.
        if (m_pending)
            throw ZuvError(QStringLiteral("Dijalog izveštaja je već otvoren"));
        m_pending = true;
        m_completed = false;
        m_answer = QVariant();
        ++m_questionCount;
        // Replaces any id supplied by the caller. A count of 2 becomes 3 and gives "local-3", so a
        // late reply to "local-2" is rejected by answer().
        published.insert(QStringLiteral("id"), QStringLiteral("local-%1").arg(m_questionCount));
        m_question = published;
        m_state = QStringLiteral("question");
    }
    auto withdraw = [this] {
        {
            QMutexLocker lock(&m_mutex);
            m_pending = false;
            m_question.reset();
            // A cancelled state must survive the withdrawal.
            if (!m_cancelled)
                m_state = QStringLiteral("running");
        }
        if (onResume)
            onResume();
    };
    QVariant result;
    try {
        // Called unlocked so the handler may call answer() directly; m_completed is then already
        // true and the wait is skipped.
        if (onQuestion)
            onQuestion(published);
        QMutexLocker lock(&m_mutex);
        while (!m_completed)
            m_answered.wait(&m_mutex);
        // Cancellation wins even over an answer that arrived first.
        if (m_cancelled)
            throw ZuvCancelled();
        result = m_answer;
    } catch (...) {
        // Unwinding has already released the try block's lock, so withdraw can take the mutex
        // again.
        withdraw();
        throw;
    }
    withdraw();
    return result;
}

void ZuvLocalControl::answer(const QString& id, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    // Only the first reply to the current id counts; duplicates, stale ids and empty ids throw.
    if (!m_pending || m_completed || !m_question || m_question->value(QStringLiteral("id")).toString() != id || id.isEmpty())
        throw ZuvError(QStringLiteral("Pitanje više nije aktivno"));
    m_answer = value;
    m_completed = true;
    m_answered.wakeAll();
}

void ZuvLocalControl::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    m_state = QStringLiteral("cancelled");
    if (m_pending && !m_completed) {
        m_answer = QVariant();
        m_completed = true;
        m_answered.wakeAll();
    }
}

QString ZuvLocalControl::state() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}

void ZuvLocalControl::setState(const QString& state)
{
    QMutexLocker lock(&m_mutex);
    m_state = state;
}

QString ZuvLocalControl::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

void ZuvLocalControl::setError(const QString& error)
{
    QMutexLocker lock(&m_mutex);
    m_error = error;
}

std::optional<QVariantMap> ZuvLocalControl::question() const
{
    QMutexLocker lock(&m_mutex);
    return m_question;
}

void ZuvLocalControl::clearQuestion()
{
    QMutexLocker lock(&m_mutex);
    // A question still awaiting its answer is kept, since answer() needs its id.
    if (!m_pending)
        m_question.reset();
}

std::optional<QVariantMap> ZuvLocalControl::progress() const
{
    QMutexLocker lock(&m_mutex);
    return m_progress;
}

void ZuvLocalControl::setProgress(const std::optional<QVariantMap>& progress)
{
    QMutexLocker lock(&m_mutex);
    m_progress = progress;
}

int ZuvLocalControl::questionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_questionCount;
}

bool ZuvLocalControl::cancelled() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelled;
}

bool ZuvLocalControl::pauseRequested() const
{
    QMutexLocker lock(&m_mutex);
    return m_pauseRequested;
}

void ZuvLocalControl::setPauseRequested(bool requested)
{
    QMutexLocker lock(&m_mutex);
    m_pauseRequested = requested;
}

} // namespace zuv
