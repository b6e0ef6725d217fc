/*
 * Drives the static session lifecycle on a fake clock and checks when a session logs out, what its
 * release waits for, and which services it calls. The fixture installs the fake timers, then a
 * fresh lifecycle state, then a set of test services; a test with callbacks of its own swaps them
 * in through wire before it activates or closes. The lifecycle's time limits move with
 * clock->advance, while coroutine resumptions and network traffic need the real Qt event loop, so
 * many tests combine the two. Tests about requests point the session at a local server that does
 * not answer and count the request lines it received.
 */
#include "app/session/app_session_lifecycle.h"
#include "app/session/app_session_test_services.h"
#include "app/server/zuv_permission_cache.h"

#include <QTest>

#include "app/session/zuv_task_wait.h"
#include "app/session/zuv_timer_source.h"
#include "platform/app_error.h"

#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>

using namespace zuv;
using namespace std::chrono_literals;

namespace {

class LifecycleTest : public ::testing::Test
{
protected:
    LifecycleTest()
    {
        // The raw pointer is taken before the move, because the timer source owns the fake
        // afterwards.
        auto fake = std::make_unique<ZuvFakeTimers>();
        clock = fake.get();
        m_timers = ZuvTimerSource::setSystem(std::move(fake));
        m_fresh = AppSessionLifecycle::freshForTests();
        wire(services());
        // QSettings outlive a test: without this, the 15 or the 7 that one test stores could be
        // read by a later one.
        QSettings().remove("zuv_web_auto_logout_minutes");
    }

    // The test's services: those of every test, the automatic logout counted.
    AppSessionServices services()
    {
        AppSessionServices given = zuvTestSessionServices();
        given.automaticLogout = [this] { ++logouts; };
        return given;
    }
    // Replaces the services in force instead of stacking a second scope on top of them. If the
    // given set lacks a service, the constructor throws and scope stays empty.
    void wire(AppSessionServices given)
    {
        scope.reset();
        scope.emplace(std::move(given));
    }

    // Another token makes another session for the lifecycle, while copyWith on the result changes
    // the year of the same one. Tests that want traffic set masterServerUrl and deviceId on their
    // copy.
    static AppSession session(const QString& token = "t1")
    {
        AppSession s;
        s.token = token;
        s.masterServerUrl = "http://127.0.0.1:1";
        s.storedFirmId = "00012";
        s.posGod = "2026";
        return s; // no device id: nothing is sent to a server
    }

    ZuvFakeTimers* clock = nullptr;
    int logouts = 0;
    // In this order, so that the state is forgotten first, then the services go, then the clock.
    ZuvScopedOverride m_timers;
    // Optional, so that wire can replace the services and a test can run with none in force.
    std::optional<AppSessionServicesScope> scope;
    ZuvScopedOverride m_fresh;
};

// A server that takes requests and never answers: what is in flight stays in flight until the
// test drops the connections. Keeps the request lines it saw.
class SilentServer
{
public:
    SilentServer()
    {
        // No port is given, so the system picks a free one, which url() reads back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One newConnection signal can stand for several waiting connections, hence the loop
            // until none is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    // A line is kept when the data read begins with a method and holds a line end;
                    // a body that arrives in a later read adds nothing. Of "GET /a
                    // HTTP/1.1\r\nHost: x" the part before the first line end is stored.
                    const qsizetype end = head.indexOf("\r\n");
                    if (end > 0 && (head.startsWith("GET ") || head.startsWith("POST ")))
                        m_lines.append(QString::fromLatin1(head.left(end)));
                });
            }
        });
    }
    // Drops the connections while m_lines still exists: their readyRead handlers append to it, and
    // m_server, the parent of the sockets, is destroyed last of the members.
    ~SilentServer() { dropAll(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()); }
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& line : m_lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    // Stops listening too, so that a retried request is refused at once.
    void dropAll()
    {
        m_server.close();
        for (QTcpSocket* socket : std::as_const(m_sockets))
            socket->abort();
        // The sockets stay children of m_server and are deleted with it; the list just forgets
        // them, so a second call, as from the destructor, finds nothing to abort.
        m_sockets.clear();
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket*> m_sockets;
    QStringList m_lines;
};

