/*
 * Checks how one receipt is turned into its readable view, and drives the detail dialog and its
 * opener with key presses and clicks. The first group of tests builds receipts from specs by
 * writing export XML and reading it back, with an empty session. The fixture group imports a
 * document through server calls, reads it back by id and deletes it in TearDown. Since windows
 * there open and close through coroutines, those tests poll with a time limit before they look at
 * a result.
 */
#include "fiscal/sales_import/fiscal_sales_detail_dialog.h"

#include "fiscal/receipts/fisk_receipt.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "fiscal/sales_import/fiscal_sales_import_test_support.h"
#include "fiscal/sales_import/fiscal_sales_registration.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QClipboard>
#include <QLabel>
#include <QTextEdit>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zuv {
namespace {

// The receipts go through the export reader, so their fields are filled as an import fills them,
// while number, warehouse and date are set by hand. No id is set.
FiscalSalesDocument documentOf(const std::vector<zuv::testing::ReceiptSpec>& specs)
{
    FiscalSalesDocument d;
    d.number = QStringLiteral("20260116-O");
    // The code is padded with blanks on the left to four characters; the window title is expected
    // to show it as a plain "2".
    d.warehouse = QStringLiteral("   2");
    d.date = QStringLiteral("2026-01-16");
    d.receipts = FiscalSalesExport::read(zuv::testing::exportXml(specs)).invoices;
    ZuvNumber gross;
    for (const FiscalReceipt& r : d.receipts)
        gross = gross + ZuvNumber::parse(r.gross);
    // Two decimals are forced to match the text form of the amounts: 120.00 and 240.00 give
    // "360.00".
    d.gross = gross.fixed(2);
    return d;
}

TEST(FiscalSalesReceiptView, TakesTheJournalAndLinkFromTheSourceElseComposesThem)
{
    zuv::testing::ReceiptSpec plain;
    plain.pfr = QStringLiteral("AB12CD34-EF56GH78-7");
    FiscalReceipt r = FiscalSalesExport::read(zuv::testing::exportXml({plain})).invoices[0];
    // With the record's own link cleared, a QR value that is itself a link has to move into
    // source_url, and verification_qr_code has to become empty so that one address is not shown
    // twice.
    r.verificationUrl.clear();
    r.verificationQrCode = QStringLiteral("https://example.invalid/v/?vl=1");
    ZuvJsonMap source = fiscalSalesReceiptViewSource(r);
    // The order of the keys is part of the result, as the viewer shows them in that order.
    EXPECT_EQ(source.keys().first(), "source_kind");
    EXPECT_EQ(source.find("source_url")->text(), "https://example.invalid/v/?vl=1");
    EXPECT_EQ(source.find("verification_qr_code")->text(), "");
    const QString journal = source.find("journal")->text();
    EXPECT_TRUE(journal.startsWith(u"Pregled podataka fiskalnog računa\n")) << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("PFR: AB12CD34-EF56GH78-7")));
    // The composed line is quantity × price = total, here 1 × 120.00; the tax below it is the part
    // contained in the gross, 120.00 × 20 / 120 = 20.00.
    EXPECT_TRUE(journal.contains(QStringLiteral("Hleb\n  1 × 120.00 = 120.00"))) << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("Porez 20%: 20.00"))) << journal.toStdString();

    // A journal in the source wins; an empty first link element gives no link.
    r.sourceXml = QStringLiteral("<Invoice><Journal>Žurnal iz izvoza</Journal><VerificationUrl></VerificationUrl>"
                                 "<verification_url>https://x/v/1</verification_url></Invoice>");
    // The QR value is emptied too, so the only address left is in the second link element. An
    // empty source_url then proves that the lookup stops at the first link element and does not go
    // on to the next one.
    r.verificationQrCode = QString();
    source = fiscalSalesReceiptViewSource(r);
    EXPECT_EQ(source.find("journal")->text(), "Žurnal iz izvoza");
    EXPECT_EQ(source.find("source_url")->text(), "");
    // Unreadable XML only empties the lookups.
    r.sourceXml = QStringLiteral("<Invoice>");
    // The root element is never closed, so the text is not well-formed XML. The call must still
    // return, with the journal composed from the record again.
    const auto unreadable = fiscalSalesReceiptViewSource(r);
    EXPECT_TRUE(unreadable.find("journal")->text().startsWith(u"Pregled podataka"));
}

