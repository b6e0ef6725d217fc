/*
 * Runs the client against a test server and checks where its labels come from: the server, memory,
 * the preferences or the built-in list. The tests steer this by planting faulty or made-up answers
 * on the route, by emptying the memory copies, and by writing a copy straight into the
 * preferences. Since the client's store is process-wide, the fixture clears both places around
 * each test, so that one test's list cannot answer another's call.
 */
#include "app/server/server_test_support.h"
#include "app/server/unit_measures_client.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QJsonDocument>
#include <QSettings>

#include <thread>
#include <vector>

using namespace zuv::server;

namespace {

const QString kPath = QStringLiteral("/sef/codes/unit-measures");

// Its helpers all use the same server and firm, so the copy a client saves is the one stored reads
// and forget removes.
class UnitMeasuresTest : public test::ServerSuite
{
protected:
    void SetUp() override { forget(); }
    void TearDown() override
    {
        forget();
        test::ServerSuite::TearDown();
    }
    // Both places must be emptied: with the preferences left, load would take today's copy from
    // there.
    static void forget()
    {
        UnitMeasuresClient::forgetHeldCopies();
        QSettings().remove(UnitMeasuresClient::cacheKey(s_server->url(), firm()));
    }
    // Each call builds a new client, so whatever two calls share comes from the store or the
    // preferences, not from the object.
    static UnitMeasuresClient client(const QString& url = s_server->url())
    {
        return UnitMeasuresClient({url, firm(), QStringLiteral("2026"), s_token});
    }
    // Makes the route answer 500 for the given number of requests, after which it answers normally
    // again.
    static void failRoute(int times = 5)
    {
        test::setFault(s_server->url(), "GET", kPath, 500, R"({"ok":false,"detail":"Kvar."})", "application/json", 0, times);
    }
    // Asks the route without the client, to show the raw reply and status. An empty token leaves
    // the Authorization header out altogether.
    static QJsonObject get(const QString& query, const QString& token, int* status = nullptr)
    {
        HttpRequest r;
        r.url = QUrl(s_server->url() + kPath + query);
        if (!token.isEmpty())
            r.headers.append(qMakePair(QByteArray("Authorization"), ("Bearer " + token).toUtf8()));
        const HttpResponse reply = HttpClient::perform(r);
        if (status)
            *status = reply.status;
        // A body that is not a JSON object comes back as an empty object.
        return QJsonDocument::fromJson(reply.body).object();
    }
    // Empty when nothing has been saved under the key.
    static QJsonObject stored()
    {
        return QJsonDocument::fromJson(QSettings().value(UnitMeasuresClient::cacheKey(s_server->url(), firm())).toByteArray())
            .object();
    }
};

} // namespace

