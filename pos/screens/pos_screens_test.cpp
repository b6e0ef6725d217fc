// The point-of-sale screens as a cashier meets them: real widgets offscreen over the real
// zuv_server and its demo firm, keys sent and texts read back.

#include "pos/screens/pos_screens_test_fixture.h"

#include "fiscal/receipts_ui/fisk_receipt_print.h"
#include "platform/app_error.h"
#include "pos/screens/pos_buyer_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_chip.h"

#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_row_picker.h"

#include <QApplication>
#include <QScopeGuard>
#include <QToolButton>
#include <QFormLayout>
#include <QPlainTextEdit>

#include <atomic>

#include <qcoro/qcorosignal.h>

namespace zuv::pos::screens_test {
namespace {

// Takes receipts from the day list through the line grid, the payment dialog and the fiscal send
// to the row they leave in the list, with refusals, refunds, reservations, buyer data and goods
// documents along the way. A step sends a key or a click and then polls with waitUntil, since
// dialogs, saves and reloads finish later in the event loop. What the widgets show is checked
// against the receipt held in the dialog's state and, where storage matters, read back through the
// page's repository. Tests share one server, so what one leaves is there for the next; a test
// therefore makes its own sale, picks its day or undoes its device setting where that counts.
TEST_F(PosScreens, ThePageListsTheDemoDayRegistersAndReceipts)
{
    PosWorkspacePage* page = openPage();
    // A lower bound, because another test adds a day order on the same server. The two registers
    // can be counted exactly: the one register row sent from these tests is refused by the server.
    ASSERT_GE(page->days()->displayedCount(), 1);
    EXPECT_EQ(page->cashes()->displayedCount(), 2);
    EXPECT_EQ(page->cashes()->cellText(0, 1), QStringLiteral("Kasa 1 — Centar"));
    EXPECT_FALSE(page->notice()->isVisible());
    // The demo receipts in every state, with their labels and kinds.
    QStringList statuses;
    // In the receipt list column 1 is the status label, 2 the kind, 3 the buyer's name and 4 the
    // amount; the other tests read it by the same numbers.
    for (int i = 0; i < page->receipts()->displayedCount(); ++i)
        statuses.append(page->receipts()->cellText(i, 1));
    for (const char* label : {"Nezavršen", "Izdat", "Potrebna provera", "Otkazan"})
        EXPECT_TRUE(statuses.contains(QString::fromUtf8(label))) << label;
    // The demo firm does hold a reservation, but the list leaves it out until the reservations
    // filter is on. The filter test finds exactly that one row, so its absence here comes from the
    // filter and not from missing data.
    EXPECT_FALSE(statuses.contains(QStringLiteral("Rezervacija")));
    EXPECT_EQ(page->receipts()->cellText(0, 2), QStringLiteral("Promet — prodaja"));
    EXPECT_TRUE(page->newReceiptButton()->isEnabled());
    EXPECT_EQ(page->newReceiptButton()->text(), QStringLiteral("Novi fiskalni račun"));
    zuv::test::saveScreenshot(m_window.get(), QStringLiteral("pos_workspace"));
}

// One receipt takes its first line by a typed code and its second from a scanner, then goes
// through cash, the send, the issued view and back to the page. The figures tie the steps
// together: 59.99 after the first line and 116.01 after the second, so the scanned article adds
// 56.02, and 1000 in cash has to leave 883.99 as change.
TEST_F(PosScreens, ACashierSellsByCodeAndByScannerPaysCashWithChangeAndTheReceiptIsIssued)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = newSale(page);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->titleLine()->text().startsWith(QStringLiteral("Promet — prodaja   Fiskalni račun broj: ")));
    ZuvTable* grid = dialog->panel()->grid();

    ASSERT_TRUE(lineByCode(dialog, QStringLiteral("1001"), 1));
    // The shop's own price of the article.
    EXPECT_EQ(grid->cellText(0, 3), QStringLiteral("59.99"));
    EXPECT_EQ(dialog->totalLabel()->text(), QStringLiteral("Total: 59.99"));

    // A scanner burst of keypad digits and Enter: a new line waits on its quantity, which
    // accepts itself after the register's wait.
    ASSERT_TRUE(linesReady(grid));
    // The digits carry the keypad modifier and the burst ends in Key_Enter, which is Qt's code for
    // the keypad's Enter; the main keyboard sends Key_Return, as the other scanner test does. Both
    // ways of ending a scan are covered between the two tests.
    type(QStringLiteral("8600000000024"), Qt::KeypadModifier);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    // In the line grid column 1 is the code, 2 the quantity, 3 the price and 4 the line's amount.
    // Reaching column 2 in edit means that the barcode was found. On failure the scan message is
    // printed, since that is where the panel says that a barcode is unknown.
    ASSERT_TRUE(waitUntil([grid] { return grid->isRowEditing() && grid->editColumn() == 2; }))
        << dialog->panel()->scanMessage().toStdString();
    EXPECT_TRUE(dialog->panel()->quantityWaiting());
    // No key is sent between the scan and this wait: the second line has to arrive through the
    // quantity's own timeout, hence the long limit of 15 seconds. The count comes from the receipt
    // in the dialog's state, so a row that is still being edited in the grid does not pass for a
    // saved line.
    ASSERT_TRUE(waitUntil(
        [dialog] { return posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size() == 2; }, 15000));
    const QJsonObject second = posRows(dialog->state().receipt()->value(QStringLiteral("lines")))[1];
    EXPECT_EQ(posValueText(second.value(QStringLiteral("sifra"))), QStringLiteral("1002"));
    // The large total shows whole once the header has laid itself out again.
    QLabel* totalLine = dialog->totalLabel();
    ASSERT_TRUE(waitUntil([totalLine] { return totalLine->text() == u"Total: 116.01"; })) << totalLine->text().toStdString();
    // Two ways of cutting the figure are ruled out: a label narrower than its size hint would clip
    // its text, and a label wide enough could still run past the dialog's right edge. mapTo turns
    // the label's right end into dialog coordinates for the second check. It polls because a
    // layout follows a changed text only when the event loop runs.
    EXPECT_TRUE(waitUntil([dialog, totalLine] {
        return totalLine->width() >= totalLine->sizeHint().width()
            && totalLine->mapTo(dialog, QPoint(totalLine->width(), 0)).x() <= dialog->width();
    })) << totalLine->width() << " of " << totalLine->sizeHint().width();
    zuv::test::saveScreenshot(dialog->window(), QStringLiteral("pos_receipt_dialog"));

    // The payment: cash over the total gives change, the send is confirmed.
    ASSERT_TRUE(waitUntil([dialog] { return dialog->paymentButton()->isEnabled(); }));
    const QString total = posValueText(dialog->state().receipt()->value(QStringLiteral("total")));
    QTest::mouseClick(dialog->paymentButton(), Qt::LeftButton);
    // Being on screen is not enough: the dialog also has to finish loading before its balance line
    // and fields are read. The pointer is fetched again after the wait, because the one in the
    // lambda is local to it.
    ASSERT_TRUE(waitUntil([] {
        auto* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
        return payment && !payment->loading();
    }));
    PosPaymentDialog* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
    EXPECT_EQ(payment->balanceLine()->text(), QStringLiteral("Morate naznačiti način plaćanja."));
    EXPECT_EQ(payment->sendButton()->text(), QStringLiteral("Pošalji fiskalni račun"));
    payment->field(QStringLiteral("Cash"))->setFocus();
    type(QStringLiteral("1000"));
    // The expected change is worked out from the total in the receipt, not from the label, and in
    // ZuvNumber, not in floating point. The subtraction is an addition of the negated total: 1000
    // + -116.01 = 883.99, which posMoneyText then formats in the same way as the balance line.
    const ZuvNumber change = ZuvNumber::parse(QStringLiteral("1000")) + -ZuvNumber::parse(total);
    EXPECT_EQ(payment->balanceLine()->text(), QStringLiteral("Povraćaj: ") + posMoneyText(change.fixed(2)));
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos_payment_dialog"));
    QTest::keyClick(payment, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    // The closed payment dialog does not mean that the receipt dialog already holds the result.
    // Both conditions are needed: loading() must be over and the document must read ISSUED,
    // otherwise the checks below could look at the receipt as it was before the send.
    ASSERT_TRUE(waitUntil([dialog] {
        return !dialog->state().loading()
            && dialog->state().receipt()->value(QStringLiteral("document")).toObject().value(QStringLiteral("status"))
            == QStringLiteral("ISSUED");
    }));
    EXPECT_TRUE(dialog->dateLine()->text().endsWith(QStringLiteral("Status: Izdat")));
    // An issued receipt is final: it can neither be paid again nor get another line, so both
    // buttons have to go dead even though the dialog itself stays open.
    EXPECT_FALSE(dialog->paymentButton()->isEnabled());
    EXPECT_FALSE(dialog->panel()->addButton()->isEnabled());

    // The cashier sees the signed receipt (its PFR number in the title, the journal and QR code in
    // the document) with its print button; Esc closes it.
    ZuvPdfPage* issued = nullptr;
    // The viewer is looked up inside the main window and not among the named dialogs. The lambda
    // writes into the outer variable, so that the checks after the wait use the very page that was
    // found visible.
    ASSERT_TRUE(waitUntil([&issued, this] {
        issued = m_window->findChild<ZuvPdfPage*>();
        return issued && issued->isVisible();
    }));
    EXPECT_TRUE(issued->title().startsWith(QStringLiteral("Fiskalni račun "))) << issued->title().toStdString();
    // startsWith alone would pass with nothing after the prefix. A title longer than the prefix
    // shows that a number was really appended.
    EXPECT_GT(issued->title().size(), QStringLiteral("Fiskalni račun ").size()) << "the title names the PFR number";
    EXPECT_NE(issued->action(QStringLiteral("pdf-print")), nullptr);
    zuv::test::saveScreenshot(m_window.get(), QStringLiteral("pos_issued_receipt"));
    // Closing may delete the viewer, so from here on it is watched through a QPointer, which turns
    // null on deletion. Both outcomes, deleted or just hidden, count as closed.
    QPointer<ZuvPdfPage> viewer(issued);
    // A real key press goes to the widget that has the focus, which may be a child of the viewer;
    // the viewer itself is the fallback when nothing has the focus, because keyClick needs a
    // target.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : issued, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&viewer] { return !viewer || !viewer->isVisible(); }));

    // Esc closes the dialog and the page lists the issued receipt.
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Closing the receipt sets the page to reading its lists again, so the page counts as settled
    // when the receipt is closed and its state is no longer busy.
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen() && !page->state().busy(); }));
    EXPECT_EQ(shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog")), nullptr);
}

