// The goods window as an operator meets it: real widgets offscreen over the real zuv_server,
// keys sent to the lists and their texts read back.

#include "goods/robno_app.h"
#include "admin/data/zuv_transfer.h"
#include "reports/screens/zuv_parameter_lookup.h"

#include "reports/screens/zuv_document_screens_test_support.h"
#include "reports/screens/zuv_report_menu_list.h"
#include "reports/screens/zuv_reports_menu_dialog.h"

#include "app/server/server_test_support.h"
#include "app/desktop/zuv_module_menu.h"
#include "app/desktop/zuv_module_registry.h"
#include "goods/auto_posting_stock_navigation.h"
#include "goods/rob_main_inline_table.h"
#include "goods/rob_panel.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/widgets/zuv_icon.h"
#include "goods/rob_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "goods/robno_document_page.h"
#include "testing/zuv_reply_gate.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "goods/robno_services.h"
#include "ui/desktop/zuv_services.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using test::waitUntil;

// The button of the topmost dialog with this text (defined below).
QAbstractButton* dialogButton(QWidget* navigator, const QString& text);

class RobnoAppTest : public test::DemoServerSuite
{
protected:
    // Every test changes the demo firm's goods, so each gets a server of its own.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startServer());
        m_folders = std::make_unique<test::TempFolders>();
        ZuvTableDialogs::current().confirm = [](QWidget*, QString, QString) -> QCoro::Task<bool> { co_return true; };
        m_window = test::shownWindow(QSize(1400, 900));
        new QVBoxLayout(m_window.get());
        give({});
        // The reports menus send their requests to the workstation's own report host.
        m_services->provide(zuvReportChannelServices(zuvNewLocalReportChannel({})));
    }
    // The services the test's window gives the goods window; the window's own sizing stays out.
    void give(RobnoServices services)
    {
        if (!services.prepareWindow)
            services.prepareWindow = [](RobnoApp*) {};
        if (!m_services)
            m_services = new ZuvServices(m_window.get());
        m_services->provide(std::move(services));
    }
    void TearDown() override
    {
        m_app = nullptr;
        m_services = nullptr;
        m_window.reset();
        ZuvTableDialogs::current().confirm = {};
        stopServer();
    }

    static AppSession session(const QString& firmId = ZuvServerProcess::demoFirmId())
    {
        return demoSession({.firmId = firmId, .firmName = test::kDemoFirmName});
    }

    RobnoApp* open(std::optional<QVariantMap> target = std::nullopt, bool waitForLists = true)
    {
        m_app = new RobnoApp(session(), std::move(target));
        m_window->layout()->addWidget(m_app);
        m_app->show();
        if (waitForLists) {
            EXPECT_TRUE(waitUntil([this] { return !m_app->loading() && !m_app->dokumenti().isEmpty(); }))
                << m_app->errorText().toStdString();
        }
        return m_app;
    }
    // The window inside an inner window of the desktop, once its lists have loaded.
    void openInInnerWindow()
    {
        auto* provider = new QWidget(m_window.get());
        new ZuvWorkspaceScope(provider);
        auto* column = new QVBoxLayout(provider);
        column->setContentsMargins(0, 0, 0, 0);
        m_window->layout()->addWidget(provider);
        m_app = new RobnoApp(session(), std::nullopt);
        column->addWidget(m_app);
        provider->show();
        ASSERT_TRUE(waitUntil([this] { return !m_app->loading() && !m_app->dokumenti().isEmpty(); })) << m_app->errorText().toStdString();
    }
    ZuvTable* table(int level) const { return m_app->list(level)->table(); }
    QStringList column(int level, int col) const
    {
        QStringList texts;
        for (int r = 0; r < table(level)->displayedCount(); ++r)
            texts.append(table(level)->cellText(r, col));
        return texts;
    }
    void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(target, k, m);
        test::runQueuedWork();
    }
    // Alt+I on the orders: their reports menu, once it has read its first level; nullptr when none came.
    ZuvReportsMenuDialog* openOrderReports()
    {
        table(1)->setFocus();
        key(table(1), Qt::Key_I, Qt::AltModifier);
        ZuvReportsMenuDialog* menu = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            menu = m_window->findChild<ZuvReportsMenuDialog*>();
            return menu && !menu->loading();
        }));
        return menu && !menu->loading() ? menu : nullptr;
    }
    // Types into the open cell and accepts it.
    void enter(int level, const QString& text)
    {
        QWidget* editor = table(level)->cellEditor();
        ASSERT_NE(editor, nullptr);
        if (!text.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, text);
        }
        key(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !table(level)->isBusy(); }));
    }
    // Overtypes the open date cell (its mask keeps the dots) and accepts it.
    void enterDate(int level, const QString& digits)
    {
        QWidget* editor = table(level)->cellEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClicks(editor, digits);
        key(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !table(level)->isBusy(); }));
    }
    void waitIdle()
    {
        ASSERT_TRUE(waitUntil([this] {
            return !m_app->loading() && !m_app->inMainOperation() && !table(0)->isBusy() && !table(1)->isBusy() && !table(2)->isBusy();
        }));
        // The dependent loads start a moment after a selection, once the keys rest; the selection
        // a save leaves is itself placed from the event loop.
        test::runQueuedWork();
        ASSERT_TRUE(waitUntil([this] { return !m_app->dependentLoadDue() && !m_app->loading(); }));
    }

    void partnerCellOfANewInvoice(QString& code);
    admin::ZuvTransferButton* shownTransferButton() const;
    // A new document row in OTP/6, the open and empty last order of the second kind.
    void newDocumentInAnEmptyOrder()
    {
        open();
        table(0)->setFocus();
        key(table(0), Qt::Key_Down);
        waitIdle();
        table(1)->setFocus();
        key(table(1), Qt::Key_End);
        waitIdle();
        table(2)->setFocus();
        key(table(2), Qt::Key_Insert);
        ASSERT_TRUE(waitUntil([this] { return table(2)->hasNewRow(); }));
    }
    // The window on the second kind, OTP, once the server holds these further orders of it.
    void openOtpWith(std::initializer_list<const char*> numbers)
    {
        const RobApi api(s_server->url());
        for (const char* number : numbers)
            api.saveNalog(ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), s_token, QStringLiteral("add"), QStringLiteral("OTP"),
                          QString::fromLatin1(number), QStringLiteral("01.08.2026"))
                .waitForFinished();
        open();
        table(0)->setFocus();
        key(table(0), Qt::Key_Down);
        waitIdle();
    }
    // Order KAL/3 of the demo firm: an officialized document, then two linked ones.
    void openOrderWithLinkedDocuments()
    {
        open();
        table(1)->setFocus();
        key(table(1), Qt::Key_Down);
        waitIdle();
        ASSERT_EQ(m_app->nalozi()[m_app->nalogIndex()].nalog, QStringLiteral("3"));
        ASSERT_EQ(m_app->dokumenti().size(), 3);
    }
    // The entry of a document's row menu, opened by a right click; `offered` gets every entry.
    ZuvTableMenuItem* documentMenuEntry(int row, const QString& label, QStringList& offered)
    {
        QTest::mouseClick(table(2)->viewport(), Qt::RightButton, {}, table(2)->cellRect(row, 1).center());
        if (!waitUntil([] { return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible(); }))
            return nullptr;
        ZuvTableMenuItem* entry = nullptr;
        for (ZuvTableMenuItem* item : ZuvTableMenu::active()->findChildren<ZuvTableMenuItem*>()) {
            offered.append(item->options().text);
            if (item->options().text == label)
                entry = item;
        }
        return entry;
    }
    // The entry clicked and its question answered "Da"; then `left` documents remain.
    void chooseAndConfirm(ZuvTableMenuItem* entry, qsizetype left)
    {
        QTest::mouseClick(entry, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
        dialogButton(m_window.get(), QStringLiteral("Da"))->click();
        ASSERT_TRUE(waitUntil([&] { return m_app->dokumenti().size() == left; })) << m_app->errorText().toStdString();
        waitIdle();
        EXPECT_TRUE(m_app->errorText().isEmpty()) << m_app->errorText().toStdString();
        EXPECT_EQ(m_app->nalozi()[m_app->nalogIndex()].docCount, left);
    }

    std::unique_ptr<test::TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    RobnoApp* m_app = nullptr;
    ZuvServices* m_services = nullptr;
};

TEST_F(RobnoAppTest, ListsFollowTheSelectionFromKindsToDocuments)
{
    open();
    EXPECT_EQ(column(0, 0), (QStringList{"KAL", "OTP", "PRI", "RNV", "TRE", "VPF"}));
    EXPECT_EQ(column(1, 0), (QStringList{"1", "3", "5"}));
    EXPECT_EQ(m_app->panel(1)->title(), QStringLiteral("Vrsta naloga: KAL, Kalkulacija"));
    EXPECT_TRUE(m_app->panel(2)->title().startsWith(u"Vrsta naloga KAL:Kalkulacija,   Nalog br. 1,   Datum: "));
    EXPECT_EQ(m_app->dokumenti().size(), 2);

    // Down in the kinds list: the orders and documents of the other kind follow.
    table(0)->setFocus();
    key(table(0), Qt::Key_Down);
    waitIdle();
    EXPECT_EQ(m_app->vrstaIndex(), 1);
    EXPECT_EQ(column(1, 0), (QStringList{"2", "4", "6"}));
    EXPECT_EQ(m_app->dokumenti().size(), 4);
    // The documents show the kind's name and the partner with its code.
    EXPECT_EQ(table(2)->cellText(0, 5), QStringLiteral("Faktura veleprodaje"));
    EXPECT_TRUE(table(2)->cellText(0, 7).startsWith(u"40, ")) << table(2)->cellText(0, 7).toStdString();

    // Right moves to the orders, Down selects the next order and its documents come.
    key(table(0), Qt::Key_Right);
    ASSERT_TRUE(table(1)->hasFocus());
    key(table(1), Qt::Key_Down);
    waitIdle();
    EXPECT_EQ(m_app->nalogIndex(), 1);
    EXPECT_EQ(m_app->dokumenti().size(), 3);
    const QString shot = test::saveScreenshot(m_window.get(), QStringLiteral("robno_app"));
    EXPECT_FALSE(shot.isEmpty());
}

