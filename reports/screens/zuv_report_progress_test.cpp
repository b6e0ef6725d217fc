/*
 * Drives the progress panel, the file name header, the menu list with its search for the next
 * entry, and the report context helpers through their public functions. The widget tests place a
 * widget in a shown window, let it settle and then read its state or the pixels of a grabbed
 * image. Many steps build on what the previous ones left behind, such as the last handle, the
 * hover flag or a signal count, so their order within a test matters. Screenshots are saved on the
 * way, but no expectation depends on them.
 */
#include "reports/screens/zuv_report_menu_list.h"
#include "reports/screens/zuv_report_progress.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QLabel>
#include <QTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Builds a visible progress map. Without a column count the key is left out instead of being set
// to zero, since setProgress falls back to 60 just for a missing key. The keys are spelled out
// here and must agree with the constants the panel reads.
QVariantMap window(const QVariant& handle, const QStringList& lines, std::optional<int> columns = std::nullopt)
{
    QVariantMap p{{QStringLiteral("visible"), true}, {QStringLiteral("revision"), 1}, {QStringLiteral("handle"), handle},
                  {QStringLiteral("rows"), lines.size()}, {QStringLiteral("lines"), lines}};
    if (columns)
        p.insert(QStringLiteral("columns"), *columns);
    return p;
}

