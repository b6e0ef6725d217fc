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

// The grid's button cell: an outlined button of the program's look (icon, then text) centred in
// the cell where `shown` holds, greyed where `enabled` says no; elsewhere the cell shows `otherwise`.
// Give it to ZuvTableColumn::cellPainter; the column's onTap presses it.
struct ZuvButtonCell
{
    ZuvIcon icon;
    std::optional<QColor> iconColor;
    QString text;
    std::function<bool(const ZuvTableRow&)> shown;
    std::function<bool(const ZuvTableRow&)> enabled;
    QString otherwise;
};
ZuvTableCellPainter zuvButtonCell(QPointer<QWidget> styleOf, ZuvButtonCell button);
// The button's box within a cell, as the painter draws it.
QRect zuvButtonCellRect(const QWidget* styleOf, const ZuvButtonCell& button, const QRect& cell);

} // namespace zuv
