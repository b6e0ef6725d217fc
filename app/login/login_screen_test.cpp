/*
 * Drives the login screen against a running local server and reads the result from widgets,
 * signals, the registration store and the files on disk. Most cases enrol the device with a mailed
 * code, log in and then act on the firm choice or on a dialog opened from it. Replies the server
 * wouldn't give by itself are set in advance through its fault route. Recording services show
 * which steps ran and in which order. The last tests need no server and put the form pages into a
 * plain window. Since the work is asynchronous, tests wait for a condition before they check it.
 */
#include "app/login/login_screen_test_fixture.h"
#include "app/login/activation_form_page.h"
#include "app/login/login_form_page.h"
#include "testing/zuv_wait.h"

#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QAction>
#include <QCoro/QCoroTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace zuv;
using zuv::login_test::LoginScreenTest;
using zuv::login_test::quietLoginServices;
using zuv::login_test::demoValue;

namespace {

// Covers the whole way from an empty device to a stored registration, and then looks at the store,
// the credential entries and the file separately.
TEST_F(LoginScreenTest, FirstStartShowsTheEnrolmentFormAndEnrolsByTheMailedCode)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    screen.resize(480, 680);
    screen.show();
    enrol(screen);
    // The enrolment is the device's active registration: its token in its own entry, its file in
    // its own folder.
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
    ASSERT_TRUE(registrations.active().has_value());
    EXPECT_FALSE(registrations.token().isEmpty());
    // The plain "user_token" entry must stay absent: a token there would belong to no
    // registration, and with several of them it would not be clear whose it is.
    EXPECT_FALSE(ZuvCredentialStore::system().read("user_token").has_value());
    // The folder is named after the registration's id, so the path also proves that the file
    // belongs to the active registration.
    QFile ini(m_dir.path() + "/local/ZUVWEB/registrations/" + registrations.activeId() + "/ROZERAD.INI");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("user_id=10001"));
    // The word itself must not occur, neither as a key nor inside another name. The INI is an
    // ordinary readable file, and the token has its place in the credential store.
    EXPECT_FALSE(text.contains("token"));
    test::saveScreenshot(&screen, "login_window");
}

// A registered device's start takes its token and device id from the store and writes nothing to
// it: the store is as the enrolment left it, to the byte and to its time, and the login goes on
// with the stored token.
TEST_F(LoginScreenTest, ARegisteredDevicesStartWritesNothingToTheStore)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    enrolDevice();
    const QString storeFile = m_dir.path() + "/cred.json";
    // A file that can't be opened reads as empty, and the assertion below keeps two empty readings
    // from passing as an unchanged store.
    const auto contents = [&storeFile] {
        QFile file(storeFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray enrolled = contents();
    ASSERT_FALSE(enrolled.isEmpty());
    const std::filesystem::path store = storeFile.toStdString();
    // The time is moved back by 48 hours, so a rewrite during the start stands out even where file
    // times are coarse. Without this a write right after the enrolment could carry the same time.
    const std::filesystem::file_time_type before = std::filesystem::last_write_time(store) - std::chrono::hours(48);
    std::filesystem::last_write_time(store, before);

    LoginScreen screen(quietLoginServices());
    screen.resize(820, 760);
    screen.show();
    waitIdle(screen);
    ASSERT_EQ(screen.mode(), LoginScreen::Mode::Login) << screen.errorText().toStdString();
    // The time and the bytes are checked separately, because a rewrite with the same contents
    // would show only in the time.
    EXPECT_EQ(std::filesystem::last_write_time(store), before);
    EXPECT_EQ(contents(), enrolled);

    // Getting as far as the firm choice shows that the token read from the store is accepted by
    // the server.
    typeLogin(screen, m_server.demoPassword());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.window()->findChild<FirmChoiceDialog*>() != nullptr; }, 20000))
        << screen.errorText().toStdString();
}

// The card stands in the middle of the screen at every window width, 480 wide at most for the
// enrolment and 430 for the login.
TEST_F(LoginScreenTest, TheCardStandsInTheMiddleAtEveryWidth)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    screen.resize(480, 680);
    screen.show();
    waitIdle(screen);
    // True when the card is visible, no wider than allowed and in the middle. In an area 820 wide
    // a card of 430 starts at 195, and 195 + 215 = 410 is the middle. One pixel of difference is
    // allowed because the halves of odd widths are rounded down.
    const auto centred = [&](QWidget* card, int widest) {
        // The card's middle against the middle of the area it scrolls in.
        QWidget* area = card->parentWidget()->parentWidget();
        const int middle = card->mapTo(area, QPoint()).x() + card->width() / 2;
        return card->isVisible() && card->width() <= widest && std::abs(middle - area->width() / 2) <= 1;
    };
    auto* enrolment = screen.findChild<ActivationFormPage*>();
    ASSERT_NE(enrolment, nullptr);
    // The widths are one equal to the enrolment card's limit and two above it, so the card is seen
    // both with and without free space at its sides.
    for (int width : {480, 640, 820}) {
        SCOPED_TRACE(width);
        screen.resize(width, 680);
        // A resize reaches the layout through events, so the position is waited for rather than
        // read at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return centred(enrolment, 480); }, 15000))
            << enrolment->mapTo(&screen, QPoint()).x() << " + " << enrolment->width() << " in " << screen.width();
    }
    screen.resize(480, 680);
    enrol(screen);
    auto* login = screen.findChild<LoginFormPage*>();
    ASSERT_NE(login, nullptr);
    for (int width : {480, 640, 820}) {
        SCOPED_TRACE(width);
        screen.resize(width, 680);
        ASSERT_TRUE(QTest::qWaitFor([&] { return centred(login, 430); }, 15000))
            << login->mapTo(&screen, QPoint()).x() << " + " << login->width() << " in " << screen.width();
        // At 480 the margins may leave the card less than its full width, so the exact 430 is
        // required only in the wider windows.
        if (width != 480)
            EXPECT_EQ(login->width(), 430);
        test::saveScreenshot(&screen, QStringLiteral("login_card_%1").arg(width));
    }
}

// The first minute of a new user: DEMO.txt names the e-mail to type with the PIB and where the
// code turns up, and exactly that enrols the device.
TEST_F(LoginScreenTest, WhatTheDemoFileSaysIsWhatTheActivationTakes)
{
    ASSERT_TRUE(m_server.isRunning());
    // The group in the pattern is the value wanted. An empty result means that the demo file
    // doesn't say it in this form, and the test stops there.
    const QString email = demoValue(m_server.dataDir(), "\\ne-mail: (\\S+)\\n");
    ASSERT_FALSE(email.isEmpty());
    const QString pib = demoValue(m_server.dataDir(), "PIB: (\\d+)");
    // Here the group is the whole path of the code file, so a result that isn't empty means the
    // demo file names the very file that is read below.
    EXPECT_FALSE(demoValue(m_server.dataDir(), "(mail/activation-" + pib + "\\.txt)").isEmpty());
    // Typed and pressed as a new user does it, from the keyboard.
    LoginScreen screen(quietLoginServices());
    screen.show();
    screen.activateWindow();
    // Keyboard focus exists only in an active window. Without this wait the focus checks below
    // could fail for a reason outside the form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    waitIdle(screen);
    // A device not yet enrolled opens with the keyboard on the PIB.
    auto* pibField = field<QLineEdit>(screen, "pib");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == pibField; }, 15000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() + " "
                + QApplication::focusWidget()->metaObject()->className() : std::string("none"));
    QTest::keyClicks(pibField, pib);
    QTest::keyClick(pibField, Qt::Key_Tab);
    // From here on the keys go to whatever holds the focus and not to a field found by name, so
    // the Tab order is tested along with the enrolment.
    QTest::keyClicks(QApplication::focusWidget(), email);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field<QPushButton>(screen, "requestCode"));
    // Space presses the focused button, so no step of this enrolment needs the mouse.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    waitIdle(screen);
    ASSERT_EQ(screen.message(), QString("Kod je poslat na email. Važi 5 minuta.")) << screen.errorText().toStdString();
    // The code goes where the keyboard already is.
    ASSERT_EQ(QApplication::focusWidget(), field<QLineEdit>(screen, "code"));
    // The server puts the code into a file instead of sending mail. It is read only after the
    // request has ended, when the file belongs to this request.
    QFile codeFile(QDir(m_server.dataDir()).filePath("mail/activation-" + pib + ".txt"));
    ASSERT_TRUE(codeFile.open(QIODevice::ReadOnly));
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(codeFile.readAll()).trimmed());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field<QPushButton>(screen, "confirmCode"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    waitIdle(screen);
    EXPECT_EQ(screen.mode(), LoginScreen::Mode::Login) << screen.errorText().toStdString();
}

// Two wrong codes are refused at different places: one has the wrong length, the other has six
// digits but is not the one that was sent.
TEST_F(LoginScreenTest, WrongCodeIsRefusedWithTheServersText)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    screen.show();
    waitIdle(screen);
    field<QLineEdit>(screen, "pib")->setText(demoValue(m_server.dataDir(), "PIB: (\\d+)"));
    field<QLineEdit>(screen, "email")->setText("demo@example.invalid");
    QTest::mouseClick(field<QPushButton>(screen, "requestCode"), Qt::LeftButton);
    waitIdle(screen);
    field<QLineEdit>(screen, "code")->setText("12345");
    QTest::mouseClick(field<QPushButton>(screen, "confirmCode"), Qt::LeftButton);
    // There is no wait before this check, so the refusal has to be on screen when the click
    // returns. Five digits are refused before any reply from the server could arrive.
    EXPECT_EQ(screen.errorText(), QString("Kod mora imati tačno 6 cifara."));
    // Six digits pass the check of the length, so this refusal comes only after the request, and
    // waitIdle is needed before the text is read.
    field<QLineEdit>(screen, "code")->setText("999999");
    QTest::mouseClick(field<QPushButton>(screen, "confirmCode"), Qt::LeftButton);
    waitIdle(screen);
    EXPECT_EQ(screen.errorText(), QString("Kod nije ispravan ili je istekao. Zatražite novi kod."));
}

