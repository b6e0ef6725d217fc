// A local copy made while a code list was keyed by its code is rebuilt once the list is keyed by
// its number, so that the kinds of row under one code stay apart.

#include "app/local_db/local_db.h"
#include "platform/sql/base_sql_parser.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zuv;

TEST(LocalDbRekey, AListKeyedByItsCodeIsFetchedAgainWhenItIsNumbered)
{
    QFile f(test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const TableDefs defs = BaseSqlParser::parse(QString::fromUtf8(f.readAll()));
    const TableDef* rn = defs.find(QStringLiteral("s_rn"));
    ASSERT_NE(rn, nullptr);
    QTemporaryDir dir;
    sql::Database db(dir.filePath("local.db"));
    db.execute(QStringLiteral("CREATE TABLE s_rn (sifra TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', "
                              "raw_json TEXT NOT NULL DEFAULT '', PRIMARY KEY (sifra));"
                              "INSERT INTO s_rn(sifra, naziv) VALUES('RN-1', 'Police');"
                              "CREATE TABLE zuv_sif_delta_state (context TEXT NOT NULL, tab TEXT NOT NULL, version TEXT, "
                              "row_cursor TEXT NOT NULL, delete_cursor TEXT NOT NULL, PRIMARY KEY(context,tab));"
                              "INSERT INTO zuv_sif_delta_state VALUES('c', 's_rn', '7', '7', '0'), ('c', 's_kp', '3', '3', '0');"));
    LocalDb::createTableFromDef(db, *rn);
    QString key;
    for (const QStringList& c : db.query(QStringLiteral("PRAGMA table_info(s_rn)"))) {
        if (c.value(5).toInt() == 1)
            key = c.value(1);
    }
    EXPECT_EQ(key, "auto");
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_rn")).toInt(), 0) << "fetched again in full";
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM zuv_sif_delta_state WHERE tab = 's_rn'")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM zuv_sif_delta_state WHERE tab = 's_kp'")).toInt(), 1);

    // Keyed as it should be, a copy stays as it is.
    db.execute(QStringLiteral("INSERT INTO s_rn(auto, tip, sifra) VALUES('1', '', 'RN-1'), ('2', '*', 'RN-1')"));
    LocalDb::createTableFromDef(db, *rn);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_rn")).toInt(), 2);
}
