/*
 * Checks how source text becomes a tree: zuvLines cuts it into statements with their line numbers,
 * zuvSplit cuts a list at its top-level commas, and ZuvParser builds nodes from an expression.
 * Trees are flattened by shape() into one string and failures are reduced by messageOf() to their
 * message, so both can be written as plain text in the expectations. The parser tests take their
 * inputs from two tables, one of shapes and one of errors. Messages are compared whole, so a
 * change of wording or spacing breaks a test.
 */
#include "legacy/interpreter/zuv_syntax.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Gives a fixed text when nothing was thrown, so input that wrongly succeeds shows up as a
// mismatch instead of passing unnoticed. Only ZuvError is caught; another exception type passes
// through and fails the test.
QString messageOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZuvError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A compact text form of a tree, to compare shapes in one line.
QString shape(const ZuvNodePtr& node)
{
    // Children are dereferenced without a null check, so an omitted argument has to be a node too:
    // f(,2) gives "call F(lit null, lit 2)".
    QStringList parts;
    for (const ZuvNodePtr& child : node->children)
        parts.append(shape(child));
    QString head = node->kindName();
    // Quotes keep the text '1' apart from the number 1. Inner quotes are not doubled again, so the
    // source 'It''s' shows as lit 'It's'.
    if (node->kind == ZuvNodeKind::Lit)
        head += QLatin1Char(' ') + (node->literal.isText() ? QLatin1Char('\'') + node->literal.text() + QLatin1Char('\'')
                                                           : zuvDisplayText(node->literal));
    if (!node->name.isEmpty())
        head += QLatin1Char(' ') + node->name;
    // Without " post", x++ and ++x would give the same string.
    if (node->op != ZuvOp::None)
        head += QLatin1Char(' ') + node->opText() + (node->postfix ? QStringLiteral(" post") : QString());
    if (!node->params.isEmpty())
        head += QStringLiteral(" |") + node->params.join(QLatin1Char(',')) + QLatin1Char('|');
    if (parts.isEmpty())
        return head;
    return head + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString parsed(const char* text)
{
    return shape(ZuvParser(QString::fromUtf8(text)).parse());
}

TEST(ZuvLinesTest, SplitsStatementsAndJoinsContinuations)
{
    // A semicolon at the end of a line after an operator continues the statement: "x := 1 +;" and
    // "2" join as "x := 1 +2", numbered 2 where it began. The next statement is still numbered 4,
    // since the joined line counts.
    const QList<ZuvLine> lines = zuvLines(QStringLiteral("x := 1; y := 2\nx := 1 +;\n2\n? 'a;b'"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], (ZuvLine{1, QStringLiteral("x := 1")}));
    EXPECT_EQ(lines[1], (ZuvLine{1, QStringLiteral("y := 2")}));
    EXPECT_EQ(lines[2], (ZuvLine{2, QStringLiteral("x := 1 +2")}));
    EXPECT_EQ(lines[3], (ZuvLine{4, QStringLiteral("? 'a;b'")}));
}

TEST(ZuvLinesTest, CommentFormsAreDropped)
{
    // REM followed by text is a comment, but a bare REM stays a statement. The x after the block
    // comment is numbered 6, the line where the comment closes, not 5 where it opens.
    const QList<ZuvLine> lines = zuvLines(QStringLiteral("* x\n   * y\nREM z\nREM\n/* a\n b */ x\ny // c\nz && d\n'//' + \"&&\""));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], (ZuvLine{4, QStringLiteral("REM")}));
    EXPECT_EQ(lines[1], (ZuvLine{6, QStringLiteral("x")}));
    EXPECT_EQ(lines[2], (ZuvLine{7, QStringLiteral("y")}));
    EXPECT_EQ(lines[3], (ZuvLine{8, QStringLiteral("z")}));
    EXPECT_EQ(lines[4], (ZuvLine{9, QStringLiteral("'//' + \"&&\"")}));
}

