#include "host/zuv_native_windows.h"

namespace zuv::host {
namespace {

// Where the window system does not let one process reach another's windows, none is ever found:
// the channels then answer as for a process without a window.
class NoNativeWindows : public ZuvNativeWindowSystem
{
public:
    std::optional<WindowId> findChildWindow(quint32, WindowId) override { return std::nullopt; }
    bool setOwner(WindowId, WindowId) override { return false; }
    bool activate(WindowId) override { return false; }
};

} // namespace

std::unique_ptr<ZuvNativeWindowSystem> createX11WindowSystem(); // zuv_x11_windows.cpp

namespace {

// The window system is reached at the first ask for another process's window, not at the start:
// on X11 that is a connection of its own and two round trips, which the first window need not
// wait for (most starts never open a child window).
class NativeWindowsOnFirstUse : public ZuvNativeWindowSystem
{
public:
    std::optional<WindowId> findChildWindow(quint32 pid, WindowId mainWindow) override
    {
        return system().findChildWindow(pid, mainWindow);
    }
    bool setOwner(WindowId window, WindowId owner) override { return system().setOwner(window, owner); }
    bool activate(WindowId window) override { return system().activate(window); }

private:
    ZuvNativeWindowSystem& system()
    {
        if (!m_system) {
            m_system = createX11WindowSystem();
            if (!m_system)
                m_system = std::make_unique<NoNativeWindows>();
        }
        return *m_system;
    }

    std::unique_ptr<ZuvNativeWindowSystem> m_system;
};

} // namespace

std::unique_ptr<ZuvNativeWindowSystem> ZuvNativeWindowSystem::create()
{
    return std::make_unique<NativeWindowsOnFirstUse>();
}

} // namespace zuv::host
