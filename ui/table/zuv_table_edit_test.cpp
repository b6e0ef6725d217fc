// Cell editing, commit, new rows, deletion and the footer, worked from the keyboard.
#include "ui/table/zuv_table.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table_form.h"

#include "testing/zuv_test_support.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_test_support.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "testing/zuv_wait.h"

#include <algorithm>

#include <QCoro/QCoroSignal>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace zuv;
using zuv::test::TableScreen;

namespace {

// Base config for the tests, which take it as is or change a copy. Column order matters because
// tests name cells by index: RBR is 0, NAZIV 1, IZNOS 2. A column put in at index 1 or 2 shifts
// the later ones, so the indexes a test expects depend on where it inserts.
ZuvTableConfig editConfig()
{
    ZuvTableConfig c;
    c.columns = {TableScreen::numberColumn("RBR", 60), TableScreen::textColumn("NAZIV", 200),
                 TableScreen::numberColumn("IZNOS", 120)};
    // Makes RBR the row number: editing starts at column 1 instead of 0, and new rows get their
    // number in this field.
    c.numberKey = "RBR";
    c.enterEditsRow = true;
    c.allowInsert = true;
    c.allowDelete = true;
    return c;
}

// Finishes without suspending, so an owner callback that returns it completes within the same
// call.
QCoro::Task<void> nothing()
{
    co_return;
}

// A commit answer of nullopt means the value is taken. The return type equals that of refuse(),
// which lets one onCommit lambda return either and still have its type deduced.
QCoro::Task<std::optional<QString>> accept()
{
    co_return std::nullopt;
}

// The text returned is what the grid then shows as errorText(). The parameter is taken by value so
// that the coroutine frame owns its copy of the string.
QCoro::Task<std::optional<QString>> refuse(QString text)
{
    co_return text;
}

} // namespace

class CellEdit : public TableScreen
{
protected:
    // Parameters of an owner that accepts new rows. A test that needs a controller, a footer or a
    // start index adds it to the returned copy before show().
    ZuvTableParams addable()
    {
        ZuvTableParams p;
        p.onAdd = [] { return nothing(); };
        return p;
    }
};

// Enter does three jobs here: the first opens the row at column 1, the second commits NAZIV and
// moves to column 2, the third commits IZNOS and, with no editable cell left, saves the row. One
// save is expected for the whole row, not one per cell.
TEST_F(CellEdit, EnterOnLastEditableCellSavesTheRow)
{
    rows = numberedRows(2);
    show(editConfig(), addable());
    key(Qt::Key_Return);
    ASSERT_EQ(table->editColumn(), 1);
    type("novo");
    key(Qt::Key_Return);
    EXPECT_EQ(table->editColumn(), 2);
    type("55");
    key(Qt::Key_Return);
    EXPECT_FALSE(table->isRowEditing());
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].second.value("NAZIV").toString(), "novo");
    // Compared as text, because what matters is the typed "55", whatever type the field holds.
    EXPECT_EQ(saves[0].second.value("IZNOS").toString(), "55");
    EXPECT_EQ(cell(0, "NAZIV"), "novo");
}

// The same three Enters as in a changed row, but with nothing typed the edit must end without
// calling the owner's save.
TEST_F(CellEdit, UnchangedRowIsNotSaved)
{
    rows = numberedRows(2);
    show(editConfig(), addable());
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_FALSE(table->isRowEditing());
    EXPECT_TRUE(saves.isEmpty());
}

// On entry the old text "123" is replaced by the first character, so typing 7 gives "7". After
// Right the caret stands behind the 1 and the text is kept, so the same 7 gives "1723".
TEST_F(CellEdit, FirstTypedCharacterReplacesUnlessCaretMoved)
{
    rows = {{{"RBR", 1}, {"NAZIV", "123"}, {"IZNOS", 0}}};
    show(editConfig(), addable());
    key(Qt::Key_Return);
    type("7");
    EXPECT_EQ(table->editorText(), "7");
    // Nothing was committed, so the row still holds "123" for the second half of the test.
    key(Qt::Key_Escape);
    key(Qt::Key_Return);
    key(Qt::Key_Right);
    type("7");
    EXPECT_EQ(table->editorText(), "1723");
}

// Within a row in edit, Down and Tab go to the next cell, Up and Shift+Tab to the previous one.
// Backtab on the first editable cell stays at column 1, since column 0 is the row number.
TEST_F(CellEdit, TabAndArrowsMoveBetweenCellsNotRows)
{
    rows = numberedRows(3);
    show(editConfig(), addable());
    key(Qt::Key_Return);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(table->editColumn(), 1);
    key(Qt::Key_Down);
    EXPECT_EQ(table->editColumn(), 2);
    EXPECT_EQ(table->editRow(), 0);
    key(Qt::Key_Up);
    EXPECT_EQ(table->editColumn(), 1);
    key(Qt::Key_Tab);
    EXPECT_EQ(table->editColumn(), 2);
}

TEST_F(CellEdit, NumberColumnIsNeverEdited)
{
    rows = numberedRows(1);
    show(editConfig(), addable());
    key(Qt::Key_Return);
    EXPECT_EQ(table->editColumn(), 1);
}

// Follows one bad date through the whole path: refused at commit, the row marked invalid with the
// cell still open, then Esc asking before the old value returns. The stored "2024-03-05" is both
// shown and edited as "05.03.2024".
TEST_F(CellEdit, InvalidDateKeepsCellAndEscAsksBeforeRestoring)
{
    ZuvTableConfig c = editConfig();
    ZuvTableColumn date = textColumn("DATUM");
    date.date = true;
    // Index 1 makes DATUM the first editable cell, so a single Enter opens it.
    c.columns.insert(1, date);
    rows = {{{"RBR", 1}, {"DATUM", "2024-03-05"}, {"NAZIV", "a"}, {"IZNOS", 1}}};
    show(c, addable());
    EXPECT_EQ(cell(0, "DATUM"), "05.03.2024");
    key(Qt::Key_Return);
    ASSERT_EQ(table->editColumn(), 1);
    EXPECT_EQ(table->editorText(), "05.03.2024");
    // Typed digits overwrite the date in place: 31 goes over 05 and 0 over 0, while the refused 2
    // leaves the 3 of the month standing.
    type("3102");
    // The mask refuses the 2 of 31.02 as it is typed.
    EXPECT_EQ(table->editorText(), "31.03.2024");
    // A day the calendar lacks can still arrive by paste or program; the commit refuses it.
    table->cellEditor()->setText("31.02.2024");
    key(Qt::Key_Return);
    EXPECT_EQ(table->errorText(), "Datum nije ispravan (dd.MM.yyyy).");
    EXPECT_TRUE(table->isRowInvalid());
    EXPECT_EQ(table->editColumn(), 1);
    // Queues the reply before the key that raises the question, since the reply is taken while the
    // key is handled.
    answers = {true};
    key(Qt::Key_Escape);
    EXPECT_EQ(questions, QStringList{"Potvrda|Vraćanje na prethodne vrednosti?"});
    EXPECT_FALSE(table->isRowEditing());
    EXPECT_EQ(cell(0, "DATUM"), "05.03.2024");
    EXPECT_TRUE(saves.isEmpty());
}

