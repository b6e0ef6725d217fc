/*
 * Checks ZuvRemoteData against a recorded route: which requests it sends, how replies become typed
 * records, and when it answers from memory instead. A test sets the reply or fills the preloaded
 * tables, builds its object with source(), calls it and compares the result and the number of
 * recorded requests. That number is the main evidence for caching, since a repeated call returns
 * the same rows either way. The two tables of kIni give the field types that the conversions rely
 * on.
 */
#include "legacy/data/zuv_remote_data.h"

#include "legacy/data/data_test_support.h"
#include "legacy/data/zuv_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

// Each field is given as name, type, width and decimals. SIFRA is text and KOL a number, which the
// lookup test uses to tell the two kinds of key apart.
const char kIni[] = "[TABLE]\nTABLE=s_roba\nSTRUC={{\"SIFRA\",\"C\",6,0},{\"CENA\",\"N\",12,2},{\"AKT\",\"L\",1,0}}\n"
                    "[TABLE]\nTABLE=s_kol\nSTRUC={{\"KOL\",\"N\",6,0},{\"NAZIV\",\"C\",10,0}}\n";

// A stand-in for the report run's route that records what it was asked.
struct FakeRoute
{
    QList<QJsonObject> asked;
    // Called anew for each request, so a test can replace it after the data source was built.
    std::function<QJsonObject(const QJsonObject&)> answer;
    ZuvRouteRequest request()
    {
        // Captures this, so the FakeRoute has to outlive the data source and stay in place.
        // Requests are recorded before the answer runs, so they are kept even if it throws.
        return [this](const QString& route, const QJsonObject& payload) {
            EXPECT_EQ(route, QStringLiteral("data"));
            asked.append(payload);
            return answer(payload);
        };
    }
};

QJsonObject rowsReply(const QJsonArray& rows)
{
    return {{QStringLiteral("rows"), rows}};
}

class ZuvRemoteDataTest : public ::testing::Test
{
protected:
    ZuvRemoteDataTest()
        : preloaded(std::make_shared<ZuvPreloadedTables>())
    {
        // The values are all texts, so a number or logical value in a result shows that the schema
        // converted it. raw_json is not a field of the table and must disappear.
        route.answer = [](const QJsonObject&) {
            return rowsReply({QJsonObject{{QStringLiteral("sifra"), QStringLiteral("1")},
                                          {QStringLiteral("cena"), QStringLiteral("2.5")},
                                          {QStringLiteral("akt"), QStringLiteral("T")},
                                          {QStringLiteral("raw_json"), QStringLiteral("{}")}}});
        };
    }
    // Each call gives an object with empty caches, but the preloaded tables are the fixture's own.
    ZuvRemoteData source() { return ZuvRemoteData(route.request(), ZuvSchema::fromText(QString::fromLatin1(kIni)), preloaded); }

    FakeRoute route;
    std::shared_ptr<ZuvPreloadedTables> preloaded;
};

