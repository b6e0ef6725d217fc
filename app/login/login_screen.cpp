// The login screen: its state, its initial load and the login attempt's phases up to the firm list.
#include "app/login/login_screen_parts.h"

#include <QAbstractButton>
#include <QApplication>

namespace zuv {

using namespace std::chrono_literals;
using namespace login_parts;

void LoginScreen::setAssetPreparation(AssetPreparation preparation) { assetPreparation() = std::move(preparation); }
void LoginScreen::setSchemaWait(SchemaWait wait) { schemaWait() = std::move(wait); }
void LoginScreen::setSessionDatabaseOpener(SessionDatabaseOpener opener) { sessionDatabaseOpener() = std::move(opener); }
void LoginScreen::setToolsWindow(ToolsWindow window) { toolsWindow() = std::move(window); }
void LoginScreen::setFirmChoiceTools(FirmChoiceTools tools) { firmChoiceTools() = std::move(tools); }
void LoginScreen::setRegistrationStateClearer(std::function<void()> clearer) { registrationStateClearer() = std::move(clearer); }
void LoginScreen::setSessionServices(SessionServices services) { login_parts::sessionServices() = std::move(services); }
const LoginScreen::SessionServices& LoginScreen::sessionServices() { return login_parts::sessionServices(); }
void LoginScreen::setDeviceConfigObserver(std::function<void(const ZuvZevaIni&)> observer) { deviceObserver() = std::move(observer); }
void LoginScreen::setVersion(const QString& version) { versionText() = version; }
QString LoginScreen::version() { return versionText(); }

QString LoginScreen::serverWindowTitle(const QString& serverUrl)
{
    return server::CustomerServerConnection::windowTitle(serverUrl);
}

LoginScreen::LoginScreen(std::optional<AppSession> previous, QWidget* parent)
    : QWidget(parent)
    , m_previous(std::move(previous))
{
    setObjectName(QStringLiteral("loginScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the keys go to the form's fields, never to the scroll area
    outer->addWidget(scroll);
    // Every page is made in the widget it stays in: moving a built one would apply the style
    // sheets to all of its widgets again.
    auto* holder = new QWidget(scroll->viewport());
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_forms = new QStackedWidget(holder);
    m_forms->setMaximumWidth(480);
    holderLayout->addWidget(m_forms);
    scroll->setWidget(holder);
    // The form is chosen by the initial load, which runs before the first frame; only the return
    // to the firm choice shows before it.
    refresh();
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadInitialData();
    });
}

LoginScreen::~LoginScreen()
{
    if (m_attempt)
        m_attempt->cancel();
    if (m_routeSelectionWanted)
        m_routeSelectionWanted->store(false); // a selection still probing installs nothing for a screen gone
}

QString LoginScreen::errorText() const { return m_connectionError ? QString(m_connectionError->message()) : m_error; }

void LoginScreen::addPage(QWidget* page)
{
    m_forms->addWidget(page);
    if (!isVisible())
        return;
    // A page built on a screen already shown is laid out at once, from the stack outwards, before
    // anything reads, paints or clicks it.
    for (QWidget* w = m_forms; w && w != this; w = w->parentWidget())
        QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
}

QWidget* LoginScreen::loginForm()
{
    if (!m_loginForm) {
        m_loginForm = buildLoginForm();
        // In its state before it first shows: what it hides is never laid out.
        refreshLoginForm();
        addPage(m_loginForm);
    }
    return m_loginForm;
}

QWidget* LoginScreen::activationForm()
{
    if (!m_activationForm) {
        m_activationForm = buildActivationForm();
        // In its state before it first shows: what it hides is never laid out.
        refreshActivationForm();
        addPage(m_activationForm);
    }
    return m_activationForm;
}

QWidget* LoginScreen::firmReturn()
{
    if (!m_firmReturn) {
        m_firmReturn = buildFirmReturn();
        addPage(m_firmReturn);
    }
    return m_firmReturn;
}

void LoginScreen::setActivationFields(const QString& pib, const QString& email)
{
    m_pendingPib = pib;
    m_pendingEmail = email;
    if (m_activationForm) {
        m_pibField->setText(pib);
        m_emailField->setText(email);
    }
}

void LoginScreen::setSavedLogin(bool remember, const QString& userName)
{
    m_pendingRemember = remember;
    m_pendingUserName = userName;
    if (m_loginForm) {
        m_remember->setChecked(remember);
        m_userName->setText(userName);
    }
}

void LoginScreen::refreshPanels(Panels& p)
{
    p.message->setText(m_message);
    p.message->setVisible(!m_message.isEmpty());
    p.error->setText(m_error);
    p.error->setVisible(!m_connectionError && !m_error.isEmpty());
    if (m_connectionError && !p.connection) {
        p.connection = new LoginConnectionErrorPanel(p.error->parentWidget());
        p.layout->insertWidget(p.layout->indexOf(p.error) + 1, p.connection);
    }
    if (!p.connection)
        return;
    if (m_connectionError)
        p.connection->setError(*m_connectionError);
    p.connection->setVisible(m_connectionError.has_value());
}

void LoginScreen::refresh()
{
    const bool restoring = m_previous && !m_previousUnusable;
    // The page that shows is built now; the others wait until they are shown. A return to the firm
    // choice has the login form ready beside it, where a token the server no longer takes leads.
    if (restoring) {
        firmReturn();
        loginForm();
    } else if (m_initialLoaded) {
        if (m_mode == Mode::Login)
            loginForm();
        else
            activationForm();
    }
    refreshLoginForm();
    refreshActivationForm();

    if (restoring) {
        // A server that cannot be reached is an error too: the page offers its retry and logout.
        const bool loading = m_busy || errorText().isEmpty();
        m_returnText->setText(loading ? QStringLiteral("Učitavanje firmi…") : errorText());
        m_returnText->setStyleSheet(loading ? QString() : QStringLiteral("color: #c62828;"));
        const bool offered = m_returnRetry->isVisibleTo(m_firmReturn);
        m_returnProgress->setVisible(loading);
        m_returnRetry->setVisible(!loading);
        m_returnLogout->setVisible(!loading);
        m_forms->setCurrentWidget(m_firmReturn);
        // The way on is one key away as soon as the wait has ended.
        if (!loading && !offered)
            m_returnRetry->setFocus();
    } else if (QWidget* form = m_mode == Mode::Login ? m_loginForm : m_activationForm) {
        m_forms->setCurrentWidget(form);
    }
}

namespace {
QString versionLine() { return (QStringLiteral("ver. ") + LoginScreen::version()).trimmed(); }
} // namespace

void LoginScreen::refreshLoginForm()
{
    if (!m_loginForm)
        return;
    m_versionLabel->setText(versionLine());
    m_configUser->setText(QStringLiteral("Korisnik: ") + quoted(m_iniUserName));
    m_configPib->setText(QStringLiteral("PIB: ") + quoted(m_pib));
    m_configDevice->setText(QStringLiteral("Uređaj: ") + quoted(m_device.name));
    refreshPanels(m_loginPanels);
    m_loginButton->setText(m_busy ? QStringLiteral("…") : m_retry ? QStringLiteral("Pokušaj ponovo") : QStringLiteral("Prijava"));
    m_loginButton->setEnabled(!m_busy && m_initialLoaded);
    m_cancelButton->setVisible(bool(m_attempt));
    m_forgot->setVisible(m_forgotVisible);
    m_forgot->setEnabled(!m_busy);
    m_remember->setEnabled(!m_busy);
    updateRegistrationPanel();
}

void LoginScreen::refreshActivationForm()
{
    if (!m_activationForm)
        return;
    m_activationVersion->setText(versionLine());
    refreshPanels(m_activationPanels);
    m_target->setEnabled(!m_busy && !m_codeRequested);
    m_requestButton->setEnabled(!m_busy);
    m_codeField->setEnabled(m_codeRequested && !m_busy);
    m_confirmButton->setEnabled(m_codeRequested && !m_busy);
    m_backToSaved->setVisible(!ZuvDeviceRegistrations::store().items().isEmpty());
    m_backToSaved->setEnabled(!m_busy);
}

void LoginScreen::setMessage(const QString& text)
{
    m_message = text;
    refresh();
}

void LoginScreen::setMode(Mode mode)
{
    m_mode = mode;
    refresh();
}

void LoginScreen::setError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LoginConnectionError& e) {
        m_connectionError = e;
        m_error.clear();
        // Every failure is a new error: its details start closed even when they read the same.
        for (const Panels& p : {m_loginPanels, m_activationPanels})
            if (p.connection)
                p.connection->closeDetails();
    } catch (...) {
        m_connectionError.reset();
        m_error = cleanErrorMessage(error);
    }
    refresh();
}