// A wrong password first has to bring up the link, and then each refused request must leave the
// link on screen, because the loop presses it again for the next case.
TEST_F(LoginScreenTest, WrongPasswordShowsTheForgottenPasswordLinkAndARefusedResetSaysWhy)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    screen.show();
    enrol(screen);
    typeLogin(screen, "pogresna");
    waitIdle(screen);
    EXPECT_EQ(screen.errorText(), QString("Neispravno ime i/ili lozinka."));
    ASSERT_TRUE(screen.forgotPasswordVisible());

    // The reset request refused: the server's detail, else the plain text; never the code dialog.
    struct Case
    {
        int status;
        QByteArray body;
        QString shown;
    };
    // Each case has status 200, so the refusal comes from the body. The second one shows that
    // "message" is not used here, and "[1]" is valid JSON that is not an object.
    const Case cases[] = {
        {200, R"({"ok":false})", "Zahtev nije uspeo."},
        {200, R"({"ok":false,"message":"samo poruka"})", "Zahtev nije uspeo."},
        {200, R"({"ok":false,"detail":"Korisnik nema adresu e-pošte."})", "Korisnik nema adresu e-pošte."},
        {200, "[1]", "Server nije vratio ispravan odgovor."},
    };
    for (const Case& c : cases) {
        // The fault is set again in each turn, right before the click that uses it.
        server::test::setFault(m_server.url(), "POST", "/password-reset/request", c.status, c.body);
        QTest::mouseClick(field<QPushButton>(screen, "forgotPassword"), Qt::LeftButton);
        waitIdle(screen);
        EXPECT_EQ(screen.errorText(), c.shown) << c.body.toStdString();
        // The dialog for the code may open only after an accepted request; here it would ask for a
        // code that was never sent.
        EXPECT_EQ(screen.findChild<PasswordResetConfirmDialog*>(), nullptr);
    }
}

// Follows the whole reset: wrong password, link, notice, dialog with the code, and a login with
// the new password as the proof that the server took it.
TEST_F(LoginScreenTest, ForgottenPasswordIsResetByTheMailedCode)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    screen.resize(480, 680);
    screen.show();
    enrol(screen);
    typeLogin(screen, "pogresna");
    waitIdle(screen);
    ASSERT_TRUE(screen.forgotPasswordVisible());
    QTest::mouseClick(field<QPushButton>(screen, "forgotPassword"), Qt::LeftButton);
    ZuvConfirmDialog* notice = nullptr;
    // The predicate stores what it finds, so the pointer is valid as soon as the wait succeeds.
    // The same form is used for the dialogs below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (notice = screen.findChild<ZuvConfirmDialog*>()) != nullptr; }, 10000))
        << screen.errorText().toStdString();
    // The notice has more than one way out. The button is found by its text, because another one
    // would close the notice without asking for the code.
    for (QAbstractButton* b : notice->actions()) {
        if (b->text() == "Unesi kod")
            QTest::mouseClick(b, Qt::LeftButton);
    }
    PasswordResetConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.findChild<PasswordResetConfirmDialog*>()) != nullptr; }, 10000));
    QFile code(QDir(m_server.dataDir()).filePath("mail/password-reset-10001.txt"));
    ASSERT_TRUE(code.open(QIODevice::ReadOnly));
    dialog->codeField()->setText(QString::fromLatin1(code.readAll()).trimmed());
    dialog->passwordField()->setText("nova-lozinka");
    // The two passwords differ only in the last letter. The error is read right after the click,
    // so this check happens in the dialog before any request, and the mailed code is still unused
    // for the second try.
    dialog->repeatField()->setText("nova-lozinkx");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->error(), QString("Lozinke nisu iste."));
    test::saveScreenshot(screen.window(), "password_reset_dialog");
    dialog->repeatField()->setText("nova-lozinka");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.message() == "Lozinka je uspešno promenjena. Prijavite se novom lozinkom."; }, 10000))
        << screen.errorText().toStdString() << "|" << screen.message().toStdString();
    waitIdle(screen);
    typeLogin(screen, "nova-lozinka");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.window()->findChild<FirmChoiceDialog*>() != nullptr; }, 20000))
        << screen.errorText().toStdString();
}

// A 409 at login reads like a wrong name or password, whatever text the server adds.
TEST_F(LoginScreenTest, ConflictIsAWrongNameOrPasswordWithTheForgottenPasswordLink)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    screen.show();
    enrol(screen);
    QNetworkAccessManager nam;
    // The server's fault hook makes /login answer 409 once.
    const QString faultUrl = m_server.url() + "/__faults/set";
    // The braces matter: with parentheses the line would declare a function with a parameter
    // called faultUrl instead of creating a request.
    QNetworkRequest request{QUrl(faultUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The body is a JSON text inside a JSON text, so its quotes are escaped. The server sends it
    // back as it is when the login comes.
    QNetworkReply* reply = nam.post(request, R"({"method":"POST","path":"/login","status":409,"body":"{\"ok\":false,\"detail\":\"Uređaj je već prijavljen na drugom računaru.\"}"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
    typeLogin(screen, m_server.demoPassword());
    waitIdle(screen);
    // The server's own detail about another computer must not appear; the fixed text for wrong
    // credentials takes its place.
    EXPECT_EQ(screen.errorText(), QString("Neispravno ime i/ili lozinka."));
    auto* forgot = field<QPushButton>(screen, "forgotPassword");
    ASSERT_TRUE(QTest::qWaitFor([&] { return forgot->isVisible(); }, 15000));
    EXPECT_EQ(forgot->text(), QString("zaboravio sam lozinku"));
}

// Checks both the first appearance of the connection panel and its state when the same failure
// comes again.
TEST_F(LoginScreenTest, RefusedConnectionShowsTheConnectionPanel)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    screen.show();
    enrol(screen);
    // The server stops only after the enrolment, which still needed it. From here on the login
    // finds nobody listening at the address.
    m_server.stop();
    typeLogin(screen, "x");
    waitIdle(screen);
    ASSERT_TRUE(screen.connectionError().has_value());
    EXPECT_EQ(screen.connectionError()->explanation(), QString("Veza sa serverom nije uspostavljena ili je prekinuta."));
    EXPECT_EQ(field<QPushButton>(screen, "loginButton")->text(), QString("Pokušaj ponovo"));
    // The details opened for this failure close again for the next one, even when it reads the same.
    auto* panel = screen.findChild<LoginConnectionErrorPanel*>();
    // The screen can hold more than one such panel, and the details can be opened only on the one
    // in view. The inner lambda looks for it, and the outer one stores it and tells whether it was
    // found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = [&]() -> LoginConnectionErrorPanel* {
        for (auto* p : screen.findChildren<LoginConnectionErrorPanel*>())
            if (p->isVisible())
                return p;
        return nullptr;
    }()) != nullptr; }, 15000));
    QPushButton* toggle = nullptr;
    // The button is found by its present text and then kept as a pointer, because its text changes
    // with each press.
    for (auto* b : panel->findChildren<QPushButton*>())
        if (b->text() == QString("Detalji"))
            toggle = b;
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(panel->detailsOpen());
    EXPECT_EQ(toggle->text(), QString("Sakrij detalje"));
    // The login button now reads "Pokušaj ponovo" but keeps its object name. The server is still
    // stopped, so the retry fails in the same way.
    QTest::mouseClick(field<QPushButton>(screen, "loginButton"), Qt::LeftButton);
    waitIdle(screen);
    ASSERT_TRUE(screen.connectionError().has_value());
    EXPECT_FALSE(panel->detailsOpen());
    EXPECT_EQ(toggle->text(), QString("Detalji"));
}

// Follows the plain way in: the list of firms, a click on the first one, and the session that the
// signal hands over.
TEST_F(LoginScreenTest, LoginListsTheFirmsAndOpensTheChosenOne)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    screen.resize(820, 760);
    screen.show();
    enrol(screen);
    std::optional<AppSession> opened;
    // The session is copied out of the signal, so it can be checked after the screen has gone on.
    // The optional is also what the wait below looks at.
    QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool) { opened = s; });
    typeLogin(screen, m_server.demoPassword());
    FirmChoiceDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.window()->findChild<FirmChoiceDialog*>()) != nullptr; }, 20000))
        << screen.errorText().toStdString();
    // The demo user's firms: the demo firm, the second one (received receipts only), then another
    // owner's firm he reads for viewing only.
    ASSERT_EQ(dialog->list()->count(), 3);
    // Each text begins with the firm's name, and on the second line its number and the operator's
    // rights. Only the beginning is compared, so what follows is left open.
    EXPECT_TRUE(dialog->list()->item(0)->text().startsWith("Demo Trgovina d.o.o.\nFirma: 00123 | APL: RFKZrfeox"));
    EXPECT_TRUE(dialog->list()->item(1)->text().startsWith("Druga Demo d.o.o.\nFirma: 00125 | APL: x"));
    EXPECT_TRUE(dialog->list()->item(2)->text().startsWith("Klijent Partnera d.o.o.\nFirma: 00131 | APL: RFeox"));
    test::saveScreenshot(screen.window(), "firm_choice");
    // The list's signal is emitted directly, so the choice doesn't depend on where the row is
    // drawn.
    dialog->list()->itemClicked(dialog->list()->item(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 20000)) << screen.errorText().toStdString();
    EXPECT_EQ(opened->firmId(), QString("00123"));
    EXPECT_EQ(opened->posGod, QString("2026"));
    EXPECT_EQ(opened->availableYears, (QStringList{"2025", "2026"}));
    EXPECT_EQ(opened->operApl, QString("RFKZrfeox"));
    // The session has to name the registration it was opened with, since a device can have
    // several.
    EXPECT_EQ(opened->registrationId, ZuvDeviceRegistrations::store().activeId());
    ASSERT_TRUE(AppSessionLifecycle::activeSession().has_value());
}

