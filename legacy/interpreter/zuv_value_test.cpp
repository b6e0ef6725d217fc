#include "legacy/interpreter/zuv_value.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

ZuvValue num(const char* text)
{
    return ZuvValue(ZuvNumber::parse(QString::fromLatin1(text)));
}

TEST(ZuvValueTest, TruthFollowsKinds)
{
    EXPECT_FALSE(zuvTruth(ZuvValue()));
    EXPECT_FALSE(zuvTruth(ZuvValue(kZuvEmptyDate)));
    EXPECT_FALSE(zuvTruth(ZuvValue(false)));
    EXPECT_FALSE(zuvTruth(num("0.000")));
    EXPECT_FALSE(zuvTruth(ZuvValue(QString())));
    EXPECT_FALSE(zuvTruth(ZuvValue(zuvNewArray())));
    EXPECT_TRUE(zuvTruth(ZuvValue(u"  ")));
    EXPECT_TRUE(zuvTruth(ZuvValue(QDate(1900, 1, 1))));
    EXPECT_TRUE(zuvTruth(ZuvValue(zuvNewRecord())));
}

TEST(ZuvValueTest, BlankTextIsTrueButEmpty)
{
    EXPECT_TRUE(zuvEmpty(ZuvValue(u" \t\n")));
    EXPECT_FALSE(zuvEmpty(ZuvValue(u" x")));
    EXPECT_TRUE(zuvEmpty(ZuvValue(zuvNewArray())));
}

TEST(ZuvValueTest, TypeLetters)
{
    EXPECT_EQ(zuvType(ZuvValue()), "U");
    EXPECT_EQ(zuvType(ZuvValue(true)), "L");
    EXPECT_EQ(zuvType(num("1")), "N");
    EXPECT_EQ(zuvType(ZuvValue(u"a")), "C");
    EXPECT_EQ(zuvType(ZuvValue(zuvNewArray())), "A");
    EXPECT_EQ(zuvType(ZuvValue(kZuvEmptyDate)), "D");
    EXPECT_EQ(zuvType(ZuvValue(QDate(2024, 1, 1))), "D");
    EXPECT_EQ(zuvType(ZuvValue(zuvNewRecord())), "O");
    EXPECT_EQ(zuvType(ZuvValue(std::make_shared<ZuvReference>())), "O");
}

TEST(ZuvValueTest, CoercionMessages)
{
    try {
        zuvNumber(ZuvValue(u"12"));
        FAIL();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Očekivan broj, dobijeno 12"));
    }
    try {
        zuvInteger(num("2.5"));
        FAIL();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Očekivan ceo broj"));
    }
    EXPECT_EQ(zuvInteger(num("2.0")), 2);
    try {
        zuvNumberFrom(ZuvValue(true));
        FAIL();
    } catch (const ZuvNumberError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Očekivan broj: true"));
    }
}

TEST(ZuvValueTest, NormalizeUpperCasesKeysLaterWins)
{
    ZuvRecord record = zuvNewRecord({{QStringLiteral("a"), num("1")}, {QStringLiteral("A"), num("2")}});
    ZuvValue normal = zuvNormalize(ZuvValue(record));
    ASSERT_TRUE(normal.isRecord());
    ASSERT_EQ(normal.record()->size(), 1);
    EXPECT_EQ(*normal.record()->find(u"A"), num("2"));
    EXPECT_EQ(record->size(), 2); // the input is untouched
}

TEST(ZuvValueTest, EqualityByKindAndIdentity)
{
    EXPECT_EQ(num("1.50"), num("1.5"));
    EXPECT_NE(ZuvValue(u"5"), num("5"));
    EXPECT_EQ(ZuvValue(), ZuvValue());
    EXPECT_EQ(ZuvValue(kZuvEmptyDate), ZuvValue(QDate()));
    EXPECT_NE(ZuvValue(kZuvEmptyDate), ZuvValue(QDate(2024, 1, 1)));
    EXPECT_NE(ZuvValue(zuvNewArray()), ZuvValue(zuvNewArray()));
    EXPECT_EQ(qHash(ZuvValue(kZuvEmptyDate)), kZuvEmptyDateHash);
}

TEST(ZuvValueTest, ArraysAreSharedByReference)
{
    ZuvValue a(zuvNewArray({num("1")}));
    ZuvValue b = a;
    b.array()->items.push_back(num("2"));
    EXPECT_EQ(a.array()->items.size(), 2u);
}

TEST(ZuvValueTest, DisplayTexts)
{
    EXPECT_EQ(zuvDisplayText(ZuvValue()), "null");
    EXPECT_EQ(zuvDisplayText(ZuvValue(true)), "true");
    EXPECT_EQ(zuvDisplayText(ZuvValue(QDate(2024, 1, 31))), "2024-01-31 00:00:00.000");
    EXPECT_EQ(zuvDisplayText(ZuvValue(zuvNewArray({num("1"), ZuvValue(u"a")}))), "[1, a]");
    EXPECT_EQ(zuvDisplayText(ZuvValue(zuvNewRecord({{QStringLiteral("A"), num("1")}}))), "{A: 1}");
}

TEST(ZuvValueTest, HostValuesBecomeLegacyValues)
{
    EXPECT_EQ(ZuvValue::fromVariant(QVariant(5)), num("5"));
    EXPECT_EQ(ZuvValue::fromVariant(QVariant(0.1)), num("0.1"));
    ZuvValue map = ZuvValue::fromVariant(QVariantMap{{QStringLiteral("firma"), 7}});
    ASSERT_TRUE(map.isRecord());
    EXPECT_EQ(*map.record()->find(u"FIRMA"), num("7"));
}

} // namespace
