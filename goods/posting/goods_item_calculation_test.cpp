/*
 * Runs goods items through a RobKontiranjeEngine and compares the amounts, accounts and lists it
 * produces with exact expected values, so a change in rounding, row order or sign shows up at
 * once. A test builds in-memory tables, sets the engine's doc and item, calls calculate() or one
 * of the tariff methods, and reads the results back, usually from the runtime context. The doc and
 * item must be in place before the call. Item values are replaced by the next calculation, while
 * the T_ lists and taxTotals keep growing on the same engine, and several tests calculate more
 * than once to show it. Tariffs, tax formulas and cost components are chosen from table rows by
 * date, warehouse and order number, so much of the data consists of near misses that must not be
 * picked.
 */
#include "goods/posting/posting_test_support.h"
#include "goods/posting/rob_kontiranje_engine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <map>

using namespace zuv;
using namespace zuv::posting_test;

namespace {

// A definition option string with the given characters at 1-based positions, blanks elsewhere.
QString options(std::initializer_list<std::pair<int, char>> set)
{
    // The text has 30 characters, so a position must lie between 1 and 30. There is no range check
    // here.
    QString text(30, u' ');
    for (const auto& [position, c] : set)
        text[position - 1] = QLatin1Char(c);
    return text;
}

// Tables with the document definition of warehouse 01 for the kind.
QJsonObject withDefinition(QJsonObject t, const QString& fax, const QString& tel, const QString& kind = "U")
{
    // The row key is the warehouse code followed by the document kind, for example "01U" or "01N",
    // so the kind must match the document's VRSTA for the row to apply. Inserting replaces a
    // S_MAG_D table that the caller's JSON already holds.
    t.insert("S_MAG_D", QJsonArray{QJsonObject{{"TIP", "D"}, {"SIFRA", "01" + kind}, {"FAX", fax}, {"TEL", tel}}});
    return t;
}

ZuvRecord record(const char* json)
{
    // The JSON goes through the same decoding as the tables, so an amount written as {"$number":
    // "99.99"} reaches the engine as the exact decimal and not as a binary fraction.
    return decodePosting(tables(json)).record();
}

ZuvRecord document(const QString& kind = "U", const QString& partner = "P001")
{
    // The day in May 2024 is the reference for the validity dates in most of the tables below:
    // rows dated in January 2024 apply, rows dated in June or later do not yet. Changing it
    // changes which tariffs and formulas the tests pick.
    return zuvNewRecord({{"VRSTA", kind},
                         {"SIFOJ", QStringLiteral("01")},
                         {"BROJ", QStringLiteral("1")},
                         {"DATUM", QDate(2024, 5, 10)},
                         {"SIFPP", partner}});
}

QString value(RobKontiranjeEngine& e, const QString& name)
{
    const ZuvValue v = e.rt().context().get(name);
    // Numbers are compared through their own text form, so "24.62" checks the rounding as well as
    // the amount. Other values, such as logical ones, go through the engine's own conversion and
    // read ".T." or ".F.".
    return v.isNumber() ? v.number().toString() : RobKontiranjeEngine::s(v);
}

QStringList list(RobKontiranjeEngine& e, const char* name)
{
    QStringList out;
    const ZuvValue v = e.rt().context().get(QString::fromLatin1(name));
    // The named variable must already hold an array, because the pointer is used without a check.
    // An empty list is therefore a published empty array and not a missing variable.
    for (const ZuvValue& x : v.array()->items)
        out << (x.isNumber() ? x.number().toString() : x.text());
    return out;
}

// The row with a blank STATUS opens a set of formulas valid from its date, and the "*" row with
// the same TIP and DATUM is the formula itself. ADRESA gives the base expression; with POSTA blank
// the tax comes from the item's POREZ rate, so a base of 125 at 20 % gives 25.
const char* const kTaxFormula = R"({"S_PO": [
    {"TIP": "P", "STATUS": "", "DATUM": {"$date": "2024-01-01"}},
    {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "NAZIV": "", "ADRESA": "I_CENA1", "POSTA": ""}]})";

// One row of the item table test: the definition options, the item as JSON and the context
// variables to check afterwards.
struct CalcCase
{
    const char* name;
    QString fax; // empty: no definition row, the default one applies
    QString tel;
    const char* item;
    // Only the variables listed here are compared; anything else the calculation publishes goes
    // unchecked by that case.
    std::map<QString, QString> expected;
    // Used both for the document's VRSTA and for the key of the definition row, so the two cannot
    // drift apart.
    const char* kind = "U";
    const char* tables = kTaxFormula;
};

// Needs no state of its own: the test body builds a fresh engine for its case, so document totals
// cannot leak from one case into the next.
class ItemCalculation : public testing::TestWithParam<CalcCase>
{};

TEST_P(ItemCalculation, PublishesExactItemValues)
{
    const CalcCase& c = GetParam();
    QJsonObject t = tables(c.tables);
    // A definition row is added when either string is given. The one left out then goes in as an
    // empty string, which is not the same situation as having no definition row at all.
    if (!c.fax.isEmpty() || !c.tel.isEmpty())
        t = withDefinition(t, c.fax, c.tel, QString::fromLatin1(c.kind));
    RobKontiranjeEngine e(t, false);
    e.doc = document(QString::fromLatin1(c.kind));
    e.item = record(c.item);
    // The steps build on one another, which is why cases check intermediate values too. In
    // SecondDiscountAfterTheFirst, 2 x 10 gives 20, the first discount of 10 % takes 2, the second
    // takes 5 % of the remaining 18, that is 0.9, and I_CENA ends at 17.1.
    e.calculate();
    // EXPECT lets the loop go on after a mismatch, so a single run shows which of the amounts
    // differ.
    for (const auto& [name, expected] : c.expected)
        EXPECT_EQ(value(e, name), expected) << name.toStdString();
}

