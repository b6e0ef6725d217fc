#pragma once

#include "ui/table/zuv_table_config.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace zuv {

// The grid's check box cell: a real check box drawn in the style of `styleOf` (the grid or its
// screen), centred in the cell, ticked where `checked` holds and greyed where `enabled` says no
// (none: always enabled). Give it to ZuvTableColumn::cellPainter; the column's onTap turns it.
ZuvTableCellPainter zuvCheckBoxCell(QPointer<QWidget> styleOf, std::function<bool(const ZuvTableRow&)> checked,
                                    std::function<bool(const ZuvTableRow&)> enabled = {});

} // namespace zuv
