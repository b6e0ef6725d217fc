#include "app/local_db/sifarnik_repository.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_reply_rows.h"
#include "platform/sql/sifarnik_schema.h"
#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_global_variables.h"
#include "app/server/zuv_ini_repository.h"
#include "app/session/zuv_firm_identity.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>

#include <future>
#include <optional>
#include <mutex>

namespace zuv {

using server::runAsync;
using sifarnik_reply::CutArray;
using sifarnik_reply::cutArray;
using sifarnik_reply::insertRows;
using sifarnik_reply::PreparedRows;
using sifarnik_reply::prepareRows;
using sifarnik_reply::replaceAllRows;
using sifarnik_reply::ReplyItems;

namespace {

// ---- process-wide state ----

struct HeaderSync
{
    QFuture<void> job;
};

struct Shared
{
    QMutex mutex;
    QString contextKey;
    QHash<QString, std::shared_ptr<const SifarnikRamTable>> ram;
    QString sharedDictionaryKey;
    QHash<QString, QFuture<void>> headerPending;
    QHash<QString, QDateTime> headerTimes;
    int orderHeaderGeneration = 0;
    QHash<QString, int> orderWriteEpochs;
    std::atomic_bool versionCheckRunning{false};
};

Shared& shared()
{
    static Shared s;
    return s;
}

QString normalizeTable(const QString& name)
{
    return sifarnik::safeName(name);
}

QString keyColumnOf(const QString& table)
{
    return table == u"f_vnal" || table == u"r_vnal" ? QStringLiteral("vnal") : QStringLiteral("sifra");
}

QString headerKeyOf(const AppSession& s)
{
    return s.bearerToken() + u'|' + s.workServerUrl + u'|' + s.firmId() + u'|' + s.posGod;
}

QString bodyUtf8(const QByteArray& body)
{
    return QString::fromUtf8(body); // malformed bytes become replacement characters
}

server::HttpResponse getJson(const AppSession& s, const QString& path, const server::ApiQuery& query, int timeoutSeconds)
{
    server::ApiClient client(s.displayWorkServerUrl());
    server::HttpRequest r;
    r.url = client.uri(path, query);
    r.timeoutMs = timeoutSeconds * 1000;
    r.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    r.headers.append(qMakePair(QByteArray("Authorization"), s.bearerToken().toUtf8()));
    return server::HttpClient::perform(r);
}

// Commits a transfer. A large one does not copy the write-ahead log into the file at commit time:
// a connection of its own does that beside the caller's next work.
void commitTransfer(sql::Database& db, sql::Transaction& tx, qsizetype rows)
{
    constexpr qsizetype kLarge = 5000;
    if (rows <= kLarge) {
        tx.commit();
        return;
    }
    db.setAutoCheckpoint(0);
    try {
        tx.commit();
    } catch (...) {
        db.setAutoCheckpoint(1000);
        throw;
    }
    db.setAutoCheckpoint(1000);
    sql::checkpointInBackground(db.path());
}

std::shared_ptr<const SifarnikRamTable> emptyTable()
{
    static const auto empty = std::make_shared<const SifarnikRamTable>(QStringList(), QVector<QStringList>(), QString());
    return empty;
}

void ensureCacheState(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS zuv_sif_delta_state (context TEXT NOT NULL, tab TEXT NOT NULL, version TEXT, "
        "row_cursor TEXT NOT NULL, delete_cursor TEXT NOT NULL, PRIMARY KEY(context,tab));"
        "CREATE TABLE IF NOT EXISTS zuv_sif_cache_state (context TEXT NOT NULL, tab TEXT NOT NULL, version TEXT, "
        "PRIMARY KEY(context,tab))"));
}

// Reads a whole local table as a RAM snapshot.
std::shared_ptr<const SifarnikRamTable> readTable(sql::Database& db, const QString& table)
{
    sql::Statement st(db, QStringLiteral("SELECT * FROM ") + table);
    QStringList columns;
    for (int c = 0; c < st.columnCount(); ++c)
        columns.append(st.columnName(c).toLower());
    QVector<QStringList> rows;
    const int n = int(columns.size());
    const int fax = table == u"s_roba" ? int(columns.indexOf(QStringLiteral("fax"))) : -1;
    const int raw = int(columns.indexOf(QStringLiteral("raw_json")));
    while (st.step()) {
        QStringList cells;
        cells.reserve(n);
        const qsizetype start = 0;
        for (int c = 0; c < n; ++c)
            cells.append(st.text(c));
        if (fax >= 0 && raw >= 0) {
            // RAM keeps the tariff number as the server sent it (a number stays a number's text).
            const QString& json = cells[start + raw];
            if (json.contains(QLatin1StringView("\"fax\":")) || json.contains(QLatin1StringView("\"FAX\":"))) {
                const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
                for (auto it = o.begin(); it != o.end(); ++it) {
                    if (it.key().toLower() == u"fax") {
                        cells[start + fax] = sifarnik::jsonText(it.value());
                        break;
                    }
                }
            }
        }
        rows.append(std::move(cells));
    }
    return std::make_shared<const SifarnikRamTable>(columns, std::move(rows), keyColumnOf(table));
}

// The RAM snapshot after a delta, made from the previous one without reading the whole table
// again: deleted rows leave, changed rows are replaced in place, new rows come last. Unchanged
// rows are shared with the previous snapshot.
std::shared_ptr<const SifarnikRamTable> patchedTable(const SifarnikRamTable& old, const QString& table,
                                                     const QString& keyField, const PreparedRows& rows,
                                                     const QList<QPair<QStringList, QStringList>>& deletions)
{
    const QStringList& columns = old.columns();
    const int n = int(columns.size());
    const int key = old.column(keyField);
    const int rowsWidth = int(rows.columns.size());
    QVector<int> from(n, -1); // snapshot column -> prepared column
    for (int c = 0; c < n; ++c)
        from[c] = int(rows.columns.indexOf(columns[c]));
    // The received rows in order of first appearance; the last row of a key wins, as in the table.
    QVector<QStringList> received;
    received.reserve(rows.rows);
    QHash<QString, qsizetype> changed; // key -> position in received
    changed.reserve(rows.rows);
    for (qsizetype r = 0; r < rows.rows; ++r) {
        QStringList values;
        values.reserve(n);
        for (int c = 0; c < n; ++c)
            values.append(from[c] >= 0 ? rows.cells[r * rowsWidth + from[c]] : QString());
        const auto it = changed.constFind(values[key]);
        if (it == changed.constEnd()) {
            changed.insert(values[key], received.size());
            received.append(std::move(values));
        } else {
            received[*it] = std::move(values);
        }
    }
    QSet<QString> deletedKeys;
    QList<QPair<QList<int>, QStringList>> otherDeletions;
    for (const auto& [fields, values] : deletions) {
        if (fields.size() == 1 && fields[0] == keyField) {
            deletedKeys.insert(values[0]);
        } else {
            QList<int> cols;
            for (const QString& f : fields)
                cols.append(old.column(f));
            otherDeletions.append({cols, values});
        }
    }
    const auto isDeleted = [&](const QStringList& row) {
        if (deletedKeys.contains(row[key]))
            return true;
        for (const auto& [cols, values] : otherDeletions) {
            bool match = true;
            for (int i = 0; i < cols.size() && match; ++i)
                match = (cols[i] >= 0 ? row[cols[i]] : QString()) == values[i];
            if (match)
                return true;
        }
        return false;
    };
    if (old.size() == 0 && deletions.isEmpty()) // a full load: the received rows are the table
        return std::make_shared<const SifarnikRamTable>(columns, std::move(received), keyColumnOf(table));
    QVector<QStringList> out;
    out.reserve(old.size() + received.size());
    QVector<bool> placed(received.size(), false);
    for (const QStringList& row : old.rows()) {
        if (isDeleted(row))
            continue;
        const auto it = changed.constFind(row[key]);
        if (it == changed.constEnd()) {
            out.append(row);
        } else {
            out.append(received[*it]);
            placed[*it] = true;
        }
    }
    for (qsizetype i = 0; i < received.size(); ++i) {
        if (!placed[i])
            out.append(std::move(received[i]));
    }
    Q_UNUSED(table);
    return std::make_shared<const SifarnikRamTable>(columns, std::move(out), keyColumnOf(table));
}

void installCodeRulesProvider()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ZuvCodeRules::setContextProvider([](const QString& token, const QString& serverUrl, const QString& firmId,
                                            const QString& year) {
            QVariantMap fglobal = ZuvGlobalVariables::read(ZuvGlobalVariables::key(token, serverUrl, firmId, year))
                                      .value_or(QVariantMap());
            QHash<ZuvCodeKind, int> widths;
            try {
                const auto defs = LocalDb::instance().schemaDefinitions(firmId);
                const std::pair<ZuvCodeKind, const char*> tables[] = {
                    {ZuvCodeKind::magacin, "s_mag"}, {ZuvCodeKind::partner, "s_pp"}, {ZuvCodeKind::roba, "s_roba"}};
                for (const auto& [kind, name] : tables) {
                    if (const TableDef* def = defs->find(QLatin1StringView(name)))
                        if (const FieldDef* f = def->field(QStringLiteral("sifra")))
                            widths.insert(kind, f->width);
                }
            } catch (const AppError&) {
                // No remembered definitions: the default widths.
            }
            return ZuvCodeRules(fglobal, widths);
        });
    });
}

} // namespace

