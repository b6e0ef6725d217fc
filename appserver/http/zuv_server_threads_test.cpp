// The connections of zuv_server are served by several I/O threads: a heartbeat answers while other
// connections stall or flood, a session's end reaches every thread at once, a change written into
// the sessions table behind the server reaches them too, no password hash runs on an I/O thread,
// and a task for every I/O thread (giving a large body's memory back) runs on each of them.

#include "appserver/http/http_server.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/server_settings.h"
#include "appserver/http/server_settings_test_support.h"
#include "appserver/http/zuv_server_routes.h"
#include "platform/sql/sqlite_db.h"
#include "testing/fisk_verification_site.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using Answer = test::ServerAnswer;
using test::call;
using test::startServer;

// A connection kept open over several requests, as a client that reuses its connection: one
// request, then its whole answer.
class KeptConnection
{
public:
    // Connects at once and blocks for up to five seconds. A failed connect is not reported here,
    // so a test checks connected() before its first send().
    explicit KeptConnection(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_socket.waitForConnected(5000);
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // Writes one request, then reads until the header and the announced body length have arrived.
    // The buffer lives only for this call, so requests go strictly one after another. When the
    // peer closes early or twenty seconds pass, a default Answer comes back, and the caller's
    // status check fails on it.
    Answer send(const QByteArray& method, const QString& path, const QJsonObject& body, const QString& token)
    {
        // A GET ignores `body` and goes out with Content-Length: 0.
        const QByteArray json = method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
        QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
        if (!token.isEmpty())
            request += "Authorization: Bearer " + token.toUtf8() + "\r\n";
        request += "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
        m_socket.write(request);
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            const qsizetype headEnd = received.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                // Lowered, so that the header name is found however the server spells it. The
                // searched text "content-length: " is 16 characters long, which is why the number
                // starts at `at + 16`.
                const QByteArray head = received.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length: ");
                const qsizetype length = at < 0 ? 0 : head.mid(at + 16, head.indexOf('\r', at) - at - 16).toLongLong();
                // The 4 is the blank line after the header: with headEnd at 120 and a length of
                // 15, the answer is whole at 139 bytes. An answer without a length counts as
                // having no body.
                if (received.size() >= headEnd + 4 + length) {
                    Answer answer;
                    // In "HTTP/1.1 200 OK" the status code is the three characters from offset 9.
                    answer.status = received.mid(9, 3).toInt();
                    answer.body = QJsonDocument::fromJson(received.mid(headEnd + 4, length)).object();
                    return answer;
                }
            }
            // A closed socket can still hold bytes that were not read yet, so the loop gives up
            // only once nothing is left in it.
            if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0)
                break;
            // Bytes already buffered are taken first, since waitForReadyRead() waits for new ones.
            // The short wait brings the loop back to its clock and to the check for a closed peer.
            if (m_socket.bytesAvailable() > 0 || m_socket.waitForReadyRead(100))
                received += m_socket.readAll();
        }
        return {};
    }

private:
    QTcpSocket m_socket;
};

