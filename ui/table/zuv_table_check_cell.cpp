/*
 * Draws check boxes and outlined buttons straight into the cells of a painted grid, and builds a
 * column heading out of real widgets. The cell functions return closures that get the painter, the
 * cell's rectangle and the row; each closure watches the widget it takes style and font from and
 * draws nothing once that is gone. Button boxes are worked out afresh at each call and never
 * stored, so painting and the hit test agree as long as both get the same widget, buttons and
 * cell.
 */
#include "ui/table/zuv_table_check_cell.h"

#include "ui/widgets/zuv_button_style.h"

#include <QFontMetrics>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <cmath>

namespace zuv {

// `checked` is called without a test, so it must hold a function; `enabled` may be empty.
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
        // initFrom copies the state of the whole widget, so without this a focused or hovered grid
        // would show focus or hover on its boxes.
        box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        box.state |= checked(row) ? QStyle::State_On : QStyle::State_Off;
        if (enabled && !enabled(row)) {
            // The style greys by the palette's group, not by the state alone.
            box.state &= ~QStyle::State_Enabled;
            box.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        box.rect = QRect(QPoint(), QSize(style->pixelMetric(QStyle::PM_IndicatorWidth, &box, styleOf),
                                         style->pixelMetric(QStyle::PM_IndicatorHeight, &box, styleOf)));
        // The box keeps the size the style gives its indicator; it is moved to the cell's middle,
        // not scaled to the cell.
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

namespace {

// Without an icon, a text of 40.2 px counts as 41 and gives 24 + 41 = 65; an icon adds 18 + 6, so
// 89.
int buttonWidth(const QWidget* styleOf, const ZuvButtonCell& button)
{
    // The text's width rounded up: the painter cuts a text that is a fraction of a pixel wider
    // than its room.
    const QFontMetricsF metrics(styleOf ? styleOf->font() : QFont());
    return kButtonPadding * 2 + (button.icon ? kButtonIcon + kButtonGap : 0) + int(std::ceil(metrics.horizontalAdvance(button.text)));
}

} // namespace

QRect zuvButtonCellRect(const QWidget* styleOf, const ZuvButtonCell& button, const QRect& cell)
{
    // A small cell shrinks the button: one 65 px wide in a cell of 50 x 28 gets a box of 42 x 24.
    QRect box(0, 0, std::min(cell.width() - 8, buttonWidth(styleOf, button)), std::min(kButtonHeight, cell.height() - 4));
    box.moveCenter(cell.center());
    return box;
}

namespace {

constexpr int kButtonsApart = 4;

// Gives one box per button, hidden ones included, so that a box and its button share an index.
// Buttons of 65 and 89 px in a cell 200 px wide starting at 0 take 158 with the gap, so they start
// at 21 and 90. When they need more room than the cell has, the row starts 4 px from its left
// edge.
QList<QRect> buttonBoxes(const QWidget* styleOf, const QList<ZuvButtonCell>& buttons, const QRect& cell)
{
    int total = 0;
    for (const ZuvButtonCell& b : buttons)
        total += buttonWidth(styleOf, b);
    // The lower bound keeps an empty list from adding a negative gap.
    total += kButtonsApart * std::max(0, int(buttons.size()) - 1);
    int x = cell.left() + std::max(4, (cell.width() - total) / 2);
    QList<QRect> boxes;
    for (const ZuvButtonCell& b : buttons) {
        const int w = buttonWidth(styleOf, b);
        QRect box(x, 0, w, std::min(kButtonHeight, cell.height() - 4));
        box.moveTop(cell.center().y() - box.height() / 2);
        boxes.append(box);
        x += w + kButtonsApart;
    }
    return boxes;
}

// `styleOf` must not be null here, unlike in buttonWidth; both painters test it before they call.
// The pen, brush and antialiasing stay changed on return, so the caller saves and restores the
// painter.
void paintButton(QPainter* painter, const QWidget* styleOf, const ZuvButtonCell& button, const QRect& box, bool enabled)
{
    // The outlined look of the program's buttons: a 2 px rounded frame in the primary colour.
    const QColor frame = enabled ? zuvButtonPrimaryColor() : QColor(0xc4, 0xc7, 0xcc);
    const QColor text = enabled ? zuvButtonPrimaryColor() : QColor(0x9a, 0xa0, 0xa6);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(frame, 2));
    painter->setBrush(Qt::NoBrush);
    // Half of the 2 px pen falls outside the line it follows, so the frame is drawn 1 px further
    // in to stay within the box.
    painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 8, 8);
    int left = box.left() + kButtonPadding;
    if (button.icon) {
        const QColor iconColor = enabled ? button.iconColor.value_or(text) : text;
        const QRect iconBox(left, box.center().y() - kButtonIcon / 2 + 1, kButtonIcon, kButtonIcon);
        zuvIcon(*button.icon, iconColor).paint(painter, iconBox);
        // QRect::right() is the last pixel inside, hence the + 1: in a box starting at 0 the icon
        // covers 12 to 29 and the text starts at 36.
        left = iconBox.right() + 1 + kButtonGap;
    }
    painter->setPen(text);
    // In the 89 px box this leaves 88 - 12 - 36 + 1 = 41 px, just the rounded width from
    // buttonWidth, so the text is cut only when the cell has narrowed the box.
    const QRect textBox(left, box.top(), box.right() - kButtonPadding - left + 1, box.height());
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(styleOf->font()).elidedText(button.text, Qt::ElideRight, textBox.width()));
}

} // namespace

