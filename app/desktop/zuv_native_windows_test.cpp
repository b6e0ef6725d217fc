/*
 * Tests both ends of the channel between a main process and the child windows it starts.
 * NativeWindowsTest plays the main process: it launches a real helper program, whose behaviour the
 * payload's "test" value selects, and also calls the child's port itself with the child's token.
 * ChildSideTest turns the roles round and connects this process, as a child, to a FakeParent.
 * ZuvNativeWindows keeps its state between calls, so both fixtures hold a freshForTests override.
 * The tests run the Qt event loop while they wait, since the opens, polls and reports advance only
 * through it.
 */
#include "app/desktop/zuv_native_windows.h"
#include "app/desktop/zuv_windows_test_support.h"

#include "app/server/http_client.h"
#include "app/session/zuv_task_wait.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/pdf_zoom_viewer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QtHttpServer/QAbstractHttpServer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace zuv;
using namespace zuv::test;
using namespace std::chrono_literals;

namespace {

QJsonObject json(const server::HttpResponse& response)
{
    return QJsonDocument::fromJson(response.body).object();
}

// An open() that runs in the background while the test speaks for, or watches, the child.
struct RunningOpen
{
    // Set last, after error, so a test that has waited for done can read the outcome; an empty
    // error then means that the open succeeded.
    bool done = false;
    QString error;
};

// Starts the open and returns before it has finished. A QCoro task runs at once up to its first
// suspension, so a caller can read what that first stretch has set, such as the child's port and
// token, straight after this returns. Later progress needs the event loop, which the tests run
// through qWaitFor.
std::shared_ptr<RunningOpen> startOpen(QVariantMap payload, ZuvChildWindowCallbacks callbacks)
{
    auto state = std::make_shared<RunningOpen>();
    // The lambda object is gone once startOpen returns, while its coroutine may still be
    // suspended. It therefore captures nothing and takes the state, payload and callbacks by
    // value, which places them in the coroutine's own frame.
    auto runner = [](std::shared_ptr<RunningOpen> st, QVariantMap p, ZuvChildWindowCallbacks c) -> QCoro::Task<> {
        // No one awaits this task, so an exception that left it would be lost and done would stay
        // false until the waiting test timed out. The handlers turn it into text instead.
        try {
            QCoro::Task<> opening = ZuvNativeWindows::open(testSession(), std::move(p), QStringLiteral("reports"), std::move(c));
            co_await opening;
        } catch (const AppError& error) {
            st->error = error.message();
        } catch (const std::exception& error) {
            st->error = QString::fromUtf8(error.what());
        }
        st->done = true;
    };
    // Not kept: a task let go while it runs frees itself when it ends, and keeping it in the state
    // its frame holds would keep both alive for ever.
    runner(state, std::move(payload), std::move(callbacks));
    return state;
}

class NativeWindowsTest : public ::testing::Test
{
protected:
    NativeWindowsTest()
    {
        // The log file outlives a test. Removed here, it can hold only marks written since, which
        // the wait for "child_boot_request" relies on.
        QFile::remove(zuvPreviewTimingPath());
        m_child = ZuvNativeWindows::setChildProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/zuv_windows_test_child"));
    }

    // The test's parent services: activity and busy state counted, no INI path of its own.
    ZuvChildWindowsServices services()
    {
        ZuvChildWindowsServices given;
        given.activity = [this] { ++activity; };
        given.busy = [this](bool busy) { busyCalls.append(busy); };
        given.iniPath = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        return given;
    }

    ZuvChildWindowCallbacks callbacks()
    {
        ZuvChildWindowCallbacks c;
        c.activate = [this](qint64 pid) -> QCoro::Task<bool> {
            // The pid is recorded before the failure is thrown, so activatedPids counts attempts,
            // failed ones included. The protocol test's total of three depends on this.
            activatedPids.append(pid);
            if (activateFails)
                throw AppError(QStringLiteral("Kanal nije dostupan."));
            co_return true;
        };
        c.onClosed = [this] { ++closedCalls; };
        c.onGeometry = [this](QVariantMap geometry) -> QCoro::Task<> {
            if (geometryFails)
                throw AppError(QStringLiteral("Neispravan položaj pregleda."));
            geometries.append(geometry);
            co_return;
        };
        return c;
    }

