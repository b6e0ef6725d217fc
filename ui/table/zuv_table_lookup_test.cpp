// Lookups, choice cells, the row menu, input modes and the search dialog of the grid.
#include "ui/table/zuv_table.h"

#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/table/zuv_table_test_support.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "testing/zuv_test_support.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QToolButton>

using namespace zuv;
using zuv::test::TableScreen;

namespace {

QCoro::Task<void> nothing()
{
    co_return;
}

// A column's onCommit handler reports through an optional text. An empty optional lets the value
// through, and a text refuses it and carries the message for the user.
QCoro::Task<std::optional<QString>> accept()
{
    co_return std::nullopt;
}

// The text is a by-value parameter, so the coroutine frame holds its own copy and the caller's
// string may go away before the task is awaited.
QCoro::Task<std::optional<QString>> refuse(QString text)
{
    co_return text;
}

QCoro::Task<ZuvLookupAnswer> answerWith(ZuvLookupAnswer answer)
{
    co_return answer;
}

// Despite the name this walks all widgets of the application, child widgets included, and returns
// the first visible one of type T, or null. Visibility matters because a closed dialog can still
// exist as an object. With T = QDialog any dialog subclass matches, so the result is unambiguous
// just while one dialog is on screen.
template<typename T>
T* topLevel()
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

// Turns a menu into one comparable list. A disabled entry gets the suffix " (x)", so a single
// comparison checks the texts, their order and their enabled state, as in "Štampa (x)".
QStringList menuTexts(const ZuvTableMenu* menu)
{
    QStringList texts;
    for (const ZuvTableMenuItem* item : menu->items())
        texts.append(item->options().text + (item->isEntryEnabled() ? "" : " (x)"));
    return texts;
}

} // namespace

class Lookups : public TableScreen
{
protected:
    // The tests address columns by position: 0 RBR, 1 SIFRA, 2 NAZIV, 3 CENA, 4 DUG, 5 POT. Adding
    // or moving a column here shifts every editColumn() expectation and every c.columns[n]
    // override below.
    ZuvTableConfig lookupConfig()
    {
        ZuvTableConfig c;
        c.columns = {numberColumn("RBR", 50), textColumn("SIFRA"), textColumn("NAZIV"), numberColumn("CENA"),
                     numberColumn("DUG"), numberColumn("POT")};
        c.numberKey = "RBR";
        c.enterEditsRow = true;
        // The log entry is written before the answer is applied, so it shows the row as the lookup
        // found it: cell key, editor text, then NAZIV, for example "SIFRA=10|stari". The lambda
        // reads nextAnswer through this when the lookup runs, so a test may set it at any time
        // before the key press.
        c.columns[1].lookup = [this](QWidget*, ZuvTableRow& row, QString key, QString text) {
            lookupCalls.append(key + "=" + text + "|" + row.value("NAZIV").toString());
            return answerWith(nextAnswer);
        };
        return c;
    }
    ZuvLookupAnswer nextAnswer;
    QStringList lookupCalls;
};

// Enter opens the first row with the editor on SIFRA, since RBR is the number column. The
// selection then replaces SIFRA 10 with 20, writes NAZIV and CENA into the working row as well,
// and moves the editor on to column 2.
TEST_F(Lookups, F2SelectionFillsCellAndOtherFieldsThenMovesOn)
{
    rows = {{{"RBR", 1}, {"SIFRA", "10"}, {"NAZIV", "stari"}, {"CENA", 1}, {"DUG", 0}, {"POT", 0}}};
    nextAnswer = ZuvLookupResult::selection({"20", {{"NAZIV", "Roba 20"}, {"CENA", 150}}});
    show(lookupConfig());
    key(Qt::Key_Return);
    key(Qt::Key_F2);
    EXPECT_EQ(lookupCalls, QStringList{"SIFRA=10|stari"});
    EXPECT_EQ(table->workingRow()->value("SIFRA").toString(), "20");
    EXPECT_EQ(table->workingRow()->value("NAZIV").toString(), "Roba 20");
    EXPECT_EQ(table->workingRow()->value("CENA").toInt(), 150);
    EXPECT_EQ(table->editColumn(), 2);
}

