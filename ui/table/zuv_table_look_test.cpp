// How rows, cells and the header look: row text styles, styled cell content, header elements.
#include "ui/table/zuv_table.h"

#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_table_test_support.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QCheckBox>
#include <QStyle>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

using namespace zuv;
using zuv::test::TableScreen;

namespace {

QImage grabViewport(ZuvTable* table)
{
    QImage image(table->viewport()->size(), QImage::Format_ARGB32);
    table->viewport()->render(&image);
    return image;
}

// Pixels of exactly this colour inside the rectangle.
int countColor(const QImage& image, const QRect& area, const QColor& color)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++n;
        }
    }
    return n;
}

} // namespace

class TableLook : public TableScreen
{};

TEST_F(TableLook, RowTextStyleGivesWeightItalicColourAndBackground)
{
    rows = numberedRows(4);
    ZuvTableConfig c = standardConfig();
    ZuvTableTextStyle style;
    style.color = QColor(0x00, 0x60, 0x00);
    style.background = QColor(0xFF, 0xEE, 0x00);
    style.weight = 700;
    style.italic = true;
    style.underline = true;
    c.rowTextStyle = [style](const ZuvTableRow& row) -> std::optional<ZuvTableTextStyle> {
        if (row.value("RBR").toInt() == 3)
            return style;
        return std::nullopt;
    };
    show(c);
    table->clearFocus();
    settle();

    const ZuvTableRowLook styled = table->rowLookAt(2);
    EXPECT_EQ(styled.text, QColor(0x00, 0x60, 0x00));
    EXPECT_EQ(styled.font.weight(), QFont::Bold);
    EXPECT_TRUE(styled.font.italic());
    EXPECT_TRUE(styled.font.underline());
    ASSERT_TRUE(styled.textBackground.has_value());
    EXPECT_EQ(*styled.textBackground, QColor(0xFF, 0xEE, 0x00));
    const ZuvTableRowLook plain = table->rowLookAt(1);
    EXPECT_FALSE(plain.font.italic());
    EXPECT_FALSE(plain.textBackground.has_value());
    EXPECT_EQ(plain.text, zuvReadableForeground(ZuvTableAppearance::current().tableColor("background")));

    zuv::test::saveScreenshot(window, QStringLiteral("table_row_text_style"));
    // The colour behind the text shows in that row only.
    const QImage image = grabViewport(table);
    EXPECT_GT(countColor(image, table->cellRect(2, 1), QColor(0xFF, 0xEE, 0x00)), 20);
    EXPECT_EQ(countColor(image, table->cellRect(1, 1), QColor(0xFF, 0xEE, 0x00)), 0);
}

TEST_F(TableLook, AFadedRowShowsAtFortyFivePercentInItsPlace)
{
    rows = numberedRows(4);
    ZuvTableParams p;
    p.isFaded = [](const ZuvTableRow& row) { return row.value("RBR").toInt() == 2; };
    show(standardConfig(), p);
    table->clearFocus();
    settle();
    // The darkest ink of a row's second cell as painted: its text.
    const QImage image = grabViewport(table);
    const auto darkest = [&](int row) {
        const QRect cell = table->cellRect(row, 1).adjusted(2, 2, -2, -2);
        int least = 255;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    };
    const int plain = darkest(2);
    const int faded = darkest(1);
    EXPECT_LT(plain, 100) << "a plain row's text is dark";
    EXPECT_GT(faded, 130) << "the faded row's text shows through at 45 %: " << faded << " against " << plain;
    const int ground = qGray(ZuvTableAppearance::current().tableColor("background").rgb());
    EXPECT_NEAR(faded, ground - 0.45 * (ground - plain), 25) << "45 % of the way from the ground to the text";
    zuv::test::saveScreenshot(window, QStringLiteral("table_faded_row"));
}

TEST_F(TableLook, SelectedMarkedAndOwnColouredRowsKeepTheirTextColour)
{
    rows = numberedRows(4);
    rows[1]["BRDOK"] = " 17 ";
    ZuvTableConfig c = standardConfig();
    ZuvTableTextStyle style;
    style.color = QColor(0x00, 0x60, 0x00);
    style.italic = true;
    c.rowTextStyle = [style](const ZuvTableRow&) { return std::optional<ZuvTableTextStyle>(style); };
    const QColor own(0x20, 0x20, 0x80);
    c.rowColor = [own](const ZuvTableRow& row, bool) -> std::optional<QColor> {
        if (row.value("RBR").toInt() == 3)
            return own;
        return std::nullopt;
    };
    ZuvTableParams p;
    p.markedDocument = QStringLiteral("17");
    show(c, p);

    // Selected: the readable foreground of the selected colour, the plain font.
    const ZuvTableRowLook selected = table->rowLookAt(0);
    EXPECT_EQ(selected.text, zuvReadableForeground(ZuvTableAppearance::current().tableColor("selected")));
    EXPECT_FALSE(selected.font.italic());
    // Marked: dark red at weight 600.
    const ZuvTableRowLook marked = table->rowLookAt(1);
    EXPECT_EQ(marked.background.rgba(), 0xFFFFD2D2u);
    EXPECT_EQ(marked.text.rgba(), 0xFFB00000u);
    EXPECT_EQ(marked.font.weight(), QFont::DemiBold);
    // Own colour: the row's style in the readable foreground of that colour.
    const ZuvTableRowLook coloured = table->rowLookAt(2);
    EXPECT_EQ(coloured.background, own);
    EXPECT_EQ(coloured.text, zuvReadableForeground(own));
    EXPECT_TRUE(coloured.font.italic());
    // Any other row: the style as given.
    EXPECT_EQ(table->rowLookAt(3).text, QColor(0x00, 0x60, 0x00));
}