// Position 13 of TEL selects how VAT is taken. At 20 %, '1' adds it on top (125 gives 25), '2'
// takes it out of the amount (100 x 20 / 120 = 16.67), '5' deducts 20 % of the price (120 gives
// 96), '6' deducts the included part (120 gives 100) and 'N' gives none. A rate of -100 would make
// the divisor of the included form zero, so the expected tax is 0. A zero quantity counts as 1 in
// M_KOL, which keeps the per-unit division possible.
const CalcCase kCalcCases[] = {
    {"DefaultDefinitionPercentDiscountReducesPrice", {}, {}, R"({"KOLICINA": 3, "CENA": 10, "RABAT": 10, "TIP_RAB": "%"})",
     {{"I_NCENA", "30"}, {"I_RABAT", "3"}, {"I_CENA", "27"}, {"I_CENA1", "27"}, {"I_CENA2", "27"}, {"I_POREZ", "0"},
      {"J_CENA", "9"}, {"J_NCENA", "10"}, {"M_KOL", "3"}, {"TIP_MAG", " "}, {"TIP_MAG2", " "}, {"VRDOK", "U"}}},
    {"AmountsFromTheTotalRoundPerUnitHalfAway", {}, {},
     R"({"KOLICINA": 4, "CENA": {"$number": "99.99"}, "TIP_CEN": "T", "RABAT": {"$number": "1.5"}, "TIP_RAB": "T"})",
     {{"I_NCENA", "99.99"}, {"I_RABAT", "1.5"}, {"I_CENA", "98.49"}, {"J_CENA", "24.62"}, {"J_NCENA", "25"}}},
    {"VatOnTopOfPriceI", options({{10, 'N'}}), options({{13, '1'}}),
     R"({"KOLICINA": 2, "CENA": 50, "MARZA": 25, "TIP_MAR": "%", "POREZ": 20})",
     {{"I_MARZA", "25"}, {"I_CENA1", "125"}, {"I_POREZ", "25"}, {"I_2POREZ", "0"}, {"I_3POREZ", "0"}, {"I_CENA2", "150"},
      {"J_CENA2", "75"}, {"J_POREZ", "20"}, {"X_IZNOS", "0"}}},
    {"VatIncludedInTheAmount", {}, options({{13, '2'}}), R"({"KOLICINA": 1, "CENA": 100, "POREZ": 20})",
     {{"I_POREZ", "16.67"}, {"I_CENA1", "100"}, {"I_CENA2", "116.67"}}},
    {"PriceLessVatOnBaseWithoutVat", {}, options({{13, '5'}}), R"({"KOLICINA": 1, "CENA": 120, "POREZ": 20})",
     {{"I_POREZ", "-24"}, {"I_CENA", "96"}, {"I_CENA1", "96"}, {"I_CENA2", "96"}}},
    {"PriceLessVatIncludedInTheAmount", {}, options({{13, '6'}}), R"({"KOLICINA": 1, "CENA": 120, "POREZ": 20})",
     {{"I_POREZ", "-20"}, {"I_CENA", "100"}, {"I_CENA1", "100"}, {"I_CENA2", "100"}}},
    {"PreviousMarginPercentOfThePriceLessVat", {}, options({{13, '6'}}),
     R"({"KOLICINA": 1, "CENA": 120, "POREZ": 20, "OLDMAR": 25, "TIP_OLDMAR": "%"})",
     {{"I_OLDMAR", "20"}, {"J_OLDMAR", "20"}, {"I_CENA", "100"}, {"I_CENA2", "100"}}},
    {"PreviousMarginOnTheEntryValueWhenTheFirmSaysSo", {}, options({{13, '6'}}),
     R"({"KOLICINA": 1, "CENA": 120, "POREZ": 20, "OLDMAR": 25, "TIP_OLDMAR": "%"})",
     {{"I_OLDMAR", "30"}},
     "U",
     R"({"FGLOBAL": [{"ID": "*", "UKALK_RUCI": true}], "S_PO": [
        {"TIP": "P", "STATUS": "", "DATUM": {"$date": "2024-01-01"}},
        {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "ADRESA": "I_CENA1"}]})"},
    {"RateMinusHundredGivesNoTax", {}, options({{13, '2'}}), R"({"KOLICINA": 1, "CENA": 100, "POREZ": -100})",
     {{"I_POREZ", "0"}, {"I_CENA2", "100"}}},
    {"NoTaxEntry", {}, options({{13, 'N'}}), R"({"KOLICINA": 1, "CENA": 100, "POREZ": 20})",
     {{"I_POREZ", "0"}, {"I_CENA2", "100"}}},
    {"LevellingDiscountOnOldAndNewValue", {}, options({{13, ' '}}),
     R"({"KOLICINA": 2, "CENA": 4, "CENA_PRE": 10, "RABAT": 10, "TIP_RAB": "%"})",
     {{"I_NCENA", "8"}, {"I_RABAT", "2.8"}, {"I_CENA", "8"}, {"I_CENA1", "8"}},
     "N"},
    {"DiscountOnPriceII", {}, options({{27, '2'}}),
     R"({"KOLICINA": 2, "CENA": 10, "CENA2": 15, "RABAT": 10, "TIP_RAB": "%", "ZTROS": 4, "TIP_TRO": "T"})",
     {{"I_NCENA", "20"}, {"I_CENA", "4"}, {"I_RABAT", "3"}, {"I_CENA1", "27"}, {"I_CENA2", "30"}}},
    {"SecondDiscountOnPriceI", options({{10, 'N'}}), options({{28, '1'}}),
     R"({"KOLICINA": 2, "CENA": 10, "RABAT2": 5, "TIP_RAB2": "%"})",
     {{"I_RABAT", "0"}, {"I_RABAT2", "1"}, {"I_CENA", "19"}, {"J_RABAT2", "0.5"}}},
    {"SecondDiscountAfterTheFirst", options({{10, 'N'}}), options({{28, '2'}, {30, '3'}}),
     R"({"KOLICINA": 2, "CENA": 10, "RABAT": 10, "TIP_RAB": "%", "RABAT2": 5, "TIP_RAB2": "%"})",
     {{"I_RABAT", "2"}, {"I_RABAT2", "0.9"}, {"I_CENA", "17.1"}}},
    {"SecondDiscountOnPriceIIKeepsPriceWithoutReduction", options({{10, ' '}}), options({{28, '1'}, {30, '2'}}),
     R"({"KOLICINA": 3, "CENA": 10, "CENA2": 12, "RABAT2": 10, "TIP_RAB2": "%"})",
     {{"I_RABAT2", "3.6"}, {"I_CENA", "30"}}},
    {"SecondDiscountOnAZeroQuantity", options({{10, 'N'}}), options({{28, '1'}}),
     R"({"KOLICINA": 0, "CENA": 10, "RABAT2": 3})",
     {{"M_KOL", "1"}, {"I_NCENA", "10"}, {"I_RABAT2", "0"}, {"I_CENA", "10"}, {"J_CENA", "10"}}},
    {"RoundingDifferenceOverHalfAUnitIsDropped", {}, options({{21, 'O'}}),
     R"({"KOLICINA": 1, "CENA": 10, "CENA2": 12, "RAZLIKA": 0.6})", {{"I_MARZA", "0"}, {"I_CENA2", "10"}}},
    {"RoundingDifferenceOfHalfAUnitStays", {}, options({{21, 'O'}}),
     R"({"KOLICINA": 1, "CENA": 10, "CENA2": 12, "RAZLIKA": 0.5})", {{"I_MARZA", "0.5"}, {"I_CENA2", "10.5"}}},
    {"NegativeRoundingDifferenceStays", {}, options({{21, 'O'}}),
     R"({"KOLICINA": 1, "CENA": 10, "CENA2": 12, "RAZLIKA": -3})", {{"I_MARZA", "-3"}, {"I_CENA2", "7"}}},
    {"ValueOnlyDocument", {}, options({{6, 'A'}, {21, 'O'}}),
     R"({"KOLICINA": 2, "CENA": 10, "CENA2": 7, "RAZLIKA": 0.4})",
     {{"I_CENA", "20"}, {"I_CENA1", "20"}, {"I_CENA2", "14.4"}, {"I_MARZA", "0.4"}}},
    {"DependentCostsAndPreviousMargin", {}, options({{15, '3'}}),
     R"({"KOLICINA": 2, "CENA": 50, "ZTROS": 5, "OLDMAR": 10, "TIP_OLDMAR": "%", "MARZA": 20, "TIP_MAR": "%"})",
     {{"I_ZTROS", "10"}, {"I_MCR", "100"}, {"I_OLDMAR", "10"}, {"I_CENA", "100"}, {"I_MARZA", "20"},
      {"I_CENA1", "120"}, {"I_CENA2", "110"}, {"I_OTROS", "0"}, {"J_ZTROS", "5"}}},
    {"CostsRecordedOnlyFinancially", {}, options({{9, 'F'}}), R"({"KOLICINA": 1, "CENA": 100, "ZTROS": 10, "TIP_TRO": "T"})",
     {{"I_ZTROS", "10"}, {"I_CENA", "100"}, {"I_CENA1", "100"}}},
    {"TransferFromAnotherWarehouse", options({{1, 'U'}, {4, 'M'}}), options({{9, 'D'}}),
     R"({"KOLICINA": 1, "CENA": 100, "ZTROS": 5, "TIP_TRO": "T", "MARZA": 10, "TIP_MAR": "T"})",
     {{"I_CENA", "105"}, {"I_CENA1", "115"}, {"I_CENA2", "115"}, {"TIP_MAG", "1"}, {"TIP_MAG2", "2"}},
     "U",
     R"({"S_MAG": [{"SIFRA": "01", "KONTO_K": "1320"}, {"SIFRA": "P001", "KONTO_K": "2340"}]})"},
};

