/*
 * Tests dialog controls through small legacy programs, then looks at the same controls directly in
 * C++. The fixture opens one dialog, and each control a test creates after it takes the next
 * number, which is how the tests find it. Answers go through input and setValue as a pair, while
 * rejected ones are compared by their exact message. The cases cover dates, numbers, combos,
 * radios, methods, coordinates and tables.
 */
#include "legacy/reports/zuv_dialog_control.h"

#include "legacy/reports/zuv_dialog_runtime.h"
#include "legacy/reports/zuv_run_interactions_test_support.h"

namespace zuv {
namespace {

class DialogControls : public test::InteractionsTest
{
protected:
    // The dialog itself is control 1, so the first control made in a test is number 2. Its
    // variable d is the parent used for the tables.
    DialogControls() { eval(QStringLiteral("d := DEFINEWDIALOG(0, 0, 300, 200)")); }
    ZuvControl& control(int id) { return *interactions->dialogs().controls().at(static_cast<size_t>(id - 1)); }
    // Gives the message of a refused answer, or a fixed text when nothing was thrown, so a missing
    // error shows up as a readable difference.
    QString inputError(int id, const QVariant& answer)
    {
        try {
            control(id).input(answer);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
    // Both steps are needed: input only converts the answer, and setValue stores it and writes the
    // bound variable.
    void answerWith(int id, const QVariant& answer)
    {
        ZuvControl& c = control(id);
        c.setValue(c.input(answer));
    }
    QString snapshotError(int id)
    {
        try {
            control(id).snapshot();
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
};

TEST_F(DialogControls, DateFieldsTakeIsoTextAndEmptyText)
{
    // The @ binds the field to dDat, and the date it holds switches the date flag on.
    run(QStringLiteral("PUBLIC dDat\ndDat := DATE()\nPUBLIC g\ng := _GET(1, 1, {10, 1}, @dDat)"));
    ASSERT_TRUE(control(2).dateFlag());
    answerWith(2, QString());
    // Reading the variable, not the control, proves that the value was written through the
    // binding.
    EXPECT_TRUE(eval(QStringLiteral("dDat")).isEmptyDate());
    EXPECT_EQ(control(2).snapshot().value(QStringLiteral("value_type")).toString(), QStringLiteral("date"));
    EXPECT_TRUE(control(2).snapshot().value(QStringLiteral("value")).isNull());
    answerWith(2, QStringLiteral("2024-03-05"));
    EXPECT_EQ(eval(QStringLiteral("dDat")).date(), QDate(2024, 3, 5));
    EXPECT_EQ(control(2).snapshot().value(QStringLiteral("value")).toString(), QStringLiteral("2024-03-05"));
    // The first text has a one-digit month, the second names a day that does not exist, and the
    // number fails before any parsing.
    EXPECT_EQ(inputError(2, QStringLiteral("2024-3-05")), QStringLiteral("Neispravan datum"));
    EXPECT_EQ(inputError(2, QStringLiteral("2024-02-30")), QStringLiteral("Neispravan datum"));
    EXPECT_EQ(inputError(2, 5), QStringLiteral("Datum mora biti tekst"));
    // The date flag stays: another value does not make the field a text field.
    eval(QStringLiteral("g:SetData('tekst')"));
    EXPECT_EQ(control(2).snapshot().value(QStringLiteral("value_type")).toString(), QStringLiteral("date"));
}

TEST_F(DialogControls, NumberAndTextFields)
{
    eval(QStringLiteral("n := 0"));
    // The variable holds 0, so the control has a number and each answer goes through numberOf,
    // text included.
    eval(QStringLiteral("_GET(1, 1, {10, 1}, @n)"));
    EXPECT_EQ(inputError(2, QStringLiteral("12,50")), QStringLiteral("Neispravan broj: 12,50"));
    answerWith(2, QStringLiteral("12.50"));
    // 1250 with two decimals is 12.50. The snapshot below gives the same value as the text 12.5,
    // without the trailing zero.
    EXPECT_EQ(eval(QStringLiteral("n")).number(), ZuvNumber::fromInt(1250, 2));
    EXPECT_EQ(control(2).snapshot().value(QStringLiteral("value_type")).toString(), QStringLiteral("decimal"));
    EXPECT_EQ(control(2).snapshot().value(QStringLiteral("value")).toString(), QStringLiteral("12.5"));
    eval(QStringLiteral("_GET(1, 1, {10, 1}, NIL)"));
    // With a nil value, empty text stays nil while other text is taken as it is.
    EXPECT_TRUE(control(3).input(QString()).isNil());
    EXPECT_EQ(control(3).input(QStringLiteral("abc")).text(), QStringLiteral("abc"));
    // Still null after the two calls above, because input does not store what it returns.
    EXPECT_EQ(control(3).snapshot().value(QStringLiteral("value_type")).toString(), QStringLiteral("null"));
    eval(QStringLiteral("_GET(1, 1, {10, 1}, 'tekst')"));
    // The current value fixes the type: a text field refuses a logical answer, and the checkbox
    // below refuses text.
    EXPECT_EQ(inputError(4, true), QStringLiteral("Pogrešan tip vrednosti kontrole"));
    eval(QStringLiteral("CHECKBOX(1, 1, {10, 1}, 'c', NIL, NIL, .T.)"));
    EXPECT_EQ(inputError(5, QStringLiteral("da")), QStringLiteral("Pogrešan tip vrednosti kontrole"));
    EXPECT_FALSE(control(5).input(false).logical());
}

TEST_F(DialogControls, ComboItemsAndSetData)
{
    // The number 3 selects by position, so the combo starts with c.
    eval(QStringLiteral("k := COMBOBOX(1, 1, {10, 1}, 3, {'a', 'b', 'c'})"));
    EXPECT_EQ(control(2).value().text(), QStringLiteral("c"));
    EXPECT_EQ(eval(QStringLiteral("k:SetData(2)")).text(), QStringLiteral("b"));
    // SetData accepts a text that is not among the items, but the same text as a client's answer
    // is refused on the next line.
    EXPECT_EQ(eval(QStringLiteral("k:SetData('z')")).text(), QStringLiteral("z"));
    EXPECT_EQ(inputError(2, QStringLiteral("z")), QStringLiteral("Izbor nije u listi"));
    EXPECT_EQ(control(2).input(QStringLiteral("a")).text(), QStringLiteral("a"));
    // A reference in the selection is not bound and gives the first item.
    eval(QStringLiteral("s := 'b'"));
    eval(QStringLiteral("COMBOBOX(1, 1, {10, 1}, @s, {'a', 'b'})"));
    EXPECT_EQ(control(3).value().text(), QStringLiteral("a"));
    EXPECT_FALSE(control(3).bound());
}

TEST_F(DialogControls, RadioTakesItemNumbers)
{
    eval(QStringLiteral("r := RADIOBUTTON(1, 1, {10, 1}, 'r', NIL, NIL, 2, {'a', 'b', 'c'})"));
    const QVariantMap snapshot = control(2).snapshot();
    // A radio's number goes out as int, where an ordinary number field gives decimal.
    EXPECT_EQ(snapshot.value(QStringLiteral("value_type")).toString(), QStringLiteral("int"));
    EXPECT_EQ(snapshot.value(QStringLiteral("value")), QVariant(qlonglong(2)));
    EXPECT_EQ(snapshot.value(QStringLiteral("items")).toStringList(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(control(2).input(3).number(), ZuvNumber::fromInt(3));
    // With nil stored, the answer is no longer handled as a plain number and reaches the radio
    // branch, where 4 is outside the three items and 1 is inside.
    eval(QStringLiteral("r:SetData(NIL)"));
    EXPECT_EQ(inputError(2, 4), QStringLiteral("RadioButton indeks van opsega"));
    EXPECT_EQ(control(2).input(1).number(), ZuvNumber::fromInt(1));
}

TEST_F(DialogControls, MethodsAndProperties)
{
    eval(QStringLiteral("l := _SAY(1, 2, {30, 1}, 'Naslov', NIL, NIL, 'clRed', '10.Arial')"));
    EXPECT_EQ(eval(QStringLiteral("l:SetCaption('Novi')")).text(), QStringLiteral("Novi"));
    EXPECT_EQ(eval(QStringLiteral("l:caption")).text(), QStringLiteral("Novi"));
    EXPECT_EQ(control(2).snapshot().value(QStringLiteral("caption")).toString(), QStringLiteral("Novi"));
    EXPECT_EQ(control(2).snapshot().value(QStringLiteral("color")).toString(), QStringLiteral("clRed"));
    // Writing an unknown property fails just as reading it does, so a typing error cannot create a
    // new one.
    EXPECT_EQ(error(QStringLiteral("l:width := 5")), QStringLiteral("Nepodržano svojstvo WIDTH"));
    EXPECT_EQ(error(QStringLiteral("l:width")), QStringLiteral("Nepodržano svojstvo WIDTH"));
    // ACTIVATE is one of the names that may be set before it exists; afterwards the block can be
    // read back.
    EXPECT_EQ(error(QStringLiteral("l:activate := {|| 1}")), QStringLiteral("(no error)"));
    EXPECT_TRUE(eval(QStringLiteral("l:activate")).isBlock());
    EXPECT_EQ(error(QStringLiteral("l:Blink()")), QStringLiteral("Nepodržana metoda BLINK"));
    eval(QStringLiteral("l:Disable()"));
    EXPECT_FALSE(ZuvUIRuntime::available(control(2)));
    eval(QStringLiteral("l:Enable()"));
    EXPECT_TRUE(ZuvUIRuntime::available(control(2)));
    // Closing the dialog makes the label unavailable as well, though the label was enabled just
    // before and was not touched itself.
    eval(QStringLiteral("d:Close()"));
    EXPECT_FALSE(ZuvUIRuntime::available(control(2)));
    // Destroy on an ordinary control sets both flags; a table changes only VISIBLE, as
    // TableReadsItsRows checks.
    eval(QStringLiteral("l:Destroy()"));
    EXPECT_TRUE(control(2).property(QStringLiteral("CLOSED")).logical());
    EXPECT_FALSE(control(2).property(QStringLiteral("VISIBLE")).logical());
    // The program spells the name in different cases, and both reach the same CARGO property.
    eval(QStringLiteral("l:cargo := {1, 2}"));
    EXPECT_TRUE(eval(QStringLiteral("l:Cargo")).isArray());
}

TEST_F(DialogControls, CoordinatesAreChecked)
{
    // The second argument is x, so the label starts exactly on the upper limit, which still
    // passes.
    eval(QStringLiteral("l := _SAY(1, 10000, {30, 1}, 'x')"));
    EXPECT_EQ(snapshotError(2), QStringLiteral("(no error)"));
    // The assignment itself succeeds; the bad value is reported only when the snapshot is made.
    eval(QStringLiteral("l:x := 10001"));
    EXPECT_EQ(snapshotError(2), QStringLiteral("Koordinata van opsega"));
    eval(QStringLiteral("l:x := -10000"));
    EXPECT_EQ(snapshotError(2), QStringLiteral("(no error)"));
    eval(QStringLiteral("l:x := 'levo'"));
    EXPECT_EQ(snapshotError(2), QStringLiteral("Neispravna koordinata"));
    eval(QStringLiteral("l:x := 1"));
    // x is put back to 1 first, so that the size is the only thing wrong.
    eval(QStringLiteral("l:size := {1, 2, 3}"));
    EXPECT_EQ(snapshotError(2), QStringLiteral("Neispravna veličina kontrole"));
    // Sizes need not be whole numbers: the width 1.5 arrives unrounded.
    eval(QStringLiteral("l:size := {1.5, 2}"));
    EXPECT_EQ(control(2).snapshot().value(QStringLiteral("bounds")).toMap().value(QStringLiteral("width")).toDouble(), 1.5);
}

TEST_F(DialogControls, TableStructureIsChecked)
{
    // Each setup replaces part of a valid two-column default: too many rows, too many fields, a
    // second row with one cell for two columns, a title that is a number, and a field definition
    // without a name.
    const struct
    {
        const char* setup;
        const char* message;
    } cases[] = {
        {"data := ARRAY(10001)\nAEVAL(data, {|x, i| data[i] := {'a'}})", "Neispravna Xbp_ATable struktura"},
        {"data := {{'a'}}\nfields := ARRAY(65)\nAEVAL(fields, {|x, i| fields[i] := {'F'}})", "Neispravna Xbp_ATable struktura"},
        {"data := {{'a', 'b'}, {'c'}}", "Neispravna Xbp_ATable struktura"},
        {"data := {{'a', 'b'}}\ntitles := {'A', 5}", "Neispravna Xbp_ATable struktura"},
        {"data := {{'a', 'b'}}\nfields := {{'A'}, {}}", "Neispravna Xbp_ATable struktura"},
    };
    for (const auto& c : cases) {
        // The names are PUBLIC so that they outlive the setup program and the New call below can
        // see them. The defaults are assigned anew for each case, so no case inherits the damage
        // of the one before.
        run(QStringLiteral("PUBLIC data, fields, titles\nfields := {{'A'}, {'B'}}\ntitles := {'A', 'B'}\n") + QString::fromUtf8(c.setup),
            QStringLiteral("SETUP.CMD"));
        EXPECT_EQ(error(QStringLiteral("XBP_ATABLE():New(d, 1, 1, 10, 10, data, NIL, titles, fields, NIL)")),
                  QString::fromUtf8(c.message))
            << c.setup;
    }
    // The structure is fine here and only the parent is wrong: 5 is not a control of this run.
    EXPECT_EQ(error(QStringLiteral("XBP_ATABLE():New(5, 1, 1, 10, 10, {}, NIL, {'A'}, {{'A'}}, NIL)")),
              QStringLiteral("Nepoznat roditelj tabele"));
    // Too few arguments and a method other than New give the same construction error.
    EXPECT_EQ(error(QStringLiteral("XBP_ATABLE():New(d, 1, 1)")), QStringLiteral("Neispravna Xbp_ATable konstrukcija"));
    EXPECT_EQ(error(QStringLiteral("XBP_ATABLE():Make(d, 1, 1, 10, 10, {}, NIL, {'A'}, {{'A'}}, NIL)")),
              QStringLiteral("Neispravna Xbp_ATable konstrukcija"));
    EXPECT_EQ(error(QStringLiteral("XBP_ATABLE():cargo")), QStringLiteral("Xbp_ATable factory nema svojstva"));
}

TEST_F(DialogControls, TableReadsItsRows)
{
    // An empty array is a valid table. Its selected row is 0, so reading a known field gives nil,
    // while an unknown field is still an error.
    eval(QStringLiteral("t := XBP_ATABLE():New(d, 1, 1, 10, 10, {}, NIL, {'Naziv'}, {{'NAZIV', 'C', 20}}, NIL)"));
    EXPECT_TRUE(eval(QStringLiteral("t:Get('naziv')")).isNil());
    EXPECT_EQ(eval(QStringLiteral("t:nRecNo")).number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(error(QStringLiteral("t:Get('cena')")), QStringLiteral("Nepoznato polje Xbp_ATable"));
    EXPECT_EQ(error(QStringLiteral("t:GoTo(1)")), QStringLiteral("Red Xbp_ATable van opsega"));
    eval(QStringLiteral("rows := {{'Jabuka'}, {'Kruška'}}"));
    eval(QStringLiteral("u := XBP_ATABLE():New(d, 1, 1, 10, 10, rows, NIL, {'Naziv'}, {{'NAZIV'}}, NIL)"));
    // Without a row argument Get reads the selected row, which is 1 for a new table with rows.
    EXPECT_EQ(eval(QStringLiteral("u:Get('Naziv')")).text(), QStringLiteral("Jabuka"));
    EXPECT_EQ(eval(QStringLiteral("u:Get('NAZIV', NIL, 2)")).text(), QStringLiteral("Kruška"));
    // Reading past the last row gives nil, whereas GoTo with such a row throws.
    EXPECT_TRUE(eval(QStringLiteral("u:Get('NAZIV', NIL, 3)")).isNil());
    eval(QStringLiteral("u:GoTo(2)"));
    EXPECT_EQ(eval(QStringLiteral("u:nRecNo")).number(), ZuvNumber::fromInt(2));
    // The table hands back the program's own array, and its oBrowse is the table itself.
    EXPECT_TRUE(eval(QStringLiteral("u:aData == rows")).logical());
    EXPECT_TRUE(eval(QStringLiteral("u:oBrowse == u")).logical());
    eval(QStringLiteral("u:Destroy()"));
    EXPECT_FALSE(control(3).property(QStringLiteral("VISIBLE")).logical());
    // Destroy hides the table but leaves CLOSED false.
    EXPECT_FALSE(control(3).property(QStringLiteral("CLOSED")).logical());
    // A failing display expression fails the snapshot and leaves no frame behind.
    const size_t frames = rt().context().frames().size();
    // New does not run the display expressions, so the unknown name causes no error until the
    // snapshot evaluates it for the first row.
    eval(QStringLiteral("w := XBP_ATABLE():New(d, 1, 1, 10, 10, rows, NIL, {'Naziv'}, {{'NAZIV'}}, {'NEPOZNATO + 1'})"));
    EXPECT_THROW(control(4).snapshotData(), ZuvError);
    // The same frame count before and after shows that cellTexts removed its row frame while the
    // error passed through.
    EXPECT_EQ(rt().context().frames().size(), frames);
}

} // namespace
} // namespace zuv
