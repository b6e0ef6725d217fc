#include "app/shell/zuv_app_entry.h"
#include "app/shell/zuv_app_font.h"
#include "admin/console/supervisor_apps_dialog.h"
#include "ui/desktop/zuv_window_fit.h"

#include <unistd.h>

#include "app/local_db/local_db.h"
#include "app/session/app_session_lifecycle.h"
#include "app/login/firm_choice_dialog.h"
#include "app/login/login_screen.h"
#include "app/login/login_settings_menu.h"
#include "app/login/password_reset_dialog.h"
#include "app/login/server_registration_manager.h"
#include "app/session/zuv_device_config.h"
#include "app/session/zuv_task_wait.h"
#include "app/session/zuv_timer_source.h"
#include "app/shell/app_code_list_refresh.h"
#include "app/shell/app_display_settings_dialog.h"
#include "app/shell/app_display_scale.h"
#include "app/shell/app_selector_screen.h"
#include "app/shell/app_window_preferences.h"
#include "app/assets/zuv_asset_test_signer.h"
#include "app/assets/zuv_asset_trust.h"
#include "app/shell/zuv_startup_status.h"
#include "app/shell/zuv_root_view.h"
#include "app/shell/zuv_diagnostics_log.h"
#include "app/shell/app_update_service.h"
#include "code_lists/sif_sync_overlay.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_services.h"
#include "app/assets/zuv_asset_store.h"
#include "app/assets/zuv_asset_sync.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/help/zuv_help_reader.h"
#include "ui/help/zuv_rich_text.h"
#include "ui/desktop/pdf_zoom_viewer.h"

#include <QApplication>
#include <QTimer>

#include <QCoro/QCoroTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using namespace std::chrono_literals;

namespace {

QString demoPib(const QString& dataDir)
{
    QFile file(QDir(dataDir).filePath("DEMO.txt"));
    file.open(QIODevice::ReadOnly);
    return QRegularExpression("PIB: (\\d+)").match(QString::fromUtf8(file.readAll())).captured(1);
}

QString sql(const QString& db, const QString& query)
{
    QProcess p;
    p.start("sqlite3", {db, query});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Every start-up dialog that appears: its title and, as it last stood, its steps and their errors.
class StartupDialogWatch : public QObject
{
public:
    struct Seen
    {
        QString title;
        QStringList steps;
        QStringList errors;
    };
    StartupDialogWatch() { qApp->installEventFilter(this); }
    ~StartupDialogWatch() override { qApp->removeEventFilter(this); }
    QList<Seen> seen;
    const Seen* titled(const QString& title) const
    {
        for (const Seen& s : seen)
            if (s.title == title)
                return &s;
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<ZuvStartupDialog*>(watched);
        if (!dialog || event->type() != QEvent::Show || m_known.contains(dialog))
            return false;
        m_known.append(dialog);
        const qsizetype index = seen.size();
        auto* heading = dialog->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        seen.append({heading ? heading->text() : QString(), {}, {}});
        // Within the dialog's life only: its status may outlive it (the run that fed it still ends).
        connect(dialog->status(), &ZuvStartupStatus::changed, dialog, [this, dialog, index] {
            Seen& s = seen[index];
            s.steps.clear();
            s.errors.clear();
            for (const ZuvStartupStep& step : dialog->status()->steps()) {
                s.steps.append(step.title);
                if (step.error)
                    s.errors.append(*step.error);
            }
        });
        return false;
    }

private:
    QList<QPointer<ZuvStartupDialog>> m_known;
};

// The main window as the host makes it: the application fills it through the host context.
class AppTest : public ::testing::Test
{
protected:
    AppTest()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_appData("APPDATA", m_dir.path() + "/appdata")
        , m_programData("PROGRAMDATA", m_dir.path() + "/programdata")
        , m_central("ZUV_CENTRAL_SERVER_URL", m_server.url())
    {
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        auto fake = std::make_unique<ZuvFakeTimers>();
        m_clock = fake.get();
        m_timers = ZuvTimerSource::setSystem(std::move(fake));
        m_fresh = AppSessionLifecycle::freshForTests();
        m_window.resize(1100, 760);
        new QVBoxLayout(&m_window);
        ZuvHostContext context{{"zuv_web"}, &m_window, [this](QWidget* content) { m_window.layout()->addWidget(content); },
                               [this](int code) { m_exitCode = code; }};
        context.offerUpdate = false;
        zuvAppMain(context);
        m_window.show();
        m_root = m_window.findChild<ZuvRootView*>();
        // Nearer than the main window's own: the program's, the year question answered yes.
        m_selectorServices = new ZuvServices(m_root);
        m_selectorServices->provide(selectorServices());
    }
    ~AppTest() override
    {
        m_window.hide();
        delete m_root;
        // The next test starts with no firm open and no stores of this one's server.
        LocalDb::instance().close().waitForFinished();
        sync().clearSession();
    }

    // The asset synchronisation the program built for this test's main window.
    assets::ZuvAssetSync& sync()
    {
        const auto* given = ZuvServices::find<assets::ZuvAssetSyncService>(&m_window);
        return assets::ZuvAssetSync::required(given ? given->sync : nullptr);
    }

    static AppSelectorScreen::Services selectorServices()
    {
        AppSelectorScreen::Services services = AppSelectorScreen::programServices();
        services.yearConfirmation = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
        return services;
    }

    LoginScreen* login() { return m_root->loginScreen(); }
    template<typename T>
    T* field(const char* name) { return login()->findChild<T*>(QString::fromLatin1(name)); }
    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return login() && login()->initialDataLoaded() && !login()->busy(); }, 60000));
    }
    void enrol()
    {
        waitIdle();
        field<QLineEdit>("pib")->setText(demoPib(m_server.dataDir()));
        field<QLineEdit>("email")->setText("demo@example.invalid");
        QTest::mouseClick(field<QPushButton>("requestCode"), Qt::LeftButton);
        waitIdle();
        QFile code(QDir(m_server.dataDir()).filePath("mail/activation-" + demoPib(m_server.dataDir()) + ".txt"));
        ASSERT_TRUE(code.open(QIODevice::ReadOnly)) << login()->errorText().toStdString();
        field<QLineEdit>("code")->setText(QString::fromLatin1(code.readAll()).trimmed());
        QTest::mouseClick(field<QPushButton>("confirmCode"), Qt::LeftButton);
        waitIdle();
        ASSERT_EQ(login()->mode(), LoginScreen::Mode::Login) << login()->errorText().toStdString();
    }
    void typeLogin(const QString& password)
    {
        field<QLineEdit>("userName")->setText(test::ZuvServerProcess::demoUserName());
        field<QLineEdit>("password")->setText(password);
        QTest::keyClick(field<QLineEdit>("password"), Qt::Key_Return);
    }
    FirmChoiceDialog* waitFirmChoice()
    {
        FirmChoiceDialog* dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = m_window.findChild<FirmChoiceDialog*>()) != nullptr; }, 60000);
        return dialog;
    }
    AppSelectorScreen* waitSelector()
    {
        if (!QTest::qWaitFor([&] { return m_root->selector() != nullptr; }, 60000)) {
            // Says what stopped the road: the texts of the windows left on screen.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible())
                    continue;
                for (QLabel* label : top->findChildren<QLabel*>())
                    if (label->isVisible() && !label->text().isEmpty())
                        ADD_FAILURE() << "on screen: " << label->text().toStdString();
            }
        }
        return m_root->selector();
    }
    // Enrols, logs in and opens the demo firm; the selector, or none when a step failed.
    void openDemoFirm(AppSelectorScreen*& selector)
    {
        enrol();
        ASSERT_NO_FATAL_FAILURE(chooseDemoFirm());
        selector = waitSelector();
    }
    // Logs in with the demo password and chooses the demo firm.
    void chooseDemoFirm()
    {
        typeLogin(m_server.demoPassword());
        FirmChoiceDialog* choice = waitFirmChoice();
        ASSERT_NE(choice, nullptr) << login()->errorText().toStdString();
        choice->list()->itemClicked(choice->list()->item(0));
    }
    // Logs in and chooses the demo firm whose signed tree is refused: two names of the firm's tree
    // differ only in letter case, while the common tree (no firm folders) verifies. `checks` is
    // the failed "Priprema firme" dialog, or none.
    void chooseFirmWhoseTreeDoesNotVerify(ZuvStartupDialog*& checks)
    {
        const QString firmSys = m_server.dataDir() + "/assets/SYS/FIRMA_" + test::ZuvServerProcess::demoFirmId();
        QDir().mkpath(firmSys);
        for (const char* name : {"Kasa.ini", "KASA.INI"}) {
            QFile file(firmSys + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[KASA]\r\n");
        }
        enrol();
        typeLogin(m_server.demoPassword());
        FirmChoiceDialog* choice = waitFirmChoice();
        ASSERT_NE(choice, nullptr) << login()->errorText().toStdString();
        choice->list()->itemClicked(choice->list()->item(0));
        checks = waitFailedChecks("Priprema firme");
    }
    // The demo operator's key of the operator preferences (the desktop mode among them).
    ZuvDesktopSession demoOperatorKey() const
    {
        ZuvDesktopSession key;
        key.masterServerUrl = m_server.url();
        key.userId = test::ZuvServerProcess::demoUserId();
        key.operId = "00";
        return key;
    }
    // Makes a route of the server answer as `fault` (JSON of /__faults/set) says.
    void postFault(const QString& fault)
    {
        QNetworkAccessManager nam;
        QNetworkRequest request{QUrl(m_server.url() + "/__faults/set")};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = nam.post(request, fault.toUtf8());
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    }
    // How many calls the fault of a route still answers; -1 when the server did not say.
    int faultsLeft(const QString& method, const QString& path)
    {
        QNetworkAccessManager nam;
        QNetworkRequest request{QUrl(m_server.url() + "/__faults/left")};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = nam.post(request, QJsonDocument(QJsonObject{{"method", method}, {"path", path}}).toJson());
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 15000))
            return -1;
        const QJsonValue left = QJsonDocument::fromJson(reply->readAll()).object().value("left");
        return left.isDouble() ? left.toInt() : -1;
    }
    QString releasedSessions() { return sql(m_server.centralDatabase(), "SELECT count(*) FROM sessions WHERE released = 1"); }

    // A finished start-up dialog of this title, once it holds an error; null when none came.
    ZuvStartupDialog* waitFailedChecks(const QString& title)
    {
        ZuvStartupDialog* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (ZuvStartupDialog* d : m_window.findChildren<ZuvStartupDialog*>()) {
                auto* heading = d->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
                if (heading && heading->text() == title && d->status()->finished() && d->status()->hasErrors())
                    found = d;
            }
            return found != nullptr;
        }, 60000);
        return found;
    }
    // The "Firma nije otvorena" message's text, after which its "U redu" is pressed.
    QString acceptFirmNotOpened()
    {
        ZuvConfirmDialog* message = nullptr;
        (void)QTest::qWaitFor([&] {
            for (ZuvConfirmDialog* d : m_window.findChildren<ZuvConfirmDialog*>())
                if (d->isVisible() && !d->actions().isEmpty() && d->actions().first()->text() == "U redu")
                    message = d;
            return message != nullptr;
        }, 60000);
        if (!message)
            return {};
        QString text;
        for (QLabel* label : message->findChildren<QLabel*>())
            if (label->text().contains("\n"))
                text = label->text();
        QTest::mouseClick(qobject_cast<QPushButton*>(message->actions().first()), Qt::LeftButton);
        return text;
    }

    StartupDialogWatch m_checks;
    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_appData;
    test::ScopedEnv m_programData;
    test::ZuvServerProcess m_server;
    test::ScopedEnv m_central;
    ZuvFakeTimers* m_clock = nullptr;
    int m_exitCode = -1;
    QWidget m_window;
    ZuvRootView* m_root = nullptr;
    ZuvServices* m_selectorServices = nullptr;
    // Last, so that they are undone, newest first, before anything above goes.
    ZuvScopedOverride m_credentials;
    ZuvScopedOverride m_timers;
    ZuvScopedOverride m_fresh;
};

