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

// A program of `count` numbered assignments, one a line.
QString numberedProgram(int count)
{
    QStringList program;
    for (int n = 1; n <= count; ++n)
        program.append(QStringLiteral("x%1 := %1").arg(n));
    return program.join(u'\n');
}

// The one dialog over the bench's window once its field named `field` has the keyboard, or null.
ZuvConfirmDialog* dialogFocusedOn(FindBench& bench, QStringView field)
{
    if (!waitFor([field] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == field; }))
        return nullptr;
    return questionsOver(&bench.window).value(0);
}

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

// "Zameni sve" counts what it replaces: one after another from the start, so that an occurrence
// that overlaps the one before is neither replaced nor counted.
TEST(ReportEditorFind, ReplaceAllCountsTheOccurrencesItReplaces)
{
    const struct
    {
        const char* text;
        const char* query;
        const char* with;
        int count;
        const char* after;
    } cases[] = {
        {"aaa", "aa", "b", 1, "ba"},
        {"aaaa\naa", "aa", "b", 3, "bb\nb"},
        {"IF IF", "if", "if x", 2, "if x if x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FindBench bench(QString::fromLatin1(c.text));
        EXPECT_EQ(bench.find.replaceAll(QString::fromLatin1(c.query), QString::fromLatin1(c.with)), c.count);
        EXPECT_EQ(bench.lines.text(), QString::fromLatin1(c.after));
    }
}

// Going to a line moves the view only when the line is out of it, and then by the least amount.
TEST(ReportEditorFind, GoingToALineInViewLeavesTheViewWhereItIs)
{
    FindBench bench(numberedProgram(120));
    QScrollBar* bar = bench.code->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0; }));
    bench.find.goToLine(60);
    ASSERT_EQ(bench.code->textCursor().blockNumber(), 59);
    const int shown = bar->value();
    const QRect row = bench.code->cursorRect();
    EXPECT_GE(row.bottom(), bench.code->viewport()->height() - row.height() * 2) << "brought up to the bottom edge, not centred";
    bench.find.goToLine(58);
    EXPECT_EQ(bench.code->textCursor().blockNumber(), 57);
    EXPECT_EQ(bar->value(), shown) << "a line in view does not move the view";
    bench.find.goToLine(1);
    EXPECT_EQ(bar->value(), 0);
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

// "Pronađi i zameni" as the user meets it, narrow and wide: its fields, the letter-case box ticked,
// the buttons in their order left to right; on a file that may only be viewed the replacing
// buttons are off.
TEST(ReportEditorFind, TheReplaceDialogShowsItsFieldsAndButtonsInOrder)
{
    for (const int width : {640, 1000}) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(width);
            SCOPED_TRACE(readOnly);
            FindBench bench(QStringLiteral("IF x\nENDIF"));
            bench.window.resize(width, 500);
            bench.code->setReadOnly(readOnly);
            bench.find.openFind(true);
            ZuvConfirmDialog* dialog = dialogFocusedOn(bench, u"findText");
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(textsOf(dialog).contains(u"Pronađi i zameni"));
            EXPECT_TRUE(textsOf(dialog).contains(u"Zameni sa"));
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("findIgnoreCase"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QStringLiteral("Ne pravi razliku između malih i velikih slova"));
            EXPECT_TRUE(box->isChecked());
            QList<QPushButton*> buttons;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible() && !b->text().isEmpty())
                    buttons.append(b);
            std::sort(buttons.begin(), buttons.end(), [dialog](QPushButton* a, QPushButton* b) {
                const QPoint pa = a->mapTo(dialog, QPoint()), pb = b->mapTo(dialog, QPoint());
                return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
            });
            QStringList order;
            for (QPushButton* b : buttons) {
                order.append(b->text());
                // Every button whole inside the dialog.
                EXPECT_TRUE(dialog->rect().contains(QRect(b->mapTo(dialog, QPoint()), b->size()))) << b->text().toStdString();
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
            }
            EXPECT_EQ(order, (QStringList{"Zatvori", "Zameni sve", "Zameni / dalje", "Pronađi sledeće"}));
            EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("findReplaceAll"))->isEnabled(), !readOnly);
            EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("findReplaceNext"))->isEnabled(), !readOnly);
            EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("findNext"))->isEnabled());
            if (!readOnly)
                saveScreenshot(&bench.window, QStringLiteral("report_editor_find_replace_%1").arg(width));
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitFor([&bench] { return questionsOver(&bench.window).isEmpty(); }));
        }
    }
}

// "Skok na liniju" for a file of 120 lines says "1 – 120" under its field; 121 and 0 leave it open
// as it is.
TEST(ReportEditorFind, TheGoToDialogNamesTheLinesAndKeepsANumberOutsideThem)
{
    for (const int width : {640, 1000}) {
        SCOPED_TRACE(width);
        FindBench bench(numberedProgram(120));
        bench.window.resize(width, 500);
        bench.find.openGoToLine();
        ZuvConfirmDialog* dialog = dialogFocusedOn(bench, u"goToLine");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(textsOf(dialog).contains(u"Skok na liniju"));
        EXPECT_TRUE(textsOf(dialog).contains(u"Broj linije"));
        auto* hint = dialog->findChild<QLabel*>(QStringLiteral("goToLineLine"));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), QStringLiteral("1 – 120"));
        EXPECT_TRUE(hint->isVisible());
        saveScreenshot(&bench.window, QStringLiteral("report_editor_go_to_line_%1").arg(width));
        for (const char* typed : {"121", "0", "x"}) {
            auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(field, nullptr);
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(typed));
            press(Qt::Key_Return);
            EXPECT_EQ(questionsOver(&bench.window).size(), 1) << typed;
            EXPECT_EQ(bench.code->textCursor().blockNumber(), 0) << typed;
        }
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&bench] { return questionsOver(&bench.window).isEmpty(); }));
    }
}

} // namespace
} // namespace zuv
