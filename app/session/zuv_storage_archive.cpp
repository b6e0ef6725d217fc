#include "app/session/zuv_storage_archive.h"

#include "app/server/api_client.h"
#include "app/session/app_session.h"
#include "platform/zuv_async.h"
#include "platform/zuv_standard_paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace zuv {

namespace {

const QString kRefusedFolder = QStringLiteral("odbijeno");
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

class ArchiveClient : public server::ApiClient
{
public:
    using ApiClient::ApiClient;
    server::HttpResponse send(const ZuvArchiveTarget& target, const QString& path) const
    {
        return multipartRequest(QStringLiteral("/storage/archive-document"),
                                {{QStringLiteral("firm_id"), target.firmId}, {QStringLiteral("year"), target.posGod}}, A, target.token, {},
                                path, ZuvStorageArchive::kTimeoutSeconds);
    }
};

// The outboxes whose hand-over runs now: one at a time per outbox, so no document goes twice.
QMutex& busyLock()
{
    static QMutex lock;
    return lock;
}
QSet<QString>& busy()
{
    static QSet<QString> keys;
    return keys;
}
// Saves started and not yet finished, per outbox.
QHash<QString, int>& pending()
{
    static QHash<QString, int> counts;
    return counts;
}

QString typeName(const std::exception& e)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString name = status == 0 && demangled ? QString::fromLatin1(demangled) : QString::fromLatin1(typeid(e).name());
    std::free(demangled);
    return name;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The document whole under its name, or nothing but a leftover ".part" that the next save overwrites.
void store(const QString& folder, const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("outbox folder");
    QFile::setPermissions(folder, kOwnerOnly | QFile::ExeOwner);
    if (QFile::exists(path))
        return;
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("outbox file");
    file.setPermissions(kOwnerOnly);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("outbox write");
    file.close();
    if (!QFile::rename(part, path))
        throw std::runtime_error("outbox rename");
}

// The server's reason for a refusal, as it said it.
QString reasonOf(const server::HttpResponse& reply)
{
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    for (const char* key : {"detail", "message", "error"})
        if (const QString text = body.value(QLatin1String(key)).toString().trimmed(); !text.isEmpty())
            return text;
    return QStringLiteral("HTTP ") + QString::number(reply.status);
}

void setAside(const QString& folder, const QString& name, const QString& reason)
{
    QDir(folder).mkdir(kRefusedFolder);
    const QString target = folder + u'/' + kRefusedFolder + u'/' + name;
    QFile::remove(target);
    if (!QFile::rename(folder + u'/' + name, target))
        QFile::remove(folder + u'/' + name);
    // A critical line reaches the diagnostics log.
    qCritical().noquote() << QStringLiteral("Storage: dokument ") + name + QStringLiteral(" nije primljen u arhivu: ") + reason;
}

// One hand-over of everything waiting in the outbox; the number the server took.
int handOver(const ZuvArchiveTarget& target, const QString& folder)
{
    const QString key = ZuvStorageArchive::outboxKey(target);
    {
        QMutexLocker lock(&busyLock());
        if (busy().contains(key))
            return 0; // the running hand-over owns the outbox
        busy().insert(key);
    }
    const auto release = qScopeGuard([&] {
        QMutexLocker lock(&busyLock());
        busy().remove(key);
    });
    QString base = target.workServerUrl.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    std::unique_ptr<ArchiveClient> client;
    int taken = 0;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        if (entry.fileName().endsWith(QStringLiteral(".part")))
            continue;
        if (!client)
            client = std::make_unique<ArchiveClient>(base);
        const server::HttpResponse reply = client->send(target, entry.filePath());
        // The document itself was refused: it would be refused every time, so it stands aside.
        if (reply.status == 400 || reply.status == 413 || reply.status == 415 || reply.status == 422) {
            setAside(folder, entry.fileName(), reasonOf(reply));
            continue;
        }
        if (reply.status != 200)
            break; // away, busy or not allowed now: everything waits for the next hand-over
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        if (!doc.isObject())
            throw server::ReplyFormatError(QStringLiteral("Odgovor arhive nije JSON objekat."));
        // Not taken, yet not refused for the document's sake (the status says that): it and the
        // rest wait for the next hand-over.
        if (doc.object().value(QStringLiteral("ok")) != QJsonValue(true))
            break;
        QFile::remove(entry.filePath());
        ++taken;
    }
    return taken;
}

