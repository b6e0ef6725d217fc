// The walk through the modules as a new user makes it, by keys: from the module selector over the
// demo firm, every module's window opens with Enter, draws its page (a screenshot each, in
// build/dev/screenshots/walk_<module>.png), opens the module's help by F1 and closes with Escape
// back to the selector's list; eRačuni's check at its opening, answered either way by keys, leaves
// the module to Escape once it is done.
#include "app/shell/app_selector_screen.h"
#include "app/shell/zuv_tools_overlay.h"
#include "goods/rob_main_inline_table.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "app/server/zuv_global_variables.h"
#include "app/session/app_session_lifecycle.h"
#include "auto_posting/auto_posting_dialog.h"
#include "bank/dialogs/bank_statement_dialog.h"
#include "code_lists/sifarnici_home.h"
#include "erac/window/erac_home_page.h"
#include "finance/finansijsko_app.h"
#include "fiscal/receipts_ui/fisk_home_page.h"
#include "goods/reports/rob_code_choice.h"
#include "goods/reports/rob_home_page.h"
#include "goods/reports/rob_lager_lista_page.h"
#include "goods/robno_app.h"
#include "goods/rob_main_inline_table.h"
#include "goods/robno_document_page.h"
#include "pos/screens/pos_workspace_page.h"
#include "reports/host/zuv_report_host.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_inner_window_frame.h"
#include "ui/widgets/zuv_elided_label.h"
#include "app/server/http_client.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "app/desktop/zuv_native_preview.h"
#include <QAbstractButton>
#include <QComboBox>
#include <iostream>
#include "ui/table/zuv_table.h"
#include "testing/bank/bank_demo_payer.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_on_event.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_topic.h"
#include "zeva/zeva_tabs_page.h"
#include "app/shell/zuv_window_services.h"
#include "ui/desktop/zuv_services.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// The walk runs on a laptop's screen, 1366 x 768, not on the offscreen platform's 800 x 800: set
// before the test main makes the application.
const bool kLaptopScreen = [] {
    const QString config = QDir::tempPath() + QStringLiteral("/zuv_module_walk_screen.json");
    // Every test of the binary runs as a process of its own, several at once: the file is replaced
    // whole (written aside, then renamed), so a process starting meanwhile never reads it half
    // written.
    QSaveFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"screens": [{"name": "walk", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.commit();
    return qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toUtf8());
}();

QString serverBaseSql()
{
    QFile f(zuv::test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Every module the selector offers, each with its own page (as the program's library registers them).
void registerTheModules()
{
    ZuvModuleRegistry::registerPage(QStringLiteral("F"), [](const AppSession& s, bool back) -> QWidget* { return new FinansijskoApp(s, back); });
    ZuvModuleRegistry::registerPage(QStringLiteral("R"), [](const AppSession& s, bool back) -> QWidget* { return new RobnoApp(s, std::nullopt, back); });
    ZuvModuleRegistry::registerPage(QStringLiteral("e"), [](const AppSession& s, bool back) -> QWidget* { return new EracHomePage(s, back); });
    ZuvModuleRegistry::registerPage(QStringLiteral("o"), [](const AppSession& s, bool back) -> QWidget* { return new ZevaTabsPage(s, back); });
    ZuvModuleRegistry::registerPage(QStringLiteral("x"), [](const AppSession& s, bool back) -> QWidget* { return new FiskHomePage(s, back); });
    ZuvModuleRegistry::registerPage(QStringLiteral("K"), [](const AppSession& s, bool) -> QWidget* { return new pos::PosWorkspacePage(s); });
    ZuvModuleRegistry::registerPage(QStringLiteral("eknjizenje"), [](const AppSession& s, bool) -> QWidget* { return new AutoPostingApp(s); });
    registerSifarniciModule();
}

class ModuleWalk : public ::testing::Test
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
        ZuvGlobalVariables::clear();
        m_fresh = AppSessionLifecycle::freshForTests();
        m_sizes = EracHomePage::setSizesMainWindow(false);
        m_zevaSizes = ZevaTabsPage::setSizesMainWindow(false);
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().rememberServerSchema(ZuvServerProcess::demoFirmId(), serverBaseSql());
        LocalDb::instance().initForSession(m_session).waitForFinished();
        registerTheModules();
        ASSERT_TRUE(kLaptopScreen);
        m_host.resize(1280, 720);
        new QVBoxLayout(&m_host);
        ZuvServices* services = zuvGiveWindowServices(&m_host);
        AppSelectorScreen::Services selector = AppSelectorScreen::programServices();
        selector.yearConfirmation = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
        services->provide(selector);
        m_host.show();
        m_host.activateWindow();
        // F1 opens help as in the program; the help windows it would start are recorded.
        ZuvHelpServices hooks;
        hooks.signedIn = [] { return true; };
        hooks.openWindow = [this](ZuvHelpTopic topic) -> QCoro::Task<> {
            m_helpOpened.append(topic);
            co_return;
        };
        ZuvHelp::give(*services, hooks);
        ZuvHelp::installKey(&m_host);
    }
    void TearDown() override
    {
        delete m_selector;
        ASSERT_TRUE(QTest::qWaitFor([] { return AppSelectorScreen::startupWaitsRunning() == 0; }, 30000));
        LocalDb::instance().close().waitForFinished();
        SifarnikRepository::resetRam();
    }

    // The classic selector over the demo firm, its checks done: its module list.
    QListWidget* showSelector()
    {
        m_selector = new AppSelectorScreen(m_session, false, &m_host);
        m_host.layout()->addWidget(m_selector);
        m_selector->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_selector->startupReady(); }, 60000));
        return m_selector->moduleList();
    }
    // The list's row of a module code, -1 when it is not offered.
    static int rowOf(const QListWidget* list, const QString& code)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == code)
                return i;
        return -1;
    }

    // The selector's card of the module `code` chosen by keys: the list takes them, Enter opens it.
    static void enterModule(QListWidget* list, const QString& code)
    {
        const int row = rowOf(list, code);
        ASSERT_GE(row, 0) << code.toStdString() << " is offered";
        list->setFocus();
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Return);
    }

    // Fiskalni računi entered from the selector's list, once it stands idle and `ready` holds.
    FiskHomePage* fiscalFromSelector(const std::function<bool(FiskHomePage*)>& ready)
    {
        QListWidget* list = showSelector();
        enterModule(list, QStringLiteral("x"));
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        FiskHomePage* page = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            page = m_host.findChild<FiskHomePage*>();
            return page && page->isVisible() && !page->busy() && ready(page);
        }, 30000);
        return shown ? page : nullptr;
    }

    // A push button by default; a module bar's shortcuts are tool buttons.
    template <class Button = QPushButton>
    Button* shownButton(const QString& text)
    {
        for (Button* b : m_host.findChildren<Button*>())
            if (b->isVisible() && b->text() == text)
                return b;
        return nullptr;
    }

    QTemporaryDir m_dir;
    zuv::test::ScopedEnv m_local{"LOCALAPPDATA", m_dir.path() + QStringLiteral("/local")};
    zuv::test::ScopedEnv m_appData{"APPDATA", m_dir.path() + QStringLiteral("/appdata")};
    ZuvServerProcess m_server;
    AppSession m_session;
    QWidget m_host;
    QPointer<AppSelectorScreen> m_selector;
    QList<ZuvHelpTopic> m_helpOpened;
    // Last, so that they are undone, newest first, before anything above goes.
    ZuvScopedOverride m_fresh;
    ZuvScopedOverride m_sizes;
    ZuvScopedOverride m_zevaSizes;
    const ZuvScopedOverride m_pages = ZuvModuleRegistry::keepForTests();
};

// What a dialog's labels say, for a failure's message.
QString labelTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    return texts.join(QStringLiteral(" | ")).left(300);
}

// The classes from a widget up to its window, for a failure's message: where a key on its way up
// may have been taken.
QString ancestry(const QWidget* widget)
{
    QStringList chain;
    for (; widget; widget = widget->parentWidget())
        chain << QString::fromLatin1(widget->metaObject()->className()) + (widget->isVisible() ? QString() : QStringLiteral("(hidden)"));
    return chain.join(QStringLiteral(" < "));
}

