/*
 * Pins down how posting values are decoded and encoded, and how the in-memory tables filter, sort
 * and hand out rows. The codec tests feed JSON literals straight to decodePosting; the table tests
 * build a PostingData from JSON text and compare one column of the result, which checks both which
 * rows were kept and their order. Refusals are checked mostly by their exact message, so rewording
 * an error in the tables breaks tests here.
 */
#include "goods/posting/posting_data.h"

#include "goods/posting/posting_test_support.h"
#include "legacy/interpreter/zuv_error.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::posting_test;

namespace {

// The brackets make a bare value such as 7 a valid document for the parser, which works on arrays
// and objects; at(0) then takes the value out again.
QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}


// Dereferences the field without a check, so it must be present in the rows passed in.
QStringList column(const std::vector<ZuvRecord>& rows, const char* field)
{
    QStringList out;
    for (const ZuvRecord& r : rows)
        out << postingText(*r->find(QString::fromLatin1(field)));
    return out;
}

} // namespace

TEST(PostingCodec, NumberTagKeepsItsDecimalsAndTravelsBackTrimmed)
{
    const ZuvValue v = decodePosting(json(R"({"$number": "12.50"})"));
    ASSERT_TRUE(v.isNumber());
    // The decimals are checked separately because equality goes by value and would not tell 12.50
    // from 12.5.
    EXPECT_EQ(v.number().decimals(), 2);
    EXPECT_EQ(v.number(), ZuvNumber::fromInt(1250, 2));
    EXPECT_EQ(encodePosting(v).toString(), QStringLiteral("12.5"));

    const ZuvValue three = decodePosting(json(R"({"$number": 3})"));
    ASSERT_TRUE(three.isNumber());
    EXPECT_EQ(three.number().toString(), QStringLiteral("3"));
    EXPECT_EQ(decodePosting(json("7")).number().toString(), QStringLiteral("7"));
}

TEST(PostingCodec, DateTagRoundTripsAsIsoDay)
{
    const ZuvValue v = decodePosting(json(R"({"$date": "2024-03-01"})"));
    ASSERT_TRUE(v.isDate());
    EXPECT_EQ(v.date(), QDate(2024, 3, 1));
    EXPECT_EQ(encodePosting(v).toString(), QStringLiteral("2024-03-01"));
    // A time of day in the tag is dropped; the value is the day alone.
    EXPECT_EQ(decodePosting(json(R"({"$date": "2024-03-01T10:15:00"})")).date(), QDate(2024, 3, 1));
}

TEST(PostingCodec, RefusesTagsWithoutAValue)
{
    EXPECT_NE(errorOf([] { decodePosting(json(R"({"$date": null})")); }), QStringLiteral("(no error)"));
    EXPECT_NE(errorOf([] { decodePosting(json(R"({"$date": 5})")); }), QStringLiteral("(no error)"));
    EXPECT_NE(errorOf([] { decodePosting(json(R"({"$number": null})")); }), QStringLiteral("(no error)"));
    // The same refusal must also come out of the constructor when the bad tag sits in a field deep
    // inside a table.
    EXPECT_THROW(PostingData(tables(R"({"UNOS": [{"DATUM": {"$date": null}}]})")), ZuvError);
}

TEST(PostingCodec, TagWithAnotherKeyIsAnOrdinaryMapWithUpperKeys)
{
    // The second key stops "$number" from acting as a tag. It is then upper-cased like an ordinary
    // key, and its "1" stays a text.
    const ZuvValue v = decodePosting(json(R"({"$number": "1", "x": "a"})"));
    ASSERT_TRUE(v.isRecord());
    EXPECT_TRUE(v.record()->contains(u"$NUMBER"));
    EXPECT_TRUE(v.record()->contains(u"X"));
    EXPECT_TRUE(v.record()->find(u"$NUMBER")->isText());
}

TEST(PostingCodec, EncodesNestedValuesWithoutTags)
{
    auto row = zuvNewRecord({{QStringLiteral("DUG"), ZuvNumber::fromInt(10000, 2)},
                             {QStringLiteral("DATUM"), QDate(2025, 1, 9)},
                             {QStringLiteral("RBR"), zuvInt(3)},
                             {QStringLiteral("L"), zuvNewArray({ZuvValue(true), ZuvValue("t")})}});
    // 10000 with two decimals is 100.00 and leaves as "100". The truth value and the text inside
    // the list keep their JSON kinds, whereas numbers become texts.
    const QJsonObject o = encodePosting(row).toObject();
    EXPECT_EQ(o.value("DUG").toString(), QStringLiteral("100"));
    EXPECT_EQ(o.value("DATUM").toString(), QStringLiteral("2025-01-09"));
    EXPECT_EQ(o.value("RBR").toString(), QStringLiteral("3"));
    EXPECT_EQ(o.value("L").toArray(), (QJsonArray{true, "t"}));
}

TEST(PostingDataTest, UpperCasesTableAndFieldNames)
{
    PostingData data(tables(R"({"unos": [{"sifra": "A1"}]})"));
    ASSERT_EQ(data.dictionary("UNOS").size(), 1u);
    EXPECT_EQ(data.dictionary("UNOS")[0]->find(u"SIFRA")->text(), QStringLiteral("A1"));
    // An unknown table reads as empty and is no error, unlike in emptyRecord.
    EXPECT_TRUE(data.dictionary("NEMA").empty());
}

TEST(PostingDataTest, RefusesATableThatIsNotAListOfRows)
{
    // An object in place of the list fails on the table itself, and a number inside the list fails
    // on the row.
    EXPECT_EQ(errorOf([] { PostingData(tables(R"({"UNOS": {"A": 1}})")); }),
              QStringLiteral("Tabela pripreme UNOS nije lista redova."));
    EXPECT_EQ(errorOf([] { PostingData(tables(R"({"UNOS": [1]})")); }),
              QStringLiteral("Tabela pripreme UNOS: red nije skup polja."));
}

