/*
 * Exercises the window operations on a real, shown widget, with APPDATA pointed at a temporary
 * directory for each test. A test starts from a 700 x 620 window, calls an operation and compares
 * the geometry, the size limits and the shared desired size. Expected compact sizes pass through
 * the same fitting functions as the code, so a screen too small for 820 x 760 does not fail them.
 * The coroutine operations are run to their end by awaitTask, which also brings out their
 * exceptions.
 */
#include "app/shell/app_window_preferences.h"

#include "app/session/zuv_task_wait.h"
#include "app/shell/app_display_scale.h"
#include "platform/app_error.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_services.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

class WindowPreferencesTest : public ::testing::Test
{
protected:
    WindowPreferencesTest()
        : m_appData("APPDATA", m_dir.path())
    {
        m_window.resize(700, 620);
        m_window.show();
        m_expectedCompact = zuvFitWindow(QSize(820, 760));
    }

    // A failed ASSERT leaves this helper only; the calling test goes on.
    static void storeDefault(double w, double h)
    {
        ASSERT_TRUE(ZuvPreferences::setValue("app_default_window_width", w));
        ASSERT_TRUE(ZuvPreferences::setValue("app_default_window_height", h));
    }

    // Declared before m_appData, whose initialiser needs its path; destruction runs the other way,
    // so the directory outlasts the changed variable.
    QTemporaryDir m_dir;
    test::ScopedEnv m_appData;
    QWidget m_window;
    QSize m_expectedCompact;
};

TEST_F(WindowPreferencesTest, SelectorSizeFromTheStoredDefault)
{
    struct Case
    {
        std::optional<QSize> stored;
        QSize selector;
    };
    // The larger size is capped, 700 x 650 passes unchanged, and the last two each miss one side
    // of the 640 x 600 minimum and so lose the whole stored size.
    const Case cases[] = {
        {std::nullopt, QSize(820, 760)},
        {QSize(1400, 900), QSize(820, 760)},
        {QSize(700, 650), QSize(700, 650)},
        {QSize(500, 700), QSize(820, 760)}, // below 640 wide: no default
        {QSize(700, 599), QSize(820, 760)},
    };
    const QSize available = zuvAvailableDesktopSize();
    for (const Case& k : cases) {
        // The cases share one store, so the previous size must go first. In the first case the
        // keys may be absent, and removing them must still succeed.
        ASSERT_TRUE(ZuvPreferences::remove({"app_default_window_width", "app_default_window_height"}));
        if (k.stored)
            storeDefault(k.stored->width(), k.stored->height());
        EXPECT_EQ(AppWindowPreferences::compactSelectorSize(AppWindowPreferences::loadDefaultSize()),
                  zuvFitWindowInto(k.selector, available))
            << (k.stored ? k.stored->width() : 0);
    }
}

TEST_F(WindowPreferencesTest, ApplyDefaultSizesCentresAndSetsTheDesignSize)
{
    // Starting maximised makes the call leave that state before it can size the window; the events
    // are processed so that the state has settled.
    m_window.showMaximized();
    QApplication::processEvents();
    const QRect rect = AppWindowPreferences::applyDefaultOrKeepCurrent(&m_window);
    EXPECT_FALSE(m_window.isMaximized());
    EXPECT_EQ(zuvDesiredDesktopWindowSize().value(), m_expectedCompact);
    EXPECT_EQ(m_window.minimumSize(), QSize(640, 600));
    EXPECT_EQ(m_window.maximumSize(), QSize(10000, 10000));
    // The result is what the window reports after the move, not the size that was asked for.
    EXPECT_EQ(rect, m_window.geometry());
}

TEST_F(WindowPreferencesTest, RestoreBoundsKeepsThePlaceWithTheCompactSize)
{
    // Neither a null rectangle nor a missing one may move the window.
    const QRect before = m_window.geometry();
    AppWindowPreferences::restoreBounds(&m_window, QRect());
    AppWindowPreferences::restoreBounds(&m_window, std::nullopt);
    EXPECT_EQ(m_window.geometry(), before);

    AppWindowPreferences::restoreBounds(&m_window, QRect(10, 20, 700, 650));
    EXPECT_EQ(m_window.geometry().topLeft(), QPoint(10, 20));
    EXPECT_EQ(zuvDesiredDesktopWindowSize().value(), AppWindowPreferences::compactSelectorSize(QSize(700, 650)));
}

TEST_F(WindowPreferencesTest, SaveAndResetTheDefaultSize)
{
    m_window.setMinimumSize(0, 0);
    m_window.resize(700, 650);
    ASSERT_TRUE(AppWindowPreferences::saveCurrentSize(&m_window));
    EXPECT_EQ(AppWindowPreferences::loadDefaultSize(), QSize(700, 650));
    ASSERT_TRUE(AppWindowPreferences::resetDefaultSize(&m_window));
    EXPECT_FALSE(AppWindowPreferences::loadDefaultSize());
    // The maximum is 10000 x 10000 after the reset, so the bound leaves 1200 x 800 as it is.
    EXPECT_EQ(m_window.size(), QSize(1200, 800).boundedTo(m_window.maximumSize()));
}

