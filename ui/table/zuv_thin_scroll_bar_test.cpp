#include "ui/table/zuv_thin_scroll_bar.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;

// The thumb is the visible share of the content but never shorter than its minimum, and with
// pressing that jumps a press or a drag puts the thumb's middle under the pointer.
TEST(ZuvThinScrollBar, TheThumbShowsTheVisibleShareAndAPressPutsItsMiddleUnderThePointer)
{
    // 300 of 30,000 shown: the thumb keeps its 28, not 3.
    const ZuvGutterGeometry tall = ZuvGutterGeometry::compute(300, 29700, 300, 0, 28);
    EXPECT_TRUE(tall.scrollable);
    EXPECT_DOUBLE_EQ(tall.thumbLength, 28);
    // Content that fits: a full-length thumb.
    const ZuvGutterGeometry fits = ZuvGutterGeometry::compute(300, 0, 300, 0, 28);
    EXPECT_FALSE(fits.scrollable);
    EXPECT_DOUBLE_EQ(fits.thumbLength, 300);
    // A 428-high bar with a 28-high thumb, half way along: the thumb's top at half its run.
    EXPECT_DOUBLE_EQ(ZuvGutterGeometry::compute(428, 10000, 1, 5000, 28).thumbTop, 200);
    // The gutter's own minimum stays 32.
    EXPECT_DOUBLE_EQ(ZuvGutterGeometry::compute(300, 29700, 300, 0).thumbLength, 32);

    // The widget: 12 wide, a press in the middle goes to the middle, one at the top to the start,
    // one at the bottom to the end, and a drag past the end stays at the end.
    ZuvThinScrollBar bar(Qt::Vertical);
    bar.setThickness(8);
    bar.setMinimumThumb(28);
    bar.setPressJumps(true);
    bar.resize(12, 428);
    bar.setRange(0, 10000);
    bar.setPageStep(1);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_EQ(bar.width(), 12);
    EXPECT_DOUBLE_EQ(bar.geometryNow().thumbLength, 28);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(6, 214));
    EXPECT_EQ(bar.value(), 5000);
    QTest::mouseMove(&bar, QPoint(6, 0));
    EXPECT_EQ(bar.value(), 0) << "the drag follows the pointer's place, not its distance";
    QTest::mouseMove(&bar, QPoint(6, 427));
    EXPECT_EQ(bar.value(), 10000);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(6, 427));
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(6, 2));
    EXPECT_EQ(bar.value(), 0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(6, 2));
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(6, 428 - 2));
    EXPECT_EQ(bar.value(), 10000);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(6, 426));

    // Content that fits takes no input.
    bar.setRange(0, 0);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(6, 300));
    EXPECT_EQ(bar.value(), 0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(6, 300));

    // Without jumping a press beside the thumb pages by a view, as the grids' bars do.
    ZuvThinScrollBar paging(Qt::Vertical);
    paging.resize(12, 400);
    paging.setRange(0, 3600);
    paging.setPageStep(400);
    paging.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&paging));
    QTest::mousePress(&paging, Qt::LeftButton, {}, QPoint(6, 300));
    QTest::mouseRelease(&paging, Qt::LeftButton, {}, QPoint(6, 300));
    EXPECT_EQ(paging.value(), 400);
}