// The case name becomes part of the test name, so it must be unique within the table and made of
// letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, ItemCalculation, testing::ValuesIn(kCalcCases),
                         [](const testing::TestParamInfo<CalcCase>& info) { return std::string(info.param.name); });

// For documents of kind U only, since the definition keeps the default kind. An empty option
// string still produces a definition row.
std::unique_ptr<RobKontiranjeEngine> engineWith(const char* json, const QString& fax, const QString& tel)
{
    return std::make_unique<RobKontiranjeEngine>(withDefinition(tables(json), fax, tel), false);
}

} // namespace

// With 'A' at position 6 the calculation does not write the per-unit values, so whatever an
// earlier item left in them remains readable. The tax list is still published, as an empty array,
// because the item names no tariff.
TEST(ItemCalculationTest, ValueOnlyDocumentLeavesEarlierPerUnitValues)
{
    auto e = engineWith("{}", {}, options({{6, 'A'}, {21, 'O'}}));
    e->doc = document();
    // A marker the item could not produce itself: 2 x 10 would give a unit price of 10, so 77 can
    // only be the value put here.
    e->rt().context().put("J_CENA", ZuvValue(ZuvNumber::fromInt(77)));
    e->item = record(R"({"KOLICINA": 2, "CENA": 10})");
    e->calculate();
    EXPECT_EQ(value(*e, "J_CENA"), QStringLiteral("77"));
    EXPECT_TRUE(list(*e, "I_APOREZ").isEmpty());
}

// The document's day selects the January 2024 set: the June row is not valid yet, and the March
// row has STATUS "X", which does not open a set. The rows of that set are listed in reverse, so
// the result depends on sorting by RBR. The 2023 set has a base of 1000 and would give a clearly
// different tax.
TEST(ItemCalculationTest, TheLaterAcceptedFormulaRowDecides)
{
    auto e = engineWith(R"({"S_PO": [
        {"TIP": "P", "STATUS": "", "DATUM": {"$date": "2023-01-01"}},
        {"TIP": "P", "STATUS": "", "DATUM": {"$date": "2024-01-01"}},
        {"TIP": "P", "STATUS": "", "DATUM": {"$date": "2024-06-01"}},
        {"TIP": "P", "STATUS": "X", "DATUM": {"$date": "2024-03-01"}},
        {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2023-01-01"}, "RBR": 9, "ADRESA": "1000"},
        {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 3, "NAZIV": ".F.", "ADRESA": "5000"},
        {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 2, "ADRESA": "I_NCENA", "POSTA": "0.1"},
        {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "NAZIV": "I_CENA > 0", "ADRESA": "I_CENA1"}]})",
                        {}, options({{13, '1'}}));
    e->doc = document();
    e->item = record(R"({"KOLICINA": 1, "CENA": 200, "MARZA": 50, "TIP_MAR": "T", "POREZ": 20})");
    e->calculate();
    // RBR 2 comes after RBR 1 and wins: base I_NCENA (200), factor 0.1; RBR 3 is refused by its condition.
    EXPECT_EQ(value(*e, "I_POREZ"), QStringLiteral("20"));
    EXPECT_EQ(value(*e, "I_CENA2"), QStringLiteral("270"));
}

// The two rows share RBR 1, so the table order decides which one comes last and wins. The first
// row would give 10 % of 200 = 20, the second gives 10 % of 100 = 10. A sort that does not keep
// equal rows in order could swap them.
TEST(ItemCalculationTest, FormulaRowsOfEqualOrderKeepTableOrder)
{
    auto e = engineWith(R"({"S_PO": [
        {"TIP": "P", "STATUS": "", "DATUM": {"$date": "2024-01-01"}},
        {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "ADRESA": "I_CENA1"},
        {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "ADRESA": "I_NCENA"}]})",
                        {}, options({{13, '1'}}));
    e->doc = document();
    e->item = record(R"({"KOLICINA": 1, "CENA": 100, "MARZA": 100, "TIP_MAR": "T", "POREZ": 10})");
    // Repeating on the same engine checks that the choice also holds when the formulas have been
    // read before, and that a new calculation does not start from the previous tax.
    for (int run = 0; run < 3; ++run) {
        e->calculate();
        EXPECT_EQ(value(*e, "I_POREZ"), QStringLiteral("10")); // the second row in the table: I_NCENA
    }
}

// The formulas run in the order P, 3, 2, whatever the names I_POREZ, I_2POREZ and I_3POREZ
// suggest. The type 3 formula needs I_POREZ and the type 2 formula needs I_3POREZ, so another
// order would feed them values that are not computed yet.
TEST(ItemCalculationTest, LaterTaxFormulasSeeEarlierTaxes)
{
    auto e = engineWith(R"({"S_PO": [
        {"TIP": "P", "STATUS": "", "DATUM": {"$date": "2024-01-01"}},
        {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "ADRESA": "I_CENA1"},
        {"TIP": "3", "STATUS": "", "DATUM": {"$date": "2024-01-01"}},
        {"TIP": "3", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "ADRESA": "I_POREZ", "POSTA": "X_IZNOS / 100"},
        {"TIP": "2", "STATUS": "", "DATUM": {"$date": "2024-01-01"}},
        {"TIP": "2", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "ADRESA": "I_3POREZ", "POSTA": "2"}]})",
                        {}, options({{13, '3'}}));
    e->doc = document();
    e->item = record(R"({"KOLICINA": 1, "CENA": 1000, "POREZ": 20})");
    e->calculate();
    EXPECT_EQ(value(*e, "I_POREZ"), QStringLiteral("200"));
    EXPECT_EQ(value(*e, "I_3POREZ"), QStringLiteral("400")); // 200 x (200 / 100)
    EXPECT_EQ(value(*e, "I_2POREZ"), QStringLiteral("800"));
    // X_IZNOS holds the base of the formula being evaluated, which is how a factor can refer to
    // it. After the last one it keeps that base, here I_3POREZ = 400.
    EXPECT_EQ(value(*e, "X_IZNOS"), QStringLiteral("400"));
    EXPECT_EQ(value(*e, "I_CENA2"), QStringLiteral("1000")); // mode 3: price II is price I
}

