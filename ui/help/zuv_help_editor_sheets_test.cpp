// The paged editor's sheets: what they hold, where paragraphs break between them, the gap and zoom.

#include "ui/help/zuv_help_editor_test_support.h"

#include <QStyleOptionSlider>
#include <QToolButton>

#include <QLabel>

namespace zuv::help_editor_test {

TEST_F(ZuvAttachmentEditorTest, SheetsHoldTextTablesAndPicturesAndALongParagraphGoesOnOverTheNextSheets)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    const QByteArray table = R"({"version":1,"widths":[3000.0,6000.0],"rows":[)"
                             R"([[{"insert":"Konto\n"}],[{"insert":"Naziv\n"}]],)"
                             R"([[{"insert":"2020\n"}],[{"insert":"Kupci u zemlji\n"}]]]})";
    settings.source.open = opening(QStringLiteral("AOP Napomene"),
                                   {ZuvHelpDocument::operation(QStringLiteral("Napomene uz finansijske izveštaje\n")),
                                    ZuvHelpDocument::operation(ZuvHelpTable::parse(ZuvDocValue(QString::fromUtf8(table))).embed()),
                                    ZuvHelpDocument::operation(QStringLiteral("\n\f\nDruga strana\n"))});
    settings.paged = true;
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_EQ(editor->controller()->delta().plainText().mid(editor->pageStarts()[1]), QStringLiteral("\nDruga strana\n"));
    EXPECT_EQ(editor->pageLabel(), QStringLiteral("Str. 1/2"));
    // A click in the first sheet's foot puts the caret at that sheet's end, before its form feed.
    QScrollBar* bar = body->verticalScrollBar();
    bar->setValue(0);
    const int sheetBottom = editor->sheet().bottom() - body->viewport()->y(); // in the document, scrolled to its top
    bar->setValue(sheetBottom - body->viewport()->height() / 2);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(body->viewport()->width() / 2, sheetBottom - 15 - bar->value()));
    EXPECT_LT(body->textCursor().position(), editor->pageStarts()[1]) << "the caret stays on the first sheet";
    EXPECT_NE(body->document()->characterAt(body->textCursor().position() - 1), QChar(0x0C));
    bar->setValue(0);

    // A picture at the end, then a paragraph longer than a page: it opens a sheet of its own and
    // goes on over as many sheets as its lines need, each sheet beginning at a line's start.
    body->setFocus();
    body->moveCursor(QTextCursor::End);
    editor->insertImageBytes(imageBytes("PNG", QColor(0x2e, 0x7d, 0x32)));
    QString longText;
    for (int i = 0; i < 400; ++i)
        longText += QStringLiteral("Rečenica %1 napomene uz bilans stanja. ").arg(i);
    const qsizetype paragraph = editor->controller()->length() - 1;
    editor->controller()->replace(paragraph, paragraph, ZuvDelta().insert(QStringLiteral("\n") + longText));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 4 && editor->pageStarts()[2] == paragraph + 1; }, 5000))
        << editor->pageLabel().toStdString();
    const std::vector<qsizetype> starts = editor->pageStarts();
    const QString text = editor->controller()->delta().plainText();
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GT(starts[i], starts[i - 1]) << "no empty sheet";
        if (starts[i] > paragraph + 1) {
            const QTextBlock block = body->document()->findBlock(int(starts[i]));
            const QTextLine line = block.layout()->lineForTextPosition(int(starts[i] - block.position()));
            EXPECT_EQ(line.textStart(), starts[i] - block.position()) << "sheet " << i + 1 << " begins at a line";
        }
    }
    EXPECT_LT(starts[1], paragraph) << "the picture stays on the second sheet";
    EXPECT_GT(starts[3], paragraph + 1) << "the long paragraph goes on over the sheets after the third";
    EXPECT_LT(starts[3], paragraph + 1 + longText.size());

    // "Umetni stranicu" on a sheet that ends because it is full: an empty sheet after it, which
    // "Obriši stranicu" takes away again.
    body->verticalScrollBar()->setValue(int(std::lround(2 * body->document()->pageSize().height())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->visiblePage() == 3; }, 5000)) << editor->pageLabel().toStdString();
    QTest::mouseClick(button(QStringLiteral("Umetni stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == starts.size() + 1; }, 5000)) << editor->pageLabel().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->visiblePage() == 4; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_EQ(editor->controller()->delta().plainText().mid(editor->pageStarts()[3], editor->pageStarts()[4] - editor->pageStarts()[3]),
              QStringLiteral("\n\f")) << "the empty sheet";
    QTest::mouseClick(button(QStringLiteral("Obriši stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Obriši")) != nullptr; }, 5000));
    QTest::mouseClick(button(QStringLiteral("Obriši")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == starts.size(); }, 5000)) << editor->pageLabel().toStdString();
    editor->controller()->document()->undo();
    editor->controller()->document()->undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts() == starts; }, 5000));
    EXPECT_EQ(editor->controller()->delta().plainText(), text);

    // Several sheets at a small zoom; the table's grid follows the zoom's type.
    editor->setZoom(0.5);
    body->verticalScrollBar()->setValue(int(editor->sheet().height() * 0.6));
    shoot(editor, "help_editor_paged");
    editor->setZoom(1.3);
    const int offset = int(text.indexOf(QChar(0xFFFC)));
    ASSERT_TRUE(editor->startTable(offset));
    QTableWidget* grid = editor->tableEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid && grid->isVisible(); }, 5000));
    QTextCursor at(body->document());
    at.setPosition(offset);
    at.setPosition(offset + 1, QTextCursor::KeepAnchor);
    const std::vector<double> heights = ZuvEmbedObject::tableRowHeights(body->document(), at.charFormat());
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_EQ(grid->rowHeight(0), int(std::lround(heights[0])));
    EXPECT_GT(heights[0], QFontMetricsF(body->document()->defaultFont()).height()) << "the cells' type is zoomed too";
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->tableEditor(); }, 5000));
    editor->setZoom(1.0);

    // Backspace at the top of the second sheet takes the line feed after the form feed: the form
    // feed still ends the first sheet. One undo brings the line feed back.
    QTextCursor second = body->textCursor();
    second.setPosition(int(starts[1] + 1));
    body->setTextCursor(second);
    EXPECT_EQ(body->textCursor().position(), starts[1] + 1);
    const qsizetype druga = text.indexOf(u"Druga strana");
    QTest::keyClick(body, Qt::Key_Backspace);
    ASSERT_EQ(editor->controller()->delta().plainText(), text.left(druga - 1) + text.mid(druga));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() > 1 && editor->pageStarts()[1] == druga - 1; }, 5000))
        << "\"Druga strana\" still opens the second sheet";
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts() == starts; }, 5000));
    EXPECT_EQ(editor->controller()->delta().plainText(), text);
}

