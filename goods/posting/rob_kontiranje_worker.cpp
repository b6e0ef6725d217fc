/*
 * Runs one posting preparation on a detached thread and hands progress and outcome back to the
 * thread that asked for it. prepare() starts the thread and suspends until ended() fires; the run
 * answers through Shared::post(), which queues its functions to the worker object. Shared is held
 * by both sides, so it outlives whichever goes first. The mutex covers the receiver, the runtime
 * pointer and the cancel flag, while the end state and the callbacks belong to the caller's
 * thread.
 */
#include "goods/posting/rob_kontiranje_worker.h"

#include "goods/posting/rob_kontiranje_engine.h"
#include "legacy/interpreter/zuv_error.h"

#include <QCoro/QCoroSignal>

#include <mutex>
#include <thread>

namespace zuv {

// What the caller and the run share. The promise is touched only on the caller's thread; the run
// reaches it by posting to the receiver, which the caller clears when the worker goes away.
struct RobKontiranjeWorker::Shared
{
    std::mutex mutex;
    QObject* receiver = nullptr;
    ZuvRuntime* runtime = nullptr; // while the run's engine exists
    bool cancelled = false;
    bool ended = false;
    std::exception_ptr failure;
    std::optional<PostingPreparation> result;
    Progress onProgress;
    std::function<void()> onEnded;

    // Caller's thread: the first end decides.
    void finish(std::exception_ptr error, PostingPreparation* preparation)
    {
        // A cancel may come before the run's own end is delivered; the later of the two is dropped
        // here.
        if (ended)
            return;
        ended = true;
        failure = error;
        if (preparation)
            result = std::move(*preparation);
        // The callbacks hold the caller's objects: they go here, on the caller's thread, never
        // with the last reference the run's thread may hold.
        onProgress = {};
        // Moved out before the call, so that nothing is left in Shared when the notification
        // resumes prepare(), which then reads failure and result. Both must be set by now.
        const std::function<void()> notify = std::move(onEnded);
        onEnded = {};
        if (notify)
            notify();
    }

    // The run's thread: fn runs on the caller's thread unless the worker is gone.
    template <typename Fn>
    void post(Fn fn)
    {
        // Held while the call is queued, so the destructor cannot clear the receiver between the
        // check and the post.
        std::lock_guard lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
    }
};

RobKontiranjeWorker::RobKontiranjeWorker(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = this;
}

RobKontiranjeWorker::~RobKontiranjeWorker()
{
    // Ends a wait still open while the object can emit ended(). The receiver is cleared after
    // that, and later posts from the run go nowhere.
    cancel();
    m_shared->onProgress = {};
    m_shared->onEnded = {};
    std::lock_guard lock(m_shared->mutex);
    m_shared->receiver = nullptr;
}

bool RobKontiranjeWorker::cancelled() const
{
    return m_shared->cancelled;
}

void RobKontiranjeWorker::cancel()
{
    {
        // The lock ends before finish(), whose notification can resume code that calls cancel()
        // again; the mutex is not recursive.
        std::lock_guard lock(m_shared->mutex);
        m_shared->cancelled = true;
        if (m_shared->runtime)
            m_shared->runtime->cancelled = true;
    }
    // Before a start there is no wait to end: the flag alone makes a later prepare() throw.
    if (m_started)
        m_shared->finish(std::make_exception_ptr(ZuvCancelled()), nullptr);
}

QCoro::Task<PostingPreparation> RobKontiranjeWorker::prepare(QJsonObject tables, bool official, Progress onProgress,
                                                             QHash<QString, QString> sources, QString vnal)
{
    if (m_started)
        throw ZuvError(QStringLiteral("Priprema je već pokrenuta."));
    if (m_shared->cancelled)
        throw ZuvCancelled();
    m_started = true;
    // After the wait the coroutine goes on with this copy and touches no member, as the worker may
    // be gone by then.
    std::shared_ptr<Shared> shared = m_shared;
    shared->onProgress = std::move(onProgress);
    shared->onEnded = [this] { emit ended(); };

    std::thread([shared, tables = std::move(tables), official, sources = std::move(sources),
                 vnal = std::move(vnal)]() mutable {
        std::exception_ptr failure;
        std::optional<PostingPreparation> preparation;
        try {
            RobKontiranjeEngine::Options options;
            options.sources = std::move(sources);
            // The progress callback has to be in the options before the engine exists, so it
            // reaches the engine through this pointer, filled right after construction.
            RobKontiranjeEngine* engine = nullptr;
            options.onProgress = [&](int current, int total, const QString& text) {
                PostingProgress p{current, total, QString(), QString(), text};
                const ZuvValue& kind = RobKontiranjeEngine::field(engine->doc, u"VNAL");
                p.vnal = kind.isNil() ? vnal : RobKontiranjeEngine::s(kind);
                p.nalog = RobKontiranjeEngine::s(RobKontiranjeEngine::field(engine->doc, u"NALOG"));
                // Whether the run has ended is asked on the caller's thread, so progress queued
                // before a cancel is not shown after it.
                shared->post([shared, p] {
                    if (!shared->ended && shared->onProgress)
                        shared->onProgress(p);
                });
            };
            RobKontiranjeEngine run(tables, official, std::move(options));
            engine = &run;
            {
                // Either cancel() finds the runtime here, or this block finds the flag already
                // set; under one mutex no cancel falls between the two.
                std::lock_guard lock(shared->mutex);
                shared->runtime = &run.rt();
                if (shared->cancelled)
                    run.rt().cancelled = true;
            }
            try {
                // Braces evaluate from left to right: showEntries() is read after prepare() has
                // run.
                preparation = PostingPreparation{run.prepare(), run.showEntries()};
            } catch (...) {
                // The pointer must be cleared before unwinding destroys the engine, or cancel()
                // would write into a dead runtime.
                std::lock_guard lock(shared->mutex);
                shared->runtime = nullptr;
                throw;
            }
            std::lock_guard lock(shared->mutex);
            shared->runtime = nullptr;
        } catch (const ZuvCancelled&) {
            failure = std::make_exception_ptr(ZuvCancelled());
        } catch (const ZuvError& e) {
            failure = std::make_exception_ptr(ZuvError(e.message()));
        } catch (const std::exception& e) {
            failure = std::make_exception_ptr(ZuvError(QString::fromUtf8(e.what())));
        } catch (...) {
            failure = std::make_exception_ptr(ZuvError(QStringLiteral("Proces pripreme je neočekivano završen.")));
        }
        auto result = std::make_shared<std::optional<PostingPreparation>>(std::move(preparation));
        shared->post([shared, failure, result] {
            if (failure || !*result)
                shared->finish(failure ? failure
                                       : std::make_exception_ptr(
                                             ZuvError(QStringLiteral("Proces pripreme je neočekivano završen."))),
                               nullptr);
            else
                shared->finish(nullptr, &**result);
        });
    }).detach();

    // The end is queued to this very thread, so it cannot slip in between this check and the wait.
    if (!shared->ended)
        co_await qCoro(this, &RobKontiranjeWorker::ended);
    if (shared->failure)
        std::rethrow_exception(shared->failure);
    co_return std::move(*shared->result);
}

} // namespace zuv
