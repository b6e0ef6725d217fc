#include "appserver/http/data_folder.h"

#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zuv::appserver {

namespace {

constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

void restrict(const QString& path)
{
    const QFileDevice::Permissions now = QFile::permissions(path);
    if ((now & kOthers) && !QFile::setPermissions(path, now & ~kOthers))
        qWarning("zuv_server: the permissions of %s cannot be narrowed", qPrintable(path));
}

// Whether the opening of the year's database finished: it wrote its mark last.
bool openingFinished(const QString& path)
{
    try {
        // Read-write: a journal left by the kill is taken in before the mark is looked for.
        sql::Database db(path);
        return db.tableExists(QStringLiteral("_zuv_meta"))
            && !db.query(QStringLiteral("SELECT 1 FROM _zuv_meta WHERE key = 'opened_from'")).isEmpty();
    } catch (const sql::SqliteError&) {
        // No database at all (a file cut off before its first page): nothing of a finished opening.
        return false;
    }
}

} // namespace

void restrictDataFolder(const QString& dataDir)
{
    if (!QFileInfo(dataDir).isDir())
        return;
    restrict(dataDir);
    // Links are not followed: what they point to is not the data folder's.
    QDirIterator it(dataDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        if (!entry.isSymLink())
            restrict(entry.filePath());
    }
}

void removeUnfinishedYears(const QString& dataDir, sql::Database& central)
{
    static const QRegularExpression firmName(QStringLiteral("^[0-9]{5}$"));
    static const QRegularExpression yearFile(QStringLiteral("^([0-9]{4})\\.db$"));
    const QDir firms(QDir(dataDir).filePath(QStringLiteral("firms")));
    for (const QString& firm : firms.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only a firm of this server opens years here; another folder is nobody's opening.
        if (!firmName.match(firm).hasMatch()
            || central.query(QStringLiteral("SELECT 1 FROM firms WHERE firm_id = ?"), {firm}).isEmpty())
            continue;
        const QDir folder(firms.filePath(firm));
        for (const QString& file : folder.entryList(QDir::Files)) {
            const auto year = yearFile.match(file);
            if (!year.hasMatch())
                continue;
            const bool listed = !central.query(QStringLiteral("SELECT 1 FROM firm_years WHERE firm_id = ? AND year = ?"),
                                               {firm, year.captured(1)})
                                     .isEmpty();
            const QString path = folder.filePath(file);
            if (listed || openingFinished(path))
                continue;
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                if (QFile::exists(path + suffix) && !QFile::remove(path + suffix))
                    qWarning("zuv_server: the unfinished year database %s cannot be removed", qPrintable(path + suffix));
            }
        }
    }
}

} // namespace zuv::appserver
