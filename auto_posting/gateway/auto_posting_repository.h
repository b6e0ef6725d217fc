#pragma once

// AutoPostingRepository: the one client of the server's automatic posting service. A caller names
// an operation and its arguments; the gateway posts it, answers the five reads from a process-wide
// cache, walks empty pages of received receipts, and resynchronises order headers after the server
// wrote orders. Made per use; all state lives in the caches, keyed by the session context.
//
//   AutoPostingRepository repo(session, QStringLiteral("SEF"));
//   ZuvRecord settings = co_await repo.call(QStringLiteral("settings/read"));
//
// The context holds a SHA-256 of the token, never the token: no cache key or log line shows it.

#include "app/session/app_session.h"
#include "auto_posting/engine/auto_posting_local_engine.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

namespace zuv {

class AutoPostingRepository
{
public:
    AutoPostingRepository(AppSession session, QString source);

    QCoro::Task<ZuvRecord> call(QString operation, ZuvRecord arguments = {}) const;
    // Drops the context's cached reads, prepared inputs and code-list snapshots.
    void refreshMetadata() const;
    // The next preparation reloads the code lists in full.
    void refreshDictionaries() const;

    // The goods tables the server keeps for its own goods posting and the local code lists do not
    // hold ("stock/tables": S_MAG_D, S_PO, the tariffs with their validity dates S_TBR, S_SS), as
    // posting tables with tagged values, by upper-case name.
    QCoro::Task<QJsonObject> serverPostingTables() const;

    // Token hash, work-server URL, firm and year joined by "|".
    QString context() const;
    // Whether the next preparation of the context must reload its code lists (a 409, a link).
    static bool forcedRefresh(const QString& context);
    // The last "rules/read" and exclusion rows the server gave for the context.
    static ZuvRecord lastRules(const QString& context);
    static ZuvList excludedPartners(const QString& context);
    // How many prepared inputs the gateway holds for the context (each fetched and parsed once).
    static int preparedInputs(const QString& context);

    static constexpr int kFiscalPageRequests = 5;

private:
    QCoro::Task<ZuvRecord> remote(QString operation, ZuvRecord arguments) const;
    // SEF, OUT and FISK proposals (and their prerequisites) computed here from a prepared input.
    QCoro::Task<ZuvRecord> prepareLocal(ZuvRecord arguments) const;
    QCoro::Task<ZuvRecord> buildInput(ZuvRecord arguments, QString partnerKey) const;
    QCoro::Task<ZuvRecord> decodedTables(bool goods, bool forced) const;
    QCoro::Task<ZuvRecord> cachedRead(QString operation, ZuvRecord arguments) const;
    QCoro::Task<ZuvRecord> fiscalPages(ZuvRecord arguments) const;
    QCoro::Task<void> resyncOrderHeaders(ZuvRecord& reply, bool undo) const;

    AppSession m_session;
    QString m_source;
};

} // namespace zuv
