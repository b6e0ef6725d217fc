#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zuv {

// What the legacy data sources need of the workstation's local database: its open identity (so a
// run notices that the database was reopened for another registration, firm or year) and plain
// reads. Rows come back with the column names as stored: TEXT as text, numbers as ZuvNumber, NULL
// as nil. The application's local database implements it; tests use a file of their own.
class ZuvLocalDatabase
{
public:
    virtual ~ZuvLocalDatabase() = default;
    // Registration, data identity, year and name space of the open database; empty when closed.
    virtual QString openIdentity() const = 0;
    virtual bool isOpenFor(const QString& firmId, const QString& year) const = 0;
    // False when no database handle exists at all ("LocalDb nije inicijalizovan").
    virtual bool hasHandle() const = 0;
    // A read-only statement with bound text parameters.
    virtual std::vector<ZuvRecord> query(const QString& sql, const QStringList& parameters) = 0;
};

} // namespace zuv
