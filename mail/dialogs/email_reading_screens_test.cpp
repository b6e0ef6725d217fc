// The intake's screens as the operator meets them, over a real zuv_server (grant, devices) and a
// real Dovecot: "Prijem — IMAP" with its TEST and Sačuvaj (the password in the credential store
// only), then "Email — prijem i obrada dokumenata" downloading a period.
#include "mail/dialogs/email_reading_dialog.h"
#include "mail/dialogs/email_reading_list_test_support.h"
#include "mail/dialogs/email_fiscal_review.h"
#include "mail/dialogs/email_reading_settings.h"
#include "mail/dialogs/email_settings_group.h"
#include "mail/dialogs/operator_smtp_settings.h"
#include "mail/dialogs/supervisor_email_settings.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/mail_test_central.h"
#include "mail/mail_test_keyring.h"
#include "mail/mail_test_servers.h"

#include "app/desktop/zuv_module_settings.h"
#include "app/local_db/local_db.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/fisk_verification_site.h"
#include "testing/zuv_test_support.h"
#include "platform/zuv_credential_store.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_text_samples.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_toolbar_action.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/help/zuv_help_topic.h"
#include "auto_posting/auto_posting_services.h"

#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// Drives the intake's windows as an operator would, mostly by setting the focus and pressing a
// key, then polls the event loop until the expected label, table or store content appears. The
// servers start once for the suite and are shared by its tests, while each test opens its own
// window and runs the dialog as a coroutine that sets a closed flag at its end. Server state
// therefore outlives a test: the intake tests choose the device list they need before they open
// the form. Results are read on the screen and again through a separate EmailReadingStore opened
// for the same server, user and operator.
class EmailReadingScreensTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_servers = new MailTestServers(true, false);
        s_skip = s_servers->skip;
        // A non-empty reason ends the set-up early and leaves s_central and s_server null. SetUp
        // then skips each test before its body could reach those pointers.
        if (!s_skip.empty())
            return;
        s_central = new IntakeCentral;
        s_skip = s_central->skip;
        if (!s_skip.empty())
            return;
        // Points into s_central and owns nothing, so it is valid only as long as that object is.
        s_server = &s_central->server;
        s_token01 = s_central->token01;
        s_token05 = s_central->token05;
        s_user = s_central->userId;
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of their creation. After an early return s_central is
        // still null, and deleting a null pointer does nothing.
        delete s_central;
        delete s_servers;
        s_central = nullptr;
        s_server = nullptr;
        s_servers = nullptr;
    }
    void SetUp() override
    {
        // GTEST_SKIP in SetUp keeps the test's body from running, so the bodies can use the shared
        // servers without checking for null.
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
    }
    // Builds a session for the shared server: the demo session of the operator, with address,
    // user, token and device replaced. The token and the operator code must belong together.
    // "mail-device" is also the name the tests pass to chooseDevices; another name here would be a
    // device nobody chose.
    static ZuvDesktopSession session(const QString& token, const QString& oper)
    {
        ZuvDesktopSession s = demoSession(oper);
        s.masterServerUrl = s_server->url();
        s.userId = s_user;
        s.token = token;
        s.deviceId = QStringLiteral("mail-device");
        return s;
    }
    // "Prijem — IMAP" over window; closed is set when it closes.
    static QCoro::Task<void> settingsUntilClosed(QWidget* window, ZuvDesktopSession s, bool& closed)
    {
        // The session is a by-value parameter, so it lives in the coroutine's own frame and
        // callers may pass a temporary. The closed flag is a reference to the caller's local,
        // which has to outlive the dialog; that is why the tests wait for it before they return.
        QCoro::Task<void> showing = showEmailReadingSettings(window, std::move(s));
        co_await std::move(showing);
        closed = true;
    }
    // Looks the dialog and its form up anew on each round, because neither needs to exist yet when
    // the wait starts. It returns the form once it is idle, or null after 20 seconds.
    static EmailReadingSettingsForm* openedForm(QWidget* window)
    {
        EmailReadingSettingsForm* form = nullptr;
        const bool loaded = QTest::qWaitFor([&] {
            auto* dialog = dialogContent<ZuvConfirmDialog>(window);
            form = dialog ? dialog->findChild<EmailReadingSettingsForm*>() : nullptr;
            return form && !form->isBusy();
        }, 20000);
        // At the timeout the pointer may already be set while the form is still busy. Null is
        // returned for that case too, so the caller's assertion stops the test instead of typing
        // into a form that is not ready.
        return loaded ? form : nullptr;
    }
    // Waits for the intake to have loaded as well as to be idle. A device that was not chosen
    // never reaches the loaded state, so a test of that refusal has to wait for the error label
    // instead of using this method.
    static EmailReadingForm* openedIntake(QWidget* window)
    {
        EmailReadingForm* form = nullptr;
        const bool opened = QTest::qWaitFor([&] {
            auto* dialog = dialogContent<QWidget>(window);
            form = dialog ? dialog->findChild<EmailReadingForm*>() : nullptr;
            return form != nullptr && form->isLoaded() && !form->isBusy();
        }, 20000);
        return opened ? form : nullptr;
    }
    // filename:status:firm of the evidence's items around today, sorted.
    static QStringList statusesOfToday(const ZuvDesktopSession& s)
    {
        // Opens a second store on the same server, user and operator as the form, and so reads
        // what the form has written. The range runs from one day before now to one day after,
        // which covers items the tests date an hour back. An item without a firm ends in a bare
        // colon, as in "beleska.txt:UNRECOGNIZED:".
        EmailReadingStore store(s.masterServerUrl, s.userId, s.operId, emailReadingBaseDir());
        QStringList items;
        for (const QVariantMap& item : store.items(EmailReadingStore::dateTimeText(QDateTime::currentDateTime().addDays(-1)),
                                                   EmailReadingStore::dateTimeText(QDateTime::currentDateTime().addDays(1))))
            items << item.value("filename").toString() + u':' + item.value("status").toString() + u':' + item.value("firm_id").toString();
        // Sorting makes the result independent of the store's order. The comparison is
        // case-sensitive, so "Izvod 41.pdf" comes before "beleska.txt" in the lists the tests
        // expect.
        items.sort();
        return items;
    }
    // Searches from the form's window, not from the form, so it also finds the buttons of the
    // surrounding dialog and of a question shown over it. Hidden buttons are passed over; the
    // first visible one with exactly this text is returned, or null.
    static QPushButton* button(QWidget* form, const QString& text)
    {
        for (QPushButton* b : form->window()->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }

    // This object and s_central are owned by the suite: created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static inline MailTestServers* s_servers = nullptr;
    static inline IntakeCentral* s_central = nullptr;
    static inline ZuvServerProcess* s_server = nullptr;
    static inline QString s_token01;
    static inline QString s_token05;
    static inline QString s_user;
    // Why the suite cannot run; empty means that both groups of servers came up.
    static inline std::string s_skip;
};