TEST_F(TableLook, RichTextPaintsEachSpanInItsStyle)
{
    rows = numberedRows(2);
    ZuvTableConfig c = standardConfig();
    c.columns[1].richText = [](const ZuvTableRow& row) -> std::optional<ZuvTextSpans> {
        if (row.value("RBR").toInt() != 1)
            return std::nullopt;
        ZuvTextSpan red{QStringLiteral("MMMM"), {}};
        red.style.color = QColor(0xD0, 0x00, 0x00);
        red.style.background = QColor(0xFF, 0xFF, 0x00);
        ZuvTextSpan blue{QStringLiteral("WWWW"), {}};
        blue.style.color = QColor(0x00, 0x00, 0xD0);
        blue.style.background = QColor(0x00, 0xFF, 0xFF);
        blue.style.weight = 700;
        return ZuvTextSpans{red, blue};
    };
    show(c);
    table->clearFocus();
    settle();
    const QImage image = grabViewport(table);
    const QRect cell = table->cellRect(0, 1);
    const int yellow = countColor(image, cell, QColor(0xFF, 0xFF, 0x00));
    const int cyan = countColor(image, cell, QColor(0x00, 0xFF, 0xFF));
    EXPECT_GT(yellow, 20);
    EXPECT_GT(cyan, 20);
    // The second span follows the first: every cyan pixel lies right of the yellow ones.
    int lastYellow = -1, firstCyan = image.width();
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (px == QColor(0xFF, 0xFF, 0x00).rgb())
                lastYellow = qMax(lastYellow, x);
            if (px == QColor(0x00, 0xFF, 0xFF).rgb())
                firstCyan = qMin(firstCyan, x);
        }
    }
    EXPECT_LE(lastYellow, firstCyan);
    // The other row shows its display text.
    EXPECT_EQ(countColor(image, table->cellRect(1, 1), QColor(0xFF, 0xFF, 0x00)), 0);
    EXPECT_EQ(TableScreen::cell(0, "NAZIV"), "MMMMWWWW");
    EXPECT_EQ(TableScreen::cell(1, "NAZIV"), "red 2");
}

TEST_F(TableLook, RichTextThatOverflowsIsCutAtTheCellEdge)
{
    rows = numberedRows(1);
    ZuvTableConfig c = standardConfig();
    c.columns[1].richText = [](const ZuvTableRow&) -> std::optional<ZuvTextSpans> {
        ZuvTextSpan first{QString(60, QChar('M')), {}};
        first.style.background = QColor(0xFF, 0xFF, 0x00);
        ZuvTextSpan second{QStringLiteral("kraj"), {}};
        second.style.background = QColor(0x00, 0xFF, 0xFF);
        return ZuvTextSpans{first, second};
    };
    show(c);
    const QImage image = grabViewport(table);
    const QRect cellBox = table->cellRect(0, 1);
    EXPECT_GT(countColor(image, cellBox, QColor(0xFF, 0xFF, 0x00)), 20);
    EXPECT_EQ(countColor(image, cellBox, QColor(0x00, 0xFF, 0xFF)), 0);
    // Nothing spills into the next cell.
    EXPECT_EQ(countColor(image, table->cellRect(0, 2), QColor(0xFF, 0xFF, 0x00)), 0);
}

