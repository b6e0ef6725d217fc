/*
 * Gives tests a database whose queries go to SQLite, while its answers about identity, firm, year
 * and handle come straight from public fields that a test can change at any moment.
 */
#pragma once

#include "legacy/data/zuv_local_database.h"

#include <QString>

struct sqlite3;

namespace zuv::test {

// A real SQLite file standing in for the application's local database in this folder's tests.
class SqliteTestDatabase : public ZuvLocalDatabase
{
public:
    explicit SqliteTestDatabase(const QString& path);
    ~SqliteTestDatabase() override;

    void exec(const QString& sql);
    // Changing it after a ZuvCmdLocalTables was built makes that reader refuse, as if the database
    // had been reopened.
    QString identity = QStringLiteral("reg|data|2025|ns");
    QString firm = QStringLiteral("F1");
    QString year = QStringLiteral("2025");
    bool handle = true;
    int queries = 0;

    QString openIdentity() const override { return identity; }
    bool isOpenFor(const QString& firmId, const QString& y) const override { return firmId == firm && y == year; }
    bool hasHandle() const override { return handle; }
    std::vector<ZuvRecord> query(const QString& sql, const QStringList& parameters) override;

private:
    sqlite3* m_db = nullptr;
};

} // namespace zuv::test
