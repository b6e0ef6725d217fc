#pragma once

// Goods and finance orders as data packages: the tables an export hands the workstation, and the
// plan of adding a package's orders to this firm year, which the same code computes again at the
// commit so that only the plan the user saw is written.

#include "appserver/http/request_context.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zuv::appserver::orderpkg {

// "rob" or "fin".
bool isOrderKind(const QString& kind);

// The order kinds the operator may take out or add to: `types` of the catalog reply.
QJsonArray orderTypes(RequestContext& ctx, const QString& kind);

// The package tables of the orders the parameters choose (`vnal`, `from`, `to`, `mag_from`,
// `mag_to`; empty means every allowed one), with the code-list rows they refer to.
QJsonObject exportOrders(RequestContext& ctx, const QString& kind, const QJsonObject& parameters);

// What adding a package would do now. `digest` binds everything it writes and what it relies on.
struct OrderPlan
{
    QString kind;
    QJsonObject parameters;
    QJsonObject tables;
    QJsonObject add;      // table name to rows added
    QJsonObject skip;     // table name to rows skipped
    QJsonArray mapping;   // from, to, status per source order
    QString digest;
};

// Checks the package against this firm year (kinds, warehouses, partners, articles, accounts,
// dates) and plans it; fails with HttpError 400 and a Serbian text for what cannot be added.
OrderPlan planOrders(RequestContext& ctx, const QString& kind, const QJsonObject& parameters, const QJsonObject& tables);

// Writes the plan inside the caller's transaction; returns the rows added.
int applyOrders(RequestContext& ctx, const OrderPlan& plan);

} // namespace zuv::appserver::orderpkg