// Goes through one form three times: TEST with the device unchosen is refused, TEST with it chosen
// succeeds, and the save then closes the dialog. Afterwards the result is looked for in three
// places: the local config, the credential store and the server's device list.
TEST_F(EmailReadingScreensTest, TheMailboxIsTestedAndSavedWithItsPasswordInTheCredentialStore)
{
    // Declared first and therefore destroyed last, after the window and the dialog's task.
    TempFolders folders;
    auto window = shownWindow();
    bool closed = false;
    auto running = settingsUntilClosed(window.get(), session(s_token01, QStringLiteral("01")), closed);
    EmailReadingSettingsForm* form = openedForm(window.get());
    ASSERT_TRUE(form);
    // F1 in the settings leads to the intake's help.
    EXPECT_EQ(ZuvHelpScope::at(form), std::optional<ZuvHelpTopic>(emailReadingHelpTopic()));
    EXPECT_TRUE(form->errorLabel()->text().isEmpty()) << form->errorLabel()->text().toStdString();
    // The rest of the test uses the box at index 0, so the list must hold exactly one device.
    ASSERT_EQ(form->deviceBoxes().size(), 1);
    EXPECT_FALSE(form->deviceBoxes()[0]->isChecked());

    QTest::keyClicks(form->field(QStringLiteral("host")), QStringLiteral("127.0.0.1"));
    // keyClicks adds to the text a field already has. With 12 left in it, typing 34 would give
    // 1234, so the port is emptied before the new one is typed.
    form->field(QStringLiteral("port"))->clear();
    QTest::keyClicks(form->field(QStringLiteral("port")), QString::number(s_servers->dovecot->port()));
    QTest::keyClicks(form->field(QStringLiteral("username")), QString::fromLatin1(DovecotServer::kUser));
    QTest::keyClicks(form->field(QStringLiteral("password")), QString::fromLatin1(DovecotServer::kPassword));

    // The TEST wants this device among the allowed ones.
    QPushButton* test = button(form, QStringLiteral("TEST"));
    ASSERT_TRUE(test);
    // TEST wears the network-check icon of the set.
    EXPECT_TRUE(test->icon().pixmap(16).toImage() == zuvIcon(ZuvIcon::NetworkCheck).pixmap(16).toImage());
    // Guards the comparison above: if the set drew both icons alike, or both blank, that one would
    // pass whichever icon the button had.
    EXPECT_FALSE(test->icon().pixmap(16).toImage() == zuvIcon(ZuvIcon::Network).pixmap(16).toImage());
    // press is given a key but no widget, so the focus has to be on the button before the key is
    // sent.
    test->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 20000));
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Izaberite ovaj uređaj u dozvoljenim uređajima za TEST."));

    // Only the device box changes between the two attempts, so the different answer comes from it
    // and not from the typed account.
    form->deviceBoxes()[0]->setChecked(true);
    test->setFocus();
    press(Qt::Key_Return);
    // Idle alone would also be true after a refusal, so the success text is waited for too. If it
    // never comes, the error label's text is printed with the failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !form->successLabel()->text().isEmpty(); }, 30000))
        << form->errorLabel()->text().toStdString();
    EXPECT_EQ(form->successLabel()->text(), QStringLiteral("TEST uspešan: TLS veza, prijava i pristup folderu su ispravni."));
    // The settings stand in 65 % of the window's height, the device's box in sight without scrolling.
    QWidget* panel = form->parentWidget();
    ASSERT_TRUE(panel);
    // Multiplied before it is divided, since this is integer arithmetic: a height of 800 gives
    // 52000 / 100 = 520, while 65 / 100 taken first would be 0. The check below allows two pixels
    // either way and waits for the layout to settle.
    const int wanted = window->height() * 65 / 100;
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(panel->height() - wanted) <= 2; }, 5000)) << panel->height() << " of " << wanted;
    QCheckBox* device = form->deviceBoxes()[0];
    // The box's corner is translated into the panel's coordinates and joined with its size. The
    // panel must then contain the whole rectangle, so a box cut off at the bottom edge fails.
    const QRect deviceShown(device->mapTo(panel, QPoint()), device->size());
    EXPECT_TRUE(panel->rect().contains(deviceShown));
    // Lets pending layout and paint events run, so the picture shows the state just checked.
    QApplication::processEvents();
    saveScreenshot(window.get(), QStringLiteral("email_reading_settings"));

    QPushButton* save = button(form, QStringLiteral("Sačuvaj"));
    ASSERT_TRUE(save);
    save->setFocus();
    press(Qt::Key_Return);
    // The dialog closes by itself when the save has ended, so the closed flag also tells that the
    // store and the server can now be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 20000));

    EmailReadingStore store(s_server->url(), s_user, QStringLiteral("01"), emailReadingBaseDir());
    const QJsonObject config = store.config();
    EXPECT_EQ(config.value("host").toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config.value("port").toInt(), s_servers->dovecot->port());
    // The whole config is searched as text, so the password would be found under whatever key it
    // had been written.
    EXPECT_FALSE(QJsonDocument(config).toJson().contains(DovecotServer::kPassword));
    // The secret's key is derived from this identity and the config. The values must be those of
    // the session the form was opened with, otherwise the lookup below would ask for a different
    // entry.
    const EmailReadingIdentity identity{s_server->url(), s_user, QStringLiteral("01"), s_token01, QStringLiteral("mail-device")};
    // A missing entry becomes an empty string, which fails the comparison with a readable message
    // instead of reading an empty optional.
    EXPECT_EQ(ZuvCredentialStore::system().read(emailReadingSecretKey(identity, config)).value_or(QString()),
              QString::fromLatin1(DovecotServer::kPassword));
    // Asks the server itself, which shows that the save sent the chosen device there and did not
    // only keep it locally. Comparing with QJsonValue(true) makes a missing field fail as well.
    const ServerAnswer access = firmPost(s_server->url(), QStringLiteral("/email-reading/access"), {{"device_id", "mail-device"}}, s_token01);
    EXPECT_EQ(access.body.value("device_ids").toArray(), QJsonArray{QStringLiteral("mail-device")});
    EXPECT_EQ(access.body.value("can_read"), QJsonValue(true));
}