TEST_F(UnitMeasuresTest, ServerListArrivesAndIsKeptForTheDay)
{
    const QMap<QString, QString> units = client().unitMeasureLabels().result();
    // The server's list adds the codes the built-in labels lack; those keep their own.
    EXPECT_EQ(units.value("H87"), "Kom");
    EXPECT_EQ(units.value("KGM"), "Kg");
    // MLT is not among the built-in labels, so this one can only have come from the server.
    EXPECT_EQ(units.value("MLT"), "mililitar");
    // More than the 24 built-in codes, so the server's list was added.
    EXPECT_GT(units.size(), 30);
    EXPECT_EQ(stored().value("day").toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_FALSE(stored().value("version").toString().isEmpty());
    // The firm goes into the key only as part of a hash.
    EXPECT_FALSE(UnitMeasuresClient::cacheKey(s_server->url(), firm()).contains(firm()));

    failRoute();
    EXPECT_EQ(client().unitMeasureLabels().result(), units); // held in memory
    // With memory empty, the next call has to go through load, which reads the saved copy.
    UnitMeasuresClient::forgetHeldCopies();
    EXPECT_EQ(client().unitMeasureLabels().result(), units); // held in the preferences
}

TEST_F(UnitMeasuresTest, RefreshAsksTheServerAgain)
{
    const QMap<QString, QString> units = client().unitMeasureLabels().result();
    // The server's answer to the refresh shows that it was asked.
    test::setFault(s_server->url(), "GET", kPath, 200, R"({"ok":true,"version":"x","changed":true,"units":[{"code":"ZZZ","label":"proba"}]})");
    // The expected map is the built-in labels plus ZZZ alone: a new list is built up from those,
    // not from the copy held before, so MLT drops out.
    QMap<QString, QString> expected = UnitMeasuresClient::builtinLabels();
    expected.insert("ZZZ", "proba");
    const QMap<QString, QString> asked = client().unitMeasureLabels(true).result();
    EXPECT_EQ(asked, expected);
    // A plain call now sees the refreshed list, which has replaced the day's copy in memory.
    EXPECT_EQ(client().unitMeasureLabels().result(), expected);
    // The known version is now "x", which is not the server's own, so its full list comes back.
    EXPECT_EQ(client().unitMeasureLabels(true).result(), units);
}

TEST_F(UnitMeasuresTest, CurrentKnownVersionGivesTheHeldList)
{
    const QMap<QString, QString> units = client().unitMeasureLabels().result();
    const QString version = stored().value("version").toString();
    // Yesterday's copy with the server's current version: the server says "not changed".
    QJsonObject old = stored();
    // Only the day changes. The copy is then too old to be returned, but its version still goes
    // out as known_version.
    old["day"] = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    QSettings().setValue(UnitMeasuresClient::cacheKey(s_server->url(), firm()), QJsonDocument(old).toJson(QJsonDocument::Compact));
    // Otherwise today's copy in memory would answer and the altered one would not be read.
    UnitMeasuresClient::forgetHeldCopies();

    const QJsonObject direct = get("?firm_id=" + firm() + "&known_version=" + version, s_token);
    // The default of true makes a missing "changed" fail the check.
    EXPECT_FALSE(direct.value("changed").toBool(true));
    EXPECT_FALSE(direct.contains("units"));

    // The reply carries no units, so these labels come from the saved copy.
    EXPECT_EQ(client().unitMeasureLabels().result(), units);
    // The unchanged answer moved the copy's day from yesterday to today.
    EXPECT_EQ(stored().value("day").toString(), QDate::currentDate().toString(Qt::ISODate));
}

TEST_F(UnitMeasuresTest, UnreachableServerGivesTheBuiltInList)
{
    // Another address gives another cache key, so no copy of the test server's list can be picked
    // up.
    const QMap<QString, QString> units = client(QStringLiteral("http://127.0.0.1:1")).unitMeasureLabels().result();
    EXPECT_EQ(units, UnitMeasuresClient::builtinLabels());
    // The number of entries in sefUnits; adding or removing one there means changing it here.
    EXPECT_EQ(units.size(), 24);
    EXPECT_EQ(units.value("H87"), "Kom");
    EXPECT_EQ(units.value("H16"), QString::fromUtf8("ar (dam²)"));
}

TEST_F(UnitMeasuresTest, FailureWithoutCopyGivesBuiltInAndIsNotKept)
{
    // Just one failure, so that the second call below reaches the working route.
    failRoute(1);
    EXPECT_EQ(client().unitMeasureLabels().result(), UnitMeasuresClient::builtinLabels());
    // The fallback must not be saved, or it would pass for today's list.
    EXPECT_TRUE(stored().isEmpty());
    // The label comes from the server, on the same day as the failure.
    EXPECT_EQ(client().unitMeasureLabels().result().value("MLT"), "mililitar");
}

TEST_F(UnitMeasuresTest, OverlappingCallsShareOneRequest)
{
    // Only the first request gets this slow one-unit answer; any other would get the full list.
    test::setFault(s_server->url(), "GET", kPath, 200,
                   R"({"ok":true,"version":"v","changed":true,"units":[{"code":"ZZ1","label":"jedan"}]})", "application/json", 400, 1);
    // The futures are collected first and read afterwards, because result() waits and would
    // otherwise put the calls one after another.
    std::vector<QFuture<QMap<QString, QString>>> calls;
    for (int i = 0; i < 4; ++i)
        calls.push_back(client().unitMeasureLabels());
    // ZZ1 without MLT marks the planted answer, so no call got the full list.
    for (auto& f : calls)
        EXPECT_TRUE(f.result().contains("ZZ1") && !f.result().contains("MLT"));
}

TEST_F(UnitMeasuresTest, RouteNeedsATokenAndAFirm)
{
    int status = 0;
    // Without a token the reply explains itself in "detail" and the status is 401.
    EXPECT_TRUE(get("?firm_id=" + firm(), {}, &status).contains("detail"));
    EXPECT_EQ(status, 401);
    get("?firm_id=99999", s_token, &status);
    // Any error status will do for a firm that does not exist; the exact one is left open.
    EXPECT_GE(status, 400);
    // With no known_version sent, the route reports its list as changed.
    EXPECT_TRUE(get("?firm_id=" + firm(), s_token, &status).value("changed").toBool());
    EXPECT_EQ(status, 200);
}

// The server's items as SEF writes them: any of the code and label keys, a built-in code in another
// case that keeps its label, an empty label or one that only repeats the code showing the code.
TEST_F(UnitMeasuresTest, ServerItemsAddToTheBuiltInLabels)
{
    test::setFault(s_server->url(), "GET", kPath, 200,
                   R"({"ok":true,"version":"s1","items":[{"Code":"h87","Name":"komad"},{"unitCode":" ZZA ","Label":""},)"
                   R"({"UnitCode":"zzb","description":"ZZB"},{"code":"ZZC","Description":"kutija"},{"code":"ZZC","label":"druga"},)"
                   R"({"code":"","label":"bez koda"}]})");
    // With refresh set, the client asks the server whatever copy is held.
    const QMap<QString, QString> units = client().unitMeasureLabels(true).result();
    EXPECT_EQ(units.value("H87"), "Kom");
    // The spaces around " ZZA " are trimmed, and the empty label gives way to the code.
    EXPECT_EQ(units.value("ZZA"), "ZZA");
    // Stored under ZZB but shown as the server wrote it, since the label differs from the code
    // only in case.
    EXPECT_EQ(units.value("ZZB"), "zzb");
    // The first ZZC item wins over the later "druga".
    EXPECT_EQ(units.value("ZZC"), "kutija");
    // Six items add three codes: h87 is built in, the second ZZC is a repeat and the last has no
    // code. That makes 24 + 3 = 27.
    EXPECT_EQ(units.size(), UnitMeasuresClient::builtinLabels().size() + 3);
}

// A copy the preferences held from before the built-in labels changed reads over them.
TEST_F(UnitMeasuresTest, AnOlderHeldCopyReadsOverTheBuiltInLabels)
{
    // Dated today, so load answers from this copy without asking the server.
    const QJsonObject old{{"day", QDate::currentDate().toString(Qt::ISODate)}, {"version", "o"},
        {"units", QJsonObject{{"H87", "komad"}, {"MLT", "mililitar"}}}};
    QSettings().setValue(UnitMeasuresClient::cacheKey(s_server->url(), firm()), QJsonDocument(old).toJson(QJsonDocument::Compact));
    const QMap<QString, QString> units = client().unitMeasureLabels().result();
    // The built-in label wins over the saved "komad", while MLT, which has no built-in label,
    // keeps the saved one.
    EXPECT_EQ(units.value("H87"), "Kom");
    EXPECT_EQ(units.value("MLT"), "mililitar");
}