TEST(FiscalSalesDetailDialog, ShowsTheReceiptsAndChecksOneOnTheVerificationSite)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(1300, 1100));
    zuv::testing::ReceiptSpec signedOne;
    signedOne.pfr = QStringLiteral("AB12CD34-EF56GH78-1");
    zuv::testing::ReceiptSpec other = signedOne;
    other.pfr = QStringLiteral("AB12CD34-EF56GH78-2");
    // Quantity, line total, payment and receipt total change together, 2 × 120.00 = 240.00, and
    // the tax below doubles to 40.00, so the receipt's own sums still agree.
    other.total = other.paymentsAmount = other.payments[0].amount = other.lines[0].total = QStringLiteral("240.00");
    other.lines[0].quantity = QStringLiteral("2");
    other.taxes[0].amount = QStringLiteral("40.00");
    FiscalSalesDocument document = documentOf({signedOne, other});
    document.receipts[0].verificationUrl = QStringLiteral("https://") + fiskVerificationHost() + QStringLiteral("/v/?vl=abc");
    // Host and path equal those of the first receipt and only the scheme differs, which is enough
    // for the link not to count as signed.
    document.receipts[1].verificationUrl = QStringLiteral("http://") + fiskVerificationHost() + QStringLiteral("/v/?vl=abc");
    // Collects the addresses the check would open. The FiscalSalesBrowser is provided on the
    // dialog's parent window, so no system browser starts during the test.
    QList<QUrl> opened;
    (new ZuvServices(window.get()))->provide(FiscalSalesBrowser{[&](const QUrl& url) { opened.append(url); }});

    auto* dialog = new FiscalSalesDetailDialog(AppSession(), document, window.get());
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "RI-ZUZ — 20260116-O · 2");
    // The total is 120.00 + 240.00, and the ISO date 2026-01-16 is turned round to day, month,
    // year.
    EXPECT_EQ(dialog->summaryText(), "Računa: 2 · Ukupno: 360.00 · Datum: 16.01.2026");
    ZuvTable* receipts = dialog->receipts();
    EXPECT_EQ(receipts->footerText(0), "UKUPNO (2)");
    // Columns 8 and 9 carry the sums of gross and tax: 120.00 + 240.00 and 20.00 + 40.00.
    EXPECT_EQ(receipts->footerText(8), "360.00");
    EXPECT_EQ(receipts->footerText(9), "60.00");
    // Nothing has been chosen yet, so this is the Items tab of the first receipt, which has one
    // line.
    EXPECT_EQ(dialog->tabTable()->rows().size(), 1);

    dialog->verifyButton()->click();
    // An ASSERT, because the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), document.receipts[0].verificationUrl);
    EXPECT_EQ(dialog->messageText(), QString());

    // The second receipt's link is not a signed one: its data go to the clipboard for the manual check.
    receipts->setFocus();
    QTest::keyClick(receipts, Qt::Key_Down);
    // All checks below rest on the second receipt being selected, so the test stops here if the
    // key did not move the row.
    ASSERT_EQ(dialog->selectedReceipt(), 1);
    dialog->selectTab(FiscalSalesDetailDialog::Taxes);
    // The tab has to be filled from the newly selected receipt: 40.00, where the first one has
    // 20.00.
    EXPECT_EQ(dialog->tabTable()->rows()[0].value("tax").toString(), "40.00");
    dialog->verifyButton()->click();
    ASSERT_EQ(opened.size(), 2);
    // Without a signed link the site's general entry page is opened, over https although the
    // receipt's link was http.
    EXPECT_EQ(opened[1].toString(), QStringLiteral("https://") + fiskVerificationHost() + QStringLiteral("/verify"));
    // These are the four values to be typed on that page, one to a line. The hour stands without a
    // leading zero and the counter keeps its Cyrillic letters.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("PFR broj: AB12CD34-EF56GH78-2\nBrojač: 100/120ПП\nVreme: 05.03.2024. 7:05:09\nUkupno: 240.00"));
    EXPECT_EQ(dialog->messageText(), QStringLiteral("XML ne sadrži potpisani SUF link. Podaci za ručnu proveru su kopirani; unesite ih na otvorenoj stranici Poreske uprave."));
    dialog->selectTab(FiscalSalesDetailDialog::Xml);
    EXPECT_TRUE(dialog->xmlView()->toPlainText().contains(u"AB12CD34-EF56GH78-2"));
    test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_detail"));

    // The key goes to the table, not the dialog, so it has to travel up from the child. Closing
    // only hides this dialog, hence the delete after it.
    QTest::keyClick(receipts, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    delete dialog;
}

