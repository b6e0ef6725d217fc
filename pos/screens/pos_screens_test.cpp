// The point-of-sale screens as a cashier meets them: real widgets offscreen over the real
// zuv_server and its demo firm, keys sent and texts read back.

#include "app/local_db/local_db.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "code_lists/common/zuv_row_picker.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "pos/pos_receipt_state.h"
#include "pos/pos_workspace_state.h"
#include "pos/screens/pos_payment_dialog.h"
#include "pos/screens/pos_receipt_dialog.h"
#include "pos/screens/pos_receipt_panel.h"
#include "pos/screens/pos_screen_support.h"
#include "pos/screens/pos_article_card.h"
#include "pos/screens/pos_barcode_dialog.h"
#include "pos/screens/pos_fiscal_settings.h"
#include "pos/screens/pos_settings_dialog.h"
#include "pos/screens/pos_shortcut_editor.h"
#include "pos/screens/pos_shortcut_grid.h"
#include "pos/pos_settings_state.h"
#include "pos/pos_test_support.h"
#include "pos/screens/pos_workspace_page.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "testing/desktop_server_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QCalendarWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << text.toStdString();
}
QT_END_NAMESPACE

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

struct Settled
{
    std::optional<QJsonObject> reply;
    QString error;
    bool done = false;
};

QCoro::Task<void> settle(QCoro::Task<QJsonObject> call, std::shared_ptr<Settled> state)
{
    try {
        state->reply = co_await call;
    } catch (const std::exception& e) {
        state->error = QString::fromUtf8(e.what());
    }
    state->done = true;
}

QCoro::Task<void> settle(QCoro::Task<void> call, std::shared_ptr<Settled> state)
{
    try {
        co_await call;
        state->reply = QJsonObject();
    } catch (const std::exception& e) {
        state->error = QString::fromUtf8(e.what());
    }
    state->done = true;
}

// The service's answer within a bounded wait. QCoro::waitFor never returns from a call that throws
// (its loop ends only on a result): a refusal such as a 409 fails the test with the server's text.
template <typename T>
QJsonObject served(QCoro::Task<T> call)
{
    auto state = std::make_shared<Settled>();
    QCoro::Task<void> settling = settle(std::move(call), state);
    EXPECT_TRUE(waitUntil([&state] { return state->done; }, 60000)) << "the service did not answer";
    EXPECT_EQ(state->error, QString()) << "the service refused";
    return state->reply.value_or(QJsonObject());
}

// Tab, as a user without a mouse moves, until the widget has the keyboard.
bool tabTo(QWidget* target)
{
    for (int i = 0; i < 40 && QApplication::focusWidget() != target && QApplication::focusWidget(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget() == target;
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

// The line grid back in browsing with the focus, its last save over: a line's save ends a frame
// after the receipt is read again, and keys sent before that are not the scanner's.
bool linesReady(ZuvTable* grid)
{
    return waitUntil([grid] { return !grid->isRowEditing() && !grid->isBusy() && grid->hasFocus(); });
}

// A cell of the line in edit with the keyboard in it: a list chosen from over the receipt gives
// the focus back after it has closed.
bool editingWithFocus(ZuvTable* grid, int column)
{
    return waitUntil([grid, column] {
        return grid->isRowEditing() && grid->editColumn() == column && !grid->isBusy() && grid->cellEditor()->hasFocus();
    });
}

// A line by its code: Insert opens the new line, the code, then Enter through the quantity; true
// once the receipt holds `lines` lines.
bool lineByCode(PosReceiptDialog* dialog, const QString& code, qsizetype lines)
{
    ZuvTable* grid = dialog->panel()->grid();
    key(Qt::Key_Insert);
    if (!waitUntil([grid] { return grid->isRowEditing(); }))
        return false;
    type(code);
    key(Qt::Key_Return);
    if (!editingWithFocus(grid, 2)) {
        ADD_FAILURE() << grid->errorText().toStdString();
        return false;
    }
    key(Qt::Key_Return);
    const bool saved = waitUntil([dialog, lines] { return posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size() == lines; });
    EXPECT_TRUE(saved) << grid->errorText().toStdString();
    return saved;
}

// The receipt dialog takes Esc only once its step is over, when "Sačuvaj i zatvori" is enabled again.
bool readyToClose(PosReceiptDialog* dialog)
{
    return waitUntil([dialog] { return !dialog->busy() && dialog->closeButton()->isEnabled(); });
}

// The settings as "00" opens them from the page's button, once their record is read.
PosSettingsDialog* openSettings(PosWorkspacePage* page)
{
    QTest::mouseClick(page->settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] {
        auto* dialog = shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog"));
        return dialog && !dialog->state().loading() && dialog->state().record();
    }));
    return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog"));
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
        // Enter presses the focused button, as the program-wide widget rules have it.
        ZuvWidgetRules::ensureInstalled();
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

    // A sale with one line of article 1001, made through the service, in the page's day and register.
    static QString saleWithOneLine(PosWorkspacePage* page)
    {
        QJsonObject arguments = page->state().selection();
        arguments.insert(QStringLiteral("fisk_tip"), 0);
        arguments.insert(QStringLiteral("trans_tip"), 0);
        arguments.insert(QStringLiteral("request_id"), posRequestId());
        const PosRepository& repository = page->repository();
        const QString posId = served(repository.call(QStringLiteral("receipt/new"), arguments))
                                  .value(QStringLiteral("pos_id"))
                                  .toString();
        const QJsonObject view = read(page, posId);
        const QJsonObject line{{QStringLiteral("pos_id"), posId},
                               {QStringLiteral("revision"), view.value(QStringLiteral("document")).toObject().value(QStringLiteral("revizija"))},
                               {QStringLiteral("snapshot"), view.value(QStringLiteral("snapshot"))},
                               {QStringLiteral("line_auto"), QJsonValue::Null},
                               {QStringLiteral("sifra"), QStringLiteral("1001")},
                               {QStringLiteral("kolicina"), QStringLiteral("2")},
                               {QStringLiteral("cena"), QStringLiteral("59.99")}};
        served(repository.call(QStringLiteral("receipt/line"), line));
        served(page->state().refresh());
        return posId;
    }

    static QJsonObject read(PosWorkspacePage* page, const QString& posId)
    {
        const QJsonObject which{{QStringLiteral("pos_id"), posId}};
        return served(page->repository().call(QStringLiteral("receipt/read"), which));
    }

    static void deviceFault(const char* kind)
    {
        const QJsonObject body{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"cash_auto", 1}, {"fault", kind}};
        const auto answer = zuv::test::call("POST", QUrl(s_server->url() + QStringLiteral("/__faults/pos-device")), body,
                                            server::test::login(*s_server));
        ASSERT_EQ(answer.status, 200);
    }

    PosReceiptDialog* open(PosWorkspacePage* page, const QString& posId)
    {
        page->openReceipt(posId);
        EXPECT_TRUE(waitUntil([] {
            auto* dialog = shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog"));
            return dialog && dialog->state().receipt() && !dialog->state().loading();
        }));
        return shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog"));
    }

    // "Plaćanje", cash filled by its remaining-amount button.
    PosPaymentDialog* payInCash(PosReceiptDialog* dialog)
    {
        // The button stays disabled while the last line's save is still on its way.
        EXPECT_TRUE(waitUntil([dialog] { return dialog->paymentButton()->isEnabled(); }));
        QTest::mouseClick(dialog->paymentButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([] {
            auto* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
            return payment && !payment->loading();
        }));
        PosPaymentDialog* payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
        QTest::mouseClick(payment->remainingButton(QStringLiteral("Cash")), Qt::LeftButton);
        EXPECT_EQ(payment->balanceLine()->text(), QStringLiteral("Preostalo: 0.00"));
        return payment;
    }

    static QString pfrOf(PosWorkspacePage* page, const QString& posId)
    {
        const QJsonObject which{{QStringLiteral("pos_id"), posId}};
        return served(page->repository().call(QStringLiteral("payment/read"), which))
            .value(QStringLiteral("fiscal"))
            .toObject()
            .value(QStringLiteral("pfr"))
            .toString();
    }

    // The workstation's code lists for the session, with one table taken from the server.
    static bool openCodeList(const AppSession& s, const QString& table)
    {
        SifarnikRepository::resetRam();
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().clearServerSchemas();
        QFile ini(zuv::test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        if (!ini.open(QIODevice::ReadOnly))
            return false;
        LocalDb::instance().rememberServerSchema(s.firmId(), QString::fromUtf8(ini.readAll()));
        LocalDb::instance().initForSession(s).waitForFinished();
        SifarnikRepository(s).syncTable(table, true).waitForFinished();
        return true;
    }
    static void closeCodeLists()
    {
        SifarnikRepository::resetRam();
        LocalDb::instance().close().waitForFinished();
    }

    static inline ZuvServerProcess* s_server = nullptr;
    // The workstation's database and preferences in folders of this test's own: the tests of this
    // program run in parallel, and another one's code-list sync must not rewrite what this one reads.
    zuv::test::TempFolders m_folders;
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

    ASSERT_TRUE(lineByCode(dialog, QStringLiteral("1001"), 1));
    // The shop's own price of the article.
    EXPECT_EQ(grid->cellText(0, 3), QStringLiteral("59.99"));
    EXPECT_EQ(dialog->totalLabel()->text(), QStringLiteral("Total: 59.99"));

    // A scanner burst of keypad digits and Enter: a new line waits on its quantity, which
    // accepts itself after the register's wait.
    ASSERT_TRUE(linesReady(grid));
    type(QStringLiteral("8600000000024"), Qt::KeypadModifier);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([grid] { return grid->isRowEditing() && grid->editColumn() == 2; }))
        << dialog->panel()->scanMessage().toStdString();
    EXPECT_TRUE(dialog->panel()->quantityWaiting());
    ASSERT_TRUE(waitUntil(
        [dialog] { return posRows(dialog->state().receipt()->value(QStringLiteral("lines"))).size() == 2; }, 15000));
    const QJsonObject second = posRows(dialog->state().receipt()->value(QStringLiteral("lines")))[1];
    EXPECT_EQ(posValueText(second.value(QStringLiteral("sifra"))), QStringLiteral("1002"));
    zuv::test::saveScreenshot(dialog->window(), QStringLiteral("pos_receipt_dialog"));

    // The payment: cash over the total gives change, the send is confirmed.
    ASSERT_TRUE(waitUntil([dialog] { return dialog->paymentButton()->isEnabled(); }));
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

    // The cashier sees the signed receipt (its PFR number in the title, the journal and QR code in
    // the document) with its print button; Esc closes it.
    ZuvPdfPage* issued = nullptr;
    ASSERT_TRUE(waitUntil([&issued, this] {
        issued = m_window->findChild<ZuvPdfPage*>();
        return issued && issued->isVisible();
    }));
    EXPECT_TRUE(issued->title().startsWith(QStringLiteral("Fiskalni račun "))) << issued->title().toStdString();
    EXPECT_GT(issued->title().size(), QStringLiteral("Fiskalni račun ").size()) << "the title names the PFR number";
    EXPECT_NE(issued->action(QStringLiteral("pdf-print")), nullptr);
    zuv::test::saveScreenshot(m_window.get(), QStringLiteral("pos_issued_receipt"));
    QPointer<ZuvPdfPage> viewer(issued);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : issued, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&viewer] { return !viewer || !viewer->isVisible(); }));

    // Esc closes the dialog and the page lists the issued receipt.
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen() && !page->state().busy(); }));
    EXPECT_EQ(shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog")), nullptr);
}

