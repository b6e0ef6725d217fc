#include "app/shell/app_selector_screen.h"

#include "admin/company/firm_basic_data_form.h"
#include "admin/company/firm_settings_dialog.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "platform/sql/sqlite_db.h"
#include "app/server/api_client.h"
#include "app/server/server_test_support.h"
#include "app/server/zuv_global_variables.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_task_wait.h"
#include "app/desktop/app_appearance_controller.h"
#include "app/desktop/app_appearance_theme.h"
#include "app/shell/app_code_list_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/desktop/zuv_native_windows.h"
#include "app/desktop/zuv_windows_test_support.h"
#include "app/shell/zuv_startup_status.h"
#include "app/shell/zuv_window_services.h"
#include "app/desktop/zuv_module_services.h"
#include "goods/reports/rob_home_page.h"
#include "mail/dialogs/email_settings_group.h"
#include "mail/dialogs/supervisor_email_settings.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/help/zuv_help.h"
#include "ui/widgets/zuv_card_delegate.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QMap>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// The diagnostic lines of the start-up steps: title and, for a failed step, its error.
struct LoggedStep
{
    QString title;
    QString error;
};
QList<LoggedStep>* g_logged = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void collectStartupLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const QRegularExpression line(QStringLiteral("^ZUV STARTUP: (.+?) — \\d+ ms(?: — ([\\s\\S]*))?$"));
    if (g_logged) {
        const QRegularExpressionMatch m = line.match(message);
        if (m.hasMatch())
            g_logged->append({m.captured(1), m.captured(2)});
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

QString serverBaseSql()
{
    QFile f(zuv::test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

const QString kSchemaStep = QStringLiteral("Struktura baze na serveru");
const QString kIdentityStep = QStringLiteral("Osnovni podaci firme");
const QString kFglobalStep = QStringLiteral("Parametri firme (FGLOBAL)");
const QString kCachesStep = QStringLiteral("Lokalni šifarnici — učitavanje u memoriju");
const QString kVersionsStep = QStringLiteral("Provera izmena šifarnika na serveru");

// The module selector over a session of the demo firm, against the running zuv_server, with the
// local database of the firm's year open as the firm opening leaves it.
class SelectorStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        m_session.userId = ZuvServerProcess::demoUserId();
        m_session.operId = QStringLiteral("00");
        m_session.token = server::test::login(m_server);
        ASSERT_FALSE(m_session.token.isEmpty());
        m_session.masterServerUrl = m_server.url();
        m_session.workServerUrl = m_server.url();
        m_session.storedFirmId = ZuvServerProcess::demoFirmId();
        m_session.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
        m_session.posGod = QStringLiteral("2026");
        m_session.hasYearDatabase = true;
        m_session.availableYears = {QStringLiteral("2025"), QStringLiteral("2026")};
        m_session.operApl = QStringLiteral("RFKZrfeox");
        SifarnikRepository::resetRam();
        SifarnikRepository::invalidateOrderHeaders();
        ZuvGlobalVariables::clear();
        m_fresh = AppSessionLifecycle::freshForTests();
        m_hostServices = new ZuvServices(&m_host);
        m_hostServices->provide(confirmingServices());
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().rememberServerSchema(ZuvServerProcess::demoFirmId(), serverBaseSql());
        LocalDb::instance().initForSession(m_session).waitForFinished();
        g_logged = &m_logged;
        g_previousHandler = qInstallMessageHandler(collectStartupLines);
        m_host.resize(1000, 720);
        new QVBoxLayout(&m_host);
        m_host.show();
    }
    void TearDown() override
    {
        delete m_selector;
        // Waits that poll the selector (the desktop's wait for the start-up checks) notice it is
        // gone at their next poll; they end here rather than outlive the test.
        ASSERT_TRUE(QTest::qWaitFor([] { return AppSelectorScreen::startupWaitsRunning() == 0; }, 30000));
        qInstallMessageHandler(g_previousHandler);
        g_logged = nullptr;
        if (!m_desktopOperator.userId.isEmpty())
            ZuvOperatorPreferences::setWindowOptions(m_desktopOperator, false);
        LocalDb::instance().close().waitForFinished();
        SifarnikRepository::resetRam();
    }

    // The selector with one module (Robno, a label as its page), whose card is chosen once the
    // start-up checks have ended; none when that did not happen.
    AppSelectorScreen* openRobnoPage()
    {
        // Only this page: the modules the linked libraries registered (payroll's placeholder) go.
        m_pages = ZuvModuleRegistry::freshForTests();
        ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession&, bool) { return new QLabel(QStringLiteral("Robno")); });
        AppSelectorScreen* selector = open();
        const bool ready = QTest::qWaitFor([&] { return selector->startupReady(); }, 60000);
        EXPECT_TRUE(ready) << loggedTitles().join(u',').toStdString();
        EXPECT_EQ(selector->moduleList()->count(), 1);
        if (!ready || selector->moduleList()->count() != 1)
            return nullptr;
        emit selector->moduleList()->itemClicked(selector->moduleList()->item(0));
        return selector;
    }

    // F1 in the test's window opens help as in the program, given to that window; the help windows
    // it starts are the topics listed.
    std::shared_ptr<QList<ZuvHelpTopic>> recordHelpWindows()
    {
        auto opened = std::make_shared<QList<ZuvHelpTopic>>();
        ZuvHelpServices hooks;
        hooks.signedIn = [] { return true; };
        hooks.openWindow = [opened](ZuvHelpTopic topic) -> QCoro::Task<> {
            opened->append(topic);
            co_return;
        };
        ZuvHelp::give(*new ZuvServices(&m_host), hooks);
        ZuvHelp::installKey(&m_host);
        return opened;
    }

    // The selector's services of the host window as the program gives them, a year switch confirmed
    // at once.
    static AppSelectorScreen::Services confirmingServices()
    {
        AppSelectorScreen::Services services = AppSelectorScreen::programServices();
        services.yearConfirmation = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
        return services;
    }

    AppSelectorScreen* open(bool exitOnBack = false)
    {
        m_selector = new AppSelectorScreen(m_session, exitOnBack, &m_host);
        QObject::connect(m_selector.data(), &AppSelectorScreen::returnToFirmChoice, [this] { m_wentBack = true; });
        m_host.layout()->addWidget(m_selector);
        m_selector->show(); // shown now, not on the layout's later turn
        return m_selector;
    }
    // The supervisor's selector in desktop mode with the desktop's settings asked for by keys; the
    // mode goes back to classic when the test ends. False when the desktop did not come up.
    bool openDesktopSettings()
    {
        m_desktopOperator.masterServerUrl = m_server.url();
        m_desktopOperator.userId = ZuvServerProcess::demoUserId();
        m_desktopOperator.operId = QStringLiteral("00");
        ZuvOperatorPreferences::setWindowOptions(m_desktopOperator, true);
        AppSelectorScreen* selector = open();
        if (!QTest::qWaitFor([&] { return selector->startupReady() && selector->workspace() != nullptr; }, 60000))
            return false;
        auto* settings = selector->workspace()->findChild<QAbstractButton*>(QStringLiteral("desktop-settings"));
        if (!settings)
            return false;
        settings->setFocus();
        QTest::keyClick(settings, Qt::Key_Space);
        return true;
    }
    // The desktop's settings on "Ostalo" with the group "EMail" opened by Space, the e-mail
    // settings coming with the module windows' services as the program gives them; null when not.
    mail::EmailSettingsGroup* openDesktopEmailGroup()
    {
        m_hostServices->provide(zuvModuleServices());
        if (!openDesktopSettings())
            return nullptr;
        QTabBar* tabs = nullptr;
        if (!QTest::qWaitFor([&] { return (tabs = m_host.findChild<QTabBar*>(QStringLiteral("zuvUnifiedSettingsTabs"))) != nullptr; }, 15000))
            return nullptr;
        tabs->setCurrentIndex(2);
        QToolButton* group = nullptr;
        if (!QTest::qWaitFor([&] {
                group = m_host.findChild<QToolButton*>(QStringLiteral("zuvEmailSettingsGroup"));
                return group && group->isVisible();
            }, 15000))
            return nullptr;
        group->setFocus();
        QTest::keyClick(group, Qt::Key_Space);
        return m_host.findChild<mail::EmailSettingsGroup*>();
    }
    ZuvStartupDialog* dialog() const { return m_host.findChild<ZuvStartupDialog*>(); }
    bool dialogFinished() const { return dialog() && dialog()->status()->finished(); }
    QStringList loggedTitles() const
    {
        QStringList out;
        for (const LoggedStep& s : m_logged)
            out.append(s.title);
        return out;
    }
    QString loggedError(const QString& title) const
    {
        for (const LoggedStep& s : m_logged) {
            if (s.title == title)
                return s.error;
        }
        return QStringLiteral("<not run>");
    }
    void changeServer(const QString& file, const QString& statement, const QVariantList& args = {})
    {
        sql::Database db(file);
        db.execute(QStringLiteral("PRAGMA busy_timeout = 10000"));
        db.execute(statement, args);
    }
    QString firmYearDatabase(const QString& year) const
    {
        return QDir(m_server.dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + u'/' + year
                                                 + QStringLiteral(".db"));
    }

    QTemporaryDir m_dir;
    zuv::test::ScopedEnv m_local{"LOCALAPPDATA", m_dir.path() + QStringLiteral("/local")};
    zuv::test::ScopedEnv m_appData{"APPDATA", m_dir.path() + QStringLiteral("/appdata")};
    ZuvServerProcess m_server;
    AppSession m_session;
    QWidget m_host;
    QPointer<ZuvServices> m_hostServices;
    QPointer<AppSelectorScreen> m_selector;
    QList<LoggedStep> m_logged;
    bool m_wentBack = false;
    ZuvDesktopSession m_desktopOperator;
    // Last, so that they are undone, newest first, before anything above goes; the pages the
    // linked libraries registered come back after each test.
    ZuvScopedOverride m_fresh;
    ZuvScopedOverride m_pages = ZuvModuleRegistry::keepForTests();
};

