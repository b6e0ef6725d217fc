/*
 * Checks the schema client, the login wait and DatabaseSchemaMonitor against the suite's server.
 * Most tests write the wanted upgrade state straight into the server's central database and then
 * look at what the client makes of the replies; where a reply must be malformed or late, setFault
 * supplies it instead. Failing calls run through runAsync, and failureText gives the message to
 * compare. The server is shared through static members, so each test has to leave its state table
 * empty for the next.
 */
#include "app/server/database_schema_client.h"
#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_async.h"

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>

using namespace zuv::server;
using namespace std::chrono_literals;
using zuv::server::test::failureText;
using zuv::test::ZuvServerProcess;

namespace {

class SchemaGateTest : public test::ServerSuite
{
protected:
    void TearDown() override
    {
        // An empty firm name removes the state without writing a new one, so a blocked server does
        // not carry over into the next test.
        setState(QString(), false, false, false);
        ServerSuite::TearDown();
    }

    // firm '*' is the whole server.
    static void setState(const QString& firm, bool blocked, bool failed, bool canRetry, const QString& message = {},
                         bool restarting = false)
    {
        zuv::sql::Database db(s_server->centralDatabase());
        // Old rows go first, so at most one state exists at a time: blocking firm 00123 also lifts
        // an earlier block on '*'.
        db.execute(QStringLiteral("DELETE FROM schema_state"));
        if (!firm.isEmpty())
            db.execute(QStringLiteral("INSERT INTO schema_state(firm_id, blocked, failed, can_retry, message, diagnostic, "
                                      "server_restarting) VALUES(?,?,?,?,?,?,?)"),
                       {firm, blocked ? 1 : 0, failed ? 1 : 0, canRetry ? 1 : 0, message, QStringLiteral("migracija 17"),
                        restarting ? 1 : 0});
    }
    // The defaults give the main token, a year with a database and a time-out long enough not to
    // matter; tests override just the part they are about.
    static DatabaseSchemaClient client(const QString& token = s_token, bool hasYear = true, std::chrono::milliseconds t = 30s)
    {
        return DatabaseSchemaClient({s_server->url(), token, QStringLiteral("00123"), QStringLiteral("2026"), hasYear}, t);
    }
};

} // namespace

TEST_F(SchemaGateTest, ReadyServerPassesAtOnce)
{
    EXPECT_TRUE(client().check().value(QStringLiteral("ready")).toBool());
    // An empty SchemaWaitUi is enough, because a server that is not blocked returns before a
    // callback is needed; an exception here would fail the test.
    waitForSchemaServer(s_server->url(), s_token, {});
}

TEST_F(SchemaGateTest, BlockedServerWaitEndsAtTheOverallLimit)
{
    setState(QStringLiteral("*"), true, false, false, QStringLiteral("Nadogradnja 3/7"));
    QStringList messages;
    // The limit of 150 ms leaves room for several rounds of 20 ms. The expected text still says 1
    // min, since the shown wait is never below one minute.
    EXPECT_EQ(failureText(zuv::runAsync([&] {
                  client().waitUntilReady({}, [&](const QString& m) { messages.append(m); }, 150ms, 20ms);
              })),
              schemaWaitLimitText(150ms));
    // value(0) gives an empty string for an empty list, so a missing message shows up as a failed
    // comparison.
    EXPECT_EQ(messages.value(0), QStringLiteral("Nadogradnja 3/7"));
}

TEST_F(SchemaGateTest, CancelledWaitSaysSo)
{
    setState(QStringLiteral("*"), true, false, false);
    // Each wait is stopped once it has looked at least twice: while it runs, not before.
    std::atomic_bool wanted{true};
    // The first look is at the head of the loop and the second inside the pause, so a count of 2
    // proves that one reply has already been handled.
    std::atomic_int asked{0};
    auto waiting = zuv::runAsync([&] {
        client().waitUntilReady([&] { ++asked; return wanted.load(); }, {}, 60s, 20ms);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked >= 2; }, 30000));
    wanted = false;
    // With a limit of 60 s, the wait can end this soon just because of the cancel.
    EXPECT_EQ(failureText(waiting), QStringLiteral("Otvaranje baze je prekinuto."));
    std::atomic_bool present{true};
    std::atomic_int looked{0};
    auto login = zuv::runAsync([&] {
        // Here too the second look comes from the pause, because the state is blocked but not
        // failed and the recovery branch is skipped.
        waitForSchemaServer(s_server->url(), s_token, {.present = [&] { ++looked; return present.load(); }}, 60s, 20ms);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked >= 2; }, 30000));
    present = false;
    EXPECT_EQ(failureText(login), QStringLiteral("Prijava je prekinuta."));
}

