// The goods window's server side: order kinds, orders and the documents of an order, with their
// numbering, states and rights. Order kinds and orders live in the code-list tables r_vnal and
// r_nalog (clients keep copies of them), so every write there bumps the change counter and every
// removal is logged for the delta protocol. Documents are unique by kind, warehouse and number in
// the year: the key is the table's primary key and every save checks and writes in one
// transaction, so two clients saving the same number at once get one document and one refusal.

#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"

#include "appserver/http/request_context.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_json_number.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

using namespace zuv;
using namespace zuv::appserver;

namespace zuv::appserver {

namespace {

// Brings a year's goods tables up to date, from nothing or from an older shape. Each step looks
// before it acts (IF NOT EXISTS, a column check, a trigger check), so a run over a finished year
// changes no rows. The order matters: tables first, then added columns, then the triggers that
// name those columns. It opens no transaction of its own; ensureRobTables supplies one.
void createRobTables(sql::Database& db)
{
    // Quantities, prices and amounts are TEXT, so they keep their exact decimal form. The document
    // key (vrsta, sifoj, broj) leaves the order out, so one number cannot be used twice in a
    // warehouse even under different orders. No foreign key joins rob_stavke to rob_dokumenti:
    // whoever deletes a document must delete its items too.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS rob_vnal_glk(vnal TEXT PRIMARY KEY, vnal_glk TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS rob_nalog_stat(vnal TEXT NOT NULL, nalog TEXT NOT NULL, status TEXT NOT NULL DEFAULT '', "
        "PRIMARY KEY(vnal, nalog));"
        // How many times each order header was saved: an edit goes on only over the revision it read.
        "CREATE TABLE IF NOT EXISTS rob_nalog_rev(vnal TEXT NOT NULL, nalog TEXT NOT NULL, revision INTEGER NOT NULL DEFAULT 1, "
        "PRIMARY KEY(vnal, nalog));"
        "CREATE TABLE IF NOT EXISTS rob_vrste_dok(vrsta TEXT PRIMARY KEY, naziv TEXT NOT NULL DEFAULT '', "
        "partner_mode TEXT NOT NULL DEFAULT 'P', brdok_mode TEXT NOT NULL DEFAULT 'D', partner_group TEXT NOT NULL DEFAULT '', "
        "smer TEXT NOT NULL DEFAULT 'I');"
        "CREATE TABLE IF NOT EXISTS rob_dokumenti(vrsta TEXT NOT NULL, sifoj TEXT NOT NULL, broj TEXT NOT NULL, "
        "vnal TEXT NOT NULL, nalog TEXT NOT NULL, sifpp TEXT NOT NULL DEFAULT '', datum TEXT NOT NULL DEFAULT '', "
        "brdok TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT '', text_m TEXT NOT NULL DEFAULT '', "
        "text_m2 TEXT NOT NULL DEFAULT '', erac_mark TEXT NOT NULL DEFAULT '', zeva_mark TEXT NOT NULL DEFAULT '', "
        "fiscal_mark TEXT NOT NULL DEFAULT '', fiscal_number TEXT NOT NULL DEFAULT '', sef_linked INTEGER NOT NULL DEFAULT 0, "
        "fiscal_sales_id TEXT NOT NULL DEFAULT '', revision INTEGER NOT NULL DEFAULT 1, "
        "PRIMARY KEY(vrsta, sifoj, broj));"
        "CREATE INDEX IF NOT EXISTS rob_dokumenti_nalog ON rob_dokumenti(vnal, nalog);"
        "CREATE TABLE IF NOT EXISTS rob_stavke(vrsta TEXT NOT NULL, sifoj TEXT NOT NULL, broj TEXT NOT NULL, "
        "rbr INTEGER NOT NULL, sifra TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', jm TEXT NOT NULL DEFAULT '', "
        "kolicina TEXT NOT NULL DEFAULT '0', cena TEXT NOT NULL DEFAULT '0', rabat TEXT NOT NULL DEFAULT '0', "
        "porez TEXT NOT NULL DEFAULT '0', tbr TEXT NOT NULL DEFAULT '', extra TEXT NOT NULL DEFAULT '{}', "
        "PRIMARY KEY(vrsta, sifoj, broj, rbr));"
        // The answers of item inserts that carried a request id, for their retries.
        "CREATE TABLE IF NOT EXISTS rob_item_requests(request_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, vrsta TEXT NOT NULL, "
        "sifoj TEXT NOT NULL, broj TEXT NOT NULL, reply TEXT NOT NULL, created TEXT NOT NULL);"));
    // Header fields that came after the first goods tables: added to a year that lacks them.
    static const char* const kHeaderFields[][2] = {
        {"datval", "TEXT NOT NULL DEFAULT ''"},     {"datprij", "TEXT NOT NULL DEFAULT ''"},
        {"mestopr", "TEXT NOT NULL DEFAULT ''"},    {"fak_yn", "TEXT NOT NULL DEFAULT ''"},
        {"nkp_2", "TEXT NOT NULL DEFAULT ''"},      {"nkp_3", "TEXT NOT NULL DEFAULT ''"},
        {"advance_rows", "TEXT NOT NULL DEFAULT '[]'"}, {"advance_revision", "INTEGER NOT NULL DEFAULT 1"},
        {"dt_last", "TEXT NOT NULL DEFAULT ''"}};
    // SQLite has no ADD COLUMN IF NOT EXISTS and fails on a column that is already there, hence
    // the list of present columns. It also demands a default that is not NULL for a NOT NULL
    // column, so an entry added to the list above needs one.
    const QStringList present = db.columns(QStringLiteral("rob_dokumenti"));
    for (const auto& f : kHeaderFields) {
        if (!present.contains(QLatin1StringView(f[0])))
            db.execute(QStringLiteral("ALTER TABLE rob_dokumenti ADD COLUMN %1 %2").arg(QLatin1StringView(f[0]), QLatin1StringView(f[1])));
    }
    // `dt_last` is the real time of a document's last change, to the millisecond: what the stock card
    // shows and sorts by. The database writes it, whichever code saves the header or its items,
    // officializes or unofficializes it, so that no path leaves it behind and no client sets it. A
    // value given with a new row is kept (the demo's history); the marks that other documents leave
    // on a document (e-invoice, fiscal receipt, e-dispatch) are no change of its own. Documents of a
    // year from before the stamp keep it empty until they change.
    const QString now = QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')");
    // Two markers are filled here: %1 with the time expression and %2 with NEW or OLD, in all
    // three places. The strftime codes inside the time text (%Y, %m and so on) survive because
    // arg() replaces only a percent sign followed by a number.
    const QString touch = QStringLiteral("UPDATE rob_dokumenti SET dt_last = %1 WHERE vrsta = %2.vrsta AND sifoj = %2.sifoj AND broj = %2.broj;");
    // The update trigger's column list leaves out dt_last, so the stamp it writes does not fire it
    // again. An updated item stamps the document of OLD and of NEW, so an item moved between two
    // documents marks both. The item trigger does not list stavka_id either, so numbering old
    // items below leaves their documents' times alone.
    db.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS rob_dokumenti_dt_new AFTER INSERT ON rob_dokumenti WHEN TRIM(NEW.dt_last) = '' BEGIN "
                              "UPDATE rob_dokumenti SET dt_last = %1 WHERE rowid = NEW.rowid; END;"
                              "CREATE TRIGGER IF NOT EXISTS rob_dokumenti_dt_changed AFTER UPDATE OF vrsta, sifoj, broj, vnal, nalog, sifpp, "
                              "datum, brdok, status, text_m, text_m2, revision, datval, datprij, mestopr, fak_yn, nkp_2, nkp_3, advance_rows, "
                              "advance_revision ON rob_dokumenti BEGIN UPDATE rob_dokumenti SET dt_last = %1 WHERE rowid = NEW.rowid; END;"
                              "CREATE TRIGGER IF NOT EXISTS rob_stavke_dt_new AFTER INSERT ON rob_stavke BEGIN %2 END;"
                              "CREATE TRIGGER IF NOT EXISTS rob_stavke_dt_gone AFTER DELETE ON rob_stavke BEGIN %3 END;"
                              "CREATE TRIGGER IF NOT EXISTS rob_stavke_dt_changed AFTER UPDATE OF vrsta, sifoj, broj, rbr, sifra, naziv, jm, "
                              "kolicina, cena, rabat, porez, tbr, extra ON rob_stavke BEGIN %3 %2 END;")
                   .arg(now, touch.arg(now, QStringLiteral("NEW")), touch.arg(now, QStringLiteral("OLD"))));
    // Every item has a stable id of its own (its place `rbr` shifts as others are put in or removed),
    // so that an edit lands on the item that was read. Ids come from one counter of the year and are
    // never given twice; the trigger numbers any row put in without one, whichever code inserts it.
    // Each step may be repeated, and the trigger comes last, so an upgrade cut short is finished by
    // the next request.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'rob_stavke_new_id'")).toInt() == 0) {
        // The column is added plain, and its uniqueness comes from the index below, because SQLite
        // does not accept UNIQUE in ADD COLUMN. NULLs do not collide in a unique index, so a row
        // may go in without an id and get it from the trigger a moment later.
        if (!db.columns(QStringLiteral("rob_stavke")).contains(QStringLiteral("stavka_id")))
            db.execute(QStringLiteral("ALTER TABLE rob_stavke ADD COLUMN stavka_id INTEGER"));
        // Old items take their rowid as id, and the counter starts at the highest. With ids 1, 2
        // and 5 the next item gets MAX(5, 5) + 1 = 6; if 6 is deleted, the next gets MAX(6, 5) + 1
        // = 7, because the counter remembers what the table has lost. The look at the table covers
        // rows put in with an id of their own, which do not move the counter.
        db.execute(QStringLiteral(
            "UPDATE rob_stavke SET stavka_id = rowid WHERE stavka_id IS NULL;"
            "CREATE UNIQUE INDEX IF NOT EXISTS rob_stavke_id ON rob_stavke(stavka_id);"
            "CREATE TABLE IF NOT EXISTS rob_stavke_seq(id INTEGER PRIMARY KEY CHECK(id = 1), last INTEGER NOT NULL);"
            "INSERT OR IGNORE INTO rob_stavke_seq(id, last) SELECT 1, COALESCE(MAX(stavka_id), 0) FROM rob_stavke;"
            "CREATE TRIGGER IF NOT EXISTS rob_stavke_new_id AFTER INSERT ON rob_stavke WHEN NEW.stavka_id IS NULL BEGIN "
            "UPDATE rob_stavke_seq SET last = MAX(last, (SELECT COALESCE(MAX(stavka_id), 0) FROM rob_stavke)) + 1 WHERE id = 1; "
            "UPDATE rob_stavke SET stavka_id = (SELECT last FROM rob_stavke_seq WHERE id = 1) WHERE rowid = NEW.rowid; END;"));
    }
    // Every goods order header says whether it holds documents (`has_items` "T" or "F"), for the
    // workstations' copies of the headers, whichever code writes documents or headers. A document
    // that fills or empties an order gives the header a new revision, so that the copies learn it.
    if (!db.columns(QStringLiteral("r_nalog")).isEmpty()
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'rob_nalog_filled_new'")).toInt() == 0) {
        // The added column starts blank, and blank means not yet worked out: the UPDATE further
        // down fills just the blank headers, so a repeated run does not give new revisions to
        // headers already marked.
        if (!db.columns(QStringLiteral("r_nalog")).contains(QStringLiteral("has_items")))
            db.execute(QStringLiteral("ALTER TABLE r_nalog ADD COLUMN has_items TEXT NOT NULL DEFAULT ''"));
        // Joins a document row to its order header. The header's number is its nalog when that is
        // filled and its brnal otherwise: a header with brnal '12' and a blank nalog, as saveOrder
        // writes it, is matched by documents of nalog '12'. Both sides are trimmed, since padded
        // codes may be stored.
        const QString header = QStringLiteral("TRIM(vnal) = TRIM(%1.vnal) AND TRIM(CASE WHEN TRIM(nalog) <> '' THEN nalog ELSE brnal END) = TRIM(%1.nalog)");
        // The same match seen from the header: true while at least one document names this order.
        // It refers to r_nalog by name, so it can stand only in a statement over that table.
        const QString documents = QStringLiteral("EXISTS(SELECT 1 FROM rob_dokumenti d WHERE TRIM(d.vnal) = TRIM(r_nalog.vnal) AND TRIM(d.nalog) = "
                                                 "TRIM(CASE WHEN TRIM(r_nalog.nalog) <> '' THEN r_nalog.nalog ELSE r_nalog.brnal END))");
        // Builds the two statements a trigger runs for one header. The first steps the change
        // counter only if a header is about to change, the second writes the mark with the new
        // counter value. Both carry the same condition, and the first leaves r_nalog alone, so the
        // second still finds the row. Without the condition every document put into a full order
        // would send its header to the clients again.
        const auto mark = [&](const QString& row, const QString& value, const QString& when) {
            return QStringLiteral("UPDATE _zuv_meta SET value = value + 1 WHERE key = 'rev' AND EXISTS(SELECT 1 FROM r_nalog WHERE %1 AND %2);"
                                  "UPDATE r_nalog SET has_items = %3, _rev = (SELECT value FROM _zuv_meta WHERE key = 'rev') WHERE %1 AND %2;")
                .arg(header.arg(row), when, value);
        };
        // IS NOT also counts NULL as different from 'T', where <> would give NULL and skip the
        // row. An order's first document turns 'F' into 'T' with a new revision; its second finds
        // 'T' and changes nothing.
        const QString filled = QStringLiteral("has_items IS NOT 'T'");
        // The triggers run after the change, so the document that left is no longer seen by
        // EXISTS. Of two documents deleted one after the other, the first leaves the mark at 'T'
        // and the second sets 'F'.
        const QString emptied = QStringLiteral("has_items IS NOT 'F' AND NOT ") + documents;
        // Headers still blank are marked under one common counter step, and the counter stays put
        // when there are none. A moved document is handled for both orders, the old one perhaps
        // emptied and the new one filled. The two triggers on r_nalog set has_items without a new
        // _rev, so the code that inserts or renames a header has to give it one, as saveOrder does
        // on insert.
        db.execute(QStringLiteral("UPDATE _zuv_meta SET value = value + 1 WHERE key = 'rev' AND EXISTS(SELECT 1 FROM r_nalog "
                                  "WHERE has_items IS NULL OR TRIM(has_items) = '');"
                                  "UPDATE r_nalog SET has_items = CASE WHEN %1 THEN 'T' ELSE 'F' END, "
                                  "_rev = (SELECT value FROM _zuv_meta WHERE key = 'rev') WHERE has_items IS NULL OR TRIM(has_items) = '';")
                       .arg(documents)
                   + QStringLiteral("CREATE TRIGGER IF NOT EXISTS rob_nalog_filled_gone AFTER DELETE ON rob_dokumenti BEGIN ") + mark(QStringLiteral("OLD"), QStringLiteral("'F'"), emptied)
                   + QStringLiteral("END;CREATE TRIGGER IF NOT EXISTS rob_nalog_filled_moved AFTER UPDATE OF vnal, nalog ON rob_dokumenti BEGIN ")
                   + mark(QStringLiteral("OLD"), QStringLiteral("'F'"), emptied) + mark(QStringLiteral("NEW"), QStringLiteral("'T'"), filled)
                   + QStringLiteral("END;CREATE TRIGGER IF NOT EXISTS rob_nalog_filled_header AFTER INSERT ON r_nalog "
                                    "WHEN NEW.has_items IS NULL OR TRIM(NEW.has_items) NOT IN ('T', 'F') BEGIN "
                                    "UPDATE r_nalog SET has_items = CASE WHEN %1 THEN 'T' ELSE 'F' END WHERE rowid = NEW.rowid; END;"
                                    "CREATE TRIGGER IF NOT EXISTS rob_nalog_filled_renamed AFTER UPDATE OF vnal, brnal, nalog ON r_nalog BEGIN "
                                    "UPDATE r_nalog SET has_items = CASE WHEN %1 THEN 'T' ELSE 'F' END WHERE rowid = NEW.rowid; END;")
                         .arg(documents)
                   // Last, so that a step cut short is taken again by the next request.
                   + QStringLiteral("CREATE TRIGGER IF NOT EXISTS rob_nalog_filled_new AFTER INSERT ON rob_dokumenti BEGIN ")
                   + mark(QStringLiteral("NEW"), QStringLiteral("'T'"), filled) + QStringLiteral("END;"));
    }
    // Orders are numbered per kind; a firm whose old data already holds a duplicate keeps working
    // on the transaction's own check.
    try {
        // SQLite refuses to build a unique index over rows that already repeat, and that failure
        // undoes this one statement, not the transaction around it, so the rest of the setup is
        // kept. The attempt is made again whenever the script runs for the year.
        db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS rob_nalog_broj ON r_nalog(vnal, brnal)"));
    } catch (const sql::SqliteError&) {
        // old data with a duplicate order number: the transaction's own check stands in for the index
    }
}

} // namespace

