#include "app/shell/zuv_asset_check_dialog.h"

#include "app/shell/zuv_startup_status.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>

namespace zuv {
namespace {

// What the dialog's routine and the phases share; the routine holds the dialog open until released.
struct Shared
{
    QPointer<ZuvStartupStatus> status;
    QPromise<void> release;
    QPromise<void> closed;
    bool released = false;

    Shared()
    {
        release.start();
        closed.start();
    }
    void releaseRoutine()
    {
        if (released)
            return;
        released = true;
        release.finish();
    }
};

class StartupCheckDialog : public assets::ZuvAssetCheckDialog
{
public:
    StartupCheckDialog(QWidget* screen, const QString& title)
        : m_shared(std::make_shared<Shared>())
    {
        // The routine and the dialog's whole life run in this task; it starts at once and reaches
        // its first wait with the dialog shown and the status known.
        QCoro::Task<> showing = show(m_shared, screen, title);
        Q_UNUSED(showing);
    }
    ~StartupCheckDialog() override { m_shared->releaseRoutine(); }

    void setMessage(const QString& message, std::optional<double> fraction) override
    {
        if (m_shared->status)
            m_shared->status->update(message, fraction);
    }

    QCoro::Task<bool> phase(QString title, std::function<QCoro::Task<>()> step) override
    {
        const std::shared_ptr<Shared> shared = m_shared;
        if (!shared->status || shared->released) {
            // No dialog to show the failure in: it reaches the caller with its own text.
            QCoro::Task<> running = step();
            co_await running;
            co_return true;
        }
        // A failed check ends the preparation (the caller fails after it), so the dialog says so
        // and offers the way back rather than a warning to go on with.
        QCoro::Task<bool> running = shared->status->phase(title, step, true);
        const bool ok = co_await running;
        if (!ok) {
            shared->releaseRoutine();
            QFuture<void> closing = shared->closed.future();
            co_await closing;
        }
        co_return ok;
    }

private:
    static QCoro::Task<> show(std::shared_ptr<Shared> shared, QWidget* screen, QString title)
    {
        const std::function<QCoro::Task<>(ZuvStartupStatus*)> routine = [shared](ZuvStartupStatus* status) -> QCoro::Task<> {
            shared->status = status;
            QFuture<void> released = shared->release.future();
            co_await released;
        };
        QCoro::Task<bool> showing = showZuvStartupStatus(screen, routine, title);
        co_await showing;
        shared->status = nullptr;
        shared->closed.finish();
    }

    std::shared_ptr<Shared> m_shared;
};

} // namespace

std::unique_ptr<assets::ZuvAssetCheckDialog> makeZuvAssetCheckDialog(QWidget* screen, const QString& title)
{
    return std::make_unique<StartupCheckDialog>(screen, title);
}

} // namespace zuv
