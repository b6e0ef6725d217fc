// The one-row form of the grid, worked from the keyboard.
#include "ui/table/zuv_table_form.h"

#include "testing/zuv_test_support.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/table/zuv_table_test_support.h"

#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace zuv;
using zuv::test::TableScreen;

namespace {

// Already finished when awaited, for a hook that must return a task but has nothing to do in these
// tests.
QCoro::Task<void> nothing()
{
    co_return;
}

// A field check answers with an optional text, and a text means the value is refused and is the
// message the form shows. The parameter is taken by value so that it lives in the coroutine's
// frame, not in the caller's temporary.
QCoro::Task<std::optional<QString>> refuse(QString text)
{
    co_return text;
}

// The counterpart of refuse(): an empty optional lets the value through.
QCoro::Task<std::optional<QString>> accept()
{
    co_return std::nullopt;
}

// The grid creates the form itself and hands out no pointer, so the tests look it up among the
// application's widgets. A form that has been closed but not yet destroyed is hidden and is passed
// over, which is why a null result can stand for "the form has closed".
ZuvTableVerticalForm* openForm()
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* f = qobject_cast<ZuvTableVerticalForm*>(w); f && f->isVisible())
            return f;
    }
    return nullptr;
}

} // namespace

// Sets up a grid whose row can be edited in the form and records what the form hands over for
// saving. Tests change the configuration first, then call show(), then drive the form by keys, and
// openForm() gives them the form or null at each stage.
class VerticalForm : public TableScreen
{
protected:
    // The column order is relied on throughout: tests reach into columns by index, with 1 for
    // NAZIV, 2 for IZNOS, 3 for AKTIVAN and 4 for OPIS. Inserting a column in front of these would
    // silently move their checks and pictures to other fields.
    ZuvTableConfig formConfig()
    {
        ZuvTableConfig c;
        ZuvTableColumn amount = numberColumn("IZNOS");
        // The grid shows amounts grouped; the form edits the plain value.
        amount.format = [](const QVariant& v) -> std::optional<QString> {
            // Makes the grid's text clearly different from the stored value: 1234.5 becomes
            // "1234.50", then "1234,50", and since it is at least 1000 it gets "1." in front,
            // giving "1.1234,50". A form that took over this text instead of the value would be
            // noticed at once.
            return QString::number(v.toDouble(), 'f', 2).replace(u'.', u',').prepend(v.toDouble() >= 1000 ? "1." : "");
        };
        ZuvTableColumn active = textColumn("AKTIVAN");
        // A logical column is shown as a check box in the form, while the row keeps a text, "T"
        // for checked.
        active.logical = true;
        c.columns = {numberColumn("RBR", 50, false), textColumn("NAZIV"), amount, active, textColumn("OPIS")};
        c.numberKey = "RBR";
        // With this set, Enter on a row opens the form. The tests of the Right arrow switch it off
        // again.
        c.verticalEdit = true;
        return c;
    }
    // The add hook does nothing, and the save hook records the edited row before passing both rows
    // on to the screen's own save. A save started through this hook is therefore counted in
    // formSaves even when it goes on to fail.
    ZuvTableParams formParams()
    {
        ZuvTableParams p;
        p.onAdd = [] { return nothing(); };
        p.onSaveFormRow = [this](ZuvTableRow stored, ZuvTableRow edited) {
            formSaves.append(edited);
            return save(stored, edited);
        };
        return p;
    }
    // One row of coffee shown and its form opened with Enter.
    ZuvTableVerticalForm* openCoffeeForm(ZuvTableConfig c, const QString& opis = QString())
    {
        // AKTIVAN starts unchecked and IZNOS at 10, so a test can tell an untouched field from a
        // cleared or defaulted one. The caller's text goes into OPIS, which is the field most
        // hooks under test write to.
        rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 10}, {"AKTIVAN", "F"}, {"OPIS", opis}}};
        show(std::move(c), formParams());
        key(Qt::Key_Return);
        return openForm();
    }
    // One row shown in a grid that takes new rows in the form; Insert opens the form on a new one.
    ZuvTableVerticalForm* openNewRowForm()
    {
        // The form for a new row needs settings beyond those for editing, so they are added to a
        // copy of the usual configuration. The grid starts with one row, hence a successful save
        // leaves two.
        ZuvTableConfig c = formConfig();
        c.verticalNewRows = true;
        c.allowInsert = true;
        rows = {{{"RBR", 1}, {"NAZIV", "a"}}};
        show(c, formParams());
        key(Qt::Key_Insert);
        return openForm();
    }
    // Edited rows in the order the form handed them over. A test that loops over cases has to
    // clear it itself.
    QList<ZuvTableRow> formSaves;
};

// Accepting without a change must not look like an edit. The risk is the amount, which the grid
// shows formatted: if the form compared or stored that text, the row would seem changed and be
// saved.
TEST_F(VerticalForm, UntouchedRowAcceptedSavesNothing)
{
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 1234.5}, {"AKTIVAN", "T"}, {"OPIS", ""}}};
    show(formConfig(), formParams());
    EXPECT_EQ(cell(0, "IZNOS"), "1.1234,50");
    key(Qt::Key_Return);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "Izmena podataka");
    // The form starts from the plain value, not from the "1.1234,50" the grid shows for the same
    // cell.
    EXPECT_EQ(form->fieldText("IZNOS"), "1234.5");
    EXPECT_TRUE(qobject_cast<QCheckBox*>(form->fieldWidget("AKTIVAN"))->isChecked());
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(openForm());
    EXPECT_TRUE(formSaves.isEmpty());
    EXPECT_TRUE(saves.isEmpty());
}

