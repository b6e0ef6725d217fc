// The help editor as the maker's support meets it: help asked for with Ctrl held opens the editor
// on a topic of the demo's zuv_server, keys type, format and continue lists, tables, pictures and
// symbols go in, find and replace report their texts, and a save stores the topic on the server.

#include "ui/help/zuv_help_editor_test_support.h"
#include "ui/widgets/zuv_icon.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QPainter>
#include <chrono>

namespace zuv::help_editor_test {

// The fixture runs against the suite's own server and joins two halves. The suite step plants a
// session for user 00000 in the server's database, and SetUp gives the host window help hooks that
// load and save topics over HTTP with that session's token. A test then calls openEditor(), which
// holds Ctrl through m_ctrl, starts the help call and waits for the loaded editor. The coroutine
// behind it runs on until the editor closes and then leaves its result in m_saved.
class ZuvHelpEditorServerTest : public test::ZuvServerSuite
{
protected:
    // Runs once for the suite, so the tests share one session and one server. The server has to be
    // up first, because its data folder is where the session row goes.
    static void SetUpTestSuite()
    {
        ZuvServerSuite::SetUpTestSuite();
        // A fatal assertion inside the base set-up ends that function but not this one. Without
        // this check the next lines would use a server that never started.
        if (HasFatalFailure())
            return;
        // The maker's support signs in on its own server; here its session is put in place.
        s_support = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The row goes straight into the database file in the server's data folder, past the
        // server's own sign-in.
        sql::Database central(QDir(s_server->dataDir()).filePath(QStringLiteral("central.db")));
        // Times are whole seconds since the epoch. The session is created now and expires at now +
        // 3600, so it covers one hour from the start of the suite.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The table keeps the hex SHA-256 of the token, while the calls below send the token
        // itself. The hash must be taken over the same UTF-8 bytes that are sent, or the requests
        // would not match this row.
        central.execute(QStringLiteral("INSERT INTO sessions(token_hash, user_id, oper_id, created, expires) VALUES(?,?,?,?,?)"),
                        {QString::fromLatin1(QCryptographicHash::hash(s_support.toUtf8(), QCryptographicHash::Sha256).toHex()),
                         QStringLiteral("00000"), QStringLiteral("00"), now, now + 3600});
    }

    void SetUp() override
    {
        // The editor's box is laid out within the window it opens over, so the host gets a size
        // with room for it.
        m_host.resize(1280, 1000);
        m_host.show();
        // Focus, key handling and the grabbed pictures need a window that is really on the screen,
        // so nothing goes on before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        // Ctrl held by the maker's support is what the shell asks; here the test holds it.
        ZuvHelpServices hooks;
        hooks.signedIn = [] { return true; };
        // The hook reads m_ctrl each time help is asked for, not when it is set up. A test may
        // therefore change the flag after SetUp.
        hooks.editRequested = [this] { return m_ctrl; };
        // The context widget and topic come from the help call. The body builds the settings
        // afresh for each opening, so no state passes from one editor to the next.
        hooks.openEditor = [this](QWidget* context, ZuvHelpTopic topic) -> QCoro::Task<> {
            ZuvHelpEditorSettings settings;
            settings.topic = topic;
            // The repository gets two callables: one that yields no local assets, and one that
            // performs each named action as a POST. Loading and saving both go through the second.
            settings.source = ZuvHelpEditorSource::of(std::make_shared<ZuvHelpRepository>(
                [] { return std::shared_ptr<ZuvHelpAssets>(); },
                [](QString action, QJsonObject fields) -> QCoro::Task<QJsonObject> {
                    // Every request carries both fields, empty here. QJsonObject::insert replaces
                    // a value already present, so what the caller put under these keys does not
                    // get through.
                    fields.insert(QStringLiteral("firm_id"), QString());
                    fields.insert(QStringLiteral("pos_god"), QString());
                    // The call hands back an answer rather than a task, so this coroutine has its
                    // result without suspending.
                    const test::ServerAnswer answer = test::call(s_server->url(), "POST",
                                                                 QStringLiteral("/rob/reports/local/help/") + action, fields, s_support);
                    // An answer other than 200 becomes an AppError with the server's own detail as
                    // its text, which is how a refusal reaches the code that asked.
                    if (answer.status != 200)
                        throw AppError(answer.detail());
                    co_return answer.body;
                }));
            settings.symbolOwner = ZuvHelpSymbolOwner{s_server->url(), QStringLiteral("00000"), QStringLiteral("00"), QStringLiteral("dev")};
            // The symbol history is written under this temporary folder. It is new for each test,
            // so recent symbols start empty and nothing from the user's own folder is read.
            settings.applicationFolder = m_appFolder.path();
            QCoro::Task<bool> editing = showZuvHelpEditor(context, std::move(settings));
            // This resumes once the editor has closed. Until then m_saved keeps its initial false,
            // so a test must wait for the closing before it reads anything into it.
            m_saved = co_await std::move(editing);
        };
        // Given to m_services, the hooks are found again by looking from m_host, which is how
        // ZuvHelp::open in the tests reaches them.
        ZuvHelp::give(*m_services, std::move(hooks));
    }


    // Returns the editor after its topic has loaded, waiting up to 20 seconds. The wait is checked
    // with EXPECT, since ASSERT cannot be used in a function that returns a value. On a timeout
    // the result may be null or still loading, so callers assert on it. The pointer is of no use
    // once the editor has closed.
    ZuvHelpEditor* openEditor()
    {
        m_ctrl = true;
        // The coroutine lasts as long as the editor is open, well past this function, so its task
        // is kept in the fixture.
        m_opening.emplace(ZuvHelp::open(&m_host, ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno"))));
        ZuvHelpEditor* editor = nullptr;
        // The editor appears some time after the call, so it is looked up again on each pass of
        // the wait. The same predicate fills the variable that is returned.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            editor = visible<ZuvHelpEditor>();
            return editor && !editor->loading();
        }, 20000));
        return editor;
    }

    static void type(QWidget* target, const QString& text) { typeText(target, text); }

    // The plain token, made once per suite. The server's table holds its hash, and each request of
    // the fixture sends it.
    static inline QString s_support;
    QWidget m_host;
    // Built on m_host, which must be declared above it because members are initialised in the
    // order they are declared.
    ZuvServices* m_services = new ZuvServices(&m_host);
    QTemporaryDir m_appFolder;
    bool m_ctrl = false;
    bool m_saved = false;
    // Empty until openEditor() starts a task. emplace builds the task in place and drops an
    // earlier one if there was any.
    std::optional<QCoro::Task<>> m_opening;
};

