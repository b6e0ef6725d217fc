#pragma once

#include <QString>

namespace zuv {
class ZuvChannelMessenger;
}

namespace zuv::host {

class HostWindow;
class ZuvNativeWindowSystem;

inline const QString kClipboardChannel = QStringLiteral("nuvex/help_clipboard");
inline const QString kNativeWindowsChannel = QStringLiteral("nuvex/native_windows");
inline const QString kMonitorGeometryChannel = QStringLiteral("nuvex/monitor_geometry");

// Installs the handlers of the three native channels for `window`; `windows` must outlive them.
void installHostChannels(ZuvChannelMessenger& messenger, HostWindow* window, ZuvNativeWindowSystem& windows);
void removeHostChannels(ZuvChannelMessenger& messenger);

} // namespace zuv::host
