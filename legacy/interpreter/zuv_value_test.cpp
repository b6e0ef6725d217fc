/*
 * Pins down how legacy values behave: truth, emptiness, type letters, coercion errors, equality,
 * display and conversion from host values. The later tests turn to records, which either keep
 * their own name and value pairs or share a shape, a list of names held once for several rows.
 * Such a row must answer like a plain record, and a change to its names must bring it back to
 * pairs of its own without touching its neighbours. Layout numbers are checked for that second
 * state, and the last test compares two ways of filling an area's rows. Each test builds its own
 * values, so their order does not matter.
 */
#include "legacy/interpreter/zuv_value.h"

#include "legacy/interpreter/zuv_area.h"
#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zuv;

namespace {

// Parses the number from its decimal text, so 0.1 or 1.50 enters as written and never passes
// through a binary double.
ZuvValue num(const char* text)
{
    return ZuvValue(ZuvNumber::parse(QString::fromLatin1(text)));
}

TEST(ZuvValueTest, TruthFollowsKinds)
{
    EXPECT_FALSE(zuvTruth(ZuvValue()));
    // The empty date is a kind of its own, apart from null, yet both count as false.
    EXPECT_FALSE(zuvTruth(ZuvValue(kZuvEmptyDate)));
    EXPECT_FALSE(zuvTruth(ZuvValue(false)));
    EXPECT_FALSE(zuvTruth(num("0.000")));
    EXPECT_FALSE(zuvTruth(ZuvValue(QString())));
    EXPECT_FALSE(zuvTruth(ZuvValue(zuvNewArray())));
    // Only text of length zero is false; two blanks are already true, although zuvEmpty, tested
    // below, calls blank text empty.
    EXPECT_TRUE(zuvTruth(ZuvValue(u"  ")));
    EXPECT_TRUE(zuvTruth(ZuvValue(QDate(1900, 1, 1))));
    // A record without fields is true, while the array without items above is false, so the two
    // containers cannot share one rule.
    EXPECT_TRUE(zuvTruth(ZuvValue(zuvNewRecord())));
}

TEST(ZuvValueTest, BlankTextIsTrueButEmpty)
{
    EXPECT_TRUE(zuvEmpty(ZuvValue(u" \t\n")));
    EXPECT_FALSE(zuvEmpty(ZuvValue(u" x")));
    EXPECT_TRUE(zuvEmpty(ZuvValue(zuvNewArray())));
}

TEST(ZuvValueTest, TypeLetters)
{
    EXPECT_EQ(zuvType(ZuvValue()), "U");
    EXPECT_EQ(zuvType(ZuvValue(true)), "L");
    EXPECT_EQ(zuvType(num("1")), "N");
    EXPECT_EQ(zuvType(ZuvValue(u"a")), "C");
    EXPECT_EQ(zuvType(ZuvValue(zuvNewArray())), "A");
    // The empty date and a real date are different kinds but answer with the same letter, so the
    // letter alone cannot tell them apart.
    EXPECT_EQ(zuvType(ZuvValue(kZuvEmptyDate)), "D");
    EXPECT_EQ(zuvType(ZuvValue(QDate(2024, 1, 1))), "D");
    EXPECT_EQ(zuvType(ZuvValue(zuvNewRecord())), "O");
    EXPECT_EQ(zuvType(ZuvValue(std::make_shared<ZuvReference>())), "O");
}

TEST(ZuvValueTest, CoercionMessages)
{
    try {
        zuvNumber(ZuvValue(u"12"));
        // Reached only when the call returns without throwing; without it a coercion that quietly
        // succeeded would pass the test.
        FAIL();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Očekivan broj, dobijeno 12"));
    }
    try {
        zuvInteger(num("2.5"));
        FAIL();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Očekivan ceo broj"));
    }
    // What counts is the value and not the way it is written: 2.0 is accepted as 2, whereas 2.5
    // above is refused.
    EXPECT_EQ(zuvInteger(num("2.0")), 2);
    try {
        // This conversion reports through ZuvNumberError, not the ZuvError caught above, and its
        // message has other wording, so callers have to catch the right type.
        zuvNumberFrom(ZuvValue(true));
        FAIL();
    } catch (const ZuvNumberError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Očekivan broj: true"));
    }
}

TEST(ZuvValueTest, NormalizeUpperCasesKeysLaterWins)
{
    ZuvRecord record = zuvNewRecord({{QStringLiteral("a"), num("1")}, {QStringLiteral("A"), num("2")}});
    ZuvValue normal = zuvNormalize(ZuvValue(record));
    ASSERT_TRUE(normal.isRecord());
    ASSERT_EQ(normal.record()->size(), 1);
    EXPECT_EQ(*normal.record()->find(u"A"), num("2"));
    EXPECT_EQ(record->size(), 2); // the input is untouched
}

// A row of a shape is copied beside the same shape only when its names are upper case and each
// there once; any other is copied as a record of its own, names upper-cased, the later one winning.
TEST(ZuvValueTest, NormalizeSharesOnlyAShapeOfUpperCaseNamesEachOnce)
{
    struct Case
    {
        std::vector<std::pair<QString, ZuvValue>> fields;
        bool sharesShape;
        const char* shown;
    };
    // The second row changes b to B and the third drops the first A, so neither result can keep
    // the row's list of names. The last row is expected to get a record of its own even though its
    // name comes out unchanged.
    const Case cases[] = {
        {{{QStringLiteral("A"), num("1")}, {QStringLiteral("B_2"), num("2")}}, true, "{A: 1, B_2: 2}"},
        {{{QStringLiteral("A"), num("1")}, {QStringLiteral("b"), num("2")}}, false, "{A: 1, B: 2}"},
        {{{QStringLiteral("A"), num("1")}, {QStringLiteral("A"), num("2")}}, false, "{A: 2}"},
        {{{QStringLiteral("Ž"), num("1")}}, false, "{Ž: 1}"},
    };
    for (const Case& c : cases) {
        ZuvRecordShapes shapes;
        ZuvRecord row = zuvNewRecord(c.fields);
        // The row must take a shape first, since the comparison below is about whether the copy
        // still points to that very shape.
        ASSERT_TRUE(shapes.share(*row));
        const ZuvValue normal = zuvNormalize(ZuvValue(row));
        EXPECT_EQ(normal.record()->shape() == row->shape(), c.sharesShape) << c.shown;
        EXPECT_EQ(zuvDisplayText(normal), QString::fromUtf8(c.shown));
        // Even when the shape is shared the copy is another record, so that writing to it cannot
        // reach the source row.
        EXPECT_NE(normal.record(), row);
    }
}

TEST(ZuvValueTest, EqualityByKindAndIdentity)
{
    EXPECT_EQ(num("1.50"), num("1.5"));
    EXPECT_NE(ZuvValue(u"5"), num("5"));
    EXPECT_EQ(ZuvValue(), ZuvValue());
    // An invalid QDate turns into the empty date when wrapped, so both spellings give equal
    // values.
    EXPECT_EQ(ZuvValue(kZuvEmptyDate), ZuvValue(QDate()));
    EXPECT_NE(ZuvValue(kZuvEmptyDate), ZuvValue(QDate(2024, 1, 1)));
    // Arrays are equal by identity: two separate empty arrays differ although their contents
    // match.
    EXPECT_NE(ZuvValue(zuvNewArray()), ZuvValue(zuvNewArray()));
    // The hash is a fixed constant for the empty date, in keeping with the rule that equal values
    // must hash alike.
    EXPECT_EQ(qHash(ZuvValue(kZuvEmptyDate)), kZuvEmptyDateHash);
}

TEST(ZuvValueTest, LooseEqualityComparesTextsByTheRightOnesLength)
{
    struct Case
    {
        ZuvValue left;
        ZuvValue right;
        bool equal;
    };
    const ZuvArray shared = zuvNewArray();
    // Only as many characters as the right text has are compared, so the order of operands
    // matters: "ABC" = "AB" looks at two characters and holds, "AB" = "ABC" runs out on the left
    // and fails. An empty right side therefore matches "A". Case still counts, and values of
    // different kinds, such as the text 5 and the number 5, stay unequal.
    const Case cases[] = {
        {ZuvValue(u"ABC"), ZuvValue(u"AB"), true},
        {ZuvValue(u"AB"), ZuvValue(u"ABC"), false},
        {ZuvValue(u"AB "), ZuvValue(u"AB"), true},
        {ZuvValue(u"A"), ZuvValue(u""), true},
        {ZuvValue(u""), ZuvValue(u"A"), false},
        {ZuvValue(u"abc"), ZuvValue(u"AB"), false},
        {num("1.50"), num("1.5"), true},
        {ZuvValue(u"5"), num("5"), false},
        {ZuvValue(shared), ZuvValue(shared), true},
        {ZuvValue(zuvNewArray()), ZuvValue(zuvNewArray()), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zuvLooselyEqual(c.left, c.right), c.equal) << zuvDisplayText(c.left).toStdString() << " = " << zuvDisplayText(c.right).toStdString();
}

TEST(ZuvValueTest, ArraysAreSharedByReference)
{
    ZuvValue a(zuvNewArray({num("1")}));
    ZuvValue b = a;
    // Copying a value copies the handle to the array and not its items, so the push through b
    // shows up in a.
    b.array()->items.push_back(num("2"));
    EXPECT_EQ(a.array()->items.size(), 2u);
}

TEST(ZuvValueTest, DisplayTexts)
{
    EXPECT_EQ(zuvDisplayText(ZuvValue()), "null");
    EXPECT_EQ(zuvDisplayText(ZuvValue(true)), "true");
    // A date is shown with a midnight time down to milliseconds, though the value holds only a
    // day.
    EXPECT_EQ(zuvDisplayText(ZuvValue(QDate(2024, 1, 31))), "2024-01-31 00:00:00.000");
    EXPECT_EQ(zuvDisplayText(ZuvValue(zuvNewArray({num("1"), ZuvValue(u"a")}))), "[1, a]");
    EXPECT_EQ(zuvDisplayText(ZuvValue(zuvNewRecord({{QStringLiteral("A"), num("1")}}))), "{A: 1}");
}

TEST(ZuvValueTest, HostValuesBecomeLegacyValues)
{
    EXPECT_EQ(ZuvValue::fromVariant(QVariant(5)), num("5"));
    // The double becomes the short decimal 0.1, not the long expansion of its binary form.
    EXPECT_EQ(ZuvValue::fromVariant(QVariant(0.1)), num("0.1"));
    ZuvValue map = ZuvValue::fromVariant(QVariantMap{{QStringLiteral("firma"), 7}});
    ASSERT_TRUE(map.isRecord());
    // The host's key was lower case; it has to be looked up in upper case after the conversion.
    EXPECT_EQ(*map.record()->find(u"FIRMA"), num("7"));
}

// Rows of one shape: a few names (read in a row) and many (found through the index), a name that
// repeats (its first place answers, as in a record of its own pairs) and names the rows lack.
TEST(ZuvValueTest, RowsOfAShapeFindEveryFieldAtItsPlace)
{
    for (const int count : {1, 3, 6, 7, 40}) {
        std::vector<QString> names;
        for (int i = 0; i < count; ++i)
            names.push_back(QStringLiteral("F%1").arg(i));
        // Repeats the first name at place count. With count 3 the names are F0, F1, F2, F0 with
        // values 0 to 3, and finding F0 must give 0, not 3.
        names.push_back(QStringLiteral("F0"));
        const auto shape = std::make_shared<const ZuvRecordShape>(names);
        // Each value equals its own place, so a lookup that lands on the wrong place shows at
        // once. The row takes ownership of this array, which must have one value for each name of
        // the shape.
        auto values = std::make_unique<ZuvValue[]>(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            values[i] = zuvInt(std::int64_t(i));
        const ZuvRecordData row(shape, std::move(values));
        for (int i = 0; i < count; ++i) {
            ASSERT_NE(row.find(names[size_t(i)]), nullptr) << count << " " << i;
            EXPECT_EQ(*row.find(names[size_t(i)]), zuvInt(i)) << count;
        }
        // "F" is a prefix of each stored name and the next name is one past the last, so a match
        // by prefix or an index off by one would be caught.
        EXPECT_EQ(row.find(u"F"), nullptr);
        EXPECT_EQ(row.find(QStringLiteral("F%1").arg(count)), nullptr);
        EXPECT_EQ(row.find(u""), nullptr);
        // The repeated name keeps a place of its own and is counted, although a lookup by name
        // never reaches it.
        EXPECT_EQ(row.size(), count + 1);
        size_t at = 0;
        for (const auto& [name, value] : row.fields()) {
            EXPECT_EQ(name, names[at]);
            EXPECT_EQ(value, zuvInt(std::int64_t(at)));
            ++at;
        }
        EXPECT_EQ(at, names.size());
    }
}

// A row of a shape behaves as a record of its own pairs: a change stays in its row, a new key
// goes last, the pairs for editing keep order and values, a copy is a record of its own.
TEST(ZuvValueTest, ARowOfAShapeChangesAloneAndKeepsItsOrder)
{
    ZuvRecordShapes shapes;
    const auto made = [](const char* a) {
        return zuvNewRecord({{QStringLiteral("A"), ZuvValue(a)}, {QStringLiteral("B"), num("1")}});
    };
    ZuvRecord first = made("x");
    ZuvRecord second = made("y");
    ASSERT_TRUE(shapes.share(*first));
    ASSERT_TRUE(shapes.share(*second));
    // The refusal must also leave the row as it was, which the comparison of the shapes below
    // confirms.
    EXPECT_FALSE(shapes.share(*second)) << "a row of a shape already";
    ASSERT_NE(first->shape(), nullptr);
    EXPECT_EQ(first->shape(), second->shape());

    // Writing to a name the shape already has replaces only this row's value, so the row stays on
    // the shape.
    first->set(QStringLiteral("B"), num("2"));
    *first->find(u"A") = ZuvValue(u"z");
    EXPECT_EQ(*first->find(u"B"), num("2"));
    EXPECT_EQ(*second->find(u"B"), num("1"));
    EXPECT_EQ(*second->find(u"A"), ZuvValue(u"y"));
    EXPECT_EQ(zuvDisplayText(ZuvValue(first)), "{A: z, B: 2}");

    // The shape has no C, and adding it there would change first as well. So second leaves the
    // shape for pairs of its own, while first stays on it.
    second->set(QStringLiteral("C"), ZuvValue(true));
    EXPECT_EQ(second->shape(), nullptr);
    EXPECT_NE(first->shape(), nullptr);
    EXPECT_EQ(zuvDisplayText(ZuvValue(second)), "{A: y, B: 1, C: true}");

    // The binding is taken by value, yet assigning to it changes the record, because the value it
    // names refers to the stored one.
    for (auto [name, value] : first->fields()) {
        if (name == u"B")
            value = num("3");
    }
    EXPECT_EQ(*first->find(u"B"), num("3"));
    // The const view is the one for reading; the copy made from it starts with its own pairs and
    // no shape.
    const ZuvRecord copy = zuvNewRecord(std::as_const(*first).fields());
    EXPECT_EQ(copy->shape(), nullptr);
    EXPECT_EQ(zuvDisplayText(ZuvValue(copy)), "{A: z, B: 3}");

    // Asking for the editable pairs takes the row off its shape, since a caller may add, drop or
    // reorder names through them.
    first->editFields().pop_back();
    EXPECT_EQ(first->shape(), nullptr);
    EXPECT_EQ(zuvDisplayText(ZuvValue(first)), "{A: z}");
    EXPECT_EQ(zuvDisplayText(ZuvValue(zuvNormalize(ZuvValue(second)))), "{A: y, B: 1, C: true}");
}

// Rows share a shape only with rows of the same names in the same order; past a few dozen orders
// the rest stay records of their own, unchanged.
TEST(ZuvValueTest, ShapesAreSharedByTheSameNamesInTheSameOrder)
{
    ZuvRecordShapes shapes;
    ZuvRecord ab = zuvNewRecord({{QStringLiteral("A"), num("1")}, {QStringLiteral("B"), num("2")}});
    ZuvRecord ba = zuvNewRecord({{QStringLiteral("B"), num("2")}, {QStringLiteral("A"), num("1")}});
    ZuvRecord ab2 = zuvNewRecord({{QStringLiteral("A"), num("3")}, {QStringLiteral("B"), num("4")}});
    ZuvRecord none = zuvNewRecord();
    // The list copies only the handles, so share changes the very records checked below. The
    // record without fields takes a shape too, which makes three orders in use: A B, B A and none.
    for (const ZuvRecord& row : {ab, ba, ab2, none})
        EXPECT_TRUE(shapes.share(*row));
    EXPECT_EQ(ab->shape(), ab2->shape());
    EXPECT_NE(ab->shape(), ba->shape());
    EXPECT_EQ(zuvDisplayText(ZuvValue(ba)), "{B: 2, A: 1}");
    EXPECT_EQ(none->size(), 0);

    std::vector<ZuvRecord> orders;
    for (int i = 0; i < 40; ++i)
        orders.push_back(zuvNewRecord({{QStringLiteral("N%1").arg(i), zuvInt(i)}}));
    int shared = 0;
    for (const ZuvRecord& row : orders)
        shared += shapes.share(*row) ? 1 : 0;
    // The limit is 32 orders and three are taken, so 29 of the 40 new ones are accepted and 11
    // refused. The last row is among those refused and must still find its field.
    EXPECT_EQ(shared, 32 - 3);
    EXPECT_EQ(orders.back()->shape(), nullptr);
    EXPECT_EQ(*orders.back()->find(u"N39"), zuvInt(39));
}

// A record of its own pairs keeps one layout number while its names stay where they are; every
// change of its names or their order gives it another, which no record had before.
TEST(ZuvValueTest, ALayoutNumberLastsWhileTheNamesStayInPlace)
{
    ZuvRecord row = zuvNewRecord({{QStringLiteral("A"), num("1")}, {QStringLiteral("B"), num("2")}});
    const std::uint64_t first = row->layoutId();
    ASSERT_NE(first, 0u);
    row->set(QStringLiteral("A"), num("5"));
    *row->find(u"B") = num("6");
    (void)row->fields();
    EXPECT_EQ(row->layoutId(), first) << "values change, names do not";
    // Holds each number met so far, so that a return to an older number fails as well as a repeat
    // of the latest one.
    std::vector<std::uint64_t> seen{first};
    const auto changed = [&](const char* what) {
        const std::uint64_t now = row->layoutId();
        EXPECT_NE(now, 0u) << what;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), now), seen.end()) << what;
        seen.push_back(now);
    };
    row->set(QStringLiteral("C"), num("3"));
    changed("a new field");
    // Both calls give the same list of pairs, so the swap turns A, B, C into B, A, C. The set of
    // names is the same; the move alone must give a new number.
    std::swap(row->editFields()[0], row->editFields()[1]);
    changed("fields moved");
    row->editFields().pop_back();
    changed("a field gone");
    EXPECT_NE(zuvNewRecord({{QStringLiteral("A"), num("1")}})->layoutId(), row->layoutId()) << "another record";

