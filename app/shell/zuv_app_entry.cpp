#include "app/shell/zuv_app_entry.h"

#include "app/session/app_session_lifecycle.h"
#include "app/session/login_screen.h"
#include "app/shell/assets/zuv_asset_trust.h"
#include "app/shell/zuv_diagnostics_log.h"
#include "app/shell/zuv_root_view.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace zuv {

void zuvAppMain(const ZuvHostContext& context)
{
    ZuvDiagnosticsLog::install();
    QCoreApplication::setApplicationName(QStringLiteral("ZUV-WEB"));
    LoginScreen::setVersion(QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral(ZUV_APP_VERSION)
                                                                           : QCoreApplication::applicationVersion());
    // The device configuration names the authority whose key signs this device's asset manifests.
    LoginScreen::setDeviceConfigObserver([](const ZuvZevaIni& ini) {
        assets::setCentralAssetKey(assets::decodeAssetKey(ini.assetAuthorityKey));
    });

    if (context.arguments.contains(QStringLiteral("--zuv-child-window"))) {
        // This build has no child-window coupling yet: a child that cannot couple ends with code 1
        // before any window shows.
        QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
        return;
    }
    if (context.arguments.contains(QStringLiteral("--support-session"))) {
        auto* failure = new QLabel(QStringLiteral("Podrška nije pokrenuta: daljinska podrška nije dostupna u ovoj verziji."));
        failure->setAlignment(Qt::AlignCenter);
        context.setContent(failure);
        return;
    }
    if (context.window)
        context.window->setWindowTitle(LoginScreen::serverWindowTitle(centralServerUrl()));
    auto* root = new ZuvRootView(context.window);
    context.setContent(root);
    root->showLogin();
}

} // namespace zuv
