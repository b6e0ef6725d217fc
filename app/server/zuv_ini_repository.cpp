#include "app/server/zuv_ini_repository.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/server/zuv_global_variables.h"
#include "platform/app_error.h"

#include <QHash>
#include <QMutex>

namespace zuv {

namespace {

struct Cache
{
    QMutex mutex;
    QHash<QString, QJsonObject> replies;
};

Cache& cache()
{
    static Cache c;
    return c;
}

} // namespace

QJsonObject ZuvIniRepository::load(const QString& authorization, const QString& serverUrl, const QString& firmId,
                                   const QString& year, bool refresh)
{
    const QString key = ZuvGlobalVariables::key(authorization, serverUrl, firmId, year);
    if (!refresh) {
        QMutexLocker lock(&cache().mutex);
        if (const auto it = cache().replies.constFind(key); it != cache().replies.constEnd())
            return *it;
    }
    const server::ApiClient client(serverUrl);
    server::HttpRequest request;
    request.url = client.uri(QStringLiteral("/rob/ui/zuv-ini"), {{"firm_id", firmId}, {"pos_god", year}});
    request.timeoutMs = 30'000;
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    request.headers.append(qMakePair(QByteArray("Authorization"), authorization.toUtf8()));
    const server::HttpResponse response = server::HttpClient::perform(request);
    QJsonObject reply;
    try {
        reply = server::ApiClient::decode(response.body).toObject();
    } catch (const server::ReplyFormatError&) {
        if (response.status >= 200 && response.status < 300)
            throw;
    }
    if (response.status < 200 || response.status >= 300) {
        const QJsonValue detail = reply.value(QStringLiteral("detail"));
        if (detail.isString() && !detail.toString().trimmed().isEmpty())
            throw AppError(detail.toString());
        throw AppError(QStringLiteral("HTTP ") + QString::number(response.status));
    }
    if (reply.value(QStringLiteral("ok")) == QJsonValue(true)) {
        QMutexLocker lock(&cache().mutex);
        cache().replies.insert(key, reply);
    }
    return reply;
}

void ZuvIniRepository::clear()
{
    QMutexLocker lock(&cache().mutex);
    cache().replies.clear();
}

} // namespace zuv