// An emptied date in this column is not stored as empty text: the working row gets "01.01.1900",
// and the cell shows that value as blank. Stored value and shown text therefore differ on purpose,
// and both are checked.
TEST_F(CellEdit, EmptyDatvalCommitsLegacyEmptyDateAndShowsEmpty)
{
    ZuvTableConfig c = editConfig();
    ZuvTableColumn datval = textColumn("DATVAL");
    datval.date = true;
    // Index 2 puts DATVAL behind NAZIV, so the second Enter reaches it.
    c.columns.insert(2, datval);
    rows = {{{"RBR", 1}, {"NAZIV", "a"}, {"DATVAL", "05.03.2024"}, {"IZNOS", 1}}};
    show(c, addable());
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_EQ(table->editColumn(), 2);
    table->cellEditor()->clear();
    key(Qt::Key_Return);
    EXPECT_EQ(table->workingRow()->value("DATVAL").toString(), "01.01.1900");
    EXPECT_EQ(cell(0, "DATVAL"), "");
}

// The owner's onCommit gets the row by reference and may set fields other than its own. A refusal
// must leave the working row untouched ("red 1" remains) with the cell open; an accepted value
// clears the error and moves on.
TEST_F(CellEdit, OwnerCommitFillsOtherFieldsAndRefusalKeepsCell)
{
    ZuvTableConfig c = editConfig();
    c.columns[1].onCommit = [](ZuvTableRow& row, QString, QVariant value) {
        if (value.toString() == "x")
            return refuse("Nepoznata šifra.");
        // Written while IZNOS itself has not been edited, so the later checks show that both the
        // working row and the painted cell pick up a field changed by another cell's commit.
        row["IZNOS"] = 99;
        return accept();
    };
    rows = numberedRows(1);
    show(c, addable());
    key(Qt::Key_Return);
    type("x");
    key(Qt::Key_Return);
    EXPECT_EQ(table->errorText(), "Nepoznata šifra.");
    EXPECT_EQ(table->editColumn(), 1);
    EXPECT_EQ(table->workingRow()->value("NAZIV").toString(), "red 1");
    type("ok");
    key(Qt::Key_Return);
    EXPECT_EQ(table->errorText(), "");
    EXPECT_EQ(table->workingRow()->value("IZNOS").toInt(), 99);
    EXPECT_EQ(cell(0, "IZNOS"), "99");
}

// The editor may show text that differs from the value, here "#40" for 40. If an untouched cell
// were parsed on Enter, the row would get "#40" and count as changed, so the commit must keep the
// start value and never call parse.
TEST_F(CellEdit, EditTextUntouchedKeepsStartValueWithoutParse)
{
    ZuvTableConfig c = editConfig();
    int parses = 0;
    c.columns[2].editText = [](const QVariant& v) { return std::optional<QString>(QStringLiteral("#") + v.toString()); };
    // Counts the calls through a reference, so the counter lives in the test and not in the
    // config's copy of the lambda.
    c.columns[2].parse = [&parses](const QString& t) {
        ++parses;
        return QVariant(t);
    };
    rows = {{{"RBR", 1}, {"NAZIV", "a"}, {"IZNOS", 40}}};
    show(c, addable());
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(table->editorText(), "#40");
    key(Qt::Key_Return);
    EXPECT_EQ(parses, 0);
    EXPECT_TRUE(saves.isEmpty());
}

// A picture of "." takes the cell out of use: Enter on NAZIV skips IZNOS and saves at once, and
// the saved IZNOS is 0 instead of the 40 it held.
TEST_F(CellEdit, DotPictureBlanksCellAndSkipsIt)
{
    ZuvTableConfig c = editConfig();
    c.columns[2].picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral(".")); };
    rows = {{{"RBR", 1}, {"NAZIV", "a"}, {"IZNOS", 40}}};
    show(c, addable());
    key(Qt::Key_Return);
    type("b");
    key(Qt::Key_Return);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].second.value("IZNOS").toInt(), 0);
}

// "####" takes at most four digits: from "12a345" the letter is dropped and the 5 finds no place,
// leaving "1234". "!" takes letters and turns them to upper case.
TEST_F(CellEdit, PictureFormattersLimitTyping)
{
    ZuvTableConfig c = editConfig();
    c.columns[1].picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("####")); };
    c.columns[2].picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("!")); };
    rows = {{{"RBR", 1}, {"NAZIV", ""}, {"IZNOS", ""}}};
    show(c, addable());
    key(Qt::Key_Return);
    type("12a345");
    EXPECT_EQ(table->editorText(), "1234");
    key(Qt::Key_Return);
    type("abc");
    EXPECT_EQ(table->editorText(), "ABC");
}

