// The firm's file storage on the server (DIR/storage/<firm_id>/<group>/...): listing of one folder
// and the space used, by group, against the firm's limit, with the firm's year databases. Group and
// path come from the client and are checked so that they never leave the firm's own folder.

#include "appserver/erac/erac_register.h"
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace zuv::appserver;

namespace {

// Only builds the path; the folder may not exist before the firm stores something.
QString firmStorageRoot(RequestContext& ctx)
{
    return QDir(ctx.server.config().dataDir).filePath(QStringLiteral("storage/") + ctx.firmId);
}

// The folder named by group and path, inside the firm's storage; anything else is refused.
QString storageFolder(RequestContext& ctx, const QString& group, const QString& path)
{
    // Neither a dot nor a slash fits, so a group is one plain folder name. An empty group is
    // allowed and means the firm's root.
    static const QRegularExpression groupName(QStringLiteral("^[A-Za-z0-9_-]{0,40}$"));
    if (!groupName.match(group).hasMatch())
        throw HttpError(400, QStringLiteral("Grupa storage-a nije ispravna."));
    QStringList parts;
    // Empty parts are dropped, so "/2026//ulaz/" is read as 2026, ulaz, and a leading slash can't
    // make the path absolute.
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        // Such parts are refused and not resolved: "." and ".." move through folders, a backslash
        // or colon has a meaning in Windows paths, and a zero character would end the path in
        // system calls.
        if (part == u"." || part == u".." || part.contains(u'\\') || part.contains(QChar(0)) || part.contains(u':'))
            throw HttpError(400, QStringLiteral("Putanja storage foldera nije ispravna."));
        parts.append(part);
    }
    const QString root = firmStorageRoot(ctx);
    // Group ERAC with path "2026/ulaz" gives <root>/ERAC/2026/ulaz. An empty group with path
    // "ERAC/2026" is valid too.
    QString folder = root;
    if (!group.isEmpty())
        folder += u'/' + group;
    if (!parts.isEmpty())
        folder += u'/' + parts.join(u'/');
    const QFileInfo info(folder);
    if (!info.exists()) {
        // Only the root may be missing; the empty result tells the caller to answer with an empty
        // list instead of 404.
        if (group.isEmpty() && parts.isEmpty())
            return {}; // a firm that has stored nothing yet
        throw HttpError(404, QStringLiteral("Storage folder ne postoji."));
    }
    // A link inside the storage may not lead out of it.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // Resolves every link on the way. The root is resolved too, so that a data folder which is
    // itself reached through a link still compares equal.
    const QString canonical = info.canonicalFilePath();
    // The slash after the root matters: without it ".../storage/123" would pass as lying inside
    // ".../storage/12".
    if (!info.isDir() || (canonical != canonicalRoot && !canonical.startsWith(canonicalRoot + u'/')))
        throw HttpError(400, QStringLiteral("Putanja storage foldera nije ispravna."));
    // The resolved path is returned, so the caller lists the very folder that was checked.
    return canonical;
}

// One row of the listing. A folder is given size 0, since the size the system reports for it says
// nothing about its content.
QJsonObject entryOf(const QFileInfo& f)
{
    const qint64 size = f.isDir() ? 0 : f.size();
    const QString modified = f.lastModified().toUTC().toString(Qt::ISODate);
    return {{"name", f.fileName()}, {"is_dir", f.isDir()}, {"size_bytes", size}, {"modified_at", modified}};
}

// Adds up the lengths of all files below the folder, hidden ones included; links are neither
// counted nor followed. The file count is added to *files and not reset, so one counter can run
// through several folders.
qint64 folderBytes(const QString& folder, qint64* files = nullptr)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
        if (files)
            ++*files;
    }
    return bytes;
}

// The five groups every firm has, by the names the storage keeps on disk.
constexpr const char* kGroups[][2] = {{"ERAC", "erac_bytes"}, {"ZEVA", "zeva_bytes"}, {"DOCUMENTS", "documents_bytes"}, {"FISK", "fisk_bytes"}};

} // namespace