// NEMA_IZNOSA is not defined anywhere, so evaluating the base fails. The message must begin with
// the expression text, because that is what leads the user to the row in S_PO; the part after the
// colon is left open here.
TEST(ItemCalculationTest, FailingFormulaNamesTheExpression)
{
    auto e = engineWith(R"({"S_PO": [
        {"TIP": "P", "STATUS": "", "DATUM": {"$date": "2024-01-01"}},
        {"TIP": "P", "STATUS": "*", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "ADRESA": "NEMA_IZNOSA"}]})",
                        {}, options({{13, '1'}}));
    e->doc = document();
    e->item = record(R"({"KOLICINA": 1, "CENA": 10})");
    EXPECT_TRUE(errorOf([&] { e->calculate(); }).startsWith(QStringLiteral("Izraz \"NEMA_IZNOSA\": ")));
    // Cancelling gives its own message without the expression prefix, even though the same broken
    // formula is still in the table. An interrupted run must not be reported as a formula error.
    e->rt().cancelled = true;
    EXPECT_EQ(errorOf([&] { e->calculate(); }), QStringLiteral("Obrada je prekinuta"));
}

// When the options make the partner stand for another warehouse, the first four characters of
// SIFPP are its code. A two-character code must end in a message that names the document by kind,
// warehouse and number, not in a lookup with a cut-off code.
TEST(ItemCalculationTest, ShortPartnerCodeForAnotherWarehouseIsAClearError)
{
    const QString expected = QStringLiteral("Šifra partnera \"02\" ima manje od četiri znaka: očekuje se šifra magacina "
                                            "u prva četiri znaka (dokument U 01/1).");
    {
        auto e = engineWith("{}", options({{4, 'M'}}), options({}));
        e->doc = document("U", "02");
        e->item = record(R"({"KOLICINA": 1, "CENA": 10})");
        EXPECT_EQ(errorOf([&] { e->calculate(); }), expected);
    }
    {
        // The same demand reached through another pair of options: 'P' at position 4 of FAX
        // together with 'D' at position 23 of TEL. Both routes must give the identical message.
        auto e = engineWith("{}", options({{4, 'P'}}), options({{23, 'D'}}));
        e->doc = document("U", "02");
        e->item = record(R"({"KOLICINA": 1, "CENA": 10})");
        EXPECT_EQ(errorOf([&] { e->calculate(); }), expected);
    }
}

// ---- tax distribution

TEST(TaxDistributionTest, SharesPutTheRoundingDifferenceOnTheFirstRow)
{
    // The rates are weights here, not percentages applied to the amount: 10 and 10 split 100 into
    // 50 and 50. The shares must add up to the amount exactly.
    struct Case
    {
        const char* amount;
        std::vector<int> rates;
        QStringList shares;
    };
    // Each share is rounded to two places on its own, then the first one absorbs what is missing
    // or left over. For 0.10 over three equal rates the shares are 0.03 each, 0.09 in all, so the
    // first becomes 0.04. For -0.05 over two, -0.025 rounds away from zero to -0.03 twice, and the
    // first goes back to -0.02.
    const Case cases[] = {
        {"100", {10, 10}, {"50", "50"}},
        {"0.01", {10, 10}, {"0", "0.01"}},
        {"0.05", {20, 10, 10}, {"0.03", "0.01", "0.01"}},
        {"0.10", {10, 10, 10}, {"0.04", "0.03", "0.03"}},
        {"-0.05", {10, 10}, {"-0.02", "-0.03"}},
    };
    for (const Case& c : cases) {
        std::vector<ZuvRecord> rows;
        for (int rate : c.rates)
            rows.push_back(zuvNewRecord({{"STOPA", rate}}));
        QStringList shares;
        for (const ZuvNumber& s : RobKontiranjeEngine::distribute(ZuvNumber::parse(QString::fromLatin1(c.amount)), rows))
            shares << s.toString();
        EXPECT_EQ(shares, c.shares) << c.amount;
    }
    // With rates that add up to zero there is no proportion to divide by, so the call must fail
    // with a message of its own. Callers have to leave zero rates out beforehand, as tariffRates()
    // does.
    EXPECT_EQ(errorOf([] { RobKontiranjeEngine::distribute(ZuvNumber::fromInt(1), {zuvNewRecord({{"STOPA", 0}})}); }),
              QStringLiteral("Zbir stopa raspodele je nula."));
}

namespace {

// Rows with TIP "*" are dated headers with the accounts, rows with TIP "P" are the rates belonging
// to the header of the same code, warehouse and date, and rows with a blank or absent TIP are the
// tariff's own row. SIFOJ as "" and as two blanks both mean every warehouse. The rates of T20 are
// deliberately out of RBR order, and one of them is zero.
const char* const kTariffs = R"({"S_TBR": [
    {"TIP": "*", "SIFRA": "T20", "SIFOJ": "", "DATUM": {"$date": "2023-01-01"}, "KONTO_U1": "2700", "KONTO_I1": "4700",
     "NKP_1": 2},
    {"TIP": "*", "SIFRA": "T20", "SIFOJ": "  ", "DATUM": {"$date": "2024-01-01"}, "KONTO_U1": "2701", "KONTO_I1": "4701",
     "NKP_1": {"$number": "1.5"}},
    {"TIP": "*", "SIFRA": "T20", "SIFOJ": "", "DATUM": {"$date": "2025-01-01"}, "KONTO_U1": "2709"},
    {"TIP": "P", "SIFRA": "T20", "SIFOJ": "  ", "DATUM": {"$date": "2024-01-01"}, "RBR": 2, "STOPA": 10,
     "KONTO_U1": "A", "KONTO_I1": "B", "KONTO_U2": "C2", "KONTO_I2": "D2", "KONTO_U3": "E", "KONTO_I3": "F"},
    {"TIP": "P", "SIFRA": "T20", "SIFOJ": "  ", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "STOPA": 10,
     "KONTO_U1": "X", "KONTO_I1": "Y", "KONTO_U2": "C2", "KONTO_I2": "D2", "KONTO_U3": "E", "KONTO_I3": "F"},
    {"TIP": "P", "SIFRA": "T20", "SIFOJ": "  ", "DATUM": {"$date": "2024-01-01"}, "RBR": 3, "STOPA": 0, "KONTO_U1": "Z"},
    {"TIP": "P", "SIFRA": "T20", "SIFOJ": "", "DATUM": {"$date": "2023-01-01"}, "RBR": 1, "STOPA": 20, "KONTO_U1": "OLD"},
    {"TIP": "*", "SIFRA": "T10", "SIFOJ": "01", "DATUM": {"$date": "2024-09-01"}},
    {"TIP": "*", "SIFRA": "T10", "SIFOJ": "", "DATUM": {"$date": "2020-01-01"}},
    {"TIP": "P", "SIFRA": "T10", "SIFOJ": "", "DATUM": {"$date": "2020-01-01"}, "RBR": 1, "STOPA": 10},
    {"TIP": "", "SIFRA": "T20", "SIFOJ": "", "KONTO_U1": "PLAIN"},
    {"TIP": " ", "SIFRA": "U10", "SIFOJ": "", "DATUM": "2024-01-01", "KONTO_U1": "2706", "KONTO_I1": "4706"},
    {"TIP": "", "SIFRA": "U10", "SIFOJ": "02", "DATUM": {"$date": "2023-01-01"}, "KONTO_U1": "2707", "KONTO_I1": "4707"},
    {"SIFRA": "U20", "KONTO_I1": "4700"},
    {"TIP": "", "SIFRA": "U30", "DATUM": "2024-06-01", "KONTO_I1": "4709"}]})";

std::unique_ptr<RobKontiranjeEngine> tariffEngine(const QString& tariff)
{
    auto e = std::make_unique<RobKontiranjeEngine>(tables(kTariffs), false);
    e->doc = document();
    // The second argument of fromInt is the number of decimals, so this is 0.25. Together with the
    // quantity 3 it gives the 0.75 expected later in INKP_T1.
    e->item = zuvNewRecord({{"TBR", tariff}, {"KOLICINA", 3}, {"NKP_1", ZuvNumber::fromInt(25, 2)}});
    return e;
}

} // namespace

