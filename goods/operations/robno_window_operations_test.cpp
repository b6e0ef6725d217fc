// The order and document operations as the operator reaches them from the goods window: the
// panels' menus and keys over the real zuv_server, the operation's form and question, and the
// window following the result.

#include "goods/operations/zuv_business_operations.h"

#include "appserver/goods/rob_operations_test_fixture.h"
#include "goods/operations/rob_partner_balance_dialog.h"
#include "ui/table/zuv_button_focus.h"

#include "goods/operations/operations_test_support.h"
#include "goods/rob_main_inline_table.h"
#include "goods/rob_panel.h"
#include "goods/robno_app.h"
#include "goods/operations/zuv_business_request.h"
#include "reports/screens/zuv_report_parameters.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/desktop_test_support.h"
#include "zeva/zeva_edit_dialog.h"
#include "reports/screens/zuv_setparam_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_parameter_choice.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"
#include "testing/zuv_test_support.h"
#include "goods/robno_services.h"
#include "ui/desktop/zuv_services.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QTest>
#include <QVBoxLayout>

#include <tuple>

using namespace zuv;

namespace {

// Puts a RobnoApp into a shown window against a server started for the single test, so scenarios
// may change the data without restoring it. The tests choose a document with selectDocument, act
// by key, menu entry or button, wait until the operation has ended, and then read the window or
// the year's database.
class RobnoWindowOperations : public test::OperationsTest
{
protected:
    // Each scenario changes the demo firm's goods: every test gets a server of its own.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override
    {
        folders = std::make_unique<test::TempFolders>();
        // A fatal failure inside startServer only returns from startServer; the macro ends SetUp
        // as well.
        ASSERT_NO_FATAL_FAILURE(startServer());
        window = test::shownWindow(QSize(1400, 900));
        (new ZuvServices(window.get()))
            ->provide(RobnoServices{.operations = zuvRobWindowOperations(), .items = zuvRobItemOperations(), .prepareWindow = [](RobnoApp*) {}});
        // The reports menus send their requests to the workstation's own report host.
        (new ZuvServices(window.get()))->provide(zuvReportChannelServices(zuvNewLocalReportChannel({})));
        new QVBoxLayout(window.get());
        // Created after the services were provided on the window. Adding it to the layout makes it
        // a child of the window, which then owns it.
        app = new RobnoApp(session());
        window->layout()->addWidget(app);
        app->show();
        // Waits for the order kinds too, because "not loading" alone would also hold before the
        // first load has begun.
        ASSERT_TRUE(waitFor([this] { return !app->loading() && !app->vrste().isEmpty(); })) << app->errorText().toStdString();
    }
    void TearDown() override
    {
        // The pointer is cleared first, since resetting the window deletes the app with it. The
        // server stops last, so it is there for as long as the window is.
        app = nullptr;
        window.reset();
        stopServer();
    }

    // Selects the order kind, the order and the document as the operator would, waiting for each list.
    void selectDocument(const QString& vnal, const QString& nalog, const QString& vrsta = {}, const QString& broj = {})
    {
        // Codes are compared trimmed, as stored ones may be padded with blanks.
        for (int i = 0; i < app->vrste().size(); ++i)
            if (app->vrste()[i].vnal.trimmed() == vnal)
                app->selectVrsta(i);
        // The first order's kind is checked as well: the list of the previously chosen kind may
        // still be shown and would satisfy the other two conditions.
        ASSERT_TRUE(waitFor([&] { return !app->loading() && !app->nalozi().isEmpty() && app->nalozi()[0].vnal.trimmed() == vnal; }));
        for (int i = 0; i < app->nalozi().size(); ++i)
            if (app->nalozi()[i].nalog.trimmed() == nalog)
                app->selectNalog(i);
        ASSERT_TRUE(waitFor([&] { return !app->loading() && !app->dokumenti().isEmpty(); })) << app->errorText().toStdString();
        // Without a `vrsta` the loop does not run, and the window keeps the document it has chosen
        // by itself.
        for (int i = 0; !vrsta.isEmpty() && i < app->dokumenti().size(); ++i)
            if (app->dokumenti()[i].vrsta.trimmed() == vrsta && app->dokumenti()[i].broj.trimmed() == broj)
                app->selectDok(i);
        test::settle();
    }
    std::optional<RobDokument> selected() const
    {
        // Gives a copy, which stays valid when the list is reloaded, or nothing when the index is
        // outside the list, such as -1.
        const int i = app->dokIndex();
        return i >= 0 && i < app->dokumenti().size() ? std::optional(app->dokumenti()[i]) : std::nullopt;
    }
    bool entryEnabled(int level, const QString& shown) const
    {
        // The text must match in full, key hint included, as in "Formiraj storno dokument
        // (Alt+D)". Level 1 is the orders panel and level 2 the documents panel.
        for (const auto& [text, enabled] : app->panel(level)->menuItems())
            if (text == shown)
                return enabled;
        // A missing entry is reported as a failure of its own; otherwise a mistyped text would
        // satisfy every EXPECT_FALSE on the result.
        ADD_FAILURE() << "no entry " << shown.toStdString();
        return false;
    }

