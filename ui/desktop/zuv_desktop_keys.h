#pragma once

#include <functional>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QObject;
class QWidget;

namespace zuv {

class ZuvDesktopWindowList;
class ZuvDesktopWorkspace;
struct ZuvDesktopConfig;
struct ZuvDesktopWindow;

// The desktop's keys and presses, seen before the focused element sees them: Ctrl+Tab through the
// windows, Ctrl (and Ctrl+Shift) held at a close, a press that brings a window forward, and the
// focus each window had last.
class ZuvDesktopKeys
{
public:
    // `busy`: a close runs, and the desktop keys rest meanwhile.
    ZuvDesktopKeys(ZuvDesktopWorkspace& desktop, const ZuvDesktopConfig& config, ZuvDesktopWindowList& windows,
                   std::function<bool()> busy);

    // True when the event was the desktop's and goes no further.
    bool filter(QObject* watched, QEvent* event);
    void noteFocus(QWidget* now);
    // No root-level dialog lies over the desktop.
    bool desktopIsCurrent() const;

private:
    bool handleKey(QKeyEvent* event);
    void notePress(ZuvDesktopWindow& window, const QMouseEvent& mouse);

    ZuvDesktopWorkspace& m_desktop;
    const ZuvDesktopConfig& m_config;
    ZuvDesktopWindowList& m_windows;
    std::function<bool()> m_busy;
};

} // namespace zuv
