#pragma once

// A synthetic firm-year of ledger items for benchmarks and calculation tests: orders of kind "10",
// one document each, of seven kinds in turn (order n: n % 7 — domestic purchase, sale, retail
// sale, import, advance given, advance received, internal VAT calculation), each with its partner
// row, VAT row and base row and up to seven cost or revenue rows, and the posting-text marks the
// passes read ("OSN18:", "NEUPDV", "STORNO", "$O", "#position") on every few documents. The same
// arguments always give the same items.
//
//   PdvFirmYear year = pdvSyntheticFirmYear(50000);   // about 8,000 documents
//   in.tables.insert(u"GLK"_s, year.items);
//   in.tables.insert(u"F_NALOG"_s, year.orders);

#include "legacy/interpreter/zuv_value.h"
#include "vat/engine/pdv_calculation.h"

#include <QDate>

#include <vector>

namespace zuv {

struct PdvFirmYear
{
    std::vector<ZuvRecord> items;   // fin_glk-shaped rows, by order and item number
    std::vector<ZuvRecord> orders;  // one order header a document
    int documents = 0;
};

// At least `rows` items (the last document is whole), dated in `year`.
PdvFirmYear pdvSyntheticFirmYear(int rows, int year = 2024);

// The statements that take a firm-year through the shipped sub-programs as the calculation runs
// them (the body of a calculation program): a totals row for every POPDV position first,
// PDV_USRC.CMD and PDV_UTOT.CMD once a document, a record of the document's book and PDV_STSG.CMD
// for every item, PDV_ZBIR.CMD at the end, and the codes of the totals shown ("stavovi 8a.2 ...").
QString pdvFirmYearProgram();

// The year's items and orders, POPDV definitions with statement items for the books' positions
// and a PPPDV.INI, put into a calculation's input.
void pdvUseFirmYear(PdvCalculationInput& in, const PdvFirmYear& year);

// Partners P0 .. P<count - 1> in S_PP ("Partner n", "Ulica 1", every odd one in "Novi Sad", PIB
// 1000000nn, every fifth outside VAT) and S_PP's empty record.
void pdvUsePartners(PdvCalculationInput& in, int count);

// The kind of document of order `order` (0 to 6), as pdvSyntheticFirmYear makes it.
inline int pdvFirmYearKind(int order)
{
    return order % 7;
}

} // namespace zuv
