#pragma once

// Helpers of the document report screens' tests: a small PDF, a session, and a real login to
// zuv_server that gives the session a document run speaks with.

#include "app/session/app_session.h"
#include "reports/host/zuv_report_host.h"
#include "reports/screens/zuv_cmd_document_runner.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu.h"
#include "testing/desktop_server_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>

namespace zuv::test {

inline QByteArray documentPdf(const QString& text = QStringLiteral("Otpremnica 01/123"))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(28);
    painter.setFont(font);
    painter.drawText(600, 1200, text);
    painter.end();
    return bytes;
}

inline AppSession documentSession(const QString& oper = QStringLiteral("01"))
{
    AppSession s;
    s.registrationId = QStringLiteral("reg-1");
    s.userId = QStringLiteral("12345");
    s.operId = oper;
    s.deviceId = QStringLiteral("dev-1");
    s.token = QStringLiteral("tok.en.x");
    s.masterServerUrl = QStringLiteral("http://127.0.0.1:1");
    s.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    s.storedFirmId = QStringLiteral("00012");
    s.posGod = QStringLiteral("2026");
    s.operApl = QStringLiteral("Rre");
    return s;
}

// A session of the demo firm on a running server, logged in as the given operator.
inline AppSession serverSession(const ZuvServerProcess& server, const QString& oper = QStringLiteral("00"))
{
    const ZuvDesktopSession desktop = loginDesktopSession(server, oper);
    AppSession s = documentSession(oper);
    s.token = desktop.token;
    s.userId = desktop.userId;
    s.masterServerUrl = server.url();
    s.workServerUrl = desktop.workServerUrl;
    s.storedFirmId = desktop.firmId;
    s.posGod = desktop.posGod;
    s.operApl = oper == u"00" ? QStringLiteral("RFKZrfeox") : QStringLiteral("Rr");
    return s;
}

// The runner dialog of a CMD document job opened over the window, as the goods screens open it (a
// click beside it does not close it); its surface goes to `surface`.
inline ZuvCmdRunner* openCmdRunner(QWidget* window, const AppSession& session, const QString& application,
                                   const ZuvCmdDocument& document, QPointer<ZuvDialogSurface>& surface)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvCmdRunner* runner = nullptr;
    surface = showZuvDialog(
        window,
        [&](ZuvDialogSurface* parent) {
            runner = new ZuvCmdRunner(session, session.workServerUrl, application, document, parent);
            return runner;
        },
        options);
    return runner;
}

// The demo firm's program folder on a running server.
inline QString demoPrograms(const ZuvServerProcess& server)
{
    return QDir(server.dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
}

// Local report runs over a program folder, as the window's report requests.
inline void useLocalReportHost(QWidget* window, const QString& folder)
{
    auto host = std::make_shared<ZuvReportHost>(
        [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
            return zuvReportHttp(method, address, headers, body, 60000);
        },
        [folder] { return folder; });
    (new ZuvServices(window))->provide(zuvReportChannelServices(zuvLocalReportChannel(host)));
}

} // namespace zuv::test
