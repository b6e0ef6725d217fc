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

std::unique_ptr<ZuvNativeWindowSystem> ZuvNativeWindowSystem::create()
{
    if (auto x11 = createX11WindowSystem())
        return x11;
    return std::make_unique<NoNativeWindows>();
}

} // namespace zuv::host
