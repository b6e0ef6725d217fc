// The posting dialog against the real zuv_server: two imported documents of two days, each line
// the replacement article of its rate, prepared, placed and posted once; and posted from the
// automatic posting window, which keeps the written documents as its last batch.

#include "fiscal/sales_import/fiscal_sales_posting_dialog.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "fiscal/sales_import/fiscal_sales_registration.h"

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "goods/auto_posting_stock_navigation.h"

#include "goods/rob_panel.h"
#include "goods/robno_app.h"

#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "fiscal/sales_import/fiscal_sales_import_test_support.h"
#include "goods/rob_test_support.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/sifarnici_api_client.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table.h"
#include "goods/robno_services.h"
#include "ui/desktop/zuv_services.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::waitUntil;
using zuv::test::ZuvServerProcess;

// Drives the posting dialog with real clicks and key presses and checks its rows, error texts and
// answer, then what the server and the local code lists hold. The fixture turns receipts into
// documents through the server's overlap and import calls and hands their ids to a dialog opened
// over the suite's window. A test waits until the dialog is idle, prepares, and where it goes that
// far posts; each step starts work that ends later, so every click is followed by a wait before
// its result is read. Tests in this fixture use receipt numbers of their own, so one test's import
// does not meet another's.
class FiscalSalesPostingDialogTest : public test::FiscalSalesScreenSuite
{
protected:
    void TearDown() override
    {
        // The pointer is null when a test has already deleted its dialog, and deleting null does
        // nothing. The dialog goes first, while the suite's window that is its parent still
        // exists.
        delete m_dialog;
        FiscalSalesScreenSuite::TearDown();
    }

    // One document of article lines (not by rate) with the given options, imported.
    QStringList importedArticles(const QString& pfr, const QString& name, FiscalSalesOptions options)
    {
        zuv::testing::ReceiptSpec r;
        r.pfr = pfr;
        r.tin = QStringLiteral("101234569");
        r.time = QStringLiteral("22.01.2026. 10:00:00");
        r.lines[0].name = name;
        // These three settings are written last, so they win over whatever the caller passed. With
        // by_tax_rate off the document keeps the receipt's article name, which is what the
        // recognition tests look for; options is a copy, so the caller's object does not change.
        options.set("by_tax_rate", false);
        options.set("vnal", "OTP");
        options.set("consumer_partner", "1");
        // The part of pfr before the first dash names the cash register: LK11LK11-EF56GH78-1 gives
        // LK11LK11, which importPlan uses as the key when it assigns the register to a warehouse.
        return importPlan(zuv::testing::exportXml({r}), pfr.section(u'-', 0, 0), options);
    }

    // Builds the plan locally, sends its groups to the server and returns their ids in plan order.
    // Tests rely on that order when they take the first id alone or read the dialog's rows by
    // index.
    QStringList importPlan(const QString& xml, const QString& cash, const FiscalSalesOptions& options)
    {
        // The register is mapped to warehouse 2, written as a code padded on the left to four
        // characters. The same padded form, after a colon, is the key of the warehouse's article
        // links further down.
        const FiscalSalesPlan plan = FiscalSalesPlan::build(FiscalSalesExport::readReviewed(xml), {{cash, "   2"}}, options,
                                                            QStringLiteral("101234569"), std::nullopt, {}, std::nullopt, QStringLiteral("2026"));
        ZuvJsonList groups;
        QStringList ids;
        for (const FiscalSalesDocument& d : plan.groups) {
            groups.push_back(d.toJson());
            ids.append(d.id);
        }
        // The overlap call has to come before the import, because the import sends back the
        // revision that it returned. Both calls carry the same xml and the same groups.
        const ZuvJsonMap overlap = call(QStringLiteral("overlap"), ZuvJsonMap().set("xml", xml).set("groups", groups));
        call(QStringLiteral("import"),
             ZuvJsonMap().set("xml", xml).set("groups", groups).set("overlap_revision", fiscal_json::textOf(overlap, "revision")));
        return ids;
    }

    // The code typed into the goods row's code cell and saved.
    void typeCode(FiscalSalesPostingDialog* dialog, const QString& code)
    {
        // Down is pressed once, so the grid must stand on row 0, the partner row, for the edit to
        // land in row 1, which the wait below reads. A failed ASSERT in here leaves only this
        // helper, and the calling test goes on.
        ZuvTable* grid = dialog->table();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return grid->isRowEditing(); }));
        QWidget* editor = grid->cellEditor();
        ASSERT_NE(editor, nullptr);
        // The cell may already hold a proposed code. Selecting it all first makes the typed code
        // replace it instead of being added to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, code);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return dialog->rows()[1].value("sifra").toString() == code; })) << grid->errorText().toStdString();
        // The new code can show in the rows while the grid is still saving or closing its editor.
        // Waiting for both to end keeps the caller's next click from falling into an open edit.
        ASSERT_TRUE(waitUntil([&] { return !grid->isBusy() && !grid->isRowEditing(); }));
    }

    // The server's links of warehouse 2.
    QList<QJsonObject> warehouseLinks()
    {
        // Asks the server and not the local copy, so a test can tell a link that was really saved
        // from one that only the workstation knows. The result() call blocks until the reply is
        // there.
        const server::SifarniciApiClient api(s_server->url());
        QList<QJsonObject> links;
        const QJsonArray rows = api.sifarniciList(QStringLiteral("roba_pp"), ZuvServerProcess::demoFirmId(), QStringLiteral("2026"),
                                                  m_session.bearerToken(), QStringLiteral(":   2"))
                                    .result()
                                    .value(QStringLiteral("data"))
                                    .toArray();
        for (const QJsonValue& v : rows)
            links.append(v.toObject());
        return links;
    }

    // Two documents of two days imported under the replacement article 1001 of 20 %.
    QStringList imported(int first)
    {
        // Three receipts give two documents because the plan groups them by day: imported(61)
        // makes numbers 61 and 62 on 20.01. and 63 on 21.01. Each call uses up three numbers, so
        // the starting numbers of two calls must lie at least three apart, as 91 and 95 do.
        std::vector<zuv::testing::ReceiptSpec> receipts;
        for (int i = 0; i < 3; ++i) {
            zuv::testing::ReceiptSpec r;
            r.pfr = QStringLiteral("PD11PD11-EF56GH78-") + QString::number(first + i);
            r.tin = QStringLiteral("101234569");
            r.time = (i < 2 ? QStringLiteral("20") : QStringLiteral("21")) + QStringLiteral(".01.2026. 10:00:00");
            receipts.push_back(r);
        }
        FiscalSalesOptions options;
        // By-rate grouping is left as the options have it, so the 20 % sales of a day become one
        // goods row carrying article 1001, not one row per article name.
        options.set("goods_20", "1001");
        options.set("vnal", "OTP");
        options.set("consumer_partner", "1");
        return importPlan(zuv::testing::exportXml(receipts), QStringLiteral("PD11PD11"), options);
    }

    FiscalSalesPostingDialog* open(const QStringList& ids, bool autoPost)
    {
        // The pointer is simply overwritten. A test that opens a second dialog deletes the first
        // one before, or the old one would stay open under the window and TearDown would no longer
        // reach it.
        m_dialog = new FiscalSalesPostingDialog(m_session, ids, autoPost, false, std::nullopt, m_window.get());
        m_dialog->show();
        return m_dialog;
    }

    // Becomes null by itself when the dialog is destroyed, so waits can test it before they touch
    // the raw pointer.
    QPointer<FiscalSalesPostingDialog> m_dialog;
};

