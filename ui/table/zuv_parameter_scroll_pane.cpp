/*
 * Scrolls a content widget inside a QScrollArea whose own bars are hidden, and draws the vertical
 * position in a separate gutter at the right. The hidden vertical bar is the shared state: the
 * gutter computes its geometry from that bar's range, page step and value, and clicks, drags and
 * wheel turns write the value back, whose change signal repaints the gutter. The pane places area
 * and gutter side by side and passes changes in the content's height on to the layout around it.
 */
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table_appearance.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <QScrollArea>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace zuv {

// Height 400, viewport 400 and extent 1200 give a thumb of 400 * 400 / 1600 = 100 and a travel of
// 300; offset 600 then puts the thumb at 600 * 300 / 1200 = 150. A negative extent gives a
// full-length thumb that cannot scroll.
ZuvGutterGeometry ZuvGutterGeometry::compute(double height, double maxExtent, double viewport, double offset, double minimumThumb)
{
    ZuvGutterGeometry g;
    const bool attached = maxExtent >= 0;
    g.maxExtent = attached ? maxExtent : 0;
    g.viewport = attached ? viewport : height;
    g.scrollable = g.maxExtent > 0;
    if (g.scrollable) {
        g.thumbLength = height * g.viewport / (g.viewport + g.maxExtent);
        // The gutter's height is applied last, so in a gutter shorter than the minimum the thumb
        // fills it and travel is 0 rather than negative.
        g.thumbLength = qMin(qMax(g.thumbLength, minimumThumb), height);
    } else {
        g.thumbLength = height;
    }
    g.travel = height - g.thumbLength;
    g.thumbTop = g.scrollable && attached ? qBound(0.0, offset, g.maxExtent) * g.travel / g.maxExtent : 0;
    return g;
}

ZuvScrollGutter::ZuvScrollGutter(QScrollBar* position, QWidget* parent)
    : QWidget(parent)
    , m_position(position)
{
    setObjectName(QStringLiteral("parameter-scroll-gutter"));
    // Range changes matter as much as value changes: content that grows alters the thumb's length
    // while the value stays put.
    connect(position, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(position, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
}

void ZuvScrollGutter::setThumbWidth(int width)
{
    m_thumbWidth = width;
    update();
}

void ZuvScrollGutter::setAlwaysShow(bool on)
{
    m_alwaysShow = on;
    update();
}

ZuvGutterGeometry ZuvScrollGutter::geometryNow() const
{
    // The scroll bar is held by a QPointer, so once it is destroyed the gutter falls back to the
    // unattached geometry.
    if (!m_position)
        return ZuvGutterGeometry::compute(height(), -1, 0, 0);
    // Offsets are counted from the bar's minimum, so the geometry starts at 0 whatever the range;
    // jumpTo() adds the minimum back.
    return ZuvGutterGeometry::compute(height(), m_position->maximum() - m_position->minimum(), m_position->pageStep(),
                                      m_position->value() - m_position->minimum());
}

void zuvPaintScrollThumb(QPainter& p, const QRectF& track, double thumbStart, double thumbLength, bool scrollable)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    zuvFillInStrips(p, track, QColor(0, 0, 0, int(255 * 0.035)));
    const bool vertical = track.height() > track.width();
    const QRectF box = vertical ? QRectF(track.left(), track.top() + thumbStart, track.width(), thumbLength)
                                : QRectF(track.left() + thumbStart, track.top(), thumbLength, track.height());
    QPainterPath thumb;
    const double radius = qMin(box.width(), box.height()) / 2.0;
    thumb.addRoundedRect(box, radius, radius);
    const QColor thumbColor(0, 0, 0, int(255 * (scrollable ? 0.45 : 0.18)));
    // A tall thumb is drawn as its two rounded ends and the straight part between them in strips,
    // for the same reason as the track; the parts meet on whole pixels, so no seam shows. A
    // sideways thumb is never that tall.
    const double capTop = std::ceil(box.top() + radius);
    const double capBottom = std::floor(box.bottom() - radius);
    if (!vertical || capBottom - capTop < 64) {
        p.fillPath(thumb, thumbColor);
        p.restore();
        return;
    }
    // The colour is translucent, so the three parts must not overlap or the overlap would come out
    // darker. Clipping the full path to each end guarantees that.
    p.setClipRect(QRectF(track.left(), track.top(), track.width(), capTop - track.top()));
    p.fillPath(thumb, thumbColor);
    p.setClipRect(QRectF(track.left(), capBottom, track.width(), track.bottom() - capBottom));
    p.fillPath(thumb, thumbColor);
    // The clip still covers just the lower end; left on, it would cut away the straight part.
    p.setClipping(false);
    zuvFillInStrips(p, QRectF(box.left(), capTop, box.width(), capBottom - capTop), thumbColor);
    p.restore();
}

void ZuvScrollGutter::paintEvent(QPaintEvent*)
{
    const ZuvGutterGeometry g = geometryNow();
    // The click cursor only while a click pages; otherwise the gutter takes the pane's own.
    if (g.scrollable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // With m_alwaysShow a gutter that has nothing to scroll still gets its track and a faded thumb
    // of full length.
    if (!g.scrollable && !m_alwaysShow)
        return;
    QPainter p(this);
    const double x = (width() - m_thumbWidth) / 2.0;
    zuvPaintScrollThumb(p, QRectF(x, 0, m_thumbWidth, height()), g.thumbTop, g.thumbLength, g.scrollable);
}

// Gives the offset after a click at y: one viewport back above the thumb, one forward below it,
// unchanged on it. With the thumb from 150 to 250, offset 600 and viewport 400, a click at 300
// gives 1000. The result stays between 0 and the extent.
double ZuvScrollGutter::pageFrom(double offset, double y) const
{
    const ZuvGutterGeometry g = geometryNow();
    const double top = m_position ? offset : 0;
    const double thumbTop = g.maxExtent > 0 ? qBound(0.0, top, g.maxExtent) * g.travel / g.maxExtent : 0;
    if (y < thumbTop)
        return qBound(0.0, offset - g.viewport, g.maxExtent);
    if (y > thumbTop + g.thumbLength)
        return qBound(0.0, offset + g.viewport, g.maxExtent);
    return offset;
}

void ZuvScrollGutter::jumpTo(double offset)
{
    if (m_position)
        m_position->setValue(m_position->minimum() + int(std::lround(offset)));
}

void ZuvScrollGutter::mousePressEvent(QMouseEvent* event)
{
    const ZuvGutterGeometry g = geometryNow();
    // Accepted before the early return, so a press in an idle gutter does not go on to the widget
    // behind it.
    event->accept();
    if (!g.scrollable || !m_position)
        return;
    const double y = event->position().y();
    m_dragging = true;
    m_dragStartY = y;
    m_dragStartPixels = m_position->value() - m_position->minimum();
    m_pressInThumb = y >= g.thumbTop && y <= g.thumbTop + g.thumbLength;
    // A press beside the thumb pages once and then serves as the start of a drag, so the drag must
    // count from the offset after paging.
    if (!m_pressInThumb) {
        m_dragStartPixels = pageFrom(m_dragStartPixels, y);
        jumpTo(m_dragStartPixels);
    }
}

void ZuvScrollGutter::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const ZuvGutterGeometry g = geometryNow();
    // Pointer pixels are scaled to scroll units: 30 pixels at extent 1200 and travel 300 move by
    // 120. Measuring from the press, not from the last move, keeps rounding from adding up. The
    // travel test avoids a division by zero when the thumb fills the gutter.
    if (g.travel > 0)
        jumpTo(qBound(0.0, m_dragStartPixels + (event->position().y() - m_dragStartY) * g.maxExtent / g.travel,
                      g.maxExtent));
}

void ZuvScrollGutter::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void ZuvScrollGutter::wheelEvent(QWheelEvent* event)
{
    if (m_position) {
        // Devices that report pixels scroll by exactly those; otherwise one notch of 120 units is
        // three single steps. The sign is turned because a positive delta means scrolling up,
        // towards smaller values.
        const int delta = event->pixelDelta().isNull() ? -event->angleDelta().y() / 120 * m_position->singleStep() * 3
                                                       : -event->pixelDelta().y();
        m_position->setValue(m_position->value() + delta);
    }
    // Accepted even at the end of the range, so an outer scroll area does not start moving
    // instead.
    event->accept();
}

ZuvParameterScrollPane::ZuvParameterScrollPane(QWidget* content, int gutterWidth, int thumbWidth, bool alwaysShow,
                                               QWidget* parent)
    : QWidget(parent)
    , m_gutterWidth(gutterWidth)
{
    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    // The scroll area takes ownership of the content and, being resizable, fits it to the
    // viewport.
    m_area->setWidget(content);
    // Hidden bars still keep their range and value, which is what the gutter reads and sets.
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gutter = new ZuvScrollGutter(m_area->verticalScrollBar(), this);
    m_gutter->setThumbWidth(thumbWidth);
    m_gutter->setAlwaysShow(alwaysShow);
    m_gutter->setVisible(gutterWidth > 0);
    // The scroll area follows a change of its content's layout only inside; the pane's own layout
    // hears of it through the pane.
    content->installEventFilter(this);
}

bool ZuvParameterScrollPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && watched == m_area->widget())
        updateGeometry();
    // The event is watched, not consumed: the content still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

QSize ZuvParameterScrollPane::sizeHint() const
{
    QSize area = m_area->sizeHint();
    // Content that wraps asks for the height it takes at the width it has, so that it stands whole
    // wherever there is room and scrolls only where there is not.
    QWidget* content = m_area->widget();
    // A pane 324 wide with a gutter of 24 asks the content for its height at 300. Before the pane
    // has a usable width, the scroll area's own hint stands.
    const int shownWidth = width() - m_gutterWidth;
    if (content && content->hasHeightForWidth() && shownWidth > 0)
        area.setHeight(content->heightForWidth(shownWidth) + 2 * m_area->frameWidth());
    return {area.width() + m_gutterWidth, area.height()};
}

QSize ZuvParameterScrollPane::minimumSizeHint() const
{
    const QSize area = m_area->minimumSizeHint();
    return {area.width() + m_gutterWidth, area.height()};
}

void ZuvParameterScrollPane::resizeEvent(QResizeEvent* event)
{
    m_area->setGeometry(0, 0, qMax(0, width() - m_gutterWidth), height());
    m_gutter->setGeometry(width() - m_gutterWidth, 0, m_gutterWidth, height());
    // A new width gives wrapping content a new height to ask for. Asked after this layout pass:
    // inside it the request would be taken as already done.
    QWidget* content = m_area->widget();
    // Testing the width also ends the cycle: the resize that grants the new height leaves the
    // width as it was and so asks for nothing more.
    if (content && content->hasHeightForWidth() && event->oldSize().width() != width())
        QMetaObject::invokeMethod(this, &QWidget::updateGeometry, Qt::QueuedConnection);
}

bool ZuvParameterScrollPane::containsGutter(const QWidget* element, const QPoint& globalPosition, int gutterWidth,
                                            int insetTop, int insetBottom)
{
    if (!element || element->width() <= 0 || element->height() <= 0)
        return false;
    // Works in the element's own coordinates: at width 300 and gutter 24, x from 276 to 300
    // counts, both ends included. The insets shorten the strip at top and bottom.
    const QPoint local = element->mapFromGlobal(globalPosition);
    return local.x() >= element->width() - gutterWidth && local.x() <= element->width() && local.y() >= insetTop &&
           local.y() <= element->height() - insetBottom;
}

} // namespace zuv
