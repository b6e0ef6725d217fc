/*
 * Draws a thin vertical thumb for another QScrollBar and turns presses and drags into values of
 * that scroll bar. The geometry is worked out by static functions on plain numbers, and painting
 * and input both ask thumbNow for a freshly computed thumb, so none is cached. The List style
 * handles its own mouse events; the Editor style is transparent to the mouse and reads drags
 * through an event filter on its host, so it needs placeIn before it can be dragged. Both ways
 * meet in startDrag and dragTo, and jumpTo writes the value, whose change signal repaints the bar.
 */
#include "ui/table/zuv_fixed_scroll_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace zuv {

namespace {

constexpr int kListWidth = 14;
constexpr int kEditorWidth = 8;

} // namespace

ZuvFixedScrollBar::Thumb ZuvFixedScrollBar::thumb(Style style, double track, double viewport, double maximum, double offset)
{
    Thumb t;
    // The default Thumb returned here has a travel of 1, so the divisions in pressTarget and
    // dragTarget stay defined.
    if (track <= 0)
        return t;
    if (style == Style::Editor) {
        t.scrollable = maximum > 0 && viewport > 0;
        if (!t.scrollable)
            return t;
        // Never shorter than 28, even when that overruns a short track.
        t.length = std::max(viewport * track / (viewport + maximum), 28.0);
        // A track of 20 with a thumb of 28 would give -8; the floor of 1 keeps clamp's bounds in
        // order and the divisor positive.
        t.travel = std::max(1.0, track - t.length);
        t.top = std::clamp(offset / maximum * t.travel, 0.0, t.travel);
        t.shown = true;
        return t;
    }
    t.scrollable = maximum > 0 && viewport + maximum > 0;
    if (!t.scrollable)
        return t;
    // The cap to the track comes last: with 400 shown of 4000 on a track of 400 the length is 40,
    // while a track of 20 first gets 36 and is then cut to 20.
    t.length = std::min(std::max(viewport * track / (viewport + maximum), 36.0), track);
    t.travel = std::max(1.0, track - t.length);
    t.top = std::clamp(offset / maximum, 0.0, 1.0) * t.travel;
    t.shown = true;
    return t;
}

double ZuvFixedScrollBar::pressTarget(const Thumb& thumb, double maximum, double pointer)
{
    // Taking off half the length puts the thumb's middle under the pointer: at 300, with length
    // 40, travel 360 and maximum 3600, the result is 280 / 360 * 3600 = 2800.
    return maximum * std::clamp((pointer - thumb.length / 2) / thumb.travel, 0.0, 1.0);
}

double ZuvFixedScrollBar::dragTarget(const Thumb& thumb, double maximum, double offset, double distance)
{
    // A drag of 36 over a travel of 360 moves a maximum of 3600 by 360. The inner max keeps
    // clamp's upper bound from falling below its lower one, which would be undefined.
    return std::clamp(offset + distance / thumb.travel * maximum, 0.0, std::max(0.0, maximum));
}

ZuvFixedScrollBar::ZuvFixedScrollBar(Style style, QScrollBar* position, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    setObjectName(QStringLiteral("zuvFixedScrollBar"));
    setFixedWidth(style == Style::Editor ? kEditorWidth : kListWidth);
    // The editor's bar lets the pointer through to what lies beneath it; its drags are read from
    // the host's events (placeIn).
    setAttribute(Qt::WA_TransparentForMouseEvents, style == Style::Editor);
    follow(position);
    if (style == Style::List) {
        // The grid has its extents once it is laid out: the thumb shows from the first frame.
        QTimer::singleShot(0, this, [this] { update(); });
    }
}

