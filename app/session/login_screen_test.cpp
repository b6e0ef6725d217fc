/*
 * Drives a real LoginScreen by typed text and mouse clicks against a ZuvServerProcess, and checks
 * the texts, modes, dialogs and session that come of it. The tests go through the activation form
 * first, and those about the login itself use enrol() to get past it before typeLogin(). Mailed
 * codes are read from files in the server's data folder. Steps that reach the server are
 * asynchronous, so a wait has to stand between such a click and the check of its outcome. The
 * credential store and the AppSessionLifecycle state are shared by the whole process, so the
 * fixture sets them up and resets them around each test.
 */
#include "app/session/login_screen.h"

#include "app/session/app_session_lifecycle.h"
#include "app/session/firm_choice_dialog.h"
#include "app/session/password_reset_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QAbstractButton>
#include "platform/zuv_credential_store.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// The value is the pattern's first capture group: with "PIB: (\d+)" a line "PIB: 123" gives "123".
// A pattern that does not match gives an empty string.
QString demoValue(const QString& dataDir, const QString& pattern)
{
    QFile file(QDir(dataDir).filePath("DEMO.txt"));
    file.open(QIODevice::ReadOnly);
    const auto match = QRegularExpression(pattern).match(QString::fromUtf8(file.readAll()));
    return match.captured(1);
}

class LoginScreenTest : public ::testing::Test
{
protected:
    LoginScreenTest()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_programData("PROGRAMDATA", m_dir.path() + "/programdata")
        , m_central("ZUV_CENTRAL_SERVER_URL", m_server.url())
    {
        // Tokens go to a file under m_dir, so a test neither depends on nor changes the
        // credentials of the user who runs it.
        ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        AppSessionLifecycle::resetForTests();
        // An exit asked for through the lifecycle must not end the test process, or the remaining
        // tests would not run.
        AppSessionLifecycle::setExitHandler([](int) {});
    }
    ~LoginScreenTest() override
    {
        // This body runs before the members are destroyed, so the session state is dropped while
        // the server and the folder still exist.
        AppSessionLifecycle::resetForTests();
        ZuvCredentialStore::setSystem(nullptr);
    }

    // Finds a widget by its object name. The result is null when the name or the type does not
    // fit, and callers use it unchecked, so renaming a widget in the screen means changing the
    // name here too.
    template<typename T>
    T* field(LoginScreen& screen, const char* name)
    {
        return screen.findChild<T*>(QString::fromLatin1(name));
    }

    // Runs the event loop until the first load is over and no request is pending, for 20 seconds
    // at most. It can be called right after show(). ASSERT_TRUE returns from this helper only, so
    // after a time-out the calling test still goes on to its next line.
    void waitIdle(LoginScreen& screen)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.initialDataLoaded() && !screen.busy(); }, 20000));
    }

    // Takes a fresh screen from the activation form to the login form: asks for a code, reads it
    // from the mail folder and confirms it. It needs an empty credential store and a running
    // server.
    void enrol(LoginScreen& screen)
    {
        waitIdle(screen);
        ASSERT_EQ(screen.mode(), LoginScreen::Mode::Activation);
        field<QLineEdit>(screen, "pib")->setText(demoValue(m_server.dataDir(), "PIB: (\\d+)"));
        field<QLineEdit>(screen, "email")->setText("demo@example.invalid");
        QTest::mouseClick(field<QPushButton>(screen, "requestCode"), Qt::LeftButton);
        waitIdle(screen);
        ASSERT_EQ(screen.message(), QString("Kod je poslat na email. Važi 5 minuta.")) << screen.errorText().toStdString();
        // The server names the mail file by the PIB that was typed above, so both must come from
        // the same DEMO.txt value.
        QFile codeFile(QDir(m_server.dataDir()).filePath("mail/activation-" + demoValue(m_server.dataDir(), "PIB: (\\d+)") + ".txt"));
        ASSERT_TRUE(codeFile.open(QIODevice::ReadOnly));
        field<QLineEdit>(screen, "code")->setText(QString::fromLatin1(codeFile.readAll()).trimmed());
        QTest::mouseClick(field<QPushButton>(screen, "confirmCode"), Qt::LeftButton);
        waitIdle(screen);
        ASSERT_EQ(screen.mode(), LoginScreen::Mode::Login) << screen.errorText().toStdString();
        EXPECT_EQ(screen.message(), QString("Aktivacija je uspešna. Sada se prijavite."));
    }

    // Only clicks and does not wait. Callers wait with waitIdle() for a refusal, and for the
    // FirmChoiceDialog after a correct password.
    void typeLogin(LoginScreen& screen, const QString& password)
    {
        field<QLineEdit>(screen, "userName")->setText(test::ZuvServerProcess::demoUserName());
        field<QLineEdit>(screen, "password")->setText(password);
        QTest::mouseClick(field<QPushButton>(screen, "loginButton"), Qt::LeftButton);
    }

    // The order of these members matters, because they are built from top to bottom. The folder
    // comes first as the variables point into it, the server follows once those are set, and
    // m_central is last because it needs the server's URL. Destruction runs the other way, so the
    // folder goes last.
    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_programData;
    test::ZuvServerProcess m_server;
    test::ScopedEnv m_central;
};

