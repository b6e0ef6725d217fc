// The PDF viewer's services as the shell gives them to its windows, against the real zuv_server:
// the main window keeps what it shows in the firm's archive, a child window leaves that to it.

#include "app/shell/zuv_window_services.h"

#include "app/desktop/zuv_module_services.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/session/zuv_task_wait.h"
#include "app/shell/app_window_preferences.h"
#include "auto_posting/auto_posting_services.h"
#include "app/session/zuv_storage_archive.h"
#include "app/desktop/zuv_report_focus.h"
#include "reports/screens/zuv_document_reports.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "reports/screens/zuv_report_question_dialogs.h"
#include "reports/screens/zuv_reports_menu.h"
#include "testing/zuv_session_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace zuv;

namespace {

class WindowPdfServices : public test::DemoServerSuite
{
protected:
    void SetUp() override { ZuvStorageArchive::outboxRoot() = m_dir.filePath(QStringLiteral("outbox")); }
    void TearDown() override { ZuvStorageArchive::outboxRoot().clear(); }

    // The names the server keeps the firm's documents under ("<sha256>-<name>").
    static QStringList archived()
    {
        QStringList files;
        QDirIterator it(QDir(s_server->dataDir()).filePath(QStringLiteral("storage/%1/DOCUMENTS").arg(test::ZuvServerProcess::demoFirmId())),
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QFileInfo(it.next()).fileName());
        return files;
    }
    static bool isArchived(const QString& name)
    {
        for (const QString& file : archived())
            if (file.endsWith(u'-' + name))
                return true;
        return false;
    }

    QTemporaryDir m_dir;
};

TEST_F(WindowPdfServices, APdfShownInTheMainWindowReachesTheFirmsArchiveAndOneInAChildWindowDoesNot)
{
    const ZuvDesktopSession session = zuvDesktopSession(demoSession());
    ZuvPdfOpenOptions options;
    options.session = session;
    const auto show = [&](QWidget* window, const QString& name) {
        const ZuvPdfServices* given = ZuvServices::find<ZuvPdfServices>(window);
        ASSERT_NE(given, nullptr);
        EXPECT_TRUE(bool(given->email)) << "every window mails what its viewer shows";
        QCoro::Task<void> shown = ZuvPdfDialog::open("%PDF-1.4\n" + name.toUtf8() + "\n%%EOF\n", window, name, name, options);
        test::settle();
    };

    // A child window first: its document stays out of the archive ...
    std::unique_ptr<QWidget> child = test::shownWindow();
    zuvGiveWindowServices(child.get());
    ASSERT_NO_FATAL_FAILURE(show(child.get(), QStringLiteral("dete.pdf")));
    // ... while the main window's, shown after it, arrives.
    std::unique_ptr<QWidget> main = test::shownWindow();
    zuvGiveWindowServices(main.get())->provide(zuvMainWindowPdfServices(main.get()));
    ASSERT_NO_FATAL_FAILURE(show(main.get(), QStringLiteral("glavni.pdf")));
    ASSERT_TRUE(QTest::qWaitFor([] { return isArchived(QStringLiteral("glavni.pdf")); }, 20000)) << archived().join(u',').toStdString();
    EXPECT_FALSE(isArchived(QStringLiteral("dete.pdf"))) << archived().join(u',').toStdString();
}

// The operator prefers documents in windows of their own: the main window opens one, a child
// window (which never opens children) shows the document inside itself.
TEST_F(WindowPdfServices, OnlyTheMainWindowOpensSeparateDocumentWindows)
{
    EXPECT_TRUE(bool(zuvMainWindowPdfServices(nullptr).detached));
    const ZuvDesktopSession session = zuvDesktopSession(demoSession());
    ZuvOperatorPreferences::setDetachedDocumentPreview(session, true);
    const auto restore = qScopeGuard([&] { ZuvOperatorPreferences::setDetachedDocumentPreview(session, false); });
    std::unique_ptr<QWidget> child = test::shownWindow();
    zuvGiveWindowServices(child.get());
    ZuvPdfOpenOptions options;
    options.session = session;
    QCoro::Task<void> shown = ZuvPdfDialog::open("%PDF-1.4\n%%EOF\n", child.get(), QStringLiteral("dete.pdf"),
                                                 QStringLiteral("Dete"), options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return child->findChild<ZuvPdfPage*>() != nullptr; }, 10000));
    EXPECT_EQ(child->findChild<ZuvPdfPage*>()->title(), QStringLiteral("Dete"));
}

using WindowDocumentReports = test::DemoServerSuite;

// "Fiskalni račun" of a retail document's reports menu, in a window the program put together,
// reaches the fiscal receipt of the document: the server offers its registers and the operator
// chooses one, or gives up with Esc and nothing is prepared.
TEST_F(WindowDocumentReports, TheFiscalReceiptOfADocumentsReportsMenuOpensTheReceiptsHandOver)
{
    std::unique_ptr<QWidget> window = test::shownWindow();
    zuvGiveWindowServices(window.get());
    ZuvReportDocument document;
    document.vrsta = QStringLiteral("MP");
    document.sifoj = QStringLiteral("2");
    document.broj = QStringLiteral("1");
    document.kindName = QStringLiteral("Maloprodaja");
    QCoro::Task<bool> action = runZuvDocumentReportAction(window.get(), demoSession(), document, QStringLiteral("APL/EFISK.CMD"));
    ZuvConfirmDialog* prepare = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (prepare = test::dialogContent<ZuvConfirmDialog>(window.get())) != nullptr; }, 20000));
    ASSERT_EQ(prepare->objectName(), QStringLiteral("robFiscalPrepare"));
    const auto* cash = prepare->findChild<QComboBox*>(QStringLiteral("robFiscalCash"));
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->currentText(), QStringLiteral("0001 — Kasa 1 — Centar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepare->isAncestorOf(QApplication::focusWidget()); }, 10000));
    test::press(Qt::Key_Escape);
    EXPECT_TRUE(test::runTask(std::move(action))) << "the menu runs no report job for it";
    EXPECT_EQ(test::dialogContent<ZuvConfirmDialog>(window.get()), nullptr);
}

