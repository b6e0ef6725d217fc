/*
 * Shares one permission request among all callers with the same key. load files the future under
 * the lock, then waits for it in a separate task and hands out a copy; a failure removes the entry
 * again.
 */
#include "app/server/zuv_permission_cache.h"

#include "platform/zuv_async.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

namespace zuv {

namespace {
// The id tells this request from a later one filed under the same key.
struct Entry
{
    QFuture<QJsonObject> future;
    quint64 id = 0;
};
struct Cache
{
    QMutex mutex;
    QHash<QString, Entry> entries;
    quint64 nextId = 1;
};
Cache& cache()
{
    static Cache c;
    return c;
}
} // namespace

QString ZuvPermissionCache::key(const QString& serverUrl, const QString& authorization, const QString& firmId,
                                const QString& year, const QString& scope)
{
    QString server = serverUrl;
    while (server.endsWith(u'/'))
        server.chop(1);
    // The authorization is a secret: the key holds only its digest.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(authorization.toUtf8(), QCryptographicHash::Sha256).toHex());
    return QString::fromUtf8(QJsonDocument(QJsonArray{server, digest, firmId, year, scope}).toJson(QJsonDocument::Compact));
}

QFuture<QJsonObject> ZuvPermissionCache::load(const QString& key, const std::function<QFuture<QJsonObject>()>& fetch)
{
    Entry entry;
    {
        QMutexLocker lock(&cache().mutex);
        auto it = cache().entries.find(key);
        if (it != cache().entries.end()) {
            entry = *it;
        } else {
            // Started under the lock so that simultaneous callers can't both fetch. The mutex
            // isn't recursive, so fetch must not call this cache.
            entry.future = fetch();
            entry.id = cache().nextId++;
            cache().entries.insert(key, entry);
        }
    }
    return runAsync([entry, key] {
        try {
            const QJsonObject shared = entry.future.result();
            // Writing and parsing the JSON gives the caller data that shares nothing with the
            // cached object.
            return QJsonDocument::fromJson(QJsonDocument(shared).toJson(QJsonDocument::Compact)).object();
        } catch (...) {
            QMutexLocker lock(&cache().mutex);
            auto it = cache().entries.find(key);
            // If request 1 fails after clear() and a new load filed request 2, the ids differ and
            // request 2 stays.
            if (it != cache().entries.end() && it->id == entry.id)
                cache().entries.erase(it);
            throw;
        }
    });
}

void ZuvPermissionCache::clear()
{
    QMutexLocker lock(&cache().mutex);
    cache().entries.clear();
}

} // namespace zuv