// The form in which the sessions table keys a token: its SHA-256 as lower-case hex. The expiry
// test finds its row by it.
QString tokenHash(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// The load is built up first: silent connections, then the flood. Only when the flood is seen to
// be answered are the heartbeats timed, so that the measured times are those under load.
TEST(ZuvServerThreads, AHeartbeatAnswersWhileOtherConnectionsStallOrFlood)
{
    QTemporaryDir dir;
    // Two I/O threads: every one of them carries stalled and flooding connections.
    auto server = startServer(dir, {{"io_threads", 2}, {"stall_timeout_ms", 30000}, {"header_timeout_ms", 60000}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("threads"));
    ASSERT_FALSE(token.isEmpty());

    // Half of the stalled connections stop inside their header, half inside their body.
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 120; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        ASSERT_TRUE(s->waitForConnected(5000));
        // An odd `i` announces 100000 body bytes and sends six of them, an even one breaks off
        // inside a header name. Neither request can ever be complete, so the server is left
        // waiting on all 120.
        s->write(i % 2 ? QByteArray("POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{\"user")
                       : QByteArray("POST /sifarnici/save HTTP/1.1\r\nHost: x\r\nAuthori"));
        // Qt buffers a write, and no event loop runs in this loop to send it. Without the wait a
        // connection could stay merely silent instead of stopping halfway.
        s->waitForBytesWritten(1000);
        stalled.push_back(std::move(s));
    }
    // Flooding clients send megabyte bodies back to back, each on a connection of its own.
    const QString base = server->url();
    const QByteArray padded = QJsonDocument(QJsonObject{{"pad", QString(1024 * 1024, u'p')}}).toJson(QJsonDocument::Compact);
    // The flood threads hold these by reference, so each thread has to be joined before the test
    // leaves this scope.
    std::atomic<bool> stop{false};
    std::atomic<int> flooded{0};
    std::atomic<int> floodFailed{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 6; ++i)
        flood.emplace_back([&] {
            while (!stop) {
                const int status = test::send(base, "POST", QStringLiteral("/session/heartbeat"), padded, token).status;
                ++(status == 200 ? flooded : floodFailed);
            }
        });
    // Twelve answers are two for each flooding thread on average. On a timeout the threads are
    // joined before FAIL(), which returns from the test: destroying a std::thread that is still
    // joinable ends the whole process.
    if (!QTest::qWaitFor([&] { return flooded >= 12; }, 60000)) {
        stop = true;
        for (std::thread& t : flood)
            t.join();
        FAIL() << "the flood did not get going: " << floodFailed.load() << " refused";
    }

    // The slowest of the twenty is kept, not their average, so that one heartbeat stuck behind
    // another connection is enough to fail.
    qint64 slowest = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(call(base, "POST", QStringLiteral("/session/heartbeat"), {}, token).status, 200) << i;
        slowest = qMax(slowest, clock.elapsed());
    }
    const Answer firms = call(base, "GET", QStringLiteral("/user/firms"), {}, token);
    stop = true;
    for (std::thread& t : flood)
        t.join();
    EXPECT_LT(slowest, 2000) << "a heartbeat waited for the stalled or flooding connections";
    EXPECT_EQ(firms.status, 200) << "an ordinary request is answered as well";
    EXPECT_EQ(floodFailed, 0);
    // A stalled connection counts only while it is connected and has received nothing. An early
    // error answer would leave bytes to read, and an early close would change the state.
    int open = 0;
    for (auto& s : stalled)
        open += s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0;
    EXPECT_EQ(open, int(stalled.size())) << "a stalled connection is answered only at its own time limit";
}

// Every connection is first used with success, so that each has served the live session, and only
// then is the session released through a separate call. The second round follows without any wait:
// the end must hold as soon as the release is answered.
TEST(ZuvServerThreads, ASessionEndsOnEveryConnectionAtOnce)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"io_threads", 4}, {"max_body_bytes", 1048576}, {"max_document_body_bytes", 2097152}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("everywhere"));
    ASSERT_FALSE(token.isEmpty());
    // Eight kept connections: two on each I/O thread.
    std::vector<std::unique_ptr<KeptConnection>> connections;
    for (int i = 0; i < 8; ++i) {
        connections.push_back(std::make_unique<KeptConnection>(server->port()));
        ASSERT_TRUE(connections.back()->connected());
    }
    // The name alone is 1572864 bytes, between the ordinary limit of 1048576 and the document
    // limit of 2097152 set above. The request therefore passes only where the larger limit is
    // granted.
    const QJsonObject large = test::demoFirmBody({{"operation", "exists"}, {"name", QString(1536 * 1024, u'a')}});
    for (auto& c : connections) {
        EXPECT_EQ(c->send("POST", QStringLiteral("/session/heartbeat"), {}, token).status, 200);
        EXPECT_EQ(c->send("POST", QStringLiteral("/rob/reports/local/file"), large, token).status, 200)
            << "the larger body of a signed-in caller";
    }

    ASSERT_EQ(call(server->url(), "POST", QStringLiteral("/session/release"), {{"device_id", "everywhere"}}, token)
                  .body.value(QStringLiteral("released")),
              QJsonValue(true));
    for (auto& c : connections) {
        const Answer heartbeat = c->send("POST", QStringLiteral("/session/heartbeat"), {}, token);
        EXPECT_EQ(heartbeat.status, 401);
        EXPECT_EQ(heartbeat.detail(), QStringLiteral("Token prijave nije važeći."));
        EXPECT_EQ(c->send("GET", QStringLiteral("/user/firms"), {}, token).status, 401);
        // The refusal is 413 and not 401 because the size is judged by the ordinary limit once the
        // caller no longer counts as signed in. It comes last on each connection, so nothing here
        // depends on the connection surviving a refused body.
        EXPECT_EQ(c->send("POST", QStringLiteral("/rob/reports/local/file"), large, token).status, 413)
            << "the body limit of every I/O thread knows the session ended";
    }
}