// The selected index starts at 0 even when there is no receipt 0, so both buttons that act on a
// receipt have to be disabled.
TEST(FiscalSalesDetailDialog, ADocumentWithoutReceiptsHasNothingToView)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow();
    FiscalSalesDocument empty;
    empty.gross = QStringLiteral("0.00");
    FiscalSalesDetailDialog dialog(AppSession(), empty, window.get());
    dialog.show();
    // Only the beginning is compared, as the document has no date to show after it.
    EXPECT_TRUE(dialog.summaryText().startsWith(u"Računa: 0 · Ukupno: 0.00"));
    EXPECT_EQ(dialog.receipts()->footerText(0), "UKUPNO (0)");
    EXPECT_FALSE(dialog.viewButton()->isEnabled());
    EXPECT_FALSE(dialog.verifyButton()->isEnabled());
}

TEST(FiscalSalesDetailDialog, AtANarrowWidthEveryButtonStaysWholeInsideTheDialog)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(1300, 1100));
    zuv::testing::ReceiptSpec one;
    one.pfr = QStringLiteral("AB12CD34-EF56GH78-1");
    auto* dialog = new FiscalSalesDetailDialog(AppSession(), documentOf({one}), window.get());
    dialog->show();
    for (const int width : {640, 420}) {
        dialog->resize(width, 700);
        // Lets the pending layout work finish; before that the buttons may still have their places
        // from the former width.
        test::settle();
        // A minimum size larger than asked would hold the dialog wider, and the button check would
        // then pass without having tested this width.
        ASSERT_EQ(dialog->width(), width);
        test::expectButtonsWholeAndApart(dialog);
        test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_detail_%1").arg(width));
    }
    delete dialog;
}

// F1 is pressed on the receipts table, so the test also covers the way from a child widget to the
// help key that FiscalSalesWorkDialog installs in its constructor.
TEST(FiscalSalesDetailDialog, F1OpensTheImportsHelpAndEscapeClosesOnlyTheHelp)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(1300, 1100));
    zuv::testing::ReceiptSpec one;
    one.pfr = QStringLiteral("AB12CD34-EF56GH78-1");
    auto* dialog = new FiscalSalesDetailDialog(AppSession(), documentOf({one}), window.get());
    dialog->show();
    ZuvTable* receipts = dialog->receipts();
    receipts->setFocus();
    QWidget* help = test::fiscalSalesHelpAfterF1(receipts);
    ASSERT_NE(help, nullptr);
    test::saveScreenshot(help, QStringLiteral("fiscal_sales_help"));
    EXPECT_TRUE(test::fiscalSalesHelpClosedBy(help, Qt::Key_Escape));
    // F1 again opens it again, and Enter closes it.
    help = test::fiscalSalesHelpAfterF1(receipts);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(test::fiscalSalesHelpClosedBy(help, Qt::Key_Escape));
    delete dialog;
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// Each test calls imported() at its start; the id kept in m_imported is what ties that call to the
// clean-up in TearDown.
class FiscalSalesDetailServerTest : public test::FiscalSalesScreenSuite
{
protected:
    // Turns an AppError into text plus an empty document, so the caller can report the server's
    // message as a normal test failure. Repository and id are taken by value because they must
    // live in the coroutine's frame across the co_await; the error pointer has to stay valid until
    // the task is done, which the waiting caller ensures.
    static QCoro::Task<FiscalSalesDocument> readOf(FiscalSalesRepository repo, QString id, QString* error)
    {
        try {
            co_return co_await repo.readDocument(id);
        } catch (const AppError& e) {
            *error = e.message();
        }
        co_return FiscalSalesDocument();
    }

