/*
 * Keeps the local tables fisk and erac in step with a firm's work server. The free functions run
 * the SQL on an open database, and the FiskRepository coroutines call them inside LocalDb jobs.
 * Synchronising, deleting and saving ask the server first and write locally afterwards; as another
 * firm's database can be opened during a wait, they note openGeneration beforehand and compare it
 * again before writing. Deleting and saving then announce the change through FiskReceiptSaved.
 * Files of receipts are kept outside the database, in a FiskFileStore of their own.
 */
#include "fiscal/receipts/fisk_repository.h"
#include "platform/server_reason.h"

#include "app/local_db/local_db.h"
#include "app/server/api_client.h"
#include "app/server/customer_server_connection.h"
#include "platform/zuv_async.h"
#include "fiscal/receipts/fisk_receipt_saved.h"
#include "erac/register/erac_row.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_awaited.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <memory>

namespace zuv {

namespace {

QJsonObject lowerKeys(const QJsonObject& row)
{
    // The server's rows come with lower-case keys already: then the row itself, shared, not rebuilt.
    bool lower = true;
    for (auto it = row.begin(); it != row.end() && lower; ++it)
        for (const QChar c : it.key())
            if (c.isUpper()) {
                lower = false;
                break;
            }
    if (lower)
        return row;
    // insert() replaces, so of two keys that differ only in case the one met last gives the value.
    QJsonObject out;
    for (auto it = row.begin(); it != row.end(); ++it)
        out.insert(it.key().toLower(), it.value());
    return out;
}

// Splits a full number such as "A-B-1" into "A", "B" and "1". The first two joined again are
// id_parent in erac and the third is id, so a number with more or fewer parts cannot be matched
// there and is refused.
QStringList pfrParts(const QString& pfr)
{
    const QStringList parts = pfr.split(u'-');
    if (parts.size() != 3)
        throw AppError(QStringLiteral("Neispravan puni PFR za lokalno brisanje."));
    return parts;
}

// The database LocalDb has open now, or the failure that says none is.
void requireOpen()
{
    if (!LocalDb::instance().isOpen())
        throw AppError(QStringLiteral("LocalDb nije inicijalizovan"));
}

// Local writes after a server call go only into the database that was open when they started.
void requireSameDatabase(quint64 generation, const QString& changedText)
{
    // Asked before a job is queued and again inside it, since the database can change while the
    // job waits. The text comes from the caller because only it knows what the server has already
    // done by then.
    requireOpen();
    if (LocalDb::instance().openGeneration() != generation)
        throw AppError(changedText);
}

} // namespace

// The order counts: fiskApplyServerState reads the type, box, parent and id by position, and its
// SELECT names the columns in the same order.
const QStringList& fiskEracIndexFields()
{
    static const QStringList fields{"eserv", "box", "id_parent", "id"};
    return fields;
}

// Writes rows into fisk, replacing those already there. A row without raw_json keeps the known
// one, taken from cachedSources if given and from the table otherwise. No transaction is opened
// here: a row without PFR throws after earlier rows were written, so callers open one around the
// call.
void fiskWriteRows(sql::Database& db, const QString& firmId, const QList<QJsonObject>& rows,
                   const std::optional<QHash<QString, QString>>& cachedSources)
{
    const QStringList& columns = fiskLocalColumns();
    // One statement for every row: preparing it anew per row was most of a large synchronisation.
    sql::Statement insert(db, QStringLiteral("INSERT OR REPLACE INTO fisk(%1) VALUES(%2)")
                                  .arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u',')));
    // Prepared when the first row needs it and then used again for later rows; with cachedSources
    // it is never made.
    std::optional<sql::Statement> local;
    for (const QJsonObject& given : rows) {
        const QJsonObject row = lowerKeys(given);
        const QString pfr = fiskValueText(row.value(QStringLiteral("pfr")));
        if (pfr.isEmpty())
            throw AppError(QStringLiteral("Fiskalni zapis nema PFR."));
        QVariantList values;
        QString rowFirm = fiskValueText(row.value(QStringLiteral("firm_id")));
        // A firm_id in the row itself wins; the caller's firm only fills a gap.
        if (rowFirm.isEmpty())
            rowFirm = firmId;
        QString raw;
        if (row.contains(QStringLiteral("raw_json")))
            raw = fiskValueText(row.value(QStringLiteral("raw_json")));
        else if (cachedSources)
            raw = cachedSources->value(pfr);
        else {
            if (!local)
                local.emplace(db, QStringLiteral("SELECT raw_json FROM fisk WHERE firm_id = ? AND pfr = ? LIMIT 1"));
            // This has to run before the insert below, because REPLACE removes the old row
            // together with its raw_json.
            local->bindAll({firmId, pfr});
            if (local->step())
                raw = local->text(0);
            // A statement that has been stepped must be reset before SQLite lets new values be
            // bound for the next row.
            local->reset();
        }
        if (row.contains(QStringLiteral("posting_links"))) {
            // The links go into the raw JSON because fisk has no column for them and a local
            // receipt reads them from there. With raw {"pfr":"A-B-1"} and an empty list the result
            // is {"pfr":"A-B-1","posting_links":[]}; a raw text that is no JSON object gives an
            // object with the links alone.
            QJsonObject source = QJsonDocument::fromJson(raw.toUtf8()).object();
            source.insert(QStringLiteral("posting_links"), row.value(QStringLiteral("posting_links")));
            raw = QString::fromUtf8(QJsonDocument(source).toJson(QJsonDocument::Compact));
        }
        for (const QString& c : columns) {
            if (c == u"firm_id")
                values.append(rowFirm);
            else if (c == u"raw_json")
                values.append(raw.isNull() ? QStringLiteral("") : raw);
            else {
                // A missing key gives a null text, which becomes an empty one: the columns
                // fiskEnsureLocalColumns adds are NOT NULL.
                const QString t = fiskValueText(row.value(c));
                values.append(t.isNull() ? QStringLiteral("") : t);
            }
        }
        insert.bindAll(values);
        insert.exec();
    }
}

