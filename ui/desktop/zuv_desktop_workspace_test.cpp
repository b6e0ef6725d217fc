#include "ui/desktop/zuv_desktop_workspace.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_module_strip.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/desktop/zuv_workspace_layout.h"
#include "ui/desktop/zuv_window_shadow.h"
#include "testing/zuv_wait.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QMenu>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

namespace zuv {
namespace {

using namespace zuv::test;

// A page with a field, so focus has somewhere to go.
QWidget* fieldPage(QWidget* parent)
{
    // The field's object name is how tests find it again inside a window; the page owns it as its
    // parent.
    auto* page = new QWidget(parent);
    auto* field = new QLineEdit(page);
    field->setObjectName(QStringLiteral("field"));
    return page;
}

// A page that asks before it goes; it answers with `agree` and counts the questions.
class GuardedPage : public QWidget, public ZuvPageGuard
{
public:
    // The counter belongs to the test and is written through the pointer, so it must outlive the
    // page. Tests keep it as a local declared before the window is opened.
    GuardedPage(QWidget* parent, bool agree, int* asked, std::function<void()> onAsk = {})
        : QWidget(parent), m_agree(agree), m_asked(asked), m_onAsk(std::move(onAsk))
    {}
    QCoro::Task<bool> mayClose() override
    {
        // Counted before onAsk runs, so a callback that fails or opens more pages has still been
        // counted. The callback runs while the close is waiting for the answer, which lets a test
        // look at the desktop in the middle of closing.
        ++*m_asked;
        if (m_onAsk)
            m_onAsk();
        co_return m_agree;
    }

private:
    bool m_agree;
    int* m_asked;
    std::function<void()> m_onAsk;
};

// The base of nearly all tests here. The main window owns the desktop as its parent, so a test may
// leave the desktop to it or delete it early.
class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorded modifiers are shared by the whole process, so a Ctrl left over from an
        // earlier test would change how this one closes its windows.
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        window = shownWindow();
        make();
    }

    // Replaces the desktop, and may be called again in a test to start over with another
    // configuration. The session of the fixture is always put in, so saved layouts and sizes are
    // found again by the next desktop. The configuration is taken by value: a test can go on
    // reading its own copy afterwards.
    void make(ZuvDesktopConfig config = {})
    {
        // The old desktop goes first, so two never stand in the window together. Deleting the null
        // pointer of the first call does nothing.
        delete desktop;
        config.session = session;
        if (config.title.isEmpty())
            config.title = QStringLiteral("Demo firma d.o.o.");
        config.subtitle = QStringLiteral("Operater: Petar Petrović");
        desktop = new ZuvDesktopWorkspace(std::move(config), window.get());
        desktop->setGeometry(0, 0, 1100, 760);
        desktop->show();
        settle();
    }

    // The title is what follows the first colon: "module:F" is titled "F", and
    // "pdf:a.pdf#instance:1" is titled "a.pdf#instance:1". An id without a colon gets an empty
    // title.
    void open(const QString& id, ZuvPageBuilder builder = fieldPage)
    {
        desktop->openPage(id, id.section(QLatin1Char(':'), 1), std::move(builder));
        settle();
    }

    // Presses Tab with Ctrl but sends no release of Ctrl, so several calls in a row belong to one
    // walk through the windows. The walk ends with releaseCtrl.
    void ctrlTab(bool shift = false)
    {
        press(Qt::Key_Tab, shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    }
    void releaseCtrl()
    {
        // The release goes to the widget with the focus, as a real key would, or to the main
        // window when nothing has it.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), &up);
        settle();
    }

    // Names the windows from back to front, the front one last. It relies on Qt keeping sibling
    // widgets in their stacking order in children(): raising a widget moves it to the end. Shadows
    // and bars are skipped because they are no window frames, and the "workspace-window:" prefix
    // is cut off the object names.
    QString stackTop() const
    {
        QStringList order;
        for (QObject* child : desktop->children()) {
            if (auto* frame = qobject_cast<ZuvInnerWindowFrame*>(child))
                order.append(frame->objectName().mid(QStringLiteral("workspace-window:").size()));
        }
        return order.join(QLatin1Char(','));
    }

    // Members are destroyed in reverse order: the window, and the desktop with it, goes before the
    // session and the folders, so nothing of the desktop outlives what it was given.
    TempFolders folders;
    ZuvDesktopSession session = demoSession();
    std::unique_ptr<QWidget> window;
    ZuvDesktopWorkspace* desktop = nullptr;
};

// Opening an id that is already open must not make a second window: it brings back the minimized
// one and selects it. The close handler is replaced by the later one, so after three calls only
// the second counter moves, from 0 to 1, and the first stays at 0.
TEST_F(DesktopTest, OpeningAnOpenIdReactivatesItsWindow)
{
    int first = 0;
    int second = 0;
    desktop->openPage(QStringLiteral("module:R"), QStringLiteral("Robno"), fieldPage, [&] { ++first; });
    desktop->minimize(QStringLiteral("module:R"));
    desktop->openPage(QStringLiteral("module:R"), QStringLiteral("Robno"), fieldPage);
    EXPECT_EQ(desktop->windowIds(), QStringList{QStringLiteral("module:R")});
    EXPECT_FALSE(desktop->isMinimized(QStringLiteral("module:R")));
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:R"));
    desktop->openPage(QStringLiteral("module:R"), QStringLiteral("Robno"), fieldPage, [&] { ++second; });
    zuvClosePage(desktop->content(QStringLiteral("module:R")));
    settle();
    EXPECT_TRUE(desktop->windowIds().isEmpty()) << "popping the content page closes the window";
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// A page that begins with a label and a disabled button: the keyboard goes to its first control
// a user can reach, never to the label (where no key did anything).
TEST_F(DesktopTest, AWindowGivesTheKeyboardToItsFirstReachableControl)
{
    open(QStringLiteral("module:L"), [](QWidget* parent) {
        auto* page = new QWidget(parent);
        auto* column = new QVBoxLayout(page);
        column->addWidget(new QLabel(QStringLiteral("Označeno: 0"), page));
        auto* disabled = new QPushButton(QStringLiteral("Pokreni"), page);
        disabled->setEnabled(false);
        column->addWidget(disabled);
        auto* field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("field"));
        column->addWidget(field);
        return page;
    });
    EXPECT_EQ(QApplication::focusWidget(), desktop->content(QStringLiteral("module:L"))->findChild<QLineEdit*>())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// The frame gets its size after the open call returns, so the test waits until it is both visible
// and 640 x 420, the size that initialFor gives for this id.
TEST_F(DesktopTest, ACodeListWindowOpensAtItsListsSize)
{
    open(QStringLiteral("dictionary:standardna"));
    ZuvInnerWindowFrame* frame = desktop->frame(QStringLiteral("dictionary:standardna"));
    ASSERT_TRUE(frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible() && frame->size() == QSize(640, 420); }))
        << frame->width() << " x " << frame->height();
}

TEST_F(DesktopTest, WindowShowsItsTitleAndGetsTheFocus)
{
    open(QStringLiteral("module:F"));
    ZuvInnerWindowFrame* frame = desktop->frame(QStringLiteral("module:F"));
    EXPECT_EQ(frame->titleLabel()->text(), QStringLiteral("F"));
    EXPECT_EQ(QApplication::focusWidget(), desktop->content(QStringLiteral("module:F"))->findChild<QLineEdit*>());
    // 760 less the caption bar (32), the app bar (56) and the module strip (52).
    EXPECT_EQ(desktop->viewport(), QSizeF(1100, 620));
    // An ordinary window takes 86 percent of the viewport in each direction: 946 x 533.2 here.
    EXPECT_EQ(desktop->bounds(QStringLiteral("module:F")).size(), QSizeF(1100 * 0.86, 620 * 0.86));
}

// Sizes and rules are chosen from the text of the id alone, so these checks need no open window.
// Only the values taken as a share of the viewport depend on the fixture's size.
TEST_F(DesktopTest, InitialSizesAndRulesFollowTheId)
{
    EXPECT_EQ(desktop->initialFor(QStringLiteral("report:fin.pvd")), QSizeF(900, 600));
    EXPECT_EQ(desktop->initialFor(QStringLiteral("tool:calculator")), QSizeF(320, 500));
    // The production report takes 70 percent of the usual width: 1100 x 0.86 = 946, and 946 x 0.7
    // = 662.2.
    EXPECT_EQ(desktop->initialFor(QStringLiteral("report:rob.production.1")).width(), 1100 * 0.86 * 0.7);
    // A code list's window opens at its list's own size; the name ends at a second ':' or a '#'.
    const struct
    {
        const char* id;
        QSizeF size;
    } dictionaries[] = {
        {"dictionary:konta", {1000, 620}},
        {"dictionary:standardna", {640, 420}},
        {"dictionary:standardna#instance:2", {640, 420}},
        {"dictionary:tarife_stope:1", {980, 700}},
        {"dictionary:Roba", {960, 620}},
    };
    for (const auto& d : dictionaries)
        EXPECT_EQ(desktop->initialFor(QString::fromLatin1(d.id)), d.size) << d.id;
    EXPECT_EQ(ZuvDesktopWorkspace::minimumFor(QStringLiteral("tool:calendar")), QSizeF(300, 320));
    EXPECT_FALSE(ZuvDesktopWorkspace::canMaximize(QStringLiteral("tool:calendar")));
    // The geometry key drops the "#instance:" part, so all copies of one preview share a
    // remembered place. A module id gets a suffix of its own instead, which keeps its key
    // different from the plain id.
    EXPECT_EQ(ZuvDesktopWorkspace::geometryId(QStringLiteral("pdf:a.pdf#instance:1")), QStringLiteral("pdf:a.pdf"));
    EXPECT_EQ(ZuvDesktopWorkspace::geometryId(QStringLiteral("pdf:a.pdf#instance:2")), QStringLiteral("pdf:a.pdf"));
    EXPECT_EQ(ZuvDesktopWorkspace::geometryId(QStringLiteral("module:x")), QStringLiteral("module:x.compact.v1"));
}

