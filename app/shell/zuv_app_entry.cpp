#include "app/shell/zuv_app_entry.h"

#include "admin/company/external_links_dialog.h"
#include "admin/company/firm_basic_data_panel.h"
#include "admin/company/firm_customer_api.h"
#include "admin/console/supervisor_firm_dialog.h"
#include "admin/console/operator_profile_dialog.h"
#include "admin/console/supervisor_apps_dialog.h"
#include "admin/databases/storage_usage_dialog.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/session/app_session_lifecycle.h"
#include "app/login/login_screen.h"
#include "app/session/zuv_device_config.h"
#include "app/shell/zuv_child_window_process.h"
#include "app/session/zuv_remote_support.h"
#include "erac/window/erac_home_page.h"
#include "mail/dialogs/email_settings_group.h"
#include "app/desktop/app_appearance_controller.h"
#include "app/desktop/app_appearance_theme.h"
#include "app/shell/app_display_scale.h"
#include "app/shell/app_window_preferences.h"
#include "app/assets/zuv_asset_sync.h"
#include "app/assets/zuv_asset_trust.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/shell/zuv_app_font.h"
#include "app/shell/zuv_asset_check_dialog.h"
#include "app/shell/app_update_service.h"
#include "app/shell/zuv_diagnostics_log.h"
#include "app/shell/zuv_root_view.h"
#include "app/shell/zuv_startup_status.h"
#include "app/shell/zuv_tools_overlay.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/screens/zuv_document_preview_settings.h"
#include "reports/screens/zuv_reports_menu.h"
#include "platform/app_error.h"
#include "ui/widgets/zuv_tool_tips.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "platform/zuv_standard_paths.h"
#include "app/shell/zuv_help_install.h"
#include "app/shell/zuv_window_services.h"
#include "ui/help/zuv_help.h"
#include "tools/alati_home_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroFuture>
#include <QLibraryInfo>
#include <QTranslator>

namespace zuv {

void zuvInstallQtTranslations()
{
    static QTranslator* installed = nullptr;
    if (installed || !QCoreApplication::instance())
        return;
    // The toolkit's own dialogs (print, file choosers, message boxes) speak the user's language:
    // Serbian where the toolkit has it, else Croatian, the closest it ships; English otherwise.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& language : zuvQtTranslationLanguages()) {
        if (translator->load(QStringLiteral("qtbase_") + language, folder)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return;
        }
    }
    translator->deleteLater();
}

QStringList zuvQtTranslationLanguages()
{
    return {QStringLiteral("sr_Latn_RS"), QStringLiteral("sr_Latn"), QStringLiteral("sr"), QStringLiteral("hr")};
}

void zuvPrepareAppearance(bool childWindow)
{
    zuvInstallQtTranslations();
    // The first frame already has the user's appearance. A store that cannot be read or migrated
    // leaves the defaults in force and is noted in the diagnostics log.
    try {
        AppAppearanceController::instance().load();
    } catch (const std::exception& e) {
        ZuvDiagnosticsLog::write(QStringLiteral("Appearance: ") + QString::fromUtf8(e.what()));
    }
    // The default font names its face, so the first window's texts load only the faces they show.
    zuvAwaitFontConfiguration();
    if (!AppAppearanceController::instance().fontFamily())
        zuvUseConcreteAppFontFamily();
    AppAppearanceController::installIntoScreens();
    // Tooltips wake after 450 ms, stay 8 s and wrap at 245 px everywhere; before the theme, whose
    // style sheet then wraps the tooltips' style.
    ZuvToolTips::install(ZuvToolTips::kApplication);
    AppAppearanceTheme::install();
    ZuvWidgetRules::ensureInstalled();
    zuvDesiredDesktopWindowSize().setValue(childWindow ? QSize(1100, 760) : QSize(480, 680));
}

void zuvPrepareLoginWindow(QWidget* window)
{
    // The first frame already has the login's own size, fixed and centred: the window never shows
    // at the host's default size and then shrinks.
    const QSize fitted = zuvFitWindow(zuvStartupDesignSize(false));
    window->setMinimumSize(fitted);
    window->setMaximumSize(fitted);
    window->resize(fitted);
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(fitted.width() / 2, fitted.height() / 2));
}

