#include "app/login/login_screen.h"
#include "app/login/login_connection_error_panel.h"

#include "app/session/app_session_lifecycle.h"
#include "app/login/auto_logout_settings_dialog.h"
#include "app/login/firm_choice_dialog.h"
#include "app/session/login_attempt.h"
#include "app/session/login_http.h"
#include "app/login/local_databases_dialog.h"
#include "app/login/login_settings_menu.h"
#include "app/server/customer_server_connection.h"
#include "app/server/customer_lan_routing.h"
#include "app/server/sifarnici_api_client.h"
#include "app/server/zuv_async.h"
#include "app/login/password_reset_dialog.h"
#include "app/login/server_registration_manager.h"
#include "app/login/server_registration_panel.h"
#include "app/session/zuv_device_registrations.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/session/zuv_remote_support.h"
#include "platform/zuv_credential_store.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "platform/zuv_json_number.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace zuv {

using namespace std::chrono_literals;

namespace {

const QString kRememberKey = QStringLiteral("login_remember_user_name");
const QString kUserNameKey = QStringLiteral("login_user_name");
const QString kServerLabel = QStringLiteral("ZUV-WEB");
const QString kWrongCredentials = QStringLiteral("Neispravno ime i/ili lozinka.");

LoginScreen::AssetPreparation& assetPreparation()
{
    static LoginScreen::AssetPreparation hook;
    return hook;
}

LoginScreen::SchemaWait& schemaWait()
{
    static LoginScreen::SchemaWait hook;
    return hook;
}

LoginScreen::SessionDatabaseOpener& sessionDatabaseOpener()
{
    static LoginScreen::SessionDatabaseOpener hook;
    return hook;
}

std::function<void()>& registrationStateClearer()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(const ZuvZevaIni&)>& deviceObserver()
{
    static std::function<void(const ZuvZevaIni&)> hook;
    return hook;
}

QString& versionText()
{
    static QString text;
    return text;
}

HttpHeaders bearer(const QString& token)
{
    return {qMakePair(QByteArray("Authorization"), bearerForm(token).toUtf8())};
}

QString httpFailure(const HttpResult& r)
{
    return QStringLiteral("HTTP ") + QString::number(r.status) + QStringLiteral(": ") + QString::fromUtf8(r.body);
}

// The reply object of an enrolment request: 2xx, a JSON object, ok true; else the server's text.
std::optional<QJsonObject> acceptedReply(const HttpResult& reply, const QString& refused)
{
    if (!reply.ok())
        throw AppError(httpFailure(reply));
    const auto object = reply.object();
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio JSON objekat."));
    if (object->value(QLatin1String("ok")) != QJsonValue(true)) {
        QString detail = replyText(*object, {"detail"});
        if (detail.isEmpty())
            detail = replyText(*object, {"message"});
        throw AppError(detail.isEmpty() ? refused : detail);
    }
    return object;
}

// The reply object of a password-reset request: 2xx, JSON, an object with ok true; a refusal says
// the server's detail or "Zahtev nije uspeo.".
QJsonObject acceptedResetReply(const HttpResult& reply)
{
    if (!reply.ok())
        throw AppError(httpFailure(reply));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(error.errorString());
    if (!document.isObject())
        throw AppError(QStringLiteral("Server nije vratio ispravan odgovor."));
    const QJsonObject object = document.object();
    if (object.value(QLatin1String("ok")) != QJsonValue(true)) {
        const QString detail = replyText(object, {"detail"});
        throw AppError(detail.isEmpty() ? QStringLiteral("Zahtev nije uspeo.") : detail);
    }
    return object;
}

bool validEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]*[^\\s@.][^\\s@]*$"));
    const QString t = text.trimmed();
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    if (t.isEmpty() || at < 1 || t.count(QLatin1Char('@')) != 1 || t.contains(QRegularExpression(QStringLiteral("\\s"))))
        return false;
    const QString domain = t.mid(at + 1);
    const qsizetype dot = domain.indexOf(QLatin1Char('.'), 1);
    return dot > 0 && dot < domain.size() - 1;
}

QLabel* heading(const QString& text, QWidget* parent, double scale = 1.8)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The central server's address as registrations compare it.
QString centralRegistrationUrl()
{
    try {
        return server::registrationServerUrl(centralServerUrl());
    } catch (const AppError&) {
        return centralServerUrl();
    }
}

QString registrationName(const server::ServerRegistration& r)
{
    try {
        return r.serverName(centralRegistrationUrl());
    } catch (const AppError&) {
        return r.serverName(QString());
    }
}

// "Otvaranje poslovne godine": true only for "Otvori godinu"; any other way out is no.
QCoro::Task<bool> askYearCreation(QWidget* context, QString year)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const ZuvDialogBuilder build = [year](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("Otvaranje poslovne godine"));
        dialog->setText(QStringLiteral("Lokalna baza firme nije otvorena. Da li želite da otvorite poslovnu godinu ") + year
                        + QStringLiteral("?"));
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        dialog->addCloseAction(QStringLiteral("Otvori godinu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    };
    ZuvDialogSurface* surface = showZuvDialog(context, build, options);
    QCoro::Task<QVariant> closed = awaitDialog(surface);
    const QVariant result = co_await closed;
    co_return result.isValid() && result.toBool();
}

// A failure's own text, before any cleaning for the screen.
QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

QString quoted(const QString& value) { return QLatin1Char('"') + (value.isEmpty() ? QStringLiteral("-") : value) + QLatin1Char('"'); }

} // namespace

void LoginScreen::setAssetPreparation(AssetPreparation preparation) { assetPreparation() = std::move(preparation); }
void LoginScreen::setSchemaWait(SchemaWait wait) { schemaWait() = std::move(wait); }
void LoginScreen::setSessionDatabaseOpener(SessionDatabaseOpener opener) { sessionDatabaseOpener() = std::move(opener); }
void LoginScreen::setRegistrationStateClearer(std::function<void()> clearer) { registrationStateClearer() = std::move(clearer); }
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
    outer->addWidget(scroll);
    auto* holder = new QWidget(scroll);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_forms = new QStackedWidget(holder);
    m_forms->setMaximumWidth(480);
    holderLayout->addWidget(m_forms);
    scroll->setWidget(holder);
    m_loginForm = buildLoginForm();
    m_activationForm = buildActivationForm();
    m_firmReturn = buildFirmReturn();
    m_forms->addWidget(m_activationForm);
    m_forms->addWidget(m_loginForm);
    m_forms->addWidget(m_firmReturn);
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
}