// One long session in a single editor: each part works on the document the parts before it left.
// The counts, offsets and line endings expected further down depend on that order, so moving or
// removing a part changes what later parts must expect.
TEST_F(ZuvHelpEditorServerTest, SupportEditsADemoTopicByKeysAndSavesItOnTheServer)
{
    ZuvHelpEditor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // A topic that loaded with a warning would make the later checks meaningless, so the test
    // stops here and prints the warning.
    ASSERT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    QTextEdit* body = editor->body();
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"Robno vodi magacine"));
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("zuvHelpEditorTitle"))->text(), QStringLiteral("Robno"));
    shoot(editor, "help_editor_continuous");

    // Type at the start, make the word bold and red.
    body->setFocus();
    // Ctrl+Home puts the caret at offset 0, so the typed word takes the first places of the
    // document and can be read back with slice(0, 5).
    QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
    type(body, QStringLiteral("Važno "));
    // Shift+Home selects from the caret back to the start of the line, which is the six characters
    // just typed, trailing space included.
    QTest::keyClick(body, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(body, Qt::Key_B, Qt::ControlModifier);
    QToolButton* red = nullptr;
    // The colour buttons are told apart by their tooltip. The search runs through all of them, so
    // with two of the same tooltip the last would be taken.
    for (QToolButton* swatch : editor->findChildren<QToolButton*>())
        if (swatch->toolTip() == u"Crvena")
            red = swatch;
    ASSERT_NE(red, nullptr);
    QTest::mouseClick(red, Qt::LeftButton);
    // The editor reports a change a little after the key that made it, so dirty() is waited for
    // and not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    // The slice takes the five letters of "Važno" without the space after them. Both formats were
    // set on the whole selection, so the letters come back as one run carrying bold and colour
    // together.
    const ZuvDelta styled = editor->controller()->delta().slice(0, 5);
    ASSERT_FALSE(styled.isEmpty());
    EXPECT_EQ(styled.ops().front().text, QStringLiteral("Važno"));
    EXPECT_TRUE(styled.ops().front().attributes.find(QStringLiteral("bold"))->isTrue());
    EXPECT_EQ(styled.ops().front().attributes.find(QStringLiteral("color"))->text(), QStringLiteral("#C62828"));
    // The mark of the current colour has to be an icon and not a character in the button's text.
    // The next two checks ask that the icon exists and that it really gets painted.
    EXPECT_TRUE(red->text().isEmpty());
    EXPECT_FALSE(red->icon().isNull()) << "the caret's colour is marked";
    EXPECT_TRUE(test::paintsItsIcon(red)) << "the check shows on the swatch";

    // A lettered list continues on Enter and a lone label ends it.
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_Return);
    type(body, QStringLiteral("a) prvo"));
    // Return on a line that starts with a label opens the next line with the following label:
    // after "a) prvo" comes "b) " with the caret behind it.
    QTest::keyClick(body, Qt::Key_Return);
    EXPECT_EQ(body->textCursor().block().text(), QStringLiteral("b) "));
    type(body, QStringLiteral("drugo"));
    // Two Returns end the list. The first, after "b) drugo", opens a line with a label of its own;
    // the second finds nothing typed after the label and removes it, which leaves an empty line.
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClick(body, Qt::Key_Return);
    EXPECT_EQ(body->textCursor().block().text(), QString());
    EXPECT_TRUE(editor->controller()->delta().plainText().contains(u"a) prvo\nb) drugo\n"));

    // "Nova tabela" of 3 rows and 4 columns, typed into its fields.
    QTest::mouseClick(button(QStringLiteral("Tabela")), Qt::LeftButton);
    QLineEdit* columns = nullptr;
    // The predicate also stores the field it finds. It waits for the focus too, because the test's
    // keys are meant for a field that is ready for typing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (columns = visible<QLineEdit>(QStringLiteral("new-table-columns"))) && columns->hasFocus(); }, 5000));
    shoot(columns, "new_table_dialog");
    // Only the field is known by name here, so the dialog is reached by climbing its parents. The
    // loop ends with null when no parent has the name, and the assertion reports that.
    QWidget* newTable = columns;
    while (newTable && newTable->objectName() != u"zuvNewTableDialog")
        newTable = newTable->parentWidget();
    ASSERT_NE(newTable, nullptr);
    EXPECT_EQ(newTable->width(), 320) << "the dialog is 320 wide, not as narrow as its fields";
    // 21 columns is one more than the dialog allows, so Return must show the error and leave the
    // dialog open. The same fields are used again just below.
    type(columns, QStringLiteral("21"));
    QTest::keyClick(columns, Qt::Key_Return);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("zuvNewTableError"))->text(), QStringLiteral("Unesite 1–1000 redova i 1–20 kolona."));
    // With the old text selected, the next digit replaces it. Otherwise 4 would be added to the 21
    // already there.
    columns->selectAll();
    type(columns, QStringLiteral("4"));
    QLineEdit* rows = visible<QLineEdit>(QStringLiteral("new-table-rows"));
    rows->selectAll();
    type(rows, QStringLiteral("3"));
    // Each embedded object takes one U+FFFC character in the plain text. The topic already has
    // some, so the new table is noticed by the count going up and not by the character being
    // present.
    const qsizetype embedsBefore = editor->controller()->delta().plainText().count(QChar(0xFFFC));
    QTest::keyClick(rows, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().count(QChar(0xFFFC)) > embedsBefore; }, 5000));
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    ZuvHelpTable inserted;
    int tables = 0;
    // The delta is kept in a variable because it is walked here and sliced again further down.
    // Both uses must see the same state of the document.
    const ZuvDelta withTable = editor->controller()->delta();
    // Tables are counted in document order, and the second is parsed. The topic comes with one
    // table and the new one went in at the end. The counter is raised only for table embeds, since
    // the test before it must hold first.
    for (const ZuvDeltaOp& op : withTable.ops())
        if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")) && ++tables == 2)
            inserted = ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table")));
    // Exactly two tables: the topic's own and the new one. With one or three, the table parsed
    // above would not be the one meant here.
    ASSERT_EQ(tables, 2);
    EXPECT_EQ(inserted.rows.size(), 3u);
    EXPECT_EQ(inserted.widths.size(), 4);
    EXPECT_TRUE(inserted.hasHeader());

    // In the running text the caret stands right after the new table, in the body.
    const qsizetype newTableAt = body->textCursor().position() - 1;
    const ZuvDelta beforeCaret = withTable.slice(newTableAt, newTableAt + 1);
    ASSERT_FALSE(beforeCaret.isEmpty());
    ASSERT_TRUE(beforeCaret.ops().front().isEmbed());
    const ZuvDocValue* tableBeforeCaret = beforeCaret.ops().front().embed.map().find(QStringLiteral("help-table"));
    ASSERT_NE(tableBeforeCaret, nullptr);
    EXPECT_EQ(ZuvHelpTable::parse(*tableBeforeCaret).widths.size(), 4) << "the caret stands right after the new table";
    EXPECT_TRUE(body->hasFocus());
    // The null check comes first, since there is no table editor at all unless a table has been
    // started.
    EXPECT_FALSE(editor->tableEditor() && editor->tableEditor()->isVisible()) << "no cell is put into editing";

    // The new table is edited in place: Tab fills its cells, Shift+Right selects a block made bold,
    // and a column is deleted from the table's commands.
    ASSERT_TRUE(editor->startTable(newTableAt));
    QTableWidget* grid = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (grid = editor->tableEditor()) && grid->isVisible(); }, 5000));
    // Keys go where the focus is: the grid, then the cell editor the first key opened.
    auto focused = [grid] { return QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(grid); };
    // With four columns, the first four texts fill the header row and Tab then goes on to the next
    // row. "1" lands in row 1, column 0 and "Čaj" in row 1, column 1.
    for (const char* text : {"Šifra", "Naziv", "Cena", "Količina", "1", "Čaj"}) {
        // The text is sent one character at a time. Sent whole, it would all go to the grid,
        // although its first letter moves the focus to the cell editor.
        for (QChar ch : QString::fromUtf8(text))
            typeText(focused(), QString(ch));
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    // From the current cell (0, 0) this extends the selection to (0, 1), so Ctrl+B makes both
    // header cells bold and leaves the other two plain.
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_B, Qt::ControlModifier);
    // deleteColumn works on the current column. Index 2 is "Cena", so "Količina" moves from column
    // 3 to column 2, where the check below looks for it.
    grid->setCurrentCell(0, 2);
    editor->tableStructure(QStringLiteral("deleteColumn"));
    shoot(grid, "inline_table");
    {
        // Framed on all four sides in the grid's grey: the left and top edges as painted match an
        // inner line between two cells.
        const QImage painted = grid->viewport()->grab().toImage();
        const double ratio = painted.devicePixelRatio();
        // The grabbed picture is in device pixels while the grid speaks in logical ones, so each
        // coordinate is multiplied by the ratio. At a ratio of 2 the point (10, 5) is read at (20,
        // 10).
        const auto at = [&](int x, int y) { return painted.pixelColor(QPoint(int(x * ratio), int(y * ratio))).name().toStdString(); };
        // Halfway down row 1 the probe is clear of the horizontal lines and of the current cell,
        // which is in row 0.
        const int middleOfRow = grid->rowViewportPosition(1) + grid->rowHeight(1) / 2;
        // The pixel just left of where column 1 begins belongs to the line between columns 0 and
        // 1. That line sets the colour the outer edges are compared with.
        const std::string inner = at(grid->columnViewportPosition(1) - 1, middleOfRow);
        // If this pixel were the white of a cell, a missing frame would match it too and the
        // comparisons below would prove nothing.
        EXPECT_NE(inner, "#ffffff");
        EXPECT_EQ(at(0, middleOfRow), inner) << "the left edge";
        // The loop may pass over selected columns, so it counts what it really compared. The check
        // after it rejects a run in which no column was looked at.
        int checked = 0;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QModelIndex top = grid->model()->index(0, c);
            if (grid->selectionModel()->isSelected(top) || grid->currentIndex() == top)
                continue; // a selected cell's blue frame stands on the edge
            EXPECT_EQ(at(grid->columnViewportPosition(c) + grid->columnWidth(c) / 2, 0), inner) << "the top edge over column " << c;
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
    // Reads the document anew on each call and returns its second table. With fewer than two
    // tables it returns an empty one, so the size checks after it fail rather than reading cells
    // that are not there.
    auto editedTable = [&] {
        const ZuvDelta now = editor->controller()->delta();
        int seen = 0;
        for (const ZuvDeltaOp& op : now.ops())
            if (op.isEmbed() && op.embed.map().contains(QStringLiteral("help-table")) && ++seen == 2)
                return ZuvHelpTable::parse(*op.embed.map().find(QStringLiteral("help-table")));
        return ZuvHelpTable();
    };
    const ZuvHelpTable filled = editedTable();
    // Four widths less the deleted column. The widths must shrink together with the cells of each
    // row.
    ASSERT_EQ(filled.widths.size(), 3);
    ASSERT_EQ(filled.rows.size(), 3u);
    // A cell is a small document of insert operations. Their texts are joined, so bold or split
    // runs do not matter, and the newline that ends the cell's paragraph stays in the result.
    auto cellText = [](const ZuvHelpTable::Cell& cell) {
        QString text;
        for (const ZuvDocValue& op : cell)
            text += op.map().find(QStringLiteral("insert"))->text();
        return text;
    };
    EXPECT_EQ(cellText(filled.rows[0][0]), QStringLiteral("Šifra\n"));
    EXPECT_EQ(cellText(filled.rows[0][1]), QStringLiteral("Naziv\n"));
    EXPECT_EQ(cellText(filled.rows[0][2]), QStringLiteral("Količina\n")) << "the third column was deleted";
    EXPECT_EQ(cellText(filled.rows[1][1]), QStringLiteral("Čaj\n"));
    EXPECT_EQ(filled.cellBackground(0, 0), QStringLiteral("#E0E0E0")) << "the header grey stays";
    // Bold is looked for in the cell's stored form. The first cell was in the selected block; the
    // last one, at index 2 after the deletion, was not.
    const QByteArray firstCell = zuvDocJson(ZuvDocValue(filled.rows[0][0]));
    EXPECT_TRUE(firstCell.contains(R"("bold":true)")) << firstCell.toStdString();
    EXPECT_FALSE(zuvDocJson(ZuvDocValue(filled.rows[0][2])).contains("bold"));
    // Esc on the grid closes the table and leaves the editor open. tableEditor() is null again
    // once that is done.
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->tableEditor(); }, 5000));
    // The table stands on the line that the ended list left empty: behind "b) drugo" come the
    // embed's character and the last newline, and nothing that was typed into the cells.
    EXPECT_TRUE(editor->controller()->delta().plainText().endsWith(u"b) drugo\n\uFFFC\n"))
        << "typing in the table reaches only the table: " << editor->controller()->delta().plainText().right(30).toUtf8().toHex(' ').toStdString();

    // A PNG, a JPEG and a WebP, each a PNG picture in the document.
    QTemporaryDir pictures;
    int pictureCount = 0;
    for (const char* format : {"PNG", "JPEG", "WEBP"}) {
        // The file's ending follows its format: slika.png, slika.jpeg, slika.webp.
        const QString path = pictures.filePath(QStringLiteral("slika.") + QString::fromLatin1(format).toLower());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(imageBytes(format, QColor(0x15, 0x65, 0xc0)));
        // The file is closed before the editor is told of it, so its bytes are on the disk when it
        // is opened for reading.
        file.close();
        // Instead of a file dialog the hook returns this path at once. The path is captured by
        // value, since each pass of the loop has its own.
        m_services->provide(ZuvHelpWorkstation{.pickImage = [path](QWidget*) { return path; }});
        // Nothing is waited for after the click, so the warning and the document are read on the
        // understanding that the picture is in place when the click returns.
        QTest::mouseClick(button(QStringLiteral("Umetni sliku")), Qt::LeftButton);
        EXPECT_TRUE(editor->warning().isEmpty()) << format << ": " << editor->warning().toStdString();
        ++pictureCount;
    }
    int images = 0;
    const ZuvDelta withImages = editor->controller()->delta();
    for (const ZuvDeltaOp& op : withImages.ops())
        if (op.isEmbed() && op.embed.map().contains(QStringLiteral("image"))) {
            ++images;
            // The source was a PNG, a JPEG or a WebP, but the document holds PNG data in each
            // case, so whatever reads a topic has one format to deal with.
            EXPECT_TRUE(op.embed.map().find(QStringLiteral("image"))->text().startsWith(u"data:image/png;base64,"));
        }
    // The topic itself brings one picture, and the loop added three: 1 + 3 = 4.
    EXPECT_EQ(images, 1 + pictureCount);

    // A symbol from "Spec. simboli" of the body's menu shows in the recent row.
    chooseSymbolSoon(QStringLiteral("★"));
    emit body->customContextMenuRequested(QPoint(20, 20));
    // value(0) gives an empty string for an empty list, so the wait simply goes on until the first
    // symbol has been remembered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->recentSymbols().value(0) == u"★"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("★")) != nullptr; }, 5000)) << "the recent row";
    EXPECT_TRUE(editor->controller()->delta().plainText().contains(u'★'));

    // Find: the hit's number among all; replace all: one change, one undo.
    QTest::keyClick(body, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* query = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (query = visible<QLineEdit>(QStringLiteral("help-find-query"))) != nullptr; }, 5000));
    // The query is in capitals and the topic has the word in small letters as well, so finding it
    // shows that case is ignored.
    type(query, QStringLiteral("DOKUMENT"));
    QTest::keyClick(query, Qt::Key_Return);
    QLabel* status = visible<QLabel>(QStringLiteral("help-find-status"));
    // The status gives the number of the current hit before the slash and the count after it. Just
    // the first number is fixed here, so the topic may gain or lose hits.
    EXPECT_TRUE(status->text().startsWith(u"Pronađeno: 1/")) << status->text().toStdString();
    shoot(query, "find_dialog");
    QTest::keyClick(query, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QLineEdit>(QStringLiteral("help-find-query")); }, 5000));
    // The editor takes the focus back with the hit selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));
    EXPECT_TRUE(body->hasFocus());
    EXPECT_EQ(body->textCursor().selectedText().toLower(), QStringLiteral("dokument"));

    const QString beforeReplace = editor->controller()->delta().plainText();
    // The hits are counted directly from the document before anything is replaced. The dialog's
    // message is then compared with a number it did not produce itself.
    const int hits = int(ZuvHelpSearch::matches(editor->controller()->delta(), QStringLiteral("dokument"), false).size());
    // With a single hit, replacing all and replacing one would look alike, and one undo would
    // prove nothing about grouping.
    ASSERT_GE(hits, 2);
    QTest::keyClick(body, Qt::Key_H, Qt::ControlModifier);
    // The earlier search field went away with its dialog, so the pointer is looked up again and
    // not reused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (query = visible<QLineEdit>(QStringLiteral("help-find-query"))) != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return query->selectedText() == u"DOKUMENT"; }, 5000)) << "the query comes back selected";
    QLineEdit* replacement = visible<QLineEdit>(QStringLiteral("help-find-replacement"));
    type(replacement, QStringLiteral("spis"));
    QTest::mouseClick(button(QStringLiteral("Zameni sve")), Qt::LeftButton);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("help-find-status"))->text(), QStringLiteral("Zamenjeno pojavljivanja: %1").arg(hits));
    QTest::mouseClick(button(QStringLiteral("Zatvori")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->findOpen(); }, 5000));
    EXPECT_FALSE(editor->controller()->delta().plainText().contains(QStringLiteral("dokument"), Qt::CaseInsensitive));
    // One undo must bring back every replaced word, so the replacements have to be made as one
    // edit of the document. Made one by one, the text would come back only in part.
    editor->controller()->document()->undo();
    EXPECT_EQ(editor->controller()->delta().plainText(), beforeReplace);
    shoot(editor, "help_editor_edited");

    // Save: the server stores the topic, its PDF shows the new text.
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    // A save that is refused also ends saving but leaves the document dirty, so both conditions
    // are needed. The limit is long because the server makes the topic's PDF as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving() && !editor->dirty(); }, 30000));
    EXPECT_TRUE(editor->warning().startsWith(u"Tema je sačuvana na serveru.")) << editor->warning().toStdString();
    // The PDF is read from the server's data folder on the disk, which shows what the server
    // stored and not what the editor believes it sent.
    const QString pdf = QDir(s_server->dataDir()).filePath(QStringLiteral("assets/DOC/Help/help_robno.pdf"));
    // The dash makes pdftotext write to its standard output, where the text can be read without
    // another file.
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(u"Važno")) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(u"b) drugo")) << text.left(400).toStdString();

    // Closing with a change asks; "Odustani" keeps it open, "Ne čuvaj" closes.
    type(body, QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    QTest::keyClick(body, Qt::Key_Escape);
    const bool asked = QTest::qWaitFor([&] { return button(QStringLiteral("Ne čuvaj")) != nullptr; }, 5000);
    // When no question appears, the texts of the visible buttons and whether the editor is still
    // open go into the failure, so the log shows what stood there instead. The fatal check comes
    // after that, since it ends the test.
    if (!asked) {
        QStringList texts;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* b = qobject_cast<QAbstractButton*>(widget); b && b->isVisible())
                texts << b->text();
        ADD_FAILURE() << texts.join(u'|').toStdString() << " editor " << (visible<ZuvHelpEditor>() != nullptr);
    }
    ASSERT_TRUE(asked);
    bool question = false;
    // The question may be a window of its own, so all widgets of the application are searched and
    // not just the editor's children.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisible() && label->text() == u"Želite li da sačuvate promene?")
            question = true;
    EXPECT_TRUE(question) << "the question's text";
    EXPECT_TRUE(button(QStringLiteral("Sačuvaj")));
    QTest::mouseClick(button(QStringLiteral("Odustani")), Qt::LeftButton);
    // The first attempt to close has to be over, not just out of sight, before Esc is pressed
    // again below. closing() tells when it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button(QStringLiteral("Ne čuvaj")) && !editor->closing(); }, 5000));
    EXPECT_TRUE(visible<ZuvHelpEditor>());
    EXPECT_TRUE(editor->dirty()) << "the change is kept";
    QTest::keyClick(body, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Ne čuvaj")) != nullptr; }, 5000));
    // This answer drops the "x" typed after the save. What the server stored earlier is not
    // touched by it.
    QTest::mouseClick(button(QStringLiteral("Ne čuvaj")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<ZuvHelpEditor>(); }, 5000));
    // The result speaks of how the editor was left, not of the Ctrl+S earlier in the session.
    EXPECT_FALSE(m_saved);
}

