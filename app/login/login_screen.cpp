// The login screen: the forms it shows, the initial load, the login attempt's phases, the device's
// registrations and the firm's opening.
#include "app/login/login_screen.h"

#include "app/login/activation_form_page.h"
#include "app/login/device_enrolment.h"
#include "app/login/firm_opening.h"
#include "app/login/firm_return_page.h"
#include "app/login/login_firm_choice.h"
#include "app/login/login_form_page.h"
#include "app/login/login_phases.h"
#include "app/login/login_requests.h"
#include "app/login/login_state.h"
#include "app/login/password_reset.h"
#include "app/login/saved_login_route.h"
#include "app/login/server_registration_manager.h"
#include "app/login/server_registration_panel.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/server/customer_server_connection.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/login_attempt.h"
#include "app/session/zuv_remote_support.h"
#include "platform/zuv_credential_store.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace zuv {

using namespace std::chrono_literals;
using namespace login;

QString LoginScreen::serverWindowTitle(const QString& serverUrl)
{
    return server::CustomerServerConnection::windowTitle(serverUrl);
}

QCoro::Task<QJsonObject> LoginScreen::registrationRequest(QString base, QString path, QJsonObject body)
{
    return DeviceEnrolment::registrationRequest(std::move(base), std::move(path), std::move(body));
}

QCoro::Task<QString> LoginScreen::checkRegistrationServer(server::ServerRegistration registration)
{
    return DeviceEnrolment::checkRegistrationServer(std::move(registration));
}

QCoro::Task<> LoginScreen::unregisterServerRegistration(server::ServerRegistration registration, QString userName, QString password)
{
    return DeviceEnrolment::unregister(std::move(registration), std::move(userName), std::move(password));
}

// Builds the helpers in the order they need each other: the state first, since the route reads it
// and the firm choice and the phases are given it, then the route, which the phases use as well.
// Without a previous session no page is built here; that waits for the initial load.
LoginScreen::LoginScreen(LoginServices services, std::optional<AppSession> previous, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_state(std::make_unique<LoginState>())
{
    m_state->previous = std::move(previous);
    setObjectName(QStringLiteral("loginScreen"));
    setFocusPolicy(Qt::StrongFocus);
    m_route = new SavedLoginRoute(
        [this] { return SavedLoginRoute::Target{m_state->serverUrl, m_state->userId, m_state->pib, m_state->email}; }, this);
    connect(m_route, &SavedLoginRoute::finished, this, [this](const QString& serverUrl) { emit windowTitleWanted(serverWindowTitle(serverUrl)); });
    LoginFirmChoice::Window window;
    window.loginSize = [this] { showLoginWindowSize(); };
    window.mainSize = [this] { showMainWindowSizeAfterLogin(); };
    window.title = [this](const QString& serverUrl) { emit windowTitleWanted(serverWindowTitle(serverUrl)); };
    m_firmChoice = new LoginFirmChoice(this, *m_state, m_services, std::move(window));
    connect(m_firmChoice, &LoginFirmChoice::supportFirmsListed, this, [this] {
        m_firmsLoading = false;
        refresh();
    });
    // Both outcomes change fields without a refresh(): the phase throws right after them, and
    // login() ends that in setError(), which refreshes.
    LoginPhases::Outcomes outcomes;
    outcomes.needsActivation = [this] {
        m_mode = Mode::Activation;
        m_message.clear();
    };
    outcomes.wrongCredentials = [this] { m_forgotVisible = true; };
    m_phases = new LoginPhases(*m_state, *m_route, std::move(outcomes), this);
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
    // Runs from the event loop, after the constructor has returned, so the creator can connect the
    // size and title signals that the load emits.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadInitialData();
    });
}

// The attempt and the route are child objects and still alive here; the base class deletes them
// only after this body.
LoginScreen::~LoginScreen()
{
    if (m_attempt)
        m_attempt->cancel();
    m_route->stop(); // a selection still probing installs nothing for a screen gone
}

// At most one of the two is set: setError(), setErrorText() and clearError() reset the one they do
// not fill.
QString LoginScreen::errorText() const { return m_connectionError ? QString(m_connectionError->message()) : m_error; }

const QList<UserFirm>& LoginScreen::firms() const { return m_state->firms; }

ServerRegistrationPanel* LoginScreen::registrationPanel() const
{
    return m_loginForm ? m_loginForm->registrationPanel() : nullptr;
}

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

// Builds the page on first use and returns the same one afterwards. It is filled from the pending
// values, which setSavedLogin() keeps for a page that does not exist yet. The pointer is set
// before refreshLoginForm(), because that returns at once while it is null.
LoginFormPage* LoginScreen::loginForm()
{
    if (m_loginForm)
        return m_loginForm;
    m_loginForm = new LoginFormPage(m_pendingRemember, m_pendingUserName, m_forms);
    // QCoro starts a task at the call and lets it run on when the Task object is dropped, so the
    // slots need not keep it.
    connect(m_loginForm, &LoginFormPage::loginRequested, this, [this] { login(); });
    connect(m_loginForm, &LoginFormPage::cancelRequested, this, &LoginScreen::cancelLogin);
    connect(m_loginForm, &LoginFormPage::forgotPasswordRequested, this, [this] { forgotPassword(); });
    connect(m_loginForm, &LoginFormPage::exitRequested, this, [this] {
        cancelLogin();
        emit exitRequested();
        AppSessionLifecycle::closeApplication(2s);
    });
    // The reset offer belongs to the name that was refused; editing it withdraws the offer.
    connect(m_loginForm, &LoginFormPage::userNameEdited, this, [this] {
        m_forgotVisible = false;
        refresh();
    });
    connect(m_loginForm, &LoginFormPage::registrationChosen, this, [this](const QString& id) { selectRegistration(id); });
    connect(m_loginForm, &LoginFormPage::registrationsManaged, this, [this] { manageRegistrations(); });
    // In its state before it first shows: what it hides is never laid out.
    refreshLoginForm();
    addPage(m_loginForm);
    return m_loginForm;
}

ActivationFormPage* LoginScreen::activationForm()
{
    if (m_activationForm)
        return m_activationForm;
    m_activationForm = new ActivationFormPage(m_pendingPib, m_pendingEmail, m_forms);
    connect(m_activationForm, &ActivationFormPage::codeRequested, this, [this] { requestActivationCode(); });
    connect(m_activationForm, &ActivationFormPage::confirmRequested, this, [this] { confirmActivationCode(); });
    connect(m_activationForm, &ActivationFormPage::backRequested, this, [this] { cancelRegistration(); });
    // In its state before it first shows: what it hides is never laid out.
    refreshActivationForm();
    addPage(m_activationForm);
    return m_activationForm;
}