// The walk of a cashier without a mouse: Tab to "Novi fiskalni račun", Enter on the kind, a line by
// its code, Tab to "Plaćanje", part in cash and the rest by card typed in their fields, Enter sends;
// the signed receipt is shown, Escape closes it and the receipt, and the server holds both payments.
TEST_F(PosScreens, ACashierSellsByKeysAlonePayingPartlyInCashAndPartlyByCard)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = newReceiptByKeys(page);
    ASSERT_TRUE(dialog);
    // Taken while the dialog is still open. The payments are read from the server after the dialog
    // has closed, when its state is no longer there to be asked.
    const QString posId = dialog->state().posId();
    ZuvTable* grid = dialog->panel()->grid();
    ASSERT_TRUE(lineByCode(dialog, QStringLiteral("1001"), 1));
    ASSERT_TRUE(linesReady(grid));
    EXPECT_EQ(dialog->totalLabel()->text(), QStringLiteral("Total: 59.99"));

    // Qt leaves disabled widgets out of the Tab order, so the button has to be enabled before Tab
    // can reach it. Reaching it by Tab, and not by setFocus, is what proves that the way without a
    // mouse exists.
    ASSERT_TRUE(waitUntil([dialog] { return dialog->paymentButton()->isEnabled(); }));
    ASSERT_TRUE(tabTo(dialog->paymentButton()));
    key(Qt::Key_Return);
    PosPaymentDialog* payment = nullptr;
    ASSERT_TRUE(waitUntil([&payment] {
        payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
        return payment && !payment->loading();
    }));
    // The keyboard is in the cash field, where the cashier types first.
    ASSERT_TRUE(waitUntil([payment] { return QApplication::focusWidget() == payment->field(QStringLiteral("Cash")); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    type(QStringLiteral("20"));
    // The balance follows the typing without a save: 59.99 - 20 leaves 39.99 missing. The same
    // 39.99 typed on the card brings the remainder to 0.00, and with that Enter in the card field
    // may send.
    EXPECT_EQ(payment->balanceLine()->text(), QStringLiteral("Nedostaje: ") + salesDisplayMoney(QStringLiteral("39.99")));
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), payment->field(QStringLiteral("Card")));
    type(QStringLiteral("39.99"));
    EXPECT_EQ(payment->balanceLine()->text(), QStringLiteral("Preostalo: 0.00"));
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos_payment_mixed"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(waitUntil([dialog] {
        return !dialog->state().loading()
            && dialog->state().receipt()->value(QStringLiteral("document")).toObject().value(QStringLiteral("status")) == QStringLiteral("ISSUED");
    }));

    // A fatal assertion inside a helper ends only the helper, and the test would carry on. The
    // wrapper turns such a failure into the end of this test too, before the payment is read from
    // a receipt that may not have been closed.
    ASSERT_NO_FATAL_FAILURE(closeIssuedReceipt(page, dialog, posId));

    const QJsonObject paid = served(page->repository().call(QStringLiteral("payment/read"), QJsonObject{{QStringLiteral("pos_id"), posId}}));
    const QJsonObject amounts = paid.value(QStringLiteral("payments")).toObject();
    // Amounts are parsed and fixed to two decimals before they are compared, so a stored 20 and a
    // stored 20.00 both read as 20.00. The whole reply is printed on failure, since a missing
    // payment kind would otherwise only show as a wrong number.
    EXPECT_EQ(ZuvNumber::parse(posValueText(amounts.value(QStringLiteral("Cash")))).fixed(2), QStringLiteral("20.00")) << QJsonDocument(paid).toJson().toStdString();
    EXPECT_EQ(ZuvNumber::parse(posValueText(amounts.value(QStringLiteral("Card")))).fixed(2), QStringLiteral("39.99"));
}

// Standing alone over the selector the page has a way back: "Vrati se unazad", and Escape that no
// control takes.
TEST_F(PosScreens, ThePageOpensWithTheKeyboardOnItsDayOrdersNotOnTheWayBack)
{
    PosWorkspacePage* page = openPage();
    // The focus is first put in the wrong place, on the back button, and the page is then hidden
    // and shown. If showing the page did not move the keyboard, it would still be on that button
    // and the wait would run out.
    page->backButton()->setFocus();
    page->hide();
    page->show();
    EXPECT_TRUE(waitUntil([page] {
        const QWidget* focused = QApplication::focusWidget();
        // The day list counts as focused also when one of its inner widgets has the keyboard,
        // since a table may pass the focus on to a child.
        return focused && (focused == page->days() || page->days()->isAncestorOf(focused));
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
}

// Both ways back end a page, so each round opens a fresh one. The round's name is added to the
// failure, since the two share their assertions.
TEST_F(PosScreens, ThePageGoesBackByItsButtonAndByEscape)
{
    for (const bool byEscape : {false, true}) {
        PosWorkspacePage* page = openPage();
        QPointer<PosWorkspacePage> alive(page);
        // With this attribute Qt deletes the widget once it accepts a close. The guarded pointer
        // turning null therefore proves that the page was really closed; a page that was merely
        // hidden would leave it set.
        page->setAttribute(Qt::WA_DeleteOnClose);
        ASSERT_TRUE(page->backButton()->isVisible());
        EXPECT_EQ(page->backButton()->text(), QStringLiteral("Vrati se unazad"));
        if (byEscape) {
            // Escape is sent to the page itself, with the focus there too, which stands for the
            // case where no control on the page takes the key for its own use.
            page->setFocus();
            QTest::keyClick(page, Qt::Key_Escape);
        } else {
            QTest::mouseClick(page->backButton(), Qt::LeftButton);
        }
        EXPECT_TRUE(waitUntil([&alive] { return !alive; })) << (byEscape ? "Escape" : "button");
    }
}

// A new receipt opens with the keyboard on its lines: the first key the cashier presses starts a line.
TEST_F(PosScreens, ANewReceiptOpensWithTheKeyboardOnItsLines)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = newSale(page);
    ASSERT_TRUE(dialog);
    ZuvTable* grid = dialog->panel()->grid();
    // Nothing here sets the focus: the dialog alone has to bring it to the grid or to a widget
    // inside it. If it fails, the class of the widget that holds the keyboard is printed.
    EXPECT_TRUE(waitUntil([grid] {
        const QWidget* focused = QApplication::focusWidget();
        return focused && (focused == grid || grid->isAncestorOf(focused));
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
}

// The fault lets the device sign and then loses its answer, so the program cannot tell whether the
// receipt was issued. The test follows the dialog from that doubt through the check to the issued
// status, and then signs one more receipt: the two counters show whether the first was signed once
// or twice.
TEST_F(PosScreens, ASendLostAfterSigningLocksTheDialogUntilTheOutcomeIsCheckedAndSignsOnce)
{
    PosWorkspacePage* page = openPage();
    const QString posId = saleWithOneLine(page);
    PosReceiptDialog* dialog = open(page, posId);
    ASSERT_TRUE(dialog);
    PosPaymentDialog* payment = payInCash(dialog);
    EXPECT_EQ(payment->field(QStringLiteral("Cash"))->text(), QStringLiteral("119.98"));
    // Armed after the payment dialog has loaded and before the click, so that it is the send which
    // meets the fault and not the reading that opens the dialog.
    deviceFault("after");
    QTest::mouseClick(payment->sendButton(), Qt::LeftButton);
    // Both conditions matter. A dialog that is no longer busy has finished its attempt, and
    // uncertain() tells this outcome from a plain refusal, after which the payment may be changed
    // and sent again.
    ASSERT_TRUE(waitUntil([payment] { return !payment->busy() && payment->uncertain(); }));
    EXPECT_EQ(payment->messageLine()->text(), QStringLiteral("Veza sa fiskalnim uređajem je prekinuta pre potvrde."));
    EXPECT_EQ(payment->sendButton()->text(), QStringLiteral("Proveri ishod slanja"));
    EXPECT_TRUE(payment->sendButton()->isEnabled());
    // The device may already hold a signature over these amounts, so what was entered must stay as
    // it was until the outcome is known: the cash field turns read-only, and the kind of buyer
    // identification and the save are disabled. The button for the remaining amount on the card is
    // expected to stay enabled even so.
    EXPECT_TRUE(payment->field(QStringLiteral("Cash"))->isReadOnly());
    EXPECT_FALSE(payment->idType(QStringLiteral("buyer_id"))->isEnabled());
    EXPECT_FALSE(payment->saveButton()->isEnabled());
    EXPECT_TRUE(payment->remainingButton(QStringLiteral("Card"))->isEnabled());
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos_payment_uncertain"));

    // The check settles it from the device's own record; the dialog closes on the confirmation.
    QTest::mouseClick(payment->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(waitUntil([dialog] {
        return !dialog->state().loading()
            && dialog->state().receipt()->value(QStringLiteral("document")).toObject().value(QStringLiteral("status")) == QStringLiteral("ISSUED");
    }));
    const QString pfr = pfrOf(page, posId);
    ASSERT_FALSE(pfr.isEmpty());
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen() && !page->state().busy(); }));

    // The next receipt of the register takes the next counter: the lost answer signed exactly once.
    const QString next = saleWithOneLine(page);
    PosReceiptDialog* second = open(page, next);
    ASSERT_TRUE(second);
    PosPaymentDialog* again = payInCash(second);
    QTest::keyClick(again, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    // The counter is the last part of the PFR number, and section with -1 counts from the end:
    // AB12-CD34-7 gives 7. The next receipt then has to end in 8. Had the check signed the first
    // receipt again, 8 would be used up and the next one would end in 9.
    const qint64 counter = pfr.section(u'-', -1).toLongLong();
    EXPECT_EQ(pfrOf(page, next).section(u'-', -1).toLongLong(), counter + 1);
    ASSERT_TRUE(readyToClose(second));
    QTest::keyClick(second, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The cashier sends with Alt+P wherever the cursor stands, also in a field that takes any text.
TEST_F(PosScreens, AltPSendsFromATextFieldWithoutTypingIntoIt)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    PosPaymentDialog* payment = payInCash(dialog);
    // The reference number takes letters, so it is the field where a shortcut that is not caught
    // would show up as a typed p. The text of the field is printed on failure for that reason.
    QLineEdit* number = payment->field(QStringLiteral("reference_number"));
    number->setFocus();
    ASSERT_TRUE(waitUntil([number] { return number->hasFocus(); }));
    key(Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }))
        << number->text().toStdString();
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// Here the send succeeds, but the device's answer carries a warning. The payment dialog has to
// wait behind the warning until the cashier accepts it, so that the text cannot vanish together
// with the dialog.
TEST_F(PosScreens, TheDevicesWarningIsShownBeforeThePaymentDialogCloses)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    PosPaymentDialog* payment = payInCash(dialog);
    deviceFault("warning");
    QTest::mouseClick(payment->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posFiscalWarning")) != nullptr; }));
    QDialog* warning = shown<QDialog>(QStringLiteral("posFiscalWarning"));
    EXPECT_EQ(warning->findChild<QLabel*>(QStringLiteral("posMessageTitle"))->text(),
              QStringLiteral("UPOZORENJE: Bezbednosni element ističe za 30 dana."));
    EXPECT_EQ(warning->findChild<QLabel*>(QStringLiteral("posMessageText"))->text(),
              QStringLiteral("Dobijeni odgovor nije redovan promet. Proverite fiskalni uređaj i licencu sa supervizorom."));
    EXPECT_NE(shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")), nullptr);
    // Return goes to whatever has the focus, and the payment dialog is still open behind the
    // warning. Waiting until the focus is inside the warning keeps the key from reaching the
    // dialog below it.
    ASSERT_TRUE(waitUntil([warning] { return warning->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// A signed receipt whose view cannot be built (here a link too long for a QR code) is still
// issued: the cashier is told so with the reason, not warned about the device.
TEST_F(PosScreens, AnIssuedReceiptThatCannotBeShownSaysItWasIssuedWithTheReason)
{
    // The link runs to over 8000 characters, while the largest QR code holds at most 2953 bytes,
    // so the failure does not depend on the size or error correction chosen for the code.
    const QString link = QStringLiteral("https://suf.example/v?") + QString(8000, u'x');
    QString reason;
    // The expected reason comes from the PDF builder itself, so the test does not keep a copy of
    // its wording. If such a link ever stopped failing, the reason would stay empty and the
    // assertion below would end the test at once, instead of waiting for a notice that never
    // appears.
    try {
        fiskReceiptPdf(QString(), link, QStringLiteral("PROMET PRODAJA"), QStringLiteral("Fiskalni račun AB12-CD34-7"));
    } catch (const AppError& error) {
        reason = error.message();
    }
    ASSERT_FALSE(reason.isEmpty()) << "the link must make the view fail";
    const QJsonObject reply{{QStringLiteral("pfr"), QStringLiteral("AB12-CD34-7")},
                            {QStringLiteral("link"), link},
                            {QStringLiteral("journal"), QStringLiteral("PROMET PRODAJA")}};
    // The view is opened directly from a reply made up here, with the number, link and journal of
    // a receipt. No sale is sent, so what follows tests the showing alone.
    showPosIssuedReceipt(m_window.get(), session(), reply);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posMessage")) != nullptr; }));
    QDialog* notice = shown<QDialog>(QStringLiteral("posMessage"));
    // The two dialogs differ in their object names: posMessage for this notice and
    // posFiscalWarning for the device's warning. Checking that the second is absent keeps a
    // problem in showing the receipt from being told as a problem of the device.
    EXPECT_EQ(shown<QDialog>(QStringLiteral("posFiscalWarning")), nullptr);
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("Fiskalni račun AB12-CD34-7"));
    auto* text = notice->findChild<QLabel*>(QStringLiteral("posMessageText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Račun je izdat (PFR AB12-CD34-7), ali nije prikazan: ") + reason);
    EXPECT_EQ(m_window->findChild<ZuvPdfPage*>(), nullptr);
    ASSERT_TRUE(waitUntil([notice] { return notice->isAncestorOf(QApplication::focusWidget()); }));
    zuv::test::saveScreenshot(notice, QStringLiteral("pos_issued_receipt_not_shown"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posMessage")) == nullptr; }));
}

// The first half saves buyer data and waits until the dialog has read them back. The second half
// changes the same receipt past the dialog, so that the dialog's next line is built on an old
// revision and the server has to refuse it.
TEST_F(PosScreens, BuyerDataAreSavedAndAStaleReceiptIsRefusedWithTheServersText)
{
    PosWorkspacePage* page = openPage();
    const QString posId = saleWithOneLine(page);
    PosReceiptDialog* dialog = open(page, posId);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->panel()->otherDataButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) != nullptr; }));
    QDialog* buyer = shown<QDialog>(QStringLiteral("posBuyerDialog"));
    buyer->findChild<QLineEdit*>(QStringLiteral("kupac"))->setText(QStringLiteral("Petar Perić"));
    buyer->findChild<QLineEdit*>(QStringLiteral("pib"))->setText(QStringLiteral("101234569"));
    QTest::keyClick(buyer->findChild<QLineEdit*>(QStringLiteral("pib")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) == nullptr; }));
    // The dialog's field is called kupac, but the receipt's header gives the same value back as
    // naziv. Waiting for it there shows that the value made the round trip through the server.
    ASSERT_TRUE(waitUntil([dialog] {
        return dialog->state().receipt()->value(QStringLiteral("header")).toObject().value(QStringLiteral("naziv"))
            == QStringLiteral("Petar Perić");
    }));
    // The dialog has read back what it saved before someone else changes the receipt: a change read
    // over the dialog's own save would be refused.
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->busy() && !dialog->state().loading() && !dialog->state().busy(); }));

    // Someone else changes the receipt; the next line from this dialog is refused.
    const QJsonObject view = read(page, posId);
    const QJsonObject change{{QStringLiteral("pos_id"), posId},
                             {QStringLiteral("revision"), view.value(QStringLiteral("document")).toObject().value(QStringLiteral("revizija"))},
                             {QStringLiteral("snapshot"), view.value(QStringLiteral("snapshot"))},
                             {QStringLiteral("sto"), QStringLiteral("5")}};
    // The call goes through the page's repository and not through the dialog's state, so the
    // dialog does not learn of it. served() waits for the reply, which means that the receipt has
    // already changed when the first key of the new line is sent.
    served(page->repository().call(QStringLiteral("receipt/save"), change));
    ZuvTable* grid = dialog->panel()->grid();
    grid->setFocus();
    // Insert starts a new row on the code, Return takes the code and moves to the quantity, and
    // the second Return sends the line. The refusal can come only at that last step, after the
    // code has been accepted.
    key(Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([grid] { return grid->isRowEditing(); }));
    type(QStringLiteral("1003"));
    key(Qt::Key_Return);
    ASSERT_TRUE(editingWithFocus(grid, 2));
    key(Qt::Key_Return);
    // The refused text has to stay as the grid's error, readable while the row is open. If it
    // never comes, the passing message is printed, to show whether the refusal was reported there
    // instead.
    ASSERT_TRUE(waitUntil([grid] { return !grid->errorText().isEmpty(); })) << grid->transientMessage().toStdString();
    EXPECT_EQ(grid->errorText(), QStringLiteral("Fiskalni račun je promenjen. Osvežite pregled."));
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
}

// The quantity is part of the barcode here: the line has to come up in the quantity field with it
// already filled in. The scan arrives while no row is being edited, so the grid itself must
// recognise the digits as the start of a line.
TEST_F(PosScreens, AQuantityBarcodeFromTheScannerBringsItsWeight)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    ZuvTable* grid = dialog->panel()->grid();
    grid->setFocus();
    // Prefix 27, article 01003, 1.250 of it, check digit.
    type(QStringLiteral("2701003012507"));
    key(Qt::Key_Return);
    ASSERT_TRUE(editingWithFocus(grid, 2)) << dialog->panel()->scanMessage().toStdString();
    // Nothing is typed over the quantity, so Return accepts what the barcode brought. At the price
    // of 120.00 for article 1003, 1.250 of it makes 150.00, the amount checked below.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([dialog] { return posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size() == 2; }));
    EXPECT_EQ(grid->cellText(1, 1), QStringLiteral("1003"));
    EXPECT_EQ(grid->cellText(1, 2), QStringLiteral("1.250"));
    EXPECT_EQ(grid->cellText(1, 4), QStringLiteral("150.00"));

    // An unknown barcode is a short message under the grid; nothing is added.
    ASSERT_TRUE(linesReady(grid));
    type(QStringLiteral("9999999999999"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->panel()->scanMessage().isEmpty(); }));
    EXPECT_EQ(dialog->panel()->scanMessage(), QStringLiteral("Artikal nije pronađen po šifri."));
    EXPECT_EQ(posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size(), 2);
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The cashier's limits are checked on both sides: the page shows him one register and no settings
// button, and the server refuses the same settings calls when they are sent without the page.
// First the main operator's view confirms what the demo data give him, so that a change in the
// data fails here and not later as a wrong list.
TEST_F(PosScreens, TheCashierSellsAtHisOneRegisterSeesNoSettingsAndTheServerRefusesTheirWrites)
{
    // The demo's cashier: the point of sale only, at the first register the main operator gave him.
    PosWorkspacePage* main = openPage();
    const QJsonObject settings = served(main->repository().call(QStringLiteral("settings/read")));
    QStringList cashierRegisters;
    // Collects the registers of operator 05 alone. Exactly one is expected, and the count of rows
    // on the cashier's page below rests on that.
    for (const QJsonValue& o : settings.value(QStringLiteral("operators")).toArray())
        if (o.toObject().value(QStringLiteral("oper_id")).toString() == u"05")
            for (const QJsonValue& c : o.toObject().value(QStringLiteral("cash_ids")).toArray())
                cashierRegisters << c.toString();
    EXPECT_EQ(cashierRegisters, QStringList{QStringLiteral("0001")});

    // A copy of the main operator's session with the operator and his application changed. The
    // token has to come from the cashier's own login, because with the old one the server would
    // still be answering the main operator and the refusals below would not come.
    AppSession cashier = session();
    cashier.operId = QStringLiteral("05");
    cashier.operApl = QStringLiteral("K");
    cashier.token = server::test::login(s_server->url(), QStringLiteral("kasir"), s_server->demoPassword(QStringLiteral("05")), QStringLiteral("05"));
    ASSERT_FALSE(cashier.token.isEmpty());
    PosWorkspacePage* page = openPage(cashier);
    // The button must not exist at all, which is stricter than being hidden: a hidden button would
    // still give a pointer here.
    EXPECT_EQ(page->settingsButton(), nullptr);
    ASSERT_EQ(page->cashes()->displayedCount(), 1);
    EXPECT_EQ(page->cashes()->cellText(0, 0), QStringLiteral("0001"));
    EXPECT_TRUE(page->newReceiptButton()->isEnabled());
    // A complete row for a register that does not exist yet, so that the refusal is about who
    // asks. The place code is padded with blanks on the left to four characters.
    const QJsonObject row{{QStringLiteral("kasa_id"), QStringLiteral("0009")},
                          {QStringLiteral("naziv"), QStringLiteral("Tuđa kasa")},
                          {QStringLiteral("sifoj"), QStringLiteral("   2")}};
    // failureOf gives the text of a call that is expected to fail. Reading the settings is refused
    // with the same words as writing them, so the cashier cannot get at them by either call.
    EXPECT_EQ(testing::failureOf(page->repository().call(QStringLiteral("cash/save"), row)),
              QStringLiteral("Podešavanja KASE su dostupna samo operateru 00."));
    EXPECT_EQ(testing::failureOf(page->repository().call(QStringLiteral("settings/read"))),
              QStringLiteral("Podešavanja KASE su dostupna samo operateru 00."));
}

