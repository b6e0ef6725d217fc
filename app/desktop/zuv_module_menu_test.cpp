/*
 * Drives the menu bar of a program module inside a real window against a running test server, and
 * checks both what the operator sees and what the server keeps. A typical test logs an operator
 * in, creates the bar, runs its load, presses buttons, entries or keys, then polls the widget tree
 * until the result appears. One-shot faults set on the server replace a chosen answer with a
 * failure, a delay or a given set of rights, so a fault has to be set before the request it should
 * answer. Some state lives outside the bar: saved rows on the server, cached rights, global
 * variables and registered report pages. Tests that touch it restart, clear or replace it so that
 * later steps start from known values.
 */
#include "app/desktop/zuv_module_menu.h"

#include "app/server/zuv_global_variables.h"
#include "app/server/zuv_permission_cache.h"
#include "platform/app_error.h"
#include "app/desktop/zuv_module_settings.h"
#include "ui/desktop/zuv_navigation_registry.h"

#include "testing/zuv_server_process.h"
#include "testing/desktop_server_support.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_icon_outline.h"

#include <QFrame>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTabBar>
#include <QTest>
#include <QSet>
#include <QToolButton>
#include <QJsonDocument>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Fixture that supplies the server, the window that owns the widgets, and helpers for building
// bars, finding visible widgets and setting faults. Widgets made through menu() are children of
// the window, so the tests hold plain pointers and rarely delete anything themselves.
class ModuleMenuTest : public DesktopServerTest
{
protected:
    // Bars saved by one test must not show in the next: every test gets a fresh server.
    void SetUp() override
    {
        // The suite-level functions are called by hand here, teardown first, so the server is
        // replaced before the base SetUp runs. The base SetUp comes last, after the new server is
        // up. Without the restart, a bar saved by one test would make the default-row checks of
        // another fail.
        TearDownTestSuite();
        SetUpTestSuite();
        DesktopServerTest::SetUp();
    }
    // A fault waits on the server until a matching request uses it up. Clearing them here drops
    // the ones a test set but did not consume.
    void TearDown() override { call("POST", QUrl(server->url() + QStringLiteral("/__faults/clear"))); }

    ZuvDesktopSession login(const QString& oper) { return loginDesktopSession(*server, oper); }

    // The goods menu, loaded, whose code lists open as labels named "page:" and the list's name.
    ZuvModuleMenu* goodsMenuWithNamedPages()
    {
        // The page factory gives the label an object name built from the list's name, so the list
        // "grupe" opens as "page:grupe". Tests look that name up in the window to learn whether a
        // page opened, and a null result proves that none did.
        ZuvModuleMenuOptions options;
        options.dictionaryPage = [](const QString& name, const QString& title, QWidget* parent) {
            auto* page = new QLabel(title, parent);
            page->setObjectName(QStringLiteral("page:") + name);
            return page;
        };
        ZuvModuleMenu* goods = menu(QStringLiteral("rob"), QStringLiteral("00"), options);
        runTask(goods->load());
        settle();
        return goods;
    }

    // Presses the settings button with focus and Space, as a keyboard user would. The fatal
    // assertion ends only this helper, not the test that called it, so callers go on to wait for
    // the dialog themselves.
    void openSettingsFromTheBar(ZuvModuleMenu* bar)
    {
        auto* settings = bar->findChild<QPushButton*>(QStringLiteral("zuvModuleMenuSettings"));
        ASSERT_TRUE(settings);
        settings->setFocus();
        QTest::keyClick(settings, Qt::Key_Space);
    }
    QPushButton* shownButton(const char* text) const
    {
        // Visibility is part of the match because a hidden button can still be in the widget tree.
        // The text must be equal in full.
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            if (b->text() == QString::fromUtf8(text) && b->isVisible())
                return b;
        }
        // Null means "not shown yet", which lets callers use this as the condition of a wait as
        // well as a lookup.
        return nullptr;
    }
    // Counterpart of shownButton for labels: the text must match in full and the label must be
    // visible. Tests wait for true to see a message appear and for false to see it go away.
    bool shownLabel(const QString& text) const
    {
        for (QLabel* l : window->findChildren<QLabel*>()) {
            if (l->text() == text && l->isVisible())
                return true;
        }
        return false;
    }

    // Creates and shows a bar but does not load it, so a test can set a fault or provide hooks
    // before calling load(). Each call logs in again, so two bars made for one module behave like
    // two clients with separate sessions and separately loaded revisions.
    ZuvModuleMenu* menu(const QString& module, const QString& oper = QStringLiteral("00"), ZuvModuleMenuOptions options = {})
    {
        // The window is passed as the parent and so owns the bar.
        auto* m = new ZuvModuleMenu(login(oper), module, options, window.get());
        m->show();
        return m;
    }

    // The goods bar, loaded, whose code lists open a page: its shortcuts can be pressed and edited.
    ZuvModuleMenu* goodsBarWithPages()
    {
        // Here the factory ignores the list's name and returns an unnamed label. That is enough
        // for tests which need the code-list buttons enabled but do not check which page opens.
        ZuvModuleMenuOptions options;
        options.dictionaryPage = [](const QString&, const QString& title, QWidget* parent) { return new QLabel(title, parent); };
        ZuvModuleMenu* goods = menu(QStringLiteral("rob"), QStringLiteral("00"), options);
        runTask(goods->load());
        settle();
        return goods;
    }

    // Makes the server answer the next matching request with the given status, body and content
    // type, after an optional delay in milliseconds. A test that needs the same answer for two
    // loads has to set the fault twice.
    void fault(const QString& method, const QString& path, int status, const QByteArray& body, int delayMs = 0,
               const QByteArray& type = "application/json")
    {
        // The body travels as Base64, so it can hold text that is not valid JSON, such as the HTML
        // page in the load-failure cases. "times" is 1, so the request after the faulted one gets
        // the server's own answer again.
        call("POST", QUrl(server->url() + QStringLiteral("/__faults/set")),
             {{"method", method}, {"path", path}, {"status", status}, {"body_base64", QString::fromLatin1(body.toBase64())},
              {"content_type", QString::fromLatin1(type)}, {"delay_ms", delayMs}, {"times", 1}});
    }

};

// Flattens rows to "label|icon|tooltip", for example "Lager|goods|Lager lista", so a whole bar is
// compared in one expectation and a mismatch prints readably. The action is left out of the text.
QStringList labels(const QList<ZuvBarRow>& rows)
{
    QStringList out;
    for (const ZuvBarRow& row : rows)
        out.append(row.label + QLatin1Char('|') + row.icon + QLatin1Char('|') + row.tooltip);
    return out;
}

// With nothing saved on the fresh server, load() falls back to the module's default rows. Two
// modules are checked because their defaults differ, and the order of the rows is part of the
// expectation.
TEST_F(ModuleMenuTest, BarWithoutRowsGivesTheDefaultButtonsOfTheModule)
{
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    runTask(goods->load());
    // An empty message is how the bar reports a successful load; failures put their text there.
    EXPECT_EQ(goods->message(), QString());
    EXPECT_EQ(labels(goods->rows()), (QStringList{QStringLiteral("Lager|goods|Lager lista"),
                                                  QStringLiteral("Kartica|card|Kartica robe / materijala"),
                                                  QStringLiteral("Roba|goods|Roba / materijal"),
                                                  QStringLiteral("Partneri|people|Poslovni partneri")}));
    ZuvModuleMenu* finance = menu(QStringLiteral("fin"));
    runTask(finance->load());
    EXPECT_EQ(labels(finance->rows()), (QStringList{QStringLiteral("Bilans|account|Bruto bilans"),
                                                    QStringLiteral("PP kart|people|Analitika na jednom kontu"),
                                                    QStringLiteral("Anal.kar|card|Analitičke kartice"),
                                                    QStringLiteral("Konta|account|Kontni plan")}));
    EXPECT_FALSE(finance->loading());
}

// "Podešavanja" of a module's bar opens the combined settings (it did nothing in Robno and
// Finansijsko, whose bars have no settings of their own), and Esc closes them again.
TEST_F(ModuleMenuTest, TheSettingsButtonOpensTheCombinedSettings)
{
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    runTask(goods->load());
    auto* settings = goods->findChild<QPushButton*>(QStringLiteral("zuvModuleMenuSettings"));
    ASSERT_TRUE(settings);
    settings->setFocus();
    QTest::keyClick(settings, Qt::Key_Space);
    QTabBar* tabs = nullptr;
    // The settings open some time after the key press, so the tab bar is looked up again in each
    // poll. The pointer is assigned inside the condition and used after it, which is valid because
    // the wait succeeds only with a visible tab bar.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        tabs = window->findChild<QTabBar*>(QStringLiteral("zuvUnifiedSettingsTabs"));
        return tabs && tabs->isVisible();
    }, 15000));
    EXPECT_GT(tabs->count(), 1);
    settle();
    press(Qt::Key_Escape);
    // Closing may delete the dialog or just hide it. Both count as closed, so the condition
    // accepts a missing tab bar as well as an invisible one.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* open = window->findChild<QTabBar*>(QStringLiteral("zuvUnifiedSettingsTabs"));
        return !open || !open->isVisible();
    }, 15000));
}

