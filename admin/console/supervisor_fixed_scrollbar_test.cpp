#include "admin/console/supervisor_fixed_scrollbar.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace zuv::admin;

TEST(SupervisorFixedScrollBar, TheThumbShowsTheVisibleShareAndAPressPutsItsMiddleUnderThePointer)
{
    // 300 of 30,000 shown: the thumb keeps its 28, not 3.
    const FixedScrollThumb tall = fixedScrollThumb(300, 300, 29700, 0, 28);
    EXPECT_TRUE(tall.scrollable);
    EXPECT_DOUBLE_EQ(tall.length, 28);
    // Content that fits: a full-length thumb that takes no input.
    const FixedScrollThumb fits = fixedScrollThumb(300, 300, 0, 0, 28);
    EXPECT_FALSE(fits.scrollable);
    EXPECT_DOUBLE_EQ(fits.length, 300);
    // A 428-high bar with a 28-high thumb: the middle is half, the ends the ends.
    const FixedScrollThumb t = fixedScrollThumb(428, 1, 10000, 0, 28);
    EXPECT_DOUBLE_EQ(t.length, 28);
    EXPECT_DOUBLE_EQ(fixedScrollTarget(t, 428, 10000, 214), 5000);
    EXPECT_DOUBLE_EQ(fixedScrollTarget(t, 428, 10000, 0), 0);
    EXPECT_DOUBLE_EQ(fixedScrollTarget(t, 428, 10000, 428), 10000);
    EXPECT_DOUBLE_EQ(fixedScrollTarget(t, 428, 10000, 5000), 10000) << "dragged past the end stays at the end";
    EXPECT_DOUBLE_EQ(fixedScrollThumb(428, 1, 10000, 5000, 28).top, 200);

    // The widget: 12 wide, a press in the middle goes to the middle, one at the top to the start.
    SupervisorFixedScrollBar bar(Qt::Vertical);
    bar.resize(SupervisorFixedScrollBar::kThickness, 428);
    bar.setRange(0, 10000);
    bar.setPageStep(1);
    bar.show();
    EXPECT_EQ(bar.width(), 12);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(6, 214));
    EXPECT_EQ(bar.value(), 5000);
    QTest::mouseMove(&bar, QPoint(6, 0));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(6, 0));
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(6, 2));
    EXPECT_EQ(bar.value(), 0);
}