// The limit counts from the last input, not from the activation: input at 4:00 moves the logout
// from 5:00 to 9:00, so at 8:59 nothing has happened and one second later it is due.
TEST_F(LifecycleTest, LogsOutAfterTheChosenTimeWithoutInput)
{
    AppSessionLifecycle::setAutoLogoutMinutes(5);
    AppSessionLifecycle::activate(session());
    clock->advance(4min);
    AppSessionLifecycle::recordUserActivity();
    clock->advance(4min + 59s);
    EXPECT_EQ(logouts, 0);
    clock->advance(1s);
    // automaticLogout is called after the release, which is a coroutine, so the event loop gets a
    // turn before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(AppSessionLifecycle::activeSession().has_value());
}

TEST_F(LifecycleTest, NeverMeansNoInactivityTimer)
{
    AppSessionLifecycle::setAutoLogoutMinutes(0);
    AppSessionLifecycle::activate(session());
    // Activity restarts the countdown elsewhere; with 0 minutes it must not create one either.
    AppSessionLifecycle::recordUserActivity();
    EXPECT_EQ(AppSessionLifecycle::inactivityTimerId(), 0);
}

// The count goes 2, 1, 0. Both stretches of 10 minutes exceed the limit of 5, yet no logout comes
// while the count is above zero.
TEST_F(LifecycleTest, NestedLongOperationsHoldTheLogoutUntilTheLastEnds)
{
    AppSessionLifecycle::setAutoLogoutMinutes(5);
    AppSessionLifecycle::activate(session());
    clock->advance(4min);
    AppSessionLifecycle::beginLongOperation();
    AppSessionLifecycle::beginLongOperation();
    clock->advance(10min);
    AppSessionLifecycle::endLongOperation();
    clock->advance(10min);
    EXPECT_EQ(logouts, 0);
    AppSessionLifecycle::endLongOperation();
    // The last end starts a full 5 minutes, not the 1 minute that was left when the first
    // operation began.
    EXPECT_EQ(clock->remaining(AppSessionLifecycle::inactivityTimerId()), std::chrono::milliseconds(5min));
}

// The count must not drop to -1: the next begin would then bring it to 0, and a running operation
// would not hold the logout. The inactivity timer also has to survive the stray end.
TEST_F(LifecycleTest, UnmatchedEndKeepsTheCountAtZero)
{
    AppSessionLifecycle::activate(session());
    AppSessionLifecycle::endLongOperation();
    EXPECT_EQ(AppSessionLifecycle::longOperationCount(), 0);
    EXPECT_NE(AppSessionLifecycle::inactivityTimerId(), 0);
}

// If this begin counted, a session activated later would start with its logout held by an
// operation that is not its own.
TEST_F(LifecycleTest, BeginWithoutSessionDoesNotCount)
{
    AppSessionLifecycle::beginLongOperation();
    EXPECT_EQ(AppSessionLifecycle::longOperationCount(), 0);
}

// The same token with another year is the same session, so the timer id stays and the 30 s already
// elapsed are not lost. Token t2 is a new session and gets a new timer.
TEST_F(LifecycleTest, NewYearOfTheSameSessionKeepsTheHeartbeatTimer)
{
    const AppSession s = session();
    AppSessionLifecycle::activate(s);
    const int heartbeat = AppSessionLifecycle::heartbeatTimerId();
    clock->advance(30s);
    AppSessionLifecycle::activate(s.copyWith("2025"));
    EXPECT_EQ(AppSessionLifecycle::heartbeatTimerId(), heartbeat);
    AppSessionLifecycle::activate(session("t2"));
    EXPECT_NE(AppSessionLifecycle::heartbeatTimerId(), heartbeat);
}

// The refusal has to come before the write: 7 throws, and the stored 15 is still there.
TEST_F(LifecycleTest, RejectsUnlistedLogoutTimeAndKeepsThePreference)
{
    AppSessionLifecycle::setAutoLogoutMinutes(15);
    EXPECT_THROW(AppSessionLifecycle::setAutoLogoutMinutes(7), AppError);
    EXPECT_EQ(QSettings().value("zuv_web_auto_logout_minutes").toInt(), 15);
}

// The value is written past the setter, as a damaged or foreign setting would be. Loading falls
// back to 10 where the setter would throw.
TEST_F(LifecycleTest, StoredValueOutsideTheListReadsAsTen)
{
    QSettings().setValue("zuv_web_auto_logout_minutes", 7);
    AppSessionLifecycle::loadAutoLogoutPreference();
    EXPECT_EQ(AppSessionLifecycle::autoLogoutMinutes(), 10);
}