// Typing replaces the old name, as the saved value is exactly "Čaj" with nothing of "Kafa" left.
// Down takes the field, Alt+S saves the row, and the untouched amount travels along unchanged.
TEST_F(VerticalForm, ChangedFieldSavesThroughFormSave)
{
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 10}, {"AKTIVAN", "F"}, {"OPIS", ""}}};
    show(formConfig(), formParams());
    key(Qt::Key_Return);
    ASSERT_TRUE(openForm());
    type("Čaj");
    key(Qt::Key_Down);
    key(Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(formSaves.size(), 1);
    EXPECT_EQ(formSaves[0].value("NAZIV").toString(), "Čaj");
    EXPECT_EQ(formSaves[0].value("IZNOS").toInt(), 10);
    EXPECT_FALSE(openForm());
}

TEST_F(VerticalForm, RefusedFieldKeepsFocusAndMessage)
{
    ZuvTableConfig c = formConfig();
    // Refuses an empty name only, so the same check lets the original "Kafa" through and the
    // refusal can come from nothing but the emptied field.
    c.columns[1].onCommit = [](ZuvTableRow&, QString, QVariant v) {
        return v.toString().isEmpty() ? refuse("Naziv je obavezan.") : accept();
    };
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 10}, {"AKTIVAN", "F"}, {"OPIS", ""}}};
    show(c, formParams());
    key(Qt::Key_Return);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    // The field is emptied in code, then Backspace sends it a real key, and Down asks for the
    // empty value to be taken.
    qobject_cast<ZuvEditInput*>(form->fieldWidget("NAZIV"))->clear();
    key(Qt::Key_Backspace);
    key(Qt::Key_Down);
    EXPECT_EQ(form->errorText(), "Naziv je obavezan.");
    EXPECT_EQ(focus(), form->fieldWidget("NAZIV"));
    // Alt+S must run the same check as Down, otherwise the refused value could be saved by going
    // around the field.
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(openForm());
    EXPECT_TRUE(formSaves.isEmpty());
    // Leaving does not check the field, so a value the owner refuses cannot keep the user in the
    // form.
    key(Qt::Key_Escape);
    EXPECT_FALSE(openForm());
}

TEST_F(VerticalForm, RightArrowShowsHiddenColumnsOnly)
{
    ZuvTableConfig c = formConfig();
    c.verticalEdit = false;
    // The grid shows columns up to and including this key. AKTIVAN and OPIS come after it, so they
    // are the hidden ones the form lists, and RBR, NAZIV and IZNOS are left out.
    c.lastGridKey = "IZNOS";
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 10}, {"AKTIVAN", "1"}, {"OPIS", "x"}}};
    show(c, formParams());
    key(Qt::Key_Right);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "Ostali podaci:");
    EXPECT_EQ(form->fieldKeys(), (QStringList{"AKTIVAN", "OPIS"}));
    key(Qt::Key_Escape);
}

// Without a last grid key no column is hidden, so a form of hidden columns would be empty and is
// not opened.
TEST_F(VerticalForm, RightArrowOpensNothingWhenGridShowsAll)
{
    ZuvTableConfig c = formConfig();
    c.verticalEdit = false;
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}}};
    show(c, formParams());
    key(Qt::Key_Right);
    EXPECT_FALSE(openForm());
}

// Two settings are tried on the same locked row. With no hidden columns the Right arrow has
// nothing to show; once all fields are asked for, the form opens for reading, with grey fields and
// a way out but no save button.
TEST_F(VerticalForm, ReadOnlyRowOpensOnlyWithAllFieldsAndCannotSave)
{
    ZuvTableConfig c = formConfig();
    c.verticalEdit = false;
    c.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}}};
    show(c, formParams());
    key(Qt::Key_Right);
    EXPECT_FALSE(openForm());
    c.verticalAllFields = true;
    show(c, formParams());
    key(Qt::Key_Right);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->fieldWidget("NAZIV")->isEnabled());
    QStringList buttons;
    for (auto* b : form->findChildren<QPushButton*>())
        buttons.append(b->text());
    EXPECT_TRUE(buttons.contains("Izlaz (ESC)"));
    EXPECT_FALSE(buttons.contains("Sačuvaj (Alt+S)"));
    // The missing button is not enough, because the shortcut could still reach the form, so the
    // key is tried as well.
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(formSaves.isEmpty());
    key(Qt::Key_Escape);
}

// The new row is a placeholder in the grid while its form is open: three rows become four. Escape
// has to take it out again and put the selection back on index 1, where it was before the key.
TEST_F(VerticalForm, NewRowInFormAndCancelRemovesPlaceholder)
{
    ZuvTableConfig c = formConfig();
    c.verticalNewRows = true;
    c.allowInsert = true;
    rows = {{{"RBR", 1}, {"NAZIV", "a"}}, {{"RBR", 2}, {"NAZIV", "b"}}, {{"RBR", 3}, {"NAZIV", "c"}}};
    ZuvTableParams p = formParams();
    p.selectedIndex = 1;
    show(c, p);
    answers = {true};
    key(Qt::Key_Insert, Qt::ShiftModifier);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "Novi zapis");
    EXPECT_EQ(table->displayedCount(), 4);
    key(Qt::Key_Escape);
    EXPECT_FALSE(openForm());
    EXPECT_EQ(table->displayedCount(), 3);
    EXPECT_EQ(table->selectedIndex(), 1);
}