    // Not owned. The desktop test points it at the RobnoApp of its own window, so that
    // selectDocument works there too.
    RobnoApp* app = nullptr;
};

// Both documents are chosen in the same window, one after the other, so the entries have to follow
// the selection and not only be right at the start.
TEST_F(RobnoWindowOperations, TheMenusOfferTheOperationsWhereTheOrderAllowsThem)
{
    // KAL/1 is officialized: nothing may be written into it, but its documents may be copied out.
    selectDocument(QStringLiteral("KAL"), QStringLiteral("1"), QStringLiteral("KAL"), QStringLiteral("1"));
    EXPECT_FALSE(entryEnabled(1, QStringLiteral("Promena broja naloga")));
    EXPECT_FALSE(entryEnabled(2, QStringLiteral("Formiraj storno dokument (Alt+D)")));
    EXPECT_FALSE(entryEnabled(2, QStringLiteral("Promena dokumenta u drugi")));
    EXPECT_FALSE(entryEnabled(2, QStringLiteral("Premeštaj dokumenta u drugi nalog")));
    EXPECT_TRUE(entryEnabled(2, QStringLiteral("Kopiranje dokumenta")));

    // In the open OTP/2 the officialized FAK 1/1 may be reversed and moved, not converted.
    selectDocument(QStringLiteral("OTP"), QStringLiteral("2"), QStringLiteral("FAK"), QStringLiteral("1"));
    EXPECT_TRUE(entryEnabled(1, QStringLiteral("Promena broja naloga")));
    EXPECT_TRUE(entryEnabled(2, QStringLiteral("Formiraj storno dokument (Alt+D)")));
    EXPECT_TRUE(entryEnabled(2, QStringLiteral("Premeštaj dokumenta u drugi nalog")));
    EXPECT_FALSE(entryEnabled(2, QStringLiteral("Promena dokumenta u drugi")));
    EXPECT_FALSE(entryEnabled(2, QStringLiteral("Kontiranje dokumenta Da/Ne")));
}

// Follows a storno from the key through the form and the question to the reloaded list. The number
// 3 announced in the question as "1/3" has to be the number of the document that is selected at
// the end.
TEST_F(RobnoWindowOperations, AltDFormsTheStornoAndSelectsTheNewDocument)
{
    selectDocument(QStringLiteral("OTP"), QStringLiteral("2"), QStringLiteral("FAK"), QStringLiteral("1"));
    const qsizetype before = app->dokumenti().size();
    // The shortcut is sent to the documents table, so that is where the keyboard has to be.
    app->list(2)->table()->setFocus();
    QTest::keyClick(app->list(2)->table(), Qt::Key_D, Qt::AltModifier);

    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("zuvParametersTitle"))->text(),
              QStringLiteral("Formiraj storno dokument — nalog OTP/2"));
    EXPECT_EQ(form->text(QStringLiteral("BROJ")), QStringLiteral("1"));
    // The kind offers the kinds the source warehouse allows, the source's chosen.
    const auto kind = [form] { return qobject_cast<ZuvParameterChoiceField*>(form->input(QStringLiteral("VRSTA"))); };
    // The choices arrive after the form itself. The field is looked up anew on each poll and may
    // at first be missing, disabled or without its label.
    ASSERT_TRUE(waitFor([&] { return kind() && kind()->isFieldEnabled() && kind()->shownLabel().startsWith(QStringLiteral("FAK — ")); }))
        << (kind() ? kind()->shownLabel().toStdString() : "no choice");
    // The operation counts as running from the open form on, so the wait after the question can
    // use its end as a signal.
    EXPECT_TRUE(app->inMainOperation());
    ZUV_WAIT(form->accept());

    auto* asked = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(textOf(asked).startsWith(QStringLiteral("Formirati Storno (I) 1/3 u tekućem nalogu?"))) << textOf(asked).toStdString();
    test::press(Qt::Key_D);

    // The new count belongs to the condition: the operation may be over before the reloaded list
    // is in.
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation() && !app->loading() && app->dokumenti().size() == before + 1; }))
        << app->errorText().toStdString();
    const std::optional<RobDokument> formed = selected();
    ASSERT_TRUE(formed.has_value());
    EXPECT_EQ(formed->vrsta.trimmed(), QStringLiteral("FAK"));
    EXPECT_EQ(formed->broj.trimmed(), QStringLiteral("3"));
    // A blank status means not officialized, so the storno is formed as an open document although
    // its source is officialized.
    EXPECT_TRUE(formed->status.trimmed().isEmpty());
}

// Leaving the form by Esc has to end the operation, keep the list and the selected document, and
// leave no busy state behind.
TEST_F(RobnoWindowOperations, ACancelledStornoLeavesTheWindowAsItWas)
{
    selectDocument(QStringLiteral("OTP"), QStringLiteral("2"), QStringLiteral("FAK"), QStringLiteral("1"));
    const qsizetype before = app->dokumenti().size();
    // chooseEntry takes the text without its key hint, unlike entryEnabled.
    app->panel(2)->chooseEntry(QStringLiteral("Formiraj storno dokument"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation(); }));
    EXPECT_EQ(app->dokumenti().size(), before);
    EXPECT_EQ(selected()->broj.trimmed(), QStringLiteral("1"));
    EXPECT_FALSE(app->busy());
}

TEST_F(RobnoWindowOperations, ACopyThatStaysKeepsTheSourceOrderAndItsDocument)
{
    selectDocument(QStringLiteral("KAL"), QStringLiteral("5"), QStringLiteral("PRI"), QStringLiteral("2"));
    app->panel(2)->chooseEntry(QStringLiteral("Kopiranje dokumenta"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    // The window is already busy while the form is open, before anything was sent for copying.
    EXPECT_TRUE(app->busy());
    // The target kind offers the warehouse's kinds, the source's chosen, and the prices to carry.
    const auto choice = [form](const char* name) { return qobject_cast<ZuvParameterChoiceField*>(form->input(QLatin1String(name))); };
    ASSERT_TRUE(waitFor([&] { return choice("VRSTA") && choice("VRSTA")->shownLabel().startsWith(QStringLiteral("PRI — ")); }))
        << (choice("VRSTA") ? choice("VRSTA")->shownLabel().toStdString() : "no choice");
    EXPECT_EQ(choice("price_to")->shownLabel(), QStringLiteral("Cena"));
    // Into OTP/6 (a document goes into no order older than itself), staying on KAL/5 afterwards.
    typeInto(form, QStringLiteral("VNAL"), QStringLiteral("OTP"));
    typeInto(form, QStringLiteral("NALOG"), QStringLiteral("6"));
    auto* follow = qobject_cast<QAbstractButton*>(form->input(QStringLiteral("move_to_target")));
    ASSERT_NE(follow, nullptr);
    // Unticked so that the window stays on the source order; the checks at the end depend on it.
    follow->setChecked(false);
    test::settle();
    // Accepting leads to the question with the number of linked rows; the copy goes on only after
    // that is answered.
    ZUV_WAIT(form->accept());

    auto* asked = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(textOf(asked), QStringLiteral("Kopiranje dokumenta\nBroj povezanih stavki/dokumenata: 7.\nPotvrdite izvršenje."));
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return !app->busy() && !app->loading(); })) << app->errorText().toStdString();
    // The copy went into OTP/6, yet the window must still be on order 5 with the source document
    // PRI 2 selected.
    EXPECT_EQ(app->nalozi()[app->nalogIndex()].nalog.trimmed(), QStringLiteral("5"));
    EXPECT_EQ(selected()->vrsta.trimmed(), QStringLiteral("PRI"));
    EXPECT_EQ(selected()->broj.trimmed(), QStringLiteral("2"));
}

