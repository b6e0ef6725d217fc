/*
 * Pins the exact texts and balances that the stock reports show. The format tests send decimal
 * texts and variants through the two formatters, covering grouping, rounding, signs and values
 * that are no number. The context tests check the caption line and the running balances, on rows
 * from `movement` whose own balances do not fit their movements.
 */
#include "goods/reports/rob_report_context.h"
#include "goods/reports/rob_report_format.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

TEST(RobReportFormat, NumberTextGroupsAndKeepsTheSignOfTheValue)
{
    struct Case
    {
        // Kept as text because a double can hold neither 999.995 nor the 24-digit value exactly,
        // and the rounding starts from the exact decimal.
        const char* value;
        int decimals;
        const char* text;
    } const cases[] = {
        {"1234567.891", 2, "1.234.567,89"}, {"-12.5", 3, "-12,500"},  {"0", 2, "0,00"},         {"0", 3, "0,000"},
        {"-1500", 2, "-1.500,00"},          {"0.125", 2, "0,13"},     {"-0.125", 2, "-0,13"},   {"-0.004", 2, "-0,00"},
        {"-0.0004", 3, "-0,000"},           {"999.995", 2, "1.000,00"}, {"1234.5", 0, "1.235"}, {"123456789012345678901234.5", 1,
                                                                                                   "123.456.789.012.345.678.901.234,5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(robNumberText(ZuvNumber::parse(QString::fromLatin1(c.value)), c.decimals), QString::fromLatin1(c.text)) << c.value;
}

TEST(RobReportFormat, CommercialValueOfAmountsQuantitiesAndTexts)
{
    EXPECT_EQ(commercialValue(1234567.891, true), "1.234.567,89");
    EXPECT_EQ(commercialValue(QStringLiteral("-1234567.8"), true), "-1.234.567,80");
    // The amount path keeps the minus of a value that rounds to zero, unlike the quantity path,
    // where -0.0001 gives a bare 0.
    EXPECT_EQ(commercialValue(QStringLiteral("-0.004"), true), "-0,00");
    // Quantities read as on the stock card: the decimal comma, thousands by points.
    EXPECT_EQ(commercialValue(QStringLiteral("12.5"), true, 3), "12,500");
    EXPECT_EQ(commercialValue(QStringLiteral("33.375"), true, 3), "33,375");
    // Twelve hundred, not 1.2: the all-zero fraction is dropped and the point that remains is the
    // thousands mark.
    EXPECT_EQ(commercialValue(QStringLiteral("1200"), true, 3), "1.200");
    EXPECT_EQ(commercialValue(12, true, 3), "12");
    EXPECT_EQ(commercialValue(QStringLiteral("-0.0001"), true, 3), "0");
    // A text that does not parse gives an empty text when numeric; as plain text, below, it passes
    // through.
    EXPECT_EQ(commercialValue(QStringLiteral("UKUPNO"), true), "");
    EXPECT_EQ(commercialValue(QVariant(), true), "");
    EXPECT_EQ(commercialValue(QStringLiteral("UKUPNO"), false), "UKUPNO");
    EXPECT_EQ(commercialValue(QVariant(), false), "");
    EXPECT_EQ(commercialValue(QStringLiteral("1.5"), true, 4), "1,5000");
}

TEST(RobReportContext, CaptionOfPeriodAndWarehouses)
{
    const QList<RobMagacin> two{{"01", "Centralni"}, {"02", ""}};
    // With the last argument true the empty list reads as all warehouses; with false the list
    // itself is written, and a warehouse without a name shows its code alone.
    EXPECT_EQ(robReportContext(QDate(2024, 1, 1), QDate(2024, 12, 31), {}, true),
              QString::fromUtf8("Period: 01.01.2024 — 31.12.2024  |  Magacin: svi magacini"));
    EXPECT_EQ(robReportContext(QDate(2024, 3, 5), QDate(2024, 3, 5), two, false),
              QString::fromUtf8("Period: 05.03.2024 — 05.03.2024  |  Magacin: 01 — Centralni, 02"));
    // A remembered warehouse not yet loaded leaves the warehouse part empty.
    EXPECT_EQ(robReportContext(QDate(999, 1, 1), QDate(2024, 1, 1), {}, false),
              QString::fromUtf8("Period: 01.01.999 — 01.01.2024  |  Magacin: "));
    EXPECT_EQ(robIsoDate(QDate(2024, 2, 9)), "2024-02-09");
}

// Each row says 999 for both balances, so a balance left as received would fail the expectations.
RobKarticaRow movement(const char* in, const char* out, const char* debit, const char* credit)
{
    RobKarticaRow row = RobKarticaRow::fromJson(QJsonObject{{"ulaz", in},
                                                            {"izlaz", out},
                                                            {"duguje", debit},
                                                            {"potrazuje", credit},
                                                            {"stanje", "999"},
                                                            {"saldo", "999"},
                                                            {"dokument", "Prijemnica"}});
    return row;
}

TEST(RobReportContext, RunningBalancesAreExactAndReplaceTheServers)
{
    const QList<RobKarticaRow> rows{movement("10", "0", "100", "0"), movement("0", "4", "0", "40"), movement("0", "7", "0", "0")};
    const QList<RobKarticaRow> balanced = robApplyRunningBalances(rows);
    ASSERT_EQ(balanced.size(), 3);
    // Stock runs 10 - 0 = 10, then 10 - 4 = 6, then 6 - 7 = -1, so it may go below zero. Money
    // runs 100, then 100 - 40 = 60.
    EXPECT_EQ(balanced[0].stanje.toString(), "10");
    EXPECT_EQ(balanced[1].stanje.toString(), "6");
    EXPECT_EQ(balanced[2].stanje.toString(), "-1");
    EXPECT_EQ(balanced[0].saldo.toString(), "100");
    EXPECT_EQ(balanced[1].saldo.toString(), "60");
    EXPECT_EQ(balanced[2].dokument, "Prijemnica");
    EXPECT_EQ(rows[0].stanje.toString(), "999"); // the input stays as it was

    // A long run of tenths ends on the exact balance, not on a drifted binary sum.
    QList<RobKarticaRow> tenths;
    for (int i = 0; i < 100000; ++i)
        tenths.append(movement("0.1", "0", "0.1", "0"));
    const QList<RobKarticaRow> summed = robApplyRunningBalances(tenths);
    EXPECT_EQ(summed.last().stanje.compareTo(ZuvNumber::fromInt(10000)), 0);
    EXPECT_EQ(robNumberText(summed.last().saldo, 2), "10.000,00");
}

} // namespace
