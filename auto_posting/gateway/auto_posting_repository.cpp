/*
 * Answers posting operations from the server, from process-wide caches or by a calculation on the
 * workstation. call() dispatches: for a source other than BANK a preparation goes to
 * prepareLocal(), which reuses a cached input or has buildInput() assemble one from rules,
 * document and decoded tables, then runs the engine on a copy in a worker. The other operations
 * end in remote(), some of them by way of cachedRead(). cachedRead() also leaves the rules and
 * exclusions where the preparation looks for them, so the rules must have been read before an
 * input can be built. Saves, conflicts and refreshes drop the entries they make stale.
 */
#include "auto_posting/gateway/auto_posting_repository.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/local_db/local_db.h"
#include "app/server/http_client.h"
#include "platform/zuv_async.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_local_stock.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "auto_posting/engine/auto_posting_prerequisites.h"
#include "erac/register/erac_repository.h"
#include "fiscal/receipts/fisk_repository.h"
#include "goods/posting/posting_data.h"
#include "goods/posting/posting_dictionary_cache.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <mutex>
#include <set>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

// A prepared input, with when it was built and its place in insertion order.
struct InputEntry
{
    ZuvRecord input;
    // Milliseconds since the epoch, read before the build starts, so the time spent building
    // counts towards the input's lifetime.
    qint64 builtAt = 0;
    // Grows with each store, so it orders entries even within one millisecond. The lowest is
    // evicted first.
    quint64 sequence = 0;
};

// The process-wide caches of the gateway. Handlers run on the UI thread; the mutex keeps a call
// from a worker (a preparation) safe all the same.
struct Caches
{
    // Not recursive: the static readers and isExcluded() lock it themselves and must not be called
    // with it held. No co_await runs under it either, since a suspended handler would block the
    // next one on the same thread.
    std::mutex mutex;
    // Replies of the cached reads, by context, operation, source and arguments.
    std::map<QString, ZuvRecord> metadata;
    // Keyed by context, source, eserv, invoice id and application, joined with "|".
    std::map<QString, InputEntry> inputs;
    quint64 inputSequence = 0;
    // Decoded table sets, at most two for a context: one ending in "|F" and one in "|R".
    std::map<QString, ZuvRecord> snapshots;
    // Contexts whose next table load must sync from the server instead of trusting the local
    // lists. A new build or a renewal of the article links takes the mark away.
    std::set<QString> forceRefresh;
    std::map<QString, ZuvList> excluded;
    std::map<QString, ZuvRecord> rules;
    QString tokenHash; // of the session the caches belong to
};

Caches& caches()
{
    static Caches instance;
    return instance;
}

// Erases the entry keyed by the context itself and those that continue it after "|". The separator
// matters: dropping "a|202" must leave "a|2024|F" alone. A longer context narrows the drop, as a
// save does with one read operation. The caller holds the mutex.
template <typename Map>
void dropContext(Map& map, const QString& context)
{
    const QString prefix = context + u'|';
    for (auto it = map.begin(); it != map.end();) {
        if (it->first == context || it->first.startsWith(prefix))
            it = map.erase(it);
        else
            ++it;
    }
}

