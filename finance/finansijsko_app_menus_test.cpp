// The finance window's panel menus as the keyboard reaches them.

#include "finance/finansijsko_app_test_fixture.h"

#include "code_lists/common/zuv_vnal_privileges_dialog.h"
#include "ui/table/zuv_table_menu_item.h"

#include <QTimer>

using namespace zuv;

namespace {

using zuv::fintest::FinansijskoAppTest;
using test::waitUntil;

ZuvTableMenu* shownMenu()
{
    ZuvTableMenu* menu = nullptr;
    if (!waitUntil([&] { return (menu = ZuvTableMenu::active()) && menu->isVisible(); }))
        return nullptr;
    return menu;
}

QStringList entryTexts(const ZuvTableMenu* menu)
{
    QStringList texts;
    for (const ZuvTableMenuItem* item : menu->items())
        texts.append(item->options().text);
    return texts;
}

QString focusedEntry()
{
    auto* item = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
    return item ? item->options().text : QString();
}

bool menuClosed()
{
    return waitUntil([] { return ZuvTableMenu::active() == nullptr || !ZuvTableMenu::active()->isVisible(); });
}

TEST_F(FinansijskoAppTest, AltMOpensTheTypesAndItemsMenusFromTheirGridsButNotTheOrdersMenu)
{
    open();
    waitIdle();
    ASSERT_TRUE(m_app->supervisor());
    const auto altM = [this](int grid) {
        table(grid)->setFocus();
        key(table(grid), Qt::Key_M, Qt::AltModifier);
    };

    // The types menu drops down under its button with its entry in focus, 24 pixels high as shown.
    altM(0);
    ZuvTableMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entryTexts(menu), QStringList{QStringLiteral("Privilegije pristupa (Ctrl+U)")});
    ASSERT_TRUE(waitUntil([] { return focusedEntry() == u"Privilegije pristupa (Ctrl+U)"; }));
    EXPECT_EQ(menu->items().first()->height(), 24);
    QToolButton* typesButton = m_app->menuButton(0);
    // Under the button (the offscreen platform sets a pop-up 2 px off the place it was given).
    EXPECT_NEAR(menu->geometry().top(), typesButton->mapToGlobal(QPoint(0, typesButton->height())).y(), 2);
    ASSERT_TRUE(waitUntil([menu] { return menu->items().first()->highlightShown() == 1.0; }));
    test::saveScreenshot(menu, QStringLiteral("fin_types_menu"));
    key(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(menuClosed());
    ASSERT_TRUE(waitUntil([this] { return table(0)->hasFocus(); }));
    EXPECT_FALSE(m_app->modal());

    // In the orders grid the key opens nothing, neither the orders menu nor a neighbour's.
    altM(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ZuvTableMenu::active(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // The items menu, every entry 24 pixels high, in the panel's order.
    altM(2);
    menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entryTexts(menu), (QStringList{QStringLiteral("Prikaz / štampa naloga (Alt+I)"), QStringLiteral("Ozvaničenje naloga (ALT+O)"),
                                             QStringLiteral("Izmena stavke (Enter)"), QStringLiteral("Analitička kartica (Alt+K)")}));
    for (const ZuvTableMenuItem* item : menu->items())
        EXPECT_EQ(item->height(), 24) << item->options().text.toStdString();
    key(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(menuClosed());
    ASSERT_TRUE(waitUntil([this] { return table(2)->hasFocus(); }));

    // Its own button still opens the orders menu.
    bool ordersShown = false;
    QMenu* orders = m_app->menuButton(1)->menu();
    ASSERT_NE(orders, nullptr);
    QObject::connect(orders, &QMenu::aboutToShow, orders, [&ordersShown, orders] {
        ordersShown = true;
        QTimer::singleShot(0, orders, &QMenu::close);
    });
    m_app->menuButton(1)->click();
    ASSERT_TRUE(waitUntil([&] { return ordersShown; }));
}

// The button opens the types menu too; the arrow reaches the entry and Enter runs it.
TEST_F(FinansijskoAppTest, TheTypesMenusButtonAndEnterOpenThePrivileges)
{
    open();
    waitIdle();
    table(0)->setFocus();
    QTest::mouseClick(m_app->menuButton(0), Qt::LeftButton);
    ZuvTableMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    key(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([] { return focusedEntry() == u"Privilegije pristupa (Ctrl+U)"; }));
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(menuClosed());
    ZuvVnalPrivilegesDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        dialog = surface ? surface->findChild<ZuvVnalPrivilegesDialog*>() : nullptr;
        return dialog != nullptr && dialog->isVisible() && !dialog->isLoading();
    }));
    EXPECT_TRUE(m_app->modal());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_app->modal(); }));
    ASSERT_TRUE(waitUntil([this] { return table(0)->hasFocus(); }));
}

} // namespace
