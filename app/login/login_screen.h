#pragma once

#include "app/login/login_services.h"
#include "app/session/app_session.h"
#include "app/server/server_registration.h"
#include "app/session/login_connection_error.h"
#include "app/session/user_firm.h"
#include "app/session/zuv_device_config.h"
#include "app/session/zuv_device_registrations.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace zuv {

class ActivationFormPage;
class FirmReturnPage;
class LoginAttempt;
class LoginFirmChoice;
class LoginFormPage;
class LoginPhases;
class SavedLoginRoute;
class ServerRegistrationPanel;
struct DeviceActivation;
struct LoginReply;
struct LoginState;
struct PreparedFirm;

// The first screen of the main process: device enrolment by an e-mail code, the login with its 45 s
// budget, the firm choice and the opening of the chosen firm. With a previous session it returns to
// the firm choice without asking for the password again.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Activation, Login };

    // `services` are what the login uses of the rest of the program (see LoginServices).
    explicit LoginScreen(LoginServices services, std::optional<AppSession> previous = std::nullopt, QWidget* parent = nullptr);
    ~LoginScreen() override;

    Mode mode() const { return m_mode; }
    bool busy() const { return m_busy; }
    QString errorText() const;
    QString message() const { return m_message; }
    // A line for the user over the form, e.g. why the previous session ended.
    void setMessage(const QString& text);
    bool initialDataLoaded() const { return m_initialLoaded; }
    bool forgotPasswordVisible() const { return m_forgotVisible; }
    std::optional<LoginConnectionError> connectionError() const { return m_connectionError; }

    // Completes when the initial load is done (tests and the root view).
    QCoro::Task<> loadInitialData();
    QCoro::Task<> login();
    QCoro::Task<> requestActivationCode();
    QCoro::Task<> confirmActivationCode();
    void cancelLogin();
    // "zaboravio sam lozinku": a code to the user's e-mail, then the new password.
    QCoro::Task<> forgotPassword();

    // The device's registrations: the dialog, choosing one, and a new enrolment beside them.
    QCoro::Task<> manageRegistrations();
    QCoro::Task<> selectRegistration(QString id);
    void beginRegistration();
    QCoro::Task<> cancelRegistration();
    ServerRegistrationPanel* registrationPanel() const;
    QString enrolmentTarget() const;

    // What the registrations dialog asks of the servers.
    static QCoro::Task<QString> checkRegistrationServer(server::ServerRegistration registration);
    static QCoro::Task<> unregisterServerRegistration(server::ServerRegistration registration, QString userName, QString password);
    // POST of a JSON body (60 s); a status outside 2xx fails with the server's own text.
    static QCoro::Task<QJsonObject> registrationRequest(QString base, QString path, QJsonObject body);

    // The firm list a successful login loaded, as the choice shows it.
    const QList<UserFirm>& firms() const;

    // The title of the main window for a server: "ZUV WEB (server: host:port)".
    static QString serverWindowTitle(const QString& serverUrl);