// Unlike an existing row, a new one is saved even if nothing was typed, since accepting the form
// is itself the wish to create it. The saved row lands at the end, so the selection moves to index
// 1 of two rows.
TEST_F(VerticalForm, NewRowSavedWithoutChanges)
{
    ASSERT_TRUE(openNewRowForm());
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(openForm());
    ASSERT_EQ(saves.size(), 1);
    // The first of the pair is the row as it stood before editing, and for a new row it carries
    // the marker telling the owner where to create it.
    EXPECT_EQ(saves[0].first.value("__ZUV_CREATE_MODE").toString(), "append");
    EXPECT_EQ(rows.size(), 2);
    EXPECT_FALSE(table->hasNewRow());
    EXPECT_EQ(table->selectedIndex(), 1);
}

// Down passes over a field that takes no input in this row ("." picture) and one it may not
// change; Enter on the last field that may change takes it and keeps the keys there.
TEST_F(VerticalForm, DownSkipsFieldsThatTakeNoInputAndTheLastFieldKeepsTheKeys)
{
    ZuvTableConfig c = formConfig();
    c.columns[2].picture = [](const ZuvTableRow&) -> std::optional<QString> { return QStringLiteral("."); };
    c.columns[3].canEdit = [](const ZuvTableRow&) -> std::optional<bool> { return false; };
    ZuvTableVerticalForm* form = openCoffeeForm(c);
    ASSERT_TRUE(form);
    // Focus may arrive after the form is already visible, so it is waited for; a key sent too
    // early would go somewhere else.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus() == form->fieldWidget("NAZIV"); }));
    // IZNOS and AKTIVAN lie between the two fields, one without input and one locked, so a single
    // Down must cross both. Up below has to cross them the same way back.
    key(Qt::Key_Down);
    EXPECT_EQ(focus(), form->fieldWidget("OPIS"));
    type("za poneti");
    key(Qt::Key_Return);
    EXPECT_EQ(focus(), form->fieldWidget("OPIS"));
    EXPECT_TRUE(form->errorText().isEmpty());
    key(Qt::Key_Up);
    EXPECT_EQ(focus(), form->fieldWidget("NAZIV"));
}

// Alt+S takes the fields in order and stops at a refused one: the form stays open with the
// refusal shown and nothing is saved; once the field is put right, Alt+S saves the row, a field
// that takes no input in the row going with its default, or 0 in place of a number.
TEST_F(VerticalForm, SaveStopsAtARefusedFieldAndAFieldWithoutInputGoesWithItsDefault)
{
    ZuvTableConfig c = formConfig();
    // Two fields without input, chosen to differ: IZNOS is a number with no default, OPIS is a
    // text with one. On saving, the first goes from 10 to 0 and the second from "stari opis" to
    // "bez opisa".
    c.columns[2].picture = [](const ZuvTableRow&) -> std::optional<QString> { return QStringLiteral("."); };
    c.columns[4].picture = [](const ZuvTableRow&) -> std::optional<QString> { return QStringLiteral("."); };
    c.columns[4].defaultValue = QStringLiteral("bez opisa");
    // The check on AKTIVAN looks at the name in the row, not at its own value. It can refuse only
    // if NAZIV was taken into the row before AKTIVAN was checked, which is what proves the order.
    c.columns[3].onCommit = [](ZuvTableRow& row, QString, QVariant) {
        return row.value("NAZIV").toString() == u"Čaj" ? refuse("Čaj nije aktivan.") : accept();
    };
    ZuvTableVerticalForm* form = openCoffeeForm(c, QStringLiteral("stari opis"));
    ASSERT_TRUE(form);
    type("Čaj");
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(openForm());
    EXPECT_EQ(form->errorText(), "Čaj nije aktivan.");
    EXPECT_TRUE(formSaves.isEmpty());
    auto* name = qobject_cast<ZuvEditInput*>(form->fieldWidget("NAZIV"));
    name->setFocus();
    // Selecting the whole text makes the typing replace "Čaj" instead of adding to it.
    name->selectAll();
    type("Kafa s mlekom");
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(openForm());
    ASSERT_EQ(formSaves.size(), 1);
    EXPECT_EQ(formSaves[0].value("NAZIV").toString(), "Kafa s mlekom");
    EXPECT_EQ(formSaves[0].value("IZNOS"), QVariant(0));
    EXPECT_EQ(formSaves[0].value("OPIS").toString(), "bez opisa");
}

// The owner's save of a new row fails: its message stands in the form, the new row stays in the
// grid, and a second Alt+S saves it.
TEST_F(VerticalForm, AFailedSaveOfANewRowKeepsTheFormAndTheRowForASecondTry)
{
    ZuvTableVerticalForm* form = openNewRowForm();
    ASSERT_TRUE(form);
    type("b");
    // Makes the screen's save fail with this message until the text is cleared again below.
    failSave = QStringLiteral("Zapis nije sačuvan.");
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(openForm());
    EXPECT_EQ(form->errorText(), "Zapis nije sačuvan.");
    EXPECT_TRUE(table->hasNewRow());
    EXPECT_EQ(form->fieldText("NAZIV"), "b");
    failSave.clear();
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(openForm());
    // The failed attempt is recorded too, so the second try is the entry at index 1.
    ASSERT_EQ(saves.size(), 2);
    EXPECT_EQ(saves[1].second.value("NAZIV").toString(), "b");
    EXPECT_FALSE(table->hasNewRow());
    EXPECT_EQ(rows.size(), 2);
}

