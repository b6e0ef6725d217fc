// zuv_server as a client meets it: started for real on loopback.

#include "platform/sql/sqlite_db.h"
#include "app/server/http_client.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using Reply = test::ServerAnswer;
using test::call;

// Tests of this fixture talk to the server behind s_server, and those that need a token log in for
// themselves, so none relies on a session left by another. What a test writes straight into the
// central database stays there unless the test puts it back.
class ZuvServerTest : public test::ZuvServerSuite
{};

} // namespace

TEST_F(ZuvServerTest, LoginGivesTokenAndTheOperatorsLetters)
{
    // The name goes out in capitals, so this also requires that the login accepts that spelling.
    const Reply r = call(s_server->url(), "POST", QStringLiteral("/login"),
                         {{"user_name", "DEMO"}, {"password", s_server->demoPassword()}, {"oper_id", "00"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.value(QStringLiteral("user_id")).toString(), ZuvServerProcess::demoUserId());
    EXPECT_EQ(r.body.value(QStringLiteral("apl")).toString(), QStringLiteral("RFKZrfeox"));
    // A lower bound, not an exact length: the token may grow or change its encoding, but not
    // become short enough to guess.
    EXPECT_GE(r.body.value(QStringLiteral("token")).toString().size(), 40);
}

TEST_F(ZuvServerTest, WrongPasswordAndUnknownUserGetTheSameAnswer)
{
    const Reply wrong = call(s_server->url(), "POST", QStringLiteral("/login"), {{"user_name", "demo"}, {"password", "x"}});
    const Reply unknown = call(s_server->url(), "POST", QStringLiteral("/login"), {{"user_name", "nobody"}, {"password", "x"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.body.value(QStringLiteral("detail")).toString(), QStringLiteral("Pogrešno korisničko ime ili lozinka."));
    // The whole body is compared, not just the text, so no extra field can tell a caller whether
    // the user name exists.
    EXPECT_EQ(unknown.body, wrong.body);
}

TEST_F(ZuvServerTest, PasswordsAndTokensAreStoredOnlyAsHashes)
{
    const QString token = login();
    // Read-only, because the running server has the same database file in use and this test only
    // looks.
    sql::Database central(s_server->centralDatabase(), sql::Database::Mode::ReadOnly);
    for (const QStringList& r : central.query(QStringLiteral("SELECT password_hash FROM operators")))
        EXPECT_TRUE(r[0].startsWith(QStringLiteral("$argon2id$"))) << r[0].toStdString();
    // The token as the client holds it is looked up in the hash column. A match would mean that it
    // was stored as it is, and a copy of the table would be enough to take over a session.
    EXPECT_TRUE(central.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE token_hash = ?"), {token}).toInt() == 0);
    // Reads the whole server executable, so that the demo password can be searched for as plain
    // UTF-8 bytes.
    const QByteArray file = [] {
        QFile f(ZuvServerProcess::executable());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(file.contains(s_server->demoPassword().toUtf8())) << "the demo password is built into the program";
}

TEST_F(ZuvServerTest, FirmListCarriesTheDemoFirmAndItsRoute)
{
    const Reply r = call(s_server->url(), "GET", QStringLiteral("/user/firms?user_id=10001"), {}, login());
    const QJsonArray firms = r.body.value(QStringLiteral("firms")).toArray();
    // The demo firm, the second firm of the demo user (received receipts only) and the firm of
    // another owner read for viewing only.
    ASSERT_EQ(firms.size(), 3);
    // The firms are checked by position, so their order in the answer is part of what is tested.
    // The size is asserted first because indexing past the end of the array is not allowed.
    EXPECT_EQ(firms[1].toObject().value(QStringLiteral("firm_id")).toString(), QStringLiteral("00125"));
    EXPECT_EQ(firms[1].toObject().value(QStringLiteral("pib")).toString(), QStringLiteral("105555557"));
    EXPECT_EQ(firms[2].toObject().value(QStringLiteral("firm_id")).toString(), QStringLiteral("00131"));
    const QJsonObject firm = firms[0].toObject();
    EXPECT_EQ(firm.value(QStringLiteral("firm_id")).toString(), ZuvServerProcess::demoFirmId());
    EXPECT_EQ(firm.value(QStringLiteral("pib")).toString(), QStringLiteral("101234569"));
    EXPECT_TRUE(firm.value(QStringLiteral("server_route")).isObject());
    // The token is good but belongs to another user than the one asked for: the answer must be
    // 403, not an empty list.
    EXPECT_EQ(call(s_server->url(), "GET", QStringLiteral("/user/firms?user_id=99999"), {}, login()).status, 403);
}

TEST_F(ZuvServerTest, TheSecondDemoFirmIsTheMainOperatorsForReceivedReceiptsOnly)
{
    const QString main = login();
    // Both tokens belong to the same demo user and differ only in the operator. The same user_id
    // in the query must therefore give different firms, depending on who is logged in.
    const QString warehouse = login(QStringLiteral("01"));
    const QJsonArray firms =
        call(s_server->url(), "GET", QStringLiteral("/user/firms?user_id=10001"), {}, warehouse).body.value(QStringLiteral("firms")).toArray();
    ASSERT_EQ(firms.size(), 1) << "the warehouse operator has the demo firm only";
    EXPECT_EQ(firms[0].toObject().value(QStringLiteral("firm_id")).toString(), ZuvServerProcess::demoFirmId());

    const Reply info = call(s_server->url(), "GET", QStringLiteral("/firm/database-info?firm_id=00125"), {}, main);
    EXPECT_EQ(info.status, 200) << info.body.value(QStringLiteral("detail")).toString().toStdString();
    // It has the first firm's business years, each its own and empty.
    for (const char* year : {"2025", "2026"}) {
        SCOPED_TRACE(year);
        const Reply receipts = call(s_server->url(), "GET", QStringLiteral("/fisk/list?firm_id=00125&pos_god=") + QLatin1String(year), {}, main);
        // The status is checked beside the row count, since a refusal carries no rows either and
        // would pass for an empty year.
        EXPECT_EQ(receipts.status, 200) << receipts.body.value(QStringLiteral("detail")).toString().toStdString();
        EXPECT_EQ(receipts.body.value(QStringLiteral("rows")).toArray().size(), 0);
    }
    // Leaving the firm out of the operator's list is not enough: a request that names it directly
    // must be refused too.
    EXPECT_EQ(call(s_server->url(), "GET", QStringLiteral("/fisk/list?firm_id=00125&pos_god=2026"), {}, warehouse).status, 403);
}

TEST_F(ZuvServerTest, ExpiredSessionIsRefused)
{
    const QString token = login();
    // Shows that the token works before the table is changed, so the later 401 can only come from
    // the expiry.
    ASSERT_EQ(call(s_server->url(), "POST", QStringLiteral("/session/heartbeat"), {}, token).status, 200);
    {
        // The inner block closes this connection before the polling starts, so the test holds
        // nothing open on the database while the server reads it.
        sql::Database central(s_server->centralDatabase());
        // There is no WHERE, so every session in the table expires, not only the one made here. A
        // test that runs later needs a fresh login.
        central.execute(QStringLiteral("UPDATE sessions SET expires = 1"));
    }
    // The server checks tokens against the sessions it keeps in memory; a change written into the
    // table behind it reaches them within a second or two.
    const auto ask = [&] { return call(s_server->url(), "GET", QStringLiteral("/firm/database-info?firm_id=00123"), {}, token); };
    // Declared outside the wait so that the last answer is still there to check. The result of the
    // wait can be dropped: after 30 seconds without a change the status is still 200 and the check
    // for 401 fails.
    Reply r;
    (void)QTest::qWaitFor([&] {
        r = ask();
        return r.status != 200;
    }, 30000);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body.value(QStringLiteral("detail")).toString(), QStringLiteral("Sesija je istekla. Prijavite se ponovo."));
    // The heartbeat is asked last, with the same token that it accepted at the start of the test.
    EXPECT_EQ(call(s_server->url(), "POST", QStringLiteral("/session/heartbeat"), {}, token).status, 401)
        << "a heartbeat answered from memory knows it too";
}

TEST_F(ZuvServerTest, MainOperatorOpensANewBusinessYearOfAFirm)
{
    const QString path = QStringLiteral("/admin/firm-databases/create");
    const QJsonObject body{{"firm_id", "00123"}, {"business_year", "2031"}, {"copy_catalogs", false}};
    // The body is valid here, so the 403 is about the operator alone. The next call turns this
    // round: the operator may do it, but the two-digit year is malformed and gives 400.
    EXPECT_EQ(call(s_server->url(), "POST", path, body, login(QStringLiteral("01"))).status, 403);
    QJsonObject badYear = body;
    badYear.insert(QStringLiteral("business_year"), QStringLiteral("31"));
    EXPECT_EQ(call(s_server->url(), "POST", path, badYear, login()).status, 400);
    const QString token = login();
    ASSERT_EQ(call(s_server->url(), "POST", path, body, token).status, 200);
    // Asking twice changes nothing more.
    ASSERT_EQ(call(s_server->url(), "POST", path, body, token).status, 200);
    const Reply info = call(s_server->url(), "GET", QStringLiteral("/firm/database-info?firm_id=00123"), {}, token);
    // The exact array shows three things: the years come in ascending order, the new one is
    // listed, and the second request did not add 2031 again.
    EXPECT_EQ(info.body.value(QStringLiteral("years")).toArray(), (QJsonArray{"2025", "2026", "2031"}));
    sql::Database central(s_server->centralDatabase());
    // Takes the year out again, so that whatever uses this server next finds the firm with 2025
    // and 2026 only.
    central.execute(QStringLiteral("DELETE FROM firm_years WHERE firm_id = '00123' AND year = '2031'"));
}

TEST_F(ZuvServerTest, TableNamesAndFiltersAreCheckedNeverSpliced)
{
    const QString token = login();
    const QString base = QStringLiteral("/sifarnici?firm_id=00123&pos_god=2026");
    EXPECT_EQ(call(s_server->url(), "GET", base + QStringLiteral("&table=sqlite_master"), {}, token).status, 400);
    // Decoded, the table name reads: s_pp; DROP TABLE s_pp. It must be refused as an unknown name
    // before it gets near an SQL statement.
    EXPECT_EQ(call(s_server->url(), "GET", base + QStringLiteral("&table=s_pp%3B%20DROP%20TABLE%20s_pp"), {}, token).status, 400);
    // Decoded, the filter reads ID='*' OR 1=1. The plain ID='*' that follows is accepted and finds
    // one row, so it is the added condition that is refused, not the quotes or the star.
    const Reply filter = call(s_server->url(), "GET", base + QStringLiteral("&table=fglobal&where=ID%3D%27*%27%20OR%201%3D1"), {}, token);
    EXPECT_EQ(filter.status, 400);
    const Reply star = call(s_server->url(), "GET", base + QStringLiteral("&table=fglobal&where=ID%3D%27*%27"), {}, token);
    EXPECT_EQ(star.body.value(QStringLiteral("data")).toArray().size(), 1);
    // Column names come from the keys of the row object. This key would close the column list,
    // supply its own VALUES and comment out the rest if it were pasted into an INSERT.
    const Reply unknownField = call(s_server->url(), "POST", QStringLiteral("/sifarnici/save?firm_id=00123&pos_god=2026"),
                                    {{"entity", "partneri"}, {"row", QJsonObject{{"naziv) VALUES('x');--", "y"}}}, {"key", QJsonObject{}}},
                                    token);
    EXPECT_EQ(unknownField.status, 400);
}

TEST_F(ZuvServerTest, YearThatTheFirmLacksIsRefused)
{
    // The firm exists and the year is well formed, so the answer is 404 with both named, unlike
    // the 400 for a malformed year.
    const Reply r = call(s_server->url(), "GET", QStringLiteral("/sifarnici/versions?firm_id=00123&pos_god=2024"), {}, login());
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body.value(QStringLiteral("detail")).toString(), QStringLiteral("Poslovna godina 2024 ne postoji za firmu 00123."));
}

TEST(ZuvServerDemo, EachInitMakesItsOwnPasswords)
{
    // The server folder is a subfolder that does not exist yet, because initDemo refuses one that
    // already holds a server, as the last check shows.
    QTemporaryDir a, b;
    ASSERT_TRUE(ZuvServerProcess::initDemo(a.filePath(QStringLiteral("d")), 0, nullptr));
    ASSERT_TRUE(ZuvServerProcess::initDemo(b.filePath(QStringLiteral("d")), 0, nullptr));
    const auto read = [](const QTemporaryDir& dir) {
        QFile f(dir.filePath(QStringLiteral("d/DEMO.txt")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    EXPECT_NE(read(a), read(b));
    EXPECT_FALSE(ZuvServerProcess::initDemo(a.filePath(QStringLiteral("d")), 0, nullptr)) << "an existing server was overwritten";
}

TEST(ZuvServerDemo, AnOptionInPlaceOfTheFolderIsRefused)
{
    QTemporaryDir dir;
    QProcess init;
    // A folder wrongly made under the name "--data" would be a relative path and land here, where
    // the check for an empty directory finds it.
    init.setWorkingDirectory(dir.path());
    init.start(zuv::test::buildDir() + QStringLiteral("/appserver/zuv_server"),
               {QStringLiteral("--init-demo"), QStringLiteral("--data")});
    ASSERT_TRUE(init.waitForFinished(30000));
    EXPECT_EQ(init.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(init.readAllStandardError()).contains(QStringLiteral("--init-demo needs a folder")));
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "nothing is made";
}

// Enrolment by the e-mail code, as a device does it; returns the device's token.
static QString enrolDevice(const ZuvServerProcess& server, const QString& deviceId)
{
    QFile demo(QDir(server.dataDir()).filePath(QStringLiteral("DEMO.txt")));
    demo.open(QIODevice::ReadOnly);
    const QString pib = QRegularExpression(QStringLiteral("PIB: (\\d+)")).match(QString::fromUtf8(demo.readAll())).captured(1);
    const QJsonObject who{{"pib", pib}, {"email", "demo@example.invalid"}, {"device_id", deviceId}};
    EXPECT_EQ(call(server.url(), "POST", QStringLiteral("/activation/request"), who).status, 200);
    QFile codeFile(QDir(server.dataDir()).filePath(QStringLiteral("mail/activation-") + pib + QStringLiteral(".txt")));
    EXPECT_TRUE(codeFile.open(QIODevice::ReadOnly));
    // The confirmation repeats the PIB, e-mail and device id of the request and adds the code.
    QJsonObject confirm = who;
    // Trimmed, because a line end in the file would otherwise be sent as part of the code.
    confirm.insert(QStringLiteral("code"), QString::fromLatin1(codeFile.readAll()).trimmed());
    const Reply confirmed = call(server.url(), "POST", QStringLiteral("/activation/confirm"), confirm);
    EXPECT_EQ(confirmed.status, 200);
    return confirmed.body.value(QStringLiteral("user_token")).toString();
}

TEST(ZuvServerEnrolment, EnrollingTheSameDeviceAgainReplacesItsTokenAndKeepsOneSlot)
{
    // Enrolment takes up device slots, so this test starts a server of its own and its slot counts
    // do not depend on other tests.
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString first = enrolDevice(server, QStringLiteral("kasa-9"));
    const QString second = enrolDevice(server, QStringLiteral("kasa-9"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    const QString token = call(server.url(), "POST", QStringLiteral("/login"),
                               {{"user_name", ZuvServerProcess::demoUserName()}, {"password", server.demoPassword()}})
                              .body.value(QStringLiteral("token"))
                              .toString();
    int held = 0;
    for (const QJsonValue& d : call(server.url(), "GET", QStringLiteral("/operator/devices"), {}, token)
                                   .body.value(QStringLiteral("devices"))
                                   .toArray())
        held += d.toObject().value(QStringLiteral("device_id")).toString() == QStringLiteral("kasa-9") ? 1 : 0;
    EXPECT_EQ(held, 1);
    // Only the new token still speaks for the device.
    const auto reset = [&](const QString& deviceToken) {
        return call(server.url(), "POST", QStringLiteral("/password-reset/request"),
                    {{"user_name", ZuvServerProcess::demoUserName()}, {"api_nvx", deviceToken}, {"device_id", "kasa-9"}})
            .status;
    };
    EXPECT_EQ(reset(first), 403);
    EXPECT_EQ(reset(second), 200);
}

// Slots move up when one is freed: a sign-off names the device the list showed, and a list gone
// stale frees nothing else.
TEST(ZuvServerEnrolment, ASignOffFromAStaleListFreesNoOtherDevice)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString token = call(server.url(), "POST", QStringLiteral("/login"),
                               {{"user_name", ZuvServerProcess::demoUserName()}, {"password", server.demoPassword()}})
                              .body.value(QStringLiteral("token"))
                              .toString();
    // One entry for each slot in slot order, with an empty string for a free slot. Index 0 is slot
    // 1.
    const auto devices = [&] {
        QStringList ids;
        for (const QJsonValue& d : call(server.url(), "GET", QStringLiteral("/operator/devices"), {}, token)
                                       .body.value(QStringLiteral("devices"))
                                       .toArray())
            ids.append(d.toObject().value(QStringLiteral("device_id")).toString());
        return ids;
    };
    const QStringList before = devices();
    // The first empty entry gives the first free slot. With none free, indexOf returns -1, the sum
    // is 0 and the next check stops the test.
    const int freeSlot = int(before.indexOf(QString())) + 1;
    ASSERT_GT(freeSlot, 0) << before.join(u',').toStdString();
    const QStringList enrolled{QStringLiteral("kasa-a"), QStringLiteral("kasa-b"), QStringLiteral("kasa-c")};
    // Fills the slots from the first free one up to the third. If slot 2 is the first free one, 3
    // - 2 + 1 = 2 devices are enrolled, kasa-a and kasa-b.
    for (int i = 0; i < 3 - freeSlot + 1 && i < enrolled.size(); ++i)
        ASSERT_FALSE(enrolDevice(server, enrolled[i]).isEmpty());
    const QStringList shown = devices();
    ASSERT_EQ(shown.size(), 3);
    ASSERT_FALSE(shown[1].isEmpty()) << shown.join(u',').toStdString();
    const auto signOff = [&](int slot, const QString& deviceId) {
        return call(server.url(), "POST", QStringLiteral("/operator/devices/unregister"), {{"slot", slot}, {"device_id", deviceId}}, token);
    };
    // The first device goes; the list on the screen still shows the second one in slot 2.
    ASSERT_EQ(signOff(1, shown[0]).status, 200);
    // After the first sign-off shown[1] has moved to slot 1 and shown[2] to slot 2. Going by the
    // slot number alone would free shown[2], so the server must compare the device id and answer
    // 409.
    const Reply stale = signOff(2, shown[1]);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body.value(QStringLiteral("detail")).toString(), QStringLiteral("Uređaj više nije u tom slotu. Osvežite listu."));
    const QStringList after = devices();
    EXPECT_TRUE(after.contains(shown[1])) << after.join(u',').toStdString();
    EXPECT_TRUE(after.contains(shown[2])) << after.join(u',').toStdString();
    EXPECT_FALSE(after.contains(shown[0]));
    // From the fresh list the same device signs off.
    EXPECT_EQ(signOff(int(after.indexOf(shown[1])) + 1, shown[1]).status, 200);
    EXPECT_FALSE(devices().contains(shown[1]));
}

namespace {

// Whether the process is gone: ended and reaped, or ended and left a zombie by an init that
// does not reap.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows the program name in brackets, and that name may itself hold spaces
    // or brackets, hence the search from the end. In "4711 (zuv_server) Z 1" the last bracket is
    // at 16 and the state at 18. If nothing could be read, close is -1 and the process counts as
    // still there.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(ZuvServerProcessLife, TheServerEndsWithATestProcessThatCrashes)
{
    // The test runs itself a second time as a child. With the variable set it plays the crashing
    // process and never reaches the part below; without it, it starts that child and watches.
    if (qEnvironmentVariableIsSet("ZUV_SERVER_ORPHAN_PROBE")) {
        // The crashing test process: starts its server, names it and aborts.
        ZuvServerProcess server;
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        std::printf("server pid %lld\n", static_cast<long long>(server.processId()));
        // Standard output is a pipe here and therefore buffered, and abort does not flush it.
        // Without this the parent would never see the pid.
        std::fflush(stdout);
        // No destructor runs on abort, so ZuvServerProcess gets no chance to stop its server. The
        // server has to end without that help.
        std::abort();
    }
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUV_SERVER_ORPHAN_PROBE"), QStringLiteral("1"));
    // The crashing process cannot remove its server's data folder: it makes it in ours.
    QTemporaryDir probeTemp;
    ASSERT_TRUE(probeTemp.isValid());
    env.insert(QStringLiteral("TMPDIR"), probeTemp.path());
    probe.setProcessEnvironment(env);
    // The filter limits the child to this one test. Without it the child would run the whole test
    // program.
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ZuvServerProcessLife.TheServerEndsWithATestProcessThatCrashes")});
    ASSERT_TRUE(probe.waitForFinished(120000));
    // Tells the intended abort from a child that failed to start its server: that one returns from
    // the test and exits normally.
    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    static const QRegularExpression named(QStringLiteral("server pid (\\d+)"));
    const auto match = named.match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString() << probe.readAllStandardError().toStdString();
    const qint64 pid = match.captured(1).toLongLong();
    (void)QTest::qWaitFor([&] { return processEnded(pid); }, 30000);
    EXPECT_TRUE(processEnded(pid)) << "zuv_server " << pid << " outlived the test process that started it";
}