// The group has four cards: three that can be sold and a last one whose article code is no longer
// found. The keys walk onto that last card, fail to choose it and go one back, so both answers to
// Return are seen in one pass.
TEST_F(PosScreens, AShortcutCardAddsItsArticleAndALostCodeStaysInTheGroupUnsold)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    const QList<QPushButton*> groups = dialog->panel()->shortcutButtons();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->text(), QStringLiteral("Najprodavanije"));
    QTest::mouseClick(groups[0], Qt::LeftButton);
    // The cards arrive after the dialog does. The wait therefore asks for the end of loading, for
    // at least one card and for that card to be visible before any of them is read or pictured.
    ASSERT_TRUE(waitUntil([] {
        auto* grid = shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid"));
        return grid && !grid->loading() && !grid->cards().isEmpty() && grid->cards()[0]->isVisible();
    }));
    PosShortcutGrid* grid = shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid"));
    EXPECT_TRUE(posFrameOf(grid).startsWith(u"pos-shortcut-articles ")) << posFrameOf(grid).toStdString();
    EXPECT_EQ(grid->titleLabel()->text(), QStringLiteral("Najprodavanije"));
    ASSERT_EQ(grid->cards().size(), 4);
    // A card's text has three lines: name, code and price. The name is taken from the card itself,
    // so the comparison fixes the number of lines, the code 1001 and the price 59.99 without
    // depending on how the demo names the article.
    EXPECT_EQ(grid->cards()[0]->text(), grid->cards()[0]->text().section(u'\n', 0, 0) + QStringLiteral("\n1001\n59.99"));
    EXPECT_FALSE(grid->cards()[3]->isEnabled());
    EXPECT_EQ(grid->pageLabel()->text(), QStringLiteral("Strana 1/1"));
    zuv::test::saveScreenshot(grid->window(), QStringLiteral("pos_shortcut_cards"));
    // A held arrow moves one card only: its repeats do not run on.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(grid, &repeated);
    EXPECT_EQ(grid->selection(), 0);
    // The lost code can be reached but not chosen.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->selection(), 3);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_NE(shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid")), nullptr);
    // One step back to card 2 and Return closes the group and starts a line with article 1003.
    // From there the line goes on like a typed code: the quantity is in edit and another Return
    // saves it.
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid")) == nullptr; }));
    ZuvTable* lines = dialog->panel()->grid();
    ASSERT_TRUE(editingWithFocus(lines, 2));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([dialog] { return posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size() == 2; }));
    EXPECT_EQ(lines->cellText(1, 1), QStringLiteral("1003"));
    EXPECT_EQ(lines->cellText(1, 3), QStringLiteral("120.00"));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The filter is a chip: Space and Enter on it switch the lists, and while reservations are shown it
// is filled in the selection colour.
TEST_F(PosScreens, TheReservationsChipSwitchesByKeysAndShowsWhenOn)
{
    PosWorkspacePage* page = openPage();
    ZuvChip* chip = page->reservationsChip();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("Rezervacije"));
    // Reads one pixel of the chip's ground, away from its text. The grabbed image is in device
    // pixels, so logical distances are multiplied by the ratio. The point lies half the chip's
    // height in from the left, past a rounded end, and 3 pixels below the top: a chip 32 high at
    // ratio 1 is read at (18, 3).
    const auto ground = [chip] {
        const QImage image = chip->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        return image.pixelColor(int(chip->height() / 2.0 * ratio) + 2, int(3 * ratio));
    };
    // The active group is named outright, so the expected colour does not depend on whether the
    // window happens to be active when the test reads it.
    const QColor selected = chip->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_NE(ground(), selected);
    chip->setFocus();
    ASSERT_TRUE(waitUntil([chip] { return chip->hasFocus(); }));
    QTest::keyClick(chip, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([page] { return page->state().reservations() && !page->state().busy(); }));
    // The switch is over when the state has its lists and the chip is both checked and enabled
    // again. Only then is its colour worth reading, since a disabled chip may be painted
    // differently.
    ASSERT_TRUE(waitUntil([chip] { return chip->isChecked() && chip->isEnabled(); }));
    EXPECT_EQ(page->newReceiptButton()->text(), QStringLiteral("Nova rezervacija"));
    EXPECT_EQ(ground(), selected);
    zuv::test::saveScreenshot(m_window.get(), QStringLiteral("pos_workspace_reservations"));
    // The focus is set once more, because Qt takes it away from a widget that gets disabled, as
    // the chip may be while the lists are read. Return is then used where Space was used before,
    // so both keys are seen to switch.
    chip->setFocus();
    ASSERT_TRUE(waitUntil([chip] { return chip->hasFocus(); }));
    QTest::keyClick(chip, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->state().reservations() && !page->state().busy(); }));
    EXPECT_FALSE(chip->isChecked());
    EXPECT_EQ(page->newReceiptButton()->text(), QStringLiteral("Novi fiskalni račun"));
}

