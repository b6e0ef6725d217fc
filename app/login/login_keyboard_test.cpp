// The login road as a user who works from the keyboard meets it: every step and every dialog is
// reached with Tab, filled by typing and left with Enter or Esc, and no mouse event is sent.
#include "app/login/login_screen.h"
#include "app/login/login_services_test_support.h"
#include "app/session/app_session_test_services.h"

#include "app/login/firm_choice_dialog.h"
#include "app/login/login_connection_error_panel.h"
#include "app/login/login_settings_menu.h"
#include "app/login/password_reset_dialog.h"
#include "app/login/server_registration_manager.h"
#include "app/login/server_registration_panel.h"
#include "app/session/app_session_lifecycle.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

using namespace zuv;
using zuv::login_test::quietLoginServices;

namespace {

// Counts the mouse presses that reach the application while it lives.
class MouseCounter : public QObject
{
public:
    // A filter on the application object sees events before their receivers do, whichever widget
    // they are meant for. One press can pass through several receivers and be counted more than
    // once, so the count is good for a comparison with zero, not for an exact number of clicks.
    MouseCounter() { qApp->installEventFilter(this); }
    ~MouseCounter() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt sends a quick second press as a double click in place of another press, so both types
        // have to be counted.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            ++presses;
        // False lets the event travel on: the counter watches and changes nothing in what the
        // widgets receive.
        return false;
    }
};

// Returns the pattern's first group from the server's DEMO.txt, so the pattern has to contain one:
// "PIB: (\d+)" over "PIB: 123456789" gives "123456789". Without a match, or when the file can't be
// read, the result is an empty string and the caller's later checks fail.
QString demoValue(const QString& dataDir, const QString& pattern)
{
    QFile file(QDir(dataDir).filePath("DEMO.txt"));
    file.open(QIODevice::ReadOnly);
    return QRegularExpression(pattern).match(QString::fromUtf8(file.readAll())).captured(1);
}

