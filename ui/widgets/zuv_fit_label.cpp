#include "ui/widgets/zuv_fit_label.h"

#include <QPainter>

#include <algorithm>

namespace zuv {

namespace {

// Below this the text would no longer be read; it is then cut at the room's end.
constexpr qreal kSmallestPoints = 4;

} // namespace

ZuvFitLabel::ZuvFitLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(false);
}

QFont ZuvFitLabel::fittedFont() const
{
    QFont shown = font();
    const int room = contentsRect().width();
    const int wide = QFontMetricsF(shown).horizontalAdvance(text());
    if (room <= 0 || wide <= room || shown.pointSizeF() <= 0)
        return shown;
    // The size in proportion to the room, then down in small steps where hinting still makes it wider.
    qreal points = std::max(kSmallestPoints, shown.pointSizeF() * room / wide);
    shown.setPointSizeF(points);
    while (points > kSmallestPoints && QFontMetricsF(shown).horizontalAdvance(text()) > room) {
        points = std::max(kSmallestPoints, points - 0.25);
        shown.setPointSizeF(points);
    }
    return shown;
}

qreal ZuvFitLabel::shownPointSize() const
{
    return fittedFont().pointSizeF();
}

QSize ZuvFitLabel::minimumSizeHint() const
{
    // The text's width is not asked for: it is drawn smaller instead.
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("0.00")) + margins.left() + margins.right(), QLabel::minimumSizeHint().height()};
}

void ZuvFitLabel::paintEvent(QPaintEvent* event)
{
    // The frame and the style sheet's background and rules as a label draws them, then the text.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(fittedFont());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, text());
}

} // namespace zuv