// With the filter on, the list holds the demo's one reservation. The filter is then turned off
// again, so the day order is made from the ordinary view. The day is tried twice: Escape in the
// picker must change nothing, and Return must add a day.
TEST_F(PosScreens, TheReservationsFilterAndANewDayOrder)
{
    PosWorkspacePage* page = openPage();
    QPushButton* filter = nullptr;
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Rezervacije"))
            filter = button;
    ASSERT_TRUE(filter);
    QTest::mouseClick(filter, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return page->state().reservations() && !page->state().busy(); }));
    EXPECT_EQ(page->newReceiptButton()->text(), QStringLiteral("Nova rezervacija"));
    ASSERT_EQ(page->receipts()->displayedCount(), 1);
    EXPECT_EQ(page->receipts()->cellText(0, 1), QStringLiteral("Rezervacija"));
    EXPECT_EQ(page->receipts()->cellText(0, 3), QStringLiteral("Petar Petrović"));
    QTest::mouseClick(filter, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return !page->state().reservations() && !page->state().busy(); }));

    // Esc on the picker makes no day.
    const auto before = page->state().dayAuto();
    QTest::mouseClick(page->newDayButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() && shown<ZuvKeyboardDatePicker>(QString()) != nullptr; }));
    QTest::keyClick(shown<ZuvKeyboardDatePicker>(QString()), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<ZuvKeyboardDatePicker>(QString()) == nullptr; }));
    // The button is enabled again once the page has dealt with the closed picker. Comparing the
    // day earlier could miss a day that was still being made.
    ASSERT_TRUE(waitUntil([page] { return page->newDayButton()->isEnabled(); }));
    EXPECT_EQ(page->state().dayAuto(), before);

    // A new day order on the date the picker offers, by keys alone: it becomes the selected, empty day.
    page->newDayButton()->setFocus();
    QTest::keyClick(page->newDayButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() && shown<ZuvKeyboardDatePicker>(QString()) != nullptr; }));
    ZuvKeyboardDatePicker* picker = shown<ZuvKeyboardDatePicker>(QString());
    zuv::test::saveScreenshot(picker->window(), QStringLiteral("pos_new_day_picker"));
    // The picker starts on today in the business year, else on its first day, and offers that year
    // only: the arrows go no further back than its first day.
    const QDate today = QDate::currentDate();
    // Two starting points, so that the test holds in any year: in 2026 the picker starts on today,
    // otherwise on 1 January 2026. What follows does not depend on which of the two it was.
    EXPECT_EQ(picker->selectedDate(), today.year() == 2026 ? today : QDate(2026, 1, 1));
    // At a week for each press, 60 presses reach back 420 days, more than a whole year, so every
    // start in 2026 ends at the lower limit. The Left after them tries one more day and has to
    // stay on 1 January.
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(picker, Qt::Key_Up);
    QTest::keyClick(picker, Qt::Key_Left);
    const QDate offered = picker->selectedDate();
    EXPECT_EQ(offered, QDate(2026, 1, 1));
    QTest::keyClick(picker, Qt::Key_Return);
    // The state has to be idle and hold another day. Checking idle alone would pass before the
    // request has even started; on failure the page's error line tells why no day was made.
    ASSERT_TRUE(waitUntil([page, before] { return !page->state().busy() && page->state().dayAuto() != before; }))
        << page->errorLine()->text().toStdString();
    EXPECT_EQ(page->days()->cellText(page->days()->selectedIndex(), 1), offered.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(page->receipts()->displayedCount(), 0);
    EXPECT_TRUE(page->newReceiptButton()->isEnabled());
}

