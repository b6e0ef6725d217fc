#include "platform/sql/sqlite_db.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace zuv::sql {
namespace {

// query(), scalar() and execute(sql, args) keep their prepared statements for the next call of
// the same text; what they answer must be what a fresh statement would.
TEST(SqliteDatabase, AStatementKeptForReuseAnswersAsAFreshOne)
{
    Database db(QStringLiteral(":memory:"));
    db.execute(QStringLiteral("CREATE TABLE t(a TEXT, b TEXT)"));
    const QString insert = QStringLiteral("INSERT INTO t(a, b) VALUES(?, ?)");
    EXPECT_EQ(db.execute(insert, {QStringLiteral("1"), QStringLiteral("x")}), 1);
    EXPECT_EQ(db.execute(insert, {QStringLiteral("2"), QVariant()}), 1);
    const QString byKey = QStringLiteral("SELECT b FROM t WHERE a = ?");
    EXPECT_EQ(db.scalar(byKey, {QStringLiteral("1")}), QStringLiteral("x"));
    EXPECT_TRUE(db.scalar(byKey, {QStringLiteral("2")}).isNull()) << "no binding stays from the call before";
    EXPECT_TRUE(db.scalar(byKey, {QStringLiteral("3")}).isNull());

    // A changed table is seen by the kept statement.
    const QString all = QStringLiteral("SELECT * FROM t ORDER BY a");
    EXPECT_EQ(db.query(all).first().size(), 2);
    db.execute(QStringLiteral("ALTER TABLE t ADD COLUMN c TEXT NOT NULL DEFAULT 'z'"));
    EXPECT_EQ(db.query(all).first(), (QStringList{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("z")}));

    // A failed step leaves the statement and the connection usable.
    db.execute(QStringLiteral("CREATE TABLE u(k TEXT PRIMARY KEY)"));
    const QString once = QStringLiteral("INSERT INTO u(k) VALUES(?)");
    db.execute(once, {QStringLiteral("k")});
    EXPECT_THROW(db.execute(once, {QStringLiteral("k")}), SqliteError);
    EXPECT_EQ(db.execute(once, {QStringLiteral("m")}), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM u")), QStringLiteral("2"));
}

TEST(SqliteDatabase, AReadHoldsNoLockOnceItHasAnswered)
{
    const QString path = QStringLiteral("%1/zuv_sqlite_db_test_%2.db").arg(QDir::tempPath()).arg(QCoreApplication::applicationPid());
    QFile::remove(path);
    {
        Database reader(path);
        reader.execute(QStringLiteral("CREATE TABLE t(a TEXT)"));
        reader.execute(QStringLiteral("INSERT INTO t VALUES('1')"));
        EXPECT_EQ(reader.scalar(QStringLiteral("SELECT a FROM t")), QStringLiteral("1"));
        Database writer(path);
        sqlite3_busy_timeout(writer.handle(), 0);
        EXPECT_NO_THROW(writer.execute(QStringLiteral("DROP TABLE t"))) << "the reader's kept statement blocks nothing";
    }
    QFile::remove(path);
}

} // namespace
} // namespace zuv::sql
