#pragma once

// The look-ups of the cell in edit (F2, a double click, a choice cell): the owner's list or the
// date picker, the fields a choice fills in, the swap of two fields, and a look-up straight from
// the browsed row that saves at once.

#include "ui/table/zuv_table_config.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QPoint>

namespace zuv {

class ZuvTableHost;
struct ZuvTableState;

class ZuvTableLookups
{
public:
    ZuvTableLookups(ZuvTableState& state, ZuvTableHost& host);

    QCoro::Task<void> lookup();
    QCoro::Task<void> handleF2();
    // The fields a choice fills in, each checked as the cell's own value would be; throws AppError
    // "Izbor ne može promeniti polje " when one may not change.
    QCoro::Task<ZuvFieldUpdates> lookupUpdates(ZuvFieldUpdates updates, ZuvTableRow row);
    QCoro::Task<void> lookupFromBrowse(int row, int column);
    QCoro::Task<void> chooseCell(int row, int column, QPoint global);

private:
    QCoro::Task<void> swapFields();

    ZuvTableState& m_s;
    ZuvTableHost& m_host;
};

} // namespace zuv
