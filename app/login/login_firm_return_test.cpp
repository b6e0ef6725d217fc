// The login screen's firm choice and firm return: years, failures, retries and logouts; and the
// firm list's own rules.

#include "app/login/login_screen_test_fixture.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/widgets/zuv_button_style.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

using namespace zuv;
using zuv::login_test::LoginScreenTest;
using zuv::login_test::quietLoginServices;

namespace {

// Polls the window for up to 20 seconds for a visible firm choice other than `previous`. A
// reopened choice is a new dialog, so a caller that has just used one passes it here and cannot be
// handed the old one again. A `previous` that has already been deleted reads as null and excludes
// nothing. On a timeout the failure is recorded with the screen's error text and null is returned,
// so callers check the result before using it.
FirmChoiceDialog* openChoice(LoginScreen& screen, QPointer<FirmChoiceDialog> previous = {})
{
    FirmChoiceDialog* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        found = nullptr;
        for (FirmChoiceDialog* d : screen.window()->findChildren<FirmChoiceDialog*>())
            if (d != previous && d->isVisible())
                found = d;
        return found != nullptr;
    }, 20000)) << screen.errorText().toStdString();
    return found;
}

// Finds a visible dialog by a label whose whole text equals `title`, as the dialogs share one
// class. It waits like `openChoice` and returns null after a recorded failure. The screen's error
// text goes into the message because a login that ended early leaves its reason there.
ZuvConfirmDialog* openQuestion(LoginScreen& screen, const QString& title)
{
    ZuvConfirmDialog* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        found = nullptr;
        for (ZuvConfirmDialog* d : screen.window()->findChildren<ZuvConfirmDialog*>())
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text() == title && d->isVisible())
                    found = d;
        return found != nullptr;
    }, 20000)) << title.toStdString() << " / " << screen.errorText().toStdString();
    return found;
}

// Collects hidden labels as well as visible ones, so a caller that cares whether a text is on show
// checks the dialog's visibility itself. `contains` on the result compares whole labels; joined
// with '|' it can be searched for a part of a label.
QStringList labelTexts(QWidget* within)
{
    QStringList texts;
    for (QLabel* l : within->findChildren<QLabel*>())
        texts.append(l->text());
    return texts;
}

// Clicks the first button whose caption matches exactly.
void pressText(QWidget* within, const QString& text)
{
    for (QPushButton* b : within->findChildren<QPushButton*>())
        if (b->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            // Leaves at once, because the click may close the dialog and delete its buttons, and
            // the pointers still left in the list must not be read after that.
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// The combination that leads to the question about a new year: a local server with a year
// database, no years in it, and an operator who may create one. With `can_create_year` false the
// same reply ends in the plain failure message instead.
const QByteArray kLocalFirmWithoutYears = R"({"ok":true,"local_server":true,"has_year_database":true,"years":[],"can_create_year":true})";

// Runs the same firm through three rounds: the server refuses the new year, the user declines it,
// and the year is created. Each round reads the year info once before asking, which uses up the
// three prepared replies. The third round then creates the year and reads again, and that fourth
// reading is the one that lists it.
TEST_F(LoginScreenTest, LocalServerOffersTheCurrentYearWhenTheFirmHasNone)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    std::optional<AppSession> opened;
    QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool) { opened = s; });
    // Three readings of the year info say "no year yet"; the fourth is the server's own.
    server::test::setFault(m_server.url(), "GET", "/firm/database-info", 200, kLocalFirmWithoutYears, "application/json", 0, 3);
    // This refusal has to be spent by the first round. The second round never sends the request,
    // and the third needs the server's own answer to get its year.
    server::test::setFault(m_server.url(), "POST", "/admin/firm-databases/create", 500, R"({"detail":"Disk je pun."})");
    loginToChoice(screen);
    QPointer<FirmChoiceDialog> choice = openChoice(screen);
    ASSERT_TRUE(choice);
    // The year offered is the current calendar year, so the expected question is built from the
    // clock rather than from a fixed number.
    const QString year = QString::number(QDate::currentDate().year());
    const QString question = "Lokalna baza firme nije otvorena. Da li želite da otvorite poslovnu godinu " + year + "?";

    // The server refuses the new year: the failure dialog, then the choice again.
    choice->list()->itemClicked(choice->list()->item(0));
    ZuvConfirmDialog* ask = openQuestion(screen, "Otvaranje poslovne godine");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(labelTexts(ask).contains(question)) << labelTexts(ask).join('|').toStdString();
    test::saveScreenshot(screen.window(), "login_year_creation");
    pressText(ask, "Otvori godinu");
    ZuvConfirmDialog* failed = openQuestion(screen, "Firma nije otvorena");
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(labelTexts(failed).contains(
        "Otvaranje izabrane firme nije uspelo.\nPrijava je sačuvana. Izaberite drugu firmu ili pokušajte ponovo."));
    pressText(failed, "U redu");

    // "Odustani" goes back to the choice without any message.
    choice = openChoice(screen, choice);
    // The choice that was just used is passed as `previous`, so this is the dialog opened after
    // the failure message and not the one closed by the click on the firm.
    ASSERT_TRUE(choice);
    // Emits the list's signal directly, which chooses the firm without depending on where the tile
    // is drawn or whether it is scrolled into view.
    choice->list()->itemClicked(choice->list()->item(0));
    ask = openQuestion(screen, "Otvaranje poslovne godine");
    ASSERT_NE(ask, nullptr);
    pressText(ask, "Odustani");
    choice = openChoice(screen, choice);
    ASSERT_TRUE(choice);
    // Looked at only once the next choice is up, since a failure is explained over the choice that
    // follows. Declining the year counts as going back, not as a firm that failed to open.
    for (ZuvConfirmDialog* d : screen.window()->findChildren<ZuvConfirmDialog*>())
        EXPECT_FALSE(d->isVisible() && labelTexts(d).contains("Firma nije otvorena"));

    // "Otvori godinu" opens it on the server, reads the years again and opens the firm.
    choice->list()->itemClicked(choice->list()->item(0));
    ask = openQuestion(screen, "Otvaranje poslovne godine");
    ASSERT_NE(ask, nullptr);
    pressText(ask, "Otvori godinu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 20000)) << screen.errorText().toStdString();
    // The year can only come from the reading made after the creation, because the three readings
    // before it returned an empty list.
    EXPECT_TRUE(opened->availableYears.contains(year));
    EXPECT_TRUE(opened->hasYearDatabase);
}