TEST_F(SelectorStartupTest, AllFiveChecksPassTheDialogClosesByItselfAndTheSelectorIsUsable)
{
    QStringList opened;
    ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession&, bool) { return new QLabel(QStringLiteral("Robno")); });
    AppSelectorScreen* selector = open();
    QObject::connect(selector, &AppSelectorScreen::moduleOpened, [&opened](const QString& code) { opened.append(code); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    EXPECT_EQ(loggedTitles(), (QStringList{kSchemaStep, kIdentityStep, kFglobalStep, kCachesStep, kVersionsStep}));
    for (const LoggedStep& s : m_logged)
        EXPECT_TRUE(s.error.isEmpty()) << s.title.toStdString() << ": " << s.error.toStdString();
    // No key was pressed: the dialog went by itself, and nobody was sent back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 15000));
    EXPECT_FALSE(m_wentBack);
    EXPECT_FALSE(selector->codeListRefresh().busy());

    // What the checks loaded: FGLOBAL in the global store, the code lists in memory and locally.
    const QString key = ZuvGlobalVariables::key(m_session.bearerToken(), m_session.displayWorkServerUrl(), m_session.firmId(),
                                                m_session.displayPosGod());
    ASSERT_TRUE(ZuvGlobalVariables::read(key).has_value());
    const SifarnikRepository repository(selector->session());
    EXPECT_TRUE(repository.hasRamAlias(QStringLiteral("s_roba")));
    EXPECT_EQ(repository.ramAlias(QStringLiteral("s_roba"))->size(), 300);
    EXPECT_EQ(repository.getLocalCount(QStringLiteral("s_pp")).result(), 300);

    // The selector takes a module choice at once (the payroll placeholder is offered beside it).
    QListWidgetItem* robno = nullptr;
    for (int i = 0; i < selector->moduleList()->count(); ++i)
        if (selector->moduleList()->item(i)->data(Qt::UserRole).toString() == QStringLiteral("R"))
            robno = selector->moduleList()->item(i);
    ASSERT_NE(robno, nullptr);
    emit selector->moduleList()->itemClicked(robno);
    EXPECT_EQ(opened, QStringList{QStringLiteral("R")});
}

// The classic selector as it is drawn: a card per module with its picture, 12 px apart; the firm
// settings and the way back with their icons, on one line from 430 px and the way back on its own
// line, at the right, below; the display settings live in the tools box, not here.
TEST_F(SelectorStartupTest, ModuleCardsAndTheBottomButtonsAsDrawn)
{
    ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession&, bool) { return new QLabel(QStringLiteral("Robno")); });
    ZuvModuleRegistry::registerPage(QStringLiteral("F"), [](const AppSession&, bool) { return new QLabel(QStringLiteral("Finansijsko")); });
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && !dialog(); }, 60000)) << loggedTitles().join(u',').toStdString();
    QListWidget* list = selector->moduleList();
    ASSERT_GE(list->count(), 2);
    EXPECT_NE(dynamic_cast<ZuvCardDelegate*>(list->itemDelegate()), nullptr);
    EXPECT_EQ(list->spacing(), 12);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_FALSE(list->item(i)->icon().isNull()) << list->item(i)->text().toStdString();
    EXPECT_GE(list->visualItemRect(list->item(1)).top() - list->visualItemRect(list->item(0)).bottom() - 1, 12);
    EXPECT_EQ(selector->findChild<QPushButton*>(QStringLiteral("displaySettings")), nullptr);
    auto* back = selector->findChild<QPushButton*>(QStringLiteral("backToFirmChoice"));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->icon().isNull());
    if (auto* settings = selector->findChild<QPushButton*>(QStringLiteral("firmSettings"))) {
        EXPECT_FALSE(settings->icon().isNull());
        EXPECT_EQ(settings->y(), back->y());
        EXPECT_LT(settings->x(), back->x());
    }
    auto* row = dynamic_cast<ZuvFlowLayout*>(back->parentWidget()->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->horizontalSpacing(), 8);
    EXPECT_GT(row->heightForWidth(420), row->heightForWidth(430));
    // The year's drop-down lists the business years one 24 px row each.
    auto* year = selector->findChild<QComboBox*>(QStringLiteral("yearSelector"));
    ASSERT_NE(year, nullptr);
    ASSERT_GE(year->count(), 2);
    EXPECT_EQ(year->toolTip(), QStringLiteral("Izbor poslovne godine"));
    EXPECT_EQ(year->width(), 110);
    year->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return year->view()->isVisible(); }, 5000));
    for (int i = 0; i < year->count(); ++i)
        EXPECT_EQ(year->view()->visualRect(year->model()->index(i, 0)).height(), 24) << year->itemText(i).toStdString();
    test::saveScreenshot(year->view()->window(), QStringLiteral("selector_year_list"));
    year->hidePopup();
    // The column is 720 px wide where the window has the room, centred; narrower it takes the window.
    QWidget* column = list->parentWidget();
    ASSERT_GE(m_host.width(), 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return column->width() == 720; }, 5000)) << column->width();
    const int left = column->mapTo(&m_host, QPoint()).x();
    EXPECT_LE(std::abs(left - (m_host.width() - left - column->width())), 2) << left;
    test::saveScreenshot(&m_host, QStringLiteral("selector_module_cards"));
    const QSize wide = m_host.size();
    m_host.resize(600, wide.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return column->width() < 600 && column->width() >= 560; }, 5000)) << column->width();
    m_host.resize(wide);
}

// The module list takes the height the window leaves: the buttons stand at the window's foot, and a
// taller window shows a taller list, not an empty band below four cards.
TEST_F(SelectorStartupTest, TheModuleListTakesTheWindowsHeight)
{
    ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession&, bool) { return new QLabel(QStringLiteral("Robno")); });
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && !dialog(); }, 60000)) << loggedTitles().join(u',').toStdString();
    QListWidget* list = selector->moduleList();
    auto* back = selector->findChild<QPushButton*>(QStringLiteral("backToFirmChoice"));
    ASSERT_NE(back, nullptr);
    const auto footGap = [&] { return m_host.height() - back->mapTo(&m_host, QPoint(0, back->height())).y(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return back->isVisible() && footGap() < 40; }, 5000)) << footGap() << " px below the buttons";
    const int shortList = list->height();
    m_host.resize(1000, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->height() >= shortList + 170; }, 5000)) << shortList << " then " << list->height();
    EXPECT_LT(footGap(), 40);
    test::saveScreenshot(&m_host, QStringLiteral("selector_module_list_tall"));
    // A laptop's 1366 x 768: the column at its 720, the list down to the buttons at the foot.
    m_host.resize(1366, 768);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.height() == 768 && list->parentWidget()->width() == 720 && footGap() < 40; }, 5000))
        << list->parentWidget()->width() << " wide, " << footGap() << " px below the buttons";
    EXPECT_GE(list->height(), 768 / 2) << "the cards keep to a band of " << list->height();
    test::saveScreenshot(&m_host, QStringLiteral("selector_module_list_1366"));
}

