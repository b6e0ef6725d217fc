// The firms' shared documents ("Zajednička dokumenta"): one flat folder of files per firm,
// DIR/container/<firm_id>/, listed, uploaded, downloaded, renamed and deleted. Every name is one
// plain file name, so that no request reaches outside the firm's folder.

#include "appserver/http/endpoint_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <QTemporaryFile>

#include <memory>

#include <cerrno>
#include <unistd.h>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::support;

namespace {

constexpr qint64 kMaxUploadBytes = 50LL * 1024 * 1024;
// The documents are kept on this server's own disk.
QString storageType()
{
    return QStringLiteral("WEB");
}

QString containerFolder(const QString& dataDir, const QString& firmId)
{
    return QDir(dataDir).filePath(QStringLiteral("container/") + firmId);
}

QString containerFolder(RequestContext& ctx, const QString& firmId)
{
    return containerFolder(ctx.server.config().dataDir, firmId);
}

// The path of an existing document of the firm, or 404.
QString existingDocument(RequestContext& ctx, const QString& name)
{
    const QString path = QDir(containerFolder(ctx, ctx.firmId)).filePath(checkedFileName(name));
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        throw HttpError(404, QStringLiteral("Dokument ") + name.trimmed() + QStringLiteral(" ne postoji."));
    return path;
}

int documentCount(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::NoSymLinks).size());
}

} // namespace

ZUV_SERVER_ROUTES(shared_documents)
{
    routes.get(QStringLiteral("/container/firms"), Access::Authenticated, [](RequestContext& ctx) {
        QJsonArray rows;
        for (const QStringList& r : ctx.server.central().query(
                 QStringLiteral("SELECT f.firm_id, f.naziv, f.pib, a.readonly FROM firm_access a JOIN firms f ON f.firm_id = a.firm_id "
                                "WHERE a.user_id = ? AND a.oper_id = ? ORDER BY f.firm_id"),
                 {ctx.userId, ctx.operId}))
            rows.append(QJsonObject{{"firm_id", r[0]}, {"naziv", r[1]}, {"pib", r[2]}, {"readonly", r[3] == u"1"},
                                    {"files", documentCount(containerFolder(ctx, r[0]))},
                                    {"storage_type", storageType()}});
        return Reply::ok({{"rows", rows}});
    });

    routes.get(QStringLiteral("/container/list"), Access::FirmAnyYear, [](RequestContext& ctx) {
        QJsonArray rows;
        for (const QFileInfo& f : QDir(containerFolder(ctx, ctx.firmId))
                                      .entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase))
            rows.append(QJsonObject{{"name", f.fileName()}, {"size", f.size()},
                                    {"modified", f.lastModified().toUTC().toString(Qt::ISODate)}});
        return Reply::ok({{"firm_id", ctx.firmId}, {"rows", rows}});
    });

    routes.post(QStringLiteral("/container/upload"), Access::FirmAnyYear, [](RequestContext& ctx) {
        ctx.requireWritable();
        const MultipartForm form = parseMultipart(ctx);
        const QString name = checkedFileName(form.fileName);
        if (form.file.size() > kMaxUploadBytes)
            throw HttpError(413, QStringLiteral("Dokument je veći od 50 MB."));
        const QString folder = containerFolder(ctx, ctx.firmId);
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        // An upload never replaces a document silently: the bytes are written whole under a hidden
        // name and then linked to the document's name, which link() refuses once it exists, so of
        // uploads of one name at the same time exactly one is stored and the others are told.
        const QString exists = QStringLiteral("Dokument ") + name + QStringLiteral(" već postoji.");
        if (QFileInfo::exists(path))
            throw HttpError(409, exists);
        QTemporaryFile temp(QDir(folder).filePath(QStringLiteral(".upload-XXXXXX")));
        if (!temp.open() || temp.write(form.file) != form.file.size() || !temp.flush() || ::fsync(temp.handle()) != 0
            || !temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup))
            throw HttpError(500, QStringLiteral("Dokument nije sačuvan na serveru."));
        if (::link(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
            if (errno == EEXIST)
                throw HttpError(409, exists);
            throw HttpError(500, QStringLiteral("Dokument nije sačuvan na serveru."));
        }
        return Reply::ok({{"name", name}, {"size", form.file.size()}});
    });

    routes.get(QStringLiteral("/container/file"), Access::FirmAnyYear, [](RequestContext& ctx) {
        // Sent from the disk as the peer takes it: a large document never sits in the server's memory.
        auto file = std::make_shared<QFile>(existingDocument(ctx, ctx.query(QStringLiteral("name"))));
        if (!file->open(QIODevice::ReadOnly))
            throw HttpError(500, QStringLiteral("Dokument nije moguće pročitati."));
        return Reply::stream(std::move(file), "application/octet-stream");
    });

    routes.del(QStringLiteral("/container/file"), Access::FirmAnyYear, [](RequestContext& ctx) {
        ctx.requireWritable();
        const QString path = existingDocument(ctx, ctx.query(QStringLiteral("name")));
        if (!QFile::remove(path))
            throw HttpError(500, QStringLiteral("Dokument nije obrisan."));
        return Reply::ok({{"name", QFileInfo(path).fileName()}});
    });

    routes.post(QStringLiteral("/container/rename"), Access::FirmAnyYear, [](RequestContext& ctx) {
        ctx.requireWritable();
        const QString from = existingDocument(ctx, ctx.query(QStringLiteral("old_name")));
        const QString newName = checkedFileName(ctx.query(QStringLiteral("new_name")));
        const QString to = QDir(containerFolder(ctx, ctx.firmId)).filePath(newName);
        if (QFileInfo::exists(to))
            throw HttpError(409, QStringLiteral("Dokument ") + newName + QStringLiteral(" već postoji."));
        if (!QFile::rename(from, to))
            throw HttpError(500, QStringLiteral("Dokument nije preimenovan."));
        return Reply::ok({{"name", newName}});
    });
}
