// The sales analysis as an operator meets it, over the real zuv_server, and its column sets and
// the margin reduced by rebates.

#include "goods/reports/rob_commercial_page.h"

#include "app/export/zuv_export_test_support.h"
#include "finance/report_output/fin_report_output.h"
#include "goods/reports/rob_report_output_actions.h"
#include "goods/reports/rob_report_test_support.h"

#include "goods/reports/rob_report_format.h"
#include "goods/rob_test_support.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QJsonArray>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace zuv;

namespace {

using test::waitUntil;

QStringList keysOf(const QJsonObject& parameters)
{
    QStringList keys;
    for (const RobCommercialColumn& c : robCommercialColumns(parameters))
        keys << c.key;
    return keys;
}

TEST(RobCommercialColumns, EveryKindOfAnalysisHasItsColumns)
{
    const QJsonObject sales{{"direction", "I"}, {"metric", "izn"}};
    EXPECT_EQ(keysOf(sales), (QStringList{"sifra", "naziv", "jm", "kol", "iznos", "rabat", "neto"}));
    QJsonObject ruc = sales;
    ruc.insert("show_ruc", true);
    EXPECT_EQ(keysOf(ruc), (QStringList{"sifra", "naziv", "jm", "kol", "iznos", "ruc", "rabat", "marza", "marza_pct"}));
    EXPECT_EQ(keysOf({{"direction", "U"}}), (QStringList{"sifra", "naziv", "jm", "kol", "iznos", "rabat", "rabat_pct"}));
    EXPECT_EQ(robCommercialColumns({{"direction", "U"}})[4].title, QStringLiteral("Nabavna vrednost"));

    QJsonObject monthly = sales;
    monthly.insert("monthly", true);
    QStringList keys = keysOf(monthly);
    EXPECT_EQ(keys.size(), 3 + 12 + 1);
    EXPECT_EQ(keys[3], "izn01");
    EXPECT_EQ(keys.last(), "iznos");
    monthly.insert("metric", "combined");
    const QList<RobCommercialColumn> combined = robCommercialColumns(monthly);
    EXPECT_EQ(combined.size(), 3 + 24 + 2);
    EXPECT_EQ(combined[4].title, QStringLiteral("Jan\nRUC"));
    EXPECT_EQ(combined[17].title, QStringLiteral("Avg\nIznos"));
    EXPECT_EQ(combined.last().title, QStringLiteral("Ukupno RUC"));
    monthly.insert("metric", "kol");
    EXPECT_EQ(keysOf(monthly).last(), "kol");
    // A recapitulation by partner is never monthly.
    monthly.insert("recap", true);
    EXPECT_EQ(keysOf(monthly), (QStringList{"sifra", "naziv", "kol", "iznos", "rabat", "neto"}));
}

TEST(RobCommercialColumns, RebatesReduceTheMonthlyMarginOnly)
{
    const QJsonObject row{{"ruc", "200.00"}, {"rabat", "40.00"}, {"ruc02", "160.00"}, {"rab02", "40.00"}, {"ruc03", "x"}};
    const QJsonObject on{{"rebate_ruc", true}, {"monthly", true}};
    const QJsonObject shown = robCommercialDisplayRow(row, on);
    EXPECT_EQ(shown["ruc"].toString(), "160.00");
    EXPECT_EQ(shown["ruc02"].toString(), "120.00");
    EXPECT_EQ(shown["ruc03"].toString(), "0.00"); // unreadable counts as 0
    EXPECT_EQ(robCommercialDisplayRow(row, {{"rebate_ruc", true}})["ruc"].toString(), "200.00");
    EXPECT_EQ(robCommercialDisplayRow(row, {{"rebate_ruc", true}, {"monthly", true}, {"recap", true}})["ruc"].toString(), "200.00");
}

TEST(RobCommercialColumns, TheGraphReadsTheMonthlyTotals)
{
    const QJsonObject result{{"monthly_totals", QJsonArray{QJsonObject{{"amount", "400.00"}, {"ruc", "160.00"}, {"rebate", "40.00"}},
                                                           QJsonObject{{"amount", "nije broj"}, {"ruc", "-5.50"}}}}};
    EXPECT_EQ(robCommercialGraphValue(result, {}, 0, "amount"), 400.0);
    EXPECT_EQ(robCommercialGraphValue(result, {}, 0, "ruc"), 160.0);
    EXPECT_EQ(robCommercialGraphValue(result, {{"rebate_ruc", true}}, 0, "ruc"), 120.0);
    EXPECT_EQ(robCommercialGraphValue(result, {}, 1, "amount"), 0.0);
    EXPECT_EQ(robCommercialGraphValue(result, {{"rebate_ruc", true}}, 1, "ruc"), -5.5);
    EXPECT_EQ(robCommercialGraphValue(result, {}, 7, "amount"), 0.0); // beyond the reply's months
}

class RobCommercialPageTest : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        ZuvWidgetRules::ensureInstalled();
        m_window = test::shownWindow(QSize(1500, 850));
    }
    void TearDown() override { m_window.reset(); }
    std::unique_ptr<QWidget> m_window;
};