// Being a coroutine, it keeps the exception in its task: the throw reaches whoever awaits the
// task, not the caller that creates it.
QCoro::Task<int> answer(int value, bool fail)
{
    if (fail)
        throw AppError(QStringLiteral("Akcija nije uspela."));
    co_return value;
}

TEST_F(WindowPreferencesTest, MaximisedRunPutsTheWindowBackAlsoAfterAFailure)
{
    m_window.setGeometry(30, 40, 700, 620);
    const QRect before = m_window.geometry();
    bool wasMaximized = false;
    // The action notes the state at the moment it is called, which shows that the window was
    // maximised before the action and not merely during the run.
    const int got = awaitTask(AppWindowPreferences::runWithMaximizedWindow<int>(&m_window, [&]() -> QCoro::Task<int> {
        wasMaximized = m_window.isMaximized();
        return answer(7, false);
    }));
    EXPECT_EQ(got, 7);
    EXPECT_TRUE(wasMaximized);
    EXPECT_FALSE(m_window.isMaximized());
    EXPECT_EQ(m_window.geometry(), before);

    // Already maximised: stays maximised, the action's failure is passed on.
    m_window.showMaximized();
    EXPECT_THROW(awaitTask(AppWindowPreferences::runWithMaximizedWindow<int>(&m_window, [&] {
                     // The action itself leaves the maximised state, so the last check proves that
                     // the window is maximised again afterwards rather than just left alone.
                     m_window.showNormal();
                     return answer(0, true);
                 })),
                 AppError);
    EXPECT_TRUE(m_window.isMaximized());
}

TEST_F(WindowPreferencesTest, KeepingRunTouchesAnUnchangedWindowNoFurther)
{
    // An unusual minimum serves as a marker: leaveMaximized would overwrite it, so finding 123 x
    // 124 at the end shows that the early return was taken.
    m_window.setMinimumSize(123, 124);
    m_window.setGeometry(30, 40, 700, 620);
    const QSize desired = zuvDesiredDesktopWindowSize().value();
    EXPECT_EQ(awaitTask(AppWindowPreferences::runKeepingWindow<int>(&m_window, [&] {
                  // The desired size is put back even though the window itself did not change.
                  zuvDesiredDesktopWindowSize().setValue(QSize(1, 1));
                  return answer(3, false);
              })),
              3);
    EXPECT_EQ(m_window.minimumSize(), QSize(123, 124)); // not touched
    EXPECT_EQ(zuvDesiredDesktopWindowSize().value(), desired);

    // A changed window goes back to its rectangle, also after a failure.
    const QRect before = m_window.geometry();
    EXPECT_THROW(awaitTask(AppWindowPreferences::runKeepingWindow<int>(&m_window, [&] {
                     m_window.setMinimumSize(0, 0);
                     m_window.setGeometry(0, 0, 650, 610);
                     return answer(0, true);
                 })),
                 AppError);
    EXPECT_EQ(m_window.geometry(), before);
    // This limit is set by leaveMaximized, so here the window did take the full way back.
    EXPECT_EQ(m_window.maximumSize(), QSize(10000, 10000));
}

// A widget finds the main window its window was given; a window given none has none, and an
// operation the user asked for reports it missing.
TEST_F(WindowPreferencesTest, TheMainWindowIsTheOneGivenToTheAskingWidgetsWindow)
{
    auto* inner = new QWidget(&m_window);
    EXPECT_EQ(AppWindowPreferences::windowOf(inner), nullptr);
    QString failure;
    EXPECT_EQ(AppWindowPreferences::requireWindowOf(inner, &failure), nullptr);
    EXPECT_EQ(failure, "Ova radnja nije dostupna u ovom prozoru (nedostaje: Glavni prozor).");

    (new ZuvServices(&m_window))->provide(AppMainWindow{&m_window});
    // The lookup starts from the child and reaches what was provided for the window around it.
    EXPECT_EQ(AppWindowPreferences::windowOf(inner), &m_window);
    // Emptied because a successful lookup leaves the text as it was; an old message would
    // otherwise fail the check below.
    failure.clear();
    EXPECT_EQ(AppWindowPreferences::requireWindowOf(inner, &failure), &m_window);
    EXPECT_TRUE(failure.isEmpty());
}

// Without a window the action still runs, and nothing is moved.
TEST_F(WindowPreferencesTest, MaximisedRunWithoutAWindowOnlyRunsTheAction)
{
    m_window.setGeometry(30, 40, 700, 620);
    const QRect before = m_window.geometry();
    // With nullptr there is neither maximising nor a pause. The fixture's window stands by to show
    // that no other window is picked instead.
    EXPECT_EQ(awaitTask(AppWindowPreferences::runWithMaximizedWindow<int>(nullptr, [] { return answer(5, false); })), 5);
    EXPECT_FALSE(m_window.isMaximized());
    EXPECT_EQ(m_window.geometry(), before);
}

} // namespace
