#pragma once

#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_inner_window_frame.h"
#include "ui/desktop/zuv_window_switcher.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zuv {

// One inner window of the desktop as the desktop keeps it: what it shows, where it stands and what
// a close of it has to remember.
struct ZuvDesktopWindow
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
    // What had the keyboard on the desktop itself when the window opened (a strip's button): the
    // keys go back there when the window closes with no other left.
    QPointer<QWidget> opener;
    std::function<void()> onClosed;
    std::map<int, std::function<void()>> rememberActions;
    int nextAction = 0;
    QPointer<ZuvInnerWindowFrame> frame;
    ZuvWorkspaceScope* scope = nullptr;
    // The window whose page opened this one through its scope (a code list from a module's bar):
    // this one closes with it. Empty for what the desktop itself opened.
    QString openedFrom;
};

// The desktop's windows in their opening order (bottom to top), the one in front and the order
// Ctrl+Tab walks them in.
class ZuvDesktopWindowList
{
public:
    using Windows = std::vector<std::unique_ptr<ZuvDesktopWindow>>;

    const Windows& all() const { return m_windows; }
    bool empty() const { return m_windows.empty(); }
    QStringList ids() const;
    bool anyMinimized() const;
    ZuvDesktopWindow* find(const QString& id) const;
    // The window whose frame is the widget or holds it.
    ZuvDesktopWindow* containing(const QWidget* widget) const;

    ZuvDesktopWindow& add(std::unique_ptr<ZuvDesktopWindow> window);
    void erase(const QString& id);
    // Every window at once, the list left empty.
    Windows takeAll();

    const std::optional<QString>& selected() const { return m_selected; }
    // The window comes to the front and becomes the most recently used one.
    void select(const QString& id);
    // The front changes without the order of use: a layout put back, a window that went.
    void setSelected(std::optional<QString> id) { m_selected = std::move(id); }
    // The newest window not minimised comes to the front; none when all are.
    void selectNewestShown();

    ZuvWindowSwitcher& switcher() { return m_switcher; }

private:
    Windows m_windows;
    std::optional<QString> m_selected;
    ZuvWindowSwitcher m_switcher;
};

} // namespace zuv