// While the keyring asks the user, the settings keep drawing: the wait is said, "Zatvori" leaves
// it (nothing is saved), or the keyring's answer lets the save go on to its end.
TEST_F(EmailReadingScreensTest, SavingWaitsForTheKeyringWithoutHoldingTheScreen)
{
    // Two passes over the same steps: first the user closes the form while the keyring is held,
    // then a second form waits until the keyring answers. Folders, keyring and window are made
    // anew in each pass.
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "left while waiting" : "waited for");
        TempFolders folders;
        // The override takes ownership through the unique_ptr; the raw pointer is kept only to
        // release the keyring and to read what it received. It must not be used once the override
        // has ended.
        auto* keyring = new HeldKeyring;
        const ZuvScopedOverride heldKeyring = ZuvCredentialStore::setSystem(std::unique_ptr<ZuvCredentialStore>(keyring));
        // The worker may still be in the store it was given: it ends before the keyring goes.
        const auto settled = qScopeGuard([] { QThreadPool::globalInstance()->waitForDone(); });
        auto window = shownWindow();
        bool closed = false;
        auto running = settingsUntilClosed(window.get(), session(s_token01, QStringLiteral("01")), closed);
        EmailReadingSettingsForm* form = openedForm(window.get());
        ASSERT_TRUE(form);
        // A made-up account is enough here, because TEST is not pressed and the save is expected
        // to go through without one.
        QTest::keyClicks(form->field(QStringLiteral("host")), QStringLiteral("127.0.0.1"));
        QTest::keyClicks(form->field(QStringLiteral("username")), QStringLiteral("racuni"));
        QTest::keyClicks(form->field(QStringLiteral("password")), QStringLiteral("tajna"));
        form->deviceBoxes()[0]->setChecked(true);
        QPushButton* save = button(form, QStringLiteral("Sačuvaj"));
        ASSERT_TRUE(save);
        save->setFocus();
        press(Qt::Key_Return);
        // The keyring has not answered yet at this point. The wait handles events on the UI
        // thread, so the label can appear within it only if the write is not blocking that thread.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->keyringWaitLabel()->isVisible(); }, 5000)) << "the screen waited on the keyring";
        EXPECT_EQ(form->keyringWaitLabel()->text(),
                  QStringLiteral("Čeka se sistemsko skladište lozinki. Odgovorite na njegov upit ili zatvorite podešavanja."));
        QPushButton* close = button(form, QStringLiteral("Zatvori"));
        ASSERT_TRUE(close);
        // While the answer is pending the form can be left, but a second save cannot be started on
        // top of the first.
        EXPECT_TRUE(close->isEnabled());
        EXPECT_FALSE(save->isEnabled());
        if (leave) {
            close->setFocus();
            press(Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
            // Released even though the form is gone: the worker is still held in the keyring, and
            // the guard's waitForDone has no time limit, so it would not return while that worker
            // is stuck.
            keyring->release();
        } else {
            keyring->release();
            ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 20000));
            // The list must hold the password exactly once, so a write repeated during the wait
            // would fail here.
            EXPECT_EQ(keyring->values(), QStringList{QStringLiteral("tajna")});
        }
        EmailReadingStore store(s_server->url(), s_user, QStringLiteral("01"), emailReadingBaseDir());
        // After leaving, the host is still empty although the keyring was released later: the late
        // answer must not complete a save the user has left. In the second pass the typed host is
        // there.
        EXPECT_EQ(store.config().value("host").toString(), leave ? QString() : QStringLiteral("127.0.0.1"));
        // Destroys the window ahead of the other locals; by scope order alone the task and the
        // closed flag would go before it.
        window.reset();
    }
}

// On a short window the pane is scrolled down to the devices; TEST's answer, above the
// fields, is brought into view, the refusal and the success alike.
TEST_F(EmailReadingScreensTest, TheTestsAnswerComesIntoViewAfterThePaneWasScrolledDown)
{
    TempFolders folders;
    // The height of 400 is chosen so that the form does not fit. The scrolling checks below mean
    // nothing in a window that shows all of it.
    auto window = shownWindow(QSize(1100, 400));
    bool closed = false;
    auto running = settingsUntilClosed(window.get(), session(s_token01, QStringLiteral("01")), closed);
    EmailReadingSettingsForm* form = openedForm(window.get());
    ASSERT_TRUE(form);
    ASSERT_EQ(form->deviceBoxes().size(), 1);
    QScrollArea* pane = nullptr;
    // Climbs from the form through its parents; qobject_cast gives null for everything that is not
    // a scroll area, and the loop stops at the first one that is. Reaching the top without one
    // leaves null for the assertion below.
    for (QWidget* up = form->parentWidget(); up && !pane; up = up->parentWidget())
        pane = qobject_cast<QScrollArea*>(up);
    ASSERT_TRUE(pane);
    // The user scrolls down to the devices, as with the wheel.
    auto scrollDown = [&] { pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum()); };
    // isVisible stays true for a widget that is merely scrolled out, so its rectangle is also
    // compared with the viewport. It must fit whole: in a viewport 300 high, a label 20 high at y
    // 290 reaches past the edge and does not count.
    auto inView = [&](QWidget* w) {
        return w->isVisible() && pane->viewport()->rect().contains(QRect(w->mapTo(pane->viewport(), QPoint(0, 0)), w->size()));
    };

    // Whatever another test saved: the fields typed anew, this device not chosen.
    const std::pair<const char*, QString> typed[] = {{"host", QStringLiteral("127.0.0.1")},
                                                     {"port", QString::number(s_servers->dovecot->port())},
                                                     {"username", QString::fromLatin1(DovecotServer::kUser)},
                                                     {"password", QString::fromLatin1(DovecotServer::kPassword)}};
    // Selecting the whole text first makes the typed characters replace what the field held.
    for (const auto& [name, text] : typed) {
        QLineEdit* edit = form->field(QString::fromLatin1(name));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    form->deviceBoxes()[0]->setChecked(false);
    // Scrolls again on each round, because the bar's maximum can still grow while the layout
    // settles. The host field must have left the view as well, which proves that the pane really
    // scrolls and that the answer's place is out of sight.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scrollDown();
        return inView(form->deviceBoxes()[0]) && !inView(form->field(QStringLiteral("host")));
    }, 5000)) << "the window shows the whole form";

    QPushButton* test = button(form, QStringLiteral("TEST"));
    ASSERT_TRUE(test);
    test->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !form->errorLabel()->text().isEmpty(); }, 20000));
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Izaberite ovaj uređaj u dozvoljenim uređajima za TEST."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inView(form->errorLabel()); }, 5000));

    form->deviceBoxes()[0]->setChecked(true);
    // Takes the refusal out of view again. Without this the pane might still stand at the top from
    // the first answer, and the success label would be in view without any new scrolling.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scrollDown();
        return !inView(form->errorLabel()) && !inView(form->field(QStringLiteral("host")));
    }, 5000));
    test->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !form->successLabel()->text().isEmpty(); }, 30000))
        << form->errorLabel()->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inView(form->successLabel()); }, 5000));

    QPushButton* close = button(form, QStringLiteral("Zatvori"));
    close->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// Opens the settings with the token of operator 05, who has no grant. The reason must be shown,
// everything that could change or test the mailbox must be disabled, and closing must still work.
TEST_F(EmailReadingScreensTest, AnOperatorWithoutTheGrantCanOnlyClose)
{
    TempFolders folders;
    auto window = shownWindow();
    bool closed = false;
    auto running = settingsUntilClosed(window.get(), session(s_token05, QStringLiteral("05")), closed);
    EmailReadingSettingsForm* form = openedForm(window.get());
    ASSERT_TRUE(form);
    bool shown = false;
    // The message is found by its text among all labels of the form. Visibility is part of the
    // condition, since a hidden label with the same text would tell the operator nothing.
    for (QLabel* label : form->findChildren<QLabel*>())
        shown = shown || (label->text() == QStringLiteral("Supervizor nije odobrio email očitavanje.") && label->isVisible());
    EXPECT_TRUE(shown);
    // The helper returns visible buttons only, so both buttons are expected to stay on screen and
    // be disabled, not to disappear.
    EXPECT_FALSE(button(form, QStringLiteral("Sačuvaj"))->isEnabled());
    EXPECT_FALSE(button(form, QStringLiteral("TEST"))->isEnabled());
    EXPECT_FALSE(form->field(QStringLiteral("host"))->isEnabled());
    QPushButton* close = button(form, QStringLiteral("Zatvori"));
    close->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// The module menu's "Osnovni podaci" leads to the same "EMail" group.
TEST_F(EmailReadingScreensTest, TheModuleSettingsOpenTheEMailGroup)
{
    auto window = shownWindow();
    auto running = showZuvModuleSettings(window.get(), session(s_token01, QStringLiteral("01")), QStringLiteral("global"),
                                         QStringLiteral("Osnovni podaci"));
    QPushButton* email = nullptr;
    // Searches all widgets of the application, so it does not matter in which window or dialog the
    // settings place the button.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible() && b->text() == u"EMail")
                email = b;
        return email != nullptr;
    }, 20000));
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Space);
    EmailSettingsGroup* group = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* g = qobject_cast<EmailSettingsGroup*>(w); g && g->isVisible())
                group = g;
        // The entries depend on an answer the group is still asking for. Their visibility is read
        // only after that, otherwise a missing entry could just be one that had not come yet.
        return group && !group->isAsking();
    }, 20000));
    EXPECT_TRUE(group->sendingEntry()->isVisible());
    EXPECT_TRUE(group->receivingEntry()->isVisible());
}

