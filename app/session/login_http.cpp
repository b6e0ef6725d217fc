/*
 * Sends the login's requests and tidies the addresses and texts around them. A GET or POST becomes
 * one description handed to a shared coroutine, which ties the transfer to the running login
 * attempt, so that stopping the attempt aborts it. A reply with an HTTP status is returned as a
 * result, whatever the status; a transfer without one becomes a connection error. Failures of the
 * program's other HTTP client are converted to that same error type, so both paths can be shown
 * alike.
 */
#include "app/session/login_http.h"

#include "app/session/login_attempt.h"
#include "app/session/login_connection_error.h"
#include "app/server/http_client.h"
#include "app/server/net_client.h"
#include "platform/zuv_json_number.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace zuv {
namespace {

bool loopbackHost(const QString& host) { return server::HttpClient::isLoopbackHost(host); }

// Client is the cause for what fits no other group. The error class may still find a TLS or name
// lookup failure in the text.
LoginConnectionError::Cause causeOf(server::NetReply::Failure failure)
{
    using Failure = server::NetReply::Failure;
    switch (failure) {
    case Failure::Timeout: return LoginConnectionError::Cause::Timeout;
    case Failure::Tls: return LoginConnectionError::Cause::Tls;
    case Failure::Socket: return LoginConnectionError::Cause::Socket;
    case Failure::None:
    case Failure::Other: break;
    }
    return LoginConnectionError::Cause::Client;
}

struct Request
{
    QByteArray method;
    QString url;
    QByteArray body;
    std::chrono::milliseconds timeout;
    HttpHeaders headers;
};

// Takes its description by value: the callers return the task at once and their local copy is gone
// while the transfer still runs, so the coroutine has to own the data.
QCoro::Task<HttpResult> send(Request spec)
{
    const QByteArray method = spec.method;
    const QString url = spec.url;
    const QByteArray body = spec.body;
    const std::chrono::milliseconds timeout = spec.timeout;
    const HttpHeaders headers = spec.headers;
    LoginAttempt* attempt = LoginAttempt::current();
    // The attempt may be destroyed while the transfer is awaited; the guarded pointer then turns
    // null and the untrack below is skipped.
    QPointer<LoginAttempt> guard(attempt);
    if (attempt)
        attempt->check();
    const QUrl target(url);
    // Only an explicit http scheme is tested. An address without a scheme, such as "/x", goes on
    // to the client and fails there.
    if (target.scheme() == QLatin1String("http") && !loopbackHost(target.host()))
        throw AppError(QStringLiteral("Nebezbedna adresa servera (http) je dozvoljena samo za ovaj računar: ") + target.host());

    const std::shared_ptr<server::NetClient> client = server::NetClient::open();
    if (!client)
        throw AppError(server::NetClient::missingMessage());
    server::NetRequest request;
    request.method = method;
    request.url = target;
    request.headers = headers;
    request.body = body;
    request.transferTimeoutMs = int(timeout.count());
    request.manualRedirects = true;
    const std::shared_ptr<server::NetTransfer> transfer = client->start(request);
    bool aborted = false;
    // Aborting the transfer finishes it at once and resumes this coroutine inside abort(), which
    // may end it there: the stop holds the transfer until abort() returns.
    const int tracked = attempt ? attempt->track([pending = std::weak_ptr(transfer), &aborted] {
        // Has to be set before abort(), which resumes the coroutine on the spot: the code after
        // co_await reads this flag, and the variable itself may be gone once abort() returns.
        aborted = true;
        if (const std::shared_ptr<server::NetTransfer> held = pending.lock())
            held->abort();
    }) : 0;

    server::NetTransfer::Finished finished = transfer->finished();
    const server::NetReply reply = co_await finished;

    // After a stop the id is no longer in the map and the erase does nothing. After a normal
    // finish it removes the action, whose reference to the local flag must not outlive this
    // coroutine.
    if (guard)
        guard->untrack(tracked);
    // Only a missing status is a failure here; a reply with status 500 goes back to the caller as
    // a result.
    if (!reply.status) {
        const auto cause = aborted ? LoginConnectionError::Cause::Client : causeOf(reply.failure);
        // The network layer names no system error here; the address is the one asked for.
        LoginConnectionError::Socket socket;
        // The port is added only when the URL names one: "localhost:8710" for an explicit port,
        // the bare host otherwise.
        if (cause == LoginConnectionError::Cause::Socket && !target.host().isEmpty())
            socket.address = target.host() + (target.port() > 0 ? u':' + QString::number(target.port()) : QString());
        throw LoginConnectionError(target, cause, reply.errorName, reply.errorText, socket);
    }
    HttpResult result{*reply.status, reply.body};
    co_return result;
}

} // namespace