FirmReturnPage* LoginScreen::firmReturn()
{
    if (m_firmReturn)
        return m_firmReturn;
    m_firmReturn = new FirmReturnPage(m_forms);
    connect(m_firmReturn, &FirmReturnPage::retryRequested, this, [this] {
        if (m_busy)
            return;
        // chooseFirmFromPreviousSession() does nothing while this is set, so a retry has to clear
        // it.
        m_previousHandled = false;
        clearError();
        chooseFirmFromPreviousSession();
    });
    connect(m_firmReturn, &FirmReturnPage::logoutRequested, this, [this] {
        m_state->logoutFromChoice = true;
        logoutFromFirmChoice();
    });
    addPage(m_firmReturn);
    return m_firmReturn;
}

// The values are kept as pending too, so a page built later starts with them.
void LoginScreen::setActivationFields(const QString& pib, const QString& email)
{
    m_pendingPib = pib;
    m_pendingEmail = email;
    if (m_activationForm)
        m_activationForm->setFields(pib, email);
}

void LoginScreen::setSavedLogin(bool remember, const QString& userName)
{
    m_pendingRemember = remember;
    m_pendingUserName = userName;
    if (m_loginForm)
        m_loginForm->setSavedLogin(remember, userName);
}

// Brings the pages in line with the fields. The setters call it after a change, and it may run any
// number of times: pages are built once, then only filled again. A previous session that can still
// be used puts the return page in front whatever m_mode says.
void LoginScreen::refresh()
{
    const bool restoring = m_state->previous && !m_previousUnusable;
    // The page that shows is built now; the others wait until they are shown. A return to the firm
    // choice has the login form ready beside it, where a token the server no longer takes leads.
    if (restoring) {
        firmReturn();
        loginForm();
    } else if (m_initialLoaded) {
        // Before the initial load neither form is built, so the stack stays empty unless a session
        // is being restored.
        if (m_mode == Mode::Login)
            loginForm();
        else
            activationForm();
    }
    refreshLoginForm();
    refreshActivationForm();

    if (restoring) {
        // A server that cannot be reached is an error too: the page offers its retry and logout.
        // The mark runs only while the firm list loads (or is about to), not behind the choice.
        const bool loading = m_firmsLoading || (!m_previousHandled && errorText().isEmpty());
        // An error is held back while work runs, so a retry does not stand under the old failure.
        // Once the retry is offered, its button takes the focus.
        const bool offered = m_firmReturn->show(m_busy ? QString() : errorText(), loading);
        m_forms->setCurrentWidget(m_firmReturn);
        if (offered)
            m_firmReturn->retryButton()->setFocus();
    } else if (QWidget* form = m_mode == Mode::Login ? static_cast<QWidget*>(m_loginForm) : m_activationForm) {
        m_forms->setCurrentWidget(form);
    }
    // The stack is as wide as the card it shows (480 for enrolment, 430 for the login), so the
    // holder's centring puts that card in the middle: a page narrower than its stack would stand
    // at the stack's left.
    if (QWidget* shown = m_forms->currentWidget())
        m_forms->setMaximumWidth(std::min(480, shown->maximumWidth()));
}

// Hands the page one snapshot of the screen's fields. The registration panel sits inside this
// page, so it is refreshed along with it.
void LoginScreen::refreshLoginForm()
{
    if (!m_loginForm)
        return;
    LoginFormPage::View view;
    view.version = m_services.version;
    view.iniUserName = m_state->iniUserName;
    view.pib = m_state->pib;
    view.deviceName = m_state->device.name;
    view.message = m_message;
    view.error = m_error;
    view.connectionError = m_connectionError;
    view.busy = m_busy;
    view.retry = m_retry;
    view.initialLoaded = m_initialLoaded;
    // Narrower than busy: an attempt is held only while the phases run, whereas busy stays set
    // during the firm choice and its opening.
    view.attempting = bool(m_attempt);
    view.forgotVisible = m_forgotVisible;
    m_loginForm->show(view);
    updateRegistrationPanel();
}

void LoginScreen::refreshActivationForm()
{
    if (!m_activationForm)
        return;
    ActivationFormPage::View view;
    view.version = m_services.version;
    view.message = m_message;
    view.error = m_error;
    view.connectionError = m_connectionError;
    view.busy = m_busy;
    view.codeRequested = m_codeRequested;
    view.savedServers = !ZuvDeviceRegistrations::store().items().isEmpty();
    m_activationForm->show(view);
}

void LoginScreen::updateRegistrationPanel()
{
    if (!m_loginForm)
        return;
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::store();
    ServerRegistrationPanel::Data data;
    data.registrations = registrations.items();
    data.activeId = registrations.activeId();
    data.fallbackServerName = m_state->serverName.isEmpty() ? kServerLabel : m_state->serverName;
    data.loginServerUrl = m_state->serverUrl;
    data.centralUrl = centralRegistrationUrl();
    // The choice stays locked until the initial load has settled which registration is active.
    data.enabled = !m_busy && m_initialLoaded;
    m_loginForm->registrationPanel()->setData(data);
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

// Sorts a failure into one of two displays: a connection error is kept as an object for its panel
// with details, all else becomes one cleaned text. The pointer must hold an exception.
void LoginScreen::setError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LoginConnectionError& e) {
        m_connectionError = e;
        m_error.clear();
        // Every failure is a new error: its details start closed even when they read the same.
        if (m_loginForm)
            m_loginForm->closeDetails();
        if (m_activationForm)
            m_activationForm->closeDetails();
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
    emit windowTitleWanted(serverWindowTitle(m_state->serverUrl.isEmpty() ? centralServerUrl() : m_state->serverUrl));
    emit windowSizeWanted(QSize(480, 680), false);
}

void LoginScreen::showActivationWindowSize() { emit windowSizeWanted(QSize(560, 760), false); }

void LoginScreen::showMainWindowSizeAfterLogin() { emit windowSizeWanted(QSize(820, 760), true); }

