#pragma once

// A certificate authority made for a test, and one server certificate it issued, in a temporary
// folder: ca.pem (the root to trust), server.pem and server.key (for a zuv_server speaking HTTPS).

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace zuv::test {

class TlsTestAuthority
{
public:
    // names: the certificate's subjectAltName entries ("IP:127.0.0.1", "DNS:srv.example.test"),
    // the first of them also its common name.
    explicit TlsTestAuthority(const QStringList& names = {QStringLiteral("IP:127.0.0.1")},
                              const QString& caName = QStringLiteral("ZUV Test CA"))
    {
        m_ok = m_dir.isValid() && !names.isEmpty() && make(names, caName);
    }

    bool ok() const { return m_ok; }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString caFile() const { return path("ca.pem"); }
    QString certificate() const { return path("server.pem"); }
    QString key() const { return path("server.key"); }

private:
    bool openssl(const QStringList& args) const
    {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }
    bool make(const QStringList& names, const QString& caName) const
    {
        QFile ext(path("ext.cnf"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=" + names.join(u',').toUtf8() + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        const QString commonName = names.first().mid(names.first().indexOf(u':') + 1);
        return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                        QStringLiteral("/CN=") + caName})
               && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                           QStringLiteral("/CN=") + commonName})
               && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                           "server.pem", "-days", "2", "-extfile", "ext.cnf"});
    }

    QTemporaryDir m_dir;
    bool m_ok = false;
};

} // namespace zuv::test
