/*
 * Runs HttpClient::perform() against live servers and checks what a caller sees of a request's
 * progress, its failures and its trust roots. The HttpProgressTest cases talk to the server held
 * by ServerSuite; where a case needs a particular reply or a stall, it arranges that with the
 * server before sending the request under test. The trust test starts two TLS servers of its own
 * and asks both from two threads. Its last part changes the program's process-wide roots, so it
 * needs them empty at the start and clears them as it ends.
 */
#include "app/server/http_client.h"
#include "app/server/server_test_support.h"
#include "testing/tls_test_authority.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <latch>
#include <stdexcept>
#include <thread>

using namespace zuv::server;

namespace {

class HttpProgressTest : public test::ServerSuite
{
protected:
    static QString url() { return s_server->url(); }

    // The address of a download that announces `total` bytes, sends `sent` and then goes quiet.
    static QUrl stallingDownload(qint64 total, qint64 sent, int holdMs)
    {
        // A request of its own, sent before the one under test: the server answers with JSON whose
        // `url` names the prepared download. A reply without that field would leave the caller
        // with an empty address.
        HttpRequest r;
        r.method = "POST";
        r.url = QUrl(url() + QStringLiteral("/__faults/stalling-download"));
        // `hold_ms` decides who ends the transfer: 20000 outlasts a caller that gives up after
        // 1500 ms of silence, while 300 lets the server close first.
        r.body = QJsonDocument(QJsonObject{{"total", total}, {"sent", sent}, {"hold_ms", holdMs}}).toJson();
        const HttpResponse reply = HttpClient::perform(r);
        return QUrl(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("url")).toString());
    }

    // A GET of a route whose reply is `body`.
    static HttpRequest cannedReply(const QByteArray& body)
    {
        // The fault names the path alone; the firm_id query is added to the request below. It has
        // to be set before the request goes out.
        test::setFault(url(), QStringLiteral("GET"), QStringLiteral("/firm/database-info"), 200, body,
                       "application/octet-stream");
        HttpRequest r;
        r.url = QUrl(url() + QStringLiteral("/firm/database-info?firm_id=00123"));
        return r;
    }
};

// One call of the progress function; `total` is -1 while the size is not known.
struct Sample
{
    qint64 received;
    qint64 total;
};

} // namespace

TEST_F(HttpProgressTest, ReportsTheGrowingBodyUpToItsAnnouncedSize)
{
    // 3145745 bytes, large enough for the body to arrive in more than one piece.
    const QByteArray body(3 * 1024 * 1024 + 17, 'a');
    HttpRequest r = cannedReply(body);
    QList<Sample> samples;
    // The list needs no lock: it is read after perform() has returned, when no more calls come.
    r.progress = [&](qint64 received, qint64 total) {
        samples.append({received, total});
        return true;
    };
    const HttpResponse reply = HttpClient::perform(r);
    EXPECT_EQ(reply.body, body);
    // An ASSERT, because last() below must not be called on an empty list.
    ASSERT_FALSE(samples.isEmpty());
    // Equal neighbours are allowed, since the function is also called while nothing arrives.
    for (qsizetype i = 1; i < samples.size(); ++i)
        EXPECT_GE(samples[i].received, samples[i - 1].received) << i;
    for (const Sample& s : samples) {
        EXPECT_LE(s.received, qint64(body.size()));
        EXPECT_TRUE(s.total == -1 || s.total == body.size()) << s.total;
    }
    // The finished body has to be reported too, or a caller's percentage would stop short of 100.
    EXPECT_EQ(samples.last().received, body.size());
    EXPECT_EQ(samples.last().total, body.size());
}

TEST_F(HttpProgressTest, FalseFromTheProgressFunctionAbandonsTheRequest)
{
    HttpRequest r = cannedReply(QByteArray(2 * 1024 * 1024, 'b'));
    int calls = 0;
    r.progress = [&](qint64 received, qint64) {
        ++calls;
        // Lets the request go on while no byte of the body has come; the first call that reports
        // some ends it.
        return received == 0;
    };
    try {
        HttpClient::perform(r);
        FAIL() << "not abandoned";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Aborted);
        EXPECT_EQ(e.message(), QStringLiteral("Zahtev je prekinut."));
    }
    EXPECT_GE(calls, 1);
}