// While the owner saves, the form is busy: its buttons and fields are grey and Esc and a second
// Alt+S do nothing; the save's end closes it.
TEST_F(VerticalForm, WhileTheSaveRunsTheFormTakesNoKeysAndItsControlsAreGrey)
{
    // Holds the save open for as long as the test needs. The timer is not started yet, so the save
    // waits on its timeout; it must also outlive that wait, which the test ensures by not ending
    // before the form has closed.
    QTimer gate;
    gate.setSingleShot(true);
    ZuvTableParams p = formParams();
    p.onSaveFormRow = [&](ZuvTableRow, ZuvTableRow edited) -> QCoro::Task<void> {
        formSaves.append(edited);
        co_await qCoro(&gate, &QTimer::timeout);
    };
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 10}, {"AKTIVAN", "F"}, {"OPIS", ""}}};
    show(formConfig(), p);
    key(Qt::Key_Return);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    type("Čaj");
    key(Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(formSaves.size(), 1);
    // The two buttons are picked by their text, because the form may hold other buttons, such as
    // those for lookups, that do not matter here.
    QList<QPushButton*> buttons;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->text() == u"Izlaz (ESC)" || b->text() == u"Sačuvaj (Alt+S)")
            buttons.append(b);
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton* b : buttons)
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    for (const char* field : {"NAZIV", "IZNOS", "AKTIVAN", "OPIS"})
        EXPECT_FALSE(form->fieldWidget(QString::fromLatin1(field))->isEnabled()) << field;
    // The keys go straight to the form: its fields are disabled and can no longer hold the focus.
    QTest::keyClick(form, Qt::Key_Escape);
    QTest::keyClick(form, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(openForm(), form) << "Esc closed the busy form";
    EXPECT_EQ(formSaves.size(), 1);
    // Zero delay lets the timer fire on the next turn of the event loop, which the wait below
    // runs. The save then finishes and the form closes by itself, without another key.
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openForm(); }));
    EXPECT_EQ(formSaves.size(), 1);
}

// F2 runs a field's lookup from the form: a selection fills the field and the fields it names,
// and the keys stay on the field; a selection that would change a field that may not change is
// refused with its message, and nothing of it is written.
TEST_F(VerticalForm, F2LookupFillsTheFormOrIsRefusedWhole)
{
    // The lookup captures this variable by reference, so each case only has to assign a new answer
    // and the configuration can stay the same.
    ZuvLookupAnswer answer;
    ZuvTableConfig c = formConfig();
    c.columns[1].lookup = [&answer](QWidget*, ZuvTableRow&, QString, QString) -> QCoro::Task<ZuvLookupAnswer> {
        co_return answer;
    };
    struct Case
    {
        const char* name;
        ZuvLookupAnswer answer;
        QString naziv, opis, error;
    };
    const Case cases[] = {
        {"a selection", ZuvLookupResult::selection({QStringLiteral("Čaj"), {{"OPIS", QStringLiteral("topli napitak")}}}),
         QStringLiteral("Čaj"), QStringLiteral("topli napitak"), QString()},
        {"a locked field", ZuvLookupResult::selection({QStringLiteral("Čaj"), {{"IZNOS", 150}}}), QStringLiteral("Kafa"),
         QString(), QStringLiteral("Izbor ne može promeniti polje IZNOS.")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ZuvTableConfig config = c;
        // Only the case that expects a refusal locks IZNOS. The selection there also carries "Čaj"
        // for the name, yet the name must stay "Kafa": one locked field rejects the selection as a
        // whole, not just its own part.
        if (k.error.size())
            config.columns[2].picture = [](const ZuvTableRow&) -> std::optional<QString> { return QStringLiteral("."); };
        answer = k.answer;
        ZuvTableVerticalForm* form = openCoffeeForm(config);
        ASSERT_TRUE(form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus() == form->fieldWidget("NAZIV"); }));
        key(Qt::Key_F2);
        // The answer comes through a coroutine, so text and message are waited for together; the
        // expected and actual values are printed if they never match.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->fieldText("NAZIV") == k.naziv && form->errorText() == k.error; }))
            << form->fieldText("NAZIV").toStdString() << " / " << form->errorText().toStdString();
        EXPECT_EQ(form->fieldText("OPIS"), k.opis);
        EXPECT_EQ(form->fieldText("IZNOS"), "10");
        EXPECT_EQ(focus(), form->fieldWidget("NAZIV"));
        key(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !openForm(); }));
    }
}

// The hook runs while the user types, before the field is taken: "0" typed over 5 empties OPIS at
// once, with no Down or Enter in between. An update with an empty value clears the field it names.
TEST_F(VerticalForm, LiveChangeClearsDependentField)
{
    ZuvTableConfig c = formConfig();
    c.onVerticalChange = [](const ZuvTableRow&, const QString& key, const QVariant& value) -> ZuvFieldUpdates {
        if (key == "IZNOS" && value.toString() == "0")
            return {{"OPIS", QVariant()}};
        return {};
    };
    rows = {{{"RBR", 1}, {"NAZIV", "a"}, {"IZNOS", 5}, {"AKTIVAN", "F"}, {"OPIS", "razlog"}}};
    show(c, formParams());
    key(Qt::Key_Return);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    key(Qt::Key_Down);
    type("0");
    EXPECT_EQ(form->fieldText("OPIS"), "");
    key(Qt::Key_Escape);
}

TEST_F(VerticalForm, F3WithoutRememberedRowIsConsumed)
{
    rows = {{{"RBR", 1}, {"NAZIV", "a"}}};
    show(formConfig(), formParams());
    // Switches the memory to another name, under which this test remembers no row. F3 then has
    // nothing to repeat, and the key must neither change the name nor move the focus.
    table->memory().open(QStringLiteral("drugi"));
    key(Qt::Key_Return);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    key(Qt::Key_F3);
    EXPECT_EQ(form->fieldText("NAZIV"), "a");
    EXPECT_EQ(focus(), form->fieldWidget("NAZIV"));
    key(Qt::Key_Escape);
}