TEST_F(FiscalSalesPostingDialogTest, AClosingWithCtrlRemembersTheSizeAndAPlainOneDoesNot)
{
    const QStringList ids = imported(61);
    // Sizes are kept per user, operator and device, as a signed-in workstation has them.
    m_session.deviceId = QStringLiteral("RI-ZUZ-1");
    // Returns the size at which the dialog opened, not the one it was closed with. Each call
    // therefore shows what the previous close left behind, and the size given to it is only seen
    // by the next call.
    auto closeAt = [&](QSize size, Qt::KeyboardModifiers held) {
        FiscalSalesPostingDialog* dialog = open(ids, false);
        EXPECT_EQ(dialog->minimumSize(), QSize(320, 240));
        EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("fiscalSalesPostingSizeHint"))->text() == u"Ctrl + izlaz: zapamti veličinu");
        EXPECT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
        const QSize opened = dialog->size();
        dialog->resize(size);
        // The held keys are set only around done(), where the dialog decides about its size, and
        // cleared straight after so that the next opening and its clicks do not see them.
        ZuvKeyboardState::setModifiers(held);
        dialog->done(QDialog::Rejected);
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        // The dialog has to be destroyed, not just hidden, so that the next call builds a new one
        // that reads its size afresh.
        delete m_dialog;
        return opened;
    };
    // The first opening gives the default size, and 700 x 500 is closed plainly. The second opens
    // at the default again and keeps 760 x 520 with Ctrl. The third opens at 760 x 520 and clears
    // it with Ctrl and Shift, so the fourth is back at the default.
    const QSize first = closeAt(QSize(700, 500), Qt::NoModifier);
    EXPECT_EQ(closeAt(QSize(760, 520), Qt::ControlModifier), first) << "a plain close remembers nothing";
    EXPECT_EQ(closeAt(QSize(900, 600), Qt::ControlModifier | Qt::ShiftModifier), QSize(760, 520));
    EXPECT_EQ(closeAt(QSize(900, 600), Qt::NoModifier), first) << "Ctrl and Shift forget the size";
}

TEST_F(FiscalSalesPostingDialogTest, AtANarrowWidthEveryButtonStaysWholeAndEnterStillPrepares)
{
    const QStringList ids = imported(71);
    FiscalSalesPostingDialog* dialog = open(ids, false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    // Both widths lie above the dialog's minimum of 320, so the explicit minimum does not stop the
    // resize.
    for (const int width : {640, 420}) {
        dialog->resize(width, 600);
        test::settle();
        // Qt holds a window at its minimum size when asked for less. Without this check a layout
        // that needs more room would keep the dialog wide, and the button check would pass at the
        // wrong width.
        ASSERT_EQ(dialog->width(), width);
        test::expectButtonsWholeAndApart(dialog);
        test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_posting_%1").arg(width));
    }
    // The focus is set on the button itself, so Enter must press that one and not the dialog's
    // default button.
    dialog->prepareButton()->setFocus();
    QTest::keyClick(dialog->prepareButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && dialog->preparedCount() > 0; }, 20000)) << dialog->errorText().toStdString();
    EXPECT_TRUE(dialog->postButton()->isEnabled());
}

