#pragma once

// The login's services as its tests give them: every service the login's road needs, doing
// nothing, so a test replaces only those it watches.

#include "app/login/login_services.h"

namespace zuv::login_test {

inline LoginServices quietLoginServices()
{
    LoginServices services;
    services.assets.login = [](QWidget*, LoginServices::LoginAssets) -> QCoro::Task<> { co_return; };
    services.assets.firm = [](QWidget*, LoginServices::FirmAssets) -> QCoro::Task<> { co_return; };
    services.waitForSchema = [](QWidget*, QString, QString) -> QCoro::Task<> { co_return; };
    services.openSessionDatabase = [](AppSession) -> QCoro::Task<> { co_return; };
    services.openSupportDatabase = [](QString, QString, QString) -> QCoro::Task<> { co_return; };
    services.clearRegistrationState = [] {};
    services.closeSharedDatabase = [] {};
    services.session.opened = [](const AppSession&) {};
    services.session.clearing = [] {};
    services.deviceConfigLoaded = [](const ZuvZevaIni&) {};
    return services;
}

} // namespace zuv::login_test