TEST_F(SchemaGateTest, FailedUpgradeWithoutRetryNeedsTheSupervisor)
{
    setState(QStringLiteral("*"), true, true, false);
    // No callbacks are given: can_retry=false must end the wait before the recovery question is
    // considered.
    EXPECT_EQ(failureText(zuv::runAsync([&] { waitForSchemaServer(s_server->url(), s_token, {}); })),
              QStringLiteral("Potrebna je provera supervizora."));
}

TEST_F(SchemaGateTest, RecoveryAskedAndGrantedUnblocksTheLogin)
{
    setState(QStringLiteral("*"), true, true, true);
    QString diagnostic;
    zuv::runAsync([&] {
        // Recovery is granted once and the loop then reads the status again; the wait returns when
        // that status is no longer blocked.
        waitForSchemaServer(s_server->url(), s_token, {.askRecovery = [&](const QString& d) { diagnostic = d; return true; }}, 10s, 20ms);
    }).waitForFinished();
    // The worker writes this variable, so it is read after waitForFinished. The text is the fixed
    // diagnostic that setState stores.
    EXPECT_EQ(diagnostic, QStringLiteral("migracija 17"));
}

TEST_F(SchemaGateTest, RecoveryRefusedEndsTheLogin)
{
    setState(QStringLiteral("*"), true, true, true);
    EXPECT_EQ(failureText(zuv::runAsync([&] { waitForSchemaServer(s_server->url(), s_token, {.askRecovery = [](const QString&) { return false; }}); })),
              QStringLiteral("Oporavak nije pokrenut."));
}

TEST_F(SchemaGateTest, OnlyTheMainOperatorMayRecover)
{
    setState(QStringLiteral("00123"), true, true, true);
    // The refused request must leave the failed state as it was, because the next line recovers
    // from that same state with the main token.
    EXPECT_EQ(failureText(zuv::runAsync([&] { client(s_token01).check(true); })), QStringLiteral("Oporavak nije dozvoljen ili nije pokrenut."));
    EXPECT_TRUE(client().check(true).value(QStringLiteral("ready")).toBool());
}

TEST_F(SchemaGateTest, FailedFirmUpgradeReportsTheServersMessage)
{
    setState(QStringLiteral("00123"), true, true, false, QStringLiteral("Kolona nije dodata."));
    // The server's text replaces the client's general one, which is used when the message is
    // empty. The limit of 5 s is not meant to be reached.
    EXPECT_EQ(failureText(zuv::runAsync([&] { client().waitUntilReady({}, {}, 5s, 20ms); })), QStringLiteral("Kolona nije dodata."));
}

TEST_F(SchemaGateTest, YearWithoutDatabaseAsksTheStatusAndCountsARestartAsNotReady)
{
    // Nothing is blocked and just the restart flag is set, so ready=false can come from that flag
    // alone.
    setState(QStringLiteral("*"), false, false, false, {}, true);
    EXPECT_FALSE(client(s_token, false).check().value(QStringLiteral("ready")).toBool());
}

TEST_F(SchemaGateTest, TimedOutReadIsRepeatedOnce)
{
    test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/database-schema/ready"), 200, R"({"ok":true,"ready":true})",
                   "application/json", 450, 1);
    // The time-out of 300 ms is too short for the delayed reply, so a ready result shows that
    // check() read a second time.
    EXPECT_TRUE(client(s_token, true, 300ms).check().value(QStringLiteral("ready")).toBool());
}

TEST_F(SchemaGateTest, BadRepliesGiveTheirTexts)
{
    test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/database-schema/ready"), 500, "{}");
    EXPECT_EQ(failureText(zuv::runAsync([&] { client().check(); })),
              QStringLiteral("Provera strukture baze nije uspela (HTTP 500). Rad nije dozvoljen."));
    // The status is right this time but the ready flag is missing, which leads to a different text
    // from the HTTP error above.
    test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/database-schema/ready"), 200, R"({"ok":true})");
    EXPECT_EQ(failureText(zuv::runAsync([&] { client().check(); })), QStringLiteral("Server nije potvrdio spremnost baze."));
    // "no" is a string, not a boolean. It must be refused, since reading it as false would let the
    // login through.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/database-schema/status"), 200, R"({"ok":true,"blocked":"no"})");
    EXPECT_EQ(failureText(zuv::runAsync([&] { waitForSchemaServer(s_server->url(), s_token, {}); })),
              QStringLiteral("Neispravan status nadogradnje servera."));
}

