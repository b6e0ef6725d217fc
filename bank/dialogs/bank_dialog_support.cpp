#include "bank/dialogs/bank_dialog_support.h"

#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "ui/help/zuv_help_topic.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace zuv {

BankDialogClosed::BankDialogClosed(QDialog* dialog) : m_state(std::make_shared<State>())
{
    if (!dialog) {
        m_state->done = true;
        return;
    }
    const auto release = [state = m_state] {
        if (std::exchange(state->done, true))
            return;
        QTimer::singleShot(0, qApp, [state] {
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

const ZuvHelpTopic& bankHelpTopic()
{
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
