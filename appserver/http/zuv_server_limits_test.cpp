// zuv_server under load and attack: long handlers beside short ones, the limits of the HTTP layer,
// typed bodies, guessing of passwords and codes, and ended sessions. The server runs for real on
// loopback with short limits from its data folder's server_settings.json.

#include "appserver/http/server_settings_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <functional>

#include <future>
#include <vector>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using Answer = test::ServerAnswer;
using test::call;
using test::startServer;

// Sends bytes on a connection of its own and reads until the server closes it (or the wait ends).
struct RawAnswer
{
    int status = 0;
    QJsonObject body;
    bool closed = false;
    qint64 elapsedMs = 0;
};

RawAnswer rawExchange(quint16 port, const QByteArray& bytes, int waitMs = 10000)
{
    RawAnswer out;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return out;
    QElapsedTimer clock;
    clock.start();
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    QByteArray received;
    while (clock.elapsed() < waitMs) {
        if (socket.waitForReadyRead(100))
            received += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState) {
            received += socket.readAll();
            out.closed = true;
            break;
        }
    }
    out.elapsedMs = clock.elapsed();
    const QRegularExpressionMatch status = QRegularExpression(QStringLiteral("^HTTP/1\\.1 (\\d{3})")).match(QString::fromLatin1(received));
    out.status = status.hasMatch() ? status.captured(1).toInt() : 0;
    const qsizetype bodyAt = received.indexOf("\r\n\r\n");
    if (bodyAt >= 0)
        out.body = QJsonDocument::fromJson(received.mid(bodyAt + 4)).object();
    return out;
}

const QJsonObject kShortLimits{
    {"max_body_bytes", 1048576},       {"max_document_body_bytes", 2097152}, {"max_header_bytes", 16384},
    {"stall_timeout_ms", 600},         {"header_timeout_ms", 3000},          {"sql_time_limit_ms", 3000},
    {"sql_reply_max_bytes", 1048576},  {"throttle_free_attempts", 2},        {"throttle_delay_ms", 400},
    {"throttle_max_delay_ms", 800},    {"throttle_lock_after", 4},           {"throttle_lock_seconds", 2},
    {"session_sweep_seconds", 1},      {"throttle_address_factor", 20},
};

class ZuvServerLimitsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_server = startServer(*s_dir, kShortLimits).release();
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_dir;
    }
    static QString url() { return s_server->url(); }
    static QString login(const QString& oper = QStringLiteral("00")) { return zuv::server::test::login(*s_server, oper, QStringLiteral("limits")); }
    static QJsonObject firm(const QJsonObject& body = {}) { return test::demoFirmBody(body); }
    // Confirms the activation just requested for who with the code the server mailed: the device's token.
    static QString confirmActivation(const QJsonObject& who)
    {
        QFile codeFile(QDir(s_server->dataDir()).filePath(QStringLiteral("mail/activation-") + who.value("pib").toString()
                                                          + QStringLiteral(".txt")));
        if (!codeFile.open(QIODevice::ReadOnly))
            return {};
        QJsonObject confirm = who;
        confirm.insert(QStringLiteral("code"), QString::fromLatin1(codeFile.readAll()).trimmed());
        return call(url(), "POST", QStringLiteral("/activation/confirm"), confirm).body.value(QStringLiteral("user_token")).toString();
    }
    static QTemporaryDir* s_dir;
    static ZuvServerProcess* s_server;
};
QTemporaryDir* ZuvServerLimitsTest::s_dir = nullptr;
ZuvServerProcess* ZuvServerLimitsTest::s_server = nullptr;

} // namespace

