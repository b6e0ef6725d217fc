#include "app/shell/zuv_root_view.h"
#include "app/session/app_session_test_services.h"

#include "app/server/database_schema_monitor.h"
#include "app/shell/zuv_schema_panel.h"
#include "app/shell/zuv_tools_overlay.h"

#include "app/session/app_session_lifecycle.h"
#include "app/login/login_screen.h"
#include "app/session/zuv_remote_support.h"
#include "app/session/zuv_timer_source.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "tools/alati_kalkulator.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using namespace std::chrono_literals;

namespace {

QJsonObject call(const QString& url, const QString& token, const std::optional<QJsonObject>& body = std::nullopt)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = body ? nam.post(request, QJsonDocument(*body).toJson()) : nam.get(request);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

class RootViewTest : public ::testing::Test
{
protected:
    RootViewTest()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_appData("APPDATA", m_dir.path() + "/appdata")
        , m_programData("PROGRAMDATA", m_dir.path() + "/programdata")
        , m_central("ZUV_CENTRAL_SERVER_URL", "http://127.0.0.1:1")
    {
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        auto fake = std::make_unique<ZuvFakeTimers>();
        m_clock = fake.get();
        m_timers = ZuvTimerSource::setSystem(std::move(fake));
        m_fresh = AppSessionLifecycle::freshForTests();
        m_window.resize(900, 700);
        auto* layout = new QVBoxLayout(&m_window);
        m_root = new ZuvRootView(&m_window, zuvTestSessionServices([this](int code) { m_exitCode = code; }), nullptr, {false});
        layout->addWidget(m_root);
        m_window.show();
    }
    ~RootViewTest() override
    {
        delete m_root;
    }

    // The open "Izlaz iz aplikacije" questions over the window.
    QList<ZuvConfirmDialog*> exitQuestions() const
    {
        QList<ZuvConfirmDialog*> out;
        for (ZuvConfirmDialog* d : m_window.findChildren<ZuvConfirmDialog*>()) {
            const ZuvDialogSurface* surface = ZuvDialogSurface::of(d);
            if (surface && !surface->isFinished())
                out.append(d);
        }
        return out;
    }
    void answer(ZuvConfirmDialog* question, const QString& text)
    {
        for (QAbstractButton* b : question->actions()) {
            if (b->text() == text)
                QTest::mouseClick(b, Qt::LeftButton);
        }
    }

    // A session of the demo operator on a server that nothing answers for.
    static AppSession unreachableSession()
    {
        AppSession session;
        session.userId = "10001";
        session.operId = "00";
        session.token = "t";
        session.masterServerUrl = session.workServerUrl = "http://127.0.0.1:1";
        return session;
    }

    // The demo firm's year open on that server.
    static AppSession unreachableFirmSession()
    {
        AppSession session = unreachableSession();
        session.storedFirmId = "00123";
        session.posGod = "2026";
        session.hasYearDatabase = true;
        session.availableYears = {"2026"};
        return session;
    }

    // The login in the active window, once its first data is in; none when that did not come.
    LoginScreen* showLoginInTheActiveWindow()
    {
        m_window.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_window))
            return nullptr;
        m_root->showLogin();
        LoginScreen* login = m_root->loginScreen();
        if (!QTest::qWaitFor([&] { return login->initialDataLoaded() && !login->busy(); }, 10000))
            return nullptr;
        settle();
        return login;
    }

    // The server-wait panel over the window, shown and kept current as the monitor's checks fail.
    QPointer<ZuvSchemaPanel>& panelOf(server::DatabaseSchemaMonitor& monitor)
    {
        QObject::connect(&monitor, &server::DatabaseSchemaMonitor::stateChanged, &m_window, [this, &monitor](const server::SchemaPanelState& state) {
            if (!state.shown)
                return;
            if (!m_panel)
                m_panel = new ZuvSchemaPanel(&m_window, &monitor);
            m_panel->setState(state);
        });
        return m_panel;
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QPointer<ZuvSchemaPanel> m_panel;
    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_appData;
    test::ScopedEnv m_programData;
    test::ScopedEnv m_central;
    ZuvFakeTimers* m_clock = nullptr;
    int m_exitCode = -1;
    QWidget m_window;
    QPointer<ZuvRootView> m_root;
    // Last, so that they are undone, newest first, before anything above goes.
    ZuvScopedOverride m_credentials;
    ZuvScopedOverride m_timers;
    ZuvScopedOverride m_fresh;
};

