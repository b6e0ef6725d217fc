// The firm's file storage on the server (DIR/storage/<firm_id>/<group>/...): listing of one folder
// and the space used. Group and path come from the client and are checked so that they never leave
// the firm's own folder.

#include "appserver/http/request_context.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

using namespace zuv::appserver;

namespace {

QString firmStorageRoot(RequestContext& ctx)
{
    return QDir(ctx.server.config().dataDir).filePath(QStringLiteral("storage/") + ctx.firmId);
}

// The folder named by group and path, inside the firm's storage; anything else is refused.
QString storageFolder(RequestContext& ctx, const QString& group, const QString& path)
{
    static const QRegularExpression groupName(QStringLiteral("^[A-Za-z0-9_-]{0,40}$"));
    if (!groupName.match(group).hasMatch())
        throw HttpError(400, QStringLiteral("Grupa storage-a nije ispravna."));
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"." || part == u".." || part.contains(u'\\') || part.contains(QChar(0)) || part.contains(u':'))
            throw HttpError(400, QStringLiteral("Putanja storage foldera nije ispravna."));
        parts.append(part);
    }
    const QString root = firmStorageRoot(ctx);
    QString folder = root;
    if (!group.isEmpty())
        folder += u'/' + group;
    if (!parts.isEmpty())
        folder += u'/' + parts.join(u'/');
    const QFileInfo info(folder);
    if (!info.exists()) {
        if (group.isEmpty() && parts.isEmpty())
            return {}; // a firm that has stored nothing yet
        throw HttpError(404, QStringLiteral("Storage folder ne postoji."));
    }
    // A link inside the storage may not lead out of it.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (!info.isDir() || (canonical != canonicalRoot && !canonical.startsWith(canonicalRoot + u'/')))
        throw HttpError(400, QStringLiteral("Putanja storage foldera nije ispravna."));
    return canonical;
}

QJsonObject entryOf(const QFileInfo& f)
{
    return {{"name", f.fileName()},
            {"is_dir", f.isDir()},
            {"size", f.isDir() ? 0 : f.size()},
            {"modified", f.lastModified().toUTC().toString(Qt::ISODate)}};
}

} // namespace

ZUV_SERVER_ROUTES(storage)
{
    routes.get(QStringLiteral("/storage/list"), Access::FirmAnyYear, [](RequestContext& ctx) {
        const QString group = ctx.query(QStringLiteral("group")).trimmed();
        const QString path = ctx.query(QStringLiteral("path")).trimmed();
        const QString folder = storageFolder(ctx, group, path);
        QJsonArray rows;
        if (!folder.isEmpty()) {
            const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                                     QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& f : entries)
                rows.append(entryOf(f));
        }
        return Reply::ok({{"group", group}, {"path", path}, {"rows", rows}});
    });

    routes.get(QStringLiteral("/storage/usage"), Access::FirmAnyYear, [](RequestContext& ctx) {
        const QString root = firmStorageRoot(ctx);
        QJsonObject groups;
        qint64 used = 0;
        qint64 files = 0;
        for (const QFileInfo& g : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
            qint64 groupBytes = 0;
            QDirIterator it(g.filePath(), QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                groupBytes += it.fileInfo().size();
                ++files;
            }
            groups.insert(g.fileName(), groupBytes);
            used += groupBytes;
        }
        return Reply::ok({{"firm_id", ctx.firmId}, {"used_bytes", used}, {"files", files}, {"groups", groups}});
    });
}
