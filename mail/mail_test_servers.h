/*
 * Builds a small mail environment for a test suite: openssl makes an authority and a site
 * certificate, then the servers start as child processes that are given those files. The work
 * happens in constructors, which record a failure as a flag or a text for the caller to check
 * before using the object. Readiness is observed from outside, by a connection to Dovecot's port
 * and by a line the sink prints. Destructors stop the processes and the temporary folders go with
 * their owners, so certificates have to outlive the servers that use them.
 */
#pragma once

// Real mail servers on loopback for the tests: Dovecot (IMAP over TLS) and an SMTP sink, both with a
// certificate from a throwaway authority that the program trusts while the fixture lives.

#include "app/server/http_client.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <optional>

namespace zuv::test {

// A task run to its end on a local loop, its failure rethrown.
template <typename T>
T runMailTask(QCoro::Task<T> task)
{
    return ZUV_WAIT(task);
}

// The keys and certificates exist only as files in m_dir and are deleted with this object, so a
// path taken from it is good only while the object lives.
class MailCertificates
{
public:
    MailCertificates()
    {
        QFile ext(path("ext.cnf"));
        m_ok = ext.open(QIODevice::WriteOnly)
               && ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") > 0;
        // Closing flushes the buffered text to disk before openssl, a separate process, reads the
        // file.
        ext.close();
        // The order matters, as each step reads files of an earlier one: the authority's key and
        // certificate, then the site's key and request, then the signed site.pem. The && chain
        // stops at the first failure. -nodes leaves the keys unencrypted, so no step or server
        // waits for a passphrase.
        m_ok = m_ok
               && openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                           "/CN=ZUV Mail Test CA"})
               && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "site.key", "-out", "site.csr", "-subj", "/CN=127.0.0.1"})
               && openssl({"x509", "-req", "-in", "site.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "site.pem",
                           "-days", "2", "-extfile", "ext.cnf"});
        QFile::setPermissions(path("site.key"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    bool ok() const { return m_ok; }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // This changes a static setting of HttpClient, not one client, so it has to be undone when the
    // fixture ends; ~MailTestServers does that.
    void trust() const { server::HttpClient::setExtraCaBundle(path("ca.pem")); }

private:
    // The bare file names in args resolve against m_dir through the working directory. A missing
    // openssl, a run longer than 60 seconds and a non-zero exit code all give false.
    bool openssl(const QStringList& args) const
    {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Binding to port 0 lets the system choose a free port. The listener closes on return so that the
// server can bind the same number; nothing reserves it in between. A failed listen gives 0.
inline int freeLoopbackPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// `ms` adds up only the pauses, not the time spent connecting. With 15000 there are 150 tries,
// which take about 15 seconds when connections are refused at once and up to about 45 when each
// try uses its full 200 ms.
inline bool waitForPort(int port, int ms)
{
    for (int waited = 0; waited < ms; waited += 100) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(100); // the pause between two tries: the loop waits for the port itself
    }
    return false;
}

inline QString sourceFile(const QString& relative)
{
    return QDir(sourceDir()).filePath(relative);
}

// Dovecot with one user, its mail under a temporary folder; why it could not start in `error`.
class DovecotServer
{
public:
    // The constructor creates the folder home/ana by a literal name while the config derives the
    // home from the login name, so the two have to change together.
    static constexpr const char* kUser = "ana";
    static constexpr const char* kPassword = "tajna-lozinka9";

    explicit DovecotServer(const MailCertificates& certs)
        : m_certs(certs)
    {
        const QString binary = QStringLiteral("/usr/sbin/dovecot");
        // Returning here leaves m_ok false and m_process unstarted, and the destructor then has
        // nothing to stop.
        if (!QFile::exists(binary)) {
            m_error = QStringLiteral("dovecot-imapd is not installed (scripts/packages.txt installs it)");
            return;
        }
        m_port = freeLoopbackPort();
        const QString dir = m_dir.path();
        // Dovecot's own unprivileged processes read the user list and reach the mail below.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                       | QFile::ReadOther | QFile::ExeOther);
        QDir(dir).mkpath(QStringLiteral("run"));
        QDir(dir).mkpath(QStringLiteral("state"));
        // Created before the chown below, so that the recursive change of owner covers it.
        QDir(dir).mkpath(QStringLiteral("home/ana"));
        const bool root = ::geteuid() == 0;
        // Mail files belong to an unprivileged account: nobody under root, else the test's own user.
        const QString mailIds = root ? QStringLiteral("uid=65534 gid=65534")
                                     : QStringLiteral("uid=%1 gid=%2").arg(::getuid()).arg(::getgid());
        // An ordinary user cannot switch to Dovecot's default service accounts, so both are set to
        // the user running the test, whose name comes from USER. Under root the text is empty and
        // the defaults apply.
        const QString own = root ? QString()
                                 : QStringLiteral("default_login_user = %1\ndefault_internal_user = %1\n").arg(qEnvironmentVariable("USER"));
        if (root)
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), dir + QStringLiteral("/home")});
        QFile users(dir + QStringLiteral("/users"));
        users.open(QIODevice::WriteOnly);
        users.write(QByteArray(kUser) + ":{PLAIN}" + kPassword + "\n");
        users.close();
        QFile conf(dir + QStringLiteral("/dovecot.conf"));
        conf.open(QIODevice::WriteOnly);
        // The arg call fills %1 to %6 in one pass; %u is no Qt placeholder and stays for Dovecot,
        // which expands it to the user name. The port also makes the instance name distinct. Port
        // 0 turns the plain IMAP listener off, leaving TLS only, and the empty chroot lines matter
        // because only root may chroot. A leading < makes Dovecot read the value from that file.
        conf.write(QStringLiteral(
                       "base_dir = %1/run\nstate_dir = %1/state\nlog_path = %1/dovecot.log\ninstance_name = zuv-mail-test-%2\n"
                       "protocols = imap\nlisten = 127.0.0.1\nssl = required\nssl_cert = <%3\nssl_key = <%4\n"
                       "disable_plaintext_auth = yes\nauth_mechanisms = plain login\nfirst_valid_uid = 1\n%5"
                       "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/users\n}\n"
                       "userdb {\n  driver = static\n  args = %6 home=%1/home/%u\n}\n"
                       "mail_location = maildir:~/Maildir:UTF-8\n"
                       "namespace inbox {\n  inbox = yes\n  separator = /\n}\n"
                       "service imap-login {\n  chroot =\n  inet_listener imap {\n    port = 0\n  }\n"
                       "  inet_listener imaps {\n    port = %2\n    ssl = yes\n  }\n}\n"
                       "service anvil {\n  chroot =\n}\n")
                       .arg(dir, QString::number(m_port), m_certs.path("site.pem"), m_certs.path("site.key"), own, mailIds)
                       .toUtf8());
        conf.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -F keeps Dovecot in the foreground, so m_process is the master itself and terminate() in
        // the destructor reaches it.
        m_process.start(binary, {QStringLiteral("-F"), QStringLiteral("-c"), conf.fileName()});
        // A started process does not listen yet; only an accepted connection shows that the config
        // was read and the port bound.
        if (!m_process.waitForStarted(10000) || !waitForPort(m_port, 15000)) {
            QFile log(dir + QStringLiteral("/dovecot.log"));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("dovecot did not start: ") + QString::fromUtf8(m_process.readAll() + log.readAll());
            return;
        }
        m_ok = true;
    }
    ~DovecotServer()
    {
        // SIGTERM lets the master shut its own child processes down; kill is the fallback after 5
        // seconds. The last wait collects the killed process before m_dir is removed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
    int port() const { return m_port; }

    // The Python helper, as the tests' independent IMAP client and MIME reader.
    QByteArray python(const QStringList& args, bool* ok = nullptr) const
    {
        // The helper gets port, authority file, user and password first, then the caller's args.
        // The call blocks for up to 120 seconds.
        QProcess p;
        p.start(QStringLiteral("python3"), QStringList{sourceFile(QStringLiteral("mail/testdata/imap_fill.py")), QString::number(m_port),
                                                       m_certs.path("ca.pem"), QString::fromLatin1(kUser),
                                                       QString::fromLatin1(kPassword)}
                                               + args);
        const bool finished = p.waitForFinished(120000);
        if (ok)
            *ok = finished && p.exitCode() == 0;
        // On success the result is standard output alone, so it can be parsed; on failure the
        // error output is appended to explain it.
        return p.readAllStandardOutput() + (finished && p.exitCode() == 0 ? QByteArray() : p.readAllStandardError());
    }

private:
    // Held by reference because python() needs the authority's path later; the certificates must
    // outlive this object.
    const MailCertificates& m_certs;
    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the process is gone when its folder is
    // deleted.
    QProcess m_process;
    int m_port = 0;
    bool m_ok = false;
    QString m_error;
};