TEST_F(LifecycleTest, SecondReleaseJoinsTheRunningOne)
{
    int closes = 0;
    QTimer gate;
    gate.setSingleShot(true);
    AppSessionServices given = services();
    given.closeChildWindows = [&closes, &gate]() -> QCoro::Task<> {
        ++closes;
        // A zero timer fires on the next pass of the event loop, so the timeout cannot come before
        // the co_await below listens for it. Until then the first release stays suspended here.
        gate.start(0);
        co_await qCoro(&gate, &QTimer::timeout);
    };
    wire(std::move(given));
    AppSessionLifecycle::activate(session());
    // A QCoro task runs at once up to its first suspension, so the first release is already
    // waiting for the child windows when the second is asked for. Awaiting the second first shows
    // that it finishes by joining; both are awaited before gate and closes go out of scope.
    auto first = AppSessionLifecycle::releaseActiveSession();
    auto second = AppSessionLifecycle::releaseActiveSession();
    awaitTask(std::move(second));
    awaitTask(std::move(first));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(AppSessionLifecycle::activeSession().has_value());
}

TEST_F(LifecycleTest, ChildProcessNeverActivatesAndReportsBusyToItsParent)
{
    QList<bool> busy;
    // The fixture's main services are still alive, but this newer scope counts and makes the
    // process a child. It is declared after busy, so it goes before the list that its callback
    // refers to.
    const AppSessionServicesScope child(AppSessionChildServices{[](int) {}, [] {}, [&busy](bool b) { busy << b; }});
    EXPECT_TRUE(AppSessionLifecycle::isChildProcess());
    AppSessionLifecycle::activate(session());
    // No session is active here, yet the busy state is still passed on: a child reports to its
    // parent instead of counting.
    AppSessionLifecycle::beginLongOperation();
    EXPECT_FALSE(AppSessionLifecycle::activeSession().has_value());
    EXPECT_EQ(busy, QList<bool>{true});
}

TEST_F(LifecycleTest, CloseApplicationEndsWithCodeZeroWithinItsBound)
{
    // Starts at -1 so that an exit with code 0 can be told from no exit at all.
    int code = -1;
    wire(zuvTestSessionServices([&code](int c) { code = c; }));
    AppSessionLifecycle::activate(session());
    awaitTask(AppSessionLifecycle::closeApplication(2s));
    EXPECT_EQ(code, 0);
}

TEST_F(LifecycleTest, AnotherTokenAndTheReleaseClearThePermissionCache)
{
    int fetches = 0;
    // The fetch runs when the cache has no entry under the name, so the counter shows whether the
    // cache was cleared in between.
    auto load = [&fetches] {
        ZuvPermissionCache::load(QStringLiteral("rights-of-test"), [&fetches] {
            ++fetches;
            return QtFuture::makeReadyFuture(QJsonObject());
        }).waitForFinished();
    };
    // The cache is shared by the process; an entry left by an earlier test would spare the first
    // fetch and shift the counts.
    ZuvPermissionCache::clear();
    AppSessionLifecycle::activate(session("t1"));
    load();
    // Another year under the same token keeps the cached rights, so the count stays at 1. Token t2
    // raises it to 2 and the release to 3.
    AppSessionLifecycle::activate(session("t1").copyWith("2025"));
    load();
    EXPECT_EQ(fetches, 1);
    AppSessionLifecycle::activate(session("t2"));
    load();
    EXPECT_EQ(fetches, 2);
    awaitTask(AppSessionLifecycle::releaseActiveSession());
    load();
    EXPECT_EQ(fetches, 3);
}

TEST_F(LifecycleTest, ReleasingTheActiveSessionStopsWhatRunsBesideIt)
{
    int stopped = 0;
    AppSessionServices given = services();
    given.stopSessionServices = [&stopped] { ++stopped; };
    wire(std::move(given));
    // Without an active session the release still completes, but it has nothing to stop.
    awaitTask(AppSessionLifecycle::releaseActiveSession());
    EXPECT_EQ(stopped, 0) << "no session, nothing to stop";
    AppSessionLifecycle::activate(session("t1"));
    awaitTask(AppSessionLifecycle::releaseActiveSession());
    EXPECT_EQ(stopped, 1);
}