TEST_F(RootViewTest, CloseAsksOnceAndWhileTheProcessEndsFurtherClosesDoNothing)
{
    m_root->showLogin();
    // Two quick clicks on the close button: one question.
    m_window.close();
    m_window.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exitQuestions().isEmpty(); }, 15000));
    settle();
    ASSERT_EQ(exitQuestions().size(), 1);
    ASSERT_TRUE(m_window.isVisible());
    test::saveScreenshot(&m_window, "root_exit_question");
    answer(exitQuestions().first(), "Ne");
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitQuestions().isEmpty(); }, 15000));
    settle();
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(m_exitCode, -1);

    // Closing again asks again; "Da" releases and ends the process with code 0.
    m_window.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitQuestions().size() == 1; }, 15000));
    answer(exitQuestions().first(), "Da");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 10000));
    // The window stays until the process has ended: a close now neither asks nor closes it.
    m_exitCode = -1;
    m_window.close();
    settle();
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(exitQuestions().isEmpty());
    EXPECT_EQ(m_exitCode, -1);
}

// The main window gives the root view the focus whenever it is activated; the keys go on to the
// page's own field, here the PIB of a device not yet enrolled.
TEST_F(RootViewTest, FocusGivenToTheRootViewGoesToThePagesField)
{
    LoginScreen* login = showLoginInTheActiveWindow();
    ASSERT_NE(login, nullptr);
    m_root->setFocus();
    auto* pib = login->findChild<QLineEdit*>("pib");
    ASSERT_NE(pib, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), pib);
    QTest::keyClicks(QApplication::focusWidget(), "101234569");
    EXPECT_EQ(pib->text(), QString("101234569"));
}

// Activated again (a help window or another program had the keyboard), the window gives the keys
// back to the page's control that had them, not to the page's first one.
TEST_F(RootViewTest, FocusGivenToTheRootViewGoesBackToThePagesControlThatHadIt)
{
    LoginScreen* login = showLoginInTheActiveWindow();
    ASSERT_NE(login, nullptr);
    QLineEdit* second = nullptr;
    for (QLineEdit* field : login->findChildren<QLineEdit*>()) {
        if (field->isVisible() && field->isEnabled() && field->objectName() != u"pib")
            second = field;
    }
    ASSERT_NE(second, nullptr);
    second->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), second);
    m_root->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), second) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

// The exit question is answered from the keyboard: its "Da" has the focus, Enter ends the program.
TEST_F(RootViewTest, ExitQuestionTakesEnterOnDa)
{
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    m_root->showLogin();
    m_window.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitQuestions().size() == 1; }, 15000));
    ZuvConfirmDialog* question = exitQuestions().first();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return focused && question->isAncestorOf(focused) && focused->text() == u"Da";
    }, 15000)) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    QAbstractButton* da = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // The window manager takes the window's activation away for a moment (as it does on Alt+F4)
    // and the window gives its content the focus again: the answer keeps it.
    m_root->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), da);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 10000));
}

// The server wait covers the window: the window's close request opens the panel's own question,
// above the panel and not under it; Enter on "Zatvori aplikaciju" really ends the program.
TEST_F(RootViewTest, CloseWhileTheServerWaitCoversTheWindowAsksOnThePanelAndEnds)
{
    m_root->showLogin();
    // Nothing listens on port 1: the first check fails and the panel comes up.
    server::DatabaseSchemaMonitor monitor({"http://127.0.0.1:1", "t", "00123", "2026", true}, "00", nullptr, 50ms, 2s);
    QPointer<ZuvSchemaPanel>& panel = panelOf(monitor);
    monitor.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel && panel->isVisible(); }, 10000));
    m_window.close();
    settle();
    EXPECT_TRUE(exitQuestions().isEmpty()) << "the exit question would open under the panel";
    QWidget* question = panel->findChild<QWidget*>("schemaCloseQuestion");
    ASSERT_TRUE(question->isVisible());
    // Above everything in the window.
    EXPECT_EQ(m_window.children().last(), panel.data());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == panel->findChild<QPushButton*>("schemaCloseCancel"); }, 15000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // A renewed activation of the window leaves the keyboard on the panel's answer.
    m_root->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), panel->findChild<QPushButton*>("schemaCloseConfirm"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(panel->findChild<QLabel*>("schemaCloseText")->text(), QString("Zatvaranje aplikacije…"));
    EXPECT_FALSE(panel->findChild<QPushButton*>("schemaCloseConfirm")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 10000));
    // The checks stopped with the close: the question stays as it is until the process ends.
    QTest::qWait(200); // a fixed time on purpose: nothing changes within it
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(panel->findChild<QLabel*>("schemaCloseText")->text(), QString("Zatvaranje aplikacije…"));
}

