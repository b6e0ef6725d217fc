/*
 * Keeps the lines of finance orders in fin_glk and the headers in f_nalog in step with them. A
 * posting is checked as a whole, then its order headers are settled, and then its lines are
 * numbered and inserted with the status the header gives. A digest of each order can be kept after
 * posting and compared later, to tell whether the order was changed or made official since. The
 * operations prepare the tables themselves, and they match orders by trimmed codes. Except for the
 * move of old lines they open no transaction, so whether their statements hold together depends on
 * the caller's.
 */
#include "appserver/ledger/ledger.h"

#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/sql/sqlite_db.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <map>

namespace zuv::appserver {

namespace {

// The ledger keeps amounts with two decimals, as its legacy field did.
constexpr int kLedgerPlaces = 2;

// Brings a table up to the current columns; a newly created one gets its detail columns here too,
// as the CREATE statement does not list them. SQLite accepts a NOT NULL column on a table with
// rows only with a default that is not null, so existing lines receive an empty text.
void addMissingColumns(sql::Database& db)
{
    const QStringList have = db.columns(QStringLiteral("fin_glk"));
    QStringList wanted{QStringLiteral("izvor")};
    wanted += ledgerDetailColumns();
    for (const QString& column : wanted) {
        // SQLite has no "add column if not exists", hence the comparison with the columns read
        // above. The names come from fixed lists in this file, which allows them to be set into
        // the statement text.
        if (!have.contains(column))
            db.execute(QStringLiteral("ALTER TABLE fin_glk ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(column));
    }
}

// The automatic posting kept its order lines apart, without partner, where neither the partner
// cards nor the bank matching saw them. They move into the ledger under the batch that wrote them.
void moveAutomaticOrderLines(sql::Database& db)
{
    // The table is dropped at the end of the move, so its absence also means that the move is done
    // and later calls stop here.
    if (!db.tableExists(QStringLiteral("ap_order_rows")))
        return;
    // A savepoint works inside a transaction of the caller as well as without one. The copied
    // lines and the dropped table stand or fall together; otherwise a repeated move could enter
    // lines twice.
    db.execute(QStringLiteral("SAVEPOINT ledger_upgrade"));
    try {
        QHash<QString, qint64> last;
        sql::Statement insert(db, QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, brdok, vk, dug, pot, izvor) "
                                                 "VALUES(?,?,?,?,?,?,?,?,?,?)"));
        for (const QStringList& r : db.query(QStringLiteral("SELECT batch_id, TRIM(vnal), TRIM(nalog), account, debit, credit, "
                                                            "description, posting_document, source, invoice_id FROM ap_order_rows ORDER BY id"))) {
            // The separator keeps codes apart that would run together: "1" with "12" and "11" with
            // "2" give different keys.
            const QString key = r[1] + u'\x1f' + r[2];
            // The highest number is read once for each order and counted on in memory. An order
            // that ends at 4 receives the moved lines as 5, 6 and so on, in the order of their old
            // ids.
            if (!last.contains(key))
                last.insert(key, db.scalar(QStringLiteral("SELECT COALESCE(MAX(rbr), 0) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                           {r[1], r[2]})
                                     .toLongLong());
            // The values follow the INSERT, not the SELECT: posting_document (r[7]) goes to brdok
            // and description (r[6]) to vk. Batch 7 becomes the posting "ap:7", and source and
            // invoice_id are joined by a colon into izvor.
            insert.bindAll({QStringLiteral("ap:") + r[0], r[1], r[2], ++last[key], r[3].trimmed(), r[7], r[6], r[4], r[5],
                            r[8] + u':' + r[9]});
            insert.exec();
        }
        db.execute(QStringLiteral("DROP TABLE ap_order_rows"));
        db.execute(QStringLiteral("RELEASE ledger_upgrade"));
    } catch (...) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so it must be released as
        // well before the error goes on.
        db.execute(QStringLiteral("ROLLBACK TO ledger_upgrade"));
        db.execute(QStringLiteral("RELEASE ledger_upgrade"));
        throw;
    }
}

// Amounts are rounded here, before they are summed or stored, so the balance is checked on the
// very values that are written. An empty text gives the default ZuvDecimal, the value the sums
// start from as well; a text that cannot be parsed is refused with 400 naming the field.
ZuvDecimal amountOf(const QString& text, const QString& field)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    try {
        return ZuvDecimal::parse(t).rounded(kLedgerPlaces);
    } catch (const AppError&) {
        throw HttpError(400, QStringLiteral("Neispravan iznos u polju %1: %2").arg(field, t));
    }
}

// Also the key under which a posting's lines are grouped. Because both codes are trimmed, a padded
// "   42" and a plain "42" fall into one order.
QString orderName(const LedgerLine& line)
{
    return line.vnal.trimmed() + u'/' + line.nalog.trimmed();
}

// A header's number as finance reads it: `nalog` when set, else the older `brnal`.
const QString kHeaderNumber = QStringLiteral("TRIM(CASE WHEN TRIM(nalog) <> '' THEN nalog ELSE brnal END)");

// A line's date as the header keeps it (yyyy-MM-dd), from either form a posting hands over.
QString isoDate(const QString& text)
{
    // "05.03.2024" becomes "2024-03-05", and of "2024-03-05T10:00" the first ten characters are
    // read. Text in neither form gives an empty string, which sorts before every date.
    const QString t = text.trimmed();
    const QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (d.isValid())
        return d.toString(Qt::ISODate);
    const QDate iso = QDate::fromString(t.left(10), Qt::ISODate);
    return iso.isValid() ? iso.toString(Qt::ISODate) : QString();
}

// Every order the ledger holds lines of has its header, and the header's status is the order's:
// a new header takes the posting's status and the date of its latest line; an existing header
// that held no lines takes the posting's status, one that did gives its status to the new lines.
// Returns the status the lines of the order are written with.
QString ensureOrderHeader(sql::Database& db, const QString& vnal, const QString& nalog, const QString& status,
                          const QString& latestDate, bool hadLines, qint64& rev)
{
    // No columns means that the database has no f_nalog table. The posting's own status is then
    // used, and no header is written.
    if (db.columns(QStringLiteral("f_nalog")).isEmpty())
        return status;
    const auto rows = db.query(QStringLiteral("SELECT auto, TRIM(status), TRIM(has_items) FROM f_nalog WHERE TRIM(vnal) = ? AND %1 = ? LIMIT 1")
                                   .arg(kHeaderNumber),
                               {vnal, nalog});
    // `rev` is shared by all orders of one posting: 0 means none was taken yet, and the first
    // order to get here takes the revision the others reuse.
    if (!rev)
        rev = ServerState::nextRevision(db);
    if (rows.isEmpty()) {
        // Compared as numbers, since as text "9" would rank above "10" and the next key could
        // repeat an existing one.
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
        const QString date = latestDate.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : latestDate;
        // The number is stored twice: plain in brnal, and padded on the left to five characters in
        // nalog, so "42" becomes "   42". Lookups therefore go through kHeaderNumber, which trims
        // it.
        db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) VALUES(?,?,?,?,?,'',?,'T',?)"),
                   {QString::number(next), vnal, nalog, nalog.rightJustified(5, u' '), date, status, rev});
        return status;
    }
    const QString& autoId = rows[0][0];
    if (!hadLines) {
        // Written only when something differs, so that a header that already agrees does not get a
        // new revision.
        if (rows[0][1] != status.trimmed() || rows[0][2] != u"T")
            db.execute(QStringLiteral("UPDATE f_nalog SET status = ?, has_items = 'T', _rev = ? WHERE auto = ?"), {status, rev, autoId});
        return status;
    }
    // An order with lines must be marked as having them, whatever the header said. Its status
    // stays untouched and is returned for the new lines in place of the posting's.
    if (rows[0][2] != u"T")
        db.execute(QStringLiteral("UPDATE f_nalog SET has_items = 'T', _rev = ? WHERE auto = ?"), {rev, autoId});
    return rows[0][1];
}