TEST_F(RobnoAppTest, KindOrderAndDocumentAreCreatedInlineAndTheServerRefusesADuplicate)
{
    open();
    // A new order kind, typed into the kinds list.
    table(0)->setFocus();
    key(table(0), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(0)->hasNewRow(); }));
    enter(0, QStringLiteral("MP"));
    enter(0, QStringLiteral("Maloprodaja"));
    enter(0, QStringLiteral("10"));
    ASSERT_TRUE(waitUntil([this] { return !table(0)->hasNewRow() && !m_app->loading(); })) << table(0)->errorText().toStdString();
    waitIdle();
    // The demo firm's six kinds and the new one.
    ASSERT_EQ(m_app->vrste().size(), 7);
    EXPECT_EQ(m_app->vrste()[m_app->vrstaIndex()].vnal, QStringLiteral("MP"));
    EXPECT_EQ(m_app->vrste()[m_app->vrstaIndex()].vnalGlk, QStringLiteral("10"));

    // Its first order: number 1 is proposed, the date of the business year.
    table(1)->setFocus();
    key(table(1), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(1)->hasNewRow(); }));
    EXPECT_EQ(table(1)->workingRow()->value("NALOG").toString(), QStringLiteral("1"));
    enter(1, QString());
    enterDate(1, QStringLiteral("20032026"));
    ASSERT_TRUE(waitUntil([this] { return !table(1)->hasNewRow(); })) << table(1)->errorText().toStdString();
    waitIdle();
    ASSERT_EQ(m_app->nalozi().size(), 1);
    EXPECT_EQ(m_app->nalozi()[0].nalog, QStringLiteral("1"));

    // The same number again: the server's own refusal stays in the row.
    key(table(1), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(1)->hasNewRow(); }));
    enter(1, QStringLiteral("1"));
    enterDate(1, QStringLiteral("21032026"));
    ASSERT_TRUE(waitUntil([this] { return !table(1)->errorText().isEmpty(); }));
    EXPECT_EQ(table(1)->errorText(), QStringLiteral("Nalog MP/1 već postoji."));
    key(table(1)->cellEditor() ? static_cast<QWidget*>(table(1)->cellEditor()) : table(1), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !table(1)->hasNewRow(); }));

    // A retail receipt in it: the warehouse typed short, the number proposed by the server.
    waitIdle();
    table(2)->setFocus();
    key(table(2), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(2)->hasNewRow(); }));
    EXPECT_EQ(table(2)->workingRow()->value("DATUM").toString(), QStringLiteral("20.03.2026"));
    enter(2, QStringLiteral("2"));
    EXPECT_EQ(table(2)->workingRow()->value("SIFOJ").toString(), QStringLiteral("   2"));
    enter(2, QStringLiteral("mp"));
    EXPECT_EQ(table(2)->workingRow()->value("BROJ").toString(), QStringLiteral("3"));
    enter(2, QString()); // the proposed number
    // A retail receipt has no partner: its cell is passed.
    while (table(2)->hasNewRow() && table(2)->editColumn() >= 0 && table(2)->errorText().isEmpty())
        enter(2, QString());
    ASSERT_TRUE(waitUntil([this] { return !table(2)->hasNewRow(); })) << table(2)->errorText().toStdString();
    waitIdle();
    ASSERT_EQ(m_app->dokumenti().size(), 1);
    EXPECT_EQ(m_app->dokIndex(), 0);
    EXPECT_EQ(m_app->dokumenti()[0].vrsta, QStringLiteral("MP"));
    EXPECT_EQ(m_app->dokumenti()[0].broj, QStringLiteral("3"));
    // The order's counts followed without a reload of the orders.
    EXPECT_EQ(m_app->nalozi()[0].docCount, 1);

    // A second document with that number is refused by the list's own check of the server.
    key(table(2), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(2)->hasNewRow(); }));
    enter(2, QStringLiteral("2"));
    enter(2, QStringLiteral("MP"));
    enter(2, QStringLiteral("3"));
    ASSERT_TRUE(waitUntil([this] { return !table(2)->errorText().isEmpty(); }));
    EXPECT_EQ(table(2)->errorText(), QStringLiteral("Dokument sa tim brojem već postoji."));
}

TEST_F(RobnoAppTest, AnOrderIsEditedAndADocumentDeletedThenTheNeighbourIsSelected)
{
    open();
    table(0)->setFocus();
    key(table(0), Qt::Key_Down);
    waitIdle();
    // Order OTP/6 is empty; its date changes in place.
    table(1)->setFocus();
    key(table(1), Qt::Key_End);
    waitIdle();
    ASSERT_EQ(m_app->nalozi()[m_app->nalogIndex()].nalog, QStringLiteral("6"));
    key(table(1), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return table(1)->isRowEditing(); }));
    enterDate(1, QStringLiteral("19072026"));
    ASSERT_TRUE(waitUntil([this] { return !table(1)->isRowEditing(); })) << table(1)->errorText().toStdString();
    waitIdle();
    EXPECT_EQ(table(1)->cellText(m_app->nalogIndex(), 1), QStringLiteral("19.07.2026"));

    // In OTP/4 the last document goes; the officialized one before it stays.
    key(table(1), Qt::Key_Up);
    waitIdle();
    ASSERT_EQ(m_app->dokumenti().size(), 3);
    table(2)->setFocus();
    key(table(2), Qt::Key_Home);
    key(table(2), Qt::Key_Down);
    ASSERT_EQ(m_app->dokIndex(), 1);
    key(table(2), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([this] { return m_app->dokumenti().size() == 2; })) << table(2)->errorText().toStdString();
    waitIdle();
    EXPECT_EQ(m_app->dokIndex(), 1);
    EXPECT_EQ(m_app->dokumenti()[1].vrsta, QStringLiteral("MP"));
    EXPECT_EQ(m_app->nalozi()[m_app->nalogIndex()].docCount, 2);
    // The officialized receipt cannot be deleted: the list offers no deletion for it.
    key(table(2), Qt::Key_Delete);
    QTest::qWait(100); // a fixed time on purpose: no deletion may start within it
    EXPECT_EQ(m_app->dokumenti().size(), 2);
}

// A deleted order leaves the choice on the order next to it, as the documents do, never on the
// first order of the kind.
TEST_F(RobnoAppTest, ADeletedOrderLeavesTheChoiceOnTheOrderNextToIt)
{
    ASSERT_NO_FATAL_FAILURE(openOtpWith({"7", "8"}));
    ASSERT_EQ(m_app->vrste()[m_app->vrstaIndex()].vnal, QStringLiteral("OTP"));
    const auto numbers = [this] {
        QStringList n;
        for (const RobNalog& o : m_app->nalozi())
            n.append(o.nalog);
        return n;
    };
    const QStringList before = numbers();
    // The empty order 6, with 7 and 8 after it, and the last one, 8.
    for (const auto& [gone, next] : {std::pair{QStringLiteral("6"), QStringLiteral("7")}, {QStringLiteral("8"), QStringLiteral("7")}}) {
        table(1)->setFocus();
        key(table(1), Qt::Key_Home);
        waitIdle();
        while (m_app->nalozi()[m_app->nalogIndex()].nalog != gone && m_app->nalogIndex() + 1 < int(m_app->nalozi().size())) {
            key(table(1), Qt::Key_Down);
            waitIdle();
        }
        ASSERT_EQ(m_app->nalozi()[m_app->nalogIndex()].nalog, gone) << before.join(u' ').toStdString();
        const qsizetype count = m_app->nalozi().size();
        key(table(1), Qt::Key_Delete);
        ASSERT_TRUE(waitUntil([&] { return !m_app->loading() && m_app->nalozi().size() == count - 1; }))
            << gone.toStdString() << ": " << table(1)->errorText().toStdString() << m_app->errorText().toStdString();
        waitIdle();
        ASSERT_FALSE(numbers().contains(gone));
        EXPECT_EQ(m_app->nalozi()[m_app->nalogIndex()].nalog, next) << "after " << gone.toStdString() << ": " << numbers().join(u' ').toStdString();
        EXPECT_EQ(table(1)->selectedIndex(), m_app->nalogIndex());
    }
}

