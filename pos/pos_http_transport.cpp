/*
 * Sends point-of-sale calls to the work server as JSON posts and returns the reply's object.
 * Replies that cannot be used become a PosServiceError with the HTTP status and a message in
 * Serbian. PosClient ties this transport to a repository for one firm and business year.
 */
#include "pos/pos_http_transport.h"
#include "pos/pos.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <qcoro/qcorofuture.h>

namespace zuv::pos {

PosHttpTransport::PosHttpTransport(QString workServerUrl, QString token)
    : m_baseUrl(std::move(workServerUrl))
    , m_token(std::move(token))
{
    // Removes every trailing slash, since post adds its own before "auto-posting".
    while (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
}

// The arguments are taken by value: a coroutine's reference parameters could dangle once it is
// suspended.
QCoro::Task<QJsonObject> PosHttpTransport::post(QString path, QJsonObject body, std::chrono::seconds timeout)
{
    server::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_baseUrl + QStringLiteral("/auto-posting/") + path);
    request.timeoutMs = int(std::chrono::milliseconds(timeout).count());
    request.headers.append(qMakePair(QByteArray("Authorization"), server::ApiClient::authorization(m_token).toUtf8()));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const server::HttpResponse response = co_await server::HttpClient::send(request);

    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parse);
    const bool decoded = parse.error == QJsonParseError::NoError;
    // Checked before the decoding result, so a 502 with an HTML body is reported as HTTP 502 and
    // not as a malformed reply.
    if (response.status >= 400) {
        if (!decoded || !document.isObject())
            throw PosServiceError(response.status, QStringLiteral("Greška servera (HTTP %1) pri zahtevu. Pokušajte ponovo; ako se "
                                                                  "greška ponavlja, obratite se podršci.")
                                                       .arg(response.status));
        // A detail that is absent, blank or not a string ends up empty and gives the general
        // message.
        const QString detail = document.object().value(QStringLiteral("detail")).toString().trimmed();
        throw PosServiceError(response.status, detail.isEmpty() ? QStringLiteral("Zahtev nije uspeo.") : detail,
                              document.object().value(QStringLiteral("reason")).toString());
    }
    if (!decoded)
        throw PosServiceError(response.status, QStringLiteral("Server je vratio neispravan odgovor."));
    // Valid JSON can still be an array, which callers could not read as an object.
    if (!document.isObject())
        throw PosServiceError(response.status, QStringLiteral("Neispravan odgovor."));
    co_return document.object();
}

// The repository is built from *m_transport, so m_transport must stay declared before
// m_repository: members are initialised in declaration order.
PosClient::PosClient(const QString& workServerUrl, const QString& bearerToken, const QString& firmId,
                     const QString& businessYear)
    : m_transport(std::make_shared<PosHttpTransport>(workServerUrl, bearerToken))
    , m_repository(*m_transport, firmId, businessYear)
{}

} // namespace zuv::pos