// Brings an existing table up to the columns the client reads and writes, and does nothing on a
// second run. The empty default is needed because SQLite adds a NOT NULL column only together with
// a default that is not NULL.
void fiskEnsureLocalColumns(sql::Database& db)
{
    const QStringList present = db.columns(QStringLiteral("fisk"));
    // A table has at least one column, so an empty list means there is no fisk yet;
    // ensureServerSchema creates it first and then calls here.
    if (present.isEmpty())
        return;
    // The names come from the fixed list of the client's columns, never from outside.
    for (const QString& c : fiskLocalColumns())
        if (!present.contains(c))
            db.execute(QStringLiteral("ALTER TABLE fisk ADD COLUMN \"%1\" TEXT NOT NULL DEFAULT ''").arg(c));
    // INSERT OR REPLACE replaces a row only where a unique rule is broken. This index makes firm
    // and PFR that rule; without it, saving a receipt again could leave two rows for it.
    db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_local_fisk_firm_pfr ON fisk (firm_id, pfr)"));
}

// Removes a receipt from both tables: for "A-B-1" the erac row with parent "A-B" and id "1", and
// the fisk row under the whole number. A malformed number throws before either DELETE. The two
// belong together, so both callers open a transaction around them.
void fiskDeleteLocalReceipt(sql::Database& db, const QString& firmId, const QString& pfr)
{
    const QStringList parts = pfrParts(pfr);
    db.execute(QStringLiteral("DELETE FROM erac WHERE eserv = 'F' AND box = 'I' AND id_parent = ? AND id = ?"),
               {parts[0] + u'-' + parts[1], parts[2]});
    db.execute(QStringLiteral("DELETE FROM fisk WHERE firm_id = ? AND pfr = ?"), {firmId, pfr});
}

QList<FiskReceipt> fiskLoadLocal(sql::Database& db, const QString& firmId)
{
    const QStringList& columns = fiskLocalColumns();
    // Newest first. Dates are text, and in the form 20260314 their text order is also their order
    // in time. The column list comes from fiskLocalColumns(), as fromLocalValues() expects the
    // values in just that order.
    sql::Statement select(db, QStringLiteral("SELECT %1 FROM fisk WHERE firm_id = ? ORDER BY datum DESC, vreme DESC, auto DESC")
                                  .arg(columns.join(u',')));
    // SQLite counts parameters from 1, but the result columns read below from 0.
    select.bind(1, firmId);
    const int count = int(columns.size());
    QList<FiskReceipt> out;
    while (select.step()) {
        QStringList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(select.text(i));
        out.append(FiskReceipt::fromLocalValues(std::move(values)));
    }
    return out;
}

