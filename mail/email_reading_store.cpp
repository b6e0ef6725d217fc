/*
 * Keeps the mail record of one server, user and operator in an SQLite file, in a folder named by
 * their hash. Every access goes through database(), which opens the file on first use and creates
 * or upgrades its tables. Messages record what has been fetched, while items record what was found
 * in them and what became of it. remember() adds items, result() stores their outcome, and the
 * listing methods read them back by period or message. close() drops the connection, and the next
 * access opens it again.
 */
#include "mail/email_reading_store.h"

#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>

namespace zuv::mail {
namespace {

// The order matters: itemRows() reads these columns by number, 0 to 22. A column that is added or
// moved has to change there, in EmailItem::toMap() and in the schema together. result() also uses
// the list to decide which names it accepts.
const QStringList kItemColumns{"id", "mailbox_key", "uid_validity", "uid", "item_key", "received_at", "sender", "subject", "kind",
                               "status", "detail", "local_path", "firm_id", "candidate_kind", "recognized", "is_document", "filename",
                               "bank_name", "document_number", "fiscal_type", "document_json", "preview_path", "hidden"};
// rows() returns these as 64-bit integers and the remaining columns as text.
const QStringList kIntegerColumns{"id", "uid", "recognized", "is_document", "hidden"};

void messagesSchema(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS mail_messages(mailbox_key TEXT NOT NULL, uid_validity TEXT NOT NULL, "
                              "uid INTEGER NOT NULL, status TEXT NOT NULL, PRIMARY KEY(mailbox_key, uid_validity, uid))"));
}

// Serves both a new file and an upgrade. It must run once per file, since adding a column that
// already exists fails. SQLite also requires a default on each NOT NULL column added this way. In
// a new file the updates below find no rows.
void detailsSchema(sql::Database& db)
{
    for (const char* column : {"candidate_kind TEXT NOT NULL DEFAULT ''", "recognized INTEGER NOT NULL DEFAULT 0",
                               "is_document INTEGER NOT NULL DEFAULT 0", "filename TEXT NOT NULL DEFAULT ''",
                               "bank_name TEXT NOT NULL DEFAULT ''", "document_number TEXT NOT NULL DEFAULT ''",
                               "fiscal_type TEXT NOT NULL DEFAULT ''", "document_json TEXT NOT NULL DEFAULT '{}'",
                               "preview_path TEXT NOT NULL DEFAULT ''", "hidden INTEGER NOT NULL DEFAULT 0"})
        db.execute(QStringLiteral("ALTER TABLE mail_items ADD COLUMN ") + QLatin1StringView(column));
    // The order of these updates matters, as the last one clears kind. A BANK row with status
    // DOWNLOADED ends with candidate_kind BANK and an empty kind. A BANK row with status CONTAINER
    // is marked recognized first and so keeps its kind.
    db.execute(QStringLiteral("UPDATE mail_items SET candidate_kind=kind WHERE kind IN ('BANK','FISK')"));
    db.execute(QStringLiteral("UPDATE mail_items SET recognized=1,is_document=1 WHERE status IN ('CONTAINER','DUPLICATE') AND kind IN ('BANK','FISK')"));
    db.execute(QStringLiteral("UPDATE mail_items SET is_document=1 WHERE candidate_kind='FISK'"));
    db.execute(QStringLiteral("UPDATE mail_items SET kind='' WHERE recognized=0"));
    const auto all = db.query(QStringLiteral("SELECT id, mailbox_key, uid_validity, uid, item_key FROM mail_items ORDER BY id"));
    QHash<QString, QStringList> names;
    // "attachment:" is 11 characters long, so "attachment:izvod.pdf" gives "izvod.pdf". Other
    // keys, such as "message", give an empty name, which is later classed as OTHER.
    auto nameOf = [](const QString& key) { return key.startsWith(QStringLiteral("attachment:")) ? key.mid(11) : QString(); };
    // Names are grouped by message, because a companion file is judged only against the PDFs that
    // came with it.
    for (const QStringList& r : all)
        names[r[1] + u'|' + r[2] + u'|' + r[3]].append(nameOf(r[4]));
    QHash<QString, QSet<QString>> pdfBases;
    for (auto message = names.cbegin(); message != names.cend(); ++message)
        pdfBases.insert(message.key(), emailPdfBaseNames(message.value()));
    for (const QStringList& r : all) {
        const bool link = r[4].startsWith(QStringLiteral("url:"));
        const QString name = link ? QStringLiteral("Fiskalni link") : nameOf(r[4]);
        const QString candidate = link ? QStringLiteral("FISK") : emailAttachmentCandidate(name, pdfBases.value(r[1] + u'|' + r[2] + u'|' + r[3]));
        db.execute(QStringLiteral("UPDATE mail_items SET filename=?, candidate_kind=? WHERE id=?"), {name, candidate, r[0].toLongLong()});
    }
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS mail_state(state_key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
}

// Builds the tables with their early columns and lets the shared steps add the rest, so new and
// upgraded files end with the same columns.
void create(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE preferences(id INTEGER PRIMARY KEY CHECK(id=1), config_json TEXT NOT NULL)"));
    // The UNIQUE key allows one item per key and message; the INSERT OR IGNORE in remember()
    // relies on it.
    db.execute(QStringLiteral("CREATE TABLE mail_items(id INTEGER PRIMARY KEY, mailbox_key TEXT NOT NULL, uid_validity TEXT NOT NULL, "
                              "uid INTEGER NOT NULL, item_key TEXT NOT NULL, received_at TEXT NOT NULL, sender TEXT NOT NULL, "
                              "subject TEXT NOT NULL, kind TEXT NOT NULL, status TEXT NOT NULL, detail TEXT NOT NULL, local_path TEXT NOT NULL, "
                              "firm_id TEXT NOT NULL DEFAULT '', UNIQUE(mailbox_key, uid_validity, uid, item_key))"));
    // Starts with received_at, so reading a period can follow the index in order of arrival.
    db.execute(QStringLiteral("CREATE INDEX ix_mail_period ON mail_items(received_at, status)"));
    messagesSchema(db);
    detailsSchema(db);
}

} // namespace

// The extension includes its dot and keeps its case: "a.tar.gz" gives ".gz". A name without a dot,
// or with its only dot in front like ".pdf", has no extension and counts wholly as base name.
QString emailFileExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot);
}

