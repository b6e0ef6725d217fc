#pragma once

// The MASTER password of the central server guards the programs every firm shares: the editor
// sends it once ("authorize") and gets a grant, bound to the firm, the operator and the shared
// programs and valid for a short while, that its later writes carry.

#include "appserver/http/request_context.h"

#include <QJsonValue>

namespace zuv::appserver {

// Whether a request's `master_grant` is one this server gave this firm's operator, still valid.
bool validMasterGrant(const RequestContext& ctx, const QJsonValue& grant);

// Keeps the MASTER password as its argon2id digest in the central database (set up and demo).
void setMasterPassword(sql::Database& central, const QString& password);

} // namespace zuv::appserver
