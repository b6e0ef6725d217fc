/*
 * Opens the bank screens in the program's resizable frame, lets a coroutine wait until a dialog
 * has closed, and supplies the shared help topic and a read of the BANK settings. The wait rests
 * on one State shared by the awaiter and two signal handlers: the first signal marks it done and
 * queues the resumption, the second finds it done and does nothing. The frame takes a screen's
 * content and two callbacks, one run on Esc and one asked before the surface closes.
 */
#include "bank/dialogs/bank_dialog_support.h"

#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/help/zuv_help_topic.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QToolButton>
#include <QTimer>

#include <utility>

namespace zuv {

BankDialogClosed::BankDialogClosed(QDialog* dialog) : m_state(std::make_shared<State>())
{
    if (!dialog) {
        m_state->done = true;
        return;
    }
    // The handlers share State by pointer, as bankShowModal's awaiter can be gone when destroyed
    // fires: the dialog is deleted after its answer was read.
    const auto release = [state = m_state] {
        if (std::exchange(state->done, true))
            return;
        QTimer::singleShot(0, qApp, [state] {
            // The handle is null if the dialog closed before it was awaited; await_ready() then
            // reports done and there is nothing to resume.
            if (state->handle)
                std::exchange(state->handle, {}).resume();
        });
    };
    QObject::connect(dialog, &QDialog::finished, dialog, release);
    QObject::connect(dialog, &QObject::destroyed, release);
}

void BankDialogClosed::await_suspend(std::coroutine_handle<> handle) noexcept
{
    m_state->handle = handle;
}

namespace {

// The callback comes by value, so it lives in the coroutine's own frame and not in the guard that
// started it.
QCoro::Task<bool> askedToClose(std::function<bool()> mayClose)
{
    co_return mayClose();
}

} // namespace

ZuvResizableAlertDialog* bankFrame(ZuvDialogSurface* surface, const AppSession& session, QWidget* content, const BankFrameLook& look,
                                   std::function<void()> escape, std::function<bool()> mayClose)
{
    ZuvResizableAlertConfig config;
    config.session = zuvDesktopSession(session);
    config.geometryId = look.geometryId;
    config.title = look.title;
    config.size = look.size;
    config.onEscape = std::move(escape);
    config.closeButton = look.closeButton;
    auto* frame = new ZuvResizableAlertDialog(surface, config, content);
    // The bar's close is for the pointer: Esc is its key, and Tab stays among the dialog's own stops.
    if (auto* close = frame->findChild<QToolButton*>(QStringLiteral("zuv-dialog-close")))
        close->setFocusPolicy(Qt::NoFocus);
    frame->setObjectName(look.objectName);
    if (auto* box = frame->findChild<QScrollArea*>(QStringLiteral("zuvAlertContentScroll")))
        box->setFocusPolicy(Qt::NoFocus);
    surface->setCloseGuard([mayClose = std::move(mayClose)] { return askedToClose(mayClose); });
    return frame;
}

const ZuvHelpTopic& bankHelpTopic()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ZuvHelpTopic topic{QStringLiteral("eknjizenje.setup.bank"), QStringLiteral("Izvodi banaka — Setup")};
    return topic;
}

QCoro::Task<QJsonObject> bankFreshSettings(AppSession session)
{
    const AutoPostingRepository repository(session, QStringLiteral("BANK"));
    ZuvRecord arguments = apMap();
    arguments->set(QStringLiteral("refresh"), ZuvValue(true));
    const ZuvRecord reply = co_await repository.call(QStringLiteral("settings/read"), arguments);
    co_return apToJson(ZuvValue(reply)).toObject();
}

} // namespace zuv
