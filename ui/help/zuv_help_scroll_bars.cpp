#include "ui/help/zuv_help_scroll_bars.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>

namespace zuv {

namespace {

class HelpScrollBarStyle : public QProxyStyle
{
public:
    explicit HelpScrollBarStyle(bool platformVertical) : m_platformVertical(platformVertical) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarSliderMin)
            return kZuvHelpThumbMinimum;
        if (metric == PM_ScrollBarExtent) {
            const auto* bar = qobject_cast<const QScrollBar*>(widget);
            if (bar && bar->orientation() == Qt::Horizontal)
                return kZuvHelpHorizontalBar;
            if (!m_platformVertical)
                return kZuvHelpVerticalBar;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    bool m_platformVertical = false;
};

// The area places its bars by their size hints only when it is laid out itself: a bar whose style
// changed (the style sheets of the area's window are applied as it is first shown) or that is
// shown asks it to, so the bar is never drawn in the platform's thinner slot.
class BarWatcher : public QObject
{
public:
    explicit BarWatcher(QAbstractScrollArea* area) : QObject(area), m_area(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::StyleChange || event->type() == QEvent::Show) && m_area) {
            QEvent relayout(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(m_area, &relayout);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAbstractScrollArea> m_area;
};

} // namespace

void zuvSizeHelpScrollBars(QAbstractScrollArea* area, bool platformVertical)
{
    auto* style = new HelpScrollBarStyle(platformVertical);
    style->setParent(area);
    auto* watcher = new BarWatcher(area);
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        bar->setStyle(style);
        bar->installEventFilter(watcher);
    }
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(area, &relayout);
}

} // namespace zuv