// The keys carry this hash, 64 hex characters, in place of the token itself.
QString tokenHashOf(const AppSession& session)
{
    return QString::fromLatin1(QCryptographicHash::hash(session.bearerToken().toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Nil, or a value whose conversion throws, gives the fallback; a fraction is cut, so 50.9 gives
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

// A save drops the matching rules, settings or templates reply. The stock options and the
// numbering have no such save in call(): they stay until refreshMetadata(), a read with refresh
// set, or another token.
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
    // On first use the stored hash is empty and differs, so the clearing runs on empty caches. A
    // change of firm with the same token does not clear anything; the entries live side by side
    // under different contexts.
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

// Keeps data of different servers, firms and pos_god values apart. The source is not part of it,
// so keys that depend on the source add it themselves.
QString AutoPostingRepository::context() const
{
    return QStringList{tokenHashOf(m_session), m_session.workServerUrl, m_session.firmId(), m_session.posGod}.join(u'|');
}

// Only looks at the mark; whoever renews the tables clears it.
bool AutoPostingRepository::forcedRefresh(const QString& context)
{
    std::lock_guard lock(caches().mutex);
    return caches().forceRefresh.count(context) != 0;
}

// Null until a rules/read has succeeded for the context, which buildInput() treats as an error.
// The copy keeps callers from changing the cached reply.
ZuvRecord AutoPostingRepository::lastRules(const QString& context)
{
    std::lock_guard lock(caches().mutex);
    const auto it = caches().rules.find(context);
    return it == caches().rules.end() ? ZuvRecord() : apDeepCopy(ZuvValue(it->second)).record();
}

// Counts across the sources of the context, expired inputs included, because age is checked only
// when an input is about to be used.
int AutoPostingRepository::preparedInputs(const QString& context)
{
    std::lock_guard lock(caches().mutex);
    const QString prefix = context + u'|';
    return int(std::count_if(caches().inputs.begin(), caches().inputs.end(),
                             [&](const auto& entry) { return entry.first.startsWith(prefix); }));
}

// Empty until a settings reply has been read for the context, which is the same as nobody being
// excluded. Hence prepareLocal() reads the settings before it asks.
ZuvList AutoPostingRepository::excludedPartners(const QString& context)
{
    std::lock_guard lock(caches().mutex);
    const auto it = caches().excluded.find(context);
    return it == caches().excluded.end() ? ZuvList() : apItems(apDeepCopy(apList(it->second)));
}

// Does not set the forced mark, so the next table set is decoded from the local lists as they are,
// with a sync only for empty ones. The last rules and exclusions stay until the next read
// overwrites them.
void AutoPostingRepository::refreshMetadata() const
{
    Caches& c = caches();
    std::lock_guard lock(c.mutex);
    dropContext(c.snapshots, context());
    dropContext(c.metadata, context());
    dropContext(c.inputs, context());
}

// The mark makes the next build sync its lists from the server. Cached replies are kept, but with
// the inputs gone the next preparation must bring its row again.
void AutoPostingRepository::refreshDictionaries() const
{
    Caches& c = caches();
    std::lock_guard lock(c.mutex);
    c.forceRefresh.insert(context());
    dropContext(c.snapshots, context());
    dropContext(c.inputs, context());
}

// The parameters are taken by value because the coroutine can outlive the caller's temporaries;
// references would dangle after the first suspension. The branches are tried in order, so the
// special cases must stay above the general remote() call.
QCoro::Task<ZuvRecord> AutoPostingRepository::call(QString operation, ZuvRecord arguments) const
{
    if (!arguments)
        arguments = apMap();
    if (operation == u"documents" && m_source == u"FISK")
        co_return co_await fiscalPages(arguments);
    // Both names run the same preparation; the added flag makes prerequisites stop at the
    // inspection report. For BANK both go to the server as "prepare".
    if (operation == u"prepare" || operation == u"prerequisites") {
        if (m_source != u"BANK") {
            ZuvRecord local = apCopy(arguments);
            if (operation == u"prerequisites")
                local->set(QStringLiteral("inspect_prerequisites"), true);
            co_return co_await prepareLocal(local);
        }
        ZuvRecord sent = apCopy(arguments);
        if (operation == u"prerequisites")
            sent->set(QStringLiteral("inspect_prerequisites"), true);
        // The window's row serves the local preparation, so it is taken out of what the server
        // gets. The edit is made on the copy, and the caller's arguments keep their row.
        std::vector<ZuvRecordData::Field>& fields = sent->editFields();
        fields.erase(std::remove_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == u"row"; }), fields.end());
        co_return co_await remote(QStringLiteral("prepare"), sent);
    }
    if (cachedReads().contains(operation))
        co_return co_await cachedRead(operation, arguments);
    // The server is asked first: if it refuses, remote() throws and the caches stay as they were.
    // After success "rules/save" drops the replies of "rules/read", for each source and argument
    // set, and the inputs, which carry rules of their own.
    if (operation == u"rules/save" || operation == u"settings/save" || operation == u"templates/save") {
        ZuvRecord reply = co_await remote(operation, arguments);
        QString read = operation;
        read.replace(read.lastIndexOf(QLatin1String("/save")), 5, QStringLiteral("/read"));
        Caches& c = caches();
        std::lock_guard lock(c.mutex);
        dropContext(c.metadata, context() + u'|' + read);
        dropContext(c.inputs, context());
        co_return reply;
    }
    // A new listing ends the inputs of the whole context, so the next preparation fetches its
    // document again. The block lets go of the mutex before remote() suspends, and remote() may
    // need to lock it on a conflict.
    if (operation == u"documents") {
        std::lock_guard lock(caches().mutex);
        dropContext(caches().inputs, context());
    }
    ZuvRecord reply = co_await remote(operation, arguments);
    if (operation == u"post/batch" || operation == u"undo/apply")
        co_await resyncOrderHeaders(reply, operation == u"undo/apply");
    co_return reply;
}

// The refresh argument is removed before the key is made and the request sent, so a forced read
// replaces the very entry that ordinary reads find.
QCoro::Task<ZuvRecord> AutoPostingRepository::cachedRead(QString operation, ZuvRecord arguments) const
{
    const ZuvValue& refreshValue = apGet(arguments, u"refresh");
    const bool refresh = refreshValue.isLogical() && refreshValue.logical();
    ZuvRecord sent = apCopy(arguments);
    std::vector<ZuvRecordData::Field>& fields = sent->editFields();
    fields.erase(std::remove_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == u"refresh"; }), fields.end());
    // For example context|settings/read|OUT|{} for a read without arguments. QJsonObject keeps its
    // keys sorted, so the order in which arguments were set does not make a second entry.
    const QString key = context() + u'|' + operation + u'|' + m_source + u'|'
        + QString::fromUtf8(QJsonDocument(apToJson(ZuvValue(sent)).toObject()).toJson(QJsonDocument::Compact));
    Caches& c = caches();
    if (!refresh) {
        std::lock_guard lock(c.mutex);
        const auto it = c.metadata.find(key);
        if (it != c.metadata.end())
            co_return apDeepCopy(ZuvValue(it->second)).record();
    }
    // No lock is held while waiting: two callers that miss together both ask the server, and the
    // later reply is the one kept.
    ZuvRecord reply = co_await remote(operation, sent);
    std::lock_guard lock(c.mutex);
    c.metadata[key] = apDeepCopy(ZuvValue(reply)).record();
    // These side copies are made only on a real read; a cache hit finds them already in place. A
    // settings reply without an effective part leaves the earlier exclusions standing.
    if (operation == u"settings/read" && apGet(reply, u"effective").isRecord())
        c.excluded[context()] = Engine::maps(apGet(apGet(apGet(reply, u"effective"), u"OTHER"), u"separate_partners"));
    if (operation == u"rules/read")
        c.rules[context()] = apDeepCopy(ZuvValue(reply)).record();
    co_return reply;
}

