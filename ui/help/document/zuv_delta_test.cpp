/*
 * Checks the delta arithmetic mainly through laws that must hold for a whole set of sample
 * documents: cut pieces join back, a composed diff gives the target, and an inverted change gives
 * the source. Hand-built changes cover operation order, merging, surrogate pairs and null
 * attributes. Samples are parsed from JSON into deltas, and results are mostly compared as JSON
 * written back, so operation boundaries and formats count as well as the text.
 */
#include "ui/help/document/zuv_delta.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

ZuvDocValue json(const char* text) { return zuvParseDocJson(QByteArray(text)); }
// The JSON must be a list at the top; its entries are checked by fromDocument, whose AppError the
// last test expects.
ZuvDelta doc(const char* text) { return ZuvDelta::fromDocument(json(text).list()); }
QByteArray written(const ZuvDelta& delta) { return zuvDocJson(ZuvDocValue(delta.toDocument())); }

ZuvDocMap bold()
{
    ZuvDocMap map;
    map.set(QStringLiteral("bold"), true);
    return map;
}

ZuvDocMap colour(const char* value)
{
    ZuvDocMap map;
    map.set(QStringLiteral("color"), QString::fromUtf8(value));
    return map;
}

// Chosen for their edges: a lone newline, a format change inside a word, formatted newlines,
// neighbouring embeds with different values, and emoji that share a high surrogate. The slice test
// picks the third entry by index, so add new ones at the end.
const char* const kDocuments[] = {
    R"([{"insert":"\n"}])",
    R"([{"insert":"Čačak čvor\n"}])",
    R"([{"insert":"Ča"},{"insert":"čak","attributes":{"bold":true}},{"insert":"\n"}])",
    R"([{"insert":"emoji 😀 i č"},{"insert":"\n","attributes":{"list":"ordered"}}])",
    R"([{"insert":"a"},{"insert":{"image":"data:image/png;base64,AA=="},"attributes":{"style":"width:40.00%"}},{"insert":"b\n"}])",
    R"([{"insert":{"image":"x"}},{"insert":{"image":"y"}},{"insert":"\n"}])",
    R"([{"insert":"😀😀"},{"insert":"😁","attributes":{"italic":true}},{"insert":"\n"}])",
    R"([{"insert":"Zdravo "},{"insert":{"help-table":"{}"}},{"insert":" svete\nDrugi red Š\n"}])",
};

TEST(ZuvDelta, LengthsCountUtf16UnitsAndAnEmbedAsOne)
{
    EXPECT_EQ(doc(R"([{"insert":"č\n"}])").length(), 2);
    // The emoji is a surrogate pair, so 2 units and the newline make 3, while "č" above is a
    // single unit.
    EXPECT_EQ(doc(R"([{"insert":"😀\n"}])").length(), 3);
    EXPECT_EQ(doc(R"([{"insert":{"image":"x"}},{"insert":"\n"}])").length(), 2);
    EXPECT_EQ(doc(R"([{"insert":"a"},{"insert":{"image":"x"}},{"insert":"\n"}])").plainText(),
              QStringLiteral("a\uFFFC\n"));
}

TEST(ZuvDelta, BuildersMergeNeighboursOfOneFormatAndPutInsertsBeforeDeletes)
{
    ZuvDelta change;
    // Traced: the retains merge to 5, and "ab" moves before delete 1. "c" moves there too and
    // merges into "abc", then the last delete joins the first to make 3.
    change.retain(2).retain(3).remove(1).insert(QStringLiteral("ab")).insert(QStringLiteral("c")).remove(2);
    ASSERT_EQ(change.ops().size(), 3u);
    EXPECT_EQ(change.ops()[0].count, 5);
    EXPECT_EQ(change.ops()[1].text, QStringLiteral("abc"));
    EXPECT_EQ(change.ops()[2].count, 3);

    ZuvDelta styled;
    styled.insert(QStringLiteral("a"), bold()).insert(QStringLiteral("b")).insert(QStringLiteral("c"));
    EXPECT_EQ(styled.ops().size(), 2u);
    // Two embeds never merge, and a trailing plain retain changes nothing.
    ZuvDelta embeds;
    embeds.insertEmbed(json(R"({"image":"x"})")).insertEmbed(json(R"({"image":"x"})")).retain(4).chop();
    EXPECT_EQ(embeds.ops().size(), 2u);
}

TEST(ZuvDelta, SlicesJoinBackToTheDocumentAtEveryCut)
{
    for (const char* text : kDocuments) {
        const ZuvDelta d = doc(text);
        // Cuts run from 0 to the full length, so both empty slices are covered, and some cuts fall
        // inside an emoji. Its halves must become one text again when concat pushes them together.
        for (qsizetype cut = 0; cut <= d.length(); ++cut) {
            const ZuvDelta joined = d.slice(0, cut).concat(d.slice(cut));
            EXPECT_EQ(written(joined), written(d)) << text << " at " << cut;
            EXPECT_EQ(d.slice(0, cut).length() + d.slice(cut).length(), d.length());
        }
    }
    const ZuvDelta mixed = doc(kDocuments[2]);
    EXPECT_EQ(written(mixed.slice(1, 4)), QByteArray(R"([{"insert":"a"},{"insert":"ča","attributes":{"bold":true}}])"));
}

