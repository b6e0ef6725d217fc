#pragma once

#include "app/login/login_services.h"
#include "app/session/app_session.h"
#include "app/session/user_firm.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace zuv {

struct LoginState;

// A chosen firm made ready at its work server: the connection, the business years and the one
// the session starts in.
struct PreparedFirm
{
    WorkServerConnection connection;
    QStringList years;
    QString initialYear;
    bool hasYearDatabase = false;
    UserFirm firm;
};

// From a chosen firm to its open session: the work server, the business year (opened on a
// customer's own server when it has none), the firm's signed files, the session itself and what
// it needs at its server before the application opens.
class FirmOpening
{
public:
    // Who the firm's signed files are prepared for.
    struct Owner
    {
        QString oper, registrationId, user;
    };
    // Dialogs open over `context`; its going away ends the preparation with "Prijava je prekinuta.".
    // A business year the user declines is FirmPreparationCancelled. The schema wait and the
    // firm's files come from `services`.
    static QCoro::Task<PreparedFirm> prepare(QWidget* context, UserFirm firm, QString centralUrl, QString token, Owner owner,
                                             LoginServices services);
    static AppSession buildSession(const LoginState& state, const PreparedFirm& prepared, const QString& centralUrl,
                                   const QString& centralToken);
    // The session's local database and its server-side document links; false when `context` went
    // away meanwhile.
    static QCoro::Task<bool> openSession(QPointer<QWidget> context, AppSession session, LoginServices services);
};

} // namespace zuv
