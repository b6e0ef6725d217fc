/*
 * Drives the dialog functions with small interpreted programs and scripted answers, then checks
 * the questions sent, the program's variables and the error texts. Answers are queued with
 * answer() before ACTIVATEWDIALOG runs, and each question takes the next one; the questions
 * themselves collect in asked. Control ids are creation numbers starting at 1, so the ids in an
 * answer depend on the order of the calls above it. eval() runs one expression and keeps its
 * variables for the next, while error() gives the message of a failed one or "(no error)".
 */
#include "legacy/reports/zuv_dialog_runtime.h"

#include "legacy/reports/zuv_dialog_control.h"
#include "legacy/reports/zuv_run_interactions_test_support.h"

namespace zuv {
namespace {

using test::InteractionsTest;

// Leaves out an empty action or event instead of sending it as empty text. An answer with just an
// action therefore presses that button, and the event "change" delivers values without pressing
// anything.
QVariantMap dialogAnswer(const QVariantMap& values, const QString& action = {}, const QString& event = {})
{
    QVariantMap a{{QStringLiteral("values"), values}};
    if (!action.isEmpty())
        a.insert(QStringLiteral("action"), action);
    if (!event.isEmpty())
        a.insert(QStringLiteral("event"), event);
    return a;
}

// An unknown id gives an empty map, whose lookups are null, so a comparison with an expected text
// fails instead of crashing.
QVariantMap controlOf(const QVariantMap& question, const QString& id)
{
    for (const QVariant& c : question.value(QStringLiteral("controls")).toList())
        if (c.toMap().value(QStringLiteral("id")).toString() == id)
            return c.toMap();
    return {};
}

class Dialogs : public InteractionsTest
{
protected:
    // Ids start at 1 and the list at 0, hence the subtraction; at() throws for an id that was not
    // created. The name hides the fixture's own control member, which is why some tests spell out
    // InteractionsTest::control.
    ZuvControl& control(int id) { return *interactions->dialogs().controls().at(static_cast<size_t>(id - 1)); }
};

// The dialog gets id 1, the field 2 and the button 3. One answer fills the field and presses the
// button, which works because values are written before the button's block runs.
TEST_F(Dialogs, EntryFieldAndClosingButtonFillTheVariable)
{
    answer(dialogAnswer({{QStringLiteral("2"), QStringLiteral("Petrović")}}, QStringLiteral("3")));
    const QString result = run(QStringLiteral("PRIVATE cIme := ''\n"
                                              "oDlg := DEFINEWDIALOG(10, 20, 400, 200, 'Kupac')\n"
                                              "oGet := _GET(20, 20, {200, 24}, @cIme)\n"
                                              "PUSHBUTTON(60, 20, {80, 24}, 'U redu', {|| WND_CLOSE(oDlg)})\n"
                                              "ACTIVATEWDIALOG(oDlg)\n"
                                              "RETURN cIme"));
    EXPECT_EQ(result, QStringLiteral("OK:Petrović"));
    ASSERT_EQ(asked.size(), 1u);
    const QVariantMap q = asked[0];
    EXPECT_EQ(q.value(QStringLiteral("kind")).toString(), QStringLiteral("cmd_dialog"));
    // question() does not set this id; it is added on the way to the client.
    EXPECT_EQ(q.value(QStringLiteral("id")).toString(), QStringLiteral("local-1"));
    // Both names are the same because a single program file is on the call stack.
    EXPECT_EQ(q.value(QStringLiteral("source")).toString(), QStringLiteral("TEST.CMD"));
    EXPECT_EQ(q.value(QStringLiteral("help_source")).toString(), QStringLiteral("TEST.CMD"));
    const QVariantMap window = q.value(QStringLiteral("window")).toMap();
    EXPECT_EQ(window.value(QStringLiteral("id")).toString(), QStringLiteral("1"));
    EXPECT_EQ(window.value(QStringLiteral("caption")).toString(), QStringLiteral("Kupac"));
    // The third and fourth arguments of DEFINEWDIALOG come back as one size pair, as
    // floating-point numbers.
    EXPECT_EQ(window.value(QStringLiteral("size")).toList(), (QVariantList{400.0, 200.0}));
    const QVariantList controls = q.value(QStringLiteral("controls")).toList();
    // The dialog itself is sent as the window and is not counted among its controls, so two
    // remain.
    ASSERT_EQ(controls.size(), 2);
    EXPECT_EQ(controls[0].toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("get"));
    EXPECT_EQ(controls[0].toMap().value(QStringLiteral("parent")).toString(), QStringLiteral("1"));
    EXPECT_EQ(controls[0].toMap().value(QStringLiteral("value_type")).toString(), QStringLiteral("text"));
    EXPECT_EQ(controls[1].toMap().value(QStringLiteral("caption")).toString(), QStringLiteral("U redu"));
    EXPECT_TRUE(q.value(QStringLiteral("error")).isNull());
    EXPECT_TRUE(q.value(QStringLiteral("focus")).isNull());
    // The window from before ACTIVATEWDIALOG is current again: the dialog that DEFINEWDIALOG set.
    EXPECT_EQ(interactions->dialogs().currentWindow()->id(), QStringLiteral("1"));
    // An ended dialog must leave the run in its running state and not waiting for an answer.
    EXPECT_EQ(test::InteractionsTest::control.state(), QStringLiteral("running"));
}

TEST_F(Dialogs, FixtureProgramRunsThroughTheEngine)
{
    sources.addFixture(QStringLiteral("DLG_KUPAC.CMD"));
    // An answer given as a function is called with the question, so its checks look at the dialog
    // while it is waiting. EXPECT is used inside it because ASSERT needs a function that returns
    // void.
    answer([](const QVariantMap& q) {
        EXPECT_EQ(q.value(QStringLiteral("source")).toString(), QStringLiteral("DLG_KUPAC.CMD"));
        EXPECT_EQ(q.value(QStringLiteral("controls")).toList().size(), 13);
        EXPECT_EQ(q.value(QStringLiteral("focus")).toString(), QStringLiteral("3"));
        // The values go out as texts, a logical and an integer, and all six have to pass the
        // editable check and the conversion before button 13 is pressed.
        return QVariant(dialogAnswer({{QStringLiteral("3"), QStringLiteral("Kupac")},
                                      {QStringLiteral("5"), QStringLiteral("10")},
                                      {QStringLiteral("7"), QStringLiteral("2024-01-31")},
                                      {QStringLiteral("8"), true},
                                      {QStringLiteral("10"), QStringLiteral("Novi Sad")},
                                      {QStringLiteral("11"), 2}},
                                     QStringLiteral("13")));
    });
    EXPECT_TRUE(engine->execute(QStringLiteral("DLG_KUPAC.CMD"), {}, {}, false, true).isEmpty());
    // One question is enough only if the button's block closes the dialog; otherwise the loop
    // would ask again.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(test::InteractionsTest::control.state(), QStringLiteral("running"));
}

// The dialogs get ids 1 and 3, the labels 2 and 4. Both labels end up in dialog 1, the first
// through the current window and the second through its explicit parent.
TEST_F(Dialogs, IdsFollowCreationOrderAcrossDialogs)
{
    eval(QStringLiteral("a := DEFINEWDIALOG(0, 0, 10, 10)"));
    eval(QStringLiteral("_SAY(1, 1, {5, 1}, 'x')"));
    eval(QStringLiteral("b := DEFINEWDIALOG(0, 0, 10, 10)"));
    // The fifth argument wins over the current window, which is b by now.
    eval(QStringLiteral("c := _SAY(1, 1, {5, 1}, 'y', a)"));
    EXPECT_EQ(control(3).kind(), QStringLiteral("dialog"));
    EXPECT_EQ(control(4).parent()->id(), QStringLiteral("1"));
    EXPECT_EQ(control(2).parent()->id(), QStringLiteral("1"));
    EXPECT_EQ(interactions->dialogs().controlsOf(control(1)).size(), 2u);
    // Dialog 3 is empty, and it is not among the controls of dialog 1 either, since a new dialog
    // does not take the current window as its parent.
    EXPECT_TRUE(interactions->dialogs().controlsOf(control(3)).empty());
}

// Ids: dialog 1, pages 2 and 3, field 4, button 5. The field sits on page 3, which starts
// inactive, so writing to it is refused until that page has been chosen.
TEST_F(Dialogs, ControlsOnAnInactiveTabPageAreNotEditable)
{
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("t := TAB(0, 0, {300, 180}, d, NIL, {'Prva', 'Druga'}, 1)"));
    eval(QStringLiteral("x := 'a'"));
    // Arrays count from one, so t[2] is the second page, id 3. The seventh argument of _GET is the
    // parent.
    eval(QStringLiteral("g := _GET(30, 10, {100, 20}, @x, NIL, NIL, t[2])"));
    eval(QStringLiteral("PUSHBUTTON(150, 10, {60, 20}, 'Kraj', {|| WND_CLOSE(d)}, d)"));
    answer(dialogAnswer({{QStringLiteral("4"), QStringLiteral("b")}}, QStringLiteral("5")));
    // The forbidden field refuses the whole answer, so button 5 is not pressed and the dialog
    // stays open for the second activation below.
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("Nedozvoljena kontrola"));
    EXPECT_EQ(eval(QStringLiteral("x")).text(), QStringLiteral("a"));
    // Switching to the second page makes the field editable.
    answer(dialogAnswer({}, QStringLiteral("3"), QStringLiteral("tab")));
    // Looks at the flags before answering: choosing page 3 must also have switched page 2 off.
    answer([](const QVariantMap& q) {
        EXPECT_EQ(controlOf(q, QStringLiteral("3")).value(QStringLiteral("active")).toBool(), true);
        EXPECT_EQ(controlOf(q, QStringLiteral("2")).value(QStringLiteral("active")).toBool(), false);
        return QVariant(dialogAnswer({{QStringLiteral("4"), QStringLiteral("b")}}, QStringLiteral("5")));
    });
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("(no error)"));
    EXPECT_EQ(eval(QStringLiteral("x")).text(), QStringLiteral("b"));
}

