// The line scanner by table: each case a line, its start state, the kinds of its tokens in order
// (P plain, C comment, S string, N number, K keyword) and the end state.

#include "reports/editor/zuv_code_colours.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

namespace zuv {
namespace {

QString kinds(const ZuvCodeLineScan& scan)
{
    QString out;
    for (const ZuvCodeToken& t : scan.tokens)
        out += QStringLiteral("PCSNK")[t.kind];
    return out;
}

TEST(CodeColours, LinesSplitIntoTheirTokens)
{
    const struct
    {
        const char* line;
        bool inBlock;
        const char* kinds;
        bool endsInBlock;
    } cases[] = {
        {"", false, "", false},
        {"", true, "", true},
        {"x := 1 // opis", false, "PPPPPNPC", false},
        {"x := 1 && opis", false, "PPPPPNPC", false},
        {"   * cela linija", false, "PPPC", false},
        {"note ovo je napomena", false, "C", false},
        {"NOTES := 1", false, "PPPPPN", false},
        {"a * b", false, "PPPPP", false},
        {"x := 1 NOTE", false, "PPPPPNPP", false},
        {"if x .and. y", false, "KPPPKPP", false},
        {"ENDIF1", false, "P", false},
        {"1.2.3", false, "NPN", false},
        {"? \"a\"\"b\" + 'c'", false, "PPSPPPS", false},
        {"? \"bez kraja", false, "PPS", false},
        {"? \"a // b\"", false, "PPS", false},
        {"x /* kratko */ y", false, "PPCPP", false},
        {"x /* dugo", false, "PPC", true},
        {"i dalje", true, "C", true},
        {"kraj */ RETURN", true, "CPK", false},
        {".T. .f.", false, "KPK", false},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        const ZuvCodeLineScan scan = zuvScanCodeLine(line, c.inBlock);
        EXPECT_EQ(kinds(scan), QString::fromLatin1(c.kinds)) << c.line;
        EXPECT_EQ(scan.endsInBlockComment, c.endsInBlock) << c.line;
        // The tokens cover the line without gaps.
        int at = 0;
        for (const ZuvCodeToken& t : scan.tokens) {
            EXPECT_EQ(t.start, at) << c.line;
            at = t.end;
        }
        EXPECT_EQ(at, line.size()) << c.line;
    }
}

TEST(CodeColours, ABlockCommentColoursTheLinesAfterItUntilItCloses)
{
    QTextDocument document(QStringLiteral("x := 1\n/* pocetak\nsve komentar\nkraj */ y := 2\nz := 3"));
    document.documentLayout(); // as in a code view: a document tells its changes once it has a layout
    ZuvCodeHighlighter highlighter(&document);
    QCoreApplication::processEvents(); // a new document is coloured on the next turn of the event loop
    const auto commentAt = [&](int line) {
        const QTextBlock block = document.findBlockByNumber(line);
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            if (r.start == 0)
                return r.format.foreground().color() == zuvCodeColour(ZuvCodeToken::Comment, false);
        return false;
    };
    EXPECT_FALSE(commentAt(0));
    EXPECT_TRUE(commentAt(2));
    EXPECT_TRUE(commentAt(3));
    EXPECT_FALSE(commentAt(4));
    // Taking the opening away recolours every following line at once.
    QTextCursor cursor(document.findBlockByNumber(1));
    cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
    cursor.removeSelectedText();
    ASSERT_EQ(document.findBlockByNumber(1).text(), QStringLiteral(" pocetak"));
    EXPECT_FALSE(commentAt(2));
    EXPECT_FALSE(commentAt(3));
}

// A long program: "/*" at its top colours the next lines at once and the rest on later turns of
// the event loop; an edit far down meanwhile is coloured for what comes before it.
TEST(CodeColours, ABlockCommentOpenedAtTheTopOfALongProgramReachesItsLastLineLater)
{
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("x := %1\n").arg(i);
    QTextDocument document(text);
    // Laid out as the code view lays it out.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    ZuvCodeHighlighter highlighter(&document);
    highlighter.finish();
    const auto commentAt = [&](int line) {
        const QTextBlock block = document.findBlockByNumber(line);
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            if (r.start == 0)
                return r.format.foreground().color() == zuvCodeColour(ZuvCodeToken::Comment, false);
        return false;
    };
    ASSERT_FALSE(commentAt(9000));
    QTextCursor(document.findBlockByNumber(0)).insertText(QStringLiteral("/*"));
    EXPECT_TRUE(commentAt(0));
    EXPECT_TRUE(commentAt(ZuvCodeHighlighter::kAtOnce - 1));
    EXPECT_FALSE(commentAt(9000)) << "later, not within the key";
    ASSERT_TRUE(highlighter.pending());
    // A line typed far down before the slices reach it.
    QTextCursor(document.findBlockByNumber(9500)).insertText(QStringLiteral("y := 'a' "));
    for (int turns = 0; turns < 100 && highlighter.pending(); ++turns)
        QCoreApplication::processEvents();
    EXPECT_FALSE(highlighter.pending());
    EXPECT_TRUE(commentAt(9000));
    EXPECT_TRUE(commentAt(9500));
    EXPECT_TRUE(commentAt(9999));
    // The opening taken away: every line is code again.
    QTextCursor cursor(document.findBlockByNumber(0));
    cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
    cursor.removeSelectedText();
    highlighter.finish();
    EXPECT_FALSE(commentAt(1));
    EXPECT_FALSE(commentAt(9500));
    EXPECT_FALSE(commentAt(9999));
}

} // namespace
} // namespace zuv
