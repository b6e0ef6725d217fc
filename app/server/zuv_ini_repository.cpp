/*
 * Fetches and saves the ZUV.INI document over HTTP and keeps accepted replies in one process-wide
 * cache behind a mutex. Both load and save go through documentRequest and acceptedDocument, so
 * they fail in the same way, before the cache is touched. The mutex is held for cache access but
 * not during a request, so a slow server doesn't block readers of kept replies.
 */
#include "app/server/zuv_ini_repository.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/server/zuv_global_variables.h"
#include "platform/app_error.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QMap>
#include <QMutex>
#include <QPointer>

namespace zuv {

namespace {

// The mutex guards all the other fields. Replies are filed under ZuvGlobalVariables::key, so the
// spelling of the token prefix and trailing slashes doesn't split them.
struct Cache
{
    QMutex mutex;
    QHash<QString, QJsonObject> replies;
    int changes = 0;
    int nextListener = 0;
    QMap<int, std::function<void()>> listeners;
};

Cache& cache()
{
    static Cache c;
    return c;
}

// One request of the document: GET without a body, POST with one.
server::HttpResponse documentRequest(const QString& authorization, const QString& serverUrl, const QString& firmId,
                                     const QString& year, const QJsonObject* body)
{
    const server::ApiClient client(serverUrl);
    server::HttpRequest request;
    request.url = client.uri(QStringLiteral("/rob/ui/zuv-ini"), {{"firm_id", firmId}, {"pos_god", year}});
    request.timeoutMs = 30'000;
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    request.headers.append(qMakePair(QByteArray("Authorization"), authorization.toUtf8()));
    if (body) {
        request.method = "POST";
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    return server::HttpClient::perform(request);
}

// The accepted document of a reply, else the failure with the server's words.
QJsonObject acceptedDocument(const server::HttpResponse& response)
{
    QJsonObject reply;
    try {
        reply = server::ApiClient::decode(response.body).toObject();
    } catch (const server::ReplyFormatError&) {
        // An unreadable body matters only when the status claims success. Otherwise reply stays
        // empty and the status decides, so a 503 with plain text ends as "HTTP 503".
        if (response.status >= 200 && response.status < 300)
            throw;
    }
    if (response.status < 200 || response.status >= 300) {
        const QJsonValue detail = reply.value(QStringLiteral("detail"));
        if (detail.isString() && !detail.toString().trimmed().isEmpty())
            throw AppError(detail.toString());
        throw AppError(QStringLiteral("HTTP ") + QString::number(response.status));
    }
    return reply;
}

} // namespace

QJsonObject ZuvIniRepository::load(const QString& authorization, const QString& serverUrl, const QString& firmId,
                                   const QString& year, bool refresh)
{
    const QString key = ZuvGlobalVariables::key(authorization, serverUrl, firmId, year);
    if (!refresh) {
        // The lock ends with this block, before the request. Two callers that both miss therefore
        // both ask the server, and the later insert stays.
        QMutexLocker lock(&cache().mutex);
        if (const auto it = cache().replies.constFind(key); it != cache().replies.constEnd())
            return *it;
    }
    const QJsonObject reply = acceptedDocument(documentRequest(authorization, serverUrl, firmId, year, nullptr));
    // Only a JSON true counts, not 1 or "true". Any other reply still goes to the caller, but the
    // next load asks again.
    if (reply.value(QStringLiteral("ok")) == QJsonValue(true)) {
        QMutexLocker lock(&cache().mutex);
        cache().replies.insert(key, reply);
    }
    return reply;
}

QJsonObject ZuvIniRepository::save(const QString& authorization, const QString& serverUrl, const QString& firmId,
                                   const QString& year, const QJsonObject& body)
{
    const QJsonObject reply = acceptedDocument(documentRequest(authorization, serverUrl, firmId, year, &body));
    if (reply.value(QStringLiteral("ok")) != QJsonValue(true))
        throw AppError(QStringLiteral("ZUV.INI nije sačuvan."));
    // The listeners are copied under the lock and queued after it is released, so they can call
    // back into this class without blocking on its mutex.
    QList<std::function<void()>> listeners;
    {
        QMutexLocker lock(&cache().mutex);
        cache().replies.clear();
        cache().replies.insert(ZuvGlobalVariables::key(authorization, serverUrl, firmId, year), reply);
        ++cache().changes;
        listeners = cache().listeners.values();
    }
    // Queued calls run when the application's event loop gets to them, usually after save has
    // returned, and a later unlisten doesn't withdraw them. Without an application object no
    // listener is told, though the counter has grown.
    if (QCoreApplication* app = QCoreApplication::instance())
        for (const auto& listener : listeners)
            QMetaObject::invokeMethod(app, listener, Qt::QueuedConnection);
    return reply;
}

int ZuvIniRepository::changes()
{
    QMutexLocker lock(&cache().mutex);
    return cache().changes;
}

int ZuvIniRepository::listen(std::function<void()> listener)
{
    QMutexLocker lock(&cache().mutex);
    // Ids start at 1 and aren't reused; the map is ordered by id, so listeners are queued in the
    // order they were added.
    const int id = ++cache().nextListener;
    cache().listeners.insert(id, std::move(listener));
    return id;
}

void ZuvIniRepository::unlisten(int id)
{
    QMutexLocker lock(&cache().mutex);
    cache().listeners.remove(id);
}

// Drops the replies only: listeners stay registered and the change counter keeps its value.
void ZuvIniRepository::clear()
{
    QMutexLocker lock(&cache().mutex);
    cache().replies.clear();
}

} // namespace zuv
