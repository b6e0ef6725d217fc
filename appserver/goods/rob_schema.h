#pragma once

// The goods documents of one firm year: the tables beside the order kinds (r_vnal) and orders
// (r_nalog) of the code lists, shared by the goods endpoint families and the demo firm.

#include "platform/sql/sqlite_db.h"

#include <QDate>
#include <QString>

namespace zuv::appserver {

// Creates the goods tables when missing: rob_vnal_glk (ledger kind of an order kind),
// rob_nalog_stat (order status), rob_vrste_dok (document kinds, their partner rules and which way
// their goods go: "U" in, "I" out, "P" from the warehouse to the second one),
// rob_dokumenti (one row per document, its key vrsta + sifoj + broj unique in the year) and
// rob_stavke (the items, amounts as exact decimal text).
void ensureRobTables(sql::Database& firmYearDb);

// A date as the goods requests send it, dd.MM.yyyy or yyyy-MM-dd; invalid when it is neither.
QDate robParseDate(const QString& text);

// The demo firm's goods: document kinds, documents in every state with their items.
void addDemoGoods(sql::Database& firmYearDb, const QString& year);
// The demo's production: a work order's documents, bills of materials and series (after the code lists).
void addDemoProduction(sql::Database& firmYearDb, const QString& year);

} // namespace zuv::appserver