LoginScreen::Panels LoginScreen::buildPanels(QWidget* parent, QBoxLayout* layout)
{
    Panels p;
    p.message = new QLabel(parent);
    p.message->setObjectName(QStringLiteral("loginMessage"));
    p.message->setWordWrap(true);
    p.message->setStyleSheet(QStringLiteral("color: #1b5e20; font-weight: bold; border: 1px solid #2e7d32; border-radius: 4px; padding: 6px;"));
    p.error = new QLabel(parent);
    p.error->setObjectName(QStringLiteral("loginError"));
    p.error->setWordWrap(true);
    p.error->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold; border: 1px solid #c62828; border-radius: 4px; padding: 6px;"));
    p.connection = new LoginConnectionErrorPanel(parent);
    layout->addWidget(p.message);
    layout->addWidget(p.error);
    layout->addWidget(p.connection);
    return p;
}

QWidget* LoginScreen::buildLoginForm()
{
    auto* form = new QWidget(this);
    form->setMaximumWidth(430);
    auto* layout = new QVBoxLayout(form);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(heading(QStringLiteral("ZUV WEB"), form));
    m_versionLabel = new QLabel(form);
    titleRow->addWidget(m_versionLabel, 0, Qt::AlignBottom);
    titleRow->addStretch();
    titles->addLayout(titleRow);
    titles->addWidget(new QLabel(QStringLiteral("Prijava korisnika"), form));
    header->addLayout(titles);
    auto* logo = new QLabel(QStringLiteral("ZUV"), form);
    logo->setAccessibleName(QStringLiteral("ZUV"));
    logo->setFixedSize(106, 70);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background: #0d47a1; color: white; font-weight: bold; font-size: 22px; border-radius: 6px;"));
    header->addWidget(logo);
    layout->addLayout(header);

    auto* config = new QFrame(form);
    config->setFrameShape(QFrame::StyledPanel);
    auto* configLayout = new QVBoxLayout(config);
    QPointer<LoginScreen> self(this);
    m_registrationPanel = new ServerRegistrationPanel(
        [self](QString id) {
            if (self)
                self->selectRegistration(id);
        },
        [self] {
            if (self)
                self->manageRegistrations();
        },
        config);
    configLayout->addWidget(m_registrationPanel);
    m_configUser = new QLabel(config);
    m_configPib = new QLabel(config);
    m_configDevice = new QLabel(config);
    for (QLabel* l : {m_configUser, m_configPib, m_configDevice})
        configLayout->addWidget(l);
    layout->addWidget(config);

    m_loginPanels = buildPanels(form, layout);

    layout->addWidget(new QLabel(QStringLiteral("Korisničko ime"), form));
    m_userName = new QLineEdit(form);
    m_userName->setObjectName(QStringLiteral("userName"));
    m_userName->setAccessibleName(QStringLiteral("Korisničko ime"));
    layout->addWidget(m_userName);
    layout->addWidget(new QLabel(QStringLiteral("Lozinka"), form));
    m_password = new QLineEdit(form);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setAccessibleName(QStringLiteral("Lozinka"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password);
    auto* eye = new QPushButton(QStringLiteral("Prikaži"), form);
    eye->setObjectName(QStringLiteral("showPassword"));
    eye->setToolTip(QStringLiteral("Prikaži lozinku"));
    eye->setFocusPolicy(Qt::NoFocus);
    connect(eye, &QPushButton::clicked, this, [this, eye] {
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setText(hidden ? QStringLiteral("Sakrij") : QStringLiteral("Prikaži"));
    });
    passwordRow->addWidget(eye);
    layout->addLayout(passwordRow);
    connect(m_userName, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_userName, &QLineEdit::textChanged, this, [this] {
        m_forgotVisible = false;
        refresh();
    });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (m_loginButton->isEnabled())
            login();
    });

    m_forgot = new QPushButton(QStringLiteral("zaboravio sam lozinku"), form);
    m_forgot->setObjectName(QStringLiteral("forgotPassword"));
    m_forgot->setFlat(true);
    connect(m_forgot, &QPushButton::clicked, this, [this] { forgotPassword(); });
    layout->addWidget(m_forgot, 0, Qt::AlignRight);

    m_loginButton = new QPushButton(QStringLiteral("Prijava"), form);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setDefault(true);
    connect(m_loginButton, &QPushButton::clicked, this, [this] { login(); });
    layout->addWidget(m_loginButton);
    m_cancelButton = new QPushButton(QStringLiteral("Prekini prijavu"), form);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoginScreen::cancelLogin);
    layout->addWidget(m_cancelButton);

    auto* bottom = new QHBoxLayout;
    m_remember = new QCheckBox(QStringLiteral("Zapamti korisničko ime"), form);
    m_remember->setChecked(true);
    bottom->addWidget(m_remember);
    bottom->addStretch();
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), form);
    connect(exit, &QPushButton::clicked, this, [this] {
        cancelLogin();
        emit exitRequested();
        AppSessionLifecycle::closeApplication(2s);
    });
    bottom->addWidget(exit);
    layout->addLayout(bottom);
    layout->addStretch();
    return form;
}

QWidget* LoginScreen::buildActivationForm()
{
    auto* form = new QWidget(this);
    form->setMaximumWidth(480);
    auto* layout = new QVBoxLayout(form);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(heading(QStringLiteral("ZUV-WEB"), form));
    m_activationVersion = new QLabel(form);
    m_activationVersion->setStyleSheet(QStringLiteral("color: grey;"));
    titleRow->addWidget(m_activationVersion, 0, Qt::AlignBottom);
    titleRow->addStretch();
    layout->addLayout(titleRow);
    auto* sub = new QLabel(QStringLiteral("Aktivacija aplikacije"), form);
    sub->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(sub);
    m_backToSaved = new QPushButton(QStringLiteral("← Vrati se na sačuvane servere"), form);
    m_backToSaved->setObjectName(QStringLiteral("backToSavedServers"));
    m_backToSaved->setFlat(true);
    connect(m_backToSaved, &QPushButton::clicked, this, [this] { cancelRegistration(); });
    layout->addWidget(m_backToSaved, 0, Qt::AlignLeft);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), form, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (ZuvDeviceRegistrations::store().active())
            cancelRegistration();
    });
    m_activationPanels = buildPanels(form, layout);

    layout->addWidget(new QLabel(QStringLiteral("Registracija na serveru"), form));
    m_target = new QComboBox(form);
    m_target->addItem(QStringLiteral("Automatski prema PIB-u"), QStringLiteral("auto"));
    m_target->addItem(QStringLiteral("ZUV WEB"), QStringLiteral("central"));
    m_target->addItem(QStringLiteral("Lokalni server korisnika"), QStringLiteral("local"));
    layout->addWidget(m_target);
    layout->addWidget(heading(QStringLiteral("ZUV-WEB"), form, 1.2));
    auto* url = new QLabel(centralServerUrl(), form);
    url->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(url);
    layout->addWidget(new QLabel(QStringLiteral("PIB"), form));
    m_pibField = new QLineEdit(form);
    m_pibField->setObjectName(QStringLiteral("pib"));
    m_pibField->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_pibField);
    layout->addWidget(new QLabel(QStringLiteral("Email"), form));
    m_emailField = new QLineEdit(form);
    m_emailField->setObjectName(QStringLiteral("email"));
    m_emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(m_emailField);
    m_requestButton = new QPushButton(QStringLiteral("Pošalji zahtev za dobijanje koda"), form);
    m_requestButton->setObjectName(QStringLiteral("requestCode"));
    connect(m_requestButton, &QPushButton::clicked, this, [this] { requestActivationCode(); });
    layout->addWidget(m_requestButton);
    layout->addWidget(new QLabel(QStringLiteral("Kod iz email poruke"), form));
    m_codeField = new QLineEdit(form);
    m_codeField->setObjectName(QStringLiteral("code"));
    m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_codeField);
    auto* hint = new QLabel(QStringLiteral("Kod važi 5 minuta."), form);
    hint->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(hint);
    m_confirmButton = new QPushButton(QStringLiteral("Potvrdi aktivaciju"), form);
    m_confirmButton->setObjectName(QStringLiteral("confirmCode"));
    connect(m_confirmButton, &QPushButton::clicked, this, [this] { confirmActivationCode(); });
    layout->addWidget(m_confirmButton);
    layout->addStretch();
    return form;
}

