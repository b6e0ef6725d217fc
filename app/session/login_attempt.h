#pragma once

#include "platform/app_error.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <map>

namespace zuv {

class LoginPhaseTimeout : public AppError
{
public:
    explicit LoginPhaseTimeout(const QString& phase)
        : AppError(QStringLiteral("Prijava nije završena na vreme: ") + phase + QStringLiteral(". Pokušajte ponovo."))
        , m_phase(phase)
    {}
    const QString& phase() const { return m_phase; }

private:
    QString m_phase;
};

class LoginAttemptCancelled : public AppError
{
public:
    LoginAttemptCancelled()
        : AppError(QStringLiteral("Prijava je prekinuta."))
    {}
};

// One login: named phases inside a shared 45 s budget. Stopping it (time-out or cancel) runs the
// registered cancel actions, which abort the requests in flight; every later check then fails.
class LoginAttempt : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    explicit LoginAttempt(std::function<void(const QString&)> onPhase, QObject* parent = nullptr);
    ~LoginAttempt() override;

    static constexpr std::chrono::milliseconds kBudget{45'000};

    template<typename T>
    QCoro::Task<T> run(QString phase, std::chrono::milliseconds timeout, std::function<QCoro::Task<T>()> action)
    {
        startPhase(phase, timeout);
        QPointer<LoginAttempt> self(this);
        std::exception_ptr failure;
        T result{};
        try {
            QCoro::Task<T> task = action();
            result = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            throw LoginAttemptCancelled();
        endPhase();
        check();
        if (failure)
            std::rethrow_exception(failure);
        co_return result;
    }

    // Registers an action run when the attempt stops; returns its id for untrack.
    int track(std::function<void()> cancelAction);
    void untrack(int id);
    // Fails with the stopping error (time-out or cancel) or LoginAttemptCancelled when finished.
    void check() const;
    bool active() const { return m_active; }
    bool stopped() const { return m_stopped; }
    void complete();
    void cancel();

    // The attempt whose phase runs, or none; routines inside a phase check it between steps.
    static LoginAttempt* current();
    static void checkCurrent();

    // Tests replace the monotonic clock and fire the phase timer themselves.
    // The budget counts from now on the new clock; a start read from the old clock means nothing on it.
    void setClock(Clock clock)
    {
        m_clock = std::move(clock);
        m_started = m_clock();
    }
    QTimer* phaseTimer() { return &m_timer; }

private:
    void startPhase(const QString& phase, std::chrono::milliseconds timeout);
    void endPhase();
    void stop(std::exception_ptr error);
    qint64 elapsed() const;

    std::function<void(const QString&)> m_onPhase;
    Clock m_clock;
    qint64 m_started = 0;
    QTimer m_timer;
    QString m_phase;
    std::map<int, std::function<void()>> m_cancelActions;
    int m_nextId = 0;
    bool m_active = true;
    bool m_stopped = false;
    std::exception_ptr m_stopError;
};

} // namespace zuv
