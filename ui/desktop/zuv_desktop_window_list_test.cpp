/*
 * Checks that the front window, the opening order and the order of use are kept apart. The windows
 * are bare structs with only an id, as the list methods tested here need no frame.
 */
#include "ui/desktop/zuv_desktop_window_list.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Adds before it selects, as openPage does, so the window opened last is in front and the most
// recently used.
void open(ZuvDesktopWindowList& list, const QString& id)
{
    auto window = std::make_unique<ZuvDesktopWindow>();
    window->id = id;
    list.add(std::move(window));
    list.select(id);
}

TEST(DesktopWindowListTest, TheFrontFallsBackToTheNewestWindowNotMinimised)
{
    ZuvDesktopWindowList list;
    for (const char* id : {"module:a", "module:b", "module:c"})
        open(list, QString::fromLatin1(id));
    ASSERT_EQ(list.selected(), QStringLiteral("module:c"));

    list.find(QStringLiteral("module:c"))->minimized = true;
    list.find(QStringLiteral("module:b"))->minimized = true;
    // The search goes from the newest window back: c and b are minimised, so a is the first one
    // shown.
    list.selectNewestShown();
    EXPECT_EQ(list.selected(), QStringLiteral("module:a"));
    EXPECT_TRUE(list.anyMinimized());

    list.find(QStringLiteral("module:a"))->minimized = true;
    list.selectNewestShown();
    EXPECT_FALSE(list.selected().has_value());

    list.erase(QStringLiteral("module:b"));
    EXPECT_EQ(list.ids(), QStringList({QStringLiteral("module:a"), QStringLiteral("module:c")}));
    EXPECT_EQ(list.find(QStringLiteral("module:b")), nullptr);
}

TEST(DesktopWindowListTest, OnlyBringingAWindowForwardCountsAsItsUse)
{
    ZuvDesktopWindowList list;
    open(list, QStringLiteral("module:a"));
    open(list, QStringLiteral("module:b"));
    // A layout put back chooses its front window without it counting as used.
    list.setSelected(QStringLiteral("module:a"));
    EXPECT_EQ(list.selected(), QStringLiteral("module:a"));
    // The helper selected b last, so b still leads the order of use although a is in front.
    EXPECT_EQ(list.switcher().order().first(), QStringLiteral("module:b"));

    list.select(QStringLiteral("module:a"));
    EXPECT_EQ(list.switcher().order().first(), QStringLiteral("module:a"));
}

TEST(DesktopWindowListTest, TakingAllLeavesTheListEmpty)
{
    ZuvDesktopWindowList list;
    open(list, QStringLiteral("module:a"));
    open(list, QStringLiteral("report:r"));
    const ZuvDesktopWindowList::Windows taken = list.takeAll();
    ASSERT_EQ(taken.size(), 2u);
    // The opening order survives the taking: the second window opened is at index 1.
    EXPECT_EQ(taken[1]->id, QStringLiteral("report:r"));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.ids().isEmpty());
}

} // namespace
} // namespace zuv
