#pragma once

#include "legacy/interpreter/zuv_number.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <optional>

namespace zuv {

// The grid's readings of numbers as exact decimals.

// "[+-]digits[.digits][e[+-]digits]"; nothing for any other text.
std::optional<ZuvNumber> zuvTryParseNumber(QStringView text);
// Integers exactly, reals through their shortest text, text through zuvTryParseNumber.
std::optional<ZuvNumber> zuvNumberFromVariant(const QVariant& value);
// A row field for a number: an integer when it has no fraction, else its decimal text.
QVariant zuvNumberVariant(const ZuvNumber& value);
// The value rounded to `decimals` places (half away from zero), grouped by "." in threes with ","
// before the decimals: 1234567.891 with 2 gives 1.234.567,89.
QString zuvGroupedDecimalText(const ZuvNumber& value, int decimals);
// Whether a QVariant holds a number (not text).
bool zuvIsNumberVariant(const QVariant& value);

} // namespace zuv