TEST(ZuvDelta, ComposingTheDiffGivesTheOtherDocument)
{
    for (const char* from : kDocuments) {
        // Each document is also paired with itself, where the change is empty and both laws must
        // still hold.
        for (const char* to : kDocuments) {
            const ZuvDelta a = doc(from);
            const ZuvDelta b = doc(to);
            const ZuvDelta change = a.diff(b);
            EXPECT_EQ(written(a.compose(change)), written(b)) << from << " -> " << to;
            // Undoing the change gives the first document back.
            EXPECT_EQ(written(a.compose(change).compose(a.invert(change))), written(a)) << from << " -> " << to;
        }
        // A diff of equal documents is one plain retain, which chop removes.
        EXPECT_TRUE(doc(from).diff(doc(from)).isEmpty());
    }
}

TEST(ZuvDelta, DiffKeepsAnEmojiWholeAndSeesAttributeChanges)
{
    const ZuvDelta a = doc(R"([{"insert":"😀\n"}])");
    const ZuvDelta b = doc(R"([{"insert":"😁\n"}])");
    // The two emoji share their high surrogate, so the raw common prefix is 1 unit. Diff steps
    // back to 0, which gives insert of the new pair and delete 2; the newline after it is a plain
    // retain and is chopped.
    const ZuvDelta change = a.diff(b);
    // Both units of the pair are replaced, never half of it.
    ASSERT_EQ(change.ops().size(), 2u);
    EXPECT_EQ(change.ops()[0].text, QStringLiteral("😁"));
    EXPECT_EQ(change.ops()[1].count, 2);

    const ZuvDelta plain = doc(R"([{"insert":"čaj\n"}])");
    const ZuvDelta styled = doc(R"([{"insert":"č"},{"insert":"aj","attributes":{"bold":true}},{"insert":"\n"}])");
    const ZuvDelta format = plain.diff(styled);
    // The text is equal, so the result is retains: 1 plain, 2 with bold, and a final plain one
    // that is chopped.
    ASSERT_EQ(format.ops().size(), 2u);
    EXPECT_EQ(format.ops()[0].count, 1);
    EXPECT_EQ(format.ops()[1].kind, ZuvDeltaOp::Kind::Retain);
    EXPECT_TRUE(zuvSameAttributes(format.ops()[1].attributes, bold()));
    // An embed whose value changed is replaced, not kept.
    const ZuvDelta image = doc(R"([{"insert":{"image":"x"}},{"insert":"\n"}])");
    // Both plain texts are the same U+FFFC and newline, so this difference shows only when the
    // embed values are compared.
    const ZuvDelta other = doc(R"([{"insert":{"image":"y"}},{"insert":"\n"}])");
    EXPECT_EQ(written(image.compose(image.diff(other))), written(other));
    EXPECT_FALSE(image.diff(other).isEmpty());
}

TEST(ZuvDelta, ComposeAppliesFormatsRemovalsAndIsAssociative)
{
    const ZuvDelta d = doc(R"([{"insert":"Čačak 😀\n"}])");
    ZuvDelta first;
    first.retain(2).retain(3, bold());
    ZuvDelta second;
    // The insert is called after the remove but is stored before it, so "X" lands right after "Č"
    // and the two units behind it go.
    second.retain(1).remove(2).insert(QStringLiteral("X"), colour("#c62828"));
    ZuvDelta third;
    ZuvDocMap unbold;
    unbold.set(QStringLiteral("bold"), ZuvDocValue());
    third.retain(3, unbold).insert(QStringLiteral("ž"));

    const ZuvDelta leftFirst = d.compose(first).compose(second).compose(third);
    const ZuvDelta rightFirst = d.compose(first.compose(second).compose(third));
    // Here a null meets a retain of another change before any document is involved. If compose
    // dropped it at that point, "a" would stay bold and this grouping would differ from the
    // others.
    const ZuvDelta grouped = d.compose(first.compose(second.compose(third)));
    EXPECT_EQ(written(leftFirst), written(rightFirst));
    EXPECT_EQ(written(leftFirst), written(grouped));
    // The first two changes give "ČXak 😀"; the third then puts "ž" after 3 units. The "a" has lost
    // its bold by then, so it merges with the plain "ž" in the JSON below.
    EXPECT_EQ(leftFirst.plainText(), QStringLiteral("ČXažk 😀\n"));
    // The null removed bold in the document; no attribute keeps a null value.
    EXPECT_EQ(written(leftFirst),
              QByteArray(R"([{"insert":"Č"},{"insert":"X","attributes":{"color":"#c62828"}},{"insert":"až"},)"
                         R"({"insert":"k","attributes":{"bold":true}},{"insert":" 😀\n"}])"));
}

TEST(ZuvDelta, ReadingRefusesOperationsThatAreNotInserts)
{
    // One case for each refusal: a map without an insert, an entry that is no map, and an insert
    // that is neither text nor map.
    EXPECT_THROW(doc(R"([{"retain":3}])"), AppError);
    EXPECT_THROW(doc(R"([5])"), AppError);
    EXPECT_THROW(doc(R"([{"insert":7}])"), AppError);
}

} // namespace
} // namespace zuv
