#include "erac/register/erac_repository.h"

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

constexpr int kGetTimeoutMs = 120000;
constexpr int kShortTimeoutMs = 15000;
constexpr int kPostTimeoutMs = 180000;
constexpr int kJobPostTimeoutMs = 20000;
constexpr int kDeltaPageRows = 2000;
constexpr int kSendTimeoutMs = 240000;
constexpr int kDeleteTimeoutMs = 90000;

const QString kChangedContext = QStringLiteral("Promenjen ERAC kontekst.");
const QString kForeignDatabase = QStringLiteral("Promenjen server, firma ili godina lokalne baze.");

QString authorizationOf(const QString& token)
{
    const QString t = token.trimmed();
    if (t.isEmpty() || t.toLower().startsWith(QStringLiteral("bearer ")))
        return t;
    return QStringLiteral("Bearer ") + t;
}

QJsonObject decodeReply(const HttpResponse& r)
{
    if (r.status < 200 || r.status > 299)
        throw AppError(EracRepository::httpError(r.status, r.body));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Server je vratio neispravan odgovor."));
    if (!doc.isObject())
        throw AppError(QStringLiteral("Server nije vratio JSON objekat."));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("ok")) != QJsonValue(true)) {
        const QJsonValue detail = o.value(QStringLiteral("detail"));
        throw AppError(detail.isString() ? detail.toString() : QStringLiteral("Operacija nije uspela."));
    }
    return o;
}

QString komerNormPib(const QString& value)
{
    QString t = value.trimmed().toUpper();
    if (t.startsWith(QStringLiteral("RS")))
        t = t.mid(2);
    t = t.section(u',', 0, 0);
    t = t.section(u' ', 0, 0);
    return t.trimmed();
}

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
    const QJsonObject o = QJsonDocument::fromJson(rawJson.trimmed().toUtf8()).object();
    if (o.isEmpty())
        return {pib, jbkjs};
    const bool out = row.direction.trimmed().toUpper() != u"IN";
    if (pib.isEmpty())
        pib = komerNormPib(firstRaw(o, out ? QStringList{"ReceiverVatNumber", "ReceiverPIB", "ReceiverPib", "CustomerVatNumber", "PartnerPib", "PartnerVatNumber", "PIB"}
                                           : QStringList{"SenderVatNumber", "SenderPIB", "SenderPib", "SupplierVatNumber", "PartnerPib", "PartnerVatNumber", "PIB"}));
    if (jbkjs.isEmpty())
        jbkjs = firstRaw(o, out ? QStringList{"ReceiverJBKJS", "ReceiverJbkjs", "CustomerJBKJS", "JBKJS", "Jbkjs"}
                                : QStringList{"SenderJBKJS", "SenderJbkjs", "SupplierJBKJS", "JBKJS", "Jbkjs"});
    return {pib, jbkjs};
}

QStringList indexFields(const AppSession& session)
{
    const auto defs = LocalDb::instance().schemaDefinitions(session.firmId());
    const TableDef* def = defs ? defs->find(QStringLiteral("erac")) : nullptr;
    return def ? def->firstIndexFields() : QStringList();
}

// The places of the names in their sorted order.
QList<int> sortedOrder(const QStringList& names)
{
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
        qsizetype start = 0;
        qsizetype size = -1; // -1: NULL
    };
    static constexpr qsizetype kRows = 1024;
    qsizetype columns = 0;
    QByteArray bytes;
    std::vector<Cell> cells; // row after row, `columns` each
    // Each row's record, made before the rows were grouped by identity (a row merged with others
    // is made again from the merged map), and the row's texts of the fields of its identity.
    std::vector<EracRow> records;
    std::vector<QString> identity;

    qsizetype rowCount() const { return columns ? qsizetype(cells.size()) / columns : 0; }
    // The cell as Statement::text reads it (NULL as a null QString).
    QString text(qsizetype row, qsizetype column) const
    {
        const Cell& c = cells[size_t(row * columns + column)];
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

QString EracRepository::httpError(int status, const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject() && doc.object().value(QStringLiteral("detail")).isString())
        return doc.object().value(QStringLiteral("detail")).toString();
    return QStringLiteral("Server je vratio grešku HTTP %1.").arg(status);
}

QString EracRepository::isoDate(const QDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, QChar(u'0')).arg(date.month(), 2, 10, QChar(u'0')).arg(date.day(), 2, 10, QChar(u'0'));
}

QString EracRepository::boxWhere(const QString& direction)
{
    return direction.trimmed().toUpper() == u"IN" ? QStringLiteral("box = 'I'") : QStringLiteral("box = 'O'");
}

