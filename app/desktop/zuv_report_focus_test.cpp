/*
 * Exercises the focus leases on real widgets: a desktop window with two inner windows, each
 * holding a line edit in the role of a table, and a report window apart from them. The usual path
 * is to focus a table, capture a lease, disturb the focus, restore, and then look at which widget
 * has it and which windows were asked to come forward. Focus comes back through a queued call, so
 * the tests turn the event loop with nextFrame() before they check. The remembered target and the
 * stack of modals belong to the whole process, which is why the fixture starts each test from a
 * cleared state.
 */
#include "app/desktop/zuv_report_focus.h"

#include "ui/desktop/zuv_dialog_scope.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace zuv;

namespace {

// A desktop of two inner windows, each with one table, and a report dialog of its own window.
class ReportFocusTest : public ::testing::Test
{
protected:
    // Every member, m_fresh included, is set up before this body runs, so no target of an earlier
    // test is left when the windows first appear. The desktop has to be active before a test moves
    // the focus in it.
    ReportFocusTest()
    {
        auto* layout = new QHBoxLayout(&desktop);
        tableA = addWindow(QStringLiteral("w1"), layout);
        tableB = addWindow(QStringLiteral("w2"), layout);
        desktop.show();
        QApplication::setActiveWindow(&desktop);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&desktop));
        report = std::make_unique<QWidget>();
        reportField = new QLineEdit(report.get());
    }

    // The scope gives the inner window its id and its way to the front. Here that only records the
    // id, so a test can tell from the list which windows were activated, how often and in what
    // order.
    QLineEdit* addWindow(const QString& id, QHBoxLayout* layout)
    {
        auto* window = new QWidget(&desktop);
        auto* scope = new ZuvWorkspaceScope(window);
        scope->windowId = id;
        scope->activate = [this, id] { activations.append(id); };
        auto* table = new QLineEdit(window);
        table->setObjectName(id + QStringLiteral("-table"));
        layout->addWidget(window);
        return table;
    }

    // A plain line edit does not report its focus as a grid does, so the report is made by hand
    // after the focus has moved.
    void focus(QLineEdit* table)
    {
        table->setFocus();
        ZuvReportFocus::tableFocused(table, table);
    }

    // The report dialog opens, takes the focus and closes again.
    void showAndCloseReport()
    {
        report->show();
        QApplication::setActiveWindow(report.get());
        reportField->setFocus();
        report->hide();
        // Activation is set by hand and not left to the window system, so the desktop is the
        // active window again when the lease is restored.
        QApplication::setActiveWindow(&desktop);
    }

    // Waits until a call queued now has run: the focus changes queued before it have run too.
    static void nextFrame()
    {
        // The flag is shared with the lambda, so a timer that fires after the wait has given up
        // still writes to live memory.
        const auto ran = std::make_shared<bool>(false);
        QTimer::singleShot(0, qApp, [ran] { *ran = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return *ran; }, 30000)) << "the queued calls did not run";
    }
    // The widget that holds the focus inside its window (offscreen windows are not always active).
    static bool focused(const QWidget* widget) { return widget->window()->focusWidget() == widget; }

    QWidget desktop;
    QLineEdit* tableA = nullptr;
    QLineEdit* tableB = nullptr;
    std::unique_ptr<QWidget> report;
    QLineEdit* reportField = nullptr;
    QStringList activations;
    // Declared last and so destroyed first: targets and modals are forgotten while the widgets
    // they point to still exist.
    const ZuvScopedOverride m_fresh = ZuvReportFocus::freshForTests();
};

// The focus sits on the second table before the restore, so the final check passes only if
// restore() moves it. The single entry in activations shows that w1 was brought forward once.
TEST_F(ReportFocusTest, ClosedReportGivesTheFocusBackToItsTable)
{
    focus(tableA);
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(tableA);
    showAndCloseReport();
    tableB->setFocus();
    lease.restore();
    EXPECT_FALSE(focused(tableA)) << "only after the next frame";
    nextFrame();
    EXPECT_TRUE(focused(tableA));
    EXPECT_EQ(activations, QStringList{"w1"});
}

// The lease was captured on the first table, but the second one reported the focus while the
// report was open. The restore follows the later report: w2 comes forward and w1 is not activated
// at all.
TEST_F(ReportFocusTest, FocusFollowsTheTableTheUserMovedToMeanwhile)
{
    focus(tableA);
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(tableA);
    report->show();
    focus(tableB);
    report->hide();
    lease.restore();
    nextFrame();
    EXPECT_TRUE(focused(tableB));
    EXPECT_EQ(activations, QStringList{"w2"});
}