// Turns the server's reply into a state that can replace the local one, or throws. It touches no
// database, so a reply refused here leaves the local rows as they were.
FiskServerState FiskServerState::read(const QJsonObject& reply, const QString& firmId)
{
    const QJsonValue rows = reply.value(QStringLiteral("rows"));
    const QJsonValue deleted = reply.value(QStringLiteral("deleted"));
    const QJsonValue receipts = reply.value(QStringLiteral("fisk_rows"));
    // The value must be the JSON true itself; a missing key, 1 or "true" is refused.
    // fiskApplyServerState deletes the firm's receipts before it writes the new ones, so a partial
    // list taken as complete would lose the rest.
    if (reply.value(QStringLiteral("complete")) != QJsonValue(true) || !rows.isArray() || !deleted.isArray() || !receipts.isArray())
        throw AppError(QStringLiteral("Nepotpun zajednički FISK/ERAC odgovor."));
    FiskServerState state;
    QSet<QString> seen;
    for (const QJsonValue& v : receipts.toArray()) {
        const QJsonObject row = lowerKeys(v.toObject());
        const QJsonValue pfr = row.value(QStringLiteral("pfr"));
        // A row that names no firm is accepted and later gets this one; a row that names another
        // firm stops the whole reply.
        const bool foreign = row.contains(QStringLiteral("firm_id")) && fiskValueText(row.value(QStringLiteral("firm_id"))) != firmId;
        // Two rows with one PFR would otherwise replace each other quietly in fiskWriteRows,
        // leaving fewer receipts than the reply holds.
        if (!v.isObject() || !pfr.isString() || pfr.toString().isEmpty() || seen.contains(pfr.toString()) || foreign)
            throw AppError(QStringLiteral("Neispravan ili dupliran identitet fiskalnog spiska."));
        seen.insert(pfr.toString());
        state.receipts.append(row);
    }
    for (const QJsonValue& v : rows.toArray())
        state.eracRows.append(lowerKeys(v.toObject()));
    // An entry without a PFR gives an empty text here. pfrParts refuses it when the state is
    // applied, before the commit.
    for (const QJsonValue& v : deleted.toArray())
        state.deleted.append(fiskValueText(v.toObject().value(QStringLiteral("pfr"))));
    return state;
}

// Makes the local tables equal to the server's state in one transaction; the commit at the end is
// reached only when every check and write before it has passed.
void fiskApplyServerState(sql::Database& db, const QString& firmId, const FiskServerState& state)
{
    sql::Transaction tx(db);
    // Collected before the DELETE, which takes the stored raw_json with it. The server's rows may
    // come without that field, and fiskWriteRows then finds it here by PFR.
    QHash<QString, QString> cached;
    for (const QStringList& r : db.query(QStringLiteral("SELECT pfr, raw_json FROM fisk WHERE firm_id = ?"), {firmId}))
        cached.insert(r.value(0), r.value(1));
    db.execute(QStringLiteral("DELETE FROM fisk WHERE firm_id = ?"), {firmId});
    fiskWriteRows(db, firmId, state.receipts, cached);

    // The four values joined by a separator no value holds: equal exactly when the values are.
    const auto identityKey = [](const QStringList& values) { return values.join(QChar(0x1f)); };
    QSet<QString> identities;
    identities.reserve(state.eracRows.size());
    for (const QJsonObject& row : state.eracRows) {
        QStringList identity;
        for (const QString& f : fiskEracIndexFields())
            identity.append(fiskValueText(row.value(f)));
        // The cleanup below looks only at erac rows of type F in box I, so a row of another kind
        // must not come in through this list. Parent and id may not be empty, as together they
        // name the receipt.
        if (identity[0] != u"F" || identity[1] != u"I" || identity[2].isEmpty() || identity[3].isEmpty())
            throw AppError(QStringLiteral("Nepotpun identitet fiskalnog ERAC snimka."));
        const QString key = identityKey(identity);
        if (identities.contains(key))
            throw AppError(QStringLiteral("Dupliran fiskalni ERAC identitet."));
        identities.insert(key);
    }
    // Removes the fiscal rows that the server no longer lists. Rows of other types or boxes are
    // not selected and stay.
    for (const QStringList& r : db.query(QStringLiteral("SELECT eserv, box, id_parent, id FROM erac WHERE eserv = 'F' AND box = 'I'"))) {
        if (!identities.contains(identityKey({r.value(0), r.value(1), r.value(2), r.value(3)})))
            db.execute(QStringLiteral("DELETE FROM erac WHERE eserv = ? AND box = ? AND id_parent = ? AND id = ?"),
                       {r.value(0), r.value(1), r.value(2), r.value(3)});
    }
    applyFiscalReplicaRows(db, state.eracRows, fiskEracIndexFields());
    // Done last, so that a receipt listed both as present and as deleted ends up deleted, along
    // with an erac row just written for it.
    for (const QString& pfr : state.deleted)
        fiskDeleteLocalReceipt(db, firmId, pfr);
    tx.commit();
}