// The host's window starts larger; the login's first frame has the login's own size already.
TEST_F(AppTest, FirstFrameShowsTheLoginAtItsOwnSize)
{
    const QSize fitted = zuvFitWindow(QSize(480, 680));
    EXPECT_EQ(m_window.size(), fitted);
    EXPECT_EQ(m_window.minimumSize(), fitted);
    EXPECT_EQ(m_window.maximumSize(), fitted);
    // The program's font names the face it is drawn with, never a generic name.
    EXPECT_EQ(zuvConcreteFontFamily(QApplication::font().family()), QApplication::font().family());
    ASSERT_NE(login(), nullptr);
    const QImage first = m_window.grab().toImage();
    EXPECT_EQ(first.size(), fitted * m_window.devicePixelRatio());
    test::saveScreenshot(&m_window, "login_first_frame");
}

TEST_F(AppTest, LoginToModuleSelectorYearSwitchAutomaticLogoutAndExit)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_NE(m_root, nullptr);
    QDir().mkpath(m_server.dataDir() + "/assets/APL");
    QFile program(m_server.dataDir() + "/assets/APL/DEMO.CMD");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("? 'demo'\r\n");
    program.close();
    enrol();
    test::saveScreenshot(&m_window, "app_login_window");

    // Wrong password first.
    typeLogin("pogresna");
    waitIdle();
    EXPECT_EQ(login()->errorText(), QString("Neispravno ime i/ili lozinka."));

    // Then the demo credentials: the firm choice with its search.
    typeLogin(m_server.demoPassword());
    FirmChoiceDialog* choice = waitFirmChoice();
    ASSERT_NE(choice, nullptr) << login()->errorText().toStdString();
    choice->setSearchVisible(true);
    choice->setQuery("nepostojeća");
    EXPECT_EQ(choice->list()->count(), 0);
    choice->setQuery("novi sad");
    ASSERT_EQ(choice->list()->count(), 1);
    test::saveScreenshot(&m_window, "app_firm_choice");
    choice->list()->itemClicked(choice->list()->item(0));

    AppSelectorScreen* selector = waitSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->session().posGod, QString("2026"));
    // The firm's signed program files were verified and installed before it opened.
    // The device file, and the legacy tree beside it, live in the folder of the active registration.
    EXPECT_TRUE(QFile::exists(QFileInfo(ZuvDeviceConfig::activeIniPath()).path() + "/ZUV/ZUVSQL/APL/DEMO.CMD"));
    // Both check dialogs ran without an error: the login's common tree, then the firm's own files
    // and its local databases.
    const StartupDialogWatch::Seen* upgrade = m_checks.titled("Provera nadogradnje");
    ASSERT_NE(upgrade, nullptr);
    EXPECT_EQ(upgrade->steps, QStringList{"Poređenje serverske i lokalne liste fajlova"});
    EXPECT_TRUE(upgrade->errors.isEmpty()) << upgrade->errors.join('\n').toStdString();
    const StartupDialogWatch::Seen* firm = m_checks.titled("Priprema firme");
    ASSERT_NE(firm, nullptr);
    EXPECT_EQ(firm->steps, (QStringList{"Provera SYS/APL dopuna firme", "Provera strukture lokalnih baza"}));
    EXPECT_TRUE(firm->errors.isEmpty()) << firm->errors.join('\n').toStdString();
    // The firm's local database is open, in its file, with the tables of the server's definitions.
    ASSERT_TRUE(LocalDb::instance().isOpen());
    EXPECT_TRUE(LocalDb::instance().matchesSession(selector->session()));
    EXPECT_TRUE(QFileInfo(LocalDb::instance().databasePath()).isFile());
    EXPECT_TRUE(LocalDb::instance().databasePath().startsWith(m_dir.path())) << LocalDb::instance().databasePath().toStdString();
    EXPECT_FALSE(sql(LocalDb::instance().databasePath(), "SELECT name FROM sqlite_master WHERE type = 'table'").isEmpty());
    EXPECT_EQ(m_window.windowTitle(), QString("ZUV WEB (server: 127.0.0.1:%1)").arg(m_server.port()));
    test::saveScreenshot(&m_window, "app_module_selector");
    // The display settings open from the tools box over the selector, with the operator's desktop
    // switch, and close without changing anything.
    auto* displayTool = m_window.findChild<QToolButton*>("alatiDisplay");
    ASSERT_NE(displayTool, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return displayTool->isVisible() && displayTool->isEnabled(); }, 15000));
    displayTool->click();
    AppDisplaySettingsDialog* display = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (display = m_window.findChild<AppDisplaySettingsDialog*>()) && display->isVisible(); }, 15000));
    EXPECT_NE(display->findChild<QCheckBox*>("desktopMode"), nullptr);
    EXPECT_NE(display->findChild<QSlider*>("scaleSlider"), nullptr);
    QTest::keyClick(display, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<AppDisplaySettingsDialog*>(); }, 15000));

    // Year switch to 2025: a new session becomes the active one.
    auto* year = selector->findChild<QComboBox*>("yearSelector");
    year->setCurrentIndex(year->findText("2025"));
    emit year->activated(year->currentIndex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->session().posGod == "2025"; }, 15000));
    ASSERT_TRUE(AppSessionLifecycle::activeSession().has_value());
    EXPECT_EQ(AppSessionLifecycle::activeSession()->posGod, QString("2025"));

    // Ten minutes without input: released on the server and back at a fresh login window.
    m_clock->advance(10min);
    ASSERT_TRUE(QTest::qWaitFor([&] { return login() != nullptr; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return releasedSessions() == "1"; }, 10000));
    EXPECT_FALSE(AppSessionLifecycle::activeSession().has_value());

    // Log in again and close the window: the session is released and the process ends with 0.
    waitIdle();
    typeLogin(m_server.demoPassword());
    choice = waitFirmChoice();
    ASSERT_NE(choice, nullptr) << login()->errorText().toStdString();
    choice->list()->itemClicked(choice->list()->item(0));
    ASSERT_NE(waitSelector(), nullptr);
    m_window.close();
    ZuvConfirmDialog* confirm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (confirm = m_window.findChild<ZuvConfirmDialog*>()) != nullptr; }, 15000));
    QPushButton* yes = nullptr;
    for (QAbstractButton* b : confirm->actions()) {
        if (b->text() == "Da")
            yes = qobject_cast<QPushButton*>(b);
    }
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_exitCode == 0; }, 10000));
    EXPECT_EQ(releasedSessions(), QString("2"));
}

