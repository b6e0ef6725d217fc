#pragma once

#include "app/session/login_connection_error.h"

#include <QWidget>

#include <memory>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

class LoginMessagePanels;
class ServerRegistrationPanel;
class ZuvElidedLabel;

// "Prijava korisnika": the device's registrations and record, the user name and password, the
// login and its cancel, the password reset and the exit.
class LoginFormPage : public QWidget
{
    Q_OBJECT
public:
    // What the page shows besides the fields the user types in.
    struct View
    {
        QString version, iniUserName, pib, deviceName;
        QString message, error;
        std::optional<LoginConnectionError> connectionError;
        bool busy = false;
        bool retry = false;
        bool initialLoaded = false;
        bool attempting = false;
        bool forgotVisible = false;
    };

    LoginFormPage(bool remember, const QString& userName, QWidget* parent);
    ~LoginFormPage() override;

    void show(const View& view);
    void closeDetails();
    ServerRegistrationPanel* registrationPanel() const { return m_registrationPanel; }

    QString userName() const;
    QString password() const;
    bool remembered() const;
    void setSavedLogin(bool remember, const QString& userName);
    void clearUserName();
    void clearPassword();
    QLineEdit* passwordField() const { return m_password; }
    // The field the keyboard belongs to: the user name until it is given, then the password.
    QWidget* focusField() const;

signals:
    void loginRequested();
    void cancelRequested();
    void forgotPasswordRequested();
    void exitRequested();
    void userNameEdited();
    void registrationChosen(const QString& id);
    void registrationsManaged();

private:
    void buildHeader(QBoxLayout* layout);
    void buildDeviceRecord(QBoxLayout* layout);
    void buildCredentials(QBoxLayout* layout);
    void buildActions(QBoxLayout* layout, bool remember);

    std::unique_ptr<LoginMessagePanels> m_panels;
    QLabel* m_version = nullptr;
    ServerRegistrationPanel* m_registrationPanel = nullptr;
    ZuvElidedLabel* m_configUser = nullptr;
    ZuvElidedLabel* m_configPib = nullptr;
    ZuvElidedLabel* m_configDevice = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_forgot = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QCheckBox* m_remember = nullptr;
};

} // namespace zuv
