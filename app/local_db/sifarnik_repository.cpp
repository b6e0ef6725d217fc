/*
 * Gives callers one entry point to the code lists of a session: synchronising them, reading them
 * from the local database or from RAM, writing rows back, and bringing manual codes into shape.
 * Methods returning a future copy the context into a thread pool task, and most build a
 * short-lived Parts there and call one of its members. The RAM lookups run at once on the calling
 * thread. Loaded lists are shared through the SifarnikSnapshotStore singleton, so dropping,
 * resetting or unbinding them affects the whole program and not one repository object. Code rules
 * are built either from a context key, with widths and a lookup in the shared lists, or from a
 * session's cached FGLOBAL row alone.
 */
#include "app/local_db/sifarnik_repository.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_local_reads.h"
#include "app/local_db/sifarnik_local_writes.h"
#include "app/local_db/sifarnik_ram_cache.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "app/local_db/sifarnik_snapshot_store.h"
#include "app/local_db/sifarnik_startup.h"
#include "app/local_db/sifarnik_sync.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_global_variables.h"

// The repository's own ground is the code rules; everything else it hands to the part whose
// concern it is, on the thread pool where the part blocks.

namespace zuv {

using sifarnik_detail::normalizeTable;

namespace {

// The parts one call stands on, each handed the ones below it, over one context that outlives
// them.
struct Parts
{
    // The context is passed on by reference to the caller's object. In the tasks below that is the
    // lambda's own copy, which lasts as long as the task, while the Parts temporary ends with its
    // statement, after the result has been produced.
    explicit Parts(const SifarnikContext& context)
        : ram(context)
        , sync(context, ram)
        , reads(context, ram, sync)
        , writes(context, ram)
        , startup(context, ram, sync)
    {}
    // The constructor wires the members to their siblings in the same object. A member-by-member
    // copy would not repeat that wiring for the new object, so copying is ruled out.
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    // Members are initialised in the order they are declared here, whatever the constructor's list
    // says. ram must stay ahead of sync, and both ahead of reads, writes and startup, or a part
    // would be handed a sibling that is not yet constructed.
    SifarnikRamCache ram;
    SifarnikSync sync;
    SifarnikLocalReads reads;
    SifarnikLocalWrites writes;
    SifarnikStartup startup;
};

// The shared code list of a context by its lower-case table name; null while another context's
// lists are bound.
std::shared_ptr<const SifarnikRamTable> sharedTable(const QString& dictionaryKey, const QString& table)
{
    // The bound key and the tables come from a single call, so the key that is compared belongs to
    // the tables that are searched. Two separate calls could straddle a rebinding and return
    // another context's list.
    auto [bound, tables] = SifarnikSnapshotStore::instance().dictionaryView();
    // Null also stands for a list that is not in the bound set, so callers cannot tell it from a
    // foreign context. With context A bound, asking for B's s_roba gives null even though A's is
    // loaded. The shared pointer keeps a returned list alive for its reader even if the store lets
    // go of it meanwhile.
    return bound == dictionaryKey ? tables.value(table) : nullptr;
}

// The rules of a context: the cached FGLOBAL row (else the shared list's basic row), the code
// widths of the remembered table definitions (else the defaults).
ZuvCodeRules contextCodeRules(const QString& token, const QString& serverUrl, const QString& firmId, const QString& year)
{
    // This one key serves both the FGLOBAL cache and the comparison with the key the shared lists
    // are bound under, so both must be built from the same four values in the same order.
    const QString key = ZuvGlobalVariables::key(token, serverUrl, firmId, year);
    QVariantMap fglobal;
    if (std::optional<QVariantMap> cached = ZuvGlobalVariables::read(key)) {
        // A cached row wins even when it is an empty map; the shared list is consulted only if
        // nothing is cached. With neither source, fglobal stays empty and the rules are built from
        // that.
        fglobal = *cached;
    } else if (const auto table = sharedTable(key, QStringLiteral("fglobal"))) {
        // fromTables takes rows as maps, so the shared list is unpacked row by row first. An empty
        // list passes on an empty set of rows.
        QList<QVariantMap> rows;
        for (qsizetype i = 0; i < table->size(); ++i)
            rows.append(table->rowMap(i));
        fglobal = ZuvCodeRules::fromTables({{QStringLiteral("fglobal"), rows}}).values();
    }
    // Holds only widths that were really found. A table or sifra field missing from the
    // definitions leaves its kind out, so one kind can use its default while the others use their
    // defined width.
    QHash<ZuvCodeKind, int> widths;
    try {
        const auto defs = LocalDb::instance().schemaDefinitions(firmId);
        const std::pair<ZuvCodeKind, const char*> tables[] = {
            {ZuvCodeKind::magacin, "s_mag"}, {ZuvCodeKind::partner, "s_pp"}, {ZuvCodeKind::roba, "s_roba"}};
        // Only missing definitions are tolerated by the catch below; any other exception leaves
        // the function and no rules are built.
        for (const auto& [kind, name] : tables) {
            if (const TableDef* def = defs->find(QLatin1StringView(name)))
                if (const FieldDef* f = def->field(QStringLiteral("sifra")))
                    widths.insert(kind, f->width);
        }
    } catch (const LocalDbDefinitionsMissing&) {
        // No remembered definitions: the default widths.
    }
    // Looked up in the lists as they are when asked, so rules kept for the context never miss a
    // code loaded since.
    return ZuvCodeRules(fglobal, widths, [key](ZuvCodeKind kind, const QString& code) {
        // Every kind other than magacin and partner falls through to s_roba, so a new kind would
        // be looked up among the roba codes unless it gets its own branch here.
        const char* name = kind == ZuvCodeKind::magacin ? "s_mag" : kind == ZuvCodeKind::partner ? "s_pp" : "s_roba";
        // The lists are keyed by their sifra exactly as stored.
        const auto table = sharedTable(key, QLatin1StringView(name));
        // Without a list for this context the answer is false, the same as for an unknown code:
        // false means not found in RAM, not that the code is absent from the database.
        return table && table->findCode(code).has_value();
    });
}

} // namespace

SifarnikRepository::SifarnikRepository(AppSession session)
    : m_context(std::move(session))
{}

const QStringList& SifarnikRepository::startupTables()
{
    return SifarnikRamCache::startupTables();
}

const QStringList& SifarnikRepository::orderTypeTables()
{
    return SifarnikSync::orderTypeTables();
}

const QStringList& SifarnikRepository::orderHeaderTables()
{
    return SifarnikSync::orderHeaderTables();
}

QString SifarnikRepository::contextKeyOf(const AppSession& session)
{
    return SifarnikContext::keyOf(session);
}

// ---- synchronisation ----

QFuture<SifarnikSyncResult> SifarnikRepository::syncTable(const QString& table, bool full, SifarnikMayApply mayApply) const
{
    // The task works on its own copy of the context and does not capture this, so the repository
    // may be destroyed while the work is still running. The other asynchronous methods copy the
    // context for the same reason.
    const SifarnikContext context = m_context;
    return runAsync([context, table, full, mayApply] { return Parts(context).sync.syncTable(table, full, mayApply); });
}

QFuture<QString> SifarnikRepository::getMaxDtLast(const QString& table) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, table] {
        const QString t = normalizeTable(table);
        // checkDb comes ahead of the first database read, here and in getLocalCount. Both ask the
        // context directly, as neither needs any of the parts.
        context.checkDb();
        return context.maxDtLast(t, *context.tableDef(t));
    });
}