// The supervisor's two buttons of the combined settings work from a module's bar too: the bar
// takes the hooks of the place it lies in (before, it opened the settings without any, and both
// buttons did nothing).
TEST_F(ModuleMenuTest, SupervisorButtonsOfSettingsOpenedFromTheBarReachTheShell)
{
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    runTask(goods->load());
    QStringList opened;
    // The hooks record their calls in a list instead of opening windows, so the final comparison
    // shows which button reached which hook and in what order. The list is captured by reference
    // and has to outlive the hooks' use.
    ZuvUnifiedSettingsHooks hooks;
    hooks.firmSettings = [&](QWidget*) { opened.append(QStringLiteral("firm")); };
    hooks.iniEditor = [&](QWidget*) { opened.append(QStringLiteral("ini")); };
    (new ZuvServices(window.get()))->provide(hooks);
    // The settings are opened after the hooks are provided on the window. The bar itself was
    // already created and loaded by then, so this also covers hooks that arrive later than the
    // bar.
    openSettingsFromTheBar(goods);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton("Podešavanja firme") && shownButton("Podesi ZUV.INI"); }, 15000));
    // The button is looked up again for each text. The second lookup relies on the settings still
    // being open after the first press, since these hooks open nothing on top of them.
    for (const char* text : {"Podešavanja firme", "Podesi ZUV.INI"}) {
        QPushButton* b = shownButton(text);
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    }
    EXPECT_EQ(opened, (QStringList{QStringLiteral("firm"), QStringLiteral("ini")}));
    settle();
    press(Qt::Key_Escape);
}

// A bar in a place that was given no hooks: each supervisor's button says what is missing.
TEST_F(ModuleMenuTest, SupervisorButtonsWithoutTheirHooksSayWhatIsMissing)
{
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    runTask(goods->load());
    openSettingsFromTheBar(goods);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton("Podešavanja firme") != nullptr; }, 15000));
    QPushButton* firm = shownButton("Podešavanja firme");
    firm->setFocus();
    QTest::keyClick(firm, Qt::Key_Space);
    // The expected text is taken from the exception type itself rather than written out, so the
    // test checks that this message reaches the screen without fixing its wording.
    const QString missing = ZuvMissingService(QStringLiteral("Podešavanja firme")).message();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownLabel(missing); }, 15000));
    ASSERT_TRUE(shownButton("U redu"));
    QPushButton* ok = shownButton("U redu");
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    // The message dialog has to be gone before Escape is sent below, so that the key goes to the
    // settings and not to the message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shownLabel(missing); }, 15000));
    settle();
    press(Qt::Key_Escape);
}

// Two bars load the same revision, then the first one saves. That moves the server's revision on,
// so the second bar now holds an old one and its save is refused. This is how two operators
// editing the same bar are kept from overwriting each other.
TEST_F(ModuleMenuTest, SavedRowsComeBackAndAStaleRevisionIsRefused)
{
    ZuvModuleMenu* first = menu(QStringLiteral("rob"));
    ZuvModuleMenu* second = menu(QStringLiteral("rob"));
    runTask(first->load());
    runTask(second->load());
    const QList<ZuvBarRow> rows{{QStringLiteral("sif.roba"), QStringLiteral("Artikli"), QStringLiteral("goods"), QStringLiteral("Šifarnik robe")}};
    auto saving = first->saveRows(rows);
    // Waits for either outcome. A refused save shows a dialog and finishes after it is dismissed,
    // as the second half of this test does, so waiting for the task alone would run into the
    // time-out and hide the reason. The notice checked next carries that reason.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saving.isReady() || !first->lastNotice().isEmpty(); }, 15000));
    ASSERT_EQ(first->lastNotice(), QString());
    EXPECT_EQ(first->rows(), rows);
    // A third bar reads the rows back from the server, which shows that they were stored and not
    // just kept in the first widget. Its revision must equal the one the first bar took over from
    // its save.
    ZuvModuleMenu* again = menu(QStringLiteral("rob"));
    runTask(again->load());
    EXPECT_EQ(again->rows(), rows);
    EXPECT_EQ(again->revision(), first->revision());

    // The empty list would clear the bar if it were accepted. The refusal is caused by the old
    // revision, and the last check shows that the second bar still holds its default rows.
    auto refused = second->saveRows({});
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->lastNotice().isEmpty(); }, 15000));
    settle();
    EXPECT_EQ(second->lastNotice(), QStringLiteral("Traka nije sačuvana: Traka je u međuvremenu izmenjena. Osvežite traku."));
    // Return dismisses the notice. The save's task is waited for after that, because it does not
    // end while the notice is open.
    press(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.isReady(); }, 15000));
    EXPECT_EQ(second->rows(), second->defaultRows()) << "a refused save keeps the bar as it was";
}

// The defaults are Bilans, PP kart, Anal.kar, Konta. Moving row 0 by one gives PP kart, Bilans,
// Anal.kar, Konta, and removing row 3 then drops Konta. A new bar must load partner, bilans,
// analitika in that order.
TEST_F(ModuleMenuTest, ButtonsMoveAndLeaveTheBarOnTheServer)
{
    ZuvModuleMenu* finance = menu(QStringLiteral("fin"));
    runTask(finance->load());
    ASSERT_EQ(finance->rows().size(), 4);
    auto moved = finance->moveRow(0, 1);
    // The move has to finish before the removal starts, because the removal addresses a row by its
    // index and builds on the rows and the revision that the move leaves behind.
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved.isReady(); }, 15000));
    auto removed = finance->removeRow(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.isReady(); }, 15000));
    ZuvModuleMenu* again = menu(QStringLiteral("fin"));
    runTask(again->load());
    QStringList actions;
    for (const ZuvBarRow& row : again->rows())
        actions.append(row.action);
    EXPECT_EQ(actions, (QStringList{"fin.partner", "fin.bilans", "fin.analitika"}));
}

TEST_F(ModuleMenuTest, ServerRefusesBarWritesTheRightsDoNotAllow)
{
    // Operator 01 has the goods letter only.
    ZuvModuleMenu* finance = menu(QStringLiteral("fin"), QStringLiteral("01"));
    runTask(finance->load());
    EXPECT_EQ(finance->message(), QStringLiteral("Traka nije učitana: Nemate pravo na finansijsko poslovanje."));
    // The bar still sends the save although its load was refused, so this reaches the server's own
    // check of the right. The same reason appears in both texts, with a different opening for
    // loading and for saving.
    auto saved = finance->saveRows({{QStringLiteral("fin.bilans"), QStringLiteral("B"), QStringLiteral("account"), QString()}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finance->lastNotice().isEmpty(); }, 15000));
    settle();
    EXPECT_EQ(finance->lastNotice(), QStringLiteral("Traka nije sačuvana: Nemate pravo na finansijsko poslovanje."));
    press(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return saved.isReady(); }, 15000));

    const ZuvDesktopSession session = login(QStringLiteral("00"));
    QUrl url(server->url() + QStringLiteral("/rob/ui/bar?firm_id=00123&pos_god=2026&module=rob"));
    // Posts straight to the server, past the widget, with a label of 30 characters. The shortcut
    // dialog's field stops at 24, so this length cannot be typed there and the server's own limit
    // has to be tested directly. It answers 400 with a text for the operator.
    const Answer tooLong = call("POST", url, {{"revision", "0"}, {"rows", QJsonArray{QJsonObject{{"action", "x"}, {"label", QString(30, u'a')}}}}},
                                session.token);
    EXPECT_EQ(tooLong.status, 400);
    EXPECT_EQ(tooLong.body.value("detail").toString(), QStringLiteral("Predugačak tekst na traci."));
}

TEST_F(ModuleMenuTest, LoadFailuresShowTheirTextWithoutARuntimePrefix)
{
    // One failing answer and the message the bar must build from it. The path selects which of the
    // requests made by a load fails: the bar itself or the code-list rights.
    struct Case
    {
        QString path;
        int status;
        QByteArray body;
        QByteArray type;
        QString message;
    };
    // The cases show where the text comes from. A JSON "detail" is shown as it is; a body that is
    // not JSON gives "HTTP 500"; a leading "Exception: " is cut off; and a refused rights request
    // shows the bar's own sentence in place of the server's "x".
    const Case cases[] = {
        {QStringLiteral("/rob/ui/bar"), 500, R"({"ok":false,"detail":"Baza nije dostupna."})", "application/json",
         QStringLiteral("Traka nije učitana: Baza nije dostupna.")},
        {QStringLiteral("/rob/ui/bar"), 500, "<html>oops</html>", "text/html", QStringLiteral("Traka nije učitana: HTTP 500")},
        {QStringLiteral("/rob/ui/bar"), 500, R"({"detail":"Exception: Veza je prekinuta."})", "application/json",
         QStringLiteral("Traka nije učitana: Veza je prekinuta.")},
        {QStringLiteral("/sifarnici/permissions"), 403, R"({"detail":"x"})", "application/json",
         QStringLiteral("Traka nije učitana: Prava šifarnika nisu učitana.")},
    };
    // A good load comes first so that there is a bar to keep. Without it the check on unchanged
    // rows would compare two empty lists.
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    runTask(goods->load());
    const QList<ZuvBarRow> before = goods->rows();
    for (const Case& c : cases) {
        // The fault covers one request, so the load right below uses it up and the next case
        // starts clean.
        fault(QStringLiteral("GET"), c.path, c.status, c.body, 0, c.type);
        runTask(goods->load());
        EXPECT_EQ(goods->message(), c.message);
        EXPECT_EQ(goods->rows(), before) << "a failed load keeps the previous bar";
    }
}

