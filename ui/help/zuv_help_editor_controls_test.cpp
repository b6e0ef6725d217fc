// The help editor's controls as the user meets them: its popup menus, the buttons of its rows and
// their pictures, the marks of a dragged table, the heading drag and the replace dialog.

#include "ui/help/zuv_help_editor_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/widgets/zuv_icon.h"

#include <QMenu>
#include <QTableWidget>
#include <QJsonObject>
#include <QTimer>
#include <QWidgetAction>

namespace zuv::help_editor_test {

namespace {

// What one popup showed: its width, the shortest entry, the dividers' height and the labels.
struct Shown
{
    int width = 0;
    int shortestEntry = 1000;
    int widestSideRoom = 0;
    QList<int> dividers;
    QStringList labels;
    QPoint at;
    bool seen = false;
};

// Looks at the next popup named `name` as soon as it is on screen, then runs `then` on it (which
// may trigger an entry) or closes it.
void inspectPopupSoon(const QString& name, Shown* shown, std::function<void(QMenu*)> then = {})
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, shown, then] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != name || !menu->isVisible() || menu->width() == 0)
            return;
        timer->stop();
        timer->deleteLater();
        shown->seen = true;
        menu->grab().save(screenshots() + u'/' + name + QStringLiteral(".png"));
        shown->width = menu->width();
        shown->at = menu->pos();
        for (QAction* action : menu->actions()) {
            const QRect box = menu->actionGeometry(action);
            if (action->isSeparator()) {
                shown->dividers << box.height();
                continue;
            }
            shown->labels << action->text();
            shown->shortestEntry = std::min(shown->shortestEntry, box.height());
        }
        if (then)
            then(menu);
        else
            menu->close();
    });
    timer->start();
}

// A help topic of one line, outside the sheets.
ZuvHelpEditorSettings plainTopic()
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno"));
    settings.source.open = opening(QStringLiteral("Robno"), zuvParseDocJson(R"([{"insert":"Tekst\n"}])").list());
    return settings;
}

// Two rows of two columns, two thirds of the text width: room for text beside it.
ZuvHelpTable twoThirdsWide()
{
    ZuvHelpTable table = ZuvHelpTable::empty(2, 2);
    table.widths = {3000.0, 3000.0};
    return table;
}

// Chooses the entry labelled `label`, in the menu or any of its submenus.
void choose(QMenu* menu, const QString& label)
{
    const QList<QAction*> entries = menu->findChildren<QAction*>();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](QAction* a) { return a->text() == label && !a->menu(); });
    menu->close();
    if (found != entries.end())
        (*found)->trigger();
}

} // namespace

// Every popup of the editor is at least 240 wide with entries 24 high or more and a divider 9
// high, and a side text's menu names its edit items in Serbian as the document's does.
TEST_F(ZuvAttachmentEditorTest, ThePopupMenusAreCompactAtLeast240WideAndNameTheirItemsInSerbian)
{
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoThirdsWide(), editor);
    ASSERT_NE(grid, nullptr);

    Shown tableMenu;
    inspectPopupSoon(QStringLiteral("zuvHelpTableMenu"), &tableMenu,
                     [](QMenu* menu) { choose(menu, QStringLiteral("Tekst levo od tabele")); });
    emit grid->customContextMenuRequested(QPoint(10, 10));
    ASSERT_TRUE(tableMenu.seen);
    EXPECT_GE(tableMenu.width, 240);
    EXPECT_GE(tableMenu.shortestEntry, 24);
    EXPECT_EQ(tableMenu.dividers, QList<int>{9});

    QPlainTextEdit* left = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto* field : editor->findChildren<QPlainTextEdit*>())
            if (field->isVisible() && field->objectName().startsWith(u"help-table-text:left:"))
                left = field;
        return left != nullptr;
    }, 5000));
    left->setFocus();
    QTest::keyClicks(left, QStringLiteral("ab"));
    Shown fieldMenu;
    inspectPopupSoon(QStringLiteral("zuvHelpFieldSymbolMenu"), &fieldMenu);
    emit left->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(fieldMenu.seen);
    EXPECT_GE(fieldMenu.width, 240);
    EXPECT_GE(fieldMenu.shortestEntry, 24);
    for (const QString& label : {QStringLiteral("Iseci"), QStringLiteral("Kopiraj"), QStringLiteral("Nalepi"),
                                 QStringLiteral("Izaberi sve"), QStringLiteral("Obriši"), QStringLiteral("Spec. simboli")})
        EXPECT_TRUE(fieldMenu.labels.contains(label)) << label.toStdString() << " in " << fieldMenu.labels.join(u'|').toStdString();
    for (const QString& label : fieldMenu.labels)
        for (const char* own : {"Cu&t", "&Copy", "&Paste", "Delete", "Select All"})
            EXPECT_FALSE(label.startsWith(QLatin1String(own))) << "the platform's own label: " << label.toStdString();

    editor->endTable();
    Shown documentMenu;
    inspectPopupSoon(QStringLiteral("zuvHelpSymbolMenu"), &documentMenu);
    emit editor->body()->customContextMenuRequested(QPoint(20, 20));
    ASSERT_TRUE(documentMenu.seen);
    EXPECT_GE(documentMenu.width, 240);
    EXPECT_GE(documentMenu.shortestEntry, 24);
    EXPECT_EQ(documentMenu.dividers, QList<int>{9});
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

