/*
 * Sends the financial requests of a session to its work server and turns each answer into a JSON
 * object or an AppError. Building the address and body and judging the answer are static steps
 * without network access; request() and reportGoods() join them around an HTTP exchange run
 * through runAsync and awaited. Every answer passes through replyWithFallback(), which is the one
 * place that decides what counts as success.
 */
#include "finance/code_lists/zuv_financial_api.h"

#include "app/server/http_client.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

namespace zuv {

ZuvFinancialApi::ZuvFinancialApi(AppSession session)
    : m_session(std::move(session))
{
}

QString ZuvFinancialApi::url(const QString& workServerUrl, const QString& operation)
{
    QString base = workServerUrl;
    // Removes all trailing slashes, so that joining the path, which begins with one, does not give
    // a double slash.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/sifarnici/financial/") + operation;
}

QJsonObject ZuvFinancialApi::withoutMarkers(const QJsonObject& row)
{
    QJsonObject out;
    for (auto it = row.begin(); it != row.end(); ++it) {
        // Drops keys that begin with two underscores, at the top level only; nested objects are
        // copied as they are.
        if (!it.key().startsWith(QStringLiteral("__")))
            out.insert(it.key(), it.value());
    }
    return out;
}

QJsonObject ZuvFinancialApi::body(const AppSession& session, const QString& operation, const QJsonObject& arguments)
{
    QJsonObject out = arguments;
    // Only a write carries rows to be stripped of their markers. A field that is missing or is not
    // an object, such as a null "before", is left as it was.
    if (operation == u"write") {
        for (const char* key : {"row", "before", "key", "parent"}) {
            const QJsonValue v = out.value(QLatin1String(key));
            if (v.isObject())
                out.insert(QLatin1String(key), withoutMarkers(v.toObject()));
        }
    }
    // Inserted last, so the session's firm and year replace any values the caller passed under
    // these names.
    out.insert(QStringLiteral("firm_id"), session.firmId());
    out.insert(QStringLiteral("pos_god"), session.displayPosGod());
    return out;
}

namespace {

QString queryText(const QJsonValue& v)
{
    // A string goes out bare; through the JSON path below it would get quotation marks.
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull() || v.isUndefined())
        return {};
    // Numbers, arrays and objects as their JSON text.
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// Declared ahead because goodsReply() uses it before its definition.
QJsonObject replyWithFallback(int status, const QByteArray& body, const QString& fallback);

} // namespace

QString ZuvFinancialApi::goodsUrl(const AppSession& session, const QJsonObject& query)
{
    QString base = session.displayWorkServerUrl();
    while (base.endsWith(u'/'))
        base.chop(1);
    // The reverse of body(): these are defaults, and the loop below lets the query override them,
    // the limit included.
    QJsonObject all{{"firm_id", session.firmId()}, {"pos_god", session.displayPosGod()}, {"limit", QString::number(kGoodsLimit)}};
    for (auto it = query.begin(); it != query.end(); ++it)
        all.insert(it.key(), it.value());
    QStringList items;
    // QJsonObject iterates in key order, so the same query gives the same address. Names and
    // values are encoded separately, which keeps a "&" or "=" inside a value from splitting it.
    for (auto it = all.begin(); it != all.end(); ++it)
        items.append(QString::fromUtf8(QUrl::toPercentEncoding(it.key())) + u'=' + QString::fromUtf8(QUrl::toPercentEncoding(queryText(it.value()))));
    return base + QStringLiteral("/sifarnici/list?") + items.join(u'&');
}

QJsonObject ZuvFinancialApi::goodsReply(int status, const QByteArray& body)
{
    const QJsonObject object = replyWithFallback(status, body, QStringLiteral("Greška čitanja sastavnice"));
    // A list as long as the limit may have been cut off there, so even an exact fit is refused
    // rather than reported as complete.
    if (object.value(QStringLiteral("data")).toArray().size() >= kGoodsLimit)
        throw AppError(QStringLiteral("Previše stavki sastavnice za potpun izveštaj."));
    return object;
}

QCoro::Task<QJsonObject> ZuvFinancialApi::reportGoods(QJsonObject query) const
{
    // The session is read only before the co_await; after it the coroutine works with the response
    // and static functions, not with this object.
    server::HttpRequest r;
    r.method = "GET";
    r.url = QUrl(goodsUrl(m_session, query));
    r.headers.append(qMakePair(QByteArray("Authorization"), bearerForm(m_session.token).toUtf8()));
    r.timeoutMs = kTimeoutSeconds * 1000;
    // The request is copied into the lambda, so the exchange does not depend on the coroutine's
    // frame.
    QFuture<server::HttpResponse> exchange = runAsync([r] { return server::HttpClient::perform(r); });
    const server::HttpResponse response = co_await zuvAwaited(std::move(exchange));
    QJsonObject object = goodsReply(response.status, response.body);
    co_return object;
}

QJsonObject ZuvFinancialApi::reply(int status, const QByteArray& body)
{
    return replyWithFallback(status, body, QStringLiteral("Greška šifarnika"));
}

namespace {

QJsonObject replyWithFallback(int status, const QByteArray& body, const QString& fallback)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A body that is not JSON is reported with the parser's text, whatever the status; the
    // fallback is not used for it.
    if (error.error != QJsonParseError::NoError)
        throw AppError(error.errorString());
    if (!doc.isObject())
        throw AppError(QStringLiteral("Odgovor servera nije JSON objekat"));
    const QJsonObject object = doc.object();
    // Success needs both status 200 and a boolean true in "ok". A 200 with "ok" false or missing
    // goes on to the error text below.
    if (status == 200 && object.value(QStringLiteral("ok")).toBool() && object.value(QStringLiteral("ok")).isBool())
        return object;
    const QJsonValue detail = object.value(QStringLiteral("detail"));
    // A string is taken as it is, and a missing or null detail gives way to the fallback. Anything
    // else is shown as JSON: wrapped as {"d":[1]}, it loses the five characters before the value
    // and the closing brace, which leaves [1].
    QString text = detail.isString() ? detail.toString()
                   : (detail.isUndefined() || detail.isNull())
                       ? QString()
                       : QString::fromUtf8(QJsonDocument(QJsonObject{{"d", detail}}).toJson(QJsonDocument::Compact)).mid(5).chopped(1);
    if (text.trimmed().isEmpty())
        text = fallback;
    throw AppError(text);
}

} // namespace

QCoro::Task<QJsonObject> ZuvFinancialApi::request(QString operation, QJsonObject arguments) const
{
    // As in reportGoods(), the address, headers and body are all made from the session before the
    // coroutine suspends.
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(url(m_session.displayWorkServerUrl(), operation));
    r.headers.append(qMakePair(QByteArray("Authorization"), bearerForm(m_session.token).toUtf8()));
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = QJsonDocument(body(m_session, operation, arguments)).toJson(QJsonDocument::Compact);
    r.timeoutMs = kTimeoutSeconds * 1000;
    QFuture<server::HttpResponse> exchange = runAsync([r] { return server::HttpClient::perform(r); });
    const server::HttpResponse response = co_await zuvAwaited(std::move(exchange));
    // A refused operation throws here, so the caller gets an object only when the server confirmed
    // it.
    QJsonObject object = reply(response.status, response.body);
    co_return object;
}

} // namespace zuv