TEST_F(ModuleMenuTest, LoadThatFinishesAfterANewerOneIsDropped)
{
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    // This answer is meant for the older load. The label "STALE" and the revision "99" do not
    // occur in the server's own data for this bar, so finding either one afterwards would show
    // that the outdated answer was applied.
    fault(QStringLiteral("GET"), QStringLiteral("/rob/ui/bar"), 200,
          R"({"ok":true,"revision":"99","rows":[{"action":"sif.roba","label":"STALE","icon":"goods","tooltip":""}]})");
    // The rights answer is held back for 600 ms, which keeps the older load unfinished after its
    // bar has arrived. Both faults work once, so after the older load has taken them the newer
    // load gets the server's prompt answers.
    fault(QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 200, R"({"ok":true,"can_open":true})", 600);
    int bars = 0;
    QObject::connect(goods, &ZuvModuleMenu::barReceived, [&] { ++bars; });
    auto older = goods->load();
    // Waiting for the first barReceived makes sure that the older load has already taken the
    // "STALE" answer. Starting the newer load earlier could hand that answer to the newer one and
    // turn the test round.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bars == 1; }, 15000));
    // The newer load starts while the older one still waits for its rights, and finishes first.
    runTask(goods->load());
    // The rows are examined after the older load has ended too, since its late finish is the
    // moment when it could overwrite the newer result. The loading flag must be down by then as
    // well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return older.isReady(); }, 15000));
    ASSERT_FALSE(goods->rows().isEmpty());
    EXPECT_NE(goods->rows().first().label, QStringLiteral("STALE")) << "the older load's bar is dropped";
    EXPECT_NE(goods->revision(), QStringLiteral("99"));
    EXPECT_FALSE(goods->loading());
}

TEST_F(ModuleMenuTest, RightsRequestHasATimeOut)
{
    ZuvModuleMenuOptions options;
    // The limit of 200 ms lies far below the 3000 ms delay set on the rights request, so the
    // time-out decides the outcome even on a slow machine.
    options.requestTimeoutMs = 200;
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"), QStringLiteral("00"), options);
    fault(QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 200, R"({"ok":true})", 3000);
    runTask(goods->load());
    EXPECT_EQ(goods->message(), QStringLiteral("Traka nije učitana: Server nije odgovorio na vreme."));
}

TEST_F(ModuleMenuTest, MenusFollowTheModuleAndTheRights)
{
    ZuvModuleMenuOptions options;
    options.showObjects = true;
    // Supplies the user's own code lists directly, so the result does not depend on the firm's INI
    // text. Their names get the prefix "sif.", which turns "sif_1" into the action "sif.sif_1".
    options.userDictionaries = [] {
        return QList<std::pair<QString, QString>>{{QStringLiteral("sif_1"), QStringLiteral("Vozila")}, {QStringLiteral("sif_3"), QStringLiteral("Projekti")}};
    };
    ZuvModuleMenu* finance = menu(QStringLiteral("fin"), QStringLiteral("00"), options);
    runTask(finance->load());
    QStringList ids;
    // The result is kept in a local variable because the loop below runs over a member of its
    // first entry. Looping straight over a temporary list could leave the range pointing at
    // destroyed data.
    const auto menus = finance->menus();
    for (const ZuvMenuAction& action : menus.first().second)
        ids.append(action.action);
    // The order is checked along with the content: objects first, then the user's own lists in the
    // order given, then the fixed lists of the module.
    EXPECT_EQ(ids, (QStringList{"sif.objekti", "sif.sif_1", "sif.sif_3", "sif.partneri", "sif.magacini", "sif.konta",
                                "sif.subanalitika", "sif.standardna", "sif.kurs", "sif.kamata", "sif.racuni", "sif.aop"}));
    EXPECT_TRUE(finance->actions().contains(QStringLiteral("tools.switches")));
    EXPECT_TRUE(finance->actions().contains(QStringLiteral("fin.pkurs")));
    EXPECT_FALSE(finance->actions().contains(QStringLiteral("fin.partner_reports")));
    // openShortcut() returns whether the key led to something. With the actions switched off it
    // must return false, which leaves the key free for other uses.
    EXPECT_TRUE(finance->openShortcut(Qt::Key_I));
    finance->setEnabledActions(false);
    EXPECT_FALSE(finance->openShortcut(Qt::Key_S));
}

// Talks to the settings endpoint directly. A write sends the new values together with the values
// the client saw before, and the server accepts it only if those still match what it holds. That
// protects one supervisor's change from being undone by another who loaded earlier.
TEST_F(ModuleMenuTest, SettingsOfTheFirmAreWrittenOnlyBySupervisorsWithCurrentValues)
{
    const ZuvDesktopSession supervisor = login(QStringLiteral("00"));
    const ZuvDesktopSession clerk = login(QStringLiteral("01"));
    const QUrl url(server->url() + QStringLiteral("/rob/ui/settings?firm_id=00123&pos_god=2026&group=switches"));
    const Answer loaded = call("GET", url, {}, supervisor.token);
    ASSERT_EQ(loaded.status, 200);
    EXPECT_FALSE(loaded.body.value("readonly").toBool());
    QString ro;
    // The group in the address limits what is returned: all keys must carry the prefix of this
    // group. The loop also picks out the one value that the writes below change.
    for (const QJsonValue& field : loaded.body.value("fields").toArray()) {
        EXPECT_TRUE(field.toObject().value("key").toString().startsWith(QStringLiteral("GSW_")));
        if (field.toObject().value("key").toString() == QLatin1String("GSW_NUM_RO"))
            ro = field.toObject().value("value").toString();
    }
    EXPECT_EQ(ro, QStringLiteral("F"));
    EXPECT_EQ(call("POST", url, {{"values", QJsonObject{{"GSW_NUM_RO", "T"}}}, {"before", QJsonObject{{"GSW_NUM_RO", "F"}}}},
                   supervisor.token).status, 200);
    // The write above changed the value from F to T. This one still claims F as the previous
    // value, so it is out of date and gets 409 instead of being applied.
    const Answer stale = call("POST", url, {{"values", QJsonObject{{"GSW_NUM_RO", "F"}}}, {"before", QJsonObject{{"GSW_NUM_RO", "F"}}}},
                              supervisor.token);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body.value("detail").toString(), QStringLiteral("Podešavanja su u međuvremenu izmenjena. Učitajte ih ponovo."));
    const Answer unknown = call("POST", url, {{"values", QJsonObject{{"GNAZIV", "x"}}}, {"before", QJsonObject{}}}, supervisor.token);
    EXPECT_EQ(unknown.status, 400) << "a field of another group is not written through this one";

    EXPECT_TRUE(call("GET", url, {}, clerk.token).body.value("readonly").toBool());
    // The previous value is given correctly as T, so the refusal comes from the missing right and
    // not from a conflict. The clerk can read the same settings, marked read-only.
    const Answer refused = call("POST", url, {{"values", QJsonObject{{"GSW_NUM_RO", "F"}}}, {"before", QJsonObject{{"GSW_NUM_RO", "T"}}}},
                                clerk.token);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body.value("detail").toString(), QStringLiteral("Izmena podešavanja zahteva pravo supervizora i upisa."));
}

