/*
 * Puts a yes-or-no question to the user and gives the answer to the awaiting coroutine. A confirm
 * hook, when set in the shared ZevaQuestions, answers instead of the dialog.
 */
#include "zeva/zeva_dialogs.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPushButton>


namespace zuv {

ZevaQuestions& zevaQuestions()
{
    // Created at the first call and returned by reference, so a hook set through it applies to
    // every later question.
    static ZevaQuestions q;
    return q;
}

QCoro::Task<bool> zevaAsk(QWidget* context, QString title, QString text, QString no, QString yes, std::optional<ZuvIcon> yesIcon)
{
    // The hook is not told of yesIcon.
    if (zevaQuestions().confirm)
        co_return co_await zevaQuestions().confirm(context, title, text, no, yes);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [title, text, no, yes, yesIcon](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(title);
            dialog->setText(text);
            dialog->addCloseAction(no, false);
            QPushButton* agree = dialog->addCloseAction(yes, true, ZuvConfirmDialog::ActionStyle::Filled, true);
            if (yesIcon)
                agree->setIcon(zuvIcon(*yesIcon, Qt::white));
            dialog->setKeyboardActions(true);
            return dialog;
        },
        // A question goes with whoever asked it (a page left meanwhile).
        ZuvDialogOptions{.barrierDismissible = false, .goesWithContext = true});
    const QVariant answer = co_await zuvDialogResult(surface);
    // Only a valid, true answer counts as agreement; an invalid one is a no.
    co_return answer.isValid() && answer.toBool();
}

} // namespace zuv