TEST_F(FiscalSalesPostingDialogTest, TwoDocumentsArePreparedPlacedAndPostedOnce)
{
    const QStringList ids = imported(1);
    ASSERT_EQ(ids.size(), 2);
    FiscalSalesPostingDialog* dialog = open(ids, false);
    // Opening loads the documents in the background. The rows and the error text mean nothing
    // until the dialog is idle.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    // A partner row and one goods row per document, the article recognised from the options.
    ASSERT_EQ(dialog->rows().size(), 4);
    EXPECT_EQ(dialog->rows()[0].value("role").toString(), "Partner");
    EXPECT_EQ(dialog->rows()[0].value("source_name").toString(), "Potrošač");
    EXPECT_EQ(dialog->rows()[0].value("sifra").toString(), "1");
    EXPECT_EQ(dialog->rows()[1].value("sifra").toString(), "1001");
    // Row 1 belongs to the document of 20.01., which holds two receipts of 120.00 each, so 240.00
    // also proves that the receipts of one day were added together.
    EXPECT_EQ(dialog->rows()[1].value("gross").toString(), "240.00");
    // Posting stays closed until a preparation has succeeded. Other tests check that an edit or a
    // failed preparation leaves it closed too.
    EXPECT_FALSE(dialog->postButton()->isEnabled());

    dialog->prepareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(dialog->preparedCount(), 2);
    // A successful preparation moves the dialog to the recapitulation by itself. The table is
    // fetched after that, because table() belongs to the tab being shown.
    EXPECT_EQ(dialog->tab(), FiscalSalesPostingDialog::Recap);
    ZuvTable* recap = dialog->table();
    ASSERT_EQ(recap->rows().size(), 2);
    // The first part of the target order is the vnal set at import. The number after it comes from
    // the preparation, so only its presence is checked.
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
    RobnoServices services;
    // Stands in for the real recapitulation window and only writes down which order was asked for,
    // as vnal/nalog. The co_return makes it a coroutine, which the service's Task type needs.
    services.fiscalSalesRecap = [&asked](QWidget*, AppSession, QString v, QString n) -> QCoro::Task<void> {
        asked << v + u'/' + n;
        co_return;
    };
    services.prepareWindow = [](RobnoApp*) {};
    (new ZuvServices(m_window.get()))->provide(std::move(services));
    auto* goods = new RobnoApp(m_session, std::nullopt, false, m_window.get());
    goods->show();
    // The goods window loads in three stages, kinds of order, then orders, then documents, and
    // each choice starts the next load. Every stage is waited for before something is chosen in
    // it.
    ASSERT_TRUE(waitUntil([&] { return !goods->loading() && !goods->vrste().isEmpty(); }, 20000));
    for (int i = 0; i < goods->vrste().size(); ++i)
        if (goods->vrste()[i].vnal.trimmed() == vnal)
            goods->selectVrsta(i);
    // An idle window could still show the orders of the kind selected before. Comparing the first
    // row's vnal makes sure the list belongs to the kind just chosen.
    ASSERT_TRUE(waitUntil([&] { return !goods->loading() && !goods->nalozi().isEmpty() && goods->nalozi()[0].vnal.trimmed() == vnal; }, 20000));
    for (int i = 0; i < goods->nalozi().size(); ++i)
        if (goods->nalozi()[i].nalog.trimmed() == nalog)
            goods->selectNalog(i);
    ASSERT_TRUE(waitUntil([&] { return !goods->loading() && !goods->dokumenti().isEmpty(); }, 20000));
    bool offered = false;
    // The entry must be there and enabled. One that is shown but greyed out does not count as
    // offered.
    for (const auto& [text, enabled] : goods->panel(1)->menuItems())
        offered = offered || (text == u"Rekapitulacija RI-ZUZ" && enabled);
    ASSERT_TRUE(offered);
    goods->panel(1)->chooseEntry(QStringLiteral("Rekapitulacija RI-ZUZ"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringList{vnal + u'/' + nalog});
    // The server ties one imported document to this order although two were posted, so the other
    // one is not in it.
    const ZuvJsonMap linked = call(QStringLiteral("order"), ZuvJsonMap().set("vnal", vnal).set("nalog", nalog));
    EXPECT_EQ(fiscal_json::listOf(linked, "documents").size(), 1u);
    delete goods;

    // Opened again unattended, the batch posts on its own and the server creates nothing new.
    delete m_dialog;
    // With autoPost set nothing is clicked: the dialog prepares and posts by itself, and the test
    // only waits for its answer.
    FiscalSalesPostingDialog* again = open(ids, true);
    ASSERT_TRUE(waitUntil([&] { return again->answer().has_value(); }, 20000)) << again->errorText().toStdString();
    for (const ZuvJsonValue& r : fiscal_json::listOf(*again->answer(), "results"))
        EXPECT_TRUE(r.map().find(QStringLiteral("already_posted"))->toBool());
}

TEST_F(FiscalSalesPostingDialogTest, AnArticleTypedOverNeedsANewPreparationAndItsRateMustBeTheReceipts)
{
    const QStringList ids = imported(11);
    // Only the first document is opened, so the rows are its partner in row 0 and its goods in row
    // 1.
    FiscalSalesPostingDialog* dialog = open(ids.mid(0, 1), false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    dialog->prepareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && dialog->preparedCount() == 1; }, 20000)) << dialog->errorText().toStdString();
    // The preparation has left the dialog on the recapitulation, so the goods tab must be brought
    // back before its grid can be edited.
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
    // Typing over the article must throw away the finished preparation. The count falling from 1
    // to 0 is the sign that the change was taken, so it is waited for before the code is read.
    ASSERT_TRUE(waitUntil([&] { return dialog->preparedCount() == 0; })) << grid->errorText().toStdString();
    EXPECT_EQ(dialog->rows()[1].value("sifra").toString(), "1003");
    EXPECT_FALSE(dialog->postButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy() && !grid->isRowEditing(); }));
    // The receipts were taxed at 20 % and article 1003 carries 10 %, so this preparation has to
    // fail with the article's code in the message and leave nothing prepared.
    dialog->prepareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->errorText().isEmpty(); }, 20000));
    EXPECT_EQ(dialog->errorText(), "Poreska stopa robe 1003 ne odgovara izvoru.");
    EXPECT_EQ(dialog->preparedCount(), 0);
}