// However far a window is dragged, some of it can still be caught. Moved 5000 to the left, its
// right edge stops at 160; moved 5000 down, its top stops at 620 - 36 = 584, which leaves the 36
// pixels of the title bar in view.
TEST_F(DesktopTest, VisibleBoundsKeep160PixelsAndTheTitleBarInside)
{
    open(QStringLiteral("module:R"));
    desktop->moveWindow(QStringLiteral("module:R"), QPointF(-5000, 5000));
    const QRectF r = desktop->visibleBounds(QStringLiteral("module:R"));
    EXPECT_EQ(r.right(), 160);
    EXPECT_EQ(r.top(), 620 - 36);
    desktop->setGeometry(0, 0, 150, 760);
    settle();
    // A viewport narrower than 160: the whole width stays inside.
    const QRectF narrow = desktop->visibleBounds(QStringLiteral("module:R"));
    EXPECT_EQ(narrow.left(), 0);
    EXPECT_EQ(narrow.width(), 150);
}

// Closing with Ctrl stores the visible place, not the raw one. The window shrinks from 946 to 746
// wide and is pushed left until its right edge is at 160, which puts its left edge at -586.
// Reopened in the same viewport it comes back exactly there, although part of it lies outside.
TEST_F(DesktopTest, CtrlCloseRemembersGeometryForTheSameViewport)
{
    open(QStringLiteral("module:R"));
    desktop->resizeWindow(QStringLiteral("module:R"), QPointF(-200, -100), 1, 1);
    desktop->moveWindow(QStringLiteral("module:R"), QPointF(-2000, 0));
    const QRectF placed = desktop->visibleBounds(QStringLiteral("module:R"));
    click(desktop->frame(QStringLiteral("module:R"))->findChild<QPushButton*>(QStringLiteral("close:module:R")),
          Qt::ControlModifier);
    settle();
    // The Ctrl of the click is cleared by hand, since no key release was sent; otherwise later
    // steps would still count as done with Ctrl.
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    ASSERT_TRUE(desktop->windowIds().isEmpty());
    open(QStringLiteral("module:R"));
    EXPECT_EQ(desktop->bounds(QStringLiteral("module:R")), placed);

    // Another viewport: the remembered place is clamped fully into it.
    desktop->minimize(QStringLiteral("module:R"));
    click(desktop->findChild<QPushButton*>(QStringLiteral("restore:module:R")));
    // The key press with Ctrl leaves Ctrl recorded as held, so the close requested from code below
    // remembers the place as a click with Ctrl does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(ZUV_WAIT(desktop->requestClose(QStringLiteral("module:R"))));
    settle();
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    desktop->setGeometry(0, 0, 1000, 700);
    settle();
    open(QStringLiteral("module:R"));
    // The viewport is now 1000 wide instead of 1100, so the stored left edge of -586 is clamped to
    // 0 instead of being restored as it was.
    EXPECT_EQ(desktop->bounds(QStringLiteral("module:R")).left(), 0);
}

// The same maximized flag is stored for two windows. The module follows it; the calendar can't be
// maximized, so it opens at normal size and has no maximize button at all. Without that rule the
// user would get a maximized calendar and no control to bring it back.
TEST_F(DesktopTest, RememberedMaximizedFlagIsIgnoredForTheCalendar)
{
    for (const QString& id : {QStringLiteral("tool:calendar"), QStringLiteral("module:F")}) {
        ASSERT_TRUE(TableWindowPreferences::saveSize(session, id, QSizeF(400, 400), true, QStringLiteral("mdi")));
        open(id);
    }
    EXPECT_FALSE(desktop->isMaximized(QStringLiteral("tool:calendar")));
    EXPECT_TRUE(desktop->isMaximized(QStringLiteral("module:F")));
    EXPECT_EQ(desktop->frame(QStringLiteral("tool:calendar"))->findChild<QPushButton*>(QStringLiteral("max:tool:calendar")), nullptr);
}

// The choice goes by the order of opening, not by use. The windows open as A, B, C, D, and A was
// used just before B, yet closing B selects D: it is the last opened one that isn't minimized. C
// is left out because it is minimized.
TEST_F(DesktopTest, ClosingTheSelectedWindowSelectsTheLastOpenedNonMinimized)
{
    for (const char* id : {"module:A", "module:B", "module:C", "module:D"})
        open(QString::fromLatin1(id));
    desktop->minimize(QStringLiteral("module:C"));
    desktop->activate(QStringLiteral("module:A"));
    desktop->activate(QStringLiteral("module:B"));
    EXPECT_TRUE(ZUV_WAIT(desktop->requestClose(QStringLiteral("module:B"))));
    settle();
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:D"));
}

// The report is a pair of static callbacks. The first gets the id of a window that comes forward
// and a function that can bring it forward again later; the second gets the id of a window that
// closed.
TEST_F(DesktopTest, FocusReportNamesWindowsThatComeForwardAndWindowsThatClose)
{
    QStringList events;
    std::map<QString, std::function<bool()>> bringForward;
    ZuvDesktopWorkspace::focusReport() = {
        [&](const QString& id, std::function<bool()> activate) {
            events.append(QStringLiteral("front ") + id);
            bringForward[id] = std::move(activate);
        },
        [&](const QString& id) { events.append(QStringLiteral("closed ") + id); }};
    // The callbacks refer to locals of this test, so they are taken out when the test ends, also
    // when it ends early. Left in place, the next test's desktop would call into variables that no
    // longer exist.
    struct Unhook
    {
        ~Unhook() { ZuvDesktopWorkspace::focusReport() = {}; }
    } unhook;
    open(QStringLiteral("module:A"));
    open(QStringLiteral("module:B"));
    desktop->activate(QStringLiteral("module:A"));
    EXPECT_EQ(events, (QStringList{"front module:A", "front module:B", "front module:A"}));

    events.clear();
    // Copied out of the map, so that the same function can be tried both while the window is open
    // and after it has closed.
    const std::function<bool()> forwardB = bringForward[QStringLiteral("module:B")];
    EXPECT_TRUE(forwardB());
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:B"));
    EXPECT_TRUE(ZUV_WAIT(desktop->requestClose(QStringLiteral("module:B"))));
    settle();
    // The desktop's own choice of the next window is no sign of where the user works.
    EXPECT_EQ(events, (QStringList{"front module:B", "closed module:B"}));
    // The stored function may be called at any later time, so it must answer false for a window
    // that is gone instead of failing.
    EXPECT_FALSE(forwardB()) << "a closed window cannot come forward";
}

// Closing runs from the newest window to the oldest. Window 2 agrees and goes, window 1 refuses
// and ends the run, and window 0 is never asked. What is left is 0 and 1, with the refusing window
// selected so that the user sees which one held things up.
TEST_F(DesktopTest, CloseAllStopsAtTheWindowThatRefuses)
{
    int asked[3] = {0, 0, 0};
    const bool agree[3] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        open(QStringLiteral("module:%1").arg(i), [&, i](QWidget* parent) { return new GuardedPage(parent, agree[i], &asked[i]); });
    }
    EXPECT_FALSE(ZUV_WAIT(desktop->closeAll()));
    settle();
    EXPECT_EQ(desktop->windowIds(), (QStringList{QStringLiteral("module:0"), QStringLiteral("module:1")}));
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:1"));
    EXPECT_EQ(asked[0], 0) << "the oldest window is not asked";
    // A refused run must also end the closing state, or later saves and closes would stay blocked.
    EXPECT_FALSE(desktop->isClosing());
}

// While windows close, the report menus wait with the module buttons and the bar's buttons.
TEST_F(DesktopTest, WhileWindowsCloseTheReportMenusWaitWithTheOtherControls)
{
    ZuvDesktopConfig config;
    config.modules = {{QStringLiteral("F"), QStringLiteral("Finansijsko"), {}, fieldPage}};
    config.reportGroups.append(
        {QStringLiteral("Finansijski izveštaji"), {{QStringLiteral("report:fin.bilans"), QStringLiteral("Bruto bilans"), {}, fieldPage}}});
    make(config);
    auto* strip = desktop->findChild<ZuvModuleStrip*>();
    auto* menu = desktop->findChild<QToolButton*>(QStringLiteral("report-group:Finansijski izveštaji"));
    ASSERT_TRUE(strip && menu);
    int asked = 0;
    // Both start as true and are overwritten from inside the guard, so a guard that never ran
    // would make the checks below fail instead of passing by chance.
    bool chipEnabled = true;
    bool menuEnabled = true;
    open(QStringLiteral("module:R"), [&](QWidget* parent) {
        return new GuardedPage(parent, true, &asked, [&] {
            // Read at the moment the page is asked: this is the only point in the test where the
            // close is still under way.
            chipEnabled = strip->chip(QStringLiteral("F"))->isEnabled();
            menuEnabled = menu->isEnabled();
        });
    });
    EXPECT_TRUE(ZUV_WAIT(desktop->requestClose(QStringLiteral("module:R"))));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(chipEnabled);
    EXPECT_FALSE(menuEnabled);
    // The controls are enabled again only after the pending events have run, so the check for it
    // stands behind this call.
    settle();
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_TRUE(strip->chip(QStringLiteral("F"))->isEnabled());
}

// A guard may put a question to the user inside its window, which would go unseen in a minimized
// one. The flag is read inside the guard, so it tells the state at the moment of asking, not after
// the close.
TEST_F(DesktopTest, MinimizedWindowIsRestoredBeforeItsGuardRuns)
{
    int asked = 0;
    bool minimizedWhenAsked = true;
    open(QStringLiteral("module:R"), [&](QWidget* parent) {
        return new GuardedPage(parent, true, &asked, [&] { minimizedWhenAsked = desktop->isMinimized(QStringLiteral("module:R")); });
    });
    desktop->minimize(QStringLiteral("module:R"));
    EXPECT_TRUE(ZUV_WAIT(desktop->closeAll()));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(minimizedWhenAsked);
}

