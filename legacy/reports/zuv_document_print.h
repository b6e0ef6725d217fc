#pragma once

#include "legacy/interpreter/zuv_value.h"

namespace zuv {

class ZuvLocalEngine;

// Installs the document-print functions that read the document context (memo, bank and turnover
// texts) and the text helpers of the print programs into the run.
void zuvDocument(ZuvLocalEngine& engine, const ZuvRecord& context);

} // namespace zuv