// Field 2 is editable and memo 3 is not. Ids are checked before the first write, so the field must
// keep 'a' although its own value would have been fine.
TEST_F(Dialogs, ReadOnlyMemoRefusesTheWholeAnswer)
{
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("x := 'a'"));
    eval(QStringLiteral("m := 'memo'"));
    eval(QStringLiteral("_GET(10, 10, {100, 20}, @x)"));
    // The tenth argument makes the memo read-only; the five NILs before it fill the places
    // between, the first of them leaving the parent to the current window.
    eval(QStringLiteral("_SAYM(40, 10, {100, 60}, @m, NIL, NIL, NIL, NIL, NIL, .T.)"));
    answer(dialogAnswer({{QStringLiteral("2"), QStringLiteral("b")}, {QStringLiteral("3"), QStringLiteral("c")}}));
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("Nedozvoljena kontrola"));
    EXPECT_EQ(eval(QStringLiteral("x")).text(), QStringLiteral("a"));
    EXPECT_EQ(eval(QStringLiteral("m")).text(), QStringLiteral("memo"));
}

// Ids: dialog 1, fields 2 to 4, combo 5, button 6. The values are applied in that order, so the
// refusal at 3 separates what is kept from what is not reached.
TEST_F(Dialogs, RefusedValueStopsTheAnswerAndIsReportedWithTheNextQuestion)
{
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("a := 'a1'"));
    eval(QStringLiteral("b := 'b1'"));
    eval(QStringLiteral("c := 'c1'"));
    // The combo's block adds 10 and the button's adds 1, so the total tells which of them ran and
    // how often.
    eval(QStringLiteral("runs := 0"));
    eval(QStringLiteral("_GET(10, 10, {100, 20}, @a)"));
    eval(QStringLiteral("_GET(40, 10, {100, 20}, @b, {|v| v <> 'zlo'})"));
    eval(QStringLiteral("_GET(70, 10, {100, 20}, @c)"));
    eval(QStringLiteral("k := COMBOBOX(100, 10, {100, 20}, 1, {'x', 'y'}, NIL, {|| runs := runs + 10})"));
    eval(QStringLiteral("PUSHBUTTON(150, 10, {60, 20}, 'Kraj', {|| runs := runs + 1, WND_CLOSE(d)})"));
    // Field 2 is accepted and field 3 refused. Field 4, the combo and the press of button 6 must
    // then be skipped.
    answer(dialogAnswer({{QStringLiteral("2"), QStringLiteral("a2")},
                         {QStringLiteral("3"), QStringLiteral("zlo")},
                         {QStringLiteral("4"), QStringLiteral("c2")},
                         {QStringLiteral("5"), QStringLiteral("y")}},
                        QStringLiteral("6")));
    // Checks the variables between two answers: a keeps its new value, b is back to its old one, c
    // was not touched, and no block has run.
    answer([this](const QVariantMap& q) {
        EXPECT_EQ(q.value(QStringLiteral("error")).toString(), QStringLiteral("Vrednost nije prihvaćena"));
        EXPECT_EQ(eval(QStringLiteral("a")).text(), QStringLiteral("a2"));
        EXPECT_EQ(eval(QStringLiteral("b")).text(), QStringLiteral("b1"));
        EXPECT_EQ(eval(QStringLiteral("c")).text(), QStringLiteral("c1"));
        EXPECT_EQ(eval(QStringLiteral("runs")).number(), ZuvNumber::fromInt(0));
        // With the event "change" the corrected value is stored without a button press, so a third
        // question follows.
        return QVariant(dialogAnswer({{QStringLiteral("3"), QStringLiteral("dobro")}}, {}, QStringLiteral("change")));
    });
    // The message belongs to one answer alone and is cleared when the next one is applied.
    answer([this](const QVariantMap& q) {
        EXPECT_TRUE(q.value(QStringLiteral("error")).isNull());
        EXPECT_EQ(eval(QStringLiteral("b")).text(), QStringLiteral("dobro"));
        return QVariant(dialogAnswer({}, QStringLiteral("6")));
    });
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("(no error)"));
    EXPECT_EQ(asked.size(), 3u);
    // The total of 1 is the single button press in the third answer. The combo's 10 is missing
    // because its new value in the first answer was not reached and was not sent again.
    EXPECT_EQ(eval(QStringLiteral("runs")).number(), ZuvNumber::fromInt(1));
}