FiskRepository::FiskRepository(AppSession session)
    : m_session(std::move(session))
{
}

// Sees to it that the table fisk exists with the client's columns. An existing table is completed
// without asking the server; otherwise the server's column list serves to create it, and the
// client's own columns and index are added after that.
QCoro::Task<void> FiskRepository::ensureServerSchema() const
{
    requireOpen();
    // Every job is made before it is awaited: a temporary inside a co_await is destroyed twice
    // by this compiler.
    QFuture<bool> lookup = LocalDb::instance().run([](sql::Database& db) {
        // The name is compared in lower case, because SQLite treats table names without regard to
        // case but stores them as they were written.
        return !db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND lower(name)='fisk' LIMIT 1")).isEmpty();
    });
    const bool exists = co_await zuvAwaited(std::move(lookup));
    if (exists) {
        QFuture<void> completing = LocalDb::instance().run([](sql::Database& db) { fiskEnsureLocalColumns(db); });
        co_await zuvAwaited(std::move(completing));
        co_return;
    }
    auto fiskSchemaReply = zuvAwaited(server::ApiClient(m_session.workServerUrl).fiskSchema(m_session.firmId(), m_session.token));
    const QJsonArray columns = co_await fiskSchemaReply;
    QList<QJsonObject> list;
    for (const QJsonValue& c : columns)
        list.append(c.toObject());
    QFuture<void> creating = LocalDb::instance().ensureFiskFromWebSchema(list);
    co_await zuvAwaited(std::move(creating));
    QFuture<void> completing = LocalDb::instance().run([](sql::Database& db) { fiskEnsureLocalColumns(db); });
    co_await zuvAwaited(std::move(completing));
}

QCoro::Task<QList<FiskReceipt>> FiskRepository::loadLocal() const
{
    requireOpen();
    // Copied so that the job carries its own text and does not reach into this object from the
    // worker.
    const QString firm = m_session.firmId();
    QFuture<QList<FiskReceipt>> job = LocalDb::instance().run([firm](sql::Database& db) { return fiskLoadLocal(db, firm); });
    QList<FiskReceipt> rows = co_await zuvAwaited(std::move(job));
    co_return rows;
}

