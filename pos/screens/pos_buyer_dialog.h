#pragma once

#include "app/session/app_session.h"
#include "pos/pos_receipt_state.h"

#include <functional>

class QWidget;

namespace zuv::pos {

// "Ostali podaci": the buyer, the table, the buyer's identification and the receipt's note. The
// values are saved while the dialog is still open, so a refusal keeps the typed values with the
// service's text. True when something was saved.
QCoro::Task<bool> showPosBuyerDialog(QWidget* context, PosBuyerValues values, bool editable, bool buyerEditable,
                                     std::function<QCoro::Task<void>(PosBuyerValues)> save);

} // namespace zuv::pos