    QList<bool> busyCalls;
    int activity = 0;
    QList<qint64> activatedPids;
    QList<QVariantMap> geometries;
    int closedCalls = 0;
    bool activateFails = false;
    bool geometryFails = false;
    // Optional so that a test can take the services away with reset() while the rest of the
    // fixture stays. Declared after the counters its hooks write to, it is destroyed before them.
    std::optional<ZuvChildWindowsParent> parent{std::in_place, services()};
    // Last, so that every child has ended before anything above goes.
    const ZuvScopedOverride m_fresh = ZuvNativeWindows::freshForTests();
    ZuvScopedOverride m_child;
};

// Follows one well-behaved child from launch to close. The open finishes only after the child has
// reported ready and the activate hook has run, which is why the pid can be read as soon as done
// is set.
TEST_F(NativeWindowsTest, ChildBootsBecomesReadyIsActivatedAndClosesOnRequest)
{
    auto open = startOpen({{"kind", "pdf"}, {"test", "ready"}, {"title", "Račun 1"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->done; }, 15000));
    EXPECT_EQ(open->error, QString());
    ASSERT_EQ(activatedPids.size(), 1);
    EXPECT_GT(activatedPids.first(), 0);
    EXPECT_EQ(ZuvNativeWindows::childCount(), 1);

    // The token never stands in the child's argument list.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(activatedPids.first()));
    // Linux provides this file and fills it with the running process's arguments, so it must be
    // read while the child is alive.
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray arguments = cmdline.readAll();
    EXPECT_TRUE(arguments.contains("--zuv-child-window"));
    EXPECT_FALSE(arguments.contains(ZuvNativeWindows::lastChildToken()));
    EXPECT_EQ(ZuvNativeWindows::lastChildToken().size(), 44);

    // The boot document was fetched once and is gone.
    const quint16 port = ZuvNativeWindows::lastChildPort();
    const auto second = call(port, "/boot", ZuvNativeWindows::lastChildToken());
    EXPECT_EQ(second.status, 410);
    EXPECT_TRUE(second.body.isEmpty());

    EXPECT_EQ(closeAllError(), QString());
    EXPECT_EQ(ZuvNativeWindows::childCount(), 0);
    EXPECT_EQ(closedCalls, 1);
    EXPECT_FALSE(ZuvNativeWindows::closingAll());
}

// The child boots but never reports ready, so the open stays pending and the test can send the
// child's requests itself. The steps share one child and one set of counters, so their order
// matters: the refusals come first, the reports next and /ready last.
TEST_F(NativeWindowsTest, ParentAnswersTheProtocolOnlyWithTheChildsToken)
{
    auto open = startOpen({{"kind", "pdf"}, {"test", "never-ready"}}, callbacks());
    const quint16 port = ZuvNativeWindows::lastChildPort();
    const QByteArray token = ZuvNativeWindows::lastChildToken();
    ASSERT_NE(port, 0);
    // The child boots on its own; after that the boot document is gone.
    ASSERT_TRUE(QTest::qWaitFor([] { return timingLogHas("child_boot_request"); }, 10000));
    EXPECT_EQ(call(port, "/boot", token).status, 410);

    QByteArray wrong = token;
    // Swapping the first character keeps the length, so this case tests the content; the
    // 43-character prefix below tests the length.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    // The token is checked before the path, so even "/elsewhere" gets 403 here and 404 only with
    // the right token. The busy entry carries revision 9: had a refused report been taken in, the
    // reports with revisions 1 to 5 further down would count as old and the table would fail.
    for (const QByteArray path : {"/boot", "/ready", "/poll", "/geometry", "/activate", "/activity", "/busy?depth=1&revision=9", "/elsewhere"}) {
        EXPECT_EQ(call(port, path, std::nullopt).status, 403) << path.constData();
        EXPECT_EQ(call(port, path, wrong).status, 403) << path.constData();
        EXPECT_EQ(call(port, path, token.left(43)).status, 403) << path.constData();
    }
    EXPECT_TRUE(busyCalls.isEmpty());
    EXPECT_EQ(activity, 0);
    EXPECT_FALSE(open->done) << "a refused /ready changes nothing";

    EXPECT_EQ(call(port, "/elsewhere", token).status, 404);
    const auto poll = call(port, "/poll?x=1", token);
    EXPECT_EQ(poll.status, 200);
    EXPECT_EQ(poll.header("content-type"), "application/json; charset=utf-8");
    // The default of true makes a missing "close" key fail the check too.
    EXPECT_EQ(json(poll).value("close").toBool(true), false);
    EXPECT_EQ(call(port, "/activity", token).status, 200);
    EXPECT_EQ(activity, 1);

    // Geometry: POST only, at most 2048 bytes, a JSON object, and a store that succeeds.
    EXPECT_EQ(call(port, "/geometry", token).status, 400);
    // The text starts at 29 bytes, so 2019 fill bytes go in at index 27, between the quotes of
    // "pad", and bring it to exactly 2048.
    QByteArray exact = "{\"bounds\":[1,2,3,4],\"pad\":\"\"}";
    exact.insert(exact.size() - 2, QByteArray(2048 - exact.size(), 'x'));
    ASSERT_EQ(exact.size(), 2048);
    EXPECT_EQ(call(port, "/geometry", token, "POST", exact).status, 200);
    ASSERT_EQ(geometries.size(), 1);
    EXPECT_EQ(geometries.first().value("bounds").toList().size(), 4);
    QByteArray over = exact;
    // One more byte inside the same string gives 2049. It is still valid JSON, so only the size
    // can be the reason for the 400.
    over.insert(over.size() - 2, "x");
    EXPECT_EQ(call(port, "/geometry", token, "POST", over).status, 400);
    EXPECT_EQ(call(port, "/geometry", token, "POST", "[1,2]").status, 400);
    EXPECT_EQ(call(port, "/geometry", token, "POST", "{\"a\":\"\xff\"}").status, 400);
    geometryFails = true;
    // This body is acceptable in itself, so the 400 comes from the hook, which now throws. That
    // geometries still has one entry also shows that none of the refused bodies was stored.
    EXPECT_EQ(call(port, "/geometry", token, "POST", "{\"reset\":true}").status, 400);
    EXPECT_EQ(geometries.size(), 1);

    // Busy reports: only a newer revision counts, and only a change of state calls the hook.
    struct Report { const char* query; QList<bool> after; };
    // Each row lists busyCalls as it stands after that request. Without a revision the report is
    // answered 200 and ignored. Revision 1 arriving again is not newer, so its depth of 0 changes
    // nothing. Revision 4 is newer, but the child is busy already, so the hook is not called. A
    // depth that is not a number ends the busy state, as 0 does.
    const Report reports[] = {
        {"/busy?depth=1", {}},
        {"/busy?depth=2&revision=1", {true}},
        {"/busy?depth=0&revision=1", {true}},
        {"/busy?depth=0&revision=2", {true, false}},
        {"/busy?depth=1&revision=3", {true, false, true}},
        {"/busy?depth=1&revision=4", {true, false, true}},
        {"/busy?depth=x&revision=5", {true, false, true, false}},
    };
    for (const Report& report : reports) {
        EXPECT_EQ(call(port, report.query, token).status, 200) << report.query;
        EXPECT_EQ(busyCalls, report.after) << report.query;
    }

    // Activation through the protocol; a failing activation is 503.
    const auto activated = call(port, "/activate", token);
    EXPECT_EQ(activated.status, 200);
    EXPECT_EQ(json(activated).value("focused").toBool(), true);
    activateFails = true;
    EXPECT_EQ(call(port, "/activate", token).status, 503);
    activateFails = false;

    // The test's own /ready completes the open, which then activates the child once more.
    EXPECT_EQ(call(port, "/ready", token).status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->done; }, 15000));
    EXPECT_EQ(open->error, QString());
    // One activation came from the first /activate, one from the failing one and one from the open
    // after /ready. The requests refused with 403 added none.
    EXPECT_EQ(activatedPids.size(), 3);

    EXPECT_EQ(closeAllError(), QString());
    EXPECT_EQ(busyCalls.last(), false);
}

