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
