/*
 * Runs inner windows, grids and command dialogs on one desktop and checks where keyboard focus
 * lands as reports and dialogs open and close. The fixture installs the report-focus hooks before
 * it builds any screen, so the grids' focus changes and the desktop's window activations are
 * reported from the start. Each test clicks a grid, captures a lease on it, opens something over
 * it, and checks the focus after the lease is restored. The hooks and the remembered focus are
 * shared by the whole process, so teardown empties the hooks once the window is gone. Focus
 * changes need the event loop, hence a settle() before most checks.
 */
#include "app/desktop/zuv_report_focus.h"

#include "app/shell/zuv_window_services.h"

#include "legacy/reports/zuv_local_control.h"
#include "reports/screens/zuv_cmd_dialog.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Five rows numbered from 1, with the number appended to the prefix: "roba " gives "roba 1" to
// "roba 5". Selection indexes in the tests count from 0, so index 1 is the row numbered 2.
QList<ZuvTableRow> rows(const QString& prefix)
{
    QList<ZuvTableRow> out;
    for (int i = 1; i <= 5; ++i)
        out.append({{QStringLiteral("RBR"), i}, {QStringLiteral("NAZIV"), prefix + QString::number(i)}});
    return out;
}

// A page holding one grid of five rows, as the code-list and document screens do.
ZuvTable* addGrid(QWidget* page, const QString& name)
{
    auto* layout = new QVBoxLayout(page);
    auto* grid = new ZuvTable(page);
    grid->setObjectName(name);
    ZuvTableConfig config;
    ZuvTableColumn number;
    number.key = number.title = QStringLiteral("RBR");
    number.width = 60;
    number.numeric = true;
    ZuvTableColumn title;
    title.key = title.title = QStringLiteral("NAZIV");
    title.width = 200;
    config.columns = {number, title};
    config.numberKey = QStringLiteral("RBR");
    grid->build(rows(name + QStringLiteral(" ")), config, {});
    layout->addWidget(grid);
    return grid;
}

// The smallest question the command dialog is given here: window control "1" holding a single text
// entry, control "2", whose parent is "1". The tests reach the entry with widgetFor("2"), so the
// two ids must stay in step with them.
QVariantMap cmdQuestion(const QString& id)
{
    const QVariantMap bounds{{QStringLiteral("x"), 10.0}, {QStringLiteral("y"), 10.0},
                             {QStringLiteral("width"), 160.0}, {QStringLiteral("height"), 24.0}};
    const auto control = [&](const QString& cid, const QString& kind, const QString& parent, const QVariantMap& extra) {
        QVariantMap c{{QStringLiteral("id"), cid},      {QStringLiteral("kind"), kind},
                      {QStringLiteral("parent"), parent}, {QStringLiteral("value_type"), QStringLiteral("text")},
                      {QStringLiteral("value"), QString()}, {QStringLiteral("items"), QVariantList()},
                      {QStringLiteral("readonly"), false}, {QStringLiteral("caption"), QString()},
                      {QStringLiteral("enabled"), true},  {QStringLiteral("visible"), true},
                      {QStringLiteral("active"), true},   {QStringLiteral("bounds"), bounds}};
        // insert() replaces a key that is already there, so extra overrides the defaults: the
        // window's caption takes the place of the empty one, and its size is added as a new key.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            c.insert(it.key(), it.value());
        return c;
    };
    return {{QStringLiteral("kind"), QStringLiteral("cmd_dialog")},
            {QStringLiteral("id"), id},
            {QStringLiteral("window"),
             control(QStringLiteral("1"), QStringLiteral("dialog"), QString(),
                     {{QStringLiteral("caption"), QStringLiteral("Parametri izveštaja")},
                      {QStringLiteral("size"), QVariantList{320.0, 140.0}}})},
            {QStringLiteral("controls"), QVariantList{control(QStringLiteral("2"), QStringLiteral("get"), QStringLiteral("1"), {})}},
            {QStringLiteral("error"), QVariant()},
            {QStringLiteral("focus"), QVariant()}};
}

