/*
 * Sets up and tears down the client side of tests that drive the whole program by keys against a
 * demo server. The screen setting comes first, before the application object exists. A test then
 * builds its session, resets the client's process-wide state, and opens the module selector in a
 * host window. Teardown deletes that selector before closing the local database they shared.
 */
#include "app/shell/road_test_support.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/zuv_global_variables.h"
#include "app/session/app_session_lifecycle.h"
#include "app/desktop/zuv_module_registry.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "app/shell/zuv_app_entry.h"
#include "app/shell/zuv_window_services.h"
#include "ui/desktop/zuv_services.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QLayout>

#include <gtest/gtest.h>

namespace zuv::test {

// Qt reads the platform variable while constructing the application, so a later call has no
// effect. With the name "fin" the file is zuv_fin_road_screen.json in the temp directory.
bool roadLaptopScreen(const char* name)
{
    const QString config = QDir::tempPath() + QStringLiteral("/zuv_%1_road_screen.json").arg(QString::fromLatin1(name));
    // Every test of the binary runs as a process of its own, several at once: the file is replaced
    // whole (written aside, then renamed), so a process starting meanwhile never reads it half
    // written.
    QSaveFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"screens": [{"name": "road", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.commit();
    return qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toUtf8());
}

QString roadServerBaseSql()
{
    QFile f(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

AppSession roadDemoSession(const ZuvServerProcess& server, const QString& token)
{
    AppSession session = demoAppSession(server, token, {.firmName = kDemoFirmName});
    session.availableYears = {QStringLiteral("2025"), QStringLiteral("2026")};
    return session;
}

ZuvScopedOverride startRoadClient()
{
    SifarnikRepository::resetRam();
    ZuvGlobalVariables::clear();
    ZuvScopedOverride client = AppSessionLifecycle::freshForTests();
    client = ZuvModuleRegistry::keepForTests();
    LocalDb::instance().close().waitForFinished();
    LocalDb::instance().rememberServerSchema(ZuvServerProcess::demoFirmId(), roadServerBaseSql());
    return client;
}

AppSelectorScreen::Services roadSelectorServices()
{
    AppSelectorScreen::Services services = AppSelectorScreen::programServices();
    // Answers yes at once, so the year question never holds up a test that has nobody to answer
    // it.
    services.yearConfirmation = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
    return services;
}

void endRoadClient(QPointer<AppSelectorScreen>& selector)
{
    // The pointer may be null when a test failed before opening the selector; deleting null does
    // nothing.
    delete selector;
    // Startup waits can outlast the selector, so the database is closed only once their count is
    // zero. A timeout fails the test and returns here, skipping the two steps below.
    ASSERT_TRUE(QTest::qWaitFor([] { return AppSelectorScreen::startupWaitsRunning() == 0; }, 30000));
    LocalDb::instance().close().waitForFinished();
    SifarnikRepository::resetRam();
}

AppSelectorScreen* roadSelector(const AppSession& session, QWidget& host, int ms)
{
    // The host window gets the services the program gives its main window.
    ZuvServices* services = zuvGiveWindowServices(&host);
    services->provide(roadSelectorServices());
    services->provide(assets::ZuvAssetSyncService{makeZuvAssetSync()});
    auto* selector = new AppSelectorScreen(session, false, &host);
    // The host must already have a layout.
    host.layout()->addWidget(selector);
    EXPECT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, ms)) << "the selector starts";
    return selector;
}

int roadModuleRow(AppSelectorScreen* selector, const QString& title)
{
    QListWidget* list = selector->moduleList();
    int row = -1;
    // Only the first line of an entry's text is compared, so "Finansijsko\nabc" matches
    // "Finansijsko". The last match wins, and -1 means none.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().section(u'\n', 0, 0) == title)
            row = i;
    return row;
}

} // namespace zuv::test
