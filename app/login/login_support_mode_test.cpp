/*
 * Runs the login screen in support mode against a running test server. The fixture loads a support
 * session and activates it, and each test hands that session to a LoginScreen whose other services
 * do nothing. The tests then follow three ways on: choosing a firm, leaving without one, and a
 * login that lacks the support database service. Server replies arrive through the event loop, so
 * every step waits for a visible result or an error text instead of assuming that it is done.
 */
#include "app/login/firm_choice_dialog.h"
#include "app/login/login_screen.h"
#include "app/login/login_services_test_support.h"
#include "app/session/support_server_test_fixture.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_test_support.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

using namespace zuv;
using zuv::login_test::quietLoginServices;
using test::SupportServerTest;

namespace {

// A support process on its login screen: its own folders, the status program, the support session.
class SupportModeTest : public SupportServerTest
{
protected:
    // The environment and the credential store are redirected before the support session is
    // loaded, so the load already works with the test's own folders and server.
    SupportModeTest()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_programData("PROGRAMDATA", m_dir.path() + "/programdata")
        , m_centralUrl("ZUV_CENTRAL_SERVER_URL", m_server.url())
    {
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        test::useQuietSupportStatus(m_dir.path());
        // The coroutine outlives the lambda that starts it, so everything it needs comes as
        // parameters, which are copied into its frame; captures would be gone after the first
        // suspension. The result goes into m_support, which lives as long as the fixture.
        [](QString server, QString token, std::optional<AppSession>* out) -> QCoro::Task<> {
            QCoro::Task<AppSession> loading = loadSupportSession(server, token, quietLoginServices().openSupportDatabase);
            *out = co_await loading;
        }(m_server.url(), m_supportToken, &m_support);
        (void)QTest::qWaitFor([&] { return m_support.has_value(); }, 20000);
        if (m_support)
            AppSessionLifecycle::activate(*m_support);
    }
    ~SupportModeTest() override
    {
        // The status folder is set outside the fixture's members, so it is reset here, in the
        // destructor body, while m_dir still exists.
        setSupportStatusFolder({});
    }

    // Waits up to 20 seconds for the choice to appear. A timeout is recorded with the screen's
    // error text but does not stop the test, so callers must check the returned pointer for null.
    FirmChoiceDialog* waitChoice(LoginScreen& screen)
    {
        FirmChoiceDialog* choice = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (choice = screen.window()->findChild<FirmChoiceDialog*>()) != nullptr; }, 20000))
            << screen.errorText().toStdString();
        return choice;
    }

    // Must stay the first member: the ones below are initialised with its path, and they are
    // destroyed before it, so the folder outlasts everything that points into it.
    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_programData;
    test::ScopedEnv m_centralUrl;
    std::optional<AppSession> m_support;
    ZuvScopedOverride m_credentials;
};

TEST_F(SupportModeTest, TheLoginChoosesTheFirmAndOpensItsBusinessSession)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_TRUE(m_support.has_value());
    ASSERT_TRUE(m_support->supportAccess());
    const std::optional<AppSession> support = m_support;

    // Declared outside the inner block, so the session is checked after the screen that opened it
    // has been destroyed.
    std::optional<AppSession> opened;
    {
        LoginScreen screen(quietLoginServices(), *support);
        screen.resize(820, 760);
        screen.show();
        QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool) { opened = s; });
        FirmChoiceDialog* choice = waitChoice(screen);
        ASSERT_NE(choice, nullptr);
        // The demo user's own two firms, the demo firm first; another owner's firm he only reaches is not offered.
        ASSERT_EQ(choice->list()->count(), 2);
        // The list has loaded: the page under the choice no longer runs its loading mark.
        auto* mark = screen.findChild<QWidget*>("firmReturnProgress");
        ASSERT_NE(mark, nullptr);
        EXPECT_FALSE(mark->isVisible());
        // Emits the list's signal directly, so the choice does not depend on where the row is
        // drawn.
        choice->list()->itemClicked(choice->list()->item(0));
        // An error text ends the wait as well, so a failed opening is reported at once with its
        // reason and not after the full 20 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value() || !screen.errorText().isEmpty(); }, 20000));
        ASSERT_TRUE(opened.has_value()) << screen.errorText().toStdString();
    }
    EXPECT_EQ(opened->firmId(), test::ZuvServerProcess::demoFirmId());
    EXPECT_EQ(opened->userId, QString("00000"));
    // The firm's session has a token of its own but still belongs to the same support session. The
    // notifications must follow the new token, although the constructor had activated the support
    // session before.
    EXPECT_EQ(supportSessionIdOf(opened->token), m_sessionId);
    EXPECT_NE(opened->token, m_supportToken);
    EXPECT_EQ(AppSessionLifecycle::notificationToken(), opened->token);
}

// Leaving the choice has to end the session on the server as well as the program, so both the exit
// code and the stored state are checked.
TEST_F(SupportModeTest, NoFirmChosenEndsTheSupportSessionAndCloses)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_TRUE(m_support.has_value());
    LoginScreen screen(quietLoginServices(), *m_support);
    screen.show();
    FirmChoiceDialog* choice = waitChoice(screen);
    ASSERT_NE(choice, nullptr);
    // The button is found by its caption, so changing the text "Odjava" means changing it here
    // too.
    for (QPushButton* b : choice->findChildren<QPushButton*>())
        if (b->text() == "Odjava")
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 20000)) << screen.errorText().toStdString();
    EXPECT_EQ(sessionState(), QString("ENDED"));
}

TEST_F(SupportModeTest, ALoginGivenNoSupportDatabaseSaysSoAndOffersNoFirm)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_TRUE(m_support.has_value());
    LoginServices services = quietLoginServices();
    // An empty function stands for a service that was never supplied; the one that does nothing
    // would count as present.
    services.openSupportDatabase = {};
    LoginScreen screen(std::move(services), *m_support);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.errorText().isEmpty(); }, 20000));
    // The message has to name the exact member, so that whoever assembles the services can see
    // which one is absent.
    EXPECT_TRUE(screen.errorText().contains("nedostaje: LoginServices.openSupportDatabase")) << screen.errorText().toStdString();
    EXPECT_EQ(screen.window()->findChild<FirmChoiceDialog*>(), nullptr);
    // Being unable to go on must not end the support session: unlike the logout above, it stays
    // active on the server.
    EXPECT_EQ(sessionState(), QString("ACTIVE"));
}

} // namespace
