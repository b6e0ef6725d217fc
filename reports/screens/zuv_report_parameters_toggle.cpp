/*
 * Draws and runs a fold line for a panel that it holds only through a QPointer. A click goes to
 * setOpen(), which shows or hides the panel, swaps the arrow and then emits openChanged; the open
 * state is read back from the panel, not stored here. The line is painted entirely by hand, so
 * sizeHint() and paintEvent() must keep using the same padding, gap and icon size.
 */
#include "reports/screens/zuv_report_parameters_toggle.h"

#include "ui/widgets/zuv_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace zuv {

ZuvReportParametersToggle::ZuvReportParametersToggle(QWidget* panel, QWidget* parent)
    : QToolButton(parent)
    , m_panel(panel)
{
    setText(QStringLiteral("Parametri izveštaja"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setIcon(zuvIcon(ZuvIcon::ExpandLess));
    QFont semi = font();
    semi.setWeight(QFont::DemiBold);
    setFont(semi);
    connect(this, &QToolButton::clicked, this, [this] { setOpen(!isOpen()); });
}

bool ZuvReportParametersToggle::isOpen() const
{
    // The panel's own hidden flag is asked because isVisible() also turns false while an ancestor
    // is hidden.
    return m_panel && !m_panel->isHidden();
}

void ZuvReportParametersToggle::setOpen(bool open)
{
    if (!m_panel)
        return;
    m_panel->setVisible(open);
    setIcon(zuvIcon(open ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
    emit openChanged(open);
}

QSize ZuvReportParametersToggle::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QSize icons = iconSize();
    const int width = kSidePadding + icons.width() + kIconTextGap + metrics.horizontalAdvance(text()) + kSidePadding;
    return {width, std::max(metrics.height(), icons.height()) + 2 * 5};
}

void ZuvReportParametersToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    // The highlight of a line that reacts to a click: faint under the pointer or with the keys,
    // stronger while pressed.
    const int strength = isDown() ? 46 : (underMouse() || hasFocus()) ? 24 : 0;
    if (strength > 0 && isEnabled()) {
        QColor wash = ink;
        wash.setAlpha(strength);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kHighlightRadius, kHighlightRadius);
        painter.fillPath(shape, wash);
    }
    const QSize icons = iconSize();
    const QRect iconBox(kSidePadding, (height() - icons.height()) / 2, icons.width(), icons.height());
    icon().paint(&painter, iconBox, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // QRect::right() is the last pixel inside the box, hence the + 1: an icon 16 wide covers 8 to
    // 23, and the text starts at 24 + 4 = 28.
    const int textLeft = iconBox.right() + 1 + kIconTextGap;
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(textLeft, 0, width() - textLeft - kSidePadding, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
}

} // namespace zuv
