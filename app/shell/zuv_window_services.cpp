/*
 * Builds the bundles of callbacks through which a window opens dialogs, pages and reports that
 * live in other modules. Each builder fills one struct with openers and returns it by value, so
 * building a bundle mostly sets up what can run later. zuvGiveWindowServices collects the general
 * bundles in one ZuvServices object for a window. The zuvMainWindow builders give richer PDF and
 * report channel bundles, plus report focus handling, which zuvGiveWindowServices does not add
 * itself.
 */
#include "app/shell/zuv_window_services.h"

#include "app/desktop/zuv_module_services.h"
#include "app/desktop/zuv_native_windows.h"
#include "app/desktop/zuv_report_focus.h"
#include "app/assets/zuv_asset_report_session.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_remote_support.h"
#include "app/session/zuv_storage_archive.h"
#include "app/shell/app_selector_screen.h"
#include "app/shell/app_window_preferences.h"
#include "app/shell/zuv_child_window_process.h"
#include "app/shell/zuv_help_install.h"
#include "auto_posting/auto_posting_rules_dialog.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_setup_dialog.h"
#include "auto_posting/auto_posting_single_document.h"
#include "bank/dialogs/bank_statement_dialog.h"
#include "code_lists/sifarnici_home.h"
#include "erac/window/erac_home_page.h"
#include "erac/window/service_key_status_banner.h"
#include "finance/code_lists/page/zuv_financial_dictionary_page.h"
#include "finance/finansijsko_services.h"
#include "finance/reports/fin_report_pages.h"
#include "fiscal/sales_import/fiscal_sales_registration.h"
#include "goods/operations/rob_fiscal_receipt.h"
#include "goods/operations/zuv_business_operations.h"
#include "goods/posting_ui/rob_kontiranje_dialog.h"
#include "goods/posting_ui/warehouse_documents_page.h"
#include "goods/reports/rob_amortization_dialog.h"
#include "goods/robno_services.h"
#include "mail/dialogs/business_email_dialog.h"
#include "mail/dialogs/email_settings_group.h"
#include "mail/dialogs/email_reading_dialog.h"
#include "pos/screens/pos_goods_receipt.h"
#include "reports/editor/zuv_debug_area_browser.h"
#include "reports/editor/zuv_report_editor_window.h"
#include "reports/screens/zuv_document_reports.h"
#include "reports/screens/zuv_report_question_dialogs.h"
#include "reports/screens/zuv_reports_menu.h"
#include "tools/cenovnik_dialog.h"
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
    // The receipt opener is fetched once, while the bundle is built, and handed to the operations.
    goods.operations = zuvRobWindowOperations(pos::posGoodsReceiptOpener());
    goods.items = zuvRobItemOperations();
    goods.fiscalSalesRecap = fiscalSalesOrderRecap();
    goods.fiscalSalesDocument = fiscalSalesDetailOpener();
    return goods;
}

// runMaximized is not set here because it needs a particular window; zuvGiveWindowServices adds it
// to the returned copy.
ZuvModuleServices zuvModuleServices()
{
    ZuvModuleServices modules;
    modules.dictionaryPage = sifarniciDictionaryPageBuilder();
    modules.serviceKeyBanner = serviceKeyStatusBannerBuilder();
    modules.pdvPage = pdvPageOpener();
    modules.closeApplication = [] { return AppSessionLifecycle::closeApplication(); };
    // Each call makes a new widget and passes it no parent, so the caller has to take it over.
    modules.emailSettings = [](const ZuvDesktopSession& desktop) -> QWidget* { return new mail::EmailSettingsGroup(desktop); };
    return modules;
}

FinansijskoServices zuvFinansijskoServices()
{
    FinansijskoServices finance;
    finance.accountCard = finAccountCardOpener();
    return finance;
}

AutoPostingServices zuvAutoPostingServices()
{
    AutoPostingServices posting;
    posting.ruleEditor = autoPostingRuleEditorOpener();
    posting.setupDialog = autoPostingSetupDialogOpener();
    posting.bankAccountSetup = autoPostingBankAccountSetupOpener();
    // Receives the bundle with the three setup openers already in place. The assignments below run
    // afterwards and would replace anything it put in those same fields.
    giveFiscalSalesAutoPosting(posting);
    posting.bankStatement = bankStatementOpener();
    posting.bankReconciliation = bankReconciliationOpener();
    posting.bankStatementPreview = bankStatementPreviewOpener();
    posting.emailReading = mail::emailReadingButton();
    return posting;
}

ZuvCodeListDialogs zuvCodeListDialogs()
{
    // The values are matched by position: picker, financial dictionary, then cenovnik.
    return ZuvCodeListDialogs{sifarniciPickerOpener(), financialDictionaryOpener(), cenovnikOpener()};
}

// Sets the email handler only; archive and detached keep the defaults of the struct.
ZuvPdfServices zuvPdfServices()
{
    ZuvPdfServices pdf;
    pdf.email = mail::viewerEmailHandler();
    return pdf;
}