// The main window's reports menu holds the keyboard for the shell while it is open; a window
// without the main window's report focus (a child window) holds none and gives the focus back to
// the widget it was opened from.
TEST_F(WindowDocumentReports, OnlyTheMainWindowsReportsMenuHoldsTheKeyboardForTheShell)
{
    for (const bool main : {true, false}) {
        SCOPED_TRACE(main ? "main window" : "child window");
        const ZuvScopedOverride fresh = ZuvReportFocus::freshForTests();
        std::unique_ptr<QWidget> window = test::shownWindow();
        ZuvServices* services = zuvGiveWindowServices(window.get());
        if (main)
            services->provide(zuvMainWindowReportFocusServices());
        auto* opener = new QLineEdit(window.get());
        opener->show();
        opener->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opener->hasFocus(); }, 5000));
        QCoro::Task<void> shown = showZuvModuleReports(opener, demoSession(), QStringLiteral("R"));
        ZuvReportsMenuDialog* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            menu = window->findChild<ZuvReportsMenuDialog*>();
            return menu && !menu->loading() && menu->isAncestorOf(QApplication::focusWidget());
        }, 20000));
        EXPECT_EQ(ZuvReportFocus::modalCount(), main ? 1 : 0);
        test::press(Qt::Key_Escape);
        test::runTask(std::move(shown));
        EXPECT_EQ(ZuvReportFocus::modalCount(), 0);
        if (!main)
            EXPECT_TRUE(QTest::qWaitFor([&] { return opener->hasFocus(); }, 5000));
    }
}

// The program's windows are put together with every screen the posting window opens: none of its
// controls is left disabled or away for want of one.
TEST(WindowPostingServices, EveryWindowIsGivenEachScreenThePostingWindowOpens)
{
    std::unique_ptr<QWidget> window = test::shownWindow();
    zuvGiveWindowServices(window.get());
    const AutoPostingServices* given = ZuvServices::find<AutoPostingServices>(window.get());
    ASSERT_NE(given, nullptr);
    EXPECT_TRUE(given->ruleEditor);
    EXPECT_TRUE(given->setupDialog);
    EXPECT_TRUE(given->bankAccountSetup);
    EXPECT_TRUE(given->importProgress);
    EXPECT_TRUE(given->fiscalSalesImport);
    EXPECT_TRUE(given->fiscalSalesPosting);
    EXPECT_TRUE(given->fiscalSalesDetail);
    EXPECT_TRUE(given->bankStatement);
    EXPECT_TRUE(given->emailReading);
}

QCoro::Task<void> noteMaximised(const QWidget* window, bool* seen)
{
    *seen = window->isMaximized();
    co_return;
}

// The main window's wide views maximise it and give it back as it was; a window not named the main
// one (a child window) shows them as it is.
TEST(WindowMainWindow, WideViewsMaximiseOnlyTheMainWindow)
{
    std::unique_ptr<QWidget> main = test::shownWindow(QSize(900, 700));
    zuvGiveWindowServices(main.get())->provide(AppMainWindow{main.get()});
    std::unique_ptr<QWidget> child = test::shownWindow(QSize(900, 700));
    zuvGiveWindowServices(child.get());
    for (QWidget* window : {main.get(), child.get()}) {
        auto* inner = new QWidget(window);
        const QRect before = window->geometry();
        bool maximised = false;
        awaitTask(zuvRunMaximized(inner, [&] { return noteMaximised(window, &maximised); }));
        EXPECT_EQ(maximised, window == main.get());
        EXPECT_FALSE(window->isMaximized());
        EXPECT_EQ(window->geometry(), before);
    }
    EXPECT_EQ(AppWindowPreferences::windowOf(child.get()), nullptr);
}

// The report screens of every window reach the e-invoice window of their prompts, the attachment
// editor of the host's attachment question, the browser of a work area's page, the report editor,
// the report host their requests go to and a goods document's fiscal receipt.
TEST(WindowReportServices, EveryWindowIsGivenWhatItsReportScreensOpen)
{
    std::unique_ptr<QWidget> window = test::shownWindow();
    QWidget* reportScreen = new QWidget(window.get()); // asked from inside, as a report screen asks
    zuvGiveWindowServices(window.get());
    const auto* prompts = ZuvServices::find<ZuvEracPromptServices>(reportScreen);
    const auto* attachments = ZuvServices::find<ZuvAttachmentEditorServices>(reportScreen);
    const auto* browser = ZuvServices::find<ZuvReportBrowseServices>(reportScreen);
    EXPECT_TRUE(prompts && prompts->openPrepared);
    EXPECT_TRUE(attachments && attachments->edit);
    EXPECT_TRUE(browser && browser->browse);
    // "Uredi definiciju" of the menu for the main operator, where the menus send their requests and
    // the fiscal receipt of a goods document's menu.
    EXPECT_NE(zuvReportEditorOf(reportScreen), nullptr);
    const auto* requests = ZuvServices::find<ZuvReportChannelServices>(reportScreen);
    EXPECT_TRUE(requests && requests->channel);
    const auto* fiscal = ZuvServices::find<ZuvDocumentFiscalReceiptServices>(reportScreen);
    EXPECT_TRUE(fiscal && fiscal->issue);
}

} // namespace
