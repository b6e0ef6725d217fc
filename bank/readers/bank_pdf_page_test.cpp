/*
 * Pins down the limits at which characters become words and words become lines, with hand-made
 * boxes and no PDF. Most cases come in pairs just inside and just outside a limit, so a changed
 * constant or a changed comparison sign fails a test.
 */
#include "bank/readers/bank_pdf_page.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// A character of 10 points' height on the baseline at 100, `width` wide from `left`.
BankPdfChar glyph(const QString& text, double left, double width = 5, double height = 10, double bottom = 100)
{
    // The box grows upward from `bottom`, so changing the height leaves the baseline where it is.
    return BankPdfChar{left, bottom - height, left + width, bottom, text};
}

QStringList texts(const QList<BankPdfWord>& words)
{
    QStringList result;
    for (const BankPdfWord& word : words)
        result.append(word.text);
    return result;
}

TEST(BankPdfWords, GapLimitIsSevenTenthsOfTheHeightOrThreePoints)
{
    struct Case
    {
        double height;
        double gap;
        int words;
    };
    // At height 10 the limit is 7 points, so 6.9 joins and 7.1 splits. At height 3 seven tenths
    // would be 2.1, yet 2.9 still joins, because the limit never falls below 3.
    const QList<Case> cases = {{10, 6.9, 1}, {10, 7.1, 2}, {3, 2.9, 1}, {3, 3.1, 2}, {10, 0, 1}};
    for (const Case& c : cases) {
        const QList<BankPdfWord> words =
            bankPdfWords({glyph(QStringLiteral("a"), 0, 5, c.height), glyph(QStringLiteral("b"), 5 + c.gap, 5, c.height)});
        EXPECT_EQ(words.size(), c.words) << c.height << " " << c.gap;
    }
}

TEST(BankPdfWords, BaselinesFourPointsApartStayInOneWord)
{
    // A difference of exactly 4 still joins; only more than 4 splits, as 104.1 shows.
    EXPECT_EQ(bankPdfWords({glyph(QStringLiteral("a"), 0), glyph(QStringLiteral("b"), 5, 5, 10, 104)}).size(), 1);
    EXPECT_EQ(bankPdfWords({glyph(QStringLiteral("a"), 0), glyph(QStringLiteral("b"), 5, 5, 10, 104.1)}).size(), 2);
    // A character more than 2 points left of the word's left edge starts a new word.
    EXPECT_EQ(bankPdfWords({glyph(QStringLiteral("a"), 10), glyph(QStringLiteral("b"), 7.9)}).size(), 2);
    // Exactly 2 points left of the word's edge is still allowed.
    EXPECT_EQ(bankPdfWords({glyph(QStringLiteral("a"), 10), glyph(QStringLiteral("b"), 8)}).size(), 1);
}

TEST(BankPdfWords, BlanksEndWordsAndEmptyBoxesAndControlsAreDropped)
{
    // The tab ends "Iz" although its box has no width. The accent with an empty box and the two
    // control codes disappear without ending the word, so "v" and "o" join across them.
    const QList<BankPdfWord> words = bankPdfWords({
        glyph(QStringLiteral("I"), 0), glyph(QStringLiteral("z"), 5), glyph(QStringLiteral("\t"), 10, 0),
        glyph(QStringLiteral("v"), 10), glyph(QStringLiteral("\u0301"), 15, 0), glyph(QString(QChar(0x01)), 15),
        glyph(QString(QChar(0xFFFE)), 15), glyph(QStringLiteral("o"), 15), glyph(QStringLiteral(" "), 20),
        glyph(QStringLiteral("d"), 20), glyph(QStringLiteral("\r"), 25, 0), glyph(QStringLiteral("\n"), 25, 0),
        glyph(QStringLiteral("x"), 25)});
    EXPECT_EQ(texts(words), (QStringList{QStringLiteral("Iz"), QStringLiteral("vo"), QStringLiteral("d"),
                                         QStringLiteral("x")}));
    // The word's box is the union of its characters' boxes.
    EXPECT_DOUBLE_EQ(words[1].left, 10);
    // "v" spans 10 to 15 and "o" 15 to 20; the accent between them adds nothing to the box.
    EXPECT_DOUBLE_EQ(words[1].right, 20);
    EXPECT_DOUBLE_EQ(words[1].top, 90);
    EXPECT_DOUBLE_EQ(words[1].bottom, 100);
    EXPECT_TRUE(bankPdfWords({}).isEmpty());
}

// Takes the vertical centre directly, since crop and join place words by it; the box is 10 points
// high.
BankPdfWord word(const QString& text, double left, double centreY, double width = 20)
{
    return BankPdfWord{left, centreY - 5, left + width, centreY + 5, text};
}

TEST(BankPdfPage, CropTakesWordsByCentreWithExclusiveUpperEdges)
{
    // The centre of "sredina" lies exactly at half the page width.
    const BankPdfPage page(200, 100, {word(QStringLiteral("levo"), 10, 50), word(QStringLiteral("sredina"), 90, 50),
                                      word(QStringLiteral("dole"), 150, 99)});
    // "sredina" runs from 90 to 110, so its centre is 100, which is 0.5 of 200: the left half
    // excludes it and the right half takes it.
    EXPECT_EQ(texts(page.crop(0, 0, 0.5, 1)), QStringList{QStringLiteral("levo")});
    EXPECT_EQ(texts(page.crop(0.5, 0, 1, 1)), (QStringList{QStringLiteral("sredina"), QStringLiteral("dole")}));
    // The centres at 50 lie exactly on the lower border of this region and are left out, so the
    // text is empty.
    EXPECT_EQ(page.text(0, 0, 1, 0.5), QString());
    EXPECT_EQ(page.text(), QStringLiteral("levo sredina\ndole"));
}

TEST(BankPdfPage, JoinFormsLinesWithinThreePointsOfTheirFirstWord)
{
    // Given out of order, so that join has to sort by height first and then by left edge. "d" is
    // only 3.5 points below "c", but the distance that counts is the one to "a".
    const QList<BankPdfWord> words = {word(QStringLiteral("c"), 60, 103), word(QStringLiteral("a"), 0, 100),
                                      word(QStringLiteral("b"), 30, 102), word(QStringLiteral("d"), 90, 106.5),
                                      word(QStringLiteral("e"), 0, 120)};
    // "c" is 3 points from "a" and joins its line; "d" is 6.5 points from "a" and opens a new one.
    EXPECT_EQ(BankPdfPage::join(words), QStringLiteral("a b c\nd\ne"));
    EXPECT_EQ(BankPdfPage::join({}), QString());
}

} // namespace
} // namespace zuv
