// The code view's line model: its key table, structural edits and line history, headless.

#include "reports/editor/zuv_editor_lines.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using K = ZuvLineKey;
using A = ZuvLineKeyAction;

// The key table answers twice, by its return value and by the flag it takes by reference, so each
// row states both. Many rows differ from a neighbour in a single field, which shows the rule that
// decided.
TEST(EditorLines, KeyTableFirstRuleThatAppliesDecides)
{
    struct Case
    {
        const char* what;
        // Filled in the order key, press, repeat, ctrl: {K::F, true, false, true} is Ctrl+F
        // pressed once, {K::Enter, false} is a release.
        ZuvLineKey key;
        ZuvLineKeyState state;
        bool verticalBefore;
        A action;
        bool verticalAfter;
    };
    // Caret at column 3 of 5, on a line neither first nor last: Backspace and Delete have no line
    // to join until a copy moves the caret to 0 or 5.
    const ZuvLineKeyState cmd{.extension = QStringLiteral("CMD"), .column = 3, .lineLength = 5};
    ZuvLineKeyState dialog = cmd;
    dialog.dialogOver = true;
    ZuvLineKeyState busy = cmd;
    busy.busy = true;
    ZuvLineKeyState readOnly = cmd;
    readOnly.readOnly = true;
    ZuvLineKeyState izv = cmd;
    izv.extension = QStringLiteral("IZV");
    ZuvLineKeyState atStart = cmd;
    atStart.column = 0;
    ZuvLineKeyState firstAtStart = atStart;
    firstAtStart.firstLine = true;
    ZuvLineKeyState atEnd = cmd;
    atEnd.column = 5;
    ZuvLineKeyState lastAtEnd = atEnd;
    lastAtEnd.lastLine = true;
    // Column 0 below the first line would ask for JoinPrevious, so here the selection alone leaves
    // Backspace to the text field.
    ZuvLineKeyState selected = atStart;
    selected.collapsedCaret = false;
    // Contrasts to keep when rules are reordered: a held Enter leaves the flag set, while a fresh
    // K::Other clears it; busy stops Up and Enter but not F7; read-only stops Tab but not Ctrl+S
    // or Esc.
    const Case cases[] = {
        {"dialog over the editor", {K::Up}, dialog, false, A::Ignored, false},
        {"a release", {K::Enter, false}, cmd, false, A::Ignored, false},
        {"up", {K::Up}, cmd, false, A::LineUp, true},
        {"down repeated", {K::Down, true, true}, cmd, false, A::LineDown, true},
        {"up while busy falls through", {K::Up}, busy, false, A::Ignored, false},
        {"other key repeated", {K::Enter, true, true}, cmd, true, A::Ignored, true},
        {"right after up", {K::Right}, cmd, true, A::CaretToLineStart, false},
        {"left after up", {K::Left}, cmd, true, A::CaretToLineStart, false},
        {"right alone", {K::Right}, cmd, false, A::Ignored, false},
        {"any key clears the flag", {K::Other}, cmd, true, A::Ignored, false},
        {"ctrl F", {K::F, true, false, true}, cmd, false, A::Find, false},
        {"ctrl H", {K::H, true, false, true}, cmd, false, A::Replace, false},
        {"ctrl L", {K::L, true, false, true}, cmd, false, A::GoToLine, false},
        {"ctrl G", {K::G, true, false, true}, cmd, false, A::GoToLine, false},
        {"ctrl S read-only", {K::S, true, false, true}, readOnly, false, A::Save, false},
        {"ctrl Z", {K::Z, true, false, true}, cmd, false, A::Undo, false},
        {"ctrl Y", {K::Y, true, false, true}, cmd, false, A::Redo, false},
        {"F without ctrl", {K::F}, cmd, false, A::Ignored, false},
        {"F5 in CMD", {K::F5}, cmd, false, A::Run, false},
        {"F5 in IZV", {K::F5}, izv, false, A::Ignored, false},
        {"F7 busy", {K::F7}, busy, false, A::Check, false},
        {"F9", {K::F9, true, false, true}, cmd, false, A::ToggleBreakpoint, false},
        {"Esc", {K::Esc}, readOnly, false, A::CloseFile, false},
        {"Tab", {K::Tab}, cmd, false, A::Indent, false},
        {"Tab read-only", {K::Tab}, readOnly, false, A::Ignored, false},
        {"Enter busy", {K::Enter}, busy, false, A::Ignored, false},
        {"Enter", {K::Enter}, cmd, false, A::Split, false},
        {"Backspace at 0", {K::Backspace}, atStart, false, A::JoinPrevious, false},
        {"Backspace at 0 of the first line", {K::Backspace}, firstAtStart, false, A::Ignored, false},
        {"Backspace over a selection", {K::Backspace}, selected, false, A::Ignored, false},
        {"Backspace inside", {K::Backspace}, cmd, false, A::Ignored, false},
        {"Delete at the end", {K::Delete}, atEnd, false, A::JoinNext, false},
        {"Delete at the end of the last line", {K::Delete}, lastAtEnd, false, A::Ignored, false},
        {"Delete repeated", {K::Delete, true, true}, atEnd, false, A::Ignored, false},
    };
    for (const Case& c : cases) {
        // The table writes to the flag, so it gets a copy of the row's value. The action check
        // must come first: it makes the call whose effect on the flag the next check reads.
        bool vertical = c.verticalBefore;
        EXPECT_EQ(zuvLineKeyAction(c.key, c.state, vertical), c.action) << c.what;
        EXPECT_EQ(vertical, c.verticalAfter) << c.what;
    }
}