TEST_F(ZuvServerLimitsTest, ANeverEndingQueryHoldsUpNoOtherRequestAndEndsAtItsTimeLimit)
{
    const QString token = login();
    ASSERT_FALSE(token.isEmpty());
    const QString base = url();
    auto endless = std::async(std::launch::async, [base, token] {
        return call(base, "POST", QStringLiteral("/rob/reports/local/data"),
                    firm({{"operation", "sql"},
                          {"sql", "SELECT count(*) FROM s_roba a, s_roba b, s_roba c, s_roba d, s_roba e, s_roba f"}}),
                    token);
    });
    QThread::msleep(300); // a fixed time on purpose: the endless query is still running after it
    if (endless.wait_for(std::chrono::seconds(0)) != std::future_status::timeout)
        FAIL() << "the query ended too soon: " << endless.get().detail().toStdString();
    // The requests beside it are answered while it runs: the ordering is what is checked here.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(call(base, "GET", QStringLiteral("/customer-server/identity")).status, 200);
    // Meant to be a few milliseconds; the margin only absorbs a busy test machine.
    EXPECT_LT(clock.elapsed(), 1000) << "the identity waited for the query";
    EXPECT_EQ(call(base, "POST", QStringLiteral("/session/heartbeat"), {}, token).status, 200);
    EXPECT_FALSE(login().isEmpty());
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(endless.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the parallel requests waited for the query";
    const Answer stopped = endless.get();
    EXPECT_EQ(stopped.status, 400);
    EXPECT_EQ(stopped.detail(), QStringLiteral("SQL upit je prekinut: trajao je duže od 3 s."));
}

TEST_F(ZuvServerLimitsTest, AHugeSqlValueIsRefusedBeforeTheReplyGrows)
{
    const QString token = login();
    const Answer huge = call(url(), "POST", QStringLiteral("/rob/reports/local/data"),
                             firm({{"operation", "sql"}, {"sql", "SELECT replace(hex(zeroblob(1000000)), '00', 'xx') AS v"}}),
                             token);
    EXPECT_EQ(huge.status, 400);
    EXPECT_EQ(huge.detail(), QStringLiteral("Rezultat SQL upita je prevelik (najviše 200000 redova i 1 MiB)."));
    const Answer small = call(url(), "POST", QStringLiteral("/rob/reports/local/data"),
                              firm({{"operation", "sql"}, {"sql", "SELECT 1 AS v"}}), token);
    EXPECT_EQ(small.status, 200);
}

TEST_F(ZuvServerLimitsTest, AnOversizedBodyIsRefusedWithoutBeingRead)
{
    // Announced only: the refusal comes before a byte of the body.
    const RawAnswer announced = rawExchange(
        s_server->port(), "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 209715200\r\n\r\n");
    EXPECT_EQ(announced.status, 413);
    EXPECT_EQ(announced.body.value(QStringLiteral("detail")).toString(), QStringLiteral("Zahtev je prevelik (najviše 1 MiB)."));
    EXPECT_TRUE(announced.closed);

    // Sent for real by the client library: it reads the same refusal.
    QJsonObject big{{"user_name", QString(2 * 1024 * 1024, u'a')}, {"password", "x"}};
    const Answer sent = call(url(), "POST", QStringLiteral("/login"), big);
    EXPECT_EQ(sent.status, 413);
    EXPECT_EQ(sent.detail(), QStringLiteral("Zahtev je prevelik (najviše 1 MiB)."));

    // A route that takes documents has the larger limit, for a signed-in caller only.
    const RawAnswer anonymous = rawExchange(
        s_server->port(),
        "POST /rob/reports/local/file HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1572864\r\n\r\n");
    EXPECT_EQ(anonymous.status, 413);
    const Answer document = call(url(), "POST", QStringLiteral("/rob/reports/local/file"),
                                 firm({{"operation", "exists"}, {"name", QString(1536 * 1024, u'a')}}), login());
    EXPECT_EQ(document.status, 200) << document.detail().toStdString();
}

// A body far beyond a small route's limit, sent whole by the client library before it reads a
// byte of the answer: the server reads and drops it, so the client gets the refusal, not a reset.
TEST_F(ZuvServerLimitsTest, AFarOversizedBodyOnASmallRouteIsAnswered413NotReset)
{
    const QString token = login();
    ASSERT_FALSE(token.isEmpty());
    const QByteArray huge = QJsonDocument(firm({{"naziv", QString(24 * 1024 * 1024, u'a')}})).toJson(QJsonDocument::Compact);
    struct Case
    {
        const char* name;
        QString path;
        QString token;
    };
    const std::vector<Case> cases{
        {"not signed in", QStringLiteral("/login"), QString()},
        {"signed in, a small route", QStringLiteral("/fin/nalozi/save"), token},
    };
    for (const Case& c : cases) {
        const Answer refused = test::answerOf(test::send(url(), "POST", c.path, huge, c.token));
        EXPECT_EQ(refused.status, 413) << c.name;
        EXPECT_EQ(refused.detail(), QStringLiteral("Zahtev je prevelik (najviše 1 MiB).")) << c.name;
    }
    // The server goes on serving.
    EXPECT_EQ(call(url(), "POST", QStringLiteral("/session/heartbeat"), {}, token).status, 200);
}

TEST_F(ZuvServerLimitsTest, StalledAndSlowRequestsAreClosed)
{
    const RawAnswer stalledBody = rawExchange(
        s_server->port(), "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"user");
    EXPECT_EQ(stalledBody.status, 408);
    EXPECT_EQ(stalledBody.body.value(QStringLiteral("detail")).toString(), QStringLiteral("Zahtev nije stigao na vreme."));
    EXPECT_TRUE(stalledBody.closed);
    EXPECT_LT(stalledBody.elapsedMs, 5000);

    const RawAnswer stalledHeader = rawExchange(s_server->port(), "GET /customer-server/identity HTTP/1.1\r\nHost:");
    EXPECT_EQ(stalledHeader.status, 408);
    EXPECT_TRUE(stalledHeader.closed);

    // A header dripped byte by byte never finishes: the header's own deadline ends it.
    QTcpSocket slow;
    slow.connectToHost(QStringLiteral("127.0.0.1"), s_server->port());
    ASSERT_TRUE(slow.waitForConnected(5000));
    slow.write("GET /customer-server/identity HTTP/1.1\r\n");
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    while (clock.elapsed() < 8000 && slow.state() == QAbstractSocket::ConnectedState) {
        slow.write("X-Slow: 1\r\n");
        slow.waitForBytesWritten(100);
        if (slow.waitForReadyRead(300))
            answer += slow.readAll();
    }
    answer += slow.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 408")) << answer.left(40).toStdString();
    EXPECT_LT(clock.elapsed(), 7000);

    const RawAnswer hugeHeader = rawExchange(
        s_server->port(), "GET /customer-server/identity HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n");
    EXPECT_EQ(hugeHeader.status, 431);
    EXPECT_EQ(hugeHeader.body.value(QStringLiteral("detail")).toString(), QStringLiteral("Zaglavlje zahteva je preveliko."));
}

TEST_F(ZuvServerLimitsTest, AKeptAliveConnectionServesRequestsOneAfterAnother)
{
    const QByteArray one = "GET /customer-server/identity HTTP/1.1\r\nHost: x\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), s_server->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(one + one); // pipelined
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (received.count("HTTP/1.1 200") < 2 && clock.elapsed() < 5000) {
        if (socket.waitForReadyRead(200))
            received += socket.readAll();
    }
    EXPECT_EQ(received.count("HTTP/1.1 200"), 2);
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(ZuvServerLimitsTest, ACodeListSaveOfTheWrongTypeIsRefusedAndStoresNothing)
{
    const QString token = login();
    sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
    const QString before = db.scalar(QStringLiteral("SELECT count(*) FROM s_pp"));
    const struct
    {
        const char* name;
        QJsonObject body;
        const char* detail;
    } cases[] = {
        {"row as text", {{"entity", "partneri"}, {"row", "x"}}, "Neispravan zahtev: polje row mora biti objekat."},
        {"key as a list", {{"entity", "partneri"}, {"row", QJsonObject{{"naziv", "X"}}}, {"key", QJsonArray{1}}},
         "Neispravan zahtev: polje key mora biti objekat."},
        {"entity as a number", {{"entity", 7}, {"row", QJsonObject{{"naziv", "X"}}}},
         "Neispravan zahtev: polje entity mora biti tekst."},
        {"a field as an object", {{"entity", "partneri"}, {"row", QJsonObject{{"naziv", QJsonObject{}}}}},
         "Neispravna vrednost polja: naziv"},
        {"no row", {{"entity", "partneri"}}, "Nedostaju podaci zapisa."},
    };
    for (const auto& c : cases) {
        const Answer refused = call(url(), "POST", QStringLiteral("/sifarnici/save"), firm(c.body), token);
        EXPECT_EQ(refused.status, 400) << c.name;
        EXPECT_EQ(refused.detail(), QString::fromUtf8(c.detail)) << c.name;
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM s_pp")), before);
}

TEST_F(ZuvServerLimitsTest, SavesSideBySideGetDistinctRevisionsAndOneRevisionIsSavedOnce)
{
    const QString token = login();
    const QString base = url();
    constexpr int kSaves = 16;
    std::vector<std::future<Answer>> saves;
    for (int i = 0; i < kSaves; ++i) {
        saves.push_back(std::async(std::launch::async, [base, token, i] {
            return call(base, "POST", QStringLiteral("/sifarnici/save"),
                        firm({{"entity", "partneri"},
                              {"key", QJsonObject{{"sifra", QStringLiteral("%1").arg(i + 101, 5)}}},
                              {"row", QJsonObject{{"naziv", QStringLiteral("Istovremeno %1").arg(i)}}}}),
                        token);
        }));
    }
    for (auto& f : saves)
        EXPECT_EQ(f.get().status, 200);
    sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(DISTINCT _rev) FROM s_pp WHERE naziv LIKE 'Istovremeno %'")),
              QString::number(kSaves));

    // Stored arrays: of several saves of one revision exactly one passes, the others are told.
    std::vector<std::future<Answer>> same;
    for (int i = 0; i < 8; ++i) {
        same.push_back(std::async(std::launch::async, [base, token, i] {
            return call(base, "POST", QStringLiteral("/rob/reports/local/farr"),
                        firm({{"operation", "save"}, {"name", "ISTI"}, {"mode", "FIRM"}, {"value", QJsonArray{i}}}), token);
        }));
    }
    int passed = 0;
    for (auto& f : same) {
        const Answer a = f.get();
        passed += a.status == 200;
        EXPECT_TRUE(a.status == 200 || a.status == 409) << a.status << ' ' << a.detail().toStdString();
    }
    EXPECT_EQ(passed, 1);
}

TEST_F(ZuvServerLimitsTest, WrongPasswordsAreSlowedThenLockedAndTheRightOneWorksAfterTheLock)
{
    const QString user = ZuvServerProcess::demoUserName(QStringLiteral("01"));
    const QJsonObject wrong{{"user_name", user}, {"password", "pogresno"}, {"oper_id", "01"}};
    const QJsonObject right{{"user_name", user}, {"password", s_server->demoPassword(QStringLiteral("01"))}, {"oper_id", "01"}};
    // Two free attempts, a third that starts the wait.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call(url(), "POST", QStringLiteral("/login"), wrong).status, 401) << i;
    const Answer slowed = call(url(), "POST", QStringLiteral("/login"), right);
    EXPECT_EQ(slowed.status, 429);
    EXPECT_EQ(slowed.detail(), QStringLiteral("Previše neuspešnih pokušaja. Pokušajte ponovo za 1 s."));
    QThread::msleep(500); // a fixed time on purpose: the attempts' clock moves on inside the slowed second
    EXPECT_EQ(call(url(), "POST", QStringLiteral("/login"), wrong).status, 401); // the fourth locks
    const Answer locked = call(url(), "POST", QStringLiteral("/login"), right);
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.detail(),
              QStringLiteral("Prijava je privremeno zaključana zbog previše neuspešnih pokušaja. Pokušajte ponovo za 1 min."));
    // Other users are not held up by it.
    EXPECT_FALSE(login().isEmpty());
    QThread::msleep(2200); // a fixed time on purpose: longer than the lock time of these settings
    const Answer after = call(url(), "POST", QStringLiteral("/login"), right);
    EXPECT_EQ(after.status, 200) << after.detail().toStdString();
}

TEST_F(ZuvServerLimitsTest, WrongPasswordsFarApartStartTheCountAgain)
{
    const QJsonObject wrong{{"user_name", "nepoznat"}, {"password", "pogresno"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call(url(), "POST", QStringLiteral("/login"), wrong).status, 401) << i;
    EXPECT_EQ(call(url(), "POST", QStringLiteral("/login"), wrong).status, 429);
    QThread::msleep(2300); // longer than the lock time of these settings
    EXPECT_EQ(call(url(), "POST", QStringLiteral("/login"), wrong).status, 401);
    EXPECT_EQ(call(url(), "POST", QStringLiteral("/login"), wrong).status, 401) << "the count started again";
}

TEST_F(ZuvServerLimitsTest, ANewActivationCodeKeepsTheWrongAttemptsOfTheOneItReplaces)
{
    QFile demo(QDir(s_server->dataDir()).filePath(QStringLiteral("DEMO.txt")));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QString pib = QRegularExpression(QStringLiteral("PIB: (\\d+)")).match(QString::fromUtf8(demo.readAll())).captured(1);
    const QJsonObject who{{"pib", pib}, {"email", "demo@example.invalid"}, {"device_id", "guesser"}};
    ASSERT_EQ(call(url(), "POST", QStringLiteral("/activation/request"), who).status, 200);
    QJsonObject guess = who;
    guess.insert(QStringLiteral("code"), QStringLiteral("no-code"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(call(url(), "POST", QStringLiteral("/activation/confirm"), guess).status, 400);
    ASSERT_EQ(call(url(), "POST", QStringLiteral("/activation/request"), who).status, 200);
    sql::Database central(s_server->centralDatabase());
    EXPECT_EQ(central.scalar(QStringLiteral("SELECT attempts FROM activation_codes WHERE pib = ?"), {pib}), QStringLiteral("2"));
    // The device that guessed must now wait.
    const Answer third = call(url(), "POST", QStringLiteral("/activation/confirm"), guess);
    EXPECT_EQ(third.status, 400);
    const Answer waiting = call(url(), "POST", QStringLiteral("/activation/confirm"), guess);
    EXPECT_EQ(waiting.status, 429);
    EXPECT_TRUE(waiting.detail().startsWith(QStringLiteral("Previše neuspešnih pokušaja."))) << waiting.detail().toStdString();
}

TEST_F(ZuvServerLimitsTest, WrongPasswordResetCodesAreSlowedAcrossNewRequests)
{
    QFile demo(QDir(s_server->dataDir()).filePath(QStringLiteral("DEMO.txt")));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QString pib = QRegularExpression(QStringLiteral("PIB: (\\d+)")).match(QString::fromUtf8(demo.readAll())).captured(1);
    const QJsonObject who{{"pib", pib}, {"email", "demo@example.invalid"}, {"device_id", "reset-device"}};
    QThread::msleep(1000); // past any wait the activation test left on this registration
    ASSERT_EQ(call(url(), "POST", QStringLiteral("/activation/request"), who).status, 200);
    const QString deviceToken = confirmActivation(who);
    ASSERT_FALSE(deviceToken.isEmpty());
    const auto newRequest = [&] {
        return call(url(), "POST", QStringLiteral("/password-reset/request"),
                    {{"user_name", ZuvServerProcess::demoUserName()}, {"api_nvx", deviceToken}, {"device_id", "reset-device"}})
            .body.value(QStringLiteral("request_id"))
            .toString();
    };
    const auto guess = [&](const QString& requestId) {
        return call(url(), "POST", QStringLiteral("/password-reset/confirm"),
                    {{"api_nvx", deviceToken}, {"device_id", "reset-device"}, {"request_id", requestId}, {"code", "x"},
                     {"new_password", "nova-lozinka"}});
    };
    QString requestId = newRequest();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(guess(requestId).status, 400) << i;
    EXPECT_EQ(guess(requestId).status, 429);
    requestId = newRequest();
    EXPECT_EQ(guess(requestId).status, 429) << "a new request buys no guesses";
}

TEST_F(ZuvServerLimitsTest, ExpiredAndReleasedSessionsAreRemoved)
{
    const QString token = login();
    ASSERT_EQ(call(url(), "POST", QStringLiteral("/session/heartbeat"), {}, token).status, 200);
    {
        sql::Database central(s_server->centralDatabase());
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        central.execute(QStringLiteral("INSERT INTO sessions(token_hash, user_id, oper_id, created, expires, released) "
                                       "VALUES('expired', '10001', '00', ?, ?, 0), ('released', '10001', '00', ?, ?, 1)"),
                        {now - 100, now - 10, now - 100, now + 3600});
    }
    sql::Database central(s_server->centralDatabase());
    (void)QTest::qWaitFor([&] {
        return central.scalar(QStringLiteral("SELECT count(*) FROM sessions WHERE token_hash IN ('expired', 'released')")) == u"0";
    }, 30000);
    EXPECT_EQ(central.scalar(QStringLiteral("SELECT count(*) FROM sessions WHERE token_hash IN ('expired', 'released')")),
              QStringLiteral("0"));
    EXPECT_EQ(call(url(), "POST", QStringLiteral("/session/heartbeat"), {}, token).status, 200) << "a live session stays";
}

TEST(ZuvServerConnections, OneAddressMayHoldOnlySoManyConnections)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"max_connections_per_address", 2}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    QTcpSocket first;
    QTcpSocket second;
    for (QTcpSocket* s : {&first, &second}) {
        s->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        ASSERT_TRUE(s->waitForConnected(5000));
    }
    QThread::msleep(200); // a fixed time: the server takes up the two connections unseen by the client
    const RawAnswer third = rawExchange(server->port(), "GET /customer-server/identity HTTP/1.1\r\n\r\n");
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.body.value(QStringLiteral("detail")).toString(),
              QStringLiteral("Previše istovremenih veza sa ove adrese. Pokušajte ponovo kasnije."));
    first.abort();
    // Once the server has seen the first connection close, the address has a place again.
    int freed = 0;
    (void)QTest::qWaitFor([&] {
        freed = rawExchange(server->port(), "GET /customer-server/identity HTTP/1.1\r\nConnection: close\r\n\r\n").status;
        return freed == 200;
    }, 30000);
    EXPECT_EQ(freed, 200);
}

// A connection that never sends a byte is closed within the header time, not kept for the idle
// time of a kept-alive one.
TEST(ZuvServerConnections, AConnectionThatSendsNothingIsClosedWithinTheHeaderTime)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"header_timeout_ms", 1000}, {"idle_timeout_ms", 120000}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        ASSERT_TRUE(silent.back()->waitForConnected(5000));
    }
    for (const auto& s : silent) {
        if (s->state() == QAbstractSocket::ConnectedState)
            s->waitForDisconnected(30000);
        EXPECT_EQ(s->state(), QAbstractSocket::UnconnectedState);
        EXPECT_TRUE(s->readAll().isEmpty()) << "closed without an answer";
    }
    // A kept-alive connection that was served stays for its idle time.
    QTcpSocket kept;
    kept.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(kept.waitForConnected(5000));
    kept.write("GET /customer-server/identity HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && kept.waitForReadyRead(10000))
        answer += kept.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(40).toStdString();
    // Longer than a silent one was kept: the same socket serves a second request.
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(probe.waitForConnected(5000));
    probe.waitForDisconnected(30000);
    EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);
    kept.write("GET /customer-server/identity HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    answer.clear();
    while (kept.waitForReadyRead(10000))
        answer += kept.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(40).toStdString();
}