// Base names are case-folded, so "Izvod.PDF" is kept as "izvod". Whoever looks a name up in the
// set must fold it the same way.
QSet<QString> emailPdfBaseNames(const QStringList& messageNames)
{
    QSet<QString> bases;
    for (const QString& name : messageNames) {
        const QString ext = emailFileExtension(name);
        if (ext.compare(QLatin1StringView(".pdf"), Qt::CaseInsensitive) == 0)
            bases.insert(name.left(name.size() - ext.size()).toCaseFolded());
    }
    return bases;
}

// A PDF is a bank candidate by itself. A data file depends on its neighbours: "izvod.txt" is
// COMPANION when "Izvod.pdf" is in the same message and BANK_DATA when it is not. Any other
// extension, or none, gives OTHER.
QString emailAttachmentCandidate(const QString& name, const QSet<QString>& pdfBaseNames)
{
    const QString ext = emailFileExtension(name).toLower();
    if (ext == u".pdf")
        return QStringLiteral("BANK");
    static const QStringList companions{".txt", ".xml", ".xmls", ".csv", ".cov"};
    if (!companions.contains(ext))
        return QStringLiteral("OTHER");
    return pdfBaseNames.contains(name.left(name.size() - ext.size()).toCaseFolded()) ? QStringLiteral("COMPANION") : QStringLiteral("BANK_DATA");
}

// Builds the set of PDF names on each call. For many names of one message, build it once and use
// the other overload.
QString emailAttachmentCandidate(const QString& name, const QStringList& messageNames)
{
    return emailAttachmentCandidate(name, emailPdfBaseNames(messageNames));
}

// Computes the path without touching the disk. The hash must stay the same for the same identity,
// or an existing record would no longer be found.
EmailReadingStore::EmailReadingStore(const QString& masterServerUrl, const QString& userId, const QString& operId, QString baseDir)
{
    const QByteArray identity = (masterServerUrl + u'|' + userId + u'|' + operId).toUtf8();
    m_folder = QDir(baseDir).filePath(QStringLiteral("EmailReading/")
                                      + QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex()));
}

EmailReadingStore::~EmailReadingStore() = default;

