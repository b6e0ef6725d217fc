/*
 * Checks NetClient from opening its module to the finished reply: statuses and bodies, a refused
 * connection, an abort and the trust roots. Transfers finish on this thread's event loop, so
 * `replyOf` runs that loop until the callback fires. The abort test instead waits in a coroutine
 * and never runs the loop, because the reply must be complete before `abort()` returns. The last
 * test changes the program's extra roots and puts them back at its end.
 */
#include "app/server/net_client.h"
#include "app/server/http_client.h"
#include "app/server/server_test_support.h"
#include "testing/tls_test_authority.h"
#include "testing/zuv_server_process.h"

#include <QCoro/QCoroTask>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv::server;

namespace {

class NetClientTest : public test::ServerSuite
{
protected:
    static QString url() { return s_server->url(); }

    // Starts a request and waits up to 20 seconds for it. If the time runs out the expectations
    // fail, but a reply is still returned, without a status.
    static NetReply replyOf(NetClient& client, const NetRequest& request)
    {
        const std::unique_ptr<NetTransfer> transfer = client.start(request);
        bool done = false;
        // Set before the event loop runs, since a transfer that is already complete never calls
        // it.
        transfer->whenFinished([&] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        EXPECT_TRUE(transfer->isFinished());
        return transfer->reply();
    }
};

// A port on this computer where nothing listens.
quint16 closedPort()
{
    // Listening without a port number lets the system pick a free one. The probe closes when the
    // function returns, which leaves that port with no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

TEST_F(NetClientTest, AnswersWithTheServersStatusBodyAndVerb)
{
    const std::shared_ptr<NetClient> client = NetClient::open();
    ASSERT_TRUE(client);
    struct Case
    {
        QByteArray method;
        bool asPost;
        QString path;
        int status;
        QByteArray body;
    };
    // Each route answers only its own verb.
    const Case cases[] = {
        {"GET", false, QStringLiteral("/firm/database-info"), 200, "{\"ok\":true}"},
        {"GET", false, QStringLiteral("/firm/database-info"), 409, "{\"detail\":\"Uređaj je već u upotrebi.\"}"},
        {"POST", false, QStringLiteral("/login"), 401, "{\"detail\":\"Pogrešno korisničko ime ili lozinka.\"}"},
        {"POST", true, QStringLiteral("/login"), 201, "{\"id\":7}"},
    };
    // The 409 and 401 cases show that an HTTP error is not a failure of the transfer: once a
    // status came, the reply has its body and `failure` stays None.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + ' ' + std::to_string(c.status));
        test::setFault(url(), QString::fromLatin1(c.method), c.path, c.status, c.body);
        NetRequest request;
        request.method = c.method;
        request.asPost = c.asPost;
        // The fault is registered by path alone, so the query added here does not keep it from
        // matching.
        request.url = QUrl(url() + c.path + QStringLiteral("?firm_id=00123"));
        request.headers = {{"Content-Type", "application/json"}};
        request.body = c.method == "POST" ? QByteArray("{}") : QByteArray();
        request.manualRedirects = true;
        const NetReply reply = replyOf(*client, request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.failure, NetReply::Failure::None);
    }
}

TEST_F(NetClientTest, ARefusedConnectionIsASocketFailureWithTheClientsNameForIt)
{
    const std::shared_ptr<NetClient> client = NetClient::open();
    ASSERT_TRUE(client);
    NetRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/zuv/status").arg(closedPort()));
    const NetReply reply = replyOf(*client, request);
    // No HTTP reply came, so the status is absent rather than zero.
    EXPECT_FALSE(reply.status);
    EXPECT_EQ(reply.failure, NetReply::Failure::Socket);
    EXPECT_EQ(reply.errorName, QStringLiteral("ConnectionRefusedError"));
    EXPECT_FALSE(reply.errorText.isEmpty());
}

// The login stops a request by aborting it and goes on at once; what waited for the reply may let go
// of the transfer and its client right there.
TEST_F(NetClientTest, AnAbortedTransferResumesItsWaiterInsideAbortWhichMayLetGoOfIt)
{
    test::setFault(url(), QStringLiteral("GET"), QStringLiteral("/firm/database-info"), 200, "{}", "application/json", 30000);
    std::shared_ptr<NetClient> client = NetClient::open();
    ASSERT_TRUE(client);
    NetRequest request;
    request.url = QUrl(url() + QStringLiteral("/firm/database-info?firm_id=00123"));
    std::unique_ptr<NetTransfer> transfer = client->start(request);
    // The coroutine empties `transfer` while `abort()` is still running, so the abort goes through
    // a plain pointer that nothing resets.
    NetTransfer* const running = transfer.get();
    NetReply reply;
    bool resumed = false;
    const auto wait = [&]() -> QCoro::Task<> {
        NetTransfer::Finished finished = transfer->finished();
        // The reply is copied out before the transfer is let go; `finished` refers to the transfer
        // and must not be used after the reset.
        reply = co_await finished;
        transfer.reset();
        client.reset();
        resumed = true;
    };
    // The task runs at once up to its `co_await` and is suspended there, with the transfer under
    // way.
    QCoro::Task<> waiting = wait();
    EXPECT_FALSE(resumed);
    running->abort();
    // No event loop ran since the abort, so the waiter can only have been resumed inside it.
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(reply.status);
    EXPECT_EQ(reply.errorName, QStringLiteral("OperationCanceledError"));
}

// The roots the program trusts beside the system's (ZUV_EXTRA_CA_FILE) hold for the UI thread's
// requests too, as for HttpClient's: a server whose certificate they issued answers (the demo's
// HTTPS, which the support session and the login use), and without them it is refused.
TEST_F(NetClientTest, TheProgramsExtraRootsVerifyAServerTheyIssuedAndNoneOther)
{
    const zuv::test::TlsTestAuthority authority;
    ASSERT_TRUE(authority.ok()) << "openssl could not make the test certificates";
    // The refusal below proves something only if no extra roots are in force yet.
    ASSERT_TRUE(HttpClient::caBundle().isEmpty()) << "the program trusts extra roots already";
    zuv::test::ZuvServerProcess::Options options;
    options.dataDir = s_server->dataDir();
    options.tlsCertificate = authority.certificate();
    options.tlsKey = authority.key();
    zuv::test::ZuvServerProcess secure(options);
    ASSERT_TRUE(secure.isRunning()) << secure.error().toStdString();
    NetRequest request;
    request.url = QUrl(secure.url() + QStringLiteral("/login"));

    // `open()` reads the roots when it makes a client, so each half of the test opens its own; one
    // opened before the bundle is set would keep refusing.
    const NetReply refused = replyOf(*NetClient::open(), request);
    EXPECT_FALSE(refused.status);
    EXPECT_EQ(refused.failure, NetReply::Failure::Tls) << refused.errorName.toStdString();

    HttpClient::setExtraCaBundle(authority.caFile());
    // The bundle is shared by the whole program, so it is emptied again for the tests that follow.
    const auto untrust = qScopeGuard([] { HttpClient::setExtraCaBundle({}); });
    const NetReply answered = replyOf(*NetClient::open(), request);
    // Whatever the status is, having one shows that the TLS handshake passed.
    EXPECT_TRUE(answered.status) << answered.errorName.toStdString() << ": " << answered.errorText.toStdString();
    EXPECT_EQ(answered.failure, NetReply::Failure::None);
}