// A receipt saved in the documents list is the chosen row afterwards, not the row chosen before.
TEST_F(RobnoAppTest, ASavedReceiptIsTheChosenDocument)
{
    ASSERT_NO_FATAL_FAILURE(openOtpWith({}));
    table(1)->setFocus();
    key(table(1), Qt::Key_End);
    key(table(1), Qt::Key_Up);
    waitIdle();
    ASSERT_EQ(m_app->dokumenti().size(), 3);
    table(2)->setFocus();
    key(table(2), Qt::Key_End);
    waitIdle();
    const int old = m_app->dokIndex();
    key(table(2), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(2)->hasNewRow(); }));
    enter(2, QStringLiteral("2"));
    enter(2, QStringLiteral("mp"));
    const QString number = table(2)->workingRow()->value("BROJ").toString().trimmed();
    enter(2, QString()); // the proposed number
    while (table(2)->hasNewRow() && table(2)->editColumn() >= 0 && table(2)->errorText().isEmpty())
        enter(2, QString());
    ASSERT_TRUE(waitUntil([this] { return !table(2)->hasNewRow(); })) << table(2)->errorText().toStdString();
    waitIdle();
    ASSERT_EQ(m_app->dokumenti().size(), 4);
    const RobDokument& chosen = m_app->dokumenti()[m_app->dokIndex()];
    EXPECT_EQ(chosen.vrsta.trimmed(), QStringLiteral("MP"));
    EXPECT_EQ(chosen.broj.trimmed(), number);
    EXPECT_EQ(table(2)->selectedIndex(), m_app->dokIndex()) << "the old row was " << old;
    test::saveScreenshot(m_window.get(), QStringLiteral("goods_saved_receipt_chosen"));
}

