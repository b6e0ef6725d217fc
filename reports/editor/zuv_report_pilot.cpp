/*
 * Builds a reports request that runs a document's own menu through TEST.CMD, and shows that menu,
 * finishing when its task does.
 */
#include "reports/editor/zuv_report_pilot.h"

#include "reports/host/zuv_report_protocol.h"

namespace zuv {

// Copies vrsta, sifoj and broj only; no e-mail recipient or report action is set, so those members
// keep their defaults.
ZuvReportRequest zuvReportPilotRequest(const ZuvReportDocument& document)
{
    ZuvReportRequest request;
    request.title = QStringLiteral("TEST.CMD");
    request.query = {{QStringLiteral("vrsta"), document.vrsta}, {QStringLiteral("sifoj"), document.sifoj},
                     {QStringLiteral("broj"), document.broj}};
    request.menuPath = report::kDocumentMenu;
    request.jobsPath = report::kDocumentJobs;
    request.reportEntry = QStringLiteral("TEST.CMD");
    return request;
}

QCoro::Task<void> showZuvReportPilot(QWidget* context, AppSession session, ZuvReportDocument document)
{
    ZuvReportRequest request = zuvReportPilotRequest(document);
    QCoro::Task<void> showing = showZuvReports(context, std::move(session), std::move(request));
    co_await showing;
}

} // namespace zuv