// The block returns NIL, which is not a logical false, so the new value stays and the button of
// the same answer is still pressed.
TEST_F(Dialogs, ValidationAcceptsAnythingButFalse)
{
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("a := 'a'"));
    eval(QStringLiteral("_GET(10, 10, {100, 20}, @a, {|| NIL})"));
    eval(QStringLiteral("PUSHBUTTON(150, 10, {60, 20}, 'Kraj', {|| WND_CLOSE(d)})"));
    answer(dialogAnswer({{QStringLiteral("2"), QStringLiteral("b")}}, QStringLiteral("3")));
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("(no error)"));
    EXPECT_EQ(eval(QStringLiteral("a")).text(), QStringLiteral("b"));
}

// Each block adds its letter to the log, which ends as the trace of all calls: "c?" at creation,
// then "cT", "r3" and "kx" for the three changes, and "B" for the button. The ids are 2 for the
// checkbox, 3 for the radio group, 4 for the combo and 5 for the button.
TEST_F(Dialogs, ChangeEventsRunTheChangeBlocksOnly)
{
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("log := ''"));
    // The block also supplies the starting value, so it has to cope with NIL and return a logical
    // for it; here that is .F.
    eval(QStringLiteral("CHECKBOX(10, 10, {100, 20}, 'Da', NIL, NIL, {|v, x, o| log := log + 'c' + IF(v == NIL, '?', IF(v, 'T', 'F')), IF(v == NIL, .F., v)})"));
    // The radio block takes the control first and the value second, unlike the other two.
    eval(QStringLiteral("RADIOBUTTON(40, 10, {100, 60}, 'Izbor', NIL, NIL, 1, {'a', 'b', 'c'}, {|o, v| log := log + 'r' + STR(v, 1)})"));
    // Picks the starting item by its text instead of its position, so the first question must show
    // 'y' although 'x' comes first.
    eval(QStringLiteral("COMBOBOX(100, 10, {100, 20}, 'y', {'x', 'y'}, NIL, {|v| log := log + 'k' + v})"));
    eval(QStringLiteral("PUSHBUTTON(150, 10, {60, 20}, 'Kraj', {|| log := log + 'B', WND_CLOSE(d)})"));
    // Nothing has been asked yet; this entry comes from the call that CHECKBOX makes while the
    // control is created.
    EXPECT_EQ(eval(QStringLiteral("log")).text(), QStringLiteral("c?"));
    answer([](const QVariantMap& q) {
        EXPECT_EQ(controlOf(q, QStringLiteral("4")).value(QStringLiteral("value")).toString(), QStringLiteral("y"));
        // A radio group sends its position as an integer, not the text of the chosen item.
        EXPECT_EQ(controlOf(q, QStringLiteral("3")).value(QStringLiteral("value_type")).toString(), QStringLiteral("int"));
        EXPECT_EQ(controlOf(q, QStringLiteral("3")).value(QStringLiteral("value")).typeId(), QMetaType::LongLong);
        return QVariant(dialogAnswer({{QStringLiteral("2"), true}, {QStringLiteral("3"), 3}, {QStringLiteral("4"), QStringLiteral("x")}},
                                     {}, QStringLiteral("change")));
    });
    // Repeats the values of the first answer, so the change blocks must stay quiet and just the
    // button's block runs.
    answer(dialogAnswer({{QStringLiteral("2"), true}, {QStringLiteral("3"), 3}, {QStringLiteral("4"), QStringLiteral("x")}},
                        QStringLiteral("5")));
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("(no error)"));
    // Unchanged values in the second answer run no change block.
    EXPECT_EQ(eval(QStringLiteral("log")).text(), QStringLiteral("c?cTr3kxB"));
}