// The window edits an order header over the revision it read: once another workstation has saved
// the header meanwhile, the edit is refused with the server's text and the other's date stays.
TEST_F(RobnoAppTest, AnOrderHeaderSavedElsewhereMeanwhileIsNotOverwritten)
{
    open();
    table(0)->setFocus();
    key(table(0), Qt::Key_Down);
    waitIdle();
    table(1)->setFocus();
    key(table(1), Qt::Key_End);
    waitIdle();
    ASSERT_EQ(m_app->nalozi()[m_app->nalogIndex()].nalog, QStringLiteral("6"));
    const RobApi api(s_server->url());
    const QString firm = ZuvServerProcess::demoFirmId(), year = QStringLiteral("2026");
    const QList<RobNalog> read = api.nalozi(firm, year, s_token, QStringLiteral("OTP")).result();
    const auto six = std::find_if(read.begin(), read.end(), [](const RobNalog& n) { return n.nalog == u"6"; });
    ASSERT_NE(six, read.end());
    EXPECT_EQ(six->revision, m_app->nalozi()[m_app->nalogIndex()].revision);
    api.saveNalog(firm, year, s_token, QStringLiteral("edit"), QStringLiteral("OTP"), QStringLiteral("6"), QStringLiteral("20.07.2026"),
                  six->revision)
        .waitForFinished();

    key(table(1), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return table(1)->isRowEditing(); }));
    enterDate(1, QStringLiteral("19072026"));
    ASSERT_TRUE(waitUntil([this] { return !table(1)->errorText().isEmpty(); }));
    EXPECT_EQ(table(1)->errorText(), QStringLiteral("Nalog je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
    const QList<RobNalog> after = api.nalozi(firm, year, s_token, QStringLiteral("OTP")).result();
    const auto kept = std::find_if(after.begin(), after.end(), [](const RobNalog& n) { return n.nalog == u"6"; });
    ASSERT_NE(kept, after.end());
    EXPECT_EQ(kept->datum.left(10), QStringLiteral("2026-07-20"));
    EXPECT_EQ(kept->revision, six->revision + 1);
}

TEST_F(RobnoAppTest, ALateReplyDoesNotOverwriteANewerSelection)
{
    open();
    // The orders of the next kind answer late, and with rows that must never show.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi"), 200,
                           R"({"ok":true,"rows":[{"vnal":"OTP","nalog":"999","datum":"2026-01-01"}]})", "application/json", 800, 1);
    table(0)->setFocus();
    key(table(0), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([this] { return m_app->loadingNalozi(); }));
    // The server holds that request for the late reply; the next one must not be the one it holds.
    ASSERT_TRUE(waitUntil([] { return test::faultTaken(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi")); }));
    key(table(0), Qt::Key_Up);
    waitIdle();
    EXPECT_EQ(column(1, 0), (QStringList{"1", "3", "5"}));
    QTest::qWait(900); // a fixed time on purpose: the late reply (800 ms) comes within it and must change nothing
    EXPECT_EQ(column(1, 0), (QStringList{"1", "3", "5"}));
    EXPECT_EQ(m_app->vrstaIndex(), 0);
    EXPECT_FALSE(m_app->loading());
}

TEST_F(RobnoAppTest, AWaitForTheServerCanBeCancelledAndItsLateReplyChangesNothing)
{
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi/vrste"), 200,
                           R"({"ok":true,"rows":[{"vnal":"XX","naziv":"Kasni"}]})", "application/json", 1500, 1);
    open(std::nullopt, false);
    ASSERT_TRUE(waitUntil([this] { return m_app->cancelButton()->isVisible(); }));
    // The request has reached the server, which holds it for the late reply.
    ASSERT_TRUE(waitUntil([] { return test::faultTaken(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi/vrste")); }));
    EXPECT_TRUE(m_app->loadingVrste());
    test::click(m_app->cancelButton());
    EXPECT_FALSE(m_app->loading());
    EXPECT_FALSE(m_app->cancelButton()->isVisible());
    EXPECT_EQ(m_app->errorText(), QStringLiteral("Učitavanje je prekinuto. Izaberite vrstu naloga ili nalog da biste učitali ponovo."));
    QTest::qWait(1700); // a fixed time on purpose: the late reply (1500 ms) comes within it and must change nothing
    EXPECT_TRUE(m_app->vrste().isEmpty());
}

TEST_F(RobnoAppTest, AStockTargetFromElsewhereOpensItsDocument)
{
    open();
    // A target of another firm is not this window's.
    AutoPostingStockNavigation::open(session(QStringLiteral("99999")), {{"vnal", "OTP"}, {"nalog", "4"}});
    QTest::qWait(400); // a fixed time on purpose: the window may not follow that target within it
    EXPECT_EQ(m_app->vrstaIndex(), 0);

    AutoPostingStockNavigation::open(session(), {{"vnal", "OTP"}, {"nalog", "4"}, {"vrsta", "TRE"}, {"sifoj", "   3"}, {"broj", "1"}});
    ASSERT_TRUE(waitUntil([this] { return m_app->vrstaIndex() == 1 && m_app->dokIndex() >= 0 && !m_app->inMainOperation(); }));
    EXPECT_EQ(m_app->nalozi()[m_app->nalogIndex()].nalog, QStringLiteral("4"));
    EXPECT_EQ(m_app->dokumenti()[m_app->dokIndex()].vrsta, QStringLiteral("TRE"));
    EXPECT_TRUE(m_app->errorText().isEmpty());

    // A document that is not there says so and leaves the lists as far as they came.
    AutoPostingStockNavigation::open(session(), {{"vnal", "KAL"}, {"nalog", "3"}, {"vrsta", "KAL"}, {"sifoj", "   1"}, {"broj", "404"}});
    ASSERT_TRUE(waitUntil([this] { return m_app->errorText() == u"Upisani robni dokument nije dostupan."; }));
    EXPECT_EQ(m_app->vrste()[m_app->vrstaIndex()].vnal, QStringLiteral("KAL"));
    EXPECT_EQ(m_app->nalozi()[m_app->nalogIndex()].nalog, QStringLiteral("3"));
}

TEST_F(RobnoAppTest, AStockTargetGivenAtOpeningIsFollowedAfterTheFirstLoad)
{
    open(QVariantMap{{"vnal", "OTP"}, {"nalog", "2"}, {"vrsta", "MP"}, {"sifoj", "   2"}, {"broj", "1"}}, false);
    ASSERT_TRUE(waitUntil([this] { return m_app->vrstaIndex() == 1 && m_app->dokIndex() == 3 && !m_app->inMainOperation(); }))
        << m_app->errorText().toStdString();
}

TEST_F(RobnoAppTest, AFailedWindowRestoreStillOpensTheWindow)
{
    give({.prepareWindow = [](RobnoApp*) { throw AppError(QStringLiteral("Podešavanja prozora nisu dostupna.")); }});
    open();
    EXPECT_EQ(m_app->vrste().size(), 6);
    EXPECT_TRUE(m_app->errorText().isEmpty());
}

TEST_F(RobnoAppTest, OfficializedRowsRefuseEditsAndTheMenusFollowTheSelection)
{
    open();
    // KAL/1 is officialized: nothing may be added to it.
    table(2)->setFocus();
    key(table(2), Qt::Key_Insert);
    QTest::qWait(50); // a fixed time on purpose: no new row may open within it
    EXPECT_FALSE(table(2)->hasNewRow());
    const auto items = m_app->panel(2)->menuItems();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0].first, QStringLiteral("Prikaz-štampa dokumenta (Alt+I)"));
    bool postingListed = false;
    for (const auto& [text, enabled] : items) {
        if (text == u"Kontiranje dokumenta Da/Ne") {
            postingListed = true;
            EXPECT_FALSE(enabled);
        }
    }
    EXPECT_TRUE(postingListed);
    EXPECT_EQ(m_app->panel(0)->menuItems().size(), 1); // the supervisor's privileges
    EXPECT_EQ(m_app->panel(1)->menuItems()[2].first, QStringLiteral("Formiranje izveštaja — Printer (Alt+I)"));
}

TEST_F(RobnoAppTest, DocumentIsOfficializedAndBackWithItsKeys)
{
    open();
    table(0)->setFocus();
    key(table(0), Qt::Key_Down);
    waitIdle();
    table(2)->setFocus();
    key(table(2), Qt::Key_Down); // FAK 2, not officialized
    ASSERT_EQ(m_app->dokIndex(), 1);
    ASSERT_TRUE(m_app->dokumenti()[1].status.isEmpty());
    key(table(2), Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([this] { return !m_app->busy() && !m_app->loading() && m_app->dokumenti()[1].status == u"*"; }))
        << m_app->errorText().toStdString();
    EXPECT_EQ(m_app->dokIndex(), 1);
    key(table(2), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([this] { return !m_app->busy() && !m_app->loading() && m_app->dokumenti()[1].status.isEmpty(); }))
        << m_app->errorText().toStdString();
}

TEST_F(RobnoAppTest, TheModuleSelectorOpensTheGoodsWindow)
{
    const auto builder = ZuvModuleRegistry::page(QStringLiteral("R"));
    ASSERT_TRUE(builder);
    std::unique_ptr<QWidget> page(builder(session(), false));
    EXPECT_NE(qobject_cast<RobnoApp*>(page.get()), nullptr);
}

} // namespace

namespace {

QAbstractButton* dialogButton(QWidget* navigator, const QString& text)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(navigator);
    if (!surface)
        return nullptr;
    for (QAbstractButton* b : surface->findChildren<QAbstractButton*>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

TEST_F(RobnoAppTest, EscapeAsksOnceAndDaLeavesTheWindow)
{
    open();
    QPointer<RobnoApp> app(m_app);
    table(0)->setFocus();
    key(table(0), Qt::Key_Escape);
    key(table(0), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
    QList<ZuvDialogSurface*> surfaces = m_window->findChildren<ZuvDialogSurface*>();
    int open = 0;
    for (ZuvDialogSurface* s : surfaces)
        open += !s->isFinished();
    EXPECT_EQ(open, 1);
    // "Odustani" keeps the window.
    dialogButton(m_window.get(), QStringLiteral("Odustani"))->click();
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Odustani")) == nullptr; }));
    EXPECT_TRUE(app && app->isVisible());
    // The answer reaches the window after the dialog has gone; until then Escape asks nothing.
    ASSERT_TRUE(waitUntil([app] { return app && !app->leaving(); }));
    key(table(0), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Da"))->click();
    ASSERT_TRUE(waitUntil([app] { return !app || !app->isVisible(); }));
    m_app = nullptr;
}

// The back button pressed with Ctrl held remembers the size once the leaving is confirmed: a
// page of the main window under "_RobnoAppState", a window inside a resizable container in it.
TEST_F(RobnoAppTest, CtrlOnTheBackButtonRemembersTheSizeWhereTheWindowLives)
{
    const auto heldCtrl = qScopeGuard([] { ZuvKeyboardState::setModifiers(Qt::NoModifier); });
    // Sizes are remembered per device.
    AppSession onDevice = session();
    onDevice.deviceId = QStringLiteral("robno-test-device");
    const ZuvDesktopSession desktop = zuvDesktopSession(onDevice);
    ASSERT_FALSE(TableWindowPreferences::loadSize(desktop, QStringLiteral("_RobnoAppState"), {}, {}, QStringLiteral("window")));
    const auto leaveWithCtrl = [this](RobnoApp* app) {
        QPointer<RobnoApp> alive(app);
        ZuvKeyboardState::setModifiers(Qt::ControlModifier);
        app->backButton()->click();
        ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Da")) != nullptr; }));
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        dialogButton(m_window.get(), QStringLiteral("Da"))->click();
        ASSERT_TRUE(waitUntil([alive] { return !alive || !alive->isVisible(); }));
    };

    // Inside a container that remembers itself, the container does so and nothing else is stored.
    auto* container = new QWidget(m_window.get());
    auto* scope = new ZuvDialogScope(container);
    int remembered = 0;
    scope->rememberGeometry = [&remembered] { ++remembered; };
    auto* column = new QVBoxLayout(container);
    m_window->layout()->addWidget(container);
    auto* held = new RobnoApp(onDevice, std::nullopt);
    column->addWidget(held);
    container->show();
    ASSERT_TRUE(waitUntil([held] { return !held->loading() && held->backButton()->isVisible(); })) << held->errorText().toStdString();
    ASSERT_NO_FATAL_FAILURE(leaveWithCtrl(held));
    EXPECT_EQ(remembered, 1);
    EXPECT_FALSE(TableWindowPreferences::loadSize(desktop, QStringLiteral("_RobnoAppState"), {}, {}, QStringLiteral("window")));
    delete container;

    // A page of the main window stores the main window's size under its key.
    auto* page = new RobnoApp(onDevice, std::nullopt);
    m_window->layout()->addWidget(page);
    page->show();
    ASSERT_TRUE(waitUntil([page] { return !page->loading() && page->backButton()->isVisible(); })) << page->errorText().toStdString();
    ASSERT_NO_FATAL_FAILURE(leaveWithCtrl(page));
    const std::optional<QSizeF> stored = TableWindowPreferences::loadSize(desktop, QStringLiteral("_RobnoAppState"), {}, {}, QStringLiteral("window"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toSize(), m_window->size());
}

// The module menu waits while an operation runs on a document; the data-transfer button also
// while anything else is under way (here the items of a document are open).
TEST_F(RobnoAppTest, TheModuleMenuWaitsForAnOperationAndTheTransferForAnyAction)
{
    test::ZuvReplyGate gate(s_server->port());
    AppSession held = session();
    held.workServerUrl = gate.url();
    m_app = new RobnoApp(held, std::nullopt);
    m_window->layout()->addWidget(m_app);
    m_app->show();
    ASSERT_TRUE(waitUntil([this] { return !m_app->loading() && m_app->dokIndex() >= 0; })) << m_app->errorText().toStdString();
    auto* menu = m_app->findChild<ZuvModuleMenu*>();
    admin::ZuvTransferButton* transfer = m_app->transferButton();
    ASSERT_TRUE(menu && transfer);
    ASSERT_TRUE(waitUntil([&] { return menu->isEnabled() && transfer->isVisible() && transfer->isEnabled(); }));
    // A document not yet officialized, chosen by the keyboard in the order kind OTP.
    table(0)->setFocus();
    key(table(0), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([this] { return !m_app->dependentLoadDue() && !m_app->loading() && m_app->dokIndex() >= 0; }));
    table(2)->setFocus();
    for (int i = 0; i < m_app->dokumenti().size() && !m_app->dokumenti().at(m_app->dokIndex()).status.trimmed().isEmpty(); ++i)
        key(table(2), Qt::Key_Down);
    ASSERT_TRUE(m_app->dokumenti().at(m_app->dokIndex()).status.trimmed().isEmpty()) << [this] {
        std::string all;
        for (const RobDokument& d : m_app->dokumenti())
            all += d.vrsta.toStdString() + "/" + d.broj.toStdString() + "[" + d.status.toStdString() + "] ";
        return all + " order " + m_app->nalozi().at(m_app->nalogIndex()).nalog.toStdString() + " " + m_app->vrste().at(m_app->vrstaIndex()).vnal.toStdString();
    }();

    // Officializing the selected document: both wait for the server's answer.
    gate.hold();
    table(2)->setFocus();
    key(table(2), Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(gate.waitForKeptAnswer());
    ASSERT_TRUE(m_app->busy());
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_FALSE(transfer->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_app_busy_tools"));
    gate.release();
    ASSERT_TRUE(waitUntil([this] { return !m_app->busy() && !m_app->inMainOperation() && !m_app->loading(); })) << m_app->errorText().toStdString();
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_TRUE(transfer->isEnabled());

    // The items of a document open: the menu stays usable, the transfer waits until they close.
    table(2)->setFocus();
    key(table(2), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([this] { return m_window->findChild<RobnoDocumentPage*>() != nullptr && m_app->inMainOperation(); }));
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_FALSE(transfer->isEnabled());
    ZuvDialogSurface::topmost(m_window.get())->finish(true);
    ASSERT_TRUE(waitUntil([this] { return !m_app->inMainOperation() && m_window->findChild<RobnoDocumentPage*>() == nullptr; }));
    EXPECT_TRUE(transfer->isEnabled());
}

// The desktop closing the window from outside: an open row is saved first; a row the server
// refuses keeps the window open with the row in edit.
TEST_F(RobnoAppTest, ClosedFromTheDesktopTheOpenRowIsSavedFirst)
{
    ASSERT_NO_FATAL_FAILURE(openInInnerWindow());
    ASSERT_EQ(m_app->nalozi().size(), 3);
    auto* guard = dynamic_cast<ZuvPageGuard*>(m_app);
    ASSERT_NE(guard, nullptr);
    std::optional<bool> answer;
    const auto asking = [guard, &answer]() -> QCoro::Task<void> { answer = co_await guard->mayClose(); };
    const auto ask = [&] {
        answer.reset();
        QCoro::Task<void> asked = asking();
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(true);
    };

    // A new order under a number the kind already has: refused, the window stays.
    table(1)->setFocus();
    key(table(1), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(1)->hasNewRow(); }));
    enter(1, QStringLiteral("1"));
    EXPECT_FALSE(ask());
    EXPECT_TRUE(m_app->isVisible());
    EXPECT_TRUE(table(1)->hasNewRow());
    EXPECT_FALSE(table(1)->errorText().isEmpty());
    key(table(1)->cellEditor() ? static_cast<QWidget*>(table(1)->cellEditor()) : table(1), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !table(1)->hasNewRow() && !m_app->inMainOperation(); }));

    // A new order under the proposed number: saved, then the window may go.
    key(table(1), Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([this] { return table(1)->hasNewRow(); }));
    EXPECT_TRUE(ask());
    EXPECT_FALSE(table(1)->hasNewRow());
    EXPECT_EQ(m_app->nalozi().size(), 4);
}

} // namespace

namespace {

TEST(RobnoSupervisor, OneZeroCountsAsTheSupervisorOnlyOncePadded)
{
    const struct
    {
        const char* id;
        bool supervisor;
    } cases[] = {{"00", true}, {"0", true}, {" 0 ", true}, {"000", false}, {"01", false}, {"", false}, {"  ", false}};
    for (const auto& c : cases) {
        AppSession s;
        s.operId = QString::fromLatin1(c.id);
        EXPECT_EQ(RobnoApp::isSupervisor(s), c.supervisor) << '"' << c.id << '"';
    }
}

TEST_F(RobnoAppTest, CtrlUOpensTheJournalTypePrivilegesForTheSupervisor)
{
    open();
    table(1)->setFocus();
    key(table(1), Qt::Key_U, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([this] { return ZuvDialogSurface::topmost(m_window.get()) != nullptr; }));
    EXPECT_TRUE(m_app->inMainOperation());
    // While it is open the lists take no keys.
    key(table(0), Qt::Key_Down);
    EXPECT_EQ(m_app->vrstaIndex(), 0);
}

TEST_F(RobnoAppTest, ANarrowScreenShowsOnlyItsMessage)
{
    open();
    m_window->layout()->setContentsMargins(0, 0, 0, 0);
    m_window->resize(799, 600);
    ASSERT_TRUE(waitUntil([this] { return m_app->width() == 799; }));
    EXPECT_FALSE(m_app->panel(0)->isVisible());
    m_window->resize(800, 600);
    ASSERT_TRUE(waitUntil([this] { return m_app->width() == 800; }));
    EXPECT_TRUE(m_app->panel(0)->isVisible());
    ASSERT_TRUE(waitUntil([this] { return m_app->panel(2)->isVisible() && m_app->panel(2)->width() > 0; }));
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_app_800"));
}

TEST_F(RobnoAppTest, ANarrowPageKeepsItsTitleBarAndTheWayBack)
{
    open();
    m_window->layout()->setContentsMargins(0, 0, 0, 0);
    m_window->resize(640, 600);
    ASSERT_TRUE(waitUntil([this] { return m_app->width() == 640 && m_app->narrowBackButton()->isVisible(); }));
    EXPECT_FALSE(m_app->panel(0)->isVisible());
    EXPECT_EQ(m_app->narrowBackButton()->toolTip(), QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    EXPECT_EQ(m_app->narrowBackButton()->icon().pixmap(QSize(24, 24)).toImage(), zuvIcon(ZuvIcon::Back).pixmap(QSize(24, 24)).toImage());
    QLabel* caption = nullptr;
    for (QLabel* label : m_app->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == u"Robno")
            caption = label;
    ASSERT_TRUE(caption);
    EXPECT_GE(caption->width(), caption->sizeHint().width());
    // Both lines of the message stand whole on the narrow page.
    for (const char* line : {"Robno je namenjeno Windows računarima i tabletima.", "Za rad je potrebna širina ekrana od najmanje 800 px."}) {
        QLabel* shown = nullptr;
        for (QLabel* label : m_app->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QString::fromUtf8(line))
                shown = label;
        ASSERT_TRUE(shown) << line;
        EXPECT_GE(shown->width(), shown->sizeHint().width()) << line;
    }
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_app_narrow_640"));
    // The way back asks, as the wide page's back button does.
    m_app->narrowBackButton()->click();
    ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Odustani")) != nullptr; }));
    dialogButton(m_window.get(), QStringLiteral("Odustani"))->click();
    ASSERT_TRUE(waitUntil([this] { return !m_app->leaving(); }));
}

// The window's own data-transfer button, while the tool row shows it.
admin::ZuvTransferButton* RobnoAppTest::shownTransferButton() const
{
    admin::ZuvTransferButton* button = m_app->transferButton();
    return button && button->isVisible() ? button : nullptr;
}

TEST_F(RobnoAppTest, TheTestReportsButtonShowsAPdfIconInThePageTitleBar)
{
    open();
    QPushButton* pilot = m_app->pilotButton();
    ASSERT_TRUE(waitUntil([&] { return pilot->isVisible() && pilot->isEnabled(); }));
    EXPECT_EQ(pilot->toolTip(), QStringLiteral("Probni CMD izveštaji"));
    EXPECT_EQ(pilot->icon().pixmap(QSize(24, 24)).toImage(), zuvIcon(ZuvIcon::Pdf).pixmap(QSize(24, 24)).toImage());
    // It stands in the title bar, on the back button's line at its far end, above the tool row.
    const QRect back(m_app->backButton()->mapTo(m_app, QPoint(0, 0)), m_app->backButton()->size());
    const QRect shown(pilot->mapTo(m_app, QPoint(0, 0)), pilot->size());
    EXPECT_LT(qAbs(shown.center().y() - back.center().y()), 4);
    EXPECT_GT(shown.left(), m_app->width() / 2);
    // The tool row, with the module's menu strip, stands below it.
    auto* strip = m_app->findChild<ZuvModuleMenu*>();
    ASSERT_TRUE(strip);
    EXPECT_LT(shown.bottom(), strip->mapTo(m_app, QPoint(0, 0)).y());
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_app_title_bar"));
}

// Before its first load the window is loading its order kinds only, selects nothing, and keeps a
// focus for each of its three lists.
TEST_F(RobnoAppTest, AFreshWindowLoadsItsOrderKindsWithNothingSelected)
{
    m_app = new RobnoApp(session());
    EXPECT_TRUE(m_app->loadingVrste());
    EXPECT_FALSE(m_app->loadingNalozi());
    EXPECT_FALSE(m_app->loadingDokumenti());
    EXPECT_EQ(m_app->vrstaIndex(), -1);
    EXPECT_EQ(m_app->nalogIndex(), -1);
    EXPECT_EQ(m_app->dokIndex(), -1);
    EXPECT_TRUE(m_app->vrste().isEmpty() && m_app->nalozi().isEmpty() && m_app->dokumenti().isEmpty());
    EXPECT_TRUE(m_app->errorText().isEmpty());
    QStringList labels;
    for (const ZuvFocusNode* node : m_app->findChildren<ZuvFocusNode*>(Qt::FindDirectChildrenOnly))
        labels.append(node->label());
    EXPECT_EQ(labels, (QStringList{"robno-vnal", "robno-nalog", "robno-dokument"}));
    delete m_app;
    m_app = nullptr;
}

TEST_F(RobnoAppTest, InAnInnerWindowTheTestReportsButtonEndsTheToolRow)
{
    ASSERT_NO_FATAL_FAILURE(openInInnerWindow());
    QPushButton* pilot = m_app->pilotButton();
    ASSERT_TRUE(waitUntil([&] { return pilot->isVisible(); }));
    EXPECT_FALSE(m_app->backButton()->isVisible());
    EXPECT_EQ(pilot->icon().pixmap(QSize(24, 24)).toImage(), zuvIcon(ZuvIcon::Pdf).pixmap(QSize(24, 24)).toImage());
    admin::ZuvTransferButton* transfer = shownTransferButton();
    ASSERT_TRUE(transfer);
    const QRect shown(pilot->mapTo(m_app, QPoint(0, 0)), pilot->size());
    const QRect after(transfer->mapTo(m_app, QPoint(0, 0)), transfer->size());
    EXPECT_LT(qAbs(shown.center().y() - after.center().y()), 4);
    EXPECT_GE(shown.left(), after.right());
    // Nothing else on that line stands after it.
    for (QAbstractButton* other : m_app->findChildren<QAbstractButton*>()) {
        if (other == pilot || !other->isVisible())
            continue;
        const QRect at(other->mapTo(m_app, QPoint(0, 0)), other->size());
        if (qAbs(at.center().y() - shown.center().y()) < 4)
            EXPECT_GE(shown.left(), at.right()) << other->toolTip().toStdString();
    }
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_app_inner_window"));
}

} // namespace

namespace {

TEST_F(RobnoAppTest, TheReportsMenuIsAskedForTheSelectedOrderOrDocument)
{
    QList<RobReportRequest> asked;
    give({.reports = [&asked](QWidget*, AppSession, RobReportRequest r) -> QCoro::Task<void> {
        asked.append(r);
        co_return;
    }});
    open();
    table(1)->setFocus();
    key(table(1), Qt::Key_I, Qt::AltModifier);
    table(2)->setFocus();
    key(table(2), Qt::Key_I, Qt::AltModifier);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].kind, QStringLiteral("order"));
    EXPECT_EQ(asked[0].vnal + u'/' + asked[0].nalog, QStringLiteral("KAL/1"));
    EXPECT_EQ(asked[1].kind, QStringLiteral("document"));
    ASSERT_TRUE(asked[1].document.has_value());
    EXPECT_EQ(asked[1].document->vrsta, QStringLiteral("KAL"));
}

TEST_F(RobnoAppTest, TheReportsOfAnOrderOpenTheReportsMenu)
{
    // The program's own opener: the reports menu of the goods module over the window. (This test
    // device has no local program folder, so the menu ends its wait with that message.)
    give({.reports = robnoReportsOpener()});
    open();
    ZuvReportsMenuDialog* menu = openOrderReports();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->request().title, QStringLiteral("Izveštaji naloga KAL/1"));
    EXPECT_EQ(menu->request().menuPath, QStringLiteral("/rob/reports/order-menu"));
    EXPECT_EQ(menu->request().jobsPath, QStringLiteral("/rob/reports/order-jobs"));
    EXPECT_EQ(menu->request().query.value(QStringLiteral("report_kind")), QStringLiteral("rob_order"));
    EXPECT_EQ(menu->request().query.value(QStringLiteral("vnal")) + u'/' + menu->request().query.value(QStringLiteral("nalog")),
              QStringLiteral("KAL/1"));
    EXPECT_TRUE(!menu->rows().isEmpty() || !menu->errorText().isEmpty()) << "the wait ends with the menu or a message";
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(menu);
    key(target, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return m_window->findChild<ZuvReportsMenuDialog*>() == nullptr; }));
}

// The order's reports menu over the demo firm's own programs: five quick presses of Down, one
// after the other with nothing drawn between them, each move to the next usable row; past the
// last one the selection goes round to the first, so with four rows five presses end one row on.
TEST_F(RobnoAppTest, QuickDownPressesInTheOrdersReportsMenuEachMoveOneRow)
{
    give({.reports = robnoReportsOpener()});
    const QString programs = test::demoPrograms(*s_server);
    auto host = std::make_shared<ZuvReportHost>(
        [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
            return zuvReportHttp(method, address, headers, body, 60000);
        },
        [programs] { return programs; });
    m_services->provide(zuvReportChannelServices(zuvLocalReportChannel(host)));
    open();
    ZuvReportsMenuDialog* menu = openOrderReports();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitUntil([&] { return menu->isAncestorOf(QApplication::focusWidget()) && menu->compactList()->isVisible(); }))
        << menu->errorText().toStdString();
    QStringList usable;
    for (const QVariant& row : menu->rows())
        if (row.toMap().value(QStringLiteral("enabled")).toBool() && !row.toMap().value(QStringLiteral("separator")).toBool())
            usable.append(row.toMap().value(QStringLiteral("label")).toString());
    ASSERT_EQ(usable, (QStringList{QStringLiteral("Porudžbina robe"), QStringLiteral("Kartica partnera"),
                                   QStringLiteral("Sva pitanja izveštaja"), QStringLiteral("Magacinski izveštaji")}));
    const auto shown = [&] { return menu->rows().value(menu->compactList()->selectedIndex()).toMap().value(QStringLiteral("label")).toString(); };
    ASSERT_EQ(shown(), usable[0]);
    QStringList reached;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        reached.append(shown());
    }
    EXPECT_EQ(reached, (QStringList{usable[1], usable[2], usable[3], usable[0], usable[1]}));
    test::runQueuedWork();
    test::saveScreenshot(m_window.get(), QStringLiteral("robno_order_reports_menu_after_five_downs"));
    // And back up over the top to the last row.
    key(QApplication::focusWidget(), Qt::Key_Up);
    key(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(shown(), usable[3]);
    key(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return m_window->findChild<ZuvReportsMenuDialog*>() == nullptr; }));
}

