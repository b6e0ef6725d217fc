/*
 * Checks amount parsing, the balance shortcut, the footer texts and the quantity texts against
 * literal results. Readable amounts run as a parameterized suite over CentsCase, refused ones in a
 * plain test that also tells the two error messages apart. Rows are built in place as key and
 * value pairs, so no grid or window is needed.
 */
#include "ui/table/zuv_table_balance.h"

#include "platform/app_error.h"
#include "ui/table/zuv_quantity.h"

#include <gtest/gtest.h>

using namespace zuv;

// The name becomes the suffix of the generated test, so it must be unique in the suite and hold no
// spaces or punctuation.
struct CentsCase
{
    const char* name;
    QVariant value;
    long long cents;
};

class AmountCents : public ::testing::TestWithParam<CentsCase>
{};

TEST_P(AmountCents, ReadsAmount)
{
    EXPECT_EQ(zuvAmountCents(GetParam().value), ZuvNumber::fromInt(GetParam().cents));
}

// CommaDecimal and LoneDotIsPoint belong together: the point groups thousands just when a comma is
// present. NegativeHalfUp pins rounding on the magnitude, since rounding toward plus infinity
// would give 0. Integer shows that a plain number counts whole units, so 12 is 1200 cents.
INSTANTIATE_TEST_SUITE_P(Texts, AmountCents,
                         ::testing::Values(CentsCase{"CommaDecimal", QStringLiteral("1.234,56"), 123456},
                                           CentsCase{"PointDecimal", QStringLiteral("1234.56"), 123456},
                                           CentsCase{"LoneDotIsPoint", QStringLiteral("1.234"), 123},
                                           CentsCase{"HalfUp", QStringLiteral("12,345"), 1235},
                                           CentsCase{"NegativeHalfUp", QStringLiteral("-0,005"), -1},
                                           CentsCase{"Exponent", QStringLiteral("1e3"), 100000},
                                           CentsCase{"Blank", QStringLiteral("   "), 0},
                                           CentsCase{"None", QVariant(), 0},
                                           CentsCase{"Integer", QVariant(12), 1200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AmountCents, RefusesTextThatIsNoAmount)
{
    // Both fail for want of a digit; the lone point is taken as a decimal mark with nothing on
    // either side.
    for (const QString& text : {QStringLiteral("abc"), QStringLiteral(".")}) {
        try {
            zuvAmountCents(text);
            FAIL() << text.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), "Neispravan iznos za saldo.");
        }
    }
    try {
        // One past the limit of 600, which has its own message.
        zuvAmountCents(QStringLiteral("1e601"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Neispravan iznos.");
    }
}

TEST(TableAmounts, FormatGroupsThousands)
{
    EXPECT_EQ(ZuvTableAmounts::format(ZuvNumber::fromInt(0)), "0,00");
    EXPECT_EQ(ZuvTableAmounts::format(ZuvNumber::fromInt(-5)), "-0,05");
    EXPECT_EQ(ZuvTableAmounts::format(ZuvNumber::fromInt(100000000)), "1.000.000,00");
    EXPECT_EQ(ZuvTableAmounts::format(ZuvNumber::fromInt(-123456789)), "-1.234.567,89");
}

TEST(BalanceShortcut, AmountsBeforeBalanceTheDocument)
{
    ZuvTableBalanceShortcut s;
    // 100000 - 40000 leaves 60000 cents of surplus debit, so 600 goes to POT; the blank cells
    // count as zero.
    const QList<ZuvTableRow> rows = {{{"DUG", "1.000,00"}, {"POT", ""}}, {{"DUG", ""}, {"POT", "400,00"}}};
    const ZuvFieldUpdates amounts = s.amountsBefore(rows);
    EXPECT_EQ(amounts[0].first, "DUG");
    EXPECT_EQ(amounts[0].second.toString(), "0");
    EXPECT_EQ(amounts[1].first, "POT");
    EXPECT_EQ(amounts[1].second.toString(), "600");
    // Without a DUG key the balance is -25050 cents, which lands on the debit side.
    const ZuvFieldUpdates credit = s.amountsBefore({{{"POT", "250,50"}}});
    EXPECT_EQ(credit[0].second.toString(), "250.5");
    EXPECT_EQ(credit[1].second.toString(), "0");
    EXPECT_TRUE(s.isEmpty({{"DUG", "0,00"}, {"POT", ""}}));
}

TEST(FooterText, TwoDecimalsAndSigns)
{
    EXPECT_EQ(zuvFooterAmountText(*zuvTryParseNumber(u"1234567.891")), "1.234.567,89");
    EXPECT_EQ(zuvFooterAmountText(*zuvTryParseNumber(u"-1234.5")), "-1.234,50");
    // The same value keeps its sign in the footer and loses it in the saldo text below.
    EXPECT_EQ(zuvFooterAmountText(*zuvTryParseNumber(u"-0.001")), "-0,00");
    EXPECT_EQ(zuvSaldoText(*zuvTryParseNumber(u"-0.001")), "Saldo: 0,00");
    EXPECT_EQ(zuvSaldoText(*zuvTryParseNumber(u"600")), "Saldo: 600,00");
    EXPECT_EQ(zuvFooterNumber(QStringLiteral("1.234,5")).toString(), "1234.5");
    // Text that is no number reads as 0 instead of raising an error.
    EXPECT_EQ(zuvFooterNumber(QStringLiteral("x")).toString(), "0");
}

TEST(Quantity, ThreeDecimalsWithoutZeroFraction)
{
    EXPECT_EQ(zuvQuantity(12), "12");
    EXPECT_EQ(zuvQuantity(12.5), "12.500");
    EXPECT_EQ(zuvQuantity(1234.5678), "1234.568");
    EXPECT_EQ(zuvQuantity(QStringLiteral("1,5")), "1.500");
    // Rounding to three decimals leaves zero, and the sign goes with the fraction.
    EXPECT_EQ(zuvQuantity(-0.0001), "0");
    EXPECT_EQ(zuvQuantity(2.0, 2), "2");
    EXPECT_EQ(zuvQuantity(QStringLiteral("abc")), "abc");
}

TEST(Quantity, TrimDropsZeroFraction)
{
    EXPECT_EQ(zuvTrimQuantityText(QStringLiteral("12,000")), "12");
    // The zeros after the comma go, while the point groups thousands and stays.
    EXPECT_EQ(zuvTrimQuantityText(QStringLiteral("1.000,00")), "1.000");
    EXPECT_EQ(zuvTrimQuantityText(QStringLiteral("12,500")), "12,500");
    EXPECT_EQ(zuvTrimQuantityText(QStringLiteral("12.50")), "12.50");
}
