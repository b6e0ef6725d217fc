/*
 * Drives the login screen's registration panel and the registrations dialog through their real
 * widgets, with key presses and mouse clicks over in-memory data. The panel tests build the widget
 * directly and feed it through setData. The dialog tests share a fixture whose open() wires the
 * dialog's callbacks to a list, a call log and two switches held by the fixture. A test fills the
 * list first, opens the dialog, acts on a card, waits until busy() turns false and then reads the
 * dialog, the log or the surface. Cards are looked up again by registration id after an action,
 * because the action may have replaced or removed them.
 */
#include "app/login/server_registration_manager.h"
#include "app/login/server_registration_panel.h"

#include "platform/app_error.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using server::ServerRegistration;

namespace {

// Handed to the panel and the dialog as the central address. A registration built with it counts
// as central, while the other example hosts count as local servers.
const QString kCentral = QStringLiteral("https://central.example.rs");

// The values fill ServerRegistration by position, so a change in its field order changes what
// these tests build. Address, user, operator and name can vary; the rest is the same for each
// registration, so a difference seen in a test comes from the arguments.
ServerRegistration reg(const QString& url, const QString& userId, const QString& operId, const QString& name = "Pera")
{
    return {url, userId, operId, name, "100", "a@b.rs", "dev-1", "/tmp/x/ROZERAD.INI"};
}

// Four of the five registrations share the label "00007 — Pera", so whatever follows the label
// must come from comparing them with each other.
TEST(ServerRegistrationPanel, OptionLabelsTellRegistrationsWithTheSameLabelApart)
{
    const ServerRegistration central = reg(kCentral, "00007", "01");
    const ServerRegistration local = reg("https://a.example.rs", "00007", "01");
    const ServerRegistration other = reg("https://b.example.rs", "00007", "01");
    const ServerRegistration oper = reg(kCentral, "00007", "02");
    const ServerRegistration alone = reg(kCentral, "00008", "01", "Mika");
    struct Case
    {
        ServerRegistration r;
        QList<ServerRegistration> all;
        QString expected;
    };
    // Each row adds just the part that separates the pair. Central against local differs in
    // centrality, so operator 01, equal in both, is left out. Two local servers with the same
    // operator can be told apart by address alone. Operators 01 and 02 on the central server need
    // the operator. The last one has a label of its own and gets no addition.
    const QList<Case> cases = {
        {central, {central, local}, "00007 — Pera · ZUV WEB"},
        {local, {central, local}, "00007 — Pera · Lokalni server"},
        {local, {local, other}, "00007 — Pera · https://a.example.rs"},
        {central, {central, oper}, "00007 — Pera · Operater 01"},
        {alone, {central, alone}, "00008 — Mika"},
    };
    // The expected label is also the failure message, which tells which row of the table failed.
    for (const Case& c : cases)
        EXPECT_EQ(ServerRegistrationPanel::optionLabel(c.r, c.all, kCentral), c.expected) << c.expected.toStdString();
}

TEST(ServerRegistrationPanel, OneRegistrationShowsNoSelectorAndTwoDo)
{
    QStringList selected;
    ServerRegistrationPanel panel([&](QString id) { selected.append(id); }, [] {});
    const ServerRegistration central = reg(kCentral, "00007", "01");
    const ServerRegistration local = reg("https://a.example.rs", "00007", "02", "Magacin");
    // The fallback name is spelled with a hyphen and the central name with a space, so the name
    // expected below can only come from recognising the registration as central.
    panel.setData({{central}, central.id(), "ZUV-WEB", kCentral, kCentral, true});
    // isVisible() is false for a child of a window that was not shown, so without this the check
    // that the selector is hidden would pass for the wrong reason.
    panel.show();
    EXPECT_FALSE(panel.selector()->isVisible());
    EXPECT_EQ(panel.nameText(), QString("Server: ZUV WEB"));
    EXPECT_EQ(panel.urlText(), QString("URL: ") + kCentral);

    panel.setData({{central, local}, local.id(), "ZUV-WEB", kCentral, kCentral, true});
    ASSERT_TRUE(panel.selector()->isVisible());
    EXPECT_EQ(panel.nameText(), QString("Server: Magacin"));
    EXPECT_EQ(panel.urlText(), QString("URL: https://a.example.rs"));
    EXPECT_EQ(panel.selector()->count(), 2);
    panel.selector()->setFocus();
    // The second entry is active, so Up moves from index 1 to index 0 and reports the central
    // registration. The list then holds exactly one id, which also proves that filling the
    // selector in the two setData calls reported no choice.
    QTest::keyClick(panel.selector(), Qt::Key_Up);
    EXPECT_EQ(selected, QStringList{central.id()});

    // Same data with enabled off: two registrations keep the selector in place, but neither it nor
    // the registrations button may be used.
    panel.setData({{central, local}, local.id(), "ZUV-WEB", kCentral, kCentral, false});
    EXPECT_FALSE(panel.selector()->isEnabled());
    EXPECT_FALSE(panel.manageButton()->isEnabled());
}

// The icon is loaded by the panel's show event, so the panel sits in a window that is really shown
// before the icon is read.
TEST(ServerRegistrationPanel, TheRegistrationsButtonHasItsIconOnceThePanelIsShown)
{
    QWidget window;
    ServerRegistrationPanel panel([](QString) {}, [] {}, &window);
    panel.setData({{}, {}, "Moj server", kCentral, kCentral, true});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(panel.manageButton()->icon().isNull());
    // A QIcon can be non-null and still have nothing to draw, so a 16 by 16 image is requested as
    // well.
    EXPECT_FALSE(panel.manageButton()->icon().pixmap(16, 16).isNull());
}

TEST(ServerRegistrationPanel, WithoutActiveRegistrationTheLoginServerIsNamed)
{
    ServerRegistrationPanel panel([](QString) {}, [] {});
    // The port is written out here and absent from the central address. Hosts alone are compared,
    // so this is still the central server and the fallback "Moj server" is not used.
    panel.setData({{}, {}, "Moj server", "https://central.example.rs:443", kCentral, true});
    EXPECT_EQ(panel.nameText(), QString("Server: ZUV WEB"));
    // Another host is not central: the name now comes from the fallback and the address line from
    // the login server's URL.
    panel.setData({{}, {}, "Moj server", "https://x.example.rs", kCentral, true});
    EXPECT_EQ(panel.nameText(), QString("Server: Moj server"));
    EXPECT_EQ(panel.urlText(), QString("URL: https://x.example.rs"));
}

// Shows the dialog over a visible host window and plays the login screen's part. The callbacks
// capture the fixture and read its members when they are called, so a test can change the list or
// a switch after the dialog is open.
class ManagerTest : public ::testing::Test
{
protected:
    ManagerTest()
    {
        m_host.resize(800, 700);
        m_host.show();
    }