// Empty for a body that is not valid JSON and also for valid JSON that is not an object, such as
// an array.
std::optional<QJsonObject> HttpResult::object() const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString HttpResult::text() const { return QString::fromUtf8(body); }

QCoro::Task<HttpResult> postJsonWithDiagnostics(QString url, QJsonObject body, std::chrono::milliseconds timeout,
                                                HttpHeaders headers)
{
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    const Request spec{QByteArray("POST"), url, QJsonDocument(body).toJson(QJsonDocument::Compact), timeout, headers};
    return send(spec);
}

QCoro::Task<HttpResult> getWithDiagnostics(QString url, HttpHeaders headers, std::chrono::milliseconds timeout)
{
    const Request spec{QByteArray("GET"), url, QByteArray(), timeout, headers};
    return send(spec);
}

// Peels a raw error down to its readable part: first the "Exception:" prefix, then a JSON object
// starting at the first brace, then an "HTTP nnn:" prefix. If a step finds nothing usable the next
// one gets the text, and in the end the trimmed text itself is returned.
QString cleanErrorMessage(const QString& raw)
{
    QString text = raw.trimmed();
    if (text.startsWith(QLatin1String("Exception:")))
        text = text.mid(10).trimmed();
    const qsizetype brace = text.indexOf(QLatin1Char('{'));
    if (brace >= 0) {
        // Everything from the brace to the end must be one JSON object; with words after it the
        // parse fails and the text is treated as plain.
        const QJsonDocument doc = QJsonDocument::fromJson(text.mid(brace).trimmed().toUtf8());
        if (doc.isObject()) {
            for (const char* key : {"detail", "Detail", "DETAIL", "message", "Message", "MESSAGE"}) {
                const QJsonValue v = doc.object().value(QLatin1String(key));
                if (v.isUndefined())
                    continue;
                const QString value = v.isString() ? v.toString().trimmed() : QString();
                if (!value.isEmpty())
                    return value;
                // The first key present decides. If "detail" is there but empty or not a string,
                // "message" is not tried and the search falls through to the prefix step.
                break;
            }
        }
    }
    // The space in the prefix keeps a text that begins with an address, "http:" and slashes, from
    // being cut at its colon.
    if (text.startsWith(QLatin1String("http "), Qt::CaseInsensitive)) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            const QString after = text.mid(colon + 1).trimmed();
            if (!after.isEmpty())
                return after;
        }
    }
    return text;
}

// The pointer must hold an exception. One that is neither an AppError nor a std::exception is not
// caught and leaves this function.
QString cleanErrorMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return cleanErrorMessage(e.message());
    } catch (const std::exception& e) {
        return cleanErrorMessage(QString::fromUtf8(e.what()));
    }
}

