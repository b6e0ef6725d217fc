// The list pages as an operator meets them: real widgets offscreen over the real zuv_server and
// the local copy it synchronised.

#include "code_lists/code_list_test_support.h"
#include "testing/zuv_server_test_call.h"
#include "code_lists/sifarnici_home.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/sifarnik_list_page.h"
#include "ui/widgets/zuv_card_button.h"
#include "ui/widgets/zuv_card_delegate.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_module_page.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/roba_details_dialog.h"
#include "code_lists/common/zuv_dictionary_preferences.h"
#include "code_lists/common/zuv_row_picker.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "platform/app_error.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QFontInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace zuv;
using namespace zuv::test;

namespace {

// Tests build their page through open() and then check it from two sides: what the page and its
// grid report, and what serverRow() reads from the server itself. A save counts as done when the
// server has it; the local copy in memory is asked separately through SifarnikRepository.
class ListPageTest : public CodeListSuite
{
protected:
    void SetUp() override
    {
        CodeListSuite::SetUp();
        // The picker opener is provided before any test opens a page, so that a cell which asks
        // for another code list finds it. The other two members stay default-constructed.
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, {}});
    }

    // Opens the list as a child of the test window and returns once loading is over. A null
    // session means the suite's own operator. The wait is an EXPECT because a gtest ASSERT may
    // stand only in a function returning void; after a timeout the page is still returned. The
    // window owns the page, so a test that opens the same list twice deletes the first one itself.
    SifarnikListPage* open(const QString& entity, const QString& title, SifarnikListPage::Options options = {},
                           const AppSession* session = nullptr)
    {
        auto* page = new SifarnikListPage(session ? *session : m_session, entity, title, options, m_window.get());
        // No layout takes in a child made this way, so the page gets the window's size by hand.
        // The geometry checks of the tests rest on this size.
        page->resize(m_window->size());
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading(); })) << entity.toStdString();
        return page;
    }

    static QStringList codes(const SifarnikListPage* page)
    {
        QStringList out;
        for (const ZuvTableRow& r : page->rows())
            out.append(r.value("sifra").toString().trimmed());
        return out;
    }

    // Asks the server for the list and bypasses the local copy, so a test can tell a stored change
    // from one merely shown in the grid. An answer without "data" reads as an empty array.
    static QJsonArray serverRows(const QString& entity)
    {
        return api()
            .sifarniciList(entity, ZuvServerProcess::demoFirmId(), "2026", s_token)
            .result()
            .value("data")
            .toArray();
    }

    // Finds a column by its key, because its place and its heading can differ between lists. The
    // result is the index that editColumn() and cellText() use, or -1 when the list has no such
    // column.
    static int columnOf(const SifarnikListPage* page, const QString& key)
    {
        const QList<ZuvTableColumn>& columns = page->table()->config().columns;
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].key == key)
                return i;
        }
        return -1;
    }

    // Opens the selected article for editing and walks its cells by Tab to the tariff.
    void editSelectedTariff(SifarnikListPage* page)
    {
        // Must run on a grid where some row is selected. The asserts here return from this helper
        // alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        const int tariff = columnOf(page, "fax");
        page->table()->setFocus();
        key(page->table(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([page] { return page->table()->isRowEditing() && page->table()->cellEditor(); }));
        // At most four Tabs: if the tariff cell is not reached, the assert below reports the
        // grid's error text instead of the loop running on. The editor is read anew for each key,
        // since moving to another cell may replace it.
        for (int i = 0; i < 4 && page->table()->editColumn() != tariff; ++i) {
            key(page->table()->cellEditor(), Qt::Key_Tab);
            // Leaving a cell can start work in the grid, and a Tab sent during it could be lost.
            // The result is not checked here because the final column check decides.
            waitUntil([page] { return !page->table()->isBusy(); });
        }
        ASSERT_EQ(page->table()->editColumn(), tariff) << page->table()->errorText().toStdString();
    }

    // Compares trimmed codes, so the caller passes the bare code: "301" finds the partner stored
    // as "  301". Gives nullopt when no row matches; callers that go straight to the value count
    // on the record being there.
    static std::optional<QJsonObject> serverRow(const QString& entity, const QString& code)
    {
        for (const QJsonValue& v : serverRows(entity)) {
            if (v.toObject().value("sifra").toString().trimmed() == code)
                return v.toObject();
        }
        return std::nullopt;
    }
};

// One row of the table behind EachList. The strings are UTF-8 literals, so a heading such as
// "Šifra" goes through QString::fromUtf8 before it is compared.
struct ListCase
{
    const char* entity;
    const char* title;
    // A lower bound; the exact number of rows is checked through the page title and the grid's
    // displayed count instead.
    int minimumRows;
    const char* firstColumn;
};

// WithParamInterface adds GetParam() to a fixture that already is a gtest Test, so the
// parameterized test has the same window, session and open() as the plain ones.
class EachList : public ListPageTest, public ::testing::WithParamInterface<ListCase>
{
};

} // namespace

TEST_P(EachList, OpensWithItsRowsColumnsAndTitle)
{
    const ListCase c = GetParam();
    SifarnikListPage* page = open(c.entity, c.title);
    EXPECT_EQ(page->message(), "");
    EXPECT_GE(page->rows().size(), c.minimumRows);
    // The title carries the number of rows the page holds, so four warehouses read "Magacini (4)".
    // Both sides come from the same page, which keeps the check right when the demo data grow.
    EXPECT_EQ(page->pageTitle(), QString(c.title) + " (" + QString::number(page->rows().size()) + ")");
    // Fatal, because first() on an empty column list below would be undefined behaviour.
    ASSERT_GT(page->table()->config().columns.size(), 0);
    EXPECT_TRUE(page->table()->config().columns.first().title.startsWith(QString::fromUtf8(c.firstColumn)));
    EXPECT_EQ(page->table()->displayedCount(), page->rows().size());
    // F1 in the list opens the list's own help, stronger than any scope around it.
    EXPECT_EQ(page->property("zuvHelpTopic").toString(), QStringLiteral("dictionary:") + c.entity);
    EXPECT_EQ(page->property("zuvHelpPriority").toInt(), 100);
}

// Each case runs as a test of its own, numbered from 0 in this order:
// CodeLists/EachList.OpensWithItsRowsColumnsAndTitle/1 is the goods list. A case put in the middle
// shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(CodeLists, EachList,
                         ::testing::Values(ListCase{"partneri", "Poslovni partneri", 300, "Šifra"},
                                           ListCase{"roba", "Roba", 300, "Šifra"},
                                           ListCase{"magacini", "Magacini", 4, "Šifra"},
                                           ListCase{"konta", "Kontni plan", 4, "Konto"},
                                           ListCase{"komercijalisti", "Komercijalisti", 3, "Šifra"}));

// A full page's app bar: the back arrow's icon, the title, and at the right end the list's own help.
TEST_F(ListPageTest, TheAppBarEndsWithTheListsHelpButton)
{
    QList<QString> opened;
    ZuvHelpButtonServices help;
    // The handler notes the topic it was asked for and ends at once, so the click below opens no
    // help window and the test can compare the id.
    help.open = [&opened](QWidget*, QString id, QString, ZuvDesktopSession) -> QCoro::Task<> {
        opened.append(id);
        co_return;
    };
    // Provided before the page is opened, so the help service is there when the page sets up its
    // bar; the button's visibility is then waited for, not assumed.
    m_services->provide(help);
    SifarnikListPage* page = open(QStringLiteral("partneri"), QStringLiteral("Poslovni partneri"));
    auto* back = page->findChild<QPushButton*>(QStringLiteral("back"));
    auto* button = page->findChild<ZuvHelpButton*>(QStringLiteral("sifarnikHelp"));
    ASSERT_TRUE(back && button);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }));
    EXPECT_TRUE(back->text().isEmpty());
    EXPECT_FALSE(back->icon().isNull());
    EXPECT_EQ(button->topicId(), QStringLiteral("dictionary:partneri"));
    // mapTo turns the button's corner into page coordinates, whatever widgets lie between. On a
    // page 1000 wide the left edge must lie beyond 940.
    EXPECT_GT(button->mapTo(page, QPoint()).x(), page->width() - 60) << "at the bar's right end";
    // The button is centred on the back arrow's height. With the arrow at y 8 and 40 high and a
    // button 32 high, the expected y is 8 + (40 - 32) / 2 = 12.
    EXPECT_EQ(button->mapTo(page, QPoint()).y(), back->mapTo(page, QPoint()).y() + (back->height() - button->height()) / 2);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.first(), QStringLiteral("dictionary:partneri"));
    saveScreenshot(m_window.get(), QStringLiteral("sifarnik_app_bar_help"));
}

TEST_F(ListPageTest, ListNotInRamSaysSoOverAnEmptyGrid)
{
    // The copy in memory is dropped before the page opens, so its first load finds no table. The
    // message names the table, s_pp, not the entity "partneri" that the page was opened with.
    SifarnikRepository::resetRam();
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    EXPECT_EQ(page->message(), "Šifarnik s_pp nije učitan u RAM. Pokrenite sinhronizaciju šifarnika.");
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_TRUE(page->messageLabel()->isVisible());
}

// A window that was not given the page a warehouse row opens: the row's details say what is
// missing in the list's message, and the keyboard stays in the grid.
TEST_F(ListPageTest, AWarehouseRowOfAWindowWithoutItsServicesSaysWhatIsMissing)
{
    SifarnikListPage* page = open("magacini", "Magacini");
    ASSERT_FALSE(page->rows().isEmpty());
    page->setSelected(0);
    page->table()->setFocus();
    // Focus can arrive a turn of the event loop after setFocus(), and the shortcut is meant to
    // start from the grid.
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasFocus(); }));
    key(page->table(), Qt::Key_Return, Qt::ControlModifier);
    // The expected text is taken from the exception class itself, so the test follows a change of
    // its wording and checks only which service is named.
    const QString missing = ZuvMissingService(QStringLiteral("Dokumenti magacina")).message();
    ASSERT_TRUE(waitUntil([&] { return page->message() == missing; })) << page->message().toStdString();
    EXPECT_TRUE(waitUntil([page] { return page->table()->hasFocus(); }));
    // message() tells what the page holds, not what the operator sees, so a visible label with the
    // same text is looked for as well.
    bool shown = false;
    for (QLabel* label : page->findChildren<QLabel*>())
        shown = shown || (label->isVisible() && label->text() == missing);
    EXPECT_TRUE(shown);
}

// Ctrl+Enter opens the selected row's screen wherever the keyboard is in the page, also from the
// search field, whose plain Enter searches; the keypad's Enter does the same.
TEST_F(ListPageTest, CtrlEnterInTheSearchFieldOpensTheSelectedRowInsteadOfSearching)
{
    const struct
    {
        // Qt reports the main Enter as Key_Return and the keypad's as Key_Enter with
        // KeypadModifier, so a shortcut bound to one of them does not cover the other.
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{Qt::Key_Return, Qt::ControlModifier}, {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}};
    const QString missing = ZuvMissingService(QStringLiteral("Dokumenti magacina")).message();
    for (const auto& c : cases) {
        // A fresh page for each key, deleted at the end of the turn: a message left from the first
        // case would otherwise satisfy the wait of the second.
        SifarnikListPage* page = open("magacini", "Magacini");
        ASSERT_FALSE(page->rows().isEmpty());
        page->setSelected(0);
        QLineEdit* search = page->searchField();
        search->setFocus();
        ASSERT_TRUE(waitUntil([search] { return search->hasFocus(); }));
        key(search, c.key, c.modifiers);
        ASSERT_TRUE(waitUntil([&] { return page->message() == missing; })) << c.key << " " << page->message().toStdString();
        delete page;
    }
    // From the sort choice as well: the partner's card opens.
    SifarnikListPage* partners = open("partneri", "Poslovni partneri");
    partners->setSelected(0);
    QComboBox* sort = partners->sortChoice();
    ASSERT_NE(sort, nullptr);
    sort->setFocus();
    ASSERT_TRUE(waitUntil([sort] { return sort->hasFocus(); }));
    key(sort, Qt::Key_Return, Qt::ControlModifier);
    // The card is made some time after the key, so it is looked up again at each try; a pointer
    // taken once before the wait would stay null.
    ASSERT_TRUE(waitUntil([&] {
        auto* card = m_window->findChild<PartnerDetailsDialog*>();
        return card && card->isVisible();
    }));
    key(QApplication::focusWidget(), Qt::Key_Escape);
    // findChild also finds hidden dialogs, so this waits until the card is really destroyed and
    // not just closed.
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<PartnerDetailsDialog*>(); }));
}

