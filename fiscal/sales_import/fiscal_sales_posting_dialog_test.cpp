// The posting dialog against the real zuv_server: two imported documents of two days, each line
// the replacement article of its rate, prepared, placed and posted once.

#include "fiscal/sales_import/fiscal_sales_posting_dialog.h"

#include "goods/rob_panel.h"
#include "goods/robno_app.h"

#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "fiscal/sales_import/fiscal_sales_import_test_support.h"
#include "goods/rob_test_support.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::waitUntil;
using zuv::test::ZuvServerProcess;

class FiscalSalesPostingDialogTest : public test::FiscalSalesScreenSuite
{
protected:
    void TearDown() override
    {
        delete m_dialog;
        FiscalSalesScreenSuite::TearDown();
    }

    // Two documents of two days imported under the replacement article 1001 of 20 %.
    QStringList imported(int first)
    {
        std::vector<zuv::testing::ReceiptSpec> receipts;
        for (int i = 0; i < 3; ++i) {
            zuv::testing::ReceiptSpec r;
            r.pfr = QStringLiteral("PD11PD11-EF56GH78-") + QString::number(first + i);
            r.tin = QStringLiteral("101234569");
            r.time = (i < 2 ? QStringLiteral("20") : QStringLiteral("21")) + QStringLiteral(".01.2026. 10:00:00");
            receipts.push_back(r);
        }
        FiscalSalesOptions options;
        options.set("goods_20", "1001");
        options.set("vnal", "OTP");
        options.set("consumer_partner", "1");
        const QString xml = zuv::testing::exportXml(receipts);
        const FiscalSalesPlan plan = FiscalSalesPlan::build(FiscalSalesExport::readReviewed(xml), {{"PD11PD11", "   2"}}, options,
                                                            QStringLiteral("101234569"), std::nullopt, {}, std::nullopt, QStringLiteral("2026"));
        ZuvJsonList groups;
        QStringList ids;
        for (const FiscalSalesDocument& d : plan.groups) {
            groups.push_back(d.toJson());
            ids.append(d.id);
        }
        const ZuvJsonMap overlap = call(QStringLiteral("overlap"), ZuvJsonMap().set("xml", xml).set("groups", groups));
        call(QStringLiteral("import"),
             ZuvJsonMap().set("xml", xml).set("groups", groups).set("overlap_revision", fiscal_json::textOf(overlap, "revision")));
        return ids;
    }

    FiscalSalesPostingDialog* open(const QStringList& ids, bool autoPost)
    {
        m_dialog = new FiscalSalesPostingDialog(m_session, ids, autoPost, false, std::nullopt, m_window.get());
        m_dialog->show();
        return m_dialog;
    }

    QPointer<FiscalSalesPostingDialog> m_dialog;
};

