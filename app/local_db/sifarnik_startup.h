#pragma once

#include "app/local_db/sifarnik_sync_result.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace zuv {

class SifarnikContext;
class SifarnikRamCache;
class SifarnikSync;

// Start-up and the version check: the start-up lists into RAM and brought over where they are
// missing or out of date, the refreshed ones announced, and the firm's global settings (FGLOBAL).
// Blocking: the network on the calling thread, the SQL on the LocalDb thread.
class SifarnikStartup
{
public:
    SifarnikStartup(const SifarnikContext& context, const SifarnikRamCache& ram, const SifarnikSync& sync);

    void preloadStartupRam() const;
    void checkVersionsAndRefresh(const SifarnikMayApply& mayApply, const std::function<void(const QString&)>& onTableRefreshed,
                                 const std::function<void(const QString&)>& onTableStarting) const;
    QList<SifarnikSyncResult> syncStartupTables() const;
    QMap<QString, QString> ensureStartupCaches(const std::function<void(const QString&, const QString&)>& progress) const;
    QVariantMap loadFglobal(bool forceRefresh) const;

private:
    const SifarnikContext& m_context;
    const SifarnikRamCache& m_ram;
    const SifarnikSync& m_sync;
};

} // namespace zuv
