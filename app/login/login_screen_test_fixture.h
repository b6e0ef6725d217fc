/*
 * Prepares an isolated environment for each test and drives a LoginScreen through its widgets, as
 * a user would. The constructor points the environment variables and the credential store at a
 * temporary directory and at the test's own server. The helpers build on each other: enrolment
 * fills in the activation form with values the server left in its data directory, and login then
 * types the demo operator's name and password. Between steps they wait for the screen to become
 * idle, because each click may start asynchronous work.
 */
#pragma once

// The login screen's tests share one fixture: a temporary home, the enrolment and the login of
// the demo operator against a zuv_server of their own.

#include "app/login/login_screen.h"
#include "app/login/login_services_test_support.h"
#include "app/session/app_session_test_services.h"

#include "app/session/app_session_lifecycle.h"
#include "app/login/firm_choice_dialog.h"
#include "app/login/login_connection_error_panel.h"
#include "app/login/login_settings_menu.h"
#include "app/login/password_reset_dialog.h"
#include "app/login/server_registration_manager.h"
#include "app/login/server_registration_panel.h"
#include "app/session/zuv_device_registrations.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QAbstractButton>
#include "platform/app_error.h"
#include "platform/zuv_credential_store.h"
#include "app/server/server_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDate>
#include <QPointer>
#include <QToolButton>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QSettings>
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
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>


namespace zuv::login_test {

using namespace zuv;

// The pattern needs one capture group, whose text is returned. With "PIB: (\\d+)", a file holding
// "PIB: 123" gives "123"; without a match the result is an empty string.
inline QString demoValue(const QString& dataDir, const QString& pattern)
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
        // The returned override is kept in a member, so the file-based store stays in place for
        // the whole test and saved credentials land in the temporary directory.
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        m_fresh = AppSessionLifecycle::freshForTests();
    }

    template<typename T>
    T* field(LoginScreen& screen, const char* name)
    {
        // Gives null when no child has both this object name and type T, so renaming a widget in
        // the screen breaks the tests that look it up.
        return screen.findChild<T*>(QString::fromLatin1(name));
    }

    void waitIdle(LoginScreen& screen)
    {
        // qWaitFor keeps processing events, which lets replies and coroutines proceed, and gives
        // up after 20000 ms. ASSERT_TRUE requires a function returning void.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.initialDataLoaded() && !screen.busy(); }, 20000));
    }

    void enrol(LoginScreen& screen, const QString& email = QStringLiteral("demo@example.invalid"))
    {
        waitIdle(screen);
        ASSERT_EQ(screen.mode(), LoginScreen::Mode::Activation);
        field<QLineEdit>(screen, "pib")->setText(demoValue(m_server.dataDir(), "PIB: (\\d+)"));
        field<QLineEdit>(screen, "email")->setText(email);
        QTest::mouseClick(field<QPushButton>(screen, "requestCode"), Qt::LeftButton);
        waitIdle(screen);
        ASSERT_EQ(screen.message(), QString("Kod je poslat na email. Važi 5 minuta.")) << screen.errorText().toStdString();
        // The code is read from the mail the server stores under its data directory, named after
        // the same PIB typed above: 123 leads to mail/activation-123.txt. The message check comes
        // first, so a refused request fails there with the screen's error text.
        QFile codeFile(QDir(m_server.dataDir()).filePath("mail/activation-" + demoValue(m_server.dataDir(), "PIB: (\\d+)") + ".txt"));
        ASSERT_TRUE(codeFile.open(QIODevice::ReadOnly));
        field<QLineEdit>(screen, "code")->setText(QString::fromLatin1(codeFile.readAll()).trimmed());
        QTest::mouseClick(field<QPushButton>(screen, "confirmCode"), Qt::LeftButton);
        waitIdle(screen);
        ASSERT_EQ(screen.mode(), LoginScreen::Mode::Login) << screen.errorText().toStdString();
        EXPECT_EQ(screen.message(), QString("Aktivacija je uspešna. Sada se prijavite."));
    }

    // The device enrolled on a login screen of its own, gone once the enrolment is done.
    void enrolDevice()
    {
        LoginScreen screen(quietLoginServices());
        screen.resize(480, 680);
        screen.show();
        enrol(screen);
    }

    // Returns right after the click without waiting for the outcome, so the caller can check
    // either a successful login or a rejected password.
    void typeLogin(LoginScreen& screen, const QString& password)
    {
        field<QLineEdit>(screen, "userName")->setText(test::ZuvServerProcess::demoUserName());
        field<QLineEdit>(screen, "password")->setText(password);
        QTest::mouseClick(field<QPushButton>(screen, "loginButton"), Qt::LeftButton);
    }

    // Enrolled and logged in as the demo operator, up to the open firm choice.
    void loginToChoice(LoginScreen& screen)
    {
        screen.resize(820, 760);
        screen.show();
        enrol(screen);
        typeLogin(screen, m_server.demoPassword());
    }

    // A session of the demo operator as the module selector hands it back to the firm choice.
    AppSession previousSession(const QString& masterToken)
    {
        AppSession previous;
        previous.masterServerUrl = m_server.url();
        previous.masterToken = masterToken;
        previous.userId = test::ZuvServerProcess::demoUserId();
        previous.operId = "00";
        return previous;
    }

    // Members are built in declaration order and destroyed in reverse. The directory comes first
    // because the paths below use it, and m_server precedes m_central, which needs its URL.
    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_programData;
    test::ZuvServerProcess m_server;
    test::ScopedEnv m_central;
    AppSessionServicesScope m_lifecycle{zuvTestSessionServices()};
    // Last, so that they are undone before anything above goes.
    ZuvScopedOverride m_credentials;
    ZuvScopedOverride m_fresh;
};


} // namespace zuv::login_test
