/*
 * Chooses by JSON type how a value becomes a decimal, so that whole numbers convert directly and
 * other values with content go through ZuvDecimal::parse.
 */
#include "goods/reports/engine/rob_decimal_value.h"

#include <QLocale>

#include <cmath>

namespace zuv {

ZuvDecimal robDecimalValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return ZuvDecimal();
    case QJsonValue::Double:
        // Below 9.0e15 a double still holds each whole number exactly, and the cast to qint64
        // cannot overflow.
        if (const double d = value.toDouble(); std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return ZuvDecimal::fromInteger(static_cast<qint64>(d));
        return ZuvDecimal::parse(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
    case QJsonValue::String:
        return ZuvDecimal::parse(value.toString());
    default:
        // A truth value, a list or an object is no amount.
        return ZuvDecimal::parse(value.toVariant().toString());
    }
}

} // namespace zuv