TEST_F(ZuvAttachmentEditorTest, AParagraphTallerThanASheetOpensItsOwnAsTheHeadlessPagesDoAndKeysMoveIt)
{
    QString longText;
    for (int i = 0; i < 300; ++i)
        longText += QStringLiteral("Rečenica %1 napomene uz bilans uspeha. ").arg(i);
    const ZuvDelta loaded = ZuvDelta().insert(QStringLiteral("Uvod\n") + longText + QStringLiteral("\nKraj\n"));
    ZuvHelpEditor* editor = openPaged(loaded);
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();

    // As loaded: "Uvod" alone on the first sheet, the long paragraph from the second one's top,
    // as the headless pages cut it; nothing of it is a step to undo.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 3 && editor->pageStarts()[1] == 5; }, 5000))
        << editor->pageLabel().toStdString();
    ZuvHeightCache estimates(ZuvEditorPagination::kEstimateCapacity);
    const ZuvHeightCache rendered(ZuvEditorPagination::kRenderedCapacity);
    const std::vector<ZuvEditorPage> pages = ZuvEditorPagination::split(loaded, estimates, rendered);
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[1].start, 5);
    EXPECT_FALSE(body->document()->isUndoAvailable());
    const std::vector<qsizetype> starts = editor->pageStarts();
    for (size_t i = 2; i < starts.size(); ++i) {
        const QTextBlock block = body->document()->findBlock(int(starts[i]));
        EXPECT_EQ(block.layout()->lineForTextPosition(int(starts[i] - block.position())).textStart(), starts[i] - block.position())
            << "sheet " << i + 1 << " begins at a line";
    }

    // Backspace at its start joins it to "Uvod": the first paragraph starts the first sheet and
    // goes on over the next one between its lines. Ctrl+Z gives it its own sheet back.
    body->setFocus();
    QTextCursor at = body->textCursor();
    at.setPosition(5);
    body->setTextCursor(at);
    QTest::keyClick(body, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 2 && editor->pageStarts()[1] > 100; }, 5000))
        << editor->pageLabel().toStdString();
    const QTextBlock first = body->document()->begin();
    EXPECT_EQ(first.layout()->lineForTextPosition(int(editor->pageStarts()[1])).textStart(), editor->pageStarts()[1]);
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts() == starts; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_EQ(editor->controller()->delta().plainText(), loaded.plainText());

    // Enter in the middle of "Uvod": the long paragraph still opens its own sheet, and the new
    // paragraph after the break does not take that break along.
    at.setPosition(2);
    body->setTextCursor(at);
    QTest::keyClick(body, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 2 && editor->pageStarts()[1] == 6; }, 5000))
        << editor->pageLabel().toStdString();
    // Enter at the long paragraph's end: "Kraj" follows it on its last sheet.
    const qsizetype end = 6 + longText.size();
    at.setPosition(int(end));
    body->setTextCursor(at);
    QTest::keyClick(body, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().mid(end, 2) == u"\n\n"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == starts.size() && editor->pageStarts().back() < end; }, 5000))
        << "no sheet of its own for the empty paragraph or \"Kraj\": " << editor->pageLabel().toStdString();
}