namespace {

bool showsIcon(const QAbstractButton* button, ZuvIcon glyph)
{
    const QImage shown = button->icon().pixmap(QSize(16, 16)).toImage();
    return !button->icon().isNull() && shown == zuvIcon(glyph).pixmap(QSize(16, 16)).toImage();
}

QAbstractButton* shownButton(QWidget* inside, const QString& text)
{
    for (auto* button : inside->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// The AOP notes' buttons carry their pictures: a folder on "Učitaj", a disk on "Sačuvaj", a bin
// on "Obriši stranicu", a page break on "Umetni stranicu", a table on "Tabela"; the document's
// action stands in the middle of the row of the two file buttons.
TEST_F(ZuvAttachmentEditorTest, TheEditorsButtonsCarryTheirIconsAndTheActionStandsMidRow)
{
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), zuvParseDocJson(R"([{"insert":"Napomena\n"}])").list());
    settings.paged = true;
    settings.rtfFile = true;
    settings.processLabel = QStringLiteral("Izračunaj AOP oznake");
    settings.processDocument = [](ZuvDocList delta, ZuvDocumentProcessing*) -> QCoro::Task<ZuvDocList> { co_return delta; };
    m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    const std::vector<std::pair<QString, ZuvIcon>> cases{{QStringLiteral("Učitaj"), ZuvIcon::Folder},
                                                         {QStringLiteral("Sačuvaj"), ZuvIcon::Save},
                                                         {QStringLiteral("Tabela"), ZuvIcon::Table},
                                                         {QStringLiteral("Obriši stranicu"), ZuvIcon::Delete},
                                                         {QStringLiteral("Umetni stranicu"), ZuvIcon::InsertPageBreak}};
    for (const auto& [text, glyph] : cases) {
        SCOPED_TRACE(text.toStdString());
        QAbstractButton* button = shownButton(editor, text);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(showsIcon(button, glyph));
    }
    QAbstractButton* load = shownButton(editor, QStringLiteral("Učitaj"));
    QAbstractButton* action = shownButton(editor, QStringLiteral("Izračunaj AOP oznake"));
    ASSERT_NE(action, nullptr);
    const QRect loadBox(load->mapTo(editor, QPoint(0, 0)), load->size());
    const QRect actionBox(action->mapTo(editor, QPoint(0, 0)), action->size());
    EXPECT_EQ(actionBox.center().y(), loadBox.center().y()) << "one row";
    EXPECT_NEAR(actionBox.center().x(), editor->width() / 2, editor->width() / 8) << "in the middle";
    shoot(editor, "help_editor_file_row");
}

// Outside the RTF files the picture button shows its picture beside "Umetni sliku"; a symbol
// chosen from the body's menu comes back in the recent row as a 28 × 28 button showing it 20
// pixels high, named in its tooltip.
TEST_F(ZuvAttachmentEditorTest, UmetniSlikuShowsAPictureAndARecentSymbolShowsAt20)
{
    m_editing.emplace(showZuvHelpEditor(&m_host, plainTopic()));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QAbstractButton* picture = shownButton(editor, QStringLiteral("Umetni sliku"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(showsIcon(picture, ZuvIcon::Photo));
    EXPECT_TRUE(showsIcon(shownButton(editor, QStringLiteral("Tabela")), ZuvIcon::Table));

    chooseSymbolSoon(QStringLiteral("★"));
    emit editor->body()->customContextMenuRequested(QPoint(20, 20));
    QToolButton* recent = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        recent = editor->findChild<QToolButton*>(QStringLiteral("help-recent-symbol:★"));
        return recent && recent->isVisible();
    }, 5000));
    EXPECT_EQ(recent->size(), QSize(28, 28));
    EXPECT_EQ(recent->font().pixelSize(), 20);
    EXPECT_EQ(recent->toolTip(), QStringLiteral("Zvezda"));
    shoot(editor, "help_editor_recent_symbol");
}

