#include "ui/widgets/zuv_busy_page.h"

#include "testing/zuv_test_support.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The box of what the circle painted (its faint ring and its turning arc) over the page's own
// background, read from the page as shown.
QRect paintedCircle(QWidget* page)
{
    const QImage image = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    const QColor background = image.pixelColor(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Reddish: the ring is the arc's red at a fifth of its strength; the caption's text is grey.
            if (c.red() - c.green() > 12 && c.green() < background.green() - 12)
                box |= QRect(int(x / ratio), int(y / ratio), 1, 1);
        }
    }
    return box;
}

// The page on its own at `size`, its circle red and running.
::testing::AssertionResult shownRunning(ZuvBusyPage& page, QSize size)
{
    page.indicator()->setColour(QColor(0xd0, 0x20, 0x20));
    page.resize(size);
    page.start();
    page.show();
    return QTest::qWaitForWindowExposed(&page) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "not shown";
}

TEST(ZuvBusyPage, TheCircleTurnsInTheMiddleOfThePage)
{
    ZuvBusyPage page;
    ASSERT_TRUE(shownRunning(page, {420, 300}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.indicator()->isAnimating(); }, 30000));

    const QRect circle = paintedCircle(&page);
    ASSERT_FALSE(circle.isEmpty());
    EXPECT_LE(circle.width(), 24);
    EXPECT_GE(circle.width(), 18);
    EXPECT_NEAR(circle.center().x(), 210, 2);
    EXPECT_NEAR(circle.center().y(), 150, 2);
    EXPECT_FALSE(page.captionLabel()->isVisible());
    test::saveScreenshot(&page, QStringLiteral("zuv_busy_page"));

    // A taller page keeps it in the middle; a larger circle too.
    page.indicator()->setIndicatorSize(36);
    page.resize(300, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.indicator()->geometry().center().y() > 200; }, 30000));
    const QRect larger = paintedCircle(&page);
    EXPECT_GE(larger.width(), 32);
    EXPECT_NEAR(larger.center().x(), 150, 2);
    EXPECT_NEAR(larger.center().y(), 250, 2);

    page.stop();
    EXPECT_FALSE(page.isRunning());
    EXPECT_FALSE(page.indicator()->isVisible());
    EXPECT_TRUE(paintedCircle(&page).isEmpty());
}

TEST(ZuvBusyPage, ACaptionStandsWholeUnderTheCircleAndBothStayCentred)
{
    ZuvBusyPage page;
    ASSERT_TRUE(shownRunning(page, {360, 320}));
    const QString caption = QStringLiteral("Učitavanje podataka firme traje nešto duže nego obično, sačekajte.");
    page.setCaption(caption);
    QLabel* label = page.captionLabel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->isVisible() && label->height() > 0; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.indicator()->geometry().bottom() < label->geometry().top(); }, 30000));

    EXPECT_EQ(page.caption(), caption);
    // Wrapped at the page's width, not cut: the label is as tall as its wrapped text asks.
    EXPECT_LE(label->width(), page.width());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    const QRect circle = paintedCircle(&page);
    ASSERT_FALSE(circle.isEmpty());
    EXPECT_NEAR(circle.center().x(), 180, 2);
    // The circle and its caption as one block in the page's middle.
    const int top = page.indicator()->geometry().top();
    const int bottom = label->geometry().bottom();
    EXPECT_NEAR((top + bottom) / 2.0, 160, 4);
    test::saveScreenshot(&page, QStringLiteral("zuv_busy_page_caption"));

    // A failure's text in the circle's place: the circle stops, the caption stays.
    page.stop();
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(paintedCircle(&page).isEmpty());
    page.setCaption(QString());
    EXPECT_FALSE(label->isVisible());
}

// Beside the body it stands in for: shown while the circle runs, its room given back at the stop,
// whether the screen starts the page or the circle itself.
TEST(ZuvBusyPage, StandingBesideTheBodyItShowsOnlyWhileItsCircleRuns)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* list = new QLabel(QStringLiteral("Spisak"));
    column->addWidget(list, 1);
    auto* page = new ZuvBusyPage;
    page->setShownWhileRunning(true);
    page->indicator()->setColour(QColor(0xd0, 0x20, 0x20));
    column->addWidget(page, 1);
    window.resize(300, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(page->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->height() > 300; }, 30000));

    list->hide();
    page->indicator()->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && page->height() > 300; }, 30000));
    const QRect circle = paintedCircle(page);
    ASSERT_FALSE(circle.isEmpty());
    const QPoint middle = page->mapTo(&window, circle.center());
    EXPECT_NEAR(middle.x(), window.width() / 2, 2);
    EXPECT_NEAR(middle.y(), window.height() / 2, 2);

    page->stop();
    list->show();
    EXPECT_FALSE(page->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->height() > 300; }, 30000));
    page->start();
    EXPECT_TRUE(page->isVisible());
    page->indicator()->stop();
    EXPECT_FALSE(page->isVisible());
}

} // namespace
} // namespace zuv
