#pragma once

#include "app/session/app_session.h"
#include "ui/desktop/zuv_desktop_session.h"

namespace zuv {

// What the desktop's windows and a report run's previews read of the session.
ZuvDesktopSession zuvReportDesktopSession(const AppSession& session);

} // namespace zuv
