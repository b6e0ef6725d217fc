#pragma once

// An Access MDB file read through libmdb for the local transfer program: its user tables, and the
// rows of one as exact texts (numbers, dates and times, memos), every damage of the file reported
// as the file's own message instead of a crash or a text cut short.

#include "platform/app_error.h"
#include "platform/sql/base_sql_parser.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mdbtools.h>

#include <functional>
#include <memory>
#include <vector>

namespace zuv::admin {

struct MdbHandleCloser
{
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct MdbTableCloser
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using MdbTablePtr = std::unique_ptr<MdbTableDef, MdbTableCloser>;

// One MDB file opened for reading, with its user tables by lower-case name.
class AccessFile
{
public:
    // AppError "Access MDB fajl nije zadat." or "Access MDB fajl nije moguće otvoriti: " + path, with
    // " (nije Access MDB fajl ili je oštećen)" for a file libmdb cannot read the catalog of.
    explicit AccessFile(const QString& path);

    MdbHandle* handle() const { return m_mdb.get(); }
    int tableCount() const { return int(m_tables.size()); }
    // The user tables' names in lower case.
    QStringList tableNames() const { return m_tables.keys(); }

    // The table with its columns read, or null when the file has no table of that name.
    MdbTablePtr table(const QString& lowerName) const;

private:
    QString m_path;
    std::unique_ptr<MdbHandle, MdbHandleCloser> m_mdb;
    QHash<QString, MdbCatalogEntry*> m_tables;
};

// One table of a definition that the file holds, with the file's column of each field of the
// definition (-1 where the file lacks the field).
struct AccessTable
{
    const TableDef* def;
    MdbTablePtr table;
    std::vector<int> columns;
};

// The tables of the definition that the file holds, names compared without letter case, in the
// definition's order.
std::vector<AccessTable> accessTables(const AccessFile& file, const TableDefs& tables);

// Every row of the table handed to `row`, its values in the definition's order (a field the file
// lacks as an empty text, a null value as a null text); AppError when a row, or the table's count
// of rows, shows the file damaged. The rows are walked once before, in a child process, which
// `checkpoint` (called while it waits) may stop by throwing. The number of rows read.
qint64 readAccessRows(const AccessFile& file, AccessTable& table, const std::function<void(const QStringList&)>& row,
                      const std::function<void()>& checkpoint = {});

} // namespace zuv::admin
