/*
 * Keeps a local copy of the server's register in the table zeva_cache and passes register, sending
 * and draft requests on to the server. Public calls copy the repository into a lambda for
 * runAsync, so a job doesn't depend on the caller's object staying alive. Network work happens in
 * that job, while cache access goes through LocalDb::run to the database thread, with the job
 * waiting for the result. The environment comes from loadContext and has to be stored with
 * setEserv before syncFromServer or the count methods can work. syncFromServer replaces one
 * environment's rows, loadLocalRows filters them for display, and the sifoj updates change the
 * server and the cache.
 */
#include "zeva/zeva_repository.h"

#include "app/local_db/local_db.h"
#include "platform/zuv_async.h"
#include "app/session/app_session.h"
#include "platform/app_error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrl>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace zuv {

using server::HttpResponse;
using server::ApiQuery;

namespace {

const QString kNoEnv = QStringLiteral("Nije potvrđeno ZEVA okruženje.");
const QString kNoDb = QStringLiteral("LocalDb nije inicijalizovan");
// The rowid gets its own name so that localSifojNow can update exactly the rows it selected. The
// environment is not filtered here because it sits inside raw_json; callers that need it check the
// parsed row.
const QString kAllRows = QStringLiteral("SELECT rowid AS cache_rowid, * FROM zeva_cache WHERE firm_id = ? AND pos_god = ?");

// Reads the whole result into memory as text values keyed by column name, so no statement is left
// open once it returns. The args must stand in the order of the question marks.
QList<QVariantMap> queryMaps(sql::Database& db, const QString& sqlText, const QVariantList& args)
{
    sql::Statement st(db, sqlText);
    st.bindAll(args);
    QList<QVariantMap> rows;
    while (st.step()) {
        QVariantMap row;
        for (int i = 0; i < st.columnCount(); ++i)
            row.insert(st.columnName(i), st.text(i));
        rows.append(row);
    }
    return rows;
}

QString jsonText(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// Rows of the firm and year in one environment, read on the database thread.
QList<ZevaRow> envRows(sql::Database& db, const QString& firmId, const QString& posGod, const QString& eserv)
{
    QList<ZevaRow> rows;
    for (const QVariantMap& stored : queryMaps(db, kAllRows, {firmId, posGod})) {
        ZevaRow row = ZevaRow::fromDbRow(stored);
        // The environment is read from the row's parsed JSON, so the firm's whole year is parsed
        // even when few rows match.
        if (ZevaRow::first(row.raw, {QStringLiteral("ESERV")}) == eserv)
            rows.append(std::move(row));
    }
    return rows;
}

// Size of a row set and its greatest dtLast, which stays empty for an empty set.
struct Counts
{
    int count = 0;
    QString maxDtLast;
};

Counts countsOf(const QList<ZevaRow>& rows)
{
    Counts c;
    c.count = int(rows.size());
    // This is a text comparison, character by character: "2024-02-01" beats "2024-01-31" because
    // the first difference is 2 against 1.
    for (const ZevaRow& r : rows)
        c.maxDtLast = std::max(c.maxDtLast, r.dtLast);
    return c;
}

// Downloads of the register are numbered when they are asked for. A download writes the replica
// only when no download asked for later has written it already, so two overlapping downloads
// that finish in the wrong order never put the older register over the newer one.
std::atomic<quint64> g_syncIssued{0};

// The newest download written per replica (local database opening, firm, year, environment);
// read and changed only on the local database's thread.
QHash<QString, quint64>& syncWritten()
{
    static QHash<QString, quint64> written;
    return written;
}

// Runs fn on the database thread and blocks until it has finished, which is why localSifojNow can
// capture its locals by reference. It must not be called from the database thread, which would
// then wait for itself. fn has to return a value, since result() does not exist for a void future.
template <typename Fn>
auto onDb(Fn fn)
{
    LocalDb& local = LocalDb::instance();
    if (!local.isOpen())
        throw AppError(kNoDb);
    return local.run(std::move(fn)).result();
}

} // namespace

// Firm, year and token are taken from the session once, here. An empty baseUrl selects the
// session's own work server.
ZevaRepository::ZevaRepository(const AppSession& session, const QString& baseUrl)
    : ApiClient(baseUrl.isEmpty() ? session.displayWorkServerUrl() : baseUrl)
    , m_firmId(session.firmId())
    , m_posGod(session.displayPosGod())
    , m_token(session.bearerToken())
{
}

// Returns a copy made under the lock, so the caller can use the text while another thread sets a
// new value.
QString ZevaRepository::eserv() const
{
    QMutexLocker lock(m_mutex.get());
    return *m_eserv;
}

void ZevaRepository::setEserv(const QString& value)
{
    QMutexLocker lock(m_mutex.get());
    *m_eserv = value;
}

// Stops work that depends on the environment before it reads or downloads anything. loadLocalRows
// makes its own check because its query may name the environment itself.
QString ZevaRepository::requireEserv() const
{
    const QString e = eserv();
    if (e.isEmpty())
        throw AppError(kNoEnv);
    return e;
}

// Pads with zeros, so 5 March 2024 gives "2024-03-05" in every locale. The fixed width lets
// loadLocalRows compare dates as plain text. An invalid date becomes "0000-00-00", as QDate
// reports zero for its parts.
QString ZevaRepository::dateParam(const QDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, QChar(u'0')).arg(date.month(), 2, 10, QChar(u'0')).arg(date.day(), 2, 10, QChar(u'0'));
}