TEST_F(LifecycleTest, ActivationAsksForTheYearsCodeListRightsAndANewYearSendsNoExtraHeartbeat)
{
    SilentServer server;
    AppSession s = session();
    s.masterServerUrl = server.url();
    // The device id is what lets requests go out; the fixture's session has none.
    s.deviceId = QStringLiteral("dev-1");
    AppSessionLifecycle::activate(s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.count("pos_god=2026") == 1 && server.count("/session/heartbeat") == 1; }, 15000));
    AppSessionLifecycle::activate(s.copyWith("2025"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.count("pos_god=2025") == 1; }, 15000));
    QTest::qWait(100); // a fixed time on purpose: no second heartbeat goes within it
    EXPECT_EQ(server.count("/session/heartbeat"), 1);
    // The release waits for a heartbeat in flight, and its limit of 3 s runs on the fake clock,
    // which is not advanced here. Dropping the connections ends that wait.
    server.dropAll();
    awaitTask(AppSessionLifecycle::releaseActiveSession());
}

TEST_F(LifecycleTest, ReleaseWaitsAtMostThreeSecondsForTheHeartbeatInFlight)
{
    SilentServer server;
    AppSession s = session();
    s.masterServerUrl = server.url();
    s.deviceId = QStringLiteral("dev-1");
    AppSessionServices given = services();
    // Ends at once, so the separate wait of up to 4 s for support sessions plays no part and the 3
    // s below measure the heartbeat alone.
    given.endSupportSessions = [](QString, QString) -> QCoro::Task<> { co_return; };
    wire(std::move(given));
    AppSessionLifecycle::activate(s);
    // The release must find a heartbeat in flight, otherwise there is nothing to wait for; hence
    // the assertion that stops the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("/session/heartbeat") == 1; }, 15000));
    auto releasing = AppSessionLifecycle::releaseActiveSession();
    QTest::qWait(200); // a fixed time on purpose: the release does not go within it
    EXPECT_EQ(server.count("/session/release"), 0);
    clock->advance(3s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.count("/session/release") == 1; }, 15000));
    // The release request gets no answer either; dropping it lets the task finish.
    server.dropAll();
    awaitTask(std::move(releasing));
}

TEST_F(LifecycleTest, ReleaseWaitsAtMostFourSecondsForTheSupportSessionsToEnd)
{
    // Not started until the end of the test, so the coroutine that awaits it stays suspended and
    // the time limit alone can end the wait.
    QTimer never;
    bool supportEnded = false;
    AppSessionServices given = services();
    given.endSupportSessions = [&never, &supportEnded](QString, QString) -> QCoro::Task<> {
        co_await qCoro(&never, &QTimer::timeout);
        supportEnded = true;
    };
    wire(std::move(given));
    AppSessionLifecycle::activate(session());
    bool released = false;
    // The flag is passed as a parameter, not captured: the lambda object is gone after this
    // statement, and a coroutine that resumed later would reach its captures through a dangling
    // pointer. Parameters are kept in the coroutine's own frame.
    auto watching = [](bool& done) -> QCoro::Task<> {
        co_await AppSessionLifecycle::releaseActiveSession();
        done = true;
    }(released);
    // 3999 ms is one short of kSupportEndBound; the single millisecond added further down reaches
    // 4000.
    clock->advance(3999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(released);
    clock->advance(1ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(released);
    // The support sessions' end that was no longer waited for finishes too: nothing outlives the test.
    never.setSingleShot(true);
    never.start(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return supportEnded; }, 30000));
}

TEST_F(LifecycleTest, ClosingBeforeAFirmWasOpenedReleasesTheLoginsDeviceSession)
{
    SilentServer server;
    QStringList ended;
    int code = -1;
    AppSessionServices given = zuvTestSessionServices([&code](int c) { code = c; });
    given.endSupportSessions = [&ended](QString url, QString token) -> QCoro::Task<> {
        ended << url << token;
        co_return;
    };
    wire(std::move(given));
    // The padding shows that the three values are trimmed: the token and the URL are compared
    // below without their spaces.
    AppSessionLifecycle::registerPendingSessionRelease(" dev-1 ", server.url() + " ", " login-token ");
    EXPECT_EQ(AppSessionLifecycle::notificationToken(), QString("login-token"));
    // Kept unawaited, because the release request stays open until dropAll; awaiting it here would
    // leave no chance to look at the server first.
    auto closing = AppSessionLifecycle::closeApplication(2s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.count("/session/release") == 1; }, 15000));
    EXPECT_EQ(ended, (QStringList{server.url(), "login-token"}));
    server.dropAll();
    awaitTask(std::move(closing));
    EXPECT_EQ(code, 0);
}