// Walks over empty pages so the caller gets receipts or a definite end. If offset 0 returns no
// items, has_more true and next_offset 200, the second request asks from 200; the first page with
// items, or without more to come, is returned as it is. The number of requests is limited by
// kFiscalPageRequests.
QCoro::Task<ZuvRecord> AutoPostingRepository::fiscalPages(ZuvRecord arguments) const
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
        // A missing next_offset falls back to the current one and so fails the check below.
        // Without a strictly growing offset the loop would ask for the same page again.
        const qint64 next = wholeOf(apGet(reply, u"next_offset"), offset);
        if (next <= offset)
            throw AutoPostingError(QStringLiteral("Server nije vratio sledeću stranicu fiskalnih računa."));
        offset = next;
    }
    // After the last request the caller goes on from its next offset.
    co_return reply;
}

// Changes the caller's reply through the reference, which holds because call() awaits this while
// its own reply is alive. After an undo the cached replies, inputs and table sets go too.
QCoro::Task<void> AutoPostingRepository::resyncOrderHeaders(ZuvRecord& reply, bool undo) const
{
    if (undo)
        refreshMetadata();
    // Stands before the sync and outside the try, so it has taken effect also when the sync fails.
    SifarnikRepository::invalidateOrderHeaders();
    QString failure;
    try {
        SifarnikRepository sifarnik(m_session);
        QFuture<void> sync = sifarnik.syncOrderHeaders(true);
        co_await sync;
    } catch (const AppError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The posting itself succeeded on the server: a stale local copy is reported, not failed.
    if (!failure.isEmpty())
        reply->set(QStringLiteral("local_sync_warning"), QStringLiteral("Zaglavlja naloga nisu osvežena: ") + failure);
}

// Returns the reply only for a JSON object with a status below 400; the other replies end in
// AutoPostingError. Callers can therefore update caches after the await without looking at a
// status.
QCoro::Task<ZuvRecord> AutoPostingRepository::remote(QString operation, ZuvRecord arguments) const
{
    QString base = m_session.workServerUrl;
    // The path added below starts with a slash, so a base ending in one or more would give a
    // doubled one.
    while (base.endsWith(u'/'))
        base.chop(1);
    ZuvRecord body = zuvNewRecord();
    body->set(QStringLiteral("source"), ZuvValue(m_source));
    for (const auto& [key, value] : arguments->fields())
        body->set(key, value);
    // Set after the arguments, so the session's values replace any given there. The source is set
    // before them and can be replaced by an argument.
    body->set(QStringLiteral("firm_id"), ZuvValue(m_session.firmId()));
    body->set(QStringLiteral("pos_god"), ZuvValue(m_session.posGod));
    server::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(base + QStringLiteral("/auto-posting/") + operation);
    request.headers.append(qMakePair(QByteArray("Authorization"), m_session.bearerToken().toUtf8()));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = autoPostingWireJson(ZuvValue(body));
    // 660000 ms is eleven minutes for the pos/fiscal operations; the others get one minute.
    request.timeoutMs = operation.startsWith(QLatin1String("pos/fiscal/")) ? 660000 : 60000;
    const server::HttpResponse response = co_await server::HttpClient::send(request);

    QJsonParseError parseError;
    // Parsed before the status is judged, because an error reply carries its text in the JSON. A
    // 502 with an HTML body gives the message with the number, a 200 with such a body the one
    // about an invalid reply.
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (response.status < 400)
            throw AutoPostingError(QStringLiteral("Server je vratio neispravan odgovor."));
        throw AutoPostingError(QStringLiteral("Greška servera (HTTP %1) pri zahtevu. Pokušajte ponovo; ako se greška ponavlja, "
                                              "obratite se podršci.")
                                   .arg(response.status));
    }
    if (!document.isObject())
        throw AutoPostingError(QStringLiteral("Neispravan odgovor."));
    // The caches are renewed and the conflict is still thrown below. The next build then syncs its
    // lists instead of repeating the calculation on the old ones. A 409 from stock/link leaves the
    // caches alone.
    if (response.status == 409 && operation != u"stock/link") {
        Caches& c = caches();
        std::lock_guard lock(c.mutex);
        c.forceRefresh.insert(context());
        dropContext(c.snapshots, context());
        dropContext(c.inputs, context());
    }
    ZuvRecord reply = apFromJson(document.object()).record();
    if (response.status >= 400) {
        // The status and the reason travel with the error so a caller can tell one refusal from
        // another; a reply without a reason gives an empty string.
        const ZuvValue& detail = apGet(reply, u"detail");
        throw AutoPostingError(detail.isNil() ? QStringLiteral("Zahtev nije uspeo.") : Engine::s(detail), response.status,
                               document.object().value(QStringLiteral("reason")).toString());
    }
    co_return reply;
}


