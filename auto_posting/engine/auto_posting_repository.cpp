/*
 * Sends the automatic posting's operations to the work server and keeps some of the replies in
 * caches shared by the whole process. call is the entry point: it routes each operation to the
 * paged fiscal read, the cached reads, a save that drops what it made stale, or a plain request,
 * and all of them end in remote. Cache keys start with the context of session, server, firm and
 * year, so one context can be dropped without touching others. Each cache access takes the same
 * mutex, which is not held across a wait for the server.
 */
#include "auto_posting/engine/auto_posting_repository.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/server/http_client.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <mutex>
#include <set>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

// The process-wide caches of the gateway. Handlers run on the UI thread; the mutex keeps a call
// from a worker (a preparation) safe all the same.
struct Caches
{
    std::mutex mutex;
    // Keyed by context, operation and arguments, so one read can have several entries.
    std::map<QString, ZuvRecord> metadata;
    std::map<QString, ZuvRecord> inputs;
    std::map<QString, ZuvRecord> snapshots;
    // Contexts whose dictionaries must be read anew, after an explicit request or a conflict
    // reported by the server.
    std::set<QString> forceRefresh;
    std::map<QString, ZuvList> excluded;
    std::map<QString, ZuvRecord> rules;
    QString tokenHash; // of the session the caches belong to
};

Caches& caches()
{
    // Created on first use. The language makes this initialisation thread-safe, so the mutex
    // exists before anyone can lock it.
    static Caches instance;
    return instance;
}

template <typename Map>
void dropContext(Map& map, const QString& context)
{
    // The separator is part of the prefix, so dropping a context that ends in 12 does not also
    // drop one that ends in 123. The caller must already hold the mutex.
    const QString prefix = context + u'|';
    for (auto it = map.begin(); it != map.end();) {
        if (it->first == context || it->first.startsWith(prefix))
            it = map.erase(it);
        else
            ++it;
    }
}