// The selection is refused as a whole: because it names the locked CENA, the new code 20 is not
// taken either and the editor keeps 10. The row is not marked invalid, unlike after a refused
// swap.
TEST_F(Lookups, SelectionThatChangesLockedFieldIsRefused)
{
    ZuvTableConfig c = lookupConfig();
    // A picture of "." is what locks CENA for this row; the message in the test names the field by
    // its key.
    c.columns[3].picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral(".")); };
    rows = {{{"RBR", 1}, {"SIFRA", "10"}, {"NAZIV", "a"}, {"CENA", 1}}};
    nextAnswer = ZuvLookupResult::selection({"20", {{"CENA", 150}}});
    show(c);
    key(Qt::Key_Return);
    key(Qt::Key_F2);
    EXPECT_EQ(table->errorText(), "Izbor ne može promeniti polje CENA.");
    EXPECT_EQ(table->editorText(), "10");
    EXPECT_EQ(table->editColumn(), 1);
    EXPECT_FALSE(table->isRowInvalid());
}

// An empty answer means that the user left the lookup without choosing. The old text stays,
// selected and focused, so the next typed character replaces it.
TEST_F(Lookups, CancelledLookupKeepsTextSelected)
{
    rows = {{{"RBR", 1}, {"SIFRA", "10"}}};
    nextAnswer = std::nullopt;
    show(lookupConfig());
    key(Qt::Key_Return);
    key(Qt::Key_F2);
    EXPECT_EQ(table->editorText(), "10");
    EXPECT_EQ(table->cellEditor()->selectedText(), "10");
    EXPECT_TRUE(table->cellEditor()->hasFocus());
}

// With showCommitError off, a refused value leads straight to the lookup in place of a message.
// The typed 99 is refused, the lookup is called with 99, and its plain answer 12 ends up in the
// working row. Nothing follows the bar in the log because this row has no NAZIV.
TEST_F(Lookups, RefusedCommitOpensLookupWithoutShowingError)
{
    ZuvTableConfig c = lookupConfig();
    c.columns[1].showCommitError = false;
    // Just 99 is refused, so the 12 that comes back from the lookup is acceptable to the same
    // handler and cannot open a second lookup.
    c.columns[1].onCommit = [](ZuvTableRow&, QString, QVariant v) {
        return v.toString() == "99" ? refuse("Nema šifre.") : accept();
    };
    rows = {{{"RBR", 1}, {"SIFRA", "10"}}};
    nextAnswer = ZuvLookupResult::plain("12");
    show(c);
    key(Qt::Key_Return);
    type("99");
    key(Qt::Key_Return);
    EXPECT_EQ(table->errorText(), "");
    EXPECT_EQ(lookupCalls, QStringList{"SIFRA=99|"});
    EXPECT_EQ(table->workingRow()->value("SIFRA").toString(), "12");
}

// The second Enter leaves SIFRA for NAZIV, which has no lookup and is not one of a pair of swap
// fields, so F2 has nothing to do and must not fall back to the lookup of SIFRA.
TEST_F(Lookups, F2WithoutLookupDoesNothing)
{
    rows = {{{"RBR", 1}, {"SIFRA", "10"}, {"NAZIV", "a"}}};
    show(lookupConfig());
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_EQ(table->editColumn(), 2);
    key(Qt::Key_F2);
    EXPECT_EQ(table->editColumn(), 2);
    EXPECT_TRUE(lookupCalls.isEmpty());
}

TEST_F(Lookups, F2SwapsDebitAndCredit)
{
    ZuvTableConfig c = lookupConfig();
    // The pair names POT first, yet the test presses F2 in DUG, so the swap also has to work from
    // the second field of the pair.
    c.swapFields = QPair<QString, QString>("POT", "DUG");
    rows = {{{"RBR", 1}, {"SIFRA", "1"}, {"NAZIV", "a"}, {"CENA", 0}, {"DUG", 100}, {"POT", QVariant()}}};
    show(c);
    key(Qt::Key_Return);
    // Three more Enters carry the editor from column 1 over 2 and 3 to 4, which is DUG.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Return);
    ASSERT_EQ(table->editColumn(), 4);
    key(Qt::Key_F2);
    // DUG 100 and an empty POT become DUG 0 and POT 100: the empty side arrives as a zero, not as
    // an empty value. The editor must show the new content of its own cell, selected for
    // overtyping.
    EXPECT_EQ(table->workingRow()->value("DUG").toString(), "0");
    EXPECT_EQ(table->workingRow()->value("POT").toString(), "100");
    EXPECT_EQ(table->editorText(), "0");
    EXPECT_EQ(table->cellEditor()->selectedText(), "0");
}