TEST_F(ListPageTest, SearchMatchesShownColumnsTrimmedAndInLowerCaseOnEnter)
{
    SifarnikListPage* page = open("magacini", "Magacini");
    ASSERT_EQ(page->rows().size(), 4);
    // Both lists stay open in the one window, and each is driven through its own search field. The
    // partners show the search over names, the warehouses the search over the code alone.
    SifarnikListPage* partners = open("partneri", "Poslovni partneri");
    // The search word is the name of a row that is there, so at least one match is certain without
    // naming any demo partner here.
    const QString name = partners->rows().at(7).value("naziv").toString();
    partners->searchField()->setText("  " + name.toUpper() + " ");
    // setText changes the field as typing would, without Enter. The full 300 rows show that the
    // filter waits for the key.
    EXPECT_EQ(partners->rows().size(), 300) << "typing alone filters nothing";
    key(partners->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([partners] { return partners->rows().size() < 300; }));
    for (const ZuvTableRow& r : partners->rows())
        EXPECT_TRUE(r.value("naziv").toString().contains(name, Qt::CaseInsensitive));
    // Enter in the search hands the keyboard to the grid; other tests rely on this when they walk
    // the matches by arrows right after a search.
    EXPECT_TRUE(partners->table()->hasFocus());

    // Warehouses search their sort field (the code) only: a name does not match.
    page->searchField()->setText("čukarica");
    key(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->rows().isEmpty(); }));
    // The same warehouse is found once its code is given: of the four rows one matches "4", and
    // its name is the one that found nothing a moment ago.
    page->searchField()->setText("4");
    key(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->rows().size() == 1; }));
    EXPECT_EQ(page->rows().first().value("naziv").toString(), "Skladište Čukarica");
}

TEST_F(ListPageTest, SortKeepsTheSelectedRecordAndIgnoresColumnsThatAreNoOption)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    page->setSelected(5);
    // The record's code is kept, not its index, because sorting moves the row. Afterwards the
    // selected index is resolved again and must lead to the same code.
    const QString selected = page->rows().at(5).value("sifra").toString();
    runTask(page->sortBy("naziv"));
    EXPECT_EQ(page->sortField(), "naziv");
    // Comparing neighbours is enough to prove the whole order. Both names are lower-cased, since
    // the list sorts without regard to case, and equal names may stand side by side.
    for (int i = 1; i < page->rows().size(); ++i)
        EXPECT_LE(page->rows()[i - 1].value("naziv").toString().toLower(), page->rows()[i].value("naziv").toString().toLower());
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->rows().at(*page->selected()).value("sifra").toString(), selected);
    // The arrow in the heading must move with the sort: the name column carries it and the column
    // after it has none.
    EXPECT_EQ(page->table()->config().columns[1].title, "Naziv");
    EXPECT_EQ(page->table()->config().columns[1].headerMark, ZuvIcon::ArrowUp);
    EXPECT_FALSE(page->table()->config().columns[2].headerMark);
    // The address is shown but is not offered in the sort choice. The call must leave both the
    // field in use and the text in the combo box as they were, so that the two still agree.
    runTask(page->sortBy("adresa"));
    EXPECT_EQ(page->sortField(), "naziv");
    EXPECT_EQ(page->sortChoice()->currentText(), "Naziv");
}

// The operator's sort choice is what the list opens with next time, for that list and operator
// only; a goods barcode sort, offered only once the rights arrive, is never restored.
TEST_F(ListPageTest, TheListOpensWithTheOperatorsLastSort)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    ASSERT_EQ(page->sortChoice()->currentText(), "Šifra");
    // Makes sure that the name is the entry right after the code, so the single Down below picks
    // it. The entry's data holds the field key, its text the heading.
    ASSERT_EQ(page->sortChoice()->itemData(page->sortChoice()->currentIndex() + 1).toString(), "naziv");
    page->sortChoice()->setFocus();
    key(page->sortChoice(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([page] { return page->sortField() == "naziv"; }));
    // The first page goes before the list is opened again, so the second can know the choice only
    // from what was stored.
    delete page;

    SifarnikListPage* again = open("partneri", "Poslovni partneri");
    EXPECT_EQ(again->sortField(), "naziv");
    EXPECT_EQ(again->sortChoice()->currentText(), "Naziv");
    for (int i = 1; i < again->rows().size(); ++i)
        EXPECT_LE(again->rows()[i - 1].value("naziv").toString().toLower(), again->rows()[i].value("naziv").toString().toLower());
    delete again;

    SifarnikListPage* goods = open("roba", "Roba");
    EXPECT_EQ(goods->sortField(), "sifra"); // another list keeps its own
    delete goods;
    // Operator 01 signs in with a token of his own. Preferences are kept by session, so the first
    // operator's "naziv" must not show up here.
    const AppSession other = sessionFor(QStringLiteral("01"), s_token01);
    SifarnikListPage* theirs = open("partneri", "Poslovni partneri", {}, &other);
    EXPECT_EQ(theirs->sortField(), "sifra"); // another operator keeps theirs
    delete theirs;

    // Writes the barcode sort straight under the key the page reads, as if it had been stored
    // earlier. The list must fall back to the code, not open with an order its sort choice does
    // not offer yet.
    ASSERT_TRUE(ZuvPreferences::setValue(ZuvDictionaryPreferences::key(m_session, "roba"), "matbr"));
    SifarnikListPage* barcode = open("roba", "Roba");
    EXPECT_EQ(barcode->sortField(), "sifra");
    delete barcode;
}

TEST_F(ListPageTest, NewPartnerGetsTheSuggestedCodeAndIsSavedOnTheServer)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    page->table()->setFocus();
    key(page->table(), Qt::Key_End);
    key(page->table(), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasNewRow(); })) << page->table()->errorText().toStdString();
    const QString suggested = page->table()->workingRow()->value("sifra").toString();
    // The new row comes with its code filled in. With 300 partners that is 301, padded on the left
    // to five characters like the other partner codes, as in "    7".
    EXPECT_EQ(suggested, "  301");
    QWidget* editor = page->table()->cellEditor();
    // The suggested code is accepted as it is and Tab goes on to the name. From there the editor
    // is asked from the table again, because the first cell's editor may be gone.
    key(editor, Qt::Key_Tab);
    type(page->table()->cellEditor(), "Novi kupac d.o.o.");
    // The Enters walk from the name over the remaining cells; leaving the last one saves the row.
    // The wait after the loop sees the end of the save, when the grid has no new row and is not
    // busy.
    for (int i = 0; i < 4; ++i)
        key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->hasNewRow() && !page->table()->isBusy(); }));
    EXPECT_EQ(page->table()->errorText(), "");
    // Read from the server by the trimmed code, while the check of the local copy below needs the
    // padded form "  301". The two look-ups take the code in different shapes.
    const auto saved = serverRow("partneri", "301");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("naziv").toString(), "Novi kupac d.o.o.");
    // The list grows from 300 to 301 rows after the save, and only then is the selection checked,
    // since the rows are replaced under it.
    ASSERT_TRUE(waitUntil([page] { return page->rows().size() == 301; }));
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->rows().at(*page->selected()).value("naziv").toString(), "Novi kupac d.o.o.");
    EXPECT_TRUE(SifarnikRepository(m_session).rowInRam("s_pp", "  301")) << "the local copy followed";
}

// A new partner's name is asked for before the row goes on; Esc then drops the row, and the
// server never gets a partner without a name.
TEST_F(ListPageTest, NewPartnerWithoutANameIsRefusedAndEscapeStoresNothing)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    // Counted on the server before anything is typed, so that the end of the test can show that no
    // partner was stored under any code at all.
    const qsizetype before = serverRows("partneri").size();
    page->table()->setFocus();
    key(page->table(), Qt::Key_End);
    key(page->table(), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasNewRow() && page->table()->cellEditor(); }));
    // Remembered now, because the working row disappears with Escape and the server is asked for
    // this code afterwards.
    const QString code = page->table()->workingRow()->value("sifra").toString().trimmed();
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->isBusy() && page->table()->editColumn() == 1; }));
    // The first Enter left the suggested code and moved to the name in column 1. This one tries to
    // leave the name empty and is the one that must be refused.
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->table()->errorText() == "Unesite naziv."; })) << page->table()->errorText().toStdString();
    EXPECT_EQ(page->table()->editColumn(), 1) << "the keyboard stays on the name";
    key(page->table()->cellEditor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->hasNewRow() && !page->table()->isBusy(); }));
    EXPECT_FALSE(serverRow("partneri", code)) << code.toStdString();
    EXPECT_EQ(serverRows("partneri").size(), before);
}

// After the partner's dialog closes by Esc the keyboard is back in the list, also when the list
// is a window of the desktop: not on a control around it (the business-year choice).
TEST_F(ListPageTest, ThePartnerDialogGivesTheKeyboardBackToTheList)
{
    // The same steps run twice: first with the page directly in the window, then as an inner
    // window of the desktop, where more widgets can take the focus when the dialog closes.
    for (const bool desktop : {false, true}) {
        // Stands for the business-year choice: a focusable control beside the list. Without such a
        // neighbour a focus that went astray might have nowhere wrong to land.
        auto* year = new QComboBox(m_window.get());
        year->addItems({"2025", "2026"});
        SifarnikListPage* page = nullptr;
        ZuvDesktopWorkspace* workspace = nullptr;
        if (desktop) {
            auto* column = m_window->layout() ? m_window->layout() : new QVBoxLayout(m_window.get());
            column->addWidget(year);
            workspace = showDemoDesktop(m_window.get());
            // The desktop calls the builder to make the page, so the pointer is caught in the
            // return expression. The wait below checks it for null first, as the builder may not
            // have run yet.
            workspace->openPage(QStringLiteral("dictionary:partneri"), QStringLiteral("Poslovni partneri"), [&](QWidget* parent) {
                return page = new SifarnikListPage(m_session, "partneri", "Poslovni partneri", {}, parent);
            });
            ASSERT_TRUE(waitUntil([&] { return page && page->isVisible() && !page->isLoading(); }));
        } else {
            page = open("partneri", "Poslovni partneri");
        }
        year->show();
        page->table()->setFocus();
        ASSERT_TRUE(waitUntil([page] { return page->table()->hasFocus(); })) << desktop;
        key(page->table(), Qt::Key_Return, Qt::ControlModifier);
        // Waits until the focus has left the page for the card. An Escape sent any sooner would go
        // to the list and would close that instead.
        ASSERT_TRUE(waitUntil([&] {
            auto* card = m_window->findChild<PartnerDetailsDialog*>();
            return card && card->isVisible() && QApplication::focusWidget() && !page->isAncestorOf(QApplication::focusWidget());
        })) << desktop;
        key(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<PartnerDetailsDialog*>(); })) << desktop;
        // The dialog's frame goes after the turn that closed it, and the focus comes back to the list.
        EXPECT_TRUE(waitUntil([page] { return page->table()->hasFocus(); })) << desktop;
        // Asked once more without waiting, to print the class of the widget that holds the focus
        // when the check fails.
        EXPECT_TRUE(page->table()->hasFocus()) << desktop << " "
                                               << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        EXPECT_FALSE(year->hasFocus()) << desktop;
        // The desktop owns its window's page.
        const QPointer<SifarnikListPage> shown(page);
        delete workspace;
        delete shown.data();
        delete year;
    }
}

