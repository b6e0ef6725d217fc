// The goods window's reports: the module's reports menu for an order, a document's own menu for
// a document. Installed when the module joins the program.
#include "goods/robno_app.h"

#include "reports/editor/zuv_report_pilot.h"
#include "reports/screens/zuv_document_reports.h"
#include "reports/screens/zuv_reports_menu.h"

namespace zuv {

namespace {

void openGoodsReports(QWidget* context, const AppSession& session, const RobReportRequest& request)
{
    if (request.document) {
        ZuvReportDocument document;
        document.vrsta = request.document->vrsta;
        document.sifoj = request.document->sifoj;
        document.broj = request.document->broj;
        document.sifpp = request.document->sifpp;
        document.kindName = request.document->dokument.trimmed().isEmpty() ? request.document->vrsta.trimmed()
                                                                            : request.document->dokument.trimmed();
        AppSession copy = session;
        // The trial menu runs the document's reports through the program under development.
        if (request.kind == u"pilot")
            (void)showZuvReportPilot(context, std::move(copy), std::move(document));
        else
            (void)showZuvDocumentReports(context, std::move(copy), std::move(document));
        return;
    }
    AppSession copy = session;
    QString module = QStringLiteral("R");
    (void)showZuvModuleReports(context, std::move(copy), std::move(module));
}

const bool kInstalled = [] {
    installRobnoReports();
    return true;
}();

} // namespace

void installRobnoReports()
{
    RobnoApp::setReportsOpener(openGoodsReports);
}

} // namespace zuv
