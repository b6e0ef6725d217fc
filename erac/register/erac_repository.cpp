/*
 * Serves the register of e-invoices from two sides: lists come from the local "erac" table, while
 * changes, actions and documents go through the server. Changes are fetched page by page, checked
 * whole and then written in one transaction, provided the local database still belongs to the
 * session. Documents pass through the session's document store, keyed by direction, SEF
 * environment and invoice, with the server asked by a loader. The longer operations work on a copy
 * of the repository, because the window that started them may be gone before they end.
 */
#include "erac/register/erac_repository.h"
#include "erac/register/erac_prepared_drafts.h"
#include "erac/register/erac_register_requests.h"

#include "app/local_db/local_db.h"
#include "app/server/http_client.h"
#include "app/server/unit_measures_client.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_permission_cache.h"
#include "reports/host/zuv_legacy_path.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

#include <pugixml.hpp>

#include <utility>

#include <algorithm>
#include <numeric>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace zuv {

namespace {

using server::HttpClient;
using server::HttpRequest;
using server::HttpResponse;
using erac_register::kPostTimeoutMs;
using erac_register::komerNormPib;
using erac_register::performed;
using erac_register::writeFlushed;

constexpr int kGetTimeoutMs = 120000;
constexpr int kShortTimeoutMs = 15000;
constexpr int kJobPostTimeoutMs = 20000;
constexpr int kDeltaPageRows = 2000;

const QString kChangedContext = QStringLiteral("Promenjen ERAC kontekst.");
const QString kForeignDatabase = QStringLiteral("Promenjen server, firma ili godina lokalne baze.");

// A token that already starts with "bearer " in any letter case is kept as it is, so "abc" becomes
// "Bearer abc" and "bearer abc" is not prefixed twice. An empty token stays empty, and headers()
// then sends no Authorization at all.
QString authorizationOf(const QString& token)
{
    const QString t = token.trimmed();
    if (t.isEmpty() || t.toLower().startsWith(QStringLiteral("bearer ")))
        return t;
    return QStringLiteral("Bearer ") + t;
}

QJsonObject decodeReply(const HttpResponse& r)
{
    // The status is checked before the body is parsed, because an error reply may carry its reason
    // in "detail" or may not be JSON at all; httpError copes with both.
    if (r.status < 200 || r.status > 299)
        throw AppError(EracRepository::httpError(r.status, r.body));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Server je vratio neispravan odgovor."));
    if (!doc.isObject())
        throw AppError(QStringLiteral("Server nije vratio JSON objekat."));
    const QJsonObject o = doc.object();
    // The reply must hold the boolean true: a missing "ok", the text "true" or the number 1 is
    // taken as a refusal, even under HTTP 200.
    if (o.value(QStringLiteral("ok")) != QJsonValue(true)) {
        const QJsonValue detail = o.value(QStringLiteral("detail"));
        throw AppError(detail.isString() ? detail.toString() : QStringLiteral("Operacija nije uspela."));
    }
    return o;
}

// Returns the first value that is not blank, in the order of the keys, so the more specific names
// stand first in the callers' lists. Each key is tried as written and then in any letter case.
// With the keys "ReceiverPIB" and "PIB", the object {"receiverpib": " ", "pib": "123"} gives
// "123", since a blank value does not end the search.
QString firstRaw(const QJsonObject& object, const QStringList& keys)
{
    for (const QString& key : keys) {
        QString v = object.value(key).toVariant().toString().trimmed();
        if (v.isEmpty())
            for (auto it = object.begin(); it != object.end() && v.isEmpty(); ++it)
                if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                    v = it.value().toVariant().toString().trimmed();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// PIB and JBKJS of a row's partner, from its columns or else from the server's raw row.
std::pair<QString, QString> partnerIdentity(const EracRow& row)
{
    QString pib = komerNormPib(row.pib);
    QString jbkjs = row.jbkjs.trimmed();
    if (!pib.isEmpty() && !jbkjs.isEmpty())
        return {pib, jbkjs};
    QString rawJson = row.raw.value(QStringLiteral("raw_json")).toString();
    if (rawJson.isEmpty())
        rawJson = row.raw.value(QStringLiteral("RAW_JSON")).toString();
    // Text that is not a JSON object parses to an empty object, and the row then keeps whatever
    // its own columns gave.
    const QJsonObject o = QJsonDocument::fromJson(rawJson.trimmed().toUtf8()).object();
    if (o.isEmpty())
        return {pib, jbkjs};
    // The partner of a received invoice is its sender and that of a sent one its receiver. A
    // direction other than "IN" is read as sent, as in boxWhere. PIB and JBKJS are completed
    // separately, so a value from the columns is not replaced by one from the raw row.
    const bool out = row.direction.trimmed().toUpper() != u"IN";
    if (pib.isEmpty())
        pib = komerNormPib(firstRaw(o, out ? QStringList{"ReceiverVatNumber", "ReceiverPIB", "ReceiverPib", "CustomerVatNumber", "PartnerPib", "PartnerVatNumber", "PIB"}
                                           : QStringList{"SenderVatNumber", "SenderPIB", "SenderPib", "SupplierVatNumber", "PartnerPib", "PartnerVatNumber", "PIB"}));
    if (jbkjs.isEmpty())
        jbkjs = firstRaw(o, out ? QStringList{"ReceiverJBKJS", "ReceiverJbkjs", "CustomerJBKJS", "JBKJS", "Jbkjs"}
                                : QStringList{"SenderJBKJS", "SenderJbkjs", "SupplierJBKJS", "JBKJS", "Jbkjs"});
    return {pib, jbkjs};
}

// The fields of the table's first index, which serve both the grouping of listed rows and the
// writing of fetched ones, so the two agree on the index they are given. Without a schema or
// without an "erac" table in it the list is empty.
QStringList indexFields(const AppSession& session)
{
    const auto defs = LocalDb::instance().schemaDefinitions(session.firmId());
    const TableDef* def = defs ? defs->find(QStringLiteral("erac")) : nullptr;
    return def ? def->firstIndexFields() : QStringList();
}

// The places of the names in their sorted order.
QList<int> sortedOrder(const QStringList& names)
{
    // Sorts positions and leaves the names alone: "id", "box", "auto" give 2, 1, 0.
    // LocalBatch::map needs the cells' original places to read them, and the sorted order to
    // insert them.
    QList<int> sorted(names.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [&names](int a, int b) { return names[a] < names[b]; });
    return sorted;
}

// Local rows of a list as SQLite gave them, a batch at a time: the worker of the local database
// only copies the cells' UTF-8 bytes into the batch, and the batch's rows are made into records
// on the thread pool while the next one is read.
struct LocalBatch
{
    struct Cell
    {
        // An offset and not a pointer, because the batch's byte array may move in memory while
        // later cells are appended to it.
        qsizetype start = 0;
        qsizetype size = -1; // -1: NULL
    };
    // The size of each batch except the last. list() finds a row by dividing its number by this
    // value, so a batch must not be closed earlier than this while more rows follow.
    static constexpr qsizetype kRows = 1024;
    qsizetype columns = 0;
    QByteArray bytes;
    std::vector<Cell> cells; // row after row, `columns` each
    // Each row's record, made before the rows were grouped by identity (a row merged with others
    // is made again from the merged map), and the row's texts of the fields of its identity.
    std::vector<EracRow> records;
    // One entry per identity field, row after row: field f of row r is at r * fields + f, with the
    // fields in the order of identityNames in list().
    std::vector<QString> identity;

    // Counted from the cells, so it is right only between whole rows. A batch whose columns were
    // not set yet has no rows, which also avoids a division by zero.
    qsizetype rowCount() const { return columns ? qsizetype(cells.size()) / columns : 0; }
    // The cell as Statement::text reads it (NULL as a null QString).
    QString text(qsizetype row, qsizetype column) const
    {
        const Cell& c = cells[size_t(row * columns + column)];
        // A size of 0 is an empty text and -1 is NULL; the two stay apart as an empty and a null
        // QString.
        return c.size < 0 ? QString() : QString::fromUtf8(bytes.constData() + c.start, c.size);
    }
    // The row as a map of the local columns, each key inserted at the end in its sorted place
    // (`sorted` from sortedOrder).
    QVariantMap map(qsizetype row, const QStringList& names, const QList<int>& sorted) const
    {
        QVariantMap out;
        for (int i : sorted)
            out.insert(out.cend(), names[i], text(row, i));
        return out;
    }
};

// The batches of a list's local rows, each made on the pool, and the commercialist's partners
// (pib, id).
struct LocalRows
{
    // In the order of the query. The futures may finish in any order, but their places here give
    // the rows their numbers.
    QList<QFuture<std::shared_ptr<LocalBatch>>> batches;
    QList<QPair<QString, QString>> partners;
};

QList<EracRow> rowsOf(const QList<QJsonObject>& items)
{
    QList<EracRow> out;
    out.reserve(items.size());
    for (const QJsonObject& item : items)
        out.append(EracRow::fromJson(item));
    return out;
}

} // namespace

// The session is moved into the member first, so the values below are read from m_session and not
// from the emptied parameter. They are plain copies: a repository copied into a running task keeps
// the server, firm, year and token it started with.
EracRepository::EracRepository(AppSession session)
    : m_session(std::move(session))
{
    m_baseUrl = m_session.workServerUrl.trimmed();
    m_firmId = m_session.firmId();
    m_posGod = m_session.posGod;
    m_authorization = m_session.bearerToken();
    m_canAcceptReject = m_session.canAcceptRejectErac();
    m_canStorno = m_session.canStornoErac();
    m_canPoveziArtikle = m_session.canPoveziArtikleErac();
}

// Prefers the server's own words: {"detail": "Nema prava"} gives "Nema prava". A body that is not
// JSON, or whose "detail" is a list or an object, falls back to the text with the status number.
QString EracRepository::httpError(int status, const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject() && doc.object().value(QStringLiteral("detail")).isString())
        return doc.object().value(QStringLiteral("detail")).toString();
    return QStringLiteral("Server je vratio grešku HTTP %1.").arg(status);
}

QString EracRepository::isoDate(const QDate& date)
{
    // Padded by hand to fixed widths, so 5 March 2025 gives "2025-03-05" whatever the system's
    // locale.
    return QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, QChar(u'0')).arg(date.month(), 2, 10, QChar(u'0')).arg(date.day(), 2, 10, QChar(u'0'));
}