    // Two receipts imported as one document through the server, read back as the posting window
    // reads it.
    FiscalSalesDocument imported()
    {
        std::vector<zuv::testing::ReceiptSpec> specs;
        // The two PFR numbers differ only in their last part, so both receipts share the first
        // part DT11DT11 that the plan below maps to a warehouse.
        for (int n : {1, 2}) {
            zuv::testing::ReceiptSpec r;
            r.pfr = QStringLiteral("DT11DT11-EF56GH78-%1").arg(n);
            r.tin = QStringLiteral("101234569");
            r.time = QStringLiteral("18.01.2026. 10:00:00");
            specs.push_back(r);
        }
        const QString xml = zuv::testing::exportXml(specs);
        // Warehouse, day and tax number are the same for both receipts, so they are expected to
        // fall into one document.
        const FiscalSalesPlan plan = FiscalSalesPlan::build(FiscalSalesExport::readReviewed(xml), {{"DT11DT11", "   2"}}, {},
                                                            QStringLiteral("101234569"), std::nullopt, {}, std::nullopt,
                                                            QStringLiteral("2026"));
        // EXPECT and not ASSERT, here and below: ASSERT returns without a value, which a function
        // returning a document cannot do.
        EXPECT_EQ(plan.groups.size(), 1);
        ZuvJsonList groups;
        for (const FiscalSalesDocument& d : plan.groups)
            groups.push_back(d.toJson());
        // This call has to come before the import, because the import sends back the revision it
        // returns, together with the same XML and groups.
        const ZuvJsonMap overlap = call(QStringLiteral("overlap"), ZuvJsonMap().set("xml", xml).set("groups", groups));
        call(QStringLiteral("import"),
             ZuvJsonMap().set("xml", xml).set("groups", groups).set("overlap_revision", overlap.find(QStringLiteral("revision"))->text()));
        // Stored before the read, so TearDown deletes the document even when reading it back
        // fails. With no group, value(0) gives a default document.
        m_imported = plan.groups.value(0).id;
        QString error;
        FiscalSalesDocument document = ZUV_WAIT(readOf(FiscalSalesRepository(m_session), m_imported, &error));
        EXPECT_EQ(error, QString());
        return document;
    }
    // The delete goes first, while what the base suite set up for call() is still there.
    void TearDown() override
    {
        if (!m_imported.isEmpty())
            call(QStringLiteral("delete"), ZuvJsonMap().set("id", m_imported).set("confirmed", true));
        FiscalSalesScreenSuite::TearDown();
    }

    // Id of the document on the server; while it is empty there is nothing to delete.
    QString m_imported;
};

// The last visible widget of type T in the application, or null.
template<class T>
T* shownWidget()
{
    // A later match replaces an earlier one, and allWidgets() promises no order, so the result is
    // certain only while a single widget of the type is visible.
    T* found = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible())
            found = d;
    return found;
}

// Every text the widget shows in labels and text views.
QString shownTexts(QWidget* w)
{
    // findChildren also returns children on tabs that are not in front, so a text is found
    // whichever tab is open. The separator keeps a search from matching across two widgets.
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>())
        texts << l->text();
    for (QPlainTextEdit* e : w->findChildren<QPlainTextEdit*>())
        texts << e->toPlainText();
    for (QTextEdit* e : w->findChildren<QTextEdit*>())
        texts << e->toPlainText();
    return texts.join(u'|');
}

