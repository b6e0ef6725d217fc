/*
 * Carries a login through its phases in a fixed order and throws at the first that fails. run()
 * awaits prepare(), check() and loadFirms() in turn, and they hand their work to LoginAttempt::run
 * with a phase text and a limit. Data passes on through the shared LoginState: the token and
 * device found by prepare() go into the request of check(), whose stored reply loadFirms() reads.
 * The caller gets the LoginReply back only after the firms are in the state.
 */
#include "app/login/login_phases.h"

#include "app/login/login_requests.h"
#include "app/login/login_state.h"
#include "app/login/saved_login_route.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/login_attempt.h"

#include <QPromise>

#include <QCoro/QCoroFuture>

namespace zuv {

using namespace std::chrono_literals;
using namespace login;

LoginPhases::LoginPhases(LoginState& state, SavedLoginRoute& route, Outcomes outcomes, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_route(route)
    , m_outcomes(std::move(outcomes))
{
}

QCoro::Task<LoginReply> LoginPhases::run(LoginAttempt* attempt, QString userName, QString password)
{
    // Destroying the object during prepare() nulls this pointer; the throw then keeps check() from
    // using members that are gone.
    QPointer<LoginPhases> self(this);
    QCoro::Task<> preparing = prepare(attempt);
    co_await preparing;
    if (!self)
        throw LoginAttemptCancelled();
    QCoro::Task<LoginReply> checking = check(attempt, userName, password);
    const LoginReply reply = co_await checking;
    QCoro::Task<> loading = loadFirms(attempt, reply, userName);
    co_await loading;
    co_return reply;
}

QCoro::Task<> LoginPhases::prepare(LoginAttempt* attempt)
{
    const QString readPhase = QStringLiteral("Čitanje podataka prijave");
    // A coroutine lambda reads its captures from the closure, not from its own frame, so the
    // closure is kept in a named variable that outlives the await.
    const std::function<QCoro::Task<bool>()> readToken = [this]() -> QCoro::Task<bool> {
        const QString stored = ZuvDeviceConfig::readSecureValue(QStringLiteral("user_token"));
        LoginAttempt::checkCurrent();
        // An empty store leaves the token already in the state, so one set by the initial load
        // still counts.
        if (!stored.isEmpty())
            m_state.userToken = stored;
        co_return true;
    };
    QCoro::Task<bool> reading = attempt->run<bool>(readPhase, 5s, readToken);
    co_await reading;
    // A token of blanks counts as none. The outcome is reported before the throw, so the screen
    // has changed its mode by the time it shows the error.
    if (m_state.userToken.trimmed().isEmpty()) {
        m_outcomes.needsActivation();
        throw AppError(QStringLiteral("Nije pronađen user_token. Potrebna je aktivacija aplikacije."));
    }
    const QString devicePhase = QStringLiteral("Priprema uređaja");
    const std::function<QCoro::Task<bool>()> prepareDevice = [this]() -> QCoro::Task<bool> {
        m_state.device = ZuvDeviceConfig::ensureDeviceInfo();
        co_return true;
    };
    QCoro::Task<bool> preparing = attempt->run<bool>(devicePhase, 5s, prepareDevice);
    co_await preparing;
    const QString routePhase = QStringLiteral("Povezivanje sa serverom");
    QPointer<LoginAttempt> attemptGuard(attempt);
    const std::function<QCoro::Task<bool>()> prepareRoute = [this, attemptGuard]() -> QCoro::Task<bool> {
        QCoro::Task<> waiting = awaitRoute(attemptGuard);
        co_await waiting;
        co_return true;
    };
    QCoro::Task<bool> routing = attempt->run<bool>(routePhase, 8s, prepareRoute);
    co_await routing;
}

// Waits for the route selection without being bound to it: returns at once when it is already
// finished, otherwise sleeps on a promise that either the selection or the attempt can finish.
QCoro::Task<> LoginPhases::awaitRoute(QPointer<LoginAttempt> attempt)
{
    QPointer<LoginPhases> self(this);
    LoginAttempt::checkCurrent();
    if (!self || !attempt)
        co_return;
    QFuture<void> selection = m_route.start({m_state.serverUrl, m_state.userId, m_state.pib, m_state.email});
    if (selection.isFinished())
        co_return;
    // The wait ends with the selection or with the attempt (its limit, "Prekini prijavu"); a
    // selection the attempt leaves behind finishes on its own and installs and stores nothing.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    // The attempt's end withdraws the wish for the selection first and then releases the wait
    // below.
    const int tracked = attempt->track([gate, wanted = m_route.wanted()] {
        wanted->store(false);
        gate->finish();
    });
    // The attempt is the context object: the continuation runs in its thread and is dropped when
    // the attempt is destroyed.
    selection.then(attempt.data(), [gate] { gate->finish(); });
    const QFuture<void> ended = gate->future();
    co_await ended;
    if (attempt)
        attempt->untrack(tracked);
}

QCoro::Task<LoginReply> LoginPhases::check(LoginAttempt* attempt, QString userName, QString password)
{
    const LoginState& s = m_state;
    QJsonObject body;
    if (!s.pib.trimmed().isEmpty())
        body.insert(QStringLiteral("pib"), s.pib.trimmed());
    if (!s.userId.trimmed().isEmpty())
        body.insert(QStringLiteral("user_id"), s.userId.trimmed());
    body.insert(QStringLiteral("oper_id"), s.operId.trimmed());
    body.insert(QStringLiteral("email"), s.email.trimmed());
    body.insert(QStringLiteral("user_name"), userName);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("api_nvx"), s.userToken.trimmed());
    body.insert(QStringLiteral("device_id"), s.device.id);
    body.insert(QStringLiteral("device_name"), s.device.name);
    body.insert(QStringLiteral("device_platform"), s.device.platform);
    const QString loginUrl = s.serverUrl + QStringLiteral("/login");
    const QString checkPhase = QStringLiteral("Provera prijave");
    const std::function<QCoro::Task<HttpResult>()> sendLogin = [loginUrl, body]() {
        return postJsonWithDiagnostics(loginUrl, body, 15s);
    };
    QCoro::Task<HttpResult> checking = attempt->run<HttpResult>(checkPhase, 15s, sendLogin);
    const HttpResult reply = co_await checking;
    // These four statuses count as a refused login and bring up the password reset. Others, such
    // as 404 or 500, become an error with the reply's own status and text.
    if (reply.status == 400 || reply.status == 401 || reply.status == 403 || reply.status == 409) {
        m_outcomes.wrongCredentials();
        throw AppError(kWrongCredentials);
    }
    if (!reply.ok())
        throw refusal(reply);
    const auto object = reply.object();
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio JSON objekat."));
    // Only the JSON value true passes: a missing "ok", the text "true" or the number 1 ends the
    // login here.
    if (object->value(QLatin1String("ok")) != QJsonValue(true)) {
        const QString detail = replyText(*object, {"detail"});
        throw AppError(detail.isEmpty() ? QStringLiteral("Login nije uspeo.") : detail);
    }
    m_state.loginReply = *object;
    LoginReply accepted{s.serverUrl, replyText(*object, {"token"}), replyText(*object, {"user_id"}), replyText(*object, {"oper_id"})};
    // A device already bound to a user or operator accepts no other: with "12" stored as user_id,
    // a reply naming "13" is refused, while a blank stored id accepts what the server names.
    if ((!s.userId.trimmed().isEmpty() && accepted.user != s.userId.trimmed())
        || (!s.operId.trimmed().isEmpty() && accepted.oper != s.operId.trimmed()))
        throw AppError(kWrongCredentials);
    if (accepted.token.isEmpty())
        throw AppError(QStringLiteral("Server nije vratio token."));
    if (accepted.user.isEmpty())
        throw AppError(QStringLiteral("Server nije vratio user_id."));
    co_return accepted;
}

QCoro::Task<> LoginPhases::loadFirms(LoginAttempt* attempt, LoginReply reply, QString userName)
{
    QPointer<LoginPhases> self(this);
    // loginReply was stored by check(), so that has to come first. The extra request is made only
    // when the reply has no usable rights.
    if (normalizeOperApl(jsonText(m_state.loginReply)).isEmpty()) {
        const QString rightsPhase = QStringLiteral("Učitavanje dozvola");
        const std::function<QCoro::Task<QString>()> loadRights = [reply, userName]() {
            return loadOperApl(reply.oper, reply.serverUrl, reply.token, reply.user, userName);
        };
        QCoro::Task<QString> rights = attempt->run<QString>(rightsPhase, 10s, loadRights);
        co_await rights;
    }
    const QString firmsPhase = QStringLiteral("Učitavanje firmi");
    const std::function<QCoro::Task<QList<UserFirm>>()> listFirms = [reply]() {
        return loadUserFirms(reply.serverUrl, reply.token, reply.user);
    };
    QCoro::Task<QList<UserFirm>> listing = attempt->run<QList<UserFirm>>(firmsPhase, 10s, listFirms);
    QList<UserFirm> firms = co_await listing;
    // m_state belongs to the screen and may be gone with it, so nothing is stored once the guard
    // is null.
    if (!self)
        throw LoginAttemptCancelled();
    m_state.firms = firms;
    m_state.typedUserName = userName;
    // Logging out from the firm choice sends its release request with this token and server, so
    // both are kept before any firm is opened.
    m_state.lastToken = reply.token;
    m_state.lastServer = reply.serverUrl;
    AppSessionLifecycle::registerPendingSessionRelease(m_state.device.id, reply.serverUrl, reply.token);
}

} // namespace zuv