// The server wait lies over the whole window on a dimmed layer: the page under it stays in sight,
// darker, and the panel's card stands in the middle of it.
TEST_F(RootViewTest, TheServerWaitDimsTheWholeWindowUnderItsCard)
{
    m_root->showLogin();
    settle();
    const QImage before = m_window.grab().toImage();
    server::DatabaseSchemaMonitor monitor({"http://127.0.0.1:1", "t", "00123", "2026", true}, "00", nullptr, 50ms, 2s);
    QPointer<ZuvSchemaPanel>& panel = panelOf(monitor);
    monitor.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel && panel->isVisible(); }, 10000));
    QLabel* message = panel->findChild<QLabel*>("schemaPanelMessage");
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->isVisible() && !message->text().isEmpty(); }, 10000));
    settle();
    const QImage after = m_window.grab().toImage();
    test::saveScreenshot(&m_window, "schema_panel_over_login");
    // A corner of the window, far from the card: the page's own colour, painted darker.
    const QPoint corner(3, m_window.height() - 3);
    ASSERT_EQ(panel->geometry(), m_window.rect());
    EXPECT_LT(after.pixelColor(corner).lightness() + 40, before.pixelColor(corner).lightness())
        << before.pixelColor(corner).name().toStdString() << " -> " << after.pixelColor(corner).name().toStdString();
    // The card itself is not dimmed.
    QWidget* card = panel->findChild<QWidget*>("schemaPanelCard");
    const QPoint inCard = card->mapTo(&m_window, QPoint(4, card->height() / 2));
    EXPECT_GT(after.pixelColor(inCard).lightness(), 200) << after.pixelColor(inCard).name().toStdString();
}

// The fresh login screen after an automatic logout says why the user is there, on the form that
// shows (the device here is not enrolled yet, so the enrolment form).
TEST_F(RootViewTest, AutomaticLogoutSaysWhyOnTheFreshLoginScreen)
{
    AppSession session = unreachableSession();
    AppSessionLifecycle::activate(session);
    m_root->showLogin();
    QPointer<LoginScreen> before = m_root->loginScreen();
    m_clock->advance(10min);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !before && m_root->loginScreen(); }, 10000));
    LoginScreen* login = m_root->loginScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->initialDataLoaded(); }, 10000));
    settle();
    const QString why = "Automatski ste odjavljeni posle 10 minuta bez rada. Prijavite se ponovo.";
    EXPECT_EQ(login->message(), why);
    bool shown = false;
    for (QLabel* label : login->findChildren<QLabel*>())
        shown = shown || (label->text() == why && label->isVisible());
    EXPECT_TRUE(shown);
    EXPECT_EQ(ZuvRootView::automaticLogoutMessage(5), QString("Automatski ste odjavljeni posle 5 minuta bez rada. Prijavite se ponovo."));
}