TEST(EditorLines, EnterIndentsAfterABlockOpenerExceptInIzv)
{
    struct Case
    {
        const char* line;
        const char* extension;
        QStringList after;
        int column;
    };
    // Three blanks before IF plus three for the block give column 6. ELSEIF keeps its two and adds
    // none, and lower-case "do while" opens a block too. The IZV row expects an empty new line,
    // without even the blanks of the line above. In the FRP row the tab counts as one column, 1 +
    // 3 = 4, and the CR stays on the upper line.
    const Case cases[] = {
        {"   IF x > 1", "CMD", {"   IF x > 1", "      "}, 6},
        {"   IF x > 1", "IZV", {"   IF x > 1", ""}, 0},
        {"  ELSEIF y", "CMD", {"  ELSEIF y", "  "}, 2},
        {"do while .t.", "CMD", {"do while .t.", "   "}, 3},
        {"\t<FOR> i\r", "FRP", {"\t<FOR> i\r", "\t   "}, 4},
        {"x := 1", "CMD", {"x := 1", ""}, 0},
    };
    for (const Case& c : cases) {
        ZuvEditorLines lines;
        lines.setText(QString::fromUtf8(c.line));
        // With -1 for both ends the break falls at the end of the line: the expected lists keep
        // the whole upper line, a trailing CR included.
        EXPECT_EQ(lines.split(0, -1, -1, QString::fromUtf8(c.extension)), c.column) << c.line;
        EXPECT_EQ(lines.lines(), c.after) << c.line;
        EXPECT_EQ(lines.activeLine(), 1);
    }
    ZuvEditorLines lines;
    lines.setText(QStringLiteral("abcdef"));
    // The selection [2, 4) covers "cd", which the break replaces.
    lines.split(0, 2, 4, QStringLiteral("CMD"));
    EXPECT_EQ(lines.lines(), (QStringList{"ab", "ef"}));
}

