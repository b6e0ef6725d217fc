#pragma once

#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_remote_support.h"

namespace zuv {

// A test's session services: no child windows, nothing running beside the session, the user's
// support sessions ended on the server as the program ends them; `exit` hears the exit code.
inline AppSessionServices zuvTestSessionServices(std::function<void(int)> exit = [](int) {})
{
    AppSessionServices services;
    services.exit = std::move(exit);
    services.closeChildWindows = []() -> QCoro::Task<> { co_return; };
    services.stopSessionServices = [] {};
    services.endSupportSessions = [](QString server, QString token) { return endSupportSessions(server, token); };
    services.automaticLogout = [] {};
    services.showEmptyPage = [] {};
    return services;
}

} // namespace zuv