// The tools bar stands over the firm choice: before a tool the window takes the main size, after it
// the login size and title come back; the bar is released once when the choice ends in a firm.
TEST_F(LoginScreenTest, TheFirmChoiceCarriesTheToolsBarUntilAFirmIsChosen)
{
    // The two callbacks handed to the bar are called by the test itself, in the way a tool would
    // before and after its work.
    ASSERT_TRUE(m_server.isRunning());
    std::function<QCoro::Task<>()> before;
    std::function<QCoro::Task<>()> after;
    int registered = 0;
    int released = 0;
    LoginServices services = quietLoginServices();
    // The service is given the callbacks and returns the function that takes the bar down. Both
    // sides are counted, so a second registration or a second release would show.
    services.firmChoiceTools = [&](std::function<QCoro::Task<>()> b, std::function<QCoro::Task<>()> a) {
        ++registered;
        before = std::move(b);
        after = std::move(a);
        return std::function<void()>([&] { ++released; });
    };
    {
        // The screen lives in a block of its own, so the counts after the block include whatever
        // its destruction does.
        LoginScreen screen(services);
        QList<QPair<QSize, bool>> sizes;
        QStringList titles;
        QObject::connect(&screen, &LoginScreen::windowSizeWanted, [&](const QSize& size, bool resizable) { sizes.append({size, resizable}); });
        QObject::connect(&screen, &LoginScreen::windowTitleWanted, [&](const QString& title) { titles << title; });
        std::optional<AppSession> opened;
        QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool) { opened = s; });
        loginToChoice(screen);
        FirmChoiceDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.window()->findChild<FirmChoiceDialog*>()) != nullptr; }, 20000))
            << screen.errorText().toStdString();
        ASSERT_EQ(registered, 1);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(released, 0);
        // The start and the login ask for sizes and titles too. The lists are cleared so that the
        // counts below belong to the two callbacks alone.
        sizes.clear();
        titles.clear();
        QCoro::Task<> growing = before();
        ZUV_WAIT(std::move(growing));
        ASSERT_EQ(sizes.size(), 1);
        // The main size may be changed by the user, the login size below may not; the flag beside
        // the size says which.
        EXPECT_EQ(sizes.last(), qMakePair(QSize(820, 760), true));
        QCoro::Task<> shrinking = after();
        ZUV_WAIT(std::move(shrinking));
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_EQ(sizes.last(), qMakePair(QSize(480, 680), false));
        ASSERT_FALSE(titles.isEmpty());
        EXPECT_EQ(titles.last(), LoginScreen::serverWindowTitle(m_server.url()));
        dialog->list()->itemClicked(dialog->list()->item(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 20000)) << screen.errorText().toStdString();
        // Released as soon as the firm is open, while the screen still exists. The check after the
        // block repeats the number to show that the destructor doesn't release again.
        EXPECT_EQ(released, 1);
    }
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(released, 1);
}

TEST_F(LoginScreenTest, TheDemoUsersSecondFirmOpensForItsReceivedReceipts)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(quietLoginServices());
    std::optional<AppSession> opened;
    // Starts as true, so the false expected at the end can come only from the signal.
    bool single = true;
    QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool singleFirm) {
        opened = s;
        single = singleFirm;
    });
    loginToChoice(screen);
    FirmChoiceDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.window()->findChild<FirmChoiceDialog*>()) != nullptr; }, 20000))
        << screen.errorText().toStdString();
    ASSERT_EQ(dialog->list()->count(), 3);
    dialog->list()->itemClicked(dialog->list()->item(1));
    // The wait also ends when an error text appears, so a failed opening is reported at once with
    // its reason and not after the full twenty seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value() || !screen.errorText().isEmpty(); }, 20000));
    ASSERT_TRUE(opened.has_value()) << screen.errorText().toStdString();
    EXPECT_EQ(opened->firmId(), QString("00125"));
    EXPECT_EQ(opened->firmPib(), QString("105555557"));
    EXPECT_EQ(opened->posGod, QString("2026"));
    // It has the first firm's years, so a receipt of either year has its place there.
    EXPECT_EQ(opened->availableYears, (QStringList{"2025", "2026"}));
    // In this firm the operator has the single right "x", and that is still enough to open it.
    EXPECT_EQ(opened->operApl, QString("x"));
    EXPECT_FALSE(single) << "more firms: leaving the first page goes back to the choice";
}

// The shell's services as the login screen reaches them, recorded in the order they were asked.
class LoginServicesTest : public LoginScreenTest
{
protected:
    // The recording services; the rest do nothing.
    LoginServices services()
    {
        // Starts from the quiet services and replaces only those that are to be recorded. The
        // lambdas hold the fixture's pointer, so a screen that uses them must be gone before the
        // fixture is.
        LoginServices given = quietLoginServices();
        given.assets.login = [this](QWidget*, LoginServices::LoginAssets a) -> QCoro::Task<> {
            calls.append("login");
            login = a;
            co_return;
        };
        given.assets.firm = [this](QWidget*, LoginServices::FirmAssets a) -> QCoro::Task<> {
            calls.append("firm");
            firm = a;
            co_return;
        };
        given.openSessionDatabase = [this](AppSession session) -> QCoro::Task<> {
            calls.append("database");
            // The session is recorded before the failure is thrown, so a test can also see what
            // was to be opened when the opening fails. The text is read at the call, so it may be
            // set at any time before that.
            database = session;
            if (!databaseFailure.isEmpty())
                throw AppError(databaseFailure);
            co_return;
        };
        given.clearRegistrationState = [this] { calls.append("clear"); };
        return given;
    }

    // Logs in and picks the demo firm.
    void openDemoFirm(LoginScreen& screen)
    {
        screen.resize(820, 760);
        screen.show();
        enrol(screen);
        typeLogin(screen, m_server.demoPassword());
        FirmChoiceDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.window()->findChild<FirmChoiceDialog*>()) != nullptr; }, 20000))
            << screen.errorText().toStdString();
        dialog->list()->itemClicked(dialog->list()->item(0));
    }

    // A login screen of the enrolled device, given every service but the one `remove` takes away,
    // shown and done with its initial load.
    std::unique_ptr<LoginScreen> screenWithout(const std::function<void(LoginServices&)>& remove)
    {
        // The list is cleared before the new screen exists, so it holds only what this screen
        // asked for, including during its start.
        calls.clear();
        LoginServices given = services();
        // The service is taken away from a copy made for this one screen. The other cases still
        // get the full set.
        remove(given);
        auto screen = std::make_unique<LoginScreen>(given);
        screen->resize(820, 760);
        screen->show();
        waitIdle(*screen);
        return screen;
    }

    // The names of the steps in the order they ran. Services and, in one test, the signal share
    // this list, so a single comparison checks the order of them all.
    QStringList calls;
    LoginServices::LoginAssets login;
    LoginServices::FirmAssets firm;
    std::optional<AppSession> database;
    // Empty means that the database opens. Any other text becomes the message of the AppError
    // thrown in its place.
    QString databaseFailure;
};

// The order is a rule: the common files come before the choice, the firm's files after it, then
// the database, and the session is announced last.
TEST_F(LoginServicesTest, LoginPreparesTheCommonFilesThenTheFirmsThenOpensItsDatabase)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(services());
    std::optional<AppSession> opened;
    // The signal is written into the same list as the services, so an announcement made too early
    // would be seen.
    QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool) {
        calls.append("opened");
        opened = s;
    });
    openDemoFirm(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 20000)) << screen.errorText().toStdString();
    EXPECT_EQ(calls, (QStringList{"login", "firm", "database", "opened"}));
    // Every firm of the demo user's main operator: the chosen one, the second and another owner's.
    EXPECT_EQ(login.allowedFirms, (QStringList{"00123", "00125", "00131"}));
    EXPECT_EQ(login.oper, QString("00"));
    EXPECT_EQ(login.server, m_server.url());
    EXPECT_EQ(login.user, test::ZuvServerProcess::demoUserId());
    EXPECT_FALSE(login.token.isEmpty());
    EXPECT_EQ(firm.firmId, QString("00123"));
    EXPECT_EQ(firm.oper, QString("00"));
    EXPECT_EQ(firm.user, test::ZuvServerProcess::demoUserId());
    // The firm's files come from the server the session works with, while the common files above
    // come from the server of the login. The two may differ, so they are compared with different
    // values.
    EXPECT_EQ(firm.server, opened->workServerUrl);
    EXPECT_EQ(firm.token, opened->token);
    EXPECT_EQ(firm.registrationId, opened->registrationId);
    // Files and session must agree on the identity of the local data; otherwise the files could be
    // prepared for one database and another one opened.
    EXPECT_EQ(firm.dataIdentity, opened->localDatabaseIdentity());
    ASSERT_TRUE(database.has_value());
    EXPECT_EQ(database->firmId(), QString("00123"));
    EXPECT_EQ(database->posGod, QString("2026"));
}

