// The firms tab, the firm's operators and their rights, and the links of every operator to every
// firm, as the main operator meets them against zuv_server.

#include "admin/console/supervisor_apps_dialog.h"
#include "admin/console/supervisor_apps_firms.h"
#include "admin/console/supervisor_firm_dialog.h"
#include "admin/console/supervisor_help_test_support.h"

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_demo_user_apl.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/widgets/zuv_button_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include "ui/table/zuv_table.h"
#include <QTest>
#include "ui/widgets/zuv_icon.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

class SupervisorFirms : public ZuvServerSuite
{
protected:
    void SetUp() override
    {
        m_window.resize(1400, 900);
        m_window.show();
        m_token = login();
    }
    void TearDown() override
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        QCoreApplication::processEvents();
    }
    // The console with the parts other subsystems build, none unless given.
    SupervisorAppsDialog* open(SupervisorConsoleServices services = {})
    {
        m_running.emplace(showSupervisorAppsDialog(&m_window, s_server->url(), m_token, ZuvServerProcess::demoUserId(), services));
        SupervisorAppsDialog* console = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (console = m_window.findChild<SupervisorAppsDialog*>()) && !console->loading(); }, 20000));
        return console;
    }
    QStringList serverLinks(const QString& firmId)
    {
        QStringList ids;
        for (const QJsonObject& l : server::ApiClient(s_server->url()).adminTableList("nvx_olink", m_token, firmId).result())
            ids.append(l.value("oper_id").toString() + ":" + l.value("apl").toString());
        ids.sort();
        return ids;
    }
    static QStringList consoleLinks(const SupervisorAppsDialog* console, const QString& firmId)
    {
        QStringList ids;
        for (const QJsonObject& l : console->links()) {
            if (l.value("firm_id").toString() == firmId)
                ids.append(l.value("oper_id").toString() + ":" + l.value("apl").toString());
        }
        ids.sort();
        return ids;
    }
    struct FirmByKeys
    {
        SupervisorAppsDialog* console = nullptr;
        ZuvTable* firms = nullptr;
        SupervisorFirmDialog* dialog = nullptr;
    };
    // The console opened, its firms shown by Space on their tab and the first firm opened by Enter.
    FirmByKeys openFirmByKeys()
    {
        FirmByKeys opened;
        opened.console = open();
        if (!opened.console)
            return opened;
        auto* tab = opened.console->findChild<QPushButton*>("supervisorTabFirms");
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_Space);
        opened.firms = opened.console->findChild<ZuvTable*>("supervisor-firms-table");
        if (!QTest::qWaitFor([&] { return opened.firms->hasFocus(); }, 5000)) {
            ADD_FAILURE() << "the firms grid never took the keys";
            return opened;
        }
        QTest::keyClick(opened.firms, Qt::Key_Return);
        opened.dialog = waitFor<SupervisorFirmDialog>();
        return opened;
    }
    template <typename T>
    T* waitFor(const char* name = nullptr)
    {
        T* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (T* w : m_window.findChildren<T*>()) {
                if (w->isVisible() && (!name || w->objectName() == name))
                    found = w;
            }
            return found != nullptr;
        }, 10000)) << (name ? name : "");
        return found;
    }
    // The answer the question marks for Enter once it has the keys.
    static QString marked(ZuvConfirmDialog* dialog)
    {
        QAbstractButton* button = nullptr;
        const bool inside = QTest::qWaitFor([&] {
            button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            return button && dialog->isAncestorOf(button);
        }, 10000);
        return inside ? button->text() : QString();
    }
    static void answer(ZuvConfirmDialog* dialog, const QString& button)
    {
        for (QAbstractButton* b : dialog->actions()) {
            if (b->text() == button)
                b->click();
        }
    }

    QWidget m_window;
    QString m_token;
    std::optional<QCoro::Task<std::optional<bool>>> m_running;
};