// A boxed span takes its box whatever its text: the span after it starts at the same place in
// every row, and a text longer than the box is cut inside it.
TEST_F(TableLook, ASpanInABoxLinesUpWhatFollowsIt)
{
    rows = numberedRows(3);
    ZuvTableConfig c = standardConfig();
    c.columns[1].richText = [](const ZuvTableRow& row) -> std::optional<ZuvTextSpans> {
        const int n = row.value("RBR").toInt();
        ZuvTextSpan boxed{n == 1 ? QString() : n == 2 ? QStringLiteral("*") : QString(30, QChar('M')), {}};
        boxed.boxWidth = 40;
        boxed.style.background = QColor(0xFF, 0xFF, 0x00);
        ZuvTextSpan after{QStringLiteral("kod"), {}};
        after.style.background = QColor(0x00, 0xFF, 0xFF);
        return ZuvTextSpans{boxed, after};
    };
    show(c);
    table->clearFocus();
    settle();
    const QImage image = grabViewport(table);
    const auto firstOf = [&](int row, const QColor& colour) {
        const QRect cell = table->cellRect(row, 1);
        int first = image.width();
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixel(x, y) == colour.rgb())
                    first = qMin(first, x);
        return first;
    };
    const QColor cyan(0x00, 0xFF, 0xFF);
    const int start = firstOf(0, cyan);
    ASSERT_LT(start, image.width());
    EXPECT_EQ(firstOf(1, cyan), start);
    EXPECT_EQ(firstOf(2, cyan), start);
    // The long text keeps to its 40 pixels.
    const QRect cell = table->cellRect(2, 1);
    EXPECT_GT(countColor(image, cell, QColor(0xFF, 0xFF, 0x00)), 20);
    EXPECT_EQ(countColor(image, QRect(start, cell.top(), cell.right() - start, cell.height()), QColor(0xFF, 0xFF, 0x00)), 0);
}

TEST_F(TableLook, HeaderElementStandsCentredInItsCellAndFollowsTheColumns)
{
    rows = numberedRows(3);
    ZuvTableConfig c = standardConfig();
    QPointer<QCheckBox> all = new QCheckBox;
    c.columns[2].header = all.data();
    show(c);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->parentWidget(), table->viewport());
    EXPECT_TRUE(all->isVisible());
    EXPECT_GE(table->headerHeight(), 44);
    QRect headerCell = table->cellRect(0, 2);
    headerCell.setTop(0);
    headerCell.setHeight(table->headerHeight());
    EXPECT_TRUE(headerCell.contains(all->geometry()));
    EXPECT_LE(qAbs(all->geometry().center().x() - headerCell.center().x()), 1);
    // The element takes the clicks.
    QTest::mouseClick(all, Qt::LeftButton, {}, all->rect().center());
    EXPECT_TRUE(all->isChecked());
    zuv::test::saveScreenshot(window, QStringLiteral("table_header_element"));

    // A grid wider than its window scrolls the element sideways with its column.
    window->resize(250, 420);
    settle();
    const int before = all->x();
    table->horizontalScrollBar()->setValue(60);
    settle();
    EXPECT_EQ(all->x(), before - 60);

    // Without the column the element leaves the header but stays with its owner.
    ZuvTableConfig without = standardConfig();
    table->build(rows, without, params);
    settle();
    ASSERT_TRUE(all);
    EXPECT_FALSE(all->isVisible());
    EXPECT_LT(table->headerHeight(), 44);
}

TEST_F(TableLook, InstalledAppearanceRepaintsShownGridsAndKeepsTheRowInView)
{
    const ZuvTableAppearance saved = ZuvTableAppearance::current();
    auto restore = qScopeGuard([&] {
        ZuvTableAppearance::current() = saved;
        ZuvTableAppearance::announceChanged();
    });
    rows = numberedRows(40);
    ZuvTableConfig c = standardConfig();
    c.gutterWidth = 0;
    show(c);
    for (int i = 0; i < 8; ++i)
        key(Qt::Key_Down);
    ASSERT_EQ(table->selectedIndex(), 8);
    const int before = table->rowHeight();

    ZuvTableAppearance& a = ZuvTableAppearance::current();
    a.tableColor = [](const QString& name) {
        return name == u"header" ? QColor(0x10, 0x20, 0x30) : ZuvTableAppearance::defaultTableColor(name);
    };
    a.rowHeight = [] { return 60; };
    a.readableForeground = [](const QColor&) { return QColor(0xFF, 0x00, 0xFF); };
    ZuvTableAppearance::announceChanged();
    settle();

    EXPECT_EQ(table->rowHeight(), 60);
    EXPECT_NE(table->rowHeight(), before);
    const QImage image = grabViewport(table);
    EXPECT_EQ(image.pixelColor(table->cellRect(0, 1).center().x(), 3), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(table->rowLookAt(3).text, QColor(0xFF, 0x00, 0xFF));
    // The selected row stays in view at the new height.
    const QRect selected = table->cellRect(8, 1);
    EXPECT_GE(selected.top(), table->headerHeight());
    EXPECT_LE(selected.bottom(), table->viewport()->height());
}

TEST(TableAppearance, DefaultReadableForegroundFollowsTheBackgroundsBrightness)
{
    const struct
    {
        QRgb background;
        QRgb text;
    } cases[] = {
        {0xFFFFFFFF, 0xFF20242C}, {0xFFF8F9FF, 0xFF20242C}, {0xFFBBDEFB, 0xFF20242C},
        {0xFF1976D2, 0xFFFFFFFF}, {0xFF000000, 0xFFFFFFFF}, {0xFF808080, 0xFFFFFFFF}, {0xFFA0A0A0, 0xFF20242C},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZuvTableAppearance::defaultReadableForeground(QColor::fromRgba(c.background)).rgba(), c.text)
            << std::hex << c.background;
}

TEST_F(TableLook, CellTooltipShowsAfterThePointerRests)
{
    const ZuvScopedOverride quickTooltip = ZuvTable::setTooltipDelay(60);
    rows = numberedRows(3);
    ZuvTableConfig c = standardConfig();
    c.columns[1].tooltip = [](const ZuvTableRow& row) -> std::optional<QString> {
        if (row.value("RBR").toInt() == 3)
            return QString();
        return QStringLiteral("Opis reda %1").arg(row.value("RBR").toInt());
    };
    show(c);
    auto hover = [&](int row, int column) {
        const QPoint at = table->cellRect(row, column).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(table->viewport()->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &move);
    };
    hover(1, 1);
    settle();
    EXPECT_FALSE(ZuvToolTips::isShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvToolTips::isShown(); }, 15000));
    EXPECT_EQ(ZuvToolTips::shownText(), "Opis reda 2");
    // Another cell without a tooltip (an empty text, or a column without one) hides it.
    hover(2, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ZuvToolTips::isShown(); }, 15000));
    QTest::qWait(150); // a fixed time on purpose: no tooltip may come back within it
    EXPECT_FALSE(ZuvToolTips::isShown());
    hover(0, 2);
    QTest::qWait(150); // a fixed time on purpose: no tooltip may show within it
    EXPECT_FALSE(ZuvToolTips::isShown());
}