// A child that ends early is cleared away before the open reports its failure: by the time done is
// set the count is zero and onClosed has run once, although the window was never activated.
TEST_F(NativeWindowsTest, ChildThatEndsBeforeItIsReadyFailsTheOpen)
{
    auto open = startOpen({{"kind", "pdf"}, {"test", "exit-before-ready"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->done; }, 15000));
    EXPECT_EQ(open->error, QStringLiteral("Prozor nije uspešno otvoren."));
    EXPECT_EQ(ZuvNativeWindows::childCount(), 0);
    EXPECT_EQ(closedCalls, 1);
    EXPECT_TRUE(activatedPids.isEmpty());
    EXPECT_FALSE(tryCall(ZuvNativeWindows::lastChildPort(), "/poll", ZuvNativeWindows::lastChildToken()))
        << "the child's server is closed with it";
}

TEST_F(NativeWindowsTest, ChildThatIsNotReadyInTimeIsAskedToClose)
{
    const ZuvScopedOverride readyLimit = ZuvNativeWindows::setReadyTimeout(1500ms);
    auto open = startOpen({{"kind", "pdf"}, {"test", "never-ready"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->done; }, 15000));
    EXPECT_EQ(open->error, QStringLiteral("Prozor se nije javio na vreme."));
    // The child hears the close request at its next poll and ends; the end routine cleans up.
    ASSERT_TRUE(QTest::qWaitFor([] { return ZuvNativeWindows::childCount() == 0; }, 15000));
    EXPECT_EQ(closedCalls, 1);
}