// Reads the settings of the active registration, so it has to run after that is chosen.
// Remembering is on by default; when it is off, the stored name is ignored and an empty one is
// passed on.
void LoginScreen::loadSavedLoginData()
{
    QSettings settings;
    const bool remember = settings.value(loginPref(kRememberKey), true).toBool();
    setSavedLogin(remember, remember ? settings.value(loginPref(kUserNameKey)).toString() : QString());
    QPointer<LoginScreen> self(this);
    // Deferred, so the focus is set after the caller has finished changing forms and window size.
    QTimer::singleShot(0, this, [self] {
        // A dialog opened meanwhile keeps its focus.
        if (self && !self->dialogOpenOver())
            self->focusForm();
    });
}

// Picks the field by the page in front; the last return covers the return page, the only other one
// the stack holds.
QWidget* LoginScreen::formFocus() const
{
    QWidget* current = m_forms->currentWidget();
    if (!current)
        return nullptr;
    if (current == m_activationForm)
        return m_activationForm->focusField(m_codeRequested);
    if (current == m_loginForm)
        return m_loginForm->focusField();
    return m_firmReturn->focusField();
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
    // The check waits for the event loop, when the focus of the activated window has settled.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->dialogOpenOver())
            return;
        QWidget* focused = QApplication::focusWidget();
        // A focused field or button on the page in front is left alone, so returning from another
        // window does not move the user's cursor.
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

// Called once a firm has been chosen, so a failed login does not change the stored name. Without
// the tick the name is removed, not just ignored.
void LoginScreen::saveLoginData()
{
    QSettings settings;
    settings.setValue(loginPref(kRememberKey), m_loginForm->remembered());
    if (m_loginForm->remembered())
        settings.setValue(loginPref(kUserNameKey), m_loginForm->userName());
    else
        settings.remove(loginPref(kUserNameKey));
}

// Settings are kept per registration by a suffix: with the active id "7" login_user_name becomes
// login_user_name_7. Without an active registration the bare key is used.
QString LoginScreen::loginPref(const QString& key) const
{
    const QString id = ZuvDeviceRegistrations::store().activeId();
    return id.isEmpty() ? key : key + QLatin1Char('_') + id;
}

QString LoginScreen::enrolmentTarget() const
{
    // Until the activation form is built its choice is the first one.
    return m_activationForm ? m_activationForm->target() : QStringLiteral("auto");
}

// Runs one step with the screen marked busy and does the same clean-up whether it ends or throws.
// A call while busy is dropped. The step is taken by value and stays in this coroutine's frame,
// which keeps the captures of a coroutine lambda alive until it ends.
QCoro::Task<> LoginScreen::runBusy(std::function<QCoro::Task<>()> step)
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    QWidget* focused = QApplication::focusWidget();
    // Disabling the focused control can take its focus away, so it is noted now. The QPointer
    // turns null if the step deletes it.
    const QPointer<QWidget> before(focused && isAncestorOf(focused) ? focused : nullptr);
    // Emptied before the step, which may set its own target for the focus.
    m_focusAfterBusy.clear();
    m_busy = true;
    m_connectionError.reset();
    m_error.clear();
    // Cleared before the step runs, so a message set by the step is still there at the end.
    m_message.clear();
    refresh();
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = step();
        co_await running;
    } catch (...) {
        // Stored and not handled here, so that the test for a screen gone comes first in both
        // cases.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_message.clear();
        setError(failure);
    }
    // The fields have to be enabled again before returnFocus(), which skips disabled ones.
    m_busy = false;
    refresh();
    returnFocus(before);
}

bool LoginScreen::dialogOpenOver() const
{
    // Whichever navigator holds it: the root view's own or the window.
    for (const ZuvDialogSurface* open : window()->findChildren<ZuvDialogSurface*>()) {
        // A surface that is finished but not yet deleted no longer counts.
        if (open->isVisible() && !open->isFinished())
            return true;
    }
    return false;
}

// Takes the target left by the step, or without one the control focused before; if that cannot
// take the focus, the main field of the page in front is tried.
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
        QWidget* current = m_forms->currentWidget();
        if (current == m_loginForm)
            target = m_loginForm->focusField();
        else if (current == m_activationForm)
            target = m_activationForm->focusField(m_codeRequested);
        else
            target = m_firmReturn->retryButton();
    }
    if (usable(target))
        target->setFocus(Qt::OtherFocusReason);
}

// Ends what belongs to the current registration before another one is loaded. On false the error
// is already shown and the caller must stop.
bool LoginScreen::clearRegistrationSession()
{
    // Nothing of the registration is let go unless all of it can be.
    const QString missing = !m_services.session.clearing      ? QStringLiteral("LoginServices.session.clearing")
                            : !m_services.clearRegistrationState ? QStringLiteral("LoginServices.clearRegistrationState")
                                                                 : QString();
    if (!missing.isEmpty()) {
        setError(std::make_exception_ptr(ZuvServices::missing(this, missing)));
        refresh();
        return false;
    }
    // The release gets under way before the callbacks below drop what belongs to the session.
    QCoro::Task<> releasing = AppSessionLifecycle::releaseActiveSession();
    Q_UNUSED(releasing); // runs on its own; the next screen does not wait for the server's answer
    m_services.session.clearing();
    m_services.clearRegistrationState();
    if (m_loginForm)
        m_loginForm->clearPassword();
    // Keeps the load that follows from returning to the firm choice of the old session.
    m_previousHandled = true;
    return true;
}

void LoginScreen::noteDeviceConfig(const ZuvZevaIni& ini)
{
    if (!m_services.deviceConfigLoaded)
        throw ZuvServices::missing(this, QStringLiteral("LoginServices.deviceConfigLoaded"));
    m_services.deviceConfigLoaded(ini);
}

QFuture<void> LoginScreen::startSavedLoginRoute()
{
    return m_route->start({m_state->serverUrl, m_state->userId, m_state->pib, m_state->email});
}

// Takes the screen back to an unregistered device at the central server. The previous session is
// dropped and m_initialLoaded set before setMode(), because its refresh() would otherwise keep the
// return page or build no form.
void LoginScreen::showEnrolment()
{
    LoginState& s = *m_state;
    s.ini = ZuvZevaIni();
    s.iniUserName.clear();
    s.pib.clear();
    s.email.clear();
    setActivationFields(QString(), QString());
    m_pendingUserName.clear();
    if (m_loginForm) {
        m_loginForm->clearUserName();
        m_loginForm->clearPassword();
    }
    s.userToken.clear();
    s.userId.clear();
    s.operId.clear();
    s.serverUrl = centralServerUrl();
    s.serverName = kServerLabel;
    // A record without an active registration gives up a pending firm return.
    s.previous.reset();
    m_initialLoaded = true;
    setMode(Mode::Activation);
    showActivationWindowSize();
}