// The server is the one that refuses a taken code: a typed "7" is the partner "    7".
TEST_F(ListPageTest, ServerRefusesADuplicateCodeHoweverItIsTyped)
{
    // Bare, padded to five, and with blanks on both sides: three spellings of one code. They go
    // through the api and not the grid, so the answer checked is the server's own.
    for (const QString& typed : {QStringLiteral("7"), QStringLiteral("    7"), QStringLiteral(" 7 ")}) {
        const QString failure = server::test::failureText(api().sifarniciSave(
            "partneri", ZuvServerProcess::demoFirmId(), "2026", QJsonObject{{"sifra", typed}, {"naziv", "Dupla šifra"}}, s_token));
        EXPECT_TRUE(failure.contains("Zapis sa šifrom 7 već postoji.")) << failure.toStdString();
    }
    // Codes are compared trimmed, so a row stored as "7" beside "    7" would make two sevens and
    // be noticed.
    int sevens = 0;
    for (const QJsonValue& v : serverRows("partneri"))
        sevens += v.toObject().value("sifra").toString().trimmed() == u"7";
    EXPECT_EQ(sevens, 1);
}

TEST_F(ListPageTest, NewArticleWithATakenCodeIsRefusedInItsCell)
{
    SifarnikListPage* page = open("roba", "Roba");
    page->table()->setFocus();
    key(page->table(), Qt::Key_End);
    key(page->table(), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasNewRow(); }));
    type(page->table()->cellEditor(), "1005");
    // The typed digits must stay in the code cell until Enter. Checking the editor's text first
    // separates a lost key from a refusal that did not come.
    EXPECT_EQ(page->table()->editColumn(), 0);
    EXPECT_EQ(page->table()->editorText(), "1005");
    key(page->table()->cellEditor(), Qt::Key_Return);
    // The refusal comes on leaving the code cell, before a name is asked for, and the cursor must
    // still be in column 0 so that the code can be corrected.
    ASSERT_TRUE(waitUntil([page] { return !page->table()->errorText().isEmpty(); }))
        << page->table()->editColumn() << " " << page->table()->workingRow()->value("sifra").toString().toStdString();
    EXPECT_EQ(page->table()->errorText(), "Roba sa ovom šifrom već postoji.");
    EXPECT_EQ(page->table()->editColumn(), 0);
}

TEST_F(ListPageTest, EditedNameIsSavedAndTheRecordStaysSelected)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    page->setSelected(9);
    const QString code = page->rows().at(9).value("sifra").toString();
    page->table()->setFocus();
    // Rebuilds the grid with its own rows and settings and changes just the selected index, so
    // that the edit surely starts on row 9, the record whose code was noted above.
    page->table()->build(page->table()->rows(), page->table()->config(), [&] {
        ZuvTableParams p = page->table()->params();
        p.selectedIndex = 9;
        return p;
    }());
    // Shift+Enter starts the edit here, where the other tests use plain Enter. The cell it opens
    // is the name, so the text can be typed at once.
    key(page->table(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(page->table()->isRowEditing());
    type(page->table()->cellEditor(), "Preimenovani partner");
    for (int i = 0; i < 4; ++i)
        key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->isRowEditing() && !page->table()->isBusy(); }));
    EXPECT_EQ(serverRow("partneri", code.trimmed())->value("naziv").toString(), "Preimenovani partner");
    // A save can reload the list and move the record. The wait therefore looks for its code under
    // the selection, and the name is compared only after that.
    ASSERT_TRUE(waitUntil([page, code] {
        return page->selected() && page->rows().at(*page->selected()).value("sifra").toString() == code;
    }));
    EXPECT_EQ(page->rows().at(*page->selected()).value("naziv").toString(), "Preimenovani partner");
}

// Escape in a cell being edited drops what was typed and leaves the cursor on the same record,
// also in a list narrowed by a search and walked by the arrows.
TEST_F(ListPageTest, EscapeInAnEditedCellKeepsTheRecordSelected)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    page->searchField()->setFocus();
    type(page->searchField(), "apoteka");
    key(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->rows().size() < 300 && !page->isLoading(); }));
    // The test walks to index 2, so the search has to leave at least three partners.
    ASSERT_GE(page->rows().size(), 3);
    ASSERT_TRUE(page->table()->hasFocus());
    key(page->table(), Qt::Key_Down);
    key(page->table(), Qt::Key_Down);
    // Code and name are noted before the edit. The code shows that the cursor is on the same
    // record at the end, the name that neither the list nor the server took the typed "XYZ".
    const QString code = page->rows().at(2).value("sifra").toString();
    const QString name = page->rows().at(2).value("naziv").toString();
    ASSERT_EQ(page->table()->selectedIndex(), 2);
    key(page->table(), Qt::Key_Return);
    ASSERT_TRUE(page->table()->isRowEditing());
    type(page->table()->cellEditor(), "XYZ");
    key(page->table()->cellEditor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->isRowEditing() && !page->table()->isBusy(); }));
    QTest::qWait(50); // a fixed time on purpose: the selection may not move within it
    EXPECT_EQ(page->table()->selectedIndex(), 2);
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->rows().at(*page->selected()).value("sifra").toString(), code);
    EXPECT_EQ(page->rows().at(2).value("naziv").toString(), name);
    EXPECT_EQ(serverRow("partneri", code.trimmed())->value("naziv").toString(), name);
    EXPECT_TRUE(page->isVisible()) << "the first Escape leaves the edit, not the list";
}

// A cell the list refuses (a partner's name emptied) keeps the row in edit with its message; Esc
// then asks before it gives the row back: "Ne" keeps the edit as it is, "Da" gives the row back as
// it was, on the screen and on the server.
TEST_F(ListPageTest, EscAfterARefusedCellAsksAndDaRestoresTheRow)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    ASSERT_GE(page->rows().size(), 3);
    page->table()->setFocus();
    key(page->table(), Qt::Key_Down);
    key(page->table(), Qt::Key_Down);
    ASSERT_EQ(page->table()->selectedIndex(), 2);
    const QString code = page->rows().at(2).value("sifra").toString();
    const QString name = page->rows().at(2).value("naziv").toString();
    key(page->table(), Qt::Key_Return);
    ASSERT_TRUE(page->table()->isRowEditing());
    // Editing opens on the name, and its column is kept so that the refusal, the kept edit and the
    // drawn text can all be checked against the same cell.
    const int nameColumn = page->table()->editColumn();
    ASSERT_EQ(page->table()->config().columns.at(nameColumn).key, "naziv");
    // Select all and Backspace empty the cell without typing a replacement, which makes the Enter
    // that follows the attempt to store a partner without a name.
    key(page->table()->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    key(page->table()->cellEditor(), Qt::Key_Backspace);
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->isBusy() && page->table()->errorText() == "Unesite naziv."; }))
        << page->table()->errorText().toStdString();
    EXPECT_TRUE(page->table()->isRowInvalid());
    EXPECT_EQ(page->table()->editColumn(), nameColumn);

    // The suite answers confirmations with this flag, so it is set before the key that raises the
    // question and no dialog button is clicked.
    m_confirmAnswer = false; // "Ne" to "Vraćanje na prethodne vrednosti?"
    key(page->table()->cellEditor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->isBusy(); }));
    EXPECT_TRUE(page->table()->isRowEditing()) << "Ne keeps the edit";
    // The editor is still empty: "Ne" keeps what the operator had done and does not quietly bring
    // the old name back.
    EXPECT_EQ(page->table()->editorText(), QString());

    m_confirmAnswer = true; // "Da"
    key(page->table()->cellEditor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->isRowEditing() && !page->table()->isBusy(); }));
    EXPECT_EQ(page->rows().at(2).value("naziv").toString(), name);
    // The row's value and the text the grid draws are checked apart, since a grid could hold the
    // old name again and still show the emptied cell. The drawn text has no padding, hence
    // trimmed().
    EXPECT_EQ(page->table()->cellText(2, nameColumn), name.trimmed());
    EXPECT_EQ(serverRow("partneri", code.trimmed())->value("naziv").toString(), name);
    EXPECT_TRUE(page->table()->errorText().isEmpty());
}

// "Detalji / izmena" on the goods list opens the article editor for the selected article; its
// save reaches the server and the list comes back on the same article.
TEST_F(ListPageTest, GoodsDetailsOpenTheArticleEditorAndItsSaveKeepsTheArticleSelected)
{
    SifarnikListPage* page = open("roba", "Roba");
    page->setSelected(12);
    const QString code = page->rows().at(12).value("sifra").toString();
    QPushButton* details = page->action("Detalji / izmena");
    ASSERT_NE(details, nullptr);
    details->click();
    RobaDetailsDialog* editor = nullptr;
    // The pointer is assigned inside the condition, so each try looks again; the && keeps
    // loading() from being called while no editor exists yet.
    ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<RobaDetailsDialog*>()) && !editor->loading(); }));
    // The title joins the code as it is stored, padding included, with the article's name.
    EXPECT_EQ(editor->title(), "Roba " + code + " - " + page->rows().at(12).value("naziv").toString());
    ASSERT_TRUE(editor->message().isEmpty()) << editor->message().toStdString();
    editor->field("posta")->setText("12 x 0,5 l");
    // Alt+S saves from within the field, so the text just set does not have to be left first.
    QTest::keyClick(editor->field("posta"), Qt::Key_S, Qt::AltModifier);
    // The dialog disappears once the save has gone through. The streamed text is evaluated only
    // when the assert fails, that is while the dialog still exists, so a destroyed editor is not
    // touched.
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<RobaDetailsDialog*>() == nullptr; }))
        << editor->message().toStdString() << " save offered: " << editor->saveButton()->isVisible();
    EXPECT_EQ(serverRow("roba", code.trimmed())->value("posta").toString(), "12 x 0,5 l");
    // After the save the list is loaded again. Waiting for the code under the selection covers
    // both the reload and the return to the same article.
    ASSERT_TRUE(waitUntil([page, code] {
        return !page->isLoading() && page->selected() && page->rows().at(*page->selected()).value("sifra").toString() == code;
    }));
}

// F2 in a component cell of the bill of materials picks the article from the goods list, and
// the component's name and unit come with it.
TEST_F(ListPageTest, TheArticleEditorPicksAComponentFromTheGoodsList)
{
    // The editor is opened directly with a small row and a set of rights, without a list page
    // behind it. The only SifarnikListPage in the window later is therefore the picker.
    auto* editor = new RobaDetailsDialog(m_session, {{"sifra", "1297"}, {"naziv", "Proizvod"}},
                                         {{"direct_zuv", true}, {"can_edit", true}, {"can_add", true}}, m_window.get());
    editor->resize(m_window->size());
    editor->show();
    ASSERT_TRUE(waitUntil([editor] { return !editor->loading(); }));
    // With these rights the editor has four tabs, and the bill of materials is the last, at index
    // 3. The message is printed because a failed load is the likely reason for fewer.
    ASSERT_EQ(editor->tabs()->count(), 4) << editor->message().toStdString();
    editor->tabs()->setCurrentIndex(3);
    ZuvTable* grid = editor->bom();
    grid->setFocus();
    key(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([grid] { return grid->hasNewRow() && grid->cellEditor(); }));
    key(grid->cellEditor(), Qt::Key_F2);
    SifarnikListPage* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = m_window->findChild<SifarnikListPage*>()) && !picker->isLoading(); }));
    EXPECT_TRUE(picker->options().selectionMode);
    // Read before Enter, as the picker and its rows go away with the choice.
    const QString code = picker->selectedRow()->value("sifra").toString();
    picker->table()->setFocus();
    key(picker->table(), Qt::Key_Return);
    // In this grid "naziv" holds the component's code, while the component's name arrives in
    // "naziv_artikla". That is why a code is compared with the field called a name.
    ASSERT_TRUE(waitUntil([&] { return grid->workingRow() && grid->workingRow()->value("naziv").toString() == code; }))
        << code.toStdString() << " / " << (grid->workingRow() ? grid->workingRow()->value("naziv").toString().toStdString() : "none")
        << " / " << grid->errorText().toStdString() << " / picker open: " << (m_window->findChild<SifarnikListPage*>() != nullptr);
    EXPECT_FALSE(grid->workingRow()->value("naziv_artikla").toString().isEmpty());
    EXPECT_FALSE(grid->workingRow()->value("jm").toString().isEmpty());
    delete editor;
}

