/*
 * Turns Ctrl+Tab and Ctrl+Shift+Tab into calls of a step callback, through an event filter on the
 * whole application that is owned by the scope widget. A key event must pass the checks of type,
 * focus and dialog before stepOf gives its direction; one that fails a check goes on to its
 * receiver.
 */
#include "erac/window/erac_tab_keys.h"

#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace zuv {

namespace {

// 1 for Ctrl+Tab, -1 for Ctrl+Shift+Tab, 0 for any other key.
int stepOf(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers held = key->modifiers();
    if (!held.testFlag(Qt::ControlModifier) || held.testFlag(Qt::AltModifier) || held.testFlag(Qt::MetaModifier))
        return 0;
    if (key->key() == Qt::Key_Backtab)
        return -1;
    if (key->key() == Qt::Key_Tab)
        return held.testFlag(Qt::ShiftModifier) ? -1 : 1;
    return 0;
}

} // namespace

EracTabKeys::EracTabKeys(QWidget* scope, std::function<void(int step)> step)
    : QObject(scope)
    , m_scope(scope)
    , m_step(std::move(step))
{
    qApp->installEventFilter(this);
}

bool EracTabKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    // Only the first delivery counts: the event travels up the parents after it.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || watched != focus || QApplication::activePopupWidget())
        return false;
    if (!(focus == m_scope || m_scope->isAncestorOf(focus)) || ZuvDialogSurface::of(focus) != ZuvDialogSurface::of(m_scope))
        return false;
    const int step = stepOf(static_cast<const QKeyEvent*>(event));
    if (step == 0)
        return false;
    // An accepted ShortcutOverride keeps the combination from firing as a shortcut; the KeyPress
    // that follows does the stepping, so the pair makes one step.
    event->accept();
    if (event->type() == QEvent::KeyPress)
        m_step(step);
    return true;
}

} // namespace zuv
