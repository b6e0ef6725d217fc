// The item rules that hold without a screen: code lists of the columns, the detail form, the
// number parser and where the open-items list positions itself.

#include "finance/fin_ai_assistant_dialog.h"
#include "finance/fin_item_rules.h"
#include "finance/fin_sef_document_dialog.h"
#include "finance/fin_open_items_dialog.h"
#include "platform/app_error.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace zuv;

namespace {

// Each row holds BRDOK alone, so an expected index in the cases below is simply the position in
// the list given.
QList<QJsonObject> documents(std::initializer_list<const char*> numbers)
{
    QList<QJsonObject> rows;
    for (const char* n : numbers)
        rows.append(QJsonObject{{"BRDOK", QString::fromUtf8(n)}});
    return rows;
}

// The cases fix the order of the rules: the same number, then the same comparison form, then the
// smallest edit distance within a limit that grows with the length. 12345 against 12354 costs 2,
// as two swapped digits count as two replacements, while 12346 costs 1 and is taken. ABCDEFGHIJK
// and ABCDEFGHXYZ differ in three letters, just what eleven characters allow. A blank text reduces
// to nothing and positions nowhere.
TEST(FinItemRules, OpenItemPositionsOnTheSameOrTheClosestNumber)
{
    const struct
    {
        const char* typed;
        std::initializer_list<const char*> rows;
        int expected;
    } cases[] = {
        {"UR-12/24", {"IF-1", "UR1224"}, 1},          // the same comparison form
        {"12345", {"12354", "12346"}, 1},             // distance 1 allowed for five characters
        {"12345", {"12354"}, -1},                     // distance 2 is not
        {"123", {"456", "129"}, 1},                   //
        {"12", {"19"}, 0},                            // the limit is never below 1
        {"ABCDEFGHIJK", {"ABCDEFGHXYZ"}, 0},          // eleven characters allow 3
        {"7", {"7", "7"}, 0},                         // the first exact one
        {"", {"1"}, -1},
        {"   ", {"1"}, -1},
    };
    // The typed text goes to the failure message, since the line number is the same for all cases.
    for (const auto& c : cases)
        EXPECT_EQ(finOpenItemIndex(documents(c.rows), QString::fromUtf8(c.typed)), c.expected) << c.typed;
    // One letter against 256 is 255 insertions apart, so a long text of the same letter must not
    // count as similar.
    EXPECT_EQ(finOpenItemIndex(documents({"A"}), QString(256, u'A')), -1);
    // The hyphen, slash and blank drop out, small letters are raised, and Š and Đ stay as letters
    // of their own.
    EXPECT_EQ(finComparisonForm(QStringLiteral("ur-12/24 šđ")), QStringLiteral("UR1224ŠĐ"));
    // Three single edits: k to s, e to i, and a g added at the end.
    EXPECT_EQ(finDistance(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
}

// The results are compared as texts, so the number of decimals matters too: 1.234,50 keeps its
// last zero, and an empty text gives 0, not 0.00.
TEST(FinItemRules, NumbersReadInEitherNotationAndFailWithTheirField)
{
    EXPECT_EQ(finParseNumber(QStringLiteral("DUG"), QStringLiteral("1.234,50")), QStringLiteral("1234.50"));
    EXPECT_EQ(finParseNumber(QStringLiteral("DUG"), QStringLiteral("1 234.50")), QStringLiteral("1234.50"));
    EXPECT_EQ(finParseNumber(QStringLiteral("DUG"), QStringLiteral("")), QStringLiteral("0"));
    EXPECT_EQ(finParseNumber(QStringLiteral("DUG"), QStringLiteral("-20,5")), QStringLiteral("-20.5"));
    // Caught by hand, not with EXPECT_THROW, because the message has to name the field and repeat
    // the typed text; FAIL is reached only when nothing was thrown.
    try {
        finParseNumber(QStringLiteral("OSN_POR"), QStringLiteral("12a"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Neispravan broj u polju OSN_POR: 12a"));
    }
    EXPECT_EQ(finAmountText(QStringLiteral("1234.5")), QStringLiteral("1.234,50"));
    EXPECT_EQ(finAmountText(QStringLiteral("-1234567.891")), QStringLiteral("-1.234.567,89"));
    EXPECT_EQ(finAmountText(QVariant()), QStringLiteral("0,00"));
}

// KONTO with the lookup partneri gives partneri, so a lookup text goes before what the key alone
// would say. XY is found only through its lookup, Konto, and VK with an empty lookup has no list
// at all.
TEST(FinItemRules, ColumnsFindTheirCodeListsInRuleOrder)
{
    const struct
    {
        const char* key;
        const char* lookup;
        std::optional<QString> entity;
    } cases[] = {{"OBJ", "", QStringLiteral("objekti")},    {"SIF_2", "", QStringLiteral("sif_2")},
                 {"SUBANAL", "", QStringLiteral("partneri")}, {"KONTO", "partneri", QStringLiteral("partneri")},
                 {"XY", "Konto", QStringLiteral("konta")},     {"SIFOJ", "", QStringLiteral("magacini")},
                 {"STBR", "", QStringLiteral("tarife")},       {"VK", "", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(finSifarnikEntity(QLatin1StringView(c.key), QLatin1StringView(c.lookup)), c.entity) << c.key;
    EXPECT_EQ(finSifarnikTable(QStringLiteral("konta")), QStringLiteral("s_kp"));
    EXPECT_EQ(finSifarnikTitle(QStringLiteral("partneri"), {}), QStringLiteral("Poslovni partneri"));
    // The label is looked up by the column key SIF_1, though the entity is written sif_1.
    EXPECT_EQ(finSifarnikTitle(QStringLiteral("sif_1"), {{"SIF_1", "Projekti"}}), QStringLiteral("Projekti"));
}

// A label of blanks counts as none, so SIF_2 stays out. The order is checked too: OBJ and BRDOK2
// go in before DATPL, SIF_1 after it.
TEST(FinItemRules, TheDetailFormHoldsTheObjectAndTheLabelledCodesOnlyWhenSet)
{
    EXPECT_EQ(finDetailFields({}, false), QStringList({"POPDV_STAV", "OSN_POR", "OSN_PORP", "NE_U_PDV", "DATPRIJ", "DATPL"}));
    EXPECT_EQ(finDetailFields({{"SIF_1", "Projekti"}, {"SIF_2", "  "}, {"BRDOK2", "Ugovor"}}, true),
              QStringList({"POPDV_STAV", "OSN_POR", "OSN_PORP", "NE_U_PDV", "DATPRIJ", "OBJ", "BRDOK2", "DATPL", "SIF_1"}));
}

// Number 0 and an empty text both count as no amount, so both sides are filled, DUG first and POT
// second. One amount already entered, here 500, is enough to leave both alone, and a text that is
// no number throws.
TEST(FinItemRules, ChoosingAnOpenItemFillsTheAmountsOnlyOfAnItemWithoutThem)
{
    const QJsonObject open{{"BRDOK", "UR-12/24"}, {"CLOSE_DUG", "0"}, {"CLOSE_POT", "1500.00"}};
    const ZuvLookupSelection empty = finOpenItemChoice(QJsonObject{{"DUG", 0}, {"POT", ""}}, open);
    EXPECT_EQ(empty.value.toString(), QStringLiteral("UR-12/24"));
    ASSERT_EQ(empty.updates.size(), 2);
    EXPECT_EQ(empty.updates[1].second.toString(), QStringLiteral("1500.00"));
    EXPECT_TRUE(finOpenItemChoice(QJsonObject{{"DUG", "500"}, {"POT", 0}}, open).updates.isEmpty());
    EXPECT_THROW(finOpenItemChoice(QJsonObject{{"DUG", "x"}}, open), AppError);
}

// DOCUMENTNUMBER shows that known keys are found in any letter case. An unknown key is split
// before a capital that follows a small letter, so ABc, with its two leading capitals, stays
// whole.
TEST(FinItemRules, IndividualVatRecordKeysHaveTheirLabels)
{
    EXPECT_EQ(finPeLabel(QStringLiteral("taxBase10")), QStringLiteral("Osnovica po posebnoj stopi"));
    EXPECT_EQ(finPeLabel(QStringLiteral("DOCUMENTNUMBER")), QStringLiteral("Broj dokumenta"));
    EXPECT_EQ(finPeLabel(QStringLiteral("vatExemptionReason")), QStringLiteral("vat Exemption Reason"));
    EXPECT_EQ(finPeLabel(QStringLiteral("ABc")), QStringLiteral("ABc"));
}

// The rows are chosen so that text order would give another result: as texts the balances run 100,
// 20.00, 3, as numbers 3, 20, 100. BRDOK does sort as text, and the dates mix both written forms,
// with 2025-12-31 the earliest.
TEST(FinItemRules, OpenItemsSortAmountsAsNumbersAndDatesAsDates)
{
    QList<QJsonObject> rows{QJsonObject{{"BRDOK", "100"}, {"SALDO", "100"}, {"DATUM", "02.01.2026"}},
                            QJsonObject{{"BRDOK", "20"}, {"SALDO", "20.00"}, {"DATUM", "2025-12-31"}},
                            QJsonObject{{"BRDOK", "3"}, {"SALDO", 3}, {"DATUM", "10.01.2026"}}};
    // Rows are captured by reference, so each call reads the order left by the latest sort.
    const auto order = [&rows] {
        QStringList out;
        for (const QJsonObject& r : rows)
            out << r.value(u"BRDOK").toString();
        return out;
    };
    finSortOpenItems(rows, QStringLiteral("SALDO"), true);
    EXPECT_EQ(order(), QStringList({"3", "20", "100"}));
    finSortOpenItems(rows, QStringLiteral("BRDOK"), true);
    EXPECT_EQ(order(), QStringList({"100", "20", "3"}));
    finSortOpenItems(rows, QStringLiteral("DATUM"), true);
    EXPECT_EQ(order(), QStringList({"20", "100", "3"}));
    finSortOpenItems(rows, QStringLiteral("DATUM"), false);
    EXPECT_EQ(order(), QStringList({"3", "100", "20"}));
}

// A version 4 UUID has the digit 4 at index 14, and at index 19 one of 8, 9, a or b, because the
// two top bits there are fixed to 10. The 200 ids must also differ from each other.
TEST(FinItemRules, RequestIdsAreVersionFourUuids)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = finUuid();
        ASSERT_EQ(id.size(), 36);
        EXPECT_EQ(id[8], u'-');
        EXPECT_EQ(id[13], u'-');
        EXPECT_EQ(id[18], u'-');
        EXPECT_EQ(id[23], u'-');
        EXPECT_EQ(id[14], u'4');
        EXPECT_TRUE(QStringLiteral("89ab").contains(id[19])) << id.toStdString();
        EXPECT_EQ(id, id.toLower());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

} // namespace
