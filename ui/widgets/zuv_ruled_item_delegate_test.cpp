/*
 * Shows a two-entry list with the delegate, grabs its viewport and probes single pixels for the
 * rule, the selection colour and the tick. The entries are checkable and the second is current, so
 * one picture covers all three.
 */
#include "ui/widgets/zuv_ruled_item_delegate.h"

#include "testing/zuv_test_support.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Sum of the channel differences, from 0 for equal colours to 765 for black against white.
int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Each entry ends in a thin rule; the chosen one is still drawn chosen, and a ticked check box
// stays ticked in its dark mark also on the chosen line.
TEST(ZuvRuledItemDelegate, ClosesEveryEntryWithARuleAndLeavesTheRestToTheStyle)
{
    QListWidget list;
    // The view does not own its delegate; the list as parent deletes it.
    list.setItemDelegate(new ZuvRuledItemDelegate(&list));
    list.resize(420, 240);
    for (const char* text : {"01 - Centralni magacin\nDozvoljen pristup", "02 - Maloprodaja\nZabranjen pristup"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(text), &list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    list.setCurrentRow(1);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // visualItemRect gives viewport coordinates, so the viewport is grabbed, not the whole list
    // with its frame.
    const QImage shot = list.viewport()->grab().toImage();
    const QColor mid = list.palette().color(QPalette::Mid);
    const QColor highlight = list.palette().color(QPalette::Highlight);
    const QRect first = list.visualItemRect(list.item(0));
    const QRect second = list.visualItemRect(list.item(1));
    EXPECT_LT(distance(shot.pixelColor(first.center().x(), first.bottom()), mid), 40);
    EXPECT_LT(distance(shot.pixelColor(second.center().x(), second.bottom()), mid), 40);
    // Six pixels below the first rule is already inside the second entry.
    EXPECT_GT(distance(shot.pixelColor(first.center().x(), first.bottom() + 6), mid), 40) << "a line, not a band";
    // Near the right edge, away from the text.
    EXPECT_LT(distance(shot.pixelColor(second.right() - 4, second.center().y()), highlight), 12);
    int tick = 0;
    for (int y = second.top(); y < second.bottom(); ++y) {
        // Counts dark pixels in the leftmost 24 columns, where the check box stands.
        for (int x = second.left(); x < second.left() + 24; ++x)
            tick += shot.pixelColor(x, y).lightness() < 80 ? 1 : 0;
    }
    EXPECT_GT(tick, 5) << "the chosen line's check box shows its tick";
    EXPECT_EQ(list.item(1)->text(), QStringLiteral("02 - Maloprodaja\nZabranjen pristup"));
    test::saveScreenshot(&list, QStringLiteral("zuv_ruled_item_delegate"));
}

} // namespace
} // namespace zuv