// An order holding documents posted from fiscal sales asks which reports: "Zatvori" runs none,
// "Ostali izveštaji naloga" the order's menu, "Rekapitulacija RI-ZUZ" the fiscal sales recap.
TEST_F(RobnoAppTest, AnOrderWithFiscalSalesAsksWhichReports)
{
    sql::Database(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"))
        .execute(QStringLiteral("UPDATE rob_dokumenti SET fiscal_sales_id = 'fs-1' WHERE vnal = 'KAL' AND nalog = '1'"));
    QStringList asked;
    give({.reports = [&asked](QWidget*, AppSession, RobReportRequest r) -> QCoro::Task<void> {
              asked.append(QStringLiteral("menu ") + r.vnal + u'/' + r.nalog);
              co_return;
          },
          .fiscalSalesRecap = [&asked](QWidget*, AppSession, QString vnal, QString nalog) -> QCoro::Task<void> {
              asked.append(QStringLiteral("recap ") + vnal + u'/' + nalog);
              co_return;
          }});
    open();
    const struct
    {
        const char* button;
        QStringList expected;
    } cases[] = {
        {"Zatvori", {}},
        {"Ostali izveštaji naloga", {QStringLiteral("menu KAL/1")}},
        {"Rekapitulacija RI-ZUZ", {QStringLiteral("recap KAL/1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        asked.clear();
        table(1)->setFocus();
        key(table(1), Qt::Key_I, Qt::AltModifier);
        ASSERT_TRUE(waitUntil([this] { return dialogButton(m_window.get(), QStringLiteral("Rekapitulacija RI-ZUZ")) != nullptr; }));
        auto* choice = m_window->findChild<ZuvConfirmDialog*>(QStringLiteral("robOrderReportsChoice"));
        ASSERT_NE(choice, nullptr);
        const QStringList texts = [&] {
            QStringList t;
            for (QLabel* label : choice->findChildren<QLabel*>())
                t.append(label->text());
            return t;
        }();
        EXPECT_TRUE(texts.contains(QStringLiteral("Izveštaji naloga KAL/1"))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Nalog sadrži fiskalnu prodaju sa sačuvanom specifikacijom.")));
        ASSERT_NE(dialogButton(m_window.get(), QStringLiteral("Ostali izveštaji naloga")), nullptr);
        // A second Alt+I while the question is open opens nothing more.
        key(table(1), Qt::Key_I, Qt::AltModifier);
        EXPECT_EQ(m_window->findChildren<ZuvConfirmDialog*>(QStringLiteral("robOrderReportsChoice")).size(), 1);
        dialogButton(m_window.get(), QString::fromUtf8(c.button))->click();
        ASSERT_TRUE(waitUntil([this] { return m_window->findChild<ZuvConfirmDialog*>(QStringLiteral("robOrderReportsChoice")) == nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return asked == c.expected; })) << asked.join(u'|').toStdString();
        ASSERT_TRUE(waitUntil([this] { return table(1)->hasFocus(); }));
    }
}

// The warehouse cell of a document draws its status in a box of its own: the code of an
// officialized document stands under that of an open one.
TEST_F(RobnoAppTest, WarehouseCodesStandOneUnderTheOtherWhateverTheStatus)
{
    open();
    ZuvTable* kinds = table(0);
    kinds->setFocus();
    key(kinds, Qt::Key_Down); // OTP/2: an officialized document over open ones of the same warehouse
    ASSERT_TRUE(waitUntil([this] { return !m_app->dependentLoadDue() && !m_app->loading() && m_app->dokumenti().size() == 4; }));
    ZuvTable* documents = table(2);
    ASSERT_FALSE(m_app->dokumenti()[0].status.trimmed().isEmpty());
    ASSERT_TRUE(m_app->dokumenti()[1].status.trimmed().isEmpty());
    ASSERT_EQ(m_app->dokumenti()[0].sifoj, m_app->dokumenti()[1].sifoj);
    const int column = 4;
    ASSERT_EQ(documents->config().columns[column].key, QStringLiteral("SIFOJ"));
    test::settle();
    const QImage painted = documents->viewport()->grab().toImage();
    // The right end of the dark text within a cell (its grid lines left out).
    const auto inkEnd = [&](int row) {
        const QRect cell = documents->cellRect(row, column).adjusted(2, 2, -3, -2);
        int end = -1;
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                if (qGray(painted.pixel(x, y)) < 110)
                    end = x;
        return end;
    };
    const int officialized = inkEnd(0);
    const int open = inkEnd(1);
    ASSERT_GT(open, 0);
    EXPECT_LE(qAbs(officialized - open), 1) << officialized << " / " << open;
    test::saveScreenshot(documents, QStringLiteral("robno_documents_status_box"));
}

// A document made from fiscal sales shows "JSON" in its "SEF" cell; a click there opens that
// fiscal-sales document, and a failure to read it is told at the window's foot.
TEST_F(RobnoAppTest, TheSefCellOpensTheDocumentsFiscalSales)
{
    sql::Database(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"))
        .execute(QStringLiteral("UPDATE rob_dokumenti SET fiscal_sales_id = 'fs-1' WHERE vnal = 'KAL' AND nalog = '1'"));
    QStringList opened;
    bool fails = false;
    give({.fiscalSalesDocument = [&opened, &fails](QWidget*, AppSession, QString id) -> QCoro::Task<void> {
        opened.append(id);
        if (fails)
            throw AppError(QStringLiteral("Dokument fiskalne prodaje ne postoji."));
        co_return;
    }});
    open();
    ASSERT_TRUE(waitUntil([this] { return !m_app->loading() && !m_app->dokumenti().isEmpty(); }));
    ZuvTable* documents = table(2);
    ASSERT_EQ(documents->config().columns[3].title, QStringLiteral("SEF"));
    ASSERT_EQ(documents->cellText(0, 3), QStringLiteral("JSON"));
    QTest::mouseClick(documents->viewport(), Qt::LeftButton, {}, documents->cellRect(0, 3).center());
    ASSERT_TRUE(waitUntil([&] { return opened == QStringList{QStringLiteral("fs-1")}; })) << opened.join(u'|').toStdString();
    EXPECT_TRUE(m_app->notice().isEmpty());
    fails = true;
    QTest::mouseClick(documents->viewport(), Qt::LeftButton, {}, documents->cellRect(0, 3).center());
    ASSERT_TRUE(waitUntil([&] { return m_app->notice() == QStringLiteral("Dokument fiskalne prodaje ne postoji."); })) << m_app->notice().toStdString();
    EXPECT_EQ(opened.size(), 2);
}

// A window not given a service says so when its entry is pressed, naming the entry, and the
// lists stay as they were.
TEST_F(RobnoAppTest, AnEntryWhoseServiceTheWindowWasNotGivenSaysSo)
{
    open();
    // An order not yet officialized, which both entries serve.
    table(1)->setFocus();
    key(table(1), Qt::Key_Down);
    waitIdle();
    ASSERT_TRUE(m_app->nalozi()[m_app->nalogIndex()].status.trimmed().isEmpty());
    const int orders = m_app->nalozi().size();
    const struct
    {
        const char* entry;
        const char* service;
    } cases[] = {
        {"Kontiranje naloga u GLK", "Kontiranje naloga u GLK"},
        {"Formiranje izveštaja", "Formiranje izveštaja"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(waitUntil([this] { return !m_app->loading() && !m_app->inMainOperation() && !m_app->busy(); }));
        m_app->panel(1)->chooseEntry(QString::fromUtf8(c.entry));
        ASSERT_TRUE(waitUntil([&] { return m_app->errorText().contains(QString::fromUtf8(c.service)); })) << m_app->errorText().toStdString();
        EXPECT_TRUE(m_app->errorText().startsWith(QStringLiteral("Ova radnja nije dostupna"))) << m_app->errorText().toStdString();
        EXPECT_EQ(m_app->nalozi().size(), orders);
    }
}

TEST_F(RobnoAppTest, F2OnTheWarehouseOfANewDocumentOffersTheWarehouses)
{
    ASSERT_NO_FATAL_FAILURE(newDocumentInAnEmptyOrder());
    key(table(2)->cellEditor(), Qt::Key_F2);
    // The list takes Enter once its focus is placed, after its first frame.
    ASSERT_TRUE(waitUntil([this] {
        ZuvDialogSurface* list = ZuvDialogSurface::topmost(m_window.get());
        return list && list->isAncestorOf(QApplication::focusWidget());
    }));
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !zuvFieldText(table(2)->workingRow()->value("SIFOJ")).trimmed().isEmpty(); }));
    EXPECT_EQ(table(2)->workingRow()->value("SIFOJ").toString(), QStringLiteral("   1"));
    EXPECT_EQ(table(2)->workingRow()->value("_display_SIFOJ").toString(), QStringLiteral("1 — Centralni magacin"));
}

// F2 on the partner of a document asks the server as the user types: a partner made after the
// first rows of the list is found by its name.
// A partner made after the first rows of the list (its code into `code`), and a new invoice
// whose partner cell is being edited.
void RobnoAppTest::partnerCellOfANewInvoice(QString& code)
{
    const test::ServerAnswer made =
        test::firmPost(s_server->url(), QStringLiteral("/sifarnici/save"),
                       {{"entity", "partneri"}, {"row", QJsonObject{{"naziv", "Kupac Tristojedan"}}}, {"key", QJsonObject()}}, s_token);
    ASSERT_EQ(made.status, 200) << made.detail().toStdString();
    code = made.body["row"].toObject()["sifra"].toString();
    ASSERT_GT(code.trimmed().toInt(), 200) << code.toStdString();
    ASSERT_NO_FATAL_FAILURE(newDocumentInAnEmptyOrder());
    enter(2, QStringLiteral("1"));
    enter(2, QStringLiteral("FAK"));
    const auto editing = [this] {
        const int c = table(2)->editColumn();
        return c >= 0 && c < table(2)->config().columns.size() ? table(2)->config().columns[c].key : QString();
    };
    for (int i = 0; i < 4 && editing() != u"SIFPP"; ++i)
        enter(2, QString());
    ASSERT_EQ(editing(), QStringLiteral("SIFPP")) << table(2)->errorText().toStdString();
}

TEST_F(RobnoAppTest, F2OnThePartnerFindsANewPartnerBeyondTheFirstRowsAsTheUserTypes)
{
    QString code;
    ASSERT_NO_FATAL_FAILURE(partnerCellOfANewInvoice(code));
    key(table(2)->cellEditor(), Qt::Key_F2);
    ZuvParameterLookup* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = m_window->findChild<ZuvParameterLookup*>();
        return picker && !picker->loading() && picker->grid()->hasFocus();
    }));
    // The first page of the list ends before the new partner and says so.
    EXPECT_EQ(picker->model().rowCount(), RobMainInlineTable::kPickerRows);
    EXPECT_EQ(picker->moreText(), QStringLiteral("Prvih 100 stavki — suzite pretragu za ostale."));
    picker->searchField()->setFocus();
    QTest::keyClicks(picker->searchField(), QStringLiteral("Tristo"));
    ASSERT_TRUE(waitUntil([&] { return !picker->loading() && picker->model().rowCount() == 1; })) << picker->model().rowCount();
    EXPECT_EQ(picker->model().rows().first().code.trimmed(), code.trimmed());
    EXPECT_TRUE(picker->searchField()->hasFocus()) << "typing keeps the keyboard in the search";
    EXPECT_EQ(picker->moreText(), QString());
    key(picker->searchField(), Qt::Key_Down);
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return zuvFieldText(table(2)->workingRow()->value("SIFPP")).trimmed() == code.trimmed(); }))
        << zuvFieldText(table(2)->workingRow()->value("SIFPP")).toStdString();
}

