#pragma once

#include "platform/zuv_scoped_override.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace zuv {

// One-shot timers behind an interface, so that screens and the session lifecycle can be tested on a
// fake clock instead of waiting for real minutes.
class ZuvTimerSource
{
public:
    virtual ~ZuvTimerSource() = default;
    virtual int start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel(int id) = 0;
    virtual bool running(int id) const = 0;

    static ZuvTimerSource& system();
    // Replaces the process-wide source (tests) until the returned override goes, when the source
    // before it comes back; nullptr stands for Qt timers.
    static ZuvScopedOverride setSystem(std::unique_ptr<ZuvTimerSource> source);
};

// A clock that only moves when the test says so.
class ZuvFakeTimers : public ZuvTimerSource
{
public:
    int start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel(int id) override;
    bool running(int id) const override;
    // Moves the clock forward, firing every timer that falls due, in order.
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const { return m_now; }
    // Time until the timer fires, or -1 ms when it does not run.
    std::chrono::milliseconds remaining(int id) const;

private:
    struct Entry
    {
        std::chrono::milliseconds due;
        std::function<void()> fire;
    };
    std::map<int, Entry> m_timers;
    std::chrono::milliseconds m_now{0};
    int m_next = 0;
};

} // namespace zuv
