/*
 * Keeps one logged-in session per process alive and takes it down again. activate stores the
 * session in the shared State and starts two timers: a heartbeat that reports the device to the
 * master server, and an inactivity countdown that ends in automaticLogout. Automatic logout,
 * closing the program and a support session ended on the server all go through
 * releaseActiveSession, which empties State first and then lets releaseAsync close windows, end
 * support sessions and release the device. What the program itself must do comes from callbacks in
 * the newest living AppSessionServicesScope, so a scope has to exist before those paths run. In a
 * child process the calls are handed on or do nothing.
 */
#include "app/session/app_session_lifecycle.h"

#include "app/server/sifarnici_api_client.h"
#include "app/server/zuv_permission_cache.h"
#include "app/session/login_http.h"
#include "app/session/zuv_remote_support.h"
#include "app/session/zuv_storage_archive.h"
#include "app/session/zuv_timer_source.h"
#include "platform/app_error.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace zuv {
namespace {

const QString kAutoLogoutKey = QStringLiteral("zuv_web_auto_logout_minutes");

// What releaseAsync needs to release a device while no AppSession is active. activate empties it,
// because from then on the active session supplies the same values.
struct Pending
{
    QString serverUrl;
    QString token;
    QString deviceId;
};

// The mutable state shared by the functions here. A timer id of 0 means that no timer is armed.
struct State
{
    std::optional<AppSession> active;
    int heartbeatTimer = 0;
    int inactivityTimer = 0;
    bool heartbeatInFlight = false;
    // Resumed when the heartbeat in flight ends (the release waits for it).
    std::vector<std::function<void()>> heartbeatWaiters;
    // Minutes without activity before automatic logout; 0 turns it off. The permitted values are
    // 0, 5, 10, 15 and 30.
    int autoLogoutMinutes = 10;
    bool automaticLogoutRunning = false;
    // Nesting depth, not a flag: two begins and one end leave 1, and the inactivity countdown
    // stays off until the second end.
    int longOperations = 0;
    bool releasing = false;
    Pending pending;
    bool supportEnded = false;
    // Watches a remote-support session of this process (a token without one sends nothing).
    QPointer<SupportBusinessGuard> supportGuard;
};

State& state()
{
    static State s;
    return s;
}

// The living services scopes, oldest first; the tests' resets keep them (their owners end them).
std::vector<const AppSessionServicesScope*>& scopes()
{
    static std::vector<const AppSessionServicesScope*> living;
    return living;
}

// Logs and builds the error but does not throw it. Callers that cannot go on throw the result; the
// release and supportSessionEndedOnServer drop it and keep only the log entry.
AppSessionMissingService missingService(const QString& service)
{
    qCritical().noquote() << "Missing session lifecycle service" << service;
    return AppSessionMissingService(service);
}

// The services in force: the newest living scope's.
const AppSessionServices* mainServices()
{
    return scopes().empty() ? nullptr : scopes().back()->mainServices();
}

// A non-null result is what marks this process as a child; activate and releaseActiveSession then
// return without touching State.
const AppSessionChildServices* childServices()
{
    return scopes().empty() ? nullptr : scopes().back()->childServices();
}

// The first of `named` that was not given fails the scope.
void requireAll(std::initializer_list<std::pair<bool, const char*>> named)
{
    for (const auto& [given, name] : named)
        if (!given)
            throw missingService(QString::fromLatin1(name));
}

ZuvTimerSource& timers() { return ZuvTimerSource::system(); }

HttpHeaders authorization(const QString& token)
{
    return {qMakePair(QByteArray("Authorization"), bearerForm(token).toUtf8())};
}

// The master token when there is one, else the session's own token. An empty master token that is
// set still wins, and sendHeartbeat then sends nothing.
QString centralToken(const AppSession& s) { return s.masterToken.value_or(s.token); }

void restartInactivity();

// Sends one heartbeat, or none when no session is active, one is still in flight, or the device id
// or token is blank. The timer callback and activate start it without waiting for it, so failures
// have to end inside.
QCoro::Task<> sendHeartbeat()
{
    State& st = state();
    if (!st.active || st.heartbeatInFlight)
        co_return;
    // A copy, because a release can empty st.active while the request is awaited.
    const AppSession s = *st.active;
    const QString token = centralToken(s);
    if (s.deviceId.trimmed().isEmpty() || token.trimmed().isEmpty())
        co_return;
    st.heartbeatInFlight = true;
    QJsonObject body;
    body.insert(QStringLiteral("device_id"), s.deviceId);
    body.insert(QStringLiteral("device_name"), s.deviceName);
    body.insert(QStringLiteral("device_platform"), s.devicePlatform);
    const QString url = s.masterServerUrl + QStringLiteral("/session/heartbeat");
    const HttpHeaders headers = authorization(token);
    try {
        co_await postJsonWithDiagnostics(url, body, std::chrono::seconds(20), headers);
    } catch (...) {
        // A missed heartbeat is retried by the next tick; the session stays as it is.
    }
    st.heartbeatInFlight = false;
    // The list is emptied before the calls, since a notified coroutine resumes right here and
    // could add a new waiter while the loop runs.
    const auto waiting = std::exchange(st.heartbeatWaiters, {});
    for (const auto& notify : waiting)
        notify();
}

// Always suspends and leaves the handle in a shared slot. The slot is shared with the finish
// function in awaitAtMost, so it stays valid after the waiting coroutine has gone.
struct HandleAwaiter
{
    std::shared_ptr<std::coroutine_handle<>> slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { *slot = handle; }
    void await_resume() const noexcept {}
};

// Waits for `work` at most `bound`; whatever it still does after that goes on unwatched.
// `work` is started with a function to call when it is done.
QCoro::Task<> awaitAtMost(std::chrono::milliseconds bound, std::function<void(std::function<void()>)> work)
{
    // Timer and work share this flag, and the first to call finish wins. With a 5 second bound and
    // work that ends after 7, the timer resumes the waiter at 5 and the call at 7 returns at once
    // instead of resuming a finished coroutine.
    auto done = std::make_shared<bool>(false);
    auto resume = std::make_shared<std::coroutine_handle<>>();
    auto finish = [done, resume] {
        if (*done)
            return;
        *done = true;
        if (*resume)
            std::exchange(*resume, {}).resume();
    };
    // Armed before the work starts, so the bound also covers what the work does before it first
    // suspends.
    const int timer = timers().start(bound, finish);
    work(finish);
    // Work that finished inside the call has already set the flag. Suspending then would wait for
    // a resume that never comes, because later calls of finish return early.
    if (!*done) {
        HandleAwaiter wait{resume};
        co_await wait;
    }
    timers().cancel(timer);
}

// Bounds a coroutine instead of a callback. finished is called after success and after an
// exception alike, so a failing task ends the wait early rather than using up the bound.
QCoro::Task<> awaitTaskAtMost(std::chrono::milliseconds bound, std::function<QCoro::Task<>()> task)
{
    QCoro::Task<> waiting = awaitAtMost(bound, [task = std::move(task)](std::function<void()> finished) {
        // The lambda captures nothing and gets both functions as parameters. Parameters are copied
        // into the coroutine frame, while captures would die with the lambda object at the first
        // suspension.
        auto running = [](std::function<QCoro::Task<>()> run, std::function<void()> finished) -> QCoro::Task<> {
            try {
                QCoro::Task<> inner = run();
                co_await inner;
            } catch (...) {
                // The callers ignore failures of what they bound.
            }
            finished();
        }(task, std::move(finished));
    });
    co_await waiting;
}

// The heartbeat in flight, if any, ends before the device is released (at most `bound`).
QCoro::Task<> awaitHeartbeat(std::chrono::milliseconds bound)
{
    if (!state().heartbeatInFlight)
        co_return;
    // If the bound passes first, the entry stays in heartbeatWaiters and is called when the
    // heartbeat ends; by then awaitAtMost ignores it.
    QCoro::Task<> waiting = awaitAtMost(bound, [](std::function<void()> finished) {
        state().heartbeatWaiters.push_back(std::move(finished));
    });
    co_await waiting;
}

// Cancels before it starts, so at most one heartbeat timer runs however often this is called.
void scheduleHeartbeat()
{
    State& st = state();
    timers().cancel(st.heartbeatTimer);
    st.heartbeatTimer = timers().start(AppSessionLifecycle::kHeartbeatInterval, [] {
        state().heartbeatTimer = 0;
        // The next tick is armed before the request is sent, so a slow or failed request does not
        // stop the rhythm. A tick that finds a request in flight skips its own.
        scheduleHeartbeat();
        sendHeartbeat();
    });
}

QCoro::Task<> automaticLogout()
{
    State& st = state();
    if (st.automaticLogoutRunning || !st.active)
        co_return;
    // Set before the first suspension, so a second call cannot start another logout and
    // recordUserActivity does not restart the countdown meanwhile.
    st.automaticLogoutRunning = true;
    co_await AppSessionLifecycle::releaseActiveSession();
    try {
        const AppSessionServices* services = mainServices();
        if (!services)
            throw missingService(QStringLiteral("automaticLogout"));
        // The callback is copied, so it stays valid if its scope ends while it runs.
        const auto shown = services->automaticLogout;
        shown();
    } catch (...) {
        st.automaticLogoutRunning = false;
        throw;
    }
    st.automaticLogoutRunning = false;
}

// Starts the full countdown again, or leaves it off without a session, with 0 minutes, or during a
// long operation. With 10 minutes set, activity in minute 9 puts the logout at minute 19.
void restartInactivity()
{
    State& st = state();
    timers().cancel(st.inactivityTimer);
    st.inactivityTimer = 0;
    if (!st.active)
        return;
    if (st.autoLogoutMinutes > 0 && st.longOperations == 0)
        st.inactivityTimer = timers().start(std::chrono::minutes(st.autoLogoutMinutes), [] {
            state().inactivityTimer = 0;
            automaticLogout();
        });
}

// Parameters are taken by value because the coroutine suspends and must not depend on the caller's
// variables. The support sessions end first, while the device's token has not yet been released,
// and they end even when the device id is blank.
QCoro::Task<> releaseOnServer(QString serverUrl, QString token, QString deviceId, bool afterHeartbeat,
                              std::function<QCoro::Task<>(QString, QString)> ender)
{
    if (ender) {
        // Support sessions left open end on the server by their own time-out.
        QCoro::Task<> ending = awaitTaskAtMost(AppSessionLifecycle::kSupportEndBound,
                                               [ender, serverUrl, token] { return ender(serverUrl, token); });
        co_await ending;
    }
    if (deviceId.trimmed().isEmpty())
        co_return;
    if (afterHeartbeat) {
        // A heartbeat arriving after the release would report the device as working again.
        QCoro::Task<> waiting = awaitHeartbeat(AppSessionLifecycle::kHeartbeatWaitBound);
        co_await waiting;
    }
    QJsonObject body;
    body.insert(QStringLiteral("device_id"), deviceId);
    const QString url = serverUrl + QStringLiteral("/session/release");
    const HttpHeaders headers = authorization(token);
    try {
        co_await postJsonWithDiagnostics(url, body, std::chrono::seconds(20), headers);
    } catch (...) {
        // A release that does not reach the server ends there when its heartbeat stops.
    }
}

// Callers waiting for the running release. Kept outside State, so the reset in freshForTests
// leaves the list alone.
struct ReleaseWaiters
{
    std::vector<std::function<void()>> done;
};

ReleaseWaiters& waiters()
{
    static ReleaseWaiters w;
    return w;
}

// `services` is a copy: the release goes on when their scope ends meanwhile. Without any, the
// device is still released on the server.
QCoro::Task<> releaseAsync(std::optional<AppSession> session, Pending pending, std::optional<AppSessionServices> services)
{
    if (services) {
        try {
            QCoro::Task<> closing = services->closeChildWindows();
            co_await closing;
        } catch (...) {
            // Windows that do not close in time do not hold the release.
        }
    }
    const auto ender = services ? services->endSupportSessions : nullptr;
    // A session with a token takes precedence; the pending values serve only without one. The
    // pending branch does not wait for a heartbeat, as heartbeats are sent only for an active
    // session.
    if (session && !session->token.trimmed().isEmpty()) {
        const QString token = centralToken(*session);
        co_await releaseOnServer(session->masterServerUrl, token, session->deviceId, true, ender);
    }
    else if (!pending.serverUrl.isEmpty() && !pending.token.isEmpty())
        co_await releaseOnServer(pending.serverUrl, pending.token, pending.deviceId, false, ender);
    // Cleared before the waiters run, so a resumed caller sees the release as finished. The list
    // is taken out first because such a caller may start another release and wait again.
    state().releasing = false;
    const auto done = std::exchange(waiters().done, {});
    for (const auto& notify : done)
        notify();
}

// Completes when the running release ends.
struct ReleaseAwaiter
{
    bool await_ready() const noexcept { return !state().releasing; }
    void await_suspend(std::coroutine_handle<> handle) { waiters().done.push_back([handle] { handle.resume(); }); }
    void await_resume() const noexcept {}
};

// The code-list rights of the firm and year are asked for in the background; the answer waits in
// the permission cache for the code lists, and a failure only means they ask again when they open.
void warmCodeListRights(const AppSession& s)
{
    const server::SifarniciApiClient api(s.displayWorkServerUrl());
    try {
        QFuture<QJsonObject> asking = api.sifarniciPermissions(s.firmId(), s.displayPosGod(), s.token);
        Q_UNUSED(asking);
    } catch (...) {
        // only a warm-up of the rights cache: the code lists ask again and report their own failure
    }
}

} // namespace