// Ordinary paragraphs that reach a sheet's foot go whole onto the next sheet, as the headless
// pages place them: a sheet begins at a paragraph's start, and typing that fills a sheet moves
// its last paragraph on; one undo brings it back.
TEST_F(ZuvAttachmentEditorTest, AParagraphAtASheetsFootMovesWholeOntoTheNextSheetAsThePagesDo)
{
    ZuvDelta loaded;
    for (int i = 0; i < 40; ++i) {
        QString paragraph = QStringLiteral("Stav %1:").arg(i + 1);
        for (int word = 0; word < 20 + (i * 7) % 23; ++word)
            paragraph += QStringLiteral(" obaveza");
        loaded.insert(paragraph + u'\n');
    }
    ZuvHelpEditor* editor = openPaged(loaded);
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    QTextDocument* document = body->document();
    auto wholeParagraphs = [&] {
        const std::vector<qsizetype> starts = editor->pageStarts();
        for (qsizetype start : starts)
            if (document->findBlock(int(start)).position() != start)
                return false;
        return starts.size() >= 3;
    };
    ASSERT_TRUE(QTest::qWaitFor(wholeParagraphs, 5000)) << editor->pageLabel().toStdString();
    EXPECT_FALSE(document->isUndoAvailable()) << "the sheets as loaded are no step to undo";
    const std::vector<qsizetype> starts = editor->pageStarts();
    // The headless pages put the same paragraphs on each sheet.
    ZuvHeightCache estimates(ZuvEditorPagination::kEstimateCapacity);
    const std::vector<ZuvEditorPage> pages = ZuvEditorPagination::split(loaded, estimates, ZuvHeightCache(ZuvEditorPagination::kRenderedCapacity));
    ASSERT_EQ(pages.size(), starts.size());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i].start, starts[i]) << "sheet " << i + 1;
    // The paragraph that opens the second sheet stands at its top, below the first sheet.
    const QRect first = editor->sheet();
    QTextCursor at(document);
    at.setPosition(int(starts[1]));
    EXPECT_GT(body->cursorRect(at).top() + body->viewport()->y(), first.bottom()) << "on the second sheet";

    // Words typed at the end of the first sheet's last paragraph: line by line it grows until it
    // no longer fits, and then it goes whole onto the second sheet, never cut between its lines.
    const QTextBlock last = document->findBlock(int(starts[1] - 1));
    body->setFocus();
    at.setPosition(last.position() + last.length() - 1);
    body->setTextCursor(at);
    for (int word = 0; word < 300 && editor->pageStarts()[1] != last.position(); ++word) {
        QTest::keyClicks(body, QStringLiteral(" dodato"));
        ASSERT_TRUE(QTest::qWaitFor(wholeParagraphs, 5000)) << "after " << word + 1 << " words: " << editor->pageLabel().toStdString();
    }
    ASSERT_EQ(editor->pageStarts()[1], last.position());
    EXPECT_EQ(body->textCursor().block().position(), last.position()) << "the caret went along";
    // The typing is one undo step with the move it caused: undone, the paragraph comes back to the
    // first sheet's foot.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText() == loaded.plainText(); }, 5000))
        << "one undo takes the typing back";
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts() == starts; }, 5000)) << editor->pageLabel().toStdString();
    EXPECT_TRUE(wholeParagraphs());
    EXPECT_FALSE(body->document()->isUndoAvailable());
}

