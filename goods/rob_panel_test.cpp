// The titled card of a goods list: its "Meni" of 24-pixel items that scrolls within 420 pixels,
// and the program's busy circle while its list loads.

#include "goods/rob_panel.h"

#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zuv {
namespace {

ZuvTableMenu* shownMenu()
{
    ZuvTableMenu* menu = nullptr;
    if (!QTest::qWaitFor([&] { return (menu = ZuvTableMenu::active()) && menu->isVisible(); }, 10000))
        return nullptr;
    return menu;
}

bool menuClosed()
{
    return QTest::qWaitFor([] { return ZuvTableMenu::active() == nullptr || !ZuvTableMenu::active()->isVisible(); }, 10000);
}

QString focusedEntry()
{
    auto* item = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
    return item ? item->options().text : QString();
}

// The menu has the keyboard once it or one of its entries has the focus.
bool menuHasKeyboard(ZuvTableMenu* menu)
{
    return QTest::qWaitFor([menu] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == menu || menu->isAncestorOf(focus));
    }, 10000);
}

void press(int key)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
}

TEST(RobPanel, ItsMenuHas24PixelItemsAndScrollsWithin420Pixels)
{
    RobPanel panel(new QLabel(QStringLiteral("lista")));
    QStringList entries;
    for (int i = 1; i <= 29; ++i)
        entries.append(QStringLiteral("Operacija %1").arg(i));
    // The one entry with an action is the last, below the fold.
    entries.append(QStringLiteral("Prikaz-štampa dokumenta"));
    panel.setEntries(entries);
    RobPanelActions actions;
    actions.print = [] {};
    panel.setActions(actions);
    panel.resize(500, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::mouseClick(panel.menuButton(), Qt::LeftButton);
    ZuvTableMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items().size(), 30);
    for (const ZuvTableMenuItem* item : menu->items())
        EXPECT_EQ(item->height(), 24) << item->options().text.toStdString();
    EXPECT_LE(menu->height(), 420);
    EXPECT_GE(menu->width(), 280);
    EXPECT_LE(menu->width(), 360);
    // Thirty items do not fit: the menu scrolls, and the arrow brings the last one into view.
    EXPECT_GT(menu->scrollArea()->verticalScrollBar()->maximum(), 0);
    ASSERT_TRUE(menuHasKeyboard(menu));
    press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedEntry() == u"Prikaz-štampa dokumenta (Alt+I)"; }, 10000));
    ZuvTableMenuItem* last = menu->items().last();
    const QRect lastShown(last->mapTo(menu->scrollArea()->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(menu->scrollArea()->viewport()->rect().contains(lastShown));
    ASSERT_TRUE(QTest::qWaitFor([last] { return last->highlightShown() == 1.0; }, 10000));
    test::saveScreenshot(menu, QStringLiteral("rob_panel_menu"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuClosed());
}

// The entries as the goods window lists them: their keys shown, a divider before the depreciation
// and before the bar's buttons, an entry without its action disabled and passed over by the arrows.
TEST(RobPanel, ItsMenuShowsTheEntriesWithTheirKeysAndTheArrowsPassDisabledOnes)
{
    auto* list = new QLineEdit;
    RobPanel panel(list);
    panel.setEntries({QStringLiteral("Prikaz-štampa dokumenta"), QStringLiteral("Ozvaničenje dokumenta"),
                      QStringLiteral("Promena statusa dokumentu"), QStringLiteral("Kontiranje dokumenta Da/Ne"),
                      QStringLiteral("Kopiranje dokumenta"), QStringLiteral("Obračun amortizacije")});
    QStringList ran;
    RobPanelActions actions;
    actions.print = [&ran] { ran.append(QStringLiteral("print")); };
    actions.depreciation = [&ran] { ran.append(QStringLiteral("depreciation")); };
    actions.operation = [&ran](const QString& code) { ran.append(code); };
    actions.operationEnabled = [](const QString&) { return std::optional<bool>(); };
    actions.eInvoice = [&ran] { ran.append(QStringLiteral("eInvoice")); };
    panel.setActions(actions);
    panel.setDocumentButtons(true, false, false);
    panel.setOnMenuClosed([&ran, list] {
        ran.append(QStringLiteral("closed"));
        list->setFocus();
    });
    panel.resize(560, 300);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    list->setFocus();

    QTest::mouseClick(panel.menuButton(), Qt::LeftButton);
    ZuvTableMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QList<bool> enabled;
    for (const ZuvTableMenuItem* item : menu->items()) {
        texts.append(item->options().text);
        enabled.append(item->isEntryEnabled());
    }
    // Without an un-officializing action its entry is left out.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Prikaz-štampa dokumenta (Alt+I)"), QStringLiteral("Ozvaničenje dokumenta (Alt+O)"),
                                  QStringLiteral("Kontiranje dokumenta Da/Ne"), QStringLiteral("Kopiranje dokumenta"),
                                  QStringLiteral("Obračun amortizacije"), QStringLiteral("eRačun")}));
    EXPECT_EQ(enabled, (QList<bool>{true, false, false, true, true, true}));
    int dividers = 0;
    for (QFrame* f : menu->scrollArea()->widget()->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        if (f->frameShape() == QFrame::HLine)
            ++dividers;
    EXPECT_EQ(dividers, 2);
    // The whole of each text shows.
    for (const ZuvTableMenuItem* item : menu->items())
        EXPECT_LE(item->fontMetrics().horizontalAdvance(item->options().text), item->width() - 32) << item->options().text.toStdString();

    // Down from the first entry skips the two disabled ones.
    ASSERT_TRUE(menuHasKeyboard(menu));
    press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedEntry() == u"Prikaz-štampa dokumenta (Alt+I)"; }, 10000));
    press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedEntry() == u"Kopiranje dokumenta"; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->items()[3]->highlightShown() == 1.0; }, 10000));
    test::saveScreenshot(menu, QStringLiteral("rob_panel_menu_entries"));
    // Enter: the menu closes, the list has the focus back, then the operation runs with its code.
    press(Qt::Key_Return);
    ASSERT_TRUE(menuClosed());
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran.size() == 2; }, 10000));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("closed"), QStringLiteral("document_copy")}));
    EXPECT_TRUE(QTest::qWaitFor([list] { return list->hasFocus(); }, 10000));

    // Esc closes without a choice: only the closing runs.
    ran.clear();
    QTest::mouseClick(panel.menuButton(), Qt::LeftButton);
    menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menuHasKeyboard(menu));
    press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([] { return !focusedEntry().isEmpty(); }, 10000));
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuClosed());
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return !ran.isEmpty(); }, 10000));
    EXPECT_EQ(ran, QStringList{QStringLiteral("closed")});
    // Closed at once after it opened, the menu still leaves its window active with the list in focus.
    EXPECT_TRUE(QTest::qWaitFor([list] { return list->hasFocus(); }, 10000));
}