// Fetches the whole state of the firm and business year, replaces the local one with it and
// returns the receipts as they now stand in the table.
QCoro::Task<QList<FiskReceipt>> FiskRepository::syncFromServer() const
{
    requireOpen();
    const quint64 generation = LocalDb::instance().openGeneration();
    const QString firm = m_session.firmId();
    auto fiskEracStateReply = zuvAwaited(
        server::ApiClient(m_session.workServerUrl).fiskEracState(firm, m_session.posGod, m_session.token));
    const QJsonObject reply = co_await fiskEracStateReply;
    // Held by the worker's job as well: the coroutine's frame may end before the job's copy does.
    const auto state = std::make_shared<const FiskServerState>(FiskServerState::read(reply, firm));
    const auto sameDatabase = [generation] {
        requireSameDatabase(generation, QStringLiteral("Promenjena firma tokom fiskalne sinhronizacije."));
    };
    // Asked once here, to stop before anything is queued, and once more by the job, as the
    // database can still change before the worker gets to it.
    sameDatabase();
    QFuture<void> job = LocalDb::instance().run([state, firm, sameDatabase](sql::Database& db) {
        sameDatabase();
        fiskApplyServerState(db, firm, *state);
    });
    co_await zuvAwaited(std::move(job));
    // Nothing of this object after the first wait: the window that holds it may be gone by now.
    requireOpen();
    // Read back from the table rather than made from the reply: these rows have the raw_json kept
    // from before and the order of fiskLoadLocal.
    QFuture<QList<FiskReceipt>> loading = LocalDb::instance().run([firm](sql::Database& db) { return fiskLoadLocal(db, firm); });
    QList<FiskReceipt> rows = co_await zuvAwaited(std::move(loading));
    co_return rows;
}

// Deletes on the server first and locally only after that call has succeeded. The receipt is taken
// by value, so the coroutine keeps it across its waits even when the caller's own is gone.
QCoro::Task<bool> FiskRepository::deleteReceipt(FiskReceipt receipt) const
{
    const QString pfr = receipt.pfr();
    if (pfr.isEmpty())
        throw AppError(QStringLiteral("PFR broj računa je prazan."));
    // A posted receipt is refused before any request goes out, with its postings named in the
    // message.
    if (receipt.posted())
        throw AppError(QStringLiteral("Račun je proknjižen: ") + receipt.postingDescription());
    // Checked before the server is asked, so that a bad number deletes nothing anywhere.
    pfrParts(pfr);
    requireOpen();
    const quint64 generation = LocalDb::instance().openGeneration();
    const QString firm = m_session.firmId();
    auto fiskDeleteReply = zuvAwaited(server::ApiClient(m_session.workServerUrl).fiskDelete(firm, pfr, m_session.posGod, m_session.token));
    co_await fiskDeleteReply;
    const auto sameDatabase = [generation] {
        // By now the server has deleted the receipt, so the text says so and asks for a refresh
        // instead of a second attempt.
        requireSameDatabase(generation, QStringLiteral("Račun je obrisan na serveru; promenjena je firma. Osvežite originalnu firmu."));
    };
    sameDatabase();
    QFuture<void> job = LocalDb::instance().run([firm, pfr, sameDatabase](sql::Database& db) {
        sameDatabase();
        sql::Transaction tx(db);
        fiskDeleteLocalReceipt(db, firm, pfr);
        tx.commit();
    });
    co_await zuvAwaited(std::move(job));
    // Announced after the local delete has finished, so a listener that reloads at once no longer
    // finds the receipt.
    FiskReceiptSaved::announce(m_session, firm, m_session.workServerUrl);
    co_return true;
}

QCoro::Task<QJsonObject> FiskRepository::verifyUrl(QString link) const
{
    QFuture<QJsonObject> job = server::ApiClient(m_session.workServerUrl).fiskVerify(link, fiskVerificationPrefix(), m_session.token);
    QJsonObject reply = co_await zuvAwaited(std::move(job));
    co_return reply;
}

