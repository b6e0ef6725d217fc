#pragma once

// The desktop's inner windows of the tools bar: the calculator ("tool:calculator") and the calendar
// ("tool:calendar") in their page form, without a target; closing them closes their window.

#include "ui/desktop/zuv_dialog_scope.h"

#include <QString>

namespace zuv {

inline const QString kAlatiCalculatorWindow = QStringLiteral("tool:calculator");
inline const QString kAlatiCalendarWindow = QStringLiteral("tool:calendar");

// The page of that window, or none for another id.
ZuvPageBuilder alatiToolPage(const QString& id);

} // namespace zuv
