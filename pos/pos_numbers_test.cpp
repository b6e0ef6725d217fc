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
    for (const char* typed : {"1,234.5", "1,2,3", "12a", "1,5.0"}) {
        try {
            posParseNumber(QString::fromLatin1(typed));
            ADD_FAILURE() << typed << " was read";
        } catch (const ZuvNumberError& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Neispravan broj: ") + QLatin1String(typed));
        }
    }
}

TEST(PosNumbers, JsonValuesReadAsTheirDecimalText)
{
    EXPECT_EQ(posParseNumber(QJsonValue(0.1)).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(posParseNumber(QJsonValue(3)).toString(), QStringLiteral("3"));
    EXPECT_EQ(posParseNumber(QJsonValue()).toString(), QStringLiteral("0"));
    EXPECT_EQ(posParseNumber(QJsonValue(QStringLiteral("2,500"))).toString(), QStringLiteral("2.5"));
}

} // namespace
} // namespace zuv::pos