QWidget* LoginScreen::buildFirmReturn()
{
    auto* page = new QWidget(this);
    page->setMaximumWidth(430);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("Izbor firme"), page));
    m_returnText = new QLabel(page);
    m_returnText->setWordWrap(true);
    m_returnText->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_returnText);
    m_returnRetry = new QPushButton(QStringLiteral("Pokušaj ponovo"), page);
    connect(m_returnRetry, &QPushButton::clicked, this, [this] {
        if (m_busy)
            return;
        m_previousHandled = false;
        clearError();
        chooseFirmFromPreviousSession();
    });
    layout->addWidget(m_returnRetry);
    m_returnLogout = new QPushButton(QStringLiteral("Odjava"), page);
    m_returnLogout->setFlat(true);
    connect(m_returnLogout, &QPushButton::clicked, this, [this] {
        m_logoutFromChoice = true;
        logoutFromFirmChoice();
    });
    layout->addWidget(m_returnLogout);
    layout->addStretch();
    return page;
}

QString LoginScreen::errorText() const { return m_connectionError ? QString(m_connectionError->message()) : m_error; }

void LoginScreen::refresh()
{
    const QString ver = QStringLiteral("ver. ") + version();
    m_versionLabel->setText(ver.trimmed());
    m_activationVersion->setText(ver.trimmed());
    m_configUser->setText(QStringLiteral("Korisnik: ") + quoted(m_iniUserName));
    m_configPib->setText(QStringLiteral("PIB: ") + quoted(m_pib));
    m_configDevice->setText(QStringLiteral("Uređaj: ") + quoted(m_device.name));
    for (const Panels& p : {m_loginPanels, m_activationPanels}) {
        p.message->setText(m_message);
        p.message->setVisible(!m_message.isEmpty());
        p.error->setText(m_error);
        p.error->setVisible(!m_connectionError && !m_error.isEmpty());
        if (m_connectionError)
            p.connection->setError(*m_connectionError);
        p.connection->setVisible(m_connectionError.has_value());
    }
    m_loginButton->setText(m_busy ? QStringLiteral("…") : m_retry ? QStringLiteral("Pokušaj ponovo") : QStringLiteral("Prijava"));
    m_loginButton->setEnabled(!m_busy && m_initialLoaded);
    m_cancelButton->setVisible(bool(m_attempt));
    m_forgot->setVisible(m_forgotVisible);
    m_forgot->setEnabled(!m_busy);
    m_remember->setEnabled(!m_busy);
    m_target->setEnabled(!m_busy && !m_codeRequested);
    m_requestButton->setEnabled(!m_busy);
    m_codeField->setEnabled(m_codeRequested && !m_busy);
    m_confirmButton->setEnabled(m_codeRequested && !m_busy);
    m_backToSaved->setVisible(!ZuvDeviceRegistrations::store().items().isEmpty());
    m_backToSaved->setEnabled(!m_busy);
    updateRegistrationPanel();

    const bool restoring = m_previous && !m_previousUnusable;
    if (restoring) {
        const bool loading = m_busy || m_error.isEmpty();
        m_returnText->setText(loading ? QStringLiteral("Učitavanje firmi…") : errorText());
        m_returnText->setStyleSheet(loading ? QString() : QStringLiteral("color: #c62828;"));
        m_returnRetry->setVisible(!loading);
        m_returnLogout->setVisible(!loading);
        m_forms->setCurrentWidget(m_firmReturn);
    } else {
        m_forms->setCurrentWidget(m_mode == Mode::Login ? m_loginForm : m_activationForm);
    }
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
        m_loginPanels.connection->closeDetails();
        m_activationPanels.connection->closeDetails();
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
    m_remember->setChecked(remember);
    m_userName->setText(remember ? settings.value(loginPref(kUserNameKey)).toString() : QString());
    QPointer<LoginScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_userName->text().trimmed().isEmpty())
            self->m_userName->setFocus();
        else
            self->m_password->setFocus();
    });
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

QString LoginScreen::enrolmentTarget() const { return m_target->currentData().toString(); }

QCoro::Task<> LoginScreen::runBusy(std::function<QCoro::Task<>()> step)
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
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
}

void LoginScreen::clearRegistrationSession()
{
    QCoro::Task<> releasing = AppSessionLifecycle::releaseActiveSession();
    Q_UNUSED(releasing); // runs on its own; the next screen does not wait for the server's answer
    if (registrationStateClearer())
        registrationStateClearer()();
    m_password->clear();
    m_previousHandled = true;
}

