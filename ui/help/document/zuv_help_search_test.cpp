/*
 * Checks search, stepping and replacing on small documents written as JSON, with tables built
 * through ZuvHelpTable so that their embeds have the stored form. Most expectations are plain
 * offsets counted by hand in the literals, so a changed literal means counting again. The
 * replacement test composes the change with the document and then reads back text, formats and
 * cells.
 */
#include "ui/help/document/zuv_help_search.h"
#include "ui/help/document/zuv_help_table.h"

#include <gtest/gtest.h>

// Stands in the global namespace beside QString, where googletest finds it by argument-dependent
// lookup and prints readable text on failure.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zuv {
namespace {

ZuvDelta doc(const QString& text) { return ZuvDelta::fromDocument(zuvParseDocJson(text.toUtf8()).list()); }
// JSON text lets two deltas be compared with their attributes, which plainText() would lose.
QByteArray written(const ZuvDelta& delta) { return zuvDocJson(ZuvDocValue(delta.toDocument())); }

// A table embed with the given cell texts (two columns).
QString table(const QStringList& cells)
{
    ZuvHelpTable t;
    t.widths = {1.0, 1.0};
    // Takes the texts two by two, row by row; an odd one left at the end is not used.
    for (int i = 0; i + 1 < cells.size(); i += 2) {
        ZuvHelpTable::Row row;
        for (int c = 0; c < 2; ++c) {
            ZuvDocMap op;
            // The line break is added here because parse() demands one at the end of a cell, so an
            // empty text still makes a valid cell.
            op.set(QStringLiteral("insert"), cells[i + c] + QStringLiteral("\n"));
            row.push_back({ZuvDocValue(op)});
        }
        t.rows.push_back(row);
    }
    return QString::fromUtf8(zuvDocJson(t.embed()));
}

// A hit flattened for comparing and printing, with -1 for the row and column of a body hit.
struct Spot
{
    qsizetype offset;
    int row;
    int column;
    qsizetype cellOffset;
    qsizetype length;
};

std::vector<Spot> spots(const std::vector<ZuvHelpSearchHit>& hits)
{
    std::vector<Spot> out;
    for (const ZuvHelpSearchHit& hit : hits)
        out.push_back({hit.offset, hit.row.value_or(-1), hit.column.value_or(-1), hit.cellOffset, hit.length});
    return out;
}

bool operator==(const Spot& a, const Spot& b)
{
    return a.offset == b.offset && a.row == b.row && a.column == b.column && a.cellOffset == b.cellOffset
        && a.length == b.length;
}

void PrintTo(const Spot& s, std::ostream* out)
{
    *out << "{" << s.offset << "," << s.row << "," << s.column << "," << s.cellOffset << "," << s.length << "}";
}

TEST(ZuvHelpSearch, FindsLiterallyWithAndWithoutLetterCase)
{
    // Offsets in this text: the words stand at 0, 7 and 24, the bracketed part at 15 with its full
    // stop at 17, and the backslash, doubled for JSON, at 22.
    const ZuvDelta d = doc(QStringLiteral(R"([{"insert":"Čačak, ČAČAK i (a.b)* \\ čačak\n"}])"));
    struct Case
    {
        const char* query;
        bool caseSensitive;
        std::vector<qsizetype> offsets;
    };
    const Case cases[] = {
        {"", false, {}},
        {"čačak", false, {0, 7, 24}},
        {"čačak", true, {24}},
        {"ČAČAK", true, {7}},
        {"(a.b)*", false, {15}},
        {"\\", false, {22}},
        {".", false, {17}},
        {"đ", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<qsizetype> found;
        for (const ZuvHelpSearchHit& hit : ZuvHelpSearch::matches(d, QString::fromUtf8(c.query), c.caseSensitive))
            found.push_back(hit.offset);
        EXPECT_EQ(found, c.offsets) << c.query;
    }
    // Letters outside ASCII must fold in both directions, from small to capital and back.
    EXPECT_EQ(ZuvHelpSearch::matches(doc(QStringLiteral(R"([{"insert":"Đak ćup Šž\n"}])")), QStringLiteral("đak ĆUP šŽ"), false).size(), 1u);
}

TEST(ZuvHelpSearch, HitsSkipEmbedsPageBreaksAndTheClosingLineBreakAndCellsComeInPlace)
{
    // The cells hold one hit, two hits (at 2 and 5), one hit before a form feed, and none.
    const QString t = table({QStringLiteral("ab"), QStringLiteral("x ab ab"), QStringLiteral("ab\u000c"), QStringLiteral("")});
    // Positions: "ab" 0 to 1, the image 2, the middle text 3 to 10 with its form feed at 6, the
    // table 11, the last "ab" 12 to 13.
    const ZuvDelta d = doc(QStringLiteral(R"([{"insert":"ab"},{"insert":{"image":"p"}},{"insert":"b a\u000cb ab"},{"insert":%1},{"insert":"ab\n"}])").arg(t));
    // "ab" at 0; "b a\fb" spans a form feed; "a" + image + "b" spans an embed; the final "ab" is kept, "b\n" would not be.
    const std::vector<Spot> expected{
        {0, -1, -1, 0, 2}, {9, -1, -1, 0, 2}, {11, 0, 0, 0, 2}, {11, 0, 1, 2, 2}, {11, 0, 1, 5, 2}, {11, 1, 0, 0, 2}, {12, -1, -1, 0, 2},
    };
    EXPECT_EQ(spots(ZuvHelpSearch::matches(d, QStringLiteral("AB"), false)), expected);
    // This would match at the end of the body and at the end of cell "ab", so it covers the
    // closing line break in both places.
    EXPECT_TRUE(ZuvHelpSearch::matches(d, QStringLiteral("b\n"), false).empty());
    EXPECT_TRUE(ZuvHelpSearch::matches(d, QStringLiteral("a\u000cb"), false).empty());
}

TEST(ZuvHelpSearch, NextGoesEitherWayAndWrapsOnlyWhenAllowed)
{
    const ZuvDelta d = doc(QStringLiteral(R"([{"insert":"x ab ab ab\n"}])"));
    const auto hits = ZuvHelpSearch::matches(d, QStringLiteral("ab"), false);
    ASSERT_EQ(hits.size(), 3u);
    // The hits stand at 2, 5 and 8. An anchor on a hit returns that same hit when going down, but
    // the one before it when going up.
    const ZuvHelpSearchHit onSecond{5, 0, 0, std::nullopt, std::nullopt};
    EXPECT_EQ(ZuvHelpSearch::next(hits, onSecond, true, false)->offset, 5);
    EXPECT_EQ(ZuvHelpSearch::next(hits, onSecond, false, false)->offset, 2);
    // The caret is at 10, past the last hit, so there is a result only with wrapping.
    EXPECT_EQ(ZuvHelpSearch::next(hits, hits[2].after(2), true, false), std::nullopt);
    EXPECT_EQ(ZuvHelpSearch::next(hits, hits[2].after(2), true, true)->offset, 2);
    // Nothing lies before 0, so going up wraps to the last hit.
    EXPECT_EQ(ZuvHelpSearch::next(hits, {0, 0, 0, std::nullopt, std::nullopt}, false, true)->offset, 8);
    EXPECT_EQ(ZuvHelpSearch::next({}, onSecond, true, true), std::nullopt);
    // A caret inside a cell comes after the text before its table and before later cells.
    const ZuvHelpSearchHit inCell{4, 1, 3, 0, 1}; // offset, length, cell offset, row, column
    // Same offset, but no row on the left side, which counts as lower than row 0.
    EXPECT_LT(ZuvHelpSearchHit({4, 0, 0, std::nullopt, std::nullopt}).compare(inCell), 0);
    EXPECT_GT(ZuvHelpSearchHit({4, 0, 0, 1, 0}).compare(inCell), 0);
    EXPECT_EQ(inCell.after(2).cellOffset, 5);
    // Equal order despite lengths 0 and 1, as compare() leaves the length out.
    EXPECT_EQ(inCell.withLength(0).compare(inCell), 0);
}

TEST(ZuvHelpSearch, ReplaceAllIsOneChangeKeepingTheFirstCharactersFormat)
{
    const QString t = table({QStringLiteral("ab i ab"), QStringLiteral("c")});
    // The body hits are at 2 and 7 and the table at 9. The percent sign in the style is followed
    // by a quote, not a digit, so arg() does not take it for a place marker.
    const ZuvDelta d = doc(QStringLiteral(R"([{"insert":"x "},{"insert":"Ab","attributes":{"bold":true}},{"insert":" y ab"},{"insert":%1,"attributes":{"style":"width:50.00%"}},{"insert":"\n"}])").arg(t));
    const auto hits = ZuvHelpSearch::matches(d, QStringLiteral("ab"), false);
    // Two hits in the body and two in the first cell, at 0 and 5.
    ASSERT_EQ(hits.size(), 4u);
    const ZuvDelta change = ZuvHelpSearch::replaceAll(d, hits, QStringLiteral("čč"));
    const ZuvDelta after = d.compose(change);
    EXPECT_EQ(after.plainText(), QStringLiteral("x čč y čč\uFFFC\n"));
    // The bold comes from the replaced "Ab"; the slice covers exactly the new text, so plain
    // neighbours must not have picked it up.
    EXPECT_EQ(written(after.slice(2, 4)), QByteArray(R"([{"insert":"čč","attributes":{"bold":true}}])"));
    // Both hits of one cell come out right, and the embed keeps its attributes.
    const ZuvDelta embedSlice = after.slice(9, 10);
    const ZuvDeltaOp& embed = embedSlice.ops().front();
    EXPECT_EQ(embed.attributes.find(QStringLiteral("style"))->text(), QStringLiteral("width:50.00%"));
    const ZuvHelpTable replaced = ZuvHelpTable::parse(*embed.embed.map().find(QStringLiteral("help-table")));
    // The new text is as long as the old, so this checks that both places in the cell changed and
    // its closing line break stayed.
    EXPECT_EQ(zuvDocJson(ZuvDocValue(replaced.rows[0][0])), QByteArray(R"([{"insert":"čč i čč\n"}])"));
    // Undone in one step.
    EXPECT_EQ(written(after.compose(d.invert(change))), written(d));
    // An empty replacement deletes; no hits change nothing.
    EXPECT_EQ(d.compose(ZuvHelpSearch::replaceAll(d, hits, QString())).plainText(), QStringLiteral("x  y \uFFFC\n"));
    EXPECT_TRUE(ZuvHelpSearch::replaceAll(d, {}, QStringLiteral("z")).isEmpty());
}

} // namespace
} // namespace zuv