QFuture<int> quietly(QFuture<int> running)
{
    return running.onFailed([](const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Storage: dokument čeka sledeći pokušaj (") + typeName(e) + QStringLiteral(").");
        return 0;
    });
}

struct Watch
{
    ZuvArchiveTarget target;
    QPointer<QTimer> timer;
};
Watch& watching()
{
    static Watch w;
    return w;
}

} // namespace

ZuvArchiveTarget ZuvArchiveTarget::of(const AppSession& session)
{
    return {session.workServerUrl, session.userId, session.firmId(), session.posGod, session.token};
}

QString& ZuvStorageArchive::outboxRoot()
{
    static QString root;
    return root;
}

QString ZuvStorageArchive::outboxKey(const ZuvArchiveTarget& target)
{
    return hex((target.workServerUrl + u'|' + target.userId + u'|' + target.firmId + u'|' + target.posGod).toUtf8());
}

QString ZuvStorageArchive::outboxFolder(const ZuvArchiveTarget& target)
{
    QString root = outboxRoot();
    if (root.isEmpty())
        root = paths::localAppData() + QStringLiteral("/ZUVWEB/storage-outbox");
    // Named by a digest, so that neither the server's address nor the firm id can steer the path.
    return root + u'/' + outboxKey(target);
}

QString ZuvStorageArchive::outboxFolder(const AppSession& session)
{
    return outboxFolder(ZuvArchiveTarget::of(session));
}

QString ZuvStorageArchive::safeName(const QString& fileName)
{
    QString out = fileName;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.'
                           || u == ' ' || u == '(' || u == ')' || u == '-';
        if (!plain)
            c = u'_';
    }
    return out;
}

QFuture<int> ZuvStorageArchive::save(const ZuvArchiveTarget& target, const QByteArray& bytes, const QString& fileName)
{
    if (target.firmId.isEmpty() || bytes.isEmpty())
        return QtFuture::makeReadyFuture(0);
    const QString folder = outboxFolder(target);
    const QString path = folder + u'/' + hex(bytes) + u'-' + safeName(fileName);
    const QString key = outboxKey(target);
    {
        QMutexLocker lock(&busyLock());
        ++pending()[key];
    }
    return runAsync([target, folder, path, bytes, key] {
        const auto done = qScopeGuard([&] {
            QMutexLocker lock(&busyLock());
            if (--pending()[key] <= 0)
                pending().remove(key);
        });
        store(folder, path, bytes);
        return handOver(target, folder);
    });
}

bool ZuvStorageArchive::saving(const ZuvArchiveTarget& target)
{
    QMutexLocker lock(&busyLock());
    return pending().contains(outboxKey(target));
}

QFuture<int> ZuvStorageArchive::enqueue(const ZuvArchiveTarget& target, const QByteArray& bytes, const QString& fileName)
{
    return quietly(save(target, bytes, fileName));
}

QFuture<int> ZuvStorageArchive::enqueue(const AppSession& session, const QByteArray& bytes, const QString& fileName)
{
    return enqueue(ZuvArchiveTarget::of(session), bytes, fileName);
}

QFuture<int> ZuvStorageArchive::resume(const ZuvArchiveTarget& target)
{
    if (target.firmId.isEmpty())
        return QtFuture::makeReadyFuture(0);
    const QString folder = outboxFolder(target);
    return quietly(runAsync([target, folder] { return QDir(folder).exists() ? handOver(target, folder) : 0; }));
}

void ZuvStorageArchive::watch(const ZuvArchiveTarget& target)
{
    Watch& w = watching();
    w.target = target;
    if (target.firmId.isEmpty()) {
        if (w.timer)
            w.timer->stop();
        return;
    }
    if (!w.timer && QCoreApplication::instance()) {
        w.timer = new QTimer(QCoreApplication::instance());
        QObject::connect(w.timer, &QTimer::timeout, [] { resume(watching().target); });
    }
    if (w.timer)
        w.timer->start(kRetrySeconds * 1000);
    resume(target);
}

} // namespace zuv
