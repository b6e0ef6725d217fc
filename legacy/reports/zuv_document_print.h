#pragma once

#include "legacy/interpreter/zuv_value.h"

namespace zuv {

class ZuvLocalEngine;
class ZuvRuntime;

// Installs the document-print functions that read the document context (memo, bank and turnover
// texts) and the text helpers of the print programs into the run.
void zuvDocument(ZuvLocalEngine& engine, const ZuvRecord& context);

// The tax and cost groups of a line's prepared calculation as the current line's arrays and the
// document's running sums per group key (I_ASTOPE, T_ASTOPE, T_AZTROS, ...).
void zuvPublishTaxes(ZuvRuntime& runtime, const ZuvRecord& calc, bool reset);
void zuvPublishCosts(ZuvRuntime& runtime, const ZuvRecord& calc, bool reset);

// RNS, RETOJ_OPIS, RET_NAZIVI and SET_NAZIV: the name column expressions of a printed document,
// stored into `names` (the array held as APRIKAZ).
void zuvReportNames(ZuvRuntime& runtime, const ZuvArray& names);

// DOCUMENTBRANCH: the data of the partner's branch the document is addressed to.
void registerZuvDocumentBranch(ZuvRuntime& runtime);

} // namespace zuv