// The special sentence appears only when the reply's `detail` equals it exactly and no other
// `reason` comes with it. Every other refusal here gets the general sentence. All the cases run on
// one screen, which also shows that the login survives repeated failures.
TEST_F(LoginScreenTest, FailedFirmOpeningSaysWhetherTheLocalServerHasNotPreparedIt)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    loginToChoice(screen);
    QPointer<FirmChoiceDialog> choice = openChoice(screen);
    ASSERT_TRUE(choice);
    const struct
    {
        int status;
        QByteArray body;
        // The first line of the expected message; the second line, about the saved login, is the
        // same for each case.
        QString lead;
    } cases[] = {
        {409, R"({"detail":"Firma nije pripremljena na lokalnom serveru."})", "Firma nije pripremljena na lokalnom serveru."},
        // Only the reply's JSON detail counts: a body that does not read as JSON says nothing.
        {409, R"({"detail":"Firma nije pripremljena na lokalnom serveru.")", "Otvaranje izabrane firme nije uspelo."},
        {500, R"({"detail":"Nešto drugo."})", "Otvaranje izabrane firme nije uspelo."},
        // A detail that merely holds the sentence is another refusal.
        {409, R"({"detail":"Greška: Firma nije pripremljena na lokalnom serveru. Pozovite podršku."})",
         "Otvaranje izabrane firme nije uspelo."},
        // So is a refusal whose own reason names something else.
        {409, R"({"detail":"Firma nije pripremljena na lokalnom serveru.","reason":"no_business_year"})",
         "Otvaranje izabrane firme nije uspelo."},
        // A local server without a year that this operator may not open.
        {200, R"({"ok":true,"local_server":true,"has_year_database":true,"years":[],"can_create_year":false})",
         "Otvaranje izabrane firme nije uspelo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // Set before the click, because choosing the firm is what sends this request. Each round
        // puts its own reply in place for the one reading it causes.
        server::test::setFault(m_server.url(), "GET", "/firm/database-info", c.status, c.body);
        choice->list()->itemClicked(choice->list()->item(0));
        ZuvConfirmDialog* failed = openQuestion(screen, "Firma nije otvorena");
        ASSERT_NE(failed, nullptr);
        // The lead and the saved-login sentence stand in one label with a line break between them,
        // and `contains` on a string list matches whole entries. An extra word in the label would
        // therefore fail the check.
        EXPECT_TRUE(labelTexts(failed).contains(c.lead + "\nPrijava je sačuvana. Izaberite drugu firmu ili pokušajte ponovo."))
            << labelTexts(failed).join('|').toStdString();
        pressText(failed, "U redu");
        // Each failure ends in a new choice dialog, so the pointer has to move on before the next
        // round clicks in it.
        choice = openChoice(screen, choice);
        ASSERT_TRUE(choice);
    }
}

// Separates a token the server rejects, which needs a new login, from a server that is merely
// failing, where the same token is worth another try. The first group shows the login form and the
// second the retry, never both.
TEST_F(LoginScreenTest, FirmReturnShowsTheLoginFormOnlyWhenTheCentralServerNoLongerTakesTheToken)
{
    ASSERT_TRUE(m_server.isRunning());
    // The reply's status decides, never its wording: a refusal whose text merely reads "HTTP 401:"
    // keeps the retry.
    const struct
    {
        // An empty token stands for a fresh, valid login made in the loop; the one given here is
        // sent as it is and refused by the server itself.
        QString token;
        // Zero leaves the server's own answer to the firm list in place.
        int faultStatus;
        // A JSON body supplies its `detail` as the error text; the plain text in the 503 case is
        // shown as it came.
        QByteArray faultBody;
        bool loginForm;
        QString error;
    } cases[] = {
        {"istekli-token", 0, {}, true, "Token prijave nije važeći."},
        {QString(), 401, R"({"detail":"Prijava je istekla."})", true, "Prijava je istekla."},
        {QString(), 500, R"({"detail":"Centrala je zauzeta."})", false, "Centrala je zauzeta."},
        {QString(), 502, R"({"detail":"HTTP 401: centrala nije odgovorila."})", false, "HTTP 401: centrala nije odgovorila."},
        {QString(), 503, "HTTP 401: prijava", false, "HTTP 401: prijava"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        const AppSession previous = previousSession(c.token.isEmpty() ? server::test::login(m_server) : c.token);
        if (c.faultStatus)
            server::test::setFault(m_server.url(), "GET", "/user/firms", c.faultStatus, c.faultBody);
        LoginScreen screen(quietLoginServices(), previous);
        screen.resize(820, 760);
        screen.show();
        // All three conditions are needed: the error alone could be read while the screen is still
        // settling which of its controls to show.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.initialDataLoaded() && !screen.busy() && !screen.errorText().isEmpty(); }, 20000));
        EXPECT_EQ(screen.errorText(), c.error);
        EXPECT_EQ(field<QPushButton>(screen, "loginButton")->isVisible(), c.loginForm);
        QPushButton* retry = nullptr;
        // The login button takes this same caption after a cancelled login, so a hidden button
        // that carries the text must not be counted as the retry.
        for (QPushButton* b : screen.findChildren<QPushButton*>())
            if (b->text() == QString("Pokušaj ponovo") && b->isVisible())
                retry = b;
        // A tie between the two controls: with a 401 the retry must be absent, and with 500, 502
        // or 503 it must be there.
        EXPECT_EQ(retry != nullptr, !c.loginForm);
    }
}


// The login reply is held back for two seconds and would be a successful one. If anything of the
// cancelled request were still handled, it would show as a changed message, an error or an open
// firm choice.
TEST_F(LoginScreenTest, CancellingDuringTheLoginRequestShowsNoErrorAndOffersARetry)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    screen.show();
    enrol(screen);
    server::test::setFault(m_server.url(), "POST", "/login", 200, R"({"ok":true,"token":"t","user_id":"10001","oper_id":"00"})",
                           "application/json", 2000);
    typeLogin(screen, m_server.demoPassword());
    // This message marks the stage at which the login request is under way; a click before it
    // would cancel something else or nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.message() == QString("Provera prijave"); }, 10000)) << screen.message().toStdString();
    QPushButton* cancel = nullptr;
    for (QPushButton* b : screen.findChildren<QPushButton*>())
        if (b->text() == QString("Prekini prijavu"))
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Read straight after the click, without a wait: the cancel has to settle the screen at once
    // and not when the pending request ends.
    EXPECT_EQ(screen.message(), QString("Prijava je prekinuta."));
    EXPECT_TRUE(screen.errorText().isEmpty());
    EXPECT_FALSE(screen.busy());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(field<QPushButton>(screen, "loginButton")->text(), QString("Pokušaj ponovo"));
    // The late reply of the aborted request changes nothing.
    QTest::qWait(2500); // a fixed time on purpose: past the reply's delay, nothing changes within it
    EXPECT_EQ(screen.message(), QString("Prijava je prekinuta."));
    EXPECT_TRUE(screen.errorText().isEmpty());
    // The delayed reply carries a token, so going on with it would lead towards a firm choice.
    EXPECT_EQ(screen.window()->findChild<FirmChoiceDialog*>(), nullptr);
}

