#pragma once

// The point of sale as other modules use it: a client of the work server's point-of-sale service
// and the helpers that read its replies.

#include "pos/pos_repository.h"

#include <memory>

namespace zuv::pos {

// A repository over the work server's point-of-sale service, owning its transport. It may be
// moved and copied; copies share the transport.
class PosClient
{
public:
    PosClient(const QString& workServerUrl, const QString& bearerToken, const QString& firmId, const QString& businessYear);

    const PosRepository& repository() const { return m_repository; }
    QCoro::Task<QJsonObject> call(QString operation, QJsonObject arguments = {}) const
    {
        return m_repository.call(std::move(operation), std::move(arguments));
    }

private:
    std::shared_ptr<PosTransport> m_transport;
    PosRepository m_repository;
};

} // namespace zuv::pos