// Makes sure the goods tables exist before a request uses them. The quick way out needs both a
// remembered path and rob_dokumenti present on this connection; otherwise createRobTables runs, in
// a transaction opened here or in the caller's. A throw goes on to the caller and leaves the path
// unremembered.
void ensureRobTables(sql::Database& db)
{
    // Every goods request asks for the tables; the script runs once per database file in this
    // process. The server keeps its connections for a thread's life, so a file is never replaced
    // under them (a removed year's connections are dropped); a database without a file of its own
    // is set up each time.
    static QMutex mutex;
    // Paths of the databases this process has set up, shared by all threads and touched only under
    // the mutex. The mutex is not held while the script runs, so two threads may both get that
    // far; the second then finds the steps done.
    static QSet<QString> ready;
    const QString path = db.path();
    const bool remembered = !path.isEmpty() && path != u":memory:" && !path.startsWith(u"file::memory:");
    if (remembered) {
        QMutexLocker lock(&mutex);
        // A year deleted and opened again is a new file under the same path: the tables are looked
        // for in the connection's schema (no query), and made again when they are not there.
        if (ready.contains(path)
            && sqlite3_table_column_metadata(db.handle(), "main", "rob_dokumenti", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
                   == SQLITE_OK)
            return;
    }
    // Two first requests of a year (or two servers on one data folder) may both find a column
    // missing: the upgrade looks and adds inside one write transaction, so the second finds it done
    // and a step cut short is undone whole. A caller already in its own transaction holds the write
    // lock itself.
    if (sqlite3_get_autocommit(db.handle())) {
        // The autocommit flag tested above is zero once a transaction is open on the connection.
        // SQLite does not nest BEGIN, so a transaction may be started only when the flag is set.
        sql::Transaction tx(db);
        createRobTables(db);
        tx.commit();
    } else {
        // Here the setup belongs to the caller's transaction and is kept or undone together with
        // the caller's own changes.
        createRobTables(db);
    }
    if (remembered) {
        QMutexLocker lock(&mutex);
        // Remembered only once the script has gone through, so a failed setup is tried again by
        // the next request.
        ready.insert(path);
    }
}

// Reads a date typed as dd.MM.yyyy or given in ISO form. Text that is neither, or names no
// calendar day such as 31.02.2024, gives an invalid QDate instead of an error, so each caller has
// to test isValid().
QDate robParseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    // Just the first ten characters are read as ISO, so a time may follow: "2024-03-05T10:20:00"
    // gives 5 March 2024. The dotted form gets no such allowance; "05.03.2024 10:20" fits neither
    // pattern and comes out invalid.
    if (!d.isValid())
        d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    return d;
}

} // namespace zuv::appserver