QUrl EracRepository::uri(const QString& path, const Query& query) const
{
    QString base = m_baseUrl;
    if (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + path);
    QList<std::pair<QString, QString>> items{{QStringLiteral("firm_id"), m_firmId}, {QStringLiteral("pos_god"), m_posGod}};
    for (const auto& [key, value] : query) {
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
    url.setQuery(pairs.join(u'&'), QUrl::StrictMode);
    return url;
}

// One request on the thread pool, awaited here.
static QCoro::Task<HttpResponse> performed(HttpRequest r)
{
    QFuture<HttpResponse> sent = HttpClient::send(r);
    co_await sent;
    co_return sent.result();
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
    HttpRequest r;
    r.url = uri(path, query);
    r.headers = headers(false);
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
    const EracRepository self = *this;
    QFuture<QJsonObject> shared = ZuvPermissionCache::load(key, [self, path, query] { return self.fetchFuture(path, query); });
    co_await shared;
    co_return shared.result();
}

QCoro::Task<QJsonObject> EracRepository::postJson(QString path, QJsonObject body, Query query) const
{
    HttpRequest r;
    r.method = "POST";
    r.url = uri(path, query);
    r.headers = headers(true);
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.timeoutMs = path.startsWith(QStringLiteral("/erac/sync-job/")) ? kJobPostTimeoutMs : kPostTimeoutMs;
    const HttpResponse reply = co_await performed(r);
    co_return decodeReply(reply);
}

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

QCoro::Task<QList<EracRow>> EracRepository::list(QString direction, bool includeBothSefEnvironments) const
{
    requireLocal();
    const QString komer = co_await operatorKomer();
    const QStringList index = indexFields(m_session);
    const QString where = boxWhere(direction);
    const std::shared_ptr<EracDocumentStore> store = documentStore();
    const QString environment = store->environment();
    // Makes a batch's records on the pool. The batch's rows share keys of its own: keys shared by
    // every thread would have their reference counts fought over by all the cores at once.
    QStringList identityNames{QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("id")};
    for (const QString& f : index)
        if (!identityNames.contains(f))
            identityNames.append(f);
    QList<int> identityColumns;
    for (const QString& f : identityNames)
        identityColumns.append(int(eracLocalColumns().indexOf(f)));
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
        sql::Statement st(
            db, QStringLiteral("SELECT %1 FROM erac WHERE %2 ORDER BY st_last DESC, dt_last DESC, auto DESC").arg(columns.join(u','), where));
        std::shared_ptr<LocalBatch> batch;
        qsizetype lastBytes = 0; // a batch's bytes, to size the next one
        while (st.step()) {
            if (!batch) {
                batch = std::make_shared<LocalBatch>();
                batch->columns = columns.size();
                batch->cells.reserve(size_t(LocalBatch::kRows * batch->columns));
                batch->bytes.reserve(lastBytes + lastBytes / 8);
            }
            for (int i = 0; i < columns.size(); ++i) {
                const QByteArrayView v = st.utf8(i);
                batch->cells.push_back({batch->bytes.size(), v.isNull() ? -1 : v.size()});
                batch->bytes.append(v);
            }
            if (batch->rowCount() == LocalBatch::kRows) {
                lastBytes = batch->bytes.size();
                out.batches.append(made(std::exchange(batch, nullptr)));
            }
        }
        if (batch)
            out.batches.append(made(std::move(batch)));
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
        for (const QFuture<std::shared_ptr<LocalBatch>>& f : pending)
            batches.push_back(f.result());
        const auto at = [&batches](qsizetype row) -> std::pair<LocalBatch&, qsizetype> {
            return {*batches[size_t(row / LocalBatch::kRows)], row % LocalBatch::kRows};
        };
        const QStringList& names = eracLocalColumns();
        const qsizetype fields = identityNames.size();
        const auto field = [&at, &identityNames, fields](qsizetype row, const QString& name) {
            const auto [batch, place] = at(row);
            const qsizetype f = identityNames.indexOf(name);
            return f < 0 ? QString() : batch.identity[size_t(place * fields + f)];
        };
        const qsizetype count = batches.empty() ? 0 : qsizetype(batches.size() - 1) * LocalBatch::kRows + batches.back()->rowCount();
        const QList<int> sorted = sortedOrder(names);
        QList<EracRow> kept;
        kept.reserve(count);
        const EracReplicaGroups groups = eracReplicaGroups(count, field, index);
        for (qsizetype g = 0; g < groups.first.size(); ++g) {
            // A merge keeps the first row's environment.
            const QString eserv = field(groups.first[g], QStringLiteral("eserv"));
            if (includeBothSefEnvironments ? eserv != u"D" && eserv != u"M" : !environment.isEmpty() && eserv != environment)
                continue;
            const auto several = groups.several.constFind(g);
            if (several == groups.several.constEnd()) {
                const auto [batch, place] = at(groups.first[g]);
                kept.append(std::move(batch.records[size_t(place)]));
                continue;
            }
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
    co_return filterByKomer(listing.result(), komer, local.partners);
}

QList<EracRow> EracRepository::filterByKomer(QList<EracRow> rows, const QString& komer, const QList<std::pair<QString, QString>>& partners)
{
    if (komer.isEmpty())
        return rows;
    QHash<QString, QSet<QString>> allowed;
    for (const auto& [pib, id] : partners) {
        const QString norm = komerNormPib(pib);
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

EracRow EracRepository::withLocalXmlSummary(const EracRow& row, const EracDocumentStore& store, const QString& storeEnvironment)
{
    if (row.invoiceId.trimmed().isEmpty())
        return row;
    const QString street = rawValue(row.raw, QStringLiteral("ADRESA"));
    if (!street.isEmpty() && !row.partnerName.trimmed().isEmpty() && !row.pib.trimmed().isEmpty()
        && !row.partnerAddress.trimmed().isEmpty() && row.totalAmount && !row.paymentReference().isEmpty())
        return row;
    QString environment = rawValue(row.raw, QStringLiteral("ESERV"));
    if (environment.isEmpty())
        environment = storeEnvironment;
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
        const auto kept = [](const QString& own, const QString& found) { return own.trimmed().isEmpty() && !found.isEmpty() ? found : own; };
        QVariantMap raw = row.raw;
        // A local row keeps its column names in lower case, a server row in upper case.
        const auto put = [&raw](const QString& upper, const QVariant& value) {
            raw.insert(raw.contains(upper.toLower()) ? upper.toLower() : upper, value);
        };
        if (street.isEmpty())
            put(QStringLiteral("ADRESA"), summary.value(QStringLiteral("partnerStreet")).toString());
        if (rawValue(row.raw, QStringLiteral("MESTO")).isEmpty())
            put(QStringLiteral("MESTO"), place);
        raw.insert(QStringLiteral("payment_reference"), summary.contains(QStringLiteral("payment_reference"))
                                                            ? summary.value(QStringLiteral("payment_reference")).toString()
                                                            : row.paymentReference());
        EracRow::Changes c;
        c.partnerName = kept(row.partnerName, partner);
        c.pib = kept(row.pib, pib);
        c.partnerAddress = kept(row.partnerAddress, place);
        c.totalAmount = row.totalAmount ? row.totalAmount : ubl::amountOf(summary.value(QStringLiteral("totalAmount")).toString());
        if (!row.totalAmount)
            c.amountUnreadable = summary.value(QStringLiteral("amountUnreadable")).toString();
        c.raw = raw;
        return row.copyWith(c);
    } catch (const std::exception&) {
        return row;
    }
}

QCoro::Task<EracRepository::Fetched> EracRepository::fetchReplicaRows(QString direction, QString eserv, QString since) const
{
    Fetched out;
    int offset = 0;
    QString learned;
    const QString wantedBox = direction.trimmed().toUpper() == u"IN" ? QStringLiteral("I") : QStringLiteral("O");
    for (;;) {
        Query q{{QStringLiteral("direction"), direction}};
        const QString env = eserv.isEmpty() ? learned : eserv;
        if (!env.isEmpty())
            q.append({QStringLiteral("eserv"), env});
        if (!since.isEmpty())
            q.append({QStringLiteral("dt_last"), since});
        q.append({QStringLiteral("offset"), QString::number(offset)});
        q.append({QStringLiteral("limit"), QString::number(kDeltaPageRows)});
        const QString path = QStringLiteral("/erac/delta");
        const QJsonObject page = co_await getJson(path, q);
        if (!page.value(QStringLiteral("items")).isArray() || !page.value(QStringLiteral("has_more")).isBool())
            throw AppError(QStringLiteral("Nepotpun ERAC odgovor. Lokalni keš je sačuvan."));
        const QJsonValue pageEnv = page.value(QStringLiteral("eserv"));
        if (!pageEnv.isString() || (pageEnv.toString() != u"D" && pageEnv.toString() != u"M")
            || (!out.eserv.isEmpty() && out.eserv != pageEnv.toString()))
            throw AppError(QStringLiteral("Promenjeno/neispravno SEF okruženje."));
        out.eserv = pageEnv.toString();
        for (const QJsonValue& v : page.value(QStringLiteral("items")).toArray()) {
            if (!v.isObject())
                throw AppError(QStringLiteral("Neispravan ERAC zapis."));
            const QJsonObject item = v.toObject();
            QVariantMap lower;
            for (auto it = item.begin(); it != item.end(); ++it)
                lower.insert(it.key().toLower(), it.value().toVariant());
            const QJsonValue id = item.contains(QStringLiteral("id")) ? item.value(QStringLiteral("id")) : QJsonValue::fromVariant(lower.value(QStringLiteral("id")));
            if (lower.value(QStringLiteral("eserv")).toString() != out.eserv || lower.value(QStringLiteral("box")).toString() != wantedBox
                || !id.isString() || id.toString().isEmpty())
                throw AppError(QStringLiteral("ERAC zapis je van traženog obuhvata."));
            out.items.append(item);
        }
        if (!page.value(QStringLiteral("has_more")).toBool())
            co_return out;
        const QJsonValue next = page.value(QStringLiteral("next_offset"));
        if (!next.isDouble() || next.toDouble() != double(next.toInteger()) || next.toInteger() <= offset)
            throw AppError(QStringLiteral("Neispravan nastavak ERAC spiska."));
        offset = int(next.toInteger());
        learned = out.eserv;
    }
}

QCoro::Task<void> EracRepository::writeFetched(Fetched fetched, quint64 generation, QString replaceBox) const
{
    // A firm, year or server switch while the pages were read leaves the table alone.
    const AppSession session = m_session;
    const auto stillOurs = [session, generation] {
        return LocalDb::instance().matchesSession(session) && LocalDb::instance().openGeneration() == generation;
    };
    if (!stillOurs())
        throw AppError(kChangedContext);
    const QStringList index = indexFields(m_session);
    QFuture<void> writing = LocalDb::instance().run([fetched, index, stillOurs, replaceBox](sql::Database& db) {
        sql::Transaction tx(db);
        if (!stillOurs())
            throw AppError(kChangedContext);
        if (!replaceBox.isEmpty())
            db.execute(QStringLiteral("DELETE FROM erac WHERE eserv = ? AND box = ?"), {fetched.eserv, replaceBox});
        applyEracLocalRows(db, fetched.items, index);
        tx.commit();
    });
    co_await writing;
    writing.waitForFinished();
}

QCoro::Task<QList<EracRow>> EracRepository::pullChanges(QString direction, QString eserv) const
{
    requireLocal();
    const quint64 generation = LocalDb::instance().openGeneration();
    const QString where = boxWhere(direction);
    // The greatest change stamp of the rows of this direction in this session's environment:
    // rows of the other SEF environment (left from before a switch) would skip the changes the
    // server made since, and fiscal rows are no SEF changes at all. Without a recorded environment
    // either SEF environment counts.
    QString since;
    if (eserv.isEmpty())
    {
        const QString recorded = documentStore()->environment().trimmed().toUpper();
        const QString environments = recorded == u"D" || recorded == u"M" ? QStringLiteral("'%1'").arg(recorded) : QStringLiteral("'D','M'");
        QFuture<QString> reading = LocalDb::instance().run([where, environments](sql::Database& db) {
            return db.scalar(QStringLiteral("SELECT COALESCE(MAX(dt_last), '') FROM erac WHERE %1 AND eserv IN (%2)").arg(where, environments))
                .trimmed();
        });
        co_await reading;
        since = reading.result();
    }
    const Fetched fetched = co_await fetchReplicaRows(direction, eserv, since);
    const QString replaceNoBox; // the changed rows go over their own, the rest stays
    co_await writeFetched(fetched, generation, replaceNoBox);
    co_return rowsOf(fetched.items);
}

QCoro::Task<QList<EracRow>> EracRepository::replaceLocalFromServer(QString direction) const
{
    const QString d = direction.trimmed().toUpper();
    if (d != u"IN" && d != u"OUT")
        throw AppError(QStringLiteral("Neispravan smer ERAC."));
    requireLocal();
    const quint64 generation = LocalDb::instance().openGeneration();
    // The environment the server answers with, from the first change on.
    const QString anyEnvironment;
    const QString fromTheStart;
    const Fetched fetched = co_await fetchReplicaRows(d, anyEnvironment, fromTheStart);

    const QString box = d == u"IN" ? QStringLiteral("I") : QStringLiteral("O");
    co_await writeFetched(fetched, generation, box);
    co_return rowsOf(fetched.items);
}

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

QCoro::Task<void> EracRepository::checkSyncAccess() const
{
    co_await syncPeriodSuggestion();
}

QCoro::Task<QJsonObject> EracRepository::rebuildDay(QDate day) const
{
    return postJson(QStringLiteral("/erac/rebuild-period"), QJsonObject(),
                                {{QStringLiteral("direction"), QStringLiteral("ALL")}, {QStringLiteral("date_from"), isoDate(day)},
                                 {QStringLiteral("date_to"), isoDate(day)}, {QStringLiteral("sync_working"), QStringLiteral("true")}});
}

QCoro::Task<void> EracRepository::afterAction(const EracRow& row) const
{
    co_await pullChanges(row.direction);
}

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
    const QVariant upper = row.raw.value(QStringLiteral("ESERV"));
    return (upper.isValid() && !upper.isNull() ? upper : row.raw.value(QStringLiteral("eserv"))).toString();
}

bool knownEnvironment(const QString& e)
{
    return e == u"D" || e == u"M";
}

// Writes bytes to a file and flushes them to disk; the legacy programs read the file as it stands.
void writeFlushed(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw AppError(QStringLiteral("Fajl %1 ne može da se upiše: %2").arg(path, f.errorString()));
}

} // namespace

QFuture<QMap<QString, QString>> EracRepository::unitMeasureLabels(bool refresh) const
{
    return server::UnitMeasuresClient({m_baseUrl, m_firmId, m_posGod, m_authorization}).unitMeasureLabels(refresh);
}

std::shared_ptr<EracDocumentStore> EracRepository::documentStore() const
{
    return EracDocumentStore::forSession(m_session, {m_baseUrl, m_firmId, m_posGod});
}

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

QCoro::Task<QByteArray> EracRepository::remoteBytes(EracRepository self, QString path, Query query, bool detailError)
{
    HttpRequest r;
    r.url = self.uri(path, query);
    r.headers = self.headers(false);
    r.timeoutMs = path == u"/erac/xml2/file" ? 60000 : kPostTimeoutMs;
    const HttpResponse reply = co_await performed(r);
    if (path == u"/erac/xml2/file") {
        if (reply.status != 200)
            throw AppError(QStringLiteral("Preuzimanje XML2: HTTP %1").arg(reply.status));
    } else if (detailError ? reply.status != 200 : (reply.status < 200 || reply.status > 299)) {
        throw AppError(detailError ? httpError(reply.status, reply.body)
                                   : QStringLiteral("HTTP %1: ").arg(reply.status) + QString::fromUtf8(reply.body));
    }
    co_return reply.body;
}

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

QCoro::Task<QString> EracRepository::cacheEnvironment(EracRow row, std::shared_ptr<EracDocumentStore> store) const
{
    const QString raw = rawEnvironment(row);
    if (knownEnvironment(raw))
        co_return raw;
    const QString recorded = store->environment();
    if (!recorded.isEmpty())
        co_return recorded;
    const QJsonObject manifest = co_await xml2Manifest(row.direction, row.invoiceId, 1);
    const QString asked = manifest.value(QStringLiteral("eserv")).toString();
    store->setEnvironment(asked);
    co_return asked;
}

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
        if (ok(xml)) {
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

QString EracRepository::firmFolder() const
{
    QString digits;
    for (const QChar c : m_firmId)
        if (c.isDigit())
            digits.append(c);
    return QStringLiteral("F_") + digits.right(3).rightJustified(3, u'0');
}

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
        for (const QString& segment : relative.split(u'\\')) {
            prefix = prefix.isEmpty() ? segment : prefix + u'\\' + segment;
            if (const QString found = path.find(prefix).path; !found.isEmpty()) {
                resolved = found;
                continue;
            }
            resolved += u'/' + segment;
            if (!createFolder)
                continue;
            if (!QDir().mkdir(resolved))
                throw AppError(QStringLiteral("Folder %1 ne može da se napravi.").arg(resolved));
            path.invalidate();
        }
        const QString existing = path.find(relative + u'\\' + name + extension).path;
        return existing.isEmpty() ? resolved + u'/' + name + extension : existing;
    } catch (const AppError&) {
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
    const bool demo = rawEnvironment(row).trimmed().toUpper() == u"D";
    return legacyFile(sent, demo, row.invoiceId, reduced ? QStringLiteral(".xml2") : QStringLiteral(".xml"), createFolder);
}

QCoro::Task<EracDetail> EracRepository::detail(bool force, EracRow row) const
{
    EracDetail d;
    QByteArray xml;
    QString readFailure;
    try {
        // A forced refresh reads the XML2 from the server again, not from the store.
        const QString environment = rawEnvironment(row);
        if (force && knownEnvironment(environment) && !row.invoiceId.isEmpty() && (row.direction == u"IN" || row.direction == u"OUT"))
            documentStore()->invalidate(row.direction, environment, row.invoiceId);
        xml = co_await xmlBytes(row);
    } catch (const AppError& e) {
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
        const Query query{{QStringLiteral("direction"), row.direction}, {QStringLiteral("invoice_id"), row.invoiceId},
                          {QStringLiteral("refresh"), xml.isEmpty() || force ? QStringLiteral("true") : QStringLiteral("false")}};
        const QJsonObject reply = co_await getJson(path, query);
        const QJsonObject item = reply.value(QStringLiteral("item")).toObject();
        if (!item.isEmpty()) {
            const EracRow s = EracRow::fromJson(item);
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
                    c.status = s.status;
                    c.statusText = s.statusText;
                    c.lastModified = s.lastModified;
                    c.statusTimestamp = s.statusTimestamp;
                    c.statusTimestampText = s.statusTimestampText;
                }
                QVariantMap raw;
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
        co_await pullChanges(row.direction);
    } catch (const AppError&) {
        // The detail still shows what the document says.
    }
    if (xml.isEmpty()) {
        d.remote.insert(QStringLiteral("ubl_warning"),
                        (QStringLiteral("UBL/XML nije dostupan na SEF-u za ID ") + row.invoiceId + QStringLiteral(". ") + readFailure).trimmed());
        d.amounts.currency = effective.currency;
        d.amounts.taxInclusiveAmount = effective.totalAmount;
        d.amounts.payableAmount = effective.totalAmount;
    } else {
        if (force)
            co_await pullChanges(row.direction);
        const QList<EracLine> lines = ubl::lines(xml);
        d.lines = co_await resolveZuvMappings(effective, lines);
    }
    d.row = effective;
    co_return d;
}

QString crfValue(const QString& value)
{
    const QString v = value.trimmed().toUpper();
    return v == u"D" || v == u"N" ? v : QString();
}

QString crfLabel(const QString& value)
{
    const QString v = crfValue(value);
    return v == u"D" ? QStringLiteral("Da") : v == u"N" ? QStringLiteral("Ne") : QStringLiteral("? nedefinisano");
}

QCoro::Task<bool> EracRepository::preparedSendingEnabled() const
{
    const QString path = QStringLiteral("/erac/capabilities");
    const QJsonObject reply = co_await getJson(path);
    co_return reply.value(QStringLiteral("prepared_sending")) == QJsonValue(true);
}

namespace {

// What a draft's XML says of its buyer beyond the list summary: a budget user's number among the
// party's identifiers (4 to 8 digits, not the PIB) and the amount to pay as written.
struct DraftFacts
{
    QString jbkjsCandidate;
    QString payableText;
    QString typeCode; // InvoiceTypeCode, else CreditNoteTypeCode, directly under the root
};

QString localNameOf(const pugi::xml_node& n)
{
    const QString name = QString::fromUtf8(n.name());
    return name.section(u':', -1);
}

pugi::xml_node firstNamed(const pugi::xml_node& below, const QString& name)
{
    for (pugi::xml_node n = below.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (localNameOf(n) == name)
            return n;
        if (const pugi::xml_node found = firstNamed(n, name))
            return found;
    }
    return {};
}

DraftFacts draftFacts(const QByteArray& xml)
{
    DraftFacts facts;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size())))
        return facts;
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_node customer = firstNamed(root, QStringLiteral("AccountingCustomerParty"));
    pugi::xml_node party = firstNamed(customer ? customer : root, QStringLiteral("Party"));
    if (!party)
        party = customer;
    static const QRegularExpression budgetNumber(QStringLiteral("^(?:JBKJS:)?([0-9]{4,8})$"));
    QString pib;
    const std::function<void(const pugi::xml_node&)> walk = [&](const pugi::xml_node& n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const QString name = localNameOf(c);
            const QString text = QString::fromUtf8(c.child_value()).trimmed();
            if (!text.isEmpty()) {
                if (name == u"CompanyID" && pib.isEmpty()) {
                    pib = text;
                } else if (name == u"ID" && text != pib && facts.jbkjsCandidate.isEmpty()) {
                    const auto m = budgetNumber.match(text);
                    if (m.hasMatch())
                        facts.jbkjsCandidate = m.captured(1);
                }
            }
            walk(c);
        }
    };
    if (party)
        walk(party);
    for (const char* name : {"InvoiceTypeCode", "CreditNoteTypeCode"})
        for (pugi::xml_node c = root.first_child(); c && facts.typeCode.isEmpty(); c = c.next_sibling())
            if (c.type() == pugi::node_element && localNameOf(c) == QLatin1String(name))
                facts.typeCode = QString::fromUtf8(c.child_value()).trimmed();
    if (const pugi::xml_node payable = firstNamed(root, QStringLiteral("PayableAmount")))
        facts.payableText = QString::fromUtf8(payable.child_value()).trimmed();
    return facts;
}

