/*
 * Checks the schema against a small INI text with one table that has a field of each kind under
 * test. The helpers parse that text anew for each value, so no test depends on another. The cases
 * cover single values, whole rows, the blank record and the error for a bad INI.
 */
#include "legacy/data/zuv_schema.h"

#include "legacy/data/data_test_support.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

// The table name is in lower case to show that lookups ignore case, and VREME has type T, which
// the schema leaves out.
const char kIni[] = "[TABLE]\nTABLE=s_roba\nSTRUC={{\"SIFRA\",\"C\",6,0},{\"CENA\",\"N\",12,2},{\"DATUM\",\"D\",8,0},"
                    "{\"AKT\",\"L\",1,0},{\"OPIS\",\"M\",10,0},{\"VREME\",\"T\",8,0}}\n";

std::shared_ptr<const ZuvSchema> schema()
{
    return ZuvSchema::fromText(QString::fromLatin1(kIni));
}

// Goes through convert() directly, so the field name must be given in upper case.
ZuvValue converted(const char* field, const ZuvValue& v)
{
    return schema()->convert(QStringLiteral("S_ROBA"), QString::fromLatin1(field), v);
}

TEST(ZuvSchema, ConvertsServerValuesByFieldType)
{
    EXPECT_TRUE(converted("AKT", QStringLiteral("t")).logical());
    EXPECT_TRUE(converted("AKT", QStringLiteral(".t.")).logical());
    // Numbers compare by value, so 1.0 equals the integer 1 and counts as true.
    EXPECT_TRUE(converted("AKT", ZuvNumber::parse(u"1.0")).logical());
    EXPECT_FALSE(converted("AKT", QStringLiteral("Y")).logical());
    EXPECT_EQ(converted("CENA", QStringLiteral(" ")).number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(converted("CENA", ZuvValue()).number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(converted("CENA", QStringLiteral("12.50")).number(), ZuvNumber::parse(u"12.5"));
    EXPECT_TRUE(converted("DATUM", QStringLiteral("0000-00-00")).isNil());
    EXPECT_TRUE(converted("DATUM", QStringLiteral("  ")).isNil());
    EXPECT_EQ(converted("DATUM", QStringLiteral("31.12.2024")).date(), QDate(2024, 12, 31));
    EXPECT_EQ(converted("DATUM", QStringLiteral("2024-12-31T10:00:00")).date(), QDate(2024, 12, 31));
    // Slashes fit neither date pattern; the message carries the table, the field and the text as
    // given.
    EXPECT_EQ(errorOf([] { converted("DATUM", QStringLiteral("2024/12/31")); }),
              QStringLiteral("Neispravan datum u S_ROBA.DATUM: 2024/12/31"));
    // A C field does not turn a number into text.
    EXPECT_EQ(converted("SIFRA", ZuvNumber::fromInt(5)).number(), ZuvNumber::fromInt(5));
    // An unknown table leaves even a non-numeric text alone, although CENA is numeric in S_ROBA.
    EXPECT_EQ(schema()->convert(QStringLiteral("NEMA"), QStringLiteral("CENA"), QStringLiteral("x")).text(),
              QStringLiteral("x"));
}

TEST(ZuvSchema, RowsLeaveRawJsonOutAndUpperCaseNames)
{
    const ZuvRecord raw = zuvNewRecord({{QStringLiteral("sifra"), QStringLiteral("1")},
                                        {QStringLiteral("RAW_JSON"), QStringLiteral("{}")},
                                        {QStringLiteral("cena"), QStringLiteral("3")},
                                        {QStringLiteral("extra"), true}});
    const ZuvRecord row = schema()->row(QStringLiteral("s_roba"), raw);
    // Four members go in and three come out: RAW_JSON is dropped, while the unknown EXTRA stays
    // with its value unconverted.
    ASSERT_EQ(row->size(), 3);
    EXPECT_EQ(row->fields()[0].first, QStringLiteral("SIFRA"));
    EXPECT_EQ(row->find(u"CENA")->number(), ZuvNumber::fromInt(3));
    EXPECT_TRUE(row->find(u"EXTRA")->logical());
    EXPECT_FALSE(row->contains(u"RAW_JSON"));
}

TEST(ZuvSchema, EmptyRecordOfAKnownTable)
{
    const auto empty = schema()->empty(QStringLiteral("S_ROBA"));
    ASSERT_TRUE(empty.has_value());
    const auto& f = (*empty)->fields();
    ASSERT_EQ(f.size(), 5u); // the T field has no legacy type here
    // SIFRA is six wide, hence six blanks.
    EXPECT_EQ(f[0].second.text(), QStringLiteral("      "));
    EXPECT_EQ(f[1].second.number(), ZuvNumber::fromInt(0));
    EXPECT_TRUE(f[2].second.isNil());
    EXPECT_FALSE(f[3].second.logical());
    EXPECT_EQ(f[4].second.text(), QString());
    EXPECT_FALSE(schema()->empty(QStringLiteral("X")).has_value());
}

// The parser's own message must arrive unchanged as a ZuvError, with the table name in the case
// the INI gives it.
TEST(ZuvSchema, BadIndexOfTheIniIsALegacyError)
{
    EXPECT_EQ(errorOf([] {
                  ZuvSchema::fromText(QStringLiteral("[TABLE]\nTABLE=t\nSTRUC={{\"A\",\"C\",1,0}}\nINDEX={\"b\"}\n"));
              }),
              QStringLiteral("Nepodržan indeks za tabelu t: b"));
}

} // namespace
} // namespace zuv
