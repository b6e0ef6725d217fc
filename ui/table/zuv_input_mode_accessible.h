#pragma once

class QObject;
class QAccessibleInterface;
class QString;

namespace zuv {

// What assistive technologies see of the input-mode list: one button per mode, the highlighted
// one selected. The first list made installs it.
QAccessibleInterface* zuvInputModeAccessible(const QString& className, QObject* object);

} // namespace zuv