TEST(ReportProgress, ShowsTheRunsMessageWindowOrThePreparingText)
{
    auto top = shownWindow();
    // The parent window owns the panel and deletes it with itself, so the plain new has no
    // matching delete.
    auto* progress = new ZuvReportProgress(top.get());
    progress->resize(700, 400);
    progress->show();
    settle();
    EXPECT_EQ(progress->statusText(), QStringLiteral("Obrada je u toku…"));
    // Beside the line, the framework's small busy circle (18 × 18), turning while shown.
    auto* busy = progress->findChild<ZuvBusyIndicator*>(QStringLiteral("reportProgressBusy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->shape(), ZuvBusyIndicator::Shape::Circle);
    EXPECT_EQ(busy->size(), QSize(18, 18));
    ASSERT_TRUE(QTest::qWaitFor([&] { return busy->isVisible() && busy->isAnimating(); }));
    const QImage first = busy->grab().toImage();
    // Grabs again until the picture differs from the first, because one later grab could still
    // catch the same frame of the animation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return busy->grab().toImage() != first; })) << "the circle turns";
    EXPECT_FALSE(progress->boxShown());
    EXPECT_EQ(progress->placeholderText(), QStringLiteral("Priprema izveštaja…"));
    // No handle is stored by this call: a map that is not visible returns early, so the next one
    // is still the first window the panel knows.
    progress->setProgress(QVariantMap{{QStringLiteral("visible"), false}, {QStringLiteral("revision"), 3}});
    EXPECT_FALSE(progress->boxShown()) << "a closed window shows the preparing text";

    progress->setProgress(QVariantMap{{QStringLiteral("visible"), true}, {QStringLiteral("revision"), 1}});
    EXPECT_TRUE(progress->boxShown());
    EXPECT_EQ(progress->progressText(), QString()) << "no lines: an empty box";
    // 60 * 9 + 24 = 564. The text area's parent is the box, so the qMax repeats the choice
    // applyWidth makes.
    EXPECT_EQ(progress->textWidth(), qMax(564, progress->textArea()->parentWidget()->width())) << "60 columns when missing";

    progress->setProgress(window(7, {QStringLiteral("Obrada naloga 10"), QStringLiteral("Stavka 3 od 120")}, 100));
    EXPECT_EQ(progress->progressText(), QStringLiteral("Obrada naloga 10\nStavka 3 od 120"));
    // 100 * 9 + 24 = 924. A lower bound is enough, as a wider box would raise the width.
    EXPECT_GE(progress->textWidth(), 924);
    // The lines stand 1.35 of the 14-pixel font apart, as drawn.
    settle();
    const QTextCursor firstLine(progress->textArea()->document()->findBlockByNumber(0));
    const QTextCursor secondLine(progress->textArea()->document()->findBlockByNumber(1));
    // The cursor rectangles hold whole pixels while the line height is 18.9, so the distance may
    // be off by up to one.
    EXPECT_NEAR(progress->textArea()->cursorRect(secondLine).top() - progress->textArea()->cursorRect(firstLine).top(), 14 * 1.35, 1.0);
    // The area is as wide as 100 columns need, with room to scroll beside the box.
    EXPECT_GE(progress->textArea()->horizontalScrollBar()->maximum(), 924 - progress->textArea()->viewport()->width());
    // A line longer than the window's columns stays one line and scrolls sideways.
    progress->setProgress(window(8, {QString(120, QLatin1Char('x'))}, 10));
    settle();
    // Ten columns ask for just 10 * 9 + 24 = 114 pixels, so here the box decides the width. The
    // line count comes from the laid-out block, and one line proves that the 120 characters were
    // not wrapped.
    EXPECT_EQ(progress->textArea()->document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_GT(progress->textArea()->horizontalScrollBar()->maximum(), 0);
    // Handle 7 follows handle 8 here, so it counts as another window and starts from the top left
    // again.
    progress->setProgress(window(7, {QStringLiteral("Obrada naloga 10"), QStringLiteral("Stavka 3 od 120")}, 100));
    settle();
    EXPECT_EQ(progress->textArea()->wordWrapMode(), QTextOption::NoWrap);
    EXPECT_EQ(progress->textArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    saveScreenshot(progress, QStringLiteral("report_progress"));
}

TEST(ReportProgress, SameWindowKeepsItsScrollingAnotherStartsAtTheTop)
{
    auto top = shownWindow();
    auto* progress = new ZuvReportProgress(top.get());
    progress->resize(500, 260);
    progress->show();
    settle();
    QStringList lines;
    // 80 lines of 18.9 pixels make about 1512 pixels in a panel 260 high, and 160 columns make
    // 1464 in one 500 wide, so both bars have a range to move in.
    for (int i = 0; i < 80; ++i)
        lines.append(QStringLiteral("Red %1 ").arg(i) + QString(150, QLatin1Char('x')));
    progress->setProgress(window(1, lines, 160));
    settle();
    QScrollBar* v = progress->textArea()->verticalScrollBar();
    QScrollBar* h = progress->textArea()->horizontalScrollBar();
    ASSERT_GT(v->maximum(), 10);
    ASSERT_GT(h->maximum(), 10) << "long lines scroll sideways";
    // Two different positions, neither of them zero, so that a reset or a swap of the two bars
    // would show.
    v->setValue(10);
    h->setValue(40);
    lines.append(QStringLiteral("Još jedan red"));
    // The handle is the same but the text has grown by a line, so the whole document is replaced
    // and the positions survive just because setProgress puts them back. It does so before
    // returning, which is why nothing settles in between.
    progress->setProgress(window(1, lines, 160));
    EXPECT_EQ(v->value(), 10);
    EXPECT_EQ(h->value(), 40);
    // The lines and columns are unchanged, so the new handle alone accounts for the jump to the
    // start.
    progress->setProgress(window(2, lines, 160));
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(h->value(), 0);
}

// The message window's box is seen with its rounded outline whole: one pixel in from each of its
// corners the window's ground shows, neither the box's own ground nor a scroll bar.
TEST(ReportProgress, TheBoxShowsItsRoundedCornersWhole)
{
    auto top = shownWindow(QSize(640, 480));
    // A dark ground, far from the light outline and from a light box ground, so that a pixel's red
    // value tells which of them is seen.
    const QColor ground(0x20, 0x60, 0x30);
    QPalette palette = top->palette();
    palette.setColor(QPalette::Window, ground);
    top->setPalette(palette);
    top->setAutoFillBackground(true);
    auto* progress = new ZuvReportProgress(top.get());
    progress->resize(600, 300);
    progress->show();
    progress->setProgress(window(1, {QStringLiteral("Obrada naloga 10")}, 60));
    settle();
    QWidget* box = progress->textArea()->parentWidget();
    ASSERT_TRUE(progress->boxShown());
    // The whole window is grabbed and not the box alone, because the ground behind the cut-off
    // corners is painted by the window.
    const QImage shot = top->grab().toImage();
    saveScreenshot(top.get(), QStringLiteral("report_progress_box_640"));
    // Moves the box into the window's coordinates, which then index the image directly. That holds
    // at a device pixel ratio of 1.
    const QRect r(box->mapTo(top.get(), QPoint()), box->size());
    const QColor base = box->palette().color(QPalette::Base);
    const struct
    {
        const char* corner;
        QPoint at;
    } corners[] = {
        {"top left", r.topLeft() + QPoint(1, 1)},
        {"top right", r.topRight() + QPoint(-1, 1)},
        {"bottom left", r.bottomLeft() + QPoint(1, -1)},
        {"bottom right", r.bottomRight() + QPoint(-1, -1)},
    };
    for (const auto& c : corners) {
        // Red is 0x20 in the ground and 0xC4 in the outline. The limit of 0xB0 lets a blend of the
        // two pass but fails a pixel of pure outline, as a square corner could show.
        const QColor seen = shot.pixelColor(c.at);
        EXPECT_NE(seen, base) << c.corner;
        // The ground, at most blended with the outline's edge: far from any light ground or bar.
        EXPECT_LT(seen.red(), 0xB0) << c.corner << " " << seen.name().toStdString();
    }
    // The outline itself runs along the box's edges.
    EXPECT_TRUE(paintedSomewhere(shot, QRect(r.center().x() - 2, r.top(), 5, 1), QColor(0xC4, 0xC6, 0xCF)));
    // Both strips are five pixels long and lie around the middle of an edge, well away from the
    // rounding, where the outline is straight and not blended.
    EXPECT_TRUE(paintedSomewhere(shot, QRect(r.left(), r.center().y() - 2, 1, 5), QColor(0xC4, 0xC6, 0xCF)));
}

TEST(ReportProgress, BreakButtonRunsTheActionAndTheBreakingLineShows)
{
    auto top = shownWindow();
    auto* progress = new ZuvReportProgress(top.get());
    progress->show();
    EXPECT_EQ(progress->breakButton()->text(), QStringLiteral("Prekini (Esc)"));
    EXPECT_FALSE(progress->breakButton()->isEnabled()) << "no break action: disabled";
    int breaks = 0;
    progress->setBreakAction([&] { ++breaks; });
    ASSERT_TRUE(progress->breakButton()->isEnabled());
    // Outlined: a frame in the primary colour around a ground that is not filled.
    {
        QPushButton* button = progress->breakButton();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button->window()));
        const QImage painted = button->grab().toImage();
        const int y = painted.height() / 2;
        bool framed = false;
        // At half the height the left edge is clear of the corners. The first four columns are
        // searched, since the column the frame falls on is up to the button's style.
        for (int x = 0; x < 4 && !framed; ++x)
            framed = painted.pixelColor(x, y) == zuvButtonPrimaryColor();
        EXPECT_TRUE(framed) << painted.pixelColor(1, y).name().toStdString();
        // Four pixels from the top is inside the frame but above the label, so a letter in the
        // primary colour is not taken for a filled ground.
        EXPECT_NE(painted.pixelColor(painted.width() / 2, 4), zuvButtonPrimaryColor()) << "not filled";
        saveScreenshot(progress, QStringLiteral("report_progress_break"));
    }
    click(progress->breakButton());
    EXPECT_EQ(breaks, 1);
    // The two calls act on different things: the first changes the line, and the empty action
    // disables the button.
    progress->setBreaking(true);
    progress->setBreakAction({});
    EXPECT_EQ(progress->statusText(), QStringLiteral("Prekidam obradu…"));
    EXPECT_FALSE(progress->breakButton()->isEnabled());
}

TEST(ReportFileHint, BubbleOnlyInADebugRunWithAFileAndThePointerOver)
{
    auto top = shownWindow();
    auto* hint = new ZuvReportFileHint(new QLabel(QStringLiteral("Izbor izveštaja")), top.get());
    hint->resize(500, 60);
    hint->show();
    hint->setFileName(QStringLiteral("FIRMA_00007/IZV01.CMD"));
    // The enter event is made and sent directly, so the result does not hang on where the real
    // pointer is. At this point the name and the hover are in place and just the show flag is
    // missing.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(hint, &enter);
    EXPECT_TRUE(hint->hovered());
    EXPECT_FALSE(hint->bubbleShown()) << "not a debug run";
    // No second enter event is sent: the hover remembered from the first one is enough to open the
    // bubble.
    hint->setShow(true);
    EXPECT_TRUE(hint->bubbleShown());
    EXPECT_EQ(hint->bubble()->text(), QStringLiteral("FIRMA_00007/IZV01.CMD"));
    EXPECT_TRUE(hint->bubble()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The bubble stands on the primary colour, its text in the colour readable on it.
    {
        QLabel* bubble = hint->bubble();
        EXPECT_LE(bubble->width(), 600);
        // A short name stands on one line where the header has room.
        EXPECT_LT(bubble->height(), 2 * bubble->fontMetrics().lineSpacing() + 12);
        // The bubble's geometry is in the header's coordinates, so the two centres can be compared
        // as they are.
        EXPECT_EQ(bubble->geometry().center().x(), hint->rect().center().x()) << "centred over the header";
        const QImage painted = bubble->grab().toImage();
        // Five pixels in lies within the left margin of 12, past the border and before the first
        // letter.
        EXPECT_EQ(painted.pixelColor(5, painted.height() / 2), zuvButtonPrimaryColor());
        EXPECT_EQ(bubble->palette().color(QPalette::WindowText), ZuvConfirmDialog::readableForeground(zuvButtonPrimaryColor()));
        saveScreenshot(hint, QStringLiteral("report_file_hint"));
        // A long name wraps within 600 pixels, every line of it shown.
        hint->resize(900, 60);
        const QString longName = QStringLiteral("FIRMA_00007/IZVESTAJI/") + QStringLiteral("PODFOLDER_SA_DUGIM_IMENOM/").repeated(4) + QStringLiteral("IZV01.CMD");
        // The name has 22 + 4 * 26 + 9 = 135 characters, too many for one line of 600 pixels. With
        // the header 900 wide, the limit of 600 decides the width and not the header.
        hint->setFileName(longName);
        EXPECT_EQ(bubble->width(), 600);
        EXPECT_GT(bubble->height(), 2 * bubble->fontMetrics().lineSpacing());
        EXPECT_GE(bubble->height(), bubble->heightForWidth(600)) << "no line cut off";
        saveScreenshot(hint, QStringLiteral("report_file_hint_long"));
        hint->resize(500, 60);
        hint->setFileName(QStringLiteral("FIRMA_00007/IZV01.CMD"));
    }
    // The flag and the hover are still on, so the empty name alone closes the bubble. The name set
    // next opens it again, which leaves the leave event as the sole reason for the last check.
    hint->setFileName(QString());
    EXPECT_FALSE(hint->bubbleShown()) << "no file, no bubble";
    hint->setFileName(QStringLiteral("IZV01.CMD"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hint, &leave);
    EXPECT_FALSE(hint->bubbleShown());
}

// Describes one menu row. A separator is marked by its own flag, so its label has no say in that.
QVariantMap entry(const char* label, bool enabled = true, bool separator = false)
{
    return {{QStringLiteral("label"), QString::fromUtf8(label)}, {QStringLiteral("enabled"), enabled},
            {QStringLiteral("separator"), separator}};
}

TEST(ReportMenuNextIndex, SkipsSeparatorsAndDisabledEntriesAndWraps)
{
    const QVariantList entries{entry("A"), entry("---", false, true), entry("B", false), entry("C")};
    struct Case { int current; int step; std::optional<int> expected; };
    // Just 0 and 3 are usable. Forward from 0 the search passes the separator at 1 and the
    // disabled row at 2 and reaches 3; backward from 0 it wraps straight to 3. Step 5 from 0 ends
    // where step 1 does, and a step of zero has no answer.
    const Case cases[] = {{0, 1, 3}, {0, -1, 3}, {3, 1, 0}, {0, 5, 3}, {3, -7, 0}, {0, 0, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(zuvReportMenuNextIndex(entries, c.current, c.step), c.expected) << c.current << " " << c.step;
    EXPECT_EQ(zuvReportMenuNextIndex({}, 0, 1), std::nullopt);
    // The first entry is enabled yet still not usable, because it is a separator.
    EXPECT_EQ(zuvReportMenuNextIndex({entry("-", true, true), entry("X", false)}, 0, 1), std::nullopt);
    // With a single entry the search wraps round to where it began and may return the current
    // index itself.
    EXPECT_EQ(zuvReportMenuNextIndex({entry("Jedini")}, 0, 1), 0) << "the only usable entry is found last";
}

TEST(ReportMenuList, TapsSelectDoubleTapsActivateDisabledRowsTakeNothing)
{
    auto top = shownWindow();
    auto* list = new ZuvReportMenuList(top.get());
    list->resize(300, 200);
    list->setEntries({entry("Kartica"), entry("Nedostupno", false), entry("Bilans")});
    // The selection starts on the disabled row, which is allowed when set from code. Clicking that
    // row is what must do nothing.
    list->setSelectedIndex(1);
    list->show();
    settle();
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 40);
    // The spies are created after the entries and the selection are set, so they count just what
    // the clicks cause.
    QSignalSpy selects(list, &ZuvReportMenuList::selectRequested);
    QSignalSpy activates(list, &ZuvReportMenuList::activateRequested);
    // Item rectangles are in the viewport's coordinates, so the clicks are sent to the viewport
    // and not to the list.
    const QPoint disabled = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, disabled);
    EXPECT_EQ(selects.count(), 0);
    const QPoint third = list->visualItemRect(list->item(2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    // Stops the test if no signal came, as the next line reads the first one's arguments.
    ASSERT_EQ(selects.count(), 1);
    EXPECT_EQ(selects.at(0).at(0).toInt(), 2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    ASSERT_EQ(activates.count(), 1);
    list->setSingleTap(true);
    // The count carries over: one from the double click before and one from this single click make
    // 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    EXPECT_EQ(activates.count(), 2) << "a single tap activates in the choice field";
}

// As painted: the selected row on the selected-menu colour, the others on the menu colour; a
// usable row's text in the readable colour of its ground, a disabled one's in the outline colour,
// also when it is the selected row; a separator is a line and nothing else.
TEST(ReportMenuList, RowsArePaintedInTheMenuColoursADisabledOneInTheOutlineColour)
{
    auto top = shownWindow();
    auto* list = new ZuvReportMenuList(top.get());
    list->resize(300, 200);
    list->setEntries({entry("Kartica"), entry("Nedostupno", false), entry("---", false, true), entry("Bilans")});
    list->setSelectedIndex(1);
    list->show();
    settle();
    const QImage image = list->viewport()->grab().toImage();
    const ZuvTableAppearance& look = ZuvTableAppearance::current();
    // Smoothed letters blend into the ground at their edges, so the pixel with the largest summed
    // difference in red, green and blue is taken as the text's true colour. A row without text
    // gives back the ground itself, since the search starts from there with a distance of 0.
    const auto inkOf = [&](int row, const QColor& ground) {
        // The pixel of the row's text farthest from its ground.
        const QRect r = list->visualItemRect(list->item(row)).adjusted(12, 0, -12, 0);
        QColor ink = ground;
        int farthest = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.left() + 120 && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const int d = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
                if (d > farthest) {
                    farthest = d;
                    ink = c;
                }
            }
        return ink;
    };
    // Reads near the right end and three pixels below the row's top, where these short labels do
    // not reach.
    const auto groundOf = [&](int row) { return image.pixelColor(list->visualItemRect(list->item(row)).right() - 4, list->visualItemRect(list->item(row)).top() + 3); };
    EXPECT_EQ(groundOf(0), look.menuColor());
    EXPECT_EQ(groundOf(1), look.selectedMenuColor()) << "the disabled row keeps the selection";
    EXPECT_EQ(inkOf(1, look.selectedMenuColor()), QColor::fromRgba(0xFF74777F)) << "in the outline colour";
    EXPECT_EQ(inkOf(0, look.menuColor()), zuvReadableForeground(look.menuColor()));
    const QRect divider = list->visualItemRect(list->item(2));
    EXPECT_EQ(image.pixelColor(divider.center()), QColor::fromRgba(0xFF74777F)) << "the separator's line";
    // A point near the row's corner must differ from the line's colour, or a row filled with that
    // colour would pass the check above.
    EXPECT_NE(image.pixelColor(divider.left() + 2, divider.top() + 2), QColor::fromRgba(0xFF74777F));
}

TEST(ReportContext, FromALedgerRowAndAGoodsDocument)
{
    // Without a SUBANAL key the partner is taken from SIFPP. Once the key is there it wins even
    // when empty, as the next case shows.
    const ZuvReportContext ledger = zuvFinancialReportContext(QVariantMap{{QStringLiteral("KONTO"), QStringLiteral("2020")},
                                                                          {QStringLiteral("SIFPP"), QStringLiteral("00100")}});
    EXPECT_EQ(ledger.account, QStringLiteral("2020"));
    EXPECT_EQ(ledger.partner, QStringLiteral("00100"));
    const ZuvReportContext emptySubanal = zuvFinancialReportContext(
        QVariantMap{{QStringLiteral("SUBANAL"), QString()}, {QStringLiteral("SIFPP"), QStringLiteral("00100")}});
    EXPECT_EQ(emptySubanal.partner, QString()) << "an empty SUBANAL is kept";
    EXPECT_EQ(zuvFinancialReportContext(std::nullopt), ZuvReportContext{});
    // The code is trimmed before use, and the second argument must be exactly "P": a small "p"
    // gives no partner.
    EXPECT_EQ(zuvRobReportContext(QStringLiteral(" 00100 "), QStringLiteral("P")).partner, QStringLiteral("00100"));
    EXPECT_EQ(zuvRobReportContext(QStringLiteral("00100"), QStringLiteral("p")).partner, QString());
    // Matching trims nothing, so one trailing space is enough to make two codes differ.
    EXPECT_FALSE(zuvReportCodeMatches(QStringLiteral("00100"), QStringLiteral("00100 ")));
    EXPECT_TRUE(zuvReportCodeMatches(QStringLiteral("00100"), QStringLiteral("00100")));
}

} // namespace
} // namespace zuv