TEST_F(EmailReadingScreensTest, TheEMailGroupOffersSendingAndTheIntakeWhereAllowed)
{
    // One operator and what the group must offer to that operator. The cases differ in receiving:
    // operator 05 gets only the sending entry, 01 and 00 get both.
    struct Case
    {
        QString token, oper;
        bool sending, receiving;
    };
    const Case cases[] = {
        {s_token01, QStringLiteral("01"), true, true},
        {s_token05, QStringLiteral("05"), true, false},
        // The demo allows the intake to the main operator too.
        {s_central->token00, QStringLiteral("00"), true, true},
    };
    for (const Case& c : cases) {
        // Each case has its own window, so the dialog found below cannot be the one of the case
        // before.
        auto window = shownWindow();
        bool closed = false;
        // A coroutine lambda reaches its captures through the closure object, not through a copy
        // in its frame. The closure therefore needs a name and must live until the dialog has
        // closed; calling a temporary lambda here would leave the references dangling after the
        // first suspension.
        auto body = [&]() -> QCoro::Task<void> {
            co_await showEmailSettingsGroup(window.get(), session(c.token, c.oper));
            closed = true;
        };
        auto running = body();
        EmailSettingsGroup* group = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* dialog = dialogContent<ZuvConfirmDialog>(window.get());
            group = dialog ? dialog->findChild<EmailSettingsGroup*>() : nullptr;
            return group && !group->isAsking();
        }, 20000)) << c.oper.toStdString();
        EXPECT_EQ(group->sendingEntry()->isVisible(), c.sending) << c.oper.toStdString();
        EXPECT_EQ(group->receivingEntry()->isVisible(), c.receiving) << c.oper.toStdString();
        // Sending with its send icon, the intake with the unread-mail one.
        const auto shows = [](QPushButton* entry, ZuvIcon icon) {
            // QIcon has no comparison by content, so both icons are drawn at 16 pixels and the
            // images compared.
            return entry->icon().pixmap(16).toImage() == zuvIcon(icon).pixmap(16).toImage();
        };
        EXPECT_TRUE(shows(group->sendingEntry(), ZuvIcon::Send));
        EXPECT_TRUE(shows(group->receivingEntry(), ZuvIcon::MarkUnread));
        EXPECT_FALSE(shows(group->receivingEntry(), ZuvIcon::Email));
        {
            // Counts the pixels that are not fully transparent. Two blank images are equal, so the
            // comparison above would also pass for an icon that draws nothing; more than 10
            // painted pixels rule that out.
            const QImage unread = zuvIcon(ZuvIcon::MarkUnread).pixmap(16).toImage();
            int painted = 0;
            for (int y = 0; y < unread.height(); ++y)
                for (int x = 0; x < unread.width(); ++x)
                    painted += qAlpha(unread.pixel(x, y)) > 0 ? 1 : 0;
            EXPECT_GT(painted, 10);
        }
        if (c.receiving) {
            // Each entry shows its title and subtitle whole, once the intake's entry has come.
            for (QPushButton* entry : {group->sendingEntry(), group->receivingEntry()})
                EXPECT_TRUE(QTest::qWaitFor([&] { return entry->height() >= entry->sizeHint().height(); }, 5000))
                    << entry->height() << " < " << entry->sizeHint().height();
            saveScreenshot(group->window(), QStringLiteral("email_settings_group"));
        }
        if (c.sending) {
            // Enter on the entry opens the operator's own SMTP form, or the supervisor's settings of
            // every operator; Escape closes it.
            group->sendingEntry()->setFocus();
            press(Qt::Key_Return);
            // A QPointer turns null when the form is deleted. The wait after Escape can therefore
            // accept both endings, deleted or only hidden, without touching a dead object.
            QPointer<QWidget> form;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                for (QWidget* w : QApplication::allWidgets()) {
                    auto* own = qobject_cast<OperatorSmtpForm*>(w);
                    auto* supervisor = qobject_cast<SupervisorEmailForm*>(w);
                    if (((own && !own->isBusy()) || (supervisor && !supervisor->isBusy())) && w->isVisible())
                        form = w;
                }
                // The right form must have come, not just some form. For "00" the left side is
                // true, so the cast to the supervisor's form has to succeed; for "01" it is false,
                // so the cast has to fail, which leaves the operator's own form.
                return form && (c.oper == u"00") == bool(qobject_cast<SupervisorEmailForm*>(form.data()));
            }, 20000)) << c.oper.toStdString();
            press(Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !form || !form->isVisible(); }, 5000));
        }
        button(group, QStringLiteral("Zatvori"))->setFocus();
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000)) << c.oper.toStdString();
    }
}

