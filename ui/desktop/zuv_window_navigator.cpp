#include "ui/desktop/zuv_window_navigator.h"

#include "ui/desktop/zuv_parent_dialog.h"

namespace zuv {

namespace {

const char kRouteName[] = "zuvRouteName";

} // namespace

ZuvWindowNavigator::ZuvWindowNavigator(QWidget* parent)
    : QStackedWidget(parent)
{
    auto* base = new QWidget(this);
    base->setProperty(kRouteName, QStringLiteral("/base"));
    addWidget(base);
}

void ZuvWindowNavigator::setContentPage(QWidget* page)
{
    push(page, QStringLiteral("/application"));
}

void ZuvWindowNavigator::push(QWidget* page, const QString& name)
{
    page->setProperty(kRouteName, name);
    addWidget(page);
    setCurrentWidget(page);
}

void ZuvWindowNavigator::pop()
{
    if (count() <= 1)
        return;
    QWidget* top = widget(count() - 1);
    const QString name = top->property(kRouteName).toString();
    removeWidget(top);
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
    // The nearer of the two holds the page.
    if (surface && (!navigator || navigator->isAncestorOf(surface))) {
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