namespace {

// Looks for a label with exactly this text anywhere below the root. Unlike shownLabel it does not
// ask whether the label is visible, so callers that care about that check the dialog itself.
bool showsText(QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

// Finds a dialog button by its caption. Null means the dialog offers no such action, which tests
// use to show that a new shortcut has nothing to remove. It is also null when the button found is
// not a QPushButton.
QPushButton* actionButton(ZuvConfirmDialog* dialog, const QString& text)
{
    for (QAbstractButton* button : dialog->actions()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

} // namespace

TEST_F(ModuleMenuTest, CtrlClickOnABarButtonEditsItsShortcutAndSavesTheBar)
{
    ZuvModuleMenu* goods = goodsBarWithPages();
    auto* roba = goods->findChild<QToolButton*>(QStringLiteral("bar:sif.roba"));
    ASSERT_NE(roba, nullptr);
    ASSERT_TRUE(roba->isEnabled());
    // With Ctrl held, the click edits the shortcut instead of opening the code list behind the
    // button. A button has to be enabled to receive the click, hence the check above.
    click(roba, Qt::ControlModifier);
    auto* dialog = window->findChild<ZuvConfirmDialog*>(QStringLiteral("zuvShortcutDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Izmeni prečicu")));
    auto* label = dialog->findChild<QLineEdit*>(QStringLiteral("zuvShortcutLabel"));
    auto* bubble = dialog->findChild<QLineEdit*>(QStringLiteral("zuvShortcutTooltip"));
    ASSERT_TRUE(label && bubble);
    EXPECT_EQ(label->text(), QStringLiteral("Roba"));
    EXPECT_EQ(bubble->text(), QStringLiteral("Roba / materijal"));
    EXPECT_EQ(label->maxLength(), 24);
    // Filled, each field still says what it holds: its name stands whole above it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->isVisible() && bubble->isVisible(); }, 5000));
    // The captions are found by a naming rule: the field's object name followed by "Caption".
    // Renaming a field without its caption would break this lookup.
    for (const auto& [field, name] : {std::pair{label, QStringLiteral("Naziv ispod ikone")},
                                      std::pair{bubble, QStringLiteral("Tekst balončića (prazno = bez balončića)")}}) {
        auto* caption = dialog->findChild<QLabel*>(field->objectName() + QStringLiteral("Caption"));
        ASSERT_NE(caption, nullptr) << name.toStdString();
        EXPECT_EQ(caption->text(), name);
        EXPECT_TRUE(caption->isVisible());
        // A caption narrower than its text would be cut, so its width is compared with the
        // measured width of the whole text. The next check places the caption's lower edge at or
        // above the field's upper edge.
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(name)) << name.toStdString();
        EXPECT_LT(caption->mapTo(dialog, QPoint(0, caption->height())).y(), field->mapTo(dialog, QPoint()).y() + 1);
    }
    ASSERT_NE(actionButton(dialog, QStringLiteral("Ukloni sa trake")), nullptr) << "an existing row can be removed";
    // The fourteen icon choices wrap inside the 440-px content at their own size, none squeezed.
    QWidget* iconRow = dialog->findChild<QWidget*>(QStringLiteral("zuvShortcutIcons"));
    ASSERT_NE(iconRow, nullptr);
    const QList<QToolButton*> choices = iconRow->findChildren<QToolButton*>();
    ASSERT_EQ(choices.size(), 14);
    // Collects the distinct vertical positions of the choices. Buttons in one line share a
    // position, so a set of two or more values means that the row has wrapped.
    QSet<int> lines;
    for (QToolButton* choice : choices) {
        EXPECT_GE(choice->width(), choice->sizeHint().width()) << choice->objectName().toStdString();
        EXPECT_LE(choice->geometry().right(), iconRow->width()) << choice->objectName().toStdString();
        lines.insert(choice->y());
    }
    EXPECT_GE(lines.size(), 2) << "the row wraps";

    // The label by keyboard, then an icon, then "Sačuvaj".
    label->setFocus();
    // Ctrl+A selects the old label so that typing replaces it. The typed text has blanks at both
    // ends on purpose: "  Stanje " must be saved as "Stanje".
    press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(label, QStringLiteral("  Stanje "));
    click(dialog->findChild<QToolButton*>(QStringLiteral("icon:chart")));
    test::saveScreenshot(window.get(), QStringLiteral("module_menu_shortcut_dialog"));
    QPushButton* save = actionButton(dialog, QStringLiteral("Sačuvaj"));
    ASSERT_NE(save, nullptr);
    save->setFocus();
    press(Qt::Key_Return);
    // Both conditions are needed. Right after the key press the save may not have started, so "not
    // saving" alone could be true too early. Row 2 is the Roba button, the third of the default
    // rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !goods->saving() && goods->rows().at(2).label == QStringLiteral("Stanje"); }, 15000));
    EXPECT_EQ(goods->rows().at(2), (ZuvBarRow{QStringLiteral("sif.roba"), QStringLiteral("Stanje"), QStringLiteral("chart"),
                                               QStringLiteral("Roba / materijal")}))
        << "label and bubble are trimmed";
    ZuvModuleMenu* again = menu(QStringLiteral("rob"));
    runTask(again->load());
    EXPECT_EQ(again->rows(), goods->rows()) << "the server kept the edited bar";
}

TEST_F(ModuleMenuTest, ShortcutDialogAddsANewRowAndCancelChangesNothing)
{
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    runTask(goods->load());
    const QList<ZuvBarRow> before = goods->rows();
    // The task stays open while the dialog is on screen, so it is kept in a variable and the
    // dialog is operated meanwhile. Running it to its end here would wait for an answer that
    // nobody gives.
    auto cancelled = goods->editShortcut(QStringLiteral("sif.grupe"));
    settle();
    auto* dialog = window->findChild<ZuvConfirmDialog*>(QStringLiteral("zuvShortcutDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Dodaj prečicu")));
    EXPECT_EQ(actionButton(dialog, QStringLiteral("Ukloni sa trake")), nullptr) << "nothing to remove for a new row";
    QPushButton* cancel = actionButton(dialog, QStringLiteral("Odustani"));
    ASSERT_NE(cancel, nullptr);
    cancel->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.isReady(); }, 15000));
    EXPECT_EQ(goods->rows(), before);

    // The same action is added again after the cancelled attempt. The dialog has to be looked up
    // anew, since the earlier pointer belongs to the dialog that was closed.
    auto added = goods->editShortcut(QStringLiteral("sif.grupe"));
    settle();
    dialog = window->findChild<ZuvConfirmDialog*>(QStringLiteral("zuvShortcutDialog"));
    ASSERT_NE(dialog, nullptr);
    QPushButton* save = actionButton(dialog, QStringLiteral("Sačuvaj"));
    ASSERT_NE(save, nullptr);
    save->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.isReady(); }, 15000));
    // The new row goes to the end and the existing rows stay, so four default rows become five.
    // Saving without typing keeps what the dialog filled in.
    ASSERT_EQ(goods->rows().size(), before.size() + 1);
    EXPECT_EQ(goods->rows().last(), (ZuvBarRow{QStringLiteral("sif.grupe"), QStringLiteral("Grupe"), QStringLiteral("groups"),
                                                QStringLiteral("Grupe robe / materijala")}))
        << "a new row starts from the action's own label, icon and bubble";
}

TEST_F(ModuleMenuTest, ContextMenuMovesTheRowOfTheButtonWhenACodeListRowIsHidden)
{
    // The rights set below switch off the goods list, so its button is hidden although its row
    // stays in the bar. Button positions and row positions then differ, and the context menu has
    // to act on the row of the pressed button.
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    fault(QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 200,
          R"({"ok":true,"can_open":true,"apl":"R","sif_prava":{"s_pp":{"active":true},"s_roba":{"active":false}}})");
    runTask(goods->load());
    settle();
    // Rows: Lager, Kartica, Roba (hidden), Partneri.
    auto* partneri = goods->findChild<QToolButton*>(QStringLiteral("bar:sif.partneri"));
    ASSERT_NE(partneri, nullptr);
    QStringList entries;
    // The popup is handled from a zero-delay timer queued before the menu is requested, because
    // the code after the request may not run until the popup has closed. If no popup is active,
    // the timer does nothing and the comparison of entries fails.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions()) {
            entries.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
            // Triggers the move while the entries are still being listed. Collecting goes on to
            // the last entry, so the comparison below sees the complete menu.
            if (action->text() == QStringLiteral("Pomeri ulevo"))
                action->trigger();
        }
        popup->close();
    });
    // Emits the signal that a right click would cause, with the middle of the button as the
    // position.
    emit partneri->customContextMenuRequested(partneri->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !goods->saving(); }, 15000));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Izmeni prečicu"), QStringLiteral("Pomeri ulevo"),
                                    QStringLiteral("Pomeri udesno (disabled)"), QStringLiteral("Ukloni sa trake")}))
        << "the last button cannot move right";
    // All four rows are still there, the hidden one included. Partneri moved from index 3 to 2 and
    // the hidden Roba from 2 to 3, so a move to the left steps over one row and not over one
    // visible button.
    ASSERT_EQ(goods->rows().size(), 4);
    EXPECT_EQ(goods->rows().at(2).action, QStringLiteral("sif.partneri")) << "the pressed button's own row moved";
    EXPECT_EQ(goods->rows().at(3).action, QStringLiteral("sif.roba"));
}

// The drop-down of a group shown without its own event loop, and an entry's place in it.
QMenu* openDropDown(ZuvModuleMenu* bar, const QString& group)
{
    // Returns null when the bar has no such group or the group has no menu. The popup() call
    // returns at once, so the test can go on to click entries while the menu stays open.
    QToolButton* button = bar->menuButton(group);
    if (!button || !button->menu())
        return nullptr;
    button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
    settle();
    return button->menu();
}

// Finds an entry by its action id, which is stored as the object name. The visible text is not
// suitable, because it may carry an addition such as "(u pripremi)".
QAction* entry(QMenu* menu, const QString& id)
{
    for (QAction* action : menu->actions()) {
        if (action->objectName() == id)
            return action;
    }
    return nullptr;
}

// Sends a press and a release to the middle of the entry. The fifth argument is the set of buttons
// held after the event: the left one during the press, none after the release. The modifiers go
// with both, as they would with a key held down throughout.
void clickEntry(QMenu* menu, QAction* action, Qt::KeyboardModifiers modifiers)
{
    const QPoint at = menu->actionGeometry(action).center();
    mouseTo(menu, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    mouseTo(menu, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    settle();
}

// Finds the shortcut dialog by name, or null when there is none. Tests that open it several times
// wait for null in between, otherwise the lookup could return the dialog that is just closing.
ZuvConfirmDialog* shortcutDialog(QWidget* window)
{
    return window->findChild<ZuvConfirmDialog*>(QStringLiteral("zuvShortcutDialog"));
}

TEST_F(ModuleMenuTest, CtrlClickOnADropDownEntryAddsOrEditsItsShortcut)
{
    ZuvModuleMenu* goods = goodsMenuWithNamedPages();
    // With Ctrl: the shortcut dialog, to add an entry that has no button yet.
    QMenu* codeLists = openDropDown(goods, QStringLiteral("Šifarnici"));
    ASSERT_NE(codeLists, nullptr);
    QAction* groups = entry(codeLists, QStringLiteral("sif.grupe"));
    ASSERT_NE(groups, nullptr);
    EXPECT_FALSE(groups->icon().isNull()) << "entries show their picture";
    // sif.grupe has no button among the default rows, so Ctrl+click offers to add one. The missing
    // page label below shows that the entry's usual action was held back.
    clickEntry(codeLists, groups, Qt::ControlModifier);
    ZuvConfirmDialog* dialog = shortcutDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Dodaj prečicu")));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("page:grupe")), nullptr) << "no page opened";
    actionButton(dialog, QStringLiteral("Odustani"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shortcutDialog(window.get()); }, 15000));

    // An entry that already has a button edits that button's row.
    codeLists = openDropDown(goods, QStringLiteral("Šifarnici"));
    // sif.roba is on the default bar, so the same gesture now edits the existing row. The title of
    // the dialog tells the two cases apart.
    clickEntry(codeLists, entry(codeLists, QStringLiteral("sif.roba")), Qt::ControlModifier);
    dialog = shortcutDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Izmeni prečicu")));
    actionButton(dialog, QStringLiteral("Odustani"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shortcutDialog(window.get()); }, 15000));

    // Without Ctrl the entry opens its page, even right after a Ctrl press on it.
    codeLists = openDropDown(goods, QStringLiteral("Šifarnici"));
    // The same entry that was clicked with Ctrl before is now clicked without it, which shows that
    // no memory of the earlier modifier is left behind.
    clickEntry(codeLists, entry(codeLists, QStringLiteral("sif.grupe")), Qt::NoModifier);
    EXPECT_EQ(shortcutDialog(window.get()), nullptr);
    // The page opens once the server has confirmed the operator's right.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChild<QLabel*>(QStringLiteral("page:grupe")) != nullptr; }, 15000));
}

