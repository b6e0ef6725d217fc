#pragma once

#include "app/local_db/sifarnik_sync_result.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace zuv {

class SifarnikContext;
class SifarnikRamCache;

// The transfers of code lists from the work server into the local copies and RAM: full, delta and
// plain synchronisation, each one transaction, the order headers, the state of what was received
// and the refreshes after the server wrote a list. Blocking: the network on the calling thread,
// the SQL on the LocalDb thread.
class SifarnikSync
{
public:
    SifarnikSync(const SifarnikContext& context, const SifarnikRamCache& ram);

    static const QStringList& orderTypeTables();
    static const QStringList& orderHeaderTables();

    SifarnikSyncResult syncTable(const QString& table, bool full, const SifarnikMayApply& mayApply) const;
    void syncOrderHeaders(bool force, const SifarnikMayApply& mayApply) const;
    // Table name to stored version (empty for none) of every table loaded in this context.
    QMap<QString, QString> cacheState() const;
    // Nothing, or the warning that the local copy waits for a refresh. The table is already
    // known to be one of its kind, trimmed and in lower case.
    QString refreshAfterOrderTypeWrite(const QString& table) const;
    QString refreshAfterPriceListWrite(const QString& table) const;

private:
    SifarnikSyncResult syncPlain(const QString& table, bool full, const SifarnikMayApply& mayApply) const;
    SifarnikSyncResult syncDelta(const QString& table, bool full, const SifarnikMayApply& mayApply) const;

    const SifarnikContext& m_context;
    const SifarnikRamCache& m_ram;
};

} // namespace zuv
