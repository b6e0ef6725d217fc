#pragma once

#include "app/session/app_session.h"
#include "ui/desktop/zuv_navigation_registry.h"

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// What one reports-menu session runs: the menu it reads, where its jobs start and the caller's
// arguments sent with every menu and job request. The caller owns it; the dialog only reads it.
struct ZuvReportRequest
{
    // Shown under the menu's own title; also the title and (with ".pdf") the file name of the PDF.
    QString title;
    QMap<QString, QString> query;
    // Server paths appended to the work server URL.
    QString menuPath;
    QString jobsPath;
    // An entry program, sent as `report_entry`.
    std::optional<QString> reportEntry;
    // The run opens with a choice question: the waiting title reads "Priprema izbora izveštaja…".
    bool startsWithChoice = false;
    // The address offered when a PDF of this request is sent by e-mail.
    std::function<QCoro::Task<QString>(AppSession session)> emailRecipient;
    // Lets the caller handle a chosen report itself (the dialog as context, the program file);
    // true means handled and no job starts.
    std::function<QCoro::Task<bool>(QWidget* context, QString file)> reportAction;

    // A copy of query, with `report_entry` when an entry program is set.
    QMap<QString, QString> arguments() const;
};

// Opens the reports menu over `context` and completes when it closes. The operator walks the menu
// by keyboard, runs reports as jobs (locally or on the server, one protocol) and gets their PDF.
QCoro::Task<void> showZuvReports(QWidget* context, AppSession session, ZuvReportRequest request);

// The reports menu of a module page: the module letter ("R" goods, "F" finance, …) and the record
// the page stands on.
ZuvReportRequest zuvModuleReportRequest(const QString& module, const ZuvReportContext& record = {});
QCoro::Task<void> showZuvModuleReports(QWidget* context, AppSession session, QString module,
                                       ZuvReportContext record = {});

} // namespace zuv