TEST_F(SupervisorFirms, FirmDialogUnlinksAndLinksAnOperatorAsTheServerThenHoldsIt)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    const QString firm = ZuvServerProcess::demoFirmId();
    QTest::mouseClick(console->findChild<QPushButton*>("supervisorTabFirms"), Qt::LeftButton);
    auto* firms = console->findChild<ZuvTable*>("supervisor-firms-table");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000));
    ASSERT_GE(firms->displayedCount(), 1);
    EXPECT_EQ(firms->cellText(0, 0), firm);
    EXPECT_EQ(firms->cellText(0, firms->gridColumnCount() - 1), "-"); // the user's own firm
    saveScreenshot(console, "supervisor_console_firms");
    // The tab's title stands at the left and its action at the right of one wrapping row.
    auto* linkExternal = console->findChild<QPushButton*>("supervisorLinkExternal");
    QWidget* header = linkExternal->parentWidget();
    EXPECT_EQ(linkExternal->geometry().right(), header->width() - 1);
    EXPECT_GT(header->layout()->heightForWidth(linkExternal->width() + 20), header->layout()->heightForWidth(1200));
    firms->selectShownRow(0);
    QTest::keyClick(firms, Qt::Key_Return);
    SupervisorFirmDialog* dialog = waitFor<SupervisorFirmDialog>();
    ASSERT_NE(dialog, nullptr);
    ZuvTable* grid = dialog->grid();
    ASSERT_EQ(grid->displayedCount(), 6); // 00, 01, the viewer 04, 05, the sales representative's 06 and the bookkeeper 08
    saveScreenshot(dialog, "supervisor_firm_dialog");
    // The operators' three buttons stand right-aligned and wrap when the row is narrow.
    QTest::mouseClick(dialog->findChild<QPushButton*>("firmTabOperators"), Qt::LeftButton);
    auto* deleteAll = dialog->findChild<QPushButton*>("firmDeleteAllOperators");
    QWidget* bar = deleteAll->parentWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleteAll->isVisible() && deleteAll->geometry().right() == bar->width() - 1; }, 5000));
    EXPECT_EQ(dialog->findChild<QPushButton*>("firmAddOperator")->y(), deleteAll->y());
    saveScreenshot(dialog, "supervisor_firm_dialog_operators");
    EXPECT_GT(bar->layout()->heightForWidth(deleteAll->width() + 20), bar->layout()->heightForWidth(1200));
    EXPECT_FALSE(deleteAll->icon().isNull());

    // Every row's action is a red unlink button that says what it does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->cellRect(0, 4).height() > 0; }, 5000));
    for (int row = 0; row < grid->displayedCount(); ++row) {
        const ZuvTableColumn& action = grid->config().columns[4];
        ASSERT_TRUE(action.tooltip) << row;
        EXPECT_EQ(action.tooltip(grid->displayedRow(row)), std::optional<QString>(QStringLiteral("Obriši operatera"))) << row;
        const QImage painted = grid->viewport()->grab(grid->cellRect(row, 4)).toImage();
        int red = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QColor c = painted.pixelColor(x, y);
                red += c.red() > 140 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        EXPECT_GT(red, 8) << row << " the unlink mark is red";
    }
    // "05" leaves the firm...
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(3, 4).center());
    ZuvConfirmDialog* question = waitFor<ZuvConfirmDialog>("firmQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(marked(question), "Odustani"); // a quick Enter deletes nothing
    answer(question, "Obriši");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy() && grid->displayedCount() == 5; }, 10000)) << dialog->error().toStdString();
    EXPECT_FALSE(serverLinks(firm).join(",").contains("05:"));
    // ...and comes back through "Dodaj operatera", picked by Enter.
    QTest::mouseClick(dialog->findChild<QPushButton*>("firmAddOperator"), Qt::LeftButton);
    QListWidget* picker = waitFor<QListWidget>();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->item(0)->text(), "05 - Kasir Jovanović");
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, 5000));
    QTest::keyClick(picker, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy() && grid->displayedCount() == 6; }, 10000)) << dialog->error().toStdString();
    EXPECT_FALSE(dialog->findChild<QPushButton*>("firmAddAllOperators")->isEnabled());

    QTest::keyClick(grid, Qt::Key_Escape);
    // The console reloads and shows the links as the server holds them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->loading() && !console->links().isEmpty(); }, 20000));
    EXPECT_EQ(consoleLinks(console, firm), serverLinks(firm));
    EXPECT_TRUE(serverLinks(firm).contains("05:K"));
}