// Starts from the general bundle, so a change to the email handler there reaches the main window
// too.
ZuvPdfServices zuvMainWindowPdfServices(QWidget* mainWindow)
{
    ZuvPdfServices pdf = zuvPdfServices();
    // The target is built on every call from the session passed in, so a document goes under the
    // user, firm and year of that session, not those current when the bundle was made. Nothing is
    // returned to the caller about the enqueue.
    pdf.archive = [](const ZuvDesktopSession& s, const QByteArray& bytes, const QString& name) {
        ZuvStorageArchive::enqueue(ZuvArchiveTarget{s.workServerUrl, s.userId, s.firmId, s.posGod, s.token}, bytes, name);
    };
    pdf.detached = zuvDetachedPdfOpener(mainWindow);
    return pdf;
}

ZuvReportChannelServices zuvReportChannelServices()
{
    return ZuvReportChannelServices{[](const AppSession&) {
        // The static belongs to the lambda, so every bundle from this function hands out the same
        // channel, made on the first request and kept until the program ends. The session argument
        // plays no part in the choice.
        static const std::shared_ptr<ZuvReportChannel> channel = zuvNewLocalReportChannel({});
        return channel;
    }};
}

ZuvReportChannelServices zuvMainWindowReportChannelServices(std::shared_ptr<assets::ZuvAssetSync> sync)
{
    // Made on the first request, as the window may never run a report.
    auto channel = std::make_shared<std::shared_ptr<ZuvReportChannel>>();
    // Copies of this callback share the outer pointer, so a channel made through one copy is seen
    // by the others. With a plain shared_ptr captured by value, each copy could make its own. A
    // second call of the builder starts a separate holder.
    return ZuvReportChannelServices{[channel, sync = std::move(sync)](const AppSession&) {
        if (!*channel)
            *channel = zuvNewLocalReportChannel([sync](ZuvReportHost& host) { zuvConnectReportHost(host, sync); });
        return *channel;
    }};
}

ZuvReportFocusServices zuvMainWindowReportFocusServices()
{
    ZuvReportFocusServices focus;
    focus.holdModal = [](QWidget* node) { return ZuvReportFocus::holdModal(node); };
    focus.captureFocus = [](QWidget* context) {
        // Focus is captured at once, before the caller opens anything. Both callbacks hold a copy
        // of this lease, so they can run after this function returns. Keep their order: restore
        // comes first, the hand-over to the preview second.
        const ZuvReportFocusLease lease = ZuvReportFocus::capture(context);
        return ZuvReportFocusServices::Lease{[lease] { lease.restore(); }, [lease] { lease.handToPreview(); }};
    };
    return focus;
}

AppSessionServices zuvAppSessionServices(std::function<void(int)> exit)
{
    AppSessionServices session;
    session.exit = std::move(exit);
    // This lambda is a coroutine and captures nothing. A capture would live in the lambda object,
    // not in the coroutine frame, and could be gone when the coroutine resumes after co_await.
    session.closeChildWindows = []() -> QCoro::Task<> {
        QCoro::Task<> closing = ZuvNativeWindows::closeAll();
        co_await closing;
    };
    // A logout or an automatic logout releases the session without the login screen's clearing.
    session.stopSessionServices = [] { stopEracSessionReplication(); };
    session.endSupportSessions = [](QString server, QString token) { return endSupportSessions(server, token); };
    return session;
}

// Returns the filled object, which was given the window in its constructor. Bundles that need no
// window come from the builders above or from their modules.
ZuvServices* zuvGiveWindowServices(QWidget* window)
{
    auto* services = new ZuvServices(window);
    ZuvModuleServices modules = zuvModuleServices();
    // Only a window named the main one is maximised; a child window shows the view as it is.
    modules.runMaximized = [window = QPointer<QWidget>(window)](std::function<QCoro::Task<void>()> view) {
        return AppWindowPreferences::runWithMaximizedWindow(AppWindowPreferences::windowOf(window), std::move(view));
    };
    // The move empties the local bundle, so runMaximized has to be set before this line.
    services->provide(std::move(modules));
    services->provide(zuvRobnoServices());
    services->provide(zuvFinansijskoServices());
    services->provide(zuvPdfServices());
    services->provide(AppSelectorScreen::programServices());
    services->provide(SifarnikServices{warehouseDocumentsPageBuilder()});
    services->provide(zuvCodeListDialogs());
    services->provide(zuvAutoPostingServices());
    services->provide(autoPostingEracDocumentPosting());
    services->provide(autoPostingFiskDocumentPosting());
    services->provide(zuvAttachmentEditorServices());
    services->provide(ZuvReportBrowseServices{[](QWidget* context, QVariantMap question, ZuvReportBrowseServices::Answer answer,
                                                 ZuvReportBrowseServices::StatusReader status) {
        return showZuvReportBrowse(context, std::move(question), std::move(answer), std::move(status));
    }});
    services->provide(zuvReportChannelServices());
    services->provide(zuvReportEditorServices());
    // Unlike the goods operations, this asks for the receipt opener again on each call. The
    // session and document arrive by value, so they can be moved on.
    services->provide(ZuvDocumentFiscalReceiptServices{[](QWidget* context, AppSession session, QVariantMap document) {
        return showRobFiscalReceipt(context, std::move(session), std::move(document), pos::posGoodsReceiptOpener());
    }});
    services->provide(ZuvEracPromptServices{[](QWidget* topLevel, const AppSession& session, const QString& focusXml) {
        return showEracPreparedWindow(topLevel, session, focusXml);
    }});
    return services;
}

} // namespace zuv
