#pragma once

#include "erac/sef_invoice_model.h"

namespace zuv::SefInvoiceConsistency {

// Lines against the recapitulation per tax category, and with advances the full recapitulation
// against the used advances, the remaining one and the document totals. Sums are exact; only the
// comparisons round, to 2 decimals half away from zero.
// Lines against the recapitulation per category: bases to the cent, and each category's VAT
// either its base × rate rounded once (BR-S-09, BR-CO-17) or exactly its lines' VAT where each
// line's is its own base × rate.
void checkLines(const QList<SefInvoiceLine>& lines, const QList<SefTaxSubtotal>& subtotals);

void check(const SefAdvanceExtension* advances, const QList<SefInvoiceLine>& lines,
    const QList<SefTaxSubtotal>& subtotals, const SefDocumentTotals& totals);

} // namespace zuv::SefInvoiceConsistency