namespace {

// The most rows one lookup reads. The limit is applied in SQL, before barred warehouses are taken
// out, so a warehouse search can return fewer rows even when more would match.
constexpr int kLookupRows = 200;

// An empty result means the order is open, anything else that it is official, and callers test
// just that. saveOrder writes no row to rob_nalog_stat, so a new order counts as open through the
// missing row. The keys are compared as given: pass them trimmed.
QString orderStatus(sql::Database& db, const QString& vnal, const QString& nalog)
{
    return db.scalar(QStringLiteral("SELECT status FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {vnal, nalog}).trimmed();
}

// The order as stored: (auto, datum), or nothing.
std::optional<QStringList> findOrder(sql::Database& db, const QString& vnal, const QString& nalog)
{
    // The stored kind and number are trimmed here but the arguments are not, so callers pass them
    // trimmed. The first value, auto, is what saveOrder and deleteOrder later use to address the
    // row; the second is the order's date, against which saveDocument checks a document's date.
    const auto rows = db.query(QStringLiteral("SELECT auto, datum FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"),
                               {vnal, nalog});
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0];
}

// Takes rows of two or three columns: code, name and perhaps a unit. Without the third, jm is sent
// as empty text, so the client gets the same fields either way. The code goes out as stored,
// untrimmed, while the name is trimmed.
QJsonArray lookupRows(const QList<QStringList>& rows)
{
    QJsonArray list;
    for (const QStringList& r : rows)
        list.append(QJsonObject{{"sifra", r[0]}, {"naziv", r[1].trimmed()}, {"jm", r.size() > 2 ? r[2].trimmed() : QString()}});
    return list;
}

// ---- order kinds ----

Reply listKinds(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const std::optional<QStringList> allowed = allowedKinds(ctx);
    // The LEFT JOIN keeps kinds that have no row in rob_vnal_glk and gives them an empty link.
    // That table holds the trimmed code, because saveKind trims it first, so only the r_vnal side
    // needs TRIM.
    const auto rows = db.query(QStringLiteral(
        "SELECT k.vnal, k.naziv, COALESCE(g.vnal_glk, ''), (SELECT COUNT(*) FROM r_nalog n WHERE TRIM(n.vnal) = TRIM(k.vnal)) "
        "FROM r_vnal k LEFT JOIN rob_vnal_glk g ON g.vnal = TRIM(k.vnal) ORDER BY k.vnal"));
    QJsonArray list;
    for (const QStringList& r : rows) {
        // No list at all means the user may see each kind; a list, even an empty one, lets through
        // only the kinds it names.
        if (allowed && !allowed->contains(r[0].trimmed()))
            continue;
        list.append(QJsonObject{{"vnal", r[0].trimmed()}, {"naziv", r[1].trimmed()}, {"vnal_glk", r[2].trimmed()},
                                {"nalog_count", r[3].toInt()}});
    }
    return Reply::ok({{"rows", list}});
}

// Stops anyone but the main operator with a 403. saveKind calls it before it reads the body, so a
// user without the right learns nothing about which kinds exist.
void requireSupervisor(const RequestContext& ctx)
{
    if (!ctx.isMainOperator())
        throw HttpError(403, QStringLiteral("Samo supervizor može menjati vrste naloga."));
}

// Adds an order kind or renames its description. The code itself cannot be changed: vnal is both
// the new value and the key looked for, so an edit with another code ends in 404. The mode is
// needed to tell a mistaken add (409, the code is taken) from a mistaken edit (404, there is no
// such kind).
Reply saveKind(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    requireSupervisor(ctx);
    const QString mode = ctx.bodyString(QStringLiteral("mode"));
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed().toUpper();
    const QString naziv = ctx.bodyString(QStringLiteral("naziv")).trimmed();
    const QString glk = ctx.bodyString(QStringLiteral("vnal_glk")).trimmed();
    if (mode != u"add" && mode != u"edit")
        throw HttpError(400, QStringLiteral("Neispravan način snimanja (add ili edit)."));
    if (vnal.isEmpty() || vnal.size() > 3)
        throw HttpError(400, QStringLiteral("Oznaka mora imati 1–3 znaka."));
    if (naziv.isEmpty() || naziv.size() > 40)
        throw HttpError(400, QStringLiteral("Naziv mora imati 1–40 znakova."));
    if (glk.size() > 2)
        throw HttpError(400, QStringLiteral("Vrsta naloga u GLK može imati najviše 2 znaka."));
    sql::Database& db = goodsDb(ctx);
    sql::Transaction tx(db);
    // Looked up inside the transaction that also writes, so the answer still holds when the INSERT
    // or UPDATE runs.
    const bool exists = !db.query(QStringLiteral("SELECT 1 FROM r_vnal WHERE TRIM(vnal) = ?"), {vnal}).isEmpty();
    if (mode == u"add" && exists)
        throw HttpError(409, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" već postoji."));
    if (mode == u"edit" && !exists)
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
    // The counter step and the row that carries it are committed together; a client never sees the
    // new counter without the changed kind.
    const qint64 rev = ServerState::nextRevision(db);
    if (exists)
        db.execute(QStringLiteral("UPDATE r_vnal SET naziv = ?, dt_last = ?, _rev = ? WHERE TRIM(vnal) = ?"),
                   {naziv, robStamp(), rev, vnal});
    else
        db.execute(QStringLiteral("INSERT INTO r_vnal(vnal, naziv, vrdok, dt_last, _rev) VALUES(?,?,?,?,?)"),
                   {vnal, naziv, QString(), robStamp(), rev});
    // Written for both modes and also when the link is empty, so an edit that clears vnal_glk
    // replaces the former value. REPLACE works here because vnal is the table's primary key.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_vnal_glk(vnal, vnal_glk) VALUES(?,?)"), {vnal, glk});
    tx.commit();
    return Reply::ok();
}

// Removes a kind that has no orders. The count of orders and the deletion share one transaction,
// so an order cannot slip in between them and be left without its kind.
Reply deleteKind(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    if (!ctx.isMainOperator())
        throw HttpError(403, QStringLiteral("Vrsta naloga nije prazna."));
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    sql::Database& db = goodsDb(ctx);
    sql::Transaction tx(db);
    // The stored spelling is fetched, not just the fact that the row exists, because the deletion
    // log has to name the key as the row had it, padding included, while the request's code is
    // trimmed.
    const auto rows = db.query(QStringLiteral("SELECT vnal FROM r_vnal WHERE TRIM(vnal) = ?"), {vnal});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM r_nalog WHERE TRIM(vnal) = ?"), {vnal}).toInt() > 0)
        throw HttpError(409, QStringLiteral("Vrsta naloga nije prazna."));
    const qint64 rev = ServerState::nextRevision(db);
    db.execute(QStringLiteral("DELETE FROM r_vnal WHERE TRIM(vnal) = ?"), {vnal});
    db.execute(QStringLiteral("DELETE FROM rob_vnal_glk WHERE vnal = ?"), {vnal});
    // The deletion is logged under the revision taken above. A removed row can no longer carry a
    // _rev of its own, so without this entry the clients' copies would go on showing the kind.
    logDeleted(db, QStringLiteral("r_vnal"), rev, QJsonObject{{"vnal", rows[0][0]}});
    tx.commit();
    return Reply::ok();
}

// ---- orders ----

Reply listOrders(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    const QString vnal = ctx.query(QStringLiteral("vnal")).trimmed();
    if (vnal.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje vrsta naloga."));
    requireKind(ctx, vnal);
    sql::Database& db = goodsDb(ctx);
    // Orders are sorted by the number their text starts with and then by the text: "A1", "9",
    // "10", "10A", since CAST gives 0, 9, 10 and 10. A plain text sort would put "10" before "9".
    // An order without a row in rob_nalog_rev has revision 1, the same default
    // requireOrderRevision uses; the two must agree or a first edit would be refused.
    const auto rows = db.query(QStringLiteral(
        "SELECT TRIM(n.brnal), n.datum, n.opis, COALESCE(s.status, ''), "
        "(SELECT COUNT(*) FROM rob_dokumenti d WHERE d.vnal = TRIM(n.vnal) AND d.nalog = TRIM(n.brnal)), "
        "(SELECT COUNT(*) FROM rob_dokumenti d WHERE d.vnal = TRIM(n.vnal) AND d.nalog = TRIM(n.brnal) AND TRIM(d.status) <> ''), "
        "COALESCE((SELECT r.revision FROM rob_nalog_rev r WHERE r.vnal = TRIM(n.vnal) AND r.nalog = TRIM(n.brnal)), 1) "
        "FROM r_nalog n LEFT JOIN rob_nalog_stat s ON s.vnal = TRIM(n.vnal) AND s.nalog = TRIM(n.brnal) "
        "WHERE TRIM(n.vnal) = ? ORDER BY CAST(TRIM(n.brnal) AS INTEGER), TRIM(n.brnal)"),
        {vnal});
    QJsonArray list;
    for (const QStringList& r : rows)
        list.append(QJsonObject{{"vnal", vnal}, {"nalog", r[0]}, {"datum", r[1]}, {"opis", r[2].trimmed()}, {"status", r[3]},
                                {"doc_count", r[4].toInt()}, {"ozv_count", r[5].toInt()}, {"revision", r[6].toLongLong()}});
    return Reply::ok({{"rows", list}});
}

// Two workstations editing one order header would overwrite each other: an edit goes on only
// over the revision its editor read (the order list gives it), and counts it up.
void requireOrderRevision(RequestContext& ctx, sql::Database& db, const QString& vnal, const QString& nalog)
{
    // A missing revision is a faulty request (400), an outdated one a conflict (409). Call this
    // within the transaction that writes the header, so that comparing, counting up and saving
    // stand or fall together.
    const QJsonValue seen = ctx.body().value(QStringLiteral("revision"));
    if (seen.isUndefined() || seen.isNull() || seen.toVariant().toString().trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Izmena naloga mora navesti reviziju naloga koju je pročitala. Osvežite nalog i ponovite izmenu."));
    const qint64 current =
        db.scalar(QStringLiteral("SELECT COALESCE((SELECT revision FROM rob_nalog_rev WHERE vnal = ? AND nalog = ?), 1)"), {vnal, nalog})
            .toLongLong();
    // Compared as text, so a client may send the revision as the number 3 or as "3".
    if (seen.toVariant().toString().trimmed() != QString::number(current))
        throw HttpError(409, QStringLiteral("Nalog je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    // The missing row stood for revision 1, so the first edit inserts 2 and later ones add 1. Two
    // workstations that both read 1: the first save makes it 2, the second still sends 1 and gets
    // 409.
    db.execute(QStringLiteral("INSERT INTO rob_nalog_rev(vnal, nalog, revision) VALUES(?, ?, 2) "
                              "ON CONFLICT(vnal, nalog) DO UPDATE SET revision = revision + 1"),
               {vnal, nalog});
}

// Adds an order or changes the date of one; kind and number are its key and cannot be altered
// here. An edit is refused for an official order, for a date older than one of its documents, and
// for an outdated revision, in that order. The revision is counted up only after the other two
// checks have passed.
Reply saveOrder(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    const QString mode = ctx.bodyString(QStringLiteral("mode"));
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    const QString nalog = robCleanCode(ctx.bodyString(QStringLiteral("nalog")), QStringLiteral("Broj naloga")).trimmed();
    const QString datumText = ctx.bodyString(QStringLiteral("datum"));
    if (mode != u"add" && mode != u"edit")
        throw HttpError(400, QStringLiteral("Neispravan način snimanja (add ili edit)."));
    requireKind(ctx, vnal);
    if (nalog.isEmpty() || nalog.size() > 5)
        throw HttpError(400, QStringLiteral("Broj naloga mora imati 1–5 znakova."));
    const QDate datum = robParseDate(datumText);
    if (!datum.isValid())
        throw HttpError(400, QStringLiteral("Datum nije ispravan (dd.MM.yyyy)."));
    // The business year is held as text, so the year of the date is turned into text for the
    // comparison.
    if (QString::number(datum.year()) != ctx.posGod)
        throw HttpError(400, QStringLiteral("Datum mora biti u poslovnoj godini."));
    sql::Database& db = goodsDb(ctx);
    sql::Transaction tx(db);
    if (db.query(QStringLiteral("SELECT 1 FROM r_vnal WHERE TRIM(vnal) = ?"), {vnal}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
    const std::optional<QStringList> existing = findOrder(db, vnal, nalog);
    // Taken before the add and edit checks, but inside the transaction: a refusal below throws
    // before commit, so the step is not kept.
    const qint64 rev = ServerState::nextRevision(db);
    if (mode == u"add") {
        if (existing)
            throw HttpError(409, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" već postoji."));
        // auto is compared as a number, since as text "9" would rank above "10": with orders 9 and
        // 10 the next is 11. An empty table gives 1. The read and the INSERT share the
        // transaction, so two adds do not get the same value.
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM r_nalog")).toLongLong();
        db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) VALUES(?,?,?,?,?,?)"),
                   {QString::number(next), vnal, nalog, datum.toString(Qt::ISODate), QString(), rev});
        // A number used again starts its revisions again.
        db.execute(QStringLiteral("DELETE FROM rob_nalog_rev WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
    } else {
        if (!existing)
            throw HttpError(404, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" ne postoji."));
        if (!orderStatus(db, vnal, nalog).isEmpty())
            throw HttpError(409, QStringLiteral("Ozvaničen nalog se ne može menjati."));
        // A document may not be newer than its order.
        const QString latest = db.scalar(QStringLiteral("SELECT MAX(datum) FROM rob_dokumenti WHERE vnal = ? AND nalog = ?"),
                                         {vnal, nalog});
        // Both dates are ISO text, year first, so comparing the text compares the days. A document
        // of the same day is allowed: with the latest at 2024-03-09, the order may move to
        // 2024-03-09 but not to 2024-03-08. An order without documents passes.
        if (!latest.isEmpty() && latest > datum.toString(Qt::ISODate))
            throw HttpError(409, QStringLiteral("Nalog ima dokumente novije od tog datuma."));
        requireOrderRevision(ctx, db, vnal, nalog);
        db.execute(QStringLiteral("UPDATE r_nalog SET datum = ?, _rev = ? WHERE auto = ?"),
                   {datum.toString(Qt::ISODate), rev, (*existing)[0]});
    }
    tx.commit();
    return Reply::ok();
}

// The facts that decide whether an order may go: its status, its official documents and all its
// documents. deleteCheck shows them to the user and deleteOrder enforces them, so the question on
// the screen and the rule on the server rest on the same counts.
QJsonObject deleteCheckOf(sql::Database& db, const QString& vnal, const QString& nalog)
{
    const int docs = db.scalar(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE vnal = ? AND nalog = ?"), {vnal, nalog}).toInt();
    const int ozv = db.scalar(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE vnal = ? AND nalog = ? AND TRIM(status) <> ''"),
                              {vnal, nalog})
                        .toInt();
    return {{"status", orderStatus(db, vnal, nalog)}, {"ozv_count", ozv}, {"doc_count", docs}};
}

// Answers what a deletion would meet, without changing anything. The answer may be out of date by
// the time the user confirms, so deleteOrder counts again in its own transaction.
Reply deleteCheck(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    // The GET handlers here pass false and the POST handlers true, in requestedOrder as well as in
    // requestedDocument.
    const auto [vnal, nalog] = requestedOrder(ctx, false);
    sql::Database& db = goodsDb(ctx);
    if (!findOrder(db, vnal, nalog))
        throw HttpError(404, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" ne postoji."));
    return Reply::ok(deleteCheckOf(db, vnal, nalog));
}

// Deletes an order with its documents and their items, provided neither the order nor one of its
// documents is official. Documents not yet official go without a further question; the reply tells
// how many there were.
Reply deleteOrder(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    const auto [vnal, nalog] = requestedOrder(ctx, true);
    sql::Database& db = goodsDb(ctx);
    sql::Transaction tx(db);
    const std::optional<QStringList> existing = findOrder(db, vnal, nalog);
    if (!existing)
        throw HttpError(404, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" ne postoji."));
    const QJsonObject check = deleteCheckOf(db, vnal, nalog);
    if (!check.value(QStringLiteral("status")).toString().isEmpty() || check.value(QStringLiteral("ozv_count")).toInt() > 0)
        throw HttpError(409, QStringLiteral("Nalog sadrži ozvaničene podatke i ne može se obrisati."));
    const qint64 rev = ServerState::nextRevision(db);
    // Items go first: they do not know their order and are found through rob_dokumenti. With the
    // documents deleted before them, this subquery would find nothing and the items would stay
    // behind.
    db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE (vrsta, sifoj, broj) IN "
                              "(SELECT vrsta, sifoj, broj FROM rob_dokumenti WHERE vnal = ? AND nalog = ?)"),
               {vnal, nalog});
    db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
    db.execute(QStringLiteral("DELETE FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
    // The status and revision rows are keyed by kind and number, not by auto, so left in place
    // they would pass to a later order with the same number.
    db.execute(QStringLiteral("DELETE FROM rob_nalog_rev WHERE vnal = ? AND nalog = ?"), {vnal, nalog});
    db.execute(QStringLiteral("DELETE FROM r_nalog WHERE auto = ?"), {(*existing)[0]});
    logDeleted(db, QStringLiteral("r_nalog"), rev, QJsonObject{{"auto", (*existing)[0]}});
    tx.commit();
    // The number was counted before the deletion, in the same transaction.
    return Reply::ok({{"deleted_documents", check.value(QStringLiteral("doc_count"))}});
}

// ---- documents of an order ----

Reply listDocuments(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    const auto [vnal, nalog] = requestedOrder(ctx, false);
    sql::Database& db = goodsDb(ctx);
    // Read once for the whole list: a document can be made unofficial only while its order is
    // open, the same rule processDocument enforces.
    const bool orderOpen = orderStatus(db, vnal, nalog).isEmpty();
    // What sifpp refers to depends on the document's kind: with partner_mode 'M' it is a warehouse
    // from s_mag, otherwise a partner from s_pp. Both tables are joined and CASE picks the name,
    // because one code can exist in both. A kind that is no longer defined counts as 'P'. The rows
    // come in rowid order, not sorted by number.
    const auto rows = db.query(
        QStringLiteral("SELECT d.vrsta, d.sifoj, d.broj, d.status, COALESCE(k.naziv, ''), d.sifpp, "
                       "CASE WHEN COALESCE(k.partner_mode, 'P') = 'M' THEN COALESCE(m.naziv, '') ELSE COALESCE(p.naziv, '') END, "
                       "d.datum, d.brdok, d.erac_mark, d.zeva_mark, d.fiscal_mark, d.fiscal_number, d.sef_linked, "
                       "d.fiscal_sales_id FROM rob_dokumenti d LEFT JOIN rob_vrste_dok k ON k.vrsta = d.vrsta "
                       "LEFT JOIN s_pp p ON p.sifra = d.sifpp LEFT JOIN s_mag m ON m.sifra = d.sifpp "
                       "WHERE d.vnal = ? AND d.nalog = ? ORDER BY d.rowid"),
        {vnal, nalog});
    QJsonArray list;
    // Values are read by their position in the SELECT above: r[3] is the status, r[9] to r[12] the
    // marks, r[13] sef_linked. A column put in the middle of that list shifts all that follow.
    for (const QStringList& r : rows) {
        const QString status = r[3];
        const bool erac = !r[9].trimmed().isEmpty() || r[13] == u"1";
        // The link flags mix kind and state: zeva is offered for OTP and FAK even before a mark
        // exists, and for another kind only once it has one, while fiscal depends on the kind MP
        // alone. A document whose kind has no name is shown by its code.
        list.append(QJsonObject{
            {"vnal", vnal}, {"nalog", nalog}, {"vrsta", r[0]}, {"sifoj", r[1]}, {"broj", r[2]}, {"status", status},
            {"can_unpost", !status.trimmed().isEmpty() && orderOpen}, {"dokument", r[4].trimmed().isEmpty() ? r[0] : r[4].trimmed()},
            {"sifpp", r[5]}, {"partner_naziv", r[6].trimmed()}, {"datum", r[7]}, {"brdok", r[8]}, {"erac_mark", r[9]},
            {"zeva_mark", r[10]}, {"fiscal_mark", r[11]}, {"fiscal_number", r[12]}, {"sef_linked", r[13] == u"1"},
            {"fiscal_sales_id", r[14]},
            {"links", QJsonObject{{"erac", erac}, {"zeva", !r[10].trimmed().isEmpty() || r[0] == u"OTP" || r[0] == u"FAK"},
                                  {"fiscal", r[0] == u"MP"}}}});
    }
    return Reply::ok({{"rows", list}});
}

// Gives the document form what it needs for the choices made so far. With neither warehouse nor
// kind it lists the kinds; with a kind it adds that kind's modes; with both it also suggests the
// next number. Fields that do not apply yet are sent empty, except next_broj, which is left out.
Reply orderMeta(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const QString sifoj = ctx.query(QStringLiteral("sifoj"));
    const QString vrsta = ctx.query(QStringLiteral("vrsta")).trimmed().toUpper();
    QJsonObject reply;
    // The kinds a warehouse's document definitions name; a warehouse without definitions takes them all.
    QList<QStringList> allowed;
    // The warehouse's own name for a kind comes first; NULLIF turns a blank one into NULL, so that
    // COALESCE moves on to the general name and then to empty text.
    if (!sifoj.trimmed().isEmpty())
        allowed = db.query(QStringLiteral("SELECT TRIM(d.vrdok), COALESCE(NULLIF(TRIM(d.naziv), ''), k.naziv, '') FROM s_mag_d d "
                                          "LEFT JOIN rob_vrste_dok k ON k.vrsta = TRIM(d.vrdok) "
                                          "WHERE TRIM(d.sifmag) = TRIM(?) ORDER BY d.vrdok"),
                           {sifoj});
    if (allowed.isEmpty())
        allowed = db.query(QStringLiteral("SELECT vrsta, naziv FROM rob_vrste_dok ORDER BY vrsta"));
    QJsonArray docs;
    for (const QStringList& r : allowed)
        docs.append(QJsonObject{{"vrsta", r[0]}, {"naziv", r[1].trimmed()}});
    reply.insert(QStringLiteral("allowed_docs"), docs);
    QString partnerMode, brdokMode, group;
    if (!vrsta.isEmpty()) {
        const auto kind = db.query(QStringLiteral("SELECT partner_mode, brdok_mode, partner_group FROM rob_vrste_dok WHERE vrsta = ?"),
                                   {vrsta});
        if (!kind.isEmpty()) {
            partnerMode = kind[0][0].trimmed();
            brdokMode = kind[0][1].trimmed();
            group = kind[0][2].trimmed();
        } else {
            // A kind without a definition is treated as one with a partner, the default that
            // listDocuments uses too. saveDocument, though, refuses such a kind.
            partnerMode = QStringLiteral("P");
        }
        // The number is only a suggestion and nothing reserves it: two forms opened together may
        // show the same one, and saveDocument decides who gets it. It is counted under the
        // warehouse code as stored, since documents are saved with that code.
        if (!sifoj.trimmed().isEmpty())
            reply.insert(QStringLiteral("next_broj"), nextNumber(db, vrsta, storedWarehouse(db, sifoj).value_or(sifoj)));
    }
    reply.insert(QStringLiteral("price_columns"), QJsonArray{QJsonObject{{"value", "1"}, {"label", "Cena"}}}); // items keep one price
    reply.insert(QStringLiteral("partner_mode"), partnerMode);
    reply.insert(QStringLiteral("brdok_mode"), brdokMode);
    reply.insert(QStringLiteral("partner_group"), group);
    return Reply::ok(reply);
}

Reply lookup(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const QString kind = ctx.query(QStringLiteral("kind")).trimmed().toUpper();
    const QString q = likeText(ctx.query(QStringLiteral("q")));
    // A name is found as the code-list page finds it: without regard to case or diacritics, đ
    // typed as "dj" or "d".
    const QString folded = u'%' + robFoldedText(q) + u'%';
    // Three conditions share one typed text: the code starts with it, or the name contains it with
    // đ read as "dj", or with đ read as "d". The folding is applied to both the column and the
    // typed text, otherwise they would not meet.
    const QString named = QStringLiteral("(TRIM(sifra) LIKE ? ESCAPE '\\' OR %1 LIKE ? ESCAPE '\\' OR %2 LIKE ? ESCAPE '\\')")
                              .arg(robFoldedColumn(QStringLiteral("naziv"), "dj"), robFoldedColumn(QStringLiteral("naziv"), "d"));
    // One value for each question mark in the condition above, in the same order: typing "12"
    // gives "12%" for the code and "%12%" twice for the name.
    QVariantList args{q + u'%', folded, folded};
    const QString limit = QStringLiteral(" LIMIT %1").arg(kLookupRows);
    // Table names come from this fixed list, never from the request.
    QString sql;
    if (kind == u"MAG") {
        sql = QStringLiteral("SELECT sifra, naziv FROM s_mag WHERE ") + named + QStringLiteral(" ORDER BY sifra");
    } else if (kind == u"PP") {
        sql = QStringLiteral("SELECT sifra, naziv FROM s_pp WHERE ") + named + QStringLiteral(" ORDER BY sifra");
    } else if (kind == u"RN") {
        // Work orders only, not their finished products, which share the order's code.
        sql = QStringLiteral("SELECT sifra, naziv FROM s_rn WHERE TRIM(tip) = '' AND ") + named + QStringLiteral(" ORDER BY sifra");
    } else if (kind == u"TBR") {
        sql = QStringLiteral("SELECT sifra, naziv FROM s_tbr WHERE ") + named + QStringLiteral(" ORDER BY sifra");
    } else if (kind == u"DOC") {
        sql = QStringLiteral("SELECT DISTINCT broj, vrsta || ' ' || datum FROM rob_dokumenti WHERE broj LIKE ? ESCAPE '\\' "
                             "OR vrsta LIKE ? ESCAPE '\\' ORDER BY broj");
        // This query has two placeholders, not three, so the list is replaced: the number must
        // start with the typed text, the kind may hold it anywhere. DISTINCT is needed because
        // warehouses number separately, and two of them can have the same number, kind and date.
        args = {q + u'%', u'%' + q + u'%'};
    } else {
        throw HttpError(400, QStringLiteral("Nepoznata vrsta pretrage: ") + kind);
    }
    QList<QStringList> found = db.query(sql + limit, args);
    // Warehouses the user may not use are removed after reading, because the right is checked in
    // code and not in SQL.
    if (kind == u"MAG")
        found.removeIf([&](const QStringList& r) { return warehouseBanned(ctx, db, r[0]); });
    return Reply::ok({{"rows", lookupRows(found)}});
}

// Lets the form warn about a taken number while the user is still typing. It promises nothing for
// later; saveDocument asks again within its transaction.
Reply documentExists(RequestContext& ctx)
{
    requireGoodsRead(ctx);
    sql::Database& db = goodsDb(ctx);
    const QString vrsta = ctx.query(QStringLiteral("vrsta")).trimmed();
    const QString broj = ctx.query(QStringLiteral("broj")).trimmed();
    const QString sifoj = storedWarehouse(db, ctx.query(QStringLiteral("sifoj"))).value_or(ctx.query(QStringLiteral("sifoj")));
    return Reply::ok({{"exists", documentNumberTaken(db, vrsta, sifoj, broj)}});
}

// The further header fields a save may change, checked against this fixed list, and the
// advances of the document as their stored text.
struct HeaderValues
{
    // Column name to stored text. headerValues admits a key only from its own lists, and
    // saveDocument relies on that when it puts the key into the SQL text.
    QMap<QString, QString> fields;
    // Unset when the request does not mention advances, and then the stored ones stay. An empty
    // list is something else: it becomes "[]" and clears them.
    std::optional<QString> advances;
    // Unset when the request gave no number; saveDocument then refuses to write the advances.
    std::optional<qint64> advanceRevision;
    // The header's advance totals the rows give: all their amounts (nkp_2) and their VAT (nkp_3).
    QString advanceTotal;
    QString advanceTax;
};

// An amount as the document page sends it (decimal text, or a JSON number read by the shortest text
// that gives it back), as exact text; empty as empty. Anything else is refused naming the field.
QString headerAmount(const QJsonValue& value, const QString& field)
{
    const QString text = zuvJsonScalarText(value).trimmed();
    if (value.isNull() || value.isUndefined() || (value.isString() && text.isEmpty()))
        return {};
    // A boolean is refused before its text is considered, so true or false is never read as an
    // amount.
    const std::optional<QString> exact = value.isBool() ? std::nullopt : robDecimalText(text);
    if (!exact)
        throw HttpError(400, QStringLiteral("Neispravan iznos u polju ") + field + QStringLiteral(": ") + text.left(40));
    return *exact;
}

// Collects and checks the optional part of a document header before saveDocument opens its
// transaction, so a bad value is refused without holding the write lock. Keys are matched in lower
// case, and a key outside the three lists is passed over without an error.
HeaderValues headerValues(RequestContext& ctx)
{
    static const QStringList kDates{"datval", "datprij"};
    static const QStringList kAmounts{"nkp_2", "nkp_3"};
    static const QStringList kTexts{"mestopr", "fak_yn"};
    HeaderValues v;
    const QJsonObject given = ctx.bodyObject(QStringLiteral("header_values"));
    for (auto it = given.begin(); it != given.end(); ++it) {
        const QString key = it.key().toLower();
        // JSON null has no text and becomes empty, which clears a date, an amount or mestopr just
        // as an empty string does.
        const QString text = it.value().isDouble() ? zuvJsonNumberText(it.value().toDouble()) : it.value().toString().trimmed();
        if (kDates.contains(key)) {
            const QDate date = robParseDate(text);
            if (!text.isEmpty() && !date.isValid())
                throw HttpError(400, QStringLiteral("Neispravan datum u polju ") + key + u'.');
            // Stored in ISO form whichever form was typed, so "05.03.2024" becomes "2024-03-05"
            // and stored dates can be compared as text.
            v.fields.insert(key, text.isEmpty() ? QString() : date.toString(Qt::ISODate));
        } else if (kAmounts.contains(key)) {
            if (!text.isEmpty() && !robDecimalText(text))
                throw HttpError(400, QStringLiteral("Neispravan iznos u polju ") + key + u'.');
            v.fields.insert(key, text.isEmpty() ? QString() : *robDecimalText(text));
        } else if (kTexts.contains(key)) {
            if (text.toUcs4().size() > 60)
                throw HttpError(400, QStringLiteral("Polje ") + key + QStringLiteral(" može imati najviše 60 znakova."));
            // The flag arrives as 1 or another value and is stored as a letter: "1" gives "D",
            // anything else "N", an empty value included. Leaving the key out is the way to keep
            // the stored flag.
            v.fields.insert(key, key == u"fak_yn" ? (text == u"1" ? QStringLiteral("D") : QStringLiteral("N")) : text);
        }
    }
    // The presence of the key counts, not its content, so that an empty list can be told from a
    // request that does not touch the advances.
    if (ctx.body().contains(QStringLiteral("advance_rows"))) {
        QJsonArray rows;
        ZuvDecimal all, tax;
        for (const QJsonValue& row : ctx.bodyArray(QStringLiteral("advance_rows"))) {
            if (!row.isObject())
                throw HttpError(400, QStringLiteral("Avansi nisu ispravni."));
            // The row is kept as the client sent it, with fields not checked here as well; only
            // the five amounts are verified and summed.
            rows.append(row);
            for (const char* key : {"osn_o", "pdv_o", "osn_p", "pdv_p", "bezpor"}) {
                const QString field = QString::fromLatin1(key);
                const QString amount = headerAmount(row.toObject().value(field), field);
                // A missing or empty amount counts as zero. The sums are kept in decimals, as
                // binary fractions would drift by a cent over many rows. One row with osn_o 100,
                // pdv_o 20, osn_p 50, pdv_p 5 and bezpor 10 gives a total of 185.00 and a VAT of
                // 25.00.
                const ZuvDecimal n = ZuvDecimal::parse(amount.isEmpty() ? QStringLiteral("0") : amount);
                all = all + n;
                if (field == u"pdv_o" || field == u"pdv_p")
                    tax = tax + n;
            }
        }
        v.advanceTotal = all.toFixed(2);
        v.advanceTax = tax.toFixed(2);
        v.advances = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        const QJsonValue revision = ctx.body().value(QStringLiteral("advance_revision"));
        // Only a JSON number is taken. A revision sent as text leaves the field unset, and the
        // save ends in a 409 like an outdated one.
        if (revision.isDouble())
            v.advanceRevision = qint64(revision.toDouble());
    }
    return v;
}

// Adds a document to an order or edits its header. The form of the input is checked first, without
// the database; what depends on stored data (order, warehouse, partner, date, number, revision) is
// checked inside the transaction that writes. Both modes pass the same checks, and each refusal
// throws before commit, so a half-saved header cannot remain.
Reply saveDocument(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    const QString mode = ctx.bodyString(QStringLiteral("mode"));
    if (mode != u"add" && mode != u"edit")
        throw HttpError(400, QStringLiteral("Neispravan način snimanja (add ili edit)."));
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    const QString nalog = ctx.bodyString(QStringLiteral("nalog")).trimmed();
    const QString vrsta = robCleanCode(ctx.bodyString(QStringLiteral("vrsta")), QStringLiteral("Vrsta dokumenta")).trimmed().toUpper();
    const QString broj = robCleanCode(ctx.bodyString(QStringLiteral("broj")), QStringLiteral("Broj dokumenta")).trimmed();
    // These two calls are made for their check alone. The codes that get saved come later from
    // storedWarehouse and storedPartner, which give them as the code lists hold them.
    robCleanCode(ctx.bodyString(QStringLiteral("sifoj")), QStringLiteral("Magacin"));
    robCleanCode(ctx.bodyString(QStringLiteral("sifpp")), QStringLiteral("Šifra partnera"));
    const QString brdok = ctx.bodyString(QStringLiteral("brdok")).trimmed();
    const QString memo = ctx.bodyString(QStringLiteral("memo_text"));
    requireKind(ctx, vnal);
    if (vrsta.isEmpty() || broj.isEmpty() || ctx.bodyString(QStringLiteral("sifoj")).trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Magacin, dokument i broj su obavezni."));
    if (broj.size() > 5)
        throw HttpError(400, QStringLiteral("Broj dokumenta mora imati 1–5 znakova."));
    if (brdok.size() > 20)
        throw HttpError(400, QStringLiteral("Vezni dokument može imati najviše 20 znakova."));
    // Limits count characters as the user sees them (code points), not UTF-16 units.
    const QList<uint> memoPoints = memo.toUcs4();
    // The text is stored in two columns of up to 255 characters each, hence 510.
    if (memoPoints.size() > 510)
        throw HttpError(400, QStringLiteral("Dodatni opis može imati najviše 510 znakova."));
    const HeaderValues extra = headerValues(ctx);
    sql::Database& db = goodsDb(ctx);
    sql::Transaction tx(db);
    const std::optional<QStringList> order = findOrder(db, vnal, nalog);
    if (!order)
        throw HttpError(404, QStringLiteral("Nalog ") + vnal + u'/' + nalog + QStringLiteral(" ne postoji."));
    if (!orderStatus(db, vnal, nalog).isEmpty())
        throw HttpError(409, QStringLiteral("Ozvaničen nalog ili dokument se ne može menjati."));
    const std::optional<QString> sifoj = storedWarehouse(db, ctx.bodyString(QStringLiteral("sifoj")));
    if (!sifoj)
        throw HttpError(400, QStringLiteral("Magacin ne postoji."));
    requireWarehouse(ctx, db, *sifoj);
    const auto kind = db.query(QStringLiteral("SELECT partner_mode FROM rob_vrste_dok WHERE vrsta = ?"), {vrsta});
    if (kind.isEmpty())
        throw HttpError(400, QStringLiteral("Vrsta dokumenta ") + vrsta + QStringLiteral(" ne postoji."));
    const QString partnerMode = kind[0][0].trimmed();
    QString sifpp;
    // The kind decides what sifpp is: with an empty partner_mode the document has none and a code
    // sent along is ignored; with 'M' it must be an existing warehouse; with another mode an
    // existing partner.
    if (!partnerMode.isEmpty()) {
        const QString typed = ctx.bodyString(QStringLiteral("sifpp"));
        const std::optional<QString> stored = partnerMode == u"M" ? storedWarehouse(db, typed) : storedPartner(db, typed);
        if (!stored)
            throw HttpError(400, QStringLiteral("Šifra partnera ne postoji."));
        sifpp = *stored;
    }
    const QDate datum = robParseDate(ctx.bodyString(QStringLiteral("datum")));
    // The date is held against the order's date and the business year. saveOrder guards the same
    // rule from the other side when an order's date is moved.
    requireDocumentDate(datum, (*order)[1], ctx.posGod);
    // Splits the memo by code points: 300 characters give 255 in the first part and 45 in the
    // second. Cutting the QString itself could fall inside a surrogate pair and spoil a character
    // in both columns. With 255 or fewer, the second part is empty.
    const QString memo1 = QString::fromUcs4(reinterpret_cast<const char32_t*>(memoPoints.constData()), qMin<qsizetype>(255, memoPoints.size()));
    const QString memo2 = memoPoints.size() > 255 ? QString::fromUcs4(reinterpret_cast<const char32_t*>(memoPoints.constData()) + 255,
                                                                       memoPoints.size() - 255)
                                                  : QString();
    if (mode == u"add") {
        if (documentNumberTaken(db, vrsta, *sifoj, broj))
            throw HttpError(409, QStringLiteral("Dokument sa tim brojem već postoji."));
        // Columns not named here take their defaults, so a new document starts unofficial and at
        // revision 1. The insert triggers stamp its time and mark the order as filled.
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok, text_m, text_m2) "
                                  "VALUES(?,?,?,?,?,?,?,?,?,?)"),
                   {vrsta, *sifoj, broj, vnal, nalog, sifpp, datum.toString(Qt::ISODate), brdok, memo1, memo2});
    } else {
        const QString oldVrsta = ctx.bodyString(QStringLiteral("old_vrsta")).trimmed().toUpper();
        const QString oldBroj = ctx.bodyString(QStringLiteral("old_broj")).trimmed();
        // An unknown old warehouse becomes empty text. saveDocument never stores an empty
        // warehouse, so the search below ends in 404.
        const QString oldSifoj = storedWarehouse(db, ctx.bodyString(QStringLiteral("old_sifoj"))).value_or(QString());
        const auto old = db.query(QStringLiteral("SELECT status, vnal, nalog FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                                  {oldVrsta, oldSifoj, oldBroj});
        if (old.isEmpty())
            throw HttpError(404, QStringLiteral("Dokument ne postoji."));
        if (!old[0][0].trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Ozvaničen nalog ili dokument se ne može menjati."));
        // The status check above was made on the order named in the request. Without this
        // comparison a document of an official order could be edited by naming an open one.
        if (old[0][1] != vnal || old[0][2] != nalog)
            throw HttpError(409, QStringLiteral("Dokument ne pripada tom nalogu."));
        if (oldVrsta != vrsta || oldSifoj != *sifoj || oldBroj != broj)
            throw HttpError(409, QStringLiteral("Ključ dokumenta (magacin, dokument, broj) se ne menja ovde."));
        // Two workstations editing one header would overwrite each other: the save goes on only
        // over the revision its editor read. Every caller of an edit reads the header first, so
        // one that names none is a fault of the caller, told as such rather than taken as stale.
        const QJsonValue seen = ctx.body().value(QStringLiteral("revision"));
        if (seen.isUndefined() || seen.isNull() || seen.toVariant().toString().trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Izmena zaglavlja mora navesti reviziju dokumenta koju je pročitala. Osvežite dokument i ponovite izmenu."));
        requireRevision(ctx, db, {vrsta, *sifoj, broj});
        // The column name goes into the SQL text because a name cannot be bound as a value. This
        // runs before the advances, so when a request carries both, the totals worked out from the
        // advance rows replace nkp_2 and nkp_3 given by hand.
        for (auto it = extra.fields.cbegin(); it != extra.fields.cend(); ++it)
            db.execute(QStringLiteral("UPDATE rob_dokumenti SET %1 = ? WHERE vrsta = ? AND sifoj = ? AND broj = ?").arg(it.key()),
                       {it.value(), vrsta, *sifoj, broj});
        // Advances have a revision of their own beside the header's, so both must match. With
        // advance_revision at 4, a request that read 4 is saved and leaves 5; one that read 3 or
        // named none gets 409, and the header changes made above are dropped with it.
        if (extra.advances) {
            // Advances carry the revision they were read with: a list changed meanwhile is refused.
            const qint64 current = db.scalar(QStringLiteral("SELECT advance_revision FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? "
                                                            "AND broj = ?"),
                                             {vrsta, *sifoj, broj})
                                       .toLongLong();
            if (!extra.advanceRevision || *extra.advanceRevision != current)
                throw HttpError(409, QStringLiteral("Avansi dokumenta su u međuvremenu izmenjeni. Osvežite prikaz i pokušajte ponovo."));
            // The advance totals of the header follow the rows: all amounts, and their VAT.
            db.execute(QStringLiteral("UPDATE rob_dokumenti SET advance_rows = ?, advance_revision = advance_revision + 1, nkp_2 = ?, "
                                      "nkp_3 = ? WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                       {*extra.advances, extra.advanceTotal, extra.advanceTax, vrsta, *sifoj, broj});
        }
        // Without memo_text in the request the stored memo stays; with an empty one it is cleared.
        // The bound values have to follow the question marks: the two memo parts come after brdok
        // and before the key.
        const QString memoSet = ctx.body().contains(QStringLiteral("memo_text")) ? QStringLiteral(", text_m = ?, text_m2 = ?") : QString();
        QVariantList args{sifpp, datum.toString(Qt::ISODate), brdok};
        if (!memoSet.isEmpty())
            args << memo1 << memo2;
        args << vrsta << *sifoj << broj;
        // The one place in an edit where the header revision goes up, so it rises by one however
        // many further fields or advances were written before it.
        db.execute(QStringLiteral("UPDATE rob_dokumenti SET sifpp = ?, datum = ?, brdok = ?%1, revision = revision + 1 "
                                  "WHERE vrsta = ? AND sifoj = ? AND broj = ?")
                       .arg(memoSet),
                   args);
    }
    // Read back inside the transaction and returned, so the client can save again without reading
    // the header first: 1 after an add, one more than it sent after an edit.
    const qint64 revision =
        db.scalar(QStringLiteral("SELECT revision FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {vrsta, *sifoj, broj})
            .toLongLong();
    tx.commit();
    return Reply::ok({{"vrsta", vrsta}, {"sifoj", *sifoj}, {"broj", broj}, {"revision", revision}});
}

// Deletes one document, or with all_documents the ones of an order that came from e-invoices. In
// both cases an official order stops the deletion. An official document is an error when it was
// asked for by name, but is simply left in place by the group deletion.
Reply deleteDocument(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    sql::Database& db = goodsDb(ctx);
    if (ctx.bodyBool(QStringLiteral("all_documents"))) {
        // The documents of an order that came from e-invoices go back to the container.
        const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
        const QString nalog = ctx.bodyString(QStringLiteral("nalog")).trimmed();
        requireKind(ctx, vnal);
        sql::Transaction tx(db);
        if (!orderStatus(db, vnal, nalog).isEmpty())
            throw HttpError(409, QStringLiteral("Ozvaničen nalog ili dokument se ne može obrisati."));
        // One condition serves both deletions, so the items removed belong to exactly the
        // documents removed after them. Documents entered by hand (sef_linked 0) and official ones
        // remain.
        const QString where = QStringLiteral("vnal = ? AND nalog = ? AND sef_linked = 1 AND TRIM(status) = ''");
        db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE (vrsta, sifoj, broj) IN (SELECT vrsta, sifoj, broj FROM rob_dokumenti WHERE ")
                       + where + u')',
                   {vnal, nalog});
        const int removed = db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE ") + where, {vnal, nalog});
        tx.commit();
        return Reply::ok({{"deleted", removed}});
    }
    sql::Transaction tx(db);
    const auto [vrsta, sifoj, broj] = requestedDocument(ctx, db, true);
    const QList<QStringList> rows{documentState(ctx, db, {vrsta, sifoj, broj})};
    // documentState gives the status, the kind and the number of the order, in that order. The
    // document's own status and its order's are both looked at, because either one can lock it.
    if (!rows[0][0].trimmed().isEmpty() || !orderStatus(db, rows[0][1], rows[0][2]).isEmpty())
        throw HttpError(409, QStringLiteral("Ozvaničen nalog ili dokument se ne može obrisati."));
    requireWarehouse(ctx, db, sifoj);
    db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {vrsta, sifoj, broj});
    db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {vrsta, sifoj, broj});
    tx.commit();
    return Reply::ok();
}

// Makes a document official (OZV, status '*') or open again (REOZV, empty status). Asking for the
// state it already has is no error: nothing is written and processed is 0, so a repeated request
// does no harm.
Reply processDocument(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("R"));
    requireGoodsApp(ctx);
    const QString mode = ctx.bodyString(QStringLiteral("mode")).trimmed().toUpper();
    if (mode != u"OZV" && mode != u"REOZV")
        throw HttpError(400, QStringLiteral("Neispravna obrada dokumenta (OZV ili REOZV)."));
    const QJsonObject expected = ctx.bodyObject(QStringLiteral("expected_order"));
    sql::Database& db = goodsDb(ctx);
    sql::Transaction tx(db);
    const auto [vrsta, sifoj, broj] = requestedDocument(ctx, db, true);
    const QList<QStringList> rows{documentState(ctx, db, {vrsta, sifoj, broj})};
    requireWarehouse(ctx, db, sifoj);
    // The client may name the order it saw the document in; if the document has moved since, the
    // user would be acting on another order than the one on the screen. Without expected_order the
    // check is left out.
    if (!expected.isEmpty()
        && (expected.value(QStringLiteral("VNAL")).toString().trimmed() != rows[0][1]
            || expected.value(QStringLiteral("NALOG")).toString().trimmed() != rows[0][2]))
        throw HttpError(409, QStringLiteral("Dokument je u međuvremenu premešten u drugi nalog."));
    // A closed order blocks both directions, so its documents cannot be opened again one by one.
    if (!orderStatus(db, rows[0][1], rows[0][2]).isEmpty())
        throw HttpError(409, QStringLiteral("Ozvaničen nalog se ne može menjati."));
    const bool official = !rows[0][0].trimmed().isEmpty();
    int processed = 0;
    // The revision rises with the status, so a header form opened before this change is refused
    // when it is saved, even if the document has been opened again by then.
    if (mode == u"OZV" && !official)
        processed = db.execute(QStringLiteral("UPDATE rob_dokumenti SET status = '*', revision = revision + 1 "
                                              "WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                               {vrsta, sifoj, broj});
    else if (mode == u"REOZV" && official)
        processed = db.execute(QStringLiteral("UPDATE rob_dokumenti SET status = '', revision = revision + 1 "
                                              "WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                               {vrsta, sifoj, broj});
    tx.commit();
    return Reply::ok({{"processed", processed}});
}

} // namespace

// Ties the paths to the handlers above. The GET handlers only read and start with
// requireGoodsRead; the POST handlers change data and start with requireWritable and
// requireGoodsApp. The access level here is the same for all of them, so the finer rights, by
// kind, warehouse and supervisor, are up to each handler, and a new one has to make those checks
// itself.
ZUV_SERVER_ROUTES(rob)
{
    routes.get(QStringLiteral("/rob/nalozi/vrste"), Access::Firm, listKinds);
    routes.post(QStringLiteral("/rob/nalozi/vrste/save"), Access::Firm, saveKind);
    routes.post(QStringLiteral("/rob/nalozi/vrste/delete"), Access::Firm, deleteKind);
    routes.get(QStringLiteral("/rob/nalozi"), Access::Firm, listOrders);
    routes.post(QStringLiteral("/rob/nalozi/save"), Access::Firm, saveOrder);
    routes.get(QStringLiteral("/rob/nalozi/delete-check"), Access::Firm, deleteCheck);
    routes.post(QStringLiteral("/rob/nalozi/delete"), Access::Firm, deleteOrder);
    routes.get(QStringLiteral("/rob/nalozi/dokumenti"), Access::Firm, listDocuments);
    routes.get(QStringLiteral("/rob/nalozi/meta"), Access::Firm, orderMeta);
    routes.get(QStringLiteral("/rob/nalozi/lookup"), Access::Firm, lookup);
    routes.get(QStringLiteral("/rob/nalozi/dokument-exists"), Access::Firm, documentExists);
    routes.post(QStringLiteral("/rob/nalozi/dokument/save"), Access::Firm, saveDocument);
    routes.post(QStringLiteral("/rob/nalozi/dokument/delete"), Access::Firm, deleteDocument);
    routes.post(QStringLiteral("/rob/dokument/obrada"), Access::Firm, processDocument);
}
