// The support process as the maker's support meets it over a real zuv_server: the launch line on
// standard input, the customer's firm chosen by Enter, the firm's files brought down as at a
// sign-in, and its modules opened from the selector.
#include "app/local_db/local_db.h"
#include "app/login/firm_choice_dialog.h"
#include "app/server/http_client.h"
#include "app/session/zuv_device_config.h"
#include "app/session/support_server_test_fixture.h"
#include "app/shell/app_selector_screen.h"
#include "app/shell/road_test_support.h"
#include "app/shell/zuv_app_entry.h"
#include "app/shell/zuv_root_view.h"
#include "app/shell/zuv_startup_status.h"
#include "goods/robno_app.h"
#include "platform/zuv_credential_store.h"
#include "testing/tls_test_authority.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_services.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <unistd.h>

using namespace zuv;

namespace {

// The demo's server as `./run` starts it: plain HTTP on loopback, HTTPS beside it for the support,
// whose certificate's authority the program trusts.
test::ZuvServerProcess::Options secureBesidePlain(const test::TlsTestAuthority& authority)
{
    test::ZuvServerProcess::Options options;
    options.tlsCertificate = authority.certificate();
    options.tlsKey = authority.key();
    options.tlsBesidePlain = true;
    return options;
}

class SupportSessionRoad : public ::testing::Test
{
protected:
    SupportSessionRoad()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_appData("APPDATA", m_dir.path() + "/appdata")
        , m_programData("PROGRAMDATA", m_dir.path() + "/programdata")
        , m_central("ZUV_CENTRAL_SERVER_URL", m_server.url())
    {
        server::HttpClient::setExtraCaBundle(m_authority.caFile());
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        // The customer's operator grants the support session.
        const QJsonObject login = test::call(m_server.url() + "/login", "POST",
                                             {{"user_name", test::ZuvServerProcess::demoUserName()}, {"password", m_server.demoPassword()}});
        const QJsonObject opened = test::call(m_server.url() + "/support/sessions/open", "POST", {}, login.value("token").toString());
        m_supportToken = opened.value("token").toString();
        // This workstation was enrolled: its device file names the authority that signs the
        // server's files.
        const QJsonObject authority = test::call(m_server.url() + "/rob/reports/local/assets/authority", "GET", {});
        QFile device(ZuvDeviceConfig::iniFile());
        if (device.open(QIODevice::WriteOnly))
            device.write("[server]\nasset_authority_key=" + authority.value("public_key").toString().toLatin1() + "\n");
        device.close();
        test::useQuietSupportStatus(m_dir.path());
        m_window.resize(1100, 760);
        new QVBoxLayout(&m_window);
    }
    ~SupportSessionRoad() override
    {
        m_window.hide();
        delete m_window.findChild<ZuvRootView*>();
        LocalDb::instance().close().waitForFinished();
        setSupportStatusFolder({});
        server::HttpClient::setExtraCaBundle({});
    }

    QString secureUrl() const { return QStringLiteral("https://127.0.0.1:") + QString::number(m_server.tlsPort()); }

    // The support process started with this launch line on its standard input.
    // The support session started from its launch line, up to its firm choice, the road's selector
    // services given to the root view that shows it.
    void launchToFirmChoice(FirmChoiceDialog*& choice, ZuvRootView*& root)
    {
        const QJsonObject line{{"server", secureUrl()}, {"token", m_supportToken}};
        ASSERT_NO_FATAL_FAILURE(launch(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (choice = m_window.findChild<FirmChoiceDialog*>()) && choice->isVisible(); }, 60000))
            << visibleTexts().join(u'\n').toStdString();
        root = m_window.findChild<ZuvRootView*>();
        ASSERT_NE(root, nullptr);
        (new ZuvServices(root))->provide(test::roadSelectorServices());
    }

    void launch(const QByteArray& line)
    {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const int savedInput = dup(STDIN_FILENO);
        ASSERT_GE(savedInput, 0);
        ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
        close(ends[0]);
        auto restore = qScopeGuard([&] {
            dup2(savedInput, STDIN_FILENO);
            close(savedInput);
        });
        ASSERT_EQ(write(ends[1], line.constData(), size_t(line.size())), line.size());
        close(ends[1]);
        ZuvHostContext context{{QStringLiteral("zuv_web"), QStringLiteral("--support-session")}, &m_window,
                               [this](QWidget* content) { m_window.layout()->addWidget(content); },
                               [this](int code) { m_exitCode = code; }};
        context.offerUpdate = false;
        zuvAppMain(context);
        m_window.show();
    }

    QStringList visibleTexts()
    {
        QStringList texts;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                for (QLabel* label : top->findChildren<QLabel*>())
                    if (label->isVisible() && !label->text().isEmpty())
                        texts << label->text();
        return texts;
    }

    const test::TlsTestAuthority m_authority;
    test::ZuvServerProcess m_server{secureBesidePlain(m_authority)};
    QString m_supportToken;
    int m_exitCode = -1;
    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_appData;
    test::ScopedEnv m_programData;
    test::ScopedEnv m_central;
    QWidget m_window;
    ZuvScopedOverride m_credentials;
    const ZuvScopedOverride m_client = test::startRoadClient();
};