// The CRF choices of drafts without a server record, from file name to "D", "N" or "" (not
// chosen); a state that cannot be read counts as empty.
QMap<QString, QString> readPreparedCrfState(const QString& path)
{
    QMap<QString, QString> state;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return state;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return state;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString v = it.value().toVariant().toString().trimmed().toUpper();
        if (v.isEmpty() || v == u"D" || v == u"N")
            state.insert(it.key(), v);
    }
    return state;
}

// Written beside and then moved onto the state file, so that a failed write leaves the old one.
void writePreparedCrfState(const QString& path, const QMap<QString, QString>& state)
{
    QJsonObject o;
    for (auto it = state.begin(); it != state.end(); ++it)
        o.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // The list is read every few seconds: a state that says this already is left as it is.
    if (QFile current(path); current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return;
    const QString temporary = path + QStringLiteral(".tmp");
    writeFlushed(temporary, bytes);
    if (QFile::exists(path) && !QFile::remove(path))
        throw AppError(QStringLiteral("Fajl %1 ne može da se zameni.").arg(path));
    if (!QFile::rename(temporary, path))
        throw AppError(QStringLiteral("Fajl %1 ne može da se upiše.").arg(path));
}

QByteArray readAllOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Fajl %1 ne može da se pročita: %2").arg(path, f.errorString()));
    return f.readAll();
}

