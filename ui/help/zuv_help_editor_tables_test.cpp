// Help tables in the editor by keys: cells with several lines, the grid's keys, find and replace
// inside cells, the toolbar on a cell, the table menu, column boundaries and lettered lists.

#include "ui/help/zuv_help_editor_test_support.h"
#include "ui/help/zuv_help_inline_table.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QSet>

namespace zuv::help_editor_test {

// Drags column boundaries with mouse events on the grid's viewport and after each drag reads the
// widths back from the document's embed, so it checks what is stored and not just what the grid
// shows. Stored widths are in their own units, 9000 for the whole table here, while the mouse
// moves in pixels; 9000 / T converts between them.
TEST_F(ZuvAttachmentEditorTest, ColumnBoundariesAreDraggedAndTheTablesEdgesMakeItNarrowerAsOneChange)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    ZuvHelpTable table3 = ZuvHelpTable::empty(2, 3);
    table3.widths = {3000.0, 3000.0, 3000.0};
    settings.source.open = opening(QStringLiteral("AOP Napomene"),
                                   {ZuvHelpDocument::operation(QStringLiteral("Tabela:\n")), ZuvHelpDocument::operation(table3.embed()),
                                    ZuvHelpDocument::operation(QStringLiteral("\n"))});
    // The task is held and not awaited: the test works the open editor while the coroutine is
    // still waiting for it to close.
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    // In the plain text an embed is the single character U+FFFC, so its index is the table's
    // offset in the delta, which startTable expects.
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    ASSERT_GE(offset, 0);
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    // The grid gets its place only once events have run; a width read before that would spoil
    // every conversion from pixels below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->viewport()->width() > 100; }, 5000));
    const auto stored = [&] {
        // The copy keeps the operations alive while the loop walks them; taking ops() from a
        // temporary would leave the loop with dangling references.
        const ZuvDelta now = editor->controller()->delta();
        for (const ZuvDeltaOp& op : now.ops())
            if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")))
                return ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table")));
        return ZuvHelpTable();
    };
    QWidget* area = grid->viewport();
    const double T = area->width();
    // Height 8 lies in the first row. The way is split into four moves, so a drag of 30 pixels
    // passes 7, 15 and 22 before it reaches 30, as a real drag sends several moves between press
    // and release.
    const auto drag = [area](int fromX, int toX) {
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(fromX, 8));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(area, QPoint(fromX + (toX - fromX) * step / 4, 8));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(toX, 8));
    };

    // The boundary between the first two columns, 30 pixels to the right: the pair shares its width.
    const int first = grid->columnViewportPosition(1);
    drag(first, first + 30);
    ZuvHelpTable table = stored();
    ASSERT_EQ(table.widths.size(), 3);
    // With a viewport 600 wide, 30 pixels are 450 units: the first column grows to 3450 and the
    // second shrinks to 2550, which leaves their sum at 6000.
    EXPECT_NEAR(table.widths[0], 3000 + 30 * 9000 / T, 1);
    EXPECT_NEAR(table.widths[0] + table.widths[1], 6000, 1e-6);
    EXPECT_EQ(table.widths[2], 3000);
    EXPECT_TRUE(editor->dirty());
    // Dragged far past its neighbour, a column keeps 20 pixels (here less than a third of the pair).
    const int second = grid->columnViewportPosition(2);
    // This boundary belongs to the second and third columns. The first column is not part of the
    // pair, so its width stays what the drag before made it, and the pair shares 9000 less that
    // width.
    drag(second, second - 400);
    table = stored();
    EXPECT_NEAR(table.widths[1], 20 * 9000 / T, 1);
    EXPECT_NEAR(table.widths[1] + table.widths[2], 9000 - table.widths[0], 1e-6);
    // The right edge, 40 % of the width to the left: the table is narrower, proportions kept.
    const ZuvHelpTable before = stored();
    // T - 1 is the last pixel still inside the viewport, so the press falls on the table's right
    // edge. It is released at 0.6 T.
    drag(int(T) - 1, int(T - 0.4 * T));
    table = stored();
    double sum = 0;
    for (double width : table.widths)
        sum += width;
    // The drag should leave about 5400 of 9000 units; the limit of 6300 gives room for rounding
    // and for where exactly the edge was caught.
    EXPECT_LT(sum, 9000 * 0.7);
    EXPECT_NEAR(table.widths[0] / table.widths[2], before.widths[0] / before.widths[2], 1e-6);
    // The stored widths change first and the grid follows when events run, so its narrower
    // geometry is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->width() < T * 0.75; }, 5000)) << grid->width();
    shoot(grid, "inline_table_resized");
    // Each drag is one change: one undo gives the widths before the edge drag back.
    editor->endTable();
    // The widths are compared exactly below, without a tolerance: undo has to bring back the
    // stored values themselves, not recompute them from pixels.
    editor->controller()->document()->undo();
    EXPECT_EQ(stored().widths, before.widths);
}

// Compares two measurements of the same rows: the heights the document uses when it draws the
// table and the row heights of the grid laid over it. If they differed, the rows would jump when
// the table is opened for editing.
TEST_F(ZuvAttachmentEditorTest, TableCellsShowTheirStylesAndEachRowIsAsTallAsItsTallestCell)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    // The rows are built to differ in height for different reasons: a one-line header, a cell with
    // three line breaks of its own, and a long text in the first column, which has 3000 of 9000
    // units and so has to wrap.
    const QByteArray table = R"({"version":1,"widths":[3000.0,6000.0],"rows":[)"
                             R"([[{"insert":"Konto","attributes":{"bold":true}},{"insert":"\n","attributes":{"background":"#E0E0E0"}}],)"
                             R"([{"insert":"Naziv","attributes":{"color":"#C62828","italic":true}},{"insert":"\n","attributes":{"background":"#E0E0E0"}}]],)"
                             R"([[{"insert":"2020\n"}],[{"insert":"Kupci u zemlji\nKupci u inostranstvu\nOstali kupci\n"}]],)"
                             R"([[{"insert":"Vrlo dugačak opis konta koji se ne može smestiti u uzanu kolonu u jednom redu\n"}],[{"insert":"x\n"}]]]})";
    settings.source.open = opening(QStringLiteral("AOP Napomene"),
                                   {ZuvHelpDocument::operation(QStringLiteral("Konta:\n")),
                                    ZuvHelpDocument::operation(ZuvHelpTable::parse(ZuvDocValue(QString::fromUtf8(table))).embed()),
                                    ZuvHelpDocument::operation(QStringLiteral("\n"))});
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextDocument* document = editor->controller()->document();
    const int offset = int(editor->controller()->delta().plainText().indexOf(QChar(0xFFFC)));
    // A cursor's charFormat describes the character before its position. Placed at offset + 1 with
    // the anchor at offset, it covers exactly the embed's character and gives the format that
    // holds the table.
    QTextCursor at(document);
    at.setPosition(offset);
    at.setPosition(offset + 1, QTextCursor::KeepAnchor);
    const std::vector<double> heights = ZuvEmbedObject::tableRowHeights(document, at.charFormat());
    ASSERT_EQ(heights.size(), 3u);
    // The three-line row should be about two lines taller than the header and the wrapped one at
    // least one line taller; 1.5 and 0.5 lines leave a margin for spacing and fonts.
    const double line = QFontMetricsF(document->defaultFont()).height();
    EXPECT_GT(heights[1], heights[0] + 1.5 * line) << "three lines in one cell";
    EXPECT_GT(heights[2], heights[0] + 0.5 * line) << "a long text wraps in its narrow column";
    shoot(editor, "table_rich_cells");
    // The grid laid over the table has the same rows.
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 5000));
    // The document measures in fractions and the grid has whole pixels, so the heights are rounded
    // before they are compared.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(grid->rowHeight(r), int(std::lround(heights[r]))) << r;
    // Typing in the first row measures that row again and keeps the others.
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    // Asked again for each key: the first key goes to the grid and opens a cell editor, which
    // takes the focus, so the next keys must go there. The grid stands in when nothing has the
    // focus.
    auto focused = [grid] { return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(grid); };
    for (QChar ch : QStringLiteral("Konto i podkonto sa veoma dugim nazivom koji prelazi u drugi red"))
        typeText(focused(), QString(ch));
    // Tab leaves the cell, after which the text has to be in the document.
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    // A fresh cursor, because edits to a document move the cursors that are open on it; the first
    // one need no longer cover the table's character.
    QTextCursor again(document);
    again.setPosition(offset);
    again.setPosition(offset + 1, QTextCursor::KeepAnchor);
    const std::vector<double> after = ZuvEmbedObject::tableRowHeights(document, again.charFormat());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_GT(after[0], heights[0]);
    // Exact equality: typing in the first row must not measure the other rows again with another
    // result.
    EXPECT_EQ(after[1], heights[1]);
    EXPECT_EQ(after[2], heights[2]);
}



