#include "app/shell/zuv_window_services.h"

#include "app/desktop/zuv_module_services.h"
#include "app/desktop/zuv_native_windows.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_remote_support.h"
#include "app/session/zuv_storage_archive.h"
#include "app/shell/app_window_preferences.h"
#include "code_lists/sifarnici_home.h"
#include "erac/register/erac_background_sync.h"
#include "erac/window/service_key_status_banner.h"
#include "finance/finansijsko_services.h"
#include "finance/reports/fin_report_pages.h"
#include "fiscal/sales_import/fiscal_sales_registration.h"
#include "goods/operations/zuv_business_operations.h"
#include "goods/posting_ui/rob_kontiranje_dialog.h"
#include "goods/reports/rob_amortization_dialog.h"
#include "goods/robno_services.h"
#include "mail/dialogs/business_email_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "vat/pdv_page.h"

#include <QWidget>

namespace zuv {

RobnoServices zuvRobnoServices()
{
    RobnoServices goods;
    goods.reports = robnoReportsOpener();
    goods.posting = robKontiranjeOpener();
    goods.depreciation = robAmortizationOpener();
    goods.operations = zuvRobWindowOperations();
    goods.items = zuvRobItemOperations();
    goods.fiscalSalesRecap = fiscalSalesOrderRecap();
    return goods;
}

ZuvModuleServices zuvModuleServices()
{
    ZuvModuleServices modules;
    modules.dictionaryPage = sifarniciDictionaryPageBuilder();
    modules.serviceKeyBanner = serviceKeyStatusBannerBuilder();
    modules.pdvPage = pdvPageOpener();
    modules.runMaximized = [](std::function<QCoro::Task<void>()> view) { return AppWindowPreferences::runWithMaximizedWindow(std::move(view)); };
    return modules;
}

FinansijskoServices zuvFinansijskoServices()
{
    FinansijskoServices finance;
    finance.accountCard = finAccountCardOpener();
    return finance;
}

ZuvPdfServices zuvPdfServices()
{
    ZuvPdfServices pdf;
    pdf.email = mail::viewerEmailHandler();
    return pdf;
}

ZuvPdfServices zuvMainWindowPdfServices()
{
    ZuvPdfServices pdf = zuvPdfServices();
    pdf.archive = [](const ZuvDesktopSession& s, const QByteArray& bytes, const QString& name) {
        ZuvStorageArchive::enqueue(ZuvArchiveTarget{s.workServerUrl, s.userId, s.firmId, s.posGod, s.token}, bytes, name);
    };
    return pdf;
}

AppSessionServices zuvAppSessionServices(std::function<void(int)> exit)
{
    AppSessionServices session;
    session.exit = std::move(exit);
    session.closeChildWindows = []() -> QCoro::Task<> {
        QCoro::Task<> closing = ZuvNativeWindows::closeAll();
        co_await closing;
    };
    // A logout or an automatic logout releases the session without the login screen's clearing.
    session.stopSessionServices = [] { EracBackgroundSync::instance().stop(); };
    session.endSupportSessions = [](QString server, QString token) { return endSupportSessions(server, token); };
    return session;
}

ZuvServices* zuvGiveWindowServices(QWidget* window)
{
    auto* services = new ZuvServices(window);
    services->provide(zuvModuleServices());
    services->provide(zuvRobnoServices());
    services->provide(zuvFinansijskoServices());
    services->provide(zuvPdfServices());
    return services;
}

} // namespace zuv
