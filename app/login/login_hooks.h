#pragma once

#include "app/login/login_screen.h"
#include "app/login/login_settings_menu.h"

#include <QHash>

namespace zuv {

// What the shell installs for the login screen (LoginScreen's static setters fill it): one set per
// process, read when a login or a firm opening needs it.
struct LoginHooks
{
    LoginScreen::AssetPreparation assetPreparation;
    LoginScreen::SchemaWait schemaWait;
    LoginScreen::SessionDatabaseOpener sessionDatabaseOpener;
    LoginScreen::ToolsWindow toolsWindow;
    LoginScreen::FirmChoiceTools firmChoiceTools;
    LoginScreen::SessionServices sessionServices;
    std::function<void()> registrationStateClearer;
    std::function<void(const ZuvZevaIni&)> deviceObserver;
    QString version;
    // The entries of the firm choice's "Podešavanja" supplied by other parts of the program.
    LoginSettingsMenu::Actions settingsActions;
    QHash<QString, LoginScreen::FirmListAction> firmListActions;

    static LoginHooks& installed();
};

} // namespace zuv