TEST_F(ZuvRemoteDataTest, SelectSendsEncodedConditionsAndSharesEqualRequests)
{
    ZuvRemoteData data = source();
    // The trailing zero is there on purpose: 1.50 has to be sent as "1.5" in the payload compared
    // below.
    const std::vector<ZuvCondition> where{{QStringLiteral("CENA >"), ZuvNumber::parse(u"1.50")}};
    const auto rows = data.select(QStringLiteral("S_ROBA"), where, {QStringLiteral("SIFRA")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->find(u"CENA")->number(), ZuvNumber::parse(u"2.5"));
    EXPECT_TRUE(rows[0]->find(u"AKT")->logical());
    EXPECT_FALSE(rows[0]->contains(u"RAW_JSON"));
    ASSERT_EQ(route.asked.size(), 1);
    // The members appear in alphabetical order because QJsonObject sorts its keys, not in the
    // order in which select() lists them.
    EXPECT_EQ(QJsonDocument(route.asked[0]).toJson(QJsonDocument::Compact),
              QByteArray(R"({"operation":"select","order":"SIFRA","table":"S_ROBA","where":[["CENA >",{"$number":"1.5"}]]})"));
    data.select(QStringLiteral("S_ROBA"), where, {QStringLiteral("SIFRA")});
    EXPECT_EQ(route.asked.size(), 1);
    // Only the order text differs, which is enough for a separate request.
    data.select(QStringLiteral("S_ROBA"), where, {QStringLiteral("SIFRA DESC")});
    EXPECT_EQ(route.asked.size(), 2);
}

TEST_F(ZuvRemoteDataTest, AFailedSelectStaysFailedForTheRun)
{
    int calls = 0;
    route.answer = [&](const QJsonObject&) -> QJsonObject {
        ++calls;
        throw ZuvError(QStringLiteral("Server nije dostupan"));
    };
    ZuvRemoteData data = source();
    EXPECT_EQ(errorOf([&] { data.select(QStringLiteral("S_ROBA"), {}, {}); }), QStringLiteral("Server nije dostupan"));
    EXPECT_EQ(errorOf([&] { data.select(QStringLiteral("S_ROBA"), {}, {}); }), QStringLiteral("Server nije dostupan"));
    // The second error came from the stored message, as the route was called once.
    EXPECT_EQ(calls, 1);
}

TEST_F(ZuvRemoteDataTest, DictionaryAnswersFromPreloadedRowsPerSpelling)
{
    // The key must be lower case, as the data source looks preloaded tables up that way whatever
    // spelling it was asked for.
    preloaded->insert(QStringLiteral("s_roba"), {zuvNewRecord({{QStringLiteral("sifra"), QStringLiteral("9")}})});
    ZuvRemoteData data = source();
    EXPECT_EQ(data.dictionary(QStringLiteral("s_roba"))[0]->find(u"SIFRA")->text(), QStringLiteral("9"));
    EXPECT_EQ(data.dictionary(QStringLiteral("S_ROBA")).size(), 1u);
    EXPECT_TRUE(route.asked.isEmpty());
    // Not preloaded, so this one goes to the route. The table is not in kIni either, and the rows
    // are not looked at.
    data.dictionary(QStringLiteral("S_PP"));
    EXPECT_EQ(route.asked.size(), 1);
}

TEST_F(ZuvRemoteDataTest, LookupIndexKeepsTypeLettersAndTheFirstRow)
{
    // Both rows have the key "5", one under a lower-case and one under an upper-case field name.
    // The prices 1 and 2 show which of them was returned.
    preloaded->insert(QStringLiteral("s_roba"),
                      {zuvNewRecord({{QStringLiteral("sifra"), QStringLiteral("5")}, {QStringLiteral("cena"), QStringLiteral("1")}}),
                       zuvNewRecord({{QStringLiteral("SIFRA"), QStringLiteral("5")}, {QStringLiteral("cena"), QStringLiteral("2")}})});
    preloaded->insert(QStringLiteral("s_kol"), {zuvNewRecord({{QStringLiteral("kol"), QStringLiteral("5")},
                                                              {QStringLiteral("naziv"), QStringLiteral("pet")}})});
    ZuvRemoteData data = source();
    // SIFRA is a text field, so its key carries another type letter than the number 5 and nothing
    // is found.
    EXPECT_EQ(data.lookup(QStringLiteral("S_ROBA"), {{QStringLiteral("SIFRA"), ZuvNumber::fromInt(5)}}), nullptr);
    const ZuvRecord first = data.lookup(QStringLiteral("S_ROBA"), {{QStringLiteral("SIFRA"), QStringLiteral("5")}});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->find(u"CENA")->number(), ZuvNumber::fromInt(1));
    // The preloaded "5" is text, but KOL is numeric: the index converts it, so the number 5
    // matches.
    const ZuvRecord kol = data.lookup(QStringLiteral("S_KOL"), {{QStringLiteral("KOL"), ZuvNumber::fromInt(5)}});
    ASSERT_NE(kol, nullptr);
    EXPECT_EQ(kol->find(u"NAZIV")->text(), QStringLiteral("pet"));
    // A key field that the preloaded rows lack is an error, not an empty result, and does not lead
    // to a question to the server, as the check below shows.
    EXPECT_EQ(errorOf([&] { data.lookup(QStringLiteral("S_KOL"), {{QStringLiteral("NEMA"), 1}}); }),
              QStringLiteral("S_KOL: nedostaje NEMA"));
    EXPECT_TRUE(route.asked.isEmpty());
}

