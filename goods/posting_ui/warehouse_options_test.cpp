// The warehouse definitions' option catalogue and posting-line cells, without a server.

#include "goods/posting_ui/warehouse_options.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QJsonObject>

using namespace zuv;

// The cases walk from the blank to a character that no table knows. Where a position has a table
// of its own, that table wins, as for "7" at tel 6; "D" at fax 1 falls through to the general one.
// At fax 13 the same "D" gets the fallback text, because that position does not go on to the
// general table.
TEST(WarehouseOptions, CharactersAreLabelledFromTheirPositionThenTheSharedTables)
{
    struct Case
    {
        const char* kind;
        int position;
        const char* character;
        const char* label;
    } cases[] = {
        {"fax", 4, " ", "Prazno — bez oznake"},
        {"tel", 30, "", "Prazno — bez oznake"},
        {"fax", 4, "M", "M — Drugi magacin"},
        {"fax", 1, "D", "D — Da"},             // not in its own table: the general one
        {"fax", 13, "X", "X — ZUV oznaka X"},  // price sources answer alone
        {"fax", 13, "D", "D — ZUV oznaka D"},
        {"fax", 15, "1", "1 — Poslednja ulazna"},
        {"tel", 6, "U", "U — Ulaz / ulazna cena"},
        {"tel", 6, "7", "7 — MP cena"},
        {"tel", 24, "=", "= — Jednaka cena"},
        {"tel", 10, "%", "% — Procenat"},
        {"tel", 13, "5", "5 — Cena2=Cena1−PDV; osnovica bez PDV"},
        {"fax", 7, "S", "S — Nivelacija na staru cenu"},
        {"fax", 20, "Q", "Q — ZUV oznaka Q"},
    };
    // Kind, position and character are streamed because every case shares this one assertion, and
    // without them a failure would not tell which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(warehouseSetupLabel(c.kind, c.position, QString::fromUtf8(c.character)), QString::fromUtf8(c.label))
            << c.kind << c.position << c.character;
}

// The default text has 11 characters, counted from 1: position 2 is "+", position 4 is "P", and
// position 16 lies past the end and reads as a blank.
TEST(WarehouseOptions, PositionsReadBlanksBeyondTheTextAndDependentOptionsFollowTheirOption)
{
    EXPECT_EQ(warehouseSetupChar(kWarehouseDefaultFax, 2), "+");
    EXPECT_EQ(warehouseSetupChar(kWarehouseDefaultFax, 16), " ");
    EXPECT_EQ(warehouseSetupChar(QString(), 1), " ");
    EXPECT_EQ(warehouseSetupChar("AB", 0), " ");

    // The inner lambda copies the text, so the returned function stays valid after the temporary
    // string made from the literal is gone.
    auto from = [](const QString& text) { return [text](int p) { return warehouseSetupChar(text, p); }; };
    for (int p : {5, 6, 7, 14, 16}) {
        EXPECT_FALSE(warehouseFieldEnabled("fax", p, from(kWarehouseDefaultFax))) << p; // fax 4 is "P"
        EXPECT_TRUE(warehouseFieldEnabled("fax", p, from("   M"))) << p;
    }
    // An empty text reads as a blank at position 4, which closes fax 5. Fax 4 itself must stay
    // open then, or nothing on the page could ever open its dependants.
    EXPECT_FALSE(warehouseFieldEnabled("fax", 5, from("")));
    EXPECT_TRUE(warehouseFieldEnabled("fax", 4, from("")));
    // The second text carries "N" as its 13th character. For tel 14 and 23 a blank at tel 13
    // closes as surely as "N" does, while tel 16 below is closed by "N" alone.
    for (const char* tel13 : {"", "            N"}) {
        EXPECT_FALSE(warehouseFieldEnabled("tel", 14, from(tel13)));
        EXPECT_FALSE(warehouseFieldEnabled("tel", 23, from(tel13)));
    }
    EXPECT_TRUE(warehouseFieldEnabled("tel", 14, from("            1")));
    EXPECT_TRUE(warehouseFieldEnabled("tel", 16, from(""))); // tel 15 blank is not "N"
    EXPECT_FALSE(warehouseFieldEnabled("tel", 16, from("              N")));
    EXPECT_TRUE(warehouseFieldEnabled("posta", 3, from("")));

    // Fax 2 has a label of the page's own, so the server's "x" is dropped; fax 9 has none and
    // shows what the server sent.
    EXPECT_EQ(warehouseFieldLabel("fax", 2, "x"), "Predznak (+/−)");
    EXPECT_EQ(warehouseFieldLabel("fax", 9, "Veza dokumenta"), "Veza dokumenta");
    // List equality compares order too, so this pins the order of display, in which 26 comes
    // before 25.
    EXPECT_EQ(warehouseOptionGroups("tel").last().positions, QList<int>({21, 22, 24, 26, 25}));
    EXPECT_TRUE(warehouseOptionGroups("posta").isEmpty());
}

