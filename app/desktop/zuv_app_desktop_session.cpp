#include "app/desktop/zuv_app_desktop_session.h"

namespace zuv {

ZuvDesktopSession zuvReportDesktopSession(const AppSession& session)
{
    ZuvDesktopSession d;
    d.masterServerUrl = session.masterServerUrl;
    d.userId = session.userId;
    d.operId = session.operId;
    d.deviceId = session.deviceId;
    d.workServerUrl = session.workServerUrl;
    d.firmId = session.firmId();
    d.posGod = session.posGod;
    d.token = session.token;
    d.permissionOperator = session.permissionOperId();
    return d;
}

} // namespace zuv
