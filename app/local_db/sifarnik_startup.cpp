/*
 * Fills RAM with the start-up lists and brings their local copies up to date in one of three ways:
 * by comparing versions with the server, by a sync of each list, or by a first download of the
 * lists that have no local copy. All three preload RAM first, then let the sync object do the
 * transfers and bring the order headers over through it. The version check lets one caller through
 * at a time and rechecks the bound context after each long wait, so that an answer for one firm is
 * not applied to another. The global settings take a separate path: cached row, else server row,
 * with the firm identity laid over a copy.
 */
#include "app/local_db/sifarnik_startup.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_context.h"
#include "app/local_db/sifarnik_ram_cache.h"
#include "app/local_db/sifarnik_refresh_notifier.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "app/local_db/sifarnik_snapshot_store.h"
#include "app/local_db/sifarnik_sync.h"
#include "app/server/zuv_global_variables.h"
#include "app/server/zuv_ini_repository.h"
#include "app/session/zuv_firm_identity.h"

#include <QJsonArray>

#include <optional>

namespace zuv {

using sifarnik_detail::getJson;

namespace {

// A list the server refuses to this operator is named as the code-list screens name a refused
// list; any other failure keeps its own text.
QString tableFailureText(const QString& table, const AppError& e)
{
    if (e.status() == 403)
        return QStringLiteral("Nemate pravo pristupa šifarniku „") + table + QStringLiteral("” za ovu firmu.");
    return e.message();
}

} // namespace

// Only references are kept, so the context, the RAM cache and the sync object have to outlive this
// one.
SifarnikStartup::SifarnikStartup(const SifarnikContext& context, const SifarnikRamCache& ram, const SifarnikSync& sync)
    : m_context(context)
    , m_ram(ram)
    , m_sync(sync)
{}

// A list already in RAM is skipped, so a repeated call loads only what is still absent. The
// context is bound again for each list, since the session may change during the wait for a lookup
// dictionary.
void SifarnikStartup::preloadStartupRam() const
{
    m_context.bind();
    for (const QString& t : SifarnikRamCache::startupTables()) {
        try {
            if (LocalDb::lookupOnlyTables().contains(t))
                LocalDb::instance().ensureLookupDictionary(t).waitForFinished();
            m_context.bind();
            if (!m_ram.contains(t))
                m_ram.load(t);
        } catch (const std::exception&) {
            // One list that cannot be loaded (no definition, a locked file) stays out of RAM; the
            // others still load.
        }
    }
}

// Returns quietly when another check runs, the context changes or the gate closes; a bad reply or
// a failed transfer throws. Lists refreshed before such an exit stay refreshed, as each transfer
// commits on its own.
void SifarnikStartup::checkVersionsAndRefresh(const SifarnikMayApply& mayApply,
                                              const std::function<void(const QString&)>& onTableRefreshed,
                                              const std::function<void(const QString&)>& onTableStarting) const
{
    const AppSession& session = m_context.session();
    if (!SifarnikSnapshotStore::instance().beginVersionCheck())
        return;
    // Declared only after the check has been won, so the caller that was turned away does not
    // release the running one. The destructor covers each return and throw below; without it a
    // failed check would block the later ones.
    struct Clear
    {
        ~Clear() { SifarnikSnapshotStore::instance().endVersionCheck(); }
    } clear;
    const QString context = m_context.bind();
    preloadStartupRam();
    // bind() gives the key of the session as it is now; a different key means the session changed
    // while the lists were loading.
    if (m_context.bind() != context)
        return;
    const server::HttpResponse r =
        getJson(session, QStringLiteral("/sifarnici/versions"),
                {{"firm_id", session.firmId()}, {"pos_god", session.displayPosGod()}}, 15);
    if (r.status != 200)
        throw AppError(QStringLiteral("SIF_UPD HTTP ") + QString::number(r.status));
    QJsonObject o;
    try {
        o = server::ApiClient::decode(r.body).toObject();
    } catch (const server::ReplyFormatError&) {
        throw AppError(QStringLiteral("Neispravan SIF_UPD odgovor"));
    }
    // `ok` has to be a JSON true: a 1 or the text "true" is refused, and so is a reply without a
    // `versions` object.
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    if (!(ok.isBool() && ok.toBool()) || !o.value(QStringLiteral("versions")).isObject())
        throw AppError(QStringLiteral("Neispravan SIF_UPD odgovor"));
    if (m_context.bind() != context)
        return;
    // A missing or non-numeric protocol reads as -1 and is refused like any number other than 1.
    if (o.value(QStringLiteral("delta_protocol")).toInt(-1) != 1)
        throw AppError(QStringLiteral("API treba ažurirati za delta sinhronizaciju"));
    if (mayApply && !mayApply())
        return;
    try {
        m_sync.syncOrderHeaders(false, mayApply);
        const QMap<QString, QString> state = m_sync.cacheState();
        const QJsonObject versions = o.value(QStringLiteral("versions")).toObject();
        // When set, equal versions no longer excuse a list from its transfer, so the server gets
        // to decide on access to each one again.
        const bool revalidate = o.value(QStringLiteral("revalidate_access")).isBool()
                                && o.value(QStringLiteral("revalidate_access")).toBool();
        for (const QString& t : SifarnikRamCache::startupTables()) {
            // Asked again before each list, because the gate can close while the previous one is
            // being transferred.
            if (mayApply && !mayApply())
                return;
            if (LocalDb::lookupOnlyTables().contains(t)) {
                LocalDb::instance().ensureLookupDictionary(t).waitForFinished();
                m_context.bind();
                if (!m_ram.contains(t))
                    m_ram.load(t);
            }
            // A list the reply leaves out gets "|" as its version, so a stored "12" does not match
            // it and the list is transferred.
            const QString serverVersion = versions.contains(t) ? sifarnik::jsonText(versions.value(t)) : QStringLiteral("|");
            const auto stored = state.constFind(t);
            // Skipped only when a version is stored, is not null and equals the server's. An
            // unsettled transfer stores a null version, so that list comes round again at the next
            // check.
            if (stored != state.constEnd() && !stored->isNull() && *stored == serverVersion && !revalidate)
                continue;
            const int count = m_ram.contains(t) ? int(m_ram.table(t)->size()) : m_context.localCount(t);
            if (onTableStarting)
                onTableStarting(t);
            try {
                // Full only when there are no rows and no state entry. A list with 0 rows and a
                // state entry was synchronised and is simply empty, so a delta from its cursors is
                // enough.
                m_sync.syncTable(t, count == 0 && !state.contains(t), mayApply);
            } catch (const AppError& e) {
                // A refusal gets the readable text but keeps its status and reason. Either way the
                // exception ends the loop, and the lists after this one wait for another check.
                if (e.status() != 403)
                    throw;
                throw AppError(tableFailureText(t, e), e.status(), e.reason());
            }
            SifarnikRefreshNotifier::announceFor(session, t);
            if (onTableRefreshed)
                onTableRefreshed(t);
        }
    } catch (const SifarnikRefreshDeferred&) {
        return; // the gate closed: no error
    }
}

// Gives one result per list, in start-up order, unless a required list fails. The order headers
// come last and their failure is thrown, which loses the collected results.
QList<SifarnikSyncResult> SifarnikStartup::syncStartupTables() const
{
    preloadStartupRam();
    QList<SifarnikSyncResult> results;
    for (const QString& t : SifarnikRamCache::startupTables()) {
        int count = 0;
        try {
            count = m_context.localCount(t);
            // The state is read afresh, and only for a list without rows; one that has rows goes
            // by delta whatever its state.
            const bool full = count == 0 && !m_sync.cacheState().contains(t);
            results.append(m_sync.syncTable(t, full, {}));
        } catch (...) {
            // These three lists must succeed. Another one that fails is reported as 0 received
            // with the rows counted before the failure, or 0 when the counting itself failed.
            if (t == u"s_pp" || t == u"s_roba" || t == u"s_mag")
                throw;
            results.append({t, 0, count});
        }
    }
    m_sync.syncOrderHeaders(false, {});
    return results;
}

// Collects failures by list name instead of throwing them, so an empty map means success. "nalozi"
// stands for the order headers, and also for a state that could not be read. Lists that have local
// data are not compared with the server here.
QMap<QString, QString> SifarnikStartup::ensureStartupCaches(const std::function<void(const QString&, const QString&)>& progress) const
{
    const auto report = [&](const QString& table, const QString& phase) {
        if (progress)
            progress(table, phase);
    };
    QMap<QString, QString> errors;
    report(QString(), QStringLiteral("Učitavanje lokalnih podataka u RAM..."));
    preloadStartupRam();
    QMap<QString, QString> state;
    try {
        state = m_sync.cacheState();
    } catch (const std::exception& e) {
        errors.insert(QStringLiteral("nalozi"), QString::fromUtf8(e.what()));
        // Without the state an empty list cannot be told from one that was not yet downloaded, so
        // nothing is transferred.
        return errors;
    }
    for (const QString& t : SifarnikRamCache::startupTables()) {
        try {
            report(t, QStringLiteral("Provera lokalne kopije"));
            const int count = m_ram.contains(t) ? int(m_ram.table(t)->size()) : m_context.localCount(t);
            // For example, 0 rows without a state entry starts a full download, while 0 rows with
            // one only loads the empty list into RAM.
            if (count == 0 && !state.contains(t)) {
                report(t, QStringLiteral("Prvo preuzimanje sa WEB-a"));
                m_sync.syncTable(t, true, {});
                report(t, QStringLiteral("Spremno"));
                continue;
            }
            if (!m_ram.contains(t)) {
                report(t, QStringLiteral("Učitavanje u RAM"));
                m_ram.load(t);
            }
            report(t, QStringLiteral("Spremno"));
        } catch (const AppError& e) {
            errors.insert(t, tableFailureText(t, e));
            report(t, QStringLiteral("Greška: ") + tableFailureText(t, e));
        } catch (const std::exception& e) {
            errors.insert(t, QString::fromUtf8(e.what()));
            report(t, QStringLiteral("Greška: ") + QString::fromUtf8(e.what()));
        }
    }
    try {
        m_sync.syncOrderHeaders(false, {});
    } catch (const std::exception& e) {
        errors.insert(QStringLiteral("nalozi"), QString::fromUtf8(e.what()));
    }
    return errors;
}

// Throws when the server gives no usable row; keys come back in lower case.
QVariantMap SifarnikStartup::loadFglobal(bool forceRefresh) const
{
    const AppSession& session = m_context.session();
    // The firm's legacy settings come first: screens that read FGLOBAL read them too.
    ZuvIniRepository::load(session.bearerToken(), session.displayWorkServerUrl(), session.firmId(),
                           session.displayPosGod(), forceRefresh);
    const QString key = ZuvGlobalVariables::key(session.bearerToken(), session.displayWorkServerUrl(), session.firmId(),
                                                session.displayPosGod());
    std::optional<QVariantMap> row = forceRefresh ? std::nullopt : ZuvGlobalVariables::read(key);
    if (!row) {
        const server::HttpResponse r = getJson(session, QStringLiteral("/sifarnici"),
                                               {{"firm_id", session.firmId()}, {"pos_god", session.displayPosGod()},
                                                {"table", QStringLiteral("fglobal")}, {"where", QStringLiteral("ID='*'")}},
                                               20);
        QJsonObject o;
        try {
            o = server::ApiClient::decode(r.body).toObject();
        } catch (const server::ReplyFormatError&) {
            // An unreadable body becomes an empty object so that the checks below choose the
            // error: the HTTP status if it is not 200, otherwise the missing `ok`.
            o = {};
        }
        if (r.status != 200) {
            const QJsonValue detail = o.value(QStringLiteral("detail"));
            if (detail.isString() && !detail.toString().trimmed().isEmpty())
                throw AppError(detail.toString());
            throw AppError(QStringLiteral("Učitavanje globalnih podataka: HTTP ") + QString::number(r.status) + u'.');
        }
        const QJsonValue ok = o.value(QStringLiteral("ok"));
        if (!(ok.isBool() && ok.toBool()))
            throw AppError(QStringLiteral("Globalni podaci nisu učitani sa servera."));
        for (const QJsonValue& item : o.value(QStringLiteral("data")).toArray()) {
            const QJsonObject candidate = item.toObject();
            const QJsonValue id = candidate.contains(QStringLiteral("ID")) ? candidate.value(QStringLiteral("ID"))
                                                                            : candidate.value(QStringLiteral("id"));
            // The reply is searched even though the query asks for this ID; the first match ends
            // the search.
            if (id.toString() == u"*") {
                row = candidate.toVariantMap();
                break;
            }
        }
        if (!row)
            throw AppError(QStringLiteral("Na serveru nedostaje FGLOBAL ID=*."));
        // The row is cached as received. Lower-casing and the identity fields go into the copy
        // below, so an identity changed later shows up without a new request.
        ZuvGlobalVariables::replace(key, *row);
    }
    QVariantMap out;
    for (auto it = row->begin(); it != row->end(); ++it)
        out.insert(it.key().toLower(), it.value());
    // The identity the firm entry holds for this token wins over the server row.
    for (const auto& [name, value] : ZuvFirmIdentity::fields(session.token, session.firmId()))
        out.insert(name.toLower(), value);
    return out;
}

} // namespace zuv
