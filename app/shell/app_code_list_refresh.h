#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zuv {

// The selector's background code-list refresh: on each tick, when nothing else runs and the
// operator is idle, the versions are checked and changed tables reloaded. The quiet test runs on
// the UI thread (at the start and every 50 ms while the refresh runs); the refresh's own checks,
// before the versions are applied and before each table, read its last answer from any thread, so
// a refresh stops as soon as the operator is active again. Failures show nothing; they only put the next attempt off (15 s after the first
// two failures in a row, 30 s from the third on).
// Made with std::make_shared: a tick keeps the refresh alive until its refresh has ended, also when
// the selector that owns it goes away meanwhile.
class AppCodeListRefresh : public std::enable_shared_from_this<AppCodeListRefresh>
{
public:
    using MayApply = std::function<bool()>;
    using Refresh = std::function<QCoro::Task<>(MayApply mayApply)>;
    using Clock = std::function<std::chrono::milliseconds()>; // a monotonic "now"

    AppCodeListRefresh(Refresh refresh, MayApply quiet, Clock clock = {});

    // One timer tick. blocked: the start-up checks failed, the selector is leaving or gone.
    QCoro::Task<> tick(bool blocked);

    // Shared with the start-up checks: a refresh never runs while they do.
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    int failures() const { return m_failures; }
    std::optional<std::chrono::milliseconds> nextRefreshAt() const { return m_next; }

    static std::chrono::milliseconds backOff(int failures);
    // How often the quiet test is asked again while a refresh runs.
    static constexpr std::chrono::milliseconds kQuietPollMs{50};

private:
    Refresh m_refresh;
    MayApply m_quiet;
    Clock m_clock;
    bool m_busy = false;
    int m_failures = 0;
    std::optional<std::chrono::milliseconds> m_next;
};

} // namespace zuv