void LoginScreen::setErrorText(const QString& text)
{
    m_connectionError.reset();
    m_error = text;
    refresh();
}

void LoginScreen::clearError()
{
    m_connectionError.reset();
    m_error.clear();
    refresh();
}

void LoginScreen::showLoginWindowSize()
{
    emit windowTitleWanted(serverWindowTitle(m_serverUrl.isEmpty() ? centralServerUrl() : m_serverUrl));
    emit windowSizeWanted(QSize(480, 680), false);
}

void LoginScreen::showActivationWindowSize() { emit windowSizeWanted(QSize(560, 760), false); }

void LoginScreen::showMainWindowSizeAfterLogin() { emit windowSizeWanted(QSize(820, 760), true); }

void LoginScreen::loadSavedLoginData()
{
    QSettings settings;
    const bool remember = settings.value(loginPref(kRememberKey), true).toBool();
    setSavedLogin(remember, remember ? settings.value(loginPref(kUserNameKey)).toString() : QString());
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        // A dialog opened meanwhile keeps its focus.
        if (self && !self->dialogOpenOver())
            self->focusForm();
    });
}

QWidget* LoginScreen::formFocus() const
{
    if (!m_forms->currentWidget())
        return nullptr;
    if (m_forms->currentWidget() == m_activationForm) {
        if (m_codeRequested && m_codeField->isEnabled())
            return m_codeField;
        return m_pibField->text().trimmed().isEmpty() ? m_pibField : m_emailField;
    }
    if (m_forms->currentWidget() == m_loginForm)
        return m_userName->text().trimmed().isEmpty() ? m_userName : m_password;
    return m_returnRetry->isVisibleTo(m_firmReturn) ? m_returnRetry : nullptr;
}

