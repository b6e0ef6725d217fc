#pragma once

// The period code of a VAT period, one for the prints and the workflow: "M" and the month as two
// digits for a period inside one month of one year (M03), else "K" and the quarter of its first
// month as two digits (K01 to K04). A range over a year's end is no month, whatever its months.

#include <QDate>
#include <QString>

namespace zuv {

QString pdvPeriodCode(const QDate& from, const QDate& to);

} // namespace zuv