// What an order's lines hold, as one value: what a posting left behind is compared with it later.
QString orderDigest(sql::Database& db, const QString& vnal, const QString& nalog)
{
    // Covers all lines of the order, whichever posting wrote them, so a line added by another
    // posting changes the value too. The fixed order by rbr and id makes equal contents give equal
    // digests.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QStringList& r : db.query(QStringLiteral("SELECT priprema, rbr, konto, sifoj, subanal, brdok, vk, datum, datval, datprij, dug, pot, "
                                                        "vdug, vpot, popdv_stav, status, izvor, %1 FROM fin_glk "
                                                        "WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY rbr, id")
                                             .arg(ledgerDetailColumns().join(u", ")),
                                         {vnal.trimmed(), nalog.trimmed()})) {
        for (const QString& value : r) {
            // Each value ends with 0x1f and each line with 0x1e. Without them "ab" followed by "c"
            // would hash the same as "a" followed by "bc".
            hash.addData(value.toUtf8());
            hash.addData(QByteArrayView("\x1f", 1));
        }
        hash.addData(QByteArrayView("\x1e", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// One list drives the table upgrade, the INSERT, the reading and the digest, so a column added
// here reaches all four. It also changes the digest of every order that has lines, as even an
// empty value adds its separator: prints kept before would then no longer match.
const QStringList& ledgerDetailColumns()
{
    static const QStringList columns{QStringLiteral("opis"),     QStringLiteral("sifpp"),   QStringLiteral("obj"),
                                     QStringLiteral("brdok2"),   QStringLiteral("sif_1"),   QStringLiteral("sif_2"),
                                     QStringLiteral("sif_3"),    QStringLiteral("osn_por"), QStringLiteral("osn_porp"),
                                     QStringLiteral("ne_u_pdv"), QStringLiteral("datpl")};
    return columns;
}

// Can be called any number of times; the operations below run it before they touch the lines. The
// indexes are built on TRIM(...) expressions, and SQLite uses them only for queries that spell the
// same expression, so a condition written another way still works but scans the table.
void ensureLedgerTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS fin_glk(id INTEGER PRIMARY KEY AUTOINCREMENT, priprema TEXT NOT NULL, "
        "vnal TEXT NOT NULL, nalog TEXT NOT NULL, rbr INTEGER NOT NULL, konto TEXT NOT NULL, sifoj TEXT NOT NULL DEFAULT '', "
        "subanal TEXT NOT NULL DEFAULT '', brdok TEXT NOT NULL DEFAULT '', vk TEXT NOT NULL DEFAULT '', "
        "datum TEXT NOT NULL DEFAULT '', datval TEXT NOT NULL DEFAULT '', datprij TEXT NOT NULL DEFAULT '', "
        "vd_rob TEXT NOT NULL DEFAULT '', dug TEXT NOT NULL DEFAULT '0', pot TEXT NOT NULL DEFAULT '0', "
        "vdug TEXT NOT NULL DEFAULT '0', vpot TEXT NOT NULL DEFAULT '0', popdv_stav TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL DEFAULT '', izvor TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX IF NOT EXISTS fin_glk_nalog ON fin_glk(vnal, nalog);"
        "CREATE INDEX IF NOT EXISTS fin_glk_priprema ON fin_glk(priprema);"
        // Orders and accounts are looked up by their trimmed codes, as older lines may be padded.
        "CREATE INDEX IF NOT EXISTS fin_glk_order_trimmed ON fin_glk(TRIM(vnal), TRIM(nalog), rbr);"
        "CREATE INDEX IF NOT EXISTS fin_glk_account_trimmed ON fin_glk(TRIM(konto), TRIM(subanal));"
        "CREATE TABLE IF NOT EXISTS fin_glk_print(priprema TEXT NOT NULL, vnal TEXT NOT NULL, nalog TEXT NOT NULL, "
        "digest TEXT NOT NULL, PRIMARY KEY(priprema, vnal, nalog));"));
    // The columns come first, because the move writes izvor, which an older table may lack.
    addMissingColumns(db);
    moveAutomaticOrderLines(db);
}

void requireLedgerLineCount(qsizetype lines)
{
    // A posting of exactly kLedgerMaxLines lines is still accepted.
    if (lines > kLedgerMaxLines)
        throw HttpError(413, QStringLiteral("Knjiženje ima više od %1 stavova. Knjižite manji opseg naloga.").arg(kLedgerMaxLines));
}

// Checks every line and every balance before the first header or line is written, so a refused
// posting leaves neither behind. Returns the number of lines written.
qsizetype writeLedgerPosting(sql::Database& db, const LedgerPosting& posting)
{
    if (posting.id.trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Knjiženje nema oznaku."));
    if (posting.lines.empty())
        throw HttpError(400, QStringLiteral("Knjiženje nema stavova."));
    requireLedgerLineCount(qsizetype(posting.lines.size()));
    ensureLedgerTables(db);

    // The checked amounts as they will be stored, kept in the same order as posting.lines; the
    // insert loop pairs the two by index.
    struct Checked
    {
        QString dug, pot, vdug, vpot;
    };
    std::vector<Checked> amounts;
    amounts.reserve(posting.lines.size());
    // By order, each with the number its messages name.
    std::map<QString, std::pair<ZuvDecimal, ZuvDecimal>> sums;
    QHash<QString, QString> numbers;
    QSet<QString> known;
    // Without a chart of accounts no account can be confirmed, so the first line is refused with
    // 409.
    const bool chart = db.tableExists(QStringLiteral("s_kp"));
    for (const LedgerLine& line : posting.lines) {
        const QString konto = line.konto.trimmed();
        if (line.vnal.trimmed().isEmpty() || line.nalog.trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Stav knjiženja nema vrstu ili broj naloga."));
        if (konto.isEmpty())
            throw HttpError(400, QStringLiteral("Stav naloga %1 nema konto.").arg(orderName(line)));
        // An account is looked up once for each posting, however many lines use it.
        if (!known.contains(konto)) {
            if (!chart || db.scalar(QStringLiteral("SELECT 1 FROM s_kp WHERE TRIM(sifra) = ? LIMIT 1"), {konto}).isNull())
                throw HttpError(409, QStringLiteral("Konto %1 ne postoji u kontnom planu firme.").arg(konto));
            known.insert(konto);
        }
        const ZuvDecimal dug = amountOf(line.dug, QStringLiteral("DUG"));
        const ZuvDecimal pot = amountOf(line.pot, QStringLiteral("POT"));
        numbers.insert(orderName(line), line.nalog.trimmed());
        // References into the map, so the additions below change the stored sums. The first line
        // of an order creates its pair.
        auto& [debit, credit] = sums[orderName(line)];
        debit = debit + dug;
        credit = credit + pot;
        amounts.push_back({dug.toFixed(kLedgerPlaces), pot.toFixed(kLedgerPlaces),
                           amountOf(line.vdug, QStringLiteral("VDUG")).toFixed(kLedgerPlaces),
                           amountOf(line.vpot, QStringLiteral("VPOT")).toFixed(kLedgerPlaces)});
    }
    for (const auto& [order, sum] : sums) {
        // Each order has to balance by itself; a surplus in one cannot cover another. The sums are
        // of rounded amounts: three debits of 33.333 count as 33.33 each, 99.99 in all, and do not
        // match a credit of 100.00. VDUG and VPOT take no part.
        if (posting.requireBalance && sum.first.compareTo(sum.second) != 0)
            throw HttpError(409, QStringLiteral("Nalog %1 nije uravnotežen.").arg(numbers.value(order)));
    }

    // Each order's header before its lines, so that the lines are written with the order's status.
    QHash<QString, qint64> last;
    QHash<QString, QString> statuses;
    {
        std::map<QString, std::pair<const LedgerLine*, QString>> orders;
        for (const LedgerLine& line : posting.lines) {
            auto& [first, latest] = orders[orderName(line)];
            if (!first)
                first = &line;
            // ISO dates sort as text in calendar order, so the greater text is the later date, and
            // an empty one loses to any date.
            latest = std::max(latest, isoDate(line.datum));
        }
        qint64 rev = 0;
        for (const auto& [key, order] : orders) {
            const QString vnal = order.first->vnal.trimmed();
            const QString nalog = order.first->nalog.trimmed();
            // Read before any line of this posting is inserted. The number tells both where
            // numbering goes on and, when above 0, that the order already had lines, which decides
            // whose status wins.
            const qint64 lastRbr = db.scalar(QStringLiteral("SELECT COALESCE(MAX(rbr), 0) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                             {vnal, nalog})
                                       .toLongLong();
            last.insert(key, lastRbr);
            statuses.insert(key, ensureOrderHeader(db, vnal, nalog, posting.status, order.second, lastRbr > 0, rev));
        }
    }
    const QStringList& details = ledgerDetailColumns();
    // Twenty fixed columns and then the detail columns, with one placeholder added for each
    // detail. The values below must keep this order.
    sql::Statement insert(db, QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, sifoj, subanal, brdok, vk, "
                                             "datum, datval, datprij, vd_rob, dug, pot, vdug, vpot, popdv_stav, status, izvor, %1) "
                                             "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?%2)")
                                  .arg(details.join(u", "), QStringLiteral(",?").repeated(details.size())));
    for (size_t i = 0; i < posting.lines.size(); ++i) {
        const LedgerLine& line = posting.lines[i];
        const QString key = orderName(line);
        // A positive number given with the line is kept and does not advance the counter. Lines
        // without one continue after the highest stored: with 7 in the table, two such lines
        // become 8 and 9.
        qint64 rbr = line.rbr;
        if (rbr <= 0)
            rbr = ++last[key];
        // The posting's id is stored as given, not trimmed, and later lookups compare it exactly,
        // so callers must pass the same text again.
        QVariantList values{posting.id, line.vnal.trimmed(), line.nalog.trimmed(), rbr, line.konto.trimmed(), line.sifoj, line.subanal,
                            line.brdok, line.vk, line.datum, line.datval, line.datprij, line.vdRob, amounts[i].dug, amounts[i].pot,
                            amounts[i].vdug, amounts[i].vpot, line.popdvStav, statuses.value(key), line.izvor};
        for (const QString& column : details)
            values << line.details.value(column);
        insert.bindAll(values);
        insert.exec();
    }
    return qsizetype(posting.lines.size());
}

// Removes the lines of one posting and returns how many there were. An empty vnal or nalog leaves
// that condition out, so with both empty the posting goes from all its orders.
int deleteLedgerPosting(sql::Database& db, const QString& posting, const QString& vnal, const QString& nalog)
{
    ensureLedgerTables(db);
    QString where = QStringLiteral("priprema = ?");
    QVariantList args{posting};
    if (!vnal.isEmpty()) {
        where += QStringLiteral(" AND TRIM(vnal) = ?");
        args << vnal.trimmed();
    }
    if (!nalog.isEmpty()) {
        where += QStringLiteral(" AND TRIM(nalog) = ?");
        args << nalog.trimmed();
    }
    // The count and the orders concerned must be read before the DELETE, which takes away the
    // lines they are read from. All three share one condition and so speak of the same lines.
    const int count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE ") + where, args).toInt();
    const QList<QStringList> orders =
        db.query(QStringLiteral("SELECT DISTINCT TRIM(vnal), TRIM(nalog) FROM fin_glk WHERE ") + where, args);
    db.execute(QStringLiteral("DELETE FROM fin_glk WHERE ") + where, args);
    // An order left without lines keeps its header, which says so.
    if (!orders.isEmpty() && !db.columns(QStringLiteral("f_nalog")).isEmpty()) {
        qint64 rev = 0;
        for (const QStringList& order : orders) {
            // Lines of another posting may remain in the order; its header then goes on saying
            // that it has lines.
            if (!db.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? LIMIT 1"), {order[0], order[1]}).isNull())
                continue;
            if (!rev)
                rev = ServerState::nextRevision(db);
            // A header already marked 'F' is passed over and keeps its revision.
            db.execute(QStringLiteral("UPDATE f_nalog SET has_items = 'F', _rev = ? WHERE TRIM(vnal) = ? AND %1 = ? AND TRIM(has_items) <> 'F'")
                           .arg(kHeaderNumber),
                       {rev, order[0], order[1]});
        }
    }
    // The prints hold their codes already trimmed, so the shared condition is turned back to the
    // bare column names, which are those of the table's primary key. The arguments stay the same.
    db.execute(QStringLiteral("DELETE FROM fin_glk_print WHERE ") + QString(where).replace(QStringLiteral("TRIM(vnal)"), QStringLiteral("vnal"))
                   .replace(QStringLiteral("TRIM(nalog)"), QStringLiteral("nalog")),
               args);
    return count;
}

// Removes the header of an order that has no lines. Returns false when there is no header table,
// when a line still exists or when no header matched; nothing is deleted in these cases.
bool deleteEmptyLedgerOrder(sql::Database& db, const QString& vnal, const QString& nalog, qint64 rev)
{
    ensureLedgerTables(db);
    const QVariantList key{vnal.trimmed(), nalog.trimmed()};
    if (db.columns(QStringLiteral("f_nalog")).isEmpty()
        || !db.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? LIMIT 1"), key).isNull())
        return false;
    const auto headers = db.query(QStringLiteral("SELECT auto FROM f_nalog WHERE TRIM(vnal) = ? AND %1 = ?").arg(kHeaderNumber), key);
    // Each removed header leaves a record with its key, such as {"auto":"17"}, under the revision
    // the caller supplies. The keys have to be read before the headers are deleted.
    for (const QStringList& header : headers)
        db.execute(QStringLiteral("INSERT INTO _zuv_deleted(tab, rev, key_json) VALUES(?,?,?)"),
                   {QStringLiteral("f_nalog"), rev,
                    QString::fromUtf8(QJsonDocument(QJsonObject{{"auto", header[0]}}).toJson(QJsonDocument::Compact))});
    db.execute(QStringLiteral("DELETE FROM f_nalog WHERE TRIM(vnal) = ? AND %1 = ?").arg(kHeaderNumber), key);
    return !headers.isEmpty();
}

std::optional<QString> deleteLedgerLine(sql::Database& db, const QString& vnal, const QString& nalog, qint64 rbr)
{
    ensureLedgerTables(db);
    const QVariantList key{vnal.trimmed(), nalog.trimmed(), rbr};
    const auto rows = db.query(QStringLiteral("SELECT priprema FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND rbr = ? LIMIT 1"), key);
    if (rows.isEmpty())
        return std::nullopt;
    db.execute(QStringLiteral("DELETE FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND rbr = ?"), key);
    return rows[0][0];
}

void shiftLedgerLines(sql::Database& db, const QString& vnal, const QString& nalog, qint64 fromRbr, qint64 delta)
{
    ensureLedgerTables(db);
    db.execute(QStringLiteral("UPDATE fin_glk SET rbr = rbr + ? WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND rbr >= ?"),
               {delta, vnal.trimmed(), nalog.trimmed(), fromRbr});
}

// Sets the status on the lines alone; the one in f_nalog is not written here.
void setLedgerOrderStatus(sql::Database& db, const QString& vnal, const QString& nalog, const QString& status)
{
    ensureLedgerTables(db);
    db.execute(QStringLiteral("UPDATE fin_glk SET status = ? WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), {status, vnal.trimmed(), nalog.trimmed()});
}

// To be called once the posting's lines are in place, since it finds the orders through them.
// Keeping a print again replaces the earlier one for the same posting and order.
void keepLedgerPostingPrint(sql::Database& db, const QString& posting)
{
    ensureLedgerTables(db);
    sql::Statement keep(db, QStringLiteral("INSERT OR REPLACE INTO fin_glk_print(priprema, vnal, nalog, digest) VALUES(?,?,?,?)"));
    for (const QStringList& r : db.query(QStringLiteral("SELECT DISTINCT TRIM(vnal), TRIM(nalog) FROM fin_glk WHERE priprema = ?"), {posting})) {
        keep.bindAll({posting, r[0], r[1], orderDigest(db, r[0], r[1])});
        keep.exec();
    }
}

// Tells what became of an order after a posting. A status on any line or on the header makes it
// official; this is asked first because the status is part of the digest and would otherwise show
// as a mere change.
LedgerOrderState ledgerOrderSincePosting(sql::Database& db, const QString& posting, const QString& vnal, const QString& nalog)
{
    ensureLedgerTables(db);
    const QVariantList key{vnal.trimmed(), nalog.trimmed()};
    bool official = !db.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND TRIM(status) <> '' LIMIT 1"), key)
                         .isNull();
    if (!official && !db.columns(QStringLiteral("f_nalog")).isEmpty())
        official = !db.scalar(QStringLiteral("SELECT 1 FROM f_nalog WHERE TRIM(vnal) = ? AND %1 = ? AND TRIM(status) <> '' LIMIT 1").arg(kHeaderNumber), key)
                        .isNull();
    if (official)
        return LedgerOrderState::Official;
    const QString kept = db.scalar(QStringLiteral("SELECT digest FROM fin_glk_print WHERE priprema = ? AND vnal = ? AND nalog = ?"),
                                   {posting, vnal.trimmed(), nalog.trimmed()});
    // Without a kept print there is nothing to compare, and the order counts as posted. If all its
    // lines are gone but the print remains, the digest of no lines differs from the kept one and
    // the order counts as changed.
    if (!kept.isEmpty() && kept != orderDigest(db, vnal, nalog))
        return LedgerOrderState::Changed;
    return LedgerOrderState::AsPosted;
}

// Writes the same value into every line of the order for each field given.
void setLedgerOrderFields(sql::Database& db, const QString& vnal, const QString& nalog, const QHash<QString, QString>& values)
{
    static const QStringList allowed{QStringLiteral("brdok"), QStringLiteral("vk"), QStringLiteral("datum"), QStringLiteral("datval")};
    ensureLedgerTables(db);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // A column name cannot be bound as a parameter and goes into the statement text, so only
        // names from this list may reach it. The comparison is exact: "DATUM" is refused where
        // "datum" passes.
        if (!allowed.contains(it.key()))
            throw HttpError(400, QStringLiteral("Polje %1 se ne kopira po stavkama.").arg(it.key().toUpper()));
        db.execute(QStringLiteral("UPDATE fin_glk SET %1 = ? WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?").arg(it.key()),
                   {it.value(), vnal.trimmed(), nalog.trimmed()});
    }
}

// Returns the lines by number, with equal numbers in the order they were entered. The posting and
// the status are not among the values read; an order without lines gives an empty vector.
std::vector<LedgerLine> readLedgerOrder(sql::Database& db, const QString& vnal, const QString& nalog)
{
    ensureLedgerTables(db);
    const QStringList& details = ledgerDetailColumns();
    std::vector<LedgerLine> lines;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, konto, sifoj, subanal, brdok, vk, datum, datval, datprij, vd_rob, dug, pot, "
                                                        "vdug, vpot, popdv_stav, izvor, %1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? "
                                                        "ORDER BY rbr, id")
                                             .arg(details.join(u", ")),
                                         {vnal.trimmed(), nalog.trimmed()})) {
        // Filled by position: r[0] is the line number and r[15] izvor, so the fields must keep the
        // order of the SELECT. The codes are the trimmed arguments, not the possibly padded stored
        // ones.
        LedgerLine line{vnal.trimmed(), nalog.trimmed(), r[0].toLongLong(), r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9],
                        r[10], r[11], r[12], r[13], r[14], r[15], {}};
        // The details follow the sixteen fixed columns: opis is r[16] and datpl r[26].
        for (qsizetype i = 0; i < details.size(); ++i)
            line.details.insert(details[i], r[16 + i]);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Only the two codes change: the lines keep their numbers, posting and status. Neither the headers
// nor the kept prints are touched here.
void moveLedgerOrder(sql::Database& db, const QString& vnal, const QString& nalog, const QString& toVnal, const QString& toNalog)
{
    ensureLedgerTables(db);
    db.execute(QStringLiteral("UPDATE fin_glk SET vnal = ?, nalog = ? WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
               {toVnal.trimmed(), toNalog.trimmed(), vnal.trimmed(), nalog.trimmed()});
}

// Removes the lines of one source from an order and returns how many there were. The source is
// compared exactly, while the order codes are trimmed.
int deleteLedgerSource(sql::Database& db, const QString& vnal, const QString& nalog, const QString& izvor)
{
    ensureLedgerTables(db);
    const QVariantList key{vnal.trimmed(), nalog.trimmed(), izvor};
    const int count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND izvor = ?"), key).toInt();
    db.execute(QStringLiteral("DELETE FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND izvor = ?"), key);
    qint64 next = 0;
    sql::Statement renumber(db, QStringLiteral("UPDATE fin_glk SET rbr = ? WHERE id = ?"));
    // The remaining lines are numbered from 1 without gaps: if 2 and 3 of four lines go, the old 1
    // and 4 become 1 and 2. Sorting by id after rbr keeps lines with equal numbers in their order
    // of entry. This runs even when no line was removed.
    for (const QStringList& r : db.query(QStringLiteral("SELECT id FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY rbr, id"),
                                         {vnal.trimmed(), nalog.trimmed()})) {
        renumber.bindAll({++next, r[0]});
        renumber.exec();
    }
    return count;
}

} // namespace zuv::appserver