TEST_F(RobnoWindowOperations, RenumberingFollowsTheOrderToItsNewNumber)
{
    // No document is named, because the operation concerns the whole order.
    selectDocument(QStringLiteral("KAL"), QStringLiteral("5"));
    app->panel(1)->chooseEntry(QStringLiteral("Promena broja naloga"));
    auto* form = readyForm();
    ASSERT_NE(form, nullptr);
    typeInto(form, QStringLiteral("NALOG"), QStringLiteral("55"));
    ZUV_WAIT(form->accept());
    auto* asked = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(asked, nullptr);
    test::press(Qt::Key_Return);
    // The index is tested before it is used: during the reload there may be no selected order, and
    // reading the list at -1 would be out of range.
    ASSERT_TRUE(waitFor([&] { return !app->busy() && !app->loading() && app->nalogIndex() >= 0
                                     && app->nalozi()[app->nalogIndex()].nalog.trimmed() == u"55"; }))
        << app->errorText().toStdString();
    EXPECT_EQ(app->vrste()[app->vrstaIndex()].vnal.trimmed(), QStringLiteral("KAL"));
    // The order's one document has to be listed under the new number as well.
    EXPECT_EQ(app->dokumenti().size(), 1);
}

// Takes the officialized mark off an order whose documents may not follow, and checks the dialog's
// boxes, its stated reason, its focus and the window afterwards.
TEST_F(RobnoWindowOperations, AltRUnpostsTheOfficializedOrderButKeepsDocumentsThatWentOn)
{
    selectDocument(QStringLiteral("KAL"), QStringLiteral("1"));
    // "*" is the status of an officialized order; the test would show nothing if it started from
    // an open one.
    ASSERT_EQ(app->nalozi()[app->nalogIndex()].status, QStringLiteral("*"));
    EXPECT_TRUE(entryEnabled(1, QStringLiteral("Razozvaničenje naloga (Alt+R)")));
    app->list(1)->table()->setFocus();
    QTest::keyClick(app->list(1)->table(), Qt::Key_R, Qt::AltModifier);
    auto* dialog = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* order = dialog->findChild<QAbstractButton*>(QStringLiteral("unpost-order"));
    auto* documents = dialog->findChild<QAbstractButton*>(QStringLiteral("unpost-documents"));
    // Stops here when a box is missing, since the next lines dereference both pointers.
    ASSERT_TRUE(order && documents);
    EXPECT_TRUE(order->isChecked());
    // PRI 1/1 went on as an e-invoice, so the documents may not follow.
    EXPECT_FALSE(documents->isEnabled());
    auto* reason = dialog->findChild<QLabel*>(QStringLiteral("unpost-reason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->text().contains(QStringLiteral("PRI 1/1")));
    test::saveScreenshot(dialog, QStringLiteral("goods_order_unpost_dialog"));
    // Enter goes to whatever has the focus, so both the colour check and the key press have to
    // wait until "Potvrdi" has it.
    ASSERT_TRUE(waitFor([&] { return focusedButtonText() == QStringLiteral("Potvrdi"); })) << focusedButtonText().toStdString();
    // The focused action is painted in the strong focus colour of the goods posting dialogs.
    auto* confirm = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(confirm, nullptr);
    const QImage painted = confirm->grab().toImage();
    // The sample is taken in the middle, four pixels below the top edge, to meet the button's
    // background and not its caption.
    EXPECT_EQ(painted.pixelColor(confirm->width() / 2, 4), ZuvButtonFocus::focusedBackground()) << painted.pixelColor(confirm->width() / 2, 4).name().toStdString();
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation() && !app->busy() && !app->loading(); })) << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // The order keeps its number and its place in the selection; only its status is blank now.
    EXPECT_TRUE(app->nalozi()[app->nalogIndex()].status.trimmed().isEmpty());
    EXPECT_EQ(app->nalozi()[app->nalogIndex()].nalog.trimmed(), QStringLiteral("1"));
    // With the order open again, the entry that opened this dialog has to be disabled.
    EXPECT_FALSE(entryEnabled(1, QStringLiteral("Razozvaničenje naloga (Alt+R)")));
}

