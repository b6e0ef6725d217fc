/*
 * Checks how the API client builds requests and how it turns replies into results or errors. The
 * URI, authorization and JSON cases, and the refusal of plain http, run without the test server.
 * The others share the server and tokens of the suite, and many first plant a fault on one route
 * so that the next request to it gets a chosen status, body, type or delay. Failures are compared
 * as text through failureText, or caught by type where the kind of error matters.
 */
#include "app/server/api_client.h"
#include "app/server/server_test_support.h"
#include "app/server/sifarnici_api_client.h"
#include "app/server/zuv_permission_cache.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv::server;
using zuv::test::ZuvServerProcess;
using zuv::server::test::failureText;

namespace {

// Adds the address of the suite's shared server, so a test that changes sessions must not use up
// the shared tokens.
class ApiClientServerTest : public test::ServerSuite
{
protected:
    static QString url() { return s_server->url(); }
};

} // namespace

TEST(ApiClientUri, TrailingSlashAndBlankQueryValues)
{
    struct Case
    {
        const char* base;
        ApiQuery query;
        const char* expected;
    };
    // One trailing slash of the base is dropped and no more: "//" still leaves "//x". A blank or
    // absent query value removes its whole parameter, and a kept value loses its outer spaces
    // before encoding. So a="   " and b=nullopt vanish, while c=" 7 " becomes "c=+7+" here, its
    // spaces encoded as plus signs.
    const Case cases[] = {
        {"https://srv.example/", {}, "https://srv.example/x"},
        {"https://srv.example", {}, "https://srv.example/x"},
        {"https://srv.example//", {}, "https://srv.example//x"},
        {"https://srv.example", {{"a", QStringLiteral("   ")}, {"b", std::nullopt}, {"c", QStringLiteral(" 7 ")}},
         "https://srv.example/x?c=+7+"},
        {"https://srv.example/api/", {{"search", QStringLiteral("a&b=č")}}, "https://srv.example/api/x?search=a%26b%3D%C4%8D"},
    };
    for (const Case& c : cases) {
        // The encoded bytes are compared, because the readable form of a QUrl may hide escapes
        // such as %26 and %C4%8D.
        EXPECT_EQ(ApiClient(QString::fromUtf8(c.base)).uri(QStringLiteral("/x"), c.query).toEncoded(), QByteArray(c.expected))
            << c.base;
    }
}

TEST(ApiClientUri, AuthorizationKeepsAnExistingBearerWord)
{
    // The word is recognised in capitals too and passed on as written, so a token that already has
    // it does not get a second one. A null token still yields the word and its space.
    EXPECT_EQ(ApiClient::authorization(QStringLiteral("BEARER abc")), QStringLiteral("BEARER abc"));
    EXPECT_EQ(ApiClient::authorization(QStringLiteral("abc")), QStringLiteral("Bearer abc"));
    EXPECT_EQ(ApiClient::authorization(QString()), QStringLiteral("Bearer "));
}

TEST(ApiClientUri, OrderedJsonKeepsTheGivenKeyOrder)
{
    // QJsonObject sorts its keys, which would put "key" before "row"; the list of fields keeps the
    // order in which the caller wrote them.
    EXPECT_EQ(orderedJson({{"entity", "roba"}, {"row", QJsonObject{{"sifra", "1"}}}, {"key", QJsonObject{}}}),
              QByteArray(R"({"entity":"roba","row":{"sifra":"1"},"key":{}})"));
}

TEST(HttpClientSecurity, RefusesPlainHttpToAnotherComputer)
{
    HttpRequest r;
    r.url = QUrl(QStringLiteral("http://192.0.2.10:8710/login"));
    try {
        // The refusal comes as an HttpError of its own kind, Insecure, so it can be told from a
        // connection that failed or ran out of time.
        HttpClient::perform(r);
        FAIL() << "plain http to a remote host was sent";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Insecure);
    }
}