// Ten minutes without input over an open dialog: the session is released and the fresh login
// screen is all that is left; nothing of the old screens acts on it.
TEST_F(RootViewTest, AutomaticLogoutTakesTheSessionsDialogsAlong)
{
    const AppSession session = unreachableFirmSession();
    AppSessionLifecycle::activate(session);
    m_root->showSelector(session, false);
    QPointer<QWidget> selector = m_root->currentPage();
    // The start-up checks cannot reach the server: their dialog waits for "Nazad na izbor firme".
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<ZuvDialogSurface*>() != nullptr; }, 10000));
    QPointer<ZuvDialogSurface> checks = m_window.findChild<ZuvDialogSurface*>();
    QPointer<ZuvDialogSurface> other = showZuvDialog(m_root->currentPage(), [](ZuvDialogSurface*) { return new QLabel("Podešavanja"); });
    settle();

    m_clock->advance(10min);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_root->loginScreen() != nullptr; }, 10000));
    QPointer<LoginScreen> login = m_root->loginScreen();
    settle();
    QTest::qWait(100); // a fixed time on purpose: what the login closed stays closed through it
    settle();
    EXPECT_FALSE(selector);
    EXPECT_FALSE(checks);
    EXPECT_FALSE(other);
    EXPECT_FALSE(AppSessionLifecycle::activeSession().has_value());
    EXPECT_EQ(m_root->loginScreen(), login.data()) << "the old selector sent the new login screen to a firm choice";
}

// The floating tools box stands over the main window once a firm is open: along its top edge,
// as wide as the window, with the clock; the login screen has none, and the return to it takes
// the box away again.
TEST_F(RootViewTest, TheToolsBarStandsOnTheMainWindowOnlyWhileAFirmIsOpen)
{
    m_root->showLogin();
    settle();
    ASSERT_NE(m_root->tools(), nullptr);
    ZuvMovableToolsBox* box = m_root->tools()->box();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible()) << "no bar on the login screen";

    const AppSession session = unreachableFirmSession();
    AppSessionLifecycle::activate(session);
    m_root->showSelector(session, false);
    box = m_root->tools()->box();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible() && box->width() == m_root->width(); }, 10000));
    EXPECT_EQ(box->window(), &m_window);
    EXPECT_LE(box->mapTo(&m_window, QPoint(0, 0)).y(), m_root->mapTo(&m_window, QPoint(0, 0)).y() + 10);
    auto* clock = box->findChild<QLabel*>("alatiClock");
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isVisible());
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(clock->text()).hasMatch()) << clock->text().toStdString();
    // The items in their order, each with its help text.
    const std::pair<const char*, const char*> items[] = {
        {"alatiClock", "Podsetnici\nKliknite na sat za pregled i podešavanje. Prevucite levo ili desno da pomerite BOX."},
        {"alatiCalendar", "Kalendar (F7)\nOtvara kalendar."},
        {"alatiDisplay", "Podešavanje prikaza\nFont, boje i veličina prozora."},
        {"alatiSupport", "Remote Desktop\nPokreni ZUV Podrška Klijent."},
        {"alatiCalculator", "Kalkulator (F8)\nOtvara kalkulator."},
    };
    int left = -1;
    for (const auto& [name, help] : items) {
        QWidget* item = box->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        // The help text the bubble under the bar shows while the pointer is on the item.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(item, &enter);
        ASSERT_NE(m_root->tools()->helpBubble(), nullptr) << name;
        EXPECT_EQ(m_root->tools()->helpBubble()->text(), QString::fromUtf8(help)) << name;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(item, &leave);
        EXPECT_GT(item->x(), left) << name;
        left = item->x();
    }
    test::saveScreenshot(&m_window, "tools_bar_main_window");

    m_root->showLogin();
    settle();
    EXPECT_FALSE(m_root->tools()->box()->isVisible());
}

// The login window builds no tools bar: nothing of it exists until a firm opens. Then the bar is
// there, along the window's top edge, and F8 from the keyboard opens its calculator.
TEST_F(RootViewTest, TheToolsBarIsBuiltWhenTheFirstFirmOpensAndF8ReachesIt)
{
    LoginScreen* login = showLoginInTheActiveWindow();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(m_window.findChildren<ZuvMovableToolsBox*>().isEmpty());
    EXPECT_EQ(m_window.findChild<QWidget*>("alatiGlobalTools"), nullptr);
    EXPECT_EQ(m_window.findChild<QLabel*>("alatiClock"), nullptr);

    const AppSession session = unreachableFirmSession();
    AppSessionLifecycle::activate(session);
    m_root->showSelector(session, false);
    QWidget* tools = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tools = m_window.findChild<QWidget*>("alatiGlobalTools")) && tools->isVisible(); }, 10000));
    EXPECT_EQ(m_window.findChildren<ZuvMovableToolsBox*>().size(), 1);
    EXPECT_LE(tools->mapTo(&m_window, QPoint(0, 0)).y(), m_root->mapTo(&m_window, QPoint(0, 0)).y() + 10);

    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    QTest::keyClick(&m_window, Qt::Key_F8);
    AlatiKalkulator* calculator = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (calculator = m_window.findChild<AlatiKalkulator*>()) && calculator->isVisible(); }, 10000));
    QTest::keyClick(calculator, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<AlatiKalkulator*>() || !m_window.findChild<AlatiKalkulator*>()->isVisible(); }, 10000));
}