// The letters come with the login reply when it has them, and the operator table is only the
// second source. Both rounds make the table fail: the first must not notice it, and the second
// must end with the table's own error.
TEST_F(LoginScreenTest, OperatorTableIsReadOnlyWhenTheReplyCarriesNoLetters)
{
    ASSERT_TRUE(m_server.isRunning());
    // The order matters: the round with letters enrols the device, and the second screen starts
    // with that registration already stored.
    for (const bool letters : {true, false}) {
        SCOPED_TRACE(letters);
        LoginScreen screen(quietLoginServices());
        screen.resize(820, 760);
        screen.show();
        if (letters)
            enrol(screen);
        else
            waitIdle(screen); // enrolled by the first round
        // The operator table cannot be read: only a login that needs it fails.
        server::test::setFault(m_server.url(), "GET", "/admin/table/list", 500, R"({"detail":"Tabela operatera nije dostupna."})");
        // The `apl` here is a digit between blanks. Normalizing drops digits and blanks, as "
        // RRfx9 e" becoming "Rfxe" shows, so " 9 " leaves no letters and the table has to be read.
        if (!letters)
            server::test::setFault(m_server.url(), "POST", "/login", 200,
                                   R"({"ok":true,"token":"t","user_id":"10001","oper_id":"00","apl":" 9 "})");
        typeLogin(screen, m_server.demoPassword());
        if (letters) {
            EXPECT_NE(openChoice(screen), nullptr);
            // The first round does not need the table, so its prepared failure may still be
            // waiting; it is removed before the next round starts with a new screen.
            server::test::clearFaults(m_server.url());
        } else {
            waitIdle(screen);
            EXPECT_EQ(screen.errorText(), QString("Tabela operatera nije dostupna."));
        }
    }
}

// The box decides what is stored when a firm is chosen, and what is stored decides how the next
// login screen opens. The unticked round comes first, because it also enrols the device for the
// second.
TEST_F(LoginScreenTest, UserNameIsRememberedOnlyWhileTheBoxIsTickedWhenAFirmIsChosen)
{
    ASSERT_TRUE(m_server.isRunning());
    for (const bool remember : {false, true}) {
        SCOPED_TRACE(remember);
        {
            LoginScreen screen(quietLoginServices());
            std::optional<AppSession> opened;
            QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool) { opened = s; });
            screen.resize(820, 760);
            screen.show();
            if (!remember)
                enrol(screen);
            else
                waitIdle(screen);
            // Set explicitly in both rounds, so the result does not rest on how the box starts
            // out.
            screen.findChild<QCheckBox*>()->setChecked(remember);
            typeLogin(screen, m_server.demoPassword());
            FirmChoiceDialog* choice = openChoice(screen);
            ASSERT_NE(choice, nullptr);
            // The settings are checked only after a firm has been chosen and the session opened,
            // not after the password alone was accepted.
            choice->list()->itemClicked(choice->list()->item(0));
            ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 20000)) << screen.errorText().toStdString();
        }
        // Both settings carry the device's registration id in their key, so the name is remembered
        // for each registration separately.
        const QString id = ZuvDeviceRegistrations::store().activeId();
        EXPECT_EQ(QSettings().value("login_remember_user_name_" + id).toBool(), remember);
        // Checks that the key itself is missing, not merely empty: with the box unticked no user
        // name may stay in the settings.
        EXPECT_EQ(QSettings().contains("login_user_name_" + id), remember);
        // The next opening: the name and the focus follow the choice made.
        LoginScreen next(quietLoginServices());
        next.show();
        // `hasFocus` is true only for a widget in the active window, so without this the focus
        // check below could fail on a correctly placed cursor.
        QApplication::setActiveWindow(&next);
        waitIdle(next);
        QLineEdit* userName = field<QLineEdit>(next, "userName");
        EXPECT_EQ(userName->text(), remember ? test::ZuvServerProcess::demoUserName() : QString());
        // With the name filled in, only the password is left to type; otherwise the cursor starts
        // in the name.
        QLineEdit* expectedFocus = remember ? field<QLineEdit>(next, "password") : userName;
        EXPECT_TRUE(QTest::qWaitFor([&] { return expectedFocus->hasFocus(); }, 15000));
    }
}

// In an ordinary login a closed choice ends the attempt and leaves the screen in its login mode.
// The firm return, which already has a token, treats the same step differently: it offers a retry.
TEST_F(LoginScreenTest, FirmChoiceClosedWithoutAChoiceEndsTheLoginWithItsText)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    loginToChoice(screen);
    FirmChoiceDialog* choice = openChoice(screen);
    ASSERT_NE(choice, nullptr);
    // Ends the dialog's surface without a firm having been clicked, which is how a closed choice
    // reaches the waiting login.
    ZuvDialogSurface::of(choice)->finish();
    waitIdle(screen);
    EXPECT_EQ(screen.errorText(), QString("Nije izabrana firma."));
    EXPECT_EQ(screen.mode(), LoginScreen::Mode::Login);
}

