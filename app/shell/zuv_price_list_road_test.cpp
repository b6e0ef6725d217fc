// The price list road of the whole program as the demo operator takes it from the keyboard: the
// program starts on its login window, the device is enrolled, the demo user logs in and opens the
// demo firm, the module selector (with the floating tools box over it) opens "Robno", whose code
// lists (Ctrl+S) open "Cenovnik", and a price is changed in the grid and saved on the server.
// Screenshots in build/dev/screenshots/price_list_road_*.png.
#include "app/shell/zuv_app_entry.h"

#include "app/desktop/zuv_module_menu.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/local_db/local_db.h"
#include "app/login/firm_choice_dialog.h"
#include "app/login/login_screen.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_timer_source.h"
#include "app/shell/app_selector_screen.h"
#include "app/shell/road_test_support.h"
#include "app/shell/zuv_root_view.h"
#include "app/shell/zuv_tools_overlay.h"
#include "app/assets/zuv_asset_sync.h"
#include "code_lists/sifarnici_home.h"
#include "goods/robno_app.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "tools/cenovnik_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// A laptop's screen, not the offscreen platform's 800 x 800: set before the test main makes the
// application.
const bool kLaptopScreen = test::roadLaptopScreen("price_list");

QString demoValue(const QString& dataDir, const QString& pattern)
{
    QFile file(QDir(dataDir).filePath(QStringLiteral("DEMO.txt")));
    file.open(QIODevice::ReadOnly);
    return QRegularExpression(pattern).match(QString::fromUtf8(file.readAll())).captured(1);
}

QString describe(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
        return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + b->text() + u'"';
    return QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
}

