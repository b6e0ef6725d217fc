#pragma once

#include "legacy/interpreter/zuv_number.h"

#include <QString>
#include <QVariant>

namespace zuv {

// The number texts of the stock card and the stock list: "." between thousands, "," before the
// `decimals` places, halves rounded away from zero from the exact value, "-" in front of every
// value below zero even when its digits round to zero (-0.004 shows as -0,00). Balances stay exact
// in the rows; only this text rounds.
QString robNumberText(const ZuvNumber& value, int decimals = 2);

// The display text of an analysis value. Not numeric: the value's text. Three decimals: the
// quantity text (at most three places after a point, an all-zero fraction dropped). Otherwise the
// amount with exactly `decimals` places in the grouping of robNumberText, and "" for a value that
// is no number.
QString commercialValue(const QVariant& value, bool numeric, int decimals = 2);

} // namespace zuv
