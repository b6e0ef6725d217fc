/*
 * Computes its own thumb geometry and paints and drives a scroll bar from it. Two free functions
 * map a range to a thumb and a pointer position back to a range offset; the widget passes them
 * values shifted so that its minimum counts as zero. Painting and jumping both go through thumb(),
 * so the drawn thumb matches the one the pointer moves.
 */
#include "admin/console/supervisor_fixed_scrollbar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zuv::admin {

FixedScrollThumb fixedScrollThumb(double length, double viewport, double maximum, double offset, double minimumThumb)
{
    FixedScrollThumb t;
    t.scrollable = maximum > 0 && viewport + maximum > 0;
    // Length 200, viewport 100 and maximum 300 give 100 * 200 / 400 = 50. The cap at length comes
    // last, so a bar shorter than minimumThumb is simply filled.
    t.length = t.scrollable ? std::min(std::max(viewport * length / (viewport + maximum), minimumThumb), length) : length;
    const double travel = std::max(0.0, length - t.length);
    // Testing scrollable first avoids dividing by a zero maximum.
    t.top = t.scrollable ? travel * std::clamp(offset / maximum, 0.0, 1.0) : 0;
    return t;
}

double fixedScrollTarget(const FixedScrollThumb& thumb, double length, double maximum, double pointer)
{
    // At least 1, because a thumb that fills the bar would make the divisor zero.
    const double travel = std::max(1.0, length - thumb.length);
    // Half the thumb is subtracted to centre it on the pointer: pointer 100, thumb 50, length 200
    // and maximum 300 give 75 / 150, so 150.
    return maximum * std::clamp((pointer - thumb.length / 2) / travel, 0.0, 1.0);
}

SupervisorFixedScrollBar::SupervisorFixedScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    if (orientation == Qt::Vertical)
        setFixedWidth(kThickness);
    else
        setFixedHeight(kThickness);
}

QSize SupervisorFixedScrollBar::sizeHint() const
{
    return orientation() == Qt::Vertical ? QSize(kThickness, 100) : QSize(100, kThickness);
}

double SupervisorFixedScrollBar::along() const
{
    return orientation() == Qt::Vertical ? height() : width();
}

FixedScrollThumb SupervisorFixedScrollBar::thumb() const
{
    // The scroll units of the range: the page is the visible part, the range what lies beyond it.
    return fixedScrollThumb(along(), pageStep(), maximum() - minimum(), value() - minimum(), orientation() == Qt::Vertical ? 28 : 40);
}

void SupervisorFixedScrollBar::paintEvent(QPaintEvent*)
{
    if (along() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const FixedScrollThumb t = thumb();
    if (orientation() == Qt::Vertical) {
        p.setBrush(QColor(0, 0, 0, t.scrollable ? 122 : 51)); // 48 % and 20 %
        p.drawRoundedRect(QRectF(3, t.top, width() - 6, t.length), 4, 4);
    } else {
        p.setBrush(QColor(0, 0, 0, 13)); // the track, 5 %
        p.drawRoundedRect(QRectF(0, 4, width(), height() - 8), 4, 4);
        p.setBrush(QColor(0, 0, 0, t.scrollable ? 115 : 46)); // 45 % and 18 %
        p.drawRoundedRect(QRectF(t.top, 2, t.length, height() - 4), 4, 4);
    }
}

void SupervisorFixedScrollBar::jumpTo(double pointer)
{
    const FixedScrollThumb t = thumb();
    if (!t.scrollable)
        return;
    // The target is relative to zero, so minimum() is added back.
    setValue(minimum() + qRound(fixedScrollTarget(t, along(), maximum() - minimum(), pointer)));
}

void SupervisorFixedScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QScrollBar::mousePressEvent(event);
    jumpTo(orientation() == Qt::Vertical ? event->position().y() : event->position().x());
    event->accept();
}

void SupervisorFixedScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    // Move events report held buttons only through buttons(); button() is NoButton here.
    if (event->buttons() & Qt::LeftButton)
        jumpTo(orientation() == Qt::Vertical ? event->position().y() : event->position().x());
    event->accept();
}

void SupervisorFixedScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace zuv::admin