void ZuvFixedScrollBar::follow(QScrollBar* position)
{
    // On the first call, from the constructor, both connections are still empty and disconnecting
    // them does nothing.
    disconnect(m_valueConnection);
    disconnect(m_rangeConnection);
    m_position = position;
    if (!position)
        return;
    // qOverload<> picks the update() without parameters, since QWidget has several; the signal's
    // arguments are dropped.
    m_valueConnection = connect(position, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    m_rangeConnection = connect(position, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
}

void ZuvFixedScrollBar::setPosition(QScrollBar* position)
{
    if (position == m_position)
        return;
    follow(position);
    if (m_style == Style::List)
        QTimer::singleShot(0, this, [this] { update(); });
    else
        update();
}

void ZuvFixedScrollBar::placeIn(QWidget* host, int top, int bottom, int right)
{
    if (m_host)
        m_host->removeEventFilter(this);
    m_host = host;
    m_top = top;
    m_bottom = bottom;
    m_right = right;
    if (host) {
        // The bar must be a child of the host because place() and the event filter use the host's
        // coordinates. setParent hides a widget, hence the show() further down.
        if (parentWidget() != host)
            setParent(host);
        host->installEventFilter(this);
        place();
        show();
        raise();
    }
}

void ZuvFixedScrollBar::place()
{
    if (!m_host)
        return;
    // A host of 400 x 300 with top 34, bottom 14, right 2 and a width of 8 gives x 390 and height
    // 252. A host shorter than both margins gives height 0.
    setGeometry(m_host->width() - m_right - width(), m_top, width(), std::max(0, m_host->height() - m_top - m_bottom));
}

ZuvFixedScrollBar::Thumb ZuvFixedScrollBar::thumbNow() const
{
    // Without a position the maximum is 0, so the thumb comes back neither scrollable nor shown.
    if (!m_position)
        return thumb(m_style, height(), 0, 0, 0);
    // The scroll bar's units are the grid's pixels: the page is the visible height.
    return thumb(m_style, height(), m_position->pageStep(), m_position->maximum() - m_position->minimum(),
                 m_position->value() - m_position->minimum());
}

bool ZuvFixedScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_host)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        place();
        raise();
    } else if (m_style == Style::Editor && isVisible()) {
        // The drag over the bar's strip, while the host gets the same events.
        const auto* mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
                                    || event->type() == QEvent::MouseButtonRelease
                                ? static_cast<QMouseEvent*>(event)
                                : nullptr;
        if (mouse) {
            const QPointF at = mouse->position();
            // geometry() is in the parent's coordinates, and the host is the parent, so it
            // compares directly with the event's position.
            if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && geometry().contains(at.toPoint())
                && thumbNow().shown) {
                // This y is measured from the host's top, not the bar's. That is enough because a
                // drag uses only differences between successive positions.
                startDrag(at.y());
            } else if (event->type() == QEvent::MouseMove && m_dragging && (mouse->buttons() & Qt::LeftButton)) {
                dragTo(at.y());
            } else if (event->type() == QEvent::MouseButtonRelease) {
                m_dragging = false;
            }
        }
    }
    // Returning false hands the event on, so the host still handles its own resizes and mouse
    // events.
    return false;
}

void ZuvFixedScrollBar::paintEvent(QPaintEvent*)
{
    const Thumb t = thumbNow();
    if (height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (m_style == Style::Editor) {
        // Nothing to scroll: an empty strip of the bar's width.
        if (!t.shown)
            return;
        p.setBrush(QColor(0xE0, 0xE0, 0xE0));
        p.drawRoundedRect(QRectF(0, 0, width(), height()), 4, 4);
        p.setBrush(QColor(0x61, 0x61, 0x61));
        p.drawRoundedRect(QRectF(0, t.top, width(), t.length), 4, 4);
        return;
    }
    p.setBrush(QColor(0, 0, 0, t.scrollable ? 20 : 8)); // 8 % and 3 %
    // At the list width of 14 the track is 4 wide from x 5, and the thumb below is 8 wide from x
    // 3.
    p.drawRoundedRect(QRectF(5, 0, width() - 10, height()), 4, 4);
    if (t.shown) {
        p.setBrush(QColor(0, 0, 0, 115)); // 45 %
        p.drawRoundedRect(QRectF(3, t.top, width() - 6, t.length), 4, 4);
    }
}

void ZuvFixedScrollBar::jumpTo(double offset)
{
    // The offset counts from 0, so the minimum is added back; setValue itself keeps the result
    // within the range.
    if (m_position)
        m_position->setValue(m_position->minimum() + int(std::lround(offset)));
}

void ZuvFixedScrollBar::startDrag(double y)
{
    m_dragging = m_position != nullptr;
    m_lastY = y;
    m_dragOffset = m_position ? m_position->value() - m_position->minimum() : 0;
}

void ZuvFixedScrollBar::dragTo(double y)
{
    if (!m_position)
        return;
    // The drag keeps its own unrounded offset, so that slow moves add up.
    m_dragOffset = dragTarget(thumbNow(), m_position->maximum() - m_position->minimum(), m_dragOffset, y - m_lastY);
    // Each move is measured from the previous one. As dragTarget clamps the stored offset, pulling
    // past an end builds up no slack and turning back moves the view at once.
    m_lastY = y;
    jumpTo(m_dragOffset);
}

void ZuvFixedScrollBar::mousePressEvent(QMouseEvent* event)
{
    // The list style takes every press over its strip; it moves the grid only when it scrolls.
    event->accept();
    const Thumb t = thumbNow();
    if (event->button() != Qt::LeftButton || !m_position || !t.scrollable)
        return;
    // The jump must come before startDrag, which reads the scroll bar's new value as the drag's
    // starting offset.
    jumpTo(pressTarget(t, m_position->maximum() - m_position->minimum(), event->position().y()));
    startDrag(event->position().y());
}

void ZuvFixedScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // The button is checked on each move, so a drag whose release never arrived here does not go
    // on with the button up.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        dragTo(event->position().y());
}

void ZuvFixedScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    m_dragging = false;
}

} // namespace zuv