namespace {

// The colour a row is painted with, read from a picture of the window as shown: a pixel inside the
// row's name cell, clear of its text and of the grid lines.
QColor paintedRowColour(QWidget* window, ZuvTable* table, int row)
{
    const QImage image = window->grab().toImage();
    const QRect cell = table->cellRect(row, 1);
    const QPoint inside = table->viewport()->mapTo(window, QPoint(cell.right() - 4, cell.top() + 3));
    return image.pixelColor(inside);
}

} // namespace

TEST_F(TableLook, OnlyTheChosenRowIsPaintedAsChosenAndNoneWhenNothingIsChosen)
{
    struct Case
    {
        const char* name;
        int chosen;
        bool focused;
        int paintedRow; // -1: no row in the chosen colour
    };
    const Case cases[] = {
        {"nothing chosen, grid focused", -1, true, -1},
        {"nothing chosen, focus elsewhere", -1, false, -1},
        {"first row chosen", 0, true, 0},
        {"third row chosen, focus elsewhere", 2, false, 2},
        {"choice past the end, rows gone", 9, true, 3},
    };
    auto* elsewhere = new QLineEdit(window);
    window->layout()->addWidget(elsewhere);
    const ZuvTableAppearance& look = ZuvTableAppearance::current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows = numberedRows(4);
        ZuvTableParams p;
        p.selectedIndex = c.chosen;
        show(standardConfig(), p);
        if (c.focused)
            table->setFocus();
        else
            elsewhere->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus() == c.focused; }));
        const QColor chosen = look.tableColor(c.focused ? "selected" : "inactive");
        const QColor plain = look.tableColor("background");
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return paintedRowColour(window, table, c.paintedRow < 0 ? 0 : c.paintedRow).rgb() == (c.paintedRow < 0 ? plain : chosen).rgb();
        })) << "row 0 painted " << paintedRowColour(window, table, 0).name().toStdString();
        for (int r = 0; r < 4; ++r) {
            if (r != c.paintedRow)
                EXPECT_EQ(paintedRowColour(window, table, r).rgb(), plain.rgb()) << "row " << r;
        }
    }
    // The stock colours the grid ships with, as the user sees them.
    EXPECT_EQ(look.tableColor("selected").rgba(), 0xFF1976D2u);
    rows = numberedRows(4);
    ZuvTableParams none;
    none.selectedIndex = -1;
    show(standardConfig(), none);
    zuv::test::saveScreenshot(window, QStringLiteral("table_nothing_chosen"));
}