void LoginScreen::prepareSavedLoginRoute()
{
    const QString serverUrl = m_serverUrl;
    const QString userId = m_userId;
    if (serverUrl.isEmpty() || serverUrl == centralRegistrationUrl() || userId.isEmpty())
        return;
    std::optional<QJsonObject> route;
    try {
        route = ZuvDeviceRegistrations::savedRoute(m_pib, m_email, serverUrl);
    } catch (const server::RegistrationFormatError&) {
        return; // a damaged remembered route is no route
    }
    const std::optional<QJsonObject> verified = ZuvDeviceRegistrations::applySavedRoute(route.value_or(QJsonObject()), serverUrl, userId);
    const auto endpoint = server::CustomerLanRouting::endpointFor(QUrl(serverUrl));
    if (endpoint && verified) {
        QJsonObject confirmed = route.value_or(QJsonObject());
        confirmed.insert(QStringLiteral("server_url"), serverUrl);
        confirmed.insert(QStringLiteral("server_id"), verified->value(QStringLiteral("server_id")));
        confirmed.insert(QStringLiteral("lan_endpoints"),
                         QJsonArray{QJsonObject{{"address", endpoint->address}, {"port", endpoint->port}}});
        try {
            ZuvCredentialStore::system().writeVerified(ZuvDeviceRegistrations::routeKey(m_pib, m_email, QStringLiteral("local")),
                                                       QString::fromUtf8(QJsonDocument(confirmed).toJson(QJsonDocument::Compact)));
        } catch (const AppError&) {
            // The store kept its previous route; this login goes on over the route it just verified.
        }
    }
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
            m_pibField->clear();
            m_emailField->clear();
            m_userName->clear();
            m_password->clear();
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
        const QString stored = ZuvDeviceConfig::readSecureValue(QStringLiteral("user_token"));
        const QString token = stored.isEmpty() ? m_ini.userToken : stored;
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
        if (!registrations.stored() && stored.isEmpty() && !token.isEmpty())
            ZuvCredentialStore::system().writeVerified(QStringLiteral("user_token"), token);
        if (!m_ini.deviceId.isEmpty()) {
            m_device.id = m_ini.deviceId;
            ZuvCredentialStore::system().writeVerified(QStringLiteral("device_id"), m_ini.deviceId);
        }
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
        m_pibField->setText(m_pib);
        m_emailField->setText(m_email);
        m_initialLoaded = true;
        setMode(!m_serverUrl.isEmpty() && !m_userToken.isEmpty() ? Mode::Login : Mode::Activation);
        prepareSavedLoginRoute();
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
    const HttpResult reply = co_await getWithDiagnostics(url.toString(), bearer(token));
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
    const HttpResult reply = co_await getWithDiagnostics(url.toString(), bearer(token));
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
        // Phases and actions are named values: GCC 12 destroys prvalue coroutine arguments twice.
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
        const std::function<QCoro::Task<bool>()> prepareRoute = [this, self]() -> QCoro::Task<bool> {
            LoginAttempt::checkCurrent();
            if (self)
                prepareSavedLoginRoute();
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

QCoro::Task<std::optional<QString>> LoginScreen::chooseFirm(QString centralUrl, QString token, QString userId)
{
    emit windowTitleWanted(serverWindowTitle(centralUrl));
    showLoginWindowSize();
    QPointer<LoginScreen> self(this);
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
        l->addWidget(new QLabel(QStringLiteral("Poslovna aplikacija za finansijsko, robno poslovanje, eRačune i eOtpremnice."), box));
        box->setMinimumWidth(430);
        showZuvDialog(self, [box](ZuvDialogSurface*) {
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
        const QPointer<FirmChoiceDialog> choice = dialog;
        self->showGeneralSettings(centralUrl, token, userId, choice);
    };
    actions.logout = [self, &dialog] {
        if (!self || self->m_logoutFromChoice)
            return;
        if (self->m_previous && self->m_previous->supportAccess()) {
            if (dialog)
                if (auto* surface = ZuvDialogSurface::of(dialog))
                    surface->finish();
            return;
        }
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
    const QList<UserFirm>* firms = &m_firms;
    const ZuvDialogBuilder build = [firms, centralUrl, userId, actions, &dialog](ZuvDialogSurface* s) {
        auto* d = new FirmChoiceDialog(firms, centralUrl, userId, actions, s);
        dialog = d;
        return d;
    };
    ZuvDialogSurface* surface = showZuvDialog(this, build, options);
    if (dialog && !m_choiceNotice.isEmpty())
        dialog->showNotice(std::exchange(m_choiceNotice, QString()));
    QCoro::Task<QVariant> closed = awaitDialog(surface);
    const QVariant result = co_await closed;
    if (!self)
        co_return std::nullopt;
    const QString key = result.toString();
    if (key.trimmed().isEmpty())
        co_return std::nullopt;
    co_return key;
}

LoginSettingsMenu::Actions& settingsActions()
{
    static LoginSettingsMenu::Actions actions{
        {QStringLiteral("autoLogout"), [](QWidget* context) { showAutoLogoutSettingsDialog(context); }}};
    return actions;
}

void LoginScreen::setSettingsAction(const QString& key, std::function<void(QWidget*)> action)
{
    settingsActions().insert(key, std::move(action));
}

QCoro::Task<> LoginScreen::showGeneralSettings(QString centralUrl, QString token, QString userId, QPointer<FirmChoiceDialog> choice)
{
    QPointer<LoginScreen> self(this);
    LoginSettingsMenu::Login login;
    login.serverUrl = centralUrl;
    login.serverLabel = server::CustomerServerConnection::settingsServerLabel(centralUrl);
    login.token = token;
    login.userId = userId;
    login.userName = m_previous ? m_previous->userNaziv : replyText(m_loginReply, {"user_naziv"});
    login.operId = m_previous ? m_previous->operId : replyText(m_loginReply, {"oper_id"});
    login.operName = m_previous ? m_previous->operNaziv : replyText(m_loginReply, {"oper_naziv", "fullname"});
    login.deviceId = m_device.id;
    login.deviceName = m_device.name;
    login.serverName = m_previous ? m_previous->serverName : m_serverName;
    login.iniUserName = m_previous ? m_previous->iniUserName : m_iniUserName;
    emit windowSizeWanted(QSize(820, 760), true);
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<LoginSettingsMenu> menu;
    LoginSettingsMenu::Actions actions = settingsActions();
    const QList<UserFirm> firms = m_firms;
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
    // Dialog builders in coroutines are named: GCC 12 destroys a class-type temporary made there twice.
    const ZuvDialogBuilder buildMenu = [login, actions, &menu](ZuvDialogSurface* s) {
        auto* m = new LoginSettingsMenu(login, actions, s);
        menu = m;
        return m;
    };
    QWidget* menuContext = choice ? static_cast<QWidget*>(choice.data()) : this;
    ZuvDialogSurface* surface = showZuvDialog(menuContext, buildMenu, options);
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
    QCoro::Task<QVariant> closing = awaitDialog(surface);
    co_await closing;
    if (!self)
        co_return;
    showLoginWindowSize();
    if (!*freed && !(m_previous && m_previous->supportAccess())) {
        // The menu may have changed what the user sees (devices, firms on the local server).
        QString failure;
        try {
            QCoro::Task<QList<UserFirm>> reloading = loadUserFirms(centralUrl, token, userId);
            const QList<UserFirm> firms = co_await reloading;
            if (!self)
                co_return;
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
            choice->rebuild();
        }
    }
    if (*freed) {
        // This device was freed on the server: its registration goes too, and the login ends.
        server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
        if (registrations.active())
            registrations.remove(registrations.activeId());
        m_userToken.clear();
        if (choice && !m_logoutFromChoice) {
            m_logoutFromChoice = true;
            choice->setLogoutRunning(true);
            if (auto* choiceSurface = ZuvDialogSurface::of(choice))
                choiceSurface->finish();
        }
    }
}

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
        QFuture<server::CustomerServerConnection> resolving = server::runAsync([firmId, firmUrl, token, centralUrl, route] {
            return server::CustomerServerConnection::resolve(firmId, firmUrl, token, centralUrl, route, centralUrl);
        });
        std::optional<server::CustomerServerConnection> resolved;
        try {
            resolved = co_await resolving;
        } catch (...) {
            std::rethrow_exception(asLoginConnectionError(std::current_exception()));
        }
        if (!self)
            throw AppError(QStringLiteral("Prijava je prekinuta."));
        prepared.connection.baseUrl = trimRightSlash(resolved->baseUrl);
        prepared.connection.token = resolved->token;
        prepared.connection.apl = resolved->apl;
        prepared.connection.readOnly = resolved->readonly;
    }
    const HttpHeaders workAuth = bearer(prepared.connection.token);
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
        if (!object || object->value(QLatin1String("ok")) != QJsonValue(true))
            throw AppError(QStringLiteral("Server nije vratio podatke o poslovnim godinama."));
        static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
        prepared.years.clear();
        for (const QJsonValue& v : object->value(QLatin1String("years")).toArray()) {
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
        if (object->value(QLatin1String("can_create_year")) != QJsonValue(true))
            throw AppError(QStringLiteral("Baza firme nije otvorena na lokalnom serveru. Obratite se supervizoru."));
        const QString year = QString::number(QDate::currentDate().year());
        QCoro::Task<bool> asking = askYearCreation(this, year);
        const bool create = co_await asking;
        if (!self)
            throw AppError(QStringLiteral("Prijava je prekinuta."));
        if (!create)
            throw FirmPreparationCancelled(QStringLiteral("Otvaranje poslovne godine je otkazano."));
        QJsonObject body;
        body.insert(QStringLiteral("firm_id"), firm.firmId);
        body.insert(QStringLiteral("business_year"), year);
        body.insert(QStringLiteral("copy_catalogs"), false);
        const QString createUrl = trimRightSlash(prepared.connection.baseUrl) + QStringLiteral("/admin/firm-databases/create");
        QCoro::Task<HttpResult> creating = postJsonWithDiagnostics(createUrl, body, 180s, workAuth);
        const HttpResult created = co_await creating;
        if (created.status != 200)
            throw AppError(QStringLiteral("Otvaranje poslovne godine nije uspelo (HTTP ") + QString::number(created.status)
                           + QStringLiteral("): ") + QString::fromUtf8(created.body));
        if (!self)
            throw AppError(QStringLiteral("Prijava je prekinuta."));
    }
    // Confirms the firm's local data identity at its work server before anything is opened.
    const QList<AppFirmAccess> access = firmAccessList({firm}, firm, prepared.connection, centralUrl);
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
    emit windowTitleWanted(serverWindowTitle(prepared.connection.baseUrl));
    co_return prepared;
}

QCoro::Task<> LoginScreen::refreshLocalSupervisorFirms(QString centralUrl, QString token, QString userId)
{
    const QString operId = (m_previous ? m_previous->operId : replyText(m_loginReply, {"oper_id"})).trimmed();
    if (operId != QLatin1String("00") || (m_previous && m_previous->supportAccess()))
        co_return; // only the user's own main operator supervises the user's local server
    QPointer<LoginScreen> self(this);
    struct Local
    {
        QString url;
        QJsonArray firms;
        std::optional<QJsonArray> central;
    };
    QFuture<std::optional<Local>> asking = server::runAsync([centralUrl, token]() -> std::optional<Local> {
        const auto supervisor = server::CustomerServerConnection::localSupervisor(token, centralUrl);
        if (!supervisor)
            return std::nullopt;
        Local local;
        local.url = supervisor->baseUrl;
        const QJsonObject state = server::CustomerServerConnection::registryState(supervisor->baseUrl, supervisor->token);
        local.firms = server::CustomerServerConnection::localSupervisorFirms(state, supervisor->baseUrl);
        if (trimRightSlash(supervisor->baseUrl) == trimRightSlash(centralUrl)) {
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
    if (!self || !local)
        co_return;
    const bool alsoCentral = trimRightSlash(local->url) == trimRightSlash(centralUrl);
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
        const auto chosen = std::find_if(m_firms.cbegin(), m_firms.cend(),
                                         [&](const UserFirm& f) { return f.choiceKey(centralUrl) == *key; });
        if (chosen == m_firms.cend())
            throw AppError(QStringLiteral("Izabrana firma više nije dostupna."));
        const UserFirm firm = *chosen;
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
        const QString lead = isUnpreparedLocalFirm(failureText(failure))
            ? QStringLiteral("Firma nije pripremljena na lokalnom serveru.")
            : QStringLiteral("Otvaranje izabrane firme nije uspelo.");
        const QString text = lead + QStringLiteral("\nPrijava je sačuvana. Izaberite drugu firmu ili pokušajte ponovo.");
        const QString title = QStringLiteral("Firma nije otvorena");
        co_await showMessage(this, text, title);
    }
}

AppSession LoginScreen::buildSession(const Prepared& p, const QString& centralUrl, const QString& centralToken) const
{
    AppSession s;
    const bool fromPrevious = m_previous.has_value();
    const QJsonObject& r = m_loginReply;
    if (fromPrevious) {
        s = *m_previous;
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
    s.accessibleFirms = firmAccessList(m_firms, p.firm, p.connection, centralUrl);
    if (fromPrevious && !p.hasYearDatabase)
        s.posGod = m_previous->posGod.trimmed().isEmpty() ? p.initialYear : m_previous->posGod.trimmed();
    else
        s.posGod = p.initialYear;
    s.hasYearDatabase = p.hasYearDatabase;
    s.availableYears = p.years;
    return s;
}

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
        const HttpResult links = co_await postJsonWithDiagnostics(session.displayWorkServerUrl() + QStringLiteral("/rob/document-links/init"),
                                                                  body, 60s, bearer(session.token));
        if (!links.ok()) {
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
        showMainWindowSizeAfterLogin();
        AppSessionLifecycle::activate(session);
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
        try {
            co_await postJsonWithDiagnostics(m_lastServer + QStringLiteral("/session/release"), body, 20s, bearer(m_lastToken));
        } catch (...) {
            // The fresh login screen follows either way; the server ends the session by its time-out.
        }
    }
    if (!self)
        co_return;
    m_lastToken.clear();
    m_lastServer.clear();
    m_logoutFromChoice = false;
    emit logoutCompleted();
}

void LoginScreen::showFirmListLoading()
{
    m_busy = true;
    m_connectionError.reset();
    m_error.clear();
    m_message = QStringLiteral("Izaberite firmu za rad.");
    refresh();
}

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
        QCoro::Task<AppSession> loading = loadSupportSession(server, business);
        const AppSession session = co_await loading;
        if (!self)
            co_return;
        m_busy = false;
        m_message.clear();
        refresh();
        AppSessionLifecycle::activate(session);
        emit sessionOpened(session, false);
    } catch (...) {
        if (!self)
            co_return;
        m_busy = false;
        m_message.clear();
        setError(std::current_exception());
    }
}

QCoro::Task<> LoginScreen::chooseFirmFromPreviousSession()
{
    if (!m_previous || m_previousHandled)
        co_return;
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
    QString token = prev.masterToken ? *prev.masterToken : prev.token;
    if (token.trimmed().isEmpty())
        token = m_userToken;
    token = token.trimmed();
    const QString userId = (prev.userId.trimmed().isEmpty() ? m_ini.userId : prev.userId).trimmed();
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
        m_lastToken = token;
        m_lastServer = centralUrl;
        AppSessionLifecycle::registerPendingSessionRelease(m_device.id, centralUrl, token);
        const std::optional<Prepared> prepared = co_await choosePreparedFirm(centralUrl, token, userId);
        if (!self)
            co_return;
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
        co_await finishOpeningFirm(session, m_firms.size() == 1);
    } catch (...) {
        if (!self)
            co_return;
        // The central server no longer takes the token: the raw text says so, the cleaned one not.
        if (failureText(std::current_exception()).contains(QStringLiteral("HTTP 401:"))) {
            m_previousUnusable = true;
            m_mode = Mode::Login;
        }
        m_message.clear();
        setError(std::current_exception());
    }
    if (self) {
        m_busy = false;
        refresh();
    }
}

QCoro::Task<> LoginScreen::requestActivationCode()
{
    if (m_busy)
        co_return;
    const QString pib = m_pibField->text().trimmed();
    const QString email = m_emailField->text().trimmed();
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
        m_device = ZuvDeviceConfig::ensureDeviceInfo();
        // The central server or a remembered route names the server that enrols this PIB and e-mail.
        QFuture<QString> choosing = server::runAsync([pib, email, target] {
            return ZuvDeviceRegistrations::registrationServer(pib, email, target);
        });
        const QString server = trimRightSlash(co_await choosing);
        if (!self)
            co_return;
        m_mode = Mode::Activation;
        m_codeRequested = true;
        m_userToken.clear();
        m_iniUserName.clear();
        QJsonObject body;
        body.insert(QStringLiteral("pib"), pib);
        body.insert(QStringLiteral("email"), email);
        body.insert(QStringLiteral("server_name"), kServerLabel);
        body.insert(QStringLiteral("platform"), QStringLiteral("windows"));
        body.insert(QStringLiteral("device_id"), m_device.id);
        body.insert(QStringLiteral("device_name"), m_device.name);
        body.insert(QStringLiteral("device_platform"), m_device.platform);
        const QString url = server + QStringLiteral("/activation/request");
        QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body);
        const HttpResult reply = co_await sending;
        const std::optional<QJsonObject> object = acceptedReply(reply, QStringLiteral("Slanje aktivacionog koda nije uspelo."));
        if (!self)
            co_return;
        m_serverUrl = server;
        m_serverName = server == centralRegistrationUrl() ? QStringLiteral("ZUV WEB") : kServerLabel;
        m_pib = pib;
        m_email = email;
        if (!replyText(*object, {"user_id"}).isEmpty())
            m_userId = replyText(*object, {"user_id"});
        if (!replyText(*object, {"oper_id"}).isEmpty())
            m_operId = replyText(*object, {"oper_id"});
        m_initialLoaded = true;
        if (object->value(QLatin1String("email_sent")) == QJsonValue(false))
            m_message = QStringLiteral("Email nije poslat. Zatražite kod od MASTER-a u podešavanjima ZUVWEB Servera i unesite ga ovde. Kod važi 5 minuta.");
        else if (!replyText(*object, {"message"}).isEmpty())
            m_message = replyText(*object, {"message"});
        else
            m_message = QStringLiteral("Kod je poslat na email. Važi 5 minuta.");
        showActivationWindowSize();
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

QCoro::Task<> LoginScreen::confirmActivationCode()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    const QString server = m_serverUrl.isEmpty() ? centralServerUrl() : m_serverUrl;
    const QString pib = m_pibField->text().trimmed();
    const QString email = m_emailField->text().trimmed();
    const QString code = m_codeField->text().trimmed();
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    QString refusal;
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
        m_device = ZuvDeviceConfig::ensureDeviceInfo();
        QJsonObject body;
        body.insert(QStringLiteral("pib"), pib);
        body.insert(QStringLiteral("email"), email);
        body.insert(QStringLiteral("code"), code);
        body.insert(QStringLiteral("device_id"), m_device.id);
        body.insert(QStringLiteral("device_name"), m_device.name);
        body.insert(QStringLiteral("device_platform"), m_device.platform);
        const QString url = server + QStringLiteral("/activation/confirm");
        QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body);
        const HttpResult reply = co_await sending;
        if (!self)
            co_return;
        const std::optional<QJsonObject> object = acceptedReply(reply, QStringLiteral("Potvrda aktivacije nije uspela."));
        const QString token = replyText(*object, {"user_token", "api_nvx", "key_nvx", "KEY_NVX", "API_NVX"});
        const QString userId = replyText(*object, {"user_id", "USER_ID", "id"});
        const QString operId = replyText(*object, {"oper_id", "OPER_ID"});
        const QString userName = replyText(*object, {"user_name", "USER_NAME", "user_naziv", "USER_NAZIV", "naziv", "NAZIV"});
        QString replyPib = replyText(*object, {"pib", "PIB", "user_pib", "USER_PIB"});
        QString replyEmail = replyText(*object, {"email", "EMAIL"});
        if (replyPib.isEmpty())
            replyPib = pib;
        if (replyEmail.isEmpty())
            replyEmail = email;
        if (token.isEmpty())
            throw AppError(QStringLiteral("Server nije vratio user_token/API_NVX."));
        if (operId.isEmpty())
            throw AppError(QStringLiteral("Server nije vratio oper_id."));
        ZuvDeviceIdentity device = m_device;
        if (!replyText(*object, {"device_id"}).isEmpty())
            device.id = replyText(*object, {"device_id"});
        if (!replyText(*object, {"device_name"}).isEmpty())
            device.name = replyText(*object, {"device_name"});
        if (!replyText(*object, {"device_platform"}).isEmpty())
            device.platform = replyText(*object, {"device_platform"});

        // The registration decides where its device file lives: the folder of a saved registration
        // with the same id, else a new folder named by the id.
        server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
        server::ServerRegistration registration{server::registrationServerUrl(server), userId, operId, userName, replyPib,
                                                replyEmail, device.id, QStringLiteral("pending")};
        server::ServerRegistration::fromJson(registration.toJson()); // "Nedostaje identitet sačuvane registracije."
        const QString id = registration.id();
        QString path;
        for (const server::ServerRegistration& r : registrations.items()) {
            if (r.id() == id)
                path = r.iniPath;
        }
        if (path.isEmpty())
            path = server::ServerRegistrationStore::iniFile(id);
        const std::optional<QByteArray> previousText = [&]() -> std::optional<QByteArray> {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            return f.readAll();
        }();
        ZuvDeviceRegistrations::setPendingIniPath(path);
        try {
            ZuvDeviceConfig::writeActivated(device, replyEmail, operId, replyPib, registrationName(registration), server, userId,
                                            userName, replyText(*object, {"asset_authority_key"}));
            registration.iniPath = path;
            registrations.save(registration, token);
        } catch (...) {
            if (previousText) {
                QFile f(path);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    f.write(*previousText);
                    f.flush();
                }
            }
            ZuvDeviceRegistrations::setPendingIniPath({});
            throw;
        }
        ZuvDeviceRegistrations::setPendingIniPath({});
        ZuvDeviceRegistrations::setNewRegistration(false);
        m_codeRequested = false;
        m_ini = ZuvDeviceConfig::load();
        if (deviceObserver())
            deviceObserver()(m_ini);
        if (!device.id.isEmpty())
            ZuvCredentialStore::system().writeVerified(QStringLiteral("device_id"), device.id);
        m_device = device;
        m_serverUrl = trimRightSlash(server);
        m_serverName = registrationName(registration);
        m_userId = userId;
        m_operId = operId;
        m_iniUserName = userName;
        m_pib = replyPib;
        m_email = replyEmail;
        m_userToken = token;
        m_pibField->setText(m_pib);
        m_emailField->setText(m_email);
        m_codeField->clear();
        m_message = QStringLiteral("Aktivacija je uspešna. Sada se prijavite.");
        m_mode = Mode::Login;
        loadSavedLoginData();
        showLoginWindowSize();
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