// The selector's own children (its list and the pages over it), each marked shown or hidden.
QString shownChildren(const QWidget* selector)
{
    QStringList children;
    for (const QWidget* child : selector->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        children << QString::fromLatin1(child->metaObject()->className()) + (child->isVisible() ? QStringLiteral("(shown)") : QStringLiteral("(hidden)"));
    return children.join(QStringLiteral(", "));
}

TEST_F(ModuleWalk, EveryModuleOpensByEnterDrawsItsPageOpensItsHelpByF1AndClosesByEscape)
{
    m_selector = new AppSelectorScreen(m_session, false, &m_host);
    m_host.layout()->addWidget(m_selector);
    m_selector->show(); // shown now, not on the layout's later turn
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_selector->startupReady(); }, 60000));
    QListWidget* list = m_selector->moduleList();
    QStringList offered;
    for (int i = 0; i < list->count(); ++i)
        offered << list->item(i)->text().section(u'\n', 0, 0);
    ASSERT_GE(list->count(), 6) << "the selector offers the operator's modules: " << offered.join(u',').toStdString();
    for (int i = 0; i < list->count(); ++i) {
        const QString name = list->item(i)->text().section(u'\n', 0, 0);
        SCOPED_TRACE(name.toStdString());
        if (i == 0)
            list->setFocus();
        // Back from a module the keyboard is on the list again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->hasFocus(); }, 10000))
            << "the list has the keys; focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        list->setCurrentRow(i);
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 10000)) << "the module's page covers the selector";
        // The page draws: something of it has the keyboard and no wait is left on it.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QWidget* focus = QApplication::focusWidget();
            return focus && focus->isVisible() && m_selector->isAncestorOf(focus);
        }, 15000)) << "no control of the page has the keyboard";
        QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
        test::saveScreenshot(&m_host, QStringLiteral("walk_") + QString::number(i) + u'_'
                                          + name.toLower().replace(u' ', u'_').remove(u'(').remove(u')'));
        // F1 on the control that has the keys opens the module's help (a question the module opens
        // over its page at once, such as the e-documents' check, names its own).
        const QString code = list->item(i)->data(Qt::UserRole).toString();
        const qsizetype helpBefore = m_helpOpened.size();
        const bool dialogOver = ZuvDialogSurface::topmost(&m_host) != nullptr;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &m_host, Qt::Key_F1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_helpOpened.size() > helpBefore; }, 5000)) << "F1 opened no help in " << code.toStdString();
        if (m_helpOpened.size() > helpBefore && !dialogOver)
            EXPECT_EQ(m_helpOpened.last().id().toStdString(), ZuvHelpTopic(QStringLiteral("module:") + code, QString()).id().toStdString()) << m_helpOpened.last().storedTitle.toStdString();
        // Escape closes what is open, one step at a time, until the selector is back.
        // A module that asks before it is left ("Da" / "Odustani") is answered "Da" by keys.
        int escapesAtSelector = 0;
        test::ZuvOnEvent reached(m_selector, QEvent::KeyPress, [&] { ++escapesAtSelector; });
        for (int step = 0; step < 4 && !list->isVisible(); ++step) {
            if (QPushButton* yes = shownButton(QStringLiteral("Da"))) {
                yes->setFocus();
                QTest::keyClick(yes, Qt::Key_Return);
            } else {
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &m_host;
                QTest::keyClick(target, Qt::Key_Escape);
            }
            // Ends as soon as the step shows; a step that closes only an inner window (the list not
            // back yet) waits its whole time before the next Escape, so the time is no tighter than a
            // loaded machine's turn.
            (void)QTest::qWaitFor([&] { return list->isVisible() || shownButton(QStringLiteral("Da")); }, 10000);
        }
        const ZuvDialogSurface* over = ZuvDialogSurface::topmost(&m_host);
        ASSERT_TRUE(list->isVisible()) << "Escape does not lead back to the selector; focus on "
                                       << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
                                       << (QApplication::focusWidget() ? " in its window " + QString::number(QApplication::focusWidget()->window() == &m_host).toStdString() : "")
                                       << "; a dialog over the page: " << (over ? over->metaObject()->className() : "none")
                                       << (over ? " " + labelTexts(over).toStdString() : "")
                                       << "; keys that reached the selector: " << escapesAtSelector
                                       << "; from the focus up: " << ancestry(QApplication::focusWidget()).toStdString()
                                       << "; the selector holds: " << shownChildren(m_selector).toStdString();
    }
}

// Tab from `start` (given the keys) by Tab or Shift+Tab until the keys come back to it; every stop
// on the way must lie inside `round`.
void expectTabRoundWithin(const QWidget* round, QWidget* start, bool backwards)
{
    SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
    start->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }, 10000));
    for (int step = 0; step < 60; ++step) {
        if (backwards)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now && round->isAncestorOf(now)) << "step " << step << " went to " << ancestry(now).toStdString();
        if (now == start)
            break;
    }
    EXPECT_EQ(QApplication::focusWidget(), start) << "the round comes back where it started";
}

const QStringList kFiscalButtons{"Obriši račun", "Očitaj novi račun", "Uvid u dokument", "eKnjiženje", "Osveži", "Vrati se unazad"};

QStringList onlyFiscalButtons(const QStringList& walked)
{
    QStringList out;
    for (const QString& text : walked)
        if (kFiscalButtons.contains(text))
            out << text;
    return out;
}

// Shift+Tab in Robno goes round its own page: from the first grid back over the page's bar and
// panels to that grid again, never into the tools bar with the clock over the window; so do Tab
// and Shift+Tab from a document's items.
TEST_F(ModuleWalk, ShiftTabInRobnoKeepsToItsPageAndNeverReachesTheClockBar)
{
    AlatiGlobalController::show();
    const auto hideBar = qScopeGuard([] { AlatiGlobalController::hide(); });
    AlatiGlobalOverlay bar(&m_host, nullptr);
    QListWidget* list = showSelector();
    ASSERT_NO_FATAL_FAILURE(enterModule(list, QStringLiteral("R")));
    RobnoApp* robno = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        robno = m_host.findChild<RobnoApp*>();
        return robno && !robno->loading() && !robno->dokumenti().isEmpty();
    }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.box() && bar.box()->isVisible(); }, 10000)) << "the clock bar is shown";
    ZuvTable* kinds = robno->list(0)->table();
    kinds->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kinds->hasFocus(); }, 10000));
    const auto name = [](const QWidget* w) {
        if (!w)
            return std::string("none");
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString()
               + (button ? " \"" + button->text().toStdString() + "\"" : std::string());
    };
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now && robno->isAncestorOf(now)) << "step " << step << ": Shift+Tab went to " << name(now);
        if (now == kinds)
            break;
    }
    EXPECT_EQ(QApplication::focusWidget(), kinds) << "Shift+Tab comes round to the first grid";
    test::saveScreenshot(&m_host, QStringLiteral("walk_robno_shift_tab_round"));

    // A document opened from the list: Tab and Shift+Tab from its items go round the document and
    // come back to the items, never into the clock bar nor onto the page under it.
    ZuvTable* docs = robno->list(2)->table();
    docs->setFocus();
    QTest::keyClick(docs, Qt::Key_Return, Qt::ControlModifier);
    RobnoDocumentPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        page = m_host.findChild<RobnoDocumentPage*>();
        return page && !page->loading() && page->detail() && page->isAncestorOf(QApplication::focusWidget());
    }, 20000));
    ZuvTable* items = page->table();
    ASSERT_NE(items, nullptr);
    const ZuvDialogSurface* surface = ZuvDialogSurface::of(page);
    const QWidget* round = surface ? static_cast<const QWidget*>(surface) : page;
    for (const bool backwards : {true, false})
        expectTabRoundWithin(round, items, backwards);
}

