/*
 * Builds the requests for a module's bar, a settings group and the code-list rights, and sends
 * them through HttpClient. The public calls differ in verb, path and extra query key; `firmQuery`
 * supplies the firm and year, and `menuCall` or `settingsCall` fills in the token, limit and abort
 * flag. The saving calls add their body to the prepared request before it is sent. Nothing is kept
 * between calls, so the object's fields stay as the constructor set them.
 */
#include "app/server/module_ui_client.h"

namespace zuv::server {

namespace {

const QString kBarPath = QStringLiteral("/rob/ui/bar");
const QString kSettingsPath = QStringLiteral("/rob/ui/settings");

} // namespace

ModuleUiClient::ModuleUiClient(QString baseUrl, QString firmId, QString posGod, QString token)
    : ApiClient(std::move(baseUrl))
    , m_firmId(std::move(firmId))
    , m_posGod(std::move(posGod))
    , m_token(std::move(token))
{}

// The firm and year come first, then the optional pair: `firmQuery("module", "rob")` gives
// firm_id, pos_god and module=rob, while a call without arguments gives the first two alone. The
// test is on the key, so an empty value is still sent under its name.
ApiQuery ModuleUiClient::firmQuery(const QString& key, const QString& value) const
{
    ApiQuery query{{QStringLiteral("firm_id"), m_firmId}, {QStringLiteral("pos_god"), m_posGod}};
    if (!key.isEmpty())
        query.append({key, value});
    return query;
}

HttpRequest ModuleUiClient::menuCall(QByteArray method, const QUrl& url, int timeoutMs, AbortFlag abort) const
{
    HttpRequest call;
    call.method = std::move(method);
    call.url = url;
    call.headers = {{"Authorization", authorization(m_token).toUtf8()}, {"Content-Type", "application/json"}};
    call.timeoutMs = timeoutMs;
    call.abort = std::move(abort);
    return call;
}

QFuture<HttpResponse> ModuleUiClient::bar(const QString& module, int timeoutMs, AbortFlag abort) const
{
    return HttpClient::send(menuCall("GET", uri(kBarPath, firmQuery(QStringLiteral("module"), module)), timeoutMs,
                                     std::move(abort)));
}

QFuture<HttpResponse> ModuleUiClient::saveBar(const QString& module, const QByteArray& body, int timeoutMs,
                                              AbortFlag abort) const
{
    // Reading and saving share one address, so the verb alone tells the server which is meant.
    HttpRequest call
        = menuCall("POST", uri(kBarPath, firmQuery(QStringLiteral("module"), module)), timeoutMs, std::move(abort));
    call.body = body;
    return HttpClient::send(std::move(call));
}

QFuture<HttpResponse> ModuleUiClient::codeListRights(int timeoutMs, AbortFlag abort) const
{
    return HttpClient::send(
        menuCall("GET", uri(QStringLiteral("/sifarnici/permissions"), firmQuery()), timeoutMs, std::move(abort)));
}

// Unlike `menuCall`, this sets no content type; a call that sends a body has to add its own.
HttpRequest ModuleUiClient::settingsCall(QByteArray method, const QString& group, int timeoutMs, AbortFlag abort) const
{
    HttpRequest call;
    call.method = std::move(method);
    call.url = uri(kSettingsPath, firmQuery(QStringLiteral("group"), group));
    call.headers = {{"Authorization", authorization(m_token).toUtf8()}};
    call.timeoutMs = timeoutMs;
    call.abort = std::move(abort);
    return call;
}

QFuture<HttpResponse> ModuleUiClient::settings(const QString& group, int timeoutMs, AbortFlag abort) const
{
    return HttpClient::send(settingsCall("GET", group, timeoutMs, std::move(abort)));
}

QFuture<HttpResponse> ModuleUiClient::saveSettings(const QString& group, const QByteArray& body, int timeoutMs,
                                                   AbortFlag abort) const
{
    HttpRequest call = settingsCall("POST", group, timeoutMs, std::move(abort));
    // Appended to the list, so the Authorization header set by `settingsCall` stays.
    call.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    call.body = body;
    return HttpClient::send(std::move(call));
}

} // namespace zuv::server
