// The trial reports menu's request: the document's menu and jobs, the entry program TEST.CMD
// carried with every request, and none of the PDF's e-mail or document actions.

#include "reports/editor/zuv_report_pilot.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(ReportPilot, TheTrialMenuRunsTheDocumentsReportsThroughTestCmd)
{
    ZuvReportDocument document;
    document.vrsta = QStringLiteral("10");
    document.sifoj = QStringLiteral("001");
    document.broj = QStringLiteral("15");
    document.sifpp = QStringLiteral("45");
    const ZuvReportRequest request = zuvReportPilotRequest(document);
    EXPECT_EQ(request.title, QStringLiteral("TEST.CMD"));
    EXPECT_EQ(request.menuPath, QStringLiteral("/rob/reports/document-menu"));
    EXPECT_EQ(request.jobsPath, QStringLiteral("/rob/reports/document-jobs"));
    const QMap<QString, QString> arguments = request.arguments();
    EXPECT_EQ(arguments.value(QStringLiteral("vrsta")), QStringLiteral("10"));
    EXPECT_EQ(arguments.value(QStringLiteral("sifoj")), QStringLiteral("001"));
    EXPECT_EQ(arguments.value(QStringLiteral("broj")), QStringLiteral("15"));
    EXPECT_EQ(arguments.value(QStringLiteral("report_entry")), QStringLiteral("TEST.CMD"));
    EXPECT_FALSE(request.emailRecipient);
    EXPECT_FALSE(request.reportAction);
}

} // namespace
} // namespace zuv
