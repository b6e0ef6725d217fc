// Sent e-invoices in the posting window, by keys against the real zuv_server: the outgoing source
// chosen, the year's sent invoices listed and marked, one written into a financial order by the
// outgoing setup and one into a goods issue (opened in the goods window), the result, the undo;
// and a goods issue whose warehouse and number come from the firm's numbering command.

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "testing/zuv_server_test_call.h"
#include "goods/auto_posting_stock_navigation.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

#include <functional>

using namespace zuv;
using zuv::test::openLocalDatabase;

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    return QTest::qWaitFor(condition, milliseconds);
}

// The demo's sent invoices of 2026: to finance by the outgoing setup, a goods issue of warehouse 1,
// and a goods issue numbered by the firm's numbering command.
const QString kToFinance = QStringLiteral("70020001");
const QString kToGoods = QStringLiteral("70020002");
const QString kNumbered = QStringLiteral("70020003");

class AutoPostingOutgoing : public test::AutoPostingServerSuite
{
protected:
    AutoPostingApp* open()
    {
        auto* app = new AutoPostingApp(session(QStringLiteral("RFe")), m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        EXPECT_TRUE(waitUntil([&] { return app->loadCount() > 0 || (!app->isBusy() && !app->errorText().isEmpty()); }, 15000));
        EXPECT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
        return app;
    }
    static int rowIndex(const AutoPostingApp* app, const QString& id)
    {
        for (int i = 0; i < app->shownRows().size(); ++i)
            if (app->shownRows()[i].value(QStringLiteral("id")).toString() == id)
                return i;
        return -1;
    }

    // "Izvor: " by keys: only "IR-SEF — Izlazni računi" checked, Enter on "Primeni"; then F5
    // reads the register again. False when the sent invoices did not come.
    static bool chooseOutgoing(AutoPostingApp* app)
    {
        QPushButton* source = test::buttonStarting(app, "Izvor: ");
        source->setFocus();
        QTest::keyClick(source, Qt::Key_Space);
        QDialog* dialog = nullptr;
        if (!waitUntil([&] { return (dialog = test::shownDialogNamed("autoPostingSourcesDialog")) != nullptr; }, 15000))
            return false;
        for (auto* box : dialog->findChildren<QCheckBox*>())
            if (box->isChecked() != (box->text() == u"IR-SEF — Izlazni računi")) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            }
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        if (!waitUntil([&] { return app->sources() == QStringList{QStringLiteral("OUT")} && !app->isBusy(); }, 15000))
            return false;
        const int loads = app->loadCount();
        QTest::keyClick(app, Qt::Key_F5);
        return waitUntil([&] { return app->loadCount() > loads && !app->isBusy(); }, 30000);
    }

    // Each document's row selected in the table and marked with Space; how many were marked.
    static int markByKeys(AutoPostingApp* app, const QStringList& ids)
    {
        auto* table = app->findChild<ZuvTable*>();
        table->setFocus();
        int marked = 0;
        for (const QString& id : ids) {
            const int index = rowIndex(app, id);
            if (index < 0)
                continue;
            for (int step = 0; step < 2 * int(app->shownRows().size()) && table->selectedIndex() != index; ++step)
                QTest::keyClick(table, table->selectedIndex() < index ? Qt::Key_Down : Qt::Key_Up);
            QTest::keyClick(table, Qt::Key_Space);
            marked += app->marks().contains(AutoPostingApp::rowKey(app->shownRows()[index])) ? 1 : 0;
        }
        return marked;
    }