// The walk of a cashier without a mouse: Tab to "Novi fiskalni račun", Enter on the kind, a line by
// its code, Tab to "Plaćanje", part in cash and the rest by card typed in their fields, Enter sends;
// the signed receipt is shown, Escape closes it and the receipt, and the server holds both payments.
TEST_F(PosScreens, ACashierSellsByKeysAlonePayingPartlyInCashAndPartlyByCard)
{
    PosWorkspacePage* page = openPage();
    ASSERT_TRUE(waitUntil([page] { return page->isAncestorOf(QApplication::focusWidget()); }));
    ASSERT_TRUE(tabTo(page->newReceiptButton()));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posChoice")) != nullptr; }));
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posChoice"))->isAncestorOf(QApplication::focusWidget()); }));
    key(Qt::Key_Return);
    PosReceiptDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&dialog] {
        dialog = shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog"));
        return dialog && dialog->state().receipt() && dialog->panel()->grid()->hasFocus();
    })) << page->errorLine()->text().toStdString();
    const QString posId = dialog->state().posId();
    ZuvTable* grid = dialog->panel()->grid();
    ASSERT_TRUE(lineByCode(dialog, QStringLiteral("1001"), 1));
    ASSERT_TRUE(linesReady(grid));
    EXPECT_EQ(dialog->totalLabel()->text(), QStringLiteral("Total: 59.99"));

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

    ZuvPdfPage* issued = nullptr;
    ASSERT_TRUE(waitUntil([&issued, this] {
        issued = m_window->findChild<ZuvPdfPage*>();
        return issued && issued->isVisible() && issued->isAncestorOf(QApplication::focusWidget());
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    EXPECT_EQ(issued->title(), QStringLiteral("Fiskalni račun ") + pfrOf(page, posId));
    QPointer<ZuvPdfPage> viewer(issued);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&viewer] { return !viewer || !viewer->isVisible(); }));
    ASSERT_TRUE(readyToClose(dialog));
    ASSERT_TRUE(waitUntil([dialog] { return dialog->isAncestorOf(QApplication::focusWidget()); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen() && !page->state().busy(); }));

    const QJsonObject paid = served(page->repository().call(QStringLiteral("payment/read"), QJsonObject{{QStringLiteral("pos_id"), posId}}));
    const QJsonObject amounts = paid.value(QStringLiteral("payments")).toObject();
    EXPECT_EQ(ZuvNumber::parse(posValueText(amounts.value(QStringLiteral("Cash")))).fixed(2), QStringLiteral("20.00")) << QJsonDocument(paid).toJson().toStdString();
    EXPECT_EQ(ZuvNumber::parse(posValueText(amounts.value(QStringLiteral("Card")))).fixed(2), QStringLiteral("39.99"));
}

