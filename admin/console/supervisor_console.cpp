/*
 * Turns the outcome of one admin call into a text, asks yes/no questions and opens the console's
 * dialogs with one set of options. The question is itself opened through showSupervisorDialog, so
 * it is placed like the other dialogs, and the coroutine resumes with the answer once its surface
 * closes.
 */
#include "admin/console/supervisor_console.h"

#include "admin/console/supervisor_apps_data.h"
#include "app/session/login_http.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPushButton>

#include <QCoro/QCoroFuture>

namespace zuv::admin {

// A failure never leaves this coroutine as an exception: it is caught here and becomes the
// returned text, so callers only test for an empty string.
QCoro::Task<QString> supervisorCall(QFuture<QJsonObject> call)
{
    try {
        co_await call;
        call.waitForFinished(); // rethrows the call's failure
    } catch (...) {
        co_return cleanErrorMessage(std::current_exception()).trimmed();
    }
    co_return QString();
}

QCoro::Task<bool> supervisorConfirm(QWidget* context, QString objectName, QString title, QString text, QString no, QString yes,
                                    bool focusNo, bool barrierDismissible, std::optional<ZuvIcon> yesIcon)
{
    ZuvDialogSurface* question = showSupervisorDialog(context, [=](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(objectName);
        dialog->setTitle(title);
        dialog->setText(text);
        // A question of many lines (one per firm, say) scrolls, its answers in sight below it.
        dialog->setScrollable(true);
        dialog->addCloseAction(no, false, ZuvConfirmDialog::ActionStyle::Text, focusNo);
        QPushButton* agree = dialog->addCloseAction(yes, true, ZuvConfirmDialog::ActionStyle::Filled, !focusNo);
        if (yesIcon)
            agree->setIcon(zuvIcon(*yesIcon, Qt::white));
        // The answer marked first takes Enter; the arrows move the mark, Esc answers no.
        dialog->setKeyboardActions(true);
        return dialog;
    }, barrierDismissible);
    QCoro::Task<QVariant> answering = zuvDialogResult(question);
    const QVariant answer = co_await answering;
    // An invalid QVariant converts to false, so a question closed without an answer counts as a
    // no.
    co_return answer.toBool();
}

ZuvDialogSurface* showSupervisorDialog(QWidget* context, const std::function<QWidget*(ZuvDialogSurface*)>& builder,
                                       bool barrierDismissible, const QString& helpId)
{
    ZuvDialogOptions options;
    options.barrierDismissible = barrierDismissible;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    if (!helpId.isEmpty())
        options.helpId = helpId;
    return showZuvDialog(context, builder, options);
}

QString supervisorText(const QJsonObject& row, const QStringList& keys)
{
    // The order of the keys is their priority: with "naziv" blank and "name" filled, the value of
    // "name" is returned. No filled key gives an empty string.
    for (const QString& key : keys) {
        const QString value = rowValue(row, key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace zuv::admin