// Five addresses that hold every connection they may get leave room for a sixth: each may hold
// only fewer than half of those still free.
TEST(ZuvServerConnections, AFewAddressesCannotTakeEveryConnection)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"max_connections", 20}, {"max_connections_per_address", 20}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const auto answerOn = [](QTcpSocket& s) {
        QByteArray received;
        while (!received.contains("\r\n\r\n") && s.waitForReadyRead(10000))
            received += s.readAll();
        return received.left(12);
    };
    // Each connection asks once and keeps its place; a refused one is answered and closed.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    int kept = 0;
    for (int a = 2; a <= 6; ++a) {
        for (int i = 0; i < 8; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket& s = *held.back();
            ASSERT_TRUE(s.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(a))));
            s.connectToHost(QStringLiteral("127.0.0.1"), server->port());
            ASSERT_TRUE(s.waitForConnected(5000));
            s.write("GET /customer-server/identity HTTP/1.1\r\nHost: x\r\n\r\n");
            const QByteArray status = answerOn(s);
            EXPECT_TRUE(status == "HTTP/1.1 200" || status == "HTTP/1.1 429") << status.toStdString();
            kept += status == "HTTP/1.1 200" ? 1 : 0;
            // A refused one is gone before the next comes.
            if (status != "HTTP/1.1 200" && s.state() != QAbstractSocket::UnconnectedState)
                s.waitForDisconnected(10000);
        }
    }
    EXPECT_LT(kept, 20);
    EXPECT_GE(kept, 5) << "each address got some";
    // A sixth address still gets in.
    QTcpSocket newcomer;
    ASSERT_TRUE(newcomer.bind(QHostAddress(QStringLiteral("127.0.0.7"))));
    newcomer.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(newcomer.waitForConnected(5000));
    newcomer.write("GET /customer-server/identity HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answerOn(newcomer), QByteArray("HTTP/1.1 200"));
}

