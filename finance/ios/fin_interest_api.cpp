/*
 * Turns a sub-path and values into one HTTP exchange and its reply into either an object or an
 * exception. request() merges the session's parameters with the caller's, awaits the exchange, and
 * hands status and body to replyOf(), which throws an AppError for a malformed reply and for a
 * refusal alike. Callers therefore need one catch for both.
 */
#include "finance/ios/fin_interest_api.h"

#include "app/server/http_client.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace zuv {

FinInterestApi::FinInterestApi(AppSession session)
    : m_session(std::move(session))
{
}

QJsonObject FinInterestApi::replyOf(int status, const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Odgovor servera nije JSON: ") + error.errorString());
    if (!doc.isObject())
        throw AppError(QStringLiteral("HTTP %1").arg(status));
    const QJsonObject o = doc.object();
    if (status < 400 && o.value(QStringLiteral("ok")).toBool())
        return o;
    // The first text that is not blank wins: a blank `detail` with the `message` "Zaključano"
    // throws "Zaključano". A status below 400 without `ok` true ends here too.
    for (const char* key : {"detail", "message"}) {
        const QString t = o.value(QLatin1StringView(key)).toString().trimmed();
        if (!t.isEmpty())
            throw AppError(t);
    }
    throw AppError(QStringLiteral("HTTP %1").arg(status));
}

QCoro::Task<QJsonObject> FinInterestApi::request(QString subPath, bool post, QJsonObject values) const
{
    // Trailing slashes go first, or the joined path would hold a doubled one.
    QString base = m_session.workServerUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    QJsonObject parameters{{"firm_id", m_session.firmId()}, {"pos_god", m_session.posGod}};
    // insert() replaces, so a caller's own `firm_id` or `pos_god` would win over the session's.
    for (auto it = values.begin(); it != values.end(); ++it)
        parameters.insert(it.key(), it.value());
    server::HttpRequest r;
    r.headers = {{QByteArray("Authorization"), m_session.bearerToken().toUtf8()}, {QByteArray("Content-Type"), QByteArray("application/json")}};
    QUrl url(base + QStringLiteral("/fin/kamate") + subPath);
    if (post) {
        r.method = "POST";
        r.body = QJsonDocument(parameters).toJson(QJsonDocument::Compact);
        r.timeoutMs = 90000;
    } else {
        r.method = "GET";
        QUrlQuery q;
        for (auto it = parameters.begin(); it != parameters.end(); ++it) {
            const QJsonValue v = it.value();
            const QString text = v.isString() ? v.toString() : v.isDouble() ? v.toVariant().toString() : v.isBool() ? (v.toBool() ? "true" : "false") : QString();
            // Encoded beforehand because QUrlQuery leaves a plain "+" as it stands, and form
            // decoding reads that as a blank.
            q.addQueryItem(it.key(), QString::fromUtf8(QUrl::toPercentEncoding(text)));
        }
        url.setQuery(q.toString(QUrl::FullyEncoded), QUrl::StrictMode);
        r.timeoutMs = 60000;
    }
    r.url = url;
    QFuture<server::HttpResponse> exchange = runAsync([r] { return server::HttpClient::perform(r); });
    const server::HttpResponse response = co_await zuvAwaited(std::move(exchange));
    QJsonObject reply = replyOf(response.status, response.body);
    co_return reply;
}

} // namespace zuv