// A form feed inside a paragraph breaks the sheet there, as the headless pages and the PDF do: the
// rest of the paragraph opens the next sheet, while the document is stored as it came. Keys at
// the break work on what is stored: Backspace and Delete take the form feed, Enter adds a line.
TEST_F(ZuvAttachmentEditorTest, AFormFeedInsideAParagraphBreaksTheSheetThereAndIsStoredAsItCame)
{
    const ZuvDelta loaded = ZuvDelta::fromDocument(zuvParseDocJson(
        R"([{"insert":"Uvod\nPrvi deo "},{"insert":"\f","attributes":{"bold":true}},{"insert":"drugi deo"},)"
        R"({"insert":"\n","attributes":{"align":"center"}},{"insert":"Kraj\n"}])").list());
    ZuvHelpEditor* editor = openPaged(loaded);
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << editor->pageLabel().toStdString();
    auto stored = [&] { return QString::fromUtf8(zuvDocJson(ZuvDocValue(editor->controller()->content().toDocument()))); };
    const QString original = QString::fromUtf8(zuvDocJson(ZuvDocValue(loaded.toDocument())));
    EXPECT_EQ(stored(), original);
    EXPECT_FALSE(editor->dirty());
    EXPECT_FALSE(body->document()->isUndoAvailable());
    // "drugi deo" stands at the top of the second sheet, centred as its paragraph is; "Kraj" after it.
    const qsizetype second = editor->controller()->delta().plainText().indexOf(u"drugi deo");
    QTextCursor at(body->document());
    at.setPosition(int(second));
    EXPECT_GT(body->cursorRect(at).top() + body->viewport()->y(), editor->sheet().bottom()) << "on the second sheet";
    EXPECT_EQ(at.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_GE(second, editor->pageStarts()[1]);
    // The headless pages cut there too, and the RTF file keeps the paragraph whole.
    ZuvHeightCache estimates(ZuvEditorPagination::kEstimateCapacity);
    const std::vector<ZuvEditorPage> pages = ZuvEditorPagination::split(loaded, estimates, ZuvHeightCache(ZuvEditorPagination::kRenderedCapacity));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(loaded.plainText().mid(pages[1].start).startsWith(u"drugi deo"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Napomene.rtf"));
    zuvExportRtf(path, editor->controller()->content().toDocument());
    EXPECT_EQ(ZuvDelta::fromDocument(zuvImportRtf(path)).plainText(), loaded.plainText());

    const QString joined = QStringLiteral("Uvod\nPrvi deo drugi deo\nKraj\n");
    const struct
    {
        const char* what;
        qsizetype caret;
        Qt::Key key;
        QString text;
        size_t sheets;
    } keys[] = {
        {"Backspace at the second sheet's top", second, Qt::Key_Backspace, joined, 1},
        {"Delete before the form feed", second - 2, Qt::Key_Delete, joined, 1},
        {"Enter at the second sheet's top", second, Qt::Key_Return, QStringLiteral("Uvod\nPrvi deo \f\ndrugi deo\nKraj\n"), 2},
        {"a letter at the second sheet's top", second, Qt::Key_X, QStringLiteral("Uvod\nPrvi deo \fxdrugi deo\nKraj\n"), 2},
    };
    body->setFocus();
    for (const auto& k : keys) {
        at.setPosition(int(k.caret));
        body->setTextCursor(at);
        ASSERT_EQ(body->textCursor().position(), k.caret) << k.what;
        QTest::keyClick(body, k.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->content().plainText() == k.text; }, 5000))
            << k.what << ": " << editor->controller()->content().plainText().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == k.sheets; }, 5000)) << k.what;
        QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stored() == original; }, 5000)) << k.what << ": one undo, " << stored().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << k.what;
    }
}