// The swap starts in DUG, but the handler that refuses belongs to POT, so a swap has to ask the
// other field as well. On refusal DUG still holds its 100, the message of POT is shown and the row
// counts as invalid.
TEST_F(Lookups, RefusedSwapKeepsBothAndMarksRowInvalid)
{
    ZuvTableConfig c = lookupConfig();
    c.swapFields = QPair<QString, QString>("POT", "DUG");
    c.columns[5].onCommit = [](ZuvTableRow&, QString, QVariant) { return refuse("Potražna strana je zaključana."); };
    rows = {{{"RBR", 1}, {"SIFRA", "1"}, {"NAZIV", "a"}, {"CENA", 0}, {"DUG", 100}, {"POT", 0}}};
    show(c);
    key(Qt::Key_Return);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Return);
    key(Qt::Key_F2);
    EXPECT_EQ(table->errorText(), "Potražna strana je zaključana.");
    EXPECT_TRUE(table->isRowInvalid());
    EXPECT_EQ(table->workingRow()->value("DUG").toInt(), 100);
}

TEST_F(Lookups, DateCellOpensPickerOnTodayForImpossibleDate)
{
    ZuvTableConfig c = lookupConfig();
    ZuvTableColumn date = textColumn("DATUM");
    date.date = true;
    // Inserting at 1 puts DATUM where SIFRA was and moves the lookup column to 2, so the first
    // Enter lands on the date.
    c.columns.insert(1, date);
    rows = {{{"RBR", 1}, {"DATUM", "05.03.2024"}}};
    show(c);
    key(Qt::Key_Return);
    ASSERT_EQ(table->editColumn(), 1);
    // The text is set directly rather than typed, which puts the impossible 31 February into the
    // editor whatever the cell does with single key strokes.
    table->cellEditor()->setText("31.02.2024");
    key(Qt::Key_F2);
    auto* picker = topLevel<ZuvKeyboardDatePicker>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->selectedDate(), QDate::currentDate());
    // The picker is moved by a day difference counted from today, so the test reaches 9 April 2024
    // on whichever day it runs. The difference is negative once that date has passed: from
    // 11.04.2024 it would be -2.
    picker->changeDay(int(QDate::currentDate().daysTo(QDate(2024, 4, 9))));
    QTest::keyClick(picker, Qt::Key_Return);
    settle();
    EXPECT_EQ(table->editorText(), "09.04.2024");
    // A picked date is put into the editor and the cell stays open, whereas a selection from a
    // code lookup moves on to the next column.
    EXPECT_EQ(table->editColumn(), 1);
}

TEST_F(Lookups, BrowseLookupSavesChangedValueOnly)
{
    ZuvTableConfig c = lookupConfig();
    QVariant next = "30";
    // The capture by reference lets the test change the answer between two double clicks without
    // showing the table again.
    c.columns[2].browseLookup = [&next](QWidget*, ZuvTableRow, QString, QVariant) {
        // The inner lambda has no captures and takes the value as a parameter. A coroutine copies
        // its parameters into its frame but not the captures of its closure, and this closure is a
        // temporary that is gone after the return; a captured value could be read after its end.
        return [](QVariant v) -> QCoro::Task<std::optional<QVariant>> { co_return v; }(next);
    };
    rows = {{{"RBR", 1}, {"SIFRA", "1"}, {"NAZIV", "30"}}};
    show(c);
    const QRect cellRect = table->cellRect(0, 2);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
    settle();
    // The first answer, 30, equals what the cell already holds, so nothing is saved. The second,
    // 40, differs and gives exactly one save.
    EXPECT_TRUE(saves.isEmpty());
    next = "40";
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cellRect.center());
    settle();
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].second.value("NAZIV").toString(), "40");
    EXPECT_FALSE(table->isBusy());
}