// The same in Finansijsko, from an order's items (the third grid), both ways: every stop of the
// round is on the module's page, never in the tools bar with the clock, and the round ends on the
// items again.
TEST_F(ModuleWalk, TabAndShiftTabFromFinansijskosItemsKeepToItsPage)
{
    AlatiGlobalController::show();
    const auto hideBar = qScopeGuard([] { AlatiGlobalController::hide(); });
    AlatiGlobalOverlay bar(&m_host, nullptr);
    QListWidget* list = showSelector();
    const QList<QListWidgetItem*> finance = list->findItems(QStringLiteral("Finansijsko"), Qt::MatchStartsWith);
    ASSERT_FALSE(finance.isEmpty()) << "the selector offers Finansijsko";
    list->setFocus();
    list->setCurrentRow(list->row(finance.first()));
    QTest::keyClick(list, Qt::Key_Return);
    QPointer<FinansijskoApp> fin;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (fin = m_host.findChild<FinansijskoApp*>()) && fin->isVisible() && !fin->loading(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fin->loading() && !fin->headers().isEmpty(); }, 20000)) << "the first kind has orders";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.box() && bar.box()->isVisible(); }, 10000)) << "the clock bar is shown";
    for (const bool backwards : {true, false})
        expectTabRoundWithin(fin, fin->table(2), backwards);
}

// Fiskalni računi opened from the selector: Tab from its list passes its buttons as they read,
// "eKnjiženje" before "Osveži" and the way back, and comes round to the list.
TEST_F(ModuleWalk, FiscalReceiptsTabPassesEKnjizenjeBeforeTheWayBack)
{
    FiskHomePage* page = fiscalFromSelector([](FiskHomePage* p) { return p->isAncestorOf(QApplication::focusWidget()); });
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->button(QStringLiteral("eKnjiženje")) != nullptr; }, 10000));
    page->table()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->table()->hasFocus(); }, 10000));
    const QStringList walked = test::tabRoad(page);
    EXPECT_EQ(onlyFiscalButtons(walked), kFiscalButtons) << walked.join(u',').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), page->table()) << "the round comes back to the list";
}


// Opened from the selector, Fiskalni računi gives its first rows the keyboard, as on the desktop:
// the keys start on the list, and three Tabs from it reach "Očitaj novi račun".
TEST_F(ModuleWalk, FiscalReceiptsFromTheSelectorStartWithTheKeysOnTheList)
{
    FiskHomePage* page = fiscalFromSelector([](FiskHomePage* p) { return p->loadCount() >= 1 && p->table()->isVisible(); });
    ASSERT_NE(page, nullptr);
    const auto named = [](QWidget* w) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        return w ? (b ? b->text() : w->objectName() + u':' + QString::fromLatin1(w->metaObject()->className())) : QStringLiteral("none");
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == page->table(); }, 10000))
        << named(QApplication::focusWidget()).toStdString();
    test::saveScreenshot(&m_host, QStringLiteral("fiscal_receipts_from_the_selector"));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(named(QApplication::focusWidget()).toStdString(), std::string("Očitaj novi račun"));
}

// eRačuni opens on its check of the SEF data: Enter there starts the proposed period's
// synchronisation, whose progress Escape does not break off (only its "Stop" does); once it has
// ended, the next Escape leaves the module for the selector. Escape on the check says "Ne sada".
TEST_F(ModuleWalk, EracunisCheckAnsweredByKeysThenEscapeLeavesTheModule)
{
    m_selector = new AppSelectorScreen(m_session, false, &m_host);
    m_host.layout()->addWidget(m_selector);
    m_selector->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_selector->startupReady(); }, 60000));
    QListWidget* list = m_selector->moduleList();
    int card = -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == u"e")
            card = i;
    ASSERT_GE(card, 0) << "eRačuni is offered";
    const auto shownDialog = [](const char* name) -> QWidget* {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                return w;
        return nullptr;
    };
    const auto keysAt = [&]() -> QWidget* { return QApplication::focusWidget() ? QApplication::focusWidget() : &m_host; };
    for (const bool start : {false, true}) {
        SCOPED_TRACE(start ? "Enter on the check" : "Escape on the check");
        list->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->hasFocus(); }, 10000));
        list->setCurrentRow(card);
        QTest::keyClick(list, Qt::Key_Return);
        QWidget* check = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (check = shownDialog("eracMissingPeriod")) != nullptr; }, 15000)) << "the check opens over the page";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && check->isAncestorOf(QApplication::focusWidget()); }, 5000));
        QTest::keyClick(keysAt(), start ? Qt::Key_Return : Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shownDialog("eracMissingPeriod"); }, 5000));
        if (start) {
            QWidget* progress = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (progress = shownDialog("eracSyncProgress")) != nullptr; }, 15000));
            // A back request does not close the running synchronisation, nor the module under it.
            QTest::keyClick(keysAt(), Qt::Key_Escape);
            EXPECT_FALSE(list->isVisible());
            QPushButton* stop = nullptr;
            for (QPushButton* b : progress->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Stop"))
                    stop = b;
            ASSERT_NE(stop, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shownDialog("eracSyncProgress") || (stop->isEnabled() && stop->hasFocus()); }, 10000))
                << "the keyboard is on Stop";
            if (shownDialog("eracSyncProgress"))
                QTest::keyClick(stop, Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shownDialog("eracSyncProgress"); }, 60000)) << "the synchronisation ends";
        }
        EXPECT_FALSE(list->isVisible()) << "the module stays open until it is left";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->isVisible()
                                                 && m_selector->isAncestorOf(QApplication::focusWidget()); }, 10000))
            << "the page has the keys again";
        QTest::keyClick(keysAt(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 10000))
            << "Escape leaves the module; focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
}

// Šifarnici left by Escape and opened again from the selector has its first tile under the keys
// both times, so Enter opens a list without a click.
TEST_F(ModuleWalk, TheCodeListsHomeOpenedAgainHasItsFirstTileFocused)
{
    m_selector = new AppSelectorScreen(m_session, false, &m_host);
    m_host.layout()->addWidget(m_selector);
    m_selector->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_selector->startupReady(); }, 60000));
    QListWidget* list = m_selector->moduleList();
    int row = -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == u"sifarnici")
            row = i;
    ASSERT_GE(row, 0);
    list->setFocus();
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->hasFocus(); }, 10000));
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Return);
        SifarniciHome* home = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            home = m_host.findChild<SifarniciHome*>();
            return home && home->isVisible() && !home->isLoading() && !home->tiles().isEmpty();
        }, 15000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return home->tiles().first()->hasFocus(); }, 5000))
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &m_host, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && !m_host.findChild<SifarniciHome*>(); }, 10000));
    }
}

// An operator with the goods reports ("r") but not the goods module ("R"): the selector offers
// "Robni izveštaji" and the code lists only; Enter opens the reports home, which names the firm and
// the year over its three reports; Enter on "Lager lista" opens the stock list of the operator's
// warehouses, and Escape goes back step by step to the selector.
TEST_F(ModuleWalk, AnOperatorWithTheGoodsReportsOnlyReachesTheirHomeAndTheStockListByKeys)
{
    m_session.operApl = QStringLiteral("r");
    registerRobHomePage();
    m_selector = new AppSelectorScreen(m_session, false, &m_host);
    m_host.layout()->addWidget(m_selector);
    m_selector->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_selector->startupReady(); }, 60000));
    QListWidget* list = m_selector->moduleList();
    QStringList codes;
    for (int i = 0; i < list->count(); ++i)
        codes << list->item(i)->data(Qt::UserRole).toString();
    ASSERT_EQ(codes, (QStringList{QStringLiteral("r"), QStringLiteral("sifarnici")}));
    EXPECT_EQ(list->item(0)->text().section(u'\n', 0, 0), QStringLiteral("Robni izveštaji"));
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->hasFocus(); }, 10000));
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    QPointer<RobHomePage> home;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (home = m_host.findChild<RobHomePage*>()) && home->isVisible(); }, 15000));
    QStringList texts;
    for (QLabel* label : home->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    for (const QString& wanted : {QStringLiteral("Robni izveštaji"), m_session.displayFirmName(), QStringLiteral("Poslovna godina: 2026")})
        EXPECT_TRUE(texts.contains(wanted)) << wanted.toStdString() << " not in " << texts.join(u'|').toStdString();
    EXPECT_EQ(home->cardIds(), (QStringList{"rob.lager", "rob.kartica", "rob.popis"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->card(QStringLiteral("rob.lager"))->hasFocus(); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QPointer<RobLagerListaPage> stock;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        stock = m_host.findChild<RobLagerListaPage*>();
        return stock && stock->isVisible() && !stock->loading();
    }, 20000));
    EXPECT_TRUE(stock->message().isEmpty()) << stock->message().toStdString();
    EXPECT_FALSE(stock->warehouseChoice()->entries().isEmpty()) << "the operator's warehouses";
    test::saveScreenshot(&m_host, QStringLiteral("walk_goods_reports_only"));
    for (int step = 0; step < 4 && !list->isVisible(); ++step) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &m_host, Qt::Key_Escape);
        (void)QTest::qWaitFor([&] { return list->isVisible() || (!stock && home && home->isVisible()); }, 3000);
        if (step == 0)
            EXPECT_TRUE(!stock && home && home->isVisible()) << "Escape closes the stock list over the home first";
    }
    ASSERT_TRUE(list->isVisible()) << "Escape does not lead back to the selector";
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));
}