TEST_F(RobnoWindowOperations, AltRTakesThePostedOrdersFinancialOrderAwayHeaderAndAll)
{
    // The requisitions' TRE/12 was posted into a financial order of its own number.
    const auto financial = [] {
        // The database is opened anew on each call, so the counts after the operation are read
        // from the current state.
        sql::Database db = test::demoYearDb(*s_server);
        // The financial order has a kind of its own; the goods kind TRE is translated through
        // rob_vnal_glk first.
        const QString vnal = db.scalar(QStringLiteral("SELECT TRIM(vnal_glk) FROM rob_vnal_glk WHERE vnal = 'TRE'"));
        // The first count is of order headers, whose number is in `nalog` or, when that is blank,
        // in `brnal`. The second is of the ledger lines under the same kind and number.
        return std::pair{db.scalar(QStringLiteral("SELECT COUNT(*) FROM f_nalog WHERE TRIM(vnal) = ? AND "
                                                    "TRIM(CASE WHEN TRIM(nalog) <> '' THEN nalog ELSE brnal END) = '12'"), {vnal}).toInt(),
                         db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = '12'"), {vnal}).toInt()};
    };
    // One header and at least one line must exist beforehand, or the zeros at the end would prove
    // nothing.
    ASSERT_EQ(financial().first, 1);
    ASSERT_GT(financial().second, 0);
    selectDocument(QStringLiteral("TRE"), QStringLiteral("12"));
    ASSERT_EQ(app->nalozi()[app->nalogIndex()].status, QStringLiteral("*"));
    app->list(1)->table()->setFocus();
    QTest::keyClick(app->list(1)->table(), Qt::Key_R, Qt::AltModifier);
    auto* dialog = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->findChild<QAbstractButton*>(QStringLiteral("unpost-order"))->isChecked());
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation() && !app->busy() && !app->loading(); })) << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_TRUE(app->nalozi()[app->nalogIndex()].status.trimmed().isEmpty());
    // Neither the header nor a single ledger line may remain; an emptied order with its header
    // left would give (1, 0).
    EXPECT_EQ(financial(), std::pair(0, 0));
}

// Confirming the dialog with the order box unticked has to end the operation and leave the order
// officialized.
TEST_F(RobnoWindowOperations, ConfirmingWithoutTheOrderBoxUnpostsNothing)
{
    selectDocument(QStringLiteral("KAL"), QStringLiteral("1"));
    // This entry leads to the dialog with the same "unpost-order" box that Alt+R opens.
    app->panel(1)->chooseEntry(QStringLiteral("Promena statusa nalogu"));
    auto* dialog = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QAbstractButton*>(QStringLiteral("unpost-order"))->setChecked(false);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation() && !app->busy(); }));
    // The status is still "*", so Enter closed the dialog without touching the order.
    EXPECT_EQ(app->nalozi()[app->nalogIndex()].status, QStringLiteral("*"));
}

TEST(PartnerBalanceTotals, AreExactAndCountAMissingAmountAsZero)
{
    // The third row has no `saldo` and counts as 0, so the sum is 0.1 + 0.2 + 0 - 1000000.01 =
    // -999999.71. The result is compared as text, so a binary rounding remainder would show.
    const QJsonArray rows{QJsonObject{{"saldo", 0.1}}, QJsonObject{{"saldo", 0.2}}, QJsonObject{{"duguje", 5}}, QJsonObject{{"saldo", -1000000.01}}};
    EXPECT_EQ(robBalanceTotal(rows, QStringLiteral("saldo")), QStringLiteral("-999999.71"));
    // No rows still give a formatted zero, not an empty text.
    EXPECT_EQ(robBalanceTotal({}, QStringLiteral("saldo")), QStringLiteral("0.00"));
}

TEST(PartnerBalanceTotals, ReadTheServersDecimalTextAndAnOlderServersNumbers)
{
    // Text and number amounts are mixed in one sum. Blanks around a number are ignored, while
    // "abc" and the empty text count as 0, which leaves 0.10 + 0.2 - 1000000.01.
    const QJsonArray rows{QJsonObject{{"saldo", "0.10"}}, QJsonObject{{"saldo", 0.2}}, QJsonObject{{"saldo", " -1000000.01 "}},
                          QJsonObject{{"saldo", "abc"}}, QJsonObject{{"saldo", ""}}};
    EXPECT_EQ(robBalanceTotal(rows, QStringLiteral("saldo")), QStringLiteral("-999999.71"));
    // Near 100000000000000 neighbouring doubles are about 0.016 apart, so single cents would be
    // lost if the texts passed through a double.
    EXPECT_EQ(robBalanceTotal(QJsonArray{QJsonObject{{"duguje", "99999999999999.99"}}, QJsonObject{{"duguje", "0.01"}}},
                              QStringLiteral("duguje")),
              QStringLiteral("100000000000000.00"))
        << "text amounts are summed exactly, beyond what a double holds";
}

TEST_F(RobnoWindowOperations, CtrlKShowsThePartnersAccountsWithExactTotals)
{
    {
        // The inner block closes the database before the window asks the server for the balance.
        sql::Database db = test::demoYearDb(*s_server);
        // Three postings are officialized; the one of 999.00 has a blank status and must not be
        // counted. The `subanal` 40 ties all of them to the document's partner.
        for (const auto& [konto, dug, pot, status] : QList<std::tuple<QString, QString, QString, QString>>{
                 {"2020", "100.10", "0", "*"}, {"2020", "0.20", "50.05", "*"}, {"2020", "999.00", "0", ""}, {"4350", "0", "0.10", "*"}})
            db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, dug, pot, status) "
                                      "VALUES('t', '10', '2', 1, ?, '40', ?, ?, ?)"),
                       {konto, dug, pot, status});
    }
    selectDocument(QStringLiteral("OTP"), QStringLiteral("2"), QStringLiteral("FAK"), QStringLiteral("1"));
    EXPECT_TRUE(entryEnabled(2, QStringLiteral("Uvid u stanje poslovnog partnera")));
    app->list(2)->table()->setFocus();
    QTest::keyClick(app->list(2)->table(), Qt::Key_K, Qt::ControlModifier);
    ZuvTable* table = nullptr;
    ASSERT_TRUE(waitFor([&] { return (table = window->findChild<ZuvTable*>(QStringLiteral("robPartnerBalanceTable"))) != nullptr; }));
    // One line for each account. 2020 has 100.10 + 0.20 = 100.30 against 50.05, a balance of
    // 50.25; 4350 has 0 against 0.10, a balance of -0.10.
    ASSERT_EQ(table->displayedCount(), 2);
    EXPECT_EQ(table->cellText(0, 0), QStringLiteral("2020"));
    EXPECT_EQ(table->cellText(0, 4), QStringLiteral("50.25"));
    EXPECT_EQ(table->cellText(1, 4), QStringLiteral("-0.10"));
    // The footer sums the lines: debit 100.30 + 0, credit 50.05 + 0.10 = 50.15, balance 50.25 -
    // 0.10 = 50.15.
    EXPECT_EQ(table->footerText(2), QStringLiteral("100.30"));
    EXPECT_EQ(table->footerText(3), QStringLiteral("50.15"));
    EXPECT_EQ(table->footerText(4), QStringLiteral("50.15"));
    test::settle();
    test::saveScreenshot(table->window(), QStringLiteral("goods_partner_balance"));
    // Esc is sent to the table, so the dialog has to close from there as well.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation(); }));
    // After the operation no dialog may be left over the window.
    EXPECT_EQ(test::dialogContent<QWidget>(window.get()), nullptr);
}