// Finds the address and token for a firm's receipts. The session's own connection serves for its
// own firm and for firms on the same server; for another server, CustomerServerConnection works it
// out.
QCoro::Task<FiskRepository::Connection> FiskRepository::connectionForFirm(AppFirmAccess firm) const
{
    const Connection own{m_session.displayWorkServerUrl(), m_session.token};
    if (firm.firmId == m_session.firmId())
        co_return own;
    // A route whose source is "owner" brings its own address; otherwise the firm's counts. If that
    // address is empty, the master server stands in.
    const bool owner = firm.serverRoute.value(QStringLiteral("source")).toString() == u"owner";
    QString url = owner ? firm.serverRoute.value(QStringLiteral("effective_url")).toString() : firm.url;
    if (url.isEmpty())
        url = m_session.masterServerUrl;
    // Trailing slashes are cut on both sides, so the same address written with and without one
    // counts as the same server.
    const auto bare = [](QString u) {
        while (u.endsWith(u'/'))
            u.chop(1);
        return u;
    };
    if (bare(url) == bare(m_session.displayWorkServerUrl()))
        co_return own;
    const QString firmUrl = owner ? QString() : firm.url;
    // The master token is preferred, but both a missing and an empty one fall back to the
    // session's token.
    const QString token = m_session.masterToken.value_or(QString()).isEmpty() ? m_session.token : *m_session.masterToken;
    const QString central = m_session.masterServerUrl;
    const QJsonObject route = QJsonObject::fromVariantMap(firm.serverRoute);
    const QString firmId = firm.firmId;
    // The job captures copies of all it needs and not this object, since it runs apart from the
    // coroutine.
    QFuture<server::CustomerServerConnection> job = runAsync([firmId, firmUrl, token, central, route] {
        return server::CustomerServerConnection::resolve(firmId, firmUrl, token, central, route, central);
    });
    const server::CustomerServerConnection c = co_await zuvAwaited(std::move(job));
    co_return Connection{c.baseUrl, c.token};
}

// Adds the names of the user and the operator to a duplicate's row. The row is a reference that is
// written after waits, so it has to live until this task ends; findDuplicateByPfr keeps it in its
// own frame and awaits the task.
QCoro::Task<void> FiskRepository::enrichDuplicateRow(QJsonObject& row, Connection connection) const
{
    const server::ApiClient api(connection.baseUrl);
    const QString userId = fiskValueText(row.value(QStringLiteral("user_id")));
    const QString operId = fiskValueText(row.value(QStringLiteral("oper_id")));
    // The operator lookup below is asked by user id too, so without one there is nothing to look
    // up at all.
    if (userId.isEmpty())
        co_return;
    // Names only help the reader; a lookup that fails leaves the ids alone.
    try {
        auto adminTableListReply = zuvAwaited(api.adminTableList(QStringLiteral("nvx_user"), connection.token, {}, userId));
        const QList<QJsonObject> users = co_await adminTableListReply;
        if (!users.isEmpty()) {
            row.insert(QStringLiteral("user_pib"), fiskValueText(users.first().value(QStringLiteral("pib"))));
            row.insert(QStringLiteral("user_naziv"), fiskValueText(users.first().value(QStringLiteral("naziv"))));
        }
    } catch (const std::exception&) {
        // the user's name and PIB are extras of the row: it is kept without them
    }
    if (operId.isEmpty())
        co_return;
    // A separate try, so that a failed user lookup does not cost the row its operator's name.
    try {
        auto adminTableListReply = zuvAwaited(api.adminTableList(QStringLiteral("nvx_oper"), connection.token, {}, userId));
        const QList<QJsonObject> operators = co_await adminTableListReply;
        for (const QJsonObject& o : operators) {
            if (fiskValueText(o.value(QStringLiteral("oper_id"))).trimmed() != operId.trimmed())
                continue;
            // The full name is preferred; an operator without one is shown by the login name.
            QString name = fiskValueText(o.value(QStringLiteral("fullname")));
            if (name.isEmpty())
                name = fiskValueText(o.value(QStringLiteral("user_name")));
            row.insert(QStringLiteral("oper_naziv"), name);
            break;
        }
    } catch (const std::exception&) {
        // the operator's name is an extra of the row: it is kept without it
    }
}