// F2 in a fixed-asset group field of the article editor opens the group's code list and writes
// the chosen code into the field.
TEST_F(ListPageTest, TheArticleEditorPicksAFixedAssetGroupWithF2)
{
    auto* editor = new RobaDetailsDialog(m_session, {{"sifra", "1021"}, {"naziv", "Artikal"}},
                                         {{"direct_zuv", true}, {"can_edit", true}}, m_window.get());
    editor->resize(m_window->size());
    editor->show();
    ASSERT_TRUE(waitUntil([editor] { return !editor->loading(); }));
    editor->tabs()->setCurrentIndex(2);
    QLineEdit* group = editor->field("amg");
    group->setFocus();
    key(group, Qt::Key_F2);
    ZuvSifarnikRowsDialog* picker = nullptr;
    // Rows and focus are both waited for. Without rows there would be nothing to take, and an
    // Enter sent before the picker has the focus would land in the editor's field.
    ASSERT_TRUE(waitUntil([&] { return (picker = m_window->findChild<ZuvSifarnikRowsDialog*>()) && picker->visibleCount() > 0
                                        && picker->isAncestorOf(QApplication::focusWidget()); }))
        << editor->message().toStdString();
    const QString code = ZuvSifarnikRowsDialog::codeOf(picker->visibleRow(picker->selectedIndex()));
    key(QApplication::focusWidget() ? QApplication::focusWidget() : picker, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return group->text() == code; })) << group->text().toStdString() << " / " << code.toStdString();
    // An empty code would equal an empty field and let the comparison above pass without any
    // choice, so the picked code must have some text.
    EXPECT_FALSE(code.isEmpty());
    delete editor;
}

TEST_F(ListPageTest, DeletionTheServerRefusesKeepsTheRowAndOneItAllowsRemovesIt)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    page->table()->setFocus();
    // Home goes to the first partner, code 1, which has branches and which the server therefore
    // refuses to delete. The "Da" that follows answers the grid's own question, not the server's
    // refusal.
    key(page->table(), Qt::Key_Home);
    key(page->table(), Qt::Key_Delete);
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Da"));
    // The refusal is shown while the grid may still be finishing the call: keys wait for it.
    ASSERT_TRUE(waitUntil([page] { return !page->table()->errorText().isEmpty() && !page->table()->isBusy(); }));
    EXPECT_TRUE(page->table()->errorText().endsWith(": Partner ima poslovnice i ne može da se obriše."))
        << page->table()->errorText().toStdString();
    // After a refusal the partner must be in both places. A grid that removed the row from the
    // local copy before it had the server's answer would fail the second check.
    EXPECT_TRUE(serverRow("partneri", "1"));
    EXPECT_TRUE(SifarnikRepository(m_session).rowInRam("s_pp", "    1"));

    const qsizetype before = page->rows().size();
    key(page->table(), Qt::Key_End);
    // The code is noted while the row still exists, in its padded form: the local copy is asked
    // for it as it is, the server through the trimmed one.
    const QString last = page->rows().last().value("sifra").toString();
    key(page->table(), Qt::Key_Delete);
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Da"));
    ASSERT_TRUE(waitUntil([&] { return page->rows().size() == before - 1 && !page->table()->isBusy(); }))
        << page->table()->errorText().toStdString() << " sel " << page->table()->selectedIndex() << " of " << before
        << " " << last.toStdString() << " focus " << page->table()->hasFocus();
    EXPECT_FALSE(serverRow("partneri", last.trimmed()));
    EXPECT_FALSE(SifarnikRepository(m_session).rowInRam("s_pp", last));
}

// The lookups' picker opens this module's list page for the lists it keeps, and keeps the plain
// row picker where a price column is asked for.
TEST_F(ListPageTest, LookupPickerOpensTheModulesListPageUnlessPricesAreShown)
{
    // Two levels of optional: the outer one is empty while the picker is still open, the inner one
    // is empty when it was closed without a choice. So has_value() means finished, and the value
    // inside means a row was taken.
    std::optional<std::optional<QVariantMap>> picked;
    // A coroutine lambda reaches its captures through the lambda object, so pick is a named local
    // that outlives the tasks it starts. Calling it as a temporary would leave the resumed
    // coroutine with dangling references.
    auto pick = [&](ZuvSifarnikPickerOptions options) -> QCoro::Task<void> {
        picked = co_await openSifarnikPicker(m_window.get(), "partneri", m_session, "Poslovni partneri", options);
    };
    {
        // The initial code is given padded, as partner codes are stored. Enter without any arrow
        // key must then return this very row.
        auto running = pick({.initialCode = "  120"});
        SifarnikListPage* page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = m_window->findChild<SifarnikListPage*>();
            return page && !page->isLoading();
        }));
        EXPECT_TRUE(page->options().selectionMode);
        page->table()->setFocus();
        key(page->table(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
        ASSERT_TRUE(*picked);
        EXPECT_EQ((*picked)->value("sifra").toString(), "  120");
    }
    // The first picker must be gone before the second part, which expects no list page at all in
    // the window.
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikListPage*>() == nullptr; }));
    picked.reset();
    {
        // For partners a price loader brings up the plain rows dialog. The goods list takes the
        // same option in its own page, as GoodsPickerWithPricesShowsThemInTheListPage shows.
        auto running = pick({.priceLoader = [](const QVariantMap&) { return QStringLiteral("100,00"); }});
        ZuvSifarnikRowsDialog* rows = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            rows = m_window->findChild<ZuvSifarnikRowsDialog*>();
            return rows != nullptr;
        }));
        EXPECT_EQ(m_window->findChild<SifarnikListPage*>(), nullptr);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : rows, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
        EXPECT_FALSE(*picked);
    }
}

TEST_F(ListPageTest, OperatorWithoutTheDeleteRightIsOfferedNoDeletion)
{
    // Operator 01 has fewer rights than the suite's operator. The page must read them from the
    // session it was given, so both the page and the grid's settings are checked.
    const AppSession limited = sessionFor("01", s_token01);
    SifarnikListPage* page = open("partneri", "Poslovni partneri", {}, &limited);
    EXPECT_FALSE(page->canDelete());
    EXPECT_FALSE(page->table()->config().allowDelete);
    // The server refuses it all the same.
    const QString failure = server::test::failureText(
        api().sifarniciDelete("partneri", ZuvServerProcess::demoFirmId(), QJsonObject{{"sifra", "  299"}}, "2026", s_token01));
    // failureText gives this text for a call that went through. Comparing with it checks that
    // there was a refusal, whatever its wording.
    EXPECT_NE(failure, "<no failure>");
}

TEST_F(ListPageTest, PickerReturnsTheRowChosenWithEnterAndNothingOnEscape)
{
    // The outer optional tells that the picker has finished, the inner one whether a row was
    // chosen; it is reset between the two parts so that the first result cannot end the second
    // wait.
    std::optional<std::optional<QVariantMap>> picked;
    auto pick = [&](QString initial) -> QCoro::Task<void> {
        picked = co_await openSifarnikListPicker(m_window.get(), "partneri", m_session, "Poslovni partneri", std::nullopt, initial);
    };
    {
        auto running = pick("  120");
        SifarnikListPage* page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = m_window->findChild<SifarnikListPage*>();
            return page && !page->isLoading();
        }));
        EXPECT_TRUE(page->options().selectionMode);
        ASSERT_TRUE(page->selected());
        // The given code decides where the picker opens, and "Izaberi" is ready at once because a
        // row is selected.
        EXPECT_EQ(page->rows().at(*page->selected()).value("sifra").toString(), "  120");
        EXPECT_TRUE(page->action("Izaberi")->isEnabled());
        // The salesperson filter belongs to the full partner list and is not built in a picker.
        EXPECT_EQ(page->salespersonChoice(), nullptr);
        page->table()->setFocus();
        // One Down from "  120" and Enter must give "  121": the result is the row under the
        // cursor, not the code the picker was opened with.
        key(page->table(), Qt::Key_Down);
        key(page->table(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
        ASSERT_TRUE(*picked);
        EXPECT_EQ((*picked)->value("sifra").toString(), "  121");
    }
    picked.reset();
    {
        auto running = pick(QString());
        SifarnikListPage* page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = m_window->findChild<SifarnikListPage*>();
            return page && !page->isLoading() && page->isVisible();
        }));
        page->table()->setFocus();
        key(page->table(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
        EXPECT_FALSE(*picked);
    }
}

// A name typed over the partner picker goes into its search: Enter filters by it, the next Enter
// takes the highlighted match; a name nothing matches leaves no row to take, never the first one.
TEST_F(ListPageTest, ANameTypedOverThePickerSearchesAndEnterTakesTheMatch)
{
    std::optional<std::optional<QVariantMap>> picked;
    auto pick = [&]() -> QCoro::Task<void> {
        picked = co_await openSifarnikListPicker(m_window.get(), "partneri", m_session, "Poslovni partneri", std::nullopt, QString());
    };
    auto running = pick();
    SifarnikListPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = m_window->findChild<SifarnikListPage*>();
        return page && !page->isLoading() && page->isVisible() && !page->rows().isEmpty();
    }));
    // Types a name letter by letter into whatever has the focus at that moment. The first letter
    // falls on the grid, which passes it on to the search; the rest go straight into the field.
    // The search must then hold exactly this name, so no letter was lost on the way and nothing of
    // an earlier search was left.
    const auto typeName = [&](const QString& name) {
        page->table()->setFocus();
        for (const QChar c : name)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        EXPECT_EQ(page->searchField()->text(), name);
        key(QApplication::focusWidget(), Qt::Key_Return);
        // Enter sends the search and the focus returns to the grid, which is where the next Enter,
        // the one that takes a row, has to arrive.
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->table()->hasFocus(); }));
    };

    // The asserts inside typeName return from the lambda alone, hence ASSERT_NO_FATAL_FAILURE
    // around the call.
    ASSERT_NO_FATAL_FAILURE(typeName(QStringLiteral("Zdravlje")));
    EXPECT_TRUE(page->rows().isEmpty());
    saveScreenshot(m_window.get(), "code_lists_partner_picker_no_match");
    key(page->table(), Qt::Key_Return);
    EXPECT_FALSE(picked.has_value()) << "nothing is taken where nothing was found";

    ASSERT_NO_FATAL_FAILURE(typeName(QStringLiteral("Mlekara")));
    ASSERT_FALSE(page->rows().isEmpty());
    ASSERT_TRUE(page->selected());
    // Noted before Enter closes the picker, so that the row handed back can be compared with the
    // one that was highlighted.
    const QString highlighted = page->rows().at(*page->selected()).value("naziv").toString();
    EXPECT_TRUE(highlighted.startsWith(u"Mlekara")) << highlighted.toStdString();
    key(page->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
    ASSERT_TRUE(*picked);
    EXPECT_EQ((*picked)->value("naziv").toString(), highlighted);
}

