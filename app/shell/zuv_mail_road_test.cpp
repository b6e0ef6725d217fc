// The e-mail road of the whole program, by keys, as ./run offers it to the demo operator: from the
// module selector over the demo firm into "eKnjiženje", its "Email", a period of the demo mailbox
// downloaded from a local Dovecot and checked (statements into the firm, receipts saved, the
// shop's sales staged), then the report's PDF sent from the viewer to a local SMTP sink.
// Screenshots in build/dev/screenshots/mail_road_*.png.
#include "app/shell/app_selector_screen.h"
#include "app/shell/road_test_support.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/local_db.h"
#include "app/server/server_test_support.h"
#include "auto_posting/auto_posting_dialog.h"
#include "goods/robno_app.h"
#include "mail/dialogs/business_email_dialog.h"
#include "mail/dialogs/email_reading_dialog.h"
#include "mail/dialogs/email_reading_settings.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/mail_test_servers.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_credential_store.h"
#include "testing/fisk_verification_site.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_module_strip.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QSettings>
#include "ui/table/zuv_table.h"
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// A laptop's screen, set before the test main makes the application.
const bool kLaptopScreen = roadLaptopScreen("mail");

// The program's library puts "Email" into eKnjiženje when it is loaded; a test program takes that
// screen in by naming it. The viewer's e-mail comes with the window's services (roadSelector).
[[maybe_unused]] const auto kMailScreens = std::make_tuple(&showEmailReading);

// The key on a control once it has the keyboard (a window just opened may still take it first).
void pressOn(QWidget* w, Qt::Key key)
{
    (void)QTest::qWaitFor([&] {
        w->setFocus();
        QApplication::processEvents();
        return w->hasFocus();
    }, 5000);
    QTest::keyClick(w, key);
}

class MailRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kLaptopScreen);
        // Enter presses the focused button, as the program-wide widget rules have it.
        ZuvWidgetRules::ensureInstalled();
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        ASSERT_TRUE(m_certs.ok());
        // The state's verification site played on loopback, trusted by the work server as its
        // stand-in; the workstation trusts both test authorities (the site's and the mail servers').
        m_site = std::make_unique<FiskVerificationSite>(m_server.dataDir());
        ASSERT_TRUE(m_site->ok()) << m_site->error().toStdString();
        QFile roots(m_dir.filePath(QStringLiteral("roots.pem")));
        ASSERT_TRUE(roots.open(QIODevice::WriteOnly));
        for (const QString& pem : {m_certs.path("ca.pem"), QFileInfo(m_site->certificate()).dir().filePath(QStringLiteral("ca.pem"))}) {
            QFile f(pem);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << pem.toStdString();
            roots.write(f.readAll() + '\n');
        }
        roots.close();
        server::HttpClient::setExtraCaBundle(roots.fileName());
        m_dovecot = std::make_unique<DovecotServer>(m_certs);
        if (!m_dovecot->ok())
            GTEST_SKIP() << m_dovecot->error().toStdString();
        QProcess fill;
        fill.start(QStringLiteral("python3"), {sourceFile(QStringLiteral("mail/demo/demo_mailbox.py")), QString::number(m_dovecot->port()),
                                               m_certs.path("ca.pem"), QString::fromLatin1(DovecotServer::kUser),
                                               QString::fromLatin1(DovecotServer::kPassword), QStringLiteral("2026-05-20"),
                                               m_site->link(QString())});
        ASSERT_TRUE(fill.waitForFinished(60000) && fill.exitCode() == 0) << fill.readAllStandardError().toStdString();
        m_sink = std::make_unique<SmtpSink>(m_certs);
        if (!m_sink->ok())
            GTEST_SKIP() << m_sink->error().toStdString();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QSettings().setValue(QStringLiteral("fisk/verification_host"), m_site->host());
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.filePath(QStringLiteral("credentials.json"))));

        // The demo operator on a device he enrolled and allowed to read mail; the user's SMTP
        // account is the sink's.
        {
            sql::Database central(m_server.centralDatabase());
            central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS devices(token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
                                           "device_id TEXT NOT NULL, device_name TEXT NOT NULL DEFAULT '', device_platform TEXT NOT NULL DEFAULT '', "
                                           "created INTEGER NOT NULL)"));
            central.execute(QStringLiteral("INSERT OR REPLACE INTO devices(token_hash, user_id, oper_id, device_id, device_name, device_platform, created) "
                                           "VALUES('h-road', ?, '00', 'road-device', 'Racunar', 'linux', 1)"),
                            {ZuvServerProcess::demoUserId()});
        }
        const QString token = server::test::login(m_server, QStringLiteral("00"), QStringLiteral("road-device"));
        ASSERT_FALSE(token.isEmpty());
        ASSERT_EQ(firmPost(m_server.url(), QStringLiteral("/email-reading/devices"), {{"device_ids", QJsonArray{"road-device"}}}, token).status, 200);
        const QJsonObject account{{"email", "demo@firma.example"}, {"host", "127.0.0.1"}, {"username", SmtpSink::kUser},
                                  {"password", SmtpSink::kPassword}, {"port", m_sink->port("starttls")}, {"tls", true},
                                  {"body", ""}, {"own", true}};
        ASSERT_EQ(firmPost(m_server.url(), QStringLiteral("/email-reading/smtp/save"), account, token).status, 200);

        m_session = roadDemoSession(m_server, token);
        m_session.deviceId = QStringLiteral("road-device");
        m_session.storedFirmPib = QStringLiteral("101234569");
        AppFirmAccess firm;
        firm.firmId = ZuvServerProcess::demoFirmId();
        firm.naziv = m_session.storedFirmName;
        firm.pib = m_session.storedFirmPib;
        firm.apl = m_session.operApl;
        firm.url = m_server.url();
        m_session.accessibleFirms = {firm};

        // The mailbox as "Prijem — očitavanje (IMAP)" leaves it (its form has a road of its own).
        {
            EmailReadingStore store(m_session.masterServerUrl, m_session.userId, m_session.operId, emailReadingBaseDir());
            const QJsonObject config{{"host", "127.0.0.1"}, {"username", DovecotServer::kUser}, {"port", m_dovecot->port()},
                                     {"folder", "INBOX"}, {"bank", true}, {"fiscal", true}, {"tls", true}};
            store.saveConfig(config);
            ZuvCredentialStore::system().write(
                emailReadingSecretKey({m_session.masterServerUrl, m_session.userId, m_session.operId, token, m_session.deviceId}, config),
                QString::fromLatin1(DovecotServer::kPassword));
        }

        m_client = startRoadClient();
        LocalDb::instance().initForSession(m_session).waitForFinished();
        // eKnjiženje belongs to the desktop, beside a ledger module to post into.
        ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession& s, bool back) -> QWidget* { return new RobnoApp(s, std::nullopt, back); });
        ZuvModuleRegistry::registerPage(QStringLiteral("eknjizenje"), [](const AppSession& s, bool) -> QWidget* { return new AutoPostingApp(s); });
        ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), true);
        m_host.resize(1366, 768);
        new QVBoxLayout(&m_host);
        m_host.show();
        m_host.activateWindow();
    }
    void TearDown() override
    {
        endRoadClient(m_selector);
        ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), false);
        QSettings().remove(QStringLiteral("fisk/verification_host"));
        server::HttpClient::setExtraCaBundle({});
    }

    // filename:status:firm of the period's items, sorted.
    QStringList items()
    {
        EmailReadingStore store(m_session.masterServerUrl, m_session.userId, m_session.operId, emailReadingBaseDir());
        QStringList out;
        for (const QVariantMap& item : store.items(QStringLiteral("2026-04-15T00:00:00.000"), QStringLiteral("2026-05-21T00:00:00.000")))
            out << item.value("filename").toString() + u':' + item.value("status").toString() + u':' + item.value("firm_id").toString();
        out.sort();
        return out;
    }

    QTemporaryDir m_dir;
    ScopedEnv m_local{"LOCALAPPDATA", m_dir.path() + QStringLiteral("/local")};
    ScopedEnv m_appData{"APPDATA", m_dir.path() + QStringLiteral("/appdata")};
    ZuvServerProcess m_server;
    MailCertificates m_certs;
    std::unique_ptr<FiskVerificationSite> m_site;
    std::unique_ptr<DovecotServer> m_dovecot;
    std::unique_ptr<SmtpSink> m_sink;
    AppSession m_session;
    QWidget m_host;
    QPointer<AppSelectorScreen> m_selector;
    // Last, so that they are undone before anything above goes.
    ZuvScopedOverride m_credentials;
    ZuvScopedOverride m_client;
};