namespace {

// Found by its tooltip, and returned even when hidden, so callers check visibility themselves. The
// first match is enough because the tests using it give marks to a single column.
QPushButton* marksButton(QWidget* form)
{
    for (auto* b : form->findChildren<QPushButton*>()) {
        if (b->toolTip() == u"Specijalne oznake")
            return b;
    }
    return nullptr;
}

// Answers with one field the form shows and one key that has no column. For "Čaj" this gives OPIS
// "Opis za Čaj" and SKRIVENO 7, so a test can see that both reach the row.
QCoro::Task<std::optional<ZuvFieldUpdates>> updatesFor(QVariant value)
{
    co_return ZuvFieldUpdates{{"OPIS", "Opis za " + value.toString()}, {"SKRIVENO", 7}};
}

// The co_return after the throw is never reached but makes this a coroutine. Because of it the
// error is kept in the task and appears when the form awaits it; without it the error would be
// thrown by the call itself.
QCoro::Task<std::optional<ZuvFieldUpdates>> unknownCode(QVariant)
{
    throw AppError(QStringLiteral("Šifra ne postoji."));
    co_return std::nullopt;
}

} // namespace

TEST_F(VerticalForm, SpecialMarkPutsItsKeyIntoTheField)
{
    ZuvTableConfig c = formConfig();
    c.columns[4].specialMarks = {{"*", "Zvezdica – storno"}, {"#", "Taraba – interno"}};
    ZuvTableVerticalForm* form = openCoffeeForm(c);
    ASSERT_TRUE(form);
    QPushButton* button = marksButton(form);
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    // The menu waits for its choice inside the click; it is read and answered from there.
    QStringList offered;
    // Must be scheduled before the click, since the click does not return until the menu is
    // closed. If no menu is open when it fires, the list stays empty and the comparison below
    // fails.
    QTimer::singleShot(50, form, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            offered.append(a->text());
        // The second entry is chosen so that a menu which simply took its first entry would be
        // noticed: "#" is expected, not "*".
        menu->setActiveAction(menu->actions().at(1));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    button->click();
    settle();
    EXPECT_EQ(offered, (QStringList{"Zvezdica – storno", "Taraba – interno"}));
    EXPECT_EQ(form->fieldText("OPIS"), "#");
    // The mark is in the working row right away, without the field having been left first.
    EXPECT_EQ(form->working().value("OPIS").toString(), "#");
    EXPECT_EQ(focus(), form->fieldWidget("OPIS"));
    key(Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(formSaves.size(), 1);
    EXPECT_EQ(formSaves[0].value("OPIS").toString(), "#");
}

TEST_F(VerticalForm, SpecialMarksAreNotOfferedWhereTheFieldTakesNoInput)
{
    ZuvTableConfig c = formConfig();
    c.columns[4].specialMarks = {{"*", "Zvezdica"}};
    // The picture depends on the row: only number 2 takes no input. The test therefore moves down
    // to the second row before opening the form, and there the button exists but is hidden.
    c.columns[4].picture = [](const ZuvTableRow& row) -> std::optional<QString> {
        return row.value("RBR").toInt() == 2 ? std::optional<QString>(".") : std::nullopt;
    };
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 10}, {"AKTIVAN", "F"}, {"OPIS", ""}},
            {{"RBR", 2}, {"NAZIV", "Čaj"}, {"IZNOS", 20}, {"AKTIVAN", "F"}, {"OPIS", ""}}};
    show(c, formParams());
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(marksButton(form));
    EXPECT_FALSE(marksButton(form)->isVisible());
    EXPECT_FALSE(form->fieldWidget("OPIS")->isEnabled());
    key(Qt::Key_Escape);
}