// Builds a topic with a lettered list, a heading and a table cell of two lines, saves it and reads
// the server's PDF back as text. What matters is how these things come out on the page, so most
// checks are made on whole lines of that text.
TEST_F(ZuvHelpEditorServerTest, ASavedTopicsPdfHasACellsLinesALetteredListOnceAndAHeading)
{
    ZuvHelpEditor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    // A lettered list of two lines, then a heading.
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_Return);
    type(body, QStringLiteral("prvo slovo"));
    QTest::keyClick(body, Qt::Key_Return);
    type(body, QStringLiteral("drugo slovo"));
    // Shift+Up takes the selection from the end of the second line up into the first. It touches
    // both paragraphs, so the list command that follows letters both.
    QTest::keyClick(body, Qt::Key_Up, Qt::ShiftModifier);
    QTest::mouseClick(button(QStringLiteral("a), b), c)")), Qt::LeftButton);
    // Ctrl+End drops the selection and goes to the end. With the selection still there, Return
    // would replace the selected text.
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_Return);
    type(body, QStringLiteral("Naslov odeljka"));
    auto* heading = visible<QComboBox>(QStringLiteral("zuvHelpEditorHeading"));
    ASSERT_NE(heading, nullptr);
    // Qt sends activated when a user picks an entry, not when code changes the index. The signal
    // is therefore sent by hand with the entry's index.
    emit heading->activated(1);
    // "Tabela" with its 3 × 3, a cell of two lines typed into it.
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    QTest::mouseClick(button(QStringLiteral("Tabela")), Qt::LeftButton);
    QLineEdit* columns = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (columns = visible<QLineEdit>(QStringLiteral("new-table-columns"))) && columns->hasFocus(); }, 5000));
    const qsizetype embeds = editor->controller()->delta().plainText().count(QChar(0xFFFC));
    // Return right away accepts the numbers the dialog starts with, which gives the table of three
    // by three.
    QTest::keyClick(columns, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().count(QChar(0xFFFC)) > embeds; }, 5000));
    // The caret stands after the new table; its grid opens on it.
    ASSERT_TRUE(editor->startTable(body->textCursor().position() - 1));
    QTableWidget* grid = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (grid = editor->tableEditor()) && grid->isVisible(); }, 5000));
    grid->setFocus();
    // Row 1 is the first one under the header.
    grid->setCurrentCell(1, 0);
    QTest::keyClick(grid, Qt::Key_Return);
    // The cell's editor is a text edit like the body, so its type alone does not tell them apart.
    // The wait ends when a text edit other than the body has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()) && QApplication::focusWidget() != body; }, 5000));
    QWidget* cell = QApplication::focusWidget();
    type(cell, QStringLiteral("prvi red"));
    // Inside a cell Return begins a second line and does not leave the cell. The PDF must later
    // show the two texts on lines of their own.
    QTest::keyClick(cell, Qt::Key_Return);
    type(cell, QStringLiteral("drugi red"));
    // Esc works from the inside out: the first leaves the cell and keeps its text, the second,
    // sent to the grid, closes the table. The focus is waited for in between, so that the second
    // reaches the grid.
    QTest::keyClick(cell, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->tableEditor(); }, 5000));

    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving() && !editor->dirty(); }, 30000));
    EXPECT_TRUE(editor->warning().startsWith(u"Tema je sačuvana na serveru.")) << editor->warning().toStdString();
    const QString pdf = QDir(s_server->dataDir()).filePath(QStringLiteral("assets/DOC/Help/help_robno.pdf"));
    // The output encoding is named, so the letters outside ASCII do not depend on the locale the
    // test runs in.
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // Looking for an entry in the list of lines asks for the whole line. "1. a) prvo slovo" would
    // contain the text but would not be equal to the line.
    const QStringList lines = text.split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("a) prvo slovo"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("b) drugo slovo"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u"1. a)")) << "the letter is the only marker";
    EXPECT_TRUE(text.contains(u"Naslov odeljka")) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("prvi red"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("drugi red"))) << text.toStdString();
    // The document was saved and not changed since, so closing brings up no question and the test
    // just waits for the editor to go.
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<ZuvHelpEditor>(); }, 5000));
}

// Two separate barriers: the server turns down the edit request of a token it has no session for,
// and the program does not call the editor's hook when Ctrl is not held.
TEST_F(ZuvHelpEditorServerTest, WithoutCtrlHelpIsNotEditedAndAnOrdinaryTokenIsRefused)
{
    // The editor opens only for edit mode; the server refuses anyone but the maker's support.
    const test::ServerAnswer refused = test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/local/help/open"),
                                                  {{"id", "module:R"}, {"title", "Robno"}, {"edit_requested", true}, {"firm_id", ""}, {"pos_god", ""}},
                                                  QStringLiteral("not-a-session"));
    // Any answer other than 200 counts as a refusal; which code the server picks is left open.
    EXPECT_NE(refused.status, 200);
    m_ctrl = false;
    // A copy of the hooks in force, so signedIn and editRequested stay as SetUp made them, the
    // latter still reading m_ctrl. Just the two that open something are replaced below.
    ZuvHelpServices hooks = *ZuvHelp::services(&m_host);
    int edits = 0;
    hooks.openEditor = [&edits](QWidget*, ZuvHelpTopic) -> QCoro::Task<> {
        ++edits;
        co_return;
    };
    // The other way out is replaced by a hook that does nothing, so no help window opens and the
    // test needs no topic to show.
    hooks.openWindow = [](ZuvHelpTopic) -> QCoro::Task<> { co_return; };
    ZuvHelp::give(*m_services, hooks);
    QCoro::Task<> opening = ZuvHelp::open(&m_host, ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno")));
    // The count is read without a wait. Both replaced hooks finish at once, so a call of the
    // editor's hook would have been counted before open() returned.
    EXPECT_EQ(edits, 0);
}


// No server and no fixture: each hook just notes that it was called. The two calls differ in what
// separateWindows answers, so the test shows that this answer alone picks between the editor's
// window and the editor in place.
TEST(ZuvHelpEditorWindow, FromTheMainWindowTheEditorOpensInAWindowOfItsOwn)
{
    QWidget host;
    ZuvHelpServices hooks;
    hooks.signedIn = [] { return true; };
    hooks.editRequested = [] { return true; };
    int dialogs = 0;
    QStringList windows;
    hooks.openEditor = [&dialogs](QWidget*, ZuvHelpTopic) -> QCoro::Task<> {
        ++dialogs;
        co_return;
    };
    // The title is recorded rather than a plain count, which also shows that the topic reaches the
    // hook unchanged.
    hooks.openEditorWindow = [&windows](ZuvHelpTopic topic) -> QCoro::Task<> {
        windows << topic.title();
        co_return;
    };
    bool separate = true;
    // The flag is captured by reference, so changing it later alters the answer without giving the
    // hooks again.
    hooks.separateWindows = [&separate] { return separate; };
    ZuvHelp::give(*new ZuvServices(&host), hooks);
    QCoro::Task<> opening = ZuvHelp::open(&host, ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno")));
    // The hooks do not suspend, so their work is done when open() returns and its outcome can be
    // read at once.
    EXPECT_EQ(windows, QStringList{QStringLiteral("Robno")});
    EXPECT_EQ(dialogs, 0);
    // In a help window (no windows of its own) the editor opens there.
    separate = false;
    QCoro::Task<> again = ZuvHelp::open(&host, ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno")));
    EXPECT_EQ(dialogs, 1);
    // Still one entry from the first call: the second went to the editor in place and did not open
    // a window as well.
    EXPECT_EQ(windows.size(), 1);
}

// While an embedded editor is open it is known through embeddedEditor(), where the window can find
// whom to ask about closing. It must step down when it has closed, not when it is deleted, so the
// test checks the pointer between the two.
TEST_F(ZuvAttachmentEditorTest, AnEmbeddedEditorTakesTheWindowsCloseUntilItHasClosed)
{
    ZuvHelpEditorSettings settings = tableNote();
    settings.embedded = true;
    // The test owns this editor and deletes it at the end, after close() has finished.
    auto* editor = new ZuvHelpEditor(std::move(settings), &m_host);
    int closed = 0;
    // The callback is counted, so a second report of the same closing would show up as 2.
    editor->onClosed = [&closed](bool) { ++closed; };
    m_host.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 5000));
    EXPECT_EQ(ZuvHelpEditor::embeddedEditor(), editor);
    QCoro::Task<void> closing = editor->close();
    // Nothing was changed, so there is no question to wait for and close() has finished by the
    // time it returns.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ZuvHelpEditor::embeddedEditor(), nullptr);
    delete editor;
}

// The folder is worked out from the key in the settings by the workstation's hook, and an empty
// answer means there is no folder. Three cases cover the default key, a key of its own and a key
// without a folder.
TEST_F(ZuvAttachmentEditorTest, TheRtfDialogsStartInTheEditorsAssetFolderMadeWhenMissing)
{
    QTemporaryDir tree;
    giveWorkstation([&tree](ZuvHelpWorkstation& w) {
        // Maps a key to a folder below the temporary tree: "DOC" gives tree/DOC/dir. The tree
        // starts empty, so the folder is missing at first and the editor has to make it.
        w.assetFolders = [&tree](const QString& key) { return key == u"NONE" ? QString() : tree.filePath(key + QStringLiteral("/dir")); };
    });
    struct Case
    {
        const char* key; // empty: the default
        const char* folder;
    };
    // An empty key leaves the setting as it is, and the expected folder shows that the default is
    // DOC. "TEMPLATE" gives TEMPLATE/dir, and "NONE" expects an empty path.
    for (const Case& c : {Case{"", "DOC/dir"}, Case{"TEMPLATE", "TEMPLATE/dir"}, Case{"NONE", ""}}) {
        // Adds the key to a failure's message; without it the three passes could not be told
        // apart.
        SCOPED_TRACE(c.key);
        ZuvHelpEditorSettings settings = tableNote();
        if (*c.key)
            settings.assetFolder = QString::fromLatin1(c.key);
        auto editor = std::make_unique<ZuvHelpEditor>(std::move(settings), &m_host);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 5000));
        const QString expected = *c.folder ? tree.filePath(QString::fromLatin1(c.folder)) : QString();
        EXPECT_EQ(editor->rtfFolder(), expected);
        // The folder must exist once the editor has loaded. With an empty path there is nothing to
        // look for.
        if (!expected.isEmpty())
            EXPECT_TRUE(QFileInfo(expected).isDir());
    }
}

