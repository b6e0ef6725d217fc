/*
 * Turns an operation name and a JSON body into an authorized POST to the work server: endpoint()
 * checks and builds the address, and post() fills the request and hands it to HttpClient.
 */
#include "app/server/cmd_document_client.h"

#include "platform/app_error.h"

#include <QJsonDocument>

namespace zuv::server {

CmdDocumentClient::CmdDocumentClient(QString baseUrl, QString token)
    : ApiClient(std::move(baseUrl))
    , m_token(std::move(token))
{}

QUrl CmdDocumentClient::endpoint(const QString& base, const QString& operation)
{
    if (operation != u"start" && operation != u"state" && operation != u"answer")
        throw AppError(QStringLiteral("Nepoznata CMD operacija"));
    // Strict parsing makes a malformed base invalid instead of letting Qt repair it, so the check
    // below refuses it.
    QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty() || url.hasQuery()
        || url.hasFragment())
        throw AppError(QStringLiteral("Neispravna API adresa za CMD"));
    QString path = url.path();
    // A base path of "/app//" becomes "/app"; without this the joined path would hold a run of
    // slashes.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/rob/reports/local/cmd-document/") + operation);
    return url;
}

QFuture<HttpResponse> CmdDocumentClient::post(const QString& operation, const QJsonObject& body, AbortFlag abort) const
{
    HttpRequest r;
    r.method = "POST";
    r.url = endpoint(baseUrl(), operation);
    r.headers.append({QByteArrayLiteral("Authorization"), authorization(m_token).toUtf8()});
    r.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.timeoutMs = kTimeoutMs;
    r.abort = std::move(abort);
    return HttpClient::send(std::move(r));
}

} // namespace zuv::server
