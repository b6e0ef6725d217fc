#include "app/local_db/sifarnik_repository.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "app/local_db/sifarnik_snapshot_store.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_global_variables.h"
#include "app/server/zuv_ini_repository.h"
#include "app/session/zuv_firm_identity.h"

#include <QJsonArray>

#include <optional>

// Start-up and the version check: the start-up lists into RAM and brought over where they are
// missing or out of date, the refreshed ones announced, and the firm's global settings (FGLOBAL).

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

QString SifarnikRepository::refreshScope(const AppSession& s)
{
    return QStringList{s.displayWorkServerUrl(), s.userId, s.effectiveOperId(), s.firmId(), s.displayPosGod()}.join(u'|');
}

void SifarnikRepository::notifyTableRefreshed(const AppSession& session, const QString& table)
{
    SifarnikRefreshNotifier::instance().announce(refreshScope(session), table.toLower());
}

void SifarnikRepository::preloadStartupRamNow() const
{
    checkContext();
    for (const QString& t : startupTables()) {
        try {
            if (LocalDb::lookupOnlyTables().contains(t))
                LocalDb::instance().ensureLookupDictionary(t).waitForFinished();
            checkContext();
            if (!hasRamAlias(t))
                preloadRamNow(t);
        } catch (const std::exception&) {
            // One list that cannot be loaded (no definition, a locked file) stays out of RAM; the
            // others still load.
        }
    }
}

QFuture<void> SifarnikRepository::preloadStartupRam() const
{
    const SifarnikRepository self = *this;
    return runAsync([self] { self.preloadStartupRamNow(); });
}

QFuture<void> SifarnikRepository::checkVersionsAndRefresh(SifarnikMayApply mayApply,
                                                          std::function<void(const QString&)> onTableRefreshed,
                                                          std::function<void(const QString&)> onTableStarting) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, mayApply, onTableRefreshed, onTableStarting] {
        if (!SifarnikSnapshotStore::instance().beginVersionCheck())
            return;
        struct Clear
        {
            ~Clear() { SifarnikSnapshotStore::instance().endVersionCheck(); }
        } clear;
        const QString context = self.checkContext();
        self.preloadStartupRamNow();
        if (self.checkContext() != context)
            return;
        const server::HttpResponse r =
            getJson(self.m_session, QStringLiteral("/sifarnici/versions"),
                    {{"firm_id", self.m_session.firmId()}, {"pos_god", self.m_session.displayPosGod()}}, 15);
        if (r.status != 200)
            throw AppError(QStringLiteral("SIF_UPD HTTP ") + QString::number(r.status));
        QJsonObject o;
        try {
            o = server::ApiClient::decode(r.body).toObject();
        } catch (const server::ReplyFormatError&) {
            throw AppError(QStringLiteral("Neispravan SIF_UPD odgovor"));
        }
        const QJsonValue ok = o.value(QStringLiteral("ok"));
        if (!(ok.isBool() && ok.toBool()) || !o.value(QStringLiteral("versions")).isObject())
            throw AppError(QStringLiteral("Neispravan SIF_UPD odgovor"));
        if (self.checkContext() != context)
            return;
        if (o.value(QStringLiteral("delta_protocol")).toInt(-1) != 1)
            throw AppError(QStringLiteral("API treba ažurirati za delta sinhronizaciju"));
        if (mayApply && !mayApply())
            return;
        try {
            self.syncOrderHeadersNow(false, mayApply);
            const QMap<QString, QString> state = self.cacheStateNow();
            const QJsonObject versions = o.value(QStringLiteral("versions")).toObject();
            const bool revalidate = o.value(QStringLiteral("revalidate_access")).isBool()
                                    && o.value(QStringLiteral("revalidate_access")).toBool();
            for (const QString& t : startupTables()) {
                if (mayApply && !mayApply())
                    return;
                if (LocalDb::lookupOnlyTables().contains(t)) {
                    LocalDb::instance().ensureLookupDictionary(t).waitForFinished();
                    self.checkContext();
                    if (!self.hasRamAlias(t))
                        self.preloadRamNow(t);
                }
                const QString serverVersion = versions.contains(t) ? sifarnik::jsonText(versions.value(t)) : QStringLiteral("|");
                const auto stored = state.constFind(t);
                if (stored != state.constEnd() && !stored->isNull() && *stored == serverVersion && !revalidate)
                    continue;
                const int count = self.hasRamAlias(t) ? int(self.ramAlias(t)->size()) : self.localCountNow(t);
                if (onTableStarting)
                    onTableStarting(t);
                try {
                    self.syncTableNow(t, count == 0 && !state.contains(t), mayApply);
                } catch (const AppError& e) {
                    if (e.status() != 403)
                        throw;
                    throw AppError(tableFailureText(t, e), e.status(), e.reason());
                }
                notifyTableRefreshed(self.m_session, t);
                if (onTableRefreshed)
                    onTableRefreshed(t);
            }
        } catch (const SifarnikRefreshDeferred&) {
            return; // the gate closed: no error
        }
    });
}