TEST_F(HttpProgressTest, AnExceptionOfTheProgressFunctionReachesTheCaller)
{
    HttpRequest r = cannedReply(QByteArray(1024, 'c'));
    // The return type is spelled out because a body that only throws would make the lambda return
    // void, which HttpProgress does not accept.
    r.progress = [](qint64, qint64) -> bool { throw std::runtime_error("disk full"); };
    try {
        HttpClient::perform(r);
        // Handled before std::runtime_error, so an HttpError is told apart from the caller's
        // exception whatever its base classes are.
        FAIL() << "no failure";
    } catch (const HttpError&) {
        FAIL() << "the caller's own failure became an HTTP error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
}

// The progress function keeps being called while nothing arrives, so a caller can end a transfer
// that stopped halfway long before the server gives up.
TEST_F(HttpProgressTest, AStalledTransferIsNoticedWhileTheServerHoldsTheConnection)
{
    HttpRequest r;
    r.url = stallingDownload(10000, 4000, 20000);
    r.streamed = true; // no limit on the body: only the caller's stall check ends it
    // For a streamed request this covers the time until the headers are in, so it does not end the
    // stalled body.
    r.timeoutMs = 5000;
    QElapsedTimer sinceGrowth;
    sinceGrowth.start();
    // -1 makes the first call count as growth even with 0 bytes, which starts the stall time at
    // that call.
    qint64 last = -1;
    Sample seen{-1, -1};
    bool stalled = false;
    r.progress = [&](qint64 received, qint64 total) {
        seen = {received, total};
        if (received != last) {
            last = received;
            sinceGrowth.restart();
        }
        // With calls about once a second while idle, the limit is passed at roughly the second
        // idle call, some two seconds after the last byte.
        stalled = sinceGrowth.elapsed() > 1500;
        return !stalled;
    };
    QElapsedTimer clock;
    clock.start();
    try {
        HttpClient::perform(r);
        FAIL() << "the stalled download finished";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Aborted);
    }
    // Shows that the abort came from the stall check, and the two lines after it that the transfer
    // had stopped at 4000 of 10000 bytes.
    EXPECT_TRUE(stalled);
    EXPECT_EQ(seen.received, 4000);
    EXPECT_EQ(seen.total, 10000);
    // The limit of 10000 ms lies well between the stall check's 1500 ms and the 20000 ms the
    // server holds on.
    EXPECT_LT(clock.elapsed(), 10000) << "the check waited for the server instead";
}

TEST_F(HttpProgressTest, AServerThatClosesAStalledTransferIsAConnectionFailure)
{
    HttpRequest r;
    // The server gives up after 300 ms with 6000 announced bytes still unsent. The progress
    // function always returns true here, so an Aborted failure cannot come from it.
    r.url = stallingDownload(10000, 4000, 300);
    r.streamed = true;
    qint64 received = 0;
    r.progress = [&](qint64 now, qint64) {
        received = now;
        return true;
    };
    try {
        HttpClient::perform(r);
        FAIL() << "a short body was taken as complete";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Connection);
    }
    EXPECT_EQ(received, 4000);
}

TEST_F(HttpProgressTest, TheLocalServerIsReachedPastAConfiguredProxy)
{
    // A proxy that answers nothing: a request sent through it would fail.
    const zuv::test::ScopedEnv http("http_proxy", QStringLiteral("http://127.0.0.1:9"));
    // libcurl takes http_proxy in lower case only, and ALL_PROXY as the fallback for schemes
    // without a variable of their own.
    const zuv::test::ScopedEnv upper("HTTP_PROXY", QStringLiteral("http://127.0.0.1:9"));
    const zuv::test::ScopedEnv all("ALL_PROXY", QStringLiteral("http://127.0.0.1:9"));
    HttpRequest r;
    r.url = QUrl(url() + QStringLiteral("/firm/database-info?firm_id=00123"));
    r.headers.append(qMakePair(QByteArray("Authorization"), ("Bearer " + s_token).toUtf8()));
    const HttpResponse reply = HttpClient::perform(r);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
}

namespace {

// What one thread saw over its requests: how many its own server answered and how many the other
// server refused as untrusted; anything else is a failure.
struct TrustOutcome
{
    int answered = 0;
    int refused = 0;
    QString failure;
};

// Empty `roots` leave the request with the program's own roots; the last part of the trust test
// relies on that.
HttpRequest identityRequest(const QString& serverUrl, const QString& roots)
{
    HttpRequest r;
    r.url = QUrl(serverUrl + QStringLiteral("/customer-server/identity"));
    r.extraCaBundle = roots;
    return r;
}

// Each round asks the own server and then the other one, so a run without failure ends with
// `answered` and `refused` both equal to `rounds`. A failure keeps the next round from starting.
TrustOutcome askBoth(const QString& roots, const QString& ownUrl, const QString& otherUrl, int rounds)
{
    TrustOutcome out;
    for (int i = 0; i < rounds && out.failure.isEmpty(); ++i) {
        try {
            const HttpResponse reply = HttpClient::perform(identityRequest(ownUrl, roots));
            if (reply.status == 200)
                ++out.answered;
            else
                out.failure = QStringLiteral("own server: HTTP ") + QString::number(reply.status);
        } catch (const HttpError& e) {
            out.failure = QStringLiteral("own server: ") + e.detail();
        }
        try {
            HttpClient::perform(identityRequest(otherUrl, roots));
            // Reached when perform() returns at all: whatever the status, a reply means the
            // certificate was accepted.
            out.failure = QStringLiteral("the other authority's server was trusted");
        } catch (const HttpError& e) {
            // Only a TLS failure counts as a refusal; a server that is down would otherwise pass
            // for an untrusted one.
            if (e.kind() == HttpError::Kind::Tls)
                ++out.refused;
            else
                out.failure = QStringLiteral("other server: ") + e.detail();
        }
    }
    return out;
}

} // namespace