// The check box cell as painted: a real box centred in its cell, ticked rows unlike unticked ones,
// a row that may not change greyed, and the text behind it never drawn.
TEST_F(TableLook, ACheckBoxCellPaintsTheStylesBoxTickedOrNotAndGreyedWhereItIsLocked)
{
    rows = numberedRows(4);
    rows[0]["ON"] = true;
    rows[1]["ON"] = false;
    rows[2]["ON"] = true;
    rows[3]["ON"] = true;
    ZuvTableConfig c = standardConfig();
    ZuvTableColumn box;
    box.key = QStringLiteral("ON");
    box.title = QStringLiteral("Akt.");
    box.width = 44;
    box.display = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("XXXXXXXX")); };
    box.cellPainter = zuvCheckBoxCell(
        table, [](const ZuvTableRow& row) { return row.value("ON").toBool(); },
        [](const ZuvTableRow& row) { return row.value("RBR").toInt() != 4; });
    c.columns.prepend(box);
    show(c);
    table->clearFocus();
    settle();
    zuv::test::saveScreenshot(window, QStringLiteral("table_check_box_cell"));

    const QImage image = grabViewport(table);
    const auto boxOf = [&](int row) {
        const QRect cell = table->cellRect(row, 0);
        const int side = table->style()->pixelMetric(QStyle::PM_IndicatorWidth);
        QRect r(QPoint(), QSize(side, side));
        r.moveCenter(cell.center());
        return image.copy(r);
    };
    // The first row is the chosen one; the others stand on the same ground.
    EXPECT_NE(boxOf(2), boxOf(1)) << "ticked and unticked look alike";
    EXPECT_NE(boxOf(2), boxOf(3)) << "a locked box is not greyed";
    // Nothing of the text shows beside the box: the cell's edges keep the row's own background.
    const QRect cell = table->cellRect(1, 0);
    const QColor ground = image.pixelColor(cell.left() + 2, cell.center().y());
    EXPECT_EQ(countColor(image, QRect(cell.left() + 1, cell.top() + 2, 6, cell.height() - 4), ground), 6 * (cell.height() - 4));
}

// A column's cell mark asked for at the end is the icon set's glyph at each cell's right end, in
// the row's text colour, and the cell's text stays whole before it.
TEST_F(TableLook, ACellMarkAtTheEndStandsAtTheCellsRightEndInTheTextsColour)
{
    rows = numberedRows(3);
    const auto inkAtTheEnd = [&](bool marked) {
        ZuvTableConfig c = standardConfig();
        if (marked) {
            c.columns[1].cellMark = [](const ZuvTableRow&) { return std::optional<ZuvIcon>(ZuvIcon::ArrowDropDown); };
            c.columns[1].cellMarkAtEnd = true;
        }
        show(c);
        table->clearFocus();
        settle();
        const QImage image = grabViewport(table);
        const QRect cell = table->cellRect(2, 1);
        // Ink: the dark pixels of the mark's glyph on the light row.
        int ink = 0;
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            for (int x = cell.right() - 6 - 15; x <= cell.right() - 5; ++x)
                ink += image.pixelColor(x, y).lightness() < 160 ? 1 : 0;
        return ink;
    };
    EXPECT_EQ(inkAtTheEnd(false), 0) << "the short text reaches the cell's end";
    EXPECT_GT(inkAtTheEnd(true), 8) << "no mark at the cell's end";
    zuv::test::saveScreenshot(window, QStringLiteral("table_cell_mark_at_end"));
}

// A grid with the keyboard shows it though no row is there to take the chosen row's colour: an
// empty grid, and one whose rows have no choice yet, are framed in that colour while they hold the
// focus, and only then.
TEST_F(TableLook, AFocusedGridWithoutAChosenRowIsFramedInTheChosenRowsColour)
{
    auto* before = new QLineEdit(window);
    window->layout()->addWidget(before);
    const QColor chosen = ZuvTableAppearance::current().tableColor(QStringLiteral("selected"));
    const struct
    {
        const char* name;
        int rows;
        int selected;
    } cases[] = {{"empty", 0, -1}, {"nothing chosen", 3, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows = numberedRows(c.rows);
        ZuvTableParams p;
        p.selectedIndex = c.selected;
        show(standardConfig(), p);
        before->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }, 5000));
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 5000)) << "Tab reaches the grid";
        settle();
        const QImage focused = grabViewport(table);
        const QRect leftEdge(0, table->viewport()->height() / 2 - 10, 2, 20);
        EXPECT_EQ(countColor(focused, leftEdge, chosen), leftEdge.width() * leftEdge.height()) << "the frame is drawn";
        zuv::test::saveScreenshot(window, QStringLiteral("table_focus_frame_") + QString::fromLatin1(c.name).replace(u' ', u'_'));
        QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }, 5000));
        settle();
        EXPECT_EQ(countColor(grabViewport(table), leftEdge, chosen), 0) << "without the keyboard no frame";
    }
}

