// The hooks the shell installs for the login screen.
#include "app/login/login_hooks.h"

#include "app/login/auto_logout_settings_dialog.h"

namespace zuv {

LoginHooks& LoginHooks::installed()
{
    static LoginHooks hooks = [] {
        LoginHooks made;
        made.settingsActions.insert(QStringLiteral("autoLogout"), [](QWidget* context) { showAutoLogoutSettingsDialog(context); });
        return made;
    }();
    return hooks;
}

} // namespace zuv
