#pragma once

#include "app/server/api_client.h"
#include "app/server/http_client.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace zuv::server {

// The look-ups of report parameters at the work server (partners, articles, orders and the like):
// one call at a path the caller names, the query in its order, a JSON body for any method but
// GET. The reply is given as it came, for the look-up to read by its rules.
class LookupClient : public ApiClient
{
public:
    // Trailing "/" of the server's address are dropped.
    LookupClient(QString serverUrl, QString token);

    QFuture<HttpResponse> call(const QByteArray& method, const QString& path, const QList<std::pair<QString, QString>>& query,
                               const QJsonObject& body, int timeoutMs) const;

private:
    QString m_token;
};

} // namespace zuv::server