// ---- notifier ----

SifarnikRefreshNotifier& SifarnikRefreshNotifier::instance()
{
    static SifarnikRefreshNotifier n;
    return n;
}

SifarnikRefreshNotifier::Value SifarnikRefreshNotifier::value() const
{
    QMutexLocker lock(&m_mutex);
    return m_value;
}

void SifarnikRefreshNotifier::announce(const QString& scope, const QString& table)
{
    Value v;
    {
        QMutexLocker lock(&m_mutex);
        m_value = {m_value.revision + 1, scope, table};
        v = m_value;
    }
    emit refreshed(v.revision, v.scope, v.table);
}

// ---- repository ----

SifarnikRepository::SifarnikRepository(AppSession session)
    : m_session(std::move(session))
{
    installCodeRulesProvider();
}

const QStringList& SifarnikRepository::startupTables()
{
    static const QStringList list{"s_pp",  "s_sub", "s_rn",  "s_amg", "s_rvg", "s_roba", "s_mag", "s_kp",
                                  "s_tbr", "s_mag_d", "s_sd", "s_obj", "s_s1",  "s_s2",  "s_s3",  "f_vnal",
                                  "r_vnal", "s_gr", "s_cen", "s_gs",  "s_kl",  "s_ks",  "s_zr",  "s_aop"};
    return list;
}

const QStringList& SifarnikRepository::orderTypeTables()
{
    static const QStringList list{"f_vnal", "r_vnal"};
    return list;
}

const QStringList& SifarnikRepository::orderHeaderTables()
{
    static const QStringList list{"f_nalog", "r_nalog"};
    return list;
}

QString SifarnikRepository::contextKeyOf(const AppSession& s)
{
    const auto access = s.currentFirmAccess();
    return QStringList{s.displayWorkServerUrl(), s.userId, s.operId, s.effectiveOperId(),
                       access ? access->externalLinkId : QString(), s.firmId(), s.displayPosGod()}
        .join(u'|');
}

QString SifarnikRepository::checkContext() const
{
    const QString key = contextKeyOf(m_session);
    QMutexLocker lock(&shared().mutex);
    if (key != shared().contextKey) {
        shared().ram.clear();
        shared().contextKey = key;
    }
    shared().sharedDictionaryKey =
        ZuvGlobalVariables::key(m_session.bearerToken(), m_session.displayWorkServerUrl(), m_session.firmId(),
                                m_session.displayPosGod());
    return key;
}

void SifarnikRepository::checkDb() const
{
    LocalDb& db = LocalDb::instance();
    if (!db.matchesSession(m_session)) {
        if (!db.isOpen())
            throw AppError(QStringLiteral("LocalDb nije inicijalizovan"));
        throw AppError(QStringLiteral("Promenjen kontekst lokalnih šifarnika."));
    }
}

std::shared_ptr<const TableDef> SifarnikRepository::tableDef(const QString& table) const
{
    const auto defs = LocalDb::instance().schemaDefinitions(m_session.firmId());
    const TableDef* def = defs->find(table);
    if (!def)
        throw AppError(QStringLiteral("Tabela ") + table + QStringLiteral(" nije pronađena u BASE_SQL.INI."));
    return std::shared_ptr<const TableDef>(defs, def);
}

int SifarnikRepository::localCountNow(const QString& table) const
{
    return LocalDb::instance()
        .run([table](sql::Database& db) { return db.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM ") + table).toInt(); })
        .result();
}

QString SifarnikRepository::maxDtLastNow(const QString& table, const TableDef& def) const
{
    if (!def.hasDtLast())
        return {};
    return LocalDb::instance()
        .run([table](sql::Database& db) {
            return db.scalar(QStringLiteral("SELECT MAX(dt_last) AS max_dt_last FROM ") + table).trimmed();
        })
        .result();
}

QFuture<QString> SifarnikRepository::getMaxDtLast(const QString& table) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, table] {
        const QString t = normalizeTable(table);
        self.checkDb();
        return self.maxDtLastNow(t, *self.tableDef(t));
    });
}

QFuture<SifarnikSyncResult> SifarnikRepository::syncTable(const QString& table, bool full, SifarnikMayApply mayApply) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, table, full, mayApply] { return self.syncTableNow(table, full, mayApply); });
}