QString EracRepository::boxWhere(const QString& direction)
{
    // Gives one of two fixed conditions, so the direction's own text does not reach the SQL.
    // Anything but "IN" selects the sent invoices; where that would be too lax, as in
    // replaceLocalFromServer, the caller checks the direction first.
    return direction.trimmed().toUpper() == u"IN" ? QStringLiteral("box = 'I'") : QStringLiteral("box = 'O'");
}

QUrl EracRepository::uri(const QString& path, const Query& query) const
{
    QString base = m_baseUrl;
    if (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + path);
    // Firm and year go with each request from the session. A query entry of the same name replaces
    // the session's value instead of adding a second parameter.
    QList<std::pair<QString, QString>> items{{QStringLiteral("firm_id"), m_firmId}, {QStringLiteral("pos_god"), m_posGod}};
    for (const auto& [key, value] : query) {
        // A blank value leaves its parameter out. It therefore cannot clear "firm_id" or
        // "pos_god": the session's value stays.
        if (value.trimmed().isEmpty())
            continue;
        bool replaced = false;
        for (auto& item : items)
            if (item.first == key) {
                item.second = value.trimmed();
                replaced = true;
            }
        if (!replaced)
            items.append({key, value.trimmed()});
    }
    // Every value percent-encoded once, so that blanks, "+" and "&" in a value reach the server as written.
    QStringList pairs;
    for (const auto& [key, value] : items)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    // The pairs are already encoded, so the URL must take them literally. A value "a+b & c" has
    // become "a%2Bb%20%26%20c", which the server decodes back to the same text.
    url.setQuery(pairs.join(u'&'), QUrl::StrictMode);
    return url;
}

server::HttpHeaderList EracRepository::headers(bool post) const
{
    server::HttpHeaderList list{qMakePair(QByteArray("Accept"), QByteArray("application/json"))};
    const QString authorization = authorizationOf(m_authorization);
    if (!authorization.isEmpty())
        list.append(qMakePair(QByteArray("Authorization"), authorization.toUtf8()));
    if (post)
        list.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return list;
}

QFuture<QJsonObject> EracRepository::fetchFuture(const QString& path, const Query& query) const
{
    // The request is complete before the work leaves this thread, so the lambda carries the
    // request alone and does not need the repository to stay alive. The reply is also decoded on
    // the worker, and a refusal comes out as an exception when the future's result is taken.
    HttpRequest r;
    r.url = uri(path, query);
    r.headers = headers(false);
    // Job status and the period suggestion get 15 seconds, other paths 120. The first test goes by
    // the path's beginning, so a new path under "/erac/sync-job/" takes the short limit as well.
    r.timeoutMs = path.startsWith(QStringLiteral("/erac/sync-job/")) || path == u"/erac/sync-period-suggestion" ? kShortTimeoutMs
                                                                                                               : kGetTimeoutMs;
    return runAsync([r] { return decodeReply(HttpClient::perform(r)); });
}

QCoro::Task<QJsonObject> EracRepository::getJson(QString path, Query query) const
{
    if (path != u"/erac/permissions") {
        QFuture<QJsonObject> reply = fetchFuture(path, query);
        co_await reply;
        co_return reply.result();
    }
    // Every user of one session shares one answer of the operator's e-invoice rights.
    const QString key = ZuvPermissionCache::key(m_baseUrl, m_authorization, m_firmId, m_posGod, QStringLiteral("erac"));
    // The loader holds a copy, since other callers may wait for the same answer after this
    // repository is gone.
    const EracRepository self = *this;
    QFuture<QJsonObject> shared = ZuvPermissionCache::load(key, [self, path, query] { return self.fetchFuture(path, query); });
    co_await shared;
    co_return shared.result();
}

// Posts a JSON body with the parameters in the URL. After the wait nothing of the object is read,
// so the reply may come when the repository no longer exists. A status outside 200 to 299, or a
// reply without "ok": true, throws.
QCoro::Task<QJsonObject> EracRepository::postJson(QString path, QJsonObject body, Query query) const
{
    HttpRequest r;
    r.method = "POST";
    r.url = uri(path, query);
    r.headers = headers(true);
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Starting and stopping a job gets 20 seconds; other posts, such as a rebuild or a storno, get
    // 180.
    r.timeoutMs = path.startsWith(QStringLiteral("/erac/sync-job/")) ? kJobPostTimeoutMs : kPostTimeoutMs;
    const HttpResponse reply = co_await performed(r);
    co_return decodeReply(reply);
}

// For replies that are not JSON: the body is returned as received and no "ok" is looked for, so
// the status alone decides between success and failure.
QCoro::Task<QByteArray> EracRepository::getBytes(QString path, Query query, int timeoutMs) const
{
    HttpRequest r;
    r.url = uri(path, query);
    r.headers = headers(false);
    r.timeoutMs = timeoutMs;
    const HttpResponse reply = co_await performed(r);
    if (reply.status < 200 || reply.status > 299)
        throw AppError(httpError(reply.status, reply.body));
    co_return reply.body;
}

// The local table is shared by whatever session has the database open. Calling this before reading
// or writing keeps the rows of another server, firm or year out of this session's register.
void EracRepository::requireLocal() const
{
    if (!LocalDb::instance().matchesSession(m_session))
        throw AppError(kForeignDatabase);
}

QCoro::Task<QString> EracRepository::operatorKomer() const
{
    try {
        const QJsonObject perms = co_await permissionSnapshot();
        co_return perms.value(QStringLiteral("komer")).toVariant().toString().trimmed();
    } catch (...) {
        co_return QString();
    }
}