TEST_F(LoginScreenTest, FirmReturnClosedWithoutAChoiceOffersARetry)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices(), previousSession(server::test::login(m_server)));
    screen.resize(820, 760);
    screen.show();
    QPointer<FirmChoiceDialog> choice = openChoice(screen);
    ASSERT_TRUE(choice);
    EXPECT_EQ(screen.message(), QString("Izaberite firmu za rad."));
    ZuvDialogSurface::of(choice)->finish();
    // Closing the dialog only wakes the flow that waits for it, so the texts are read after that
    // flow has run to its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.busy() && !screen.errorText().isEmpty(); }, 10000));
    EXPECT_EQ(screen.errorText(), QString("Izbor firme je prekinut. Pokušajte ponovo."));
    EXPECT_EQ(screen.message(), QString("Izbor firme je otkazan. Možete se ponovo prijaviti."));
    QPushButton* retry = nullptr;
    for (QPushButton* b : screen.findChildren<QPushButton*>())
        if (b->text() == QString("Pokušaj ponovo") && b->isVisible())
            retry = b;
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    // The closed dialog is excluded, so only a choice opened by the retry satisfies this. It also
    // shows that the token was kept, as nothing was typed in again.
    EXPECT_NE(openChoice(screen, choice), nullptr);
}

// The server goes away while the firm choice is open: the chosen firm does not open and the message
// names the server; the wait that follows ends with the error, a retry and the logout, and the retry
// brings the choice back once the server is up again.
TEST_F(LoginScreenTest, FirmReturnWithTheServerDownEndsWithARetryThatWorksOnceItIsBack)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices(), previousSession(server::test::login(m_server)));
    screen.resize(820, 760);
    screen.show();
    QPointer<FirmChoiceDialog> choice = openChoice(screen);
    ASSERT_TRUE(choice);
    EXPECT_FALSE(field<QWidget>(screen, "firmReturnProgress")->isVisible()) << "the list has loaded: nothing waits under the choice";
    // Stopped only after the list is up, so the first request to fail is the one made for the
    // chosen firm, not the reading of the list.
    m_server.stop();
    choice->list()->itemClicked(choice->list()->item(0));
    ZuvConfirmDialog* failed = openQuestion(screen, "Firma nije otvorena");
    ASSERT_NE(failed, nullptr);
    const QString local = "Proverite da li je lokalni server pokrenut i da li postoji mrežna veza.";
    // Joined so that parts of a label can be searched for. The two sentences are checked apart,
    // which allows further text about the server between them.
    const QString text = labelTexts(failed).join('|');
    EXPECT_TRUE(text.contains("Otvaranje izabrane firme nije uspelo.\nServer nije dostupan. " + local)) << text.toStdString();
    EXPECT_TRUE(text.contains("Prijava je sačuvana. Izaberite drugu firmu ili pokušajte ponovo.")) << text.toStdString();
    pressText(failed, "U redu");

    // Dismissing the message makes the screen ask for the firms again. With the server still down
    // that reading fails too, and the wait ends in an error with its own buttons.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.busy() && !screen.errorText().isEmpty(); }, 20000));
    auto* shown = field<QLabel>(screen, "firmReturnText");
    auto* retry = field<QPushButton>(screen, "firmReturnRetry");
    ASSERT_TRUE(shown && retry);
    EXPECT_TRUE(shown->text().startsWith("Server nije dostupan. " + local)) << shown->text().toStdString();
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(field<QPushButton>(screen, "firmReturnLogout")->isVisible());
    EXPECT_TRUE(retry->hasFocus());
    EXPECT_FALSE(field<QWidget>(screen, "firmReturnProgress")->isVisible()) << "the wait has ended";
    auto* heading = field<QLabel>(screen, "firmReturnHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QString("Izbor firme"));
    // Compared as a ratio, so the check holds for whatever font size the application runs with.
    // The heading is 24/14, about 1.71 times the base: a base of 10.5 points gives 18.
    EXPECT_NEAR(heading->font().pointSizeF() / QApplication::font().pointSizeF(), 24.0 / 14.0, 0.01);
    // One column in the middle of the window, its heading centred over the error, the retry
    // filled in the primary colour.
    auto* column = field<QWidget>(screen, "firmReturnColumn");
    ASSERT_NE(column, nullptr);
    EXPECT_LE(column->width(), 430);
    // Mapped to the window, because the column's own position is relative to its parent and says
    // nothing about the middle of the window.
    const QRect placed(column->mapTo(screen.window(), QPoint(0, 0)), column->size());
    // The two pixels allow for whole-number rounding. In a window 820 wide, a column of 430
    // starting at 195 ends at 624, so its centre comes out as 409 against 410.
    EXPECT_LE(std::abs(placed.center().x() - screen.window()->width() / 2), 2) << placed.x() << "+" << placed.width();
    EXPECT_TRUE(heading->alignment() & Qt::AlignHCenter);
    // The colour is taken from the painted button, 4 px below its top edge and so clear of the
    // caption, which shows what the user sees and not just what the style was asked for.
    const QImage painted = retry->grab().toImage();
    EXPECT_EQ(painted.pixelColor(retry->width() / 2, 4), zuvButtonPrimaryColor()) << painted.pixelColor(retry->width() / 2, 4).name().toStdString();
    test::saveScreenshot(screen.window(), "firm_return_server_down");
    // At 640 px the column is still in the middle and its texts whole.
    screen.resize(640, 760);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect at(column->mapTo(screen.window(), QPoint(0, 0)), column->size());
        // Waits for both the new width and the new layout: the resize is applied first and the
        // column is moved by a later layout pass, so one alone could be true too early.
        return screen.window()->width() == 640 && std::abs(at.center().x() - 320) <= 2;
    }, 20000));
    EXPECT_EQ(test::clippedTexts(screen.window()), QStringList());
    test::saveScreenshot(screen.window(), "firm_return_server_down_640");

    // The server has to be up again before the key press, since the retry sends its request
    // straight away.
    ASSERT_TRUE(m_server.restart()) << m_server.error().toStdString();
    QTest::keyClick(retry, Qt::Key_Space);
    EXPECT_NE(openChoice(screen, choice), nullptr);
    EXPECT_FALSE(retry->isVisible());
}

