// "Slanje email-a — SMTP" as an operator meets it: the own account read from and saved to a real
// zuv_server, and its TEST against the loopback SMTP sink.
#include "mail/dialogs/operator_smtp_settings.h"
#include "mail/dialogs/smtp_screens_test_suite.h"

#include "app/server/server_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// Drives the real dialog with key presses, through the server, and reads the result from its
// labels or straight from the server.
class OperatorSmtpSettingsTest : public zuv::mail::test::SmtpScreensSuite
{
protected:
    // One dialog under test with the window it lives in; form points into that window and is not
    // owned here.
    struct Opened
    {
        std::unique_ptr<QWidget> window;
        OperatorSmtpForm* form = nullptr;
        // Shared with the coroutine in open(), so the flag can still be written if the dialog ends
        // after this struct is gone.
        std::shared_ptr<bool> closed = std::make_shared<bool>(false);
        QCoro::Task<void> running;
    };
    // Shows the dialog and returns once its form has finished loading, or after 20 seconds. The
    // check here is a non-fatal one because the function returns a value, so each test asserts
    // that form is not null before using it.
    static std::unique_ptr<Opened> open(const ZuvDesktopSession& s, QSize windowSize = QSize(1100, 760))
    {
        auto opened = std::make_unique<Opened>();
        opened->window = shownWindow(windowSize);
        // A named lambda: its captures must outlive the coroutine.
        opened->running = [](QWidget* window, ZuvDesktopSession s, std::shared_ptr<bool> closed) -> QCoro::Task<void> {
            co_await showOperatorSmtpSettings(window, s);
            *closed = true;
        }(opened->window.get(), s, opened->closed);
        // The dialog appears asynchronously, so each poll looks the form up again and then waits
        // for it to stop being busy.
        const bool found = QTest::qWaitFor([&] {
            auto* dialog = dialogContent<ZuvConfirmDialog>(opened->window.get());
            opened->form = dialog ? dialog->findChild<OperatorSmtpForm*>() : nullptr;
            return opened->form && !opened->form->isBusy();
        }, 20000);
        EXPECT_TRUE(found);
        return opened;
    }
    // Hidden buttons are passed over, so a button with the right text that the user could not see
    // does not count as found.
    static QPushButton* button(QWidget* window, const QString& text)
    {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }
    // Focuses the button and presses Return, as a keyboard user would. The assertion ends only
    // this helper, so after a missing button the calling test runs on.
    static void pressButton(QWidget* window, const QString& text)
    {
        QPushButton* b = button(window, text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        b->setFocus();
        press(Qt::Key_Return);
    }
    // Climbs the parents to the nearest scroll area; null when the form is not inside one, and
    // wholeInView() then measures against the window.
    static QScrollArea* paneOf(QWidget* form)
    {
        for (QWidget* up = form->parentWidget(); up; up = up->parentWidget())
            if (auto* pane = qobject_cast<QScrollArea*>(up))
                return pane;
        return nullptr;
    }
    // Every line of the label is drawn and none is outside the pane's view.
    static bool wholeInView(QWidget* form, QLabel* line)
    {
        QScrollArea* pane = paneOf(form);
        QWidget* view = pane ? pane->viewport() : form->window();
        // A wrapped label needs heightForWidth() pixels at its present width: one that is 20 high
        // but needs 40 for two lines is cut off and fails. The label's rectangle is then mapped
        // into the view's coordinates, so a line scrolled partly out fails as well.
        return line->isVisible() && line->height() >= line->heightForWidth(line->width())
               && view->rect().contains(QRect(line->mapTo(view, QPoint(0, 0)), line->size()));
    }
    // Empty when the focus is on something other than a push button, so a comparison with "Ne"
    // also proves that the question has taken the focus.
    static QString focusedButtonText()
    {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return focused ? focused->text() : QString();
    }
    static bool questionShown(QWidget* window)
    {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Odbaciti nezapamćene izmene?"))
                return true;
        return false;
    }
    // Uses key events rather than setText(), because QLineEdit emits textEdited only for user
    // edits. Backspace is sent separately so that an empty text still empties the field: with
    // nothing to type, the selection would otherwise stay.
    static void retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

};

// Follows one stored account through the form: reading, four kinds of port refusal, tests with the
// stored and with a typed password, and saving. The steps build on each other, since each leaves
// field contents that the next one relies on.
TEST_F(OperatorSmtpSettingsTest, TheOwnAccountIsReadTestedWithItsStoredPasswordAndSaved)
{
    // Points at the sink's "starttls" port with its own user and password, so a test with these
    // exact values can log in.
    const QJsonObject account{{"email", "op01@firma.example"}, {"host", "127.0.0.1"}, {"username", SmtpSink::kUser},
                              {"password", SmtpSink::kPassword}, {"port", s_sink->port("starttls")}, {"tls", true},
                              {"body", "Pozdrav"}, {"own", true}};
    // Stored through the server directly, so the form starts from a known account without having
    // to save one itself first.
    ASSERT_EQ(firmPost(s_server->url(), QStringLiteral("/email-reading/smtp/save"), account, s_token01).status, 200);
    auto opened = open(session(s_token01, QStringLiteral("01")));
    OperatorSmtpForm* form = opened->form;
    ASSERT_NE(form, nullptr);
    QWidget* window = opened->window.get();
    EXPECT_TRUE(form->errorLabel()->text().isEmpty()) << form->errorLabel()->text().toStdString();
    EXPECT_TRUE(form->ownBox()->isChecked());
    EXPECT_TRUE(form->tlsBox()->isChecked());
    EXPECT_EQ(form->field("host")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form->field("port")->text(), QString::number(s_sink->port("starttls")));
    EXPECT_EQ(form->bodyField()->toPlainText(), QStringLiteral("Pozdrav"));
    // The password never comes back to the workstation's form.
    EXPECT_TRUE(form->field("password")->text().isEmpty());
    EXPECT_FALSE(form->disabledLabel()->isVisible());

    // An empty password tests with the stored one of this very account.
    pressButton(window, QStringLiteral("TEST SMTP"));
    // Waits for either label, so a failed test ends the wait at once and its message is printed by
    // the check below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !(form->successLabel()->text() + form->errorLabel()->text()).isEmpty(); },
                                30000));
    EXPECT_EQ(form->successLabel()->text(), QStringLiteral("TEST SMTP uspešan: veza i prijava su proverene. Poruka nije poslata."))
        << form->errorLabel()->text().toStdString();
    // Typing clears the success, and another host does not get the stored password.
    retype(form->field("host"), QStringLiteral("localhost"));
    EXPECT_TRUE(form->successLabel()->text().isEmpty());
    // The password field is still empty here; only the host has changed since the successful test.
    pressButton(window, QStringLiteral("TEST SMTP"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !form->errorLabel()->text().isEmpty(); }, 30000));
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Unesite lozinku SMTP naloga."));
    // A typed password is used as typed: a wrong one fails the login.
    retype(form->field("password"), QStringLiteral("pogresna"));
    // The host goes back to the stored one, so the typed password is what makes this attempt fail.
    retype(form->field("host"), QStringLiteral("127.0.0.1"));
    pressButton(window, QStringLiteral("TEST SMTP"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !form->errorLabel()->text().isEmpty(); }, 30000));
    // It names the server it tried, and the whole of it is in view.
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("SMTP prijava nije uspela. Proverite korisničko ime i lozinku / App Password. (server: 127.0.0.1:")
                                              + QString::number(s_sink->port("starttls")) + u')');
    // Polled because the scrolling and the layout may settle only after the text has been set.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wholeInView(form, form->errorLabel()); }, 5000));
    saveScreenshot(window, QStringLiteral("mail_smtp_test_failure"));
    retype(form->field("password"), QString());

    // Ports outside 1..65535 are refused before anything is sent.
    const QString goodPort = form->field("port")->text();
    // The two numbers lie just outside the range on either side; the other two do not parse as
    // numbers at all.
    for (const QString& port : {QStringLiteral("0"), QStringLiteral("65536"), QString(), QStringLiteral("ab")}) {
        retype(form->field("port"), port);
        // Without this the message from the previous round would satisfy the check even if this
        // port had been accepted.
        form->errorLabel()->clear();
        pressButton(window, QStringLiteral("Sačuvaj"));
        // Read right after the key press, without waiting: the refusal has to come before any call
        // to the server.
        EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Neispravan SMTP port.")) << port.toStdString();
        EXPECT_FALSE(*opened->closed);
    }
    // Asks the server itself, so a port that was sent despite the message would show up here.
    const ServerAnswer unchanged = firmPost(s_server->url(), QStringLiteral("/email-reading/smtp/read"), {}, s_token01);
    // Going through QVariant lets the comparison hold whether the port comes back as a number or
    // as text.
    EXPECT_EQ(unchanged.body.value("email_port").toVariant().toString(), goodPort);

    // Saved with an empty password: the stored one stays, the new text is kept.
    retype(form->field("port"), goodPort);
    // retype() takes a line edit only; here the typed text replaces the selection.
    form->bodyField()->setFocus();
    form->bodyField()->selectAll();
    QTest::keyClicks(form->bodyField(), QStringLiteral("Novi tekst"));
    pressButton(window, QStringLiteral("Sačuvaj"));
    // A successful save closes the dialog, so the flag doubles as the sign that saving has
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *opened->closed; }, 20000)) << form->errorLabel()->text().toStdString();
    const ServerAnswer read = firmPost(s_server->url(), QStringLiteral("/email-reading/smtp/read"), {}, s_token01);
    EXPECT_EQ(read.body.value("email_text").toString(), QStringLiteral("Novi tekst"));
    EXPECT_FALSE(read.body.contains("email_pass"));
    // A second dialog proves that the stored password survived: its password field starts empty,
    // so the test can succeed only with the one on the server.
    auto again = open(session(s_token01, QStringLiteral("01")));
    ASSERT_NE(again->form, nullptr);
    pressButton(again->window.get(), QStringLiteral("TEST SMTP"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again->form->isBusy() && !(again->form->successLabel()->text() + again->form->errorLabel()->text()).isEmpty(); },
                                30000));
    EXPECT_FALSE(again->form->successLabel()->text().isEmpty()) << again->form->errorLabel()->text().toStdString();
    // Nothing was edited in this dialog, so Escape closes it without a question.
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *again->closed; }, 5000));
}

