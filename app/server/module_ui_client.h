#pragma once

#include "app/server/api_client.h"
#include "app/server/http_client.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace zuv::server {

// The module screens' own records on the work server: a module's menu bar (`/rob/ui/bar`), a
// settings group (`/rob/ui/settings`) and the firm's code-list rights (`/sifarnici/permissions`).
// The firm and year go out as the query of every call. Each call gives the reply as it came, for
// the screen to read by its own rules; a set `abort` gives the wait up.
class ModuleUiClient : public ApiClient
{
public:
    ModuleUiClient(QString baseUrl, QString firmId, QString posGod, QString token);

    QFuture<HttpResponse> bar(const QString& module, int timeoutMs, AbortFlag abort) const;
    // `body` is the bar's JSON (`revision`, `rows`).
    QFuture<HttpResponse> saveBar(const QString& module, const QByteArray& body, int timeoutMs, AbortFlag abort) const;
    QFuture<HttpResponse> codeListRights(int timeoutMs, AbortFlag abort) const;

    QFuture<HttpResponse> settings(const QString& group, int timeoutMs, AbortFlag abort) const;
    // `body` is the group's JSON (`values`, `before`).
    QFuture<HttpResponse> saveSettings(const QString& group, const QByteArray& body, int timeoutMs,
                                       AbortFlag abort) const;

private:
    ApiQuery firmQuery(const QString& key = {}, const QString& value = {}) const;
    // The menu's calls carry the JSON content type even when they send no body.
    HttpRequest menuCall(QByteArray method, const QUrl& url, int timeoutMs, AbortFlag abort) const;
    HttpRequest settingsCall(QByteArray method, const QString& group, int timeoutMs, AbortFlag abort) const;

    QString m_firmId;
    QString m_posGod;
    QString m_token;
};

} // namespace zuv::server