    // "Pokreni knjiženje", then Enter on the review's "Nastavi"; the result dialog, or none with
    // the window's message in *failure.
    static QDialog* postMarked(AutoPostingApp* app, QString* failure, QStringList* destinations = nullptr,
                               QStringList* statuses = nullptr)
    {
        QPushButton* post = test::buttonStarting(app, "Pokreni knjiženje");
        if (!waitUntil([&] { return post->isEnabled(); }, 15000))
            return nullptr;
        post->setFocus();
        QTest::keyClick(post, Qt::Key_Space);
        QDialog* review = nullptr;
        if (!waitUntil([&] { return (review = test::shownDialogNamed("autoPostingBatchDialog")) != nullptr || (!app->isBusy() && !app->errorText().isEmpty()); },
                       30000)
            || !review) {
            *failure = app->errorText();
            return nullptr;
        }
        if (destinations) {
            auto* grid = review->findChild<ZuvTable*>();
            for (int i = 0; i < grid->displayedCount(); ++i)
                destinations->append(grid->cellText(i, 2));
            destinations->sort();
        }
        if (statuses) {
            auto* grid = review->findChild<ZuvTable*>();
            for (int i = 0; i < grid->displayedCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < 12; ++c)
                    cells << grid->cellText(i, c);
                statuses->append(cells.join(u'|'));
            }
        }
        QPushButton* go = test::buttonStarting(review, "Nastavi (");
        if (!go || !waitUntil([&] { return review->focusWidget() == go; }, 15000)) {
            *failure = QStringLiteral("the review's \"Nastavi\" never had the focus: ") + test::labelTextOf(review, "autoPostingBatchSummary");
            if (auto* grid = review->findChild<ZuvTable*>())
                for (int i = 0; i < grid->displayedCount(); ++i)
                    for (int c = 0; c < 12; ++c)
                        *failure += u'|' + grid->cellText(i, c);
            return nullptr;
        }
        QTest::keyClick(go, Qt::Key_Return);
        QDialog* result = nullptr;
        waitUntil([&] {
            QDialog* d = test::shownDialogNamed("autoPostingBatchDialog");
            result = d && d->windowTitle() == u"Rezultat knjiženja" ? d : nullptr;
            return result != nullptr || (!app->isBusy() && !app->errorText().isEmpty());
        }, 30000);
        if (!result) {
            *failure = app->errorText() + (app->isBusy() ? QStringLiteral(" busy") : QString());
            for (QWidget* w : QApplication::allWidgets())
                if (w->isVisible() && (w->isWindow() || qobject_cast<QDialog*>(w)))
                {
                    *failure += QStringLiteral(" [%1 %2: %3]").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->windowTitle());
                    if (auto* grid = w->findChild<ZuvTable*>())
                        for (int i = 0; i < grid->displayedCount(); ++i)
                            for (int c = 0; c < 12; ++c)
                                *failure += u'|' + grid->cellText(i, c);
                }
        }
        return result;
    }

    // The number of the dispatch note of warehouse 1 that the goods window was asked to open
    // (once), or empty text.
    static QString openedGoodsIssue(const QSignalSpy& goods)
    {
        const auto request = AutoPostingStockNavigation::instance().current();
        EXPECT_EQ(goods.size(), 1);
        if (goods.size() != 1 || !request)
            return {};
        EXPECT_EQ(request->target.value("vrsta").toString(), "OTP");
        EXPECT_EQ(request->target.value("sifoj").toString(), "   1");
        return request->target.value("broj").toString().trimmed();
    }

    // Enter on the result's "Zatvori"; true once the window is idle again.
    static bool closeResult(AutoPostingApp* app, QDialog* result)
    {
        if (!waitUntil([&] { return result->focusWidget() == test::buttonStarting(result, "Zatvori"); }, 15000))
            return false;
        QTest::keyClick(result->focusWidget(), Qt::Key_Return);
        return waitUntil([&] { return !app->isBusy() && !test::shownDialogNamed("autoPostingBatchDialog"); }, 15000);
    }
};

} // namespace

TEST_F(AutoPostingOutgoing, SentInvoicesArePostedToFinanceAndAsAGoodsIssueThenTheGroupIsUndone)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("RFe")));
    AutoPostingApp* app = open();
    ASSERT_TRUE(chooseOutgoing(app)) << app->errorText().toStdString();
    EXPECT_EQ(test::buttonStarting(app, "Izvor: ")->text(), "Izvor: IR-SEF");
    // The year's sent invoices waiting to be posted, shown as outgoing ones.
    for (const QString& id : {kToFinance, kToGoods, kNumbered}) {
        const int index = rowIndex(app, id);
        ASSERT_GE(index, 0) << id.toStdString() << " " << app->errorText().toStdString();
        EXPECT_EQ(app->shownRows()[index].value("origin").toString(), "IR-SEF");
    }
    ASSERT_EQ(markByKeys(app, {kToFinance, kToGoods}), 2);
    EXPECT_EQ(test::labelTextOf(app, "autoPostingTitle"), "eKnjiženje  (Označeno: 2)");
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_outgoing_list"));

    QSignalSpy goods(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes);
    QSignalSpy finance(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);
    QString failure;
    QStringList destinations;
    QDialog* result = postMarked(app, &failure, &destinations);
    ASSERT_TRUE(result) << failure.toStdString();
    EXPECT_EQ(destinations, (QStringList{"Finansijsko", "Robno"})) << "the goods customer's invoice is a goods issue";
    EXPECT_EQ(test::labelTextOf(result, "autoPostingBatchSummary"), "Dokumenata: 2 • Proknjiženo: 2 • Nije proknjiženo: 0");
    // The goods issue opens in the goods window; the financial order is announced.
    EXPECT_FALSE(openedGoodsIssue(goods).isEmpty());
    EXPECT_EQ(finance.size(), 1);
    test::saveScreenshot(result, QStringLiteral("auto_posting_outgoing_result"));
    ASSERT_TRUE(closeResult(app, result));
    EXPECT_EQ(rowIndex(app, kToFinance), -1) << "written rows leave the list";
    EXPECT_EQ(rowIndex(app, kToGoods), -1);
    EXPECT_GE(rowIndex(app, kNumbered), 0) << "an unmarked invoice stays";
    // The order the batch wrote into is the last row's; walking to another row forgets it.
    EXPECT_TRUE(app->postedOrder());
    auto* table = app->findChild<ZuvTable*>();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return app->selectedIndex() == 0; }, 15000));
    EXPECT_FALSE(app->postedOrder()) << "the new row shows no order of the row left behind";
    EXPECT_TRUE(app->proposal().isEmpty());

    // Undo of the group: both invoices come back.
    QPushButton* undo = test::buttonStarting(app, "Poništi knjiženje");
    ASSERT_TRUE(waitUntil([&] { return undo->isEnabled(); }, 15000)) << undo->toolTip().toStdString();
    undo->setFocus();
    QTest::keyClick(undo, Qt::Key_Space);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = test::shownDialogNamed("autoPostingUndoDialog")) != nullptr; }, 15000));
    EXPECT_EQ(dialog->windowTitle(), "UNDO — poslednja grupa knjiženja");
    QPushButton* apply = test::buttonStarting(dialog, "Vrati (");
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(), "Vrati (2)");
    goods.clear();
    finance.clear();
    apply->setFocus();
    QTest::keyClick(apply, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && rowIndex(app, kToFinance) >= 0 && rowIndex(app, kToGoods) >= 0; }, 30000))
        << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // The goods window reloads the order the undo emptied, without opening a document; the
    // financial order is announced to the finance views.
    ASSERT_EQ(goods.size(), 1);
    const auto request = AutoPostingStockNavigation::instance().current();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->target.value("refresh_only").toBool());
    EXPECT_FALSE(request->target.value("nalog").toString().isEmpty());
    EXPECT_EQ(finance.size(), 1);
    EXPECT_FALSE(undo->isEnabled());
}

