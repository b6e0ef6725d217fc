#pragma once

#include "ui/table/zuv_table_config.h"

#include <QPointer>

#include <functional>

class QCheckBox;
class QWidget;

namespace zuv {

// The grid's check box cell: a real check box drawn in the style of `styleOf` (the grid or its
// screen), centred in the cell, ticked where `checked` holds and greyed where `enabled` says no
// (none: always enabled). Give it to ZuvTableColumn::cellPainter; the column's onTap turns it.
ZuvTableCellPainter zuvCheckBoxCell(QPointer<QWidget> styleOf, std::function<bool(const ZuvTableRow&)> checked,
                                    std::function<bool(const ZuvTableRow&)> enabled = {});

// The grid's button cell: an outlined button of the program's look (icon, then text) centred in
// the cell where `shown` holds, greyed where `enabled` says no; elsewhere the cell shows `otherwise`.
// Give it to ZuvTableColumn::cellPainter; the column's onTap presses it.
struct ZuvButtonCell
{
    std::optional<ZuvIcon> icon;
    std::optional<QColor> iconColor;
    QString text;
    std::function<bool(const ZuvTableRow&)> shown;
    std::function<bool(const ZuvTableRow&)> enabled;
    QString otherwise;
};
ZuvTableCellPainter zuvButtonCell(QPointer<QWidget> styleOf, ZuvButtonCell button);
// The box of a cell's one button, centred in the cell, as zuvButtonCell paints it.
QRect zuvButtonCellRect(const QWidget* styleOf, const ZuvButtonCell& button, const QRect& cell);
// Several buttons side by side in one cell, centred; a button whose `shown` says no leaves its place
// empty. The column's onTap finds the one pressed with zuvButtonCellAt.
ZuvTableCellPainter zuvButtonCells(QPointer<QWidget> styleOf, QList<ZuvButtonCell> buttons);
// The index of the button under a point of the cell (in the grid's viewport), or -1.
int zuvButtonCellAt(const QWidget* styleOf, const QList<ZuvButtonCell>& buttons, const QRect& cell, const QPoint& point,
                    const ZuvTableRow& row);
// A check column's heading for ZuvTableColumn::header: a three-state box, which the keys do not
// reach, with the bold title close beside it, both under `tooltip`. The owner sets the box's state
// and handles its clicks.
struct ZuvTableCheckHeading
{
    QWidget* heading = nullptr;
    QCheckBox* box = nullptr;
};
ZuvTableCheckHeading zuvTableCheckHeading(QWidget* grid, const QString& title, const QString& tooltip);

} // namespace zuv
