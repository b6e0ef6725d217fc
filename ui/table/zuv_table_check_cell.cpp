#include "ui/table/zuv_table_check_cell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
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
