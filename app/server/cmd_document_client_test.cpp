/*
 * Runs the client against the suite's server: a job that is refused, a token that is refused,
 * calls that must fail before anything is sent, and an abort that is already set. client() and
 * scope() supply the token and the firm fields that the tests share.
 */
#include "app/server/cmd_document_client.h"
#include "app/server/server_test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace zuv::server;

namespace {

class CmdDocumentClientTest : public test::ServerSuite
{
protected:
    // The slash added to the base makes these calls cover the trimming in endpoint() as well.
    static CmdDocumentClient client(const QString& token = s_token) { return CmdDocumentClient(s_server->url() + u'/', token); }
    static QJsonObject scope()
    {
        return {{"firm_id", firm()}, {"pos_god", "2026"}};
    }
};

// The body carries the firm and the job: a job that is not the caller's is answered as missing, in
// the server's words.
TEST_F(CmdDocumentClientTest, TheStateOfAJobThatIsNotThereIsRefusedWithTheServersText)
{
    QJsonObject body = scope();
    body.insert(QStringLiteral("job"), QStringLiteral("nema"));
    const HttpResponse reply = client().post(QStringLiteral("state"), body, {}).result();
    EXPECT_EQ(reply.status, 404) << reply.body.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("detail")).toString(),
              QStringLiteral("CMD obrada nije pronađena"));
    // An empty token is still sent, so the refusal seen here is the server's 401 and not a failure
    // in the client.
    EXPECT_EQ(client(QString()).post(QStringLiteral("state"), body, {}).result().status, 401);
}

TEST_F(CmdDocumentClientTest, AnUnknownOperationOrAddressFailsBeforeAnythingIsSent)
{
    const struct
    {
        QString base;
        QString operation;
        QString text;
    } cases[] = {
        {s_server->url(), QStringLiteral("delete"), QStringLiteral("Nepoznata CMD operacija")},
        {QStringLiteral("ftp://srv.example"), QStringLiteral("start"), QStringLiteral("Neispravna API adresa za CMD")},
        {s_server->url() + QStringLiteral("?x=1"), QStringLiteral("start"), QStringLiteral("Neispravna API adresa za CMD")},
    };
    for (const auto& c : cases) {
        try {
            // The exception leaves post() itself and is not stored in a future, so the test needs
            // no result() to see it.
            CmdDocumentClient(c.base, s_token).post(c.operation, scope(), {});
            ADD_FAILURE() << c.base.toStdString() << " " << c.operation.toStdString() << " was sent";
        } catch (const zuv::AppError& error) {
            EXPECT_EQ(error.message(), c.text);
        }
    }
}

TEST_F(CmdDocumentClientTest, ASetAbortGivesTheWaitUp)
{
    test::setFault(s_server->url(), "POST", "/rob/reports/local/cmd-document/state", 200, "{}", "application/json", 5000);
    try {
        // Both calls stand inside the try, so the error counts whether it leaves post() or
        // result().
        client().post(QStringLiteral("state"), scope(), std::make_shared<std::atomic_bool>(true)).result();
        FAIL() << "an aborted call gave a reply";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::Aborted);
    }
}

} // namespace