// Without a date argument the document's own day is used, which passes over the 2025 header and
// takes the 2024 one. When no header is valid the result is an empty record, not a null one, so
// callers may ask for its size or look up a field at once.
TEST(TaxDistributionTest, ValidHeaderIsTheLatestNotAfterTheDocument)
{
    auto e = tariffEngine("T20");
    EXPECT_EQ(RobKontiranjeEngine::s(*e->tariffHeader("01")->find(u"KONTO_U1")), QStringLiteral("2701"));
    EXPECT_EQ(RobKontiranjeEngine::s(*e->tariffHeader("01", QDate(2023, 6, 1))->find(u"KONTO_U1")), QStringLiteral("2700"));
    EXPECT_EQ(e->tariffHeader("01", QDate(2022, 6, 1))->size(), 0);
    // A header of the warehouse that is not valid yet shuts out the headers for every warehouse.
    auto t10 = tariffEngine("T10");
    EXPECT_EQ(t10->tariffHeader("01")->size(), 0);
    EXPECT_EQ(RobKontiranjeEngine::s(*t10->tariffHeader("02")->find(u"DATUM")), QStringLiteral("2020-01-01"));
    // Rates are reached through the valid header, so without one there are none, although T10 has
    // a rate row for every warehouse.
    EXPECT_TRUE(t10->tariffRates("01").empty());
}

// A tariff with no dated headers has its accounts on its own row: the warehouse's before the one
// for every warehouse, never before the date it is valid from, typed or sent as text.
TEST(TaxDistributionTest, ATariffWithoutDatedHeadersTakesItsAccountsFromItsOwnRow)
{
    // U10 has a later row for every warehouse and an older one for warehouse 02; the warehouse row
    // still wins in 02, so warehouse counts before date. U20 has neither TIP, SIFOJ nor DATUM, and
    // absent fields count as blank. U30 starts after the document's day and gives nothing. T20 has
    // dated headers, so its own "PLAIN" row is passed over.
    const struct
    {
        const char* tariff;
        const char* warehouse;
        const char* konto; // KONTO_I1 of the header found, empty for none
    } cases[] = {{"U10", "01", "4706"}, {"U10", "02", "4707"}, {"U20", "01", "4700"}, {"U30", "01", ""}, {"T20", "01", "4701"}};
    for (const auto& c : cases) {
        auto e = tariffEngine(QString::fromLatin1(c.tariff));
        const ZuvRecord header = e->tariffHeader(QString::fromLatin1(c.warehouse));
        // find() gives a null pointer for a field the record does not have, which is the normal
        // outcome for U30 and its empty header.
        const ZuvValue* konto = header->find(u"KONTO_I1");
        EXPECT_EQ(konto ? RobKontiranjeEngine::s(*konto) : QString(), QString::fromLatin1(c.konto)) << c.tariff << " " << c.warehouse;
        // A tariff's own row brings accounts but no rates; among these cases only T20 has rate
        // rows.
        EXPECT_TRUE(e->tariffRates(QString::fromLatin1(c.warehouse)).empty() || QByteArray(c.tariff) == "T20");
    }
}

// X has RBR 1 although it stands after A in the table, and Z is dropped because its rate is zero.
// The order matters beyond display, since the first row takes the rounding difference.
TEST(TaxDistributionTest, RateRowsByOrderWithoutZeroRates)
{
    auto e = tariffEngine("T20");
    QStringList accounts;
    for (const ZuvRecord& r : e->tariffRates("01"))
        accounts << RobKontiranjeEngine::s(*r->find(u"KONTO_U1"));
    EXPECT_EQ(accounts, (QStringList{"X", "A"}));
}

