// The demo operator's way from the goods window to a report's PDF, as ./run sets it up: the demo
// server's report programs in its signed program tree, a fresh device whose settings file names no
// program folder, the login and the firm bringing that tree down, and the goods window's reports
// menu running the report locally to its PDF.
#include "goods/robno_app.h"

#include "goods/rob_main_inline_table.h"

#include "app/server/server_test_support.h"
#include "app/session/zuv_device_config.h"
#include "app/assets/zuv_asset_report_session.h"
#include "app/assets/zuv_asset_sync.h"
#include "app/assets/zuv_asset_test_support.h"
#include "app/assets/zuv_asset_trust.h"
#include "app/shell/zuv_app_entry.h"
#include "app/session/zuv_task_wait.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/screens/zuv_reports_menu.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// The login's check dialog with nothing to show: every phase runs, a failure fails it.
struct QuietCheck : assets::ZuvAssetCheckDialog
{
    void setMessage(const QString&, std::optional<double>) override {}
    QCoro::Task<bool> phase(QString, std::function<QCoro::Task<>()> step) override
    {
        try {
            QCoro::Task<> running = step();
            co_await running;
        } catch (const AppError& e) {
            ADD_FAILURE() << e.message().toStdString();
            co_return false;
        }
        co_return true;
    }
};

TEST(GoodsReportsRoad, TheDemoOperatorReachesAReportsPdfFromTheGoodsWindow)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // What ./run does to the demo server's data: the firm's report programs join the signed tree.
    const QString firmPrograms = QDir(server.dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
    const QString signedPrograms = QDir(server.dataDir()).filePath(QStringLiteral("assets/APL"));
    ASSERT_TRUE(QDir().mkpath(signedPrograms));
    for (const QString& name : QDir(firmPrograms).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(firmPrograms).filePath(name), QDir(signedPrograms).filePath(name))) << name.toStdString();

    // A fresh device: its settings file names no program folder.
    QTemporaryDir device;
    test::ScopedEnv localAppData("LOCALAPPDATA", device.filePath(QStringLiteral("local")));
    const QString ini = device.filePath(QStringLiteral("ZUVWEB/Data/ROZERAD.INI"));
    assets::assettest::writeFile(ini, "[GENERAL]\nactivated=1\n");
    ZuvDeviceConfig::setActiveIniPath(ini);
    ASSERT_FALSE(QDir(zuvInstallationRoots(ini)->apl).exists()) << "no program folder before the login";

    // The login and the firm, as the login window prepares them.
    const QString token = server::test::login(server);
    assets::setCentralAssetKey(assets::decodeAssetKey(
        assets::assettest::call(server.url() + QStringLiteral("/rob/reports/local/assets/authority"), "GET").value(QStringLiteral("public_key")).toString()));
    assets::ZuvAssetSync::Environment environment;
    environment.installation = [] { return zuvInstallationRoots(zuvIniFile(ZuvDeviceConfig::activeIniPath())); };
    environment.supportFolder = device.filePath(QStringLiteral("support"));
    environment.dialog = [](QWidget*, const QString&) { return std::make_unique<QuietCheck>(); };
    assets::ZuvAssetSync::setEnvironment(environment);
    assets::ZuvAssetSync::clearSession();
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(1400, 900));
    new QVBoxLayout(window.get());
    const QString firm = ZuvServerProcess::demoFirmId();
    const QString user = ZuvServerProcess::demoUserId();
    // The firms the login offers the main operator: the demo firm and the demo user's second one.
    awaitTask(assets::ZuvAssetSync::prepareLogin(window.get(), {firm, QStringLiteral("00125")}, QStringLiteral("00"), server.url(), token,
                                                 user));
    awaitTask(assets::ZuvAssetSync::prepareFirm(window.get(), firm, firm, QStringLiteral("00"), {}, server.url(), token, user));
    EXPECT_TRUE(QFile::exists(zuvInstallationRoots(ini)->apl + QStringLiteral("/IZVESTAJI.MNU")));

    // The program's own report host, connected as the shell connects it.
    zuvReportsMenuHooks().connectHost = [](ZuvReportHost& host) { zuvConnectReportHost(host); };
    const std::shared_ptr<ZuvReportChannel> channel = zuvNewLocalReportChannel();
    zuvReportsMenuHooks().channel = [channel](const AppSession&) { return channel; };
    ZuvPdfDialog::setDetachedOpener({});
    installRobnoReports();
    RobnoApp::setPrepareWindow([](RobnoApp*) {});

    AppSession session;
    session.userId = user;
    session.operId = QStringLiteral("00");
    session.token = token;
    session.masterServerUrl = server.url();
    session.workServerUrl = server.url();
    session.storedFirmId = firm;
    session.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
    session.posGod = QStringLiteral("2026");
    session.hasYearDatabase = true;
    session.operApl = QStringLiteral("RFKZrfeox");
    auto* goods = new RobnoApp(session);
    window->layout()->addWidget(goods);
    goods->show();
    ASSERT_TRUE(QTest::qWaitFor([goods] { return !goods->loading() && !goods->dokumenti().isEmpty(); }, 30000)) << goods->errorText().toStdString();

    // Alt+I on the orders: the module's reports menu, its first report run to its PDF.
    ZuvTable* orders = goods->list(1)->table();
    orders->setFocus();
    QTest::keyClick(orders, Qt::Key_I, Qt::AltModifier);
    ZuvReportsMenuDialog* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = window->findChild<ZuvReportsMenuDialog*>();
        return menu && !menu->loading();
    }, 30000));
    ASSERT_EQ(menu->errorText(), QString());
    ASSERT_FALSE(menu->rows().isEmpty());
    EXPECT_EQ(menu->rows().first().toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Porudžbina robe"))
        << QJsonDocument::fromVariant(menu->rows()).toJson().toStdString();
    test::saveScreenshot(window.get(), QStringLiteral("goods_reports_menu_demo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<ZuvPdfPage*>() != nullptr; }, 30000))
        << (window->findChild<ZuvReportsMenuDialog*>() ? window->findChild<ZuvReportsMenuDialog*>()->errorText().toStdString() : "");
    ZuvPdfPage* page = window->findChild<ZuvPdfPage*>();
    EXPECT_TRUE(page->viewer()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([page] { return page->viewer()->idle() && !page->viewer()->sheetTops().isEmpty(); }, 30000)) << "the PDF is drawn";
    test::settle();
    test::saveScreenshot(window.get(), QStringLiteral("goods_reports_demo_pdf"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::settle();

    RobnoApp::setPrepareWindow({});
    zuvReportsMenuHooks() = {};
    window.reset();
    assets::ZuvAssetSync::clearSession();
    assets::ZuvAssetSync::setEnvironment({});
    assets::setCentralAssetKey({});
    ZuvDeviceConfig::setActiveIniPath({});
}

} // namespace