QCoro::Task<> LoginScreen::selectRegistration(QString id)
{
    if (m_busy || id == ZuvDeviceRegistrations::store().activeId())
        co_return;
    QPointer<LoginScreen> self(this);
    const std::function<QCoro::Task<>()> step = [this, self, id]() -> QCoro::Task<> {
        clearRegistrationSession();
        ZuvDeviceRegistrations::loaded().select(id);
        ZuvDeviceRegistrations::setNewRegistration(false);
        m_codeRequested = false;
        QCoro::Task<> loading = loadInitialData();
        co_await loading;
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

void LoginScreen::beginRegistration()
{
    if (m_busy)
        return;
    clearRegistrationSession();
    ZuvDeviceRegistrations::setNewRegistration(true);
    m_mode = Mode::Activation;
    m_target->setCurrentIndex(0);
    m_codeRequested = false;
    m_pibField->clear();
    m_emailField->clear();
    m_codeField->clear();
    m_userToken.clear();
    m_userId.clear();
    m_operId.clear();
    m_iniUserName.clear();
    m_pib.clear();
    m_email.clear();
    m_ini.zevaXmlDir.clear();
    m_ini.eracXmlDir.clear();
    m_ini.eracDraftXmlDir.clear();
    m_ini.zevaDraftXmlDir.clear();
    m_ini.zuvEracDir.clear();
    m_connectionError.reset();
    m_error.clear();
    m_message.clear();
    m_serverUrl = centralServerUrl();
    m_serverName = QStringLiteral("ZUV WEB");
    refresh();
    showActivationWindowSize();
}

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
    QCoro::Task<> loading = loadInitialData();
    co_await loading;
    if (!self)
        co_return;
    m_busy = false;
    refresh();
}

QCoro::Task<> LoginScreen::manageRegistrations()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    auto ids = [] {
        QStringList out;
        for (const server::ServerRegistration& r : ZuvDeviceRegistrations::store().items())
            out.append(r.id());
        return out;
    };
    const QStringList before = ids();
    ServerRegistrationManager::Functions functions;
    functions.registrations = [] { return ZuvDeviceRegistrations::store().items(); };
    functions.activeId = [] { return ZuvDeviceRegistrations::store().activeId(); };
    functions.checkServer = [](server::ServerRegistration r) { return checkRegistrationServer(r); };
    functions.unregister = [](server::ServerRegistration r, QString userName, QString password) {
        return unregisterServerRegistration(r, userName, password);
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
        if (ids() != before) {
            clearRegistrationSession();
            ZuvDeviceRegistrations::setNewRegistration(false);
            m_codeRequested = false;
            QCoro::Task<> loading = loadInitialData();
            co_await loading;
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
            if (result->registration) {
                m_pibField->setText(result->registration->pib);
                m_emailField->setText(result->registration->email);
            }
        }
    } catch (...) {
        if (self)
            setError(std::current_exception());
    }
}

