// A demo year moved into a real PostgreSQL 15 on loopback and back through the local transfer
// program: the same rows on the server, numbers as their exact text, the replaced tables kept; the
// probe and the database list against the same server.

#include "admin/data/zuv_database_transfer.h"

#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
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

const QString kPassword = QStringLiteral("Pg-tajna-15");

// A PostgreSQL cluster of its own in a temporary folder, as an unprivileged user when the tests
// run as root (the server refuses root).
class PostgresCluster
{
public:
    PostgresCluster()
    {
        QProcess config;
        config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
        if (config.waitForFinished(10000) && config.exitCode() == 0)
            m_bin = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        if (m_bin.isEmpty() || !QFile::exists(m_bin + QStringLiteral("/initdb")) || !QFile::exists(m_bin + QStringLiteral("/pg_ctl"))) {
            m_skip = QStringLiteral("PostgreSQL server programs (initdb, pg_ctl from pg_config --bindir) are not installed");
            return;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        QFile pw(m_dir.filePath(QStringLiteral("pw")));
        pw.open(QIODevice::WriteOnly);
        pw.write(kPassword.toUtf8());
        pw.close();
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody"), m_dir.path()});
        if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-U"), QStringLiteral("zuv"),
                                            QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + pw.fileName(),
                                            QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C")})
            || !run(QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), data(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"),
                     QStringLiteral("-o"),
                     QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2").arg(m_port).arg(m_dir.path()),
                     QStringLiteral("start")})) {
            m_error = QStringLiteral("the PostgreSQL cluster did not start: ") + m_output;
            return;
        }
        m_running = true;
    }
    ~PostgresCluster()
    {
        if (m_running)
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    }

    const QString& skip() const { return m_skip; }
    const QString& error() const { return m_error; }
    bool running() const { return m_running; }

    QJsonObject settings(const QString& database) const
    {
        return {{"host", "127.0.0.1"}, {"port", QString::number(m_port)}, {"database", database}, {"schema", "public"},
                {"user", "zuv"}, {"password", kPassword}, {"sslmode", "disable"}};
    }

    // psql as the test's own look at the database.
    QString sql(const QString& database, const QString& statement)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), kPassword);
        p.setProcessEnvironment(env);
        p.start(m_bin + QStringLiteral("/psql"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                                                  QStringLiteral("-U"), QStringLiteral("zuv"), QStringLiteral("-d"), database,
                                                  QStringLiteral("-At"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                                  QStringLiteral("-c"), statement});
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private:
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }

    bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        if (geteuid() == 0)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                                          m_bin + u'/' + program} + args);
        else
            p.start(m_bin + u'/' + program, args);
        p.waitForFinished(120000);
        m_output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_skip;
    QString m_error;
    QString m_output;
    quint16 m_port = 0;
    bool m_running = false;
};

QList<QStringList> serverRows(const QString& dataDir, const QString& sql)
{
    sql::Database db(dataDir + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
    return db.query(sql);
}

TEST(PostgresTransfer, ADemoYearGoesIntoPostgresAndBackWithTheSameRows)
{
    PostgresCluster pg;
    if (!pg.skip().isEmpty())
        GTEST_SKIP() << pg.skip().toStdString();
    ASSERT_TRUE(pg.running()) << pg.error().toStdString();
    pg.sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE zuv_2026"));
    qputenv("ZUV_TRANSFER_PROGRAM", (qgetenv("ZUV_BUILD_DIR") + "/host/zuv_transfer"));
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
        ADD_FAILURE() << "a wrong password reached the database";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("PostgreSQL veza nije uspela"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("pogresna-lozinka")));
    }
    QJsonObject noDatabase = settings;
    noDatabase.remove(QStringLiteral("database"));
    const QStringList databases = runTask(listZuvPostgresDatabases(noDatabase));
    EXPECT_TRUE(databases.contains(QStringLiteral("zuv_2026"))) << databases.join(u',').toStdString();
    EXPECT_TRUE(databases.contains(QStringLiteral("postgres")));

    zuv::test::ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString token = server::test::login(server);
    const QString goodsSql = QStringLiteral("SELECT sifra, naziv, cena FROM s_roba ORDER BY sifra");
    const QList<QStringList> goodsBefore = serverRows(server.dataDir(), goodsSql);
    const QString partners = serverRows(server.dataDir(), QStringLiteral("SELECT count(*) FROM s_pp")).value(0).value(0);
    ASSERT_NE(partners, QStringLiteral("0"));

    QTemporaryDir work;
    const auto transfer = [&](const QString& from, const QString& to) {
        ZuvDatabaseService service(server.url(), token, zuv::test::ZuvServerProcess::demoFirmId(), QStringLiteral("2026"));
        ZuvDatabaseProgress progress;
        return runTask(service.transfer(work.filePath(QStringLiteral("transfer.zip")), &progress, from,
                                        from == u"PostgreSQL" ? settings : QJsonObject{}, to, to == u"PostgreSQL" ? settings : QJsonObject{},
                                        work.path()));
    };
    const QJsonObject out = transfer(QStringLiteral("MySQL"), QStringLiteral("PostgreSQL"));
    EXPECT_GT(out.value(QStringLiteral("table_count")).toInt(), 10);
    EXPECT_FALSE(out.contains(QStringLiteral("backup_schema"))) << "nothing was there to keep";
    EXPECT_EQ(pg.sql(QStringLiteral("zuv_2026"), QStringLiteral("SELECT count(*) FROM s_pp")), partners);

    // Changed there, brought back: the server has the change and every number as it was.
    pg.sql(QStringLiteral("zuv_2026"), QStringLiteral("UPDATE s_pp SET naziv = 'PG ' || naziv"));
    const QJsonObject back = transfer(QStringLiteral("PostgreSQL"), QStringLiteral("MySQL"));
    EXPECT_FALSE(back.value(QStringLiteral("backup")).toString().isEmpty());
    const QList<QStringList> names = serverRows(server.dataDir(), QStringLiteral("SELECT naziv FROM s_pp"));
    EXPECT_EQ(QString::number(names.size()), partners);
    for (const QStringList& row : names)
        EXPECT_TRUE(row.value(0).startsWith(QStringLiteral("PG "))) << row.value(0).toStdString();
    EXPECT_EQ(serverRows(server.dataDir(), goodsSql), goodsBefore);

    // A second transfer there keeps the tables it replaces in a backup schema.
    const QJsonObject again = transfer(QStringLiteral("MySQL"), QStringLiteral("PostgreSQL"));
    const QString kept = again.value(QStringLiteral("backup_schema")).toString();
    ASSERT_TRUE(kept.startsWith(QStringLiteral("public_bak_"))) << kept.toStdString();
    EXPECT_EQ(pg.sql(QStringLiteral("zuv_2026"), QStringLiteral("SELECT count(*) FROM \"%1\".s_pp WHERE naziv LIKE 'PG %'").arg(kept)), partners);
}

} // namespace
} // namespace zuv::admin