// A name typed in the partner cell before F2 is what the picker looks for, and Tab from its rows
// reaches its search field, where more typing narrows the rows again.
TEST_F(RobnoAppTest, F2AfterANameTypedInThePartnerCellSearchesForItAndTabReachesTheSearch)
{
    QString code;
    ASSERT_NO_FATAL_FAILURE(partnerCellOfANewInvoice(code));
    QTest::keyClicks(table(2)->cellEditor(), QStringLiteral("Tristo"));
    key(table(2)->cellEditor(), Qt::Key_F2);
    ZuvParameterLookup* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = m_window->findChild<ZuvParameterLookup*>();
        return picker && !picker->loading() && picker->model().rowCount() == 1 && picker->grid()->hasFocus();
    })) << (picker ? picker->model().rowCount() : -1);
    EXPECT_EQ(picker->searchField()->text(), QStringLiteral("Tristo"));
    EXPECT_EQ(picker->model().rows().first().code.trimmed(), code.trimmed());
    for (int i = 0; i < 4 && !picker->searchField()->hasFocus(); ++i)
        key(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(picker->searchField()->hasFocus()) << "Tab reaches the search field";
    key(picker->searchField(), Qt::Key_Down);
    EXPECT_TRUE(picker->grid()->hasFocus());
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return zuvFieldText(table(2)->workingRow()->value("SIFPP")).trimmed() == code.trimmed(); }))
        << zuvFieldText(table(2)->workingRow()->value("SIFPP")).toStdString();
}