QCoro::Task<QJsonObject> LoginScreen::registrationRequest(QString base, QString path, QJsonObject body)
{
    const QString url = trimRightSlash(base) + path;
    QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body, 60s);
    const HttpResult reply = co_await sending;
    if (!reply.ok())
        throw AppError(cleanErrorMessage(httpFailure(reply)));
    const auto object = reply.object();
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio ispravan odgovor."));
    co_return *object;
}

QCoro::Task<QString> LoginScreen::checkRegistrationServer(server::ServerRegistration registration)
{
    const QString central = centralRegistrationUrl();
    const QJsonObject body{{"pib", registration.pib}, {"email", registration.email}};
    const QString path = QStringLiteral("/customer-server/registration-route");
    QCoro::Task<QJsonObject> asking = registrationRequest(central, path, body);
    const QJsonObject reply = co_await asking;
    const QJsonValue local = reply.value(QStringLiteral("local"));
    if (!local.isBool())
        throw AppError(QStringLiteral("Centrala nije potvrdila server registracije."));
    const QString unsafe = QStringLiteral("Centrala nije potvrdila bezbednu adresu servera.");
    QString assigned = central;
    if (local.toBool()) {
        try {
            assigned = server::registrationServerUrl(reply.value(QStringLiteral("server_url")).toString());
        } catch (const AppError&) {
            throw AppError(unsafe);
        }
    }
    const QJsonValue id = reply.value(QStringLiteral("server_id"));
    const QString serverId = id.isString() ? id.toString().trimmed() : id.isDouble() ? zuvJsonNumberText(id.toDouble()) : QString();
    if (!assigned.startsWith(QLatin1String("https://")) || (local.toBool() && serverId.isEmpty()))
        throw AppError(unsafe);
    QString stored;
    try {
        stored = server::registrationServerUrl(registration.serverUrl);
    } catch (const AppError&) {
        stored = registration.serverUrl;
    }
    co_return QStringLiteral("Trenutno dodeljen server: ") + assigned
        + (assigned == stored ? QStringLiteral(". Adresa se poklapa sa registracijom.")
                              : QStringLiteral(". Sačuvana registracija koristi drugu adresu. Možete napraviti novu registraciju."));
}

