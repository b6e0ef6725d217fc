/*
 * Keeps one set of modifiers for the whole process by watching input events before their receivers
 * get them. The observer passes each watched event through modifiersAfter and stores the result,
 * which modifiers() returns and setModifiers overwrites until the next watched event. Both install
 * the observer on demand.
 */
#include "ui/desktop/zuv_keyboard_state.h"

#include <QCoreApplication>
#include <QInputEvent>
#include <QKeyEvent>

namespace zuv {

namespace {

Qt::KeyboardModifiers g_modifiers;

class ModifierObserver : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            g_modifiers = ZuvKeyboardState::modifiersAfter(static_cast<QInputEvent*>(event));
            break;
        default:
            break;
        }
        // False lets the event go on to its receiver; the observer only looks.
        return false;
    }
};

} // namespace

Qt::KeyboardModifiers ZuvKeyboardState::modifiersAfter(const QInputEvent* event)
{
    // If Shift is released while Ctrl stays down and the event still reports both, the switch
    // below clears Shift and leaves Ctrl.
    Qt::KeyboardModifiers held = event->modifiers();
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return held;
    const bool press = event->type() == QEvent::KeyPress;
    switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_Control: held.setFlag(Qt::ControlModifier, press); break;
    case Qt::Key_Shift: held.setFlag(Qt::ShiftModifier, press); break;
    case Qt::Key_Alt: held.setFlag(Qt::AltModifier, press); break;
    case Qt::Key_Meta: held.setFlag(Qt::MetaModifier, press); break;
    default: break;
    }
    return held;
}

void ZuvKeyboardState::ensureInstalled()
{
    static ModifierObserver* observer = nullptr;
    // Without an application the pointer stays null, so a later call tries again.
    if (observer || !QCoreApplication::instance())
        return;
    observer = new ModifierObserver(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(observer);
}

Qt::KeyboardModifiers ZuvKeyboardState::modifiers()
{
    ensureInstalled();
    return g_modifiers;
}

void ZuvKeyboardState::setModifiers(Qt::KeyboardModifiers modifiers)
{
    ensureInstalled();
    g_modifiers = modifiers;
}

} // namespace zuv