TEST_F(FiscalSalesPostingDialogTest, AnArticleWhoseLocalTariffGivesAnotherRateIsNotPrepared)
{
    const QStringList ids = imported(41);
    // The workstation's copy gives article 1001 the tariff of article 1003 (10 %); the server's
    // lists and the receipts keep 20 %.
    const SifarnikRepository lists(m_session);
    // Both articles are looked up in the local list in one pass. Codes are trimmed before they are
    // compared, so padding in the stored value does not hide a row.
    const QList<QVariantMap> articles = lists.loadRows(QStringLiteral("s_roba")).result();
    QVariantMap original;
    QString reduced;
    for (const QVariantMap& row : articles) {
        const QString code = row.value(QStringLiteral("sifra")).toString().trimmed();
        if (code == u"1001")
            original = row;
        else if (code == u"1003")
            reduced = row.value(QStringLiteral("fax")).toString();
    }
    // These checks guard the test's own ground. If an article were missing, or both already had
    // the same tariff, the edit below would change nothing and the refusal could not be put down
    // to it.
    ASSERT_FALSE(original.isEmpty());
    ASSERT_FALSE(reduced.trimmed().isEmpty());
    ASSERT_NE(reduced, original.value(QStringLiteral("fax")).toString());
    // Writes the other tariff into the local list and waits for the write to end, since the dialog
    // opened next must already find it there.
    lists.acceptConfirmedEdit({{"sifra", "1001"}}, {{"fax", reduced}}).waitForFinished();

    FiscalSalesPostingDialog* dialog = open(ids.mid(0, 1), false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    dialog->prepareButton()->click();
    // Opening succeeded without an error, so the text that appears now comes from the preparation.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && !dialog->errorText().isEmpty(); }, 20000));
    EXPECT_EQ(dialog->errorText(), "Lokalni tarifni podaci nisu usaglašeni. Osvežite šifarnike.");
    EXPECT_EQ(dialog->preparedCount(), 0);
    EXPECT_FALSE(dialog->postButton()->isEnabled());

    // With the copy as the server keeps it, the same document is prepared.
    lists.acceptConfirmedEdit({{"sifra", "1001"}}, {{"fax", original.value(QStringLiteral("fax"))}}).waitForFinished();
    // A new dialog is opened so that it loads the restored list, instead of trying again with what
    // the old one had read.
    delete m_dialog;
    FiscalSalesPostingDialog* again = open(ids.mid(0, 1), false);
    ASSERT_TRUE(waitUntil([&] { return !again->isBusy(); }, 20000));
    again->prepareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !again->isBusy() && again->preparedCount() == 1; }, 20000)) << again->errorText().toStdString();
}

TEST_F(FiscalSalesPostingDialogTest, ChosenArticlesAreRememberedPerWarehouseOnceAndAnotherLinkIsNeverOverwritten)
{
    FiscalSalesOptions options;
    // With this option the warehouse's own links take part in recognising articles, which is what
    // the later openings of the same document depend on.
    options.set("use_warehouse_goods_links", true);
    const QStringList ids = importedArticles(QStringLiteral("LK11LK11-EF56GH78-1"), QStringLiteral("Hleb domaći"), options);
    ASSERT_EQ(ids.size(), 1);
    FiscalSalesPostingDialog* dialog = open(ids, false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    ASSERT_EQ(dialog->rows().size(), 2);
    EXPECT_EQ(dialog->rows()[1].value("sifra").toString(), QString()); // no link yet
    // The button is enabled even though no article is chosen yet. The refusal comes as a message
    // after the press, not by greying the button out.
    ASSERT_TRUE(dialog->rememberButton()->isEnabled());

    dialog->rememberButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), "Najpre izaberite robu za sve stavke.");

    typeCode(dialog, QStringLiteral("1001"));
    dialog->rememberButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    QList<QJsonObject> links = warehouseLinks();
    // One goods row gives one link. It ties the chosen code to the article name on the receipt,
    // and that name is how the row is recognised later.
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].value("sifra").toString(), "1001");
    EXPECT_EQ(links[0].value("naziv").toString(), "Hleb domaći");
    // The local copy caught up, so the next opening recognises the article by itself.
    bool local = false;
    // Both the warehouse key and the code must match in the same row. The key is the colon
    // followed by the padded code of warehouse 2.
    for (const QVariantMap& row : SifarnikRepository(m_session).loadRows(QStringLiteral("roba_pp")).result())
        local = local || (row.value("sifpp").toString() == u":   2" && row.value("sifra").toString() == u"1001");
    EXPECT_TRUE(local);
    // A second press finds the link and saves nothing.
    dialog->rememberButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(warehouseLinks().size(), 1);

    delete m_dialog;
    FiscalSalesPostingDialog* again = open(ids, false);
    ASSERT_TRUE(waitUntil([&] { return !again->isBusy(); }, 20000));
    EXPECT_EQ(again->rows()[1].value("sifra").toString(), "1001");
    // Another article that the warehouse already links to another source is never rewritten.
    const server::SifarniciApiClient api(s_server->url());
    // Puts a link for 1002 under another source name straight on the server, as if it had come
    // from another register.
    api.sifarniciSave(QStringLiteral("roba_pp"), ZuvServerProcess::demoFirmId(), QStringLiteral("2026"),
                      QJsonObject{{"sifpp", ":   2"}, {"sifra", "1002"}, {"sifra2", ""}, {"barkod", ""}, {"naziv", "Mleko iz druge kase"}, {"pak", "1"}},
                      m_session.bearerToken())
        .waitForFinished();
    // The link was saved past the workstation, so its copy is synchronised before the dialog is
    // opened again.
    SifarnikRepository(m_session).syncTable(QStringLiteral("roba_pp"), true).waitForFinished();
    delete m_dialog;
    FiscalSalesPostingDialog* third = open(ids, false);
    ASSERT_TRUE(waitUntil([&] { return !third->isBusy(); }, 20000));
    typeCode(third, QStringLiteral("1002"));
    third->rememberButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !third->isBusy(); }, 20000));
    EXPECT_EQ(third->errorText(), "Roba 1002 već ima drugu vezu za magacin. Proverite uporedni šifarnik; veza nije prepisana.");
    // The two links are the one for 1001 made above and the one just saved for 1002. A third would
    // mean that the refused press had still added something.
    EXPECT_EQ(warehouseLinks().size(), 2);
}

