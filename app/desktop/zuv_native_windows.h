#pragma once

#include "ui/desktop/zuv_preview_timing.h"

#include "app/server/parent_window_client.h"
#include "app/session/app_session.h"
#include "platform/zuv_scoped_override.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zuv {

// What the opener of a child window does for it while it runs.
struct ZuvChildWindowCallbacks
{
    // Gives the child (by process id) the keyboard focus; yields whether it got it.
    std::function<QCoro::Task<bool>(qint64 pid)> activate;
    // Runs once the child process has ended.
    std::function<void()> onClosed;
    // Stores the placement the child sends; a failure makes the parent answer 400.
    std::function<QCoro::Task<>(QVariantMap geometry)> onGeometry;
};

// What the parent side of the child windows uses of the modules above it. Every one must be given.
struct ZuvChildWindowsServices
{
    // A child's user was active; counts for the session's automatic logout.
    std::function<void()> activity;
    // A child started (true) or ended (false) a long operation.
    std::function<void(bool)> busy;
    // The INI path handed to every child (none: the one this process was handed, if any).
    std::function<QCoro::Task<std::optional<QString>>()> iniPath;
};

// The parent side works with these services for as long as this lives (the newest living one
// counts): the program gives one to its main window, each test makes its own. Without one, opening
// a child fails with the missing service.
class ZuvChildWindowsParent : public QObject
{
    Q_OBJECT
public:
    // Throws ZuvMissingService (and logs it) when one of the services is not given.
    explicit ZuvChildWindowsParent(ZuvChildWindowsServices services, QObject* owner = nullptr);
    ~ZuvChildWindowsParent() override;

    const ZuvChildWindowsServices& services() const { return m_services; }

private:
    ZuvChildWindowsServices m_services;
};

// Child-window processes: every top-level window other than the main window is this executable
// again, started with "--zuv-child-window <port>" and coupled to its parent over loopback HTTP.
// The parent serves each child on its own loopback server and window token; the token reaches the
// child on its standard input (never its argument list, which other users can read) and travels in
// the header X-ZUV-Window on every request. All members are static.
class ZuvNativeWindows
{
public:
    static inline const QString kSwitch = QStringLiteral("--zuv-child-window");
    static inline const QByteArray kTokenHeader = server::ParentWindowClient::kTokenHeader;
    static constexpr std::chrono::milliseconds kWatchdogInterval{700};
    static constexpr std::chrono::seconds kActivityInterval{3};

    // --- parent side ---
    // Starts one child window and completes once it is ready and the activate callback has run.
    static QCoro::Task<> open(AppSession session, QVariantMap payload, QString windowNamespace,
                              ZuvChildWindowCallbacks callbacks);
    // Asks every child to close and waits until all have ended, at most 15 s.
    static QCoro::Task<> closeAll();
    static int childCount();
    static bool closingAll();

    // --- child side ---
    // Reads the switch and port, the token (by `readToken`; none given: from standard input, at
    // most 5 s), boots from the parent and returns the boot document.
    static QCoro::Task<QVariantMap> connect(QStringList arguments,
                                            std::function<std::optional<QByteArray>()> readToken = {});
    // Polls the parent; when it asks the child to close (or cannot be reached) the watchdog stops
    // and `close` ends the child. Throws ZuvMissingService (and logs it) without `close`.
    static void startWatchdog(std::function<QCoro::Task<>()> close);
    static void stopWatchdog();
    static QCoro::Task<> ready();
    static QCoro::Task<bool> activateFromOwner();
    static QCoro::Task<> saveGeometry(QVariantMap geometry);
    static void beginBusy();
    static void endBusy();
    static void recordActivity();

    // True exactly in a child-window process (after connect).
    static bool isChild();
    static const std::optional<AppSession>& childSession();
    static std::optional<QString> iniPath();
    static int busyDepth();

    // --- for tests: each holds until the returned override goes ---
    // The program and leading arguments a child is started with (default: this executable).
    static ZuvScopedOverride setChildProgram(const QString& program, const QStringList& leadingArguments = {});
    static ZuvScopedOverride setClock(std::function<QDateTime()> clock);
    static ZuvScopedOverride setReadyTimeout(std::chrono::milliseconds timeout);
    static ZuvScopedOverride setCloseAllTimeout(std::chrono::milliseconds timeout);
    // Ends every child and forgets both sides' state, now and again when the override goes.
    static ZuvScopedOverride freshForTests();
    // The port of the newest child's server and its token, so that tests can speak for a child.
    static quint16 lastChildPort();
    static QByteArray lastChildToken();
};

} // namespace zuv