// Turns a device known only by its configuration file into an entry of the registration store.
void LoginScreen::adoptSingleFileDevice(const QString& token)
{
    const ZuvZevaIni& ini = m_state->ini;
    const server::ServerRegistration single{ini.serverUrl, ini.userId, ini.operId, ini.userName, ini.pib, ini.email,
                                            ini.deviceId.isEmpty() ? m_state->device.id : ini.deviceId,
                                            ZuvDeviceConfig::activeIniPath()};
    QSettings settings;
    // Both preferences are read under the bare keys before save() and written through loginPref()
    // after it, which adds the id of the registration then active.
    const bool remember = settings.value(kRememberKey, true).toBool();
    const QString savedName = settings.value(kUserNameKey).toString();
    ZuvDeviceRegistrations::loaded().save(single, token);
    settings.setValue(loginPref(kRememberKey), remember);
    settings.setValue(loginPref(kUserNameKey), savedName);
}

// Restores the wait for a mailed code when a load runs in between: no token or ids are carried
// over, while the typed PIB and email stay.
void LoginScreen::showRequestedCode()
{
    LoginState& s = *m_state;
    s.serverUrl = centralServerUrl();
    s.serverName = kServerLabel;
    s.userToken.clear();
    s.userId.clear();
    s.operId.clear();
    s.iniUserName.clear();
    // The form exists here, because m_codeRequested is set only by requestActivationCode(), which
    // builds it.
    s.pib = m_activationForm->pib();
    s.email = m_activationForm->email();
    m_initialLoaded = true;
    setMode(Mode::Activation);
    showActivationWindowSize();
    loadSavedLoginData();
}

// Copies the loaded record into the state and picks the form from it: the login needs both a
// server address and a token, otherwise the activation shows.
void LoginScreen::showRegistration(const QString& token)
{
    LoginState& s = *m_state;
    const auto active = ZuvDeviceRegistrations::store().active();
    // Paths such as /login are appended later, so a slash kept here would be doubled.
    s.serverUrl = trimRightSlash(s.ini.serverUrl);
    s.serverName = active ? registrationName(*active) : kServerLabel;
    s.userId = s.ini.userId;
    s.operId = s.ini.operId;
    s.iniUserName = s.ini.userName;
    s.pib = s.ini.pib;
    s.email = s.ini.email;
    s.userToken = token;
    setActivationFields(s.pib, s.email);
    m_initialLoaded = true;
    setMode(!s.serverUrl.isEmpty() && !s.userToken.isEmpty() ? Mode::Login : Mode::Activation);
    // The probes run while the window shows; the login's route phase waits for them.
    startSavedLoginRoute();
    // With a previous session waiting, chooseFirmFromPreviousSession() sets the window size
    // itself.
    if (!s.previous) {
        if (m_mode == Mode::Login)
            showLoginWindowSize();
        else
            showActivationWindowSize();
    }
    loadSavedLoginData();
}

// Ends a failed load in a usable screen: loading counts as done and the activation form is chosen.
// The device data is fetched again because the load may have failed before it.
void LoginScreen::showLoadFailure(const std::exception_ptr& failure)
{
    try {
        m_state->device = ZuvDeviceConfig::ensureDeviceInfo();
    } catch (const AppError&) {
        // The load's own failure is the one to show.
    }
    m_initialLoaded = true;
    m_mode = Mode::Activation;
    setError(failure);
    m_message = QStringLiteral("Učitavanje registracije nije završeno. Sačuvane registracije nisu obrisane.");
    refresh();
    if (!m_state->previous)
        showActivationWindowSize();
    loadSavedLoginData();
}

// Reads the device's record and decides which page leads: enrolment, a code still awaited, or the
// registration found. Runs at the start and again after a registration is changed. A failure of
// the load is shown here and does not reach the caller.
QCoro::Task<> LoginScreen::loadInitialData()
{
    QPointer<LoginScreen> self(this);
    try {
        server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
        m_state->device = ZuvDeviceConfig::ensureDeviceInfo();
        bool needsEnrolment = false;
        // A store that exists decides by its active entry alone. Without one, enrolment needs
        // three things: no previous session, no configuration file and no stored token; a single
        // one of them means there is something to load.
        if (registrations.stored()) {
            needsEnrolment = !registrations.active();
        } else if (!m_state->previous) {
            needsEnrolment = !QFile::exists(ZuvDeviceConfig::iniFile())
                && ZuvDeviceConfig::readSecureValue(QStringLiteral("user_token")).isEmpty();
        }
        if (needsEnrolment) {
            showEnrolment();
            co_return;
        }
        m_state->ini = ZuvDeviceConfig::load();
        noteDeviceConfig(m_state->ini);
        // The load read the stored token (or moved the file's into the store): it is not asked again.
        const QString token = m_state->ini.userToken;
        // A device without a store is moved into it only when token, user and operator are all
        // known.
        if (!registrations.stored() && !token.isEmpty() && !m_state->ini.userId.isEmpty() && !m_state->ini.operId.isEmpty())
            adoptSingleFileDevice(token);
        // The load has put the file's device id into the store where it differed; a start that
        // changes nothing writes nothing.
        if (!m_state->ini.deviceId.isEmpty())
            m_state->device.id = m_state->ini.deviceId;
        if (!self)
            co_return;
        if (m_codeRequested) {
            showRequestedCode();
            co_return;
        }
        showRegistration(token);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        showLoadFailure(failure);
    }
    // Reached after a good load and after a failed one; the enrolment and code branches have
    // returned already.
    if (self && m_state->previous) {
        QCoro::Task<> returning = chooseFirmFromPreviousSession();
        co_await returning;
    }
}

// Frees the screen at once instead of waiting for the phases to unwind. login() then meets
// LoginAttemptCancelled, adds no text and leaves the object to endLoginAttempt().
void LoginScreen::cancelLogin()
{
    if (!m_attempt)
        return;
    // The member is cleared before cancel(), so code that runs during the call already finds no
    // attempt.
    QPointer<LoginAttempt> attempt = std::exchange(m_attempt, nullptr);
    attempt->cancel();
    m_busy = false;
    m_connectionError.reset();
    m_error.clear();
    m_message = QStringLiteral("Prijava je prekinuta.");
    m_retry = true;
    refresh();
}

