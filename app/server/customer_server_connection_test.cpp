/*
 * Calls CustomerServerConnection::resolve with a "local-supervisor" route to the suite's server
 * and checks either the connection it returns or the text of the exception it throws. The fixture
 * passes the same arguments each time, so what differs is the reply that setFault puts in place of
 * the server's own. The ticket reply says whether the login server is the user's local server, and
 * the state reply carries the firm's rights.
 */
#include "app/server/customer_server_connection.h"
#include "app/server/server_test_support.h"

#include <gtest/gtest.h>

using namespace zuv::server;

namespace {

class SupervisorRouteTest : public test::ServerSuite
{
protected:
    static QJsonObject route() { return {{"source", "local-supervisor"}, {"effective_url", s_server->url()}}; }
    static CustomerServerConnection resolve()
    {
        // Names under .invalid do not resolve, so a connection cannot come from the central
        // address by accident.
        return CustomerServerConnection::resolve(firm(), {}, s_token, s_server->url(), route(), QStringLiteral("https://central.invalid"));
    }
    // The login server answers that it is itself the user's local server.
    static void loginServerIsLocal()
    {
        test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/customer-server/local-admin/ticket"), 200,
                       R"({"local":true,"current_local":true})");
    }
};

// The text is read back as UTF-8 so that messages with Serbian letters compare equal to the
// expected QString.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

} // namespace

TEST_F(SupervisorRouteTest, FirmOnTheLocalServerTakesItsLettersAndReadOnlyFlag)
{
    loginServerIsLocal();
    const CustomerServerConnection c = resolve();
    EXPECT_EQ(c.baseUrl, s_server->url());
    EXPECT_EQ(c.token, s_token);
    EXPECT_EQ(c.apl, QStringLiteral("RFKZrfeox"));
    // The flag is optional, and an absent one does not equal false, so this also proves that it
    // was filled.
    EXPECT_EQ(c.readonly, false);
}

TEST_F(SupervisorRouteTest, StateWithoutTextLettersOrABooleanFlagIsRefused)
{
    const QString refused = QStringLiteral("Lokalni server nije vratio prava firme. Proverite nadogradnju servera.");
    const struct
    {
        const char* firms;
        QString expected;
        const char* apl;
        bool readonly;
    } cases[] = {
        {R"([{"firm_id":"00123","apl":"R"}])", refused, "", false},
        {R"([{"firm_id":"00123","apl":"R","readonly":"true"}])", refused, "", false},
        {R"([{"firm_id":"00123","apl":7,"readonly":false}])", refused, "", false},
        // Another firm without its rights spoils the whole answer.
        {R"([{"firm_id":"00999"},{"firm_id":"00123","apl":"R","readonly":true}])", refused, "", false},
        {R"([{"firm_id":"00999","apl":"R","readonly":false}])", QStringLiteral("Firma više nije dostupna na lokalnom serveru."), "",
         false},
        {R"([{"firm_id":"00123","apl":"Rr","readonly":true}])", QStringLiteral("<no failure>"), "Rr", true},
    };
    for (const auto& c : cases) {
        loginServerIsLocal();
        test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/customer-server/local-admin/state"), 200,
                       QByteArray(R"({"server_id":"s","user_id":"10001","firms":)") + c.firms + '}');
        // Made anew for each case: a refusal skips the assignment, and values from an earlier row
        // must not remain.
        CustomerServerConnection connection;
        EXPECT_EQ(failureOf([&] { connection = resolve(); }), c.expected) << c.firms;
        if (c.expected == u"<no failure>") {
            EXPECT_EQ(connection.apl, QString::fromLatin1(c.apl));
            EXPECT_EQ(connection.readonly, c.readonly);
        }
        test::clearFaults(s_server->url());
    }
}

TEST_F(SupervisorRouteTest, UserWithoutALocalServerIsToldSo)
{
    // No fault is set here, so the server's own reply leads to this refusal.
    EXPECT_EQ(failureOf([] { resolve(); }), QStringLiteral("Lokalni server više nije dodeljen korisniku."));
}
