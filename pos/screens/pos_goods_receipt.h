#pragma once

// A goods document handed to the point of sale opens its prepared receipt here: the goods window
// cannot link the point-of-sale screens, so the program hands it this opener.

#include "goods/operations/rob_fiscal_receipt.h"

namespace zuv::pos {

// The receipt dialog of a prepared receipt, for the goods window's operations.
RobPosReceiptOpener posGoodsReceiptOpener();

} // namespace zuv::pos
