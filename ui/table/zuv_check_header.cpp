/*
 * Draws a horizontal table header with a check box in one chosen section. The setters keep the
 * section and the state and repaint only on a change. Painting and boxRect both place the box
 * through boxIn, so the reported rectangle matches the drawn one.
 */
#include "ui/table/zuv_check_header.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace zuv {

ZuvCheckHeader::ZuvCheckHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
}

void ZuvCheckHeader::setCheckSection(int section)
{
    if (section == m_section)
        return;
    m_section = section;
    viewport()->update();
}

void ZuvCheckHeader::setCheckState(Qt::CheckState state)
{
    if (state == m_state)
        return;
    m_state = state;
    viewport()->update();
}

QRect ZuvCheckHeader::boxIn(const QRect& section) const
{
    QStyleOptionButton probe;
    probe.initFrom(this);
    const QSize size(style()->pixelMetric(QStyle::PM_IndicatorWidth, &probe, this),
                     style()->pixelMetric(QStyle::PM_IndicatorHeight, &probe, this));
    QRect box(QPoint(), size);
    box.moveCenter(section.center());
    // Overrides only the horizontal part of the centring: in a section starting at 100 the box
    // begins at 104.
    box.moveLeft(section.left() + 4);
    return box;
}

QRect ZuvCheckHeader::boxRect() const
{
    // A negative section means no check box, hence an empty rectangle.
    if (m_section < 0)
        return {};
    const int x = sectionViewportPosition(m_section);
    return boxIn(QRect(x, 0, sectionSize(m_section), height()));
}

void ZuvCheckHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The base class may change the painter, and the box is drawn with it afterwards.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_section)
        return;
    QStyleOptionButton box;
    box.initFrom(this);
    // initFrom describes the whole header, whose focus or hover must not light up the box.
    box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    box.state |= m_state == Qt::Checked ? QStyle::State_On : m_state == Qt::PartiallyChecked ? QStyle::State_NoChange : QStyle::State_Off;
    box.rect = boxIn(rect);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
}

} // namespace zuv