// The child does become ready here; what fails is the activate hook that follows. The open passes
// the hook's own message on, and the child that could not be brought forward does not stay behind.
TEST_F(NativeWindowsTest, FailingActivationClosesTheNewChild)
{
    activateFails = true;
    auto open = startOpen({{"kind", "pdf"}, {"test", "ready"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->done; }, 15000));
    EXPECT_EQ(open->error, QStringLiteral("Kanal nije dostupan."));
    ASSERT_TRUE(QTest::qWaitFor([] { return ZuvNativeWindows::childCount() == 0; }, 15000));
}

TEST_F(NativeWindowsTest, RefusedOpensStartNothing)
{
    auto module = startOpen({{"kind", "module"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return module->done; }, 15000));
    EXPECT_EQ(module->error, QStringLiteral("Poslovne aplikacije koriste zajednički Desktop režim."));
    EXPECT_EQ(ZuvNativeWindows::childCount(), 0);

    const ZuvScopedOverride missingChild = ZuvNativeWindows::setChildProgram(QDir::tempPath() + QStringLiteral("/no-such-zuv-child"));
    auto missing = startOpen({{"kind", "pdf"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return missing->done; }, 15000));
    EXPECT_TRUE(missing->error.startsWith(QStringLiteral("Prozor nije uspešno otvoren."))) << missing->error.toStdString();
    EXPECT_EQ(ZuvNativeWindows::childCount(), 0);
}

// Without the services of a parent nothing starts: the open fails with the missing service, as the
// screen that asked shows every failure.
TEST_F(NativeWindowsTest, OpeningWithoutParentServicesFailsNamingThemAndStartsNothing)
{
    {
        // The missing hook is noticed when the services are handed over, not later when a first
        // child reports that it is busy.
        ZuvChildWindowsServices given = services();
        given.busy = {};
        try {
            ZuvChildWindowsParent incomplete(std::move(given));
            ADD_FAILURE() << "a parent took services without the busy state";
        } catch (const ZuvMissingService& e) {
            EXPECT_EQ(e.service(), QStringLiteral("ZuvChildWindowsServices::busy"));
        }
    }
    // With no services at all the open itself fails, and names the whole struct rather than one
    // member. closedCalls stays 0 because no child was ever created.
    parent.reset();
    auto open = startOpen({{"kind", "pdf"}, {"test", "ready"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->done; }, 15000));
    EXPECT_EQ(open->error, QStringLiteral("Ova radnja nije dostupna u ovom prozoru (nedostaje: ZuvChildWindowsServices)."));
    EXPECT_EQ(ZuvNativeWindows::childCount(), 0);
    EXPECT_EQ(closedCalls, 0);
}

