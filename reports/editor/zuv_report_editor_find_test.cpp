// The editor's find part on its own: a code view over its lines in a plain window, what the part
// asks of the window it works in, and its dialogs by keys.

#include "reports/editor/zuv_report_editor_find.h"
#include "reports/editor/zuv_report_editor_test_support.h"

namespace zuv {
namespace {

using namespace zuv::test;

// A shown window with a code view over lines, handed to the find part as the editor hands them;
// what the part asks of the window is counted.
struct FindBench
{
    explicit FindBench(const QString& text)
    {
        lines.setText(text);
        code->setPlainText(text);
        window.resize(700, 450);
        window.show();
        window.activateWindow();
    }

    QWidget window;
    QPlainTextEdit* code = new QPlainTextEdit(&window);
    ZuvEditorLines lines;
    ZuvReportEditorState state;
    int codeViewAsked = 0;
    QList<int> shownLines;
    int titles = 0;
    ZuvReportEditorFind find{&window, code, lines, state,
                             ZuvEditorFindCalls{[this] { ++codeViewAsked; },
                                                [this](int line, int) {
                                                    shownLines.append(line);
                                                    code->setPlainText(lines.text());
                                                },
                                                [this] { ++titles; }}};
};

TEST(ReportEditorFind, NextHitIsSelectedFromTheCaretOnAndFromTheTopOnceMore)
{
    FindBench bench(QStringLiteral("IF x\nendif\nif y"));
    struct Step
    {
        const char* query;
        bool found;
        int line;
        const char* selected;
    };
    const Step steps[] = {
        {"if", true, 0, "IF"}, {"if", true, 1, "if"}, {"if", true, 2, "if"},
        {"if", true, 0, "IF"}, // from the top once more
        {"nema", false, 0, "IF"}, // nothing found: the selection stays
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.query);
        EXPECT_EQ(bench.find.find(QString::fromLatin1(step.query)), step.found);
        EXPECT_EQ(bench.code->textCursor().blockNumber(), step.line);
        EXPECT_EQ(bench.code->textCursor().selectedText(), QString::fromLatin1(step.selected));
        EXPECT_EQ(bench.lines.activeLine(), step.line);
    }
    EXPECT_EQ(bench.codeViewAsked, 5) << "every search asks for the code view first";

    bench.find.goToLine(3);
    EXPECT_EQ(bench.code->textCursor().blockNumber(), 2);
    EXPECT_FALSE(bench.code->textCursor().hasSelection());
    EXPECT_TRUE(waitFor([&bench] { return bench.code->hasFocus(); })) << "the keyboard in the code";
    bench.find.goToLine(4); // beyond the text: the caret stays
    EXPECT_EQ(bench.code->textCursor().blockNumber(), 2);
}

TEST(ReportEditorFind, ReplaceAllGoesIntoTheLinesAndTheWindowShowsThemOnce)
{
    FindBench bench(QStringLiteral("a := A\nb := a"));
    EXPECT_EQ(bench.find.replaceAll(QStringLiteral("a"), QStringLiteral("cc")), 3) << "letters of either case, by default";
    EXPECT_EQ(bench.lines.text(), QStringLiteral("cc := cc\nb := cc"));
    EXPECT_EQ(bench.code->toPlainText(), bench.lines.text());
    EXPECT_EQ(bench.shownLines.size(), 1);
    EXPECT_EQ(bench.titles, 1);

    // Nothing to replace, or a file that may only be viewed: the text and the window stay as they are.
    EXPECT_EQ(bench.find.replaceAll(QStringLiteral("zz"), QStringLiteral("y")), 0);
    EXPECT_EQ(bench.find.replaceAll(QString(), QStringLiteral("y")), 0);
    bench.code->setReadOnly(true);
    EXPECT_EQ(bench.find.replaceAll(QStringLiteral("cc"), QStringLiteral("d")), 0);
    EXPECT_EQ(bench.lines.text(), QStringLiteral("cc := cc\nb := cc"));
    EXPECT_EQ(bench.shownLines.size(), 1);
    EXPECT_EQ(bench.titles, 1);
}

// The dialogs lie over the window they were given and mark it as covered while they are open; a
// request under way keeps them shut; Esc gives the keyboard back to the code.
TEST(ReportEditorFind, DialogsCoverTheWindowAndGiveTheKeyboardBack)
{
    FindBench bench(QStringLiteral("x := 1\ny := x\nz := y"));
    bench.state.busy = true;
    bench.find.openFind(false);
    bench.find.openGoToLine();
    EXPECT_TRUE(questionsOver(&bench.window).isEmpty());
    EXPECT_FALSE(bench.state.dialogOver);
    bench.state.busy = false;

    bench.find.openFind(false);
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"findText"; }));
    EXPECT_TRUE(bench.state.dialogOver);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&bench] { return bench.code->textCursor().selectedText() == u"y"; }));
    EXPECT_EQ(bench.code->textCursor().blockNumber(), 1);
    bench.find.openFind(true); // one find dialog at a time
    ASSERT_EQ(questionsOver(&bench.window).size(), 1);
    ZuvConfirmDialog* dialog = questionsOver(&bench.window).value(0);
    EXPECT_TRUE(textsOf(dialog).contains(u"Pronađi")) << textsOf(dialog).toStdString();
    auto* what = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(what, nullptr);
    what->selectAll();
    QTest::keyClicks(what, QStringLiteral("nema"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([dialog] { return textsOf(dialog).contains(u"Tekst nije pronađen."); }));
    EXPECT_EQ(bench.code->textCursor().selectedText(), QStringLiteral("y")) << "the last hit stays selected";
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&bench] { return questionsOver(&bench.window).isEmpty() && bench.code->hasFocus(); }));
    EXPECT_FALSE(bench.state.dialogOver);
    EXPECT_FALSE(bench.code->textCursor().hasSelection()) << "the caret at the start of what was found";
    EXPECT_EQ(bench.code->textCursor().positionInBlock(), 0);

    bench.find.openGoToLine();
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"goToLine"; }));
    EXPECT_TRUE(bench.state.dialogOver);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&bench] { return questionsOver(&bench.window).isEmpty() && bench.code->hasFocus(); }));
    EXPECT_FALSE(bench.state.dialogOver);
    EXPECT_EQ(bench.code->textCursor().blockNumber(), 2);
}

} // namespace
} // namespace zuv