// One model runs through the whole test, so each step starts from the text and history the
// previous one left.
TEST(EditorLines, UndoAndRedoRestoreStructuralEdits)
{
    ZuvEditorLines lines;
    lines.setText(QStringLiteral("a\nIF x\nb"));
    EXPECT_FALSE(lines.canUndo());
    lines.split(1, -1, -1, QStringLiteral("CMD"));
    EXPECT_EQ(lines.text(), QStringLiteral("a\nIF x\n   \nb"));
    // Undo and redo both answer 1, the line where the edit begins, not the line the break added
    // below it.
    EXPECT_EQ(lines.undo(), 1);
    EXPECT_EQ(lines.text(), QStringLiteral("a\nIF x\nb"));
    EXPECT_EQ(lines.redo(), 1);
    EXPECT_EQ(lines.text(), QStringLiteral("a\nIF x\n   \nb"));

    EXPECT_EQ(lines.joinWithPrevious(0), std::nullopt);
    EXPECT_EQ(lines.joinWithNext(3), std::nullopt);
    EXPECT_EQ(lines.joinWithPrevious(3), 3);
    EXPECT_EQ(lines.text(), QStringLiteral("a\nIF x\n   b"));
    EXPECT_EQ(lines.joinWithNext(0), 1);
    EXPECT_EQ(lines.text(), QStringLiteral("aIF x\n   b"));
    // Two undos take back the two joins, newest first. The redone split is an older entry and
    // stays, so the text has four lines again.
    lines.undo();
    lines.undo();
    EXPECT_EQ(lines.text(), QStringLiteral("a\nIF x\n   \nb"));
    EXPECT_TRUE(lines.canRedo());
    // A new edit drops the redo entries, since the two undone joins were recorded against a text
    // that no longer exists.
    lines.typed(0, QStringLiteral("ab"));
    EXPECT_FALSE(lines.canRedo());
    EXPECT_TRUE(lines.dirty());
}

TEST(EditorLines, PastedLineBreaksOfEveryKindMakeLines)
{
    ZuvEditorLines lines;
    lines.setText(QStringLiteral("x := [];"));
    const auto caret = lines.replaceSelection(0, 6, 6, QStringLiteral("1,\r\n2,\r3"));
    EXPECT_EQ(lines.lines(), (QStringList{"x := [1,", "2,", "3];"}));
    EXPECT_EQ(caret, std::make_pair(2, 1));
    // The paste is one history entry, so a single undo brings the one line back.
    lines.undo();
    EXPECT_EQ(lines.text(), QStringLiteral("x := [];"));
    // Text without a break stays on its line: three blanks replace "x", the caret stops at column
    // 3, and the blank already before ":=" makes four.
    EXPECT_EQ(lines.replaceSelection(0, 0, 1, QStringLiteral("   ")), std::make_pair(0, 3));
    EXPECT_EQ(lines.text(), QStringLiteral("    := [];"));
}

TEST(EditorLines, HistoryKeepsTheNewest2000AndAWholeReplacementIsOneEntry)
{
    ZuvEditorLines lines;
    lines.setText(QString());
    QString typed;
    // One keystroke more than kHistoryLimit. Each call passes the whole line as it now reads, so
    // the entry that falls out is the step from "" to "x".
    for (int i = 0; i < 2001; ++i)
        lines.typed(0, typed += u'x');
    EXPECT_EQ(lines.undoDepth(), 2000);
    while (lines.undo()) {
    }
    EXPECT_EQ(lines.text(), QStringLiteral("x")); // the first keystroke is gone

    const int revision = lines.historyRevision();
    // The undos above filled the redo stack, so this shows the replacement emptying both stacks
    // before it becomes the one undo entry.
    lines.replaceWholeText(QStringLiteral("a\nb\nc"));
    EXPECT_GT(lines.historyRevision(), revision);
    EXPECT_EQ(lines.undoDepth(), 1);
    EXPECT_FALSE(lines.canRedo());
    lines.undo();
    EXPECT_EQ(lines.text(), QStringLiteral("x"));
    lines.redo();
    EXPECT_EQ(lines.text(), QStringLiteral("a\nb\nc"));

    lines.setText(QStringLiteral("opened"));
    EXPECT_FALSE(lines.canUndo());
    EXPECT_FALSE(lines.canRedo());
    lines.markSaved();
    EXPECT_FALSE(lines.dirty());
}

