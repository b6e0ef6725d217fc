#pragma once

#include "app/session/app_session.h"
#include "platform/app_error.h"
#include "platform/zuv_scoped_override.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zuv {

// The session's lifecycle was not given a service it needs: a fault in how the process (or a test)
// started it, never in the operator's data.
class AppSessionMissingService : public AppError
{
public:
    explicit AppSessionMissingService(const QString& service);
    const QString& service() const { return m_service; }

private:
    QString m_service;
};

// What the session's lifecycle in a main-window (or remote-support) process uses of the modules
// above it. Every one must be given.
struct AppSessionServices
{
    // Ends the process with its code.
    std::function<void(int)> exit;
    // Closes the child windows; the release waits for it at most 15 s.
    std::function<QCoro::Task<>()> closeChildWindows;
    // What runs beside the session and ends with it (the e-invoice replication): stopped when an
    // active session is released, before the server is told.
    std::function<void()> stopSessionServices;
    // Ends the remote-support sessions of the user on release (server URL, token).
    std::function<QCoro::Task<>(QString, QString)> endSupportSessions;
    // After the automatic logout has released the session: what the window shows then.
    std::function<void()> automaticLogout;
    // A remote-support session ended on the server: every screen and dialog gives way to one
    // empty page while the program closes.
    std::function<void()> showEmptyPage;
};

// A child-window process's: its session lives in the parent, where its user's activity and busy
// state go. Every one must be given.
struct AppSessionChildServices
{
    std::function<void(int)> exit;
    std::function<void()> activity;
    std::function<void(bool)> busy;
};

// The lifecycle works with these services for as long as this lives: the root of the process
// makes one as it starts, each test its own. The newest living one counts; a child's makes the
// process a child-window process.
class AppSessionServicesScope
{
public:
    // Throws AppSessionMissingService (and logs it) when one of the services is not given.
    explicit AppSessionServicesScope(AppSessionServices services);
    explicit AppSessionServicesScope(AppSessionChildServices services);
    ~AppSessionServicesScope();
    AppSessionServicesScope(const AppSessionServicesScope&) = delete;
    AppSessionServicesScope& operator=(const AppSessionServicesScope&) = delete;

    // The services of the one kind this scope holds, else nullptr.
    const AppSessionServices* mainServices() const { return m_main ? &*m_main : nullptr; }
    const AppSessionChildServices* childServices() const { return m_child ? &*m_child : nullptr; }

private:
    std::optional<AppSessionServices> m_main;
    std::optional<AppSessionChildServices> m_child;
};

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
    // Releases (bounded by releaseTimeout when given), then ends the process with code 0; without
    // services to end it with, throws AppSessionMissingService after the release.
    static QCoro::Task<> closeApplication(std::optional<std::chrono::milliseconds> releaseTimeout = std::nullopt);
    static QCoro::Task<> waitForSessionReleaseBeforeClose(std::chrono::milliseconds timeout);
    // The remote-support session has ended on the server: marks it ended, releases, empties the
    // window and ends the process. Without a root's services (its root view has gone) nothing
    // happens but the logged failure.
    static void supportSessionEndedOnServer();

    // True while the services of a child-window process are in force.
    static bool isChildProcess();

    // Forgets everything but the services in force (tests), now and again when the returned override
    // goes.
    static ZuvScopedOverride freshForTests();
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