// In a narrow window the row of the picture, table and recent symbols wraps: eight recent symbols
// go onto a line of their own at the right instead of widening the editor past its window.
TEST_F(ZuvAttachmentEditorTest, EightRecentSymbolsWrapInANarrowWindow)
{
    m_host.resize(560, 1000);
    m_editing.emplace(showZuvHelpEditor(&m_host, plainTopic()));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    editor->body()->setFocus();
    const QStringList symbols{QStringLiteral("✓"), QStringLiteral("✔"), QStringLiteral("✗"), QStringLiteral("✖"),
                              QStringLiteral("☑"), QStringLiteral("☒"), QStringLiteral("⚠"), QStringLiteral("★")};
    for (const QString& symbol : symbols)
        editor->insertSymbol(symbol);
    QAbstractButton* picture = shownButton(editor, QStringLiteral("Umetni sliku"));
    ASSERT_NE(picture, nullptr);
    const auto inside = [editor](const QWidget* w) { return w && w->isVisible() && editor->rect().contains(QRect(w->mapTo(editor, QPoint(0, 0)), w->size())); };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QString& symbol : symbols)
            if (!inside(editor->findChild<QToolButton*>(QStringLiteral("help-recent-symbol:") + symbol)))
                return false;
        return inside(picture) && editor->window()->width() <= m_host.width();
    }, 5000)) << editor->width() << " in " << m_host.width();
    QLabel* label = nullptr;
    for (QLabel* l : editor->findChildren<QLabel*>())
        if (l->text() == u"Simboli:" && l->isVisible())
            label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->width(), label->sizeHint().width()) << "\"Simboli:\" whole";
    EXPECT_TRUE(inside(label));
    const QWidget* first = editor->findChild<QToolButton*>(QStringLiteral("help-recent-symbol:") + symbols.last());
    EXPECT_GT(first->mapTo(editor, QPoint(0, 0)).y(), picture->mapTo(editor, QPoint(0, picture->height())).y())
        << "the symbols on a line below the picture's";
    shoot(editor, "help_editor_recent_symbols_narrow");
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

// While a table is dragged by its handle a 20-pixel move mark hangs from the pointer; the drop
// takes it away.
TEST_F(ZuvAttachmentEditorTest, ADraggedTableShowsAMoveMarkAtThePointer)
{
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoThirdsWide(), editor);
    ASSERT_NE(grid, nullptr);
    auto* handle = grid->findChild<QLabel*>(QStringLiteral("help-table-move"));
    ASSERT_NE(handle, nullptr);
    auto mark = [&]() -> QLabel* {
        auto* shown = handle->window()->findChild<QLabel*>(QStringLiteral("help-table-drag"));
        return shown && shown->isVisible() ? shown : nullptr;
    };
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(mark(), nullptr);
    QTest::mouseMove(handle, QPoint(48, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark() != nullptr; }, 5000));
    EXPECT_EQ(mark()->size(), QSize(20, 20));
    EXPECT_EQ(mark()->mapToGlobal(QPoint(0, 0)), handle->mapToGlobal(QPoint(48, 30)));
    shoot(editor, "help_table_dragged");
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(48, 30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mark() == nullptr; }, 5000));
}

// Each row's arrow, left of it, shows an 18-pixel arrow.
TEST_F(ZuvAttachmentEditorTest, ARowsArrowIsEighteenPixels)
{
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoThirdsWide(), editor);
    ASSERT_NE(grid, nullptr);
    QToolButton* arrow = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        arrow = editor->findChild<QToolButton*>(QStringLiteral("help-row-select:1"));
        return arrow && arrow->isVisible();
    }, 5000));
    EXPECT_EQ(arrow->iconSize(), QSize(18, 18));
    EXPECT_EQ(arrow->width(), 20);
    EXPECT_EQ(arrow->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

// "Spec. simboli" shows each symbol 17 pixels high in a cell 28 wide before its name; the keys
// reach them: Right opens the submenu, Down moves, Enter puts the symbol in.
TEST_F(ZuvAttachmentEditorTest, TheSymbolsSubmenuShowsEachSymbolLargeAndTheKeysChooseOne)
{
    m_editing.emplace(showZuvHelpEditor(&m_host, plainTopic()));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    Shown documentMenu;
    QString glyphText;
    double glyphShare = 0;
    int glyphCell = 0;
    int entryHeight = 0;
    inspectPopupSoon(QStringLiteral("zuvHelpSymbolMenu"), &documentMenu, [&](QMenu* menu) {
        QMenu* symbols = menu->findChild<QMenu*>(QStringLiteral("zuvHelpSymbols"));
        while (menu->activeAction() != symbols->menuAction())
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Right);
        if (!QTest::qWaitFor([&] { return symbols->isVisible() && symbols->activeAction(); }, 5000)) {
            menu->close();
            return;
        }
        QWidget* first = static_cast<QWidgetAction*>(symbols->activeAction())->defaultWidget();
        const QList<QLabel*> labels = first->findChildren<QLabel*>();
        glyphText = labels.value(0)->text();
        glyphShare = labels.value(0)->font().pointSizeF() / labels.value(1)->font().pointSizeF();
        glyphCell = labels.value(0)->width();
        entryHeight = first->height();
        QTest::keyClick(symbols, Qt::Key_Down);
        symbols->grab().save(screenshots() + QStringLiteral("/help_symbols_submenu.png"));
        QTest::keyClick(symbols, Qt::Key_Return);
    });
    emit editor->body()->customContextMenuRequested(QPoint(20, 20));
    ASSERT_TRUE(documentMenu.seen);
    EXPECT_EQ(glyphText, QStringLiteral("✓"));
    // The symbol at 17 where its name beside it is 14.
    EXPECT_NEAR(glyphShare, 17.0 / 14.0, 0.01);
    EXPECT_EQ(glyphCell, 28);
    EXPECT_GE(entryHeight, 24);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->controller()->delta().plainText().contains(u'✔'); }, 5000))
        << editor->controller()->delta().plainText().toStdString();
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

