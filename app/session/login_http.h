#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>

namespace zuv {

struct HttpResult
{
    int status = 0;
    QByteArray body;

    bool ok() const { return status >= 200 && status <= 299; }
    // The body as a JSON object, or none.
    std::optional<QJsonObject> object() const;
    QString text() const;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The login's requests: one client per request, aborted when the current login attempt stops;
// socket failures, time-outs, TLS failures and aborts become LoginConnectionError. The status is
// left to the caller. Plain http is refused for anything but loopback.
QCoro::Task<HttpResult> postJsonWithDiagnostics(QString url, QJsonObject body,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                                HttpHeaders headers = {});
QCoro::Task<HttpResult> getWithDiagnostics(QString url, HttpHeaders headers,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The text a screen shows for a failure: the reply's detail or message when it holds JSON, the part
// after "HTTP nnn:" otherwise, without a leading "Exception:".
QString cleanErrorMessage(const QString& text);
QString cleanErrorMessage(const std::exception_ptr& error);
// A server address as the login uses it: scheme repaired or added, no trailing slashes; empty when
// it is not a usable http(s) URL. A bare host gets https unless it is a loopback address.
QString trimRightSlash(const QString& url);
// The application letters of a reply (oper_apl, apl, applications in any case), trimmed.
QString jsonText(const QJsonObject& reply);
// The first of keys that holds a value, as trimmed text.
QString replyText(const QJsonObject& reply, std::initializer_list<const char*> keys);
bool isLoopbackUrl(const QString& url);
// A failure of the program's HTTP client (the work-server resolution, the local server's lists) as
// the login shows it: an unreachable server becomes LoginConnectionError, anything else stays.
std::exception_ptr asLoginConnectionError(std::exception_ptr failure);

} // namespace zuv
