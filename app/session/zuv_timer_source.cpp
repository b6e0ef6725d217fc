/*
 * Hands out one-shot timers by integer id, on Qt timers or on a clock moved by hand. system()
 * creates the Qt source on first use and keeps it in one static slot, which setSystem() swaps.
 * Both sources forget a timer before running its callback, so running(id) is already false inside
 * it.
 */
#include "app/session/zuv_timer_source.h"

#include <QHash>
#include <QTimer>

namespace zuv {
namespace {

class QtTimers : public ZuvTimerSource
{
public:
    int start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        const int id = ++m_next;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, fire = std::move(fire)] {
            cancel(id);
            fire();
        });
        m_timers.insert(id, timer);
        timer->start(delay);
        return id;
    }
    void cancel(int id) override
    {
        if (QTimer* timer = m_timers.take(id)) {
            // cancel() also runs inside this timer's own timeout handler, so an immediate delete
            // would destroy the handler while it executes.
            timer->stop();
            timer->deleteLater();
        }
    }
    bool running(int id) const override { return m_timers.contains(id); }

private:
    QHash<int, QTimer*> m_timers;
    int m_next = 0;
};

std::unique_ptr<ZuvTimerSource>& slot()
{
    static std::unique_ptr<ZuvTimerSource> source;
    return source;
}

} // namespace

ZuvTimerSource& ZuvTimerSource::system()
{
    if (!slot())
        slot() = std::make_unique<QtTimers>();
    return *slot();
}

ZuvScopedOverride ZuvTimerSource::setSystem(std::unique_ptr<ZuvTimerSource> source)
{
    return ZuvScopedOverride::replace(slot(), std::move(source));
}

int ZuvFakeTimers::start(std::chrono::milliseconds delay, std::function<void()> fire)
{
    const int id = ++m_next;
    m_timers.emplace(id, Entry{m_now + delay, std::move(fire)});
    return id;
}

void ZuvFakeTimers::cancel(int id) { m_timers.erase(id); }

bool ZuvFakeTimers::running(int id) const { return m_timers.count(id) != 0; }

std::chrono::milliseconds ZuvFakeTimers::remaining(int id) const
{
    const auto it = m_timers.find(id);
    return it == m_timers.end() ? std::chrono::milliseconds(-1) : it->second.due - m_now;
}

void ZuvFakeTimers::advance(std::chrono::milliseconds by)
{
    const auto end = m_now + by;
    // Searches anew each round because a callback may start or cancel timers. The clock stands at
    // the due time during the callback, so a 30 ms timer that restarts itself fires at 30, 60 and
    // 90 within advance(100ms). On equal due times the lower id goes first.
    while (true) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        m_now = next->second.due;
        auto fire = std::move(next->second.fire);
        m_timers.erase(next);
        fire();
    }
    m_now = end;
}

} // namespace zuv