// Reads the local table without asking for new changes. The database worker copies cells into
// batches, pool workers make them into rows, another worker groups the rows by identity, and the
// commercialist filter comes last. The row order set by the query runs through all these stages,
// because rows are addressed by their number in it.
QCoro::Task<QList<EracRow>> EracRepository::list(QString direction, bool includeBothSefEnvironments) const
{
    // The window that asked may close while the answer comes: the rest reads a copy of its own.
    const EracRepository self = *this;
    self.requireLocal();
    const QString komer = co_await self.operatorKomer();
    const QStringList index = indexFields(self.m_session);
    const QString where = boxWhere(direction);
    const std::shared_ptr<EracDocumentStore> store = self.documentStore();
    const QString environment = store->environment();
    // Makes a batch's records on the pool. The batch's rows share keys of its own: keys shared by
    // every thread would have their reference counts fought over by all the cores at once.
    QStringList identityNames{QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("id")};
    // The three names that list() reads itself come first; an index field that repeats one of them
    // is not added again, so each field has a single place in the batch's identity texts.
    for (const QString& f : index)
        if (!identityNames.contains(f))
            identityNames.append(f);
    QList<int> identityColumns;
    // A name that is not a local column gets -1 here and an empty text for each row below, which
    // keeps the places of the other fields unchanged.
    for (const QString& f : identityNames)
        identityColumns.append(int(eracLocalColumns().indexOf(f)));
    // Returns a future at once, so the database worker goes on reading while the batch is worked
    // on. The store and the environment are captured by value because the lambda runs on other
    // threads and possibly after list() has failed.
    const auto made = [store, environment, identityColumns](std::shared_ptr<LocalBatch> batch) {
        return runAsync([batch, store, environment, identityColumns] {
            QStringList names;
            for (const QString& name : eracLocalColumns())
                names.append(QString(name.constData(), name.size()));
            const QList<int> sorted = sortedOrder(names);
            batch->records.reserve(size_t(batch->rowCount()));
            batch->identity.reserve(size_t(batch->rowCount() * identityColumns.size()));
            for (qsizetype row = 0; row < batch->rowCount(); ++row) {
                batch->records.push_back(withLocalXmlSummary(EracRow::fromJson(batch->map(row, names, sorted)), *store, environment));
                for (int c : identityColumns)
                    batch->identity.push_back(c < 0 ? QString() : batch->text(row, c));
            }
            return batch;
        });
    };
    QFuture<LocalRows> reading = LocalDb::instance().run([where, komer, made](sql::Database& db) {
        LocalRows out;
        const QStringList& columns = eracLocalColumns();
        // Newest change first. The column "auto" decides between rows with equal stamps, so the
        // order is the same on each reading, and with it which row of a group comes first.
        sql::Statement st(
            db, QStringLiteral("SELECT %1 FROM erac WHERE %2 ORDER BY st_last DESC, dt_last DESC, auto DESC").arg(columns.join(u','), where));
        std::shared_ptr<LocalBatch> batch;
        qsizetype lastBytes = 0; // a batch's bytes, to size the next one
        while (st.step()) {
            if (!batch) {
                batch = std::make_shared<LocalBatch>();
                batch->columns = columns.size();
                batch->cells.reserve(size_t(LocalBatch::kRows * batch->columns));
                // Reserves the previous batch's size and an eighth more: after 800000 bytes the
                // next batch starts with room for 900000, which mostly spares the array from
                // growing cell by cell.
                batch->bytes.reserve(lastBytes + lastBytes / 8);
            }
            for (int i = 0; i < columns.size(); ++i) {
                const QByteArrayView v = st.utf8(i);
                // The start is taken before the bytes are appended, so it points at this cell's
                // first byte. The view belongs to the statement and is valid only until the next
                // step, hence the copy.
                batch->cells.push_back({batch->bytes.size(), v.isNull() ? -1 : v.size()});
                batch->bytes.append(v);
            }
            if (batch->rowCount() == LocalBatch::kRows) {
                lastBytes = batch->bytes.size();
                // The exchange leaves the local pointer null, so the next row opens a new batch
                // and this worker no longer touches the one handed over. 2500 rows make batches of
                // 1024, 1024 and 452, the last one added after the loop.
                out.batches.append(made(std::exchange(batch, nullptr)));
            }
        }
        if (batch)
            out.batches.append(made(std::move(batch)));
        // The partners are needed only for an operator with a commercialist code. If the table
        // "s_pp" does not exist the list stays empty, and filterByKomer then keeps no row for that
        // operator.
        if (!komer.isEmpty() && db.tableExists(QStringLiteral("s_pp")))
            for (const QStringList& r : db.query(QStringLiteral("SELECT pib, id FROM s_pp WHERE trim(komer) = ?"), {komer}))
                out.partners.append({r.value(0), r.value(1)});
        return out;
    });
    co_await reading;
    // Taken out of the futures, so that the batches are freed by the worker that used them last.
    LocalRows local = reading.takeResult();
    // Grouped by business identity on a worker once every batch is made (a conflict of posting
    // links fails the list); the rare identity of several rows is merged and made again here.
    QFuture<QList<EracRow>> listing = runAsync([pending = std::move(local.batches), index, identityNames, includeBothSefEnvironments, store, environment] {
        std::vector<std::shared_ptr<LocalBatch>> batches;
        // Taking a result waits for a batch that is still being made, and a failure in one batch
        // fails the whole list here. The batches stay in the order of the query.
        for (const QFuture<std::shared_ptr<LocalBatch>>& f : pending)
            batches.push_back(f.result());
        // Finds a row by its number in the whole list: row 2100 is in batch 2100 / 1024 = 2 at
        // place 2100 - 2048 = 52. This holds because each batch before the last is full.
        const auto at = [&batches](qsizetype row) -> std::pair<LocalBatch&, qsizetype> {
            return {*batches[size_t(row / LocalBatch::kRows)], row % LocalBatch::kRows};
        };
        const QStringList& names = eracLocalColumns();
        const qsizetype fields = identityNames.size();
        // Gives the grouping an identity field without building the row. With five fields, field 1
        // of the row at place 52 is entry 52 * 5 + 1 = 261. A name outside identityNames gives a
        // null text.
        const auto field = [&at, &identityNames, fields](qsizetype row, const QString& name) {
            const auto [batch, place] = at(row);
            const qsizetype f = identityNames.indexOf(name);
            return f < 0 ? QString() : batch.identity[size_t(place * fields + f)];
        };
        // Full batches are counted by their fixed size and the last by its rows: with 1024, 1024
        // and 452 that is 2 * 1024 + 452 = 2500.
        const qsizetype count = batches.empty() ? 0 : qsizetype(batches.size() - 1) * LocalBatch::kRows + batches.back()->rowCount();
        const QList<int> sorted = sortedOrder(names);
        QList<EracRow> kept;
        kept.reserve(count);
        const EracReplicaGroups groups = eracReplicaGroups(count, field, index);
        for (qsizetype g = 0; g < groups.first.size(); ++g) {
            // A merge keeps the first row's environment.
            const QString eserv = field(groups.first[g], QStringLiteral("eserv"));
            // With both environments wanted, rows marked "D" or "M" pass and others, such as
            // fiscal ones, do not. Otherwise the row must match the store's environment; when the
            // store has none recorded yet, no row is dropped here.
            if (includeBothSefEnvironments ? eserv != u"D" && eserv != u"M" : !environment.isEmpty() && eserv != environment)
                continue;
            const auto several = groups.several.constFind(g);
            if (several == groups.several.constEnd()) {
                const auto [batch, place] = at(groups.first[g]);
                // A group of one row takes the record its batch already made. Moving it out is
                // possible because each group is visited once and its record is not read again.
                kept.append(std::move(batch.records[size_t(place)]));
                continue;
            }
            // Several rows of one identity are merged from their column maps, not from the
            // finished records, so the merge sees the values as stored. The XML summary is applied
            // afterwards, because the merged row may have other gaps than its parts.
            QList<QVariantMap> same;
            for (qsizetype row : *several) {
                const auto [batch, place] = at(row);
                same.append(batch.map(place, names, sorted));
            }
            kept.append(withLocalXmlSummary(EracRow::fromJson(mergeEracReplicaRows(same)), *store, environment));
        }
        return kept;
    });
    co_await listing;
    // Only the batches were moved out of "local"; the partners are still in place. The result is
    // taken here, so a failure of the grouping worker surfaces at this point.
    co_return filterByKomer(listing.result(), komer, local.partners);
}

// Leaves an operator with a commercialist code the invoices of that code's partners. A row without
// a JBKJS passes on its PIB; one with a JBKJS must also match a partner's id under the same PIB.
// If PIB 123 is listed with id 555, a row 123 without JBKJS stays, 123 with 555 stays, and 123
// with 777 is dropped. An empty code means no filter.
QList<EracRow> EracRepository::filterByKomer(QList<EracRow> rows, const QString& komer, const QList<std::pair<QString, QString>>& partners)
{
    if (komer.isEmpty())
        return rows;
    QHash<QString, QSet<QString>> allowed;
    for (const auto& [pib, id] : partners) {
        const QString norm = komerNormPib(pib);
        // Partners whose PIB is blank are skipped. Several partners may share one PIB, so their
        // ids are collected in a set instead of overwriting each other.
        if (!norm.isEmpty())
            allowed[norm].insert(id.trimmed());
    }
    QList<EracRow> kept;
    for (const EracRow& row : rows) {
        const auto [pib, jbkjs] = partnerIdentity(row);
        if (!pib.isEmpty() && allowed.contains(pib) && (jbkjs.isEmpty() || allowed.value(pib).contains(jbkjs)))
            kept.append(row);
    }
    return kept;
}

namespace {

// A raw value under its upper-case name or its lower-case one (local rows), without building a
// map of lower-case keys for every listed row.
QString rawValue(const QVariantMap& raw, const QString& upper)
{
    const QString value = raw.value(upper).toString();
    return value.isEmpty() ? raw.value(upper.toLower()).toString() : value;
}

} // namespace

