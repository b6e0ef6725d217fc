#pragma once

#include <QSize>

#include <optional>

namespace zuv::host {

// The size in pixels of the display the first window opens on, asked of the X server before the
// application object exists (Qt fixes a process's scale then). None on another platform (offscreen,
// Wayland) or when no X server answers.
std::optional<QSize> startupScreenSize();

} // namespace zuv::host
