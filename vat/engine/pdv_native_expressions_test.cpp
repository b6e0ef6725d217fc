#include "vat/engine/pdv_native_expressions.h"

#include "legacy/interpreter/zuv_value.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// A literal's maker gives the elements in the order added, an inner literal as an array of its own
// in its place, and joins the arena current when it is made: a cycle through it is freed with it.
TEST(PdvArrayMakerTest, MakesTheLiteralInOrderAndGivesItToTheCurrentArena)
{
    const std::int64_t before = ZuvArrayData::liveCount();
    {
        ZuvArrayArena arena;
        {
            const ZuvArenaScope scope(&arena);
            const ZuvValue text(QStringLiteral("a"));
            PdvArrayMaker outer(3);
            outer.add(text);
            PdvArrayMaker inner(1);
            inner.add(ZuvValue(2));
            outer.add(inner);
            outer.add(ZuvValue(true));
            const ZuvValue made = outer.made();
            ASSERT_TRUE(made.isArray());
            const ZuvList& items = made.array()->items;
            ASSERT_EQ(items.size(), 3u);
            EXPECT_EQ(items[0], text);
            ASSERT_TRUE(items[1].isArray());
            EXPECT_EQ(items[1].array()->items, ZuvList{ZuvValue(2)});
            EXPECT_EQ(items[2], ZuvValue(true));
            // The inner array holds the outer one from now on: only the arena can free the two.
            items[1].array()->items.push_back(made);
        }
        EXPECT_EQ(ZuvArrayData::liveCount(), before + 2);
        arena.breakCycles();
    }
    EXPECT_EQ(ZuvArrayData::liveCount(), before);
}

// A maker asked again after it made its array gives a new empty one, as a list moved out of would.
TEST(PdvArrayMakerTest, AMakerAskedAgainMakesANewEmptyArray)
{
    PdvArrayMaker maker(1);
    maker.add(ZuvValue(1));
    const ZuvValue first = maker.made();
    const ZuvValue second = maker.made();
    ASSERT_TRUE(second.isArray());
    EXPECT_TRUE(second.array()->items.empty());
    EXPECT_NE(first.array(), second.array());
    EXPECT_EQ(first.array()->items, ZuvList{ZuvValue(1)});
}

} // namespace
