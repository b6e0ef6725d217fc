/*
 * Animates a circle or a bar from one phase value that a timer moves round between 0 and 1. Two
 * conditions decide whether the timer ticks, the running flag and real visibility, so setRunning
 * and the show and hide events all end in updateTimer. The phase is not reset by a stop, and the
 * next start goes on from where it stood. circleFrame uses the same drawing code without a widget.
 */
#include "ui/widgets/zuv_busy_indicator.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <cmath>

namespace zuv {

namespace {

void paintCircle(QPainter& painter, const QRectF& box, qreal phase, const QColor& colour)
{
    const qreal side = std::min(box.width(), box.height());
    const qreal pen = std::max(2.0, side / 9.0);
    // Inset by half the pen, because a stroke is drawn centred on its outline and would otherwise
    // be cut off at the box's edge.
    const QRectF ring(box.center().x() - side / 2 + pen / 2, box.center().y() - side / 2 + pen / 2, side - pen,
                      side - pen);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = colour;
    track.setAlphaF(0.18);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(ring);
    // Phase 0 starts the arc at twelve o'clock and phase 0.25 at three, so it moves clockwise. The
    // positive span runs the other way, which leaves the arc trailing behind its leading end.
    painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap));
    // A quarter arc going round once per phase; angles are in sixteenths of a degree.
    painter.drawArc(ring, int(-phase * 360 * 16) + 90 * 16, 100 * 16);
}

} // namespace

ZuvBusyIndicator::ZuvBusyIndicator(Shape shape, QWidget* parent)
    : QWidget(parent)
    , m_shape(shape)
    , m_size(shape == Shape::Circle ? 24 : 3)
{
    setObjectName(shape == Shape::Circle ? QStringLiteral("zuvBusyCircle") : QStringLiteral("zuvBusyBar"));
    setSizePolicy(shape == Shape::Circle ? QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed)
                                         : QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden explicitly, so that showing the parent doesn't show an indicator that was never
    // started.
    QWidget::setVisible(false);
}

void ZuvBusyIndicator::setIndicatorSize(int size)
{
    m_size = std::max(1, size);
    if (m_shape == Shape::Circle)
        setFixedSize(m_size, m_size);
    else
        setFixedHeight(m_size);
    updateGeometry();
}

void ZuvBusyIndicator::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void ZuvBusyIndicator::setKeepSpace(bool keep)
{
    m_keepSpace = keep;
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(keep);
    setSizePolicy(policy);
}

void ZuvBusyIndicator::start()
{
    setRunning(true);
}

void ZuvBusyIndicator::stop()
{
    setRunning(false);
}

void ZuvBusyIndicator::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    // Comes before updateTimer, which reads isVisible. Under a hidden parent the widget stays
    // invisible here, and showEvent starts the timer later.
    setVisible(running);
    updateTimer();
    update();
}

QSize ZuvBusyIndicator::sizeHint() const
{
    return m_shape == Shape::Circle ? QSize(m_size, m_size) : QSize(120, m_size);
}

QPixmap ZuvBusyIndicator::circleFrame(int size, qreal phase, const QColor& colour, qreal devicePixelRatio)
{
    // At a ratio of 2 a size of 24 gives 48 x 48 real pixels, still painted in coordinates of 24.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintCircle(painter, QRectF(0, 0, size, size), phase, colour);
    return pixmap;
}

void ZuvBusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor colour = movingColour();
    if (m_shape == Shape::Circle) {
        paintCircle(painter, QRectF(rect()), m_phase, colour);
        return;
    }
    QColor track = colour;
    track.setAlphaF(0.2);
    painter.fillRect(rect(), track);
    // A segment a third as wide as the bar sweeping across it and out again.
    const qreal w = width();
    const qreal segment = w / 3;
    // For a width of 300 the segment is 100: it starts at -100, just outside, stands at 100 at
    // phase 0.5 and nears 300 as the phase nears 1.
    const qreal x = -segment + m_phase * (w + segment);
    painter.fillRect(QRectF(x, 0, segment, height()), colour);
}

void ZuvBusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void ZuvBusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void ZuvBusyIndicator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_phase = std::fmod(m_phase + kStep, 1.0);
    update();
}

void ZuvBusyIndicator::updateTimer()
{
    if (m_running && isVisible())
        m_timer.start(kTickMs, this);
    else
        m_timer.stop();
}

QColor ZuvBusyIndicator::movingColour() const
{
    return m_colour.isValid() ? m_colour : palette().color(QPalette::Highlight);
}

} // namespace zuv