// The shell's report focus installed into real screens: a desktop of two inner windows, each with
// one grid, the way the root view wires it.
class ReportFocusScreensTest : public ::testing::Test
{
protected:
    // The order matters: a fresh focus state first, then the hooks that report into it, and only
    // then the window, its services and the desktop, so that nothing the screens report while
    // being built is missed or lands in another test's state.
    void SetUp() override
    {
        m_focus = ZuvReportFocus::freshForTests();
        ZuvReportFocus::installIntoScreens();
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        window = shownWindow();
        // The report dialogs find the shell's focus through the main window's services.
        (new ZuvServices(window.get()))->provide(zuvMainWindowReportFocusServices());
        ZuvDesktopConfig config;
        config.title = QStringLiteral("Demo firma d.o.o.");
        config.session = demoSession();
        desktop = new ZuvDesktopWorkspace(std::move(config), window.get());
        desktop->setGeometry(0, 0, 1100, 760);
        desktop->show();
        settle();
        // Window 2 first: when a window closes, the desktop alone brings forward the one opened
        // last, window 1.
        tableB = open(QStringLiteral("module:roba"), QStringLiteral("roba"));
        tableA = open(QStringLiteral("module:kupci"), QStringLiteral("kupci"));
        // Side by side, so that a click reaches either grid.
        desktop->moveWindow(QStringLiteral("module:kupci"), QPointF(-400, 0));
        desktop->moveWindow(QStringLiteral("module:roba"), QPointF(300, 0));
        settle();
    }

    // The window goes first, taking the desktop and its grids with it, so the raw pointers below
    // are dead from here on. The hooks are emptied afterwards because they are reached by
    // reference and would otherwise stay installed for the next test.
    void TearDown() override
    {
        window.reset();
        ZuvTable::reportFocus() = {};
        ZuvDesktopWorkspace::focusReport() = {};
    }

    ZuvTable* open(const QString& id, const QString& name)
    {
        ZuvTable* grid = nullptr;
        // The page builder writes to the local grid by reference, so it must have run before
        // open() returns.
        desktop->openPage(id, name, [&](QWidget* parent) {
            auto* page = new QWidget(parent);
            grid = addGrid(page, name);
            return page;
        });
        settle();
        return grid;
    }

    // Clicks the first row: y is half a row down the viewport, and x = 80 lies past the 60 wide
    // number column, inside the name column.
    static void click(ZuvTable* grid)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(80, grid->rowHeight() / 2));
        settle();
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    TempFolders folders;
    std::unique_ptr<QWidget> window;
    ZuvDesktopWorkspace* desktop = nullptr;
    ZuvTable* tableA = nullptr;
    ZuvTable* tableB = nullptr;
    // Declared last, so it is undone before the other members, but after TearDown has already
    // destroyed the window.
    ZuvScopedOverride m_focus;
};

TEST_F(ReportFocusScreensTest, ClosedReportWindowHandsTheFocusToTheTableTheUserMovedTo)
{
    click(tableA);
    ASSERT_EQ(focused(), tableA);
    ASSERT_TRUE(ZuvReportFocus::remembered());
    ASSERT_EQ(ZuvReportFocus::remembered()->windowId, QStringLiteral("module:kupci"));
    // Captured before the report opens, while the clicked grid still holds the focus; the report's
    // close callback restores this lease.
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(tableA);
    ZuvTable* reportTable = nullptr;
    desktop->openPage(
        QStringLiteral("report:kartica"), QStringLiteral("Kartica kupca"),
        [&](QWidget* parent) {
            auto* page = new QWidget(parent);
            reportTable = addGrid(page, QStringLiteral("kartica"));
            return page;
        },
        [lease] { lease.restore(); });
    settle();
    ASSERT_EQ(desktop->selected(), QStringLiteral("report:kartica"));

    reportTable->setFocus();
    settle();
    click(tableB);
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:roba"));
    EXPECT_EQ(focused(), tableB);
    // The report goes while the user works in window 2.
    EXPECT_TRUE(ZUV_WAIT(desktop->requestClose(QStringLiteral("report:kartica"))));
    settle();
    // The lease counts as restored although the focus did not return to tableA: the user's later
    // move to tableB wins over the captured place.
    EXPECT_TRUE(lease.restored());
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:roba"));
    EXPECT_EQ(focused(), tableB);
    saveScreenshot(window.get(), QStringLiteral("report_focus_after_close"));
}

// The counterpart of the previous test: no other grid is entered after the capture, and the
// report's page is a plain line edit, so closing the report leads back to the captured grid and
// its window.
TEST_F(ReportFocusScreensTest, ReportClosedWithoutOtherWorkBringsBackItsWindowAndTable)
{
    click(tableB);
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(tableB);
    desktop->openPage(QStringLiteral("report:kartica"), QStringLiteral("Kartica artikla"),
                      [](QWidget* parent) { return new QLineEdit(parent); }, [lease] { lease.restore(); });
    settle();
    EXPECT_TRUE(ZUV_WAIT(desktop->requestClose(QStringLiteral("report:kartica"))));
    settle();
    // The desktop alone would have brought forward window 1, opened last.
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:roba"));
    EXPECT_EQ(focused(), tableB);
    EXPECT_FALSE(ZuvReportFocus::remembered() && ZuvReportFocus::remembered()->windowId == QStringLiteral("report:kartica"))
        << "a closed window is forgotten";
}