// A load that a newer one overtook used to decide what the list showed when it finished last.
TEST_F(ListPageTest, TheLastLoadToFinishNeverOverwritesANewerOne)
{
    SifarnikListPage* page = open("komercijalisti", "Komercijalisti");
    ASSERT_EQ(page->rows().size(), 3);
    // The planted answer is a valid list with a single row, code 99. Had the late reply won, the
    // page would show one row called "Zastareli odgovor" instead of the three salespeople.
    server::test::setFault(s_server->url(), "GET", "/sifarnici/list", 200,
                           R"({"ok":true,"data":[{"sifra":"99","naziv":"Zastareli odgovor"}]})", "application/json", 700);
    auto older = page->load();
    // The server holds the older load for its late reply before the newer one is sent.
    ASSERT_TRUE(waitUntil([] { return test::faultTaken(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/list")); }));
    // Sent only after the server has taken the first request with the planted answer. In the other
    // order the new load might receive that answer itself and the test would prove nothing.
    auto newer = page->load();
    // Both loads over, the delayed older one last: a fixed pause may end before its reply on a busy machine.
    ASSERT_TRUE(waitUntil([&older, &newer] { return older.isReady() && newer.isReady(); }));
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    EXPECT_EQ(page->rows().size(), 3);
    EXPECT_EQ(page->rows().first().value("naziv").toString(), "Marko Petrović");
}

TEST_F(ListPageTest, SalespersonFilterNarrowsThePartnerList)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    // Three salespeople and the entry for all of them make four. The choice is filled apart from
    // the partner rows, so the page being loaded does not yet mean that it is complete.
    ASSERT_TRUE(waitUntil([page] { return page->salespersonChoice()->count() == 4; }));
    EXPECT_EQ(page->salespersonChoice()->itemText(0), "Svi komercijalisti");
    // The code is passed padded to two characters, the way partners store it in "komer", and is
    // compared without trimming.
    runTask(page->setSalespersonFilter(" 2"));
    // An empty list would pass the loop below without a single comparison.
    EXPECT_FALSE(page->rows().isEmpty());
    for (const ZuvTableRow& r : page->rows())
        EXPECT_EQ(r.value("komer").toString(), " 2");
}

// In a desktop inner window the home has no title bar of its own (the window's title is there), and
// a tile asks the desktop for the list's own inner window instead of stacking the list.
TEST_F(ListPageTest, HomeInAnInnerWindowOpensEachListInAWindowOfItsOwn)
{
    QWidget window(m_window.get());
    // The scope is a child of the window and is what the home finds above itself. Its openPage
    // here notes the request and keeps the builder instead of opening anything.
    auto* scope = new ZuvWorkspaceScope(&window);
    QStringList opened;
    ZuvPageBuilder built;
    scope->openPage = [&](const QString& id, const QString& title, ZuvPageBuilder builder) {
        opened.append(id + " | " + title);
        built = std::move(builder);
    };
    auto* box = new QVBoxLayout(&window);
    // Built with false where the home standing on its own is built with true; the two tests expect
    // the title bar hidden and visible accordingly.
    auto* module = new SifarniciPage(m_session, false, &window);
    box->addWidget(module);
    window.resize(1100, 760);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !module->home()->isLoading() && !module->home()->tiles().isEmpty()
                                       && module->home()->tiles().first()->isVisible(); }));
    EXPECT_FALSE(module->home()->titleBar()->isVisible());
    saveScreenshot(&window, "code_lists_home_inner_window");
    module->home()->tile("Poslovni partneri")->click();
    // The request carries the same "dictionary:" id that the list uses as its help topic, followed
    // by the title of the window.
    EXPECT_EQ(opened, QStringList{"dictionary:partneri | Poslovni partneri"});
    EXPECT_EQ(module->currentWidget(), module->home()) << "nothing is stacked over the home";
    ASSERT_TRUE(built);
    QWidget holder;
    // The kept builder is now run as the desktop would run it. The holder on the stack owns the
    // list and destroys it at the end of the test.
    auto* list = qobject_cast<SifarnikListPage*>(built(&holder));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->entity(), "partneri");
    EXPECT_TRUE(list->options().embedded);
}

TEST_F(ListPageTest, HomeShowsTheTilesOfTheOperatorAndOpensAList)
{
    SifarniciPage module(m_session, true);
    module.resize(1100, 760);
    module.show();
    ASSERT_TRUE(waitUntil([&] { return !module.home()->isLoading(); }));
    QStringList titles;
    for (QPushButton* t : module.home()->tiles())
        titles.append(t->property("zuvTileTitle").toString());
    // The order matters too: the pictograms below are matched to the tiles by index.
    EXPECT_EQ(titles, (QStringList{"Magacini", "Poslovni partneri", "Roba", "Komercijalisti"}));
    // Each tile is a card: its pictogram (a warehouse, people, a package, a person), the title in
    // bold and the subtitle under it, a chevron.
    const ZuvIcon pictograms[] = {ZuvIcon::Warehouse, ZuvIcon::People, ZuvIcon::Box, ZuvIcon::PersonPin};
    for (int i = 0; i < module.home()->tiles().size(); ++i) {
        QPushButton* t = module.home()->tiles()[i];
        auto* card = qobject_cast<ZuvCardButton*>(t);
        ASSERT_NE(card, nullptr) << t->text().toStdString();
        EXPECT_TRUE(zuv::test::showsIcon(card, pictograms[i])) << titles[i].toStdString();
        EXPECT_FALSE(card->subtitle().isEmpty()) << t->text().toStdString();
    }
    // As painted: the salespeople's card draws the person at its left.
    ZuvCardButton* salespeople = qobject_cast<ZuvCardButton*>(module.home()->tiles().last());
    // The tile's height is used to place the pictogram, so the layout has to be finished before
    // the rectangle is computed.
    ASSERT_TRUE(waitUntil([&] { return salespeople->isVisible() && salespeople->height() > ZuvCardLook::kIconSize; }));
    // QRect::center() rounds down, which the + 1 makes up for. For a tile 80 high and an icon of
    // 24 the centre is y 39, so the icon starts at 39 - 12 + 1 = 28, which is (80 - 24) / 2.
    const QRect pictogram(ZuvCardLook::kPadding, salespeople->rect().center().y() - ZuvCardLook::kIconSize / 2 + 1,
                          ZuvCardLook::kIconSize, ZuvCardLook::kIconSize);
    saveScreenshot(salespeople, "code_lists_home_salespeople_tile");
    EXPECT_TRUE(zuv::test::paintsGlyphIn(salespeople, pictogram, ZuvIcon::PersonPin));
    ASSERT_TRUE(waitUntil([&] { return module.home()->tiles().last()->isVisible(); }));
    EXPECT_EQ(module.home()->footnote(), "Izmene su dozvoljene prema privilegijama operatera.");
    EXPECT_TRUE(module.home()->titleBar()->isVisible()) << "a page of its own has the title bar";
    saveScreenshot(&module, "code_lists_home");
    // The narrow size serves the screenshot; the page goes back to its full width before the list
    // is opened.
    module.resize(640, 600);
    ASSERT_TRUE(waitUntil([&] { return module.home()->width() == 640; }));
    saveScreenshot(&module, "code_lists_home_640");
    module.resize(1100, 760);
    // Standing alone, the module stacks the list over the home, so currentList() has it right
    // after the click. In an inner window the same click goes to the desktop.
    module.home()->tile("Roba")->click();
    SifarnikListPage* list = module.currentList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([list] { return !list->isLoading(); }));
    EXPECT_EQ(list->entity(), "roba");
    saveScreenshot(&module, "code_lists_goods_grid");
    runTask(list->closePage());
    EXPECT_EQ(module.currentWidget(), module.home());
    // The keyboard is back on the tile that opened the list, where Escape leaves the module.
    ASSERT_TRUE(waitUntil([&] { return module.home()->tile("Roba")->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    bool closed = false;
    QObject::connect(&module, &SifarniciPage::closed, [&] { closed = true; });
    // Sent to the widget that has the focus, the tile, to show that Escape works from there
    // without a click elsewhere first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closed);

    // The same home for operator 01 shows three tiles instead of four, because the tiles follow
    // the operator's rights.
    SifarniciHome limited(sessionFor("01", s_token01));
    limited.show();
    ASSERT_TRUE(waitUntil([&] { return !limited.isLoading(); }));
    EXPECT_EQ(limited.tiles().size(), 3);
    EXPECT_EQ(limited.property("zuvHelpTopic").toString(), "dictionary:index");
    auto* help = limited.findChild<ZuvHelpButton*>();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->topicTitle(), "Šifarnici");
}

TEST_F(ListPageTest, ModuleSelectorOffersTheCodeListsAndBuildsTheirWindows)
{
    // The module registers itself before the registry is asked. The builder is checked for null on
    // its own line, as the next one calls it.
    registerSifarniciModule();
    ASSERT_TRUE(ZuvModuleRegistry::page("sifarnici"));
    // Built without a parent, so the unique_ptr is the page's owner.
    std::unique_ptr<QWidget> page(ZuvModuleRegistry::page("sifarnici")(m_session, false));
    EXPECT_NE(qobject_cast<SifarniciPage*>(page.get()), nullptr);
    bool offered = false;
    for (const AppModuleInfo& m : ZuvModuleRegistry::offeredModules(m_session))
        offered = offered || m.code == u"sifarnici";
    EXPECT_TRUE(offered);
}

TEST_F(ListPageTest, NewAccountIsSavedAndOneTheServerAlreadyHasIsShownAfterARefresh)
{
    SifarnikListPage* page = open("konta", "Kontni plan");
    // Accounts have no details screen, so the action is not built at all instead of being
    // disabled.
    EXPECT_EQ(page->action("Detalji / izmena"), nullptr);
    EXPECT_EQ(page->table()->config().columns.first().title, "Konto");
    EXPECT_EQ(page->table()->config().columns.first().headerMark, ZuvIcon::ArrowUp);
    page->table()->setFocus();
    key(page->table(), Qt::Key_End);
    key(page->table(), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasNewRow(); }));
    // A new account starts with "1" in this field before the operator has typed anything.
    EXPECT_EQ(page->table()->workingRow()->value("fax").toString(), "1");
    // The code, the name and a column passed by Enter lead to column 3, the group, which may stay
    // empty; Enter there saves the row. The waits between the cells keep a key from reaching a
    // grid that is still busy with the previous one.
    type(page->table()->cellEditor(), "2021");
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->table()->editColumn() == 1 && !page->table()->isBusy(); }));
    type(page->table()->cellEditor(), "Kupci u inostranstvu");
    key(page->table()->cellEditor(), Qt::Key_Return);
    key(page->table()->cellEditor(), Qt::Key_Return);
    // The chart's AMG group (which analytics an account keeps) is a field of its own, left empty.
    ASSERT_TRUE(waitUntil([page] { return page->table()->editColumn() == 3 && !page->table()->isBusy(); }));
    EXPECT_EQ(page->table()->config().columns.value(3).key, "amg");
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->hasNewRow() && !page->table()->isBusy(); }))
        << page->table()->errorText().toStdString() << " column " << page->table()->editColumn();
    EXPECT_TRUE(serverRow("konta", "2021"));

    // Another workstation adds 2999; this one's chart does not know it yet.
    api().sifarniciSave("konta", ZuvServerProcess::demoFirmId(), "2026", QJsonObject{{"sifra", "2999"}, {"naziv", "Ostalo"}}, s_token)
        .waitForFinished();
    // The account was saved on the server without the page, so the grid lets 2999 be entered as a
    // new one. The refusal then makes the page read the chart again and select the row that was
    // already there.
    key(page->table(), Qt::Key_End);
    key(page->table(), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasNewRow(); }));
    type(page->table()->cellEditor(), "2999");
    key(page->table()->cellEditor(), Qt::Key_Return);
    // The outcome is a message of the page and not a cell error, because the new row is given up
    // in favour of the existing one.
    ASSERT_TRUE(waitUntil([page] { return page->message() == "Konto 2999 već postoji. Prikazan je postojeći red."; }))
        << page->message().toStdString() << " / " << page->table()->errorText().toStdString();
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->rows().at(*page->selected()).value("sifra").toString(), "2999");
}