// A picture with a point: its digits on each side of the point, a comma taken for the point,
// nothing else. The legacy numeric picture "999.99" limits the digits the same way and lets a
// leading minus through, so that the column's own check can refuse a negative number.
TEST_F(CellEdit, ADecimalPictureLimitsTheDigitsOnEachSideOfThePoint)
{
    ZuvTableConfig c = editConfig();
    struct Case
    {
        const char* picture;
        const char* typed;
        const char* shown;
    };
    // In "12a3.456" the letter and the third decimal fall away, giving "123.45". In "1.2.3" the
    // second point is dropped and the 3 becomes the second decimal. With "999.99" a minus counts
    // only in front, so "4-1" gives "41", and it takes no digit's place, so "-1234" gives "-123".
    for (const Case& k : {Case{"###.##", "12a3.456", "123.45"}, Case{"###.##", "1234", "123"}, Case{"###.##", "7,5", "7.5"},
                          Case{"###.##", "-4.1", "4.1"}, Case{"###.##", "1.2.3", "1.23"}, Case{"999.99", "12a3.456", "123.45"},
                          Case{"999.99", "-4,1", "-4.1"}, Case{"999.99", "4-1", "41"}, Case{"999.99", "--2", "-2"},
                          Case{"999.99", "-1234", "-123"}}) {
        const QString picture = QString::fromLatin1(k.picture);
        // Captures the QString by value, so the stored function owns its text and does not depend
        // on the loop's variables.
        c.columns[1].picture = [picture](const ZuvTableRow&) { return std::optional<QString>(picture); };
        // NAZIV starts empty, so the editor holds nothing but what the picture let through.
        rows = {{{"RBR", 1}, {"NAZIV", ""}, {"IZNOS", ""}}};
        show(c, addable());
        key(Qt::Key_Return);
        type(k.typed);
        EXPECT_EQ(table->editorText(), k.shown) << k.picture << " " << k.typed;
        // Ends the edit before the next pass builds the grid anew with another picture.
        key(Qt::Key_Escape);
    }
}

// OPIS becomes column 3. With column 2 bypassed, Enter on column 1 lands on 3, and the row stays
// in edit because an editable cell still follows.
TEST_F(CellEdit, BypassedCellIsSkipped)
{
    ZuvTableConfig c = editConfig();
    c.columns.append(textColumn("OPIS"));
    c.columns[2].bypass = [](const ZuvTableRow&) { return true; };
    rows = numberedRows(1);
    show(c, addable());
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(table->editColumn(), 3);
}

// Esc drops only the cell being typed into. "prvo" was committed by Enter and is saved, while
// "777" was not, so IZNOS keeps its 10.
TEST_F(CellEdit, EscInExistingRowSavesCommittedCellsOnly)
{
    rows = numberedRows(1);
    show(editConfig(), addable());
    key(Qt::Key_Return);
    type("prvo");
    key(Qt::Key_Return);
    type("777");
    key(Qt::Key_Escape);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].second.value("NAZIV").toString(), "prvo");
    EXPECT_EQ(saves[0].second.value("IZNOS").toInt(), 10);
}

// The first F3 comes outside an edit, on row 0. The second, inside the edit of row 1, puts the
// first row's "red 1" into NAZIV and goes on to the next cell as Enter would.
TEST_F(CellEdit, F3CopiesRememberedCellAndMovesOn)
{
    rows = numberedRows(2);
    show(editConfig(), addable());
    key(Qt::Key_F3);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    key(Qt::Key_F3);
    EXPECT_EQ(table->workingRow()->value("NAZIV").toString(), "red 1");
    EXPECT_EQ(table->editColumn(), 2);
}

// finishEditing() gives true when there is nothing to finish, and in an edit it also commits the
// open cell and saves the row. The owner follows the edit through onWorkingRowChanged, whose last
// call must carry no row.
TEST_F(CellEdit, WorkingRowGoesToOwnerAndControllerFinishes)
{
    rows = numberedRows(2);
    QList<std::optional<ZuvTableRow>> published;
    ZuvTableController controller;
    ZuvTableParams p = addable();
    p.controller = &controller;
    p.onWorkingRowChanged = [&](const std::optional<ZuvTableRow>& r) { published.append(r); };
    show(editConfig(), p);
    EXPECT_TRUE(ZUV_WAIT(controller.finishEditing()));
    key(Qt::Key_Return);
    EXPECT_EQ(controller.editingKey(), "NAZIV");
    type("z");
    EXPECT_TRUE(ZUV_WAIT(controller.finishEditing()));
    settle();
    EXPECT_EQ(saves.size(), 1);
    EXPECT_FALSE(published.last().has_value());
    EXPECT_TRUE(controller.editingKey().isEmpty());
}

// Two finishes overlap: the second is asked before the first has been waited for. Both must answer
// true, and the row must be saved once.
TEST_F(CellEdit, AFinishAskedRightAfterARowsSaveEndedGoesOn)
{
    // The owner's "close" or "pay" may come while the grid still settles the saved row.
    rows = numberedRows(2);
    ZuvTableController controller;
    ZuvTableParams p = addable();
    p.controller = &controller;
    show(editConfig(), p);
    key(Qt::Key_Return);
    type("z");
    // A QCoro task starts running when it is called, so the finish is under way here although
    // nobody waits for it yet. Keeping the task in a variable leaves room for the second call.
    QCoro::Task<bool> first = controller.finishEditing();
    ASSERT_FALSE(table->isRowEditing());
    EXPECT_TRUE(ZUV_WAIT(controller.finishEditing()));
    // A task cannot be copied, so it is moved into the wait.
    EXPECT_TRUE(ZUV_WAIT(std::move(first)));
    EXPECT_EQ(saves.size(), 1);
}

// While a cell is open, focus set on the grid must pass to the cell's editor. Otherwise the typed
// text and Enter below would not reach the cell.
TEST_F(CellEdit, FocusGivenBackToTheGridGoesToTheCellInEdit)
{
    rows = numberedRows(2);
    show(editConfig(), addable());
    key(Qt::Key_Return);
    ASSERT_EQ(table->editColumn(), 1);
    // A list over the grid closes and its focus goes back to the grid, after the cell took it.
    auto* elsewhere = new QLineEdit(window);
    // A child created after its parent is on screen stays hidden until shown, and a hidden widget
    // cannot take the focus.
    elsewhere->show();
    elsewhere->setFocus();
    settle();
    table->setFocus();
    settle();
    EXPECT_TRUE(table->cellEditor()->hasFocus());
    type("novo");
    key(Qt::Key_Return);
    EXPECT_EQ(table->editColumn(), 2);
    EXPECT_EQ(table->workingRow()->value("NAZIV").toString(), "novo");
}

// When rowEditable answers false, Enter opens no cell and the grid shows its standard message
// instead. No text is set here, so the default wording is the one checked.
TEST_F(CellEdit, RowWithoutEditableCellShowsReadOnlyMessage)
{
    ZuvTableConfig c = editConfig();
    c.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    rows = numberedRows(1);
    show(c, addable());
    key(Qt::Key_Return);
    EXPECT_FALSE(table->isRowEditing());
    EXPECT_EQ(table->transientMessage(), "Izmena stavke nije dozvoljena (proverite status naloga).");
}