// The display settings are saved from the tools over the firm choice: the window takes the main
// size for them and the login size after. Back at the choice, its list loaded, the page under it
// no longer shows "Učitavanje firmi…" nor its running mark.
TEST_F(LoginScreenTest, FirmReturnShowsTheLoadingMarkOnlyWhileTheFirmsLoad)
{
    ASSERT_TRUE(m_server.isRunning());
    std::function<QCoro::Task<>()> before;
    std::function<QCoro::Task<>()> after;
    LoginServices services = quietLoginServices();
    // Stands in for the tools and keeps the two steps the screen hands over: the one to run before
    // the settings are saved and the one after. The returned action does nothing, because the
    // steps are run by hand below. The captured variables are declared before the screen and so
    // outlive it.
    services.firmChoiceTools = [&](std::function<QCoro::Task<>()> b, std::function<QCoro::Task<>()> a) {
        before = std::move(b);
        after = std::move(a);
        return std::function<void()>([] {});
    };
    LoginScreen screen(services, previousSession(server::test::login(m_server)));
    screen.resize(820, 760);
    screen.show();
    auto* mark = field<QWidget>(screen, "firmReturnProgress");
    auto* text = field<QLabel>(screen, "firmReturnText");
    ASSERT_TRUE(mark && text);
    QPointer<FirmChoiceDialog> choice = openChoice(screen);
    ASSERT_TRUE(choice);
    // Both steps must have been handed over by the time the choice is visible; calling an empty
    // one would throw.
    ASSERT_TRUE(before && after);
    // Run to the end before the second step starts, in the order the tools use: first the main
    // size, then back to the login size.
    QCoro::Task<> growing = before();
    ZUV_WAIT(std::move(growing));
    QCoro::Task<> shrinking = after();
    ZUV_WAIT(std::move(shrinking));
    // The same choice has to be there afterwards with its list filled. The pointer is tested on
    // each poll because the dialog may be deleted while events are processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return choice && choice->isVisible() && choice->list()->count() > 0; }, 20000));
    EXPECT_FALSE(mark->isVisible()) << "the mark runs only while the firms load";
    EXPECT_NE(text->text(), QString("Učitavanje firmi…"));
    EXPECT_FALSE(field<QPushButton>(screen, "firmReturnRetry")->isVisible()) << "no failure to retry";
}

// The previous session worked in 2025. With a year database the server's years decide and 2026
// opens; without one the list is ignored and the earlier year stays.
TEST_F(LoginScreenTest, FirmReturnOpensTheServersYearOnlyWhenTheFirmHasAYearDatabase)
{
    ASSERT_TRUE(m_server.isRunning());
    const struct
    {
        QByteArray info; // empty: the server's own answer (2025 and 2026, with a year database)
        QString year;
    } cases[] = {
        {{}, "2026"},
        {R"({"ok":true,"years":["2024"],"has_year_database":false})", "2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year.toStdString());
        AppSession previous = previousSession(server::test::login(m_server));
        // Chosen to tell the two sources apart: 2026 in the first case cannot come from the old
        // session, and 2025 in the second is not in the reply, which names only 2024.
        previous.posGod = "2025";
        if (!c.info.isEmpty())
            server::test::setFault(m_server.url(), "GET", "/firm/database-info", 200, c.info);
        LoginScreen screen(quietLoginServices(), previous);
        screen.resize(820, 760);
        screen.show();
        std::optional<AppSession> opened;
        QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool) { opened = s; });
        FirmChoiceDialog* choice = openChoice(screen);
        ASSERT_NE(choice, nullptr);
        choice->list()->itemClicked(choice->list()->item(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 20000)) << screen.errorText().toStdString();
        EXPECT_EQ(opened->posGod, c.year);
    }
}

// A token made of blanks counts as no token. The screen must ask for a new login without opening a
// choice that it could not fill.
TEST_F(LoginScreenTest, FirmReturnWithoutATokenAsksForANewLogin)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices(), previousSession("  "));
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.initialDataLoaded() && !screen.message().isEmpty(); }, 10000));
    EXPECT_EQ(screen.message(), QString("Sesija nije dostupna. Prijavite se ponovo."));
    EXPECT_FALSE(screen.busy());
    EXPECT_EQ(screen.window()->findChild<FirmChoiceDialog*>(), nullptr);
    // At least one way to go on has to be offered; which of the two buttons it is stays open.
    // `isHidden` asks about the button's own state, whether or not its parents are on show.
    EXPECT_FALSE(field<QPushButton>(screen, "loginButton")->isHidden() && field<QPushButton>(screen, "requestCode")->isHidden());
}


// The first click disables the button while it is being handled, and `click` on a disabled button
// does nothing, so the second press cannot start another logout.
TEST_F(LoginScreenTest, LogoutFromTheFirmChoicePressedTwiceLogsOutOnce)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    int logouts = 0;
    QObject::connect(&screen, &LoginScreen::logoutCompleted, [&] { ++logouts; });
    loginToChoice(screen);
    FirmChoiceDialog* choice = openChoice(screen);
    ASSERT_NE(choice, nullptr);
    QPushButton* logout = nullptr;
    for (QPushButton* b : choice->findChildren<QPushButton*>())
        if (b->text() == QString("Odjava"))
            logout = b;
    ASSERT_NE(logout, nullptr);
    logout->click();
    EXPECT_FALSE(logout->isEnabled());
    logout->click();
    // Waits for the first logout before the short pause, so that the pause covers the time in
    // which a second one would arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logouts > 0; }, 20000));
    QTest::qWait(200); // a fixed time on purpose: no second logout goes within it
    EXPECT_EQ(logouts, 1);
    EXPECT_TRUE(screen.errorText().isEmpty()) << screen.errorText().toStdString();
}


// The screen is destroyed while its login waits for a reply that is 1.5 seconds away. That reply
// is a successful one, so a flow that outlived the screen would carry on with a token.
TEST_F(LoginScreenTest, ClosingTheScreenDuringTheLoginRequestCancelsIt)
{
    ASSERT_TRUE(m_server.isRunning());
    auto screen = std::make_unique<LoginScreen>(quietLoginServices());
    screen->show();
    enrol(*screen);
    server::test::setFault(m_server.url(), "POST", "/login", 200, R"({"ok":true,"token":"t","user_id":"10001","oper_id":"00"})",
                           "application/json", 1500);
    typeLogin(*screen, m_server.demoPassword());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->message() == QString("Provera prijave"); }, 10000));
    // Held by a pointer so that it can be destroyed here, in the middle of the request, instead of
    // at the end of the test.
    screen.reset();
    // Nothing of the aborted login is left to run against the gone screen.
    QTest::qWait(2000); // a fixed time on purpose: past the login's delayed reply
    EXPECT_FALSE(AppSessionLifecycle::activeSession().has_value());
}


