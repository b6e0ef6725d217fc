/*
 * Builds the requests of the inventory count page and turns each reply into a JSON object or an
 * AppError. request() puts method, headers and address together first, runs the exchange through
 * runAsync and hands the response to acceptedReply. The POST body and the general reading of a
 * reply are FinPeriodicApi's; acceptedReply steps in before it only where the inventory has its
 * own text.
 */
#include "goods/reports/rob_inventory_api.h"

#include "app/server/http_client.h"
#include "finance/orders/fin_periodic_api.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"

#include <QJsonDocument>

namespace zuv {

RobInventoryApi::RobInventoryApi(AppSession session)
    : m_session(std::move(session))
{
}

QUrl RobInventoryApi::url(const QString& path, const QJsonObject& values, bool get) const
{
    QString base = m_session.displayWorkServerUrl();
    while (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + (get ? QStringLiteral("/rob/") : QStringLiteral("/rob/inventory/")) + path);
    if (get) {
        // Percent-encoded by hand: a "+" in a code must not reach the server as a space.
        QByteArrayList items;
        const auto add = [&items](const QString& key, const QString& value) {
            items.append(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
        };
        add(QStringLiteral("firm_id"), m_session.firmId());
        add(QStringLiteral("pos_god"), m_session.displayPosGod());
        // A QJsonObject is walked in key order, so the same values give the same query however
        // they were inserted. Text goes as it stands, booleans as true or false, numbers as their
        // variant text and null as an empty value.
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QJsonValue v = it.value();
            add(it.key(), v.isString() ? v.toString() : (v.isBool() ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                                                   : v.toVariant().toString()));
        }
        url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
    }
    return url;
}

QByteArray RobInventoryApi::body(const QJsonObject& values) const
{
    return FinPeriodicApi(m_session).body(values);
}

// The periodic processing's reading, with the inventory's own text for a refusal without `detail`.
QJsonObject RobInventoryApi::acceptedReply(int status, const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // Status 201 with `ok` true enters here, and so does an `ok` that is the text "true"; without
    // a `detail` both get the inventory's text. A reply with a `detail`, or one that is no object,
    // is left to FinPeriodicApi below.
    if (doc.isObject() && !(status == 200 && doc.object().value(u"ok") == QJsonValue(true))) {
        const QJsonValue detail = doc.object().value(u"detail");
        if (detail.isUndefined() || detail.isNull())
            throw AppError(QStringLiteral("Obrada popisa nije uspela."));
    }
    return FinPeriodicApi::acceptedReply(status, body);
}

QCoro::Task<QJsonObject> RobInventoryApi::request(QString path, QJsonObject values, bool get, server::AbortFlag abort) const
{
    server::HttpRequest r;
    r.method = get ? "GET" : "POST";
    r.headers = {{"Authorization", m_session.bearerToken().toUtf8()}, {"Content-Type", "application/json"}};
    r.timeoutMs = kTimeoutSeconds * 1000;
    r.abort = std::move(abort);
    r.url = url(path, values, get);
    if (!get)
        r.body = body(values);
    QFuture<server::HttpResponse> exchange = runAsync([r] { return server::HttpClient::perform(r); });
    const server::HttpResponse response = co_await zuvAwaited(std::move(exchange));
    // After the wait only locals and the static acceptedReply are used, so the call can end after
    // this object is gone. Reading a member here would break that.
    co_return acceptedReply(response.status, response.body);
}

} // namespace zuv