TEST_F(AppTest, DeviceTrustingAnotherAuthorityKeepsTheLoginFromTheFirmChoice)
{
    ASSERT_TRUE(m_server.isRunning());
    enrol();
    // The device trusts a key that did not sign the server's manifests.
    assets::setCentralAssetKey(assets::test::TestKeyPair::generate().publicKey);
    typeLogin(m_server.demoPassword());
    ZuvStartupDialog* checks = waitFailedChecks("Provera nadogradnje");
    ASSERT_NE(checks, nullptr) << login()->errorText().toStdString();
    // A check that failed is a failed preparation, not a warning to go on with.
    EXPECT_EQ(checks->status()->message(),
              QString("Obavezni parametri firme nisu učitani. Vratite se na izbor firme i proverite prenos baze."));
    EXPECT_EQ(checks->button()->text(), QString("Nazad na izbor firme"));
    test::saveScreenshot(&m_window, "app_login_checks_failed");
    QTest::mouseClick(checks->button(), Qt::LeftButton);
    waitIdle();
    EXPECT_EQ(login()->errorText(), QString("Nadogradnja nije završena. Proverite prikazanu grešku i ponovite prijavu."));
    EXPECT_EQ(m_window.findChild<FirmChoiceDialog*>(), nullptr);
    EXPECT_EQ(m_root->selector(), nullptr);
}

TEST_F(AppTest, FirmTreeThatDoesNotVerifyKeepsTheFirmClosed)
{
    ASSERT_TRUE(m_server.isRunning());
    ZuvStartupDialog* checks = nullptr;
    chooseFirmWhoseTreeDoesNotVerify(checks);
    ASSERT_NE(checks, nullptr);
    EXPECT_EQ(checks->status()->steps().size(), 1); // the database check does not run
    test::saveScreenshot(&m_window, "app_firm_checks_failed");
    QTest::mouseClick(checks->button(), Qt::LeftButton);
    EXPECT_EQ(acceptFirmNotOpened(),
              QString("Otvaranje izabrane firme nije uspelo.\nPrijava je sačuvana. Izaberite drugu firmu ili pokušajte ponovo."));
    // Back at the choice with the login kept; nothing of the firm was opened.
    ASSERT_NE(waitFirmChoice(), nullptr);
    EXPECT_EQ(m_root->selector(), nullptr);
    EXPECT_FALSE(LocalDb::instance().isOpen());
    EXPECT_TRUE(m_checks.titled("Provera nadogradnje") && m_checks.titled("Provera nadogradnje")->errors.isEmpty());
}

// The start-up checks dialog over the login window with the program's own look: once it has
// settled, its button stands below the list and inside the box, clear of its frame.
TEST_F(AppTest, ChecksDialogKeepsItsButtonOffTheListAndTheFrame)
{
    ASSERT_TRUE(m_server.isRunning());
    ZuvStartupDialog* checks = nullptr;
    chooseFirmWhoseTreeDoesNotVerify(checks);
    ASSERT_NE(checks, nullptr);
    auto* list = checks->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    const auto buttonAt = [&] { return QRect(checks->button()->mapTo(checks, QPoint(0, 0)), checks->button()->size()); };
    const auto listAt = [&] { return QRect(list->mapTo(checks, QPoint(0, 0)), list->size()); };
    // Settled: the button below the list and inside the box; the checks below say what is not.
    (void)QTest::qWaitFor([&] { return buttonAt().top() > listAt().bottom() && buttonAt().bottom() < checks->height() - 4; }, 30000);
    test::saveScreenshot(&m_window, "app_firm_checks_settled");
    const QRect button = buttonAt();
    const QRect area = listAt();
    EXPECT_GT(button.top(), area.bottom()) << button.top() << " vs " << area.bottom();
    EXPECT_LT(button.bottom(), checks->height() - 4) << button.bottom() << " of " << checks->height();
    const QStringList cut = test::clippedTexts(checks);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    QTest::keyClick(checks->button(), Qt::Key_Return);
    EXPECT_FALSE(acceptFirmNotOpened().isEmpty());
}

TEST_F(AppTest, NewRegistrationClosesTheLocalDatabaseAndForgetsTheAssetStores)
{
    ASSERT_TRUE(m_server.isRunning());
    AppSelectorScreen* selector = nullptr;
    openDemoFirm(selector);
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(LocalDb::instance().isOpen());
    ASSERT_TRUE(sync().signedAssets());
    // The checks have ended before the clock jumps ten minutes (a logout while they run is a test
    // of its own).
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000));
    // Back at a fresh login window after the automatic logout, the user starts another enrolment.
    m_clock->advance(10min);
    ASSERT_TRUE(QTest::qWaitFor([&] { return login() != nullptr; }, 15000));
    waitIdle();
    ASSERT_TRUE(LocalDb::instance().isOpen()); // a logout alone keeps it
    login()->beginRegistration();
    EXPECT_EQ(login()->mode(), LoginScreen::Mode::Activation);
    EXPECT_FALSE(LocalDb::instance().isOpen());
    EXPECT_FALSE(sync().signedAssets());
    EXPECT_EQ(sync().commonStore(), nullptr);
}

