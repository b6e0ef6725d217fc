// "Slanje email-a" as the operator meets it: the effective account from a real zuv_server, the PDF
// sent to a real SMTP sink by keys, and the dialog's texts for an account that is not set up.
#include "mail/dialogs/business_email_dialog.h"
#include "mail/dialogs/smtp_screens_test_suite.h"

#include "app/server/server_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "testing/zuv_test_support.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

using BusinessEmailDialogTest = zuv::mail::test::SmtpScreensSuite;

TEST_F(BusinessEmailDialogTest, AViewerPdfGoesOutThroughTheOperatorsOwnAccount)
{
    // The account is saved through the server's own endpoint rather than handed to the dialog, so
    // the test covers the whole way: saved under the operator's token, loaded again by the form,
    // then used for the SMTP connection to the sink's "starttls" port.
    const QJsonObject account{{"email", "op01@firma.example"}, {"host", "127.0.0.1"}, {"username", SmtpSink::kUser},
                              {"password", SmtpSink::kPassword}, {"port", s_sink->port("starttls")}, {"tls", true},
                              {"body", ""}, {"own", true}};
    // Everything after this depends on the saved account. Without the stop here, a refused save
    // would show up later as a puzzling sender or a send that fails.
    ASSERT_EQ(firmPost(s_server->url(), QStringLiteral("/email-reading/smtp/save"), account, s_token01).status, 200);

    auto window = shownWindow();
    QByteArray pdf("%PDF-1.4\n");
    // 9 bytes of header and 4000 bytes of filler make a 4009-byte attachment. Its content need not
    // be a valid PDF, since the test compares bytes and never renders it.
    pdf += QByteArray(4000, '\x07');
    bool finished = false;
    // Starts as false, the opposite of what is expected at the end, so the final check passes only
    // if the dialog really returned true.
    bool sentResult = false;
    // A named lambda: its captures must outlive the coroutine.
    auto body = [&]() -> QCoro::Task<void> {
        sentResult = co_await showBusinessEmailDialog(window.get(), QStringLiteral("Račun 12.pdf"), pdf, session(s_token01),
                                                      QStringLiteral("Račun 12"), QString());
        finished = true;
    };
    // A QCoro task starts at once: body runs to its first suspension and control comes back here.
    // The waits below turn the event loop that resumes it.
    auto running = body();
    BusinessEmailForm* form = nullptr;
    // The dialog and its form are looked up afresh on each turn, because neither need exist yet.
    // The wait ends only after the account has loaded, since the sender and the send button are
    // settled by then.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* dialog = dialogContent<ZuvConfirmDialog>(window.get());
        form = dialog ? dialog->findChild<BusinessEmailForm*>() : nullptr;
        return form && !form->isLoading();
    }, 20000));
    EXPECT_TRUE(form->senderField()->text().endsWith(QStringLiteral("(email operatera)"))) << form->senderField()->text().toStdString();
    EXPECT_TRUE(form->errorLabel()->text().isEmpty()) << form->errorLabel()->text().toStdString();
    ASSERT_TRUE(form->sendButton()->isEnabled());

    // A blank recipient is refused before anything goes out.
    const int before = s_sink->count();
    // The button takes the focus first so that Return presses it, as it would for an operator
    // working without a mouse.
    form->sendButton()->setFocus();
    press(Qt::Key_Return);
    // Both conditions are needed. isSending() is also false before the send has begun, so the
    // error text is what shows that the attempt was made and has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isSending() && !form->errorLabel()->text().isEmpty(); }, 20000));
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Email primaoca nije unet."));

    // The same form is used again after the refusal, which also shows that a failed attempt leaves
    // the dialog ready for another.
    form->recipientField()->setFocus();
    QTest::keyClicks(form->recipientField(), QStringLiteral("kupac@kupac.example"));
    QApplication::processEvents();
    saveScreenshot(window.get(), QStringLiteral("email_send"));
    form->sendButton()->setFocus();
    press(Qt::Key_Return);
    // finished is set after the awaited dialog returns, so this waits for the dialog to end and
    // not just for the mail to go out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_TRUE(sentResult);
    // The count was taken before the blank attempt, so exactly one more message covers both
    // presses: with 2 messages before, the sink must now hold 3, and the new one is number 3. A
    // mail sent by the refused attempt would make it 4.
    ASSERT_EQ(s_sink->count(), before + 1);
    const QJsonObject got = s_sink->received(before + 1);
    EXPECT_EQ(got.value("from_addr").toString(), QStringLiteral("op01@firma.example"));
    EXPECT_EQ(got.value("rcpt_tos").toArray(), QJsonArray{QStringLiteral("kupac@kupac.example")});
    EXPECT_EQ(got.value("subject").toString(), QStringLiteral("Račun 12"));
    EXPECT_TRUE(got.value("body").toString().startsWith(QStringLiteral("Poštovani,")));
    EXPECT_EQ(got.value("files").toArray().at(0).toObject().value("name").toString(), QStringLiteral("Račun 12.pdf"));
    // The sink reports a digest of the attachment it received. An equal SHA-256 shows that all
    // 4009 bytes survived the encoding for mail, which the file name alone would not.
    EXPECT_EQ(got.value("files").toArray().at(0).toObject().value("sha256").toString(),
              QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
}

