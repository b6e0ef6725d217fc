/*
 * Shows a content widget with a hint line under it and lets the user slide both sideways by
 * dragging. The position is a share of the free width from 0 to 1, which place() turns into pixels
 * again after a resize. An event filter on the content, its children and the hint follows the
 * mouse, and endDrag() hands the position to save(). If the save is refused, a notice takes the
 * hint's place until a timer brings the hint back.
 */
#include "ui/desktop/zuv_movable_tools_box.h"

#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_preferences.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace zuv {

ZuvMovableToolsBox::ZuvMovableToolsBox(std::optional<ZuvDesktopSession> session, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_content(content)
{
    setObjectName(QStringLiteral("zuvMovableToolsBox"));
    m_content->setParent(this);
    m_hint = new QLabel(kHint, this);
    m_hint->setObjectName(QStringLiteral("zuvToolsBoxHint"));
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_hint->setWordWrap(true);
    QFont small = m_hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_hint->setFont(small);
    m_hint->installEventFilter(this);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setObjectName(QStringLiteral("zuvToolsBoxNoticeTimer"));
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setTimerType(Qt::PreciseTimer);
    m_noticeTimer->setInterval(kNoticeMs);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_hint->setText(kHint);
        m_hint->setStyleSheet({});
        place();
    });
    // Presses still reach the tools; the box only watches them for a horizontal drag.
    m_content->installEventFilter(this);
    // Only children that exist now are watched, so the content has to be complete when it is
    // passed in.
    for (QWidget* child : m_content->findChildren<QWidget*>())
        child->installEventFilter(this);
    if (const auto key = positionKey(m_session)) {
        // Clamped, because a stored number outside 0 to 1 would put the content beyond the box.
        if (const auto stored = ZuvPreferences::number(*key))
            m_position = std::clamp(*stored, 0.0, 1.0);
    }
    place();
}

std::optional<QString> ZuvMovableToolsBox::positionKey(const std::optional<ZuvDesktopSession>& session)
{
    if (!session)
        return std::nullopt;
    return TableWindowPreferences::scopedKey(*session, QStringLiteral("tools-box"), QStringLiteral("overlay.position"));
}

void ZuvMovableToolsBox::place()
{
    const QSize size = m_content->sizeHint()
                           .expandedTo(m_content->minimumSize())
                           .boundedTo(m_content->maximumSize())
                           .boundedTo(this->size());
    // A box 1000 wide with content 400 wide leaves 600 free, so position 0.25 puts the content at
    // 150. Content as wide as the box leaves 0 and stays at the left.
    const double free = std::max(0, width() - size.width());
    m_content->setGeometry(int(std::lround(free * m_position)), 0, size.width(), size.height());
    // QRect::bottom() is the last pixel row inside the rectangle, so the hint starts one below it.
    m_hint->setGeometry(m_content->x(), m_content->geometry().bottom() + 1, size.width(), m_hint->heightForWidth(size.width()));
}

void ZuvMovableToolsBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ZuvMovableToolsBox::save()
{
    const auto key = positionKey(m_session);
    // Until a first move, a plain click on a tool writes nothing; without a session there is no
    // key to write to.
    if (!m_moved || !key)
        return;
    if (!ZuvPreferences::setValue(*key, m_position))
        showNotice(QStringLiteral("Položaj BOX-a nije mogao da se sačuva."));
}

void ZuvMovableToolsBox::showNotice(const QString& text)
{
    m_notice = text;
    m_hint->setText(text);
    m_hint->setStyleSheet(QStringLiteral("color: #b3261e;"));
    // The notice may wrap to another height than the hint, so the label is laid out again.
    place();
    m_noticeTimer->start();
}

void ZuvMovableToolsBox::endDrag()
{
    if (!m_dragX)
        return;
    // Reset before saving, so a release that follows a window deactivation does not save again.
    m_dragX.reset();
    save();
}

bool ZuvMovableToolsBox::event(QEvent* event)
{
    // A drag cut short by the window losing the keyboard (a window came up over it, its release
    // went there) is kept like a finished one.
    if (event->type() == QEvent::WindowDeactivate)
        endDrag();
    return QWidget::event(event);
}

bool ZuvMovableToolsBox::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Global coordinates, because the watched widget moves along with the pointer and its
            // local ones would shift under it.
            m_dragX = static_cast<QMouseEvent*>(event)->globalPosition().x();
            m_travel = 0;
        }
        break;
    case QEvent::MouseMove: {
        if (!m_dragX)
            break;
        const double x = static_cast<QMouseEvent*>(event)->globalPosition().x();
        const double free = std::max(0, width() - m_content->width());
        m_moved = true;
        // Sums the path, not the distance from the start: 8 pixels right and 8 back count as 16.
        m_travel += std::abs(x - *m_dragX);
        if (free > 0) {
            // Each step is measured from the previous event: with 600 free, 30 pixels add 0.05.
            // The check above also keeps a zero width out of the division.
            m_position = std::clamp(m_position + (x - *m_dragX) / free, 0.0, 1.0);
            place();
        }
        m_dragX = x;
        break;
    }
    case QEvent::MouseButtonRelease: {
        // Read before endDrag(), which clears m_dragX.
        const bool dragged = m_dragX && m_travel >= QApplication::startDragDistance();
        endDrag();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!dragged || !widget)
            break;
        // The tool moved with the pointer and is under it still: it gets its release off itself,
        // so it lets go without taking the drag for a press.
        const auto* release = static_cast<QMouseEvent*>(event);
        const QPoint off(-1, -1);
        QMouseEvent away(QEvent::MouseButtonRelease, QPointF(off), QPointF(widget->mapToGlobal(off)), release->button(),
                         release->buttons(), release->modifiers());
        // This event passes through the same filter, but m_dragX is empty by now, so it is let
        // through to the widget.
        QApplication::sendEvent(widget, &away);
        // The real release is swallowed, or the widget would receive two and could take the second
        // for a click.
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace zuv
