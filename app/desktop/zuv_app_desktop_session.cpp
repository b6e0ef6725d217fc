/*
 * Copies the session between the application's record and the desktop's own, one field at a time.
 * The two directions are not mirror images: the permission operator is not carried back.
 */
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

AppSession zuvAppSessionOf(const ZuvDesktopSession& d)
{
    AppSession s;
    s.masterServerUrl = d.masterServerUrl;
    s.userId = d.userId;
    s.operId = d.operId;
    s.deviceId = d.deviceId;
    s.workServerUrl = d.workServerUrl;
    // Only the stored field is filled here, while the other direction reads the firm through
    // firmId().
    s.storedFirmId = d.firmId;
    s.posGod = d.posGod;
    s.token = d.token;
    s.hasYearDatabase = true;
    return s;
}

} // namespace zuv