TEST_F(CellEdit, ALongReadOnlyMessageWrapsInsideANarrowWindow)
{
    const QString message = QStringLiteral("Izmena ovog šifarnika nije dozvoljena (prava operatera ili zaključana polja).");
    ZuvTableConfig c = editConfig();
    c.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    // An owner's own text takes the place of the default message.
    c.readOnlyMessage = message;
    rows = numberedRows(1);
    // Too narrow for the message on one line, which forces the wrapping checked below.
    window->resize(360, 300);
    show(c, addable());
    key(Qt::Key_Return);
    auto* shown = window->findChild<QLabel*>(QStringLiteral("zuv-transient-message"));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible(); }));
    zuv::test::saveScreenshot(window, QStringLiteral("table_transient_narrow"));
    EXPECT_EQ(shown->text(), message);
    // Whole on screen: inside the window, as high as its wrapped lines need.
    EXPECT_TRUE(window->rect().contains(shown->geometry()));
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
    // More than two text lines high proves that the label really wrapped and was not merely
    // clipped to fit.
    EXPECT_GT(shown->height(), 2 * shown->fontMetrics().height());
    // It goes after two seconds.
    QPointer<QLabel> going(shown);
    // The pointer turns null when the label is deleted, so this waits for its removal and not only
    // for its hiding. The 10000 ms is just the limit of the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return going.isNull(); }, 10000));
    EXPECT_TRUE(table->transientMessage().isEmpty());
}

// Shift+Enter on KONTO fills in what balances the document: DUG adds up to 1000 and POT to 400, so
// the new row gets POT 600 and DUG 0. The empty amounts count as nothing, and "1.000,00" is read
// with a point for thousands and a comma for decimals.
TEST_F(CellEdit, BalanceShortcutFillsCreditThatBalances)
{
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50), textColumn("KONTO"), numberColumn("DUG"), numberColumn("POT")};
    c.numberKey = "RBR";
    c.enterEditsRow = true;
    c.allowInsert = true;
    // Having a value here is what turns the shortcut on. Its settings stay at their defaults,
    // which work with the DUG and POT columns.
    c.balanceShortcut = ZuvTableBalanceShortcut{};
    rows = {{{"RBR", 1}, {"KONTO", "2020"}, {"DUG", "1.000,00"}, {"POT", ""}},
            {{"RBR", 2}, {"KONTO", "4350"}, {"DUG", ""}, {"POT", "400,00"}}};
    show(c, addable());
    key(Qt::Key_End);
    key(Qt::Key_Insert);
    ASSERT_TRUE(table->hasNewRow());
    type("6000");
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(table->workingRow()->value("POT").toString(), "600");
    EXPECT_EQ(table->workingRow()->value("DUG").toString(), "0");
    EXPECT_EQ(table->editColumn(), 2);
}

// ---- new rows ----

class NewRows : public CellEdit
{
protected:
    // The grid of an owner that keeps its own controller and the index it last built the grid with.
    void showForOwner(int rowCount, int ownersIndex)
    {
        // Rows come before show(), which builds the grid from them.
        rows = numberedRows(rowCount);
        ZuvTableParams p = addable();
        p.controller = &ownerController;
        p.selectedIndex = ownersIndex;
        show(editConfig(), p);
    }

    // The grid's parameters hold only its address, so it is a member of the fixture: a local in
    // showForOwner() would be gone before the test pressed its first key.
    ZuvTableController ownerController;
};

// An append to an empty grid numbers the row 1 and marks it with the create mode and its number,
// which the owner's save can read. IZNOS, being numeric, starts at 0.
TEST_F(NewRows, AppendToEmptyGridCarriesMarkers)
{
    show(editConfig(), addable());
    key(Qt::Key_Insert);
    ASSERT_TRUE(table->hasNewRow());
    const ZuvTableRow row = *table->workingRow();
    EXPECT_EQ(row.value("RBR").toInt(), 1);
    EXPECT_EQ(row.value("__ZUV_CREATE_MODE").toString(), "append");
    EXPECT_EQ(row.value("__ZUV_CREATE_RBR").toInt(), 1);
    EXPECT_EQ(row.value("IZNOS").toInt(), 0);
}

// The new number is the last row's plus one, 7 giving 8. A last number that cannot be read as a
// number, such as "7a", restarts the count at 1.
TEST_F(NewRows, AppendNumbersAfterLastRow)
{
    rows = numberedRows(7);
    show(editConfig(), addable());
    key(Qt::Key_Insert);
    EXPECT_EQ(table->workingRow()->value("RBR").toInt(), 8);
    // Drops the new row first, so the reload below starts from a grid that is not in edit.
    key(Qt::Key_Escape);
    rows.last()["RBR"] = "7a";
    reload();
    key(Qt::Key_Insert);
    EXPECT_EQ(table->workingRow()->value("RBR").toInt(), 1);
}

// Inserting before index 2 gives the new row number 3. The rows behind it are shown one higher,
// the old 3 as 4 and the old 5 as 6, while the owner's data keeps its numbers until something is
// saved.
TEST_F(NewRows, InsertBeforeRenumbersOnlyTheShownRows)
{
    rows = numberedRows(5);
    ZuvTableParams p = addable();
    p.selectedIndex = 2;
    show(editConfig(), p);
    answers = {true};
    key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(questions, QStringList{"Umetanje?"});
    ASSERT_TRUE(table->hasNewRow());
    EXPECT_EQ(table->workingRow()->value("RBR").toInt(), 3);
    EXPECT_EQ(table->workingRow()->value("__ZUV_CREATE_MODE").toString(), "insert");
    EXPECT_EQ(cell(3, "RBR"), "4");
    EXPECT_EQ(cell(5, "RBR"), "6");
    EXPECT_EQ(rows[2].value("RBR").toInt(), 3);
}

// Two separate guards: a "no" to the question adds nothing, and with allowInsertBefore off the
// question is not even asked.
TEST_F(NewRows, InsertNeedsDaAndAllowInsertBefore)
{
    rows = numberedRows(3);
    show(editConfig(), addable());
    answers = {false};
    key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_FALSE(table->hasNewRow());
    ZuvTableConfig c = editConfig();
    c.allowInsertBefore = false;
    show(c, addable());
    // Removes the question left by the first half, so that an empty list proves the second key
    // press asked nothing.
    questions.clear();
    key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(table->hasNewRow());
}

