#pragma once

// The goods-to-ledger posting of one firm year: the posting definitions by warehouse and document
// kind (rob_kont_def: document definitions "D", posting positions "F", posting lines "G", warehouse
// accounts "K"), the firm's posting programs and macros (rob_kont_sources), the preparations handed
// out and their one accepted result (rob_kont_priprema), the ledger (fin_glk, ../ledger/), the
// revision of each warehouse's definitions (rob_kont_rev) and the documents active in a warehouse
// (rob_kont_active).

#include "appserver/goods/rob_posting_tables.h"
#include "appserver/goods/rob_tariff_rates.h"
#include "appserver/http/request_context.h"
#include "appserver/ledger/ledger.h"
#include "platform/sql/sqlite_db.h"

#include <QJsonArray>

namespace zuv::appserver {

// Whether the operator may change the posting definitions and tax formulas in this way ("add",
// "edit", "delete"): the warehouse code list's rights of a writable firm.
inline bool robDefinitionsRight(const RequestContext& ctx, const char* action)
{
    return !ctx.access.readonly && ctx.access.rights.value(QStringLiteral("direct_zuv")).toBool()
           && ctx.access.rights.value(QStringLiteral("sif_prava")).toObject().value(QStringLiteral("s_mag")).toObject().value(
               QLatin1String(action)).toBool();
}

// The revision of a warehouse's definitions or (under the key below) of the tax formulas, and
// the step every change makes.
inline qint64 robDefinitionsRevision(sql::Database& db, const QString& key)
{
    return db.scalar(QStringLiteral("SELECT revision FROM rob_kont_rev WHERE sifoj = ?"), {key}).toLongLong();
}
inline void bumpRobDefinitionsRevision(sql::Database& db, const QString& key)
{
    db.execute(QStringLiteral("INSERT INTO rob_kont_rev(sifoj, revision) VALUES(?, 1) "
                              "ON CONFLICT(sifoj) DO UPDATE SET revision = revision + 1"),
               {key});
}

// The key under which the tax formulas' revision is kept beside the warehouses' (rob_kont_rev).
inline const QString kTaxFormulasRevisionKey = QStringLiteral("*POR");

// The tax formulas as stored (without their identity), and all of them replaced by such rows.
QJsonArray robTaxFormulaRows(sql::Database& db);
void replaceRobTaxFormulas(sql::Database& db, const QJsonArray& rows);

// The warehouse definitions (S_MAG_D) and the tax formulas (S_PO) as a posting calculation reads
// them, in the posting tables' value tags.
QJsonArray robPostingDefinitions(sql::Database& db);
QJsonArray robPostingTaxFormulas(sql::Database& db);

// The demo firm's posting definitions, programs and an order ready to be posted.
void addDemoPosting(sql::Database& firmYearDb, const QString& year);

} // namespace zuv::appserver