TEST_F(ZuvRemoteDataTest, EmptyRecordOfUnknownTableComesFromTheServer)
{
    route.answer = [](const QJsonObject&) {
        return QJsonObject{{QStringLiteral("row"), QJsonObject{{QStringLiteral("X"), QStringLiteral(" ")}}}};
    };
    ZuvRemoteData data = source();
    // Three fields, as kIni describes for S_ROBA, built without a request. The unknown table that
    // follows costs exactly one.
    EXPECT_EQ(data.emptyRecord(QStringLiteral("S_ROBA"))->size(), 3);
    EXPECT_TRUE(route.asked.isEmpty());
    EXPECT_EQ(data.emptyRecord(QStringLiteral("NEPOZNATA"))->find(u"X")->text(), QStringLiteral(" "));
    EXPECT_EQ(route.asked.size(), 1);
}

TEST_F(ZuvRemoteDataTest, SqlNeedsTheFieldDescription)
{
    route.answer = [](const QJsonObject&) {
        // The columns give B before A, while the JSON objects sort A first, so the field order
        // checked below can come only from the column list.
        return QJsonObject{{QStringLiteral("table"), QStringLiteral("REZ")},
                           {QStringLiteral("rows"), QJsonArray{QJsonObject{{QStringLiteral("B"), 1}, {QStringLiteral("A"), 2}}}},
                           {QStringLiteral("defaults"), QJsonObject{{QStringLiteral("A"), QJsonObject{{QStringLiteral("$number"), QStringLiteral("0")}}},
                                                                    {QStringLiteral("B"), QString()}}},
                           {QStringLiteral("columns"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("B")}},
                                                                  QJsonObject{{QStringLiteral("name"), QStringLiteral("A")}}}}};
    };
    ZuvRemoteData data = source();
    const ZuvSqlResult r = data.executeSql(QStringLiteral("SELECT b, a FROM x"));
    EXPECT_EQ(r.table, QStringLiteral("REZ"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.defaults->fields()[0].first, QStringLiteral("B"));
    // The second field is A, whose encoded "$number" default has to arrive as the number 0.
    EXPECT_EQ(r.defaults->fields()[1].second.number(), ZuvNumber::fromInt(0));

    // The rows are a valid empty array, but defaults and columns are absent, so the whole reply is
    // refused.
    route.answer = [](const QJsonObject&) { return QJsonObject{{QStringLiteral("rows"), QJsonArray()}}; };
    EXPECT_EQ(errorOf([&] { data.executeSql(QStringLiteral("SELECT 1")); }),
              QStringLiteral("USE_SQL: server nije vratio opis polja rezultata"));
}

TEST_F(ZuvRemoteDataTest, MalformedRowsAreRefused)
{
    // The list itself is an array, but its item is a number instead of a record, and that alone
    // fails the select.
    route.answer = [](const QJsonObject&) { return QJsonObject{{QStringLiteral("rows"), QJsonArray{1}}}; };
    ZuvRemoteData data = source();
    EXPECT_EQ(errorOf([&] { data.select(QStringLiteral("S_ROBA"), {}, {}); }),
              QStringLiteral("Neispravan odgovor servera: rows"));
}

} // namespace
} // namespace zuv