// Unlike an existing row, a new row walked through with Enter is saved even though nothing was
// typed. The create marker in the saved pair tells the owner that this is a new row and not a
// change.
TEST_F(NewRows, UntouchedNewRowIsSavedByEnter)
{
    rows = numberedRows(1);
    show(editConfig(), addable());
    key(Qt::Key_Insert);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_TRUE(saves[0].first.contains("__ZUV_CREATE_MODE"));
    EXPECT_EQ(rows.size(), 2);
}

// An appended row that Esc drops leaves the cursor on the last real row, index 2 of three.
TEST_F(NewRows, EscDropsUntouchedNewRowAndSelectsLast)
{
    rows = numberedRows(3);
    show(editConfig(), addable());
    key(Qt::Key_Insert);
    key(Qt::Key_Escape);
    EXPECT_FALSE(table->hasNewRow());
    EXPECT_EQ(table->selectedIndex(), 2);
    EXPECT_TRUE(saves.isEmpty());
}

// Until Enter has confirmed the minEditKey cell, Esc throws the new row away even though "abc" was
// typed. No question about restoring is asked, and the cursor returns to index 1, where the insert
// began.
TEST_F(NewRows, MinEditKeyDropsUntilConfirmedWithEnter)
{
    ZuvTableConfig c = editConfig();
    c.minEditKey = "IZNOS";
    rows = numberedRows(3);
    ZuvTableParams p = addable();
    p.selectedIndex = 1;
    show(c, p);
    answers = {true};
    key(Qt::Key_Insert, Qt::ShiftModifier);
    type("abc");
    // Tab reaches the IZNOS cell but leaves it unconfirmed, so the row may still be dropped.
    key(Qt::Key_Tab);
    ASSERT_EQ(table->editColumn(), 2);
    key(Qt::Key_Escape);
    EXPECT_FALSE(table->hasNewRow());
    EXPECT_EQ(table->selectedIndex(), 1);
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_EQ(questions, QStringList{"Umetanje?"});
}

// The counterpart of dropping: once Enter has passed the minEditKey cell, Esc from a later cell
// keeps the row and saves it.
TEST_F(NewRows, EnterPastMinEditKeyMakesEscSave)
{
    ZuvTableConfig c = editConfig();
    // Without a column behind IZNOS, Enter there would save the row itself and leave nothing for
    // Esc to show.
    c.columns.append(textColumn("OPIS"));
    c.minEditKey = "IZNOS";
    rows = numberedRows(2);
    show(c, addable());
    key(Qt::Key_Insert);
    key(Qt::Key_Return);
    type("5");
    key(Qt::Key_Return);
    ASSERT_EQ(table->editColumn(), 3);
    key(Qt::Key_Escape);
    EXPECT_FALSE(table->hasNewRow());
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].second.value("IZNOS").toString(), "5");
}

// A default given as "2024-03-05" is turned into the grid's own date form when the row is made, so
// the working row already holds "05.03.2024".
TEST_F(NewRows, DefaultsAndDatesOfNewRow)
{
    ZuvTableConfig c = editConfig();
    ZuvTableColumn date = textColumn("DATUM");
    date.date = true;
    c.columns.append(date);
    c.newRowDefaults = [] { return ZuvTableRow{{"DATUM", "2024-03-05"}}; };
    show(c, addable());
    key(Qt::Key_Insert);
    EXPECT_EQ(table->workingRow()->value("DATUM").toString(), "05.03.2024");
}

TEST_F(NewRows, OwnersStandardRowShowsProgressUntilItComes)
{
    QTimer gate;
    gate.setSingleShot(true);
    bool fail = false;
    ZuvTableConfig c = editConfig();
    // The owner's row is held back until the test fires the timer, which gives time to look at the
    // progress bar. A coroutine lambda reaches its captures through the lambda object, so that
    // object, the timer and the flag must outlive the wait.
    c.newRowFromOwner = [&gate, &fail]() -> QCoro::Task<ZuvTableRow> {
        co_await qCoro(&gate, &QTimer::timeout);
        // Read after the wait, so one function serves both the good and the failing pass.
        if (fail)
            throw AppError(QStringLiteral("Šifarnik nije dostupan."));
        co_return ZuvTableRow{{"NAZIV", "Nova šifra"}};
    };
    rows = numberedRows(2);
    show(c, addable());
    auto* progress = table->findChild<ZuvBusyIndicator*>(QStringLiteral("zuv-table-progress"));
    ASSERT_TRUE(progress);
    EXPECT_FALSE(progress->isVisible());
    key(Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible() && progress->isAnimating(); }));
    // The bar stands above the rows, which move down for it.
    EXPECT_LE(progress->mapTo(table, QPoint(0, progress->height())).y(), table->viewport()->geometry().top());
    zuv::test::saveScreenshot(window, QStringLiteral("table_new_row_progress"));
    EXPECT_FALSE(table->hasNewRow());
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasNewRow(); }));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(table->workingRow()->value("NAZIV").toString(), QStringLiteral("Nova šifra"));
    // The rows have moved back up to the top edge once the bar is gone.
    EXPECT_EQ(table->viewport()->geometry().top(), 0);
    key(Qt::Key_Escape);

    // Second pass: the owner's failure must hide the bar, show its text as the error and leave no
    // half-made row.
    fail = true;
    key(Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }));
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table->errorText().isEmpty(); }));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(table->errorText(), QStringLiteral("Šifarnik nije dostupan."));
    EXPECT_FALSE(table->hasNewRow());
}

// With onAppend set, Insert hands the whole job to the owner and opens no row in the grid. The
// parameters therefore start bare and not from addable().
TEST_F(NewRows, OwnerAppendReplacesInlineRow)
{
    int appends = 0;
    ZuvTableParams p;
    p.onAppend = [&appends] {
        ++appends;
        return nothing();
    };
    rows = numberedRows(2);
    show(editConfig(), p);
    key(Qt::Key_Insert);
    EXPECT_EQ(appends, 1);
    EXPECT_FALSE(table->hasNewRow());
}