TEST_F(RobCommercialPageTest, ADateThatDoesNotReadIsRefusedWithItsKindAndAsksNothing)
{
    auto* page = new RobCommercialPage(demoSession(), QStringLiteral("I"), m_window.get());
    page->resize(1450, 800);
    page->show();
    page->input(QStringLiteral("datum_do"))->setText(QStringLiteral("32.12.2026"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->message().isEmpty(); }));
    EXPECT_EQ(page->message(), QStringLiteral("FormatException: Neispravan datum: 32.12.2026"));
    EXPECT_EQ(page->requests(), 0);
    delete page;
}

TEST_F(RobCommercialPageTest, PrikazSwitchesTheMonthsWithoutARequest)
{
    auto* page = new RobCommercialPage(demoSession(), QStringLiteral("I"), m_window.get());
    page->resize(1450, 800);
    page->show();
    page->monthlyBox()->setFocus();
    QTest::keyClick(page->monthlyBox(), Qt::Key_Space);
    page->rebateRucBox()->setFocus();
    QTest::keyClick(page->rebateRucBox(), Qt::Key_Space);
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    ASSERT_EQ(page->requests(), 1);
    ZuvTable* table = page->table();
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));

    // "Prikaz" by keys: the months become RUC, reduced by the rebates, with no second request.
    page->metricBox()->setFocus();
    QTest::keyClick(page->metricBox(), Qt::Key_Down);
    test::settle();
    ASSERT_EQ(page->metricBox()->currentData().toString(), "ruc");
    EXPECT_EQ(page->resultParameters()["metric"].toString(), "ruc");
    EXPECT_EQ(page->requests(), 1);
    test::saveScreenshot(page, QStringLiteral("rob_commercial_ruc"));
    page->metricBox()->setFocus();
    QTest::keyClick(page->metricBox(), Qt::Key_Up);
    QTest::keyClick(page->metricBox(), Qt::Key_Up);
    test::settle();
    EXPECT_EQ(page->metricBox()->currentData().toString(), "kol");
    EXPECT_EQ(page->requests(), 1);
    EXPECT_EQ(page->resultParameters()["metric"].toString(), "kol");
}

// The keyboard starts in "Datum od": Enter there, or in another field of the form, shows the report.
TEST_F(RobCommercialPageTest, EnterInAFieldShowsTheReport)
{
    auto* page = new RobCommercialPage(demoSession(), QStringLiteral("I"), m_window.get());
    page->resize(1450, 800);
    page->show();
    page->input(QStringLiteral("datum_od"))->setFocus();
    QTest::keyClick(page->input(QStringLiteral("datum_od")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    EXPECT_EQ(page->requests(), 1);
    page->input(QStringLiteral("sifra_do"))->setFocus();
    QTest::keyClick(page->input(QStringLiteral("sifra_do")), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->requests() == 2; })) << page->message().toStdString();
}

