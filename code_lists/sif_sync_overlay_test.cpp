// The code-list refresh overlay over a real window.

#include "code_lists/sif_sync_overlay.h"

#include "ui/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zuv;

TEST(SifSyncOverlay, OneOverlayFollowsTheLastTextAndBlocksTheWindowBelow)
{
    auto window = test::shownWindow(QSize(800, 600));
    auto* below = new QPushButton(QStringLiteral("Ispod"), window.get());
    // The button covers x 350 to 449 and y 280 to 319, so the click at (400, 300) would land on it
    // if the barrier let presses through.
    below->setGeometry(350, 280, 100, 40);
    below->show();
    int pressed = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++pressed; });

    below->setFocus();
    SifSyncOverlay overlay(window.get());
    overlay.update(QStringLiteral("pre prikaza"));
    EXPECT_FALSE(overlay.isShown());
    EXPECT_EQ(overlay.status(), "pre prikaza");
    overlay.show(QStringLiteral("Usklađivanje s_pp sa WEB serverom..."));
    // The second call has to reuse the standing card, which is why the title label is counted
    // below and must occur once.
    overlay.show(QStringLiteral("Usklađivanje s_roba sa WEB serverom..."));
    ASSERT_TRUE(overlay.isShown());
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == SifSyncOverlay::title(); }), 1);
    EXPECT_EQ(overlay.shownText(), "Usklađivanje s_roba sa WEB serverom...");
    EXPECT_EQ(overlay.entry()->geometry(), window->rect());
    QTest::mouseClick(window->childAt(400, 300), Qt::LeftButton);
    // The card is at most 390 wide in a window of 800, so (20, 20) meets the bare barrier beside
    // it.
    QTest::mouseClick(window->childAt(20, 20), Qt::LeftButton);
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(overlay.isShown());
    test::saveScreenshot(window.get(), "code_lists_refresh_overlay");
    EXPECT_FALSE(below->hasFocus()) << "no key reaches the window below";
    overlay.hide();
    // The second hide finds no entry and must change nothing.
    overlay.hide();
    EXPECT_FALSE(overlay.isShown());
    EXPECT_TRUE(below->hasFocus()) << "the keyboard is back where it was";
    QTest::mouseClick(below, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(SifSyncOverlay, NothingShowsForAWindowThatIsNotOnScreen)
{
    // Never shown, so it fails the isVisible() test in show() and no barrier is built; the later
    // hide has nothing to remove.
    QWidget hidden;
    SifSyncOverlay overlay(&hidden);
    overlay.show(QStringLiteral("x"));
    EXPECT_FALSE(overlay.isShown());
    overlay.hide();
}