namespace {

// Compared in whole minutes: an input aged 14 min 59 s is still used, one aged exactly 15 min is
// built again.
constexpr qint64 kInputLifetimeMinutes = 15;
// Counted over all contexts together; storing entry 201 evicts the one with the lowest sequence.
constexpr size_t kMaxInputs = 200;

// The lower-case key is read also when the upper-case one is present but empty.
QString rowText(const ZuvRecord& row, QStringView upper, QStringView lower)
{
    const QString first = Engine::s(apGet(row, upper));
    return first.isEmpty() ? Engine::s(apGet(row, lower)) : first;
}

// The listed pib is normalised here; partnerKey must already have come from postingPartnerKey(),
// or the two would not compare equal.
bool isExcluded(const QString& context, const QString& partnerKey)
{
    const ZuvList rows = AutoPostingRepository::excludedPartners(context);
    return std::any_of(rows.begin(), rows.end(),
                       [&](const ZuvValue& row) { return postingPartnerKey(apGet(row, u"pib")) == partnerKey; });
}

// A null record gives an empty map, so the result can be written to at once.
ZuvRecord deepCopy(const ZuvRecord& record)
{
    return record ? apDeepCopy(ZuvValue(record)).record() : apMap();
}

// A missing or non-record value gives an empty map, so lookups can be nested without checks.
// Callers that change the result copy it first.
ZuvRecord recordAt(const ZuvRecord& map, QStringView key)
{
    const ZuvValue& value = apGet(map, key);
    return value.isRecord() && value.record() ? value.record() : apMap();
}

// The PIB of the row (a receipt's seller), with ":" and the JBKJS of a public body.
QString rowPartnerKey(const ZuvRecord& row, bool fiscal)
{
    // A receipt without FPIB falls back to PIB. On the other sources PIB 123456789 with JBKJS
    // 00123 goes into the key as "123456789:00123"; a blank JBKJS adds no colon.
    QString pib = fiscal ? rowText(row, u"FPIB", u"fpib") : QString();
    if (pib.isEmpty())
        pib = rowText(row, u"PIB", u"pib");
    const QString jbkjs = fiscal ? QString() : rowText(row, u"JBKJS", u"jbkjs").trimmed();
    return postingPartnerKey(ZuvValue(jbkjs.isEmpty() ? pib : pib + u':' + jbkjs));
}

// Any destination other than "F", an empty one included, leads to r_vnal.
QString orderKindTable(const QString& destination)
{
    return destination == u"F" ? QStringLiteral("f_vnal") : QStringLiteral("r_vnal");
}

QStringList orderKindCodes(const QList<QVariantMap>& kinds)
{
    QStringList codes;
    for (const QVariantMap& kind : kinds)
        codes << (kind.contains(QStringLiteral("vnal")) ? kind.value(QStringLiteral("vnal")) : kind.value(QStringLiteral("VNAL"))).toString();
    return codes;
}

EracRow eracRowOf(const ZuvRecord& row, bool outgoing, const QString& invoiceId, const QString& eserv)
{
    // The row comes first and the four identity fields after it, so they replace fields of the
    // same name in the row.
    QJsonObject identity = apToJson(ZuvValue(row)).toObject();
    identity.insert(QStringLiteral("DIRECTION"), outgoing ? QStringLiteral("OUT") : QStringLiteral("IN"));
    identity.insert(QStringLiteral("INVOICE_ID"), invoiceId);
    identity.insert(QStringLiteral("ESERV"), eserv);
    return EracRow::fromJson(identity);
}

QString snapshotKey(const QString& context, bool goods)
{
    // The "|" lets dropContext() find both sets from the context alone.
    return context + (goods ? QStringLiteral("|R") : QStringLiteral("|F"));
}

// The document row the window gave, or none.
ZuvRecord rowOf(const ZuvRecord& arguments)
{
    // Null, not an empty map, when there is no row: prepareLocal() and buildInput() test for
    // exactly that.
    const ZuvValue& value = apGet(arguments, u"row");
    return value.isRecord() ? value.record() : ZuvRecord();
}

bool isTrue(const ZuvValue& value)
{
    // Only a logical true counts; a text or a number does not.
    return value.isLogical() && value.logical();
}

const QStringList& financialTables()
{
    static const QStringList kTables{QStringLiteral("S_KP"), QStringLiteral("S_PP"), QStringLiteral("F_VNAL")};
    return kTables;
}

// The workstation keeps the article links as "roba_pp"; the posting tables name them S_ROBA_PP.
QString localTableOf(const QString& postingTable)
{
    return postingTable == u"s_roba_pp" ? QStringLiteral("roba_pp") : postingTable;
}

// The goods tables the server keeps for its own goods posting and the workstation's code lists
// do not hold (the local s_mag_d is the list of a warehouse's document kinds, not their
// definitions; the local s_tbr has no validity dates): read from the server for each new snapshot.
const QStringList& serverGoodsTables()
{
    static const QStringList kTables{QStringLiteral("S_MAG_D"), QStringLiteral("S_PO"), QStringLiteral("S_TBR"),
                                     QStringLiteral("S_SS")};
    return kTables;
}

const QStringList& goodsTables()
{
    // Holds the server's goods tables too: decodedTables() passes over them in its local loop and
    // fills them in afterwards.
    static const QStringList kTables{QStringLiteral("S_ROBA"), QStringLiteral("S_ROBA_PP"), QStringLiteral("S_MAG"),
                                     QStringLiteral("S_MAG_D"), QStringLiteral("S_PO"),      QStringLiteral("S_TBR"),
                                     QStringLiteral("S_SS"),   QStringLiteral("R_VNAL")};
    return kTables;
}

// The date columns of the firm's tables, by lower-case table name, as the posting tables tag them.
PostingDictionaryCache::DateColumns dateColumns(const QString& firmId)
{
    PostingDictionaryCache::DateColumns dates;
    // Without a schema the result is empty and no column is tagged as a date.
    const std::shared_ptr<const TableDefs> schema = LocalDb::instance().schemaDefinitions(firmId);
    if (!schema)
        return dates;
    for (const TableDef& table : *schema) {
        for (const FieldDef& f : table.fields) {
            if (f.type == u"D" || f.type == u"T")
                dates[table.name.toLower()].append(f.name.toUpper());
        }
    }
    return dates;
}

// Local rows decoded as the engine reads them: upper-case table names and keys, exact numbers.
ZuvRecord decodeTables(const PostingDictionaryCache::Snapshot& snapshot, const PostingDictionaryCache::DateColumns& dates)
{
    // Meant for a worker. The date columns are a parameter because callers collect them
    // beforehand, when the lambda is created, and not inside the worker.
    const PostingDictionaryCache cache = PostingDictionaryCache::decode(snapshot, dates);
    QJsonObject tables;
    for (auto it = cache.tables().begin(); it != cache.tables().end(); ++it)
        tables.insert(it.key(), it.value());
    const ZuvValue decoded = decodePosting(tables);
    return decoded.isRecord() && decoded.record() ? decoded.record() : apMap();
}

} // namespace