TEST_F(SchemaGateTest, BlockedFirmRefusesWork)
{
    setState(QStringLiteral("00123"), true, false, false);
    zuv::server::HttpRequest r;
    r.url = QUrl(s_server->url() + QStringLiteral("/sifarnici/versions?firm_id=00123&pos_god=2026"));
    r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + s_token.toUtf8()));
    // The block is enforced by the server itself: an ordinary data request for the firm, sent
    // without the schema client, gets 503.
    EXPECT_EQ(HttpClient::perform(r).status, 503);
}

#include "app/server/database_schema_monitor.h"

#include <QSignalSpy>

namespace {
SchemaPanelState runCheck(DatabaseSchemaMonitor& monitor, bool retry = false)
{
    // The spy has to exist before the check starts, or a state published early would be missed.
    QSignalSpy spy(&monitor, &DatabaseSchemaMonitor::stateChanged);
    monitor.check(retry);
    // A check always ends with a published state when the panel is or was shown.
    spy.wait(10000);
    return monitor.state();
}
} // namespace

TEST_F(SchemaGateTest, MonitorShowsTheUpgradeAndHidesItAtTheFirstReadyReply)
{
    DatabaseSchemaMonitor monitor({s_server->url(), s_token, QStringLiteral("00123"), QStringLiteral("2026"), true},
                                  QStringLiteral("01"));
    setState(QStringLiteral("00123"), true, false, false, QStringLiteral("Korak 2 od 5"));
    SchemaPanelState s = runCheck(monitor);
    EXPECT_TRUE(s.shown);
    EXPECT_EQ(s.title, QStringLiteral("Nadogradnja strukture baze"));
    // The panel joins the server's message and the diagnostic with a line break.
    EXPECT_EQ(s.message, QStringLiteral("Korak 2 od 5\nmigracija 17"));
    setState(QString(), false, false, false);
    // The same monitor is used again, because hiding is a change from the panel shown by the first
    // check.
    s = runCheck(monitor);
    EXPECT_FALSE(s.shown);
}

TEST_F(SchemaGateTest, MonitorOffersRecoveryOnlyToOperator00)
{
    setState(QStringLiteral("00123"), true, true, true);
    // Operator 01 is checked first, while the failed state is still there; the recovery at the end
    // of the test removes it.
    DatabaseSchemaMonitor other({s_server->url(), s_token01, QStringLiteral("00123"), QStringLiteral("2026"), true},
                                QStringLiteral("01"));
    SchemaPanelState s = runCheck(other);
    EXPECT_FALSE(s.progress);
    EXPECT_TRUE(s.retryLabel.isEmpty());
    DatabaseSchemaMonitor main({s_server->url(), s_token, QStringLiteral("00123"), QStringLiteral("2026"), true},
                               QStringLiteral("00"));
    s = runCheck(main);
    EXPECT_EQ(s.retryLabel, QStringLiteral("Ponovi proveru nakon otklanjanja uzroka"));
    // With retry the monitor asks for recovery before it reads the state, so one call is enough to
    // hide the panel.
    s = runCheck(main, true);
    EXPECT_FALSE(s.shown) << "recovery cleared the failed upgrade";
}

TEST_F(SchemaGateTest, MonitorReportsALostConnectionAfterTheRepeat)
{
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // while the suite's server stays untouched.
    DatabaseSchemaMonitor monitor({QStringLiteral("http://127.0.0.1:1"), s_token, QStringLiteral("00123"), QStringLiteral("2026"), true},
                                  QStringLiteral("00"));
    const SchemaPanelState s = runCheck(monitor);
    EXPECT_TRUE(s.shown);
    EXPECT_EQ(s.title, QStringLiteral("Čekanje servera"));
    EXPECT_EQ(s.message, QStringLiteral("Provera veze nije uspela ni nakon ponovnog pokušaja. Čeka se ponovno povezivanje."));
    // A lost connection offers a new check under its own label, distinct from the one for a failed
    // upgrade.
    EXPECT_EQ(s.retryLabel, QStringLiteral("Proveri vezu ponovo"));
}