// A database that fails must not cost the user the login: he reads the reason, and the screen goes
// back to the choice with the session it had.
TEST_F(LoginServicesTest, LocalDatabaseThatDoesNotOpenReturnsToTheFirmChoiceWithItsText)
{
    ASSERT_TRUE(m_server.isRunning());
    // Set before the firm is picked, because the recording service reads it at the moment it is
    // called.
    databaseFailure = "Lokalna baza nije otvorena.";
    LoginScreen screen(services());
    bool opened = false;
    std::optional<AppSession> returned;
    QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession&, bool) { opened = true; });
    QObject::connect(&screen, &LoginScreen::returnToFirmChoice, [&](const AppSession& s) { returned = s; });
    openDemoFirm(screen);
    ZuvConfirmDialog* message = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (message = screen.window()->findChild<ZuvConfirmDialog*>()) != nullptr; }, 20000));
    QStringList texts;
    for (QLabel* label : message->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains("Firma nije otvorena"));
    // The failure's own text is the first line, and the screen adds a second one that says the
    // login is kept.
    EXPECT_TRUE(texts.contains("Lokalna baza nije otvorena.\nPrijava je sačuvana. Vraćate se na izbor firme.")) << texts.join('|').toStdString();
    // The screen goes on only after the message is answered, so the signal is waited for after
    // this click.
    QTest::mouseClick(qobject_cast<QPushButton*>(message->actions().first()), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.has_value(); }, 15000));
    EXPECT_EQ(returned->firmId(), QString("00123"));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(calls.contains("opened"));
    // The firm did not open, so no session may be left as the active one, where other parts of the
    // program would find it.
    EXPECT_FALSE(AppSessionLifecycle::activeSession().has_value());
}

// The state kept for the old registration has to go before a new one begins, since it would
// otherwise be carried into it.
TEST_F(LoginServicesTest, NewRegistrationForgetsTheRegistrationsStateFirst)
{
    ASSERT_TRUE(m_server.isRunning());
    LoginScreen screen(services());
    screen.show();
    enrol(screen);
    // The first enrolment may have asked for services too. Clearing the list leaves only what the
    // new registration does.
    calls.clear();
    screen.beginRegistration();
    // Checked without a wait, so both the clearing and the change to the activation form have to
    // happen inside the call.
    EXPECT_EQ(calls, QStringList{"clear"});
    EXPECT_EQ(screen.mode(), LoginScreen::Mode::Activation);
}

// The text a missing service of the login shows, as the user reads it.
QString missingText(const char* service)
{
    // The names are spelled as they are reached in code: "assets.login" gives a text that ends
    // with "(nedostaje: LoginServices.assets.login).".
    return QString("Ova radnja nije dostupna u ovom prozoru (nedostaje: LoginServices.") + service + ").";
}

// Collects the texts of all labels below the widget, at any depth, so that a test needn't know how
// the dialog is put together.
QStringList labelTexts(QWidget* widget)
{
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

// A service the login's own steps need and that was not given stops the step and names itself
// where the step's failure shows; nothing after it runs.
TEST_F(LoginServicesTest, AMissingServiceOfTheLoginsStepsStopsTheStepAndSaysWhichOne)
{
    ASSERT_TRUE(m_server.isRunning());
    // One enrolment serves all the cases: each new screen finds the same stored registration and
    // starts at the login form.
    enrolDevice();
    struct Case
    {
        const char* service;
        // Assigning {} leaves an empty function, which is how a service counts as not given.
        std::function<void(LoginServices&)> remove;
        std::function<void(LoginScreen&)> step;
    };
    const auto login = [this](LoginScreen& screen) { typeLogin(screen, m_server.demoPassword()); };
    const auto newRegistration = [](LoginScreen& screen) { screen.beginRegistration(); };
    const Case cases[] = {
        {"assets.login", [](LoginServices& s) { s.assets.login = {}; }, login},
        {"session.clearing", [](LoginServices& s) { s.session.clearing = {}; }, newRegistration},
        {"clearRegistrationState", [](LoginServices& s) { s.clearRegistrationState = {}; }, newRegistration},
    };
    for (const Case& c : cases) {
        // The screen is owned by this turn of the loop and destroyed at its end, before the next
        // case builds its own.
        const std::unique_ptr<LoginScreen> shown = screenWithout(c.remove);
        LoginScreen& screen = *shown;
        ASSERT_EQ(screen.mode(), LoginScreen::Mode::Login) << c.service;
        c.step(screen);
        waitIdle(screen);
        EXPECT_TRUE(screen.errorText().contains(missingText(c.service))) << c.service << ": " << screen.errorText().toStdString();
        // This holds for the new registration as well: when its service is missing, the login form
        // stays and the current registration is kept in use.
        EXPECT_EQ(screen.mode(), LoginScreen::Mode::Login) << c.service;
        // An empty list says more than that the missing step didn't run. Without session.clearing
        // the registration's state was not cleared either, so that service is checked before
        // anything is forgotten.
        EXPECT_TRUE(calls.isEmpty()) << c.service << ": " << calls.join(',').toStdString();
        EXPECT_EQ(screen.window()->findChild<FirmChoiceDialog*>(), nullptr) << c.service;
    }
}

// The device's configuration has nowhere to go: the registration's load ends with the failure.
TEST_F(LoginServicesTest, WithoutAWatcherOfTheDeviceConfigurationTheLoadSaysWhy)
{
    ASSERT_TRUE(m_server.isRunning());
    enrolDevice();
    // No step is pressed in this test. The failure comes from the screen's own start, which
    // screenWithout has already waited for.
    const std::unique_ptr<LoginScreen> screen = screenWithout([](LoginServices& s) { s.deviceConfigLoaded = {}; });
    EXPECT_TRUE(screen->errorText().contains(missingText("deviceConfigLoaded"))) << screen->errorText().toStdString();
    // The error names the missing service, and the message beside it assures the user that the
    // saved registrations are still there.
    EXPECT_EQ(screen->message(), QString("Učitavanje registracije nije završeno. Sačuvane registracije nisu obrisane."));
}

// A service the firm's opening needs and that was not given keeps the firm closed: the message
// over the choice names it and no session opens.
TEST_F(LoginServicesTest, AMissingServiceOfTheFirmsOpeningKeepsTheFirmClosedAndSaysWhichOne)
{
    ASSERT_TRUE(m_server.isRunning());
    enrolDevice();
    const struct
    {
        const char* service;
        std::function<void(LoginServices&)> remove;
        // The lists fix the order of the steps. Without waitForSchema the firm's files are not
        // prepared, so the wait comes before them. Without session.opened the database is not
        // opened, so that service is checked before the opening and not after it.
        QStringList ran; // the services asked before the missing one
    } cases[] = {
        {"waitForSchema", [](LoginServices& s) { s.waitForSchema = {}; }, {"login"}},
        {"assets.firm", [](LoginServices& s) { s.assets.firm = {}; }, {"login"}},
        {"openSessionDatabase", [](LoginServices& s) { s.openSessionDatabase = {}; }, {"login", "firm"}},
        {"session.opened", [](LoginServices& s) { s.session.opened = {}; }, {"login", "firm"}},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<LoginScreen> shown = screenWithout(c.remove);
        LoginScreen& screen = *shown;
        bool opened = false;
        QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession&, bool) { opened = true; });
        typeLogin(screen, m_server.demoPassword());
        FirmChoiceDialog* choice = nullptr;
        // The choice itself still has to come up in each case, since these services are needed
        // only once a firm has been picked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (choice = screen.window()->findChild<FirmChoiceDialog*>()) != nullptr; }, 20000))
            << c.service << ": " << screen.errorText().toStdString();
        choice->list()->itemClicked(choice->list()->item(0));
        ZuvConfirmDialog* message = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (message = screen.window()->findChild<ZuvConfirmDialog*>()) != nullptr; }, 20000))
            << c.service;
        const QStringList texts = labelTexts(message);
        EXPECT_TRUE(texts.contains("Firma nije otvorena")) << c.service << ": " << texts.join('|').toStdString();
        // The missing service's text stands in a label of several lines, so the texts are joined
        // and searched instead of compared one by one.
        EXPECT_TRUE(texts.join('\n').contains(missingText(c.service))) << c.service << ": " << texts.join('|').toStdString();
        EXPECT_FALSE(opened) << c.service;
        EXPECT_EQ(calls, c.ran) << c.service << ": " << calls.join(',').toStdString();
    }
}

// Sets a one-time answer of the running server for one route.
void injectFault(const QString& serverUrl, const QByteArray& json)
{
    // The JSON is sent as given and names the method, path, status and body of the answer to come.
    // An ASSERT in here leaves only this function, so a test that calls it continues after a
    // failure.
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(serverUrl + "/__faults/set")};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.post(request, json);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
    ASSERT_EQ(reply->error(), QNetworkReply::NoError);
    reply->deleteLater();
}

// Adds to the fixture the steps for a device with several registrations: two enrolments, the
// dialog that manages them, and the buttons on its cards.
class RegistrationsTest : public LoginScreenTest
{
protected:
    // Two enrolments of the demo user: the main operator "00" and the warehouse operator "01".
    void enrolBoth(LoginScreen& screen)
    {
        enrol(screen);
        screen.beginRegistration();
        // The e-mail decides the operator, so the same PIB with the other address gives a second
        // registration rather than a renewal of the first.
        enrol(screen, "magacin@example.invalid");
        ASSERT_EQ(ZuvDeviceRegistrations::loaded().items().size(), 2);
    }