// The code typed before F2 has to carry over into the list, which opens with that article already
// selected. Choosing it hands the line back with the quantity in edit, so a line from the list is
// finished just like a typed one.
TEST_F(PosScreens, F2OpensTheArticleListWithTheShopsPricesAndTheChosenArticleFillsTheLine)
{
    const AppSession s = session();
    // The article list has to be open for this session before F2 can show it. The guard closes it
    // when the test ends, also when an ASSERT returns early, so that no open list is left to the
    // next test.
    ASSERT_TRUE(openCodeList(s, QStringLiteral("s_roba")));
    auto closeDb = qScopeGuard(closeCodeLists);

    PosWorkspacePage* page = openPage(s);
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    ZuvTable* grid = dialog->panel()->grid();
    grid->setFocus();
    key(Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([grid] { return grid->isRowEditing() && grid->editColumn() == 1; }));
    type(QStringLiteral("1003"));
    key(Qt::Key_F2);
    ASSERT_TRUE(waitUntil([] { return shown<ZuvSifarnikRowsDialog>(QStringLiteral("zuvSifarnikRowsDialog")) != nullptr; }, 30000));
    ZuvSifarnikRowsDialog* picker = shown<ZuvSifarnikRowsDialog>(QStringLiteral("zuvSifarnikRowsDialog"));
    // A row's text begins with the code and two spaces. Including the spaces in the prefix keeps a
    // longer code such as 10031 from being taken for 1003. When nothing matches, the number of
    // rows, the first row and the search text are printed.
    int row = -1;
    for (int i = 0; i < picker->visibleCount(); ++i)
        if (picker->lineOf(i).startsWith(QStringLiteral("1003  ")))
            row = i;
    ASSERT_GE(row, 0) << picker->visibleCount() << " " << (picker->visibleCount() ? picker->lineOf(0).toStdString() : "")
                      << " " << picker->searchField()->text().toStdString();
    // The first shop's own price, not the list price.
    EXPECT_TRUE(picker->lineOf(row).endsWith(QStringLiteral("  120.00"))) << picker->lineOf(row).toStdString();
    zuv::test::saveScreenshot(picker->window(), QStringLiteral("pos_article_picker"));
    // The list has to stand on the article by itself. Only then does the click on the choose
    // button, with no row picked first, prove that the typed code led there.
    ASSERT_EQ(picker->selectedIndex(), row);
    QTest::mouseClick(picker->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(editingWithFocus(grid, 2)) << grid->errorText().toStdString();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([dialog] { return posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size() == 2; }))
        << grid->errorText().toStdString() << " in edit: " << grid->isRowEditing() << ", column " << grid->editColumn();
    EXPECT_EQ(grid->cellText(1, 1), QStringLiteral("1003"));
    EXPECT_EQ(grid->cellText(1, 3), QStringLiteral("120.00"));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The dialog walks the page's own list of receipts, so the test first fixes which day that list
// shows. It then steps next and last, checking the position in the title, which arrows are
// enabled, and that a step does not lose a buyer's name not yet saved.
TEST_F(PosScreens, TheReceiptDialogStepsThroughThePagesReceiptsSavingAChangedBuyerFirst)
{
    PosWorkspacePage* page = openPage();
    // The demo day, whatever days the other tests opened: the first one made, which need not be
    // the oldest by date (a new day may be dated before it).
    const QList<QJsonObject> days = posRows(page->state().workspace().value(QStringLiteral("days")));
    ASSERT_FALSE(days.isEmpty());
    // Takes the smallest number among the days, since numbers follow the order in which the days
    // were made. With the days listed by date, the first row could be one that another test dated
    // earlier.
    auto demoDay = posWholeNumber(days.first().value(QStringLiteral("auto")));
    for (const QJsonObject& day : days)
        demoDay = std::min(demoDay, posWholeNumber(day.value(QStringLiteral("auto"))));
    served(page->state().selectDay(demoDay));
    const QList<QJsonObject> listed = posRows(page->state().workspace().value(QStringLiteral("receipts")));
    // At least four receipts are needed for the steps to mean something. The exact number depends
    // on what was added before, so the count is taken from the list and put into the expected
    // titles.
    ASSERT_GE(listed.size(), 4);
    const QString first = posValueText(listed.first().value(QStringLiteral("pos_id")));
    PosReceiptDialog* dialog = open(page, first);
    ASSERT_TRUE(dialog);
    const QString count = QString::number(listed.size());
    EXPECT_TRUE(dialog->titleLine()->text().endsWith(QStringLiteral("(1/") + count + u')'));
    // The arrows are numbered first, previous, next and last. On the first receipt there is
    // nothing before it, so 0 and 1 are disabled; on the last one it is the other way round.
    EXPECT_FALSE(dialog->arrow(0)->isEnabled());
    EXPECT_FALSE(dialog->arrow(1)->isEnabled());
    EXPECT_TRUE(dialog->arrow(2)->isEnabled());
    EXPECT_TRUE(dialog->arrow(3)->isEnabled());
    EXPECT_TRUE(dialog->newButton()->isEnabled());

    // A buyer name typed in and not yet saved goes to the server before the step.
    PosBuyerValues header = dialog->state().header();
    header[QStringLiteral("kupac")] = QStringLiteral("Kupac pre koraka");
    dialog->state().setHeader(header);
    QTest::mouseClick(dialog->arrow(2), Qt::LeftButton);
    // The changed receipt number has to be part of the condition. Right after the click the dialog
    // may not be busy yet, and idle alone would be true for the old receipt.
    ASSERT_TRUE(waitUntil([dialog, first] { return !dialog->busy() && !dialog->state().loading() && dialog->state().posId() != first; }));
    EXPECT_TRUE(dialog->titleLine()->text().endsWith(QStringLiteral("(2/") + count + u')'));
    // Read from the server by the first receipt's own number, because the dialog already shows the
    // second. That way a name saved to the wrong receipt would be noticed.
    EXPECT_EQ(read(page, first).value(QStringLiteral("header")).toObject().value(QStringLiteral("naziv")), QStringLiteral("Kupac pre koraka"));

    QTest::mouseClick(dialog->arrow(3), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->busy() && !dialog->state().loading() && !dialog->arrow(3)->isEnabled(); }));
    EXPECT_TRUE(dialog->titleLine()->text().endsWith(u'(' + count + u'/' + count + u')'));
    EXPECT_FALSE(dialog->arrow(2)->isEnabled());
    EXPECT_TRUE(dialog->arrow(0)->isEnabled());
    // An issued or cancelled receipt cannot be paid again.
    const QString status = dialog->state().receipt()->value(QStringLiteral("document")).toObject().value(QStringLiteral("status")).toString();
    if (status == u"ISSUED" || status == u"CANCELLED") {
        EXPECT_FALSE(dialog->paymentButton()->isEnabled());
    }
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The PIN is asked for in the middle of a send. A wrong one has to come back to the same payment
// as a plain refusal, ready for another try, and the right one has to finish the send. The
// prompt's own field is tested on the way: digits only, four at the most.
TEST_F(PosScreens, ARegisterWhoseDeviceAsksForThePinRefusesAWrongOneAndSendsWithTheRightOne)
{
    PosWorkspacePage* page = openPage();
    // Sets the PIN on the simulated device of the register whose number is 1. The status is
    // asserted, because without this setting the prompt would never open and the test would fail
    // far from the cause.
    const QJsonObject body{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"cash_auto", 1}, {"pin", "4321"}};
    ASSERT_EQ(zuv::test::call("POST", QUrl(s_server->url() + QStringLiteral("/__faults/pos-device-pin")), body,
                              server::test::login(*s_server))
                  .status,
              200);
    // The setting lives in the server, which the other tests share, so it has to be taken back on
    // each way out of this test, failed assertions included. Left behind, the other tests' sends
    // on that register would stop at a PIN prompt.
    auto noPin = qScopeGuard([] {
        const QJsonObject off{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"cash_auto", 1}, {"pin", ""}};
        zuv::test::call("POST", QUrl(s_server->url() + QStringLiteral("/__faults/pos-device-pin")), off, server::test::login(*s_server));
    });
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    PosPaymentDialog* payment = payInCash(dialog);
    QTest::mouseClick(payment->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posFiscalPin")) != nullptr; }));
    QDialog* prompt = shown<QDialog>(QStringLiteral("posFiscalPin"));
    auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("posPin"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // A touch screen offers its digits; the field has the keyboard at once.
    EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhDigitsOnly));
    EXPECT_TRUE(waitUntil([field] { return field->hasFocus(); }));
    // The letter is dropped while the two digits stay: 12a leaves 12. Return on so short an entry
    // must keep the prompt open.
    QTest::keyClicks(field, QStringLiteral("12a"));
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    // Alt+P belongs to the payment: typed in the prompt it starts no second send.
    key(Qt::Key_P, Qt::AltModifier);
    EXPECT_FALSE(payment->busy());
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_NE(shown<QDialog>(QStringLiteral("posFiscalPin")), nullptr) << "three digits are not a PIN";
    // Three more digits are typed after 12, but the last one does not fit: 12 and 119 leave 1211,
    // four digits.
    QTest::keyClicks(field, QStringLiteral("119"));
    EXPECT_EQ(field->text(), QStringLiteral("1211"));
    zuv::test::saveScreenshot(prompt->window(), QStringLiteral("pos_fiscal_pin"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([payment] { return !payment->busy() && !payment->messageLine()->text().isEmpty(); }));
    EXPECT_EQ(payment->messageLine()->text(), QStringLiteral("PIN bezbednosnog elementa nije ispravan."));
    // A refused PIN is a definite answer, as nothing was signed. So the dialog must not lock
    // itself as it does after a lost answer, and the next click is a new send and not a check of
    // the outcome.
    EXPECT_FALSE(payment->uncertain());

    QTest::mouseClick(payment->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posFiscalPin")) != nullptr; }));
    // The second send opens a new prompt, so the field has to be looked up again; the earlier
    // pointer belongs to the prompt that has closed.
    field = shown<QDialog>(QStringLiteral("posFiscalPin"))->findChild<QLineEdit*>(QStringLiteral("posPin"));
    QTest::keyClicks(field, QStringLiteral("4321"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(waitUntil([dialog] {
        return !dialog->state().loading()
            && dialog->state().receipt()->value(QStringLiteral("document")).toObject().value(QStringLiteral("status")) == QStringLiteral("ISSUED");
    }));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The reference date is typed over the date mask and the time over its own, each picked with F2;
// a time that is none is refused on saving, and the server gets yyyy-MM-dd and HH:MM:SS.
TEST_F(PosScreens, TheReferenceDateAndTimeAreTypedOverTheirMasksAndPickedByKeys)
{
    PosWorkspacePage* page = openPage();
    const QString posId = saleWithOneLine(page);
    PosReceiptDialog* dialog = open(page, posId);
    ASSERT_TRUE(dialog);
    PosPaymentDialog* payment = payInCash(dialog);
    QLineEdit* date = payment->field(QStringLiteral("reference_date"));
    QLineEdit* time = payment->field(QStringLiteral("reference_time"));
    EXPECT_EQ(payment->pickerButton(QStringLiteral("reference_date"))->toolTip(), QStringLiteral("Izaberi datum"));
    EXPECT_EQ(payment->pickerButton(QStringLiteral("reference_time"))->toolTip(), QStringLiteral("Izaberi vreme"));
    EXPECT_TRUE(payment->pickerButton(QStringLiteral("reference_date"))->isEnabled());

    date->setFocus();
    // Eight digits are typed without dots and the mask puts them in. 2024 is a leap year, so 29
    // February is a real date, and one day further is 1 March: the arrow in the picker thus
    // crosses the end of a month as well.
    type(QStringLiteral("29022024"));
    EXPECT_EQ(date->text(), QStringLiteral("29.02.2024"));
    // F2: the picker starts on the typed day; an arrow and Enter take the next one.
    key(Qt::Key_F2);
    ASSERT_TRUE(waitUntil([] { return shown<ZuvDatePickerDialog>(QStringLiteral("posReferenceDatePicker")) != nullptr; }));
    auto* picker = shown<ZuvDatePickerDialog>(QStringLiteral("posReferenceDatePicker"));
    EXPECT_EQ(picker->selectedDate(), QDate(2024, 2, 29));
    zuv::test::saveScreenshot(picker, QStringLiteral("pos_reference_date_picker"));
    // The arrow and Return are sent to whatever has the focus, so they wait until it is inside the
    // calendar. Sent sooner, they could reach the date field behind the picker.
    ASSERT_TRUE(waitUntil([picker] { return picker->calendar()->isAncestorOf(QApplication::focusWidget()); }));
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<ZuvDatePickerDialog>(QStringLiteral("posReferenceDatePicker")) == nullptr; }));
    ASSERT_TRUE(waitUntil([date] { return date->text() == QStringLiteral("01.03.2024"); })) << date->text().toStdString();

    // The time mask puts in its own colons; an hour of 24 is refused when saving.
    time->setFocus();
    // The mask only sets the digits in their places: 2460 becomes 24:60 and is shown as typed.
    // Whether it is a time is decided on saving, which has to keep the dialog open and show the
    // message.
    type(QStringLiteral("2460"));
    EXPECT_EQ(time->text(), QStringLiteral("24:60"));
    QTest::mouseClick(payment->saveButton(), Qt::LeftButton);
    // Looks for the message among the visible labels of the dialog by its exact text, so a label
    // that holds the text but stays hidden does not count. The return type is written out because
    // the two returns, a label and nullptr, would otherwise not agree on one.
    const auto timeError = [&]() -> QLabel* {
        for (QLabel* label : payment->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Unesite ispravno vreme."))
                return label;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return timeError() != nullptr; }));
    EXPECT_NE(shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")), nullptr);
    // The field is emptied before the right time is typed, since digits typed over a filled mask
    // would mix with the old ones.
    time->setFocus();
    time->selectAll();
    key(Qt::Key_Backspace);
    type(QStringLiteral("1230"));
    EXPECT_EQ(time->text(), QStringLiteral("12:30"));
    // F2 on the time: the picker at 12:30, taken with Enter as HH:MM:00.
    key(Qt::Key_F2);
    ASSERT_TRUE(waitUntil([] { return shown<QTimeEdit>(QStringLiteral("zuvTimePickerEdit")) != nullptr; }));
    // The picker's field shows hours and minutes only, while the payment gets seconds as well:
    // 12:30 is taken back as 12:30:00. The text is waited for, because it is filled in after the
    // picker has closed.
    auto* clock = shown<QTimeEdit>(QStringLiteral("zuvTimePickerEdit"));
    EXPECT_EQ(clock->time(), QTime(12, 30));
    EXPECT_EQ(clock->displayFormat(), QStringLiteral("HH:mm"));
    ASSERT_TRUE(waitUntil([clock] { return clock->hasFocus() || clock->isAncestorOf(QApplication::focusWidget()); }));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<QTimeEdit>(QStringLiteral("zuvTimePickerEdit")) == nullptr; }));
    ASSERT_TRUE(waitUntil([time] { return time->text() == QStringLiteral("12:30:00"); })) << time->text().toStdString();
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos_payment_reference"));

    QTest::mouseClick(payment->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    const QJsonObject which{{QStringLiteral("pos_id"), posId}};
    // The server's own form is compared: the date typed as dd.MM.yyyy is stored as 2024-03-01.
    // Opening the dialog again then shows the way back, from the stored form to the one the
    // cashier reads.
    const QJsonObject stored =
        served(page->repository().call(QStringLiteral("payment/read"), which)).value(QStringLiteral("payment")).toObject();
    EXPECT_EQ(stored.value(QStringLiteral("reference_date")).toString(), QStringLiteral("2024-03-01"));
    EXPECT_EQ(stored.value(QStringLiteral("reference_time")).toString(), QStringLiteral("12:30:00"));

    // Opened again, the stored date reads dd.MM.yyyy.
    PosPaymentDialog* again = payInCash(dialog);
    EXPECT_EQ(again->field(QStringLiteral("reference_date"))->text(), QStringLiteral("01.03.2024"));
    EXPECT_EQ(again->field(QStringLiteral("reference_time"))->text(), QStringLiteral("12:30:00"));
    QTest::mouseClick(again->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The cards must show the articles' pictures, and a picture that was fetched must also end up as a
// file on the workstation. Both are checked, since a card could show a picture that was never
// stored.
TEST_F(PosScreens, TheCashiersCardsShowTheArticlesPicturesAndKeepThemOnTheWorkstation)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The program's data folder is turned to an empty temporary one before the page opens, so a
    // picture found there later must have been written by this test, and the machine's own folder
    // is left alone. Objects are destroyed in reverse order, so the variable is restored before
    // the folder is removed.
    zuv::test::ScopedEnv programData("PROGRAMDATA", data.path());
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->panel()->shortcutButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        auto* grid = shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid"));
        return grid && !grid->loading();
    }));
    PosShortcutGrid* grid = shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid"));
    ASSERT_EQ(grid->cards().size(), 4);
    int withPicture = 0;
    // cards() returns plain buttons, and the cast relies on the group filling itself with
    // PosArticleCard alone. A card of another kind in that list would make this call undefined.
    for (QPushButton* card : grid->cards())
        withPicture += static_cast<PosArticleCard*>(card)->hasPicture() ? 1 : 0;
    // The demo's pictures of 1001 and 1003; the lost code has none.
    EXPECT_GE(withPicture, 2);
    EXPECT_TRUE(static_cast<PosArticleCard*>(grid->cards()[0])->hasPicture());
    EXPECT_FALSE(static_cast<PosArticleCard*>(grid->cards()[3])->hasPicture());
    const QJsonObject which{{QStringLiteral("codes"), QJsonArray{"1001"}}};
    // The file name is not written into the test but asked for in the catalog, under slika1 of
    // article 1001. The stored picture has to carry that same name in the folder that belongs to
    // this session.
    const QString name = served(page->repository().call(QStringLiteral("shortcuts/catalog"), which))
                             .value(QStringLiteral("rows"))[0]
                             .toObject()
                             .value(QStringLiteral("slika1"))
                             .toString();
    EXPECT_TRUE(QFile::exists(QDir(posSessionPictureFolder(session()).value_or(QString())).filePath(name))) << name.toStdString();
    zuv::test::runQueuedWork(); // laid out before the picture
    zuv::test::saveScreenshot(grid->window(), QStringLiteral("pos_shortcut_cards_pictures"));
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid")) == nullptr; }));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The code is checked in two places: Enter in the code field looks up the partner and fills in the
// name and tax number, and the save looks it up again. The unknown code goes past the first check,
// so that the second has to stop it.
TEST_F(PosScreens, ABuyerCodeIsCheckedAgainstThePartnerListAndAnUnknownOneIsNotSaved)
{
    const AppSession s = session();
    ASSERT_TRUE(openCodeList(s, QStringLiteral("s_pp")));
    auto closeDb = qScopeGuard(closeCodeLists);

    PosWorkspacePage* page = openPage(s);
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->panel()->otherDataButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) != nullptr; }));
    QDialog* buyer = shown<QDialog>(QStringLiteral("posBuyerDialog"));
    QLineEdit* code = buyer->findChild<QLineEdit*>(QStringLiteral("sifpp"));
    QLineEdit* name = buyer->findChild<QLineEdit*>(QStringLiteral("kupac"));

    // A known code fills the buyer and Enter moves on.
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("7"));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([name] { return !name->text().isEmpty(); }, 30000));
    // The typed 7 comes back padded with blanks to five characters, the form in which the partner
    // list keeps its codes. The same form is written by hand for the last save.
    EXPECT_EQ(code->text(), QStringLiteral("    7"));
    EXPECT_FALSE(buyer->findChild<QLineEdit*>(QStringLiteral("pib"))->text().isEmpty());
    const QString partner = name->text();

    // An unknown one is refused on saving; nothing is sent.
    code->setText(QStringLiteral("99999"));
    QTest::keyClick(buyer->findChild<QLineEdit*>(QStringLiteral("komentar")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([buyer] {
        for (QLabel* label : buyer->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Kupac nije pronađen u šifarniku partnera."))
                return label->isVisible();
        return false;
    }));
    zuv::test::saveScreenshot(buyer, QStringLiteral("pos_buyer_unknown_partner"));
    EXPECT_NE(shown<QDialog>(QStringLiteral("posBuyerDialog")), nullptr);
    // The receipt still has no partner code, which shows that the refused save was stopped before
    // it reached the server and did not just report an error afterwards.
    EXPECT_EQ(dialog->state().receipt()->value(QStringLiteral("header")).toObject().value(QStringLiteral("sifpp")).toString(), QString());

    code->setText(QStringLiteral("    7"));
    QTest::keyClick(buyer->findChild<QLineEdit*>(QStringLiteral("komentar")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) == nullptr; }));
    ASSERT_TRUE(waitUntil([dialog, partner] {
        return dialog->state().receipt()->value(QStringLiteral("header")).toObject().value(QStringLiteral("naziv")).toString() == partner;
    }));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