// Text for failure messages, telling where the focus really was: `QPushButton "Izlaz"` for a
// button with a text, the class and object name, as in `QLineEdit pib`, for other widgets. Null is
// accepted, because the focus may be nowhere.
QString describe(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

// Every test gets its own server process, directories and credential file, and drives one screen
// through the helpers below. Keys go to whichever widget holds the focus, so a step that leaves
// the focus in the wrong place makes the next one fail. The helpers that assert return void, as
// ASSERT_ requires, and a failed assertion leaves just the helper: the test runs on unless it
// checks.
class LoginKeyboardTest : public ::testing::Test
{
protected:
    // Members are initialized in their declaration order, not in the order of this list: m_server
    // stands before m_central, whose value is the running server's address.
    LoginKeyboardTest()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_programData("PROGRAMDATA", m_dir.path() + "/programdata")
        , m_central("ZUV_CENTRAL_SERVER_URL", m_server.url())
    {
        ZuvWidgetRules::ensureInstalled();
        // What is written to the system credential store during the test lands in a file of the
        // temporary directory. A second LoginScreen in the same test therefore still finds the
        // registration, while the next test starts without it.
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        m_fresh = AppSessionLifecycle::freshForTests();
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    // Tab (or Shift+Tab) until the target holds the focus, as a user walks to it.
    static bool tabTo(QWidget* target, bool back = false)
    {
        // The bound turns a target that Tab can't reach into a false result instead of an endless
        // walk. A target that already has the focus costs no key.
        for (int i = 0; i < 60 && focused() != target; ++i) {
            // With no focus widget the key goes to the active window, which lets the first Tab
            // bring the focus into it. With no active window either there is nobody to send it to.
            QWidget* at = focused() ? focused() : QApplication::activeWindow();
            if (!at)
                return false;
            // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
            QTest::keyClick(at, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return focused() == target;
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), key, modifiers);
    }
    static void type(const QString& text)
    {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier); // over what the field holds
        QTest::keyClicks(focused(), text);
    }

    // Polls the widgets under the screen's window, not just under the screen itself, until a
    // visible T turns up. With several visible the last one found wins; after the time limit the
    // result is null, which callers check. A dialog that is already open is returned at once.
    template<typename T>
    static T* shown(LoginScreen& screen, int ms = 20000)
    {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] {
            found = nullptr;
            for (T* d : screen.window()->findChildren<T*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        }, ms);
        return found;
    }
    // Several dialogs share the type ZuvConfirmDialog, so one is told from another by a label
    // whose text equals the title exactly. Null after ten seconds without a match.
    static ZuvConfirmDialog* titled(LoginScreen& screen, const QString& title)
    {
        ZuvConfirmDialog* found = nullptr;
        (void)QTest::qWaitFor([&] {
            found = nullptr;
            for (ZuvConfirmDialog* d : screen.window()->findChildren<ZuvConfirmDialog*>()) {
                for (QLabel* l : d->findChildren<QLabel*>())
                    if (d->isVisible() && l->text() == title)
                        found = d;
            }
            return found != nullptr;
        }, 10000);
        return found;
    }
    // The QPointer turns null when the dialog is deleted, so a dialog that is merely hidden and
    // one that is destroyed both count as gone, and the poll doesn't touch a dead object.
    static bool gone(const QPointer<QWidget>& dialog)
    {
        return QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 10000);
    }
    // The focus has settled inside the dialog (dialogs place it after their first frame).
    static bool focusIn(QWidget* dialog)
    {
        // While a dialog opens there may be no focus widget at all; that counts as not yet, and
        // the wait goes on.
        return QTest::qWaitFor([&] { return dialog && dialog->isAncestorOf(focused()); }, 15000);
    }
    // Message, error text and mode belong to a finished step only after this wait: the initial
    // load is over and no operation is running.
    void waitIdle(LoginScreen& screen)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.initialDataLoaded() && !screen.busy(); }, 20000));
    }
    // Null means that no such widget exists, which is different from a hidden one. The test of
    // what a start builds rests on that difference.
    template<typename T>
    static T* field(LoginScreen& screen, const char* name)
    {
        return screen.findChild<T*>(QString::fromLatin1(name));
    }
    // Hidden buttons are passed over, so a button of a form that isn't showing can't be taken for
    // the one the user sees. The text has to match exactly.
    static QPushButton* buttonOf(QWidget* dialog, const QString& text)
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }
    void show(LoginScreen& screen, QSize size = QSize(480, 680))
    {
        screen.resize(size);
        screen.show();
        // Keyboard focus belongs to the active window: until the activation has happened
        // focusWidget() may be null and the key helpers would have no receiver.
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    }

    // Enrolment by keys alone: PIB, Enter, e-mail, Enter (sends), the mailed code, Enter.
    void enrolByKeys(LoginScreen& screen)
    {
        waitIdle(screen);
        // Works on a device without a registration only; a registered one starts in the login mode
        // and has no activation form to fill.
        ASSERT_EQ(screen.mode(), LoginScreen::Mode::Activation);
        const QString pib = demoValue(m_server.dataDir(), "PIB: (\\d+)");
        ASSERT_TRUE(tabTo(field<QLineEdit>(screen, "pib"))) << describe(focused()).toStdString();
        type(pib);
        press(Qt::Key_Return);
        // Enter in the PIB field has to move on by itself. The focus is compared directly, without
        // tabTo, which would hide a missing move by walking there.
        ASSERT_EQ(focused(), field<QLineEdit>(screen, "email")) << describe(focused()).toStdString();
        type("demo@example.invalid");
        press(Qt::Key_Return);
        waitIdle(screen);
        ASSERT_EQ(screen.message(), QString("Kod je poslat na email. Važi 5 minuta.")) << screen.errorText().toStdString();
        // The code is what comes next: the focus waits in its field.
        ASSERT_EQ(focused(), field<QLineEdit>(screen, "code")) << describe(focused()).toStdString();
        // The test server leaves the mail as a file named after the PIB: for 123456789 it is
        // mail/activation-123456789.txt. It is opened after the message above has confirmed the
        // sending.
        QFile codeFile(QDir(m_server.dataDir()).filePath("mail/activation-" + pib + ".txt"));
        ASSERT_TRUE(codeFile.open(QIODevice::ReadOnly));
        // Trimmed, so that a line break at the end of the file isn't typed into the field along
        // with the code.
        type(QString::fromLatin1(codeFile.readAll()).trimmed());
        press(Qt::Key_Return);
        waitIdle(screen);
        ASSERT_EQ(screen.mode(), LoginScreen::Mode::Login) << screen.errorText().toStdString();
    }

    // "Registracije ovog uređaja" by Tab to its button and Enter; `dialog` is left empty unless it
    // opened with the focus inside.
    void openRegistrationsByKeys(LoginScreen& screen, QPointer<QWidget>& dialog)
    {
        auto* manage = screen.findChild<QToolButton*>("manageRegistrations");
        ASSERT_TRUE(tabTo(manage)) << describe(focused()).toStdString();
        press(Qt::Key_Return);
        QPointer<QWidget> opened = shown<ServerRegistrationManager>(screen, 10000);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(focusIn(opened)) << describe(focused()).toStdString();
        // Assigned after all the assertions, so a caller can tell from an empty pointer that the
        // helper gave up early.
        dialog = opened;
    }

    // User name, Enter, password, Enter.
    void loginByKeys(LoginScreen& screen, const QString& password)
    {
        // Can start from any focus in the form, and replaces a user name left by an earlier
        // attempt. It returns right after the last Enter, without waiting: a caller expecting a
        // refusal waits for idle, one expecting a login waits for the firm choice.
        ASSERT_TRUE(tabTo(field<QLineEdit>(screen, "userName"))) << describe(focused()).toStdString();
        type(test::ZuvServerProcess::demoUserName());
        press(Qt::Key_Return);
        ASSERT_EQ(focused(), field<QLineEdit>(screen, "password")) << describe(focused()).toStdString();
        type(password);
        press(Qt::Key_Return);
    }

    // Declared first and so destroyed last: the paths given to the environment and the credential
    // store lie in this directory.
    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_programData;
    test::ZuvServerProcess m_server;
    test::ScopedEnv m_central;
    // Exit requests from the session services are counted here instead of ending the test process.
    // The counter stands before m_lifecycle, whose callback writes to it.
    int m_exits = 0;
    AppSessionServicesScope m_lifecycle{zuvTestSessionServices([this](int) { ++m_exits; })};
    // Last, so that they are undone before anything above goes.
    ZuvScopedOverride m_credentials;
    ZuvScopedOverride m_fresh;
};

