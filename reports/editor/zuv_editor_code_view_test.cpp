#include "reports/editor/zuv_editor_code_view.h"
#include "reports/editor/zuv_editor_gutter.h"

#include "reports/editor/zuv_report_editor_test_support.h"
#include "testing/zuv_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace zuv {
namespace {

constexpr int kRow = ZuvEditorCodeView::kRowHeight;

// The code view with its gutter beside it as the editor places them, on a program of 200 lines.
class CodeView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        code = new ZuvEditorCodeView(&window);
        gutter = new ZuvEditorGutter(code, {[this](int line) { return breakpoints.contains(line); },
                                            [this](int line) {
                                                if (!breakpoints.remove(line))
                                                    breakpoints.insert(line);
                                                gutter->update();
                                            }});
        QStringList lines;
        for (int i = 1; i <= 200; ++i)
            lines << QStringLiteral("nIznos%1 := nIznos%1 + %1").arg(i);
        code->setPlainText(lines.join(u'\n'));
        code->setViewportMargins(ZuvEditorGutter::kWidth, 0, 0, 0);
        window.resize(640, 400);
        code->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect r = code->contentsRect();
        gutter->setGeometry(r.left(), r.top(), ZuvEditorGutter::kWidth, r.height());
        QObject::connect(code, &QPlainTextEdit::updateRequest, gutter, [this] { gutter->update(); });
    }

    QRect caretRectOn(int line, int column = 0) const
    {
        QTextCursor c(code->document()->findBlockByNumber(line));
        c.setPosition(c.block().position() + column);
        return code->cursorRect(c);
    }

    void scrollToRow(int row)
    {
        code->verticalScrollBar()->setValue(row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return code->rowAt(0) == row; }, 5000));
    }

    QImage gutterImage() const
    {
        QImage image(gutter->size(), QImage::Format_ARGB32);
        gutter->render(&image);
        return image;
    }

    QWidget window;
    ZuvEditorCodeView* code = nullptr;
    ZuvEditorGutter* gutter = nullptr;
    QSet<int> breakpoints;
};

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// Pixels that are not the gutter's background in a rectangle of its image.
int inkIn(const QImage& image, const QRect& box)
{
    const QRgb background = image.pixel(image.width() - 2, image.height() - 2);
    int ink = 0;
    for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
        for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x)
            ink += image.pixel(x, y) != background;
    return ink;
}

TEST_F(CodeView, EveryLineStandsInARowOf24FromTheViewsTop)
{
    EXPECT_EQ(code->font().pixelSize(), 14);
    EXPECT_EQ(caretRectOn(0).top(), 0);
    for (int line = 1; line < 12; ++line)
        EXPECT_EQ(caretRectOn(line).top() - caretRectOn(line - 1).top(), kRow) << line;
    // Scrolled by 30 rows the offset is 720 and row 30 stands at the top, the pitch the same.
    scrollToRow(30);
    EXPECT_EQ(code->scrollOffset(), 30 * kRow);
    EXPECT_EQ(caretRectOn(30).top(), 0);
    EXPECT_EQ(caretRectOn(31).top(), kRow);
    for (int row : {29, 30, 35, 40})
        EXPECT_EQ(code->rowTop(row), caretRectOn(row).top()) << row;
    EXPECT_EQ(code->rowAt(0), 30);
    EXPECT_EQ(code->rowAt(kRow - 1), 30);
    EXPECT_EQ(code->rowAt(kRow), 31);
}

TEST_F(CodeView, TheCaretMovesRowByRowAndAPressLowInARowLandsOnItsText)
{
    code->setFocus();
    code->setTextCursor(QTextCursor(code->document()));
    QTest::keyClick(code, Qt::Key_Down);
    QTest::keyClick(code, Qt::Key_Down);
    EXPECT_EQ(code->textCursor().blockNumber(), 2);
    EXPECT_EQ(code->cursorRect().top(), 2 * kRow);
    // A press in the lowest pixels of row 4, beside the third character, below the glyphs: the
    // caret goes there, not to the line's end.
    const int x = caretRectOn(4, 3).left() + 1;
    QTest::mouseClick(code->viewport(), Qt::LeftButton, {}, QPoint(x, code->rowTop(4) + kRow - 2));
    EXPECT_EQ(code->textCursor().blockNumber(), 4);
    EXPECT_EQ(code->textCursor().positionInBlock(), 3);
    EXPECT_EQ(code->cursorAt(QPoint(x, code->rowTop(6) + kRow - 1)).positionInBlock(), 3);
    EXPECT_EQ(code->cursorAt(QPoint(x, code->rowTop(6) + kRow - 1)).blockNumber(), 6);
    // A press below the last line stays on the last line, as the text field always did.
    scrollToRow(code->verticalScrollBar()->maximum());
    QTest::mouseClick(code->viewport(), Qt::LeftButton, {}, QPoint(x, code->viewport()->height() - 2));
    EXPECT_EQ(code->textCursor().blockNumber(), 199);
    // PageDown moves by the rows the view shows.
    code->setTextCursor(QTextCursor(code->document()));
    scrollToRow(0);
    QTest::keyClick(code, Qt::Key_PageDown);
    const int visible = code->viewport()->height() / kRow;
    EXPECT_NEAR(code->textCursor().blockNumber(), visible, 1);
}

