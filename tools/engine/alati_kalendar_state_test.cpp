// The calendar: the day a field's text starts it on, the grid from Monday, month and year steps.

#include "tools/engine/alati_kalendar_state.h"

#include <gtest/gtest.h>

using namespace zuv;

TEST(AlatiKalendar, StartsOnTheFieldsDate)
{
    // No valid date in the cases equals today, so a fallback cannot be mistaken for a parsed date.
    const QDate today(2026, 12, 29);
    const struct
    {
        // The refused texts cover a day and a month that do not exist, years of one and five
        // digits, trailing words and an empty field.
        const char* text;
        QDate selected;
    } cases[] = {
        {"5.3.25", QDate(2025, 3, 5)},     {" 05/03/2025. ", QDate(2025, 3, 5)}, {"5-3.2025", QDate(2025, 3, 5)},
        {"31.12.99", QDate(2099, 12, 31)}, {"29.2.2028", QDate(2028, 2, 29)},    {"31.02.2025", today},
        {"5.13.2025", today},              {"1.2.2", today},                     {"1.2.20251", today},
        {"1.2.2025 ujutru", today},        {"", today},
    };
    for (const auto& c : cases) {
        const AlatiKalendarState k(today, QString::fromUtf8(c.text));
        EXPECT_EQ(k.selected(), c.selected) << c.text;
        EXPECT_EQ(k.visibleMonth(), QDate(c.selected.year(), c.selected.month(), 1)) << c.text;
    }
    EXPECT_EQ(AlatiKalendarState::formatDate(QDate(2025, 3, 5)), QStringLiteral("05.03.2025."));
}

TEST(AlatiKalendar, TheGridBeginsOnMonday)
{
    // September 2025 begins on a Monday, June 2025 on a Sunday.
    AlatiKalendarState september(QDate(2025, 9, 10));
    EXPECT_EQ(september.grid().front(), QDate(2025, 9, 1));
    AlatiKalendarState june(QDate(2025, 6, 10));
    // 1 June is a Sunday, the longest lead-in: six days of May come first.
    EXPECT_EQ(june.grid().front(), QDate(2025, 5, 26));
    for (const AlatiKalendarState* k : {&september, &june}) {
        const auto days = k->grid();
        for (int i = 0; i < 42; ++i) {
            EXPECT_EQ(days[i].dayOfWeek(), i % 7 + 1);
            if (i > 0)
                EXPECT_EQ(days[i - 1].addDays(1), days[i]);
        }
        // The last cells are 12 October and 6 July, so the grid runs into the next month in both
        // cases.
        EXPECT_FALSE(k->inVisibleMonth(days.back()));
    }
}

TEST(AlatiKalendar, StepsKeepTheSelectedDay)
{
    // Starting in January makes the first step back cross into the previous year.
    AlatiKalendarState k(QDate(2025, 1, 15));
    k.moveMonth(-1);
    EXPECT_EQ(k.visibleMonth(), QDate(2024, 12, 1));
    k.moveMonth(1);
    k.moveMonth(1);
    EXPECT_EQ(k.visibleMonth(), QDate(2025, 2, 1));
    // Selecting a day outside the shown month must not turn the page, and the later steps must not
    // touch the selection.
    k.select(QDate(2025, 3, 2)); // a greyed day of the next month
    EXPECT_EQ(k.visibleMonth(), QDate(2025, 2, 1));
    k.moveYear(-1);
    EXPECT_EQ(k.visibleMonth(), QDate(2024, 2, 1));
    k.moveYear(1);
    EXPECT_EQ(k.visibleMonth(), QDate(2025, 2, 1));
    EXPECT_EQ(k.selected(), QDate(2025, 3, 2));
    // Unlike the steps, this resets both the selection and the shown month.
    k.goToday();
    EXPECT_EQ(k.selected(), QDate(2025, 1, 15));
    EXPECT_EQ(k.visibleMonth(), QDate(2025, 1, 1));
}
