/*
 * Downloads lists into SQLite and keeps their RAM snapshots and sync state in step with what was
 * written. A table name decides between the delta path, which carries cursors and deletions, and
 * the plain path, which goes by change date. Both remember the context and database generation
 * before the request, check and prepare the reply on the calling thread, then write rows and state
 * in one transaction on the LocalDb thread. The delta path touches RAM only after that commit.
 * Order headers use the plain path under a turn shared through the snapshot store, and the
 * refreshes after a server write return a failure as text, because the server already holds the
 * data.
 */
#include "app/local_db/sifarnik_sync.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_context.h"
#include "app/local_db/sifarnik_ram_cache.h"
#include "app/local_db/sifarnik_reply_rows.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "app/local_db/sifarnik_snapshot_store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <future>
#include <optional>

// The transfers of code lists from the work server: full, delta and plain synchronisation, each
// one transaction, the order headers, and the refreshes after the server wrote a list.

namespace zuv {

using sifarnik_detail::getJson;
using sifarnik_detail::keyColumnOf;
using sifarnik_detail::normalizeTable;
using sifarnik_reply::CutArray;
using sifarnik_reply::cutArray;
using sifarnik_reply::insertRows;
using sifarnik_reply::PreparedRows;
using sifarnik_reply::prepareRows;
using sifarnik_reply::replaceAllRows;
using sifarnik_reply::ReplyItems;

namespace {

// A change in one of the four values gives another key, and so a header turn and a "recent" time
// of its own.
QString headerKeyOf(const AppSession& s)
{
    return s.bearerToken() + u'|' + s.workServerUrl + u'|' + s.firmId() + u'|' + s.posGod;
}

// Commits a transfer. A large one does not copy the write-ahead log into the file at commit time:
// a connection of its own does that beside the caller's next work.
void commitTransfer(sql::Database& db, sql::Transaction& tx, qsizetype rows)
{
    // Exactly 5000 rows still take the ordinary commit; 5001 is the first count that takes the
    // other way.
    constexpr qsizetype kLarge = 5000;
    if (rows <= kLarge) {
        tx.commit();
        return;
    }
    db.setAutoCheckpoint(0);
    try {
        tx.commit();
    } catch (...) {
        // The setting belongs to the connection, not to the transaction, so it is put back on
        // failure too; otherwise later small commits would let the log grow.
        db.setAutoCheckpoint(1000);
        throw;
    }
    db.setAutoCheckpoint(1000);
    sql::checkpointInBackground(db.path());
}

// Can be called before each use, since existing tables are left alone. The version may be null,
// which marks a state that does not count as current, while the two delta cursors may not. With
// the context in the primary key, each context has its own row for the same list.
void ensureCacheState(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS zuv_sif_delta_state (context TEXT NOT NULL, tab TEXT NOT NULL, version TEXT, "
        "row_cursor TEXT NOT NULL, delete_cursor TEXT NOT NULL, PRIMARY KEY(context,tab));"
        "CREATE TABLE IF NOT EXISTS zuv_sif_cache_state (context TEXT NOT NULL, tab TEXT NOT NULL, version TEXT, "
        "PRIMARY KEY(context,tab))"));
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
    // `keyField` has to be a column of `old`: the index is used below on each row without a
    // further check.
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
        // The cells lie in one flat list, row after row: with 3 prepared columns, column 1 of row
        // 2 is at 2 * 3 + 1 = 7. A snapshot column the reply does not carry becomes empty text.
        for (int c = 0; c < n; ++c)
            values.append(from[c] >= 0 ? rows.cells[r * rowsWidth + from[c]] : QString());
        const auto it = changed.constFind(values[key]);
        if (it == changed.constEnd()) {
            changed.insert(values[key], received.size());
            received.append(std::move(values));
        } else {
            // Received keys A, B, A leave two entries: the second A overwrites position 0 and B
            // stays at 1, so the positions in `changed` remain valid.
            received[*it] = std::move(values);
        }
    }
    // A deletion by the key field alone becomes a set lookup. One by other or several fields has
    // to be compared with each old row, so it is kept apart.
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
    // Asked only of the old rows. A key both deleted and received loses its old row and comes back
    // at the end, matching the table, where deletions run before inserts.
    const auto isDeleted = [&](const QStringList& row) {
        if (deletedKeys.contains(row[key]))
            return true;
        for (const auto& [cols, values] : otherDeletions) {
            bool match = true;
            // A field the snapshot lacks has index -1 and counts as empty text, so it matches only
            // an empty value in the deletion.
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
            // Marks the received row as used; the loop below appends just those that replaced no
            // old row. Old A, B with received B', C gives A, B', C.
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

// The keys a delta deletes: fields and values, each field one the table defines, in lower case.
using Deletions = QList<QPair<QStringList, QStringList>>;

// One bad key refuses the whole reply before anything is written. An empty object would leave a
// DELETE without a condition, and field names go into the SQL text as they are, so each must be a
// lower-case field of the table. {"b":"2","a":"1"} gives the fields a, b and the values 1, 2,
// since QJsonObject goes through its keys in sorted order.
Deletions deletionsOf(const TableDef& def, const QString& t, const QJsonArray& deleted)
{
    Deletions deletions;
    for (const QJsonValue& item : deleted) {
        const QJsonObject key = item.toObject();
        if (!item.isObject() || key.isEmpty())
            throw AppError(QStringLiteral("Neispravan XDEL ključ: ") + t);
        QStringList fields, values;
        for (auto it = key.begin(); it != key.end(); ++it) {
            if (it.key() != it.key().toLower() || !def.field(it.key()))
                throw AppError(QStringLiteral("Neispravan XDEL ključ: ") + t);
            fields.append(it.key());
            values.append(sifarnik::fieldValue(t, it.key(), it.value()));
        }
        deletions.append({fields, values});
    }
    return deletions;
}

// Runs inside the caller's transaction. The fields of one key are joined with AND, so a deletion
// by a and b removes only rows where both match; the values are bound, not written into the text.
void deleteKeys(sql::Database& db, const QString& t, const Deletions& deletions)
{
    for (const auto& [fields, values] : deletions) {
        QStringList parts;
        QVariantList args;
        for (int i = 0; i < fields.size(); ++i) {
            parts.append(u'`' + fields[i] + QStringLiteral("` = ?"));
            args.append(values[i]);
        }
        db.execute(QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND ")), args);
    }
}

// A cursor of the reply as stored: none where the reply has none.
QVariant cursorValue(const QJsonValue& cursor)
{
    return cursor.isUndefined() || cursor.isNull() ? QVariant() : QVariant(sifarnik::jsonText(cursor));
}

} // namespace

// Blocks the calling thread until the reply or the timeout, given in seconds and passed on in
// milliseconds: 120 becomes 120000. The status is not judged here, so each caller has to check it
// before using the body.
server::HttpResponse sifarnik_detail::getJson(const AppSession& s, const QString& path, const server::ApiQuery& query, int timeoutSeconds)
{
    server::ApiClient client(s.displayWorkServerUrl());
    server::HttpRequest r;
    r.url = client.uri(path, query);
    r.timeoutMs = timeoutSeconds * 1000;
    r.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    r.headers.append(qMakePair(QByteArray("Authorization"), s.bearerToken().toUtf8()));
    return server::HttpClient::perform(r);
}

// Holds references, so both objects must outlive this one.
SifarnikSync::SifarnikSync(const SifarnikContext& context, const SifarnikRamCache& ram)
    : m_context(context)
    , m_ram(ram)
{}

// These lists take the delta path like the s_ ones and, in addition, have their write epoch
// compared before a reply is accepted.
const QStringList& SifarnikSync::orderTypeTables()
{
    static const QStringList list{"f_vnal", "r_vnal"};
    return list;
}

// These tables are transferred whole each time, whatever the caller asked for.
const QStringList& SifarnikSync::orderHeaderTables()
{
    static const QStringList list{"f_nalog", "r_nalog"};
    return list;
}

// The prefix is tested on the normalised name. "f_nalog" asked for with `full` false still goes to
// the plain path as a full load, while "f_vnal" goes to the delta path with the flag unchanged.
SifarnikSyncResult SifarnikSync::syncTable(const QString& table, bool full, const SifarnikMayApply& mayApply) const
{
    const QString t = normalizeTable(table);
    if (t.startsWith(u"s_") || orderTypeTables().contains(t))
        return syncDelta(t, full, mayApply);
    return syncPlain(t, full || orderHeaderTables().contains(t), mayApply);
}

// Writes SQLite only; a RAM snapshot of the table is neither made nor replaced here.
SifarnikSyncResult SifarnikSync::syncPlain(const QString& t, bool full, const SifarnikMayApply& mayApply) const
{
    const AppSession& session = m_context.session();
    const QString context = m_context.bind();
    m_context.checkDb();
    // Compared again on the LocalDb thread just before the write, so that a reply does not land in
    // a database opened while the request was under way.
    const quint64 generation = LocalDb::instance().openGeneration();
    LocalDb::instance().run([](sql::Database& db) { ensureCacheState(db); }).waitForFinished();
    const auto def = m_context.tableDef(t);
    const int localCount = m_context.localCount(t);
    const QString maxDt = m_context.maxDtLast(t, *def);
    // Without a change date there is no way to ask for newer rows only, so existing rows are kept
    // and no request is made. An empty table goes on and receives everything.
    if (!full && !def->hasDtLast() && localCount > 0)
        return {t, 0, localCount};
    server::ApiQuery query{{"firm_id", session.firmId()}, {"pos_god", session.displayPosGod()}, {"table", t}};
    // Left out for a full load and for a table without a newest date; the request then names no
    // starting point.
    if (!full && !maxDt.isEmpty() && def->hasDtLast())
        query.append({"dt_last", maxDt});
    const server::HttpResponse r = getJson(session, QStringLiteral("/sifarnici"), query, 120);
    if (r.status < 200 || r.status > 299)
        // The refusal keeps its status, so that callers tell a list the operator may not read.
        throw AppError(QStringLiteral("HTTP ") + QString::number(r.status) + QStringLiteral(" za ") + t + QStringLiteral(": ")
                           + server::ApiClient::responseErrorText(r),
                       r.status, server::ApiClient::statusFailure(QString(), r).reason());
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
    // The reply will replace the whole local table, so a server that does not confirm this form of
    // the reply is refused before anything is deleted.
    if (orderHeaderTables().contains(t) && o.value(QStringLiteral("order_headers_version")).toInt(-1) != 1)
        throw AppError(QStringLiteral("API još ne podržava potpunu sinhronizaciju zaglavlja naloga."));
    const QJsonArray data = o.value(QStringLiteral("data")).toArray(); // empty when the rows were cut out
    const ReplyItems items = ReplyItems::of(cut, data);
    const qsizetype received = items.size();
    // An incremental reply without rows changes nothing. A full one without rows is still written,
    // because it says that the table is now empty.
    if (full || received > 0) {
        // Asked here to spare the preparation, and again inside the transaction because the gate
        // can close while the job waits for its thread.
        if (mayApply && !mayApply())
            throw SifarnikRefreshDeferred();
        const PreparedRows rows = prepareRows(*def, items, true, false);
        if (!SifarnikSnapshotStore::instance().isContext(context))
            throw AppError(QStringLiteral("Promenjen kontekst šifarnika."));
        const bool headers = orderHeaderTables().contains(t);
        // The job refers to local variables of this call, so the wait is required: it keeps them
        // alive until the job ends, and it also passes on what the job throws.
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
                // Only a full load writes a state entry; an incremental one leaves the entry as it
                // was. Tables other than the headers get a null version, so the entry shows that a
                // load took place but not which version it brought.
                if (full)
                    db.execute(QStringLiteral("INSERT OR REPLACE INTO zuv_sif_cache_state(context, tab, version) VALUES(?,?,?)"),
                               {context, t, headers ? QVariant(QStringLiteral("order-headers-v1")) : QVariant()});
                commitTransfer(db, tx, rows.rows);
            })
            .waitForFinished();
    }
    // Gives the rows received beside the rows now stored: 3 changed rows in a table of 200 give 3
    // and 200.
    return {t, int(received), m_context.localCount(t)};
}

// The server may answer a delta request with a full reply, so what is written depends on the
// reply's own `full` and not on the argument. Rows, deletions and the new cursors are committed
// together; the RAM snapshot follows.
SifarnikSyncResult SifarnikSync::syncDelta(const QString& t, bool full, const SifarnikMayApply& mayApply) const
{
    const AppSession& session = m_context.session();
    const QString context = m_context.bind();
    const QString epochKey = context + u'|' + t;
    SifarnikSnapshotStore& store = SifarnikSnapshotStore::instance();
    // Read before the request: a write of the order type during the transfer moves the epoch on,
    // and the comparison after the reply then refuses rows that may be older than that write.
    const int epoch = store.orderWriteEpoch(epochKey);
    m_context.checkDb();
    const quint64 generation = LocalDb::instance().openGeneration();
    const auto def = m_context.tableDef(t);
    const auto state = LocalDb::instance()
                           .run([context, t](sql::Database& db) {
                               ensureCacheState(db);
                               return db.query(QStringLiteral("SELECT row_cursor, delete_cursor FROM zuv_sif_delta_state "
                                                              "WHERE context = ? AND tab = ?"),
                                               {context, t});
                           })
                           .result();
    // With no stored cursors the first delta starts from the newest change date among the local
    // rows and an empty deletion cursor.
    const QString rowCursor = state.isEmpty() ? m_context.maxDtLast(t, *def) : state[0][0];
    const QString deleteCursor = state.isEmpty() ? QString() : state[0][1];
    const server::HttpResponse r =
        getJson(session, QStringLiteral("/sifarnici/changes"),
                {{"firm_id", session.firmId()}, {"pos_god", session.displayPosGod()}, {"table", t},
                 {"full", full ? QStringLiteral("true") : QStringLiteral("false")}, {"row_cursor", rowCursor},
                 {"delete_cursor", deleteCursor}},
                120);
    if (r.status != 200)
        // The server's own words (its `detail`), not the JSON they came in, with the status.
        throw server::ApiClient::statusFailure(QStringLiteral("Delta ") + t, r);
    // The rows are cut out of the body and each decoded while it is prepared; the rest of the
    // reply is decoded on its own. A body that cannot be cut is decoded whole.
    std::optional<CutArray> cut = cutArray(r.body, "data");
    QJsonObject o;
    try {
        o = server::ApiClient::decode(cut ? cut->envelope : r.body).toObject();
    } catch (const server::ReplyFormatError&) {
        throw AppError(QStringLiteral("Neispravan delta odgovor za ") + t);
    }
    // `data` and `deleted` both have to be arrays, even if empty; a reply lacking one is refused
    // and not read as "no changes".
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    if (!(ok.isBool() && ok.toBool()) || o.value(QStringLiteral("delta_protocol")).toInt(-1) != 1
        || !o.value(QStringLiteral("data")).isArray() || !o.value(QStringLiteral("deleted")).isArray())
        throw AppError(QStringLiteral("Neispravan delta odgovor za ") + t);
    // The context and the open database can change separately during the request, so both are
    // compared.
    if (m_context.bind() != context || LocalDb::instance().openGeneration() != generation)
        throw AppError(QStringLiteral("Promenjen kontekst sinhronizacije"));
    if (orderTypeTables().contains(t) && store.orderWriteEpoch(epochKey) != epoch)
        throw AppError(QStringLiteral("Vrsta naloga je izmenjena tokom prethodnog prenosa."));
    const bool replyFull = o.value(QStringLiteral("full")).isBool() && o.value(QStringLiteral("full")).toBool();
    const QJsonArray data = o.value(QStringLiteral("data")).toArray(); // empty when the rows were cut out
    const ReplyItems items = ReplyItems::of(cut, data);
    const qsizetype received = items.size();
    const QJsonArray deleted = o.value(QStringLiteral("deleted")).toArray();
    // Deleted keys are checked before anything is written.
    const Deletions deletions = deletionsOf(*def, t, deleted);
    const PreparedRows rows = prepareRows(*def, items, false, true);
    if (mayApply && !mayApply())
        throw SifarnikRefreshDeferred();
    // The version is stored only when the server calls it settled. Otherwise null is written, and
    // the version check transfers the list again even if the numbers agree, while the cursors
    // still move on.
    const QJsonValue settled = o.value(QStringLiteral("settled"));
    const QVariant version = settled.isBool() && settled.toBool() ? QVariant(sifarnik::jsonText(o.value(QStringLiteral("version"))))
                                                                  : QVariant();
    const QJsonValue newRowCursor = o.value(QStringLiteral("row_cursor"));
    const QJsonValue newDeleteCursor = o.value(QStringLiteral("delete_cursor"));
    const bool inRam = m_ram.contains(t);
    const QString keyField = sifarnik::recordKeyField(*def);
    // A full reply is the whole table: its RAM snapshot is built from the prepared rows while
    // SQLite writes them, and installed only once the write has committed.
    std::future<std::shared_ptr<const SifarnikRamTable>> freshRam;
    // The task uses `t`, `keyField` and `rows` by reference. A future from std::async waits for
    // its task when destroyed, and this one is declared after `keyField` and `rows`, so it goes
    // first even if the write throws. Keep that order.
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
            // Three cases follow: a full reply without deletions replaces the rows, a full one
            // with deletions empties the table and then inserts, and a delta deletes the named
            // keys and then inserts.
            sql::Transaction tx(db);
            if (mayApply && !mayApply())
                throw SifarnikRefreshDeferred();
            if (replyFull && deletions.isEmpty()) {
                replaceAllRows(db, t, rows);
            } else if (replyFull) {
                db.execute(QStringLiteral("DELETE FROM ") + t);
            }
            // Before the inserts, so that a key deleted and created anew in the same reply ends up
            // present.
            deleteKeys(db, t, deletions);
            if (!(replyFull && deletions.isEmpty()))
                insertRows(db, t, rows);
            // A reply without cursors breaks NOT NULL and takes the whole transfer back.
            db.execute(QStringLiteral("INSERT OR REPLACE INTO zuv_sif_delta_state(context, tab, version, row_cursor, "
                                      "delete_cursor) VALUES(?,?,?,?,?)"),
                       {context, t, version, cursorValue(newRowCursor), cursorValue(newDeleteCursor)});
            commitTransfer(db, tx, rows.rows);
        })
        .waitForFinished();
    // A delta with 0 rows and 0 deletions keeps the current snapshot if there is one; a list not
    // in RAM is loaded even then.
    if (replyFull || received > 0 || !deleted.isEmpty() || !inRam) {
        const std::shared_ptr<const SifarnikRamTable> old = store.findIn(context, t);
        if (freshRam.valid()) {
            // The table now holds exactly the reply: RAM is made from it without reading back.
            store.install(context, t, freshRam.get());
        } else if (!replyFull && old && !keyField.isEmpty() && old->column(keyField) >= 0) {
            // Patching needs a previous snapshot of the same context with the key column in it.
            // Where one of these is missing, or a full reply carried deletions, the list is read
            // back from SQLite.
            store.install(context, t, patchedTable(*old, t, keyField, rows, deletions));
        } else {
            m_ram.load(t);
        }
    }
    return {t, int(received), m_context.localCount(t)};
}