// The formatting row's nine groups stand apart: a divider between undo/redo and the font, and
// one between every two groups after it.
TEST_F(ZuvAttachmentEditorTest, TheFormattingRowsGroupsAreSeparatedByDividers)
{
    m_editing.emplace(showZuvHelpEditor(&m_host, plainTopic()));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    std::vector<QFrame*> dividers;
    for (QFrame* frame : editor->findChildren<QFrame*>())
        if (frame->isVisible() && frame->frameShape() == QFrame::VLine && frame->objectName() == u"zuvHelpToolbarDivider")
            dividers.push_back(frame);
    ASSERT_EQ(dividers.size(), 8u);
    auto xOf = [&](QWidget* w) { return w->mapTo(editor, QPoint(0, 0)).x(); };
    QAbstractButton* redo = toolButton(QStringLiteral("Ponovi"));
    QWidget* font = editor->findChild<QWidget*>(QStringLiteral("zuvHelpEditorFont"));
    ASSERT_TRUE(redo && font);
    EXPECT_TRUE(std::any_of(dividers.begin(), dividers.end(), [&](QFrame* d) { return xOf(d) > xOf(redo) && xOf(d) < xOf(font); }))
        << "between redo and the font";
    for (QFrame* d : dividers)
        EXPECT_GT(d->height(), 10);
    shoot(editor, "help_editor_toolbar_groups");
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

// Dragging the editor's heading moves the dialog it stands in, under the move cursor.
TEST_F(ZuvAttachmentEditorTest, DraggingTheHeadingMovesTheDialog)
{
    QPointF moved;
    auto* scope = new ZuvDialogScope(&m_host);
    scope->move = [&moved](const QPointF& delta) { moved += delta; };
    m_editing.emplace(showZuvHelpEditor(&m_host, plainTopic()));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    auto* heading = editor->findChild<QLabel*>(QStringLiteral("zuvHelpEditorHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->cursor().shape(), Qt::SizeAllCursor);
    QTest::mousePress(heading, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(heading, QPoint(45, 25));
    QTest::mouseRelease(heading, Qt::LeftButton, {}, QPoint(45, 25));
    EXPECT_EQ(moved, QPointF(40, 20));
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

// Replacing in a read-only document: "Zameni sa" and the two replace buttons are off and the
// line "Dokument je samo za čitanje." stays, whatever a search reports beside it.
TEST_F(ZuvAttachmentEditorTest, AReadOnlyDocumentsReplaceDialogSaysSoAndStillFinds)
{
    ZuvHelpEditorSettings settings = plainTopic();
    settings.readOnly = true;
    m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    editor->body()->setFocus();
    QTest::keyClick(editor->body(), Qt::Key_H, Qt::ControlModifier);
    QLineEdit* query = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (query = visible<QLineEdit>(QStringLiteral("help-find-query"))) != nullptr; }, 5000));
    QLineEdit* replacement = visible<QLineEdit>(QStringLiteral("help-find-replacement"));
    ASSERT_NE(replacement, nullptr);
    EXPECT_FALSE(replacement->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Zameni"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Zameni sve"))->isEnabled());
    EXPECT_TRUE(visibleText(QStringLiteral("Dokument je samo za čitanje.")));
    typeText(query, QStringLiteral("tekst"));
    QTest::keyClick(query, Qt::Key_Return);
    QLabel* status = visible<QLabel>(QStringLiteral("help-find-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Pronađeno: 1/1"));
    EXPECT_TRUE(visibleText(QStringLiteral("Dokument je samo za čitanje."))) << "the line stays beside the status";
    shoot(query, "help_replace_read_only");
    QTest::keyClick(query, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !visible<QLineEdit>(QStringLiteral("help-find-query")); }, 5000));
}

