// "Prijem — IMAP" as the operator meets it: the grant and devices from a real zuv_server, the TEST
// against a real Dovecot, and Sačuvaj keeping the password in the credential store only.
#include "mail/dialogs/email_reading_settings.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/mail_test_servers.h"

#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// Both tests share one set of mail servers and one zuv_server process, started once for the suite
// and held in statics. Operator 01 gets the intake grant and operator 05 does not, so the same
// form is seen once usable and once locked.
class EmailReadingSettingsTest : public ::testing::Test
{
protected:
    // Runs in a fixed order: the mail servers, zuv_server, the logins, the device row, then the
    // grant. When a server fails to start, s_skip takes the reason and the remaining steps are
    // left out.
    static void SetUpTestSuite()
    {
        s_servers = new MailTestServers(true, false);
        s_skip = s_servers->skip;
        if (!s_skip.empty())
            return;
        s_server = new ZuvServerProcess;
        if (!s_server->isRunning()) {
            s_skip = "zuv_server did not start: " + s_server->error().toStdString();
            return;
        }
        const QString token00 = server::test::login(*s_server, QStringLiteral("00"));
        s_token01 = server::test::login(*s_server, QStringLiteral("01"), QStringLiteral("mail-device"));
        s_token05 = server::test::login(*s_server, QStringLiteral("05"), QStringLiteral("mail-device"));
        sql::Database central(s_server->centralDatabase());
        // The device row and the sessions below must carry the same user_id, so it is read from
        // the central database instead of being assumed.
        s_user = central.scalar(QStringLiteral("SELECT user_id FROM operators WHERE oper_id = '01' LIMIT 1"));
        // The row below can be inserted whether or not the server has already made this table.
        central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS devices(token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
                                       "device_id TEXT NOT NULL, device_name TEXT NOT NULL DEFAULT '', device_platform TEXT NOT NULL DEFAULT '', "
                                       "created INTEGER NOT NULL)"));
        // The device_id equals the one used for the logins and in session(), so the single device
        // the form lists is the device the test runs as. The fixed key 'h-set' with OR REPLACE
        // keeps it at one row.
        central.execute(QStringLiteral("INSERT OR REPLACE INTO devices VALUES('h-set', ?, '01', 'mail-device', 'Racunar knjigovodje', 'linux', 1)"),
                        {s_user});
        // The grant is posted with operator 00's token and names only operator 01.
        firmPost(s_server->url(), QStringLiteral("/email-reading/grant"), {{"oper_id", "01"}, {"enabled", true}}, token00);
    }
    // After an early return in the setup s_server is still null, and deleting a null pointer does
    // nothing.
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_servers;
        s_server = nullptr;
        s_servers = nullptr;
    }
    // A skip here keeps the test body from running, so the bodies may use s_server and s_servers
    // without a null check.
    void SetUp() override
    {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
    }
    // Starts from the demo session and replaces what ties it to the running server. Both operators
    // get the user_id read for operator 01.
    static ZuvDesktopSession session(const QString& token, const QString& oper)
    {
        ZuvDesktopSession s = demoSession(oper);
        s.masterServerUrl = s_server->url();
        s.userId = s_user;
        s.token = token;
        s.deviceId = QStringLiteral("mail-device");
        return s;
    }
    // Looks the form up afresh on each poll, because the dialog appears only once the event loop
    // runs, and the form starts busy until its load is done. Gives null when that takes longer
    // than 20 seconds.
    static EmailReadingSettingsForm* openedForm(QWidget* window)
    {
        EmailReadingSettingsForm* form = nullptr;
        const bool loaded = QTest::qWaitFor([&] {
            auto* dialog = dialogContent<ZuvConfirmDialog>(window);
            form = dialog ? dialog->findChild<EmailReadingSettingsForm*>() : nullptr;
            return form && !form->isBusy();
        }, 20000);
        return loaded ? form : nullptr;
    }
    // Searches from the top-level window because TEST, Zatvori and Sačuvaj belong to the dialog
    // around the form, not to the form. Gives null when no visible button has exactly this text.
    static QPushButton* button(QWidget* form, const QString& text)
    {
        for (QPushButton* b : form->window()->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }

    static inline MailTestServers* s_servers = nullptr;
    static inline ZuvServerProcess* s_server = nullptr;
    static inline QString s_token01;
    static inline QString s_token05;
    static inline QString s_user;
    // Empty while the suite can run, otherwise the reason that SetUp prints for each skipped test.
    static inline std::string s_skip;
};