TEST_F(TableLook, ATitleWiderThanItsColumnWrapsAndTheHeaderGrowsToShowItWhole)
{
    ZuvTableConfig c;
    c.columns = {textColumn("KONTO", 70, false), textColumn("OPIS", 300, false), numberColumn("POT", 70, false)};
    c.columns[2].title = QStringLiteral("Potražuje iznos");
    c.numberKey = "X";
    rows = {{{"KONTO", "2020"}, {"OPIS", "Uplata"}, {"POT", 10}}};
    window->resize(460, 300); // the columns keep their widths: nothing stretches
    show(c);
    zuv::test::saveScreenshot(window, QStringLiteral("table_header_wrapped"));
    QFont bold = table->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    ASSERT_GT(metrics.horizontalAdvance(c.columns[2].title), int(table->columnWidths()[2]) - 12);
    EXPECT_GE(table->headerHeight(), 2 * metrics.lineSpacing() + 12);
    // As painted: the title's ink stands on two lines in its header cell, inside the cell.
    const QImage image = grabViewport(table);
    const QRect cell(int(table->cellRect(0, 2).left()) + 1, 1, int(table->columnWidths()[2]) - 2, table->headerHeight() - 2);
    const QColor header = ZuvTableAppearance::current().tableColor("header");
    auto inkRows = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (qGray(image.pixel(x, y)) < qGray(header.rgb()) - 80) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    };
    const int middle = cell.top() + cell.height() / 2;
    EXPECT_GT(inkRows(cell.top(), middle), 3);
    EXPECT_GT(inkRows(middle, cell.bottom()), 3);

    // Titles that fit keep the header one line high.
    c.columns[2].title = QStringLiteral("POT");
    show(c);
    EXPECT_EQ(table->headerHeight(), metrics.height() + 12);
}

TEST_F(TableLook, ACellMarkIsPaintedAfterTheTextOrAloneInTheMiddleInTheRowsTextColour)
{
    rows = numberedRows(3);
    ZuvTableConfig c = standardConfig();
    ZuvTableColumn link = textColumn("LINK", 40);
    link.display = [](const ZuvTableRow&) -> std::optional<QString> { return QString(); };
    c.columns.prepend(link);
    const auto marked = [](const ZuvTableRow& row) -> std::optional<ZuvIcon> {
        if (row.value("RBR").toInt() == 2)
            return ZuvIcon::Link;
        return std::nullopt;
    };
    c.columns[0].cellMark = marked;
    c.columns[2].cellMark = marked;
    show(c);
    table->clearFocus();
    settle();

    const QImage image = grabViewport(table);
    zuv::test::saveScreenshot(window, QStringLiteral("table_cell_mark"));
    // The mark is drawn smooth: its pixels are those near the row's (dark) text colour.
    const QColor text = table->rowLookAt(1).text;
    ASSERT_LT(text.lightness(), 100);
    const auto countColor = [](const QImage& shot, const QRect& area, const QColor&) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += shot.pixelColor(x, y).lightness() < 140 ? 1 : 0;
        return n;
    };
    // Alone: the mark's 16 pixels stand in the middle of the cell.
    const QRect alone = table->cellRect(1, 0);
    const QRect middle(alone.center().x() - 8, alone.top() + 2, 16, alone.height() - 4);
    EXPECT_GT(countColor(image, middle, text), 10);
    EXPECT_EQ(countColor(image, middle.translated(0, table->cellRect(0, 0).top() - alone.top()), text), 0) << "an unmarked row has no mark";
    // After the text: right of where "red 2" ends, and nothing there in a row without the mark.
    const QRect name = table->cellRect(1, 2);
    const int textEnd = name.left() + 6 + table->fontMetrics().horizontalAdvance(QStringLiteral("red 2"));
    const QRect after(textEnd + 2, name.top() + 2, 20, name.height() - 4);
    EXPECT_GT(countColor(image, after, text), 10);
    const QRect other = table->cellRect(0, 2);
    EXPECT_EQ(countColor(image, QRect(textEnd + 2, other.top() + 2, 20, other.height() - 4), text), 0);
}