// The save is held open by the test, so the dialog can be examined in a state that otherwise
// passes too quickly. It must block typing, choosing, closing and a second save, show its
// progress, and report success only once the save has returned.
TEST_F(PosScreens, WhileTheBuyerDataAreSavedNothingCanBeTypedOrClosedAndTheBarRuns)
{
    QWidget host;
    host.resize(1200, 900);
    host.show();
    // The save waits for the gate, so the dialog can be looked at in the middle of it.
    QObject gate;
    std::atomic<bool> saved{false};
    // The coroutine stops until the object's name changes, so setObjectName serves as the release.
    // It keeps references to the gate and the flag, and both therefore have to live until the
    // dialog's task has been awaited at the end of the test.
    auto save = [&gate, &saved](PosBuyerValues) -> QCoro::Task<void> {
        co_await qCoro(&gate, &QObject::objectNameChanged);
        saved = true;
    };
    // The task is kept and not awaited here, because waiting for it would block until the dialog
    // closes. It starts running at once; its result is collected at the end.
    QCoro::Task<bool> showing = showPosBuyerDialog(&host, session(), {{QStringLiteral("kupac"), QStringLiteral("Petar")}}, true, true, save);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) != nullptr; }));
    QDialog* buyer = shown<QDialog>(QStringLiteral("posBuyerDialog"));
    EXPECT_EQ(buyer->size(), QSize(760, 560));
    QLineEdit* code = buyer->findChild<QLineEdit*>(QStringLiteral("sifpp"));
    QLineEdit* name = buyer->findChild<QLineEdit*>(QStringLiteral("kupac"));
    auto* progress = buyer->findChild<ZuvBusyIndicator*>(QStringLiteral("posBuyerProgress"));
    auto* pick = buyer->findChild<QToolButton*>(QStringLiteral("posBuyerPick"));
    ASSERT_TRUE(code && name && progress && pick);
    EXPECT_FALSE(pick->icon().isNull());
    EXPECT_TRUE(pick->isEnabled());
    EXPECT_FALSE(progress->isRunning());
    // The two returns have to be of one type for the lambda's return type to be deduced, hence the
    // cast of the null pointer.
    auto button = [buyer](const QString& text) {
        for (QPushButton* b : buyer->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    ASSERT_TRUE(button(QStringLiteral("Odustani")) && button(QStringLiteral("Sačuvaj")));

    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([progress] { return progress->isRunning(); }));
    zuv::test::saveScreenshot(buyer, QStringLiteral("pos_buyer_saving"));
    EXPECT_FALSE(code->isEnabled());
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_TRUE(buyer->findChild<QPlainTextEdit*>(QStringLiteral("opis"))->isReadOnly());
    EXPECT_FALSE(pick->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Odustani"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Sačuvaj"))->isEnabled());
    auto* close = buyer->findChild<QToolButton*>(QStringLiteral("posBuyerClose"));
    ASSERT_TRUE(close);
    EXPECT_FALSE(close->isEnabled());
    // Three ways out are closed during the save: the cancel button, the close icon and Escape. A
    // dialog that went away here would leave the running save with nobody to report to.
    QTest::mouseClick(close, Qt::LeftButton);
    QTest::keyClick(buyer, Qt::Key_Escape);
    EXPECT_TRUE(buyer->isVisible());

    // Releases the save. The dialog then ends with true, and the flag shows that the end came
    // after the save had finished.
    gate.setObjectName(QStringLiteral("open"));
    EXPECT_TRUE(ZUV_WAIT(showing));
    EXPECT_TRUE(saved);
}

// The buyer's code is the program's code field over the partner list: its search button ends the
// code's box; Enter on a code the list lacks says so and opens the list, whose choice fills the
// buyer; F2 opens it as well, and leaving it keeps the buyer.
TEST_F(PosScreens, TheBuyerCodeIsACodeFieldOverThePartnerList)
{
    const AppSession s = session();
    ASSERT_TRUE(openCodeList(s, QStringLiteral("s_pp")));
    auto closeDb = qScopeGuard(closeCodeLists);
    QWidget host;
    host.resize(1200, 900);
    host.show();
    // This save returns at once and does nothing, since the test never saves: it ends with Escape
    // and expects false.
    auto save = [](PosBuyerValues) -> QCoro::Task<void> { co_return; };
    QCoro::Task<bool> showing = showPosBuyerDialog(&host, s, {}, true, true, save);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) != nullptr; }));
    QDialog* buyer = shown<QDialog>(QStringLiteral("posBuyerDialog"));
    QLineEdit* code = buyer->findChild<QLineEdit*>(QStringLiteral("sifpp"));
    QLineEdit* name = buyer->findChild<QLineEdit*>(QStringLiteral("kupac"));
    auto* field = buyer->findChild<ZuvCodeListField*>();
    auto* pick = buyer->findChild<QToolButton*>(QStringLiteral("posBuyerPick"));
    ASSERT_TRUE(code && name && field && pick);
    EXPECT_EQ(field->edit(), code);
    EXPECT_EQ(field->button(), pick);
    EXPECT_EQ(pick->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)"));
    ASSERT_TRUE(waitUntil([pick] { return pick->isVisible() && pick->width() > 0; }));
    // The code box's rectangle is brought into dialog coordinates, where the button can be
    // compared with it. QRect::right() is the last pixel inside, so a box starting at 100 and 80
    // wide ends at 179, and the button may start at 178 or later. Its middle may be off the box's
    // middle by 4 pixels at the most.
    const QRect box(code->mapTo(buyer, QPoint()), code->size());
    const QPoint button = pick->mapTo(buyer, QPoint(0, pick->height() / 2));
    EXPECT_GE(button.x(), box.right() - 1);
    EXPECT_LE(std::abs(button.y() - box.center().y()), 4);
    const auto [white, ink] = zuv::test::whiteAndInk(pick);
    EXPECT_GT(ink, 0.02) << "the search icon is drawn";
    // The list may be shown inside another window and not as one of its own, so the children of
    // every top-level widget are searched. Asking for at least one row makes the same function
    // serve as the wait for loaded data.
    const auto partnerList = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (ZuvSifarnikRowsDialog* list : top->findChildren<ZuvSifarnikRowsDialog*>())
                if (list->isVisible() && list->visibleCount() > 0)
                    return list;
        return static_cast<ZuvSifarnikRowsDialog*>(nullptr);
    };
    // Sends the key to the widget focused inside the list, or to the list itself when the focus is
    // elsewhere. It uses the list without testing for null, so it may be called only after a wait
    // has found one.
    const auto keyInList = [&](Qt::Key key) {
        ZuvSifarnikRowsDialog* list = partnerList();
        QWidget* inside = list->focusWidget();
        QTest::keyClick(inside && list->isAncestorOf(inside) ? inside : list, key);
    };

    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("99999"));
    QTest::keyClick(code, Qt::Key_Return);
    // The unknown code gives two answers at once: the error line and the opened list. Opening it
    // the first time may mean reading the whole list, hence the 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return partnerList() != nullptr; }, 30000));
    QLabel* error = buyer->findChild<QLabel*>(QStringLiteral("posError"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Kupac nije pronađen u šifarniku partnera."));
    zuv::test::saveScreenshot(host.window(), QStringLiteral("pos_buyer_code_list"));
    keyInList(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return partnerList() == nullptr && !name->text().isEmpty(); }));
    // Return takes the row the list stands on, whichever partner that is. So the test does not
    // name it but checks that the wrong code was replaced and the error is gone, and keeps the
    // code and name for comparison after F2.
    EXPECT_NE(code->text(), QStringLiteral("99999"));
    EXPECT_FALSE(error->isVisible());
    const QString chosen = code->text();
    const QString partner = name->text();

    code->setFocus();
    QTest::keyClick(code, Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return partnerList() != nullptr; }));
    keyInList(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return partnerList() == nullptr; }));
    EXPECT_EQ(code->text(), chosen);
    EXPECT_EQ(name->text(), partner);
    QTest::keyClick(buyer, Qt::Key_Escape);
    EXPECT_FALSE(ZUV_WAIT(showing));
}

// The buyer tab holds the buyer and a comment only; the table and the buyer's fiscal identity are
// edited with the receipt row and the payment, so a save here sends just the seven buyer values.
TEST_F(PosScreens, TheBuyerTabShowsTheSixBuyerFieldsAndASaveSendsTheSevenValues)
{
    QWidget host;
    host.resize(1200, 900);
    host.show();
    PosBuyerValues sent;
    auto save = [&sent](PosBuyerValues values) -> QCoro::Task<void> {
        sent = std::move(values);
        co_return;
    };
    QCoro::Task<bool> showing = showPosBuyerDialog(&host, session(), {{QStringLiteral("kupac"), QStringLiteral("Petar")}}, true, true, save);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) != nullptr; }));
    QDialog* buyer = shown<QDialog>(QStringLiteral("posBuyerDialog"));
    auto* form = buyer->findChild<QFormLayout*>();
    ASSERT_TRUE(form);
    QStringList labels;
    // Only rows whose label is visible are collected, in the order of the form. A hidden row does
    // not count as shown, and a label cell of another kind is passed over by the cast.
    for (int row = 0; row < form->rowCount(); ++row)
        if (auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget()); label && label->isVisible())
            labels << label->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Kupac — šifra"), QStringLiteral("Naziv kupca"), QStringLiteral("Adresa"),
                                   QStringLiteral("Mesto"), QStringLiteral("PIB"), QStringLiteral("Komentar")}));
    QTest::keyClick(buyer->findChild<QLineEdit*>(QStringLiteral("kupac")), Qt::Key_Return);
    EXPECT_TRUE(ZUV_WAIT(showing));
    // The keys come in alphabetical order and not in that of the form. Seven are expected although
    // the dialog was given only kupac: values left unfilled are sent as well. The one without a
    // row among the six labels is opis.
    EXPECT_EQ(QStringList(sent.keys()), (QStringList{QStringLiteral("adresa"), QStringLiteral("komentar"), QStringLiteral("kupac"),
                                                     QStringLiteral("mesto"), QStringLiteral("opis"), QStringLiteral("pib"),
                                                     QStringLiteral("sifpp")}));
    EXPECT_EQ(sent.value(QStringLiteral("kupac")), QStringLiteral("Petar"));
}