// A slow server holds the firm's parameters of the start-up checks when the automatic logout
// comes: the user is at the login with its message, and the run that goes on to its end says
// nothing more to the dialog's status once the dialog has gone.
TEST_F(AppTest, AutomaticLogoutWhileTheStartupChecksWaitForTheServerLeavesTheLoginAlone)
{
    ASSERT_TRUE(m_server.isRunning());
    enrol();
    // The answer after a logout, late: longer than the logout takes, which the test checks below.
    const QString path = "/sifarnici";
    postFault(QString(R"({"method":"GET","path":"%1","status":401,"times":1,"delay_ms":12000,)"
                      R"("body":"{\"ok\":false,\"detail\":\"Token prijave nije važeći.\"}"})").arg(path));
    ASSERT_NO_FATAL_FAILURE(chooseDemoFirm());
    QPointer<ZuvStartupDialog> checks;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ZuvStartupDialog* d : m_window.findChildren<ZuvStartupDialog*>()) {
            const QList<ZuvStartupStep>& steps = d->status()->steps();
            if (!steps.isEmpty() && steps.last().title == "Parametri firme (FGLOBAL)" && !steps.last().done)
                checks = d;
        }
        return checks != nullptr && faultsLeft("GET", path) == 0;
    }, 60000));
    QPointer<AppSelectorScreen> selector = m_root->selector();
    ASSERT_NE(selector, nullptr);
    QPointer<ZuvStartupStatus> status = checks->status();
    int notedAfterTheDialog = 0;
    QObject probe;
    QObject::connect(status, &ZuvStartupStatus::changed, &probe, [&] { notedAfterTheDialog += checks ? 0 : 1; });

    m_clock->advance(10min);
    ASSERT_TRUE(QTest::qWaitFor([&] { return login() != nullptr && !checks && !selector; }, 30000));
    ASSERT_TRUE(status) << "the held answer came before the logout had ended";
    EXPECT_FALSE(status->steps().last().done);
    EXPECT_EQ(login()->message(), ZuvRootView::automaticLogoutMessage(10));
    EXPECT_EQ(m_root->selector(), nullptr);
    // The held answer ends the run; the status goes with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status; }, 60000));
    EXPECT_EQ(notedAfterTheDialog, 0);
    waitIdle();
    EXPECT_EQ(login()->message(), ZuvRootView::automaticLogoutMessage(10));
    EXPECT_EQ(m_window.findChild<ZuvStartupDialog*>(), nullptr);
}

TEST_F(AppTest, FirmReturnAfterAFailedOpeningPreparesTheFirmAgainAndOpensIt)
{
    ASSERT_TRUE(m_server.isRunning());
    enrol();
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(m_server.url() + "/__faults/set")};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.post(request, R"({"method":"POST","path":"/rob/document-links/init","status":500,"times":1,)"
                                             R"("body":"{\"ok\":false,\"detail\":\"Veze dokumenata nisu pripremljene.\"}"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
    typeLogin(m_server.demoPassword());
    FirmChoiceDialog* choice = waitFirmChoice();
    ASSERT_NE(choice, nullptr) << login()->errorText().toStdString();
    choice->list()->itemClicked(choice->list()->item(0));
    EXPECT_EQ(acceptFirmNotOpened(), QString("Veze dokumenata nisu pripremljene.\nPrijava je sačuvana. Vraćate se na izbor firme."));
    // The firm return offers the choice again without a password; the login's common files are
    // still known, so the firm is prepared and opened.
    choice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        choice = m_window.findChild<FirmChoiceDialog*>();
        return choice && choice->isVisible() && choice->list()->count() > 0;
    }, 60000));
    choice->list()->itemClicked(choice->list()->item(0));
    AppSelectorScreen* selector = waitSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(LocalDb::instance().matchesSession(selector->session()));
    int firmChecks = 0;
    for (const StartupDialogWatch::Seen& seen : m_checks.seen)
        firmChecks += seen.title == "Priprema firme" && seen.errors.isEmpty() ? 1 : 0;
    EXPECT_EQ(firmChecks, 2);
}

TEST_F(AppTest, StartupChecksCanBeLeftWhileTheServerIsNeitherReadyNorFailed)
{
    ASSERT_TRUE(m_server.isRunning());
    enrol();
    postFault(R"({"method":"POST","path":"/database-schema/ready","status":200,"times":-1,)"
              R"("body":"{\"ok\":true,\"ready\":false,\"failed\":false,\"message\":\"Nadogradnja je u toku.\"}"})");
    ASSERT_NO_FATAL_FAILURE(chooseDemoFirm());
    // The asset checks of the login and the firm come and go first; this is the selector's.
    QPointer<ZuvStartupDialog> checks;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ZuvStartupDialog* d : m_window.findChildren<ZuvStartupDialog*>())
            if (d->status()->message() == "Nadogradnja je u toku.")
                checks = d;
        return checks != nullptr;
    }, 60000));
    EXPECT_FALSE(checks->button()->isEnabled());
    QTest::keyClick(checks, Qt::Key_Escape);
    EXPECT_FALSE(checks->status()->finished());
    QTest::mouseClick(checks->cancelButton(), Qt::LeftButton);
    m_clock->advance(2s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks->status()->finished(); }, 10000));
    EXPECT_EQ(checks->button()->text(), QString("Nazad na izbor firme"));
    EXPECT_EQ(checks->status()->steps().first().error, std::optional<QString>("Otvaranje baze je prekinuto."));
    QTest::mouseClick(checks->button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return login() != nullptr; }, 10000));
}