// The last argument selects the pair of accounts that tells rows apart. For 1 the two rates differ
// in KONTO_U1 and KONTO_I1 and stay separate; for 2 both have rate 10 with C2 and D2, so they fall
// together into one row.
TEST(TaxDistributionTest, SameRateAndAccountsOfTheRateStandForOneRow)
{
    auto e = tariffEngine("T20");
    const auto first = e->taxDistribution(ZuvNumber::fromInt(1001, 2), "01", 1);
    ASSERT_EQ(first.size(), 2u);
    // 5.005 rounds to 5.01 twice: the first row gives the cent back.
    EXPECT_EQ(RobKontiranjeEngine::s(*first[0]->find(u"AMOUNT")), QStringLiteral("5"));
    EXPECT_EQ(RobKontiranjeEngine::s(*first[1]->find(u"AMOUNT")), QStringLiteral("5.01"));
    const auto second = e->taxDistribution(ZuvNumber::fromInt(1001, 2), "01", 2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(RobKontiranjeEngine::s(*second[0]->find(u"AMOUNT")), QStringLiteral("10.01"));
    // A merged row keeps the remaining fields of the first row that went into it, here the one
    // with RBR 1.
    EXPECT_EQ(RobKontiranjeEngine::s(*second[0]->find(u"KONTO_U1")), QStringLiteral("X"));
    EXPECT_EQ(value(*e, "KN_TBR1"), QStringLiteral("2701"));
    EXPECT_EQ(value(*e, "KN_TBR2"), QStringLiteral("4701"));
    EXPECT_EQ(value(*e, "NKP_T1"), QStringLiteral("1.5"));
    EXPECT_EQ(value(*e, "NKP_T2"), QStringLiteral("0"));
    EXPECT_EQ(value(*e, "INKP_T1"), QStringLiteral("0.75"));
}

// An unknown tariff must return before the division into shares, because an empty set of rates
// also adds up to zero and would raise the error for a zero sum.
TEST(TaxDistributionTest, TariffWithoutRateRowsDistributesNothing)
{
    auto e = tariffEngine("NEMA");
    EXPECT_TRUE(e->taxDistribution(ZuvNumber::fromInt(10), "01", 1).empty());
}

TEST(TaxDistributionTest, ItemListsAndDocumentTotalsThroughTheCalculation)
{
    QJsonObject t = withDefinition(tables(kTariffs), {}, options({{13, '1'}}));
    // The tariffs and the tax formula come from two separate JSON constants, so the formula table
    // is copied over. Without it there would be no formula to compute I_POREZ from the base.
    t.insert("S_PO", tables(kTaxFormula).value("S_PO"));
    RobKontiranjeEngine e(t, false);
    e.doc = document();
    e.item = record(R"({"KOLICINA": 1, "CENA": {"$number": "10.05"}, "POREZ": 20, "TBR": "T20"})");
    e.calculate();
    // 20 % of 10.05 is 2.01. Half of it, 1.005, rounds to 1.01 twice, and the first row gives the
    // extra cent back, hence 1 and 1.01 in the list.
    EXPECT_EQ(value(e, "I_POREZ"), QStringLiteral("2.01"));
    EXPECT_EQ(list(e, "I_APOREZ"), (QStringList{"1", "1.01"}));
    // An entry is the rate in six characters with two decimals, followed by the accounts without
    // separators. These strings are the keys for matching rows, so their width and order must not
    // change. The list for the second tax uses only the accounts C2 and D2, which leaves one key
    // for both rates.
    EXPECT_EQ(list(e, "I_ASTOPE"), (QStringList{" 10.00XYC2D2EF", " 10.00ABC2D2EF"}));
    EXPECT_EQ(list(e, "I_ASTOPE2"), list(e, "I_ASTOPE"));
    EXPECT_EQ(list(e, "I_A2STOPE"), QStringList{" 10.00C2D2"});
    EXPECT_EQ(list(e, "I_A2POREZ"), QStringList{"0"});

    e.item = record(R"({"KOLICINA": 2, "CENA": 10, "POREZ": 20, "TBR": "T20"})");
    e.calculate();
    EXPECT_EQ(list(e, "I_APOREZ"), (QStringList{"2", "2"}));
    // Totals are added key by key: 1 + 2 and 1.01 + 2. The rounding stays with the item it arose
    // in and is not worked out again on the total.
    EXPECT_EQ(list(e, "T_APOREZ"), (QStringList{"3", "3.01"}));
    EXPECT_EQ(list(e, "T_ASTOPE"), (QStringList{" 10.00XYC2D2EF", " 10.00ABC2D2EF"}));

    // A tariff without rows: item lists empty, totals as they were.
    e.item = record(R"({"KOLICINA": 1, "CENA": 10, "POREZ": 20, "TBR": "NEMA"})");
    e.calculate();
    EXPECT_TRUE(list(e, "I_APOREZ").isEmpty());
    EXPECT_EQ(list(e, "T_APOREZ"), (QStringList{"3", "3.01"}));
}

TEST(TaxDistributionTest, LegacyTaxFunctions)
{
    QJsonObject t = tables(kTariffs);
    t.insert("S_PP", QJsonArray{QJsonObject{{"SIFRA", "P001"}, {"PDV", "D"}}});
    RobKontiranjeEngine e(t, false);
    e.doc = document();
    e.item = zuvNewRecord({{"TBR", QStringLiteral("T20")}});
    // Evaluates the text the way a formula would, so omitted arguments and the conversion of dates
    // and logical values are covered along with the functions.
    auto eval = [&](const char* text) { return RobKontiranjeEngine::s(e.rt().expression(QString::fromLatin1(text))); };
    // With .T. in third place the function returns the sum of the rates, 10 + 10, and not the
    // amount. The 100 is still distributed and published as 50 and 50.
    EXPECT_EQ(eval("RACUN_PTBR(100, , .T.)"), QStringLiteral("20"));
    EXPECT_EQ(list(e, "I_APOREZ"), (QStringList{"50", "50"}));
    EXPECT_EQ(value(e, "L_PDV"), QStringLiteral(".T.")); // DEF_MAG(4) "P" by default: the partner's VAT flag
    EXPECT_EQ(eval("RACUN_PTBR(100)"), QStringLiteral("100"));
    EXPECT_EQ(eval("RACUN_PTBR(100, 'P002', .F., '01', CTOD('01.01.2023'), .F.)"), QStringLiteral("100"));
    EXPECT_EQ(list(e, "I_APOREZ"), QStringList{"100"}); // the 2023 tariff: one row of 20
    EXPECT_EQ(value(e, "L_PDV"), QStringLiteral(".F."));
    // P002 has no row in S_PP, so the VAT flag must come out as .F. and not stay as some earlier
    // partner left it.
    EXPECT_EQ(eval("RACUN_2PTBR(100, 'P002')"), QStringLiteral("100"));
    EXPECT_EQ(value(e, "L_PDV"), QStringLiteral(".F."));

    // The tariff given in fifth place counts for this computation only.
    EXPECT_EQ(eval("RACUN_3PTBR(100, , .F., '01', 'NEMA')"), QStringLiteral("0"));
    // The engine puts the tariff on the item only while it computes, so the item's own tariff must
    // be back afterwards, also when the given tariff had no rows.
    EXPECT_EQ(RobKontiranjeEngine::s(*e.item->find(u"TBR")), QStringLiteral("T20"));
    // T10 works for warehouse 02 through the header for every warehouse. In 01 its own header, not
    // valid yet, would leave no rates.
    EXPECT_EQ(eval("RACUN_3PTBR(100, , .T., '02', 'T10')"), QStringLiteral("10"));
    EXPECT_EQ(RobKontiranjeEngine::s(*e.item->find(u"TBR")), QStringLiteral("T20"));
}

// ---- cost components

namespace {

std::unique_ptr<RobKontiranjeEngine> costEngine(const char* costRows, QChar costEntry = u'D')
{
    // The rows are spliced in as the text of the UNOS_Z array, so costRows must be a complete JSON
    // array. The joined bytes live until the end of this statement, which is long enough for
    // tables() to read them.
    QJsonObject t = tables((QByteArray(R"({"UNOS_Z": )") + costRows + "}").constData());
    // Position 9 of TEL holds the cost entry mode. 'D' brings the costs into the price, 'F'
    // computes them but leaves the price alone, and 'N' switches the components off.
    return std::make_unique<RobKontiranjeEngine>(withDefinition(t, {}, options({{9, char(costEntry.unicode())}})), false);
}

// The document is made anew but always as U 01/1, which the cost rows must repeat in VRSTA, SIFOJ
// and BROJ; their RBR must match the item's. Totals held by the engine survive the call.
void calculateItem(RobKontiranjeEngine& e, const char* item)
{
    e.doc = document();
    e.item = record(item);
    e.calculate();
}

} // namespace

// The rows for document 2 and for item 2 must not be counted; their 999 would stand out. The
// matching ones are taken by PRBR, so 33.33 comes first. They add up to 99.99 against the item's
// 100, and the missing 0.01 goes on the first component.
TEST(CostComponentsTest, DependentCostsAddUpExactlyOnTheFirstComponent)
{
    auto e = costEngine(R"([
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 2, "ZTROS": {"$number": "66.66"}, "TIP_TRO": "T",
         "KONTO_T": "5011", "BRDOK": "R-2"},
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 1, "ZTROS": {"$number": "33.33"}, "TIP_TRO": "T",
         "KONTO_T": "5010", "SUBANAL": "P9", "BRDOK": "R-1", "KONTO_P": "2700", "CENA": 20, "TIP_CEN": "%"},
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "2", "RBR": 1, "PRBR": 1, "ZTROS": 999, "TIP_TRO": "T"},
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 2, "PRBR": 1, "ZTROS": 999, "TIP_TRO": "T"}])");
    calculateItem(*e, R"({"RBR": 1, "KOLICINA": 1, "CENA": 1000, "ZTROS": 100, "TIP_TRO": "T"})");
    EXPECT_EQ(list(*e, "I_AZTROS"), (QStringList{"33.34", "66.66"}));
    EXPECT_EQ(list(*e, "I_AZTROSP"), (QStringList{"0.2", "0"}));
    // The key is made of KONTO_T, SUBANAL, BRDOK and KONTO_P in a row, with absent parts left out.
    // Components with equal keys would be combined.
    EXPECT_EQ(list(*e, "I_AKZTROS"), (QStringList{"5010P9R-12700", "5011R-2"}));
    EXPECT_EQ(value(*e, "I_POREZZ"), QStringLiteral("0.2"));
    EXPECT_TRUE(list(*e, "I_AOTROS").isEmpty());
    EXPECT_EQ(value(*e, "I_OTROS"), QStringLiteral("0"));
    EXPECT_EQ(value(*e, "I_CENA"), QStringLiteral("1100"));

    // The document totals grow with the next item of the same costs.
    calculateItem(*e, R"({"RBR": 1, "KOLICINA": 1, "CENA": 1000, "ZTROS": 100, "TIP_TRO": "T"})");
    EXPECT_EQ(list(*e, "I_AZTROS"), (QStringList{"33.34", "66.66"}));
    EXPECT_EQ(list(*e, "T_AZTROS"), (QStringList{"66.68", "133.32"}));
    EXPECT_EQ(value(*e, "T_POREZZ"), QStringLiteral("0.4"));
}

