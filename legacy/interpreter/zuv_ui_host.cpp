/*
 * Carries questions from a worker thread to the thread of a QObject and brings the answers back.
 * askUi() runs the request directly when it is already on that thread; otherwise it queues the
 * request there and waits on an Answer shared by both sides. The wait ends with the value, with
 * the request's own exception, or with ZuvCancelled.
 */
#include "legacy/interpreter/zuv_ui_host.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace zuv {

namespace {

struct Answer
{
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    ZuvValue value;
    std::exception_ptr failure;
};

} // namespace

ZuvUiHost::ZuvUiHost(QObject* uiObject)
    : m_uiObject(uiObject)
{}

void ZuvUiHost::yieldPoint(ZuvRuntime& runtime)
{
    if (onYield)
        onYield(runtime);
}

ZuvValue ZuvUiHost::askUi(ZuvRuntime& runtime, const std::function<ZuvValue()>& request)
{
    QObject* target = m_uiObject.data();
    if (!target)
        throw ZuvError(QStringLiteral("Korisnički interfejs nije dostupan"));
    // Queueing to the own thread and then waiting would block the very event loop that has to run
    // the request.
    if (QThread::currentThread() == target->thread())
        return request();
    // Shared ownership, because a cancelled worker leaves at once while the queued call may still
    // write its result here.
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        target,
        [answer, request] {
            ZuvValue value;
            std::exception_ptr failure;
            try {
                value = request();
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(answer->mutex);
                answer->value = std::move(value);
                answer->failure = failure;
                answer->done = true;
            }
            answer->ready.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(answer->mutex);
    // The wait wakes now and then to notice a stop asked for while the question is open.
    while (!answer->ready.wait_for(lock, std::chrono::milliseconds(20), [&] { return answer->done; })) {
        if (runtime.cancelled.load())
            throw ZuvCancelled();
        if (runtime.executionControl && runtime.executionControl->isStopped())
            throw ZuvCancelled();
    }
    if (answer->failure)
        std::rethrow_exception(answer->failure);
    return answer->value;
}

} // namespace zuv
