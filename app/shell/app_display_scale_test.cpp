/*
 * Checks the display scale in two groups. The DisplayScaleTest cases go through the real
 * preferences and environment, with APPDATA pointed at a temporary folder, and cover loading,
 * storing, a failed write and the startup variable. The DisplaySizing cases call the sizing
 * functions with fixed numbers, so they need no particular screen, and check that the shared
 * design size announces changes alone.
 */
#include "app/shell/app_display_scale.h"

#include "platform/app_error.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_preferences.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

class DisplayScaleTest : public ::testing::Test
{
protected:
    // Members are initialized in the order of their declaration, so m_dir must stay above
    // m_appData, which takes its path.
    DisplayScaleTest()
        : m_appData("APPDATA", m_dir.path())
    {}
    static const QString kKey;
    QTemporaryDir m_dir;
    test::ScopedEnv m_appData;
};
const QString DisplayScaleTest::kKey = QStringLiteral("arven_app_display_scale");

TEST_F(DisplayScaleTest, StoredScalesLoadClampedAndAnyStoredValueEndsTheAutomaticScale)
{
    // Pairs of stored and loaded scale. The 1.0 row matters because it equals the controller's
    // initial value and must still count as a user's choice.
    const std::pair<double, double> cases[] = {{1.5, 1.35}, {0.5, 0.7}, {1.0, 1.0}, {0.85, 0.85}};
    for (const auto& [storedValue, loaded] : cases) {
        ASSERT_TRUE(ZuvPreferences::setValue(kKey, storedValue));
        AppDisplayScaleController controller;
        // The spy is attached before load(), since the signal is emitted inside that call.
        QSignalSpy changed(&controller, &AppDisplayScaleController::changed);
        controller.load();
        EXPECT_DOUBLE_EQ(controller.scale(), loaded) << storedValue;
        EXPECT_TRUE(controller.hasUserScale()) << storedValue;
        EXPECT_EQ(changed.count(), 1) << storedValue;
        EXPECT_DOUBLE_EQ(controller.scaleInForce(), loaded);
    }
}

TEST_F(DisplayScaleTest, NothingStoredKeepsTheAutomaticScale)
{
    AppDisplayScaleController controller;
    QSignalSpy changed(&controller, &AppDisplayScaleController::changed);
    controller.load();
    EXPECT_FALSE(controller.hasUserScale());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_DOUBLE_EQ(controller.scaleInForce(), zuvAutoDesktopDisplayScale());
}

TEST_F(DisplayScaleTest, SetScaleStoresOnlyARealChange)
{
    AppDisplayScaleController controller;
    QSignalSpy changed(&controller, &AppDisplayScaleController::changed);
    controller.setScale(1.0);
    EXPECT_TRUE(controller.hasUserScale());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(*ZuvPreferences::number(kKey), 1.0);

    // With the key removed, a write by the next call would bring it back. 1.0004 lies within 0.001
    // of the current 1.0, so the key stays absent and no second signal comes.
    ASSERT_TRUE(ZuvPreferences::remove({kKey}));
    controller.setScale(1.0004);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(ZuvPreferences::contains(kKey));

    // The value is clamped before it is stored, so the controller, the preference and the startup
    // scale agree on 1.35.
    controller.setScale(2.0);
    EXPECT_DOUBLE_EQ(controller.scale(), 1.35);
    EXPECT_DOUBLE_EQ(*ZuvPreferences::number(kKey), 1.35);
    EXPECT_DOUBLE_EQ(*zuvStartupDisplayScale(), 1.35);
}

TEST_F(DisplayScaleTest, AStoreThatCannotBeWrittenFailsButKeepsTheScaleForThisRun)
{
    // The preferences file's folder is a plain file: nothing can be written below it.
    QFile blocker(m_dir.filePath("ZUVWEB"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppDisplayScaleController controller;
    // setScale() takes the new value over before it tries to store it, which is why the scale
    // holds after the exception.
    EXPECT_THROW(controller.setScale(0.9), AppError);
    EXPECT_DOUBLE_EQ(controller.scale(), 0.9);
    EXPECT_TRUE(controller.hasUserScale());
}

TEST_F(DisplayScaleTest, StartupScaleGoesToQtsScaleFactorUnlessTheEnvironmentSetsOne)
{
    // A scale already present in the environment would end the calls below before they look at the
    // preferences.
    test::ScopedEnv none("QT_SCALE_FACTOR", QString());
    // This leaves 1896 x 1008, more than the login's 480 x 680, so the automatic scale is 1 and
    // nothing is written.
    const QSize wide(1920, 1080);
    zuvApplyStartupDisplayScale(wide, 1, false);
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")); // nothing chosen, and the login fits

    ASSERT_TRUE(ZuvPreferences::setValue(kKey, 0.85));
    zuvApplyStartupDisplayScale(wide, 1, false);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "0.850");

    ASSERT_TRUE(ZuvPreferences::setValue(kKey, 1.2));
    zuvApplyStartupDisplayScale(wide, 1, false);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "0.850"); // the environment's value wins
    EXPECT_FALSE(zuvDisplayScaleRestartNote().isEmpty());
}