// A remote-support process: the close button ends the support session on the server without a
// question, and the program ends with code 0.
TEST_F(RootViewTest, CloseInARemoteSupportSessionEndsItWithoutAQuestion)
{
    test::ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QJsonObject login = call(server.url() + "/login", {}, QJsonObject{{"user_name", test::ZuvServerProcess::demoUserName()},
                                                                            {"password", server.demoPassword()}});
    const QJsonObject opened = call(server.url() + "/support/sessions/open", login.value("token").toString(), QJsonObject());
    const QString token = opened.value("token").toString();
    const QString id = opened.value("session_id").toString();
    ASSERT_FALSE(token.isEmpty());
    const AppSession support = supportSessionFromBootstrap(call(server.url() + "/support/bootstrap", token), server.url(), token);
    ASSERT_TRUE(support.supportAccess());
    AppSessionLifecycle::activate(support);

    m_window.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 20000));
    EXPECT_TRUE(exitQuestions().isEmpty());
    EXPECT_TRUE(AppSessionLifecycle::supportSessionEnded());
    EXPECT_EQ(call(server.url() + "/support/sessions/" + id, token).value("session").toObject().value("state").toString(), QString("ENDED"));
}

TEST_F(RootViewTest, EndedSupportSessionLeavesOnlyAnEmptyPage)
{
    m_root->showLogin();
    QPointer<LoginScreen> login = m_root->loginScreen();
    ASSERT_TRUE(login);
    // A dialog over the whole window, as the firm choice is.
    QPointer<ZuvDialogSurface> dialog =
        showZuvDialog(login, [](ZuvDialogSurface*) { return new QLabel(QStringLiteral("Izbor firme")); });
    settle();
    ASSERT_TRUE(dialog && dialog->isVisible());

    // The support session ends on the server: the window empties, then the program ends.
    AppSessionLifecycle::supportSessionEndedOnServer();
    settle();
    EXPECT_FALSE(login);
    EXPECT_FALSE(dialog);
    ASSERT_NE(m_root->currentPage(), nullptr);
    EXPECT_EQ(m_root->currentPage()->objectName(), QStringLiteral("emptyPage"));
    EXPECT_TRUE(m_root->currentPage()->findChildren<QWidget*>().isEmpty());
    test::saveScreenshot(&m_window, "support_ended_empty_page");
    EXPECT_TRUE(AppSessionLifecycle::supportSessionEnded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 10000));

    // Once the root view has gone an ended support session takes nothing down and ends nothing.
    delete m_root;
    m_exitCode = -1;
    AppSessionLifecycle::setSupportSessionEnded(false);
    AppSessionLifecycle::supportSessionEndedOnServer();
    settle();
    EXPECT_FALSE(AppSessionLifecycle::supportSessionEnded());
    EXPECT_EQ(m_exitCode, -1);
}

// A root view whose owner left out a service of the session fails as it is made, naming it, before
// anything of it is on the screen.
TEST(RootViewServicesTest, ARootViewGivenNoWayToEndTheProcessFailsAtOnceNamingIt)
{
    QWidget window;
    AppSessionServices services = zuvTestSessionServices();
    services.exit = {};
    try {
        ZuvRootView root(&window, std::move(services), &window);
        ADD_FAILURE() << "the root view took services without an exit";
    } catch (const AppSessionMissingService& e) {
        EXPECT_EQ(e.service(), QStringLiteral("exit"));
        EXPECT_EQ(e.message(), QStringLiteral("Ova radnja nije dostupna (nedostaje: exit)."));
    }
    EXPECT_EQ(window.findChild<ZuvRootView*>(), nullptr);
}

} // namespace
