/*
 * Runs the step between sign-in and an open firm: it shows the firm choice, prepares the chosen
 * firm and, when that fails, explains why and offers the choice again. choosePrepared is that loop
 * for ordinary logins; chooseSupported makes a single pass for a support session and exchanges its
 * token for one of the chosen firm. Both go through choose and look the answer up in the firm list
 * of the login state, which the settings can replace while the choice is open. The object can go
 * away during a wait, so several coroutines keep a QPointer to it and check that afterwards.
 */
#include "app/login/login_firm_choice.h"

#include "app/login/firm_choice_dialog.h"
#include "app/login/local_databases_dialog.h"
#include "app/login/auto_logout_settings_dialog.h"
#include "app/login/login_requests.h"
#include "app/login/login_settings_menu.h"
#include "app/login/login_state.h"
#include "app/session/login_connection_error.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/server/customer_server_connection.h"
#include "app/session/zuv_device_registrations.h"
#include "app/session/zuv_remote_support.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_design_font.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace zuv {

// The screen is the parent, so Qt deletes this object with it; a coroutine resumed later can find
// it gone.
LoginFirmChoice::LoginFirmChoice(QWidget* screen, LoginState& state, const LoginServices& services, Window window)
    : QObject(screen)
    , m_screen(screen)
    , m_state(state)
    , m_services(services)
    , m_window(std::move(window))
{
}

namespace {

// The tools bar stands over the choice; the bar goes when the choice ends, however it ends.
struct ToolsBar
{
    std::function<void()> release;
    // Calling an empty std::function throws, and a throw out of a destructor ends the program, so
    // the case without tools is tested first.
    ~ToolsBar()
    {
        if (release)
            release();
    }
};

} // namespace

void LoginFirmChoice::showAbout()
{
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    // The heading at 20, the version at its right in grey at 14, of the program's font whatever the
    // window's type size.
    QLabel* heading = login::heading(QStringLiteral("ZUV WEB"), box);
    heading->setObjectName(QStringLiteral("aboutHeading"));
    // Copied from the label and given a new size, so the family and weight set by the heading
    // stay.
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(zuvDesignFont(20).pointSizeF());
    heading->setFont(headingFont);
    row->addWidget(heading);
    row->addStretch();
    auto* ver = new QLabel(login::versionLine(m_services.version), box);
    ver->setObjectName(QStringLiteral("aboutVersion"));
    ver->setStyleSheet(QStringLiteral("color: grey;"));
    QFont versionFont = ver->font();
    versionFont.setPointSizeF(zuvDesignFont(14).pointSizeF());
    ver->setFont(versionFont);
    row->addWidget(ver);
    l->addLayout(row);
    auto* about = new QLabel(QStringLiteral("Poslovna aplikacija za finansijsko, robno poslovanje, eRačune i eOtpremnice."), box);
    about->setWordWrap(true); // the login window leaves less than its 430 px
    l->addWidget(about);
    // The room is known through the surface, so the width is set inside the builder. With 480 px
    // of room 432 are left and the box takes 430; with 400 it takes 352.
    showZuvDialog(m_screen, [box](ZuvDialogSurface* s) {
        // 430 wide, but never wider than the window it opens over (less the dialog's margins).
        box->setMinimumWidth(std::min(430, s->contentRoom().width() - 48));
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("O programu"));
        dialog->setContent(box);
        dialog->addCloseAction(QStringLiteral("Zatvori"), true);
        return dialog;
    });
}

