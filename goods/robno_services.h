#pragma once

#include "goods/robno_app.h"
#include "goods/robno_document_page.h"

#include <functional>

namespace zuv {

// What the goods window opens from the modules above it. The program gives every window it opens
// one set (ZuvServices, built at start by the shell); a test gives its window the few it uses. An
// entry whose service its window was not given says so when pressed, and the log names it.
struct RobnoServices
{
    RobnoApp::ReportsOpener reports;            // the reports menu (robnoReportsOpener)
    RobnoApp::PostingOpener posting;            // "Kontiranje naloga u GLK" (goods/posting_ui)
    RobnoApp::DepreciationOpener depreciation;  // "Obračun amortizacije" (goods/reports)
    RobWindowOperations operations;             // order and document operations (goods/operations)
    RobItemOperations items;                    // the document page's item operations (goods/operations)
    RobnoApp::FiscalSalesRecap fiscalSalesRecap; // "Rekapitulacija RI-ZUZ" (the fiscal sales import)
    // The fiscal-sales document of a goods document, from its "SEF" cell (the fiscal sales import).
    std::function<QCoro::Task<void>(QWidget* context, AppSession session, QString id)> fiscalSalesDocument;
    // Restores or sizes the main window as the goods window opens; unset, the window's own rule.
    std::function<void(RobnoApp* window)> prepareWindow;
};

// The goods window's reports: the module's reports menu for an order, the document's own reports
// for a document.
RobnoApp::ReportsOpener robnoReportsOpener();
// The reports menu request of a goods order: "Izveštaji naloga " + kind + "/" + number.
ZuvReportRequest robnoOrderReportRequest(const QString& vnal, const QString& nalog);

} // namespace zuv