TEST_F(MailRoad, TheDemoOperatorDownloadsAPeriodAddsAStatementAndAReceiptAndMailsAPdf)
{
    m_selector = roadSelector(m_session, m_host);
    ASSERT_TRUE(m_selector->startupReady());
    ASSERT_TRUE(m_selector->workspace());
    auto* strip = m_selector->workspace()->findChild<ZuvModuleStrip*>(QStringLiteral("desktop-module-strip"));
    ASSERT_TRUE(strip);
    QPushButton* posting = strip->chip(QStringLiteral("eknjizenje"));
    ASSERT_TRUE(posting) << "the desktop offers eKnjiženje: " << strip->displayOrder().join(u',').toStdString();
    pressOn(posting, Qt::Key_Return);

    ASSERT_TRUE(QTest::qWaitFor([&] { return shownWidget<AutoPostingApp>() != nullptr; }, 30000)) << "eKnjiženje opens";
    // "Email" shows once the central server says this operator and device may read mail.
    // A toolbar action beside "Očitaj", as its neighbours are.
    QToolButton* email = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (email = shownWidget<QToolButton>([](QToolButton* b) { return b->objectName() == u"emailReadingButton"; })); },
                                30000))
        << "found hidden: " << (shownWidget<AutoPostingApp>()->findChild<QToolButton*>(QStringLiteral("emailReadingButton")) != nullptr);
    saveScreenshot(&m_host, QStringLiteral("mail_road_eknjizenje"));
    pressOn(email, Qt::Key_Return);
    EmailReadingForm* form = nullptr;
    const bool opened = QTest::qWaitFor([&] { return (form = shownWidget<EmailReadingForm>()); }, 20000);
    if (!opened) {
        saveScreenshot(&m_host, QStringLiteral("mail_road_no_intake"));
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                ADD_FAILURE() << "shown: " << top->metaObject()->className() << " " << top->objectName().toStdString();
        ADD_FAILURE() << "focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
    ASSERT_TRUE(opened);

    // "Preuzmi nove" for the period of the demo's mail.
    form->setPeriod(QDate(2026, 4, 15), QDate(2026, 5, 20));
    pressOn(form->downloadButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && form->table()->displayedCount() == 14; }, 60000))
        << form->errorLabel()->text().toStdString() << " rows " << form->table()->displayedCount();
    EXPECT_EQ(form->errorLabel()->text(), QString());
    QApplication::processEvents();
    saveScreenshot(form->window(), QStringLiteral("mail_road_downloaded"));

    // "Proveri i dodaj prikazane": statements, receipts and the shop's export each reach their place.
    pressOn(form->checkButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy() && items().contains("fiskalni_racuni.xml:CONTAINER:00123"); }, 120000))
        << form->errorLabel()->text().toStdString() << " " << items().join(u',').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isBusy(); }, 60000));
    EXPECT_EQ(form->errorLabel()->text(), QString());
    const QStringList after = items();
    for (const char* done : {"Izvod 112.pdf:CONTAINER:00123", "Izvod 133.pdf:CONTAINER:00123", "Izvod 133.pdf:DUPLICATE:00123",
                             "Izvod 133.xml:COMPANION:00123", "podaci_129.xml:FAILED:00123", "fiskalni_racuni.xml:CONTAINER:00123",
                             "otpremnica.png:UNRECOGNIZED:", "Izvod 138.pdf:FAILED:", "Faktura_17.pdf:FAILED:", "Faktura_17.xml:COMPANION:"})
        EXPECT_TRUE(after.contains(QString::fromUtf8(done))) << done << " in " << after.join(u',').toStdString();
    EXPECT_EQ(after.count(QStringLiteral("Fiskalni link:CONTAINER:00123")), 3) << after.join(u',').toStdString();
    QApplication::processEvents();
    saveScreenshot(form->window(), QStringLiteral("mail_road_checked"));

    // "Izveštaj" in the viewer, and "Pošalji email" from there to the customer.
    pressOn(form->reportButton(), Qt::Key_Return);
    ZuvPdfPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = shownWidget<ZuvPdfPage>()) && page->viewer()->idle() && !page->viewer()->renderedPages().isEmpty(); },
                                30000))
        << form->errorLabel()->text().toStdString();
    QApplication::processEvents();
    saveScreenshot(page->window(), QStringLiteral("mail_road_report"));
    QPushButton* send = page->action(QStringLiteral("pdf-email"));
    ASSERT_TRUE(send && send->isVisible());
    pressOn(send, Qt::Key_Return);
    BusinessEmailForm* mail = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (mail = shownWidget<BusinessEmailForm>()) && !mail->isLoading(); }, 20000));
    EXPECT_TRUE(mail->errorLabel()->text().isEmpty()) << mail->errorLabel()->text().toStdString();
    mail->recipientField()->setFocus();
    QTest::keyClick(mail->recipientField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(mail->recipientField(), QStringLiteral("knjigovodja@kupac.example"));
    QApplication::processEvents();
    saveScreenshot(mail->window(), QStringLiteral("mail_road_send"));
    const QString fileName = page->fileName();
    pressOn(mail->sendButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_sink->count() == 1 && !m_sink->received(1).isEmpty(); }, 30000))
        << (mail ? mail->errorLabel()->text().toStdString() : std::string());
    const QJsonObject got = m_sink->received(1);
    EXPECT_EQ(got.value("rcpt_tos").toArray(), QJsonArray{QStringLiteral("knjigovodja@kupac.example")});
    EXPECT_EQ(got.value("files").toArray().at(0).toObject().value("name").toString(), fileName);

    // The supervisor withdraws the intake while it is open: its next load says so and keeps the list.
    const int rows = form->table()->displayedCount();
    ASSERT_EQ(firmPost(m_server.url(), QStringLiteral("/email-reading/grant"), {{"oper_id", "00"}, {"enabled", false}},
                       zuvDesktopSession(m_session).token)
                  .status,
              200);
    form->setPeriod(QDate(2026, 4, 15), QDate(2026, 5, 21));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->errorLabel()->text() == QStringLiteral("Supervizor nije odobrio email očitavanje."); }, 20000))
        << form->errorLabel()->text().toStdString();
    EXPECT_EQ(form->table()->displayedCount(), rows);
}

} // namespace