// F1 on the selector opens the selector's help, as F1 opens the help of the other screens; before,
// nothing there named a topic and F1 opened nothing. A module's page over it keeps its own.
// Once the start-up checks are done the keyboard is on the module list: Enter opens the first
// module without a Tab first.
TEST_F(SelectorStartupTest, AfterTheChecksTheKeyboardIsOnTheModuleList)
{
    m_pages = ZuvModuleRegistry::freshForTests();
    ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession&, bool) {
        auto* page = new QLabel(QStringLiteral("Robno"));
        page->setObjectName(QStringLiteral("walkedRobno"));
        return page;
    });
    AppSelectorScreen* selector = open();
    // The program's root view gives the keys to the page it shows: the selector itself holds them
    // while the checks run.
    selector->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(selector->window()));
    selector->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), selector);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && !dialog(); }, 60000)) << loggedTitles().join(u',').toStdString();
    // Asked of the window: the keys go to its focus widget also while another window is the active one.
    QWidget* window = selector->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->focusWidget() == selector->moduleList(); }, 5000))
        << (window->focusWidget() ? window->focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(selector->moduleList()->currentRow(), 0);
    // Enter there opens it, with no Tab before.
    QTest::keyClick(selector->moduleList(), Qt::Key_Return);
    QLabel* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = selector->findChild<QLabel*>(QStringLiteral("walkedRobno"))) && page->isVisible(); }, 5000));
}

TEST_F(SelectorStartupTest, F1OnTheModuleListOpensTheSelectorsHelp)
{
    const auto opened = recordHelpWindows();
    m_pages = ZuvModuleRegistry::freshForTests();
    ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession&, bool) {
        auto* page = new QLineEdit;
        page->setProperty("zuvHelpTopic", QStringLiteral("module:R"));
        return page;
    });
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && !dialog(); }, 60000)) << loggedTitles().join(u',').toStdString();
    selector->moduleList()->setFocus();
    QTest::keyClick(selector->moduleList(), Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->isEmpty(); }, 5000)) << "F1 opened no help";
    EXPECT_EQ(opened->last().rawId, "app.module_selection");
    EXPECT_EQ(opened->last().storedTitle, "Izbor aplikacije");

    emit selector->moduleList()->itemClicked(selector->moduleList()->item(0));
    QLineEdit* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = selector->findChild<QLineEdit*>()) && page->isVisible(); }, 5000));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->size() == 2; }, 5000));
    EXPECT_EQ(opened->last().rawId, "module:R") << "the page's own help, not the selector's";
}

// In desktop mode F1 opens the desktop's help (what its caption's help button opens), also while
// the selector itself still holds the keys, before any Tab.
TEST_F(SelectorStartupTest, F1OnTheDesktopOpensTheDesktopsHelp)
{
    const auto opened = recordHelpWindows();
    ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), true);
    auto classic = qScopeGuard([this] { ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), false); });
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && !dialog() && selector->workspace(); }, 60000))
        << loggedTitles().join(u',').toStdString();
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->isEmpty(); }, 5000)) << "F1 opened no help";
    EXPECT_EQ(opened->last().rawId, "desktop.workspace");
    EXPECT_EQ(opened->last().storedTitle, "Desktop radno okruženje");
}

TEST_F(SelectorStartupTest, FglobalMissingOnTheServerIsARequiredFailureAndLeadsBackToTheFirmChoice)
{
    changeServer(firmYearDatabase(QStringLiteral("2026")), QStringLiteral("DELETE FROM fglobal"));
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogFinished(); }, 60000)) << loggedTitles().join(u',').toStdString();
    // Nothing after the required step that failed.
    EXPECT_EQ(loggedTitles(), (QStringList{kSchemaStep, kIdentityStep, kFglobalStep}));
    EXPECT_EQ(loggedError(kFglobalStep), QStringLiteral("Na serveru nedostaje FGLOBAL ID=*."));
    EXPECT_TRUE(dialog()->status()->hasBlockingErrors());
    EXPECT_EQ(dialog()->status()->message(),
              QStringLiteral("Obavezni parametri firme nisu učitani. Vratite se na izbor firme i proverite prenos baze."));
    EXPECT_EQ(dialog()->button()->text(), QStringLiteral("Nazad na izbor firme"));
    EXPECT_FALSE(dialog()->cancelButton()->isVisible());
    // The dialog waits for the operator.
    QTest::qWait(300); // a fixed time on purpose: the dialog does not go within it
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(m_wentBack);
    QTest::mouseClick(dialog()->button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_wentBack; }, 15000));
    EXPECT_FALSE(selector->startupReady()) << "modules and year switches never run after the way back";
}

// A year that cannot be opened is not opened again by the way back: the keys are on "Druga
// poslovna godina", Enter keeps the firm with the year choice, and another year opens by keys.
TEST_F(SelectorStartupTest, AYearWithoutItsParametersOffersAnotherYearByKeys)
{
    changeServer(firmYearDatabase(QStringLiteral("2026")), QStringLiteral("DELETE FROM fglobal"));
    m_pages = ZuvModuleRegistry::freshForTests();
    ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession&, bool) { return new QLabel(QStringLiteral("Robno")); });
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogFinished(); }, 60000)) << loggedTitles().join(u',').toStdString();
    EXPECT_EQ(loggedError(kFglobalStep), QStringLiteral("Na serveru nedostaje FGLOBAL ID=*."));
    QPushButton* other = dialog()->otherYearButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->isVisible() && other->hasFocus(); }, 15000));
    EXPECT_EQ(other->text(), QStringLiteral("Druga poslovna godina"));
    EXPECT_EQ(dialog()->button()->text(), QStringLiteral("Nazad na izbor firme")) << "the way back stays beside it";
    QTest::keyClick(other, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog() || !dialog()->isVisible(); }, 15000));
    EXPECT_FALSE(m_wentBack);
    const QString said = QStringLiteral("Poslovna godina 2026 nije otvorena: nedostaju obavezni parametri firme. Izaberite drugu poslovnu godinu.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->yearError() == said; }, 5000)) << selector->yearError().toStdString();
    // As the operator reads it under the year.
    bool shown = false;
    for (QLabel* label : selector->findChildren<QLabel*>())
        shown = shown || (label->isVisible() && label->text() == said);
    EXPECT_TRUE(shown);
    auto* years = selector->findChild<QComboBox*>();
    ASSERT_TRUE(years);
    ASSERT_TRUE(QTest::qWaitFor([&] { return years->hasFocus(); }, 5000)) << "the keys are on the year";
    ASSERT_GT(selector->moduleList()->count(), 0);
    EXPECT_FALSE(selector->moduleList()->item(0)->flags() & Qt::ItemIsEnabled) << "no module of a year that did not open";

    m_logged.clear();
    QTest::keyClick(years, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->session().posGod == u"2025" && selector->startupReady(); }, 60000))
        << selector->yearError().toStdString() << loggedTitles().join(u',').toStdString();
    EXPECT_TRUE(loggedError(kFglobalStep).isEmpty());
    EXPECT_TRUE(selector->yearError().isEmpty());
    EXPECT_TRUE(selector->moduleList()->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(m_wentBack);
}

TEST_F(SelectorStartupTest, CodeListFailureIsShownAsAWarningAndTheSelectorOpensAfterNastavi)
{
    // The first download of the first code list (partners) fails once.
    server::test::setFault(m_server.url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/changes"), 500,
                           R"({"ok":false,"detail":"Privremena greška servera."})");
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogFinished(); }, 60000)) << loggedTitles().join(u',').toStdString();
    EXPECT_EQ(loggedTitles(), (QStringList{kSchemaStep, kIdentityStep, kFglobalStep, kCachesStep, kVersionsStep}));
    const QList<ZuvStartupStep>& steps = dialog()->status()->steps();
    ASSERT_EQ(steps.size(), 5);
    ASSERT_TRUE(steps[3].error.has_value());
    EXPECT_TRUE(steps[3].error->startsWith(QStringLiteral("s_pp: "))) << steps[3].error->toStdString();
    EXPECT_EQ(steps[3].error->count(u'\n'), 0) << "one line per failed list";
    EXPECT_FALSE(steps[4].error.has_value()) << steps[4].error.value_or(QString()).toStdString();
    EXPECT_FALSE(dialog()->status()->hasBlockingErrors());
    EXPECT_EQ(dialog()->status()->message(), QStringLiteral("Priprema je završena sa upozorenjima. Pogledajte detalje ispod."));
    EXPECT_EQ(dialog()->button()->text(), QStringLiteral("Nastavi"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog()->button()->hasFocus(); }, 15000));
    test::saveScreenshot(&m_host, QStringLiteral("selector_startup_checks"));
    EXPECT_FALSE(selector->startupReady());
    QTest::keyClick(dialog(), Qt::Key_Escape); // once finished, Escape answers like the button
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 15000));
    EXPECT_FALSE(m_wentBack);
}