TEST(PostingDataTest, DictionaryGivesTheStoredRowsSelectGivesCopies)
{
    PostingData data(tables(R"({"T": [{"A": 1}]})"));
    // Comparing the pointers shows that both calls reach the same record; equal contents alone
    // would not prove it.
    EXPECT_EQ(data.dictionary("T")[0].get(), data.rows("T")[0].get());
    const auto copies = data.select("T", {}, {});
    ASSERT_EQ(copies.size(), 1u);
    // A caller may therefore change a selected row without touching the table.
    EXPECT_NE(copies[0].get(), data.rows("T")[0].get());
}

TEST(PostingDataTest, ConditionsCompareByKind)
{
    PostingData data(tables(R"({"T": [
        {"N": 1, "DATUM": {"$date": "2024-01-31"}, "S": "b"},
        {"N": {"$number": "1.50"}, "DATUM": {"$date": "2024-02-01"}, "S": "a"},
        {"N": 3, "DATUM": {"$date": "2024-03-01"}, "S": "c"}]})"));
    struct Case
    {
        const char* field;
        ZuvValue value;
        QStringList expected; // S of the rows kept
    };
    // Expected values stand in table order, since no sort is asked for: "S <=" with "b" gives b
    // before a. The stored 1.50 must equal 1.5, and "DATUM<" shows that the space before the
    // operator is optional.
    const Case cases[] = {
        {"DATUM >=", QDate(2024, 2, 1), {"a", "c"}},
        {"DATUM<", QDate(2024, 2, 1), {"b"}},
        {"N", ZuvNumber::fromInt(15, 1), {"a"}},
        {"N <>", ZuvNumber::fromInt(15, 1), {"b", "c"}},
        {"N !=", ZuvNumber::fromInt(15, 1), {"b", "c"}},
        {"N =", "1", {}},     // a number never equals a text
        {"N >", "2", {"c"}},  // text forms: "3" > "2", "1.5" and "1" are not
        {"S", "a", {"a"}},
        {"S <=", "b", {"b", "a"}},
    };
    // The field text is printed on failure, as the loop would otherwise not say which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(column(data.select("T", {{QString::fromLatin1(c.field), c.value}}, {}), "S"), c.expected) << c.field;
}

TEST(PostingDataTest, RefusesConditionsItCannotRead)
{
    // The table needs its one row, because a condition is read when a row is tested against it.
    PostingData data(tables(R"({"T": [{"DATUM": {"$date": "2024-01-31"}}]})"));
    // One example for each way to fail: a lower-case field, an unknown operator word, a leading
    // digit and a doubled operator.
    for (const char* field : {"datum >=", "DATUM LIKE", "1A", "DATUM =="})
        EXPECT_EQ(errorOf([&] { data.select("T", {{QString::fromLatin1(field), QDate(2024, 1, 1)}}, {}); }),
                  QStringLiteral("Nepodrzan lokalni uslov ") + QString::fromLatin1(field));
}

TEST(PostingDataTest, OrdersByFieldsAndKeepsTableOrderForTies)
{
    PostingData data(tables(R"({"T": [
        {"NALOG": "00002", "K": 1, "ID": "a"},
        {"NALOG": "00001", "K": 10, "ID": "b"},
        {"NALOG": "00002", "K": 2, "ID": "c"},
        {"NALOG": "00001", "K": 10, "ID": "d"}]})"));
    // Rows a and c tie on 00002, b and d on 00001. Both pairs keep their table order even though
    // the sort is descending.
    EXPECT_EQ(column(data.select("T", {}, {"NALOG DESC"}), "ID"), (QStringList{"a", "c", "b", "d"}));
    // Lower-case "desc" is not taken as a direction, so 00001 comes first.
    EXPECT_EQ(column(data.select("T", {}, {"NALOG desc"}), "ID"), (QStringList{"b", "d", "a", "c"}));
    // Numbers by value: 10 after 2, though "10" < "2" as text.
    EXPECT_EQ(column(data.select("T", {}, {"K"}), "ID"), (QStringList{"a", "c", "b", "d"}));
    // Within 00001 both rows have K 10 and stay b, d; within 00002 the K of 2 puts c before a.
    EXPECT_EQ(column(data.select("T", {}, {"NALOG", "K DESC"}), "ID"), (QStringList{"b", "d", "c", "a"}));
    EXPECT_EQ(column(data.select("T", {}, {}), "ID"), (QStringList{"a", "b", "c", "d"}));
}

TEST(PostingDataTest, EmptyRecordFollowsTheFirstRow)
{
    // The row holds one field per kind, plus Z with null, whose kind cannot be read from the row.
    PostingData data(tables(R"({"T": [{"N": 5, "S": "x", "D": {"$date": "2024-01-01"}, "L": true, "Z": null}]})"));
    const ZuvRecord e = data.emptyRecord("T");
    ASSERT_TRUE(e->find(u"N")->isNumber());
    EXPECT_TRUE(e->find(u"N")->number().isZero());
    EXPECT_EQ(*e->find(u"S"), ZuvValue(QString()));
    // A date field is emptied to nothing, not to an empty text, while Z below becomes an empty
    // text.
    EXPECT_TRUE(e->find(u"D")->isNil());
    EXPECT_EQ(*e->find(u"L"), ZuvValue(false));
    EXPECT_EQ(*e->find(u"Z"), ZuvValue(QString()));
    EXPECT_EQ(errorOf([&] { data.emptyRecord("NEMA"); }), QStringLiteral("NEMA: nedostaje struktura praznog zapisa"));
}