// An operator types names without diacritics: "petrovic" finds Petrović, and đ is found typed as
// "dj", as "d" or as itself, in the list's every shown column.
TEST_F(ListPageTest, SearchFindsNamesTypedWithoutDiacritics)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    // A copy of the full list, since page->rows() shrinks with each search while the expected
    // counts must come from all partners.
    const QList<ZuvTableRow> all = page->rows();
    struct Case
    {
        const char* typed;
        const char* found;
    };
    for (const Case c : {Case{"petrovic", "Petrović"}, Case{"PETROVIC", "Petrović"}, Case{"dordevic", "Đorđević"},
                         Case{"djordjevic", "Đorđević"}, Case{"đorđević", "Đorđević"}, Case{"oslobodjenja", "oslobođenja"}}) {
        const QString found = QString::fromUtf8(c.found);
        // The number of matches is counted from the data with the properly written word, then
        // compared with what the plain spelling finds. Name and address are joined with a bar so
        // that a match cannot run from the end of one into the start of the other.
        qsizetype expected = 0;
        for (const ZuvTableRow& r : all) {
            if ((r.value("naziv").toString() + u'|' + r.value("adresa").toString()).contains(found, Qt::CaseInsensitive))
                ++expected;
        }
        // A word that occurs nowhere would make zero equal zero, so each case must have at least
        // one partner behind it.
        ASSERT_GT(expected, 0) << c.found;
        page->searchField()->setFocus();
        page->searchField()->clear();
        // QTest spells only ASCII keys; a Serbian letter arrives as the text of an unnamed key.
        for (const QChar ch : QString::fromUtf8(c.typed)) {
            if (ch.unicode() < 128)
                QTest::keyClick(page->searchField(), ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, page->searchField(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        // Confirms that each letter arrived, the Serbian ones too, before the search result is
        // judged.
        ASSERT_EQ(page->searchField()->text(), QString::fromUtf8(c.typed));
        key(page->searchField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return page->rows().size() == expected; }))
            << c.typed << ": " << page->rows().size() << " of " << expected;
        // The count is already right; checking each row as well makes sure that these are the
        // expected partners and not the same number of others.
        for (const ZuvTableRow& r : page->rows())
            EXPECT_TRUE((r.value("naziv").toString() + u'|' + r.value("adresa").toString()).contains(found, Qt::CaseInsensitive));
    }
}

// After a search Enter leaves the focus in the list; what is typed next is a new search, never a
// change of the selected record.
TEST_F(ListPageTest, TypingOverTheListStartsANewSearchAndChangesNoRecord)
{
    // Partner 3's name as the server has it before anything is typed. It is read again at the end,
    // so an edit started by a stray letter would show.
    const QString third = serverRow("partneri", "3")->value("naziv").toString();
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    page->searchField()->setFocus();
    type(page->searchField(), "petrovic");
    key(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasFocus() && page->rows().size() < 300; }));
    // std::string leaves out the terminating zero that looping over the bare literal would
    // include. The first key falls on the grid, the later ones on the search field that took the
    // focus.
    for (const char c : std::string("nikolic"))
        QTest::keyClick(QApplication::focusWidget(), c); // each key goes where the focus is by then
    EXPECT_TRUE(page->searchField()->hasFocus());
    // The text is "nikolic" alone. The earlier "petrovic" is replaced, not added to.
    EXPECT_EQ(page->searchField()->text(), "nikolic");
    // -1 means that no cell is being edited; together with the next check it shows that the
    // letters did not open the row.
    EXPECT_EQ(page->table()->editColumn(), -1);
    EXPECT_FALSE(page->table()->isRowEditing());
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] {
        return !page->rows().isEmpty() && page->rows().first().value("naziv").toString().contains("Nikolić");
    }));
    for (const ZuvTableRow& r : page->rows())
        EXPECT_TRUE(r.value("naziv").toString().contains("Nikolić")) << r.value("naziv").toString().toStdString();
    EXPECT_EQ(serverRow("partneri", "3")->value("naziv").toString(), third);
}

// Delete names the record it is about to remove and starts on "Ne": Enter keeps the record. The
// article is made in the grid, so that its code is stored padded to the firm's width.
TEST_F(ListPageTest, DeleteNamesTheRecordAndStartsOnNe)
{
    SifarnikListPage* page = open("roba", "Roba");
    page->table()->setFocus();
    key(page->table(), Qt::Key_End);
    key(page->table(), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasNewRow(); }));
    type(page->table()->cellEditor(), "77777");
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->table()->editColumn() == 1; })) << page->table()->errorText().toStdString();
    type(page->table()->cellEditor(), "Artikal za brisanje");
    // Enter goes from cell to cell until the row is saved, six times at most so that a refused
    // cell cannot hold the test. The tariff is the one cell that needs a value, because a new
    // article without it is refused.
    for (int i = 0; i < 6 && page->table()->hasNewRow(); ++i) {
        if (page->table()->cellEditor() && page->table()->config().columns.value(page->table()->editColumn()).key == "fax")
            type(page->table()->cellEditor(), "1");
        // When no cell editor is open the key goes to the grid. The cast gives both branches of
        // the conditional one type.
        key(page->table()->cellEditor() ? static_cast<QWidget*>(page->table()->cellEditor()) : page->table(), Qt::Key_Return);
        waitUntil([page] { return !page->table()->isBusy(); });
    }
    ASSERT_TRUE(waitUntil([page] { return !page->table()->hasNewRow() && !page->table()->isBusy(); }))
        << page->table()->errorText().toStdString();
    ASSERT_TRUE(serverRow("roba", "77777"));
    page->searchField()->setText("7777");
    key(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->rows().isEmpty() && page->table()->hasFocus(); }));
    saveScreenshot(m_window.get(), "code_lists_goods_new_code");
    // Narrows the list to the new article, so that Delete below can meet no other record and the
    // row count of 1 has a clear meaning.
    page->searchField()->setText("za brisanje");
    key(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->rows().size() == 1 && page->table()->hasFocus(); }));
    // Padded on the right, the code is still drawn at the column's right edge with the others.
    EXPECT_NE(page->rows().first().value("sifra").toString(), "77777") << "stored padded";
    // The stored code keeps its blanks on the right, while the drawn text has none at its end;
    // otherwise the digits would stand away from the column's edge.
    EXPECT_EQ(page->table()->cellText(0, 0).trimmed(), "77777");
    EXPECT_FALSE(page->table()->cellText(0, 0).endsWith(u' '));

    key(page->table(), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Ne") != nullptr; }));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Brisanje?"));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Obrisati zapis 77777 - Artikal za brisanje iz šifarnika „Roba”?"))
        << dialogText(m_window.get()).toStdString();
    // Waits for the focus, not just for the button, because the Enter below acts on whatever is
    // focused.
    ASSERT_TRUE(waitUntil([] {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return focused && focused->text() == "Ne";
    }));
    // Maps each button into window coordinates, so that the two can be compared even if their
    // direct parents differ.
    const auto x = [&](const char* text) { return dialogButton(m_window.get(), text)->mapTo(m_window.get(), QPoint()).x(); };
    EXPECT_LT(x("Ne"), x("Da")) << "\"Ne\" stands before \"Da\", as the program's other questions read";
    saveScreenshot(m_window.get(), "code_lists_delete_question");
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Ne") == nullptr && !page->table()->isBusy(); }));
    // After "Ne" the article must be on the server and in the list. The second round answers "Da"
    // to the same question and expects it gone from both.
    EXPECT_TRUE(serverRow("roba", "77777"));
    EXPECT_EQ(page->rows().size(), 1);

    page->table()->setFocus();
    key(page->table(), Qt::Key_Delete);
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Da"));
    ASSERT_TRUE(waitUntil([&] { return page->rows().isEmpty() && !page->table()->isBusy(); }))
        << page->table()->errorText().toStdString();
    EXPECT_FALSE(serverRow("roba", "77777"));
}

// Alt+I in the list prints it: the columns are chosen and the list opens in the document viewer
// under the list's title.
TEST_F(ListPageTest, AltIPrintsTheListIntoTheDocumentViewer)
{
    // With the detached preview chosen the document goes to the service provided below, so the
    // test receives the payload instead of a viewer window.
    ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(m_session), true);
    // Filled by the service handler, which holds it by reference. The wait for the page to stop
    // being busy also makes sure that the handler has returned.
    QVariantMap sent;
    (new ZuvServices(m_window.get()))->provide(ZuvPdfServices{.detached = [&sent](const ZuvDesktopSession&, const QVariantMap& payload) -> QCoro::Task<void> {
        sent = payload;
        co_return;
    }});
    SifarnikListPage* page = open("magacini", "Magacini");
    page->table()->setFocus();
    key(page->table(), Qt::Key_I, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "U redu") != nullptr; }));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Kolone za štampu / izvoz"));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "U redu"));
    // A longer limit than the other waits, as the whole document is produced in between. The
    // page's status is printed when it runs out.
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty() && !page->isBusy(); }, 60000)) << page->statusText().toStdString();
    EXPECT_EQ(sent.value("kind").toString(), "document");
    EXPECT_EQ(sent.value("title").toString(), "Magacini");
    // The document travels as base64 text. Decoded, it must start with the signature that opens a
    // PDF file, so a message put in its place would not pass.
    EXPECT_TRUE(QByteArray::fromBase64(sent.value("pdf").toString().toLatin1()).startsWith("%PDF"));
}

// The tariff drop-down of the goods grid opens by keys: F2 and Alt+Down in the Tbr cell.
TEST_F(ListPageTest, TheGoodsTariffDropDownOpensByKeys)
{
    SifarnikListPage* page = open("roba", "Roba");
    int tariff = -1;
    for (int i = 0; i < page->table()->config().columns.size(); ++i) {
        if (page->table()->config().columns[i].key == "fax")
            tariff = i;
    }
    ASSERT_GE(tariff, 0);
    // The menu may be a top-level window or a child of the test window, so both sets are searched
    // by object name, and hidden ones do not count.
    const auto menuShown = [this] {
        for (QWidget* w : QApplication::topLevelWidgets() + m_window->findChildren<QWidget*>()) {
            if (w->objectName() == "zuv-table-menu" && w->isVisible())
                return true;
        }
        return false;
    };
    for (const auto& [k, mods] : {std::pair{Qt::Key_F2, Qt::KeyboardModifiers()}, std::pair{Qt::Key_Down, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
        // Each turn opens the edit anew, so the second key is tried from the same starting point
        // as the first.
        ASSERT_NO_FATAL_FAILURE(editSelectedTariff(page));
        key(page->table()->cellEditor(), k, mods);
        ASSERT_TRUE(waitUntil(menuShown)) << k;
        saveScreenshot(m_window.get(), "code_lists_goods_tariff_dropdown");
        key(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !menuShown(); }));
        // The first Escape closed the menu and left the row in edit; this one ends the edit, which
        // the next turn needs.
        key(page->table()->cellEditor() ? static_cast<QWidget*>(page->table()->cellEditor()) : page->table(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([page] { return !page->table()->isRowEditing(); }));
    }
}

// A new article's tariff is typed as its code; a cell left without one is refused with the
// message, and the list of tariffs opens beside it.
TEST_F(ListPageTest, NewArticleTakesItsTariffByItsTypedCodeAndIsRefusedWithoutOne)
{
    SifarnikListPage* page = open("roba", "Roba");
    const int tariff = columnOf(page, "fax");
    // Types a value, presses Enter and waits until the grid is idle and has either moved to
    // another column or shown an error. True therefore means that the grid has answered, not that
    // it took the value; the column check after the three calls tells that.
    const auto enterCell = [&](const QString& text) {
        // Read before the key, as the move away from it is what the wait looks for.
        const int column = page->table()->editColumn();
        type(page->table()->cellEditor(), text);
        key(page->table()->cellEditor(), Qt::Key_Return);
        return waitUntil([&] { return !page->table()->isBusy() && (page->table()->editColumn() != column || !page->table()->errorText().isEmpty()); });
    };
    const auto menuShown = [] { return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible(); };
    page->table()->setFocus();
    key(page->table(), Qt::Key_End);
    key(page->table(), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasNewRow() && page->table()->cellEditor(); }));
    ASSERT_TRUE(enterCell("98765"));
    ASSERT_TRUE(enterCell("Artikal sa tarifom"));
    ASSERT_TRUE(enterCell("kom"));
    ASSERT_EQ(page->table()->editColumn(), tariff) << page->table()->errorText().toStdString();

    // Left empty: refused, and the list is offered.
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->table()->errorText() == "Izaberite postojeći tarifni broj."; }))
        << page->table()->errorText().toStdString();
    EXPECT_EQ(page->table()->editColumn(), tariff);
    ASSERT_TRUE(waitUntil(menuShown));
    // The list has the focus when it opens, so Escape closes it alone; the new row stays and its
    // cell gets the keyboard back.
    key(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menuShown(); }));

    // Typed: the code lands in the cell and the row is saved with it.
    ASSERT_TRUE(waitUntil([&] { return page->table()->cellEditor() && page->table()->cellEditor()->hasFocus(); }));
    type(page->table()->cellEditor(), "3");
    // The operator's "3" stays in the cell as typed and is not turned into a pick from the
    // drop-down.
    EXPECT_EQ(page->table()->editorText(), "3");
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->table()->isBusy() && page->table()->editColumn() != tariff; }))
        << page->table()->errorText().toStdString();
    // Passes whatever cells follow the tariff until the row is stored, so the test does not depend
    // on how many there are.
    while (page->table()->hasNewRow() && page->table()->cellEditor()) {
        key(page->table()->cellEditor(), Qt::Key_Return);
        waitUntil([&] { return !page->table()->isBusy(); });
    }
    ASSERT_TRUE(waitUntil([&] { return !page->table()->hasNewRow() && !page->table()->isBusy(); }));
    EXPECT_EQ(page->table()->errorText(), "");
    const auto saved = serverRow("roba", "98765");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("fax").toString().trimmed(), "3");
    // The goods list of the later tests stays as the demo firm has it.
    api().sifarniciDelete("roba", ZuvServerProcess::demoFirmId(), QJsonObject{{"sifra", saved->value("sifra")}}, "2026", s_token)
        .waitForFinished();
    // The article was deleted through the api, past the page, so the local copy would still hold
    // 98765 until the goods table is read again.
    SifarnikRepository(m_session).syncTable("s_roba", true).waitForFinished();
}