TEST_F(VerticalForm, FormAcceptFillsOtherFieldsOfTheRow)
{
    ZuvTableConfig c = formConfig();
    // The hook gets the form as the widget to anchor to, and a row that already holds the new
    // value. Its updates are applied before the focus moves on, and the saved row contains them,
    // including the key without a column.
    c.columns[1].onFormAccept = [](QWidget* anchor, ZuvTableRow row, QVariant value) {
        EXPECT_TRUE(qobject_cast<ZuvTableVerticalForm*>(anchor));
        EXPECT_EQ(row.value("NAZIV"), value);
        return updatesFor(value);
    };
    ZuvTableVerticalForm* form = openCoffeeForm(c);
    ASSERT_TRUE(form);
    type("Čaj");
    key(Qt::Key_Down);
    EXPECT_EQ(form->errorText(), "");
    EXPECT_EQ(form->fieldText("OPIS"), "Opis za Čaj");
    EXPECT_EQ(form->working().value("SKRIVENO").toInt(), 7);
    EXPECT_EQ(focus(), form->fieldWidget("IZNOS"));
    key(Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(formSaves.size(), 1);
    EXPECT_EQ(formSaves[0].value("OPIS").toString(), "Opis za Čaj");
    EXPECT_EQ(formSaves[0].value("SKRIVENO").toInt(), 7);
}

// An error thrown by the hook is treated like a refusal: its message is shown, the focus stays on
// the field, and OPIS keeps "staro" because no update was applied.
TEST_F(VerticalForm, FailingFormAcceptShowsItsMessageAndKeepsTheField)
{
    ZuvTableConfig c = formConfig();
    c.columns[1].onFormAccept = [](QWidget*, ZuvTableRow, QVariant value) { return unknownCode(value); };
    ZuvTableVerticalForm* form = openCoffeeForm(c, "staro");
    ASSERT_TRUE(form);
    type("X9");
    key(Qt::Key_Down);
    EXPECT_EQ(form->errorText(), "Šifra ne postoji.");
    EXPECT_EQ(focus(), form->fieldWidget("NAZIV"));
    EXPECT_EQ(form->fieldText("OPIS"), "staro");
    key(Qt::Key_Escape);
    EXPECT_TRUE(formSaves.isEmpty());
}

// Each case opens a fresh form on the same row, sends its keys, then compares the focus and the
// chosen VRSTA. An empty focus name goes with the cases where the form is expected to be closed,
// so it is not looked up.
TEST_F(VerticalForm, FieldKeys)
{
    ZuvTableConfig c = formConfig();
    ZuvTableColumn kind = textColumn("VRSTA");
    kind.choices = {{"A", "Avans"}, {"B", "Bez avansa"}};
    // Lets a letter choose the entry with that key, so "b" turns "A" into "B" without opening the
    // list and without leaving the field.
    kind.choiceKeyShortcuts = true;
    c.columns.append(kind);
    const struct
    {
        const char* name;
        QList<QPair<int, Qt::KeyboardModifiers>> keys;
        QString text; // typed after the keys
        const char* focused;
        bool open;
        QString vrsta;
    } cases[] = {
        {"DownThenUpComesBack", {{Qt::Key_Down, {}}, {Qt::Key_Up, {}}}, {}, "NAZIV", true, "A"},
        {"CtrlPageDownLastField", {{Qt::Key_PageDown, Qt::ControlModifier}}, {}, "VRSTA", true, "A"},
        {"CtrlPageUpFirstField",
         {{Qt::Key_PageDown, Qt::ControlModifier}, {Qt::Key_PageUp, Qt::ControlModifier}}, {}, "NAZIV", true, "A"},
        {"LetterShortcutPicksAndStays", {{Qt::Key_PageDown, Qt::ControlModifier}}, "b", "VRSTA", true, "B"},
        {"TabMovesWithoutAccepting", {{Qt::Key_Tab, {}}}, {}, "IZNOS", true, "A"},
        {"AltIClosesTheForm", {{Qt::Key_I, Qt::AltModifier}}, {}, "", false, ""},
        {"EscClosesTheForm", {{Qt::Key_Escape, {}}}, {}, "", false, ""},
    };
    for (const auto& kc : cases) {
        rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 10}, {"AKTIVAN", "F"}, {"OPIS", ""}, {"VRSTA", "A"}}};
        formSaves.clear();
        show(c, formParams());
        key(Qt::Key_Return);
        ZuvTableVerticalForm* form = openForm();
        ASSERT_TRUE(form) << kc.name;
        ASSERT_EQ(focus(), form->fieldWidget("NAZIV")) << kc.name;
        for (const auto& [k, mods] : kc.keys)
            key(k, mods);
        if (!kc.text.isEmpty())
            type(kc.text);
        // Asked for again because the keys may have closed the form, and the earlier pointer must
        // not be used after that.
        form = openForm();
        EXPECT_EQ(form != nullptr, kc.open) << kc.name;
        if (form) {
            EXPECT_EQ(focus(), form->fieldWidget(kc.focused)) << kc.name << " " << (focus() ? focus()->objectName().toStdString() : "");
            EXPECT_EQ(form->working().value("VRSTA").toString(), kc.vrsta) << kc.name;
            key(Qt::Key_Escape);
        }
        EXPECT_FALSE(openForm()) << kc.name;
        EXPECT_TRUE(formSaves.isEmpty()) << kc.name;
    }
}

namespace {

// Each choice is a pair: the row stores the key, such as "A", while the list shows the text
// "Avans".
ZuvTableColumn kindColumn()
{
    ZuvTableColumn kind = TableScreen::textColumn("VRSTA");
    kind.choices = {{"A", "Avans"}, {"B", "Bez avansa"}};
    return kind;
}

bool listOpen()
{
    return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible();
}

} // namespace

// The first field that may be edited gets the focus, whatever control it uses. The cases put a
// drop-down, a check box and a text field in that place; in the last one SIFRA is read-only and is
// skipped along with RBR.
TEST_F(VerticalForm, NewRowFormOpensOnItsFirstEditableFieldOfAnyKind)
{
    ZuvTableColumn active = textColumn("AKTIVAN");
    active.logical = true;
    const struct
    {
        const char* name;
        QList<ZuvTableColumn> columns;
        const char* focused;
    } cases[] = {
        {"DropDownFirst", {numberColumn("RBR", 50, false), kindColumn(), textColumn("NAZIV")}, "VRSTA"},
        {"MarkFirst", {numberColumn("RBR", 50, false), active, textColumn("NAZIV")}, "AKTIVAN"},
        {"TextAfterAReadOnlyOne", {numberColumn("RBR", 50, false), textColumn("SIFRA", 100, false), textColumn("NAZIV")}, "NAZIV"},
    };
    for (const auto& kc : cases) {
        ZuvTableConfig c;
        c.columns = kc.columns;
        c.verticalNewRows = true;
        c.allowInsert = true;
        rows = {{{"RBR", 1}, {"NAZIV", "a"}, {"VRSTA", "A"}, {"AKTIVAN", "F"}}};
        show(c, formParams());
        key(Qt::Key_Insert);
        ZuvTableVerticalForm* form = openForm();
        ASSERT_TRUE(form) << kc.name;
        EXPECT_EQ(form->windowTitle(), "Novi zapis") << kc.name;
        EXPECT_EQ(focus(), form->fieldWidget(kc.focused))
            << kc.name << " " << (focus() ? focus()->objectName().toStdString() : "no focus");
        key(Qt::Key_Escape);
        EXPECT_FALSE(openForm()) << kc.name;
    }
}

