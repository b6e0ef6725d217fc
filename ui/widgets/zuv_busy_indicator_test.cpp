/*
 * Checks the busy indicator on its own and then as ZuvButtonBusy uses it on a push button. The
 * indicator tests cover when the timer ticks and how much room a stopped circle takes. The button
 * tests compare the state before, during and after the work, since text, icon, enabled state and
 * accessible name have to come back as they were. Animation is tested by waiting for a change, not
 * for a set time.
 */
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"

#include "testing/zuv_test_support.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(ZuvBusyIndicator, TurnsOnlyWhileRunningAndShown)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* circle = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle);
    circle->setIndicatorSize(18);
    auto* bar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar);
    column->addWidget(circle);
    column->addWidget(bar);
    window.resize(300, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (ZuvBusyIndicator* indicator : {circle, bar}) {
        EXPECT_FALSE(indicator->isRunning());
        EXPECT_FALSE(indicator->isVisible());
        EXPECT_FALSE(indicator->isAnimating());
        indicator->start();
        EXPECT_TRUE(indicator->isVisible());
        EXPECT_TRUE(indicator->isAnimating());
        const qreal before = indicator->phase();
        // Waits for the first tick that moves the phase; the 30 seconds are an upper limit for a
        // loaded machine, not a delay.
        ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->phase() != before; }, 30000));
    }
    EXPECT_EQ(circle->size(), QSize(18, 18));
    EXPECT_EQ(bar->height(), 3);
    // The window is 300 wide, so a bar still at the 120 of its size hint would fail here.
    EXPECT_GT(bar->width(), 200);
    test::saveScreenshot(&window, QStringLiteral("zuv_busy_indicator"));

    // Hidden with its window, nothing ticks; shown again, it goes on.
    window.hide();
    // Hiding the window stops the ticking but not the running state, and that is what lets the
    // circle go on without a second start.
    EXPECT_TRUE(circle->isRunning());
    EXPECT_FALSE(circle->isAnimating());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(circle->isAnimating());

    circle->stop();
    EXPECT_FALSE(circle->isVisible());
    EXPECT_FALSE(circle->isAnimating());
}

TEST(ZuvBusyIndicator, StoppedWithKeepSpaceTheRowKeepsItsHeight)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* circle = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle);
    circle->setKeepSpace(true);
    column->addWidget(circle);
    // The circle is hidden at this point, so without keepSpace the layout would leave it out and
    // the row would grow at the start. The size hint is enough to show this, and the window is
    // never opened.
    EXPECT_EQ(window.sizeHint().height(), 24);
    circle->start();
    EXPECT_EQ(window.sizeHint().height(), 24);
}

TEST(ZuvButtonBusy, DisablesTheButtonAndTurnsACircleInPlaceOfItsIconKeepingItsText)
{
    QPushButton button(zuvIcon(ZuvIcon::Send), QStringLiteral("Pošalji zahtev za dobijanje koda"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // Kept for the last check, where the icon has to match this image again.
    const QImage idle = button.icon().pixmap(button.iconSize()).toImage();

    ZuvButtonBusy::set(&button, true);
    ZuvButtonBusy* busy = ZuvButtonBusy::of(&button);
    EXPECT_TRUE(busy->isBusy());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.text(), QStringLiteral("Pošalji zahtev za dobijanje koda"));
    EXPECT_TRUE(busy->isAnimating());
    // Read in the Disabled mode, because the busy button is disabled and paints its icon in that
    // mode.
    const QImage first = button.icon().pixmap(button.iconSize(), QIcon::Disabled).toImage();
    EXPECT_NE(first, idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.icon().pixmap(button.iconSize(), QIcon::Disabled).toImage() != first; }, 30000));
    test::saveScreenshot(&button, QStringLiteral("zuv_button_busy"));

    button.hide();
    EXPECT_FALSE(busy->isAnimating());
    button.show();
    EXPECT_TRUE(busy->isAnimating());

    ZuvButtonBusy::set(&button, false);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(busy->isAnimating());
    EXPECT_EQ(button.icon().pixmap(button.iconSize()).toImage(), idle);
}

// Ending the work has to restore the state the button had before it, which is not the same as
// enabling it.
TEST(ZuvButtonBusy, AButtonDisabledBeforeTheWorkStaysDisabledAfterIt)
{
    QPushButton button(QStringLiteral("Potvrdi aktivaciju"));
    button.setEnabled(false);
    ZuvButtonBusy::set(&button, true);
    ZuvButtonBusy::set(&button, false);
    EXPECT_FALSE(button.isEnabled());
}

TEST(ZuvButtonBusy, AHiddenLabelGivesTheCircleItsPlaceAndComesBackWhenTheWorkEnds)
{
    QPushButton button(QStringLiteral("Prijava"));
    button.resize(320, button.sizeHint().height());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

    ZuvButtonBusy::set(&button, true, ZuvButtonBusy::Label::Hidden);
    EXPECT_TRUE(button.text().isEmpty());
    // With the visible text gone, the accessible name carries the label for screen readers. It was
    // empty before the work and has to be empty again afterwards.
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Prijava"));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_FALSE(button.isEnabled());
    test::saveScreenshot(&button, QStringLiteral("zuv_button_busy_label_hidden"));

    ZuvButtonBusy::set(&button, false);
    EXPECT_EQ(button.text(), QStringLiteral("Prijava"));
    EXPECT_TRUE(button.accessibleName().isEmpty());
    // This button began without an icon, so the circle must not stay behind as one.
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_TRUE(button.isEnabled());
}

} // namespace
} // namespace zuv