// Fills the gaps of a local row from its stored XML2, without asking the server. It is static and
// takes the store as a parameter because list() runs it on several pool threads at once. In each
// case where nothing can be added, the row comes back unchanged.
EracRow EracRepository::withLocalXmlSummary(const EracRow& row, const EracDocumentStore& store, const QString& storeEnvironment)
{
    if (row.invoiceId.trimmed().isEmpty())
        return row;
    const QString street = rawValue(row.raw, QStringLiteral("ADRESA"));
    // When the street, name, PIB, address, amount and payment reference are all present, the row
    // is returned before any file is read; in a long list this spares a read and a parse per row.
    if (!street.isEmpty() && !row.partnerName.trimmed().isEmpty() && !row.pib.trimmed().isEmpty()
        && !row.partnerAddress.trimmed().isEmpty() && row.totalAmount && !row.paymentReference().isEmpty())
        return row;
    QString environment = rawValue(row.raw, QStringLiteral("ESERV"));
    if (environment.isEmpty())
        environment = storeEnvironment;
    // The document is filed by environment, so without a definite "D" or "M" there is no place to
    // look. The store's own environment stands in only when the row has none at all.
    if (environment != u"D" && environment != u"M")
        return row;
    try {
        const std::optional<QByteArray> xml = store.read(row.direction, environment, row.invoiceId, QStringLiteral("xml2"));
        if (!xml)
            return row;
        const QVariantMap summary = ubl::summary(*xml, row.direction);
        if (summary.isEmpty())
            return row;
        const QString partner = summary.value(QStringLiteral("partner")).toString().trimmed();
        const QString pib = summary.value(QStringLiteral("pib")).toString().trimmed();
        const QString place = summary.value(QStringLiteral("partnerPlace")).toString().trimmed();
        // The row's own value stays unless it is blank and the document offers something: " " with
        // "Beograd" gives "Beograd", while " " with an empty text stays " ".
        const auto kept = [](const QString& own, const QString& found) { return own.trimmed().isEmpty() && !found.isEmpty() ? found : own; };
        QVariantMap raw = row.raw;
        // A local row keeps its column names in lower case, a server row in upper case.
        const auto put = [&raw](const QString& upper, const QVariant& value) {
            // Writing under the spelling the map already uses avoids a pair such as "adresa" and
            // "ADRESA" with different values, of which rawValue would return the upper-case one.
            raw.insert(raw.contains(upper.toLower()) ? upper.toLower() : upper, value);
        };
        if (street.isEmpty())
            put(QStringLiteral("ADRESA"), summary.value(QStringLiteral("partnerStreet")).toString());
        if (rawValue(row.raw, QStringLiteral("MESTO")).isEmpty())
            put(QStringLiteral("MESTO"), place);
        // Here the document comes first: its payment reference replaces the row's, and the row's
        // own is written under this key when the document has none.
        raw.insert(QStringLiteral("payment_reference"), summary.contains(QStringLiteral("payment_reference"))
                                                            ? summary.value(QStringLiteral("payment_reference")).toString()
                                                            : row.paymentReference());
        EracRow::Changes c;
        c.partnerName = kept(row.partnerName, partner);
        c.pib = kept(row.pib, pib);
        c.partnerAddress = kept(row.partnerAddress, place);
        c.totalAmount = row.totalAmount ? row.totalAmount : ubl::amountOf(summary.value(QStringLiteral("totalAmount")).toString());
        // The text of an amount that cannot be read is passed on only when the row has no amount
        // of its own; otherwise the row's amount is valid and the document's fault is of no
        // interest.
        if (!row.totalAmount)
            c.amountUnreadable = summary.value(QStringLiteral("amountUnreadable")).toString();
        c.raw = raw;
        return row.copyWith(c);
    } catch (const std::exception&) {
        // A damaged document costs its own row the additions and nothing more. Letting the
        // exception out would fail the whole batch and with it the list.
        return row;
    }
}

// Collects the pages of changes in memory and writes nothing, so a failure on a later page leaves
// the local table untouched. An empty "eserv" lets the server name its environment, and an empty
// "since" asks from the first change on. With 4500 rows and full pages the offsets are 0, 2000 and
// 4000.
QCoro::Task<EracRepository::Fetched> EracRepository::fetchReplicaRows(QString direction, QString eserv, QString since) const
{
    // Page after page outlives the window that asked when it closes: a copy asks for them.
    const EracRepository self = *this;
    Fetched out;
    int offset = 0;
    QString learned;
    const QString wantedBox = direction.trimmed().toUpper() == u"IN" ? QStringLiteral("I") : QStringLiteral("O");
    for (;;) {
        Query q{{QStringLiteral("direction"), direction}};
        // Without a requested environment, the one named by the first page is sent with the next
        // ones, which ties the whole fetch to a single environment.
        const QString env = eserv.isEmpty() ? learned : eserv;
        if (!env.isEmpty())
            q.append({QStringLiteral("eserv"), env});
        if (!since.isEmpty())
            q.append({QStringLiteral("dt_last"), since});
        q.append({QStringLiteral("offset"), QString::number(offset)});
        q.append({QStringLiteral("limit"), QString::number(kDeltaPageRows)});
        const QString path = QStringLiteral("/erac/delta");
        const QJsonObject page = co_await self.getJson(path, q);
        // Both members must be there with the right type. Reading a missing "has_more" as false
        // would pass a cut-off answer off as complete, and replaceLocalFromServer would then put
        // it in place of the full table.
        if (!page.value(QStringLiteral("items")).isArray() || !page.value(QStringLiteral("has_more")).isBool())
            throw AppError(QStringLiteral("Nepotpun ERAC odgovor. Lokalni keš je sačuvan."));
        const QJsonValue pageEnv = page.value(QStringLiteral("eserv"));
        // The environment must be "D" or "M" and the same on each page. A switch between two pages
        // would otherwise mix invoices of both environments in one result.
        if (!pageEnv.isString() || (pageEnv.toString() != u"D" && pageEnv.toString() != u"M")
            || (!out.eserv.isEmpty() && out.eserv != pageEnv.toString()))
            throw AppError(QStringLiteral("Promenjeno/neispravno SEF okruženje."));
        out.eserv = pageEnv.toString();
        for (const QJsonValue& v : page.value(QStringLiteral("items")).toArray()) {
            if (!v.isObject())
                throw AppError(QStringLiteral("Neispravan ERAC zapis."));
            const QJsonObject item = v.toObject();
            // The lower-case copy serves the checks, as the server's key names may come in either
            // case. The item itself is kept as received.
            QVariantMap lower;
            for (auto it = item.begin(); it != item.end(); ++it)
                lower.insert(it.key().toLower(), it.value().toVariant());
            // The value keeps its JSON type, because the check below asks for a text: an id sent
            // as the number 15 is refused, "15" is accepted.
            const QJsonValue id = item.contains(QStringLiteral("id")) ? item.value(QStringLiteral("id")) : QJsonValue::fromVariant(lower.value(QStringLiteral("id")));
            // One item of another box or environment fails the whole fetch. Skipping it would be
            // hidden from the caller, and keeping it would write a row outside the scope that
            // writeFetched replaces.
            if (lower.value(QStringLiteral("eserv")).toString() != out.eserv || lower.value(QStringLiteral("box")).toString() != wantedBox
                || !id.isString() || id.toString().isEmpty())
                throw AppError(QStringLiteral("ERAC zapis je van traženog obuhvata."));
            out.items.append(item);
        }
        if (!page.value(QStringLiteral("has_more")).toBool())
            co_return out;
        const QJsonValue next = page.value(QStringLiteral("next_offset"));
        // The next offset must be a whole number greater than the present one. An equal or smaller
        // one would fetch the same pages again without end, and a fraction has no row it could
        // stand for.
        if (!next.isDouble() || next.toDouble() != double(next.toInteger()) || next.toInteger() <= offset)
            throw AppError(QStringLiteral("Neispravan nastavak ERAC spiska."));
        offset = int(next.toInteger());
        learned = out.eserv;
    }
}

// Writes a finished fetch into the local table. "generation" is the database opening noted before
// the first request; it must still be the current one. A non-empty "replaceBox" first deletes that
// box, so that rows the server no longer has disappear.
QCoro::Task<void> EracRepository::writeFetched(Fetched fetched, quint64 generation, QString replaceBox) const
{
    // A firm, year or server switch while the pages were read leaves the table alone.
    const AppSession session = m_session;
    // The session alone is not enough: the database may have been closed and opened again for the
    // same firm while the pages came, and only the generation tells the two openings apart.
    const auto stillOurs = [session, generation] {
        return LocalDb::instance().matchesSession(session) && LocalDb::instance().openGeneration() == generation;
    };
    if (!stillOurs())
        throw AppError(kChangedContext);
    const QStringList index = indexFields(m_session);
    QFuture<void> writing = LocalDb::instance().run([fetched, index, stillOurs, replaceBox](sql::Database& db) {
        sql::Transaction tx(db);
        // Asked again on the database worker, because the database may have been switched between
        // the first check and the moment this work got its turn.
        if (!stillOurs())
            throw AppError(kChangedContext);
        // Limited to the fetched environment and one box, so the other direction and the other
        // environment keep their rows. It shares the transaction with the new rows: they are
        // committed together or not at all.
        if (!replaceBox.isEmpty())
            db.execute(QStringLiteral("DELETE FROM erac WHERE eserv = ? AND box = ?"), {fetched.eserv, replaceBox});
        applyEracLocalRows(db, fetched.items, index);
        tx.commit();
    });
    co_await writing;
    // The future has already finished, so this does not block. It rethrows an exception the worker
    // stored; a void future has no result whose reading would do so.
    writing.waitForFinished();
}

