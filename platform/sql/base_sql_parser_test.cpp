/*
 * Pins down how BaseSqlParser turns BASE_SQL.INI text into table definitions, one rule or group of
 * related rules per test. Each test feeds a small text to parse and looks up the result through
 * TableDefs, checking fields, indexes and table order. Irregular input is expected to be skipped,
 * with one exception: an index on an unknown or malformed field throws. The tests share no
 * changing state, so they can run in any order.
 */
#include "platform/sql/base_sql_parser.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Covers CRLF line ends, a structure split over two lines, and an index entry whose quotes hold
// two field names. That entry must come out as one index of two fields, not as two indexes.
const char kArtikli[] =
    "[TABLE]\r\n"
    "TABLE=ARTIKLI\r\n"
    "STRUC={{\"SIFRA\",\"C\",13,0},{\"NAZIV\",\"C\",40,0},\r\n"
    "{\"CENA\",\"N\",15,2}}\r\n"
    "INDEX={\"sifra\",\"naziv,sifra\"}\r\n";

TEST(BaseSqlParser, ReadsFieldsAndIndexesOfATable)
{
    const TableDefs tables = BaseSqlParser::parse(QString::fromLatin1(kArtikli));
    ASSERT_EQ(tables.size(), 1);
    const TableDef* t = tables.find(QStringLiteral("ARTIKLI"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, QStringLiteral("artikli"));
    const QList<FieldDef> expected{{QStringLiteral("sifra"), QStringLiteral("C"), 13, 0},
                                   {QStringLiteral("naziv"), QStringLiteral("C"), 40, 0},
                                   {QStringLiteral("cena"), QStringLiteral("N"), 15, 2}};
    EXPECT_EQ(t->fields, expected);
    const QList<QStringList> indexes{{QStringLiteral("sifra")},
                                     {QStringLiteral("naziv"), QStringLiteral("sifra")}};
    EXPECT_EQ(t->indexes, indexes);
    EXPECT_EQ(t->firstIndexFields(), QStringList{QStringLiteral("sifra")});
    EXPECT_FALSE(t->hasDtLast());
}

// Only the upper-case marker starts a new piece. With lower-case markers both structures land in
// one piece: its fields add up to x and y, and the last TABLE line gives the name b, so no table a
// appears.
TEST(BaseSqlParser, LowerCaseMarkersMakeOnePieceNamedByTheLastTable)
{
    const TableDefs tables = BaseSqlParser::parse(QStringLiteral(
        "[table]\nTABLE=A\nSTRUC={{\"X\",\"C\",1,0}}\n[table]\nTABLE=B\nSTRUC={{\"Y\",\"N\",5,0}}\n"));
    ASSERT_EQ(tables.names(), QStringList{QStringLiteral("b")});
    const TableDef* b = tables.find(QStringLiteral("b"));
    // ASSERT rather than EXPECT, because the indexing below would run out of range on a shorter
    // list.
    ASSERT_EQ(b->fields.size(), 2);
    EXPECT_EQ(b->fields[0].name, QStringLiteral("x"));
    EXPECT_EQ(b->fields[1].name, QStringLiteral("y"));
}

// In T the INDEX line ends the structure, so C after it is no field, and Z is skipped as part of a
// comment line. In the second piece TABLE=V both ends the structure and replaces the name U, which
// leaves v with the single field a.
TEST(BaseSqlParser, StructureContinuesOverBlankAndCommentLinesUntilIndexOrTable)
{
    const TableDefs tables = BaseSqlParser::parse(QStringLiteral(
        "[TABLE]\nTABLE=T\nSTRUC={{\"A\",\"C\",1,0},\n\n# note {\"Z\",\"C\",1,0}\n// x\n{\"B\",\"C\",2,0},\n"
        "INDEX={\"a\"}\n{\"C\",\"C\",3,0}}\n"
        "[TABLE]\nTABLE=U\nSTRUC={{\"A\",\"C\",1,0}\nTABLE=V\n{\"B\",\"C\",2,0}}\n"));
    const TableDef* t = tables.find(QStringLiteral("t"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->fields.size(), 2);
    EXPECT_EQ(t->fields[1].name, QStringLiteral("b"));
    EXPECT_FALSE(tables.contains(QStringLiteral("u")));
    const TableDef* v = tables.find(QStringLiteral("v"));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->fields.size(), 1);
    EXPECT_EQ(v->fields[0].name, QStringLiteral("a"));
}

// An entry needs a name and a type: ONLY and the entry with an empty name are dropped, while A
// without numbers gets 0 and 0. A comma inside quotes does not split, the decimals x read as 0,
// and the fifth value 9 is ignored.
TEST(BaseSqlParser, ShortEntriesAndQuotedCommas)
{
    const TableDefs tables = BaseSqlParser::parse(QStringLiteral(
        "[TABLE]\nTABLE=T\nSTRUC={{\"A\",\"C\"},{\"ONLY\"},{\"X,Y\",\"C\",4,x},{,\"C\",1,0},{\"B\", \"n\", 7 , 2, 9}}\n"));
    const TableDef* t = tables.find(QStringLiteral("t"));
    ASSERT_NE(t, nullptr);
    const QList<FieldDef> expected{{QStringLiteral("a"), QStringLiteral("C"), 0, 0},
                                   {QStringLiteral("x,y"), QStringLiteral("C"), 4, 0},
                                   {QStringLiteral("b"), QStringLiteral("N"), 7, 2}};
    EXPECT_EQ(t->fields, expected);
}

// The message names the table in lower case and quotes the whole index entry, not just the field
// at fault. The name auto gets no exemption when the table has no such field.
TEST(BaseSqlParser, UnknownIndexFieldFailsTheWholeParse)
{
    struct Case { const char* index; const char* message; };
    const Case cases[] = {
        {"\"sifra,nema\"", "Nepodržan indeks za tabelu t: sifra,nema"},
        {"\"si fra\"", "Nepodržan indeks za tabelu t: si fra"},
        {"\"auto\"", "Nepodržan indeks za tabelu t: auto"},
    };
    for (const Case& c : cases) {
        // The first table is well formed, so the exception shows that one bad index discards the
        // good tables too.
        const QString text = QStringLiteral("[TABLE]\nTABLE=ok\nSTRUC={{\"A\",\"C\",1,0}}\n[TABLE]\nTABLE=T\n"
                                            "STRUC={{\"SIFRA\",\"C\",1,0}}\nINDEX={")
                             + QString::fromUtf8(c.index) + QStringLiteral("}\n");
        try {
            BaseSqlParser::parse(text);
            ADD_FAILURE() << c.index;
        } catch (const BaseSqlFormatError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// The empty entry still counts, which makes four indexes. The key search passes over the empty
// one, auto, and broj,auto, and stops at the fourth, broj. The second INDEX line names an unknown
// field yet does not throw, so only the first is used.
TEST(BaseSqlParser, AutoIndexPassesWithAnAutoFieldButIsNotThePrimaryKey)
{
    const TableDefs tables = BaseSqlParser::parse(QStringLiteral(
        "[TABLE]\nTABLE=T\nSTRUC={{\"AUTO\",\"N\",10,0},{\"BROJ\",\"C\",5,0}}\n"
        "INDEX={\"\",\"auto\",\"broj,auto\",\"broj\"}\nINDEX={\"nema\"}\n"));
    const TableDef* t = tables.find(QStringLiteral("t"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->indexes.size(), 4);
    EXPECT_EQ(t->firstIndexFields(), QStringList{QStringLiteral("broj")});
}

// A name before the first marker belongs to no piece. NOSTRUC has an index on a field it lacks,
// but without a structure it is dropped before that can fail.
TEST(BaseSqlParser, PiecesWithoutNameOrStructureGiveNoTable)
{
    const TableDefs tables = BaseSqlParser::parse(QStringLiteral(
        "TABLE=pre\n[TABLE]\nTABLE=NOSTRUC\nINDEX={\"a\"}\n[TABLE]\nSTRUC={{\"A\",\"C\",1,0}}\n"));
    EXPECT_TRUE(tables.isEmpty());
    EXPECT_TRUE(BaseSqlParser::parse(QString()).isEmpty());
    EXPECT_TRUE(BaseSqlParser::parse(QStringLiteral("[ZUV]\nkey=value\n")).isEmpty());
}

// A blank before the equals sign makes the line no key at all, so the second piece stays nameless
// and gives no table.
TEST(BaseSqlParser, KeysNeedNoBlankBeforeTheEqualsSignAndAnyCase)
{
    const TableDefs tables = BaseSqlParser::parse(QStringLiteral(
        "[TABLE]\ntable=Erac\nstruc={{\"DT_LAST\",\"C\",19,0}}\n[TABLE]\nTABLE =x\nSTRUC={{\"A\",\"C\",1,0}}\n"));
    EXPECT_EQ(tables.names(), QStringList{QStringLiteral("erac")});
    EXPECT_TRUE(tables.find(QStringLiteral("ERAC"))->hasDtLast());
}

TEST(BaseSqlParser, LaterDefinitionReplacesEarlierInPlace)
{
    const TableDefs tables = BaseSqlParser::parse(QStringLiteral(
        "[TABLE]\nTABLE=a\nSTRUC={{\"X\",\"C\",1,0}}\n[TABLE]\nTABLE=b\nSTRUC={{\"X\",\"C\",1,0}}\n"
        "[TABLE]\nTABLE=A\nSTRUC={{\"Y\",\"C\",2,0}}\n"));
    // The inner parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(tables.names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(tables.find(QStringLiteral("a"))->fields[0].name, QStringLiteral("y"));
}

} // namespace
} // namespace zuv
