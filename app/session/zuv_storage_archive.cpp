#include "app/session/zuv_storage_archive.h"

#include "app/server/api_client.h"
#include "platform/zuv_async.h"
#include "app/session/app_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

namespace zuv {

namespace {

class ArchiveClient : public server::ApiClient
{
public:
    using ApiClient::ApiClient;
    // True when the server stored the document (or had it already).
    bool send(const QString& firmId, const QString& token, const QString& digest, const QString& fileName, const QByteArray& bytes) const
    {
        const QJsonObject body{{"sha256", digest}, {"file_name", fileName}, {"content_base64", QString::fromLatin1(bytes.toBase64())}};
        const server::HttpResponse r = request("POST", QStringLiteral("/storage/archive-document"), {{QStringLiteral("firm_id"), firmId}},
                                               A | J, token, QJsonDocument(body).toJson(QJsonDocument::Compact), 120);
        return isSuccess(r.status) && okIsTrue(QJsonDocument::fromJson(r.body).object());
    }
};

// One hand-over at a time per outbox, so that a document is not sent twice at once.
QMutex& outboxLock(const QString& folder)
{
    static QMutex guard;
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    QMutexLocker lock(&guard);
    std::shared_ptr<QMutex>& m = locks[folder];
    if (!m)
        m = std::make_shared<QMutex>();
    return *m;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

QString& ZuvStorageArchive::outboxRoot()
{
    static QString root;
    return root;
}

QString ZuvStorageArchive::outboxFolder(const AppSession& session)
{
    QString root = outboxRoot();
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/storage-outbox");
    // Named by a digest, so that neither the server's address nor the firm id can steer the path.
    const QByteArray key = (session.displayWorkServerUrl() + u'|' + session.firmId()).toUtf8();
    return root + u'/' + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

QFuture<int> ZuvStorageArchive::enqueue(const AppSession& session, const QByteArray& bytes, const QString& fileName)
{
    const QString firmId = session.firmId().trimmed();
    if (firmId.isEmpty() || bytes.isEmpty())
        return QtFuture::makeReadyFuture(0);
    const QString folder = outboxFolder(session);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString name = fileName.trimmed().isEmpty() ? QStringLiteral("dokument.pdf") : fileName.trimmed();
    const QString server = session.displayWorkServerUrl();
    // The token stays in memory: the outbox holds the document and its name only.
    const QString token = session.bearerToken();
    return runAsync([folder, digest, name, bytes, server, firmId, token] {
        QMutexLocker lock(&outboxLock(folder));
        if (!QDir().mkpath(folder))
            return 0;
        const QString base = folder + u'/' + digest;
        // The document before its record: a record always has its bytes.
        if (!QFile::exists(base + QStringLiteral(".json"))) {
            if (!writeWhole(base + QStringLiteral(".bin"), bytes)
                || !writeWhole(base + QStringLiteral(".json"), QJsonDocument(QJsonObject{{"file_name", name}}).toJson(QJsonDocument::Compact)))
                return 0;
        }
        int taken = 0;
        const ArchiveClient client(server);
        for (const QString& record : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QString id = record.chopped(5);
            QFile meta(folder + u'/' + record);
            QFile data(folder + u'/' + id + QStringLiteral(".bin"));
            if (!meta.open(QIODevice::ReadOnly) || !data.open(QIODevice::ReadOnly))
                continue;
            const QByteArray content = data.readAll();
            const QString storedName = QJsonDocument::fromJson(meta.readAll()).object().value(QStringLiteral("file_name")).toString();
            meta.close();
            data.close();
            // A document whose bytes no longer match its name is not sent; it stays for a look.
            if (QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()) != id)
                continue;
            try {
                if (!client.send(firmId, token, id, storedName, content))
                    continue;
            } catch (const std::exception&) {
                continue; // the server is away: the outbox keeps it
            }
            QFile::remove(meta.fileName());
            QFile::remove(data.fileName());
            ++taken;
        }
        return taken;
    });
}

} // namespace zuv
