/*
 * Keeps one login inside its time budget by arming a single-shot timer for the running phase and
 * publishing the attempt in a process-wide slot. Starting a phase fills the slot; ending the
 * phase, completing or destroying the attempt empties it, so code deep inside a phase can find the
 * attempt and check it. Time-out and cancel share one stop path, which records the error that
 * later checks rethrow.
 */
#include "app/session/login_attempt.h"

namespace zuv {
namespace {

LoginAttempt*& currentSlot()
{
    static LoginAttempt* attempt = nullptr;
    return attempt;
}

} // namespace

LoginAttempt::LoginAttempt(std::function<void(const QString&)> onPhase, QObject* parent)
    : QObject(parent)
    , m_onPhase(std::move(onPhase))
    , m_clock([] {
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    })
{
    m_started = m_clock();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { stop(std::make_exception_ptr(LoginPhaseTimeout(m_phase))); });
}

LoginAttempt::~LoginAttempt()
{
    if (currentSlot() == this)
        currentSlot() = nullptr;
}

qint64 LoginAttempt::elapsed() const { return m_clock() - m_started; }

void LoginAttempt::startPhase(const QString& phase, std::chrono::milliseconds timeout)
{
    check();
    m_phase = phase;
    // With 40 000 ms gone, a phase that asks for 15 s gets 5000 ms; at exactly 45 000 ms nothing
    // remains and the phase fails before it is announced.
    const qint64 remaining = kBudget.count() - elapsed();
    if (remaining <= 0) {
        m_active = false;
        m_stopped = true;
        m_stopError = std::make_exception_ptr(LoginPhaseTimeout(phase));
        throw LoginPhaseTimeout(phase);
    }
    if (m_onPhase)
        m_onPhase(phase);
    m_timer.start(int(std::min<qint64>(remaining, timeout.count())));
    currentSlot() = this;
}

void LoginAttempt::endPhase()
{
    m_timer.stop();
    if (currentSlot() == this)
        currentSlot() = nullptr;
}

int LoginAttempt::track(std::function<void()> cancelAction)
{
    check();
    const int id = ++m_nextId;
    m_cancelActions.emplace(id, std::move(cancelAction));
    return id;
}

void LoginAttempt::untrack(int id) { m_cancelActions.erase(id); }

void LoginAttempt::check() const
{
    if (m_active)
        return;
    if (m_stopError)
        std::rethrow_exception(m_stopError);
    throw LoginAttemptCancelled();
}

void LoginAttempt::stop(std::exception_ptr error)
{
    if (!m_active)
        return;
    m_active = false;
    m_stopped = true;
    m_timer.stop();
    m_stopError = std::move(error);
    // The actions are moved out first because an aborted request may resume its coroutine and call
    // untrack during this loop; that call then finds an empty map and cannot disturb the
    // iteration.
    const auto actions = std::exchange(m_cancelActions, {});
    for (const auto& [id, action] : actions)
        action();
}

void LoginAttempt::complete()
{
    m_active = false;
    m_timer.stop();
    m_cancelActions.clear();
    if (currentSlot() == this)
        currentSlot() = nullptr;
}

void LoginAttempt::cancel() { stop(std::make_exception_ptr(LoginAttemptCancelled())); }

LoginAttempt* LoginAttempt::current() { return currentSlot(); }

void LoginAttempt::checkCurrent()
{
    if (LoginAttempt* attempt = currentSlot())
        attempt->check();
}

} // namespace zuv