// One attachment from first key to finished PDF. The page offsets, the count of sheets and the
// zoom are carried from step to step, so each check holds only after the steps before it.
TEST_F(ZuvAttachmentEditorTest, PagesAreInsertedAndDeletedByKeysAndTheConfirmedDocumentIsAPdf)
{
    // Two optionals with different meanings: the outer one is empty until the editor has been
    // left, the inner one is empty when it was left without an attachment. The shared pointer
    // keeps the place alive for the coroutine that writes into it later.
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    auto& result = *answer;
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    // The box is 1100 wide and 90 % of the screen high, within the window it opens over.
    QWidget* frame = editor->parentWidget();
    ASSERT_EQ(frame->objectName(), QStringLiteral("zuvHelpEditorFrame"));
    const QSize screen = m_host.screen()->availableGeometry().size();
    const QSize window = m_host.window()->size();
    // The smallest of three limits. A window 1280 wide leaves 1256, so the box is 1100; a window
    // 1000 wide gives 976.
    EXPECT_EQ(frame->width(), std::min({1100, screen.width(), window.width() - 24}));
    // The window's height less 24 counts, but not below 320, and 90 % of the screen is the most.
    // On a screen 1000 high, a window of 800 gives 776 and a window of 300 gives 320.
    EXPECT_EQ(frame->height(), std::min(int(screen.height() * 0.9), std::max(320, window.height() - 24)));
    EXPECT_TRUE(button(QStringLiteral("Dodaj kao prilog")));
    EXPECT_TRUE(button(QStringLiteral("a), b), c)"))) << "the lettered list is in the zoom row";
    QTextEdit* body = editor->body();
    // The page is an A4 sheet at the view's scale, with its 40-point margins scaled alike.
    const QRect sheet = editor->sheet();
    // An A4 sheet is 595.28 by 841.89 points, so this is pixels per point. The checks below
    // multiply lengths in points by it, such as the 40-point margin.
    const double scale = sheet.width() / 595.28;
    EXPECT_GT(scale, 0.25);
    EXPECT_NEAR(sheet.height(), 841.89 * scale, 2);
    // The first block's box is in the document's coordinates. Adding the viewport's place brings
    // it into the same coordinates as the sheet.
    const QRectF column = body->document()->documentLayout()->blockBoundingRect(body->document()->begin());
    EXPECT_NEAR(body->viewport()->x() + column.left() - sheet.x(), 40 * scale, 1);
    EXPECT_NEAR(sheet.right() - (body->viewport()->x() + column.right()), 40 * scale, 2);
    // Here it is the other way round: the caret's box is in viewport coordinates, so the sheet's
    // top is moved into those before the two are compared.
    EXPECT_NEAR(body->cursorRect().top() - (sheet.y() - body->viewport()->y()), 40 * scale, 2) << "the text starts under the top margin";
    EXPECT_GE(sheet.x(), 16) << "the grey desk shows around the sheet";
    body->setFocus();
    typeText(body, QStringLiteral("Napomena uz račun"));
    // Lettered lists continue in the paged layout as in the continuous one.
    QTest::keyClick(body, Qt::Key_Return);
    typeText(body, QStringLiteral("a) isporuka"));
    QTest::keyClick(body, Qt::Key_Return);
    EXPECT_EQ(body->textCursor().block().text(), QStringLiteral("b) "));
    typeText(body, QStringLiteral("plaćanje"));
    // Ctrl+Enter in the middle of a line: the text after the caret opens the next sheet.
    typeText(body, QStringLiteral("Druga strana"));
    // "Druga strana" has twelve characters, so twelve steps left put the caret right in front of
    // it, behind "plaćanje".
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(body, Qt::Key_Left);
    QTest::keyClick(body, Qt::Key_Return, Qt::ControlModifier);
    // The pages are worked out after the key, so the number of page starts is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << editor->pageLabel().toStdString();
    // The offset in the plain text where the second sheet begins. What is inserted later goes in
    // behind it, so the number stays good for the checks below.
    const qsizetype second = editor->pageStarts()[1];
    // The sheet starts with the newline that ends the page break's own line. That is why the caret
    // is expected at second + 1, the first place where text can stand.
    EXPECT_EQ(editor->controller()->delta().plainText().mid(second), QStringLiteral("\nDruga strana\n"));
    EXPECT_EQ(body->textCursor().position(), second + 1) << "the caret opens the second sheet";
    EXPECT_GT(body->cursorRect().top(), editor->sheet().bottom() - body->viewport()->y()) << "on a sheet of its own, below the first";
    EXPECT_TRUE(editor->pageLabel().endsWith(u"/2")) << editor->pageLabel().toStdString();
    // "Umetni stranicu" puts an empty sheet after the one in view and shows it.
    body->verticalScrollBar()->setValue(0);
    ASSERT_EQ(editor->visiblePage(), 1);
    QTest::mouseClick(button(QStringLiteral("Umetni stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageLabel() == u"Str. 2/3"; }, 5000)) << editor->pageLabel().toStdString();
    // From the same offset there is now an empty sheet, a newline followed by its break \f, and
    // then the old second sheet unchanged.
    EXPECT_EQ(editor->controller()->delta().plainText().mid(second), QStringLiteral("\n\f\nDruga strana\n"));
    EXPECT_EQ(body->textCursor().position(), editor->pageStarts()[1] + 1) << "the caret stands on the new sheet";
    shoot(editor, "attachment_editor_paged");
    // Zoom: steps of a tenth, the sheet and its type grow alike, "Pun prikaz (100%)" goes back.
    const QRect before = editor->sheet();
    const double lineHeight = body->cursorRect().height();
    // Three steps of a tenth: 100 % becomes 110, 120 and 130 %.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("zuvHelpEditorZoom"))->text(), QStringLiteral("130%"));
    // (The type's resolution is a whole number of dots per inch, so the steps are near a tenth.)
    EXPECT_NEAR(double(editor->sheet().width()) / before.width(), 1.3, 0.02);
    EXPECT_NEAR(editor->sheet().height(), editor->sheet().width() * 841.89 / 595.28, 3) << "an A4 sheet at every zoom";
    EXPECT_NEAR(body->cursorRect().height() / lineHeight, 1.3, 0.1) << "the type is zoomed with the sheet";
    // Pages are divided by the sheet's size in points and not by its pixels, so zooming must not
    // move text from one sheet to the next.
    EXPECT_EQ(editor->pageStarts().size(), 3u) << "a page holds the same text at every zoom";
    shoot(editor, "attachment_editor_zoomed");
    QTest::mouseClick(toolButton(QStringLiteral("Pun prikaz (100%)")), Qt::LeftButton);
    EXPECT_EQ(editor->sheet().width(), before.width());
    // Thirty steps down would go far below zero, so this ends at the lowest zoom, one half.
    for (int i = 0; i < 30; ++i)
        QTest::mouseClick(toolButton(QStringLiteral("Umanji prikaz")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(editor->zoom(), 0.5);
    QTest::mouseClick(toolButton(QStringLiteral("Pun prikaz (100%)")), Qt::LeftButton);
    // "Obriši stranicu" asks about the page in view (the empty one) and takes it with its break.
    editor->setZoom(1.0);
    QTest::mouseClick(button(QStringLiteral("Umetni stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 4; }, 5000));
    const QString withBlank = editor->controller()->delta().plainText();
    // The new sheet becomes the one in view, and the deletion below works on that one. Without
    // this wait the command might ask about another page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->visiblePage() == 2; }, 5000)) << editor->pageLabel().toStdString();
    QTest::mouseClick(button(QStringLiteral("Obriši stranicu")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Obriši")) != nullptr; }, 5000));
    EXPECT_TRUE(visibleText(QStringLiteral("Obrisati stranicu 2 i njen sadržaj? Brisanje možete poništiti komandom Undo.")));
    QTest::mouseClick(button(QStringLiteral("Obriši")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 3; }, 5000)) << editor->pageLabel().toStdString();
    // The text is what it was before the last insertion: the deleted sheet took one break with it.
    // A break left behind would still show as an empty page.
    EXPECT_EQ(editor->controller()->delta().plainText().mid(second), QStringLiteral("\n\f\nDruga strana\n"));
    // One undo brings the page back, as the question says.
    editor->controller()->document()->undo();
    EXPECT_EQ(editor->controller()->delta().plainText(), withBlank);
    // The deletion is done again, so the PDF made below comes from the document with three sheets.
    editor->controller()->document()->redo();
    EXPECT_TRUE(editor->controller()->delta().plainText().contains(u"Druga strana"));

    // In this editor Ctrl+S confirms the attachment: the PDF is made and handed over through the
    // outer optional.
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    // The inner optional is filled too, so the editor was confirmed and not cancelled. Its bytes
    // are read just below.
    ASSERT_TRUE(result->has_value());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prilog.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(**result);
    file.close();
    // The tool runner's text is searched for "(exit", which must be missing if the check of the
    // PDF's structure passed.
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).contains(u"(exit"), false);
    const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // The first three texts were not typed here and are not in the editor's text; the PDF has them
    // from the data given with the question. The others were typed above, one of them on the
    // second sheet.
    for (const char* line : {"Prodavac d.o.o.", "Kupac a.d.", "Hvala na saradnji", "Napomena uz račun", "b) plaćanje", "Druga strana"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << " in " << text.toStdString();
}

// Fitting the sheet to a new width changes margins and type in the document, which would normally
// be recorded for undo. Typing, two resizes and then a single Ctrl+Z show that these changes stay
// out of the history.
TEST_F(ZuvAttachmentEditorTest, ResizingTheSheetAddsNothingToUndoSoCtrlZTakesBackTheTyping)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    // Laying out the sheet on opening must not count either, so there is nothing to undo before
    // the first key.
    ASSERT_FALSE(body->document()->isUndoAvailable());
    typeText(body, QStringLiteral("Napomena"));
    const QRect wide = editor->sheet();
    const QSize size = editor->size();
    // Narrower, then back: the sheet, its side margins and its type follow the width each time.
    const double lineHeight = body->cursorRect().height();
    editor->resize(size.width() - 300, size.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->sheet().width() < wide.width(); }, 5000));
    const QRect narrow = editor->sheet();
    const double left = body->document()->documentLayout()->blockBoundingRect(body->document()->begin()).left();
    // The margin stays 40 points, so it shrinks in pixels with the sheet: at a width of 595 it is
    // 40 pixels, at 446 it is 30.
    EXPECT_NEAR(body->viewport()->x() + left - narrow.x(), 40 * narrow.width() / 595.28, 1);
    EXPECT_NEAR(body->cursorRect().height() / lineHeight, double(narrow.width()) / wide.width(), 0.1);
    editor->resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->sheet().width() == wide.width(); }, 5000));
    EXPECT_FALSE(body->document()->isRedoAvailable());
    // The first Ctrl+Z takes back what was typed and leaves nothing to undo (a resize is no step
    // of the user's), Ctrl+Y puts it back.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(editor->controller()->delta().plainText().contains(u"Napomena"));
    EXPECT_FALSE(body->document()->isUndoAvailable()) << "a resize is no step of the user's";
    QTest::keyClick(body, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(editor->controller()->delta().plainText().contains(u"Napomena"));
    EXPECT_EQ(editor->sheet(), wide);

    // Zoomed wider than the view, the whole sheet scrolls sideways, its white side margins with
    // the text: End takes the view along to the line's end.
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(toolButton(QStringLiteral("Uvećaj prikaz")), Qt::LeftButton);
    const QRect zoomed = editor->sheet();
    ASSERT_GT(zoomed.width(), body->viewport()->width());
    QScrollBar* across = body->horizontalScrollBar();
    // The range is just what does not fit. A sheet of 1000 in a view of 800 gives a maximum of
    // 200, so both margins can be scrolled to and nothing beyond them.
    EXPECT_NEAR(across->maximum(), zoomed.width() - body->viewport()->width(), 2) << "both side margins can be reached";
    body->setFocus();
    // The line has to be long enough that its end lies outside the view; otherwise End would have
    // no reason to scroll.
    typeText(body, QStringLiteral(" uz račun broj 2026-0001 za isporuku robe i usluga po ugovoru"));
    QTest::keyClick(body, Qt::Key_Home);
    across->setValue(0);
    EXPECT_EQ(editor->sheet().x(), body->viewport()->x()) << "the left margin in view";
    QTest::keyClick(body, Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return across->value() > 0; }, 5000));
    // The block's place does not know about scrolling, so the bar's value is taken off to get
    // where the text is seen.
    const double textLeft = body->document()->documentLayout()->blockBoundingRect(body->document()->begin()).left() - across->value();
    EXPECT_EQ(editor->sheet().x(), body->viewport()->x() - across->value()) << "the sheet moved with the text";
    EXPECT_NEAR(body->viewport()->x() + textLeft - editor->sheet().x(), 40 * zoomed.width() / 595.28, 1);
    // At the far right the sheet's edge and the view's edge must meet, within the two pixels that
    // rounding may cost.
    across->setValue(across->maximum());
    EXPECT_NEAR(editor->sheet().right(), body->viewport()->geometry().right(), 2) << "the right margin in view";
}

// Two parts: leaving an untouched editor ends with an empty inner optional, and the size limit is
// checked on plain byte arrays without opening an editor.
TEST_F(ZuvAttachmentEditorTest, LeavingAsksAndNoAnswersCancelAndAnOversizedPdfIsRefused)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    auto& result = *answer;
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    // Even untouched, leaving asks whether to attach.
    QTest::keyClick(editor->body(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Ne")) != nullptr; }, 5000));
    QTest::mouseClick(button(QStringLiteral("Ne")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    // The outer optional is filled and the inner one is not, which is how the caller learns that
    // the attachment was declined.
    EXPECT_FALSE(result->has_value());

    // The host's limit is checked before the editor closes.
    ZuvDocMap document;
    document.set(QStringLiteral("title"), QStringLiteral("Prilog eRačunu"));
    ZuvDocMap line;
    line.set(QStringLiteral("insert"), QStringLiteral("kratko\n"));
    document.set(QStringLiteral("delta"), ZuvDocList{ZuvDocValue(line)});
    EXPECT_LT(zuvAttachmentPdf(ZuvDocValue(document), question()).size(), kZuvAttachmentLimit);
    // The limit itself is still allowed; the first size refused is one byte more.
    EXPECT_NO_THROW(zuvCheckAttachmentSize(QByteArray(kZuvAttachmentLimit, 'x')));
    // The exception is caught by hand because its text is checked as well as its type. The failure
    // after the call is reached only when nothing was thrown.
    try {
        zuvCheckAttachmentSize(QByteArray(kZuvAttachmentLimit + 1, 'x'));
        ADD_FAILURE() << "an attachment over 8 MiB passed";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Prilog mora biti PDF do 8 MB"));
    }
}

// A paste asks the workstation's clipboard hook first and Qt's clipboard when the hook has neither
// a picture nor an error. The first half takes the second way with rich text; the other half
// drives the hook through its busy answers.
TEST_F(ZuvAttachmentEditorTest, PastedRichTextIsCleanedAndAPastedPictureBecomesAPngEmbed)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
        QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    // Rich text from outside: a script link and an unknown font do not come in, bold does.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>jako</b> <a href=\"javascript:alert(1)\">veza</a> <span style=\"font-family:Comic Sans MS\">slova</span>"));
    // The clipboard takes ownership of the data, so the test must not delete it or use it again.
    QGuiApplication::clipboard()->setMimeData(rich);
    // No bytes and no error text means that the host has no picture to offer, and the paste goes
    // on to the rich text set above.
    giveWorkstation([](ZuvHelpWorkstation& w) { w.readClipboard = [] { return std::pair<std::optional<QByteArray>, QString>{std::nullopt, QString()}; }; });
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().startsWith(u"jako veza slova"); }, 5000))
        << editor->controller()->delta().plainText().toStdString();
    // The stored form is searched, not what is shown, since a link or a font could be invisible on
    // the screen and still be saved.
    const QByteArray json = zuvDocJson(ZuvDocValue(editor->controller()->delta().toDocument()));
    EXPECT_FALSE(json.contains("javascript")) << json.toStdString();
    EXPECT_FALSE(json.contains("Comic")) << json.toStdString();
    // "jako" is an operation of its own, with bold as its single attribute, so the bold did not
    // run on into the words after it.
    EXPECT_TRUE(json.contains(R"({"insert":"jako","attributes":{"bold":true}})")) << json.toStdString();

    // The host's clipboard holds a picture: busy twice, then the bytes.
    int calls = 0;
    const QByteArray jpeg = imageBytes("JPEG", Qt::red);
    giveWorkstation([&calls, jpeg](ZuvHelpWorkstation& w) {
        // The first two calls answer busy and the third gives the bytes. The JPEG is captured by
        // value, so the hook does not depend on the local variable.
        w.readClipboard = [&calls, jpeg] {
            ++calls;
            return calls < 3 ? std::pair<std::optional<QByteArray>, QString>{std::nullopt, QStringLiteral("CLIPBOARD_BUSY\nzauzeto")}
                             : std::pair<std::optional<QByteArray>, QString>{jpeg, QString()};
        };
    });
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().contains(QChar(0xFFFC)); }, 5000));
    // The count shows that the editor tried again by itself and stopped as soon as it had the
    // picture.
    EXPECT_EQ(calls, 3);
    // Still busy after three tries: the paste says so.
    calls = -10;
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->warning().isEmpty(); }, 5000));
    // The hook's error has a code on its first line and words for the user on the second. Only the
    // second line reaches the warning.
    EXPECT_EQ(editor->warning(), QStringLiteral("Lepljenje nije uspelo: zauzeto"));
}

