#pragma once

// What a VAT calculation writes back into the ledger: for each ledger item of the result whose
// POPDV_STAV, OSN_POR, OSN_PORP or SEF differs from the snapshot's row, the row's key (VNAL,
// NALOG, RBR), the snapshot row's fingerprint and the changed values as text. The workstation
// sends this list with its approval; the server makes it again from its own run and compares.

#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_input.h"

namespace zuv {

// ZuvError "Obračun je proizveo nepoznat GLK ključ." for an item no snapshot row has, "Očekivan
// ceo broj" for a changed item whose RBR is no whole number.
ZuvJsonList pdvLedgerChanges(const PdvSnapshot& snapshot, const PdvCalculationResult& result);

} // namespace zuv