TEST(FirmList, RepliesAndEntriesAsTheServerSendsThem)
{
    // Of the four entries only the first is kept. An entry without an id, one whose id is blank
    // and one that is not an object are dropped without failing the rest. The numeric id 123 is
    // read as the text "123", and `naziv` serves as the name.
    const QList<UserFirm> bare = parseFirmList(R"([{"firm_id":123,"naziv":"A"},{"name":"bez oznake"},{"firm_id":"  "},7])");
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare[0].firmId, QString("123"));
    EXPECT_EQ(bare[0].displayName(), QString("A"));
    const struct
    {
        QByteArray body;
        QString failure;
    } refused[] = {
        {R"({"ok":false})", "Neuspešno učitavanje firmi."},
        {R"({"ok":false,"message":"Nalog je zaključan."})", "Nalog je zaključan."},
        {R"({"ok":true,"rows":[]})", "Server nije vratio listu firmi. Očekujem polje firms ili data."},
    };
    for (const auto& c : refused) {
        // A refused reply has to throw; reaching the line after the call is itself the failure.
        // The server's own message is preferred, and the general text is used when it sends none.
        try {
            parseFirmList(c.body);
            ADD_FAILURE() << c.body.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.failure);
        }
    }
    // The list may also come under `data`, and the field name in capitals is accepted. The id
    // stays text, so its leading zeros are kept.
    EXPECT_EQ(parseFirmList(R"({"data":[{"FIRM_ID":"00007"}]})").first().firmId, QString("00007"));
}

// Covers the spellings the server's values come in. Letter case and surrounding blanks do not
// matter for the flag, and "0", "N", "ne" or no value at all mean that the entry is not read-only.
TEST(FirmList, ReadOnlyLettersAndInitialYear)
{
    const struct
    {
        QJsonValue value;
        bool readOnly;
    } flags[] = {{"DA", true}, {" yes ", true}, {1, true}, {true, true}, {"N", false}, {"0", false}, {"ne", false}, {QJsonValue(), false}};
    for (const auto& f : flags) {
        QJsonObject json{{"firm_id", "1"}};
        // The null value stands for a field that is not in the entry at all, so it is left out
        // instead of being sent as a JSON null.
        if (!f.value.isNull())
            json.insert("readonly", f.value);
        EXPECT_EQ(UserFirm::fromJson(json).readOnly, f.readOnly) << QJsonDocument(json).toJson().toStdString();
    }
    // Blanks and digits are dropped and the doubled R is kept once, which gives "Rfxe". The case
    // of the letters is left as it is, as the next check shows with "rf".
    EXPECT_EQ(normalizeOperApl(" RRfx9 e"), QString("Rfxe"));
    EXPECT_EQ(normalizeOperApl("rf"), QString("rf"));
    EXPECT_EQ(normalizeOperApl(""), QString());
    // The wanted year is taken when the list has it. Otherwise a year from the list is used, 2023
    // for 2022 and 2030 for 2025, so a year without a database is never returned; an empty list
    // gives an empty text.
    EXPECT_EQ(initialBusinessYear({"2023", "2025", "2026"}, 2025), QString("2025"));
    EXPECT_EQ(initialBusinessYear({"2023", "2025", "2026"}, 2022), QString("2023"));
    EXPECT_EQ(initialBusinessYear({"2030"}, 2025), QString("2030"));
    EXPECT_EQ(initialBusinessYear({}, 2025), QString());
}