// Asks the accessible firms one after another and returns the first receipt with this PFR; later
// firms are then not asked. An empty number finds nothing and sends no request.
QCoro::Task<std::optional<FiskDuplicateInfo>> FiskRepository::findDuplicateByPfr(QString pfr) const
{
    pfr = pfr.trimmed();
    if (pfr.isEmpty())
        co_return std::nullopt;
    for (const AppFirmAccess& firm : m_session.accessibleFirmsWithCurrent()) {
        if (!firm.apl.contains(u'x'))
            continue;
        const Connection c = co_await connectionForFirm(firm);
        auto fiskListReply = zuvAwaited(server::ApiClient(c.baseUrl).fiskList(firm.firmId, pfr, m_session.posGod, c.token));
        QList<QJsonObject> rows;
        bool yearMissing = false;
        // Any other failure is passed on and ends the search: a firm that could not be asked must
        // not count as one without the receipt.
        try {
            rows = co_await fiskListReply;
        } catch (const server::ApiRequestError& e) {
            // A firm without this business year keeps no receipt of it: nothing to find there.
            if (!e.hasReason(kReasonNoBusinessYear))
                throw;
            yearMissing = true;
        }
        if (yearMissing)
            continue;
        if (rows.isEmpty())
            continue;
        QJsonObject row = lowerKeys(rows.first());
        // Fills a field from the firm only when the server left it empty. A given value is written
        // back as text, so the three fields are strings in either case.
        const auto orElse = [&row](const char* key, const QString& fallback) {
            const QString given = fiskValueText(row.value(QLatin1StringView(key)));
            row.insert(QLatin1StringView(key), given.isEmpty() ? fallback : given);
        };
        orElse("firm_id", firm.firmId);
        orElse("firm_pib", firm.pib);
        orElse("firm_naziv", firm.naziv);
        co_await enrichDuplicateRow(row, c);
        co_return FiskDuplicateInfo{row};
    }
    co_return std::nullopt;
}

// Saves a verified receipt on the server and, when it belongs to the open firm, in the local
// tables as well. A receipt for another firm is only announced and returned. Once fiskSave has
// succeeded, the errors thrown by the checks that follow say that the server side is done or ask
// for a refresh, as repeating blindly would save again.
QCoro::Task<FiskReceipt> FiskRepository::saveVerified(QJsonObject data, std::optional<AppFirmAccess> targetFirm) const
{
    requireOpen();
    // Noted before the first wait; a firm changed while the schema is being prepared is then
    // caught before anything is sent.
    const quint64 generation = LocalDb::instance().openGeneration();
    co_await ensureServerSchema();
    requireSameDatabase(generation, QStringLiteral("Promenjena firma pre fiskalnog snimanja."));
    AppFirmAccess target;
    if (targetFirm) {
        target = *targetFirm;
    } else {
        // Without a target the session's own firm is meant, with its work server and the listed
        // rights switched on.
        target.firmId = m_session.firmId();
        target.naziv = m_session.firmName();
        target.pib = m_session.firmPib();
        target.url = m_session.workServerUrl;
        target.eracAcceptReject = target.eracStorno = target.eracPoveziArtikle = target.eracKontiraj = target.eracKnjiziRobno =
            target.eracUlazniPdv = target.eracSaglasnostUmanjenje = true;
    }
    const Connection c = co_await connectionForFirm(target);
    auto fiskSaveReply = zuvAwaited(server::ApiClient(c.baseUrl).fiskSave(data, target.firmId, m_session.posGod, c.token));
    const QJsonObject reply = co_await fiskSaveReply;
    requireSameDatabase(generation,
                        QStringLiteral("Račun je snimljen na serveru; promenjena je firma. Osvežite originalnu firmu pre ponavljanja."));
    const QJsonValue rowValue = reply.value(QStringLiteral("row"));
    QJsonObject row = lowerKeys(rowValue.toObject());
    // The number comes from the saved row if possible, then from the data sent, under pfr or else
    // broj_racuna. The file and the reload below are both looked up by it.
    QString pfr = fiskValueText(row.value(QStringLiteral("pfr")));
    if (pfr.isEmpty())
        pfr = fiskValueText(data.value(QStringLiteral("pfr")));
    if (pfr.isEmpty())
        pfr = fiskValueText(data.value(QStringLiteral("broj_racuna")));
    // Both the firm and its address must match the session, as only then does the open local
    // database belong to the receipt.
    const bool local = target.firmId == m_session.firmId() && target.url == m_session.workServerUrl;
    if (!local) {
        FiskReceiptSaved::announce(m_session, target.firmId, target.url);
        // If the server sent no row, the receipt returned carries at least its number and firm.
        if (!rowValue.isObject())
            row = QJsonObject{{"pfr", pfr}};
        row.insert(QStringLiteral("firm_id"), target.firmId);
        co_return FiskReceipt(row);
    }
    QString warning;
    // The receipt is already on the server, so a file that cannot be fetched or stored becomes a
    // warning on the result and does not stop the local write.
    try {
        const QJsonValue file = reply.value(QStringLiteral("file_content"));
        if (file.isObject())
            fileStore().write(pfr, file.toObject());
        else
            co_await getFile(pfr);
    } catch (const std::exception& e) {
        warning = QStringLiteral("Račun je snimljen na serveru, ali lokalni fajl nije preuzet: ") + zuvErrorText(e);
    }
    const QJsonValue eracValue = reply.value(QStringLiteral("erac_rows"));
    // Both parts have to be confirmed before the local write; with one missing, fisk and erac
    // would no longer agree about this receipt.
    if (!rowValue.isObject() || !eracValue.isArray())
        throw AppError(QStringLiteral("Server nije vratio potvrdu zajedničkog FISK/ERAC upisa. Osvežite pregled pre ponavljanja."));
    QList<QJsonObject> eracRows;
    for (const QJsonValue& v : eracValue.toArray())
        eracRows.append(v.toObject());
    const QString firm = m_session.firmId();
    QFuture<void> job = LocalDb::instance().run([generation, firm, row, eracRows](sql::Database& db) {
        // One transaction for both tables. The database is checked inside the job, right before
        // the first write.
        sql::Transaction tx(db);
        requireSameDatabase(generation, QStringLiteral("Promenjena firma tokom fiskalnog snimanja."));
        fiskWriteRows(db, firm, {row});
        applyFiscalReplicaRows(db, eracRows, fiskEracIndexFields());
        tx.commit();
    });
    co_await zuvAwaited(std::move(job));
    FiskReceiptSaved::announce(m_session, target.firmId, target.url);
    // The receipt is returned as the table now holds it, including a raw_json that was kept from
    // before; the server's row is used only if the number is not found again.
    const QList<FiskReceipt> reloaded = co_await loadLocal();
    for (const FiskReceipt& r : reloaded) {
        if (r.pfr() != pfr)
            continue;
        // A copy, because row() gives the shared data of the receipt, which must not change; the
        // warning goes only into the result.
        QJsonObject out = r.row();
        if (!warning.isEmpty())
            out.insert(QStringLiteral("file_warning"), warning);
        co_return FiskReceipt(out);
    }
    if (!warning.isEmpty())
        row.insert(QStringLiteral("file_warning"), warning);
    co_return FiskReceipt(row);
}

