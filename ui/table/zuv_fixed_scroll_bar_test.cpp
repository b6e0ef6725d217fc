#include "ui/table/zuv_fixed_scroll_bar.h"

#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table_test_support.h"

#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using Style = ZuvFixedScrollBar::Style;

namespace {

// The thumb of each style over a track, with the page shown and the rest beyond it.
TEST(ZuvFixedScrollBar, TheThumbIsTheVisibleShareWithEachStylesMinimum)
{
    const struct
    {
        const char* label;
        Style style;
        double track, viewport, maximum, offset;
        bool shown;
        double length, travel, top;
    } cases[] = {
        {"list, a tenth shown, halfway", Style::List, 400, 400, 3600, 1800, true, 40, 360, 180},
        {"editor, a tenth shown, halfway", Style::Editor, 400, 400, 3600, 1800, true, 40, 360, 180},
        {"list, long content: at least 36", Style::List, 400, 400, 40000, 0, true, 36, 364, 0},
        {"editor, long content: at least 28", Style::Editor, 400, 400, 40000, 40000, true, 28, 372, 372},
        {"list, a short track: the thumb is the track", Style::List, 20, 20, 1000, 1000, true, 20, 1, 1},
        {"editor, a short track: the thumb overruns it", Style::Editor, 20, 20, 1000, 0, true, 28, 1, 0},
        {"list, content that fits: no thumb", Style::List, 400, 400, 0, 0, false, 0, 1, 0},
        {"editor, content that fits: nothing", Style::Editor, 400, 400, 0, 0, false, 0, 1, 0},
        {"editor, not laid out: nothing", Style::Editor, 400, 0, 3600, 0, false, 0, 1, 0},
        {"list, no track: nothing", Style::List, 0, 400, 3600, 0, false, 0, 1, 0},
        {"list, past the end stays at the end", Style::List, 400, 400, 3600, 9000, true, 40, 360, 360},
    };
    for (const auto& c : cases) {
        const ZuvFixedScrollBar::Thumb t = ZuvFixedScrollBar::thumb(c.style, c.track, c.viewport, c.maximum, c.offset);
        EXPECT_EQ(t.shown, c.shown) << c.label;
        EXPECT_DOUBLE_EQ(t.length, c.length) << c.label;
        EXPECT_DOUBLE_EQ(t.travel, c.travel) << c.label;
        EXPECT_DOUBLE_EQ(t.top, c.top) << c.label;
    }
}

// A press centres the thumb on the pointer; a drag moves the view by the thumb's share of it.
TEST(ZuvFixedScrollBar, APressCentresTheThumbAndADragMovesItsShare)
{
    const ZuvFixedScrollBar::Thumb t = ZuvFixedScrollBar::thumb(Style::List, 400, 400, 3600, 0);
    EXPECT_DOUBLE_EQ(ZuvFixedScrollBar::pressTarget(t, 3600, 300), 3600 * (300.0 - 20) / 360);
    EXPECT_DOUBLE_EQ(ZuvFixedScrollBar::pressTarget(t, 3600, 10), 0);
    EXPECT_DOUBLE_EQ(ZuvFixedScrollBar::pressTarget(t, 3600, 395), 3600);
    EXPECT_DOUBLE_EQ(ZuvFixedScrollBar::dragTarget(t, 3600, 0, 36), 360);
    EXPECT_DOUBLE_EQ(ZuvFixedScrollBar::dragTarget(t, 3600, 100, -500), 0) << "above the top stops at the start";
    EXPECT_DOUBLE_EQ(ZuvFixedScrollBar::dragTarget(t, 3600, 3500, 500), 3600) << "below the end stops at the end";
}

// The list style over a grid: in the strip the host gives it, following the grid's hidden scroll
// bar; a press and a drag move the grid, a grid whose rows fit takes no press.
class ZuvFixedScrollBarOnAGrid : public test::TableScreen
{};

TEST_F(ZuvFixedScrollBarOnAGrid, TheListBarStandsInItsStripAndMovesTheGrid)
{
    for (int i = 0; i < 200; ++i)
        rows.append(ZuvTableRow{{QStringLiteral("RBR"), QString::number(i + 1)}, {QStringLiteral("naziv"), QStringLiteral("Red %1").arg(i)}});
    ZuvTableConfig config;
    ZuvTableColumn name;
    name.key = QStringLiteral("naziv");
    name.title = QStringLiteral("Naziv");
    name.width = 1400; // wider than the window: the rows also scroll sideways
    config.columns = {name};
    config.rowHeight = 30;
    config.gutterWidth = 14;
    config.hostScrollBar = true;
    ZuvTableParams p;
    p.editable = false;
    show(config, p);
    auto* bar = new ZuvFixedScrollBar(Style::List, table->verticalScrollBar(), table);
    bar->placeIn(table, 30, 14, 0);
    settle();

    // Only the host's bar: the grid's own gutter stays hidden.
    for (ZuvScrollGutter* gutter : table->findChildren<ZuvScrollGutter*>())
        EXPECT_FALSE(gutter->isVisible());
    EXPECT_EQ(bar->geometry(), QRect(table->width() - 14, 30, 14, table->height() - 44));
    const ZuvFixedScrollBar::Thumb t = bar->thumbNow();
    ASSERT_TRUE(t.shown);
    EXPECT_GE(t.length, 36);

    QScrollBar* position = table->verticalScrollBar();
    const int maximum = position->maximum();
    ASSERT_GT(maximum, 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(7, bar->height() - 1));
    EXPECT_EQ(position->value(), maximum) << "a press at the bottom goes to the end";
    QTest::mouseMove(bar, QPoint(7, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(7, 0));
    EXPECT_EQ(position->value(), 0) << "dragged past the top, the grid stays at its start";
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(7, int(t.length / 2)));
    EXPECT_EQ(position->value(), 0);
    QTest::mouseMove(bar, QPoint(7, int(t.length / 2) + 10));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(7, int(t.length / 2) + 10));
    EXPECT_EQ(position->value(), qRound(10 / t.travel * maximum)) << "a drag moves the grid by the thumb's share";
    // The grid scrolled by its keys: the thumb follows.
    position->setValue(maximum);
    EXPECT_DOUBLE_EQ(bar->thumbNow().top, bar->thumbNow().travel);

