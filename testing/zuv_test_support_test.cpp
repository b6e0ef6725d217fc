// The pictures the tests save for review: taken after the window's layout has come to rest.
#include "testing/zuv_test_support.h"

#include "testing/zuv_wait_state.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zuv;

TEST(Screenshot, ShowsAWidgetAddedJustBeforeInItsPlaceInTheLayout)
{
    QWidget window;
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLabel(QStringLiteral("Naslov"));
    layout->addWidget(title);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitForState([&] { return title->isVisible() && title->width() > 200; }));

    // Added to a shown window: it shows and takes its place only when the posted layout work runs.
    auto* band = new QLabel(QStringLiteral("Dodato"));
    band->setAutoFillBackground(true);
    QPalette red = band->palette();
    red.setColor(QPalette::Window, QColor(0xC0, 0x10, 0x10));
    band->setPalette(red);
    band->setMinimumHeight(60);
    layout->addWidget(band);

    const QImage picture(test::saveScreenshot(&window, QStringLiteral("testing_screenshot_settled")));
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(band->isVisible());
    // The band's colour stands where the band stands now, in the window's lower half.
    const QRect placed = band->geometry();
    ASSERT_GT(placed.top(), window.height() / 3);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) != QColor(0xC0, 0x10, 0x10))
                continue;
            ++(placed.contains(QPoint(x, y)) ? inside : outside);
        }
    }
    EXPECT_GT(inside, placed.width() * placed.height() / 2);
    EXPECT_EQ(outside, 0);
}
