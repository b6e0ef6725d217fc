#pragma once

#include "app/session/app_session.h"
#include "ui/desktop/zuv_desktop_session.h"

namespace zuv {

// What the desktop's windows and a report run's previews read of the session.
ZuvDesktopSession zuvReportDesktopSession(const AppSession& session);

// The session record a desktop window's code-list pickers and repositories work with: its server,
// firm, year and token, with the year's database taken as present.
AppSession zuvAppSessionOf(const ZuvDesktopSession& session);

} // namespace zuv