// A page is the whole rows shown less one, so the line the caret left stays in sight; Ctrl goes to
// the first or the last line; the caret keeps its column where the line is long enough.
TEST_F(CodeView, PageKeysMoveByTheRowsShownLessOneAndCtrlToTheEnds)
{
    const int page = std::max(code->viewport()->height() / kRow - 1, 1);
    ASSERT_GT(page, 2);
    QTextCursor start(code->document()->findBlockByNumber(3));
    start.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    code->setTextCursor(start);
    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int line;
    };
    const int last = code->document()->blockCount() - 1;
    for (const Step& step : {Step{Qt::Key_PageDown, {}, 3 + page}, Step{Qt::Key_PageDown, {}, 3 + 2 * page},
                             Step{Qt::Key_PageUp, {}, 3 + page}, Step{Qt::Key_PageDown, Qt::ControlModifier, last},
                             Step{Qt::Key_PageUp, Qt::ControlModifier, 0}, Step{Qt::Key_PageUp, {}, 0}}) {
        QTest::keyClick(code, step.key, step.mods);
        EXPECT_EQ(code->textCursor().blockNumber(), step.line) << step.key << " " << int(step.mods);
        const int length = code->textCursor().block().length() - 1;
        EXPECT_EQ(code->textCursor().positionInBlock(), std::min(2, length)) << step.line;
    }
}

TEST_F(CodeView, TheGutterNumbersEachRowAndMarksItsBreakpointWithTheArrow)
{
    breakpoints = {5, 34};
    const QFontMetrics numbers(gutter->font());
    const int right = ZuvEditorGutter::kWidth - 10;
    for (int scrolled : {0, 30}) {
        scrollToRow(scrolled);
        const QImage image = gutterImage();
        // The number of row r ends 10 from the gutter's right edge, within its row.
        for (int row = scrolled; row < scrolled + 8; ++row) {
            const int top = code->rowTop(row);
            const int width = numbers.horizontalAdvance(QString::number(row + 1));
            EXPECT_GT(inkIn(image, QRect(right - width, top, width, kRow)), 0) << row;
            EXPECT_EQ(inkIn(image, QRect(right + 1, top, 9, kRow)), 0) << row;
        }
        // The arrow of line 5 (row 4) or 35 (row 34): centred on the row, nowhere on the rows beside.
        const int marked = scrolled == 0 ? 4 : 33;
        const int middle = code->rowTop(marked) + kRow / 2;
        EXPECT_TRUE(isRed(image.pixel(12, middle))) << scrolled;
        EXPECT_TRUE(isRed(image.pixel(4, middle))) << scrolled;
        EXPECT_TRUE(isRed(image.pixel(11, middle - 7))) << scrolled;
        EXPECT_FALSE(isRed(image.pixel(4, middle - 7))) << scrolled; // the shaft is 10 high, the head 18
        EXPECT_FALSE(isRed(image.pixel(12, middle - kRow))) << scrolled;
        EXPECT_FALSE(isRed(image.pixel(12, middle + kRow))) << scrolled;
        if (scrolled == 0)
            test::saveScreenshot(&window, QStringLiteral("report_editor_code_rows"));
    }
    EXPECT_EQ(ZuvEditorGutter::arrow(12),
              QPolygonF({{2, 7}, {10, 7}, {10, 3}, {19, 12}, {10, 21}, {10, 17}, {2, 17}}));
}