// Standing alone over the selector the page has a way back: "Vrati se unazad", and Escape that no
// control takes.
TEST_F(PosScreens, ThePageOpensWithTheKeyboardOnItsDayOrdersNotOnTheWayBack)
{
    PosWorkspacePage* page = openPage();
    page->backButton()->setFocus();
    page->hide();
    page->show();
    EXPECT_TRUE(waitUntil([page] {
        const QWidget* focused = QApplication::focusWidget();
        return focused && (focused == page->days() || page->days()->isAncestorOf(focused));
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
}

TEST_F(PosScreens, ThePageGoesBackByItsButtonAndByEscape)
{
    for (const bool byEscape : {false, true}) {
        PosWorkspacePage* page = openPage();
        QPointer<PosWorkspacePage> alive(page);
        page->setAttribute(Qt::WA_DeleteOnClose);
        ASSERT_TRUE(page->backButton()->isVisible());
        EXPECT_EQ(page->backButton()->text(), QStringLiteral("Vrati se unazad"));
        if (byEscape) {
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
    EXPECT_TRUE(waitUntil([grid] {
        const QWidget* focused = QApplication::focusWidget();
        return focused && (focused == grid || grid->isAncestorOf(focused));
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
}

TEST_F(PosScreens, ASendLostAfterSigningLocksTheDialogUntilTheOutcomeIsCheckedAndSignsOnce)
{
    PosWorkspacePage* page = openPage();
    const QString posId = saleWithOneLine(page);
    PosReceiptDialog* dialog = open(page, posId);
    ASSERT_TRUE(dialog);
    PosPaymentDialog* payment = payInCash(dialog);
    EXPECT_EQ(payment->field(QStringLiteral("Cash"))->text(), QStringLiteral("119.98"));
    deviceFault("after");
    QTest::mouseClick(payment->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([payment] { return !payment->busy() && payment->uncertain(); }));
    EXPECT_EQ(payment->messageLine()->text(), QStringLiteral("Veza sa fiskalnim uređajem je prekinuta pre potvrde."));
    EXPECT_EQ(payment->sendButton()->text(), QStringLiteral("Proveri ishod slanja"));
    EXPECT_TRUE(payment->sendButton()->isEnabled());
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
    const qint64 counter = pfr.section(u'-', -1).toLongLong();
    EXPECT_EQ(pfrOf(page, next).section(u'-', -1).toLongLong(), counter + 1);
    ASSERT_TRUE(readyToClose(second));
    QTest::keyClick(second, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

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
    ASSERT_TRUE(waitUntil([warning] { return warning->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")) == nullptr; }));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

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
    served(page->repository().call(QStringLiteral("receipt/save"), change));
    ZuvTable* grid = dialog->panel()->grid();
    grid->setFocus();
    key(Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([grid] { return grid->isRowEditing(); }));
    type(QStringLiteral("1003"));
    key(Qt::Key_Return);
    ASSERT_TRUE(editingWithFocus(grid, 2));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([grid] { return !grid->errorText().isEmpty(); })) << grid->transientMessage().toStdString();
    EXPECT_EQ(grid->errorText(), QStringLiteral("Fiskalni račun je promenjen. Osvežite pregled."));
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
}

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

TEST_F(PosScreens, TheMainOperatorAddsARegisterInTheSettingsAndADuplicateCodeIsRefused)
{
    PosWorkspacePage* page = openPage();
    ASSERT_TRUE(page->settingsButton());
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    ZuvTable* cashes = settings->cashes();
    ASSERT_EQ(cashes->displayedCount(), 2);
    EXPECT_EQ(cashes->cellText(1, 0), QStringLiteral("0002"));
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_registers"));
    settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(1);
    ASSERT_GE(settings->operators()->displayedCount(), 2);
    EXPECT_EQ(settings->operators()->cellText(0, 2), QStringLiteral("0001, 0002"));
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_sellers"));
    settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(0);

    // A new register under a code that is taken: the server's refusal stays in the grid.
    QTest::mouseClick(settings->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([cashes] { return cashes->isRowEditing(); }));
    EXPECT_EQ(cashes->editorText(), QStringLiteral("0003"));
    cashes->cellEditor()->selectAll();
    type(QStringLiteral("1"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([cashes] { return cashes->editColumn() == 1; })) << cashes->errorText().toStdString();
    type(QStringLiteral("Kasa 3"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([cashes] { return cashes->editColumn() == 2; }));
    key(Qt::Key_Return);
    if (cashes->isRowEditing() && cashes->errorText().isEmpty())
        key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([cashes] { return !cashes->errorText().isEmpty(); })) << cashes->transientMessage().toStdString();
    EXPECT_EQ(cashes->errorText(), QStringLiteral("Šifra kase 0001 već postoji."));
    EXPECT_TRUE(cashes->isRowEditing());
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

TEST_F(PosScreens, TheCashierSellsAtHisOneRegisterSeesNoSettingsAndTheServerRefusesTheirWrites)
{
    // The demo's cashier: the point of sale only, at the first register the main operator gave him.
    PosWorkspacePage* main = openPage();
    const QJsonObject settings = served(main->repository().call(QStringLiteral("settings/read")));
    QStringList cashierRegisters;
    for (const QJsonValue& o : settings.value(QStringLiteral("operators")).toArray())
        if (o.toObject().value(QStringLiteral("oper_id")).toString() == u"05")
            for (const QJsonValue& c : o.toObject().value(QStringLiteral("cash_ids")).toArray())
                cashierRegisters << c.toString();
    EXPECT_EQ(cashierRegisters, QStringList{QStringLiteral("0001")});

    AppSession cashier = session();
    cashier.operId = QStringLiteral("05");
    cashier.operApl = QStringLiteral("K");
    cashier.token = server::test::login(s_server->url(), QStringLiteral("kasir"), s_server->demoPassword(QStringLiteral("05")), QStringLiteral("05"));
    ASSERT_FALSE(cashier.token.isEmpty());
    PosWorkspacePage* page = openPage(cashier);
    EXPECT_EQ(page->settingsButton(), nullptr);
    ASSERT_EQ(page->cashes()->displayedCount(), 1);
    EXPECT_EQ(page->cashes()->cellText(0, 0), QStringLiteral("0001"));
    EXPECT_TRUE(page->newReceiptButton()->isEnabled());
    const QJsonObject row{{QStringLiteral("kasa_id"), QStringLiteral("0009")},
                          {QStringLiteral("naziv"), QStringLiteral("Tuđa kasa")},
                          {QStringLiteral("sifoj"), QStringLiteral("   2")}};
    EXPECT_EQ(testing::failureOf(page->repository().call(QStringLiteral("cash/save"), row)),
              QStringLiteral("Podešavanja KASE su dostupna samo operateru 00."));
    EXPECT_EQ(testing::failureOf(page->repository().call(QStringLiteral("settings/read"))),
              QStringLiteral("Podešavanja KASE su dostupna samo operateru 00."));
}

TEST_F(PosScreens, AShortcutCardAddsItsArticleAndALostCodeStaysInTheGroupUnsold)
{
    PosWorkspacePage* page = openPage();
    PosReceiptDialog* dialog = open(page, saleWithOneLine(page));
    ASSERT_TRUE(dialog);
    const QList<QPushButton*> groups = dialog->panel()->shortcutButtons();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->text(), QStringLiteral("Najprodavanije"));
    QTest::mouseClick(groups[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        auto* grid = shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid"));
        return grid && !grid->loading();
    }));
    PosShortcutGrid* grid = shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid"));
    EXPECT_EQ(grid->titleLabel()->text(), QStringLiteral("Najprodavanije"));
    ASSERT_EQ(grid->cards().size(), 4);
    EXPECT_EQ(grid->cards()[0]->text(), grid->cards()[0]->text().section(u'\n', 0, 0) + QStringLiteral("\n1001\n59.99"));
    EXPECT_FALSE(grid->cards()[3]->isEnabled());
    EXPECT_EQ(grid->pageLabel()->text(), QStringLiteral("Strana 1/1"));
    zuv::test::saveScreenshot(grid->window(), QStringLiteral("pos_shortcut_cards"));
    // The lost code can be reached but not chosen.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->selection(), 3);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_NE(shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid")), nullptr);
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
    ASSERT_TRUE(waitUntil([page] { return page->newDayButton()->isEnabled(); }));
    EXPECT_EQ(page->state().dayAuto(), before);

    // A new day order on the date the picker offers, by keys alone: it becomes the selected, empty day.
    page->newDayButton()->setFocus();
    QTest::keyClick(page->newDayButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() && shown<ZuvKeyboardDatePicker>(QString()) != nullptr; }));
    ZuvKeyboardDatePicker* picker = shown<ZuvKeyboardDatePicker>(QString());
    zuv::test::saveScreenshot(picker->window(), QStringLiteral("pos_new_day_picker"));
    const QDate offered = picker->selectedDate();
    EXPECT_EQ(offered.year(), 2026);
    QTest::keyClick(picker, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([page, before] { return !page->state().busy() && page->state().dayAuto() != before; }))
        << page->errorLine()->text().toStdString();
    EXPECT_EQ(page->days()->cellText(page->days()->selectedIndex(), 1), offered.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(page->receipts()->displayedCount(), 0);
    EXPECT_TRUE(page->newReceiptButton()->isEnabled());
}

TEST_F(PosScreens, TheEntryParametersAndTrainingModeAreSavedFromTheSettings)
{
    PosWorkspacePage* page = openPage();
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(2);
    ASSERT_TRUE(waitUntil([settings] { return settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posEntry0001")); }));
    QTest::qWait(50);
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_parameters"));
    QPushButton* other = settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posEntry0001"));
    EXPECT_TRUE(other->isVisible());
    ASSERT_TRUE(other->isEnabled());
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posEntrySettings")) != nullptr; }));
    QDialog* entry = shown<QDialog>(QStringLiteral("posEntrySettings"));
    QLineEdit* wait = entry->findChild<QLineEdit*>(QStringLiteral("quantity_wait"));
    EXPECT_EQ(wait->text(), QStringLiteral("2"));
    wait->setText(QStringLiteral("0"));
    entry->findChild<QLineEdit*>(QStringLiteral("price_list"))->setText(QStringLiteral("M"));
    QTest::keyClick(wait, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([settings] {
        return !settings->state().saving()
            && settings->state().record()->value(QStringLiteral("entries")).toObject().value(QStringLiteral("0001")).toObject().value(
                   QStringLiteral("quantity_wait")) == QStringLiteral("0");
    })) << settings->errorLine()->text().toStdString();
    EXPECT_EQ(settings->state().record()->value(QStringLiteral("entries")).toObject().value(QStringLiteral("0001")).toObject().value(
                  QStringLiteral("effective_price_list")),
              QStringLiteral("M"));

    auto* training = settings->parametersTab()->findChild<QCheckBox*>(QStringLiteral("posAllowTraining"));
    EXPECT_FALSE(training->isChecked());
    // The box stays disabled while the settings are read again after the entry's save.
    ASSERT_TRUE(waitUntil([training] { return training->isEnabled(); }));
    training->setFocus();
    QTest::keyClick(training, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([settings] { return !settings->state().saving() && settings->state().allowTraining(); }))
        << settings->errorLine()->text().toStdString();
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

TEST_F(PosScreens, F2OpensTheArticleListWithTheShopsPricesAndTheChosenArticleFillsTheLine)
{
    const AppSession s = session();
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
    int row = -1;
    for (int i = 0; i < picker->visibleCount(); ++i)
        if (picker->lineOf(i).startsWith(QStringLiteral("1003  ")))
            row = i;
    ASSERT_GE(row, 0) << picker->visibleCount() << " " << (picker->visibleCount() ? picker->lineOf(0).toStdString() : "")
                      << " " << picker->searchField()->text().toStdString();
    // The first shop's own price, not the list price.
    EXPECT_TRUE(picker->lineOf(row).endsWith(QStringLiteral("  120.00"))) << picker->lineOf(row).toStdString();
    zuv::test::saveScreenshot(picker->window(), QStringLiteral("pos_article_picker"));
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

TEST_F(PosScreens, TheReceiptDialogStepsThroughThePagesReceiptsSavingAChangedBuyerFirst)
{
    PosWorkspacePage* page = openPage();
    // The demo day, whatever days the other tests opened.
    const QList<QJsonObject> days = posRows(page->state().workspace().value(QStringLiteral("days")));
    served(page->state().selectDay(posWholeNumber(days.last().value(QStringLiteral("auto")))));
    const QList<QJsonObject> listed = posRows(page->state().workspace().value(QStringLiteral("receipts")));
    ASSERT_GE(listed.size(), 4);
    const QString first = posValueText(listed.first().value(QStringLiteral("pos_id")));
    PosReceiptDialog* dialog = open(page, first);
    ASSERT_TRUE(dialog);
    const QString count = QString::number(listed.size());
    EXPECT_TRUE(dialog->titleLine()->text().endsWith(QStringLiteral("(1/") + count + u')'));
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
    ASSERT_TRUE(waitUntil([dialog, first] { return !dialog->busy() && !dialog->state().loading() && dialog->state().posId() != first; }));
    EXPECT_TRUE(dialog->titleLine()->text().endsWith(QStringLiteral("(2/") + count + u')'));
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

TEST_F(PosScreens, ARegisterWhoseDeviceAsksForThePinRefusesAWrongOneAndSendsWithTheRightOne)
{
    PosWorkspacePage* page = openPage();
    const QJsonObject body{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"cash_auto", 1}, {"pin", "4321"}};
    ASSERT_EQ(zuv::test::call("POST", QUrl(s_server->url() + QStringLiteral("/__faults/pos-device-pin")), body,
                              server::test::login(*s_server))
                  .status,
              200);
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
    QTest::keyClicks(field, QStringLiteral("12a"));
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_NE(shown<QDialog>(QStringLiteral("posFiscalPin")), nullptr) << "three digits are not a PIN";
    QTest::keyClicks(field, QStringLiteral("119"));
    EXPECT_EQ(field->text(), QStringLiteral("1211"));
    zuv::test::saveScreenshot(prompt->window(), QStringLiteral("pos_fiscal_pin"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([payment] { return !payment->busy() && !payment->messageLine()->text().isEmpty(); }));
    EXPECT_EQ(payment->messageLine()->text(), QStringLiteral("PIN bezbednosnog elementa nije ispravan."));
    EXPECT_FALSE(payment->uncertain());

    QTest::mouseClick(payment->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<QDialog>(QStringLiteral("posFiscalPin")) != nullptr; }));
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
    type(QStringLiteral("29022024"));
    EXPECT_EQ(date->text(), QStringLiteral("29.02.2024"));
    // F2: the picker starts on the typed day; an arrow and Enter take the next one.
    key(Qt::Key_F2);
    ASSERT_TRUE(waitUntil([] { return shown<ZuvDatePickerDialog>(QStringLiteral("posReferenceDatePicker")) != nullptr; }));
    auto* picker = shown<ZuvDatePickerDialog>(QStringLiteral("posReferenceDatePicker"));
    EXPECT_EQ(picker->selectedDate(), QDate(2024, 2, 29));
    zuv::test::saveScreenshot(picker, QStringLiteral("pos_reference_date_picker"));
    ASSERT_TRUE(waitUntil([picker] { return picker->calendar()->isAncestorOf(QApplication::focusWidget()); }));
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<ZuvDatePickerDialog>(QStringLiteral("posReferenceDatePicker")) == nullptr; }));
    ASSERT_TRUE(waitUntil([date] { return date->text() == QStringLiteral("01.03.2024"); })) << date->text().toStdString();

    // The time mask puts in its own colons; an hour of 24 is refused when saving.
    time->setFocus();
    type(QStringLiteral("2460"));
    EXPECT_EQ(time->text(), QStringLiteral("24:60"));
    QTest::mouseClick(payment->saveButton(), Qt::LeftButton);
    const auto timeError = [&]() -> QLabel* {
        for (QLabel* label : payment->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Unesite ispravno vreme."))
                return label;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return timeError() != nullptr; }));
    EXPECT_NE(shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog")), nullptr);
    time->setFocus();
    time->selectAll();
    key(Qt::Key_Backspace);
    type(QStringLiteral("1230"));
    EXPECT_EQ(time->text(), QStringLiteral("12:30"));
    // F2 on the time: the picker at 12:30, taken with Enter as HH:MM:00.
    key(Qt::Key_F2);
    ASSERT_TRUE(waitUntil([] { return shown<QTimeEdit>(QStringLiteral("zuvTimePickerEdit")) != nullptr; }));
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

// A firm open for reading only says why nothing can be changed, rather than only disabling it.
TEST_F(PosScreens, TheSettingsOfAReadOnlyFirmSayWhyNothingCanBeChanged)
{
    AppSession readOnly = session();
    readOnly.firmReadOnly = true;
    PosWorkspacePage* page = openPage(readOnly);
    ASSERT_TRUE(page->settingsButton());
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->readOnlyNote()->isVisible());
    EXPECT_EQ(settings->readOnlyNote()->text(), QStringLiteral("Firma je otvorena samo za pregled. Unos prodajnih mesta nije dozvoljen."));
    EXPECT_FALSE(settings->codesUsedNote()->isVisible());
    EXPECT_FALSE(settings->addButton()->isEnabled());
    EXPECT_FALSE(settings->retryButton()->isVisible());
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_read_only"));
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// The settings as "00" opens them from the page, on the parameters tab.
PosSettingsDialog* openParameters(PosWorkspacePage* page)
{
    PosSettingsDialog* settings = openSettings(page);
    settings->findChild<QTabWidget*>(QStringLiteral("posSettingsTabs"))->setCurrentIndex(2);
    EXPECT_TRUE(waitUntil([settings] { return settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posBarcode0002")); }));
    QTest::qWait(50);
    return settings;
}

TEST_F(PosScreens, TheBarcodeDialogShowsEachFieldsRefusalAndSavesTheRegistersSettings)
{
    PosWorkspacePage* page = openPage();
    PosSettingsDialog* settings = openParameters(page);
    QPushButton* barcode = settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posBarcode0002"));
    ASSERT_TRUE(barcode->isEnabled());
    barcode->setFocus();
    QTest::keyClick(barcode, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")) != nullptr; }));
    PosBarcodeDialog* dialog = shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Barkod — kasa 0002"));
    EXPECT_EQ(dialog->field(QStringLiteral("prefixes"))->text(), QStringLiteral("27"));
    EXPECT_EQ(dialog->field(QStringLiteral("suggested_quantity"))->text(), QStringLiteral("1.000"));

    // Enter on "Odustani" leaves without saving what was typed.
    const QString threshold = dialog->field(QStringLiteral("threshold"))->text();
    dialog->field(QStringLiteral("threshold"))->setText(QStringLiteral("15"));
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == u"Odustani")
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    cancel->setFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")) == nullptr; }));
    barcode->setFocus();
    QTest::keyClick(barcode, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")) != nullptr; }));
    dialog = shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings"));
    EXPECT_EQ(dialog->field(QStringLiteral("threshold"))->text(), threshold);

    // Every field is checked at once; nothing is sent while one fails.
    dialog->field(QStringLiteral("threshold"))->setText(QStringLiteral("81"));
    dialog->field(QStringLiteral("quantity_digits"))->setText(QStringLiteral("3"));
    dialog->field(QStringLiteral("decimals"))->setText(QStringLiteral("4"));
    QTest::keyClick(dialog->field(QStringLiteral("decimals")), Qt::Key_Return);
    EXPECT_EQ(dialog->fieldError(QStringLiteral("threshold"))->text(), QStringLiteral("Dozvoljeno: 0–80."));
    EXPECT_EQ(dialog->fieldError(QStringLiteral("decimals"))->text(), QStringLiteral("Dozvoljeno: 0–3."));
    EXPECT_TRUE(dialog->fieldError(QStringLiteral("prefixes"))->isHidden());
    QTest::qWait(30);
    zuv::test::saveScreenshot(dialog, QStringLiteral("pos_barcode_settings"));
    ASSERT_NE(shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")), nullptr);

    dialog->field(QStringLiteral("threshold"))->setText(QStringLiteral("14"));
    dialog->field(QStringLiteral("decimals"))->setText(QStringLiteral("2"));
    dialog->field(QStringLiteral("suggested_quantity"))->setText(QStringLiteral("1.5"));
    dialog->field(QStringLiteral("prefixes"))->setText(QStringLiteral("27, #29,"));
    QTest::keyClick(dialog->field(QStringLiteral("prefixes")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosBarcodeDialog>(QStringLiteral("posBarcodeSettings")) == nullptr; }));
    // The settings read the saved record again after the dialog closed: wait for it, not only for
    // the end of a load that may not have begun yet.
    const auto storedBarcode = [settings] {
        const auto& r = settings->state().record();
        return r ? r->value(QStringLiteral("barcodes")).toObject().value(QStringLiteral("0002")).toObject() : QJsonObject();
    };
    ASSERT_TRUE(waitUntil([settings, &storedBarcode] {
        return !settings->state().loading() && storedBarcode().value(QStringLiteral("threshold")).toInt() == 14;
    })) << settings->errorLine()->text().toStdString();
    const QJsonObject stored = storedBarcode();
    EXPECT_EQ(stored.value(QStringLiteral("threshold")).toInt(), 14);
    EXPECT_EQ(stored.value(QStringLiteral("suggested_quantity")).toString(), QStringLiteral("1.500"));
    EXPECT_EQ(stored.value(QStringLiteral("prefixes")).toArray(), (QJsonArray{"27", "#29"}));
    EXPECT_EQ(stored.value(QStringLiteral("decimals")).toInt(), 2);
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

QByteArray pngFile(QColor colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(PosScreens, TheGroupEditorMovesCardsByDraggingAcrossPagesAndByKeysAndSavesTheGroup)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The picture folder lies beside the legacy program folder of this test's own settings place.
    zuv::test::ScopedEnv programData("PROGRAMDATA", data.path());
    const QString pictureFile = data.filePath(QStringLiteral("nova.png"));
    {
        QFile file(pictureFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngFile(QColor(0x2e, 0x7d, 0x32), 900, 900));
    }
    PosWorkspacePage* page = openPage();
    const QJsonObject before = served(page->repository().call(QStringLiteral("settings/read"), QJsonObject()));
    const QJsonArray originalGroups = before.value(QStringLiteral("shortcuts")).toObject().value(QStringLiteral("   2")).toArray();
    // The demo's groups as they were, for the other tests.
    const auto restore = qScopeGuard([&] {
        const QJsonObject now = served(page->repository().call(QStringLiteral("settings/read"), QJsonObject()));
        const QJsonObject arguments{{"warehouse", "   2"}, {"revision", now.value("revision")}, {"groups", originalGroups},
                                    {"view", QJsonObject{{"shortcut_layout", "4x2"}, {"shortcut_image", "auto"}}}};
        served(page->repository().call(QStringLiteral("shortcuts/save"), arguments));
    });

    PosSettingsDialog* settings = openParameters(page);
    PosGroupArticlesDialog* articles = nullptr;
    settings->setGroupsOpened([&articles, pictureFile](PosGroupsDialog* groups) {
        groups->setArticlesOpened([&articles, pictureFile](PosGroupArticlesDialog* editor) {
            articles = editor;
            editor->setFileChooser([pictureFile] { return std::optional<QString>(pictureFile); });
            editor->setConfirm([](QByteArray picture) -> QCoro::Task<bool> { co_return !QImage::fromData(picture).isNull(); });
            editor->setPicker([](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("1002"); });
        });
    });
    auto* warehouses = settings->parametersTab()->findChild<QListWidget*>(QStringLiteral("posWarehouseShortcuts"));
    ASSERT_TRUE(warehouses);
    int row = -1;
    for (int i = 0; i < warehouses->count(); ++i)
        if (warehouses->item(i)->data(Qt::UserRole).toString() == u"   2")
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_TRUE(warehouses->itemWidget(warehouses->item(row))->findChild<QLabel*>(QStringLiteral("posWarehouseConfigured")));
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_shortcut_warehouses"));
    warehouses->setFocus();
    warehouses->setCurrentRow(row);
    QTest::keyClick(warehouses, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return shown<PosGroupsDialog>(QStringLiteral("posShortcutGroups")) != nullptr; }));
    PosGroupsDialog* groups = shown<PosGroupsDialog>(QStringLiteral("posShortcutGroups"));
    ASSERT_EQ(groups->table()->displayedCount(), 10);
    EXPECT_EQ(groups->table()->cellText(0, 1), QStringLiteral("Najprodavanije"));
    EXPECT_EQ(groups->table()->cellText(0, 2), QStringLiteral("4"));
    EXPECT_EQ(groups->table()->cellText(5, 1), QString());
    QTest::qWait(30);
    zuv::test::saveScreenshot(groups, QStringLiteral("pos_shortcut_groups"));

    // A third group named in the table: Enter edits the name, a name over 40 characters stays in its cell.
    ZuvTable* table = groups->table();
    table->setFocus();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([table] { return table->isRowEditing(); }));
    type(QString(41, u'x'));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([table] { return !table->errorText().isEmpty(); }));
    EXPECT_EQ(table->errorText(), QStringLiteral("Najviše 40 znakova."));
    table->cellEditor()->selectAll();
    type(QStringLiteral("  Pice  "));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([groups] { return groups->groups()[2].title == u"Pice"; })) << table->errorText().toStdString();

    // The articles of the first group, three cards to a page in a small dialog.
    groups->openArticles(0);
    ASSERT_TRUE(waitUntil([&articles] { return articles && articles->isVisible() && !articles->busy() && !articles->loadingPictures(); }));
    ASSERT_TRUE(waitUntil([&articles] { return !articles->cards().isEmpty() && articles->cards()[0]->hasPicture(); }));
    QTest::qWait(30);
    zuv::test::saveScreenshot(articles, QStringLiteral("pos_group_articles"));
    articles->setMaximumSize(500, 400);
    articles->resize(500, 400);
    ASSERT_TRUE(waitUntil([&articles] { return articles->perPage() == 3 && !articles->loadingPictures(); }));
    EXPECT_EQ(articles->codes(), (QStringList{"1001", "1002", "1003", "9099"}));
    EXPECT_EQ(articles->pageLabel()->text(), QStringLiteral("Strana 1/2"));
    ASSERT_EQ(articles->cards().size(), 3);
    ASSERT_TRUE(waitUntil([&articles] { return articles->cards()[0]->hasPicture(); }));
    EXPECT_FALSE(articles->cards()[1]->hasPicture());
    QTest::qWait(30);
    zuv::test::saveScreenshot(articles, QStringLiteral("pos_group_articles_pages"));

    // 1001 held at the grid's right edge turns to the second page and is dropped on 9099's place.
    QWidget* grid = articles->gridArea();
    QTest::mousePress(articles->cards()[0], Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(articles->cards()[0], QPoint(40, 40));
    ASSERT_TRUE(articles->dragging());
    QTest::mouseMove(grid, QPoint(grid->width() - 10, grid->height() / 2));
    EXPECT_EQ(articles->edgeDirection(), 1);
    ASSERT_TRUE(waitUntil([&articles] { return articles->page() == 1; }));
    QTest::mouseMove(grid, QPoint(articles->cards()[0]->geometry().center()));
    EXPECT_EQ(articles->edgeDirection(), 0);
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, articles->cards()[0]->geometry().center());
    EXPECT_FALSE(articles->dragging());
    EXPECT_EQ(articles->codes(), (QStringList{"1002", "1003", "9099", "1001"}));

    // "Pomeri" from the card menu: arrows exchange places, Esc gives the order back, Enter keeps it.
    articles->setFocus();
    key(Qt::Key_PageUp);
    ASSERT_EQ(articles->page(), 0);
    QTest::mouseClick(articles->cards()[0], Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(waitUntil([] { return shown<QMenu>(QStringLiteral("posGroupArticleMenu")) != nullptr; }));
    QMenu* menu = shown<QMenu>(QStringLiteral("posGroupArticleMenu"));
    QStringList entries;
    for (QAction* a : menu->actions())
        entries.append(a->text());
    EXPECT_EQ(entries, (QStringList{"Ukloni iz grupe", "Izmeni sliku", "Zameni artikal", "Pomeri"}));
    menu->actions()[3]->trigger();
    menu->close();
    ASSERT_EQ(articles->movingIndex(), 0);
    EXPECT_TRUE(articles->moveHint()->isVisible());
    EXPECT_FALSE(articles->saveButton()->isEnabled());
    articles->setFocus();
    key(Qt::Key_Right);
    EXPECT_EQ(articles->codes(), (QStringList{"1003", "1002", "9099", "1001"}));
    key(Qt::Key_Escape);
    EXPECT_EQ(articles->codes(), (QStringList{"1002", "1003", "9099", "1001"}));
    EXPECT_NE(shown<PosGroupArticlesDialog>(QStringLiteral("posGroupArticles")), nullptr);
    articles->beginMove(1);
    key(Qt::Key_PageDown);
    EXPECT_EQ(articles->page(), 1);
    EXPECT_EQ(articles->codes(), (QStringList{"1002", "1001", "9099", "1003"}));
    key(Qt::Key_Return);
    EXPECT_FALSE(articles->movingIndex());

    // An article the group holds is not added twice.
    QTest::mouseClick(articles->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&articles] { return !articles->busy(); }));
    EXPECT_EQ(articles->errorLine()->text(), QStringLiteral("Artikal je već u ovoj grupi."));

    // A new picture for 1002: prepared and stored by the server, shown and kept on this workstation.
    articles->changePage(0);
    articles->changePicture(0);
    ASSERT_TRUE(waitUntil([&articles] { return !articles->busy() && !articles->loadingPictures(); }));
    EXPECT_TRUE(articles->errorLine()->isHidden()) << articles->errorLine()->text().toStdString();
    const QString name = articles->articles()[0].value(QStringLiteral("slika1")).toString();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(articles->cards()[0]->hasPicture());
    const QString cached = QDir(posSessionPictureFolder(session()).value_or(QString())).filePath(name);
    ASSERT_TRUE(QFile::exists(cached)) << cached.toStdString();
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), cached});
    ASSERT_TRUE(identify.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), QStringLiteral("PNG 512x512"));

    QTest::mouseClick(articles->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosGroupArticlesDialog>(QStringLiteral("posGroupArticles")) == nullptr; }));
    ASSERT_TRUE(waitUntil([groups] { return groups->groups()[0].articles == QStringList{"1002", "1001", "9099", "1003"}; }));
    EXPECT_EQ(groups->table()->cellText(0, 2), QStringLiteral("4"));

    // The layout is chosen below the table and saved with the groups.
    groups->layoutChoice()->setCurrentIndex(int(PosShortcutLayout::layoutCodes().indexOf(QStringLiteral("6x3"))));
    emit groups->layoutChoice()->activated(groups->layoutChoice()->currentIndex());
    EXPECT_EQ(groups->layout().layoutCode(), QStringLiteral("6x3"));
    QTest::mouseClick(groups->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosGroupsDialog>(QStringLiteral("posShortcutGroups")) == nullptr; }))
        << groups->errorLine()->text().toStdString();
    // The settings read the saved record again after the dialog closed: wait for it, not only for
    // the end of a load that may not have begun yet.
    const auto savedLayout = [settings] {
        const auto& r = settings->state().record();
        return r ? r->value(QStringLiteral("shortcut_views")).toObject().value(QStringLiteral("   2")).toObject().value(
                       QStringLiteral("shortcut_layout")).toString()
                 : QString();
    };
    ASSERT_TRUE(waitUntil([settings, &savedLayout] { return !settings->state().loading() && savedLayout() == u"6x3"; }))
        << savedLayout().toStdString();
    const QJsonObject record = *settings->state().record();
    const QJsonArray saved = record.value(QStringLiteral("shortcuts")).toObject().value(QStringLiteral("   2")).toArray();
    EXPECT_EQ(saved[0].toObject().value(QStringLiteral("articles")).toArray(), (QJsonArray{"1002", "1001", "9099", "1003"}));
    EXPECT_EQ(saved[2].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Pice"));
    EXPECT_EQ(record.value(QStringLiteral("shortcut_views")).toObject().value(QStringLiteral("   2")).toObject().value(
                  QStringLiteral("shortcut_layout")),
              QStringLiteral("6x3"));
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

TEST_F(PosScreens, TheCashiersCardsShowTheArticlesPicturesAndKeepThemOnTheWorkstation)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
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
    for (QPushButton* card : grid->cards())
        withPicture += static_cast<PosArticleCard*>(card)->hasPicture() ? 1 : 0;
    // The demo's pictures of 1001 and 1003; the lost code has none.
    EXPECT_GE(withPicture, 2);
    EXPECT_TRUE(static_cast<PosArticleCard*>(grid->cards()[0])->hasPicture());
    EXPECT_FALSE(static_cast<PosArticleCard*>(grid->cards()[3])->hasPicture());
    const QJsonObject which{{QStringLiteral("codes"), QJsonArray{"1001"}}};
    const QString name = served(page->repository().call(QStringLiteral("shortcuts/catalog"), which))
                             .value(QStringLiteral("rows"))[0]
                             .toObject()
                             .value(QStringLiteral("slika1"))
                             .toString();
    EXPECT_TRUE(QFile::exists(QDir(posSessionPictureFolder(session()).value_or(QString())).filePath(name))) << name.toStdString();
    QTest::qWait(30);
    zuv::test::saveScreenshot(grid->window(), QStringLiteral("pos_shortcut_cards_pictures"));
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosShortcutGrid>(QStringLiteral("posShortcutGrid")) == nullptr; }));
    ASSERT_TRUE(readyToClose(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
}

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

TEST_F(PosScreens, AGoodsDocumentsPreparationIsUnlinkedAfterAYesAndTheDialogCloses)
{
    PosWorkspacePage* page = openPage();
    const QJsonObject key{{"vrsta", "MP"}, {"sifoj", "   2"}, {"broj", "1"}};
    const QJsonObject options = served(page->repository().call(QStringLiteral("from-rob/options"), key));
    QJsonObject prepare = key;
    prepare.insert(QStringLiteral("cash_auto"), options.value(QStringLiteral("cashes")).toArray()[0].toObject().value(QStringLiteral("auto")));
    const QString posId =
        served(page->repository().call(QStringLiteral("from-rob/prepare"), prepare)).value(QStringLiteral("pos_id")).toString();
    ASSERT_FALSE(posId.isEmpty());

    auto& dialogs = ZuvTableDialogs::current();
    const auto previous = dialogs.confirm;
    QStringList asked;
    bool answer = false;
    dialogs.confirm = [&asked, &answer](QWidget*, QString title, QString text) -> QCoro::Task<bool> {
        asked.append(title + u'|' + text);
        co_return answer;
    };
    const auto restore = qScopeGuard([&dialogs, previous] { dialogs.confirm = previous; });

    PosReceiptDialog* dialog = open(page, posId);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->unlinkButton()->isVisible());
    EXPECT_TRUE(dialog->unlinkButton()->isEnabled());
    zuv::test::saveScreenshot(dialog->window(), QStringLiteral("pos_receipt_goods_preparation"));

    // "Ne" keeps the link.
    QTest::mouseClick(dialog->unlinkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&asked] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0], QStringLiteral("Odveži fiskalnu pripremu|Priprema će ostati u evidenciji kao otkazana. Robni dokument se ne menja."));
    QTest::qWait(50);
    EXPECT_TRUE(page->receiptOpen());
    EXPECT_EQ(served(page->repository().call(QStringLiteral("from-rob/options"), key)).value(QStringLiteral("pos_id")).toString(),
              posId);

    answer = true;
    QTest::mouseClick(dialog->unlinkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([page] { return !page->receiptOpen(); }));
    EXPECT_FALSE(served(page->repository().call(QStringLiteral("from-rob/options"), key)).contains(QStringLiteral("pos_id")));
}

