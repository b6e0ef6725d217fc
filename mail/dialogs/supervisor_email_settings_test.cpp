// "Email podešavanja" as the supervisor meets it: the user's account and the operators' modes kept
// in a real zuv_server's admin tables.
#include "mail/dialogs/supervisor_email_settings.h"
#include "mail/dialogs/email_settings_group.h"
#include "mail/mail_test_central.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// These two rules are plain functions of JSON, so they are checked without the server or a window
// and hold even where the suite below is skipped.
TEST(SupervisorEmailRules, StoredSwitchesAndTheOperatorsMode)
{
    // The list pins that case and surrounding blanks do not matter: " Da " is trimmed and lowered
    // to da before it is compared.
    for (const char* on : {"1", "TRUE", "da", "yes", "t", " Da "})
        EXPECT_TRUE(emailStoredTruth(QJsonValue(QString::fromLatin1(on)))) << on;
    // A switch is on when it is one of the known words, not when it is nonzero: "2" and the empty
    // string both read as off.
    for (const char* off : {"0", "false", "no", "ne", "", "2"})
        EXPECT_FALSE(emailStoredTruth(QJsonValue(QString::fromLatin1(off)))) << off;
    EXPECT_TRUE(emailStoredTruth(QJsonValue(1)));
    // A default QJsonValue is JSON null, so a column without a value leaves its switch off.
    EXPECT_FALSE(emailStoredTruth(QJsonValue()));
    // Both switches set is a possible row, and forbidding has to win: testing email_own first
    // would let a barred operator send.
    EXPECT_EQ(emailOperatorMode({{"email_own", "1"}, {"email_disabled", "1"}}), QStringLiteral("disabled"));
    EXPECT_EQ(emailOperatorMode({{"email_own", "da"}}), QStringLiteral("own"));
    // A row with neither switch falls back to the user's account, so an operator nobody has set up
    // follows the default.
    EXPECT_EQ(emailOperatorMode({}), QStringLiteral("user"));
}

// One IntakeCentral serves the whole suite, so what one test saves is still stored when the next
// one runs. Tests that check that nothing was written therefore read the row first and compare
// with that, not with a fixed value.
class SupervisorEmailSettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The reason for skipping is copied out here, once, and SetUp turns a non-empty one into a
        // skip of each test.
        s_central = new IntakeCentral;
        s_skip = s_central->skip;
    }
    static void TearDownTestSuite()
    {
        delete s_central;
        s_central = nullptr;
    }
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the bodies use s_central
        // without checking it again.
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
    }
    // Reads the table back through the admin endpoint with operator 00's token, so the checks see
    // what the server holds and not what the form shows. An empty `oper` takes the first row,
    // which is how the user's table is read; otherwise oper_id is compared without its padding. No
    // match gives an empty object, whose fields read as empty strings.
    static QJsonObject row(const QString& table, const QString& oper)
    {
        const ServerAnswer list = firmGet(s_central->server.url(), QStringLiteral("/admin/table/list"), {{"table", table}}, s_central->token00);
        for (const QJsonValue& v : list.body.value("rows").toArray())
            if (oper.isEmpty() || v.toObject().value("oper_id").toString().trimmed() == oper)
                return v.toObject();
        return {};
    }
    // Hidden buttons do not count, so null means absent or not shown. The tests use that both
    // ways: to press a button and to show that one is not offered in the current selection.
    static QPushButton* button(QWidget* window, const QString& text)
    {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }
    // Types through key events and not with setText, so the field reacts as it does to a user.
    // Backspace over the selection is a step of its own because an empty `text` sends no keys:
    // that is how a field is cleared.
    static void retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // The dialog over `window`; `closed` is set once it has closed.
    static QCoro::Task<void> show(QWidget* window, bool* closed)
    {
        // The await ends when the dialog is done, while the test goes on driving the window from
        // its own waits. `closed` is written through a pointer long after the call, so it has to
        // outlive the dialog; the tests using this end by waiting for it.
        co_await showSupervisorEmailSettingsDialog(window, s_central->server.url(), s_central->token00, s_central->userId);
        *closed = true;
    }
    // The dialog's form once it has read the settings; null when it has not in time.
    static SupervisorEmailForm* loadedForm(QWidget* window)
    {
        SupervisorEmailForm* form = nullptr;
        // qWaitFor keeps the event loop turning, which the dialog's coroutine and its requests
        // need to get on. Dialog and form are looked up afresh on each pass, as neither has to
        // exist on the first. A newly built form starts out as loading, so it is not mistaken for
        // a ready one.
        const bool loaded = QTest::qWaitFor([&] {
            auto* dialog = dialogContent<ZuvConfirmDialog>(window);
            form = dialog ? dialog->findChild<SupervisorEmailForm*>() : nullptr;
            return form && !form->isBusy();
        }, 20000);
        return loaded ? form : nullptr;
    }
    static QScrollArea* paneOf(QWidget* form)
    {
        // Climbs from the parent to the nearest scroll area; null tells that nothing around the
        // widget scrolls.
        for (QWidget* up = form->parentWidget(); up; up = up->parentWidget())
            if (auto* pane = qobject_cast<QScrollArea*>(up))
                return pane;
        return nullptr;
    }

    // Whether every scroll area around `w` shows it whole.
    static bool shownWhole(QWidget* w)
    {
        // Position and size are taken in the viewport's coordinates, where a scrolled-off widget
        // lies outside the rectangle. In a viewport 200 high, a widget 30 high at y 190 ends at
        // 219 and fails. A widget with no scroll area above it is judged by isVisible alone, so
        // squeezing by a layout needs a check of its own.
        for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up))
                if (!area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size())))
                    return false;
        return w->isVisible();
    }

    static inline IntakeCentral* s_central = nullptr;
    static inline std::string s_skip;
};

