#pragma once

#include "app/server/api_client.h"
#include "app/server/http_client.h"

#include <QFuture>
#include <QString>

namespace zuv::server {

// Whether the API key a firm keeps for an outside service (SEF, eOtpremnica) is the firm's own
// (`/firm/service-key-status`). The reply is given as it came: the banner that asks reads it by
// its own rules and stays silent on any failure.
class ServiceKeyStatusClient : public ApiClient
{
public:
    // One trailing "/" of the server's address is dropped; the token in either form.
    ServiceKeyStatusClient(QString serverUrl, QString token);

    QFuture<HttpResponse> status(const QString& firmId, const QString& service, int timeoutMs) const;

private:
    QString m_token;
};

} // namespace zuv::server
