/*
 * Carries a forgotten password through to a changed one: the server is asked to send a code, a
 * notice names the masked address, and a dialog then takes the code and the new password. run() is
 * the coroutine that strings these steps together, with request() and confirm() doing the two HTTP
 * posts. The request id from the first reply travels into the second post and ties them together.
 * Nothing is kept between runs; the state lives in coroutine frames and in the lambdas given to
 * the dialogs.
 */
#include "app/login/password_reset.h"

#include "app/login/login_requests.h"
#include "app/login/password_reset_dialog.h"
#include "app/login/zuv_dialog_wait.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPointer>

namespace zuv {

QCoro::Task<PasswordReset::Sent> PasswordReset::request(Request asked)
{
    QJsonObject body;
    // A blank pib or user id is left out of the body instead of being sent empty: " 123 " goes as
    // "123", "  " not at all. The user name goes exactly as given.
    if (!asked.pib.trimmed().isEmpty())
        body.insert(QStringLiteral("pib"), asked.pib.trimmed());
    if (!asked.userId.trimmed().isEmpty())
        body.insert(QStringLiteral("user_id"), asked.userId.trimmed());
    body.insert(QStringLiteral("user_name"), asked.userName);
    body.insert(QStringLiteral("api_nvx"), asked.token);
    body.insert(QStringLiteral("device_id"), asked.deviceId);
    const QString url = asked.serverUrl + QStringLiteral("/password-reset/request");
    QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body);
    const HttpResult reply = co_await sending;
    const QJsonObject object = login::acceptedResetReply(reply);
    co_return Sent{replyText(object, {"masked_email"}), replyText(object, {"request_id"})};
}

// The arguments are taken by value so that the coroutine frame owns them while the post is
// pending.
QCoro::Task<> PasswordReset::confirm(Request asked, QString requestId, QString code, QString password)
{
    QJsonObject body;
    body.insert(QStringLiteral("request_id"), requestId);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("new_password"), password);
    body.insert(QStringLiteral("api_nvx"), asked.token);
    body.insert(QStringLiteral("device_id"), asked.deviceId);
    const QString url = asked.serverUrl + QStringLiteral("/password-reset/confirm");
    QCoro::Task<HttpResult> confirming = postJsonWithDiagnostics(url, body);
    const HttpResult result = co_await confirming;
    // The returned object is not used; what counts is whether this call throws. A normal return
    // lets the dialog close as changed.
    login::acceptedResetReply(result);
}

namespace {

// "Promena lozinke": true for "Unesi kod".
QCoro::Task<bool> askForCode(QWidget* context, QString maskedEmail)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const ZuvDialogBuilder buildNotice = [maskedEmail](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("Promena lozinke"));
        dialog->setText(QStringLiteral("Kod je poslat na: ") + maskedEmail + QStringLiteral("\n\nKod važi 15 minuta."));
        dialog->addCloseAction(QStringLiteral("Odustani"), false);
        dialog->addCloseAction(QStringLiteral("Unesi kod"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    };
    ZuvDialogSurface* notice = showZuvDialog(context, buildNotice, options);
    QCoro::Task<QVariant> answering = awaitDialog(notice);
    const QVariant answer = co_await answering;
    // A variant without a value reads as false, so closing the notice without an answer counts as
    // "Odustani".
    co_return answer.toBool();
}

} // namespace

QCoro::Task<bool> PasswordReset::run(QWidget* context, Request asked)
{
    // The widget can be destroyed during any of the waits below, so it is checked after each one
    // before `context` is used again.
    QPointer<QWidget> self(context);
    QCoro::Task<Sent> sending = PasswordReset::request(asked);
    const Sent sent = co_await sending;
    if (!self)
        co_return false;
    QCoro::Task<bool> asking = askForCode(context, sent.maskedEmail);
    const bool entering = co_await asking;
    if (!self || !entering)
        co_return false;
    const QString requestId = sent.requestId;
    // Copies of the request and its id go into the lambda because the dialog calls it later, and
    // again after a refusal. Each attempt therefore uses the same request id.
    const PasswordResetConfirmDialog::Submit submit = [asked, requestId](QString code, QString password) {
        return confirm(asked, requestId, code, password);
    };
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const ZuvDialogBuilder buildConfirmation = [submit](ZuvDialogSurface* s) { return new PasswordResetConfirmDialog(submit, s); };
    ZuvDialogSurface* confirmation = showZuvDialog(context, buildConfirmation, options);
    QCoro::Task<QVariant> closing = awaitDialog(confirmation);
    const QVariant changed = co_await closing;
    co_return self && changed.toBool();
}

} // namespace zuv
