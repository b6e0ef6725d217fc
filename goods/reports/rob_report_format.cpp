/*
 * Turns exact values into report texts: `commercialValue` sends plain texts, three-decimal
 * quantities and amounts down separate paths, and only the amounts reach `robNumberText`.
 */
#include "goods/reports/rob_report_format.h"

#include "platform/decimal/zuv_decimal.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_table_decimal.h"

namespace zuv {

QString robNumberText(const ZuvNumber& value, int decimals)
{
    const int places = std::max(decimals, 0);
    // The magnitude is rounded first, so 999.995 at two places carries to 1000.00 before the
    // thousands are grouped.
    const QString grouped = zuvGroupedAmountText(value.abs().round(places).fixed(places));
    return value.sign() < 0 ? u'-' + grouped : grouped;
}

QString commercialValue(const QVariant& value, bool numeric, int decimals)
{
    if (!numeric)
        return value.isValid() && !value.isNull() ? value.toString() : QString();
    if (decimals == 3)
        return zuvQuantityText(value, 3);
    if (!value.isValid() || value.isNull())
        return QString();
    const std::optional<ZuvNumber> number = zuvNumberFromVariant(value);
    return number ? robNumberText(*number, decimals) : QString();
}

} // namespace zuv
