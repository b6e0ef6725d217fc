#include "vat/engine/pdv_period.h"

#include <gtest/gtest.h>

using namespace zuv;

TEST(PdvPeriodCode, AMonthOfOneYearElseTheQuarterOfTheFirstMonth)
{
    const struct
    {
        QDate from, to;
        const char* code;
    } cases[] = {
        {QDate(2026, 1, 1), QDate(2026, 3, 31), "K01"},
        {QDate(2026, 4, 1), QDate(2026, 4, 30), "M04"},
        {QDate(2026, 12, 1), QDate(2026, 12, 31), "M12"},
        {QDate(2026, 10, 1), QDate(2026, 12, 31), "K04"},
        // The same month of two years is no month; the quarter is the first month's.
        {QDate(2025, 1, 15), QDate(2026, 1, 20), "K01"},
        {QDate(2026, 3, 1), QDate(2026, 4, 30), "K01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdvPeriodCode(c.from, c.to).toStdString(), c.code) << c.from.toString(Qt::ISODate).toStdString();
}