TEST_F(SupervisorEmailSettingsTest, TheUsersAccountAndAnOperatorsModeAreSaved)
{
    // The steps below build on each other: the user's account is saved first, then operator 01 is
    // barred, given its own account and finally used as the source of the copy to 05. Moving a
    // step changes what the later ones find stored.
    auto window = shownWindow();
    bool closed = false;
    QCoro::Task<void> running = show(window.get(), &closed);
    SupervisorEmailForm* form = loadedForm(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->errorLabel()->text().isEmpty()) << form->errorLabel()->text().toStdString();
    // Entry 0 of the selector is the user's own account and the operators follow it, hence the
    // count less one below.
    EXPECT_EQ(form->selector()->itemText(0), QStringLiteral("Korisnik ") + s_central->userId + QStringLiteral(" — podrazumevani email"));
    const int operators = form->selector()->count() - 1;
    // The copy at the end needs a source and a target, 01 and 05, so fewer than two operators
    // would leave it nothing to show.
    EXPECT_GE(operators, 2);
    // With the user's account selected there is no operator to copy from, and the button is not
    // shown; it appears once 01 is selected.
    EXPECT_FALSE(button(window.get(), QStringLiteral("Kopiraj ostalim operaterima")));
    // "TLS / SSL" stands beside the port, on its line, and Tab goes from the one to the other.
    {
        QLineEdit* port = form->field("email_port");
        // Both boxes are mapped into the form's coordinates, because their own positions are
        // relative to their parents, which need not be the same widget.
        const QRect portBox(port->mapTo(form, QPoint(0, 0)), port->size());
        const QRect tlsBox(form->tlsBox()->mapTo(form, QPoint(0, 0)), form->tlsBox()->size());
        EXPECT_GE(tlsBox.left(), portBox.right()) << "TLS is not beside the port";
        // Sharing a line is tested as vertical overlap, not as equal tops, since a check box and
        // an input may differ in height: a box from 104 to 120 beside a field from 100 to 128
        // passes.
        EXPECT_TRUE(tlsBox.top() < portBox.bottom() && tlsBox.bottom() > portBox.top()) << "TLS is not on the port's line";
        EXPECT_EQ(port->nextInFocusChain(), form->tlsBox());
    }

    // The user's account, typed and saved; the port text abc is stored as 465.
    retype(form->field("email_host"), QStringLiteral("smtp.korisnik.example"));
    retype(form->field("email_user"), QStringLiteral("knjige"));
    retype(form->field("email_port"), QStringLiteral("abc"));
    // Space flips the focused box. The row must hold 0 afterwards, which also shows that the form
    // had loaded TLS as switched on.
    form->tlsBox()->setFocus();
    press(Qt::Key_Space);
    button(window.get(), QStringLiteral("Sačuvaj"))->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 20000));
    EXPECT_TRUE(form->errorLabel()->text().isEmpty()) << form->errorLabel()->text().toStdString();
    const QJsonObject user = row(QStringLiteral("nvx_user"), {});
    EXPECT_EQ(user.value("email_host").toString(), QStringLiteral("smtp.korisnik.example"));
    // Going through QVariant reads a column the same way whether the server sends the number 465
    // or the text "465"; QJsonValue::toString gives an empty string for a number.
    EXPECT_EQ(user.value("email_port").toVariant().toString(), QStringLiteral("465"));
    EXPECT_EQ(user.value("email_tls").toVariant().toString(), QStringLiteral("0"));
    // Saving leaves the dialog open, and the rest of the test goes on in the same form.
    EXPECT_FALSE(*&closed);

    // Operator 01 in the user's mode shows the fields read-only; "Ne koristi email" forbids sending.
    const int index = form->selector()->findData(QStringLiteral("oper:01"));
    // findData gives -1 for an operator that is not listed; going on with it would clear the
    // selection.
    ASSERT_GE(index, 0);
    form->selector()->setFocus();
    form->selector()->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to have the selection treated as one.
    emit form->selector()->activated(index);
    EXPECT_TRUE(form->field("email_host")->isReadOnly());
    EXPECT_EQ(form->modeLabel()->text(), QStringLiteral("Operater koristi podrazumevani email i SMTP korisnika."));
    ASSERT_TRUE(button(window.get(), QStringLiteral("Kopiraj ostalim operaterima")));
    // The click changes the form at once, its line of text and the TEST button; the operator's row
    // is written by the save that follows.
    form->modeButton("disabled")->click();
    EXPECT_EQ(form->modeLabel()->text(), QStringLiteral("Operater nema pravo slanja emaila."));
    EXPECT_FALSE(button(window.get(), QStringLiteral("TEST SMTP"))->isEnabled());
    button(window.get(), QStringLiteral("Sačuvaj"))->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 20000));
    EXPECT_TRUE(form->errorLabel()->text().isEmpty()) << form->errorLabel()->text().toStdString();
    const QJsonObject oper = row(QStringLiteral("nvx_oper"), QStringLiteral("01"));
    // A mode is stored as two switches: "disabled" is kept as email_disabled 1 with email_own 0,
    // so no trace of another mode is left beside it.
    EXPECT_EQ(oper.value("email_disabled").toVariant().toString(), QStringLiteral("1"));
    EXPECT_EQ(oper.value("email_own").toVariant().toString(), QStringLiteral("0"));

    // Its own account: the fields open, and the sending of 01 is on again.
    form->modeButton("own")->click();
    EXPECT_FALSE(form->field("email_host")->isReadOnly());
    retype(form->field("email_host"), QStringLiteral("smtp.operater.example"));
    button(window.get(), QStringLiteral("Sačuvaj"))->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 20000));
    // Asked with operator 01's own token, the server tells which account it would send with.
    // "oper" shows that the own account counts, and disabled false that the 1 saved a moment ago
    // was cleared. The comparison is with a JSON false, so a 0 or a missing field would fail.
    const ServerAnswer effective = firmGet(s_central->server.url(), QStringLiteral("/email/effective-settings"), {}, s_central->token01);
    EXPECT_EQ(effective.body.value("source").toString(), QStringLiteral("oper")) << effective.detail().toStdString();
    EXPECT_EQ(effective.body.value("disabled"), QJsonValue(false));

    // Host, port, TLS and text go to every other operator; their addresses, users and modes stay.
    const QJsonObject before05 = row(QStringLiteral("nvx_oper"), QStringLiteral("05"));
    // This port is typed but never saved for 01. It reaches 05 all the same, which shows that the
    // copy takes the values standing in the fields, while the row of 01 must still hold 465 at the
    // end.
    retype(form->field("email_port"), QStringLiteral("2525"));
    // The question has its own title, names what stays, and a stray Enter answers "Ne".
    const auto askCopy = [&]() -> ZuvConfirmDialog* {
        button(window.get(), QStringLiteral("Kopiraj ostalim operaterima"))->setFocus();
        press(Qt::Key_Return);
        ZuvConfirmDialog* question = nullptr;
        // The settings dialog is itself a ZuvConfirmDialog, so the question is found by its object
        // name. It counts as shown once the focus is on a button inside it: a key sent earlier
        // would go to the button behind the question.
        const bool shown = QTest::qWaitFor([&] {
            question = window->findChild<ZuvConfirmDialog*>(QStringLiteral("supervisorEmailCopyQuestion"));
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            return question && question->isVisible() && focused && question->isAncestorOf(focused);
        }, 5000);
        return shown ? question : nullptr;
    };
    ZuvConfirmDialog* question = askCopy();
    ASSERT_NE(question, nullptr);
    QStringList texts;
    // Hidden labels are left out, so a text that is present in the question but not shown to the
    // user does not pass.
    for (QLabel* label : question->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Kopiranje email parametara"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Kopirati SMTP host, port, TLS i podrazumevani tekst svim ostalim operaterima?\n\n"
                                              "Email adresa, korisničko ime, lozinka i režim emaila (korisnički/sopstveni/zabranjen) se ne menjaju.")))
        << texts.join(u'|').toStdString();
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(), QStringLiteral("Ne"));
    saveScreenshot(window.get(), "supervisor_email_copy_question");
    // Answering may delete the question or merely hide it. The QPointer turns null in the first
    // case, so the wait below can accept either without touching a dead object.
    QPointer<ZuvConfirmDialog> asked(question);
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked || !asked->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 5000));
    // The "Ne" answered by Enter must leave the server untouched: 05 still has the port read
    // before the question.
    EXPECT_EQ(row(QStringLiteral("nvx_oper"), QStringLiteral("05")).value("email_port").toVariant().toString(),
              before05.value("email_port").toVariant().toString());

    ASSERT_NE(askCopy(), nullptr);
    // The second question is answered with its D key for "Da", so the copy now runs.
    press(Qt::Key_D);
    // The table is polled until 05 has the new port, and then the form until it is idle, so that
    // the fields compared below are read after the whole copy has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(QStringLiteral("nvx_oper"), QStringLiteral("05")).value("email_port").toVariant().toString() == u"2525"; },
                                20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 20000));
    const QJsonObject after05 = row(QStringLiteral("nvx_oper"), QStringLiteral("05"));
    EXPECT_EQ(after05.value("email_host").toString(), QStringLiteral("smtp.operater.example"));
    // Host and port have changed, but the user name and the mode must equal the row read before
    // the copy.
    EXPECT_EQ(after05.value("email_user").toString(), before05.value("email_user").toString());
    EXPECT_EQ(after05.value("email_own").toVariant().toString(), before05.value("email_own").toVariant().toString());
    // Operator 01 itself was not written: its port stays as saved.
    EXPECT_EQ(row(QStringLiteral("nvx_oper"), QStringLiteral("01")).value("email_port").toVariant().toString(), QStringLiteral("465"));

    button(window.get(), QStringLiteral("Zatvori"))->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// Operator 00's typed SMTP settings are not lost to a stray Esc: the form asks first, No keeps