namespace {

// One line with "dokument" three times.
ZuvHelpEditorSettings threeHits()
{
    ZuvHelpEditorSettings settings = plainTopic();
    settings.source.open =
        opening(QStringLiteral("Robno"), zuvParseDocJson(R"([{"insert":"dokument jedan, dokument dva, dokument tri\n"}])").list());
    return settings;
}

// Ctrl+H in the body: the replace dialog's query field once it shows.
QLineEdit* openReplaceFromBody(ZuvHelpEditor* editor)
{
    editor->body()->setFocus();
    QTest::keyClick(editor->body(), Qt::Key_H, Qt::ControlModifier);
    QLineEdit* query = nullptr;
    const bool shown = test::waitForState([&] { return (query = visible<QLineEdit>(QStringLiteral("help-find-query"))) != nullptr; });
    return shown ? query : nullptr;
}

// A button of the dialog pressed as the user does it from the keyboard: once the dialog's own
// first focus has settled, the button focused, then Enter.
void pressByKeys(const QString& label)
{
    test::runQueuedWork();
    QAbstractButton* b = button(label);
    ASSERT_NE(b, nullptr) << label.toStdString();
    b->setFocus();
    test::runQueuedWork();
    ASSERT_TRUE(b->hasFocus()) << label.toStdString();
    QTest::keyClick(b, Qt::Key_Return);
}

// The three-hit topic with its replace dialog open.
class HelpFindDialog : public ZuvAttachmentEditorTest
{
protected:
    bool openReplace()
    {
        m_editing.emplace(showZuvHelpEditor(&m_host, threeHits()));
        editor = waitEditor();
        query = editor ? openReplaceFromBody(editor) : nullptr;
        status = visible<QLabel>(QStringLiteral("help-find-status"));
        return editor && query && status;
    }
    ZuvHelpEditor* editor = nullptr;
    QLineEdit* query = nullptr;
    QLabel* status = nullptr;
};

} // namespace

// A hit found from the button hands the keys back to the query, so Enter searches on; a search
// that finds nothing does the same. Each change of the query or of a choice empties the status,
// which then spoke of a search that no longer stands.
TEST_F(HelpFindDialog, FindGivesTheKeysBackToTheQueryAndAChangeEmptiesTheStatus)
{
    ASSERT_TRUE(openReplace());
    EXPECT_NE(visible<QLineEdit>(QStringLiteral("help-find-replacement")), nullptr);
    ASSERT_TRUE(test::waitForState([&] { return query->hasFocus(); })) << "the query has the keys when the dialog opens";
    EXPECT_EQ(status->text(), QString());
    typeText(query, QStringLiteral("dokument"));

    pressByKeys(QStringLiteral("Pronađi sledeće"));
    EXPECT_EQ(status->text(), QStringLiteral("Pronađeno: 1/3"));
    ASSERT_TRUE(test::waitForState([&] { return query->hasFocus(); })) << "the keys come back to the query";
    EXPECT_EQ(editor->body()->textCursor().selectedText(), QStringLiteral("dokument"));
    QTest::keyClick(query, Qt::Key_Return);
    EXPECT_EQ(status->text(), QStringLiteral("Pronađeno: 2/3"));

    const struct
    {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"a letter of the query", [&] { QTest::keyClick(query, Qt::Key_Backspace); }},
        {"Razlikuj velika i mala slova", [] { QTest::keyClick(button(QStringLiteral("Razlikuj velika i mala slova")), Qt::Key_Space); }},
        {"Nastavi od početka / kraja", [] { QTest::keyClick(button(QStringLiteral("Nastavi od početka / kraja dokumenta")), Qt::Key_Space); }},
        {"Nagore", [] { QTest::keyClick(button(QStringLiteral("Nagore")), Qt::Key_Space); }},
    };
    for (const auto& c : changes) {
        query->setFocus();
        QTest::keyClick(query, Qt::Key_Return);
        ASSERT_FALSE(status->text().isEmpty()) << c.change;
        c.make();
        EXPECT_EQ(status->text(), QString()) << c.change;
    }
    test::saveScreenshot(ZuvDialogSurface::of(query)->content(), QStringLiteral("help_find_status_emptied"));

    // Nothing found from the button: the query takes the keys at once.
    query->setFocus();
    query->selectAll();
    typeText(query, QStringLiteral("nema"));
    pressByKeys(QStringLiteral("Pronađi sledeće"));
    EXPECT_EQ(status->text(), QStringLiteral("Tekst nije pronađen u izabranom smeru."));
    EXPECT_TRUE(query->hasFocus());
    QTest::keyClick(query, Qt::Key_Escape);
    EXPECT_TRUE(test::waitForState([&] { return !editor->findOpen(); }));
}

