#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace zuv {

class LoginAttempt;
class SavedLoginRoute;
struct LoginState;

// What the server's login reply says of the session, checked.
struct LoginReply
{
    QString serverUrl, token, user, oper;
};

// The phases of a login attempt up to the user's firm list, each under the attempt's limit: the
// stored token, the device, the LAN route, the server's check, the operator's rights, the firms.
// They fill the login's state; a screen gone ends them as LoginAttemptCancelled.
class LoginPhases : public QObject
{
    Q_OBJECT
public:
    // Besides its error, a failed phase may say more to the screen.
    struct Outcomes
    {
        // No token is stored: the device needs the activation again.
        std::function<void()> needsActivation;
        // The server refused the name or the password: the password reset is offered.
        std::function<void()> wrongCredentials;
    };

    LoginPhases(LoginState& state, SavedLoginRoute& route, Outcomes outcomes, QObject* parent);

    QCoro::Task<LoginReply> run(LoginAttempt* attempt, QString userName, QString password);

private:
    QCoro::Task<> prepare(LoginAttempt* attempt);
    QCoro::Task<> awaitRoute(QPointer<LoginAttempt> attempt);
    QCoro::Task<LoginReply> check(LoginAttempt* attempt, QString userName, QString password);
    QCoro::Task<> loadFirms(LoginAttempt* attempt, LoginReply reply, QString userName);

    LoginState& m_state;
    SavedLoginRoute& m_route;
    Outcomes m_outcomes;
};

} // namespace zuv
