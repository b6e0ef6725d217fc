#pragma once

#include "app/local_db/sifarnik_context.h"
#include "app/local_db/sifarnik_ram_table.h"
#include "app/local_db/sifarnik_refresh_notifier.h"
#include "app/local_db/sifarnik_sync_result.h"
#include "app/server/zuv_code_rules.h"
#include "app/server/zuv_code_rules_source.h"
#include "app/session/app_session.h"

#include <QFuture>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>

namespace zuv {

// The firm's code lists: local SQLite copies kept in step with the work server (full, delta and
// version synchronisation) and a process-wide RAM cache of whole lists. Light: make one over the
// session wherever needed; all caches and progress are shared. Each concern is a class of its own
// (SifarnikRamCache, SifarnikSync, SifarnikLocalReads, SifarnikLocalWrites, SifarnikStartup); the
// repository runs them where they belong.
//
// Asynchronous operations run their network part on the thread pool and their SQL on the
// LocalDb thread; results and failures come through the QFuture.
class SifarnikRepository
{
public:
    explicit SifarnikRepository(AppSession session);

    static const QStringList& startupTables();
    static const QStringList& orderTypeTables();
    static const QStringList& orderHeaderTables();

    // ---- synchronisation ----
    QFuture<SifarnikSyncResult> syncTable(const QString& table, bool full, SifarnikMayApply mayApply = {}) const;
    QFuture<QString> getMaxDtLast(const QString& table) const;
    QFuture<void> syncOrderHeaders(bool force = false, SifarnikMayApply mayApply = {}) const;
    static void invalidateOrderHeaders();
    // Table name to stored version (empty for none) of every table loaded in this context.
    QFuture<QMap<QString, QString>> cacheState() const;

    // ---- RAM cache ----
    QFuture<void> preloadRam(const QString& table) const;
    bool hasRamAlias(const QString& table) const;
    // The RAM rows, or an empty table when the list is not loaded (never loads it).
    std::shared_ptr<const SifarnikRamTable> ramAlias(const QString& table) const;
    SifarnikRow rowInRam(const QString& table, const QString& code) const;
    QList<SifarnikRow> findInRam(const QString& table, const QString& search, const QStringList& fields,
                                 const QString& orderBy = QStringLiteral("sifra")) const;
    static void invalidateRam(const QString& table);
    static void resetRam();
    // What ZuvSharedDictionary shows: the key the memory cache was last bound to by a context check
    // (empty when unbound) and the cache's tables themselves (the map copied, the tables shared).
    using RamTables = QHash<QString, std::shared_ptr<const SifarnikRamTable>>;
    static std::pair<QString, RamTables> sharedDictionaryView();
    static void unbindSharedDictionary();

    // ---- local reads ----
    QFuture<QList<QVariantMap>> loadRows(const QString& table, const QString& where = {}, const QVariantList& whereArgs = {},
                                         const QString& orderBy = {}, int limit = -1) const;
    QFuture<int> getLocalCount(const QString& table) const;
    QFuture<QList<QVariantMap>> loadPartners() const;
    QFuture<std::optional<QVariantMap>> findPartnerByPib(const QString& pib) const;
    QFuture<std::optional<QVariantMap>> findPartnerByPibOrJbkjs(const QString& jbkjs, const QString& pib) const;
    QFuture<QList<QVariantMap>> loadMagacini(bool autoSyncIfEmpty = true) const;
    // A partner's branches (code, name, address, GLN... containing search), at most 500, by code.
    QFuture<QList<QVariantMap>> loadPoslovnice(const QString& search, const QString& partnerCode) const;
    // E-dispatch vehicles ("V"), drivers ("S") or persons ("L"), at most 500, by name.
    QFuture<QList<QVariantMap>> loadZevaVoz(const QString& type, const QString& search = {}) const;
    // Partners for the e-invoice salesperson view: a full load the first time, else a delta.
    QFuture<SifarnikSyncResult> syncPartneriForEracKomer() const;
    QFuture<void> prepareLookup(const QString& table) const;

    // ---- codes ----
    // The code rules of every firm and year as the local database and the shared code lists give
    // them (the defaults where neither has them yet), to hand to the clients that need them.
    static ZuvCodeRulesSource codeRulesSource();
    QString formatManualCode(const QString& table, const QString& code) const;
    ZuvCodeRules codeRules() const;

    // ---- local writes ----
    // Stores a vehicle or driver on this device only, beside the firm-year database rather than in
    // it, so that a refresh or a rebuilt database keeps it; loadZevaVoz shows it with the received
    // rows. A blank code gets the next number among rows of the same type, a blank auto the next
    // local number below zero.
    QFuture<void> saveLocalRow(const QVariantMap& row) const;
    // Applies a goods edit the server confirmed to the local s_roba row and to RAM. key names the
    // one RAM row (its values compared as text); values may not change the key.
    QFuture<void> acceptConfirmedEdit(const QVariantMap& key, const QVariantMap& values) const;

    // ---- after server writes ----
    // Nothing, or the warning that the local copy waits for a refresh.
    QFuture<QString> refreshOrderTypesAfterWrite(const QString& table) const;
    QFuture<QString> refreshPriceListAfterWrite(const QString& table) const;

    // ---- version check and start-up ----
    // onTableStarting and onTableRefreshed are called on the worker, before and after each table
    // that is brought up to date.
    QFuture<void> checkVersionsAndRefresh(SifarnikMayApply mayApply,
                                          std::function<void(const QString&)> onTableRefreshed = {},
                                          std::function<void(const QString&)> onTableStarting = {}) const;
    QFuture<void> preloadStartupRam() const;
    QFuture<QList<SifarnikSyncResult>> syncStartupTables() const;
    QFuture<QMap<QString, QString>> ensureStartupCaches(std::function<void(const QString&, const QString&)> progress = {}) const;
    QFuture<QVariantMap> loadFglobal(bool forceRefresh = false) const;
    static QString refreshScope(const AppSession& session);
    static void notifyTableRefreshed(const AppSession& session, const QString& table);

    // The context key of the session (work server, user, operator, acting operator, external
    // link, firm, year).
    static QString contextKeyOf(const AppSession& session);
    const AppSession& session() const { return m_context.session(); }

private:
    // The session's ground; the blocking steps each call makes stand on it (the RAM cache, the
    // sync, the local reads and writes, the start-up), built over it where they run.
    SifarnikContext m_context;
};

} // namespace zuv