    // Returns the dialog found below the host window, or null when none was created. The list
    // should be filled before this call, since the dialog shows its cards from it.
    ServerRegistrationManager* open()
    {
        ServerRegistrationManager::Functions f;
        f.registrations = [this] { return m_list; };
        // The first registration counts as active. The empty case is answered separately because
        // first() must not be called on an empty list.
        f.activeId = [this] { return m_list.isEmpty() ? QString() : m_list.first().id(); };
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame,
        // so the std::function holding it has to outlive a check that is suspended.
        f.checkServer = [this](ServerRegistration) -> QCoro::Task<QString> {
            if (m_checkFails)
                throw AppError(QStringLiteral("Centrala nije potvrdila server registracije."));
            // Suspends the check until the timer fires, which holds the dialog busy for as long as
            // the test needs.
            if (m_checkWaits)
                co_await qCoro(&m_gate, &QTimer::timeout);
            co_return QStringLiteral("Trenutno dodeljen server: x.");
        };
        // Logs the arguments exactly as the dialog passed them, then drops the registration from
        // the list, so the dialog's next reading of the list no longer has it. It finishes without
        // suspending.
        f.unregister = [this](ServerRegistration r, QString user, QString password) -> QCoro::Task<> {
            m_calls.append({r.id(), user, password});
            m_list.removeIf([&](const ServerRegistration& x) { return x.id() == r.id(); });
            co_return;
        };
        ZuvDialogOptions options;
        options.barrierDismissible = false;
        m_surface = showZuvDialog(&m_host, [f](ZuvDialogSurface* s) { return new ServerRegistrationManager(f, kCentral, s); }, options);
        return m_host.findChild<ServerRegistrationManager*>();
    }

    // The central one and one on a customer's server, listed in that order.
    std::pair<ServerRegistration, ServerRegistration> twoRegistrations()
    {
        // The central one comes first and is therefore also the active one. The two differ in
        // address and operator.
        m_list = {reg(kCentral, "00007", "01"), reg("https://a.example.rs", "00007", "02")};
        return {m_list[0], m_list[1]};
    }

