/*
 * Checks which doubles count as whole 64-bit integers, the text each number gets, and which JSON
 * values are read as integers at all.
 */
#include "platform/zuv_json_number.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <limits>

using namespace zuv;

namespace {

TEST(JsonNumber, OnlyWholeNumbersInsideTheSixtyFourBitRangeBecomeIntegers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double value;
        std::optional<qint64> integer;
        // Digits for an integer, else the shortest form that reads back as the same double.
        QString text;
    } cases[] = {
        {0, 0, "0"},
        {42, 42, "42"},
        {-7, -7, "-7"},
        {1.5, std::nullopt, "1.5"},
        {1e19, std::nullopt, "1e+19"},
        {-1e19, std::nullopt, "-1e+19"},
        {9223372036854775808.0, std::nullopt, "9223372036854776000"}, // 2^63: one past the largest
        {-9223372036854775808.0, std::numeric_limits<qint64>::min(), "-9223372036854775808"},
        {9007199254740993.0, 9007199254740992, "9007199254740992"}, // the nearest double
        {inf, std::nullopt, "inf"},
        {-inf, std::nullopt, "-inf"},
        {nan, std::nullopt, "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(zuvWholeNumber(c.value), c.integer);
        EXPECT_EQ(zuvJsonNumberText(c.value), c.text);
    }
}

TEST(JsonNumber, OnlyJsonNumbersAreRead)
{
    // The text "12" is not converted, true does not become 1, and a missing key yields an
    // undefined value, which is no number either.
    const QJsonObject o = QJsonDocument::fromJson(R"({"big":1e19,"id":12,"text":"12","flag":true})").object();
    EXPECT_EQ(zuvJsonInteger(o.value("id")), 12);
    EXPECT_EQ(zuvJsonInteger(o.value("big")), std::nullopt);
    EXPECT_EQ(zuvJsonInteger(o.value("text")), std::nullopt);
    EXPECT_EQ(zuvJsonInteger(o.value("flag")), std::nullopt);
    EXPECT_EQ(zuvJsonInteger(o.value("missing")), std::nullopt);
}

} // namespace
