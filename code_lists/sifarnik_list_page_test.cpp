// The list pages as an operator meets them: real widgets offscreen over the real zuv_server and
// the local copy it synchronised.

#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnici_home.h"
#include "code_lists/sifarnik_list_page.h"

#include "app/desktop/zuv_module_registry.h"
#include "goods/roba_details_dialog.h"
#include "code_lists/common/zuv_dictionary_preferences.h"
#include "code_lists/common/zuv_row_picker.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace zuv;
using namespace zuv::test;

namespace {

class ListPageTest : public CodeListSuite
{
protected:
    SifarnikListPage* open(const QString& entity, const QString& title, SifarnikListPage::Options options = {},
                           const AppSession* session = nullptr)
    {
        auto* page = new SifarnikListPage(session ? *session : m_session, entity, title, options, m_window.get());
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

    static QJsonArray serverRows(const QString& entity)
    {
        return api()
            .sifarniciList(entity, ZuvServerProcess::demoFirmId(), "2026", s_token)
            .result()
            .value("data")
            .toArray();
    }

    static std::optional<QJsonObject> serverRow(const QString& entity, const QString& code)
    {
        for (const QJsonValue& v : serverRows(entity)) {
            if (v.toObject().value("sifra").toString().trimmed() == code)
                return v.toObject();
        }
        return std::nullopt;
    }
};

struct ListCase
{
    const char* entity;
    const char* title;
    int minimumRows;
    const char* firstColumn;
};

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
    EXPECT_EQ(page->pageTitle(), QString(c.title) + " (" + QString::number(page->rows().size()) + ")");
    ASSERT_GT(page->table()->config().columns.size(), 0);
    EXPECT_TRUE(page->table()->config().columns.first().title.startsWith(QString::fromUtf8(c.firstColumn)));
    EXPECT_EQ(page->table()->displayedCount(), page->rows().size());
}

INSTANTIATE_TEST_SUITE_P(CodeLists, EachList,
                         ::testing::Values(ListCase{"partneri", "Poslovni partneri", 300, "Šifra"},
                                           ListCase{"roba", "Roba", 300, "Šifra"},
                                           ListCase{"magacini", "Magacini", 4, "Šifra"},
                                           ListCase{"konta", "Kontni plan", 4, "Konto"},
                                           ListCase{"komercijalisti", "Komercijalisti", 3, "Šifra"}));

TEST_F(ListPageTest, ListNotInRamSaysSoOverAnEmptyGrid)
{
    SifarnikRepository::resetRam();
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    EXPECT_EQ(page->message(), "Šifarnik s_pp nije učitan u RAM. Pokrenite sinhronizaciju šifarnika.");
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_TRUE(page->messageLabel()->isVisible());
}

TEST_F(ListPageTest, SearchMatchesShownColumnsTrimmedAndInLowerCaseOnEnter)
{
    SifarnikListPage* page = open("magacini", "Magacini");
    ASSERT_EQ(page->rows().size(), 4);
    SifarnikListPage* partners = open("partneri", "Poslovni partneri");
    const QString name = partners->rows().at(7).value("naziv").toString();
    partners->searchField()->setText("  " + name.toUpper() + " ");
    EXPECT_EQ(partners->rows().size(), 300) << "typing alone filters nothing";
    key(partners->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([partners] { return partners->rows().size() < 300; }));
    for (const ZuvTableRow& r : partners->rows())
        EXPECT_TRUE(r.value("naziv").toString().contains(name, Qt::CaseInsensitive));
    EXPECT_TRUE(partners->table()->hasFocus());

    // Warehouses search their sort field (the code) only: a name does not match.
    page->searchField()->setText("čukarica");
    key(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->rows().isEmpty(); }));
    page->searchField()->setText("4");
    key(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->rows().size() == 1; }));
    EXPECT_EQ(page->rows().first().value("naziv").toString(), "Skladište Čukarica");
}

TEST_F(ListPageTest, SortKeepsTheSelectedRecordAndIgnoresColumnsThatAreNoOption)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    page->setSelected(5);
    const QString selected = page->rows().at(5).value("sifra").toString();
    runTask(page->sortBy("naziv"));
    EXPECT_EQ(page->sortField(), "naziv");
    for (int i = 1; i < page->rows().size(); ++i)
        EXPECT_LE(page->rows()[i - 1].value("naziv").toString().toLower(), page->rows()[i].value("naziv").toString().toLower());
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->rows().at(*page->selected()).value("sifra").toString(), selected);
    EXPECT_EQ(page->table()->config().columns[1].title, "Naziv ▲");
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
    ASSERT_EQ(page->sortChoice()->itemData(page->sortChoice()->currentIndex() + 1).toString(), "naziv");
    page->sortChoice()->setFocus();
    key(page->sortChoice(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([page] { return page->sortField() == "naziv"; }));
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
    const AppSession other = sessionFor(QStringLiteral("01"), s_token01);
    SifarnikListPage* theirs = open("partneri", "Poslovni partneri", {}, &other);
    EXPECT_EQ(theirs->sortField(), "sifra"); // another operator keeps theirs
    delete theirs;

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
    EXPECT_EQ(suggested, "  301");
    QWidget* editor = page->table()->cellEditor();
    key(editor, Qt::Key_Tab);
    type(page->table()->cellEditor(), "Novi kupac d.o.o.");
    for (int i = 0; i < 4; ++i)
        key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->hasNewRow() && !page->table()->isBusy(); }));
    EXPECT_EQ(page->table()->errorText(), "");
    const auto saved = serverRow("partneri", "301");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("naziv").toString(), "Novi kupac d.o.o.");
    ASSERT_TRUE(waitUntil([page] { return page->rows().size() == 301; }));
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->rows().at(*page->selected()).value("naziv").toString(), "Novi kupac d.o.o.");
    EXPECT_TRUE(SifarnikRepository(m_session).rowInRam("s_pp", "  301")) << "the local copy followed";
}