    // Finds the card by its registrationId property and gives null when there is none, which tests
    // use to prove that a card is gone. Hidden cards are passed over, so a card that is still a
    // child of the dialog but no longer shown is not taken for the current one.
    static QWidget* card(ServerRegistrationManager* dialog, const QString& id)
    {
        for (QWidget* w : dialog->findChildren<QWidget*>("registrationCard")) {
            if (!w->isHidden() && w->property("registrationId").toString() == id)
                return w;
        }
        return nullptr;
    }

    // ASSERT_NE needs a function returning void, and its failure leaves only this helper, not the
    // calling test. The widget passed in must not be null, so the card has to exist.
    static void click(QWidget* within, const char* name)
    {
        auto* button = within->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QWidget m_host;
    // A QPointer turns null by itself if the surface is deleted, instead of dangling.
    QPointer<ZuvDialogSurface> m_surface;
    QList<ServerRegistration> m_list;
    // One entry for each unregister call: registration id, user name, password.
    QList<QStringList> m_calls;
    bool m_checkFails = false;
    bool m_checkWaits = false;
    QTimer m_gate;
};

TEST_F(ManagerTest, EmptyListSaysSoAndAddingGivesARegisterResultWithoutRegistration)
{
    ServerRegistrationManager* dialog = open();
    ASSERT_NE(dialog, nullptr);
    auto* empty = dialog->findChild<QLabel*>("noRegistrations");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QString("Nema sačuvanih registracija."));
    QVariant result;
    // Connected before the click, so that the closing signal cannot be missed.
    QObject::connect(m_surface, &ZuvDialogSurface::finished, [&](const QVariant& r) { result = r; });
    QPushButton* add = nullptr;
    // The button is recognised by its caption, so a change of that text has to be made here too.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Dodaj novu registraciju")
            add = b;
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    // The variant starts out invalid, so getting a value back proves both that the dialog closed
    // and that the result survives the trip through QVariant.
    const auto parsed = RegistrationManagerResult::fromVariant(result);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->action, RegistrationManagerAction::Register);
    EXPECT_FALSE(parsed->registration.has_value());
}

TEST_F(ManagerTest, ConfirmationMovesToTheOtherCardWithEmptyFields)
{
    const auto [a, b] = twoRegistrations();
    ServerRegistrationManager* dialog = open();
    click(card(dialog, a.id()), "unregisterDevice");
    EXPECT_EQ(dialog->confirmingId(), a.id());
    // Typed only so that the empty fields below prove the text was cleared when the confirmation
    // moved.
    QTest::keyClicks(dialog->userNameField(), "pera");
    QTest::keyClicks(dialog->passwordField(), "x");
    click(card(dialog, b.id()), "unregisterDevice");
    EXPECT_EQ(dialog->confirmingId(), b.id());
    EXPECT_TRUE(dialog->userNameField()->text().isEmpty());
    EXPECT_TRUE(dialog->passwordField()->text().isEmpty());
    // The dialog has one pair of fields for all cards. They become direct children of the card
    // being confirmed, so the parent tells where the confirmation is open.
    EXPECT_EQ(dialog->userNameField()->parentWidget(), card(dialog, b.id()));
    // The explanation has to name the second card's own address and operator, a.example.rs and 02,
    // not those of the card opened first.
    bool explained = false;
    for (QLabel* l : card(dialog, b.id())->findChildren<QLabel*>())
        explained = explained || l->text() == "Odjavljujete samo ovaj uređaj sa https://a.example.rs, za operatera 02. Ostale registracije ostaju sačuvane.";
    EXPECT_TRUE(explained);
}