SifarnikSyncResult SifarnikRepository::syncTableNow(const QString& table, bool full, const SifarnikMayApply& mayApply) const
{
    const QString t = normalizeTable(table);
    if (t.startsWith(u"s_") || orderTypeTables().contains(t))
        return syncDeltaNow(t, full, mayApply);
    return syncPlainNow(t, full || orderHeaderTables().contains(t), mayApply);
}

SifarnikSyncResult SifarnikRepository::syncPlainNow(const QString& t, bool full, const SifarnikMayApply& mayApply) const
{
    const QString context = checkContext();
    checkDb();
    const quint64 generation = LocalDb::instance().openGeneration();
    LocalDb::instance().run([](sql::Database& db) { ensureCacheState(db); }).waitForFinished();
    const auto def = tableDef(t);
    const int localCount = localCountNow(t);
    const QString maxDt = maxDtLastNow(t, *def);
    if (!full && !def->hasDtLast() && localCount > 0)
        return {t, 0, localCount};
    server::ApiQuery query{{"firm_id", m_session.firmId()}, {"pos_god", m_session.displayPosGod()}, {"table", t}};
    if (!full && !maxDt.isEmpty() && def->hasDtLast())
        query.append({"dt_last", maxDt});
    const server::HttpResponse r = getJson(m_session, QStringLiteral("/sifarnici"), query, 120);
    if (r.status < 200 || r.status > 299)
        throw AppError(QStringLiteral("HTTP ") + QString::number(r.status) + QStringLiteral(" za ") + t + QStringLiteral(": ")
                       + bodyUtf8(r.body));
    // As on the delta path: the rows are cut out and decoded while they are prepared.
    const std::optional<CutArray> cut = cutArray(r.body, "data");
    const QJsonValue reply = server::ApiClient::decode(cut ? cut->envelope : r.body);
    if (!reply.isObject())
        throw AppError(QStringLiteral("API za ") + t + QStringLiteral(" nije vratio JSON objekat."));
    const QJsonObject o = reply.toObject();
    if (!(o.value(QStringLiteral("ok")).isBool() && o.value(QStringLiteral("ok")).toBool())) {
        if (o.contains(QStringLiteral("detail")))
            throw AppError(sifarnik::jsonText(o.value(QStringLiteral("detail"))));
        throw AppError(QStringLiteral("API ok=false za ") + t);
    }
    if (!o.value(QStringLiteral("data")).isArray())
        throw AppError(QStringLiteral("API za ") + t + QStringLiteral(" nema data listu."));
    if (orderHeaderTables().contains(t) && o.value(QStringLiteral("order_headers_version")).toInt(-1) != 1)
        throw AppError(QStringLiteral("API još ne podržava potpunu sinhronizaciju zaglavlja naloga."));
    const QJsonArray data = o.value(QStringLiteral("data")).toArray(); // empty when the rows were cut out
    const ReplyItems items = ReplyItems::of(cut, data);
    const qsizetype received = items.size();
    if (full || received > 0) {
        if (mayApply && !mayApply())
            throw SifarnikRefreshDeferred();
        const PreparedRows rows = prepareRows(*def, items, true, false);
        {
            QMutexLocker lock(&shared().mutex);
            if (shared().contextKey != context)
                throw AppError(QStringLiteral("Promenjen kontekst šifarnika."));
        }
        const bool headers = orderHeaderTables().contains(t);
        LocalDb::instance()
            .run([&, generation](sql::Database& db) {
                if (LocalDb::instance().openGeneration() != generation)
                    throw AppError(QStringLiteral("Promenjen kontekst šifarnika."));
                sql::Transaction tx(db);
                if (mayApply && !mayApply())
                    throw SifarnikRefreshDeferred();
                if (full)
                    replaceAllRows(db, t, rows);
                else
                    insertRows(db, t, rows);
                if (full)
                    db.execute(QStringLiteral("INSERT OR REPLACE INTO zuv_sif_cache_state(context, tab, version) VALUES(?,?,?)"),
                               {context, t, headers ? QVariant(QStringLiteral("order-headers-v1")) : QVariant()});
                commitTransfer(db, tx, rows.rows);
            })
            .waitForFinished();
    }
    return {t, int(received), localCountNow(t)};
}

