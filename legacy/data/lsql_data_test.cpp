/*
 * Tests the in-memory filter on fixed rows, then the data source on a small SQLite file. The
 * fixture joins a database, a schema text and a shared table map, and source() builds a data
 * source over them. Query counts show when rows come from memory, and errorOf yields the message
 * of a refusal for comparison.
 */
#include "legacy/data/lsql_data.h"

#include "legacy/data/data_test_support.h"
#include "legacy/data/sqlite_test_database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

ZuvRecord rec(std::vector<ZuvRecordData::Field> f)
{
    return zuvNewRecord(std::move(f));
}

// The display texts of one field in row order. The field must be present in every row, since the
// result of find is dereferenced unchecked.
QStringList column(const std::vector<ZuvRecord>& rows, const char16_t* field)
{
    QStringList out;
    for (const ZuvRecord& r : rows)
        out.append(zuvDisplayText(*r->find(field)));
    return out;
}

// K and N hold the same figures as text and as number, so sorting by one or the other shows which
// comparison ran. The middle row has a nil date, and "Alfa" and "a.b" differ in the case of their
// first letter.
const std::vector<ZuvRecord> kRows{
    rec({{QStringLiteral("NAZIV"), QStringLiteral("Alfa")}, {QStringLiteral("K"), QStringLiteral("10")},
         {QStringLiteral("N"), ZuvNumber::fromInt(10)}, {QStringLiteral("DATUM"), QDate(2024, 1, 5)}}),
    rec({{QStringLiteral("NAZIV"), QStringLiteral("a.b")}, {QStringLiteral("K"), QStringLiteral("9")},
         {QStringLiteral("N"), ZuvNumber::fromInt(9)}, {QStringLiteral("DATUM"), ZuvValue()}}),
    rec({{QStringLiteral("NAZIV"), QStringLiteral("Beta")}, {QStringLiteral("K"), QStringLiteral("100")},
         {QStringLiteral("N"), ZuvNumber::fromInt(100)}, {QStringLiteral("DATUM"), QDate(2024, 2, 1)}}),
};

TEST(FilterLsqlRows, ConditionsAndLike)
{
    struct Case { const char* field; ZuvValue value; const char* names; };
    // With DATUM>= 6 January, Alfa (5 January) and the nil date drop out and Beta stays. "a_b"
    // finds "a.b" because "_" takes any character, while "Alf." finds nothing because a dot stands
    // for itself.
    const Case cases[] = {
        {"DATUM>=", QDate(2024, 1, 6), "Beta"},
        {"naziv LIKE", QStringLiteral("A%"), "Alfa"},
        {"NAZIV LIKE", QStringLiteral("a%"), "a.b"},
        {"NAZIV like", QStringLiteral("a_b"), "a.b"},
        {"NAZIV LIKE", QStringLiteral("a.%"), "a.b"},
        {"NAZIV LIKE", QStringLiteral("Alf."), ""},
        {"N <>", ZuvNumber::fromInt(9), "Alfa,Beta"},
        {"N", ZuvNumber::fromInt(9), "a.b"},
    };
    for (const Case& c : cases) {
        const auto rows = filterLsqlRows(kRows, {{QString::fromLatin1(c.field), c.value}}, {});
        EXPECT_EQ(column(rows, u"NAZIV").join(u','), QString::fromLatin1(c.names)) << c.field;
    }
}

TEST(FilterLsqlRows, SortsTextsAsTextNumbersByValueAndNilFirst)
{
    EXPECT_EQ(column(filterLsqlRows(kRows, {}, {QStringLiteral("K")}), u"K").join(u','), QStringLiteral("10,100,9"));
    // The blanks around the name and its small letter are accepted in an order item.
    EXPECT_EQ(column(filterLsqlRows(kRows, {}, {QStringLiteral(" n ")}), u"K").join(u','), QStringLiteral("9,10,100"));
    EXPECT_EQ(column(filterLsqlRows(kRows, {}, {QStringLiteral("DATUM")}), u"NAZIV").join(u','),
              QStringLiteral("a.b,Alfa,Beta"));
    // Descending order flips the sign of each comparison, so the nil date moves from first to
    // last.
    EXPECT_EQ(column(filterLsqlRows(kRows, {}, {QStringLiteral("datum desc")}), u"NAZIV").join(u','),
              QStringLiteral("Beta,Alfa,a.b"));
}

