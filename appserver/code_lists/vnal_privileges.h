#pragma once

// The journal types (order kinds) each operator of a firm may use, in the central database:
// vnal_privileges per operator and module, vnal_privilege_revisions per firm and module.

#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

void ensureVnalPrivilegeTables(sql::Database& central);

} // namespace zuv::appserver
