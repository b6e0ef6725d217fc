// The login screen's firm choice and the opening of the chosen firm and business year.
#include "app/login/login_screen_parts.h"

namespace zuv {

using namespace std::chrono_literals;
using namespace login_parts;

// Shows the firm choice over this screen and waits until it closes. The result is the chosen
// firm's key, or nothing when the screen was destroyed or the dialog closed without a value.
// Cancelling, logging out and ending a support choice therefore look alike here; callers tell a
// logout apart by m_logoutFromChoice.
QCoro::Task<std::optional<QString>> LoginScreen::chooseFirm(QString centralUrl, QString token, QString userId)
{
    emit windowTitleWanted(serverWindowTitle(centralUrl));
    showLoginWindowSize();
    // The screen can be destroyed while this coroutine is suspended or while a callback is still
    // held. The guarded pointer turns null then, so it is checked after a wait before members are
    // used.
    QPointer<LoginScreen> self(this);
    // The tools bar stands over the choice; a tool opens in the main window's size, and the login
    // size and title come back after it. The bar goes when the choice ends, however it ends.
    struct ToolsBar
    {
        std::function<void()> release;
        // Runs when the coroutine's frame is destroyed, so a normal return, an early one and an
        // exception all take the bar away. The function stays empty when no tools were registered.
        ~ToolsBar()
        {
            if (release)
                release();
        }
    } toolsBar;
    if (firmChoiceTools()) {
        toolsBar.release = firmChoiceTools()(
            [self]() -> QCoro::Task<> {
                if (self)
                    self->showMainWindowSizeAfterLogin();
                co_return;
            },
            [self]() -> QCoro::Task<> {
                // A screen that is no longer visible must not shrink the window to the login size,
                // so visibility is checked as well as existence.
                if (self && self->isVisible())
                    self->showLoginWindowSize();
                co_return;
            });
    }
    // Still null while the actions below are made; the builder fills it in. That is why the
    // actions capture it by reference, which holds as long as this coroutine waits for the choice
    // to close.
    QPointer<FirmChoiceDialog> dialog;
    FirmChoiceDialog::Actions actions;
    actions.about = [self] {
        if (!self)
            return;
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        auto* row = new QHBoxLayout;
        row->addWidget(heading(QStringLiteral("ZUV WEB"), box, 1.5));
        row->addStretch();
        auto* ver = new QLabel(QStringLiteral("ver. ") + version(), box);
        ver->setStyleSheet(QStringLiteral("color: grey;"));
        row->addWidget(ver);
        l->addLayout(row);
        auto* about = new QLabel(QStringLiteral("Poslovna aplikacija za finansijsko, robno poslovanje, eRačune i eOtpremnice."), box);
        about->setWordWrap(true); // the login window leaves less than its 430 px
        l->addWidget(about);
        // The box is made before its dialog exists and is handed over by setContent in the
        // builder. Its width is set there because the room is known only from the surface: a room
        // of 400 gives min(430, 352) = 352, and from 478 upwards the width stays 430.
        showZuvDialog(self, [box](ZuvDialogSurface* s) {
            // 430 wide, but never wider than the window it opens over (less the dialog's margins).
            box->setMinimumWidth(std::min(430, s->contentRoom().width() - 48));
            auto* dialog = new ZuvConfirmDialog;
            dialog->setTitle(QStringLiteral("O programu"));
            dialog->setContent(box);
            dialog->addCloseAction(QStringLiteral("Zatvori"), true);
            return dialog;
        });
    };
    // The settings reachable before a firm is open.
    actions.settings = [self, centralUrl, token, userId, &dialog] {
        if (!self)
            return;
        // showGeneralSettings goes on after this callback has returned, so it gets its own guarded
        // copy and not the reference into the waiting coroutine.
        const QPointer<FirmChoiceDialog> choice = dialog;
        self->showGeneralSettings(centralUrl, token, userId, choice);
    };
    // Without a registered tools window the action stays empty.
    if (toolsWindow()) {
        actions.tools = [self, centralUrl, token, userId] {
            if (!self)
                return;
            QCoro::Task<> tools = toolsWindow()(self, centralUrl, token, userId);
            (void)tools;
        };
    }
    actions.logout = [self, &dialog] {
        // A second press does nothing: the flag stays set until logoutFromFirmChoice clears it.
        if (!self || self->m_logoutFromChoice)
            return;
        // A support session only closes the choice and leaves the logout flag alone. chooseFirm
        // then returns no key, and chooseSupportFirm ends the support session on the server
        // itself.
        if (self->m_previous && self->m_previous->supportAccess()) {
            if (dialog)
                if (auto* surface = ZuvDialogSurface::of(dialog))
                    surface->finish();
            return;
        }
        // Set before the surface finishes, because the caller reads it once the choice returns no
        // key. With the flag down, the same empty result would be reported as a cancelled choice.
        self->m_logoutFromChoice = true;
        if (dialog) {
            dialog->setLogoutRunning(true);
            if (auto* surface = ZuvDialogSurface::of(dialog))
                surface->finish();
        }
    };
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.helpId = QStringLiteral("app.firm_selection");
    // The dialog gets the address of the member list, not a copy. The settings can replace the
    // list's contents while the choice is open, and rebuild() then has the new firms to show.
    const QList<UserFirm>* firms = &m_firms;
    const ZuvDialogBuilder build = [firms, centralUrl, userId, actions, &dialog](ZuvDialogSurface* s) {
        auto* d = new FirmChoiceDialog(firms, centralUrl, userId, actions, s);
        dialog = d;
        return d;
    };
    ZuvDialogSurface* surface = showZuvDialog(this, build, options);
    // A notice left by refreshLocalSupervisorFirms is shown once: the exchange empties the member
    // while handing the text over, so the next round of the choice does not repeat it.
    if (dialog && !m_choiceNotice.isEmpty())
        dialog->showNotice(std::exchange(m_choiceNotice, QString()));
    QCoro::Task<QVariant> closed = awaitDialog(surface);
    const QVariant result = co_await closed;
    if (!self)
        co_return std::nullopt;
    // A surface finished without a value gives an empty string here, the same as no choice. A real
    // key is returned untrimmed, since the caller compares it exactly with choiceKey().
    const QString key = result.toString();
    if (key.trimmed().isEmpty())
        co_return std::nullopt;
    co_return key;
}

// One set of actions shared by all login screens, built on first use, so a registration can come
// before any screen exists.
LoginSettingsMenu::Actions& settingsActions()
{
    static LoginSettingsMenu::Actions actions{
        {QStringLiteral("autoLogout"), [](QWidget* context) { showAutoLogoutSettingsDialog(context); }}};
    return actions;
}

// A later registration under the same key replaces the earlier one. showGeneralSettings copies the
// set when it opens the menu, so a menu already open keeps the actions it started with.
void LoginScreen::setSettingsAction(const QString& key, std::function<void(QWidget*)> action)
{
    settingsActions().insert(key, std::move(action));
}

// Kept apart from settingsActions() because these actions also need the server, the token and the
// firms, which are known only when the menu opens.
QHash<QString, LoginScreen::FirmListAction>& firmListActions()
{
    static QHash<QString, LoginScreen::FirmListAction> actions;
    return actions;
}

// An empty action may be stored; showGeneralSettings passes over it when it fills the menu.
void LoginScreen::setFirmListSettingsAction(const QString& key, FirmListAction action)
{
    firmListActions().insert(key, std::move(action));
}

// Opens the settings menu, loads its devices while it is already on screen, and waits for it to
// close. Afterwards it either reads the firms anew or, when this device was freed in the menu,
// ends the login through the open choice. The choice may be null; the menu then opens over the
// screen itself.
QCoro::Task<> LoginScreen::showGeneralSettings(QString centralUrl, QString token, QString userId, QPointer<FirmChoiceDialog> choice)
{
    QPointer<LoginScreen> self(this);
    LoginSettingsMenu::Login login;
    login.serverUrl = centralUrl;
    login.serverLabel = server::CustomerServerConnection::settingsServerLabel(centralUrl);
    login.token = token;
    login.userId = userId;
    // A previous session takes precedence over the login reply for the user, operator and server
    // names below.
    login.userName = m_previous ? m_previous->userNaziv : replyText(m_loginReply, {"user_naziv"});
    login.operId = m_previous ? m_previous->operId : replyText(m_loginReply, {"oper_id"});
    login.operName = m_previous ? m_previous->operNaziv : replyText(m_loginReply, {"oper_naziv", "fullname"});
    login.deviceId = m_device.id;
    login.deviceName = m_device.name;
    login.serverName = m_previous ? m_previous->serverName : m_serverName;
    login.iniUserName = m_previous ? m_previous->iniUserName : m_iniUserName;
    // The menu needs more room than the login form; showLoginWindowSize() after it closes takes
    // the window back.
    emit windowSizeWanted(QSize(820, 760), true);
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<LoginSettingsMenu> menu;
    // A copy, so the entries added below belong to this menu only and the shared set stays as
    // registered.
    LoginSettingsMenu::Actions actions = settingsActions();
    // The actions hold their own copy of the list and so do not depend on this screen or on
    // m_firms being replaced. They work with the firms as they were when the menu opened.
    const QList<UserFirm> firms = m_firms;
    // The menu calls its actions with a widget only, so each firm list action is wrapped with the
    // server, token and firms bound in. One registered under a key that is already in the set
    // takes its place.
    for (auto it = firmListActions().constBegin(); it != firmListActions().constEnd(); ++it) {
        if (it.value())
            actions.insert(it.key(), [action = it.value(), centralUrl, token, firms](QWidget* context) { action(context, centralUrl, token, firms); });
    }
    // Added last, so it wins over a registered action with the same key. The folder and every
    // firm's identity are tried before the dialog is built, so a failure ends in one message
    // instead of a dialog with unusable rows.
    actions.insert(QStringLiteral("localDatabases"), [firms, centralUrl](QWidget* context) {
        QString folder;
        try {
            folder = LocalDatabasesDialog::databaseFolder();
            for (const UserFirm& f : firms)
                LocalDatabasesDialog::identityOf(f, centralUrl); // a firm without an identity keeps the dialog shut
        } catch (const AppError& e) {
            showMessage(context, e.message(), QStringLiteral("Greška"));
            return;
        }
        showZuvDialog(context, [firms, centralUrl, folder](ZuvDialogSurface* s) {
            return new LocalDatabasesDialog(firms, centralUrl, folder, s);
        });
    });
    const ZuvDialogBuilder buildMenu = [login, actions, &menu](ZuvDialogSurface* s) {
        auto* m = new LoginSettingsMenu(login, actions, s);
        menu = m;
        return m;
    };
    // The menu stands over the choice when there is one, otherwise over this screen.
    QWidget* menuContext = choice ? static_cast<QWidget*>(choice.data()) : this;
    // The menu may be closed while its devices load: the surface is then gone.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(menuContext, buildMenu, options);
    // The flag is shared with the slot and not kept as a plain local, so the slot can still write
    // to it after this coroutine has ended.
    auto freed = std::make_shared<bool>(false);
    if (menu) {
        connect(menu, &LoginSettingsMenu::thisDeviceFreed, this, [freed] { *freed = true; });
        QString failure;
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
    showLoginWindowSize();
    // The reload is left out in two cases. After freeing the device the login is about to end
    // anyway, and a support session's firms come from chooseSupportFirm's own request, not from
    // loadUserFirms.
    if (!*freed && !(m_previous && m_previous->supportAccess())) {
        // The menu may have changed what the user sees (devices, firms on the local server).
        QString failure;
        try {
            QCoro::Task<QList<UserFirm>> reloading = loadUserFirms(centralUrl, token, userId);
            const QList<UserFirm> firms = co_await reloading;
            if (!self)
                co_return;
            // Assigned only after the whole list has arrived, so a failed read leaves the old
            // firms in place. It must come before the local refresh, which edits m_firms in place.
            m_firms = firms;
            QCoro::Task<> refreshing = refreshLocalSupervisorFirms(centralUrl, token, userId);
            co_await refreshing;
        } catch (...) {
            failure = cleanErrorMessage(std::current_exception());
        }
        if (!self)
            co_return;
        // The choice shows the list as it now stands, with the reason when it could not be read anew.
        if (choice) {
            if (!failure.isEmpty())
                choice->showNotice(QStringLiteral("Osvežavanje firmi nije uspelo: ") + failure);
            else if (!m_choiceNotice.isEmpty())
                choice->showNotice(std::exchange(m_choiceNotice, QString()));
            // Runs after a failed reload too, since the refresh may already have changed part of
            // the list.
            choice->rebuild();
        }
    }
    if (*freed) {
        // This device was freed on the server: its registration goes too, and the login ends.
        server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
        if (registrations.active())
            registrations.remove(registrations.activeId());
        // chooseFirmFromPreviousSession falls back on this token, so it must not outlive the
        // device's registration.
        m_userToken.clear();
        // Ends the choice the same way as its logout action does. The flag check keeps it from
        // finishing a choice that is already logging out.
        if (choice && !m_logoutFromChoice) {
            m_logoutFromChoice = true;
            choice->setLogoutRunning(true);
            if (auto* choiceSurface = ZuvDialogSurface::of(choice))
                choiceSurface->finish();
        }
    }
}

// Finds the firm's work server, waits for its schema, reads the business years and lets the asset
// step run; buildSession turns the result into a session. A refused year creation throws
// FirmPreparationCancelled, other failures throw other exceptions. The firm is taken by value
// because m_firms may change during the waits.
QCoro::Task<LoginScreen::Prepared> LoginScreen::prepareFirm(UserFirm firm, QString centralUrl, QString token)
{
    QPointer<LoginScreen> self(this);
    Prepared prepared;
    prepared.firm = firm;
    {
        // The firm's work server: the central one, or a customer's own server reached through a
        // ticket from the central server (over its LAN address when one answers).
        const QJsonObject route = QJsonObject::fromVariantMap(firm.serverRoute);
        const QString firmId = firm.firmId.trimmed();
        const QString firmUrl = firm.url.trimmed();
        // The worker captures copies only and never touches the screen, which may be gone before
        // it finishes.
        QFuture<server::CustomerServerConnection> resolving = runAsync([firmId, firmUrl, token, centralUrl, route] {
            return server::CustomerServerConnection::resolve(firmId, firmUrl, token, centralUrl, route, centralUrl);
        });
        std::optional<server::CustomerServerConnection> resolved;
        try {
            resolved = co_await resolving;
        } catch (...) {
            // Gives connection failures the type that choosePreparedFirm looks for when it decides
            // whether to name the server that did not answer.
            std::rethrow_exception(asLoginConnectionError(std::current_exception()));
        }
        // An exception and not an empty result, because Prepared has no empty form.
        // choosePreparedFirm checks its own pointer before it would show the text.
        if (!self)
            throw AppError(QStringLiteral("Prijava je prekinuta."));
        // Paths are appended directly to this address; a slash left at the end would give
        // "//firm/database-info".
        prepared.connection.baseUrl = trimRightSlash(resolved->baseUrl);
        prepared.connection.token = resolved->token;
        // This value and the next may be missing; buildSession then uses the ones from the firm's
        // own record.
        prepared.connection.apl = resolved->apl;
        prepared.connection.readOnly = resolved->readonly;
    }
    const HttpHeaders workAuth = bearer(prepared.connection.token);
    // Usually a single pass. A second one follows only after a year was created, so the years come
    // from the server's new answer and are not assumed. The schema wait is repeated with it.
    while (true) {
        if (schemaWait()) {
            // No work, not even reading the business years, while the server upgrades the firm's database.
            QCoro::Task<> waiting = schemaWait()(this, prepared.connection.baseUrl, prepared.connection.token);
            co_await waiting;
            if (!self)
                throw AppError(QStringLiteral("Prijava je prekinuta."));
        }
        QUrl url(prepared.connection.baseUrl + QStringLiteral("/firm/database-info"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("firm_id"), firm.firmId.trimmed());
        url.setQuery(query);
        QCoro::Task<HttpResult> reading = getWithDiagnostics(url.toString(), workAuth);
        const HttpResult reply = co_await reading;
        if (!reply.ok())
            throw AppError(QStringLiteral("Provera poslovnih godina HTTP ") + QString::number(reply.status) + QStringLiteral(": ")
                           + QString::fromUtf8(reply.body));
        const auto object = reply.object();
        // Only a JSON true counts: a missing field or the text "true" is refused, as is a reply
        // that is not an object.
        if (!object || object->value(QLatin1String("ok")) != QJsonValue(true))
            throw AppError(QStringLiteral("Server nije vratio podatke o poslovnim godinama."));
        static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
        // Emptied on each pass, otherwise a second reading would add to the first.
        prepared.years.clear();
        for (const QJsonValue& v : object->value(QLatin1String("years")).toArray()) {
            // Years may arrive as text or as numbers. The text " 2024 " and the number 2024 both
            // become "2024", while "24" and a null, which turns into "0", fail the four-digit test
            // and are dropped.
            const QString year = (v.isString() ? v.toString() : QString::number(v.toInteger())).trimmed();
            if (fourDigits.match(year).hasMatch())
                prepared.years.append(year);
        }
        prepared.initialYear = initialBusinessYear(prepared.years, QDate::currentDate().year());
        prepared.hasYearDatabase = object->value(QLatin1String("has_year_database")).toBool(false);
        if (!self)
            throw AppError(QStringLiteral("Prijava je prekinuta."));
        // A customer's own server may have the firm without any business year yet: the current
        // year is offered for creation, then the years are read again.
        if (!(object->value(QLatin1String("local_server")) == QJsonValue(true) && prepared.hasYearDatabase
              && prepared.years.isEmpty()))
            break;
        // Reached only for a local server that keeps year databases but reports no valid year. If
        // the server does not allow creating one, asking the user would lead nowhere, so the firm
        // is refused here.
        if (object->value(QLatin1String("can_create_year")) != QJsonValue(true))
            throw AppError(QStringLiteral("Baza firme nije otvorena na lokalnom serveru. Obratite se supervizoru."));
        const QString year = QString::number(QDate::currentDate().year());
        QCoro::Task<bool> asking = askYearCreation(this, year);
        const bool create = co_await asking;
        if (!self)
            throw AppError(QStringLiteral("Prijava je prekinuta."));
        // Has its own exception type so that choosePreparedFirm can go back to the choice without
        // an error message.
        if (!create)
            throw FirmPreparationCancelled(QStringLiteral("Otvaranje poslovne godine je otkazano."));
        QJsonObject body;
        body.insert(QStringLiteral("firm_id"), firm.firmId);
        body.insert(QStringLiteral("business_year"), year);
        body.insert(QStringLiteral("copy_catalogs"), false);
        const QString createUrl = trimRightSlash(prepared.connection.baseUrl) + QStringLiteral("/admin/firm-databases/create");
        QCoro::Task<HttpResult> creating = postJsonWithDiagnostics(createUrl, body, 180s, workAuth);
        const HttpResult created = co_await creating;
        // Stricter than the ok() test above: only status 200 counts as created. The loop then
        // starts over and reads the years again.
        if (created.status != 200)
            throw AppError(QStringLiteral("Otvaranje poslovne godine nije uspelo (HTTP ") + QString::number(created.status)
                           + QStringLiteral("): ") + QString::fromUtf8(created.body));
        if (!self)
            throw AppError(QStringLiteral("Prijava je prekinuta."));
    }
    // Confirms the firm's local data identity at its work server before anything is opened.
    const QList<AppFirmAccess> access = firmAccessList({firm}, firm, prepared.connection, centralUrl);
    // The step is optional. The test for an empty list also has to stand before first(), which
    // needs at least one element.
    if (assetPreparation().firm && !access.isEmpty()) {
        const AppFirmAccess& confirmed = access.first();
        FirmAssets assets;
        assets.dataIdentity = localDataIdentity(confirmed.firmId, confirmed.shownFirmId(), confirmed.ownerId,
                                                prepared.connection.baseUrl);
        assets.firmId = firm.firmId.trimmed();
        assets.oper = (m_previous ? m_previous->operId : replyText(m_loginReply, {"oper_id"})).trimmed();
        assets.registrationId = m_previous ? m_previous->registrationId : ZuvDeviceRegistrations::store().activeId();
        assets.server = prepared.connection.baseUrl;
        assets.token = prepared.connection.token;
        assets.user = (m_previous ? m_previous->userId : replyText(m_loginReply, {"user_id"})).trimmed();
        QCoro::Task<> preparing = assetPreparation().firm(this, assets);
        co_await preparing;
        if (!self)
            throw AppError(QStringLiteral("Prijava je prekinuta."));
    }
    // chooseFirm put the central server in the title; from here it names the firm's work server.
    // If opening fails and the choice returns, chooseFirm sets the central one again.
    emit windowTitleWanted(serverWindowTitle(prepared.connection.baseUrl));
    co_return prepared;
}

// Brings the firms of the user's local server in m_firms up to date by removing the old entries
// and appending what the server reports now. It can therefore run before every round of the choice
// without making duplicates. With no local supervisor the list stays as it is.
QCoro::Task<> LoginScreen::refreshLocalSupervisorFirms(QString centralUrl, QString token, QString userId)
{
    const QString operId = (m_previous ? m_previous->operId : replyText(m_loginReply, {"oper_id"})).trimmed();
    if (operId != QLatin1String("00") || (m_previous && m_previous->supportAccess()))
        co_return; // only the user's own main operator supervises the user's local server
    QPointer<LoginScreen> self(this);
    // Carries the answers from the worker back to this coroutine. An empty "central" can mean not
    // asked or not reachable; alsoCentral below tells the two apart.
    struct Local
    {
        QString url;
        QJsonArray firms;
        std::optional<QJsonArray> central;
    };
    QFuture<std::optional<Local>> asking = runAsync([centralUrl, token]() -> std::optional<Local> {
        const auto supervisor = server::CustomerServerConnection::localSupervisor(token, centralUrl);
        if (!supervisor)
            return std::nullopt;
        Local local;
        local.url = supervisor->baseUrl;
        const QJsonObject state = server::CustomerServerConnection::registryState(supervisor->baseUrl, supervisor->token);
        local.firms = server::CustomerServerConnection::localSupervisorFirms(state, supervisor->baseUrl);
        // The central firms are asked for only when the supervisor's server is itself the central
        // one. Trailing slashes are cut on both sides, so the same address written with and
        // without one still matches.
        if (trimRightSlash(supervisor->baseUrl) == trimRightSlash(centralUrl)) {
            // Only an AppError is tolerated here; any other exception leaves the worker and fails
            // the whole refresh.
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
        std::rethrow_exception(asLoginConnectionError(std::current_exception()));
    }
    // Without an answer nothing may be removed, so this return stands before the list is touched.
    if (!self || !local)
        co_return;
    const bool alsoCentral = trimRightSlash(local->url) == trimRightSlash(centralUrl);
    // Takes out what the new answer replaces: firms owned by this user, entries from an earlier
    // local reading and, when the supervisor is the central server, the registered central ones.
    // The last go even if the central list could not be read, and the notice below tells the user
    // so.
    m_firms.removeIf([&](const UserFirm& f) {
        const QString source = f.serverRoute.value(QStringLiteral("source")).toString();
        return f.ownerId.trimmed() == userId.trimmed() || source == QLatin1String("local-supervisor")
            || (alsoCentral && source == QLatin1String("registered-central"));
    });
    for (const QJsonValue& v : local->firms)
        m_firms.append(UserFirm::fromJson(v.toObject()));
    if (alsoCentral) {
        if (local->central) {
            for (const QJsonValue& v : *local->central)
                m_firms.append(UserFirm::fromJson(v.toObject()));
        } else {
            // Said for a moment over the choice that lists the local firms.
            m_choiceNotice = QStringLiteral("Centralne firme trenutno nisu dostupne. Lokalne firme možete koristiti.");
        }
    }
}

// Repeats refresh, choice and preparation until a firm is ready or the choice ends without a key.
// Preparation failures stay inside the loop as messages, so the login survives them. A failed
// refresh, or a key that is no longer in the list, is thrown to the caller.
QCoro::Task<std::optional<LoginScreen::Prepared>> LoginScreen::choosePreparedFirm(QString centralUrl, QString token,
                                                                                  QString userId)
{
    QPointer<LoginScreen> self(this);
    while (true) {
        if (!self)
            co_return std::nullopt;
        QCoro::Task<> refreshing = refreshLocalSupervisorFirms(centralUrl, token, userId);
        co_await refreshing;
        if (!self)
            co_return std::nullopt;
        const std::optional<QString> key = co_await chooseFirm(centralUrl, token, userId);
        if (!self || !key)
            co_return std::nullopt;
        // The key is looked up in the list as it stands now, since the settings may have replaced
        // it while the choice was open. The same central address must be used here as in
        // chooseFirm, or the keys would not match.
        const auto chosen = std::find_if(m_firms.cbegin(), m_firms.cend(),
                                         [&](const UserFirm& f) { return f.choiceKey(centralUrl) == *key; });
        if (chosen == m_firms.cend())
            throw AppError(QStringLiteral("Izabrana firma više nije dostupna."));
        // Copied because the iterator would not survive a change to m_firms during the
        // preparation.
        const UserFirm firm = *chosen;
        // The handlers only record what happened: C++ does not allow co_await inside a catch
        // block, and the message below has to be awaited.
        std::exception_ptr failure;
        bool declined = false;
        try {
            Prepared prepared = co_await prepareFirm(firm, centralUrl, token);
            co_return prepared;
        } catch (const FirmPreparationCancelled&) {
            declined = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return std::nullopt;
        if (declined)
            continue; // the user said no to a new business year: the choice again, without a message
        QString lead = isUnpreparedLocalFirm(failureText(failure))
            ? QStringLiteral("Firma nije pripremljena na lokalnom serveru.")
            : QStringLiteral("Otvaranje izabrane firme nije uspelo.");
        // A server that does not answer is named, so the user knows that another firm will not help.
        try {
            // Thrown again only to sort it by type. A LoginConnectionError adds its own text on a
            // second line; for anything else the lead stays unchanged.
            std::rethrow_exception(asLoginConnectionError(failure));
        } catch (const LoginConnectionError& e) {
            lead += u'\n' + e.message();
        } catch (...) {
            // Any other failure: the lead says enough, as before.
        }
        const QString text = lead + QStringLiteral("\nPrijava je sačuvana. Izaberite drugu firmu ili pokušajte ponovo.");
        const QString title = QStringLiteral("Firma nije otvorena");
        // Once the message is closed the loop starts again, with a fresh look at the local
        // server's firms and a check that the screen still exists.
        co_await showMessage(this, text, title);
    }
}

// Joins two sources: who is working, from the previous session or the login reply, and where, from
// the prepared firm. It only fills the structure; finishOpeningFirm opens the database and
// activates the session.
AppSession LoginScreen::buildSession(const Prepared& p, const QString& centralUrl, const QString& centralToken) const
{
    AppSession s;
    const bool fromPrevious = m_previous.has_value();
    const QJsonObject& r = m_loginReply;
    if (fromPrevious) {
        // The whole previous session is copied, so whatever is not overwritten below, such as the
        // device and the import folders, carries over to the new firm.
        s = *m_previous;
        // The central token is kept here because s.token is overwritten below with the work
        // server's token. A later firm change reads it back from masterToken.
        s.masterToken = centralToken;
    } else {
        s.registrationId = ZuvDeviceRegistrations::store().activeId();
        s.userName = m_typedUserName;
        s.userId = replyText(r, {"user_id"});
        s.operId = replyText(r, {"oper_id"});
        s.masterToken = replyText(r, {"token"});
        s.apiNvx = m_userToken;
        s.deviceId = m_device.id;
        s.deviceName = m_device.name;
        s.devicePlatform = m_device.platform;
        s.userNaziv = replyText(r, {"user_naziv", "USER_NAZIV", "naziv", "NAZIV"});
        s.userPib = replyText(r, {"user_pib", "USER_PIB", "pib", "PIB"});
        s.operNaziv = replyText(r, {"oper_naziv", "OPER_NAZIV", "fullname", "FULLNAME"});
        s.operEmail = replyText(r, {"oper_email", "OPER_EMAIL", "email", "EMAIL"});
        s.serverName = m_serverName;
        s.iniUserName = m_ini.userName;
        s.zevaXmlDir = m_ini.zevaXmlDir;
        s.eracXmlDir = m_ini.eracXmlDir;
        s.zuvEracDir = m_ini.zuvEracDir;
        s.eracDraftXmlDir = m_ini.eracDraftXmlDir;
        s.zevaDraftXmlDir = m_ini.zevaDraftXmlDir;
        s.zevaAutoSyncSeconds = m_ini.zevaAutoSyncSeconds;
        s.sifSyncSeconds = m_ini.sifSyncSeconds;
        s.zevaJediniceMere = m_ini.zevaJediniceMere;
        s.zevaAkcizneKategorije = m_ini.zevaAkcizneKategorije;
        s.zevaTipoviPakovanjaByAkciza = m_ini.zevaTipoviPakovanjaByAkciza;
        s.zevaAkcizeSaSifromRobneMarke = m_ini.zevaAkcizeSaSifromRobneMarke;
    }
    s.token = p.connection.token;
    // What the work server said takes precedence; the firm's record fills in only when the server
    // gave no value.
    s.operApl = normalizeOperApl(p.connection.apl.value_or(p.firm.apl));
    s.firmReadOnly = p.connection.readOnly.value_or(p.firm.readOnly);
    s.eracCanAcceptReject = s.eracCanStorno = s.eracCanPoveziArtikle = s.eracCanKontiraj = true;
    s.eracCanKnjiziRobno = s.eracCanUlazniPdv = s.eracCanSaglasnostUmanjenje = true;
    s.masterServerUrl = centralUrl;
    s.workServerUrl = p.connection.baseUrl;
    s.storedFirmId = p.firm.firmId;
    s.storedFirmName = p.firm.name;
    s.storedFirmPib = p.firm.pib;
    s.storedFirmMb = p.firm.mb;
    s.storedFirmJbkjs = p.firm.jbkjs;
    s.storedFirmAdresa = p.firm.adresa;
    s.storedFirmMesto = p.firm.mesto;
    s.storedFirmTel = p.firm.tel;
    s.storedFirmEmail = p.firm.email;
    s.storedFirmWeb = p.firm.web;
    // Covers all firms in the list, not just the opened one, so the session knows where else the
    // user may go.
    s.accessibleFirms = firmAccessList(m_firms, p.firm, p.connection, centralUrl);
    // The previous year is kept only when the firm has no year database. With "2023" before, such
    // a firm opens in "2023"; a firm with year databases opens in the initial year found by
    // prepareFirm. A blank previous year also gives the initial year.
    if (fromPrevious && !p.hasYearDatabase)
        s.posGod = m_previous->posGod.trimmed().isEmpty() ? p.initialYear : m_previous->posGod.trimmed();
    else
        s.posGod = p.initialYear;
    s.hasYearDatabase = p.hasYearDatabase;
    s.availableYears = p.years;
    return s;
}

// Does the steps that can still fail first and activates the session only after them, so a failure
// leaves no half-open firm active. It then shows the reason and emits returnToFirmChoice.
QCoro::Task<> LoginScreen::finishOpeningFirm(AppSession session, bool singleFirm)
{
    QPointer<LoginScreen> self(this);
    std::exception_ptr failure;
    try {
        if (sessionDatabaseOpener()) {
            QCoro::Task<> opening = sessionDatabaseOpener()(session);
            co_await opening;
        }
        if (!self)
            co_return;
        QJsonObject body;
        body.insert(QStringLiteral("firm_id"), session.firmId());
        body.insert(QStringLiteral("pos_god"), session.posGod);
        const QString url = session.displayWorkServerUrl() + QStringLiteral("/rob/document-links/init");
        const HttpHeaders headers = bearer(session.token);
        const HttpResult links = co_await postJsonWithDiagnostics(url, body, 60s, headers);
        if (!links.ok()) {
            // The server's own explanation is preferred; the bare status is used when the reply is
            // not an object or has no detail.
            const auto object = links.object();
            const QString detail = object ? replyText(*object, {"detail"}) : QString();
            throw AppError(detail.isEmpty() ? QStringLiteral("HTTP ") + QString::number(links.status) : detail);
        }
        // The code-list rights are only warmed up here (the client caches them per firm and year);
        // without them the code lists ask again when they open, so a failure stops nothing.
        const server::SifarniciApiClient codeLists(session.displayWorkServerUrl());
        QFuture<QJsonObject> rights = codeLists.sifarniciPermissions(session.firmId(), session.displayPosGod(), session.token);
        try {
            co_await rights;
            // Rethrows an exception stored in the future, so that a failed request ends in the
            // handler below.
            rights.waitForFinished();
        } catch (const std::exception&) {
            // Ignored on purpose, see above: the code lists load their rights again when they open.
        }
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        // The order matters: the session is activated and the services are told before the signal
        // goes out, so its receivers find both in place.
        showMainWindowSizeAfterLogin();
        AppSessionLifecycle::activate(session);
        if (sessionServices().opened)
            sessionServices().opened(session);
        emit sessionOpened(session, singleFirm);
        co_return;
    }
    const QString text = cleanErrorMessage(failure) + QStringLiteral("\nPrijava je sačuvana. Vraćate se na izbor firme.");
    const QString title = QStringLiteral("Firma nije otvorena");
    co_await showMessage(this, text, title);
    if (self)
        emit returnToFirmChoice(session);
}

QCoro::Task<> LoginScreen::logoutFromFirmChoice()
{
    QPointer<LoginScreen> self(this);
    co_await AppSessionLifecycle::releaseActiveSession();
    if (!m_lastToken.isEmpty() && !m_lastServer.isEmpty() && !m_device.id.isEmpty()) {
        QJsonObject body;
        body.insert(QStringLiteral("device_id"), m_device.id);
        // The release is a courtesy to the server, and a failure must not keep the user from
        // logging out.
        try {
            const QString url = m_lastServer + QStringLiteral("/session/release");
            const HttpHeaders headers = bearer(m_lastToken);
            co_await postJsonWithDiagnostics(url, body, 20s, headers);
        } catch (...) {
            // The fresh login screen follows either way; the server ends the session by its time-out.
        }
    }
    if (!self)
        co_return;
    // Cleared only now because the request above needs both values. Resetting the flag lets the
    // logout action of a later choice work again.
    m_lastToken.clear();
    m_lastServer.clear();
    m_logoutFromChoice = false;
    emit logoutCompleted();
}

// Puts the screen into its busy state and drops any earlier error. It does not end that state: the
// caller has to clear m_busy when its work is done.
void LoginScreen::showFirmListLoading()
{
    m_busy = true;
    m_connectionError.reset();
    m_error.clear();
    m_message = QStringLiteral("Izaberite firmu za rad.");
    refresh();
}

// The support operator's way to a firm: list, choice, exchange of the support token for one bound
// to the chosen firm, then the session. It skips prepareFirm and finishOpeningFirm. m_previous
// must be set, which the calling method checks.
QCoro::Task<> LoginScreen::chooseSupportFirm()
{
    QPointer<LoginScreen> self(this);
    const AppSession support = *m_previous;
    const QString server = support.masterServerUrl;
    const QString token = support.token;
    showFirmListLoading();
    try {
        const QString id = supportSessionIdOf(token);
        const QString firmsPath = QStringLiteral("/sessions/") + id + QStringLiteral("/firms");
        QCoro::Task<QJsonObject> listing = supportApi(server, token, firmsPath);
        const QJsonObject reply = co_await listing;
        const QJsonValue list = reply.value(QStringLiteral("firms"));
        // A missing list is an error, but an empty one is accepted and gives a choice without
        // firms.
        if (!list.isArray())
            throw AppError(QStringLiteral("Server nije vratio listu firmi."));
        QList<UserFirm> firms;
        for (const QJsonValue& v : list.toArray()) {
            if (v.isObject())
                firms.append(UserFirm::fromJson(v.toObject()));
        }
        if (!self)
            co_return;
        m_firms = firms;
        // The choice is shown even for a single firm: the support operator says which one.
        QCoro::Task<std::optional<QString>> choosing = chooseFirm(server, token, support.userId);
        const std::optional<QString> key = co_await choosing;
        if (!self)
            co_return;
        // No key and a key that is not in the list both give the end iterator, and both finish the
        // support session on the server.
        const auto chosen = key ? std::find_if(m_firms.cbegin(), m_firms.cend(), [&](const UserFirm& f) { return f.choiceKey(server) == *key; })
                                : m_firms.cend();
        if (chosen == m_firms.cend()) {
            QCoro::Task<> finishing = finishSupportSession(server, token, id);
            co_await finishing;
            co_return;
        }
        const QString tokenPath = QStringLiteral("/sessions/") + id + QStringLiteral("/business-token");
        const std::optional<QJsonObject> body = QJsonObject{{"firm_id", chosen->firmId}};
        QCoro::Task<QJsonObject> exchanging = supportApi(server, token, tokenPath, body);
        const QJsonObject exchanged = co_await exchanging;
        const QJsonValue businessToken = exchanged.value(QStringLiteral("token"));
        const QString business = businessToken.isString() ? businessToken.toString() : QString::number(businessToken.toInteger());
        // The session is loaded with the exchanged token, not with the support token used for the
        // requests above.
        QCoro::Task<AppSession> loading = loadSupportSession(server, business);
        const AppSession session = co_await loading;
        if (!self)
            co_return;
        m_busy = false;
        m_message.clear();
        refresh();
        AppSessionLifecycle::activate(session);
        if (sessionServices().opened)
            sessionServices().opened(session);
        emit sessionOpened(session, false);
    } catch (...) {
        if (!self)
            co_return;
        m_busy = false;
        m_message.clear();
        setError(std::current_exception());
    }
}

// Continues from an earlier session straight to the firm choice, without a new login. Support
// sessions go their own way; for others it settles server, token and user, loads the firms, lets
// one be chosen and prepared, and opens it.
QCoro::Task<> LoginScreen::chooseFirmFromPreviousSession()
{
    if (!m_previous || m_previousHandled)
        co_return;
    // Set before the first wait, so a second call during the choice returns at once and does not
    // open another one.
    m_previousHandled = true;
    QPointer<LoginScreen> self(this);
    showLoginWindowSize();
    if (m_previous->supportAccess()) {
        QCoro::Task<> supporting = chooseSupportFirm();
        co_await supporting;
        co_return;
    }
    const AppSession& prev = *m_previous;
    const QString centralUrl = (prev.masterServerUrl.trimmed().isEmpty() ? m_serverUrl : prev.masterServerUrl).trimmed();
    // A master token that is present wins even when blank. With a blank master token and "abc" as
    // the session token, the next step takes m_userToken and not "abc"; the session token is used
    // only when there is no master token at all.
    QString token = prev.masterToken ? *prev.masterToken : prev.token;
    if (token.trimmed().isEmpty())
        token = m_userToken;
    token = token.trimmed();
    const QString userId = (prev.userId.trimmed().isEmpty() ? m_ini.userId : prev.userId).trimmed();
    // The firm list cannot be asked for without all three, so the user is sent to log in with a
    // plain message.
    if (centralUrl.isEmpty() || token.isEmpty() || userId.isEmpty()) {
        m_previousUnusable = true;
        m_busy = false;
        m_message = QStringLiteral("Sesija nije dostupna. Prijavite se ponovo.");
        refresh();
        co_return;
    }
    showFirmListLoading();
    try {
        m_firms = co_await loadUserFirms(centralUrl, token, userId);
        if (!self)
            co_return;
        // Stored before the choice opens, because a logout from it needs the token and server to
        // release the session.
        m_lastToken = token;
        m_lastServer = centralUrl;
        AppSessionLifecycle::registerPendingSessionRelease(m_device.id, centralUrl, token);
        const std::optional<Prepared> prepared = co_await choosePreparedFirm(centralUrl, token, userId);
        if (!self)
            co_return;
        // No firm means either a logout from the choice or a cancelled one; the flag decides
        // between a full logout and a return to the login form.
        if (!prepared) {
            if (m_logoutFromChoice) {
                co_await logoutFromFirmChoice();
                co_return;
            }
            m_busy = false;
            m_mode = Mode::Login;
            m_previousUnusable = false;
            m_message = QStringLiteral("Izbor firme je otkazan. Možete se ponovo prijaviti.");
            setErrorText(QStringLiteral("Izbor firme je prekinut. Pokušajte ponovo."));
            showLoginWindowSize();
            co_return;
        }
        const AppSession session = buildSession(*prepared, centralUrl, token);
        // The second argument is true only when the list holds exactly one firm.
        co_await finishOpeningFirm(session, m_firms.size() == 1);
    } catch (...) {
        if (!self)
            co_return;
        // The central server no longer takes the token: the raw text says so, the cleaned one not.
        if (failureText(std::current_exception()).contains(QStringLiteral("HTTP 401:"))) {
            // A refused token makes the earlier session useless, so the login form takes over.
            // Other failures leave the mode as it was and only show the error.
            m_previousUnusable = true;
            m_mode = Mode::Login;
        }
        m_message.clear();
        setError(std::current_exception());
    }
    // Reached after finishOpeningFirm, whether or not the firm opened, and after a handled
    // failure. The paths for a cancelled choice and for missing session data set their own state
    // and return earlier.
    if (self) {
        m_busy = false;
        refresh();
    }
}

} // namespace zuv
