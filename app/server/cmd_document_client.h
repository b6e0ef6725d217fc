#pragma once

#include "app/server/api_client.h"
#include "app/server/http_client.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace zuv::server {

// The work server's CMD document runs (`/rob/reports/local/cmd-document/<operation>`: "start",
// "state", "answer"). Each call is a JSON POST of 30 s at most that a set `abort` gives up; the
// reply is given as it came, for the runner to read by its rules.
class CmdDocumentClient : public ApiClient
{
public:
    CmdDocumentClient(QString baseUrl, QString token);

    // The operation's address under the base, whose own path stays in front; an unknown operation
    // or a base that is not a plain http(s) address fails with AppError.
    static QUrl endpoint(const QString& base, const QString& operation);

    // Fails at once (AppError) where endpoint() does.
    QFuture<HttpResponse> post(const QString& operation, const QJsonObject& body, AbortFlag abort) const;

    static constexpr int kTimeoutMs = 30000;

private:
    QString m_token;
};

} // namespace zuv::server