TEST(ZuvServerThreads, AHeartbeatWritesTheNewExpiryWhenTheSessionNeedsIt)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("expiry"));
    ASSERT_FALSE(token.isEmpty());
    // Opens the central database anew for each reading, so that it sees what the server has
    // written by then. A missing row reads as 0 and fails each comparison below.
    const auto expires = [&] {
        sql::Database central(server->centralDatabase());
        return central.scalar(QStringLiteral("SELECT expires FROM sessions WHERE token_hash = ?"), {tokenHash(token)}).toLongLong();
    };
    // A fresh login lies more than 39600 seconds ahead. The same bound is used after the
    // shortening to 60 seconds, so only a real extension can pass it again.
    ASSERT_GT(expires(), QDateTime::currentSecsSinceEpoch() + 11 * 3600);
    // The session is shortened behind the server's back, to end in a minute.
    {
        sql::Database central(server->centralDatabase());
        central.execute(QStringLiteral("UPDATE sessions SET expires = ? WHERE token_hash = ?"),
                        {QDateTime::currentSecsSinceEpoch() + 60, tokenHash(token)});
    }
    // Once the server has seen it, a heartbeat is no longer answered from memory alone: it is
    // extended again in the table.
    int status = 200;
    (void)QTest::qWaitFor([&] {
        // Each round sends a heartbeat and then looks at the table. Any status other than 200 ends
        // the wait early, and the assertion after it reports that status instead of a bare
        // timeout.
        status = call(server->url(), "POST", QStringLiteral("/session/heartbeat"), {}, token).status;
        return status != 200 || expires() >= QDateTime::currentSecsSinceEpoch() + 11 * 3600;
    }, 30000);
    ASSERT_EQ(status, 200);
    EXPECT_GT(expires(), QDateTime::currentSecsSinceEpoch() + 11 * 3600);
}