TEST_F(CodeView, APressInTheGutterTogglesTheBreakpointOfItsRow)
{
    struct Case
    {
        int scrolled;
        int yInRow; // from the row's top
        int row;
    };
    for (const Case& c : {Case{0, 0, 4}, Case{0, kRow - 1, 4}, Case{0, 12, 0}, Case{50, 3, 52}}) {
        scrollToRow(c.scrolled);
        const QPoint at(30, code->rowTop(c.row) + c.yInRow);
        EXPECT_EQ(gutter->lineAt(at.y()), c.row + 1);
        QTest::mouseClick(gutter, Qt::LeftButton, {}, at);
        EXPECT_EQ(breakpoints, QSet<int>{c.row + 1}) << c.row;
        QTest::mouseClick(gutter, Qt::LeftButton, {}, at);
        EXPECT_TRUE(breakpoints.isEmpty()) << c.row;
    }
    // Below the last line nothing is marked.
    code->setPlainText(QStringLiteral("a := 1\nb := 2"));
    scrollToRow(0);
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(30, 3 * kRow + 5));
    EXPECT_TRUE(breakpoints.isEmpty());
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(30, kRow + 5));
    EXPECT_EQ(breakpoints, QSet<int>{2});
}

// The editor window over the real server: its code view has the rows, its gutter stands level
// with them, and a press there marks the breakpoint F9 marks.
class ReportEditorCodeRows : public ReportEditorWindow
{
};

TEST_F(ReportEditorCodeRows, TheWindowsGutterMarksTheRowPressedAsF9Does)
{
    write(QStringLiteral("REDOVI74.CMD"), "a := 1\nb := 2\nc := 3\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("REDOVI74.CMD"));
    ASSERT_TRUE(editor);
    auto* code = static_cast<ZuvEditorCodeView*>(editor->code());
    QWidget* gutter = editor->findChild<QWidget*>(QStringLiteral("editorGutter"));
    ASSERT_NE(gutter, nullptr) << textsOf(editor).toStdString();
    EXPECT_EQ(gutter->width(), 60);
    EXPECT_EQ(gutter->mapTo(editor, QPoint(0, 0)).y(), code->viewport()->mapTo(editor, QPoint(0, 0)).y());
    EXPECT_EQ(gutter->mapTo(editor, QPoint(60, 0)).x(), code->viewport()->mapTo(editor, QPoint(0, 0)).x());
    const QTextCursor first(code->document());
    const QTextCursor second(code->document()->findBlockByNumber(1));
    EXPECT_EQ(code->cursorRect(first).top(), 0);
    EXPECT_EQ(code->cursorRect(second).top(), 24);

    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(30, code->rowTop(1) + 20));
    EXPECT_EQ(editor->breakpoints(), QSet<int>{2});
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(30, code->rowTop(6) + 5)); // below the text
    EXPECT_EQ(editor->breakpoints(), QSet<int>{2});
    code->setFocus();
    press(Qt::Key_F9); // the caret's line 1
    EXPECT_EQ(editor->breakpoints(), (QSet<int>{1, 2}));
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(30, code->rowTop(0) + 2));
    QTest::mouseClick(gutter, Qt::LeftButton, {}, QPoint(30, code->rowTop(1) + 2));
    EXPECT_TRUE(editor->breakpoints().isEmpty());
    editor->close();
}

