#pragma once

#include "app/local_db/sifarnik_ram_table.h"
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

struct TableDef;

// The result of synchronising one code-list table.
struct SifarnikSyncResult
{
    QString table;
    int received = 0;
    int localCount = 0;
};

// The caller's mayApply gate closed before anything was written: a postponement, not an error.
class SifarnikRefreshDeferred : public std::exception
{
public:
    const char* what() const noexcept override { return "Osvežavanje šifarnika je odloženo."; }
};

// Asked before any received rows are written, on a worker thread and again on the database thread
// inside the write transaction: it must be safe to call from any thread (read an atomic flag).
using SifarnikMayApply = std::function<bool()>;

// The last refreshed code list, announced to open screens.
class SifarnikRefreshNotifier : public QObject
{
    Q_OBJECT
public:
    static SifarnikRefreshNotifier& instance();
    struct Value
    {
        int revision = 0;
        QString scope;
        QString table;
    };
    Value value() const;
    void announce(const QString& scope, const QString& table);

signals:
    void refreshed(int revision, const QString& scope, const QString& table);

private:
    mutable QMutex m_mutex;
    Value m_value;
};

// The firm's code lists: local SQLite copies kept in step with the work server (full, delta and
// version synchronisation) and a process-wide RAM cache of whole lists. Light: make one over the
// session wherever needed; all caches and progress are shared.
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
    const AppSession& session() const { return m_session; }

private:
    // Blocking steps, run on the thread pool.
    SifarnikSyncResult syncTableNow(const QString& table, bool full, const SifarnikMayApply& mayApply) const;
    SifarnikSyncResult syncPlainNow(const QString& table, bool full, const SifarnikMayApply& mayApply) const;
    SifarnikSyncResult syncDeltaNow(const QString& table, bool full, const SifarnikMayApply& mayApply) const;
    void syncOrderHeadersNow(bool force, const SifarnikMayApply& mayApply) const;
    void preloadRamNow(const QString& table) const;
    void preloadStartupRamNow() const;
    QMap<QString, QString> cacheStateNow() const;
    int localCountNow(const QString& table) const;
    // A list with no local rows and no state row gets its first full load; a start-up list not
    // in RAM is loaded into it.
    void ensureDictionaryLoadedNow(const QString& table) const;
    QString maxDtLastNow(const QString& table, const TableDef& def) const;
    QVariantMap loadFglobalNow(bool forceRefresh) const;
    QList<QVariantMap> loadRowsNow(const QString& table, const QString& where, const QVariantList& whereArgs,
                                   const QString& orderBy, int limit) const;
    QString checkContext() const;
    void checkDb() const;
    std::shared_ptr<const TableDef> tableDef(const QString& table) const;
    QString localVehiclesPathNow() const;

    AppSession m_session;
};

} // namespace zuv
