#include "ui/desktop/zuv_window_fit.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"

#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

class WindowFitTest : public ::testing::Test
{
protected:
    test::TempFolders folders;
};

// Whatever a screen asks for (a 1420-wide statement dialog on a smaller screen, a minimum size
// above the screen), the window opens inside the screen's work area.
TEST_F(WindowFitTest, WindowOpensInsideTheScreenWhateverItAsks)
{
    const QRect area = ZuvWindowFit::availableFor(nullptr);
    const QList<std::pair<QSize, QSize>> cases{
        {QSize(1420, 700), QSize()},
        {area.size() + QSize(600, 400), QSize()},
        {QSize(400, 300), area.size() + QSize(100, 100)},
        {QSize(300, 200), QSize()},
    };
    for (const auto& [wanted, minimum] : cases) {
        QWidget window;
        if (minimum.isValid())
            window.setMinimumSize(minimum);
        ZuvWindowFit::fitToScreen(&window, wanted);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(wanted.width()).arg(wanted.height()).toStdString());
        EXPECT_TRUE(area.contains(window.geometry())) << window.geometry().width() << "x" << window.geometry().height();
        if (wanted.width() <= area.width() - 8 && wanted.height() <= area.height() - 32 && !minimum.isValid())
            EXPECT_EQ(window.size(), wanted);
    }
}

// A kept window opens the next time with the size the user gave it, and maximised when it was.
TEST_F(WindowFitTest, KeptWindowOpensAgainWithTheSizeAndStateTheUserGaveIt)
{
    {
        QWidget window;
        ZuvWindowFit::keep(&window, QStringLiteral("test.module"), QSize(500, 400));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.resize(620, 430);
        ZuvWindowFit::stopKeeping(&window);
    }
    {
        QWidget window;
        ZuvWindowFit::keep(&window, QStringLiteral("test.module"), QSize(500, 400));
        EXPECT_EQ(window.size(), QSize(620, 430));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 2000));
        ZuvWindowFit::stopKeeping(&window);
    }
    QWidget again;
    ZuvWindowFit::keep(&again, QStringLiteral("test.module"), QSize(500, 400));
    EXPECT_TRUE(again.windowState().testFlag(Qt::WindowMaximized));
    ZuvWindowFit::stopKeeping(&again);
}

} // namespace