// Follows one cell through opening, typing, Enter, Esc and the arrow keys. The grid and the cell's
// editor hand the focus to each other, and the test uses the focus to tell which of them has the
// keys.
TEST_F(ZuvAttachmentEditorTest, ACellKeepsItsLinesEnterAddsOneTheArrowsWalkThemAndEscStoresIt)
{
    // The first cell holds two lines, the first of them bold; the other three cells are empty,
    // which is stored as a lone line break.
    const ZuvHelpTable table = ZuvHelpTable::parse(ZuvDocValue(QStringLiteral(
        R"({"version":1,"widths":[1.0,1.0],"rows":[[[{"insert":"prvi red","attributes":{"bold":true}},{"insert":"\ndrugi red\n"}],)"
        R"([{"insert":"\n"}]],[[{"insert":"\n"}],[{"insert":"\n"}]]]})")));
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(table, editor);
    ASSERT_NE(grid, nullptr);
    auto stored = [&](int row, int column) { return storedCell(editor, row, column); };
    // Null while the grid has the focus, since a table widget is no QTextEdit. It is looked up
    // anew at each use because moving to another cell brings another editor.
    auto cellEditor = [] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()); };

    // Enter on the grid opens the cell with its two lines, the caret at its end.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
    QTextEdit* cell = cellEditor();
    // The stored cell ends in a line break that the editor does not show, so this text has one
    // line end fewer than the stored one.
    EXPECT_EQ(cell->toPlainText(), QStringLiteral("prvi red\ndrugi red"));
    typeText(cell, QStringLiteral("X"));
    // Enter adds a line in the cell; Esc stores it and gives the grid the focus.
    QTest::keyClick(cell, Qt::Key_Return);
    typeText(cell, QStringLiteral("treći"));
    EXPECT_EQ(cellEditor(), cell) << "Enter stays in the cell";
    QTest::keyClick(cell, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    // X went to the end of the second line, Enter began the third, and the last line break is the
    // one that closes the cell's content.
    EXPECT_EQ(stored(0, 0).plainText(), QStringLiteral("prvi red\ndrugi redX\ntreći\n"));
    // "prvi red" has eight characters, so the slice is exactly the first line without its line
    // break.
    const ZuvDelta first = stored(0, 0).slice(0, 8);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.ops().front().attributes.find(QStringLiteral("bold"))) << "the first line keeps its bold";
    EXPECT_TRUE(editor->tableEditor()) << "Esc in a cell leaves the table open";

    // Up walks the cell's lines; from its first line there is no row above, so the caret stays.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
    cell = cellEditor();
    EXPECT_EQ(cell->textCursor().blockNumber(), 2);
    QTest::keyClick(cell, Qt::Key_Up);
    EXPECT_EQ(cell->textCursor().blockNumber(), 1);
    QTest::keyClick(cell, Qt::Key_Up);
    QTest::keyClick(cell, Qt::Key_Up);
    EXPECT_EQ(cellEditor(), cell);
    EXPECT_EQ(cell->textCursor().blockNumber(), 0);
    // Down from the last line goes into the cell below, caret at its start.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(cellEditor(), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() && cellEditor() != cell; }, 5000));
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    typeText(cellEditor(), QStringLiteral("Y"));
    // Right at the end of the cell goes on into the next column.
    QTest::keyClick(cellEditor(), Qt::Key_Right);
    // The caret stands after the typed Y, which is the end of that cell, so a single Right crosses
    // into the next column.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->currentColumn() == 1 && cellEditor(); }, 5000));
    // Leaving by an arrow stores the cell just as Esc does.
    EXPECT_EQ(stored(1, 0).plainText(), QStringLiteral("Y\n"));
    EXPECT_EQ(stored(0, 0).plainText(), QStringLiteral("prvi red\ndrugi redX\ntreći\n")) << "walking through a cell changes nothing";

    // Esc and Enter on the grid take the cell up again with the selection it had.
    typeText(cellEditor(), QStringLiteral("abcdef"));
    // Home and two Rights put the caret at 2, and two Rights with Shift extend it to 4, which
    // selects "cd" out of "abcdef". A selection inside the text tells a restored one from a caret
    // set to the start or the end.
    QTest::keyClick(cellEditor(), Qt::Key_Home);
    QTest::keyClick(cellEditor(), Qt::Key_Right);
    QTest::keyClick(cellEditor(), Qt::Key_Right);
    QTest::keyClick(cellEditor(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(cellEditor(), Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(cellEditor()->textCursor().selectedText(), QStringLiteral("cd"));
    QTest::keyClick(cellEditor(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
    // The same cell is current again, so the selection checked next is that of the cell that was
    // left.
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(cellEditor()->textCursor().selectedText(), QStringLiteral("cd"));
    // Closing is a coroutine as well. It is started and not awaited, since nothing is checked
    // after it.
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// Checks the formats of a cell in two places: in the open cell editor, as the user sees them, and
// in the table stored in the document. The two helpers below count positions differently, which
// matters for the numbers used with them.
TEST_F(ZuvAttachmentEditorTest, ACellsEditorShowsItsRunsInTheirFontsTypesOnInThemAndStoresThem)
{
    // The text is "Konto" at 0 to 4 in bold, " i " at 5 to 7 without a format, and "naziv" at 8 to
    // 12 in red italic Georgia. The background sits on the line break at 13. The second cell is
    // empty, with its bold and background on its only line break.
    const ZuvHelpTable table = ZuvHelpTable::parse(ZuvDocValue(QStringLiteral(
        R"({"version":1,"widths":[1.0,1.0],"rows":[[[{"insert":"Konto","attributes":{"bold":true}},)"
        R"({"insert":" i "},{"insert":"naziv","attributes":{"italic":true,"color":"#C62828","font":"Georgia"}},)"
        R"({"insert":"\n","attributes":{"background":"#E0E0E0"}}],)"
        R"([{"insert":"\n","attributes":{"bold":true,"background":"#E0E0E0"}}]],[[{"insert":"\n"}],[{"insert":"\n"}]]]})")));
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(table, editor);
    ASSERT_NE(grid, nullptr);
    auto cellEditor = [] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()); };
    // Gives the format of the character before the position: 1 is the K, 7 the plain i and 9 the
    // first letter of "naziv".
    auto formatAt = [](QTextEdit* cell, int position) {
        QTextCursor at(cell->document());
        at.setPosition(position);
        return at.charFormat();
    };
    // Here the index is that of the character itself, one less than the position formatAt needs
    // for it. A missing attribute and an index past the end both give an empty string.
    auto attribute = [&](int row, int column, qsizetype at, const char* key) {
        const ZuvDelta unit = storedCell(editor, row, column).slice(at, at + 1);
        const ZuvDocValue* value = unit.isEmpty() ? nullptr : unit.ops().front().attributes.find(QString::fromLatin1(key));
        return value ? value->textForm() : QString();
    };

    // The cell opens with each run in its own font.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
    QTextEdit* cell = cellEditor();
    ASSERT_EQ(cell->toPlainText(), QStringLiteral("Konto i naziv"));
    EXPECT_EQ(formatAt(cell, 1).fontWeight(), QFont::Bold);
    EXPECT_FALSE(formatAt(cell, 7).fontItalic());
    EXPECT_NE(formatAt(cell, 7).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(cell, 9).fontItalic());
    EXPECT_EQ(formatAt(cell, 9).foreground().color(), QColor(QStringLiteral("#C62828")));
    EXPECT_EQ(formatAt(cell, 9).fontFamilies().toStringList().value(0), QStringLiteral("Georgia"));
    // Typed at the end, the text takes the run before the caret; typed after "Konto", the bold.
    typeText(cell, QStringLiteral("X"));
    // The X is the fourteenth character, so position 14 describes it.
    EXPECT_TRUE(formatAt(cell, 14).fontItalic());
    QTextCursor caret = cell->textCursor();
    // Position 5 is the border between the bold run and the plain one. New text takes the format
    // of the run before the caret, so the Y must turn out bold.
    caret.setPosition(5);
    cell->setTextCursor(caret);
    typeText(cell, QStringLiteral("Y"));
    EXPECT_EQ(formatAt(cell, 6).fontWeight(), QFont::Bold);
    // Each change is in the table at once, the runs and the cell's background kept.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCell(editor, 0, 0).plainText() == u"KontoY i nazivX\n"; }, 5000))
        << storedCell(editor, 0, 0).plainText().toStdString();
    // The text is now "KontoY i nazivX": Y is at 5, the plain space after it at 6, X at 14 and the
    // line break, which carries the background, at 15.
    EXPECT_EQ(attribute(0, 0, 5, "bold"), QStringLiteral("true"));
    EXPECT_EQ(attribute(0, 0, 6, "bold"), QString());
    EXPECT_EQ(attribute(0, 0, 14, "italic"), QStringLiteral("true"));
    EXPECT_EQ(attribute(0, 0, 14, "font"), QStringLiteral("Georgia"));
    EXPECT_EQ(attribute(0, 0, 15, "background"), QStringLiteral("#E0E0E0"));
    EXPECT_EQ(attribute(0, 0, 3, "background"), QString()) << "the background belongs to the cell, not its text";

    // A selected word underlined from the keys shows so while the cell stays open.
    caret.setPosition(0);
    // Selects the six characters of "KontoY". Position 8, checked below, lies in the plain run
    // beyond the selection.
    caret.setPosition(6, QTextCursor::KeepAnchor);
    cell->setTextCursor(caret);
    QTest::keyClick(cell, Qt::Key_U, Qt::ControlModifier);
    // The editor has to be the same widget as before: formatting must not close the cell and open
    // it anew, or the caret and the undo steps would go with it.
    EXPECT_EQ(cellEditor(), cell);
    EXPECT_TRUE(formatAt(cell, 3).fontUnderline());
    EXPECT_FALSE(formatAt(cell, 8).fontUnderline());
    EXPECT_EQ(attribute(0, 0, 3, "underline"), QStringLiteral("true"));
    EXPECT_EQ(attribute(0, 0, 8, "underline"), QString());

    // An empty cell types in the format its line end keeps.
    QTest::keyClick(cell, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    grid->setCurrentCell(0, 1);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
    // An empty cell has no character before the caret to take a format from, so the bold can come
    // only from its line break.
    typeText(cellEditor(), QStringLiteral("Naslov"));
    QTest::keyClick(cellEditor(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    EXPECT_EQ(storedCell(editor, 0, 1).plainText(), QStringLiteral("Naslov\n"));
    EXPECT_EQ(attribute(0, 1, 0, "bold"), QStringLiteral("true"));
    // "Naslov" takes the indexes 0 to 5, so the line break with the background has moved from 0 to
    // 6.
    EXPECT_EQ(attribute(0, 1, 6, "background"), QStringLiteral("#E0E0E0"));
    shoot(grid, "table_cell_rich");
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// Looks at pixels, because the cell is drawn by the grid here and not by a text editor: reading
// the item's font or colour would not show whether each run is painted in its own format.
TEST_F(ZuvAttachmentEditorTest, TheGridDrawsACellNotBeingTypedInWithEachRunInItsOwnFormat)
{
    // A plain run, then a red one, then a large one, on a yellow cell beside a plain cell.
    const ZuvHelpTable table = ZuvHelpTable::parse(ZuvDocValue(QStringLiteral(
        R"({"version":1,"widths":[1.0,1.0],"rows":[[[{"insert":"crno "},)"
        R"({"insert":"crveno","attributes":{"color":"#C62828"}},{"insert":" VELIKO","attributes":{"size":"24"}},)"
        R"({"insert":"\n","attributes":{"background":"#FFF59D"}}],[{"insert":"\n"}]]]})")));
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(table, editor);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->viewport()->width() > 100; }, 5000));
    // visualItemRect is in viewport coordinates, so the viewport is grabbed and not the grid,
    // whose frame would shift the picture.
    const QImage shot = grid->viewport()->grab(grid->visualItemRect(grid->item(0, 0))).toImage();
    ASSERT_FALSE(shot.isNull());
    int red = 0;
    int yellow = 0;
    int dark = 0;
    // Rows are counted from the top, so the greatest y is the lowest dark pixel. The start value
    // of -1 makes the last check fail when there is no dark pixel at all.
    int lowestDark = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // The red #C62828 is 198, 40, 40 and fits the first condition. The limits are loose
            // because the edges of letters are blended with the background; only pixels near the
            // middle of a stroke have the full colour.
            const QColor pixel = shot.pixelColor(x, y);
            if (pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90)
                ++red;
            // The background is compared exactly, since it is a flat fill. Blended pixels at the
            // letters do not count, which is why a third of the area is enough below.
            if (pixel == QColor(QStringLiteral("#FFF59D")))
                ++yellow;
            if (pixel.red() < 60 && pixel.green() < 60 && pixel.blue() < 60) {
                ++dark;
                lowestDark = std::max(lowestDark, y);
            }
        }
    EXPECT_GT(red, 10) << "the second run is drawn in its own colour";
    EXPECT_GT(dark, 10) << "the first run stays black";
    EXPECT_GT(yellow, shot.width() * shot.height() / 3) << "on the cell's background";
    // The large run reaches lower than a line of the cell's own size would.
    EXPECT_GT(lowestDark, QFontMetrics(editor->controller()->document()->defaultFont()).height() + 8);
    // The picture is saved for looking at; the checks above do not depend on it.
    shoot(grid, "table_grid_runs");
}

// Turns three kinds of list lines into lettered text. The letters become part of the text itself,
// so a list format left on the line would print a number or a bullet in front of them.
TEST_F(ZuvAttachmentEditorTest, LetteredLinesLoseTheirListFormatSoThePdfShowsEachLetterOnce)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    // A list format is kept on the line break that ends the line, not on its text. The three lines
    // have an ordered, a bulleted and a ticked format, so all three must be removed.
    settings.source.open = opening(QStringLiteral("Liste"), zuvParseDocJson(R"([{"insert":"Uvod\nprvo"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                                                                             R"({"insert":"drugo"},{"insert":"\n","attributes":{"list":"bullet"}},)"
                                                                             R"({"insert":"treće"},{"insert":"\n","attributes":{"list":"checked"}}])")
                                                                .list());
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    // The three list lines selected by keys, then "a), b), c)".
    body->setFocus();
    // Ctrl+Home and Down put the caret in the second line; Ctrl+Shift+End then selects to the end,
    // which leaves "Uvod" out of the selection and so without a letter.
    QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_Down);
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::mouseClick(button(QStringLiteral("a), b), c)")), Qt::LeftButton);
    const ZuvDelta now = editor->controller()->content();
    EXPECT_EQ(now.plainText(), QStringLiteral("Uvod\na) prvo\nb) drugo\nc) treće\n"));
    // A plain search for the word works because none of the texts contains it, so a match could
    // only be the attribute.
    EXPECT_FALSE(zuvDocJson(ZuvDocValue(now.toDocument())).contains("list")) << zuvDocJson(ZuvDocValue(now.toDocument())).toStdString();
    // The text is read back from the finished PDF, so this covers the drawing too: a list format
    // surviving there would show as "1." or a bullet.
    const QString text = test::tools::pdfText(ZuvHelpPdf::build(editor->snapshot()));
    EXPECT_TRUE(text.contains(u"a) prvo")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"c) treće")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"1.")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"•")) << text.toStdString();
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

namespace {

// A table with "dokument" in its cells (1, 2) and (2, 1).
ZuvHelpTable twoDocumentCells()
{
    // The table is filled by indexes from 0. The cells' contents end in a line break as stored
    // cells do, and the two cells left alone keep what empty() gave them.
    ZuvHelpTable table = ZuvHelpTable::empty(2, 2);
    table.rows[0][1] = ZuvDelta().insert(QStringLiteral("Stari dokument\n")).toDocument();
    table.rows[1][0] = ZuvDelta().insert(QStringLiteral("dokument dva\n")).toDocument();
    return table;
}

// Ctrl+H from a table's grid: the replace dialog's query field once it shows.
QLineEdit* openReplace(QTableWidget* grid)
{
    QTest::keyClick(grid, Qt::Key_H, Qt::ControlModifier);
    QLineEdit* query = nullptr;
    // The condition also stores the widget it finds, so the search is not repeated after the wait.
    // On a timeout the caller gets null and must check for it.
    const bool shown = QTest::qWaitFor([&] { return (query = visible<QLineEdit>(QStringLiteral("help-find-query"))) != nullptr; }, 5000);
    return shown ? query : nullptr;
}

// The tops of the dialog's shown buttons, each checked to show its whole label inside the dialog.
QSet<int> buttonLinesWithWholeLabels(QWidget* dialog)
{
    // Buttons on one line share the same top, and a set keeps equal values once, so its size is
    // the number of button lines.
    QSet<int> lines;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        // The dialog can own buttons that it does not show in the current mode; their geometry
        // says nothing.
        if (!b->isVisible())
            continue;
        // The size hint is the width the button needs for its label, so a narrower button would
        // cut it.
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        // Mapped to the dialog because a button's own geometry is relative to its direct parent,
        // which need not be the dialog.
        const QRect box(b->mapTo(dialog, QPoint(0, 0)), b->size());
        EXPECT_TRUE(dialog->rect().contains(box)) << b->text().toStdString();
        lines.insert(box.top());
    }
    return lines;
}

} // namespace

// Goes through replacing hit by hit while the table is open for editing. The replaced text has to
// appear in the document and in the open grid, and a later edit in the grid must not bring the old
// texts back.
TEST_F(ZuvAttachmentEditorTest, ZameniReplacesAHitInATableCellAsZameniSveDoes)
{
    // Ctrl+H from the table's grid: the search starts in its first cell.
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoDocumentCells(), editor);
    ASSERT_NE(grid, nullptr);
    QLineEdit* query = openReplace(grid);
    ASSERT_NE(query, nullptr);
    typeText(query, QStringLiteral("dokument"));
    typeText(visible<QLineEdit>(QStringLiteral("help-find-replacement")), QStringLiteral("spis"));
    // "Zameni tekst" is 450 wide, and no button's label is cut.
    QWidget* replaceDialog = visible<QWidget>(QStringLiteral("zuvHelpFindDialog"));
    ASSERT_NE(replaceDialog, nullptr);
    EXPECT_EQ(replaceDialog->width(), 450);
    // The widths and positions of the labels are checked inside the helper; an empty result would
    // mean that no button was looked at.
    EXPECT_FALSE(buttonLinesWithWholeLabels(replaceDialog).isEmpty());
    test::saveScreenshot(replaceDialog, QStringLiteral("help_replace_dialog"));
    QTest::mouseClick(button(QStringLiteral("Pronađi sledeće")), Qt::LeftButton);
    // The status counts rows and columns from 1, so this is the cell with the indexes 0 and 1.
    // Only the beginning is compared.
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("help-find-status"))->text().startsWith(u"Pronađeno: 1/2 — red 1, kolona 2"))
        << visible<QLabel>(QStringLiteral("help-find-status"))->text().toStdString();
    QTest::mouseClick(button(QStringLiteral("Zameni")), Qt::LeftButton);
    EXPECT_EQ(storedCell(editor, 0, 1).plainText(), QStringLiteral("Stari spis\n"));
    EXPECT_EQ(storedCell(editor, 1, 0).plainText(), QStringLiteral("dokument dva\n")) << "one hit at a time";
    // The grid's item shows the text without the line break that ends the stored cell.
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Stari spis")) << "the open grid shows the replaced text";
    // No new search is needed in between: after the first replacement this press takes the hit in
    // the other cell.
    QTest::mouseClick(button(QStringLiteral("Zameni")), Qt::LeftButton);
    EXPECT_EQ(storedCell(editor, 1, 0).plainText(), QStringLiteral("spis dva\n"));
    // "Zameni" with no hit found yet (the query typed anew) finds the next one and replaces it at
    // once: Enter in "Zameni sa" does the same.
    query->selectAll();
    typeText(query, QStringLiteral("spis"));
    QLineEdit* replacement = visible<QLineEdit>(QStringLiteral("help-find-replacement"));
    // Into the field, as the user goes there (the keys go to the focused widget: "Zameni" had it).
    QTest::mouseClick(replacement, Qt::LeftButton);
    ASSERT_TRUE(replacement->hasFocus());
    replacement->selectAll();
    typeText(replacement, QStringLiteral("popis"));
    QTest::keyClick(replacement, Qt::Key_Return);
    // Either cell may be the one that was hit. Each comparison adds 0 or 1, so a sum of 1 means
    // that one was replaced and the other was not.
    const int replaced = int(storedCell(editor, 0, 1).plainText() == u"Stari popis\n") + int(storedCell(editor, 1, 0).plainText() == u"popis dva\n");
    EXPECT_EQ(replaced, 1) << "one hit replaced at once";
    QTest::mouseClick(button(QStringLiteral("Zatvori")), Qt::LeftButton);
    // Closing the dialog finishes later, so it is waited for before the grid gets its keys back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));
    // Typing in the grid afterwards keeps the replacements.
    ASSERT_TRUE(editor->tableEditor());
    {
        editor->tableEditor()->setFocus();
        editor->tableEditor()->setCurrentCell(1, 1);
        // Writing this cell stores the table again. If the grid worked from a copy taken before
        // the replacements, the old texts would return with it, which the comparison after this
        // block would show.
        QTest::keyClick(editor->tableEditor(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()) != nullptr; }, 5000));
        typeText(QApplication::focusWidget(), QStringLiteral("Z"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(storedCell(editor, 1, 1).plainText(), QStringLiteral("Z\n"));
    }
    // Here the order is fixed as well: the first cell still has "spis", so the replacement by
    // Enter took place in the second.
    EXPECT_EQ(storedCell(editor, 0, 1).plainText() + storedCell(editor, 1, 0).plainText(), QStringLiteral("Stari spis\npopis dva\n"));
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// Replace mode is as wide as find mode: its four buttons go onto a second line, each label whole,
// and Enter and Esc work as before.
TEST_F(ZuvAttachmentEditorTest, TheReplaceDialogKeeps450WithItsFourButtonsWhole)
{
    // Starts from the same table as the test before, with one hit in each of two cells, so the
    // second search has somewhere to go.
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoDocumentCells(), editor);
    ASSERT_NE(grid, nullptr);
    QLineEdit* query = openReplace(grid);
    ASSERT_NE(query, nullptr);
    QWidget* dialog = visible<QWidget>(QStringLiteral("zuvHelpFindDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), 450);
    int buttons = 0;
    // isVisible() adds 0 or 1, which counts the buttons shown and leaves out those the dialog
    // merely owns.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        buttons += b->isVisible();
    EXPECT_EQ(buttons, 4);
    // The helper returns the different tops, so 2 means two lines of buttons; it checks on the way
    // that no label is cut.
    EXPECT_EQ(buttonLinesWithWholeLabels(dialog).size(), 2);
    test::saveScreenshot(dialog, QStringLiteral("help_replace_dialog_wrapped"));
    // Enter in the query finds the first hit; Enter on the focused "Pronađi sledeće" the next.
    typeText(query, QStringLiteral("dokument"));
    // Enter in the query searches and leaves the dialog open, so the status can be read
    // afterwards.
    QTest::keyClick(query, Qt::Key_Return);
    QLabel* status = visible<QLabel>(QStringLiteral("help-find-status"));
    EXPECT_TRUE(status->text().startsWith(u"Pronađeno: 1/2")) << status->text().toStdString();
    QAbstractButton* next = button(QStringLiteral("Pronađi sledeće"));
    ASSERT_NE(next, nullptr);
    // The focus is moved by hand, so the Enter that follows reaches the button and not the query
    // field.
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Return);
    EXPECT_TRUE(status->text().startsWith(u"Pronađeno: 2/2")) << status->text().toStdString();
    // Esc goes to whatever has the focus at this point and has to close the dialog from there too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// Checks what the registry reports for a body over the life of an open table: the document's
// controller, the cell being typed in and whether work goes on inside a table. Other parts ask it
// with the body alone, so its answers must follow the focus and end with the table.
TEST_F(ZuvAttachmentEditorTest, TheCellBeingTypedInIsTheRegistrysTargetAndCtrlFThereFindsFromIt)
{
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, tableNote());
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    // This holds before a table is opened: the body is known to the registry with its document
    // from the start.
    EXPECT_EQ(ZuvHelpTableEditing::documentFor(body), editor->controller());
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    // Tab to the second cell and type: its editor becomes the target, the table counts as worked in.
    QTest::keyClick(grid, Qt::Key_Tab);
    // The focused widget is read once, after Tab has moved on, and receives all three keys.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    // There is no target until a cell is being edited; the optional is empty up to then, so it is
    // waited for before it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvHelpTableEditing::targetFor(body).has_value(); }, 5000));
    std::optional<ZuvHelpCellTarget> target = ZuvHelpTableEditing::targetFor(body);
    EXPECT_EQ(target->offset, offset);
    EXPECT_EQ(target->row, 0);
    EXPECT_EQ(target->column, 1);
    // The target's controller is the cell's own text editor, the widget that has the focus, and
    // not the controller of the document.
    EXPECT_EQ(target->controller, QApplication::focusWidget());
    EXPECT_TRUE(ZuvHelpTableEditing::within(body));

    // Ctrl+F in the cell: the typed text is stored into the table first, then find opens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible<QWidget>(QStringLiteral("zuvHelpFindDialog")) != nullptr; }, 5000));
    EXPECT_TRUE(editor->findOpen());
    EXPECT_EQ(visible<QWidget>(QStringLiteral("zuvHelpFindDialog"))->width(), 450);
    test::saveScreenshot(visible<QWidget>(QStringLiteral("zuvHelpFindDialog")), QStringLiteral("help_find_dialog"));
    QString embed;
    const ZuvDelta now = editor->controller()->delta();
    // The table is read from the document and not from the grid, because find searches what is
    // stored; text that was only in the cell's editor would be missed.
    for (const ZuvDeltaOp& op : now.ops())
        if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")))
            embed = op.embed.map().find(QStringLiteral("help-table"))->text();
    const ZuvHelpTable stored = ZuvHelpTable::parse(ZuvDocValue(embed));
    ASSERT_EQ(stored.rows.size(), 2u) << embed.toStdString();
    // The cell was not left by Tab or Esc, so the text got here without either of them.
    EXPECT_EQ(ZuvDelta::fromDocument(stored.rows[0][1]).plainText(), "abc\n");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));

    // Leaving the table ends its target.
    editor->endTable();
    // The target is gone as soon as the table ends, while the wider state, being within a table,
    // may take a turn of the event loop and is waited for.
    EXPECT_FALSE(ZuvHelpTableEditing::targetFor(body).has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ZuvHelpTableEditing::within(body); }, 5000));
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// One toolbar serves the document and the cells. The test formats a cell, first whole and then in
// part, checks that the text around the table kept its formats, and then leaves the table to see
// the same button act on the document.
TEST_F(ZuvAttachmentEditorTest, TheToolbarFormatsTheCellBeingEditedAndLeavesTheTextAroundTheTable)
{
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, tableNote());
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    auto stored = [&](int row, int column) { return storedCell(editor, row, column); };
    // Returns the attribute of the single character at the index as text, or an empty string when
    // the character or the attribute is missing.
    auto attribute = [](const ZuvDelta& cell, qsizetype at, const char* key) {
        const ZuvDelta unit = cell.slice(at, at + 1);
        const ZuvDocValue* value = unit.isEmpty() ? nullptr : unit.ops().front().attributes.find(QString::fromLatin1(key));
        return value ? value->textForm() : QString();
    };
    // Typed key by key where the focus is: the first key opens the cell's editor.
    for (QChar ch : QStringLiteral("Konto"))
        QTest::keyClicks(QApplication::focusWidget(), QString(ch));
    // Taken after the typing, when the cell's editor is open. The later comparisons with this
    // pointer show that the toolbar neither takes the focus nor replaces the editor.
    QWidget* cell = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QTextEdit*>(cell));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvHelpTableEditing::targetFor(body).has_value(); }, 5000));

    // "B" on the toolbar: the whole cell is bold, the cell keeps the focus and its typing.
    QTest::mouseClick(button(QStringLiteral("B")), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), cell);
    ZuvDelta now = stored(0, 0);
    EXPECT_EQ(now.plainText(), QStringLiteral("Konto\n"));
    // Nothing is selected, so the format applies to the whole cell: 0 and 4 are the first and the
    // last letter of "Konto".
    EXPECT_EQ(attribute(now, 0, "bold"), QStringLiteral("true"));
    EXPECT_EQ(attribute(now, 4, "bold"), QStringLiteral("true"));
    EXPECT_TRUE(grid->item(0, 0)->font().bold());
    // A selected part by Shift and the arrows, Ctrl+I: only that part is italic.
    QTest::keyClick(cell, Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(cell, Qt::Key_Right, Qt::ShiftModifier);
    // Home and three Rights with Shift have selected "Kon", the indexes 0 to 2; the letter at 3 is
    // the first that must stay upright.
    QTest::keyClick(cell, Qt::Key_I, Qt::ControlModifier);
    now = stored(0, 0);
    EXPECT_EQ(attribute(now, 0, "italic"), QStringLiteral("true"));
    EXPECT_EQ(attribute(now, 2, "italic"), QStringLiteral("true"));
    EXPECT_EQ(attribute(now, 3, "italic"), QString());
    EXPECT_EQ(attribute(now, 3, "bold"), QStringLiteral("true")) << "formats already there stay";
    // Typed on, then a colour and the centre alignment from the toolbar.
    QTest::keyClick(cell, Qt::Key_End);
    QTest::keyClicks(cell, QStringLiteral(" 2020"));
    QAbstractButton* red = nullptr;
    // The colour buttons are found by their tooltips. Hidden ones are passed over, since a click
    // on them would do nothing.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* swatch = qobject_cast<QToolButton*>(widget); swatch && swatch->isVisible() && swatch->toolTip() == u"Crvena")
            red = swatch;
    ASSERT_NE(red, nullptr);
    // Ctrl+A belongs to the cell here and selects its text only, so the colour covers "Konto 2020"
    // and not the document.
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(red, Qt::LeftButton);
    // The toolbar's paragraph tools show the set's icons, named by their tooltips.
    for (const auto& [tip, glyph] : {std::pair{"Levo", ZuvIcon::FormatAlignLeft}, std::pair{"Centrirano", ZuvIcon::FormatAlignCenter},
                                     std::pair{"Desno", ZuvIcon::FormatAlignRight}, std::pair{"Obostrano", ZuvIcon::FormatAlignJustify},
                                     std::pair{"Lista", ZuvIcon::BulletedList}, std::pair{"Uvuci", ZuvIcon::FormatIndentIncrease}}) {
        QAbstractButton* tool = toolButton(QString::fromUtf8(tip));
        ASSERT_NE(tool, nullptr) << tip;
        // An empty text together with the icon checked next means that the button shows the icon
        // alone.
        EXPECT_TRUE(tool->text().isEmpty()) << tip;
        EXPECT_TRUE(test::showsIcon(tool, glyph)) << tip;
    }
    QTest::mouseClick(toolButton(QStringLiteral("Centrirano")), Qt::LeftButton);
    now = stored(0, 0);
    EXPECT_EQ(now.plainText(), QStringLiteral("Konto 2020\n"));
    // "Konto 2020" has ten characters: 0 and 9 are its ends and 10 is the line break, which is
    // where the alignment belongs.
    EXPECT_EQ(attribute(now, 0, "color"), QStringLiteral("#C62828"));
    EXPECT_EQ(attribute(now, 9, "color"), QStringLiteral("#C62828"));
    EXPECT_EQ(attribute(now, 10, "align"), QStringLiteral("center"));
    EXPECT_EQ(attribute(now, 0, "align"), QString()) << "alignment belongs to the line's end";
    // The grid's item follows the stored cell, so the cell still looks right once its editor
    // closes.
    EXPECT_EQ(grid->item(0, 0)->foreground().color(), QColor(QStringLiteral("#C62828")));
    EXPECT_TRUE(grid->item(0, 0)->textAlignment() & Qt::AlignHCenter);
    EXPECT_EQ(QApplication::focusWidget(), cell);
    // The other cells and the text around the table are as they were.
    EXPECT_EQ(stored(0, 1).plainText(), QStringLiteral("\n"));
    const ZuvDelta document = editor->controller()->delta();
    EXPECT_EQ(attribute(document, 0, "bold"), QString());
    // The table is at offset and its line break at offset + 1, so offset + 2 lies in the text
    // after the table.
    EXPECT_EQ(attribute(document, offset + 2, "color"), QString());

    // Back in the document the toolbar formats the document again.
    editor->endTable();
    body->setFocus();
    QTextCursor caret = body->textCursor();
    caret.setPosition(0);
    caret.setPosition(6, QTextCursor::KeepAnchor);
    // textCursor() returns a copy; the selection takes effect only when the cursor is set back.
    body->setTextCursor(caret);
    QTest::mouseClick(button(QStringLiteral("B")), Qt::LeftButton);
    EXPECT_EQ(attribute(editor->controller()->delta(), 0, "bold"), QStringLiteral("true"));
    // The cell is still bold: the second click on the button changed the document's text and did
    // not switch the cell's format off.
    EXPECT_EQ(attribute(stored(0, 0), 0, "bold"), QStringLiteral("true"));
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// Reads the table menu's entries and picks one by keys, as a user would, then checks that the
// added column is a single undo step of the document.
TEST_F(ZuvAttachmentEditorTest, TheTableMenuAddsAColumnByKeysAndOneUndoTakesItBack)
{
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, tableNote());
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    // Counts the columns in the stored table. 0 means that the document has no table, which none
    // of the expected values allows.
    auto columns = [&] {
        const ZuvDelta document = editor->controller()->delta();
        for (const ZuvDeltaOp& op : document.ops())
            if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")))
                return ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table"))).widths.size();
        return qsizetype(0);
    };
    ASSERT_EQ(columns(), 2);
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    // The menu runs its own loop: what the user does in it is done from a timer inside that loop.
    QStringList seen;
    QStringList ids;
    // Starts far above any real entry height, so the check for less than 1000 further down proves
    // that at least one entry was measured.
    int shortest = 1000;
    QTimer keys;
    keys.setInterval(10);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        // The timer may fire before the menu is up; it then returns and tries again 10
        // milliseconds later.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != u"zuvHelpTableMenu")
            return;
        // Stopped first, because the keys sent below can run events and would let the timer start
        // the same steps again.
        keys.stop();
        for (QAction* action : menu->actions()) {
            // Compact entries: at least 24 pixels high, the text 10 pixels in from the menu's edge.
            if (!action->isSeparator())
                shortest = std::min(shortest, menu->actionGeometry(action).height());
            // Separators are recorded too, with an empty text; this is the empty string in the
            // expected list.
            seen << action->text();
            if (action->menu())
                for (QAction* entry : action->menu()->actions())
                    if (!entry->objectName().isEmpty())
                        ids << entry->objectName();
        }
        shoot(menu, "table_menu");
        // The number of presses is limited, so a menu without this entry fails the test and does
        // not keep it in the loop.
        for (int i = 0; i < 12 && (!menu->activeAction() || menu->activeAction()->text() != u"Kolone"); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Right);
        // Right has opened the submenu, which is now the active popup and gets the Return; its
        // first entry is the one chosen.
        QWidget* columnsMenu = QApplication::activePopupWidget();
        QTest::keyClick(columnsMenu, Qt::Key_Return);
    });
    keys.start();
    // The signal stands in for a right click. The menu's loop runs inside this call, so the lists
    // are filled by the time it returns.
    emit grid->customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Iseci"), QStringLiteral("Kopiraj"), QStringLiteral("Nalepi"), QStringLiteral("Izaberi sve"),
                                 QString(), QStringLiteral("Redovi"), QStringLiteral("Kolone"), QStringLiteral("Tabela"),
                                 QStringLiteral("Raspored"), QStringLiteral("Boja pozadine")}));
    EXPECT_GE(shortest, 24);
    EXPECT_LT(shortest, 1000);
    // Every table command is named by its entry; the colours by theirs.
    QStringList commands;
    // The prefix "help-table-menu:" is 16 characters long, and what follows it is the command's
    // name. Entries with another prefix, such as the background colours, are left out of this
    // list.
    for (const QString& id : ids)
        if (id.startsWith(u"help-table-menu:"))
            commands << id.mid(16);
    EXPECT_EQ(commands, (QStringList{"row-end", "row-insert", "row-delete", "col-end", "col-insert", "col-delete", "header", "before", "after",
                                     "text-left", "text-right", "text-both", "text-none"}));
    EXPECT_TRUE(ids.contains(QStringLiteral("help-cell-background:none"))) << ids.join(u' ').toStdString();
    EXPECT_EQ(columns(), 3) << "\"Dodaj kolonu na kraj\"";
    // The open grid must show the new column too, not just the stored table.
    EXPECT_EQ(grid->columnCount(), 3);
    // Out of the table, one Ctrl+Z takes the column back.
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->tableEditor() == nullptr || !editor->tableEditor()->isVisible(); }, 5000));
    // The body needs the focus for Ctrl+Z to undo in the document.
    editor->body()->setFocus();
    QTest::keyClick(editor->body(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(columns(), 2);
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

namespace {

// The table menu's entry at `path` ("Kolone", "Umetni kolonu ovde") chosen once it is open;
// `enabled` gets the enabled entries of the menu's top, `enabledThere` those of the submenu the
// path ends in.
void chooseInTableMenuSoon(QStringList path, QStringList* enabled = nullptr, QStringList* enabledThere = nullptr)
{
    // Must be called before the menu is opened, because opening it blocks until it closes. The
    // timer is allocated on the heap since this function returns long before it fires, and it
    // deletes itself once it has found the menu. The lists passed in are kept as pointers, so they
    // have to outlive the menu.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, path, enabled, enabledThere] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != u"zuvHelpTableMenu")
            return;
        // Stopped before the action runs, so that events handled meanwhile cannot start a second
        // pass.
        timer->stop();
        timer->deleteLater();
        // Entries without a text are separators and are left out.
        if (enabled)
            for (QAction* action : menu->actions())
                if (action->isEnabled() && !action->text().isEmpty())
                    *enabled << action->text();
        QMenu* level = menu;
        // A step that names a submenu goes one level down and the next step is looked for there; a
        // step that names a plain entry ends the walk.
        for (const QString& step : path)
            for (QAction* action : level->actions())
                if (action->text() == step) {
                    if (action->menu()) {
                        level = action->menu();
                        break;
                    }
                    // Filled even when the chosen entry is itself disabled, so a test can see
                    // which of its neighbours were offered.
                    if (enabledThere)
                        for (QAction* there : level->actions())
                            if (there->isEnabled() && !there->text().isEmpty())
                                *enabledThere << there->text();
                    // The menu is closed before the action runs, so whatever the action opens or
                    // focuses does not compete with a popup. Triggering a disabled action has no
                    // effect.
                    menu->close();
                    action->trigger();
                    return;
                }
        // When the path leads nowhere the menu is closed all the same; otherwise its loop would
        // hold the test.
        menu->close();
    });
    timer->start();
}

// The table's layout as its embed holds it.
ZuvHelpImageLayout storedLayout(ZuvHelpEditor* editor, qsizetype offset)
{
    // offset is the table's own character and offset + 1 the position right after it. Without a
    // "style" attribute a default value is parsed, so a table that was never laid out gives the
    // default layout.
    const ZuvDocMap attributes = editor->controller()->attributesAt(offset + 1);
    const ZuvDocValue* style = attributes.find(QStringLiteral("style"));
    return ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
}

// Looks through the widgets of the whole application, since the fields and arrows need not be
// children of the grid. A null result also serves the tests as proof that a widget is hidden.
template <typename T>
T* shownChild(const QString& name)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible() && typed->objectName() == name)
            return typed;
    return nullptr;
}