// them and the cursor where it was, Yes leaves without saving; untouched, Esc closes at once.
TEST_F(SupervisorEmailSettingsTest, EscapeAsksBeforeItDropsTypedSettings)
{
    auto window = shownWindow();
    bool closed = false;
    QCoro::Task<void> running = show(window.get(), &closed);
    SupervisorEmailForm* form = loadedForm(window.get());
    ASSERT_NE(form, nullptr);
    // The host an earlier test saved may still be there, so the value to find again at the end is
    // read now.
    const QString stored = row(QStringLiteral("nvx_user"), {}).value("email_host").toString();
    retype(form->field("email_host"), QStringLiteral("smtp.neupisan.example"));
    press(Qt::Key_Escape);
    // Gives an empty string when the focus is not on a push button, so the waits below can poll it
    // while the focus moves.
    const auto focusedText = [] {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return focused ? focused->text() : QString();
    };
    // Waiting for the focus to reach "Ne" proves two things at once: the question is up, and an
    // Enter pressed by mistake keeps the typed text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedText() == QStringLiteral("Ne"); }, 5000));
    bool asked = false;
    for (QLabel* label : window->findChildren<QLabel*>())
        asked = asked || (label->isVisible() && label->text() == QStringLiteral("Odbaciti nezapamćene izmene?"));
    EXPECT_TRUE(asked);
    saveScreenshot(window.get(), "supervisor_email_escape_question");
    press(Qt::Key_Return);
    // The cursor has to return to the very field it left, so that typing can go on where it
    // stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->field("email_host"); }, 5000));
    EXPECT_FALSE(closed);
    EXPECT_EQ(form->field("email_host")->text(), QStringLiteral("smtp.neupisan.example"));

    // "Ne" does not mark the text as accepted: it still differs from the stored settings, so the
    // next Esc has to ask again.
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedText() == QStringLiteral("Ne"); }, 5000));
    button(window.get(), QStringLiteral("Da"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    EXPECT_EQ(row(QStringLiteral("nvx_user"), {}).value("email_host").toString(), stored);

    // Opened again and left as it came, Esc closes without a question.
    closed = false;
    QCoro::Task<void> again = show(window.get(), &closed);
    // A new form reads the stored settings as its baseline. With nothing typed over them there are
    // no unsaved changes, and the Esc below has nothing to ask about.
    ASSERT_NE(loadedForm(window.get()), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// Reached as the supervisor reaches it, "EMail" then "Slanje — SMTP", operator 00's own account
// typed by keys is not dropped by Esc: the question comes, "Ne" keeps every typed value, "Da"
// leaves with nothing written; the group under it stays open.
TEST_F(SupervisorEmailSettingsTest, EscapeOnOperator00sOwnAccountAsksFirst)
{
    auto window = shownWindow(QSize(1366, 768));
    ZuvDesktopSession session;
    session.masterServerUrl = s_central->server.url();
    session.userId = s_central->userId;
    session.operId = QStringLiteral("00");
    session.token = s_central->token00;
    bool groupClosed = false;
    // The lambda takes everything as parameters and captures nothing. Parameters are moved or
    // copied into the coroutine's frame, whereas captures would live in the lambda object, a
    // temporary that is gone at the end of this statement while the coroutine is still waiting.
    QCoro::Task<void> group = [](QWidget* window, ZuvDesktopSession session, bool* closed) -> QCoro::Task<void> {
        co_await showEmailSettingsGroup(window, session);
        *closed = true;
    }(window.get(), session, &groupClosed);
    EmailSettingsGroup* entries = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        entries = window->findChild<EmailSettingsGroup*>();
        return entries && entries->isVisible();
    }, 5000));
    entries->sendingEntry()->setFocus();
    press(Qt::Key_Return);
    SupervisorEmailForm* form = nullptr;
    // The form is built and then loaded after the key press, so the wait asks for all three:
    // found, visible and no longer reading its settings.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        form = window->findChild<SupervisorEmailForm*>();
        return form && form->isVisible() && !form->isBusy();
    }, 20000));
    const QJsonObject before = row(QStringLiteral("nvx_oper"), QStringLiteral("00"));
    // Without this, a failed read would compare two empty rows at the end and prove nothing.
    ASSERT_FALSE(before.isEmpty());

    // The selector by keys down to operator 00, its own account, a host and a port typed.
    form->selector()->setFocus();
    // The number of presses is bounded by the number of entries, so a list without operator 00
    // ends the loop and fails the check below instead of hanging.
    for (int i = 0; i < form->selector()->count() && form->selector()->currentData().toString() != u"oper:00"; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(form->selector()->currentData().toString(), QStringLiteral("oper:00"));
    form->modeButton("own")->setFocus();
    press(Qt::Key_Space);
    ASSERT_FALSE(form->field("email_host")->isReadOnly());
    retype(form->field("email_host"), QStringLiteral("smtp.operater00.example"));
    retype(form->field("email_port"), QStringLiteral("587"));

    const auto focusedText = [] {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return focused ? focused->text() : QString();
    };
    const auto questionShown = [&] {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Odbaciti nezapamćene izmene?"))
                return true;
        return false;
    };
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedText() == QStringLiteral("Ne") && questionShown(); }, 5000));
    saveScreenshot(window.get(), "supervisor_email_operator00_escape_question");
    press(Qt::Key_Return);
    // The keys may come back before the form has its answer: the next Esc waits for both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->field("email_port") && !form->property("zuvAskingToClose").toBool(); },
                                5000));
    // Nothing of the typed state may be reset by the question: both fields, the selected operator
    // and the mode not yet saved are looked at.
    EXPECT_EQ(form->field("email_host")->text(), QStringLiteral("smtp.operater00.example"));
    EXPECT_EQ(form->field("email_port")->text(), QStringLiteral("587"));
    EXPECT_EQ(form->selector()->currentData().toString(), QStringLiteral("oper:00"));
    EXPECT_TRUE(form->modeButton("own")->isChecked());

    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedText() == QStringLiteral("Ne"); }, 5000));
    press(Qt::Key_D);
    QPointer<SupervisorEmailForm> gone(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gone || !gone->isVisible(); }, 5000))
        << "question: " << questionShown() << " focus: " << focusedText().toStdString();
    // The host shows that the typed text was dropped, and email_own that the mode picked with
    // Space was not written either.
    const QJsonObject after = row(QStringLiteral("nvx_oper"), QStringLiteral("00"));
    EXPECT_EQ(after.value("email_host").toString(), before.value("email_host").toString());
    EXPECT_EQ(after.value("email_own").toVariant().toString(), before.value("email_own").toVariant().toString());
    // The Esc that raised the question and the answer to it close the form alone. The group
    // beneath is still open and takes an Esc of its own, the one below.
    EXPECT_FALSE(groupClosed);
    EXPECT_TRUE(entries->isVisible());
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return groupClosed; }, 5000));
}