// Checks the period a fresh form proposes, and that Escape pressed in the table still reaches the
// dialog and closes it.
TEST_F(EmailReadingScreensTest, TheIntakeOpensOnTheLastThirtyDaysAndEscapeClosesIt)
{
    TempFolders folders;
    // The intake opens on a device the supervisor granted (each load asks), whichever test ran before.
    const ServerAnswer chosen = s_central->chooseDevices(QJsonArray{"mail-device"});
    ASSERT_EQ(chosen.status, 200) << chosen.detail().toStdString();
    auto window = shownWindow();
    bool closed = false;
    auto body = [&]() -> QCoro::Task<void> {
        co_await showEmailReading(window.get(), session(s_token01, QStringLiteral("01")));
        closed = true;
    };
    auto running = body();
    EmailReadingForm* form = openedIntake(window.get());
    ASSERT_TRUE(form);
    // 2,592,000 seconds are 30 × 86,400, thirty days of elapsed time. Counting by addDays keeps
    // the clock time instead, and near midnight around a clock change the two can fall on
    // different dates.
    EXPECT_EQ(form->fromButton()->text(), QStringLiteral("Od: ") + QDateTime::currentDateTime().addSecs(-2592000).date().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(form->toButton()->text(), QStringLiteral("Do: ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    form->table()->setFocus();
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// The supervisor's grant alone shows the button; that this device was not chosen is what the
// intake then says. The intake sits in its help topic and keeps the size it was given under it.
TEST_F(EmailReadingScreensTest, TheButtonFollowsTheGrantAndTheIntakeTellsADeviceNotChosen)
{
    TempFolders folders;
    // An empty list withdraws every device while the operator's grant stays, which separates the
    // two conditions: the button must appear, and the intake behind it must refuse. The list is
    // put back at the end because the server is shared with the other tests.
    const ServerAnswer chosen = s_central->chooseDevices(QJsonArray{});
    ASSERT_EQ(chosen.status, 200) << chosen.detail().toStdString();
    auto window = shownWindow();
    const AppSession app = intakeSession(*s_server, s_token01);
    // The button as the automatic posting window's services make it.
    const AutoPostingServices::EmailReading emailButton = emailReadingButton();
    // The services hand over a callable, which is checked for being set before it is called.
    ASSERT_TRUE(emailButton);
    auto* button = qobject_cast<QToolButton*>(emailButton(window.get(), app, {}));
    ASSERT_TRUE(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 20000));
    // It looks as the toolbar's other actions do: the mail icon at their size, "Email" beside it.
    const ZuvToolbarAction neighbour(QStringLiteral("Očitaj"), QString(), zuvIcon(ZuvIcon::QrCode), [] {});
    EXPECT_EQ(button->text(), QStringLiteral("Email"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Email — prijem izvoda i fiskalnih računa"));
    EXPECT_FALSE(button->icon().isNull());
    // Measured against a real toolbar action instead of fixed numbers, so the check still holds
    // when the toolbar's sizes change.
    EXPECT_EQ(button->iconSize(), neighbour.iconSize());
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_TRUE(button->autoRaise());
    EXPECT_GE(button->height(), neighbour.minimumHeight());
    button->setFocus();
    press(Qt::Key_Space);
    EmailReadingForm* form = nullptr;
    // The form is found here by its error text, because openedIntake waits for a loaded form and
    // this one does not load.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* dialog = dialogContent<QWidget>(window.get());
        form = dialog ? dialog->findChild<EmailReadingForm*>() : nullptr;
        return form && !form->errorLabel()->text().isEmpty();
    }, 20000));
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Email očitavanje nije odobreno na ovom uređaju."));
    EXPECT_FALSE(form->isLoaded());

    // Asked from the table, where the focus usually is, so the help scope has to reach the widgets
    // inside the form and not only the form itself.
    EXPECT_EQ(ZuvHelpScope::at(form->table()), std::optional<ZuvHelpTopic>(ZuvHelpTopic{"eknjizenje.email_reading", "Email — lokalno očitavanje"}));
    ZuvResizableDialog* frame = nullptr;
    // The resizable frame is some ancestor of the form; the climb ends at the first parent of that
    // type, or with null at the top.
    for (QWidget* w = form->parentWidget(); w && !frame; w = w->parentWidget())
        frame = qobject_cast<ZuvResizableDialog*>(w);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->requestedSize(), QSizeF(1380, 720));
    frame->resizeByGrip(QPointF(-20, -10));
    ASSERT_TRUE(frame->save());
    const std::optional<QSizeF> kept = TableWindowPreferences::loadSize(zuvDesktopSession(app), QStringLiteral("eknjizenje.email_reading"));
    ASSERT_TRUE(kept.has_value());
    // The size kept is the one really laid out, which can differ from the requested one when the
    // window limits it. Without a laid-out size the requested one is expected.
    EXPECT_EQ(*kept, frame->laidOutSize().value_or(frame->requestedSize()));

    form->table()->setFocus();
    press(Qt::Key_Escape);
    // The dialog was opened through the button, so this test has no closed flag; the end is seen
    // by the window having no dialog content left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogContent<QWidget>(window.get()) == nullptr; }, 5000));
    const ServerAnswer back = s_central->chooseDevices(QJsonArray{"mail-device"});
    ASSERT_EQ(back.status, 200) << back.detail().toStdString();
}

// Follows one mailbox through a refused period, a first download, the filters and a second
// download that finds nothing new. The messages come from the real mail server, so the counts and
// statuses below describe its test mailbox for March 2025.
TEST_F(EmailReadingScreensTest, TheIntakeDownloadsAPeriodByKeysAndListsItsItems)
{
    TempFolders folders;
    const ZuvDesktopSession s = session(s_token01, QStringLiteral("01"));
    const ServerAnswer chosen = s_central->chooseDevices(QJsonArray{"mail-device"});
    ASSERT_EQ(chosen.status, 200) << chosen.detail().toStdString();
    {
        // Prepares by hand what the settings form would have saved. The inner scope ends this
        // store before the intake opens its own on the same folder.
        EmailReadingStore store(s.masterServerUrl, s.userId, s.operId, emailReadingBaseDir());
        const QJsonObject config{{"host", "127.0.0.1"}, {"username", DovecotServer::kUser}, {"port", s_servers->dovecot->port()},
                                 {"folder", "INBOX"}, {"bank", true}, {"fiscal", false}, {"tls", true}};
        store.saveConfig(config);
        // The key is built from the same config that was just saved and the same identity as the
        // session, so the form arrives at the same entry when it looks for the password.
        ZuvCredentialStore::system().write(emailReadingSecretKey({s.masterServerUrl, s.userId, s.operId, s.token, s.deviceId}, config),
                                           QString::fromLatin1(DovecotServer::kPassword));
    }
    auto window = shownWindow();
    bool closed = false;
    auto body = [&]() -> QCoro::Task<void> {
        co_await showEmailReading(window.get(), s);
        closed = true;
    };
    auto running = body();
    EmailReadingForm* form = openedIntake(window.get());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->emptyLabel()->text(), QStringLiteral("U lokalnoj evidenciji nema vidljivih poruka. Izaberite period i „Preuzmi nove”. "
                                                         "Otvaranje pregleda ne preuzima poštu."));
    // "Do" before "Od" downloads nothing.
    form->setPeriod(QDate(2025, 3, 31), QDate(2025, 3, 1));
    form->downloadButton()->setFocus();
    press(Qt::Key_Return);
    // Read directly after the key, without waiting: the period is refused before any work is
    // started.
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Neispravan period."));
    // The list is read again off the UI thread; the form takes the next run once that is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }));

    form->setPeriod(QDate(2025, 3, 1), QDate(2025, 3, 31));
    form->downloadButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !form->messageLabel()->text().isEmpty(); }, 60000))
        << form->errorLabel()->text().toStdString();
    EXPECT_EQ(form->messageLabel()->text(), QStringLiteral("Uspešno preuzeto poruka: 3. Provera vidljivih redova je završena."))
        << form->errorLabel()->text().toStdString();
    // One row per message, with its summary; the items stay in the evidence.
    QStringList statuses;
    // Joins status and detail of each shown row into one text. The checks then ask whether a text
    // is contained, so they do not depend on the order of the rows.
    for (int r = 0; r < form->table()->displayedCount(); ++r)
        statuses << form->table()->cellText(r, kStatusColumn) + u':' + form->table()->cellText(r, kDetailColumn);
    EXPECT_EQ(statuses.size(), 3) << statuses.join(u',').toStdString();
    // The download run checks what it shows: the mailbox's PDFs are no statements.
    EXPECT_TRUE(statuses.contains(QStringLiteral("Greška obrade:Prepoznato: 0 · U kontejneru/već postoji: 0 · Čeka potvrdu: 0 · Greške: 1 · Kandidati: 0")))
        << statuses.join(u',').toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Neprepoznato:Prepoznato: 0 · U kontejneru/već postoji: 0 · Čeka potvrdu: 0 · Greške: 0 · Kandidati: 0")))
        << statuses.join(u',').toStdString();
    EXPECT_EQ(form->countLabel()->text(), QStringLiteral("Poruka: 3 · Označeno: 0 · Shift+klik / Shift+strelice označavaju raspon."));
    {
        EmailReadingStore store(s.masterServerUrl, s.userId, s.operId, emailReadingBaseDir());
        QStringList items;
        // The upper bound is midnight of 1 April, so messages received at any time on 31 March are
        // inside the range.
        for (const QVariantMap& item : store.items(QStringLiteral("2025-03-01T00:00:00.000"), QStringLiteral("2025-04-01T00:00:00.000")))
            items << item.value("filename").toString() + u':' + item.value("status").toString() + u':' + item.value("detail").toString();
        // filter keeps each entry that contains the text, and its size must be 1: one item of that
        // name failed as an unreadable PDF. The text file of the same base name is kept as its
        // companion instead of being a failure of its own.
        EXPECT_EQ(items.filter(QStringLiteral("Izvod 1.PDF:FAILED:PDF nije moguće pročitati")).size(), 1) << items.join(u',').toStdString();
        EXPECT_TRUE(items.contains(QStringLiteral("Izvod 1.txt:COMPANION:Izvod 1.txt"))) << items.join(u',').toStdString();
    }
    // The search narrows the list at once; the recognition filter is kept for the next opening.
    form->searchField()->setText(QStringLiteral("nema takve poruke"));
    // Checked without a wait, so the search has to narrow the table within the call that changes
    // the text.
    EXPECT_EQ(form->table()->displayedCount(), 0);
    EXPECT_EQ(form->emptyLabel()->text(), QStringLiteral("Nema poruka za izabrane filtere."));
    form->searchField()->clear();
    EXPECT_EQ(form->table()->displayedCount(), 3);
    form->recognitionBox()->setFocus();
    // The arrow key moves the box to its next entry. None of the three messages was recognised, so
    // the list goes from 3 rows to 0, and back to 3 when the key is reversed.
    press(Qt::Key_Down);
    EXPECT_EQ(form->recognitionBox()->currentText(), QStringLiteral("Samo prepoznate"));
    EXPECT_EQ(form->table()->displayedCount(), 0);
    press(Qt::Key_Up);
    EXPECT_EQ(form->table()->displayedCount(), 3);
    // Leaves the filter on the recognised ones, which is the state the store is read for below and
    // the second download runs under.
    press(Qt::Key_Down);
    {
        EmailReadingStore store(s.masterServerUrl, s.userId, s.operId, emailReadingBaseDir());
        // The choice is stored off the UI thread.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.state(QStringLiteral("view-recognition")).value_or(QString()) == u"recognized"; }));
        // The same choice is also kept under a second key, as the text "true"; both must follow
        // the box.
        EXPECT_EQ(store.state(QStringLiteral("view-recognized-only")).value_or(QString()), QStringLiteral("true"));
        EXPECT_EQ(store.state(QStringLiteral("view-from")).value_or(QString()), QStringLiteral("2025-03-01T00:00:00.000"));
    }

    // Nothing new the second time.
    form->downloadButton()->setFocus();
    press(Qt::Key_Return);
    // The message of the first run is still on the label, so waiting for any text would end at
    // once. The number 0 with its full stop tells the second run's answer from the earlier 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && form->messageLabel()->text().startsWith(QStringLiteral("Uspešno preuzeto poruka: 0.")); }, 60000));
    // The filter still hides everything. Only after it is set back can the count be compared, and
    // the same number as before shows that the second run added no duplicate rows.
    EXPECT_EQ(form->table()->displayedCount(), 0);
    form->recognitionBox()->setFocus();
    press(Qt::Key_Up);
    EXPECT_EQ(form->table()->displayedCount(), statuses.size());

    form->exitButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// Four prepared messages show which ones a check touches: first the two marked ones, then one
