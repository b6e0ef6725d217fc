// The finance window's panel menus as the keyboard reaches them.

#include "finance/finansijsko_app_test_fixture.h"

#include <QTimer>

#include <array>

using namespace zuv;

namespace {

using zuv::fintest::FinansijskoAppTest;
using test::waitUntil;

TEST_F(FinansijskoAppTest, AltMOpensTheTypesAndItemsMenusFromTheirGridsButNotTheOrdersMenu)
{
    open();
    waitIdle();
    ASSERT_TRUE(m_app->supervisor());
    // Which panel's menu dropped down; each closes again as soon as it has shown.
    std::array<int, 3> shown{};
    for (int grid = 0; grid < 3; ++grid) {
        QMenu* menu = m_app->menuButton(grid)->menu();
        ASSERT_NE(menu, nullptr);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [&shown, grid, menu] {
            ++shown[grid];
            QTimer::singleShot(0, menu, &QMenu::close);
        });
    }
    const auto altM = [this](int grid) {
        table(grid)->setFocus();
        key(table(grid), Qt::Key_M, Qt::AltModifier);
    };

    altM(0);
    ASSERT_TRUE(waitUntil([&] { return shown[0] == 1; }));
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    // In the orders grid the key opens nothing, neither the orders menu nor a neighbour's; the
    // items menu asked for next shows the key was long handled.
    altM(1);
    altM(2);
    ASSERT_TRUE(waitUntil([&] { return shown[2] == 1; }));
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(shown[0], 1);
    EXPECT_EQ(shown[1], 0);

    // Its own button still opens the orders menu.
    m_app->menuButton(1)->click();
    ASSERT_TRUE(waitUntil([&] { return shown[1] == 1; }));
}

} // namespace