QFuture<QList<SifarnikSyncResult>> SifarnikRepository::syncStartupTables() const
{
    const SifarnikRepository self = *this;
    return runAsync([self] {
        self.preloadStartupRamNow();
        QList<SifarnikSyncResult> results;
        for (const QString& t : startupTables()) {
            int count = 0;
            try {
                count = self.localCountNow(t);
                const bool full = count == 0 && !self.cacheStateNow().contains(t);
                results.append(self.syncTableNow(t, full, {}));
            } catch (...) {
                if (t == u"s_pp" || t == u"s_roba" || t == u"s_mag")
                    throw;
                results.append({t, 0, count});
            }
        }
        self.syncOrderHeadersNow(false, {});
        return results;
    });
}

QFuture<QMap<QString, QString>> SifarnikRepository::ensureStartupCaches(
    std::function<void(const QString&, const QString&)> progress) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, progress] {
        const auto report = [&](const QString& table, const QString& phase) {
            if (progress)
                progress(table, phase);
        };
        QMap<QString, QString> errors;
        report(QString(), QStringLiteral("Učitavanje lokalnih podataka u RAM..."));
        self.preloadStartupRamNow();
        QMap<QString, QString> state;
        try {
            state = self.cacheStateNow();
        } catch (const std::exception& e) {
            errors.insert(QStringLiteral("nalozi"), QString::fromUtf8(e.what()));
            return errors;
        }
        for (const QString& t : startupTables()) {
            try {
                report(t, QStringLiteral("Provera lokalne kopije"));
                const int count = self.hasRamAlias(t) ? int(self.ramAlias(t)->size()) : self.localCountNow(t);
                if (count == 0 && !state.contains(t)) {
                    report(t, QStringLiteral("Prvo preuzimanje sa WEB-a"));
                    self.syncTableNow(t, true, {});
                    report(t, QStringLiteral("Spremno"));
                    continue;
                }
                if (!self.hasRamAlias(t)) {
                    report(t, QStringLiteral("Učitavanje u RAM"));
                    self.preloadRamNow(t);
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
            self.syncOrderHeadersNow(false, {});
        } catch (const std::exception& e) {
            errors.insert(QStringLiteral("nalozi"), QString::fromUtf8(e.what()));
        }
        return errors;
    });
}

QFuture<QVariantMap> SifarnikRepository::loadFglobal(bool forceRefresh) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, forceRefresh] { return self.loadFglobalNow(forceRefresh); });
}

QVariantMap SifarnikRepository::loadFglobalNow(bool forceRefresh) const
{
    // The firm's legacy settings come first: screens that read FGLOBAL read them too.
    ZuvIniRepository::load(m_session.bearerToken(), m_session.displayWorkServerUrl(), m_session.firmId(),
                           m_session.displayPosGod(), forceRefresh);
    const QString key = ZuvGlobalVariables::key(m_session.bearerToken(), m_session.displayWorkServerUrl(), m_session.firmId(),
                                                m_session.displayPosGod());
    std::optional<QVariantMap> row = forceRefresh ? std::nullopt : ZuvGlobalVariables::read(key);
    if (!row) {
        const server::HttpResponse r = getJson(m_session, QStringLiteral("/sifarnici"),
                                               {{"firm_id", m_session.firmId()}, {"pos_god", m_session.displayPosGod()},
                                                {"table", QStringLiteral("fglobal")}, {"where", QStringLiteral("ID='*'")}},
                                               20);
        QJsonObject o;
        try {
            o = server::ApiClient::decode(r.body).toObject();
        } catch (const server::ReplyFormatError&) {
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
            if (id.toString() == u"*") {
                row = candidate.toVariantMap();
                break;
            }
        }
        if (!row)
            throw AppError(QStringLiteral("Na serveru nedostaje FGLOBAL ID=*."));
        ZuvGlobalVariables::replace(key, *row);
    }
    QVariantMap out;
    for (auto it = row->begin(); it != row->end(); ++it)
        out.insert(it.key().toLower(), it.value());
    // The identity the firm entry holds for this token wins over the server row.
    for (const auto& [name, value] : ZuvFirmIdentity::fields(m_session.token, m_session.firmId()))
        out.insert(name.toLower(), value);
    return out;
}

} // namespace zuv
