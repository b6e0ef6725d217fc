/*
 * Copies the needed session values into locals, runs the repository's load through runAsync and
 * resumes when the future finishes. The reply's `text` is then parsed into dictionaries; a reply
 * without that string is parsed as an empty text.
 */
#include "code_lists/common/zuv_user_dictionaries.h"

#include "platform/zuv_async.h"
#include "app/server/zuv_ini_repository.h"

#include <QJsonObject>

#include <qcoro/qcorofuture.h>

namespace zuv {

QCoro::Task<ZuvUserDictionaries> loadZuvUserDictionaries(AppSession session)
{
    const QString authorization = session.bearerToken();
    const QString server = session.displayWorkServerUrl();
    const QString firm = session.firmId();
    const QString year = session.displayPosGod();
    QFuture<QJsonObject> loading =
        runAsync([authorization, server, firm, year] { return ZuvIniRepository::load(authorization, server, firm, year); });
    const QJsonObject reply = co_await loading;
    co_return ZuvUserDictionaries::fromIni(reply.value(QStringLiteral("text")).toString());
}

} // namespace zuv