// The lookup callback itself changes the stored row and reloads, which stands for another user's
// edit while the choice is open. The answer "novo" was made for a row that no longer matches, so
// it is dropped with a message and no save takes place.
TEST_F(Lookups, BrowseLookupRefusesRowChangedMeanwhile)
{
    ZuvTableConfig c = lookupConfig();
    c.columns[2].browseLookup = [this](QWidget*, ZuvTableRow, QString, QVariant) {
        rows[0]["NAZIV"] = "tuđa izmena";
        reload();
        return []() -> QCoro::Task<std::optional<QVariant>> { co_return QVariant("novo"); }();
    };
    rows = {{{"RBR", 1}, {"SIFRA", "1"}, {"NAZIV", "staro"}}};
    show(c);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(0, 2).center());
    settle();
    EXPECT_EQ(table->errorText(), "Red je u međuvremenu promenjen. Ponovite izbor.");
    EXPECT_TRUE(saves.isEmpty());
}

// ---- choice cells ----

class ChoiceCells : public TableScreen
{
protected:
    // Number, the choice column "VRSTA" and a name.
    static ZuvTableConfig choiceConfig(ZuvOrderedTexts choices, bool confirmOnDoubleTap)
    {
        ZuvTableConfig c;
        ZuvTableColumn kind = textColumn("VRSTA");
        kind.choices = std::move(choices);
        // This flag decides what a double click does on the cell: with it the choice menu opens
        // and the row goes into edit, without it neither happens.
        kind.choiceConfirmOnDoubleTap = confirmOnDoubleTap;
        c.columns = {numberColumn("RBR", 50), kind, textColumn("NAZIV")};
        c.numberKey = "RBR";
        return c;
    }
};

// The row stores the code while the cell shows its label, so "b" reads "Bez avansa". Typing the
// capital A matches the code "a", and the single letter also commits and moves on, with no Enter
// needed.
TEST_F(ChoiceCells, LetterChoicePicksCodeAndMovesOn)
{
    ZuvTableConfig c;
    ZuvTableColumn kind = textColumn("VRSTA");
    kind.choices = {{"a", "Avans"}, {"b", "Bez avansa"}};
    kind.letterChoice = true;
    c.columns = {numberColumn("RBR", 50), kind, textColumn("NAZIV")};
    c.numberKey = "RBR";
    c.enterEditsRow = true;
    rows = {{{"RBR", 1}, {"VRSTA", "b"}, {"NAZIV", "x"}}};
    show(c);
    EXPECT_EQ(cell(0, "VRSTA"), "Bez avansa");
    key(Qt::Key_Return);
    type("A");
    EXPECT_EQ(table->workingRow()->value("VRSTA").toString(), "a");
    EXPECT_EQ(table->editColumn(), 2);
}

TEST_F(ChoiceCells, F2OpensListAndEnterTakesFocusedCode)
{
    ZuvTableConfig c = choiceConfig({{"1", "Prva"}, {"2", "Druga"}, {"3", "Treća"}}, true);
    c.enterEditsRow = true;
    rows = {{{"RBR", 1}, {"VRSTA", "2"}, {"NAZIV", "x"}}};
    show(c);
    key(Qt::Key_Return);
    key(Qt::Key_F2);
    ZuvTableMenu* menu = ZuvTableMenu::active();
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_EQ(menuTexts(menu), (QStringList{"Prva", "Druga", "Treća"}));
    auto* focused = qobject_cast<ZuvTableMenuItem*>(focus());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->options().value.toString(), "2");
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    // Choosing from the list opened by F2 just fills the editor and stays in the cell; the working
    // row gets the 3 with the next Enter. The menu opened by a double click behaves differently
    // and commits at once.
    EXPECT_EQ(table->editorText(), "3");
    EXPECT_EQ(table->editColumn(), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(table->workingRow()->value("VRSTA").toString(), "3");
}

