/*
 * Compares year and month only, never the days: October 1 to December 31 gives (10 - 1) / 3 + 1 =
 * 4, so K04.
 */
#include "vat/engine/pdv_period.h"

namespace zuv {

QString pdvPeriodCode(const QDate& from, const QDate& to)
{
    if (from.year() == to.year() && from.month() == to.month())
        return QStringLiteral("M%1").arg(from.month(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("K%1").arg((from.month() - 1) / 3 + 1, 2, 10, QLatin1Char('0'));
}

} // namespace zuv