// Checks what can be judged without the server. The mode is set directly, as setErrorText()
// refreshes.
bool LoginScreen::acceptLoginInput(const QString& userName, const QString& password)
{
    if (m_state->serverUrl.isEmpty()) {
        m_message.clear();
        m_mode = Mode::Activation;
        setErrorText(QStringLiteral("Nije podešen server_url. Potrebna je aktivacija aplikacije."));
        return false;
    }
    if (userName.isEmpty() || password.isEmpty()) {
        m_message.clear();
        setErrorText(userName.isEmpty() ? QStringLiteral("Unesite korisničko ime.") : QStringLiteral("Unesite lozinku."));
        return false;
    }
    return true;
}

// Marks the screen busy and makes the object that reports the phases. Each phase text becomes the
// message; the guarded pointer drops reports that arrive when the screen is gone.
// endLoginAttempt() deletes the object, or else the screen does as its parent.
LoginAttempt* LoginScreen::startLoginAttempt()
{
    QPointer<LoginScreen> self(this);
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
    m_retry = false;
    refresh();
    return attempt;
}

// Passes the identity from the reply and the trimmed ids of the loaded firms to the host's
// callback and waits for it. A missing callback is an error, not a skipped step.
QCoro::Task<> LoginScreen::prepareLoginAssets(LoginReply reply)
{
    const auto& preparation = m_services.assets.login;
    if (!preparation)
        throw ZuvServices::missing(this, QStringLiteral("LoginServices.assets.login"));
    QPointer<LoginScreen> self(this);
    LoginServices::LoginAssets assets;
    for (const UserFirm& firm : std::as_const(m_state->firms))
        assets.allowedFirms.append(firm.firmId.trimmed());
    assets.oper = reply.oper;
    assets.server = reply.serverUrl;
    assets.token = reply.token;
    assets.user = reply.user;
    QCoro::Task<> preparing = preparation(this, assets);
    co_await preparing;
    // login() swallows this exception, so a hidden screen shows no error.
    if (self && !isVisible())
        throw LoginAttemptCancelled(); // the screen went away: nothing more to show
}

// Takes an accepted login on to an open firm while the screen stays busy. Errors thrown here reach
// the handlers of login().
QCoro::Task<> LoginScreen::openFirmOfLogin(LoginReply reply)
{
    QPointer<LoginScreen> self(this);
    QCoro::Task<> preparing = prepareLoginAssets(reply);
    co_await preparing;
    if (!self)
        co_return;
    QCoro::Task<std::optional<PreparedFirm>> choosing = m_firmChoice->choosePrepared(reply.serverUrl, reply.token, reply.user);
    const std::optional<PreparedFirm> prepared = co_await choosing;
    if (!self)
        co_return;
    // No firm means either a logout chosen in the list or a choice given up; only the second is an
    // error.
    if (!prepared) {
        if (m_state->logoutFromChoice) {
            QCoro::Task<> leaving = logoutFromFirmChoice();
            co_await leaving;
            co_return;
        }
        throw AppError(QStringLiteral("Nije izabrana firma."));
    }
    saveLoginData();
    // Resolved before buildSession(), which takes the state as its source.
    m_state->ini.zevaDraftXmlDir = ZuvDeviceConfig::resolveXmlDir(m_state->ini.zevaDraftXmlDir, QStringLiteral("ZEVA_DRAFT_XML"));
    const AppSession session = FirmOpening::buildSession(*m_state, *prepared, reply.serverUrl, reply.token);
    QCoro::Task<> finishing = finishOpeningFirm(session, m_state->firms.size() == 1);
    co_await finishing;
}

// retry marks failures that a new try may cure, a time limit or a connection; login() decides that
// by the exception's type.
void LoginScreen::failLogin(bool retry, const std::exception_ptr& failure)
{
    m_retry = retry;
    m_message.clear();
    setError(failure);
}

// Clears the member only if it still holds this attempt, since cancelLogin() may have emptied it
// before. Deletion is left to the event loop, so code still running inside the attempt can return
// first.
void LoginScreen::endLoginAttempt(const QPointer<LoginAttempt>& attempt)
{
    if (m_attempt == attempt)
        m_attempt = nullptr;
    if (attempt)
        attempt->deleteLater();
    m_busy = false;
    refresh();
}

// Runs one login from the fields to the opened firm. Two presses give one attempt, because m_busy
// turns the second away.
QCoro::Task<> LoginScreen::login()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    loginForm(); // its fields are read
    const QString userName = m_loginForm->userName();
    const QString password = m_loginForm->password();
    if (!acceptLoginInput(userName, password))
        co_return;
    LoginAttempt* attempt = startLoginAttempt();
    const QPointer<LoginAttempt> attemptGuard(attempt);
    try {
        QCoro::Task<LoginReply> phases = m_phases->run(attempt, userName, password);
        const LoginReply reply = co_await phases;
        if (!self)
            co_return;
        // The phases are over and cancelLogin() finds nothing to cancel from here on; m_busy stays
        // set until the firm is open or refused.
        attempt->complete();
        m_attempt = nullptr;
        m_message.clear();
        refresh();
        QCoro::Task<> opening = openFirmOfLogin(reply);
        co_await opening;
    } catch (const LoginAttemptCancelled&) {
        // Cancelled from the screen: cancelLogin already said so. Otherwise the screen is gone.
    } catch (const LoginPhaseTimeout&) {
        if (self)
            failLogin(true, std::current_exception());
    } catch (const LoginConnectionError&) {
        if (self)
            failLogin(true, std::current_exception());
    } catch (...) {
        if (self)
            failLogin(false, std::current_exception());
    }
    if (self)
        endLoginAttempt(attemptGuard);
}

