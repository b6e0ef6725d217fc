#pragma once

// The columns of the eKnjiženje window's lists.

#include "ui/table/zuv_table_config.h"

#include <QList>

namespace zuv {

ZuvTableColumn autoPostingListColumn(const char* key, const char* title, double width, bool numeric = false);

// What the document list shows of a row: dates as dd.mm.yyyy, amounts as the receipts pages show
// them, and the partner's name, address and place on its tooltip.
QList<ZuvTableColumn> autoPostingDocumentColumns();

} // namespace zuv
