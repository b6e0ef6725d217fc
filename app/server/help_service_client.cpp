/*
 * Sends one help action as an authorized JSON POST through HttpClient::send(), and the raw reply
 * comes back in the future, also for an HTTP error status.
 */
#include "app/server/help_service_client.h"
#include "app/server/server_address.h"

#include <QJsonDocument>

namespace zuv::server {

HelpServiceClient::HelpServiceClient(QString serverUrl, QString token)
    : ApiClient(withoutTrailingSlashes(std::move(serverUrl)))
    , m_token(std::move(token))
{}

QFuture<HttpResponse> HelpServiceClient::post(const QString& action, const QString& firmId, const QString& posGod,
                                              const QJsonObject& fields) const
{
    QJsonObject body{{"firm_id", firmId}, {"pos_god", posGod}};
    // insert() replaces an existing key, so a "firm_id" or "pos_god" among the fields wins over
    // the argument of that name.
    for (auto field = fields.begin(); field != fields.end(); ++field)
        body.insert(field.key(), field.value());
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(baseUrl() + QStringLiteral("/rob/reports/local/help/") + action);
    request.timeoutMs = kTimeoutMs;
    request.headers.append({QByteArray("Authorization"), authorization(m_token).toUtf8()});
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return HttpClient::send(std::move(request));
}

} // namespace zuv::server