TEST_F(FiscalSalesPostingDialogTest, TwoDocumentsArePreparedPlacedAndPostedOnce)
{
    const QStringList ids = imported(1);
    ASSERT_EQ(ids.size(), 2);
    FiscalSalesPostingDialog* dialog = open(ids, false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    // A partner row and one goods row per document, the article recognised from the options.
    ASSERT_EQ(dialog->rows().size(), 4);
    EXPECT_EQ(dialog->rows()[0].value("role").toString(), "Partner");
    EXPECT_EQ(dialog->rows()[0].value("source_name").toString(), "Potrošač");
    EXPECT_EQ(dialog->rows()[0].value("sifra").toString(), "1");
    EXPECT_EQ(dialog->rows()[1].value("sifra").toString(), "1001");
    EXPECT_EQ(dialog->rows()[1].value("gross").toString(), "240.00");
    EXPECT_FALSE(dialog->postButton()->isEnabled());

    dialog->prepareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(dialog->preparedCount(), 2);
    EXPECT_EQ(dialog->tab(), FiscalSalesPostingDialog::Recap);
    ZuvTable* recap = dialog->table();
    ASSERT_EQ(recap->rows().size(), 2);
    EXPECT_TRUE(recap->rows()[0].value("target_order").toString().startsWith(u"OTP / ")) << recap->rows()[0].value("target_order").toString().toStdString();
    EXPECT_FALSE(recap->rows()[0].value("target_number").toString().isEmpty());
    test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_posting_recap"));

    dialog->postButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !m_dialog || dialog->result() == QDialog::Accepted; }, 20000)) << dialog->errorText().toStdString();
    ASSERT_TRUE(dialog->answer());
    EXPECT_EQ(fiscal_json::listOf(*dialog->answer(), "results").size(), 2u);

    // The goods window offers the recapitulation for an order the posting made, and names it.
    const ZuvJsonMap first = fiscal_json::listOf(*dialog->answer(), "results")[0].map();
    const QString vnal = fiscal_json::textOf(first, "vnal");
    const QString nalog = fiscal_json::textOf(first, "nalog");
    QStringList asked;
    RobnoApp::setFiscalSalesRecap([&asked](QWidget*, AppSession, QString v, QString n) -> QCoro::Task<void> {
        asked << v + u'/' + n;
        co_return;
    });
    RobnoApp::setPrepareWindow([](RobnoApp*) {});
    auto* goods = new RobnoApp(m_session, std::nullopt, false, m_window.get());
    goods->show();
    ASSERT_TRUE(waitUntil([&] { return !goods->loading() && !goods->vrste().isEmpty(); }, 20000));
    for (int i = 0; i < goods->vrste().size(); ++i)
        if (goods->vrste()[i].vnal.trimmed() == vnal)
            goods->selectVrsta(i);
    ASSERT_TRUE(waitUntil([&] { return !goods->loading() && !goods->nalozi().isEmpty() && goods->nalozi()[0].vnal.trimmed() == vnal; }, 20000));
    for (int i = 0; i < goods->nalozi().size(); ++i)
        if (goods->nalozi()[i].nalog.trimmed() == nalog)
            goods->selectNalog(i);
    ASSERT_TRUE(waitUntil([&] { return !goods->loading() && !goods->dokumenti().isEmpty(); }, 20000));
    bool offered = false;
    for (const auto& [text, enabled] : goods->panel(1)->menuItems())
        offered = offered || (text == u"Rekapitulacija RI-ZUZ" && enabled);
    ASSERT_TRUE(offered);
    goods->panel(1)->chooseEntry(QStringLiteral("Rekapitulacija RI-ZUZ"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringList{vnal + u'/' + nalog});
    const ZuvJsonMap linked = call(QStringLiteral("order"), ZuvJsonMap().set("vnal", vnal).set("nalog", nalog));
    EXPECT_EQ(fiscal_json::listOf(linked, "documents").size(), 1u);
    RobnoApp::setFiscalSalesRecap({});
    RobnoApp::setPrepareWindow({});
    delete goods;

    // Opened again unattended, the batch posts on its own and the server creates nothing new.
    delete m_dialog;
    FiscalSalesPostingDialog* again = open(ids, true);
    ASSERT_TRUE(waitUntil([&] { return again->answer().has_value(); }, 20000)) << again->errorText().toStdString();
    for (const ZuvJsonValue& r : fiscal_json::listOf(*again->answer(), "results"))
        EXPECT_TRUE(r.map().find(QStringLiteral("already_posted"))->toBool());
}

TEST_F(FiscalSalesPostingDialogTest, AnArticleTypedOverNeedsANewPreparationAndItsRateMustBeTheReceipts)
{
    const QStringList ids = imported(11);
    FiscalSalesPostingDialog* dialog = open(ids.mid(0, 1), false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    dialog->prepareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && dialog->preparedCount() == 1; }, 20000)) << dialog->errorText().toStdString();
    dialog->go(FiscalSalesPostingDialog::Goods);
    ASSERT_TRUE(waitUntil([&] { return dialog->tab() == FiscalSalesPostingDialog::Goods; }));
    // The goods row gets article 1003, of 10 %, typed over the proposal.
    ZuvTable* grid = dialog->table();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return grid->isRowEditing(); }));
    QWidget* editor = grid->cellEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("1003"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->preparedCount() == 0; })) << grid->errorText().toStdString();
    EXPECT_EQ(dialog->rows()[1].value("sifra").toString(), "1003");
    EXPECT_FALSE(dialog->postButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy() && !grid->isRowEditing(); }));
    dialog->prepareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->errorText().isEmpty(); }, 20000));
    EXPECT_EQ(dialog->errorText(), "Poreska stopa robe 1003 ne odgovara izvoru.");
    EXPECT_EQ(dialog->preparedCount(), 0);
}

} // namespace
} // namespace zuv