// Gives the key of the chosen firm, or nothing when the dialog closed with a blank result, as
// after a logout, or when this object went away meanwhile.
QCoro::Task<std::optional<QString>> LoginFirmChoice::choose(QString centralUrl, QString token, QString userId)
{
    m_window.title(centralUrl);
    m_window.loginSize();
    QPointer<LoginFirmChoice> self(this);
    // A tool opens in the main window's size, and the login size and title come back after it.
    ToolsBar toolsBar;
    // The service gets one callback to run before a tool opens and one for after it, and returns
    // the function that takes the bar away.
    if (const auto& tools = m_services.firmChoiceTools) {
        toolsBar.release = tools(
            [self]() -> QCoro::Task<> {
                if (self)
                    self->m_window.mainSize();
                co_return;
            },
            [self]() -> QCoro::Task<> {
                // A login screen that is no longer shown has no say in the window's size, so the
                // login size comes back only while it is visible.
                if (self && self->m_screen->isVisible())
                    self->m_window.loginSize();
                co_return;
            });
    }
    // Filled later by the builder, so the callbacks capture it by reference. They must therefore
    // not run once this coroutine's frame has ended.
    QPointer<FirmChoiceDialog> dialog;
    FirmChoiceDialog::Actions actions;
    actions.about = [self] {
        if (self)
            self->showAbout();
    };
    // The settings reachable before a firm is open.
    actions.settings = [self, centralUrl, token, userId, &dialog] {
        if (!self)
            return;
        // showGeneralSettings waits on its own, so it gets a copy of the pointer and not the
        // reference into this frame.
        const QPointer<FirmChoiceDialog> choice = dialog;
        self->showGeneralSettings(centralUrl, token, userId, choice);
    };
    if (m_services.toolsWindow) {
        actions.tools = [self, centralUrl, token, userId] {
            if (!self)
                return;
            // A QCoro task starts at once and runs on when its handle is dropped, so the button
            // does not wait for the tools window to close.
            QCoro::Task<> tools = self->m_services.toolsWindow(self->m_screen, centralUrl, token, userId);
            (void)tools;
        };
    }
    // The flag makes a second press harmless: once a logout has begun, further calls return at
    // once.
    actions.logout = [self, &dialog] {
        if (!self || self->m_state.logoutFromChoice)
            return;
        // A support session is not logged out here. The dialog closes without a result, choose
        // returns nothing, and chooseSupported then finishes the session.
        if (self->m_state.supportAccess()) {
            if (dialog)
                if (auto* surface = ZuvDialogSurface::of(dialog))
                    surface->finish();
            return;
        }
        // Set before the dialog is closed, so whoever resumes after the choice can already tell a
        // logout from a plain cancel.
        self->m_state.logoutFromChoice = true;
        if (dialog) {
            dialog->setLogoutRunning(true);
            if (auto* surface = ZuvDialogSurface::of(dialog))
                surface->finish();
        }
    };
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.helpId = QStringLiteral("app.firm_selection");
    // The dialog gets the address of the list, not a copy, so after the settings have put a new
    // list there a rebuild shows it.
    const QList<UserFirm>* firms = &m_state.firms;
    const ZuvDialogBuilder build = [firms, centralUrl, userId, actions, &dialog](ZuvDialogSurface* s) {
        auto* d = new FirmChoiceDialog(firms, centralUrl, userId, actions, s);
        dialog = d;
        return d;
    };
    ZuvDialogSurface* surface = showZuvDialog(m_screen, build, options);
    // The notice is taken out of the state as it is shown, so it appears once and not again on the
    // next round.
    if (dialog && !m_state.choiceNotice.isEmpty())
        dialog->showNotice(std::exchange(m_state.choiceNotice, QString()));
    QCoro::Task<QVariant> closed = awaitDialog(surface);
    const QVariant result = co_await closed;
    if (!self)
        co_return std::nullopt;
    const QString key = result.toString();
    if (key.trimmed().isEmpty())
        co_return std::nullopt;
    co_return key;
}

// The actions capture copies of the firms, the address and the token, not this object, so they
// work on the list as it was when the menu opened.
QHash<QString, std::function<void(QWidget*)>> LoginFirmChoice::settingsActions(const QString& centralUrl, const QString& token) const
{
    LoginSettingsMenu::Actions actions;
    actions.insert(QStringLiteral("autoLogout"), [](QWidget* context) { showAutoLogoutSettingsDialog(context); });
    const QList<UserFirm> firms = m_state.firms;
    const auto& firmListActions = m_services.firmListActions;
    // Entries with an empty function are left out. Inserting an existing key replaces its value,
    // so a service can override "autoLogout", while "localDatabases", added after the loop,
    // overrides a service of that name.
    for (auto it = firmListActions.constBegin(); it != firmListActions.constEnd(); ++it) {
        if (it.value())
            actions.insert(it.key(), [action = it.value(), centralUrl, token, firms](QWidget* context) { action(context, centralUrl, token, firms); });
    }
    const std::function<void()> closeSharedDatabase = m_services.closeSharedDatabase;
    actions.insert(QStringLiteral("localDatabases"), [firms, centralUrl, closeSharedDatabase](QWidget* context) {
        QString folder;
        // The folder and the identities are worked out before the dialog is built, so a failure
        // becomes a message and no half-made dialog appears.
        try {
            folder = LocalDatabasesDialog::databaseFolder();
            // The result is not used: the call is made for the error it throws.
            for (const UserFirm& f : firms)
                LocalDatabasesDialog::identityOf(f, centralUrl); // a firm without an identity keeps the dialog shut
        } catch (const AppError& e) {
            showMessage(context, e.message(), QStringLiteral("Greška"));
            return;
        }
        showZuvDialog(context, [firms, centralUrl, folder, closeSharedDatabase](ZuvDialogSurface* s) {
            return new LocalDatabasesDialog(firms, centralUrl, folder, closeSharedDatabase, s);
        });
    });
    return actions;
}