// Merges both state tables for the bound context. The delta entries are added last, so a list with
// "3" in the plain state and "5" in the delta state is reported as "5". A list that is absent from
// the map has no recorded load.
QMap<QString, QString> SifarnikSync::cacheState() const
{
    const QString context = m_context.bind();
    m_context.checkDb();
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

void SifarnikSync::syncOrderHeaders(bool force, const SifarnikMayApply& mayApply) const
{
    const AppSession& session = m_context.session();
    const QString key = headerKeyOf(session);
    SifarnikSnapshotStore& store = SifarnikSnapshotStore::instance();
    // Goes round until the headers are recent, this caller has brought them, or a turn it waited
    // for counts as done. With `force` another caller's turn does not suffice: after the wait it
    // asks for one of its own.
    for (;;) {
        using Turn = SifarnikSnapshotStore::HeaderTurn;
        Turn turn = store.takeHeaderTurn(key, force);
        if (turn.kind == Turn::Kind::Recent)
            return;
        if (turn.kind == Turn::Kind::Mine) {
            try {
                QStringList tables;
                if (session.canUseFinansijskoApp())
                    tables.append(QStringLiteral("f_nalog"));
                if (session.canUseRobnoApp())
                    tables.append(QStringLiteral("r_nalog"));
                // A header table is transferred only if the operator may use its application and
                // the firm's schema defines it. With neither, the turn still counts as done.
                const auto defs = LocalDb::instance().schemaDefinitions(session.firmId());
                for (const QString& t : tables) {
                    if (defs->contains(t))
                        syncTable(t, true, mayApply);
                }
                // Comes before the promise is finished, so that a waiter that wakes finds the
                // headers marked as synced and does not bring them a second time.
                store.finishHeaderTurn(key, turn.generation, true);
            } catch (...) {
                // The promise must be settled on failure too, or the callers waiting for it would
                // never wake. The turn is then closed as not synced, which leaves the next caller
                // free to try.
                turn.promise->setException(std::current_exception());
                turn.promise->finish();
                store.finishHeaderTurn(key, turn.generation, false);
                throw;
            }
            turn.promise->finish();
            return;
        }
        turn.running.waitForFinished(); // its failure is this caller's failure too
        if (!force && store.headersSynced(key))
            return;
    }
}

// ---- after server writes ----

QString SifarnikSync::refreshAfterOrderTypeWrite(const QString& t) const
{
    if (!LocalDb::instance().matchesSession(m_context.session()))
        return {};
    const QString context = m_context.bind();
    // Comes before the local delete and the new transfer. A transfer already under way then sees a
    // changed epoch, while the one started below reads the new value and is accepted.
    SifarnikSnapshotStore::instance().noteOrderWrite(context + u'|' + t, t);
    try {
        LocalDb::instance()
            .run([context, t](sql::Database& db) {
                ensureCacheState(db);
                // The rows and both state entries go together. If the transfer below fails, the
                // list has 0 rows and no state, which the start-up check takes as a reason for a
                // full download.
                sql::Transaction tx(db);
                db.execute(QStringLiteral("DELETE FROM ") + t);
                db.execute(QStringLiteral("DELETE FROM zuv_sif_cache_state WHERE context=? AND tab=?"), {context, t});
                db.execute(QStringLiteral("DELETE FROM zuv_sif_delta_state WHERE context=? AND tab=?"), {context, t});
                tx.commit();
            })
            .waitForFinished();
        syncTable(t, true, {});
    } catch (const std::exception& e) {
        // The server write is already done, so a failed refresh is returned as a message and not
        // thrown as if the write itself had failed.
        return QStringLiteral("Podatak je sacuvan na serveru; lokalna kopija ceka osvezavanje: ") + QString::fromUtf8(e.what());
    }
    return {};
}

QString SifarnikSync::refreshAfterPriceListWrite(const QString& t) const
{
    // For this table nothing happens: its snapshot is not dropped and no transfer starts.
    if (t == u"pcen")
        return {};
    // Dropped before the session test, so an outdated snapshot goes even when the open database
    // belongs to another session and no transfer follows.
    SifarnikSnapshotStore::instance().drop(t.toLower());
    if (!LocalDb::instance().matchesSession(m_context.session()))
        return {};
    try {
        syncTable(t, true, {});
    } catch (const std::exception& e) {
        return QStringLiteral("Sačuvano na serveru; lokalna kopija čeka osvežavanje: ") + QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace zuv