SifarnikSyncResult SifarnikRepository::syncDeltaNow(const QString& t, bool full, const SifarnikMayApply& mayApply) const
{
    const QString context = checkContext();
    const QString epochKey = context + u'|' + t;
    int epoch;
    {
        QMutexLocker lock(&shared().mutex);
        epoch = shared().orderWriteEpochs.value(epochKey, 0);
    }
    checkDb();
    const quint64 generation = LocalDb::instance().openGeneration();
    const auto def = tableDef(t);
    const auto state = LocalDb::instance()
                           .run([context, t](sql::Database& db) {
                               ensureCacheState(db);
                               return db.query(QStringLiteral("SELECT row_cursor, delete_cursor FROM zuv_sif_delta_state "
                                                              "WHERE context = ? AND tab = ?"),
                                               {context, t});
                           })
                           .result();
    const QString rowCursor = state.isEmpty() ? maxDtLastNow(t, *def) : state[0][0];
    const QString deleteCursor = state.isEmpty() ? QString() : state[0][1];
    const server::HttpResponse r =
        getJson(m_session, QStringLiteral("/sifarnici/changes"),
                {{"firm_id", m_session.firmId()}, {"pos_god", m_session.displayPosGod()}, {"table", t},
                 {"full", full ? QStringLiteral("true") : QStringLiteral("false")}, {"row_cursor", rowCursor},
                 {"delete_cursor", deleteCursor}},
                120);
    if (r.status != 200)
        throw AppError(QStringLiteral("Delta ") + t + QStringLiteral(" HTTP ") + QString::number(r.status) + QStringLiteral(": ")
                       + bodyUtf8(r.body));
    // The rows are cut out of the body and each decoded while it is prepared; the rest of the
    // reply is decoded on its own. A body that cannot be cut is decoded whole.
    std::optional<CutArray> cut = cutArray(r.body, "data");
    QJsonObject o;
    try {
        o = server::ApiClient::decode(cut ? cut->envelope : r.body).toObject();
    } catch (const server::ReplyFormatError&) {
        throw AppError(QStringLiteral("Neispravan delta odgovor za ") + t);
    }
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    if (!(ok.isBool() && ok.toBool()) || o.value(QStringLiteral("delta_protocol")).toInt(-1) != 1
        || !o.value(QStringLiteral("data")).isArray() || !o.value(QStringLiteral("deleted")).isArray())
        throw AppError(QStringLiteral("Neispravan delta odgovor za ") + t);
    if (checkContext() != context || LocalDb::instance().openGeneration() != generation)
        throw AppError(QStringLiteral("Promenjen kontekst sinhronizacije"));
    if (orderTypeTables().contains(t)) {
        QMutexLocker lock(&shared().mutex);
        if (shared().orderWriteEpochs.value(epochKey, 0) != epoch)
            throw AppError(QStringLiteral("Vrsta naloga je izmenjena tokom prethodnog prenosa."));
    }
    const bool replyFull = o.value(QStringLiteral("full")).isBool() && o.value(QStringLiteral("full")).toBool();
    const QJsonArray data = o.value(QStringLiteral("data")).toArray(); // empty when the rows were cut out
    const ReplyItems items = ReplyItems::of(cut, data);
    const qsizetype received = items.size();
    const QJsonArray deleted = o.value(QStringLiteral("deleted")).toArray();
    // Deleted keys are checked before anything is written.
    QList<QPair<QStringList, QStringList>> deletions; // fields, values
    for (const QJsonValue& item : deleted) {
        const QJsonObject key = item.toObject();
        if (!item.isObject() || key.isEmpty())
            throw AppError(QStringLiteral("Neispravan XDEL ključ: ") + t);
        QStringList fields, values;
        for (auto it = key.begin(); it != key.end(); ++it) {
            if (it.key() != it.key().toLower() || !def->field(it.key()))
                throw AppError(QStringLiteral("Neispravan XDEL ključ: ") + t);
            fields.append(it.key());
            values.append(sifarnik::fieldValue(t, it.key(), it.value()));
        }
        deletions.append({fields, values});
    }
    const PreparedRows rows = prepareRows(*def, items, false, true);
    if (mayApply && !mayApply())
        throw SifarnikRefreshDeferred();
    const QJsonValue settled = o.value(QStringLiteral("settled"));
    const QVariant version = settled.isBool() && settled.toBool() ? QVariant(sifarnik::jsonText(o.value(QStringLiteral("version"))))
                                                                  : QVariant();
    const QJsonValue newRowCursor = o.value(QStringLiteral("row_cursor"));
    const QJsonValue newDeleteCursor = o.value(QStringLiteral("delete_cursor"));
    const bool inRam = hasRamAlias(t);
    const QString keyField = sifarnik::recordKeyField(*def);
    // A full reply is the whole table: its RAM snapshot is built from the prepared rows while
    // SQLite writes them, and installed only once the write has committed.
    std::future<std::shared_ptr<const SifarnikRamTable>> freshRam;
    if (replyFull && deletions.isEmpty() && !keyField.isEmpty()) {
        const QStringList columns = LocalDb::instance().run([t](sql::Database& db) { return db.columns(t); }).result();
        freshRam = std::async(std::launch::async, [columns, &t, &keyField, &rows] {
            const SifarnikRamTable empty(columns, {}, QString());
            return patchedTable(empty, t, keyField, rows, {});
        });
    }
    LocalDb::instance()
        .run([&, generation](sql::Database& db) {
            if (LocalDb::instance().openGeneration() != generation)
                throw AppError(QStringLiteral("Promenjen kontekst sinhronizacije"));
            sql::Transaction tx(db);
            if (mayApply && !mayApply())
                throw SifarnikRefreshDeferred();
            if (replyFull && deletions.isEmpty()) {
                replaceAllRows(db, t, rows);
            } else if (replyFull) {
                db.execute(QStringLiteral("DELETE FROM ") + t);
            }
            for (const auto& [fields, values] : deletions) {
                QStringList parts;
                QVariantList args;
                for (int i = 0; i < fields.size(); ++i) {
                    parts.append(u'`' + fields[i] + QStringLiteral("` = ?"));
                    args.append(values[i]);
                }
                db.execute(QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND ")),
                           args);
            }
            if (!(replyFull && deletions.isEmpty()))
                insertRows(db, t, rows);
            // A reply without cursors breaks NOT NULL and takes the whole transfer back.
            db.execute(QStringLiteral("INSERT OR REPLACE INTO zuv_sif_delta_state(context, tab, version, row_cursor, "
                                      "delete_cursor) VALUES(?,?,?,?,?)"),
                       {context, t, version,
                        newRowCursor.isUndefined() || newRowCursor.isNull() ? QVariant() : QVariant(sifarnik::jsonText(newRowCursor)),
                        newDeleteCursor.isUndefined() || newDeleteCursor.isNull() ? QVariant()
                                                                                   : QVariant(sifarnik::jsonText(newDeleteCursor))});
            commitTransfer(db, tx, rows.rows);
        })
        .waitForFinished();
    if (replyFull || received > 0 || !deleted.isEmpty() || !inRam) {
        std::shared_ptr<const SifarnikRamTable> old;
        {
            QMutexLocker lock(&shared().mutex);
            if (shared().contextKey == context)
                old = shared().ram.value(t);
        }
        if (freshRam.valid()) {
            // The table now holds exactly the reply: RAM is made from it without reading back.
            auto fresh = freshRam.get();
            QMutexLocker lock(&shared().mutex);
            if (shared().contextKey == context)
                shared().ram.insert(t, std::move(fresh));
        } else if (!replyFull && old && !keyField.isEmpty() && old->column(keyField) >= 0) {
            auto patched = patchedTable(*old, t, keyField, rows, deletions);
            QMutexLocker lock(&shared().mutex);
            if (shared().contextKey == context)
                shared().ram.insert(t, std::move(patched));
        } else {
            preloadRamNow(t);
        }
    }
    return {t, int(received), localCountNow(t)};
}

QFuture<QMap<QString, QString>> SifarnikRepository::cacheState() const
{
    const SifarnikRepository self = *this;
    return runAsync([self] { return self.cacheStateNow(); });
}

QMap<QString, QString> SifarnikRepository::cacheStateNow() const
{
    const QString context = checkContext();
    checkDb();
    return LocalDb::instance()
        .run([context](sql::Database& db) {
            ensureCacheState(db);
            QMap<QString, QString> out;
            for (const QStringList& r : db.query(QStringLiteral("SELECT tab, version FROM zuv_sif_cache_state WHERE context = ?"), {context}))
                out.insert(r[0], r[1]);
            for (const QStringList& r : db.query(QStringLiteral("SELECT tab, version FROM zuv_sif_delta_state WHERE context = ?"), {context}))
                out.insert(r[0], r[1]);
            return out;
        })
        .result();
}

// ---- order headers ----

QFuture<void> SifarnikRepository::syncOrderHeaders(bool force, SifarnikMayApply mayApply) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, force, mayApply] { self.syncOrderHeadersNow(force, mayApply); });
}

