/*
 * Lets a coroutine await a dialog: awaitDialog suspends until the surface finishes and yields its
 * result, and showMessage builds a one-button message dialog and waits on it through awaitDialog.
 */
#include "app/session/zuv_dialog_wait.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

namespace zuv {

QCoro::Task<QVariant> awaitDialog(ZuvDialogSurface* surface)
{
    if (!surface)
        co_return QVariant();
    // A signal already emitted is not repeated for a late listener, so a surface that has finished
    // answers from its stored result; awaiting it would never resume.
    if (surface->isFinished()) {
        const QVariant done = surface->result();
        co_return done;
    }
    QCoro::Task<QVariant> finished = qCoro(surface, &ZuvDialogSurface::finished);
    const QVariant result = co_await finished;
    co_return result;
}

QCoro::Task<> showMessage(QWidget* context, QString text, QString title)
{
    ZuvDialogOptions options;
    // A tap outside the message does not close it.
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