TEST_F(SelectorStartupTest, YearSwitchOpensTheNewYearsDatabaseAndRunsTheChecksWithoutTheFirmData)
{
    QStringList refreshedYears;
    AppSelectorScreen::Services services = confirmingServices();
    services.codeListRefresher = [&refreshedYears](const AppSession& session, std::function<bool()>,
                                                   AppSelectorScreen::CodeListProgress) -> QCoro::Task<> {
        refreshedYears.append(session.posGod);
        co_return;
    };
    m_hostServices->provide(services);
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    const QString before = LocalDb::instance().databasePath();
    m_logged.clear();

    // Chosen while nothing runs: the switch goes through and the checks run for 2025.
    selector->setYear(QStringLiteral("2025"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->session().posGod == u"2025"; }, 20000)) << selector->yearError().toStdString();
    EXPECT_TRUE(LocalDb::instance().matchesSession(selector->session()));
    EXPECT_TRUE(LocalDb::instance().databasePath().endsWith(QStringLiteral("_2025.db"))) << LocalDb::instance().databasePath().toStdString();
    EXPECT_NE(LocalDb::instance().databasePath(), before);
    ASSERT_TRUE(AppSessionLifecycle::activeSession().has_value());
    EXPECT_EQ(AppSessionLifecycle::activeSession()->posGod, QStringLiteral("2025"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    EXPECT_EQ(loggedTitles(), (QStringList{kSchemaStep, kFglobalStep, kCachesStep, kVersionsStep}));
    for (const LoggedStep& s : m_logged)
        EXPECT_TRUE(s.error.isEmpty()) << s.title.toStdString() << ": " << s.error.toStdString();
    EXPECT_TRUE(selector->yearError().isEmpty());
    // The code lists in memory are the new year's, read from its own local copy.
    const SifarnikRepository repository(selector->session());
    EXPECT_TRUE(repository.hasRamAlias(QStringLiteral("s_roba")));
    EXPECT_EQ(repository.getLocalCount(QStringLiteral("s_roba")).result(), 300);
    // The background refresh follows the new year too.
    refreshedYears.clear();
    awaitTask(selector->refreshTick());
    EXPECT_EQ(refreshedYears, QStringList{QStringLiteral("2025")});
}

// A year switch while the server is down: the new year's checks end with the failure of the
// server's structure and the way back, which Enter takes; nothing waits for ever.
TEST_F(SelectorStartupTest, YearSwitchWithTheServerDownEndsWithTheWayBack)
{
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 10000));
    m_logged.clear();
    m_server.stop();
    selector->setYear(QStringLiteral("2025"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogFinished(); }, 60000)) << loggedTitles().join(u',').toStdString();
    EXPECT_EQ(loggedTitles(), QStringList{kSchemaStep});
    EXPECT_FALSE(loggedError(kSchemaStep).isEmpty());
    EXPECT_TRUE(dialog()->status()->hasBlockingErrors());
    EXPECT_EQ(dialog()->button()->text(), QStringLiteral("Nazad na izbor firme"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog()->button(); }, 15000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_wentBack; }, 10000));
}

// A window that was not given the selector's services: the year switch and the background refresh
// say what is missing where the operator looks, and nothing changes.
TEST_F(SelectorStartupTest, WithoutItsWindowsServicesTheYearSwitchAndTheRefreshSayWhatIsMissing)
{
    delete m_hostServices;
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && dialog() == nullptr; }, 60000))
        << loggedTitles().join(u',').toStdString();

    awaitTask(selector->setYear(QStringLiteral("2025")));
    const QString missingYear = ZuvMissingService(QStringLiteral("Potvrda promene poslovne godine")).message();
    bool seen = false;
    for (QLabel* label : selector->findChildren<QLabel*>())
        seen = seen || (label->isVisible() && label->text() == missingYear);
    EXPECT_TRUE(seen) << selector->yearError().toStdString();
    EXPECT_EQ(selector->yearError(), missingYear);
    EXPECT_EQ(selector->session().posGod, QStringLiteral("2026"));
    EXPECT_TRUE(LocalDb::instance().matchesSession(m_session));

    awaitTask(selector->refreshTick());
    EXPECT_EQ(selector->noticeText(), ZuvMissingService(QStringLiteral("Ažuriranje šifarnika")).message());
    EXPECT_EQ(selector->codeListRefresh().failures(), 1);
}

TEST_F(SelectorStartupTest, ClosingTheLastSelectorEmptiesTheCodeListsInMemory)
{
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    const AppSession session = selector->session();
    ASSERT_TRUE(SifarnikRepository(session).hasRamAlias(QStringLiteral("s_roba")));
    // A second selector (one replacing the first) keeps them while the first goes.
    auto* second = new AppSelectorScreen(session, false);
    delete selector;
    EXPECT_TRUE(SifarnikRepository(session).hasRamAlias(QStringLiteral("s_roba")));
    delete second;
    EXPECT_FALSE(SifarnikRepository(session).hasRamAlias(QStringLiteral("s_roba")));
}

TEST_F(SelectorStartupTest, YearSwitchThatCannotOpenTheNewDatabaseKeepsTheOldYearAndItsDatabase)
{
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    const QString before = LocalDb::instance().databasePath();
    // A folder where the new year's file belongs: the file cannot be opened.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(before).dir().filePath(QFileInfo(before).fileName().replace("_2026", "_2025"))));
    m_logged.clear();
    awaitTask(selector->setYear(QStringLiteral("2025")));
    EXPECT_TRUE(selector->yearError().contains(QStringLiteral("tarn_app_00123_2025.db"))) << selector->yearError().toStdString();
    EXPECT_EQ(selector->session().posGod, QStringLiteral("2026"));
    EXPECT_EQ(LocalDb::instance().databasePath(), before);
    EXPECT_TRUE(LocalDb::instance().matchesSession(selector->session()));
    EXPECT_TRUE(m_logged.isEmpty()) << "no checks without a switch";
    EXPECT_TRUE(selector->startupReady());
}

// An inner window that refuses to go (unsaved changes).
class RefusingPage : public QWidget, public ZuvPageGuard
{
public:
    explicit RefusingPage(QWidget* parent, int* asked) : QWidget(parent), m_asked(asked) {}
    QCoro::Task<bool> mayClose() override
    {
        ++*m_asked;
        co_return false;
    }

private:
    int* m_asked;
};

TEST_F(SelectorStartupTest, YearSwitchWhileAnInnerWindowRefusesToCloseChangesNothing)
{
    ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), true);
    auto classic = qScopeGuard([this] { ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), false); });
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    ASSERT_NE(selector->workspace(), nullptr);
    int asked = 0;
    selector->workspace()->openPage(QStringLiteral("test:unsaved"), QStringLiteral("Nesačuvano"),
                                    [&asked](QWidget* parent) { return new RefusingPage(parent, &asked); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->workspace()->hasOpenTabs(); }, 15000));
    const QString before = LocalDb::instance().databasePath();
    m_logged.clear();
    awaitTask(selector->setYear(QStringLiteral("2025")));
    EXPECT_GE(asked, 1);
    EXPECT_EQ(selector->session().posGod, QStringLiteral("2026"));
    EXPECT_EQ(LocalDb::instance().databasePath(), before);
    EXPECT_TRUE(selector->workspace()->hasOpenTabs());
    EXPECT_TRUE(m_logged.isEmpty()) << "no checks without a switch";
    EXPECT_TRUE(selector->startupReady());
}

class SelectorLayoutTest : public SelectorStartupTest, public ::testing::WithParamInterface<QSize>
{
};