// One close asks the top page, takes it off and goes on with the next one. As each answer here
// adds a new page, the stack would never run out; after at most 64 questions the close gives up
// with false, the window stays and the closing state is over.
TEST_F(DesktopTest, CloseLoopHasAnUpperBound)
{
    // A guard that pushes another guarded page every time it is asked never lets the stack empty.
    int asked = 0;
    // Declared before it is assigned because the lambda calls itself through this variable. The
    // pages hold it by reference, so it has to live as long as they may be asked.
    std::function<QWidget*(QWidget*)> endless;
    endless = [&](QWidget* parent) -> QWidget* {
        return new GuardedPage(parent, true, &asked, [&] {
            // The navigator is looked up at each question, not stored, since it doesn't exist yet
            // when the builder is written.
            if (ZuvWindowNavigator* nav = desktop->navigator(QStringLiteral("module:R")))
                nav->push(endless(nav));
        });
    };
    open(QStringLiteral("module:R"), endless);
    EXPECT_FALSE(ZUV_WAIT(desktop->requestClose(QStringLiteral("module:R"))));
    EXPECT_EQ(desktop->windowIds(), QStringList{QStringLiteral("module:R")});
    EXPECT_LE(asked, 64);
    EXPECT_FALSE(desktop->isClosing());
}

// The order of use is frozen while Ctrl is held. After opening A, B, C it is C, B, A, so the walk
// goes to B, to A and round to C, and Shift goes one step back to A. If each step counted as a
// use, the second press would go back to C and A could not be reached.
TEST_F(DesktopTest, CtrlTabWalksWindowsInMostRecentlyUsedOrder)
{
    for (const char* id : {"module:A", "module:B", "module:C"})
        open(QString::fromLatin1(id));
    ctrlTab();
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:B"));
    ctrlTab();
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:A"));
    ctrlTab();
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:C"));
    ctrlTab(true);
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:A"));
    // Letting go of Ctrl makes A the most recent, which gives the order A, C, B. The next walk
    // therefore begins with C.
    releaseCtrl();
    ctrlTab();
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:C"));
    releaseCtrl();
    EXPECT_EQ(QApplication::focusWidget(), desktop->content(QStringLiteral("module:C"))->findChild<QLineEdit*>())
        << "the focus returns to where it was in that window";
}