// "Zameni sve" with an empty query changes nothing and says nothing; with a query it replaces
// every hit, says how many, and shows the first replaced stretch, which the editor keeps selected
// after the dialog closes.
TEST_F(HelpFindDialog, ZameniSveWaitsForAQueryAndShowsTheFirstReplacement)
{
    ASSERT_TRUE(openReplace());
    const QString before = editor->controller()->delta().plainText();
    typeText(visible<QLineEdit>(QStringLiteral("help-find-replacement")), QStringLiteral("spis"));
    pressByKeys(QStringLiteral("Zameni sve"));
    EXPECT_EQ(status->text(), QString());
    EXPECT_EQ(editor->controller()->delta().plainText(), before);

    query->setFocus();
    typeText(query, QStringLiteral("dokument"));
    pressByKeys(QStringLiteral("Zameni sve"));
    EXPECT_EQ(status->text(), QStringLiteral("Zamenjeno pojavljivanja: 3"));
    EXPECT_EQ(editor->controller()->delta().plainText(), QStringLiteral("spis jedan, spis dva, spis tri\n"));
    ASSERT_TRUE(test::waitForState([&] { return query->hasFocus(); })) << "the keys come back to the query";
    QTest::keyClick(query, Qt::Key_Escape);
    ASSERT_TRUE(test::waitForState([&] { return !editor->findOpen(); }));
    const QTextCursor shown = editor->body()->textCursor();
    EXPECT_EQ(shown.selectionStart(), 0);
    EXPECT_EQ(shown.selectedText(), QStringLiteral("spis"));
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

// While a save runs the RTF file buttons wait with the others, and come back when it ends.
TEST_F(ZuvAttachmentEditorTest, TheRtfFileButtonsWaitWhileASaveRuns)
{
    auto release = std::make_shared<bool>(false);
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.source.open = opening(QStringLiteral("AOP Napomene"), zuvParseDocJson(R"([{"insert":"Napomena\n"}])").list());
    settings.rtfFile = true;
    settings.source.save = [release](ZuvDocValue, std::optional<QString>) -> QCoro::Task<ZuvHelpRepository::Saved> {
        while (!*release) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(10);
            co_await wait;
        }
        co_return ZuvHelpRepository::Saved{QStringLiteral("r2"), QString(), QJsonObject()};
    };
    m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QAbstractButton* load = shownButton(editor, QStringLiteral("Učitaj"));
    QAbstractButton* store = shownButton(editor, QStringLiteral("Sačuvaj"));
    ASSERT_TRUE(load && store);
    EXPECT_TRUE(load->isEnabled());
    EXPECT_TRUE(store->isEnabled());
    editor->body()->setFocus();
    QTest::keyClick(editor->body(), Qt::Key_X);
    QTest::keyClick(editor->body(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->saving(); }, 5000));
    EXPECT_FALSE(load->isEnabled());
    EXPECT_FALSE(store->isEnabled());
    *release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving(); }, 5000));
    EXPECT_TRUE(load->isEnabled());
    EXPECT_TRUE(store->isEnabled());
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