// Finansijsko → an order → Alt+I: F1 on the reports menu opens the menu's own help page, not one
// made from the dialog's title; once the menu is closed by Escape, F1 in the orders is Finansijsko's
// again, also after the menu's definition was opened in the report editor and closed.
TEST_F(ModuleWalk, F1OnAnOrdersReportsMenuOpensTheMenusHelpAndFinansijskosAfterIt)
{
    m_selector = new AppSelectorScreen(m_session, false, &m_host);
    // The reports run locally over the demo firm's programs, as ./run puts them into the signed tree.
    const QString programs = QDir(m_server.dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
    auto reportHost = std::make_shared<ZuvReportHost>(
        [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
            return zuvReportHttp(method, address, headers, body, 60000);
        },
        [programs] { return programs; });
    (new ZuvServices(m_selector))->provide(zuvReportChannelServices(zuvLocalReportChannel(reportHost)));
    m_host.layout()->addWidget(m_selector);
    m_selector->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_selector->startupReady(); }, 60000));
    QListWidget* list = m_selector->moduleList();
    const QList<QListWidgetItem*> finance = list->findItems(QStringLiteral("Finansijsko"), Qt::MatchStartsWith);
    ASSERT_FALSE(finance.isEmpty()) << "the selector offers Finansijsko";
    const int row = list->row(finance.first());
    list->setFocus();
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Return);
    QPointer<FinansijskoApp> fin;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (fin = m_host.findChild<FinansijskoApp*>()) && fin->isVisible() && !fin->loading(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fin->loading() && !fin->headers().isEmpty(); }, 20000)) << "the first kind has orders";
    const ZuvHelpTopic finHelp(QStringLiteral("module:F"), QString());
    const ZuvHelpTopic menuHelp(QStringLiteral("table.report_menu"), QString());
    const auto pressF1 = [&](const char* where) {
        const qsizetype before = m_helpOpened.size();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &m_host, Qt::Key_F1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_helpOpened.size() > before; }, 5000)) << "F1 opened no help " << where;
        return m_helpOpened.size() > before ? m_helpOpened.last().id() : QString();
    };
    const auto openMenu = [&] {
        ZuvTable* orders = fin->table(1);
        orders->setFocus();
        QTest::keyClick(orders, Qt::Key_I, Qt::AltModifier);
        ZuvReportsMenuDialog* menu = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            menu = m_host.findChild<ZuvReportsMenuDialog*>();
            return menu && menu->isVisible() && !menu->loading() && menu->isAncestorOf(QApplication::focusWidget());
        }, 30000));
        return menu;
    };
    const auto closeMenu = [&] {
        for (int i = 0; i < 4 && m_host.findChild<ZuvReportsMenuDialog*>(); ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &m_host, Qt::Key_Escape);
            (void)QTest::qWaitFor([&] { return !m_host.findChild<ZuvReportsMenuDialog*>(); }, 3000);
        }
        EXPECT_FALSE(m_host.findChild<ZuvReportsMenuDialog*>()) << "Escape closes the reports menu";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !fin->modal() && fin->isAncestorOf(QApplication::focusWidget()); }, 10000));
    };

    ZuvReportsMenuDialog* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    test::saveScreenshot(&m_host, QStringLiteral("walk_fin_reports_menu"));
    EXPECT_EQ(pressF1("on the reports menu").toStdString(), menuHelp.id().toStdString());
    ASSERT_NO_FATAL_FAILURE(closeMenu());
    EXPECT_EQ(pressF1("in the orders").toStdString(), finHelp.id().toStdString());

    // The report editor on the menu's definition, opened from the menu and closed by Escape.
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->loading() && !menu->rows().isEmpty(); }, 30000)) << menu->errorText().toStdString();
    // Ctrl held on a report opens it in the editor (the main operator).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    QPointer<QDialog> editor;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QDialog* d : m_host.findChildren<QDialog*>())
            if (d->isVisible() && QByteArray(d->metaObject()->className()).contains("ReportEditor"))
                editor = d;
        return editor != nullptr;
    }, 30000)) << menu->errorText().toStdString();
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    test::saveScreenshot(editor, QStringLiteral("walk_fin_reports_menu_editor"));
    for (int i = 0; i < 4 && editor && editor->isVisible(); ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor.data(), Qt::Key_Escape);
        if (QPushButton* no = shownButton(QStringLiteral("Ne")))
            QTest::keyClick(no, Qt::Key_Return);
        (void)QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, 3000);
    }
    ASSERT_TRUE(!editor || !editor->isVisible()) << "Escape closes the report editor";
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible() && !menu->loading() && menu->isAncestorOf(QApplication::focusWidget()); }, 30000));
    EXPECT_EQ(pressF1("on the menu after the editor").toStdString(), menuHelp.id().toStdString());
    ASSERT_NO_FATAL_FAILURE(closeMenu());
    EXPECT_EQ(pressF1("in the orders after the editor").toStdString(), finHelp.id().toStdString());
}

