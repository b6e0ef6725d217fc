#include "app/server/net_client.h"

#include "platform/zuv_on_demand.h"

namespace zuv::server {

namespace {

using Open = void (*)(std::shared_ptr<NetClient>*);

} // namespace

std::shared_ptr<NetClient> NetClient::open()
{
    static const auto open = zuvOwnModule<Open>(ZUV_MODULE_FILE, "zuvNetClientOpen");
    std::shared_ptr<NetClient> client;
    if (open)
        open(&client);
    return client;
}

QString NetClient::missingMessage()
{
    return QStringLiteral("Veza sa serverom nije moguća: nedostaje modul %1.").arg(QLatin1String(ZUV_MODULE_FILE));
}

} // namespace zuv::server