// 100,000 nested tags would hold the editor for a minute in Qt's reading of HTML: such a paste
// comes in as its plain text, and the editor says why its formatting did not.
TEST_F(ZuvAttachmentEditorTest, APasteNestedTooDeepComesInAsItsPlainText)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    giveWorkstation([](ZuvHelpWorkstation& w) { w.readClipboard = [] { return std::pair<std::optional<QByteArray>, QString>{std::nullopt, QString()}; }; });
    // The clipboard is offered once with a plain text beside the markup and once without. In the
    // second case the words have to be taken out of the markup itself.
    for (const bool withText : {true, false}) {
        auto* deep = new QMimeData;
        deep->setHtml(QStringLiteral("<b>").repeated(100000) + QStringLiteral("duboko") + QStringLiteral("</b>").repeated(100000));
        if (withText)
            deep->setText(QStringLiteral("duboko"));
        QGuiApplication::clipboard()->setMimeData(deep);
        QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().contains(u"duboko"); }, 5000))
            << editor->controller()->delta().plainText().toStdString();
        const QByteArray json = zuvDocJson(ZuvDocValue(editor->controller()->delta().toDocument()));
        // The word arrived, and with it none of the hundred thousand bold tags around it.
        EXPECT_FALSE(json.contains("bold")) << json.toStdString();
        EXPECT_EQ(editor->warning(), QStringLiteral("Oblikovanje nalepljenog sadržaja je preduboko ugnežđeno; nalepljen je samo tekst."));
        // The document is emptied so that the next pass starts without the word. Otherwise its
        // wait would be satisfied by the text of the first pass.
        QTest::keyClick(body, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(body, Qt::Key_Delete);
    }
}

TEST_F(ZuvAttachmentEditorTest, APictureMovesAsOneChangeAndACopyOfItPastesWhole)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    typeText(body, QStringLiteral("ab"));
    QTest::keyClick(body, Qt::Key_Home);
    // The picture goes in at the caret, which Home put at 0, so the text is the embed's character
    // followed by "ab".
    editor->insertImageBytes(imageBytes("PNG", Qt::green));
    ASSERT_EQ(editor->controller()->delta().plainText(), QStringLiteral("\uFFFCab\n"));
    const ZuvDelta before = editor->controller()->delta();
    shoot(editor, "image_in_text");

    // Moved after "a": one change, one undo puts it back with its layout.
    ASSERT_TRUE(editor->moveEmbed(0, 2));
    EXPECT_EQ(editor->controller()->delta().plainText(), QStringLiteral("a\uFFFCb\n"));
    editor->controller()->document()->undo();
    // Whole deltas are compared and not just texts, so the picture's layout has to come back too.
    EXPECT_EQ(editor->controller()->delta(), before);
    // Position 1 holds the letter "a", so the move is refused and nothing has to be undone.
    EXPECT_FALSE(editor->moveEmbed(1, 2)) << "only a picture or a table moves";

    // Copied and pasted, the picture comes back whole (not as an empty object).
    giveWorkstation([](ZuvHelpWorkstation& w) { w.readClipboard = [] { return std::pair<std::optional<QByteArray>, QString>{std::nullopt, QString()}; }; });
    // A selection of exactly one position, 0 to 1, takes the embed's character alone.
    QTextCursor select = body->textCursor();
    select.setPosition(0);
    select.setPosition(1, QTextCursor::KeepAnchor);
    body->setTextCursor(select);
    body->copy();
    QTest::keyClick(body, Qt::Key_End);
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText() == u"\uFFFCab\uFFFC\n"; }, 5000))
        << editor->controller()->delta().plainText().toStdString() << editor->warning().toStdString()
        << QGuiApplication::clipboard()->mimeData()->formats().join(u',').toStdString();
    // In the text the characters are picture, a, b, picture, so the copy is at position 3.
    const ZuvDelta pasted = editor->controller()->delta().slice(3, 4);
    // Equal embeds mean that the picture's data and its layout both went through the clipboard.
    EXPECT_EQ(pasted.ops().front().embed, before.slice(0, 1).ops().front().embed);
}


// Follows one picture through everything that can be done to it while it is selected. The numbers
// 5 and 6 in calls and object names are its position in the document: 5 until it is dragged onto
// the next line, 6 after that.
TEST_F(ZuvAttachmentEditorTest, ASelectedPictureIsResizedGivenSideTextMovedAndPutBackByOneUndo)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    QTextDocument* document = editor->controller()->document();
    body->setFocus();
    typeText(body, QStringLiteral("prvi"));
    QTest::keyClick(body, Qt::Key_Return);
    typeText(body, QStringLiteral("drugi"));
    // At the start of "drugi" Return pushes the word down and Up goes to the empty line between
    // the two. That line begins at 5, after the four letters of "prvi" and a newline.
    QTest::keyClick(body, Qt::Key_Home);
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClick(body, Qt::Key_Up);
    ASSERT_EQ(editor->controller()->delta().plainText(), QStringLiteral("prvi\n\ndrugi\n"));
    ASSERT_EQ(body->textCursor().position(), 5);
    // Twice as wide as high, so that a pull downwards can be worked out as a change of width
    // below.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(QColor(0x15, 0x65, 0xc0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    editor->insertImageBytes(png);
    ASSERT_EQ(editor->controller()->delta().plainText(), QStringLiteral("prvi\n\uFFFC\ndrugi\n"));

    // A click on the picture selects it: frame, handle and tools.
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, pictureOnScreen(editor, 5).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->imageView() != nullptr; }, 5000));
    // The handle's name carries the position of its picture, which also shows that the right
    // picture was selected.
    auto* handle = editor->findChild<QWidget*>(QStringLiteral("help-image-resize:5"));
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->isVisible());
    const QComboBox* modeBox = editor->findChild<QComboBox*>(QStringLiteral("help-image-text-mode"));
    ASSERT_NE(modeBox, nullptr);
    EXPECT_EQ(modeBox->currentText(), QStringLiteral("Bez teksta uz sliku"));

    // The handle pulled 30 pixels down widens a picture twice as wide as high by 60 pixels.
    const ZuvDelta beforeResize = editor->controller()->delta();
    // The handle is gripped at (10, 10) and moved straight down by 30 pixels.
    pull(handle, QPoint(10, 10), QPoint(0, 30));
    const double available = ZuvEmbedObject::availableWidth(document);
    ASSERT_TRUE(QTest::qWaitFor([&] { return imageLayoutAt(editor, 5).width > 50; }, 5000));
    // The width is kept in percent of the text's width and starts at 50. Sixty pixels in a text
    // 600 wide are 10 %, which would make it 60.
    EXPECT_NEAR(imageLayoutAt(editor, 5).width, 50 + 60 / available * 100, 0.01);
    const ZuvDelta resized = editor->controller()->delta();
    // The pull sends several mouse moves but must leave one entry in the history.
    document->undo();
    EXPECT_EQ(editor->controller()->delta(), beforeResize) << "a resize is one undo step";
    document->redo();
    ASSERT_EQ(editor->controller()->delta(), resized);
    ASSERT_TRUE(editor->imageView()) << "the picture stays selected";

    // Text on the right, typed into its field by keys without the field losing the focus.
    auto* mode = editor->findChild<QComboBox*>(QStringLiteral("help-image-text-mode"));
    // Two steps down the list lead from no text to text on the right. Keys are used so that the
    // box reports the change as it does for a user.
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_Down);
    QTest::keyClick(mode, Qt::Key_Down);
    ASSERT_EQ(imageLayoutAt(editor, 5).text, QStringLiteral("right"));
    auto* right = editor->findChild<QPlainTextEdit*>(QStringLiteral("help-image-text:right:5"));
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->isVisible(); }, 5000));
    // Both side fields exist; the one that the mode does not use is just hidden. That is why it
    // can be found and asked.
    EXPECT_FALSE(editor->findChild<QPlainTextEdit*>(QStringLiteral("help-image-text:left:5"))->isVisible());
    QTest::mouseClick(right->viewport(), Qt::LeftButton);
    right->setFocus();
    const ZuvDelta beforeTyping = editor->controller()->delta();
    typeText(right, QStringLiteral("opis slike č"));
    // The layout is read straight after the last key, without a wait: the field writes through to
    // the document with every letter.
    EXPECT_EQ(imageLayoutAt(editor, 5).right, QStringLiteral("opis slike č"));
    EXPECT_TRUE(right->hasFocus()) << "every keystroke is written, the focus stays in the field";
    // The letters are written one by one, yet one undo takes them all back, so a visit to the
    // field is gathered into a single step.
    document->undo();
    EXPECT_EQ(editor->controller()->delta(), beforeTyping) << "the typing of one visit is one undo step";
    document->redo();
    ASSERT_EQ(imageLayoutAt(editor, 5).right, QStringLiteral("opis slike č"));
    // The text goes the other way here: undo and redo change the document, and the field has to
    // take its content from there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->toPlainText() == u"opis slike č"; }, 5000)) << "the field follows undo and redo";
    // A symbol chosen from the field's own menu, and a recent one, go into the field.
    right->setFocus();
    right->moveCursor(QTextCursor::End);
    // The stars in the document's own text are counted first, to show later that both new ones
    // went into the picture's layout and nowhere else.
    const qsizetype starsBefore = editor->controller()->delta().plainText().count(u'★');
    chooseSymbolSoon(QStringLiteral("★"));
    emit right->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return imageLayoutAt(editor, 5).right == u"opis slike č★"; }, 5000)) << imageLayoutAt(editor, 5).right.toStdString();
    right->setFocus();
    editor->insertSymbol(QStringLiteral("★"));
    EXPECT_EQ(imageLayoutAt(editor, 5).right, QStringLiteral("opis slike č★★"));
    EXPECT_EQ(editor->controller()->delta().plainText().count(u'★'), starsBefore) << "the document's text has none of them";
    right->moveCursor(QTextCursor::End);
    // Both stars are taken out again, so the side text is the plain one expected after the drag.
    QTest::keyClick(right, Qt::Key_Backspace);
    QTest::keyClick(right, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return imageLayoutAt(editor, 5).right == u"opis slike č"; }, 5000)) << imageLayoutAt(editor, 5).right.toStdString();
    shoot(editor, "selected_image");
    QTest::keyClick(right, Qt::Key_Tab);
    EXPECT_TRUE(body->hasFocus()) << "Tab with no text on the other side goes back to the document";
    const ZuvDelta beforeMove = editor->controller()->delta();
    const double widthBefore = imageLayoutAt(editor, 5).width;

    // Dragged onto the line of "drugi": it goes to that line's start, its old line stays empty.
    ZuvHelpImageView* view = editor->imageView();
    ASSERT_NE(view, nullptr);
    // The picture's place is known in the body's viewport and the drag needs it in the view's own
    // coordinates. Going through global coordinates converts between the two.
    const QPoint grab = view->mapFromGlobal(body->viewport()->mapToGlobal(pictureOnScreen(editor, 5).center()));
    QTextCursor target(document);
    // With the picture at 5, "drugi" takes 7 to 11, so 9 is in the middle of the word. The picture
    // is still expected at the start of that line, not between the letters.
    target.setPosition(9);
    const QPoint drop = view->mapFromGlobal(body->viewport()->mapToGlobal(body->cursorRect(target).center()));
    pull(view, grab, drop - grab);
    // The old line stays as an empty one and the picture has a line to itself above "drugi". The
    // characters before it are "prvi" and two newlines, which puts it at 6.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText() == u"prvi\n\n\uFFFC\ndrugi\n"; }, 5000))
        << editor->controller()->delta().plainText().toUtf8().toHex(' ').toStdString();
    const ZuvHelpImageLayout moved = imageLayoutAt(editor, 6);
    EXPECT_EQ(moved.right, QStringLiteral("opis slike č"));
    EXPECT_EQ(moved.text, QStringLiteral("right"));
    EXPECT_NEAR(moved.width, widthBefore, 0.001);
    EXPECT_GE(moved.y, 0);
    EXPECT_LE(moved.y, 100);

    // One undo puts it back whole, layout and side text included.
    QTest::keyClick(body, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta() == beforeMove; }, 5000))
        << editor->controller()->delta().plainText().toUtf8().toHex(' ').toStdString();
}