// Brings the server's changes since the newest local stamp into the table and returns just those
// rows, not the whole list. With an explicit "eserv" no stamp is looked up, so that environment is
// fetched from the beginning.
QCoro::Task<QList<EracRow>> EracRepository::pullChanges(QString direction, QString eserv) const
{
    // The window that asked may close while the changes come: the rest works on a copy of its own.
    const EracRepository self = *this;
    self.requireLocal();
    // Noted before the first wait, so that any later reopening of the database is seen by
    // writeFetched.
    const quint64 generation = LocalDb::instance().openGeneration();
    const QString where = boxWhere(direction);
    // The greatest change stamp of the rows of this direction in this session's environment:
    // rows of the other SEF environment (left from before a switch) would skip the changes the
    // server made since, and fiscal rows are no SEF changes at all. Without a recorded environment
    // either SEF environment counts.
    QString since;
    if (eserv.isEmpty())
    {
        const QString recorded = self.documentStore()->environment().trimmed().toUpper();
        // The recorded environment enters the SQL text only after it is found to be "D" or "M".
        // For received invoices and "D" the condition reads: box = 'I' AND eserv IN ('D').
        const QString environments = recorded == u"D" || recorded == u"M" ? QStringLiteral("'%1'").arg(recorded) : QStringLiteral("'D','M'");
        QFuture<QString> reading = LocalDb::instance().run([where, environments](sql::Database& db) {
            // A table without matching rows gives an empty text instead of NULL. fetchReplicaRows
            // then sends no "dt_last", and the first pull fetches the whole history.
            return db.scalar(QStringLiteral("SELECT COALESCE(MAX(dt_last), '') FROM erac WHERE %1 AND eserv IN (%2)").arg(where, environments))
                .trimmed();
        });
        co_await reading;
        since = reading.result();
    }
    const Fetched fetched = co_await self.fetchReplicaRows(direction, eserv, since);
    const QString replaceNoBox; // the changed rows go over their own, the rest stays
    co_await self.writeFetched(fetched, generation, replaceNoBox);
    co_return rowsOf(fetched.items);
}

// Fetches one direction from the first change on and puts it in place of the local rows. Deletion
// happens in writeFetched, after the last page was accepted. If the server answers with no items
// at all, the box ends up empty for that environment.
QCoro::Task<QList<EracRow>> EracRepository::replaceLocalFromServer(QString direction) const
{
    const QString d = direction.trimmed().toUpper();
    // Stricter than boxWhere, because the direction decides which rows get deleted: a misspelt one
    // must fail here and not count as "OUT".
    if (d != u"IN" && d != u"OUT")
        throw AppError(QStringLiteral("Neispravan smer ERAC."));
    // The window that asked may close while the rows come: the rest works on a copy of its own.
    const EracRepository self = *this;
    self.requireLocal();
    const quint64 generation = LocalDb::instance().openGeneration();
    // The environment the server answers with, from the first change on.
    const QString anyEnvironment;
    const QString fromTheStart;
    const Fetched fetched = co_await self.fetchReplicaRows(d, anyEnvironment, fromTheStart);

    const QString box = d == u"IN" ? QStringLiteral("I") : QStringLiteral("O");
    co_await self.writeFetched(fetched, generation, box);
    co_return rowsOf(fetched.items);
}

// The dates travel as URL parameters and the body is an empty object. The path's beginning gives
// the request the 20-second limit, which covers starting the job; its progress is asked through
// syncJobStatus with the job's id.
QCoro::Task<QJsonObject> EracRepository::startSyncJob(QDate from, QDate to) const
{
    return postJson(QStringLiteral("/erac/sync-job/start"), QJsonObject(),
                                {{QStringLiteral("date_from"), isoDate(from)}, {QStringLiteral("date_to"), isoDate(to)}});
}

QCoro::Task<QJsonObject> EracRepository::syncJobStatus(QString jobId) const
{
    return getJson(QStringLiteral("/erac/sync-job/status"), {{QStringLiteral("job_id"), jobId}});
}

QCoro::Task<QJsonObject> EracRepository::stopSyncJob(QString jobId) const
{
    return postJson(QStringLiteral("/erac/sync-job/stop"), QJsonObject(), {{QStringLiteral("job_id"), jobId}});
}

QCoro::Task<QJsonObject> EracRepository::syncPeriodSuggestion() const
{
    return getJson(QStringLiteral("/erac/sync-period-suggestion"));
}

// Asks for the period suggestion and drops the answer. What counts is whether it throws: a refusal
// by the server arrives as the AppError of decodeReply.
QCoro::Task<void> EracRepository::checkSyncAccess() const
{
    co_await syncPeriodSuggestion();
}

// Both dates are the same day, so the period is one day long, and "ALL" stands in place of a
// single direction. The path is not under "/erac/sync-job/", so the request may take up to 180
// seconds.
QCoro::Task<QJsonObject> EracRepository::rebuildDay(QDate day) const
{
    return postJson(QStringLiteral("/erac/rebuild-period"), QJsonObject(),
                                {{QStringLiteral("direction"), QStringLiteral("ALL")}, {QStringLiteral("date_from"), isoDate(day)},
                                 {QStringLiteral("date_to"), isoDate(day)}, {QStringLiteral("sync_working"), QStringLiteral("true")}});
}

// An action changes the invoice's state on the server, not in the local table. Pulling the row's
// direction afterwards brings the new state, and any other changes waiting there, into the list.
QCoro::Task<void> EracRepository::afterAction(EracRow row) const
{
    co_await pullChanges(row.direction);
}

// A refusal throws in postJson, so the pull that follows runs only after the server has accepted
// the action. The same order holds for cancel and acceptReject.
QCoro::Task<void> EracRepository::storno(EracRow row, QString comment, QString stornoNumber) const
{
    const QString path = QStringLiteral("/erac/storno");
    const QJsonObject body{{"invoice_id", row.invoiceId}, {"storno_number", stornoNumber}, {"comment", comment}};
    co_await postJson(path, body);
    co_await afterAction(row);
}

QCoro::Task<void> EracRepository::cancel(EracRow row, QString comment) const
{
    const QString path = QStringLiteral("/erac/cancel");
    const QJsonObject body{{"invoice_id", row.invoiceId}, {"comment", comment}};
    co_await postJson(path, body);
    co_await afterAction(row);
}

QCoro::Task<void> EracRepository::acceptReject(EracRow row, bool accepted, QString comment) const
{
    const QString path = QStringLiteral("/erac/accept-reject");
    const QJsonObject body{{"invoice_id", row.invoiceId}, {"accepted", accepted}, {"comment", comment}};
    co_await postJson(path, body);
    co_await afterAction(row);
}

QCoro::Task<QJsonObject> EracRepository::permissionSnapshot() const
{
    return getJson(QStringLiteral("/erac/permissions"));
}

namespace {

const QString kXml2Kind = QStringLiteral("xml2");

// The row's SEF environment as its raw map gives it (ESERV, else eserv), untrimmed.
QString rawEnvironment(const EracRow& row)
{
    // An "ESERV" that is present with an empty text still wins over "eserv"; this differs from
    // rawValue, which goes on to the lower-case name.
    const QVariant upper = row.raw.value(QStringLiteral("ESERV"));
    return (upper.isValid() && !upper.isNull() ? upper : row.raw.value(QStringLiteral("eserv"))).toString();
}

bool knownEnvironment(const QString& e)
{
    // Exact comparison: "d" or " D" is not known, and callers then turn to another source or give
    // up.
    return e == u"D" || e == u"M";
}

} // namespace

QFuture<QMap<QString, QString>> EracRepository::unitMeasureLabels(bool refresh) const
{
    return server::UnitMeasuresClient({m_baseUrl, m_firmId, m_posGod, m_authorization}).unitMeasureLabels(refresh);
}

// Handed out as a shared pointer, so a running load can keep the store while the repository that
// asked for it goes away.
std::shared_ptr<EracDocumentStore> EracRepository::documentStore() const
{
    return EracDocumentStore::forSession(m_session, {m_baseUrl, m_firmId, m_posGod});
}

// Lists the XML2 documents the server holds, a page at a time. With an invoice id it is narrowed
// to that invoice; an empty id leaves the parameter out and covers the direction.
QCoro::Task<QJsonObject> EracRepository::xml2Manifest(QString direction, QString invoiceId, int limit, int offset) const
{
    Query query{{QStringLiteral("direction"), direction}, {QStringLiteral("offset"), QString::number(offset)},
                {QStringLiteral("limit"), QString::number(limit)}};
    if (!invoiceId.isEmpty())
        query.append({QStringLiteral("invoice_id"), invoiceId});
    HttpRequest r;
    r.url = uri(QStringLiteral("/erac/xml2/manifest"), query);
    r.headers = headers(false);
    r.timeoutMs = kGetTimeoutMs;
    const HttpResponse reply = co_await performed(r);
    co_return decodeReply(reply);
}