// Inner windows with an id that starts with "pdf:" are ignored on both routes, the activation of
// the window and the focus report of a widget inside it.
TEST_F(ReportFocusTest, PdfWindowsNeverBecomeTheWorkTarget)
{
    focus(tableA);
    const auto before = ZuvReportFocus::remembered();
    ZuvReportFocus::windowActivated(QStringLiteral("pdf:otp.pdf#instance:1"), [] { return true; });
    // This compares pointers, so the very same target object must still be remembered, not just an
    // equal one.
    EXPECT_EQ(ZuvReportFocus::remembered(), before);

    auto* pdfWindow = new QWidget(&desktop);
    auto* scope = new ZuvWorkspaceScope(pdfWindow);
    scope->windowId = QStringLiteral("pdf:otp.pdf#instance:2");
    auto* inPdf = new QLineEdit(pdfWindow);
    ZuvReportFocus::tableFocused(inPdf, inPdf);
    EXPECT_EQ(ZuvReportFocus::remembered(), before);

    ZuvReportFocus::windowActivated(QStringLiteral("w1"), [] { return true; });
    EXPECT_EQ(ZuvReportFocus::remembered(), before) << "the same window keeps its table";
    // An activation names a window but no table, so the new target has w2 as its id and a null
    // node.
    ZuvReportFocus::windowActivated(QStringLiteral("w2"), [] { return true; });
    ASSERT_TRUE(ZuvReportFocus::remembered());
    EXPECT_EQ(ZuvReportFocus::remembered()->windowId, QStringLiteral("w2"));
    EXPECT_EQ(ZuvReportFocus::remembered()->node, nullptr);
}

// Follows the stack of modals through two nested dialogs: the newest one gets the focus, and
// tables outside it are blocked. After the inner one is released the outer one is the newest
// again, and the lease restores into it and not into the table.
TEST_F(ReportFocusTest, ModalReportDialogsHoldTheFocusNewestFirst)
{
    focus(tableA);
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(tableA);
    report->show();
    auto releaseOuter = ZuvReportFocus::holdModal(reportField);
    EXPECT_TRUE(ZuvReportFocus::tableBlocked(tableA));
    EXPECT_FALSE(ZuvReportFocus::tableBlocked(reportField)) << "the dialog's own table works";

    // A table behind it that gets the focus hands it back to the dialog.
    QApplication::setActiveWindow(report.get());
    tableA->setFocus();
    ZuvReportFocus::tableFocused(tableA, tableA);
    nextFrame();
    EXPECT_TRUE(focused(reportField));
    EXPECT_EQ(ZuvReportFocus::remembered()->node, tableA) << "a blocked table is not remembered";

    auto inner = std::make_unique<QWidget>();
    auto* innerField = new QLineEdit(inner.get());
    inner->show();
    auto releaseInner = ZuvReportFocus::holdModal(innerField);
    EXPECT_TRUE(ZuvReportFocus::tableBlocked(reportField));
    // Releasing before the dialog is destroyed takes it off the stack while its widget is still
    // valid.
    releaseInner();
    inner.reset();
    tableB->setFocus();
    lease.restore();
    // The lease is used up here although its table got no focus, because the dialog's hold takes
    // precedence.
    EXPECT_TRUE(lease.restored());
    QApplication::setActiveWindow(report.get());
    nextFrame();
    EXPECT_TRUE(focused(reportField)) << "the outer dialog, not the table";
    EXPECT_TRUE(focused(tableB)) << "no focus was asked for behind the dialog";

    releaseOuter();
    EXPECT_EQ(ZuvReportFocus::modalCount(), 0);
    EXPECT_FALSE(ZuvReportFocus::tableBlocked(tableA));
}

// The remembered window answers false when it is asked to come forward. The restore then stops,
// and the focus stays where the test had put it, on the second table.
TEST_F(ReportFocusTest, WindowThatRefusesToComeForwardGetsNoFocus)
{
    ZuvReportFocus::windowActivated(QStringLiteral("gone"), [] { return false; });
    // Opened from outside the desktop, the lease goes back to the remembered window.
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(report.get());
    tableB->setFocus();
    lease.restore();
    nextFrame();
    EXPECT_TRUE(focused(tableB));
}

// Forgetting w2 leaves the target alone because it belongs to w1; forgetting w1 clears it. With
// nothing remembered and no scope around the widget, capture() falls back to the widget itself.
TEST_F(ReportFocusTest, ClosedInnerWindowIsForgottenAndAGoneTableIsSkipped)
{
    focus(tableA);
    ZuvReportFocus::forgetWindow(QStringLiteral("w2"));
    EXPECT_TRUE(ZuvReportFocus::remembered());
    ZuvReportFocus::forgetWindow(QStringLiteral("w1"));
    EXPECT_FALSE(ZuvReportFocus::remembered());

    // Outside any inner window the lease's own target is the focused table.
    auto other = std::make_unique<QWidget>();
    auto* plain = new QLineEdit(other.get());
    other->show();
    QApplication::setActiveWindow(other.get());
    plain->setFocus();
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(plain);
    ASSERT_EQ(lease.target()->node, plain);
    // Deleting the window empties the target's QPointer, so the restore finds no widget to focus
    // and activates no window.
    other.reset();
    lease.restore();
    nextFrame();
    EXPECT_TRUE(activations.isEmpty());
}

TEST_F(ReportFocusTest, PreviewRestoresItsLeaseOnceWhenItGoes)
{
    focus(tableA);
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(tableA);
    // No parent is passed to preview(), so the test owns the returned wrapper and deletes it
    // itself.
    QWidget* page = lease.preview([](QWidget* parent) { return new QLineEdit(parent); });
    EXPECT_TRUE(lease.handedToPreview());
    page->show();
    tableB->setFocus();
    EXPECT_FALSE(lease.restored());
    delete page;
    // Two rounds, so that a call queued during the first one has run as well.
    nextFrame();
    nextFrame();
    EXPECT_TRUE(lease.restored());
    EXPECT_TRUE(focused(tableA));
    tableB->setFocus();
    lease.restore();
    nextFrame();
    EXPECT_TRUE(focused(tableB)) << "restored once only";
}

} // namespace