// The desk between two sheets is 18 pixels at every zoom, also after typing, and neither a zoom nor
// its margins are a step to undo.
TEST_F(ZuvAttachmentEditorTest, TheGapBetweenSheetsIsEighteenPixelsAtEveryZoom)
{
    ZuvDelta loaded;
    for (int i = 0; i < 70; ++i)
        loaded.insert(QStringLiteral("Stav %1: obaveze prema dobavljačima u zemlji i inostranstvu, po ugovorima iz 2026. godine.\n").arg(i + 1));
    ZuvHelpEditor* editor = openPaged(loaded);
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 2; }, 5000)) << editor->pageLabel().toStdString();
    QScrollBar* bar = body->verticalScrollBar();
    // The rows of grey desk between the first sheet's foot and the second sheet, at its left margin.
    auto gap = [&](const char* shot) {
        bar->setValue(0);
        body->horizontalScrollBar()->setValue(0);
        const QRect first = editor->sheet();
        const int foot = first.bottom() + 1 - body->viewport()->y(); // in the document
        bar->setValue(foot - 60);
        QImage image = body->grab().toImage();
        if (shot)
            shoot(editor, shot);
        const int x = first.left() + 4;
        int y = body->viewport()->y() + foot - bar->value() - 20;
        while (y < image.height() && image.pixelColor(x, y) == Qt::white)
            ++y;
        int rows = 0;
        for (; y < image.height() && image.pixelColor(x, y) != Qt::white; ++y)
            ++rows;
        return rows;
    };
    EXPECT_NEAR(gap("help_editor_paged_100"), 18, 1) << "at 100 %";
    body->setFocus();
    QTest::keyClicks(body, QStringLiteral("Uvod "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    ASSERT_EQ(editor->findChild<QLabel*>(QStringLiteral("zuvHelpEditorZoom"))->text(), QStringLiteral("200%"));
    EXPECT_NEAR(gap("help_editor_paged_200"), 18, 1) << "at 200 %";
    const std::vector<qsizetype> starts = editor->pageStarts();
    QTest::mouseClick(toolButton(QStringLiteral("Umanji prikaz")), Qt::LeftButton);
    EXPECT_NEAR(gap(nullptr), 18, 1) << "at 190 %";
    // One Ctrl+Z takes the typing back, nothing is left to undo, and the gap stays.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->controller()->delta().plainText(), loaded.plainText());
    EXPECT_FALSE(body->document()->isUndoAvailable()) << "the zoom is no step of the user's";
    EXPECT_NEAR(gap(nullptr), 18, 1) << "after the undo";
    // With the typing still to redo, a zoom keeps the gap too; Ctrl+Y brings the typing back.
    QTest::mouseClick(toolButton(QStringLiteral("Pun prikaz (100%)")), Qt::LeftButton);
    EXPECT_NEAR(gap(nullptr), 18, 1) << "back at 100 % with a step to redo";
    QTest::keyClick(body, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"Uvod "));
    EXPECT_NEAR(gap(nullptr), 18, 1) << "after the redo";
    EXPECT_EQ(editor->pageStarts().size(), starts.size()) << "a sheet holds the same text at every zoom";
    // A narrower window: the sheets shrink, the gap follows once the window rests.
    const int width = editor->sheet().width();
    editor->resize(editor->width() - 300, editor->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->sheet().width() < width; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(gap(nullptr) - 18) <= 1; }, 5000)) << gap(nullptr);
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"Uvod "));
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->controller()->delta().plainText(), loaded.plainText()) << "still one step to undo";
    // Typed, undone and only then zoomed: the gap holds, and the typing can still be redone.
    QTest::keyClicks(body, QStringLiteral("Novo "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().startsWith(u"Novo "); }, 5000));
    QCoreApplication::processEvents(); // the typing's change is reported, as between two keys
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    EXPECT_NEAR(gap(nullptr), 18, 1) << "zoomed with a step to redo";
    QTest::keyClick(body, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"Novo "));
}