namespace {

// The status of the answer a request on a connection of its own gets; the connection stays open
// when the server keeps it alive.
int statusOn(QTcpSocket& socket, const QByteArray& request)
{
    socket.write(request);
    QByteArray received;
    while (!received.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
        received += socket.readAll();
    return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0;
}

// Lets the sockets see what the server did, until nothing more changes (at most `ms`): how many are
// still connected.
int settledConnected(const std::vector<std::unique_ptr<QTcpSocket>>& sockets, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    int last = -1;
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
        QThread::msleep(200); // a fixed time on purpose: settled means no change over it
        QCoreApplication::processEvents();
        int connected = 0;
        for (const auto& s : sockets)
            connected += s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0 ? 1 : 0;
        if (connected == last || clock.elapsed() > ms)
            return connected;
        last = connected;
    }
}

} // namespace

// Four hundred addresses open six connections each and send nothing: more than every place. A
// signed-in user's requests, a login and the user's kept-alive connection are still served; each
// newcomer takes the place of the oldest connection that never sent a byte.
TEST(ZuvServerConnections, UsersAreServedWhileManyAddressesHoldEveryConnectionIdle)
{
    QTemporaryDir dir;
    // The silent connections are not closed by their header time while the test runs.
    auto server = startServer(dir, {{"header_timeout_ms", 120000}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("idle"));
    ASSERT_FALSE(token.isEmpty());
    const QByteArray heartbeat = "POST /session/heartbeat HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token.toUtf8()
        + "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    QTcpSocket kept;
    kept.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(kept.waitForConnected(5000));
    ASSERT_EQ(statusOn(kept, heartbeat), 200);

    constexpr int kAddresses = 400;
    constexpr int kEach = 6;
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    silent.reserve(kAddresses * kEach);
    for (int a = 0; a < kAddresses; ++a) {
        for (int i = 0; i < kEach; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            ASSERT_TRUE(s->bind(QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + a / 200).arg(10 + a % 200))));
            s->connectToHost(QStringLiteral("127.0.0.1"), server->port());
            ASSERT_TRUE(s->waitForConnected(5000)) << a;
            silent.push_back(std::move(s));
        }
    }
    const int holding = settledConnected(silent);
    ASSERT_GE(holding, 2000 - 2) << "the flood holds every place but the user's";
    std::vector<bool> before;
    for (const auto& s : silent)
        before.push_back(s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0);

    struct Caller
    {
        const char* name;
        int times;
        std::function<int()> ask;
    };
    const QByteArray alone = QByteArray(heartbeat).replace("Host: x\r\n", "Host: x\r\nConnection: close\r\n");
    const std::vector<Caller> callers{
        {"a signed-in user's request on a connection of its own", 90,
         [&] {
             QTcpSocket s;
             s.connectToHost(QStringLiteral("127.0.0.1"), server->port());
             return s.waitForConnected(5000) ? statusOn(s, alone) : 0;
         }},
        {"a signed-in user's request through the workstation's client", 90,
         [&] { return call(server->url(), "POST", QStringLiteral("/session/heartbeat"), {}, token).status; }},
        {"a login", 3, [&] { return zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("idle-2")).isEmpty() ? 0 : 200; }},
        {"the user's kept-alive connection", 3, [&] { return statusOn(kept, heartbeat); }},
    };
    for (const Caller& c : callers) {
        int served = 0;
        qint64 slowest = 0;
        qint64 total = 0;
        for (int i = 0; i < c.times; ++i) {
            QElapsedTimer clock;
            clock.start();
            served += c.ask() == 200 ? 1 : 0;
            slowest = qMax(slowest, clock.elapsed());
            total += clock.elapsed();
        }
        EXPECT_EQ(served, c.times) << c.name;
        std::printf("%s: %d of %d served, %.1f ms on average, %lld ms the slowest\n", c.name, served, c.times,
                    double(total) / c.times, static_cast<long long>(slowest));
    }
    // The places went from the oldest silent connections: of each address, those that went are
    // older than those that stay. They were closed without an answer.
    settledConnected(silent);
    int gone = 0;
    bool newerWentFirst = false;
    for (size_t first = 0; first < silent.size(); first += kEach) {
        bool stays = false;
        for (size_t i = first; i < first + kEach; ++i) {
            if (!before[i])
                continue;
            const bool held = silent[i]->state() == QAbstractSocket::ConnectedState;
            EXPECT_EQ(silent[i]->bytesAvailable(), 0) << i;
            gone += held ? 0 : 1;
            newerWentFirst = newerWentFirst || (stays && !held);
            stays = stays || held;
        }
    }
    // Each place given up is free again once its newcomer is answered: a few went.
    EXPECT_GT(gone, 0) << "the newcomers took places of silent connections";
    EXPECT_FALSE(newerWentFirst) << "a newer silent connection went before an older one";
}