// Two rows of two columns, two thirds of the text width: room for text beside it.
ZuvHelpTable twoThirdsWide()
{
    ZuvHelpTable table = ZuvHelpTable::empty(2, 2);
    // 6000 units in all, where a full width is 9000.
    table.widths = {3000.0, 3000.0};
    return table;
}

} // namespace

// Follows the side texts from the menu into the fields, the stored layout, the drawn document and
// the PDF, and then checks the arrows that select rows. The texts are part of the table's layout
// and not of the document's text.
TEST_F(ZuvAttachmentEditorTest, TextStandsBesideATableInItsFieldsAndTheRowArrowsSelectARow)
{
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoThirdsWide(), editor);
    ASSERT_NE(grid, nullptr);
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    // Sets up the choice first and then opens the menu; the call returns when the menu has closed.
    auto openMenu = [&](QStringList path, QStringList* there = nullptr) {
        chooseInTableMenuSoon(std::move(path), nullptr, there);
        emit grid->customContextMenuRequested(QPoint(10, 10));
    };
    // The names contain the side and the table's offset, so the fields of two tables in one
    // document can be told apart.
    const QString leftName = QStringLiteral("help-table-text:left:%1").arg(offset);
    const QString rightName = QStringLiteral("help-table-text:right:%1").arg(offset);

    // "Raspored" → "Tekst sa obe strane": a field on each side of the table, the table between them.
    QStringList there;
    openMenu({QStringLiteral("Raspored"), QStringLiteral("Tekst sa obe strane")}, &there);
    // The table leaves a third of the width free, so all six entries are enabled; a table of full
    // width offers only three of them.
    EXPECT_EQ(there, QStringList({QStringLiteral("Pasus pre tabele"), QStringLiteral("Pasus posle tabele"),
                                  QStringLiteral("Tekst levo od tabele"), QStringLiteral("Tekst desno od tabele"),
                                  QStringLiteral("Tekst sa obe strane"), QStringLiteral("Bez teksta uz tabelu")}));
    EXPECT_EQ(storedLayout(editor, offset).text, QStringLiteral("both"));
    QPlainTextEdit* left = nullptr;
    QPlainTextEdit* right = nullptr;
    // The assignments inside the condition keep both fields for the checks that follow; the wait
    // ends only when the two are shown together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (left = shownChild<QPlainTextEdit>(leftName)) && (right = shownChild<QPlainTextEdit>(rightName)); }, 5000));
    EXPECT_EQ(left->placeholderText(), QStringLiteral("Tekst levo od tabele"));
    EXPECT_LE(left->geometry().right(), grid->geometry().left());
    EXPECT_GE(right->geometry().left(), grid->geometry().right());

    // Typed into, each field writes its text into the table's layout at once.
    for (const auto& [field, text] : {std::pair(left, QStringLiteral("Levo")), std::pair(right, QStringLiteral("Desno"))}) {
        // A widget gets the keyboard focus only in the active window, so the window comes first.
        field->window()->activateWindow();
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 5000));
        QTest::keyClicks(field, text);
    }
    ZuvHelpImageLayout layout = storedLayout(editor, offset);
    EXPECT_EQ(layout.left, QStringLiteral("Levo"));
    EXPECT_EQ(layout.right, QStringLiteral("Desno"));
    EXPECT_TRUE(editor->dirty());
    // With the focus in a side text no cell is the target, so the toolbar has no cell to format.
    EXPECT_FALSE(ZuvHelpTableEditing::targetFor(editor->body()).has_value()) << "no cell is formatted meanwhile";
    // A side text holds at most 10,000 characters.
    right->setPlainText(QString(10001, u'x'));
    // Of the 10,001 characters put into the field the stored layout keeps 10,000. The limit holds
    // for text that is set at once, not just for typing.
    EXPECT_EQ(storedLayout(editor, offset).right.size(), 10000);
    // The document draws the texts beside the table.
    QTextCursor at(editor->controller()->document());
    // Covers the table's single character, as the format that describes the table belongs to that
    // character.
    at.setPosition(int(offset));
    at.setPosition(int(offset + 1), QTextCursor::KeepAnchor);
    const ZuvEmbedObject::TableSides sides = ZuvEmbedObject::tableSides(editor->controller()->document(), at.charFormat());
    EXPECT_EQ(sides.leftText, QStringLiteral("Levo"));
    // A rectangle that is not null means that the document reserves room on that side for the text
    // to be drawn in.
    EXPECT_FALSE(sides.left.isNull());
    EXPECT_FALSE(sides.right.isNull());
    shoot(grid, "table_side_texts");
    // The PDF prints them beside the table too.
    EXPECT_TRUE(test::tools::pdfText(ZuvHelpPdf::build(editor->snapshot())).contains(u"Levo"));

    // "Bez teksta uz tabelu" hides the fields and keeps their texts for "Tekst levo od tabele".
    QTest::keyClick(right, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    openMenu({QStringLiteral("Raspored"), QStringLiteral("Bez teksta uz tabelu")});
    // Only the kind of layout changes to "none"; the text typed on the left is still stored, as
    // its return below shows.
    EXPECT_EQ(storedLayout(editor, offset).text, QStringLiteral("none"));
    EXPECT_EQ(shownChild<QPlainTextEdit>(leftName), nullptr);
    openMenu({QStringLiteral("Raspored"), QStringLiteral("Tekst levo od tabele")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return (left = shownChild<QPlainTextEdit>(leftName)) != nullptr; }, 5000));
    EXPECT_EQ(left->toPlainText(), QStringLiteral("Levo"));
    // The right field stays hidden, since the layout chosen now has text on the left only.
    EXPECT_EQ(shownChild<QPlainTextEdit>(rightName), nullptr);

    // The arrow left of the second row makes its first cell current and selects the whole row.
    QToolButton* arrow = shownChild<QToolButton>(QStringLiteral("help-row-select:1"));
    ASSERT_NE(arrow, nullptr);
    EXPECT_LE(arrow->geometry().right(), grid->geometry().left());
    QTest::mouseClick(arrow, Qt::LeftButton);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    // The table has two columns, so a whole selected row is two items.
    EXPECT_EQ(grid->selectedItems().size(), 2);
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// A side text is a plain text field inside the editor, so symbols reach it by the focus. The test
// also makes sure that the usual editing keys act on the field and leave the document alone.
TEST_F(ZuvAttachmentEditorTest, ATablesSideTextTakesSymbolsFromItsMenuAndTheRecentRowAndKeepsItsEditingKeys)
{
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoThirdsWide(), editor);
    ASSERT_NE(grid, nullptr);
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    chooseInTableMenuSoon({QStringLiteral("Raspored"), QStringLiteral("Tekst levo od tabele")});
    emit grid->customContextMenuRequested(QPoint(10, 10));
    QPlainTextEdit* left = nullptr;
    const QString leftName = QStringLiteral("help-table-text:left:%1").arg(offset);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (left = shownChild<QPlainTextEdit>(leftName)) != nullptr; }, 5000));
    left->window()->activateWindow();
    left->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([left] { return left->hasFocus(); }, 5000));
    QTest::keyClicks(left, QStringLiteral("ab"));
    // The side text is kept in the table's attributes and is not part of this plain text, so the
    // two can be compared unchanged at the end.
    const QString text = editor->controller()->delta().plainText();

    // "Spec. simboli" of the field's own menu puts the symbol at the field's caret.
    chooseSymbolSoon(QStringLiteral("★"));
    // The field's own menu gives the field its focus back before it inserts; the symbol therefore
    // lands after "ab" and not in the document.
    emit left->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedLayout(editor, offset).left == u"ab★"; }, 5000)) << storedLayout(editor, offset).left.toStdString();
    // The recent row's button puts it into the side text that has the focus, not into the document.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("★")) != nullptr; }, 5000)) << "the recent row";
    left->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([left] { return left->hasFocus(); }, 5000));
    // The button must not take the focus when it is clicked: the target is chosen by focus, and
    // the symbol would otherwise go to the body.
    QTest::mouseClick(button(QStringLiteral("★")), Qt::LeftButton);
    EXPECT_EQ(left->toPlainText(), QStringLiteral("ab★★"));
    EXPECT_EQ(storedLayout(editor, offset).left, QStringLiteral("ab★★"));
    EXPECT_TRUE(left->hasFocus());

    // Select all, copy, paste and undo are the field's; deleting back at its start touches nothing.
    QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(left, Qt::Key_C, Qt::ControlModifier);
    // Moves to the end and drops the selection. Without it the paste would replace the selected
    // text with itself and nothing would be seen to change.
    QTest::keyClick(left, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(left, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(storedLayout(editor, offset).left, QStringLiteral("ab★★ab★★"));
    // One undo removes the pasted four characters, and the stored layout follows the field back.
    QTest::keyClick(left, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(left->toPlainText(), QStringLiteral("ab★★"));
    EXPECT_EQ(storedLayout(editor, offset).left, QStringLiteral("ab★★"));
    QTest::keyClick(left, Qt::Key_Home, Qt::ControlModifier);
    // At the start of the field there is nothing to delete. The key must not pass on to the
    // document, where it could delete what stands before the table.
    QTest::keyClick(left, Qt::Key_Backspace);
    EXPECT_EQ(left->toPlainText(), QStringLiteral("ab★★"));
    EXPECT_EQ(editor->controller()->delta().plainText(), text) << "the document's text is untouched throughout";
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// The arrows need room to the left of the rows. With the table at the text's left edge there is
// none, so the cells of the first column begin further in; as soon as the table itself stands
// further in, that room is given up again.
TEST_F(ZuvAttachmentEditorTest, TheFirstColumnLeavesTheRowArrowsRoomOnlyWhenTheTableStandsAtTheTextsLeftEdge)
{
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoThirdsWide(), editor);
    ASSERT_NE(grid, nullptr);
    // Opens a cell by Enter and returns its editor, or null. It uses EXPECT because the ASSERT
    // macros return without a value and cannot be used in a function that returns one.
    auto openCell = [&](int column) -> QWidget* {
        // The last menu has gone and the window has the keys again.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        QApplication::setActiveWindow(editor->window());
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->window()->isActiveWindow(); }, 5000));
        // The menu or the last cell may have had the focus; Enter opens a cell only when the grid
        // receives it.
        grid->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
        grid->setCurrentCell(0, column);
        QTest::keyClick(grid, Qt::Key_Return);
        QTextEdit* cell = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (cell = qobject_cast<QTextEdit*>(QApplication::focusWidget())) != nullptr; }, 5000));
        return cell;
    };
    // At the left edge the row arrows lie over the first column, whose cells begin 20 further in.
    QToolButton* arrow = shownChild<QToolButton>(QStringLiteral("help-row-select:0"));
    ASSERT_NE(arrow, nullptr);
    // The arrow may reach over the grid's edge, but no further than the 20 pixels the first column
    // leaves free.
    EXPECT_LE(arrow->geometry().right(), grid->geometry().left() + 20);
    QWidget* first = openCell(0);
    ASSERT_NE(first, nullptr);
    // The cell's editor is compared with the cell's own rectangle, so the difference is exactly
    // the room kept for the arrows.
    EXPECT_EQ(first->geometry().left(), grid->visualRect(grid->model()->index(0, 0)).left() + 20);
    QTest::keyClick(first, Qt::Key_Escape);
    QWidget* second = openCell(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->geometry().left(), grid->visualRect(grid->model()->index(0, 1)).left()) << "only the first column";
    QTest::keyClick(second, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));

    // With text on its left the table stands further in, the arrows in front of it: no room kept.
    chooseInTableMenuSoon({QStringLiteral("Raspored"), QStringLiteral("Tekst levo od tabele")});
    emit grid->customContextMenuRequested(QPoint(10, 10));
    first = openCell(0);
    ASSERT_NE(first, nullptr);
    // The same cell as at the beginning, now without the 20 pixels.
    EXPECT_EQ(first->geometry().left(), grid->visualRect(grid->model()->index(0, 0)).left());
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// A table as wide as the text leaves no room beside it, so the menu disables the entries that
// would put text there.
TEST_F(ZuvAttachmentEditorTest, AFullWidthTableOffersNoTextBesideIt)
{
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(ZuvHelpTable::empty(2, 2), editor);
    ASSERT_NE(grid, nullptr);
    QStringList there;
    // The entry chosen is one of the disabled ones. It is still found by its text, so the list of
    // enabled neighbours is filled, but triggering it changes nothing.
    chooseInTableMenuSoon({QStringLiteral("Raspored"), QStringLiteral("Tekst levo od tabele")}, nullptr, &there);
    emit grid->customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(there, QStringList({QStringLiteral("Pasus pre tabele"), QStringLiteral("Pasus posle tabele"),
                                  QStringLiteral("Bez teksta uz tabelu")}));
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    EXPECT_EQ(storedLayout(editor, offset).text, QStringLiteral("none")) << "a disabled entry does nothing";
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// Checks the bounds of a table that is not open for editing. They decide whether a right click in
// the body opens the menu of the table or that of the text.
TEST_F(ZuvAttachmentEditorTest, APointBelongsToATableInsideItsAreaAndARightClickThereOpensTheTablesMenu)
{
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoThirdsWide(), editor);
    ASSERT_NE(grid, nullptr);
    QTextEdit* body = editor->body();
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->width() > 100; }, 5000));
    // Taken in screen coordinates while the grid is still there: it lies exactly over the table,
    // so its area is the table's area after it has closed.
    const QRect area(grid->mapToGlobal(QPoint(0, 0)), grid->size());
    editor->endTable();
    // The grid's corner is inside, its right and bottom edges are not; nor the text above it.
    struct Case
    {
        QPoint global;
        bool inside;
    };
    // The left and top edges belong to the table and the points at left + width and top + height
    // no longer do. A table 200 wide starting at 100 holds the points 100 to 299. QRect::right()
    // is already the last inner pixel, so the outer ones are computed from the width.
    const std::vector<Case> cases{{area.topLeft(), true},
                                  {area.center(), true},
                                  {QPoint(area.left() + area.width() - 1, area.top() + area.height() - 1), true},
                                  {QPoint(area.left() + area.width(), area.center().y()), false},
                                  {QPoint(area.center().x(), area.top() + area.height()), false},
                                  {QPoint(area.left() - 1, area.center().y()), false},
                                  {QPoint(area.center().x(), area.top() - 12), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZuvInlineHelpTable::containsPoint(body, c.global), c.inside) << c.global.x() << "," << c.global.y();
        // tableAt gives the table's offset in the document, or -1 when the point is in no table.
        EXPECT_EQ(ZuvInlineHelpTable::tableAt(body, c.global), c.inside ? offset : -1);
    }

    // A right click on the table's second row opens the table's menu there: "Umetni red ovde" adds
    // a row above it.
    const QPoint second(area.left() + 10, area.bottom() - 4);
    chooseInTableMenuSoon({QStringLiteral("Redovi"), QStringLiteral("Umetni red ovde")});
    // The signal carries a position in the viewport. No table is open at this moment, so the click
    // has to open it as well as its menu.
    emit body->customContextMenuRequested(body->viewport()->mapFromGlobal(second));
    ASSERT_NE(editor->tableEditor(), nullptr);
    // The row clicked was empty and is now the third; that it can be read at index 2 shows that a
    // row was added.
    EXPECT_EQ(storedCell(editor, 2, 0).plainText(), QStringLiteral("\n"));
    EXPECT_EQ(ZuvHelpTable::parse(*editor->controller()->delta().slice(offset, offset + 1).ops().front().embed.map().find(
                                      QStringLiteral("help-table")))
                  .rows.size(),
              3u);
    // The current row is the new one at index 1, which took the place of the row that was clicked.
    EXPECT_EQ(editor->tableEditor()->currentRow(), 1);
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// Runs several menu commands one after another on one table. Each step starts from what the one
// before has left, the selected block, the colours and the header, so their order matters.
TEST_F(ZuvAttachmentEditorTest, TheTableMenuCopiesCutsAndColoursABlockAndKeepsTheHeaderOnTheFirstRow)
{
    ZuvHelpTable table = ZuvHelpTable::empty(3, 3);
    table.widths = {3000.0, 3000.0, 3000.0};
    const QStringList texts{QStringLiteral("a\nb"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                            QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("i"), QStringLiteral("j")};
    // Fills the cells row by row: index 5 goes to row 1, column 2. The first text has a line break
    // inside, to show what copying makes of it.
    for (int i = 0; i < 9; ++i)
        table.rows[size_t(i / 3)][size_t(i % 3)] = ZuvDelta().insert(texts[i] + u'\n').toDocument();
    table.setHeader(true);
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(table, editor);
    ASSERT_NE(grid, nullptr);
    auto stored = [&] {
        const ZuvDelta document = editor->controller()->delta();
        for (const ZuvDeltaOp& op : document.ops())
            if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")))
                return ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table")));
        return ZuvHelpTable();
    };
    auto openMenu = [&](QStringList path, QStringList* enabled = nullptr) {
        chooseInTableMenuSoon(std::move(path), enabled);
        emit grid->customContextMenuRequested(QPoint(10, 10));
    };

    // A 2 × 3 block by Shift and the arrows: "Kopiraj" gives two lines of three tab-separated texts.
    grid->setCurrentCell(0, 0);
    // Two steps to the right and one down extend the selection from the first cell to two rows of
    // three, which is six items.
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(grid->selectedItems().size(), 6);
    QStringList enabled;
    openMenu({QStringLiteral("Kopiraj")}, &enabled);
    // Cells are separated by tabs and rows by line breaks. The line break inside the first cell is
    // copied as it is, without quotes.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\nb\tc\td\ne\tf\tg"));
    EXPECT_TRUE(enabled.contains(u"Iseci"));
    EXPECT_TRUE(enabled.contains(u"Izaberi sve"));
    // "Boja pozadine" → "Žuta" over the block, then "Iseci": the texts go, the colours stay.
    openMenu({QStringLiteral("Boja pozadine"), QStringLiteral("Žuta")});
    // The colour comes before the cut, so that the cut meets coloured cells and can be seen to
    // spare their background.
    openMenu({QStringLiteral("Iseci")});
    ZuvHelpTable now = stored();
    // This is the last cell of the block, the corner opposite to where the selection began.
    EXPECT_EQ(now.cellBackground(1, 2).value_or(QString()), QStringLiteral("#FFF59D"));
    EXPECT_EQ(ZuvDelta::fromDocument(now.rows[1][2]).plainText(), QStringLiteral("\n"));
    EXPECT_EQ(ZuvDelta::fromDocument(now.rows[0][0]).plainText(), QStringLiteral("\n"));
    EXPECT_EQ(ZuvDelta::fromDocument(now.rows[2][0]).plainText(), QStringLiteral("h\n")) << "outside the block";
    EXPECT_EQ(grid->selectedItems().size(), 6) << "the block stays";
    // "Izaberi sve" selects the whole table.
    openMenu({QStringLiteral("Izaberi sve")});
    EXPECT_EQ(grid->selectedItems().size(), 9);

    // "Umetni kolonu ovde" on the third column: four columns as wide as the three were.
    grid->clearSelection();
    grid->setCurrentCell(0, 2);
    openMenu({QStringLiteral("Kolone"), QStringLiteral("Umetni kolonu ovde")});
    now = stored();
    // The table keeps its 9000 units: four columns of 2250 in place of three of 3000.
    EXPECT_EQ(now.widths, (QList<double>{2250.0, 2250.0, 2250.0, 2250.0}));
    // The yellow took the header; "Prvi red je zaglavlje" gives it back, then "Umetni red ovde" on
    // the header row: the new first row is the header, the old one is not.
    EXPECT_FALSE(now.hasHeader());
    grid->setCurrentCell(0, 0);
    openMenu({QStringLiteral("Tabela"), QStringLiteral("Prvi red je zaglavlje")});
    EXPECT_TRUE(stored().hasHeader());
    // The current cell is still in the first row, so the new row is put above the header.
    openMenu({QStringLiteral("Redovi"), QStringLiteral("Umetni red ovde")});
    now = stored();
    ASSERT_EQ(now.rows.size(), 4u);
    EXPECT_TRUE(now.hasHeader());
    EXPECT_EQ(ZuvDelta::fromDocument(now.rows[0][0]).plainText(), QStringLiteral("\n"));
    // The former header is the second row now. Without this a table would collect one grey row for
    // each row inserted at the top.
    EXPECT_FALSE(now.cellBackground(1, 1).has_value()) << "the former header row loses its grey";
    // One undo takes the row back.
    editor->endTable();
    // The rows go back from four to three, while the commands before this one stay done.
    editor->controller()->document()->undo();
    EXPECT_EQ(stored().rows.size(), 3u);

    // "Pasus posle tabele": an empty line after the table, the caret on it. The last menu has gone
    // and the window has the keys again before the table is opened anew.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    QApplication::setActiveWindow(editor->window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->window()->isActiveWindow(); }, 5000));
    ASSERT_TRUE(editor->startTable(editor->controller()->delta().plainText().indexOf(QChar(0xFFFC))));
    // The table has been closed in the meantime, so the pointer is fetched again. openMenu
    // captures it by reference and works with the new grid from here on.
    grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000)) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    const qsizetype offset = editor->controller()->delta().plainText().indexOf(QChar(0xFFFC));
    openMenu({QStringLiteral("Raspored"), QStringLiteral("Pasus posle tabele")});
    // The three characters are the table, its own line break and the break of the new empty line.
    EXPECT_EQ(editor->controller()->delta().plainText().mid(offset, 3), QStringLiteral("\uFFFC\n\n"));
    // offset + 2 is past the table and its line break, the start of the empty line.
    EXPECT_EQ(editor->body()->textCursor().position(), offset + 2);
    EXPECT_TRUE(editor->body()->hasFocus());
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// One handle does two things, depending on where it is released: on the table's own line it
// changes the layout's offsets, on another line it moves the table in the text.
TEST_F(ZuvAttachmentEditorTest, TheMoveHandleShiftsTheTableOnItsLineOrTakesItToTheLineItIsDroppedOn)
{
    ZuvHelpTable narrow = ZuvHelpTable::empty(2, 2);
    narrow.widths = {2000.0, 2000.0};
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, tableNote(narrow));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    // Searched anew at each call, since the table changes its offset when it is dropped on another
    // line.
    auto tableAt = [&] { return editor->controller()->delta().plainText().indexOf(QChar(0xFFFC)); };
    auto layoutOf = [&] {
        // The slice holds only the table's operation, whose "style" attribute is the layout. The
        // table's offset is part of the expression, so this works after a move as well.
        const ZuvDelta at = editor->controller()->delta().slice(tableAt(), tableAt() + 1);
        const ZuvDocValue* style = at.ops().front().attributes.find(QStringLiteral("style"));
        return ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
    };
    ASSERT_TRUE(editor->startTable(tableAt()));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->width() > 100; }, 5000));
    const QRect before = grid->geometry();
    auto* handle = grid->findChild<QLabel*>(QStringLiteral("help-table-move"));
    ASSERT_NE(handle, nullptr);
    // The handle stands at the table's top, 28 pixels in from its right edge.
    EXPECT_EQ(handle->geometry(), QRect(std::max(8, grid->width() - 28), 0, 18, 18));
    EXPECT_EQ(handle->toolTip(), QStringLiteral("Pomeri tabelu"));
    // The layout stores its shifts in percent of this width, so the width is needed to turn pixels
    // into expected values.
    const double W = ZuvEmbedObject::availableWidth(editor->controller()->document());

    // Dropped on its own place: 60 pixels across and 12 down, the text as it was.
    const QString text = editor->controller()->delta().plainText();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
    // The release is given relative to the handle: from (8, 8) to (68, 20) is 60 to the right and
    // 12 down.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(68, 20));
    EXPECT_EQ(editor->controller()->delta().plainText(), text);
    // With a width of 600 these are 10 and 2 percent. The vertical shift is measured by the width
    // as well. The fallback of -1 makes a missing x fail the check.
    EXPECT_NEAR(layoutOf().x.value_or(-1), 60 / W * 100, 0.01);
    EXPECT_NEAR(layoutOf().y, 12 / W * 100, 0.01);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    // The grid stands over the table where it is drawn now.
    ASSERT_TRUE(editor->startTable(tableAt()));
    grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 5000));
    // The percentages are turned back into whole pixels here, so a difference of one pixel is
    // allowed.
    EXPECT_NEAR(grid->x(), before.x() + 60, 1);
    EXPECT_NEAR(grid->y(), before.y() + 12, 1);
    shoot(grid, "table_moved_across");

    // Dropped on the first line: the table goes before it, taking its line break along.
    handle = grid->findChild<QLabel*>(QStringLiteral("help-table-move"));
    QTextCursor first(editor->controller()->document());
    // Position 2 lies within the first line, "Tabela:".
    first.setPosition(2);
    // cursorRect is in viewport coordinates. The point goes through screen coordinates into those
    // of the handle, which the release expects.
    const QPoint target = body->viewport()->mapToGlobal(body->cursorRect(first).center());
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(target));
    EXPECT_EQ(editor->controller()->delta().plainText(), QStringLiteral("\uFFFC\nTabela:\nkraj\n"));
    // The table is the first character now, and the caret stands right after it.
    EXPECT_EQ(body->textCursor().position(), 1);
    // One undo puts it back.
    editor->controller()->document()->undo();
    // The removal and the insertion of the table are one step: a single undo restores the whole
    // text.
    EXPECT_EQ(editor->controller()->delta().plainText(), text);
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// The sheets as a note's reader sees them: text, a table and a picture on A4 sheets, a paragraph
// longer than a page going on over the next ones, several sheets at a small zoom.