ZuvTableCellPainter zuvButtonCell(QPointer<QWidget> styleOf, ZuvButtonCell button)
{
    return [styleOf, button = std::move(button)](QPainter* painter, const QRect& cell, const ZuvTableRow& row) {
        if (!styleOf)
            return;
        painter->save();
        painter->setFont(styleOf->font());
        // An empty `shown` means the button always shows.
        if (button.shown && !button.shown(row)) {
            painter->setPen(styleOf->palette().color(QPalette::Text));
            painter->drawText(cell.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, button.otherwise);
        } else {
            paintButton(painter, styleOf, button, zuvButtonCellRect(styleOf, button, cell), !button.enabled || button.enabled(row));
        }
        painter->restore();
    };
}

ZuvTableCellPainter zuvButtonCells(QPointer<QWidget> styleOf, QList<ZuvButtonCell> buttons)
{
    return [styleOf, buttons = std::move(buttons)](QPainter* painter, const QRect& cell, const ZuvTableRow& row) {
        if (!styleOf)
            return;
        painter->save();
        painter->setFont(styleOf->font());
        const QList<QRect> boxes = buttonBoxes(styleOf, buttons, cell);
        for (int i = 0; i < buttons.size(); ++i) {
            const ZuvButtonCell& b = buttons[i];
            // A hidden button is skipped without closing the gap, and its `otherwise` text is not
            // drawn here.
            if (!b.shown || b.shown(row))
                paintButton(painter, styleOf, b, boxes[i], !b.enabled || b.enabled(row));
        }
        painter->restore();
    };
}

int zuvButtonCellAt(const QWidget* styleOf, const QList<ZuvButtonCell>& buttons, const QRect& cell, const QPoint& point,
                    const ZuvTableRow& row)
{
    const QList<QRect> boxes = buttonBoxes(styleOf, buttons, cell);
    for (int i = 0; i < buttons.size(); ++i) {
        // `enabled` is not asked, so a greyed button under the point gives its index too.
        if ((!buttons[i].shown || buttons[i].shown(row)) && boxes[i].contains(point))
            return i;
    }
    return -1;
}

// The grid is the heading's parent and deletes it with itself; the returned struct owns nothing.
ZuvTableCheckHeading zuvTableCheckHeading(QWidget* grid, const QString& title, const QString& tooltip)
{
    ZuvTableCheckHeading made;
    made.heading = new QWidget(grid);
    made.heading->setToolTip(tooltip);
    auto* row = new QHBoxLayout(made.heading);
    // Box and title sit close together, so that both fit a narrow column.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    made.box = new QCheckBox(made.heading);
    // With three states on, a user's click also steps through the partly checked state, which the
    // owner's click handling has to expect.
    made.box->setTristate(true);
    made.box->setFocusPolicy(Qt::NoFocus);
    made.box->setToolTip(tooltip);
    row->addWidget(made.box);
    auto* label = new QLabel(title, made.heading);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    row->addWidget(label);
    return made;
}

} // namespace zuv