// A save that fails keeps the row in edit and marks it invalid, so nothing typed is lost. Esc then
// asks before going back, and a "no" leaves the edit open.
TEST_F(NewRows, FailedSaveKeepsRowAndEscAsks)
{
    rows = numberedRows(1);
    show(editConfig(), addable());
    failSave = "Server nije dostupan.";
    key(Qt::Key_Return);
    type("x");
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(table->errorText(), "Server nije dostupan.");
    EXPECT_TRUE(table->isRowEditing());
    EXPECT_TRUE(table->isRowInvalid());
    answers = {false};
    key(Qt::Key_Escape);
    EXPECT_EQ(questions, QStringList{"Potvrda|Vraćanje na prethodne vrednosti?"});
    EXPECT_TRUE(table->isRowEditing());
}

// The owner's index is still 1, yet a saved append must end on the new row, index 4 of five, and
// the owner must be told of it through the selection callback.
TEST_F(NewRows, ConfirmedAppendSelectsNewLastRowDespiteOwnersIndex)
{
    showForOwner(4, 1);
    key(Qt::Key_Insert);
    type("novi");
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(table->selectedIndex(), 4);
    EXPECT_EQ(selections.last(), 4);
}

// The contrast to an append: after a change to an existing row is saved, the owner's index wins.
// Home moved the cursor to 0 for the edit, and the save brings it back to 4.
TEST_F(NewRows, SavedRowWithOwnerControllerKeepsOwnersIndex)
{
    showForOwner(6, 4);
    key(Qt::Key_Home);
    key(Qt::Key_Return);
    type("x");
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(table->selectedIndex(), 4);
}

// Nothing saved, nothing reloaded: whether Escape drops a typed cell or Enter walks the row
// unchanged, the cursor stays on the row that was edited, not on the owner's last built index.
TEST_F(NewRows, UnsavedRowWithOwnerControllerKeepsTheCursorOnIt)
{
    // The owner's index 0 differs from the edited rows 2 and 3, so a cursor falling back to it
    // would show at once.
    showForOwner(6, 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(table->selectedIndex(), 2);
    key(Qt::Key_Return);
    ASSERT_TRUE(table->isRowEditing());
    type("x");
    key(Qt::Key_Escape);
    EXPECT_FALSE(table->isRowEditing());
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_EQ(table->selectedIndex(), 2);
    EXPECT_EQ(selections.last(), 2);

    key(Qt::Key_Down);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_FALSE(table->isRowEditing());
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_EQ(table->selectedIndex(), 3);
}

// ---- deletion ----

class Deletion : public CellEdit
{};

// The last row, index 3 of four, is deleted. Its position no longer exists, so the cursor moves to
// the new last row, 2.
TEST_F(Deletion, DaDeletesAndKeepsPosition)
{
    rows = numberedRows(4);
    ZuvTableParams p = addable();
    p.selectedIndex = 3;
    show(editConfig(), p);
    answers = {true};
    key(Qt::Key_Delete);
    EXPECT_EQ(questions, QStringList{"Brisanje?"});
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(table->selectedIndex(), 2);
}

TEST_F(Deletion, NeDeletesNothingAndGridKeepsFocus)
{
    rows = numberedRows(2);
    show(editConfig(), addable());
    answers = {false};
    key(Qt::Key_Delete);
    EXPECT_TRUE(deletes.isEmpty());
    EXPECT_TRUE(table->hasFocus());
}

// Deleting the only row reports -1 to the owner, meaning no row, while the grid's own
// selectedIndex() reads 0. Code using either value on an empty grid must know this difference.
TEST_F(Deletion, LastRowGivesMinusOne)
{
    rows = numberedRows(1);
    show(editConfig(), addable());
    answers = {true};
    key(Qt::Key_Delete);
    EXPECT_EQ(selections.last(), -1);
    EXPECT_EQ(table->selectedIndex(), 0);
}

// A refused delete must leave the rows as they were and show the owner's reason, even though the
// question was answered with yes.
TEST_F(Deletion, FailedDeleteShowsText)
{
    rows = numberedRows(2);
    show(editConfig(), addable());
    failDelete = "Stavka je proknjižena.";
    answers = {true};
    key(Qt::Key_Delete);
    EXPECT_EQ(table->errorText(), "Stavka je proknjižena.");
    EXPECT_EQ(rows.size(), 2);
}

// The rule is checked before the question, so a forbidden row does not even ask.
TEST_F(Deletion, RowDeletableFalseForbids)
{
    ZuvTableConfig c = editConfig();
    c.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    rows = numberedRows(2);
    show(c, addable());
    key(Qt::Key_Delete);
    EXPECT_TRUE(questions.isEmpty());
}

// ---- footer ----

class Footer : public CellEdit
{};

// Both sums are 4 but are written differently: the quantity column as "4", the amount as "4,00".
// The row number column carries the label and not the sum of its numbers, and a text column stays
// empty.
TEST_F(Footer, SumsNumericColumnsAndQuantities)
{
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50), textColumn("NAZIV"), numberColumn("kolicina"), numberColumn("IZNOS")};
    c.numberKey = "RBR";
    rows = {{{"RBR", 1}, {"kolicina", "1,5"}, {"IZNOS", "1,5"}}, {{"RBR", 2}, {"kolicina", "2,5"}, {"IZNOS", "2,5"}}};
    ZuvTableParams p;
    p.showFooter = true;
    show(c, p);
    EXPECT_EQ(table->footerText(0), "Ukupno");
    EXPECT_EQ(table->footerText(1), "");
    EXPECT_EQ(table->footerText(2), "4");
    EXPECT_EQ(table->footerText(3), "4,00");
}

// Only rows of the marked document count. " 15" and "15 " match "15" because the spaces around
// them are ignored, and document 16 with its 5000 stays out. The saldo is 1000 - 400 = 600.
TEST_F(Footer, BalanceFooterOfMarkedDocument)
{
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50), textColumn("BRDOK"), numberColumn("DUG"), numberColumn("POT")};
    c.numberKey = "RBR";
    rows = {{{"RBR", 1}, {"BRDOK", " 15"}, {"DUG", "1.000,00"}, {"POT", 0}},
            {{"RBR", 2}, {"BRDOK", "15 "}, {"DUG", 0}, {"POT", "400,00"}},
            {{"RBR", 3}, {"BRDOK", "16"}, {"DUG", 5000}, {"POT", 0}}};
    ZuvTableParams p;
    p.showFooter = true;
    p.balanceFooter = true;
    p.markedDocument = QStringLiteral("15");
    show(c, p);
    EXPECT_EQ(table->footerText(0), "Ukupno");
    EXPECT_EQ(table->footerText(1), "Saldo: 600,00");
    EXPECT_EQ(table->footerText(2), "1.000,00");
    EXPECT_EQ(table->footerText(3), "400,00");
}