TEST_F(ZuvAttachmentEditorTest, TheToolbarSetsHeadingsIndentsAndClearsFormatting)
{
    // Starts with line formats on the last line, then puts character formats on the first, so that
    // clearing the one can be seen to leave the other.
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, tableNote());
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    // Finds the line by its text and reads the line break after it, where heading and indent are
    // kept. An attribute that is not set gives an empty string.
    auto lineEnd = [&](const QString& line, const char* key) {
        const ZuvDelta document = editor->controller()->content();
        const qsizetype at = document.plainText().indexOf(line + u'\n');
        const ZuvDelta unit = document.slice(at + line.size(), at + line.size() + 1);
        const ZuvDocValue* value = unit.isEmpty() ? nullptr : unit.ops().front().attributes.find(QString::fromLatin1(key));
        return value ? value->textForm() : QString();
    };
    // The caret on the last line: "Naslov 2", then two steps in and one out.
    body->setFocus();
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(body->textCursor().block().text(), QStringLiteral("kraj"));
    auto* heading = visible<QComboBox>(QStringLiteral("zuvHelpEditorHeading"));
    ASSERT_NE(heading, nullptr);
    // Emitting the signal stands for a choice in the list: entry 2 gives heading 2 and entry 0
    // takes the heading off.
    emit heading->activated(2);
    EXPECT_EQ(lineEnd(QStringLiteral("kraj"), "header"), QStringLiteral("2"));
    QTest::mouseClick(toolButton(QStringLiteral("Uvuci")), Qt::LeftButton);
    QTest::mouseClick(toolButton(QStringLiteral("Uvuci")), Qt::LeftButton);
    // Each click adds one level, and the click on "Izvuci" below takes one away again.
    EXPECT_EQ(lineEnd(QStringLiteral("kraj"), "indent"), QStringLiteral("2"));
    QTest::mouseClick(toolButton(QStringLiteral("Izvuci")), Qt::LeftButton);
    EXPECT_EQ(lineEnd(QStringLiteral("kraj"), "indent"), QStringLiteral("1"));
    EXPECT_TRUE(body->hasFocus()) << "the toolbar gives the focus back";
    emit heading->activated(0);
    // A normal line has no heading attribute at all, rather than one with the value 0.
    EXPECT_EQ(lineEnd(QStringLiteral("kraj"), "header"), QString()) << "Normalno";
    // The first word bold and red, then "Ukloni formatiranje" over it.
    QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
    // Selects the first line from its start to its end, so the formats do not touch the lines
    // below.
    QTest::keyClick(body, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(body, Qt::Key_B, Qt::ControlModifier);
    editor->applyColour(QStringLiteral("#C62828"));
    // Makes sure that there is something to clear; otherwise the checks after it would pass
    // without the button doing anything.
    ASSERT_TRUE(zuvDocJson(ZuvDocValue(editor->controller()->content().toDocument())).contains("bold"));
    QTest::mouseClick(button(QStringLiteral("Tx")), Qt::LeftButton);
    const QByteArray cleared = zuvDocJson(ZuvDocValue(editor->controller()->content().toDocument()));
    EXPECT_FALSE(cleared.contains("bold")) << cleared.toStdString();
    EXPECT_FALSE(cleared.contains("#C62828")) << cleared.toStdString();
    EXPECT_EQ(lineEnd(QStringLiteral("kraj"), "indent"), QStringLiteral("1")) << "line formats stay";
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// With a block selected and no cell open, the toolbar has no caret to go by and formats the
// selected cells from end to end.
TEST_F(ZuvAttachmentEditorTest, TheToolbarFormatsABlockOfSelectedCellsEachWhole)
{
    ZuvHelpTable table = ZuvHelpTable::empty(2, 2);
    table.rows[0][0] = ZuvDelta().insert(QStringLiteral("Konto\n")).toDocument();
    table.rows[0][1] = ZuvDelta().insert(QStringLiteral("Naziv\n")).toDocument();
    table.rows[1][0] = ZuvDelta().insert(QStringLiteral("2020\n")).toDocument();
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(table, editor);
    ASSERT_NE(grid, nullptr);
    // The first row selected by Shift+Right on the grid.
    grid->setCurrentCell(0, 0);
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(grid->selectedItems().size(), 2);
    QTest::mouseClick(button(QStringLiteral("I")), Qt::LeftButton);
    QTest::mouseClick(toolButton(QStringLiteral("Crvena")), Qt::LeftButton);
    auto* font = visible<QComboBox>(QStringLiteral("zuvHelpEditorFont"));
    ASSERT_NE(font, nullptr);
    // Stands for choosing the font in the list; the signal carries the font's name and not its
    // index.
    emit font->textActivated(QStringLiteral("Georgia"));
    auto attribute = [&](int row, int column, qsizetype at, const char* key) {
        const ZuvDelta unit = storedCell(editor, row, column).slice(at, at + 1);
        const ZuvDocValue* value = unit.isEmpty() ? nullptr : unit.ops().front().attributes.find(QString::fromLatin1(key));
        return value ? value->textForm() : QString();
    };
    // "Konto" and "Naziv" both have five letters, so the indexes 0 and 4 are the first and the
    // last letter in either cell.
    for (int column = 0; column < 2; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(attribute(0, column, 0, "italic"), QStringLiteral("true"));
        EXPECT_EQ(attribute(0, column, 4, "italic"), QStringLiteral("true")) << "the whole cell";
        EXPECT_EQ(attribute(0, column, 0, "color"), QStringLiteral("#C62828"));
        EXPECT_EQ(attribute(0, column, 0, "font"), QStringLiteral("Georgia"));
    }
    EXPECT_EQ(attribute(1, 0, 0, "italic"), QString()) << "a cell outside the block stays";
    EXPECT_FALSE(zuvDocJson(ZuvDocValue(editor->controller()->content().slice(0, 7).toDocument())).contains("italic"))
        << "the text around the table stays";
    // The grid must keep the focus and with it the selected block, or the next click would have no
    // cells to work on.
    EXPECT_TRUE(grid->hasFocus()) << "the grid keeps the focus";
    // "I" again takes it off the block.
    QTest::mouseClick(button(QStringLiteral("I")), Qt::LeftButton);
    // With the whole block italic, a second click removes the format instead of setting it again.
    EXPECT_EQ(attribute(0, 1, 0, "italic"), QString());
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// The search starts in the body with no table open. Closing the dialog on a hit inside a cell has
// to open the table, make that cell current and select the hit in its editor.
TEST_F(ZuvAttachmentEditorTest, FindClosedOnAHitInACellOpensTheCellWithTheHitSelected)
{
    ZuvHelpTable table = ZuvHelpTable::empty(2, 2);
    table.rows[0][1] = ZuvDelta().insert(QStringLiteral("Stari dokument\n")).toDocument();
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, tableNote(table));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    QTest::keyClick(body, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* query = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (query = visible<QLineEdit>(QStringLiteral("help-find-query"))) != nullptr; }, 5000));
    typeText(query, QStringLiteral("dokument"));
    QTest::keyClick(query, Qt::Key_Return);
    // The status names the cell counting from 1, while the grid's indexes below count from 0.
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("help-find-status"))->text().endsWith(u" — red 1, kolona 2"));
    QTest::keyClick(query, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));
    QTableWidget* grid = editor->tableEditor();
    // The test has not opened a table itself, so the grid can only come from closing the search.
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);
    auto* cell = qobject_cast<QTextEdit*>(QApplication::focusWidget());
    // The body is a QTextEdit as well, so the type alone would not show that the focus is in the
    // cell.
    ASSERT_TRUE(cell && cell != body) << "the caret is back in the cell";
    EXPECT_EQ(cell->textCursor().selectedText(), QStringLiteral("dokument"));
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}


