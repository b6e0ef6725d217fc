#pragma once

// AlatiHomePage, the tools window "Alati" that the firm choice opens before any firm is open: the
// tools that need only the login's central server and token.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace zuv {

// Shown over context as a full page; ends when "Nazad" or "Izlaz" closes it.
QCoro::Task<> showAlatiHomePage(QWidget* context, QString centralUrl, QString authorization, QString userId);

} // namespace zuv
