// The download server's update manifest and package. The operator puts a release into
// <data>/updates/<platform>/release.json ({"version", "file", "notes", "mandatory"}) beside the
// package file; the manifest names the package's size and SHA-256 and carries the server's Ed25519
// signature over them, which devices check with the publisher key they are configured with.

#include "appserver/http/request_context.h"
#include "appserver/http/asset_signing_key.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QUrl>

using namespace zuv::appserver;

namespace {

constexpr char kUpdateLabel[] = "ZUV-UPDATE-V1";
const QStringList kPlatforms = {QStringLiteral("windows"), QStringLiteral("linux")};

struct Release
{
    QJsonObject record;
    QString path;
    QString fileName;
};

// The platform's release, or 404 when none is published. The package name must be a plain file
// name inside the platform's folder.
Release release(ServerState& server, const QString& platform)
{
    const QDir folder(QDir(server.config().dataDir).filePath(QStringLiteral("updates/") + platform));
    QFile file(folder.filePath(QStringLiteral("release.json")));
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(404, QStringLiteral("Nema objavljene verzije."));
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        throw HttpError(500, QStringLiteral("Opis objavljene verzije nije ispravan."));
    Release r;
    r.record = doc.object();
    r.fileName = r.record.value(QStringLiteral("file")).toString();
    if (r.fileName.isEmpty() || r.fileName.contains(u'/') || r.fileName.contains(u'\\') || r.fileName.startsWith(u'.'))
        throw HttpError(500, QStringLiteral("Opis objavljene verzije nije ispravan."));
    r.path = folder.filePath(r.fileName);
    const QFileInfo info(r.path);
    if (!info.isFile() || info.isSymLink())
        throw HttpError(404, QStringLiteral("Paket nove verzije nije dostupan."));
    return r;
}

QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(404, QStringLiteral("Paket nove verzije nije dostupan."));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString baseUrl(RequestContext& ctx)
{
    if (!ctx.server.config().publicUrl.isEmpty())
        return ctx.server.config().publicUrl;
    QUrl url = ctx.request.url();
    url.setPath({});
    url.setQuery(QString());
    return url.toString(QUrl::StripTrailingSlash);
}

Reply manifest(RequestContext& ctx, const QString& platform)
{
    const Release r = release(ctx.server, platform);
    const QString version = r.record.value(QStringLiteral("version")).toVariant().toString().trimmed();
    const qint64 size = QFileInfo(r.path).size();
    const QString sha256 = sha256Of(r.path);
    // What the signature covers, one field a line; the address may differ per network and is not part.
    const QByteArray message = (platform + u'\n' + version + u'\n' + QString::number(size) + u'\n' + sha256).toUtf8();
    QJsonObject out{
        {QStringLiteral("version"), version},
        {QStringLiteral("url"), baseUrl(ctx) + QStringLiteral("/nuvex/download/") + platform + QStringLiteral("/installer")},
        {QStringLiteral("mandatory"), r.record.value(QStringLiteral("mandatory"))},
        {QStringLiteral("notes"), r.record.value(QStringLiteral("notes")).toString()},
        {QStringLiteral("size"), double(size)},
        {QStringLiteral("sha256"), sha256},
        {QStringLiteral("signature"), QString::fromLatin1(signLabelled(secretKey(ctx.server), kUpdateLabel, message).toBase64())},
    };
    return Reply::json(out);
}

Reply package(RequestContext& ctx, const QString& platform)
{
    const Release r = release(ctx.server, platform);
    QFile file(r.path);
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(404, QStringLiteral("Paket nove verzije nije dostupan."));
    return Reply::raw(200, file.readAll(), "application/octet-stream");
}

} // namespace

ZUV_SERVER_ROUTES(updates)
{
    for (const QString& platform : kPlatforms) {
        routes.get(QStringLiteral("/nuvex/download/") + platform + QStringLiteral("/version.json"), Access::Public,
                   [platform](RequestContext& ctx) { return manifest(ctx, platform); });
        routes.get(QStringLiteral("/nuvex/download/") + platform + QStringLiteral("/installer"), Access::Public,
                   [platform](RequestContext& ctx) { return package(ctx, platform); });
    }
}
