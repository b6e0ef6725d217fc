#include "ui/widgets/zuv_menu_size.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(ZuvMenuSize, ItemsAre24PxAndTheMenuScrollsWithinItsMaximumHeight)
{
    QMenu menu;
    for (int i = 0; i < 40; ++i)
        menu.addAction(QStringLiteral("Stavka %1").arg(i + 1));
    zuvSizeMenu(&menu, 480);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_LE(menu.height(), 480);
    const QList<QAction*> actions = menu.actions();
    EXPECT_EQ(menu.actionGeometry(actions.first()).height(), 24);
    // The last item is reached from the keyboard: End (or Up from the first) scrolls to it.
    QTest::keyClick(&menu, Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.activeAction() == actions.last(); }, 30000));
    const QRect last = menu.actionGeometry(actions.last());
    EXPECT_TRUE(menu.rect().contains(last)) << last.y() << " in " << menu.height();
    menu.close();
}

} // namespace
} // namespace zuv
