/*
 * Tests the node list, row heights and grid strokes of grouped headings without painting anything.
 * Cells come from a stub with fixed heights, and build() reports its result through the Drawn
 * structure registered with recordInto(), so the expected numbers can be worked out by hand.
 */
#include "legacy/layout/zuv_pdf_grouped_header.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// The first item is the group's title, the rest its members.
ZuvValue group(ZuvList items)
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

// Cells of a fixed height per title: "3" needs three lines of 10 points.
ZuvPdfGroupedHeader::CellBuilder cells()
{
    return [](const QString& title, int) {
        const qreal h = title == QLatin1String("3") ? 30 : 10;
        return std::make_shared<ZuvPdfPaintBlock>(h, nullptr);
    };
}

TEST(ZuvPdfGroupedHeader, GroupsSpanTheirMembersAndNodesFollowMembers)
{
    const ZuvPdfGroupedHeader header({ZuvValue("A"), group({ZuvValue("G"), ZuvValue("B"), ZuvValue("C")})});
    EXPECT_EQ(header.columnCount(), 3);
    EXPECT_EQ(header.depth(), 2);
    QStringList order;
    for (const auto& node : header.nodes())
        order.append(node.title);
    EXPECT_EQ(order, QStringList({"A", "B", "C", "G"}));
    // The group is added after its members, so it is the last node; it covers columns 1 and 2, as
    // A holds column 0.
    const auto& g = header.nodes().last();
    EXPECT_EQ(g.start, 1);
    EXPECT_EQ(g.end, 2);
    EXPECT_FALSE(g.leaf);
}

TEST(ZuvPdfGroupedHeader, TallTopLeafGrowsTheLastRow)
{
    ZuvPdfGroupedHeader header({ZuvValue("3"), group({ZuvValue("G"), ZuvValue("B"), ZuvValue("C")})});
    ZuvPdfGroupedHeader::Drawn drawn;
    header.recordInto(&drawn);
    const auto block = header.build(Qt::black, cells(), Qt::white, {50, 50, 50});
    // G sets the first row to 10, B and C the second to 10. The leaf "3" needs 30 over both, so
    // the missing 10 goes to the last row.
    EXPECT_EQ(drawn.rows, QList<qreal>({10, 20}));
    EXPECT_EQ(block->layout(150), 30);
}

TEST(ZuvPdfGroupedHeader, FlatColumnsGiveOneRow)
{
    ZuvPdfGroupedHeader header({ZuvValue("A"), ZuvValue("B")});
    EXPECT_EQ(header.depth(), 1);
    ZuvPdfGroupedHeader::Drawn drawn;
    header.recordInto(&drawn);
    header.build(Qt::black, cells(), Qt::white, {40, 60});
    // Top and bottom merge into one stroke each; three vertical edges.
    EXPECT_EQ(drawn.grid.size(), 5);
}

TEST(ZuvPdfGroupedHeader, StylesChooseTheGridLines)
{
    ZuvPdfGroupedHeader header({ZuvValue("A"), ZuvValue("B")});
    ZuvPdfGroupedHeader::Drawn drawn;
    header.recordInto(&drawn);
    header.build(Qt::black, cells(), Qt::white, {40, 60}, 0.5, std::nullopt, QStringLiteral("PLAIN"));
    EXPECT_TRUE(drawn.grid.isEmpty());
    header.build(Qt::black, cells(), Qt::white, {40, 60}, 0.5, std::nullopt, QStringLiteral("LINES"));
    // "LINES" is neither of the two named styles and so gets horizontal strokes only: the top and
    // the bottom edge.
    ASSERT_EQ(drawn.grid.size(), 2);
    for (const QLineF& line : drawn.grid)
        EXPECT_EQ(line.y1(), line.y2());
}

TEST(ZuvPdfGroupedHeader, GapBetweenSpansLeavesTwoStrokes)
{
    // Widths with a hole are impossible in one header, so two headers' spans are not merged;
    // within one header adjacent spans merge (checked above). A zero-width column keeps the
    // bottom edges touching.
    ZuvPdfGroupedHeader header({ZuvValue("A"), ZuvValue("B"), ZuvValue("C")});
    ZuvPdfGroupedHeader::Drawn drawn;
    header.recordInto(&drawn);
    header.build(Qt::black, cells(), Qt::white, {40, 0, 60});
    int horizontal = 0;
    for (const QLineF& line : drawn.grid)
        horizontal += line.y1() == line.y2() ? 1 : 0;
    // The bottom spans 0-40, 40-40 and 40-100 form one run 0-100, and so do the top ones.
    EXPECT_EQ(horizontal, 2);
}

TEST(ZuvPdfGroupedHeader, GroupWithOnlyItsTitleIsRefused)
{
    try {
        // The constructor itself throws, so no header with an empty group can exist.
        ZuvPdfGroupedHeader header({group({ZuvValue("G")})});
        ADD_FAILURE();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Neispravno grupno zaglavlje"));
    }
}

} // namespace
} // namespace zuv
