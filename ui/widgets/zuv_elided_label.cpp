#include "ui/widgets/zuv_elided_label.h"

#include <QPainter>
#include <QResizeEvent>

namespace zuv {

ZuvElidedLabel::ZuvElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ZuvElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ZuvElidedLabel::minimumSizeHint() const
{
    // Room for the ellipsis and a letter or two; the rest is cut.
    return {fontMetrics().horizontalAdvance(QStringLiteral("Wm…")), QLabel::minimumSizeHint().height()};
}

void ZuvElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

void ZuvElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ZuvElidedLabel::updateToolTip()
{
    // Only a cut title shows its whole text on hover; a whole one needs no tooltip.
    setToolTip(isCut() ? text() : QString());
}

} // namespace zuv