QCoro::Task<> pauseFor(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

TEST_F(AppTest, SelectorRefreshesCodeListsInTheBackgroundOnlyWhileTheOperatorIsIdle)
{
    ASSERT_TRUE(m_server.isRunning());
    std::vector<bool> quiet;
    int failWith = 0;
    bool reportTables = false;
    QStringList overlayTexts;
    AppSelectorScreen* selector = nullptr;
    AppSelectorScreen::Services services = selectorServices();
    services.codeListRefresher = [&](const AppSession&, std::function<bool()> mayApply,
                                     AppSelectorScreen::CodeListProgress progress) -> QCoro::Task<> {
        quiet.push_back(mayApply());
        if (reportTables) {
            // Reported from the refresh's worker in the program; the overlay follows on the selector's thread.
            for (const QString& table : {QStringLiteral("s_pp"), QStringLiteral("s_roba")}) {
                progress.starting(table);
                QCoro::Task<> settling = pauseFor(std::chrono::milliseconds(30));
                co_await settling;
                overlayTexts.append(selector->syncOverlay() && selector->syncOverlay()->isShown() ? selector->syncOverlay()->shownText()
                                                                                                 : QString());
                progress.refreshed(table);
                QCoro::Task<> after = pauseFor(std::chrono::milliseconds(30));
                co_await after;
                overlayTexts.append(selector->syncOverlay()->shownText());
            }
        }
        if (failWith-- > 0)
            throw AppError(QStringLiteral("Server nije odgovorio na vreme."));
        co_return;
    };
    m_selectorServices->provide(services);
    openDemoFirm(selector);
    ASSERT_NE(selector, nullptr);
    // The start-up checks hold the refresh off until they end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupRunning(); }, 15000));
    EXPECT_TRUE(selector->codeListRefresh().busy());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        m_clock->advance(2s);
        return !selector->startupRunning();
    }, 60000));
    EXPECT_FALSE(selector->codeListRefresh().busy());
    quiet.clear();
    awaitTask(selector->refreshTick());
    EXPECT_EQ(quiet, std::vector<bool>{true});

    // A table being brought up to date shows "Ažuriranje šifarnika" over the selector, its text
    // following the tables; the overlay goes when the refresh ends.
    EXPECT_EQ(selector->syncOverlay(), nullptr) << "made only when a table is refreshed";
    reportTables = true;
    awaitTask(selector->refreshTick());
    reportTables = false;
    EXPECT_EQ(overlayTexts, (QStringList{"Usklađivanje s_pp sa WEB serverom...", "s_pp — završeno",
                                         "Usklađivanje s_roba sa WEB serverom...", "s_roba — završeno"}));
    ASSERT_NE(selector->syncOverlay(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !selector->syncOverlay()->isShown(); }, 5000)) << "hidden at the refresh's end";
    quiet.clear();
    awaitTask(selector->refreshTick());
    EXPECT_EQ(quiet, std::vector<bool>{true}) << "the selector is quiet again";

    // A dialog over the selector, or a text field with the focus, keeps a refresh from applying.
    m_window.findChild<QToolButton*>("alatiDisplay")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<AppDisplaySettingsDialog*>() != nullptr; }, 15000));
    awaitTask(selector->refreshTick());
    EXPECT_EQ(quiet, (std::vector<bool>{true, false}));
    QTest::keyClick(m_window.findChild<AppDisplaySettingsDialog*>(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<AppDisplaySettingsDialog*>(); }, 15000));

    // Failures show nothing and put the next attempt off.
    failWith = 1;
    awaitTask(selector->refreshTick());
    EXPECT_EQ(selector->codeListRefresh().failures(), 1);
    const size_t runs = quiet.size();
    awaitTask(selector->refreshTick());
    EXPECT_EQ(quiet.size(), runs); // waits 15 s
    EXPECT_EQ(m_window.findChild<ZuvConfirmDialog*>(), nullptr);
}

// Every dialog of the road as the program shows it (its own look, the login window's 480 px, the
// selector's window): each is saved as a picture, and no label or button in it is cut or lies
// outside the dialog or the window. Each is reached and left by keys.
TEST_F(AppTest, EveryDialogOfTheRoadShowsItsTextsWholeInsideTheWindow)
{
    ASSERT_TRUE(m_server.isRunning());
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto press = [&](QWidget* on, Qt::Key key) {
        on->setFocus(); // as a user who tabbed there
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == on; }, 15000));
        QTest::keyClick(on, key);
    };
    const auto shown = [&]<typename T>(T*, const std::function<bool(T*)>& also = {}) -> T* {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (T* d : m_window.findChildren<T*>())
                if (d->isVisible() && (!also || also(d)))
                    found = d;
            return found != nullptr;
        }, 60000);
        QCoreApplication::sendPostedEvents(); // its box follows its content in the layout pass this runs
        return found;
    };
    const auto titled = [](const QString& title) {
        return std::function<bool(ZuvConfirmDialog*)>([title](ZuvConfirmDialog* d) {
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text() == title)
                    return true;
            return false;
        });
    };
    const auto whole = [&](QWidget* dialog, const QString& name) {
        ASSERT_NE(dialog, nullptr) << name.toStdString();
        test::saveScreenshot(&m_window, QStringLiteral("road_") + name);
        const QStringList cut = test::clippedTexts(dialog);
        EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << ":\n" << cut.join('\n').toStdString();
    };
    const auto escape = [&](QWidget* dialog) {
        const QPointer<QWidget> open(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isAncestorOf(focused()); }, 15000))
            << dialog->metaObject()->className() << " focus: " << (focused() ? focused()->metaObject()->className() : "none") << " " << (focused() ? focused()->objectName().toStdString() : "");
        QTest::keyClick(focused(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 15000));
    };

    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    enrol();
    whole(login(), "login_window");

    press(login()->findChild<QToolButton*>("manageRegistrations"), Qt::Key_Return);
    auto* registrations = shown(static_cast<ServerRegistrationManager*>(nullptr));
    whole(registrations, "registrations");
    escape(registrations);

    typeLogin("pogresna");
    waitIdle();
    press(field<QPushButton>("forgotPassword"), Qt::Key_Return);
    auto* notice = shown(static_cast<ZuvConfirmDialog*>(nullptr), titled("Promena lozinke"));
    whole(notice, "password_reset_notice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isAncestorOf(focused()); }, 15000));
    QTest::keyClick(focused(), Qt::Key_Return); // "Unesi kod"
    auto* reset = shown(static_cast<PasswordResetConfirmDialog*>(nullptr));
    whole(reset, "password_reset");
    escape(reset);
    waitIdle();

    typeLogin(m_server.demoPassword());
    FirmChoiceDialog* choice = waitFirmChoice();
    ASSERT_NE(choice, nullptr) << login()->errorText().toStdString();
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    whole(choice, "firm_choice");
    for (QPushButton* b : choice->findChildren<QPushButton*>())
        if (b->text() == "O programu")
            press(b, Qt::Key_Return);
    auto* about = shown(static_cast<ZuvConfirmDialog*>(nullptr), titled("O programu"));
    whole(about, "about");
    escape(about);

    for (QPushButton* b : choice->findChildren<QPushButton*>())
        if (b->text() == "Podešavanja")
            press(b, Qt::Key_Return);
    auto* menu = shown(static_cast<LoginSettingsMenu*>(nullptr));
    ASSERT_NE(menu, nullptr);
    auto* entry = menu->findChild<QPushButton*>("settings_autoLogout");
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->isEnabled(); }, 10000));
    press(entry, Qt::Key_Return);
    auto* logout = shown(static_cast<ZuvConfirmDialog*>(nullptr), titled("Automatska odjava"));
    whole(logout, "auto_logout");
    escape(logout);
    for (QPushButton* b : menu->findChildren<QPushButton*>())
        if (b->text() == "Zatvori")
            press(b, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<LoginSettingsMenu*>(); }, 15000));

    press(choice->list(), Qt::Key_Return);
    AppSelectorScreen* selector = waitSelector();
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && !m_window.findChild<ZuvStartupDialog*>(); }, 60000));
    whole(selector, "selector");
    auto* displayTool = m_window.findChild<QToolButton*>("alatiDisplay");
    ASSERT_NE(displayTool, nullptr);
    displayTool->click();
    auto* display = shown(static_cast<AppDisplaySettingsDialog*>(nullptr));
    whole(display, "display_settings");
    escape(display);
}

TEST_F(AppTest, ClosedModulePageBringsTheSelectorBackAtItsPlace)
{
    ASSERT_TRUE(m_server.isRunning());
    QPointer<QWidget> page;
    // Only this page: the modules the linked libraries registered (payroll's placeholder) go.
    const ZuvScopedOverride pages = ZuvModuleRegistry::freshForTests();
    ZuvModuleRegistry::registerPage("R", [&page](const AppSession&, bool) { return page = new QLabel("Robno"); });
    AppSelectorScreen* selector = nullptr;
    openDemoFirm(selector);
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        m_clock->advance(2s);
        return !selector->startupRunning();
    }, 60000));
    const QPoint place = m_window.geometry().topLeft();
    const QSize size = m_window.size();
    ASSERT_EQ(selector->moduleList()->count(), 1);
    emit selector->moduleList()->itemClicked(selector->moduleList()->item(0));
    ASSERT_TRUE(page);
    // The page lies over the selector in the window, which is at least 900 x 760 within the screen.
    EXPECT_EQ(page->window(), &m_window);
    const QSize room = ZuvWindowFit::availableFor(&m_window).size();
    EXPECT_GE(m_window.width(), std::min(900, room.width() - 8)) << m_window.width();
    EXPECT_GE(m_window.height(), std::min(760, room.height() - 32)) << m_window.height();
    m_window.setMinimumSize(0, 0);
    m_window.setGeometry(QRect(place, QSize(500, 500))); // a module page may resize the window
    page->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page; }, 15000));
    EXPECT_EQ(m_window.geometry().topLeft(), place);
    EXPECT_EQ(zuvDesiredDesktopWindowSize().value(), AppWindowPreferences::compactSelectorSize(size));
}

