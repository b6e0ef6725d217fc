/*
 * Keeps a calendar's selected day apart from the month it shows. The constructor takes both from a
 * field's text or, failing that, from today; grid() then derives its days from the shown month
 * alone. That month is always held as its first day, so stepping it never has to shorten a day
 * such as the 31st.
 */
#include "tools/engine/alati_kalendar_state.h"

#include <QRegularExpression>

namespace zuv {

AlatiKalendarState::AlatiKalendarState(QDate today, const QString& fieldText)
    : m_today(today)
{
    const QDate fromField = parseFieldDate(fieldText);
    m_selected = fromField.isValid() ? fromField : today;
    m_visibleMonth = QDate(m_selected.year(), m_selected.month(), 1);
}

std::array<QDate, 42> AlatiKalendarState::grid() const
{
    // Monday is day 1, so a month starting on Sunday (7) goes back six days. Six leading days and
    // 31 more make 37, so 42 cells always suffice.
    const QDate start = m_visibleMonth.addDays(-(m_visibleMonth.dayOfWeek() - 1));
    std::array<QDate, 42> days;
    for (int i = 0; i < 42; ++i)
        days[i] = start.addDays(i);
    return days;
}

void AlatiKalendarState::goToday()
{
    m_selected = m_today;
    m_visibleMonth = QDate(m_today.year(), m_today.month(), 1);
}

QDate AlatiKalendarState::parseFieldDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^([0-9]{1,2})[./-]([0-9]{1,2})[./-]([0-9]{2,4})\.?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // Two-digit years fall in 2000 to 2099: 99 gives 2099, not 1999.
    int year = m.captured(3).toInt();
    if (year < 100)
        year += 2000;
    // QDate refuses a day the month lacks, so 31.02.2025 stays invalid.
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

QString AlatiKalendarState::formatDate(QDate day)
{
    return QStringLiteral("%1.%2.%3.").arg(day.day(), 2, 10, QLatin1Char('0')).arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.year());
}

QString AlatiKalendarState::monthName(int month)
{
    static const char* const names[] = {"Januar", "Februar", "Mart",      "April",   "Maj",      "Jun",
                                        "Jul",    "Avgust",  "Septembar", "Oktobar", "Novembar", "Decembar"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

} // namespace zuv
