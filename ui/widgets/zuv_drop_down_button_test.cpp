#include "ui/widgets/zuv_drop_down_button.h"

#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The whole label, then the set's arrow at the right end, where the style's own mark no longer
// stands over the last letters; a press opens the menu, whose entries read left to right.
TEST(ZuvDropDownButton, ShowsItsWholeLabelWithTheArrowAfterItAndOpensItsMenu)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* button = new QToolButton(&window);
    button->setText(QStringLiteral("Relacije magacina"));
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("Poreske formule"));
    zuvMakeDropDownButton(button, menu);
    row->addWidget(button);
    row->addStretch(1);
    window.resize(400, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_TRUE(test::showsIcon(button, ZuvIcon::ArrowDropDown));
    EXPECT_EQ(button->menu(), menu);
    EXPECT_EQ(menu->layoutDirection(), Qt::LeftToRight);
    // Room for the whole text and the arrow beside it.
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->width() > 0; }, 5000));
    EXPECT_GE(button->width(), text + button->iconSize().width());
    // The arrow is painted, in the button's right end (past the text's last letter).
    EXPECT_TRUE(test::paintsItsIcon(button));
    // The icon stands after the text: the button is mirrored, its menu is not.
    EXPECT_EQ(button->layoutDirection(), Qt::RightToLeft);
    test::saveScreenshot(&window, QStringLiteral("drop_down_button"));

    bool shown = false;
    QTimer::singleShot(0, menu, [&] {
        shown = QTest::qWaitFor([&] { return menu->isVisible(); }, 5000);
        menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shown);
}

// A push button among a dialog's actions gets the same arrow after its whole label and keeps the
// style sheet it had.
TEST(ZuvDropDownButton, APushButtonShowsTheArrowAfterItsLabelAndKeepsItsStyleSheet)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Postavke"), &window);
    button->setStyleSheet(QStringLiteral("QPushButton:focus { border: 2px solid #1f5fa8; }"));
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("Sačuvaj u standardne"));
    zuvMakeDropDownButton(button, menu);
    row->addWidget(button);
    row->addStretch(1);
    window.resize(300, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(button->text(), QStringLiteral("Postavke"));
    EXPECT_TRUE(test::showsIcon(button, ZuvIcon::ArrowDropDown));
    EXPECT_TRUE(test::paintsItsIcon(button));
    EXPECT_EQ(button->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(menu->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#1f5fa8")));
    EXPECT_EQ(button->menu(), menu);
    test::saveScreenshot(&window, QStringLiteral("drop_down_push_button"));
}

} // namespace
} // namespace zuv