TEST_F(LoginKeyboardTest, EnrolmentLoginAndFirmChoiceGoByKeysAlone)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    MouseCounter mouse;
    LoginScreen screen(quietLoginServices());
    show(screen);
    enrolByKeys(screen);
    std::optional<AppSession> opened;
    // Connected before the login starts, so the signal can't come before there is a listener.
    QObject::connect(&screen, &LoginScreen::sessionOpened, [&](const AppSession& s, bool) { opened = s; });
    loginByKeys(screen, m_server.demoPassword());
    FirmChoiceDialog* choice = shown<FirmChoiceDialog>(screen);
    ASSERT_NE(choice, nullptr) << screen.errorText().toStdString();
    // The highlighted firm takes Enter at once, without a Tab first.
    ASSERT_TRUE(focusIn(choice->list())) << describe(focused()).toStdString();
    ASSERT_EQ(choice->list()->currentRow(), 0);
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 20000)) << screen.errorText().toStdString();
    EXPECT_EQ(opened->firmId(), QString("00123"));
    EXPECT_EQ(mouse.presses, 0);
}

// A start builds only the form its window shows: the activation form on a new device, the login form
// on a registered one, and no connection panel before a failure. The other form is there once the
// user reaches it by keys: the login after the enrolment, the activation by "Dodaj novu registraciju".
TEST_F(LoginKeyboardTest, AStartBuildsOnlyTheFormItShowsAndTheOtherComesWhenReachedByKeys)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    MouseCounter mouse;
    {
        // The inner block destroys the first screen before the second is made, as if the program
        // had been closed and started again. The registration saved by the enrolment outlives it
        // in the fixture's stores, and that makes the second start show the login form.
        LoginScreen screen(quietLoginServices());
        show(screen);
        waitIdle(screen);
        ASSERT_NE(field<QLineEdit>(screen, "pib"), nullptr);
        EXPECT_TRUE(field<QLineEdit>(screen, "pib")->isVisible());
        // Checked for existence, not visibility: a form that was built and then hidden would fail
        // here.
        EXPECT_EQ(field<QLineEdit>(screen, "userName"), nullptr);
        EXPECT_EQ(screen.findChild<ServerRegistrationPanel*>(), nullptr);
        EXPECT_TRUE(screen.findChildren<LoginConnectionErrorPanel*>().isEmpty());
        enrolByKeys(screen);
        auto* userName = field<QLineEdit>(screen, "userName");
        ASSERT_NE(userName, nullptr);
        EXPECT_TRUE(userName->isVisible());
        EXPECT_TRUE(tabTo(userName)) << describe(focused()).toStdString();
    }

    LoginScreen screen(quietLoginServices());
    show(screen);
    waitIdle(screen);
    ASSERT_EQ(screen.mode(), LoginScreen::Mode::Login) << screen.errorText().toStdString();
    ASSERT_NE(field<QLineEdit>(screen, "userName"), nullptr);
    EXPECT_TRUE(field<QLineEdit>(screen, "userName")->isVisible());
    EXPECT_EQ(field<QLineEdit>(screen, "pib"), nullptr);
    EXPECT_TRUE(screen.findChildren<LoginConnectionErrorPanel*>().isEmpty());

    QPointer<QWidget> dialog;
    openRegistrationsByKeys(screen, dialog);
    // A failed assertion inside the helper doesn't stop this test, so the pointer is checked
    // before it is used.
    ASSERT_TRUE(dialog && dialog->isAncestorOf(focused()));
    ASSERT_TRUE(tabTo(buttonOf(dialog, "Dodaj novu registraciju"))) << describe(focused()).toStdString();
    press(Qt::Key_Return);
    ASSERT_TRUE(gone(dialog));
    // The dialog closes before the screen has necessarily changed over, so mode, idleness and the
    // field's visibility are waited for in turn before Tab goes looking for the field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.mode() == LoginScreen::Mode::Activation && !screen.busy(); }, 10000));
    auto* pib = field<QLineEdit>(screen, "pib");
    ASSERT_NE(pib, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pib->isVisible(); }, 10000));
    ASSERT_TRUE(tabTo(pib)) << describe(focused()).toStdString();
    type(demoValue(m_server.dataDir(), "PIB: (\\d+)"));
    EXPECT_EQ(pib->text(), demoValue(m_server.dataDir(), "PIB: (\\d+)"));
    EXPECT_EQ(mouse.presses, 0);
}