// The loader behind the document store's entries. It is static and takes the repository by value,
// because the store calls it from a lambda that may outlive the object that made it.
QCoro::Task<QByteArray> EracRepository::remoteBytes(EracRepository self, QString path, Query query, bool detailError)
{
    HttpRequest r;
    r.url = self.uri(path, query);
    r.headers = self.headers(false);
    r.timeoutMs = path == u"/erac/xml2/file" ? 60000 : kPostTimeoutMs;
    const HttpResponse reply = co_await performed(r);
    if (path == u"/erac/xml2/file") {
        // Success is judged differently by path and flag: the XML2 file and requests with
        // "detailError" need exactly 200, the others accept 200 to 299. A 204 thus passes for an
        // attachment and fails for an XML. "detailError" also selects the server's own reason
        // instead of the raw body as the message.
        if (reply.status != 200)
            throw AppError(QStringLiteral("Preuzimanje XML2: HTTP %1").arg(reply.status));
    } else if (detailError ? reply.status != 200 : (reply.status < 200 || reply.status > 299)) {
        throw AppError(detailError ? httpError(reply.status, reply.body)
                                   : QStringLiteral("HTTP %1: ").arg(reply.status) + QString::fromUtf8(reply.body));
    }
    co_return reply.body;
}

// Fetches one document named by a manifest item. The digest goes both to the server, to name the
// wanted content, and to the store together with the size. The store decides whether the loader
// has to run.
QCoro::Task<QByteArray> EracRepository::downloadXml2Replica(QJsonObject item, std::shared_ptr<EracDocumentStore> store) const
{
    const auto text = [&item](const char* key) { return item.value(QLatin1String(key)).toVariant().toString(); };
    const QString direction = item.contains("direction") ? text("direction") : QStringLiteral("null");
    const QString eserv = item.contains("eserv") ? text("eserv") : QStringLiteral("null");
    const QString id = item.contains("id") ? text("id") : QStringLiteral("null");
    const QString sha = item.contains("sha256") ? text("sha256") : QStringLiteral("null");
    const qint64 size = qint64(item.value(QStringLiteral("size")).toDouble());
    const Query query{{QStringLiteral("direction"), direction}, {QStringLiteral("invoice_id"), id}, {QStringLiteral("sha256"), sha}};
    const EracRepository self = *this;
    const QString path = QStringLiteral("/erac/xml2/file");
    QCoro::Task<QByteArray> loading = store->load(direction, eserv, id, kXml2Kind,
        [self, path, query]() { return remoteBytes(self, path, query, false); }, sha, size);
    QByteArray bytes = co_await std::move(loading);
    co_return bytes;
}

// Finds the environment a document is filed under, from the cheapest source to the dearest: the
// row, the store's record, then the server. The server's answer is recorded in the store, so later
// rows without an environment need no request of their own.
QCoro::Task<QString> EracRepository::cacheEnvironment(EracRow row, std::shared_ptr<EracDocumentStore> store) const
{
    const QString raw = rawEnvironment(row);
    if (knownEnvironment(raw))
        co_return raw;
    const QString recorded = store->environment();
    if (!recorded.isEmpty())
        co_return recorded;
    // One item is enough, since only the manifest's "eserv" is read and its items are ignored.
    const QJsonObject manifest = co_await xml2Manifest(row.direction, row.invoiceId, 1);
    const QString asked = manifest.value(QStringLiteral("eserv")).toString();
    store->setEnvironment(asked);
    co_return asked;
}

// Both forms are asked from the server as kind "xml" and differ by the "original" parameter alone.
// In the store they are separate kinds, "xml" for the original and "xml2" for the reduced one, so
// that one form is never handed out for the other.
QCoro::Task<QByteArray> EracRepository::storedXml(EracRow row, bool original) const
{
    const std::shared_ptr<EracDocumentStore> store = documentStore();
    const QString environment = co_await cacheEnvironment(row, store);
    Query query{{QStringLiteral("direction"), row.direction}, {QStringLiteral("invoice_id"), row.invoiceId},
                {QStringLiteral("kind"), QStringLiteral("xml")}, {QStringLiteral("eserv"), environment}};
    if (original)
        query.append({QStringLiteral("original"), QStringLiteral("true")});
    const EracRepository self = *this;
    const QString path = QStringLiteral("/erac/document");
    QCoro::Task<QByteArray> loading = store->load(row.direction, environment, row.invoiceId,
        original ? QStringLiteral("xml") : kXml2Kind, [self, path, query]() { return remoteBytes(self, path, query, true); });
    QByteArray bytes = co_await std::move(loading);
    co_return bytes;
}

QCoro::Task<QByteArray> EracRepository::xmlBytes(EracRow row) const
{
    return storedXml(std::move(row), false);
}

QCoro::Task<QByteArray> EracRepository::originalXmlBytes(EracRow row) const
{
    return storedXml(std::move(row), true);
}

// SEF's PDF; when the server cannot draw it at first, it is asked for the XML once (which also
// lands in the legacy folder for the firm's own programs) and then for the PDF again.
QCoro::Task<QByteArray> EracRepository::remoteDocumentBytes(EracRepository self, EracRow row)
{
    // Both requests are built before the first wait, from the copies of the repository and row
    // that this coroutine owns.
    const auto ask = [&self, &row](const QString& kind) {
        HttpRequest r;
        r.url = self.uri(QStringLiteral("/erac/document"), {{QStringLiteral("direction"), row.direction},
                                                              {QStringLiteral("invoice_id"), row.invoiceId},
                                                              {QStringLiteral("kind"), kind}});
        r.headers = self.headers(false);
        r.timeoutMs = kPostTimeoutMs;
        return r;
    };
    const auto ok = [](const HttpResponse& r) { return r.status >= 200 && r.status <= 299; };
    const HttpRequest pdf = ask(QStringLiteral("pdf"));
    const HttpRequest xmlRequest = ask(QStringLiteral("xml"));
    HttpResponse reply = co_await performed(pdf);
    if (!ok(reply)) {
        const HttpResponse xml = co_await performed(xmlRequest);
        // If the XML fails as well, the PDF is not asked for again, and the error reported below
        // is that of the first PDF reply.
        if (ok(xml)) {
            // An empty body is not written, since it would leave an empty file in the legacy
            // folder. The path is also empty when no folder is set or the row has no invoice id;
            // the second PDF request is made in these cases too.
            const QString file = xml.body.isEmpty() ? QString() : self.localXmlFile(row, true, true);
            if (!file.isEmpty())
                writeFlushed(file, xml.body);
            reply = co_await performed(pdf);
        }
    }
    if (!ok(reply))
        throw AppError(QStringLiteral("HTTP %1: ").arg(reply.status) + QString::fromUtf8(reply.body));
    co_return reply.body;
}

// The environment is settled first because it is part of the store's key. The loader takes copies
// of the repository and the row, and with them the whole sequence of PDF, XML and PDF again.
QCoro::Task<QByteArray> EracRepository::pdfBytes(EracRow row) const
{
    const std::shared_ptr<EracDocumentStore> store = documentStore();
    const QString environment = co_await cacheEnvironment(row, store);
    const EracRepository self = *this;
    QCoro::Task<QByteArray> loading = store->load(row.direction, environment, row.invoiceId, QStringLiteral("pdf"),
        [self, row]() { return remoteDocumentBytes(self, row); });
    QByteArray bytes = co_await std::move(loading);
    co_return bytes;
}

QCoro::Task<QByteArray> EracRepository::attachmentBytes(EracRow row, EracAttachment attachment) const
{
    // An attachment whose content came embedded in the XML already carries its bytes; neither the
    // store nor the server is asked for it.
    if (attachment.bytes)
        co_return *attachment.bytes;
    const std::shared_ptr<EracDocumentStore> store = documentStore();
    const QString environment = co_await cacheEnvironment(row, store);
    const Query query{{QStringLiteral("direction"), row.direction}, {QStringLiteral("invoice_id"), row.invoiceId},
                      {QStringLiteral("index"), QString::number(attachment.index)}, {QStringLiteral("filename"), attachment.name}};
    const EracRepository self = *this;
    const QString path = QStringLiteral("/erac/attachment");
    QCoro::Task<QByteArray> loading = store->load(row.direction, environment, row.invoiceId,
        EracDocumentStore::attachmentKind(attachment.index, attachment.name),
        [self, path, query]() { return remoteBytes(self, path, query, false); });
    QByteArray bytes = co_await std::move(loading);
    co_return bytes;
}