AppSessionMissingService::AppSessionMissingService(const QString& service)
    : AppError(QStringLiteral("Ova radnja nije dostupna (nedostaje: ") + service + QStringLiteral(")."))
    , m_service(service)
{}

AppSessionServicesScope::AppSessionServicesScope(AppSessionServices services)
{
    // Checked before the move and before the scope is registered. A throw here means the
    // destructor never runs, so a pointer already in the list would be left dangling.
    requireAll({{bool(services.exit), "exit"},
                {bool(services.closeChildWindows), "closeChildWindows"},
                {bool(services.stopSessionServices), "stopSessionServices"},
                {bool(services.endSupportSessions), "endSupportSessions"},
                {bool(services.automaticLogout), "automaticLogout"},
                {bool(services.showEmptyPage), "showEmptyPage"}});
    m_main = std::move(services);
    scopes().push_back(this);
}

AppSessionServicesScope::AppSessionServicesScope(AppSessionChildServices services)
{
    requireAll({{bool(services.exit), "exit"}, {bool(services.activity), "activity"}, {bool(services.busy), "busy"}});
    m_child = std::move(services);
    scopes().push_back(this);
}

AppSessionServicesScope::~AppSessionServicesScope()
{
    auto& living = scopes();
    // Removes this scope wherever it stands, so scopes may end in any order. If the newest one
    // ends, the one before it is in force again.
    living.erase(std::remove(living.begin(), living.end(), this), living.end());
}