// On the desktop the partner card opens as a window of its own; when it closes by Esc the keyboard
// is back in the balance's accounts, not on a control of the desktop around them.
TEST_F(RobnoWindowOperations, OnTheDesktopThePartnerCardGivesTheKeyboardBackToTheBalance)
{
    {
        // A single posting gives the balance one account line, which is the line Enter opens
        // further down.
        sql::Database db = test::demoYearDb(*s_server);
        db.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, dug, pot, status) "
                                  "VALUES('t', '10', '2', 1, '2020', '40', '100.10', '0', '*')"));
    }
    // Shared with the page callback below, which keeps its own reference and writes into it the
    // context the card was opened with.
    auto asked = std::make_shared<ZuvReportContext>();
    // The card is a plain line edit here: it can take the focus and is easily found by its object
    // name.
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.partner"), [asked](const ZuvDesktopSession&, const ZuvReportContext& c, QWidget* parent) {
        *asked = c;
        auto* card = new QLineEdit(QStringLiteral("Kartica"), parent);
        card->setObjectName(QStringLiteral("testPartnerCard"));
        return card;
    });
    // The registration is static and would reach into later tests. The guard removes it on each
    // way out, including the early return of a failed ASSERT.
    const auto forget = qScopeGuard([] { ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.partner"), {}); });
    auto desk = test::shownWindow(QSize(1400, 900));
    (new ZuvServices(desk.get()))->provide(RobnoServices{.operations = zuvRobWindowOperations(), .prepareWindow = [](RobnoApp*) {}});
    auto* column = new QVBoxLayout(desk.get());
    // A focusable control on the desktop outside the workspace; it is where the keyboard must not
    // land when the card closes.
    auto* year = new QComboBox(desk.get());
    year->addItems({QStringLiteral("2025"), QStringLiteral("2026")});
    column->addWidget(year);
    ZuvDesktopWorkspace* workspace = test::showDemoDesktop(desk.get());
    RobnoApp* windowed = nullptr;
    // The page is built by the callback, which also stores the pointer the test needs; `windowed`
    // stays null until it has run.
    workspace->openPage(QStringLiteral("R"), QStringLiteral("Robno"), [&](QWidget* parent) { windowed = new RobnoApp(session(), std::nullopt, false, parent);
        return static_cast<QWidget*>(windowed);
    });
    ASSERT_TRUE(waitFor([&] { return windowed && !windowed->loading() && !windowed->vrste().isEmpty(); }));
    // From here on the fixture's helpers act on the RobnoApp inside the desktop and no longer on
    // the one from SetUp.
    app = windowed;
    // The macro makes a fatal failure inside the helper end this test too.
    ASSERT_NO_FATAL_FAILURE(selectDocument(QStringLiteral("OTP"), QStringLiteral("2"), QStringLiteral("FAK"), QStringLiteral("1")));
    app->list(2)->table()->setFocus();
    QTest::keyClick(app->list(2)->table(), Qt::Key_K, Qt::ControlModifier);
    ZuvTable* accounts = nullptr;
    // Being found is not enough: Enter acts on the account line only when the table has the
    // keyboard.
    ASSERT_TRUE(waitFor([&] {
        accounts = desk->findChild<ZuvTable*>(QStringLiteral("robPartnerBalanceTable"));
        return accounts && accounts->hasFocus();
    }));
    QTest::keyClick(accounts, Qt::Key_Return);
    QWidget* card = nullptr;
    ASSERT_TRUE(waitFor([&] { return (card = desk->findChild<QWidget*>(QStringLiteral("testPartnerCard"))) && card->isVisible(); }));
    // The card is of the account and partner, over the whole business year, and shows at once.
    const int posGod = session().posGod.toInt();
    // The recorded context has to name the account of the chosen line, a partner, and the first
    // and last day of the business year.
    EXPECT_EQ(asked->account, QStringLiteral("2020"));
    EXPECT_FALSE(asked->partner.isEmpty());
    EXPECT_EQ(asked->from, QDate(posGod, 1, 1));
    EXPECT_EQ(asked->to, QDate(posGod, 12, 31));
    EXPECT_TRUE(asked->runAtOnce);
    // Esc has to go to the card; sent to the balance it would close that instead.
    card->setFocus();
    ASSERT_TRUE(waitFor([&] { return card->hasFocus(); }));
    QTest::keyClick(card, Qt::Key_Escape);
    // Waits until the card no longer exists, not merely until it is hidden, since the focus is
    // judged after its removal.
    ASSERT_TRUE(waitFor([&] { return !desk->findChild<QWidget*>(QStringLiteral("testPartnerCard")); }));
    test::settle();
    // The focus may come back a little after the card is gone, so it is waited for; on failure the
    // class of the widget that holds it is printed.
    EXPECT_TRUE(waitFor([&] { return accounts->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_FALSE(year->hasFocus());
    // The desktop window is local and takes its RobnoApp along at the end of the test, so the
    // pointer must not remain.
    app = nullptr;
}

// Two different outcomes of one entry: a partner with no postings still gets the balance dialog,
// with a text and a zero total, while a document without a partner gets only a notice.
TEST_F(RobnoWindowOperations, APartnerWithoutPostingsAndADocumentWithoutAPartner)
{
    selectDocument(QStringLiteral("OTP"), QStringLiteral("2"), QStringLiteral("OTP"), QStringLiteral("1"));
    app->panel(2)->chooseEntry(QStringLiteral("Uvid u stanje poslovnog partnera"));
    QLabel* none = nullptr;
    ASSERT_TRUE(waitFor([&] { return (none = window->findChild<QLabel*>(QStringLiteral("robPartnerBalanceEmpty"))) != nullptr; }));
    EXPECT_EQ(none->text(), QStringLiteral("Partner nema knjiženja na partnerskim kontima."));
    auto* table = window->findChild<ZuvTable*>(QStringLiteral("robPartnerBalanceTable"));
    // The table exists even without lines, and its total is a formatted zero.
    EXPECT_EQ(table->footerText(4), QStringLiteral("0.00"));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation(); }));

    selectDocument(QStringLiteral("OTP"), QStringLiteral("2"), QStringLiteral("MP"), QStringLiteral("1"));
    app->panel(2)->chooseEntry(QStringLiteral("Uvid u stanje poslovnog partnera"));
    auto* notice = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(notice, nullptr);
    // The notice names the document by kind, warehouse and number, so "MP 2/1" is the MP document
    // number 1 of warehouse 2.
    EXPECT_EQ(textOf(notice), QStringLiteral("Dokument MP 2/1 nema poslovnog partnera."));
    ASSERT_TRUE(waitFor([&] { return focusedButtonText() == QStringLiteral("Zatvori"); })) << focusedButtonText().toStdString();
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation(); }));
}