// In desktop mode the business year sits in the desktop's app bar beside "Sačuvaj okruženje":
// each text of the bar is whole and nothing lies over anything else, from the compact selector
// window to a large screen.
TEST_P(SelectorLayoutTest, DesktopAppBarShowsTheYearWholeBesideItsButtons)
{
    // The program's own look, as the operator sees it; put back when the test ends.
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    auto plainLook = qScopeGuard([&] {
        qApp->setStyleSheet({});
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    });
    AppAppearanceTheme::apply(AppAppearanceController::instance());
    // A device of its own, so the desktop offers to save its layout.
    m_session.deviceId = QStringLiteral("desk-layout");
    ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), true);
    auto classic = qScopeGuard([this] { ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), false); });
    for (const char* code : {"F", "R", "K", "e", "o", "x"})
        ZuvModuleRegistry::registerPage(QString::fromLatin1(code), [](const AppSession&, bool) { return new QLabel(QStringLiteral("Modul")); });
    m_host.resize(GetParam());
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    ASSERT_NE(selector->workspace(), nullptr);
    QWidget* bar = nullptr;
    QComboBox* year = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        bar = selector->workspace()->findChild<QWidget*>(QStringLiteral("desktop-app-bar"));
        year = bar ? bar->findChild<QComboBox*>(QStringLiteral("yearSelector")) : nullptr;
        return year != nullptr;
    }, 30000)) << "the desktop's bar with its year";
    EXPECT_TRUE(year->isVisibleTo(bar));
    EXPECT_EQ(year->currentText(), QStringLiteral("2026"));
    ASSERT_NE(bar->findChild<QAbstractButton*>(QStringLiteral("desktop-save-layout")), nullptr);
    QList<QWidget*> shown;
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        shown.append(w);
    const QStringList faults = zuv::test::readabilityFaults(bar, shown);
    EXPECT_TRUE(faults.isEmpty()) << GetParam().width() << ": " << faults.join(QStringLiteral("; ")).toStdString();
    for (QWidget* w : shown) {
        if (w->isVisibleTo(bar)) {
            EXPECT_TRUE(bar->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
    zuv::test::saveScreenshot(&m_host, QStringLiteral("selector_desktop_%1").arg(GetParam().width()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SelectorLayoutTest, ::testing::Values(QSize(800, 600), QSize(1100, 760), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

TEST_F(SelectorStartupTest, FirmIdentityGettersReadTheServersFirmRowAfterTheChecks)
{
    // The firm's basic data changed on the server since the firm list was read.
    changeServer(m_server.centralDatabase(), QStringLiteral("UPDATE firms SET naziv = ?, tel = ?, web = ? WHERE firm_id = ?"),
                 {QStringLiteral("Demo Trgovina Sever d.o.o."), QStringLiteral("011 222 333"), QStringLiteral("https://demo.example.invalid"),
                  ZuvServerProcess::demoFirmId()});
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    const AppSession& s = selector->session();
    EXPECT_EQ(s.firmName(), QStringLiteral("Demo Trgovina Sever d.o.o."));
    EXPECT_EQ(s.firmTel(), QStringLiteral("011 222 333"));
    EXPECT_EQ(s.firmWeb(), QStringLiteral("https://demo.example.invalid"));
    EXPECT_EQ(s.firmMesto(), QStringLiteral("Novi Sad"));
    EXPECT_EQ(s.firmJbkjs(), QString());
    bool shown = false;
    for (const QLabel* label : selector->findChildren<QLabel*>())
        shown = shown || label->text() == u"Demo Trgovina Sever d.o.o.";
    EXPECT_TRUE(shown) << "the selector shows the name it read";
    // FGLOBAL read afterwards carries the identity over the server's parameter row.
    const QVariantMap fglobal = SifarnikRepository(s).loadFglobal(false).result();
    EXPECT_EQ(fglobal.value(QStringLiteral("gnaziv")).toString(), QStringLiteral("Demo Trgovina Sever d.o.o."));
    EXPECT_EQ(fglobal.value(QStringLiteral("gtel1")).toString(), QStringLiteral("011 222 333"));
}

TEST_F(SelectorStartupTest, AfterTheChecksAnUpgradeOnTheServerCoversTheWindowUntilItEnds)
{
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    EXPECT_EQ(m_host.findChild<QWidget*>(QStringLiteral("schemaPanel")), nullptr);
    // The next schema check finds the server upgrading; the one after finds it ready again.
    server::test::setFault(m_server.url(), QStringLiteral("POST"), QStringLiteral("/database-schema/ready"), 200,
                           R"j({"ok":true,"ready":false,"failed":false,"message":"Nadogradnja tabele S_ROBA (1/3)"})j");
    QWidget* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = m_host.findChild<QWidget*>(QStringLiteral("schemaPanel"))) != nullptr; }, 15000));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), m_host.rect());
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("schemaPanelTitle"))->text(), QStringLiteral("Nadogradnja strukture baze"));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("schemaPanelMessage"))->text(), QStringLiteral("Nadogradnja tabele S_ROBA (1/3)"));
    test::saveScreenshot(&m_host, QStringLiteral("selector_schema_upgrade"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.findChild<QWidget*>(QStringLiteral("schemaPanel")) == nullptr; }, 15000));
}

// Every visible child of the card lies wholly inside it, and no word-wrapped text is shorter than
// the height its width needs: nothing of the panel is cut off.
void expectWhole(QWidget* card)
{
    ASSERT_TRUE(card->isVisible());
    EXPECT_TRUE(card->parentWidget()->rect().contains(card->geometry()));
    for (QWidget* child : card->findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        const QRect inCard(child->mapTo(card, QPoint(0, 0)), child->size());
        EXPECT_TRUE(card->rect().contains(inCard)) << child->objectName().toStdString();
        if (auto* label = qobject_cast<QLabel*>(child); label && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
}

// The server stops under an open firm: the wait panel covers the window with its fixed line, its
// re-check and close buttons, keeps every key, and its close question sits above it and goes back
// with Escape; once the server is back the panel goes by itself, the open question with it.
TEST_F(SelectorStartupTest, StoppedServerCoversTheWindowWithAPanelThatKeepsTheKeysUntilItIsBack)
{
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    auto* typed = new QLineEdit(selector);
    typed->setObjectName(QStringLiteral("typedOnThePage"));
    typed->show();
    typed->setFocus();
    QTest::keyClicks(typed, QStringLiteral("123"));
    m_server.stop();
    QWidget* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = m_host.findChild<QWidget*>(QStringLiteral("schemaPanel"));
        return panel && panel->isVisible()
            && panel->findChild<QLabel*>(QStringLiteral("schemaPanelTitle"))->text() == u"Čekanje servera";
    }, 20000));
    EXPECT_EQ(panel->geometry(), m_host.rect());
    auto text = [&](const char* name) { return panel->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    auto button = [&](const char* name) { return panel->findChild<QPushButton*>(QString::fromLatin1(name)); };
    EXPECT_EQ(text("schemaPanelMessage"), QStringLiteral("Provera veze nije uspela ni nakon ponovnog pokušaja. Čeka se ponovno povezivanje."));
    EXPECT_EQ(text("schemaPanelWait"), QStringLiteral("Sačekajte. Započeti unos ostaje na ekranu; rad je privremeno blokiran."));
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("schemaPanelProgress"))->isVisible());
    EXPECT_EQ(button("schemaPanelRetry")->text(), QStringLiteral("Proveri vezu ponovo"));
    EXPECT_TRUE(button("schemaPanelRetry")->isVisible());
    EXPECT_EQ(button("schemaPanelClose")->text(), QStringLiteral("Zatvori aplikaciju"));
    expectWhole(panel->findChild<QWidget*>(QStringLiteral("schemaPanelCard")));
    test::saveScreenshot(&m_host, QStringLiteral("selector_server_stopped"));

    // The keys stay on the panel: Tab goes round its two buttons, typing reaches nothing below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button("schemaPanelClose"); }, 15000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button("schemaPanelRetry"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button("schemaPanelClose"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("45"));
    EXPECT_EQ(typed->text(), QStringLiteral("123"));

    // Enter opens the close question over the panel, "Odustani" first; Escape goes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QWidget* question = panel->findChild<QWidget*>(QStringLiteral("schemaCloseQuestion"));
    ASSERT_TRUE(question->isVisible());
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("schemaPanelCard"))->isVisible());
    EXPECT_EQ(text("schemaCloseTitle"), QStringLiteral("Zatvoriti aplikaciju?"));
    EXPECT_EQ(text("schemaCloseText"),
              QStringLiteral("Server trenutno nije spreman za rad. Nesnimljen unos može biti izgubljen. Zatvoriti aplikaciju?\n\n"
                             "Registracija uređaja ostaje sačuvana. Lokalni server nastavlja da radi."));
    EXPECT_EQ(QApplication::focusWidget(), button("schemaCloseCancel"));
    EXPECT_EQ(button("schemaCloseConfirm")->text(), QStringLiteral("Zatvori aplikaciju"));
    expectWhole(question);
    test::saveScreenshot(&m_host, QStringLiteral("selector_server_stopped_close"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(question->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), button("schemaPanelClose"));

    // The server comes back while the question is open: the panel goes by itself.
    ASSERT_TRUE(m_server.restart()) << m_server.error().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(question->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.findChild<QWidget*>(QStringLiteral("schemaPanel")) == nullptr; }, 20000));
    EXPECT_EQ(typed->text(), QStringLiteral("123"));
}