void AppSessionLifecycle::activate(const AppSession& session)
{
    State& st = state();
    if (childServices())
        return;
    st.supportEnded = false;
    // Compared before st.active is replaced. A new session with the same device, token and master
    // server, such as another business year, keeps the running timer and sends no extra heartbeat.
    const bool sameHeartbeat = st.active && st.active->deviceId.trimmed() == session.deviceId.trimmed()
        && st.active->token.trimmed() == session.token.trimmed()
        && st.active->masterServerUrl.trimmed() == session.masterServerUrl.trimmed();
    // Cached rights belong to the old token. The clearing must come before warmCodeListRights, or
    // it would throw away the answer just asked for.
    if (st.active && st.active->token != session.token)
        ZuvPermissionCache::clear();
    st.active = session;
    warmCodeListRights(session);
    // Documents left waiting (an outage, a closed program) go out now and on a timer.
    ZuvStorageArchive::watch(ZuvArchiveTarget::of(session));
    st.pending = {};
    if (!st.supportGuard && QCoreApplication::instance()) {
        st.supportGuard = new SupportBusinessGuard(QCoreApplication::instance());
        st.supportGuard->start();
    }
    if (!sameHeartbeat || !timers().running(st.heartbeatTimer)) {
        scheduleHeartbeat();
        sendHeartbeat();
    }
    restartInactivity();
}

