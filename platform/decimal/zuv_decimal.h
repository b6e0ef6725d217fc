#pragma once

#include "platform/app_error.h"

#include <QString>

#include <memory>
#include <vector>

namespace zuv {

// A text that is not a decimal number, or a division by zero.
class ZuvDecimalFormatError : public AppError
{
public:
    using AppError::AppError;
};

// A precision or a number of places outside 0 to 128.
class ZuvDecimalRangeError : public AppError
{
public:
    using AppError::AppError;
};

// The exact decimal of invoices, periodic finance, amortisation and inventory counts: an
// arbitrary-precision mantissa over a power of ten. Immutable and shared freely between threads.
// The scale is kept as written (1.50 stays two places); equal values are found with compareTo.
// It meets the legacy runtime's ZuvNumber only through text.
class ZuvDecimal
{
public:
    static constexpr int kMaxPlaces = 128;

    ZuvDecimal(); // zero, scale 0

    // Fails with "Neispravan decimalni broj" or "Decimalni broj van podržanog opsega".
    static ZuvDecimal parse(const QString& text);
    static ZuvDecimal fromInteger(qint64 value);

    ZuvDecimal operator+(const ZuvDecimal& other) const;
    ZuvDecimal operator-(const ZuvDecimal& other) const;
    ZuvDecimal operator*(const ZuvDecimal& other) const;
    ZuvDecimal operator-() const;

    // Exactly `precision` places, halves away from zero; "Deljenje nulom" before the range check.
    ZuvDecimal divide(const ZuvDecimal& divisor, int precision = 12) const;

    // The exact sum of the values at the largest of their scales, as adding them one by one
    // gives it, summed in place (none: zero at scale 0).
    static ZuvDecimal sum(const std::vector<const ZuvDecimal*>& values);

    int compareTo(const ZuvDecimal& other) const;
    int sign() const;
    bool isZero() const { return sign() == 0; }
    int scale() const { return m_scale; }

    // Exactly `places` decimals, halves away from zero, no sign on a value that rounds to zero.
    QString toFixed(int places) const;
    // The value at its own scale (1.50 stays "1.50").
    QString toString() const { return toFixed(m_scale); }

    // Rounded to `places` decimals as a value (the same rounding as toFixed).
    ZuvDecimal rounded(int places) const;

    struct Mantissa;

private:
    ZuvDecimal(std::shared_ptr<const Mantissa> mantissa, int scale);

    std::shared_ptr<const Mantissa> m_mantissa; // never null
    int m_scale = 0;
};

// A plain decimal text ("-1234567.89", as toFixed writes it) as the screens show amounts: the
// integer digits grouped in threes by ".", "," before the decimals ("-1.234.567,89"). Any other
// text comes back as it is.
QString zuvGroupedAmountText(QStringView plain);
// The value with `places` decimals (halves away from zero), as the screens show it.
inline QString zuvAmountText(const ZuvDecimal& value, int places = 2)
{
    return zuvGroupedAmountText(value.toFixed(places));
}

} // namespace zuv
