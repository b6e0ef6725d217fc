#pragma once

#include <QSize>

#include <optional>

struct xcb_connection_t;

namespace zuv::host {

// The size in pixels of the display the first window opens on, asked of the X server before the
// application object exists (Qt fixes a process's scale then). None on another platform (offscreen,
// Wayland) or when no X server answers.
//
// The connection it was asked on stays open until this object goes, which main() lets happen once
// the application object has its own: an X server whose last client leaves resets itself (its
// keyboard maps made again), and the application's connection would wait for that.
class StartupScreen
{
public:
    StartupScreen();
    ~StartupScreen();
    StartupScreen(const StartupScreen&) = delete;
    StartupScreen& operator=(const StartupScreen&) = delete;

    const std::optional<QSize>& size() const { return m_size; }

private:
    xcb_connection_t* m_connection = nullptr;
    std::optional<QSize> m_size;
};

} // namespace zuv::host