void LoginScreen::focusForm()
{
    if (QWidget* target = formFocus(); target && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // An activated window puts the focus on its first control (the registration choice) or on
    // nothing; the keys belong to a field the user types in or a button they reached.
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->dialogOpenOver())
            return;
        QWidget* focused = QApplication::focusWidget();
        const bool typing = focused && self->m_forms->currentWidget()->isAncestorOf(focused)
                            && (qobject_cast<QLineEdit*>(focused) || qobject_cast<QAbstractButton*>(focused));
        if (!typing)
            self->focusForm();
    });
}

void LoginScreen::focusInEvent(QFocusEvent* event)
{
    // The screen itself gets the focus when its window is activated: the keys belong to the field
    // the user types in next, on whichever form shows.
    QWidget::focusInEvent(event);
    if (dialogOpenOver())
        return;
    // Tab passing the screen itself goes on to the next control, so the chain is never a loop.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        focusNextPrevChild(event->reason() == Qt::TabFocusReason);
        return;
    }
    focusForm();
}

void LoginScreen::saveLoginData()
{
    QSettings settings;
    settings.setValue(loginPref(kRememberKey), m_remember->isChecked());
    if (m_remember->isChecked())
        settings.setValue(loginPref(kUserNameKey), m_userName->text().trimmed());
    else
        settings.remove(loginPref(kUserNameKey));
}

QString LoginScreen::loginPref(const QString& key) const
{
    const QString id = ZuvDeviceRegistrations::store().activeId();
    return id.isEmpty() ? key : key + QLatin1Char('_') + id;
}

void LoginScreen::updateRegistrationPanel()
{
    if (!m_registrationPanel)
        return;
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::store();
    ServerRegistrationPanel::Data data;
    data.registrations = registrations.items();
    data.activeId = registrations.activeId();
    data.fallbackServerName = m_serverName.isEmpty() ? kServerLabel : m_serverName;
    data.loginServerUrl = m_serverUrl;
    data.centralUrl = centralRegistrationUrl();
    data.enabled = !m_busy && m_initialLoaded;
    m_registrationPanel->setData(data);
}

QString LoginScreen::enrolmentTarget() const
{
    // Until the activation form is built its choice is the first one.
    return m_target ? m_target->currentData().toString() : QStringLiteral("auto");
}

