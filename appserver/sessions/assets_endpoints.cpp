// The signed asset tree: the files under <data>/assets (APL, SYS, DOC, TRANSFER, TEMPLATE), listed in
// an Ed25519-signed manifest for the caller's user, operator and firms. The signing key is made on
// first use in <data>/asset_signing.key (readable only by the server's user); its public half is in
// <data>/asset_authority.pub and reaches devices at enrolment.
#include "appserver/http/request_context.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"
#include "appserver/http/asset_signing_key.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <sodium.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace zuv::appserver {
namespace {

constexpr char kManifestLabel[] = "ZUV-MANIFEST-V1";
const QStringList kAreas = {QStringLiteral("APL"), QStringLiteral("SYS"), QStringLiteral("DOC"), QStringLiteral("TRANSFER"),
                            QStringLiteral("TEMPLATE")};

QByteArray sign(const QByteArray& secret, const QByteArray& payload)
{
    return signLabelled(secret, kManifestLabel, payload);
}

QString sha256File(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// What a file's digest is known by: the same file, size and times mean the same bytes. The change
// time moves with every write and cannot be set back, so a rewrite of equal size is seen too.
struct FileStamp
{
    qint64 size = -1;
    qint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), qint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
#else
    const QFileInfo info(path);
    return {info.size(), 0, info.lastModified().toMSecsSinceEpoch() * 1'000'000,
            info.metadataChangeTime().toMSecsSinceEpoch() * 1'000'000};
#endif
}

// Every file request checks the manifest's revision, which needs every file's digest: hashed anew
// each time, a first synchronisation of a few hundred files took as many passes over the tree.
QString cachedSha256(const QString& path)
{
    struct Known
    {
        FileStamp stamp;
        QString sha;
    };
    static QMutex mutex;
    static QHash<QString, Known> known;
    const FileStamp before = stampOf(path);
    if (before.size < 0)
        return sha256File(path);
    {
        const QMutexLocker lock(&mutex);
        if (const auto it = known.constFind(path); it != known.constEnd() && it->stamp == before)
            return it->sha;
    }
    const QString sha = sha256File(path);
    // A file written while it was read is hashed again next time.
    if (!sha.isEmpty() && stampOf(path) == before) {
        const QMutexLocker lock(&mutex);
        known.insert(path, {before, sha});
    }
    return sha;
}

struct Scope
{
    QString user;
    QString oper;
    QStringList firms; // five digits
    QString distribution;
    QString firm;
};

Scope scopeFor(RequestContext& ctx)
{
    Scope s;
    s.user = ctx.userId.rightJustified(5, u'0');
    s.oper = ctx.operId;
    s.distribution = ctx.body().value(QStringLiteral("distribution")).toString(QStringLiteral("all"));
    if (s.distribution != u"all" && s.distribution != u"common" && s.distribution != u"firm")
        throw HttpError(400, QStringLiteral("Nepoznat obim sinhronizacije."));
    const auto rows = ctx.server.central().query(
        QStringLiteral("SELECT firm_id FROM firm_access WHERE user_id = ? AND oper_id = ? ORDER BY firm_id"), {ctx.userId, ctx.operId});
    QStringList allowed;
    for (const QStringList& r : rows)
        allowed.append(r[0].rightJustified(5, u'0'));
    if (!ctx.supportSessionId.isEmpty()) {
        // The support's workstation signs in as the maker's support; a business token reaches the
        // one firm it was issued for.
        s.user = QStringLiteral("00000");
        s.oper = kMakerSupportOperId;
        if (!ctx.supportFirmId.isEmpty())
            allowed = allowed.contains(ctx.supportFirmId.rightJustified(5, u'0')) ? QStringList{ctx.supportFirmId.rightJustified(5, u'0')} : QStringList{};
    }
    if (s.distribution == u"firm") {
        s.firm = ctx.body().value(QStringLiteral("asset_firm")).toString().trimmed().rightJustified(5, u'0');
        if (!allowed.contains(s.firm))
            throw HttpError(403, QStringLiteral("Firma nije dostupna ovom korisniku."));
        s.firms = {s.firm};
    } else {
        s.firms = allowed;
    }
    return s;
}

// Which files of the tree this caller gets: never another firm's, user's or operator's folder.
bool inScope(const Scope& s, const QStringList& segments)
{
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QString u = segments[i].toUpper();
        if (u.startsWith(u"FIRMA_") && !s.firms.contains(u.mid(6)))
            return false;
        if (u.startsWith(u"USER_") && u.mid(5) != s.user)
            return false;
        if (u.startsWith(u"OPER_") && u.mid(5) != s.oper)
            return false;
    }
    if (s.distribution == u"common")
        return std::none_of(segments.begin(), segments.end(), [](const QString& x) { return x.toUpper().startsWith(u"FIRMA_"); });
    if (s.distribution == u"firm")
        return (segments[0] == u"APL" || segments[0] == u"SYS") && segments.size() >= 3
            && (segments[1].toUpper() == QStringLiteral("FIRMA_") + s.firm || segments[1].toUpper() == QStringLiteral("USER_") + s.user);
    if ((segments[0] == u"TRANSFER" || segments[0] == u"TEMPLATE") && segments.size() != 2)
        return false;
    return true;
}