// The listing takes group and path from the client and goes through storageFolder; the usage takes
// neither and walks the firm's root directly.
ZUV_SERVER_ROUTES(storage)
{
    routes.get(QStringLiteral("/storage/list"), Access::FirmAnyYear, [](RequestContext& ctx) {
        const QString group = ctx.query(QStringLiteral("group")).trimmed();
        const QString path = ctx.query(QStringLiteral("path")).trimmed();
        const QString folder = storageFolder(ctx, group, path);
        QJsonArray rows;
        // An empty name must not reach QDir, which would take it for the server's current folder.
        if (!folder.isEmpty()) {
            // Links are left out, and so are hidden entries, which the usage below does count
            // inside the groups.
            const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                                     QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& f : entries)
                rows.append(entryOf(f));
        }
        return Reply::ok({{"group", group}, {"path", path}, {"rows", rows}});
    });

    routes.get(QStringLiteral("/storage/usage"), Access::FirmAnyYear, [](RequestContext& ctx) {
        const QString root = firmStorageRoot(ctx);
        QJsonObject reply{{"firm_id", ctx.firmId}, {"storage_type", "LOCAL"}, {"storage_provider", ""}};
        QJsonObject groups;
        qint64 used = 0;
        qint64 files = 0;
        // Only folders directly under the root are groups; a file lying beside them is not
        // counted. A missing root gives no groups and zeros throughout.
        for (const QFileInfo& g : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
            const qint64 bytes = folderBytes(g.filePath(), &files);
            groups.insert(g.fileName(), bytes);
            used += bytes;
        }
        // Folders whose names differ only in letter case are added together: "ERAC" with 100 bytes
        // and "erac" with 50 give erac_bytes 150. The total was summed above, so nothing is
        // counted twice, and a group without a folder is reported as 0.
        for (const auto& [group, key] : kGroups) {
            qint64 bytes = 0;
            for (auto it = groups.begin(); it != groups.end(); ++it) {
                if (it.key().compare(QLatin1StringView(group), Qt::CaseInsensitive) == 0)
                    bytes += it.value().toInteger();
            }
            reply.insert(QLatin1StringView(key), bytes);
        }
        // The firm's databases: one file per business year.
        QJsonArray databases;
        qint64 databaseBytes = 0;
        for (const QStringList& y : ctx.server.central().query(
                 QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? ORDER BY CAST(year AS INTEGER)"), {ctx.firmId})) {
            // Checked before the year becomes part of a file path.
            if (!ServerState::validYear(y[0]))
                continue;
            const QString path = ctx.server.firmDbPath(ctx.firmId, y[0]);
            qint64 size = QFileInfo(path).size();
            // SQLite's companion files belong to the space as well; recent writes may still stand
            // in "-wal". A file that doesn't exist has size 0 and adds nothing.
            for (const char* side : {"-wal", "-shm"})
                size += QFileInfo(path + QLatin1StringView(side)).size();
            databases.append(QJsonObject{{"name", QStringLiteral("arvenrs_") + ctx.firmId + u'_' + y[0]}, {"size_bytes", size}});
            databaseBytes += size;
        }
        reply.insert(QStringLiteral("mysql_bytes"), databaseBytes);
        reply.insert(QStringLiteral("mysql_databases"), databases);
        // A limit set for the firm ("storage", "limit_bytes"); without one the storage is unlimited.
        const qint64 limit = firmApplicationSetting(ctx.server, ctx.firmId, QStringLiteral("storage"), QStringLiteral("limit_bytes")).toLongLong();
        // The limit is measured against the stored files alone; the databases are reported beside
        // them and not included.
        const qint64 total = used;
        reply.insert(QStringLiteral("used_bytes"), used);
        reply.insert(QStringLiteral("files"), files);
        reply.insert(QStringLiteral("groups"), groups);
        reply.insert(QStringLiteral("unlimited"), limit <= 0);
        reply.insert(QStringLiteral("limit_bytes"), std::max<qint64>(limit, 0));
        // Never below 0 when the firm is over its limit. An unlimited firm gets 0 here too, so a
        // reader has to look at "unlimited" first.
        reply.insert(QStringLiteral("free_bytes"), limit > 0 ? std::max<qint64>(limit - total, 0) : 0);
        // One decimal, at most 100: 1 of 3 bytes gives 333.3, rounded to 333, so 33.3. The factor
        // 1000.0 makes the division a floating-point one.
        reply.insert(QStringLiteral("percent"), limit > 0 ? std::min(100.0, std::round(total * 1000.0 / limit) / 10.0) : 0.0);
        return Reply::ok(reply);
    });
}