// A name typed into the partner look-up, also before its first rows arrive, is its search: Enter
// finds the partner, the next Enter takes it; a name nothing matches leaves nothing to take.
TEST_F(RobnoAppTest, ANameTypedIntoThePartnerLookUpIsSearchedAndEnterTakesTheMatch)
{
    QString code;
    ASSERT_NO_FATAL_FAILURE(partnerCellOfANewInvoice(code));
    const QString before = zuvFieldText(table(2)->workingRow()->value("SIFPP"));
    key(table(2)->cellEditor(), Qt::Key_F2);
    ZuvParameterLookup* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = m_window->findChild<ZuvParameterLookup*>();
        QWidget* focus = QApplication::focusWidget();
        return picker && focus && (focus == picker || picker->isAncestorOf(focus));
    }));
    const auto typeAndSearch = [&](const QString& name) {
        for (const QChar c : name)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        EXPECT_EQ(picker->searchField()->text(), name);
        key(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !picker->loading() && picker->grid()->hasFocus(); }));
    };

    ASSERT_NO_FATAL_FAILURE(typeAndSearch(QStringLiteral("Nepoznat Kupac")));
    EXPECT_EQ(picker->model().rowCount(), 0);
    key(picker->grid(), Qt::Key_Return);
    EXPECT_EQ(m_window->findChild<ZuvParameterLookup*>(), picker) << "nothing is taken where nothing was found";
    EXPECT_EQ(zuvFieldText(table(2)->workingRow()->value("SIFPP")), before);

    picker->searchField()->clear();
    picker->grid()->setFocus();
    ASSERT_NO_FATAL_FAILURE(typeAndSearch(QStringLiteral("Mlekara")));
    ASSERT_GT(picker->model().rowCount(), 0);
    for (const ZuvLookupRow& row : picker->model().rows())
        EXPECT_TRUE(row.name.contains(u"Mlekara")) << row.name.toStdString();
    const ZuvLookupRow highlighted = picker->model().rows().at(picker->selectedIndex());
    test::saveScreenshot(m_window.get(), QStringLiteral("goods_partner_lookup_typed_name"));
    key(picker->grid(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return zuvFieldText(table(2)->workingRow()->value("SIFPP")).trimmed() == highlighted.code.trimmed(); }))
        << zuvFieldText(table(2)->workingRow()->value("SIFPP")).toStdString();
    EXPECT_NE(highlighted.code.trimmed(), QStringLiteral("1"));
}

} // namespace