// The firm card is the main window's width less 100 within 280..960 and at least its height less
// 240 within 180..620, also when the main window is resized while the card is open.
TEST_F(SupervisorFirms, TheFirmCardFollowsTheMainWindowsSize)
{
    const FirmByKeys opened = openFirmByKeys();
    ASSERT_NE(opened.dialog, nullptr);
    QPointer<SupervisorFirmDialog> card = opened.dialog;
    EXPECT_EQ(card->width(), 960);
    const struct
    {
        QSize window;
        int width;
        int atLeastHigh;
    } cases[] = {{{900, 640}, 800, 400}, {{640, 480}, 540, 240}, {{300, 380}, 280, 180}, {{1800, 1100}, 960, 620}};
    for (const auto& c : cases) {
        m_window.resize(c.window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return card && card->width() == c.width && card->height() >= c.atLeastHigh; }, 5000))
            << c.window.width() << "x" << c.window.height() << " gives " << (card ? card->width() : -1) << "x"
            << (card ? card->height() : -1);
        EXPECT_EQ(card->minimumHeight(), c.atLeastHigh);
        if (c.window.width() == 640) {
            QApplication::processEvents();
            saveScreenshot(&m_window, "supervisor_firm_card_640");
        }
    }
}

// The firm card's title stands 14 above its tab selector, each tab button as laid out.
TEST_F(SupervisorFirms, TheFirmCardsTabsStandFourteenBelowItsTitle)
{
    const FirmByKeys opened = openFirmByKeys();
    ASSERT_NE(opened.dialog, nullptr);
    auto* title = opened.dialog->findChild<QLabel*>("firmDialogTitle");
    ASSERT_NE(title, nullptr);
    for (const char* name : {"firmTabBasic", "firmTabOperators", "firmTabDatabase", "firmTabApi"}) {
        auto* tab = opened.dialog->findChild<QPushButton*>(name);
        ASSERT_NE(tab, nullptr) << name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isVisible() && title->isVisible(); }, 5000)) << name;
        const QPoint titleBottom = title->mapTo(opened.dialog, QPoint(0, title->height()));
        const QPoint tabTop = tab->mapTo(opened.dialog, QPoint(0, 0));
        EXPECT_EQ(tabTop.y() - titleBottom.y(), 14) << name;
    }
}

TEST_F(SupervisorFirms, RightsDialogWritesOnlyTheTickedOfferedLetters)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    const QString firm = ZuvServerProcess::demoFirmId();
    QCoro::Task<> opening = console->openFirmDialog(console->firms().first());
    SupervisorFirmDialog* dialog = waitFor<SupervisorFirmDialog>();
    ASSERT_NE(dialog, nullptr);
    ZuvTable* grid = dialog->grid();
    QTest::mouseClick(dialog->findChild<QPushButton*>("firmTabOperators"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->cellRect(1, 1).height() > 0; }, 5000));
    // A press on the name of "01" opens its rights: R and r are offered, two only, no bulk buttons.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1, 1).center());
    QCheckBox* robni = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (robni = m_window.findChild<QCheckBox*>("rightsApp_r")) != nullptr; }, 10000));
    QWidget* rights = m_window.findChild<QWidget*>("linkRightsDialog");
    ASSERT_NE(rights, nullptr);
    // Its content is 400 wide, in a frame that scrolls it when the window is low.
    auto* content = rights->findChild<QScrollArea*>("rightsContent");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->widget()->width(), 400);
    EXPECT_EQ(robni->parentWidget(), content->widget());
    saveScreenshot(rights, "supervisor_link_rights");
    EXPECT_NE(rights->findChild<QCheckBox*>("rightsApp_R"), nullptr);
    EXPECT_EQ(rights->findChild<QCheckBox*>("rightsApp_F"), nullptr);
    bool bulk = false;
    for (QPushButton* b : rights->findChildren<QPushButton*>())
        bulk = bulk || b->text() == "Selektuj sve";
    EXPECT_FALSE(bulk);
    EXPECT_TRUE(robni->isChecked());
    robni->click();
    rights->findChild<QCheckBox*>("rightsReadonly")->click();
    rights->findChild<QPushButton*>("rightsSave")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<QCheckBox*>("rightsApp_r") == nullptr
                                             || !m_window.findChild<QCheckBox*>("rightsApp_r")->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->cellText(1, 2) == "R"; }, 10000));
    EXPECT_TRUE(serverLinks(firm).contains("01:R"));
    EXPECT_EQ(grid->cellText(1, 3), "DA");
    EXPECT_TRUE(dialog->changed());
}

