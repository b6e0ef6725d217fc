#include "ui/widgets/zuv_tool_tips.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QVariant>

#include <optional>

namespace zuv {

namespace {

const char* const kTimingProperty = "zuvToolTipTiming";

std::optional<ZuvToolTipTiming>& applicationTiming()
{
    static std::optional<ZuvToolTipTiming> timing;
    return timing;
}

std::optional<ZuvToolTipTiming> ownTiming(const QWidget* widget)
{
    const QVariant value = widget->property(kTimingProperty);
    if (!value.isValid())
        return std::nullopt;
    const QList<QVariant> parts = value.toList();
    if (parts.size() != 3)
        return std::nullopt;
    return ZuvToolTipTiming{parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
}

// Qt asks the style of the widget under the mouse how long to wait before a tooltip wakes; the
// answer is that widget's timing. Everything else is the style the application had.
class ZuvToolTipStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay && (widget || applicationTiming()))
            return ZuvToolTips::timingFor(widget).wakeUpMs;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

ZuvToolTips::ZuvToolTips()
    : QObject(qApp)
{
    setObjectName(QStringLiteral("zuvToolTips"));
    // The base is made again by name: the application owns the style it has now.
    QApplication::setStyle(new ZuvToolTipStyle(QApplication::style()->name()));
    qApp->installEventFilter(this);
}

ZuvToolTips* ZuvToolTips::ensure()
{
    static QPointer<ZuvToolTips> instance;
    if (!instance)
        instance = new ZuvToolTips();
    return instance;
}

void ZuvToolTips::install(const ZuvToolTipTiming& timing)
{
    applicationTiming() = timing;
    ensure();
}

void ZuvToolTips::setTiming(QWidget* widget, const ZuvToolTipTiming& timing)
{
    widget->setProperty(kTimingProperty, QList<QVariant>{timing.wakeUpMs, timing.stayMs, timing.maxWidth});
    ensure();
}

ZuvToolTipTiming ZuvToolTips::timingFor(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto own = ownTiming(w))
            return *own;
    return applicationTiming().value_or(ZuvToolTipTiming{});
}

std::optional<ZuvToolTipTiming> ZuvToolTips::widgetTimingFor(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto own = ownTiming(w))
            return own;
    return std::nullopt;
}

void ZuvToolTips::showText(const QPoint& globalPos, const QString& text, QWidget* widget)
{
    ZuvToolTips* tips = ensure();
    // The width limit and the place above the pointer read these when the label shows.
    tips->m_current = widget;
    tips->m_pointer = globalPos;
    QToolTip::showText(globalPos, text, widget, QRect(), timingFor(widget).stayMs);
}

bool ZuvToolTips::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            break;
        m_current = widget;
        const QString text = widget->toolTip();
        if (text.isEmpty())
            break;
        // The widget's own text, shown for its timing's stay; other tooltips (items of a view,
        // tabs, actions of a menu) are the widget's to show.
        const ZuvToolTipTiming timing = timingFor(widget);
        const int stay = widget->toolTipDuration() > 0 ? widget->toolTipDuration() : timing.stayMs;
        m_pointer = static_cast<QHelpEvent*>(event)->globalPos();
        QToolTip::showText(m_pointer, text, widget, QRect(), stay);
        return true;
    }
    case QEvent::Show:
    case QEvent::Resize:
        if (!m_limiting && watched->objectName() == QLatin1String("qtooltip_label")) {
            limitWidth(static_cast<QWidget*>(watched));
            placeAbovePointer(static_cast<QWidget*>(watched));
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ZuvToolTips::placeAbovePointer(QWidget* tip)
{
    // Our tooltips stand above the pointer, so the hand does not cover the text it explains; below
    // it only where the screen has no room above.
    if (!m_current || m_pointer.isNull())
        return;
    const QScreen* screen = QGuiApplication::screenAt(m_pointer);
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const int top = m_pointer.y() - kPointerGap - tip->height();
    if (area.isValid() && top < area.top())
        return;
    m_limiting = true;
    tip->move(tip->x(), top);
    m_limiting = false;
}

void ZuvToolTips::limitWidth(QWidget* tip)
{
    auto* label = qobject_cast<QLabel*>(tip);
    if (!label)
        return;
    const int maxWidth = timingFor(m_current).maxWidth;
    m_limiting = true;
    // A limit left from an earlier tooltip's timing goes first, so each tooltip measures afresh.
    const int limit = maxWidth > 0 ? maxWidth : QWIDGETSIZE_MAX;
    if (label->maximumWidth() != limit) {
        label->setMaximumWidth(limit);
        label->resize(label->sizeHint());
    }
    if (maxWidth > 0 && label->width() >= maxWidth) {
        // Wrapped at words, then as high as the wrapped text needs.
        label->setWordWrap(true);
        label->resize(maxWidth, label->heightForWidth(maxWidth));
    }
    m_limiting = false;
}

} // namespace zuv
