/*
 * Builds GET and POST calls to the parent window on one shared base request, so both carry the
 * same token header and time limits.
 */
#include "app/server/parent_window_client.h"

#include <QJsonDocument>

namespace zuv::server {

ParentWindowClient::ParentWindowClient(QUrl parent, QByteArray token)
    : m_parent(std::move(parent))
    , m_token(std::move(token))
{}

HttpRequest ParentWindowClient::request(const QString& pathAndQuery) const
{
    HttpRequest request;
    // A leading "/" replaces the parent's whole path: with a parent path of "/app/", "/poll" gives
    // "/poll", not "/app/poll".
    request.url = m_parent.resolved(QUrl(pathAndQuery));
    request.headers.append({kTokenHeader, m_token});
    request.connectTimeoutMs = 2000;
    request.timeoutMs = 3000;
    request.streamed = true;
    return request;
}

QFuture<HttpResponse> ParentWindowClient::get(const QString& pathAndQuery) const
{
    return HttpClient::send(request(pathAndQuery));
}

QFuture<HttpResponse> ParentWindowClient::post(const QString& pathAndQuery, const QJsonObject& body) const
{
    HttpRequest call = request(pathAndQuery);
    call.method = "POST";
    call.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")});
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return HttpClient::send(std::move(call));
}

} // namespace zuv::server