TEST_F(ReportFocusScreensTest, OpenCmdDialogTakesBackEveryKeyGivenToATableBehindIt)
{
    click(tableA);
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(tableA);
    ZuvLocalControl job;
    // The dialog is opened from tableA, so it belongs to the window "module:kupci" and leaves the
    // other inner window uncovered.
    ZuvDialogSurface* surface = showZuvLiveCmdDialog(tableA, job, cmdQuestion(QStringLiteral("local-1")));
    ASSERT_NE(surface, nullptr);
    settle();
    ZuvCmdDialog* dialog = zuvLiveCmdDialogOf(surface);
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->widgetFor(QStringLiteral("2"))->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    settle();
    EXPECT_EQ(ZuvReportFocus::modalCount(), 1);

    // The other inner window is not covered by the dialog: a click reaches its grid.
    click(tableB);
    EXPECT_EQ(focused(), field) << "the grid behind gave the focus back";
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:kupci")) << "the dialog's window is in front again";
    // Focus and keys are sent straight to the grid, past the click. Were they handled, Down would
    // select index 1 and End index 4; the selection staying at 0 shows that neither arrived.
    tableB->setFocus();
    QTest::keyClick(tableB, Qt::Key_Down);
    QTest::keyClick(tableB, Qt::Key_End);
    settle();
    EXPECT_EQ(tableB->selectedIndex(), 0) << "keys behind the dialog were swallowed";
    EXPECT_EQ(focused(), field);

    // A choice opened over the dialog is its own popup: its grid works.
    ZuvTable* choice = nullptr;
    ZuvDialogSurface* popup = showZuvDialog(field, [&](ZuvDialogSurface* parent) {
        auto* page = new QWidget(parent);
        page->resize(300, 200);
        choice = addGrid(page, QStringLiteral("izbor"));
        return page;
    });
    settle();
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Down);
    settle();
    EXPECT_EQ(choice->selectedIndex(), 1);
    EXPECT_EQ(focused(), choice);
    popup->finish();
    settle();

    surface->finish();
    settle();
    EXPECT_EQ(ZuvReportFocus::modalCount(), 0);
    // No report window closes in this test, so nothing else calls the lease; it is restored by
    // hand once the last dialog is gone.
    lease.restore();
    settle();
    EXPECT_EQ(focused(), tableA);
    QTest::keyClick(tableA, Qt::Key_Down);
    settle();
    EXPECT_EQ(tableA->selectedIndex(), 1) << "the table works again";
}

TEST_F(ReportFocusScreensTest, ClosingTheInnerOfTwoCmdDialogsGivesTheFocusToTheOuter)
{
    click(tableA);
    const ZuvReportFocusLease lease = ZuvReportFocus::capture(tableA);
    ZuvLocalControl outerJob;
    ZuvLocalControl innerJob;
    ZuvDialogSurface* outer = showZuvLiveCmdDialog(tableA, outerJob, cmdQuestion(QStringLiteral("local-1")));
    settle();
    auto* outerField = zuvLiveCmdDialogOf(outer)->widgetFor(QStringLiteral("2"))->findChild<QLineEdit*>();
    outerField->setFocus();
    // Opened from the outer dialog's field, with the same question id but a job of its own. The
    // count of 2 below shows that equal ids are not merged into one dialog.
    ZuvDialogSurface* inner = showZuvLiveCmdDialog(outerField, innerJob, cmdQuestion(QStringLiteral("local-1")));
    settle();
    auto* innerField = zuvLiveCmdDialogOf(inner)->widgetFor(QStringLiteral("2"))->findChild<QLineEdit*>();
    innerField->setFocus();
    settle();
    ASSERT_EQ(ZuvReportFocus::modalCount(), 2);

    // The outer dialog's own field is blocked while the inner one is open.
    EXPECT_TRUE(ZuvReportFocus::tableBlocked(outerField));
    inner->finish();
    settle();
    EXPECT_EQ(ZuvReportFocus::modalCount(), 1);
    EXPECT_FALSE(ZuvReportFocus::tableBlocked(outerField));
    // The report's opener gives the focus back, but the outer dialog keeps it.
    tableB->clearFocus();
    // The lease was taken on tableA, but one dialog is still open, so restoring it leads to that
    // dialog's field instead of the grid.
    lease.restore();
    settle();
    EXPECT_EQ(focused(), outerField);
    outer->finish();
    settle();
    EXPECT_EQ(ZuvReportFocus::modalCount(), 0);
}

} // namespace
} // namespace zuv