TEST_F(AppTest, DesktopPreferenceShowsTheWorkspaceAndAChangeReturnsToTheFirmChoice)
{
    ASSERT_TRUE(m_server.isRunning());
    const ZuvScopedOverride pages = ZuvModuleRegistry::keepForTests();
    ZuvModuleRegistry::registerPage("sifarnici", [](const AppSession&, bool) { return new QLabel("Šifarnici"); });
    ZuvModuleRegistry::registerPage("R", [](const AppSession&, bool) { return new QLabel("Robno"); });
    ZuvModuleRegistry::registerPage("eknjizenje", [](const AppSession&, bool) { return new QLabel("eKnjizenje"); });
    const ZuvDesktopSession operatorKey = demoOperatorKey();
    ZuvOperatorPreferences::setWindowOptions(operatorKey, true);

    AppSelectorScreen* selector = nullptr;
    openDemoFirm(selector);
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->workspace() != nullptr; }, 10000));
    EXPECT_TRUE(selector->desktopMode());
    QStringList shown;
    for (QAbstractButton* b : selector->workspace()->findChildren<QAbstractButton*>())
        shown << b->text();
    EXPECT_FALSE(shown.contains("Šifarnici"));
    // The demo operator has e and x with R offered: the auto-posting window is on the strip.
    EXPECT_TRUE(shown.contains("Robno"));
    EXPECT_TRUE(shown.contains("eKnjiženje")) << shown.join(", ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000));
    test::saveScreenshot(&m_window, "app_selector_desktop");
    QWidget* main = selector->window();
    EXPECT_TRUE(main->windowFlags().testFlag(Qt::FramelessWindowHint)) << "the desktop draws its own caption bar";

    // Remembered windows the selector rebuilds: code lists and reports only.
    EXPECT_TRUE(AppSelectorScreen::canRememberDesktopPage("dictionary:partneri"));
    EXPECT_TRUE(AppSelectorScreen::canRememberDesktopPage("dictionary:kurs")) << "a financial list on its own page";
    EXPECT_FALSE(AppSelectorScreen::canRememberDesktopPage("dictionary:nepoznato"));
    EXPECT_FALSE(awaitTask(selector->restoreDesktopPage("dictionary:nepoznato", "X")).has_value());

    // The operator turns the desktop off: the firm choice comes back.
    ZuvOperatorPreferences::setWindowOptions(operatorKey, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return login() != nullptr; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->windowFlags().testFlag(Qt::FramelessWindowHint); }, 15000))
        << "the system caption comes back with the desktop gone";
}

// In desktop mode the classic column with its "Podešavanje prikaza" is gone; the tools box over the
// desktop keeps the way to it: the desktop switch, the background and the scale are there, and
// turning the desktop off from it brings the firm choice back.
TEST_F(AppTest, DesktopModeKeepsTheWayToPodesavanjePrikaza)
{
    ASSERT_TRUE(m_server.isRunning());
    const ZuvScopedOverride pages = ZuvModuleRegistry::keepForTests();
    ZuvModuleRegistry::registerPage("R", [](const AppSession&, bool) { return new QLabel("Robno"); });
    const ZuvDesktopSession operatorKey = demoOperatorKey();
    ZuvOperatorPreferences::setWindowOptions(operatorKey, true);

    AppSelectorScreen* selector = nullptr;
    openDemoFirm(selector);
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->workspace() != nullptr && !selector->startupRunning(); }, 60000));
    auto* display = m_window.findChild<QToolButton*>("alatiDisplay");
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return display->isVisible() && display->isEnabled(); }, 15000));
    const QRect at(display->mapTo(&m_window, QPoint(0, 0)), display->size());
    EXPECT_TRUE(m_window.rect().contains(at)) << "the way is inside the window";
    display->click();
    AppDisplaySettingsDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<AppDisplaySettingsDialog*>()) && dialog->isVisible(); }, 15000));
    QApplication::processEvents();
    auto* desktop = dialog->findChild<QCheckBox*>("desktopMode");
    ASSERT_NE(desktop, nullptr);
    EXPECT_TRUE(desktop->isChecked());
    EXPECT_NE(dialog->findChild<QPushButton*>("desktopBackground"), nullptr);
    EXPECT_NE(dialog->findChild<QSlider*>("scaleSlider"), nullptr);
    test::saveScreenshot(&m_window, "desktop_display_settings");
    desktop->click();
    EXPECT_FALSE(desktop->isChecked());
    QPushButton* save = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Sačuvaj")
            save = b;
    ASSERT_NE(save, nullptr);
    save->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return login() != nullptr; }, 10000)) << "the new mode comes with a new firm choice";
    EXPECT_FALSE(ZuvOperatorPreferences::windowOptions(operatorKey).value("applications"));
}

// The demo's main operator opens the supervisor console from the firm choice's "Podešavanja".
TEST_F(AppTest, MainOperatorOpensTheSupervisorConsoleFromTheLogin)
{
    ASSERT_TRUE(m_server.isRunning());
    enrol();
    typeLogin(m_server.demoPassword());
    FirmChoiceDialog* choice = waitFirmChoice();
    ASSERT_NE(choice, nullptr) << login()->errorText().toStdString();
    QPushButton* settings = nullptr;
    for (QPushButton* b : choice->findChildren<QPushButton*>())
        if (b->text() == "Podešavanja")
            settings = b;
    ASSERT_NE(settings, nullptr);
    settings->click();
    QPushButton* supervisor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (supervisor = m_window.findChild<QPushButton*>("settings_supervisor")) && supervisor->isVisible(); }, 60000));
    ASSERT_TRUE(supervisor->isEnabled());
    supervisor->click();
    admin::SupervisorAppsDialog* console = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (console = m_window.findChild<admin::SupervisorAppsDialog*>()) && !console->loading(); }, 60000));
    EXPECT_EQ(console->error(), "");
    EXPECT_EQ(console->operators().size(), 6);
    test::saveScreenshot(&m_window, "supervisor_console_from_login");
    QPushButton* exit = console->findChild<QPushButton*>("supervisorExit");
    exit->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<admin::SupervisorAppsDialog*>() == nullptr
                                             || !m_window.findChild<admin::SupervisorAppsDialog*>()->isVisible(); }, 10000));
}

// The launch line of a support process comes on standard input; one naming a plain-http server is
// refused before any request, and the window says why.
TEST(AppSupportSession, PlainHttpLaunchLineIsRefusedWithTheReason)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);
    close(pipeEnds[0]);
    auto restore = qScopeGuard([&] {
        dup2(savedInput, STDIN_FILENO);
        close(savedInput);
    });
    const QByteArray line = R"({"server":"http://127.0.0.1:9","token":"t"})" "\n";
    ASSERT_EQ(write(pipeEnds[1], line.constData(), size_t(line.size())), line.size());
    close(pipeEnds[1]);

    QWidget window;
    window.resize(800, 600);
    new QVBoxLayout(&window);
    zuvAppMain({{"--support-session"}, &window, [&window](QWidget* content) { window.layout()->addWidget(content); }});
    window.show();
    QLabel* failure = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (failure = window.findChild<QLabel*>("supportLaunchFailure")) != nullptr; }, 10000));
    EXPECT_EQ(failure->text(), QStringLiteral("Podrška nije pokrenuta: Podrška zahteva HTTPS server."));
    EXPECT_FALSE(AppSessionLifecycle::activeSession().has_value());
    // The title names the default central server, as a main window's first title does.
    EXPECT_EQ(window.windowTitle(), LoginScreen::serverWindowTitle(centralServerUrl()));
    EXPECT_TRUE(window.windowTitle().startsWith("ZUV WEB (server: ")) << window.windowTitle().toStdString();
    // The reason is all the window holds: no root view (no login, no update offer), and it stays
    // centred as the window changes size.
    EXPECT_EQ(window.findChild<ZuvRootView*>(), nullptr);
    window.resize(1000, 700);
    (void)QTest::qWaitFor([&] { return failure->width() >= 900 && failure->height() >= 600; }, 30000);
    EXPECT_GE(failure->width(), 900);
    EXPECT_GE(failure->height(), 600);
}

