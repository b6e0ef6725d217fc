#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QString>
#include <vector>

namespace zuv {

// A condition on rows: a field text ("NAZIV", "DATUM >=", "SIFRA LIKE") and the value it is
// compared with. Every condition of a list must hold.
struct ZuvCondition
{
    QString field;
    ZuvValue value;
};

// The result of a free SQL statement run by the server.
struct ZuvSqlResult
{
    QString table = QStringLiteral("SQL");
    std::vector<ZuvRecord> rows;
    ZuvRecord defaults; // field -> empty value, in field order: the structure of the work area
};

// Where SQL work areas and code-list lookups get their rows: the server source of a report run,
// the local database, the snapshot, VAT and posting sources. Rows are records with upper-case
// field names and legacy values. Calls come from the run's worker thread and may block.
class ZuvDataSource
{
public:
    virtual ~ZuvDataSource() = default;
    // Rows that meet every condition, in the given order ("FIELD", "FIELD DESC").
    virtual std::vector<ZuvRecord> select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                          const QStringList& order) = 0;
    // Every row of a code list.
    virtual std::vector<ZuvRecord> dictionary(const QString& table) = 0;
    // One row whose every field holds its empty value, in field order.
    virtual ZuvRecord emptyRecord(const QString& table) = 0;
    // Whether executeSql is offered (the server and VAT sources).
    virtual bool canExecuteSql() const { return false; }
    virtual ZuvSqlResult executeSql(const QString& statement);
};

} // namespace zuv