// The tariff list of a row at the foot of the screen opens above the cell, whole on the screen.
TEST_F(ListPageTest, TheTariffListOfTheLastRowStaysOnTheScreen)
{
    // The window reaches the foot of the screen, its last row too.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // Covers the lower two thirds of the screen. On one 900 high starting at 0 the window begins
    // at 300 and is 600 high, so its last rows have little room below them.
    m_window->setGeometry(screen.x(), screen.y() + screen.height() / 3, screen.width(), screen.height() * 2 / 3);
    SifarnikListPage* page = open("roba", "Roba");
    page->table()->setFocus();
    key(page->table(), Qt::Key_End);
    ASSERT_NO_FATAL_FAILURE(editSelectedTariff(page));
    // Taken in global coordinates before the list opens, because the menu's geometry is compared
    // with the screen as well.
    const int cellTop = page->table()->cellEditor()->mapToGlobal(QPoint(0, 0)).y();
    key(page->table()->cellEditor(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil([] { return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible(); }));
    const QRect list = ZuvTableMenu::active()->geometry();
    EXPECT_GE(list.top(), screen.top());
    EXPECT_LE(list.bottom(), screen.bottom()) << list.y() << "+" << list.height() << " of " << screen.height();
    // The list has to go above only when it does not fit below. With the cell at 800, 30 high, and
    // a list of 200, the sum 1030 passes a screen bottom of 899, so the list must start higher
    // than the cell.
    if (cellTop + page->table()->cellEditor()->height() + list.height() > screen.bottom())
        EXPECT_LT(list.top(), cellTop) << "the list opens above the cell it belongs to";
    // Closes the menu without a choice; the cell then has its editor again and Escape can leave
    // the row.
    ZuvTableMenu::active()->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->isBusy() && page->table()->cellEditor(); }));
    key(page->table()->cellEditor(), Qt::Key_Escape);
}

// The point-of-sale goods picker is the goods list in picker mode with a "Cena" column from the
// caller's prices, 140 wider than the plain goods picker; a price is asked once per article, a
// failed one shows "—" with its reason.
TEST_F(ListPageTest, GoodsPickerWithPricesShowsThemInTheListPage)
{
    QStringList asked;
    ZuvSifarnikPickerOptions options;
    // Three outcomes for the first three articles: 1001 gets a price, 1002 throws, 1003 gives an
    // empty string. Each call is noted, so that repeated questions can be counted.
    options.priceLoader = [&asked](const QVariantMap& row) {
        const QString code = row.value("sifra").toString().trimmed();
        asked.append(code);
        if (code == "1002")
            throw AppError(QStringLiteral("Kasa ne odgovara."));
        return code == "1003" ? QString() : QStringLiteral("1.234,50");
    };
    std::optional<std::optional<QVariantMap>> picked;
    // This lambda is a temporary that is gone after the call, so it captures nothing: parent,
    // session, options and the address of the result go in as parameters, which the coroutine
    // keeps in its own frame.
    auto running = [](QWidget* parent, AppSession session, ZuvSifarnikPickerOptions o,
                      std::optional<std::optional<QVariantMap>>* out) -> QCoro::Task<void> {
        *out = co_await openSifarnikPicker(parent, "roba", session, "Roba", o);
    }(m_window.get(), m_session, options, &picked);
    SifarnikListPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = m_window->findChild<SifarnikListPage*>();
        return page && !page->isLoading() && page->table()->displayedCount() > 0;
    }));
    const QList<ZuvTableColumn>& columns = page->table()->config().columns;
    ASSERT_EQ(columns.last().key, "__ZUV_POS_PRICE");
    EXPECT_EQ(columns.last().title, "Cena");
    EXPECT_FALSE(columns.last().editable);
    // The price column is added after the list's own columns, so its index is the last one.
    const int price = int(columns.size()) - 1;
    EXPECT_EQ(page->table()->cellText(0, price), "1.234,50");
    // The thrown error becomes a dash, with its reason in the column's tooltip. The empty price of
    // 1003 two lines below is shown as "…", so a price not given is told apart from one that
    // failed.
    EXPECT_EQ(page->table()->cellText(1, price), "—");
    EXPECT_EQ(columns.last().tooltip(page->table()->displayedRow(1)), "Cena nije učitana: Kasa ne odgovara.");
    EXPECT_EQ(page->table()->cellText(2, price), "…");
    // Forces one more painting. If drawing a cell asked for its price each time, the count for
    // 1001 would be higher than one.
    page->table()->viewport()->repaint();
    EXPECT_EQ(asked.count("1001"), 1) << "asked once, whatever the redraws";
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
    ASSERT_NE(surface, nullptr);
    auto* frame = surface->findChild<ZuvResizableDialog*>();
    ASSERT_NE(frame, nullptr);
    // 930 for the plain goods picker and 140 for the added column, 1070 in all. It is the size
    // asked for, not the one the test window may allow.
    EXPECT_EQ(frame->requestedSize().width(), 930 + 140);
    saveScreenshot(m_window.get(), "code_lists_goods_picker_prices");
    page->table()->setFocus();
    key(page->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
    ASSERT_TRUE(*picked);
    EXPECT_EQ((*picked)->value("sifra").toString().trimmed(), "1001");
}

// A new linked goods code of a partner: entering the code cell opens the goods list at once, and
// the article chosen there by Enter becomes the row's code.
TEST_F(ListPageTest, NewLinkedGoodsCodeIsPickedFromTheGoodsList)
{
    SifarnikListPage::Options options;
    // The list shows the codes of one partner, given by his padded code. The same value must later
    // stand in the new row's "sifpp" without being typed.
    options.parentCode = "    3";
    options.embedded = true;
    SifarnikListPage* page = open("roba_pp", "Uporedni šifarnik oznaka robe", options);
    ASSERT_EQ(page->message(), "");
    page->table()->setFocus();
    key(page->table(), Qt::Key_Insert);
    SifarnikListPage* goods = nullptr;
    // Insert alone brings the picker; no F2 is sent. If it does not come, the grid's error text
    // says why.
    ASSERT_TRUE(waitUntil([&] { return (goods = shownGoodsPicker<SifarnikListPage>(m_window.get())) != nullptr; }))
        << page->table()->errorText().toStdString();
    // Taken before Enter, since the goods page closes with the choice.
    const QString first = goods->rows().first().value("sifra").toString();
    goods->table()->setFocus();
    key(goods->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->table()->workingRow() && page->table()->workingRow()->value("sifra").toString() == first; }))
        << (page->table()->workingRow() ? page->table()->workingRow()->value("sifra").toString().toStdString() : "no row");
    EXPECT_EQ(page->table()->workingRow()->value("sifpp").toString(), "    3");
}

// Without tariff numbers of the first table the Tbr look-up says so instead of offering nothing.
TEST_F(ListPageTest, TariffLookUpWithoutTariffsSaysTheFirstTableIsEmpty)
{
    // The firm's copy of the tariff table has no rows; the server's copy comes back afterwards.
    LocalDb::instance().run([](sql::Database& db) { db.execute(QStringLiteral("DELETE FROM s_tbr")); }).waitForFinished();
    // The copy in memory is dropped too, and then the goods table alone is synchronised: the page
    // can open with its articles while the tariff table stays empty.
    SifarnikRepository::resetRam();
    SifarnikRepository(m_session).syncTable("s_roba", true).waitForFinished();
    // The guard also runs when an assert leaves the test early. Without it later tests would work
    // on a copy that has no tariffs.
    const auto restore = qScopeGuard([this] {
        SifarnikRepository::resetRam();
        SifarnikRepository(m_session).syncTable("s_tbr", true).waitForFinished();
    });
    SifarnikListPage* page = open("roba", "Roba");
    ASSERT_NO_FATAL_FAILURE(editSelectedTariff(page));
    key(page->table()->cellEditor(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->errorText().isEmpty(); }));
    EXPECT_EQ(page->table()->errorText(), "Prva tabela tarifnih brojeva je prazna.");
}

