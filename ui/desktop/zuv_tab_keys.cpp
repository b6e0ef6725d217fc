/*
 * Switches the tabs of a QTabWidget from the keyboard through an event filter placed on the tab
 * widget and the widgets inside it. A key first arrives as a ShortcutOverride, which the filter
 * claims, and then as a KeyPress, which changes the tab and moves the focus. Widgets added later
 * are picked up from their parent's ChildAdded event.
 */
#include "ui/desktop/zuv_tab_keys.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>

namespace zuv {

namespace {

class TabKeys : public QObject
{
public:
    TabKeys(QTabWidget* tabs, std::function<void()> afterStep)
        : QObject(tabs)
        , m_tabs(tabs)
        , m_afterStep(std::move(afterStep))
    {
        watch(tabs);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
                watch(child);
            return false;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const int delta = step(static_cast<const QKeyEvent*>(event));
        if (delta == 0)
            return false;
        // Ours before any shortcut of the window takes it.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress. The tab
            // changes there, so one press makes one step.
            event->accept();
            return true;
        }
        const int count = m_tabs->count();
        // Wraps at both ends. With 3 tabs, going back from 0 gives (-1 % 3 + 3) % 3 = 2, and going
        // on from 2 gives 0. The check keeps an empty tab widget from dividing by zero.
        if (count > 0)
            m_tabs->setCurrentIndex(((m_tabs->currentIndex() + delta) % count + count) % count);
        if (m_afterStep)
            m_afterStep();
        else
            focusPage();
        return true;
    }

private:
    // Returns 1 for next, -1 for previous and 0 for a key that is left alone. Shift+Tab can arrive
    // as Backtab, so both forms mean previous.
    static int step(const QKeyEvent* key)
    {
        const Qt::KeyboardModifiers m = key->modifiers();
        if (!m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::AltModifier))
            return 0;
        const bool shift = m.testFlag(Qt::ShiftModifier);
        switch (key->key()) {
        case Qt::Key_Tab:
            return shift ? -1 : 1;
        case Qt::Key_Backtab:
            return -1;
        case Qt::Key_PageDown:
            return shift ? 0 : 1;
        case Qt::Key_PageUp:
            return shift ? 0 : -1;
        default:
            return 0;
        }
    }

    // The keyboard goes to the first field of the tab shown, else to the tabs themselves.
    void focusPage()
    {
        QWidget* page = m_tabs->currentWidget();
        if (!page)
            return;
        // The focus chain is a ring through the whole window, so widgets outside the page are
        // skipped and the walk ends on coming back to the page.
        for (QWidget* next = page->nextInFocusChain(); next && next != page; next = next->nextInFocusChain()) {
            if (!page->isAncestorOf(next))
                continue;
            if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        m_tabs->tabBar()->setFocus(Qt::TabFocusReason);
    }

    void watch(QObject* object)
    {
        // Installing the same filter again on an object does not double it, so a widget met twice
        // still handles a key once.
        object->installEventFilter(this);
        for (QObject* child : object->children())
            if (child->isWidgetType())
                watch(child);
    }

    QTabWidget* m_tabs;
    std::function<void()> m_afterStep;
};

} // namespace

void zuvInstallTabKeys(QTabWidget* tabs, std::function<void()> afterStep)
{
    // Owned by tabs as its QObject parent and deleted with it.
    new TabKeys(tabs, std::move(afterStep));
}

} // namespace zuv