TEST_F(ChoiceCells, AClickOnTheDropDownMarkOrTheLabelOpensTheList)
{
    ZuvTableConfig c = choiceConfig({{"1", "Prva"}, {"2", "Druga"}}, true);
    c.enterEditsRow = true;
    rows = {{{"RBR", 1}, {"VRSTA", "2"}, {"NAZIV", "x"}}};
    show(c);
    key(Qt::Key_Return);
    ASSERT_EQ(table->editColumn(), 1);
    QToolButton* mark = nullptr;
    // The editor may own tool buttons that are hidden, so the visible one is taken. The icon check
    // that follows makes sure it is the drop-down mark and not some other button.
    for (QToolButton* b : table->cellEditor()->findChildren<QToolButton*>())
        if (b->isVisible())
            mark = b;
    ASSERT_TRUE(mark);
    EXPECT_TRUE(zuv::test::showsIcon(mark, ZuvIcon::ArrowDropDown));
    QTest::mouseClick(mark, Qt::LeftButton);
    // The list opens on the current code.
    ASSERT_TRUE(QTest::qWaitFor([] {
        auto* item = qobject_cast<ZuvTableMenuItem*>(focus());
        return item && item->options().value.toString() == u"2";
    }));
    settle(); // the opening's own work after its first frame
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(table->editorText(), "1");
    // The first list has to be gone before the next click; otherwise the wait for an active menu
    // below could be satisfied by the old one.
    ASSERT_TRUE(QTest::qWaitFor([] { return !ZuvTableMenu::active(); }));
    // Ten pixels from the left edge is over the label, away from the mark, so this click tests the
    // second way to open the list.
    QTest::mouseClick(table->cellEditor(), Qt::LeftButton, {}, QPoint(10, table->cellEditor()->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible(); }));
    key(Qt::Key_Escape);
    EXPECT_EQ(table->editorText(), "1");
}

TEST_F(ChoiceCells, DoubleClickOpensTheChoiceMenuCentredAndTakesTheChosenCode)
{
    ZuvTableConfig c = choiceConfig({{"1", "Prva"}, {"2", "Druga"}, {"3", "Treća"}}, true);
    rows = {{{"RBR", 1}, {"VRSTA", "1"}, {"NAZIV", "x"}}, {{"RBR", 2}, {"VRSTA", "2"}, {"NAZIV", "y"}}};
    show(c);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(1, 1).center());
    settle();
    EXPECT_EQ(table->selectedIndex(), 1);
    EXPECT_TRUE(table->isRowEditing());
    ZuvTableMenu* menu = ZuvTableMenu::active();
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_EQ(menuTexts(menu), (QStringList{"Prva", "Druga", "Treća"}));
    // 650 wide in a window of 818; centred for three entries of 24 plus 16.
    EXPECT_EQ(menu->width(), 650);
    // The height is worked out from the entries: 3 * 24 + 16 = 88. In a window 600 high the menu
    // would begin (600 - 88) / 2 = 256 below the window's top, converted here to screen
    // coordinates to match the menu's geometry.
    const int expectedTop = window->mapToGlobal(QPoint(0, (window->height() - (3 * 24 + 16)) / 2)).y();
    // The test platform gives every top-level window a frame of 2 around its position.
    EXPECT_NEAR(menu->geometry().top(), expectedTop, 2);
    // The entry of the cell's code takes the focus.
    auto* focused = qobject_cast<ZuvTableMenuItem*>(focus());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->options().value.toString(), "2");
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_FALSE(ZuvTableMenu::active());
    // The code is taken and the edit moves on to the next cell.
    EXPECT_EQ(table->workingRow()->value("VRSTA").toString(), "3");
    EXPECT_EQ(table->editColumn(), 2);
}

// In a window of 640 the menu takes the window's width less 32, and a label longer than that
// stays on one line.
TEST_F(ChoiceCells, InAWindowOf640TheChoiceMenuIsItsWidthLess32)
{
    window->resize(640, 420);
    const QString longLabel = QStringLiteral("Veoma dugačak naziv vrste dokumenta koji ne može da stane u jedan red menija ni u širem prozoru, ni kada je prozor razvučen preko celog ekrana");
    ZuvTableConfig c = choiceConfig({{"1", "Prva"}, {"2", longLabel}}, true);
    rows = {{{"RBR", 1}, {"VRSTA", "1"}, {"NAZIV", "x"}}};
    show(c);
    // A resize may reach the window only later, and the menu width is derived from the window, so
    // the double click waits for the real width of 640. The expected menu width is then 608.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() == 640; }));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(0, 1).center());
    settle();
    ZuvTableMenu* menu = ZuvTableMenu::active();
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_EQ(menu->width(), 640 - 32);
    ASSERT_EQ(menu->items().size(), 2);
    const ZuvTableMenuItem* entry = menu->items().at(1);
    EXPECT_EQ(entry->height(), 24) << "one line";
    zuv::test::saveScreenshot(menu, QStringLiteral("table_choice_menu_640"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(ZuvTableMenu::active());
}

TEST_F(ChoiceCells, DoubleClickWithoutConfirmModeOpensNoChoiceMenu)
{
    ZuvTableConfig c = choiceConfig({{"1", "Prva"}, {"2", "Druga"}}, false);
    rows = {{{"RBR", 1}, {"VRSTA", "1"}, {"NAZIV", "x"}}};
    show(c);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(0, 1).center());
    settle();
    EXPECT_FALSE(ZuvTableMenu::active());
    EXPECT_FALSE(table->isRowEditing());
}

// Escape closes the menu but not the row edit: the working row still exists, with the old code,
// and the editor stays on VRSTA. The choiceWidth of 300 replaces the 650 seen when the column sets
// none.
TEST_F(ChoiceCells, EscapeFromTheDoubleClickMenuKeepsTheCode)
{
    ZuvTableConfig c = choiceConfig({{"1", "Prva"}, {"2", "Druga"}}, true);
    c.columns[1].choiceWidth = 300;
    rows = {{{"RBR", 1}, {"VRSTA", "1"}, {"NAZIV", "x"}}};
    show(c);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(0, 1).center());
    settle();
    ZuvTableMenu* menu = ZuvTableMenu::active();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->width(), 300);
    key(Qt::Key_Escape);
    EXPECT_FALSE(ZuvTableMenu::active());
    ASSERT_TRUE(table->workingRow());
    EXPECT_EQ(table->workingRow()->value("VRSTA").toString(), "1");
    EXPECT_EQ(table->editColumn(), 1);
}