QCoro::Task<> LoginScreen::unregisterServerRegistration(server::ServerRegistration registration, QString userName, QString password)
{
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
    const QString id = registration.id();
    const QString token = registrations.token(id).trimmed();
    if (token.isEmpty())
        throw AppError(QStringLiteral("Nedostaje token izabrane registracije. Registracija nije uklonjena."));
    const QJsonObject body{{"pib", registration.pib},         {"email", registration.email},   {"user_id", registration.userId},
                           {"oper_id", registration.operId},  {"user_name", userName.trimmed()}, {"password", password},
                           {"device_id", registration.deviceId}, {"user_token", token}};
    const QString path = QStringLiteral("/activation/unregister-device");
    QCoro::Task<QJsonObject> sending = registrationRequest(registration.serverUrl, path, body);
    const QJsonObject reply = co_await sending;
    auto same = [&](const char* key, const QString& expected) {
        const QJsonValue v = reply.value(QLatin1String(key));
        const QString text = v.isString() ? v.toString() : v.isDouble() ? zuvJsonNumberText(v.toDouble()) : QString();
        return text == expected;
    };
    if (reply.value(QStringLiteral("ok")) != QJsonValue(true) || !same("user_id", registration.userId)
        || !same("oper_id", registration.operId) || !same("device_id", registration.deviceId))
        throw AppError(QStringLiteral("Server nije potvrdio odjavu izabrane registracije. Lokalni podaci su sačuvani."));
    ZuvDeviceRegistrations::loaded().remove(id);
}

