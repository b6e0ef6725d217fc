#pragma once

#include "app/local_db/local_db.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace zuv {

// The upkeep of local database files: which files a firm has, the structure check that aligns each
// with the firm's definitions (a verified backup first), the clearing of module caches and the
// fisk table made from the columns the web gives. Blocking; LocalDb runs each on its database
// thread.
class LocalDbMaintenance
{
public:
    // A firm's files in one folder, by name.
    static QStringList existingFiles(const QString& folder, const QString& identity);
    // Checks and aligns files no connection holds open; each gets its line, a failure included.
    static QList<LocalDbCheckResult> checkFiles(const QStringList& files, const TableDefs& defs,
                                                const std::function<void(const QString&)>& status);
    // Rows removed by table.
    static QMap<QString, int> clearModuleCaches(sql::Database& db, bool clearZeva, bool clearErac);
    static void createFiskTable(sql::Database& db, const QList<QJsonObject>& columns);
};

} // namespace zuv