TEST_F(FiscalSalesPostingDialogTest, AMissingArticleIsAddedToTheGoodsListWhileTheDialogOpens)
{
    FiscalSalesOptions options;
    options.set("auto_add_goods", true);
    options.set("goods_prefix", "RZ");
    // The new code is the prefix followed by the number padded to this many digits: RZ and 4 give
    // RZ0001 for the first article added.
    options.set("goods_digits", 4);
    const QStringList ids = importedArticles(QStringLiteral("AA11AA11-EF56GH78-1"), QStringLiteral("Sok od jabuke 1l"), options);
    FiscalSalesPostingDialog* dialog = open(ids, false);
    // The article is added while the dialog is still busy opening, so an idle dialog already shows
    // the new code and no button has to be pressed.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    ASSERT_EQ(dialog->rows().size(), 2);
    // Added on the server, synchronised, and recognised by its name at once.
    EXPECT_EQ(dialog->rows()[1].value("sifra").toString(), "RZ0001");
    bool local = false;
    for (const QVariantMap& row : SifarnikRepository(m_session).loadRows(QStringLiteral("s_roba")).result())
        local = local || (row.value("sifra").toString() == u"RZ0001" && row.value("naziv").toString() == u"Sok od jabuke 1l");
    EXPECT_TRUE(local);
}

// F2 on the goods row's code opens the list of articles; Enter on one chooses it, and the
// document can then be prepared.
TEST_F(FiscalSalesPostingDialogTest, F2OnTheGoodsRowChoosesAnArticleFromTheList)
{
    const QStringList ids = importedArticles(QStringLiteral("F2F2F2F2-EF56GH78-1"), QStringLiteral("Nepoznat artikal"), FiscalSalesOptions());
    FiscalSalesPostingDialog* dialog = open(ids, false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    ASSERT_EQ(dialog->rows().size(), 2);
    ASSERT_EQ(dialog->rows()[1].value("sifra").toString(), QString()) << "the article is not recognised";
    ZuvTable* grid = dialog->table();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_F2);
    // The code-list page opens in picker mode; Enter there takes its selected article.
    QWidget* page = nullptr;
    // A visible page is not enough, because Enter goes to whatever has the keyboard. The wait ends
    // only when the focus is on a table inside the page. The page is found by its class name, so
    // its header is not needed here.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (w->isVisible() && w->inherits("zuv::SifarnikListPage"))
                page = w;
        return page != nullptr && qobject_cast<ZuvTable*>(QApplication::focusWidget()) && page->isAncestorOf(QApplication::focusWidget());
    }, 10000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->rows()[1].value("sifra").toString().isEmpty(); }, 10000)) << grid->errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy() && !grid->isRowEditing(); }));
    dialog->prepareButton()->click();
    // Either outcome ends the wait. The list's selected article is not fixed by this test and may
    // have another rate than the receipt, so a refusal is allowed as long as it is not the one for
    // a missing article.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && (dialog->preparedCount() == 1 || !dialog->errorText().isEmpty()); }, 20000));
    EXPECT_NE(dialog->errorText(), "Izaberite robu za sve stavke.");
}

TEST_F(FiscalSalesPostingDialogTest, F1OpensTheImportsHelpAndEscapeLeavesTheDialogOpen)
{
    const QStringList ids = importedArticles(QStringLiteral("HP11HP11-EF56GH78-1"), QStringLiteral("Hleb"), FiscalSalesOptions());
    FiscalSalesPostingDialog* dialog = open(ids, false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    QWidget* help = test::fiscalSalesHelpAfterF1(dialog->table());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(test::fiscalSalesHelpClosedBy(help, Qt::Key_Escape));
    // Escape also closes a QDialog, so this shows that the key reached only the help and was not
    // passed on to the posting dialog behind it.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->answer().has_value());
}

// Enter presses the button that has the keyboard: on a tab's button it shows that tab, never the
// dialog's default "posting" behind it.
TEST_F(FiscalSalesPostingDialogTest, EnterOnAFocusedTabButtonShowsItsTabAndPostsNothing)
{
    const QStringList ids = importedArticles(QStringLiteral("HP12HP12-EF56GH78-1"), QStringLiteral("Hleb"), FiscalSalesOptions());
    FiscalSalesPostingDialog* dialog = open(ids, false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    // The dialog opens on the goods tab, so that tab comes last. Each press then has to change the
    // tab, and none passes just because its tab was already showing.
    const std::pair<const char*, FiscalSalesPostingDialog::Tab> tabs[] = {
        {"Rekapitulacija", FiscalSalesPostingDialog::Recap},
        {"Kupci sa ID / javni sektor", FiscalSalesPostingDialog::Buyers},
        {"Roba i partneri", FiscalSalesPostingDialog::Goods},
    };
    for (const auto& [title, tab] : tabs) {
        SCOPED_TRACE(title);
        QPushButton* button = nullptr;
        // The button is found by its visible text, so the titles above must match the dialog's
        // captions exactly.
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(title))
                button = b;
        ASSERT_NE(button, nullptr);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return dialog->tab() == tab; }));
        EXPECT_TRUE(dialog->isVisible());
        // An answer would mean that Enter had set off the posting.
        EXPECT_FALSE(dialog->answer().has_value());
    }
}