void SifarnikRepository::syncOrderHeadersNow(bool force, const SifarnikMayApply& mayApply) const
{
    const QString key = headerKeyOf(m_session);
    for (;;) {
        QFuture<void> running;
        {
            QMutexLocker lock(&shared().mutex);
            const auto it = shared().headerPending.constFind(key);
            if (it != shared().headerPending.constEnd()) {
                running = *it;
            } else {
                if (!force) {
                    const auto done = shared().headerTimes.constFind(key);
                    if (done != shared().headerTimes.constEnd() && done->secsTo(QDateTime::currentDateTime()) < 60)
                        return;
                }
                const int generation = shared().orderHeaderGeneration;
                const SifarnikRepository self = *this;
                auto promise = std::make_shared<QPromise<void>>();
                promise->start();
                shared().headerPending.insert(key, promise->future());
                lock.unlock();
                try {
                    QStringList tables;
                    if (m_session.canUseFinansijskoApp())
                        tables.append(QStringLiteral("f_nalog"));
                    if (m_session.canUseRobnoApp())
                        tables.append(QStringLiteral("r_nalog"));
                    const auto defs = LocalDb::instance().schemaDefinitions(m_session.firmId());
                    for (const QString& t : tables) {
                        if (defs->contains(t))
                            self.syncTableNow(t, true, mayApply);
                    }
                    QMutexLocker again(&shared().mutex);
                    if (shared().orderHeaderGeneration == generation)
                        shared().headerTimes.insert(key, QDateTime::currentDateTime());
                    shared().headerPending.remove(key);
                } catch (...) {
                    promise->setException(std::current_exception());
                    promise->finish();
                    QMutexLocker again(&shared().mutex);
                    shared().headerPending.remove(key);
                    throw;
                }
                promise->finish();
                return;
            }
        }
        running.waitForFinished(); // its failure is this caller's failure too
        if (!force) {
            QMutexLocker lock(&shared().mutex);
            if (shared().headerTimes.contains(key))
                return;
        }
    }
}

void SifarnikRepository::invalidateOrderHeaders()
{
    QMutexLocker lock(&shared().mutex);
    ++shared().orderHeaderGeneration;
    shared().headerTimes.clear();
}

// ---- RAM ----

QFuture<void> SifarnikRepository::preloadRam(const QString& table) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, table] { self.preloadRamNow(normalizeTable(table)); });
}

void SifarnikRepository::preloadRamNow(const QString& table) const
{
    const QString context = checkContext();
    checkDb();
    auto snapshot = LocalDb::instance().run([table](sql::Database& db) { return readTable(db, table); }).result();
    QMutexLocker lock(&shared().mutex);
    if (shared().contextKey == context)
        shared().ram.insert(table, std::move(snapshot));
}

bool SifarnikRepository::hasRamAlias(const QString& table) const
{
    checkContext();
    QMutexLocker lock(&shared().mutex);
    return shared().ram.contains(table.trimmed().toLower());
}

std::shared_ptr<const SifarnikRamTable> SifarnikRepository::ramAlias(const QString& table) const
{
    checkContext();
    QMutexLocker lock(&shared().mutex);
    return shared().ram.value(table.trimmed().toLower(), emptyTable());
}

SifarnikRow SifarnikRepository::rowInRam(const QString& table, const QString& code) const
{
    const auto t = ramAlias(table);
    const auto index = t->findCode(code);
    return index ? SifarnikRow(t, *index) : SifarnikRow();
}

QList<SifarnikRow> SifarnikRepository::findInRam(const QString& table, const QString& search, const QStringList& fields,
                                                 const QString& orderBy) const
{
    const auto t = ramAlias(table);
    QList<SifarnikRow> out;
    for (qsizetype i : t->search(search, fields, orderBy))
        out.append(SifarnikRow(t, i));
    return out;
}

void SifarnikRepository::invalidateRam(const QString& table)
{
    QMutexLocker lock(&shared().mutex);
    shared().ram.remove(table.toLower());
}

void SifarnikRepository::resetRam()
{
    QMutexLocker lock(&shared().mutex);
    shared().sharedDictionaryKey.clear();
    shared().ram.clear();
    shared().contextKey.clear();
}

std::pair<QString, SifarnikRepository::RamTables> SifarnikRepository::sharedDictionaryView()
{
    QMutexLocker lock(&shared().mutex);
    return {shared().sharedDictionaryKey, shared().ram};
}

void SifarnikRepository::unbindSharedDictionary()
{
    QMutexLocker lock(&shared().mutex);
    shared().sharedDictionaryKey.clear();
}

// ---- local reads ----

QList<QVariantMap> SifarnikRepository::loadRowsNow(const QString& table, const QString& where, const QVariantList& whereArgs,
                                                   const QString& orderBy, int limit) const
{
    const QString t = normalizeTable(table);
    checkDb();
    return LocalDb::instance()
        .run([=](sql::Database& db) {
            QString text = QStringLiteral("SELECT * FROM ") + t;
            QVariantList args;
            if (!where.trimmed().isEmpty()) {
                text += QStringLiteral(" WHERE ") + where;
                args = whereArgs;
            }
            if (!orderBy.trimmed().isEmpty())
                text += QStringLiteral(" ORDER BY ") + orderBy;
            if (limit >= 0)
                text += QStringLiteral(" LIMIT ") + QString::number(limit);
            sql::Statement st(db, text);
            st.bindAll(args);
            QList<QVariantMap> rows;
            while (st.step()) {
                QVariantMap row;
                for (int c = 0; c < st.columnCount(); ++c)
                    row.insert(st.columnName(c).toLower(), st.text(c));
                rows.append(row);
            }
            return rows;
        })
        .result();
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadRows(const QString& table, const QString& where,
                                                         const QVariantList& whereArgs, const QString& orderBy, int limit) const
{
    const SifarnikRepository self = *this;
    return runAsync([=] { return self.loadRowsNow(table, where, whereArgs, orderBy, limit); });
}

QFuture<int> SifarnikRepository::getLocalCount(const QString& table) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, table] {
        self.checkDb();
        return self.localCountNow(normalizeTable(table));
    });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadPartners() const
{
    const SifarnikRepository self = *this;
    return runAsync([self] {
        if (self.ramAlias(QStringLiteral("s_pp"))->size() == 0 && self.localCountNow(QStringLiteral("s_pp")) == 0
            && !self.cacheStateNow().contains(QStringLiteral("s_pp")))
            self.syncTableNow(QStringLiteral("s_pp"), true, {});
        if (self.hasRamAlias(QStringLiteral("s_pp"))) {
            QList<QVariantMap> out;
            for (const SifarnikRow& r : self.findInRam(QStringLiteral("s_pp"), QString(),
                                                      {QStringLiteral("naziv"), QStringLiteral("sifra"), QStringLiteral("pib"),
                                                       QStringLiteral("id")},
                                                      QStringLiteral("naziv")))
                out.append(r.toMap());
            return out;
        }
        return self.loadRowsNow(QStringLiteral("s_pp"), {}, {}, QStringLiteral("naziv"), -1);
    });
}