TEST(ZuvServerThreads, OverTlsAHandshakeThatNeverEndsIsClosedAtTheHeaderTime)
{
    QTemporaryDir dir;
    test::FiskVerificationSite site(test::demoFolderWithSettings(dir, {{"header_timeout_ms", 1500}, {"io_threads", 2}}));
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    const QString https = QStringLiteral("https://") + site.host();
    EXPECT_EQ(test::send(https, "GET", QStringLiteral("/customer-server/identity")).status, 200);

    // A peer that connects and never says a word is cut off at the header time.
    QTcpSocket silent;
    silent.connectToHost(QStringLiteral("127.0.0.1"), site.server().port());
    ASSERT_TRUE(silent.waitForConnected(5000));
    QElapsedTimer clock;
    clock.start();
    // The state is looked at first because waitForDisconnected() returns false on a socket that is
    // already unconnected, which would fail a peer that was closed correctly.
    EXPECT_TRUE(silent.state() == QAbstractSocket::UnconnectedState || silent.waitForDisconnected(10000));
    // The lower bound shows that time closed the connection, not an immediate refusal. It stays
    // 500 ms under the configured 1500, as this clock starts only after the connect.
    EXPECT_GE(clock.elapsed(), 1000);
    // One that speaks plain HTTP to it is closed at once.
    QTcpSocket plain;
    plain.connectToHost(QStringLiteral("127.0.0.1"), site.server().port());
    ASSERT_TRUE(plain.waitForConnected(5000));
    clock.restart();
    plain.write("GET /customer-server/identity HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(plain.state() == QAbstractSocket::UnconnectedState || plain.waitForDisconnected(10000));
    // Under 1000 ms the header time of 1500 cannot have run out, so the closing must come from the
    // plain text itself.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(test::send(https, "GET", QStringLiteral("/customer-server/identity")).status, 200) << "the server serves on";
}

TEST(ZuvServerThreads, NoPasswordHashRunsOnAnIoThread)
{
    using namespace zuv::appserver;
    const ServerSettings settings;
    const QByteArray stored = hashPassword(QStringLiteral("lozinka-1"));
    // Each request is answered from the thread that read it, then from a worker.
    std::atomic<bool> onIoThread{false};
    std::atomic<bool> refusedThere{false};
    std::atomic<bool> checkedOnWorker{false};
    QThreadPool workers;
    HttpServer http(
        settings, 2, [](const HttpRequest&) { return BodyAllowance{1024, false}; },
        [&](HttpRequest, Responder respond) {
            onIoThread = HttpServer::onIoThread();
            // On an I/O thread verifyPassword() is expected to throw std::logic_error. If it
            // returned instead, `refusedThere` would stay false and the test would fail.
            try {
                verifyPassword(stored, QStringLiteral("lozinka-1"));
            } catch (const std::logic_error&) {
                refusedThere = true;
            }
            // `respond` is copied into the task, since the handler returns before the worker runs.
            // The result is stored before the answer goes out, so it is set by the time the client
            // has its 200.
            workers.start([&, respond] {
                checkedOnWorker = verifyPassword(stored, QStringLiteral("lozinka-1"));
                respond(Reply::ok());
            });
        });
    // Port 0 lets the system choose a free one. The chosen port is returned, and 0 stands for a
    // failure.
    const quint16 port = http.listen(QHostAddress::LocalHost, 0, nullptr);
    ASSERT_NE(port, 0);
    // The send blocks its caller until the answer is there, so it runs on a thread of its own
    // while this one keeps processing events in the wait below.
    auto answer = std::async(std::launch::async, [port] {
        return test::send(QStringLiteral("http://127.0.0.1:%1").arg(port), "POST", QStringLiteral("/x"), "{}").status;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_EQ(answer.get(), 200);
    EXPECT_TRUE(onIoThread);
    EXPECT_TRUE(refusedThere) << "argon2id ran on the thread that serves connections";
    EXPECT_TRUE(checkedOnWorker);
    EXPECT_FALSE(HttpServer::onIoThread());
    // The client may have its answer while the worker is still leaving its task. `http` is
    // destroyed before `workers`, so the pool has to be idle before the scope ends.
    workers.waitForDone();
}

TEST(ZuvServerThreads, ATaskForEveryIoThreadRunsOnceOnEachOfThem)
{
    using namespace zuv::appserver;
    const ServerSettings settings;
    HttpServer http(
        settings, 3, [](const HttpRequest&) { return BodyAllowance{1024, false}; },
        [](HttpRequest, Responder respond) { respond(Reply::ok()); });
    QMutex mutex;
    QSet<QThread*> threads;
    std::atomic<int> runs{0};
    std::atomic<bool> elsewhere{false};
    // Asked from a thread that is none of them, as a worker asks after a large body.
    std::thread asker([&] {
        // The task holds the test's locals by reference, not the asker's, so it may still run
        // after the asking thread has ended. The wait below is what gives it time.
        http.runOnEachIoThread([&] {
            if (!HttpServer::onIoThread())
                elsewhere = true;
            // The thread is entered and counted under one lock, the count last: whoever sees three
            // runs finds all three entries in the set.
            QMutexLocker lock(&mutex);
            threads.insert(QThread::currentThread());
            ++runs;
        });
    });
    asker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.load() >= 3; }, 20000));
    EXPECT_FALSE(elsewhere);
    QMutexLocker lock(&mutex);
    // Three different threads over three runs leave exactly one run for each. Either number alone
    // would not show it.
    EXPECT_EQ(threads.size(), 3);
    EXPECT_EQ(runs.load(), 3);
}
