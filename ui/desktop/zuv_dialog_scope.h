#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

class QWidget;

namespace zuv {

// Builds a page of an inner window (or of a dialog) as a child of the given parent.
using ZuvPageBuilder = std::function<QWidget*(QWidget* parent)>;

// Where a screen element lives, found by walking up its parent widgets. Both scopes are QObjects
// attached as direct children of the widget that provides them, so they go with it.

// The element lives in a desktop inner window. The desktop creates one per window.
class ZuvWorkspaceScope : public QObject
{
    Q_OBJECT

public:
    explicit ZuvWorkspaceScope(QWidget* provider);

    // Opens or re-activates an inner window; the new window is placed with this window's visible
    // bounds as its parent bounds.
    std::function<void(const QString& id, const QString& title, ZuvPageBuilder builder)> openPage;
    std::function<void(const QString& id, const QString& title, ZuvPageBuilder builder,
                       std::function<void()> onClosed)>
        openPageWithOnClosed;
    ZuvDesktopSession session;
    // Adds an action run (and waited for) when the window's geometry is remembered; the returned
    // callback removes it again.
    std::function<std::function<void()>(std::function<void()> action)> registerRememberAction;
    QString windowId;
    std::function<void()> activate;
    // The widget of this window that had the keyboard last; none when unknown.
    std::function<QWidget*()> lastFocus;
    // The window frame (title bar included) in view coordinates; none before the first layout.
    std::function<std::optional<QRectF>()> bounds;
    // Whether the page that holds the desktop is its navigator's current page; true when unknown.
    std::function<bool()> isCurrentRoute;
    // The widget that dialogs of this window are shown over: the window's own navigator.
    QPointer<QWidget> navigator;

    bool windowActive() const { return m_windowActive; }
    void setWindowActive(bool active);

    static ZuvWorkspaceScope* maybeOf(const QWidget* context);
    static bool active(const QWidget* context) { return maybeOf(context) != nullptr; }
    // May the element act on its own: outside the desktop always; inside it only in the active
    // window while no root-level dialog covers the desktop.
    static bool isCurrent(const QWidget* context);

signals:
    void windowActiveChanged(bool active);

private:
    bool m_windowActive = false;
};

// The element lives in a container that can remember its own geometry: a resizable dialog or an
// inner window.
class ZuvDialogScope : public QObject
{
    Q_OBJECT

public:
    explicit ZuvDialogScope(QWidget* provider);

    // Asks the container to remember its geometry (a screen closing with Ctrl held calls it).
    std::function<void()> rememberGeometry;
    // Moves the enclosing resizable dialog by a drag delta; empty inside an inner window.
    std::function<void(const QPointF& delta)> move;

    static ZuvDialogScope* maybeOf(const QWidget* context);
    static bool active(const QWidget* context) { return maybeOf(context) != nullptr; }
};

} // namespace zuv
