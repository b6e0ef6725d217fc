#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace zuv {

// What SEF answered for each draft of a send, and what failed after it: one selectable text at
// most 600 wide and 65 % of the window high, scrolling when longer; closed with "U redu".
QCoro::Task<void> showEracSendResult(QWidget* page, QString report);

} // namespace zuv
