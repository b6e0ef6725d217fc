// The point-of-sale screens as a cashier meets them: real widgets offscreen over the real
// zuv_server and its demo firm, keys sent and texts read back.

#include "app/server/server_test_support.h"
#include "pos/pos_receipt_state.h"
#include "pos/pos_workspace_state.h"
#include "pos/screens/pos_payment_dialog.h"
#include "pos/screens/pos_receipt_dialog.h"
#include "pos/screens/pos_receipt_panel.h"
#include "pos/screens/pos_screen_support.h"
#include "pos/screens/pos_workspace_page.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_server_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace zuv::pos {
namespace {

using zuv::test::ZuvServerProcess;

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
{
    for (int waited = 0; waited < milliseconds && !condition(); waited += 20)
        QTest::qWait(20);
    return condition();
}

template <typename T>
T* shown(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (T* found : top->findChildren<T*>(name)) {
            if (found->isVisible())
                return found;
        }
    }
    return nullptr;
}

// Keys as the focused widget gets them.
void type(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1(), modifiers);
}

void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
}

class PosScreens : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new ZuvServerProcess();
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        m_window = zuv::test::shownWindow(QSize(1400, 950));
        new QVBoxLayout(m_window.get());
    }
    void TearDown() override { m_window.reset(); }

    static AppSession session(const QString& oper = QStringLiteral("00"))
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = oper;
        s.token = server::test::login(*s_server, oper);
        s.masterServerUrl = s_server->url();
        s.workServerUrl = s_server->url();
        s.storedFirmId = ZuvServerProcess::demoFirmId();
        s.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
        s.posGod = QStringLiteral("2026");
        s.hasYearDatabase = true;
        s.operApl = QStringLiteral("RFKZrfeox");
        return s;
    }

    PosWorkspacePage* openPage(const AppSession& s = session())
    {
        auto* page = new PosWorkspacePage(s, m_window.get());
        m_window->layout()->addWidget(page);
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->state().busy() && !page->state().workspace().isEmpty(); }));
        return page;
    }

    // A new sale from the page's button: the kind list answered with Enter on its first entry.
    PosReceiptDialog* newSale(PosWorkspacePage* page)
    {
        QTest::mouseClick(page->newReceiptButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posChoice")) != nullptr; }));
        QListWidget* kinds = shown<QDialog>(QStringLiteral("posChoice"))->findChild<QListWidget*>();
        EXPECT_EQ(kinds->item(0)->text(), QStringLiteral("Promet — prodaja"));
        EXPECT_EQ(kinds->count(), 5);
        QTest::keyClick(kinds, Qt::Key_Return);
        const bool opened = waitUntil([] {
            auto* dialog = shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog"));
            return dialog && dialog->state().receipt() && dialog->panel()->grid()->hasFocus();
        });
        auto* dialog = shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog"));
        EXPECT_TRUE(opened) << (dialog ? "dialog" : "no dialog") << " " << page->errorLine()->text().toStdString() << " "
                            << (dialog && dialog->state().receipt() ? "read" : "unread") << " "
                            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
                            << (dialog && dialog->state().error() ? dialog->state().error()->toStdString() : "");
        return shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog"));
    }

    static inline ZuvServerProcess* s_server = nullptr;
    std::unique_ptr<QWidget> m_window;
};

TEST_F(PosScreens, ThePageListsTheDemoDayRegistersAndReceipts)
{
    PosWorkspacePage* page = openPage();
    ASSERT_GE(page->days()->displayedCount(), 1);
    EXPECT_EQ(page->cashes()->displayedCount(), 2);
    EXPECT_EQ(page->cashes()->cellText(0, 1), QStringLiteral("Kasa 1 — Centar"));
    EXPECT_FALSE(page->notice()->isVisible());
    // The demo receipts in every state, with their labels and kinds.
    QStringList statuses;
    for (int i = 0; i < page->receipts()->displayedCount(); ++i)
        statuses.append(page->receipts()->cellText(i, 1));
    for (const char* label : {"Nezavršen", "Izdat", "Potrebna provera", "Otkazan"})
        EXPECT_TRUE(statuses.contains(QString::fromUtf8(label))) << label;
    EXPECT_FALSE(statuses.contains(QStringLiteral("Rezervacija")));
    EXPECT_EQ(page->receipts()->cellText(0, 2), QStringLiteral("Promet — prodaja"));
    EXPECT_TRUE(page->newReceiptButton()->isEnabled());
    EXPECT_EQ(page->newReceiptButton()->text(), QStringLiteral("Novi fiskalni račun"));
    zuv::test::saveScreenshot(m_window.get(), QStringLiteral("pos_workspace"));
}

