// The finance window's panel menus as the keyboard reaches them.

#include "finance/finansijsko_app_test_fixture.h"
#include "app/desktop/app_appearance_controller.h"
#include "app/desktop/app_appearance_theme.h"

#include "code_lists/common/zuv_vnal_privileges_dialog.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_menu_item.h"

#include <QAbstractButton>
#include <QImage>
#include <QMenu>
#include <QScopeGuard>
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

// The orders menu stays a plain drop-down with its submenu, painted in the operator's menu
// colours: the menu colour behind it, the selected-menu colour behind the entry the arrows reach,
// and the readable text on each.
TEST_F(FinansijskoAppTest, TheOrdersMenuIsPaintedInTheMenuColours)
{
    ZuvTableAppearance& appearance = ZuvTableAppearance::current();
    const auto menuColor = appearance.menuColor;
    const auto selectedColor = appearance.selectedMenuColor;
    const QColor paper(0xff, 0xf4, 0xd6);
    const QColor chosen(0x1d, 0x3a, 0x5f);
    appearance.menuColor = [paper] { return paper; };
    appearance.selectedMenuColor = [chosen] { return chosen; };
    const auto restore = qScopeGuard([&] {
        appearance.menuColor = menuColor;
        appearance.selectedMenuColor = selectedColor;
    });
    open();
    waitIdle();
    QMenu* orders = m_app->menuButton(1)->menu();
    ASSERT_NE(orders, nullptr);
    QImage shot;
    QRect active, other, disabled;
    QStringList texts;
    QTimer reader;
    reader.setInterval(20);
    QObject::connect(&reader, &QTimer::timeout, orders, [&] {
        if (QApplication::activePopupWidget() != orders || !orders->isVisible())
            return;
        reader.stop();
        QTest::keyClick(orders, Qt::Key_Down);
        for (QAction* a : orders->actions()) {
            texts.append(a->text());
            if (a == orders->activeAction())
                active = orders->actionGeometry(a);
            else if (other.isNull() && !a->isSeparator())
                other = orders->actionGeometry(a);
            if (disabled.isNull() && !a->isEnabled())
                disabled = orders->actionGeometry(a);
        }
        shot = orders->grab().toImage();
        test::saveScreenshot(orders, QStringLiteral("fin_orders_menu"));
        orders->close();
    });
    reader.start();
    m_app->menuButton(1)->click();
    ASSERT_TRUE(waitUntil([&] { return !shot.isNull(); }));
    ASSERT_TRUE(texts.contains(QStringLiteral("Periodične obrade")));
    ASSERT_FALSE(active.isNull());
    ASSERT_FALSE(other.isNull());
    const qreal ratio = shot.devicePixelRatio();
    // The left edge of an entry, before its text.
    const auto edge = [ratio](const QRect& r) { return QPoint(r.left() + 3, r.center().y()) * ratio; };
    EXPECT_EQ(shot.pixelColor(edge(active)), chosen);
    EXPECT_EQ(shot.pixelColor(edge(other)), paper);
    const QRect activeArea(active.topLeft() * ratio, active.size() * ratio);
    EXPECT_TRUE(test::paintedSomewhere(shot, activeArea, zuvReadableForeground(chosen)));
    // An entry that may not be taken: its text in the theme's disabled colour.
    ASSERT_FALSE(disabled.isNull());
    const QRect disabledArea(disabled.topLeft() * ratio, disabled.size() * ratio);
    EXPECT_TRUE(test::paintedSomewhere(shot, disabledArea, QApplication::palette().color(QPalette::Disabled, QPalette::Text)));
    ASSERT_TRUE(waitUntil([this] { return table(1)->hasFocus() || QApplication::activePopupWidget() == nullptr; }));
}

// Shift+Tab from the types grid back over the window's tool row: each of the strip's buttons that
// takes the keyboard shows it, mostly painted in the operator's selected-button colour (the framed
// drop-downs too, whose bevel hid it), at the size it had, and not once the keys go on.
TEST_F(FinansijskoAppTest, TheToolRowsButtonsShowTheKeyboardInTheSelectedColour)
{
    AppAppearanceController& appearance = AppAppearanceController::instance();
    const QPalette palette = QApplication::palette();
    AppAppearanceValues look = AppAppearanceValues::defaults();
    appearance.save(look);
    AppAppearanceTheme::apply(appearance);
    const auto restore = qScopeGuard([&] {
        appearance.reset();
        qApp->setStyleSheet({});
        QApplication::setPalette(palette);
    });
    open();
    waitIdle();
    ZuvModuleMenu* strip = m_app->findChild<ZuvModuleMenu*>();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !strip->loading(); })) << strip->message().toStdString();
    // The operator's colour, as it comes by default: a good share of the button wears it.
    const QColor selected = appearance.effectiveSelectedButtonColor();
    const auto share = [&](QAbstractButton* b) {
        const QImage shot = b->grab().toImage();
        int near = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                near += std::abs(c.red() - selected.red()) + std::abs(c.green() - selected.green()) + std::abs(c.blue() - selected.blue()) <= 24;
            }
        return double(near) / std::max(1, shot.width() * shot.height());
    };
    const auto showsGreen = [&](QAbstractButton* b) { return share(b) > 0.3; };
    table(0)->setFocus();
    ASSERT_TRUE(waitUntil([&] { return table(0)->hasFocus(); }));
    QStringList marked;
    QStringList unmarked;
    QAbstractButton* before = nullptr;
    QSize focusedSize;
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::processEvents();
        if (before) {
            EXPECT_FALSE(showsGreen(before)) << "left marked: " << before->text().toStdString();
            EXPECT_EQ(before->size(), focusedSize) << "the mark keeps the button's size: " << before->text().toStdString();
        }
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        before = button && strip->isAncestorOf(button) ? button : nullptr;
        if (before) {
            focusedSize = before->size();
            const QString name = before->text().isEmpty() ? before->toolTip() : before->text();
            (showsGreen(before) ? marked : unmarked) << name;
            if (name == u"Šifarnici")
                test::saveScreenshot(m_app, QStringLiteral("fin_tool_row_focus"));
        }
        if (QApplication::focusWidget() == table(0))
            break;
    }
    EXPECT_GE(marked.size(), 1) << "no button of the strip was reached by Shift+Tab";
    EXPECT_TRUE(unmarked.isEmpty()) << "focused without a mark: " << unmarked.join(u',').toStdString();
}

} // namespace
