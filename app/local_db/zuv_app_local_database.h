#pragma once

// The application's local database (LocalDb) as the local store of legacy report runs. Header
// only: the data layer itself does not link the local database; the report host, which has both,
// builds one of these per run.

#include "app/local_db/local_db.h"
#include "legacy/data/zuv_local_database.h"

namespace zuv {

class ZuvAppLocalDatabase : public ZuvLocalDatabase
{
public:
    explicit ZuvAppLocalDatabase(LocalDb& db = LocalDb::instance())
        : m_db(db)
    {}

    // The file and the count of openings: a reopened database never looks the same.
    QString openIdentity() const override
    {
        if (!m_db.isOpen())
            return {};
        return m_db.databasePath() + u'#' + QString::number(m_db.openGeneration());
    }
    bool isOpenFor(const QString& firmId, const QString& year) const override
    {
        return m_db.isOpen() && m_db.matchesContext(firmId, year);
    }
    bool hasHandle() const override { return m_db.isOpen(); }

    // Runs on the database's own thread; the run's worker waits for it. Every column is text.
    std::vector<ZuvRecord> query(const QString& sql, const QStringList& parameters) override
    {
        QVariantList args;
        for (const QString& p : parameters)
            args.append(p);
        return m_db
            .run([sql, args](sql::Database& db) {
                std::vector<ZuvRecord> rows;
                sql::Statement statement(db, sql);
                statement.bindAll(args);
                QStringList names;
                for (int c = 0; c < statement.columnCount(); ++c)
                    names.append(statement.columnName(c));
                while (statement.step()) {
                    std::vector<ZuvRecordData::Field> fields;
                    fields.reserve(size_t(names.size()));
                    for (int c = 0; c < names.size(); ++c)
                        fields.emplace_back(names[c], statement.isNull(c) ? ZuvValue() : ZuvValue(statement.text(c)));
                    rows.push_back(zuvNewRecord(std::move(fields)));
                }
                return rows;
            })
            .result();
    }

private:
    LocalDb& m_db;
};

} // namespace zuv