TEST_F(SupportSessionRoad, TheChosenFirmIsOpenedWithItsFilesAndReachesItsModules)
{
    ASSERT_TRUE(m_authority.ok()) << "openssl could not make the test certificates";
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_FALSE(m_supportToken.isEmpty());
    // Nothing of the firm's structure is known before the support session brings it.
    LocalDb::instance().clearServerSchemas();
    FirmChoiceDialog* choice = nullptr;
    ZuvRootView* root = nullptr;
    ASSERT_NO_FATAL_FAILURE(launchToFirmChoice(choice, root));
    QListWidget* firms = choice->list();
    ASSERT_GT(firms->count(), 0);
    EXPECT_TRUE(firms->item(0)->text().contains(test::ZuvServerProcess::demoFirmId())) << firms->item(0)->text().toStdString();
    // The grantor's own firms are offered; 00131, whose owner only let him in, is not.
    QStringList offered;
    for (int row = 0; row < firms->count(); ++row)
        offered << firms->item(row)->text();
    const auto shows = [&](const QString& firm) {
        return std::any_of(offered.begin(), offered.end(), [&](const QString& t) { return t.contains(QStringLiteral("Firma: ") + firm + u' '); });
    };
    for (const auto& [firm, expected] : {std::pair{QStringLiteral("00123"), true}, std::pair{QStringLiteral("00125"), true},
                                         std::pair{QStringLiteral("00131"), false}})
        EXPECT_EQ(shows(firm), expected) << firm.toStdString() << " in:\n" << offered.join(u'\n').toStdString();
    firms->setFocus();
    firms->setCurrentRow(0);
    QTest::keyClick(firms, Qt::Key_Return);

    AppSelectorScreen* selector = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (selector = root->selector()) != nullptr; }, 120000)) << visibleTexts().join(u'\n').toStdString();
    // The start-up checks end by themselves: the firm's basic data reads in the support session as
    // at a sign-in, so no check ends with a remark to confirm (one that did is pressed by Enter and named).
    QStringList remarks;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (!selector->startupRunning())
            return true;
        auto* checks = test::shownWidget<ZuvStartupDialog>();
        if (checks && checks->status()->finished() && checks->button() && checks->button()->isVisible() && checks->button()->isEnabled()) {
            remarks = visibleTexts();
            checks->button()->setFocus();
            QTest::keyClick(checks->button(), Qt::Key_Return);
        }
        return false;
    }, 120000)) << visibleTexts().join(u'\n').toStdString();
    EXPECT_TRUE(remarks.isEmpty()) << remarks.join(u'\n').toStdString();
    for (const QString& text : visibleTexts())
        EXPECT_FALSE(text.contains(u"BASE_SQL.INI")) << text.toStdString();
    EXPECT_NO_THROW(LocalDb::instance().schemaDefinitions(test::ZuvServerProcess::demoFirmId()));
    test::saveScreenshot(&m_window, QStringLiteral("support_session_selector"));

    auto* robno = test::openRoadModule<RobnoApp>(selector, QStringLiteral("Robno"));
    ASSERT_NE(robno, nullptr) << visibleTexts().join(u'\n').toStdString();
    for (const QString& text : visibleTexts())
        EXPECT_FALSE(text.contains(u"Nije učitan")) << text.toStdString();
}

// A workstation that was never activated trusts no authority, so the firm's signed files cannot be
// verified: the file check says the preparation failed and offers only the way back.
TEST_F(SupportSessionRoad, AFileCheckWhoseSignatureFailsSaysThePreparationFailed)
{
    ASSERT_TRUE(m_authority.ok()) << "openssl could not make the test certificates";
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_FALSE(m_supportToken.isEmpty());
    ASSERT_TRUE(QFile::remove(ZuvDeviceConfig::iniFile()));
    FirmChoiceDialog* choice = nullptr;
    ZuvRootView* root = nullptr;
    ASSERT_NO_FATAL_FAILURE(launchToFirmChoice(choice, root));
    choice->list()->setFocus();
    choice->list()->setCurrentRow(0);
    QTest::keyClick(choice->list(), Qt::Key_Return);

    QPointer<ZuvStartupDialog> checks;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        checks = test::shownWidget<ZuvStartupDialog>();
        return checks && checks->status()->finished() && checks->button() && checks->button()->isVisible()
               && checks->button()->isEnabled();
    }, 120000)) << visibleTexts().join(u'\n').toStdString();
    const QStringList shown = visibleTexts();
    const auto says = [&](const QString& text) { return shown.contains(text); };
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.contains(u"Potpis manifesta nije ispravan"); }))
        << shown.join(u'\n').toStdString();
    EXPECT_TRUE(says(QStringLiteral("Obavezni parametri firme nisu učitani. Vratite se na izbor firme i proverite prenos baze.")))
        << shown.join(u'\n').toStdString();
    EXPECT_FALSE(says(QStringLiteral("Priprema je završena sa upozorenjima. Pogledajte detalje ispod.")));
    EXPECT_EQ(checks->button()->text(), QStringLiteral("Nazad na izbor firme"));
    // The wider button stands below the list's frame and inside the box from the moment it reads so:
    // the box follows its new text at once, not a turn of the event loop later.
    QScrollArea* area = checks->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    const auto placeOf = [&](const QWidget* w) { return QRect(w->mapTo(checks, QPoint(0, 0)), w->size()); };
    EXPECT_GT(placeOf(checks->button()).top(), placeOf(area).bottom()) << "in a box " << checks->height() << " high";
    EXPECT_TRUE(checks->rect().contains(placeOf(checks->button())));
    test::saveScreenshot(&m_window, QStringLiteral("support_session_file_check_failed"));
    checks->button()->setFocus();
    QTest::keyClick(checks->button(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checks || !checks->isVisible(); }, 10000)) << visibleTexts().join(u'\n').toStdString();
    EXPECT_EQ(root->selector(), nullptr);
}

} // namespace