QString tokenHashOf(const AppSession& session)
{
    // The hash stands in the cache keys in place of the bearer token itself.
    return QString::fromLatin1(QCryptographicHash::hash(session.bearerToken().toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Nil and values whose conversion throws give the fallback. A fraction is cut off, so 50.9 becomes
// 50.
qint64 wholeOf(const ZuvValue& value, qint64 fallback)
{
    if (value.isNil())
        return fallback;
    try {
        return Engine::n(value).truncated().toInt();
    } catch (const std::exception&) {
        return fallback;
    }
}

const QStringList& cachedReads()
{
    static const QStringList kReads{QStringLiteral("rules/read"), QStringLiteral("settings/read"),
                                    QStringLiteral("stock/options"), QStringLiteral("templates/read"),
                                    QStringLiteral("out-numbering/read")};
    return kReads;
}

} // namespace

AutoPostingRepository::AutoPostingRepository(AppSession session, QString source)
    : m_session(std::move(session))
    , m_source(std::move(source))
{
    // A new session (another token) makes the old one's entries dead: they go at once.
    Caches& c = caches();
    const QString hash = tokenHashOf(m_session);
    std::lock_guard lock(c.mutex);
    // An instance created with the same token leaves the caches alone, so instances of one session
    // share them.
    if (c.tokenHash != hash) {
        c.metadata.clear();
        c.inputs.clear();
        c.snapshots.clear();
        c.forceRefresh.clear();
        c.excluded.clear();
        c.rules.clear();
        c.tokenHash = hash;
    }
}

QString AutoPostingRepository::context() const
{
    // The other methods build keys by appending to this text, and dropContext relies on it being
    // the start of the key.
    return QStringList{tokenHashOf(m_session), m_session.workServerUrl, m_session.firmId(), m_session.posGod}.join(u'|');
}

bool AutoPostingRepository::forcedRefresh(const QString& context)
{
    std::lock_guard lock(caches().mutex);
    return caches().forceRefresh.count(context) != 0;
}

ZuvRecord AutoPostingRepository::lastRules(const QString& context)
{
    std::lock_guard lock(caches().mutex);
    const auto it = caches().rules.find(context);
    // The copy is made while the lock is held, and the caller may change it without altering the
    // cached rules. A null record means that no rules have been read in this context.
    return it == caches().rules.end() ? ZuvRecord() : apDeepCopy(ZuvValue(it->second)).record();
}

ZuvList AutoPostingRepository::excludedPartners(const QString& context)
{
    std::lock_guard lock(caches().mutex);
    const auto it = caches().excluded.find(context);
    return it == caches().excluded.end() ? ZuvList() : apItems(apDeepCopy(apList(it->second)));
}

// Makes the next cached reads go to the server. The last rules and the excluded partners stay
// available until a new read replaces them. The mutex is not recursive, so this must not be called
// with it held.
void AutoPostingRepository::refreshMetadata() const
{
    Caches& c = caches();
    std::lock_guard lock(c.mutex);
    dropContext(c.snapshots, context());
    dropContext(c.metadata, context());
    dropContext(c.inputs, context());
}

// Unlike refreshMetadata, this keeps the cached replies and marks the context for a forced
// refresh.
void AutoPostingRepository::refreshDictionaries() const
{
    Caches& c = caches();
    std::lock_guard lock(c.mutex);
    c.forceRefresh.insert(context());
    dropContext(c.snapshots, context());
    dropContext(c.inputs, context());
}

QCoro::Task<ZuvRecord> AutoPostingRepository::call(const QString& operation, ZuvRecord arguments) const
{
    if (!arguments)
        arguments = apMap();
    if (operation == u"documents" && m_source == u"FISK")
        co_return co_await fiscalPages(arguments);
    // Both operations use the same server request; the added flag asks for an inspection. They are
    // refused for every source except BANK.
    if (operation == u"prepare" || operation == u"prerequisites") {
        if (m_source != u"BANK")
            throw AutoPostingError(QStringLiteral("Lokalna priprema knjiženja nije dostupna u ovom prozoru."));
        ZuvRecord sent = apCopy(arguments);
        if (operation == u"prerequisites")
            sent->set(QStringLiteral("inspect_prerequisites"), true);
        std::vector<ZuvRecordData::Field>& fields = sent->fields();
        // The row is removed from a copy, so the caller's record still has it after the call.
        fields.erase(std::remove_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == u"row"; }), fields.end());
        co_return co_await remote(QStringLiteral("prepare"), sent);
    }
    if (cachedReads().contains(operation))
        co_return co_await cachedRead(operation, arguments);
    if (operation == u"rules/save" || operation == u"settings/save" || operation == u"templates/save") {
        ZuvRecord reply = co_await remote(operation, arguments);
        QString read = operation;
        // "rules/save" becomes "rules/read", and dropping that prefix removes the entries for all
        // argument variants. This follows the reply, so a save that throws leaves the cache as it
        // was.
        read.replace(read.lastIndexOf(QLatin1String("/save")), 5, QStringLiteral("/read"));
        Caches& c = caches();
        std::lock_guard lock(c.mutex);
        dropContext(c.metadata, context() + u'|' + read);
        dropContext(c.inputs, context());
        co_return reply;
    }
    if (operation == u"documents") {
        // The braces release the lock before the request below is awaited; otherwise other callers
        // would be blocked for its whole duration.
        std::lock_guard lock(caches().mutex);
        dropContext(caches().inputs, context());
    }
    ZuvRecord reply = co_await remote(operation, arguments);
    if (operation == u"post/batch" || operation == u"undo/apply")
        co_await resyncOrderHeaders(reply, operation == u"undo/apply");
    co_return reply;
}

QCoro::Task<ZuvRecord> AutoPostingRepository::cachedRead(const QString& operation, const ZuvRecord& arguments) const
{
    const ZuvValue& refreshValue = apGet(arguments, u"refresh");
    const bool refresh = refreshValue.isLogical() && refreshValue.logical();
    ZuvRecord sent = apCopy(arguments);
    std::vector<ZuvRecordData::Field>& fields = sent->fields();
    // The refresh flag is neither sent nor made part of the key, so a forced read overwrites the
    // entry that ordinary reads use.
    fields.erase(std::remove_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == u"refresh"; }), fields.end());
    // QJsonObject keeps its keys sorted, so the same arguments given in another order lead to the
    // same entry.
    const QString key = context() + u'|' + operation + u'|'
        + QString::fromUtf8(QJsonDocument(apToJson(ZuvValue(sent)).toObject()).toJson(QJsonDocument::Compact));
    Caches& c = caches();
    if (!refresh) {
        std::lock_guard lock(c.mutex);
        const auto it = c.metadata.find(key);
        if (it != c.metadata.end())
            co_return apDeepCopy(ZuvValue(it->second)).record();
    }
    ZuvRecord reply = co_await remote(operation, sent);
    std::lock_guard lock(c.mutex);
    // The cache gets its own copy, because the caller receives the reply and may change it.
    c.metadata[key] = apDeepCopy(ZuvValue(reply)).record();
    // Kept apart from the settings so that excludedPartners can answer without a request.
    if (operation == u"settings/read" && apGet(reply, u"effective").isRecord())
        c.excluded[context()] = Engine::maps(apGet(apGet(apGet(reply, u"effective"), u"OTHER"), u"separate_partners"));
    if (operation == u"rules/read")
        c.rules[context()] = apDeepCopy(ZuvValue(reply)).record();
    co_return reply;
}