// Releases the session, or the pending login if there is none, and completes when the release has
// ended. A call made during a running release joins it instead of sending a second one.
QCoro::Task<> AppSessionLifecycle::releaseActiveSession()
{
    State& st = state();
    // A child's session is its parent's: the parent releases it.
    if (childServices())
        co_return;
    if (st.releasing) {
        co_await ReleaseAwaiter{};
        co_return;
    }
    // Both are taken out of State before the first suspension. From here on heartbeats, activity
    // and long operations find no session, and a later release cannot send the same device again.
    const std::optional<AppSession> session = std::exchange(st.active, std::nullopt);
    const Pending pending = std::exchange(st.pending, {});
    std::optional<AppSessionServices> services;
    if (const AppSessionServices* given = mainServices())
        services = *given;
    else
        missingService(QStringLiteral("closeChildWindows, stopSessionServices, endSupportSessions"));
    // Nothing may go on working with a token that is about to be released.
    if (session && services)
        services->stopSessionServices();
    timers().cancel(st.heartbeatTimer);
    timers().cancel(st.inactivityTimer);
    st.heartbeatTimer = st.inactivityTimer = 0;
    ZuvPermissionCache::clear();
    st.longOperations = 0;
    // Must be set before releaseAsync is called. That coroutine starts at once and may finish
    // without suspending; setting the flag afterwards would leave the awaiter below waiting for a
    // release that is already over.
    st.releasing = true;
    auto running = releaseAsync(session, pending, std::move(services));
    co_await ReleaseAwaiter{};
}

