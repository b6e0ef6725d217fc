// A demo year moved into a real PostgreSQL 15 on loopback and back through the local transfer
// program: the same rows on the server, numbers as their exact text, the replaced tables kept; the
// probe and the database list against the same server.

#include "admin/data/zuv_database_transfer.h"
#include "admin/data/zuv_postgres_test_cluster.h"

#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

namespace zuv::admin {
namespace {

using zuv::test::runTask;

// Reads the demo firm's 2026 database file directly and read-only, so the comparisons don't depend
// on what the server's own interface reports.
QList<QStringList> serverRows(const QString& dataDir, const QString& sql)
{
    sql::Database db(dataDir + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
    return db.query(sql);
}

TEST(PostgresTransfer, ADemoYearGoesIntoPostgresAndBackWithTheSameRows)
{
    PostgresCluster pg;
    // Absent server programs skip the test, while installed ones that fail to start make it fail
    // in the next check.
    if (!pg.skip().isEmpty())
        GTEST_SKIP() << pg.skip().toStdString();
    ASSERT_TRUE(pg.running()) << pg.error().toStdString();
    pg.sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE zuv_2026"));
    qputenv("ZUV_TRANSFER_PROGRAM", ((zuv::test::buildDir() + QStringLiteral("/host/zuv_transfer")).toUtf8()));
    // A failed ASSERT leaves the test body early; the destructor still clears the variable, so
    // later tests in the same process don't inherit it.
    struct Unset
    {
        ~Unset() { qunsetenv("ZUV_TRANSFER_PROGRAM"); }
    } unset;

    // The probe and the list of databases.
    const QJsonObject settings = pg.settings(QStringLiteral("zuv_2026"));
    EXPECT_NO_THROW(runTask(testZuvPostgres(settings)));
    QJsonObject wrong = settings;
    wrong.insert(QStringLiteral("password"), QStringLiteral("pogresna-lozinka"));
    try {
        runTask(testZuvPostgres(wrong));
        // Reached only when the call returns normally, that is, when the wrong password was
        // accepted.
        ADD_FAILURE() << "a wrong password reached the database";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("PostgreSQL veza nije uspela"))) << e.message().toStdString();
        // The message is shown to users, so the password that was tried must not appear in it.
        EXPECT_FALSE(e.message().contains(QStringLiteral("pogresna-lozinka")));
    }
    // The list has to work before a database is chosen, so the whole member is removed and not
    // just emptied.
    QJsonObject noDatabase = settings;
    noDatabase.remove(QStringLiteral("database"));
    const QStringList databases = runTask(listZuvPostgresDatabases(noDatabase));
    EXPECT_TRUE(databases.contains(QStringLiteral("zuv_2026"))) << databases.join(u',').toStdString();
    EXPECT_TRUE(databases.contains(QStringLiteral("postgres")));

    zuv::test::ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString token = server::test::login(server);
    const QString goodsSql = QStringLiteral("SELECT sifra, naziv, cena FROM s_roba ORDER BY sifra");
    // Taken before the first transfer, as texts: the prices must come back character for
    // character, not merely equal as numbers.
    const QList<QStringList> goodsBefore = serverRows(server.dataDir(), goodsSql);
    const QString partners = serverRows(server.dataDir(), QStringLiteral("SELECT count(*) FROM s_pp")).value(0).value(0);
    // With no partners the later count comparisons would hold even if no row had moved.
    ASSERT_NE(partners, QStringLiteral("0"));

    QTemporaryDir work;
    // Only the side named "PostgreSQL" gets the connection settings, the other an empty object.
    // Each call builds a new service and progress but uses the same package path and work folder.
    const auto transfer = [&](const QString& from, const QString& to) {
        ZuvDatabaseService service(server.url(), token, zuv::test::ZuvServerProcess::demoFirmId(), QStringLiteral("2026"));
        ZuvDatabaseProgress progress;
        return runTask(service.transfer(work.filePath(QStringLiteral("transfer.zip")), &progress, from,
                                        from == u"PostgreSQL" ? settings : QJsonObject{}, to, to == u"PostgreSQL" ? settings : QJsonObject{},
                                        work.path()));
    };
    const QJsonObject out = transfer(QStringLiteral("MySQL"), QStringLiteral("PostgreSQL"));
    EXPECT_GT(out.value(QStringLiteral("table_count")).toInt(), 10);
    // The database was created empty above, so this first transfer replaces no tables and must not
    // report a backup schema.
    EXPECT_FALSE(out.contains(QStringLiteral("backup_schema"))) << "nothing was there to keep";
    EXPECT_EQ(pg.sql(QStringLiteral("zuv_2026"), QStringLiteral("SELECT count(*) FROM s_pp")), partners);

    // Changed there, brought back: the server has the change and every number as it was.
    pg.sql(QStringLiteral("zuv_2026"), QStringLiteral("UPDATE s_pp SET naziv = 'PG ' || naziv"));
    // The UPDATE touched only partner names on PostgreSQL, so a "PG " prefix on the server
    // afterwards proves that the rows came from there.
    const QJsonObject back = transfer(QStringLiteral("PostgreSQL"), QStringLiteral("MySQL"));
    EXPECT_FALSE(back.value(QStringLiteral("backup")).toString().isEmpty());
    const QList<QStringList> names = serverRows(server.dataDir(), QStringLiteral("SELECT naziv FROM s_pp"));
    // Together with the loop below this shows that no partner was lost or added and that each one
    // carries the change.
    EXPECT_EQ(QString::number(names.size()), partners);
    for (const QStringList& row : names)
        EXPECT_TRUE(row.value(0).startsWith(QStringLiteral("PG "))) << row.value(0).toStdString();
    // The goods weren't edited on PostgreSQL, so any difference here would come from the two
    // conversions themselves.
    EXPECT_EQ(serverRows(server.dataDir(), goodsSql), goodsBefore);

    // A second transfer there keeps the tables it replaces in a backup schema.
    const QJsonObject again = transfer(QStringLiteral("MySQL"), QStringLiteral("PostgreSQL"));
    const QString kept = again.value(QStringLiteral("backup_schema")).toString();
    ASSERT_TRUE(kept.startsWith(QStringLiteral("public_bak_"))) << kept.toStdString();
    // The tables replaced by this transfer are those edited above, so the kept copy must hold the
    // prefixed name for each partner. The quotes keep the schema's name exactly as reported.
    EXPECT_EQ(pg.sql(QStringLiteral("zuv_2026"), QStringLiteral("SELECT count(*) FROM \"%1\".s_pp WHERE naziv LIKE 'PG %'").arg(kept)), partners);
}

} // namespace
} // namespace zuv::admin
