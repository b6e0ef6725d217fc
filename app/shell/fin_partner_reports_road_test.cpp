// The partner reports' road of the whole program, by keys over the demo server, as the demo
// operator takes it: the login, the module selector, "Finansijsko", its reports menu (Ctrl+I),
// "Kartice poslovnih partnera" and "Potraživanja i obaveze" for 2040; Enter drills into a
// partner's open items, which are exported as a PDF; then "Kursiranje" of 4360 at a rate, posted
// into the demo's open order 96/13. Screenshots in build/dev/screenshots/fin_road_*.png.
#include "app/shell/app_selector_screen.h"
#include "app/shell/road_test_support.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/local_db/local_db.h"
#include "app/server/server_test_support.h"
#include "finance/finansijsko_app.h"
#include "finance/partner_reports/fin_partner_report_page.h"
#include "finance/partner_reports/fin_potrazivanja_obaveze_page.h"
#include "finance/report_output/fin_report_output.h"
#include "app/export/zuv_export_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/desktop_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The laptop's screen of the module walk, set before the test main makes the application.
const bool kLaptopScreen = test::roadLaptopScreen("fin");

using test::shownWidget;

class PartnerReportsRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        m_session = test::roadDemoSession(m_server, server::test::login(m_server));
        ASSERT_FALSE(m_session.token.isEmpty());
        m_client = test::startRoadClient();
        ZuvModuleRegistry::registerPage(QStringLiteral("F"), [](const AppSession& session, bool back) -> QWidget* {
            return new FinansijskoApp(session, back);
        });
        // The pages the menu opens register themselves with their library; named here so that the
        // program keeps them.
        ASSERT_FALSE(finPartnerReportCodes().isEmpty());
        ASSERT_FALSE(FinPotrazivanjaObavezePage::optionKey(m_session.firmId(), QStringLiteral("x")).isEmpty());
        ASSERT_TRUE(kLaptopScreen);
        m_host.resize(1366, 768);
        new QVBoxLayout(&m_host);
        m_host.show();
        m_host.activateWindow();
    }
    void TearDown() override
    {
        test::endRoadClient(m_selector);
    }

    static bool waitUntil(const std::function<bool()>& condition, int ms = 60000) { return QTest::qWaitFor(condition, ms); }
    // The keyboard goes to the window the user looks at: the one the widget stands in.
    static void focus(QWidget* w)
    {
        if (!w->window()->isActiveWindow()) {
            w->window()->activateWindow();
            (void)QTest::qWaitForWindowActive(w->window(), 2000);
        }
        w->setFocus();
    }
    static QString focusName()
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("(none)");
    }

    // The selector over the demo firm, "Finansijsko" by Enter: the module once it has the keyboard.
    FinansijskoApp* openFinance()
    {
        LocalDb::instance().initForSession(m_session).waitForFinished();
        m_selector = test::roadSelector(m_session, m_host);
        return test::openRoadModule<FinansijskoApp>(m_selector, s("Finansijsko"));
    }

    // Ctrl+I, the arrows down to "Kartice poslovnih partnera", Right into it, the arrows down to
    // the report and Enter.
    static bool openPartnerReport(const char* id)
    {
        QMenu* reports = nullptr;
        // The menu opens once the module has read its menu bar from the server.
        if (!waitUntil([&] {
                if (!shownWidget<QMenu>())
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
                reports = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return reports && reports->isVisible();
            }, 30000)) {
            ADD_FAILURE() << "Ctrl+I opens the reports menu";
            return false;
        }
        // An entry by its action's name, a submenu by its text.
        const auto walkTo = [](QMenu* menu, const QString& name) {
            const auto on = [&] {
                const QAction* a = menu->activeAction();
                return a && (a->objectName() == name || (a->menu() && a->text() == name));
            };
            for (int step = 0; step < 60 && !on(); ++step)
                QTest::keyClick(menu, Qt::Key_Down);
            return on() && menu->activeAction()->isEnabled();
        };
        if (!walkTo(reports, s("Kartice poslovnih partnera"))) {
            ADD_FAILURE() << "the partner reports' submenu";
            return false;
        }
        QTest::keyClick(reports, Qt::Key_Right);
        QMenu* partners = nullptr;
        if (!waitUntil([&] {
                partners = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return partners && partners != reports && partners->isVisible();
            }, 5000)) {
            ADD_FAILURE() << "Right opens the partner reports";
            return false;
        }
        if (!walkTo(partners, s(id))) {
            ADD_FAILURE() << "no entry " << id;
            return false;
        }
        test::saveScreenshot(partners, s("fin_road_menu_") + s(id).section(u'.', 1));
        QTest::keyClick(partners, Qt::Key_Return);
        return true;
    }

    // A code field's code typed and taken by Enter, as the operator does.
    static void chooseByTyping(FinCodeChoice* field, const QString& code)
    {
        focus(field->edit());
        QTest::keyClicks(field->edit(), code);
        QTest::keyClick(field->edit(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([field, code] { return field->code() == code; })) << field->edit()->text().toStdString();
    }
    // The report run by Enter on its show button; true once it ended.
    static bool runByEnter(FinLedgerPage* page)
    {
        const int before = page->runsEnded();
        if (!page->parametersOpen()) {
            focus(page->parametersToggle());
            QTest::keyClick(page->parametersToggle(), Qt::Key_Space);
        }
        focus(page->showButton());
        QTest::keyClick(page->showButton(), Qt::Key_Return);
        return waitUntil([page, before] { return page->runsEnded() > before && !page->loading(); });
    }

    QTemporaryDir m_dir;
    zuv::test::ScopedEnv m_local{"LOCALAPPDATA", m_dir.path() + QStringLiteral("/local")};
    zuv::test::ScopedEnv m_appData{"APPDATA", m_dir.path() + QStringLiteral("/appdata")};
    ZuvServerProcess m_server;
    AppSession m_session;
    QWidget m_host;
    QPointer<AppSelectorScreen> m_selector;
    ZuvScopedOverride m_client;
};