// Remembers one login to release; a later call replaces it. The release needs both server address
// and token, while a blank device id still lets support sessions end.
void AppSessionLifecycle::registerPendingSessionRelease(const QString& deviceId, const QString& serverUrl, const QString& token)
{
    state().pending = {serverUrl.trimmed(), token.trimmed(), deviceId.trimmed()};
}

void AppSessionLifecycle::recordUserActivity()
{
    State& st = state();
    if (const AppSessionChildServices* child = childServices()) {
        child->activity();
        return;
    }
    if (st.active && !st.automaticLogoutRunning && st.longOperations == 0)
        restartInactivity();
}

void AppSessionLifecycle::beginLongOperation()
{
    State& st = state();
    if (const AppSessionChildServices* child = childServices()) {
        child->busy(true);
        return;
    }
    // Without a session nothing is counted, as there is no countdown to hold back.
    if (!st.active)
        return;
    ++st.longOperations;
    timers().cancel(st.inactivityTimer);
    st.inactivityTimer = 0;
}

void AppSessionLifecycle::endLongOperation()
{
    State& st = state();
    if (const AppSessionChildServices* child = childServices()) {
        child->busy(false);
        return;
    }
    // The count never drops below zero: a release resets it to 0 while an operation may still be
    // running, and that operation's end arrives later. The last end starts a full countdown, not
    // the rest of the old one.
    if (st.longOperations > 0)
        --st.longOperations;
    if (st.longOperations == 0)
        restartInactivity();
}

void AppSessionLifecycle::setAutoLogoutMinutes(int minutes)
{
    // Checked before anything changes: a value such as 7 throws and leaves both the stored setting
    // and the running countdown as they were.
    if (minutes != 0 && minutes != 5 && minutes != 10 && minutes != 15 && minutes != 30)
        throw AppError(QStringLiteral("Nedozvoljeno vreme automatske odjave (minutes): ") + QString::number(minutes));
    state().autoLogoutMinutes = minutes;
    QSettings().setValue(kAutoLogoutKey, minutes);
    restartInactivity();
}

