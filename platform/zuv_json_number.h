#pragma once

#include <QJsonValue>
#include <QLocale>
#include <QString>

#include <cmath>
#include <optional>

namespace zuv {

// The whole number a double stands for, when it is one that fits in 64 bits. A cast of any other
// double (1e19, NaN, infinity) to an integer is undefined, so every JSON number goes through here.
inline std::optional<qint64> zuvWholeNumber(double d)
{
    // -2^63 and 2^63 are exact doubles; the range is half open.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::floor(d))
        return std::nullopt;
    return qint64(d);
}

// A JSON number that is a whole 64-bit integer; none for anything else (another type, a fraction,
// a number out of range).
inline std::optional<qint64> zuvJsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return zuvWholeNumber(value.toDouble());
}

// The text of a JSON number: its digits when it is a whole 64-bit integer, else its shortest form
// ("1.5", "1e+19").
inline QString zuvJsonNumberText(double d)
{
    if (const std::optional<qint64> whole = zuvWholeNumber(d))
        return QString::number(*whole);
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The text form of a JSON scalar: a string as it is, a number as zuvJsonNumberText, true or false;
// empty for anything else.
inline QString zuvJsonScalarText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return zuvJsonNumberText(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace zuv
