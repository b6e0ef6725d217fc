#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace zuv {

// One calendar month, chosen to set a date filter to the whole month.
struct MonthRangeSelection
{
    int year = 0;
    int month = 1;

    QString label() const;
    QDate from() const { return QDate(year, month, 1); }
    QDate to() const { return from().addMonths(1).addDays(-1); }
};

// The 24 months of the reference date's year and the year before, each from December down.
QList<MonthRangeSelection> buildMonthRangeOptions(const QDate& reference);

// "Odaberi mesec": the month chosen in the list, or none when the dialog was left.
QCoro::Task<std::optional<MonthRangeSelection>> showMonthRangePickerDialog(QWidget* context, QDate reference);

} // namespace zuv