// A mail server that cannot be reached is named with the account sending; the keys stay in the
// dialog after the failure, and Esc closes it.
TEST_F(BusinessEmailDialogTest, AnUnreachableMailServerIsNamedAndEscStillCloses)
{
    // The port has to be one that refuses connections. The system gives the probe a free port, and
    // the end of the block closes the probe, leaving a number that was valid a moment ago and that
    // the probe no longer serves.
    int closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const QJsonObject account{{"email", "op01@firma.example"}, {"host", "127.0.0.1"}, {"username", SmtpSink::kUser},
                              {"password", SmtpSink::kPassword}, {"port", closedPort}, {"tls", true},
                              {"body", ""}, {"own", true}};
    ASSERT_EQ(firmPost(s_server->url(), QStringLiteral("/email-reading/smtp/save"), account, s_token01).status, 200);
    auto window = shownWindow();
    bool finished = false;
    // Starts as true so that the false expected at the end must come from the dialog and not from
    // the initial value.
    bool sentResult = true;
    // A named lambda: its captures must outlive the coroutine.
    auto body = [&]() -> QCoro::Task<void> {
        // The recipient is filled in here, so the send gets past the check for a blank one and
        // reaches the connection.
        sentResult = co_await showBusinessEmailDialog(window.get(), QStringLiteral("a.pdf"), QByteArray("%PDF-1.4\n"), session(s_token01),
                                                      QStringLiteral("a"), QStringLiteral("kupac@kupac.example"));
        finished = true;
    };
    auto running = body();
    BusinessEmailForm* form = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* dialog = dialogContent<ZuvConfirmDialog>(window.get());
        form = dialog ? dialog->findChild<BusinessEmailForm*>() : nullptr;
        return form && !form->isLoading();
    }, 20000));
    ASSERT_TRUE(form->sendButton()->isEnabled());
    form->sendButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isSending() && !form->errorLabel()->text().isEmpty(); }, 30000));
    // The text is compared whole, with the probe's port put in for %1, so host, port and sending
    // account must all appear in it.
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Nije moguće povezivanje sa serverom email-a 127.0.0.1:%1 (op01@firma.example). "
                                                         "Proverite internet vezu i adresu servera.").arg(closedPort));
    // The dialog is looked up again after the failure: it must still be open, and the focus must
    // be on something inside it, or the Esc below would go elsewhere.
    auto* dialog = dialogContent<ZuvConfirmDialog>(window.get());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "the keys left the dialog";
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000)) << "Esc after the failure did not close the dialog";
    EXPECT_FALSE(sentResult);
}

// Covers an account that loads but cannot send: the form finishes loading, keeps its send button
// disabled and says why, and Esc ends the dialog with false.
TEST_F(BusinessEmailDialogTest, AnAccountThatIsNotSetUpLeavesOnlyOdustani)
{
    // Operator 05 sends with the user's account, which the demo leaves without a host.
    auto window = shownWindow();
    bool finished = false;
    bool sentResult = true;
    // A named lambda: its captures must outlive the coroutine.
    auto body = [&]() -> QCoro::Task<void> {
        // File, subject and recipient are all given, so the account is the one thing left that can
        // keep the button disabled.
        sentResult = co_await showBusinessEmailDialog(window.get(), QStringLiteral("a.pdf"), QByteArray("%PDF"), session(s_token05),
                                                      QStringLiteral("a"), QStringLiteral("x@y.example"));
        finished = true;
    };
    auto running = body();
    BusinessEmailForm* form = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* dialog = dialogContent<ZuvConfirmDialog>(window.get());
        form = dialog ? dialog->findChild<BusinessEmailForm*>() : nullptr;
        return form && !form->isLoading();
    }, 20000));
    EXPECT_FALSE(form->sendButton()->isEnabled());
    bool shown = false;
    // The form has no accessor for the label with this notice, and errorLabel() is not assumed to
    // hold it, so all labels inside the form are searched for the exact text.
    for (QLabel* label : form->findChildren<QLabel*>())
        shown = shown || label->text() == QStringLiteral("Email slanje nije podešeno. Obratite se supervizoru.");
    EXPECT_TRUE(shown);
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_FALSE(sentResult);
}

} // namespace