// The numbered gutter is as wide as the last line's number and both scroll bars stand with their
// tracks for a short text and a long one alike, whichever file was open before.
TEST_F(ReportEditorCodeRows, TheGutterAndTheScrollBarFitEachOpenedFile)
{
    QByteArray longProgram;
    for (int i = 0; i < 20000; ++i)
        longProgram += "nIznos := nIznos + " + QByteArray::number(i) + "\n";
    write(QStringLiteral("DUGI72.CMD"), longProgram);
    write(QStringLiteral("KRATKI72.CMD"), "a := 1\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("KRATKI72.CMD"));
    QPlainTextEdit* code = editor->code();
    const auto margin = [code] { return code->viewport()->geometry().left() - code->contentsRect().left(); };
    const int digit = code->fontMetrics().horizontalAdvance(u'9');
    EXPECT_TRUE(code->verticalScrollBar()->isVisible());
    EXPECT_TRUE(code->horizontalScrollBar()->isVisible());
    const int shortMargin = margin();

    menuEntry(editor, QStringLiteral("Otvori…"))->trigger();
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"openOtherName"; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("DUGI72.CMD"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([editor, code] { return !editor->busy() && code->blockCount() == 20001 && code->hasFocus(); }))
        << editor->status()->text().toStdString();
    // The gutter stays 60 wide, "20001" as "2"; the code is set at 14 pixels.
    EXPECT_EQ(margin(), shortMargin);
    EXPECT_EQ(shortMargin, 60);
    EXPECT_LE(5 * digit + 10, 60);
    EXPECT_EQ(code->font().pixelSize(), 14);
    EXPECT_TRUE(code->verticalScrollBar()->isVisible());
    EXPECT_TRUE(code->horizontalScrollBar()->isVisible());
    EXPECT_GT(code->verticalScrollBar()->maximum(), 19000);
    EXPECT_EQ(code->textCursor().blockNumber(), 0);
    EXPECT_EQ(code->textCursor().positionInBlock(), 0);
    EXPECT_EQ(code->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(code->document()->isModified());
    // Every line and character has the format a view of its own gives the same text.
    QPlainTextEdit reference;
    reference.setFont(code->font());
    reference.setPlainText(code->toPlainText());
    ASSERT_EQ(reference.blockCount(), code->blockCount());
    for (QTextBlock mine = code->document()->begin(), theirs = reference.document()->begin(); mine.isValid();
         mine = mine.next(), theirs = theirs.next()) {
        ASSERT_EQ(mine.blockFormat(), theirs.blockFormat()) << mine.blockNumber();
        ASSERT_EQ(mine.charFormat(), theirs.charFormat()) << mine.blockNumber();
        for (QTextBlock::iterator m = mine.begin(), t = theirs.begin(); !m.atEnd() || !t.atEnd(); ++m, ++t) {
            ASSERT_FALSE(m.atEnd() || t.atEnd()) << mine.blockNumber();
            ASSERT_EQ(m.fragment().charFormat(), t.fragment().charFormat()) << mine.blockNumber();
        }
    }
    saveScreenshot(editor, QStringLiteral("report_editor_long_program"));

    auto* row = editor->findChild<QComboBox*>(QStringLiteral("openFiles"));
    ASSERT_TRUE(row);
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Up);
    ASSERT_TRUE(waitFor([code] { return code->toPlainText() == u"a := 1\n"; }));
    EXPECT_EQ(margin(), shortMargin);
    EXPECT_TRUE(code->verticalScrollBar()->isVisible());
    EXPECT_TRUE(code->horizontalScrollBar()->isVisible());
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// Pixels of a box of the image near a colour, as the glyphs of a token are painted in it.
int pixelsNear(const QImage& image, const QRect& box, const QColor& colour)
{
    int near = 0;
    for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
        for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 40;
        }
    return near;
}

// Each kind of token is painted in its colour of the light and of the dark column.
TEST_F(CodeView, KeywordsNumbersStringsAndCommentsArePaintedInTheirColours)
{
    code->setPlainText(QStringLiteral("IF nIznos > 12 // provera\ncIme := 'tekst'\n* stara napomena"));
    struct Token
    {
        int line;
        int from;
        int to;
        int kind;
    };
    const Token tokens[] = {{0, 0, 2, ZuvCodeToken::Keyword}, {0, 12, 14, ZuvCodeToken::Number}, {0, 15, 25, ZuvCodeToken::Comment},
                            {1, 8, 15, ZuvCodeToken::String}, {2, 0, 16, ZuvCodeToken::Comment}};
    ZuvCodeHighlighter colours(code->document());
    for (const bool dark : {false, true}) {
        colours.setDark(dark);
        colours.finish();
        code->viewport()->update();
        settle();
        const QImage drawn = code->viewport()->grab().toImage();
        for (const Token& t : tokens) {
            const QRect from = caretRectOn(t.line, t.from);
            const QRect to = caretRectOn(t.line, t.to);
            const QRect box(from.left() + 1, from.top(), to.left() - from.left() - 1, kRow);
            EXPECT_GT(pixelsNear(drawn, box, zuvCodeColour(t.kind, dark)), 4) << "line " << t.line << " at " << t.from << (dark ? " dark" : " light");
            // The plain text beside it keeps the editor's own colour.
            for (const int other : {ZuvCodeToken::Keyword, ZuvCodeToken::Number, ZuvCodeToken::String, ZuvCodeToken::Comment})
                if (other != t.kind && !(t.kind == ZuvCodeToken::Comment && other == ZuvCodeToken::String))
                    EXPECT_LE(pixelsNear(drawn, box, zuvCodeColour(other, dark)), 2) << "line " << t.line << " at " << t.from;
        }
        if (!dark)
            saveScreenshot(code, QStringLiteral("report_editor_code_colours"));
    }
}

} // namespace
} // namespace zuv
