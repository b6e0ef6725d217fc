/*
 * Drives a zuv_server child process through QProcess, from preparing its data folder to shutting
 * it down. Construction makes demo data when no folder is given, then launches the server and
 * blocks until its standard output names the listening port. That port, the TLS port and the data
 * folder outlive a stop, which is what lets a restart come back at the same address over the same
 * data. Failures throw nothing: they leave a message in m_error and no running process.
 */
#include "testing/zuv_server_process.h"

#include "testing/zuv_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace zuv::test {

ZuvServerProcess::ZuvServerProcess()
    : ZuvServerProcess(Options{})
{
}

ZuvServerProcess::ZuvServerProcess(Options options)
    : m_options(std::move(options))
{
    start();
}

ZuvServerProcess::~ZuvServerProcess()
{
    // Runs before the members are destroyed, so the server has been shut down by the time m_temp
    // removes the folder it works in.
    stop();
}

qint64 ZuvServerProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

QString ZuvServerProcess::executable()
{
    return buildDir() + QStringLiteral("/appserver/zuv_server");
}

bool ZuvServerProcess::initDemo(const QString& dir, int demoRows, QString* error)
{
    QProcess init;
    init.start(executable(), {QStringLiteral("--init-demo"), dir, QStringLiteral("--demo-rows"), QString::number(demoRows)});
    // Waits up to five minutes. The exit status is tested as well because the exit code means
    // nothing after a crash.
    if (!init.waitForFinished(300000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("zuv_server --init-demo failed: ") + QString::fromUtf8(init.readAllStandardError())
                     + init.errorString();
        return false;
    }
    return true;
}

bool ZuvServerProcess::restart()
{
    if (isRunning())
        return true;
    // No launch has reported a port yet, so there is no address to return to and the whole start
    // is repeated, demo data included.
    if (m_port == 0 || m_dataDir.isEmpty())
        return start();
    m_error.clear();
    return launch(m_port);
}

bool ZuvServerProcess::start()
{
    if (m_options.dataDir.isEmpty()) {
        m_temp = std::make_unique<QTemporaryDir>();
        m_dataDir = m_temp->filePath(QStringLiteral("server"));
        if (!initDemo(m_dataDir, m_options.demoRows, &m_error))
            return false;
    } else {
        m_dataDir = m_options.dataDir;
    }
    return launch(0);
}

bool ZuvServerProcess::launch(quint16 port)
{
    QStringList args{QStringLiteral("--data"), m_dataDir, QStringLiteral("--port"), QString::number(port),
                     QStringLiteral("--listen"), m_options.listenAddress, QStringLiteral("--server-id"), m_options.serverId};
    if (m_options.testFaults)
        args << QStringLiteral("--test-faults");
    if (m_options.verificationSite)
        args << QStringLiteral("--verification-site");
    if (!m_options.publicUrl.isEmpty())
        args << QStringLiteral("--public-url") << m_options.publicUrl;
    if (!m_options.tlsCertificate.isEmpty())
        args << QStringLiteral("--tls-cert") << m_options.tlsCertificate << QStringLiteral("--tls-key") << m_options.tlsKey;
    // m_tlsPort is 0 on the first launch and the previously reported port on a restart, so the
    // HTTPS address is kept too.
    if (m_options.tlsBesidePlain)
        args << QStringLiteral("--tls-port") << QString::number(m_tlsPort);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_LINUX
    // A test or benchmark that crashes takes its server with it instead of leaving it running.
    // The signal follows the thread that started the child, so only a start from the main thread
    // (which lives as long as the process) asks for it.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        const pid_t parent = ::getpid();
        // Runs in the child between fork and exec. If the parent died before prctl took effect, no
        // signal would ever come, so a changed parent id ends the child at once.
        m_process->setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
        });
    }
#endif
    m_process->start(executable(), args);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("zuv_server did not start: ") + m_process->errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("zuv_server listening on (\\d+)"));
    // Keeps everything read so far, since the TLS line may have arrived in an earlier read than
    // the listening line that ends the wait.
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        out += m_process->readAllStandardOutput();
        const auto match = ready.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            // The TLS listener, when asked for, reports itself before the plain one.
            static const QRegularExpression secure(QStringLiteral("zuv_server TLS on (\\d+)"));
            if (const auto tls = secure.match(QString::fromUtf8(out)); tls.hasMatch())
                m_tlsPort = quint16(tls.captured(1).toUInt());
            return true;
        }
        // Tested after reading and matching, so last output still counts, and a server that exits
        // early fails without using up the 20 seconds.
        if (m_process->state() != QProcess::Running)
            break;
    }
    // Standard error has to be read here, because stop() destroys the process object.
    m_error = QStringLiteral("zuv_server did not report its port: ") + QString::fromUtf8(out)
              + QString::fromUtf8(m_process->readAllStandardError());
    stop();
    return false;
}

bool ZuvServerProcess::isRunning() const
{
    // The port alone proves nothing, as it survives stop().
    return m_process && m_process->state() == QProcess::Running && m_port != 0;
}

QString ZuvServerProcess::url() const
{
    // With a certificate and tlsBesidePlain the result is still http, because m_port is then the
    // plain listener.
    const QString scheme = m_options.tlsCertificate.isEmpty() || m_options.tlsBesidePlain ? QStringLiteral("http") : QStringLiteral("https");
    return scheme + QStringLiteral("://") + m_options.listenAddress + u':' + QString::number(m_port);
}

QString ZuvServerProcess::centralDatabase() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("central.db"));
}

QString ZuvServerProcess::demoUserName(const QString& operId)
{
    if (operId == u"05")
        return QStringLiteral("kasir");
    if (operId == u"04")
        return QStringLiteral("pregled");
    return operId == u"00" ? QStringLiteral("demo") : QStringLiteral("magacin");
}

QString ZuvServerProcess::demoPassword(const QString& operId) const
{
    QFile demo(QDir(m_dataDir).filePath(QStringLiteral("DEMO.txt")));
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    // The dot does not cross a line break, so the password must stand on the operator's own line:
    // "operater 00: x lozinka abc" gives "abc".
    const QRegularExpression line(QStringLiteral("operater ") + QRegularExpression::escape(operId)
                                  + QStringLiteral(":.*lozinka (\\S+)"));
    const auto match = line.match(QString::fromUtf8(demo.readAll()));
    return match.hasMatch() ? match.captured(1) : QString();
}

void ZuvServerProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // Only the process object goes; the ports and data folder stay for restart().
    m_process.reset();
}

} // namespace zuv::test
