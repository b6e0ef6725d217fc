#include "ui/desktop/zuv_window_navigator.h"

#include "ui/desktop/zuv_parent_dialog.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace zuv {

namespace {

const char kRouteName[] = "zuvRouteName";
const char kEscapeCloses[] = "zuvEscapeCloses";

} // namespace

ZuvWindowNavigator::ZuvWindowNavigator(QWidget* parent)
    : QStackedWidget(parent)
{
    auto* base = new QWidget(this);
    base->setProperty(kRouteName, QStringLiteral("/base"));
    addWidget(base);
    m_routes.append(QStringLiteral("/base"));
    connect(this, &QStackedWidget::widgetRemoved, this, &ZuvWindowNavigator::pageRemoved);
}

ZuvWindowNavigator::~ZuvWindowNavigator()
{
    // The pages go with the base class, after this part of the object is gone.
    disconnect(this, &QStackedWidget::widgetRemoved, this, &ZuvWindowNavigator::pageRemoved);
}

void ZuvWindowNavigator::setContentPage(QWidget* page)
{
    push(page, QStringLiteral("/application"));
}

void ZuvWindowNavigator::push(QWidget* page, const QString& name)
{
    page->setProperty(kRouteName, name);
    addWidget(page);
    m_routes.append(name);
    page->installEventFilter(this);
    setCurrentWidget(page);
}

void ZuvWindowNavigator::pop()
{
    if (count() <= 1)
        return;
    QWidget* top = widget(count() - 1);
    const QString name = top->property(kRouteName).toString();
    top->removeEventFilter(this);
    m_popping = true;
    removeWidget(top);
    m_popping = false;
    top->hide();
    top->deleteLater();
    setCurrentIndex(count() - 1);
    ++m_popCount;
    emit popped(name);
}

QString ZuvWindowNavigator::topName() const
{
    return currentWidget() ? currentWidget()->property(kRouteName).toString() : QString();
}

void ZuvWindowNavigator::setEscapeCloses(QWidget* page)
{
    page->setProperty(kEscapeCloses, true);
}

void ZuvWindowNavigator::pageRemoved(int index)
{
    if (index <= 0 || index >= m_routes.size())
        return;
    const QString name = m_routes.takeAt(index);
    if (m_popping)
        return;
    // Taken out by the page's own code (a list that unstacks itself): what was under it shows,
    // and the window learns of it as of a pop.
    setCurrentIndex(count() - 1);
    ++m_popCount;
    emit popped(name);
}

bool ZuvWindowNavigator::eventFilter(QObject* watched, QEvent* event)
{
    // A page that hides itself (its own "Izlaz", an Esc it takes) while it is the one shown is
    // closed. The stack hides the page it leaves too; that page is no longer current by the time
    // the check runs.
    if (event->type() == QEvent::Hide && watched == currentWidget() && currentIndex() > 0
        && static_cast<QWidget*>(watched)->isHidden()) {
        QPointer<QWidget> page = static_cast<QWidget*>(watched);
        QTimer::singleShot(0, this, [this, page] {
            const int index = page ? indexOf(page) : -1;
            if (index <= 0 || page != currentWidget() || !page->isHidden())
                return;
            while (count() > index)
                pop();
        });
    }
    return QStackedWidget::eventFilter(watched, event);
}

void ZuvWindowNavigator::keyPressEvent(QKeyEvent* event)
{
    // Keys the page left alone arrive here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat()
        && currentIndex() == 1 && currentWidget()->property(kEscapeCloses).toBool()) {
        event->accept();
        emit escapeClosesContent();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

bool ZuvWindowNavigator::focusNextPrevChild(bool next)
{
    return zuvCycleFocusWithin(this, next);
}

ZuvWindowNavigator* ZuvWindowNavigator::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<const ZuvWindowNavigator*>(w))
            return const_cast<ZuvWindowNavigator*>(navigator);
    }
    return nullptr;
}

void zuvClosePage(QWidget* context)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::of(context);
    ZuvWindowNavigator* navigator = ZuvWindowNavigator::of(context);
    // The nearer of the two holds the page; a navigator of another window (the one a separate
    // dialog was opened from) is never the nearer.
    if (surface && (!navigator || navigator->window() != surface->window() || navigator->isAncestorOf(surface))) {
        surface->finish();
        return;
    }
    if (navigator) {
        for (int i = navigator->count() - 1; i > 0; --i) {
            QWidget* page = navigator->widget(i);
            if (page == context || page->isAncestorOf(context)) {
                while (navigator->count() > i)
                    navigator->pop();
                return;
            }
        }
    }
}

} // namespace zuv
