/*
 * Lets one thread hold or end a run on another: a mutex guards the pending pause and the stop
 * flag, and the run sees either only when it calls checkpoint.
 */
#include "legacy/interpreter/zuv_execution_control.h"

#include "legacy/interpreter/zuv_error.h"

namespace zuv {

bool ZuvPendingPause::isComplete() const
{
    return m_complete;
}

std::shared_ptr<ZuvPendingPause> ZuvExecutionControl::pause()
{
    std::lock_guard lock(m_mutex);
    if (!m_pending)
        m_pending = std::make_shared<ZuvPendingPause>();
    return m_pending;
}

void ZuvExecutionControl::resume()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending)
            return;
        m_pending->m_complete = true;
        m_pending.reset();
    }
    m_changed.notify_all();
}

void ZuvExecutionControl::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    // Called with the lock released, since resume takes the same non-recursive mutex.
    resume();
    m_changed.notify_all();
}

void ZuvExecutionControl::checkpoint()
{
    std::unique_lock lock(m_mutex);
    if (!m_stopped && m_pending) {
        // A reference of its own: resume drops m_pending, and a new pause started before this
        // thread wakes must not prolong the wait for the old one.
        std::shared_ptr<ZuvPendingPause> pending = m_pending;
        m_changed.wait(lock, [&] { return m_stopped || pending->m_complete; });
    }
    // Tested after the wait too, so a run cancelled while paused throws instead of going on.
    if (m_stopped)
        throw ZuvCancelled();
}

bool ZuvExecutionControl::isStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

bool ZuvExecutionControl::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_pending != nullptr;
}

} // namespace zuv