TEST_F(DisplayScaleTest, WithoutAChosenScaleTheFirstWindowStartsAtTheAutomaticScale)
{
    test::ScopedEnv none("QT_SCALE_FACTOR", QString());
    // A display 700 high: 628 available for the login's 680, so the process starts at 628 / 680.
    zuvApplyStartupDisplayScale(QSize(1280, 700), 1, false);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "0.924");

    const struct
    {
        std::optional<double> chosen;
        std::optional<QSize> screen;
        double ratio;
        bool child;
        double scale;
    } cases[] = {
        {std::nullopt, QSize(1920, 1080), 1, false, 1.0},
        {std::nullopt, QSize(1366, 768), 1, true, 696.0 / 760},  // a child window's 1100 x 760
        {std::nullopt, QSize(2732, 1536), 2, true, 696.0 / 760}, // the same display at ratio 2
        {std::nullopt, QSize(800, 600), 1, true, 0.7},           // 0.695 is raised to 0.7
        {std::nullopt, std::nullopt, 1, false, 600.0 / 680},     // no display: 800 x 600
        {1.2, QSize(800, 600), 1, false, 1.2},                   // a chosen scale wins
        {3.0, QSize(1920, 1080), 1, false, 1.35},
    };
    // The expected fractions come from divisions, hence the tolerance. In the 800 x 600 row for a
    // child window 776 x 528 is left, and 528 / 760 is the 0.695 that the lower limit raises.
    for (const auto& c : cases)
        EXPECT_NEAR(zuvStartupScaleFactor(c.chosen, c.screen, c.ratio, c.child), c.scale, 1e-9)
            << (c.screen ? c.screen->height() : 0) << (c.child ? " child" : " main");
}

TEST(DisplaySizing, AvailableSizeFitAndAutomaticScale)
{
    EXPECT_EQ(zuvAvailableDesktopSizeFor(std::nullopt, 1), QSize(800, 600));
    EXPECT_EQ(zuvAvailableDesktopSizeFor(QSize(1366, 768), 1), QSize(1342, 696));
    EXPECT_EQ(zuvAvailableDesktopSizeFor(QSize(2732, 1536), 2), QSize(1342, 696));
    EXPECT_EQ(zuvAvailableDesktopSizeFor(QSize(1366, 768), 0), QSize(1342, 696)); // a ratio <= 0 counts as 1
    // 300 less 24 and 72 would be 276 x 228; both sides are raised to their minimum.
    EXPECT_EQ(zuvAvailableDesktopSizeFor(QSize(300, 300), 1), QSize(320, 350));
    EXPECT_EQ(zuvAvailableDesktopSizeFor(QSize(1280, 720), 1), QSize(1256, 648));

    const QSize design(1100, 760);
    EXPECT_NEAR(zuvAutoDesktopDisplayScaleFor(design, zuvAvailableDesktopSizeFor(QSize(1366, 768), 1)), 696.0 / 760, 1e-9);
    EXPECT_DOUBLE_EQ(zuvAutoDesktopDisplayScaleFor(design, zuvAvailableDesktopSizeFor(QSize(800, 600), 1)), 0.7);
    EXPECT_DOUBLE_EQ(zuvAutoDesktopDisplayScaleFor(design, zuvAvailableDesktopSizeFor(QSize(1920, 1080), 1)), 1.0);
    EXPECT_DOUBLE_EQ(zuvAutoDesktopDisplayScaleFor(QSize(0, 0), QSize(800, 600)), 1.0);

    EXPECT_EQ(zuvFitWindowInto(design, zuvAvailableDesktopSizeFor(std::nullopt, 1)), QSize(800, 600));
    EXPECT_EQ(zuvFitWindowInto(QSize(480, 680), zuvAvailableDesktopSizeFor(QSize(1280, 720), 1)), QSize(480, 648));
    EXPECT_EQ(zuvFitWindowInto(QSize(480, 680), zuvAvailableDesktopSizeFor(QSize(300, 300), 1)), QSize(320, 350));
    EXPECT_EQ(zuvFitWindowInto(QSize(200, 200), QSize(100, 100)), QSize(200, 200)); // never enlarged
}

TEST(DisplaySizing, ResponsiveDialogCaps)
{
    // With false the wanted size comes back unchanged. With true the window's size limits it: 400
    // wide allows 328, while 50 wide gives 0 and not a negative width.
    EXPECT_EQ(responsiveDialogWidthFor(false, 400, 900), 900);
    EXPECT_EQ(responsiveDialogWidthFor(true, 400, 900), 328);
    EXPECT_EQ(responsiveDialogWidthFor(true, 50, 900), 0);
    EXPECT_EQ(responsiveDialogHeightFor(true, 250, 700), 120);
    EXPECT_EQ(responsiveDialogHeightFor(false, 250, 700), 700);
    EXPECT_EQ(responsiveDialogWidth(nullptr, 900), 900); // this build is a desktop platform
}

TEST(DisplaySizing, DesiredWindowSizeAnnouncesOnlyChanges)
{
    ZuvDesiredWindowSize& desired = zuvDesiredDesktopWindowSize();
    // The design size is one object for the whole process, so the test puts the old value back at
    // the end for the tests after it.
    const QSize before = desired.value();
    QSignalSpy changed(&desired, &ZuvDesiredWindowSize::changed);
    desired.setValue(QSize(820, 760));
    desired.setValue(QSize(820, 760));
    // If the size was 820 x 760 already, neither call is a change. The count is read before the
    // restoring call, which may emit once more.
    EXPECT_EQ(changed.count(), before == QSize(820, 760) ? 0 : 1);
    desired.setValue(before);
}

} // namespace