QFuture<std::optional<QVariantMap>> SifarnikRepository::findPartnerByPib(const QString& pib) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, pib]() -> std::optional<QVariantMap> {
        const QString p = pib.trimmed();
        if (p.isEmpty())
            return std::nullopt;
        const auto rows = self.loadRowsNow(QStringLiteral("s_pp"), QStringLiteral("pib = ?"), {p}, QStringLiteral("naziv"), 1);
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    });
}

QFuture<std::optional<QVariantMap>> SifarnikRepository::findPartnerByPibOrJbkjs(const QString& jbkjs, const QString& pib) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, jbkjs, pib]() -> std::optional<QVariantMap> {
        const QString j = jbkjs.trimmed();
        const QString p = pib.trimmed();
        if (j.isEmpty() && p.isEmpty())
            return std::nullopt;
        QList<QPair<QString, QVariantList>> tries;
        if (!p.isEmpty() && !j.isEmpty())
            tries.append({QStringLiteral("pib = ? AND id = ?"), {p, j}});
        if (!p.isEmpty())
            tries.append({QStringLiteral("pib = ?"), {p}});
        if (!j.isEmpty())
            tries.append({QStringLiteral("id = ?"), {j}});
        for (const auto& [where, args] : tries) {
            const auto rows = self.loadRowsNow(QStringLiteral("s_pp"), where, args, QStringLiteral("naziv"), 1);
            if (!rows.isEmpty())
                return rows.first();
        }
        return std::nullopt;
    });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadMagacini(bool autoSyncIfEmpty) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, autoSyncIfEmpty] {
        if (autoSyncIfEmpty && !self.hasRamAlias(QStringLiteral("s_mag")) && self.localCountNow(QStringLiteral("s_mag")) == 0
            && !self.cacheStateNow().contains(QStringLiteral("s_mag")))
            self.syncTableNow(QStringLiteral("s_mag"), true, {});
        bool numeric = false;
        const int oper = self.m_session.effectiveOperId().trimmed().toInt(&numeric);
        if (numeric && oper >= 0 && oper <= 99)
            return self.loadRowsNow(QStringLiteral("s_mag"), QStringLiteral("SUBSTR(COALESCE(privileg, ''), ?, 1) <> '*'"),
                                    {oper + 1}, QStringLiteral("sifra"), -1);
        return self.loadRowsNow(QStringLiteral("s_mag"), {}, {}, QStringLiteral("sifra"), -1);
    });
}

namespace {

// "(a LIKE ? OR b LIKE ? ...)" with "%text%" appended to args once per field.
QString anyFieldLike(const QStringList& fields, const QString& text, QVariantList& args)
{
    QStringList any;
    for (const QString& f : fields) {
        any.append(f + QStringLiteral(" LIKE ?"));
        args.append(u'%' + text + u'%');
    }
    return u'(' + any.join(QStringLiteral(" OR ")) + u')';
}


// Vehicles and drivers kept on this device only: a JSON array of stored rows (text values).
// A missing file is an empty list; an unreadable one stops the caller so that nothing is lost.
QList<QVariantMap> readLocalVehicles(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Lokalna vozila i vozači ne mogu da se pročitaju: ") + path);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw AppError(QStringLiteral("Lokalna vozila i vozači nisu ispravno zapisani: ") + path);
    QList<QVariantMap> rows;
    for (const QJsonValue& v : doc.array()) {
        QVariantMap row;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            row.insert(it.key(), it.value().toString());
        rows.append(row);
    }
    return rows;
}

void writeLocalVehicles(const QString& path, const QList<QVariantMap>& rows)
{
    QJsonArray array;
    for (const QVariantMap& r : rows)
        array.append(QJsonObject::fromVariantMap(r));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit())
        throw AppError(QStringLiteral("Lokalna vozila i vozači ne mogu da se sačuvaju: ") + file.errorString());
}

constexpr int kZevaVozLimit = 500;

} // namespace

void SifarnikRepository::ensureDictionaryLoadedNow(const QString& table) const
{
    const auto ram = ramAlias(table);
    const bool inRam = hasRamAlias(table);
    if (inRam && ram->size() > 0)
        return;
    const int count = inRam ? int(ram->size()) : localCountNow(table);
    if (count == 0 && !cacheStateNow().contains(table)) {
        syncTableNow(table, true, {});
        return;
    }
    if (!inRam && startupTables().contains(table))
        preloadRamNow(table);
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadPoslovnice(const QString& search, const QString& partnerCode) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, search, partnerCode] {
        self.checkDb();
        const QString table = QStringLiteral("s_pp_posl");
        self.ensureDictionaryLoadedNow(table);
        const QString s = search.trimmed();
        if (s.isEmpty())
            return self.loadRowsNow(table, QStringLiteral("sifpp = ?"), {partnerCode}, QStringLiteral("sifra"), 500);
        QVariantList args{partnerCode};
        const QString any = anyFieldLike({"sifra", "naziv", "posta", "adresa", "gln", "tel", "ime", "sifpar", "intbrr"}, s, args);
        return self.loadRowsNow(table, QStringLiteral("sifpp = ? AND ") + any, args, QStringLiteral("sifra"), 500);
    });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadZevaVoz(const QString& type, const QString& search) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, type, search] {
        self.checkDb();
        const QString table = QStringLiteral("zeva_voz");
        if (self.localCountNow(table) == 0)
            self.syncTableNow(table, true, {});
        const QStringList order{QStringLiteral("naziv"), QStringLiteral("ime"), QStringLiteral("prezime"), QStringLiteral("sifra")};
        const QStringList searched{"naziv", "ime", "prezime", "reg_broj", "telefon", "email", "jmbg", "lk"};
        const QString tip = type.trimmed();
        const QString s = search.trimmed();
        QList<QVariantMap> rows;
        if (s.isEmpty()) {
            rows = self.loadRowsNow(table, QStringLiteral("tip = ?"), {tip}, order.join(QStringLiteral(", ")), kZevaVozLimit);
        } else {
            QVariantList args{tip};
            const QString any = anyFieldLike(searched, s, args);
            rows = self.loadRowsNow(table, QStringLiteral("tip = ? AND ") + any, args, order.join(QStringLiteral(", ")),
                                    kZevaVozLimit);
        }
        const QString localPath = self.localVehiclesPathNow();
        const QList<QVariantMap> local = LocalDb::instance()
                                             .run([localPath](sql::Database&) { return readLocalVehicles(localPath); })
                                             .result();
        QList<QVariantMap> mine;
        QSet<QString> mineAutos;
        for (const QVariantMap& row : local) {
            if (row.value(QStringLiteral("tip")).toString() != tip)
                continue;
            const bool hit = s.isEmpty() || std::any_of(searched.begin(), searched.end(), [&](const QString& f) {
                                 return row.value(f).toString().contains(s, Qt::CaseInsensitive);
                             });
            if (!hit)
                continue;
            mine.append(row);
            if (const QString a = row.value(QStringLiteral("auto")).toString().trimmed(); !a.isEmpty())
                mineAutos.insert(a);
        }
        if (mine.isEmpty())
            return rows;
        // A local row saved over a received one (same auto) is what this device shows.
        rows.removeIf([&](const QVariantMap& r) { return mineAutos.contains(r.value(QStringLiteral("auto")).toString().trimmed()); });
        rows.append(mine);
        std::stable_sort(rows.begin(), rows.end(), [&order](const QVariantMap& a, const QVariantMap& b) {
            for (const QString& f : order) {
                const int c = QString::compare(a.value(f).toString(), b.value(f).toString(), Qt::CaseSensitive);
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        if (rows.size() > kZevaVozLimit)
            rows.resize(kZevaVozLimit);
        return rows;
    });
}

QFuture<SifarnikSyncResult> SifarnikRepository::syncPartneriForEracKomer() const
{
    const SifarnikRepository self = *this;
    return runAsync([self] {
        self.checkDb();
        const QString table = QStringLiteral("s_pp");
        const bool full = self.localCountNow(table) == 0 && !self.cacheStateNow().contains(table);
        return self.syncTableNow(table, full, {});
    });
}

// ---- local writes ----

namespace {

// The largest integer among the trimmed texts of a column (0 for none).
qint64 largestTextNumber(sql::Database& db, const QString& table, const QString& field, const QString& where = {},
                         const QVariantList& whereArgs = {})
{
    QString text = QStringLiteral("SELECT %1 AS value FROM %2").arg(field, table);
    if (!where.trimmed().isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    qint64 best = 0;
    for (const QStringList& r : db.query(text, where.trimmed().isEmpty() ? QVariantList() : whereArgs)) {
        bool ok = false;
        const qint64 n = r[0].trimmed().toLongLong(&ok);
        if (ok)
            best = std::max(best, n);
    }
    return best;
}

QString variantText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

QVariantMap lowerKeys(const QVariantMap& map)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key().trimmed().toLower(), it.value());
    return out;
}

} // namespace

