#include "app/shell/app_code_list_refresh.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <memory>

namespace zuv {

using namespace std::chrono_literals;

AppCodeListRefresh::AppCodeListRefresh(Refresh refresh, MayApply quiet, Clock clock)
    : m_refresh(std::move(refresh))
    , m_quiet(std::move(quiet))
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_clock = [started] { return std::chrono::milliseconds(started->elapsed()); };
    }
}

std::chrono::milliseconds AppCodeListRefresh::backOff(int failures)
{
    return failures >= 3 ? 30s : 15s;
}

QCoro::Task<> AppCodeListRefresh::tick(bool blocked)
{
    if (m_busy || blocked)
        co_return;
    if (m_next && m_clock() < *m_next)
        co_return;
    const std::shared_ptr<AppCodeListRefresh> keep = shared_from_this();
    m_busy = true;
    // The quiet test reads widgets, so it runs on this thread only; the refresh asks from its worker
    // threads and reads the answer this thread keeps current while the refresh runs.
    const MayApply test = m_quiet;
    const auto quiet = std::make_shared<std::atomic_bool>(!test || test());
    QTimer watch;
    watch.setInterval(kQuietPollMs);
    QObject::connect(&watch, &QTimer::timeout, &watch, [quiet, test] { *quiet = !test || test(); });
    watch.start();
    const MayApply mayApply = [quiet] { return quiet->load(); };
    try {
        QCoro::Task<> refreshing = m_refresh(mayApply);
        co_await refreshing;
        m_failures = 0;
        m_next.reset();
    } catch (const std::exception&) {
        // Nothing is shown to the operator; the next attempt only waits longer.
        ++m_failures;
        m_next = m_clock() + backOff(m_failures);
    }
    m_busy = false;
}

} // namespace zuv
