/*
 * Runs LookupClient against the suite's server: a GET with its query, a POST with its body, and a
 * reply held past the limit. A refusal by the server is an ordinary response with its status,
 * while a call without a reply throws HttpError from `result()`.
 */
#include "app/server/lookup_client.h"
#include "app/server/server_test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace zuv::server;

namespace {

class LookupClientTest : public test::ServerSuite
{
protected:
    static QList<std::pair<QString, QString>> scope() { return {{"firm_id", firm()}, {"pos_god", "2026"}}; }
};

// The query goes out in the caller's order with the token; the server lists the order kinds.
TEST_F(LookupClientTest, AGetCarriesTheQueryAndTheToken)
{
    // The two extra slashes would give "///rob/nalozi/vrste" if the constructor kept them.
    const LookupClient client(s_server->url() + QStringLiteral("//"), s_token);
    const HttpResponse kinds = client.call("GET", QStringLiteral("/rob/nalozi/vrste"), scope(), {}, 15000).result();
    ASSERT_EQ(kinds.status, 200) << kinds.body.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(kinds.body).isObject());
    // With an empty token the refusal still comes back as a response, not as an exception.
    EXPECT_EQ(LookupClient(s_server->url(), QString()).call("GET", QStringLiteral("/rob/nalozi/vrste"), scope(), {}, 15000).result().status,
              401);
}

// Any other method sends its JSON body: the route reads the table it names.
TEST_F(LookupClientTest, APostCarriesItsBody)
{
    const LookupClient client(s_server->url(), s_token);
    // The table does not exist, so the server's message, which repeats its name, proves that the
    // body arrived and was read.
    const QJsonObject body{{"firm_id", firm()}, {"pos_god", "2026"}, {"table", "nepostoji"}, {"search", ""}, {"exact", false}};
    const HttpResponse refused = client.call("POST", QStringLiteral("/rob/reports/parameter-lookup"), {}, body, 30000).result();
    EXPECT_EQ(refused.status, 400) << refused.body.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(refused.body).object().value(QStringLiteral("detail")).toString(),
              QStringLiteral("Nepoznat šifarnik: nepostoji"));
}

TEST_F(LookupClientTest, ASlowServerIsGivenUpAtTheLimit)
{
    // The reply is held for 3000 ms against a limit of 300 ms, so the limit is reached first.
    test::setFault(s_server->url(), "GET", "/rob/nalozi/vrste", 200, "{}", "application/json", 3000);
    try {
        LookupClient(s_server->url(), s_token).call("GET", QStringLiteral("/rob/nalozi/vrste"), scope(), {}, 300).result();
        FAIL() << "a reply came after the limit";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::Timeout);
    }
}

} // namespace