TEST(FilterLsqlRows, RefusesBadConditionsMissingFieldsAndBadOrder)
{
    EXPECT_EQ(errorOf([] { filterLsqlRows(kRows, {{QStringLiteral("A B"), 1}}, {}); }),
              QStringLiteral("USE_LSQL: nepodržan uslov"));
    EXPECT_EQ(errorOf([] { filterLsqlRows(kRows, {{QStringLiteral("NEMA"), 1}}, {}); }),
              QStringLiteral("USE_LSQL: nedostaje polje NEMA"));
    // The same unknown field as above, but without rows it is never looked up, so the result is
    // simply empty.
    EXPECT_TRUE(filterLsqlRows({}, {{QStringLiteral("NEMA"), 1}}, {}).empty());
    EXPECT_EQ(errorOf([] { filterLsqlRows(kRows, {}, {QStringLiteral("NAZIV DESCENDING")}); }),
              QStringLiteral("USE_LSQL: nepodržan redosled"));
    // The value 1 is a number, so the text "Alfa" of the first row has to be parsed as one and
    // fails.
    EXPECT_EQ(errorOf([] { filterLsqlRows(kRows, {{QStringLiteral("NAZIV >"), 1}}, {}); }),
              QStringLiteral("Neispravan broj: Alfa"));
}

class LsqlDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<test::SqliteTestDatabase>(dir.filePath(QStringLiteral("local.db")));
        // The price is stored as text and raw_json is left out of the schema below, so the tests
        // can see both the conversion and the dropped column. These statements run through exec
        // and do not add to the query count.
        db->exec(QStringLiteral("CREATE TABLE s_roba(sifra TEXT, cena TEXT, raw_json TEXT);"
                                "INSERT INTO s_roba VALUES('1','2.50','{}'),('2','','{}');"
                                "CREATE TABLE erac(id TEXT, status TEXT, auto TEXT, raw_json TEXT);"
                                "INSERT INTO erac VALUES('A','30','1','{\"id\":\"X\",\"pib\":\"123\"}');"));
        // s_pp is described here but has no table in the database, which separates "not
        // synchronised" from "unknown table".
        schema = ZuvSchema::fromText(QStringLiteral(
            "[TABLE]\nTABLE=s_roba\nSTRUC={{\"SIFRA\",\"C\",6,0},{\"CENA\",\"N\",12,2}}\n"
            "[TABLE]\nTABLE=erac\nSTRUC={{\"ID\",\"C\",20,0},{\"STATUS\",\"C\",2,0},{\"AUTO\",\"N\",10,0}}\n"
            "[TABLE]\nTABLE=s_pp\nSTRUC={{\"SIFRA\",\"C\",6,0}}\n"));
        preloaded = std::make_shared<ZuvPreloadedTables>();
    }

    ZuvLsqlData source() { return ZuvLsqlData(*db, QStringLiteral("F1"), QStringLiteral("2025"), schema, preloaded); }

    // Declared before db, so it is destroyed after it: the database file is closed before its
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<test::SqliteTestDatabase> db;
    std::shared_ptr<const ZuvSchema> schema;
    std::shared_ptr<ZuvPreloadedTables> preloaded;
};