QCoro::Task<> LoginFirmChoice::showGeneralSettings(QString centralUrl, QString token, QString userId, QPointer<FirmChoiceDialog> choice)
{
    QPointer<LoginFirmChoice> self(this);
    // Values of an earlier session win over those in the login reply. The reference points into
    // the login state and is read only before the first wait.
    const std::optional<AppSession>& previous = m_state.previous;
    LoginSettingsMenu::Login login;
    login.serverUrl = centralUrl;
    login.serverLabel = server::CustomerServerConnection::settingsServerLabel(centralUrl);
    login.token = token;
    login.userId = userId;
    login.userName = previous ? previous->userNaziv : replyText(m_state.loginReply, {"user_naziv"});
    login.operId = previous ? previous->operId : replyText(m_state.loginReply, {"oper_id"});
    login.operName = previous ? previous->operNaziv : replyText(m_state.loginReply, {"oper_naziv", "fullname"});
    login.deviceId = m_state.device.id;
    login.deviceName = m_state.device.name;
    login.serverName = previous ? previous->serverName : m_state.serverName;
    login.iniUserName = previous ? previous->iniUserName : m_state.iniUserName;
    // The menu needs the main window's room; the login size is restored once the menu has closed.
    m_window.mainSize();
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<LoginSettingsMenu> menu;
    const LoginSettingsMenu::Actions actions = settingsActions(centralUrl, token);
    const LoginSettingsMenu::SessionActions sessionActions = m_services.sessionActions;
    const ZuvDialogBuilder buildMenu = [login, actions, sessionActions, &menu](ZuvDialogSurface* s) {
        auto* m = new LoginSettingsMenu(login, actions, sessionActions, s);
        menu = m;
        return m;
    };
    // The menu opens over the choice when that is still there, otherwise over the login screen.
    QWidget* menuContext = choice ? static_cast<QWidget*>(choice.data()) : m_screen;
    // The menu may be closed while its devices load: the surface is then gone.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(menuContext, buildMenu, options);
    // Set by the menu's signal and read after the menu has closed. Shared ownership keeps the
    // handler from depending on this frame.
    auto freed = std::make_shared<bool>(false);
    if (menu) {
        connect(menu, &LoginSettingsMenu::thisDeviceFreed, this, [freed] { *freed = true; });
        QString failure;
        // A failed load is kept as text and shown inside the menu, so the other settings stay
        // within reach when the device list cannot be read.
        try {
            QCoro::Task<> loading = menu->loadDevices();
            co_await loading;
        } catch (const AppError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // The menu opens all the same; the list's place says why it is empty.
        if (menu && !failure.isEmpty())
            menu->showDevicesError(failure);
    }
    QCoro::Task<QVariant> closing = awaitDialog(surface.data());
    co_await closing;
    if (!self)
        co_return;
    m_window.loginSize();
    // Freeing this device ends the login, and a support session gets its firms by another road, so
    // neither reads the list again.
    if (!*freed && !m_state.supportAccess()) {
        // The menu may have changed what the user sees (devices, firms on the local server).
        QCoro::Task<> reloading = reloadAfterSettings(centralUrl, token, userId, choice);
        co_await reloading;
        if (!self)
            co_return;
    }
    if (*freed)
        forgetFreedDevice(choice);
}

QCoro::Task<> LoginFirmChoice::reloadAfterSettings(QString centralUrl, QString token, QString userId, QPointer<FirmChoiceDialog> choice)
{
    QPointer<LoginFirmChoice> self(this);
    QString failure;
    try {
        // The state is changed only after a successful read, so when this call fails the previous
        // firms stay in the list.
        QCoro::Task<QList<UserFirm>> reloading = login::loadUserFirms(centralUrl, token, userId);
        const QList<UserFirm> firms = co_await reloading;
        if (!self)
            co_return;
        m_state.firms = firms;
        // The assignment replaced the whole list, so the firms of the local server have to be
        // merged in again.
        QCoro::Task<> refreshing = refreshLocalSupervisorFirms(centralUrl, token, userId);
        co_await refreshing;
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    // The choice shows the list as it now stands, with the reason when it could not be read anew.
    if (choice) {
        // A failure is shown first; a waiting notice then stays in the state for a later showing.
        // The list is rebuilt in either case.
        if (!failure.isEmpty())
            choice->showNotice(QStringLiteral("Osvežavanje firmi nije uspelo: ") + failure);
        else if (!m_state.choiceNotice.isEmpty())
            choice->showNotice(std::exchange(m_state.choiceNotice, QString()));
        choice->rebuild();
    }
}

void LoginFirmChoice::forgetFreedDevice(QPointer<FirmChoiceDialog> choice)
{
    // This device was freed on the server: its registration goes too, and the login ends.
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
    if (registrations.active())
        registrations.remove(registrations.activeId());
    // Without the token the login cannot be carried on after the device is gone.
    m_state.userToken.clear();
    // Takes the same road as the logout button, and the same flag keeps the dialog from being
    // closed twice.
    if (choice && !m_state.logoutFromChoice) {
        m_state.logoutFromChoice = true;
        choice->setLogoutRunning(true);
        if (auto* choiceSurface = ZuvDialogSurface::of(choice))
            choiceSurface->finish();
    }
}

QCoro::Task<> LoginFirmChoice::refreshLocalSupervisorFirms(QString centralUrl, QString token, QString userId)
{
    // Only the user's own main operator supervises the user's local server.
    if (m_state.loginOperId() != QLatin1String("00") || m_state.supportAccess())
        co_return;
    QPointer<LoginFirmChoice> self(this);
    // What the background work brings back. central is empty both when the local server is not the
    // central one and when its central firms could not be read; alsoCentral below tells the two
    // apart.
    struct Local
    {
        QString url;
        QJsonArray firms;
        std::optional<QJsonArray> central;
    };
    // The work uses copies of the address and the token and touches no member; the merge into the
    // state happens after the wait. No local supervisor gives no value, and the list then stays as
    // it is.
    QFuture<std::optional<Local>> asking = runAsync([centralUrl, token]() -> std::optional<Local> {
        const auto supervisor = server::CustomerServerConnection::localSupervisor(token, centralUrl);
        if (!supervisor)
            return std::nullopt;
        Local local;
        local.url = supervisor->baseUrl;
        const QJsonObject state = server::CustomerServerConnection::registryState(supervisor->baseUrl, supervisor->token);
        local.firms = server::CustomerServerConnection::localSupervisorFirms(state, supervisor->baseUrl);
        if (trimRightSlash(supervisor->baseUrl) == trimRightSlash(centralUrl)) {
            // Only this read may fail quietly. An error from the registry above ends the whole
            // refresh.
            try {
                local.central = server::CustomerServerConnection::centralFirms(supervisor->baseUrl, supervisor->token);
            } catch (const AppError&) {
                local.central.reset(); // said below; the local firms are usable without them
            }
        }
        return local;
    });
    std::optional<Local> local;
    try {
        local = co_await asking;
    } catch (...) {
        // Passed on through the connection error conversion, so a caller can name the server that
        // did not answer.
        std::rethrow_exception(asLoginConnectionError(std::current_exception()));
    }
    if (!self || !local)
        co_return;
    const bool alsoCentral = trimRightSlash(local->url) == trimRightSlash(centralUrl);
    QList<UserFirm>& firms = m_state.firms;
    // Old rows go before new ones are added, because this runs on each round of the choice and
    // would otherwise list firms twice. Removed are the user's own firms, earlier rows of the
    // local supervisor and, when that server is also the central one, its registered central rows.
    // If the central read failed, those rows stay out and the notice below says so.
    firms.removeIf([&](const UserFirm& f) {
        const QString source = f.serverRoute.value(QStringLiteral("source")).toString();
        return f.ownerId.trimmed() == userId.trimmed() || source == QLatin1String("local-supervisor")
            || (alsoCentral && source == QLatin1String("registered-central"));
    });
    for (const QJsonValue& v : local->firms)
        firms.append(UserFirm::fromJson(v.toObject()));
    if (!alsoCentral)
        co_return;
    if (local->central) {
        for (const QJsonValue& v : *local->central)
            firms.append(UserFirm::fromJson(v.toObject()));
    } else {
        // Said for a moment over the choice that lists the local firms.
        m_state.choiceNotice = QStringLiteral("Centralne firme trenutno nisu dostupne. Lokalne firme možete koristiti.");
    }
}

// Repeats until a firm is prepared, the choice is left without a firm or an error is thrown
// outside the preparation. A failed or declined preparation leads back to the choice, with the
// login kept.
QCoro::Task<std::optional<PreparedFirm>> LoginFirmChoice::choosePrepared(QString centralUrl, QString token, QString userId)
{
    QPointer<LoginFirmChoice> self(this);
    while (true) {
        if (!self)
            co_return std::nullopt;
        // Refreshed on each round, so a retry starts from the firms as the local server now lists
        // them.
        QCoro::Task<> refreshing = refreshLocalSupervisorFirms(centralUrl, token, userId);
        co_await refreshing;
        if (!self)
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> choosing = choose(centralUrl, token, userId);
        const std::optional<QString> key = co_await choosing;
        if (!self || !key)
            co_return std::nullopt;
        // The key is looked up in the list as it stands after the choice. The settings may have
        // replaced it meanwhile, so a key without a firm is a real case and is reported.
        const auto chosen = std::find_if(m_state.firms.cbegin(), m_state.firms.cend(),
                                         [&](const UserFirm& f) { return f.choiceKey(centralUrl) == *key; });
        if (chosen == m_state.firms.cend())
            throw AppError(QStringLiteral("Izabrana firma više nije dostupna."));
        // Copied, because the list may change during the preparation and the iterator would then
        // point nowhere.
        const UserFirm firm = *chosen;
        std::exception_ptr failure;
        bool declined = false;
        try {
            FirmOpening::Owner owner;
            owner.oper = m_state.loginOperId();
            // The earlier session keeps its own registration; without one the active registration
            // of this device is used.
            owner.registrationId = m_state.previous ? m_state.previous->registrationId : ZuvDeviceRegistrations::store().activeId();
            owner.user = m_state.loginUserId();
            QCoro::Task<PreparedFirm> preparing = FirmOpening::prepare(m_screen, firm, centralUrl, token, owner, m_services);
            PreparedFirm prepared = co_await preparing;
            m_window.title(prepared.connection.baseUrl);
            co_return prepared;
        } catch (const FirmPreparationCancelled&) {
            declined = true;
        } catch (...) {
            // co_await is not allowed inside a catch block, so the error is kept and explained
            // after it.
            failure = std::current_exception();
        }
        if (!self)
            co_return std::nullopt;
        if (declined)
            continue; // the user said no to a new business year: the choice again, without a message
        QCoro::Task<> explaining = explainFailure(failure);
        co_await explaining;
    }
}

namespace {

// The choice closed while the session loaded: its firm is not opened.
QCoro::Task<> nothingToPrepare() { co_return; }

} // namespace

QCoro::Task<std::optional<AppSession>> LoginFirmChoice::chooseSupported(AppSession support)
{
    QPointer<LoginFirmChoice> self(this);
    // Checked before the firm list: a chosen firm could not open without its own local files.
    const SupportDatabaseOpener openDatabase = m_services.openSupportDatabase;
    if (!openDatabase)
        throw ZuvServices::missing(m_screen, QStringLiteral("LoginServices.openSupportDatabase"));
    const QString server = support.masterServerUrl;
    const QString token = support.token;
    // The support session's id is taken from its token and forms part of both request paths below.
    const QString id = supportSessionIdOf(token);
    const QString firmsPath = QStringLiteral("/sessions/") + id + QStringLiteral("/firms");
    QCoro::Task<QJsonObject> listing = supportApi(server, token, firmsPath);
    const QJsonObject reply = co_await listing;
    const QJsonValue list = reply.value(QStringLiteral("firms"));
    // A missing or differently typed list is an error; an empty array is a valid answer and still
    // opens the choice.
    if (!list.isArray())
        throw AppError(QStringLiteral("Server nije vratio listu firmi."));
    QList<UserFirm> firms;
    for (const QJsonValue& v : list.toArray()) {
        if (v.isObject())
            firms.append(UserFirm::fromJson(v.toObject()));
    }
    if (!self)
        co_return std::nullopt;
    // Stored before the signal, so a listener already finds the new firms in the state.
    m_state.firms = firms;
    emit supportFirmsListed();
    // The choice is shown even for a single firm: the support operator says which one.
    QCoro::Task<std::optional<QString>> choosing = choose(server, token, support.userId);
    const std::optional<QString> key = co_await choosing;
    if (!self)
        co_return std::nullopt;
    const QList<UserFirm>& listed = m_state.firms;
    // No choice and a key that no longer matches end alike, at the end of the list, and both
    // finish the support session instead of leaving it open.
    const auto chosen = key ? std::find_if(listed.cbegin(), listed.cend(), [&](const UserFirm& f) { return f.choiceKey(server) == *key; })
                            : listed.cend();
    if (chosen == listed.cend()) {
        QCoro::Task<> finishing = finishSupportSession(server, token, id);
        co_await finishing;
        co_return std::nullopt;
    }
    const QString tokenPath = QStringLiteral("/sessions/") + id + QStringLiteral("/business-token");
    // Built before the next wait, while the iterator still points into the list.
    const std::optional<QJsonObject> body = QJsonObject{{"firm_id", chosen->firmId}};
    QCoro::Task<QJsonObject> exchanging = supportApi(server, token, tokenPath, body);
    const QJsonObject exchanged = co_await exchanging;
    const QJsonValue businessToken = exchanged.value(QStringLiteral("token"));
    // The server may send the token as text or as a number: 4711 becomes "4711".
    const QString business = businessToken.isString() ? businessToken.toString() : QString::number(businessToken.toInteger());
    // Can be called after the choice has closed. It then returns a task that does nothing, and the
    // check after the load gives no session.
    const SupportFirmPreparation prepare = [self](AppSession session) -> QCoro::Task<> {
        return self ? self->prepareSupportedFirm(std::move(session)) : nothingToPrepare();
    };
    QCoro::Task<AppSession> loading = loadSupportSession(server, business, openDatabase, prepare);
    const AppSession session = co_await loading;
    if (!self)
        co_return std::nullopt;
    co_return session;
}

// The supported firm's files come down as at a sign-in: the common signed tree, then the firm's
// own, whose BASE_SQL.INI the local database reads before any module opens a table.
QCoro::Task<> LoginFirmChoice::prepareSupportedFirm(AppSession session)
{
    // A copy, as the services may no longer be reachable through this object once a wait has
    // passed.
    const LoginServices::Assets assets = m_services.assets;
    // Both steps are checked before either runs, so an incomplete setup stops before anything is
    // fetched.
    if (!assets.login)
        throw ZuvServices::missing(m_screen, QStringLiteral("LoginServices.assets.login"));
    if (!assets.firm)
        throw ZuvServices::missing(m_screen, QStringLiteral("LoginServices.assets.firm"));
    // Only copies are used after the first wait: the choice may be gone by then.
    const QPointer<QWidget> screen(m_screen);
    const QString server = session.workServerUrl;
    const QString firmId = session.firmId().trimmed();
    // The common files are awaited before the firm's own are requested; the order matters because
    // the second step builds on the first.
    QCoro::Task<> common = assets.login(screen, {{firmId}, session.operId, server, session.token, session.userId});
    co_await common;
    LoginServices::FirmAssets firm;
    // For a supported firm the data identity is simply its trimmed number, the same value as the
    // firm id.
    firm.dataIdentity = firmId;
    firm.firmId = firmId;
    firm.oper = session.operId;
    firm.registrationId = session.registrationId;
    firm.server = server;
    firm.token = session.token;
    firm.user = session.userId;
    QCoro::Task<> own = assets.firm(screen, firm);
    co_await own;
}

QCoro::Task<> LoginFirmChoice::explainFailure(std::exception_ptr failure)
{
    // The first line tells a firm not yet prepared on the local server from any other failure to
    // open.
    QString lead = isUnpreparedLocalFirm(failure) ? QStringLiteral("Firma nije pripremljena na lokalnom serveru.")
                                                                      : QStringLiteral("Otvaranje izabrane firme nije uspelo.");
    // A server that does not answer is named, so the user knows that another firm will not help.
    try {
        // Rethrown so that the handlers can sort it by type. A connection error or a missing
        // service adds its own message on a second line; anything else keeps the general text.
        std::rethrow_exception(asLoginConnectionError(failure));
    } catch (const LoginConnectionError& e) {
        lead += u'\n' + e.message();
    } catch (const ZuvMissingService& e) {
        lead += u'\n' + e.message(); // the program was put together without a part the opening needs
    } catch (...) {
        // Any other failure: the lead says enough, as before.
    }
    const QString text = lead + QStringLiteral("\nPrijava je sačuvana. Izaberite drugu firmu ili pokušajte ponovo.");
    const QString title = QStringLiteral("Firma nije otvorena");
    // Awaited, so choosePrepared goes back to the choice only after the message task has ended.
    QCoro::Task<> showing = showMessage(m_screen, text, title);
    co_await showing;
}

} // namespace zuv