// The close icon at the right of the title leaves the buyer data without saving what was typed.
TEST_F(PosScreens, TheBuyerDialogsCloseIconLeavesWithoutSaving)
{
    QWidget host;
    host.resize(1200, 900);
    host.show();
    bool saved = false;
    auto save = [&saved](PosBuyerValues) -> QCoro::Task<void> {
        saved = true;
        co_return;
    };
    QCoro::Task<bool> showing = showPosBuyerDialog(&host, session(), {{QStringLiteral("kupac"), QStringLiteral("Petar")}}, true, true, save);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) != nullptr; }));
    QDialog* buyer = shown<QDialog>(QStringLiteral("posBuyerDialog"));
    auto* close = buyer->findChild<QToolButton*>(QStringLiteral("posBuyerClose"));
    ASSERT_TRUE(close);
    ASSERT_TRUE(waitUntil([close] { return close->isVisible() && close->width() > 0; }));
    // It stands in the title line, at the dialog's right, and draws its icon.
    const QPoint at = close->mapTo(buyer, QPoint());
    EXPECT_LT(at.y(), 60);
    EXPECT_GT(at.x() + close->width(), buyer->width() - 40);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Zatvori"));
    const auto [white, ink] = zuv::test::whiteAndInk(close);
    EXPECT_GT(ink, 0.02) << "the icon is drawn";
    zuv::test::saveScreenshot(buyer, QStringLiteral("pos_buyer_close_icon"));
    // The name is changed first, so there is something to lose. The result false and the untouched
    // flag together show that closing neither saved nor reported a save.
    buyer->findChild<QLineEdit*>(QStringLiteral("kupac"))->setText(QStringLiteral("Marko"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(ZUV_WAIT(showing));
    EXPECT_FALSE(saved);
}

// Enter on a buyer code whose partner list cannot be read tells so in a short notice at the code
// field, as every code field does; the dialog's own error line stays for the save.
TEST_F(PosScreens, AnUnreadablePartnerListOnEnterIsAShortNotice)
{
    QWidget host;
    host.resize(1200, 900);
    host.show();
    auto save = [](PosBuyerValues) -> QCoro::Task<void> { co_return; };
    QCoro::Task<bool> showing = showPosBuyerDialog(&host, session(), {}, true, true, save);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) != nullptr; }));
    QDialog* buyer = shown<QDialog>(QStringLiteral("posBuyerDialog"));
    QLineEdit* code = buyer->findChild<QLineEdit*>(QStringLiteral("sifpp"));
    code->setFocus();
    // No partner list was opened in this test, unlike in the two that look up codes, so Enter on a
    // code has nothing to read from. That has to be told apart from a code that the list does not
    // contain.
    QTest::keyClicks(code, QStringLiteral("7"));
    QTest::keyClick(code, Qt::Key_Return);
    // The notice belongs to the host's window and not to the dialog, so it is looked up there. An
    // absent and a hidden notice both give no text, which lets one wait cover both.
    const auto notice = [&host] {
        auto* bar = host.window()->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"));
        return bar && bar->isVisible() ? bar->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !notice().isEmpty(); })) << buyer->findChild<QLabel*>(QStringLiteral("posError"))->text().toStdString();
    EXPECT_FALSE(buyer->findChild<QLabel*>(QStringLiteral("posError"))->isVisible());
    EXPECT_NE(shown<QDialog>(QStringLiteral("posBuyerDialog")), nullptr);
    zuv::test::saveScreenshot(&host, QStringLiteral("pos_buyer_partner_list_notice"));
    QTest::keyClick(buyer, Qt::Key_Escape);
    EXPECT_FALSE(ZUV_WAIT(showing));
}

// A press beside the buyer data leaves them unsaved, except while a save runs: then it is refused.
TEST_F(PosScreens, APressBesideTheBuyerDialogLeavesItUnlessASaveRuns)
{
    QWidget host;
    host.resize(1200, 900);
    host.show();
    QObject gate;
    int saves = 0;
    auto save = [&gate, &saves](PosBuyerValues) -> QCoro::Task<void> {
        co_await qCoro(&gate, &QObject::objectNameChanged);
        ++saves;
    };
    // The round with a save comes first and raises the count to 1. The second round, without one,
    // has to leave it there, so a press beside the dialog that saved something would show as 2.
    for (const bool saving : {true, false}) {
        QCoro::Task<bool> showing = showPosBuyerDialog(&host, session(), {{QStringLiteral("kupac"), QStringLiteral("Petar")}}, true, true, save);
        ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) != nullptr; }));
        QDialog* buyer = shown<QDialog>(QStringLiteral("posBuyerDialog"));
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(&host);
        ASSERT_NE(surface, nullptr);
        auto* progress = buyer->findChild<ZuvBusyIndicator*>(QStringLiteral("posBuyerProgress"));
        if (saving) {
            QTest::keyClick(buyer->findChild<QLineEdit*>(QStringLiteral("kupac")), Qt::Key_Return);
            ASSERT_TRUE(waitUntil([progress] { return progress->isRunning(); }));
        }
        // The point lies 2 pixels from the surface's corner. The dialog, 760 by 560 in a host of
        // 1200 by 900, does not reach there, so the press lands beside it.
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        if (saving) {
            ASSERT_TRUE(buyer->isVisible());
            // A letter is appended because Qt emits objectNameChanged only when the name really
            // changes. Setting the same name again would leave the save waiting for ever.
            gate.setObjectName(gate.objectName() + u'x');
            ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) == nullptr; }));
            EXPECT_TRUE(ZUV_WAIT(showing));
            EXPECT_EQ(saves, 1);
        } else {
            ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posBuyerDialog")) == nullptr; }));
            EXPECT_FALSE(ZUV_WAIT(showing));
            EXPECT_EQ(saves, 1);
        }
    }
}

// Four cards cover what can become of a picture: it was read, it has a name but no bytes came, the
// article names none, or bytes came but do not make an image. Each case has a mark of its own. No
// server is needed, as the cards are built from made-up articles.
TEST(PosArticleCards, ACardWithoutAPictureShowsWhatIsMissingInItsPlace)
{
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    struct Case
    {
        const char* code;
        const char* picture; // "slika1"
        QImage image;
        bool hadBytes;
        PosArticleCard::Mark mark;
    };
    // The image and hadBytes together decide the mark: b.png and c.png both come without an image,
    // but the first had no bytes and gets Photo, while the second had some and gets Broken.
    const Case cases[] = {{"1", "a.png", red, true, PosArticleCard::Mark::Picture},
                          {"2", "b.png", QImage(), false, PosArticleCard::Mark::Photo},
                          {"3", "", QImage(), false, PosArticleCard::Mark::Box},
                          {"4", "c.png", QImage(), true, PosArticleCard::Mark::Broken}};
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    QList<PosArticleCard*> cards;
    for (const Case& c : cases) {
        const QJsonObject article{{"sifra", c.code}, {"naziv", QStringLiteral("Artikal %1").arg(c.code)}, {"slika1", c.picture},
                                  {"cena", "120.00"}, {"available", true}};
        auto* card = new PosArticleCard(article, &row);
        card->setFixedSize(180, 170);
        card->setPicture(c.image, 0, c.hadBytes);
        layout->addWidget(card);
        cards.append(card);
    }
    row.show();
    for (qsizetype i = 0; i < cards.size(); ++i)
        EXPECT_EQ(cards[i]->mark(), cases[i].mark) << cases[i].code;
    zuv::test::saveScreenshot(&row, QStringLiteral("pos_article_card_marks"));
    // The icon stands in the picture area above the text, so its middle is not the card's colour.
    const QImage shot = cards[2]->grab().toImage();
    bool inked = false;
    for (int x = 70; x < 110 && !inked; ++x)
        for (int y = 30; y < 80 && !inked; ++y)
            inked = shot.pixelColor(x, y).lightness() < 200;
    EXPECT_TRUE(inked);
}

// The panel is built alone in a host that the test can resize, with ten groups of its own instead
// of the demo's two, since two would hardly fill a row. A group whose title is only blanks gets no
// button, which leaves nine.
TEST_F(PosScreens, TheShortcutGroupButtonsStandAtTheRightAndWrapWhereTheRowRunsOut)
{
    PosWorkspacePage* page = openPage();
    QJsonArray groups;
    for (int i = 0; i < 10; ++i)
        groups.append(QJsonObject{{"title", i == 3 ? QStringLiteral("   ") : QStringLiteral("Grupa artikala %1").arg(i)}});
    const QJsonObject data{{"entry", QJsonObject{{"shortcuts", groups}}}, {"lines", QJsonArray()}};
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    ZuvTableController controller;
    PosReceiptPanel::Inputs inputs;
    inputs.session = session();
    inputs.controller = &controller;
    auto* panel = new PosReceiptPanel(page->repository(), std::move(inputs), posSteadyClock(), &host);
    layout->addWidget(panel);
    panel->setData(data, true);
    const QList<QPushButton*> buttons = panel->shortcutButtons();
    ASSERT_EQ(buttons.size(), 9);

    // Counts the rows by the different top edges of the buttons. The events are processed first,
    // because the new size reaches the layout only then; read earlier, the positions would belong
    // to the previous width.
    auto linesAt = [&](int width) {
        host.resize(width, 600);
        host.show();
        QApplication::processEvents();
        QSet<int> tops;
        for (QPushButton* button : buttons)
            tops.insert(button->geometry().top());
        return int(tops.size());
    };
    const int wide = linesAt(2000);
    const int narrow = linesAt(700);
    zuv::test::saveScreenshot(&host, QStringLiteral("pos_shortcut_groups_wrapped"));
    EXPECT_EQ(wide, 1);
    EXPECT_GT(narrow, 2);
    // Every line ends at the row's right edge, and each button is still whole and readable.
    QWidget* row = buttons[0]->parentWidget();
    // The measures below belong to the narrow host, since that was the last width set. A button's
    // geometry is relative to the row it stands in. QRect::right() is one less than left plus
    // width, so a button flush with the edge gives the row's width minus 1, and one more pixel is
    // allowed.
    EXPECT_GE(buttons.last()->geometry().right(), row->width() - 2);
    for (QPushButton* button : buttons) {
        EXPECT_GE(button->width(), 104);
        EXPECT_GE(button->height(), 48);
        EXPECT_LE(button->geometry().right(), row->width());
    }
    // A wrapped row needs more height, and this shows that the panel gave it that height: its
    // lower end still lies inside the host and the last buttons are not cut off.
    EXPECT_LE(row->mapTo(&host, QPoint(0, row->height())).y(), host.height());
}