// Kasa → "Podešavanja": F1 in the fiscal settings of a cash register and in a warehouse's shortcut
// groups opens their own pages of the signed help, and Esc then closes each dialog at once,
// the keyboard staying in the dialog while the help was asked for; Ctrl+PgDn turns the tabs.
TEST_F(ModuleWalk, F1InKasasFiscalAndShortcutSettingsOpensTheirHelpAndEscClosesThem)
{
    QListWidget* list = showSelector();
    ASSERT_TRUE(m_selector->startupReady());
    ASSERT_NO_FATAL_FAILURE(enterModule(list, QStringLiteral("K")));
    pos::PosWorkspacePage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        page = m_host.findChild<pos::PosWorkspacePage*>();
        return page && page->isVisible() && page->settingsButton() && page->settingsButton()->isEnabled();
    }, 20000));
    const auto keys = [&]() -> QWidget* { return QApplication::focusWidget() ? QApplication::focusWidget() : &m_host; };
    const auto shownNamed = [&](const char* name) -> QWidget* {
        for (QWidget* w : m_host.findChildren<QWidget*>(QLatin1String(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    };
    page->settingsButton()->setFocus();
    QTest::keyClick(page->settingsButton(), Qt::Key_Space);
    QWidget* settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (settings = shownNamed("posSettingsDialog")) && settings->isAncestorOf(QApplication::focusWidget()); }, 20000));
    const auto helpAndEsc = [&](const char* dialogName, const char* topic) {
        QWidget* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownNamed(dialogName)) && dialog->isAncestorOf(QApplication::focusWidget()); }, 20000))
            << dialogName << " keys on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        QCoreApplication::sendPostedEvents();
        test::saveScreenshot(&m_host, QStringLiteral("walk_kasa_") + QLatin1String(dialogName));
        const qsizetype before = m_helpOpened.size();
        QTest::keyClick(keys(), Qt::Key_F1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_helpOpened.size() > before; }, 5000)) << "F1 opened no help in " << dialogName;
        EXPECT_EQ(m_helpOpened.last().id().toStdString(), ZuvHelpTopic(QLatin1String(topic), QString()).id().toStdString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }, 5000)) << "the keys stay in " << dialogName;
        QPointer<QWidget> open = dialog;
        QTest::keyClick(keys(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 10000)) << "Esc closes " << dialogName;
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isAncestorOf(QApplication::focusWidget()); }, 10000)) << "back in the settings";
    };

    // The parameters tab, two tabs on, holds each cash register's "Fiskalna komunikacija".
    QTest::keyClick(keys(), Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(keys(), Qt::Key_PageDown, Qt::ControlModifier);
    QPushButton* fiscal = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QPushButton* b : settings->findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && b->text() == QStringLiteral("Fiskalna komunikacija"))
                fiscal = b;
        return fiscal != nullptr;
    }, 20000)) << "the parameters tab shows the cash registers";
    fiscal->setFocus();
    QTest::keyClick(fiscal, Qt::Key_Space);
    ASSERT_NO_FATAL_FAILURE(helpAndEsc("posFiscalSettings", "pos-fiscal-settings"));

    // The same tab's warehouse list opens a warehouse's shortcut groups by Enter.
    QListWidget* warehouses = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        warehouses = qobject_cast<QListWidget*>(shownNamed("posWarehouseShortcuts"));
        return warehouses && warehouses->count() > 0 && (warehouses->item(0)->flags() & Qt::ItemIsEnabled);
    }, 20000));
    warehouses->setFocus();
    warehouses->setCurrentRow(0);
    QTest::keyClick(warehouses, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(helpAndEsc("posShortcutGroups", "pos-shortcut-settings"));
    QPointer<QWidget> open = settings;
    QTest::keyClick(keys(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 10000)) << "Esc closes the settings";
}

// The same demo firm on the desktop of inner windows, as an operator who chose it in the settings.
class DesktopWalk : public ModuleWalk
{
protected:
    void SetUp() override
    {
        ModuleWalk::SetUp();
        if (HasFatalFailure())
            return;
        ZuvOperatorPreferences::setWindowOptions(zuvDesktopSession(m_session), true);
        m_selector = new AppSelectorScreen(m_session, false, &m_host);
        m_host.layout()->addWidget(m_selector);
        m_selector->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_selector->startupReady() && m_selector->workspace(); }, 60000));
    }

    // The reports run locally over the demo firm's programs, as ./run puts them into the signed tree.
    void giveLocalReports()
    {
        const QString programs =
            QDir(m_server.dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
        auto reportHost = std::make_shared<ZuvReportHost>(
            [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
                return zuvReportHttp(method, address, headers, body, 60000);
            },
            [programs] { return programs; });
        (new ZuvServices(m_selector))->provide(zuvReportChannelServices(zuvLocalReportChannel(reportHost)));
    }

    static QWidget* keys() { return QApplication::focusWidget(); }
    static std::string named(const QWidget* w)
    {
        if (!w)
            return "none";
        QString text;
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            text = b->text();
        return (QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() + u' ' + text).toStdString();
    }

    // Opens a module's window by its chip, by keys, and waits for its page to take the keys.
    QWidget* openByChip(const QString& code)
    {
        ZuvDesktopWorkspace* desktop = m_selector->workspace();
        QPushButton* chip = desktop->findChild<QPushButton*>(QStringLiteral("module-order:") + code);
        EXPECT_NE(chip, nullptr) << code.toStdString();
        if (!chip)
            return nullptr;
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
        const QString id = QStringLiteral("module:") + code;
        QWidget* content = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            content = desktop->content(id);
            return content && desktop->selected() == id && keys() && content->isAncestorOf(keys());
        }, 20000)) << code.toStdString() << " focus on " << named(keys());
        return content;
    }

    // eRačuni's window opened from its chip by keys; the SEF check at its opening is answered by
    // Esc ("Ne sada").
    void openEracAndSayNotNow()
    {
        QPushButton* chip = m_selector->workspace()->findChild<QPushButton*>(QStringLiteral("module-order:e"));
        ASSERT_NE(chip, nullptr);
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
        QWidget* check = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == u"eracMissingPeriod" && w->isVisible())
                    check = w;
            return check && check->isAncestorOf(keys());
        }, 15000)) << "the check opens over the window; keys on " << named(keys());
        QTest::keyClick(keys(), Qt::Key_Escape);
    }
};

// Kasa opened over Finansijsko holds the keys: Tab and Shift+Tab go round Kasa's own controls,
// never into Finansijsko behind it, and Esc closes Kasa, leaving the keyboard in Finansijsko.
TEST_F(DesktopWalk, TheKasaWindowOverFinansijskoHoldsTheKeysAndClosesByEsc)
{
    QWidget* fin = openByChip(QStringLiteral("F"));
    ASSERT_NE(fin, nullptr);
    QWidget* kasa = openByChip(QStringLiteral("K"));
    ASSERT_NE(kasa, nullptr);
    ZuvDesktopWorkspace* desktop = m_selector->workspace();
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::NoModifier)}) {
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(keys(), Qt::Key_Tab, modifiers);
            ASSERT_TRUE(keys() && kasa->isAncestorOf(keys())) << "step " << step << ": the keys went to " << named(keys());
        }
    }
    test::saveScreenshot(&m_host, QStringLiteral("walk_desktop_kasa_over_finansijsko"));
    // Back on the day orders, where the page opened.
    auto* days = kasa->findChild<QWidget*>(QStringLiteral("posDays"));
    ASSERT_NE(days, nullptr);
    days->setFocus();
    QTest::keyClick(keys(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds() == QStringList{QStringLiteral("module:F")}; }, 10000))
        << desktop->windowIds().join(u',').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys() && fin->isAncestorOf(keys()); }, 10000)) << "the keys are on " << named(keys());
}

// Finansijsko's window with the clock bar over the desktop: Tab and Shift+Tab from an order's items
// go round the window and come back to the items, never into the clock bar.
TEST_F(DesktopWalk, TabAndShiftTabFromFinansijskosItemsKeepToItsWindow)
{
    AlatiGlobalController::show();
    const auto hideBar = qScopeGuard([] { AlatiGlobalController::hide(); });
    AlatiGlobalOverlay bar(&m_host, nullptr);
    QWidget* window = openByChip(QStringLiteral("F"));
    ASSERT_NE(window, nullptr);
    QPointer<FinansijskoApp> fin = qobject_cast<FinansijskoApp*>(window);
    if (!fin)
        fin = window->findChild<FinansijskoApp*>();
    ASSERT_TRUE(fin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fin->loading() && !fin->headers().isEmpty(); }, 20000)) << "the first kind has orders";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.box() && bar.box()->isVisible(); }, 10000)) << "the clock bar is shown";
    for (const bool backwards : {true, false})
        expectTabRoundWithin(window, fin->table(2), backwards);
}

// The same on the desktop, in Fiskalni računi's window.
TEST_F(DesktopWalk, FiscalReceiptsTabPassesEKnjizenjeBeforeTheWayBack)
{
    QWidget* window = openByChip(QStringLiteral("x"));
    ASSERT_NE(window, nullptr);
    FiskHomePage* page = qobject_cast<FiskHomePage*>(window);
    if (!page)
        page = window->findChild<FiskHomePage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy() && keys() == page->table(); }, 30000)) << named(keys());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->button(QStringLiteral("eKnjiženje")) != nullptr; }, 10000));
    const QStringList walked = test::tabRoad(page);
    EXPECT_EQ(onlyFiscalButtons(walked), kFiscalButtons) << walked.join(u',').toStdString();
    EXPECT_EQ(keys(), page->table()) << "the round comes back to the list";
}