TEST_F(PartnerReportsRoad, ReceivablesOf2040DrilledExportedThenTheRevaluationPostedIntoTheDemoOrder)
{
    FinansijskoApp* app = openFinance();
    ASSERT_NE(app, nullptr);

    // "Potraživanja i obaveze" for 2040, run by Enter.
    ASSERT_TRUE(openPartnerReport("fin.obaveze"));
    FinPotrazivanjaObavezePage* receivables = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (receivables = shownWidget<FinPotrazivanjaObavezePage>()) && receivables->startLoaded() && !receivables->loading(); }))
        << (receivables ? receivables->message().toStdString() : std::string("no page"));
    chooseByTyping(receivables->kontoBox(), QStringLiteral("2040"));
    ASSERT_TRUE(runByEnter(receivables));
    ASSERT_GT(receivables->rowCount(), 5) << receivables->message().toStdString();
    EXPECT_EQ(receivables->countLine()->text(), QStringLiteral("Broj stavki: %1").arg(receivables->rowCount()));
    test::settle();
    test::saveScreenshot(&m_host, s("fin_road_potrazivanja_2040"));

    // Enter on the first partner with something overdue: his open items.
    int row = 0;
    while (row < receivables->rowCount() && receivables->display().amounts(row).isteklaOstatak.isZero())
        ++row;
    ASSERT_LT(row, receivables->rowCount());
    const QString partner = receivables->display().row(row).naziv;
    focus(receivables->table());
    QTest::keyClick(receivables->table(), Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(receivables->table(), Qt::Key_Down);
    ASSERT_EQ(receivables->selectedRow(), std::optional<int>(row));
    QTest::keyClick(receivables->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return receivables->openItemsDialog() && receivables->openItemsDialog()->isVisible(); }, 30000))
        << receivables->message().toStdString();
    QPointer<QWidget> items = receivables->openItemsDialog();
    auto* heading = items->findChild<QLabel*>(QStringLiteral("finOpenItemsHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->text().startsWith(QStringLiteral("Otvorene stavke — "))) << heading->text().toStdString();
    EXPECT_TRUE(heading->text().endsWith(partner)) << heading->text().toStdString();
    test::settle();
    test::saveScreenshot(items, s("fin_road_otvorene_stavke"));

    // "Izvezi" by keys, its PDF entry: the file where the save dialog would put it.
    const QString target = m_dir.filePath(QStringLiteral("otvorene_stavke.pdf"));
    (new ZuvServices(items->window()))->provide(FinReportFiles{[target](const QString&, FinReportFileFormat) { return target; }});
    auto* exportButton = items->findChild<QToolButton*>(QStringLiteral("finOpenItemsExport"));
    ASSERT_NE(exportButton, nullptr);
    // The format menu runs its own loop: its keys are pressed from inside it.
    bool pdfChosen = false;
    QTimer::singleShot(0, [&pdfChosen] {
        auto* formats = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!formats)
            return;
        for (int step = 0; step < 4 && !(formats->activeAction() && formats->activeAction()->text() == u"PDF"); ++step)
            QTest::keyClick(formats, Qt::Key_Down);
        pdfChosen = formats->activeAction() && formats->activeAction()->text() == u"PDF";
        QTest::keyClick(formats, pdfChosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    focus(exportButton);
    QTest::keyClick(exportButton, Qt::Key_Space);
    ASSERT_TRUE(pdfChosen) << "the format menu offers PDF";
    ASSERT_TRUE(waitUntil([&] { return QFile(target).size() > 0; }, 30000));
    int code = -1;
    QString errors;
    test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), target}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), target, QStringLiteral("-")}, &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_TRUE(text.contains(partner)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("OTVORENE STAVKE"), Qt::CaseInsensitive)) << text.toStdString();

    // Esc closes the open items, then the report, back to the finance module.
    auto* itemsTable = items->findChild<QTableView*>(QStringLiteral("finOpenItemsTable"));
    ASSERT_NE(itemsTable, nullptr);
    focus(itemsTable);
    QTest::keyClick(itemsTable, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !items || !items->isVisible(); }, 10000));
    QPointer<FinPotrazivanjaObavezePage> shown = receivables;
    // The window comes back to the front as the window manager brings it.
    m_host.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && shown && shown->isAncestorOf(QApplication::focusWidget()); }, 5000)) << focusName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }, 10000));
    m_host.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && app->isAncestorOf(QApplication::focusWidget()); }, 10000)) << focusName().toStdString();

    // "Kursiranje" of 4360 at 118,00, run by Enter and posted into 96/13.
    ASSERT_TRUE(openPartnerReport("fin.pkurs"));
    FinPartnerReportPage* revaluation = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (revaluation = shownWidget<FinPartnerReportPage>()) && revaluation->startLoaded() && !revaluation->loading(); }))
        << (revaluation ? revaluation->message().toStdString() : std::string("no page"));
    EXPECT_EQ(revaluation->title(), QStringLiteral("Kursiranje"));
    chooseByTyping(revaluation->kontoBox(), QStringLiteral("4360"));
    QLineEdit* rate = revaluation->field(QStringLiteral("kurs"));
    focus(rate);
    rate->selectAll();
    QTest::keyClicks(rate, QStringLiteral("118,00"));
    ASSERT_TRUE(runByEnter(revaluation));
    ASSERT_GT(revaluation->rowCount(), 0) << revaluation->message().toStdString();
    const QString fingerprint = revaluation->reply()["fingerprint"].toString();
    ASSERT_FALSE(fingerprint.isEmpty());
    int toPost = 0;
    for (const QJsonValue& r : revaluation->reply()["rows"].toArray())
        if (r.toObject()["kursna_razlika"].toString() != u"0.00")
            ++toPost;
    ASSERT_GT(toPost, 0);
    test::settle();
    test::saveScreenshot(&m_host, s("fin_road_kursiranje"));

    ASSERT_TRUE(revaluation->postButton()->isEnabled());
    focus(revaluation->postButton());
    QTest::keyClick(revaluation->postButton(), Qt::Key_Space);
    // The two picks: the arrows to the row, Enter takes it.
    const auto choose = [&](const QString& key) {
        ASSERT_TRUE(waitUntil([&] { return revaluation->pickDialog() && revaluation->pickDialog()->isVisible(); }, 30000)) << revaluation->message().toStdString();
        QPointer<QWidget> dialog = revaluation->pickDialog();
        auto* table = dialog->findChild<ZuvTable*>(QStringLiteral("finPrPickTable"));
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == table; }, 5000)) << focusName().toStdString();
        const auto chosenKey = [&] { return table->selectedIndex() >= 0 ? table->cellText(table->selectedIndex(), 0) : QString(); };
        for (int step = 0; step < table->displayedCount() && chosenKey() != key; ++step)
            QTest::keyClick(table, Qt::Key_Down);
        ASSERT_EQ(chosenKey(), key);
        QTest::keyClick(table, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }, 5000));
    };
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("96")));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("13")));
    ZuvConfirmDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = shownWidget<ZuvConfirmDialog>()) != nullptr; }, 30000));
    test::saveScreenshot(confirm->window(), s("fin_road_kursiranje_potvrda"));
    QAbstractButton* yes = nullptr;
    for (QAbstractButton* action : confirm->actions())
        if (action->text() == u"Potvrdi knjiženje")
            yes = action;
    ASSERT_NE(yes, nullptr);
    focus(yes);
    QTest::keyClick(yes, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return revaluation->message() == u"Kursne razlike su knjižene u izabrani nalog."; }, 30000))
        << revaluation->message().toStdString();
    EXPECT_FALSE(revaluation->postButton()->isEnabled());
    EXPECT_EQ(revaluation->rowCount(), 0);
    test::settle();
    test::saveScreenshot(&m_host, s("fin_road_kursiranje_knjizeno"));

    // sqlite3 over the server's year: the differences stand once in the order, balanced.
    const QString year = QDir(m_server.dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId()));
    const QString lines = test::runTool(QStringLiteral("sqlite3"),
                                        {year, QStringLiteral("SELECT COUNT(*), SUM(TRIM(konto) = '4360'), printf('%.2f', SUM(CAST(dug AS REAL)) - SUM(CAST(pot AS REAL))) "
                                                              "FROM fin_glk WHERE TRIM(vnal) = '96' AND TRIM(nalog) = '13'")},
                                        &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(lines.trimmed(), QStringLiteral("%1|%2|0.00").arg(2 * toPost).arg(toPost));
    const QString kept = test::runTool(QStringLiteral("sqlite3"), {year, QStringLiteral("SELECT COUNT(*) FROM fin_kursiranje WHERE fingerprint = '%1'").arg(fingerprint)},
                                       &code, &errors);
    EXPECT_EQ(kept.trimmed(), QStringLiteral("1"));
}

} // namespace
