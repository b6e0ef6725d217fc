#pragma once

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zuv {

// The one owner of the main process's active session: heartbeat every 120 s, automatic logout
// after the chosen time without input, release on logout and exit. All members are static.
class AppSessionLifecycle
{
public:
    static void activate(const AppSession& session);
    static QCoro::Task<> releaseActiveSession();
    static void registerPendingSessionRelease(const QString& deviceId, const QString& serverUrl, const QString& token);
    static void recordUserActivity();
    static void beginLongOperation();
    static void endLongOperation();
    // Throws AppError for anything but 0, 5, 10, 15 or 30.
    static void setAutoLogoutMinutes(int minutes);
    static void loadAutoLogoutPreference();
    static int autoLogoutMinutes();
    static QString notificationToken();
    // The central server of the login whose release is pending (before a firm is open), else empty.
    static QString pendingCentralServerUrl();
    static std::optional<AppSession> activeSession();
    static std::optional<AppSession> activeSupportSession();
    static int longOperationCount();
    static bool supportSessionEnded();
    static void setSupportSessionEnded(bool ended);
    // Releases (bounded by releaseTimeout when given), then ends the process with code 0.
    static QCoro::Task<> closeApplication(std::optional<std::chrono::milliseconds> releaseTimeout = std::nullopt);
    static QCoro::Task<> waitForSessionReleaseBeforeClose(std::chrono::milliseconds timeout);

    // Wiring by the process entry and the root view.
    static void setChildProcess(bool child);
    static bool isChildProcess();
    static void setAutomaticLogoutHandler(std::function<void()> handler);
    // Closes the child windows; the release waits for it at most 15 s.
    static void setChildWindowsCloser(std::function<QCoro::Task<>()> closer);
    // Child-window process: where activity and busy state go instead.
    static void setChildReporters(std::function<void()> activity, std::function<void(bool)> busy);
    // Ends the process; tests replace it.
    static void setExitHandler(std::function<void(int)> exit);
    // What runs beside the session and ends with it (the e-invoice replication): stopped when an
    // active session is released, before the server is told. Set once at start-up; tests' resets
    // keep it.
    static void setSessionServicesStopper(std::function<void()> stop);
    // The remote-support sessions of the user are ended on release (server URL, token).
    static void setSupportSessionsEnder(std::function<QCoro::Task<>(QString, QString)> ender);

    // Forgets everything (tests).
    static void resetForTests();
    // The running heartbeat and inactivity timers of the timer source, or 0.
    static int inactivityTimerId();
    static int heartbeatTimerId();

    static constexpr std::chrono::seconds kHeartbeatInterval{120};
    // How long a release waits for the user's remote-support sessions to end, and for a heartbeat
    // in flight before the device is released.
    static constexpr std::chrono::seconds kSupportEndBound{4};
    static constexpr std::chrono::seconds kHeartbeatWaitBound{3};
};

} // namespace zuv
