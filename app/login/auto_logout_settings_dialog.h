#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace zuv {

// "Automatska odjava": how long the application waits without input before it logs the user out.
QCoro::Task<> showAutoLogoutSettingsDialog(QWidget* context);

} // namespace zuv