TEST_F(SupervisorFirms, AllFirmsBatchKeepsWhatItWroteBeforeARefusalAndShowsTheRefusal)
{
    // "05" is not linked to the demo firm; the second firm lets its main operator give only "x".
    const QString firm = ZuvServerProcess::demoFirmId();
    server::ApiClient(s_server->url())
        .adminTableDelete({{"user_id", ZuvServerProcess::demoUserId()}, {"firm_id", firm}, {"oper_id", "05"}}, m_token)
        .waitForFinished();
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTest::mouseClick(console->findChild<QPushButton*>("supervisorAddAll"), Qt::LeftButton);
    ZuvConfirmDialog* options = waitFor<ZuvConfirmDialog>("addAllFirmsOptions");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->findChild<QLabel*>("addAllCount")->text(), "Za 2 firmi biće provereno svih 6 operatera.");
    saveScreenshot(options, "supervisor_add_all_firms");
    answer(options, "Nastavi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->saving() && !console->loading() && !console->error().isEmpty(); }, 20000));
    EXPECT_TRUE(console->error().startsWith("Dodavanje operatera svim firmama nije uspelo: ")) << console->error().toStdString();
    EXPECT_TRUE(serverLinks(firm).contains("05:K"));
    // The links written before the refusal are in the console too.
    EXPECT_EQ(consoleLinks(console, firm), serverLinks(firm));
}

TEST_F(SupervisorFirms, ALinkToAnotherOwnersFirmIsRemovedAndTheFirmStays)
{
    // The demo's bookkeeping office owns 00131 and has let the demo user's main operator in.
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->showFirmOwnerColumn());
    QTest::mouseClick(console->findChild<QPushButton*>("supervisorTabFirms"), Qt::LeftButton);
    auto* firms = console->findChild<ZuvTable*>("supervisor-firms-table");
    ASSERT_EQ(firms->displayedCount(), 3);
    ASSERT_EQ(firms->cellText(2, 0), "00131");
    ASSERT_EQ(firms->config().columns.size(), 5);
    EXPECT_EQ(firms->config().columns[3].title, "Vlasnik");
    EXPECT_EQ(firms->cellText(2, 3), "10002");
    EXPECT_EQ(firms->cellText(0, 4), "-");
    // Another owner's firm has the button "Ukloni vezu" with a red unlink mark in its action cell;
    // an own firm has none.
    EXPECT_EQ(firms->cellText(2, 4), "Ukloni vezu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->isVisible() && firms->cellRect(2, 4).height() > 0; }, 5000));
    const QImage painted = firms->viewport()->grab(firms->cellRect(2, 4)).toImage();
    int red = 0;
    int primary = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QColor c = painted.pixelColor(x, y);
            red += c.red() > 140 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            primary += c == zuvButtonPrimaryColor() ? 1 : 0;
        }
    EXPECT_GT(red, 8) << "the unlink mark is red";
    EXPECT_GT(primary, 40) << "the button's outline and text in the primary colour";
    const QImage own = firms->viewport()->grab(firms->cellRect(0, 4)).toImage();
    int ownPrimary = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            ownPrimary += own.pixelColor(x, y) == zuvButtonPrimaryColor() ? 1 : 0;
    EXPECT_EQ(ownPrimary, 0) << "an own firm has no button";
    // "Poveži eksternog operatera" is the tab's filled action: its middle is the primary colour.
    auto* linkExternal = console->findChild<QPushButton*>("supervisorLinkExternal");
    const QImage action = linkExternal->grab().toImage();
    primary = 0;
    for (int y = 0; y < action.height(); ++y)
        for (int x = 0; x < action.width(); ++x)
            primary += action.pixelColor(x, y) == zuvButtonPrimaryColor() ? 1 : 0;
    EXPECT_GT(primary, action.width() * action.height() / 3);
    saveScreenshot(console, "supervisor_console_firms_other_owner");
    QTest::mouseClick(firms->viewport(), Qt::LeftButton, {}, firms->cellRect(2, 4).center());
    ZuvConfirmDialog* question = waitFor<ZuvConfirmDialog>("unlinkFirmQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(marked(question), "Odustani");
    answer(question, "Ukloni vezu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->saving() && !console->loading() && console->firms().size() == 2; }, 20000))
        << console->error().toStdString();
    sql::Database c(s_server->centralDatabase());
    EXPECT_EQ(c.scalar("SELECT count(*) FROM firm_access WHERE firm_id = '00131' AND user_id = ?", {ZuvServerProcess::demoUserId()}), "0");
    EXPECT_EQ(c.scalar("SELECT count(*) FROM firms WHERE firm_id = '00131'"), "1");
    EXPECT_EQ(c.scalar("SELECT count(*) FROM firm_access WHERE firm_id = '00131'"), "1"); // the owner's own link stays
}

} // namespace

