#pragma once

// The firm's row of the administration table nvx_firme: its master data, the state service keys,
// the demo switches, the article-linking options, its owner and its revision.

#include "appserver/http/request_context.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zuv::appserver::company {

// The user who owns the firm: the one named in the firm, else the user whose main operator was
// linked to it first; empty when there is none.
QString firmOwner(sql::Database& central, const QString& firmId);

// The firms the caller may open (firmId narrows it to one). The four service keys are in the row
// only for the owner's main operator.
QJsonArray listFirmRows(RequestContext& ctx, const QString& firmId);

// Saves the changed fields of a firm's row: only by the owner's main operator, never its PIB, and
// only over the revision the row was read at (`_rev`).
QJsonObject saveFirmRow(RequestContext& ctx, const QJsonObject& key, const QJsonObject& row);

// A write of an operator's link to the caller's firm (ctx.firmId selected): only the owner's main
// operator links operators to the firm, and every application letter of `apl` must be one the
// owner's user holds.
void requireLinkWrite(RequestContext& ctx, const QString& apl);

} // namespace zuv::appserver::company
