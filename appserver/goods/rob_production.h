#pragma once

// The production reports of the operational page (material use, documents, bills of materials,
// required materials, cost price, work orders of a material, series), answered on /rob/operativni.

#include "appserver/http/request_context.h"
#include "appserver/http/zuv_server_routes.h"
#include "platform/sql/sqlite_db.h"

namespace zuv::appserver {

bool robIsProductionReport(const QString& code);
Reply robProductionReport(RequestContext& ctx, sql::Database& db, const QString& code);

} // namespace zuv::appserver