// The first click asks for the cash register and the journal and prepares the receipt; a second
// click on the unchanged document has to skip that question.
TEST_F(RobnoWindowOperations, TheFiscalButtonPreparesAReceiptOnceAndThenGoesStraightToIt)
{
    selectDocument(QStringLiteral("OTP"), QStringLiteral("2"), QStringLiteral("MP"), QStringLiteral("1"));
    QPushButton* fiscal = app->panel(2)->fiscalButton();
    ASSERT_TRUE(fiscal->isEnabled());
    test::click(fiscal);
    auto* prepare = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(prepare, nullptr);
    EXPECT_EQ(prepare->objectName(), QStringLiteral("robFiscalPrepare"));
    auto* cash = prepare->findChild<QComboBox*>(QStringLiteral("robFiscalCash"));
    auto* day = prepare->findChild<QComboBox*>(QStringLiteral("robFiscalDay"));
    ASSERT_TRUE(cash && day);
    EXPECT_EQ(cash->currentText(), QStringLiteral("0001 — Kasa 1 — Centar"));
    // The existing journal comes first; the operator asks for a new one of today.
    EXPECT_EQ(day->currentIndex(), 1);
    EXPECT_EQ(day->itemText(0), QStringLiteral("Novi današnji dnevnik"));
    test::saveScreenshot(prepare, QStringLiteral("goods_fiscal_prepare"));
    // Chooses the new journal, whose row in pos_days is counted further down.
    day->setCurrentIndex(0);
    test::press(Qt::Key_Return);

    auto* done = shownDialog<ZuvConfirmDialog>();
    // The prepare dialog is of the same class and may still be found at first, so the dialog is
    // fetched again until its object name has changed.
    ASSERT_TRUE(waitFor([&] { return (done = test::dialogContent<ZuvConfirmDialog>(window.get())) && done->objectName() == u"robFiscalError"; }));
    EXPECT_EQ(textOf(done), QStringLiteral("Račun je pripremljen. Naplatu i slanje završite u kasi."));
    // A dialog places its focus after its first frame: Enter reaches it only then.
    const auto focusedIn = [](QWidget* dialog) {
        // The focus may be on the dialog itself or on one of its children, such as a button; both
        // count.
        return waitFor([dialog] {
            QWidget* focused = QApplication::focusWidget();
            return focused && (focused == dialog || dialog->isAncestorOf(focused));
        });
    };
    ASSERT_TRUE(focusedIn(done));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation() && !app->loading(); }));
    EXPECT_EQ(selected()->vrsta.trimmed(), QStringLiteral("MP"));
    {
        sql::Database db = test::demoYearDb(*s_server);
        // Exactly one journal of today: choosing the new one created it, and it was created once.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pos_days WHERE datum = ?"), {QDate::currentDate().toString(Qt::ISODate)}).toInt(), 1);
    }

    // Prepared already and unchanged: no prepare dialog this time.
    test::click(fiscal);
    // Takes the first dialog that appears, whichever it is; the name check after it then shows
    // that the prepare dialog was skipped.
    ASSERT_TRUE(waitFor([&] { return (done = test::dialogContent<ZuvConfirmDialog>(window.get())) != nullptr; }));
    EXPECT_EQ(done->objectName(), QStringLiteral("robFiscalError"));
    ASSERT_TRUE(focusedIn(done));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation(); }));
}