// Tab goes on to the next cell in reading order with the caret at its start, and neither wraps
// nor leaves the table: in the last cell Tab, in the first Shift+Tab, starts the same cell again.
TEST_F(ZuvAttachmentEditorTest, TabInTheLastCellAndShiftTabInTheFirstStayInTheirCell)
{
    ZuvHelpEditor* editor = nullptr;
    QTableWidget* grid = openTable(twoThirdsWide(), editor);
    ASSERT_NE(grid, nullptr);
    auto cellEditor = [] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()); };
    struct Case
    {
        int row;
        int column;
        Qt::KeyboardModifiers modifiers;
    };
    // A text in the second row's first cell, which Tab from the first row's last cell reaches.
    grid->setFocus();
    grid->setCurrentCell(1, 0);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
    typeText(cellEditor(), QStringLiteral("xy"));
    QTest::keyClick(cellEditor(), Qt::Key_Escape);
    grid->setFocus();
    grid->setCurrentCell(0, 1);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
    QTest::keyClick(cellEditor(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() && grid->currentRow() == 1; }, 5000));
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_EQ(cellEditor()->toPlainText(), QStringLiteral("xy"));
    EXPECT_EQ(cellEditor()->textCursor().position(), 0) << "the caret at the cell's start";
    QTest::keyClick(cellEditor(), Qt::Key_Escape);

    for (const Case& c : {Case{1, 1, Qt::NoModifier}, Case{0, 0, Qt::ShiftModifier}}) {
        SCOPED_TRACE(c.row);
        grid->setFocus();
        grid->setCurrentCell(c.row, c.column);
        QTest::keyClick(grid, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000));
        typeText(cellEditor(), QStringLiteral("ab"));
        QTest::keyClick(cellEditor(), Qt::Key_Tab, c.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 5000)) << "the keyboard stays in a cell";
        EXPECT_EQ(grid->currentRow(), c.row);
        EXPECT_EQ(grid->currentColumn(), c.column);
        EXPECT_EQ(cellEditor()->textCursor().position(), 0);
        EXPECT_TRUE(cellEditor()->toPlainText().startsWith(u"ab"));
        QTest::keyClick(cellEditor(), Qt::Key_Escape);
    }
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

// Asked for at the window's bottom-right corner, the body's menu opens moved left and up so that
// 260 × 32 of it fits inside the window.
TEST_F(ZuvAttachmentEditorTest, AMenuAskedForAtTheWindowsCornerOpensInsideIt)
{
    // A window smaller than the screen, so that the screen's own edge does not do it.
    m_host.resize(640, 480);
    m_editing.emplace(showZuvHelpEditor(&m_host, plainTopic()));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    QWidget* window = editor->window();
    const QPoint corner = window->mapToGlobal(QPoint(window->width() - 2, window->height() - 2));
    Shown menu;
    inspectPopupSoon(QStringLiteral("zuvHelpSymbolMenu"), &menu);
    emit editor->body()->customContextMenuRequested(editor->body()->viewport()->mapFromGlobal(corner));
    ASSERT_TRUE(menu.seen);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    EXPECT_LE(menu.at.x(), origin.x() + window->width() - 260);
    EXPECT_LE(menu.at.y(), origin.y() + window->height() - 32);
    EXPECT_GE(menu.at.x(), origin.x());
    EXPECT_GE(menu.at.y(), origin.y());
}

} // namespace zuv::help_editor_test

namespace zuv::help_editor_test {

// "Tabela" in the middle of a line puts the table on a line of its own. On sheets its first cell
// takes the typing at once; in the running text the caret simply stands after the table.
class ZuvNewTableTest : public ZuvAttachmentEditorTest, public ::testing::WithParamInterface<bool>
{
protected:
    // "Tekst" open in the layout of the case, the caret at `caret`, and "Nova tabela" accepted
    // as it opens; null when the table did not come.
    ZuvHelpEditor* tableAtCaret(int caret)
    {
        ZuvHelpEditorSettings settings = plainTopic();
        settings.paged = GetParam();
        m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
        ZuvHelpEditor* editor = waitEditor();
        if (!editor)
            return nullptr;
        QTextEdit* body = editor->body();
        body->setFocus();
        QTextCursor at = body->textCursor();
        at.setPosition(caret);
        body->setTextCursor(at);
        QTest::mouseClick(shownButton(editor, QStringLiteral("Tabela")), Qt::LeftButton);
        QLineEdit* columns = nullptr;
        if (!QTest::qWaitFor([&] { return (columns = visible<QLineEdit>(QStringLiteral("new-table-columns"))) && columns->hasFocus(); }, 5000))
            return nullptr;
        QTest::keyClick(columns, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return editor->controller()->delta().plainText().contains(QChar(0xFFFC)); }, 5000))
            return nullptr;
        return editor;
    }
};

