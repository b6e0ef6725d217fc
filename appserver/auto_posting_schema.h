#pragma once

// The automatic posting tables of one firm year, shared by the endpoint family and the demo firm.

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

// ap_batches, ap_batch_orders, ap_order_rows, ap_posted, ap_results (the written groups), ap_rules,
// ap_settings, ap_revisions and ap_numbering (what the workstation prepares with); the headers'
// nalog, status and has_items where an older database lacks them.
void ensureAutoPostingTables(sql::Database& firmYearDb);

} // namespace zuv::appserver