TEST_F(ApiClientServerTest, FirmDatabaseInfoListsBothYears)
{
    // The added slash takes the base address through the same trimming as above, this time against
    // a real route.
    const QJsonObject info = ApiClient(url() + u'/').firmDatabaseInfo(firm(), s_token).result();
    EXPECT_EQ(info.value(QStringLiteral("years")).toArray(), (QJsonArray{"2025", "2026"}));
    EXPECT_TRUE(info.value(QStringLiteral("has_year_database")).toBool());
}

TEST_F(ApiClientServerTest, AdminTableListGivesOnlyTheOperatorsOwnRowToOperator01)
{
    const auto all = ApiClient(url()).adminTableList(QStringLiteral("nvx_oper"), s_token).result();
    const auto own = ApiClient(url()).adminTableList(QStringLiteral("nvx_oper"), s_token01).result();
    EXPECT_EQ(all.size(), 6); // the main operator, the warehouse operator, the view-only auditor, the cashier, the sales representative, the bookkeeper
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].value(QStringLiteral("oper_id")).toString(), QStringLiteral("01"));
}

TEST_F(ApiClientServerTest, UnknownTokenIsRefusedWithTheServersDetail)
{
    EXPECT_EQ(failureText(ApiClient(url()).firmDatabaseInfo(firm(), QStringLiteral("nope"))),
              QStringLiteral("/firm/database-info HTTP 401: Token prijave nije važeći."));
}

TEST_F(ApiClientServerTest, ErrorTextOfBadReplies)
{
    struct Case
    {
        int status;
        QByteArray body;
        QByteArray contentType;
        const char* expected;
    };
    // The text is the first usable one of detail, message and the raw body. A blank detail gives
    // way to message, the number 12 is shown as "12", and null with "" falls back to the whole
    // body. For text/plain, bytes that are not UTF-8 are read one character each: 0xE8 becomes
    // U+00E8. With status 200, ok=false is still a failure, and an empty detail then gives an
    // empty text.
    const Case cases[] = {
        {500, R"({"detail":"  ","message":"Reč"})", "application/json", "/firm/database-info HTTP 500: Reč"},
        {500, R"({"detail":12})", "application/json", "/firm/database-info HTTP 500: 12"},
        {500, R"({"detail":null,"message":""})", "application/json",
         R"(/firm/database-info HTTP 500: {"detail":null,"message":""})"},
        {502, "Bad gateway", "text/plain", "/firm/database-info HTTP 502: Bad gateway"},
        {503, "\xe8\x61", "text/plain", "/firm/database-info HTTP 503: \xc3\xa8\x61"},
        {200, R"({"ok":false})", "application/json", "/firm/database-info ok=false"},
        {200, R"({"ok":false,"detail":""})", "application/json", ""},
        {200, R"([1,2])", "application/json", "/firm/database-info nije vratio JSON objekat."},
    };
    for (const Case& c : cases) {
        // The fault is planted anew for each row, directly before the one request that should meet
        // it.
        test::setFault(url(), QStringLiteral("GET"), QStringLiteral("/firm/database-info"), c.status, c.body, c.contentType);
        EXPECT_EQ(failureText(ApiClient(url()).firmDatabaseInfo(firm(), s_token)), QString::fromUtf8(c.expected))
            << c.body.constData();
    }
}

TEST_F(ApiClientServerTest, NonUtf8JsonBodyIsAFormatError)
{
    // The same two bytes pass as plain text in the test above. Under a JSON type they must be
    // UTF-8, where 0xE8 opens a three-byte sequence that 0x61 cannot continue, so the format error
    // wins over the status 500.
    test::setFault(url(), QStringLiteral("GET"), QStringLiteral("/firm/database-info"), 500, "\xe8\x61", "application/json");
    try {
        ApiClient(url()).firmDatabaseInfo(firm(), s_token).waitForFinished();
        FAIL() << "no failure";
    } catch (const ReplyFormatError&) {
    }
}

TEST_F(ApiClientServerTest, NonJsonSuccessIsAFormatError)
{
    test::setFault(url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 200, "<html>", "text/html");
    try {
        // Waiting rethrows the failure held by the future; without the wait the catch below would
        // see nothing.
        SifarniciApiClient(url()).fetchSifarniciPermissions(firm(), QStringLiteral("2026"), s_token).waitForFinished();
        FAIL() << "no failure";
    } catch (const ReplyFormatError&) {
    }
}