    ServerRegistrationManager* openManager(LoginScreen& screen)
    {
        QTest::mouseClick(screen.registrationPanel()->manageButton(), Qt::LeftButton);
        ServerRegistrationManager* dialog = nullptr;
        // An EXPECT is used because ASSERT can't stand in a function that returns a value. When
        // the dialog doesn't appear the result is null, and callers have to test it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = screen.window()->findChild<ServerRegistrationManager*>()) != nullptr; }, 15000));
        return dialog;
    }

    static QWidget* card(ServerRegistrationManager* dialog, const QString& id)
    {
        for (QWidget* w : dialog->findChildren<QWidget*>("registrationCard")) {
            // A removed card can linger as a hidden widget until it is deleted, so hidden ones
            // don't count. Null therefore means that no such card is on screen.
            if (!w->isHidden() && w->property("registrationId").toString() == id)
                return w;
        }
        return nullptr;
    }

    static void press(QWidget* within, const char* name)
    {
        // These assertions end only the helper and not the test. They keep a missing card or
        // button from being used as a null pointer.
        ASSERT_NE(within, nullptr);
        auto* button = within->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Presses a card's button and waits until the dialog's action has ended.
    void pressAndWait(ServerRegistrationManager* dialog, const QString& id, const char* name)
    {
        // The click only starts the dialog's action, which waits for the server. Reading the error
        // or the store before busy() is over would show the state from before.
        press(card(dialog, id), name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 20000));
    }

    // One enrolment of the demo operator with the registrations dialog open over it.
    ServerRegistrationManager* enrolAndOpen(LoginScreen& screen, server::ServerRegistration& enrolled)
    {
        screen.show();
        enrol(screen);
        // Copied from the store after the first enrolment, when the list has one entry. The copy
        // stays usable after the store changes.
        enrolled = ZuvDeviceRegistrations::loaded().items().first();
        return openManager(screen);
    }

    // Logged in where the server says it is itself the user's local server; the open firm choice.
    FirmChoiceDialog* loginOnOwnLocalServer(LoginScreen& screen)
    {
        screen.show();
        enrol(screen);
        // The answer has to be in place before the login, which asks for the ticket on its way to
        // the firm choice. It claims that this server is both local and the current one.
        injectFault(m_server.url(), R"({"method":"POST","path":"/customer-server/local-admin/ticket","status":200,"times":5,)"
                                    R"("body":"{\"local\":true,\"current_local\":true}"})");
        typeLogin(screen, m_server.demoPassword());
        FirmChoiceDialog* choice = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (choice = screen.window()->findChild<FirmChoiceDialog*>()) != nullptr; }, 20000))
            << screen.errorText().toStdString();
        return choice;
    }

    static QPushButton* buttonByText(QWidget* within, const QString& text)
    {
        // The first button that has the text and is not hidden is taken, so leftover hidden ones
        // are passed over. Null means that there is none.
        for (QPushButton* b : within->findChildren<QPushButton*>())
            if (b->text() == text && !b->isHidden())
                return b;
        return nullptr;
    }
};

// Each registration has its own file and its own remembered name, and changing between them must
// not mix these up.
TEST_F(RegistrationsTest, PanelSwitchesBetweenEnrolmentsAndEachKeepsItsUserName)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    screen.resize(480, 680);
    screen.show();
    enrolBoth(screen);
    server::ServerRegistrationStore& store = ZuvDeviceRegistrations::loaded();
    const QList<server::ServerRegistration> items = store.items();
    // The newest enrolment becomes the active one, while the list keeps the order in which they
    // were made.
    EXPECT_EQ(store.activeId(), items[1].id());
    EXPECT_NE(items[0].iniPath, items[1].iniPath);
    EXPECT_TRUE(QFile::exists(items[0].iniPath));
    QComboBox* selector = screen.registrationPanel()->selector();
    ASSERT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->itemText(0), items[0].label() + " · Operater 00");
    EXPECT_EQ(selector->itemText(1), items[1].label() + " · Operater 01");
    EXPECT_EQ(screen.registrationPanel()->nameText(), QString("Server: ZUV WEB"));

    // A login with the warehouse operator remembers its user name for its own registration only.
    field<QLineEdit>(screen, "userName")->setText("magacin-pera");
    // The test writes the setting itself, under the key made of the common name and the
    // registration's id, as if that operator had been remembered.
    QSettings().setValue("login_user_name_" + items[1].id(), "magacin-pera");
    test::saveScreenshot(&screen, "login_registrations_panel");

    selector->setFocus();
    // The selector stands on the second entry, so Up moves to the first one and starts the change
    // of registration.
    QTest::keyClick(selector, Qt::Key_Up);
    waitIdle(screen);
    EXPECT_EQ(ZuvDeviceRegistrations::store().activeId(), items[0].id());
    EXPECT_EQ(screen.mode(), LoginScreen::Mode::Login) << screen.errorText().toStdString();
    // The name was typed and remembered for the other registration, so after the change it must be
    // gone from the field.
    EXPECT_NE(field<QLineEdit>(screen, "userName")->text(), QString("magacin-pera"));
    // Choosing the active one again does nothing.
    QTest::keyClick(selector, Qt::Key_Down);
    QTest::keyClick(selector, Qt::Key_Up);
    waitIdle(screen);
    EXPECT_EQ(ZuvDeviceRegistrations::store().activeId(), items[0].id());
}

// Goes through a refused and an accepted removal, and checks each time what is left in the dialog,
// in the store and on disk.
TEST_F(RegistrationsTest, UnregisteringAsksThePasswordAndRemovesOnlyThatRegistration)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    screen.resize(700, 760);
    screen.show();
    enrolBoth(screen);
    // The list is a copy, so the removed registration's id and file path can still be used at the
    // end of the test.
    const QList<server::ServerRegistration> items = ZuvDeviceRegistrations::loaded().items();
    const QString warehouse = items[1].id();
    ServerRegistrationManager* dialog = openManager(screen);
    ASSERT_NE(dialog, nullptr);
    press(card(dialog, warehouse), "unregisterDevice");
    QTest::keyClicks(dialog->userNameField(), test::ZuvServerProcess::demoUserName("01"));
    QTest::keyClicks(dialog->passwordField(), "pogresna");
    test::saveScreenshot(screen.window(), "registrations_manager");
    pressAndWait(dialog, warehouse, "confirmUnregister");
    EXPECT_EQ(dialog->error(), QString("Pogrešno korisničko ime ili lozinka."));
    // A refused password changes nothing on the device: both registrations are still in the store.
    EXPECT_EQ(ZuvDeviceRegistrations::loaded().items().size(), 2);

    // The demo password depends on the operator, so the one for "01" is needed to remove the
    // warehouse registration.
    dialog->passwordField()->setText(m_server.demoPassword("01"));
    pressAndWait(dialog, warehouse, "confirmUnregister");
    EXPECT_TRUE(dialog->error().isEmpty()) << dialog->error().toStdString();
    EXPECT_EQ(card(dialog, warehouse), nullptr);
    server::ServerRegistrationStore& store = ZuvDeviceRegistrations::loaded();
    ASSERT_EQ(store.items().size(), 1);
    // The removed registration was the active one, so the one that remains has to take its place.
    EXPECT_EQ(store.activeId(), items[0].id());
    EXPECT_TRUE(store.token(warehouse).isEmpty());
    EXPECT_TRUE(QFile::exists(items[1].iniPath)); // the folder and its file stay on disk

    // Closing reloads the login screen with the remaining registration.
    QTest::mouseClick(buttonByText(dialog, "Zatvori"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.window()->findChild<ServerRegistrationManager*>() == nullptr; }, 15000));
    waitIdle(screen);
    EXPECT_EQ(screen.mode(), LoginScreen::Mode::Login);
    // With a single registration there is nothing to choose between, so the selector goes away
    // again.
    EXPECT_FALSE(screen.registrationPanel()->selector()->isVisible());
}

// The device trusts a confirmation only when it names the very registration that was to be
// removed.
TEST_F(RegistrationsTest, UnregisterReplyForAnotherDeviceRemovesNothing)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    server::ServerRegistration r;
    ServerRegistrationManager* dialog = enrolAndOpen(screen, r);
    ASSERT_NE(dialog, nullptr);
    // The reply is an ok with the right user and operator, and only the device id is a different
    // one. The JSON is put together from raw pieces because the ids are known only after the
    // enrolment.
    injectFault(m_server.url(), R"({"method":"POST","path":"/activation/unregister-device","status":200,"body":"{\"ok\":true,\"user_id\":\")"
                                    + r.userId.toUtf8() + R"(\",\"oper_id\":\")" + r.operId.toUtf8()
                                    + R"(\",\"device_id\":\"drugi\"}"})");
    press(card(dialog, r.id()), "unregisterDevice");
    QTest::keyClicks(dialog->userNameField(), test::ZuvServerProcess::demoUserName());
    // The right password is typed, so only the wrong device id in the reply can be the reason for
    // the refusal.
    QTest::keyClicks(dialog->passwordField(), m_server.demoPassword());
    pressAndWait(dialog, r.id(), "confirmUnregister");
    EXPECT_EQ(dialog->error(), QString("Server nije potvrdio odjavu izabrane registracije. Lokalni podaci su sačuvani."));
    EXPECT_EQ(ZuvDeviceRegistrations::loaded().items().size(), 1);
    // The token has to stay as well; without it the registration that was kept could no longer log
    // in.
    EXPECT_FALSE(ZuvDeviceRegistrations::store().token(r.id()).isEmpty());
}