// Ids: dialog 1, button 2, pages 3 and 4. A refused answer leaves the dialog open, so every case
// can activate the same one again.
TEST_F(Dialogs, RefusedAnswers)
{
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    // Has no block, so pressing it is refused even though the button exists and is available.
    eval(QStringLiteral("b := PUSHBUTTON(150, 10, {60, 20}, 'Prazno')"));
    eval(QStringLiteral("t := TAB(0, 0, {300, 180}, d, NIL, {'Prva', 'Druga'}, 1)"));
    // A disabled page cannot be chosen, while an enabled but inactive one could be.
    eval(QStringLiteral("t[2]:Disable()"));
    // The cases follow the order of the checks in the code: the answer's type, the keys, the
    // values, then the action. The last two send a button's id with an event meant for a page or a
    // table, so the search by kind finds nothing.
    const struct
    {
        QVariant answer;
        const char* message;
    } cases[] = {
        {QVariant(true), "Neispravan odgovor dijaloga"},
        {QVariantMap{{QStringLiteral("modifiers"), QVariantList{65552, 42}}}, "Neispravno stanje tastera"},
        {QVariantMap{{QStringLiteral("modifiers"), 65552}}, "Neispravno stanje tastera"},
        {QVariantMap{{QStringLiteral("values"), QVariantList()}}, "Neispravne vrednosti dijaloga"},
        {QVariantMap{{QStringLiteral("values"), QVariantMap{{QStringLiteral("9"), 1}}}}, "Nedozvoljena kontrola"},
        {dialogAnswer({}, QStringLiteral("2")), "Nedozvoljena akcija dijaloga"},
        {dialogAnswer({}, QStringLiteral("99")), "Nedozvoljena akcija dijaloga"},
        {dialogAnswer({}, QStringLiteral("4"), QStringLiteral("tab")), "Nedozvoljen izbor stranice"},
        {dialogAnswer({}, QStringLiteral("2"), QStringLiteral("tab")), "Nedozvoljen izbor stranice"},
        {dialogAnswer({}, QStringLiteral("2"), QStringLiteral("table_mark")), "Nedozvoljen izbor reda tabele"},
    };
    // The message is printed along with a failure to tell which case it was.
    for (const auto& c : cases) {
        answer(c.answer);
        EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QString::fromUtf8(c.message)) << c.message;
    }
    // Cancelling is checked by the type of the exception, not by a message.
    answer(QVariantMap{{QStringLiteral("cancel"), true}});
    EXPECT_THROW(eval(QStringLiteral("ACTIVATEWDIALOG(d)")), ZuvCancelled);
}