QPushButton* buttonWithText(QWidget* within, const QString& text)
{
    for (QPushButton* b : within->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// The supervisor's "Podešavanja firme", in the classic selector and in the desktop's settings, is
// chosen by the keyboard and opens "Osnovna podešavanja firme" of the open firm; Esc closes it.
TEST_F(SelectorStartupTest, TheSupervisorOpensTheFirmSettingsByKeys)
{
    ZuvDesktopSession operatorKey;
    operatorKey.masterServerUrl = m_server.url();
    operatorKey.userId = ZuvServerProcess::demoUserId();
    operatorKey.operId = QStringLiteral("00");
    for (const bool desktop : {false, true}) {
        SCOPED_TRACE(desktop ? "desktop" : "classic");
        ZuvOperatorPreferences::setWindowOptions(operatorKey, desktop);
        AppSelectorScreen* selector = open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && selector->desktopMode() == desktop; }, 60000));
        if (desktop) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return selector->workspace() != nullptr; }, 10000));
            auto* settings = selector->workspace()->findChild<QAbstractButton*>(QStringLiteral("desktop-settings"));
            ASSERT_NE(settings, nullptr);
            settings->setFocus();
            QTest::keyClick(settings, Qt::Key_Space);
        }
        QPushButton* entry = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = buttonWithText(&m_host, QStringLiteral("Podešavanja firme"))) != nullptr; }, 10000));
        ASSERT_TRUE(entry->isEnabled());
        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_Space);
        admin::FirmSettingsDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_host.findChild<admin::FirmSettingsDialog*>()) && !dialog->loading(); }, 20000));
        EXPECT_TRUE(dialog->error().isEmpty()) << dialog->error().toStdString();
        EXPECT_EQ(dialog->tabs()->count(), 4);
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.findChild<admin::FirmSettingsDialog*>() == nullptr; }, 15000));
        delete m_selector;
        ASSERT_TRUE(QTest::qWaitFor([] { return AppSelectorScreen::startupWaitsRunning() == 0; }, 30000));
        // The settings dialog of the desktop goes with its selector.
        for (QWidget* w : m_host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QLayout*>(w))
                delete w;
    }
    ZuvOperatorPreferences::setWindowOptions(operatorKey, false);
}

// A firm name saved in "Podešavanja firme" shows in the selector's header as soon as the dialog
// closes.
TEST_F(SelectorStartupTest, AFirmNameSavedInTheSettingsShowsInTheHeader)
{
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && !dialog(); }, 60000)) << loggedTitles().join(u',').toStdString();
    auto* header = selector->findChild<QLabel*>(QStringLiteral("selectorFirmName"));
    ASSERT_NE(header, nullptr);
    QPushButton* entry = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = buttonWithText(&m_host, QStringLiteral("Podešavanja firme"))) != nullptr; }, 10000));
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_Space);
    admin::FirmSettingsDialog* settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (settings = m_host.findChild<admin::FirmSettingsDialog*>()) && !settings->loading(); }, 20000));
    QLineEdit* name = settings->form()->field("naziv");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Novo ime firme d.o.o."));
    QPushButton* save = buttonWithText(settings, QStringLiteral("Sačuvaj"));
    ASSERT_NE(save, nullptr);
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.findChild<admin::FirmSettingsDialog*>() == nullptr; }, 20000)) << settings->error().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return header->text() == u"Novo ime firme d.o.o."; }, 5000)) << header->text().toStdString();
}

// The desktop's settings carry the operator's e-mail settings on "Ostalo": the group "EMail" opens
// by keys on the mail screens' entries.
TEST_F(SelectorStartupTest, TheDesktopSettingsOfferTheOperatorsEmailSettings)
{
    mail::EmailSettingsGroup* entries = openDesktopEmailGroup();
    ASSERT_NE(entries, nullptr);
    EXPECT_TRUE(entries->isVisible());
    EXPECT_TRUE(entries->sendingEntry()->text().startsWith(QStringLiteral("Slanje — SMTP")));
}

// Operator 00 on the desktop: "Ostalo", "EMail", "Slanje — SMTP" by keys, its own account typed;
// Esc asks "Odbaciti nezapamćene izmene?" before it drops the typed host, "Ne" keeps it, "Da"
// leaves the e-mail settings with the desktop's settings still open under them.
TEST_F(SelectorStartupTest, TheSupervisorsTypedSmtpSettingsOnTheDesktopAreNotDroppedByEsc)
{
    mail::EmailSettingsGroup* entries = openDesktopEmailGroup();
    ASSERT_TRUE(entries && entries->isVisible());
    entries->sendingEntry()->setFocus();
    QTest::keyClick(entries->sendingEntry(), Qt::Key_Return);
    mail::SupervisorEmailForm* form = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (form = m_host.findChild<mail::SupervisorEmailForm*>()) && form->isVisible() && !form->isBusy(); },
                                20000));
    form->selector()->setFocus();
    for (int i = 0; i < form->selector()->count() && form->selector()->currentData().toString() != u"oper:00"; ++i)
        QTest::keyClick(form->selector(), Qt::Key_Down);
    ASSERT_EQ(form->selector()->currentData().toString(), QStringLiteral("oper:00"));
    form->modeButton(QStringLiteral("own"))->setFocus();
    QTest::keyClick(form->modeButton(QStringLiteral("own")), Qt::Key_Space);
    QLineEdit* host = form->field(QStringLiteral("email_host"));
    ASSERT_FALSE(host->isReadOnly());
    host->setFocus();
    host->selectAll();
    QTest::keyClicks(host, QStringLiteral("smtp.desktop00.example"));

    const auto question = [&]() -> QPushButton* {
        for (QLabel* label : m_host.findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Odbaciti nezapamćene izmene?"))
                return qobject_cast<QPushButton*>(QApplication::focusWidget());
        return nullptr;
    };
    QTest::keyClick(host, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() && question()->text() == QStringLiteral("Ne"); }, 5000));
    zuv::test::saveScreenshot(&m_host, QStringLiteral("desktop_supervisor_smtp_escape_question"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The keys come back to the host at once; the question is over once the form has its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == host && !form->property("zuvAskingToClose").toBool(); }, 5000));
    EXPECT_EQ(host->text(), QStringLiteral("smtp.desktop00.example"));

    QTest::keyClick(host, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() != nullptr; }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.findChild<mail::SupervisorEmailForm*>() == nullptr; }, 5000));
    EXPECT_TRUE(entries->isVisible()) << "the desktop's settings went with the e-mail settings";
    delete m_selector;
    ASSERT_TRUE(QTest::qWaitFor([] { return AppSelectorScreen::startupWaitsRunning() == 0; }, 30000));
    for (QWidget* w : m_host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLayout*>(w))
            delete w;
}

// The supervisor's "Podesi ZUV.INI" of the desktop's settings opens the owner's ZUV.INI.
TEST_F(SelectorStartupTest, TheSupervisorOpensTheZuvIniEditorFromTheSettings)
{
    ASSERT_TRUE(openDesktopSettings());
    QPushButton* entry = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = buttonWithText(&m_host, QStringLiteral("Podesi ZUV.INI"))) != nullptr; }, 10000));
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_Space);
    QWidget* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = m_host.findChild<QWidget*>(QStringLiteral("ZuvIniEditor"))) != nullptr; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttonWithText(editor->window(), QStringLiteral("Izlaz")) != nullptr; }, 15000));
    delete m_selector;
    ASSERT_TRUE(QTest::qWaitFor([] { return AppSelectorScreen::startupWaitsRunning() == 0; }, 30000));
    for (QWidget* w : m_host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLayout*>(w))
            delete w;
}

