#pragma once

// The month calendar's state: the selected day, the month on display (week from Monday) and the
// date text written back into a field.

#include <QDate>
#include <QString>

#include <array>

namespace zuv {

class AlatiKalendarState
{
public:
    // today: the clock's date; fieldText: the target field's text (a valid date there is selected).
    explicit AlatiKalendarState(QDate today, const QString& fieldText = QString());

    QDate today() const { return m_today; }
    QDate visibleMonth() const { return m_visibleMonth; }
    QDate selected() const { return m_selected; }

    // The 42 days of the grid, from the Monday on or before the first of the visible month.
    std::array<QDate, 42> grid() const;
    bool inVisibleMonth(QDate day) const { return day.month() == m_visibleMonth.month() && day.year() == m_visibleMonth.year(); }

    void select(QDate day) { m_selected = day; }
    void moveMonth(int delta) { m_visibleMonth = m_visibleMonth.addMonths(delta); }
    void moveYear(int delta) { m_visibleMonth = m_visibleMonth.addYears(delta); }
    void goToday();

    // "5.3.25", "05/03/2025." and the like; an invalid date (31.02.2025) when the text is none.
    static QDate parseFieldDate(const QString& text);
    // 05.03.2025.
    static QString formatDate(QDate day);
    static QString monthName(int month);

private:
    QDate m_today;
    QDate m_visibleMonth;
    QDate m_selected;
};

} // namespace zuv
