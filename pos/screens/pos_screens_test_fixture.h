#pragma once

// What the point-of-sale screen tests share: the waits and keys, the look-ups of shown widgets,
// and the fixture over the real zuv_server and its demo firm with the page it opens.

#include "app/local_db/local_db.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/help/zuv_help_topic.h"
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
#include "testing/zuv_wait.h"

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
#include <QPointer>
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

namespace zuv::pos::screens_test {

using zuv::test::ZuvServerProcess;

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = zuv::test::kStateWaitMs)
{
    return zuv::test::waitForState(condition, milliseconds);
}

// The button of `scope` that reads `text`, or none.
inline QPushButton* buttonTitled(QWidget* scope, QStringView text)
{
    QPushButton* found = nullptr;
    for (QPushButton* b : scope->findChildren<QPushButton*>())
        if (b->text() == text)
            found = b;
    return found;
}

template <typename T>
inline T* shown(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (T* found : top->findChildren<T*>(name)) {
            if (found->isVisible())
                return found;
        }
    }
    return nullptr;
}

// The frame a dialog stands in, as F1 names it and with the size it was opened at: "id WxH";
// empty when the dialog is in no resizable frame.
inline QString posFrameOf(const QWidget* dialog)
{
    for (const QWidget* w = dialog; w; w = w->parentWidget()) {
        if (const auto* frame = qobject_cast<const ZuvResizableDialog*>(w)) {
            const std::optional<ZuvHelpTopic> topic = ZuvHelpScope::at(dialog);
            return (topic ? topic->rawId : QString()) + u' ' + QString::number(frame->requestedSize().width()) + u'x'
                   + QString::number(frame->requestedSize().height());
        }
    }
    return {};
}

struct Settled
{
    std::optional<QJsonObject> reply;
    QString error;
    bool done = false;
};

inline QCoro::Task<void> settle(QCoro::Task<QJsonObject> call, std::shared_ptr<Settled> state)
{
    try {
        state->reply = co_await call;
    } catch (const std::exception& e) {
        state->error = QString::fromUtf8(e.what());
    }
    state->done = true;
}

inline QCoro::Task<void> settle(QCoro::Task<void> call, std::shared_ptr<Settled> state)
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
inline QJsonObject served(QCoro::Task<T> call)
{
    auto state = std::make_shared<Settled>();
    QCoro::Task<void> settling = settle(std::move(call), state);
    EXPECT_TRUE(waitUntil([&state] { return state->done; }, 60000)) << "the service did not answer";
    EXPECT_EQ(state->error, QString()) << "the service refused";
    return state->reply.value_or(QJsonObject());
}

// Tab, as a user without a mouse moves, until the widget has the keyboard.
inline bool tabTo(QWidget* target)
{
    for (int i = 0; i < 40 && QApplication::focusWidget() != target && QApplication::focusWidget(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

// Keys as the focused widget gets them.
inline void type(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1(), modifiers);
}

inline void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
}

// The line grid back in browsing with the focus, its last save over: a line's save ends a frame
// after the receipt is read again, and keys sent before that are not the scanner's.
inline bool linesReady(ZuvTable* grid)
{
    return waitUntil([grid] { return !grid->isRowEditing() && !grid->isBusy() && grid->hasFocus(); });
}

// A cell of the line in edit with the keyboard in it: a list chosen from over the receipt gives
// the focus back after it has closed.
inline bool editingWithFocus(ZuvTable* grid, int column)
{
    return waitUntil([grid, column] {
        return grid->isRowEditing() && grid->editColumn() == column && !grid->isBusy() && grid->cellEditor()->hasFocus();
    });
}

// A line by its code: Insert opens the new line, the code, then Enter through the quantity; true
// once the receipt holds `lines` lines.
inline bool lineByCode(PosReceiptDialog* dialog, const QString& code, qsizetype lines)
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

// The payment of the receipt by keys once it holds one line of article 1001: the line, Tab to
// "Plaćanje", Enter; the dialog once read, with the keys in "Gotovina"; none when it did not come.
inline PosPaymentDialog* paymentWithOneLine(PosReceiptDialog* dialog)
{
    if (!lineByCode(dialog, QStringLiteral("1001"), 1) || !linesReady(dialog->panel()->grid())
        || !waitUntil([dialog] { return !dialog->busy() && dialog->paymentButton()->isEnabled(); }) || !tabTo(dialog->paymentButton()))
        return nullptr;
    key(Qt::Key_Return);
    PosPaymentDialog* payment = nullptr;
    const bool opened = waitUntil([&payment] {
        payment = shown<PosPaymentDialog>(QStringLiteral("posPaymentDialog"));
        return payment && !payment->loading() && QApplication::focusWidget() == payment->field(QStringLiteral("Cash"));
    });
    return opened ? payment : nullptr;
}

// Whether a shown label of the widget reads exactly that text; false once the widget is gone.
inline bool labelShown(const QPointer<QWidget>& on, const QString& text)
{
    if (!on)
        return false;
    for (QLabel* label : on->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

// The receipt dialog takes Esc only once its step is over, when "Sačuvaj i zatvori" is enabled again.
inline bool readyToClose(PosReceiptDialog* dialog)
{
    return waitUntil([dialog] { return !dialog->busy() && dialog->closeButton()->isEnabled(); });
}

// The settings as "00" opens them from the page's button, once their record is read.
inline PosSettingsDialog* openSettings(PosWorkspacePage* page)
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

    // A new receipt as the cashier makes one by keys: Tab to "Novi fiskalni račun", Enter, the kind
    // `downs` rows below the first, Enter; the receipt dialog once its lines have the keyboard.
    PosReceiptDialog* newReceiptByKeys(PosWorkspacePage* page, int downs = 0)
    {
        EXPECT_TRUE(waitUntil([page] { return page->isAncestorOf(QApplication::focusWidget()); }));
        EXPECT_TRUE(tabTo(page->newReceiptButton()));
        key(Qt::Key_Return);
        EXPECT_TRUE(waitUntil([] {
            auto* choice = shown<QDialog>(QStringLiteral("posChoice"));
            return choice && choice->isAncestorOf(QApplication::focusWidget());
        }));
        for (int i = 0; i < downs; ++i)
            key(Qt::Key_Down);
        key(Qt::Key_Return);
        PosReceiptDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&dialog] {
            dialog = shown<PosReceiptDialog>(QStringLiteral("posReceiptDialog"));
            return dialog && dialog->state().receipt() && dialog->panel()->grid()->hasFocus();
        })) << page->errorLine()->text().toStdString();
        return dialog;
    }

    // The issued receipt's viewer closed by Esc, then the receipt dialog by Esc, back on the page.
    void closeIssuedReceipt(PosWorkspacePage* page, PosReceiptDialog* dialog, const QString& posId)
    {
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

} // namespace zuv::pos::screens_test