// The last window closed by Esc and its question gives the keyboard back to the strip's button
// that opened it: a keyboard user is never left with the keys nowhere.
TEST_F(DesktopWalk, TheLastWindowClosedByEscGivesTheKeysBackToItsButton)
{
    ZuvDesktopWorkspace* desktop = m_selector->workspace();
    QWidget* fin = openByChip(QStringLiteral("F"));
    ASSERT_NE(fin, nullptr);
    auto* chip = desktop->findChild<QPushButton*>(QStringLiteral("module-order:F"));
    ASSERT_NE(chip, nullptr);
    QTest::keyClick(keys(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QPushButton* yes = shownButton(QStringLiteral("Da"));
        return yes && qobject_cast<QAbstractButton*>(keys()) && keys()->window() == yes->window() && yes->parentWidget()->isAncestorOf(keys());
    }, 20000)) << "keys on " << named(keys());
    // As the walk answers: Enter on the question's first focused button.
    QTest::keyClick(keys(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds().isEmpty(); }, 20000)) << desktop->windowIds().join(u',').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys() == chip; }, 10000)) << "the keys are on " << named(keys());
    // From there the keys reach the year box as a user tabs, and its arrow asks for another year.
    auto* year = m_selector->findChild<QComboBox*>(QStringLiteral("yearSelector"));
    ASSERT_NE(year, nullptr);
    for (int step = 0; step < 12 && keys() != year; ++step)
        QTest::keyClick(keys(), Qt::Key_Tab);
    ASSERT_EQ(keys(), year) << "the keys are on " << named(keys());
}

// Robno's bar is in its window's Tab round; "Partneri" opens the partners' list in a window of
// its own, which Esc closes back to Robno, and which closes with Robno when it stays open.
TEST_F(DesktopWalk, RobnosBarIsInItsTabRoundAndItsPartnersListClosesWithIt)
{
    QWidget* robno = openByChip(QStringLiteral("R"));
    ASSERT_NE(robno, nullptr);
    ZuvDesktopWorkspace* desktop = m_selector->workspace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton<QAbstractButton>(QStringLiteral("Partneri")) && !shownButton(QStringLiteral("Prekini učitavanje")); }, 20000));
    QStringList reached;
    for (int step = 0; step < 30 && !reached.contains(QStringLiteral("Partneri")); ++step) {
        QTest::keyClick(keys(), Qt::Key_Tab);
        ASSERT_TRUE(keys() && robno->isAncestorOf(keys())) << "step " << step << ": the keys went to " << named(keys());
        if (auto* button = qobject_cast<QAbstractButton*>(keys()))
            reached << button->text();
    }
    for (const QString& wanted : {QStringLiteral("Šifarnici"), QStringLiteral("Izveštaji"), QStringLiteral("Partneri")})
        EXPECT_TRUE(reached.contains(wanted)) << wanted.toStdString() << " not reached by Tab: " << reached.join(u',').toStdString();
    const auto openPartners = [&] {
        QAbstractButton* partners = shownButton<QAbstractButton>(QStringLiteral("Partneri"));
        ASSERT_NE(partners, nullptr);
        partners->setFocus();
        QTest::keyClick(partners, Qt::Key_Space);
        QWidget* list = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            list = desktop->content(QStringLiteral("dictionary:partneri"));
            return list && keys() && list->isAncestorOf(keys());
        }, 20000)) << desktop->windowIds().join(u',').toStdString() << " keys on " << named(keys());
    };
    ASSERT_NO_FATAL_FAILURE(openPartners());
    QTest::keyClick(keys(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds() == QStringList{QStringLiteral("module:R")}; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys() && robno->isAncestorOf(keys()); }, 10000)) << "the keys are on " << named(keys());

    ASSERT_NO_FATAL_FAILURE(openPartners());
    test::saveScreenshot(&m_host, QStringLiteral("walk_desktop_robno_partners"));
    // Robno closed from its title bar's close, by keys: Ctrl+Tab to it, then its own Esc question.
    QTest::keyClick(keys(), Qt::Key_Tab, Qt::ControlModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(keys() ? keys() : &m_host, &up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->selected() == QStringLiteral("module:R") && keys() && robno->isAncestorOf(keys()); }, 10000))
        << "keys on " << named(keys());
    QPointer<QWidget> robnoWindow = robno;
    for (int step = 0; step < 4 && robnoWindow; ++step) {
        if (QPushButton* yes = shownButton(QStringLiteral("Da"))) {
            yes->setFocus();
            QTest::keyClick(yes, Qt::Key_Return);
        } else {
            QTest::keyClick(keys() ? keys() : &m_host, Qt::Key_Escape);
        }
        (void)QTest::qWaitFor([&] { return !robnoWindow || shownButton(QStringLiteral("Da")); }, 5000);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds().isEmpty(); }, 10000))
        << "left open: " << desktop->windowIds().join(u',').toStdString();
}


// A goods document's print on the desktop: the reports menu opens over the document, and the PDF
// of its report comes in front as a window of its own with the keyboard; Esc closes it, the
// keyboard back in the document.
TEST_F(DesktopWalk, ADocumentsPrintComesInFrontOfTheDocumentAndEscClosesIt)
{
    giveLocalReports();
    QWidget* content = openByChip(QStringLiteral("R"));
    ASSERT_NE(content, nullptr);
    ZuvDesktopWorkspace* desktop = m_selector->workspace();
    auto* robno = qobject_cast<RobnoApp*>(content);
    if (!robno)
        robno = content->findChild<RobnoApp*>();
    ASSERT_NE(robno, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !robno->loading() && !robno->dokumenti().isEmpty(); }, 20000));
    ZuvTable* docs = robno->list(2)->table();
    docs->setFocus();
    QTest::keyClick(docs, Qt::Key_Return, Qt::ControlModifier);
    RobnoDocumentPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        page = m_host.findChild<RobnoDocumentPage*>();
        return page && !page->loading() && page->detail() && page->isAncestorOf(keys());
    }, 20000)) << named(keys());
    QTest::keyClick(keys(), Qt::Key_I, Qt::AltModifier);
    ZuvReportsMenuDialog* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = m_host.findChild<ZuvReportsMenuDialog*>();
        return menu && !menu->loading() && !menu->rows().isEmpty() && menu->isAncestorOf(keys());
    }, 30000)) << "keys on " << ancestry(keys()).toStdString();
    // The menu is the topmost dialog of the goods window, above the document.
    EXPECT_EQ(ZuvDialogSurface::of(menu), ZuvDialogSurface::topmost(ZuvDialogSurface::of(menu)->target().navigator));
    EXPECT_EQ(ZuvDialogSurface::topmost(&m_host), nullptr) << "nothing covers the whole desktop";
    QCoreApplication::sendPostedEvents();
    test::saveScreenshot(&m_host, QStringLiteral("walk_desktop_robno_document_reports"));
    QTest::keyClick(keys(), Qt::Key_Return);
    ZuvPdfPage* pdf = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pdf = m_host.findChild<ZuvPdfPage*>();
        return pdf && pdf->isVisible() && pdf->isAncestorOf(keys()) && desktop->selected()
               && desktop->content(*desktop->selected()) && desktop->content(*desktop->selected())->isAncestorOf(pdf);
    }, 60000)) << desktop->windowIds().join(u',').toStdString() << " keys on " << ancestry(keys()).toStdString();
    QCoreApplication::sendPostedEvents();
    test::saveScreenshot(&m_host, QStringLiteral("walk_desktop_robno_document_pdf"));
    QPointer<ZuvPdfPage> shown = pdf;
    QTest::keyClick(keys(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown && desktop->windowIds() == QStringList{QStringLiteral("module:R")}; }, 10000))
        << "Esc closes the PDF: " << desktop->windowIds().join(u',').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys() && page->isAncestorOf(keys()); }, 10000)) << "keys on " << named(keys());
}

// eKnjiženje's "Izvod" on the desktop, opened by keys from the eKnjiženje window's list.
class DesktopStatementWalk : public DesktopWalk
{
protected:
    AutoPostingApp* openEknjizenje()
    {
        QWidget* content = openByChip(QStringLiteral("eknjizenje"));
        if (!content)
            return nullptr;
        auto* app = qobject_cast<AutoPostingApp*>(content);
        if (!app)
            app = content->findChild<AutoPostingApp*>();
        EXPECT_NE(app, nullptr);
        if (app)
            EXPECT_TRUE(QTest::qWaitFor([&] { return app->loadCount() > 0 && !app->isBusy(); }, 20000));
        return app;
    }