TEST_F(ModuleMenuTest, CtrlEnterOnAFocusedEntryClosesTheMenuAndAddsTheShortcut)
{
    ZuvModuleMenuOptions options;
    options.dictionaryPage = [](const QString&, const QString& title, QWidget* parent) { return new QLabel(title, parent); };
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"), QStringLiteral("00"), options);
    runTask(goods->load());
    settle();
    QMenu* codeLists = openDropDown(goods, QStringLiteral("Šifarnici"));
    ASSERT_NE(codeLists, nullptr);
    ASSERT_NE(entry(codeLists, QStringLiteral("sif.tarife")), nullptr);
    ASSERT_TRUE(codeLists->isVisible());
    // The key event is sent to the menu as a whole, so the entry it applies to has to be made
    // active first, as the arrow keys or the mouse would do.
    codeLists->setActiveAction(entry(codeLists, QStringLiteral("sif.tarife")));
    ASSERT_EQ(codeLists->activeAction(), entry(codeLists, QStringLiteral("sif.tarife")));
    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(codeLists, &ctrlEnter);
    settle();
    EXPECT_FALSE(codeLists->isVisible());
    ZuvConfirmDialog* dialog = shortcutDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Dodaj prečicu")));
    QPushButton* save = actionButton(dialog, QStringLiteral("Sačuvaj"));
    save->setFocus();
    press(Qt::Key_Return);
    // Four default rows plus the new one make five. The saving flag is checked as well, so the
    // test reads the bar after the server's answer and not in the middle of the save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return goods->rows().size() == 5 && !goods->saving(); }, 15000));
    EXPECT_EQ(goods->rows().last(), (ZuvBarRow{QStringLiteral("sif.tarife"), QStringLiteral("Tarife"), QStringLiteral("account"),
                                                QStringLiteral("Tarifni brojevi")}));
    auto* button = goods->findChild<QToolButton*>(QStringLiteral("bar:sif.tarife"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull());

    // Enter on the menu bar's own button opens its drop-down.
    bool opened = false;
    // Queued before the key is sent, so it runs while the drop-down is open. It compares the open
    // popup with the menu of this group, then closes it so that the test can continue.
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = popup == goods->menuButton(QStringLiteral("Izveštaji"))->menu();
            popup->close();
        }
    });
    QToolButton* reports = goods->menuButton(QStringLiteral("Izveštaji"));
    // Ctrl is held here too. On an entry it asks for a shortcut, while on the bar's own button it
    // makes no difference and the drop-down opens.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(reports, &enter);
    settle();
    EXPECT_TRUE(opened);
}