QFuture<void> SifarnikRepository::saveLocalRow(const QVariantMap& row) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, row] {
        self.checkContext();
        self.checkDb();
        const QString table = QStringLiteral("zeva_voz");
        const auto def = self.tableDef(table);
        const PreparedRows prepared = prepareRows(*def, QJsonArray{QJsonObject::fromVariantMap(row)}, false, true);
        QVariantMap stored;
        for (qsizetype c = 0; c < prepared.columns.size(); ++c)
            stored.insert(prepared.columns[c], prepared.cells[c]);
        const bool hasAuto = def->field(QStringLiteral("auto")) != nullptr;
        const bool hasSifra = def->field(QStringLiteral("sifra")) != nullptr;
        const QString localPath = self.localVehiclesPathNow();
        LocalDb::instance()
            .run([table, hasAuto, hasSifra, localPath, stored](sql::Database& db) mutable {
                QList<QVariantMap> local = readLocalVehicles(localPath);
                const auto text = [](const QVariantMap& r, const char* name) {
                    return r.value(QLatin1StringView(name)).toString().trimmed();
                };
                // Local rows are numbered below zero: the server numbers its own from one up, so a
                // delta or a full refresh can never meet one of them.
                if (hasAuto && text(stored, "auto").isEmpty()) {
                    qint64 lowest = 0;
                    for (const QVariantMap& r : local) {
                        bool ok = false;
                        const qint64 n = text(r, "auto").toLongLong(&ok);
                        if (ok)
                            lowest = std::min(lowest, n);
                    }
                    stored.insert(QStringLiteral("auto"), QString::number(lowest - 1));
                }
                if (hasSifra && text(stored, "sifra").isEmpty()) {
                    const QString tip = stored.value(QStringLiteral("tip")).toString();
                    qint64 best = largestTextNumber(db, table, QStringLiteral("sifra"), QStringLiteral("tip = ?"), {tip});
                    for (const QVariantMap& r : local) {
                        bool ok = false;
                        const qint64 n = text(r, "sifra").toLongLong(&ok);
                        if (ok && r.value(QStringLiteral("tip")).toString() == tip)
                            best = std::max(best, n);
                    }
                    stored.insert(QStringLiteral("sifra"), QString::number(best + 1));
                }
                const QString key = text(stored, "auto");
                const auto same = std::find_if(local.begin(), local.end(), [&](const QVariantMap& r) {
                    return hasAuto && !key.isEmpty() && text(r, "auto") == key;
                });
                if (same != local.end())
                    *same = stored;
                else
                    local.append(stored);
                writeLocalVehicles(localPath, local);
            })
            .waitForFinished();
    });
}

QString SifarnikRepository::localVehiclesPathNow() const
{
    const QFileInfo database(LocalDb::instance().databasePath());
    QString stem = database.completeBaseName();
    if (stem.startsWith(QLatin1StringView("tarn_app_")))
        stem = stem.mid(9);
    QDir folder = database.absoluteDir();
    // Above the registration's databases folder, where removing or rebuilding a database file
    // never reaches.
    if (!m_session.registrationId.isEmpty() && folder.dirName() == u"databases")
        folder.cdUp();
    return folder.filePath(QStringLiteral("lokalna_vozila_") + stem + QStringLiteral(".json"));
}