// Enter and Down move between fields even on a drop-down, so opening its list takes F2 or
// Alt+Down. For example, three Enters lead from VRSTA over AKTIVAN and NAZIV to OPIS.
TEST_F(VerticalForm, NewRowFormMovesOnByEnterAndDownAndOpensADropDownByF2OrAltDown)
{
    ZuvTableColumn active = textColumn("AKTIVAN");
    active.logical = true;
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50, false), kindColumn(), active, textColumn("NAZIV"), textColumn("OPIS")};
    c.verticalNewRows = true;
    c.allowInsert = true;
    const struct
    {
        const char* name;
        QList<QPair<int, Qt::KeyboardModifiers>> keys;
        const char* focused; // where the focus is once the keys are in, the list closed
        bool listOpened;     // the drop-down's list opened on the way
    } cases[] = {
        {"EnterLeavesTheDropDown", {{Qt::Key_Return, {}}}, "AKTIVAN", false},
        {"PadEnterLeavesTheDropDown", {{Qt::Key_Enter, Qt::KeypadModifier}}, "AKTIVAN", false},
        {"DownLeavesTheDropDown", {{Qt::Key_Down, {}}}, "AKTIVAN", false},
        {"EnterLeavesTheMark", {{Qt::Key_Return, {}}, {Qt::Key_Return, {}}}, "NAZIV", false},
        {"EnterThroughEveryField", {{Qt::Key_Return, {}}, {Qt::Key_Return, {}}, {Qt::Key_Return, {}}}, "OPIS", false},
        {"UpComesBackToTheDropDown", {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Up, {}}, {Qt::Key_Up, {}}}, "VRSTA", false},
        {"UpStaysOnTheFirstField", {{Qt::Key_Up, {}}}, "VRSTA", false},
        {"F2OpensTheList", {{Qt::Key_F2, {}}}, "VRSTA", true},
        {"AltDownOpensTheList", {{Qt::Key_Down, Qt::AltModifier}}, "VRSTA", true},
    };
    for (const auto& kc : cases) {
        rows = {{{"RBR", 1}, {"NAZIV", "a"}, {"VRSTA", "A"}, {"AKTIVAN", "F"}}};
        show(c, formParams());
        key(Qt::Key_Insert);
        ZuvTableVerticalForm* form = openForm();
        ASSERT_TRUE(form) << kc.name;
        ASSERT_EQ(focus(), form->fieldWidget("VRSTA")) << kc.name;
        bool opened = false;
        for (const auto& [k, mods] : kc.keys) {
            key(k, mods);
            // Checked after every key, so a list that opened and was closed again by a later key
            // still counts.
            opened = opened || listOpen();
        }
        EXPECT_EQ(opened, kc.listOpened) << kc.name;
        if (listOpen()) {
            // The list offers the field's choices; Escape closes it and leaves the field as it was.
            QStringList offered;
            for (ZuvTableMenuItem* item : ZuvTableMenu::active()->items())
                offered.append(item->options().text);
            EXPECT_EQ(offered, (QStringList{"Avans", "Bez avansa"})) << kc.name;
            key(Qt::Key_Escape);
            EXPECT_FALSE(listOpen()) << kc.name;
        }
        // The Escape that closed the list must not have reached the form as well.
        ASSERT_EQ(openForm(), form) << kc.name;
        EXPECT_EQ(focus(), form->fieldWidget(kc.focused))
            << kc.name << " " << (focus() ? focus()->objectName().toStdString() : "no focus");
        // Passing over the drop-down chooses nothing: the new row's VRSTA stays empty rather than
        // taking the first entry.
        EXPECT_EQ(form->working().value("VRSTA").toString(), "") << kc.name;
        key(Qt::Key_Escape);
        EXPECT_FALSE(openForm()) << kc.name;
    }
}

TEST_F(VerticalForm, DropDownListChosenByKeysIsTakenAndSaved)
{
    ZuvTableConfig c;
    c.columns = {numberColumn("RBR", 50, false), kindColumn(), textColumn("NAZIV")};
    c.columns[1].choiceTitle = QStringLiteral("Vrsta stavke");
    c.verticalNewRows = true;
    c.allowInsert = true;
    rows = {{{"RBR", 1}, {"NAZIV", "a"}, {"VRSTA", "A"}}};
    show(c, formParams());
    key(Qt::Key_Insert);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    key(Qt::Key_F2);
    ASSERT_TRUE(listOpen());
    EXPECT_EQ(ZuvTableMenu::active()->title(), "Vrsta stavke");
    // The list starts at its first entry, "Avans", so one Down leads to "Bez avansa" and Enter
    // stores its key "B". That Enter belongs to the list and leaves the focus on the field; the
    // next one moves on to NAZIV.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(form->working().value("VRSTA").toString(), "B");
    EXPECT_EQ(focus(), form->fieldWidget("VRSTA"));
    key(Qt::Key_Return);
    EXPECT_EQ(focus(), form->fieldWidget("NAZIV"));
    type("Čaj");
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(openForm());
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].second.value("VRSTA").toString(), "B");
    EXPECT_EQ(saves[0].second.value("NAZIV").toString(), "Čaj");
}