// The server is the one that refuses a taken code: a typed "7" is the partner "    7".
TEST_F(ListPageTest, ServerRefusesADuplicateCodeHoweverItIsTyped)
{
    for (const QString& typed : {QStringLiteral("7"), QStringLiteral("    7"), QStringLiteral(" 7 ")}) {
        const QString failure = server::test::failureText(api().sifarniciSave(
            "partneri", ZuvServerProcess::demoFirmId(), "2026", QJsonObject{{"sifra", typed}, {"naziv", "Dupla šifra"}}, s_token));
        EXPECT_TRUE(failure.contains("Zapis sa šifrom 7 već postoji.")) << failure.toStdString();
    }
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
    EXPECT_EQ(page->table()->editColumn(), 0);
    EXPECT_EQ(page->table()->editorText(), "1005");
    key(page->table()->cellEditor(), Qt::Key_Return);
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
    page->table()->build(page->table()->rows(), page->table()->config(), [&] {
        ZuvTableParams p = page->table()->params();
        p.selectedIndex = 9;
        return p;
    }());
    key(page->table(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(page->table()->isRowEditing());
    type(page->table()->cellEditor(), "Preimenovani partner");
    for (int i = 0; i < 4; ++i)
        key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->table()->isRowEditing() && !page->table()->isBusy(); }));
    EXPECT_EQ(serverRow("partneri", code.trimmed())->value("naziv").toString(), "Preimenovani partner");
    ASSERT_TRUE(waitUntil([page, code] {
        return page->selected() && page->rows().at(*page->selected()).value("sifra").toString() == code;
    }));
    EXPECT_EQ(page->rows().at(*page->selected()).value("naziv").toString(), "Preimenovani partner");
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
    ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<RobaDetailsDialog*>()) && !editor->loading(); }));
    EXPECT_EQ(editor->title(), "Roba " + code + " - " + page->rows().at(12).value("naziv").toString());
    ASSERT_TRUE(editor->message().isEmpty()) << editor->message().toStdString();
    editor->field("posta")->setText("12 x 0,5 l");
    QTest::keyClick(editor->field("posta"), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<RobaDetailsDialog*>() == nullptr; }))
        << editor->message().toStdString() << " save offered: " << editor->saveButton()->isVisible();
    EXPECT_EQ(serverRow("roba", code.trimmed())->value("posta").toString(), "12 x 0,5 l");
    ASSERT_TRUE(waitUntil([page, code] {
        return !page->isLoading() && page->selected() && page->rows().at(*page->selected()).value("sifra").toString() == code;
    }));
}

// F2 in a component cell of the bill of materials picks the article from the goods list, and
// the component's name and unit come with it.
TEST_F(ListPageTest, TheArticleEditorPicksAComponentFromTheGoodsList)
{
    auto* editor = new RobaDetailsDialog(m_session, {{"sifra", "1297"}, {"naziv", "Proizvod"}},
                                         {{"direct_zuv", true}, {"can_edit", true}, {"can_add", true}}, m_window.get());
    editor->resize(m_window->size());
    editor->show();
    ASSERT_TRUE(waitUntil([editor] { return !editor->loading(); }));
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
    const QString code = picker->selectedRow()->value("sifra").toString();
    picker->table()->setFocus();
    key(picker->table(), Qt::Key_Return);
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
    ASSERT_TRUE(waitUntil([&] { return (picker = m_window->findChild<ZuvSifarnikRowsDialog*>()) && picker->visibleCount() > 0; }))
        << editor->message().toStdString();
    const QString code = ZuvSifarnikRowsDialog::codeOf(picker->visibleRow(picker->selectedIndex()));
    key(QApplication::focusWidget() ? QApplication::focusWidget() : picker, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return group->text() == code; })) << group->text().toStdString() << " / " << code.toStdString();
    EXPECT_FALSE(code.isEmpty());
    delete editor;
}