// Where a column's header title and totals stand, read from their ink as painted: the header and
// the totals follow the column's own alignment, and a number column without one stands right.
TEST_F(TableLook, HeaderAndTotalsStandWhereTheColumnsAlignmentPutsThem)
{
    ZuvTableConfig c;
    ZuvTableColumn amount = textColumn("IZNOS", 180, false);
    amount.align = Qt::AlignRight;
    ZuvTableColumn count = numberColumn("KOL", 180, false);
    count.align = Qt::AlignLeft | Qt::AlignVCenter;
    c.columns = {textColumn("OPIS", 180, false), amount, count, numberColumn("CENA", 180, false)};
    c.numberKey = "X";
    rows = {{{"OPIS", "Uplata"}, {"IZNOS", "1.234,00"}, {"KOL", 5}, {"CENA", 7}}};
    ZuvTableParams p;
    p.showFooter = true;
    p.footerTexts = QStringList{QStringLiteral("Ukupno"), QStringLiteral("1.234,00")};
    window->resize(780, 300);
    show(c, p);
    zuv::test::saveScreenshot(window, QStringLiteral("table_header_totals_aligned"));

    const QImage image = grabViewport(table);
    const int footerTop = table->viewport()->height() - 32;
    ASSERT_GT(footerTop, table->headerHeight());
    // The gaps between the band's cell edges and its ink, or nothing when the cell shows no ink.
    auto gaps = [&](int column, int top, int bottom) -> std::optional<std::pair<int, int>> {
        const QRect cell = table->cellRect(0, column);
        const int from = cell.left() + 2;
        const int to = cell.right() - 2;
        const int ground = qGray(image.pixel(from, top + 2));
        int first = -1;
        int last = -1;
        for (int y = top + 2; y < bottom - 2; ++y) {
            for (int x = from; x <= to; ++x) {
                if (qGray(image.pixel(x, y)) < ground - 80) {
                    first = first < 0 ? x : std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        if (first < 0)
            return std::nullopt;
        return std::pair{first - cell.left(), cell.right() - last};
    };
    struct Case
    {
        int column;
        bool right;
    };
    for (const Case& k : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}}) {
        for (const auto& [band, top, bottom] : {std::tuple{"header", 0, table->headerHeight()},
                                                std::tuple{"totals", footerTop, table->viewport()->height()}}) {
            const auto gap = gaps(k.column, top, bottom);
            ASSERT_TRUE(gap) << band << " of column " << k.column << " shows no ink";
            const int near = k.right ? gap->second : gap->first;
            const int far = k.right ? gap->first : gap->second;
            EXPECT_LE(near, 12) << band << " of column " << k.column << " does not stand " << (k.right ? "right" : "left");
            EXPECT_GT(far, 40) << band << " of column " << k.column;
        }
    }
}

// The header's colour over the gutter's top ends in the header's own bottom line.
TEST_F(TableLook, TheGutterCornerEndsInTheHeadersLine)
{
    rows = numberedRows(50);
    ZuvTableParams p;
    p.headerAlignedScrollbar = true;
    show(standardConfig(), p);
    auto* corner = table->findChild<QWidget*>("table-scroll-header");
    ASSERT_TRUE(corner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return corner->isVisible() && corner->height() == table->headerHeight(); }, 5000));
    const QImage grid = window->grab().toImage();
    const QPoint cornerAt = corner->mapTo(window, QPoint(corner->width() / 2, 0));
    const QPoint headerAt = table->viewport()->mapTo(window, QPoint(table->viewport()->width() / 2, 0));
    const int lineY = table->headerHeight() - 1;
    const QColor header = ZuvTableAppearance::current().tableColor(QStringLiteral("header"));
    EXPECT_EQ(grid.pixelColor(headerAt + QPoint(0, lineY)), grid.pixelColor(cornerAt + QPoint(0, lineY))) << "the same line";
    EXPECT_NE(grid.pixelColor(cornerAt + QPoint(0, lineY)).rgb(), header.rgb());
    EXPECT_EQ(grid.pixelColor(cornerAt + QPoint(0, lineY / 2)).rgb(), header.rgb()) << "the header's colour above it";
    zuv::test::saveScreenshot(window, QStringLiteral("table_gutter_corner"));
}

// A grid with a ground of its own still draws its lines from the appearance's background.
TEST_F(TableLook, GridLinesComeFromTheAppearancesBackground)
{
    rows = numberedRows(3);
    ZuvTableConfig c = standardConfig();
    const QColor ground(0x20, 0x20, 0x30);
    c.backgroundColor = ground;
    ZuvTableParams p;
    p.selectedIndex = 0;
    show(c, p);
    QColor line = zuvReadableForeground(ZuvTableAppearance::current().tableColor(QStringLiteral("background")));
    line.setAlphaF(0.38);
    QImage expected(1, 1, QImage::Format_ARGB32);
    expected.fill(ground);
    {
        QPainter painter(&expected);
        painter.fillRect(QRect(0, 0, 1, 1), line);
    }
    const QRect cell = table->cellRect(2, 1);
    const QImage face = grabViewport(table);
    EXPECT_EQ(face.pixelColor(cell.center().x(), cell.center().y()).rgb(), ground.rgb()) << "an unselected row on the ground";
    EXPECT_EQ(face.pixelColor(cell.right(), cell.center().y()).rgb(), expected.pixel(0, 0)) << "the column's line";
    EXPECT_EQ(face.pixelColor(cell.center().x(), cell.bottom()).rgb(), expected.pixel(0, 0)) << "the row's line";
}