// The unlink question once it stands on screen, or null.
ZuvConfirmDialog* unlinkQuestion()
{
    // Searches every widget and not just the windows, since the question may be shown inside one.
    // Asking for visibility keeps a question that was answered but not yet deleted from being
    // found, so a wait for null ends when it leaves the screen.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<ZuvConfirmDialog*>(widget); dialog && dialog->objectName() == u"posUnlinkQuestion" && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Finds an answer by the exact text of a visible button and gives null when there is none, so
// callers assert the result before they use it.
QPushButton* answerButton(ZuvConfirmDialog* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

// A preparation of a goods document made for the tests; its "pos_id".
QString goodsPreparation(PosWorkspacePage* page, const QJsonObject& key)
{
    // Two calls: the options of the goods document name the registers, and the preparation is made
    // at the first of them. The list of registers must not be empty, as its first entry is taken
    // without a check. The document's key is sent along in both calls.
    const QJsonObject options = served(page->repository().call(QStringLiteral("from-rob/options"), key));
    QJsonObject prepare = key;
    prepare.insert(QStringLiteral("cash_auto"), options.value(QStringLiteral("cashes")).toArray()[0].toObject().value(QStringLiteral("auto")));
    return served(page->repository().call(QStringLiteral("from-rob/prepare"), prepare)).value(QStringLiteral("pos_id")).toString();
}

// The question names what stays and offers "Ne" before "Da": "Ne" keeps the link, "Da" unlinks
// and closes the dialog.
TEST_F(PosScreens, AGoodsDocumentsPreparationIsUnlinkedAfterAYesAndTheDialogCloses)
{
    PosWorkspacePage* page = openPage();
    const QJsonObject key{{"vrsta", "MP"}, {"sifoj", "   2"}, {"broj", "1"}};
    const QString posId = goodsPreparation(page, key);
    ASSERT_FALSE(posId.isEmpty());

    PosReceiptDialog* dialog = open(page, posId);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->unlinkButton()->isVisible());
    EXPECT_TRUE(dialog->unlinkButton()->isEnabled());
    zuv::test::saveScreenshot(dialog->window(), QStringLiteral("pos_receipt_goods_preparation"));

    QTest::mouseClick(dialog->unlinkButton(), Qt::LeftButton);
    ZuvConfirmDialog* question = nullptr;
    // The assignment inside the condition keeps the question that was found, so it need not be
    // looked up again once the wait is over.
    ASSERT_TRUE(waitUntil([&question] { return (question = unlinkQuestion()) != nullptr; }));
    QPushButton* no = answerButton(question, QStringLiteral("Ne"));
    QPushButton* yes = answerButton(question, QStringLiteral("Da"));
    ASSERT_TRUE(no && yes);
    EXPECT_LT(no->mapToGlobal(QPoint(0, 0)).x(), yes->mapToGlobal(QPoint(0, 0)).x());
    for (const QString& shown : {QStringLiteral("Odveži fiskalnu pripremu"), QStringLiteral("Priprema će ostati u evidenciji kao otkazana. Robni dokument se ne menja.")}) {
        bool found = false;
        for (QLabel* label : question->findChildren<QLabel*>())
            found = found || (label->text() == shown && label->isVisible());
        EXPECT_TRUE(found) << shown.toStdString();
    }
    zuv::test::saveScreenshot(dialog->window(), QStringLiteral("pos_receipt_unlink_question"));
    // "Ne" keeps the link.
    no->setFocus();
    QTest::keyClick(no, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return unlinkQuestion() == nullptr; }));
    EXPECT_TRUE(page->receiptOpen());
    // The options of a goods document carry a pos_id while a preparation is linked to it. The same
    // number after the answer no therefore proves that the link is intact, and its absence at the
    // end proves that it is gone.
    EXPECT_EQ(served(page->repository().call(QStringLiteral("from-rob/options"), key)).value(QStringLiteral("pos_id")).toString(),
              posId);

    QTest::mouseClick(dialog->unlinkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&question] { return (question = unlinkQuestion()) != nullptr; }));
    // The question opened a second time is another dialog, so its button is looked up again; the
    // earlier pointer belongs to the one that was answered. Unlinking here also leaves the
    // document free for the next test, which prepares the same one.
    yes = answerButton(question, QStringLiteral("Da"));
    ASSERT_TRUE(yes);
    yes->setFocus();
    QTest::keyClick(yes, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
    EXPECT_FALSE(served(page->repository().call(QStringLiteral("from-rob/options"), key)).contains(QStringLiteral("pos_id")));
}

// An unlink the service refuses (the preparation is gone meanwhile) keeps the dialog open and names
// the refusal on its error line.
TEST_F(PosScreens, ARefusedUnlinkKeepsTheDialogOpenAndShowsTheServicesText)
{
    PosWorkspacePage* page = openPage();
    const QString posId = goodsPreparation(page, QJsonObject{{"vrsta", "MP"}, {"sifoj", "   2"}, {"broj", "1"}});
    ASSERT_FALSE(posId.isEmpty());
    PosReceiptDialog* dialog = open(page, posId);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->unlinkButton()->isVisible());
    // The preparation is cancelled past the dialog, which still offers its unlink button. The
    // refusal can thus come only from the server, after the question has been answered with yes.
    served(page->repository().call(QStringLiteral("from-rob/cancel"), QJsonObject{{"pos_id", posId}}));
    QTest::mouseClick(dialog->unlinkButton(), Qt::LeftButton);
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&question] { return (question = unlinkQuestion()) != nullptr; }));
    QPushButton* yes = answerButton(question, QStringLiteral("Da"));
    ASSERT_TRUE(yes);
    yes->setFocus();
    QTest::keyClick(yes, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([dialog] { return dialog->errorLine()->isVisible(); }));
    EXPECT_EQ(dialog->errorLine()->text(), QStringLiteral("Bad state: Priprema računa ne postoji."));
    EXPECT_TRUE(page->receiptOpen());
    EXPECT_TRUE(dialog->unlinkButton()->isEnabled()) << "the busy mark is cleared after the refusal";
    zuv::test::saveScreenshot(dialog->window(), QStringLiteral("pos_receipt_unlink_refused"));
}


// A refund is paid only once it names the sale it gives back: the send takes the cashier to the
// number and then to the date of that receipt; signed, it carries the refund's mark and stands in
// the list with a minus.
TEST_F(PosScreens, ARefundAsksForTheReceiptItRefundsAndIsListedWithAMinus)
{
    PosWorkspacePage* page = openPage();
    const QString sale = pfrOf(page, QStringLiteral("demo-issued"));
    ASSERT_FALSE(sale.isEmpty());
    // "Promet — refundacija", one row below the sale.
    PosReceiptDialog* dialog = newReceiptByKeys(page, 1);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->state().receipt()->value(QStringLiteral("document")).toObject().value(QStringLiteral("trans_tip")).toInt(), 1);
    const QString posId = dialog->state().posId();
    PosPaymentDialog* payment = paymentWithOneLine(dialog);
    ASSERT_TRUE(payment);
    const auto shownText = [payment](const QString& text) { return labelShown(payment, text); };
    EXPECT_TRUE(shownText(QStringLiteral("Refundacija mora da navede račun koji se refundira: unesite broj i datum referentnog računa.")));
    type(QStringLiteral("59.99"));
    key(Qt::Key_Return);
    const QString ask = QStringLiteral("Unesite broj i datum računa koji se refundira.");
    // The amount is complete, but the send stops at the missing reference. The place of the
    // keyboard and the message are checked in one condition, since either of them may be set
    // before the other.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == payment->field(QStringLiteral("reference_number")) && shownText(ask); }));
    type(sale);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == payment->field(QStringLiteral("reference_date")) && shownText(ask); }));
    // Return has been pressed twice by now, and the receipt must still be open: neither press may
    // have reached the device while the reference was incomplete.
    EXPECT_EQ(read(page, posId).value(QStringLiteral("document")).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("OPEN"));
    type(QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos_refund_reference"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(waitUntil([dialog] {
        return !dialog->state().loading()
            && dialog->state().receipt()->value(QStringLiteral("document")).toObject().value(QStringLiteral("status")) == QStringLiteral("ISSUED");
    }));
    const QJsonObject which{{QStringLiteral("pos_id"), posId}};
    const QJsonObject paid = served(page->repository().call(QStringLiteral("payment/read"), which));
    EXPECT_TRUE(paid.value(QStringLiteral("fiscal")).toObject().value(QStringLiteral("counter")).toString().endsWith(QStringLiteral("ПР")));
    EXPECT_EQ(paid.value(QStringLiteral("payment")).toObject().value(QStringLiteral("reference_number")).toString(), sale);

    ASSERT_NO_FATAL_FAILURE(closeIssuedReceipt(page, dialog, posId));
    int row = -1;
    ASSERT_TRUE(waitUntil([&] {
        // The row is found by kind and status, and the last match wins. Another refund of the same
        // day does not disturb the check, as the refunds made in these tests are for the same
        // 59.99.
        for (int i = 0; i < page->receipts()->displayedCount(); ++i)
            if (page->receipts()->cellText(i, 2) == QStringLiteral("Promet — refundacija") && page->receipts()->cellText(i, 1) == QStringLiteral("Izdat"))
                row = i;
        return row >= 0;
    }));
    EXPECT_EQ(page->receipts()->cellText(row, 4), posMoneyText(QStringLiteral("-59.99")));
    EXPECT_TRUE(page->receipts()->cellText(row, 4).startsWith(u'-')) << page->receipts()->cellText(row, 4).toStdString();
}

// A refund naming a receipt that is no issued sale is refused by the server: the dialog says so
// whole and puts the cashier back on the number, and the corrected number signs the refund over
// that sale.
TEST_F(PosScreens, ARefundOverAReceiptTheServerDoesNotKnowTakesTheCashierBackToItsNumber)
{
    PosWorkspacePage* page = openPage();
    // A sale of its own, signed through the service, so that what earlier refunds gave back does
    // not count here.
    const QString salePosId = saleWithOneLine(page);
    QJsonObject view = read(page, salePosId);
    // Saving the payment changes the receipt, so its reply brings a new revision and snapshot. The
    // send below has to carry those and not the ones read before, or the server would treat it as
    // a send over an outdated receipt.
    const QJsonObject saved = served(page->repository().call(
        QStringLiteral("payment/save"),
        QJsonObject{{QStringLiteral("pos_id"), salePosId},
                    {QStringLiteral("revision"), view.value(QStringLiteral("document")).toObject().value(QStringLiteral("revizija"))},
                    {QStringLiteral("snapshot"), view.value(QStringLiteral("snapshot"))},
                    {QStringLiteral("payment"), QJsonObject{{QStringLiteral("payments"), QJsonObject{{QStringLiteral("Cash"), QStringLiteral("119.98")}}}}}}));
    served(page->repository().call(QStringLiteral("fiscal/send"),
                                   QJsonObject{{QStringLiteral("pos_id"), salePosId},
                                               {QStringLiteral("revision"), saved.value(QStringLiteral("receipt_revision"))},
                                               {QStringLiteral("snapshot"), saved.value(QStringLiteral("snapshot"))}}));
    const QString sale = pfrOf(page, salePosId);
    ASSERT_FALSE(sale.isEmpty());
    // The sale was signed through the repository, without the page knowing. It reads its lists
    // again before the next receipt is opened from it.
    served(page->state().refresh());

    PosReceiptDialog* dialog = newReceiptByKeys(page, 1);
    ASSERT_TRUE(dialog);
    const QString posId = dialog->state().posId();
    PosPaymentDialog* payment = paymentWithOneLine(dialog);
    ASSERT_TRUE(payment);
    // The dialog stays while the server refuses; signed, it would close.
    QPointer<PosPaymentDialog> stays(payment);
    const auto shownText = [stays](const QString& text) { return labelShown(stays.data(), text); };
    QLineEdit* number = payment->field(QStringLiteral("reference_number"));
    type(QStringLiteral("59.99"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == number; }));
    const QString unknown = QStringLiteral("AB12CD34-AB12CD34-999999");
    type(unknown);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == payment->field(QStringLiteral("reference_date")); }));
    type(QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
    key(Qt::Key_Return);
    const QString refused = QStringLiteral("Referentni račun AB12CD34-AB12CD34-999999 nije pronađen među izdatim računima kase.");
    // The wait also ends when the dialog closes, so a refund that was signed by mistake is
    // reported at once by the next assertion and not as a wait that ran out. Otherwise the
    // server's text and the keyboard on the number are both required.
    ASSERT_TRUE(waitUntil([&] { return !stays || (shownText(refused) && QApplication::focusWidget() == number); }));
    ASSERT_TRUE(stays) << "a refund over an unknown receipt was signed";
    ASSERT_TRUE(QApplication::focusWidget() == number)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    EXPECT_EQ(number->selectedText(), unknown) << "the wrong number is selected, typed over at once";
    EXPECT_FALSE(shownText(QStringLiteral("Refundacija mora da navede račun koji se refundira: unesite broj i datum referentnog računa.")))
        << "the receipt's note says what the server says now, not what it said at opening";
    EXPECT_EQ(read(page, posId).value(QStringLiteral("document")).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("OPEN"));
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos_refund_unknown_reference"));

    // The wrong number is selected, so typing replaces it. The amount and the date are still in
    // place from the first try, which is why a single Return now sends the refund.
    type(sale);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    const QJsonObject which{{QStringLiteral("pos_id"), posId}};
    const QJsonObject paid = served(page->repository().call(QStringLiteral("payment/read"), which));
    EXPECT_TRUE(paid.value(QStringLiteral("fiscal")).toObject().value(QStringLiteral("counter")).toString().endsWith(QStringLiteral("ПР")));
    EXPECT_EQ(paid.value(QStringLiteral("payment")).toObject().value(QStringLiteral("reference_number")).toString(), sale);
    ASSERT_NO_FATAL_FAILURE(closeIssuedReceipt(page, dialog, posId));
}

} // namespace
} // namespace zuv::pos::screens_test