// A firm's SYS/FIRMA_<firm>/BASE_SQL.INI is the table definitions this server keeps its data in, so
// a client builds its local database with exactly those tables. Written once when missing (also in
// data folders made before the firm tree carried it); a file someone put there is left alone.
void ensureFirmSchemas(ServerState& server, const QString& root, const Scope& scope)
{
    if (scope.distribution == u"common")
        return;
    static const QRegularExpression plainId(QStringLiteral("^[0-9A-Za-z_-]+$"));
    for (const QString& firm : scope.firms) {
        if (!plainId.match(firm).hasMatch())
            continue; // a firm id that is not a plain name never becomes part of a path
        const QString path = root + QStringLiteral("/SYS/FIRMA_") + firm + QStringLiteral("/BASE_SQL.INI");
        if (QFileInfo::exists(path))
            continue;
        QDir().mkpath(QFileInfo(path).path());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("firm BASE_SQL.INI cannot be written");
        file.write(server.baseSqlText().toUtf8());
        if (!file.commit())
            throw std::runtime_error("firm BASE_SQL.INI cannot be written");
    }
}

QJsonArray listFiles(ServerState& server, const Scope& scope)
{
    const QString root = QDir(server.config().dataDir).filePath(QStringLiteral("assets"));
    ensureFirmSchemas(server, root, scope);
    QJsonArray files;
    for (const QString& area : kAreas) {
        QDirIterator it(root + u'/' + area, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        QStringList found;
        while (it.hasNext())
            found.append(it.next());
        found.sort();
        for (const QString& path : found) {
            const QString relative = area + u'/' + QDir(root + u'/' + area).relativeFilePath(path);
            if (!inScope(scope, relative.split(u'/')))
                continue;
            const QFileInfo info(path);
            files.append(QJsonObject{{"path", relative}, {"size", info.size()}, {"sha256", cachedSha256(path)},
                                     {"modified", info.lastModified().toUTC().toString(Qt::ISODate)}});
        }
    }
    return files;
}

QJsonObject envelope(ServerState& server, const QJsonObject& manifest)
{
    const QByteArray payload = QJsonDocument(manifest).toJson(QJsonDocument::Compact);
    return QJsonObject{{"payload", QString::fromLatin1(payload.toBase64())},
                       {"signature", QString::fromLatin1(sign(secretKey(server), payload).toBase64())},
                       {"file_protocol", 2}};
}

QString revisionOf(const QJsonArray& files)
{
    return QString::fromLatin1(QCryptographicHash::hash(QJsonDocument(files).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256).toHex());
}

} // namespace

ZUV_SERVER_ROUTES(assets)
{
    routes.post(QStringLiteral("/rob/reports/local/assets/manifest"), Access::Authenticated, [](RequestContext& ctx) {
        const Scope s = scopeFor(ctx);
        const QJsonArray files = listFiles(ctx.server, s);
        const QString revision = revisionOf(files);
        QJsonObject scope{{"mode", "login"}, {"user", s.user}, {"operator", s.oper}, {"firms", QJsonArray::fromStringList(s.firms)}};
        if (s.distribution != u"all")
            scope.insert(QStringLiteral("distribution"), s.distribution);
        QJsonObject manifest{{"protocol", 1}, {"issued", QDateTime::currentSecsSinceEpoch()}, {"scope", scope}, {"revision", revision}};
        const QJsonObject& b = ctx.body();
        if (b.value(QStringLiteral("revision")).toString() == revision && !b.value(QStringLiteral("refresh")).toBool()
            && b.contains(QStringLiteral("request_nonce"))) {
            manifest.insert(QStringLiteral("unchanged"), true);
            manifest.insert(QStringLiteral("request_nonce"), b.value(QStringLiteral("request_nonce")));
        } else {
            manifest.insert(QStringLiteral("files"), files);
        }
        return Reply::json(envelope(ctx.server, manifest));
    });

    routes.post(QStringLiteral("/rob/reports/local/assets/file"), Access::Authenticated, [](RequestContext& ctx) {
        const Scope s = scopeFor(ctx);
        const QJsonArray files = listFiles(ctx.server, s);
        const QString asked = ctx.body().value(QStringLiteral("revision")).toString();
        if (!asked.isEmpty() && asked != revisionOf(files))
            throw HttpError(409, QStringLiteral("Manifest više nije aktuelan."));
        const QString path = ctx.body().value(QStringLiteral("path")).toString();
        for (const QJsonValue& f : files) {
            if (f.toObject().value(QStringLiteral("path")).toString() != path)
                continue;
            QFile file(QDir(ctx.server.config().dataDir).filePath(QStringLiteral("assets/") + path));
            if (!file.open(QIODevice::ReadOnly))
                throw HttpError(404, QStringLiteral("Fajl nije pronađen."));
            return Reply::raw(200, file.readAll(), "application/octet-stream");
        }
        throw HttpError(404, QStringLiteral("Fajl nije u potpisanom manifestu."));
    });

    routes.get(QStringLiteral("/rob/reports/local/assets/authority"), Access::Public, [](RequestContext& ctx) {
        return Reply::ok({{"public_key", assetAuthorityKey(ctx.server)}});
    });
}

} // namespace zuv::appserver