TEST_F(PosScreens, ACashierSellsByCodeAndByScannerPaysCashWithChangeAndTheReceiptIsIssued)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = newSale(page);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->titleLine()->text().startsWith(QStringLiteral("Promet — prodaja   Fiskalni račun broj: ")));
    ZuvTable* grid = dialog->panel()->grid();

    // A line by its code: Insert opens the new line, the code, then Enter through the quantity.
    key(Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([grid] { return grid->isRowEditing(); }));
    type(QStringLiteral("1001"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([grid] { return grid->editColumn() == 2; })) << grid->errorText().toStdString();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([dialog] {
        return posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size() == 1;
    })) << dialog->panel()->grid()->errorText().toStdString();
    // The shop's own price of the article.
    EXPECT_EQ(grid->cellText(0, 3), QStringLiteral("59.99"));
    EXPECT_EQ(dialog->totalLabel()->text(), QStringLiteral("Total: 59.99"));

    // A scanner burst of keypad digits and Enter: a new line waits on its quantity, which
    // accepts itself after the register's wait.
    ASSERT_TRUE(waitUntil([grid] { return !grid->isRowEditing() && grid->hasFocus(); }));
    type(QStringLiteral("8600000000024"), Qt::KeypadModifier);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([grid] { return grid->isRowEditing() && grid->editColumn() == 2; }))
        << dialog->panel()->scanMessage().toStdString();
    EXPECT_TRUE(dialog->panel()->quantityWaiting());
    ASSERT_TRUE(waitUntil(
        [dialog] { return posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size() == 2; }, 8000));
    const QJsonObject second = posRows(dialog->state().receipt()->value(QStringLiteral("lines")))[1];
    EXPECT_EQ(posValueText(second.value(QStringLiteral("sifra"))), QStringLiteral("1002"));
    zuv::test::saveScreenshot(dialog->window(), QStringLiteral("pos_receipt_dialog"));

    // The payment: cash over the total gives change, the send is confirmed.
    const QString total = posValueText(dialog->state().receipt()->value(QStringLiteral("total")));
    QTest::mouseClick(dialog->paymentButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        auto* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
        return payment && !payment->loading();
    }));
    PosPaymentDialog* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
    EXPECT_EQ(payment->balanceLine()->text(), QStringLiteral("Morate naznačiti način plaćanja."));
    EXPECT_EQ(payment->sendButton()->text(), QStringLiteral("Pošalji fiskalni račun"));
    payment->field(QStringLiteral("Cash"))->setFocus();
    type(QStringLiteral("1000"));
    const ZuvNumber change = ZuvNumber::parse(QStringLiteral("1000")) + -ZuvNumber::parse(total);
    EXPECT_EQ(payment->balanceLine()->text(), QStringLiteral("Povraćaj: ") + posMoneyText(change.fixed(2)));
    zuv::test::saveScreenshot(payment->window(), QStringLiteral("pos_payment_dialog"));
    QTest::keyClick(payment, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(waitUntil([dialog] {
        return !dialog->state().loading()
            && dialog->state().receipt()->value(QStringLiteral("document")).toObject().value(QStringLiteral("status"))
            == QStringLiteral("ISSUED");
    }));
    EXPECT_TRUE(dialog->dateLine()->text().endsWith(QStringLiteral("Status: Izdat")));
    EXPECT_FALSE(dialog->paymentButton()->isEnabled());
    EXPECT_FALSE(dialog->panel()->addButton()->isEnabled());

    // Esc closes the dialog and the page lists the issued receipt.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen() && !page->state().busy(); }));
    EXPECT_EQ(shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog")), nullptr);
}

} // namespace
} // namespace zuv::pos