signals:
    // The chosen firm is open; the root view replaces this screen by the module selector.
    void sessionOpened(const zuv::AppSession& session, bool singleFirm);
    // A logout from the firm choice: the root view replaces the stack with a fresh login screen.
    void logoutCompleted();
    // A failed opening: the root view replaces this screen by one that carries the session.
    void returnToFirmChoice(const zuv::AppSession& session);
    void windowSizeWanted(const QSize& size, bool resizable);
    void windowTitleWanted(const QString& title);
    void exitRequested();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Each page is built when it is first shown (or its fields are first needed) and stays.
    LoginFormPage* loginForm();
    ActivationFormPage* activationForm();
    FirmReturnPage* firmReturn();
    void addPage(QWidget* page);
    void refresh();
    void refreshLoginForm();
    void refreshActivationForm();
    void updateRegistrationPanel();
    // The fields the device's record fills; a form not built yet takes them when it is.
    void setActivationFields(const QString& pib, const QString& email);
    void setSavedLogin(bool remember, const QString& userName);
    void setMode(Mode mode);
    void setError(const std::exception_ptr& error);
    void setErrorText(const QString& text);
    void clearError();
    // The field the keyboard belongs to on the form that shows, and giving it the focus.
    QWidget* formFocus() const;
    void focusForm();
    void showLoginWindowSize();
    void showActivationWindowSize();
    void showMainWindowSizeAfterLogin();
    void loadSavedLoginData();
    void saveLoginData();
    // A login preference of the active registration ("login_user_name_<id>"), else the plain key.
    QString loginPref(const QString& key) const;
    // False, with the failure shown, when a service it needs was not given.
    bool clearRegistrationSession();
    // The device configuration as it was just read goes to the service that watches it.
    void noteDeviceConfig(const ZuvZevaIni& ini);
    // The LAN route of the saved registration the screen shows (see SavedLoginRoute).
    QFuture<void> startSavedLoginRoute();
    // One step of the screen: busy while it runs; a failure becomes the screen's error. Afterwards
    // the focus goes back where the user was (a step may name the next field instead).
    QCoro::Task<> runBusy(std::function<QCoro::Task<>()> step);
    // The controls disabled while busy pass the focus on, often to "Izlaz" or "←": it comes back
    // to `before`, else to the form's own field, never to a button that leaves.
    void returnFocus(QWidget* before);
    bool dialogOpenOver() const;

    // The initial load's ends: a device to enrol, a code already asked for, a saved registration,
    // and a load that failed.
    void showEnrolment();
    void showRequestedCode();
    void showRegistration(const QString& token);
    void showLoadFailure(const std::exception_ptr& failure);
    // An older single-file device becomes a device with one registration, its file in place.
    void adoptSingleFileDevice(const QString& token);

    // The login's steps: the checks of what was typed, the attempt (its phases are LoginPhases'),
    // the firm.
    bool acceptLoginInput(const QString& userName, const QString& password);
    LoginAttempt* startLoginAttempt();
    QCoro::Task<> prepareLoginAssets(LoginReply reply);
    QCoro::Task<> openFirmOfLogin(LoginReply reply);
    void failLogin(bool retry, const std::exception_ptr& failure);
    void endLoginAttempt(const QPointer<LoginAttempt>& attempt);

    void applyActivation(const DeviceActivation& activation);
    QCoro::Task<> reloadRegistration();

    QCoro::Task<> finishOpeningFirm(AppSession session, bool singleFirm);
    QCoro::Task<> chooseFirmFromPreviousSession();
    QCoro::Task<> openFirmOfPreviousSession(QString centralUrl, QString token, QString userId);
    // Busy with the message of a firm list that is being loaded for the choice.
    void showFirmListLoading();
    // A remote-support process: the firm of the customer, then the session for that firm.
    QCoro::Task<> chooseSupportFirm();
    QCoro::Task<> logoutFromFirmChoice();
    void openSession(const AppSession& session, bool singleFirm);

    LoginServices m_services;
    std::unique_ptr<LoginState> m_state;
    bool m_previousUnusable = false;
    bool m_previousHandled = false;
    Mode m_mode = Mode::Activation;
    bool m_busy = false;
    // The firm list of a return with the previous session is being read.
    bool m_firmsLoading = false;
    bool m_initialLoaded = false;
    bool m_forgotVisible = false;
    bool m_retry = false;
    bool m_codeRequested = false;
    QString m_error;
    std::optional<LoginConnectionError> m_connectionError;
    QString m_message;
    QPointer<LoginAttempt> m_attempt;
    // Where the focus goes once the running step ends, when the step chose it.
    QPointer<QWidget> m_focusAfterBusy;

    // What the forms not built yet will show.
    QString m_pendingPib;
    QString m_pendingEmail;
    bool m_pendingRemember = true;
    QString m_pendingUserName;

    SavedLoginRoute* m_route = nullptr;
    LoginFirmChoice* m_firmChoice = nullptr;
    LoginPhases* m_phases = nullptr;
    QStackedWidget* m_forms = nullptr;
    LoginFormPage* m_loginForm = nullptr;
    ActivationFormPage* m_activationForm = nullptr;
    FirmReturnPage* m_firmReturn = nullptr;
};

} // namespace zuv