// Two requests at the same time on two threads, each naming the roots it trusts: each reaches the
// server its own authority issued and is refused by the other one, whatever the other thread trusts
// meanwhile, and the program's own roots are neither changed nor consulted.
TEST(HttpTrustTest, ConcurrentRequestsEachTrustOnlyTheirOwnRoots)
{
    // Both authorities are given the same address, so a refusal is due to the issuer and not to a
    // name that does not match.
    const zuv::test::TlsTestAuthority first({QStringLiteral("IP:127.0.0.1")}, QStringLiteral("ZUV Test CA One"));
    const zuv::test::TlsTestAuthority second({QStringLiteral("IP:127.0.0.1")}, QStringLiteral("ZUV Test CA Two"));
    ASSERT_TRUE(first.ok() && second.ok()) << "openssl could not make the test certificates";
    ASSERT_TRUE(HttpClient::caBundle().isEmpty()) << "the program trusts extra roots already";
    zuv::test::ZuvServerProcess::Options options;
    options.serverId = QStringLiteral("tls-one");
    options.tlsCertificate = first.certificate();
    options.tlsKey = first.key();
    zuv::test::ZuvServerProcess serverOne(options);
    ASSERT_TRUE(serverOne.isRunning()) << serverOne.error().toStdString();
    // `options` is reused: the second server gets the first one's data directory but its own id,
    // certificate and key. Being declared later, it is also destroyed first.
    options.dataDir = serverOne.dataDir();
    options.serverId = QStringLiteral("tls-two");
    options.tlsCertificate = second.certificate();
    options.tlsKey = second.key();
    zuv::test::ZuvServerProcess serverTwo(options);
    ASSERT_TRUE(serverTwo.isRunning()) << serverTwo.error().toStdString();

    const int rounds = 8;
    // Holds each thread until the other has started, so that their requests overlap. Without it
    // one thread could be done before the other begins.
    std::latch bothReady(2);
    TrustOutcome one;
    TrustOutcome two;
    std::thread threadOne([&] {
        bothReady.arrive_and_wait();
        one = askBoth(first.caFile(), serverOne.url(), serverTwo.url(), rounds);
    });
    std::thread threadTwo([&] {
        bothReady.arrive_and_wait();
        two = askBoth(second.caFile(), serverTwo.url(), serverOne.url(), rounds);
    });
    // Both joins must come before the outcomes are read: each thread writes its own without a
    // lock, and a thread destroyed unjoined ends the process.
    threadOne.join();
    threadTwo.join();
    // Eight rounds on two threads make 32 requests, half of them answered and half refused.
    for (const TrustOutcome* outcome : {&one, &two}) {
        EXPECT_EQ(outcome->failure, QString());
        EXPECT_EQ(outcome->answered, rounds);
        EXPECT_EQ(outcome->refused, rounds);
    }
    // The roots named by the requests must not have leaked into the process-wide ones.
    EXPECT_TRUE(HttpClient::caBundle().isEmpty());

    // A request's own roots take the place of the program's; one without them trusts the program's.
    HttpClient::setExtraCaBundle(second.caFile());
    // The roots belong to the whole process, so they are cleared even if an exception leaves the
    // test early; later tests would otherwise trust this authority.
    const auto trustCleared = qScopeGuard([] { HttpClient::setExtraCaBundle({}); });
    EXPECT_EQ(HttpClient::perform(identityRequest(serverTwo.url(), {})).status, 200);
    // The program trusts the second authority now, yet a request that names the first one's file
    // must still refuse the second server.
    const TrustOutcome own = askBoth(first.caFile(), serverOne.url(), serverTwo.url(), 1);
    EXPECT_EQ(own.failure, QString());
    EXPECT_EQ(own.refused, 1);
}