TEST_F(FiscalSalesPostingDialogTest, ALinkToAMissingArticleAsksForTheRightOneAndStoppingEndsTheLoad)
{
    const server::SifarniciApiClient api(s_server->url());
    // NEMA99 is in no goods list, so this link points to nothing. It is saved before the dialog
    // opens, because the dialog resolves links while it loads.
    api.sifarniciSave(QStringLiteral("roba_pp"), ZuvServerProcess::demoFirmId(), QStringLiteral("2026"),
                      QJsonObject{{"sifpp", ":   2"}, {"sifra", "NEMA99"}, {"sifra2", ""}, {"barkod", ""}, {"naziv", "Kakao"}, {"pak", "1"}},
                      m_session.bearerToken())
        .waitForFinished();
    FiscalSalesOptions options;
    options.set("auto_add_goods", true);
    options.set("use_warehouse_goods_links", true);
    const QStringList ids = importedArticles(QStringLiteral("RP11RP11-EF56GH78-1"), QStringLiteral("Kakao"), options);
    FiscalSalesPostingDialog* dialog = open(ids, false);
    ZuvConfirmDialog* question = nullptr;
    // The question appears in the middle of the load, while the dialog is still busy. Waiting for
    // it to become idle here would time out, so the visible question is waited for instead.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ZuvConfirmDialog*>(w); d && d->isVisible())
                question = d;
        return question != nullptr;
    }, 20000)) << dialog->errorText().toStdString();
    const QStringList shown = [&] {
        QStringList texts;
        for (QLabel* l : question->findChildren<QLabel*>())
            texts << l->text();
        return texts;
    }();
    EXPECT_TRUE(shown.contains("Nevažeća uporedna veza"));
    EXPECT_TRUE(shown.join(u'\n').contains("Artikal: Kakao\nMagacin: 2\nNepostojeća šifra: NEMA99")) << shown.join(u'|').toStdString();
    QTest::keyClick(question, Qt::Key_Escape);
    // Only after the question is closed can the load finish, and it then ends with the
    // cancellation as its error text.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    EXPECT_EQ(dialog->errorText(), "Unos prvog artikla je otkazan.");
}

