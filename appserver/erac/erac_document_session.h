#pragma once

#include "appserver/http/zuv_server_routes.h"
#include "platform/sql/sqlite_db.h"

#include <QJsonObject>

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

class RequestContext;

// The e-invoice document session of a legacy report run (application "e" of the run's
// "document-capability" route): open, keepalive, call, answer, close. The caller has selected the
// firm of the request; `workspace` is the document workspace an opening hands to the run.
// The firm year's tables of document sessions, staged files, drafts and the e-invoice terms of
// goods documents (invoice kind, currency and rate, advance used up, attachment).
void ensureEracDocumentTables(sql::Database& firmYearDb);

Reply eracDocumentCapability(RequestContext& ctx, const QJsonObject& body, const QJsonObject& workspace = {});

} // namespace zuv::appserver
