// The goods window's reports: the module's reports menu for an order, a document's own menu for
// a document. Installed when the module joins the program.
#include "goods/robno_services.h"

#include "reports/editor/zuv_report_pilot.h"
#include "reports/host/zuv_report_protocol.h"
#include "reports/screens/zuv_document_reports.h"
#include "reports/screens/zuv_reports_menu.h"

namespace zuv {

namespace {

// Chooses the reports screen from the request. The document is tested before the kind, so a
// request that carries one never reaches the order's menu. Session and request are taken by value
// and so live in the coroutine while a screen is awaited.
QCoro::Task<void> openGoodsReports(QWidget* context, AppSession session, RobReportRequest request)
{
    if (request.document) {
        ZuvReportDocument document;
        document.vrsta = request.document->vrsta;
        document.sifoj = request.document->sifoj;
        document.broj = request.document->broj;
        document.sifpp = request.document->sifpp;
        // A blank name falls back to the trimmed vrsta: dokument "  " with vrsta "A " gives "A".
        document.kindName = request.document->dokument.trimmed().isEmpty() ? request.document->vrsta.trimmed()
                                                                            : request.document->dokument.trimmed();
        // The trial menu runs the document's reports through the program under development.
        if (request.kind == u"pilot") {
            auto piloting = showZuvReportPilot(context, std::move(session), std::move(document));
            co_await piloting;
        } else {
            auto showing = showZuvDocumentReports(context, std::move(session), std::move(document));
            co_await showing;
        }
        co_return;
    }
    if (request.kind == u"order") {
        auto showing = showZuvReports(context, std::move(session), robnoOrderReportRequest(request.vnal, request.nalog));
        co_await showing;
        co_return;
    }
    // Neither a document nor an order: the reports menu of the whole module opens.
    QString module = QStringLiteral("R");
    auto showing = showZuvModuleReports(context, std::move(session), std::move(module));
    co_await showing;
}

} // namespace

// Kind "10" and number "5" give the title "Izveštaji naloga 10/5". The query carries both strings
// exactly as given, without trimming.
ZuvReportRequest robnoOrderReportRequest(const QString& vnal, const QString& nalog)
{
    ZuvReportRequest request;
    request.title = QStringLiteral("Izveštaji naloga ") + vnal + u'/' + nalog;
    request.query.insert(QStringLiteral("vnal"), vnal);
    request.query.insert(QStringLiteral("nalog"), nalog);
    request.query.insert(QStringLiteral("report_kind"), QStringLiteral("rob_order"));
    request.menuPath = report::kOrderMenu;
    request.jobsPath = report::kOrderJobs;
    return request;
}

// The one way to reach openGoodsReports from outside, since the function itself has internal
// linkage.
RobnoApp::ReportsOpener robnoReportsOpener()
{
    return openGoodsReports;
}

} // namespace zuv