// The SMTP sink: implicit TLS, STARTTLS required, and plain without STARTTLS.
class SmtpSink
{
public:
    static constexpr const char* kUser = "posta";
    static constexpr const char* kPassword = "smtp-lozinka";

    explicit SmtpSink(const MailCertificates& certs)
    {
        // Debian's interpreter, where its python3-aiosmtpd lies (a PATH may put another first).
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
        m_process.start(python, {sourceFile(QStringLiteral("mail/testdata/smtp_sink.py")), m_dir.path(),
                                                    certs.path("site.pem"), certs.path("site.key"), QString::fromLatin1(kUser),
                                                    QString::fromLatin1(kPassword)});
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("python3 did not start");
            return;
        }
        // One read may bring only part of a line, so this waits until a whole line is buffered.
        // The 45 seconds limit each wait, not the total, and the loop also ends when the process
        // exits.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(45000)) {
        }
        const QByteArray line = m_process.readLine();
        if (!line.startsWith("ready ")) {
            // Gives a failing interpreter time to finish writing its error text before it is read.
            m_process.waitForFinished(2000);
            m_error = QStringLiteral("the SMTP sink did not start (python3-aiosmtpd from scripts/packages.txt): ")
                      + QString::fromUtf8(line + m_process.readAllStandardError());
            return;
        }
        // The line is the word ready, a space and a JSON object of port numbers; mid(6) drops the
        // six characters before the object.
        m_ports = QJsonDocument::fromJson(line.mid(6)).object();
        m_ok = true;
    }
    ~SmtpSink()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // The child sees the end of its standard input; if it has not exited 5 seconds later
            // it is killed.
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
    // A kind the sink did not announce gives 0.
    int port(const char* kind) const { return m_ports.value(QLatin1StringView(kind)).toInt(); }
    // What Python's email package read of the n-th message received (from 1); empty until it is there.
    QJsonObject received(int n) const
    {
        QFile f(m_dir.filePath(QString::number(n) + QStringLiteral(".json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // A file that is not yet complete JSON also gives an empty object, so a caller can poll
        // until the result is filled.
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    int count() const { return int(QDir(m_dir.path()).entryList({QStringLiteral("*.eml")}).size()); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QJsonObject m_ports;
    bool m_ok = false;
    QString m_error;
};

// The servers a suite asks for, started once: the authority trusted, Dovecot with the standard
// messages appended, the SMTP sink. `skip` says why a suite cannot run (empty: it can).
class MailTestServers
{
public:
    // Steps run in order of dependence and stop at the first failure, so dovecot or sink may be
    // null. Check `skip` before using either.
    MailTestServers(bool imap, bool smtp)
    {
        if (!certs.ok()) {
            skip = "openssl could not make the test certificates";
            return;
        }
        certs.trust();
        if (imap) {
            dovecot = std::make_unique<DovecotServer>(certs);
            if (!dovecot->ok()) {
                skip = dovecot->error().toStdString();
                return;
            }
            QProcess make;
            // The helper runs twice: `make` is given the messages folder, then `fill` gets the
            // path of scenario.json in it. `ok` comes from the second run.
            make.start(QStringLiteral("python3"), {sourceFile(QStringLiteral("mail/testdata/imap_fill.py")), QStringLiteral("make"), messages.path()});
            make.waitForFinished(60000);
            bool ok = false;
            const QByteArray out = dovecot->python({QStringLiteral("fill"), messages.filePath(QStringLiteral("scenario.json"))}, &ok);
            if (!ok) {
                skip = "the mailbox could not be filled: " + out.toStdString();
                return;
            }
        }
        if (smtp) {
            sink = std::make_unique<SmtpSink>(certs);
            if (!sink->ok())
                skip = sink->error().toStdString();
        }
    }
    // The body runs before the members are destroyed, so the client lets go of the bundle while
    // ca.pem still exists.
    ~MailTestServers() { server::HttpClient::setExtraCaBundle({}); }

    // Members are destroyed in reverse order, so certs has to stay first: both servers stop before
    // their certificate files disappear.
    MailCertificates certs;
    QTemporaryDir messages;
    std::unique_ptr<DovecotServer> dovecot;
    std::unique_ptr<SmtpSink> sink;
    std::string skip;
};

} // namespace zuv::test
