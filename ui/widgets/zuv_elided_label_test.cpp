/*
 * Puts labels into real windows and checks what they show, how high they stand and, for a
 * selection, which pixels they paint. Expected sizes come from the label's own font metrics, not
 * fixed numbers, so they hold for whatever font is in use. The tests of wrapping share Column,
 * with its limit of three lines; the others build a label with the default single line. Heights
 * are waited for, as the layout may settle after the window is shown.
 */
#include "ui/widgets/zuv_elided_label.h"

#include "testing/zuv_test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Holds no line feed, so each one found in shownText() comes from wrapping.
const QString kLong = QStringLiteral("Preuzimanje nije potpuno. Sačuvani podaci ostaju dostupni. "
                                     "Zbirne evidencije: server nije odgovorio na vreme, pokušajte ponovo kasnije. "
                                     "Evidencija ulaznog PDV-a: lista nije preuzeta sa SEF-a.");

// A label of at most three lines in a column of the given width, under a stretch.
struct Column
{
    QWidget window;
    ZuvElidedLabel* label = nullptr;

    explicit Column(const QString& text)
    {
        auto* column = new QVBoxLayout(&window);
        // Created without a parent; addWidget() passes it to the window, which deletes it.
        label = new ZuvElidedLabel(text);
        label->setMaximumLines(3);
        column->addWidget(label);
        // The stretch takes the spare height, so the label stands only as high as it asks and its
        // height can be compared with a number of lines.
        column->addStretch(1);
    }
    void showAt(int width)
    {
        window.resize(width, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Runs the layout at once instead of leaving it to a later event.
        window.layout()->activate();
    }
};

TEST(ElidedLabel, aLongTextTakesThreeLinesAndEndsInAnEllipsis)
{
    Column c(kLong);
    c.showAt(260);
    const int line = c.label->fontMetrics().lineSpacing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.label->height() == 3 * line; }, 30000)) << c.label->height();
    const QStringList lines = c.label->shownText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    // Wrapped lines and the elided last one alike must stay within the label's width.
    for (const QString& l : lines)
        EXPECT_LE(c.label->fontMetrics().horizontalAdvance(l), c.label->contentsRect().width()) << l.toStdString();
    EXPECT_TRUE(c.label->isCut());
    EXPECT_EQ(c.label->toolTip(), kLong);
    EXPECT_EQ(c.label->text(), kLong);
    test::saveScreenshot(&c.window, QStringLiteral("elided_label_three_lines"));
}

TEST(ElidedLabel, aShortTextTakesOneLineAndNeedsNoTooltip)
{
    Column c(QStringLiteral("Lista ulaznih računa je preuzeta."));
    c.showAt(400);
    const int line = c.label->fontMetrics().lineSpacing();
    // Three lines are allowed but one is taken: the limit is a ceiling, not a fixed height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.label->height() == line; }, 30000)) << c.label->height();
    EXPECT_EQ(c.label->shownText(), QStringLiteral("Lista ulaznih računa je preuzeta."));
    EXPECT_FALSE(c.label->isCut());
    EXPECT_TRUE(c.label->toolTip().isEmpty());
}

// Four paragraphs meet a limit of three. The third is short enough for its line, so its ellipsis
// stands for the fourth paragraph and not for a lack of width.
TEST(ElidedLabel, lineFeedsBeyondTheLimitAreCutAndANewTextFollows)
{
    Column c(QStringLiteral("prvi\ndrugi\ntreći\ncetvrti"));
    c.showAt(400);
    const int line = c.label->fontMetrics().lineSpacing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.label->height() == 3 * line; }, 30000));
    const QStringList lines = c.label->shownText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("prvi"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("tre")) && lines[2].endsWith(QChar(0x2026))) << lines[2].toStdString();
    EXPECT_TRUE(c.label->isCut());

    // The same label is used again, so its height has to shrink from three lines to one and the
    // old tooltip has to go.
    c.label->setText(QStringLiteral("kratko"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.label->height() == line; }, 30000)) << "the height follows the new text";
    EXPECT_FALSE(c.label->isCut());
    EXPECT_TRUE(c.label->toolTip().isEmpty());
}

// The limit is never set here, which tests the default and the path that elides without wrapping.
TEST(ElidedLabel, oneLineStaysOneLine)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = new ZuvElidedLabel(kLong);
    column->addWidget(label);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(label->shownText().contains(QLatin1Char('\n')));
    EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(label->isCut());
}

