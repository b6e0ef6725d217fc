/*
 * Checks posNumberText and posParseNumber against tables of typed texts, with the parsed result
 * compared as canonical text rather than as a floating-point value. The first table takes each
 * text through both stages, normalising and then parsing, so a failure shows which stage changed.
 * The refusal tables pin the exact message, because it repeats what was typed and not the
 * normalised form.
 */
#include "pos/pos_numbers.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

namespace zuv::pos {
namespace {

TEST(PosNumbers, TypedNumbersReadExactly)
{
    struct Case
    {
        const char* typed;
        const char* text;
        const char* number;
    };
    // "1.234,50" has a comma and no point after it, so the point is dropped as grouping and the
    // comma becomes the decimal point: "1234.50". Parsing then loses the trailing zero, hence
    // separate text and number columns.
    const Case cases[] = {
        {"  1 234,5 ", "1234.5", "1234.5"},
        {"1.234,50", "1234.50", "1234.5"},
        {"1234.5", "1234.5", "1234.5"},
        {"", "0", "0"},
        {"   ", "0", "0"},
        {"1\xC2\xA0" "000,25", "1000.25", "1000.25"},
        {"0.1", "0.1", "0.1"},
        {"-2,5", "-2.5", "-2.5"},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        EXPECT_EQ(posNumberText(typed), QString::fromUtf8(c.text)) << c.typed;
        EXPECT_EQ(posParseNumber(typed).toString(), QString::fromUtf8(c.number)) << c.typed;
    }
}

TEST(PosNumbers, APointAfterACommaIsUnreadableNotAThousandthPart)
{
    // "1,234.5" keeps its comma and fails the digit pattern; "1,2,3" turns into "1.2.3" and fails
    // on its second point.
    for (const char* typed : {"1,234.5", "1,2,3", "12a", "1,5.0"}) {
        try {
            posParseNumber(QString::fromLatin1(typed));
            ADD_FAILURE() << typed << " was read";
        } catch (const ZuvNumberError& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Neispravan broj: ") + QLatin1String(typed));
        }
    }
}

TEST(PosNumbers, ACashiersAmountIsDigitsWithinTheRegistersLimits)
{
    // The decimal reader took exponents: "1e400" was a number a register cannot print.
    const struct
    {
        const char* typed;
        const char* message;  // nullptr: read
    } cases[] = {
        {"1e400", "Neispravan broj: 1e400"},
        {"1,5e3", "Neispravan broj: 1,5e3"},
        {"2E2", "Neispravan broj: 2E2"},
        {"1.2.3", "Neispravan broj: 1.2.3"},
        {"-", "Neispravan broj: -"},
        {".", "Neispravan broj: ."},
        {"nan", "Neispravan broj: nan"},
        {"0x10", "Neispravan broj: 0x10"},
        {"1000000000000", "Broj je van granica kase: 1000000000000"},
        {"1,23456", "Broj je van granica kase: 1,23456"},
        {"999999999999,9999", nullptr},
        {"000000000000012", nullptr},
        {"-5.", nullptr},
        {",5", nullptr},
    };
    // The limits count significant whole digits: twelve nines with four decimals is the largest
    // amount read, while "000000000000012" passes because its leading zeros are not counted.
    for (const auto& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        try {
            posParseNumber(typed);
            EXPECT_EQ(c.message, nullptr) << c.typed << " was read";
        } catch (const ZuvNumberError& failure) {
            EXPECT_EQ(failure.message(), QString::fromLatin1(c.message ? c.message : "(read)")) << c.typed;
        }
    }
    // Written out positionally, 1e300 has 301 whole digits and fails the limit of twelve.
    EXPECT_THROW(posParseNumber(QJsonValue(1e300)), ZuvNumberError);
    EXPECT_EQ(posParseNumber(QJsonValue(0.0001)).toString(), QStringLiteral("0.0001"));
}

TEST(PosNumbers, JsonValuesReadAsTheirDecimalText)
{
    EXPECT_EQ(posParseNumber(QJsonValue(0.1)).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(posParseNumber(QJsonValue(3)).toString(), QStringLiteral("3"));
    EXPECT_EQ(posParseNumber(QJsonValue()).toString(), QStringLiteral("0"));
    // A lone comma is the decimal separator, so this is two and a half, not 2500.
    EXPECT_EQ(posParseNumber(QJsonValue(QStringLiteral("2,500"))).toString(), QStringLiteral("2.5"));
}

} // namespace
} // namespace zuv::pos