// The selected picture's tools stand whole within the document's width: where it is narrow they
// wrap onto a second line instead of cutting the width and its hint off at the right.

TEST_F(ZuvAttachmentEditorTest, APictureDraggedInItsPlaceOnlyShiftsAndItsToolsKeepWidthsAndOffsetsInRange)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    // "tekst" and its newline take 0 to 5, so the picture is at 6, the number used throughout this
    // test.
    ASSERT_TRUE(insertAndSelectPicture(editor, QStringLiteral("tekst"), QColor(0x2e, 0x7d, 0x32)));
    const QString text = editor->controller()->delta().plainText();
    ZuvHelpImageView* view = editor->imageView();
    const double available = ZuvEmbedObject::availableWidth(editor->controller()->document());

    // Dragged 40 pixels right and 20 down within its own line: only x and y change.
    const QPoint grab = view->mapFromGlobal(body->viewport()->mapToGlobal(pictureOnScreen(editor, 6).center()));
    pull(view, grab, QPoint(40, 20));
    // x has a value once the picture has been placed by hand; until then its alignment decides
    // where it stands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return imageLayoutAt(editor, 6).x.has_value(); }, 5000));
    EXPECT_EQ(editor->controller()->delta().plainText(), text);
    EXPECT_NEAR(*imageLayoutAt(editor, 6).x, 40 / available * 100, 0.01);
    // The downward shift is measured against the text's width too, not against a height. With 600
    // available, 40 and 20 pixels give 6.67 and 3.33.
    EXPECT_NEAR(imageLayoutAt(editor, 6).y, 20 / available * 100, 0.01);

    // A resize keeps x; an alignment clears it.
    auto* handle = editor->findChild<QWidget*>(QStringLiteral("help-image-resize:6"));
    ASSERT_NE(handle, nullptr);
    // The handle is a primary square holding the set's white open-in-full picture, 15 pixels.
    {
        // The expected handle is painted here at the same pixel ratio as the screen, so that the
        // two pictures can be compared pixel by pixel.
        QImage expected(handle->size() * handle->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(handle->devicePixelRatioF());
        expected.fill(QColor(0x15, 0x65, 0xc0));
        QPainter painter(&expected);
        // The icon's box leaves out 2 pixels at the left and top and 3 at the right and bottom.
        zuvIcon(ZuvIcon::OpenInFull, Qt::white).paint(&painter, QRect(QPoint(0, 0), handle->size()).adjusted(2, 2, -3, -3));
        // Painting has to end before the picture is compared.
        painter.end();
        // Pictures in different formats do not compare as equal even when they look the same, so
        // the grabbed one is converted first.
        EXPECT_EQ(handle->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }
    // Pulling by the full width of the text asks for more than 100 %, so the result is held at
    // 100.
    pull(handle, QPoint(10, 10), QPoint(int(available), 0));
    EXPECT_DOUBLE_EQ(imageLayoutAt(editor, 6).width, 100);
    ASSERT_TRUE(imageLayoutAt(editor, 6).x.has_value()) << "a resize keeps x";
    // The left edge and the width together may not pass the line's end. At a width of 100 nothing
    // is left for x, so the earlier shift is brought to 0.
    EXPECT_DOUBLE_EQ(*imageLayoutAt(editor, 6).x, 0) << "a picture as wide as the line stands at its left edge";
    QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("help-image-align:right")), Qt::LeftButton);
    // Alignment and a hand-set x exclude each other: choosing one clears the other.
    EXPECT_FALSE(imageLayoutAt(editor, 6).x.has_value());
    EXPECT_EQ(imageLayoutAt(editor, 6).align, QStringLiteral("right"));
    // Twice the text's width to the left would make the width negative, so the lower limit of 10
    // applies.
    pull(handle, QPoint(10, 10), QPoint(-int(available) * 2, 0));
    EXPECT_DOUBLE_EQ(imageLayoutAt(editor, 6).width, 10) << "never below 10 %";
    pull(handle, QPoint(10, 10), QPoint(int(available) * 2, 0));
    EXPECT_DOUBLE_EQ(imageLayoutAt(editor, 6).width, 100) << "at most 100 % with no text beside it";

    // Esc while the handle is pulled calls the pull off: nothing is written.
    {
        const ZuvDelta before = editor->controller()->delta();
        const QPoint at = handle->mapToGlobal(QPoint(10, 10));
        // The mouse events are sent one by one, because Esc has to come between the pull and the
        // release.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        // The handle may itself have moved with the picture, so the local position is worked out
        // from the global one when the event is made.
        QMouseEvent pulled(QEvent::MouseMove, QPointF(handle->mapFromGlobal(at - QPoint(100, 0))), QPointF(at - QPoint(100, 0)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &pulled);
        ASSERT_TRUE(editor->imageView()->resizing());
        QTest::keyClick(handle, Qt::Key_Escape);
        EXPECT_FALSE(editor->imageView()->resizing());
        // The button is still let go after Esc. This release belongs to a pull that is over and
        // must not write a width.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        EXPECT_EQ(editor->controller()->delta(), before);
        EXPECT_TRUE(editor->isVisible());
    }

    // Text on both sides lowers the width to 80; Tab and Shift+Tab walk the fields and the document.
    auto* mode = editor->findChild<QComboBox*>(QStringLiteral("help-image-text-mode"));
    mode->setFocus();
    QTest::keyClick(mode, Qt::Key_End);
    ASSERT_EQ(imageLayoutAt(editor, 6).text, QStringLiteral("both"));
    // The width was 100 and two texts need room, so it is brought down to 80 when the mode
    // changes.
    EXPECT_DOUBLE_EQ(imageLayoutAt(editor, 6).width, 80);
    auto* left = editor->findChild<QPlainTextEdit*>(QStringLiteral("help-image-text:left:6"));
    auto* right = editor->findChild<QPlainTextEdit*>(QStringLiteral("help-image-text:right:6"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->isVisible() && right->isVisible(); }, 5000));
    EXPECT_GE(left->width(), 0);
    EXPECT_GE(right->width(), 0);
    left->setFocus();
    typeText(left, QStringLiteral("levo"));
    QTest::keyClick(left, Qt::Key_Tab);
    EXPECT_TRUE(right->hasFocus());
    typeText(right, QStringLiteral("desno"));
    // Shift+Tab arrives in Qt as a key of its own, Backtab, with Shift held.
    QTest::keyClick(right, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(left->hasFocus());
    QTest::keyClick(left, Qt::Key_Escape);
    EXPECT_TRUE(body->hasFocus());
    EXPECT_TRUE(editor->isVisible()) << "Esc in a side field only leaves the field";
    EXPECT_EQ(imageLayoutAt(editor, 6).left, QStringLiteral("levo"));
    EXPECT_EQ(imageLayoutAt(editor, 6).right, QStringLiteral("desno"));
    const ZuvHelpImageLayout both = imageLayoutAt(editor, 6);
    // At least 8 % stays free on each side for the texts. With a width of 80, x lies between 8 and
    // 100 - 80 - 8 = 12.
    EXPECT_GE(both.resolvedX(), 8);
    EXPECT_LE(both.resolvedX(), 100 - both.width - 8);

    // A click on the text leaves the picture.
    QTextCursor start(editor->controller()->document());
    // Position 2 is inside "tekst", away from the picture.
    start.setPosition(2);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->cursorRect(start).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->imageView() == nullptr; }, 5000));
    shoot(editor, "image_side_texts");

    // While the document is read-only (a save running) a click offers no handle, no tools, no move.
    editor->controller()->setReadOnly(true);
    const ZuvDelta fixed = editor->controller()->delta();
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, pictureOnScreen(editor, 6).center());
    EXPECT_EQ(editor->imageView(), nullptr);
    // The view and its handle are checked apart: neither may be there, and the document must be
    // the same after the click.
    EXPECT_EQ(visible<QWidget>(QStringLiteral("help-image-resize:6")), nullptr);
    EXPECT_EQ(editor->controller()->delta(), fixed);
    editor->controller()->setReadOnly(false);
}

// A one-line topic whose recent symbols are the history of `owner` under `folder`.
ZuvHelpEditorSettings symbolOwnerSettings(const QString& folder, const ZuvHelpSymbolOwner& owner)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno"));
    // The source answers from memory, so this editor needs no server. The document is built inside
    // the call and depends on nothing that could be gone by then.
    settings.source.open = [](ZuvHelpTopic) -> QCoro::Task<ZuvHelpRepository::Opened> {
        ZuvDocMap document;
        document.set(QStringLiteral("title"), QStringLiteral("Robno"));
        document.set(QStringLiteral("delta"), zuvParseDocJson(R"([{"insert":"tekst\n"}])"));
        ZuvHelpRepository::Opened opened{ZuvDocValue(std::move(document)), std::nullopt};
        co_return opened;
    };
    // Owner and folder together decide which history file is used. Two editors given the same pair
    // share it.
    settings.symbolOwner = owner;
    settings.applicationFolder = folder;
    return settings;
}

// Symbols inserted one after another reach the history in that order, written away from the
// screen; the recent row then shows the file's list, with what another window had stored.
TEST_F(ZuvAttachmentEditorTest, SymbolsInsertedInARowAreRememberedInTheirOrder)
{
    QTemporaryDir folder;
    const ZuvHelpSymbolOwner owner{QStringLiteral("https://master.example"), QStringLiteral("00000"), QStringLiteral("00"), QStringLiteral("dev")};
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, symbolOwnerSettings(folder.path(), owner));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    // Another window of the same user stored one meanwhile.
    ZuvHelpSymbolHistory(folder.path()).remember(owner, QStringLiteral("€"));
    // The three are inserted with no pause between them, so the later ones come while earlier
    // writes may still be going on. Their order in the file must not depend on which write ends
    // first.
    for (const char* symbol : {"✓", "★", "→"})
        editor->insertSymbol(QString::fromUtf8(symbol));
    // Newest first, and without "€": this is the list in memory, before any write has reported
    // back.
    EXPECT_EQ(editor->recentSymbols(), (QStringList{QStringLiteral("→"), QStringLiteral("★"), QStringLiteral("✓")})) << "at once";
    const QStringList expected{QStringLiteral("→"), QStringLiteral("★"), QStringLiteral("✓"), QStringLiteral("€")};
    // The list becomes equal to the file's when the writes are done. "€" moves to the end, behind
    // the three newer ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->recentSymbols() == expected; }, 10000)) << editor->recentSymbols().join(u' ').toStdString();
    // A new history object reads the file itself, so this checks the disk and not the editor's
    // memory.
    EXPECT_EQ(ZuvHelpSymbolHistory(folder.path()).load(owner), expected);
}