// Order matters here: settings first, then the exclusion by row, the cached or new input, the
// exclusion by parsed partner, and the engine last. The steps that add settings or narrow the
// partners touch the working copy, so one cached input serves several calls with different
// choices.
QCoro::Task<ZuvRecord> AutoPostingRepository::prepareLocal(ZuvRecord arguments) const
{
    const bool fiscal = m_source == u"FISK";
    const bool outgoing = m_source == u"OUT";
    const ZuvRecord row = rowOf(arguments);
    const QString invoiceId = Engine::s(apGet(arguments, u"invoice_id"));
    const QString eserv = Engine::s(apGet(arguments, u"eserv"));
    const QString application = Engine::s(apGet(arguments, u"application"));
    // The exclusions come with the settings; read them first (from the cache after the first time).
    const ZuvRecord settingsReply = co_await cachedRead(QStringLiteral("settings/read"), apMap());
    const QString ctx = context();

    QString rowPartner;
    // Checked before anything is fetched, so the document of an excluded partner is not
    // downloaded. Outgoing documents are not subject to the exclusions.
    if (row) {
        rowPartner = rowPartnerKey(row, fiscal);
        if (!outgoing && isExcluded(ctx, rowPartner))
            throw AutoPostingError(QStringLiteral("Partner je u izuzecima."));
    }

    // Everything but the application, so a call without a row can find the document's inputs
    // whatever application they were built for.
    const QString prefix = ctx + u'|' + m_source + u'|' + eserv + u'|' + invoiceId + u'|';
    const QString key = prefix + application;
    Caches& c = caches();
    ZuvRecord input;
    QString foundKey;
    qint64 builtAt = 0;
    {
        std::lock_guard lock(c.mutex);
        const auto it = c.inputs.find(key);
        if (it != c.inputs.end()) {
            input = it->second.input;
            builtAt = it->second.builtAt;
            foundKey = key;
        } else if (!row) {
            // A call without a row (a recalculation) takes the document's earliest input that fits.
            const InputEntry* best = nullptr;
            for (auto it = c.inputs.begin(); it != c.inputs.end(); ++it) {
                const QString& candidateKey = it->first;
                const InputEntry& entry = it->second;
                if (!candidateKey.startsWith(prefix) || (best && best->sequence < entry.sequence))
                    continue;
                // Without an application any input of the document fits. With "R", say, one of its
                // rules must have the destination "R" and a document type equal to the parsed
                // code.
                bool fits = application.isEmpty();
                const QString code = Engine::s(apGet(apGet(entry.input, u"_parsed"), u"code"));
                for (const ZuvValue& rule : Engine::maps(apGet(entry.input, u"rules")))
                    fits = fits || (Engine::s(apGet(rule, u"destination")) == application
                                    && Engine::s(apGet(rule, u"document_type")) == code);
                if (fits) {
                    best = &entry;
                    foundKey = candidateKey;
                }
            }
            // best points into the map, so its contents are taken while the lock is still held.
            if (best) {
                input = best->input;
                builtAt = best->builtAt;
            }
        }
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A receipt that comes with its row is built anew each time; without a row its input may be
    // reused. When nothing can be reused and there is no row, buildInput() throws and asks for the
    // document to be reopened.
    const bool reused = input && !(fiscal && row) && (now - builtAt) / 60000 < kInputLifetimeMinutes;
    QString storedKey = foundKey;
    if (!reused) {
        const ZuvRecord built = co_await buildInput(arguments, rowPartner);
        input = built;
        // A new input goes under the exact key, even if the search above had found one under
        // another application. Replacing an entry also gives it a new sequence, so it counts as
        // the newest.
        storedKey = key;
        std::lock_guard lock(c.mutex);
        c.inputs[key] = InputEntry{input, now, ++c.inputSequence};
        while (c.inputs.size() > kMaxInputs) {
            auto oldest = std::min_element(c.inputs.begin(), c.inputs.end(), [](const auto& a, const auto& b) {
                return a.second.sequence < b.second.sequence;
            });
            c.inputs.erase(oldest);
        }
    }

    // The working copy: the cached input stays as it was whatever the worker does.
    ZuvRecord working = deepCopy(input);
    // Taken from the settings on each call and put into the working copy only, so changed settings
    // take effect without the document being parsed again.
    ZuvRecord stockSettings = deepCopy(recordAt(recordAt(settingsReply, u"effective"), m_source));
    // Read after a possible build, which takes the mark itself. One still set matters below only
    // for a reused input.
    const bool forcedNow = forcedRefresh(ctx);
    if (outgoing) {
        const ZuvRecord numbering = co_await cachedRead(QStringLiteral("out-numbering/read"), apMap());
        stockSettings->set(QStringLiteral("_numbering"), ZuvValue(deepCopy(numbering)));
    }
    working->set(QStringLiteral("stock_settings"), ZuvValue(stockSettings));
    const ZuvValue parsedPartner = apGet(apGet(working, u"_parsed"), u"partner");

    // The engine gets a partner list cut down to the chosen one. The code must belong to a partner
    // matching the document's key; no match and several rows with the same code are both refused.
    const QString chosen = Engine::s(apGet(arguments, u"selected_partner_code")).trimmed();
    if (!chosen.isEmpty()) {
        ZuvRecord tables = apCopy(recordAt(working, u"tables"));
        const ZuvList matches = matchingPostingPartners(Engine::maps(apGet(tables, u"S_PP")),
                                                        ZuvValue(postingPartnerKey(parsedPartner)),
                                                        outgoing && isTrue(apGet(stockSettings, u"ignore_jbkjs")));
        ZuvList kept;
        for (const ZuvValue& partner : matches) {
            if (rowText(partner.record(), u"SIFRA", u"sifra").trimmed() == chosen)
                kept.push_back(partner);
        }
        if (kept.size() != 1)
            throw AutoPostingError(QStringLiteral("Izabrani partner ne odgovara PIB/JBKJS dokumenta. Ponovite izbor."));
        tables->set(QStringLiteral("S_PP"), apList(std::move(kept)));
        working->set(QStringLiteral("tables"), ZuvValue(tables));
        working->set(QStringLiteral("selected_partner_code"), chosen);
    }
    // Needed besides the check on the row: a call may have no row, the document may name another
    // partner, and a reused input may be older than the exclusion.
    if (!outgoing && isExcluded(ctx, postingPartnerKey(parsedPartner)))
        throw AutoPostingError(QStringLiteral("Partner je u izuzecima."));

    if (isTrue(apGet(arguments, u"inspect_prerequisites"))) {
        // The lambda shares the record with this coroutine, so nothing may change working until
        // the worker has finished.
        QFuture<ZuvRecord> inspecting = runAsync([working] { return inspectPostingPrerequisites(working); });
        const ZuvRecord report = co_await inspecting;
        co_return report;
    }

    if (reused && forcedNow) {
        // After a link or a conflict only the article links are read again.
        const SifarnikRepository dictionaries(m_session);
        const QString local = localTableOf(QStringLiteral("s_roba_pp"));
        const QList<QVariantMap> links = co_await dictionaries.loadRows(local);
        PostingDictionaryCache::Snapshot snapshot;
        snapshot.insert(QStringLiteral("s_roba_pp"), links);
        QFuture<ZuvRecord> decoding =
            runAsync([snapshot, dates = dateColumns(m_session.firmId())] { return decodeTables(snapshot, dates); });
        const ZuvRecord decoded = co_await decoding;
        ZuvRecord tables = apCopy(recordAt(working, u"tables"));
        tables->set(QStringLiteral("S_ROBA_PP"), apGet(decoded, u"S_ROBA_PP"));
        working->set(QStringLiteral("tables"), ZuvValue(tables));
        std::lock_guard lock(c.mutex);
        // Cleared only after the links are loaded and decoded; if that throws, the mark stays for
        // the next call.
        c.forceRefresh.erase(ctx);
        ZuvRecord renewed = apCopy(input);
        renewed->set(QStringLiteral("tables"), ZuvValue(tables));
        c.inputs[storedKey] = InputEntry{deepCopy(renewed), now, ++c.inputSequence};
    }

    // The worker gets its own copy, so the caller may go on changing its choices meanwhile.
    const ZuvRecord choices = deepCopy(recordAt(arguments, u"choices"));
    QFuture<ZuvRecord> preparing = runAsync([working, choices] { return prepareAutoPostingLocally(working, choices); });
    ZuvRecord proposal = co_await preparing;
    if (!chosen.isEmpty())
        proposal->set(QStringLiteral("selected_partner_code"), chosen);
    co_return proposal;
}

// Needs the window's row and rules already read for the context. A failure on the way throws, and
// as the caller stores the input only after the return, no half-built one reaches the cache.
QCoro::Task<ZuvRecord> AutoPostingRepository::buildInput(ZuvRecord arguments, QString partnerKey) const
{
    const ZuvRecord row = rowOf(arguments);
    if (!row)
        throw AutoPostingError(QStringLiteral("Ponovo otvorite dokument za knjiženje."));
    const ZuvRecord rulesReply = lastRules(context());
    if (!rulesReply)
        throw AutoPostingError(QStringLiteral("Učitajte šeme knjiženja."));
    const bool fiscal = m_source == u"FISK";
    const bool outgoing = m_source == u"OUT";
    const QString invoiceId = Engine::s(apGet(arguments, u"invoice_id"));
    const QString eserv = Engine::s(apGet(arguments, u"eserv"));
    const QString application = Engine::s(apGet(arguments, u"application"));
    QString documentType = Engine::s(apGet(arguments, u"document_type"));
    if (documentType.isEmpty())
        documentType = rowText(row, u"CODE", u"code");
    const ZuvList effective = Engine::maps(apGet(rulesReply, u"effective"));

    // The order kind of the one rule the row points to must exist and be usable this year.
    ZuvList pointed;
    for (const ZuvValue& rule : effective) {
        if (postingPartnerKey(apGet(rule, u"partner")) == partnerKey && Engine::s(apGet(rule, u"document_type")) == documentType)
            pointed.push_back(rule);
    }
    // Checked before the download, so an unusable order kind is reported early. With no matching
    // rule, or with two for the same partner and type, it is not yet clear which order kind
    // applies and the check is left out.
    if (pointed.size() == 1) {
        const ZuvRecord resolved = postingRuleForApplication(pointed.front().record(), application);
        const QString destination = Engine::s(apGet(resolved, u"destination"));
        const QString table = orderKindTable(destination);
        const SifarnikRepository dictionaries(m_session);
        // A list never loaded on this workstation is loaded once, as the table set below does.
        const int known = co_await dictionaries.getLocalCount(table);
        if (known == 0)
            co_await dictionaries.syncTable(table, true);
        const QList<QVariantMap> kinds = co_await dictionaries.loadRows(table);
        const QStringList codes = orderKindCodes(kinds);
        const std::optional<QString> problem = postingOrderProblem(destination, Engine::s(apGet(resolved, u"vnal")), codes,
                                                                   m_session.firmId(), m_session.displayPosGod());
        if (problem)
            throw AutoPostingError(*problem);
    }

    QByteArray bytes;
    if (fiscal) {
        const FiskRepository receipts(m_session);
        const QJsonObject file = co_await receipts.getFile(invoiceId, true, true);
        // A receipt kept only as the verified data (saved before its XML was kept) has nothing
        // to prepare a posting from.
        if (file.value(QStringLiteral("raw")).toString().trimmed().isEmpty())
            throw AutoPostingError(QStringLiteral("Račun nema sačuvan XML iz kog se priprema knjiženje."));
        bytes = file.value(QStringLiteral("raw")).toString().toUtf8();
    } else {
        // Without one of these two values it is not known which environment holds the document.
        if (eserv != u"M" && eserv != u"D")
            throw AutoPostingError(QStringLiteral("Nedostaje SEF okruženje računa."));
        const EracRow invoice = eracRowOf(row, outgoing, invoiceId, eserv);
        const EracRepository invoices(m_session);
        bytes = co_await invoices.xmlBytes(invoice);
    }

    ZuvRecord input = apMap();
    input->set(QStringLiteral("source"), m_source);
    input->set(QStringLiteral("invoice_id"), apGet(arguments, u"invoice_id"));
    input->set(QStringLiteral("eserv"), apGet(arguments, u"eserv"));
    input->set(QStringLiteral("xml_base64"), QString::fromLatin1(bytes.toBase64()));
    // Filled with the row for every source, not just for receipts.
    input->set(QStringLiteral("fiscal_row"), ZuvValue(deepCopy(row)));
    input->set(QStringLiteral("rules"), apDeepCopy(apGet(rulesReply, u"effective")));
    // Taken from the same reply as the rules, so the revisions describe exactly the rules used.
    input->set(QStringLiteral("rules_revision"),
               ZuvValue(apMap({{"USER", apGet(apGet(rulesReply, u"user"), u"revision")},
                               {"FIRM", apGet(apGet(rulesReply, u"firm"), u"revision")}})));
    input->set(QStringLiteral("application"), apGet(arguments, u"application"));
    input->set(QStringLiteral("readonly"), m_session.firmReadOnly);
    input->set(QStringLiteral("apl"), m_session.operApl);
    QFuture<ZuvRecord> parsing = runAsync([copy = deepCopy(input)] { return AutoPostingLocalEngine::parse(copy); });
    const ZuvRecord parsed = co_await parsing;
    const ZuvValue partner = apGet(parsed, u"partner");
    // The partner read from the document decides here; it can differ from the row's, which was
    // checked earlier.
    if (!outgoing && isExcluded(context(), postingPartnerKey(partner)))
        throw AutoPostingError(QStringLiteral("Partner je u izuzecima. Dokument nije pripremljen za knjiženje."));
    input->set(QStringLiteral("_parsed"), ZuvValue(parsed));

    ZuvList rules = Engine::maps(apGet(input, u"rules"));
    if (outgoing) {
        const ZuvRecord settings = co_await cachedRead(QStringLiteral("settings/read"), apMap());
        rules = outgoingSetupRules(rules, recordAt(recordAt(settings, u"effective"), u"OUT"), partner);
    }
    const QString partnerOfDocument = postingPartnerKey(partner);
    const QString code = Engine::s(apGet(parsed, u"code"));
    bool goods = false;
    // Only rules for this partner and document code are resolved for the application; the others
    // stay as they were. One rule with destination "R" is enough to call for the goods tables.
    for (ZuvValue& rule : rules) {
        if (postingPartnerKey(apGet(rule, u"partner")) != partnerOfDocument || Engine::s(apGet(rule, u"document_type")) != code)
            continue;
        const ZuvRecord resolved = postingRuleForApplication(rule.record(), application);
        goods = goods || Engine::s(apGet(resolved, u"destination")) == u"R";
        rule = ZuvValue(resolved);
    }
    input->set(QStringLiteral("rules"), apList(std::move(rules)));
    bool forced = false;
    {
        std::lock_guard lock(caches().mutex);
        // erase() returns how many entries it removed, so the mark is read and taken away in one
        // step under the lock.
        forced = caches().forceRefresh.erase(context()) > 0;
    }
    const ZuvRecord tables = co_await decodedTables(goods, forced);
    input->set(QStringLiteral("tables"), ZuvValue(tables));
    co_return input;
}

QCoro::Task<QJsonObject> AutoPostingRepository::serverPostingTables() const
{
    QCoro::Task<ZuvRecord> reading = remote(QStringLiteral("stock/tables"), apMap());
    const ZuvRecord kept = co_await std::move(reading);
    // A reply without tables becomes an empty object, which decodedTables() turns into empty
    // lists.
    const QJsonObject tables = apToJson(apGet(kept, u"tables")).toObject();
    co_return tables;
}

// The returned record is also the cached one and is shared by the inputs built on it, so it must
// not be changed in place; prepareLocal() works on deep copies. A forced load passes over the
// cached set and replaces it.
QCoro::Task<ZuvRecord> AutoPostingRepository::decodedTables(bool goods, bool forced) const
{
    const QString key = snapshotKey(context(), goods);
    Caches& c = caches();
    if (!forced) {
        std::lock_guard lock(c.mutex);
        const auto it = c.snapshots.find(key);
        if (it != c.snapshots.end()) {
            // A copy: QCoro's co_return of an lvalue moves out of it, and this one is the cache's.
            const ZuvRecord cached = it->second;
            co_return cached;
        }
    }
    QStringList names = financialTables();
    // Without the right to the goods application only the financial tables are loaded, even for a
    // goods document.
    if (goods && m_session.canUseRobnoApp())
        names += goodsTables();
    const SifarnikRepository repository(m_session);
    PostingDictionaryCache::Snapshot snapshot;
    for (const QString& name : std::as_const(names)) {
        const QString table = name.toLower();
        const QString local = localTableOf(table);
        if (serverGoodsTables().contains(name))
            continue;
        // A list the workstation does not keep reads as empty, as in the goods posting's own
        // trial calculation.
        QFuture<bool> checking = LocalDb::instance().run([local](sql::Database& db) { return db.tableExists(local); });
        const bool kept = co_await checking;
        if (!kept) {
            snapshot.insert(table, {});
            continue;
        }
        // Forced syncs every list kept here. Otherwise only a list with no rows is synced, and one
        // that has rows is taken as it is.
        if (forced) {
            co_await repository.syncTable(local, true);
        } else {
            const int count = co_await repository.getLocalCount(local);
            if (count == 0)
                co_await repository.syncTable(local, true);
        }
        const QList<QVariantMap> rows = co_await repository.loadRows(local);
        snapshot.insert(table, rows);
    }
    QFuture<ZuvRecord> decoding =
        runAsync([snapshot, dates = dateColumns(m_session.firmId())] { return decodeTables(snapshot, dates); });
    ZuvRecord decoded = co_await decoding;
    // This name is present just when the goods tables were added. The server's lists are put in
    // after the local decoding; one it does not send becomes an empty list, so the check below
    // does not stop on it.
    if (names.contains(QStringLiteral("S_MAG_D"))) {
        QCoro::Task<QJsonObject> reading = serverPostingTables();
        const QJsonObject wire = co_await std::move(reading);
        QFuture<ZuvValue> decodingKept = runAsync([wire] { return decodePosting(wire); });
        const ZuvValue server = co_await decodingKept;
        for (const QString& name : serverGoodsTables()) {
            const ZuvValue rows = server.isRecord() && server.record() ? apGet(server.record(), name) : ZuvValue();
            decoded->set(name, rows.isArray() ? rows : apList({}));
        }
        decoded->set(QStringLiteral("S_TBR"), AutoPostingLocalStock::datedTariffs(apGet(decoded, u"S_TBR")));
    }
    // An empty list passes; only a table that is absent or not a list stops the preparation.
    for (const QString& name : std::as_const(names)) {
        if (!apGet(decoded, name).isArray())
            throw AutoPostingError(QStringLiteral("Nedostaju lokalni šifarnici za knjiženje."));
    }
    if (goods) {
        const QVariantMap parameters = co_await repository.loadFglobal(forced);
        if (parameters.isEmpty())
            throw AutoPostingError(QStringLiteral("Nedostaju podešavanja firme za lokalni robni obračun."));
        // The firm's parameters are wrapped as a table of one row, so they have the same shape as
        // the other tables.
        QJsonObject global = QJsonObject::fromVariantMap(parameters);
        global.insert(QStringLiteral("ID"), QStringLiteral("*"));
        decoded->set(QStringLiteral("FGLOBAL"), decodePosting(QJsonArray{global}));
    }
    // Reached only with a complete set: a throw above leaves the previous snapshot in place.
    std::lock_guard lock(c.mutex);
    c.snapshots[key] = decoded;
    co_return decoded;
}

} // namespace zuv