namespace {

// Tab until the focus is on the given widget; false when it never gets there.
bool tabTo(QWidget* target)
{
    for (int i = 0; i < 30 && QApplication::focusWidget() != target && QApplication::focusWidget(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

} // namespace

namespace {

// A console of eight firms of the user's own, nothing loading.
class EightFirms : public SupervisorFirmsHost
{
public:
    EightFirms()
    {
        for (int i = 1; i <= 8; ++i)
            m_firms.append(QJsonObject{{"firm_id", QStringLiteral("0020%1").arg(i)}, {"naziv", QStringLiteral("Firma %1").arg(i)},
                                       {"pib", "100000000"}, {"vlasnik_id", "10001"}});
    }
    bool loading() const override { return false; }
    bool saving() const override { return false; }
    int tab() const override { return 1; }
    const QList<QJsonObject>& firms() const override { return m_firms; }
    const QMap<QString, QJsonObject>& usersById() const override { return m_users; }
    const QList<SupervisorOperRow*>& operators() const override { return m_operators; }
    const QList<QJsonObject>& links() const override { return m_links; }
    QString allowedApl() const override { return {}; }
    QCoro::Task<> loadData() override { co_return; }
    void setSaving(bool) override {}
    void updateChrome() override {}
    void setError(const QString&) override {}

private:
    QList<QJsonObject> m_firms;
    QMap<QString, QJsonObject> m_users;
    QList<SupervisorOperRow*> m_operators;
    QList<QJsonObject> m_links;
};

} // namespace

// With eight firms the search stands 12 under the header and 10 above the grid.
TEST(SupervisorFirmsTabLook, TheSearchOfEightFirmsHasItsGaps)
{
    EightFirms host;
    QWidget window;
    SupervisorFirmsTab tab(host, SupervisorFirmsAccess{server::ApiClient(QStringLiteral("http://127.0.0.1:9")), {}, {}, QStringLiteral("10001"), {}},
                           &window, &window);
    tab.fill();
    window.resize(1000, 600);
    tab.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* search = tab.findChild<QLineEdit*>(QStringLiteral("firm-search"));
    auto* header = tab.findChild<QPushButton*>(QStringLiteral("supervisorLinkExternal"))->parentWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { QCoreApplication::sendPostedEvents(); return search->isVisible() && tab.grid()->isVisible(); }, 5000));
    EXPECT_EQ(search->placeholderText(), "Pretraga");
    const int searchTop = search->mapTo(&tab, QPoint(0, 0)).y();
    const int searchBottom = search->mapTo(&tab, QPoint(0, search->height())).y();
    EXPECT_EQ(searchTop - header->mapTo(&tab, QPoint(0, header->height())).y(), 12);
    EXPECT_EQ(tab.grid()->mapTo(&tab, QPoint(0, 0)).y() - searchBottom, 10);
    // The name column takes the width the others leave, at every width of the console.
    for (const int width : {1000, 1400, 640}) {
        window.resize(width, 600);
        tab.resize(width, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { QCoreApplication::sendPostedEvents(); return tab.grid()->width() == width; }, 5000)) << width;
        const auto nameWidth = [&] { return tab.grid()->columnWidths().value(1); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return int(nameWidth()) == std::max(220, tab.grid()->viewport()->width() - 480); }, 5000))
            << width << " " << nameWidth() << " " << tab.grid()->viewport()->width() << " " << tab.grid()->config().columns.value(1).width;
        saveScreenshot(&window, QStringLiteral("supervisor_firms_eight_%1").arg(width));
    }
}