TEST_F(ApiClientServerTest, FixedTextCheckRefusesOkAsText)
{
    // The string "true" does not count as the boolean true, so the reply is refused even though it
    // has status 200 and a data array.
    test::setFault(url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/list"), 200, R"({"ok":"true","data":[]})");
    EXPECT_EQ(failureText(SifarniciApiClient(url()).sifarniciList(QStringLiteral("roba"), firm(), QStringLiteral("2026"), s_token)),
              QStringLiteral("Učitavanje šifarnika nije uspelo."));
}

TEST_F(ApiClientServerTest, SlowReplyEndsWithTheTimeOutError)
{
    test::setFault(url(), QStringLiteral("GET"), QStringLiteral("/firm/database-info"), 200, R"({"ok":true})",
                   "application/json", 1500);
    HttpRequest r;
    r.url = QUrl(url() + QStringLiteral("/firm/database-info?firm_id=00123"));
    // The reply is held back for 1500 ms, so the limit of 300 ms runs out first and the outcome
    // does not depend on the speed of the machine.
    r.timeoutMs = 300;
    try {
        HttpClient::perform(r);
        FAIL() << "no time-out";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Timeout);
        EXPECT_EQ(e.message(), QStringLiteral("Server nije odgovorio na vreme."));
    }
}

TEST_F(ApiClientServerTest, AbortFlagEndsARequestAtOnce)
{
    test::setFault(url(), QStringLiteral("GET"), QStringLiteral("/firm/database-info"), 200, R"({"ok":true})",
                   "application/json", 1500);
    HttpRequest r;
    r.url = QUrl(url() + QStringLiteral("/firm/database-info?firm_id=00123"));
    // The flag is already raised when perform starts, so no second thread is needed, and the
    // held-back reply cannot arrive first.
    r.abort = std::make_shared<std::atomic_bool>(true);
    try {
        HttpClient::perform(r);
        FAIL() << "no abort";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Aborted);
    }
}

TEST_F(ApiClientServerTest, ReleaseEndsTheSessionOnceAndTheSecondFindsNone)
{
    // A login of its own: the release below ends this token, and the suite's shared token must
    // stay usable for the other tests.
    const QString token = test::login(*s_server, QStringLiteral("00"), QStringLiteral("release-device"));
    ApiClient api(url());
    api.heartbeat(QStringLiteral("release-device"), QStringLiteral("Test"), QStringLiteral("linux"), token).waitForFinished();
    api.releaseSession(QStringLiteral("release-device"), token).waitForFinished();
    // The released token no longer opens anything.
    EXPECT_EQ(failureText(api.releaseSession(QStringLiteral("release-device"), token)),
              QStringLiteral("Release HTTP 401: {\"detail\":\"Token prijave nije važeći.\",\"ok\":false}"));
}

TEST_F(ApiClientServerTest, ReleaseWithoutActiveSessionUsesTheServersMessage)
{
    const QString token = test::login(*s_server, QStringLiteral("00"), QStringLiteral("other-device"));
    // The token is valid here, so the answer is about the missing session of the device and not
    // the 401 of the test above.
    EXPECT_EQ(failureText(ApiClient(url()).releaseSession(QStringLiteral("unknown-device"), token)),
              QStringLiteral("Server nije pronašao aktivnu sesiju ovog uređaja."));
}

TEST_F(ApiClientServerTest, BlankDeviceSendsNoHeartbeat)
{
    // The route would fail: nothing may reach it.
    test::setFault(url(), QStringLiteral("POST"), QStringLiteral("/session/heartbeat"), 500, "x", "text/plain");
    ApiClient(url()).heartbeat(QStringLiteral("  "), QString(), QString(), s_token).waitForFinished();
    // Sent with a real device name, the call does meet the fault. That gives the quiet finish of
    // the blank one its meaning: no request was made.
    EXPECT_EQ(failureText(ApiClient(url()).heartbeat(QStringLiteral("d"), QString(), QString(), s_token)),
              QStringLiteral("Heartbeat HTTP 500: x"));
}