TEST(FirmList, RouteAddressComesBeforeTheEntrysOwn)
{
    const UserFirm routed = UserFirm::fromJson(QJsonObject{
        {"firm_id", "00042"}, {"url", "https://stari.example"}, {"server_route", QJsonObject{{"effective_url", "https://novi.example"}}}});
    // The key is a compact JSON array of the server address and the firm id, so the same id on two
    // servers gives two different keys. The address is the route's, even though the entry has a
    // `url` of its own.
    EXPECT_EQ(routed.choiceKey("https://centrala.example"), QString(R"(["https://novi.example","00042"])"));
    const UserFirm plain = UserFirm::fromJson(QJsonObject{{"firm_id", "00043"}});
    // Chosen elsewhere: only the chosen entry is confirmed at its work server.
    const UserFirm chosen = UserFirm::fromJson(QJsonObject{{"firm_id", "00099"}});
    const QList<AppFirmAccess> access = firmAccessList({routed, plain}, chosen, {}, "https://centrala.example");
    // The chosen firm is not one of the two listed, and it is not added to the result.
    ASSERT_EQ(access.size(), 2);
    EXPECT_EQ(access[0].url, QString("https://novi.example"));
}

// The user is 10001, the owner of the first firm and not of the second, which is what makes the
// two tiles differ in their owner line.
TEST(FirmChoice, SearchOwnerLineAndEmptyList)
{
    QList<UserFirm> firms = {
        UserFirm::fromJson(QJsonObject{{"firm_id", "00001"}, {"name", "Prva"}, {"adresa", "Ulica abc 1"}, {"owner_id", "10001"}}),
        UserFirm::fromJson(QJsonObject{{"firm_id", "00002"}, {"name", "Druga"}, {"external_access", true},
                                       {"effective_oper_id", "07"}}),
    };
    // The list is passed by address and declared before the dialog, so it is still there for as
    // long as the dialog can read it.
    FirmChoiceDialog dialog(&firms, "https://centrala.example", "10001", {}, nullptr);
    dialog.show();
    ASSERT_EQ(dialog.list()->count(), 2);
    // The user's own firm has no owner line; a firm of external access with no owner says so.
    EXPECT_EQ(dialog.list()->item(0)->text(), QString("Prva\nFirma: 00001 | APL: "));
    EXPECT_EQ(dialog.list()->item(1)->text(),
              QString("Druga\nFirma: 00002 | APL:  | Eksterni pristup · 07\nVlasnik: nije definisan"));
    dialog.setSearchVisible(true);
    // The query is trimmed and compared without regard to case, and it searches more than the
    // name: " ABC " finds "Ulica abc 1" in the first firm's address.
    dialog.setQuery(" ABC ");
    ASSERT_EQ(dialog.list()->count(), 1);
    EXPECT_TRUE(dialog.list()->item(0)->text().startsWith("Prva"));
    dialog.setQuery("nema takve");
    // With no match the list gives way to a label, so the empty state is checked from both sides:
    // the list hidden and the text visible.
    EXPECT_TRUE(dialog.list()->isHidden());
    bool emptyShown = false;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        emptyShown = emptyShown || (l->text() == QString("Nema firmi za zadatu pretragu.") && l->isVisible());
    EXPECT_TRUE(emptyShown);
    // Hiding the search empties the query.
    dialog.setSearchVisible(false);
    EXPECT_EQ(dialog.list()->count(), 2);
}

// The choice as the user meets it: the logo in the title row, the search behind an icon button
// whose tooltip says what a press does, the field with its magnifier and the hint naming FIRM_ID.
TEST(FirmChoice, LogoSearchIconAndHintAsDrawn)
{
    QList<UserFirm> firms = {UserFirm::fromJson(QJsonObject{{"firm_id", "00001"}, {"name", "Prva"}})};
    FirmChoiceDialog dialog(&firms, "https://centrala.example", "10001", {}, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* logo = dialog.findChild<QLabel*>("zuvLogo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(118, 54));
    EXPECT_EQ(logo->accessibleName(), QString("ZUV"));
    EXPECT_FALSE(logo->pixmap().isNull());

    auto* toggle = dialog.findChild<QToolButton*>("firmSearchToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->text().isEmpty());
    EXPECT_FALSE(toggle->icon().isNull());
    EXPECT_EQ(toggle->toolTip(), QString("Pretraga preduzeća"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    auto* search = dialog.findChild<QLineEdit*>("firmSearch");
    ASSERT_NE(search, nullptr);
    // The press shows the field and puts the cursor in it, so the user can type straight away; the
    // focus may arrive only after further events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible() && search->hasFocus(); }, 30000));
    EXPECT_EQ(toggle->toolTip(), QString("Sakrij pretragu preduzeća"));
    EXPECT_EQ(search->placeholderText(), QString("Naziv, FIRM_ID, PIB, mesto..."));
    auto* magnifier = search->findChild<QAction*>("firmSearchIcon");
    ASSERT_NE(magnifier, nullptr);
    EXPECT_FALSE(magnifier->icon().isNull());
    auto* clear = search->findChild<QAction*>("firmSearchClear");
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    QTest::keyClicks(search, "xyz");
    // Read without a wait: the list is filtered as each character is typed, with no key needed to
    // start the search.
    EXPECT_EQ(dialog.list()->count(), 0);
    // The cross of the program's icons empties the query; the whole list is back.
    QToolButton* cross = nullptr;
    // The line edit shows an action through a tool button of its own. That button has no name to
    // search by, so it is recognised by its default action; it is needed for a real mouse click on
    // the cross.
    for (QToolButton* b : search->findChildren<QToolButton*>())
        if (b->defaultAction() == clear)
            cross = b;
    ASSERT_NE(cross, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cross->isVisible(); }, 30000));
    EXPECT_EQ(cross->toolTip(), QString("Obriši pretragu"));
    // Icons cannot be compared directly, so both are drawn at 16 px and their pictures compared.
    EXPECT_EQ(clear->icon().pixmap(16).toImage(), zuvIcon(ZuvIcon::Clear).pixmap(16).toImage());
    QTest::mouseClick(cross, Qt::LeftButton);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(dialog.list()->count(), 1);
    EXPECT_FALSE(clear->isVisible());
    QTest::keyClicks(search, "prv");
    EXPECT_EQ(dialog.list()->count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cross->isVisible(); }, 30000));
    test::saveScreenshot(&dialog, "firm_choice_search");
    // The second press hides the field and clears it as well, so no filter stays in force that the
    // user can no longer see.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(search->isHidden());
    EXPECT_TRUE(search->text().isEmpty());
}

// A user without firms is not told that a search found nothing before anything was searched.
TEST(FirmChoice, AnEmptyListSaysThereIsNoFirmUntilSomethingIsSearched)
{
    const QList<UserFirm> none;
    FirmChoiceDialog dialog(&none, "https://centrala.example", "10001", {}, nullptr);
    dialog.show();
    // Both empty texts begin with the same word, so this returns whichever is on show, and an
    // empty text when neither is.
    const auto shownEmptyText = [&] {
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->isVisible() && l->text().startsWith(QStringLiteral("Nema ")))
                return l->text();
        return QString();
    };
    EXPECT_EQ(shownEmptyText(), QStringLiteral("Nema dostupnih firmi."));
    dialog.setSearchVisible(true);
    QLineEdit* search = dialog.findChild<QLineEdit*>(QStringLiteral("firmSearch"));
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, QStringLiteral("abc"));
    EXPECT_EQ(shownEmptyText(), QStringLiteral("Nema firmi za zadatu pretragu."));
    // Three backspaces remove the three letters typed. With the query empty again the list counts
    // as not searched, and the first text comes back.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(shownEmptyText(), QStringLiteral("Nema dostupnih firmi."));
}

// "O programu" from the firm choice: its content 430 wide where the window has room for it, and
// otherwise as wide as the window leaves; the heading, the version and the line stand whole.
TEST_F(LoginScreenTest, AboutTheProgramIs430WideWhereTheWindowHasRoom)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    loginToChoice(screen);
    QPointer<FirmChoiceDialog> choice = openChoice(screen);
    ASSERT_TRUE(choice);
    for (const QSize size : {QSize(820, 760), QSize(640, 680), QSize(480, 680)}) {
        SCOPED_TRACE(size.width());
        screen.resize(size);
        pressText(choice, "O programu");
        ZuvConfirmDialog* about = openQuestion(screen, "O programu");
        ASSERT_NE(about, nullptr);
        auto* heading = about->findChild<QLabel*>("aboutHeading");
        ASSERT_NE(heading, nullptr);
        // The width is measured on the content that holds the heading, not on the dialog, which
        // adds its margins around it.
        QWidget* box = heading->parentWidget();
        QLabel* line = nullptr;
        for (QLabel* l : box->findChildren<QLabel*>())
            if (l->text() == QString("Poslovna aplikacija za finansijsko, robno poslovanje, eRačune i eOtpremnice."))
                line = l;
        ASSERT_NE(line, nullptr);
        // At 820 there are 820 - 24 - 48 = 748 px of room and at 640 there are 568, so the content
        // gets its full 430. At 480 only 408 px remain, and the content takes those.
        const int room = size.width() - 2 * 12 - 2 * 24; // the theme's inset from the window and the dialog's margins
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->width() == std::min(430, room); }, 10000)) << box->width();
        // The height a wrapped text needs depends on its width, so it is asked for the width the
        // label really has; less than that would cut off the last row.
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "the line is cut";
        auto* version = about->findChild<QLabel*>("aboutVersion");
        ASSERT_NE(version, nullptr);
        EXPECT_GE(version->width(), version->sizeHint().width());
        test::saveScreenshot(screen.window(), QStringLiteral("firm_choice_about_%1").arg(size.width()));
        // Closed before the next size, because `openQuestion` looks for a visible dialog by its
        // heading and would otherwise find this one again.
        pressText(about, "Zatvori");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !about->isVisible() || !screen.window()->findChildren<ZuvConfirmDialog*>().contains(about); }, 10000));
    }
}

