#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace zuv {

// Where one dictionary report job stands; every published snapshot is a new value.
struct DictionaryReportProgress
{
    QString title;
    QString detail;
    int completed = 0;
    int total = 0;
    qint64 loadedRows = 0;

    static DictionaryReportProgress start() { return {QStringLiteral("Priprema izveštaja")}; }
    static DictionaryReportProgress stopping() { return {QStringLiteral("Prekidanje pripreme…")}; }
};

// Unwinds a cancelled report job; never shown to the user.
class DictionaryReportCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "dictionary report cancelled"; }
};

// One running dictionary report job on the UI thread. Every step asks `check` or awaits through
// `wait`, so that a cancellation stops the job at its next step; cancelling happens once and is
// never undone.
class DictionaryReportTask : public QObject
{
    Q_OBJECT

public:
    using Publish = std::function<void(const DictionaryReportProgress&)>;
    explicit DictionaryReportTask(Publish publish, std::function<void()> onCancel = {});

    bool isCancelled() const { return m_cancelled; }
    const DictionaryReportProgress& progress() const { return m_progress; }

    // Throws DictionaryReportCancelled once the task is cancelled.
    void check() const;
    // Marks the task cancelled, releases every pending wait and runs onCancel; only the first call acts.
    void cancel();
    // Publishes a new step (after check).
    void update(const QString& title, const QString& detail = {}, int completed = 0, int total = 0);
    // Counts rows read from the server (after check).
    void addRows(qint64 count);

    // The future's value, or DictionaryReportCancelled as soon as the task is cancelled, whichever
    // comes first; the other outcome is ignored. A failure of the future is rethrown.
    template <typename T>
    QCoro::Task<T> wait(QFuture<T> future);

signals:
    void cancelledSignal();

private:
    // Resumes a coroutine after the future finished or the task was cancelled, from the event loop.
    template <typename T>
    struct FirstOf
    {
        QFuture<T> future;
        QPointer<DictionaryReportTask> task;
        bool await_ready() const { return future.isFinished() || !task || task->isCancelled(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            auto* watcher = new QFutureWatcher<T>();
            auto done = std::make_shared<bool>(false);
            auto connection = std::make_shared<QMetaObject::Connection>();
            auto resume = [handle, done, watcher, connection]() {
                if (*done)
                    return;
                *done = true;
                QObject::disconnect(*connection);
                watcher->disconnect();
                watcher->deleteLater();
                // Resumed from the event loop, never inside the emitter (cancel() or the watcher).
                QTimer::singleShot(0, [handle] { handle.resume(); });
            };
            QObject::connect(watcher, &QFutureWatcherBase::finished, resume);
            *connection = QObject::connect(task.data(), &DictionaryReportTask::cancelledSignal, resume);
            watcher->setFuture(future);
        }
        void await_resume() const {}
    };

    Publish m_publish;
    std::function<void()> m_onCancel;
    bool m_cancelled = false;
    DictionaryReportProgress m_progress = DictionaryReportProgress::start();
};

template <typename T>
QCoro::Task<T> DictionaryReportTask::wait(QFuture<T> future)
{
    check();
    QPointer<DictionaryReportTask> self(this);
    // A named awaiter: this compiler mishandles temporaries with destructors in a co_await.
    FirstOf<T> first{future, self};
    co_await first;
    if (!self || self->isCancelled())
        throw DictionaryReportCancelled();
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
        co_return;
    } else {
        co_return future.result();
    }
}

} // namespace zuv