// Checks the fields, then chooses a server, asks it for the mailed code and adopts its answer in
// one busy step.
QCoro::Task<> LoginScreen::requestActivationCode()
{
    if (m_busy)
        co_return;
    activationForm(); // its fields are read
    const QString pib = m_activationForm->pib();
    const QString email = m_activationForm->email();
    if (pib.isEmpty()) {
        m_message.clear();
        setErrorText(QStringLiteral("Unesite PIB."));
        co_return;
    }
    if (!validEmail(email)) {
        m_message.clear();
        setErrorText(QStringLiteral("Unesite ispravan email."));
        co_return;
    }
    m_forgotVisible = false;
    QPointer<LoginScreen> self(this);
    const QString target = enrolmentTarget();
    const std::function<QCoro::Task<>()> step = [this, self, pib, email, target]() -> QCoro::Task<> {
        m_state->device = ZuvDeviceConfig::ensureDeviceInfo();
        QCoro::Task<QString> choosing = DeviceEnrolment::chooseServer(pib, email, target);
        const QString server = co_await choosing;
        if (!self)
            co_return;
        m_mode = Mode::Activation;
        // Set before the request goes out, so it holds even if sending the code fails.
        m_codeRequested = true;
        m_state->userToken.clear();
        m_state->iniUserName.clear();
        QCoro::Task<DeviceEnrolment::CodeSent> sending = DeviceEnrolment::requestCode(server, pib, email, m_state->device);
        const DeviceEnrolment::CodeSent sent = co_await sending;
        if (!self)
            co_return;
        // Server, PIB and email enter the state only after the code was sent;
        // confirmActivationCode() then uses the same server.
        LoginState& s = *m_state;
        s.serverUrl = server;
        s.serverName = server == centralRegistrationUrl() ? QStringLiteral("ZUV WEB") : kServerLabel;
        s.pib = pib;
        s.email = email;
        // An empty id in the answer keeps the one known so far.
        if (!sent.userId.isEmpty())
            s.userId = sent.userId;
        if (!sent.operId.isEmpty())
            s.operId = sent.operId;
        m_initialLoaded = true;
        m_message = sent.message;
        m_focusAfterBusy = m_activationForm->codeField();
        showActivationWindowSize();
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
    // The button that was pressed went idle while the code was on its way: the keyboard goes on
    // where the user types next, the mailed code.
    if (self && m_codeRequested && m_error.isEmpty() && !m_connectionError)
        focusForm();
}

// Sends the code to the server held in the state, saves the activation and switches to the login.
QCoro::Task<> LoginScreen::confirmActivationCode()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    activationForm(); // its fields are read
    const QString server = m_state->serverUrl.isEmpty() ? centralServerUrl() : m_state->serverUrl;
    const QString pib = m_activationForm->pib();
    const QString email = m_activationForm->email();
    const QString code = m_activationForm->code();
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    QString refusal;
    // Only the first objection is shown, in the order of the fields; "12345" fails the last test
    // with five digits.
    if (pib.isEmpty())
        refusal = QStringLiteral("Unesite PIB.");
    else if (!validEmail(email))
        refusal = QStringLiteral("Unesite ispravan email.");
    else if (code.isEmpty())
        refusal = QStringLiteral("Unesite kod iz email poruke.");
    else if (!sixDigits.match(code).hasMatch())
        refusal = QStringLiteral("Kod mora imati tačno 6 cifara.");
    if (!refusal.isEmpty()) {
        m_message.clear();
        setErrorText(refusal);
        co_return;
    }
    const std::function<QCoro::Task<>()> step = [this, self, server, pib, email, code]() -> QCoro::Task<> {
        m_state->device = ZuvDeviceConfig::ensureDeviceInfo();
        QCoro::Task<HttpResult> sending = DeviceEnrolment::sendConfirmation(server, pib, email, code, m_state->device);
        const HttpResult reply = co_await sending;
        if (!self)
            co_return;
        // Saving comes first: applyActivation() loads the configuration again and needs the new
        // values in it.
        applyActivation(DeviceEnrolment::saveActivation(reply, server, pib, email, m_state->device));
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

// Moves the state to the new activation and to the login form. It does not refresh, because
// runBusy() does so after the step.
void LoginScreen::applyActivation(const DeviceActivation& activation)
{
    m_codeRequested = false;
    LoginState& s = *m_state;
    s.ini = ZuvDeviceConfig::load();
    noteDeviceConfig(s.ini);
    // An activation without a device id leaves the stored one as it is.
    if (!activation.device.id.isEmpty())
        ZuvCredentialStore::system().writeVerified(QStringLiteral("device_id"), activation.device.id);
    s.device = activation.device;
    s.serverUrl = trimRightSlash(activation.server);
    s.serverName = registrationName(activation.registration);
    s.userId = activation.userId;
    s.operId = activation.operId;
    s.iniUserName = activation.userName;
    s.pib = activation.pib;
    s.email = activation.email;
    s.userToken = activation.token;
    m_activationForm->setFields(s.pib, s.email);
    m_activationForm->clearCode();
    m_message = QStringLiteral("Aktivacija je uspešna. Sada se prijavite.");
    m_mode = Mode::Login;
    loadSavedLoginData();
    showLoginWindowSize();
}

QCoro::Task<> LoginScreen::reloadRegistration()
{
    if (!clearRegistrationSession())
        co_return;
    ZuvDeviceRegistrations::setNewRegistration(false);
    m_codeRequested = false;
    QCoro::Task<> loading = loadInitialData();
    co_await loading;
}

QCoro::Task<> LoginScreen::selectRegistration(QString id)
{
    // Choosing the active registration again would end its session for nothing.
    if (m_busy || id == ZuvDeviceRegistrations::store().activeId())
        co_return;
    const std::function<QCoro::Task<>()> step = [this, id]() -> QCoro::Task<> {
        // The old session is ended before another entry becomes active. On failure the error set
        // there stays, since nothing is thrown and runBusy() then sets none.
        if (!clearRegistrationSession())
            co_return;
        ZuvDeviceRegistrations::loaded().select(id);
        ZuvDeviceRegistrations::setNewRegistration(false);
        m_codeRequested = false;
        QCoro::Task<> loading = loadInitialData();
        co_await loading;
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

// Opens an empty enrolment at the central server. The session is let go first, and if that fails
// the screen stays on its page.
void LoginScreen::beginRegistration()
{
    if (m_busy)
        return;
    if (!clearRegistrationSession())
        return;
    ZuvDeviceRegistrations::setNewRegistration(true);
    m_mode = Mode::Activation;
    activationForm()->clearForNewEnrolment(); // it shows next
    m_codeRequested = false;
    LoginState& s = *m_state;
    s.userToken.clear();
    s.userId.clear();
    s.operId.clear();
    s.iniUserName.clear();
    s.pib.clear();
    s.email.clear();
    // The folders come from the old registration's configuration and must not pass into the new
    // one.
    s.ini.zevaXmlDir.clear();
    s.ini.eracXmlDir.clear();
    s.ini.eracDraftXmlDir.clear();
    s.ini.zevaDraftXmlDir.clear();
    s.ini.zuvEracDir.clear();
    m_connectionError.reset();
    m_error.clear();
    m_message.clear();
    s.serverUrl = centralServerUrl();
    s.serverName = QStringLiteral("ZUV WEB");
    refresh();
    showActivationWindowSize();
}

// Goes back from a new enrolment to the active registration; without one there is nothing to go
// back to and the call does nothing.
QCoro::Task<> LoginScreen::cancelRegistration()
{
    if (m_busy || !ZuvDeviceRegistrations::store().active())
        co_return;
    QPointer<LoginScreen> self(this);
    m_busy = true;
    ZuvDeviceRegistrations::setNewRegistration(false);
    m_codeRequested = false;
    m_connectionError.reset();
    m_error.clear();
    m_message.clear();
    refresh();
    // Needs no handler, as loadInitialData() shows its own failures, so the lines below are
    // reached after a failed load too.
    QCoro::Task<> loading = loadInitialData();
    co_await loading;
    if (!self)
        co_return;
    m_busy = false;
    refresh();
}

namespace {

QStringList registrationIds()
{
    QStringList out;
    for (const server::ServerRegistration& r : ZuvDeviceRegistrations::store().items())
        out.append(r.id());
    return out;
}

} // namespace

// Opens the list of registrations and acts on the answer once it has closed. The dialog works on
// the store through callbacks that read it at each call, so it sees its own removals.
QCoro::Task<> LoginScreen::manageRegistrations()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    const QStringList before = registrationIds();
    ServerRegistrationManager::Functions functions;
    functions.registrations = [] { return ZuvDeviceRegistrations::store().items(); };
    functions.activeId = [] { return ZuvDeviceRegistrations::store().activeId(); };
    functions.checkServer = [](server::ServerRegistration r) { return DeviceEnrolment::checkRegistrationServer(r); };
    functions.unregister = [](server::ServerRegistration r, QString userName, QString password) {
        return DeviceEnrolment::unregister(r, userName, password);
    };
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const QString central = centralRegistrationUrl();
    const ZuvDialogBuilder build = [functions, central](ZuvDialogSurface* s) {
        return new ServerRegistrationManager(functions, central, s);
    };
    ZuvDialogSurface* surface = showZuvDialog(this, build, options);
    QCoro::Task<QVariant> closing = awaitDialog(surface);
    const QVariant answer = co_await closing;
    if (!self)
        co_return;
    try {
        // Entries may have changed in the dialog whatever answer it closed with, so the ids are
        // compared and a change is loaded before the answer is used.
        if (registrationIds() != before) {
            QCoro::Task<> reloading = reloadRegistration();
            co_await reloading;
            if (!self)
                co_return;
        }
        const std::optional<RegistrationManagerResult> result = RegistrationManagerResult::fromVariant(answer);
        if (!result)
            co_return;
        if (result->action == RegistrationManagerAction::Select && result->registration) {
            QCoro::Task<> selecting = selectRegistration(result->registration->id());
            co_await selecting;
        } else if (result->action == RegistrationManagerAction::Register) {
            beginRegistration();
            // Filled after beginRegistration(), which empties the form.
            if (result->registration)
                m_activationForm->setFields(result->registration->pib, result->registration->email);
        }
    } catch (...) {
        if (self)
            setError(std::current_exception());
    }
}

// Name and device token are needed before the reset can start; without either, an error is shown
// and runBusy() is not entered.
QCoro::Task<> LoginScreen::forgotPassword()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    loginForm(); // its fields are read
    const QString userName = m_loginForm->userName();
    if (userName.isEmpty()) {
        setErrorText(QStringLiteral("Unesite korisničko ime operatera."));
        co_return;
    }
    m_state->device = ZuvDeviceConfig::ensureDeviceInfo();
    QString token = ZuvDeviceConfig::readSecureValue(QStringLiteral("user_token"));
    // The store is asked first; the state's token serves when the store has none.
    if (token.isEmpty())
        token = m_state->userToken;
    token = token.trimmed();
    if (token.isEmpty()) {
        setErrorText(QStringLiteral("Nije pronađen registracioni token uređaja."));
        co_return;
    }
    const std::function<QCoro::Task<>()> step = [this, self, userName, token]() -> QCoro::Task<> {
        const PasswordReset::Request request{m_state->serverUrl, m_state->pib, m_state->userId, userName, token, m_state->device.id};
        QCoro::Task<bool> resetting = PasswordReset::run(this, request);
        const bool changed = co_await resetting;
        // A reset that was given up changes nothing; a finished one clears the old password and
        // puts the focus into its field.
        if (self && changed) {
            m_loginForm->clearPassword();
            m_forgotVisible = false;
            m_connectionError.reset();
            m_error.clear();
            m_message = QStringLiteral("Lozinka je uspešno promenjena. Prijavite se novom lozinkom.");
            m_focusAfterBusy = m_loginForm->passwordField();
        }
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

// Makes the session the active one and then tells the host by callback and signal. The callback is
// tested before anything is activated.
void LoginScreen::openSession(const AppSession& session, bool singleFirm)
{
    if (!m_services.session.opened)
        throw ZuvServices::missing(this, QStringLiteral("LoginServices.session.opened"));
    AppSessionLifecycle::activate(session);
    m_services.session.opened(session);
    emit sessionOpened(session, singleFirm);
}

QCoro::Task<> LoginScreen::finishOpeningFirm(AppSession session, bool singleFirm)
{
    QPointer<LoginScreen> self(this);
    // Kept outside the handler, because a coroutine cannot co_await inside a catch block and the
    // message below is awaited.
    std::exception_ptr failure;
    bool open = false;
    try {
        // Tested before the firm is opened; openSession() would otherwise find it missing only at
        // the end.
        if (!m_services.session.opened)
            throw ZuvServices::missing(this, QStringLiteral("LoginServices.session.opened"));
        QCoro::Task<bool> opening = FirmOpening::openSession(QPointer<QWidget>(this), session, m_services);
        open = co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    // No failure and not open means the opening was given up, which needs no message.
    if (!self || (!failure && !open))
        co_return;
    if (!failure) {
        showMainWindowSizeAfterLogin();
        openSession(session, singleFirm);
        co_return;
    }
    const QString text = cleanErrorMessage(failure) + QStringLiteral("\nPrijava je sačuvana. Vraćate se na izbor firme.");
    const QString title = QStringLiteral("Firma nije otvorena");
    QCoro::Task<> showing = showMessage(this, text, title);
    co_await showing;
    // The session travels with the signal, so the receiver can start a screen at the firm choice
    // with it as the previous one.
    if (self)
        emit returnToFirmChoice(session);
}

// Releases the active session and then the login's own one, and asks for a fresh login whatever
// the server answered.
QCoro::Task<> LoginScreen::logoutFromFirmChoice()
{
    QPointer<LoginScreen> self(this);
    QCoro::Task<> releasing = AppSessionLifecycle::releaseActiveSession();
    co_await releasing;
    const LoginState& s = *m_state;
    // A release needs token, server and device id; with one missing the request is skipped.
    if (!s.lastToken.isEmpty() && !s.lastServer.isEmpty() && !s.device.id.isEmpty()) {
        QJsonObject body;
        body.insert(QStringLiteral("device_id"), s.device.id);
        try {
            const QString url = s.lastServer + QStringLiteral("/session/release");
            const HttpHeaders headers = bearer(s.lastToken);
            QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body, 20s, headers);
            co_await sending;
        } catch (...) {
            // The fresh login screen follows either way; the server ends the session by its time-out.
        }
    }
    if (!self)
        co_return;
    // Emptied, so the same session is not released a second time.
    m_state->lastToken.clear();
    m_state->lastServer.clear();
    m_state->logoutFromChoice = false;
    emit logoutCompleted();
}

// m_busy lasts until the choice is over, m_firmsLoading only until the list is there; the return
// page runs its mark by the second.
void LoginScreen::showFirmListLoading()
{
    m_busy = true;
    m_firmsLoading = true;
    m_connectionError.reset();
    m_error.clear();
    m_message = QStringLiteral("Izaberite firmu za rad.");
    refresh();
}

QCoro::Task<> LoginScreen::chooseSupportFirm()
{
    QPointer<LoginScreen> self(this);
    showFirmListLoading();
    try {
        QCoro::Task<std::optional<AppSession>> choosing = m_firmChoice->chooseSupported(*m_state->previous);
        const std::optional<AppSession> session = co_await choosing;
        if (!self)
            co_return;
        m_firmsLoading = false;
        if (!session)
            co_return;
        m_busy = false;
        m_message.clear();
        refresh();
        openSession(*session, false);
    } catch (...) {
        if (!self)
            co_return;
        m_busy = false;
        m_firmsLoading = false;
        m_message.clear();
        setError(std::current_exception());
    }
}

// Returns to the firm choice with the token of an earlier session, so no password is asked. Runs
// once until a retry clears the flag.
QCoro::Task<> LoginScreen::chooseFirmFromPreviousSession()
{
    if (!m_state->previous || m_previousHandled)
        co_return;
    // Set before the first wait, so a second call in the meantime does nothing.
    m_previousHandled = true;
    showLoginWindowSize();
    if (m_state->supportAccess()) {
        QCoro::Task<> supporting = chooseSupportFirm();
        co_await supporting;
        co_return;
    }
    const AppSession& prev = *m_state->previous;
    const QString centralUrl = (prev.masterServerUrl.trimmed().isEmpty() ? m_state->serverUrl : prev.masterServerUrl).trimmed();
    // Order of choice: the master token if the session has one, else its own token; a blank result
    // is replaced by the state's token.
    QString token = prev.masterToken ? *prev.masterToken : prev.token;
    if (token.trimmed().isEmpty())
        token = m_state->userToken;
    token = token.trimmed();
    const QString userId = (prev.userId.trimmed().isEmpty() ? m_state->ini.userId : prev.userId).trimmed();
    // Without address, token or user id the server cannot be asked, so the mark takes the return
    // page away and refresh() shows the form of m_mode.
    if (centralUrl.isEmpty() || token.isEmpty() || userId.isEmpty()) {
        m_previousUnusable = true;
        m_busy = false;
        m_message = QStringLiteral("Sesija nije dostupna. Prijavite se ponovo.");
        refresh();
        co_return;
    }
    QPointer<LoginScreen> self(this);
    showFirmListLoading();
    try {
        QCoro::Task<> opening = openFirmOfPreviousSession(centralUrl, token, userId);
        co_await opening;
    } catch (...) {
        if (!self)
            co_return;
        // The central server no longer takes the token: only logging in again helps.
        if (refusalStatus(std::current_exception()) == 401) {
            // Other failures keep the return page with its retry.
            m_previousUnusable = true;
            m_mode = Mode::Login;
        }
        m_message.clear();
        setError(std::current_exception());
    }
    if (self) {
        // The error set above appears only now, since refresh() hides errors on the return page
        // while the screen is busy.
        m_busy = false;
        m_firmsLoading = false;
        refresh();
    }
}

// Loads the firms with the old token, lets the user choose and opens the choice. Errors go to
// chooseFirmFromPreviousSession().
QCoro::Task<> LoginScreen::openFirmOfPreviousSession(QString centralUrl, QString token, QString userId)
{
    QPointer<LoginScreen> self(this);
    QCoro::Task<QList<UserFirm>> loading = loadUserFirms(centralUrl, token, userId);
    QList<UserFirm> firms = co_await loading;
    if (!self)
        co_return;
    // Refreshed before the choice opens, so the loading mark does not run behind it.
    m_firmsLoading = false;
    refresh();
    m_state->firms = std::move(firms);
    m_state->lastToken = token;
    m_state->lastServer = centralUrl;
    AppSessionLifecycle::registerPendingSessionRelease(m_state->device.id, centralUrl, token);
    QCoro::Task<std::optional<PreparedFirm>> choosing = m_firmChoice->choosePrepared(centralUrl, token, userId);
    const std::optional<PreparedFirm> prepared = co_await choosing;
    if (!self)
        co_return;
    if (!prepared) {
        if (m_state->logoutFromChoice) {
            QCoro::Task<> leaving = logoutFromFirmChoice();
            co_await leaving;
            co_return;
        }
        m_busy = false;
        m_mode = Mode::Login;
        // The previous session stays usable, so refresh() keeps the return page and the error set
        // below gives it a retry.
        m_previousUnusable = false;
        m_message = QStringLiteral("Izbor firme je otkazan. Možete se ponovo prijaviti.");
        setErrorText(QStringLiteral("Izbor firme je prekinut. Pokušajte ponovo."));
        showLoginWindowSize();
        co_return;
    }
    const AppSession session = FirmOpening::buildSession(*m_state, *prepared, centralUrl, token);
    QCoro::Task<> finishing = finishOpeningFirm(session, m_state->firms.size() == 1);
    co_await finishing;
}

} // namespace zuv
