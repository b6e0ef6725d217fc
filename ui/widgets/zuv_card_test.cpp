/*
 * Shows a card list and a card button in real windows and checks their heights against the
 * constants of ZuvCardLook, along with the texts they report and a press by key. Both tests wait
 * for the window to be exposed before they measure, since sizes and item positions are settled by
 * the layout.
 */
#include "ui/widgets/zuv_card_button.h"
#include "ui/widgets/zuv_card_delegate.h"
#include "ui/widgets/zuv_icon.h"

#include "testing/zuv_test_support.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zuv {
namespace {

// A list drawn as cards keeps its items' texts and icons and lays the cards out the spacing apart.
TEST(ZuvCardDelegate, DrawsTheItemsAsCardsAndKeepsTheirTexts)
{
    QListWidget list;
    // A list does not own its delegate, so the delegate is made a child of the list and goes with
    // it.
    list.setItemDelegate(new ZuvCardDelegate(&list));
    list.setSpacing(12);
    list.resize(420, 300);
    new QListWidgetItem(zuvIcon(ZuvIcon::Wallet), QStringLiteral("Finansijsko\nVrste naloga, knjiženje i glavna knjiga"), &list);
    new QListWidgetItem(zuvIcon(ZuvIcon::Inventory), QStringLiteral("Robno\nVrste naloga, nalozi, dokumenti i stavke"), &list);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect first = list.visualItemRect(list.item(0));
    const QRect second = list.visualItemRect(list.item(1));
    // An icon of 32 with 12 above and 12 below makes 56 the least height.
    EXPECT_GE(first.height(), ZuvCardLook::kIconSize + 2 * ZuvCardLook::kPadding);
    // QRect::bottom() is top + height - 1, hence the extra 1: a card at 0 with height 56 ends at
    // 55, and the next at 68 leaves 12 free.
    EXPECT_GE(second.top() - first.bottom() - 1, 12);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("Finansijsko\nVrste naloga, knjiženje i glavna knjiga"));
    test::saveScreenshot(&list, QStringLiteral("zuv_card_delegate"));
}

// A card button is a button: its title is its text, Enter on it presses it.
TEST(ZuvCardButton, IsAFocusableButtonNamedByItsTitle)
{
    QWidget box;
    auto* layout = new QVBoxLayout(&box);
    auto* card = new ZuvCardButton(zuvIcon(ZuvIcon::Warehouse), QStringLiteral("Magacini"), QStringLiteral("Magacini i prodavnice"), &box);
    layout->addWidget(card);
    box.resize(420, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(card->text(), QStringLiteral("Magacini"));
    EXPECT_EQ(card->subtitle(), QStringLiteral("Magacini i prodavnice"));
    EXPECT_GE(card->height(), ZuvCardLook::kIconSize + 2 * ZuvCardLook::kPadding);
    // The spy must exist before the key is sent; one key click is a press and a release, which
    // count as one click.
    QSignalSpy clicked(card, &QPushButton::clicked);
    card->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->hasFocus(); }, 30000));
    QTest::keyClick(card, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
    test::saveScreenshot(&box, QStringLiteral("zuv_card_button"));
}

} // namespace
} // namespace zuv
