#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace zuv {

// One pause of a run; completed by resume or cancel.
class ZuvPendingPause
{
public:
    bool isComplete() const;

private:
    friend class ZuvExecutionControl;
    bool m_complete = false;
};

// A pause-and-stop switch a screen attaches to a runtime. The screen calls pause, resume and cancel
// from the UI thread; the run's worker thread waits in checkpoint while a pause is pending.
class ZuvExecutionControl
{
public:
    // Starts a pause, or returns the one already pending.
    std::shared_ptr<ZuvPendingPause> pause();
    // Completes the pending pause, if any; the paused run continues.
    void resume();
    // Stops for good; a paused run wakes up and ends with ZuvCancelled.
    void cancel();
    // Waits while paused; ZuvCancelled once stopped.
    void checkpoint();

    bool isStopped() const;
    bool isPaused() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<ZuvPendingPause> m_pending;
    bool m_stopped = false;
};

} // namespace zuv
