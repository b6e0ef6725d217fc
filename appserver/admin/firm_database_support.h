#pragma once

// What the firm-database routes and the opening-balance routes share: the owner's right, the
// checked years of a firm and the data groups of a year's tables.

#include "appserver/http/request_context.h"

#include <QString>
#include <QStringList>

namespace zuv::appserver::firmdb {

// The main operator of the user who owns the firm (company::firmOwner), not through an external
// link; anyone else is refused with 403. The firm's whole databases (years, backups, restores,
// transfers) are his alone.
void requireFirmOwner(RequestContext& ctx);

bool yearExists(RequestContext& ctx, const QString& year);
// 404 naming the year when the firm has no such business year.
void requireYearOfFirm(RequestContext& ctx, const QString& year);

// The deletion group of a year's table: "dictionaries" (code lists and order kinds), "financial",
// "goods", "pc_cash", "erac", "zeva", "fisk" or "other".
QString tableGroup(const QString& table);

// Every table of a year's database but the change counter and the deletion log.
QStringList yearTables(sql::Database& db);

} // namespace zuv::appserver::firmdb
