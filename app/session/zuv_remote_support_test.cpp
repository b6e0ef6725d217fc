#include "app/session/zuv_remote_support.h"

#include "app/session/app_session_lifecycle.h"
#include "app/session/support_server_test_fixture.h"
#include "platform/zuv_credential_store.h"
#include "platform/app_error.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace zuv;
using test::call;
using test::SupportServerTest;

namespace {

// The status program in `folder` keeps the line it is given in line.json.
bool useStatusProgramKeepingTheLine(const QTemporaryDir& folder)
{
    QFile script(folder.filePath("NVX_Support_Status"));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(("#!/bin/sh\ncat > '" + folder.filePath("line.json") + "'\n").toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setSupportStatusFolder(folder.path());
    return true;
}

// A support load whose local database opens without doing anything.
SupportDatabaseOpener quietDatabaseOpener()
{
    return [](QString, QString, QString) -> QCoro::Task<> { co_return; };
}



TEST(SupportLaunch, PlainHttpAndBrokenLinesAreRefusedBeforeAnyRequest)
{
    struct Case
    {
        QByteArray line;
        QString error;
    };
    const QList<Case> cases = {
        {R"({"server":"http://central.example.rs","token":"t"})", "Podrška zahteva HTTPS server."},
        {R"({"token":"t"})", "Podrška zahteva HTTPS server."},
        {"nije json", "Neispravan zahtev za podršku."},
    };
    for (const Case& c : cases) {
        try {
            parseSupportLaunch(c.line);
            ADD_FAILURE() << c.line.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
    const SupportLaunch ok = parseSupportLaunch(R"({"server":"https://central.example.rs/","token":"t"})");
    EXPECT_EQ(ok.server, QString("https://central.example.rs/"));
    EXPECT_EQ(ok.token, QString("t"));
}

TEST(SupportLaunch, NoLineInTimeAndAPlainHttpLineFailBeforeAnyRequest)
{
    struct Case
    {
        std::function<QByteArray()> read;
        QString error;
    };
    const QList<Case> cases = {
        {[] {
             QThread::msleep(300); // a fixed time on purpose: the line comes after the launch's time limit
             return QByteArray("{}");
         },
         "Zahtev za podršku nije primljen."},
        {[] { return QByteArray(R"({"server":"http://central.example.rs","token":"t"})" "\n"); }, "Podrška zahteva HTTPS server."},
    };
    for (const Case& c : cases) {
        QString failure;
        bool done = false;
        [](std::function<QByteArray()> read, QString* out, bool* flag) -> QCoro::Task<> {
            try {
                const std::chrono::milliseconds wait = std::chrono::milliseconds(100);
                QCoro::Task<AppSession> reading = readSupportLaunch(quietDatabaseOpener(), read, wait);
                co_await reading;
            } catch (const AppError& e) {
                *out = e.message();
            }
            *flag = true;
        }(c.read, &failure, &done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
        EXPECT_EQ(failure, c.error);
    }
}

// A pipe standing in for the standard input of a support process.
class LaunchPipe
{
public:
    LaunchPipe() { EXPECT_EQ(::pipe(m_fds), 0); }
    ~LaunchPipe()
    {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    int readEnd() const { return m_fds[0]; }
    void write(const QByteArray& bytes) { EXPECT_EQ(::write(m_fds[1], bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }

private:
    int m_fds[2] = {-1, -1};
};

TEST(SupportLaunch, NoLineInTimeLeavesNothingReadingTheInput)
{
    LaunchPipe input;
    QString failure;
    bool done = false;
    [](int fd, QString* out, bool* flag) -> QCoro::Task<> {
        try {
            const std::chrono::milliseconds wait(150);
            QCoro::Task<AppSession> reading = readSupportLaunchFrom(fd, wait, quietDatabaseOpener());
            co_await reading;
        } catch (const AppError& e) {
            *out = e.message();
        }
        *flag = true;
    }(input.readEnd(), &failure, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(failure, QString("Zahtev za podršku nije primljen."));
    // A line that comes later is still there: no reader was left behind to swallow it, and the
    // descriptor is blocking again as it was.
    input.write("kasno\n");
    QTest::qWait(100); // a fixed time on purpose: a reader left behind would take the line within it
    char buffer[16] = {};
    EXPECT_EQ(::read(input.readEnd(), buffer, sizeof buffer), 6);
    EXPECT_EQ(QByteArray(buffer), QByteArray("kasno\n"));
    EXPECT_EQ(::fcntl(input.readEnd(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(SupportLaunch, LineInPiecesIsReadWholeAndAPlainHttpLineFails)
{
    LaunchPipe input;
    QString failure;
    bool done = false;
    [](int fd, QString* out, bool* flag) -> QCoro::Task<> {
        try {
            const std::chrono::milliseconds wait(3000);
            QCoro::Task<AppSession> reading = readSupportLaunchFrom(fd, wait, quietDatabaseOpener());
            co_await reading;
        } catch (const AppError& e) {
            *out = e.message();
        }
        *flag = true;
    }(input.readEnd(), &failure, &done);
    input.write(R"({"server":"http://central.)");
    QTest::qWait(50); // a fixed time on purpose: half a line ends nothing within it
    EXPECT_FALSE(done);
    input.write("example.rs\",\"token\":\"t\"}\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(failure, QString("Podrška zahteva HTTPS server."));
}

TEST(SupportSession, BootstrapWithoutRightsGivesNoRightsWhileTheFirmEntryHasAll)
{
    const QJsonObject reply = QJsonDocument::fromJson(R"({"session":{"target_user_id":10001,"target_oper_id":"00",
        "admin_oper_id":"99","effective_oper_id":"00","session_id":"s1"},"firm":{"firm_id":"00123","naziv":"Demo"},
        "year":2026,"years":[2025,2026],"readonly":true,"has_year_database":true})").object();
    const AppSession s = supportSessionFromBootstrap(reply, "https://central.example.rs", "tok");
    EXPECT_EQ(s.userId, QString("00000"));
    EXPECT_EQ(s.userName, QString("NUVEX podrška"));
    EXPECT_EQ(s.operId, QString("99"));
    EXPECT_EQ(s.userNaziv, QString("PODRŠKA za 10001:00 kao 00"));
    EXPECT_EQ(s.operNaziv, QString("NUVEX 99"));
    EXPECT_FALSE(s.eracCanAcceptReject || s.eracCanStorno || s.eracCanKontiraj);
    EXPECT_TRUE(s.firmReadOnly);
    EXPECT_EQ(s.posGod, QString("2026"));
    EXPECT_EQ(s.availableYears, (QStringList{"2025", "2026"}));
    ASSERT_EQ(s.accessibleFirms.size(), 1);
    EXPECT_EQ(s.accessibleFirms[0].externalLinkId, QString("support:s1"));
    EXPECT_TRUE(s.accessibleFirms[0].eracAcceptReject && s.accessibleFirms[0].eracSaglasnostUmanjenje);
    EXPECT_TRUE(s.supportAccess());

    QJsonObject noYears = reply;
    noYears.remove("years");
    EXPECT_TRUE(supportSessionFromBootstrap(noYears, "https://central.example.rs", "tok").availableYears.isEmpty());
    EXPECT_THROW(supportSessionFromBootstrap(QJsonObject{{"session", 1}}, "https://x", "t"), AppError);
}


TEST_F(SupportServerTest, SupportTokenNamesItsSessionAndRequestsShowTheServersDetail)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_FALSE(m_sessionId.isEmpty());
    EXPECT_EQ(supportSessionIdOf(m_supportToken), m_sessionId);
    EXPECT_TRUE(supportSessionIdOf(m_userToken).isEmpty());
    QString failure;
    bool done = false;
    [](QString server, QString* out, bool* flag) -> QCoro::Task<> {
        try {
            const QString path = QStringLiteral("/bootstrap");
            QCoro::Task<QJsonObject> asking = supportApi(server, QStringLiteral("drugi-token"), path);
            co_await asking;
        } catch (const AppError& e) {
            *out = e.message();
        }
        *flag = true;
    }(m_server.url(), &failure, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(failure, QString("Token podrške nije važeći."));
}

TEST_F(SupportServerTest, FirmIsChosenByABusinessTokenAndTheStatusProgramGetsTheLine)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    QTemporaryDir folder;
    const QString program = folder.filePath("NVX_Support_Status");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\ncat > '" + folder.filePath("line.json") + "'\n").toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setSupportStatusFolder(folder.path());
    QStringList opened;
    const SupportDatabaseOpener openDatabase = [&opened](QString ns, QString firm, QString year) -> QCoro::Task<> {
        opened << ns << firm << year;
        co_return;
    };

    std::optional<AppSession> business;
    QString failure;
    [](QString server, QString token, QString id, SupportDatabaseOpener openDatabase, std::optional<AppSession>* out,
       QString* error) -> QCoro::Task<> {
        try {
            const QString firmsPath = "/sessions/" + id + "/firms";
            QCoro::Task<QJsonObject> listing = supportApi(server, token, firmsPath);
            const QJsonObject firms = co_await listing;
            const QString firmId = firms.value("firms").toArray().first().toObject().value("firm_id").toString();
            const QString tokenPath = "/sessions/" + id + "/business-token";
            const std::optional<QJsonObject> body = QJsonObject{{"firm_id", firmId}};
            QCoro::Task<QJsonObject> exchanging = supportApi(server, token, tokenPath, body);
            const QJsonObject exchanged = co_await exchanging;
            QCoro::Task<AppSession> loading = loadSupportSession(server, exchanged.value("token").toString(), openDatabase);
            *out = co_await loading;
        } catch (const AppError& e) {
            *error = e.message();
        }
    }(m_server.url(), m_supportToken, m_sessionId, openDatabase, &business, &failure);
    ASSERT_TRUE(QTest::qWaitFor([&] { return business.has_value() || !failure.isEmpty(); }, 20000));
    setSupportStatusFolder({});
    ASSERT_TRUE(business.has_value()) << failure.toStdString();
    EXPECT_EQ(business->firmId(), test::ZuvServerProcess::demoFirmId());
    // The business session keeps to the support session's own local files.
    EXPECT_EQ(opened, (QStringList{"support_" + m_sessionId, business->firmId(), business->posGod}));
    EXPECT_EQ(business->availableYears, (QStringList{"2025", "2026"}));
    EXPECT_EQ(supportSessionIdOf(business->token), m_sessionId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.filePath("line.json")) && QFileInfo(folder.filePath("line.json")).size() > 0; }, 10000));
    QFile line(folder.filePath("line.json"));
    ASSERT_TRUE(line.open(QIODevice::ReadOnly));
    const QByteArray text = line.readAll();
    EXPECT_TRUE(text.startsWith("{\"server\":\"" + m_server.url().toUtf8() + "\",\"token\":\"")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(",\"session_id\":\"" + m_sessionId.toUtf8() + "\",\"role\":\"support\"}\n"));
}

TEST_F(SupportServerTest, ALocalDatabaseThatCannotOpenStopsTheSupportSessionBeforeTheStatusProgram)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(useStatusProgramKeepingTheLine(folder));
    const SupportDatabaseOpener failingDatabase = [](QString, QString, QString) -> QCoro::Task<> {
        throw AppError(QStringLiteral("Namespace se bira pre otvaranja lokalne baze."));
        co_return;
    };
    QString failure;
    bool done = false;
    [](QString server, QString token, SupportDatabaseOpener openDatabase, QString* error, bool* flag) -> QCoro::Task<> {
        try {
            QCoro::Task<AppSession> loading = loadSupportSession(server, token, openDatabase);
            co_await loading;
        } catch (const AppError& e) {
            *error = e.message();
        }
        *flag = true;
    }(m_server.url(), m_supportToken, failingDatabase, &failure, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    setSupportStatusFolder({});
    EXPECT_EQ(failure, QString("Namespace se bira pre otvaranja lokalne baze."));
    QTest::qWait(200); // a fixed time on purpose: the status program does not start within it
    EXPECT_FALSE(QFile::exists(folder.filePath("line.json")));
}

TEST_F(SupportServerTest, ALoadGivenNoLocalDatabaseFailsNamingItAndStartsNothing)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(useStatusProgramKeepingTheLine(folder));
    LaunchPipe input;
    QStringList services;
    bool done = false;
    [](QString server, QString token, int fd, QStringList* out, bool* flag) -> QCoro::Task<> {
        try {
            QCoro::Task<AppSession> loading = loadSupportSession(server, token, {});
            co_await loading;
        } catch (const AppSessionMissingService& e) {
            *out << e.service() + ": " + e.message();
        }
        try {
            QCoro::Task<AppSession> reading = readSupportLaunchFrom(fd, std::chrono::seconds(3), {});
            co_await reading;
        } catch (const AppSessionMissingService& e) {
            *out << e.service();
        }
        *flag = true;
    }(m_server.url(), m_supportToken, input.readEnd(), &services, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    setSupportStatusFolder({});
    EXPECT_EQ(services, (QStringList{"openSupportDatabase: Ova radnja nije dostupna (nedostaje: openSupportDatabase).",
                                     "openSupportDatabase"}));
    // The launch line was left unread and the status program never started.
    input.write("{}\n");
    char buffer[8] = {};
    EXPECT_EQ(::read(input.readEnd(), buffer, sizeof buffer), 3);
    QTest::qWait(200); // a fixed time on purpose: the status program does not start within it
    EXPECT_FALSE(QFile::exists(folder.filePath("line.json")));
}

TEST_F(SupportServerTest, GuardLeavesARunningSessionAndClosesOneEndedOnTheServer)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    activateSupport(m_supportToken);
    SupportBusinessGuard guard;
    int endings = 0;
    guard.setEndedHandler([&] { ++endings; });
    runCheck(guard);
    EXPECT_EQ(guard.requestsSent(), 1);
    EXPECT_EQ(endings, 0);

    call(m_server.url() + "/support/sessions/" + m_sessionId + "/actions/end", "POST", {}, m_userToken);
    runCheck(guard);
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(guard.ended());
    runCheck(guard); // ended once: no more requests
    EXPECT_EQ(guard.requestsSent(), 2);
}

TEST_F(SupportServerTest, GuardAsksAgainAfterASingleRefusalBeforeItCloses)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    activateSupport(m_supportToken);
    SupportBusinessGuard guard;
    int endings = 0;
    guard.setEndedHandler([&] { ++endings; });
    fault(403, 1);
    runCheck(guard);
    EXPECT_EQ(guard.requestsSent(), 2);
    EXPECT_EQ(endings, 0) << "one refused request closed the program";

    fault(401, 2);
    runCheck(guard);
    EXPECT_EQ(endings, 1);
}

TEST_F(SupportServerTest, GuardIgnoresServerErrorsAndTokensWithoutASupportSession)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    activateSupport(m_supportToken);
    SupportBusinessGuard guard;
    int endings = 0;
    guard.setEndedHandler([&] { ++endings; });
    fault(500, 1);
    runCheck(guard);
    EXPECT_EQ(endings, 0);
    EXPECT_EQ(guard.requestsSent(), 1);

    activateSupport(m_userToken);
    runCheck(guard);
    EXPECT_EQ(guard.requestsSent(), 1);
}

TEST_F(SupportServerTest, ActiveSupportSessionIsWatchedAndTheProgramClosesWhenItEnds)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    activateSupport(m_supportToken); // the lifecycle's own guard checks every 5 s
    call(m_server.url() + "/support/sessions/" + m_sessionId + "/actions/end", "POST", {}, m_userToken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 15000));
    EXPECT_TRUE(AppSessionLifecycle::supportSessionEnded());
}

TEST_F(SupportServerTest, EndedSessionLeavesAnEmptyPageWhileTheProgramCloses)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    // The root view's stack as the shell installs it.
    QStackedWidget screens;
    screens.addWidget(new QLabel(QStringLiteral("Izbor modula")));
    screens.show();
    QStringList steps;
    AppSessionServices root = zuvTestSessionServices([this](int code) { m_exitCode = code; });
    root.showEmptyPage = [&] {
        steps.append(QStringLiteral("prazna strana, kraj podrške %1, izlaz %2")
                         .arg(AppSessionLifecycle::supportSessionEnded())
                         .arg(m_exitCode));
        while (QWidget* old = screens.widget(0)) {
            screens.removeWidget(old);
            delete old;
        }
        screens.addWidget(new QWidget);
    };
    const AppSessionServicesScope rootView(std::move(root));
    activateSupport(m_supportToken);
    SupportBusinessGuard guard;
    call(m_server.url() + "/support/sessions/" + m_sessionId + "/actions/end", "POST", {}, m_userToken);
    runCheck(guard);
    EXPECT_EQ(steps, QStringList{"prazna strana, kraj podrške 1, izlaz -1"}) << "the page goes before the program ends";
    ASSERT_EQ(screens.count(), 1);
    EXPECT_TRUE(screens.currentWidget()->children().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 15000));
}

TEST_F(SupportServerTest, EndedSessionWithoutARootViewClosesNothing)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    m_lifecycle.reset();
    activateSupport(m_supportToken);
    SupportBusinessGuard guard;
    call(m_server.url() + "/support/sessions/" + m_sessionId + "/actions/end", "POST", {}, m_userToken);
    runCheck(guard);
    EXPECT_TRUE(guard.ended());
    QTest::qWait(200); // a fixed time on purpose: the guard ends no session within it
    EXPECT_FALSE(AppSessionLifecycle::supportSessionEnded());
    EXPECT_EQ(m_exitCode, -1);
    runCheck(guard); // ended once: the same token is not asked again
    EXPECT_EQ(guard.requestsSent(), 1);
}

TEST_F(SupportServerTest, EndingSessionsOverPlainHttpSendsNothing)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    bool done = false;
    [](QString server, QString token, bool* flag) -> QCoro::Task<> {
        QCoro::Task<> ending = endSupportSessions(server, token);
        co_await ending;
        *flag = true;
    }(m_server.url(), m_supportToken, &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(sessionState(), QString("ACTIVE"));
}

TEST_F(SupportServerTest, NoFirmChosenEndsTheSessionOnTheServerAndCloses)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    [](QString server, QString token) -> QCoro::Task<> {
        QCoro::Task<> finishing = finishSupportSessionForToken(server, token);
        co_await finishing;
    }(m_server.url(), m_supportToken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 20000));
    EXPECT_TRUE(AppSessionLifecycle::supportSessionEnded());
    EXPECT_EQ(sessionState(), QString("ENDED"));
}

} // namespace