class PriceListRoad : public ::testing::Test
{
protected:
    PriceListRoad()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_appData("APPDATA", m_dir.path() + "/appdata")
        , m_programData("PROGRAMDATA", m_dir.path() + "/programdata")
        , m_central("ZUV_CENTRAL_SERVER_URL", m_server.url())
    {
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        m_fresh = AppSessionLifecycle::freshForTests();
        // The modules as the program's library registers them: the goods window and the code lists'
        // pages, whose price list is the tools' dialog among the code-list dialogs the program gives
        // its window.
        ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession& s, bool back) -> QWidget* {
            return new RobnoApp(s, std::nullopt, back);
        });
        registerSifarniciModule();
        m_window.resize(1366, 768);
        new QVBoxLayout(&m_window);
        ZuvHostContext context{{"zuv_web"}, &m_window, [this](QWidget* content) { m_window.layout()->addWidget(content); }, [](int) {}};
        context.offerUpdate = false;
        zuvAppMain(context);
        m_window.show();
        m_window.activateWindow();
        m_root = m_window.findChild<ZuvRootView*>();
        // Nearer than the main window's own: the year question answered yes.
        (new ZuvServices(m_root))->provide(test::roadSelectorServices());
    }
    ~PriceListRoad() override
    {
        m_window.hide();
        delete m_root;
        LocalDb::instance().close().waitForFinished();
        if (const auto* given = ZuvServices::find<assets::ZuvAssetSyncService>(&m_window))
            given->sync->clearSession();
    }

    LoginScreen* login() const { return m_root ? m_root->loginScreen() : nullptr; }
    static QWidget* focused() { return QApplication::focusWidget(); }
    template<typename T>
    T* loginField(const char* name) const
    {
        return login() ? login()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    bool waitIdle()
    {
        return QTest::qWaitFor([&] { return login() && login()->initialDataLoaded() && !login()->busy(); }, 30000);
    }
    // Tab until the target holds the focus, as a user walks to it.
    static bool tabTo(QWidget* target)
    {
        for (int i = 0; i < 60 && focused() != target; ++i) {
            QWidget* at = focused() ? focused() : QApplication::activeWindow();
            if (!at)
                return false;
            QTest::keyClick(at, Qt::Key_Tab);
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
    void shot(const char* step) { test::saveScreenshot(&m_window, QStringLiteral("price_list_road_") + QString::fromLatin1(step)); }

    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_appData;
    test::ScopedEnv m_programData;
    test::ZuvServerProcess m_server;
    test::ScopedEnv m_central;
    QWidget m_window;
    ZuvRootView* m_root = nullptr;
    // Last, so that they are undone, newest first, before anything above goes.
    ZuvScopedOverride m_credentials;
    ZuvScopedOverride m_fresh;
    const ZuvScopedOverride m_pages = ZuvModuleRegistry::keepForTests();
};

TEST_F(PriceListRoad, TheDemoOperatorOpensAPriceListAndChangesAPrice)
{
    ASSERT_TRUE(kLaptopScreen);
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    ASSERT_NE(m_root, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));

    // The first start: the device activation, by keys.
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(login()->mode(), LoginScreen::Mode::Activation);
    const QString pib = demoValue(m_server.dataDir(), QStringLiteral("PIB: (\\d+)"));
    ASSERT_TRUE(tabTo(loginField<QLineEdit>("pib"))) << describe(focused()).toStdString();
    type(pib);
    press(Qt::Key_Return);
    type(QStringLiteral("demo@example.invalid"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitIdle());
    QFile code(QDir(m_server.dataDir()).filePath(QStringLiteral("mail/activation-") + pib + QStringLiteral(".txt")));
    ASSERT_TRUE(code.open(QIODevice::ReadOnly)) << login()->errorText().toStdString();
    ASSERT_EQ(focused(), loginField<QLineEdit>("code")) << describe(focused()).toStdString();
    type(QString::fromLatin1(code.readAll()).trimmed());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(login()->mode(), LoginScreen::Mode::Login) << login()->errorText().toStdString();
    EXPECT_FALSE(m_root->tools()->box()->isVisible()) << "no tools box on the login screen";

    // The demo user's login, then the firm choice's highlighted firm, the demo firm, by Enter.
    ASSERT_TRUE(tabTo(loginField<QLineEdit>("userName"))) << describe(focused()).toStdString();
    type(test::ZuvServerProcess::demoUserName());
    press(Qt::Key_Return);
    type(m_server.demoPassword());
    shot("1_login");
    press(Qt::Key_Return);
    // The first login brings the whole program tree down (a few hundred files, its progress on the
    // screen meanwhile), so on a loaded machine the firm choice comes as late as the selector does.
    FirmChoiceDialog* choice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (choice = m_window.findChild<FirmChoiceDialog*>()) && choice->isVisible(); }, 120000))
        << login()->errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return choice->list()->isAncestorOf(focused()) || focused() == choice->list(); }, 15000))
        << describe(focused()).toStdString();
    ASSERT_TRUE(choice->list()->currentItem() && choice->list()->currentItem()->text().contains(test::ZuvServerProcess::demoFirmId()))
        << (choice->list()->currentItem() ? choice->list()->currentItem()->text().toStdString() : std::string("none"));
    press(Qt::Key_Return);

    // The module selector, with the floating tools box over the main window.
    AppSelectorScreen* selector = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (selector = m_root->selector()) && selector->startupReady(); }, 120000))
        << (login() ? login()->errorText().toStdString() : std::string());
    QListWidget* modules = selector->moduleList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modules->isVisible() && modules->count() > 0; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_root->tools()->box()->isVisible(); }, 15000)) << "the tools box over the selector";
    EXPECT_EQ(m_root->tools()->box()->window(), &m_window);
    int goods = -1;
    for (int i = 0; i < modules->count(); ++i)
        if (modules->item(i)->text().section(u'\n', 0, 0) == QStringLiteral("Robno"))
            goods = i;
    ASSERT_GE(goods, 0) << "the selector offers \"Robno\"";
    modules->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modules->hasFocus(); }, 5000));
    while (modules->currentRow() < goods)
        QTest::keyClick(modules, Qt::Key_Down);
    while (modules->currentRow() > goods)
        QTest::keyClick(modules, Qt::Key_Up);
    shot("2_selector");
    QTest::keyClick(modules, Qt::Key_Return);

    // "Robno": Ctrl+S drops its code lists down; "Cenovnik" is walked to and opened with Enter.
    RobnoApp* robno = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (robno = m_window.findChild<RobnoApp*>()) && robno->isVisible(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QWidget* focus = focused();
        return focus && focus->isVisible() && robno->isAncestorOf(focus);
    }, 30000)) << describe(focused()).toStdString();
    // The command strip has its bar and the operator's rights.
    ZuvModuleMenu* strip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        strip = robno->findChild<ZuvModuleMenu*>();
        return strip && !strip->loading() && strip->menuButton(QStringLiteral("Šifarnici"))
               && !strip->menuButton(QStringLiteral("Šifarnici"))->menu()->actions().isEmpty();
    }, 30000)) << (strip ? strip->message().toStdString() : std::string("no command strip"));
    // Ctrl+S once the window takes keys (a list still loading keeps them a moment).
    QMenu* codeLists = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if ((codeLists = qobject_cast<QMenu*>(QApplication::activePopupWidget())))
            return true;
        if (focused())
            QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
        return (codeLists = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
    }, 20000)) << "Ctrl+S opens the code lists; focus on " << describe(focused()).toStdString();
    for (int i = 0; i < 40 && !(codeLists->activeAction() && codeLists->activeAction()->text() == QStringLiteral("Cenovnik")); ++i)
        QTest::keyClick(codeLists, Qt::Key_Down);
    ASSERT_TRUE(codeLists->activeAction() && codeLists->activeAction()->text() == QStringLiteral("Cenovnik")) << [&] {
        QStringList entries;
        for (QAction* a : codeLists->actions())
            entries << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return entries.join(u',').toStdString();
    }();
    shot("3_code_lists_menu");
    QTest::keyClick(codeLists, Qt::Key_Return);
    CenovnikDialog* prices = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return (prices = m_window.findChild<CenovnikDialog*>()) && prices->isVisible() && !prices->loading()
               && (!prices->rows().isEmpty() || !prices->errorText().isEmpty());
    }, 60000)) << (prices ? prices->errorText().toStdString() : std::string("no price list"));
    shot("4_price_list");
    ASSERT_TRUE(prices->errorText().isEmpty()) << prices->errorText().toStdString();
    ASSERT_GT(prices->rows().size(), 3) << prices->definitions().size() << " lists, chosen "
                                        << prices->selectedDefinition().value_or(QVariantMap()).value("SIFRA").toString().toStdString();

    // The third row's first price, changed in the grid: Enter edits it, the new price is typed over
    // it and Enter goes on to the row's end, which saves it; the list shows it as the server saved
    // it, exact, and the server has it.
    ZuvTable* grid = prices->grid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 5000));
    const auto inGrid = [&] { return focused() == grid || grid->isAncestorOf(focused()); };
    // The offscreen platform does not give the window back its activation when a drop-down
    // closes, as a window manager does.
    if (!m_window.isActiveWindow()) {
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return prices->isAncestorOf(focused()); }, 5000)) << describe(focused()).toStdString();
    for (int i = 0; i < 20 && !inGrid(); ++i)
        QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_TRUE(inGrid()) << describe(focused()).toStdString();
    QTest::keyClick(focused(), Qt::Key_Down);
    QTest::keyClick(focused(), Qt::Key_Down);
    const int at = grid->selectedIndex();
    ASSERT_GE(at, 0);
    const QVariantMap before = prices->rows().at(at);
    const QString article = before.value(QStringLiteral("SIFRA")).toString();
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isRowEditing() && grid->cellEditor(); }, 5000)) << describe(focused()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == grid->cellEditor(); }, 5000)) << describe(focused()).toStdString();
    type(QStringLiteral("1234.5"));
    shot("5_price_typed");
    // Enter walks on through the row's other prices; on the last one it saves the row.
    for (int column = -1; grid->isRowEditing() && grid->editColumn() != column;) {
        column = grid->editColumn();
        press(Qt::Key_Return);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->isRowEditing(); }, 60000)) << "the row is saved";
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (prices->loading())
            return false;
        for (const QVariantMap& row : prices->rows())
            if (row.value(QStringLiteral("SIFRA")).toString() == article
                && row.value(QStringLiteral("DATUM")) == before.value(QStringLiteral("DATUM"))
                && row.value(QStringLiteral("CENA1")).toString() == QStringLiteral("1234.50"))
                return true;
        return false;
    }, 60000)) << prices->errorText().toStdString();
    EXPECT_TRUE(prices->errorText().isEmpty()) << prices->errorText().toStdString();
    shot("6_price_saved");

    const QString token = server::test::login(m_server);
    const test::ServerAnswer read = test::firmPost(m_server.url(), QStringLiteral("/cenovnik/read"),
                                                   QJsonObject{{"code", prices->selectedDefinition().value_or(QVariantMap()).value(QStringLiteral("SIFRA")).toString()}}, token);
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    bool stored = false;
    for (const QJsonValue& row : read.body.value(QStringLiteral("rows")).toArray())
        stored = stored || (row[QStringLiteral("SIFRA")].toString().trimmed() == article.trimmed()
                            && row[QStringLiteral("DATUM")].toString() == before.value(QStringLiteral("DATUM")).toString()
                            && row[QStringLiteral("CENA1")].toString() == QStringLiteral("1234.50"));
    EXPECT_TRUE(stored) << "the server keeps the new price of " << article.toStdString();
}

} // namespace