// ---- row menu ----

class RowMenu : public TableScreen
{
protected:
    // The three owner's entries cover the ways an entry can be placed and filtered: "Štampa"
    // stands before the standard ones, "Kartica" after them and just for the IZNOS column, and
    // "Storno" depends on the row. They share one action, so the log tells which row was passed
    // but not which entry ran.
    ZuvTableConfig menuConfig()
    {
        ZuvTableConfig c;
        c.columns = {numberColumn("RBR", 50), textColumn("NAZIV"), numberColumn("IZNOS")};
        c.numberKey = "RBR";
        c.allowInsert = true;
        c.allowDelete = true;
        ZuvTableOption before;
        before.label = "Štampa";
        before.action = [this](ZuvTableRow row) {
            actions.append("print:" + row.value("NAZIV").toString());
            return nothing();
        };
        ZuvTableOption after;
        after.label = "Kartica";
        after.afterStandard = true;
        after.columns = {"IZNOS"};
        after.action = before.action;
        ZuvTableOption specific;
        specific.label = "Storno";
        specific.rowSpecific = true;
        // False for the row with RBR 2 removes the entry from that row's menu altogether; it does
        // not appear as a disabled one.
        specific.enabled = [](const ZuvTableRow& r) { return std::optional<bool>(r.value("RBR").toInt() != 2); };
        specific.action = before.action;
        c.options = {before, after, specific};
        return c;
    }
    ZuvTableParams menuParams()
    {
        ZuvTableParams p;
        p.onAdd = [] { return nothing(); };
        return p;
    }
    // For a row of 0 or more the offset is added to the centre of the cell. For a negative row the
    // column is ignored and the offset is itself the position in the viewport, which allows clicks
    // outside the rows.
    void rightClick(int row, int column, QPoint offset = {})
    {
        const QPoint at = row >= 0 ? table->cellRect(row, column).center() + offset : offset;
        QTest::mouseClick(table->viewport(), Qt::RightButton, {}, at);
        settle();
    }
    QStringList actions;
};

TEST_F(RowMenu, OnRowOffersStandardAndOwnerEntries)
{
    rows = numberedRows(3);
    show(menuConfig(), menuParams());
    rightClick(0, 2);
    ZuvTableMenu* menu = ZuvTableMenu::active();
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_EQ(menuTexts(menu), (QStringList{"Štampa", "Dodaj", "Izmeni", "Umetni", "Obriši", "Kartica", "Storno"}));
    // Closing without a value chooses nothing; it clears the way for the next right click to open
    // a menu of its own.
    menu->closeWith(std::nullopt);
    settle();
    rightClick(1, 1);
    menu = ZuvTableMenu::active();
    ASSERT_TRUE(menu);
    // Two entries are missing here for different reasons: the click was on NAZIV, so "Kartica"
    // does not apply, and the row has RBR 2, which rules out "Storno".
    EXPECT_EQ(menuTexts(menu), (QStringList{"Štampa", "Dodaj", "Izmeni", "Umetni", "Obriši"}));
    menu->closeWith(std::nullopt);
    settle();
}