// Lettered items stand one line apart in the editor, as the PDF prints them: those made by
// "a), b), c)" from list lines and those continued by Enter, on the continuous page and the sheets.
class ZuvLetteredSpacingTest : public ZuvAttachmentEditorTest, public ::testing::WithParamInterface<bool>
{
};

// Measures the distance between the lines on screen. Lettered lines made from a list and those
// made by typing have to stand as close together as plain ones, in both layouts.
TEST_P(ZuvLetteredSpacingTest, LetteredItemsStandOneLineApartAsPlainLinesDo)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    // The parameter chooses the layout: true for sheets, false for the continuous page.
    settings.paged = GetParam();
    settings.source.open = opening(QStringLiteral("Liste"), zuvParseDocJson(R"([{"insert":"Uvod\nprvo"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                                                                             R"({"insert":"drugo"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                                                                             R"({"insert":"kraj\n"}])")
                                                                .list());
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_Down);
    // Shift+Down extends the selection from the second line into the third, so both list lines are
    // part of it and "kraj" is not.
    QTest::keyClick(body, Qt::Key_Down, Qt::ShiftModifier);
    QTest::mouseClick(button(QStringLiteral("a), b), c)")), Qt::LeftButton);
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_Return);
    // The first letter is typed by hand. After the next Enter only the word is typed, and the "b)
    // " in the expected text comes from the editor.
    typeText(body, QStringLiteral("a) isporuka"));
    QTest::keyClick(body, Qt::Key_Return);
    typeText(body, QStringLiteral("plaćanje"));
    ASSERT_EQ(editor->controller()->delta().plainText(), QStringLiteral("Uvod\na) prvo\nb) drugo\nkraj\na) isporuka\nb) plaćanje\n"));
    // Where each line's caret stands on screen.
    std::vector<int> tops;
    QTextCursor at(body->document());
    // Each line is a text block of its own, so six lines give six positions. They are relative to
    // the viewport, which does not matter for the distances between them.
    for (QTextBlock block = body->document()->begin(); block.isValid(); block = block.next()) {
        at.setPosition(block.position());
        tops.push_back(body->cursorRect(at).top());
    }
    ASSERT_EQ(tops.size(), 6u);
    // The distance between the plain first line and the first lettered one is the measure for the
    // others; the check against two line spacings keeps that measure itself from being too large.
    const int line = tops[1] - tops[0];
    EXPECT_GT(line, 0);
    EXPECT_LT(line, 2 * body->fontMetrics().lineSpacing()) << "one line below the plain line above";
    // Two pixels of difference are allowed, since positions are rounded to whole pixels.
    for (size_t i = 2; i < tops.size(); ++i)
        EXPECT_NEAR(tops[i] - tops[i - 1], line, 2) << "line " << i;
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// Bool() runs the test once with false and once with true; the function gives the two runs
// readable names in place of numbers.
INSTANTIATE_TEST_SUITE_P(Layouts, ZuvLetteredSpacingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sheets" : "Continuous"; });

} // namespace zuv::help_editor_test