// "eRačun" and "eOtpremnica" of the documents panel (its buttons, or its menu by keys) start the chosen document's e-invoice (its
// reports menu on the e-invoice program) and its e-dispatch note (the editor, prepared by the
// server from the document).
TEST_F(RobnoWindowOperations, TheElectronicButtonsStartTheChosenDocumentsEInvoiceAndDispatchNote)
{
    selectDocument(QStringLiteral("OTP"), QStringLiteral("2"), QStringLiteral("FAK"), QStringLiteral("1"));
    QPushButton* eInvoice = app->panel(2)->eInvoiceButton();
    QPushButton* eDispatch = app->panel(2)->eDispatchButton();
    ASSERT_TRUE(eInvoice && eDispatch);
    // The buttons may become enabled some time after the document is selected, and a click on a
    // disabled one would do nothing.
    ASSERT_TRUE(waitFor([&] { return eInvoice->isEnabled() && eDispatch->isEnabled(); }));

    test::click(eDispatch);
    ZevaEditor* editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = window->findChild<ZevaEditor*>()) != nullptr && editor->isVisible(); }))
        << app->errorText().toStdString();
    test::saveScreenshot(window.get(), QStringLiteral("goods_edispatch_of_document"));
    // Finishes the editor's surface without a result, which ends the operation; the next step
    // needs the window free again.
    ZuvDialogSurface::of(editor)->finish();
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation(); }));

    // The buttons take no focus: the panel's menu (Alt+M) offers them to the keyboard.
    EXPECT_TRUE(entryEnabled(2, QStringLiteral("eRačun")));
    EXPECT_TRUE(entryEnabled(2, QStringLiteral("eOtpremnica")));
    app->list(2)->table()->setFocus();
    QTest::keyClick(app->list(2)->table(), Qt::Key_M, Qt::AltModifier);
    ZuvTableMenu* panelMenu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panelMenu = ZuvTableMenu::active()) && panelMenu->isVisible(); }));
    // Gives the text of the menu entry that has the focus, or an empty text when the focus is
    // elsewhere; the wait below uses that to see that the menu is ready.
    const auto focusedEntry = [] {
        auto* item = qobject_cast<ZuvTableMenuItem*>(QApplication::focusWidget());
        return item ? item->options().text : QString();
    };
    // Alt+M puts the first enabled entry in focus; the arrows go down to the button's entry.
    ASSERT_TRUE(waitFor([&] { return !focusedEntry().isEmpty(); }));
    // At most as many steps as there are entries, so a missing "eRačun" ends in a failed
    // comparison and not in an endless loop.
    for (int i = 0; i < panelMenu->items().size() && focusedEntry() != u"eRačun"; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focusedEntry(), QStringLiteral("eRačun"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ZuvReportsMenuDialog* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = window->findChild<ZuvReportsMenuDialog*>()) != nullptr && menu->isVisible(); }))
        << app->errorText().toStdString();
    // The menu is shown before its content has arrived; the screenshot needs the loaded state.
    ASSERT_TRUE(waitFor([&] { return !menu->loading(); }));
    test::saveScreenshot(window.get(), QStringLiteral("goods_einvoice_of_document"));
    ZuvDialogSurface::of(menu)->finish();
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation(); }));
    EXPECT_EQ(selected()->vrsta.trimmed(), QStringLiteral("FAK"));
}

// Alt+O asks first, naming how many documents are still open, then officializes them and reports
// the number done.
TEST_F(RobnoWindowOperations, AltOOfficializesTheOpenDocumentsOfTheOrderAndReports)
{
    // KAL/3 holds three documents, one of them officialized.
    selectDocument(QStringLiteral("KAL"), QStringLiteral("3"), QStringLiteral("KAL"), QStringLiteral("3"));
    EXPECT_TRUE(entryEnabled(1, QStringLiteral("Ozvaničenje svih dokumenata u nalogu")));
    app->list(1)->table()->setFocus();
    QTest::keyClick(app->list(1)->table(), Qt::Key_O, Qt::AltModifier);
    auto* asked = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(asked, nullptr);
    // Three documents less the one already officialized leave the 2 in the question.
    EXPECT_EQ(textOf(asked), QStringLiteral("Ozvaničiti 2 neozvaničenih dokumenata iz naloga KAL/3?"));
    EXPECT_EQ(asked->actions().last()->text(), QStringLiteral("Da"));
    test::click(asked->actions().last());
    ZuvConfirmDialog* report = nullptr;
    // The question and the report are of the same class, so the report is recognised by the
    // beginning of its text.
    ASSERT_TRUE(waitFor([&] { return (report = test::dialogContent<ZuvConfirmDialog>(window.get())) && textOf(report).startsWith(u"Ozvaničeno"); }));
    EXPECT_EQ(textOf(report), QStringLiteral("Ozvaničeno dokumenata: 2."));
    test::click(report->actions().last());
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation() && !app->busy() && !app->loading(); })) << app->errorText().toStdString();
    // Every document of the order has to carry a status now, the one that was officialized before
    // included.
    for (const RobDokument& d : app->dokumenti())
        EXPECT_FALSE(d.status.trimmed().isEmpty()) << d.vrsta.toStdString() << d.broj.toStdString();
    EXPECT_EQ(selected()->broj.trimmed(), QStringLiteral("3"));
    // With no open document left, the entry has nothing to work on and is disabled.
    EXPECT_FALSE(entryEnabled(1, QStringLiteral("Ozvaničenje svih dokumenata u nalogu")));
}

