/*
 * Draws a slim scrollbar and turns presses and drags into values, with QScrollBar still holding
 * the range and the value. Painting and mouse handling both start from geometryNow, so the thumb
 * that is drawn is the one that is hit. Offsets inside the class count from minimum(), and jumpTo
 * converts them back to a value. A left press sets m_dragging, which moves depend on until the
 * release clears it.
 */
#include "ui/table/zuv_thin_scroll_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zuv {

namespace {

// Room beside the thumb across the strip, 2 on each side.
constexpr int kStripMargin = 4;

} // namespace

ZuvThinScrollBar::ZuvThinScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    setObjectName(QStringLiteral("zuv-thin-scroll-bar"));
    setThickness(8);
}

// The test for a minimum above 0 lets the constructor's call through: m_thickness is 8 by then
// already, but no fixed size has been set yet, and returning early would leave the strip without
// one.
void ZuvThinScrollBar::setThickness(int thickness)
{
    // Asked at every layout of the grid: only a new thickness lays the bar out again.
    if (qMax(1, thickness) == m_thickness && (orientation() == Qt::Horizontal ? minimumHeight() : minimumWidth()) > 0)
        return;
    m_thickness = qMax(1, thickness);
    if (orientation() == Qt::Horizontal)
        setFixedHeight(m_thickness + kStripMargin);
    else
        setFixedWidth(m_thickness + kStripMargin);
    updateGeometry();
    update();
}

void ZuvThinScrollBar::setMinimumThumb(double length)
{
    m_minimumThumb = length;
    update();
}

QSize ZuvThinScrollBar::sizeHint() const
{
    // The scroll area gives the bar the strip its hint asks for across; along it the toolkit's
    // own length, so no grid's smallest size changes with the thinner bar.
    QSize hint = QScrollBar::sizeHint();
    const int across = m_thickness + kStripMargin;
    if (orientation() == Qt::Horizontal)
        hint.setHeight(across);
    else
        hint.setWidth(across);
    return hint;
}

double ZuvThinScrollBar::along() const
{
    return orientation() == Qt::Horizontal ? width() : height();
}

double ZuvThinScrollBar::pointerAlong(const QMouseEvent* event) const
{
    return orientation() == Qt::Horizontal ? event->position().x() : event->position().y();
}

ZuvGutterGeometry ZuvThinScrollBar::geometryNow() const
{
    // The range is shifted to start at 0: a bar from 100 to 400 at value 250 gives an extent of
    // 300 and an offset of 150.
    return ZuvGutterGeometry::compute(along(), maximum() - minimum(), pageStep(), value() - minimum(), m_minimumThumb);
}

void ZuvThinScrollBar::paintEvent(QPaintEvent*)
{
    if (along() <= 0)
        return;
    const ZuvGutterGeometry g = geometryNow();
    QPainter p(this);
    const double across = (orientation() == Qt::Horizontal ? height() : width()) - m_thickness;
    const QRectF track = orientation() == Qt::Horizontal ? QRectF(0, across / 2.0, width(), m_thickness)
                                                         : QRectF(across / 2.0, 0, m_thickness, height());
    zuvPaintScrollThumb(p, track, g.thumbTop, g.thumbLength, g.scrollable);
}

void ZuvThinScrollBar::jumpTo(double offset)
{
    setValue(minimum() + int(std::lround(offset)));
}

double ZuvThinScrollBar::centredAt(double at) const
{
    const ZuvGutterGeometry g = geometryNow();
    // With a thumb of 28, a travel of 400 and an extent of 10000, a press at 214 gives (214 - 14)
    // / 400 = 0.5, so 5000. The floor of 1 avoids dividing by zero when the thumb fills the bar.
    return g.maxExtent * qBound(0.0, (at - g.thumbLength / 2.0) / qMax(1.0, g.travel), 1.0);
}

void ZuvThinScrollBar::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const ZuvGutterGeometry g = geometryNow();
    if (event->button() != Qt::LeftButton || !g.scrollable)
        return;
    const double at = pointerAlong(event);
    if (m_pressJumps) {
        jumpTo(centredAt(at));
        m_dragging = true;
        return;
    }
    const double offset = value() - minimum();
    if (at < g.thumbTop)
        jumpTo(qBound(0.0, offset - g.viewport, g.maxExtent));
    else if (at > g.thumbTop + g.thumbLength)
        jumpTo(qBound(0.0, offset + g.viewport, g.maxExtent));
    m_dragging = true;
    m_dragStart = at;
    // Read again after a possible page jump, so that a drag following the press goes on from the
    // new value and not from the old one.
    m_dragStartOffset = value() - minimum();
}

void ZuvThinScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_dragging)
        return;
    if (m_pressJumps) {
        if (geometryNow().scrollable)
            jumpTo(centredAt(pointerAlong(event)));
        return;
    }
    const ZuvGutterGeometry g = geometryNow();
    // The pointer's distance is scaled from thumb travel to content: with an extent of 3600 over a
    // travel of 360, each pixel scrolls by 10.
    if (g.travel > 0)
        jumpTo(qBound(0.0, m_dragStartOffset + (pointerAlong(event) - m_dragStart) * g.maxExtent / g.travel, g.maxExtent));
}

void ZuvThinScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    m_dragging = false;
}

} // namespace zuv
