/*
 * Tests the fallback of layout codes, the sizes computed from them and the reading of shortcut
 * groups. Expected sizes are written out as numbers, so a changed margin or minimum in the
 * calculation shows up here.
 */
#include "pos/pos_shortcuts.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace zuv::pos {
namespace {

TEST(PosShortcutLayout, UnknownCodesFallBackAndKnownOnesStay)
{
    EXPECT_EQ(PosShortcutLayout::from({}).layoutCode(), QStringLiteral("4x2"));
    // "7x2" is well formed but not a listed code, so it falls back as a whole; its 2 rows are not
    // kept.
    const PosShortcutLayout odd = PosShortcutLayout::from({{"shortcut_layout", "7x2"}, {"shortcut_image", "huge"}});
    EXPECT_EQ(odd.layoutCode(), QStringLiteral("4x2"));
    EXPECT_EQ(odd.pictureSize(), QStringLiteral("auto"));
    const PosShortcutLayout large = PosShortcutLayout::from({{"shortcut_layout", "6x3"}, {"shortcut_image", "large"}});
    EXPECT_EQ(large.layoutCode(), QStringLiteral("6x3"));
    EXPECT_EQ(large.imageLimit(), 144);
    EXPECT_EQ(odd.imageLimit(), 0);
}

TEST(PosShortcutLayout, DialogSizesAndMetricsFollowTheArea)
{
    struct Case
    {
        const char* layout;
        int overhead;
        QSize size;
    };
    // "3x2" computes to 512 by 514 and is raised to both minimums. For "6x3", 60 more overhead
    // adds exactly 60 to the height.
    for (const Case& c : {Case{"3x2", 160, {850, 650}}, Case{"6x3", 160, {992, 679}}, Case{"6x3", 220, {992, 739}},
                          Case{"5x4", 220, {850, 904}}})
        EXPECT_EQ(PosShortcutLayout(QLatin1String(c.layout), "auto").dialogSize(c.overhead), c.size) << c.layout;

    const PosShortcutLayout layout("4x2", "auto");
    // 850 by 626 would hold 6 columns and 3 rows; the layout's own 4 and 2 are what limit the
    // grid.
    const PosShortcutMetrics full = layout.metrics(layout.dialogSize() - QSize(0, 24));
    EXPECT_EQ(full.columns, 4);
    EXPECT_EQ(full.rows, 2);
    // A small area gets fewer cards, never none, and cards no lower than 108.
    const PosShortcutMetrics small = layout.metrics({300, 300});
    // floor(268 / 124) = 2 columns and floor(140 / 124) = 1 row; the one card gets 140 - 24 = 116.
    EXPECT_EQ(small.columns, 2);
    EXPECT_EQ(small.rows, 1);
    EXPECT_EQ(small.cardHeight, 116);
    EXPECT_EQ(layout.metrics({10, 10}).cardHeight, 108);
}

TEST(PosShortcutGroups, AlwaysTenGroupsWithTextCodes)
{
    // Numbers stand among the texts on purpose: 1002 and the title 7 must come out as "1002" and
    // "7".
    const QJsonArray stored{QJsonObject{{"title", "Pića"}, {"articles", QJsonArray{"1001", 1002}}}, QJsonObject{{"title", 7}}};
    const QList<PosShortcutGroup> groups = posShortcutGroups(stored);
    ASSERT_EQ(groups.size(), 10);
    EXPECT_EQ(groups[0].title, QStringLiteral("Pića"));
    EXPECT_EQ(groups[0].articles, QStringList({"1001", "1002"}));
    EXPECT_EQ(groups[1].title, QStringLiteral("7"));
    EXPECT_TRUE(groups[9].title.isEmpty());
    EXPECT_EQ(posShortcutGroups(QJsonValue(QStringLiteral("x"))).size(), 10);
}

} // namespace
} // namespace zuv::pos
