#include "ui/desktop/zuv_widget_rules.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace zuv {

namespace {

// Controls whose value a wheel turn changes; a scroll bar is the scrolling itself.
bool isValueBox(const QObject* object)
{
    if (qobject_cast<const QScrollBar*>(object))
        return false;
    return qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object)
        || qobject_cast<const QAbstractSlider*>(object);
}

// The focused widget is the box or something inside it (an editable box's line edit).
bool holdsFocus(const QWidget* box)
{
    const QWidget* focus = box->window() ? box->window()->focusWidget() : nullptr;
    return focus && (focus == box || box->isAncestorOf(focus));
}

class WidgetRulesFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            if (isValueBox(watched)) {
                auto* box = static_cast<QWidget*>(watched);
                if (box->focusPolicy() == Qt::WheelFocus)
                    box->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case QEvent::KeyPress:
            return pressFocusedButton(watched, static_cast<QKeyEvent*>(event))
                || jumpToMenuEnd(watched, static_cast<QKeyEvent*>(event));
        case QEvent::Wheel:
            if (isValueBox(watched) && !holdsFocus(static_cast<QWidget*>(watched)))
                return passToScrollArea(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
            break;
        default:
            break;
        }
        return false;
    }

private:
    // No modifier held but the keypad's.
    static bool plain(const QKeyEvent* event) { return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

    static bool pressFocusedButton(QObject* watched, QKeyEvent* event)
    {
        if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || !plain(event))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button)))
            return false;
        if (!button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        // A push button of a QDialog presses itself on Enter; leave it its own handling.
        if (auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
            return false;
        if (!event->isAutoRepeat())
            button->click();
        return true;
    }

    // Home and End in an open menu go to its first and last entry that can be chosen; the menu
    // itself moves by them only while it scrolls.
    static bool jumpToMenuEnd(QObject* watched, QKeyEvent* event)
    {
        if ((event->key() != Qt::Key_Home && event->key() != Qt::Key_End) || !plain(event))
            return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || !menu->isVisible())
            return false;
        const QList<QAction*> actions = menu->actions();
        const auto choosable = [](const QAction* a) { return a->isVisible() && a->isEnabled() && !a->isSeparator(); };
        QAction* target = nullptr;
        if (event->key() == Qt::Key_Home) {
            const auto found = std::find_if(actions.begin(), actions.end(), choosable);
            target = found == actions.end() ? nullptr : *found;
        } else {
            const auto found = std::find_if(actions.rbegin(), actions.rend(), choosable);
            target = found == actions.rend() ? nullptr : *found;
        }
        // Walked there by the menu's own arrows, which skip what they skip and open no submenu on
        // the way (QMenu::setActiveAction would open one at once).
        const Qt::Key arrow = event->key() == Qt::Key_Home ? Qt::Key_Up : Qt::Key_Down;
        for (qsizetype step = 0; target && menu->activeAction() != target && step <= actions.size(); ++step) {
            QKeyEvent press(QEvent::KeyPress, arrow, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &press);
        }
        return true;
    }

    // The wheel goes to the nearest scroll area around the box, so the page scrolls on under the
    // pointer; without one the turn is simply dropped.
    static bool passToScrollArea(QWidget* box, QWheelEvent* event)
    {
        QWidget* ancestor = box->parentWidget();
        while (ancestor && !qobject_cast<QAbstractScrollArea*>(ancestor))
            ancestor = ancestor->parentWidget();
        // Taken here either way: a turn the window system sent would otherwise go on to the
        // parents as well and scroll the page a second time.
        event->accept();
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor);
        if (!area)
            return true;
        QWidget* viewport = area->viewport();
        const QPointF at = viewport->mapFromGlobal(event->globalPosition());
        QWheelEvent passed(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                           event->modifiers(), event->phase(), event->inverted(), event->source());
        QCoreApplication::sendEvent(viewport, &passed);
        return true;
    }
};

} // namespace

void ZuvWidgetRules::ensureInstalled()
{
    static WidgetRulesFilter* filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new WidgetRulesFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace zuv