TEST_F(PosScreens, TheFiscalSettingsTestThePinShowTheDeviceUnblockTheChannelAndKeepThePinSealed)
{
    const auto fault = [](const char* path, QJsonObject body) {
        body.insert("firm_id", ZuvServerProcess::demoFirmId());
        body.insert("pos_god", "2026");
        body.insert("cash_auto", 2);
        return zuv::test::call("POST", QUrl(s_server->url() + QString::fromLatin1(path)), body, server::test::login(*s_server)).status;
    };
    ASSERT_EQ(fault("/__faults/pos-device-pin", {{"pin", "4321"}}), 200);
    ASSERT_EQ(fault("/__faults/pos-channel-block", {}), 200);
    PosWorkspacePage* page = openPage();
    const auto restore = qScopeGuard([&] {
        fault("/__faults/pos-device-pin", {{"pin", ""}});
        const QJsonObject read = served(page->repository().call(QStringLiteral("fiscal/cash/read"), QJsonObject{{"cash_auto", 2}}));
        QJsonObject clear = read.value("config").toObject();
        clear.insert("cash_auto", 2);
        clear.insert("revision", read.value("revision"));
        clear.insert("clear_pin", true);
        clear.insert("pin", "");
        served(page->repository().call(QStringLiteral("fiscal/cash/save"), clear));
    });
    PosSettingsDialog* settings = openParameters(page);
    QPushButton* open = settings->parametersTab()->findChild<QPushButton*>(QStringLiteral("posFiscal0002"));
    ASSERT_TRUE(open && open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        auto* d = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"));
        return d && !d->loading();
    }));
    PosFiscalSettingsDialog* fiscal = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"));
    EXPECT_EQ(fiscal->titleLabel()->text(), QStringLiteral("Fiskalna komunikacija — kasa 0002"));
    EXPECT_EQ(fiscal->field("timeout")->text(), QStringLiteral("20"));
    EXPECT_EQ(fiscal->field("expected_uid")->text(), QStringLiteral("EF56GH78"));
    EXPECT_EQ(fiscal->pinNote()->text(), QStringLiteral("Unesite PIN od četiri cifre."));
    ASSERT_TRUE(fiscal->blockSection()->isVisible());
    QTest::qWait(30);
    zuv::test::saveScreenshot(fiscal, QStringLiteral("pos_fiscal_settings"));

    // The PIN test: a wrong PIN is told, the right one confirmed. Only digits go in, four at most.
    QLineEdit* pin = fiscal->field("pin");
    pin->setFocus();
    QTest::keyClicks(pin, QStringLiteral("11a115"));
    EXPECT_EQ(pin->text(), QStringLiteral("1111"));
    QTest::mouseClick(fiscal->button("Test"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->infoLine()->isVisible(); }));
    EXPECT_EQ(fiscal->infoLine()->text(), QStringLiteral("PIN bezbednosnog elementa nije ispravan."));
    pin->setText(QStringLiteral("4321"));
    QTest::mouseClick(fiscal->button("Test"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->infoLine()->text() == QStringLiteral("PIN je ispravan."); }));

    // The device's parameters fill an empty UID field.
    fiscal->field("expected_uid")->clear();
    QTest::mouseClick(fiscal->button("Parametri kase"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return fiscal->parametersDialog() && fiscal->parametersDialog()->isVisible(); }));
    EXPECT_EQ(fiscal->field("expected_uid")->text(), QStringLiteral("EF56GH78"));
    QDialog* parameters = fiscal->parametersDialog();
    EXPECT_EQ(parameters->findChild<QLabel*>(QStringLiteral("posParameter_isPinRequired"))->text(), QStringLiteral("Da"));
    QTest::qWait(30);
    zuv::test::saveScreenshot(parameters, QStringLiteral("pos_fiscal_parameters"));
    QTest::keyClick(parameters, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([fiscal] { return fiscal->parametersDialog() == nullptr; }));

    // Unblocking waits for the confirmation that the cause was removed.
    EXPECT_FALSE(fiscal->button("Odblokiraj fiskalni kanal")->isEnabled());
    fiscal->check("verified")->click();
    ASSERT_TRUE(fiscal->button("Odblokiraj fiskalni kanal")->isEnabled());
    QTest::mouseClick(fiscal->button("Odblokiraj fiskalni kanal"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->infoLine()->text() == QStringLiteral("Fiskalni kanal je odblokiran."); }))
        << fiscal->errorLine()->text().toStdString();
    EXPECT_FALSE(fiscal->blockSection()->isVisible());

    // The server refuses a time-out outside 15 to 120; the dialog keeps what was typed.
    fiscal->field("timeout")->setText(QStringLiteral("200"));
    QTest::mouseClick(fiscal->button("Sačuvaj"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->errorLine()->isVisible(); }));
    EXPECT_EQ(fiscal->errorLine()->text(), QStringLiteral("Timeout uređaja: Dozvoljeno: 15–120."));
    fiscal->field("timeout")->setText(QStringLiteral("30"));
    fiscal->field("input_folder")->setText(QStringLiteral("fisk/IN"));
    QTest::mouseClick(fiscal->button("Sačuvaj"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings")) == nullptr; }))
        << fiscal->errorLine()->text().toStdString();

    // Opened again: the PIN is kept (sealed on the server) and the eye shows it to "00".
    ASSERT_TRUE(waitUntil([open] { return open->isEnabled(); }));
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] {
        auto* d = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"));
        return d && !d->loading();
    }));
    fiscal = shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings"));
    EXPECT_EQ(fiscal->field("timeout")->text(), QStringLiteral("30"));
    EXPECT_EQ(fiscal->pinNote()->text(), QStringLiteral("PIN je sačuvan. Oko prikazuje PIN; novi unos ga menja."));
    EXPECT_EQ(fiscal->field("pin")->text(), QString());
    EXPECT_EQ(fiscal->field("pin")->placeholderText(), QStringLiteral("••••"));
    QTest::mouseClick(fiscal->eyeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([fiscal] { return !fiscal->busy() && fiscal->field("pin")->placeholderText() == QStringLiteral("4321"); }));
    QTest::mouseClick(fiscal->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(fiscal->field("pin")->placeholderText(), QStringLiteral("••••"));
    QTest::mouseClick(fiscal->button("Otkaži"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shown<PosFiscalSettingsDialog>(QStringLiteral("posFiscalSettings")) == nullptr; }));
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