qint64 sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// The digest of a file in the draft folder, computed again only when its size or time changed:
// the list is refreshed every few seconds and a draft may carry megabytes of attachments.
QString fileDigest(const QString& path)
{
    struct Known
    {
        qint64 size = -1;
        QDateTime modified;
        QString sha256;
    };
    static QHash<QString, Known> known;
    const QFileInfo info(path);
    Known& k = known[path];
    if (k.size == info.size() && k.modified == info.lastModified() && !k.sha256.isEmpty())
        return k.sha256;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    k = {info.size(), info.lastModified(), QString::fromLatin1(hash.result().toHex())};
    return k.sha256;
}

void removeDraftFiles(const QString& xmlPath)
{
    for (const QString& path : {xmlPath, xmlPath + u'2'})
        if (QFileInfo::exists(path))
            QFile::remove(path);
}

} // namespace

QString EracPreparedRow::partnerDisplay() const
{
    QString identity = pib.trimmed();
    if (!identity.isEmpty() && !jbkjs.trimmed().isEmpty())
        identity += u':' + jbkjs.trimmed();
    if (identity.isEmpty())
        return partnerName.trimmed();
    return partnerName.trimmed().isEmpty() ? identity : identity + QStringLiteral(", ") + partnerName.trimmed();
}

QString EracPreparedRow::subject() const
{
    static const QHash<QString, QString> kinds{{QStringLiteral("380"), QStringLiteral("Račun")}, {QStringLiteral("381"), QStringLiteral("Odobrenje")},
        {QStringLiteral("383"), QStringLiteral("Zaduženje")}, {QStringLiteral("386"), QStringLiteral("Račun za avans")}};
    const QString code = typeCode.trimmed();
    const QString name = kinds.value(code);
    if (code.isEmpty())
        return name;
    return (u'(' + code + QStringLiteral(") ") + name).trimmed();
}

