/*
 * Turns a caller's method, path, query and JSON body into one authorised request and hands it to
 * HttpClient, whose future goes back as it is.
 */
#include "app/server/lookup_client.h"
#include "app/server/server_address.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace zuv::server {

// With the slashes gone, a path that starts with "/" can be appended to the address as it stands.
LookupClient::LookupClient(QString serverUrl, QString token)
    : ApiClient(withoutTrailingSlashes(std::move(serverUrl)))
    , m_token(std::move(token))
{}

QFuture<HttpResponse> LookupClient::call(const QByteArray& method, const QString& path,
                                         const QList<std::pair<QString, QString>>& query, const QJsonObject& body,
                                         int timeoutMs) const
{
    QUrl url(baseUrl() + path);
    QUrlQuery q;
    // Pairs are appended, not replaced, so a repeated key goes out once for each pair.
    for (const auto& [key, value] : query)
        q.addQueryItem(key, value);
    url.setQuery(q);
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.headers.append({QByteArrayLiteral("Authorization"), authorization(m_token).toUtf8()});
    // A GET drops `body` even when the caller fills it.
    if (method != "GET") {
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    return HttpClient::send(std::move(request));
}

} // namespace zuv::server