// A selectable line is selected by dragging the mouse over it, and the selection shows: the
// dragged characters on the highlight, in its text colour, and nothing marked before them. A
// drag running past the cut marks the ellipsis that stands for the rest.
TEST(ElidedLabel, aDraggedSelectionIsPaintedWholeOrCut)
{
    const QString path = QStringLiteral("/home/knjigovodja/eracun/ulazne-fakture/2026/UF-2.xml");
    struct Case
    {
        const char* name;
        int width;
        bool pastTheEnd;
    };
    const Case cases[] = {{"whole", 600, false}, {"cut", 220, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* label = new ZuvElidedLabel(path);
        // Without this flag the label would not let the mouse select its text.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Colours set by hand give the pixel checks exact values to look for, whatever palette the
        // platform has.
        QPalette colours = label->palette();
        colours.setColor(QPalette::Highlight, QColor(0x6A, 0x1B, 0x9A));
        colours.setColor(QPalette::HighlightedText, QColor(0xFF, 0xF1, 0x76));
        label->setPalette(colours);
        column->addWidget(label);
        column->addStretch(1);
        window.resize(c.width, 80);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // pastTheEnd is also the expected cut state. Stopping here if the font makes the path fit
        // 220 or overflow 600 keeps the later checks from testing the wrong case.
        ASSERT_EQ(label->isCut(), c.pastTheEnd);

        const QFontMetrics metrics(label->font());
        const int left = label->contentsRect().left();
        const int y = label->height() / 2;
        // "/home/" is 6 characters, so the drag starts before "knjigovodja"; its 11 letters end at
        // 17, where the uncut case lets go. The cut case goes on 40 pixels past the label's right
        // edge.
        const QPoint from(left + metrics.horizontalAdvance(path.left(6)), y);
        const QPoint to = c.pastTheEnd ? QPoint(label->width() + 40, y) : QPoint(left + metrics.horizontalAdvance(path.left(17)), y);
        QTest::mousePress(label, Qt::LeftButton, {}, from);
        // The left button is given as held, which makes this move a drag; the move itself presses
        // nothing, hence NoButton.
        QMouseEvent drag(QEvent::MouseMove, QPointF(to), QPointF(label->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &drag);
        QTest::mouseRelease(label, Qt::LeftButton, {}, to);
        ASSERT_TRUE(label->hasSelectedText());
        EXPECT_EQ(label->selectionStart(), 6);
        if (c.pastTheEnd) {
            // On into the characters the cut hides.
            EXPECT_TRUE(path.mid(6).startsWith(label->selectedText()));
            // The shown text less its ellipsis is what was kept of the path; a selection ending
            // beyond that reaches hidden characters, the case in which the ellipsis is marked.
            EXPECT_GT(6 + label->selectedText().size(), label->shownText().size() - 1);
        } else
            EXPECT_EQ(label->selectedText(), path.mid(6, 11));

        const QImage shown = label->grab().toImage();
        const QColor highlight = colours.color(QPalette::Highlight);
        // Sampling just inside both ends keeps rounding at the mark's edges out of the result.
        const int markedLeft = from.x() + 1;
        const int markedRight = c.pastTheEnd ? left + metrics.horizontalAdvance(label->shownText()) - 2 : to.x() - 1;
        // The row is one pixel below the top of the centred line: for a label 20 high and a font
        // height of 16, row 1 + 4 / 2 = 3. The fill is looked for there rather than in the middle
        // of the letters.
        EXPECT_EQ(shown.pixelColor(markedLeft, 1 + (label->height() - metrics.height()) / 2), highlight);
        EXPECT_EQ(shown.pixelColor(markedRight, 1 + (label->height() - metrics.height()) / 2), highlight);
        // Where a letter's strokes fall depends on the font, so the text colour is sought across
        // the whole marked stretch and not at one point.
        EXPECT_TRUE(test::paintedSomewhere(shown, QRect(markedLeft, 0, markedRight - markedLeft, label->height()),
                                           colours.color(QPalette::HighlightedText)));
        EXPECT_FALSE(test::paintedSomewhere(shown, QRect(0, 0, from.x() - 1, label->height()), highlight)) << "nothing before it";
        test::saveScreenshot(&window, QStringLiteral("elided_label_selection_") + QString::fromLatin1(c.name));
    }
}

} // namespace
} // namespace zuv
