#pragma once

// AutoPostingFiscalReceipt: the received fiscal receipt reader. The receipt XML is checked field by
// field against its row of the receipt list and against its own arithmetic, then read as an
// invoice (380) or a credit note (381) into the one normalised document map every proposal reads.
// AutoPostingLocalEngine::parse calls it for source "FISK" after the guard and the XML parse.

#include "legacy/interpreter/zuv_value.h"

#include <pugixml.hpp>

namespace zuv {

class AutoPostingFiscalReceipt
{
public:
    AutoPostingFiscalReceipt() = delete;

    // The receipt's document map; AutoPostingError on a defect. `input` carries `fiscal_row` and
    // `tolerance`; `hash` is the source's fingerprint.
    static ZuvRecord read(const pugi::xml_node& root, const ZuvRecord& input, const QString& hash);
};

} // namespace zuv
