// The demo operator's road through the goods reports over the real zuv_server and the demo firm
// as it comes: "Lager lista" from its destination opens a row's card for real, an open order of
// the demo takes its fixed assets' depreciation, and the sales analysis draws its graph.

#include "goods/reports/rob_amortization_dialog.h"
#include "goods/reports/rob_commercial_page.h"
#include "goods/reports/rob_kartica_robe_page.h"
#include "goods/reports/rob_lager_lista_page.h"

#include "app/desktop/zuv_native_preview.h"
#include "goods/reports/rob_report_test_support.h"
#include "goods/rob_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace zuv;

namespace {

using test::waitUntil;

class RobDemoWalk : public test::RobReportScreenSuite
{
protected:
    // Enter on the button only once it has the keys: on a button without them Enter presses nothing.
    static void pressByKey(QPushButton* button)
    {
        button->setFocus();
        ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); })) << button->objectName().toStdString();
        test::settle();
        QTest::keyClick(button, Qt::Key_Return);
    }
};

TEST_F(RobDemoWalk, TheListOpensACardAnOrderTakesItsDepreciationAndTheSalesShowTheirGraph)
{
    const AppSession session = demoSession({.firmName = test::kDemoFirmName});

    // "Lager lista" of the central warehouse, Enter on its first row: the card of that article.
    QWidget* built = ZuvNavigationRegistry::report(QStringLiteral("rob.lager")).page(zuvDesktopSession(session), m_window.get());
    auto* list = qobject_cast<RobLagerListaPage*>(built);
    ASSERT_NE(list, nullptr);
    list->resize(1450, 800);
    list->show();
    ASSERT_TRUE(waitUntil([&] { return !list->loading() && !list->warehouseChoice()->entries().isEmpty(); }));
    const QString warehouse = list->warehouseChoice()->entries().first().first;
    test::typeCode(list->warehouseChoice(), warehouse.trimmed());
    ASSERT_TRUE(waitUntil([&] { return list->warehouseChoice()->code() == warehouse; }));
    pressByKey(list->showButton());
    ASSERT_TRUE(waitUntil([&] { return !list->loading() && list->table()->displayedCount() > 0; }, 30000)) << list->message().toStdString();
    const QString article = list->table()->cellText(0, 0).trimmed();
    list->table()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    RobKarticaRobePage* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (RobKarticaRobePage* c : m_window->findChildren<RobKarticaRobePage*>())
            card = c->isVisible() ? c : card;
        return card && !card->loading() && !card->rows().isEmpty();
    }, 30000));
    EXPECT_EQ(card->articleField()->text().trimmed(), article);
    EXPECT_EQ(card->table()->footerText(0), QStringLiteral("UKUPNO"));
    QPointer<RobKarticaRobePage> shown(card);
    card->table()->setFocus();
    QTest::keyClick(card->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    delete list;

    // The demo's open calculation KAL/5 takes the depreciation of the firm's fixed assets.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + test::ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    const auto written = [&db] {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj "
                                        "AND d.broj = s.broj WHERE TRIM(d.vnal) = 'KAL' AND TRIM(d.nalog) = '5' AND s.vrsta = 'AMO'"))
            .toInt();
    };
    ASSERT_EQ(written(), 0);
    auto* depreciation = new RobAmortizationDialog(session, QStringLiteral("KAL"), QStringLiteral("5"), QStringLiteral("15.06.2026"), m_window.get());
    depreciation->resize(1200, 700);
    depreciation->show();
    depreciation->confirm = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
    pressByKey(depreciation->previewButton());
    ASSERT_TRUE(waitUntil([&] { return !depreciation->busy() && depreciation->previewHeld(); }, 30000)) << depreciation->message().toStdString();
    const int rows = depreciation->rowCount();
    ASSERT_GT(rows, 0) << depreciation->message().toStdString();
    pressByKey(depreciation->applyButton());
    ASSERT_TRUE(waitUntil([&] { return !depreciation->busy() && depreciation->applied(); }, 30000)) << depreciation->message().toStdString();
    EXPECT_EQ(written(), rows);
    delete depreciation;

    // The sales of the year by month, with the graph.
    auto* sales = new RobCommercialPage(session, QStringLiteral("I"), m_window.get());
    sales->resize(1450, 800);
    sales->show();
    // Its start data first; "Grafikon" is among the additional options.
    ASSERT_TRUE(waitUntil([&] { return !sales->busy() && !sales->selectedWarehouses().isEmpty(); })) << sales->message().toStdString();
    // The report frame gives itself the keys once it stands; only then do they go on to the options,
    // or its late grab would take them back from the button Enter is meant for.
    ASSERT_TRUE(waitUntil([&] { return sales->isAncestorOf(QApplication::focusWidget()); }));
    test::settle();
    sales->moreOptionsButton()->setFocus();
    QTest::keyClick(sales->moreOptionsButton(), Qt::Key_Space);
    sales->graphBox()->setFocus();
    QTest::keyClick(sales->graphBox(), Qt::Key_Space);
    pressByKey(sales->showButton());
    ASSERT_TRUE(waitUntil([&] { return !sales->busy() && sales->table()->displayedCount() > 0; }, 30000)) << sales->message().toStdString();
    ASSERT_TRUE(sales->graph()->isVisible());
    const QList<ZuvNumber> amounts = sales->graph()->amounts();
    EXPECT_GT(std::max_element(amounts.begin(), amounts.end())->sign(), 0);
    delete sales;
}

} // namespace