TEST_F(AutoPostingOutgoing, TheNumberingCommandGivesTheGoodsIssueItsWarehouseAndNumber)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("RFe")));
    AutoPostingApp* app = open();
    ASSERT_TRUE(chooseOutgoing(app)) << app->errorText().toStdString();
    ASSERT_EQ(markByKeys(app, {kNumbered}), 1);
    QSignalSpy goods(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes);
    QString failure;
    QStringList destinations;
    QDialog* result = postMarked(app, &failure, &destinations);
    ASSERT_TRUE(result) << failure.toStdString();
    EXPECT_EQ(destinations, QStringList{"Robno"});
    EXPECT_EQ(test::labelTextOf(result, "autoPostingBatchSummary"), "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0");
    // The command of the demo firm: warehouse 1, and the digits after the invoice number's slash
    // ("IR-2026/00103") as the document number.
    EXPECT_EQ(openedGoodsIssue(goods), "103");
    ASSERT_TRUE(closeResult(app, result));
    EXPECT_EQ(rowIndex(app, kNumbered), -1);

    // The dispatch note as the goods books keep it: the customer, and the invoice's lines as the
    // firm's own articles issued in the invoice's quantities.
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("firm_id"), test::ZuvServerProcess::demoFirmId());
    q.addQueryItem(QStringLiteral("pos_god"), QStringLiteral("2026"));
    q.addQueryItem(QStringLiteral("vrsta"), QStringLiteral("OTP"));
    q.addQueryItem(QStringLiteral("sifoj"), QStringLiteral("   1"));
    q.addQueryItem(QStringLiteral("broj"), QStringLiteral("103"));
    const test::ServerAnswer stored =
        test::call(s_server->url(), "GET", QStringLiteral("/rob/dokument?") + q.toString(QUrl::FullyEncoded), {}, s_token);
    ASSERT_EQ(stored.status, 200) << stored.detail().toStdString();
    EXPECT_EQ(stored.body["header"]["sifpp"].toString(), "    6");
    EXPECT_EQ(stored.body["header"]["brdok"].toString(), "IR-2026/00103");
    QStringList items;
    for (const QJsonValue& row : stored.body["rows"].toArray())
        items << row["sifra"].toString() + u' ' + row["kolicina"].toString();
    EXPECT_EQ(items, (QStringList{"1001 10", "1003 20", "1007 2"}));
}

namespace {

// A server of its own: the tariffs are changed.
class AutoPostingOutgoingTariffDates : public AutoPostingOutgoing
{
};

} // namespace