// LKP_1 marks a cost as separate from the dependent ones, whether it is stored as true or as "D".
// Such costs are not matched against the item's ZTROS: the sum stays 21 although the item says 10,
// and with no dependent rows that 10 yields no component.
TEST(CostComponentsTest, OtherCostsAreSummedWithoutAdjustment)
{
    auto e = costEngine(R"([
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 1, "ZTROS": 2, "TIP_TRO": "", "LKP_1": true,
         "KONTO_T": "5120", "CENA": 10, "TIP_CEN": "%"},
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 2, "ZTROS": 5, "TIP_TRO": "%", "LKP_1": "D",
         "KONTO_T": "5121"}])");
    calculateItem(*e, R"({"RBR": 1, "KOLICINA": 3, "CENA": 100, "ZTROS": 10, "TIP_TRO": "T"})");
    // Per unit 2 x 3; 5 % of the value before dependent costs (300); the tax 10 % of 6.
    EXPECT_EQ(list(*e, "I_AOTROS"), (QStringList{"6", "15"}));
    EXPECT_EQ(list(*e, "I_AOTROSP"), (QStringList{"0.6", "0"}));
    EXPECT_EQ(value(*e, "I_OTROS"), QStringLiteral("21"));
    // The other costs per unit: 21 divided by the quantity of 3.
    EXPECT_EQ(value(*e, "J_OTROS"), QStringLiteral("7"));
    EXPECT_TRUE(list(*e, "I_AZTROS").isEmpty());
    EXPECT_EQ(value(*e, "I_POREZZ"), QStringLiteral("0"));
    EXPECT_EQ(value(*e, "I_POREZO"), QStringLiteral("0.6"));
}

// Both rows have the same account and no other key part, so they become one entry. Costs and taxes
// are added separately, 20 + 30 and 4 + 6.
TEST(CostComponentsTest, RowsOfTheSameCostMerge)
{
    auto e = costEngine(R"([
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 1, "ZTROS": 20, "TIP_TRO": "T", "KONTO_T": "5010",
         "CENA": 4, "TIP_CEN": "T"},
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 2, "ZTROS": 30, "TIP_TRO": "T", "KONTO_T": "5010",
         "CENA": 6, "TIP_CEN": "T"}])");
    calculateItem(*e, R"({"RBR": 1, "KOLICINA": 1, "CENA": 100, "ZTROS": 50, "TIP_TRO": "T"})");
    EXPECT_EQ(list(*e, "I_AZTROS"), QStringList{"50"});
    EXPECT_EQ(list(*e, "I_AZTROSP"), QStringList{"10"});
}

// For a cost entered as a total, a tax of 20 % comes out as 0.2 whatever the amount: 50 here and
// 33.33 in the earlier test give the same figure. A cost entered per unit is taxed on its value
// instead, as with 10 % of 6 giving 0.6.
TEST(CostComponentsTest, PercentTaxOfAnAmountIsHundredthsOfTheRate)
{
    auto e = costEngine(R"([
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 1, "ZTROS": 50, "TIP_TRO": "T", "CENA": 20, "TIP_CEN": "%"}])");
    calculateItem(*e, R"({"RBR": 1, "KOLICINA": 1, "CENA": 100, "ZTROS": 50, "TIP_TRO": "T"})");
    EXPECT_EQ(list(*e, "I_AZTROS"), QStringList{"50"});
    EXPECT_EQ(list(*e, "I_AZTROSP"), QStringList{"0.2"});
}

// The rows add up to 10 while the item says 11, so the first one gets the extra 1. With equal PRBR
// the first is the first in the table, B, and not the first by account.
TEST(CostComponentsTest, EqualOrderKeepsTableOrderForTheDifference)
{
    auto e = costEngine(R"([
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 1, "ZTROS": 5, "TIP_TRO": "T", "KONTO_T": "B"},
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 1, "ZTROS": 5, "TIP_TRO": "T", "KONTO_T": "A"}])");
    calculateItem(*e, R"({"RBR": 1, "KOLICINA": 1, "CENA": 100, "ZTROS": 11, "TIP_TRO": "T"})");
    EXPECT_EQ(list(*e, "I_AKZTROS"), (QStringList{"B", "A"}));
    EXPECT_EQ(list(*e, "I_AZTROS"), (QStringList{"6", "5"}));
}

// Entry mode 'F' keeps the components available for posting but leaves I_CENA at 100; with 'D' the
// 10 would be added to it.
TEST(CostComponentsTest, FinancialCostsAreBuiltButStayOutOfThePrice)
{
    auto e = costEngine(R"([
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 1, "ZTROS": 10, "TIP_TRO": "T"}])",
                        u'F');
    calculateItem(*e, R"({"RBR": 1, "KOLICINA": 1, "CENA": 100, "ZTROS": 10, "TIP_TRO": "T"})");
    EXPECT_EQ(list(*e, "I_AZTROS"), QStringList{"10"});
    EXPECT_EQ(value(*e, "I_CENA"), QStringLiteral("100"));
}

