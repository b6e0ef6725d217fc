#pragma once

#include "app/session/app_session.h"
#include "reports/screens/zuv_cmd_document_runner.h"
#include "reports/screens/zuv_reports_menu.h"

#include <QString>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// What the reports of a goods document read of it; the goods screens build it from their record.
struct ZuvReportDocument
{
    QString vrsta;
    QString sifoj;
    QString broj;
    // The kind's display name.
    QString kindName;
    // The partner's code.
    QString sifpp;

    // From a goods document row of the server: its `vrsta`, `sifoj`, `broj` and `sifpp` as they
    // are, the kind's name from `dokument`, else `naziv_dokumenta`, else `dok`, else `vrsta`, trimmed.
    static ZuvReportDocument fromRow(const QVariantMap& row);
    ZuvCmdDocument cmdDocument() const { return {vrsta, sifoj, broj}; }
};

// The reports menu of one goods document: titled with its kind, unit and number, run with its
// arguments, offering the partner's e-mail with its PDFs; the fiscal receipt (EFISK.CMD) and the
// e-invoice (ERAC_DOK.CMD) of the menu are taken over, every other report runs as a report job.
QCoro::Task<void> showZuvDocumentReports(QWidget* context, AppSession session, ZuvReportDocument document);
ZuvReportRequest zuvDocumentReportsRequest(const AppSession& session, const ZuvReportDocument& document);

// A report chosen in the document's menu: true when it was handled here, false when the menu
// should run it as usual.
QCoro::Task<bool> runZuvDocumentReportAction(QWidget* context, AppSession session, ZuvReportDocument document, QString file);

// The partner's e-mail address from the code lists already in memory for this session (no server
// call); empty when they belong to another firm or year or hold no partner with exactly that code.
QString zuvCachedDocumentEmail(const AppSession& session, const QString& partnerCode);

// The fiscal receipt of a goods document ({vrsta, sifoj, broj}) with its own dialogs, which the
// report screens do not link: a service of the report's window (ZuvServices). In a window without
// it, choosing the fiscal receipt fails with "Fiskalni račun dokumenta nije dostupan."
struct ZuvDocumentFiscalReceiptServices
{
    std::function<QCoro::Task<void>(QWidget* context, AppSession session, QVariantMap document)> issue;
};

// A short message at the bottom of the context's window for `ms`; nothing without a window.
void zuvShowWindowNotice(QWidget* context, const QString& text, int ms = 4000);

} // namespace zuv