TEST(RobPanel, WhileItsListLoadsTheBarTurnsTheBusyCircle)
{
    RobPanel panel(new QLabel(QStringLiteral("lista")));
    panel.resize(500, 300);
    panel.show();
    auto* circle = panel.findChild<ZuvBusyIndicator*>(QStringLiteral("robPanelBusy"));
    ASSERT_TRUE(circle);
    EXPECT_FALSE(circle->isVisible());
    panel.setBusy(true);
    EXPECT_TRUE(panel.busy());
    EXPECT_TRUE(circle->isVisible());
    EXPECT_EQ(circle->sizeHint(), QSize(16, 16));
    test::saveScreenshot(&panel, QStringLiteral("rob_panel_busy"));
    panel.setBusy(false);
    EXPECT_FALSE(panel.busy());
    EXPECT_FALSE(circle->isVisible());
}

TEST(RobPanel, ItsBarIsPaintedInTheTableTitleColourAndFollowsItsChange)
{
    RobPanel panel(new QLabel(QStringLiteral("lista")));
    panel.setTitle(QStringLiteral("Vrste naloga"));
    panel.resize(500, 300);
    panel.show();
    auto* bar = panel.findChild<QWidget*>(QStringLiteral("robPanelBar"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const auto barPixel = [&] {
        const QImage shot = panel.grab().toImage();
        // Right of the title, left of the buttons: bare bar.
        const QPoint inBar = bar->mapTo(&panel, QPoint(bar->width() / 2, 2));
        return shot.pixelColor(inBar * shot.devicePixelRatio());
    };
    EXPECT_EQ(barPixel(), ZuvTableAppearance::current().tableColor(QStringLiteral("title")));

    // The operator picks a dark title colour: the bar repaints and its title turns light.
    ZuvTableAppearance& appearance = ZuvTableAppearance::current();
    const auto installed = appearance.tableColor;
    const QColor dark(0x1d, 0x3a, 0x5f);
    appearance.tableColor = [installed, dark](const QString& name) { return name == u"title" ? dark : installed(name); };
    ZuvTableAppearance::announceChanged();
    EXPECT_EQ(barPixel(), dark);
    QLabel* title = nullptr;
    for (auto* label : bar->findChildren<QLabel*>())
        if (label->text() == u"Vrste naloga")
            title = label;
    ASSERT_TRUE(title);
    const QImage shot = panel.grab().toImage();
    const QRect titleArea(title->mapTo(&panel, QPoint(0, 0)) * shot.devicePixelRatio(), title->size() * shot.devicePixelRatio());
    EXPECT_TRUE(test::paintedSomewhere(shot, titleArea, zuvReadableForeground(dark)));
    EXPECT_EQ(zuvReadableForeground(dark), QColor(Qt::white));
    test::saveScreenshot(&panel, QStringLiteral("rob_panel_dark_title"));
    appearance.tableColor = installed;
    ZuvTableAppearance::announceChanged();
    EXPECT_EQ(barPixel(), ZuvTableAppearance::current().tableColor(QStringLiteral("title")));

}

} // namespace
} // namespace zuv