// Opened from the module menu outside the desktop the page sits in a dialog: Esc closes it from a
// field and from the table of a shown report.
TEST_F(RobCommercialPageTest, OpenedFromTheMenuItClosesByEsc)
{
    for (const bool fromTable : {false, true}) {
        QPointer<RobCommercialPage> page;
        auto* opener = new QLineEdit(m_window.get());
        opener->show();
        showZuvModulePage(opener, [&](QWidget* parent) { return page = new RobCommercialPage(demoSession(), QStringLiteral("I"), parent); },
                          QStringLiteral("rob.commercial.list"), ZuvDesktopSession{});
        ASSERT_TRUE(waitUntil([&] { return page && page->isVisible(); }));
        QWidget* target = page->input(QStringLiteral("datum_od"));
        if (fromTable) {
            page->showButton()->setFocus();
            QTest::keyClick(page->showButton(), Qt::Key_Return);
            ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
            target = page->table();
        }
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr; })) << fromTable;
        delete opener;
    }
}

TEST_F(RobCommercialPageTest, TheGraphShowsTheMonthsOfTheShownResult)
{
    auto* page = new RobCommercialPage(demoSession(), QStringLiteral("I"), m_window.get());
    page->resize(1450, 800);
    page->show();
    EXPECT_FALSE(page->graph()->isVisible());
    page->graphBox()->setFocus();
    QTest::keyClick(page->graphBox(), Qt::Key_Space);
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    ASSERT_TRUE(page->graph()->isVisible());
    const QList<double> amounts = page->graph()->amounts();
    ASSERT_EQ(amounts.size(), 12);
    EXPECT_GT(*std::max_element(amounts.begin(), amounts.end()), 0.0);
    const int busiest = int(std::max_element(amounts.begin(), amounts.end()) - amounts.begin());
    const QPoint over(page->graph()->width() * (2 * busiest + 1) / 24, 70);
    EXPECT_EQ(page->graph()->tipAt(over), commercialValue(QString::number(amounts[busiest], 'f', 2), true, 2));
    test::saveScreenshot(page, QStringLiteral("rob_commercial_graph"));

    // "Izvezi" → "PDF": the same months as a line chart above the table.
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("prodaja.PDF"));
    setFinSaveLocationProvider([&chosen](const QString&, FinReportFileFormat) { return chosen; });
    test::chooseFromMenu(page->outputs()->exportButton(), 1);
    ASSERT_TRUE(waitUntil([&] { return !page->outputs()->notice().isEmpty(); }));
    setFinSaveLocationProvider({});
    EXPECT_EQ(page->outputs()->notice(), QStringLiteral("Fajl je sačuvan: ") + chosen); // ".PDF" is taken as the extension
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), chosen, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Mesečni pregled — plavo: iznos, narandžasto: RUC")));
    EXPECT_TRUE(text.contains(QStringLiteral("Prodaja artikala")));
    EXPECT_TRUE(text.contains(QStringLiteral("UKUPNO")));
    EXPECT_TRUE(text.contains(QStringLiteral("str 1/")));
    // The first page as the reader sees it, beside the screens' pictures.
    test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"),
                                               chosen, test::buildDir() + QStringLiteral("/screenshots/rob_commercial_pdf")});
}

TEST_F(RobCommercialPageTest, AWaitThatGetsNoReplyIsGivenUpByKeys)
{
    QTcpServer silent;
    const AppSession session = test::unansweredSession(demoSession(), silent);
    ASSERT_TRUE(silent.isListening());
    auto* page = new RobCommercialPage(session, QStringLiteral("I"), m_window.get());
    page->resize(1450, 800);
    page->show();
    EXPECT_FALSE(page->cancelButton()->isVisible());
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->busy() && page->cancelButton()->isVisible(); }));
    page->cancelButton()->setFocus();
    QTest::keyClick(page->cancelButton(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(page->message(), QStringLiteral("Exception: Zahtev je prekinut."));
    EXPECT_TRUE(page->showButton()->isEnabled());
}

} // namespace