// Last in this program: it takes the register code 9999, after which no code is free.
TEST_F(PosScreens, WithEveryRegisterCodeTakenTheSettingsSaySoAndAddNone)
{
    PosWorkspacePage* page = openPage();
    const QJsonObject warehouses = served(page->repository().call(QStringLiteral("settings/read")));
    const QString sifoj = warehouses.value(QStringLiteral("warehouses")).toArray().first().toObject().value(QStringLiteral("sifra")).toString();
    const QJsonObject row{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"source", "SEF"},
                          {"kasa_id", "9999"}, {"naziv", "Poslednja kasa"}, {"sifoj", sifoj}, {"rob_sifoj", sifoj},
                          {"revision", warehouses.value(QStringLiteral("revision"))}};
    const auto saved = zuv::test::call("POST", QUrl(s_server->url() + QStringLiteral("/auto-posting/pos/cash/save")), row,
                                       server::test::login(*s_server));
    ASSERT_EQ(saved.status, 200);
    PosSettingsDialog* settings = openSettings(page);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->codesUsedNote()->isVisible());
    EXPECT_EQ(settings->codesUsedNote()->text(), QStringLiteral("Iskorišćene su šifre kasa od 0001 do 9999."));
    EXPECT_FALSE(settings->readOnlyNote()->isVisible());
    EXPECT_FALSE(settings->addButton()->isEnabled());
    zuv::test::saveScreenshot(settings->window(), QStringLiteral("pos_settings_codes_used"));
    QTest::keyClick(settings, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return shown<PosSettingsDialog>(QStringLiteral("posSettingsDialog")) == nullptr; }));
}

} // namespace
} // namespace zuv::pos