// Each dialog of the login road, in the order a user meets them: how it is reached from where the
// focus is, what is typed or chosen in it, and how it is left (Enter on an action or Esc).
TEST_F(LoginKeyboardTest, EveryDialogOfTheLoginRoadOpensFillsAndClosesByKeys)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    MouseCounter mouse;
    LoginScreen screen(quietLoginServices());
    show(screen);
    enrolByKeys(screen);
    // The known starting value for the last walk: one step down from 10 has to give 15, and a
    // dropped change has to leave 10.
    AppSessionLifecycle::setAutoLogoutMinutes(10);

    struct Walk
    {
        const char* dialog;
        std::function<void()> walk;
    };
    // The order matters, because all walks share one screen and each starts where the one before
    // left it. "O programu" leaves the firm choice open, and "Automatska odjava" begins in that
    // same dialog without logging in again.
    const Walk walks[] = {
        {"Registracije ovog uređaja: Esc closes it, the focus is back on its button",
         [&] {
             QPointer<QWidget> dialog;
             openRegistrationsByKeys(screen, dialog);
             ASSERT_TRUE(dialog && dialog->isAncestorOf(focused()));
             auto* manage = screen.findChild<QToolButton*>("manageRegistrations");
             press(Qt::Key_Escape);
             ASSERT_TRUE(gone(dialog));
             EXPECT_EQ(focused(), manage) << describe(focused()).toStdString();
         }},
        {"Promena lozinke: a wrong password, the reset link by Enter, Enter on \"Unesi kod\", Esc leaves the code form",
         [&] {
             loginByKeys(screen, "pogresna");
             waitIdle(screen);
             ASSERT_EQ(screen.errorText(), QString("Neispravno ime i/ili lozinka."));
             // Back where the user was, never on "Izlaz".
             EXPECT_EQ(focused(), field<QLineEdit>(screen, "password")) << describe(focused()).toStdString();
             auto* forgot = field<QPushButton>(screen, "forgotPassword");
             ASSERT_TRUE(tabTo(forgot)) << describe(focused()).toStdString();
             press(Qt::Key_Return);
             ZuvConfirmDialog* notice = titled(screen, "Promena lozinke");
             ASSERT_NE(notice, nullptr) << screen.errorText().toStdString();
             // Its first focus is on "Unesi kod", placed after its first frame.
             ASSERT_TRUE(QTest::qWaitFor([&] {
                 auto* b = qobject_cast<QAbstractButton*>(focused());
                 return b && notice->isAncestorOf(b) && b->text() == "Unesi kod";
             }, 15000)) << describe(focused()).toStdString();
             press(Qt::Key_Return);
             QPointer<QWidget> form = shown<PasswordResetConfirmDialog>(screen, 10000);
             ASSERT_TRUE(form);
             ASSERT_TRUE(focusIn(form));
             // An unfinished code, so that Esc is tried on a form that already holds input.
             type("123");
             press(Qt::Key_Escape);
             ASSERT_TRUE(gone(form));
             waitIdle(screen);
             // Giving up the reset is no error, and the text of the refused password from the
             // start of this walk has to be gone too.
             EXPECT_TRUE(screen.errorText().isEmpty()) << screen.errorText().toStdString();
             EXPECT_NE(focused(), buttonOf(&screen, "Izlaz"));
             EXPECT_EQ(focused(), forgot) << describe(focused()).toStdString();
         }},
        {"Izbor firme: Esc is its way back and ends the login with its text",
         [&] {
             loginByKeys(screen, m_server.demoPassword());
             QPointer<FirmChoiceDialog> choice = shown<FirmChoiceDialog>(screen);
             ASSERT_TRUE(choice) << screen.errorText().toStdString();
             ASSERT_TRUE(focusIn(choice->list()));
             press(Qt::Key_Escape);
             ASSERT_TRUE(gone(choice.data()));
             waitIdle(screen);
             EXPECT_EQ(screen.errorText(), QString("Nije izabrana firma."));
             EXPECT_EQ(focused(), field<QLineEdit>(screen, "password")) << describe(focused()).toStdString();
         }},
        {"O programu: opened from the firm choice by Enter, closed by Esc and by Enter on \"Zatvori\"",
         [&] {
             loginByKeys(screen, m_server.demoPassword());
             FirmChoiceDialog* choice = shown<FirmChoiceDialog>(screen);
             ASSERT_NE(choice, nullptr);
             ASSERT_TRUE(focusIn(choice->list()));
             QPushButton* about = buttonOf(choice, "O programu");
             // Two rounds over the same open firm choice: the first leaves the box with Esc from
             // wherever its focus landed, the second walks to "Zatvori" and presses Enter.
             for (bool byEscape : {true, false}) {
                 ASSERT_TRUE(tabTo(about)) << describe(focused()).toStdString();
                 press(Qt::Key_Return);
                 QPointer<QWidget> box = titled(screen, "O programu");
                 ASSERT_TRUE(box);
                 ASSERT_TRUE(focusIn(box));
                 // "ZUV WEB" at 20 in bold, the version at its right at 14, of the program's 14, both whole.
                 auto* heading = box->findChild<QLabel*>("aboutHeading");
                 auto* version = box->findChild<QLabel*>("aboutVersion");
                 ASSERT_TRUE(heading && version);
                 EXPECT_EQ(heading->text(), QString("ZUV WEB"));
                 // The ratio is compared, not the size, so the check holds for any program font:
                 // at 14 points the heading has to be 20, at 10.5 it has to be 15.
                 EXPECT_NEAR(heading->font().pointSizeF() / QApplication::font().pointSizeF(), 20.0 / 14.0, 0.01);
                 EXPECT_TRUE(heading->font().bold());
                 EXPECT_NEAR(version->font().pointSizeF(), QApplication::font().pointSizeF(), 0.01);
                 EXPECT_TRUE(version->text().startsWith("ver."));
                 // Widths and positions are final only after the layout has run, hence the wait. A
                 // label is whole when it is at least as wide as its size hint, and the version
                 // has to start past the heading's right edge: with a heading at 20 that is 100
                 // wide, beyond 120.
                 ASSERT_TRUE(QTest::qWaitFor([&] {
                     return version->width() >= version->sizeHint().width() && heading->width() >= heading->sizeHint().width()
                            && version->mapTo(box, QPoint()).x() > heading->mapTo(box, QPoint()).x() + heading->width();
                 }, 15000));
                 if (byEscape)
                     test::saveScreenshot(box->window(), "firm_choice_about");
                 if (!byEscape) {
                     ASSERT_TRUE(tabTo(buttonOf(box, "Zatvori")));
                 }
                 press(byEscape ? Qt::Key_Escape : Qt::Key_Return);
                 ASSERT_TRUE(gone(box));
                 EXPECT_EQ(focused(), about) << describe(focused()).toStdString();
             }
         }},
        {"Automatska odjava: from \"Podešavanja\", Esc drops a changed choice, Enter on \"Sačuvaj\" keeps it",
         [&] {
             FirmChoiceDialog* choice = shown<FirmChoiceDialog>(screen);
             ASSERT_NE(choice, nullptr);
             // The dropped change comes first on purpose: it leaves 10 in force, so the saving
             // round starts from 10 as well and one step down gives 15 again. In the opposite
             // order the second round would start from the saved 15.
             for (bool save : {false, true}) {
                 QPushButton* settings = buttonOf(choice, "Podešavanja");
                 ASSERT_TRUE(tabTo(settings)) << describe(focused()).toStdString();
                 press(Qt::Key_Return);
                 QPointer<LoginSettingsMenu> menu = shown<LoginSettingsMenu>(screen, 10000);
                 ASSERT_TRUE(menu);
                 auto* entry = menu->findChild<QPushButton*>("settings_autoLogout");
                 // Tab passes over a disabled button, so the walk to the entry can't succeed
                 // before it is enabled.
                 ASSERT_TRUE(QTest::qWaitFor([&] { return entry->isEnabled(); }, 10000));
                 ASSERT_TRUE(tabTo(entry)) << describe(focused()).toStdString();
                 press(Qt::Key_Return);
                 QPointer<QWidget> dialog = titled(screen, "Automatska odjava");
                 ASSERT_TRUE(dialog);
                 auto* minutes = dialog->findChild<QComboBox*>("autoLogoutMinutes");
                 ASSERT_TRUE(tabTo(minutes)) << describe(focused()).toStdString();
                 press(Qt::Key_Down); // "15 minuta"
                 EXPECT_EQ(minutes->currentData().toInt(), 15);
                 if (save) {
                     ASSERT_TRUE(tabTo(buttonOf(dialog, "Sačuvaj")));
                     press(Qt::Key_Return);
                 } else {
                     press(Qt::Key_Escape);
                 }
                 ASSERT_TRUE(gone(dialog));
                 EXPECT_EQ(AppSessionLifecycle::autoLogoutMinutes(), save ? 15 : 10);
                 // The settings menu stays open beneath the dialog, so the focus returns to its
                 // entry, and the menu is then closed as a step of its own.
                 EXPECT_EQ(focused(), entry) << describe(focused()).toStdString();
                 ASSERT_TRUE(tabTo(buttonOf(menu, "Zatvori")));
                 press(Qt::Key_Return);
                 ASSERT_TRUE(gone(menu.data()));
             }
         }},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.dialog);
        w.walk();
        // A fatal failure leaves only the walk's lambda. The later walks count on the state it
        // should have left, so the loop stops rather than report failures that merely follow from
        // the first.
        if (::testing::Test::HasFatalFailure())
            break;
    }
    EXPECT_EQ(mouse.presses, 0);
    // Esc was pressed in several dialogs; none of those presses may have turned into a request to
    // leave the program.
    EXPECT_EQ(m_exits, 0);
}

} // namespace