namespace {

// A support session works in local files of its own (its namespace), apart from the customer's.
SupportDatabaseOpener zuvSupportDatabaseOpener()
{
    return [](QString sessionNamespace, QString firmId, QString year) -> QCoro::Task<> {
        LocalDb::instance().setSessionNamespace(sessionNamespace);
        if (firmId.isEmpty())
            co_return;
        QFuture<void> opening = LocalDb::instance().init(firmId, year);
        co_await opening;
        opening.waitForFinished(); // rethrows the failure of the opening
        SifarnikRepository::resetRam();
    };
}

// A remote-support process: the launch line arrives on standard input; the support session it
// names is activated and the login screen opens in support mode for the customer's firm choice.
// A launch that fails leaves only its reason in the window: no root view, no login, no session.
QCoro::Task<> startSupportSession(QPointer<QWidget> window, std::function<void(QWidget*)> setContent,
                                  std::function<void(int)> exit, ZuvRootViewOptions options)
{
    QString failure;
    try {
        // The firm's signed files are checked by the key this workstation's device file names, as
        // after a sign-in: without it no manifest verifies.
        zuvTrustTheDevicesAssetAuthority(ZuvDeviceConfig::iniFile());
        QCoro::Task<AppSession> reading = readSupportLaunch(zuvSupportDatabaseOpener());
        const AppSession session = co_await reading;
        AppSessionLifecycle::activate(session);
        if (!window)
            co_return;
        // The support session's window can be resized.
        window->setMaximumSize(10000, 10000);
        window->setMinimumSize(640, 600);
        window->resize(900, 760);
        auto* root = new ZuvRootView(window, zuvAppSessionServices(std::move(exit)), window, options);
        setContent(root);
        root->showLogin(session);
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what()); // an AppError's what() is its text
    }
    if (!window)
        co_return;
    // The reason alone stays; its window may be resized to read it.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto* label = new QLabel(QStringLiteral("Podrška nije pokrenuta: ") + failure);
    label->setObjectName(QStringLiteral("supportLaunchFailure"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setContent(label);
}

} // namespace

std::optional<assets::ZuvAssetRoots> zuvInstallationRoots(const QString& iniFile)
{
    const std::optional<QString> apl = zuvAplDirectory(iniFile, true, true);
    if (!apl)
        return std::nullopt;
    const QHash<QString, QString> folders = zuvAssetDirectories(iniFile, *apl);
    assets::ZuvAssetRoots roots;
    roots.apl = *apl;
    roots.sys = folders.value(QStringLiteral("SYS"));
    roots.doc = folders.value(QStringLiteral("DOC"));
    roots.transfer = folders.value(QStringLiteral("TRANSFER"));
    roots.templ = folders.value(QStringLiteral("TEMPLATE"));
    return roots;
}

std::shared_ptr<assets::ZuvAssetSync> makeZuvAssetSync()
{
    assets::ZuvAssetSync::Environment environment;
    environment.installation = [] { return zuvInstallationRoots(zuvIniFile(ZuvDeviceConfig::activeIniPath())); };
    environment.supportFolder = paths::localAppData() + QStringLiteral("/ZUVWEB");
    environment.dialog = [](QWidget* screen, const QString& title) { return makeZuvAssetCheckDialog(screen, title); };
    return std::make_shared<assets::ZuvAssetSync>(std::move(environment));
}

namespace {

// A login brings the common signed tree in step; opening a firm brings the firm's own files and
// hands its BASE_SQL.INI to the local database. A tree that does not verify keeps the login or
// the firm closed.
QCoro::Task<> prepareLoginAssets(std::shared_ptr<assets::ZuvAssetSync> sync, QWidget* screen, LoginServices::LoginAssets a)
{
    QCoro::Task<> preparing = sync->prepareLogin(screen, a.allowedFirms, a.oper, a.server, a.token, a.user);
    co_await preparing;
}

QCoro::Task<> prepareFirmAssets(std::shared_ptr<assets::ZuvAssetSync> sync, QWidget* screen, LoginServices::FirmAssets a)
{
    QCoro::Task<> preparing = sync->prepareFirm(screen, a.dataIdentity, a.firmId, a.oper, a.registrationId, a.server, a.token, a.user);
    co_await preparing;
    QCoro::Task<> activating = sync->activateFirm(a.server, a.token, a.firmId);
    co_await activating;
}

LoginServices::Assets loginAssetPreparation(std::shared_ptr<assets::ZuvAssetSync> sync)
{
    LoginServices::Assets assets;
    assets.login = [sync](QWidget* screen, LoginServices::LoginAssets a) { return prepareLoginAssets(sync, screen, std::move(a)); };
    assets.firm = [sync](QWidget* screen, LoginServices::FirmAssets a) { return prepareFirmAssets(sync, screen, std::move(a)); };
    return assets;
}

// The supervisor console's parts that other subsystems build.
admin::SupervisorConsoleServices supervisorConsoleServices()
{
    admin::SupervisorConsoleServices services;
    // "Eksterni operateri i pristupi": the main window is maximised while the dialog is open and
    // restored after it.
    services.externalLinks = [](QWidget* context, QString serverUrl, QString token, QString userId) -> QCoro::Task<bool> {
        return AppWindowPreferences::runWithMaximizedWindow<bool>(AppWindowPreferences::requireWindowOf(context), [=]() -> QCoro::Task<bool> {
            return admin::showExternalLinksDialog(context, serverUrl, token, userId, QStringLiteral("00"));
        });
    };
    // The firm dialog's tabs "API - za druge aplikacije" and "Osnovni podaci".
    services.firmTabs = admin::supervisorFirmTabs();
    return services;
}

// The entries of the firm choice's "Podešavanja" that other parts of the program own.
void addLoginSettingsEntries(LoginServices& services)
{
    // The document preview setting and the e-mail settings work on the login's own session.
    services.sessionActions.insert(QStringLiteral("preview"), [](QWidget* context, const AppSession& session) {
        QCoro::Task<void> showing = showDocumentPreviewSettings(context, zuvDesktopSession(session));
        Q_UNUSED(showing);
    });
    services.sessionActions.insert(QStringLiteral("email"), [](QWidget* context, const AppSession& session) {
        QCoro::Task<void> showing = mail::showEmailSettingsGroup(context, zuvDesktopSession(session));
        Q_UNUSED(showing);
    });
    // Wide views below the shell (the storage of all firms) keep the main window maximised.
    // The supervisor console (offered to "00" only) and "Moj nalog" work on the login's server and token.
    const admin::SupervisorConsoleServices supervisor = supervisorConsoleServices();
    services.sessionActions.insert(QStringLiteral("supervisor"), [supervisor](QWidget* context, const AppSession& session) {
        const std::function<QCoro::Task<std::optional<bool>>()> console = [context, session, supervisor] {
            return admin::showSupervisorAppsDialog(context, session.masterServerUrl, session.token, session.userId, supervisor);
        };
        QCoro::Task<std::optional<bool>> showing = AppWindowPreferences::runWithMaximizedWindow(AppWindowPreferences::requireWindowOf(context), console);
        Q_UNUSED(showing);
    });
    services.sessionActions.insert(QStringLiteral("account"), [](QWidget* context, const AppSession& session) {
        QCoro::Task<bool> showing =
            admin::showOperatorProfileDialog(context, session.masterServerUrl, session.token, session.userId, session.operId);
        Q_UNUSED(showing);
    });
    // "Zauzeće prostora": the storage of the login's firms, on its server and token, before a firm is open.
    services.firmListActions.insert(QStringLiteral("storage"), [](QWidget* context, QString url, QString token, QList<UserFirm> firms) {
        QList<admin::StorageUsageFirm> offered;
        for (const UserFirm& f : firms)
            offered.append({f.firmId, f.name});
        QCoro::Task<> showing = admin::showStorageUsageDialog(url, context, offered, token);
        Q_UNUSED(showing);
    });
}

} // namespace

LoginServices zuvLoginServices(std::shared_ptr<assets::ZuvAssetSync> sync)
{
    assets::ZuvAssetSync::required(sync);
    LoginServices services;
    services.assets = loginAssetPreparation(sync);
    services.waitForSchema = [](QWidget* context, QString url, QString token) { return waitForSchemaServerAtLogin(context, url, token); };
    // The session's local database is open before anything of the firm's work reads it (the
    // start-up checks read the local code lists).
    services.openSessionDatabase = [](AppSession session) -> QCoro::Task<> {
        QFuture<void> opening = LocalDb::instance().initForSession(session);
        co_await opening;
        opening.waitForFinished(); // rethrows the failure of the opening
    };
    services.openSupportDatabase = zuvSupportDatabaseOpener();
    services.clearRegistrationState = [sync] {
        // The namespace may only change with no file open, so the close is waited for.
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().setSessionNamespace(QString());
        SifarnikRepository::resetRam();
        sync->clearSession();
    };
    services.closeSharedDatabase = [] { LocalDb::instance().close().waitForFinished(); };
    services.session.opened = [](const AppSession& session) {
        QCoro::Task<void> starting = startEracSessionReplication(session);
        Q_UNUSED(starting); // runs beside the screens
    };
    services.session.clearing = [] { stopEracSessionReplication(); };
    // The device configuration names the authority whose key signs this device's asset manifests.
    services.deviceConfigLoaded = [](const ZuvZevaIni& ini) { assets::setCentralAssetKey(assets::decodeAssetKey(ini.assetAuthorityKey)); };
    // The header's version is the one the updates compare, without the build number; a version
    // that cannot be read leaves "ver." alone and says why in the log.
    try {
        services.version = AppUpdateService::readZuvWebVersion();
    } catch (const AppError& e) {
        ZuvDiagnosticsLog::write(QStringLiteral("Ne mogu da pročitam verziju aplikacije: ") + e.message());
    }
    // "Alati" of the firm choice: the tools that need only the central server and the login.
    services.toolsWindow = [](QWidget* context, QString centralUrl, QString token, QString userId) {
        return showAlatiHomePage(context, std::move(centralUrl), std::move(token), std::move(userId));
    };
    services.firmChoiceTools = [](std::function<QCoro::Task<>()> beforeTool, std::function<QCoro::Task<>()> afterTool) {
        return AlatiGlobalController::showForFirmChoice(std::move(beforeTool), std::move(afterTool));
    };
    addLoginSettingsEntries(services);
    return services;
}

void zuvAppMain(const ZuvHostContext& context)
{
    ZuvDiagnosticsLog::install();
    QCoreApplication::setApplicationName(QStringLiteral("ZUV-WEB"));
    const std::shared_ptr<assets::ZuvAssetSync> sync = makeZuvAssetSync();

    const bool child = context.arguments.contains(QStringLiteral("--zuv-child-window"));
    zuvPrepareAppearance(child);

    if (child) {
        // Child windows start through zuvChildWindowMain (the host routes them there); a child
        // argument that reaches this entry cannot couple and ends with code 1 before any window shows.
        QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
        return;
    }
    // A support process shows the same first title as a main window; its login replaces it later.
    if (context.window) {
        ZuvServices* services = zuvGiveWindowServices(context.window);
        services->provide(AppMainWindow{context.window});
        services->provide(zuvMainWindowPdfServices(context.window));
        services->provide(zuvMainWindowReportFocusServices());
        // The reports menu's local host reads the firm's signed programs, its local database and identity.
        services->provide(zuvMainWindowReportChannelServices(sync));
        // Every login screen of the window, the support session's too, works with these.
        services->provide(assets::ZuvAssetSyncService{sync});
        services->provide(zuvLoginServices(sync));
        ZuvHelp::give(*services, zuvHelpServices(sync));
        services->provide(zuvHelpWorkstation());
        context.window->setWindowTitle(LoginScreen::serverWindowTitle(centralServerUrl()));
        zuvPrepareLoginWindow(context.window);
    }
    if (context.arguments.contains(QStringLiteral("--support-session"))) {
        const QPointer<QWidget> window(context.window);
        const std::function<void(QWidget*)> setContent = context.setContent;
        startSupportSession(window, setContent, context.exit, {context.offerUpdate});
        return;
    }
    // F1 anywhere in the main window, its dialogs included, opens the help of the focused place.
    ZuvHelp::installKey(context.window);
    // Made in the window it fills, so nothing of it is styled twice.
    auto* root = new ZuvRootView(context.window, zuvAppSessionServices(context.exit), context.window, {context.offerUpdate});
    context.setContent(root);
    root->showLogin();
}

} // namespace zuv