// A template the server cannot read: the dialog says why and offers only "Otkaži".
TEST_F(RobnoWindowOperations, ARequisitionWhoseTemplateFailsToLoadShowsWhyAndOffersOtkazi)
{
    // With `broken` the table is made anew with only an id column, so reading a template from it
    // fails; without it the table is just dropped.
    const auto breakTemplate = [](bool broken) {
        sql::Database db = test::demoYearDb(*s_server);
        db.execute(QStringLiteral("DROP TABLE IF EXISTS rob_trebovanje_template"));
        if (broken)
            db.execute(QStringLiteral("CREATE TABLE rob_trebovanje_template(id INTEGER PRIMARY KEY)"));
    };
    breakTemplate(true);
    // Drops the malformed table again when the test ends, also after a failed ASSERT.
    const auto restore = qScopeGuard([&] { breakTemplate(false); });
    selectDocument(QStringLiteral("KAL"), QStringLiteral("5"), QStringLiteral("PRI"), QStringLiteral("2"));
    app->list(2)->table()->setFocus();
    QTest::keyClick(app->list(2)->table(), Qt::Key_T, Qt::AltModifier);
    ZuvConfirmDialog* failed = nullptr;
    // The waiting dialog is a ZuvConfirmDialog too and is ruled out by its object name; a text is
    // required because the message is what the test is about.
    ASSERT_TRUE(waitFor([&] {
        failed = test::dialogContent<ZuvConfirmDialog>(window.get());
        return failed && failed->objectName() != u"robTrebovanjeLoading" && !textOf(failed).isEmpty();
    }));
    EXPECT_FALSE(textOf(failed).isEmpty());
    ASSERT_EQ(failed->actions().size(), 1);
    EXPECT_EQ(failed->actions().first()->text(), QStringLiteral("Otkaži"));
    test::saveScreenshot(failed, QStringLiteral("goods_requisition_load_failed"));
    test::click(failed->actions().first());
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation() && !app->busy() && !app->loading(); })) << app->errorText().toStdString();
    // The parameter form must not open after a failed load.
    EXPECT_EQ(test::dialogContent<ZuvSetParamI>(window.get()), nullptr);
}

// Goes the whole way of a requisition: stored template, prefilled form, question with the proposed
// documents, report, and the reloaded list.
TEST_F(RobnoWindowOperations, AltTFormsTheRequisitionFromTheFirmsTemplate)
{
    {
        sql::Database db = test::demoYearDb(*s_server);
        // Gives the two lines of PRI 2 fixed items and quantities, so that the line counts in the
        // question further down are known. The warehouse code is stored padded, as "   1".
        db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1296', kolicina = '2' WHERE vrsta = 'PRI' AND sifoj = '   1' AND broj = '2' AND rbr = 1"));
        db.execute(QStringLiteral("UPDATE rob_stavke SET sifra = '1297', kolicina = '1' WHERE vrsta = 'PRI' AND sifoj = '   1' AND broj = '2' AND rbr = 2"));
    }
    // The firm's template names the warehouses; the template's finished-goods warehouse wins.
    const QJsonObject templ{{"parameters", QJsonObject{{"raw_mag", "   1"}, {"product_mag", "   2"}}}, {"revision", "0"}};
    // The template has to be stored before Alt+T, because the dialog reads it when it opens.
    ZUV_WAIT(zuvBusinessRequest(session(), QStringLiteral("/rob/trebovanje/template"), templ));
    selectDocument(QStringLiteral("KAL"), QStringLiteral("5"), QStringLiteral("PRI"), QStringLiteral("2"));
    const qsizetype before = app->dokumenti().size();
    EXPECT_TRUE(entryEnabled(2, QStringLiteral("Automatsko formiranje trebovanja (Alt+T)")));
    app->list(2)->table()->setFocus();
    QTest::keyClick(app->list(2)->table(), Qt::Key_T, Qt::AltModifier);

    ZuvSetParamI* form = nullptr;
    // The form appears only after the template and warehouses have loaded; an enabled accept
    // button shows that it can be used.
    ASSERT_TRUE(waitFor([&] { return (form = window->findChild<ZuvSetParamI*>()) && form->form() && form->form()->acceptButton()->isEnabled(); }));
    // The source document belongs to warehouse "   1", so the value "   2" can only come from the
    // template.
    EXPECT_EQ(form->form()->values().value(QStringLiteral("PRODUCT_MAG")).toString(), QStringLiteral("   2"));
    EXPECT_EQ(form->form()->acceptButton()->text(), QStringLiteral("Pokreni"));
    // The form as shown: 780 wide and as high as the screen less 200, within 220 to 680.
    QWidget* shown = window->findChild<QWidget*>(QStringLiteral("robTrebovanje"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(780, std::clamp(shown->screen()->geometry().height() - 200, 220, 680)));
    test::saveScreenshot(shown, QStringLiteral("goods_requisition_form"));
    ZUV_WAIT(form->form()->accept());

    ZuvConfirmDialog* asked = nullptr;
    ASSERT_TRUE(waitFor([&] { return (asked = test::dialogContent<ZuvConfirmDialog>(window.get())) != nullptr; })) << app->errorText().toStdString();
    // One source document gives a requisition of 4 lines on the raw material warehouse and a
    // receipt of 2 lines on the finished-goods one.
    EXPECT_EQ(textOf(asked), QStringLiteral("Izvornih dokumenata: 1\nFormirati sledeće dokumente?\nTRE — magacin    1, stavki: 4\n"
                                            "PRI — magacin    2, stavki: 2"));
    test::click(asked->actions().last());
    ZuvConfirmDialog* done = nullptr;
    // Waits for the report by the beginning of its text, since the question before it is of the
    // same class.
    ASSERT_TRUE(waitFor([&] { return (done = test::dialogContent<ZuvConfirmDialog>(window.get())) && textOf(done).startsWith(u"Formirani"); }));
    EXPECT_EQ(textOf(done), QStringLiteral("Formirani su neozvaničeni dokumenti:\nTRE    1/1\nPRI    2/1"));
    test::click(done->actions().last());
    ASSERT_TRUE(waitFor([&] { return !app->inMainOperation() && !app->busy() && !app->loading(); })) << app->errorText().toStdString();
    // The requisition and the receipt both go into the current order, so the list grows by two.
    EXPECT_EQ(app->dokumenti().size(), before + 2);
    EXPECT_EQ(selected()->vrsta.trimmed(), QStringLiteral("PRI"));
    // The new receipt is PRI 2/1 and the source is PRI 1/2, so number 2 shows that the source is
    // still the selected document.
    EXPECT_EQ(selected()->broj.trimmed(), QStringLiteral("2"));
}

} // namespace