QFuture<void> SifarnikRepository::syncOrderHeaders(bool force, SifarnikMayApply mayApply) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, force, mayApply] { Parts(context).sync.syncOrderHeaders(force, mayApply); });
}

void SifarnikRepository::invalidateOrderHeaders()
{
    SifarnikSnapshotStore::instance().invalidateHeaders();
}

QFuture<QMap<QString, QString>> SifarnikRepository::cacheState() const
{
    const SifarnikContext context = m_context;
    return runAsync([context] { return Parts(context).sync.cacheState(); });
}

// ---- RAM ----

QFuture<void> SifarnikRepository::preloadRam(const QString& table) const
{
    const SifarnikContext context = m_context;
    // The cache object disappears at the end of this statement, yet later calls on fresh
    // SifarnikRamCache objects are meant to find the list, so what load brings in has to be kept
    // outside the object.
    return runAsync([context, table] { SifarnikRamCache(context).load(normalizeTable(table)); });
}

bool SifarnikRepository::hasRamAlias(const QString& table) const
{
    return SifarnikRamCache(m_context).contains(table);
}

std::shared_ptr<const SifarnikRamTable> SifarnikRepository::ramAlias(const QString& table) const
{
    // Runs on the calling thread. The caller shares ownership of the list, so it can go on reading
    // after invalidateRam or resetRam.
    return SifarnikRamCache(m_context).table(table);
}

SifarnikRow SifarnikRepository::rowInRam(const QString& table, const QString& code) const
{
    return SifarnikRamCache(m_context).row(table, code);
}

QList<SifarnikRow> SifarnikRepository::findInRam(const QString& table, const QString& search, const QStringList& fields,
                                                 const QString& orderBy) const
{
    return SifarnikRamCache(m_context).find(table, search, fields, orderBy);
}

