/*
 * Checks the codec by exact JSON text when encoding, by value when decoding, by message for
 * malformed tags, and by a round trip through both functions. jsonText and parsed each wrap a
 * value in a one-item array, so the texts expected from encoding carry an extra pair of brackets
 * while the inputs for decoding are written without it.
 */
#include "legacy/data/zuv_codec.h"

#include "legacy/data/data_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

// A QJsonDocument is built from an array or an object, so a bare value such as true has to be
// wrapped, giving [true].
QString jsonText(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

QJsonValue parsed(const char* json)
{
    // Text that is not valid JSON gives an empty array, whose at(0) is undefined and decodes to
    // nil, so a typo in a test's input shows up as nil and not as an error.
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

TEST(ZuvCodec, EncodesLegacyValues)
{
    struct Case { ZuvValue value; const char* json; };
    // 12.50, 7.00 and 0.10 show trailing zeros dropped; the last case nests a tagged date in a
    // record in an array.
    const Case cases[] = {
        {ZuvNumber::parse(u"12.50"), R"([{"$number":"12.5"}])"},
        {ZuvNumber::parse(u"7.00"), R"([{"$number":"7"}])"},
        {ZuvNumber::parse(u"0.10"), R"([{"$number":"0.1"}])"},
        {ZuvNumber::fromInt(100), R"([{"$number":"100"}])"},
        {QDate(2024, 3, 1), R"([{"$date":"2024-03-01"}])"},
        {kZuvEmptyDate, R"([{"$date":null}])"},
        {ZuvValue(), "[null]"},
        {QStringLiteral("Šta"), R"(["Šta"])"},
        {true, "[true]"},
        {zuvNewRecord(), "[{}]"},
        {zuvNewArray(), "[[]]"},
        {zuvNewArray({ZuvNumber::fromInt(1), zuvNewRecord({{QStringLiteral("a"), kZuvEmptyDate}})}),
         R"([[{"$number":"1"},{"a":{"$date":null}}]])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonText(zuvEncode(c.value)), QString::fromUtf8(c.json)) << c.json;
}

TEST(ZuvCodec, DecodesTaggedObjectsAndLeavesOtherMembersAlone)
{
    // Decoding keeps the scale as written, although encoding the same number would drop its last
    // zero.
    EXPECT_EQ(zuvDecode(parsed(R"({"$number":"12.50"})")).number().decimals(), 2);
    EXPECT_EQ(zuvDecode(parsed(R"({"$number":"1e3"})")).number(), ZuvNumber::fromInt(1000));
    EXPECT_TRUE(zuvDecode(parsed(R"({"$date":null})")).isEmptyDate());
    struct DateCase { const char* json; QDate date; };
    // A late hour with an offset or Z must not move the day: 23:59 at +02:00 and 2359Z both stay
    // on the 31st.
    const DateCase dates[] = {
        {R"({"$date":"2024-12-31"})", QDate(2024, 12, 31)},
        {R"({"$date":"2024-12-31T23:59:00"})", QDate(2024, 12, 31)},
        {R"({"$date":"2024-12-31 23:59:00.123+02:00"})", QDate(2024, 12, 31)},
        {R"({"$date":"20241231T2359Z"})", QDate(2024, 12, 31)},
    };
    for (const DateCase& c : dates)
        EXPECT_EQ(zuvDecode(parsed(c.json)).date(), c.date) << c.json;

    // The second member makes this an ordinary record, so the plain 5 is not refused as a
    // malformed $number, while x is still decoded as a tagged number.
    const ZuvValue two = zuvDecode(parsed(R"({"$number":5,"x":{"$number":"1"}})"));
    ASSERT_TRUE(two.isRecord());
    EXPECT_EQ(two.record()->size(), 2);
    EXPECT_EQ(two.record()->find(u"$number")->number(), ZuvNumber::fromInt(5));
    EXPECT_EQ(two.record()->find(u"x")->number(), ZuvNumber::fromInt(1));

    EXPECT_EQ(zuvDecode(parsed("2.5")).number(), ZuvNumber::parse(u"2.5"));
    // A whole JSON number goes through fromInt, hence no decimals.
    EXPECT_EQ(zuvDecode(parsed("100")).number().decimals(), 0);
    EXPECT_TRUE(zuvDecode(parsed("{}")).isRecord());
    EXPECT_TRUE(zuvDecode(parsed("[]")).isArray());
}

TEST(ZuvCodec, RefusesMalformedTags)
{
    struct Case { const char* json; const char* message; };
    // "1,5" is a string and fails only in ZuvNumber::parse, whose message is passed on. 31.12.2024
    // misses the date pattern, while 2024-02-30 fits it and fails as a calendar date. The last
    // case throws from inside an array.
    const Case cases[] = {
        {R"({"$number":5})", "Neispravan $number: očekivan tekst"},
        {R"({"$number":null})", "Neispravan $number: očekivan tekst"},
        {R"({"$number":"1,5"})", "Neispravan broj: 1,5"},
        {R"({"$number":"1e2000"})", "Preveliki decimalni eksponent"},
        {R"({"$date":5})", "Neispravan $date: očekivan tekst ili null"},
        {R"({"$date":"31.12.2024"})", "Neispravan datum: 31.12.2024"},
        {R"({"$date":"2024-02-30"})", "Neispravan datum: 2024-02-30"},
        {R"([{"$date":"2024-1-1"}])", "Neispravan datum: 2024-1-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { zuvDecode(parsed(c.json)); }), QString::fromUtf8(c.message)) << c.json;
}

TEST(ZuvCodec, RoundTripKeepsValues)
{
    // -3.25 has no trailing zero to lose. The empty date and nil are both here because they must
    // come back as different kinds, though each involves a JSON null.
    const ZuvValue value = zuvNewArray({ZuvNumber::parse(u"-3.25"), QDate(1999, 1, 2), kZuvEmptyDate, ZuvValue(),
                                        zuvNewRecord({{QStringLiteral("NAZIV"), QStringLiteral("x")}})});
    const ZuvValue back = zuvDecode(zuvEncode(value));
    const ZuvList& items = back.array()->items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].number(), ZuvNumber::parse(u"-3.25"));
    EXPECT_EQ(items[1].date(), QDate(1999, 1, 2));
    EXPECT_TRUE(items[2].isEmptyDate());
    EXPECT_TRUE(items[3].isNil());
    EXPECT_EQ(items[4].record()->find(u"NAZIV")->text(), QStringLiteral("x"));
}

} // namespace
} // namespace zuv
