/*
 * Looks up the factory in the server's module and wraps the server it makes.
 */
#include "app/desktop/zuv_loopback_http.h"

#include "platform/zuv_on_demand.h"

namespace zuv {

std::unique_ptr<ZuvLoopbackServer, void (*)(ZuvLoopbackServer*)> ZuvLoopbackServer::create(Handler handler)
{
    using Create = ZuvLoopbackServer* (*)(Handler);
    // Static, so the lookup runs once; a null result also stays for later calls.
    static const auto make = zuvOwnModule<Create>(ZUV_MODULE_FILE, "zuvLoopbackServerCreate");
    const auto closeLater = [](ZuvLoopbackServer* server) { server->closeLater(); };
    // The destructor is protected, so the pointer's deleter asks for closeLater() instead.
    return {make ? make(std::move(handler)) : nullptr, closeLater};
}

QString ZuvLoopbackServer::missingMessage()
{
    return QStringLiteral("nedostaje modul %1.").arg(QLatin1String(ZUV_MODULE_FILE));
}

} // namespace zuv
