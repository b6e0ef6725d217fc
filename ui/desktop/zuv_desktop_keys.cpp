/*
 * Sits in front of the focused element: filter takes key and mouse events, keeps the close flags
 * of the window they fall in up to date, and passes keys meant for the desktop on to handleKey.
 * Ctrl+Tab picks the next window through the list's switcher and activates it, and a mouse press
 * activates the window under it. Both finish the focus move in a zero-length timer, after the
 * current event is done, and check the state again there. The window list is shared state:
 * lastFocus is written on focus changes and before a switch, and read when a switch gives the
 * focus back.
 */
#include "ui/desktop/zuv_desktop_keys.h"

#include "ui/desktop/zuv_desktop_window_list.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace zuv {

// Desktop, config and window list are kept as references, so they must outlive this object. busy
// is asked at each key that reaches handleKey, not once here.
ZuvDesktopKeys::ZuvDesktopKeys(ZuvDesktopWorkspace& desktop, const ZuvDesktopConfig& config,
                               ZuvDesktopWindowList& windows, std::function<bool()> busy)
    : m_desktop(desktop)
    , m_config(config)
    , m_windows(windows)
    , m_busy(std::move(busy))
{
}

bool ZuvDesktopKeys::desktopIsCurrent() const
{
    return !ZuvDialogSurface::topmost(m_desktop.window());
}

void ZuvDesktopKeys::noteFocus(QWidget* now)
{
    // Null comes when nothing in the application has the focus; the remembered widget then stays
    // as it was.
    if (!now)
        return;
    if (ZuvDesktopWindow* window = m_windows.containing(now)) {
        // Limited to the navigator's content, so a focused part of the frame outside it does not
        // replace the place to return to.
        if (window->frame->navigator()->isAncestorOf(now))
            window->lastFocus = now;
    }
}

bool ZuvDesktopKeys::handleKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers held = ZuvKeyboardState::modifiersAfter(event);
    // Stands before the checks below, so letting go of Ctrl ends the switch even while a close
    // runs or when no windows are left.
    if (event->type() == QEvent::KeyRelease && event->key() == Qt::Key_Control && !held.testFlag(Qt::ControlModifier))
        m_windows.switcher().finish(m_windows.selected());
    if (!m_desktop.isVisible() || m_busy() || m_windows.empty() || !desktopIsCurrent())
        return false;
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Shift is not ruled out here because it sets the direction; with Alt or Meta held the key is
    // left to others.
    if (!tab || !held.testFlag(Qt::ControlModifier) || held.testFlag(Qt::AltModifier) || held.testFlag(Qt::MetaModifier))
        return false;
    // A dialog in a window holds the keyboard as one over the desktop does: Ctrl+Tab is its own
    // (the pages of a form), and the window stays in front until the dialog closes.
    if (ZuvDialogSurface::of(QApplication::focusWidget()))
        return false;
    // The press was taken by the desktop, so its release is taken too; otherwise the focused
    // element would see a release without a press.
    if (event->type() == QEvent::KeyRelease)
        return true;
    // Stored before activate below, while the focus is still inside the window being left.
    const std::optional<QString> selected = m_windows.selected();
    if (ZuvDesktopWindow* current = selected ? m_windows.find(*selected) : nullptr) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && current->frame && current->frame->navigator()->isAncestorOf(focused))
            current->lastFocus = focused;
    }
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held; either one means
    // backwards.
    const bool backwards = held.testFlag(Qt::ShiftModifier) || event->key() == Qt::Key_Backtab;
    const auto next = m_windows.switcher().next(m_windows.ids(), selected, backwards);
    if (!next)
        return true;
    m_desktop.activate(*next, true);
    // The list goes with the desktop: while the desktop is there, so is it.
    QPointer<ZuvDesktopWorkspace> self(&m_desktop);
    ZuvDesktopWindowList* windows = &m_windows;
    const QString id = *next;
    QTimer::singleShot(0, &m_desktop, [self, windows, id] {
        // A second Ctrl+Tab may have run before this timer; then the id is no longer the selected
        // one and the focus belongs to the later window.
        if (!self || windows->selected() != id)
            return;
        ZuvDesktopWindow* window = windows->find(id);
        if (!window || !window->frame)
            return;
        // The remembered widget is used while it still lies in this frame; if its page has gone,
        // the navigator takes the focus.
        if (window->lastFocus && window->frame->isAncestorOf(window->lastFocus))
            window->lastFocus->setFocus(Qt::TabFocusReason);
        else
            window->frame->navigator()->setFocus(Qt::TabFocusReason);
    });
    return true;
}

bool ZuvDesktopKeys::filter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the first delivery of an event counts: it travels up the parents after this.
        if (watched != QApplication::focusWidget() && QApplication::focusWidget())
            return false;
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            if (ZuvDesktopWindow* window = m_windows.containing(widget)) {
                const Qt::KeyboardModifiers held = ZuvKeyboardState::modifiersAfter(key);
                // rememberOnClose is written on presses, resetOnClose on releases too. Ctrl then
                // Shift sets both; letting go of Shift clears resetOnClose and leaves
                // rememberOnClose set.
                if (event->type() == QEvent::KeyPress)
                    window->rememberOnClose = held.testFlag(Qt::ControlModifier);
                window->resetOnClose = held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
            }
        }
        // A key for a separate dialog above the desktop (a print or file dialog) is that dialog's.
        return zuvKeyIsForWindowOf(QApplication::focusWidget() ? QApplication::focusWidget() : watched, &m_desktop)
               && handleKey(key);
    }
    case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWidgetType())
            return false;
        if (ZuvDesktopWindow* window = m_windows.containing(widget))
            notePress(*window, *static_cast<const QMouseEvent*>(event));
        // The press goes on to the element under the mouse, which still has to handle the click.
        return false;
    }
    default:
        return false;
    }
}

void ZuvDesktopKeys::notePress(ZuvDesktopWindow& window, const QMouseEvent& mouse)
{
    const Qt::KeyboardModifiers held = mouse.modifiers();
    window.rememberOnClose = held.testFlag(Qt::ControlModifier);
    window.resetOnClose = held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
    // A press on empty background puts the focus into the window's first table, once the
    // activated window has been drawn.
    const QPoint global = mouse.globalPosition().toPoint();
    QPointer<ZuvInnerWindowFrame> frame = window.frame;
    QPointer<QWidget> stack = frame ? frame->navigator() : nullptr;
    // Asked before activate, with true as the last argument, for its answer alone; the timer below
    // calls it again with false, and that result is not used.
    const bool background = m_config.backgroundClickFocus && stack
                            && m_config.backgroundClickFocus(stack, global, frame, true);
    const QString id = window.id;
    m_desktop.activate(id, false);
    if (!background)
        return;
    QPointer<ZuvDesktopWorkspace> self(&m_desktop);
    ZuvDesktopKeys* keys = this;
    QTimer::singleShot(0, &m_desktop, [self, keys, id, stack, frame, global] {
        // self is tested first because keys is a plain pointer that must not be touched once the
        // desktop is gone. The rest drops the request if another window was selected or a dialog
        // opened meanwhile.
        if (!self || !self->isVisible() || !stack || !frame || keys->m_windows.selected() != id || !keys->desktopIsCurrent())
            return;
        const ZuvDesktopWindow* still = keys->m_windows.find(id);
        if (still && !still->minimized)
            keys->m_config.backgroundClickFocus(stack, global, frame, false);
    });
}

} // namespace zuv