TEST_F(RegistrationsTest, CheckingTheServerNamesTheAssignedAddress)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    server::ServerRegistration r;
    ServerRegistrationManager* dialog = enrolAndOpen(screen, r);
    ASSERT_NE(dialog, nullptr);
    // The stand-in central server answers over plain loopback http, which a check never accepts.
    pressAndWait(dialog, r.id(), "checkRegistration");
    EXPECT_EQ(dialog->error(), QString("Centrala nije potvrdila bezbednu adresu servera."));

    injectFault(m_server.url(), R"({"method":"POST","path":"/customer-server/registration-route","status":200,"body":"{\"local\":true,\"server_url\":\"https://Work.Example.rs/\",\"server_id\":\"s-1\"}"})");
    pressAndWait(dialog, r.id(), "checkRegistration");
    EXPECT_TRUE(dialog->error().isEmpty());
    EXPECT_EQ(dialog->checkResult(r.id()), QString("Trenutno dodeljen server: https://work.example.rs. Sačuvana registracija koristi "
                                                   "drugu adresu. Možete napraviti novu registraciju."));

    // "local" is a text here and not a boolean. A reply of the wrong type confirms nothing, even
    // though it is valid JSON with status 200.
    injectFault(m_server.url(), R"({"method":"POST","path":"/customer-server/registration-route","status":200,"body":"{\"local\":\"da\"}"})");
    pressAndWait(dialog, r.id(), "checkRegistration");
    EXPECT_EQ(dialog->error(), QString("Centrala nije potvrdila server registracije."));
}

// A registration started from a card must be free to abandon: until the new one is confirmed the
// old one remains and comes back on request.
TEST_F(RegistrationsTest, NewRegistrationFromACardFillsTheFormAndCanBeCancelled)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    server::ServerRegistration r;
    ServerRegistrationManager* dialog = enrolAndOpen(screen, r);
    ASSERT_NE(dialog, nullptr);
    press(card(dialog, r.id()), "newRegistration");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.mode() == LoginScreen::Mode::Activation; }, 15000));
    // The PIB and e-mail are taken from the card, so the user needs to ask only for the code.
    EXPECT_EQ(field<QLineEdit>(screen, "pib")->text(), r.pib);
    EXPECT_EQ(field<QLineEdit>(screen, "email")->text(), r.email);
    EXPECT_EQ(screen.enrolmentTarget(), QString("auto"));
    // While the new registration is open, the token of the old one is not given out under this
    // name. It comes back after the cancel, as the last check shows, so it was put aside and not
    // deleted.
    EXPECT_TRUE(ZuvDeviceConfig::readSecureValue("user_token").isEmpty());
    auto* back = field<QPushButton>(screen, "backToSavedServers");
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    waitIdle(screen);
    EXPECT_EQ(screen.mode(), LoginScreen::Mode::Login);
    EXPECT_FALSE(ZuvDeviceConfig::readSecureValue("user_token").isEmpty());
}

// A device from before there were several registrations has one shared file with the token in it.
// Its start has to turn that into a registration without a new enrolment.
TEST_F(RegistrationsTest, OldSingleFileDeviceBecomesARegistrationWithItsUserName)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    const QString shared = m_dir.path() + "/programdata/ZUVWEB/Data";
    QDir().mkpath(shared);
    QFile ini(shared + "/ROZERAD.INI");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Unlike the files written by an enrolment, this one carries user_token in readable form.
    // User, operator and device id are what the registration is made from.
    ini.write("[USER]\nuser_id=10001\noper_id=00\nuser_name=Demo\nuser_token=staro\n[DEVICE]\ndevice_id=dev-old\n");
    ini.close();
    // The name stands under the common key without a registration's id, since there used to be
    // just one.
    QSettings().setValue("login_user_name", "stari-korisnik");
    QSettings().setValue("login_remember_user_name", true);
    LoginScreen screen(quietLoginServices());
    screen.show();
    waitIdle(screen);
    EXPECT_EQ(screen.mode(), LoginScreen::Mode::Login) << screen.errorText().toStdString();
    server::ServerRegistrationStore& store = ZuvDeviceRegistrations::loaded();
    ASSERT_TRUE(store.active().has_value());
    // The file is taken over where it lies; it is not moved into a folder of its own.
    EXPECT_EQ(store.active()->iniPath, shared + "/ROZERAD.INI");
    EXPECT_EQ(store.active()->deviceId, QString("dev-old"));
    EXPECT_EQ(store.token(), QString("staro"));
    // The remembered name has moved to the key with the registration's id, and the check below
    // shows that the login form uses it.
    EXPECT_EQ(QSettings().value("login_user_name_" + store.activeId()).toString(), QString("stari-korisnik"));
    EXPECT_EQ(field<QLineEdit>(screen, "userName")->text(), QString("stari-korisnik"));
    // Settings can outlast the test, and this common key would hand the name to another test's
    // registration.
    QSettings().remove("login_user_name");
}

TEST(LoginSettingsMenu, LoginLinesLeaveOutBlankNames)
{
    LoginSettingsMenu::Login login;
    login.serverLabel = "https://api.example.rs";
    login.userId = "10001";
    // A name made only of spaces counts as missing, so the line shows the id without a dash after
    // it.
    login.userName = "  ";
    login.operId = "01";
    const QStringList lines = LoginSettingsMenu::loginLines(login);
    // Operator and user leave out a missing name, but the device line stays and shows "-", so
    // there are three lines in either case.
    EXPECT_EQ(lines, (QStringList{"Server: https://api.example.rs", "Korisnik: 10001   Operater: 01", "Uređaj: -"}));
    login.userName = "Demo";
    login.operName = "Pera";
    login.deviceName = "kasa-1";
    EXPECT_EQ(LoginSettingsMenu::loginLines(login)[1], QString("Korisnik: 10001 - Demo   Operater: 01 - Pera"));
}

// Adds the way into the settings menu and the handling of the device slots to the steps for
// registrations.
class SettingsMenuTest : public RegistrationsTest
{
protected:
    // Logged in as the main operator, the firm choice open, its "Podešavanja" pressed.
    LoginSettingsMenu* openSettings(LoginScreen& screen)
    {
        screen.resize(900, 800);
        screen.show();
        enrol(screen);
        typeLogin(screen, m_server.demoPassword());
        FirmChoiceDialog* choice = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (choice = screen.window()->findChild<FirmChoiceDialog*>()) != nullptr; }, 20000));
        // The failed EXPECT above doesn't stop the function, so null is returned here before the
        // choice is used.
        if (!choice)
            return nullptr;
        QTest::mouseClick(buttonByText(choice, "Podešavanja"), Qt::LeftButton);
        LoginSettingsMenu* menu = nullptr;
        // The menu appears before its devices have been read from the server, so the wait asks for
        // both. The assignment inside the condition is intended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (menu = screen.window()->findChild<LoginSettingsMenu*>()) && !menu->devices().isEmpty(); }, 20000))
            << (menu ? menu->error().toStdString() : std::string("no menu"));
        // The device rows are drawn by the same turn that filled the list; let it end first.
        QCoreApplication::processEvents();
        return menu;
    }

    // A second device of the demo operator, enrolled straight on the server.
    void enrolOtherDevice()
    {
        const QString pib = demoValue(m_server.dataDir(), "PIB: (\\d+)");
        QNetworkAccessManager nam;
        auto post = [&](const QString& path, const QJsonObject& body) {
            QNetworkRequest request{QUrl(m_server.url() + path)};
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply* reply = nam.post(request, QJsonDocument(body).toJson());
            EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
            reply->deleteLater();
        };
        // The request and the confirmation must carry the same PIB, e-mail and device id, because
        // the code belongs to that request. The login screen is not involved, so this device's own
        // store doesn't change.
        post("/activation/request", {{"pib", pib}, {"email", "demo@example.invalid"}, {"device_id", "kasa-2"}});
        // Read after the request's reply has arrived, since this file also held the code from the
        // screen's own enrolment.
        QFile codeFile(QDir(m_server.dataDir()).filePath("mail/activation-" + pib + ".txt"));
        ASSERT_TRUE(codeFile.open(QIODevice::ReadOnly));
        post("/activation/confirm", {{"pib", pib}, {"email", "demo@example.invalid"}, {"device_id", "kasa-2"},
                                     {"device_name", "Kasa 2"}, {"code", QString::fromLatin1(codeFile.readAll()).trimmed()}});
    }

    static QWidget* slotRow(LoginSettingsMenu* menu, int slot)
    {
        // The slot numbers begin at 1 while devices() is counted from 0, so slot 2 is
        // devices()[1]. Hidden rows are left over from an earlier drawing and are passed over.
        for (QWidget* w : menu->findChildren<QWidget*>("deviceSlot"))
            if (!w->isHidden() && w->property("slot").toInt() == slot)
                return w;
        return nullptr;
    }

    static void confirmQuestion(QWidget* window)
    {
        ZuvConfirmDialog* question = nullptr;
        // The question is looked up by its object name as well as its type, since other
        // confirmation dialogs can be open in the same window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (question = window->findChild<ZuvConfirmDialog*>("deviceLogoutQuestion")) != nullptr; }, 15000));
        QTest::mouseClick(buttonByText(question, "Da, odjavi"), Qt::LeftButton);
    }
};

