#include "ui/widgets/zuv_tool_tips.h"

#include "ui/widgets/zuv_tool_tip_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace zuv {

namespace {

const char* const kTimingProperty = "zuvToolTipTiming";

// An action's own tooltip: QAction answers its text, stripped of "&" and "...", where none was set,
// and a menu shows only one that was set.
QString actionTip(const QAction* action)
{
    if (!action || action->isSeparator())
        return {};
    QString stripped = action->text();
    stripped.remove(QStringLiteral("..."));
    stripped.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    stripped.remove(u'&');
    stripped.replace(u'\x01', u'&');
    const QString tip = action->toolTip();
    return tip == stripped.trimmed() ? QString() : tip;
}

// The tooltip of the part under the pointer where Qt's own widgets keep one per part: a view's item
// (a combo box's list too), a header's section, a tab, a menu's action. Unset when the widget keeps
// none.
std::optional<QString> partTip(QWidget* widget, const QPoint& pos)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget()); view && view->viewport() == widget) {
        if (auto* header = qobject_cast<QHeaderView*>(view)) {
            const int section = header->logicalIndexAt(pos);
            if (section < 0 || !header->model())
                return QString();
            return header->model()->headerData(section, header->orientation(), Qt::ToolTipRole).toString();
        }
        return view->indexAt(pos).data(Qt::ToolTipRole).toString();
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget))
        return tabs->tabToolTip(tabs->tabAt(pos));
    if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->toolTipsVisible())
        return actionTip(menu->actionAt(pos));
    return std::nullopt;
}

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

QPointer<ZuvToolTips>& instanceSlot()
{
    static QPointer<ZuvToolTips> instance;
    return instance;
}

} // namespace

ZuvToolTips::ZuvToolTips()
    : QObject(qApp)
{
    setObjectName(QStringLiteral("zuvToolTips"));
    // The base is made again by name: the application owns the style it has now.
    QApplication::setStyle(new ZuvToolTipStyle(QApplication::style()->name()));
    qApp->installEventFilter(this);
    m_stay.setSingleShot(true);
    connect(&m_stay, &QTimer::timeout, this, [this] { hide(); });
    m_linger.setSingleShot(true);
    connect(&m_linger, &QTimer::timeout, this, [this] { hide(); });
}

ZuvToolTips::~ZuvToolTips()
{
    // A tip without a window to explain is ours to delete; one with a window goes with it.
    delete m_window.data();
}