QCoro::Task<> LoginScreen::runBusy(std::function<QCoro::Task<>()> step)
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    QWidget* focused = QApplication::focusWidget();
    const QPointer<QWidget> before(focused && isAncestorOf(focused) ? focused : nullptr);
    m_focusAfterBusy.clear();
    m_busy = true;
    m_connectionError.reset();
    m_error.clear();
    m_message.clear();
    refresh();
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = step();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_message.clear();
        setError(failure);
    }
    m_busy = false;
    refresh();
    returnFocus(before);
}

bool LoginScreen::dialogOpenOver() const
{
    // Whichever navigator holds it: the root view's own or the window.
    for (const ZuvDialogSurface* open : window()->findChildren<ZuvDialogSurface*>()) {
        if (open->isVisible() && !open->isFinished())
            return true;
    }
    return false;
}

void LoginScreen::returnFocus(QWidget* before)
{
    // A dialog over the screen keeps its own focus; a screen in the background takes none.
    if (!isVisible() || dialogOpenOver())
        return;
    const auto usable = [this](QWidget* w) {
        return w && isAncestorOf(w) && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
    };
    QWidget* target = m_focusAfterBusy ? m_focusAfterBusy.data() : before;
    m_focusAfterBusy.clear();
    if (!usable(target) && m_forms->currentWidget()) {
        if (m_forms->currentWidget() == m_loginForm)
            target = m_userName->text().trimmed().isEmpty() ? m_userName : m_password;
        else if (m_forms->currentWidget() == m_activationForm)
            target = m_codeRequested && m_codeField->isEnabled() ? m_codeField
                   : m_pibField->text().trimmed().isEmpty()      ? m_pibField
                                                                  : m_emailField;
        else
            target = m_returnRetry;
    }
    if (usable(target))
        target->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::clearRegistrationSession()
{
    QCoro::Task<> releasing = AppSessionLifecycle::releaseActiveSession();
    Q_UNUSED(releasing); // runs on its own; the next screen does not wait for the server's answer
    if (login_parts::sessionServices().clearing)
        login_parts::sessionServices().clearing();
    if (registrationStateClearer())
        registrationStateClearer()();
    if (m_password)
        m_password->clear();
    m_previousHandled = true;
}

QFuture<void> LoginScreen::startSavedLoginRoute()
{
    const QString serverUrl = m_serverUrl;
    const QString userId = m_userId;
    const QString pib = m_pib;
    const QString email = m_email;
    if (serverUrl.isEmpty() || serverUrl == centralRegistrationUrl() || userId.isEmpty())
        return {};
    const QString key = QStringList{serverUrl, userId, pib, email}.join(u'\n');
    if (key == m_routeSelectionFor && !m_routeSelection.isFinished() && m_routeSelectionWanted && m_routeSelectionWanted->load())
        return m_routeSelection;
    std::optional<QJsonObject> saved;
    try {
        saved = ZuvDeviceRegistrations::savedRoute(pib, email, serverUrl);
    } catch (const server::RegistrationFormatError&) {
        return {}; // a damaged remembered route is no route
    }
    const QJsonObject route = saved.value_or(QJsonObject());
    QPointer<LoginScreen> self(this);
    if (m_routeSelectionWanted)
        m_routeSelectionWanted->store(false); // the screen wants only its newest selection
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    m_routeSelectionFor = key;
    m_routeSelectionWanted = wanted;
    m_routeSelection = ZuvDeviceRegistrations::selectSavedRoute(route, serverUrl, userId, [wanted] { return wanted->load(); })
                           .then(this, [self, serverUrl, userId, pib, email, route, wanted](QFuture<SavedRouteSelection> done) {
                               SavedRouteSelection selection;
                               try {
                                   selection = done.result();
                               } catch (...) {
                                   // No LAN route: the login goes on over the public address.
                               }
                               if (self)
                                   self->finishSavedLoginRoute(serverUrl, userId, pib, email, route, selection, wanted->load());
                           });
    return m_routeSelection;
}

void LoginScreen::finishSavedLoginRoute(const QString& serverUrl, const QString& userId, const QString& pib,
                                        const QString& email, const QJsonObject& route, const SavedRouteSelection& selection,
                                        bool wanted)
{
    // A stopped login, or a registration changed meanwhile, remembers nothing.
    const bool current = wanted && serverUrl == m_serverUrl && userId == m_userId && pib == m_pib && email == m_email;
    if (current && selection.endpoint && selection.verified) {
        QJsonObject confirmed = route;
        confirmed.insert(QStringLiteral("server_url"), serverUrl);
        confirmed.insert(QStringLiteral("server_id"), selection.verified->value(QStringLiteral("server_id")));
        confirmed.insert(QStringLiteral("lan_endpoints"),
                         QJsonArray{QJsonObject{{"address", selection.endpoint->address}, {"port", selection.endpoint->port}}});
        try {
            ZuvCredentialStore::system().writeVerified(ZuvDeviceRegistrations::routeKey(pib, email, QStringLiteral("local")),
                                                       QString::fromUtf8(QJsonDocument(confirmed).toJson(QJsonDocument::Compact)));
        } catch (const AppError&) {
            // The store kept its previous route; this login goes on over the route it just verified.
        }
    }
    if (serverUrl == m_serverUrl) // another registration chosen meanwhile has its own title
        emit windowTitleWanted(serverWindowTitle(serverUrl));
}

QCoro::Task<> LoginScreen::loadInitialData()
{
    QPointer<LoginScreen> self(this);
    try {
        server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
        m_device = ZuvDeviceConfig::ensureDeviceInfo();
        bool needsEnrolment = false;
        if (registrations.stored()) {
            needsEnrolment = !registrations.active();
        } else if (!m_previous) {
            needsEnrolment = !QFile::exists(ZuvDeviceConfig::iniFile())
                && ZuvDeviceConfig::readSecureValue(QStringLiteral("user_token")).isEmpty();
        }
        if (needsEnrolment) {
            m_ini = ZuvZevaIni();
            m_iniUserName.clear();
            m_pib.clear();
            m_email.clear();
            setActivationFields(QString(), QString());
            m_pendingUserName.clear();
            if (m_loginForm) {
                m_userName->clear();
                m_password->clear();
            }
            m_userToken.clear();
            m_userId.clear();
            m_operId.clear();
            m_serverUrl = centralServerUrl();
            m_serverName = kServerLabel;
            // A record without an active registration gives up a pending firm return.
            m_previous.reset();
            m_initialLoaded = true;
            setMode(Mode::Activation);
            showActivationWindowSize();
            co_return;
        }
        m_ini = ZuvDeviceConfig::load();
        if (deviceObserver())
            deviceObserver()(m_ini);
        // The load read the stored token (or moved the file's into the store): it is not asked again.
        const QString token = m_ini.userToken;
        if (!registrations.stored() && !token.isEmpty() && !m_ini.userId.isEmpty() && !m_ini.operId.isEmpty()) {
            // An older single-file device becomes a device with one registration, its file in place.
            const server::ServerRegistration single{m_ini.serverUrl, m_ini.userId, m_ini.operId, m_ini.userName, m_ini.pib,
                                                    m_ini.email, m_ini.deviceId.isEmpty() ? m_device.id : m_ini.deviceId,
                                                    ZuvDeviceConfig::activeIniPath()};
            QSettings settings;
            const bool remember = settings.value(kRememberKey, true).toBool();
            const QString savedName = settings.value(kUserNameKey).toString();
            registrations.save(single, token);
            settings.setValue(loginPref(kRememberKey), remember);
            settings.setValue(loginPref(kUserNameKey), savedName);
        }
        // The load has put the file's device id into the store where it differed; a start that
        // changes nothing writes nothing.
        if (!m_ini.deviceId.isEmpty())
            m_device.id = m_ini.deviceId;
        if (!self)
            co_return;
        if (m_codeRequested) {
            m_serverUrl = centralServerUrl();
            m_serverName = kServerLabel;
            m_userToken.clear();
            m_userId.clear();
            m_operId.clear();
            m_iniUserName.clear();
            m_pib = m_pibField->text().trimmed();
            m_email = m_emailField->text().trimmed();
            m_initialLoaded = true;
            setMode(Mode::Activation);
            showActivationWindowSize();
            loadSavedLoginData();
            co_return;
        }
        const auto active = registrations.active();
        m_serverUrl = trimRightSlash(m_ini.serverUrl);
        m_serverName = active ? registrationName(*active) : kServerLabel;
        m_userId = m_ini.userId;
        m_operId = m_ini.operId;
        m_iniUserName = m_ini.userName;
        m_pib = m_ini.pib;
        m_email = m_ini.email;
        m_userToken = token;
        setActivationFields(m_pib, m_email);
        m_initialLoaded = true;
        setMode(!m_serverUrl.isEmpty() && !m_userToken.isEmpty() ? Mode::Login : Mode::Activation);
        // The probes run while the window shows; the login's route phase waits for them.
        startSavedLoginRoute();
        if (!m_previous) {
            if (m_mode == Mode::Login)
                showLoginWindowSize();
            else
                showActivationWindowSize();
        }
        loadSavedLoginData();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        try {
            m_device = ZuvDeviceConfig::ensureDeviceInfo();
        } catch (const AppError&) {
            // The load's own failure is the one to show.
        }
        m_initialLoaded = true;
        m_mode = Mode::Activation;
        setError(failure);
        m_message = QStringLiteral("Učitavanje registracije nije završeno. Sačuvane registracije nisu obrisane.");
        refresh();
        if (!m_previous)
            showActivationWindowSize();
        loadSavedLoginData();
    }
    if (self && m_previous)
        co_await chooseFirmFromPreviousSession();
}

void LoginScreen::cancelLogin()
{
    if (!m_attempt)
        return;
    QPointer<LoginAttempt> attempt = std::exchange(m_attempt, nullptr);
    attempt->cancel();
    m_busy = false;
    m_connectionError.reset();
    m_error.clear();
    m_message = QStringLiteral("Prijava je prekinuta.");
    m_retry = true;
    refresh();
}

QCoro::Task<QList<UserFirm>> LoginScreen::loadUserFirms(QString serverUrl, QString token, QString userId)
{
    QUrl url(serverUrl + QStringLiteral("/user/firms"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("user_id"), userId);
    url.setQuery(query);
    auto getWithDiagnosticsTask = getWithDiagnostics(url.toString(), bearer(token));
    const HttpResult reply = co_await getWithDiagnosticsTask;
    if (!reply.ok())
        throw AppError(httpFailure(reply));
    co_return parseFirmList(reply.body);
}

QCoro::Task<QString> LoginScreen::loadOperApl(QString operId, QString serverUrl, QString token, QString userId, QString userName)
{
    QUrl url(serverUrl + QStringLiteral("/admin/table/list"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("table"), QStringLiteral("nvx_oper"));
    query.addQueryItem(QStringLiteral("user_id"), userId);
    query.addQueryItem(QStringLiteral("db"), QStringLiteral("zuvweb"));
    url.setQuery(query);
    auto getWithDiagnosticsTask = getWithDiagnostics(url.toString(), bearer(token));
    const HttpResult reply = co_await getWithDiagnosticsTask;
    if (!reply.ok())
        throw AppError(httpFailure(reply));
    const auto object = reply.object();
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio JSON objekat za NVX_OPER.APL."));
    QJsonValue rows;
    for (const char* key : {"rows", "data", "items"}) {
        rows = object->value(QLatin1String(key));
        if (!rows.isUndefined() && !rows.isNull())
            break;
    }
    if (!rows.isArray())
        throw AppError(QStringLiteral("Server nije vratio listu NVX_OPER redova."));
    for (const QJsonValue& v : rows.toArray()) {
        if (!v.isObject())
            continue;
        QJsonObject row;
        const QJsonObject raw = v.toObject();
        for (auto it = raw.begin(); it != raw.end(); ++it)
            row.insert(it.key().toLower(), it.value());
        const bool byOper = !operId.trimmed().isEmpty() && replyText(row, {"oper_id"}) == operId.trimmed();
        const bool byName = !userName.trimmed().isEmpty()
            && replyText(row, {"user_name"}).compare(userName.trimmed(), Qt::CaseInsensitive) == 0;
        if (byOper || byName)
            co_return normalizeOperApl(replyText(row, {"apl"}));
    }
    co_return QString();
}

QCoro::Task<> LoginScreen::login()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    loginForm(); // its fields are read
    const QString userName = m_userName->text().trimmed();
    const QString password = m_password->text();
    if (m_serverUrl.isEmpty()) {
        m_message.clear();
        m_mode = Mode::Activation;
        setErrorText(QStringLiteral("Nije podešen server_url. Potrebna je aktivacija aplikacije."));
        co_return;
    }
    if (userName.isEmpty() || password.isEmpty()) {
        m_message.clear();
        setErrorText(userName.isEmpty() ? QStringLiteral("Unesite korisničko ime.") : QStringLiteral("Unesite lozinku."));
        co_return;
    }
    m_busy = true;
    m_connectionError.reset();
    m_error.clear();
    m_message.clear();
    auto* attempt = new LoginAttempt(
        [self](const QString& phase) {
            if (self) {
                self->m_message = phase;
                self->refresh();
            }
        },
        this);
    m_attempt = attempt;
    QPointer<LoginAttempt> attemptGuard(attempt);
    m_retry = false;
    refresh();

    try {
        const QString readPhase = QStringLiteral("Čitanje podataka prijave");
        const std::function<QCoro::Task<bool>()> readToken = [this]() -> QCoro::Task<bool> {
            const QString stored = ZuvDeviceConfig::readSecureValue(QStringLiteral("user_token"));
            LoginAttempt::checkCurrent();
            if (!stored.isEmpty())
                m_userToken = stored;
            co_return true;
        };
        co_await attempt->run<bool>(readPhase, 5s, readToken);
        if (m_userToken.trimmed().isEmpty()) {
            m_mode = Mode::Activation;
            m_message.clear();
            throw AppError(QStringLiteral("Nije pronađen user_token. Potrebna je aktivacija aplikacije."));
        }
        const QString devicePhase = QStringLiteral("Priprema uređaja");
        const std::function<QCoro::Task<bool>()> prepareDevice = [this]() -> QCoro::Task<bool> {
            m_device = ZuvDeviceConfig::ensureDeviceInfo();
            co_return true;
        };
        co_await attempt->run<bool>(devicePhase, 5s, prepareDevice);
        const QString routePhase = QStringLiteral("Povezivanje sa serverom");
        const std::function<QCoro::Task<bool>()> prepareRoute = [this, self, attemptGuard]() -> QCoro::Task<bool> {
            LoginAttempt::checkCurrent();
            if (!self || !attemptGuard)
                co_return true;
            QFuture<void> selection = startSavedLoginRoute();
            if (selection.isFinished())
                co_return true;
            // The wait ends with the selection or with the attempt (its limit, "Prekini prijavu"); a
            // selection the attempt leaves behind finishes on its own and installs and stores nothing.
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            const int tracked = attemptGuard->track([gate, wanted = m_routeSelectionWanted] {
                wanted->store(false);
                gate->finish();
            });
            selection.then(attemptGuard.data(), [gate] { gate->finish(); });
            const QFuture<void> ended = gate->future();
            co_await ended;
            if (attemptGuard)
                attemptGuard->untrack(tracked);
            co_return true;
        };
        co_await attempt->run<bool>(routePhase, 8s, prepareRoute);
        if (!self)
            co_return;

        QJsonObject body;
        if (!m_pib.trimmed().isEmpty())
            body.insert(QStringLiteral("pib"), m_pib.trimmed());
        if (!m_userId.trimmed().isEmpty())
            body.insert(QStringLiteral("user_id"), m_userId.trimmed());
        body.insert(QStringLiteral("oper_id"), m_operId.trimmed());
        body.insert(QStringLiteral("email"), m_email.trimmed());
        body.insert(QStringLiteral("user_name"), userName);
        body.insert(QStringLiteral("password"), password);
        body.insert(QStringLiteral("api_nvx"), m_userToken.trimmed());
        body.insert(QStringLiteral("device_id"), m_device.id);
        body.insert(QStringLiteral("device_name"), m_device.name);
        body.insert(QStringLiteral("device_platform"), m_device.platform);
        const QString loginUrl = m_serverUrl + QStringLiteral("/login");
        const QString checkPhase = QStringLiteral("Provera prijave");
        const std::function<QCoro::Task<HttpResult>()> sendLogin = [loginUrl, body]() {
            return postJsonWithDiagnostics(loginUrl, body, 15s);
        };
        const HttpResult reply = co_await attempt->run<HttpResult>(checkPhase, 15s, sendLogin);
        if (reply.status == 400 || reply.status == 401 || reply.status == 403) {
            m_forgotVisible = true;
            throw AppError(kWrongCredentials);
        }
        if (reply.status == 409) {
            // A conflict (device already in use, licence, ...) is not a wrong password: the server's
            // own explanation is what the user needs.
            throw AppError(httpFailure(reply));
        }
        if (!reply.ok())
            throw AppError(httpFailure(reply));
        const auto object = reply.object();
        if (!object)
            throw AppError(QStringLiteral("Server nije vratio JSON objekat."));
        if (object->value(QLatin1String("ok")) != QJsonValue(true)) {
            const QString detail = replyText(*object, {"detail"});
            throw AppError(detail.isEmpty() ? QStringLiteral("Login nije uspeo.") : detail);
        }
        m_loginReply = *object;
        const QString token = replyText(*object, {"token"});
        const QString replyUser = replyText(*object, {"user_id"});
        const QString replyOper = replyText(*object, {"oper_id"});
        if ((!m_userId.trimmed().isEmpty() && replyUser != m_userId.trimmed())
            || (!m_operId.trimmed().isEmpty() && replyOper != m_operId.trimmed()))
            throw AppError(kWrongCredentials);
        if (token.isEmpty())
            throw AppError(QStringLiteral("Server nije vratio token."));
        if (replyUser.isEmpty())
            throw AppError(QStringLiteral("Server nije vratio user_id."));
        const QString serverUrl = m_serverUrl;
        if (normalizeOperApl(jsonText(*object)).isEmpty()) {
            const QString rightsPhase = QStringLiteral("Učitavanje dozvola");
            const std::function<QCoro::Task<QString>()> loadRights = [this, replyOper, serverUrl, token, replyUser, userName]() {
                return loadOperApl(replyOper, serverUrl, token, replyUser, userName);
            };
            co_await attempt->run<QString>(rightsPhase, 10s, loadRights);
        }
        const QString firmsPhase = QStringLiteral("Učitavanje firmi");
        const std::function<QCoro::Task<QList<UserFirm>>()> loadFirms = [this, serverUrl, token, replyUser]() {
            return loadUserFirms(serverUrl, token, replyUser);
        };
        QList<UserFirm> firms = co_await attempt->run<QList<UserFirm>>(firmsPhase, 10s, loadFirms);
        if (!self)
            co_return;
        m_firms = firms;
        m_typedUserName = userName;
        m_lastToken = token;
        m_lastServer = serverUrl;
        AppSessionLifecycle::registerPendingSessionRelease(m_device.id, serverUrl, token);
        attempt->complete();
        m_attempt = nullptr;
        m_message.clear();
        refresh();

        if (assetPreparation().login) {
            LoginAssets assets;
            for (const UserFirm& firm : std::as_const(m_firms))
                assets.allowedFirms.append(firm.firmId.trimmed());
            assets.oper = replyOper;
            assets.server = serverUrl;
            assets.token = token;
            assets.user = replyUser;
            QCoro::Task<> preparing = assetPreparation().login(this, assets);
            co_await preparing;
            if (!self)
                co_return;
            if (!isVisible())
                throw LoginAttemptCancelled(); // the screen went away: nothing more to show
        }

        std::optional<Prepared> prepared = co_await choosePreparedFirm(serverUrl, token, replyUser);
        if (!self)
            co_return;
        if (!prepared) {
            if (m_logoutFromChoice) {
                co_await logoutFromFirmChoice();
                co_return;
            }
            throw AppError(QStringLiteral("Nije izabrana firma."));
        }
        saveLoginData();
        m_ini.zevaDraftXmlDir = ZuvDeviceConfig::resolveXmlDir(m_ini.zevaDraftXmlDir, QStringLiteral("ZEVA_DRAFT_XML"));
        const AppSession session = buildSession(*prepared, serverUrl, token);
        co_await finishOpeningFirm(session, m_firms.size() == 1);
    } catch (const LoginAttemptCancelled&) {
        // Cancelled from the screen: cancelLogin already said so. Otherwise the screen is gone.
    } catch (const LoginPhaseTimeout&) {
        if (self) {
            m_retry = true;
            m_message.clear();
            setError(std::current_exception());
        }
    } catch (const LoginConnectionError&) {
        if (self) {
            m_retry = true;
            m_message.clear();
            setError(std::current_exception());
        }
    } catch (...) {
        if (self) {
            m_retry = false;
            m_message.clear();
            setError(std::current_exception());
        }
    }
    if (!self)
        co_return;
    if (m_attempt == attemptGuard)
        m_attempt = nullptr;
    if (attemptGuard)
        attemptGuard->deleteLater();
    m_busy = false;
    refresh();
}

} // namespace zuv