    ZuvRecordShapes shapes;
    ASSERT_TRUE(shapes.share(*row));
    EXPECT_EQ(row->layoutId(), 0u) << "a row of a shape has its shape instead";
    row->set(QStringLiteral("D"), num("4"));
    ASSERT_EQ(row->shape(), nullptr);
    // Adding D takes the row off its shape, and the number it then gets must not be one it had
    // before sharing.
    changed("its own pairs again");
}

// Rows given to an area at once are its rows in their order, held in whole chunks as rows pushed
// one by one are, and the area grows and shrinks from them as from those.
TEST(ZuvValueTest, RowsGivenToAnAreaAtOnceAreHeldAsRowsPushedOneByOne)
{
    auto row = [](int n) { return zuvNewRecord({{QStringLiteral("N"), ZuvValue(n)}}); };
    // The counts cover nothing, a single row, both sides of 16 and one past 32, where an error at
    // a boundary would show.
    for (const size_t count : {0, 1, 15, 16, 17, 33}) {
        SCOPED_TRACE(count);
        std::vector<ZuvRecord> given;
        for (size_t i = 0; i < count; ++i)
            given.push_back(row(int(i)));
        ZuvAreaRows assigned;
        // Leaves a row in place beforehand, so the test also proves that assigning replaces the
        // old rows instead of adding to them.
        assigned.push_back(row(-1));
        assigned = given;
        ZuvAreaRows pushed;
        for (const ZuvRecord& r : given)
            pushed.push_back(r);
        ASSERT_EQ(assigned.size(), count);
        EXPECT_EQ(assigned.toVector(), given);
        EXPECT_EQ(assigned.rowsHeld(), pushed.rowsHeld());
        const ZuvRecord extra = row(100);
        assigned.push_back(extra);
        EXPECT_EQ(assigned.back(), extra);
        assigned.pop_back();
        // With the extra row gone, an area of count 0 is empty and has nothing more to remove.
        // Otherwise one row goes from all three lists, which keeps them comparable.
        if (count > 0) {
            assigned.pop_back();
            given.pop_back();
            pushed.pop_back();
        }
        EXPECT_EQ(assigned.toVector(), given);
        EXPECT_EQ(assigned.rowsHeld(), pushed.rowsHeld());
    }
}

} // namespace
