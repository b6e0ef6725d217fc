/*
 * Runs the client against the suite's server and checks that address, token and query arrive in a
 * form it accepts. A refusal is read here as an ordinary reply with its status, since this client
 * throws nothing for a 400 or 401.
 */
#include "app/server/server_test_support.h"
#include "app/server/service_key_status_client.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace zuv::server;

namespace {

class ServiceKeyStatusClientTest : public test::ServerSuite
{
protected:
    // A body that is not a JSON object gives an empty object, so the checks on its fields fail.
    static QJsonObject object(const HttpResponse& reply) { return QJsonDocument::fromJson(reply.body).object(); }
};

// The firm and the service go out in the query, encoded; the token in either form.
TEST_F(ServiceKeyStatusClientTest, TheFirmsKeyStatusIsAnsweredPerService)
{
    for (const QString& token : {s_token, QStringLiteral("Bearer ") + s_token}) {
        // The added slash makes the constructor drop one before the path is joined.
        const HttpResponse reply = ServiceKeyStatusClient(s_server->url() + u'/', token).status(firm(), QStringLiteral("ERAC"), 15000).result();
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_EQ(object(reply).value(QStringLiteral("service")).toString(), QStringLiteral("ERAC"));
        EXPECT_TRUE(object(reply).contains(QStringLiteral("code")));
    }
    // The quoted name in the error text shows that the "&" arrived as part of the value.
    const HttpResponse unknown
        = ServiceKeyStatusClient(s_server->url(), s_token).status(firm(), QStringLiteral("SEF & ZEVA"), 15000).result();
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(object(unknown).value(QStringLiteral("detail")).toString(), QStringLiteral("Nepoznat servis: SEF & ZEVA"));
}

TEST_F(ServiceKeyStatusClientTest, WithoutATokenTheServerRefuses)
{
    EXPECT_EQ(ServiceKeyStatusClient(s_server->url(), QString()).status(firm(), QStringLiteral("ERAC"), 15000).result().status, 401);
}

} // namespace
