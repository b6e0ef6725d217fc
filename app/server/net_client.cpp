#include "app/server/net_client.h"

#include "app/server/http_client.h"

#include "platform/zuv_on_demand.h"

namespace zuv::server {

namespace {

// The client and the trust roots in force (HttpClient's bundle; empty: the system's alone).
using Open = void (*)(std::shared_ptr<NetClient>*, const QByteArray* roots);

} // namespace

std::shared_ptr<NetClient> NetClient::open()
{
    static const auto open = zuvOwnModule<Open>(ZUV_MODULE_FILE, "zuvNetClientOpen");
    std::shared_ptr<NetClient> client;
    // The roots a user named (ZUV_EXTRA_CA_FILE: a company's authority, the demo server's own) hold
    // for these requests as for HttpClient's, or a support session over the demo's HTTPS would fail.
    const QByteArray roots = HttpClient::caBundle();
    if (open)
        open(&client, &roots);
    return client;
}

QString NetClient::missingMessage()
{
    return QStringLiteral("Veza sa serverom nije moguća: nedostaje modul %1.").arg(QLatin1String(ZUV_MODULE_FILE));
}

} // namespace zuv::server
