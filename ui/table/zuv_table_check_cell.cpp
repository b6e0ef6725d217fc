#include "ui/table/zuv_table_check_cell.h"

#include "ui/widgets/zuv_button_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace zuv {

ZuvTableCellPainter zuvCheckBoxCell(QPointer<QWidget> styleOf, std::function<bool(const ZuvTableRow&)> checked,
                                    std::function<bool(const ZuvTableRow&)> enabled)
{
    return [styleOf, checked = std::move(checked), enabled = std::move(enabled)](QPainter* painter, const QRect& cell,
                                                                                 const ZuvTableRow& row) {
        // The screen is going: its grid paints no more.
        if (!styleOf)
            return;
        QStyle* style = styleOf->style();
        QStyleOptionButton box;
        box.initFrom(styleOf);
        box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        box.state |= checked(row) ? QStyle::State_On : QStyle::State_Off;
        if (enabled && !enabled(row)) {
            // The style greys by the palette's group, not by the state alone.
            box.state &= ~QStyle::State_Enabled;
            box.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        box.rect = QRect(QPoint(), QSize(style->pixelMetric(QStyle::PM_IndicatorWidth, &box, styleOf),
                                         style->pixelMetric(QStyle::PM_IndicatorHeight, &box, styleOf)));
        box.rect.moveCenter(cell.center());
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, styleOf);
    };
}

namespace {

constexpr int kButtonIcon = 18;
constexpr int kButtonPadding = 12;
constexpr int kButtonGap = 6;
constexpr int kButtonHeight = 32;

} // namespace

QRect zuvButtonCellRect(const QWidget* styleOf, const ZuvButtonCell& button, const QRect& cell)
{
    const QFontMetrics metrics(styleOf ? styleOf->font() : QFont());
    const int width = std::min(cell.width() - 8, kButtonPadding * 2 + kButtonIcon + kButtonGap + metrics.horizontalAdvance(button.text));
    QRect box(0, 0, width, std::min(kButtonHeight, cell.height() - 4));
    box.moveCenter(cell.center());
    return box;
}

ZuvTableCellPainter zuvButtonCell(QPointer<QWidget> styleOf, ZuvButtonCell button)
{
    return [styleOf, button = std::move(button)](QPainter* painter, const QRect& cell, const ZuvTableRow& row) {
        if (!styleOf)
            return;
        painter->save();
        painter->setFont(styleOf->font());
        if (button.shown && !button.shown(row)) {
            painter->setPen(styleOf->palette().color(QPalette::Text));
            painter->drawText(cell.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, button.otherwise);
            painter->restore();
            return;
        }
        const bool enabled = !button.enabled || button.enabled(row);
        // The outlined look of the program's buttons: a 2 px rounded frame in the primary colour.
        const QColor frame = enabled ? zuvButtonPrimaryColor() : QColor(0xc4, 0xc7, 0xcc);
        const QColor text = enabled ? zuvButtonPrimaryColor() : QColor(0x9a, 0xa0, 0xa6);
        const QRect box = zuvButtonCellRect(styleOf, button, cell);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(frame, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 8, 8);
        const QColor iconColor = enabled ? button.iconColor.value_or(text) : text;
        const QRect iconBox(box.left() + kButtonPadding, box.center().y() - kButtonIcon / 2 + 1, kButtonIcon, kButtonIcon);
        zuvIcon(button.icon, iconColor).paint(painter, iconBox);
        painter->setPen(text);
        const QRect textBox(iconBox.right() + 1 + kButtonGap, box.top(), box.right() - kButtonPadding - iconBox.right() - kButtonGap, box.height());
        painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(styleOf->font()).elidedText(button.text, Qt::ElideRight, textBox.width()));
        painter->restore();
    };
}

} // namespace zuv