// Comment markers inside quotes, doubled quotes, comments around quotes and an unclosed quote.
TEST(ZuvLinesTest, QuotedTextKeepsWhatLooksLikeAComment)
{
    const struct
    {
        const char* text;
        std::vector<ZuvLine> lines;
    } cases[] = {
        {"? 'it''s // not' // but this is", {{1, "? 'it''s // not'"}}},
        {"? \"a /* b */ c\" /* gone */ + 'd'", {{1, "? \"a /* b */ c\"  + 'd'"}}},
        {"? ''/* x */ + \"\"\"\"&& y", {{1, "? '' + \"\"\"\""}}},
        {"x := 1 /*/ still\n in */ y := 2", {{1, "x := 1"}, {2, "y := 2"}}},
        {"? 'open // to the end\nnext", {{1, "? 'open // to the end"}, {2, "next"}}},
        {"a := 1 & 2 / 3\r\nb := 'x;y'; c := f(1; 2)", {{1, "a := 1 & 2 / 3"}, {2, "b := 'x;y'"}, {2, "c := f(1; 2)"}}},
        {";\nx", {{2, "x"}}},
    };
    for (const auto& c : cases) {
        QList<ZuvLine> expected;
        for (const ZuvLine& l : c.lines)
            expected.append(l);
        EXPECT_EQ(zuvLines(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST(ZuvLinesTest, DirectivesApply)
{
    // CODE gives only the text after it, while VARIJABLE stays part of the statement. Skipped
    // legacy lines still count, so "last" is numbered 6.
    const QList<ZuvLine> lines = zuvLines(QStringLiteral(
        "//NUVEX CODE ? 1\n//nuvex VARIJABLE X\n//NUVEX legacy_begin\nskipped\n//NUVEX LEGACY_END\nlast"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], (ZuvLine{1, QStringLiteral("? 1")}));
    EXPECT_EQ(lines[1], (ZuvLine{2, QStringLiteral("VARIJABLE X")}));
    EXPECT_EQ(lines[2], (ZuvLine{6, QStringLiteral("last")}));
}

TEST(ZuvLinesTest, Errors)
{
    auto lines = [](const char* text) { return [text] { zuvLines(QString::fromUtf8(text)); }; };
    EXPECT_EQ(messageOf(lines("/* open")), "Nezatvoren komentar");
    EXPECT_EQ(messageOf(lines("//NUVEX LEGACY_BEGIN\n//NUVEX LEGACY_BEGIN")), "Ugnježden NUVEX LEGACY_BEGIN");
    EXPECT_EQ(messageOf(lines("//NUVEX LEGACY_END")), "NUVEX LEGACY_END bez početka");
    EXPECT_EQ(messageOf(lines("//NUVEX LEGACY_BEGIN\n//NUVEX CODE x")), "NUVEX komanda unutar legacy dela");
    EXPECT_EQ(messageOf(lines("//NUVEX LEGACY_BEGIN")), "Nezatvoren NUVEX legacy deo");
    EXPECT_EQ(messageOf(lines("//NUVEX FOO")), "Nepoznata NUVEX direktiva");
    // The number is the line where the unfinished statement starts.
    EXPECT_EQ(messageOf(lines("a\nx := 1 +;")), "Red 2: nezavršen nastavak reda");
}

TEST(ZuvSplitTest, RespectsQuotesAndBrackets)
{
    // Parts come back without the blanks around them, and commas inside brackets or quotes do not
    // split.
    EXPECT_EQ(zuvSplit(QStringLiteral("a, f(b, c), 'd,e'")), (QStringList{"a", "f(b, c)", "'d,e'"}));
    EXPECT_EQ(zuvSplit(QStringLiteral("a,,b")), (QStringList{"a", "", "b"}));
    // Empty input gives one empty part, not an empty list.
    EXPECT_EQ(zuvSplit(QString()), (QStringList{""}));
    EXPECT_EQ(zuvSplit(QStringLiteral("'it''s,x',y")), (QStringList{"'it''s,x'", "y"}));
}

struct ParseCase
{
    const char* text;
    const char* shape;
};

class ZuvParserShapeTest : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(ZuvParserShapeTest, ParsesToTree)
{
    EXPECT_EQ(parsed(GetParam().text).toStdString(), GetParam().shape);
}

// The shapes pin down precedence and grouping: .NOT. binds tighter than =, a = b = c groups to the
// left and a := b := 1 to the right. Names come out in upper case.
const ParseCase kShapes[] = {
    {"'It''s'", "lit 'It's'"},
    {"\"a\"\"b'c\"", "lit 'a\"b'c'"},
    {".t. .and. .F.", "binary .AND.(lit true, lit false)"},
    {"nil", "lit null"},
    {"x1_y", "var X1_Y"},
    {"1.50", "lit 1.5"},
    {".NOT. a = b", "binary =(unary !(var A), var B)"},
    {"-a[1]", "unary -(index(var A, lit 1))"},
    {"-2 * 3", "binary *(unary -(lit 2), lit 3)"},
    {"&cAlias->FIELD", "unary &(field FIELD(var CALIAS))"},
    {"a = b = c", "binary =(binary =(var A, var B), var C)"},
    {"a := b := 1", "binary :=(var A, binary :=(var B, lit 1))"},
    {"(1, 2)", "sequence(lit 1, lit 2)"},
    {"(1)", "lit 1"},
    {"f(,2)", "call F(lit null, lit 2)"},
    {"f(1,)", "call F(lit 1, lit null)"},
    {"{}", "array"},
    {"{|a, b| a + b, 1}", "block |A,B|(binary +(var A, var B), lit 1)"},
    {"obj:Name()", "method NAME(var OBJ)"},
    {"obj:Name", "property NAME(var OBJ)"},
    {"x++ + --y", "binary +(increment ++ post(var X), increment --(var Y))"},
    {"a[1, 2]", "index(var A, lit 1, lit 2)"},
    {"@x", "unary @(var X)"},
    {"1 + 2 * 3 - 4", "binary -(binary +(lit 1, binary *(lit 2, lit 3)), lit 4)"},
    {"a .OR. b .AND. c", "binary .OR.(var A, binary .AND.(var B, var C))"},
    {"'b' $ 'abc'", "binary $(lit 'b', lit 'abc')"},
    {"x += 1", "binary +=(var X, lit 1)"},
    // The other compound assignments store the operation on the current value.
    {"x *= 2 + 1", "binary :=(var X, binary *(var X, binary +(lit 2, lit 1)))"},
    {"a[i] /= 2", "binary :=(index(var A, var I), binary /(index(var A, var I), lit 2))"},
    {"x %= y := 3", "binary :=(var X, binary %(var X, binary :=(var Y, lit 3)))"},
};

INSTANTIATE_TEST_SUITE_P(Shapes, ZuvParserShapeTest, ::testing::ValuesIn(kShapes));

struct ParseErrorCase
{
    const char* text;
    const char* message;
};

class ZuvParserErrorTest : public ::testing::TestWithParam<ParseErrorCase>
{};

TEST_P(ZuvParserErrorTest, FailsWithMessage)
{
    // GetParam() is static, so the lambda needs no capture.
    EXPECT_EQ(messageOf([] { ZuvParser(QString::fromUtf8(GetParam().text)).parse(); }).toStdString(), GetParam().message);
}

// Running out of input is reported as the token null, as in "1 +". For "1 # 2" the message quotes
// the rest from the blank before #, hence its two spaces.
const ParseErrorCase kParseErrors[] = {
    {"5.", "Nepodržan izraz: ."},
    {"1 # 2", "Nepodržan izraz:  # 2"},
    {"{|a b| a}", "Očekivano ,, dobijeno B"},
    {"f(1)(2)", "Poziv zahteva naziv funkcije"},
    {"(1", "Očekivano ), dobijeno null"},
    {"1 +", "Neočekivan token: null"},
    {"{||}", "Neočekivan token: }"},
    {"a->1", "Očekivano name, dobijeno 1"},
};

INSTANTIATE_TEST_SUITE_P(Errors, ZuvParserErrorTest, ::testing::ValuesIn(kParseErrors));

} // namespace
