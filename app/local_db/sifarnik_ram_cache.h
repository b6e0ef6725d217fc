#pragma once

#include "app/local_db/sifarnik_ram_table.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zuv {

class SifarnikContext;

// The process-wide RAM copies of whole code lists as one context sees them: read whole from the
// local table, looked up by code and searched. Always bound to the context first, so that a
// context sees only its own lists.
class SifarnikRamCache
{
public:
    explicit SifarnikRamCache(const SifarnikContext& context);

    // The lists kept whole in RAM from start-up on.
    static const QStringList& startupTables();

    // Reads the whole local table into RAM (blocking).
    void load(const QString& table) const;
    bool contains(const QString& table) const;
    // The RAM rows, or an empty table when the list is not loaded (never loads it).
    std::shared_ptr<const SifarnikRamTable> table(const QString& table) const;
    SifarnikRow row(const QString& table, const QString& code) const;
    QList<SifarnikRow> find(const QString& table, const QString& search, const QStringList& fields,
                            const QString& orderBy) const;

private:
    const SifarnikContext& m_context;
};

} // namespace zuv