// Tab with Ctrl and one more modifier is a different shortcut, so the desktop leaves it alone and
// the selection stays on B.
TEST_F(DesktopTest, CtrlTabWithAltOrMetaIsPassedOn)
{
    open(QStringLiteral("module:A"));
    open(QStringLiteral("module:B"));
    press(Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    press(Qt::Key_Tab, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:B"));
    // A root-level dialog over the desktop takes the keys itself.
    auto answer = ZuvConfirmDialog::ask(desktop, QStringLiteral("?"));
    settle();
    ctrlTab();
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:B"));
}

// Tests the order alone, without any widget. The caller passes the windows open at the moment of
// each step, and the switcher leaves out the ids it remembers that are not among them.
TEST(WindowSwitcherTest, ClosedWindowDropsOutOfTheCycle)
{
    ZuvWindowSwitcher switcher;
    for (const char* id : {"A", "B", "C"})
        switcher.activated(QString::fromLatin1(id));
    EXPECT_EQ(switcher.next({"A", "B", "C"}, QStringLiteral("C"), false), QStringLiteral("B"));
    // The order of use is C, B, A. From B the next would be A, but A is no longer in the list, so
    // the walk goes round to C.
    EXPECT_EQ(switcher.next({"B", "C"}, QStringLiteral("B"), false), QStringLiteral("C"));
    switcher.finish(QStringLiteral("C"));
    // With no windows and nothing selected there is no next one; the result is empty, not an empty
    // id.
    EXPECT_EQ(switcher.next({}, std::nullopt, false), std::nullopt);
}

// Lifting one window must not reshuffle the others. After A is selected the order is B, C, A.
// Selecting B then gives A, C, B and not C, A, B: A drops back to its place in the order of
// opening, and only the selected window leaves that order.
TEST_F(DesktopTest, OnlyTheSelectedWindowIsLifted)
{
    for (const char* id : {"module:A", "module:B", "module:C"})
        open(QString::fromLatin1(id));
    desktop->activate(QStringLiteral("module:A"));
    EXPECT_EQ(stackTop(), QStringLiteral("module:B,module:C,module:A"));
    desktop->activate(QStringLiteral("module:B"));
    EXPECT_EQ(stackTop(), QStringLiteral("module:A,module:C,module:B"));
}

// The active window casts the deeper shadow (12 px), the others a shallow one (3 px), each drawn
// just under its own window and darker than the desktop beside it; a maximised window casts none.
TEST_F(DesktopTest, TheActiveWindowCastsTheDeeperShadow)
{
    open(QStringLiteral("module:A"));
    open(QStringLiteral("module:B"));
    ZuvInnerWindowFrame* a = desktop->frame(QStringLiteral("module:A"));
    ZuvInnerWindowFrame* b = desktop->frame(QStringLiteral("module:B"));
    ASSERT_TRUE(a && b);
    // A shadow is a sibling widget of its window and is found by the window's object name with a
    // prefix.
    auto* shadowA = desktop->findChild<ZuvWindowShadow*>(QStringLiteral("zuvWindowShadow:") + a->objectName());
    auto* shadowB = desktop->findChild<ZuvWindowShadow*>(QStringLiteral("zuvWindowShadow:") + b->objectName());
    ASSERT_TRUE(shadowA && shadowB);
    // The elevations are waited for, not read at once, since they change after the selection does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shadowB->elevation() == 12 && shadowA->elevation() == 3; }, 5000))
        << shadowA->elevation() << " / " << shadowB->elevation();
    // The shadow is larger than its window by its elevation on each side and is moved down: by 4
    // at elevation 12, so it reaches 8 above and 16 below, and by 1 at elevation 3, so it reaches
    // 2 above and 4 below.
    EXPECT_EQ(shadowB->geometry(), b->geometry().adjusted(-12, -12 + 4, 12, 12 + 4));
    EXPECT_EQ(shadowA->geometry(), a->geometry().adjusted(-3, -3 + 1, 3, 3 + 1));
    const QObjectList order = desktop->children();
    EXPECT_EQ(order.indexOf(shadowB) + 1, order.indexOf(b)) << "drawn just under its window";

    // Below B's bottom edge the desktop is darker with the shadow than without it.
    const QPoint below = b->geometry().bottomLeft() + QPoint(b->width() / 2, 4);
    // The sampled point lies 4 pixels under B, within the 16 that its shadow reaches. It must not
    // lie on A, or the colour would be that of A's frame and not of the desktop.
    ASSERT_FALSE(a->geometry().contains(below));
    const QColor shaded = desktop->grab().toImage().pixelColor(below);
    // The same pixel is taken once with and once without the shadow, so the check doesn't depend
    // on the colours of the theme. It asks for a difference of more than 4 in lightness.
    shadowB->hide();
    const QColor plain = desktop->grab().toImage().pixelColor(below);
    EXPECT_LT(shaded.lightness(), plain.lightness() - 4) << shaded.name().toStdString() << " vs " << plain.name().toStdString();
    shadowB->show();

    // Selecting A deepens its shadow and lifts B's; maximised, A casts none.
    desktop->activate(QStringLiteral("module:A"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shadowA->elevation() == 12 && shadowB->elevation() == 3; }, 5000));
    saveScreenshot(desktop, QStringLiteral("desktop_window_shadows"));
    desktop->toggleMaximize(QStringLiteral("module:A"));
    settle();
    EXPECT_FALSE(shadowA->isVisible());
}

// The last two arguments name the edge that is dragged: (1, 0) the right one, (0, 1) the lower
// one. Growing stops at the viewport's edge of 1100; shrinking stops at the module's minimum of
// 520 x 320, however large the movement.
TEST_F(DesktopTest, ResizeLimitsFollowTheAreaAndTheMinimum)
{
    open(QStringLiteral("module:R"));
    const QString id = QStringLiteral("module:R");
    desktop->resizeWindow(id, QPointF(5000, 0), 1, 0);
    EXPECT_EQ(desktop->bounds(id).right(), 1100);
    desktop->resizeWindow(id, QPointF(-5000, 0), 1, 0);
    EXPECT_EQ(desktop->bounds(id).width(), 520);
    desktop->resizeWindow(id, QPointF(0, -5000), 0, 1);
    EXPECT_EQ(desktop->bounds(id).height(), 320);
}

// A preview gets more room than other maximized windows: it starts right under the 32 pixel
// caption and is 760 - 32 = 728 high, so it covers the app bar and the module strip. The double
// click on the title bar works both ways.
TEST_F(DesktopTest, MaximizedPdfPreviewCoversTheAppBarAndStrip)
{
    open(QStringLiteral("pdf:a.pdf#instance:1"));
    ZuvInnerWindowFrame* frame = desktop->frame(QStringLiteral("pdf:a.pdf#instance:1"));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(20, 10), QPointF(frame->titleBar()->mapToGlobal(QPoint(20, 10))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The event is sent straight to the title bar. A double click made of two real clicks would
    // depend on the platform's timing.
    QApplication::sendEvent(frame->titleBar(), &dbl);
    settle();
    EXPECT_EQ(frame->geometry(), QRect(0, 32, 1100, 728)) << "everything but the desktop's own caption bar";
    QApplication::sendEvent(frame->titleBar(), &dbl);
    settle();
    EXPECT_FALSE(desktop->isMaximized(QStringLiteral("pdf:a.pdf#instance:1")));
}

// Adds a window size as the parameter and keeps everything else of the fixture.
class DesktopLayoutTest : public DesktopTest, public ::testing::WithParamInterface<QSize>
{
};

// Every module of a firm that has them all, the report groups and the business year: the app bar
// and the module strip show each text whole, nothing over anything else.
TEST_P(DesktopLayoutTest, AppBarAndModuleStripShowEveryTextWhole)
{
    const QSize size = GetParam();
    window->resize(size);
    ZuvDesktopConfig config;
    config.title = QStringLiteral("Trgovinska radnja Demo Šifarnik d.o.o.");
    for (const char* title : {"Finansijsko", "Robno", "Kasa (POS)", "Zarade", "eRačuni", "eOtpremnice", "Fiskalni računi",
                              "Šifarnici", "Rešavanje reklamacija", "eKnjizenje"})
        config.modules.append({QString::fromUtf8(title), QString::fromUtf8(title), {}, fieldPage});
    const ZuvDesktopModule report{QStringLiteral("report:rob.lager"), QStringLiteral("Lager lista"), {}, fieldPage};
    config.reportGroups.append({QStringLiteral("Finansijski izveštaji"), {report}});
    config.reportGroups.append({QStringLiteral("Robni izveštaji"), {report}});
    auto* year = new QComboBox;
    year->setObjectName(QStringLiteral("yearSelector"));
    year->addItems({QStringLiteral("2025"), QStringLiteral("2026")});
    config.yearSelector = year;
    // A copy goes to the desktop, so config.modules can still be walked below to find the chip of
    // each module by its key.
    make(config);
    desktop->setGeometry(QRect(QPoint(0, 0), size));
    settle();

    auto* bar = desktop->findChild<QWidget*>(QStringLiteral("desktop-app-bar"));
    ASSERT_NE(bar, nullptr);
    QList<QWidget*> barWidgets;
    // Only the direct children are compared with each other: a child nested in a button would
    // overlap its own parent and be reported as a fault.
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        barWidgets.append(w);
    const QStringList barFaults = readabilityFaults(desktop, barWidgets);
    EXPECT_TRUE(barFaults.isEmpty()) << size.width() << ": " << barFaults.join(QStringLiteral("; ")).toStdString();
    EXPECT_LE(bar->findChild<QAbstractButton*>(QStringLiteral("desktop-settings"))->geometry().right(), bar->width());

    auto* strip = desktop->findChild<ZuvModuleStrip*>();
    ASSERT_NE(strip, nullptr);
    QList<QWidget*> stripWidgets;
    for (const ZuvDesktopModule& module : std::as_const(config.modules))
        stripWidgets.append(strip->chip(module.key));
    for (QToolButton* menu : strip->findChildren<QToolButton*>())
        stripWidgets.append(menu);
    // Ten module chips and two report menus. The count is checked first, since a widget missing
    // from the list would also be missing from the checks after it.
    ASSERT_EQ(stripWidgets.size(), 12);
    // A chip's icon is drawn 20 pixels across; 12 px lead to the first chip and 8 stand between two.
    for (const ZuvDesktopModule& module : std::as_const(config.modules))
        EXPECT_EQ(strip->chip(module.key)->iconSize(), QSize(20, 20)) << module.key.toStdString();
    QPushButton* first = strip->chip(config.modules.at(0).key);
    QPushButton* second = strip->chip(config.modules.at(1).key);
    EXPECT_EQ(first->mapTo(strip, QPoint()).x(), 12);
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width, hence
    // the extra 1 in the gap.
    EXPECT_EQ(second->geometry().left() - first->geometry().right() - 1, 8);
    const QStringList stripFaults = readabilityFaults(strip, stripWidgets);
    EXPECT_TRUE(stripFaults.isEmpty()) << size.width() << ": " << stripFaults.join(QStringLiteral("; ")).toStdString();
    // What the strip cannot show at once it scrolls to.
    auto* row = strip->findChild<QScrollArea*>();
    ASSERT_NE(row, nullptr);
    // A widget inside the scrolled row can be reached even when it doesn't fit; one placed beside
    // the row would be cut off for good.
    for (QWidget* w : stripWidgets)
        EXPECT_TRUE(row->widget()->isAncestorOf(w));
    saveScreenshot(desktop, QStringLiteral("desktop_module_strip_%1").arg(size.width()));
}

// Runs once at the fixture's usual size and once on a full HD screen. The names read "1100x760"
// and "1920x1080", so a failing size can be seen from the test's name.
INSTANTIATE_TEST_SUITE_P(Sizes, DesktopLayoutTest, ::testing::Values(QSize(1100, 760), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// In a narrow window a long firm name is cut with an ellipsis and the bar's buttons keep their
// places: the save button is its icon with the tooltip, "Podešavanja" stands under its icon, a
// report menu shows its title and one arrow and entries 48 px high, a minimised window its window icon.
TEST_F(DesktopTest, TheAppBarAndTheStripsShowTheirButtonsAsDrawn)
{
    ZuvDesktopConfig config;
    config.title = QStringLiteral("Trgovinsko preduzeće za promet robe na veliko i malo Demo Šifarnik d.o.o. Beograd");
    config.modules = {{QStringLiteral("F"), QStringLiteral("Finansijsko"), {}, fieldPage}};
    const ZuvDesktopModule report{QStringLiteral("report:fin.bilans"), QStringLiteral("Bruto bilans"), {}, fieldPage};
    config.reportGroups.append({QStringLiteral("Finansijski izveštaji"), {report}});
    make(config);
    window->resize(720, 600);
    desktop->setGeometry(0, 0, 720, 600);
    settle();

    auto* bar = desktop->findChild<QWidget*>(QStringLiteral("desktop-app-bar"));
    ASSERT_NE(bar, nullptr);
    auto* title = bar->findChild<zuv::ZuvElidedLabel*>(QStringLiteral("desktop-title"));
    ASSERT_NE(title, nullptr);
    // Three things together show that the cut is harmless: the label knows that it is cut, the
    // shown text ends with an ellipsis, and the tooltip still holds the whole name.
    EXPECT_TRUE(title->isCut());
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    EXPECT_EQ(title->toolTip(), config.title);
    auto* save = bar->findChild<QToolButton*>(QStringLiteral("desktop-save-layout"));
    auto* settingsButton = bar->findChild<QToolButton*>(QStringLiteral("desktop-settings"));
    ASSERT_NE(save, nullptr);
    ASSERT_NE(settingsButton, nullptr);
    EXPECT_TRUE(save->text().isEmpty());
    EXPECT_FALSE(save->icon().isNull());
    EXPECT_EQ(save->toolTip(), QStringLiteral("Sačuvaj trenutno radno okruženje"));
    EXPECT_EQ(settingsButton->text(), QStringLiteral("Podešavanja"));
    EXPECT_EQ(settingsButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(settingsButton->icon().isNull());
    // The title gives way, not the buttons: it must end before the save button begins, and the
    // settings button must end inside the bar.
    EXPECT_LE(title->geometry().right(), save->geometry().left());
    EXPECT_LE(settingsButton->geometry().right(), bar->width());
    const QStringList barFaults = readabilityFaults(desktop, {save, settingsButton});
    EXPECT_TRUE(barFaults.isEmpty()) << barFaults.join(QStringLiteral("; ")).toStdString();

    auto* menuButton = desktop->findChild<QToolButton*>(QStringLiteral("report-group:Finansijski izveštaji"));
    ASSERT_NE(menuButton, nullptr);
    EXPECT_EQ(menuButton->text(), QStringLiteral("Finansijski izveštaji \u25be"));
    const QStringList menuFaults = readabilityFaults(desktop, {menuButton});
    EXPECT_TRUE(menuFaults.isEmpty()) << menuFaults.join(QStringLiteral("; ")).toStdString();
    QMenu* menu = menuButton->menu();
    ASSERT_NE(menu, nullptr);
    // The menu has never been shown, so its style and size are not worked out yet. Both calls are
    // needed before the geometry of its entry means anything.
    menu->ensurePolished();
    menu->adjustSize();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actionGeometry(menu->actions().first()).height(), 48);

    open(QStringLiteral("module:F"));
    desktop->minimize(QStringLiteral("module:F"));
    settle();
    auto* restore = desktop->findChild<QPushButton*>(QStringLiteral("restore:module:F"));
    ASSERT_NE(restore, nullptr);
    // The button for the minimized window is waited for before its icon is looked at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore->isVisible(); }, 5000));
    EXPECT_EQ(restore->iconSize(), QSize(18, 18));
    EXPECT_FALSE(restore->icon().isNull());
    saveScreenshot(desktop, QStringLiteral("desktop_app_bar_720"));
}

// With Ctrl held, a movement on the row belongs to rearranging the chips, so the wheel must not
// scroll it then. The same wheel event is sent twice, with and without Ctrl, and only the second
// may move the scroll bar.
TEST_F(DesktopTest, TheModuleRowScrollsSidewaysExceptWhileCtrlIsHeld)
{
    ZuvDesktopConfig config;
    for (int i = 1; i <= 16; ++i)
        config.modules.append({QStringLiteral("M%1").arg(i), QStringLiteral("Modul broj %1").arg(i), {}, fieldPage});
    make(config);
    auto* strip = desktop->findChild<ZuvModuleStrip*>();
    ASSERT_NE(strip, nullptr);
    auto* row = strip->findChild<QScrollArea*>();
    ASSERT_NE(row, nullptr);
    QScrollBar* bar = row->horizontalScrollBar();
    // If all chips fitted, the bar could not move at all, and the check with Ctrl would pass
    // without showing anything.
    ASSERT_GT(bar->maximum(), 0) << "sixteen chips need more than 1100 px";
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        const QPointF at = row->viewport()->rect().center();
        // One notch of the wheel is 120 units; as the horizontal part of the angle and negative,
        // it scrolls towards the right.
        QWheelEvent event(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(row->viewport(), &event);
        settle();
    };
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    // Ctrl is sent as a key event too, not just as a modifier of the wheel event, so the strip
    // learns of it in the way it does from a real keyboard. The release further down ends that
    // state.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(keys, &down);
    settle();
    wheel(Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0) << "a Ctrl drag moves chips, not the row";
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(keys, &up);
    settle();
    wheel(Qt::NoModifier);
    EXPECT_GT(bar->value(), 0);
}

// An impatient user presses again when nothing seems to happen. Both presses wait for the same
// preparation, and both go on when it is done; the second must find the window of the first
// instead of opening another.
TEST_F(DesktopTest, ModuleChipPressedTwiceWhileWaitingOpensOneWindow)
{
    QObject gate;
    ZuvDesktopConfig config;
    // The object's name serves as a gate: the preparation waits for objectNameChanged, which
    // setObjectName sends when the name really changes. The gate thus opens exactly when the test
    // says so, with no timer.
    config.ready = [&]() -> QCoro::Task<void> { co_await qCoro(&gate, &QObject::objectNameChanged); };
    config.modules.append({QStringLiteral("R"), QStringLiteral("Robno"), {}, fieldPage});
    make(config);
    auto* strip = desktop->findChild<ZuvModuleStrip*>();
    ASSERT_NE(strip, nullptr);
    QPushButton* chip = strip->chip(QStringLiteral("R"));
    ASSERT_NE(chip, nullptr);
    chip->click();
    chip->click();
    settle();
    EXPECT_TRUE(desktop->windowIds().isEmpty()) << "waits for the start-up preparation";
    gate.setObjectName(QStringLiteral("ready"));
    settle();
    EXPECT_EQ(desktop->windowIds(), QStringList{QStringLiteral("module:R")});
}

// A question asked from a control inside a window belongs to that window's navigator, not to the
// main window. Answering it with N gives false and ends the dialog alone; the window stays open.
TEST_F(DesktopTest, DialogsOfAWindowStayInItAndLeaveItOpen)
{
    open(QStringLiteral("module:R"));
    QWidget* content = desktop->content(QStringLiteral("module:R"));
    auto answer = ZuvConfirmDialog::ask(content->findChild<QLineEdit*>(), QStringLiteral("Sačuvati?"));
    settle();
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(desktop->navigator(QStringLiteral("module:R")));
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(zuvDialogHasParent(surface->content()));
    press(Qt::Key_N);
    EXPECT_FALSE(ZUV_WAIT(answer));
    settle();
    EXPECT_EQ(desktop->windowIds(), QStringList{QStringLiteral("module:R")});
}

// The workspace id, not the page's own key, names the window. The second call with the same id
// therefore finds the first window: two windows in all, the module and the report. The close
// handler was passed twice but runs once.
TEST_F(DesktopTest, ModulePageWithOnClosedKeepsItsTitleAndWorkspaceId)
{
    open(QStringLiteral("module:F"));
    int closed = 0;
    ZuvModulePageOptions options;
    options.title = QStringLiteral("Kartica partnera");
    options.workspaceId = QStringLiteral("report:fin.partner");
    options.onClosed = [&] { ++closed; };
    showZuvModulePage(desktop->content(QStringLiteral("module:F")), fieldPage, QStringLiteral("fin.partner.list"), session, options);
    settle();
    ASSERT_NE(desktop->frame(QStringLiteral("report:fin.partner")), nullptr);
    EXPECT_EQ(desktop->frame(QStringLiteral("report:fin.partner"))->titleLabel()->text(), QStringLiteral("Kartica partnera"));
    showZuvModulePage(desktop->content(QStringLiteral("module:F")), fieldPage, QStringLiteral("fin.partner.list"), session, options);
    settle();
    EXPECT_EQ(desktop->windowIds().size(), 2) << "found again by its workspace id";
    zuvClosePage(desktop->content(QStringLiteral("report:fin.partner")));
    settle();
    EXPECT_EQ(closed, 1);
}

// The field is a child of the main window and not of the desktop, so there is no workspace to open
// a window in and the page comes as a dialog. It takes 90 percent of the window less 24 pixels:
// 0.9 x 1076 = 968.4 wide and 0.9 x 736 = 662.4 high.
TEST_F(DesktopTest, ModulePageOutsideTheDesktopIsALargeResizableDialog)
{
    auto* field = new QLineEdit(window.get());
    field->show();
    showZuvModulePage(field, fieldPage, QStringLiteral("rob.kartica.list"), session);
    settle();
    auto* dialog = dialogContent<ZuvResizableDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->requestedSize(), QSizeF(0.9 * (1100 - 24), 0.9 * (760 - 24)));
    EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("zuv-dialog-edge-left")), nullptr);
}

// Outside the desktop a page of a module menu sits in a dialog that a press beside it leaves open:
// it still closes by Esc, by the dialog's "Zatvori" and by its own close.
TEST_F(DesktopTest, ModulePageOutsideTheDesktopClosesByEscByItsButtonAndByItself)
{
    // Each way is a name for the failure messages and an action on the page. The three run one
    // after another against a fresh dialog each time, so a dialog left over by one would show up
    // in the next.
    const std::pair<const char*, std::function<void(QWidget* page)>> ways[] = {
        {"Esc in its field", [](QWidget* page) { QTest::keyClick(page->findChild<QLineEdit*>(QStringLiteral("field")), Qt::Key_Escape); }},
        {"Zatvori by keys",
         [](QWidget* page) {
             auto* close = ZuvDialogSurface::of(page)->findChild<QToolButton*>(QStringLiteral("zuv-dialog-close"));
             ASSERT_NE(close, nullptr);
             EXPECT_EQ(close->text(), QStringLiteral("Zatvori"));
             close->setFocus();
             QTest::keyClick(close, Qt::Key_Space);
         }},
        {"its own close", [](QWidget* page) { page->close(); }},
    };
    auto* opener = new QLineEdit(window.get());
    opener->show();
    for (const auto& [way, close] : ways) {
        showZuvModulePage(opener, fieldPage, QStringLiteral("rob.commercial.list"), session);
        settle();
        auto* dialog = dialogContent<ZuvResizableDialog>(window.get());
        ASSERT_NE(dialog, nullptr) << way;
        // Held in a QPointer because closing may delete the surface. That is why the waits below
        // accept either a null pointer or a finished surface.
        QPointer<ZuvDialogSurface> surface = ZuvDialogSurface::topmost(window.get());
        // A press beside the dialog does not close it.
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        settle();
        ASSERT_TRUE(surface && !surface->isFinished()) << way;
        close(dialog->content());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !surface || surface->isFinished(); }, 5000)) << way;
        settle();
        EXPECT_EQ(ZuvDialogSurface::topmost(window.get()), nullptr) << way;
    }
}