// The code width follows the longest line (UTF-16 units) × 8.5 + 80, between 900 and 12,000,
// and only when the whole text is set.
TEST(EditorLines, CodeWidthComesFromTheLongestLineWhenTheTextIsSet)
{
    // Worked widths: 96 units give 896, raised to 900; 201 give 1788.5, rounded up to 1789; 99
    // letters and a surrogate pair are 101 units, 938.5, so 939; 1403 give 12005.5, cut to 12000.
    // In the third row the longest line is the middle one.
    const struct
    {
        QString text;
        int width;
    } cases[] = {
        {QString(), 900},
        {QString(96, u'x'), 900},
        {QStringLiteral("a\n") + QString(100, u'x') + QStringLiteral("\nb"), 930},
        {QString(201, u'x'), 1789},
        {QString(99, u'\u0161') + QStringLiteral("\U0001F600"), 939}, // a surrogate pair counts twice
        {QString(1402, u'x'), 11997},
        {QString(1403, u'x'), 12000},
        {QString(5000, u'x'), 12000},
    };
    for (const auto& c : cases) {
        ZuvEditorLines lines;
        lines.setText(c.text);
        EXPECT_EQ(lines.codeWidth(), c.width) << c.text.size();
    }
    ZuvEditorLines lines;
    lines.setText(QStringLiteral("a := 1"));
    // 300 units would ask for 2630, yet the width stays at 900 until replaceWholeText below sets a
    // line of the same length.
    lines.typed(0, QString(300, u'x'));
    lines.split(0, 3, 3, QStringLiteral("CMD"));
    EXPECT_EQ(lines.codeWidth(), 900) << "line edits leave it";
    lines.replaceWholeText(QString(300, u'x'));
    EXPECT_EQ(lines.codeWidth(), 2630);
}

TEST(EditorLines, DirtyWhenTheJoinedLinesDifferFromTheSavedText)
{
    struct Case
    {
        const char* saved;
        const char* now;
    };
    // Same text, a changed line, a line more or less, an empty line at either end, a CR kept in
    // its line, a break moved inside the same characters.
    const Case cases[] = {{"", ""},         {"", "\n"},          {"a", "a"},         {"a\nb", "a\nb"},   {"a\nb", "a\nc"},
                          {"a\nb", "a\nb\n"}, {"a\nb\n", "a\nb"}, {"a\nb", "\na\nb"}, {"a\r\nb", "a\nb"}, {"ab\nc", "a\nbc"},
                          {"abc", "ab"},    {"ab", "abc"},      {"a\n\nb", "a\nb"}};
    for (const Case& c : cases) {
        ZuvEditorLines lines;
        lines.setText(QString::fromUtf8(c.saved));
        lines.markSaved();
        EXPECT_FALSE(lines.dirty()) << c.saved;
        // Changes the lines but not the saved text, which is what lets dirty() differ.
        lines.replaceWholeText(QString::fromUtf8(c.now));
        // The expected answer comes from comparing whole texts, so dirty() may work in another way
        // but must agree with that. "ab\nc" against "a\nbc" has equal length and line count, and
        // only the contents tell them apart.
        EXPECT_EQ(lines.dirty(), lines.text() != QString::fromUtf8(c.saved)) << c.saved << " -> " << c.now;
        // Opened as saved in one step: the same lines, nothing to undo, not dirty.
        ZuvEditorLines opened;
        opened.setSavedText(QString::fromUtf8(c.saved));
        EXPECT_EQ(opened.text(), QString::fromUtf8(c.saved));
        EXPECT_FALSE(opened.dirty()) << c.saved;
        EXPECT_FALSE(opened.canUndo());
        opened.replaceWholeText(QString::fromUtf8(c.now));
        EXPECT_EQ(opened.dirty(), lines.dirty()) << c.saved << " -> " << c.now;
    }
}

TEST(EditorLines, CodePointsAndUtf16Offsets)
{
    // Four code points in five UTF-16 units: the emoji takes two, so from there on the unit offset
    // is one ahead.
    const QString text = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("čb");
    struct Case
    {
        qsizetype points, units;
    };
    // Unit 2 is left out because it falls inside the surrogate pair, where no code point begins.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{4, 5}}) {
        EXPECT_EQ(zuvUtf16FromCodePoints(text, c.points), c.units) << c.points;
        EXPECT_EQ(zuvCodePointsFromUtf16(text, c.units), c.points) << c.units;
    }
    // Offsets past the end are held to the end: 5 units, 4 code points.
    EXPECT_EQ(zuvUtf16FromCodePoints(text, 99), text.size());
    EXPECT_EQ(zuvCodePointsFromUtf16(text, 99), 4);
}

} // namespace
} // namespace zuv