TEST_F(NativeWindowsTest, CloseAllWaitsAtMostItsTimeAndRefusesOpensMeanwhile)
{
    EXPECT_EQ(closeAllError(), QString()) << "no children: done at once";
    EXPECT_FALSE(ZuvNativeWindows::closingAll());

    // A child that never polls never hears the close request.
    auto open = startOpen({{"kind", "pdf"}, {"test", "stubborn"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->done; }, 15000));
    ASSERT_EQ(open->error, QString());
    const quint16 port = ZuvNativeWindows::lastChildPort();
    const QByteArray token = ZuvNativeWindows::lastChildToken();

    const ZuvScopedOverride closeLimit = ZuvNativeWindows::setCloseAllTimeout(1500ms);
    // "running" stands for a close that has not ended; success clears the text and a failure
    // replaces it, so any other value means that closeAll has finished.
    QString closing = QStringLiteral("running");
    auto closer = [](QString& result) -> QCoro::Task<> {
        try {
            QCoro::Task<> all = ZuvNativeWindows::closeAll();
            co_await all;
            result.clear();
        } catch (const AppError& error) {
            result = error.message();
        }
    };
    // The task writes through a reference to closing, which is declared earlier and so outlives
    // it. closingAll() is true on the next line, before the event loop has run, because closeAll()
    // sets it ahead of its first suspension.
    auto running = closer(closing);
    EXPECT_TRUE(ZuvNativeWindows::closingAll());
    auto refused = startOpen({{"kind", "pdf"}, {"test", "ready"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused->done; }, 15000));
    EXPECT_EQ(refused->error, QStringLiteral("Zatvaranje prozora je u toku."));
    EXPECT_EQ(call(port, "/activate", token).status, 409) << "a child asked to close gets no focus";
    EXPECT_EQ(json(call(port, "/poll", token)).value("close").toBool(), true);

    ASSERT_TRUE(QTest::qWaitFor([&] { return closing != QLatin1String("running"); }, 15000));
    EXPECT_EQ(closing, QStringLiteral("Prozori se nisu zatvorili na vreme."));
    EXPECT_FALSE(ZuvNativeWindows::closingAll());
    // Giving up ends the closing state but leaves the child listed. Ending that child is left to
    // the fixture's teardown.
    EXPECT_EQ(ZuvNativeWindows::childCount(), 1);
}

// The child reports busy and ends without taking it back. The parent adds the missing false
// itself, once; without it the main process would stay busy for a window that is gone.
TEST_F(NativeWindowsTest, ChildThatEndsWhileBusyReleasesTheBusyStateOnce)
{
    auto open = startOpen({{"kind", "pdf"}, {"test", "busy-exit"}}, callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->done; }, 15000));
    ASSERT_EQ(open->error, QString());
    ASSERT_TRUE(QTest::qWaitFor([] { return ZuvNativeWindows::childCount() == 0; }, 15000));
    EXPECT_EQ(busyCalls, (QList<bool>{true, false}));
    EXPECT_EQ(closedCalls, 1);
}

// ---------------------------------------------------------------- child side, against a parent of the test's own

class ChildSideTest : public ::testing::Test
{
protected:
    ChildSideTest() { port = parent.start(); }

    QVariantMap connect(QStringList arguments)
    {
        return awaitTask(ZuvNativeWindows::connect(std::move(arguments), readToken));
    }
    QVariantMap connectToParent() { return connect({"--zuv-child-window", QString::number(port)}); }

    FakeParent parent;
    quint16 port = 0;
    std::function<std::optional<QByteArray>()> readToken = [this] { return std::optional<QByteArray>(parent.token); };
    const ZuvScopedOverride m_fresh = ZuvNativeWindows::freshForTests();
};

// None of these calls may send a request, as the empty list at the end shows. A third argument is
// refused even though the port before it is in range, so a token cannot be passed that way. With
// the right number of arguments, the port must be a number from 1 to 65535.
TEST_F(ChildSideTest, ConnectRefusesBadSwitchesAndAMissingToken)
{
    struct Case { QStringList arguments; const char* message; };
    const Case cases[] = {
        {{}, "Neispravan poziv prozora."},
        {{"--zuv-child-window"}, "Neispravan poziv prozora."},
        {{"--zuv-child-window", "51234", "token"}, "Neispravan poziv prozora."},
        {{"--zuv-child-window", "0"}, "Neispravan port prozora."},
        {{"--zuv-child-window", "65536"}, "Neispravan port prozora."},
        {{"--zuv-child-window", "-4"}, "Neispravan port prozora."},
        {{"--zuv-child-window", "port"}, "Neispravan port prozora."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { connect(c.arguments); }), QString::fromUtf8(c.message)) << c.arguments.join(' ').toStdString();
        EXPECT_FALSE(ZuvNativeWindows::isChild());
    }
    readToken = [] { return std::nullopt; };
    EXPECT_EQ(errorOf([&] { connectToParent(); }), QStringLiteral("Neispravan poziv prozora."));
    EXPECT_TRUE(parent.requests.isEmpty());
}

