// The identity of a customer's server as workstations probe it: the server always, the user only
// where the server is that user's own or the caller shows a valid token.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

class CustomerServerIdentity : public test::ZuvServerSuite
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); }
    void TearDown() override { stopServer(); }

    // The central registry names the own server of a user.
    static void registerOwnServer(const QString& userId, const QString& serverId)
    {
        sql::Database db(s_server->centralDatabase());
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS registry_local_servers(user_id TEXT PRIMARY KEY, server_id TEXT NOT "
                                  "NULL, server_url TEXT NOT NULL)"));
        db.execute(QStringLiteral("INSERT INTO registry_local_servers VALUES(?, ?, ?)"), {userId, serverId, s_server->url()});
    }
    static test::ServerAnswer identity(const QString& token = {})
    {
        return test::call(s_server->url(), "GET", QStringLiteral("/customer-server/identity"), {}, token);
    }
};

} // namespace

TEST_F(CustomerServerIdentity, WithoutAValidTokenAServerOfNoOneNamesNoUser)
{
    // Another user's own server elsewhere does not make this one his.
    registerOwnServer(QStringLiteral("10002"), QStringLiteral("cust-9"));
    for (const QString& token : {QString(), QStringLiteral("not-a-token")}) {
        const test::ServerAnswer a = identity(token);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body.value(QStringLiteral("server_id")).toString(), QStringLiteral("zuv-central"));
        EXPECT_FALSE(a.body.contains(QStringLiteral("user_id"))) << token.toStdString();
    }
    EXPECT_EQ(identity(login()).body.value(QStringLiteral("user_id")).toString(), ZuvServerProcess::demoUserId());
}

TEST_F(CustomerServerIdentity, AUsersOwnServerNamesItsUserWithoutAToken)
{
    registerOwnServer(ZuvServerProcess::demoUserId(), QStringLiteral("zuv-central"));
    const test::ServerAnswer a = identity();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body.value(QStringLiteral("server_id")).toString(), QStringLiteral("zuv-central"));
    EXPECT_EQ(a.body.value(QStringLiteral("user_id")).toString(), ZuvServerProcess::demoUserId());
    // A server the registry gives to two users is no one's own: it names no user to a stranger.
    registerOwnServer(QStringLiteral("10002"), QStringLiteral("zuv-central"));
    EXPECT_FALSE(identity().body.contains(QStringLiteral("user_id")));
}
