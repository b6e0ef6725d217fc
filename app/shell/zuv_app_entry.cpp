#include "app/shell/zuv_app_entry.h"

#include "app/session/app_session_lifecycle.h"
#include "app/session/login_screen.h"
#include "app/session/zuv_device_config.h"
#include "app/session/zuv_remote_support.h"
#include "app/shell/assets/zuv_asset_store.h"
#include "app/shell/assets/zuv_asset_trust.h"
#include "platform/app_error.h"
#include "platform/zuv_standard_paths.h"
#include "app/shell/app_appearance_controller.h"
#include "app/shell/app_appearance_theme.h"
#include "app/shell/app_display_scale.h"
#include "app/shell/app_window_preferences.h"
#include "app/shell/zuv_diagnostics_log.h"
#include "app/shell/zuv_root_view.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zuv {

void zuvPrepareAppearance(QWidget* window, bool childWindow)
{
    // The first frame already has the user's appearance. A store that cannot be read or migrated
    // leaves the defaults in force and is noted in the diagnostics log.
    try {
        AppAppearanceController::instance().load();
    } catch (const std::exception& e) {
        ZuvDiagnosticsLog::write(QStringLiteral("Appearance: ") + QString::fromUtf8(e.what()));
    }
    AppAppearanceController::installIntoScreens();
    AppAppearanceTheme::install();
    AppWindowPreferences::setWindow(window);
    zuvDesiredDesktopWindowSize().setValue(childWindow ? QSize(1100, 760) : QSize(480, 680));
}

namespace {

// A remote-support process: the launch line arrives on standard input; the support session it
// names is activated and the login screen opens in support mode for the customer's firm choice.
void startSupportSession(const ZuvHostContext& context)
{
    auto* root = new ZuvRootView(context.window);
    context.setContent(root);
    [](QPointer<ZuvRootView> view) -> QCoro::Task<> {
        QString failure;
        try {
            QCoro::Task<AppSession> reading = readSupportLaunch();
            const AppSession session = co_await reading;
            AppSessionLifecycle::activate(session);
            if (view)
                view->showLogin(session);
            co_return;
        } catch (const AppError& error) {
            failure = error.message();
        }
        if (!view)
            co_return;
        auto* label = new QLabel(QStringLiteral("Podrška nije pokrenuta: ") + failure, view);
        label->setObjectName(QStringLiteral("supportLaunchFailure"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setGeometry(view->rect());
        label->show();
    }(QPointer<ZuvRootView>(root));
}

} // namespace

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

    // Opening a firm brings its signed asset tree in step with the server first; a tree that does
    // not verify keeps the firm closed.
    LoginScreen::setAssetPreparation([](QWidget*, AppSession session, bool) -> QCoro::Task<> {
        assets::ZuvAssetStore::Config config;
        config.identity.server = session.displayWorkServerUrl();
        config.identity.user = session.userId;
        config.identity.oper = session.operId;
        for (const AppFirmAccess& firm : session.accessibleFirms)
            config.identity.allowedFirms.append(firm.firmId);
        config.token = session.token;
        const QString iniFolder = QFileInfo(ZuvDeviceConfig::activeIniPath()).path();
        config.aplRoot = iniFolder + QStringLiteral("/ZUV/ZUVSQL/APL");
        config.supportFolder = paths::localAppData() + QStringLiteral("/ZUVWEB");
        assets::ZuvAssetStore store(config);
        QCoro::Task<> synchronising = store.synchronize();
        co_await synchronising;
    });

    const bool child = context.arguments.contains(QStringLiteral("--zuv-child-window"));
    zuvPrepareAppearance(context.window, child);

    if (child) {
        // Child windows start through zuvChildWindowMain (the host routes them there); a child
        // argument that reaches this entry cannot couple and ends with code 1 before any window shows.
        QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
        return;
    }
    if (context.arguments.contains(QStringLiteral("--support-session"))) {
        startSupportSession(context);
        return;
    }
    if (context.window)
        context.window->setWindowTitle(LoginScreen::serverWindowTitle(centralServerUrl()));
    auto* root = new ZuvRootView(context.window);
    context.setContent(root);
    root->showLogin();
}

} // namespace zuv
