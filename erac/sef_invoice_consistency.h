#pragma once

#include "erac/sef_invoice_model.h"

namespace zuv::SefInvoiceConsistency {

// Lines against the recapitulation per tax category, and with advances the full recapitulation
// against the used advances, the remaining one and the document totals. Sums are exact; only the
// comparisons round, to 2 decimals half away from zero.
// Lines against the recapitulation per category: bases to the cent, VAT within the lines' own
// rounding, and each category's VAT against its base × rate (SEF's BR-S-09 and BR-CO-17).
void checkLines(const QList<SefInvoiceLine>& lines, const QList<SefTaxSubtotal>& subtotals);

void check(const SefAdvanceExtension* advances, const QList<SefInvoiceLine>& lines,
    const QList<SefTaxSubtotal>& subtotals, const SefDocumentTotals& totals);

} // namespace zuv::SefInvoiceConsistency