// The three modules can be built again from the configuration; the two previews can't, as no hook
// for remembering pages is set, so they are only counted. The selected preview is still written by
// its id, although it is not among the three saved windows.
TEST_F(DesktopTest, SaveCountsTemporaryWindows)
{
    ZuvDesktopConfig config;
    config.modules = {{QStringLiteral("F"), QStringLiteral("Finansijsko"), {}, fieldPage},
                      {QStringLiteral("R"), QStringLiteral("Robno"), {}, fieldPage},
                      {QStringLiteral("K"), QStringLiteral("Kasa"), {}, fieldPage}};
    make(config);
    for (const char* id : {"module:F", "module:R", "module:K", "pdf:a.pdf#instance:1", "pdf:a.pdf#instance:2"})
        open(QString::fromLatin1(id));
    EXPECT_EQ(desktop->saveLayout(),
              QStringLiteral("Radno okruženje je sačuvano. Privremeni pregledi i dijalozi (2) ne obnavljaju se automatski."));
    const auto layout = ZuvWorkspaceLayout::load(session);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->value("windows").toArray().size(), 3);
    EXPECT_EQ(layout->value("selected").toString(), QStringLiteral("pdf:a.pdf#instance:2"));
    // Saving also switches the restore on for this session: restoreLayout asks for exactly this
    // before it loads anything.
    EXPECT_TRUE(ZuvWorkspaceLayout::enabled(session));
}

