#include "bank/dialogs/bank_dialog_support.h"

#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "ui/help/zuv_help_topic.h"

namespace zuv {

const ZuvHelpTopic& bankHelpTopic()
{
    static const ZuvHelpTopic topic{QStringLiteral("eknjizenje.setup.bank"), QStringLiteral("eKnjiženje — izvodi")};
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