// A console opened without the parts other subsystems build says which one is missing where the
// user asks for it: on the firm's "Osnovni podaci" page and for "Eksterni operateri i pristupi".
TEST_F(SupervisorFirms, APartTheConsoleWasNotGivenSaysWhichOneWhereItIsAskedFor)
{
    ZuvWidgetRules::ensureInstalled();
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    auto* external = console->findChild<QPushButton*>("supervisorExternalLinks");
    ASSERT_NE(external, nullptr);
    QTest::mouseClick(external, Qt::LeftButton);
    const QString missingLinks = "Ova radnja nije dostupna u ovom prozoru (nedostaje: SupervisorConsoleServices.externalLinks).";
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->error() == missingLinks; }, 5000)) << console->error().toStdString();
    auto* shown = console->findChild<QLabel*>("supervisorError");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), missingLinks);

    QTest::mouseClick(console->findChild<QPushButton*>("supervisorTabFirms"), Qt::LeftButton);
    auto* firms = console->findChild<ZuvTable*>("supervisor-firms-table");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000));
    QTest::keyClick(firms, Qt::Key_Return);
    SupervisorFirmDialog* dialog = waitFor<SupervisorFirmDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->tab() == 3; }, 5000));
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible())
            texts.append(label->text());
    EXPECT_TRUE(texts.contains("Ova radnja nije dostupna u ovom prozoru (nedostaje: SupervisorFirmTabs.basicData)."))
        << texts.join('|').toStdString();
}

// By keys alone: Space shows the firms, Enter opens the firm, Tab and Enter reach "Dodaj operatera"
// (every operator is linked, so it says so), Esc closes the firm and then the console.
TEST_F(SupervisorFirms, TheFirmDialogIsWorkedAndClosedByKeysAlone)
{
    // Enter presses a focused button through the program's own widget rules, as in the program.
    ZuvWidgetRules::ensureInstalled();
    const FirmByKeys opened = openFirmByKeys();
    ASSERT_NE(opened.dialog, nullptr);
    ZuvTable* firms = opened.firms;
    SupervisorFirmDialog* dialog = opened.dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }, 5000));
    // It opens on "Osnovni podaci", its tab button focused; the arrow moves to the next, the operators.
    EXPECT_EQ(dialog->tab(), 3);
    auto* basic = dialog->findChild<QPushButton*>("firmTabBasic");
    ASSERT_TRUE(QTest::qWaitFor([&] { return basic->hasFocus(); }, 5000));
    QTest::keyClick(basic, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->tab() == 0; }, 5000));
    auto* add = dialog->findChild<QPushButton*>("firmAddOperator");
    ASSERT_TRUE(tabTo(add));
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            if (l->isVisible() && l->text().contains("Svi operateri su već povezani sa firmom."))
                return true;
        }
        return false;
    }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<SupervisorFirmDialog*>() == nullptr || !dialog->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    QTest::keyClick(firms, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 5000));
}