// "Radno okruženje je sačuvano." is a notice: it goes by itself after its time.
TEST_F(DesktopTest, SavedLayoutNoticeGoesAfterItsTime)
{
    ZuvDesktopConfig config;
    config.modules = {{QStringLiteral("F"), QStringLiteral("Finansijsko"), {}, fieldPage}};
    make(config);
    open(QStringLiteral("module:F"));
    auto* save = desktop->findChild<QAbstractButton*>(QStringLiteral("desktop-save-layout"));
    ASSERT_NE(save, nullptr);
    // The button is worked by the keyboard, so this also covers that it can take the focus and
    // reacts to the space key.
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Space);
    EXPECT_EQ(desktop->message(), QStringLiteral("Radno okruženje je sačuvano."));
    auto* timer = desktop->findChild<QTimer*>(QStringLiteral("desktop-message-timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 4000);
    // The limit is well above the 4 seconds of the timer, so a slow machine doesn't fail the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->message().isEmpty(); }, 15000));
    EXPECT_FALSE(desktop->findChild<QLabel*>(QStringLiteral("desktop-message"))->isVisible());
}

// Builds one saved window with the keys that saveLayout writes. The title is the part of the id
// after the colon, as open makes it. Passing {} for bounds stores null, which leaves no second
// rectangle to fall back on.
QJsonObject entry(const QString& id, const QJsonValue& normal, const QJsonValue& bounds = QJsonArray{10, 10, 600, 400},
                  bool minimized = false, bool maximized = false)
{
    return {{"id", id}, {"title", id.section(':', 1)}, {"bounds", bounds}, {"normal_bounds", normal},
            {"minimized", minimized}, {"maximized", maximized}};
}

// Seventy windows are saved and 64 come back, w0 to w63, because the restore reads no further. The
// dictionaries are not in the configuration's modules, so each one is built by the restorePage
// hook.
TEST_F(DesktopTest, RestoreOpensAtMostSixtyFourWindowsWithTheirBounds)
{
    QJsonArray windows;
    for (int i = 0; i < 70; ++i)
        windows.append(entry(QStringLiteral("dictionary:w%1").arg(i), QJsonArray{i, i, 600, 400}));
    // A rectangle with a width of 0 is not usable, so this entry must come back with its second
    // one, 640 x 420 at (20, 30).
    windows[1] = entry(QStringLiteral("dictionary:w1"), QJsonArray{10, 10, 0, 300}, QJsonArray{20, 30, 640, 420});
    // The saved viewport is 652 high while the desktop's is 620, so the places go through the
    // clamping branch. They come back unchanged because each one fits: w5 at (5, 5) with 600 x 400
    // lies well inside 1100 x 620.
    ZuvWorkspaceLayout::save(session, {{"version", 1}, {"selected", "dictionary:w3"}, {"viewport", QJsonArray{1100, 652}},
                                       {"windows", windows}});
    ZuvDesktopConfig config;
    config.restorePage = [](const QString&, const QString&) -> QCoro::Task<std::optional<ZuvPageBuilder>> {
        co_return ZuvPageBuilder(fieldPage);
    };
    make(config);
    ZUV_WAIT(desktop->restoreLayout());
    EXPECT_EQ(desktop->windowIds().size(), 64);
    EXPECT_EQ(desktop->bounds(QStringLiteral("dictionary:w1")), QRectF(20, 30, 640, 420)) << "falls back to bounds";
    EXPECT_EQ(desktop->bounds(QStringLiteral("dictionary:w5")), QRectF(5, 5, 600, 400));
    EXPECT_EQ(desktop->selected(), QStringLiteral("dictionary:w3"));
}

// Three entries, three outcomes: the module is moved into the smaller viewport, the calculator
// comes back minimized but not maximized, and the dictionary, which nobody can build, is named in
// the message by its title.
TEST_F(DesktopTest, RestoreIntoAnotherViewportClampsAndSkipsWhatIsGone)
{
    ZuvWorkspaceLayout::save(session, {{"version", 1},
                                       {"selected", "tool:calculator"},
                                       {"viewport", QJsonArray{1600, 900}},
                                       {"windows", QJsonArray{entry("module:F", QJsonArray{900, 500, 700, 400}),
                                                              entry("tool:calculator", QJsonArray{0, 0, 320, 500}, {}, true, true),
                                                              entry("dictionary:roba", QJsonArray{0, 0, 600, 400})}}});
    ZuvDesktopConfig config;
    config.modules = {{QStringLiteral("F"), QStringLiteral("Finansijsko"), {}, fieldPage}};
    config.toolBuilder = [](const QString& id) { return id == QLatin1String("tool:calculator") ? ZuvPageBuilder(fieldPage) : ZuvPageBuilder(); };
    config.restorePage = [](const QString&, const QString&) -> QCoro::Task<std::optional<ZuvPageBuilder>> { co_return std::nullopt; };
    make(config);
    ZUV_WAIT(desktop->restoreLayout());
    EXPECT_EQ(desktop->windowIds(), (QStringList{QStringLiteral("module:F"), QStringLiteral("tool:calculator")}));
    // The window keeps its size of 700 x 400. The left edge moves from 900 to 1100 - 700 = 400 and
    // the top from 500 to 620 - 400 = 220.
    EXPECT_EQ(desktop->bounds(QStringLiteral("module:F")), QRectF(400, 220, 700, 400));
    EXPECT_FALSE(desktop->isMaximized(QStringLiteral("tool:calculator")));
    EXPECT_TRUE(desktop->isMinimized(QStringLiteral("tool:calculator")));
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:F")) << "the selected window was restored minimised";
    EXPECT_EQ(desktop->message(), QStringLiteral("Nisu obnovljeni nedostupni prikazi: roba"));
}

// A restore must not mix saved windows into work that has already begun. With R open, the saved F
// stays closed although the layout is valid.
TEST_F(DesktopTest, RestoreLeavesADesktopWithOpenWindowsAlone)
{
    ZuvWorkspaceLayout::save(session, {{"version", 1}, {"windows", QJsonArray{entry("module:F", QJsonArray{0, 0, 600, 400})}}});
    ZuvDesktopConfig config;
    config.modules = {{QStringLiteral("F"), QStringLiteral("Finansijsko"), {}, fieldPage}};
    make(config);
    // Showing the desktop may already have opened the saved window. It is closed here, so that R
    // is the only one open when the restore is called.
    desktop->closeAll();
    settle();
    open(QStringLiteral("module:R"));
    ZUV_WAIT(desktop->restoreLayout());
    EXPECT_EQ(desktop->windowIds(), QStringList{QStringLiteral("module:R")});
}

// During a close the list of windows is changing, so a save would write a state that is about to
// be gone. The save is tried from inside the guard, where the close is surely under way.
TEST_F(DesktopTest, SaveDuringACloseIsRefused)
{
    int asked = 0;
    open(QStringLiteral("module:R"), [&](QWidget* parent) {
        return new GuardedPage(parent, false, &asked, [&] {
            try {
                desktop->saveLayout();
                ADD_FAILURE() << "saved during a close";
            } catch (const AppError& error) {
                EXPECT_EQ(error.message(), QStringLiteral("Sačekajte završetak rada sa prozorima."));
            }
        });
    });
    EXPECT_FALSE(ZUV_WAIT(desktop->requestClose(QStringLiteral("module:R"))));
    EXPECT_EQ(asked, 1);
}

// A layout can be saved only where a desktop of the same operator exists. Another operator and an
// empty operator are both refused, and so is the right one once the desktop is deleted.
TEST_F(DesktopTest, LayoutHostIsAvailableOnlyToTheSameOperator)
{
    EXPECT_TRUE(ZuvDesktopWorkspace::layoutHostAvailable(session));
    EXPECT_FALSE(ZuvDesktopWorkspace::layoutHostAvailable(demoSession(QStringLiteral("09"))));
    EXPECT_FALSE(ZuvDesktopWorkspace::layoutHostAvailable(demoSession(QString())));
    delete desktop;
    // Cleared so that nothing later in the fixture deletes or uses the desktop again.
    desktop = nullptr;
    EXPECT_FALSE(ZuvDesktopWorkspace::layoutHostAvailable(session));
}

// An older desktop that ends after a newer one took over leaves the newer one registered.
TEST_F(DesktopTest, AnOlderDesktopEndingLeavesTheNewerRegistration)
{
    ZuvDesktopConfig config;
    config.session = session;
    config.title = QStringLiteral("Druga");
    // Built but never shown: the construction alone is enough to take over the registration from
    // the older desktop.
    auto* newer = new ZuvDesktopWorkspace(config, window.get());
    settle();
    delete desktop;
    desktop = nullptr;
    settle();
    EXPECT_TRUE(ZuvDesktopWorkspace::layoutHostAvailable(session)) << "the newer desktop still hosts the layout";
    delete newer;
    settle();
    EXPECT_FALSE(ZuvDesktopWorkspace::layoutHostAvailable(session));
}

// The caption follows the main window however it was maximised or restored.
TEST_F(DesktopTest, TheCaptionFollowsTheMainWindowMaximisedByAnyMeans)
{
    auto* caption = desktop->findChild<QWidget*>(QStringLiteral("desktop-window-caption"));
    ASSERT_NE(caption, nullptr);
    const auto button = [&](const char* name) { return caption->findChild<QPushButton*>(QString::fromLatin1(name)); };
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized() && button("desktop-caption-restore")->isVisible(); }, 15000));
    EXPECT_FALSE(button("desktop-caption-maximize")->isVisible());
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized() && button("desktop-caption-maximize")->isVisible(); }, 15000));
    EXPECT_FALSE(button("desktop-caption-restore")->isVisible());
}