TEST_F(ZuvAttachmentEditorTest, ASymbolWhoseHistoryAnotherWindowHoldsIsInsertedAndSaysItWasNotRemembered)
{
    QTemporaryDir folder;
    const ZuvHelpSymbolOwner owner{QStringLiteral("https://master.example"), QStringLiteral("00000"), QStringLiteral("00"), QStringLiteral("dev")};
    // Stored before the editor opens, so that the history has something to show at the start and
    // something that must stay as it is.
    ZuvHelpSymbolHistory(folder.path()).remember(owner, QStringLiteral("€"));
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, symbolOwnerSettings(folder.path(), owner));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->recentSymbols(), QStringList{QStringLiteral("€")}) << "the stored history at start";

    const QString file = ZuvHelpSymbolHistory(folder.path()).file(owner);
    QProcess holder;
    // A separate process takes the exclusive lock on the file's ".lock" neighbour and keeps it
    // while its shell waits for a line. With -o the shell does not inherit the lock, so the lock
    // is flock's alone and ends with it.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), QStringLiteral("-o"), file + QStringLiteral(".lock"), QStringLiteral("-c"),
                                           QStringLiteral("echo held; read line")});
    // The word "held" is printed after the lock has been taken. Without waiting for it, the
    // insertion could get to the history first.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    editor->insertSymbol(QStringLiteral("✓"));
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"✓"));
    // A passing notice says so, and goes by itself.
    auto notice = [&]() -> QLabel* {
        for (auto* label : editor->window()->findChildren<QLabel*>(QStringLiteral("zuvHelpNotice")))
            if (label->isVisible())
                return label;
        return nullptr;
    };
    // The write goes on away from the screen; its failure comes back as soon as it is known.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice() != nullptr; }, 10000));
    EXPECT_TRUE(notice()->text().startsWith(u"Simbol je umetnut, ali izbor nije zapamćen: ")) << notice()->text().toStdString();
    // The symbol is in the text and just its memory failed, so this must not end up in the warning
    // line, which stays until something clears it.
    EXPECT_TRUE(editor->warning().isEmpty()) << "no lasting warning";
    EXPECT_EQ(editor->recentSymbols().value(0), QStringLiteral("✓")) << "the toolbar shows it at once";
    // Screen and file differ on purpose here: the toolbar has the new symbol while the file keeps
    // what it held.
    EXPECT_EQ(ZuvHelpSymbolHistory(folder.path()).load(owner), QStringList{QStringLiteral("€")}) << "the file is untouched";
    // The line ends the shell's read, and with it the process and the lock. Waiting for the end
    // keeps the process from being killed when the test leaves.
    holder.write("go\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice() == nullptr; }, 15000)) << "the notice goes away by itself";
}

// A document goes out as RTF and comes back through the same buttons, and must be equal to what
// was loaded. Where the tools are installed, an outside reader and the office suite take part too;
// without them those parts are passed over.
TEST_F(ZuvAttachmentEditorTest, APagedRtfDocumentIsExportedAndImportedBackThroughTheEditor)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = [](ZuvHelpTopic) -> QCoro::Task<ZuvHelpRepository::Opened> {
        ZuvDocMap document;
        document.set(QStringLiteral("title"), QStringLiteral("AOP Napomene"));
        // The \f on a line of its own is the page break, so "A" and "B" are on two sheets and the
        // label reads 1/2. The heading is there to test formatting as well as text.
        document.set(QStringLiteral("delta"), zuvParseDocJson(R"([{"insert":"Napomena 1 č"},{"insert":"\n","attributes":{"header":1}},{"insert":"A\n\f\nB\n"}])"));
        ZuvHelpRepository::Opened opened{ZuvDocValue(std::move(document)), std::nullopt};
        co_return opened;
    };
    settings.paged = true;
    settings.rtfFile = true;
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->pageLabel(), QStringLiteral("Str. 1/2"));
    EXPECT_FALSE(button(QStringLiteral("Umetni sliku"))) << "no pictures in an RTF file";
    const ZuvDelta loaded = editor->controller()->delta();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Napomene.rtf"));
    // The same answer serves saving and loading, since the hook ignores its second argument. The
    // two buttons therefore work on one file.
    giveWorkstation([path](ZuvHelpWorkstation& w) { w.pickRtf = [path](QWidget*, bool) { return path; }; });
    QTest::mouseClick(button(QStringLiteral("Sačuvaj")), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    // An outside reader sees the text of the exported file.
    if (!QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty())
        EXPECT_TRUE(runTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), path}).contains(u"Napomena 1"));

    // Change the document, then import the file back: "Da" replaces the content.
    editor->body()->setFocus();
    typeText(editor->body(), QStringLiteral("izmena "));
    // The import has to replace a document that differs from the file; otherwise it could do
    // nothing and still pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    QTest::mouseClick(button(QStringLiteral("Učitaj")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Da")) != nullptr; }, 5000));
    QTest::mouseClick(button(QStringLiteral("Da")), Qt::LeftButton);
    // Equal deltas mean that nothing was lost or added on the way through RTF: the letter č, the
    // heading and the page break are all as loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta() == loaded; }, 5000))
        << editor->controller()->delta().plainText().toStdString();
    editor->controller()->document()->undo();
    // The undo brings the typed word back, so the whole replacement was one entry in the history.
    // The next import starts from this changed text again.
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"izmena ")) << "the import is one undo step";

    // The office suite opens the exported file, and its own RTF of it imports back, its page
    // break (a paragraph property there) one again here.
    if (!QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        QProcess office;
        // The suite gets a user profile inside the temporary folder, so it neither reads nor
        // changes the profile of whoever runs the test.
        office.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("rtf"),
                                                 QStringLiteral("--outdir"), dir.filePath(QStringLiteral("office")), path});
        // Two minutes, since the first start with an empty profile takes long.
        ASSERT_TRUE(office.waitForFinished(120000));
        const QString resaved = dir.filePath(QStringLiteral("office/Napomene.rtf"));
        ASSERT_TRUE(QFileInfo::exists(resaved)) << office.readAllStandardError().toStdString();
        giveWorkstation([resaved](ZuvHelpWorkstation& w) { w.pickRtf = [resaved](QWidget*, bool) { return resaved; }; });
        QTest::mouseClick(button(QStringLiteral("Učitaj")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Da")) != nullptr; }, 5000));
        QTest::mouseClick(button(QStringLiteral("Da")), Qt::LeftButton);
        // The suite writes its own formatting, so the result need not be equal to what was loaded.
        // The typed word being gone is the sign that the import went through.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->controller()->delta().plainText().startsWith(u"izmena "); }, 5000));
        const QString text = editor->controller()->delta().plainText();
        EXPECT_TRUE(text.contains(u"Napomena 1 č")) << text.toStdString();
        EXPECT_TRUE(text.contains(u"\nA\n") && text.contains(u"B\n")) << text.toStdString();
        EXPECT_TRUE(editor->dirty());
        // The suite's way of writing the break has to be read as the same break, so there are two
        // sheets again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->pageStarts().size() == 2; }, 5000)) << editor->pageLabel().toStdString();
        EXPECT_TRUE(text.mid(editor->pageStarts()[1]).contains(u"B")) << "B on the second sheet";
    }
}

// The action can be held at any step by a counter, so the test can look at the progress while it
// stands still. The first run is cancelled, the second goes to its end, and the document may
// change only in the second.
TEST_F(ZuvAttachmentEditorTest, ADocumentActionRunsUnderItsProgressAndPrekiniLeavesTheDocumentAsItWas)
{
    // An action in steps: each step waits until the test lets it go on.
    int allowed = 0;
    int runs = 0;
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), zuvParseDocJson(R"([{"insert":"Napomena uz AOP [1001]\n"}])").list());
    settings.paged = true;
    settings.rtfFile = true;
    settings.processLabel = QStringLiteral("Izračunaj AOP oznake");
    // The function uses the test's own counters by reference, so they have to live until the
    // editor is done with it.
    settings.processDocument = [&](ZuvDocList delta, ZuvDocumentProcessing* progress) -> QCoro::Task<ZuvDocList> {
        ++runs;
        QCoro::Task<> first = progress->update(QStringLiteral("Priprema AOP podataka i tabela…"));
        co_await std::move(first);
        for (int step = 1; step <= 2; ++step) {
            // A short timer is awaited in a loop, which gives the event loop its turn. A plain
            // loop would freeze the dialog that the test wants to click.
            while (allowed < step) {
                QTimer wait;
                wait.setSingleShot(true);
                wait.start(10);
                co_await wait;
            }
            // Each update is also a place where a cancelled run can stop. The numbers are the step
            // and the total, which the bar shows as 1 of 2.
            QCoro::Task<> next = progress->update(QStringLiteral("Obrada teksta i ćelija tabela…"), step, 2);
            co_await std::move(next);
        }
        // Whatever the work did to its copy reaches the document only at the end.
        delta[0] = ZuvHelpDocument::operation(QStringLiteral("Napomena uz AOP 12.345,00\n"));
        co_return delta;
    };
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    const ZuvDelta loaded = editor->controller()->delta();
    // An empty text doubles as the sign that no progress dialog is on the screen; the waits below
    // rely on that.
    const auto message = [] {
        auto* label = visible<QLabel>(QStringLiteral("zuvDocumentProcessingMessage"));
        return label ? label->text() : QString();
    };

    // "Prekini" says so, waits for the next step and closes without a word, the document unchanged.
    QTest::mouseClick(button(QStringLiteral("Izračunaj AOP oznake")), Qt::LeftButton);
    // At this message the action is held before its first step, so everything up to the next
    // change of the counter happens while it stands still.
    ASSERT_TRUE(QTest::qWaitFor([&] { return message() == u"Priprema AOP podataka i tabela…"; }, 5000)) << message().toStdString();
    bool note = false;
    for (QLabel* label : visible<QWidget>(QStringLiteral("zuvDocumentProcessingDialog"))->findChildren<QLabel*>())
        note = note || label->text() == u"Pri prekidu sadržaj dokumenta ostaje nepromenjen.";
    EXPECT_TRUE(note);
    EXPECT_FALSE(editor->actionButton()->isEnabled()) << "busy while the action runs";
    QTest::keyClick(visible<QWidget>(QStringLiteral("zuvDocumentProcessingDialog")), Qt::Key_Escape);
    EXPECT_FALSE(message().isEmpty()) << "Esc does not close the progress";
    shoot(editor->window(), "document_action_progress");
    QTest::mouseClick(button(QStringLiteral("Prekini")), Qt::LeftButton);
    // Cancelling is a request. The message changes at once and the button is disabled, but the
    // dialog stays, since the action is still inside its step.
    EXPECT_EQ(message(), QStringLiteral("Prekid obrade…"));
    EXPECT_FALSE(button(QStringLiteral("Prekini"))->isEnabled());
    // Lets the action go on to its next update, where the request takes effect.
    allowed = 1;
    // The dialog must be gone and the button usable again. With just the first, a new run could be
    // started too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return message().isEmpty() && editor->actionButton()->isEnabled(); }, 10000));
    EXPECT_EQ(editor->controller()->delta(), loaded);
    EXPECT_FALSE(editor->dirty());
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();

    // A run to its end shows its steps on the bar and replaces the document, which is then changed.
    allowed = 0;
    QTest::mouseClick(button(QStringLiteral("Izračunaj AOP oznake")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message().isEmpty(); }, 5000));
    allowed = 1;
    auto* bar = visible<QProgressBar>(QStringLiteral("zuvDocumentProcessingBar"));
    ASSERT_NE(bar, nullptr);
    // With one step allowed the bar stands at 1 of 2 and waits there, so the state is sure to be
    // seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 2 && bar->value() == 1; }, 5000));
    allowed = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return message().isEmpty() && editor->actionButton()->isEnabled(); }, 10000));
    EXPECT_EQ(editor->controller()->delta().plainText(), QStringLiteral("Napomena uz AOP 12.345,00\n"));
    EXPECT_TRUE(editor->dirty());
    // The cancelled run counts too, and each click started the action once.
    EXPECT_EQ(runs, 2);
}