// The bar as the module window shows it: the gear of "Podešavanja", the two drop-downs with a
// divider between them in at most 65 % of the row, and each shortcut its icon with the label
// under it in 11-point type, in a row 58 px high over a thin line.
TEST_F(ModuleMenuTest, TheBarShowsItsControlsAsDrawn)
{
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    runTask(goods->load());
    // The bar gets a fixed width and its own preferred height, since the expectations below
    // concern positions and sizes. 900 px is the wide case; a bar of 200 px follows at the end.
    goods->setGeometry(0, 0, 900, goods->sizeHint().height());
    settle();
    auto* row = goods->findChild<QWidget*>(QStringLiteral("zuvModuleMenuRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->height(), 58);
    auto* line = goods->findChild<QFrame*>(QStringLiteral("zuvModuleMenuDivider"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_GE(line->y(), row->geometry().bottom());

    auto* settings = goods->findChild<QPushButton*>(QStringLiteral("zuvModuleMenuSettings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->text().isEmpty());
    EXPECT_EQ(settings->toolTip(), QStringLiteral("Podešavanja"));
    EXPECT_FALSE(settings->icon().isNull());

    QToolButton* codeLists = goods->menuButton(QStringLiteral("Šifarnici"));
    QToolButton* reports = goods->menuButton(QStringLiteral("Izveštaji"));
    ASSERT_TRUE(codeLists && reports);
    // The gap from the right edge of the first button to the left edge of the second. Both points
    // are mapped to the bar, because coordinates taken from the buttons' own parents need not be
    // comparable.
    const int between = reports->mapTo(goods, QPoint()).x() - codeLists->mapTo(goods, QPoint(codeLists->width(), 0)).x();
    bool divided = false;
    // Looks for a visible vertical line whose left edge falls inside that gap. Lines elsewhere on
    // the bar do not count.
    for (QFrame* frame : goods->findChildren<QFrame*>()) {
        const int x = frame->mapTo(goods, QPoint()).x();
        if (frame->frameShape() == QFrame::VLine && frame->isVisible() && x >= codeLists->mapTo(goods, QPoint(codeLists->width(), 0)).x()
            && x < reports->mapTo(goods, QPoint()).x())
            divided = true;
    }
    EXPECT_TRUE(divided) << "a divider stands in the " << between << " px between the drop-downs";
    for (QToolButton* dropDown : {codeLists, reports}) {
        // The whole title, its arrow after it; the entries read left to right.
        EXPECT_GE(dropDown->width(), dropDown->fontMetrics().horizontalAdvance(dropDown->text()) + dropDown->iconSize().width())
            << dropDown->text().toStdString();
        EXPECT_FALSE(dropDown->icon().isNull());
        EXPECT_EQ(dropDown->menu()->layoutDirection(), Qt::LeftToRight);
    }

    const QList<ZuvBarRow> rows = goods->rows();
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < rows.size(); ++i) {
        QToolButton* button = goods->barButton(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << rows[i].label.toStdString();
        EXPECT_EQ(button->iconSize(), QSize(22, 22));
        // The size follows the bar's own font: a 14-point font gives 11 points on the shortcuts. A
        // different base size scales in the same ratio, and the small tolerance allows for
        // rounding.
        EXPECT_NEAR(button->font().pointSizeF(), goods->font().pointSizeF() * 11 / 14, 0.01);
        EXPECT_LT(button->font().pointSizeF(), goods->font().pointSizeF());
        EXPECT_EQ(button->text(), rows[i].label);
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(rows[i].label)) << rows[i].label.toStdString();
        // QRect's bottom() is the last row of pixels inside the rectangle, one less than top plus
        // height. The added 1 makes it comparable with the button's lower edge.
        EXPECT_LE(button->mapTo(goods, QPoint(0, button->height())).y(), row->geometry().bottom() + 1);
    }
    test::saveScreenshot(goods, QStringLiteral("module_menu_bar_900"));

    // Narrow, the drop-downs keep to 65 % of the row and scroll; the shortcuts have the rest.
    goods->setGeometry(0, 0, 200, goods->sizeHint().height());
    settle();
    auto* menus = goods->findChild<QScrollArea*>(QStringLiteral("zuvModuleMenuMenus"));
    ASSERT_NE(menus, nullptr);
    // In a row 200 px wide the limit is 130 px. The drop-downs keep their own width inside the
    // scroll area, so they scroll instead of shrinking.
    EXPECT_LE(menus->width(), int(row->width() * 0.65));
    EXPECT_TRUE(menus->widget()->isAncestorOf(codeLists));
    // Scrolling, the shortcuts still show their whole labels above the scroll bar.
    auto* shortcuts = goods->findChild<QScrollArea*>(QStringLiteral("zuvModuleMenuShortcuts"));
    ASSERT_NE(shortcuts, nullptr);
    ASSERT_TRUE(shortcuts->horizontalScrollBar()->isVisible());
    QToolButton* first = goods->barButton(0);
    // Measured in the coordinates of the viewport, which excludes the scroll bar. A button whose
    // lower edge lies beyond the viewport's height would have its label covered.
    EXPECT_LE(first->mapTo(shortcuts->viewport(), QPoint(0, first->height())).y(), shortcuts->viewport()->height())
        << first->height() << " in " << shortcuts->viewport()->height();
    test::saveScreenshot(goods, QStringLiteral("module_menu_bar_200"));
}

// In an inner window, where it has no settings button, the bar shows its drop-downs and shortcuts
// once loaded, also when it was made before it stood in the window.
TEST_F(ModuleMenuTest, InAnInnerWindowTheBarShowsItsDropDownsAndShortcuts)
{
    auto* provider = new QWidget(window.get());
    // Marks the widget as an inner window. The scope is attached before the bar is put into the
    // layout, so the bar finds it when it gets its place.
    new ZuvWorkspaceScope(provider);
    auto* column = new QVBoxLayout(provider);
    provider->setGeometry(0, 0, 900, 200);
    provider->show();
    // Created without a parent on purpose. Adding it to the layout below gives it one, which
    // covers a bar that learns where it stands after its construction.
    auto* goods = new ZuvModuleMenu(login(QStringLiteral("00")), QStringLiteral("rob"), {});
    column->addWidget(goods);
    // The stretch takes the spare height of the 200 px column, so the bar keeps its own height at
    // the top.
    column->addStretch(1);
    runTask(goods->load());
    settle();
    EXPECT_EQ(goods->findChild<QPushButton*>(QStringLiteral("zuvModuleMenuSettings")), nullptr);
    QToolButton* codeLists = goods->menuButton(QStringLiteral("Šifarnici"));
    ASSERT_NE(codeLists, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return codeLists->isVisible() && codeLists->width() > 0; }, 5000))
        << codeLists->width() << " in " << goods->width();
    ASSERT_NE(goods->barButton(0), nullptr);
    EXPECT_TRUE(goods->barButton(0)->isVisible());
    test::saveScreenshot(provider, QStringLiteral("module_menu_bar_inner_window"));
}

// Each icon key shows the picture its name promises.
TEST_F(ModuleMenuTest, IconKeysShowTheirPictures)
{
    // The expected picture for each key. Most come from the outlined set, while the chart, the
    // sliders and the star are given directly.
    const QList<std::pair<const char*, ZuvIcon>> cases = {
        {"warehouse", zuvOutlined(ZuvIcon::Warehouse)}, {"people", zuvOutlined(ZuvIcon::People)},     {"goods", zuvOutlined(ZuvIcon::Box)},
        {"account", zuvOutlined(ZuvIcon::Bank)},        {"card", zuvOutlined(ZuvIcon::ReceiptLong)},  {"chart", ZuvIcon::Chart},
        {"money", zuvOutlined(ZuvIcon::Wallet)},        {"groups", zuvOutlined(ZuvIcon::Groups)},     {"settings", zuvOutlined(ZuvIcon::Settings)},
        {"fields", ZuvIcon::Tune},                {"header", zuvOutlined(ZuvIcon::ViewAgenda)}, {"switch", zuvOutlined(ZuvIcon::ToggleOn)},
        {"report", zuvOutlined(ZuvIcon::Description)},  {"star", ZuvIcon::StarBorder},
    };
    // Compares the counts so that a key added to the bar without a picture listed here is noticed.
    // The comparison below would otherwise pass over it.
    ASSERT_EQ(ZuvModuleMenu::iconKeys().size(), cases.size());
    for (const auto& [key, glyph] : cases)
        EXPECT_EQ(zuvMenuIcon(QString::fromLatin1(key), false).pixmap(22, 22).toImage(), zuvIcon(glyph).pixmap(22, 22).toImage()) << key;
}

// The keys drawn outlined show a line round their picture, not the filled picture: at the bar's
// size each whose picture has a wide inside leaves well under the ink of its filled form, and the
// chart and the sliders stay filled. The shortcut dialog's choices show them so.
TEST_F(ModuleMenuTest, OutlinedIconKeysShowTheirPictureAsALine)
{
    // Counts the pixels that are more than half opaque in the icon drawn at 22 px. An outline
    // leaves its inside empty and so scores lower than the filled form of the same picture.
    const auto inkAt22 = [](const QIcon& icon) {
        const QImage image = icon.pixmap(22, 22).toImage();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
        return ink;
    };
    // Holds the filled form to compare each key with. The star is measured against the full star,
    // not the bordered one that the key shows. Keys left out here are not measured against their
    // filled forms.
    const QList<std::pair<const char*, ZuvIcon>> filled = {
        {"warehouse", ZuvIcon::Warehouse}, {"people", ZuvIcon::People},     {"goods", ZuvIcon::Box},
        {"money", ZuvIcon::Wallet},        {"settings", ZuvIcon::Settings}, {"header", ZuvIcon::ViewAgenda},
        {"switch", ZuvIcon::ToggleOn},     {"report", ZuvIcon::Description}, {"star", ZuvIcon::Star},
    };
    for (const auto& [key, glyph] : filled) {
        const int line = inkAt22(zuvMenuIcon(QString::fromLatin1(key), false));
        const int whole = inkAt22(zuvIcon(glyph));
        EXPECT_GT(line, 0) << key;
        // The outline must stay below nine tenths of the filled count. With 200 filled pixels the
        // limit is 180, so 179 passes and 180 does not. The check for more than zero rules out an
        // empty picture, which would meet the limit as well.
        EXPECT_LT(line, whole * 9 / 10) << key << ": " << line << " of the filled form's " << whole;
    }
    EXPECT_EQ(inkAt22(zuvMenuIcon(QStringLiteral("chart"), false)), inkAt22(zuvIcon(ZuvIcon::Chart)));
    EXPECT_EQ(inkAt22(zuvMenuIcon(QStringLiteral("fields"), false)), inkAt22(zuvIcon(ZuvIcon::Tune)));

    ZuvModuleMenu* goods = goodsBarWithPages();
    auto* roba = goods->findChild<QToolButton*>(QStringLiteral("bar:sif.roba"));
    ASSERT_NE(roba, nullptr);
    click(roba, Qt::ControlModifier);
    auto* dialog = window->findChild<ZuvConfirmDialog*>(QStringLiteral("zuvShortcutDialog"));
    ASSERT_NE(dialog, nullptr);
    settle();
    for (const auto& [key, glyph] : filled) {
        auto* choice = dialog->findChild<QToolButton*>(QStringLiteral("icon:") + QString::fromLatin1(key));
        ASSERT_NE(choice, nullptr) << key;
        EXPECT_LT(inkAt22(choice->icon()), inkAt22(zuvIcon(glyph)) * 9 / 10) << key;
    }
    test::saveScreenshot(window.get(), QStringLiteral("module_menu_outlined_icons"));
    press(Qt::Key_Escape);
}

TEST_F(ModuleMenuTest, IconKeysWithoutAPictureShowTheStarOnTheBarAndNothingInMenus)
{
    for (const QString& key : ZuvModuleMenu::iconKeys())
        EXPECT_FALSE(zuvMenuIcon(key, false).pixmap(22, 22).isNull()) << key.toStdString();
    // The second argument asks for a replacement picture. Without it an unknown key gives an empty
    // icon, as menus want; with it the same key gives the star. A known key keeps its own picture
    // either way.
    EXPECT_TRUE(zuvMenuIcon(QStringLiteral("rocket"), false).isNull());
    const QImage star = zuvMenuIcon(QStringLiteral("star"), true).pixmap(22, 22).toImage();
    EXPECT_EQ(zuvMenuIcon(QStringLiteral("rocket"), true).pixmap(22, 22).toImage(), star);
    EXPECT_NE(zuvMenuIcon(QStringLiteral("goods"), true).pixmap(22, 22).toImage(), star);
}

TEST_F(ModuleMenuTest, VatEntryFollowsTheFirmsVatStatus)
{
    ZuvModuleMenuOptions options;
    int pages = 0;
    // Counts how often the page is built. The count tells whether activating the entry did
    // anything, also for the case where it must do nothing.
    options.pdvPage = [&pages](const ZuvDesktopSession&, QWidget* parent) {
        ++pages;
        return new QLabel(QStringLiteral("PDV"), parent);
    };
    ZuvModuleMenu* finance = menu(QStringLiteral("fin"), QStringLiteral("00"), options);
    runTask(finance->load());
    // Replaces the bar with the single VAT button. Its tooltip is left empty so that the bubble
    // has to come from the action itself.
    auto saving = finance->saveRows({{QStringLiteral("fin.pdv"), QStringLiteral("PDV"), QStringLiteral("report"), QString()}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return saving.isReady(); }, 15000));
    struct Case
    {
        QVariant status; // invalid: the key is absent
        bool enabled;
        const char* tip;
    };
    // The status is trimmed before it is read, so " 0 " counts as 0 and disables the entry. 1 and
    // 3 name the monthly and the quarterly payer. Other values, text or a missing key leave the
    // entry enabled with a note that the status will be checked on opening.
    const Case cases[] = {
        {QStringLiteral(" 0 "), false, "Nije učesnik PDV-a"},
        {QStringLiteral("1"), true, "Mesečni obveznik"},
        {QStringLiteral("3"), true, "Kvartalni obveznik"},
        {QStringLiteral("2"), true, "PDV status će biti proveren pri otvaranju"},
        {QStringLiteral("da"), true, "PDV status će biti proveren pri otvaranju"},
        {QVariant(), true, "PDV status će biti proveren pri otvaranju"},
    };
    for (const Case& c : cases) {
        QVariantMap globals{{QStringLiteral("ID"), QStringLiteral("*")}};
        // The key is inserted only for a valid value, so the last case tests a missing key and not
        // an empty one.
        if (c.status.isValid())
            globals.insert(QStringLiteral("GZ_BR_PPP"), c.status);
        ZuvGlobalVariables::replace(zuvGlobalVariablesKey(finance->session()), globals);
        // The menu follows the change of the global settings as it is told, within the same call.
        {
            // The newest button (the ones it replaces go after the current event).
            const QList<QToolButton*> buttons = finance->findChildren<QToolButton*>(QStringLiteral("bar:fin.pdv"));
            EXPECT_TRUE(!buttons.isEmpty() && buttons.last()->toolTip().endsWith(QString::fromUtf8(c.tip))) << c.tip;
        }
        // Replaced buttons may linger until they are deleted, and a plain lookup can return one of
        // those. Waiting until the lookup gives the new bubble makes the checks below work on the
        // current button.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* button = finance->findChild<QToolButton*>(QStringLiteral("bar:fin.pdv"));
                return button && button->toolTip().endsWith(QString::fromUtf8(c.tip));
            },15000))
            << c.tip;
        auto* button = finance->findChild<QToolButton*>(QStringLiteral("bar:fin.pdv"));
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.tip;
        EXPECT_EQ(button->toolTip(), QStringLiteral("Obračun PDV-a\n") + QString::fromUtf8(c.tip)) << "the action's bubble for an empty one";
        QMenu* reports = finance->menuButton(QStringLiteral("Izveštaji"))->menu();
        QAction* pdv = entry(reports, QStringLiteral("fin.pdv"));
        ASSERT_NE(pdv, nullptr);
        EXPECT_EQ(pdv->isEnabled(), c.enabled) << c.tip;
        EXPECT_TRUE(pdv->toolTip().endsWith(QString::fromUtf8(c.tip)));
        // Counting relative to the value before the call keeps the cases independent. An enabled
        // entry adds one page; a disabled one adds none, even when it is activated from code and
        // not by a click.
        const int before = pages;
        runTask(finance->activate(QStringLiteral("fin.pdv")));
        EXPECT_EQ(pages, before + (c.enabled ? 1 : 0)) << c.tip;
        // Closes whatever the activation opened before the next case starts. The events are
        // processed after each close, so that the next lookup sees the surface gone and the loop
        // can end.
        while (ZuvDialogSurface* open = ZuvDialogSurface::topmost(window.get())) {
            open->finish();
            settle();
        }
    }
    // The global variables are shared by the whole process, not held by the bar, so they are
    // emptied for the tests that follow.
    ZuvGlobalVariables::clear();
}

