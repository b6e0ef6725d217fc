// The stock card as an operator meets it, over the real zuv_server: an article typed, the report
// run from the keyboard, the running balances, totals and caption read back.

#include "goods/reports/rob_kartica_robe_page.h"

#include "app/desktop/zuv_native_preview.h"
#include "goods/reports/rob_report_outputs.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "goods/reports/rob_report_format.h"

#include "goods/rob_test_support.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace zuv;

namespace {

using test::waitUntil;

class RobKarticaRobePageTest : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        ZuvWidgetRules::ensureInstalled();
        m_window = test::shownWindow(QSize(1500, 850));
    }
    void TearDown() override { m_window.reset(); }

    RobKarticaRobePage* open(RobKarticaPreset preset = {})
    {
        auto* page = new RobKarticaRobePage(demoSession(), std::move(preset), m_window.get());
        page->resize(1450, 800);
        page->QWidget::show();
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        return page;
    }

    void retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        test::settle();
    }

    void run(RobKarticaRobePage* page)
    {
        page->showButton()->setFocus();
        QTest::keyClick(page->showButton(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    }

    std::unique_ptr<QWidget> m_window;
};

TEST_F(RobKarticaRobePageTest, TheCardEndsOnTheStockOfTheListWithExactBalances)
{
    const test::ServerAnswer list = test::firmPost(s_server->url(), QStringLiteral("/rob/izvestaj"),
                                                   {{"izvestaj", "LAGER_LISTA"}, {"magacini", QJsonArray{"1"}}, {"datum_od", "2026-01-01"},
                                                    {"datum_do", "2026-12-31"}, {"sort", "S"}, {"vrsta_artikla", ""}},
                                                   s_token);
    ASSERT_EQ(list.status, 200) << list.detail().toStdString();
    ASSERT_FALSE(list.body["rows"].toArray().isEmpty());
    const QJsonObject article = list.body["rows"].toArray()[0].toObject();

    RobKarticaRobePage* page = open();
    EXPECT_EQ(page->context(), QString::fromUtf8("Period: 01.01.2026 — ") + page->toField()->text() + QStringLiteral("  |  Magacin: svi magacini"));
    page->warehouseBox()->setCurrentIndex(page->warehouseBox()->findData(QStringLiteral("   1")));
    ASSERT_GT(page->warehouseBox()->currentIndex(), 0);
    retype(page->toField(), QStringLiteral("31.12.2026"));
    retype(page->articleField(), article["sifra"].toString());
    run(page);
    ASSERT_EQ(page->message(), QString()) << page->message().toStdString();
    ZuvTable* table = page->table();
    ASSERT_GT(table->displayedCount(), 0);
    EXPECT_EQ(page->rows().last().stanje, ZuvNumber::parse(article["stanje"].toString()));
    // The stock column and the footer show the balance as "1.234,500".
    EXPECT_EQ(table->cellText(table->displayedCount() - 1, 7), robNumberText(page->rows().last().stanje, 3));
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));
    EXPECT_EQ(table->footerText(7), table->cellText(table->displayedCount() - 1, 7));
    EXPECT_TRUE(page->context().endsWith(QStringLiteral("Magacin: ") + page->warehouseBox()->currentText())) << page->context().toStdString();
    EXPECT_EQ(page->showButton()->text(), QStringLiteral("Osveži izveštaj"));
    test::saveScreenshot(page, QStringLiteral("rob_kartica_robe"));

    // The two column options, by keys: the screen and the documents gain the same columns.
    const int columns = int(table->config().columns.size());
    page->dtLastColumnBox()->setFocus();
    QTest::keyClick(page->dtLastColumnBox(), Qt::Key_Space);
    page->rucRabatBox()->setFocus();
    QTest::keyClick(page->rucRabatBox(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return int(table->config().columns.size()) == columns + 5; }));
    EXPECT_EQ(table->cellText(0, 2), robFormatDtLast(page->rows().first().dtLast));
    EXPECT_EQ(table->cellText(0, columns + 1), robNumberText(page->rows().first().rucIzlaz, 2));
    EXPECT_EQ(table->footerText(8), table->cellText(table->displayedCount() - 1, 8)); // the stock band moved with its column
    const RobKarticaOutput card = page->output();
    EXPECT_TRUE(card.kolonaDatumaPromene && card.rucRabat);
    EXPECT_EQ(robKarticaOutputHeaders(card.kolonaDatumaPromene, card.rucRabat).size(), 18);

    // "PDF prikaz" of the report frame: the card's PDF in the viewer, titled as the page.
    QStringList opened;
    ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(demoSession()), true);
    ZuvPdfDialog::setDetachedOpener([&opened](const ZuvDesktopSession&, const QVariantMap& payload) -> QCoro::Task<void> {
        opened.append(payload.value(QStringLiteral("title")).toString());
        co_return;
    });
    QPushButton* pdf = page->presentation()->pdfAction();
    ASSERT_TRUE(pdf->isEnabled());
    pdf->setFocus();
    QTest::keyClick(pdf, Qt::Key_Space);
    const bool shown = waitUntil([&] { return opened.size() == 1; });
    ZuvPdfDialog::setDetachedOpener({});
    ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(demoSession()), false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(opened[0], QStringLiteral("Kartica robe"));
}

TEST_F(RobKarticaRobePageTest, RefusedParametersSendNothingAndKeepTheShownResult)
{
    RobKarticaRobePage* page = open();
    run(page);
    EXPECT_EQ(page->message(), QString::fromUtf8("Izaberi šifru robe."));
    retype(page->articleField(), QStringLiteral("NEMA-TAKVE"));
    retype(page->fromField(), QStringLiteral("02.02.2026"));
    retype(page->toField(), QStringLiteral("01.02.2026"));
    run(page);
    EXPECT_EQ(page->message(), QString::fromUtf8("Datum do mora biti veći ili jednak datumu od."));
    retype(page->toField(), QStringLiteral("02.02.2026"));
    run(page);
    EXPECT_EQ(page->message(), QStringLiteral("Nema podataka za izabrane uslove."));
    EXPECT_EQ(page->table()->displayedCount(), 0);
}

} // namespace