TEST(WarehouseOptions, AmountsTurnToTheirOpposite)
{
    // A single operand takes a bare minus and a compound one is bracketed first, so turning twice
    // leads back: "A+B" gives "- ( A+B )", which gives "A+B". Brackets are dropped only when they
    // hold something, hence "( )" stays.
    const std::pair<const char*, const char*> cases[] = {
        {"IZNOS", "- IZNOS"}, {"- IZNOS", "IZNOS"},         {"-IZNOS", "IZNOS"}, {"12.50", "- 12.50"},
        {"A+B", "- ( A+B )"}, {"- ( A+B )", "A+B"},         {"+ A", "- A"},      {"- ( )", "( )"},
        {"", "- (  )"},       {"+ - ( X*2 )", "X*2"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(warehouseOppositeAmount(in), out) << in;
}

TEST(WarehouseOptions, ReferencesShowTheirVariableOrStatement)
{
    // Statements and posting lines come in one array. Number 5 belongs to a G row, so that a
    // look-up by number alone would wrongly show 9999.
    const QJsonArray rows{QJsonObject{{"tip", "K"}, {"rbr", 4}, {"konto_k", "1320"}},
                          QJsonObject{{"tip", "G"}, {"rbr", 5}, {"konto_k", "9999"}}};
    // These lines carry no edit keys, so the kind is read from the first character of the stored
    // `tel`.
    auto line = [](const char* tel, QVariant porez) { return QVariantMap{{"tel", tel}, {"porez", porez}}; };
    EXPECT_EQ(warehousePostingAccount(line("2", 3), rows), "3. ?");
    EXPECT_EQ(warehousePostingAccount(line("S", 5), rows), "SS-  5");
    EXPECT_EQ(warehousePostingAccount(line("1", 4), rows), "4. 1320");
    EXPECT_EQ(warehousePostingAccount(line("", "4.0"), rows), "4. 1320");
    EXPECT_EQ(warehousePostingAccount(line("1", 5), rows), "5. "); // a G row is no statement
    EXPECT_EQ(warehousePostingAccount(line("X", 4), rows), "");
    EXPECT_EQ(warehousePostingAccount(line("K", 2.7), rows), "Kn_S2");
    EXPECT_EQ(warehousePostingInteger("abc"), "abc");
    // The position fills three places: 7 becomes two blanks and the digit, straight after "01" and
    // "10".
    EXPECT_EQ(warehouseRuleKey("01", "10", 7), "0110  7");
    // The edited "P" takes the place of the first stored character only; the blank and "V" behind
    // it come from the stored text.
    EXPECT_EQ(warehousePostingSide({{"__fax1", "P"}, {"fax", "D V"}}), "P V");
    EXPECT_EQ(warehousePostingSide({{"fax", "DV"}}), "DV");
}

TEST(WarehouseOptions, ReferenceChecksGiveTheirMessages)
{
    const QJsonArray rows{QJsonObject{{"tip", "K"}, {"rbr", 3}, {"konto_k", "1320"}}};
    const QSet<qint64> taxes{7};
    // A value must be a whole number before its kind is looked at: 2.5 and the empty text fail
    // with the same message under different kinds. Numbers sent as text pass, as "9" does. For
    // kind S, 1000 is refused with another message than 8, though neither is in the set.
    struct Case
    {
        const char* kind;
        QVariant value;
        const char* error; // nullptr: accepted
    } cases[] = {
        {"1", 2.5, "Stav / konto mora biti ceo broj."},
        {"K", "", "Stav / konto mora biti ceo broj."},
        {"K", 6, "Kn_S promenljiva mora biti 1–5."},
        {"K", 5, nullptr},
        {"P", 0, "PP promenljiva mora biti 1–9."},
        {"P", "9", nullptr},
        {"S", 1000, "Izaberite postojeći porez na usluge (F2)."},
        {"S", 8, "Porez na usluge ne postoji (F2)."},
        {"S", 7, nullptr},
        {"1", 3, nullptr},
        {"V", 4, "Stav konta 4 ne postoji u Kontima magacina. Izaberite postojeći stav (F2)."},
        {" ", 0, "Stav konta 0 ne postoji u Kontima magacina. Izaberite postojeći stav (F2)."},
    };
    for (const Case& c : cases) {
        // The stored kind is "1" throughout, so the messages for K, P and S prove that the edited
        // kind is the one checked.
        const auto error = warehouseReferenceError({{"__tel1", c.kind}, {"tel", "1"}}, c.value, rows, &taxes);
        // The substitute text keeps the comparison readable when no error came back, instead of
        // reading an empty optional. In the other branch the error is read only if the expectation
        // fails, when there is one.
        if (c.error)
            EXPECT_EQ(error.value_or("(accepted)"), QString::fromUtf8(c.error)) << c.kind << c.value.toString().toStdString();
        else
            EXPECT_FALSE(error) << c.kind << error->toStdString();
    }
}

TEST(WarehouseOptions, ASavedLineKeepsWhatItsCellsDoNotEdit)
{
    // The kind changes only the first character of tel; a flag beyond the end pads with blanks.
    const QVariantMap stored = warehouseLineForEdit({{"tel", "1AB"}, {"fax", "D"}, {"porez", 3}, {"rbr", "2"}});
    // The stored text has a single character, so the third flag reads as a blank instead of going
    // missing.
    EXPECT_EQ(stored.value("__fax3").toString(), " ");
    QVariantMap edited = stored;
    edited["__tel1"] = "K";
    // Flag 5 belongs to the fifth character, so "D" needs three blanks in between before the "3".
    edited["__fax5"] = "3";
    edited["porez"] = "4";
    edited["datum"] = QDate(2026, 3, 9);
    const QVariantMap saved = warehouseRuleToSave("G", stored, edited);
    EXPECT_EQ(saved.value("tel").toString(), "KAB");
    EXPECT_EQ(saved.value("fax").toString(), "D   3");
    EXPECT_EQ(saved.value("porez").toLongLong(), 4);
    // The number arrived as the text "2". The type is checked besides the value, since toInt()
    // would also read the text and hide a missing conversion.
    EXPECT_EQ(saved.value("rbr").typeId(), QMetaType::Int);
    EXPECT_EQ(saved.value("rbr").toInt(), 2);
    EXPECT_EQ(saved.value("datum").toString(), "2026-03-09");

    // A new line saved unchanged.
    const QVariantMap fresh{{"rbr", 1}, {"naziv", ".T."}, {"tel", "1"}, {"fax", "D"}, {"porez", 0}, {"adresa", ""},
                            {"__tel1", "1"}, {"__fax1", "D"}, {"__fax2", " "}, {"__fax3", " "}, {"__fax4", " "}, {"__fax5", " "}};
    // The four blank flags must not lengthen the text: `fax` goes out as "D", not as "D" with
    // blanks behind it.
    const QVariantMap sent = warehouseRuleToSave("G", fresh, fresh);
    EXPECT_EQ(sent.value("tel").toString(), "1");
    EXPECT_EQ(sent.value("fax").toString(), "D");
    EXPECT_EQ(sent.value("porez").toLongLong(), 0);
    EXPECT_EQ(sent.value("naziv").toString(), ".T.");
    // Statements keep their cells as they are.
    EXPECT_EQ(warehouseRuleToSave("K", {}, {{"rbr", 3.9}, {"konto_k", "POR_TU"}}).value("rbr").toInt(), 3);
}