TEST_F(ListPageTest, DeletionTheServerRefusesKeepsTheRowAndOneItAllowsRemovesIt)
{
    SifarnikListPage* page = open("partneri", "Poslovni partneri");
    page->table()->setFocus();
    key(page->table(), Qt::Key_Home);
    key(page->table(), Qt::Key_Delete);
    // The refusal is shown while the grid may still be finishing the call: keys wait for it.
    ASSERT_TRUE(waitUntil([page] { return !page->table()->errorText().isEmpty() && !page->table()->isBusy(); }));
    EXPECT_TRUE(page->table()->errorText().endsWith(": Partner ima poslovnice i ne može da se obriše."))
        << page->table()->errorText().toStdString();
    EXPECT_TRUE(serverRow("partneri", "1"));
    EXPECT_TRUE(SifarnikRepository(m_session).rowInRam("s_pp", "    1"));

    const qsizetype before = page->rows().size();
    key(page->table(), Qt::Key_End);
    const QString last = page->rows().last().value("sifra").toString();
    key(page->table(), Qt::Key_Delete);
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
    std::optional<std::optional<QVariantMap>> picked;
    auto pick = [&](ZuvSifarnikPickerOptions options) -> QCoro::Task<void> {
        picked = co_await openSifarnikPicker(m_window.get(), "partneri", m_session, "Poslovni partneri", options);
    };
    {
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
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikListPage*>() == nullptr; }));
    picked.reset();
    {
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
    const AppSession limited = sessionFor("01", s_token01);
    SifarnikListPage* page = open("partneri", "Poslovni partneri", {}, &limited);
    EXPECT_FALSE(page->canDelete());
    EXPECT_FALSE(page->table()->config().allowDelete);
    // The server refuses it all the same.
    const QString failure = server::test::failureText(
        api().sifarniciDelete("partneri", ZuvServerProcess::demoFirmId(), QJsonObject{{"sifra", "  299"}}, "2026", s_token01));
    EXPECT_NE(failure, "<no failure>");
}

TEST_F(ListPageTest, PickerReturnsTheRowChosenWithEnterAndNothingOnEscape)
{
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
        EXPECT_EQ(page->rows().at(*page->selected()).value("sifra").toString(), "  120");
        EXPECT_TRUE(page->action("Izaberi")->isEnabled());
        EXPECT_EQ(page->salespersonChoice(), nullptr);
        page->table()->setFocus();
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

// A load that a newer one overtook used to decide what the list showed when it finished last.
TEST_F(ListPageTest, TheLastLoadToFinishNeverOverwritesANewerOne)
{
    SifarnikListPage* page = open("komercijalisti", "Komercijalisti");
    ASSERT_EQ(page->rows().size(), 3);
    server::test::setFault(s_server->url(), "GET", "/sifarnici/list", 200,
                           R"({"ok":true,"data":[{"sifra":"99","naziv":"Zastareli odgovor"}]})", "application/json", 700);
    auto older = page->load();
    QTest::qWait(100);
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
    ASSERT_TRUE(waitUntil([page] { return page->salespersonChoice()->count() == 4; }));
    EXPECT_EQ(page->salespersonChoice()->itemText(0), "Svi komercijalisti");
    runTask(page->setSalespersonFilter(" 2"));
    EXPECT_FALSE(page->rows().isEmpty());
    for (const ZuvTableRow& r : page->rows())
        EXPECT_EQ(r.value("komer").toString(), " 2");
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
    EXPECT_EQ(titles, (QStringList{"Magacini", "Poslovni partneri", "Roba", "Komercijalisti"}));
    EXPECT_EQ(module.home()->footnote(), "Izmene su dozvoljene prema privilegijama operatera.");
    saveScreenshot(&module, "code_lists_home");
    module.home()->tile("Roba")->click();
    SifarnikListPage* list = module.currentList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([list] { return !list->isLoading(); }));
    EXPECT_EQ(list->entity(), "roba");
    saveScreenshot(&module, "code_lists_goods_grid");
    runTask(list->closePage());
    EXPECT_EQ(module.currentWidget(), module.home());
    bool closed = false;
    QObject::connect(&module, &SifarniciPage::closed, [&] { closed = true; });
    QTest::keyClick(module.home(), Qt::Key_Escape);
    EXPECT_TRUE(closed);

    SifarniciHome limited(sessionFor("01", s_token01));
    limited.show();
    ASSERT_TRUE(waitUntil([&] { return !limited.isLoading(); }));
    EXPECT_EQ(limited.tiles().size(), 3);
}

TEST_F(ListPageTest, ModuleSelectorOffersTheCodeListsAndBuildsTheirWindows)
{
    registerSifarniciModule();
    ASSERT_TRUE(ZuvModuleRegistry::page("sifarnici"));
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
    EXPECT_EQ(page->action("Detalji / izmena"), nullptr);
    EXPECT_EQ(page->table()->config().columns.first().title, "Konto ▲");
    page->table()->setFocus();
    key(page->table(), Qt::Key_End);
    key(page->table(), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasNewRow(); }));
    EXPECT_EQ(page->table()->workingRow()->value("fax").toString(), "1");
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
    key(page->table(), Qt::Key_End);
    key(page->table(), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([page] { return page->table()->hasNewRow(); }));
    type(page->table()->cellEditor(), "2999");
    key(page->table()->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return page->message() == "Konto 2999 već postoji. Prikazan je postojeći red."; }))
        << page->message().toStdString() << " / " << page->table()->errorText().toStdString();
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->rows().at(*page->selected()).value("sifra").toString(), "2999");
}