// The main operator "00" gets the supervisor entry. The test also looks at one used and one free
// slot.
TEST_F(SettingsMenuTest, MainOperatorSeesTheSupervisorAndThisDeviceInItsSlot)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    LoginSettingsMenu* menu = openSettings(screen);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->findChild<QPushButton*>("settings_supervisor"), nullptr);
    EXPECT_TRUE(menu->findChild<QPushButton*>("settings_autoLogout")->isEnabled());
    // The list holds the slots and not only the registered devices: there is one device here and
    // there are still three entries.
    ASSERT_EQ(menu->devices().size(), 3);
    QWidget* own = slotRow(menu, 1);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(buttonByText(own, "Odjavi ovaj uređaj"), nullptr);
    QWidget* free = slotRow(menu, 2);
    ASSERT_NE(free, nullptr);
    EXPECT_TRUE(free->findChild<QLabel*>("deviceText")->text().startsWith("DEVICE2: slobodan slot\nPlatforma: -"));
    // A free slot has no device that could be logged out, so the button must be missing and not
    // just disabled.
    EXPECT_EQ(free->findChild<QPushButton*>("logoutDevice"), nullptr);
    test::saveScreenshot(screen.window(), "login_settings_menu");
    QTest::mouseClick(menu->findChild<QPushButton*>("closeSettings"), Qt::LeftButton);
    // The menu is gone only after its closing has been processed, so its absence is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.window()->findChild<LoginSettingsMenu*>() == nullptr; }, 15000));
    // Back in the choice, with the firm list read again.
    FirmChoiceDialog* choice = screen.window()->findChild<FirmChoiceDialog*>();
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return choice->list()->count() == 3; }, 15000)); // the demo user's three firms
}

// A failed second reading must not empty a choice that already works.
TEST_F(SettingsMenuTest, FirmListThatCannotBeReadAgainKeepsTheChoiceWithTheReason)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    LoginSettingsMenu* menu = openSettings(screen);
    ASSERT_NE(menu, nullptr);
    // Set after the menu has opened. The first reading of the firms was a good one, and only the
    // reading that follows the menu's closing meets the 500.
    server::test::setFault(m_server.url(), "GET", "/user/firms", 500, R"({"detail":"Centrala je zauzeta."})");
    QTest::mouseClick(menu->findChild<QPushButton*>("closeSettings"), Qt::LeftButton);
    FirmChoiceDialog* choice = screen.window()->findChild<FirmChoiceDialog*>();
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !choice->notice().isEmpty(); }, 20000));
    // The screen's own words come first and the server's detail after them, without the status
    // number.
    EXPECT_EQ(choice->notice(), QString("Osvežavanje firmi nije uspelo: Centrala je zauzeta."));
    EXPECT_EQ(choice->list()->count(), 3); // the demo user's three firms, as first read
    // The note goes by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return choice->notice().isEmpty(); }, 15000));
}

// Logging out some other device concerns only that slot: the menu, the login and this device's
// registration all go on.
TEST_F(SettingsMenuTest, LoggingOutAnotherDeviceKeepsTheMenuOpen)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    LoginSettingsMenu* menu = openSettings(screen);
    ASSERT_NE(menu, nullptr);
    enrolOtherDevice();
    // The second device was enrolled behind the menu's back, so the list has to be read again. The
    // task is kept in a variable while the wait below lets it run.
    QCoro::Task<> reloading = menu->loadDevices();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->devices().size() == 3 && menu->devices()[1].isRegistered(); }, 10000));
    // Clears an error that the reading may have left, so the later check of an empty error speaks
    // only about the logout.
    menu->showDevicesError({});
    QWidget* other = slotRow(menu, 2);
    ASSERT_NE(other, nullptr);
    QTest::mouseClick(buttonByText(other, "Odjavi"), Qt::LeftButton);
    confirmQuestion(screen.window());
    // Both conditions are needed: the action has ended, and the list has been read again with the
    // slot free.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->busy() && !menu->devices()[1].isRegistered(); }, 20000)) << menu->error().toStdString();
    EXPECT_TRUE(menu->error().isEmpty());
    EXPECT_NE(screen.window()->findChild<LoginSettingsMenu*>(), nullptr);
    EXPECT_TRUE(menu->devices()[0].isRegistered());
}

// Logging out the device in use takes away the ground for the login itself, so it ends in a
// completed logout and not back in the menu.
TEST_F(SettingsMenuTest, LoggingOutThisDeviceEndsTheLoginAndRemovesItsRegistration)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    bool loggedOut = false;
    QObject::connect(&screen, &LoginScreen::logoutCompleted, [&] { loggedOut = true; });
    LoginSettingsMenu* menu = openSettings(screen);
    ASSERT_NE(menu, nullptr);
    // The own device's button has a text of its own, different from the "Odjavi" on the other
    // rows.
    QPushButton* own = buttonByText(slotRow(menu, 1), "Odjavi ovaj uređaj");
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->isEnabled() && own->isVisible()) << own->isEnabled() << own->isVisible();
    QTest::mouseClick(own, Qt::LeftButton);
    confirmQuestion(screen.window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedOut; }, 20000));
    // The store is loaded again, so this checks what was saved. The line below checks that no
    // removed registration is still held as active.
    EXPECT_TRUE(ZuvDeviceRegistrations::loaded().items().isEmpty());
    EXPECT_FALSE(ZuvDeviceRegistrations::store().active().has_value());
}

TEST_F(RegistrationsTest, FirmsOfTheUsersOwnLocalServerReplaceItsEntriesInTheChoice)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    FirmChoiceDialog* choice = loginOnOwnLocalServer(screen);
    ASSERT_NE(choice, nullptr);
    // The central list's entries (not the user's own, not local routes) stay; the local server's
    // firms come after them, owned by the user and routed to that server. The demo user's main
    // operator has three firms (one of another owner), each listed by both.
    ASSERT_EQ(screen.firms().size(), 6);
    // The central entries take the places 0 to 2, so 3 is the first one from the local server. It
    // has the same firm id as a central entry, and the route is what tells them apart.
    const UserFirm& local = screen.firms()[3];
    EXPECT_EQ(local.firmId, test::ZuvServerProcess::demoFirmId());
    EXPECT_EQ(local.serverRoute.value("source").toString(), QString("local-supervisor"));
    EXPECT_EQ(local.serverRoute.value("effective_url").toString(), m_server.url());
    // The owner is the logged-in user, because the firms of his own local server count as his.
    EXPECT_EQ(local.ownerId, test::ZuvServerProcess::demoUserId());
    EXPECT_NE(screen.firms()[0].serverRoute.value("source").toString(), QString("local-supervisor"));
    EXPECT_NE(screen.firms()[1].serverRoute.value("source").toString(), QString("local-supervisor"));
    EXPECT_NE(screen.firms()[2].serverRoute.value("source").toString(), QString("local-supervisor"));
    EXPECT_EQ(screen.firms()[5].serverRoute.value("source").toString(), QString("local-supervisor"));
    EXPECT_EQ(choice->list()->count(), 6);
    EXPECT_TRUE(choice->notice().isEmpty());
}

// When one of the two sources fails, the other is still shown with a note, and the login is not
// given up.
TEST_F(RegistrationsTest, CentralFirmsThatTheLocalServerCannotListLeaveItsOwnFirmsWithANote)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    LoginScreen screen(quietLoginServices());
    // The server cannot list the central firms this time.
    server::test::setFault(m_server.url(), "GET", "/customer-server/local-admin/central-firms", 503, R"({"detail":"x"})");
    FirmChoiceDialog* choice = loginOnOwnLocalServer(screen);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->notice(), QString("Centralne firme trenutno nisu dostupne. Lokalne firme možete koristiti."));
    ASSERT_FALSE(screen.firms().isEmpty());
    // The local server's firms come last in the list, so its last entry shows that they arrived.
    EXPECT_EQ(screen.firms().last().serverRoute.value("source").toString(), QString("local-supervisor"));
}


// A firm choice that is on screen and not yet answered (an answered one may linger until deleted).
} // namespace

namespace {

// "Zauzeće prostora" is handed the login's server, token and firms, before any firm is open.
TEST_F(SettingsMenuTest, StorageEntryGetsTheLoginsServerTokenAndFirms)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    QString url, token;
    QList<UserFirm> firms;
    LoginServices services = quietLoginServices();
    // The entry is installed under the key "storage", and the menu's button carries the same word
    // in its object name. The values are copied, so they can be read after the action has
    // returned.
    services.firmListActions.insert("storage", [&](QWidget*, QString u, QString t, QList<UserFirm> f) {
        url = u;
        token = t;
        firms = f;
    });
    LoginScreen screen(services);
    LoginSettingsMenu* menu = openSettings(screen);
    ASSERT_NE(menu, nullptr);
    auto* storage = menu->findChild<QPushButton*>("settings_storage");
    ASSERT_NE(storage, nullptr);
    QTest::mouseClick(storage, Qt::LeftButton);
    // The firms are assigned last, so once they are there the address and the token are set too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !firms.isEmpty(); }, 10000));
    EXPECT_EQ(url, m_server.url());
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(firms.size(), 3);
}

} // namespace

