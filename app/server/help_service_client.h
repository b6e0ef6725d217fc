#pragma once

#include "app/server/api_client.h"
#include "app/server/http_client.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>

namespace zuv::server {

// The server's help service (`/rob/reports/local/help/<action>`: "open", "save", "preview").
// The reply is given as it came, for the help screens to read by their rules.
class HelpServiceClient : public ApiClient
{
public:
    // Trailing "/" of the server's address are dropped.
    HelpServiceClient(QString serverUrl, QString token);

    // A POST with the firm and year, then the fields, as its JSON body; 90 s at most.
    QFuture<HttpResponse> post(const QString& action, const QString& firmId, const QString& posGod,
                               const QJsonObject& fields) const;

    static constexpr int kTimeoutMs = 90000;

private:
    QString m_token;
};

} // namespace zuv::server
