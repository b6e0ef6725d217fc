// The e-invoice of a goods document as the goods window starts it: the firm's ERAC_DOK.CMD runs in
// the local report host over the demo program folder against the real zuv_server, its messages
// come up as the user meets them, and the draft it leaves is on the server.
#include "reports/screens/zuv_cmd_document_runner.h"

#include "reports/host/zuv_report_host.h"
#include "reports/screens/zuv_document_screens_test_support.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

class EracDocumentRun : public DesktopServerTest
{
protected:
    void SetUp() override
    {
        DesktopServerTest::SetUp();
        session = serverSession(*server);
        // The demo firm's invoices for SEF are in its year 2025.
        session.posGod = QStringLiteral("2025");
        useLocalReportHost(window.get(), demoPrograms(*server));
    }
    void TearDown() override
    {
        window.reset();
        settle();
    }

    // The message dialog the run shows next, its texts read back.
    ZuvConfirmDialog* nextMessage(QStringList& texts)
    {
        ZuvConfirmDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
            dialog = surface ? qobject_cast<ZuvConfirmDialog*>(surface->content()) : nullptr;
            // Ready for the user's keys once its button holds the focus.
            return dialog != nullptr && dialog->isAncestorOf(QApplication::focusWidget())
                   && qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        }, 30000);
        texts.clear();
        if (shown)
            for (QLabel* label : dialog->findChildren<QLabel*>())
                texts.append(label->text());
        return shown ? dialog : nullptr;
    }
    QCoro::Task<void> invoice(const char* broj)
    {
        return showZuvCmdDocument(window.get(), QStringLiteral("e"), session.workServerUrl,
                                  ZuvCmdDocument{QStringLiteral("FAK"), QStringLiteral("   1"), QString::fromLatin1(broj)}, session);
    }
    // The run is over once its message is gone; the reports menu it ran from closes by Esc.
    void closeMenu(QCoro::Task<void>& task)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] {
            ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
            return !surface || !qobject_cast<ZuvConfirmDialog*>(surface->content());
        }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            if (!task.isReady())
                press(Qt::Key_Escape);
            return task.isReady();
        }, 30000));
    }
    int draftStatus(const QString& name)
    {
        return call("GET",
                    QUrl(server->url() + QStringLiteral("/erac/drafts/file?firm_id=%1&pos_god=2025&filename=%2")
                                                     .arg(session.firmId(), name)),
                    {}, session.token)
            .status;
    }

    AppSession session;
};

TEST_F(EracDocumentRun, TheUserPreparesTheInvoiceOfTheDocumentAndTheDraftIsKept)
{
    auto task = invoice("10");
    QStringList texts;
    ZuvConfirmDialog* dialog = nextMessage(texts);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("eRačun PO-10/2025 je pripremljen za slanje na SEF."))) << texts.join(u'|').toStdString();
    // The message follows the draft kept on the server.
    EXPECT_EQ(draftStatus(QStringLiteral("PO-10_2025.xml")), 200);
    press(Qt::Key_Return);
    closeMenu(task);
}

TEST_F(EracDocumentRun, ABudgetUserStopsThePreparationWithItsNotice)
{
    auto task = invoice("14");
    QStringList texts;
    ZuvConfirmDialog* dialog = nextMessage(texts);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("SEF prepoznaje partnera kao budžetskog korisnika. Unesite ili proverite ispravan JBKJS u "
                                              "šifarniku poslovnih partnera. Priprema ovog eRačuna je prekinuta.")))
        << texts.join(u'|').toStdString();
    ASSERT_FALSE(dialog->actions().isEmpty());
    saveScreenshot(dialog, QStringLiteral("erac_budget_user_notice"));
    press(Qt::Key_Return);
    closeMenu(task);
    EXPECT_EQ(draftStatus(QStringLiteral("PO-14_2025.xml")), 404) << "nothing is prepared for the budget user";
}

// The same program as a job of the server: the server runs the firm's ERAC_DOK.CMD itself, asks
// the runner for the invoice, keeps the draft the runner built and shows the program's message.
TEST_F(EracDocumentRun, AsAServerJobTheRunnerBuildsTheInvoiceAndTheDraftIsKept)
{
    QPointer<ZuvDialogSurface> surface;
    ZuvCmdRunner* runner = openCmdRunner(window.get(), session, QStringLiteral("e"),
                                         ZuvCmdDocument{QStringLiteral("FAK"), QStringLiteral("   1"), QStringLiteral("11")}, surface);
    ASSERT_TRUE(runner);
    EXPECT_EQ(runner->title(), QStringLiteral("eRačun"));
    QStringList texts;
    ZuvConfirmDialog* dialog = nextMessage(texts);
    ASSERT_TRUE(dialog) << runner->message().toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("eRačun PO-11/2025 je pripremljen za slanje na SEF."))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(runner->jobId().isEmpty());
    EXPECT_EQ(draftStatus(QStringLiteral("PO-11_2025.xml")), 200);
    press(Qt::Key_Return);
    // The job ends with the program and the runner closes by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !surface || surface->isFinished(); }, 30000)) << runner->message().toStdString();
}

} // namespace
} // namespace zuv