// The special rate kept by dates in the tariff code list: 10 % from 2025 and 12 % from 17.03.2026,
// the plain tariff row already showing 12 %. The goods issue of the invoice of 16.03. takes the
// 10 % of its day, on the workstation and on the server; the invoice of 18.03. at 10 % is held back
// with the rate of its day.
TEST_F(AutoPostingOutgoingTariffDates, EachSentInvoicesGoodsIssueTakesTheTariffsRateValidOnItsDate)
{
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + test::ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    db.execute(QStringLiteral("UPDATE s_tbr SET stopa = '12.00' WHERE TRIM(sifra) = '2'"));
    ASSERT_EQ(test::addDemoTariffDate(s_server->url(), s_token, QStringLiteral("2"), QStringLiteral("2026-03-17"),
                                      QStringLiteral("Posebna stopa od 17.03."), QStringLiteral("12.00"), QStringLiteral("2706"),
                                      QStringLiteral("4706")),
              QString());

    const auto closeLocal = openLocalDatabase(session(QStringLiteral("RFe")));
    AutoPostingApp* app = open();
    ASSERT_TRUE(chooseOutgoing(app)) << app->errorText().toStdString();
    ASSERT_EQ(markByKeys(app, {kToGoods, kNumbered}), 2);
    QSignalSpy goods(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes);
    QString failure;
    QStringList destinations;
    QStringList statuses;
    QDialog* result = postMarked(app, &failure, &destinations, &statuses);
    ASSERT_TRUE(result) << failure.toStdString() << " " << statuses.join(u'\n').toStdString();
    const QStringList held = statuses.filter(QStringLiteral("IR-2026/00103"));
    ASSERT_EQ(held.size(), 1) << statuses.join(u'\n').toStdString();
    EXPECT_TRUE(held.front().contains(u"ZUV šifra 1003: stopa robe 12.00%, stopa izvora 10.00%.")) << held.front().toStdString();
    EXPECT_EQ(test::labelTextOf(result, "autoPostingBatchSummary"), "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0");
    const QString broj = openedGoodsIssue(goods);
    ASSERT_FALSE(broj.isEmpty());
    ASSERT_TRUE(closeResult(app, result));
    EXPECT_EQ(rowIndex(app, kToGoods), -1);
    EXPECT_GE(rowIndex(app, kNumbered), 0) << "the held invoice stays";

    QUrlQuery q;
    q.addQueryItem(QStringLiteral("firm_id"), test::ZuvServerProcess::demoFirmId());
    q.addQueryItem(QStringLiteral("pos_god"), QStringLiteral("2026"));
    q.addQueryItem(QStringLiteral("vrsta"), QStringLiteral("OTP"));
    q.addQueryItem(QStringLiteral("sifoj"), QStringLiteral("   1"));
    q.addQueryItem(QStringLiteral("broj"), broj);
    const test::ServerAnswer stored =
        test::call(s_server->url(), "GET", QStringLiteral("/rob/dokument?") + q.toString(QUrl::FullyEncoded), {}, s_token);
    ASSERT_EQ(stored.status, 200) << stored.detail().toStdString();
    QStringList rates;
    for (const QJsonValue& row : stored.body["rows"].toArray())
        rates << row["sifra"].toString() + u' ' + row["porez"].toString();
    EXPECT_EQ(rates, (QStringList{"1001 20", "1003 10", "1007 0"})) << QJsonDocument(stored.body).toJson().toStdString();
}

namespace {

// A sent invoice opened by Enter in the list: without a schema of its customer, the outgoing setup
// of its type gives the order kind and the application it goes to; a customer's own schema wins.
TEST_F(AutoPostingOutgoing, ASentInvoiceOpenedAloneGoesByTheOutgoingSetupUnlessItsCustomerHasASchema)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("RFe")));
    AutoPostingApp* app = open();
    ASSERT_TRUE(chooseOutgoing(app)) << app->errorText().toStdString();
    struct Case
    {
        QString id;
        const char* order;
        const char* application;
    };
    const Case cases[] = {{kToFinance, "Vrsta naloga: <b>30</b>", "Finansijsko"}, {kToGoods, "Vrsta naloga: <b>OTP</b>", "Robno"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const int index = rowIndex(app, c.id);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(test::openRowByKeys(app, index));
        QPointer<AutoPostingApp> single;
        ASSERT_TRUE(waitUntil([&] {
            single = test::shownSingleDocumentWindow(app);
            return single && single->loadCount() > 0 && !single->isBusy();
        }, 15000)) << app->errorText().toStdString();
        EXPECT_EQ(test::labelTextOf(single, "autoPostingOrderLine").toStdString(), c.order);
        QRadioButton* chosen = nullptr;
        for (QRadioButton* radio : single->findChildren<QRadioButton*>())
            if (radio->isChecked())
                chosen = radio;
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->text(), QString::fromUtf8(c.application));
        test::saveScreenshot(single->window(), QStringLiteral("auto_posting_sent_invoice_%1").arg(c.id));
        test::buttonStarting(single, "Izlaz")->click();
        ASSERT_TRUE(waitUntil([&] { return (!single || !single->isVisible()) && !app->isBusy(); }, 15000));
    }
}

} // namespace