bool EracRepository::hasLocalXml2(const EracRow& row) const
{
    return !xmlLocalPath(row).isEmpty();
}

// Answers from this device alone: unlike cacheEnvironment it does not ask the server, so an
// unknown environment gives an empty path. The store's environment stands in only for an empty one
// in the row. The direction must be exactly "IN" or "OUT".
QString EracRepository::xmlLocalPath(const EracRow& row) const
{
    const std::shared_ptr<EracDocumentStore> store = documentStore();
    QString environment = rawEnvironment(row);
    if (environment.isEmpty())
        environment = store->environment();
    if (!knownEnvironment(environment) || row.invoiceId.isEmpty() || (row.direction != u"IN" && row.direction != u"OUT"))
        return {};
    return store->localPath(row.direction, environment, row.invoiceId);
}

// The last three digits of the firm's id, padded with zeros: "00123" gives "F_123", "7" gives
// "F_007" and an id without digits "F_000". Firms whose ids end in the same three digits share a
// folder name.
QString EracRepository::firmFolder() const
{
    QString digits;
    for (const QChar c : m_firmId)
        if (c.isDigit())
            digits.append(c);
    return QStringLiteral("F_") + digits.right(3).rightJustified(3, u'0');
}

// Builds a document's path in one of two layouts. With zuvEracDir set to "/data", firm 00123, year
// 2025, a sent demo invoice and the safe id 55, it is /data/F_123/2025/Inbox/SEFD/XML/ID_Out_55
// and the extension. Otherwise eracXmlDir is used, as /data/00123/OUT_55. An empty result means
// that there is no such file and is not an error.
QString EracRepository::legacyFile(bool sent, bool demo, const QString& invoiceId, const QString& extension,
                                   bool createFolder) const
{
    QString base = m_session.zuvEracDir.trimmed();
    QString relative;
    QString name;
    if (!base.isEmpty()) {
        while (base.endsWith(u'\\') || base.endsWith(u'/'))
            base.chop(1);
        relative = QStringList{firmFolder(), m_posGod, QStringLiteral("Inbox"), demo ? QStringLiteral("SEFD") : QStringLiteral("SEF"),
                               QStringLiteral("XML")}.join(u'\\');
        name = QStringLiteral("ID_%1_%2").arg(sent ? QStringLiteral("Out") : QStringLiteral("In"), eracSafeInvoiceId(invoiceId));
    } else {
        base = m_session.eracXmlDir.trimmed();
        relative = m_firmId;
        name = (sent ? QStringLiteral("OUT_") : QStringLiteral("IN_")) + eracSafeInvoiceId(invoiceId);
    }
    // Stands before the first folder is made, so a missing setting or an id without usable
    // characters leaves nothing behind on disk.
    if (base.isEmpty() || eracSafeInvoiceId(invoiceId).isEmpty())
        return {};
    // The legacy programs name these folders in any letter case: existing ones are found as they
    // are on disk, missing ones are made as written.
    if (createFolder && !QDir().mkpath(base))
        throw AppError(QStringLiteral("Folder %1 ne može da se napravi.").arg(base));
    QString resolved = base;
    try {
        ZuvLegacyPath path(base);
        QString prefix;
        // Goes down one folder at a time: "prefix" is the path as the lookup takes it, "resolved"
        // the one on disk. If "inbox" exists where "Inbox" is wanted, the found spelling is used
        // and the next folder is looked for inside it.
        for (const QString& segment : relative.split(u'\\')) {
            prefix = prefix.isEmpty() ? segment : prefix + u'\\' + segment;
            if (const QString found = path.find(prefix).path; !found.isEmpty()) {
                resolved = found;
                continue;
            }
            resolved += u'/' + segment;
            // When only a path is wanted, the missing folder is added to the text and the walk
            // goes on; nothing is created.
            if (!createFolder)
                continue;
            if (!QDir().mkdir(resolved))
                throw AppError(QStringLiteral("Folder %1 ne može da se napravi.").arg(resolved));
            // The folder just made has to be visible to the lookups that follow, for the next
            // segment and for the file itself.
            path.invalidate();
        }
        // An existing file is used under the spelling it has on disk, so a rewrite replaces it
        // instead of putting a second file, differing in letter case, beside it.
        const QString existing = path.find(relative + u'\\' + name + extension).path;
        return existing.isEmpty() ? resolved + u'/' + name + extension : existing;
    } catch (const AppError&) {
        // A folder that could not be made must reach the caller with its message, and not turn
        // into the plain path returned by the handler below.
        throw;
    } catch (const std::exception&) {
        // A name the legacy rules refuse (a link or two names differing in case on the way):
        // the folder as written.
        return QDir(base).filePath(QString(relative).replace(u'\\', u'/') + u'/' + name + extension);
    }
}

QString EracRepository::localXmlFile(const EracRow& row, bool createFolder, bool reduced) const
{
    if (row.invoiceId.trimmed().isEmpty())
        return {};
    const bool sent = row.direction.trimmed().toUpper() == u"OUT";
    // Any environment other than "D", an empty one included, leads to the "SEF" folder. The value
    // is trimmed and put in upper case here, since rawEnvironment returns it as stored.
    const bool demo = rawEnvironment(row).trimmed().toUpper() == u"D";
    return legacyFile(sent, demo, row.invoiceId, reduced ? QStringLiteral(".xml2") : QStringLiteral(".xml"), createFolder);
}

// Puts the detail together in layers: the row as given, then what its XML says, then the server's
// newer values, and last the article codes of its lines. The document and the server reply may
// each be missing; the detail is then built from the other. Without the document there are no
// lines.
QCoro::Task<EracDetail> EracRepository::detail(bool force, EracRow row) const
{
    // The detail may close while its parts come: the rest works on a copy of its own.
    const EracRepository self = *this;
    EracDetail d;
    QByteArray xml;
    QString readFailure;
    try {
        // A forced refresh reads the XML2 from the server again, not from the store.
        const QString environment = rawEnvironment(row);
        if (force && knownEnvironment(environment) && !row.invoiceId.isEmpty() && (row.direction == u"IN" || row.direction == u"OUT"))
            self.documentStore()->invalidate(row.direction, environment, row.invoiceId);
        xml = co_await self.xmlBytes(row);
    } catch (const AppError& e) {
        // The failure is kept as text and not thrown, because the server's detail may still be
        // available; it is shown later as part of "ubl_warning".
        readFailure = e.message();
    }
    EracRow effective = row;
    if (!xml.isEmpty()) {
        const QVariantMap summary = ubl::summary(xml, row.direction);
        effective = ubl::mergeSummary(row, summary);
        d.partnerAddress = summary.value(QStringLiteral("partnerAddress")).toString().trimmed();
        d.references = ubl::references(xml);
        d.advances = ubl::advances(xml);
        d.amounts = ubl::amounts(xml, effective.currency);
        d.hasEmbeddedAttachments = ubl::hasEmbeddedAttachments(xml);
    }
    try {
        const QString path = QStringLiteral("/erac/detail");
        // The server is told to refresh its own data when no XML could be read or the user forced
        // it; otherwise it may answer from what it has.
        const Query query{{QStringLiteral("direction"), row.direction}, {QStringLiteral("invoice_id"), row.invoiceId},
                          {QStringLiteral("refresh"), xml.isEmpty() || force ? QStringLiteral("true") : QStringLiteral("false")}};
        const QJsonObject reply = co_await self.getJson(path, query);
        const QJsonObject item = reply.value(QStringLiteral("item")).toObject();
        if (!item.isEmpty()) {
            const EracRow s = EracRow::fromJson(item);
            // Without a document the server's row is taken whole. With one, the two are merged
            // field by field: a server value wins when it is not empty, and the document fills the
            // rest.
            if (xml.isEmpty()) {
                effective = s;
            } else {
                EracRow::Changes c;
                const auto take = [](const QString& server, const QString& own) { return server.isEmpty() ? own : server; };
                c.invoiceNo = take(s.invoiceNo, effective.invoiceNo);
                c.subject = take(s.subject, effective.subject);
                c.partnerName = take(s.partnerName, effective.partnerName);
                c.pib = take(s.pib, effective.pib);
                c.jbkjs = take(s.jbkjs, effective.jbkjs);
                c.issueDate = take(s.issueDate, effective.issueDate);
                c.dueDate = take(s.dueDate, effective.dueDate);
                c.currency = take(s.currency, effective.currency);
                c.comment = take(s.comment, effective.comment);
                c.totalAmount = s.totalAmount ? s.totalAmount : effective.totalAmount;
                // The server knows the state after an action; the row the dialog opened with may be older.
                if (!s.status.isEmpty()) {
                    // The status, its text and its times are taken together, so that a new status
                    // does not stand beside the time of an older one.
                    c.status = s.status;
                    c.statusText = s.statusText;
                    c.lastModified = s.lastModified;
                    c.statusTimestamp = s.statusTimestamp;
                    c.statusTimestampText = s.statusTimestampText;
                }
                QVariantMap raw;
                // Keys are compared without regard to letter case before the maps are joined. From
                // {"status": "A", "mesto": "X"} and the server's {"STATUS": "B"} comes {"STATUS":
                // "B", "mesto": "X"}; a plain merge would keep both spellings of the status.
                QSet<QString> itemKeys;
                for (auto it = item.begin(); it != item.end(); ++it)
                    itemKeys.insert(it.key().toUpper());
                for (auto it = effective.raw.begin(); it != effective.raw.end(); ++it)
                    if (!itemKeys.contains(it.key().toUpper()))
                        raw.insert(it.key(), it.value());
                for (auto it = item.begin(); it != item.end(); ++it)
                    raw.insert(it.key(), it.value().toVariant());
                c.raw = raw;
                effective = effective.copyWith(c);
            }
        }
        d.remote = reply.value(QStringLiteral("remote")).toObject();
        for (const QJsonValue& e : reply.value(QStringLiteral("events")).toArray())
            if (e.isObject())
                d.events.append(e.toObject());
        co_await self.pullChanges(row.direction);
    } catch (const AppError&) {
        // The detail still shows what the document says.
    }
    if (xml.isEmpty()) {
        // Tells the dialog why lines and references are missing. The amounts are then taken from
        // the row's total, which stands for both the amount with tax and the amount to pay.
        d.remote.insert(QStringLiteral("ubl_warning"),
                        (QStringLiteral("UBL/XML nije dostupan na SEF-u za ID ") + row.invoiceId + QStringLiteral(". ") + readFailure).trimmed());
        d.amounts.currency = effective.currency;
        d.amounts.taxInclusiveAmount = effective.totalAmount;
        d.amounts.payableAmount = effective.totalAmount;
    } else {
        if (force)
            co_await self.pullChanges(row.direction);
        const QList<EracLine> lines = ubl::lines(xml);
        // Mapped with the merged row, whose PIB and JBKJS may have come from the document or the
        // server and be missing in the row the dialog was opened with.
        d.lines = co_await self.resolveZuvMappings(effective, lines);
    }
    d.row = effective;
    co_return d;
}

