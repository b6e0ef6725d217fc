#pragma once

// "Help — korisnički API": the fixed help text for the developers of the firm's other application
// that calls the customer API with the firm's key. It reads and writes nothing.

#include <QString>

#include <QCoro/QCoroTask>

class QWidget;

namespace zuv::admin {

// The help text, section by section, as shown (plain text, selectable).
const QString& customerApiHelpText();

QCoro::Task<> showCustomerApiHelp(QWidget* context);

} // namespace zuv::admin