// Normalises a typed server address and returns an empty string when no valid host is left.
// Despite the name it also turns backslashes into slashes, repairs a scheme with one slash and
// adds a missing scheme.
QString trimRightSlash(const QString& input)
{
    QString text = input.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.isEmpty())
        return {};
    const QString lower = text.toLower();
    auto stripLeading = [](QString rest) {
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return rest;
    };
    // Catches a scheme followed by a single slash: "http:/" is 6 characters and "https:/" 7, and
    // further slashes after them are dropped before the full prefix is put back.
    if (lower.startsWith(QLatin1String("http:/")) && !lower.startsWith(QLatin1String("http://")))
        text = QStringLiteral("http://") + stripLeading(text.mid(6));
    else if (lower.startsWith(QLatin1String("https:/")) && !lower.startsWith(QLatin1String("https://")))
        text = QStringLiteral("https://") + stripLeading(text.mid(7));
    else if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))) {
        // The temporary scheme is there only so that QUrl parses "localhost:8710" as host and
        // port; the host then decides between http and https.
        const QString host = QUrl(QStringLiteral("http://") + text).host();
        text = (loopbackHost(host) ? QStringLiteral("http://") : QStringLiteral("https://")) + text;
    }
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://")) + 3;
    while (text.size() > schemeEnd && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return text;
}

// Keys are tried in order of preference, each first in its exact spelling and then in any case.
// Empty values and values that are neither text nor number are passed over, so an empty "oper_apl"
// gives way to a filled "apl".
QString jsonText(const QJsonObject& reply)
{
    auto textOf = [](const QJsonValue& v) {
        if (v.isString())
            return v.toString().trimmed();
        if (v.isDouble())
            return zuvJsonNumberText(v.toDouble());
        return QString();
    };
    for (const char* key : {"oper_apl", "OPER_APL", "apl", "APL", "applications", "APPLICATIONS"}) {
        const QString exact = textOf(reply.value(QLatin1String(key)));
        if (!exact.isEmpty())
            return exact;
        for (auto it = reply.constBegin(); it != reply.constEnd(); ++it) {
            if (it.key().compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                const QString value = textOf(it.value());
                if (!value.isEmpty())
                    return value;
            }
        }
    }
    return {};
}

// Takes the first key that holds text, a number or a boolean. Unlike jsonText it matches the case
// exactly and accepts an empty string as the answer; null, arrays, objects and absent keys lead on
// to the next key.
QString replyText(const QJsonObject& reply, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue v = reply.value(QLatin1String(key));
        if (v.isString())
            return v.toString().trimmed();
        if (v.isDouble())
            return zuvJsonNumberText(v.toDouble());
        if (v.isBool())
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return {};
}

bool isLoopbackUrl(const QString& url) { return loopbackHost(QUrl(url).host()); }

// Needs a pointer that holds an exception, because the only way to learn its type is to rethrow
// it.
std::exception_ptr asLoginConnectionError(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const server::HttpError& e) {
        using Kind = server::HttpError::Kind;
        // Stays empty for the kinds that do not mean an unreachable server, and the original
        // failure is then returned unchanged.
        std::optional<LoginConnectionError::Cause> cause;
        QString type;
        switch (e.kind()) {
        case Kind::Timeout: cause = LoginConnectionError::Cause::Timeout; type = QStringLiteral("TimeoutError"); break;
        case Kind::Tls: cause = LoginConnectionError::Cause::Tls; type = QStringLiteral("TlsError"); break;
        case Kind::Connection:
        case Kind::NameLookup: cause = LoginConnectionError::Cause::Socket; type = QStringLiteral("SocketError"); break;
        case Kind::Aborted: cause = LoginConnectionError::Cause::Client; type = QStringLiteral("ClientError"); break;
        case Kind::Insecure:
        case Kind::TooLarge:
        case Kind::LocalFile:
        case Kind::Other: break;
        }
        QString text = e.detail().isEmpty() ? e.message() : e.detail();
        // The connection error has no field for a failed lookup and recognises it by phrase. With
        // no detail, the client's general message would make it look like a refused connection.
        if (e.kind() == Kind::NameLookup && e.detail().isEmpty())
            text = QStringLiteral("Could not resolve host: ") + e.url().host(); // the text the kind is read from
        if (cause)
            return std::make_exception_ptr(LoginConnectionError(e.url(), *cause, type, text, {e.address(), e.osError()}));
    } catch (...) {
        // a failure of another type keeps the form it came in (returned below)
    }
    return failure;
}

} // namespace zuv