namespace {

// The most memory the process has held since its peak was last reset, in bytes; -1 when unknown.
qint64 peakMemory(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Starts the peak over from what the process holds now.
bool resetPeakMemory(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// A body beyond its route's count limit is refused before anything parses it: the access check
// takes the firm and the year from the raw bytes, wherever they stand, and the route counts its
// list over them. The server's peak grows by the body it received, not by a document built of it.
TEST(ZuvServerConnections, ABodyBeyondItsCountLimitIsRefusedWithoutBeingParsed)
{
    const QByteArray firm = R"("firm_id":")" + ZuvServerProcess::demoFirmId().toUtf8() + R"(","pos_god":"2026")";
    // 50,001 lines of 80 short fields, some 800 bytes: 41 MB, one line beyond the ledger's cap.
    // Parsed, such a body takes ten times its size.
    const auto acceptance = [](const QByteArray& head, const QByteArray& tail) {
        QByteArray line = "{";
        for (int f = 0; f < 80; ++f)
            line += (f ? "," : "") + QByteArray(R"("F)") + QByteArray::number(f + 10) + R"(":"1")";
        line += "}";
        QByteArray body = "{" + head + R"("preparation":"nema","lines":[)";
        body.reserve(50001 * (line.size() + 1) + 200);
        for (int i = 0; i < 50001; ++i)
            body += (i ? "," : "") + line;
        return body + "]" + tail + "}";
    };
    struct Case
    {
        const char* name;
        QByteArray body;
    };
    const std::vector<Case> cases{
        {"firm and year first", acceptance(firm + ",", {})},
        {"firm and year after the lines", acceptance({}, "," + firm)},
    };
    for (const Case& c : cases) {
        // A server of its own: memory another request freed would hide this one's.
        QTemporaryDir dir;
        auto server = startServer(dir, {});
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("parse"));
        ASSERT_FALSE(token.isEmpty());
        ASSERT_TRUE(resetPeakMemory(server->processId())) << c.name;
        const qint64 before = peakMemory(server->processId());
        const Answer refused = test::answerOf(test::send(server->url(), "POST", QStringLiteral("/rob/kontiranje/prihvati"), c.body, token));
        EXPECT_EQ(refused.status, 413) << c.name;
        EXPECT_EQ(refused.detail(), QStringLiteral("Knjiženje ima više od 50000 stavova. Knjižite manji opseg naloga.")) << c.name;
        const qint64 grown = peakMemory(server->processId()) - before;
        std::printf("%s: %lld MB body, the server's peak grew by %lld MB\n", c.name, static_cast<long long>(c.body.size() >> 20),
                    static_cast<long long>(grown >> 20));
        // Receiving it takes about three times the body; parsing it, ten times more.
        EXPECT_LT(grown, 5 * c.body.size()) << c.name << ": the body was parsed";
    }
}

// One array of bare numbers holds no object at all, yet each number parsed costs many times its two
// bytes: the document routes count every value of a body and refuse one of 20 million numbers while
// it is still bytes, each with its own bound.
TEST(ZuvServerConnections, AnArrayOfNumbersIsRefusedWithoutBeingParsed)
{
    const QByteArray firm = R"("firm_id":")" + ZuvServerProcess::demoFirmId().toUtf8() + R"(","pos_god":"2026")";
    QByteArray numbers;
    numbers.reserve(41 * 1000 * 1000 + 200);
    numbers = "{" + firm + R"(,"document":[)";
    while (numbers.size() < 41 * 1000 * 1000)
        numbers += "1,1,1,1,1,1,1,1,1,1,";
    numbers += "1]}";
    struct Case
    {
        const char* path;
        const char* most;
    };
    for (const Case c : {Case{"/bank-statements/import", "1600000"}, Case{"/fin/pdv/approve", "6400000"},
                         Case{"/auto-posting/fiscal-sales/import", "320000"}}) {
        QTemporaryDir dir;
        auto server = startServer(dir, {});
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("numbers"));
        ASSERT_FALSE(token.isEmpty());
        ASSERT_TRUE(resetPeakMemory(server->processId())) << c.path;
        const qint64 before = peakMemory(server->processId());
        const Answer refused = test::answerOf(test::send(server->url(), "POST", QString::fromLatin1(c.path), numbers, token));
        EXPECT_EQ(refused.status, 413) << c.path;
        EXPECT_EQ(refused.detail(), QStringLiteral("Zahtev ima previše vrednosti (najviše %1).").arg(QLatin1StringView(c.most))) << c.path;
        const qint64 grown = peakMemory(server->processId()) - before;
        std::printf("%s: %lld MB body, the server's peak grew by %lld MB\n", c.path, static_cast<long long>(numbers.size() >> 20),
                    static_cast<long long>(grown >> 20));
        // Receiving it takes about three times the body; parsing it, more than ten times more.
        EXPECT_LT(grown, 5 * numbers.size()) << c.path << ": the body was parsed";
    }
}

// The firm and year of the access check are read from the raw body as the parser would read them:
// the last of a repeated key, escapes decoded; a body that is no object is refused.
TEST_F(ZuvServerLimitsTest, TheFirmOfABodyIsReadAsTheParserReadsIt)
{
    const QString token = login();
    struct Case
    {
        const char* name;
        QByteArray body;
        int status;
        QString detail;
    };
    const std::vector<Case> cases{
        {"the last of a repeated key", R"({"firm_id":"99999","pos_god":"2026","id":"B1","firm_id":"00123"})", 200, {}},
        {"an escaped text", R"({"firm_id":"00123","pos_god":"2026","id":"B1"})", 200, {}},
        {"a nested firm_id is not the body's", R"({"x":{"firm_id":"00123"},"pos_god":"2026","id":"B1"})", 400, "Nedostaje firm_id."},
        {"a text that looks like a key", R"({"note":""firm_id":"00123"","pos_god":"2026"})", 400, "Nedostaje firm_id."},
        {"no object", R"(["firm_id","00123"])", 400, "Zahtev nije ispravan JSON objekat."},
        {"an open text", R"({"firm_id":"00123,"pos_god":"2026"})", 400, "Zahtev nije ispravan JSON objekat."},
    };
    for (const Case& c : cases) {
        const Answer a = test::answerOf(test::send(url(), "POST", QStringLiteral("/bank-statements/read"), c.body, token));
        EXPECT_EQ(a.status, c.status) << c.name << ' ' << a.detail().toStdString();
        if (!c.detail.isEmpty())
            EXPECT_EQ(a.detail(), c.detail) << c.name;
    }
}

TEST(ZuvServerConnections, BodiesBeingReceivedShareOneBudget)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"max_buffered_body_bytes", 1000}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    QTcpSocket first;
    first.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(first.waitForConnected(5000));
    first.write("POST /login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 800\r\n\r\n{");
    first.waitForBytesWritten(1000);
    QThread::msleep(200); // a fixed time: the server takes up the first body's start unseen by the client
    const RawAnswer second = rawExchange(
        server->port(), "POST /login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 800\r\n\r\n{");
    EXPECT_EQ(second.status, 503);
    EXPECT_EQ(second.body.value(QStringLiteral("detail")).toString(),
              QStringLiteral("Server je trenutno preopterećen. Pokušajte ponovo kasnije."));
    first.abort();
    // Once the server has seen the first connection close, its part of the budget is free.
    RawAnswer after;
    (void)QTest::qWaitFor([&] {
        after = rawExchange(
            server->port(), "POST /login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        return after.status == 400;
    }, 30000);
    EXPECT_EQ(after.status, 400) << "the budget is free again: the request is read and answered";
}