// Support sessions belong to the user's token, so they are ended once even though there is no
// device to release.
TEST_F(LifecycleTest, SessionWithoutDeviceIdEndsItsSupportSessionsButSendsNoRelease)
{
    SilentServer server;
    int ends = 0;
    AppSessionServices given = services();
    given.endSupportSessions = [&ends](QString, QString) -> QCoro::Task<> {
        ++ends;
        co_return;
    };
    wire(std::move(given));
    AppSession s = session();
    s.masterServerUrl = server.url();
    AppSessionLifecycle::activate(s);
    awaitTask(AppSessionLifecycle::releaseActiveSession());
    QTest::qWait(100); // a fixed time on purpose: nothing more goes within it
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(server.count("/session/release"), 0);
    server.dropAll();
}

TEST_F(LifecycleTest, ServicesGivenWithOneMissingFailAtOnceNamingIt)
{
    // A service's name and the step that takes it out of an otherwise full set, so that the error
    // can have one cause alone.
    struct Case
    {
        const char* service;
        std::function<void(AppSessionServices&)> drop;
    };
    const std::vector<Case> cases{
        {"exit", [](AppSessionServices& s) { s.exit = {}; }},
        {"closeChildWindows", [](AppSessionServices& s) { s.closeChildWindows = {}; }},
        {"stopSessionServices", [](AppSessionServices& s) { s.stopSessionServices = {}; }},
        {"endSupportSessions", [](AppSessionServices& s) { s.endSupportSessions = {}; }},
        {"automaticLogout", [](AppSessionServices& s) { s.automaticLogout = {}; }},
        {"showEmptyPage", [](AppSessionServices& s) { s.showEmptyPage = {}; }},
    };
    for (const Case& c : cases) {
        AppSessionServices given = services();
        c.drop(given);
        try {
            // Hides the fixture's member of the same name, whose services stay in force throughout
            // the loop.
            AppSessionServicesScope scope(std::move(given));
            ADD_FAILURE() << c.service << " was not asked for";
        } catch (const AppSessionMissingService& e) {
            EXPECT_EQ(e.service(), QString::fromLatin1(c.service));
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.service))) << qPrintable(e.message());
        }
    }
    // The initialisers follow the field order exit, activity, busy; the empty braces mark the
    // service left out.
    const std::vector<std::pair<const char*, AppSessionChildServices>> children{
        {"exit", {{}, [] {}, [](bool) {}}},
        {"activity", {[](int) {}, {}, [](bool) {}}},
        {"busy", {[](int) {}, [] {}, {}}},
    };
    for (const auto& [service, given] : children) {
        try {
            AppSessionServicesScope scope(given);
            ADD_FAILURE() << service << " was not asked for";
        } catch (const AppSessionMissingService& e) {
            EXPECT_EQ(e.service(), QString::fromLatin1(service));
        }
    }
    // A constructor that throws gets no destructor call, so a scope registered before its check
    // would stay in force after the failure.
    EXPECT_FALSE(AppSessionLifecycle::isChildProcess()) << "a failed scope is not in force";
}

TEST_F(LifecycleTest, ClosingWithoutServicesReleasesTheSessionAndFailsLoudly)
{
    // Leaves no services in force; the activation below still has to work without them.
    scope.reset();
    AppSessionLifecycle::activate(session());
    try {
        awaitTask(AppSessionLifecycle::closeApplication(2s));
        ADD_FAILURE() << "the process had nothing to end it with";
    } catch (const AppSessionMissingService& e) {
        EXPECT_EQ(e.service(), QStringLiteral("exit"));
    }
    // The release comes before the failure is reported, so the session is gone although the
    // process could not be ended.
    EXPECT_FALSE(AppSessionLifecycle::activeSession().has_value());
}

// The first close reaches the inner callback alone; outer keeps its -1. Once the inner scope has
// ended, the second close reaches the outer one, even though no session was active in either case.
TEST_F(LifecycleTest, TheNewestServicesCountAndTheirEndGivesTheOlderOnesBack)
{
    int outer = -1;
    int inner = -1;
    wire(zuvTestSessionServices([&outer](int c) { outer = c; }));
    {
        const AppSessionServicesScope newer(zuvTestSessionServices([&inner](int c) { inner = c; }));
        awaitTask(AppSessionLifecycle::closeApplication(2s));
        EXPECT_EQ(inner, 0);
        EXPECT_EQ(outer, -1);
    }
    awaitTask(AppSessionLifecycle::closeApplication(2s));
    EXPECT_EQ(outer, 0);
}

} // namespace
