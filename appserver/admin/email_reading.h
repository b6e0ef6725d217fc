#pragma once

// The e-mail tables of the central database: who may take mail in (email_reading) and the SMTP
// columns of users and operators, added to older databases once.

#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

void ensureEmailReadingTables(sql::Database& central);

} // namespace zuv::appserver