// taken from the row menu. Each step compares the statuses of all four, so a message checked by
// mistake would be noticed.
TEST_F(EmailReadingScreensTest, CheckAndAddTakesTheMarkedMessagesOrTheOneRowIntoTheChosenFirm)
{
    TempFolders folders;
    const ZuvDesktopSession s = session(s_token01, QStringLiteral("01"));
    ASSERT_EQ(s_central->chooseDevices(QJsonArray{"mail-device"}).status, 200);
    // The warehouse operator gets the finance application for this test.
    intakeApplications(*s_server, QStringLiteral("RrFx"));
    // Adds a second firm to the session. Since it shares the statement's PIB with the demo firm,
    // the run cannot decide alone and has to ask.
    const AppSession app = intakeSession(*s_server, s_token01, {intakeFirm(*s_server, QStringLiteral("00777"), QStringLiteral("Druga firma d.o.o."))});
    const test::BankSampleStatement statement = test::intakeStatement(QStringLiteral("41"));
    // An hour ago lies inside the thirty days the form opens on and inside the one-day range
    // statusesOfToday reads.
    const QString received = EmailReadingStore::dateTimeText(QDateTime::currentDateTime().addSecs(-3600));
    {
        EmailReadingStore store(s.masterServerUrl, s.userId, s.operId, emailReadingBaseDir());
        // Nothing is downloaded in this test, so the host is all the config holds; the messages
        // are written straight into the evidence.
        store.saveConfig(QJsonObject{{"host", "127.0.0.1"}});
        const QString folder = QDir(store.root()).filePath(QStringLiteral("attachments/t"));
        QDir().mkpath(folder);
        // Writes an attachment and returns its path. The file closes when the lambda ends, so the
        // bytes are on disk before the intake opens.
        const auto saved = [&](const QString& name, const QByteArray& bytes) {
            QFile file(QDir(folder).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            return file.fileName();
        };
        // Records an item that is downloaded but not yet checked: its kind is empty and its status
        // is DOWNLOADED. The different uid makes each one a message of its own. The subject
        // repeats the file name, so the statement's reads "Izvod Izvod 41.pdf".
        const auto remember = [&](qint64 uid, const QString& name, const QString& candidate, const QString& path) {
            store.remember({{"mailbox_key", "mb"}, {"uid_validity", "1"}, {"uid", uid}, {"item_key", QStringLiteral("attachment:") + name},
                            {"received_at", received}, {"sender", "izvodi@banka.example"}, {"subject", QStringLiteral("Izvod ") + name},
                            {"kind", ""}, {"status", "DOWNLOADED"}, {"detail", name}, {"local_path", path},
                            {"candidate_kind", candidate}, {"filename", name}, {"is_document", 0}});
        };
        // Messages 1 and 2 will be marked, 3 is never touched and 4 is chosen from the row menu.
        // Only the second holds a statement; the others are notes that must end as unrecognised
        // once they are checked.
        remember(1, QStringLiteral("beleska.txt"), QStringLiteral("BANK_DATA"), saved(QStringLiteral("beleska-1.txt"), "Samo beleška."));
        remember(2, QStringLiteral("Izvod 41.pdf"), QStringLiteral("BANK"),
                 saved(QStringLiteral("izvod_41-2.pdf"), test::bankSamplePdf(test::bankSampleRaiffeisen(statement).pages)));
        remember(3, QStringLiteral("beleska3.txt"), QStringLiteral("BANK_DATA"), saved(QStringLiteral("beleska-3.txt"), "Treća beleška."));
        remember(4, QStringLiteral("beleska4.txt"), QStringLiteral("BANK_DATA"), saved(QStringLiteral("beleska-4.txt"), "Četvrta beleška."));
    }
    // Looks the row up by text each time, since a row's position can change after a run. "Izvod
    // beleska.txt" does not match "Izvod beleska3.txt", because the whole text must occur in the
    // cell.
    const auto rowOf = [](EmailReadingForm* f, const QString& subject) { return rowWith(f->table(), subject); };
    const auto statusesNow = [&] { return statusesOfToday(s); };
    auto window = shownWindow();
    bool closed = false;
    auto body = [&]() -> QCoro::Task<void> {
        co_await showEmailReading(window.get(), s, app);
        closed = true;
    };
    auto running = body();
    EmailReadingForm* form = openedIntake(window.get());
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->table()->displayedCount() == 4; }, 5000));
    // With nothing marked the button acts on the rows shown; its text changes to the number of
    // marked messages further down.
    EXPECT_EQ(form->checkButton()->text(), QStringLiteral("Proveri i dodaj prikazane"));
    // Only the marked messages are checked.
    for (const char* subject : {"Izvod beleska.txt", "Izvod Izvod 41.pdf"}) {
        // Moving by Home and Down must keep the marks already set, or the button would count 1 and
        // not 2 after the second message.
        goToRow(form->table(), rowOf(form, QString::fromUtf8(subject)));
        press(Qt::Key_Space);
    }
    EXPECT_EQ(form->checkButton()->text(), QStringLiteral("Proveri i dodaj označene (2)"));
    // The layout depends on the width of the action bar: from 1200 the idle buttons stand in one
    // row, below that in three. The test accepts either, according to the real width.
    const bool wide = form->findChild<QWidget*>(QStringLiteral("emailReadingActions"))->width() >= 1200;
    EXPECT_EQ(actionRows(form).size(), wide ? 1 : 3);
    form->checkButton()->setFocus();
    press(Qt::Key_Return);

    // Two firms have the statement's PIB: the user picks one by the keyboard.
    QPushButton* demo = nullptr;
    // Waits for the focus too, because the later Return goes to the focused button and must choose
    // 00123. The lambda in the failure text is evaluated only when the wait fails; it lists the
    // visible buttons and puts an asterisk on the focused one.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        demo = button(form, QStringLiteral("00123 — Demo Trgovina d.o.o."));
        return demo && demo->hasFocus();
    }, 20000)) << form->errorLabel()->text().toStdString() << [&] {
        QStringList shown;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->isVisible())
                shown << b->text() + (b->hasFocus() ? "*" : "");
        return shown.join(u'|').toStdString();
    }();
    bool titled = false;
    for (QLabel* label : window->findChildren<QLabel*>())
        titled = titled || (label->isVisible() && label->text() == QStringLiteral("Izaberite firmu — PIB 101234569"));
    EXPECT_TRUE(titled);
    EXPECT_TRUE(button(form, QStringLiteral("00777 — Druga firma d.o.o.")));
    // The run is not over while the question is open: it goes on from the answer, so the form has
    // to stay busy.
    EXPECT_TRUE(form->isBusy());
    // During the run the buttons take three rows, "Zaustavi" beside the run it stops.
    EXPECT_EQ(actionRows(form), (QList<QStringList>{{QStringLiteral("Izlaz"), QStringLiteral("Izveštaj")},
                                                    {QStringLiteral("Preuzmi nove"), QStringLiteral("Ponovo preuzmi period")},
                                                    {QStringLiteral("Proveri i dodaj označene (2)"), QStringLiteral("Zaustavi")}}));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 30000));
    EXPECT_EQ(form->errorLabel()->text(), QString());
    // The statement went to the firm that was picked, and the marked note was read and not
    // recognised. The two unmarked notes still have the status they were stored with.
    EXPECT_EQ(statusesNow(), (QStringList{"Izvod 41.pdf:CONTAINER:00123", "beleska.txt:UNRECOGNIZED:", "beleska3.txt:DOWNLOADED:",
                                          "beleska4.txt:DOWNLOADED:"}));

    // "Proveri i dodaj ovaj email" takes the row of the menu, whatever is marked.
    EXPECT_TRUE(openRowMenu(form->table(), rowOf(form, QStringLiteral("Izvod beleska4.txt"))).contains(QStringLiteral("Proveri i dodaj ovaj email")));
    // Uses the menu opened by the check above. A disabled entry would carry the " (—)" ending
    // there, so finding the plain text also showed that it can be chosen.
    chooseMenuEntry(QStringLiteral("Proveri i dodaj ovaj email"));
    // The form may still be idle just after the choice, before the run has begun, so the new
    // status is waited for together with the end of the work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && statusesNow().contains("beleska4.txt:UNRECOGNIZED:"); }, 30000));
    EXPECT_EQ(statusesNow(), (QStringList{"Izvod 41.pdf:CONTAINER:00123", "beleska.txt:UNRECOGNIZED:", "beleska3.txt:DOWNLOADED:",
                                          "beleska4.txt:UNRECOGNIZED:"}));
    // The server is shared by the suite, so the operator's applications are set to "Rr" again
    // before the test ends.
    intakeApplications(*s_server, QStringLiteral("Rr"));
    form->exitButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// One check over three messages ends in two ways: a receipt of this year and an export are taken
