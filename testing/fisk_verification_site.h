#pragma once

// The state's receipt verification site for a test: a zuv_server in its verification-site mode,
// speaking HTTPS with a certificate of a test authority that this process trusts. Links:
// link("pp-demo") is https://127.0.0.1:PORT/v/?vl=pp-demo; host() is what the verification host
// setting must hold for the client to take them.

#include "app/server/http_client.h"
#include "testing/tls_test_authority.h"
#include "testing/zuv_server_process.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace zuv::test {

class FiskVerificationSite
{
public:
    // dataDir: a demo data folder to share (the site reads none of it); empty: a new one.
    explicit FiskVerificationSite(const QString& dataDir = {})
    {
        if (!m_authority.ok())
            return;
        zuv::server::HttpClient::setExtraCaBundle(m_authority.caFile());
        ZuvServerProcess::Options options;
        options.dataDir = dataDir;
        options.serverId = QStringLiteral("fisk-site");
        options.tlsCertificate = m_authority.certificate();
        options.tlsKey = m_authority.key();
        options.verificationSite = true;
        m_server = std::make_unique<ZuvServerProcess>(options);
        m_ok = m_server->isRunning();
        // The work server of that data folder reads receipts from this site as their stand-in.
        if (m_ok && !dataDir.isEmpty())
            m_announced = announce(dataDir, m_server->port(), m_authority.caFile());
    }
    ~FiskVerificationSite()
    {
        if (!m_announced.isEmpty())
            QFile::remove(m_announced);
        m_server.reset();
        zuv::server::HttpClient::setExtraCaBundle({});
    }

    bool ok() const { return m_ok; }
    QString error() const { return m_server ? m_server->error() : QStringLiteral("openssl could not make the test certificates"); }
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(m_server->port()); }
    QString link(const QString& page) const { return QStringLiteral("https://") + host() + QStringLiteral("/v/?vl=") + page; }
    ZuvServerProcess& server() { return *m_server; }
    // The site's certificate (for 127.0.0.1, from the authority this process trusts) and its key:
    // another HTTPS server of the test may speak with them too.
    QString certificate() const { return m_authority.certificate(); }
    QString key() const { return m_authority.key(); }

    // The site serves html under link(name) from now on.
    bool setPage(const QString& name, const QString& html)
    {
        zuv::server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(m_server->url() + QStringLiteral("/__faults/fisk-page"));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = QJsonDocument(QJsonObject{{"vl", name}, {"html", html}}).toJson(QJsonDocument::Compact);
        return zuv::server::HttpClient::perform(r).status == 200;
    }

    // Tells the test-fault server of a data folder that https://127.0.0.1:PORT stands in for the
    // verification site, with the authority its certificate comes from (empty: the system's).
    // Returns the announcement's file, which the test removes to take it back.
    static QString announce(const QString& dataDir, int port, const QString& authority)
    {
        QDir(dataDir).mkpath(QStringLiteral("fisk-verification-sites"));
        QFile file(QDir(dataDir).filePath(QStringLiteral("fisk-verification-sites/") + QString::number(port)));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(authority.toUtf8());
        return file.fileName();
    }

private:
    TlsTestAuthority m_authority{{QStringLiteral("IP:127.0.0.1")}, QStringLiteral("ZUV Fisk Test CA")};
    std::unique_ptr<ZuvServerProcess> m_server;
    bool m_ok = false;
    QString m_announced;
};

} // namespace zuv::test
