/*
 * Runs one AOP calculation as a coroutine: it fetches a snapshot, calculates from it on a worker
 * and commits the changes, and each stage starts only when the one before it succeeded. Failures
 * are caught where they arise, carried on as text, and thrown from the coroutine as an AppError
 * with the stage's own wording. The stop flag is read only on the worker, before the calculation
 * starts and at its yield points, so it does not interrupt either server call.
 */
#include "finance/code_lists/zuv_aop_calculation_run.h"

#include "finance/aop/zuv_aop_calculation.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"

#include <QJsonArray>

#include <optional>

namespace zuv {

namespace {

// The worker's answer: the changes, or the text of what went wrong.
struct CalculationResult
{
    QJsonArray changes;
    std::optional<QString> failure;
};

// The run's host on the worker: at every yield it passes the caller's stop on to the runtime.
class StopHost : public ZuvHost
{
public:
    explicit StopHost(std::shared_ptr<std::atomic<bool>> stop)
        : m_stop(std::move(stop))
    {}
    void yieldPoint(ZuvRuntime& runtime) override
    {
        // A run started without a flag has a null pointer here and simply goes on.
        if (m_stop && m_stop->load())
            runtime.cancelled = true;
    }
    // The calculation asks the user nothing.
    ZuvValue askUi(ZuvRuntime&, const std::function<ZuvValue()>&) override { throw ZuvCancelled(); }

private:
    std::shared_ptr<std::atomic<bool>> m_stop;
};

} // namespace

QCoro::Task<QJsonObject> runZuvAopCalculation(ZuvFinancialApi api, QString form, QJsonObject parameters, ZuvAopRunReport report,
                                             std::shared_ptr<std::atomic<bool>> stop)
{
    auto phase = [&](const char* text) {
        if (report.phase)
            report.phase(QString::fromUtf8(text));
    };
    // Hands the detailed cause to the report and returns the general error for the caller to
    // throw, so the exception itself carries only the stage's text.
    auto failed = [&](const QString& cause, const char* text) -> AppError {
        if (report.phaseFailed)
            report.phaseFailed(cause);
        return AppError(QString::fromUtf8(text));
    };

    phase("Priprema AOP podataka");
    QJsonObject snapshot;
    std::optional<QString> cause;
    try {
        QCoro::Task<QJsonObject> call =
            api.request(QStringLiteral("aop/snapshot"), {{"form", form}, {"parameters", parameters}, {"calculate", true}});
        snapshot = co_await std::move(call);
    } catch (const AppError& e) {
        cause = e.message();
    }
    if (cause)
        throw failed(*cause, "Priprema AOP nije završena");
    // A missing or non-boolean value reads as false and refuses as well. This throw does not go
    // through failed(), so phaseFailed is not called for it.
    if (!snapshot.value(QStringLiteral("can_edit")).toBool())
        throw AppError(QStringLiteral("Nemate pravo obračuna u ovoj bazi"));

    phase("Obračun AOP pozicija");
    const std::function<void(const QString&)> update = report.update;
    // The captures are copies, so the worker does not reach into the coroutine's frame for the
    // snapshot, the callback or the flag.
    QFuture<CalculationResult> work = runAsync([snapshot, update, stop] {
        CalculationResult result;
        try {
            aop::ZuvAopCalculation calculation(snapshot, update);
            StopHost host(stop);
            // The runtime gets a pointer to a local, so the host has to stay in scope until run()
            // returns.
            calculation.runtime().host = &host;
            // Catches a flag raised before or during the snapshot request, without waiting for the
            // first yield point.
            if (stop && stop->load())
                calculation.cancel();
            result.changes = calculation.run();
        } catch (const ZuvError& e) {
            result.failure = e.message();
        } catch (const ZuvNumberError& e) {
            result.failure = e.message();
        } catch (const std::exception& e) {
            result.failure = QString::fromUtf8(e.what());
        }
        return result;
    });
    const CalculationResult calculated = co_await zuvAwaited(std::move(work));
    if (calculated.failure)
        throw failed(*calculated.failure, "Obračun AOP nije završen");

    phase("Čuvanje rezultata i rezervne kopije");
    QJsonObject committed;
    // The cause is still empty here, because one left by the snapshot stage would already have
    // thrown.
    try {
        QCoro::Task<QJsonObject> call = api.request(
            QStringLiteral("aop/commit"), {{"snapshot", snapshot.value(QStringLiteral("snapshot"))}, {"changes", calculated.changes}});
        committed = co_await std::move(call);
    } catch (const AppError& e) {
        cause = e.message();
    }
    if (cause)
        throw failed(*cause, "Rezultat obračuna nije potvrđen");
    co_return committed;
}

} // namespace zuv
