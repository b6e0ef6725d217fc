#pragma once

// The trial reports menu of the goods page ("Probni CMD izveštaji"): the document's own menu run
// through the entry program TEST.CMD, without the PDF's e-mail or document actions, so that a
// program under development is tried on a real document.

#include "app/session/app_session.h"
#include "reports/screens/zuv_document_reports.h"
#include "reports/screens/zuv_reports_menu.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

ZuvReportRequest zuvReportPilotRequest(const ZuvReportDocument& document);
QCoro::Task<void> showZuvReportPilot(QWidget* context, AppSession session, ZuvReportDocument document);

} // namespace zuv