TEST_F(ZuvAttachmentEditorTest, AReadOnlyPagedDocumentZoomsButItsPageCommandsChangeNothing)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), zuvParseDocJson(R"([{"insert":"A\n\f\nB\n"}])").list());
    settings.paged = true;
    settings.readOnly = true;
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    const QString text = editor->controller()->delta().plainText();
    body->setFocus();
    QTest::keyClick(body, Qt::Key_Return, Qt::ControlModifier);
    editor->insertBlankPage();
    QTest::mouseClick(button(QStringLiteral("Obriši stranicu")), Qt::LeftButton);
    QTest::mouseClick(button(QStringLiteral("a), b), c)")), Qt::LeftButton);
    EXPECT_FALSE(button(QStringLiteral("Tabela"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Obriši")));
    EXPECT_EQ(editor->controller()->delta().plainText(), text);
    EXPECT_EQ(editor->pageStarts().size(), 2u);
    const int width = editor->sheet().width();
    QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    EXPECT_GT(editor->sheet().width(), width) << "the zoom works";
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("zuvHelpEditorZoom"))->text(), QStringLiteral("110%"));
}

// On the sheets a table dragged by its handle goes to the sheet nearest to the drop: from the gap
// just above the second sheet onto that sheet's first line, and from low on the first sheet to the
// first sheet's end, before its page break.
TEST_F(ZuvAttachmentEditorTest, OnTheSheetsATableMovesToTheNearestSheetAndStaysBeforeItsPageBreak)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    ZuvHelpTable narrow = ZuvHelpTable::empty(2, 2);
    narrow.widths = {2000.0, 2000.0};
    settings.source.open = opening(QStringLiteral("AOP Napomene"),
                                   {ZuvHelpDocument::operation(QStringLiteral("Prva strana\n")), ZuvHelpDocument::operation(narrow.embed()),
                                    ZuvHelpDocument::operation(QStringLiteral("\nKraj prve\n\f\nDruga strana\n"))});
    settings.paged = true;
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000));
    auto text = [&] { return editor->controller()->delta().plainText(); };
    auto drag = [&](const QPoint& global) {
        ASSERT_TRUE(editor->startTable(text().indexOf(QChar(0xFFFC))));
        QTableWidget* grid = editor->tableEditor();
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 5000));
        auto* handle = grid->findChild<QLabel*>(QStringLiteral("help-table-move"));
        ASSERT_NE(handle, nullptr);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(global));
    };
    // The drop 4 pixels above the second sheet's top (a page's band below the first's).
    QScrollBar* bar = body->verticalScrollBar();
    bar->setValue(0);
    const QRect first = editor->sheet();
    const int secondTop = first.top() + int(body->document()->pageSize().height());
    bar->setValue(secondTop - body->viewport()->height() / 2);
    drag(body->mapToGlobal(QPoint(first.left() + 60, secondTop - bar->value() - 4)));
    EXPECT_EQ(text(), QStringLiteral("Prva strana\nKraj prve\n\f\n\uFFFC\nDruga strana\n"));
    EXPECT_EQ(editor->pageStarts().size(), 2u);
    EXPECT_GE(qsizetype(text().indexOf(QChar(0xFFFC))), editor->pageStarts()[1]) << "on the second sheet";
    EXPECT_EQ(body->textCursor().position(), text().indexOf(QChar(0xFFFC))) << "the caret at the table";

    // Low on the first sheet, far below its last line: at that sheet's end, before the break.
    bar->setValue(0);
    drag(body->mapToGlobal(QPoint(first.left() + 60, first.bottom() - 30)));
    EXPECT_EQ(text(), QStringLiteral("Prva strana\nKraj prve\n\uFFFC\n\f\nDruga strana\n"));
    EXPECT_LT(qsizetype(text().indexOf(QChar(0xFFFC))), editor->pageStarts()[1]);
    shoot(body, "table_moved_between_sheets");
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// A window narrower than the toolbar's one line (560 px here; the 820 px window with a display's
// larger type) keeps "Boja fonta:" whole: the label is as wide as its text, no swatch lies over it
// or beyond the toolbar, and what does not fit goes to a further line.
TEST_F(ZuvAttachmentEditorTest, TheColourRowKeepsItsLabelWholeInANarrowWindow)
{
    m_host.resize(560, 700);
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), {ZuvHelpDocument::operation(QStringLiteral("Tekst\n"))});
    m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QLabel* label = nullptr;
    for (QLabel* l : editor->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == u"Boja fonta:")
            label = l;
    ASSERT_TRUE(label);
    QWidget* toolbar = label->parentWidget();
    QList<QToolButton*> swatches;
    for (QToolButton* b : toolbar->findChildren<QToolButton*>())
        if (b->isVisible() && b->property("zuvColour").isValid())
            swatches << b;
    ASSERT_GE(swatches.size(), 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->width() >= label->sizeHint().width(); }, 5000))
        << label->width() << " < " << label->sizeHint().width();
    const QRect labelRect = label->geometry();
    for (QToolButton* swatch : swatches) {
        EXPECT_FALSE(swatch->geometry().intersects(labelRect)) << swatch->toolTip().toStdString() << " over the label";
        EXPECT_TRUE(toolbar->rect().contains(swatch->geometry())) << swatch->toolTip().toStdString() << " beyond the toolbar";
        EXPECT_EQ(swatch->size(), QSize(26, 26));
    }
    EXPECT_LE(editor->window()->width(), 560);
    shoot(editor, "help_editor_colours_narrow");
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