TEST_F(ModuleMenuTest, NewIniLabelsReloadTheUserCodeLists)
{
    int counter = 0;
    QList<std::pair<QString, QString>> labels{{QStringLiteral("sif_1"), QStringLiteral("Vozila")}};
    ZuvModuleMenuOptions options;
    // Both callbacks read local variables by reference, so the test can change the answers after
    // the bar has loaded.
    options.userDictionaries = [&labels] { return labels; };
    options.iniChangeCounter = [&counter] { return counter; };
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"), QStringLiteral("00"), options);
    runTask(goods->load());
    settle();
    EXPECT_NE(entry(goods->menuButton(QStringLiteral("Šifarnici"))->menu(), QStringLiteral("sif.sif_1")), nullptr);
    // The labels change before the counter does, so a reload caused by the new count already finds
    // the new list.
    labels = {{QStringLiteral("sif_1"), QStringLiteral("Vozila")}, {QStringLiteral("sif_3"), QStringLiteral("Alati")}};
    ++counter;
    // The test does not call load() here: the bar has to notice the changed counter by itself. The
    // condition also waits for loading to end, so that the entry is read from the finished menu.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !goods->loading() && entry(goods->menuButton(QStringLiteral("Šifarnici"))->menu(), QStringLiteral("sif.sif_3")); },15000));
    EXPECT_EQ(entry(goods->menuButton(QStringLiteral("Šifarnici"))->menu(), QStringLiteral("sif.sif_3"))->text(),
              QStringLiteral("Alati (u pripremi)")) << "no code-list screen in this test";
}

TEST_F(ModuleMenuTest, UserCodeListsAreNamedInTheFirmsIni)
{
    // The text mixes the forms the reader has to accept: CRLF and LF line ends, leading blanks,
    // lower-case keys, and values in double or single quotes. ROBNO_SIF_1 is empty and ROBNO_SIF_3
    // is commented out, so neither gives a code list. The goods module is left with list 2,
    // "Vozila", and finance with list 1, "Projekti".
    const QByteArray ini = QJsonDocument(QJsonObject{{"ok", true},
                                                     {"text", "[ROBNO]\r\n  robno_sif_2 = \"Vozila\"\r\nROBNO_SIF_1=\n"
                                                              "; ROBNO_SIF_3=Alati\n[GLK]\nGLK_NALOG_SIF_1='Projekti'\n"}})
                               .toJson(QJsonDocument::Compact);
    // Returns the action ids of the first menu group, the code lists, in the order in which they
    // are shown.
    const auto codeListIds = [](ZuvModuleMenu* m) {
        QStringList ids;
        const auto menus = m->menus();
        for (const ZuvMenuAction& action : menus.first().second)
            ids.append(action.action);
        return ids;
    };
    fault(QStringLiteral("GET"), QStringLiteral("/rob/ui/zuv-ini"), 200, ini);
    ZuvModuleMenu* goods = menu(QStringLiteral("rob"));
    runTask(goods->load());
    settle();
    ASSERT_EQ(goods->message(), QString());
    EXPECT_EQ(codeListIds(goods).mid(0, 2), (QStringList{QStringLiteral("sif.sif_2"), QStringLiteral("sif.partneri")}));
    QAction* vozila = entry(goods->menuButton(QStringLiteral("Šifarnici"))->menu(), QStringLiteral("sif.sif_2"));
    ASSERT_NE(vozila, nullptr);
    EXPECT_TRUE(vozila->text().startsWith(QStringLiteral("Vozila")));

    // The first answer was used up by the goods bar, so the same INI text is set again for the
    // finance bar.
    fault(QStringLiteral("GET"), QStringLiteral("/rob/ui/zuv-ini"), 200, ini);
    ZuvModuleMenu* finance = menu(QStringLiteral("fin"));
    runTask(finance->load());
    settle();
    ASSERT_EQ(finance->message(), QString());
    // Finance takes its lists from the other section and other key names of the same text, so the
    // goods list "Vozila" must not appear here. The user's list stands after the objects and
    // before the partners.
    EXPECT_EQ(codeListIds(finance).mid(0, 3),
              (QStringList{QStringLiteral("sif.objekti"), QStringLiteral("sif.sif_1"), QStringLiteral("sif.partneri")}));
    EXPECT_EQ(finance->actions().value(QStringLiteral("sif.sif_1")).tooltip, QStringLiteral("Projekti"));

    // A firm whose INI names no code lists of its own.
    ZuvModuleMenu* plain = menu(QStringLiteral("rob"));
    // With no fault set, this load reads the server's own INI. The check looks for the prefix that
    // the user's lists share, whatever their number.
    runTask(plain->load());
    ASSERT_EQ(plain->message(), QString());
    EXPECT_FALSE(codeListIds(plain).join(u' ').contains(QStringLiteral("sif.sif_")));
}

TEST_F(ModuleMenuTest, ContextReportsOpenPresetFromTheSelectedRecord)
{
    // Receives the record passed to the page. An empty value means that the page was not built,
    // which differs from a page built with empty fields.
    std::optional<ZuvReportContext> seen;
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.analitika"),
                                          [&seen](const ZuvDesktopSession&, const ZuvReportContext& context, QWidget* parent) {
                                              seen = context;
                                              auto* page = new QLabel(QStringLiteral("Analitička kartica"), parent);
                                              page->setObjectName(QStringLiteral("analitika"));
                                              return page;
                                          });
    // Only the five context reports take a preset page.
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.bilans"), [](const ZuvDesktopSession&, const ZuvReportContext&,
                                                                           QWidget* parent) { return new QLabel(parent); });
    // A page was registered for this report just above, and the lookup still gives null.
    // Registration alone is therefore not enough to get a preset page.
    EXPECT_EQ(zuvContextReportPage(QStringLiteral("fin.bilans"), demoSession(), {}, window.get()), nullptr);

    bool fail = false;
    ZuvModuleMenuOptions options;
    // Stands in for the record selected on the calling screen. The flag is captured by reference
    // so that the second half can make the same callback fail. A coroutine lambda reads its
    // captures through the lambda object, so that object has to live until the task is done.
    options.reportContext = [&fail]() -> QCoro::Task<std::optional<ZuvReportContext>> {
        if (fail)
            throw AppError(QStringLiteral("Exception: izabrani red nije dostupan"));
        co_return ZuvReportContext{QStringLiteral("2020"), QStringLiteral("00127"), QString()};
    };
    ZuvModuleMenu* finance = menu(QStringLiteral("fin"), QStringLiteral("00"), options);
    runTask(finance->load());
    runTask(finance->activate(QStringLiteral("fin.analitika")));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, (ZuvReportContext{QStringLiteral("2020"), QStringLiteral("00127"), QString()}));
    EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("analitika")), nullptr);
    while (ZuvDialogSurface* open = ZuvDialogSurface::topmost(window.get())) {
        open->finish();
        settle();
    }

    fail = true;
    // Clears the record left by the successful opening. Otherwise the next check would find the
    // old value and could not tell whether the page was built again.
    seen.reset();
    runTask(finance->activate(QStringLiteral("fin.analitika")));
    EXPECT_FALSE(seen.has_value());
    // The leading "Exception: " of the error is cut off and the bar's own opening put in its
    // place. The text goes to the message line of the bar, which has to be visible.
    EXPECT_EQ(finance->message(), QStringLiteral("Izvestaj nije otvoren: izabrani red nije dostupan"));
    EXPECT_TRUE(finance->findChild<QLabel*>(QStringLiteral("zuvModuleMenuMessage"))->isVisible());
    // The registry is shared by the whole process, and the registered page writes to a local
    // variable of this test. It has to be replaced before that variable goes out of scope.
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.analitika"), {});
}