// Covers the switch in its off position, where the account fields are locked, and then turned on
// by keyboard.
TEST_F(OperatorSmtpSettingsTest, WithoutTheOwnAccountTheUsersAccountIsTested)
{
    // Operator 05 sends with the user's account, which the demo leaves without a host.
    auto opened = open(session(s_token05, QStringLiteral("05")));
    OperatorSmtpForm* form = opened->form;
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->ownBox()->isChecked());
    EXPECT_FALSE(form->field("host")->isEnabled());
    // This is the port shown although the account has no host.
    EXPECT_EQ(form->field("port")->text(), QStringLiteral("465"));
    pressButton(opened->window.get(), QStringLiteral("TEST SMTP"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !form->errorLabel()->text().isEmpty(); }, 30000));
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Unesite SMTP host i ispravan port (1–65535)."));
    // The switch opens the fields for an own account.
    form->ownBox()->setFocus();
    press(Qt::Key_Space);
    EXPECT_TRUE(form->ownBox()->isChecked());
    EXPECT_TRUE(form->field("host")->isEnabled());
    // The switched account is not saved: "Zatvori" asks before it drops it.
    pressButton(opened->window.get(), QStringLiteral("Zatvori"));
    // The focus on "Ne" marks the moment the question is up; only then is there a "Da" to press.
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedButtonText() == QStringLiteral("Ne"); }, 5000));
    pressButton(opened->window.get(), QStringLiteral("Da"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return *opened->closed; }, 5000));
}

