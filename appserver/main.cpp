// zuv_server: the stand-in application server.
//
//   zuv_server --init-demo DIR [--demo-rows N]     make a data folder with the demo firm
//   zuv_server --data DIR --port N [--listen ADDR] [--tls-cert PEM --tls-key PEM [--tls-port N]]
//              [--server-id ID] [--public-url URL] [--test-faults] [--verification-site]
//
// Prints "zuv_server listening on <port>" once it accepts connections (port 0 picks a free one).

#include "appserver/demo/demo_data.h"
#include "appserver/zuv_server.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QHostAddress>

#include <cstdio>

#include <sqlite3.h>

#include <sys/stat.h>

int main(int argc, char** argv)
{
    // What the server writes (firm years, logs, archives, folders) is for its own user alone.
    ::umask(077);
    // SQLite's memory statistics take one process-wide lock on every allocation; with many
    // workers that lock was a tenth of a busy server's time. Nothing here reads them.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Report jobs draw their PDFs with the font database, which needs a GUI application; the
    // server has no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The event loop waits on its sockets with the plain Unix dispatcher: with hundreds of
    // connections the GLib one spent a sixth of the loop's time going over them.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zuv_server"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption initDemo(QStringLiteral("init-demo"), QStringLiteral("Create a demo data folder."),
                                      QStringLiteral("dir"));
    const QCommandLineOption demoRows(QStringLiteral("demo-rows"), QStringLiteral("Generated goods rows."),
                                      QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (0: any free)."), QStringLiteral("n"),
                                  QStringLiteral("8710"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                    QStringLiteral("addr"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption cert(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate chain."), QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("PEM private key."), QStringLiteral("file"));
    const QCommandLineOption tlsPort(QStringLiteral("tls-port"),
                                     QStringLiteral("With --tls-cert and --tls-key: HTTPS on this port, plain HTTP stays on --port."),
                                     QStringLiteral("n"));
    const QCommandLineOption serverId(QStringLiteral("server-id"), QStringLiteral("Identity of this server."),
                                      QStringLiteral("id"), QStringLiteral("zuv-central"));
    const QCommandLineOption publicUrl(QStringLiteral("public-url"), QStringLiteral("Public https URL of this server."),
                                       QStringLiteral("url"));
    const QCommandLineOption faults(QStringLiteral("test-faults"), QStringLiteral("Let tests inject broken replies."));
    const QCommandLineOption site(QStringLiteral("verification-site"),
                                  QStringLiteral("Also serve the receipt verification pages of appserver/resources/fisk (/v/?vl=NAME)."));
    parser.addOptions({initDemo, demoRows, data, port, listen, cert, key, tlsPort, serverId, publicUrl, faults, site});
    parser.process(app);

    if (parser.isSet(initDemo)) {
        // "--init-demo --data X" would otherwise make a folder named "--data".
        if (parser.value(initDemo).startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "zuv_server: --init-demo needs a folder: zuv_server --init-demo DIR\n");
            return 2;
        }
        const bool ok = zuv::appserver::initDemo(parser.value(initDemo), parser.value(demoRows).toInt());
        if (ok)
            std::printf("zuv_server: demo data in %s (credentials in DEMO.txt)\n", qPrintable(parser.value(initDemo)));
        return ok ? 0 : 1;
    }
    if (!parser.isSet(data)) {
        std::fprintf(stderr, "zuv_server: --data DIR is required\n");
        return 2;
    }
    const QHostAddress address(parser.value(listen));
    if (!address.isLoopback() && parser.value(cert).isEmpty()) {
        // Plain HTTP carries tokens in the clear; only loopback may go without TLS.
        std::fprintf(stderr, "zuv_server: a non-loopback address needs --tls-cert and --tls-key\n");
        return 2;
    }
    zuv::appserver::ServerConfig config{parser.value(data), parser.value(serverId), parser.value(publicUrl),
                                        parser.isSet(faults), parser.isSet(site)};
    zuv::appserver::ZuvServer server(config);
    const zuv::appserver::TlsFiles tls{parser.value(cert), parser.value(key)};
    const bool both = parser.isSet(tlsPort);
    if (both && (tls.certificate.isEmpty() || !address.isLoopback())) {
        // The plain listener beside the TLS one is for this computer only.
        std::fprintf(stderr, "zuv_server: --tls-port needs --tls-cert, --tls-key and a loopback --listen\n");
        return 2;
    }
    const quint16 bound = server.listen(parser.value(listen), quint16(parser.value(port).toUInt()),
                                        both ? zuv::appserver::TlsFiles{} : tls);
    if (bound == 0) {
        std::fprintf(stderr, "zuv_server: cannot listen on %s:%s\n", qPrintable(parser.value(listen)),
                     qPrintable(parser.value(port)));
        return 1;
    }
    if (both) {
        const quint16 secure = server.listenSecure(parser.value(listen), quint16(parser.value(tlsPort).toUInt()), tls);
        if (secure == 0) {
            std::fprintf(stderr, "zuv_server: cannot listen with TLS on %s:%s\n", qPrintable(parser.value(listen)),
                         qPrintable(parser.value(tlsPort)));
            return 1;
        }
        std::printf("zuv_server TLS on %u\n", unsigned(secure));
    }
    std::printf("zuv_server listening on %u\n", unsigned(bound));
    std::fflush(stdout);
    return app.exec();
}