// The difference is 100.001 - 100.002 = -0.001, which rounds to zero at two decimals. Formatted as
// it is, it could come out as "-0,00", so the sign must go as well.
TEST_F(Footer, CancellingSaldoNeverShowsMinusZero)
{
    ZuvTableConfig c;
    c.columns = {textColumn("BRDOK"), numberColumn("DUG"), numberColumn("POT")};
    rows = {{{"BRDOK", "1"}, {"DUG", "100.001"}, {"POT", "100.002"}}};
    ZuvTableParams p;
    p.showFooter = true;
    p.balanceFooter = true;
    show(c, p);
    EXPECT_EQ(table->footerText(0), "Saldo: 0,00");
}

// The sum starts at 10 + 20 = 30 and stays there while "100" is only typed. Tab commits the cell,
// and the sum becomes 100 + 20 = 120.
TEST_F(Footer, FollowsCommittedCellsNotTypedText)
{
    ZuvTableConfig c = editConfig();
    rows = numberedRows(2);
    ZuvTableParams p = addable();
    p.showFooter = true;
    show(c, p);
    EXPECT_EQ(table->footerText(2), "30,00");
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    type("100");
    EXPECT_EQ(table->footerText(2), "30,00");
    key(Qt::Key_Tab);
    EXPECT_EQ(table->footerText(2), "120,00");
}

TEST_F(Footer, ComputedOncePerChangeNotPerPaint)
{
    rows = numberedRows(20);
    ZuvTableParams p = addable();
    p.showFooter = true;
    show(editConfig(), p);
    // Makes sure the sums are worked out before the counter is read, so that a first computation
    // is not charged to the repaints.
    table->footerText(2);
    const int before = table->footerComputations();
    for (int i = 0; i < 3; ++i)
        table->viewport()->repaint();
    EXPECT_EQ(table->footerComputations(), before);
    rows[0]["IZNOS"] = 1000;
    reload();
    // Twenty rows of 10 to 200 add up to 2100; with the first 10 replaced by 1000 that is 3090.
    EXPECT_EQ(table->footerText(2), "3.090,00");
    EXPECT_EQ(table->footerComputations(), before + 1);
}

TEST_F(Footer, ScreenshotOfGridWithFooterAndOpenEditor)
{
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50, false), textColumn("KONTO", 90), textColumn("NAZIV", 260),
                 numberColumn("DUG", 120), numberColumn("POT", 120)};
    c.columns[1].title = "Konto";
    c.columns[2].title = "Opis";
    c.columns[3].title = "Duguje";
    c.columns[4].title = "Potražuje";
    c.numberKey = "RBR";
    c.enterEditsRow = true;
    // Even i fills DUG and odd i fills POT, as in a ledger: i = 0 gives DUG "1200,50" and i = 1
    // gives POT "811,00".
    for (int i = 0; i < 12; ++i)
        rows.append({{"RBR", i + 1}, {"KONTO", QString::number(2020 + i * 7)}, {"NAZIV", QStringLiteral("Stavka naloga %1").arg(i + 1)},
                     {"DUG", i % 2 ? QVariant(0) : QVariant(QStringLiteral("%1,50").arg(1200 + i * 35))},
                     {"POT", i % 2 ? QVariant(QStringLiteral("%1,00").arg(800 + i * 11)) : QVariant(0)}});
    ZuvTableParams p = addable();
    p.showFooter = true;
    p.balanceFooter = false;
    p.selectedIndex = 4;
    show(c, p);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    type("Izmenjen opis");
    ASSERT_TRUE(table->cellEditor()->isVisible());
    const QString path = zuv::test::saveScreenshot(window, "table_footer_and_editor");
    EXPECT_FALSE(path.isEmpty());
}

// ---- the program's own dialogs ----

class RealDialogs : public CellEdit
{
protected:
    // Finds the question by searching the application's widgets, since the grid opens it itself. A
    // closed dialog may live on for a while, so only a visible one counts, and null means that no
    // question is open.
    static ZuvConfirmDialog* openQuestion()
    {
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* d = qobject_cast<ZuvConfirmDialog*>(w); d && d->isVisible())
                return d;
        }
        return nullptr;
    }
};

TEST_F(RealDialogs, DeleteAsksBrisanjeAndDAnswersDa)
{
    // Must come before the key that asks, otherwise the question would be taken by the fixture's
    // scripted answers.
    useRealDialogs();
    rows = numberedRows(3);
    show(editConfig(), addable());
    key(Qt::Key_Delete);
    ZuvConfirmDialog* question = openQuestion();
    ASSERT_TRUE(question);
    zuv::test::saveScreenshot(window, "table_delete_question");
    key(Qt::Key_D);
    EXPECT_FALSE(openQuestion());
    EXPECT_EQ(deletes.size(), 1);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_TRUE(table->hasFocus());
}

// "Brisanje?" reads as the program's other questions do, "Ne" then "Da" from left to right, with
// the keyboard on "Da": Enter deletes, and Left then Enter keeps the row.
TEST_F(RealDialogs, DeleteQuestionReadsNeThenDaWithTheKeysOnDa)
{
    useRealDialogs();
    rows = numberedRows(3);
    show(editConfig(), addable());
    key(Qt::Key_Delete);
    ZuvConfirmDialog* question = openQuestion();
    ASSERT_TRUE(question);
    // Focus can arrive after the dialog is already visible, and the keys below act on the focused
    // button, so the test waits for "Da" to have it.
    ASSERT_TRUE(QTest::qWaitFor([] {
        auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return b && b->text() == QStringLiteral("Da");
    }, 10000));
    QList<QAbstractButton*> shown = question->actions();
    // Sorts by position on screen, because the order in the list need not be the order the user
    // reads. Both buttons are measured in the dialog's own coordinates, which makes their x values
    // comparable.
    std::sort(shown.begin(), shown.end(), [question](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(question, QPoint()).x() < b->mapTo(question, QPoint()).x();
    });
    QStringList reading;
    for (QAbstractButton* b : shown)
        reading << b->text();
    EXPECT_EQ(reading, (QStringList{"Ne", "Da"}));
    zuv::test::saveScreenshot(window, "table_delete_question_ne_da");
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    EXPECT_FALSE(openQuestion());
    EXPECT_TRUE(deletes.isEmpty());
    key(Qt::Key_Delete);
    ASSERT_TRUE(openQuestion());
    ASSERT_TRUE(QTest::qWaitFor([] {
        auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return b && b->text() == QStringLiteral("Da");
    }, 10000));
    key(Qt::Key_Return);
    EXPECT_FALSE(openQuestion());
    EXPECT_EQ(deletes.size(), 1);
}