TEST_F(SelectorStartupTest, FirmWithoutAnyBusinessDatabaseOffersOnlyTheWayBack)
{
    m_pages = ZuvModuleRegistry::freshForTests();
    ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession&, bool) { return new QLabel(QStringLiteral("Robno")); });
    m_session.availableYears.clear();
    AppSelectorScreen* selector = open();
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = m_host.findChild<ZuvConfirmDialog*>(QStringLiteral("noYearDatabase"))) != nullptr; }, 20000));
    bool textShown = false;
    for (const QLabel* label : question->findChildren<QLabel*>())
        textShown = textShown || label->text() == u"Za firmu 00123 ne postoji nijedna poslovna baza.\n\nVratite se na izbor firme.";
    EXPECT_TRUE(textShown);
    ASSERT_EQ(question->actions().size(), 1);
    EXPECT_EQ(question->actions()[0]->text(), QStringLiteral("Vrati se na izbor firme"));
    EXPECT_FALSE(question->actions()[0]->icon().isNull()) << "the back arrow";
    // The cards stay disabled and the year row says why.
    ASSERT_EQ(selector->moduleList()->count(), 1);
    EXPECT_FALSE(selector->moduleList()->item(0)->flags().testFlag(Qt::ItemIsEnabled));
    bool reasonShown = false;
    for (const QLabel* label : selector->findChildren<QLabel*>())
        reasonShown = reasonShown || (label->isVisible() && label->text() == u"Za izabranu firmu ne postoji nijedna poslovna baza.");
    EXPECT_TRUE(reasonShown);
    // The sentence stands in place of the year row: no "Poslovna godina: " left beside nothing.
    for (const QLabel* label : selector->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text() == u"Poslovna godina: ");
    EXPECT_FALSE(m_wentBack);
    QTest::mouseClick(question->actions()[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_wentBack; }, 10000));
}

TEST_F(SelectorStartupTest, FirmRowsListOnlyTheFirmsTheCallerMayOpen)
{
    changeServer(m_server.centralDatabase(), QStringLiteral("INSERT INTO firms(firm_id, naziv) VALUES(?, ?)"),
                 {QStringLiteral("00999"), QStringLiteral("Tuđa firma d.o.o.")});
    const server::ApiClient api(m_server.url());
    struct Case
    {
        QString firmId;
        QStringList expected;
    };
    // Without a firm: every firm of the caller, the demo firm, the demo user's second one and the
    // firm of another owner he reads.
    const QList<Case> cases{{QString(), {ZuvServerProcess::demoFirmId(), QStringLiteral("00125"), QStringLiteral("00131")}},
                            {ZuvServerProcess::demoFirmId(), {ZuvServerProcess::demoFirmId()}},
                            {QStringLiteral("00999"), {}}};
    for (const Case& c : cases) {
        QStringList ids;
        for (const QJsonObject& row : api.adminTableList(QStringLiteral("nvx_firme"), m_session.token, c.firmId).result())
            ids.append(row.value(QStringLiteral("firm_id")).toString());
        EXPECT_EQ(ids, c.expected) << c.firmId.toStdString();
    }
    const QList<QJsonObject> rows = api.adminTableList(QStringLiteral("nvx_firme"), m_session.token, m_session.firmId()).result();
    ASSERT_EQ(rows.size(), 1);
    for (const char* field : {"naziv", "pib", "mb", "jbkjs", "adresa", "mesto", "tel", "email", "web"})
        EXPECT_TRUE(rows[0].value(QLatin1String(field)).isString()) << field;
    // Without a valid token nothing is listed.
    EXPECT_NE(server::test::failureText(api.adminTableList(QStringLiteral("nvx_firme"), QStringLiteral("nevazeci"), {})),
              QStringLiteral("<no failure>"));
}

// The way back to the firm choice closes the firm's child windows first; a window that does not
// close in time keeps the selector, and says so.
TEST_F(SelectorStartupTest, WayBackClosesTheChildWindowsAndOneThatStaysKeepsTheSelector)
{
    using namespace std::chrono_literals;
    ZuvScopedOverride windows = ZuvNativeWindows::freshForTests();
    windows = ZuvNativeWindows::setChildProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../desktop/zuv_windows_test_child"));
    const ZuvChildWindowsParent children(test::quietChildWindowsServices());
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    auto openChild = [this](const QString& behaviour) {
        auto error = std::make_shared<std::optional<QString>>();
        [](AppSession session, QVariantMap payload, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<> {
            try {
                QCoro::Task<> opening = ZuvNativeWindows::open(session, payload, QStringLiteral("test"), ZuvChildWindowCallbacks());
                co_await opening;
                *out = QString();
            } catch (const std::exception& e) {
                *out = QString::fromUtf8(e.what());
            }
        }(m_session, QVariantMap{{"kind", "pdf"}, {"test", behaviour}}, error);
        EXPECT_TRUE(QTest::qWaitFor([&] { return error->has_value(); }, 15000));
        EXPECT_EQ(error->value_or(QStringLiteral("<none>")), QString());
    };
    auto* back = selector->findChild<QPushButton*>(QStringLiteral("backToFirmChoice"));

    // A child that never hears the request: the selector stays, with the reason at its foot.
    openChild(QStringLiteral("stubborn"));
    windows = ZuvNativeWindows::setCloseAllTimeout(1500ms);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selector->noticeText().isEmpty(); }, 10000));
    EXPECT_EQ(selector->noticeText(), QStringLiteral("Zatvaranje prozora nije završeno: Prozori se nisu zatvorili na vreme."));
    EXPECT_FALSE(m_wentBack);
    test::saveScreenshot(&m_host, QStringLiteral("selector_windows_not_closed"));

    // Children that close when asked: they are gone before the firm choice comes back.
    windows = ZuvNativeWindows::freshForTests();
    windows = ZuvNativeWindows::setChildProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../desktop/zuv_windows_test_child"));
    openChild(QStringLiteral("ready"));
    ASSERT_EQ(ZuvNativeWindows::childCount(), 1);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_wentBack; }, 15000));
    EXPECT_EQ(ZuvNativeWindows::childCount(), 0);
}

// Classic mode: a module page lies over the selector in its window (no separate window); Escape
// that the page leaves is its way back, and the keyboard is then on the module list, not the year.
TEST_F(SelectorStartupTest, ModulePageLiesOverTheSelectorAndEscapeBringsTheKeyboardBackToTheList)
{
    AppSelectorScreen* selector = openRobnoPage();
    ASSERT_NE(selector, nullptr);
    QPointer<QLabel> page;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QLabel* label : selector->findChildren<QLabel*>())
            if (label->text() == u"Robno" && label->isVisible())
                page = label;
        return bool(page);
    }, 5000));
    EXPECT_FALSE(page->isWindow());
    EXPECT_EQ(page->window(), &m_host);
    EXPECT_FALSE(selector->moduleList()->isVisible()) << "the page covers the selector";
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page; }, 5000));
    EXPECT_TRUE(selector->moduleList()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return selector->moduleList()->hasFocus(); }, 2000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
}

// A module page open over the selector goes with it (an automatic logout replaces the selector).
TEST_F(SelectorStartupTest, ModulePagesEndWithTheSelector)
{
    AppSelectorScreen* selector = openRobnoPage();
    ASSERT_NE(selector, nullptr);
    QPointer<QLabel> page;
    for (QLabel* label : m_host.findChildren<QLabel*>()) {
        if (label->text() == u"Robno" && !label->isWindow() && selector->isAncestorOf(label))
            page = label;
    }
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    delete selector;
    EXPECT_FALSE(page);
}

// Another year asks first; while the question is open the year control is disabled and the spinner
// turns; "Ne" changes nothing.
TEST_F(SelectorStartupTest, AnotherYearAsksFirstAndNeChangesNothing)
{
    auto answer = std::make_shared<std::optional<bool>>();
    QStringList asked;
    AppSelectorScreen::Services services = confirmingServices();
    services.yearConfirmation = [answer, &asked](QWidget*, QString year) -> QCoro::Task<bool> {
        asked.append(year);
        while (!answer->has_value()) {
            QCoro::Task<> waiting = zuvSleep(std::chrono::milliseconds(10));
            co_await waiting;
        }
        co_return **answer;
    };
    m_hostServices->provide(services);
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    auto* spinner = selector->findChild<QWidget*>(QStringLiteral("yearSwitchSpinner"));
    auto* year = selector->findChild<QComboBox*>(QStringLiteral("yearSelector"));
    ASSERT_TRUE(spinner && year);
    EXPECT_FALSE(spinner->isVisible());

    selector->setYear(QStringLiteral("2025"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 15000));
    EXPECT_EQ(asked, QStringList{QStringLiteral("2025")});
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_FALSE(year->isEnabled());
    // "Poslovna godina: ", 8 px, the year, and the spinner 10 px after it while the switch runs.
    QLabel* label = nullptr;
    for (QLabel* l : selector->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Poslovna godina: ") && l->isVisible())
            label = l;
    ASSERT_NE(label, nullptr);
    const auto at = [&](QWidget* w) { return QRect(w->mapTo(selector, QPoint()), w->size()); };
    EXPECT_EQ(at(year).left() - at(label).right() - 1, 8);
    EXPECT_EQ(at(spinner).left() - at(year).right() - 1, 10);
    test::saveScreenshot(&m_host, QStringLiteral("selector_year_switch_asked"));
    *answer = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return year->isEnabled(); }, 15000));
    EXPECT_FALSE(spinner->isVisible());
    // Without the spinner its gap goes too: the label and the year stand in the middle.
    QWidget* column = label->parentWidget();
    ASSERT_EQ(year->parentWidget(), column);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(label->x() + year->geometry().right() - column->width()) <= 2; }, 15000))
        << label->x() << " " << year->geometry().right() << " in " << column->width();
    EXPECT_EQ(selector->session().posGod, QStringLiteral("2026"));
    EXPECT_TRUE(selector->yearError().isEmpty());
    EXPECT_TRUE(LocalDb::instance().matchesSession(m_session));
}