// Skips empty pages on behalf of the caller. If offset 0 returns no items but has_more and a
// next_offset of 50, the next request starts at 50. The first page with items, or one without more
// to follow, is returned as it is.
QCoro::Task<ZuvRecord> AutoPostingRepository::fiscalPages(const ZuvRecord& arguments) const
{
    {
        std::lock_guard lock(caches().mutex);
        dropContext(caches().inputs, context());
    }
    qint64 offset = wholeOf(apGet(arguments, u"offset"), 0);
    ZuvRecord reply;
    for (int request = 1; request <= kFiscalPageRequests; ++request) {
        ZuvRecord sent = apCopy(arguments);
        sent->set(QStringLiteral("offset"), ZuvValue(static_cast<long long>(offset)));
        reply = co_await remote(QStringLiteral("documents"), sent);
        const ZuvValue& more = apGet(reply, u"has_more");
        if (!apItems(apGet(reply, u"items")).empty() || !(more.isLogical() && more.logical()))
            co_return reply;
        const qint64 next = wholeOf(apGet(reply, u"next_offset"), offset);
        // The offset has to grow, or the same page would be requested again. A missing next_offset
        // falls back to the current one and so fails here too.
        if (next <= offset)
            throw AutoPostingError(QStringLiteral("Server nije vratio sledeću stranicu fiskalnih računa."));
        offset = next;
    }
    // After the last request the caller goes on from its next offset.
    co_return reply;
}

// The reply is passed by reference from call, which awaits this task at once, so it outlives the
// wait and can receive the warning.
QCoro::Task<void> AutoPostingRepository::resyncOrderHeaders(ZuvRecord& reply, bool undo) const
{
    if (undo)
        refreshMetadata();
    // The local headers are marked stale before the sync, so a failed sync does not leave them
    // looking current.
    SifarnikRepository::invalidateOrderHeaders();
    QString failure;
    try {
        co_await SifarnikRepository(m_session).syncOrderHeaders(true);
    } catch (const AppError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The posting itself succeeded on the server: a stale local copy is reported, not failed.
    if (!failure.isEmpty())
        reply->set(QStringLiteral("local_sync_warning"), QStringLiteral("Zaglavlja naloga nisu osvežena: ") + failure);
}

QCoro::Task<ZuvRecord> AutoPostingRepository::remote(const QString& operation, const ZuvRecord& arguments) const
{
    QString base = m_session.workServerUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    ZuvRecord body = zuvNewRecord();
    body->set(QStringLiteral("source"), ZuvValue(m_source));
    for (const auto& [key, value] : arguments->fields())
        body->set(key, value);
    // Firm and year are set after the arguments, so an argument of the same name cannot replace
    // the session's values. The source is set before them and can be replaced.
    body->set(QStringLiteral("firm_id"), ZuvValue(m_session.firmId()));
    body->set(QStringLiteral("pos_god"), ZuvValue(m_session.posGod));
    server::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(base + QStringLiteral("/auto-posting/") + operation);
    request.headers.append(qMakePair(QByteArray("Authorization"), m_session.bearerToken().toUtf8()));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = autoPostingWireJson(ZuvValue(body));
    // Fiscal operations get eleven minutes, all others one.
    request.timeoutMs = operation.startsWith(QLatin1String("pos/fiscal/")) ? 660000 : 60000;
    const server::HttpResponse response = co_await server::HttpClient::send(request);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    // A body that is not JSON is judged by its status: below 400 the answer itself is invalid,
    // otherwise the user sees the HTTP status.
    if (parseError.error != QJsonParseError::NoError) {
        if (response.status < 400)
            throw AutoPostingError(QStringLiteral("Server je vratio neispravan odgovor."));
        throw AutoPostingError(QStringLiteral("Greška servera (HTTP %1) pri zahtevu. Pokušajte ponovo; ako se greška ponavlja, "
                                              "obratite se podršci.")
                                   .arg(response.status));
    }
    if (!document.isObject())
        throw AutoPostingError(QStringLiteral("Neispravan odgovor."));
    // A conflict means that the local data is out of date, so it is dropped before the error is
    // thrown below. The operation stock/link is exempt.
    if (response.status == 409 && operation != u"stock/link") {
        Caches& c = caches();
        std::lock_guard lock(c.mutex);
        c.forceRefresh.insert(context());
        dropContext(c.snapshots, context());
        dropContext(c.inputs, context());
    }
    ZuvRecord reply = apFromJson(document.object()).record();
    if (response.status >= 400) {
        const ZuvValue& detail = apGet(reply, u"detail");
        throw AutoPostingError(detail.isNil() ? QStringLiteral("Zahtev nije uspeo.") : Engine::s(detail));
    }
    co_return reply;
}

} // namespace zuv
