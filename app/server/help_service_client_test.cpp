/*
 * Checks who may open a help topic on the suite's running server. Support gets in through a
 * session row written straight into the server's database, while the suite's own token stands for
 * an ordinary operator and is refused.
 */
#include "app/server/help_service_client.h"
#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QUuid>

using namespace zuv::server;

namespace {

class HelpServiceClientTest : public test::ServerSuite
{
protected:
    // The maker's support signs in on its own server; here its session is put in place.
    static QString supportSession()
    {
        // Each call makes a new token and so a separate session.
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        zuv::sql::Database central(QDir(s_server->dataDir()).filePath(QStringLiteral("central.db")));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The table holds the SHA-256 of the token in hex, not the token, so the hash must be made
        // the same way here for the server to find the row. The session runs for 3600 seconds from
        // now.
        central.execute(QStringLiteral("INSERT INTO sessions(token_hash, user_id, oper_id, created, expires) VALUES(?,?,?,?,?)"),
                        {QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex()),
                         QStringLiteral("00000"), QStringLiteral("00"), now, now + 3600});
        return token;
    }
    static const QJsonObject topic() { return {{"id", "module:R"}, {"title", "Robno"}, {"edit_requested", true}}; }
};

// The token goes out as a bearer in either form, the firm and year in the body beside the fields.
TEST_F(HelpServiceClientTest, SupportOpensATopicWithTheTokenInEitherForm)
{
    const QString token = supportSession();
    // One session serves both rounds; only the written form of the token differs.
    for (const QString& form : {token, QStringLiteral("Bearer ") + token}) {
        const HttpResponse reply
            = HelpServiceClient(s_server->url() + QStringLiteral("//"), form).post(QStringLiteral("open"), {}, {}, topic()).result();
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("document")).isObject());
    }
}

TEST_F(HelpServiceClientTest, AnOrdinaryOperatorIsRefusedWithTheServersReason)
{
    const HttpResponse reply = HelpServiceClient(s_server->url(), s_token).post(QStringLiteral("open"), firm(), QStringLiteral("2026"), topic()).result();
    // The refusal is read as a reply with its own body, because a 403 does not throw.
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("detail")).toString(),
              QStringLiteral("Uputstva uređuje samo podrška proizvođača."));
}

} // namespace