    // Down or Up to the statement's row, Enter: its dialog stands over the whole window, not in
    // eKnjiženje's own, with the keyboard.
    BankStatementDialog* openStatement(AutoPostingApp* app, const QString& id)
    {
        int row = -1;
        for (int i = 0; i < app->shownRows().size(); ++i)
            if (app->shownRows()[i].value("source").toString() == u"BANK" && app->shownRows()[i].value("id").toString() == id)
                row = i;
        EXPECT_GE(row, 0) << id.toStdString() << " is listed";
        ZuvTable* list = nullptr;
        for (ZuvTable* t : app->findChildren<ZuvTable*>())
            if (t->isVisible() && t->displayedCount() == app->shownRows().size())
                list = t;
        EXPECT_NE(list, nullptr);
        if (row < 0 || !list)
            return nullptr;
        list->setFocus();
        for (int i = 0; i < app->shownRows().size() && list->selectedIndex() != row; ++i)
            QTest::keyClick(list, list->selectedIndex() < row ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(list->selectedIndex(), row);
        QTest::keyClick(list, Qt::Key_Return);
        BankStatementDialog* statement = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            statement = m_host.findChild<BankStatementDialog*>();
            return statement && statement->isVisible() && !statement->isBusy() && statement->isAncestorOf(keys());
        }, 20000)) << named(keys());
        return statement;
    }

    static bool tabTo(QWidget* target)
    {
        for (int i = 0; i < 30 && keys() != target && keys(); ++i)
            QTest::keyClick(keys(), Qt::Key_Tab);
        return keys() == target;
    }

    // The proposal made and posted by keys; the review in eKnjiženje's window has the keyboard,
    // "Nastavi (1)" posts, the result closes by keys, and the statement's posting is the group
    // eKnjiženje's "Poništi knjiženje" takes back. Space presses the focused button (Enter does
    // too, by the program's widget rules, which this walk does not install).
    void postByKeysAndOfferTheUndo(AutoPostingApp* app, BankStatementDialog* statement, const QString& shot)
    {
        ASSERT_TRUE(tabTo(statement->proposeButton())) << named(keys());
        QTest::keyClick(keys(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !statement->isBusy() && statement->postButton()->isEnabled(); }, 20000))
            << statement->messageText().toStdString() << " " << statement->warningsText().toStdString()
            << " keys on " << named(keys());
        // The proposal's rows are in the statement's own Tab round, where Enter opens a row's rules.
        ASSERT_TRUE(tabTo(statement->table())) << "Tab reaches the proposal; keys on " << named(keys());
        EXPECT_GT(statement->table()->displayedCount(), 0);
        ASSERT_TRUE(tabTo(statement->postButton())) << named(keys());
        QTest::keyClick(keys(), Qt::Key_Space);
        QDialog* review = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QDialog* d : m_host.findChildren<QDialog*>(QStringLiteral("autoPostingBatchDialog")))
                if (d->isVisible())
                    review = d;
            return review && review->isAncestorOf(keys());
        }, 20000)) << "keys on " << ancestry(keys()).toStdString();
        QCoreApplication::sendPostedEvents();
        test::saveScreenshot(&m_host, shot + QStringLiteral("_review"));
        auto* go = review->findChild<QPushButton*>(QStringLiteral("autoPostingBatchGo"));
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go->text(), QStringLiteral("Nastavi (1)"));
        ASSERT_EQ(keys(), go) << named(keys());
        QTest::keyClick(go, Qt::Key_Space);
        QDialog* result = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            result = nullptr;
            for (QDialog* d : m_host.findChildren<QDialog*>(QStringLiteral("autoPostingBatchDialog")))
                if (d->isVisible() && d->windowTitle() == u"Rezultat knjiženja")
                    result = d;
            return result && result->isAncestorOf(keys());
        }, 30000)) << app->errorText().toStdString() << "; keys on " << ancestry(keys()).toStdString();
        QPointer<QDialog> resultShown = result;
        QTest::keyClick(keys(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !resultShown || !resultShown->isVisible(); }, 10000)) << named(keys());
        QPushButton* undo = nullptr;
        for (QPushButton* b : app->findChildren<QPushButton*>())
            if (b->text() == u"Poništi knjiženje")
                undo = b;
        ASSERT_NE(undo, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !app->isBusy() && undo->isEnabled(); }, 20000))
            << "the posted statement can be taken back: " << undo->toolTip().toStdString() << " " << app->errorText().toStdString();
        EXPECT_EQ(undo->toolTip(), QStringLiteral("Vrati grupu knjiženja iz prikazanog izveštaja."));
        QCoreApplication::sendPostedEvents();
        test::saveScreenshot(&m_host, shot + QStringLiteral("_posted"));
    }
};

// Its PDF preview comes over it with the keyboard and Esc closes it; its proposal, reached by
// Tab, is posted by keys and offered for the undo.
TEST_F(DesktopStatementWalk, ThePdfAndThePostingReviewComeInFrontWithTheKeysAndThePostingCanBeUndone)
{
    AutoPostingApp* app = openEknjizenje();
    ASSERT_NE(app, nullptr);
    // The demo firm's statement 3: no open question, so its proposal posts as it comes.
    BankStatementDialog* statement = openStatement(app, QStringLiteral("B3"));
    ASSERT_NE(statement, nullptr);

    // "Pregled PDF izvoda": the viewer lies over the statement's own window, the keyboard in it.
    ASSERT_TRUE(tabTo(statement->pdfButton())) << named(keys());
    QTest::keyClick(keys(), Qt::Key_Space);
    ZuvPdfPage* pdf = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pdf = QApplication::focusWidget() ? qobject_cast<ZuvPdfPage*>(QApplication::focusWidget()) : nullptr;
        for (QWidget* w = keys(); w && !pdf; w = w->parentWidget())
            pdf = qobject_cast<ZuvPdfPage*>(w);
        return pdf && pdf->isVisible() && pdf->window() == statement->window();
    }, 20000)) << "keys on " << ancestry(keys()).toStdString() << "; windows " << m_selector->workspace()->windowIds().join(u',').toStdString();
    QCoreApplication::sendPostedEvents();
    test::saveScreenshot(&m_host, QStringLiteral("walk_desktop_statement_pdf"));
    QPointer<ZuvPdfPage> shown = pdf;
    QTest::keyClick(keys(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown && statement->isVisible() && statement->isAncestorOf(keys()); }, 10000))
        << "Esc closes the PDF back to the statement; keys on " << named(keys());

    postByKeysAndOfferTheUndo(app, statement, QStringLiteral("walk_desktop_statement"));
}

// Statement 2's unknown payer is answered by the service's suggestion: the statement posted with
// that choice is offered for the undo as well.
TEST_F(DesktopStatementWalk, AStatementWhoseQuestionTheSuggestionAnswersIsPostedAndCanBeUndone)
{
    test::giveDemoStatementTwosPayerASuggestion(m_server.dataDir());
    AutoPostingApp* app = openEknjizenje();
    ASSERT_NE(app, nullptr);
    BankStatementDialog* statement = openStatement(app, QStringLiteral("B2"));
    ASSERT_NE(statement, nullptr);
    postByKeysAndOfferTheUndo(app, statement, QStringLiteral("walk_desktop_statement_answered"));
}