TEST_F(VerticalForm, FieldsScrollBesideAThinBarThatAlwaysShowsAndPageKeysEaseThere)
{
    ZuvTableConfig c = formConfig();
    ZuvTableRow row{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 10}, {"AKTIVAN", "F"}, {"OPIS", ""}};
    // Thirty extra fields make the list much longer than the form, so that there is something to
    // scroll.
    for (int i = 1; i <= 30; ++i) {
        c.columns.append(textColumn(QStringLiteral("POLJE%1").arg(i)));
        row.insert(QStringLiteral("POLJE%1").arg(i), QStringLiteral("vrednost %1").arg(i));
    }
    rows = {row};
    show(c, formParams());
    key(Qt::Key_Return);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    auto* pane = form->findChild<ZuvParameterScrollPane*>(QStringLiteral("zuv-form-fields"));
    ASSERT_TRUE(pane);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->gutter()->isVisible() && pane->gutter()->geometryNow().scrollable; }));
    zuv::test::saveScreenshot(form, QStringLiteral("table_form_long"));
    EXPECT_EQ(pane->gutter()->width(), 24);
    // The thumb as painted: 8 pixels wide inside the 24 of the strip.
    const QImage strip = pane->gutter()->grab().toImage();
    // The bare strip's colour is taken near the bottom, which the thumb does not reach while the
    // list stands at the top. Pixels in a row near the top that differ from it are then the thumb.
    // The image is counted in device pixels, so the 8 holds at a screen scale of 1.
    const QColor track = strip.pixelColor(1, strip.height() - 2);
    int thumb = 0;
    for (int x = 0; x < strip.width(); ++x)
        thumb += strip.pixelColor(x, 2) != track ? 1 : 0;
    EXPECT_EQ(thumb, 8);
    EXPECT_EQ(form->width(), 520);

    QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
    // A scroll bar cannot go past its maximum, so without this much room Page Down could not
    // arrive at 250 and the wait below would fail for the wrong reason.
    ASSERT_GT(bar->maximum(), 250);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    // Eased: the list has not jumped yet, it gets there.
    EXPECT_LT(bar->value(), 250);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 250; }));
    // Ctrl+Page Down goes to the last field, POLJE30, and the list has to follow it to the very
    // end.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }));
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("zuv-form-POLJE30")), QApplication::focusWidget());
    key(Qt::Key_Escape);
    EXPECT_FALSE(openForm());
}

TEST_F(VerticalForm, AChoiceFieldIsCaptionedWithItsFormLabelElseItsTitle)
{
    ZuvTableConfig c = formConfig();
    ZuvTableColumn kind = textColumn("VRSTA", 120);
    kind.choices = {{"D", "Domaći"}, {"S", "Strani"}};
    // This column has a form label, which wins over the title; MESTO below has only a title and
    // falls back to it.
    kind.formLabel = QStringLiteral("Vrsta dobavljača");
    ZuvTableColumn place = textColumn("MESTO", 120);
    place.title = QStringLiteral("Mesto");
    place.choices = {{"1", "Beograd"}, {"2", "Novi Sad"}};
    c.columns.append(kind);
    c.columns.append(place);
    rows = {{{"RBR", 1}, {"NAZIV", "Kafa"}, {"IZNOS", 10}, {"AKTIVAN", "F"}, {"OPIS", ""}, {"VRSTA", "S"}, {"MESTO", "2"}}};
    show(c, formParams());
    key(Qt::Key_Return);
    ZuvTableVerticalForm* form = openForm();
    ASSERT_TRUE(form);
    auto* kindField = qobject_cast<ZuvTableChoiceField*>(form->fieldWidget("VRSTA"));
    auto* placeField = qobject_cast<ZuvTableChoiceField*>(form->fieldWidget("MESTO"));
    ASSERT_TRUE(kindField && placeField);
    // The size is meaningful only once the layout has run, so the measurements below wait for a
    // real width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kindField->isVisible() && kindField->width() > 100; }));
    zuv::test::saveScreenshot(form, QStringLiteral("table_form_choice_caption"));
    EXPECT_EQ(kindField->caption(), QStringLiteral("Vrsta dobavljača"));
    EXPECT_EQ(placeField->caption(), QStringLiteral("Mesto"));
    // The caption stands whole in the frame's top edge, and ink shows there as painted.
    const QRect caption = kindField->captionRect();
    // The caption is measured in a font at 0.8 of the field's size. The 8 pixels taken off the
    // rectangle's width are room around the text, so what remains must hold the whole caption.
    QFont small = kindField->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    EXPECT_GE(caption.width() - 8, QFontMetrics(small).horizontalAdvance(QStringLiteral("Vrsta dobavljača")));
    EXPECT_TRUE(kindField->rect().contains(caption));
    // Only the caption's rectangle is grabbed, then pixels darker than grey 160 are counted. More
    // than 20 of them show that text is really painted there, not just that space is kept for it.
    const QImage shown = kindField->grab(caption).toImage();
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ink += qGray(shown.pixel(x, y)) < 160 ? 1 : 0;
    EXPECT_GT(ink, 20);
    key(Qt::Key_Escape);
}

TEST_F(VerticalForm, ALongLabelWrapsInItsColumnAndShowsWhole)
{
    ZuvTableConfig c = formConfig();
    // Labels for the form can be given by column key, here replacing the one OPIS would otherwise
    // have.
    c.verticalLabels.insert(QStringLiteral("OPIS"), QStringLiteral("Opis razloga za knjiženje storno stavke"));
    ZuvTableVerticalForm* form = openCoffeeForm(c);
    ASSERT_TRUE(form);
    QLabel* label = nullptr;
    for (QLabel* l : form->findChildren<QLabel*>())
        if (l->text() == u"Opis razloga za knjiženje storno stavke")
            label = l;
    ASSERT_TRUE(label);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->isVisible(); }));
    zuv::test::saveScreenshot(form, QStringLiteral("table_form_long_label"));
    EXPECT_EQ(label->width(), 145);
    // On one line the text would be wider than the 145 pixels of the label column, so it has to
    // wrap. The height checks then require room for the wrapped text, at least two lines, so that
    // nothing is cut off.
    EXPECT_GT(label->fontMetrics().horizontalAdvance(label->text()), 145);
    EXPECT_GE(label->height(), label->heightForWidth(145));
    EXPECT_GE(label->height(), 2 * label->fontMetrics().height());
    key(Qt::Key_Escape);
}