TEST_F(LoginScreenTest, FirstStartShowsTheEnrolmentFormAndEnrolsByTheMailedCode)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen;
    screen.resize(480, 680);
    screen.show();
    enrol(screen);
    // The token belongs in the credential store, while the INI file checked below holds the user's
    // number and must not mention a token at all.
    EXPECT_FALSE(ZuvCredentialStore::system().read("user_token").value_or(QString()).isEmpty());
    QFile ini(m_dir.path() + "/programdata/ZUVWEB/Data/ROZERAD.INI");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("user_id=10001"));
    EXPECT_FALSE(text.contains("token"));
    test::saveScreenshot(&screen, "login_window");
}

TEST_F(LoginScreenTest, WrongCodeIsRefusedWithTheServersText)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen;
    screen.show();
    waitIdle(screen);
    field<QLineEdit>(screen, "pib")->setText(demoValue(m_server.dataDir(), "PIB: (\\d+)"));
    field<QLineEdit>(screen, "email")->setText("demo@example.invalid");
    QTest::mouseClick(field<QPushButton>(screen, "requestCode"), Qt::LeftButton);
    waitIdle(screen);
    field<QLineEdit>(screen, "code")->setText("12345");
    QTest::mouseClick(field<QPushButton>(screen, "confirmCode"), Qt::LeftButton);
    // There is no wait before this check: five digits are refused on the click itself. The six
    // digits typed next pass the length check, so that refusal comes from the server.
    EXPECT_EQ(screen.errorText(), QString("Kod mora imati tačno 6 cifara."));
    field<QLineEdit>(screen, "code")->setText("999999");
    QTest::mouseClick(field<QPushButton>(screen, "confirmCode"), Qt::LeftButton);
    waitIdle(screen);
    EXPECT_EQ(screen.errorText(), QString("Kod nije ispravan ili je istekao. Zatražite novi kod."));
}

TEST_F(LoginScreenTest, WrongPasswordShowsTheTextAndTheForgottenPasswordLink)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen;
    screen.show();
    enrol(screen);
    typeLogin(screen, "pogresna");
    waitIdle(screen);
    EXPECT_EQ(screen.errorText(), QString("Neispravno ime i/ili lozinka."));
    EXPECT_TRUE(screen.forgotPasswordVisible());
}

TEST_F(LoginScreenTest, ForgottenPasswordIsResetByTheMailedCode)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen;
    screen.resize(480, 680);
    screen.show();
    enrol(screen);
    typeLogin(screen, "pogresna");
    waitIdle(screen);
    ASSERT_TRUE(screen.forgotPasswordVisible());
    QTest::mouseClick(field<QPushButton>(screen, "forgotPassword"), Qt::LeftButton);
    ZuvConfirmDialog* notice = nullptr;
    // The notice appears only after the server has answered, so the wait also stores the pointer
    // it finds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (notice = screen.findChild<ZuvConfirmDialog*>()) != nullptr; }, 10000))
        << screen.errorText().toStdString();
    // The button is picked by its caption. If the caption changes, nothing is clicked and the wait
    // for the reset dialog below times out.
    for (QAbstractButton* b : notice->actions()) {
        if (b->text() == "Unesi kod")
            QTest::mouseClick(b, Qt::LeftButton);
    }
    PasswordResetConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.findChild<PasswordResetConfirmDialog*>()) != nullptr; }, 10000));
    // This mail is named by the user's number, the same 10001 that enrolment writes to the INI
    // file, and not by the PIB.
    QFile code(QDir(m_server.dataDir()).filePath("mail/password-reset-10001.txt"));
    ASSERT_TRUE(code.open(QIODevice::ReadOnly));
    dialog->codeField()->setText(QString::fromLatin1(code.readAll()).trimmed());
    dialog->passwordField()->setText("nova-lozinka");
    // Differs from the password in its last letter only. The dialog reports it at once and stays
    // open with the code still in place, so correcting the repeat field is enough to go on.
    dialog->repeatField()->setText("nova-lozinkx");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->error(), QString("Lozinke nisu iste."));
    dialog->repeatField()->setText("nova-lozinka");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.message() == "Lozinka je uspešno promenjena. Prijavite se novom lozinkom."; }, 10000))
        << screen.errorText().toStdString() << "|" << screen.message().toStdString();
    waitIdle(screen);
    // Logging in again proves that the server took the new password, since the firm choice follows
    // an accepted login only.
    typeLogin(screen, "nova-lozinka");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.window()->findChild<FirmChoiceDialog*>() != nullptr; }, 20000))
        << screen.errorText().toStdString();
}

