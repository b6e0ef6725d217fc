/*
 * Feeds keys to the search one at a time and checks the prefix, the flag and the row found.
 */
#include "ui/table/zuv_incremental_search.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Every key goes through append with the same width, so a space in the string sets the flag or
// joins the prefix just as typing would.
ZuvIncrementalSearch typed(const QString& keys, int width)
{
    ZuvIncrementalSearch s;
    for (QChar c : keys)
        s.append(QString(c), width);
    return s;
}

} // namespace

TEST(IncrementalSearch, SpaceAfterNumberComparesRightAligned)
{
    const QStringList values = {"120", "1200", "12", " 12  "};
    EXPECT_EQ(typed("12 ", 5).find(values, 5), 2);
    // Without the space "12" is a plain prefix and stops at "120", index 0; aligned, it passes
    // "120" and "1200" and stops at index 2.
    EXPECT_EQ(typed("12", 5).find(values, 5), 0);
}

TEST(IncrementalSearch, BackspaceTurnsRightAlignedOff)
{
    ZuvIncrementalSearch s = typed("12 ", 5);
    s.backspace();
    EXPECT_EQ(s.prefix(), "1");
    EXPECT_FALSE(s.rightAligned());
    ZuvIncrementalSearch empty;
    empty.backspace();
    EXPECT_EQ(empty.prefix(), "");
}

TEST(IncrementalSearch, WidthLimitsPrefix)
{
    EXPECT_EQ(typed("1234", 3).prefix(), "123");
}

TEST(IncrementalSearch, SpaceIsCharacterWithoutWidth)
{
    const ZuvIncrementalSearch s = typed("A B", 0);
    EXPECT_EQ(s.find({"AB", "A BC"}, 0), 1);
}

TEST(IncrementalSearch, CaseInsensitiveWithSerbianLetters)
{
    EXPECT_EQ(typed(QStringLiteral("č"), 0).find({QStringLiteral("Ana"), QStringLiteral("Čačak")}), 1);
    EXPECT_EQ(typed("b", 0).find({"  abc", "  bcd"}), 1);
    EXPECT_EQ(ZuvIncrementalSearch().find({"a"}), -1);
}