// The keyboard's menu key, as the system delivers it to the focused grid: the row menu of the
// selected row, without the entries of one column only; the owner's entry gets that row.
TEST_F(RowMenu, TheMenuKeyOpensTheSelectedRowsMenu)
{
    rows = numberedRows(3);
    show(menuConfig(), menuParams());
    key(Qt::Key_Down);
    ASSERT_EQ(table->selectedIndex(), 1);
    const QPoint at = table->rect().center();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, table->mapToGlobal(at));
    QApplication::sendEvent(table, &menuKey);
    ASSERT_TRUE(QTest::qWaitFor([] { return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible(); }));
    ZuvTableMenu* menu = ZuvTableMenu::active();
    EXPECT_EQ(menuTexts(menu), (QStringList{"Štampa", "Dodaj", "Izmeni", "Umetni", "Obriši"}));
    // The menu is closed with the value of an entry, as a choice would do, so the test does not
    // depend on where the entry is drawn. The action runs after that, hence the wait for the log.
    menu->closeWith(QVariant("business:0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions.isEmpty(); }));
    EXPECT_EQ(actions, QStringList{"print:red 2"});
}

TEST_F(RowMenu, BelowLastRowOffersOnlyAddAndDisabledOwnerEntries)
{
    rows = numberedRows(2);
    show(menuConfig(), menuParams());
    const QRect last = table->cellRect(1, 1);
    // A point 40 below the bottom of the last row hits the viewport where there is no row. Entries
    // that need one are left out, and "Štampa" remains but is disabled.
    rightClick(-1, 1, QPoint(last.center().x(), last.bottom() + 40));
    ZuvTableMenu* menu = ZuvTableMenu::active();
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_EQ(menuTexts(menu), (QStringList{"Štampa (x)", "Dodaj"}));
    menu->closeWith(std::nullopt);
    settle();
}

TEST_F(RowMenu, UmetniOpensNewRowAtRowAndOwnerEntryGetsRowCopy)
{
    rows = numberedRows(5);
    show(menuConfig(), menuParams());
    rightClick(2, 1);
    ZuvTableMenu::active()->closeWith(QVariant("business:0"));
    settle();
    EXPECT_EQ(actions, QStringList{"print:red 3"});
    answers = {true};
    rightClick(3, 1);
    ZuvTableMenu::active()->closeWith(QVariant("insert"));
    settle();
    ASSERT_TRUE(table->hasNewRow());
    // The new row opens at the clicked index 3 and takes number 4, the number of the row that
    // stood there, rather than 6 at the end of the five rows.
    EXPECT_EQ(table->editRow(), 3);
    EXPECT_EQ(table->workingRow()->value("RBR").toInt(), 4);
}

TEST_F(RowMenu, ALongOwnerEntryWidensTheMenuAndShowsWhole)
{
    ZuvTableConfig c = standardConfig();
    ZuvTableOption mark;
    mark.label = QStringLiteral("Markiraj");
    mark.labelFor = [](const ZuvTableRow& row) -> std::optional<QString> {
        return QStringLiteral("Markiraj sve račune sa brojem dokumenta %1").arg(row.value("NAZIV").toString());
    };
    mark.action = [](ZuvTableRow) -> QCoro::Task<void> { co_return; };
    c.options = {mark};
    rows = {{{"RBR", 1}, {"NAZIV", "2024-000123/PRO"}, {"IZNOS", 5}}};
    show(c);
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, table->cellRect(0, 1).center());
    ASSERT_TRUE(QTest::qWaitFor([] { return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible(); }));
    ZuvTableMenu* menu = ZuvTableMenu::active();
    const QString text = QStringLiteral("Markiraj sve račune sa brojem dokumenta 2024-000123/PRO");
    ZuvTableMenuItem* entry = nullptr;
    // The entry is found by its full text, which also proves that the result of labelFor replaced
    // the fixed label "Markiraj".
    for (ZuvTableMenuItem* item : menu->items())
        if (item->options().text == text)
            entry = item;
    ASSERT_TRUE(entry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->isVisible() && entry->width() > 0; }));
    // The entry's text box (16 in from each side) holds the whole label.
    EXPECT_GE(entry->width() - 32, entry->fontMetrics().horizontalAdvance(text));
    EXPECT_LE(menu->width(), window->width());
    key(Qt::Key_Escape);
}