TEST_F(ManagerTest, BlankUserNameIsRefusedAndThePasswordGoesAsTyped)
{
    const auto [a, b] = twoRegistrations();
    ServerRegistrationManager* dialog = open();
    click(card(dialog, b.id()), "unregisterDevice");
    // Three spaces count as no name: the dialog reports the error and the log stays empty, so
    // nothing was sent.
    QTest::keyClicks(dialog->userNameField(), "   ");
    QTest::keyClicks(dialog->passwordField(), "tajna");
    click(card(dialog, b.id()), "confirmUnregister");
    EXPECT_EQ(dialog->error(), QString("Unesite korisničko ime i lozinku za odjavu."));
    EXPECT_TRUE(m_calls.isEmpty());

    // The name loses its surrounding spaces and arrives as "magacin". The password keeps its two
    // leading spaces, since they may belong to it.
    dialog->userNameField()->setText("  magacin ");
    dialog->passwordField()->setText("  tajna");
    click(card(dialog, b.id()), "confirmUnregister");
    // The click only starts a coroutine, so the outcome is read after the dialog stops being busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 15000));
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(m_calls[0], (QStringList{b.id(), "magacin", "  tajna"}));
    EXPECT_TRUE(dialog->error().isEmpty());
    EXPECT_TRUE(dialog->confirmingId().isEmpty());
    EXPECT_EQ(card(dialog, b.id()), nullptr);
    EXPECT_NE(card(dialog, a.id()), nullptr);
}

TEST_F(ManagerTest, CheckResultStaysUnderItsCardAndAFailureIsTheDialogsError)
{
    const ServerRegistration a = reg(kCentral, "00007", "01");
    m_list = {a};
    ServerRegistrationManager* dialog = open();
    click(card(dialog, a.id()), "checkRegistration");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 15000));
    EXPECT_EQ(dialog->checkResult(a.id()), QString("Trenutno dodeljen server: x."));
    auto* shown = card(dialog, a.id())->findChild<QLabel*>("registrationCheck");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QString("Trenutno dodeljen server: x."));
    // The callback reads the switch at each call, so the first check succeeds and the second one
    // fails in the same open dialog.
    m_checkFails = true;
    click(card(dialog, a.id()), "checkRegistration");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 15000));
    EXPECT_EQ(dialog->error(), QString("Centrala nije potvrdila server registracije."));
    // A failed check must leave the dialog open, with its message shown there.
    EXPECT_FALSE(m_surface->isFinished());
}

TEST_F(ManagerTest, EscClosesWithoutResultButNotWhileACheckRuns)
{
    const ServerRegistration a = reg(kCentral, "00007", "01");
    m_list = {a};
    ServerRegistrationManager* dialog = open();
    QVariant result = QStringLiteral("none yet");
    QObject::connect(m_surface, &ZuvDialogSurface::finished, [&](const QVariant& r) { result = r; });
    m_checkWaits = true;
    click(card(dialog, a.id()), "checkRegistration");
    // No wait is needed: the click runs the check up to its first suspension, and the dialog is
    // already busy by then.
    ASSERT_TRUE(dialog->busy());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(m_surface->isFinished());
    // A zero interval fires on the next pass of the event loop, which lets the suspended check
    // finish.
    m_gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 15000));
    // From a button of a card, as a user who tabbed there presses it.
    auto* button = card(dialog, a.id())->findChild<QPushButton*>("checkRegistration");
    ASSERT_NE(button, nullptr);
    // The button does not use Escape, so the key travels up to its parents until the dialog
    // handles it.
    QTest::keyClick(button, Qt::Key_Escape);
    ASSERT_TRUE(m_surface->isFinished());
    EXPECT_FALSE(RegistrationManagerResult::fromVariant(result).has_value());
}

} // namespace