void AppSessionLifecycle::loadAutoLogoutPreference()
{
    bool ok = false;
    const int stored = QSettings().value(kAutoLogoutKey).toInt(&ok);
    // A missing, unreadable or unlisted value falls back to 10 minutes without overwriting the
    // stored one.
    if (ok && (stored == 0 || stored == 5 || stored == 10 || stored == 15 || stored == 30)) {
        state().autoLogoutMinutes = stored;
        restartInactivity();
    } else {
        state().autoLogoutMinutes = 10;
    }
}

int AppSessionLifecycle::autoLogoutMinutes() { return state().autoLogoutMinutes; }

// The central token of the active session, else that of a pending login; empty when there is
// neither.
QString AppSessionLifecycle::notificationToken()
{
    const State& st = state();
    return st.active ? centralToken(*st.active) : st.pending.token;
}

QString AppSessionLifecycle::pendingCentralServerUrl() { return state().pending.serverUrl; }

std::optional<AppSession> AppSessionLifecycle::activeSession() { return state().active; }

std::optional<AppSession> AppSessionLifecycle::activeSupportSession()
{
    const auto& active = state().active;
    return active && active->supportAccess() ? active : std::nullopt;
}

int AppSessionLifecycle::longOperationCount() { return state().longOperations; }
bool AppSessionLifecycle::supportSessionEnded() { return state().supportEnded; }
void AppSessionLifecycle::setSupportSessionEnded(bool ended) { state().supportEnded = ended; }

// After the timeout the caller goes on while the release keeps running unwatched, for as long as
// the process lives.
QCoro::Task<> AppSessionLifecycle::waitForSessionReleaseBeforeClose(std::chrono::milliseconds timeout)
{
    // Whichever ends first: the release or the bound; failures of the release are already swallowed.
    QCoro::Task<> waiting = awaitTaskAtMost(timeout, [] { return AppSessionLifecycle::releaseActiveSession(); });
    co_await waiting;
}

QCoro::Task<> AppSessionLifecycle::closeApplication(std::optional<std::chrono::milliseconds> releaseTimeout)
{
    if (releaseTimeout)
        co_await waitForSessionReleaseBeforeClose(*releaseTimeout);
    else
        co_await releaseActiveSession();
    // Looked up after the release, so the scope in force at that moment supplies it. A child comes
    // here almost at once, because its release returns immediately.
    std::function<void(int)> exit;
    if (const AppSessionServices* services = mainServices())
        exit = services->exit;
    else if (const AppSessionChildServices* child = childServices())
        exit = child->exit;
    if (!exit)
        throw missingService(QStringLiteral("exit"));
    exit(0);
}

// The order matters. The release empties the active session before it first suspends, then the
// screen is cleared, and closeApplication joins the release if it is still running before it
// exits.
void AppSessionLifecycle::supportSessionEndedOnServer()
{
    const AppSessionServices* services = mainServices();
    if (!services) {
        missingService(QStringLiteral("showEmptyPage"));
        return;
    }
    const auto showEmptyPage = services->showEmptyPage;
    setSupportSessionEnded(true);
    QCoro::Task<> releasing = releaseActiveSession();
    // Nothing of the customer's firm stays on screen while the program closes.
    showEmptyPage();
    QCoro::Task<> closing = closeApplication();
    Q_UNUSED(releasing);
    Q_UNUSED(closing);
}

bool AppSessionLifecycle::isChildProcess() { return childServices() != nullptr; }

ZuvScopedOverride AppSessionLifecycle::freshForTests()
{
    // The guard is deleted by hand because a QPointer does not own its object, and assigning a new
    // State would only forget it. The timers are cancelled first, since their ids are lost with
    // the old State.
    const auto forget = [] {
        State& st = state();
        timers().cancel(st.heartbeatTimer);
        timers().cancel(st.inactivityTimer);
        if (st.supportGuard)
            delete st.supportGuard.data();
        st = State();
    };
    forget();
    return ZuvScopedOverride(forget);
}

int AppSessionLifecycle::inactivityTimerId() { return state().inactivityTimer; }
int AppSessionLifecycle::heartbeatTimerId() { return state().heartbeatTimer; }

} // namespace zuv
