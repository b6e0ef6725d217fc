/*
 * Posts one operation to the work server and gives back the reply object, or throws AppError with
 * a text to show. request() builds address and body from the session and the base path set at
 * construction, runs the exchange through runAsync() and leaves the verdict to acceptedReply().
 */
#include "finance/orders/fin_periodic_api.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"

#include <QJsonDocument>

namespace zuv {

FinPeriodicApi::FinPeriodicApi(AppSession session, QString basePath)
    : m_session(std::move(session))
    , m_basePath(std::move(basePath))
{
}

QString FinPeriodicApi::url(const QString& operation) const
{
    QString base = m_session.displayWorkServerUrl();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + m_basePath + u'/' + operation;
}

QByteArray FinPeriodicApi::body(const QJsonObject& values) const
{
    server::JsonFields fields{{QStringLiteral("firm_id"), m_session.firmId()}, {QStringLiteral("pos_god"), m_session.displayPosGod()}};
    // Appended, not merged: a firm_id among the values would stand as a second entry beside the
    // session's. QJsonObject iterates in key order, so the values follow sorted by key.
    for (auto it = values.begin(); it != values.end(); ++it)
        fields.append({it.key(), it.value()});
    return server::orderedJson(fields);
}

QJsonObject FinPeriodicApi::acceptedReply(int status, const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(error.errorString());
    if (!doc.isObject())
        throw AppError(QStringLiteral("HTTP %1").arg(status));
    const QJsonObject reply = doc.object();
    // Stricter than FinNaloziApi::acceptedReply(): a 201, a missing `ok` or a text "true" is a
    // failure here.
    if (status == 200 && reply.value(u"ok") == QJsonValue(true))
        return reply;
    const QJsonValue detail = reply.value(u"detail");
    if (detail.isUndefined() || detail.isNull())
        throw AppError(QStringLiteral("Obrada nije uspela."));
    throw AppError(detail.isString() ? detail.toString() : detail.toVariant().toString());
}

// The parameters come by value because the coroutine outlives the caller's arguments. After the
// co_await only locals are used.
QCoro::Task<QJsonObject> FinPeriodicApi::request(QString operation, QJsonObject values) const
{
    server::HttpRequest r;
    r.method = "POST";
    r.headers = {{"Authorization", m_session.bearerToken().toUtf8()}, {"Content-Type", "application/json"}};
    r.timeoutMs = kTimeoutSeconds * 1000;
    r.url = QUrl(url(operation));
    r.body = body(values);
    QFuture<server::HttpResponse> exchange = runAsync([r] { return server::HttpClient::perform(r); });
    const server::HttpResponse response = co_await zuvAwaited(std::move(exchange));
    co_return acceptedReply(response.status, response.body);
}

} // namespace zuv