QCoro::Task<> LoginScreen::forgotPassword()
{
    if (m_busy)
        co_return;
    QPointer<LoginScreen> self(this);
    const QString userName = m_userName->text().trimmed();
    if (userName.isEmpty()) {
        setErrorText(QStringLiteral("Unesite korisničko ime operatera."));
        co_return;
    }
    m_device = ZuvDeviceConfig::ensureDeviceInfo();
    QString token = ZuvDeviceConfig::readSecureValue(QStringLiteral("user_token"));
    if (token.isEmpty())
        token = m_userToken;
    token = token.trimmed();
    if (token.isEmpty()) {
        setErrorText(QStringLiteral("Nije pronađen registracioni token uređaja."));
        co_return;
    }
    const std::function<QCoro::Task<>()> step = [this, self, userName, token]() -> QCoro::Task<> {
        QJsonObject body;
        if (!m_pib.trimmed().isEmpty())
            body.insert(QStringLiteral("pib"), m_pib.trimmed());
        if (!m_userId.trimmed().isEmpty())
            body.insert(QStringLiteral("user_id"), m_userId.trimmed());
        body.insert(QStringLiteral("user_name"), userName);
        body.insert(QStringLiteral("api_nvx"), token);
        body.insert(QStringLiteral("device_id"), m_device.id);
        const QString url = m_serverUrl + QStringLiteral("/password-reset/request");
        QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body);
        const HttpResult reply = co_await sending;
        const QJsonObject object = acceptedResetReply(reply);
        if (!self)
            co_return;
        const QString maskedEmail = replyText(object, {"masked_email"});
        const QString requestId = replyText(object, {"request_id"});
        ZuvDialogOptions options;
        options.barrierDismissible = false;
        const ZuvDialogBuilder buildNotice = [maskedEmail](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setTitle(QStringLiteral("Promena lozinke"));
            dialog->setText(QStringLiteral("Kod je poslat na: ") + maskedEmail + QStringLiteral("\n\nKod važi 15 minuta."));
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->addCloseAction(QStringLiteral("Unesi kod"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->setKeyboardActions(true);
            return dialog;
        };
        ZuvDialogSurface* notice = showZuvDialog(this, buildNotice, options);
        QCoro::Task<QVariant> answering = awaitDialog(notice);
        const QVariant answer = co_await answering;
        if (self && answer.toBool()) {
            const QString server = m_serverUrl;
            const QString deviceId = m_device.id;
            const PasswordResetConfirmDialog::Submit submit = [server, token, deviceId, requestId](QString code, QString password) -> QCoro::Task<> {
                QJsonObject confirmBody;
                confirmBody.insert(QStringLiteral("request_id"), requestId);
                confirmBody.insert(QStringLiteral("code"), code);
                confirmBody.insert(QStringLiteral("new_password"), password);
                confirmBody.insert(QStringLiteral("api_nvx"), token);
                confirmBody.insert(QStringLiteral("device_id"), deviceId);
                const QString confirmUrl = server + QStringLiteral("/password-reset/confirm");
                QCoro::Task<HttpResult> confirming = postJsonWithDiagnostics(confirmUrl, confirmBody);
                const HttpResult result = co_await confirming;
                acceptedResetReply(result);
            };
            const ZuvDialogBuilder buildConfirmation = [submit](ZuvDialogSurface* s) {
                return new PasswordResetConfirmDialog(submit, s);
            };
            ZuvDialogSurface* confirmation = showZuvDialog(this, buildConfirmation, options);
            QCoro::Task<QVariant> closing = awaitDialog(confirmation);
            const QVariant changed = co_await closing;
            if (self && changed.toBool()) {
                m_password->clear();
                m_forgotVisible = false;
                m_connectionError.reset();
                m_error.clear();
                m_message = QStringLiteral("Lozinka je uspešno promenjena. Prijavite se novom lozinkom.");
            }
        }
    };
    QCoro::Task<> running = runBusy(step);
    co_await running;
}

} // namespace zuv