// Builds a directory per server, firm, business year, user and operator, so that the files of
// different logins do not mix.
FiskFileStore FiskRepository::fileStore() const
{
    QStringList parts{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QStringLiteral("erac_documents")};
    // Each part is made fit for a file name first: a server address holds slashes, which would
    // otherwise open further directory levels.
    for (const QString& p : {m_session.displayWorkServerUrl(), m_session.firmId(), m_session.posGod, m_session.userId, m_session.operId})
        parts.append(LocalDb::safeFilePart(p));
    parts.append(QStringLiteral("FISK"));
    return FiskFileStore(parts.join(u'/'));
}

// Returns a receipt's file from the local store, or fetches it from the server and stores it. The
// store is asked by PFR alone and cannot tell whether XML was wanted, so preferXml goes to the
// server just as refresh does.
QCoro::Task<QJsonObject> FiskRepository::getFile(QString pfr, bool preferXml, bool refresh) const
{
    const FiskFileStore store = fileStore();
    if (!refresh && !preferXml)
        if (const std::optional<QJsonObject> stored = store.read(pfr))
            co_return *stored;
    auto fiskFileReply = zuvAwaited(
        server::ApiClient(m_session.workServerUrl).fiskFile(m_session.firmId(), pfr, m_session.posGod, preferXml, m_session.token));
    const QJsonObject fetched = co_await fiskFileReply;
    store.write(pfr, fetched);
    // Read back so that a first fetch and a later hit give the same form; if the store returns
    // nothing, the server's reply itself is used.
    if (const std::optional<QJsonObject> stored = store.read(pfr))
        co_return *stored;
    co_return fetched;
}

} // namespace zuv
