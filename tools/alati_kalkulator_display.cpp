/*
 * Shows a number that may be wider than its label by fading out its right end. Text that fits is
 * left to QLabel; longer text is drawn on a transparent layer, faded there and laid over the
 * frame.
 */
#include "tools/alati_kalkulator_display.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace zuv {

// A width of 0, here and in sizeHint(), keeps a long number from widening the calculator.
QSize AlatiKalkulatorDisplay::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize AlatiKalkulatorDisplay::sizeHint() const
{
    return {0, QLabel::sizeHint().height()};
}

void AlatiKalkulatorDisplay::paintEvent(QPaintEvent* event)
{
    const QRect area = contentsRect();
    if (area.isEmpty() || fontMetrics().horizontalAdvance(text()) <= area.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // The text on a layer of its own whose end is faded to nothing, then laid on the display.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp: 200 wide at ratio 1.5 makes 300.
    QPixmap layer(area.size() * ratio);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter text(&layer);
        text.setFont(font());
        text.setPen(palette().color(foregroundRole()));
        const QRect box(QPoint(0, 0), area.size());
        text.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, this->text());
        // DestinationIn keeps the drawn text in proportion to the gradient's alpha, so black
        // counts only as opaque. Text left of the strip is untouched.
        text.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        const int fade = std::min(kFadeWidth, area.width());
        QLinearGradient gradient(box.width() - fade, 0, box.width(), 0);
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(1, Qt::transparent);
        text.fillRect(QRect(box.width() - fade, 0, fade, box.height()), gradient);
    }
    painter.drawPixmap(area.topLeft(), layer);
}

} // namespace zuv
