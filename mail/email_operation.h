#pragma once

#include "platform/app_error.h"
#include "platform/zuv_awaited.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QUnhandledException>

#include <optional>
#include <functional>
#include <memory>

namespace zuv::mail {

// The stop of a run, carried through every step to the screen.
class EmailOperationCancelled : public AppError
{
public:
    EmailOperationCancelled()
        : AppError(QStringLiteral("Operacija je zaustavljena. Završene stavke su sačuvane."))
    {}
};

// The cancellation token of one long e-mail run (UI thread only). Steps check it between units of
// work, await remote work through wait() so that a stop does not wait for it, and register with
// onCancel() what releases their connection.
class EmailOperation : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    bool cancelled() const { return m_cancelled; }
    void cancel();
    void check() const;
    // Registers a callback for the stop; returns what removes it. On a cancelled token the callback
    // runs at once and nothing is registered.
    std::function<void()> onCancel(Callback callback);

    // The work's value or failure, unless the stop comes first: then EmailOperationCancelled, and
    // the work's late result is dropped.
    template <typename T>
    QCoro::Task<T> wait(QFuture<T> work)
    {
        check();
        // The outcome is kept beside a future that only finishes: an awaited future that carries an
        // exception is not what the coroutine library copes with.
        struct Outcome
        {
            QPromise<void> done;
            bool settled = false;
            std::exception_ptr error;
            std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        };
        auto outcome = std::make_shared<Outcome>();
        outcome->done.start();
        QFuture<void> done = outcome->done.future();
        // The continuation takes the whole future, so that a failure reaches it too.
        work.then(this, [outcome](QFuture<T> finished) {
            if (outcome->settled)
                return;
            outcome->settled = true;
            try {
                if constexpr (std::is_void_v<T>)
                    finished.waitForFinished();
                else
                    outcome->value = finished.result();
            } catch (const QUnhandledException& wrapped) {
                // A worker's own exception, handed on as itself.
                outcome->error = wrapped.exception() ? wrapped.exception() : std::current_exception();
            } catch (...) {
                outcome->error = std::current_exception();
            }
            outcome->done.finish();
        });
        QObject::connect(this, &EmailOperation::stopped, this, [outcome] {
            if (outcome->settled)
                return;
            outcome->settled = true;
            outcome->error = std::make_exception_ptr(EmailOperationCancelled());
            outcome->done.finish();
        });
        co_await done;
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*outcome->value);
    }

signals:
    void stopped();

private:
    bool m_cancelled = false;
    quint64 m_next = 0;
    std::vector<std::pair<quint64, Callback>> m_callbacks;
};

// A worker's future awaited to its end, whatever a stop says, its failure as itself, not wrapped.
template <typename T>
QCoro::Task<T> awaitedPlain(QFuture<T> future)
{
    try {
        QCoro::Task<T> waiting = zuvAwaited(std::move(future));
        co_return co_await std::move(waiting);
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

} // namespace zuv::mail