// Walks through the caption's duties in order: its look, dragging, maximizing, restoring and
// closing. Closing comes last, as it hides the main window that the other steps need.
TEST_F(DesktopTest, OwnCaptionBarWorksTheMainWindow)
{
    auto* caption = desktop->findChild<QWidget*>(QStringLiteral("desktop-window-caption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->geometry(), QRect(0, 0, 1100, 32));
    auto* title = caption->findChild<QLabel*>(QStringLiteral("desktop-caption-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("ZUV-WEB"));
    // The title is set at 12/14 of the caption's own font size. A ratio is compared and not a
    // fixed size, so the check holds at any base font.
    EXPECT_NEAR(title->font().pointSizeF(), caption->font().pointSizeF() * 12 / 14, 0.01);
    EXPECT_EQ(title->mapTo(caption, QPoint()).x(), 10);
    const auto button = [&](const char* name) { return caption->findChild<QPushButton*>(QString::fromLatin1(name)); };
    ASSERT_TRUE(button("desktop-caption-minimize") && button("desktop-caption-maximize") && button("desktop-caption-restore")
                && button("desktop-caption-close"));
    EXPECT_TRUE(button("desktop-caption-maximize")->isVisible());
    EXPECT_FALSE(button("desktop-caption-restore")->isVisible());

    // Dragging the caption moves the main window.
    const QPoint before = window->pos();
    // The caption moves the window by exactly the distance dragged, here 40 to the right and 25
    // down.
    drag(caption, QPoint(40, 25));
    EXPECT_EQ(window->pos(), before + QPoint(40, 25));

    click(button("desktop-caption-maximize"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, 15000));
    settle();
    EXPECT_TRUE(desktop->nativeMaximized());
    EXPECT_FALSE(button("desktop-caption-maximize")->isVisible());
    EXPECT_TRUE(button("desktop-caption-restore")->isVisible());
    click(button("desktop-caption-restore"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isMaximized(); }, 15000));
    settle();
    EXPECT_TRUE(button("desktop-caption-maximize")->isVisible());

    click(button("desktop-caption-close"));
    EXPECT_FALSE(window->isVisible()) << "the main window's own close";
}

// A separate main window is used because the fixture's desktop has no caption style set. In Qt,
// changing the window flags hides a window, so the checks also ask that it is visible again and
// has kept its place and size.
TEST_F(DesktopTest, TheSystemTitleBarIsHiddenWhileTheDesktopIsShown)
{
    auto main = std::make_unique<QWidget>();
    main->setGeometry(30, 40, 900, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    ZuvDesktopConfig config;
    config.session = session;
    config.captionStyle = zuvFramelessCaptionStyle(main.get());
    auto* own = new ZuvDesktopWorkspace(config, main.get());
    own->setGeometry(main->rect());
    own->show();
    settle();
    EXPECT_TRUE(main->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->geometry(), QRect(30, 40, 900, 700));
    // Deleting the desktop must undo what it did to a window that it doesn't own: the frame comes
    // back and the window stays shown.
    delete own;
    settle();
    EXPECT_FALSE(main->windowFlags().testFlag(Qt::FramelessWindowHint)) << "given back when the desktop goes";
    EXPECT_TRUE(main->isVisible());
}

// Entered right after the window was maximised, before a window manager has given it the
// maximised frame: the window comes back maximised over the whole work area, never at the size it
// had before, and so when the title bar returns.
TEST_F(DesktopTest, MaximisedWindowStaysMaximisedOverTheWholeAreaWhenTheTitleBarGoes)
{
    auto main = std::make_unique<QWidget>();
    main->setGeometry(30, 40, 820, 760);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    const QSize area = main->screen()->availableGeometry().size();
    // If the work area happened to have the window's first size, a window that fell back to that
    // size could not be told from a maximized one.
    ASSERT_NE(area, QSize(820, 760));
    const auto style = zuvFramelessCaptionStyle(main.get());
    main->showMaximized();
    for (bool hidden : {true, false}) {
        style(hidden);
        EXPECT_EQ(main->windowFlags().testFlag(Qt::FramelessWindowHint), hidden);
        // The width may differ from the work area by up to 20 pixels, which leaves room for the
        // borders of a frame.
        EXPECT_TRUE(QTest::qWaitFor([&] { return main->isVisible() && main->isMaximized() && main->size().width() >= area.width() - 20; }, 15000))
            << hidden << ": " << main->width() << " x " << main->height() << " of " << area.width() << " x " << area.height();
    }
}

// F1 on the desktop's own bar and strip opens what its caption's help button opens: the desktop
// names that topic for everything in it, and each inner window names its own.
TEST_F(DesktopTest, TheDesktopNamesTheHelpTopicOfItsCaptionButtonForF1)
{
    open(QStringLiteral("module:F"));
    auto* caption = desktop->findChild<QWidget*>(QStringLiteral("desktop-window-caption"));
    ASSERT_TRUE(caption);
    auto* button = caption->findChild<ZuvHelpButton*>();
    ASSERT_TRUE(button);
    EXPECT_EQ(desktop->property("zuvHelpTopic").toString(), button->topicId());
    EXPECT_EQ(desktop->property("zuvHelpTitle").toString(), button->topicTitle());
    QWidget* frame = desktop->findChild<QWidget*>(QStringLiteral("workspace-window:module:F"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->property("zuvHelpTopic").toString(), "module:F");
}

// Begins without a help service, when the button exists but is hidden. The service is then given
// to the main window and the desktop is built anew, so that it finds the service from the start.
TEST_F(DesktopTest, HelpButtonsAppearOnceTheHelpSystemIsThere)
{
    open(QStringLiteral("module:F"));
    EXPECT_FALSE(desktop->findChild<ZuvHelpButton*>()->isVisible()) << "no help given to the window: no button";
    QStringList opened;
    ZuvHelpButtonServices help;
    help.open = [&](QWidget*, QString id, QString title, ZuvDesktopSession s) -> QCoro::Task<> {
        // Id, title and operator are joined into one text, so that one comparison covers all three
        // arguments.
        opened.append(id + u'|' + title + u'|' + s.operId);
        co_return;
    };
    (new ZuvServices(window.get()))->provide(std::move(help));
    make();
    open(QStringLiteral("module:F"));
    QList<ZuvHelpButton*> buttons = desktop->findChildren<ZuvHelpButton*>();
    // One for the desktop and one for the single open window. Clicking both must report two
    // different topics, each with the operator of the session.
    ASSERT_EQ(buttons.size(), 2) << "the caption's and the window's";
    for (ZuvHelpButton* b : buttons) {
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->size(), QSize(28, 28));
        click(b);
    }
    EXPECT_TRUE(opened.contains(QStringLiteral("desktop.workspace|Desktop radno okruženje|") + session.operId));
    EXPECT_TRUE(opened.contains(QStringLiteral("module:F|F|") + session.operId));

    // Dialogs that offer help get the automatic button with their help id.
    ZuvDialogOptions options;
    options.helpId = QStringLiteral("dialog.topic");
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        window.get(),
        [](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setTitle(QStringLiteral("Pitanje"));
            // Large enough for the automatic button (120 × 80 at least).
            dialog->setText(QStringLiteral("Da li želite da nastavite obradu svih izabranih dokumenata?"));
            return dialog;
        },
        options);
    settle();
    // A dialog with a help id is wrapped in a surface that adds the button; the content keeps its
    // type inside it. The button appears only once the dialog has been laid out, so it is waited
    // for.
    auto* wrapped = window->findChild<ZuvHelpAutoSurface*>();
    ASSERT_NE(wrapped, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wrapped->button() != nullptr; }, 5000));
    EXPECT_EQ(wrapped->button()->topicId(), QStringLiteral("dialog.topic"));
    EXPECT_NE(qobject_cast<ZuvConfirmDialog*>(wrapped->content()), nullptr) << "the content is shown unchanged";
    // Ended here, because the dialog belongs to the main window and would stay open over it.
    surface->finish();
    settle();
}

// A question raised in a window another window covers (a proposal opened while a PDF window is on
// top) brings its window forward: the user sees what Enter answers, and Ctrl+Tab does not take
// the window away from under it.
TEST_F(DesktopTest, ADialogBringsTheWindowItCoversOnTop)
{
    open(QStringLiteral("module:E"));
    open(QStringLiteral("pdf:izvod"));
    ASSERT_EQ(desktop->selected(), QStringLiteral("pdf:izvod"));
    QVariant answer;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(desktop->content(QStringLiteral("module:E")), [](ZuvDialogSurface* parent) {
        // Inside the surface, as every dialog of the program is shown.
        auto* dialog = new QDialog;
        // A QDialog is a window of its own by default. Giving it the Qt::Widget flag along with
        // the parent makes it an ordinary child inside the surface.
        dialog->setParent(parent, Qt::Widget);
        auto* go = new QPushButton(QStringLiteral("Nastavi (1)"), dialog);
        go->setDefault(true);
        QObject::connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
        // Accepting the dialog finishes the surface with true, and its finished signal carries
        // that value to the variable read below. An answer that is still invalid means that
        // nothing has been answered.
        QObject::connect(dialog, &QDialog::accepted, parent, [parent] { parent->finish(true); });
        return dialog;
    });
    QObject::connect(surface, &ZuvDialogSurface::finished, [&](const QVariant& result) { answer = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->selected() == QStringLiteral("module:E"); }, 2000));
    EXPECT_TRUE(stackTop().endsWith(QStringLiteral("module:E"))) << stackTop().toStdString();
    EXPECT_TRUE(surface->isVisible());
    const auto focusedText = [] {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return focused ? focused->text() : QString();
    };
    // The default button must hold the keyboard before keys are sent, or they would go to whatever
    // had the focus before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedText() == QStringLiteral("Nastavi (1)"); }, 2000)) << focusedText().toStdString();
    // Ctrl+Tab is the dialog's own while it holds the keyboard: the windows stay as they are.
    ctrlTab();
    releaseCtrl();
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:E"));
    EXPECT_EQ(focusedText(), QStringLiteral("Nastavi (1)"));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isValid(); }, 2000));
    EXPECT_TRUE(answer.toBool());
    // Closed, the keys are back in the window, and Ctrl+Tab goes through the windows again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->content(QStringLiteral("module:E"))->isAncestorOf(QApplication::focusWidget()); }, 2000));
    ctrlTab();
    releaseCtrl();
    EXPECT_EQ(desktop->selected(), QStringLiteral("pdf:izvod"));
}

// A tool window follows the height of its content plus 36 pixels of title bar, between its minimum
// and the viewport: 400 gives 436, 5000 is cut to 620 and 100 is raised to 320. The width of 320
// stays, though the content is only 280 wide.
TEST_F(DesktopTest, CalculatorAndCalendarFitTheirContent)
{
    open(QStringLiteral("tool:calculator"));
    open(QStringLiteral("tool:calendar"));
    EXPECT_EQ(desktop->boundsOf(QStringLiteral("tool:calculator")).size(), QSizeF(320, 500));
    desktop->fitToolContent(QStringLiteral("tool:calculator"), QSizeF(280, 400));
    EXPECT_EQ(desktop->boundsOf(QStringLiteral("tool:calculator")).size(), QSizeF(320, 436)) << "content and title bar";
    desktop->fitToolContent(QStringLiteral("tool:calculator"), QSizeF(280, 5000));
    EXPECT_EQ(desktop->boundsOf(QStringLiteral("tool:calculator")).height(), desktop->viewport().height()) << "fitted";
    desktop->fitToolContent(QStringLiteral("tool:calculator"), QSizeF(280, 100));
    EXPECT_EQ(desktop->boundsOf(QStringLiteral("tool:calculator")).height(), 320) << "not below the minimum";

    // The user moved them: the calendar keeps its size, the calculator still follows.
    desktop->moveWindow(QStringLiteral("tool:calendar"), QPointF(10, 10));
    desktop->moveWindow(QStringLiteral("tool:calculator"), QPointF(10, 10));
    desktop->fitToolContent(QStringLiteral("tool:calendar"), QSizeF(300, 350));
    EXPECT_EQ(desktop->boundsOf(QStringLiteral("tool:calendar")).height(), 470);
    desktop->fitToolContent(QStringLiteral("tool:calculator"), QSizeF(300, 350));
    EXPECT_EQ(desktop->boundsOf(QStringLiteral("tool:calculator")).height(), 386);
    desktop->minimize(QStringLiteral("tool:calculator"));
    desktop->fitToolContent(QStringLiteral("tool:calculator"), QSizeF(300, 420));
    EXPECT_EQ(desktop->boundsOf(QStringLiteral("tool:calculator")).height(), 386) << "a minimised window is left alone";
    // No maximise control for either.
    EXPECT_EQ(desktop->findChild<QPushButton*>(QStringLiteral("max:tool:calendar")), nullptr);
}