// directly, while last year's receipt stops in a review until the user accepts it. The report of
// the list is opened at the end.
TEST_F(EmailReadingScreensTest, ReceiptsAreSavedOrReviewedAndAcceptedAndAnExportIsStagedByOneCheck)
{
    TempFolders folders;
    // This process's own preferences: the verification host points at this test's own site.
    QTemporaryDir settings;
    // The path applies to QSettings objects created afterwards, so it is set before the first one
    // is used below.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    QSettings().setValue(QStringLiteral("fisk/verification_host"), site.host());
    // The date on this page, 20251229, lies before the business year 2026, which is what sends the
    // receipt to the review. The buyer field carries the PIB 101234569, by which the receipt finds
    // its firm 00123.
    ASSERT_TRUE(site.setPage(QStringLiteral("lanjski"),
                             QStringLiteral("<html><body><span id=\"invoiceNumberLabel\">LN12AB34-LN12AB34-9001</span>"
                                            "<span id=\"id_kupca\">10:101234569</span><span id=\"tip\">PP</span>"
                                            "<span id=\"datum\">20251229</span><span id=\"vreme\">18:00:00</span></body></html>")));
    const ZuvDesktopSession s = session(s_token01, QStringLiteral("01"));
    ASSERT_EQ(s_central->chooseDevices(QJsonArray{"mail-device"}).status, 200);
    intakeApplications(*s_server, QStringLiteral("RrFx"));
    AppSession app = intakeSession(*s_server, s_token01);
    app.hasYearDatabase = true;
    // Receipts of the open firm are kept in its local database too.
    LocalDb::instance().close().waitForFinished();
    // Whatever database an earlier test left open is closed first, and its schemas are dropped, so
    // only the one registered below applies. Each step that returns a future is waited for, and
    // the database is ready before the intake opens.
    LocalDb::instance().clearServerSchemas();
    QFile ini(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The schema has to be registered under the firm's id before the database is started for that
    // firm's session.
    LocalDb::instance().rememberServerSchema(app.firmId(), QString::fromUtf8(ini.readAll()));
    LocalDb::instance().initForSession(app).waitForFinished();

    zuv::testing::ReceiptSpec sale;
    sale.tin = QStringLiteral("101234569");
    sale.time = QStringLiteral("05.03.2026. 7:05:09");
    const QString received = EmailReadingStore::dateTimeText(QDateTime::currentDateTime().addSecs(-3600));
    {
        EmailReadingStore store(s.masterServerUrl, s.userId, s.operId, emailReadingBaseDir());
        store.saveConfig(QJsonObject{{"host", "127.0.0.1"}});
        const QString folder = QDir(store.root()).filePath(QStringLiteral("attachments/f"));
        QDir().mkpath(folder);
        // Stores the bytes under a name that begins with the uid, as in "2-lanjski.url", and
        // records the item as downloaded. The file is closed at the end of the lambda, so its
        // content is complete before the form reads it.
        const auto remember = [&](qint64 uid, const QString& name, const QString& candidate, const QByteArray& bytes) {
            QFile file(QDir(folder).filePath(QStringLiteral("%1-%2").arg(uid).arg(name)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            store.remember({{"mailbox_key", "mf"}, {"uid_validity", "1"}, {"uid", uid}, {"item_key", QStringLiteral("k:") + name},
                            {"received_at", received}, {"sender", "racuni@prodavac.example"}, {"subject", QStringLiteral("Račun ") + name},
                            {"kind", ""}, {"status", "DOWNLOADED"}, {"detail", name}, {"local_path", file.fileName()},
                            {"candidate_kind", candidate}, {"filename", name}, {"is_document", 0}});
        };
        // The first two files hold only a link to a page on this test's site; the third holds the
        // receipts themselves as XML. It is recorded as BANK_DATA all the same, so the check has
        // to recognise the export by its content.
        remember(1, QStringLiteral("ovogodisnji.url"), QStringLiteral("FISK"), site.link(QStringLiteral("pp-demo-2")).toUtf8());
        remember(2, QStringLiteral("lanjski.url"), QStringLiteral("FISK"), site.link(QStringLiteral("lanjski")).toUtf8());
        remember(3, QStringLiteral("rizuz.xml"), QStringLiteral("BANK_DATA"), zuv::testing::exportXml({sale}).toUtf8());
    }
    const auto statusesNow = [&] { return statusesOfToday(s); };
    auto window = shownWindow(QSize(1500, 900));
    bool closed = false;
    auto body = [&]() -> QCoro::Task<void> {
        co_await showEmailReading(window.get(), s, app);
        closed = true;
    };
    auto running = body();
    EmailReadingForm* form = openedIntake(window.get());
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->table()->displayedCount() == 3; }, 5000));
    // Nothing is marked, so this one press covers all three rows shown.
    form->checkButton()->setFocus();
    press(Qt::Key_Return);

    // Last year's receipt waits for the user's word.
    EmailFiscalReviewForm* review = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The review is searched for on each round because it opens only when the run reaches the
        // doubtful receipt. The time limit is long, as the pages are fetched first.
        review = window->findChild<EmailFiscalReviewForm*>();
        return review && review->isVisible();
    }, 60000)) << form->errorLabel()->text().toStdString() << statusesNow().join(u',').toStdString();
    ASSERT_EQ(review->table()->displayedCount(), 1);
    QApplication::processEvents();
    saveScreenshot(review->window(), QStringLiteral("email_fiscal_review"));
    // The cells repeat what the page said: the number as it stands, and 20251229 written as
    // 29.12.2025. The last one gives the reason why the receipt was held back.
    EXPECT_EQ(review->table()->cellText(0, 1), "LN12AB34-LN12AB34-9001");
    EXPECT_EQ(review->table()->cellText(0, 2), "29.12.2025.");
    EXPECT_EQ(review->table()->cellText(0, 8), "Datum računa 29.12.2025. je van tekuće poslovne godine 2026.");
    // Read while the review is still open: the other two are already in the container, so a
    // waiting receipt does not hold them up.
    EXPECT_EQ(statusesNow(), (QStringList{"lanjski.url:REVIEW:00123", "ovogodisnji.url:CONTAINER:00123", "rizuz.xml:CONTAINER:00123"}));
    review->table()->setFocus();
    // The key that marks the row goes to the focused widget, so the table must really have the
    // focus before Space is sent. The accept button becomes usable only after the row is marked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return review->table()->hasFocus(); }, 5000));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return review->acceptButton()->isEnabled(); }, 5000));
    review->acceptButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 60000));
    EXPECT_EQ(form->errorLabel()->text(), QString());
    // Only the reviewed receipt has changed its status; the other two keep theirs.
    EXPECT_EQ(statusesNow(), (QStringList{"lanjski.url:CONTAINER:00123", "ovogodisnji.url:CONTAINER:00123", "rizuz.xml:CONTAINER:00123"}));
    QApplication::processEvents();
    saveScreenshot(form->window(), QStringLiteral("email_intake_list"));

    // The report of what is shown opens in the viewer under the period's first day.
    const QDate from = QDate::currentDate().addDays(-30);
    form->setPeriod(from, QDate::currentDate());
    form->reportButton()->setFocus();
    press(Qt::Key_Return);
    ZuvPdfPage* page = nullptr;
    // The page is looked up and assigned inside the condition, so each round tests a fresh
    // pointer, and a missing page ends the expression before isVisible is called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = window->findChild<ZuvPdfPage*>()) && page->isVisible(); }, 30000))
        << form->errorLabel()->text().toStdString();
    EXPECT_EQ(page->fileName(), QStringLiteral("email-") + from.toString("yyyy-MM-dd") + QStringLiteral(".pdf"));
    EXPECT_EQ(page->title(), "Email — izveštaj obrade");
    // Pages are rendered after the viewer appears. Waiting for an idle viewer with at least one
    // rendered page keeps the picture from showing an empty sheet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->viewer()->idle() && !page->viewer()->renderedPages().isEmpty(); }, 30000));
    QApplication::processEvents();
    saveScreenshot(page->window(), QStringLiteral("email_intake_report"));
    page->close();
    // The exit button is used only when the form is idle again after the viewer has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 10000));

    form->exitButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    // The local database is one object for the whole process, so it is closed, and the closing
    // waited for, before another test can run.
    LocalDb::instance().close().waitForFinished();
    QSettings().remove(QStringLiteral("fisk/verification_host"));
}

} // namespace