ZuvToolTips* ZuvToolTips::ensure()
{
    QPointer<ZuvToolTips>& instance = instanceSlot();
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

void ZuvToolTips::showText(const QPoint& globalPos, const QString& text, QWidget* widget, int stayMs)
{
    ZuvToolTips* tips = ensure();
    tips->m_current = widget;
    tips->m_pointer = globalPos;
    tips->show(globalPos, text, widget, stayMs > 0 ? stayMs : timingFor(widget).stayMs);
}

void ZuvToolTips::hideText()
{
    if (ZuvToolTips* tips = instanceSlot())
        tips->hide();
}

ZuvToolTipWindow* ZuvToolTips::shownWindow()
{
    ZuvToolTips* tips = instanceSlot();
    ZuvToolTipWindow* tip = tips ? tips->tipWindow() : nullptr;
    return tip && tip->isVisible() ? tip : nullptr;
}

bool ZuvToolTips::isShown()
{
    return shownWindow() != nullptr;
}

QString ZuvToolTips::shownText()
{
    const ZuvToolTipWindow* tip = shownWindow();
    return tip ? tip->text() : QString();
}

QRect ZuvToolTips::shownBox()
{
    const ZuvToolTipWindow* tip = shownWindow();
    return tip ? tip->boxRect().translated(tip->pos()) : QRect();
}

void ZuvToolTips::show(const QPoint& globalPos, const QString& text, QWidget* widget, int stayMs)
{
    if (text.isEmpty()) {
        hide();
        return;
    }
    // The same tip asked again (the pointer rested once more) stays where it stands, as Qt's does.
    if (isShown() && m_tipWidget == widget && tipWindow()->text() == text) {
        m_linger.stop();
        return;
    }
    // The tip belongs to the window it explains, so a window manager keeps it above that one.
    QWidget* owner = widget ? widget->window() : nullptr;
    if (m_window && m_window->parentWidget() != owner) {
        m_window->hide();
        m_window->deleteLater();
        m_window = nullptr;
    }
    ZuvToolTipWindow* tip = tipWindow();
    if (!tip) {
        tip = new ZuvToolTipWindow(owner);
        m_window = tip;
    }
    const QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    const int screenRoom = screen ? screen->availableGeometry().width() - 2 * ZuvToolTipWindow::kShadowMargin : 0;
    const int maxWidth = timingFor(widget).maxWidth;
    tip->setTip(text, maxWidth > 0 ? maxWidth : screenRoom);
    m_tipWidget = widget;
    placeTip(globalPos);
    tip->show();
    m_linger.stop();
    // Qt's own rule where no stay is given: ten seconds, longer for a long text.
    m_stay.start(stayMs > 0 ? stayMs : 10000 + 40 * std::max<qsizetype>(0, text.size() - 100));
}

ZuvToolTipWindow* ZuvToolTips::tipWindow() const
{
    return qobject_cast<ZuvToolTipWindow*>(m_window.data());
}

void ZuvToolTips::hide()
{
    m_stay.stop();
    m_linger.stop();
    m_tipWidget = nullptr;
    if (m_window)
        m_window->hide();
}

void ZuvToolTips::placeTip(const QPoint& pointer)
{
    // The box starts just right of the pointer and the whole tip, its shadow too, ends a little above
    // it, so the hand does not cover the text it explains and the pointer never stands on the tip;
    // below it only where the screen has no room above.
    const int margin = ZuvToolTipWindow::kShadowMargin;
    const QSize size = m_window->size();
    QPoint at(pointer.x() + 2 - margin, pointer.y() - kPointerGap - size.height());
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (area.isValid()) {
        if (at.y() + margin < area.top())
            at.setY(pointer.y() + kBelowPointer - margin);
        const int left = area.left() - margin;
        at.setX(std::clamp(at.x(), left, std::max(left, area.right() + 1 + margin - size.width())));
    }
    m_window->move(at);
}

bool ZuvToolTips::endsTip(QObject* watched, QEvent* event) const
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Close:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A modifier held down alone (Shift, Ctrl, Alt, Caps Lock) leaves it.
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key < Qt::Key_Shift || key > Qt::Key_ScrollLock;
    }
    case QEvent::Hide:
        return watched == m_tipWidget.data();
    default:
        return false;
    }
}

bool ZuvToolTips::eventFilter(QObject* watched, QEvent* event)
{
    if (m_window && m_window->isVisible() && watched != m_window) {
        if (event->type() == QEvent::Leave && !m_linger.isActive())
            m_linger.start(kLeaveLingerMs);
        else if (endsTip(watched, event))
            hide();
    }
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            break;
        m_current = widget;
        const auto* help = static_cast<QHelpEvent*>(event);
        // The widget's own text, else the tooltip of its part under the pointer (an item of a view,
        // a tab, an action of a menu), shown for its timing's stay.
        QString text = widget->toolTip();
        if (text.isEmpty()) {
            const std::optional<QString> part = partTip(widget, help->pos());
            if (!part)
                break;
            text = *part;
        }
        if (text.isEmpty()) {
            // A part without a tooltip: the one of the part before goes, as Qt's own would.
            hide();
            return true;
        }
        const ZuvToolTipTiming timing = timingFor(widget);
        const int stay = widget->toolTipDuration() > 0 ? widget->toolTipDuration() : timing.stayMs;
        m_pointer = help->globalPos();
        show(m_pointer, text, widget, stay);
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