TEST_F(ZuvServerLimitsTest, RepeatedCodeRequestsAreSlowedPerRegistrationAndPerUser)
{
    QFile demo(QDir(s_server->dataDir()).filePath(QStringLiteral("DEMO.txt")));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QString pib = QRegularExpression(QStringLiteral("PIB: (\\d+)")).match(QString::fromUtf8(demo.readAll())).captured(1);
    // An unknown registration is asked for as often as a known one: both are slowed.
    const QJsonObject unknown{{"pib", "100000009"}, {"email", "niko@example.invalid"}, {"device_id", "asker"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call(url(), "POST", QStringLiteral("/activation/request"), unknown).status, 404) << i;
    const Answer slowed = call(url(), "POST", QStringLiteral("/activation/request"), unknown);
    EXPECT_EQ(slowed.status, 429);
    EXPECT_EQ(slowed.detail(), QStringLiteral("Previše zahteva za kod. Pokušajte ponovo za 1 s."));

    // The warehouse operator's device asks for password-reset codes until it must wait.
    const QJsonObject who{{"pib", pib}, {"email", "magacin@example.invalid"}, {"device_id", "reset-asker"}};
    ASSERT_EQ(call(url(), "POST", QStringLiteral("/activation/request"), who).status, 200);
    const QString deviceToken = confirmActivation(who);
    ASSERT_FALSE(deviceToken.isEmpty());
    const QJsonObject reset{{"user_name", ZuvServerProcess::demoUserName(QStringLiteral("01"))}, {"api_nvx", deviceToken},
                            {"device_id", "reset-asker"}};
    Answer last;
    int sent = 0;
    while (sent < 6 && (last = call(url(), "POST", QStringLiteral("/password-reset/request"), reset)).status == 200)
        ++sent;
    EXPECT_LE(sent, 3) << "the code requests were not slowed";
    EXPECT_EQ(last.status, 429);
    EXPECT_TRUE(last.detail().startsWith(QStringLiteral("Previše zahteva za kod. Pokušajte ponovo za "))) << last.detail().toStdString();
}

TEST(ZuvServerConnections, AStalledBodyFloodIsRefusedWithoutBlockingASignedInSave)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"max_buffered_body_bytes", 16 * 1048576}, {"max_body_bytes", 1048576},
                                    {"stall_timeout_ms", 20000}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("flood"));
    ASSERT_FALSE(token.isEmpty());
    // Callers that are not signed in announce a megabyte each, send six bytes and go quiet.
    constexpr int kFlood = 40;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < kFlood; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        ASSERT_TRUE(s->waitForConnected(5000));
        s->write("POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1048576\r\n\r\n{\"user");
        s->waitForBytesWritten(1000);
        flood.push_back(std::move(s));
    }
    // Most of them are refused at once; the budget they would have held stays free.
    int refused = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000 && refused < kFlood / 2) {
        refused = 0;
        for (auto& s : flood) {
            s->waitForReadyRead(10);
            refused += s->peek(12).startsWith("HTTP/1.1 503");
        }
    }
    EXPECT_GE(refused, kFlood / 2) << "the flood was taken in";
    clock.restart();
    const Answer save = call(server->url(), "POST", QStringLiteral("/sifarnici/save"),
                             test::demoFirmBody({{"entity", "partneri"},
                                                 {"key", QJsonObject{{"sifra", QStringLiteral("  150")}}},
                                                 {"row", QJsonObject{{"naziv", QStringLiteral("Za vreme poplave")}}}}),
                             token);
    EXPECT_EQ(save.status, 200) << save.detail().toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(ZuvServerConnections, WhatABodyMayHoldIsDecidedFromTheSessionsInMemory)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"max_body_bytes", 1048576}, {"max_document_body_bytes", 2097152}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("cache"));
    ASSERT_FALSE(token.isEmpty());
    const QJsonObject large = test::demoFirmBody({{"operation", "exists"}, {"name", QString(1536 * 1024, u'a')}});
    const auto largeBody = [&](const QString& with) {
        return call(server->url(), "POST", QStringLiteral("/rob/reports/local/file"), large, with).status;
    };
    EXPECT_EQ(largeBody(token), 200);

    // A session the server opened before it was restarted is known to the new one.
    const QString data = server->dataDir();
    server.reset();
    ZuvServerProcess::Options options;
    options.dataDir = data;
    server = std::make_unique<ZuvServerProcess>(options);
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    EXPECT_EQ(largeBody(token), 200) << "a session from before the restart";

    // A row written behind the server's back is not asked for on the event loop: its caller has
    // the ordinary limit until a handler has checked the token.
    const QString behind = QStringLiteral("written-behind-the-server");
    {
        sql::Database central(server->centralDatabase());
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        central.execute(QStringLiteral("INSERT INTO sessions(token_hash, user_id, oper_id, device_id, created, expires) "
                                       "VALUES(?, '10001', '00', 'behind', ?, ?)"),
                        {QString::fromLatin1(QCryptographicHash::hash(behind.toUtf8(), QCryptographicHash::Sha256).toHex()),
                         now, now + 3600});
    }
    EXPECT_EQ(largeBody(behind), 413);
    ASSERT_EQ(call(server->url(), "POST", QStringLiteral("/session/heartbeat"), {}, behind).status, 200);
    EXPECT_EQ(largeBody(behind), 200) << "checked once by a handler";

    // The larger limit ends with the session.
    ASSERT_EQ(call(server->url(), "POST", QStringLiteral("/session/release"), {{"device_id", "cache"}}, token)
                  .body.value(QStringLiteral("released")), QJsonValue(true));
    EXPECT_EQ(largeBody(token), 413);
}