TEST_F(LoginScreenTest, ConflictShowsTheServersDetailInsteadOfAWrongPassword)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen;
    screen.show();
    enrol(screen);
    QNetworkAccessManager nam;
    // The server's fault hook makes /login answer 409 once.
    const QString faultUrl = m_server.url() + "/__faults/set";
    QNetworkRequest request{QUrl(faultUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The reply body is itself JSON inside a JSON string, hence the escaped quotes.
    QNetworkReply* reply = nam.post(request, R"({"method":"POST","path":"/login","status":409,"body":"{\"ok\":false,\"detail\":\"Uređaj je već prijavljen na drugom računaru.\"}"})");
    // The fault must be in place before the login is sent, otherwise /login could answer normally.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    // The password is the right one, so the refusal can come only from the fault.
    typeLogin(screen, m_server.demoPassword());
    waitIdle(screen);
    EXPECT_EQ(screen.errorText(), QString("Uređaj je već prijavljen na drugom računaru."));
    EXPECT_FALSE(screen.forgotPasswordVisible());
}

TEST_F(LoginScreenTest, RefusedConnectionShowsTheConnectionPanel)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen;
    screen.show();
    enrol(screen);
    // Stopped only after enrolment, which needs the server. The password typed next does not
    // matter, as nobody is left to check it.
    m_server.stop();
    typeLogin(screen, "x");
    waitIdle(screen);
    ASSERT_TRUE(screen.connectionError().has_value());
    EXPECT_EQ(screen.connectionError()->explanation(), QString("Veza sa serverom nije uspostavljena ili je prekinuta."));
    EXPECT_EQ(field<QPushButton>(screen, "loginButton")->text(), QString("Pokušaj ponovo"));
}

TEST_F(LoginScreenTest, LoginListsTheFirmsAndOpensTheChosenOne)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen;
    screen.resize(820, 760);
    screen.show();
    enrol(screen);
    std::optional<AppSession> opened;
    QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool) { opened = s; });
    typeLogin(screen, m_server.demoPassword());
    FirmChoiceDialog* dialog = nullptr;
    // The dialog is sought from the top-level window and not from the screen, as it need not be a
    // child of the screen itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.window()->findChild<FirmChoiceDialog*>()) != nullptr; }, 20000))
        << screen.errorText().toStdString();
    ASSERT_EQ(dialog->list()->count(), 1);
    EXPECT_TRUE(dialog->list()->item(0)->text().startsWith("Demo Trgovina d.o.o.\nFirma: 00123 | APL: RFKZrfeox"));
    test::saveScreenshot(screen.window(), "firm_choice");
    // Emits the list's signal directly, so the choice does not depend on where the item is drawn.
    dialog->list()->itemClicked(dialog->list()->item(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 20000)) << screen.errorText().toStdString();
    EXPECT_EQ(opened->firmId(), QString("00123"));
    EXPECT_EQ(opened->posGod, QString("2026"));
    EXPECT_EQ(opened->availableYears, (QStringList{"2025", "2026"}));
    EXPECT_EQ(opened->operApl, QString("RFKZrfeox"));
    // The session must be active for the whole process too, not just handed to the listener of
    // sessionOpened.
    ASSERT_TRUE(AppSessionLifecycle::activeSession().has_value());
}

} // namespace