TEST_F(ChildSideTest, ConnectBootsFromTheParentWithTheToken)
{
    const QVariantMap boot = connectToParent();
    EXPECT_EQ(parent.requests, QStringList{"/boot"});
    EXPECT_EQ(parent.lastToken, "T");
    EXPECT_TRUE(ZuvNativeWindows::isChild());
    ASSERT_TRUE(ZuvNativeWindows::childSession().has_value());
    EXPECT_EQ(ZuvNativeWindows::childSession()->deviceId, QStringLiteral("dev-1"));
    EXPECT_EQ(ZuvNativeWindows::iniPath(), QStringLiteral("/tmp/ROZERAD.INI"));
    EXPECT_EQ(boot.value("payload").toMap().value("kind").toString(), QStringLiteral("pdf"));
    EXPECT_EQ(boot.value("namespace").toString(), QStringLiteral("reports"));
}

TEST_F(ChildSideTest, ActivityIsReportedAtMostEveryThreeSeconds)
{
    ZuvNativeWindows::recordActivity();
    EXPECT_EQ(parent.count("/activity"), 0) << "the main process reports nothing";
    connectToParent();
    QDateTime clock = QDateTime::currentDateTime();
    const ZuvScopedOverride ownClock = ZuvNativeWindows::setClock([&] { return clock; });
    // Measured from the last report sent, 2900 ms sends nothing and 3000 ms does; then 2999 ms
    // sends nothing and 3000 ms does. The limit is inclusive and runs from the last report, not
    // from the last activity, or the step of 100 ms would send nothing.
    const struct { int advanceMs; int expected; } steps[] = {{0, 1}, {2900, 1}, {100, 2}, {2999, 2}, {1, 3}};
    for (const auto& step : steps) {
        clock = clock.addMSecs(step.advanceMs);
        ZuvNativeWindows::recordActivity();
        // A step that expects no new report is satisfied at once by the old count. A surplus
        // report would show at a later step or after the fixed wait at the end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return parent.count("/activity") == step.expected; }, 15000)) << step.advanceMs;
    }
    QTest::qWait(100); // a fixed time on purpose: no further report goes within it
    EXPECT_EQ(parent.count("/activity"), 3);
}

TEST_F(ChildSideTest, BusyReportsCarryTheDepthAndARisingRevision)
{
    connectToParent();
    ZuvNativeWindows::beginBusy();
    ZuvNativeWindows::beginBusy();
    ZuvNativeWindows::endBusy();
    ZuvNativeWindows::endBusy();
    // This end has no matching begin. The depth stays at 0 instead of going negative, yet the call
    // still sends a report, with revision 5.
    ZuvNativeWindows::endBusy();
    EXPECT_EQ(ZuvNativeWindows::busyDepth(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return parent.count("/busy") == 5; }, 15000));
    QStringList busy;
    for (const QString& r : parent.requests) {
        if (r.startsWith("/busy"))
            busy.append(r);
    }
    // The reports can arrive in another order than they were sent, so the lists are compared
    // sorted. The revision is what lets the receiver drop a late one.
    busy.sort();
    EXPECT_EQ(busy, (QStringList{"/busy?depth=0&revision=4", "/busy?depth=0&revision=5", "/busy?depth=1&revision=1",
                                 "/busy?depth=1&revision=3", "/busy?depth=2&revision=2"}));
}

TEST_F(ChildSideTest, SlowPollsDoNotOverlapAndAFailedPollClosesTheChild)
{
    connectToParent();
    int closes = 0;
    // If polls were sent without waiting for the previous answer, such slow answers could push
    // maxPollsInFlight above 1.
    parent.pollDelayMs = 1600;
    ZuvNativeWindows::startWatchdog([&]() -> QCoro::Task<> {
        ++closes;
        co_return;
    });
    // Two slow polls, one after the other, and the child stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return parent.count("/poll") >= 2; }, 30000));
    EXPECT_EQ(parent.maxPollsInFlight, 1);
    EXPECT_GE(parent.count("/poll"), 2);
    EXPECT_EQ(closes, 0);

    parent.pollDelayMs = 0;
    // A poll answered with 500 is enough to close the child: the close function runs once and
    // polling ends.
    parent.pollStatus = 500;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 15000));
    const int polls = parent.count("/poll");
    QTest::qWait(1600); // a fixed time on purpose: no poll goes within it
    EXPECT_EQ(parent.count("/poll"), polls) << "the watchdog stops once the child closes";
    EXPECT_EQ(closes, 1);
}