// The firm's dialog by keys alone: F1 opens its help; on every tab Tab walks the shown tab (the four
// are one stop), the page's controls in reading order and "Zatvori", and comes round; Esc closes it
// and the firms grid has the keys again.
TEST_F(SupervisorFirms, EveryTabOfTheFirmDialogIsWalkedByTab)
{
    const RecordedHelp help(&m_window);
    ZuvWidgetRules::ensureInstalled();

    const FirmByKeys opened = openFirmByKeys();
    ASSERT_NE(opened.dialog, nullptr);
    ZuvTable* firms = opened.firms;
    SupervisorFirmDialog* dialog = opened.dialog;
    auto* basic = dialog->findChild<QPushButton*>("firmTabBasic");
    ASSERT_TRUE(QTest::qWaitFor([&] { return basic->hasFocus(); }, 5000));
    QTest::keyClick(basic, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.topics().contains(u"table.firm_operators"); }, 5000)) << help.topics().join(u',').toStdString();

    // This console was given no basic-data and API pages: each tab shows what is missing instead.
    struct Case
    {
        Qt::Key arrow;
        int presses;
        int tab;
        QStringList road;
    };
    const Case cases[] = {
        {Qt::Key_Right, 1, 0, {"firm-operators-table", "firmClose", "firmTabOperators", "firmAddOperator", "firmDeleteAllOperators"}},
        {Qt::Key_Right, 1, 1, {"firmTabDatabase", "databaseYear"}},
        {Qt::Key_Right, 1, 2, {"firmTabApi", "firmClose"}},
        {Qt::Key_Left, 3, 3, {"firmTabBasic", "firmClose"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        QPushButton* shown = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isChecked() && b->objectName().startsWith(u"firmTab"))
                shown = b;
        ASSERT_NE(shown, nullptr);
        shown->setFocus();
        for (int i = 0; i < c.presses; ++i)
            QTest::keyClick(QApplication::focusWidget(), c.arrow);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->tab() == c.tab; }, 5000));
        // The operators' grid takes the keys when its tab shows; another tab keeps them on its button.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == c.road.front(); }, 5000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
        if (c.tab == 1)
            ASSERT_TRUE(QTest::qWaitFor([&] {
                auto* year = dialog->findChild<QWidget*>("databaseYear");
                return year && year->isVisible() && !dialog->locked();
            }, 20000));
        saveScreenshot(dialog->window(), QStringLiteral("supervisor_firm_dialog_tab_%1").arg(c.tab));
        const QStringList road = tabRoad(dialog);
        if (c.tab == 1) {
            // The database panel's controls stand between its tab and "Zatvori", in the panel's own order.
            ASSERT_GE(road.size(), 3) << road.join(u',').toStdString();
            EXPECT_EQ(road.mid(0, 2), c.road) << road.join(u',').toStdString();
            EXPECT_EQ(road.back(), "firmClose") << road.join(u',').toStdString();
        } else {
            EXPECT_EQ(road.join(u',').toStdString(), c.road.join(u',').toStdString());
        }
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<SupervisorFirmDialog*>() == nullptr || !dialog->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000));
}

namespace {

// "Dodaj operatere svim firmama" by keys: Enter on the button asks with "Nastavi" marked, Esc
// stops and gives the button the keys back, Enter on the marked answer runs the batch.
TEST_F(SupervisorFirms, TheAllFirmsQuestionIsAnsweredByKeys)
{
    ZuvWidgetRules::ensureInstalled();
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->operatorsGrid()->hasFocus(); }, 5000));
    auto* addAll = console->findChild<QPushButton*>("supervisorAddAll");
    ASSERT_TRUE(tabTo(addAll));
    const auto ask = [&]() -> ZuvConfirmDialog* {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ZuvConfirmDialog* options = waitFor<ZuvConfirmDialog>("addAllFirmsOptions");
        if (!options || !QTest::qWaitFor([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) && options->isAncestorOf(QApplication::focusWidget()); }, 5000))
            return nullptr;
        return options;
    };
    ZuvConfirmDialog* options = ask();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), "Nastavi");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return addAll->hasFocus(); }, 5000));
    EXPECT_FALSE(console->saving());
    options = ask();
    ASSERT_NE(options, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The demo's second firm refuses a letter its main operator lacks: the batch ran and says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->saving() && !console->loading() && !console->error().isEmpty(); }, 20000));
    EXPECT_TRUE(console->error().startsWith("Dodavanje operatera svim firmama nije uspelo: ")) << console->error().toStdString();
}

} // namespace

namespace {

// A user row whose applications are an empty text allows none: the firm's database tab offers no
// opening-balance transfer (with letters, the panel's own tests show them).
TEST_F(SupervisorFirms, AnEmptyAllowedSetOffersNoOpeningBalanceTransfer)
{
    FirmByKeys opened;
    {
        const ZuvDemoUserApl letters(*s_server, QString(""));
        opened = openFirmByKeys();
    }
    ASSERT_NE(opened.dialog, nullptr);
    EXPECT_EQ(opened.console->allowedApl(), QString());
    opened.dialog->showDatabaseTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.dialog->databasePanel() && opened.dialog->databasePanel()->isVisible(); }, 10000));
    SupervisorFirmDatabasePanel* panel = opened.dialog->databasePanel();
    for (const char* name : {"databasePsGoods", "databasePsFinance"}) {
        auto* transfer = panel->findChild<QPushButton*>(QLatin1StringView(name));
        ASSERT_NE(transfer, nullptr) << name;
        EXPECT_FALSE(transfer->isVisibleTo(panel)) << name;
    }
}

} // namespace

