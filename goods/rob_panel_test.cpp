// The titled card of a goods list: its "Meni" of 24-pixel items that scrolls within 420 pixels,
// and the program's busy circle while its list loads.

#include "goods/rob_panel.h"

#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(RobPanel, ItsMenuHas24PixelItemsAndScrollsWithin420Pixels)
{
    RobPanel panel(new QLabel(QStringLiteral("lista")));
    QStringList entries;
    for (int i = 1; i <= 30; ++i)
        entries.append(QStringLiteral("Operacija %1").arg(i));
    panel.setEntries(entries);
    panel.resize(500, 300);
    panel.show();
    // The button opens its menu in a loop of its own: what it shows is read from inside that loop.
    int itemHeight = 0;
    QSize shownSize;
    qsizetype itemCount = 0;
    QTimer reader;
    reader.setInterval(20);
    QObject::connect(&reader, &QTimer::timeout, &panel, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        itemHeight = menu->actionGeometry(menu->actions().first()).height();
        shownSize = menu->size();
        itemCount = menu->actions().size();
        test::saveScreenshot(menu, QStringLiteral("rob_panel_menu"));
        reader.stop();
        menu->close();
    });
    reader.start();
    panel.menuButton()->showMenu();
    ASSERT_GE(itemCount, 30);
    EXPECT_EQ(itemHeight, 24);
    EXPECT_LE(shownSize.height(), 420);
    EXPECT_GE(shownSize.width(), 280);
    EXPECT_LE(shownSize.width(), 360);
    // Thirty items do not fit: the menu scrolls to reach the last ones.
    EXPECT_GT(itemCount * 24, shownSize.height());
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

// Whether some pixel of an area of the grabbed image is (nearly) the given colour.
bool paintedSomewhere(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 24 && qAbs(c.green() - colour.green()) < 24 && qAbs(c.blue() - colour.blue()) < 24)
                return true;
        }
    return false;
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
    EXPECT_TRUE(paintedSomewhere(shot, titleArea, zuvReadableForeground(dark)));
    EXPECT_EQ(zuvReadableForeground(dark), QColor(Qt::white));
    test::saveScreenshot(&panel, QStringLiteral("rob_panel_dark_title"));
    appearance.tableColor = installed;
    ZuvTableAppearance::announceChanged();
    EXPECT_EQ(barPixel(), ZuvTableAppearance::current().tableColor(QStringLiteral("title")));

}

} // namespace
} // namespace zuv