// Without component rows the item's own ZTROS does not create a component. In the second half the
// row would count as another cost of 10, so the empty list can only come from the mode 'N'.
TEST(CostComponentsTest, NoComponentsWithoutRowsOrWithoutCostEntry)
{
    auto e = costEngine("[]");
    calculateItem(*e, R"({"RBR": 1, "KOLICINA": 1, "CENA": 100, "ZTROS": 10, "TIP_TRO": "T"})");
    EXPECT_TRUE(list(*e, "I_AZTROS").isEmpty());
    EXPECT_EQ(value(*e, "I_OTROS"), QStringLiteral("0"));

    auto off = costEngine(R"([
        {"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "PRBR": 1, "ZTROS": 10, "TIP_TRO": "T", "LKP_1": true}])",
                          u'N');
    calculateItem(*off, R"({"RBR": 1, "KOLICINA": 1, "CENA": 100})");
    EXPECT_TRUE(list(*off, "I_AOTROS").isEmpty());
    EXPECT_EQ(value(*off, "I_OTROS"), QStringLiteral("0"));
}

TEST(CostComponentsTest, RacunRecalculatesTheCurrentItemFromAProgram)
{
    RobKontiranjeEngine::Options options;
    // The program is stored under a folder but started by its bare name below. Sources are part of
    // the options, so they have to be filled in before the engine is constructed.
    options.sources = {{"APL/PREKALK.CMD", "RACUN()\nRETURN I_CENA\n"}};
    RobKontiranjeEngine e(tables("{}"), false, options);
    e.doc = document();
    e.item = record(R"({"KOLICINA": 2, "CENA": 10})");
    // Nothing has been calculated before the run, so I_CENA can only come from RACUN() working on
    // the current item: 2 x 10, compared as 20.00.
    EXPECT_EQ(e.rt().run(QStringLiteral("PREKALK.CMD")), ZuvValue(ZuvNumber::fromInt(2000, 2)));
}

TEST(TaxDistributionTest, ReplacedTablesAreReadAfresh)
{
    auto e = tariffEngine("T20");
    // Reading the rates before the table is replaced is essential to the test: anything the engine
    // keeps from the old rows would then show up after the change.
    ASSERT_EQ(e->tariffRates("01").size(), 2u);
    e->data().setTable("S_TBR", {});
    EXPECT_TRUE(e->tariffRates("01").empty());
    EXPECT_EQ(e->tariffHeader("01")->size(), 0);
}

// For headers of equal date the first in the table is used, unlike tax formulas of equal order,
// where the later one decides. The rates keep their table order too, so B comes before A.
TEST(TaxDistributionTest, RateRowsOfEqualOrderAndHeadersOfEqualDateKeepTableOrder)
{
    RobKontiranjeEngine e(tables(R"({"S_TBR": [
        {"TIP": "*", "SIFRA": "T", "SIFOJ": "", "DATUM": {"$date": "2024-01-01"}, "KONTO_U1": "first"},
        {"TIP": "*", "SIFRA": "T", "SIFOJ": "", "DATUM": {"$date": "2024-01-01"}, "KONTO_U1": "second"},
        {"TIP": "P", "SIFRA": "T", "SIFOJ": "", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "STOPA": 10, "KONTO_U1": "B"},
        {"TIP": "P", "SIFRA": "T", "SIFOJ": "", "DATUM": {"$date": "2024-01-01"}, "RBR": 1, "STOPA": 10, "KONTO_U1": "A"}]})"),
                          false);
    e.doc = document();
    e.item = zuvNewRecord({{"TBR", QStringLiteral("T")}});
    EXPECT_EQ(RobKontiranjeEngine::s(*e.tariffHeader("01")->find(u"KONTO_U1")), QStringLiteral("first"));
    // The first row in the table takes the rounding difference, on every run.
    const auto rows = e.taxDistribution(ZuvNumber::fromInt(1, 2), "01", 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(RobKontiranjeEngine::s(*rows[0]->find(u"KONTO_U1")), QStringLiteral("B"));
    // Half of 0.01 rounds up to 0.01 for both rows, one cent too many, and the first row gives it
    // back and ends at zero. It still stays in the result.
    EXPECT_EQ(RobKontiranjeEngine::s(*rows[0]->find(u"AMOUNT")), QStringLiteral("0"));
    EXPECT_EQ(RobKontiranjeEngine::s(*rows[1]->find(u"AMOUNT")), QStringLiteral("0.01"));
}

TEST(TaxDistributionTest, DocumentTotalsStartAgainWhenTheRunEmptiesThem)
{
    QJsonObject t = withDefinition(tables(kTariffs), {}, options({{13, '1'}}));
    t.insert("S_PO", tables(kTaxFormula).value("S_PO"));
    RobKontiranjeEngine e(t, false);
    e.doc = document();
    e.item = record(R"({"KOLICINA": 1, "CENA": 10, "POREZ": 20, "TBR": "T20"})");
    e.calculate();
    e.calculate();
    EXPECT_EQ(list(e, "T_APOREZ"), (QStringList{"2", "2"}));
    // The engine does not clear the totals when it calculates another item; whoever moves on to a
    // new document has to do it. Otherwise the new document would start from 2 and 2.
    e.taxTotals.clear(); // a new document
    e.calculate();
    EXPECT_EQ(list(e, "T_APOREZ"), (QStringList{"1", "1"}));
    ASSERT_EQ(e.taxTotals[1].size(), 2u);
    // Target and source are the same list here, so the merge must cope with reading rows it is
    // changing. It turns 1 into 2 for both rows, and the next calculation adds 1 to that. The
    // published T_ lists are therefore built from taxTotals and not from their own previous
    // contents.
    RobKontiranjeEngine::mergeTax(e.taxTotals[1], e.taxTotals[1], 1); // a merge from outside doubles them
    e.calculate();
    EXPECT_EQ(list(e, "T_APOREZ"), (QStringList{"3", "3"}));
}

// A tariff kept by dates, as the preparation hands it out: the date valid on the document's day
// gives the accounts and the rate items, before the tariff's own row with its older accounts.
TEST(TaxDistributionTest, TheDateValidOnTheDocumentsDayGivesTheTariffsAccounts)
{
    const QJsonObject t = tables(R"({"S_TBR": [
        {"TIP": " ", "SIFRA": "2", "SIFOJ": "", "DATUM": "2025-01-01", "KONTO_U1": "2700", "KONTO_I1": "4700"},
        {"TIP": "*", "SIFRA": "2", "SIFOJ": "", "DATUM": {"$date": "2026-01-01"}, "STOPA": {"$number": "10.00"},
         "KONTO_U1": "2706", "KONTO_I1": "4706"},
        {"TIP": "P", "SIFRA": "2", "SIFOJ": "", "DATUM": {"$date": "2026-01-01"}, "RBR": {"$number": "1"},
         "STOPA": {"$number": "10.00"}, "KONTO_U1": "2706", "KONTO_I1": "4706"},
        {"TIP": "*", "SIFRA": "2", "SIFOJ": "", "DATUM": {"$date": "2026-07-01"}, "STOPA": {"$number": "10.00"},
         "KONTO_U1": "2716", "KONTO_I1": "4716"},
        {"TIP": "P", "SIFRA": "2", "SIFOJ": "", "DATUM": {"$date": "2026-07-01"}, "RBR": {"$number": "1"},
         "STOPA": {"$number": "10.00"}, "KONTO_U1": "2716", "KONTO_I1": "4716"}]})");
    // The first two days sit on either side of the change: on the last day of June the January
    // header still applies, and on the first of July the new one already does. A comparison that
    // left out the starting day would fail on the second case.
    const struct
    {
        QDate day;
        const char* output; // the header's output account and its rate item's
    } cases[] = {{QDate(2026, 6, 30), "4706"}, {QDate(2026, 7, 1), "4716"}, {QDate(2026, 11, 20), "4716"}};
    for (const auto& c : cases) {
        RobKontiranjeEngine e(t, false);
        e.doc = document();
        // The helper always creates a document dated in 2024, before any of these headers, so the
        // date is overwritten before the first lookup.
        e.doc->set(QStringLiteral("DATUM"), c.day);
        e.item = zuvNewRecord({{"TBR", QStringLiteral("2")}, {"KOLICINA", 1}});
        const auto rows = e.taxDistribution(ZuvNumber::fromInt(1000, 2), "01", 1);
        ASSERT_EQ(rows.size(), 1u) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(RobKontiranjeEngine::s(*rows[0]->find(u"KONTO_I1")), QLatin1String(c.output));
        // The difference is tested for zero so that 10 and 10.00 count as equal; the number of
        // decimals is not the point here.
        EXPECT_TRUE((RobKontiranjeEngine::n(*rows[0]->find(u"AMOUNT")) - ZuvNumber::fromInt(10)).isZero());
        // This account comes from the header and the one above from the rate row. Checking both
        // makes sure they belong to the same date.
        EXPECT_EQ(value(e, "KN_TBR2"), QLatin1String(c.output));
    }
    // Before its first date the tariff has no valid date: its own row does not stand in.
    RobKontiranjeEngine e(t, false);
    e.doc = document();
    e.doc->set(QStringLiteral("DATUM"), QDate(2025, 12, 31));
    e.item = zuvNewRecord({{"TBR", QStringLiteral("2")}});
    // The tariff's own row has been valid since the start of 2025, yet the result is empty: as
    // soon as a tariff has dated headers, they alone decide, even on a day when none of them is
    // valid yet.
    EXPECT_EQ(e.tariffHeader("01")->size(), 0);
}