void SifarnikRepository::invalidateRam(const QString& table)
{
    // The name is lowered but not trimmed: S_ROBA drops s_roba, while a name with a leading space
    // keeps it and is passed on as a different name.
    SifarnikSnapshotStore::instance().drop(table.toLower());
}

void SifarnikRepository::resetRam()
{
    SifarnikSnapshotStore::instance().reset();
}

std::pair<QString, SifarnikRepository::RamTables> SifarnikRepository::sharedDictionaryView()
{
    // The first value is the context key the tables are bound to. Compare it with the wanted
    // context before using the tables, as sharedTable does, since another session's lists may be
    // bound.
    return SifarnikSnapshotStore::instance().dictionaryView();
}

void SifarnikRepository::unbindSharedDictionary()
{
    SifarnikSnapshotStore::instance().unbindDictionary();
}

// ---- local reads ----

QFuture<QList<QVariantMap>> SifarnikRepository::loadRows(const QString& table, const QString& where,
                                                         const QVariantList& whereArgs, const QString& orderBy, int limit) const
{
    const SifarnikContext context = m_context;
    // The default capture takes the local context by value. Naming m_context in the body instead
    // would capture this and tie the task to the repository's lifetime.
    return runAsync([=] { return Parts(context).reads.rows(table, where, whereArgs, orderBy, limit); });
}

QFuture<int> SifarnikRepository::getLocalCount(const QString& table) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, table] {
        context.checkDb();
        return context.localCount(normalizeTable(table));
    });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadPartners() const
{
    const SifarnikContext context = m_context;
    return runAsync([context] { return Parts(context).reads.partners(); });
}

QFuture<std::optional<QVariantMap>> SifarnikRepository::findPartnerByPib(const QString& pib) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, pib] { return Parts(context).reads.partnerByPib(pib); });
}

QFuture<std::optional<QVariantMap>> SifarnikRepository::findPartnerByPibOrJbkjs(const QString& jbkjs, const QString& pib) const
{
    const SifarnikContext context = m_context;
    // The jbkjs comes first and the pib second, the reverse of the order in the method's name.
    // Both are strings, so swapped arguments would compile without complaint.
    return runAsync([context, jbkjs, pib] { return Parts(context).reads.partnerByPibOrJbkjs(jbkjs, pib); });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadMagacini(bool autoSyncIfEmpty) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, autoSyncIfEmpty] { return Parts(context).reads.magacini(autoSyncIfEmpty); });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadPoslovnice(const QString& search, const QString& partnerCode) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, search, partnerCode] { return Parts(context).reads.poslovnice(search, partnerCode); });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadZevaVoz(const QString& type, const QString& search) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, type, search] { return Parts(context).reads.zevaVoz(type, search); });
}

QFuture<SifarnikSyncResult> SifarnikRepository::syncPartneriForEracKomer() const
{
    const SifarnikContext context = m_context;
    return runAsync([context] { return Parts(context).reads.syncPartneriForEracKomer(); });
}

QFuture<void> SifarnikRepository::prepareLookup(const QString& table) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, table] { Parts(context).reads.prepareLookup(table); });
}

// ---- local writes ----

QFuture<void> SifarnikRepository::saveLocalRow(const QVariantMap& row) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, row] { Parts(context).writes.saveLocalRow(row); });
}

QFuture<void> SifarnikRepository::acceptConfirmedEdit(const QVariantMap& key, const QVariantMap& values) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, key, values] { Parts(context).writes.acceptConfirmedEdit(key, values); });
}

// ---- after server writes ----

QFuture<QString> SifarnikRepository::refreshOrderTypesAfterWrite(const QString& table) const
{
    const QString t = table.trimmed().toLower();
    // The check runs before the task is started, so an unknown table throws straight at the caller
    // and no future is returned. Callers need to handle this apart from errors raised during the
    // work.
    if (!orderTypeTables().contains(t))
        throw AppError(QStringLiteral("Nepoznata vrsta naloga"));
    const SifarnikContext context = m_context;
    return runAsync([context, t] { return Parts(context).sync.refreshAfterOrderTypeWrite(t); });
}

QFuture<QString> SifarnikRepository::refreshPriceListAfterWrite(const QString& table) const
{
    const QString t = table.trimmed().toLower();
    // The name is compared after trimming and lowering, so " S_CEN " is accepted as s_cen.
    // Anything but these three tables throws here, before a task exists.
    if (t != u"s_cen" && t != u"s_roba" && t != u"pcen")
        throw AppError(QStringLiteral("Nepoznata tabela cena"));
    const SifarnikContext context = m_context;
    return runAsync([context, t] { return Parts(context).sync.refreshAfterPriceListWrite(t); });
}