namespace {

// The thumb as the scroll bar paints it, in its own coordinates.
QRect thumbOf(QScrollBar* bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

ZuvDelta longNote(int paragraphs)
{
    ZuvDelta loaded;
    for (int i = 0; i < paragraphs; ++i)
        loaded.insert(QStringLiteral("Stav %1: obaveze prema dobavljačima u zemlji i inostranstvu.\n").arg(i + 1));
    return loaded;
}

} // namespace

// A long document keeps a scroll bar 18 pixels thick on the right whose thumb stays long enough to
// take hold of; on the sheets a zoom wider than the desk adds one 12 pixels high below them.
TEST_F(ZuvAttachmentEditorTest, TheBodysScrollBarIsEighteenThickWithAThumbOfFortyEightAtLeast)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), longNote(3000).toDocument());
    m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QScrollBar* bar = editor->body()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 50 * bar->pageStep(); }, 5000));
    EXPECT_EQ(bar->objectName(), QStringLiteral("help-editor-scrollbar"));
    EXPECT_EQ(editor->findChild<QTextEdit*>(QStringLiteral("help-editor-paper")), editor->body()) << "the sheet is named";
    EXPECT_EQ(bar->width(), 18);
    EXPECT_GE(thumbOf(bar).height(), 48);
    QTest::keyClick(editor->body(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
    EXPECT_GE(thumbOf(bar).height(), 48);
    EXPECT_EQ(bar->width(), 18);
    shoot(editor, "help_editor_scrollbar");
}

// On the sheets the vertical bar keeps the platform's thickness (the sheets' scale comes from the
// width beside it) with the longer thumb; a zoom wider than the desk adds a bar 12 pixels high.
TEST_F(ZuvAttachmentEditorTest, OnTheSheetsTheThumbIsLongAndTheSidewaysBarTwelveHigh)
{
    ZuvHelpEditor* editor = openPaged(longNote(300));
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    QScrollBar* bar = body->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() >= 3 && bar->isVisible(); }, 5000));
    EXPECT_EQ(bar->objectName(), QStringLiteral("paged-editor-vertical-scrollbar"));
    EXPECT_GE(thumbOf(bar).height(), 48);
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    QScrollBar* sideways = body->horizontalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->isVisible() && sideways->maximum() > 0; }, 5000));
    EXPECT_EQ(sideways->height(), 12);
    shoot(editor, "help_editor_paged_scrollbars");
}

} // namespace zuv::help_editor_test

