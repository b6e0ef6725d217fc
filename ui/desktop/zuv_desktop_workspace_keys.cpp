#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_desktop_workspace_private.h"

#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

// The desktop's keys and presses, seen before the focused element sees them: Ctrl+Tab through the
// windows, Ctrl (and Ctrl+Shift) held at a close, a press that brings a window forward, and the
// focus each window had last.

namespace zuv {

bool ZuvDesktopWorkspace::desktopIsCurrent() const
{
    // No root-level dialog lies over the desktop.
    return !ZuvDialogSurface::topmost(window());
}

ZuvDesktopWorkspace::Window* ZuvDesktopWorkspace::windowOf(const QWidget* widget) const
{
    for (const auto& window : m_windows) {
        if (window->frame && (window->frame == widget || window->frame->isAncestorOf(widget)))
            return window.get();
    }
    return nullptr;
}

void ZuvDesktopWorkspace::noteFocus(QWidget* now)
{
    if (!now)
        return;
    if (Window* window = windowOf(now)) {
        if (window->frame->navigator()->isAncestorOf(now))
            window->lastFocus = now;
    }
}

bool ZuvDesktopWorkspace::handleDesktopKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers held = ZuvKeyboardState::modifiersAfter(event);
    if (event->type() == QEvent::KeyRelease && event->key() == Qt::Key_Control && !held.testFlag(Qt::ControlModifier))
        m_switcher.finish(m_selected);
    if (!isVisible() || m_closing || m_closingAll || m_windows.empty() || !desktopIsCurrent())
        return false;
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || !held.testFlag(Qt::ControlModifier) || held.testFlag(Qt::AltModifier) || held.testFlag(Qt::MetaModifier))
        return false;
    // A dialog in a window holds the keyboard as one over the desktop does: Ctrl+Tab is its own
    // (the pages of a form), and the window stays in front until the dialog closes.
    if (ZuvDialogSurface::of(QApplication::focusWidget()))
        return false;
    if (event->type() == QEvent::KeyRelease)
        return true;
    if (Window* current = m_selected ? find(*m_selected) : nullptr) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && current->frame && current->frame->navigator()->isAncestorOf(focused))
            current->lastFocus = focused;
    }
    const bool backwards = held.testFlag(Qt::ShiftModifier) || event->key() == Qt::Key_Backtab;
    const auto next = m_switcher.next(windowIds(), m_selected, backwards);
    if (!next)
        return true;
    activate(*next, true);
    QPointer<ZuvDesktopWorkspace> self(this);
    const QString id = *next;
    QTimer::singleShot(0, this, [self, id] {
        if (!self || self->m_selected != id)
            return;
        Window* window = self->find(id);
        if (!window || !window->frame)
            return;
        if (window->lastFocus && window->frame->isAncestorOf(window->lastFocus))
            window->lastFocus->setFocus(Qt::TabFocusReason);
        else
            window->frame->navigator()->setFocus(Qt::TabFocusReason);
    });
    return true;
}

bool ZuvDesktopWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the first delivery of an event counts: it travels up the parents after this.
        if (watched != QApplication::focusWidget() && QApplication::focusWidget())
            break;
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            if (Window* window = windowOf(widget)) {
                const Qt::KeyboardModifiers held = ZuvKeyboardState::modifiersAfter(key);
                if (event->type() == QEvent::KeyPress)
                    window->rememberOnClose = held.testFlag(Qt::ControlModifier);
                window->resetOnClose = held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
            }
        }
        // A key for a separate dialog above the desktop (a print or file dialog) is that dialog's.
        if (zuvKeyIsForWindowOf(QApplication::focusWidget() ? QApplication::focusWidget() : watched, this)
            && handleDesktopKey(key))
            return true;
        break;
    }
    case QEvent::WindowStateChange:
        if (watched == window()) {
            m_nativeMaximized = window()->isMaximized();
            updateCaption();
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWidgetType())
            break;
        if (Window* window = windowOf(widget)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const Qt::KeyboardModifiers held = mouse->modifiers();
            window->rememberOnClose = held.testFlag(Qt::ControlModifier);
            window->resetOnClose = held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::ShiftModifier);
            // A press on empty background puts the focus into the window's first table, once the
            // activated window has been drawn.
            const QPoint global = mouse->globalPosition().toPoint();
            QPointer<ZuvInnerWindowFrame> frame = window->frame;
            QPointer<QWidget> stack = frame ? frame->navigator() : nullptr;
            const bool background = m_config.backgroundClickFocus && stack
                                    && m_config.backgroundClickFocus(stack, global, frame, true);
            activate(window->id, false);
            if (background) {
                const QString id = window->id;
                QPointer<ZuvDesktopWorkspace> self(this);
                QTimer::singleShot(0, this, [self, id, stack, frame, global] {
                    if (!self || !self->isVisible() || !stack || !frame || self->m_selected != id || !self->desktopIsCurrent())
                        return;
                    const Window* still = self->find(id);
                    if (still && !still->minimized)
                        self->m_config.backgroundClickFocus(stack, global, frame, false);
                });
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zuv