namespace {

// A double click on a firm opens its dialog once: Esc closes that one card, the firms grid has the
// keys again and a second Esc closes the console.
TEST_F(SupervisorFirms, ADoubleClickOpensOneFirmCardAndEscClosesLayerByLayer)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTest::mouseClick(console->findChild<QPushButton*>("supervisorTabFirms"), Qt::LeftButton);
    auto* firms = console->findChild<ZuvTable*>("supervisor-firms-table");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000));
    // The arrows, End and Home choose the firm; Insert and Delete change nothing in this view.
    auto* tab = console->findChild<SupervisorFirmsTab*>();
    ASSERT_NE(tab, nullptr);
    const int count = int(console->firms().size());
    ASSERT_GE(count, 2);
    for (const auto& [key, index] : {std::pair{Qt::Key_Down, 1}, std::pair{Qt::Key_End, count - 1}, std::pair{Qt::Key_Home, 0}}) {
        QTest::keyClick(firms, key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->selectedFirmIndex() == index && firms->selectedIndex() == index; }, 5000)) << int(key);
    }
    for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2}) {
        QTest::keyClick(firms, key);
        EXPECT_FALSE(firms->isRowEditing()) << int(key);
        EXPECT_EQ(firms->displayedCount(), count) << int(key);
    }
    const QRect cell = firms->cellRect(0, 1);
    QTest::mouseClick(firms->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(firms->viewport(), Qt::LeftButton, {}, cell.center());
    SupervisorFirmDialog* dialog = waitFor<SupervisorFirmDialog>();
    ASSERT_NE(dialog, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(ZuvDialogSurface::openOn(&m_window).size(), 2) << "the console and one firm card";
    QTest::mouseClick(dialog->findChild<QPushButton*>("firmTabOperators"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChildren<SupervisorFirmDialog*>().isEmpty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(firms, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 5000));
}

} // namespace

namespace {

// The firm's operators by keys: the arrows choose an operator, Enter opens its rights once, Esc
// closes them and the grid has the keys again; Insert and Delete change nothing in this view.
TEST_F(SupervisorFirms, TheFirmsOperatorsAreChosenAndOpenedByKeys)
{
    const FirmByKeys opened = openFirmByKeys();
    ASSERT_NE(opened.dialog, nullptr);
    SupervisorFirmDialog* dialog = opened.dialog;
    QTest::mouseClick(dialog->findChild<QPushButton*>("firmTabOperators"), Qt::LeftButton);
    ZuvTable* grid = dialog->grid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus() && grid->displayedCount() == 6; }, 5000));
    for (const auto& [key, index] : {std::pair{Qt::Key_Down, 1}, std::pair{Qt::Key_End, 5}, std::pair{Qt::Key_Home, 0}, std::pair{Qt::Key_Down, 1}}) {
        QTest::keyClick(grid, key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->selectedIndex() == index; }, 5000)) << int(key);
    }
    for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2}) {
        QTest::keyClick(grid, key);
        EXPECT_FALSE(grid->isRowEditing()) << int(key);
        EXPECT_EQ(grid->displayedCount(), 6) << int(key);
    }
    EXPECT_EQ(ZuvDialogSurface::openOn(&m_window).size(), 2);
    QTest::keyClick(grid, Qt::Key_Return);
    QWidget* rights = waitFor<QWidget>("linkRightsDialog");
    ASSERT_NE(rights, nullptr);
    EXPECT_EQ(ZuvDialogSurface::openOn(&m_window).size(), 3) << "one rights dialog";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rights->isAncestorOf(QApplication::focusWidget()); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvDialogSurface::openOn(&m_window).size() == 2 && grid->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
}

} // namespace
