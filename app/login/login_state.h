#pragma once

#include "app/session/app_session.h"
#include "app/session/user_firm.h"
#include "app/session/zuv_device_config.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zuv {

// What the login knows of the device, its registration and the user as the screen goes from the
// enrolment to an open firm. The screen owns it; the firm choice reads and updates it.
struct LoginState
{
    // The session a return to the firm choice starts from.
    std::optional<AppSession> previous;
    QString serverUrl;
    QString serverName;
    QString userToken;
    QString userId;
    QString operId;
    QString iniUserName;
    QString pib;
    QString email;
    ZuvZevaIni ini;
    ZuvDeviceIdentity device;
    // The reply of the server to a login typed on this screen.
    QJsonObject loginReply;
    QString typedUserName;
    QList<UserFirm> firms;
    // The login whose session is released by a logout from the firm choice.
    QString lastToken;
    QString lastServer;
    bool logoutFromChoice = false;
    // A note for the firm choice that is shown next (the central firms could not be listed).
    QString choiceNotice;

    bool supportAccess() const { return previous && previous->supportAccess(); }
    // The operator and user of the login (trimmed): the previous session's, else the login reply's.
    QString loginOperId() const;
    QString loginUserId() const;
};

} // namespace zuv
