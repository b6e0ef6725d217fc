#pragma once

// What the desktop's source files share: the window record and the bands above the window area.
// Not part of the desktop's interface.

#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_inner_window_frame.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace zuv {

namespace desktop_detail {

inline constexpr int kTop = ZuvDesktopWorkspace::kAppBarHeight + ZuvDesktopWorkspace::kModuleStripHeight;
inline constexpr int kCaption = ZuvDesktopWorkspace::kCaptionHeight;

inline QCoro::Task<void> afterFrame()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace desktop_detail

struct ZuvDesktopWorkspace::Window
{
    QString id;
    QString title;
    ZuvPageBuilder builder;
    QRectF bounds;
    std::optional<QRectF> parentBounds;
    bool minimized = false;
    bool maximized = false;
    bool placed = false;
    bool rememberOnClose = false;
    bool resetOnClose = false;
    QPointer<QWidget> lastFocus;
    std::function<void()> onClosed;
    std::map<int, std::function<void()>> rememberActions;
    int nextAction = 0;
    QPointer<ZuvInnerWindowFrame> frame;
    ZuvWorkspaceScope* scope = nullptr;
};

} // namespace zuv
