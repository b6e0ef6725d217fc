/*
 * Builds authorized requests under the external-links address and hands them to
 * HttpClient::send(), which runs them in the background. Offer checks and answers share
 * offerCall() with its short total limit and capped reply, while call() serves the window with
 * separate limits for headers and body. An HTTP error status comes back as a reply; the future
 * throws only when no whole reply was had.
 */
#include "app/server/external_links_client.h"
#include "app/server/server_address.h"

#include <QJsonDocument>

namespace zuv::server {

ExternalLinksClient::ExternalLinksClient(QString serverUrl, QString token)
    : ApiClient(withoutTrailingSlashes(std::move(serverUrl)))
    , m_token(std::move(token))
{}

QString ExternalLinksClient::listUrl(const QString& serverUrl)
{
    return withoutTrailingSlashes(serverUrl) + QStringLiteral("/user/external-links");
}

HttpRequest ExternalLinksClient::offerCall(QByteArray method, const QString& suffix) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(listUrl(baseUrl()) + suffix);
    request.headers = {{QByteArray("Authorization"), authorization(m_token).toUtf8()}};
    request.timeoutMs = kOfferTimeoutMs;
    request.maxBodyBytes = kOfferReplyBytes;
    return request;
}

QFuture<HttpResponse> ExternalLinksClient::pendingOffers() const
{
    return HttpClient::send(offerCall("GET", QString()));
}

QFuture<HttpResponse> ExternalLinksClient::answerOffer(const QString& offerId, const QString& answer) const
{
    // The id is encoded so that it stays one path segment: "a/b" goes out as "a%2Fb". The answer
    // is added as it stands.
    const QString suffix = QStringLiteral("/offers/") + QString::fromLatin1(QUrl::toPercentEncoding(offerId)) + u'/' + answer;
    return HttpClient::send(offerCall("POST", suffix));
}

QFuture<HttpResponse> ExternalLinksClient::call(const QByteArray& method, const QString& suffix, const QUrlQuery& query,
                                                const std::optional<QJsonObject>& body) const
{
    HttpRequest request;
    request.method = method;
    QUrl url(listUrl(baseUrl()) + suffix);
    // A given query replaces one written in the suffix; an empty one leaves the suffix's own in
    // place.
    if (!query.isEmpty())
        url.setQuery(query);
    request.url = url;
    request.headers.append({QByteArray("Authorization"), authorization(m_token).toUtf8()});
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    if (body)
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    // A server that answers at once but sends its body slowly has its own 40 s for the body.
    request.streamed = true;
    // For a streamed request this limits only the wait for the headers, not the whole transfer.
    request.timeoutMs = kWindowHeadersTimeoutMs;
    request.bodyTimeoutMs = kWindowBodyTimeoutMs;
    return HttpClient::send(std::move(request));
}

} // namespace zuv::server