// The action bar's buttons carry their icons: in a picker "Izaberi" (check, filled) and "Izlaz";
// on a page the details, "NBS" for partners, "Print", "Export" and "Izlaz".
TEST_F(ListPageTest, TheActionBarsButtonsCarryTheirIcons)
{
    using Glyphs = QList<QPair<QString, ZuvIcon>>;
    const struct
    {
        // Text and icon of each expected button. An empty text stands for the search button, which
        // is found by its object name.
        const char* entity;
        bool picker;
        Glyphs buttons;
    } cases[] = {
        {"roba", true, {{"", ZuvIcon::Search}, {"Izaberi", ZuvIcon::Check}, {"Izlaz", ZuvIcon::Close}}},
        {"partneri", false,
         {{"", ZuvIcon::Search}, {"Detalji / izmena", ZuvIcon::OpenInNew}, {"NBS", ZuvIcon::Bank}, {"Print", ZuvIcon::Print},
          {"Export", ZuvIcon::Download}, {"Izlaz", ZuvIcon::Exit}}},
        {"magacini", false, {{"Otvori", ZuvIcon::OpenInNew}, {"Print", ZuvIcon::Print}, {"Export", ZuvIcon::Download}, {"Izlaz", ZuvIcon::Exit}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entity);
        SifarnikListPage::Options options;
        options.selectionMode = c.picker;
        SifarnikListPage* page = open(c.entity, c.entity, options);
        for (const auto& [text, glyph] : c.buttons) {
            // The search button shows only its icon; its name is its tooltip.
            QPushButton* found = text.isEmpty() ? page->findChild<QPushButton*>(QStringLiteral("sifarnikSearch")) : nullptr;
            // Matches by text and takes buttons not hidden within the page, so a button that
            // exists but is not offered does not count.
            for (QPushButton* b : page->findChildren<QPushButton*>())
                if (!text.isEmpty() && b->text() == text && b->isVisibleTo(page))
                    found = b;
            ASSERT_NE(found, nullptr) << text.toStdString();
            if (text.isEmpty())
                EXPECT_EQ(found->toolTip(), QStringLiteral("Traži"));
            if (text != u"Izaberi") // the filled button draws its glyph in the highlight's text colour
                EXPECT_TRUE(showsIcon(found, glyph)) << text.toStdString();
            // The check above tells which glyph the button was given; this one looks at whether
            // the button really paints an icon. It covers the filled "Izaberi" too, which the
            // check above leaves out.
            EXPECT_TRUE(paintsItsIcon(found)) << text.toStdString();
        }
        if (c.picker) {
            auto* pick = page->findChild<QPushButton*>(QStringLiteral("sifarnikPick"));
            ASSERT_NE(pick, nullptr);
            EXPECT_FALSE(pick->styleSheet().isEmpty()) << "the filled button";
            saveScreenshot(page, QStringLiteral("code_list_picker_actions"));
        } else if (QByteArray(c.entity) == "partneri") {
            saveScreenshot(page, QStringLiteral("code_list_partner_actions"));
        }
    }
}

// The bar's status and the picker's keys are small text beside the buttons, the status bold, each
// whole on screen; under 900 pixels the bar keeps its buttons whole and scrolls sideways.
TEST_F(ListPageTest, TheActionBarsTextsAreSmallAndANarrowPageScrollsIt)
{
    for (const bool picker : {true, false}) {
        SCOPED_TRACE(picker ? "picker" : "page");
        SifarnikListPage::Options options;
        options.selectionMode = picker;
        SifarnikListPage* page = open("partneri", "Poslovni partneri", options);
        auto* status = page->findChild<QLabel*>(QStringLiteral("sifarnikStatus"));
        ASSERT_NE(status, nullptr);
        QPushButton* exit = nullptr;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == u"Izlaz")
                exit = b;
        ASSERT_NE(exit, nullptr);
        // QFontInfo describes the font in use, while QFont only says what was asked for, so the
        // sizes compared are the ones on screen.
        const QFontInfo buttonFont(exit->font());
        EXPECT_TRUE(QFontInfo(status->font()).bold());
        EXPECT_LT(QFontInfo(status->font()).pointSizeF(), buttonFont.pointSizeF());
        // The label must be at least as wide as its text, otherwise the end of the status would be
        // cut off.
        EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text()));
        // Nothing follows the label "BP: " here.
        EXPECT_EQ(status->text(), QStringLiteral("BP: "));
        auto* keys = page->findChild<QLabel*>(QStringLiteral("sifarnikKeys"));
        if (picker) {
            ASSERT_NE(keys, nullptr);
            EXPECT_FALSE(QFontInfo(keys->font()).bold());
            EXPECT_LT(QFontInfo(keys->font()).pointSizeF(), buttonFont.pointSizeF());
            EXPECT_GE(keys->width(), keys->fontMetrics().horizontalAdvance(keys->text())) << "the keys' hint is whole";
        } else {
            EXPECT_EQ(keys, nullptr);
        }

        page->resize(640, 600);
        // Three steps up from the button: the bar that holds it, the scroll area's viewport, and
        // the scroll area. Another container around the button would break this chain, and the
        // next line would report it.
        auto* scroller = qobject_cast<QScrollArea*>(exit->parentWidget()->parentWidget()->parentWidget());
        ASSERT_NE(scroller, nullptr);
        ASSERT_TRUE(waitUntil([&] { return scroller->horizontalScrollBar()->maximum() > 0; }));
        // The page is 640 wide while the bar stays at 900, which is why there is something to
        // scroll.
        EXPECT_EQ(exit->parentWidget()->width(), 900) << "laid out 900 wide";
        // Button and label differ in height, so their centres are compared, with 2 pixels allowed
        // for rounding.
        EXPECT_LE(std::abs(exit->geometry().center().y() - status->geometry().center().y()), 2) << "one row, not wrapped";
        EXPECT_GE(exit->width(), exit->sizeHint().width());
        scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum());
        ASSERT_TRUE(waitUntil([&] {
            // The button's rectangle in viewport coordinates must lie wholly inside the visible
            // part, not just touch it.
            return QRect(QPoint(0, 0), scroller->viewport()->size())
                .contains(QRect(exit->mapTo(scroller->viewport(), QPoint(0, 0)), exit->size()));
        })) << "Izlaz is reached by scrolling";
        saveScreenshot(page, picker ? QStringLiteral("code_list_picker_actions_640") : QStringLiteral("code_list_partner_actions_640"));
        delete page;
    }
}

// A picker edits nothing: a code typed over its list jumps to that row, the search stays as it was.
TEST_F(ListPageTest, TypingOverAPickerJumpsToTheTypedCode)
{
    SifarnikListPage::Options options;
    options.selectionMode = true;
    SifarnikListPage* page = open("roba", "Roba", options);
    page->table()->setFocus();
    for (const char c : std::string("1005"))
        QTest::keyClick(QApplication::focusWidget(), c);
    // Digits typed over a picker's list move the cursor to the row with that code, while
    // ANameTypedOverThePickerSearchesAndEnterTakesTheMatch shows letters going into the search.
    // The code is compared trimmed.
    ASSERT_TRUE(waitUntil([page] {
        return page->table()->displayedRow(page->table()->selectedIndex()).value("sifra").toString().trimmed() == "1005";
    }));
    EXPECT_EQ(page->searchField()->text(), "");
    EXPECT_TRUE(page->table()->hasFocus());
}

// Where help is on, a list opened from a module's menu stands in a dialog that wears the help
// button over its card's top-right corner, beside the search row: the sort choice ends short of
// it, whole inside the card, at the dialog's opening size, at a middle one and at its narrowest.
TEST_F(ListPageTest, TheSortChoiceStandsClearOfTheHelpButton)
{
    // The program's button padding: the row's buttons give way only down to their text within it.
    const QString styleBefore = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 16px; border-radius: 8px; }"));
    // The style sheet belongs to the whole application, so it is put back even when an assert ends
    // the test early.
    const auto unstyle = qScopeGuard([styleBefore] { qApp->setStyleSheet(styleBefore); });
    const test::ScopedDialogHelp help(m_window.get());
    const ZuvModuleRegistry::DictionaryPageBuilder build = sifarniciDictionaryPageBuilder();
    ASSERT_TRUE(build);
    const AppSession session = m_session;
    for (const auto& [entity, title] : {std::pair{"konta", "Kontni plan"}, std::pair{"roba", "Roba / materijal"},
                                        std::pair{"partneri", "Poslovni partneri"}}) {
        SCOPED_TRACE(entity);
        // Each list gets its own QString copies, which the builder lambda takes by value, so it
        // does not depend on the loop's variables.
        const QString name = QString::fromLatin1(entity);
        const QString caption = QString::fromUtf8(title);
        showZuvModulePage(
            m_window.get(), [build, session, name, caption](QWidget* parent) { return build(name, session, caption, parent); },
            "sif." + name + ".list", zuvDesktopSession(m_session));
        SifarnikListPage* page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = m_window->findChild<SifarnikListPage*>();
            return page && !page->isLoading() && page->table()->displayedCount() > 0;
        }));
        auto* surface = m_window->findChild<ZuvHelpAutoSurface*>();
        ASSERT_NE(surface, nullptr);
        auto* frame = m_window->findChild<ZuvResizableDialog*>();
        ASSERT_NE(frame, nullptr);
        // Brings widgets with different parents into the window's coordinates, where their
        // rectangles can be compared.
        const auto inWindow = [this](const QWidget* w) { return QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size()); };
        const auto check = [&](const char* size) {
            SCOPED_TRACE(size);
            // The button follows the card the grip resizes.
            ASSERT_TRUE(waitUntil([&] {
                // QRect::right() is one less than x plus width, hence the + 1. For a card at x 100
                // and 700 wide, right() is 799 and its edge 800; the button starts
                // kZuvHelpAutoButtonReach before that.
                return surface->button() && surface->button()->isVisible()
                       && inWindow(surface->button()).x() == inWindow(frame->box()).right() + 1 - kZuvHelpAutoButtonReach;
            }));
            const QRect help = inWindow(surface->button());
            const QRect choice = inWindow(page->sortChoice());
            EXPECT_FALSE(help.intersects(choice)) << choice.right() << " / " << help.left();
            EXPECT_TRUE(inWindow(frame->box()).contains(choice));
            // The sort choice may become narrower but not below its minimum hint, at which the
            // arrow would be cut.
            EXPECT_GE(choice.width(), page->sortChoice()->minimumSizeHint().width()) << "its arrow is whole";
            EXPECT_TRUE(page->sortChoice()->isVisible());
            for (QPushButton* button : page->findChildren<QPushButton*>()) {
                if (button->toolTip() != u"Traži" && button->toolTip() != u"Obriši filter")
                    continue;
                // 32 is the 16 pixels of side padding from the style sheet above, taken twice. A
                // narrower button would have to cut its icon.
                EXPECT_GE(button->width(), button->iconSize().width() + 32)
                    << button->toolTip().toStdString() << ": its icon is cut";
            }
            EXPECT_GE(page->searchField()->width(), page->searchField()->fontMetrics().horizontalAdvance(QStringLiteral("Pretr")))
                << "the search field has room for the start of a word";
        };
        check("opened");
        // Moves the grip left by half of what the card has over 700, so a card 1000 wide gets
        // -150. The check then waits for the help button to follow.
        frame->resizeByGrip(QPointF(-(frame->box()->width() - 700) / 2.0, 0));
        check("middle");
        // Far more than the card can give, so the resize ends at the smallest size the dialog
        // allows.
        frame->resizeByGrip(QPointF(-2000, -2000));
        check("narrowest");
        test::saveScreenshot(m_window.get(), QStringLiteral("code_lists_search_row_narrowest_") + name);
        // The page must be destroyed before the next list opens, or findChild could return the old
        // one and its dialog.
        page->closePage();
        ASSERT_TRUE(waitUntil([this] { return !m_window->findChild<SifarnikListPage*>(); }));
    }
}

// Esc in the search empties it and the list shows every row again, the keyboard staying in the
// field, whether the search was sent or only typed; Esc in the empty search closes the list as Esc
// in the grid does. Lists filtered in memory and lists read again from the copy behave alike.
TEST_F(ListPageTest, EscapeInTheSearchEmptiesItThenClosesTheList)
{
    // Two lists because their searches work differently: partners are filtered in memory,
    // warehouses are read again from the copy.
    for (const auto& [entity, title, typed] : {std::tuple{"partneri", "Poslovni partneri", "d.o.o"},
                                               std::tuple{"magacini", "Magacini", "4"}}) {
        SCOPED_TRACE(entity);
        // Counts how many times the page asked to be closed. The callback holds it by reference,
        // so the page is deleted before the end of each turn.
        int closed = 0;
        SifarnikListPage::Options options;
        options.onClose = [&closed](std::optional<QVariantMap> picked) {
            // Leaving by Escape hands back no row.
            EXPECT_FALSE(picked.has_value());
            ++closed;
        };
        SifarnikListPage* page = open(entity, title, options);
        const qsizetype all = page->rows().size();
        ASSERT_GT(all, 1);
        QLineEdit* search = page->searchField();

        search->setFocus();
        type(search, QString::fromUtf8(typed));
        key(search, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return page->rows().size() < all && !page->isLoading(); }));
        ASSERT_GT(page->rows().size(), 0);
        // Enter has moved the focus to the grid, where Escape would close the list, so the field
        // takes it back first.
        search->setFocus();
        key(search, Qt::Key_Escape);
        // All rows must return by Escape alone, without another Enter in the emptied field.
        ASSERT_TRUE(waitUntil([&] { return page->rows().size() == all && !page->isLoading(); }));
        EXPECT_EQ(search->text(), "");
        EXPECT_EQ(page->table()->displayedCount(), all);
        EXPECT_TRUE(search->hasFocus());
        EXPECT_EQ(closed, 0) << "the first Esc empties the search, it does not leave the list";

        // Typed and never sent: the field empties, the rows were all there already.
        type(search, QStringLiteral("zz"));
        key(search, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return search->text().isEmpty() && !page->isLoading(); }));
        // "zz" was not sent, so the list still held all its rows. This Escape, too, stops at
        // emptying the field and does not close the list.
        EXPECT_EQ(page->rows().size(), all);
        EXPECT_EQ(closed, 0);

        key(search, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return closed == 1; })) << "Esc in the empty search closes the list";
        delete page;
    }
}
