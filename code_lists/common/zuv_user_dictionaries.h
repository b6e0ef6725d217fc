#pragma once

#include "app/session/app_session.h"
#include "app/desktop/zuv_user_dictionaries.h"

#include <qcoro/qcorotask.h>

namespace zuv {

// The firm's ZUV.INI of the session (cached per session by the INI repository), parsed off the UI
// thread. Failures of the INI repository pass on.
QCoro::Task<ZuvUserDictionaries> loadZuvUserDictionaries(AppSession session);

} // namespace zuv
