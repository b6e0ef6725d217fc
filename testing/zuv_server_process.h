#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace zuv::test {

// The real zuv_server, started for a test on a free loopback port over a data folder made by
// --init-demo in a temporary folder (or a given one), and stopped by the destructor.
//
//     ZuvServerProcess server;                 // demo firm 00123, years 2025 and 2026
//     ApiClient api(server.url());
//     ... login with server.demoUserName() and server.demoPassword() ...
class ZuvServerProcess
{
public:
    struct Options
    {
        QString dataDir;          // empty: a new temporary folder with the demo data
        int demoRows = 0;         // generated goods rows added by --init-demo
        bool testFaults = true;   // /__faults/* lets the test inject broken replies
        QString serverId = QStringLiteral("zuv-central");
        QString publicUrl;
        QString tlsCertificate;   // PEM files: the server speaks HTTPS
        QString tlsKey;
        bool tlsBesidePlain = false; // with the PEM files: plain HTTP on port(), HTTPS on tlsPort()
        QString listenAddress = QStringLiteral("127.0.0.1");
        bool verificationSite = false; // also serves the receipt verification pages (/v/?vl=NAME)
    };

    ZuvServerProcess();
    explicit ZuvServerProcess(Options options);
    ~ZuvServerProcess();
    ZuvServerProcess(const ZuvServerProcess&) = delete;
    ZuvServerProcess& operator=(const ZuvServerProcess&) = delete;

    // False (with the reason in error()) when the server could not be started.
    bool isRunning() const;
    const QString& error() const { return m_error; }

    quint16 port() const { return m_port; }
    // The HTTPS port of a server started with tlsBesidePlain; 0 otherwise.
    quint16 tlsPort() const { return m_tlsPort; }
    // http://127.0.0.1:<port>, or https://127.0.0.1:<port> with TLS.
    QString url() const;
    const QString& dataDir() const { return m_dataDir; }
    QString centralDatabase() const;
    // The server process's id (benchmarks read its processor time); 0 when it is not running.
    qint64 processId() const;

    // Credentials written to DEMO.txt by --init-demo.
    static QString demoUserId() { return QStringLiteral("10001"); }
    static QString demoFirmId() { return QStringLiteral("00123"); }
    static QString demoUserName(const QString& operId = QStringLiteral("00"));
    QString demoPassword(const QString& operId = QStringLiteral("00")) const;

    // Stops the server (kills it when it does not end within 5 s). Safe to call twice.
    void stop();
    // Starts a stopped server again on the same port over the same data: a server that comes back.
    bool restart();

    static QString executable();
    // Runs zuv_server --init-demo into dir; false with a message on failure.
    static bool initDemo(const QString& dir, int demoRows, QString* error);

private:
    bool start();
    bool launch(quint16 port);

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<QProcess> m_process;
    QString m_dataDir;
    QString m_error;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
};

} // namespace zuv::test