// The test's answer stands under the fields at the form's foot: on a low window a failure naming
// the server it tried is scrolled to and shown whole, every line of it in the pane's view.
TEST_F(SupervisorEmailSettingsTest, ALongTestFailureAtTheFormsFootIsShownWhole)
{
    // At 420 high the fields and the message under them do not fit together, so the answer can be
    // seen only if the pane scrolls to it.
    auto window = shownWindow(QSize(900, 420));
    bool closed = false;
    QCoro::Task<void> running = show(window.get(), &closed);
    SupervisorEmailForm* form = loadedForm(window.get());
    ASSERT_NE(form, nullptr);
    // The user's own account on a loopback port nobody listens on, without a login.
    for (const char* field : {"email", "email_user", "email_pass"})
        retype(form->field(QString::fromLatin1(field)), QString());
    retype(form->field("email_host"), QStringLiteral("127.0.0.1"));
    retype(form->field("email_port"), QStringLiteral("1"));
    button(window.get(), QStringLiteral("TEST SMTP"))->setFocus();
    press(Qt::Key_Return);
    QLabel* error = form->errorLabel();
    // Not being busy is also true before the test has begun, so the wait asks for a message as
    // well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && !error->text().isEmpty(); }, 30000));
    EXPECT_TRUE(error->text().endsWith(QStringLiteral("(server: 127.0.0.1:1)"))) << error->text().toStdString();
    EXPECT_TRUE(error->wordWrap());
    QScrollArea* pane = paneOf(error);
    ASSERT_TRUE(pane);
    const auto whole = [&] {
        const QRect shown(error->mapTo(pane->viewport(), QPoint(0, 0)), error->size());
        // Lying inside the viewport is not enough, as a layout can squeeze a wrapped label: one
        // that needs 60 for its lines at this width but is 20 high would fit the view and still
        // lose text. heightForWidth gives the height needed.
        return error->isVisible() && error->height() >= error->heightForWidth(error->width()) && pane->viewport()->rect().contains(shown);
    };
    // Layout and scrolling settle in later events, after the text is set, so the state is polled
    // and not read once.
    EXPECT_TRUE(QTest::qWaitFor(whole, 5000)) << error->height() << " of " << error->heightForWidth(error->width());
    // Only the inputs and the messages scroll: the selector stays in view above them.
    EXPECT_TRUE(shownWhole(form->selector())) << "the selector scrolled away with the fields";
    saveScreenshot(window.get(), "supervisor_email_test_failure");

    // The typed account was only tested, not saved: closing asks before it drops it.
    button(window.get(), QStringLiteral("Zatvori"))->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(window.get(), QStringLiteral("Da")) != nullptr; }, 5000));
    button(window.get(), QStringLiteral("Da"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

// At 640 wide an operator's three mode buttons, the line under them and the buttons of the dialog
// are shown whole; the forbidding line is painted red.
TEST_F(SupervisorEmailSettingsTest, AnOperatorsModesStayWholeAt640)
{
    auto window = shownWindow(QSize(640, 480));
    bool closed = false;
    QCoro::Task<void> running = show(window.get(), &closed);
    SupervisorEmailForm* form = loadedForm(window.get());
    ASSERT_NE(form, nullptr);
    const int index = form->selector()->findData(QStringLiteral("oper:01"));
    ASSERT_GE(index, 0);
    form->selector()->setFocus();
    form->selector()->setCurrentIndex(index);
    emit form->selector()->activated(index);
    form->modeButton("disabled")->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->modeLabel()->text() == QStringLiteral("Operater nema pravo slanja emaila."); }, 5000));
    for (const char* mode : {"user", "own", "disabled"}) {
        QPushButton* b = form->modeButton(QString::fromLatin1(mode));
        EXPECT_TRUE(shownWhole(b)) << mode;
        // shownWhole looks at scrolling alone, so the width is compared too: a button narrower
        // than its size hint may have its text cut.
        EXPECT_GE(b->width(), b->sizeHint().width()) << mode << " is cut";
    }
    EXPECT_TRUE(shownWhole(form->modeLabel()));
    // The colour is looked for in the label's painted pixels, which catches a style that is set
    // but does not take effect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return zuv::test::paintedSomewhere(form->modeLabel()->grab().toImage(), form->modeLabel()->rect(), QColor(0xc6, 0x28, 0x28)); }, 5000));
    for (const char* text : {"TEST SMTP", "Kopiraj ostalim operaterima", "Zatvori", "Sačuvaj"}) {
        // These texts need fromUtf8, as the č in "Sačuvaj" is outside Latin-1.
        QPushButton* b = button(window.get(), QString::fromUtf8(text));
        ASSERT_TRUE(b) << text;
        // The row may take a text button's padding; its label and icon stay whole.
        const int label = b->fontMetrics().horizontalAdvance(b->text()) + (b->icon().isNull() ? 0 : b->iconSize().width());
        EXPECT_GE(b->width(), label) << text << " is cut";
        EXPECT_TRUE(shownWhole(b)) << text;
    }
    saveScreenshot(window.get(), "supervisor_email_operator_640");
    form->modeButton("user")->click(); // nothing typed stays to be asked about
    button(window.get(), QStringLiteral("Zatvori"))->setFocus();
    press(Qt::Key_Return);
    // Whether the form counts as changed here depends on what is stored for operator 01, so both
    // ends are accepted: it closes at once, or it asks and is answered with "Da".
    if (QTest::qWaitFor([&] { return closed || button(window.get(), QStringLiteral("Da")) != nullptr; }, 5000) && !closed)
        button(window.get(), QStringLiteral("Da"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

} // namespace