// Adds the firm's own article codes to the lines of a received invoice; sent ones and empty lists
// are returned without a request. The server is asked once for all lines, and the ordinal ties its
// answers back to them. If the request fails, the lines come back as they were, so the detail
// still opens.
QCoro::Task<QList<EracLine>> EracRepository::resolveZuvMappings(EracRow row, QList<EracLine> lines) const
{
    if (row.direction.trimmed().toUpper() != u"IN" || lines.isEmpty())
        co_return lines;
    QJsonArray items;
    for (const EracLine& l : lines)
        items.append(QJsonObject{{"ordinal", l.ordinal}, {"sifra", l.value(QStringLiteral("sifra"))},
            {"barkod", l.value(QStringLiteral("barkod"))}, {"ean", l.value(QStringLiteral("standardna_sifra"))}});
    const QString path = QStringLiteral("/erac/zuv-map/resolve");
    const QJsonObject body{{"pib", row.pib}, {"jbkjs", row.jbkjs}, {"items", items}};
    QHash<int, QString> codes;
    try {
        const QJsonObject reply = co_await postJson(path, body);
        for (const QJsonValue& v : reply.value(QStringLiteral("items")).toArray()) {
            const QJsonObject o = v.toObject();
            bool ok = false;
            // Read through text, so the ordinal may arrive as 3 or as "3". An answer without a
            // usable ordinal or with a blank code is skipped, and its line keeps what it had.
            const int ordinal = o.value(QStringLiteral("ordinal")).toVariant().toString().toInt(&ok);
            const QString code = o.value(QStringLiteral("zuv_sifra")).toVariant().toString();
            if (ok && !code.trimmed().isEmpty())
                codes.insert(ordinal, code);
        }
    } catch (const AppError&) {
        co_return lines;
    }
    for (EracLine& l : lines)
        if (codes.contains(l.ordinal))
            l = l.withValue(QStringLiteral("zuv_sifra"), codes.value(l.ordinal));
    co_return lines;
}

// Sends the same "sifra", "barkod" and "ean" that resolveZuvMappings asks with, under the same PIB
// and JBKJS. The two must be changed together, or a saved code may not be found at the next
// opening.
QCoro::Task<void> EracRepository::saveZuvMapping(QString code, EracLine line, EracRow row) const
{
    const QString path = QStringLiteral("/erac/zuv-map/save");
    const QJsonObject item{{"sifra", line.value(QStringLiteral("sifra"))}, {"barkod", line.value(QStringLiteral("barkod"))},
        {"ean", line.value(QStringLiteral("standardna_sifra"))}, {"naziv", line.value(QStringLiteral("naziv"))},
        {"pakovanje", line.value(QStringLiteral("pakovanje"))}};
    const QJsonObject body{{"pib", row.pib}, {"jbkjs", row.jbkjs}, {"zuv_sifra", code}, {"item", item}};
    co_await postJson(path, body);
}

QCoro::Task<bool> EracRepository::currentCanPoveziArtikle() const
{
    // The session's right is a precondition: without it the server is not asked, and its answer
    // cannot grant the right.
    if (!m_canPoveziArtikle)
        co_return false;
    QJsonObject perms;
    try {
        perms = co_await permissionSnapshot();
    } catch (const AppError&) {
        // Without an answer the operator cannot be shown to have the right.
        co_return false;
    }
    QJsonValue v = perms.value(QStringLiteral("erac_povezi_artikle"));
    if (v.isUndefined())
        v = perms.value(QStringLiteral("ERAC_POVEZI_ARTIKLE"));
    // An answer without this key, or with null, does not take the right away; the session's own
    // right, checked above, then decides.
    if (v.isUndefined() || v.isNull())
        co_return true;
    // Compared as text, so that true, 1, "1" and "DA" all count as yes, while false, 0 and "N" do
    // not.
    const QString t = v.toVariant().toString().trimmed().toLower();
    static const QStringList yes{QString(), QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("d"),
        QStringLiteral("da"), QStringLiteral("yes"), QStringLiteral("y")};
    co_return yes.contains(t);
}

// ---- prepared drafts: each a call of EracPreparedDrafts ----

namespace {

// One operation of the drafts over the repository; the drafts live while it runs.
template <typename T, typename Call>
QCoro::Task<T> overDrafts(EracRepository repository, Call call)
{
    // The drafts object must live as long as its coroutine, which works through a pointer to it.
    // Holding it in this frame and waiting here ensures that; returning the task of a temporary
    // object directly would leave the task with a destroyed one.
    const EracPreparedDrafts drafts(std::move(repository));
    QCoro::Task<T> running = call(drafts);
    T value = co_await running;
    co_return value;
}

} // namespace

QCoro::Task<QList<EracPreparedRow>> EracRepository::preparedRows() const
{
    return overDrafts<QList<EracPreparedRow>>(*this, [](const EracPreparedDrafts& d) { return d.rows(); });
}

QCoro::Task<EracPreparedRow> EracRepository::updatePreparedCrf(EracPreparedRow row, QString crf) const
{
    return overDrafts<EracPreparedRow>(*this, [row, crf](const EracPreparedDrafts& d) { return d.updateCrf(row, crf); });
}

QCoro::Task<EracDetail> EracRepository::preparedDetail(EracPreparedRow row) const
{
    return overDrafts<EracDetail>(*this, [row](const EracPreparedDrafts& d) { return d.detail(row); });
}

QCoro::Task<QByteArray> EracRepository::preparedOriginalXmlBytes(EracPreparedRow row) const
{
    return overDrafts<QByteArray>(*this, [row](const EracPreparedDrafts& d) { return d.originalXmlBytes(row); });
}

QString EracRepository::preparedDraftDirectory() const
{
    // A temporary object is enough here, since the call finishes before the statement ends.
    return EracPreparedDrafts(*this).directory();
}

QString EracRepository::draftFirmFolder() const
{
    return EracPreparedDrafts(*this).firmFolder();
}

QCoro::Task<QJsonObject> EracRepository::sendPrepared(EracPreparedRow row) const
{
    return overDrafts<QJsonObject>(*this, [row](const EracPreparedDrafts& d) { return d.send(row); });
}

QCoro::Task<void> EracRepository::deletePrepared(EracPreparedRow row) const
{
    // Written out instead of using overDrafts, which keeps the result in a variable and so cannot
    // serve a task without one. The drafts object is held in the frame for the same reason as
    // there.
    const EracPreparedDrafts drafts(*this);
    QCoro::Task<void> deleting = drafts.remove(std::move(row));
    co_await deleting;
}

QCoro::Task<bool> EracRepository::preparedSendingEnabled() const
{
    return overDrafts<bool>(*this, [](const EracPreparedDrafts& d) { return d.sendingEnabled(); });
}

} // namespace zuv