// Esc must count as a "no": the dialog closes and nothing is deleted.
TEST_F(RealDialogs, EscapeOnQuestionIsNe)
{
    useRealDialogs();
    rows = numberedRows(2);
    show(editConfig(), addable());
    key(Qt::Key_Delete);
    ASSERT_TRUE(openQuestion());
    key(Qt::Key_Escape);
    EXPECT_FALSE(openQuestion());
    EXPECT_TRUE(deletes.isEmpty());
}

TEST_F(RealDialogs, OneRowFormScreenshot)
{
    ZuvTableConfig c = editConfig();
    // With verticalEdit on and enterEditsRow off, Enter opens the row as a form of its own instead
    // of a cell in the grid.
    c.verticalEdit = true;
    c.enterEditsRow = false;
    c.columns.append(textColumn("OPIS", 200));
    ZuvTableColumn date = textColumn("DATUM");
    date.date = true;
    c.columns.append(date);
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 250}, {"OPIS", "u zrnu"}, {"DATUM", "2024-03-05"}}};
    show(c, addable());
    key(Qt::Key_Return);
    QWidget* form = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (qobject_cast<ZuvTableVerticalForm*>(w) && w->isVisible())
            form = w;
    }
    ASSERT_TRUE(form);
    zuv::test::saveScreenshot(window, "table_one_row_form");
    key(Qt::Key_Escape);
}

// ---- the owner's controller ----

TEST_F(CellEdit, ControllerAcceptsCellAndAddsRows)
{
    rows = numberedRows(2);
    ZuvTableController controller;
    ZuvTableParams p = addable();
    p.controller = &controller;
    show(editConfig(), p);
    // A row added through the controller opens at column 1 just as the Insert key does, and
    // acceptCell() below then moves on as Enter would.
    ZUV_WAIT(controller.addRow());
    settle();
    ASSERT_TRUE(table->hasNewRow());
    EXPECT_EQ(table->editColumn(), 1);
    ZUV_WAIT(controller.acceptCell());
    settle();
    EXPECT_EQ(table->editColumn(), 2);
}

// The draft fills NAZIV without any typing and leaves the editor in kolicina, column 3, going past
// IZNOS, so the quantity can be entered next.
TEST_F(CellEdit, EditDraftPutsScannedArticleIntoNewLine)
{
    ZuvTableConfig c = editConfig();
    c.columns.append(numberColumn("kolicina"));
    rows = numberedRows(1);
    ZuvTableController controller;
    ZuvTableParams p = addable();
    p.controller = &controller;
    show(c, p);
    ZUV_WAIT(controller.editDraft({{"NAZIV", "Hleb"}}, true));
    settle();
    ASSERT_TRUE(table->workingRow());
    EXPECT_EQ(table->workingRow()->value("NAZIV").toString(), "Hleb");
    EXPECT_EQ(table->editColumn(), 3);
    EXPECT_EQ(controller.editingKey(), "kolicina");
}

// A controller serves the grid only while that grid's parameters name it. After the rebuild the
// old one is unbound, and addRow() on it must do nothing instead of reaching the grid.
TEST_F(CellEdit, RebuildWithOtherControllerUnbindsTheOld)
{
    rows = numberedRows(1);
    ZuvTableController first, second;
    ZuvTableParams p = addable();
    p.controller = &first;
    show(editConfig(), p);
    EXPECT_TRUE(first.isBound());
    p.controller = &second;
    show(editConfig(), p);
    EXPECT_FALSE(first.isBound());
    ZUV_WAIT(first.addRow());
    settle();
    EXPECT_FALSE(table->hasNewRow());
}

// Esc that cancels a row's edit leaves the grid with the keyboard, so the next Esc goes to the
// owner's key handler (which closes the page behind it) and the page is left by two presses.
TEST_F(CellEdit, AnEscapeAfterACancelledEditReachesTheOwnersKeys)
{
    rows = numberedRows(2);
    ZuvTableParams p = addable();
    int escapes = 0;
    // Counts the Esc presses that get as far as the owner. Other keys return nullopt, which leaves
    // them to the grid, so Return and Insert still open their rows.
    p.onKey = [&escapes](QKeyEvent* e) -> std::optional<bool> {
        if (e->key() != Qt::Key_Escape)
            return std::nullopt;
        ++escapes;
        return true;
    };
    show(editConfig(), p);
    // A changed row, a new row left as it came, and a new row typed into.
    for (const int start : {int(Qt::Key_Return), int(Qt::Key_Insert), int(Qt::Key_Insert)}) {
        SCOPED_TRACE(escapes);
        escapes = 0;
        key(start);
        ASSERT_TRUE(table->isRowEditing());
        if (start == Qt::Key_Return || table->hasNewRow())
            type("x");
        // Ready in case Esc asks about restoring the old values, so a question cannot hold the
        // edit open.
        answers = {true};
        key(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !table->isRowEditing(); }));
        settle();
        EXPECT_EQ(escapes, 0) << "the first Esc only cancels the edit";
        key(Qt::Key_Escape);
        EXPECT_EQ(escapes, 1) << (focus() ? focus()->metaObject()->className() : "no focus");
    }
    // A row left as it was frees the grid at once: the very next Esc, with no frame between, is
    // the owner's.
    escapes = 0;
    key(Qt::Key_Return);
    ASSERT_TRUE(table->isRowEditing());
    // The key goes straight to the focused widget, or to the grid if none has focus, with no
    // settle() before the next press.
    QTest::keyClick(focus() ? focus() : table, Qt::Key_Escape);
    EXPECT_FALSE(table->isRowEditing());
    EXPECT_FALSE(table->isBusy());
    QTest::keyClick(focus() ? focus() : table, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1) << (focus() ? focus()->metaObject()->className() : "no focus");
    settle();
}
