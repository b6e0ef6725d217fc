/*
 * Checks the filter, the status texts and the register reading apart from each other. The first
 * two run on records built in memory; the last fills zeva_cache in a SQLite file, reads it through
 * ZuvCmdLocalTables, then changes the test database's identity to see the read refused.
 */
#include "legacy/data/zuv_cmd_local_tables.h"

#include "legacy/data/data_test_support.h"
#include "legacy/data/sqlite_test_database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

// Builds the two-item array that filterLocalDocumentRows takes as one condition.
ZuvValue pair(const char* field, ZuvValue v)
{
    return zuvNewArray({QString::fromLatin1(field), std::move(v)});
}

ZuvRecord rec(std::vector<ZuvRecordData::Field> f)
{
    return zuvNewRecord(std::move(f));
}

// Needs a text ID in each row, since the found value is read without a null check.
QStringList ids(const std::vector<ZuvRecord>& rows)
{
    QStringList out;
    for (const ZuvRecord& r : rows)
        out.append(r->find(u"ID")->text());
    return out;
}

// AUTO holds the texts 9 and 10 so that number and text order differ: as text, "10" would come
// before "9".
const std::vector<ZuvRecord> kRows{
    rec({{QStringLiteral("ID"), QStringLiteral("a")}, {QStringLiteral("AUTO"), QStringLiteral("9")},
         {QStringLiteral("BOX"), QStringLiteral("IN")}}),
    rec({{QStringLiteral("ID"), QStringLiteral("b")}, {QStringLiteral("AUTO"), QStringLiteral("10")},
         {QStringLiteral("BOX"), QStringLiteral("OUT")}}),
};

TEST(FilterLocalDocumentRows, ConditionsAndOrder)
{
    EXPECT_EQ(ids(filterLocalDocumentRows(kRows, QStringLiteral("b"), ZuvValue())), QStringList{QStringLiteral("b")});
    EXPECT_EQ(ids(filterLocalDocumentRows(kRows, zuvNewArray({QStringLiteral("ESERV=ESERV")}), ZuvValue())).size(), 2);
    // Lower-case "box" finds BOX because the filter upper-cases the names in conditions.
    EXPECT_EQ(ids(filterLocalDocumentRows(kRows, zuvNewArray({pair("box", QStringLiteral("IN"))}), ZuvValue())),
              QStringList{QStringLiteral("a")});
    EXPECT_EQ(ids(filterLocalDocumentRows(kRows, zuvNewArray(), QStringLiteral("AUTO DESC"))),
              (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(ids(filterLocalDocumentRows(kRows, zuvNewArray(), QStringLiteral("auto"))),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Two blanks before DESC fall outside the accepted form.
    EXPECT_EQ(errorOf([] { filterLocalDocumentRows(kRows, zuvNewArray(), QStringLiteral("AUTO  DESC")); }),
              QStringLiteral("Nepodržan lokalni redosled"));
    // A field name cannot start with a digit.
    EXPECT_EQ(errorOf([] { filterLocalDocumentRows(kRows, zuvNewArray({pair("1X", 1)}), ZuvValue()); }),
              QStringLiteral("Neispravan uslov lokalne CMD tabele"));
}

TEST(LocalEracStatus, LatestStampWins)
{
    // Joins slot 4, the code, and slot 16, its text, so that one comparison covers both.
    const auto status = [](std::vector<ZuvRecordData::Field> f) {
        const ZuvValue status = localEracStatus(rec(std::move(f)));
        const ZuvList& items = status.array()->items;
        return items[4].text() + u' ' + items[16].text();
    };
    EXPECT_EQ(status({{QStringLiteral("ST_30"), QStringLiteral("2024-01-05")},
                      {QStringLiteral("ST_50"), QStringLiteral("2024-01-07")}}),
              QStringLiteral("50 Odobren"));
    // On equal stamps 45 is visited after 40 and takes over.
    EXPECT_EQ(status({{QStringLiteral("ST_40"), QStringLiteral("2024-01-05")},
                      {QStringLiteral("ST_45"), QStringLiteral("2024-01-05")}}),
              QStringLiteral("45 Opozvan"));
    // No stamps, so STATUS supplies the code, and 10 has no text of its own.
    EXPECT_EQ(status({{QStringLiteral("STATUS"), QStringLiteral("10")}}), QStringLiteral("10 U pripremi"));
    const ZuvValue empty = localEracStatus(nullptr);
    const ZuvList& none = empty.array()->items;
    ASSERT_EQ(none.size(), 20u);
    EXPECT_EQ(none[0].text(), QString());
    // Slots 0 and 19 are the two ends of the list, which shows that the columns keep their places.
    const ZuvValue some = localEracStatus(rec({{QStringLiteral("BOX"), QStringLiteral("IN")},
                                               {QStringLiteral("ESERV"), QStringLiteral("E")}}));
    const ZuvList& full = some.array()->items;
    EXPECT_EQ(full[0].text(), QStringLiteral("IN"));
    EXPECT_EQ(full[19].text(), QStringLiteral("E"));
}

TEST(ZuvCmdLocalTables, ReadsRegistersOfTheDocumentsFirmAndYear)
{
    // Declared before db, so the directory is removed only after db is destroyed.
    QTemporaryDir dir;
    test::SqliteTestDatabase db(dir.filePath(QStringLiteral("l.db")));
    // Only the first row has both F1 and 2025; the second differs in firm, the third in year. The
    // first row's JSON repeats the columns id and box with other values and adds broj, which has
    // no column.
    db.exec(QStringLiteral(
        "CREATE TABLE zeva_cache(firm_id TEXT, pos_god TEXT, id TEXT, box TEXT, raw_json TEXT);"
        "INSERT INTO zeva_cache VALUES('F1','2025','1','B','{\"id\":\"json\",\"box\":\"J\",\"broj\":\"7\"}'),"
        "('F2','2025','2','B',''),('F1','2024','3','B','');"));
    ZuvCmdLocalTables tables(db, QStringLiteral("F1"), QStringLiteral("2025"));
    const auto rows = tables.read(QStringLiteral("ZEVA"), zuvNewArray(), ZuvValue());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->find(u"ID")->text(), QStringLiteral("json")); // the JSON member stays for ZEVA
    EXPECT_EQ(rows[0]->find(u"BOX")->text(), QStringLiteral("B"));   // register columns win
    EXPECT_EQ(rows[0]->find(u"BROJ")->text(), QStringLiteral("7"));

    // Table names are matched exactly, so lower case is refused.
    EXPECT_EQ(errorOf([&] { tables.read(QStringLiteral("erac"), zuvNewArray(), ZuvValue()); }),
              QStringLiteral("Nepodržana lokalna CMD tabela"));
    // tables captured the old identity when it was built, so the next read is refused before it
    // queries anything.
    db.identity = QStringLiteral("x");
    EXPECT_EQ(errorOf([&] { tables.read(QStringLiteral("ZEVA"), zuvNewArray(), ZuvValue()); }),
              QStringLiteral("Lokalna baza nije otvorena za firmu i godinu dokumenta"));
}

} // namespace
} // namespace zuv