// Typed fields are not lost to a stray Esc: the form asks first, No keeps them and the cursor where
// it was, Yes leaves without saving anything.
TEST_F(OperatorSmtpSettingsTest, EscapeAsksBeforeItDropsTypedFields)
{
    auto opened = open(session(s_token05, QStringLiteral("05")));
    OperatorSmtpForm* form = opened->form;
    ASSERT_NE(form, nullptr);
    QWidget* window = opened->window.get();
    form->ownBox()->setFocus();
    press(Qt::Key_Space);
    // The typed host is the value that is looked for later, in the field after "Ne" and on the
    // server after "Da".
    retype(form->field("host"), QStringLiteral("smtp.firma.example"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedButtonText() == QStringLiteral("Ne"); }, 5000));
    EXPECT_TRUE(questionShown(window));
    // Return lands on the focused "Ne", which is what makes a stray Enter harmless to the typed
    // text.
    press(Qt::Key_Return);
    // The focus must return to the very field that was being edited, not merely to the form.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->field("host"); }, 5000));
    EXPECT_FALSE(*opened->closed);
    EXPECT_EQ(form->field("host")->text(), QStringLiteral("smtp.firma.example"));

    // The edits are still there after "Ne", so a second Escape has to ask again.
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedButtonText() == QStringLiteral("Ne"); }, 5000));
    pressButton(window, QStringLiteral("Da"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return *opened->closed; }, 5000));
    // The typed host must not have reached the server; what is stored there instead does not
    // matter to this check.
    const ServerAnswer read = firmPost(s_server->url(), QStringLiteral("/email-reading/smtp/read"), {}, s_token05);
    EXPECT_NE(read.body.value("email_host").toString(), QStringLiteral("smtp.firma.example"));
}

// On a short window the user scrolls down to the message text; TEST SMTP's answer, above the
// fields, is then brought into view whole, every line of it.
TEST_F(OperatorSmtpSettingsTest, TheTestsAnswerComesIntoViewWholeAfterThePaneWasScrolledDown)
{
    // A height of 420 instead of the usual 760 forces the pane to scroll.
    auto opened = open(session(s_token05, QStringLiteral("05")), QSize(1100, 420));
    OperatorSmtpForm* form = opened->form;
    ASSERT_NE(form, nullptr);
    QScrollArea* pane = paneOf(form);
    ASSERT_TRUE(pane);
    // The scroll range is known only after layout, so each poll scrolls to the bottom again. The
    // value must be above 0 and the top left corner of the switch outside the viewport; otherwise
    // the answer would already be in view and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
        return pane->verticalScrollBar()->value() > 0 && !pane->viewport()->rect().contains(form->ownBox()->mapTo(pane->viewport(), QPoint(0, 0)));
    }, 5000)) << "the window shows the whole form";

    pressButton(opened->window.get(), QStringLiteral("TEST SMTP"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !form->errorLabel()->text().isEmpty(); }, 30000));
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Unesite SMTP host i ispravan port (1–65535)."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wholeInView(form, form->errorLabel()); }, 5000));

    // Running a test changes no field, so the dialog closes without asking.
    pressButton(opened->window.get(), QStringLiteral("Zatvori"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return *opened->closed; }, 5000));
}

} // namespace