// Imported documents marked in the automatic posting window go through the posting dialog; the
// window then keeps what was written as its last batch (goods, "Nov" into new orders, "Dopuna"
// into the goods order they were dropped on, the order date of the document), with the server's
// undo group, asks the goods window to reload each order and reads its lists again.
TEST_F(FiscalSalesPostingDialogTest, PostedFromTheAutomaticPostingWindowTheyBecomeItsLastBatch)
{
    // The window opens the dialog the fiscal sales module gives it, as the program gives it.
    ASSERT_TRUE(fiscalSalesOrderRecap());
    AutoPostingServices services;
    giveFiscalSalesAutoPosting(services);
    // Checked here because services is moved away just below and says nothing reliable afterwards.
    ASSERT_TRUE(services.fiscalSalesPosting);
    (new ZuvServices(m_window.get()))->provide(std::move(services));
    // Both pairs are imported before the window is created, so its first reading already lists all
    // four documents.
    const QStringList first = imported(91);
    const QStringList second = imported(95);
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    // A copy of the session working in application R, the same code that later names the
    // destination. The suite's own session stays as it was.
    AppSession goods = m_session;
    goods.operApl = QStringLiteral("R");
    // The navigation hands out one current request at a time. Keeping every announced pointer lets
    // the test compare a whole batch, one request per document.
    std::vector<std::shared_ptr<const AutoPostingStockRequest>> announced;
    const QMetaObject::Connection listening =
        QObject::connect(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes, [&announced] {
            announced.push_back(AutoPostingStockNavigation::instance().current());
        });
    // The navigation object outlives the test, while the listener writes into a local list. The
    // guard cuts the connection on every way out, also when an ASSERT returns early.
    const auto stopListening = qScopeGuard([&] { QObject::disconnect(listening); });
    auto* app = new AutoPostingApp(goods, m_window.get());
    app->resize(1400, 900);
    app->show();
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); }, 20000)) << app->errorText().toStdString();
    ASSERT_EQ(app->sources(), QStringList{"RIZUZ"});

    QHash<QString, QVariantMap> listed; // the window's rows of the posted documents, by id
    // Posts the documents from the window: marked and "Pokreni knjiženje", or dropped on an order;
    // prepared and posted in the dialog, its result closed with Enter. The dialog's answer.
    const auto postFromWindow = [&](const QStringList& ids, std::optional<ZuvSelectedOrder> order) -> std::optional<ZuvJsonMap> {
        QStringList keys;
        for (int i = 0; i < app->shownRows().size(); ++i)
            if (ids.contains(app->shownRows()[i].value(QStringLiteral("id")).toString())) {
                listed.insert(app->shownRows()[i].value(QStringLiteral("id")).toString(), app->shownRows()[i]);
                keys.append(AutoPostingApp::rowKey(app->shownRows()[i]));
                // Marks are only for the start button. A drop passes the row keys itself, so
                // nothing is marked then.
                if (!order)
                    app->toggleMark(i);
            }
        EXPECT_EQ(keys.size(), ids.size()) << "the imported documents are listed";
        // Remembered before the posting, so that the wait at the end can tell a new reading of the
        // lists from the idle state before it.
        const int loads = app->loadCount();
        if (order) {
            app->postDropped(QStringLiteral("R"), *order, keys);
        } else {
            QPushButton* start = nullptr;
            for (QPushButton* b : app->findChildren<QPushButton*>())
                if (b->text() == u"Pokreni knjiženje")
                    start = b;
            EXPECT_TRUE(start && start->isEnabled());
            if (start)
                start->click();
        }
        FiscalSalesPostingDialog* dialog = nullptr;
        const auto shown = [&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<FiscalSalesPostingDialog*>(w); d && d->isVisible())
                    return d;
            return static_cast<FiscalSalesPostingDialog*>(nullptr);
        };
        // The dialog is created by the posting service and not by the test, so it is searched for
        // among all widgets. The condition also stores it for the lines below.
        EXPECT_TRUE(waitUntil([&] { return (dialog = shown()) && !dialog->isBusy(); }, 20000))
            << app->errorText().toStdString();
        // The ASSERT macros need a function that returns void and this one returns an answer, so
        // it uses EXPECT and leaves by hand when there is no dialog to go on with.
        if (!dialog)
            return std::nullopt;
        EXPECT_EQ(dialog->errorText(), QString());
        dialog->prepareButton()->click();
        EXPECT_TRUE(waitUntil([&] { return !dialog->isBusy() && dialog->preparedCount() == ids.size(); }, 20000))
            << dialog->errorText().toStdString();
        dialog->postButton()->click();
        QDialog* result = nullptr;
        const auto resultShown = [&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == u"fiscalSalesPostingResult" && d->isVisible())
                    return d;
            return static_cast<QDialog*>(nullptr);
        };
        EXPECT_TRUE(waitUntil([&] { return (result = resultShown()) != nullptr; }, 20000))
            << dialog->errorText().toStdString();
        // Copied before Enter closes the result, since the dialog need not live on after that.
        std::optional<ZuvJsonMap> answer = dialog->answer();
        if (result)
            QTest::keyClick(result, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return !app->isBusy() && app->loadCount() > loads; }, 30000)) << "the lists are read again";
        EXPECT_EQ(app->errorText(), QString());
        return answer;
    };

    // Each written document as the window keeps it, and the goods window asked to reload its order.
    const auto checkBatch = [&](const QStringList& ids, const ZuvJsonMap& answer, const QString& operation) {
        const ZuvJsonList& results = fiscal_json::listOf(answer, "results");
        // An ASSERT leaves only this lambda. The calls are wrapped in ASSERT_NO_FATAL_FAILURE so
        // that the test itself stops as well.
        ASSERT_EQ(results.size(), size_t(ids.size()));
        const QString batch = fiscal_json::textOf(answer, "batch_id");
        EXPECT_FALSE(batch.isEmpty()) << "the server names the undo group of the write";
        EXPECT_EQ(app->resultActions().batchId().value_or(QString()), batch);
        const ZuvList& kept = app->resultActions().results();
        ASSERT_EQ(kept.size(), results.size());
        // The loop below reads kept, announced and results by the same index, so their sizes must
        // agree first. The list of announcements is emptied between the two batches for the same
        // reason.
        ASSERT_EQ(announced.size(), results.size());
        QStringList written;
        for (size_t i = 0; i < results.size(); ++i) {
            const ZuvJsonMap& result = results[i].map();
            const QVariantMap row = apToJson(kept[i]).toObject().toVariantMap();
            const QString id = fiscal_json::textOf(result, "invoice_id");
            written.append(id);
            const QVariantMap document = listed.value(id);
            EXPECT_EQ(row.value("id").toString(), id) << "the window's row of the document";
            EXPECT_EQ(row.value("document").toString(), document.value("document").toString());
            // An id that was never listed gives an empty row, and two empty texts would count as
            // equal in the line above. This check rules that out.
            EXPECT_FALSE(row.value("document").toString().isEmpty());
            EXPECT_EQ(row.value("status").toString(), "Proknjiženo");
            EXPECT_EQ(row.value("operation").toString(), operation);
            EXPECT_EQ(row.value("destination").toString(), "R");
            EXPECT_EQ(row.value("datum").toString(), document.value("raw").toMap().value("date").toString());
            // The imported days are 20.01. and 21.01., so both dates begin this way. It also fails
            // when the date is empty on both sides.
            EXPECT_TRUE(row.value("datum").toString().startsWith(u"2026-01-2")) << row.value("datum").toString().toStdString();
            for (const char* key : {"vnal", "nalog", "vrsta", "sifoj", "broj"})
                EXPECT_EQ(row.value(QLatin1String(key)).toString(), fiscal_json::textOf(result, key)) << key;
            ASSERT_TRUE(announced[i]);
            EXPECT_TRUE(announced[i]->matches(goods));
            const QVariantMap& target = announced[i]->target;
            EXPECT_TRUE(target.value("refresh_only").toBool());
            for (const char* key : {"vnal", "nalog", "vrsta", "sifoj", "broj"})
                EXPECT_EQ(target.value(QLatin1String(key)).toString(), fiscal_json::textOf(result, key)) << key;
        }
        // The results need not come in the order in which the ids were sent, so both lists are
        // sorted and compared as sets.
        written.sort();
        QStringList sent = ids;
        sent.sort();
        EXPECT_EQ(written, sent);
        // The reload confirms the group with the server's undo preview.
        EXPECT_TRUE(app->resultActions().canUndo()) << app->resultActions().statusMessage().toStdString();
        EXPECT_EQ(app->resultActions().statusMessage(), "Vrati grupu knjiženja iz prikazanog izveštaja.");
        EXPECT_EQ(app->lastReportRows().size(), int(results.size()));
    };

    // Without an order the documents are marked and started with the button, and they are expected
    // to open new orders.
    const std::optional<ZuvJsonMap> opened = postFromWindow(first, std::nullopt);
    ASSERT_TRUE(opened);
    ASSERT_NO_FATAL_FAILURE(checkBatch(first, *opened, QStringLiteral("Nov")));
    const ZuvJsonMap order = fiscal_json::listOf(*opened, "results")[0].map();
    const QString vnal = fiscal_json::textOf(order, "vnal");
    const QString nalog = fiscal_json::textOf(order, "nalog");

    // Dropped on the order the first write opened, the next ones go into it.
    announced.clear();
    const std::optional<ZuvJsonMap> added = postFromWindow(second, ZuvSelectedOrder{vnal, nalog});
    ASSERT_TRUE(added);
    ASSERT_NO_FATAL_FAILURE(checkBatch(second, *added, QStringLiteral("Dopuna")));
    // Both added documents must name the very order they were dropped on, although they are of two
    // different days.
    for (const ZuvJsonValue& r : fiscal_json::listOf(*added, "results"))
        EXPECT_EQ(fiscal_json::textOf(r.map(), "vnal") + u'/' + fiscal_json::textOf(r.map(), "nalog"), vnal + u'/' + nalog);
    // Each write gets an undo group of its own, even when the second one goes into an order that
    // the first one opened.
    EXPECT_NE(fiscal_json::textOf(*added, "batch_id"), fiscal_json::textOf(*opened, "batch_id"));
    delete app;
}