namespace {

// A stored URL longer than two lines of the panel ends in an ellipsis on its second line, whole in
// its hover text, and both lines are shown whole.
TEST(ServerRegistrationPanel, ALongUrlIsCutAfterTwoLinesWithAnEllipsis)
{
    QWidget window;
    window.resize(440, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new ServerRegistrationPanel([](QString) {}, [] {}, &window);
    layout->addWidget(panel);
    // The stretch takes the spare height, so the panel is laid out at the height it asks for and
    // not spread over the window.
    layout->addStretch(1);
    // 8 + 8 × 18 + 14 gives 166 characters, too many for two lines in a window 440 pixels wide.
    const QString url = QStringLiteral("https://") + QStringLiteral("skladiste-beograd.").repeated(8) + QStringLiteral("example.rs/zuv");
    const ServerRegistration one = reg(url, "00007", "01", "Magacin");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    panel->setData({{one}, one.id(), "ZUV-WEB", url, kCentral, true});
    auto* label = panel->findChild<ZuvElidedLabel*>(QStringLiteral("registrationServerUrl"));
    ASSERT_NE(label, nullptr);
    // The label's height depends on its width, so the text is read only after the layout has given
    // it at least the height that its width calls for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->width() > 0 && label->height() >= label->heightForWidth(label->width()); }, 30000))
        << label->height() << " of " << label->heightForWidth(label->width());
    EXPECT_EQ(panel->urlText(), QStringLiteral("URL: ") + url);
    EXPECT_EQ(label->toolTip(), QStringLiteral("URL: ") + url);
    // shownText() is the text after cutting, with a line break between lines, while urlText()
    // above still gives the whole address.
    const QStringList lines = label->shownText().split(u'\n');
    EXPECT_EQ(lines.size(), 2) << label->shownText().toStdString();
    // 0x2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << label->shownText().toStdString();
    EXPECT_LE(label->geometry().right(), panel->width()) << "nothing past the panel's edge";
    test::saveScreenshot(&window, QStringLiteral("login_registrations_long_url"));
}

} // namespace

namespace {

TEST_F(ManagerTest, ACardWithALongAddressShowsItWhole)
{
    const QString url = QStringLiteral("https://") + QStringLiteral("skladiste-beograd.").repeated(8) + QStringLiteral("example.rs/zuv");
    m_list = {reg(url, "00007", "01")};
    ServerRegistrationManager* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // Opening the confirmation puts the explanation, which repeats the address, on the card too,
    // so both long texts are checked for clipping.
    click(card(dialog, m_list[0].id()), "unregisterDevice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible() && dialog->width() > 0; }, 30000));
    test::settle();
    EXPECT_EQ(test::clippedTexts(dialog), QStringList());
    test::saveScreenshot(&m_host, QStringLiteral("registrations_manager_long_url"));
}

} // namespace

namespace {

// Whether the widget lies wholly inside the part of the list that is shown.
bool shownInList(QScrollArea* list, QWidget* widget)
{
    // The position is taken relative to the viewport, so scrolling is already counted in. The
    // whole rectangle must fit: in a viewport 300 high, a field 30 high at y 280 ends at 309 and
    // does not count as shown. The widget must be a descendant of the viewport.
    const QRect inViewport(widget->mapTo(list->viewport(), QPoint(0, 0)), widget->size());
    return widget->isVisible() && list->viewport()->rect().contains(inViewport);
}

// The confirmation of the last card opens below the list's shown part: it scrolls into view, so
// that the name is typed where it can be seen and the confirm button is in reach.
TEST_F(ManagerTest, TheConfirmationOfTheLastCardIsScrolledIntoView)
{
    // A lower host window and three cards, so that the last confirmation starts outside the shown
    // part of the list.
    m_host.resize(800, 600);
    m_list = {reg(kCentral, "00007", "01"), reg("https://a.example.rs", "00007", "02"), reg("https://b.example.rs", "00007", "03")};
    ServerRegistrationManager* dialog = open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible() && card(dialog, m_list[2].id()) != nullptr; }, 15000));
    auto* list = dialog->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    auto* press = card(dialog, m_list[2].id())->findChild<QPushButton*>(QStringLiteral("unregisterDevice"));
    ASSERT_NE(press, nullptr);
    // Reached by the keyboard, as a user without a mouse reaches it.
    press->setFocus();
    QTest::keyClick(press, Qt::Key_Space);
    ASSERT_EQ(dialog->confirmingId(), m_list[2].id());
    // focusWidget() tells which child would get the keys even when the window is not the active
    // one, which hasFocus() would not.
    ASSERT_EQ(dialog->window()->focusWidget(), dialog->userNameField()) << "the name is typed next";
    auto* confirm = card(dialog, m_list[2].id())->findChild<QPushButton*>(QStringLiteral("confirmUnregister"));
    ASSERT_NE(confirm, nullptr);
    // Scrolling may follow a later layout pass, so the positions are polled. On failure the
    // message gives the shown range and the field's place in it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownInList(list, dialog->userNameField()) && shownInList(list, confirm); }, 5000))
        << "list shows " << list->verticalScrollBar()->value() << ".." << list->verticalScrollBar()->value() + list->viewport()->height()
        << ", the field at " << dialog->userNameField()->mapTo(list->widget(), QPoint(0, 0)).y();
    QTest::keyClicks(dialog->userNameField(), "magacin");
    test::saveScreenshot(&m_host, QStringLiteral("registrations_manager_last_card_confirmation"));
    EXPECT_EQ(dialog->userNameField()->text(), QString("magacin"));
}

} // namespace