// The code lists a drop-down offers are exactly those the operator's rights open: rights are keyed
// by table ("s_pp" for the partners), an inactive entry hides its list, "Cenovnik" also needs "R",
// and a list without a right key is offered whenever the menu is shown.
TEST_F(ModuleMenuTest, CodeListsOfferedAreThoseTheRightsOpen)
{
    struct Case
    {
        const char* module;
        QByteArray rights;
        QStringList offered;
    };
    // A fragment, not a complete document: it closes its own "sif_prava" object but not the outer
    // one. The cases that use it put the opening fields in front and add the last brace.
    const QByteArray all = R"("sif_prava":{"s_pp":{"active":true},"s_mag":{"active":true},"s_roba":{"active":true},)"
                           R"("s_gr":{"active":true},"s_tbr":{"active":true},"s_kp":{"active":true}})";
    // These goods lists have no entry in the rights table. They are expected in all the goods
    // cases, even where can_open is false.
    const QStringList withoutKey{"sif.amortizacione_grupe", "sif.poreske_grupe", "sif.radni_nalozi"};
    // The second case tests near misses: an inactive entry, an empty entry and the text "true" in
    // place of the boolean all hide their lists, and a lower-case "r" does not open the price
    // list. In the third, can_open is false and hides the lists that need a right, the price list
    // too. The fourth has no table of rights, which leaves the lists without a key and the price
    // list.
    const QList<Case> cases{
        {"rob", R"({"ok":true,"can_open":true,"apl":"Rr",)" + all + "}",
         QStringList{"sif.partneri", "sif.magacini", "sif.roba", "sif.grupe", "sif.tarife"} + withoutKey
             + QStringList{"sif.cenovnik"}},
        {"rob",
         R"({"ok":true,"can_open":true,"apl":"r","sif_prava":{"s_pp":{"active":false},"s_mag":{"active":true},)"
         R"("s_roba":{"active":true},"s_gr":{},"s_tbr":{"active":"true"}}})",
         QStringList{"sif.magacini", "sif.roba"} + withoutKey},
        {"rob", R"({"ok":true,"can_open":false,"apl":"R",)" + all + "}", withoutKey},
        {"rob", R"({"ok":true,"can_open":true,"apl":"R"})", withoutKey + QStringList{"sif.cenovnik"}},
        {"fin", R"({"ok":true,"can_open":true,"apl":"F","sif_prava":{"s_pp":{"active":true}}})",
         QStringList{"sif.objekti", "sif.partneri", "sif.subanalitika", "sif.standardna", "sif.kurs", "sif.kamata",
                     "sif.racuni", "sif.aop"}},
        {"fin", R"({"ok":true,"can_open":false,"apl":"F",)" + all + "}",
         QStringList{"sif.objekti", "sif.subanalitika", "sif.standardna", "sif.kurs", "sif.kamata", "sif.racuni", "sif.aop"}},
    };
    ZuvModuleMenuOptions options;
    // An empty set of user lists keeps the INI from adding entries, so the comparison covers the
    // fixed lists.
    options.userDictionaries = [] { return QList<std::pair<QString, QString>>(); };
    for (const Case& c : cases) {
        ZuvModuleMenu* bar = menu(QString::fromLatin1(c.module), QStringLiteral("00"), options);
        fault(QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 200, c.rights);
        runTask(bar->load());
        ASSERT_EQ(bar->message(), QString()) << c.rights.constData();
        QToolButton* button = bar->menuButton(QStringLiteral("Šifarnici"));
        ASSERT_TRUE(button && button->menu()) << c.rights.constData();
        QStringList offered;
        for (QAction* action : button->menu()->actions()) {
            // Keeps the entries whose object name is a code-list id and skips anything else in the
            // menu. The order is the order of the menu, which the expectation also fixes.
            if (action->objectName().startsWith(QLatin1String("sif.")))
                offered.append(action->objectName());
        }
        EXPECT_EQ(offered, c.offered) << c.module << " " << c.rights.constData();
        settle();
        // The bar's own code-list buttons follow the same rights.
        for (const char* id : {"sif.roba", "sif.partneri", "sif.konta"}) {
            // A button is expected when the action exists in this module, a row of the bar uses it
            // and the rights offer it. For example, sif.konta is a default row of finance but not
            // of goods, so in the goods cases it must not be shown.
            const bool listed = bar->actions().contains(QString::fromLatin1(id))
                                && std::any_of(bar->rows().cbegin(), bar->rows().cend(),
                                               [&](const ZuvBarRow& row) { return row.action == QLatin1String(id); });
            auto* shown = bar->findChild<QToolButton*>(QStringLiteral("bar:") + QLatin1String(id));
            EXPECT_EQ(shown != nullptr && shown->isVisible(), listed && c.offered.contains(QLatin1String(id)))
                << c.module << " " << id << " " << c.rights.constData();
        }
        // Deleted at once, so the bars of earlier cases do not pile up in the window and react to
        // later ones.
        delete bar;
    }
}

// Opening a code list asks the server's rights again: a right withdrawn since the menu loaded is
// refused with its dialog, and nothing opens.
TEST_F(ModuleMenuTest, OpeningACodeListChecksTheRightsAgainAndShowsTheRefusal)
{
    ZuvModuleMenu* goods = goodsMenuWithNamedPages();
    QToolButton* button = goods->menuButton(QStringLiteral("Šifarnici"));
    ASSERT_TRUE(button && button->menu());
    QAction* roba = entry(button->menu(), QStringLiteral("sif.roba"));
    ASSERT_NE(roba, nullptr) << "the operator's rights opened the list when the menu loaded";

    // Set after the menu has loaded, so the entry is already there when the right is withdrawn.
    // The fault then answers the check made on opening.
    fault(QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 200,
          R"({"ok":true,"can_open":true,"apl":"R","sif_prava":{"s_roba":{"active":false}}})");
    // Empties the cached rights so that the check goes to the server. With the earlier answer
    // still in the cache, the withdrawn right might not be noticed.
    ZuvPermissionCache::clear();
    roba->trigger();
    const QString refusal = QStringLiteral("Nemate pravo pristupa šifarniku „Roba / materijal” za ovu firmu.");
    ZuvConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ZuvConfirmDialog* d : window->findChildren<ZuvConfirmDialog*>()) {
            if (d->isVisible() && showsText(d, refusal))
                dialog = d;
        }
        return dialog != nullptr;
    }, 15000));
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Pristup nije dozvoljen")));
    // A guarded pointer turns null when the dialog is deleted. The wait below can therefore accept
    // a deleted dialog or a hidden one without touching freed memory.
    QPointer<ZuvConfirmDialog> open(dialog);
    // The key goes to the widget that has the focus, as a real key press would. The dialog itself
    // is used when nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 15000));
    settle();
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("page:roba")), nullptr);

    // With the right back the same entry opens its list.
    ZuvPermissionCache::clear();
    // The fault was used up by the refused attempt and the cache has been emptied again, so the
    // server's own rights answer this time. The same QAction works again, because a refusal does
    // not remove it from the menu.
    roba->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QLabel*>(QStringLiteral("page:roba")) != nullptr; }, 15000));
}

// Rights that cannot be read open nothing either: the dialog says why, with the server's text.
TEST_F(ModuleMenuTest, RightsThatCannotBeReadSayWhyAndOpenNothing)
{
    ZuvModuleMenu* goods = goodsMenuWithNamedPages();
    QToolButton* button = goods->menuButton(QStringLiteral("Šifarnici"));
    ASSERT_TRUE(button && button->menu());
    QAction* roba = entry(button->menu(), QStringLiteral("sif.roba"));
    ASSERT_NE(roba, nullptr);

    fault(QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 503, R"({"detail":"Server se održava."})");
    // As with the withdrawn right, the cache has to be empty for the failing answer to be
    // requested at all.
    ZuvPermissionCache::clear();
    roba->trigger();
    // The opening of the sentence is fixed here, while the server's part is looked for anywhere
    // after it. The test does not depend on what else the line contains.
    const QString prefix = QStringLiteral("Nije moguće proveriti pravo pristupa: ");
    ZuvConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ZuvConfirmDialog* d : window->findChildren<ZuvConfirmDialog*>()) {
            // Recognised by the title, which differs from the "Pristup nije dozvoljen" of a
            // refusal: here the right is unknown, not denied.
            if (d->isVisible() && showsText(d, QStringLiteral("Provera pristupa")))
                dialog = d;
        }
        return dialog != nullptr;
    }, 15000));
    QString shown;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->text().startsWith(prefix))
            shown = l->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Server se održava."))) << shown.toStdString();
    // The one line of text shows whole, with no scroll bar beside it, once the dialog has its size.
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    settle();
    // The height of the text settles after the dialog has been laid out, so the scroll bar may
    // show for a moment. The wait allows for that and fails if it stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scroll->verticalScrollBar()->isVisible(); }, 2000))
        << scroll->viewport()->height() << " for " << scroll->widget()->height();
    saveScreenshot(window.get(), QStringLiteral("app_desktop_code_list_rights_unread"));
    QPointer<ZuvConfirmDialog> open(dialog);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 15000));
    settle();
    // Checked after the dialog has closed, because a page could otherwise still open once the
    // message was confirmed.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("page:roba")), nullptr);
}

} // namespace
} // namespace zuv