// Firm and year come first and the call's own parameters follow. Entries are appended without a
// check for repeated names.
ApiQuery ZevaRepository::firmQuery(ApiQuery rest) const
{
    ApiQuery q{{QStringLiteral("firm_id"), m_firmId}, {QStringLiteral("pos_god"), m_posGod}};
    q.append(rest);
    return q;
}

// The status is judged before the body is parsed, so an error page that is not JSON still reaches
// the operator as "HTTP 500: ..." with its text. The body is filled in last, so a "%1" inside it
// stays as it is. Broken JSON and a top-level array both count as not being an object.
QJsonObject ZevaRepository::replyObject(const HttpResponse& reply, const QString& notObjectText)
{
    if (!isSuccess(reply.status))
        throw server::ApiRequestError(QStringLiteral("HTTP %1: %2").arg(reply.status).arg(QString::fromUtf8(reply.body)));
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject())
        throw server::ApiInvalidReply(notObjectText);
    return doc.object();
}

// Stricter than replyObject: "ok" must be the JSON value true. A missing "ok", the text "true" or
// the number 1 all read as false here. The server's "detail" becomes the error text when it is
// present and not null.
QJsonObject ZevaRepository::okObject(const HttpResponse& reply, const QString& api)
{
    const QJsonObject o = replyObject(reply, QStringLiteral("API ") + api + QStringLiteral(" nije vratio JSON objekat"));
    if (o.value(QStringLiteral("ok")).toBool())
        return o;
    const QJsonValue detail = o.value(QStringLiteral("detail"));
    if (!detail.isUndefined() && !detail.isNull())
        throw server::ApiRequestError(valueText(detail));
    throw server::ApiRequestError(QStringLiteral("API ") + api + QStringLiteral(" ok=false"));
}

// The key is the field list of the first index in the firm's "zeva" table definition. A missing
// definition and an empty list end in the same error as a key containing "auto" in any letter
// case, so callers get a usable list or an exception.
QStringList ZevaRepository::businessKey() const
{
    const auto defs = LocalDb::instance().schemaDefinitions(m_firmId);
    const TableDef* def = defs ? defs->find(QStringLiteral("zeva")) : nullptr;
    const QStringList key = def ? def->firstIndexFields() : QStringList();
    if (key.isEmpty() || key.contains(QStringLiteral("auto"), Qt::CaseInsensitive))
        throw AppError(QStringLiteral("Nedostaje prvi poslovni ključ ZEVA tabele."));
    return key;
}

// Asks the server which environment applies and accepts just "D" or "M" after trimming, with "ok"
// true. The answer is returned and not stored; the caller has to pass it to setEserv. Here the
// status must be exactly 200, not merely a success code.
QFuture<QString> ZevaRepository::loadContext() const
{
    const ZevaRepository self = *this;
    return runAsync([self] {
        const HttpResponse r = self.request("GET", QStringLiteral("/zeva/context"), self.firmQuery(), A, self.m_token,
                                            std::nullopt, kContextSeconds);
        if (r.status != 200)
            throw server::ApiRequestError(QStringLiteral("HTTP %1: provera ZEVA okruženja nije uspela.").arg(r.status));
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        if (!doc.isObject())
            throw server::ApiInvalidReply(QStringLiteral("Server je vratio neispravan odgovor."));
        const QString env = valueText(doc.object().value(QStringLiteral("eserv"))).trimmed();
        if (!okIsTrue(doc.object()) || (env != u"D" && env != u"M"))
            throw AppError(QStringLiteral("Neispravno ZEVA okruženje."));
        return env;
    });
}

