#pragma once

#include "legacy/data/zuv_local_database.h"
#include "legacy/interpreter/zuv_value.h"

#include <QString>

#include <vector>

namespace zuv {

// Read access of CMD programs to the local registers of e-invoices (ERAC) and e-dispatch notes
// (ZEVA) of the firm and year of the document being printed.
class ZuvCmdLocalTables
{
public:
    // The database's open identity is captured now; a reopened database refuses every read.
    ZuvCmdLocalTables(ZuvLocalDatabase& db, QString firmId, QString year);

    // conditions: a list of {field, value} pairs (or "ESERV=ESERV"), or a single value meaning ID.
    std::vector<ZuvRecord> read(const QString& table, const ZuvValue& conditions, const ZuvValue& order);

private:
    ZuvLocalDatabase& m_db;
    QString m_firmId;
    QString m_year;
    QString m_identity;
};

std::vector<ZuvRecord> filterLocalDocumentRows(const std::vector<ZuvRecord>& rows, const ZuvValue& conditions,
                                               const ZuvValue& order);

// The 20 texts ERAC_STAT returns for one register row (20 empty texts without a row).
ZuvValue localEracStatus(const ZuvRecord& row);

} // namespace zuv
