#include "platform/sql/sqlite_db.h"

#include "platform/zuv_on_demand.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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


// A backup in steps is one snapshot even while another connection writes between its steps; a
// copy in one step over a live database is seen whole by a connection that stays open on it.
TEST(SqliteDatabase, ACopyIsOneSnapshotAndReplacesALiveDatabaseWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString livePath = dir.filePath(QStringLiteral("live.db"));
    Database live(livePath);
    live.execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    live.execute(QStringLiteral("CREATE TABLE t(a TEXT)"));
    {
        Transaction tx(live);
        for (int i = 0; i < 2000; ++i)
            live.execute(QStringLiteral("INSERT INTO t VALUES(?)"), {QString(200, u'x') + QString::number(i)});
        tx.commit();
    }
    Database writer(livePath);
    Database copy(dir.filePath(QStringLiteral("copy.db")));
    int steps = 0;
    int lastDone = 0;
    const bool done = live.copyInto(copy, 8, [&](int pagesDone, int total) {
        ++steps;
        lastDone = pagesDone;
        EXPECT_LE(pagesDone, total);
        if (steps == 2)
            writer.execute(QStringLiteral("INSERT INTO t VALUES('later')"));
        return true;
    });
    EXPECT_TRUE(done);
    EXPECT_GT(steps, 3) << "the copy went in steps";
    EXPECT_GT(lastDone, 0);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("2000")) << "the write between steps is not in the copy";
    EXPECT_EQ(copy.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(live.scalar(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("2001"));

    // A stopped copy says so.
    Database partial(dir.filePath(QStringLiteral("partial.db")));
    EXPECT_FALSE(live.copyInto(partial, 4, [](int, int) { return false; }));

    // The copy back over the live database: the open connection reads the copy's content.
    copy.execute(QStringLiteral("DELETE FROM t WHERE rowid > 10"));
    EXPECT_TRUE(copy.copyInto(live));
    EXPECT_EQ(writer.scalar(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("10"));
    EXPECT_EQ(writer.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

// SQLite is opened with the first database, not at the program's start. Where it is missing no
// database opens and the message names the library. Each case runs in a fresh process: the library
// stays open once opened.
TEST(SqliteDatabase, OpensSqliteWithTheFirstDatabaseAndSaysSoWhenItIsMissing)
{
    for (const bool withheld : {false, true}) {
        SCOPED_TRACE(withheld ? "libsqlite3 missing" : "libsqlite3 present");
        test::expectInFreshProcess([withheld](const test::FreshProcessCheck& check) {
            check(!test::libraryLoaded(ZUV_SQLITE_SONAME), "libsqlite3 not loaded at start");
            if (withheld)
                check(zuvOnDemandWithhold(ZUV_SQLITE_SONAME), "withheld before its first use");
            const QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("lokalna.db"));
            QString refusal;
            try {
                Database db(path);
                db.execute(QStringLiteral("CREATE TABLE t(a TEXT)"));
                db.execute(QStringLiteral("INSERT INTO t(a) VALUES(?)"), {QStringLiteral("1")});
                check(db.scalar(QStringLiteral("SELECT a FROM t")) == QStringLiteral("1"), "the row written is read back");
            } catch (const SqliteError& e) {
                refusal = e.message();
            }
            check(test::libraryLoaded(ZUV_SQLITE_SONAME) == !withheld, "libsqlite3 loaded with the first database, unless missing");
            if (withheld) {
                check(refusal == QStringLiteral("biblioteka libsqlite3 nije dostupna (") + path + u')', "the open refused naming the library");
                check(!QFile::exists(path), "no file made");
            } else {
                check(refusal.isEmpty(), "the database opened");
            }
        });
    }
}

} // namespace
} // namespace zuv::sql
