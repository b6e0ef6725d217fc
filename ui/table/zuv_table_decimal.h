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
// An amount as the grids write it (zuvGroupedDecimalText with two places): nothing for no value or
// blank text; a value that reads as no number is shown as its text, trimmed.
QString zuvMoneyText(const QVariant& value);
// Whether a QVariant holds a number (not text).
bool zuvIsNumberVariant(const QVariant& value);

// The footer's reading of a field: numbers as they are; text with a comma takes dots as thousands
// separators; anything unreadable counts as 0.
ZuvNumber zuvFooterNumber(const QVariant& value);

// An exact running sum of the footer's readings of many fields (zuvFooterNumber): ordinary amounts
// add up in a machine integer without allocating; whatever would overflow goes through ZuvNumber.
class ZuvDecimalSum
{
public:
    // Adds (or with `negate` takes away) the footer's reading of a field.
    void addFooterValue(const QVariant& value, bool negate = false);
    void add(const ZuvNumber& value);
    void subtract(const ZuvNumber& value);
    ZuvNumber result() const;

private:
    bool addText(QStringView text, bool negate);
    void addMantissa(std::int64_t mantissa, int scale);
    void flush();

    std::int64_t m_mantissa = 0;
    int m_scale = 0;
    ZuvNumber m_rest;
};

} // namespace zuv