TEST(AppSelector, LettersEAndXWithoutYearDatabaseOfferOnlyThoseAndCodeLists)
{
    AppSession s;
    s.operApl = "ex";
    s.hasYearDatabase = false;
    QStringList codes;
    for (const AppModuleInfo& m : ZuvModuleRegistry::allowedModules(s))
        codes << m.code;
    EXPECT_EQ(codes, (QStringList{"e", "x", "sifarnici"}));
    s.operApl = "x";
    codes.clear();
    for (const AppModuleInfo& m : ZuvModuleRegistry::allowedModules(s))
        codes << m.code;
    EXPECT_EQ(codes, QStringList{"x"});
}

// Each module row has the picture of its kind: the goods reports a stack of boxes beside the goods
// application's single box, both cash registers the till.
TEST(AppSelector, EachModuleShowsThePictureOfItsRow)
{
    AppSession s;
    s.operApl = "RFKZrfeox";
    s.hasYearDatabase = true;
    const QMap<QString, ZuvIcon> expected = {
        {"F", ZuvIcon::Wallet},          {"R", ZuvIcon::Inventory},   {"K", ZuvIcon::PointOfSale},
        {"Z", ZuvIcon::Payments},        {"f", ZuvIcon::Chart},       {"r", ZuvIcon::StackedBoxes},
        {"e", ZuvIcon::ReceiptLong},     {"o", ZuvIcon::Lorry},       {"x", ZuvIcon::PointOfSale},
        {"sifarnici", ZuvIcon::MenuBook},
    };
    QStringList codes;
    for (const AppModuleInfo& m : ZuvModuleRegistry::allowedModules(s)) {
        codes << m.code;
        ASSERT_TRUE(expected.contains(m.code)) << m.code.toStdString();
        EXPECT_EQ(m.icon, expected.value(m.code)) << m.code.toStdString();
    }
    EXPECT_EQ(codes, (QStringList{"F", "R", "K", "Z", "f", "r", "e", "o", "x", "sifarnici"}));
}

TEST(AppSelector, OffersOnlyModulesWhosePageIsRegistered)
{
    AppSession s;
    s.operApl = "RFe";
    s.hasYearDatabase = true;
    const ZuvScopedOverride pages = ZuvModuleRegistry::freshForTests();
    EXPECT_TRUE(ZuvModuleRegistry::offeredModules(s).isEmpty());
    ZuvModuleRegistry::registerPage("R", [](const AppSession&, bool) { return new QWidget; });
    ASSERT_EQ(ZuvModuleRegistry::offeredModules(s).size(), 1);
    EXPECT_EQ(ZuvModuleRegistry::offeredModules(s)[0].title, QString("Robno"));
}

TEST(AppSelector, TwoDigitYearIsRefused)
{
    AppSession s;
    s.hasYearDatabase = false;
    s.posGod = "2026";
    s.masterServerUrl = s.workServerUrl = "http://127.0.0.1:1";
    AppSelectorScreen screen(s, false);
    awaitTask(screen.setYear("26"));
    EXPECT_EQ(screen.yearError(), QString("Poslovna godina mora imati četiri cifre."));
    awaitTask(screen.setYear("2026"));
    EXPECT_EQ(screen.yearError(), QString());

    // Without business databases the year is typed into a plain field, 110 px wide, centred, the
    // drop-down of years not shown: only digits are taken, at most four; Enter asks for the year.
    screen.resize(820, 600);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    auto* year = screen.findChild<QLineEdit*>("yearField");
    auto* years = screen.findChild<QComboBox*>("yearSelector");
    ASSERT_TRUE(year && years);
    ASSERT_TRUE(QTest::qWaitFor([&] { return year->isVisible(); }, 15000));
    EXPECT_FALSE(years->isVisible());
    EXPECT_EQ(year->width(), 110);
    EXPECT_TRUE(year->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(year->text(), QString("2026"));
    year->clear();
    QTest::keyClicks(year, "2a6");
    EXPECT_EQ(year->text(), QString("26"));
    QTest::keyClick(year, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.yearError().isEmpty(); }, 15000));
    EXPECT_EQ(screen.yearError(), QString("Poslovna godina mora imati četiri cifre."));
    year->clear();
    QTest::keyClicks(year, "202612");
    EXPECT_EQ(year->text(), QString("2026"));
    test::saveScreenshot(&screen, "selector_year_typed");
    QTest::keyClick(year, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.yearError().isEmpty(); }, 15000));
}

} // namespace

// The program gives every login screen all that its road needs, and the settings entries and tools
// that other modules own.
TEST(ZuvLoginServices, TheProgramGivesTheLoginEveryServiceOfItsRoadItsToolsAndItsSettingsEntries)
{
    const LoginServices services = zuvLoginServices(makeZuvAssetSync());
    const std::pair<const char*, bool> given[] = {
        {"assets.login", bool(services.assets.login)},
        {"assets.firm", bool(services.assets.firm)},
        {"waitForSchema", bool(services.waitForSchema)},
        {"openSessionDatabase", bool(services.openSessionDatabase)},
        {"openSupportDatabase", bool(services.openSupportDatabase)},
        {"clearRegistrationState", bool(services.clearRegistrationState)},
        {"closeSharedDatabase", bool(services.closeSharedDatabase)},
        {"session.opened", bool(services.session.opened)},
        {"session.clearing", bool(services.session.clearing)},
        {"deviceConfigLoaded", bool(services.deviceConfigLoaded)},
        {"toolsWindow", bool(services.toolsWindow)},
        {"firmChoiceTools", bool(services.firmChoiceTools)},
    };
    for (const auto& [service, present] : given)
        EXPECT_TRUE(present) << service;
    EXPECT_FALSE(services.version.isEmpty());
    QStringList entries = services.sessionActions.keys();
    entries.sort();
    EXPECT_EQ(entries, (QStringList{"account", "email", "preview", "supervisor"}));
    EXPECT_EQ(services.firmListActions.keys(), QStringList{"storage"});
}

// The login header's version is the one the updates compare: the build number after "+" is left
// out; a version that cannot be read leaves "ver." alone and the log says why.
TEST(ZuvLoginServices, TheHeadersVersionLeavesOutTheBuildNumberAndAnUnreadableOneIsLogged)
{
    QTemporaryDir dir;
    test::ScopedEnv local("LOCALAPPDATA", dir.path());
    {
        const ZuvScopedOverride version = AppUpdateService::setVersionForTests(QStringLiteral(" 2.3.1+45 "));
        EXPECT_EQ(zuvLoginServices(makeZuvAssetSync()).version, QStringLiteral("2.3.1"));
    }
    {
        const ZuvScopedOverride version = AppUpdateService::setVersionForTests(QStringLiteral("  "));
        EXPECT_TRUE(zuvLoginServices(makeZuvAssetSync()).version.isEmpty());
    }
    QFile log(ZuvDiagnosticsLog::filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("Ne mogu da pročitam verziju aplikacije: Verzija aplikacije nije dostupna iz build metapodataka.")));
}