namespace {

TEST_F(RobnoAppTest, TheSelectedOpenOrderIsOfferedToPostingDrops)
{
    open();
    const ZuvDesktopSession scope = zuvDesktopSession(session());
    // KAL/1 is officialized: it takes no documents.
    EXPECT_FALSE(ZuvPostingSelection::read(scope, QStringLiteral("R")).has_value());
    table(0)->setFocus();
    key(table(0), Qt::Key_Down);
    waitIdle();
    EXPECT_EQ(ZuvPostingSelection::read(scope, QStringLiteral("R")), (ZuvSelectedOrder{QStringLiteral("OTP"), QStringLiteral("2")}));
}

} // namespace

namespace {

TEST_F(RobnoAppTest, AWindowClosedWhileItWaitsIgnoresTheReply)
{
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi/vrste"), 200,
                           R"({"ok":true,"rows":[{"vnal":"KAL","naziv":"Kalkulacija"}]})", "application/json", 600, 1);
    open(std::nullopt, false);
    ASSERT_TRUE(waitUntil([this] { return m_app->loadingVrste(); }));
    ASSERT_TRUE(waitUntil([] { return test::faultTaken(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi/vrste")); }));
    delete m_app;
    m_app = nullptr;
    QTest::qWait(800); // a fixed time on purpose: the reply (600 ms) arrives within it for a window that is gone
    SUCCEED();
}

} // namespace

namespace {

TEST_F(RobnoAppTest, AFailedRefreshOfTheOrderCountsSaysSoAndKeepsTheRows)
{
    open();
    table(0)->setFocus();
    key(table(0), Qt::Key_Down);
    waitIdle();
    table(1)->setFocus();
    key(table(1), Qt::Key_Down); // OTP/4
    waitIdle();
    table(2)->setFocus();
    key(table(2), Qt::Key_Home); // PRE 1, open
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/rob/nalozi"), 503,
                           R"({"detail":"Server je zauzet."})");
    key(table(2), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([this] { return !m_app->errorText().isEmpty(); }));
    EXPECT_EQ(m_app->errorText(), QStringLiteral("Brojači naloga nisu osveženi: Server je zauzet."));
    EXPECT_EQ(m_app->dokumenti().size(), 2);
    EXPECT_EQ(m_app->nalozi().size(), 3);
    EXPECT_EQ(m_app->nalozi()[m_app->nalogIndex()].docCount, 3); // the old row stays
}

} // namespace

namespace {

TEST_F(RobnoAppTest, ANewOrderTakesTheLargestNumberPlusOne)
{
    ASSERT_NO_FATAL_FAILURE(openOtpWith({"00007", "12", "A1"}));
    ASSERT_EQ(m_app->nalozi().size(), 6);
    EXPECT_EQ(m_app->newRowTemplate(1).value("NALOG").toString(), QStringLiteral("13"));
    // A document of the selected order starts on the order's date.
    EXPECT_EQ(m_app->newRowTemplate(2).value("DATUM").toString(), zuvDateOnly(m_app->nalozi()[m_app->nalogIndex()].datum));
}

// A linked document that is not officialized offers its return to the container, whichever
// document was selected before it; "Da" returns it and the officialized one stays.
TEST_F(RobnoAppTest, ALinkedDocumentSelectedAfterAnOfficializedOneGoesBackToTheContainer)
{
    openOrderWithLinkedDocuments();
    ASSERT_FALSE(m_app->dokumenti()[0].status.trimmed().isEmpty());
    table(2)->setFocus();
    key(table(2), Qt::Key_Home);
    key(table(2), Qt::Key_Down);
    waitIdle();
    ASSERT_EQ(m_app->dokIndex(), 1);
    ASSERT_TRUE(m_app->dokumenti()[1].sefLinked);
    const QString label = QStringLiteral("Vrati dokument u kontejner");
    QStringList offered;
    ZuvTableMenuItem* entry = documentMenuEntry(1, label, offered);
    ASSERT_NE(entry, nullptr) << offered.join(u',').toStdString();
    chooseAndConfirm(entry, 2);

    // The officialized one offers no return.
    key(table(2), Qt::Key_Home);
    waitIdle();
    offered.clear();
    EXPECT_EQ(documentMenuEntry(0, label, offered), nullptr) << offered.join(u',').toStdString();
    ASSERT_NE(ZuvTableMenu::active(), nullptr);
    ZuvTableMenu::active()->closeWith(std::nullopt);
}

// Order KAL/3's two linked documents returned to the container from a document's menu and
// answered "Da": only the officialized one stays.
TEST_F(RobnoAppTest, TheLinkedDocumentsGoBackToTheContainerFromTheMenu)
{
    openOrderWithLinkedDocuments();
    QStringList offered;
    ZuvTableMenuItem* entry = documentMenuEntry(1, QStringLiteral("Vrati sva dokumenta u kontejner"), offered);
    ASSERT_NE(entry, nullptr) << offered.join(u',').toStdString();
    ASSERT_TRUE(entry->isEntryEnabled());
    chooseAndConfirm(entry, 1);
    EXPECT_EQ(m_app->dokumenti()[0].status.trimmed(), QStringLiteral("*"));
}

// Both returns stand at the end of a linked document's menu, the one document first; with one
// linked document left in the order, the return of all of them is not offered at all.
TEST_F(RobnoAppTest, TheReturnOfAllLinkedDocumentsIsOfferedOnlyWhileTwoAreLeft)
{
    openOrderWithLinkedDocuments();
    const QString one = QStringLiteral("Vrati dokument u kontejner");
    const QString all = QStringLiteral("Vrati sva dokumenta u kontejner");
    QStringList offered;
    ZuvTableMenuItem* entry = documentMenuEntry(1, one, offered);
    ASSERT_NE(entry, nullptr) << offered.join(u',').toStdString();
    ASSERT_TRUE(offered.size() >= 2) << offered.join(u',').toStdString();
    EXPECT_EQ(offered.mid(offered.size() - 2), (QStringList{one, all})) << offered.join(u',').toStdString();
    chooseAndConfirm(entry, 2);

    const int linked = m_app->dokumenti()[0].sefLinked && m_app->dokumenti()[0].status.trimmed().isEmpty() ? 0 : 1;
    ASSERT_TRUE(m_app->dokumenti()[linked].sefLinked);
    table(2)->setFocus();
    key(table(2), linked == 0 ? Qt::Key_Home : Qt::Key_End);
    waitIdle();
    offered.clear();
    EXPECT_NE(documentMenuEntry(linked, one, offered), nullptr) << offered.join(u',').toStdString();
    EXPECT_FALSE(offered.contains(all)) << offered.join(u',').toStdString();
    ASSERT_NE(ZuvTableMenu::active(), nullptr);
    test::saveScreenshot(ZuvTableMenu::active(), QStringLiteral("robno_document_menu_one_linked"));
    ZuvTableMenu::active()->closeWith(std::nullopt);
}

// "Kontiranje naloga u GLK" is offered for an order not yet officialized, and not while an
// officialized order is selected.
TEST_F(RobnoAppTest, OnlyAnOrderNotYetOfficializedIsPostedFromTheMenu)
{
    open();
    const auto posting = [this] {
        for (const auto& [text, enabled] : m_app->panel(1)->menuItems())
            if (text == u"Kontiranje naloga u GLK (Alt+K)")
                return std::optional<bool>(enabled);
        return std::optional<bool>();
    };
    ASSERT_EQ(m_app->nalozi()[m_app->nalogIndex()].nalog, QStringLiteral("1"));
    ASSERT_FALSE(m_app->nalozi()[m_app->nalogIndex()].status.trimmed().isEmpty());
    ASSERT_TRUE(posting().has_value());
    EXPECT_FALSE(*posting());
    table(1)->setFocus();
    key(table(1), Qt::Key_Down);
    waitIdle();
    ASSERT_TRUE(m_app->nalozi()[m_app->nalogIndex()].status.trimmed().isEmpty());
    EXPECT_EQ(posting(), std::optional<bool>(true));
}

} // namespace

namespace {

TEST_F(RobnoAppTest, AReadOnlyFirmIsOnlyLookedAt)
{
    AppSession readOnly = session();
    readOnly.firmReadOnly = true;
    m_app = new RobnoApp(readOnly);
    m_window->layout()->addWidget(m_app);
    m_app->show();
    ASSERT_TRUE(waitUntil([this] { return !m_app->loading() && !m_app->dokumenti().isEmpty(); }));
    table(1)->setFocus();
    key(table(1), Qt::Key_Insert);
    QTest::qWait(50); // a fixed time on purpose: no new row may open within it
    EXPECT_FALSE(table(1)->hasNewRow());
    EXPECT_FALSE(ZuvPostingSelection::read(zuvDesktopSession(readOnly), QStringLiteral("R")).has_value());
    for (const auto& [text, enabled] : m_app->panel(2)->menuItems()) {
        if (text == u"Ozvaničenje dokumenta (Alt+O)") {
            EXPECT_FALSE(enabled);
        }
    }
}

} // namespace
