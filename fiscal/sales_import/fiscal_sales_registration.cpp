// The automatic posting window opens the fiscal sales import and posting, and the goods window the
// recapitulation of an order, through the services their windows are given, so that neither depends
// on the import.

#include "fiscal/sales_import/fiscal_sales_registration.h"
#include "fiscal/sales_import/fiscal_sales_detail_dialog.h"
#include "fiscal/sales_import/fiscal_sales_dialog_support.h"
#include "fiscal/sales_import/fiscal_sales_import_dialog.h"
#include "fiscal/sales_import/fiscal_sales_repository.h"
#include "fiscal/sales_import/fiscal_sales_posting_dialog.h"
#include "fiscal/sales_import/fiscal_sales_report.h"
#include "goods/robno_app.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zuv {
void giveFiscalSalesAutoPosting(AutoPostingServices& services)
{
    services.importProgress = withZuvXmlProgress;
    // The caller gets a plain bool: an import dialog that ends with no answer and one that answers
    // false both arrive as false.
    services.fiscalSalesImport = [](QWidget* context, AppSession session, QString path) -> QCoro::Task<bool> {
        QCoro::Task<std::optional<bool>> importing = showFiscalSalesImport(context, session, path);
        const std::optional<bool> imported = co_await importing;
        co_return imported.value_or(false);
    };
    services.fiscalSalesPosting =
        [](QWidget* context, AppSession session, AutoPostingServices::FiscalSalesRun run) -> QCoro::Task<std::optional<QVariantMap>> {
            // Without a target in the run the optional stays empty, and the posting dialog is told
            // so, instead of being handed a pair of blank values.
            std::optional<FiscalSalesPostingTarget> target;
            if (run.target)
                target = FiscalSalesPostingTarget{run.target->first, run.target->second};
            const std::optional<ZuvJsonMap> posted =
                co_await showFiscalSalesPosting(context, session, run.ids, run.automate, run.showResult, target);
            // The posted map reaches QVariantMap by being written as JSON text and parsed again by
            // Qt. A posting that returned nothing leaves the answer empty, which the caller can
            // tell apart from a map without entries.
            std::optional<QVariantMap> answer;
            if (posted)
                answer = QJsonDocument::fromJson(zuvCompactJson(*posted)).object().toVariantMap();
            co_return answer;
        };
    services.fiscalSalesDetail = fiscalSalesDetailOpener();
}

// The returned lambda captures nothing; window, session and id come in with the call, so one
// opener can serve several windows.
AutoPostingServices::FiscalSalesDetail fiscalSalesDetailOpener()
{
    return [](QWidget* context, AppSession session, QString id) -> QCoro::Task<void> {
        // The window may be destroyed while the document is being read. QPointer then turns null,
        // and the detail is not opened over a dead parent.
        QPointer<QWidget> guard(context);
        const FiscalSalesRepository repository(session);
        const FiscalSalesDocument document = co_await repository.readDocument(id);
        if (guard)
            co_await showFiscalSalesDetail(guard, session, document);
    };
}

RobnoApp::FiscalSalesRecap fiscalSalesOrderRecap()
{
    return [](QWidget* context, AppSession session, QString vnal, QString nalog) -> QCoro::Task<void> {
        QPointer<QWidget> guard(context);
        // The message is carried out of the handler in this string because C++ forbids co_await
        // inside a catch block. An empty string afterwards means there is nothing to show.
        QString failure;
        try {
            co_await showFiscalSalesOrderReport(context, session, vnal, nalog);
        } catch (const AppError& e) {
            failure = e.message();
        }
        // The pointer is taken from the guard after the wait, since the raw context may no longer
        // exist by now.
        QWidget* shownOver = guard.data();
        if (!failure.isEmpty() && shownOver) {
            const QString title = QStringLiteral("Rekapitulacija RI-ZUZ");
            co_await ZuvConfirmDialog::inform(shownOver, failure, title);
        }
    };
}

} // namespace zuv
