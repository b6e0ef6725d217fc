#pragma once

#include "pos/pos_repository.h"

namespace zuv::pos {

// The gateway of the auto-posting service: POST <work server>/auto-posting/<operation> with the
// JSON body and the caller's bearer token, no cache and no retry. The request runs on the thread
// pool; the answer comes back on the caller's thread.
class PosHttpTransport : public PosTransport
{
public:
    PosHttpTransport(QString workServerUrl, QString token);

    QCoro::Task<QJsonObject> post(QString path, QJsonObject body, std::chrono::seconds timeout) override;

private:
    QString m_baseUrl;
    QString m_token;
};

} // namespace zuv::pos
