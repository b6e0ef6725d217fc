#pragma once

#include <QFrame>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zuv {

class ZuvDialogSurface;

// One device slot of the operator, as the server lists it.
struct LoginRegisteredDeviceInfo
{
    int slot = 0;
    QString deviceId;
    QString deviceName;
    QString devicePlatform;
    QString registeredAt;
    QString lastSeenAt;

    bool isRegistered() const { return !deviceId.trimmed().isEmpty(); }
    bool isCurrent(const QString& thisDevice) const { return isRegistered() && deviceId.trimmed() == thisDevice.trimmed(); }
    // Fails with "Server nije vratio listu uređaja." without a numeric slot.
    static LoginRegisteredDeviceInfo fromJson(const QJsonObject& json);
};

// "Podešavanja" of the firm choice: what needs no open firm. Entries of other parts of the program
// (supervisor console, e-mail, account, document preview, storage usage, local databases) come in
// as actions; one without an action is shown, but disabled.
class LoginSettingsMenu : public QFrame
{
    Q_OBJECT
public:
    struct Login
    {
        QString serverUrl;
        QString serverLabel;
        QString token;
        QString userId;
        QString userName;
        QString operId;
        QString operName;
        QString deviceId;
        QString deviceName;
        QString devicePlatform = QStringLiteral("windows");
        QString serverName;
        QString iniUserName;
    };
    using Action = std::function<void(QWidget* context)>;
    // Keys: "supervisor", "email", "account", "preview", "autoLogout", "storage", "localDatabases".
    using Actions = QHash<QString, Action>;
    // An entry that works on a session (document preview, e-mail settings) gets the temporary
    // session of the login; used when the menu's own actions have none for that key.
    using SessionAction = std::function<void(QWidget* context, const AppSession& session)>;
    using SessionActions = QHash<QString, SessionAction>;

    LoginSettingsMenu(Login login, Actions actions, SessionActions sessionActions, ZuvDialogSurface* surface,
                      QWidget* parent = nullptr);

    QCoro::Task<> loadDevices();
    // Asks, then frees the slot; for this device the menu closes and the login ends afterwards.
    QCoro::Task<> logoutDevice(int slot);
    bool thisDeviceLoggedOut() const { return m_loggedOut; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    const QList<LoginRegisteredDeviceInfo>& devices() const { return m_devices; }

    // The failure of the list as it came; empty clears it.
    void showDevicesError(const QString& text);

    // The three lines of "Trenutna prijava i server".
    static QStringList loginLines(const Login& login);
    // The session made from the login alone, for entries that expect one: no firm, the central
    // server as work server, every e-invoice right, the current year.
    static AppSession temporarySession(const Login& login);

signals:
    // This device's own slot was freed; the login ends once the menu has closed.
    void thisDeviceFreed();

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    void rebuild();
    QWidget* entry(const QString& title, const QString& subtitle, const char* key, bool highlighted = false);

    Login m_login;
    Actions m_actions;
    ZuvDialogSurface* m_surface;
    QList<LoginRegisteredDeviceInfo> m_devices;
    QString m_error;
    bool m_busy = false;
    bool m_loggedOut = false;
    QVBoxLayout* m_devicesLayout = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace zuv