TEST_F(ChildSideTest, ParentThatAsksToCloseEndsTheChild)
{
    connectToParent();
    int closes = 0;
    ZuvNativeWindows::startWatchdog([&]() -> QCoro::Task<> {
        ++closes;
        co_return;
    });
    QTest::qWait(800); // a fixed time on purpose: the child does not close within it
    EXPECT_EQ(closes, 0);
    parent.closeOnPoll = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 15000));
}

TEST_F(ChildSideTest, AWatchdogWithNothingToCloseTheChildFailsAtOnce)
{
    connectToParent();
    try {
        ZuvNativeWindows::startWatchdog({});
        ADD_FAILURE() << "a watchdog started that could not close its child";
    } catch (const ZuvMissingService& e) {
        EXPECT_EQ(e.service(), QStringLiteral("close"));
    }
    QTest::qWait(800); // a fixed time on purpose: no poll goes within it
    EXPECT_EQ(parent.count("/poll"), 0);
}

TEST_F(ChildSideTest, RequestsTheParentRefusesFailWithItsText)
{
    connectToParent();
    EXPECT_EQ(errorOf([] { awaitTask(ZuvNativeWindows::saveGeometry({{"reset", true}})); }), QString());
    EXPECT_EQ(parent.requests.last(), QStringLiteral("/geometry"));
    parent.otherStatus = 400;
    EXPECT_EQ(errorOf([] { awaitTask(ZuvNativeWindows::saveGeometry({{"reset", true}})); }),
              QStringLiteral("Glavni prozor nije dostupan."));
    EXPECT_EQ(errorOf([] { awaitTask(ZuvNativeWindows::ready()); }), QStringLiteral("Glavni prozor nije dostupan."));
}

TEST(PreviewTimingTest, WritesOneRecordPerLineAndEmptiesALogAboveOneMebibyte)
{
    QFile::remove(zuvPreviewTimingPath());
    zuvPreviewTiming(QStringLiteral("native_open"), 0);
    zuvPreviewTiming(QStringLiteral("child_ready"), 42);
    QFile file(zuvPreviewTimingPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // Two records, each ended by a newline, split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith("{\"time\":\""));
    EXPECT_TRUE(lines.at(1).endsWith(",\"phase\":\"child_ready\",\"elapsed_ms\":42}")) << lines.at(1).constData();
    const QJsonObject record = QJsonDocument::fromJson(lines.at(1)).object();
    EXPECT_EQ(record.value("pid").toInteger(), QCoreApplication::applicationPid());
    EXPECT_EQ(record.keys().size(), 4);

    // The two sizes lie on either side of the limit. At 1048576 bytes the record is appended and
    // the file grows; with one byte more the file is emptied first, which leaves a single record
    // of less than 200 bytes.
    for (const qint64 size : {qint64(1048576), qint64(1048577)}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(size, 'x'));
        file.close();
        zuvPreviewTiming(QStringLiteral("child_ready"), 1);
        const qint64 after = QFileInfo(file).size();
        if (size == 1048576)
            EXPECT_GT(after, size) << "a log of exactly 1 MiB is kept";
        else
            EXPECT_LT(after, 200) << "a larger log is emptied first";
    }
    QFile::remove(zuvPreviewTimingPath());
}

// The PDF viewers of this process write their first-page marks into the same log.
TEST(PreviewTimingTest, APdfViewerWritesItsFirstPageMarks)
{
    QFile::remove(zuvPreviewTimingPath());
    QByteArray pdf;
    {
        // The end of this block destroys painter, writer and buffer, in that order, before the
        // viewer gets the bytes. The document is complete only once painting has ended.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Strana 1"));
    }
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto* viewer = new ZuvPdfZoomViewer(pdf, std::nullopt, &window);
    viewer->setGeometry(window.rect());
    viewer->show();
    QFile file(zuvPreviewTimingPath());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = file.readAll();
        file.close();
        return text.contains("\"phase\":\"first_page_frame\"");
    }, 10000));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    file.close();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(",\"phase\":\"first_page_start\",\"elapsed_ms\":0}")) << lines.at(0).constData();
    QFile::remove(zuvPreviewTimingPath());
}

} // namespace

