#pragma once

// The server's own reading of what an automatic posting writes: the firm's partner a document is
// booked on, and the items and advances of a goods document as the stored source and the firm's
// code lists give them. The workstation's figures are compared with these and never written as sent.

#include "auto_posting/engine/auto_posting_local_engine.h"

#include <QString>

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

// The code (as s_pp stores it) of the partner the document's lines go to: the chosen one, which
// must carry the document's PIB and JBKJS (budget users share a PIB), else the only partner that
// does. Empty with the reason in *problem when there is none or more than one to choose from.
QString autoPostingPartnerCode(sql::Database& firmYearDb, const ZuvValue& documentPartner, const QString& chosen, bool ignoreJbkjs,
                               QString* problem);

// The partner a financial row is booked on: the one it names, else on an account kept by partner
// (analytics kind 2 or 4) the document's partner, else none.
QString autoPostingRowPartner(sql::Database& firmYearDb, const ZuvValue& row, const QString& partnerCode);

// Checks a goods proposal against the stored source document (`stored`, as the engine reads it)
// under the schema's `rule` (its stock sign and input VAT): one row per source line in its order,
// each row's quantity the line's times the row's packing factor and the sign, its amounts the
// line's, its VAT rate the one of the article's tariff in the warehouse on the document's day; the advances and their totals the document's.
// Passing, the proposal's rows and advances are replaced by these figures, which are the ones
// written. Empty when it passes, else the reason.
QString autoPostingGoodsProblem(sql::Database& firmYearDb, const ZuvRecord& stored, const ZuvRecord& rule, ZuvRecord& proposal);

// The warehouse of the goods document the firm's schema makes of a received document (`stored`,
// as the engine reads it; source SEF or FISK); empty when no single schema takes it to the goods.
QString autoPostingGoodsWarehouse(sql::Database& firmYearDb, const QString& source, const ZuvRecord& stored);

} // namespace zuv::appserver