TEST_F(LsqlDataTest, ReadsASynchronisedTableOnceAndSharesIt)
{
    ZuvLsqlData lsql = source();
    const auto rows = lsql.select(QStringLiteral("S_ROBA"), {{QStringLiteral("CENA >"), ZuvNumber::fromInt(1)}}, {});
    ASSERT_EQ(rows.size(), 1u);
    // The stored text '2.50' arrives as the number 2.5 because the schema gives CENA the type N.
    // The row with the empty price does not pass the condition.
    EXPECT_EQ(rows[0]->find(u"CENA")->number(), ZuvNumber::parse(u"2.5"));
    EXPECT_FALSE(rows[0]->contains(u"RAW_JSON"));
    const int after = db->queries;
    // The small-letter name must hit the cache entry that select made under S_ROBA, so the count
    // stays as it was.
    EXPECT_EQ(lsql.dictionary(QStringLiteral("s_roba")).size(), 2u);
    EXPECT_EQ(db->queries, after);
    EXPECT_TRUE(preloaded->contains(QStringLiteral("s_roba")));
}

TEST_F(LsqlDataTest, PreloadedTablesNeedNoQuery)
{
    // The map key is in small letters, as load looks it up. The field name is too, yet the row is
    // read as SIFRA afterwards because the schema shapes preloaded rows as well.
    preloaded->insert(QStringLiteral("s_pp"), {zuvNewRecord({{QStringLiteral("sifra"), QStringLiteral("7")}})});
    ZuvLsqlData lsql = source();
    const auto rows = lsql.dictionary(QStringLiteral("S_PP"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->find(u"SIFRA")->text(), QStringLiteral("7"));
    EXPECT_EQ(db->queries, 0);
}

TEST_F(LsqlDataTest, RegistersComeThroughTheCmdTables)
{
    ZuvLsqlData lsql = source();
    const auto rows = lsql.dictionary(QStringLiteral("ERAC"));
    ASSERT_EQ(rows.size(), 1u);
    // The id column holds A and the JSON holds X, so the column wins. PIB exists only in the JSON
    // and still reaches the record.
    EXPECT_EQ(rows[0]->find(u"ID")->text(), QStringLiteral("A"));
    EXPECT_EQ(rows[0]->find(u"PIB")->text(), QStringLiteral("123"));
    EXPECT_EQ(rows[0]->find(u"AUTO")->number(), ZuvNumber::fromInt(1));
}

TEST_F(LsqlDataTest, Refusals)
{
    ZuvLsqlData lsql = source();
    EXPECT_EQ(errorOf([&] { lsql.dictionary(QStringLiteral("S_PP")); }),
              QStringLiteral("USE_LSQL: tabela S_PP nije lokalno sinhronizovana"));
    EXPECT_EQ(errorOf([&] { lsql.dictionary(QStringLiteral("NEMA")); }),
              QStringLiteral("USE_LSQL: nepoznata lokalna tabela NEMA"));
    EXPECT_EQ(errorOf([&] { lsql.emptyRecord(QStringLiteral("nema")); }),
              QStringLiteral("USE_LSQL: nedostaje opis polja nema"));
    // Two fields, as in the schema; the raw_json column of the table does not count.
    EXPECT_EQ(lsql.emptyRecord(QStringLiteral("S_ROBA"))->size(), 2);

    // Must run before S_ROBA is loaded below. Both sources share one map, and once the table is in
    // it the second source would get the rows without the check for firm and year.
    ZuvLsqlData other(*db, QStringLiteral("F2"), QStringLiteral("2025"), schema, preloaded);
    EXPECT_EQ(errorOf([&] { other.dictionary(QStringLiteral("S_ROBA")); }),
              QStringLiteral("USE_LSQL: lokalna baza nije otvorena za firmu/godinu"));

    // Fills the cache first, to show that the changed identity is refused even for rows already in
    // memory.
    lsql.dictionary(QStringLiteral("S_ROBA"));
    db->identity = QStringLiteral("other");
    EXPECT_EQ(errorOf([&] { lsql.dictionary(QStringLiteral("S_ROBA")); }),
              QStringLiteral("USE_LSQL: promenjena registracija, firma ili godina"));
}

} // namespace
} // namespace zuv
