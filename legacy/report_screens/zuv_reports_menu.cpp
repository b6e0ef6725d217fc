/*
 * Builds the request of a module's reports menu: the module picks the server paths, and the filled
 * fields of the current record become query arguments.
 */
#include "legacy/report_screens/zuv_reports_menu.h"

#include "legacy/report_host/zuv_report_protocol.h"

namespace zuv {

QMap<QString, QString> ZuvReportRequest::arguments() const
{
    QMap<QString, QString> out = query;
    // Replaces a `report_entry` already in the copy; the request's own query is untouched.
    if (reportEntry)
        out.insert(QStringLiteral("report_entry"), *reportEntry);
    return out;
}

QCoro::Task<void> showZuvReports(QWidget* context, AppSession session, ZuvReportRequest request)
{
    Q_UNUSED(context);
    Q_UNUSED(session);
    Q_UNUSED(request);
    co_return;
}

ZuvReportRequest zuvModuleReportRequest(const QString& module, const ZuvReportContext& record)
{
    ZuvReportRequest request;
    // "F" and "f" both select the finance paths, and every other text, even an empty one, the
    // document paths. The query carries the module as given.
    const bool finance = module.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
    request.title = QStringLiteral("Izveštaji");
    request.menuPath = finance ? report::kFinanceMenu : report::kDocumentMenu;
    request.jobsPath = finance ? report::kFinanceJobs : report::kDocumentJobs;
    request.query.insert(QStringLiteral("modul"), module);
    // An empty field is left out, not sent as an empty argument.
    if (!record.account.isEmpty())
        request.query.insert(QStringLiteral("konto"), record.account);
    if (!record.partner.isEmpty())
        request.query.insert(QStringLiteral("sifpp"), record.partner);
    if (!record.code.isEmpty())
        request.query.insert(QStringLiteral("sifra"), record.code);
    return request;
}

QCoro::Task<void> showZuvModuleReports(QWidget* context, AppSession session, QString module, ZuvReportContext record)
{
    co_await showZuvReports(context, std::move(session), zuvModuleReportRequest(module, record));
}

} // namespace zuv
