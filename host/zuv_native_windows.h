#pragma once

#include <QtGlobal>
#include <memory>
#include <optional>

namespace zuv::host {

// The window system's view of other processes' top-level windows, as the native channels need it.
class ZuvNativeWindowSystem
{
public:
    using WindowId = quint64;

    virtual ~ZuvNativeWindowSystem() = default;

    // The first top-level window of process `pid` with the program's window class whose owner is
    // none or `mainWindow`.
    virtual std::optional<WindowId> findChildWindow(quint32 pid, WindowId mainWindow) = 0;
    // Makes `owner` the owner of `window` (it then stays above it). False when that failed.
    virtual bool setOwner(WindowId window, WindowId owner) = 0;
    // Restores or shows the window and brings it to the front; true when it is the active window.
    virtual bool activate(WindowId window) = 0;

    // X11 when the program runs on it; elsewhere a system that finds no windows. Reached at the
    // first ask, so that making it costs the start nothing.
    static std::unique_ptr<ZuvNativeWindowSystem> create();
};

} // namespace zuv::host
