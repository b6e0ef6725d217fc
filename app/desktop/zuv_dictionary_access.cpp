/*
 * Asks whether a code list may open and tells the operator when it may not. The two overloads of
 * the check differ only in the session record they start the request from; the waiting, the
 * dialogs and the false result are shared in answerAccess.
 */
#include "app/desktop/zuv_dictionary_access.h"

#include "app/local_db/sifarnik_rights.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

QCoro::Task<bool> answerAccess(QPointer<QWidget> context, QFuture<bool> asked, QString title)
{
    bool allowed = false;
    // The text is kept for after the handler, because co_await is not allowed inside a catch
    // block.
    QString failure;
    try {
        allowed = co_await std::move(asked);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The wait may outlast the widget, so the guarded pointer is tested before a dialog is given
    // it.
    if (!context)
        co_return false;
    if (!failure.isEmpty()) {
        const QString heading = QStringLiteral("Provera pristupa");
        co_await ZuvConfirmDialog::inform(context, failure, heading);
        co_return false;
    }
    if (!allowed) {
        const QString refusal = SifarnikRights::refusalText(title);
        const QString heading = QStringLiteral("Pristup nije dozvoljen");
        co_await ZuvConfirmDialog::inform(context, refusal, heading);
        co_return false;
    }
    co_return true;
}

} // namespace

bool zuvCanOpenDictionary(const QJsonObject& rights, const QString& entity)
{
    return SifarnikRights::canOpen(rights, entity);
}

QCoro::Task<bool> zuvCheckDictionaryAccess(QPointer<QWidget> context, ZuvDesktopSession session, QString entity, QString title)
{
    QFuture<bool> asked = SifarnikRights::checkAccess(session.workServerUrl, session.firmId, session.posGod,
                                                      session.bearerToken(), entity);
    co_return co_await answerAccess(context, std::move(asked), title);
}

QCoro::Task<bool> zuvCheckDictionaryAccess(QPointer<QWidget> context, AppSession session, QString entity, QString title)
{
    QFuture<bool> asked = SifarnikRights::checkAccess(session, entity);
    co_return co_await answerAccess(context, std::move(asked), title);
}

} // namespace zuv