// A server of its own: the tariffs are changed.
class FiscalSalesPostingTariffDates : public FiscalSalesPostingDialogTest
{
protected:
    // One receipt of article 1003 of the day at the rate, 120.00 gross.
    static zuv::testing::ReceiptSpec receipt(const QString& pfr, const QString& day, const char* label, const char* rate, const char* tax)
    {
        zuv::testing::ReceiptSpec r;
        r.pfr = pfr;
        r.tin = QStringLiteral("101234569");
        r.time = day + QStringLiteral(". 10:00:00");
        // The line and the tax entry must carry the same label, since the label is what ties the
        // line to its rate. The tax is the part contained in 120.00 gross: 120 x 10 / 110 = 10.91
        // and 120 x 20 / 120 = 20.00.
        r.lines[0].labels = {QString::fromUtf8(label)};
        r.taxes[0].label = QString::fromUtf8(label);
        r.taxes[0].rate = QLatin1String(rate);
        r.taxes[0].amount = QLatin1String(tax);
        return r;
    }
};

// The special rate of article 1003 is kept by dates in the tariff code list: 10 % from 2025 and,
// from 01.07.2026, 20 %. A day's sales of 30.06. at 10 % and one of 01.07. at 20 % each post the
// rate of their day: the workstation's check and the server's rates read the same dated tariffs.
TEST_F(FiscalSalesPostingTariffDates, EachDaysSalesPostTheRateTheTariffHasOnThatDay)
{
    // The helper returns an error text, so an empty one means that the tariff was added. It must
    // be in place before the dialog checks the July document.
    ASSERT_EQ(test::addDemoTariffDate(s_server->url(), s_token, QStringLiteral("2"), QStringLiteral("2026-07-01"),
                                      QStringLiteral("Opšta stopa od jula"), QStringLiteral("20.00"), QStringLiteral("2706"),
                                      QStringLiteral("4706")),
              QString());
    FiscalSalesOptions options;
    // Both rates lead to the same article, so each day's sales get 1003 and only the tariff's date
    // decides which rate is right.
    options.set("goods_10", "1003");
    options.set("goods_20", "1003");
    options.set("vnal", "OTP");
    options.set("consumer_partner", "1");
    const QStringList ids =
        importPlan(zuv::testing::exportXml({receipt(QStringLiteral("PD11PD11-EF56GH78-71"), QStringLiteral("30.06.2026"), "Е", "10.00", "10.91"),
                                            receipt(QStringLiteral("PD11PD11-EF56GH78-72"), QStringLiteral("01.07.2026"), "Ђ", "20.00", "20.00")}),
                   QStringLiteral("PD11PD11"), options);
    ASSERT_EQ(ids.size(), 2);

    FiscalSalesPostingDialog* dialog = open(ids, false);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    // Each document takes two rows, partner then goods, so the goods rows of the two days are 1
    // and 3.
    ASSERT_EQ(dialog->rows().size(), 4);
    EXPECT_EQ(dialog->rows()[1].value("sifra").toString(), "1003");
    EXPECT_EQ(dialog->rows()[3].value("sifra").toString(), "1003");
    dialog->prepareButton()->setFocus();
    QTest::keyClick(dialog->prepareButton(), Qt::Key_Return);
    // The wait also ends on an error, so a refused preparation shows its message at once and does
    // not run into the time limit.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && (dialog->preparedCount() == 2 || !dialog->errorText().isEmpty()); }, 20000));
    ASSERT_EQ(dialog->errorText(), QString());
    ASSERT_EQ(dialog->preparedCount(), 2);
    dialog->postButton()->setFocus();
    QTest::keyClick(dialog->postButton(), Qt::Key_Return);
    // The pointer is tested first, because the dialog may be gone by then and the raw pointer must
    // not be used in that case.
    ASSERT_TRUE(waitUntil([&] { return !m_dialog || dialog->answer().has_value() || (!dialog->isBusy() && !dialog->errorText().isEmpty()); }, 20000));
    ASSERT_TRUE(m_dialog && dialog->answer()) << (m_dialog ? dialog->errorText().toStdString() : std::string());

    // Each goods document as the goods books keep it: article 1003 at the rate of its day.
    QStringList rates;
    for (const ZuvJsonValue& r : fiscal_json::listOf(*dialog->answer(), "results")) {
        const ZuvJsonMap result = r.map();
        // Reads the document back from the server by the three keys in the posting's result, so
        // the rate checked is the stored one and not the one the dialog showed.
        const test::ServerAnswer stored = test::firmGet(s_server->url(), QStringLiteral("/rob/dokument"),
                                                        {{"vrsta", fiscal_json::textOf(result, "vrsta")},
                                                         {"sifoj", fiscal_json::textOf(result, "sifoj")},
                                                         {"broj", fiscal_json::textOf(result, "broj")}},
                                                        s_token);
        ASSERT_EQ(stored.status, 200) << stored.detail().toStdString();
        for (const QJsonValue& row : stored.body["rows"].toArray())
            rates << stored.body["header"]["datum"].toString() + u' ' + row["sifra"].toString().trimmed() + u' ' + row["porez"].toString();
    }
    // The texts begin with the date written year first, so sorting puts them in order of day.
    // Exactly two entries also prove that each document has a single goods row.
    rates.sort();
    EXPECT_EQ(rates, (QStringList{"2026-06-30 1003 10", "2026-07-01 1003 20"}));
}

} // namespace
} // namespace zuv
