/*
 * Starts a throwaway PostgreSQL server for a test and stops it when the object goes out of scope.
 * The constructor does the whole start and leaves its outcome in one of three states: a skip text
 * when the server programs are absent, an error text when initdb or pg_ctl failed, otherwise
 * running. A test looks at them in that order before it takes connection settings or runs
 * statements through psql.
 */
#pragma once

// A PostgreSQL cluster of the test's own on loopback, in a temporary folder.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

namespace zuv::admin {

inline const QString kPassword = QStringLiteral("Pg-tajna-15");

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
        // pg_config can be installed without the server, so the two programs are looked for by
        // name. A failed pg_config leaves m_bin empty and ends in the same skip.
        if (m_bin.isEmpty() || !QFile::exists(m_bin + QStringLiteral("/initdb")) || !QFile::exists(m_bin + QStringLiteral("/pg_ctl"))) {
            m_skip = QStringLiteral("PostgreSQL server programs (initdb, pg_ctl from pg_config --bindir) are not installed");
            return;
        }
        // Listening on port 0 lets the system pick a free port. The probe has to let go of it
        // before the server can bind it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        QFile pw(m_dir.filePath(QStringLiteral("pw")));
        pw.open(QIODevice::WriteOnly);
        pw.write(kPassword.toUtf8());
        pw.close();
        // The temporary folder belongs to the user who made it. Its owner changes only after the
        // password file is written, so that initdb, run as nobody, can read that file and create
        // the data folder.
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody"), m_dir.path()});
        // pg_ctl runs only when initdb has succeeded. Its -w waits until the server accepts
        // connections, so a true result means that psql can connect; -k puts the Unix socket in
        // the temporary folder instead of a system one.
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
        // The destructor's body runs before the members are destroyed, so the server stops while
        // its folder still exists. An immediate stop skips the clean shutdown, which data about to
        // be deleted doesn't need.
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
        // The password goes through the environment because psql would otherwise prompt for it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), kPassword);
        p.setProcessEnvironment(env);
        // With -At psql prints bare values without header or row count, so a count of 12 comes
        // back as "12" and compares directly with other texts.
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
        // Replaced by each run; the constructor's error text therefore holds the output of the
        // step that failed.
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


} // namespace zuv::admin