// A login put together without the asset synchronisation fails as it is built, not at the first
// login that would prepare no signed files.
TEST(ZuvLoginServices, ALoginWithoutTheAssetSynchronisationFailsAsItIsBuilt)
{
    EXPECT_THROW(zuvLoginServices(nullptr), assets::ZuvAssetSyncMissing);
}

TEST(ZuvInstallationRoots, FoldersFollowTheDeviceFilesZuvSection)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    struct Case
    {
        const char* section;
        QStringList expected; // APL, SYS, DOC, TRANSFER, TEMPLATE; "~" stands for the file's folder
    };
    const Case cases[] = {
        {"", {"~/ZUV/ZUVSQL/APL", "~/ZUV/ZUVSQL/SYS", "~/ZUV/DOC", "~/ZUV/ZUVSQL/TRANSFER", "~/ZUV/ZUVSQL/TEMPLATE"}},
        {"[ZUV]\nZUV_DIR = \"inst\"\n", {"~/inst/ZUVSQL/APL", "~/inst/ZUVSQL/SYS", "~/inst/DOC", "~/inst/ZUVSQL/TRANSFER", "~/inst/ZUVSQL/TEMPLATE"}},
        {"[ZUV]\nAPL_DIR=/opt/prog/APL\nSYS_DIR='sys'\n; DOC_DIR=/nije\nTRN_DIR=/t\n[DRUGO]\nTEMPLATE_DIR=/nije\n",
         {"/opt/prog/APL", "~/sys", "/opt/prog/DOC", "/t", "/opt/prog/TEMPLATE"}},
        {"[zuv]\nAPL_DIR=/a/ZUVSQL/APL\nDOC_DIR=/docs\nTRANSFER_DIR=/tr\nTRN_DIR=/nije\nTEMPLATE_DIR=tpl\n",
         {"/a/ZUVSQL/APL", "/a/ZUVSQL/SYS", "/docs", "/tr", "~/tpl"}},
    };
    for (const Case& c : cases) {
        const QString ini = d + "/ROZERAD.INI";
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.section);
        file.close();
        const std::optional<assets::ZuvAssetRoots> roots = zuvInstallationRoots(ini);
        ASSERT_TRUE(roots.has_value()) << c.section;
        QStringList expected = c.expected;
        expected.replaceInStrings(QRegularExpression("^~"), d);
        EXPECT_EQ((QStringList{roots->apl, roots->sys, roots->doc, roots->transfer, roots->templ}), expected) << c.section;
    }
}

namespace {

QString demoLine(const QString& dataDir, const QString& pattern)
{
    QFile file(QDir(dataDir).filePath("DEMO.txt"));
    file.open(QIODevice::ReadOnly);
    return QRegularExpression(pattern).match(QString::fromUtf8(file.readAll())).captured(1);
}

QString pdfText(const QByteArray& pdf)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("shown.pdf"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    QProcess tool;
    tool.start("pdftotext", {file.fileName(), "-"});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

ZuvHelpReader* waitReader(QWidget& window)
{
    ZuvHelpReader* reader = nullptr;
    (void)QTest::qWaitFor([&] { return (reader = window.findChild<ZuvHelpReader*>()) && reader->isVisible() && !reader->loading(); }, 30000);
    return reader;
}

} // namespace

// Signed in, no firm open yet: F1 reads the login's help in a dialog of the main window.
TEST_F(AppTest, HelpAtTheFirmChoiceOpensTheReaderOverTheLoginsHelpFiles)
{
    enrol();
    typeLogin(m_server.demoPassword());
    FirmChoiceDialog* choice = waitFirmChoice();
    ASSERT_NE(choice, nullptr) << login()->errorText().toStdString();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // An ordinary user holding Ctrl reads, too.
    QTest::keyClick(focus, Qt::Key_F1, Qt::ControlModifier);
    ZuvHelpReader* reader = waitReader(m_window);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->heading(), "Pomoć — Izbor firme");
    EXPECT_TRUE(reader->hasDocument()) << reader->errorText().toStdString();
    EXPECT_EQ(m_window.findChild<ZuvHelpEditor*>(), nullptr);
    EXPECT_TRUE(reader->list()->findItems("Robno", Qt::MatchExactly).size() == 1) << "the demo's pages are listed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->viewer() && reader->viewer()->pageSizes(); }, 15000));
    test::saveScreenshot(&m_window, "help_before_firm");
    QTest::mouseClick(reader->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<ZuvHelpReader*>(); }, 15000));
    EXPECT_TRUE(m_window.findChild<FirmChoiceDialog*>()) << "the firm choice stays";
}

// The demo's maker support edits the firm choice's help holding Ctrl, saves it, and reads it.
TEST_F(AppTest, TheMakersSupportEditsHelpBeforeAFirmIsOpenAndTheReaderShowsTheChange)
{
    const QString dataDir = m_server.dataDir();
    const QString pib = demoLine(dataDir, "podrška proizvođača 00000.*PIB (\\d+)");
    ASSERT_FALSE(pib.isEmpty());
    waitIdle();
    field<QLineEdit>("pib")->setText(pib);
    field<QLineEdit>("email")->setText(demoLine(dataDir, "podrška proizvođača 00000.*e-mail (\\S+),"));
    QTest::mouseClick(field<QPushButton>("requestCode"), Qt::LeftButton);
    waitIdle();
    QFile code(QDir(dataDir).filePath("mail/activation-" + pib + ".txt"));
    ASSERT_TRUE(code.open(QIODevice::ReadOnly)) << login()->errorText().toStdString();
    field<QLineEdit>("code")->setText(QString::fromLatin1(code.readAll()).trimmed());
    QTest::mouseClick(field<QPushButton>("confirmCode"), Qt::LeftButton);
    waitIdle();
    ASSERT_EQ(login()->mode(), LoginScreen::Mode::Login) << login()->errorText().toStdString();
    field<QLineEdit>("userName")->setText("podrska");
    field<QLineEdit>("password")->setText(demoLine(dataDir, "korisničko ime podrska, lozinka (\\S+)"));
    QTest::keyClick(field<QLineEdit>("password"), Qt::Key_Return);
    FirmChoiceDialog* choice = waitFirmChoice();
    ASSERT_NE(choice, nullptr) << login()->errorText().toStdString();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ControlModifier);
    ZuvHelpEditor* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = m_window.findChild<ZuvHelpEditor*>()) && editor->isVisible() && !editor->loading(); }, 30000));
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    QTextEdit* body = editor->body();
    EXPECT_TRUE(editor->controller()->delta().plainText().contains("Posle prijave birate firmu")) << "the stored page";
    body->setFocus();
    QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(body, "Podrska dopunila. ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    test::saveScreenshot(&m_window, "help_editor_before_firm");
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving() && !editor->dirty(); }, 60000)) << editor->warning().toStdString();
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    QTest::keyClick(body, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<ZuvHelpEditor*>(); }, 15000));

    // Without Ctrl the same user reads the new page from the refreshed help files.
    QByteArray printed;
    // The window's workstation prints to the test, its asset folders kept.
    ZuvHelpWorkstation printing = ZuvHelp::workstation(&m_window);
    printing.print = [&printed](QWidget*, const QByteArray& pdf, const QString&) {
        printed = pdf;
        return QString();
    };
    m_window.findChild<ZuvServices*>(QString(), Qt::FindDirectChildrenOnly)->provide(std::move(printing));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    ZuvHelpReader* reader = waitReader(m_window);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->hasDocument()) << reader->errorText().toStdString();
    QTest::mouseClick(reader->printButton(), Qt::LeftButton);
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_TRUE(pdfText(printed).contains("Podrska dopunila.")) << pdfText(printed).left(300).toStdString();
    QTest::mouseClick(reader->closeButton(), Qt::LeftButton);
}