// Walks one dialog through a refused TEST, a passed TEST and a save, then reads the results back
// from the store, the credential store and the server instead of trusting the form.
TEST_F(EmailReadingSettingsTest, TheMailboxIsTestedAndSavedWithItsPasswordInTheCredentialStore)
{
    TempFolders folders;
    auto window = shownWindow();
    bool closed = false;
    // The lambda is a named local because the coroutine reaches its captures through the closure,
    // which must outlive the suspended call.
    auto body = [&]() -> QCoro::Task<void> {
        co_await showEmailReadingSettings(window.get(), session(s_token01, QStringLiteral("01")));
        closed = true;
    };
    auto running = body();
    EmailReadingSettingsForm* form = openedForm(window.get());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->errorLabel()->text().isEmpty()) << form->errorLabel()->text().toStdString();
    // One box for the one device row; it starts unticked because no device has been allowed yet.
    ASSERT_EQ(form->deviceBoxes().size(), 1);
    EXPECT_FALSE(form->deviceBoxes()[0]->isChecked());

    QTest::keyClicks(form->field(QStringLiteral("host")), QStringLiteral("127.0.0.1"));
    // Typed keys are added to the text already there, so a preset port would otherwise run
    // together with the new digits.
    form->field(QStringLiteral("port"))->clear();
    QTest::keyClicks(form->field(QStringLiteral("port")), QString::number(s_servers->dovecot->port()));
    QTest::keyClicks(form->field(QStringLiteral("username")), QString::fromLatin1(DovecotServer::kUser));
    QTest::keyClicks(form->field(QStringLiteral("password")), QString::fromLatin1(DovecotServer::kPassword));

    // The TEST wants this device among the allowed ones.
    QPushButton* test = button(form, QStringLiteral("TEST"));
    ASSERT_TRUE(test);
    // Focus and Return take the keyboard path of the dialog, not a direct click().
    test->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 20000));
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Izaberite ovaj uređaj u dozvoljenim uređajima za TEST."));

    form->deviceBoxes()[0]->setChecked(true);
    test->setFocus();
    press(Qt::Key_Return);
    // A failed TEST leaves the success line empty, so the wait runs out and the form's own error
    // text is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !form->successLabel()->text().isEmpty(); }, 30000))
        << form->errorLabel()->text().toStdString();
    EXPECT_EQ(form->successLabel()->text(), QStringLiteral("TEST uspešan: TLS veza, prijava i pristup folderu su ispravni."));

    QPushButton* save = button(form, QStringLiteral("Sačuvaj"));
    ASSERT_TRUE(save);
    save->setFocus();
    press(Qt::Key_Return);
    // closed turns true only when the awaited dialog has ended, which here means that the save
    // went through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 20000));

    // A second store, opened with the same server, user, operator and folder, shows what was
    // really written.
    EmailReadingStore store(s_server->url(), s_user, QStringLiteral("01"), emailReadingBaseDir());
    const QJsonObject config = store.config();
    EXPECT_EQ(config.value("host").toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config.value("port").toInt(), s_servers->dovecot->port());
    // The whole configuration is searched as text, so the password would be found under any key.
    EXPECT_FALSE(QJsonDocument(config).toJson().contains(DovecotServer::kPassword));
    // The secret's key is derived from the identity and the configuration, so both must match what
    // the form used when saving.
    const EmailReadingIdentity identity{s_server->url(), s_user, QStringLiteral("01"), s_token01, QStringLiteral("mail-device")};
    EXPECT_EQ(ZuvCredentialStore::system().read(emailReadingSecretKey(identity, config)).value_or(QString()),
              QString::fromLatin1(DovecotServer::kPassword));
    // Asks the server itself, which shows that the ticked device was stored there and that reading
    // is now allowed for it.
    const ServerAnswer access = firmPost(s_server->url(), QStringLiteral("/email-reading/access"), {{"device_id", "mail-device"}}, s_token01);
    EXPECT_EQ(access.body.value("device_ids").toArray(), QJsonArray{QStringLiteral("mail-device")});
    EXPECT_EQ(access.body.value("can_read"), QJsonValue(true));
}

// The form must still finish loading without the grant; it then explains the reason, locks its
// inputs and leaves Zatvori working.
TEST_F(EmailReadingSettingsTest, AnOperatorWithoutTheGrantCanOnlyClose)
{
    TempFolders folders;
    auto window = shownWindow();
    bool closed = false;
    auto body = [&]() -> QCoro::Task<void> {
        co_await showEmailReadingSettings(window.get(), session(s_token05, QStringLiteral("05")));
        closed = true;
    };
    auto running = body();
    EmailReadingSettingsForm* form = openedForm(window.get());
    ASSERT_TRUE(form);
    bool shown = false;
    // Visibility is checked along with the text, since a hidden label would also be found among
    // the children.
    for (QLabel* label : form->findChildren<QLabel*>())
        shown = shown || (label->text() == QStringLiteral("Supervizor nije odobrio email očitavanje.") && label->isVisible());
    EXPECT_TRUE(shown);
    EXPECT_FALSE(button(form, QStringLiteral("Sačuvaj"))->isEnabled());
    EXPECT_FALSE(button(form, QStringLiteral("TEST"))->isEnabled());
    EXPECT_FALSE(form->field(QStringLiteral("host"))->isEnabled());
    QPushButton* close = button(form, QStringLiteral("Zatvori"));
    close->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

} // namespace
