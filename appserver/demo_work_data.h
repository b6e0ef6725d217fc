#pragma once

#include "platform/sql/sqlite_db.h"

#include <QString>

namespace zuv::appserver {

// The demo firm's received fiscal receipts of one year (the receipt family's own table).
void addDemoFiscalReceipts(sql::Database& firmYearDb);
// The demo firm's shared documents under DIR/container/<firm_id>/.
void addDemoSharedDocuments(const QString& dataDir, const QString& firmId);

} // namespace zuv::appserver