// Counts by parsing the cached rows, since SQL alone doesn't see the environment in kAllRows. An
// environment that was never set is an error, not a count of zero.
QFuture<int> ZevaRepository::getLocalCount() const
{
    const ZevaRepository self = *this;
    return runAsync([self] {
        const QString env = self.requireEserv();
        return onDb([f = self.m_firmId, y = self.m_posGod, env](sql::Database& db) { return countsOf(envRows(db, f, y, env)).count; });
    });
}

// Gives empty text when the environment has no cached rows.
QFuture<QString> ZevaRepository::getMaxDtLast() const
{
    const ZevaRepository self = *this;
    return runAsync([self] {
        const QString env = self.requireEserv();
        return onDb([f = self.m_firmId, y = self.m_posGod, env](sql::Database& db) { return countsOf(envRows(db, f, y, env)).maxDtLast; });
    });
}

namespace {

// The downloaded register rows and each one's JSON as stored. A large download is read in a few
// threads at once, each row on its own; any element that is not an object fails the whole download.
// Each row also goes through `check` (when given); what it throws for the first row in the list
// that fails it is returned, to be raised where the caller's order of checks puts it.
std::exception_ptr readDownloadedRows(const QJsonArray& list, QList<ZevaRow>& rows, QStringList& rawTexts,
                                      const std::function<void(const ZevaRow&)>& check)
{
    const qsizetype n = list.size();
    // Both lists get their full size before any thread starts. The threads then write to separate
    // indexes and nothing is reallocated. The lists must not be copied while threads run, because
    // a shared QList would detach on the next write.
    rows.resize(n);
    rawTexts.resize(n);
    const auto readRange = [&](qsizetype from, qsizetype to, std::exception_ptr& checkFailed) {
        for (qsizetype i = from; i < to; ++i) {
            const QJsonValue v = list.at(i);
            if (!v.isObject())
                throw server::ApiInvalidReply(QStringLiteral("Neispravan ZEVA zapis. Lokalni keš je sačuvan."));
            const QJsonObject o = v.toObject();
            rows[i] = ZevaRow::fromServerJson(o.toVariantMap());
            rawTexts[i] = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
            // A failed check does not stop the reading: a later element that is not an object must
            // still fail the whole download first. After the first failure in a part, its
            // remaining rows are read without being checked.
            if (check && !checkFailed) {
                try {
                    check(rows[i]);
                } catch (...) {
                    checkFailed = std::current_exception();
                }
            }
        }
    };
    constexpr qsizetype kRowsPerThread = 4000;
    // Each full 4000 rows allow one thread, between one and four and no more than the machine
    // suggests. With 10001 rows and enough cores, 10001 / 4000 gives 2 threads and the chunk is
    // (10001 + 1) / 2 = 5001. The parts are 0 to 5001 and 5001 to 10001, the second end being cut
    // from 10002 by std::min. An empty list still gets one thread with nothing to do.
    const qsizetype threads = std::clamp<qsizetype>(n / kRowsPerThread, 1, std::clamp(QThread::idealThreadCount(), 1, 4));
    const qsizetype chunk = (n + threads - 1) / threads;
    // One slot per part, so the threads store their failures without a lock.
    std::vector<std::exception_ptr> failed(static_cast<size_t>(threads));
    std::vector<std::exception_ptr> checkFailed(static_cast<size_t>(threads));
    const auto readPart = [&](qsizetype t) {
        // An exception leaving a std::thread would end the program, so it is kept here and raised
        // again after the join.
        try {
            readRange(std::min(n, t * chunk), std::min(n, (t + 1) * chunk), checkFailed[size_t(t)]);
        } catch (...) {
            failed[size_t(t)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (qsizetype t = 1; t < threads; ++t)
        workers.emplace_back(readPart, t);
    // The calling thread reads the first part itself, so a small download starts no extra thread.
    readPart(0);
    for (std::thread& w : workers)
        w.join();
    // The slots are read after all joins, when no thread writes to them any more. Parts follow the
    // order of the list, so the first filled slot belongs to the earliest failing row. Unreadable
    // rows are raised here, ahead of any failed check.
    for (const std::exception_ptr& e : failed) {
        if (e)
            std::rethrow_exception(e);
    }
    for (const std::exception_ptr& e : checkFailed) {
        if (e)
            return e;
    }
    return {};
}

} // namespace

QFuture<ZevaSyncResult> ZevaRepository::syncFromServer() const
{
    const ZevaRepository self = *this;
    return runAsync([self] {
        LocalDb& local = LocalDb::instance();
        if (!local.isOpen())
            throw AppError(kNoDb);
        // Noted before the request, so that a database closed and opened again during the download
        // is recognised by checkOpen.
        const quint64 generation = local.openGeneration();
        const QString env = self.requireEserv();
        // The number is taken before the request goes out, so it reflects the order of asking and
        // not of arrival. Counting starts at 1, which leaves 0 to mean that nothing has been
        // written yet.
        const quint64 download = ++g_syncIssued;
        // The generation is part of the key, so the numbers noted for an earlier opening of the
        // database do not hold back writes to the present one.
        const QString replica = QStringLiteral("%1|%2|%3|%4").arg(generation).arg(self.m_firmId, self.m_posGod, env);
        const HttpResponse r = self.request("GET", QStringLiteral("/sifarnici"), self.firmQuery({{QStringLiteral("table"), QStringLiteral("zeva")}}),
                                            A | K, self.m_token, std::nullopt, kDownloadSeconds);
        const QJsonObject o = replyObject(r, QStringLiteral("API nije vratio JSON objekat"));
        if (!o.value(QStringLiteral("ok")).toBool()) {
            const QJsonValue detail = o.value(QStringLiteral("detail"));
            throw server::ApiRequestError(detail.isUndefined() || detail.isNull() ? QStringLiteral("API ok=false") : valueText(detail));
        }
        // The reply must name the environment the download was started for. A missing or non-text
        // value reads as empty and is refused too, before the cache is touched.
        if (o.value(QStringLiteral("eserv")).toString() != env)
            throw AppError(QStringLiteral("Promenjeno ZEVA okruženje tokom sinhronizacije."));
        const QJsonValue data = o.value(QStringLiteral("data"));
        if (!data.isArray())
            throw server::ApiInvalidReply(QStringLiteral("API odgovor nema data listu"));
        // Every row needs the business key and this environment; the rows are checked as they are
        // read, and the failures are raised in the order the checks come: the list, the open
        // database, the key, then the first row that fails.
        std::optional<QStringList> key;
        std::exception_ptr keyFailed;
        // A missing key is held back instead of raised, because a malformed list has to be
        // reported first. Without a key the rows are read unchecked, since checkRow dereferences
        // it.
        try {
            key = self.businessKey();
        } catch (...) {
            keyFailed = std::current_exception();
        }
        const std::function<void(const ZevaRow&)> checkRow = [&key, &env](const ZevaRow& row) {
            // Called for its exception alone; the identity it returns is not used.
            row.replicaIdentity(*key);
            if (ZevaRow::first(row.raw, {QStringLiteral("ESERV")}) != env)
                throw AppError(QStringLiteral("ZEVA snimak sadrži drugo okruženje. Lokalni keš je sačuvan."));
        };
        const std::function<void(const ZevaRow&)> noCheck;
        QList<ZevaRow> rows;
        QStringList rawTexts;
        const std::exception_ptr rowFailed = readDownloadedRows(data.toArray(), rows, rawTexts, key ? checkRow : noCheck);
        // Runs twice: once before the write is queued and again on the database thread, because
        // the firm can be changed while the job waits its turn.
        const auto checkOpen = [&local, generation] {
            if (!local.isOpen())
                throw AppError(kNoDb);
            if (local.openGeneration() != generation)
                throw AppError(QStringLiteral("Promenjena firma tokom ZEVA sinhronizacije."));
        };
        checkOpen();
        if (keyFailed)
            std::rethrow_exception(keyFailed);
        if (rowFailed)
            std::rethrow_exception(rowFailed);
        // The rows' server maps are not written: they are freed here while the replica is written.
        QList<QVariantMap> raws;
        raws.reserve(rows.size());
        // The maps must leave the rows before the job is queued, because from then on the database
        // thread reads the rows. The list raws stays with this thread, which can empty it
        // meanwhile without a lock.
        for (ZevaRow& row : rows)
            raws.append(std::exchange(row.raw, {}));
        // The job captures rows, rawTexts, replica and other locals by reference. They have to
        // live until writing.result() below returns, so the wait must stay in this function.
        QFuture<Counts> writing = local.run([&, f = self.m_firmId, y = self.m_posGod](sql::Database& db) {
            checkOpen();
            // A replica not written before starts at 0. If downloads 5 and 6 overlap and 6 is
            // stored first, 5 finds 6 > 5, writes nothing and reports the counts of the rows
            // already stored.
            quint64& written = syncWritten()[replica];
            if (written > download)
                return countsOf(envRows(db, f, y, env)); // a newer download is already stored
            // Delete and inserts share one transaction, so the old rows are not given up before
            // the new ones are complete. Rows of the other environment stay, as do rows whose
            // raw_json is not a valid object.
            sql::Transaction tx(db);
            // Only the environment of each stored row matters here; SQLite reads it from the JSON.
            db.execute(QStringLiteral("DELETE FROM zeva_cache WHERE firm_id = ? AND pos_god = ? AND json_valid(raw_json)"
                                      " AND json_type(raw_json) = 'object' AND (SELECT value FROM json_each(zeva_cache.raw_json)"
                                      " WHERE lower(key) = 'eserv' LIMIT 1) = ?"),
                       {f, y, env});
            // The columns of toDbMap, with the row's JSON as the server sent it.
            sql::Statement insert(db, QStringLiteral("INSERT OR REPLACE INTO zeva_cache(firm_id, pos_god, auto, box, ei, broj, partner, pib,"
                                                     " datum_izdavanja, datum_otpreme, status_raw, status_text, tip_text, sef_id, dt_last,"
                                                     " dtime, sifoj, raw_json) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const ZevaRow& r = rows[i];
                int c = 0;
                // The order must match the column list above exactly: 18 columns, 18 values, bound
                // from position 1. A new column has to be added to the column list, the question
                // marks and this list together.
                for (const QString* v : std::initializer_list<const QString*>{&f, &y, &r.autoNo, &r.box, &r.ei, &r.broj, &r.partner, &r.pib, &r.datumIzdavanja, &r.datumOtpreme,
                                         &r.statusRaw, &r.statusLabel, &r.tipLabel, &r.sefId, &r.dtLast, &r.dtime, &r.sifoj, &rawTexts[i]})
                    insert.bind(++c, *v);
                insert.exec();
            }
            tx.commit();
            // Noted after the commit, so a write that fails does not block an earlier download
            // that is still on its way.
            written = download;
            // Every stored row of the environment is now one of the downloaded rows.
            return countsOf(rows);
        });
        raws = {};
        // Waits for the write and raises here what it threw. In the result, the first number is
        // what this download brought and the other two describe what the cache holds.
        const Counts after = writing.result();
        return ZevaSyncResult{int(rows.size()), after.count, after.maxDtLast};
    });
}

// Builds the WHERE clause from fixed fragments and binds the operator's values as parameters.
// Conditions and args must grow in step, since the question marks are matched by position.
QFuture<QList<ZevaRow>> ZevaRepository::loadLocalRows(const ZevaListQuery& query) const
{
    const ZevaRepository self = *this;
    return runAsync([self, query] {
        // An environment named in the query takes precedence over the stored one; an error follows
        // only when both are empty.
        const QString env = query.eserv.trimmed().isEmpty() ? self.eserv() : query.eserv.trimmed();
        if (env.isEmpty())
            throw AppError(kNoEnv);
        QStringList where{QStringLiteral("firm_id = ?"), QStringLiteral("pos_god = ?"), QStringLiteral("box = ?")};
        QVariantList args{self.m_firmId, self.m_posGod, query.box};
        // Asking for unassigned rows overrides a given sifoj. Null, empty and blank values all
        // count as unassigned.
        if (query.onlyUnassigned) {
            where.append(QStringLiteral("TRIM(COALESCE(sifoj, '')) = ''"));
        } else if (!query.sifoj.trimmed().isEmpty()) {
            where.append(QStringLiteral("sifoj = ?"));
            args.append(query.sifoj.trimmed());
        }
        if (!query.ei.trimmed().isEmpty()) {
            where.append(QStringLiteral("ei = ?"));
            args.append(query.ei.trimmed().toUpper());
        }
        // Blank entries are dropped, so a list of nothing but blanks falls back to the single
        // status below. Two remaining entries give "status_text IN (?, ?)".
        QStringList statuses;
        for (const QString& s : query.statuses) {
            if (!s.trimmed().isEmpty())
                statuses.append(s.trimmed());
        }
        if (!statuses.isEmpty()) {
            where.append(QStringLiteral("status_text IN (") + QStringList(statuses.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')');
            for (const QString& s : statuses)
                args.append(s);
        } else if (!query.status.trimmed().isEmpty()) {
            where.append(QStringLiteral("status_text = ?"));
            args.append(query.status.trimmed());
        }
        // Turns the stored day-first text into year-first text: "05.03.2024" becomes "2024-03-05",
        // which sorts by date. Rows with a null or shorter date drop out as soon as either limit
        // is set. The fragment is left open at its end for the comparison, and both limits are
        // inclusive.
        const QString isoIssue = QStringLiteral("length(trim(datum_izdavanja)) >= 10 AND substr(datum_izdavanja, 7, 4) || '-' || "
                                                "substr(datum_izdavanja, 4, 2) || '-' || substr(datum_izdavanja, 1, 2) ");
        if (query.dateFrom) {
            where.append(isoIssue + QStringLiteral(">= ?"));
            args.append(dateParam(*query.dateFrom));
        }
        if (query.dateTo) {
            where.append(isoIssue + QStringLiteral("<= ?"));
            args.append(dateParam(*query.dateTo));
        }
        // Finds the value anywhere in the column; a blank value adds no condition. The column name
        // is pasted into the SQL, so it must be a literal from this code and not input.
        const auto like = [&](const char* column, const QString& value) {
            if (value.trimmed().isEmpty())
                return;
            where.append(QLatin1StringView(column) + QStringLiteral(" LIKE ? COLLATE NOCASE"));
            args.append(u'%' + value.trimmed() + u'%');
        };
        like("broj", query.broj);
        like("partner", query.partner);
        like("pib", query.pib);
        const QString sqlText = QStringLiteral("SELECT * FROM zeva_cache WHERE ") + where.join(QStringLiteral(" AND "))
                                + QStringLiteral(" ORDER BY dtime DESC, auto DESC");
        const QList<QVariantMap> stored = onDb([sqlText, args](sql::Database& db) { return queryMaps(db, sqlText, args); });
        QList<ZevaRow> rows;
        rows.reserve(stored.size());
        for (const QVariantMap& s : stored) {
            ZevaRow row = ZevaRow::fromDbRow(s);
            if (ZevaRow::first(row.raw, {QStringLiteral("ESERV")}) == env)
                rows.append(std::move(row));
        }
        // Duplicates are removed after the environment filter, so a row of the other environment
        // cannot displace one that should be shown.
        return uniqueZevaRows(rows);
    });
}

// The redownload flag drives both all_dl and refresh_changes. Only the HTTP status and the object
// form are checked: a reply with "ok" false is returned, and the caller has to look at it. The
// address used is added under "url", replacing a value of that name in the reply.
QFuture<QVariantMap> ZevaRepository::syncStatusFromSef(const QDate& from, const QDate& to, bool redownload, const QString& jobId) const
{
    const ZevaRepository self = *this;
    return runAsync([self, from, to, redownload, jobId] {
        const QString flag = redownload ? QStringLiteral("true") : QStringLiteral("false");
        const ApiQuery q = self.firmQuery({{QStringLiteral("date_from"), dateParam(from)},
                                           {QStringLiteral("date_to"), dateParam(to)},
                                           {QStringLiteral("all_dl"), flag},
                                           {QStringLiteral("cache_today"), QStringLiteral("false")},
                                           {QStringLiteral("refresh_changes"), flag},
                                           {QStringLiteral("job_id"), jobId.trimmed()}});
        const HttpResponse r = self.request("POST", QStringLiteral("/zeva/sync-status"), q, A | K, self.m_token, std::nullopt, kSyncSeconds);
        QVariantMap reply = replyObject(r, QStringLiteral("API /zeva/sync-status nije vratio JSON objekat")).toVariantMap();
        reply.insert(QStringLiteral("url"), self.uri(QStringLiteral("/zeva/sync-status"), q).toString());
        return reply;
    });
}

// Identifies the job by its id alone, without firm and year. As in syncStatusFromSef, "ok" is left
// to the caller.
QFuture<QVariantMap> ZevaRepository::getStatusSyncProgress(const QString& jobId) const
{
    const ZevaRepository self = *this;
    return runAsync([self, jobId] {
        const HttpResponse r = self.request("GET", QStringLiteral("/zeva/sync-progress"), {{QStringLiteral("job_id"), jobId}}, A | K,
                                            self.m_token, std::nullopt, kProgressSeconds);
        return replyObject(r, QStringLiteral("API /zeva/sync-progress nije vratio JSON objekat")).toVariantMap();
    });
}

// Success is judged by the status alone; the body serves just as error text.
QFuture<void> ZevaRepository::cancelStatusSyncJob(const QString& jobId) const
{
    const ZevaRepository self = *this;
    return runAsync([self, jobId] {
        // The firm goes along so that the server can refuse a firm opened only for viewing.
        const HttpResponse r = self.request("POST", QStringLiteral("/zeva/sync-cancel"), self.firmQuery({{QStringLiteral("job_id"), jobId}}),
                                            A | K, self.m_token, std::nullopt, kProgressSeconds);
        if (!isSuccess(r.status))
            throw server::ApiRequestError(QStringLiteral("HTTP %1: %2").arg(r.status).arg(QString::fromUtf8(r.body)));
    });
}

// Goes through okObject, so unlike the progress call a reply without "ok" true is thrown as an
// error.
QFuture<QVariantMap> ZevaRepository::getSyncState() const
{
    const ZevaRepository self = *this;
    return runAsync([self] {
        const HttpResponse r = self.request("GET", QStringLiteral("/zeva/sync-state"), self.firmQuery(), A | K, self.m_token,
                                            std::nullopt, kStateSeconds);
        return okObject(r, QStringLiteral("/zeva/sync-state")).toVariantMap();
    });
}

// Collects the row's business key for the server, with lower-case field names. replicaIdentity
// runs first so that a row it rejects throws before anything is collected. Names are matched
// regardless of letter case and a null value becomes empty text.
QVariantMap ZevaRepository::warehouseKey(const ZevaRow& row) const
{
    const QStringList key = businessKey();
    row.replicaIdentity(key);
    QVariantMap out;
    for (const QString& field : key) {
        QString value;
        for (auto it = row.raw.constBegin(); it != row.raw.constEnd(); ++it) {
            if (it.key().toLower() == field.toLower()) {
                value = it.value().isNull() ? QString() : it.value().toString();
                break;
            }
        }
        out.insert(field.toLower(), value);
    }
    return out;
}

// The warehouse the row carried when it was read. A null value and a missing field both give empty
// text, so the two compare as equal in localSifojNow.
QString ZevaRepository::sourceWarehouse(const ZevaRow& row)
{
    for (auto it = row.raw.constBegin(); it != row.raw.constEnd(); ++it) {
        if (it.key().toLower() == u"sifoj")
            return it.value().isNull() ? QString() : it.value().toString();
    }
    return {};
}

// Blocks until the server has answered, so it belongs inside an async job. The request carries the
// old warehouse beside the new one: moving a row from "01" to "02" sends source_sifoj "01" and
// sifoj "02".
void ZevaRepository::serverSifojNow(const ZevaRow& row, const QString& sifoj) const
{
    const ZevaRepository& self = *this;
    {
        const QVariantMap key = self.warehouseKey(row);
        const QByteArray body = QJsonDocument(QJsonObject{{"key", QJsonObject::fromVariantMap(key)},
                                                          {"source_sifoj", sourceWarehouse(row)},
                                                          {"sifoj", sifoj}})
                                    .toJson(QJsonDocument::Compact);
        const HttpResponse r = self.request("POST", QStringLiteral("/zeva/update-sifoj"), self.firmQuery(), A | J | K, self.m_token, body,
                                            kUpdateSeconds);
        // The object itself is not needed; the call throws when the server refused the change.
        okObject(r, QStringLiteral("/zeva/update-sifoj"));
    }
}

// Applies the change to the cached rows with the same business key and the same old warehouse as
// the given row. When none matches, nothing is written and no error is raised.
void ZevaRepository::localSifojNow(const ZevaRow& row, const QString& sifoj) const
{
    const ZevaRepository& self = *this;
    {
        // A QVariantMap returns its keys sorted, so both sides build their identity from the same
        // field order.
        const QStringList fields = self.warehouseKey(row).keys();
        const QString identity = row.replicaIdentity(fields);
        const QString source = sourceWarehouse(row);
        onDb([&, f = self.m_firmId, y = self.m_posGod](sql::Database& db) {
            QList<QVariantMap> selected;
            for (const QVariantMap& stored : queryMaps(db, kAllRows, {f, y})) {
                const ZevaRow copy = ZevaRow::fromDbRow(stored);
                try {
                    if (copy.replicaIdentity(fields) != identity || sourceWarehouse(copy) != source)
                        continue;
                } catch (const AppError&) {
                    // A cached row that cannot give the key is passed over, so one bad row does
                    // not prevent the update of the others.
                    continue;
                }
                selected.append(stored);
            }
            sql::Transaction tx(db);
            for (const QVariantMap& stored : selected) {
                const QJsonDocument doc = QJsonDocument::fromJson(stored.value(QStringLiteral("raw_json")).toString().toUtf8());
                QVariantMap raw = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
                // The JSON has to change with the column, because sourceWarehouse reads the JSON.
                // Both spellings are set since it takes the first match in key order, and capitals
                // sort first: an old "SIFOJ" left in place would hide the new "sifoj".
                raw.insert(QStringLiteral("sifoj"), sifoj);
                raw.insert(QStringLiteral("SIFOJ"), sifoj);
                db.execute(QStringLiteral("UPDATE zeva_cache SET sifoj = ?, raw_json = ? WHERE rowid = ?"),
                           {sifoj, jsonText(raw), stored.value(QStringLiteral("cache_rowid"))});
            }
            tx.commit();
            // The value has no meaning; onDb needs something to return.
            return 0;
        });
    }
}

QFuture<void> ZevaRepository::updateServerSifoj(const ZevaRow& row, const QString& sifoj) const
{
    const ZevaRepository self = *this;
    return runAsync([self, row, sifoj] { self.serverSifojNow(row, sifoj); });
}

QFuture<void> ZevaRepository::updateLocalSifoj(const ZevaRow& row, const QString& sifoj) const
{
    const ZevaRepository self = *this;
    return runAsync([self, row, sifoj] { self.localSifojNow(row, sifoj); });
}

// The server goes first: if it refuses, the exception leaves the cache unchanged. If the local
// step then fails, the server already holds the new value. Both steps use the row as passed in, so
// the old warehouse is the same for both.
QFuture<void> ZevaRepository::updateSifoj(const ZevaRow& row, const QString& sifoj) const
{
    const ZevaRepository self = *this;
    return runAsync([self, row, sifoj] {
        self.serverSifojNow(row, sifoj);
        self.localSifojNow(row, sifoj);
    });
}

// Hands back status and body without judging them, so an HTTP error arrives as a normal result and
// the caller must check the status. The calls below work the same way.
QFuture<ZevaHttpReply> ZevaRepository::sendForm(const QString& action, const QJsonObject& payload) const
{
    const ZevaRepository self = *this;
    return runAsync([self, action, payload] {
        const HttpResponse r = self.request("POST", QStringLiteral("/zeva/send-form"), self.firmQuery({{QStringLiteral("action"), action}}),
                                            A | J | K, self.m_token, QJsonDocument(payload).toJson(QJsonDocument::Compact), 140);
        return ZevaHttpReply{r.status, r.body};
    });
}

// Asks about an earlier sending by its request id alone; the document is not sent again.
QFuture<ZevaHttpReply> ZevaRepository::checkSendStatus(const QString& requestId) const
{
    const ZevaRepository self = *this;
    return runAsync([self, requestId] {
        const HttpResponse r = self.request("POST", QStringLiteral("/zeva/check-send-status"), self.firmQuery(), A | J | K, self.m_token,
                                            QJsonDocument(QJsonObject{{"request_id", requestId}}).toJson(QJsonDocument::Compact), 20);
        return ZevaHttpReply{r.status, r.body};
    });
}

// Both identifiers go into the query even when one of them is empty.
QFuture<ZevaHttpReply> ZevaRepository::companyStatus(const QString& pibDigits, const QString& jbkjsDigits) const
{
    const ZevaRepository self = *this;
    return runAsync([self, pibDigits, jbkjsDigits] {
        const HttpResponse r = self.request("GET", QStringLiteral("/zeva/company-status"),
                                            self.firmQuery({{QStringLiteral("VatIdentifier"), pibDigits}, {QStringLiteral("Jbkjs"), jbkjsDigits}}),
                                            A | K, self.m_token, std::nullopt, 35);
        return ZevaHttpReply{r.status, r.body};
    });
}

QFuture<ZevaHttpReply> ZevaRepository::listDrafts() const
{
    const ZevaRepository self = *this;
    return runAsync([self] {
        const HttpResponse r = self.request("GET", QStringLiteral("/zeva/drafts"), self.firmQuery(), A | K, self.m_token, std::nullopt, 45);
        return ZevaHttpReply{r.status, r.body};
    });
}

// The body holds the file's bytes as received, without any decoding; with an error status it holds
// the server's error reply instead.
QFuture<ZevaHttpReply> ZevaRepository::draftFile(const QString& fileName) const
{
    const ZevaRepository self = *this;
    return runAsync([self, fileName] {
        const HttpResponse r = self.request("GET", QStringLiteral("/zeva/drafts/file"), self.firmQuery({{QStringLiteral("filename"), fileName}}),
                                            A, self.m_token, std::nullopt, 60);
        return ZevaHttpReply{r.status, r.body};
    });
}

// Uses the same path as listDrafts; the method and the file name are what make it a deletion.
QFuture<ZevaHttpReply> ZevaRepository::deleteDraft(const QString& fileName) const
{
    const ZevaRepository self = *this;
    return runAsync([self, fileName] {
        const HttpResponse r = self.request("DELETE", QStringLiteral("/zeva/drafts"), self.firmQuery({{QStringLiteral("filename"), fileName}}),
                                            A | K, self.m_token, std::nullopt, 45);
        return ZevaHttpReply{r.status, r.body};
    });
}

} // namespace zuv
