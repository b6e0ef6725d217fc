#pragma once

// The fiscal receipt of a retail goods document: the server prepares a point-of-sale receipt from
// the document's items and description on a register and journal the operator chooses, and the
// receipt dialog of the point of sale takes the payment and sends it.

#include "app/session/app_session.h"

#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace zuv {

// Opens the point of sale's receipt dialog for a prepared receipt (made by the point-of-sale
// screens, handed to the goods window's operations by the program); a window put together
// without the point of sale has none, and the hand-over ends with a notice that the receipt is
// prepared.
using RobPosReceiptOpener = std::function<QCoro::Task<void>(QWidget* context, AppSession session, QString posId)>;

// The whole hand-over for `document` {vrsta, sifoj, broj}; never fails: failures are shown.
QCoro::Task<void> showRobFiscalReceipt(QWidget* context, AppSession session, QVariantMap document, RobPosReceiptOpener posReceipt);

} // namespace zuv
