#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace zuv {

class SifarnikContext;
class SifarnikRamCache;
class SifarnikSync;
struct SifarnikSyncResult;

// Reads of the local code-list copies: rows by condition, partners, warehouses, branches and the
// e-dispatch vehicles and drivers (with those kept on this device), each list loaded first where
// it has never been. Blocking; SQL runs on the LocalDb thread.
class SifarnikLocalReads
{
public:
    SifarnikLocalReads(const SifarnikContext& context, const SifarnikRamCache& ram, const SifarnikSync& sync);

    QList<QVariantMap> rows(const QString& table, const QString& where, const QVariantList& whereArgs, const QString& orderBy,
                            int limit) const;
    QList<QVariantMap> partners() const;
    std::optional<QVariantMap> partnerByPib(const QString& pib) const;
    std::optional<QVariantMap> partnerByPibOrJbkjs(const QString& jbkjs, const QString& pib) const;
    QList<QVariantMap> magacini(bool autoSyncIfEmpty) const;
    QList<QVariantMap> poslovnice(const QString& search, const QString& partnerCode) const;
    QList<QVariantMap> zevaVoz(const QString& type, const QString& search) const;
    SifarnikSyncResult syncPartneriForEracKomer() const;
    void prepareLookup(const QString& table) const;

private:
    // A list with no local rows and no state row gets its first full load; a start-up list not
    // in RAM is loaded into it.
    void ensureDictionaryLoaded(const QString& table) const;

    const SifarnikContext& m_context;
    const SifarnikRamCache& m_ram;
    const SifarnikSync& m_sync;
};

} // namespace zuv