// The click lands on another row than the edited one. It must neither open a menu nor end the
// edit.
TEST_F(RowMenu, RightClickDuringEditDoesNothing)
{
    rows = numberedRows(2);
    ZuvTableConfig c = menuConfig();
    c.enterEditsRow = true;
    show(c, menuParams());
    key(Qt::Key_Return);
    rightClick(1, 1);
    // The pointer is tested before it is used, so the check holds both when no menu exists and
    // when one exists but is hidden.
    EXPECT_FALSE(ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible());
    EXPECT_TRUE(table->isRowEditing());
}

// ---- input modes ----

TEST_F(RowMenu, ShiftEnterStoresChosenInputMode)
{
    ZuvTableConfig c;
    ZuvTableColumn price = numberColumn("CENA");
    price.modeKey = "TIP";
    price.modes = {{" ", "Cena po JM"}, {"T", "Ukupan iznos"}, {"%", "Procenat"}};
    c.columns = {numberColumn("RBR", 50), price, textColumn("NAZIV")};
    c.numberKey = "RBR";
    c.enterEditsRow = true;
    rows = {{{"RBR", 1}, {"CENA", 10}, {"NAZIV", "a"}}};
    show(c);
    key(Qt::Key_Return);
    key(Qt::Key_Return, Qt::ShiftModifier);
    ZuvInputModeMenu* modes = ZuvInputModeMenu::active();
    ASSERT_TRUE(modes && modes->isVisible());
    EXPECT_EQ(modes->selected(), 0);
    QTest::keyClick(modes, Qt::Key_Up);
    EXPECT_EQ(modes->selected(), 2);
    QTest::keyClick(modes, Qt::Key_Return);
    settle();
    EXPECT_EQ(table->workingRow()->value("TIP").toString(), "%");
    EXPECT_EQ(table->editColumn(), 2);
}

// ---- search dialog ----

TEST_F(RowMenu, SearchDialogFindsTextAnywhere)
{
    rows = {{{"RBR", 1}, {"NAZIV", "Jabuka"}}, {{"RBR", 2}, {"NAZIV", "Kruška viljamovka"}}};
    show(menuConfig(), menuParams());
    key(Qt::Key_P, Qt::AltModifier);
    auto* dialog = topLevel<QDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Pretraga");
    auto* field = dialog->findChild<QLineEdit*>("zuv-table-search-text");
    // The limit of 30 seconds is an upper bound for slow machines; the wait ends as soon as the
    // field has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible() && field->hasFocus(); }, 30000));
    zuv::test::saveScreenshot(dialog, QStringLiteral("table_search_dialog"));
    // "Otkaži" first, then "Pronađi", as on every dialog of the program.
    QPushButton* cancel = nullptr;
    QPushButton* find = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == "Otkaži")
            cancel = b;
        if (b->text() == "Pronađi")
            find = b;
    }
    ASSERT_TRUE(cancel && find);
    // The positions are mapped to the dialog because a widget's own x is relative to its parent,
    // and the two buttons need not share one.
    EXPECT_LT(cancel->mapTo(dialog, QPoint(0, 0)).x(), find->mapTo(dialog, QPoint(0, 0)).x());
    EXPECT_TRUE(find->isDefault());
    field->setText("ŠLJIVA");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    // The dialog is looked up afresh to show that a search without a hit leaves it open, with the
    // message inside it.
    auto* still = topLevel<QDialog>();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->findChild<QLabel*>("zuv-table-search-error")->text(), "Nema odgovarajućeg reda.");
    // This text matches from the middle of "Kruška" across the space into "viljamovka", and in the
    // other letter case, Š included, so the search is neither bound to word starts nor to case.
    field->setText("ŠKA V");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(table->selectedIndex(), 1);
    EXPECT_FALSE(topLevel<QDialog>());

    // Esc leaves it without a search: the selection stays and the grid has the keys again.
    key(Qt::Key_P, Qt::AltModifier);
    auto* again = topLevel<QDialog>();
    ASSERT_TRUE(again);
    auto* text = again->findChild<QLineEdit*>("zuv-table-search-text");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }, 30000));
    // "Jabuka" would match the first row, so a selection that stays on row 1 proves that Esc ran
    // no search.
    text->setText("Jabuka");
    QTest::keyClick(text, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(topLevel<QDialog>());
    EXPECT_EQ(table->selectedIndex(), 1);
}