// A search that matches nothing says so in the pane itself: the text stands in the middle of the
// place the tiles had, and the rows of buttons below stay where they were.
TEST(FirmChoice, NoMatchIsSaidInThePaneThatKeepsItsPlace)
{
    QList<UserFirm> firms = {UserFirm::fromJson(QJsonObject{{"firm_id", "00001"}, {"name", "Prva"}}),
                             UserFirm::fromJson(QJsonObject{{"firm_id", "00002"}, {"name", "Druga"}})};
    FirmChoiceDialog dialog(&firms, "https://centrala.example", "10001", {}, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.setSearchVisible(true);
    auto* search = dialog.findChild<QLineEdit*>("firmSearch");
    ASSERT_NE(search, nullptr);
    QPushButton* logout = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QString("Odjava"))
            logout = b;
    ASSERT_NE(logout, nullptr);
    // Gives a widget's place in the dialog's own coordinates, so that widgets with different
    // parents can be compared.
    const auto placeOf = [&](QWidget* w) { return QRect(w->mapTo(&dialog, QPoint()), w->size()); };
    QListWidget* list = dialog.list();
    // Waits until the layout has given the list a real height; a position taken earlier would not
    // be the one the user sees.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->height() > 60; }, 30000));
    // Taken with the search field already open. The field takes up room itself, so a position from
    // before it was shown would differ for that reason alone.
    const QRect pane = placeOf(list);
    const QRect logoutBefore = placeOf(logout);

    QTest::keyClicks(search, "xyz");
    QLabel* empty = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->isVisible() && l->text() == QString("Nema firmi za zadatu pretragu."))
                empty = l;
        return empty && !list->isVisible();
    }, 30000));
    // The empty text takes exactly the rectangle the list had, which is why the buttons below do
    // not move.
    EXPECT_EQ(placeOf(empty), pane);
    EXPECT_EQ(placeOf(logout), logoutBefore);
    // The text is painted in the middle of the pane.
    const QImage shown = dialog.grab().toImage();
    const QFontMetrics metrics(empty->font());
    // The place a centred line of this text should take, worked out from the font: half its width
    // to the left of the pane's centre and half its height above it.
    const QRect line(pane.center().x() - metrics.horizontalAdvance(empty->text()) / 2, pane.center().y() - metrics.height() / 2,
                     metrics.horizontalAdvance(empty->text()), metrics.height());
    EXPECT_TRUE(test::paintedSomewhere(shown, line, empty->palette().color(QPalette::WindowText)));
    // The counterpart of the check above: the top quarter of the pane must not hold the text's
    // colour, so text drawn at the top would be noticed. The 4 px keep the pane's edge out of the
    // search.
    EXPECT_FALSE(test::paintedSomewhere(shown, QRect(pane.left() + 4, pane.top() + 4, pane.width() - 8, pane.height() / 4),
                                        empty->palette().color(QPalette::WindowText)));
    test::saveScreenshot(&dialog, "firm_choice_no_match");

    // Selects everything and deletes it, which empties the query however long it was.
    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(search, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 30000));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(placeOf(list), pane);
}

// The tiles are parted by thin lines, as painted: under every tile but the last.
TEST(FirmChoice, TilesArePartedByThinLines)
{
    QList<UserFirm> firms;
    for (const char* id : {"00001", "00002", "00003"})
        firms.append(UserFirm::fromJson(QJsonObject{{"firm_id", id}, {"name", QString("Firma ") + id}}));
    FirmChoiceDialog dialog(&firms, "https://centrala.example", "10001", {}, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QListWidget* list = dialog.list();
    ASSERT_EQ(list->count(), 3);
    // A current or selected tile is painted differently, which would disturb the colours compared
    // below.
    list->setCurrentRow(-1);
    list->clearSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualItemRect(list->item(2)).height() > 0; }, 30000));
    // Taken from the viewport, because `visualItemRect` gives its rectangles in the viewport's
    // coordinates and not in those of the list with its frame.
    const QImage face = list->viewport()->grab().toImage();
    const qreal ratio = face.devicePixelRatio();
    // The picture is in device pixels while the rectangles are in logical ones. At a ratio of 1.5
    // the point 100, 40 is read at 150, 60.
    const auto at = [&](int x, int y) { return face.pixelColor(int(x * ratio), int(y * ratio)); };
    for (int row = 0; row < 3; ++row) {
        const QRect tile = list->visualItemRect(list->item(row));
        const int x = tile.right() - 4; // right of any text
        // `bottom` is the last row of pixels inside the tile, where the line is drawn; three
        // pixels higher is plain background. Their colours differ for the first two tiles and must
        // be equal for the last.
        const QColor line = at(x, tile.bottom());
        const QColor above = at(x, tile.bottom() - 3);
        if (row < 2)
            EXPECT_NE(line, above) << "no line under tile " << row;
        else
            EXPECT_EQ(line, above) << "a line under the last tile";
    }
}

} // namespace