TEST_P(ZuvNewTableTest, ANewTableIsTypedInAtOnceOnSheetsAndLeavesTheCaretAfterItInTheText)
{
    const bool paged = GetParam();
    ZuvHelpEditor* editor = tableAtCaret(3); // "Tek|st"
    ASSERT_NE(editor, nullptr);
    QTextEdit* body = editor->body();
    EXPECT_EQ(editor->controller()->delta().plainText(), QStringLiteral("Tek\n\uFFFC\nst\n"));
    // It stands where the caret stood, a little into the line, and is narrowed to the room left.
    const ZuvHelpImageLayout layout = imageLayoutAt(editor, 4);
    ASSERT_TRUE(layout.x.has_value());
    EXPECT_GT(*layout.x, 1);
    EXPECT_LT(*layout.x, 10);
    EXPECT_NEAR(layout.width, 100 - *layout.x, 0.01);
    const ZuvHelpTable placed = ZuvHelpTable::parse(*editor->controller()->delta().slice(4, 5).ops().front().embed.map().find(QStringLiteral("help-table")));
    EXPECT_NEAR(placed.widths[0] + placed.widths[1] + placed.widths[2], (100 - *layout.x) * 90, 1) << "the style keeps x to two decimals";
    QTableWidget* grid = editor->tableEditor();
    if (paged) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return (grid = editor->tableEditor()) && grid->isVisible() && grid->hasFocus(); }, 5000));
        EXPECT_EQ(grid->currentRow(), 0);
        EXPECT_EQ(grid->currentColumn(), 0);
    } else {
        EXPECT_FALSE(grid && grid->isVisible()) << "no cell is put into editing";
        EXPECT_TRUE(QTest::qWaitFor([&] { return body->hasFocus(); }, 5000));
        EXPECT_EQ(body->textCursor().position(), 5) << "right after the table";
    }
}

// A caret at the start of a line stands at the text's left edge: the table there takes the whole
// width, on sheets as in the running text.
TEST_P(ZuvNewTableTest, ANewTableAtALinesStartStandsAtTheLeftEdgeAtFullWidth)
{
    ZuvHelpEditor* editor = tableAtCaret(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->controller()->delta().plainText(), QStringLiteral("\uFFFC\nTekst\n"));
    const ZuvHelpImageLayout layout = imageLayoutAt(editor, 0);
    EXPECT_DOUBLE_EQ(layout.x.value_or(0), 0);
    EXPECT_DOUBLE_EQ(layout.width, 100);
    QCoreApplication::sendPostedEvents();
    shoot(editor, GetParam() ? "help_new_table_line_start_paged" : "help_new_table_line_start");
    EXPECT_EQ(storedCell(editor, 0, 0).plainText(), QStringLiteral("\n")) << "the table is there";
}

INSTANTIATE_TEST_SUITE_P(Layouts, ZuvNewTableTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Paged" : "Continuous"; });

// In a window that has help, the editor's own dialogs ("Nova tabela", find and replace, the page
// question) get the dialogs' automatic help button; the exit question does not.
TEST_F(ZuvAttachmentEditorTest, TheEditorsDialogsOfferHelpWhereTheWindowHasIt)
{
    ZuvHelp::give(*m_services, ZuvHelpServices{[] { return true; }, {}, {}});
    ZuvHelpEditorSettings settings = plainTopic();
    settings.paged = true;
    m_editing.emplace(showZuvHelpEditor(&m_host, std::move(settings)));
    ZuvHelpEditor* editor = waitEditor();
    ASSERT_NE(editor, nullptr);
    auto helpButton = [&]() -> ZuvHelpButton* {
        for (auto* surface : m_host.findChildren<ZuvHelpAutoSurface*>())
            if (surface->isVisible() && surface->button() && surface->button()->isVisible())
                return surface->button();
        return nullptr;
    };
    const struct
    {
        const char* name;
        std::function<void()> open;
        QString closeWith;
    } cases[] = {
        {"Nova tabela", [&] { QTest::mouseClick(toolButton(QStringLiteral("Nova tabela")), Qt::LeftButton); }, QStringLiteral("Odustani")},
        {"find", [&] { editor->body()->setFocus(); QTest::keyClick(editor->body(), Qt::Key_F, Qt::ControlModifier); }, QStringLiteral("Zatvori")},
        {"Obriši stranicu", [&] { QTest::mouseClick(shownButton(editor, QStringLiteral("Obriši stranicu")), Qt::LeftButton); }, QStringLiteral("Odustani")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return helpButton() != nullptr; }, 5000));
        // The help button: 28 × 28, an outlined question mark of 17.
        if (ZuvHelpButton* help = helpButton()) {
            EXPECT_EQ(help->size(), QSize(28, 28));
            EXPECT_EQ(help->iconSize(), QSize(17, 17));
            EXPECT_TRUE(showsIcon(help, ZuvIcon::HelpOutline));
            EXPECT_TRUE(help->toolTip().startsWith(u"Pomoć — ")) << help->toolTip().toStdString();
        }
        QAbstractButton* close = button(c.closeWith);
        ASSERT_NE(close, nullptr);
        QCoreApplication::sendPostedEvents();
        shoot(close, (std::string("help_editor_dialog_help_") + (c.name[0] == 'f' ? "find" : c.name[0] == 'N' ? "table" : "page")).c_str());
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return helpButton() == nullptr; }, 5000));
    }
}

} // namespace zuv::help_editor_test
