// A registered device whose customer server's LAN address accepts connections and never answers:
// the login screen shows and takes keys while the probe hangs, and the login's connection phase
// waits for it without holding the window, ending with the attempt as every other phase does.
#include "app/login/login_screen_test_fixture.h"

#include "app/server/customer_lan_routing.h"
#include "app/session/login_attempt.h"
#include "ui/desktop/zuv_widget_rules.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QTcpSocket>

namespace zuv::login_test {
namespace {

// A LAN address that accepts and then stays silent: TLS never starts, so every probe waits out
// its own time limit.
class SilentListener : public QTcpServer
{
public:
    SilentListener()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (hasPendingConnections())
                held.append(nextPendingConnection());
        });
    }
    QList<QTcpSocket*> held;
};

class LoginLanRouteTest : public LoginScreenTest
{
protected:
    LoginLanRouteTest()
    {
        ZuvWidgetRules::ensureInstalled();
    }

    QString customerUrl() const { return QStringLiteral("https://127.0.0.1:") + QString::number(m_silent.serverPort()); }

    // Enrolled on the test's server, then the registration moved to a customer server at the
    // silent address, with a remembered route naming it as the LAN address and a direct address.
    void registerOnSilentServer()
    {
        {
            LoginScreen screen(quietLoginServices());
            screen.resize(820, 760);
            screen.show();
            enrol(screen);
        }
        server::ServerRegistrationStore& store = ZuvDeviceRegistrations::loaded();
        ASSERT_TRUE(store.active());
        server::ServerRegistration registration = *store.active();
        const QString token = store.token();
        registration.serverUrl = customerUrl();
        store.save(registration, token);
        const QJsonObject route{{"server_id", "cust-1"},
                                {"server_url", customerUrl()},
                                {"work_server_direct_url", "https://192.0.2.1:9"},
                                {"lan_endpoints", QJsonArray{QJsonObject{{"address", "127.0.0.1"}, {"port", int(m_silent.serverPort())}}}}};
        ZuvCredentialStore::system().write(ZuvDeviceRegistrations::routeKey(registration.pib, registration.email, QStringLiteral("local")),
                                           QString::fromUtf8(QJsonDocument(route).toJson(QJsonDocument::Compact)));
    }

    static QWidget* focused() { return QApplication::focusWidget(); }
    static bool tabTo(QWidget* target)
    {
        for (int i = 0; i < 40 && focused() != target; ++i) {
            QWidget* at = focused() ? focused() : QApplication::activeWindow();
            if (!at)
                return false;
            QTest::keyClick(at, Qt::Key_Tab);
        }
        return focused() == target;
    }
    static QPushButton* button(LoginScreen& screen, const QString& text)
    {
        for (QPushButton* b : screen.findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }

    SilentListener m_silent;
    const ZuvScopedOverride m_routes = server::CustomerLanRouting::freshForTests();
    const ZuvScopedOverride m_loopback = server::CustomerLanRouting::setLoopbackEndpointsAllowedForTests(true);
};

TEST_F(LoginLanRouteTest, WindowTakesKeysWhileTheProbeHangsAndTheConnectionPhaseEndsWithTheAttempt)
{
    ASSERT_TRUE(m_silent.isListening());
    registerOnSilentServer();
    if (HasFatalFailure())
        return;
    struct Ending
    {
        const char* name;
        bool byCancelButton;
        QString message;
        QString error;
    };
    const Ending endings[] = {
        {"Enter on \"Prekini prijavu\"", true, QStringLiteral("Prijava je prekinuta."), QString()},
        {"the phase's time limit", false, QString(),
         QStringLiteral("Prijava nije završena na vreme: Povezivanje sa serverom. Pokušajte ponovo.")},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        LoginScreen screen(quietLoginServices());
        QStringList titles;
        QObject::connect(&screen, &LoginScreen::windowTitleWanted, &screen, [&titles](const QString& t) { titles.append(t); });
        screen.resize(480, 680);
        screen.show();
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
        const qsizetype before = m_silent.held.size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.initialDataLoaded() && m_silent.held.size() > before; }, 20000));
        ASSERT_EQ(screen.mode(), LoginScreen::Mode::Login) << screen.errorText().toStdString();
        // The window names its server once when it shows, and again when the selection ends:
        // once so far, the probe still waits.
        EXPECT_EQ(titles.size(), 1) << titles.join(u'|').toStdString();

        auto* user = field<QLineEdit>(screen, "userName");
        auto* password = field<QLineEdit>(screen, "password");
        ASSERT_TRUE(tabTo(user));
        QTest::keyClicks(user, test::ZuvServerProcess::demoUserName());
        EXPECT_EQ(user->text(), test::ZuvServerProcess::demoUserName());
        ASSERT_TRUE(tabTo(password));
        QTest::keyClicks(password, m_server.demoPassword());
        QTest::keyClick(password, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.message() == QStringLiteral("Povezivanje sa serverom"); }, 10000))
            << screen.message().toStdString() << " / " << screen.errorText().toStdString();
        EXPECT_TRUE(screen.busy());
        EXPECT_EQ(titles.size(), 1) << "the phase waits for the selection the start began";

        if (ending.byCancelButton) {
            QPushButton* cancel = button(screen, QStringLiteral("Prekini prijavu"));
            ASSERT_NE(cancel, nullptr);
            ASSERT_TRUE(tabTo(cancel));
            QTest::keyClick(cancel, Qt::Key_Return);
        } else {
            LoginAttempt* attempt = LoginAttempt::current();
            ASSERT_NE(attempt, nullptr);
            attempt->phaseTimer()->start(0); // the phase's limit, reached now
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.busy(); }, 10000));
        EXPECT_EQ(screen.message(), ending.message);
        EXPECT_EQ(screen.errorText(), ending.error);
        QPushButton* retry = button(screen, QStringLiteral("Pokušaj ponovo"));
        ASSERT_NE(retry, nullptr);
        EXPECT_TRUE(retry->isEnabled());
        ASSERT_TRUE(tabTo(password));
        QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(password, QStringLiteral("drugi"));
        EXPECT_EQ(password->text(), QStringLiteral("drugi"));

        // The selection left behind still ends: nothing verified, the public address named.
        ASSERT_TRUE(QTest::qWaitFor([&] { return titles.size() == 2; }, 30000));
        EXPECT_EQ(titles.last(), QStringLiteral("ZUV WEB (server: 127.0.0.1:") + QString::number(m_silent.serverPort()) + u')');
        EXPECT_FALSE(server::CustomerLanRouting::endpointFor(QUrl(customerUrl())));
        if (HasFatalFailure())
            break;
    }
}

} // namespace
} // namespace zuv::login_test