// As the desktop paints them: the eKnjiženje window's size grip in its bottom-right corner, and the
// statement's dialog over it its move handle and size grip, each an ink of its own on its ground.
TEST_F(DesktopStatementWalk, TheFramesShowTheirMoveHandleAndSizeGripsOnTheScreen)
{
    AutoPostingApp* app = openEknjizenje();
    ASSERT_NE(app, nullptr);
    // What the part adds to the screen: the desktop grabbed with it and without it, the pixels of
    // its area that differ (a handle paints nothing but its mark; the frame and content under it
    // stay the same).
    const auto inkOnScreen = [&](QWidget* part) {
        const QSizePolicy policy = part->sizePolicy();
        QSizePolicy kept = policy;
        kept.setRetainSizeWhenHidden(true); // the row it stands in keeps its places
        part->setSizePolicy(kept);
        const QImage with = m_host.grab().toImage();
        part->hide();
        const QImage without = m_host.grab().toImage();
        part->show();
        part->setSizePolicy(policy);
        const double scale = with.width() / double(m_host.width());
        const QRect area(part->mapTo(&m_host, QPoint(0, 0)) * scale, part->size() * scale);
        int inked = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor a = with.pixelColor(x, y);
                const QColor b = without.pixelColor(x, y);
                if (std::abs(a.lightness() - b.lightness()) > 40)
                    ++inked;
            }
        return inked;
    };
    QWidget* corner = m_selector->workspace()->findChild<QWidget*>(QStringLiteral("resize:module:eknjizenje:1:1"));
    ASSERT_NE(corner, nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_GE(inkOnScreen(corner), 6) << "the window's size grip shows its arrow";

    BankStatementDialog* statement = openStatement(app, QStringLiteral("B3"));
    ASSERT_NE(statement, nullptr);
    for (const char* name : {"zuv-dialog-move-handle", "zuv-dialog-resize"}) {
        QWidget* handle = nullptr;
        for (QWidget* w : m_host.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible() && w->window() == statement->window())
                handle = w;
        ASSERT_NE(handle, nullptr) << name;
        QCoreApplication::sendPostedEvents();
        EXPECT_GE(inkOnScreen(handle), 10) << name << " draws its mark";
    }
    test::saveScreenshot(&m_host, QStringLiteral("walk_desktop_frame_handles"));
}

// eRačuni's window on the desktop closes by Esc wherever its keyboard is, on its buttons as on its
// list; the SEF check at its opening is answered by Esc first ("Ne sada").
TEST_F(DesktopWalk, EracunisWindowClosesByEscFromItsButtonsAndItsList)
{
    ZuvDesktopWorkspace* desktop = m_selector->workspace();
    for (const char* target : {"eracSync", "eracSettings", "eracSearch", "eracBack", "eracGrid"}) {
        SCOPED_TRACE(target);
        openEracAndSayNotNow();
        if (HasFatalFailure())
            return;
        QWidget* content = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            content = desktop->content(QStringLiteral("module:e"));
            return content && content->isAncestorOf(keys()) && !ZuvDialogSurface::topmost(ZuvWindowNavigator::of(keys()));
        }, 15000)) << named(keys());
        // Tab, as a user without a mouse moves, to the control.
        for (int step = 0; step < 60 && keys() && keys()->objectName() != QLatin1String(target); ++step)
            QTest::keyClick(keys(), Qt::Key_Tab);
        ASSERT_TRUE(keys() && keys()->objectName() == QLatin1String(target)) << "Tab reaches it; keys on " << named(keys());
        QTest::keyClick(keys(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->windowIds().isEmpty(); }, 10000))
            << "Esc closes the window; left open: " << desktop->windowIds().join(u',').toStdString();
    }
}

// eRačuni's window as the desktop gives it on a 1366 x 768 screen, opened from its chip by keys and
// with the demo mark shown (the widest header): the header's logo, title and mark stand whole
// inside the window, clear of its title bar and controls; only the firm line may give way, cut
// with an ellipsis.
TEST_F(DesktopWalk, EracunisHeaderStandsWholeInItsWindowOnALaptopScreen)
{
    {
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(m_server.url() + QStringLiteral("/settings/set?firm_id=%1&pos_god=%2").arg(ZuvServerProcess::demoFirmId(), m_session.posGod));
        r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + m_session.token.toUtf8()}};
        r.body = R"({"apl":"erac","kljuc":"erac_demo","vrednost":"DA"})";
        ASSERT_EQ(server::HttpClient::perform(r).status, 200);
    }
    m_host.resize(1366, 768);
    ZuvDesktopWorkspace* desktop = m_selector->workspace();
    openEracAndSayNotNow();
    if (HasFatalFailure())
        return;
    const QString id = QStringLiteral("module:e");
    ZuvInnerWindowFrame* frame = nullptr;
    QLabel* mark = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        frame = desktop->frame(id);
        QWidget* content = desktop->content(id);
        mark = content ? content->findChild<QLabel*>(QStringLiteral("eracDemoMark")) : nullptr;
        return frame && mark && mark->isVisible() && content->isAncestorOf(keys())
               && !ZuvDialogSurface::topmost(ZuvWindowNavigator::of(keys()));
    }, 20000)) << "the window with its demo mark; keys on " << named(keys());
    QWidget* header = mark->parentWidget();
    QLabel* logo = header->findChild<QLabel*>(QStringLiteral("eracLogo"));
    auto* firm = header->findChild<ZuvElidedLabel*>(QStringLiteral("eracFirmLine"));
    QLabel* title = nullptr;
    for (QLabel* l : header->findChildren<QLabel*>())
        if (l->text() == u"eRačuni")
            title = l;
    ASSERT_TRUE(logo && firm && title);
    // Settled: the window drawn at the size the desktop gives it, twice alike.
    QRect last;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect now(header->mapTo(&m_host, QPoint()), header->size());
        const bool same = now == last && header->isVisible() && title->isVisible();
        last = now;
        return same;
    }, 10000));
    test::saveScreenshot(&m_host, QStringLiteral("walk_desktop_erac_header_1366"));
    const QRect window(frame->mapTo(&m_host, QPoint()), frame->size());
    EXPECT_TRUE(QRect(QPoint(), m_host.size()).contains(window)) << "the window lies on the screen";
    const auto onScreen = [&](const QWidget* w) { return QRect(w->mapTo(&m_host, QPoint()), w->size()); };
    const QRect bar = onScreen(frame->titleBar());
    EXPECT_TRUE(window.contains(onScreen(header))) << "the header lies within the window's frame";
    EXPECT_GE(onScreen(header).top(), bar.bottom()) << "the header starts under the title bar";
    for (QAbstractButton* control : frame->findChildren<QAbstractButton*>())
        if (control->isVisible() && !header->isAncestorOf(control))
            EXPECT_FALSE(onScreen(control).intersects(onScreen(header))) << control->objectName().toStdString();
    const QRect inside = header->contentsRect();
    struct Item
    {
        const QLabel* label;
        const char* name;
    };
    for (const Item& item : {Item{logo, "logo"}, Item{title, "title"}, Item{mark, "demo mark"}, Item{firm, "firm line"}}) {
        SCOPED_TRACE(item.name);
        EXPECT_TRUE(inside.contains(item.label->geometry())) << "within the header";
        EXPECT_TRUE(onScreen(item.label).intersected(window) == onScreen(item.label)) << "not clipped by the frame";
    }
    EXPECT_EQ(logo->size(), QSize(108, 48));
    for (const QLabel* text : {title, mark}) {
        EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text())) << text->text().toStdString() << " whole";
        EXPECT_GE(text->height(), text->fontMetrics().height()) << text->text().toStdString() << " not cut at the foot";
    }
    EXPECT_LT(logo->geometry().right(), title->geometry().left());
    EXPECT_LE(title->geometry().right(), mark->geometry().left());
    EXPECT_LE(mark->geometry().right(), firm->geometry().left());
    EXPECT_TRUE(firm->shownText().startsWith(QStringLiteral("Firma: "))) << firm->shownText().toStdString();
    if (firm->isCut())
        EXPECT_TRUE(firm->shownText().endsWith(QChar(0x2026))) << firm->shownText().toStdString();
    else
        EXPECT_EQ(firm->shownText(), firm->text());
    EXPECT_EQ(firm->text(), QStringLiteral("Firma: %1, PIB: %2, Godina: %3")
                                .arg(m_session.displayFirmName(), m_session.displayFirmPib(), m_session.posGod));
}

} // namespace
