#pragma once

#include "app/server/parent_window_client.h"
#include "app/session/app_session.h"

#include <QByteArray>
#include <QDateTime>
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

    static void setActivityHook(std::function<void()> hook);
    static void setBusyHook(std::function<void(bool)> hook);
    static void setIniPathProvider(std::function<QCoro::Task<std::optional<QString>>()> provider);

    // --- child side ---
    // Reads the switch and port, the token from standard input, boots from the parent and returns
    // the boot document.
    static QCoro::Task<QVariantMap> connect(QStringList arguments);
    static void startWatchdog();
    static void stopWatchdog();
    static QCoro::Task<> ready();
    static QCoro::Task<bool> activateFromOwner();
    static QCoro::Task<> saveGeometry(QVariantMap geometry);
    static void beginBusy();
    static void endBusy();
    static void recordActivity();
    static void setCloseHandler(std::function<QCoro::Task<>()> handler);

    // True exactly in a child-window process (after connect).
    static bool isChild();
    static const std::optional<AppSession>& childSession();
    static std::optional<QString> iniPath();
    static int busyDepth();

    // --- for tests ---
    // The program and leading arguments a child is started with (default: this executable).
    static void setChildProgram(const QString& program, const QStringList& leadingArguments = {});
    // How the child reads its token line (default: standard input, at most 5 s).
    static void setTokenReader(std::function<std::optional<QByteArray>()> reader);
    static void setClock(std::function<QDateTime()> clock);
    static void setReadyTimeout(std::chrono::milliseconds timeout);
    static void setCloseAllTimeout(std::chrono::milliseconds timeout);
    static void resetForTests();
    // The port of the newest child's server and its token, so that tests can speak for a child.
    static quint16 lastChildPort();
    static QByteArray lastChildToken();
};

// Appends one record to the preview timing log without making the caller wait.
void zuvPreviewTiming(const QString& phase, qint64 elapsedMs);
// The timing log of this process: "zuv_preview_timing_<pid>.log" in the temporary folder.
QString zuvPreviewTimingPath();

} // namespace zuv
