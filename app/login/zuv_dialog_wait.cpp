#include "app/login/zuv_dialog_wait.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPointer>

#include <memory>

namespace zuv {

namespace {

// The surface's own waiter: resumed from the event loop after the dialog closed, also when the
// surface is deleted first (a queued signal to a deleted surface would never arrive).
struct SurfaceAwaiter
{
    std::shared_ptr<ZuvDialogSurface::ResultWaiter> waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> handle) { waiter->handle = handle; }
    QVariant await_resume() const { return waiter->result; }
};

} // namespace

QCoro::Task<QVariant> awaitDialog(ZuvDialogSurface* surface)
{
    if (!surface)
        co_return QVariant();
    SurfaceAwaiter closed{surface->addWaiter()};
    const QVariant result = co_await closed;
    co_return result;
}

QCoro::Task<> showNotAvailable(QWidget* context, QString title)
{
    QCoro::Task<> shown = showMessage(context, kNotAvailableText, title);
    co_await shown;
}

QCoro::Task<> showMessage(QWidget* context, QString text, QString title)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [text, title](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            if (!title.isEmpty())
                dialog->setTitle(title);
            dialog->setText(text);
            dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->setKeyboardActions(true);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> closed = awaitDialog(surface);
    co_await closed;
}

} // namespace zuv