// m_db and m_root are set only after the upgrade has succeeded. If a step throws, the store stays
// closed and the next call starts again from the file.
sql::Database& EmailReadingStore::database()
{
    if (m_db)
        return *m_db;
    if (!QDir().mkpath(m_folder))
        throw AppError(QStringLiteral("Folder email evidencije nije moguće napraviti: ") + m_folder);
    auto db = std::make_unique<sql::Database>(QDir(m_folder).filePath(QStringLiteral("email.sqlite")));
    // SQLite reports 0 for a file whose version was never set, so 0 means a new file here.
    const int version = db->userVersion();
    // A file of a newer program is left as it is rather than marked as ours.
    if (version > kVersion)
        throw AppError(QStringLiteral("Email evidencija je iz novije verzije programa (verzija %1). Ažurirajte program.").arg(version));
    // Copies an older file before it is changed. This has to happen before BEGIN, since SQLite
    // refuses VACUUM inside a transaction. The time in the name keeps the copies of repeated
    // attempts apart.
    if (version == 1 || version == 2) {
        const QString copy = QDir(m_folder).filePath(QStringLiteral("email-before-v3-%1.sqlite")
                                                         .arg(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000));
        db->execute(QStringLiteral("VACUUM INTO ?"), {copy});
    }
    if (version != kVersion) {
        // The schema changes and the version number are committed together. After a failure the
        // file still has its old version and columns, and the upgrade can run again from the
        // start.
        db->execute(QStringLiteral("BEGIN EXCLUSIVE"));
        try {
            if (version == 0)
                create(*db);
            else {
                // Version 1 still needs the message table. Version 2 goes straight to the added
                // columns.
                if (version < 2)
                    messagesSchema(*db);
                detailsSchema(*db);
            }
            db->setUserVersion(kVersion);
            db->execute(QStringLiteral("COMMIT"));
        } catch (...) {
            db->execute(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
    m_root = m_folder;
    m_db = std::move(db);
    return *m_db;
}

// Needs one successful database() call before it. The path remains available after close(), which
// does not clear it.
QString EmailReadingStore::root() const
{
    if (m_root.isEmpty())
        throw AppError(QStringLiteral("Email evidencija nije otvorena."));
    return m_root;
}

// Gives an empty object when nothing has been saved, and also when the stored text is not a JSON
// object.
QJsonObject EmailReadingStore::config()
{
    const QString json = database().scalar(QStringLiteral("SELECT config_json FROM preferences WHERE id = 1"));
    return json.isNull() ? QJsonObject() : QJsonDocument::fromJson(json.toUtf8()).object();
}

// Refuses any top-level key containing "pass" in any case, so the password stays out of this file.
// The check covers every such key before the write. The fixed id 1 means the whole configuration
// is replaced, not merged.
void EmailReadingStore::saveConfig(const QJsonObject& config)
{
    for (const QString& key : config.keys()) {
        if (key.contains(QStringLiteral("pass"), Qt::CaseInsensitive))
            throw AppError(QStringLiteral("Lozinka se čuva u zaštićenom spremištu."));
    }
    database().execute(QStringLiteral("INSERT OR REPLACE INTO preferences(id, config_json) VALUES(1, ?)"),
                       {QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))});
}

// No value means the key was never written, which differs from a stored empty text.
std::optional<QString> EmailReadingStore::state(const QString& key)
{
    const auto r = database().query(QStringLiteral("SELECT value FROM mail_state WHERE state_key = ?"), {key});
    if (r.isEmpty())
        return std::nullopt;
    return r[0][0];
}

void EmailReadingStore::setStateValue(const QString& key, const QString& value)
{
    database().execute(QStringLiteral("INSERT OR REPLACE INTO mail_state(state_key, value) VALUES(?, ?)"), {key, value});
}

// The where text is joined into the SQL as it stands, so it must be written in the code. Values
// belong in args, in the order of the question marks.
QList<QVariantMap> EmailReadingStore::rows(const QString& where, const QVariantList& args)
{
    QList<QVariantMap> out;
    for (const QStringList& r : database().query(QStringLiteral("SELECT ") + kItemColumns.join(u',') + QStringLiteral(" FROM mail_items ") + where, args)) {
        QVariantMap row;
        for (qsizetype i = 0; i < kItemColumns.size(); ++i) {
            if (kIntegerColumns.contains(kItemColumns[i]))
                row.insert(kItemColumns[i], r[i].toLongLong());
            else
                row.insert(kItemColumns[i], r[i]);
        }
        out.append(row);
    }
    return out;
}

// The start is included and the end is not, so adjoining periods do not share an item. Both limits
// must have the format of dateTimeText(), because SQLite compares them as text.
QList<QVariantMap> EmailReadingStore::items(const QString& from, const QString& to)
{
    return rows(QStringLiteral("WHERE received_at >= ? AND received_at < ? AND hidden = 0 ORDER BY received_at DESC, id DESC"), {from, to});
}

namespace {

// The texts of a column that repeat from row to row (the mailbox, a status, a firm, the empty
// document): a short value seen among the last few is handed out again, shared, so a period of
// thousands of rows makes a string only for each distinct value. Long values (a checked document)
// and columns that differ on every row read straight through.
class RepeatedTexts
{
public:
    QString take(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return {};
        if (bytes.size() > kShort)
            return QString::fromUtf8(bytes);
        // The previous value is tried first, as equal values often follow one another. The size
        // check covers the start, when nothing is kept yet.
        if (m_last < m_seen.size() && m_seen[m_last].bytes == bytes)
            return m_seen[m_last].text;
        for (qsizetype i = 0; i < m_seen.size(); ++i) {
            if (m_seen[i].bytes == bytes) {
                m_last = i;
                return m_seen[i].text;
            }
        }
        // The bytes are copied because SQLite's column memory is valid only until the next step.
        // Returned texts share the data of the kept QString.
        Seen fresh{QByteArray(bytes.data(), bytes.size()), QString::fromUtf8(bytes)};
        if (m_seen.size() < kKept) {
            m_last = m_seen.size();
            m_seen.append(fresh);
        } else {
            // Slots are replaced in turn: the ninth distinct value takes slot 0 and the tenth slot
            // 1, whatever was used last.
            m_last = m_next++ % kKept;
            m_seen[m_last] = fresh;
        }
        return fresh.text;
    }

private:
    static constexpr qsizetype kKept = 8;
    static constexpr qsizetype kShort = 96;
    struct Seen
    {
        QByteArray bytes;
        QString text;
    };
    QList<Seen> m_seen;
    qsizetype m_next = 0; // replaced next once all are kept
    qsizetype m_last = 0; // the last one handed out
};

} // namespace

QList<EmailItem> EmailReadingStore::itemRows(const QString& from, const QString& to)
{
    sql::Database& db = database();
    // Prepared once for the store's connection: the list reloads the period after every step of a
    // run. The period index gives the arrival order as it is read; only rows that arrived at the
    // same moment are put in id order here, where SQLite would copy every row into a sorter.
    if (!m_periodQuery)
        m_periodQuery = std::make_unique<sql::Statement>(
            db, QStringLiteral("SELECT ") + kItemColumns.join(u',')
                    + QStringLiteral(" FROM mail_items WHERE received_at >= ? AND received_at < ? AND hidden = 0 "
                                     "ORDER BY received_at DESC"));
    sql::Statement& st = *m_periodQuery;
    // Resets the statement on every way out, an exception included. Otherwise the read would stay
    // open on the connection, and the next bind() would fail because SQLite accepts new values
    // only after a reset.
    struct Reset
    {
        sql::Statement& st;
        ~Reset() { st.reset(); }
    } reset{st};
    // Parameters are numbered from 1, whereas the result columns below are numbered from 0.
    st.bind(1, from);
    st.bind(2, to);
    // One cache per column, so a column with many different values cannot push out those of
    // another.
    RepeatedTexts mailbox, validity, sender, kind, status, firm, candidate, bank, fiscalType, document, preview;
    QList<EmailItem> out;
    while (st.step()) {
        EmailItem& r = out.emplace_back();
        r.id = st.integer(0);
        r.mailboxKey = mailbox.take(st.utf8(1));
        r.uidValidity = validity.take(st.utf8(2));
        r.uid = st.integer(3);
        r.itemKey = st.text(4);
        r.receivedAt = st.text(5);
        r.sender = sender.take(st.utf8(6));
        r.subject = st.text(7);
        r.kind = kind.take(st.utf8(8));
        r.status = status.take(st.utf8(9));
        r.detail = st.text(10);
        r.localPath = st.text(11);
        r.firmId = firm.take(st.utf8(12));
        r.candidateKind = candidate.take(st.utf8(13));
        r.recognized = st.integer(14) != 0;
        r.isDocument = st.integer(15) != 0;
        r.filename = st.text(16);
        r.bankName = bank.take(st.utf8(17));
        r.documentNumber = st.text(18);
        r.fiscalType = fiscalType.take(st.utf8(19));
        r.documentJson = document.take(st.utf8(20));
        r.previewPath = preview.take(st.utf8(21));
        r.hidden = st.integer(22) != 0;
    }
    const auto laterId = [](const EmailItem& a, const EmailItem& b) { return a.id > b.id; };
    // Walks over runs of equal arrival time and puts the higher id first, the order items() gives.
    // Rows at 10:00 with ids 5 and 9, then one at 09:00 with id 7, come out as 9, 5, 7. Runs
    // already in order are not sorted.
    for (auto run = out.begin(); run != out.end();) {
        auto end = std::find_if(run + 1, out.end(), [&](const EmailItem& r) { return r.receivedAt != run->receivedAt; });
        if (end - run > 1 && !std::is_sorted(run, end, laterId))
            std::sort(run, end, laterId);
        run = end;
    }
    return out;
}

// Uses the same keys as rows(), with the flags as 0 or 1, so code written for those maps can read
// either.
QVariantMap EmailItem::toMap() const
{
    return {{"id", id},
            {"mailbox_key", mailboxKey},
            {"uid_validity", uidValidity},
            {"uid", uid},
            {"item_key", itemKey},
            {"received_at", receivedAt},
            {"sender", sender},
            {"subject", subject},
            {"kind", kind},
            {"status", status},
            {"detail", detail},
            {"local_path", localPath},
            {"firm_id", firmId},
            {"candidate_kind", candidateKind},
            {"recognized", qint64(recognized)},
            {"is_document", qint64(isDocument)},
            {"filename", filename},
            {"bank_name", bankName},
            {"document_number", documentNumber},
            {"fiscal_type", fiscalType},
            {"document_json", documentJson},
            {"preview_path", previewPath},
            {"hidden", qint64(hidden)}};
}

bool EmailReadingStore::hasVisibleItems()
{
    return !database().query(QStringLiteral("SELECT 1 FROM mail_items WHERE hidden = 0 LIMIT 1")).isEmpty();
}

QList<QVariantMap> EmailReadingStore::messageItems(const QString& mailboxKey, const QString& uidValidity, qint64 uid)
{
    return rows(QStringLiteral("WHERE mailbox_key = ? AND uid_validity = ? AND uid = ? AND hidden = 0 ORDER BY id"), {mailboxKey, uidValidity, uid});
}

// Finds hidden items as well, unlike the listings, since it asks by id alone.
QVariantMap EmailReadingStore::item(qint64 id)
{
    const auto found = rows(QStringLiteral("WHERE id = ?"), {id});
    if (found.size() != 1)
        throw AppError(QStringLiteral("Stavka pošte više ne postoji."));
    return found[0];
}

// Adds an item unless its message already has one with the same key. Columns missing from the row
// take their table defaults. Those without a default must be given, because INSERT OR IGNORE also
// drops a row that breaks NOT NULL, without an error.
void EmailReadingStore::remember(const QVariantMap& row)
{
    sql::Database& db = database();
    const QStringList columns{"mailbox_key", "uid_validity", "uid", "item_key", "received_at", "sender", "subject", "firm_id",
                              "kind", "status", "detail", "local_path", "candidate_kind", "filename", "is_document"};
    QStringList present;
    QVariantList values;
    for (const QString& c : columns) {
        if (row.contains(c)) {
            present.append(c);
            values.append(row.value(c));
        }
    }
    // Both statements or neither: a promoted row never stays half written.
    sql::Transaction tx(db);
    db.execute(QStringLiteral("INSERT OR IGNORE INTO mail_items(") + present.join(u',') + QStringLiteral(") VALUES(")
                   + QStringList(present.size(), QStringLiteral("?")).join(u',') + u')',
               values);
    // Raises an existing row from UNRECOGNIZED to DOWNLOADED, for example a PDF first taken with
    // bank reading off. The status condition leaves rows with any other status untouched, so a
    // repeated download does not undo their outcome. Sender, subject and arrival time stay as
    // first stored.
    if (row.value(QStringLiteral("status")).toString() == u"DOWNLOADED") {
        db.execute(QStringLiteral("UPDATE mail_items SET status='DOWNLOADED', detail=?, local_path=?, candidate_kind=?, filename=? "
                                  "WHERE mailbox_key=? AND uid_validity=? AND uid=? AND item_key=? AND status='UNRECOGNIZED'"),
                   {row.value(QStringLiteral("detail")).toString(), row.value(QStringLiteral("local_path")).toString(),
                    row.value(QStringLiteral("candidate_kind")).toString(), row.value(QStringLiteral("filename")).toString(),
                    row.value(QStringLiteral("mailbox_key")), row.value(QStringLiteral("uid_validity")), row.value(QStringLiteral("uid")),
                    row.value(QStringLiteral("item_key"))});
    }
    tx.commit();
}

// Sets status and detail in every case, the firm only when one is given, and the further columns
// by name. An unknown name throws before any SQL runs. An id that no longer exists changes nothing
// and raises no error.
void EmailReadingStore::result(qint64 id, const QString& status, const QString& detail, const QVariantMap& further,
                               const std::optional<QString>& firmId)
{
    QStringList sets{QStringLiteral("status=?"), QStringLiteral("detail=?")};
    QVariantList values{status, detail};
    if (firmId) {
        sets.append(QStringLiteral("firm_id=?"));
        values.append(*firmId);
    }
    for (auto it = further.begin(); it != further.end(); ++it) {
        // Column names come from the program, never from outside; still only known ones pass.
        if (!kItemColumns.contains(it.key()) || it.key() == u"id")
            throw AppError(QStringLiteral("Nepoznata kolona email evidencije: ") + it.key());
        sets.append(it.key() + QStringLiteral("=?"));
        values.append(it.value());
    }
    // Added last, to match the question mark in WHERE that follows those of SET.
    values.append(id);
    database().execute(QStringLiteral("UPDATE mail_items SET ") + sets.join(u',') + QStringLiteral(" WHERE id=?"), values);
}

// The validity is part of the question: the same UID under another UIDVALIDITY is a different
// message.
bool EmailReadingStore::downloaded(const QString& mailboxKey, const QString& uidValidity, qint64 uid)
{
    return !database()
                .query(QStringLiteral("SELECT 1 FROM mail_messages WHERE mailbox_key=? AND uid_validity=? AND uid=? AND status='DOWNLOADED'"),
                       {mailboxKey, uidValidity, uid})
                .isEmpty();
}

// The mark and the closing of an earlier download error are committed together, so a taken message
// does not keep an open error. Without such an error the second statement matches no row.
void EmailReadingStore::markDownloaded(const QString& mailboxKey, const QString& uidValidity, qint64 uid)
{
    sql::Database& db = database();
    sql::Transaction tx(db);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO mail_messages(mailbox_key, uid_validity, uid, status) VALUES(?,?,?,'DOWNLOADED')"),
               {mailboxKey, uidValidity, uid});
    db.execute(QStringLiteral("UPDATE mail_items SET status='RESOLVED', detail='Poruka je uspešno ponovo preuzeta.' "
                              "WHERE mailbox_key=? AND uid_validity=? AND uid=? AND item_key='download-error'"),
               {mailboxKey, uidValidity, uid});
    tx.commit();
}

// Hides every item of the given messages, or none if a statement fails. The rows are kept rather
// than deleted, so their keys still match in remember() and a repeated download does not bring
// them back into the list.
void EmailReadingStore::hideMessages(const QList<QVariantMap>& messages)
{
    sql::Database& db = database();
    sql::Transaction tx(db);
    for (const QVariantMap& m : messages)
        db.execute(QStringLiteral("UPDATE mail_items SET hidden=1 WHERE mailbox_key=? AND uid_validity=? AND uid=?"),
                   {m.value(QStringLiteral("mailbox_key")), m.value(QStringLiteral("uid_validity")), m.value(QStringLiteral("uid"))});
    tx.commit();
}

void EmailReadingStore::close()
{
    // The prepared query belongs to the connection, so it has to go first. itemRows() prepares it
    // again after a reopening.
    m_periodQuery.reset();
    m_db.reset();
}

// Local time at fixed width, largest unit first, such as "2025-02-05T09:03:00.000". The period
// queries compare these texts directly, so limits and stored values must both come in this form.
QString EmailReadingStore::dateTimeText(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace zuv::mail
