/*
 * Runs a server operation in two phases, a preview and then the apply, with the operator's
 * question between them. Both phases post the same body through zuvBusinessRequest, which adds the
 * session's firm and year fields and turns a bad reply into an exception. The apply carries the
 * token that the preview returned, so the order of the two calls matters. Errors are not caught
 * here and reach whoever awaits the task.
 */
#include "goods/operations/zuv_business_request.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QWidget>

namespace zuv {

namespace {

constexpr int kTimeoutMs = 120 * 1000;

// Drops trailing slashes from the base, so the path has to bring its own leading one.
QString workUrl(const AppSession& session, const QString& path)
{
    QString base = session.workServerUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + path;
}

} // namespace

QJsonObject zuvReplyObject(const server::HttpResponse& reply, int lowestOk, int highestOk)
{
    // The body is decoded before the status counts: a reply that is no object fails either way.
    const QJsonValue decoded = server::ApiClient::decode(reply.body);
    if (!decoded.isObject())
        throw server::ReplyFormatError(QStringLiteral("Odgovor servera nije JSON objekat."));
    const QJsonObject object = decoded.toObject();
    // Both bounds are inclusive. Outside them the server's detail becomes the message, or, when it
    // is missing or null, the bare status, such as HTTP 500.
    if (reply.status < lowestOk || reply.status > highestOk) {
        const QJsonValue detail = object.value(QStringLiteral("detail"));
        if (detail.isUndefined() || detail.isNull())
            throw server::ApiRequestError(QStringLiteral("HTTP ") + QString::number(reply.status));
        throw server::ApiRequestError(server::ApiClient::valueText(detail));
    }
    return object;
}

QByteArray zuvBusinessEnvelope(const AppSession& session, const QJsonObject& body)
{
    server::JsonFields fields{{QStringLiteral("firm_id"), session.firmId()}, {QStringLiteral("pos_god"), session.posGod}};
    // The two session fields stay first. A body that names one of them replaces its value in
    // place, so no key is sent twice.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() == u"firm_id")
            fields[0].second = it.value();
        else if (it.key() == u"pos_god")
            fields[1].second = it.value();
        else
            fields.append({it.key(), it.value()});
    }
    return server::orderedJson(fields);
}

// The parameters are taken by value because the coroutine outlives the call: references could
// dangle once it suspends.
QCoro::Task<QJsonObject> zuvBusinessRequest(AppSession session, QString path, QJsonObject body)
{
    server::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(workUrl(session, path));
    request.headers.append({QByteArray("Authorization"), server::ApiClient::authorization(session.token).toUtf8()});
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = zuvBusinessEnvelope(session, body);
    request.timeoutMs = kTimeoutMs;
    QFuture<server::HttpResponse> sent = server::HttpClient::send(request);
    co_await sent;
    // Any status up to 399 passes if the body is an object; 400 and above throw.
    co_return zuvReplyObject(sent.result(), 0, 399);
}

QString zuvStornoQuestion(const QJsonObject& preview)
{
    const QJsonObject doc = preview.value(QStringLiteral("document")).toObject();
    // The warehouse and number as the operator reads them, without the blanks they are stored with.
    return QStringLiteral("Formirati Storno (I) ") + server::ApiClient::valueText(doc.value(QStringLiteral("SIFOJ"))).trimmed() + u'/'
           + server::ApiClient::valueText(doc.value(QStringLiteral("BROJ"))).trimmed() + QStringLiteral(" u tekućem nalogu?\nStavki: ")
           + server::ApiClient::valueText(preview.value(QStringLiteral("count"))) + QStringLiteral("\nVezni dokument: ")
           + server::ApiClient::valueText(preview.value(QStringLiteral("reference")));
}

QString zuvOperationQuestion(const QString& title, const QJsonObject& preview)
{
    return title + QStringLiteral("\nBroj povezanih stavki/dokumenata: ") + server::ApiClient::valueText(preview.value(QStringLiteral("count")))
           + QStringLiteral(".\nPotvrdite izvršenje.");
}

QCoro::Task<std::optional<QJsonObject>> zuvTwoPhaseOperation(QWidget* context, AppSession session, QString path, QJsonObject body,
                                                             std::function<QString(const QJsonObject&)> question, bool defaultYes)
{
    // The widget may be destroyed during any wait below, which clears this pointer, so it is
    // checked after each one.
    const QPointer<QWidget> alive(context);
    body.insert(QStringLiteral("preview"), true);
    // A token left from an earlier round must not go out with a new preview.
    body.remove(QStringLiteral("preview_token"));
    const QJsonObject preview = co_await zuvBusinessRequest(session, path, body);
    if (!alive)
        co_return std::nullopt;
    auto askTask = ZuvConfirmDialog::ask(alive, question(preview), defaultYes);
    const bool yes = co_await askTask;
    if (!yes || !alive)
        co_return std::nullopt;
    body.insert(QStringLiteral("preview"), false);
    body.insert(QStringLiteral("preview_token"), preview.value(QStringLiteral("preview_token")));
    QJsonObject applied = co_await zuvBusinessRequest(session, path, body);
    // The apply has already succeeded here, so an empty answer does not prove that nothing was
    // changed.
    if (!alive)
        co_return std::nullopt;
    co_return applied;
}

} // namespace zuv