// A column of two lines shows the date over the time; a column of one line keeps the text on one.
TEST_F(TableLook, ACellOfTwoLinesShowsItsTextsLinesOneUnderTheOther)
{
    ZuvTableConfig c;
    c.columns = {textColumn("ONE", 160, false), textColumn("TWO", 160, false)};
    c.columns[1].lines = 2;
    c.numberKey = "X";
    c.rowHeight = 48;
    const QString stamp = QStringLiteral("05.03.2024\n14:07:09");
    rows = {{{"ONE", stamp}, {"TWO", stamp}}, {{"ONE", QString()}, {"TWO", QString()}}};
    ZuvTableParams p;
    p.selectedIndex = 1;
    show(c, p);
    const QImage face = grabViewport(table);
    // Runs of pixel rows with dark ink in the cell, top to bottom: one per line of text.
    const auto inkBands = [&](int column) {
        const QRect cell = table->cellRect(0, column).adjusted(1, 1, -2, -2);
        QList<QPair<int, int>> bands;
        bool inInk = false;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            bool ink = false;
            for (int x = cell.left(); x <= cell.right() && !ink; ++x)
                ink = qGray(face.pixel(x, y)) < 128;
            if (ink && !inInk)
                bands.append({y, y});
            if (ink)
                bands.last().second = y;
            inInk = ink;
        }
        return bands;
    };
    const auto one = inkBands(0);
    const auto two = inkBands(1);
    EXPECT_EQ(one.size(), 1);
    ASSERT_EQ(two.size(), 2);
    const QRect cell = table->cellRect(0, 1);
    EXPECT_LE(std::abs((two[0].first - cell.top()) - (cell.bottom() - two[1].second)), 3) << "the two lines stand in the middle";
    zuv::test::saveScreenshot(window, QStringLiteral("table_two_line_cell"));
}

// A total wider than its column is cut with an ellipsis, as the rows' texts are: the last ink
// stands at the foot of the text, where the dots are.
TEST_F(TableLook, ATotalWiderThanItsColumnEndsInAnEllipsis)
{
    ZuvTableConfig c;
    c.columns = {textColumn("A", 90, false), textColumn("B", 200, false)};
    c.numberKey = "X";
    c.keepColumnWidths = true;
    rows = numberedRows(1);
    ZuvTableParams p;
    p.showFooter = true;
    p.footerTexts = QStringList{QStringLiteral("UKUPNO SVIH STAVKI"), QString()};
    show(c, p);
    const QImage face = grabViewport(table);
    const QRect cell(table->cellRect(0, 0).left(), table->viewport()->height() - 32, table->cellRect(0, 0).width(), 32);
    int lastX = -1, topY = -1, bottomY = -1;
    for (int x = cell.left() + 1; x < cell.right(); ++x)
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            if (qGray(face.pixel(x, y)) < 128) {
                if (x != lastX)
                    topY = y;
                lastX = x;
                bottomY = y;
            }
    ASSERT_GT(lastX, 0);
    EXPECT_LE(lastX, cell.right() - 6) << "within the cell's room";
    EXPECT_GT(topY, cell.center().y()) << "the last ink is a dot at the foot of the text, rows " << topY << "-" << bottomY;
    zuv::test::saveScreenshot(window, QStringLiteral("table_total_ellipsis"));
}

TEST_F(TableLook, WithoutTheHeaderTheFirstRowStandsAtTheTopAndAClickThereSelectsIt)
{
    rows = numberedRows(20);
    ZuvTableConfig c = standardConfig();
    c.showHeader = false;
    c.rowColor = [](const ZuvTableRow&, bool selected) -> std::optional<QColor> {
        return selected ? std::optional<QColor>(QColor(0x0D, 0x2B, 0x6B)) : std::nullopt;
    };
    show(c);
    settle();

    EXPECT_EQ(table->headerHeight(), 0);
    EXPECT_EQ(table->cellRect(0, 1).top(), 0);
    zuv::test::saveScreenshot(window, QStringLiteral("table_without_header"));
    // The band's colour is painted nowhere; the selected first row's colour stands at the very top.
    const QImage image = grabViewport(table);
    const QColor header = ZuvTableAppearance::current().tableColor(QStringLiteral("header"));
    EXPECT_EQ(countColor(image, QRect(0, 0, image.width(), 4), header), 0);
    EXPECT_EQ(image.pixelColor(table->cellRect(0, 1).center().x(), 2), QColor(0x0D, 0x2B, 0x6B));
    // A page down moves by the whole visible rows, no band taken off.
    const int page = table->viewport()->height() / table->rowHeight();
    key(Qt::Key_PageDown);
    EXPECT_EQ(table->selectedIndex(), page);
    key(Qt::Key_Home);
    ASSERT_EQ(table->selectedIndex(), 0);
    // A click in the first pixels selects a row, not a header cell.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(table->cellRect(0, 1).center().x(), table->rowHeight() + 2));
    settle();
    EXPECT_EQ(table->selectedIndex(), 1);
}
