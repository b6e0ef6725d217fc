#include "app/shell/zuv_after_first_frame.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace zuv;

namespace {

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The work waits for the window's paint, also for a view made before it was put into its window,
// and runs once; a context that is gone first takes the work with it.
TEST(AfterFirstFrame, WorkWaitsForTheWindowsPaintAndGoesWithItsContext)
{
    QWidget window;
    window.resize(300, 200);
    auto* view = new QWidget; // not yet in its window
    int runs = 0;
    zuvAfterFirstFrame(view, view, [&] { ++runs; });
    auto gone = std::make_unique<QObject>();
    bool goneRan = false;
    zuvAfterFirstFrame(view, gone.get(), [&] { goneRan = true; });
    settle();
    EXPECT_EQ(runs, 0);

    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    gone.reset();
    settle();
    EXPECT_EQ(runs, 0) << "nothing is painted before the window shows";
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 10000));
    window.update();
    settle();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(goneRan);
}

// A window already on screen paints again for the work; without a widget it runs on the next turn.
TEST(AfterFirstFrame, AShownWindowIsAskedToPaintAndNoWidgetRunsAtOnce)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    bool ran = false;
    zuvAfterFirstFrame(&window, &window, [&] { ran = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
    bool loose = false;
    zuvAfterFirstFrame(nullptr, &window, [&] { loose = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loose; }, 10000));
}

} // namespace
