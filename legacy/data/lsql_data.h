#pragma once

#include "legacy/data/zuv_local_database.h"
#include "legacy/data/zuv_schema.h"
#include "legacy/interpreter/zuv_data_source.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zuv {

// Raw rows a run already holds, by lower-case table name (code lists of the shared memory, tables
// the local source has read). Shared by the server and the local source of one run.
using ZuvPreloadedTables = QHash<QString, std::vector<ZuvRecord>>;

// The local SQLite database as a data source of USE_LSQL: code lists the run holds, the local
// e-invoice and e-dispatch registers, and any other synchronised table, filtered and sorted in
// memory. Refuses to answer once the database was reopened for another registration, firm or year.
class ZuvLsqlData : public ZuvDataSource
{
public:
    ZuvLsqlData(ZuvLocalDatabase& db, QString firmId, QString year, std::shared_ptr<const ZuvSchema> schema,
                std::shared_ptr<ZuvPreloadedTables> preloaded);

    std::vector<ZuvRecord> select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                  const QStringList& order) override;
    std::vector<ZuvRecord> dictionary(const QString& table) override;
    ZuvRecord emptyRecord(const QString& table) override;

private:
    std::vector<ZuvRecord> load(const QString& upperTable);

    ZuvLocalDatabase& m_db;
    QString m_firmId;
    QString m_year;
    std::shared_ptr<const ZuvSchema> m_schema;
    std::shared_ptr<ZuvPreloadedTables> m_preloaded;
    QString m_identity;
    // A failed load stays failed for the run.
    struct Cached
    {
        std::vector<ZuvRecord> rows;
        std::optional<QString> error;
    };
    QHash<QString, Cached> m_rows;
};

// Rows that meet every condition ("FIELD", "FIELD >=", "FIELD LIKE"), copied, sorted by the order
// items ("FIELD", "FIELD DESC").
std::vector<ZuvRecord> filterLsqlRows(const std::vector<ZuvRecord>& rows, const std::vector<ZuvCondition>& conditions,
                                      const QStringList& order);
// The comparison of the filter and the sort: nil first, numbers by value, dates in time, else text.
int lsqlCompare(const ZuvValue& a, const ZuvValue& b);

} // namespace zuv
