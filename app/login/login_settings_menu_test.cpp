/*
 * Drives the settings menu through real clicks and key presses, without a server or a dialog
 * surface around it. Two tests give the "preview" entry a session action, alone and next to an
 * action of the menu's own, and check which one runs and with what session. The third leaves every
 * action out and checks the message that answers instead. All start from demoLogin(), whose values
 * the first test expects to find again in the session.
 */
#include "app/login/login_settings_menu.h"

#include "ui/desktop/zuv_confirm_dialog.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// The platform is left at its default, "windows", which the session test relies on. Operator "01"
// means that the supervisor entry is absent unless a test changes the operator.
LoginSettingsMenu::Login demoLogin()
{
    LoginSettingsMenu::Login login;
    login.serverUrl = QStringLiteral("https://central.example.rs");
    login.serverLabel = login.serverUrl;
    login.token = QStringLiteral("central-token");
    login.userId = QStringLiteral("10001");
    login.userName = QStringLiteral("Demo d.o.o.");
    login.operId = QStringLiteral("01");
    login.operName = QStringLiteral("Magacioner");
    login.deviceId = QStringLiteral("dev-1");
    login.deviceName = QStringLiteral("kasa-1");
    login.serverName = QStringLiteral("ZUV WEB");
    login.iniUserName = QStringLiteral("Demo");
    return login;
}

TEST(LoginSettingsMenu, EntriesThatNeedASessionGetTheTemporarySessionOfTheLogin)
{
    // Stays empty until the action runs, so has_value() proves that the click reached it before
    // any field is compared.
    std::optional<AppSession> given;
    const LoginSettingsMenu::SessionActions sessionActions{
        {QStringLiteral("preview"), [&given](QWidget*, const AppSession& s) { given = s; }}};
    // No own actions, so the session action must fill the gap. The null surface is allowed because
    // nothing here closes the menu.
    LoginSettingsMenu menu(demoLogin(), {}, sessionActions, nullptr);
    menu.show();
    auto* preview = menu.findChild<QPushButton*>(QStringLiteral("settings_preview"));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isEnabled());
    QTest::mouseClick(preview, Qt::LeftButton);
    ASSERT_TRUE(given.has_value());
    const AppSession& s = *given;
    EXPECT_EQ(s.userId, QString("10001"));
    EXPECT_EQ(s.operId, QString("01"));
    EXPECT_EQ(s.userName, QString("Demo d.o.o."));
    EXPECT_EQ(s.operNaziv, QString("Magacioner"));
    EXPECT_EQ(s.token, QString("central-token"));
    // A token for the master server, the firm, its rights and the registration are things the
    // login alone cannot supply, so they must stay unset.
    EXPECT_FALSE(s.masterToken.has_value());
    EXPECT_EQ(s.masterServerUrl, QString("https://central.example.rs"));
    // Both addresses must be the login's server, since no firm has named a work server.
    EXPECT_EQ(s.workServerUrl, s.masterServerUrl);
    EXPECT_EQ(s.deviceId, QString("dev-1"));
    EXPECT_EQ(s.deviceName, QString("kasa-1"));
    EXPECT_EQ(s.devicePlatform, QString("windows"));
    EXPECT_EQ(s.serverName, QString("ZUV WEB"));
    EXPECT_EQ(s.iniUserName, QString("Demo"));
    EXPECT_TRUE(s.firmId().isEmpty());
    EXPECT_TRUE(s.operApl.isEmpty());
    EXPECT_TRUE(s.registrationId.isEmpty());
    EXPECT_FALSE(s.firmReadOnly);
    EXPECT_TRUE(s.eracCanAcceptReject && s.eracCanStorno && s.eracCanPoveziArtikle && s.eracCanKontiraj && s.eracCanKnjiziRobno
                && s.eracCanUlazniPdv && s.eracCanSaglasnostUmanjenje);
    EXPECT_EQ(s.zevaAutoSyncSeconds, 300);
    EXPECT_EQ(s.sifSyncSeconds, 5);
    EXPECT_EQ(s.posGod, QString::number(QDate::currentDate().year()));
    EXPECT_FALSE(s.hasYearDatabase);
    EXPECT_TRUE(s.accessibleFirms.isEmpty());
    EXPECT_TRUE(s.availableYears.isEmpty());
}

// Both kinds of action are registered under the same key, and the counters show that exactly one
// runs, once. Running both would open the entry twice.
TEST(LoginSettingsMenu, TheMenusOwnActionWinsOverTheSessionAction)
{
    int sessionCalls = 0;
    int ownCalls = 0;
    const LoginSettingsMenu::SessionActions sessionActions{
        {QStringLiteral("preview"), [&sessionCalls](QWidget*, const AppSession&) { ++sessionCalls; }}};
    LoginSettingsMenu::Actions actions{{QStringLiteral("preview"), [&ownCalls](QWidget*) { ++ownCalls; }}};
    LoginSettingsMenu menu(demoLogin(), actions, sessionActions, nullptr);
    menu.show();
    QTest::mouseClick(menu.findChild<QPushButton*>(QStringLiteral("settings_preview")), Qt::LeftButton);
    EXPECT_EQ(ownCalls, 1);
    EXPECT_EQ(sessionCalls, 0);
}

// The entries this version cannot open are chosen like any other, by the keyboard, and say so in a
// message that Enter closes; nothing else happens.
TEST(LoginSettingsMenu, EntriesThisVersionCannotOpenSayNotAvailableWhenChosen)
{
    LoginSettingsMenu::Login login = demoLogin();
    login.operId = QStringLiteral("00"); // the main operator also sees "Supervizor"
    LoginSettingsMenu menu(login, {}, {}, nullptr);
    menu.resize(700, 700);
    menu.show();
    menu.activateWindow();
    // Keyboard focus needs an active window; without this wait the key presses and the focus
    // checks below could miss their target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
    const struct
    {
        const char* key;
        QString title;
    } entries[] = {
        {"supervisor", "Supervizor"},
        {"email", "EMail"},
        {"account", "Moj nalog"},
        {"storage", "Zauzeće prostora"},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.key);
        auto* entry = menu.findChild<QPushButton*>(QStringLiteral("settings_") + QLatin1String(e.key));
        ASSERT_NE(entry, nullptr);
        // The entry must be enabled although it has no action, otherwise it could not be chosen
        // and would give no answer.
        ASSERT_TRUE(entry->isEnabled());
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_Space);
        ZuvConfirmDialog* said = nullptr;
        // Searches from the top window, because the message need not be a child of the menu
        // itself. Only a visible one counts, as the closed message of the previous entry may still
        // exist as a hidden child.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (ZuvConfirmDialog* d : menu.window()->findChildren<ZuvConfirmDialog*>())
                if (d->isVisible())
                    said = d;
            return said != nullptr;
        }, 15000));
        QStringList texts;
        for (QLabel* l : said->findChildren<QLabel*>())
            texts.append(l->text());
        EXPECT_TRUE(texts.contains(QStringLiteral("Nije dostupno u ovoj verziji."))) << texts.join('|').toStdString();
        // The title ties the message to the entry just chosen, so a message left over from the
        // entry before would not pass.
        EXPECT_TRUE(texts.contains(e.title)) << texts.join('|').toStdString();
        // Closing may delete the message, so it is watched through a guarded pointer: both gone
        // and hidden count as closed.
        QPointer<ZuvConfirmDialog> open(said);
        // The message puts the keyboard on "U redu" once it has been drawn.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            return focused && said->isAncestorOf(focused) && focused->text() == u"U redu";
        }, 15000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The message must be closed before the next round, which looks for any visible one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 15000));
    }
}

} // namespace