TEST_F(ZuvAttachmentEditorTest, AKeyTypedJustBeforeEscOrASaveAnsweredAtOnceCountsAsTheChangeItIs)
{
    // A server that has answered by the time the editor looks: the save ends without a turn of the
    // event loop, before the report of the key typed just before it.
    auto stored = std::make_shared<QStringList>();
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), zuvParseDocJson(R"([{"insert":"Napomena\n"}])").list());
    // Nothing in this coroutine suspends, so the save is over before the key that started it has
    // been fully handled. Each document it is given is kept as text for the checks.
    settings.source.save = [stored](ZuvDocValue document, std::optional<QString>) -> QCoro::Task<ZuvHelpRepository::Saved> {
        stored->append(QString::fromUtf8(zuvDocJson(document)));
        // The first field is a new number for each save, taken from how many were stored so far.
        ZuvHelpRepository::Saved saved{QString::number(stored->size()), QString(), QJsonObject()};
        co_return saved;
    };
    settings.paged = true;
    m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(editor->dirty());
    QTextEdit* body = editor->body();
    body->setFocus();

    // Esc right after a key asks before the key's text is lost; "Odustani" keeps the editor open.
    QTest::keyClick(body, Qt::Key_X);
    QTest::keyClick(body, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Odustani")) != nullptr; }, 5000)) << "closed without a question";
    EXPECT_NE(visible<ZuvHelpEditor>(), nullptr);
    QTest::mouseClick(button(QStringLiteral("Odustani")), Qt::LeftButton);
    // The question must be gone before the next keys, which would otherwise not reach the body.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Odustani")) == nullptr; }, 5000));
    EXPECT_TRUE(editor->dirty());

    // Ctrl+S right after a key stores it, and the saved document stays unchanged.
    body->setFocus();
    // The caret is still behind the "x", so the "y" comes next to it and the stored text begins
    // with "xyNapomena".
    QTest::keyClick(body, Qt::Key_Y);
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored->size() == 1 && !editor->saving(); }, 5000));
    EXPECT_TRUE(stored->front().contains(u"xyNapomena")) << stored->front().toStdString();
    // Whatever the edits left queued arrives now.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(editor->dirty()) << "the saved document counts as changed";
    QTest::keyClick(body, Qt::Key_Escape);
    // The task being ready means that the editor has closed. A question would have kept it
    // waiting, and the wait would have run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_editing->isReady(); }, 5000)) << "closing a saved document asks";
    EXPECT_EQ(button(QStringLiteral("Odustani")), nullptr);
    // Closing stored nothing more: the one entry is from Ctrl+S.
    EXPECT_EQ(stored->size(), 1);
}

// Ctrl+S that stored the topic says so in green; the next key takes the line away, and a save the
// server turns down shows its reason and no such line.
TEST_F(ZuvAttachmentEditorTest, ASaveThatWentThroughSaysSoUntilTheNextChange)
{
    // Shared with the save function, which looks at it on each call, so one editor can be given a
    // good save first and a refused one later.
    auto refuse = std::make_shared<bool>(false);
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), zuvParseDocJson(R"([{"insert":"Napomena\n"}])").list());
    settings.source.save = [refuse](ZuvDocValue, std::optional<QString>) -> QCoro::Task<ZuvHelpRepository::Saved> {
        if (*refuse)
            throw AppError(QStringLiteral("Tema je u međuvremenu promenjena."));
        ZuvHelpRepository::Saved saved{QStringLiteral("r2"), QString(), QJsonObject()};
        co_return saved;
    };
    m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    EXPECT_TRUE(editor->savedNote().isEmpty());
    QTest::keyClick(body, Qt::Key_X);
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    // The note appears only with a save that went through. The warning is printed if the wait
    // fails, since it would give the reason.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving() && !editor->savedNote().isEmpty(); }, 5000)) << editor->warning().toStdString();
    EXPECT_EQ(editor->savedNote(), QStringLiteral("Tema je sačuvana."));
    EXPECT_TRUE(editor->warning().isEmpty());
    shoot(editor, "help_editor_saved");

    QTest::keyClick(body, Qt::Key_Y);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    // The note is about the text as it was stored, so it has to go as soon as the text differs
    // from that.
    EXPECT_TRUE(editor->savedNote().isEmpty()) << "the line outlived the change";

    *refuse = true;
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    // The warning was empty up to here, so a text in it can come only from this save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving() && !editor->warning().isEmpty(); }, 5000));
    EXPECT_EQ(editor->warning(), QStringLiteral("Tema je u međuvremenu promenjena."));
    EXPECT_TRUE(editor->savedNote().isEmpty());
    // The change is still counted as unsaved after the refusal, so leaving the editor would ask
    // about it.
    EXPECT_TRUE(editor->dirty());
}

TEST_F(ZuvAttachmentEditorTest, PageDownAndPageUpTurnTheSheetsByTheViewLess24AndLeaveTheCaret)
{
    auto answer = std::make_shared<std::optional<std::optional<QByteArray>>>();
    QCoro::Task<> running = attach(&m_host, question(), answer);
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    body->setFocus();
    // 120 numbered lines fill more sheets than the test turns.
    for (int i = 0; i < 120; ++i)
        body->textCursor().insertText(QStringLiteral("Red %1 napomene uz račun\n").arg(i));
    body->moveCursor(QTextCursor::Start);
    const int caret = body->textCursor().position();
    QScrollBar* bar = body->verticalScrollBar();
    // The range has to be larger than two full views; otherwise the second Page Down would stop at
    // the end and not after a whole step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 2 * body->viewport()->height(); }, 5000));
    bar->setValue(0);
    // 24 pixels of the old view stay visible after each turn. A view of 700 moves by 676, then to
    // 1352, and Page Up goes back to 676.
    const int step = body->viewport()->height() - 24;
    QTest::keyClick(body, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), step);
    QTest::keyClick(body, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 2 * step);
    QTest::keyClick(body, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), step);
    // The keys move the view alone. Qt's own handling would have taken the caret along.
    EXPECT_EQ(body->textCursor().position(), caret) << "the caret stays where it was";
    // Five pixels before the end a full step does not fit, so the bar stops at its maximum.
    bar->setValue(bar->maximum() - 5);
    QTest::keyClick(body, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->maximum()) << "never past the end";
}

TEST_F(ZuvAttachmentEditorTest, HeadingsShowTheirSizeAndListParagraphsTheirNumbersWhileTheDeltaStaysExact)
{
    // Headings and lists are attributes of the newline that ends a paragraph, not of its words.
    // Two numbered paragraphs in a row check that the numbering goes on.
    const QByteArray stored = R"([{"insert":"Koraci"},{"insert":"\n","attributes":{"header":2}},)"
                              R"({"insert":"Prvi"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                              R"({"insert":"Drugi"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                              R"({"insert":"Napomena"},{"insert":"\n","attributes":{"list":"bullet"}},)"
                              R"({"insert":"Kraj\n"}])";
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno"));
    settings.source.open = opening(QStringLiteral("Robno"), zuvParseDocJson(stored).list());
    QCoro::Task<bool> editing = showZuvHelpEditor(&m_host, std::move(settings));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QTextDocument* document = editor->controller()->document();
    QTextCursor heading(document->findBlockByNumber(0));
    // A cursor reports the format of the character before it, so it is moved one step into the
    // heading's text.
    heading.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(heading.charFormat().fontPointSize(), 16) << "a second-level heading";
    QTextCursor step(document->findBlockByNumber(1));
    step.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(step.charFormat().fontPointSize(), 12);
    // The sizes and markers seen in the document must not find their way into the delta. Both
    // sides are written by the same function, so spacing in the text above plays no part.
    EXPECT_EQ(zuvDocJson(ZuvDocValue(editor->controller()->delta().toDocument())), zuvDocJson(zuvParseDocJson(stored)))
        << "what is shown is not stored";
    EXPECT_FALSE(editor->dirty());
    // The markers stand in the indent before each list paragraph: ink there, none before "Kraj".
    QTextEdit* body = editor->body();
    const QImage shown = body->viewport()->grab().toImage();
    // Counts dark pixels in a strip up to 30 wide that ends 2 before the paragraph's first letter.
    // With text at 60 the strip runs from 28 to 57. The scroll position is taken off, and the
    // limits keep the strip inside the picture.
    const auto inkBefore = [&](int blockNumber) {
        const QTextBlock block = document->findBlockByNumber(blockNumber);
        const QRectF box = document->documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineAt(0);
        const int y0 = int(box.top() + line.y()) - body->verticalScrollBar()->value();
        const int x1 = int(box.left() + line.x()) - 2;
        int dark = 0;
        for (int y = std::max(0, y0); y < std::min(shown.height(), y0 + int(line.height())); ++y)
            for (int x = std::max(0, x1 - 30); x < x1; ++x)
                dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
        return dark;
    };
    EXPECT_GT(inkBefore(1), 0) << "1.";
    EXPECT_GT(inkBefore(2), 0) << "2.";
    EXPECT_GT(inkBefore(3), 0) << "•";
    // The plain paragraph is the counter-check: if the strip touched the text or a frame, it would
    // show ink here too.
    EXPECT_EQ(inkBefore(4), 0) << "a plain paragraph has none";
    shoot(editor, "help_editor_headings_lists");
}

TEST_F(ZuvAttachmentEditorTest, WhileATopicLoadsItsPlaceShowsTheIndicatorAndAFailedLoadSaysTemaNijeUcitana)
{
    auto released = std::make_shared<bool>(false);
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno"));
    settings.source.open = [released](ZuvHelpTopic) -> QCoro::Task<ZuvHelpRepository::Opened> {
        // The load is held by asking for the flag every 10 milliseconds, which leaves the event
        // loop running so that the indicator can turn.
        while (!*released) {
            QCoro::Task<> waiting = QCoro::sleepFor(std::chrono::milliseconds(10));
            co_await std::move(waiting);
        }
        // Once released, the load ends in an error and not in a document, so one call shows both
        // the waiting and the failed state.
        throw AppError(QStringLiteral("Server nije dostupan."));
    };
    m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = nullptr;
    // The test needs the editor while it is still loading, so the wait ends at loading() being
    // true and not at its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = visible<ZuvHelpEditor>()) && editor->loading(); }, 10000));
    // A busy circle in the middle of the room the body will fill, not a thin bar.
    auto* circle = visible<ZuvBusyIndicator>(QStringLiteral("zuvHelpEditorLoading"));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->shape(), ZuvBusyIndicator::Shape::Circle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return circle->isAnimating(); }, 5000));
    EXPECT_FALSE(editor->body()->isVisible()) << "the indicator fills the body's place";
    // The circle may sit inside other widgets, so its corner is converted to the editor's
    // coordinates before it is measured.
    const QRect area(circle->mapTo(editor, QPoint(0, 0)), circle->size());
    // Centred to within a tenth of the width on either side. The next check asks that it begins
    // below the top fifth, where a strip under the toolbar would be.
    EXPECT_NEAR(area.center().x(), editor->width() / 2, editor->width() / 10);
    EXPECT_GT(area.top(), editor->height() / 5) << "in the body's middle, not a strip at its top";
    shoot(editor, "help_editor_loading");
    *released = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->loading(); }, 10000));
    QLabel* note = visible<QLabel>(QStringLiteral("zuvHelpEditorNotLoaded"));
    ASSERT_NE(note, nullptr);
    // The place of the body tells that there is no topic, while the warning line gives the reason
    // from the error. The two are separate texts.
    EXPECT_EQ(note->text(), QStringLiteral("Tema nije učitana."));
    EXPECT_FALSE(visible<ZuvBusyIndicator>(QStringLiteral("zuvHelpEditorLoading")));
    EXPECT_FALSE(editor->body()->isVisible());
    EXPECT_EQ(editor->warning(), QStringLiteral("Server nije dostupan."));
    // A failed load can be tried again from here without leaving the editor.
    EXPECT_TRUE(button(QStringLiteral("Ponovo učitaj"))->isEnabled());
    QCoro::Task<void> closing = editor->close();
    Q_UNUSED(closing);
}

// A topic stored without a title of its own opens with the name it is listed under, and Ctrl+S
// saves it without asking for the name again.
TEST_F(ZuvAttachmentEditorTest, AnExistingTopicWithoutAStoredTitleOpensUnderItsNameAndSaves)
{
    // Empty until something was saved, then the document as it was handed over. It is shared
    // because the save function runs later than this line.
    auto saved = std::make_shared<std::optional<ZuvDocValue>>();
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("module:F"), QStringLiteral("Finansijsko"));
    settings.source.open = [](ZuvHelpTopic) -> QCoro::Task<ZuvHelpRepository::Opened> {
        ZuvDocMap document;
        // The document has its text and no title at all, which is not the same as an empty title.
        document.set(QStringLiteral("delta"), ZuvDocValue(ZuvDocList{ZuvHelpDocument::operation(QStringLiteral("Finansijsko vodi naloge.\n"))}));
        co_return ZuvHelpRepository::Opened{ZuvDocValue(std::move(document)), std::nullopt};
    };
    // With onSave the document goes to this function, so the settings need no save in their
    // source.
    settings.onSave = [saved](ZuvDocValue document) -> QCoro::Task<void> {
        *saved = std::move(document);
        co_return;
    };
    std::optional<QCoro::Task<bool>> editing;
    editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    auto* title = visible<QLineEdit>(QStringLiteral("zuvHelpEditorTitle"));
    ASSERT_NE(title, nullptr);
    // The field is filled from the topic's name when the document brings none.
    EXPECT_EQ(title->text(), QStringLiteral("Finansijsko"));
    editor->body()->setFocus();
    QTest::keyClick(editor->body(), Qt::Key_S, Qt::ControlModifier);
    // Either outcome ends the wait. A refused save then fails on the next line with its own text,
    // and not after five seconds without a reason.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved->has_value() || !editor->warning().isEmpty(); }, 5000));
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    ASSERT_TRUE(saved->has_value());
    // The name shown in the field is written into the document as its title, so the stored topic
    // now has one of its own.
    const ZuvDocValue* stored = (**saved).map().find(QStringLiteral("title"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->textForm(), QStringLiteral("Finansijsko"));
}

} // namespace zuv::help_editor_test
