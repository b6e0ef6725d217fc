/*
 * Builds one authorised request for a firm and a service and returns the raw HttpResponse in a
 * future, leaving status and body to the caller.
 */
#include "app/server/service_key_status_client.h"

namespace zuv::server {

namespace {

// Keeps the join with a path that starts with "/" from doubling the slash; an empty address stays
// empty.
QString withoutTrailingSlash(QString url)
{
    if (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace

ServiceKeyStatusClient::ServiceKeyStatusClient(QString serverUrl, QString token)
    : ApiClient(withoutTrailingSlash(std::move(serverUrl)))
    , m_token(std::move(token))
{}

QFuture<HttpResponse> ServiceKeyStatusClient::status(const QString& firmId, const QString& service, int timeoutMs) const
{
    HttpRequest request;
    // Unencoded, the "&" of "SEF & ZEVA" would end the value and begin another parameter.
    request.url = QUrl(baseUrl() + QStringLiteral("/firm/service-key-status?firm_id=") + encoded(firmId)
                       + QStringLiteral("&service=") + encoded(service));
    request.headers = {{QByteArrayLiteral("Authorization"), authorization(m_token).toUtf8()}};
    request.timeoutMs = timeoutMs;
    return HttpClient::send(std::move(request));
}

} // namespace zuv::server
