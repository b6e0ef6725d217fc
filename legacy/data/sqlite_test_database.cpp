/*
 * A SQLite file that stands in for the local database in tests. exec prepares tables and data,
 * query returns rows as records and counts its calls, so that a test can tell a cached answer from
 * a new read.
 */
#include "legacy/data/sqlite_test_database.h"

#include <sqlite3.h>
#include <stdexcept>

namespace zuv::test {

SqliteTestDatabase::SqliteTestDatabase(const QString& path)
{
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        throw std::runtime_error("sqlite open");
}

SqliteTestDatabase::~SqliteTestDatabase()
{
    sqlite3_close(m_db);
}

void SqliteTestDatabase::exec(const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite and is copied before it is freed, since the exception
        // needs the text afterwards.
        const std::string text = message ? message : "sqlite exec";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

std::vector<ZuvRecord> SqliteTestDatabase::query(const QString& sql, const QStringList& parameters)
{
    // Counted before the statement is prepared, so a failing query counts too.
    ++queries;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    for (int i = 0; i < parameters.size(); ++i) {
        const QByteArray p = parameters[i].toUtf8();
        // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the bytes, which is
        // needed because p is gone before the statement runs.
        sqlite3_bind_text(stmt, i + 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    }
    std::vector<ZuvRecord> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ZuvRecord row = zuvNewRecord();
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
            // The type is that of the single value, not of the column, so one column may give
            // different types from row to row. Text and blobs both take the default branch.
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                row->set(name, ZuvValue());
                break;
            case SQLITE_INTEGER:
                row->set(name, ZuvNumber::fromInt(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row->set(name, ZuvNumber::fromDouble(sqlite3_column_double(stmt, c)));
                break;
            default:
                row->set(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
                break;
            }
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

} // namespace zuv::test