// Tells three failures apart: no dialog above the control, a value that is no control of this run,
// and a control of the wrong kind.
TEST_F(Dialogs, FunctionErrors)
{
    // Made while there is no current window, so the label has no parent and WND_CLOSE finds no
    // dialog above it.
    eval(QStringLiteral("free := _SAY(1, 1, {10, 1}, 'bez prozora')"));
    EXPECT_EQ(error(QStringLiteral("WND_CLOSE(free)")), QStringLiteral("Kontrola nema dijalog"));
    // Without an argument WND_CLOSE starts at the current window, and a label does not become one.
    EXPECT_EQ(error(QStringLiteral("WND_CLOSE()")), QStringLiteral("Kontrola nema dijalog"));
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    // The label is a proper control of this run but not a dialog, so it gets past the ownership
    // check and fails on its kind.
    eval(QStringLiteral("l := _SAY(1, 1, {10, 1}, 'x')"));
    // Most cases sit at a limit: an empty list, a position one past the end, or an item of the
    // wrong type. The position 1.5 brings the general message for whole numbers, since RADIOBUTTON
    // converts before it tests the range.
    const struct
    {
        const char* expression;
        const char* message;
    } cases[] = {
        {"ACTIVATEWDIALOG(l)", "Očekivan dijalog"},
        {"ACTIVATEWDIALOG('d')", "Očekivan dijalog"},
        {"ACTIVATEWDIALOG(d, .T.)", "Nemodalni dijalog nije podržan"},
        {"_SAY(1, 1, {1, 1}, 'x', 'prozor')", "Nepoznat roditeljski prozor"},
        {"DEFINEWDIALOG(0, 0, 1, 1, 'x', 5)", "Nepoznat roditeljski prozor"},
        {"WND_CLOSE(5)", "Nepoznat roditeljski prozor"},
        {"SETAPPWINDOW(5)", "Nepoznat roditeljski prozor"},
        {"SETAPPFOCUS(5)", "Nepoznat roditeljski prozor"},
        {"CENTERWND(5)", "Nepoznat roditeljski prozor"},
        {"_DLG_RESIZE_(l, 1, 1)", "Očekivan dijalog"},
        {"CHECKBOX(1, 1, {1, 1}, 'c', NIL, NIL, 'da')", "CheckBox zahteva logičku vrednost"},
        {"CHECKBOX(1, 1, {1, 1}, 'c', NIL, NIL, {|| 3})", "CheckBox zahteva logičku vrednost"},
        {"COMBOBOX(1, 1, {1, 1}, 1, {})", "ComboBox zahteva niz tekstova"},
        {"COMBOBOX(1, 1, {1, 1}, 1, {'a', 2})", "ComboBox zahteva niz tekstova"},
        {"RADIOBUTTON(1, 1, {1, 1}, 'r', NIL, NIL, 3, {'a', 'b'})", "Neispravan RadioButton"},
        {"RADIOBUTTON(1, 1, {1, 1}, 'r', NIL, NIL, 1, {})", "Neispravan RadioButton"},
        {"RADIOBUTTON(1, 1, {1, 1}, 'r', NIL, NIL, 1.5, {'a', 'b'})", "Očekivan ceo broj"},
        {"TAB(1, 1, {1, 1}, d, NIL, {}, 1)", "Neispravne stranice Tab kontrole"},
        {"TAB(1, 1, {1, 1}, d, NIL, {'a'}, 2)", "Neispravne stranice Tab kontrole"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error(QString::fromUtf8(c.expression)), QString::fromUtf8(c.message)) << c.expression;
    // Makes a label the current window, so the NIL in the next call stands for something that is
    // not a dialog.
    eval(QStringLiteral("SETAPPWINDOW(l)"));
    EXPECT_EQ(error(QStringLiteral("_DLG_RESIZE_(NIL, 5, 5)")), QStringLiteral("Očekivan dijalog"));
}

// Ids: outer dialog 1, inner dialog 2, button 3. Shows that activation changes the current window
// just for its own duration.
TEST_F(Dialogs, ClosingFromTheButtonRestoresThePreviousWindow)
{
    eval(QStringLiteral("outer := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("inner := DEFINEWDIALOG(0, 0, 100, 100, 'Unutra', outer)"));
    // WND_CLOSE without an argument closes the current window's dialog, so it depends on
    // activation having made inner current.
    eval(QStringLiteral("PUSHBUTTON(10, 10, {60, 20}, 'Kraj', {|| WND_CLOSE()}, inner)"));
    // Sets the window that has to come back; without this line inner, defined last, would already
    // be current.
    eval(QStringLiteral("SETAPPWINDOW(outer)"));
    answer(dialogAnswer({}, QStringLiteral("3")));
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(inner, .F., {|| before := 1})")), QStringLiteral("(no error)"));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(interactions->dialogs().currentWindow()->id(), QStringLiteral("1"));
    EXPECT_TRUE(control(2).property(QStringLiteral("CLOSED")).logical());
    // Closing stops at the nearest dialog, so the parent stays open.
    EXPECT_FALSE(control(1).property(QStringLiteral("CLOSED")).logical());
    // A closed dialog runs its start block and returns without asking.
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(inner, .F., {|| before := 2})")), QStringLiteral("(no error)"));
    // Still one question in total, the one from the first activation.
    EXPECT_EQ(asked.size(), 1u);
    // The value 2 proves that the block ran the second time too.
    EXPECT_EQ(eval(QStringLiteral("before")).number(), ZuvNumber::fromInt(2));
}

// Ids: outer dialog 1, field 2, buttons 3 and 4; the nested program then creates dialog 5 and
// button 6. The inner loop runs inside the block of button 3, so the questions alternate: outer,
// inner, outer.
TEST_F(Dialogs, NestedDialogAsksItsOwnQuestions)
{
    eval(QStringLiteral("outer := DEFINEWDIALOG(0, 0, 300, 200, 'Spolja')"));
    eval(QStringLiteral("x := ''"));
    eval(QStringLiteral("_GET(10, 10, {60, 20}, @x)"));
    eval(QStringLiteral("PUSHBUTTON(40, 10, {60, 20}, 'Detalji', {|| Detalji()})"));
    eval(QStringLiteral("PUSHBUTTON(70, 10, {60, 20}, 'Kraj', {|| WND_CLOSE(outer)})"));
    // The nested program reads the variable outer set above and passes it as parent, which places
    // dialog 5 below dialog 1.
    sources.add(QStringLiteral("DETALJI.CMD"), QStringLiteral("inner := DEFINEWDIALOG(0, 0, 100, 100, 'Unutra', outer)\n"
                                                             "PUSHBUTTON(10, 10, {60, 20}, 'OK', {|| WND_CLOSE(inner)})\n"
                                                             "ACTIVATEWDIALOG(inner)\n"
                                                             "RETURN NIL"));
    // Runs the program as a file of its own, which is why the inner question names DETALJI.CMD as
    // its source.
    rt().registerFunction(QStringLiteral("DETALJI"), [](ZuvRuntime& r, const ZuvArgs&) { return r.run(QStringLiteral("DETALJI.CMD")); });
    answer(dialogAnswer({{QStringLiteral("2"), QStringLiteral("a")}}, QStringLiteral("3")));
    // Taken by the nested dialog, whose single control is its own button; the outer fields are not
    // offered here.
    answer([](const QVariantMap& q) {
        EXPECT_EQ(q.value(QStringLiteral("window")).toMap().value(QStringLiteral("caption")).toString(), QStringLiteral("Unutra"));
        EXPECT_EQ(q.value(QStringLiteral("controls")).toList().size(), 1);
        EXPECT_EQ(q.value(QStringLiteral("source")).toString(), QStringLiteral("DETALJI.CMD"));
        // Closes the inner dialog only, and the outer loop then asks again.
        return QVariant(dialogAnswer({}, QStringLiteral("6")));
    });
    answer([](const QVariantMap& q) {
        EXPECT_EQ(q.value(QStringLiteral("window")).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("1"));
        // The nested dialog is one of the outer dialog's controls; its button is not.
        QStringList ids;
        for (const QVariant& c : q.value(QStringLiteral("controls")).toList())
            ids.append(c.toMap().value(QStringLiteral("id")).toString());
        EXPECT_EQ(ids, (QStringList{"2", "3", "4", "5"}));
        return QVariant(dialogAnswer({}, QStringLiteral("4")));
    });
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(outer)")), QStringLiteral("(no error)"));
    EXPECT_EQ(asked.size(), 3u);
    // The value came with the answer that opened the nested dialog and was stored before that
    // button's block ran.
    EXPECT_EQ(eval(QStringLiteral("x")).text(), QStringLiteral("a"));
}

// Ids: hidden p is 1, c is 2, q is 3, e is 4 and f is 5. A hidden parent is dropped without an
// error, a visible one is kept.
TEST_F(Dialogs, DialogOverAClosedOrHiddenParentHasNone)
{
    eval(QStringLiteral("p := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("p:Hide()"));
    eval(QStringLiteral("c := DEFINEWDIALOG(0, 0, 10, 10, 'c', p)"));
    eval(QStringLiteral("q := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("e := DEFINEWDIALOG(0, 0, 10, 10, 'e', q)"));
    EXPECT_EQ(control(2).parent(), nullptr);
    // ASSERT stops the test here on a null parent, which the next line would dereference.
    ASSERT_NE(control(4).parent(), nullptr);
    EXPECT_EQ(control(4).parent()->id(), QStringLiteral("3"));
    // Gives f a current window it could have taken; it must still have no parent, because a dialog
    // takes one only from its argument.
    eval(QStringLiteral("SETAPPWINDOW(e)"));
    eval(QStringLiteral("f := DEFINEWDIALOG(0, 0, 10, 10, 'f')"));
    EXPECT_EQ(control(5).parent(), nullptr);
}

// The first answer comes with two held keys and the second with none, so the state must be there
// during the first press and gone afterwards.
TEST_F(Dialogs, HeldKeysOfTheLastAnswer)
{
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("n := 0"));
    // Reads the state inside the block, which works because the keys are stored before any block
    // runs.
    eval(QStringLiteral("PUSHBUTTON(10, 10, {60, 20}, 'Ctrl', {|| n := APPKEYSTATE(65553)})"));
    eval(QStringLiteral("PUSHBUTTON(40, 10, {60, 20}, 'Kraj', {|| WND_CLOSE(d)})"));
    // The helper has no parameter for the held keys, so they are added to its map.
    QVariantMap withCtrl = dialogAnswer({}, QStringLiteral("2"));
    withCtrl.insert(QStringLiteral("modifiers"), QVariantList{65553, 65552});
    answer(withCtrl);
    answer(dialogAnswer({}, QStringLiteral("3")));
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("(no error)"));
    EXPECT_EQ(eval(QStringLiteral("n")).number(), ZuvNumber::fromInt(32768));
    // The closing answer carried no modifiers, and that empties the set.
    EXPECT_EQ(eval(QStringLiteral("APPKEYSTATE(65553)")).number(), ZuvNumber::fromInt(0));
}

// The dialog is 1, the table 2 and the button 3. The events select row 2, remove row 3 and mark
// row 4 in turn; the last no longer exists, and its error ends the first activation.
TEST_F(Dialogs, TableEventsMoveTheRowAndRunTheirBlocks)
{
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("data := {{'A1', 'Jabuka  ', 2}, {'A2', 'Kru{ka', 5}, {'A3', 'Šljiva', 7}}"));
    // The third column is computed from the row, so the first row shows 4 for a quantity of 2.
    eval(QStringLiteral("t := XBP_ATABLE():New(d, 10, 20, 100, 200, data, NIL, {'Šifra', 'Naziv', 'Dupla'}, {{'SIFRA'}, {'NAZIV'}, {'KOL'}}, {'', '', 'KOL * 2'})"));
    eval(QStringLiteral("picked := ''"));
    // The table has already moved when the block runs, so Get reads the chosen row, here 'A2'.
    eval(QStringLiteral("t:itemSelected := {|x, y, o| picked := o:Get('sifra')}"));
    // The block itself deletes the row from the program's array. The table shows the same data, so
    // the next question has one row less.
    eval(QStringLiteral("t:itemRemove := {|x, y, o| ADEL(data, o:nRecNo), ASIZE(data, LEN(data) - 1)}"));
    eval(QStringLiteral("PUSHBUTTON(150, 10, {60, 20}, 'Kraj', {|| WND_CLOSE(d)})"));
    answer([](const QVariantMap& q) {
        const QVariantMap table = controlOf(q, QStringLiteral("2"));
        EXPECT_EQ(table.value(QStringLiteral("kind")).toString(), QStringLiteral("table"));
        EXPECT_EQ(table.value(QStringLiteral("columns")).toStringList(), (QStringList{"Šifra", "Naziv", "Dupla"}));
        // Cells go out as text, with the trailing blanks of 'Jabuka  ' cut off.
        EXPECT_EQ(table.value(QStringLiteral("rows")).toList().at(0).toStringList(), (QStringList{"A1", "Jabuka", "4"}));
        EXPECT_EQ(table.value(QStringLiteral("selected_row")).toInt(), 1);
        EXPECT_TRUE(table.value(QStringLiteral("allow_remove")).toBool());
        // New was given 100 before 200, and the size comes out the other way round.
        EXPECT_EQ(table.value(QStringLiteral("size")).toList(), (QVariantList{200.0, 100.0}));
        QVariantMap a = dialogAnswer({}, QStringLiteral("2"), QStringLiteral("table_select"));
        a.insert(QStringLiteral("row"), 2);
        return QVariant(a);
    });
    // Built ahead of time, since this answer does not depend on the question; it removes the last
    // of the three rows.
    QVariantMap remove = dialogAnswer({}, QStringLiteral("2"), QStringLiteral("table_remove"));
    remove.insert(QStringLiteral("row"), 3);
    answer(remove);
    answer([](const QVariantMap& q) {
        const QVariantMap table = controlOf(q, QStringLiteral("2"));
        EXPECT_EQ(table.value(QStringLiteral("rows")).toList().size(), 2);
        // Row 3 was selected and is gone, so the selection has moved back to the new last row.
        EXPECT_EQ(table.value(QStringLiteral("selected_row")).toInt(), 2);
        QVariantMap a = dialogAnswer({}, QStringLiteral("2"), QStringLiteral("table_mark"));
        a.insert(QStringLiteral("row"), 4);
        return QVariant(a);
    });
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("Red Xbp_ATable van opsega"));
    EXPECT_EQ(eval(QStringLiteral("picked")).text(), QStringLiteral("A2"));
    EXPECT_EQ(eval(QStringLiteral("LEN(data)")).number(), ZuvNumber::fromInt(2));
    // Without this block a removal must be refused, while marking a row would still be allowed.
    eval(QStringLiteral("t:itemRemove := NIL"));
    QVariantMap refused = dialogAnswer({}, QStringLiteral("2"), QStringLiteral("table_remove"));
    refused.insert(QStringLiteral("row"), 1);
    answer(refused);
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("Uklanjanje reda nije dozvoljeno"));
    QVariantMap notInteger = dialogAnswer({}, QStringLiteral("2"), QStringLiteral("table_mark"));
    // A fraction is no row number, so it is refused before the table moves.
    notInteger.insert(QStringLiteral("row"), 1.5);
    answer(notInteger);
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("Nedozvoljen izbor reda tabele"));
}

// The field is 2 and the button 3. The focus appears in the question because the field is
// available and belongs to the dialog being asked about.
TEST_F(Dialogs, FocusIsSentWhileTheControlIsAvailable)
{
    eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)"));
    eval(QStringLiteral("x := ''"));
    eval(QStringLiteral("g := _GET(10, 10, {60, 20}, @x)"));
    eval(QStringLiteral("PUSHBUTTON(40, 10, {60, 20}, 'Kraj', {|| WND_CLOSE(d)})"));
    // SETAPPFOCUS returns the previous focus, and none was set before this call.
    EXPECT_TRUE(eval(QStringLiteral("SETAPPFOCUS(g)")).isNil());
    answer([](const QVariantMap& q) {
        EXPECT_EQ(q.value(QStringLiteral("focus")).toString(), QStringLiteral("2"));
        return QVariant(dialogAnswer({}, QStringLiteral("3")));
    });
    EXPECT_EQ(error(QStringLiteral("ACTIVATEWDIALOG(d)")), QStringLiteral("(no error)"));
    // Without an argument it reads the focus and leaves it, so the field set above is still there
    // after the dialog has closed.
    EXPECT_TRUE(eval(QStringLiteral("SETAPPFOCUS()")).isObject());
}

} // namespace
} // namespace zuv