    // Rows that fit: a faint track without a thumb, and a press moves nothing.
    rows = rows.mid(0, 3);
    show(config, p);
    EXPECT_FALSE(bar->thumbNow().shown);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(7, bar->height() - 1));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(7, bar->height() - 1));
    EXPECT_EQ(position->value(), 0);

    // Another position to follow: the bar moves its listener to it.
    QScrollBar other(Qt::Vertical);
    other.setRange(0, 1000);
    other.setPageStep(100);
    bar->setPosition(&other);
    EXPECT_EQ(bar->position(), &other);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(7, bar->height() - 1));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(7, bar->height() - 1));
    EXPECT_EQ(other.value(), 1000);
    bar->setPosition(nullptr);
}

// The editor style: 8 wide, moved only by dragging, and the pointer reaches what lies beneath it.
TEST(ZuvFixedScrollBarEditor, OnlyADragMovesItAndThePointerPassesThrough)
{
    QWidget host;
    host.resize(400, 300);
    auto* items = new QTableWidget(100, 3, &host);
    items->setGeometry(0, 0, 400 - 18, 300);
    items->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    items->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bar = new ZuvFixedScrollBar(Style::Editor, items->verticalScrollBar(), &host);
    bar->placeIn(&host, 34, 14, 2);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(bar->geometry(), QRect(400 - 2 - 8, 34, 8, 300 - 48));
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    QScrollBar* position = items->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return position->maximum() > 0; }));
    const ZuvFixedScrollBar::Thumb t = bar->thumbNow();
    ASSERT_TRUE(t.shown);

    // A press on the track does nothing; the host gets it too.
    QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(bar->x() + 4, bar->y() + bar->height() - 2));
    EXPECT_EQ(position->value(), 0);
    // A short drag moves the items by the thumb's share.
    QTest::mouseMove(&host, QPoint(bar->x() + 4, bar->y() + bar->height() + 8));
    EXPECT_EQ(position->value(), qRound(10 / t.travel * position->maximum()));
    // A drag moves the items by the thumb's share, and stops at the end.
    QTest::mouseMove(&host, QPoint(bar->x() + 4, bar->y() + bar->height() + 1000));
    QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(bar->x() + 4, bar->y() + bar->height() + 1000));
    EXPECT_EQ(position->value(), position->maximum());
    QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(bar->x() + 4, bar->y() + 5));
    QTest::mouseMove(&host, QPoint(bar->x() + 4, bar->y() - 1000));
    QTest::mouseRelease(&host, Qt::LeftButton, {}, QPoint(bar->x() + 4, bar->y() - 1000));
    EXPECT_EQ(position->value(), 0) << "above the top stops at offset 0";
}

} // namespace
