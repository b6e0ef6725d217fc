#pragma once

#include "app/session/app_session.h"
#include "pos/pos_receipt_state.h"

#include <functional>

class QWidget;

namespace zuv::pos {

// "Ostali podaci": the buyer, the table, the buyer's identification and the receipt's note. The
// values are saved while the dialog is still open, so a refusal keeps the typed values with the
// service's text. A typed buyer code is checked against the partner list (Enter in the code field,
// and before saving): a known partner fills the buyer fields, an unknown one is refused. F2 picks
// a partner. True when something was saved.
QCoro::Task<bool> showPosBuyerDialog(QWidget* context, AppSession session, PosBuyerValues values, bool editable, bool buyerEditable,
                                     std::function<QCoro::Task<void>(PosBuyerValues)> save);

// A partner row's values as buyer fields: "sifpp", "kupac", "adresa", "mesto", "pib" (the other
// fields are not touched).
PosBuyerValues posBuyerFromPartner(const QVariantMap& row);

} // namespace zuv::pos