// Desktop mode hands a changed business year to the modules: the module window opened before the
// switch closes with it, and the one opened after works in the new year, as the desktop does.
TEST_F(SelectorStartupTest, AYearChangedOnTheDesktopReachesTheModulesOpenedAfterIt)
{
    const ZuvScopedOverride pages = ZuvModuleRegistry::freshForTests();
    ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession& session, bool) {
        auto* probe = new QLabel(QStringLiteral("Godina ") + session.posGod);
        probe->setObjectName(QStringLiteral("yearProbe"));
        return probe;
    });
    m_desktopOperator.masterServerUrl = m_server.url();
    m_desktopOperator.userId = ZuvServerProcess::demoUserId();
    m_desktopOperator.operId = QStringLiteral("00");
    ZuvOperatorPreferences::setWindowOptions(m_desktopOperator, true);
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && selector->workspace() && !dialog(); }, 60000))
        << loggedTitles().join(u',').toStdString();
    const auto openRobno = [&](const QString& shown) {
        QPushButton* chip = nullptr;
        for (QPushButton* b : selector->workspace()->findChildren<QPushButton*>())
            if (b->objectName().startsWith(u"module-order:") && b->objectName().endsWith(u'R') && b->isVisible())
                chip = b;
        ASSERT_NE(chip, nullptr);
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
        QLabel* probe = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (probe = selector->workspace()->findChild<QLabel*>(QStringLiteral("yearProbe"))) && probe->isVisible(); }, 15000));
        EXPECT_EQ(probe->text(), shown);
    };
    ASSERT_NO_FATAL_FAILURE(openRobno(QStringLiteral("Godina 2026")));

    auto* year = selector->findChild<QComboBox*>(QStringLiteral("yearSelector"));
    ASSERT_NE(year, nullptr);
    year->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return year->hasFocus(); }, 15000));
    QTest::keyClick(year, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->session().posGod == u"2025" && year->isEnabled() && !dialog(); }, 30000))
        << selector->session().posGod.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && !selector->workspace()->hasOpenTabs(); }, 30000));
    EXPECT_EQ(selector->workspace()->session().posGod, "2025");
    ASSERT_NO_FATAL_FAILURE(openRobno(QStringLiteral("Godina 2025")));
    test::saveScreenshot(&m_host, QStringLiteral("selector_desktop_year_2025"));
}

// The year by keys: the arrow picks another year, the question "Promena poslovne godine" is
// answered by Enter on its "Ne" or by D, and after either the focus is back on the year, never on
// the way back that took it while the switch ran.
TEST_F(SelectorStartupTest, YearSwitchByKeysGivesTheFocusBackToTheYear)
{
    ZuvWidgetRules::ensureInstalled();
    AppSelectorScreen::Services services = confirmingServices();
    services.yearConfirmation = [](QWidget* context, QString year) { return showZuvYearChangeConfirmation(context, year); };
    m_hostServices->provide(services);
    m_host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady() && !dialog(); }, 60000)) << loggedTitles().join(u',').toStdString();
    auto* year = selector->findChild<QComboBox*>(QStringLiteral("yearSelector"));
    ASSERT_NE(year, nullptr);
    const auto question = [&] {
        ZuvConfirmDialog* asked = nullptr;
        (void)QTest::qWaitFor([&] {
            // Its first focus is placed on "Ne" after its first frame.
            asked = test::dialogContent<ZuvConfirmDialog>(&m_host);
            return asked && asked->isAncestorOf(QApplication::focusWidget()) && qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        }, 15000);
        return asked;
    };
    struct Case
    {
        const char* name;
        Qt::Key answer;
        QString yearAfter;
    };
    const Case cases[] = {{"Enter on the first focused \"Ne\"", Qt::Key_Return, "2026"}, {"D for \"Da\"", Qt::Key_D, "2025"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        year->setFocus(); // as a user who tabbed there
        ASSERT_TRUE(QTest::qWaitFor([&] { return year->hasFocus(); }, 15000));
        QTest::keyClick(year, Qt::Key_Up);
        ZuvConfirmDialog* asked = question();
        ASSERT_NE(asked, nullptr);
        auto* focusedButton = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        ASSERT_NE(focusedButton, nullptr);
        EXPECT_EQ(focusedButton->text(), QString("Ne"));
        QTest::keyClick(QApplication::focusWidget(), c.answer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return selector->session().posGod == c.yearAfter && year->isEnabled() && !dialog(); }, 30000))
            << selector->session().posGod.toStdString() << " enabled " << year->isEnabled() << " dialog " << (dialog() != nullptr)
            << " question " << (test::dialogContent<ZuvConfirmDialog>(&m_host) != nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == year; }, 15000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    }
}

// The firm choice found one firm: the report, e-document and fiscal pages get the flag that makes
// their back action end the application; the other modules always come back.
TEST_F(SelectorStartupTest, OnlyReportDocumentAndFiscalPagesEndTheApplicationOnBack)
{
    QMap<QString, bool> given;
    for (const QString& code : {QStringLiteral("R"), QStringLiteral("F"), QStringLiteral("K"), QStringLiteral("Z"), QStringLiteral("f"),
                                QStringLiteral("e"), QStringLiteral("o"), QStringLiteral("x"), QStringLiteral("sifarnici")})
        ZuvModuleRegistry::registerPage(code, [&given, code](const AppSession&, bool exitOnBack) {
            given.insert(code, exitOnBack);
            return new QLabel(code);
        });
    // The goods reports' own page, as the product registers it.
    registerRobHomePage();
    AppSelectorScreen* selector = open(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    ASSERT_EQ(selector->moduleList()->count(), 10);
    for (int i = 0; i < selector->moduleList()->count(); ++i)
        emit selector->moduleList()->itemClicked(selector->moduleList()->item(i));
    const QMap<QString, bool> expected{{"R", false}, {"F", false}, {"K", false}, {"Z", false}, {"f", true},
                                       {"e", true},  {"o", true},  {"x", true},  {"sifarnici", false}};
    EXPECT_EQ(given, expected);
    auto* goodsReports = selector->findChild<RobHomePage*>();
    ASSERT_NE(goodsReports, nullptr);
    EXPECT_TRUE(goodsReports->exitOnBack());
}

// An operator with the goods reports ("r") but not the goods module ("R") finds "Robni izveštaji"
// in the classic selector and reaches the reports by keys; Escape brings the list back.
TEST_F(SelectorStartupTest, TheGoodsReportsAloneAreReachedFromTheClassicSelector)
{
    m_pages = ZuvModuleRegistry::freshForTests();
    registerRobHomePage();
    m_session.operApl = QStringLiteral("r");
    AppSelectorScreen* selector = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->startupReady(); }, 60000)) << loggedTitles().join(u',').toStdString();
    ASSERT_EQ(selector->moduleList()->count(), 1);
    EXPECT_TRUE(selector->moduleList()->item(0)->text().startsWith(QStringLiteral("Robni izveštaji")))
        << selector->moduleList()->item(0)->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->moduleList()->hasFocus(); }, 15000));
    QTest::keyClick(selector->moduleList(), Qt::Key_Return);
    QPointer<RobHomePage> home;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        home = selector->findChild<RobHomePage*>();
        return home && home->isVisible();
    }, 15000));
    EXPECT_FALSE(home->exitOnBack());
    EXPECT_EQ(home->cardIds(), (QStringList{"rob.lager", "rob.kartica", "rob.popis"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->card(QStringLiteral("rob.lager"))->hasFocus(); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return selector->moduleList()->hasFocus(); }, 5000));
}

} // namespace