QString EracRepository::draftFirmFolder() const
{
    QString digits;
    for (const QChar c : m_firmId)
        if (c.isDigit())
            digits += c;
    return digits.rightJustified(5, u'0');
}

QString EracRepository::preparedDraftDirectory() const
{
    QString base = m_session.eracDraftXmlDir.trimmed();
    while (base.endsWith(u'\\') || base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        throw AppError(QStringLiteral("U ROZERAD.INI nedostaje [GENERAL] erac_draft_xml_dir."));
    const QString folder = base + u'/' + draftFirmFolder();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Folder %1 ne može da se napravi.").arg(QDir::toNativeSeparators(folder)));
    return folder;
}

QCoro::Task<QList<EracPreparedRow>> EracRepository::preparedRows() const
{
    const QString folder = preparedDraftDirectory();
    const QString statePath = folder + u'/' + QLatin1String(kPreparedStateName);
    const QString draftsPath = QStringLiteral("/erac/drafts");
    const QJsonObject listed = co_await getJson(draftsPath);
    // The server's names in its order; a name that is not a plain ".xml" file name is listed as
    // unreadable and never used as a path ("../x.xml" never becomes "x.xml").
    struct Listed
    {
        QString name;
        QString sha256;
        QJsonObject record;
        bool plain = false;
    };
    QList<Listed> drafts;
    QSet<QString> plainNames;
    for (const QJsonValue& v : listed.value(QStringLiteral("drafts")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject entry = v.toObject();
        Listed d{entry.value(QStringLiteral("filename")).toVariant().toString(), entry.value(QStringLiteral("sha256")).toString(),
            entry.value(QStringLiteral("erac")).toObject()};
        if (d.name.isEmpty())
            continue;
        const std::optional<QString> name = preparedXmlName(d.name);
        d.plain = name && *name == d.name;
        if (d.plain)
            plainNames.insert(d.name);
        drafts.append(d);
    }
    // The folder follows the server: what it no longer lists goes, the CRF state stays.
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        if (name == QLatin1String(kPreparedStateName))
            continue;
        const QString xmlName = name.endsWith(QLatin1String(".xml2"), Qt::CaseInsensitive) ? name.chopped(1) : name;
        if (!plainNames.contains(xmlName))
            QFile::remove(info.filePath());
    }
    for (const Listed& d : std::as_const(drafts)) {
        if (!d.plain)
            continue;
        const QString xmlPath = dir.filePath(d.name);
        const QString copyPath = xmlPath + u'2';
        // Without a digest (an older server) a draft on disk is taken as it is.
        const bool stale = sizeOf(xmlPath) == 0 || (!d.sha256.isEmpty() && fileDigest(xmlPath) != d.sha256.toLower());
        QByteArray xml;
        if (stale) {
            HttpRequest r;
            r.url = uri(QStringLiteral("/erac/drafts/file"), {{QStringLiteral("filename"), d.name}});
            r.headers = headers(false);
            r.timeoutMs = kPostTimeoutMs;
            const HttpResponse reply = co_await performed(r);
            if (reply.status < 200 || reply.status > 299)
                throw AppError(QStringLiteral("Ne mogu da preuzmem pripremljeni XML %1: HTTP %2").arg(d.name).arg(reply.status));
            writeFlushed(xmlPath, reply.body);
            // The copy belongs to the download it was made from.
            if (QFileInfo::exists(copyPath))
                QFile::remove(copyPath);
            xml = reply.body;
        }
        if (sizeOf(copyPath) == 0)
            writeFlushed(copyPath, ubl::withoutAttachments(stale ? xml : readAllOf(xmlPath)));
    }
    const QMap<QString, QString> state = readPreparedCrfState(statePath);

    std::sort(drafts.begin(), drafts.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    QList<EracPreparedRow> rows;
    QHash<QString, QJsonObject> records;
    QHash<QString, QString> candidates;
    for (const Listed& d : std::as_const(drafts)) {
        EracPreparedRow row;
        row.fileName = d.name;
        if (!d.plain) {
            row.error = QStringLiteral("Neispravan XML");
            rows.append(row);
            continue;
        }
        const QString xmlPath = dir.filePath(d.name);
        row.file = sizeOf(xmlPath + u'2') > 0 ? xmlPath + u'2' : xmlPath;
        QByteArray xml;
        try {
            xml = readAllOf(row.file);
        } catch (const AppError& e) {
            row.error = e.message();
        }
        const QVariantMap summary = ubl::summary(xml, QStringLiteral("OUT"));
        if (summary.isEmpty() || summary.contains(QStringLiteral("amountUnreadable"))) {
            // Shown as the posting reader would refuse it, never with a total it would not read.
            if (row.error.isEmpty())
                row.error = ubl::unreadable(xml);
            if (row.error.isEmpty())
                row.error = QStringLiteral("Nije pronađen UBL Invoice/CreditNote.");
            rows.append(row);
            continue;
        }
        row.readable = true;
        row.number = summary.value(QStringLiteral("invoiceNo")).toString();
        row.partnerName = summary.value(QStringLiteral("partner")).toString();
        row.pib = komerNormPib(summary.value(QStringLiteral("pib")).toString());
        row.issueDate = summary.value(QStringLiteral("issueDate")).toString();
        row.currency = summary.value(QStringLiteral("currency")).toString();
        if (summary.contains(QStringLiteral("totalAmount")))
            row.payableAmount = ubl::amountOf(summary.value(QStringLiteral("totalAmount")).toString());
        row.supplyDate = summary.value(QStringLiteral("supplyDate")).toString();
        row.place = summary.value(QStringLiteral("partnerPlace")).toString();
        const DraftFacts facts = draftFacts(xml);
        row.payableText = facts.payableText;
        row.typeCode = facts.typeCode;
        candidates.insert(row.fileName, facts.jbkjsCandidate);
        if (!d.record.isEmpty()) {
            records.insert(row.fileName, d.record);
            row.autoNumber = d.record.value(QStringLiteral("auto")).toVariant().toInt();
        }
        rows.append(row);
    }
    // The buyer: the server's record of the draft decides; without one the local partner of that
    // PIB whose JBKJS the draft names, else the partner of the PIB.
    struct Buyer
    {
        QString jbkjs;
        QString crf;
        QString name;
    };
    QList<std::tuple<QString, QString, QString>> wanted; // file, PIB, candidate
    for (const EracPreparedRow& r : rows)
        if (r.readable && !r.pib.isEmpty() && !records.contains(r.fileName))
            wanted.append({r.fileName, r.pib, candidates.value(r.fileName)});
    QHash<QString, Buyer> buyers;
    if (!wanted.isEmpty() && LocalDb::instance().matchesSession(m_session)) {
        QFuture<QHash<QString, Buyer>> reading = LocalDb::instance().run([wanted](sql::Database& db) {
            QHash<QString, Buyer> out;
            if (!db.tableExists(QStringLiteral("s_pp")))
                return out;
            for (const auto& [file, pib, candidate] : wanted) {
                QList<QStringList> found;
                if (!candidate.isEmpty())
                    found = db.query(QStringLiteral("SELECT id, crf, naziv FROM s_pp WHERE trim(pib) = ? AND trim(id) = ? LIMIT 1"), {pib, candidate});
                if (found.isEmpty())
                    found = db.query(QStringLiteral("SELECT id, crf, naziv FROM s_pp WHERE trim(pib) = ? LIMIT 1"), {pib});
                if (!found.isEmpty())
                    out.insert(file, {found[0].value(0).trimmed(), found[0].value(1).trimmed(), found[0].value(2).trimmed()});
            }
            return out;
        });
        co_await reading;
        buyers = reading.result();
    }
    for (EracPreparedRow& r : rows) {
        if (!r.readable)
            continue;
        if (records.contains(r.fileName)) {
            const QJsonObject record = records.value(r.fileName);
            r.jbkjs = record.value(QStringLiteral("jbkjs")).toString().trimmed();
            const QString pib = komerNormPib(record.value(QStringLiteral("pib")).toString());
            if (!pib.isEmpty())
                r.pib = pib;
            const QString name = record.value(QStringLiteral("naziv")).toString().trimmed();
            if (!name.isEmpty())
                r.partnerName = name;
            r.crf = r.jbkjs.isEmpty() ? QString() : crfValue(record.value(QStringLiteral("crf")).toString());
            continue;
        }
        const Buyer buyer = buyers.value(r.fileName);
        r.jbkjs = buyer.jbkjs;
        if (!buyer.name.isEmpty())
            r.partnerName = buyer.name;
        if (r.jbkjs.isEmpty())
            continue;
        // A choice the user made wins over the partner's usual one, also when it was "not chosen".
        r.crf = crfValue(state.contains(r.fileName) ? state.value(r.fileName) : buyer.crf);
    }
    // Choices of drafts no longer listed are forgotten.
    QMap<QString, QString> kept;
    for (const EracPreparedRow& r : std::as_const(rows))
        if (state.contains(r.fileName))
            kept.insert(r.fileName, state.value(r.fileName));
    writePreparedCrfState(statePath, kept);
    co_return rows;
}

QCoro::Task<QByteArray> EracRepository::preparedOriginalXmlBytes(EracPreparedRow row) const
{
    if (!row.readable)
        throw AppError(row.error.isEmpty() ? QStringLiteral("Neispravan XML") : row.error);
    const QString xmlPath = QDir(preparedDraftDirectory()).filePath(row.fileName);
    if (sizeOf(xmlPath) > 0)
        co_return readAllOf(xmlPath);
    HttpRequest r;
    r.url = uri(QStringLiteral("/erac/drafts/file"), {{QStringLiteral("filename"), row.fileName}});
    r.headers = headers(false);
    r.timeoutMs = kPostTimeoutMs;
    const HttpResponse reply = co_await performed(r);
    if (reply.status < 200 || reply.status > 299 || reply.body.isEmpty())
        throw AppError(QStringLiteral("Ne mogu da preuzmem izvorni pripremljeni XML sa servera: HTTP %1").arg(reply.status));
    writeFlushed(xmlPath, reply.body);
    co_return readAllOf(xmlPath);
}

QCoro::Task<EracDetail> EracRepository::preparedDetail(EracPreparedRow row) const
{
    const QByteArray xml = co_await preparedOriginalXmlBytes(row);
    const QVariantMap summary = ubl::summary(xml, QStringLiteral("OUT"));
    if (summary.isEmpty())
        throw AppError(QStringLiteral("Nije pronađen UBL Invoice/CreditNote."));
    EracRow draft;
    draft.direction = QStringLiteral("OUT");
    draft.jbkjs = row.jbkjs;
    draft.raw.insert(QStringLiteral("DRAFT"), true);
    EracDetail d;
    d.row = ubl::mergeSummary(draft, summary);
    d.partnerAddress = summary.value(QStringLiteral("partnerAddress")).toString().trimmed();
    d.references = ubl::references(xml);
    d.advances = ubl::advances(xml);
    d.amounts = ubl::amounts(xml, d.row.currency);
    d.hasEmbeddedAttachments = ubl::hasEmbeddedAttachments(xml);
    d.lines = ubl::lines(xml);
    co_return d;
}

QCoro::Task<QJsonObject> completeAcceptedEracSend(QJsonObject reply, std::function<QCoro::Task<void>()> followUp)
{
    QString failure;
    try {
        QCoro::Task<void> running = followUp();
        co_await running;
    } catch (const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        failure = app ? app->message() : QString::fromUtf8(e.what());
    }
    if (failure.isNull())
        co_return reply;
    QJsonArray warnings = reply.value(QStringLiteral("warnings")).toArray();
    warnings.append(QStringLiteral("SEF je prihvatio dokument. Naknadna lokalna obrada nije završena: ") + failure);
    reply.insert(QStringLiteral("warnings"), warnings);
    co_return reply;
}

QCoro::Task<EracPreparedRow> EracRepository::updatePreparedCrf(EracPreparedRow row, QString crf) const
{
    if (row.jbkjs.trimmed().isEmpty() || !row.readable)
        co_return row;
    const QString choice = crfValue(crf);
    if (row.autoNumber < 1) {
        const QString statePath = preparedDraftDirectory() + u'/' + QLatin1String(kPreparedStateName);
        QMap<QString, QString> state = readPreparedCrfState(statePath);
        state.insert(row.fileName, choice);
        writePreparedCrfState(statePath, state);
        row.crf = choice;
        co_return row;
    }
    // The record's number names the draft; its file name lets an older server find it too.
    const QString path = QStringLiteral("/erac/prepared/crf");
    const QJsonObject body{{"auto", row.autoNumber}, {"filename", row.fileName}, {"crf", choice}};
    const QJsonObject reply = co_await postJson(path, body);
    const QJsonValue item = reply.value(QStringLiteral("item"));
    if (!item.isObject())
        throw AppError(QStringLiteral("Server nije vratio izmenjeni CRF."));
    row.crf = crfValue(item.toObject().value(QStringLiteral("crf")).toString());
    co_return row;
}

QCoro::Task<QJsonObject> EracRepository::sendPrepared(EracPreparedRow row) const
{
    if (!row.readable)
        throw AppError(row.error.isEmpty() ? QStringLiteral("Neispravan XML") : row.error);
    if (!row.jbkjs.isEmpty() && crfValue(row.crf).isEmpty())
        throw AppError(QStringLiteral("CRF nije definisan. Izaberite Da ili Ne pre slanja budžetskom korisniku."));
    // The firm's legacy programs read a copy of every sent invoice; it is fetched before sending,
    // so that a draft that cannot be read is not sent without it.
    QByteArray legacyCopy;
    if (!m_session.zuvEracDir.trimmed().isEmpty())
        legacyCopy = co_await preparedOriginalXmlBytes(row);
    const QByteArray boundary = "zuvEracSend" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    QByteArray body;
    const auto field = [&](const QByteArray& name, const QString& value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    };
    field("crf", !row.jbkjs.isEmpty() && row.crf == u"D" ? QStringLiteral("D") : QStringLiteral("N"));
    field("draft_filename", row.fileName);
    body += "--" + boundary + "--\r\n";
    HttpRequest r;
    r.method = "POST";
    r.url = uri(QStringLiteral("/erac/draft/send"));
    r.headers = headers(false);
    r.headers.append(qMakePair(QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary));
    r.body = body;
    r.timeoutMs = kSendTimeoutMs;
    const HttpResponse reply = co_await performed(r);
    if (reply.status < 200 || reply.status > 299)
        throw AppError(httpError(reply.status, reply.body));
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    if (o.value(QStringLiteral("ok")) != QJsonValue(true))
        throw AppError(o.value(QStringLiteral("detail")).isString() ? o.value(QStringLiteral("detail")).toString() : QStringLiteral("Slanje nije uspelo."));
    const QString id = o.value(QStringLiteral("invoice_id")).toVariant().toString().trimmed();
    if (id.isEmpty())
        throw AppError(QStringLiteral("SEF nije vratio ID poslatog dokumenta."));
    QJsonObject accepted = o;
    accepted.insert(QStringLiteral("invoice_id"), id);
    // SEF has the invoice by now: a copy that cannot be written or a draft that cannot be removed
    // must not turn the sending into a failure the user would repeat; the user is told of it.
    const EracRepository self = *this;
    const bool demo = o.value(QStringLiteral("eserv")).toString().trimmed().toUpper() == u"D";
    const QString fileName = row.fileName;
    QCoro::Task<QJsonObject> completing = completeAcceptedEracSend(accepted, [self, demo, id, legacyCopy, fileName]() -> QCoro::Task<void> {
        if (!legacyCopy.isEmpty())
            writeFlushed(self.legacyFile(true, demo, id, QStringLiteral(".xml"), true), legacyCopy);
        self.forgetPreparedLocally(fileName);
        co_return;
    });
    const QJsonObject completed = co_await completing;
    co_return completed;
}

QCoro::Task<void> EracRepository::deletePrepared(EracPreparedRow row) const
{
    if (!row.readable)
        throw AppError(QStringLiteral("Neispravan XML se ne briše."));
    HttpRequest r;
    r.method = "DELETE";
    r.url = uri(QStringLiteral("/erac/drafts"), {{QStringLiteral("filename"), row.fileName}});
    r.headers = headers(false);
    r.timeoutMs = kDeleteTimeoutMs;
    const HttpResponse reply = co_await performed(r);
    if (reply.status < 200 || reply.status > 299)
        throw AppError(QStringLiteral("HTTP %1: ").arg(reply.status) + QString::fromUtf8(reply.body));
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    if (o.value(QStringLiteral("ok")) != QJsonValue(true) || o.value(QStringLiteral("deleted")) != QJsonValue(true)
        || o.value(QStringLiteral("filename")).toString() != row.fileName)
        throw AppError(QStringLiteral("Server nije potvrdio brisanje izabranog XML fajla."));
    forgetPreparedLocally(row.fileName);
}

void EracRepository::forgetPreparedLocally(const QString& fileName) const
{
    const QString folder = preparedDraftDirectory();
    removeDraftFiles(QDir(folder).filePath(fileName));
    const QString statePath = folder + u'/' + QLatin1String(kPreparedStateName);
    QMap<QString, QString> state = readPreparedCrfState(statePath);
    if (state.remove(fileName) > 0)
        writePreparedCrfState(statePath, state);
}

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
    if (v.isUndefined() || v.isNull())
        co_return true;
    const QString t = v.toVariant().toString().trimmed().toLower();
    static const QStringList yes{QString(), QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("d"),
        QStringLiteral("da"), QStringLiteral("yes"), QStringLiteral("y")};
    co_return yes.contains(t);
}

} // namespace zuv