namespace zuv {
namespace {

// While a step runs its button shows the turning circle in place of its label ("…" was not it),
// disabled; the label comes back when the step ends. A table of the login, enrolment and
// password-reset buttons.
TEST(LoginBusyButtons, TheCircleStandsInPlaceOfTheLabelWhileBusy)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* login = new LoginFormPage(false, QString(), &window);
    auto* activation = new ActivationFormPage(QString(), QString(), &window);
    bool submitted = false;
    bool answer = false;
    auto* reset = new PasswordResetConfirmDialog(
        [&submitted, &answer](QString, QString) -> QCoro::Task<> {
            // Tells the test that the dialog has passed its own checks and is now waiting for the
            // answer.
            submitted = true;
            // The server answers when the test has looked at the busy dialog.
            while (!answer) {
                // Each short sleep gives control back to the event loop, so the window can be
                // drawn and checked while the request is still open.
                QCoro::Task<> waiting = QCoro::sleepFor(std::chrono::milliseconds(10));
                co_await waiting;
            }
        },
        nullptr, &window);
    column->addWidget(login);
    column->addWidget(activation);
    column->addWidget(reset);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    LoginFormPage::View loginView;
    // A page that hasn't finished its first load or has no requested code may keep its buttons
    // disabled. Both flags are set so that busy alone decides what the table sees.
    loginView.initialLoaded = true;
    ActivationFormPage::View activationView;
    activationView.codeRequested = true;
    // Both pages get the same state in one call, so the table can go through the buttons of the
    // two forms together.
    const auto busy = [&](bool on) {
        loginView.busy = on;
        activationView.busy = on;
        login->show(loginView);
        activation->show(activationView);
    };
    const struct
    {
        QPushButton* button;
        QString label;
    } buttons[] = {
        {window.findChild<QPushButton*>("loginButton"), "Prijava"},
        {window.findChild<QPushButton*>("requestCode"), "Pošalji zahtev za dobijanje koda"},
        {window.findChild<QPushButton*>("confirmCode"), "Potvrdi aktivaciju"},
    };
    busy(true);
    test::saveScreenshot(&window, "login_buttons_busy");
    for (const auto& b : buttons) {
        ASSERT_NE(b.button, nullptr) << b.label.toStdString();
        EXPECT_TRUE(b.button->text().isEmpty()) << b.label.toStdString();
        EXPECT_FALSE(b.button->icon().isNull()) << b.label.toStdString();
        EXPECT_FALSE(b.button->isEnabled()) << b.label.toStdString();
        // The label is gone from the face of the button, so its accessible name has to keep it for
        // screen readers.
        EXPECT_EQ(b.button->accessibleName(), b.label);
    }
    busy(false);
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text(), b.label);
        EXPECT_TRUE(b.button->isEnabled()) << b.label.toStdString();
    }
    // The label that returns is taken from the present view and not remembered from before: with
    // retry set, the login button comes back with a different text.
    loginView.retry = true;
    busy(true);
    busy(false);
    EXPECT_EQ(buttons[0].button->text(), QString("Pokušaj ponovo"));

    // The code has six digits and the passwords are equal. With anything else the dialog would
    // refuse the input itself and never reach the waiting step.
    reset->codeField()->setText("123456");
    reset->passwordField()->setText("nova-lozinka");
    reset->repeatField()->setText("nova-lozinka");
    QCoro::Task<> confirming = reset->confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return submitted; }, 30000));
    EXPECT_TRUE(reset->confirmButton()->text().isEmpty());
    EXPECT_FALSE(reset->confirmButton()->icon().isNull());
    EXPECT_FALSE(reset->confirmButton()->isEnabled());
    EXPECT_EQ(reset->confirmButton()->accessibleName(), QString("Promeni lozinku"));
    // The open request is released and the task waited for, so the dialog isn't destroyed with the
    // window in the middle of its work.
    answer = true;
    ZUV_WAIT(confirming);
}

// The login card keeps its width whatever the device record holds: a long user or device name is
// cut with an ellipsis on its one line (the whole name in its tooltip), and the eye at the password
// field's end shows the typed password and hides it again.
TEST(LoginFormLook, LongRecordNamesAreCutAndTheEyeShowsThePassword)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* login = new LoginFormPage(true, QStringLiteral("pera"), &window);
    column->addWidget(login);
    // The window has the size of the login window. The long names below are wider than one line of
    // it, so they have to be cut.
    window.resize(480, 680);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LoginFormPage::View view;
    view.initialLoaded = true;
    view.version = QStringLiteral("2.14.7");
    const QString longName = QStringLiteral("Preduzeće za promet robe na veliko i malo Dugačko Ime d.o.o. Beograd-Novi Beograd");
    view.iniUserName = longName;
    view.pib = QStringLiteral("101234569");
    view.deviceName = QStringLiteral("Računar u računovodstvu na drugom spratu, kancelarija broj 214, levo od ulaza");
    login->show(view);

    auto* user = window.findChild<ZuvElidedLabel*>("configUser");
    auto* pib = window.findChild<ZuvElidedLabel*>("configPib");
    auto* device = window.findChild<ZuvElidedLabel*>("configDevice");
    ASSERT_TRUE(user && pib && device);
    // Whether a text is cut is known only after the layout has given the label its width, hence
    // the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return user->isCut() && device->isCut(); }, 5000)) << user->shownText().toStdString();
    EXPECT_LE(login->width(), 430);
    // The version beside the heading stands whole once the layout has settled.
    auto* version = window.findChild<QLabel*>("loginVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("ver. 2.14.7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return version->width() >= version->sizeHint().width(); }, 5000))
        << version->width() << " < " << version->sizeHint().width();
    EXPECT_FALSE(user->shownText().contains(QLatin1Char('\n')));
    // 0x2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(user->shownText().endsWith(QChar(0x2026))) << user->shownText().toStdString();
    EXPECT_EQ(user->toolTip(), QStringLiteral("Korisnik: \"") + longName + QStringLiteral("\""));
    // The short value must stay whole, which shows that the cutting depends on the width and isn't
    // applied to each label.
    EXPECT_FALSE(pib->isCut());
    EXPECT_EQ(pib->shownText(), QStringLiteral("PIB: \"101234569\""));

    // After a wrong password the reset is offered as a small link at the right, under the field.
    view.forgotVisible = true;
    login->show(view);
    auto* forgot = window.findChild<QPushButton*>("forgotPassword");
    ASSERT_NE(forgot, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return forgot->isVisible(); }, 5000));
    EXPECT_EQ(forgot->text(), QStringLiteral("zaboravio sam lozinku"));
    EXPECT_LT(forgot->font().pointSizeF(), login->font().pointSizeF());
    EXPECT_EQ(forgot->palette().color(QPalette::ButtonText), forgot->palette().color(QPalette::Link));
    // Both right edges are brought into the form's own coordinates before they are compared, since
    // the widgets can have different parents. The link may end up to two pixels before the field
    // does.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return forgot->mapTo(login, QPoint(forgot->width(), 0)).x() >= login->passwordField()->mapTo(login, QPoint(login->passwordField()->width(), 0)).x() - 2;
    }, 5000));

    QLineEdit* password = login->passwordField();
    QTest::keyClicks(password, QStringLiteral("tajna"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QToolButton* eye = nullptr;
    // The eye is an action of the line edit, for which Qt creates a tool button inside the field.
    // The name belongs to the action, so the button is found through it.
    for (QToolButton* b : password->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->objectName() == QStringLiteral("showPassword"))
            eye = b;
    ASSERT_NE(eye, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return eye->isVisible(); }, 5000));
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Prikaži lozinku"));
    // QIcon has no comparison, so both icons are drawn at 16 pixels and compared as images.
    EXPECT_EQ(eye->icon().pixmap(16).toImage(), zuvIcon(ZuvIcon::Visibility).pixmap(16).toImage());
    test::saveScreenshot(&window, "login_form_long_record");
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Sakrij lozinku"));
    EXPECT_EQ(eye->icon().pixmap(16).toImage(), zuvIcon(ZuvIcon::VisibilityOff).pixmap(16).toImage());
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Showing and hiding changes only how the password is drawn; the typed text stays the same.
    EXPECT_EQ(login->password(), QStringLiteral("tajna"));
}

// The enrolment form top to bottom: the message, the choice of server, the way back to the saved
// servers under it, then the central server's name above the fields.
TEST(LoginFormLook, TheWayBackToSavedServersStandsUnderTheChoiceOfServer)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* form = new ActivationFormPage(QString(), QString(), &window);
    column->addWidget(form);
    window.resize(560, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ActivationFormPage::View view;
    // The way back is offered only when there are saved servers, so the flag is needed for the
    // button to show at all.
    view.savedServers = true;
    view.version = QStringLiteral("2.14.7");
    view.message = QStringLiteral("Kod je poslat na email. Važi 5 minuta.");
    form->show(view);
    auto* message = window.findChild<QLabel*>("loginMessage");
    auto* target = window.findChild<QComboBox*>();
    auto* back = window.findChild<QPushButton*>("backToSavedServers");
    auto* pib = window.findChild<QLineEdit*>("pib");
    ASSERT_TRUE(message && target && back && pib);
    ASSERT_TRUE(QTest::qWaitFor([&] { return back->isVisible() && message->isVisible(); }, 5000));
    // The widgets may have different parents, so each top edge is taken in the window's
    // coordinates before the order is checked.
    const auto top = [&](QWidget* w) { return w->mapTo(&window, QPoint(0, 0)).y(); };
    // The layout may still be moving after the message has appeared, so the order is waited for.
    // On failure the four positions are printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return top(message) < top(target) && top(target) < top(back) && top(back) < top(pib); }, 5000))
        << top(message) << " " << top(target) << " " << top(back) << " " << top(pib);
    EXPECT_TRUE(test::showsIcon(back, ZuvIcon::Back));
    auto* version = window.findChild<QLabel*>("enrolmentVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("ver. 2.14.7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return version->width() >= version->sizeHint().width(); }, 5000))
        << version->width() << " < " << version->sizeHint().width();
    test::saveScreenshot(&window, "enrolment_form_saved_servers");
}

} // namespace
} // namespace zuv