TEST_F(ZuvServerLimitsTest, ABodyDrippedSlowerThanTheFloorRateIsEnded)
{
    // A byte every 300 ms never stalls for the stall time (600 ms here), but stays far under the floor.
    QTcpSocket drip;
    drip.connectToHost(QStringLiteral("127.0.0.1"), s_server->port());
    ASSERT_TRUE(drip.waitForConnected(5000));
    drip.write("POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    while (clock.elapsed() < 10000 && drip.state() == QAbstractSocket::ConnectedState && answer.isEmpty()) {
        drip.write(" ");
        drip.waitForBytesWritten(100);
        if (drip.waitForReadyRead(300))
            answer += drip.readAll();
    }
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 408")) << answer.left(40).toStdString();
    EXPECT_LT(clock.elapsed(), 6000);
}

TEST(ZuvServerLanes, HeartbeatsAnswerWhileEveryOrdinaryWorkerIsBusy)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"workers", 1}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("lanes"));
    ASSERT_FALSE(token.isEmpty());
    // The only ordinary worker is held by requests queued behind a slow one.
    const QString base = server->url();
    std::vector<std::future<Answer>> ordinary;
    for (int i = 0; i < 6; ++i)
        ordinary.push_back(std::async(std::launch::async, [base, token] {
            return call(base, "POST", QStringLiteral("/rob/reports/local/file"),
                        test::demoFirmBody({{"operation", "exists"}, {"name", QString(900 * 1024, u'a')}}), token);
        }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(call(base, "POST", QStringLiteral("/session/heartbeat"), {}, token).status, 200);
    const qint64 heartbeatMs = clock.elapsed();
    clock.restart();
    for (auto& f : ordinary)
        EXPECT_EQ(f.get().status, 200);
    // The ordering is what is checked: the heartbeat did not wait for the queue.
    EXPECT_LT(heartbeatMs, clock.elapsed() + 50) << "heartbeat " << heartbeatMs << " ms";
}

TEST(ZuvServerLanes, AHeartbeatAnswersWhileTheOnlyOrdinaryWorkerWaitsForAWriteLock)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"workers", 1}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("lanes"));
    ASSERT_FALSE(token.isEmpty());
    // Another writer holds the firm's database: a save on the only ordinary worker waits for it.
    sql::Database firm(QDir(server->dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
    auto lock = std::make_unique<sql::Transaction>(firm);
    firm.execute(QStringLiteral("UPDATE _zuv_meta SET value = value WHERE key = 'rev'"));
    // The save is on the server's socket before the heartbeat is sent.
    const QByteArray body = QJsonDocument(test::demoFirmBody({{"entity", "partneri"},
                                                              {"key", QJsonObject{{"sifra", QStringLiteral("  150")}}},
                                                              {"row", QJsonObject{{"naziv", QStringLiteral("Posle zaključavanja")}}}}))
                                .toJson(QJsonDocument::Compact);
    QTcpSocket save;
    save.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(save.waitForConnected(5000));
    save.write("POST /sifarnici/save HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nAuthorization: Bearer " + token.toUtf8()
               + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(save.waitForBytesWritten(5000));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(call(server->url(), "POST", QStringLiteral("/session/heartbeat"), {}, token).status, 200);
    EXPECT_LT(clock.elapsed(), 3000) << "the heartbeat waited for the ordinary worker";
    EXPECT_FALSE(save.waitForReadyRead(0)) << "the save did not wait for the lock";
    lock->commit();
    ASSERT_TRUE(save.waitForReadyRead(20000));
    EXPECT_TRUE(save.readAll().startsWith("HTTP/1.1 200")) << "the save is stored once the lock is gone";
}

TEST(ZuvServerLanes, FreeSqlHasItsOwnLaneAPerOperatorLimitAndAMemoryCeiling)
{
    QTemporaryDir dir;
    auto server = startServer(dir, {{"sql_time_limit_ms", 8000}, {"sql_per_operator", 2}, {"sql_max_value_bytes", 1048576},
                                    {"long_workers", 1}, {"sql_workers", 4}});
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    const QString token = zuv::server::test::login(*server, QStringLiteral("00"), QStringLiteral("sql"));
    ASSERT_FALSE(token.isEmpty());
    const QString base = server->url();
    const QJsonObject endless = test::demoFirmBody(
        {{"operation", "sql"}, {"sql", "SELECT count(*) FROM s_roba a, s_roba b, s_roba c, s_roba d, s_roba e, s_roba f"}});
    // Three statements of one operator at once: two run, the third is refused at once.
    std::vector<std::future<Answer>> slow;
    for (int i = 0; i < 3; ++i)
        slow.push_back(std::async(std::launch::async, [base, token, endless] {
            return call(base, "POST", QStringLiteral("/rob/reports/local/data"), endless, token);
        }));
    QElapsedTimer clock;
    clock.start();
    int refusedAt = -1;
    while (refusedAt < 0 && clock.elapsed() < 2500) {
        for (int i = 0; i < 3 && refusedAt < 0; ++i)
            if (slow[i].wait_for(std::chrono::milliseconds(20)) == std::future_status::ready)
                refusedAt = i;
    }
    ASSERT_GE(refusedAt, 0) << "no statement was refused while two ran";
    const Answer third = slow[refusedAt].get();
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.detail(), QStringLiteral("Previše istovremenih SQL upita. Sačekajte da se prethodni završe."));
    // The long lane of the bank statements answers at once meanwhile.
    clock.restart();
    const Answer pdf = call(base, "POST", QStringLiteral("/bank-statements/pdf"), test::demoFirmBody(), token);
    EXPECT_NE(pdf.status, 0);
    EXPECT_LT(clock.elapsed(), 1500) << "the long lane waited for free SQL";
    for (int i = 0; i < 3; ++i) {
        if (i == refusedAt)
            continue;
        const Answer stopped = slow[i].get();
        EXPECT_EQ(stopped.status, 400) << stopped.detail().toStdString();
    }
    // A value beyond the ceiling stops the statement.
    const Answer blob = call(base, "POST", QStringLiteral("/rob/reports/local/data"),
                             test::demoFirmBody({{"operation", "sql"}, {"sql", "SELECT length(randomblob(200000000)) AS n"}}), token);
    EXPECT_EQ(blob.status, 400);
    EXPECT_EQ(blob.detail(), QStringLiteral("SQL upit je prekinut: vrednost je veća od 1 MiB."));
    const Answer grown = call(base, "POST", QStringLiteral("/rob/reports/local/data"),
                              test::demoFirmBody({{"operation", "sql"},
                                                  {"sql", "WITH RECURSIVE r(n, v) AS (SELECT 1, x'00' UNION ALL SELECT n + 1, v || v FROM r "
                                                          "WHERE n < 40) SELECT max(length(v)) AS n FROM r"}}),
                              token);
    EXPECT_EQ(grown.status, 400);
    EXPECT_EQ(grown.detail(), QStringLiteral("SQL upit je prekinut: vrednost je veća od 1 MiB."));
    EXPECT_EQ(call(base, "POST", QStringLiteral("/rob/reports/local/data"),
                   test::demoFirmBody({{"operation", "sql"}, {"sql", "SELECT length(randomblob(1000)) AS n"}}), token)
                  .status,
              200);
}
