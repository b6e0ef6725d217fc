// The stock list as an operator meets it, over the real zuv_server: the list loaded, totalled,
// sorted by a column with ties kept in the server's order, and Enter opening the row's card.

#include "goods/reports/rob_lager_lista_page.h"

#include "goods/reports/rob_report_format.h"
#include "goods/rob_test_support.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

using namespace zuv;

namespace {

using test::waitUntil;

RobLagerRow row(const char* sifra, const char* naziv, const char* stanje, const char* saldo)
{
    return RobLagerRow::fromJson(QJsonObject{{"sifra", sifra}, {"naziv", naziv}, {"stanje", stanje}, {"duguje", saldo},
                                             {"potrazuje", "0"}, {"saldo", saldo}});
}

TEST(RobLagerColumns, ValuesTotalsAndAStableSort)
{
    EXPECT_EQ(robLagerHeaders(false, true).last(), QString::fromUtf8("Brojač"));
    EXPECT_EQ(robLagerHeaders(true, false).size(), 11);
    const QList<RobLagerRow> rows{row("3", "Brašno", "1", "0.10"), row("1", "Šećer", "2", "0.20"), row("2", "Brašno", "3", "0.30")};
    const QVariantList totals = robLagerTotals(rows, false, false);
    EXPECT_EQ(totals[0].toString(), "UKUPNO");
    EXPECT_EQ(totals[9].value<ZuvNumber>(), ZuvNumber::parse(u"0.60")); // exact, not 0.6000000000000001
    EXPECT_FALSE(totals[5].isValid());
    QStringList codes;
    for (const RobLagerRow& r : robLagerSorted(rows, false, 1, true))
        codes << r.sifra;
    EXPECT_EQ(codes, (QStringList{"3", "2", "1"})); // the two "Brašno" rows keep the server's order
    codes.clear();
    for (const RobLagerRow& r : robLagerSorted(rows, false, 5, false))
        codes << r.sifra;
    EXPECT_EQ(codes, (QStringList{"2", "1", "3"}));
}

class RobLagerListaPageTest : public test::DemoServerSuite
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

TEST_F(RobLagerListaPageTest, TheListTotalsSortsAndOpensTheCard)
{
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->warehouseBox()->count() > 1; }));
    page->warehouseBox()->setCurrentIndex(1);
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    ZuvTable* table = page->table();
    EXPECT_TRUE(page->context().endsWith(QStringLiteral("Magacin: ") + page->warehouseBox()->currentText())) << page->context().toStdString();
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));

    const QString selected = table->cellText(table->selectedIndex(), 0);
    page->sortBy(QStringLiteral("Naziv"));
    QStringList names;
    for (int i = 0; i < table->displayedCount(); ++i)
        names << table->cellText(i, 1);
    QStringList expected = names;
    std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(names, expected);
    EXPECT_EQ(table->cellText(table->selectedIndex(), 0), selected); // the selection follows its row
    test::saveScreenshot(page, QStringLiteral("rob_lager_lista"));

    std::optional<RobKarticaPreset> opened;
    page->openCard = [&opened](const RobKarticaPreset& p) { opened = p; };
    table->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    test::settle();
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_TRUE(opened->autoShow);
    EXPECT_EQ(opened->magacin, page->warehouseBox()->currentData().toString());
    EXPECT_EQ(opened->sifraRobe, table->cellText(0, 0));
}

} // namespace