// ---- version check and start-up ----

QFuture<void> SifarnikRepository::checkVersionsAndRefresh(SifarnikMayApply mayApply,
                                                          std::function<void(const QString&)> onTableRefreshed,
                                                          std::function<void(const QString&)> onTableStarting) const
{
    const SifarnikContext context = m_context;
    // The three callables are copied into the task, so whatever they refer to must stay valid
    // until the future has finished. onTableRefreshed precedes onTableStarting although a table
    // starts first; both have the same type, so a swap would go unnoticed by the compiler.
    return runAsync([context, mayApply, onTableRefreshed, onTableStarting] {
        Parts(context).startup.checkVersionsAndRefresh(mayApply, onTableRefreshed, onTableStarting);
    });
}

QFuture<void> SifarnikRepository::preloadStartupRam() const
{
    const SifarnikContext context = m_context;
    return runAsync([context] { Parts(context).startup.preloadStartupRam(); });
}

QFuture<QList<SifarnikSyncResult>> SifarnikRepository::syncStartupTables() const
{
    const SifarnikContext context = m_context;
    return runAsync([context] { return Parts(context).startup.syncStartupTables(); });
}

QFuture<QMap<QString, QString>> SifarnikRepository::ensureStartupCaches(
    std::function<void(const QString&, const QString&)> progress) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, progress] { return Parts(context).startup.ensureStartupCaches(progress); });
}

QFuture<QVariantMap> SifarnikRepository::loadFglobal(bool forceRefresh) const
{
    const SifarnikContext context = m_context;
    return runAsync([context, forceRefresh] { return Parts(context).startup.loadFglobal(forceRefresh); });
}

QString SifarnikRepository::refreshScope(const AppSession& session)
{
    return SifarnikRefreshNotifier::scopeOf(session);
}

void SifarnikRepository::notifyTableRefreshed(const AppSession& session, const QString& table)
{
    SifarnikRefreshNotifier::announceFor(session, table);
}

// ---- codes ----

ZuvCodeRulesSource SifarnikRepository::codeRulesSource()
{
    // One for the program, so that every client shares the rules already read.
    static const ZuvCodeRulesSource source(&contextCodeRules);
    // The static is set up on the first call, and the language guarantees that this happens once
    // even when several threads arrive together.
    return source;
}

ZuvCodeRules SifarnikRepository::codeRules() const
{
    const AppSession& session = m_context.session();
    // The context is bound before the FGLOBAL cache is read; keep this order.
    m_context.bind();
    const QVariantMap fglobal =
        ZuvGlobalVariables::read(ZuvGlobalVariables::key(session.bearerToken(), session.displayWorkServerUrl(),
                                                         session.firmId(), session.displayPosGod()))
            .value_or(QVariantMap());
    // Unlike contextCodeRules, this neither falls back to the shared fglobal list nor supplies
    // widths or a code lookup. With nothing cached the rules rest on an empty map, and
    // formatManualCode passes the width itself.
    return ZuvCodeRules(fglobal);
}

QString SifarnikRepository::formatManualCode(const QString& table, const QString& code) const
{
    // A blank code goes back exactly as typed, spaces included, and before the width is looked up,
    // so an empty input does not fail for a table that has no definition.
    if (code.trimmed().isEmpty())
        return code;
    const QString t = table.toLower();
    int width = 0;
    try {
        // Any gap on the way, be it the table, its sifra field or the definitions themselves when
        // that raises an AppError, ends with width 0 and so with the single error below.
        if (const TableDef* def = LocalDb::instance().schemaDefinitions(m_context.session().firmId())->find(t))
            if (const FieldDef* f = def->field(QStringLiteral("sifra")))
                width = f->width;
    } catch (const AppError&) {
        width = 0;
    }
    // There is no default width on this path, unlike in contextCodeRules: a width of zero or less
    // is refused, so the formatting below always gets a positive one.
    if (width <= 0)
        throw AppError(QStringLiteral("Nedostaje dužina šifre za ") + t + QStringLiteral(" u BASE_SQL.INI."));
    // Tables with an entity kind are formatted by the session's rules; the rest drop through to
    // the general check.
    if (const auto kind = ZuvCodeRules::entityKind(t))
        return codeRules().format(*kind, code, width);
    // Only s_rn has its code raised to upper case, so S_RN with ab12 passes on AB12. Only s_sub
    // sets the flag to true, and its code keeps its case. Both comparisons need t in lower case,
    // which was done above without trimming.
    return ZuvCodeValidation::validCn(t == u"s_rn" ? code.toUpper() : code, t == u"s_sub", width);
}

} // namespace zuv
