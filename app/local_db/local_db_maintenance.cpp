/*
 * Compares local SQLite files with the firm's table definitions and brings them into line, and
 * also lists those files, empties module caches and creates the fisk table. The check first reads
 * a file's real tables and its recorded field widths, then collects every difference, and only
 * then writes. When there is something to write, it copies the file, checks the copy, notes it in
 * a manifest, changes the structure in one transaction and finally thins out old copies. A failure
 * inside the check of one file becomes that file's result, so the remaining files still get their
 * turn.
 */
#include "app/local_db/local_db_maintenance.h"

#include "app/local_db/local_db.h"

#include "platform/sql/sifarnik_schema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace zuv {

namespace {

// The type, width and decimals last recorded for one field in _zuv_schema_fields. SQLite columns
// here are plain TEXT, so these limits have to be kept beside the data.
struct FieldRecord
{
    QString type;
    int width = 0;
    int decimals = 0;
};

// Hashes the file through its device rather than loading it whole. A file that cannot be opened
// gives an empty string, not an exception.
QString sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// Keeps the newest backups of one file; older ones go.
void pruneBackups(const QString& backupsDir, const QString& stem, int keep)
{
    // The stem is escaped and the rest must be digits up to the end, so for stem a_1 the folder
    // a_1_170 matches but a_1_2024_170, which belongs to stem a_1_2024, does not.
    const QRegularExpression pattern(u'^' + QRegularExpression::escape(stem) + QStringLiteral("_(\\d+)$"));
    QList<QPair<qint64, QString>> found;
    for (const QFileInfo& info : QDir(backupsDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const auto m = pattern.match(info.fileName());
        if (m.hasMatch())
            found.append({m.captured(1).toLongLong(), info.absoluteFilePath()});
    }
    // Newest first, compared as numbers, because as text 9 would sort after 10.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // With keep = 3 and five folders, indexes 3 and 4, the two oldest, are removed; with three or
    // fewer the loop does nothing.
    for (qsizetype i = keep; i < found.size(); ++i)
        QDir(found[i].second).removeRecursively();
}

// Reports a failure through the result instead of throwing std::exception. The status callback may
// be empty, and calling an empty std::function throws, hence the test before each use.
LocalDbCheckResult checkOneFile(const QString& path, const TableDefs& defs, const std::function<void(const QString&)>& status)
{
    LocalDbCheckResult result;
    result.file = path;
    const QString name = QFileInfo(path).fileName();
    try {
        // Asked before opening, since an SQLite open can create a missing file, and an empty new
        // database would then be aligned as if it were the firm's.
        if (!QFile::exists(path))
            throw AppError(QStringLiteral("Baza više ne postoji."));
        sql::Database db(path);
        // Waits up to 15 seconds for a lock held by another connection before giving up.
        db.execute(QStringLiteral("PRAGMA busy_timeout = 15000"));
        // Table name to column name to declared type. Names are lower-cased and types upper-cased,
        // so the comparisons below do not depend on how the table was once written.
        QHash<QString, QHash<QString, QString>> existing;
        for (const QStringList& r :
             db.query(QStringLiteral("SELECT m.name AS table_name, p.name, p.type FROM sqlite_master m JOIN "
                                     "pragma_table_info(m.name) p WHERE m.type='table' AND m.name NOT LIKE 'sqlite_%'")))
            existing[r[0].toLower()].insert(r[1].toLower(), r[2].toUpper());
        QHash<QString, FieldRecord> stored;
        // A file that has never been aligned here lacks this table; stored then stays empty and
        // every defined field counts as unknown.
        if (existing.contains(QStringLiteral("_zuv_schema_fields"))) {
            for (const QStringList& r : db.query(QStringLiteral("SELECT table_name, field_name, zuv_type, width, decimals "
                                                                "FROM _zuv_schema_fields")))
                stored.insert(r[0] + u'.' + r[1], {r[2], r[3].toInt(), r[4].toInt()});
        }
        // Points into defs, which must stay unchanged until the alignment below is done.
        QList<const TableDef*> toAlign;
        struct Queued
        {
            QString table, field, type;
            int width, decimals;
        };
        QList<Queued> queued;
        int addedTables = 0, addedColumns = 0, widened = 0;
        for (const TableDef& def : defs) {
            if (def.fields.isEmpty())
                continue;
            const QString table = sifarnik::safeName(def.name);
            QStringList wanted;
            for (const FieldDef& f : def.fields)
                wanted.append(sifarnik::safeName(f.name));
            wanted.append(QStringLiteral("raw_json"));
            // A table that is absent adds one to the table count and nothing to the column count;
            // columns are counted only for tables that already exist.
            if (!existing.contains(table)) {
                toAlign.append(&def);
                ++addedTables;
            } else {
                const auto& columns = existing[table];
                int missing = 0;
                // A column of another type is reported but does not by itself put the table up for
                // alignment, so this note returns at each check while the type stays.
                for (const QString& c : wanted) {
                    if (!columns.contains(c))
                        ++missing;
                    else if (columns.value(c) != u"TEXT")
                        result.warnings.append(table + u'.' + c + QStringLiteral(": postojeći tip ") + columns.value(c)
                                               + QStringLiteral(" (očekivan TEXT)"));
                }
                addedColumns += missing;
                if (missing > 0)
                    toAlign.append(&def);
            }
            for (const FieldDef& f : def.fields) {
                const QString field = sifarnik::safeName(f.name);
                const auto it = stored.constFind(table + u'.' + field);
                const bool known = it != stored.constEnd();
                // An unknown field starts from its own type and zero sizes, so it takes the
                // definition's sizes and cannot look like a changed type.
                const FieldRecord old = known ? *it : FieldRecord{f.type, 0, 0};
                // Recorded sizes never shrink: 10 and 2 on record against 8 and 3 in the
                // definition gives 10 and 3, which is queued because the decimals grew.
                const int width = std::max(old.width, f.width);
                const int decimals = std::max(old.decimals, f.decimals);
                const bool typeChanged = known && old.type != f.type;
                if (typeChanged)
                    result.warnings.append(table + u'.' + field + QStringLiteral(": promena ZUV tipa ") + old.type
                                           + QStringLiteral(" u ") + f.type + QStringLiteral(" zahteva pregled"));
                // A changed type is told once and then recorded, so that the next check is quiet.
                if (!known || width > old.width || decimals > old.decimals || typeChanged) {
                    queued.append({table, field, f.type, width, decimals});
                    // Counts known fields whose record is rewritten, a changed type included;
                    // first-time records are left out.
                    if (known)
                        ++widened;
                }
            }
        }
        const QString notes = result.warnings.isEmpty()
                                  ? QString()
                                  : QStringLiteral("\nUpozorenja: ") + result.warnings.join(QStringLiteral("; "));
        // Nothing to write means no backup either. A file whose tables fit but whose fields were
        // never recorded does not stop here, and so gets one backup on its first check.
        if (toAlign.isEmpty() && queued.isEmpty()) {
            result.line = name + QStringLiteral(": dodato tabela 0, kolona 0; struktura je usklađena.") + notes;
            return result;
        }
        // A verified copy comes before any change.
        const QFileInfo info(path);
        const QString backupsDir = info.dir().filePath(QStringLiteral("Backups"));
        // The time suffix gives each run its own folder, which matters because VACUUM INTO refuses
        // a target that already has content. The name must keep the stem_digits form that
        // pruneBackups looks for.
        const QString folder = QDir(backupsDir).filePath(info.completeBaseName() + u'_'
                                                         + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000));
        QDir().mkpath(folder);
        const QString backup = QDir(folder).filePath(name);
        if (status)
            status(QStringLiteral("Pravljenje rezervne kopije: ") + name);
        // Writes a consistent copy through SQLite itself, including pages still in a write-ahead
        // log that a plain file copy would miss. It cannot run inside a transaction, so it
        // precedes the one below.
        db.execute(QStringLiteral("VACUUM INTO ") + sql::quoteLiteral(backup));
        if (status)
            status(QStringLiteral("Provera rezervne kopije: ") + name);
        const QString digest = sha256Of(backup);
        {
            sql::Database copy(backup, sql::Database::Mode::ReadOnly);
            // A sound database answers with the single row "ok"; otherwise the rows describe the
            // problems.
            const auto rows = copy.query(QStringLiteral("PRAGMA integrity_check"));
            if (rows.size() != 1 || rows[0].value(0) != u"ok")
                throw AppError(QStringLiteral("Rezervna kopija nije prošla proveru integriteta."));
        }
        QSaveFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
        if (!manifest.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("Manifest rezervne kopije nije zapisan."));
        // Wrapping a path in a one-element array lets Qt do the JSON escaping: ["C:\\a"] loses its
        // first and last character and leaves "C:\\a", quotes included.
        manifest.write(QByteArrayLiteral("{\"source\":") + QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
                       + ",\"backup\":" + QJsonDocument(QJsonArray{backup}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
                       + ",\"sha256\":\"" + digest.toLatin1() + "\",\"created\":\""
                       + QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toLatin1() + "\"}");
        if (!manifest.commit())
            throw AppError(QStringLiteral("Manifest rezervne kopije nije zapisan."));
        // Set once copy and manifest both exist. If the alignment then fails, the result is marked
        // failed but still names the backup.
        result.backup = backup;
        {
            // Table changes and field records share one commit, so the records do not run ahead of
            // the structure they describe.
            sql::Transaction tx(db);
            for (const TableDef* def : toAlign) {
                if (status)
                    status(QStringLiteral("Usklađivanje tabele ") + def->name + QStringLiteral(": ") + name);
                LocalDb::createTableFromDef(db, *def);
            }
            if (status)
                status(QStringLiteral("Usklađivanje širina i decimala: ") + name);
            // Has to exist before the insert into it can be prepared. The primary key makes INSERT
            // OR REPLACE overwrite a field's earlier record.
            db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_schema_fields (table_name TEXT NOT NULL, field_name "
                                      "TEXT NOT NULL, zuv_type TEXT NOT NULL, width INTEGER NOT NULL, decimals INTEGER NOT "
                                      "NULL, PRIMARY KEY(table_name,field_name))"));
            sql::Statement insert(db, QStringLiteral("INSERT OR REPLACE INTO _zuv_schema_fields(table_name, field_name, "
                                                     "zuv_type, width, decimals) VALUES(?,?,?,?,?)"));
            for (const Queued& q : queued) {
                insert.bind(1, q.table);
                insert.bind(2, q.field);
                insert.bind(3, q.type);
                insert.bind(4, qint64(q.width));
                insert.bind(5, qint64(q.decimals));
                insert.exec();
            }
            tx.commit();
        }
        // Reached only after the commit, so a failed run removes no older backup. The copy just
        // made counts among those kept.
        pruneBackups(backupsDir, info.completeBaseName(), LocalDb::kBackupsKept);
        result.line = name + QStringLiteral(": dodato tabela ") + QString::number(addedTables) + QStringLiteral(", kolona ")
                      + QString::number(addedColumns) + QStringLiteral(", prošireno polja ") + QString::number(widened)
                      + QStringLiteral(".\nBackup: ") + backup + notes;
    } catch (const std::exception& e) {
        result.failed = true;
        result.line = name + QStringLiteral(": Greška: ") + QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace

QStringList LocalDbMaintenance::existingFiles(const QString& folder, const QString& identity)
{
    // The identity may itself contain underscores: in tarn_app_12_a_2024.db it is 12_a, so a
    // search for 12 does not pick up that file.
    static const QRegularExpression pattern(QStringLiteral("^tarn_app_([A-Za-z0-9_-]+)_(\\d{4})\\.db$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        const auto m = pattern.match(info.fileName());
        if (m.hasMatch() && m.captured(1).compare(identity, Qt::CaseInsensitive) == 0)
            files.append(info.absoluteFilePath());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Gives one result per file, in the order of the list.
QList<LocalDbCheckResult> LocalDbMaintenance::checkFiles(const QStringList& files, const TableDefs& defs,
                                                         const std::function<void(const QString&)>& status)
{
    QList<LocalDbCheckResult> results;
    for (const QString& file : files) {
        if (status)
            status(QStringLiteral("Provera: ") + QFileInfo(file).fileName());
        results.append(checkOneFile(file, defs, status));
    }
    return results;
}

QMap<QString, int> LocalDbMaintenance::clearModuleCaches(sql::Database& db, bool clearZeva, bool clearErac)
{
    QMap<QString, int> counts;
    sql::Transaction tx(db);
    // Without an erac table the counts simply have no entry for it. zeva_cache is not tested
    // first, so that table must exist when its clearing is asked for.
    if (clearErac && db.tableExists(QStringLiteral("erac")))
        counts.insert(QStringLiteral("erac"), db.execute(QStringLiteral("DELETE FROM erac"), {}));
    if (clearZeva)
        counts.insert(QStringLiteral("zeva_cache"), db.execute(QStringLiteral("DELETE FROM zeva_cache"), {}));
    tx.commit();
    return counts;
}

void LocalDbMaintenance::createFiskTable(sql::Database& db, const QList<QJsonObject>& columns)
{
    // An existing table is left untouched and the column list is not looked at, so an empty list
    // is an error only when the table has to be created.
    if (db.tableExists(QStringLiteral("fisk")))
        return;
    if (columns.isEmpty())
        throw AppError(QStringLiteral("WEB nije vratio kolone tabele fisk."));
    QStringList names;
    QStringList clauses;
    for (const QJsonObject& c : columns) {
        // Lower-cased first because SQLite ignores case in column names: PFR and pfr would be the
        // same column and are caught as a duplicate here.
        const QString name = c.value(QStringLiteral("name")).toString().toLower();
        // Column names cannot be bound as parameters and go into the SQL text, so each is checked
        // before it is used.
        if (!sifarnik::isSafeName(name))
            throw AppError(QStringLiteral("Neispravno ime WEB FISK kolone: ") + name);
        if (names.contains(name))
            throw AppError(QStringLiteral("Duplirana FISK kolona: ") + name);
        names.append(name);
        clauses.append(u'"' + name + QStringLiteral("\" TEXT"));
    }
    if (!names.contains(QStringLiteral("raw_json")))
        clauses.append(QStringLiteral("\"raw_json\" TEXT"));
    // The unique index below is built on these two columns. All checks come before the first
    // statement, so a rejected list leaves the database unchanged.
    if (!names.contains(QStringLiteral("pfr")) || !names.contains(QStringLiteral("firm_id")))
        throw AppError(QStringLiteral("WEB FISK šema nema obavezne kolone pfr/firm_id."));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fisk (") + clauses.join(QStringLiteral(", ")) + u')');
    // Allows one row per firm and pfr value. SQLite treats NULLs as distinct, so rows without a
    // pfr do not collide.
    db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_local_fisk_firm_pfr ON fisk (firm_id, pfr)"));
}

} // namespace zuv