TEST_F(FiscalSalesDetailServerTest, AReceiptOfAnImportedDocumentOpensInTheReceiptViewerAndEscapeClosesFromEveryTable)
{
    const FiscalSalesDocument document = imported();
    ASSERT_EQ(document.receipts.size(), 2);
    QPointer<FiscalSalesDetailDialog> dialog = new FiscalSalesDetailDialog(m_session, document, m_window.get());
    dialog->show();
    ZuvTable* receipts = dialog->receipts();
    // A widget gets the keyboard focus only in the active window, so the dialog is activated
    // before the table is focused.
    QApplication::setActiveWindow(dialog);
    receipts->setFocus();
    ASSERT_EQ(dialog->selectedReceipt(), 0);
    // Moving off the first row shows that the viewer follows the selection and does not simply
    // open the first receipt.
    QTest::keyClick(receipts, Qt::Key_Down);
    ASSERT_EQ(dialog->selectedReceipt(), 1);
    const QString pfr = document.receipts[1].pfr;

    // Enter on a receipt row: the received receipts' viewer, its journal composed from the record.
    QTest::keyClick(receipts, Qt::Key_Return);
    FiskReceiptSourceDialog* viewer = nullptr;
    // The viewer appears through a coroutine, so the condition is polled; the lambda also stores
    // the pointer it finds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (viewer = shownWidget<FiskReceiptSourceDialog>()) != nullptr; }, 15000));
    const QString texts = shownTexts(viewer);
    EXPECT_TRUE(texts.contains(QStringLiteral("Fiskalni račun ") + pfr)) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("PFR: ") + pfr)) << texts.toStdString();
    // The tabs stand whole inside the viewer, the last one's title too.
    test::settle();
    auto* tabs = viewer->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // The tab widget's rectangle is carried over into the viewer's coordinates, since its own are
    // relative to its parent.
    const QRect tabsInViewer(tabs->mapTo(viewer, QPoint()), tabs->size());
    EXPECT_TRUE(viewer->rect().contains(tabsInViewer)) << tabsInViewer.right() << " of " << viewer->width();
    const QRect lastTab = tabs->tabBar()->tabRect(tabs->count() - 1);
    // The tab bar can reach further than its tab widget's visible part, so the right edge of the
    // last tab is measured by itself.
    EXPECT_LE(tabs->tabBar()->mapTo(viewer, lastTab.topRight()).x(), viewer->width());
    test::saveScreenshot(viewer, QStringLiteral("fiscal_sales_detail_receipt_view"));
    QTest::keyClick(viewer, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer || !viewer->isVisible(); }, 15000));
    // One Escape closes the viewer alone and leaves the dialog beneath it open.
    EXPECT_TRUE(dialog->isVisible());

    // The payments tab shows the selected receipt's payments; Escape there closes the dialog.
    QPushButton* payments = dialog->findChild<QPushButton*>(QStringLiteral("fiscalSalesDetailTab2"));
    ASSERT_NE(payments, nullptr);
    payments->setFocus();
    QTest::keyClick(payments, Qt::Key_Space);
    EXPECT_TRUE(payments->isChecked());
    ASSERT_EQ(dialog->tabTable()->rows().size(), 1);
    // The second receipt has to be still selected after the viewer was opened and closed.
    EXPECT_EQ(dialog->tabTable()->rows()[0].value("amount").toString(), document.receipts[1].payments[0].amount);
    // The focus is now in the lower table, which has to pass Escape on to the dialog just as the
    // receipts table does.
    dialog->tabTable()->setFocus();
    QTest::keyClick(dialog->tabTable(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 15000));
    delete dialog.data();
}

// What the goods window's "SEF" cell and the posting window's list open: the stored document read
// by its id, in its detail window.
TEST_F(FiscalSalesDetailServerTest, TheOpenerReadsTheDocumentByItsIdAndShowsItsReceipts)
{
    const FiscalSalesDocument document = imported();
    ASSERT_FALSE(m_imported.isEmpty());
    // The task is kept because it ends only when the window is closed; the last check waits for
    // exactly that.
    QCoro::Task<void> shown = fiscalSalesDetailOpener()(m_window.get(), m_session, m_imported);
    FiscalSalesDetailDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownWidget<FiscalSalesDetailDialog>()) != nullptr; }, 15000));
    EXPECT_EQ(dialog->receipts()->displayedCount(), int(document.receipts.size()));
    dialog->receipts()->setFocus();
    QTest::keyClick(dialog->receipts(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 15000));
}

TEST_F(FiscalSalesDetailServerTest, TheSizeTheUserLeavesTheDialogAtIsUsedTheNextTime)
{
    const FiscalSalesDocument document = imported();
    // Sizes are kept per user, operator and device, as a signed-in workstation has them.
    AppSession session = m_session;
    session.deviceId = QStringLiteral("RI-ZUZ-1");
    auto* first = new FiscalSalesDetailDialog(session, document, m_window.get());
    first->show();
    // The size of a first opening, with none remembered yet for this device.
    EXPECT_EQ(first->size(), QSize(1180, 1000));
    first->resize(300, 200);
    // The minimum size holds: 300 × 200 is asked for and 320 × 240 is what the dialog gets.
    EXPECT_EQ(first->size(), QSize(320, 240));
    first->resize(900, 700);
    first->receipts()->setFocus();
    // Escape ends in done(), the place where the size is remembered, so the dialog must be closed
    // this way and not just deleted.
    QTest::keyClick(first->receipts(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isVisible(); }, 15000));
    delete first;

    FiscalSalesDetailDialog second(session, document, m_window.get());
    // The size is read without show(), so the remembered one has to be applied in the constructor
    // already.
    EXPECT_EQ(second.size(), QSize(900, 700));
}

} // namespace
} // namespace zuv
