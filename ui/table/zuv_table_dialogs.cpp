#include "ui/table/zuv_table_dialogs.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QDialog>
#include <QPointer>

namespace zuv {

namespace {

// The grid's questions: the program's Da/Ne dialog over the grid's inner window or dialog, "Ne"
// then "Da" as every question of the program reads, "Da" focused, D and N answer, Escape is "Ne";
// a click beside it does not close it.
QCoro::Task<bool> desktopConfirm(QWidget* parent, QString title, QString text)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        parent,
        [&](ZuvDialogSurface* s) {
            auto* dialog = new ZuvConfirmDialog(s);
            dialog->setObjectName(QStringLiteral("zuv-table-confirm"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(title);
            if (!text.isEmpty())
                dialog->setText(text);
            dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text);
            dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
    auto answering = zuvDialogResult(surface);
    const QVariant result = co_await std::move(answering);
    co_return result.isValid() && result.toBool();
}

} // namespace

ZuvTableDialogs& ZuvTableDialogs::current()
{
    static ZuvTableDialogs dialogs{desktopConfirm};
    return dialogs;
}

QDialog* zuvEmbedDialog(QDialog* dialog, QWidget* parent)
{
    dialog->setParent(parent, Qt::Widget);
    dialog->setAutoFillBackground(true);
    return dialog;
}

void zuvFinishWithDialog(QDialog* dialog, QPointer<ZuvDialogSurface> surface)
{
    QObject::connect(dialog, &QDialog::finished, surface, [surface](int result) {
        if (surface)
            surface->finish(result);
    });
}

QCoro::Task<int> zuvExecDialog(QDialog* dialog, QWidget* parent)
{
    return zuvExecDialog(dialog, parent, false);
}

QCoro::Task<int> zuvExecDialog(QDialog* dialog, QWidget* parent, bool closedByPressBeside)
{
    QPointer<QDialog> guard(dialog);
    // The dialog lives on a parent-anchored surface, which owns and deletes it when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    ZuvDialogOptions options;
    options.barrierDismissible = closedByPressBeside;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        parent, [dialog](ZuvDialogSurface* s) { return zuvEmbedDialog(dialog, s); }, options);
    zuvFinishWithDialog(dialog, surface);
    auto answering = zuvDialogResult(surface);
    const QVariant result = co_await std::move(answering);
    co_return result.isValid() ? result.toInt() : int(QDialog::Rejected);
}

QCoro::Task<bool> zuvExecDialog(QDialog* dialog, QWidget* parent, std::function<void()> onAccepted)
{
    QObject::connect(dialog, &QDialog::accepted, dialog, std::move(onAccepted));
    QCoro::Task<int> executing = zuvExecDialog(dialog, parent);
    const int result = co_await executing;
    co_return result == QDialog::Accepted;
}

} // namespace zuv