QFuture<void> SifarnikRepository::acceptConfirmedEdit(const QVariantMap& keyIn, const QVariantMap& valuesIn) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, keyIn, valuesIn] {
        const QString table = QStringLiteral("s_roba");
        const QString context = self.checkContext();
        const auto ram = self.ramAlias(table);
        const QVariantMap key = lowerKeys(keyIn);
        const QVariantMap values = lowerKeys(valuesIn);
        // RAM keeps the stored texts, so key values are compared as text.
        qsizetype match = -1;
        int matches = 0;
        for (qsizetype r = 0; r < ram->size() && !key.isEmpty(); ++r) {
            bool all = true;
            for (auto it = key.begin(); it != key.end() && all; ++it)
                all = ram->value(r, it.key()) == variantText(it.value());
            if (all) {
                match = r;
                ++matches;
            }
        }
        if (matches != 1)
            throw AppError(QStringLiteral("Potvrđeni red nije jednoznačan u lokalnom kešu."));
        QVariantMap updated = ram->rowMap(match);
        for (auto it = values.begin(); it != values.end(); ++it)
            updated.insert(it.key(), it.value());
        for (auto it = key.begin(); it != key.end(); ++it) {
            if (variantText(updated.value(it.key())) != variantText(it.value()))
                throw AppError(QStringLiteral("Ključ potvrđenog reda ne može da se menja."));
        }
        QVariantMap plain = updated;
        plain.remove(QStringLiteral("raw_json"));
        const QString plainJson = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(plain)).toJson(QJsonDocument::Compact));
        if (updated.contains(QStringLiteral("raw_json")))
            updated.insert(QStringLiteral("raw_json"), plainJson);

        if (LocalDb::instance().matchesContext(self.m_session.firmId(), self.m_session.displayPosGod())) {
            LocalDb::instance()
                .run([table, updated, key, plainJson](sql::Database& db) {
                    sql::Transaction tx(db);
                    const QStringList columns = db.columns(table);
                    // Only real column names reach the statement; every value is a parameter.
                    QStringList sets;
                    QVariantList args;
                    for (auto it = updated.begin(); it != updated.end(); ++it) {
                        if (!columns.contains(it.key()))
                            continue;
                        sets.append(it.key() + QStringLiteral(" = ?"));
                        args.append(it.key() == u"raw_json" ? plainJson : variantText(it.value()));
                    }
                    QStringList conditions;
                    for (auto it = key.begin(); it != key.end(); ++it) {
                        if (!columns.contains(it.key()))
                            continue;
                        conditions.append(it.key() + QStringLiteral(" = ?"));
                        args.append(variantText(it.value()));
                    }
                    if (conditions.isEmpty())
                        throw AppError(QStringLiteral("Nedostaje lokalni ključ potvrđenog reda."));
                    const int changed = db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                       .arg(table, sets.join(u','), conditions.join(QStringLiteral(" AND "))),
                                                   args);
                    if (changed != 1)
                        throw AppError(QStringLiteral("Potvrđeni red nije pronađen u lokalnoj bazi."));
                    tx.commit();
                })
                .waitForFinished();
        }
        {
            QMutexLocker lock(&shared().mutex);
            if (shared().contextKey != context)
                throw AppError(QStringLiteral("Promenjen je kontekst potvrđene izmene."));
            QVector<QStringList> rows = ram->rows();
            QStringList& row = rows[match];
            const QStringList& columns = ram->columns();
            for (int c = 0; c < columns.size(); ++c) {
                if (updated.contains(columns[c]))
                    row[c] = columns[c] == u"raw_json" ? plainJson : variantText(updated.value(columns[c]));
            }
            shared().ram.insert(table, std::make_shared<const SifarnikRamTable>(columns, std::move(rows), keyColumnOf(table)));
        }
        notifyTableRefreshed(self.m_session, table);
    });
}

QFuture<void> SifarnikRepository::prepareLookup(const QString& table) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, table] {
        const QString t = normalizeTable(table);
        const QString context = self.checkContext();
        if (self.hasRamAlias(t))
            return;
        if (LocalDb::lookupOnlyTables().contains(t)) {
            LocalDb::instance().ensureLookupDictionary(t).waitForFinished();
            if (self.checkContext() != context)
                throw AppError(QStringLiteral("Promenjena firma ili godina pri otvaranju šifarnika."));
            self.syncTableNow(t, true, {});
            return;
        }
        self.preloadRamNow(t);
    });
}

// ---- codes ----

ZuvCodeRules SifarnikRepository::codeRules() const
{
    checkContext();
    const QVariantMap fglobal =
        ZuvGlobalVariables::read(ZuvGlobalVariables::key(m_session.bearerToken(), m_session.displayWorkServerUrl(),
                                                         m_session.firmId(), m_session.displayPosGod()))
            .value_or(QVariantMap());
    return ZuvCodeRules(fglobal);
}

QString SifarnikRepository::formatManualCode(const QString& table, const QString& code) const
{
    if (code.trimmed().isEmpty())
        return code;
    const QString t = table.toLower();
    int width = 0;
    try {
        if (const TableDef* def = LocalDb::instance().schemaDefinitions(m_session.firmId())->find(t))
            if (const FieldDef* f = def->field(QStringLiteral("sifra")))
                width = f->width;
    } catch (const AppError&) {
        width = 0;
    }
    if (width <= 0)
        throw AppError(QStringLiteral("Nedostaje dužina šifre za ") + t + QStringLiteral(" u BASE_SQL.INI."));
    if (const auto kind = ZuvCodeRules::entityKind(t))
        return codeRules().format(*kind, code, width);
    return ZuvCodeValidation::validCn(t == u"s_rn" ? code.toUpper() : code, t == u"s_sub", width);
}

// ---- after server writes ----

QFuture<QString> SifarnikRepository::refreshOrderTypesAfterWrite(const QString& table) const
{
    const QString t = table.trimmed().toLower();
    if (!orderTypeTables().contains(t))
        throw AppError(QStringLiteral("Nepoznata vrsta naloga"));
    const SifarnikRepository self = *this;
    return runAsync([self, t]() -> QString {
        if (!LocalDb::instance().matchesSession(self.m_session))
            return {};
        const QString context = self.checkContext();
        {
            QMutexLocker lock(&shared().mutex);
            ++shared().orderWriteEpochs[context + u'|' + t];
            shared().ram.remove(t);
        }
        try {
            LocalDb::instance()
                .run([context, t](sql::Database& db) {
                    ensureCacheState(db);
                    sql::Transaction tx(db);
                    db.execute(QStringLiteral("DELETE FROM ") + t);
                    db.execute(QStringLiteral("DELETE FROM zuv_sif_cache_state WHERE context=? AND tab=?"), {context, t});
                    db.execute(QStringLiteral("DELETE FROM zuv_sif_delta_state WHERE context=? AND tab=?"), {context, t});
                    tx.commit();
                })
                .waitForFinished();
            self.syncTableNow(t, true, {});
        } catch (const std::exception& e) {
            return QStringLiteral("Podatak je sacuvan na serveru; lokalna kopija ceka osvezavanje: ") + QString::fromUtf8(e.what());
        }
        return {};
    });
}

QFuture<QString> SifarnikRepository::refreshPriceListAfterWrite(const QString& table) const
{
    const QString t = table.trimmed().toLower();
    if (t != u"s_cen" && t != u"s_roba" && t != u"pcen")
        throw AppError(QStringLiteral("Nepoznata tabela cena"));
    const SifarnikRepository self = *this;
    return runAsync([self, t]() -> QString {
        if (t == u"pcen")
            return {};
        invalidateRam(t);
        if (!LocalDb::instance().matchesSession(self.m_session))
            return {};
        try {
            self.syncTableNow(t, true, {});
        } catch (const std::exception& e) {
            return QStringLiteral("Sačuvano na serveru; lokalna kopija čeka osvežavanje: ") + QString::fromUtf8(e.what());
        }
        return {};
    });
}

// ---- version check and start-up ----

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
                                                          std::function<void(const QString&)> onTableRefreshed) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, mayApply, onTableRefreshed] {
        if (shared().versionCheckRunning.exchange(true))
            return;
        struct Clear
        {
            ~Clear() { shared().versionCheckRunning = false; }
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
                self.syncTableNow(t, count == 0 && !state.contains(t), mayApply);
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
