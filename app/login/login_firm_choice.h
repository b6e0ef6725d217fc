#pragma once

#include "app/login/firm_opening.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuv {

class FirmChoiceDialog;
struct LoginState;

// "Izbor firme" after a login: the user's firms as the choice shows them (with the firms of the
// user's own local server), its "Podešavanja", "Alati" and "O programu", and the preparation of
// the firm chosen, offered again after a firm that does not open.
class LoginFirmChoice : public QObject
{
    Q_OBJECT
public:
    // What the choice asks of the window it opens over.
    struct Window
    {
        std::function<void()> loginSize;
        std::function<void()> mainSize;
        std::function<void(const QString& serverUrl)> title;
    };

    // `screen` carries the dialogs and owns `state` and `services`, which outlive the choice.
    LoginFirmChoice(QWidget* screen, LoginState& state, const LoginServices& services, Window window);

    // The chosen firm, made ready; nothing when the choice was closed or the screen went away
    // (`LoginState::logoutFromChoice` says whether by a logout).
    QCoro::Task<std::optional<PreparedFirm>> choosePrepared(QString centralUrl, QString token, QString userId);
    // The key of the chosen firm (UserFirm::choiceKey); nothing when the choice was closed.
    QCoro::Task<std::optional<QString>> choose(QString centralUrl, QString token, QString userId);

    // A remote-support process: the choice of the customer's firms, then the session for the firm
    // chosen; nothing when the operator closed the choice (the support session then ends) or the
    // screen went away.
    QCoro::Task<std::optional<AppSession>> chooseSupported(AppSession support);
    QCoro::Task<> prepareSupportedFirm(AppSession session);

signals:
    // The firms of a support session have been read; their choice opens next.
    void supportFirmsListed();

private:
    QCoro::Task<> showGeneralSettings(QString centralUrl, QString token, QString userId, QPointer<FirmChoiceDialog> choice);
    // The menu's own entries, with those that work on the login's server, token and firm list.
    QHash<QString, std::function<void(QWidget*)>> settingsActions(const QString& centralUrl, const QString& token) const;
    // After the settings: the firms as they now stand, or this device's registration gone.
    QCoro::Task<> reloadAfterSettings(QString centralUrl, QString token, QString userId, QPointer<FirmChoiceDialog> choice);
    void forgetFreedDevice(QPointer<FirmChoiceDialog> choice);
    // The firms of the user's own local server replace its older entries in the list.
    QCoro::Task<> refreshLocalSupervisorFirms(QString centralUrl, QString token, QString userId);
    void showAbout();
    // Says why the chosen firm did not open, over the choice that follows.
    QCoro::Task<> explainFailure(std::exception_ptr failure);

    QWidget* m_screen;
    LoginState& m_state;
    const LoginServices& m_services;
    Window m_window;
};

} // namespace zuv