// The hook is called in two ways: at the press with checkOnly set, which only asks whether the
// point is background, and again after the frame without it, when the focus may really move. The
// second call waits so that bringing the window forward doesn't take the focus away again.
TEST_F(DesktopTest, APressOnBackgroundPutsTheFocusIntoTheWindowsFirstTable)
{
    struct Call
    {
        QWidget* stack;
        bool checkOnly;
    };
    QList<Call> calls;
    bool background = true;
    ZuvDesktopConfig config;
    config.backgroundClickFocus = [&](QWidget* stack, const QPoint&, QWidget*, bool checkOnly) {
        calls.append({stack, checkOnly});
        return background;
    };
    make(config);
    open(QStringLiteral("module:F"));
    open(QStringLiteral("module:R"));
    ZuvInnerWindowFrame* first = desktop->frame(QStringLiteral("module:F"));
    QWidget* content = desktop->content(QStringLiteral("module:F"));
    // A point near the lower left corner, away from the page's field. The press goes straight to
    // the content of F, which lies behind R, so it has to bring F forward as well.
    const QPoint at(5, content->height() - 5);
    mouseTo(content, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouseTo(content, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:F"));
    // At least two calls, not exactly two: the test settles the order and the meaning of the first
    // and the last call, not how often the hook may be asked.
    ASSERT_GE(calls.size(), 2);
    EXPECT_TRUE(calls.first().checkOnly);
    EXPECT_EQ(calls.first().stack, first->navigator());
    EXPECT_FALSE(calls.last().checkOnly) << "after the frame, for real";
    EXPECT_EQ(calls.last().stack, first->navigator());

    // A press on a control is no background: nothing is done for real.
    calls.clear();
    background = false;
    mouseTo(content, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    settle();
    // The list must not be empty, since a test of all calls would hold for an empty list too.
    EXPECT_FALSE(calls.isEmpty());
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [](const Call& c) { return c.checkOnly; }));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// A page that leaves by its own Esc, as the code lists and the report pages do: it either takes
// itself out of the stack it sits in or hides itself.
class SelfClosingPage : public QWidget
{
public:
    SelfClosingPage(QWidget* parent, bool unstacks)
        : QWidget(parent), m_unstacks(unstacks)
    {
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("field"));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Escape)
            return QWidget::keyPressEvent(event);
        event->accept();
        // Without a stack as its parent the page can't take itself out and falls back to hiding,
        // whichever way was asked for.
        if (auto* stack = qobject_cast<QStackedWidget*>(parentWidget()); m_unstacks && stack) {
            stack->removeWidget(this);
            // Taking a widget out of a QStackedWidget doesn't delete it. It is deleted later and
            // not at once, because this code still runs inside the page's own key handler.
            deleteLater();
        } else {
            close();
        }
    }

private:
    bool m_unstacks;
};

// The desktop isn't told in either case; it must notice that the page has left the stack or is
// hidden, and remove the window, or an empty frame would stay behind.
TEST_F(DesktopTest, PageThatLeavesByItsOwnEscTakesItsWindow)
{
    for (const bool unstacks : {true, false}) {
        SCOPED_TRACE(unstacks ? "unstacks itself" : "hides itself");
        open(QStringLiteral("module:F"));
        open(QStringLiteral("sif.kamata.list"), [unstacks](QWidget* parent) { return new SelfClosingPage(parent, unstacks); });
        auto* field = desktop->content(QStringLiteral("sif.kamata.list"))->findChild<QLineEdit*>(QStringLiteral("field"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds() == QStringList{QStringLiteral("module:F")}; }))
            << desktop->windowIds().join(u',').toStdString();
        // Closes the module as well, so that the second round starts from an empty desktop like
        // the first.
        zuvClosePage(desktop->content(QStringLiteral("module:F")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds().isEmpty(); }));
    }
}

// The plain field doesn't use Esc, so the key travels up to the window, which decides by how it
// was opened. A page opened from a module and a report both close; the module's own window stays,
// so a stray Esc can't end the user's work there.
TEST_F(DesktopTest, EscAPageLeavesAloneClosesTheWindowAModuleOpenedItIn)
{
    open(QStringLiteral("module:R"));
    showZuvModulePage(desktop->content(QStringLiteral("module:R")), fieldPage, QStringLiteral("rob.commercial.sales.list"), session,
                      ZuvModulePageOptions{{}, QStringLiteral("Prodaja artikala po mesecima"), {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds().contains(QStringLiteral("rob.commercial.sales.list")); }));
    auto* field = desktop->content(QStringLiteral("rob.commercial.sales.list"))->findChild<QLineEdit*>(QStringLiteral("field"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds() == QStringList{QStringLiteral("module:R")}; }))
        << desktop->windowIds().join(u',').toStdString();
    // A report of the strip closes the same way.
    open(QStringLiteral("report:rob.commercial.sales"));
    auto* reportField = desktop->content(QStringLiteral("report:rob.commercial.sales"))->findChild<QLineEdit*>(QStringLiteral("field"));
    reportField->setFocus();
    QTest::keyClick(reportField, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds() == QStringList{QStringLiteral("module:R")}; }))
        << desktop->windowIds().join(u',').toStdString();
    // The module's own window does not go by an Esc nothing took.
    auto* moduleField = desktop->content(QStringLiteral("module:R"))->findChild<QLineEdit*>(QStringLiteral("field"));
    // The last part expects that nothing happens, so it can't wait for a change: it lets the
    // pending events run and then looks.
    moduleField->setFocus();
    QTest::keyClick(moduleField, Qt::Key_Escape);
    settle();
    EXPECT_EQ(desktop->windowIds(), QStringList{QStringLiteral("module:R")});
}

// A page of two fields named by their window, so a test reads where Tab took the keys.
ZuvPageBuilder twoFields(const QString& name)
{
    return [name](QWidget* parent) {
        auto* page = new QWidget(parent);
        auto* column = new QVBoxLayout(page);
        for (const char* which : {"first", "last"}) {
            auto* field = new QLineEdit(page);
            field->setObjectName(name + u'.' + QLatin1String(which));
            column->addWidget(field);
        }
        return page;
    };
}

// Gives "none" when nothing has the focus, so a failed wait prints something readable and no null
// pointer is followed.
QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none");
}

// Tab and Shift+Tab in the front window go round its own fields: never into the window behind it,
// nor into the desktop's bars.
TEST_F(DesktopTest, TabAndShiftTabStayInTheFrontWindow)
{
    open(QStringLiteral("module:F"), twoFields(QStringLiteral("F")));
    open(QStringLiteral("module:K"), twoFields(QStringLiteral("K")));
    ASSERT_EQ(focusName(), QStringLiteral("K.first"));
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        const char* after;
    } steps[] = {
        {Qt::NoModifier, "K.last"}, {Qt::NoModifier, "K.first"}, {Qt::ShiftModifier, "K.last"}, {Qt::ShiftModifier, "K.first"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, step.modifiers);
        // An assertion that ends the test is used here, because each step starts from where the
        // one before it left the keyboard.
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == QLatin1String(step.after); })) << step.after << " focus on " << focusName().toStdString();
    }
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:K"));
}

// A code list a module's window opened through its scope closes with that window, after its own
// guard; one that was open before, and what the desktop itself opened, stay.
TEST_F(DesktopTest, WindowsAModuleOpenedCloseWithIt)
{
    open(QStringLiteral("dictionary:roba"));
    open(QStringLiteral("module:R"));
    // The scope belongs to one window and remembers what was opened through it. It is taken from
    // the content of R, so what it opens counts as R's.
    ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(desktop->content(QStringLiteral("module:R")));
    ASSERT_NE(scope, nullptr);
    int asked = 0;
    scope->openPage(QStringLiteral("dictionary:partneri"), QStringLiteral("Poslovni partneri"), fieldPage);
    // This id is already open, so the call only brings that window forward. It doesn't become R's,
    // which is why it is still there after R has closed.
    scope->openPage(QStringLiteral("dictionary:roba"), QStringLiteral("Roba"), fieldPage);
    scope->openPage(QStringLiteral("sif.konta.list"), QStringLiteral("Kontni plan"),
                    [&asked](QWidget* parent) { return new GuardedPage(parent, true, &asked); });
    settle();
    open(QStringLiteral("module:F"));
    ASSERT_EQ(desktop->windowIds(), (QStringList{"dictionary:roba", "module:R", "dictionary:partneri", "sif.konta.list", "module:F"}));
    zuvClosePage(desktop->content(QStringLiteral("module:R")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds() == QStringList({"dictionary:roba", "module:F"}); }))
        << desktop->windowIds().join(u',').toStdString();
    EXPECT_EQ(asked, 1) << "the guarded list was asked before it went";

    // A list that keeps its unsaved changes stays, as a window of its own.
    open(QStringLiteral("module:R"));
    // Fetched again, because the earlier scope went with the first window of R.
    scope = ZuvWorkspaceScope::maybeOf(desktop->content(QStringLiteral("module:R")));
    scope->openPage(QStringLiteral("sif.konta.list"), QStringLiteral("Kontni plan"),
                    [&asked](QWidget* parent) { return new GuardedPage(parent, false, &asked); });
    settle();
    zuvClosePage(desktop->content(QStringLiteral("module:R")));
    // The counter stands at 1 from the first half, so 2 means that the list was asked once more.
    // The wait needs both the question and the closing of R, as the two don't happen at the same
    // moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 2 && !desktop->windowIds().contains(QStringLiteral("module:R")); }));
    settle();
    EXPECT_EQ(desktop->windowIds(), (QStringList{"dictionary:roba", "module:F", "sif.konta.list"}));
}

// When a window goes (a calendar of the tools bar, a list closed by Esc), the keyboard goes back
// into the window now in front, to the control it had there: Tab then walks that window.
TEST_F(DesktopTest, TheKeyboardGoesBackToTheWindowInFrontWhenAWindowCloses)
{
    open(QStringLiteral("module:F"), twoFields(QStringLiteral("F")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("F.last"));
    open(QStringLiteral("tool:calendar"), twoFields(QStringLiteral("calendar")));
    ASSERT_EQ(focusName(), QStringLiteral("calendar.first"));
    zuvClosePage(desktop->content(QStringLiteral("tool:calendar")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == QLatin1String("F.last"); })) << focusName().toStdString();
    EXPECT_EQ(desktop->selected(), QStringLiteral("module:F"));
    // One more Tab goes round to the first field, which shows that the keyboard is truly inside F
    // and that Tab is kept within it again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("F.first"));
}

} // namespace
} // namespace zuv
