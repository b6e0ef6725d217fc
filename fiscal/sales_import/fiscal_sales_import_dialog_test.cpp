// The import dialog against the real zuv_server and its demo firm: the staged export of the next
// two days, one register at two warehouses, an overlap with an earlier import, and the import.

#include "fiscal/sales_import/fiscal_sales_import_dialog.h"
#include "fiscal/sales_import/fiscal_payment_settings.h"
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_services.h"
#include "fiscal/sales_import/fiscal_sales_registration.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include <QScopeGuard>
#include <QVBoxLayout>

#include "app/server/http_client.h"
#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "fiscal/sales_import/fiscal_sales_import_test_support.h"
#include "goods/rob_test_support.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/sifarnik_list_page.h"
#include "platform/sql/sqlite_db.h"
#include "code_lists/common/zuv_row_picker.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_window_fit.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QApplication>
#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QCoro/QCoroTimer>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QPushButton>
#include <QTest>

#include "ui/widgets/zuv_busy_indicator.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::waitUntil;
using zuv::test::ZuvServerProcess;

class FiscalSalesImportDialogTest : public test::FiscalSalesScreenSuite
{
protected:
    void TearDown() override
    {
        delete m_dialog;
        FiscalSalesScreenSuite::TearDown();
    }

    // The demo desktop over the window, which is given the import as the program gives it.
    ZuvDesktopWorkspace* desktopWithImport()
    {
        AutoPostingServices services;
        giveFiscalSalesAutoPosting(services);
        (new ZuvServices(m_window.get()))->provide(std::move(services));
        new QVBoxLayout(m_window.get());
        return test::showDemoDesktop(m_window.get());
    }
    // eKnjiženje in its inner window, once it has loaded; none when it did not.
    AutoPostingApp* openPostingWindow(ZuvDesktopWorkspace* desktop)
    {
        QPointer<AutoPostingApp> app;
        desktop->openPage(QStringLiteral("eknjizenje"), QStringLiteral("eKnjiženje"), [&](QWidget* parent) {
            app = new AutoPostingApp(m_session, parent);
            return app.data();
        });
        return waitUntil([&] { return app && app->isVisible() && app->loadCount() > 0 && !app->isBusy(); }) ? app.data() : nullptr;
    }
    // An export of one receipt of a register the firm does not know, handed to eKnjiženje as a
    // dropped file is; the import that opens over it once it has read the file, none when none did.
    FiscalSalesImportDialog* importOneReceipt(AutoPostingApp* app, const QString& pfr, const QString& time)
    {
        std::vector<zuv::testing::ReceiptSpec> receipts(1);
        receipts[0].pfr = pfr;
        receipts[0].tin = QStringLiteral("101234569");
        receipts[0].time = time;
        app->importPaths({writeExport(zuv::testing::exportXml(receipts))});
        FiscalSalesImportDialog* dialog = nullptr;
        const bool shown = waitUntil([&] {
            dialog = m_window->findChild<FiscalSalesImportDialog*>();
            return dialog && dialog->isVisible() && !dialog->isBusy();
        }, 20000);
        EXPECT_TRUE(shown) << app->errorText().toStdString();
        return shown ? dialog : nullptr;
    }

    // The demo's staged export, in a file as the posting window hands it over.
    QString stagedExportFile()
    {
        QString id;
        const ZuvJsonMap documents = call(QStringLiteral("documents"));
        for (const ZuvJsonValue& d : fiscal_json::listOf(documents, "documents"))
            if (d.map().find(QStringLiteral("pending")) && d.map().find(QStringLiteral("pending"))->toBool())
                id = fiscal_json::textOf(d.map(), "id");
        EXPECT_FALSE(id.isEmpty());
        const QString xml = fiscal_json::textOf(call(QStringLiteral("read"), ZuvJsonMap().set("id", id)), "xml");
        return writeExport(xml);
    }
    QString writeExport(const QString& xml)
    {
        const QString path = m_folders->path() + QStringLiteral("/rizuz.xml");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.toUtf8());
        return path;
    }

    FiscalSalesImportDialog* open(const QString& path)
    {
        m_dialog = new FiscalSalesImportDialog(m_session, path, m_window.get());
        m_dialog->show();
        EXPECT_TRUE(waitUntil([&] { return !m_dialog->isBusy(); }, 20000));
        return m_dialog;
    }
    // The dialog over an export of one receipt with this fiscal number, on its options tab.
    FiscalSalesImportDialog* openOptionsOfOneReceipt(const char* pfr)
    {
        zuv::testing::ReceiptSpec r;
        r.pfr = QString::fromLatin1(pfr);
        r.tin = QStringLiteral("101234569");
        r.time = QStringLiteral("15.01.2026. 10:00:00");
        FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml({r})));
        dialog->go(FiscalSalesImportDialog::Options);
        EXPECT_TRUE(waitUntil([&] { return dialog->tab() == FiscalSalesImportDialog::Options; }));
        return dialog;
    }

    // The code-list picker over the import once its list has loaded; none when it did not come.
    static SifarnikListPage* shownPicker(FiscalSalesImportDialog* dialog)
    {
        SifarnikListPage* page = nullptr;
        const bool shown = waitUntil([&] {
            page = dialog->findChild<SifarnikListPage*>();
            return page && page->isVisible() && !page->isLoading();
        });
        return shown ? page : nullptr;
    }

    void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(target, k, m);
        test::runQueuedWork();
    }
    void enter(ZuvTable* t, const QString& text)
    {
        QWidget* editor = t->cellEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        if (!text.isEmpty())
            QTest::keyClicks(editor, text);
        key(editor, Qt::Key_Return);
        waitUntil([&] { return !t->isBusy(); });
    }
    // The topmost dialog of the given name, once shown.
    QDialog* dialogNamed(const QString& name)
    {
        QDialog* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (w->isVisible() && w->objectName() == name)
                    found = qobject_cast<QDialog*>(w);
            return found != nullptr;
        });
        return found;
    }

    QPointer<FiscalSalesImportDialog> m_dialog;
};

// The import opens inside the screen it opens on, however large it asks to be, and opens again at
// the size the user left it.
TEST_F(FiscalSalesImportDialogTest, TheWindowFitsItsScreenAndKeepsTheSizeItWasLeftAt)
{
    ASSERT_TRUE(ZuvPreferences::remove({ZuvWindowFit::key(QStringLiteral("fiscal-sales.import"))}));
    FiscalSalesImportDialog* dialog = open(stagedExportFile());
    const QRect free = dialog->screen()->availableGeometry();
    ASSERT_LT(free.width(), 1400) << "the test wants a screen narrower than the window's wish";
    EXPECT_TRUE(waitUntil([&] { return free.contains(dialog->frameGeometry()); }))
        << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " " << dialog->frameGeometry().width() << "x"
        << dialog->frameGeometry().height() << " on " << free.width() << "x" << free.height();
    // The least size it allows on this screen, lower than it opened.
    const QSize left(dialog->minimumWidth(), dialog->height() - 100);
    dialog->resize(left);
    ASSERT_TRUE(waitUntil([&] { return dialog->size() == left; }));
    dialog->close();
    delete dialog;
    EXPECT_TRUE(ZuvPreferences::contains(ZuvWindowFit::key(QStringLiteral("fiscal-sales.import"))));
    dialog = open(stagedExportFile());
    EXPECT_TRUE(waitUntil([&] { return dialog->size() == left; })) << dialog->width() << "x" << dialog->height();
    dialog->close();
    ASSERT_TRUE(ZuvPreferences::remove({ZuvWindowFit::key(QStringLiteral("fiscal-sales.import"))}));
}

TEST_F(FiscalSalesImportDialogTest, TheStagedExportIsReviewedForOverlapAndItsNewReceiptsImported)
{
    FiscalSalesImportDialog* dialog = open(stagedExportFile());
    ASSERT_EQ(dialog->errorText(), QString());
    // As on a screen as large as the window asks for: the lists shown inside it get their widths.
    dialog->resize(1400, 950);
    // AB12CD34 sells for two warehouses and waits for a choice; CD34EF56 has its one warehouse.
    EXPECT_EQ(dialog->summaryText(), "PIB: 101234569 · Računa za obradu: 2 / 6 · Kasa: 2");
    EXPECT_EQ(dialog->periodField(true)->text(), "13.01.2026");
    EXPECT_EQ(dialog->periodField(false)->text(), "14.01.2026");
    ZuvTable* cashes = dialog->table();
    ASSERT_EQ(cashes->rows().size(), 2);
    EXPECT_EQ(cashes->rows()[0].value("reason").toString(), "Više magacina — izaberite");

    // Without an order kind the proposal names the register.
    dialog->proposeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(dialog->errorText(), "Izaberite dozvoljenu robnu vrstu naloga za kasu CD34EF56.");

    // The first register gets warehouse 2 and order kind OTP typed into its row; a code no
    // warehouse has is refused first.
    cashes->setFocus();
    key(cashes, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return cashes->isRowEditing(); }));
    enter(cashes, QStringLiteral("9"));
    EXPECT_EQ(cashes->errorText(), "Izaberite dozvoljeni magacin.");
    enter(cashes, QStringLiteral("2"));
    enter(cashes, QStringLiteral("OTP"));
    ASSERT_TRUE(waitUntil([&] { return !cashes->isRowEditing(); })) << cashes->errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().cashRows()[0].enabled; }));
    EXPECT_EQ(dialog->state().cashRows()[0].warehouse, "   2");
    EXPECT_EQ(dialog->state().cashRows()[0].vnal, "OTP");
    // The second one gets its kind the same way, its warehouse kept.
    key(dialog->table(), Qt::Key_Down);
    key(dialog->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->table()->isRowEditing(); }));
    enter(dialog->table(), QString());
    enter(dialog->table(), QStringLiteral("OTP"));
    ASSERT_TRUE(waitUntil([&] { return dialog->state().cashRows()[1].vnal == u"OTP"; }));
    EXPECT_EQ(dialog->summaryText(), "PIB: 101234569 · Računa za obradu: 6 / 6 · Kasa: 2");
    // Space switches the selected register off and on again.
    key(dialog->table(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !dialog->state().cashRows()[1].enabled; }));
    EXPECT_EQ(dialog->summaryText(), "PIB: 101234569 · Računa za obradu: 4 / 6 · Kasa: 2");
    key(dialog->table(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return dialog->state().cashRows()[1].enabled; }));

    // Day 13.01 of AB12CD34 was imported before: the review shows it, and going on leaves those
    // receipts out.
    dialog->proposeButton()->click();
    QDialog* review = dialogNamed(QStringLiteral("fiscalSalesOverlapReview"));
    ASSERT_NE(review, nullptr) << dialog->errorText().toStdString();
    test::settle();
    // "Odustani", then the way on, at the foot's right.
    QPushButton* cancelReview = nullptr;
    QPushButton* goOn = nullptr;
    for (QPushButton* b : review->findChildren<QPushButton*>()) {
        cancelReview = b->text() == u"Odustani" ? b : cancelReview;
        goOn = b->text() == u"Nastavi samo sa novim računima" ? b : goOn;
    }
    ASSERT_TRUE(cancelReview && goOn);
    EXPECT_LT(cancelReview->mapTo(review, QPoint()).x(), goOn->mapTo(review, QPoint()).x());
    EXPECT_EQ(goOn->mapTo(review, QPoint(goOn->width(), 0)).x(), review->layout()->contentsRect().right() + 1);
    // The keys are on the way on, so Enter does not drop the import.
    EXPECT_TRUE(waitUntil([&] { return review->focusWidget() == goOn; }))
        << (review->focusWidget() ? review->focusWidget()->metaObject()->className() : "no focus");
    test::saveScreenshot(review, QStringLiteral("fiscal_sales_overlap_review"));
    ZuvTable* coverage = review->findChild<ZuvTable*>();
    ASSERT_NE(coverage, nullptr);
    bool previous = false;
    for (const ZuvTableRow& row : coverage->rows())
        previous = previous || row.value("previous").toInt() > 0;
    EXPECT_TRUE(previous);
    // Enter on the day whose receipts were recorded before lists where each of them is.
    int duplicatesRow = -1;
    for (int i = 0; i < int(coverage->rows().size()); ++i)
        if (coverage->rows()[i].value("duplicates").toInt() > 0)
            duplicatesRow = i;
    ASSERT_GE(duplicatesRow, 0);
    coverage->setFocus();
    for (int i = 0; i < duplicatesRow; ++i)
        key(coverage, Qt::Key_Down);
    key(coverage, Qt::Key_Return);
    QDialog* where = dialogNamed(QStringLiteral("fiscalSalesDuplicates"));
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->windowTitle(), "Gde su evidentirani duplikati");
    EXPECT_GE(where->width(), 1000) << "room for its eight columns";
    EXPECT_GE(review->width(), 800) << "room for its six columns";
    ZuvTable* places = where->findChild<ZuvTable*>();
    ASSERT_NE(places, nullptr);
    EXPECT_EQ(int(places->rows().size()), coverage->rows()[duplicatesRow].value("duplicates").toInt());
    for (const ZuvTableRow& row : places->rows()) {
        EXPECT_TRUE(row.value("pfr").toString().startsWith(u"AB12CD34-")) << row.value("pfr").toString().toStdString();
        EXPECT_FALSE(row.value("document").toString().isEmpty());
    }
    test::saveScreenshot(where, QStringLiteral("fiscal_sales_overlap_duplicates"));
    key(places, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !where->isVisible(); }));
    ASSERT_TRUE(review->isVisible());
    review->accept();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    ASSERT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(dialog->tab(), FiscalSalesImportDialog::Proposal);
    ASSERT_TRUE(dialog->state().plan());
    const int seen = int(dialog->state().seenPfr().size());
    EXPECT_GT(seen, 0);
    EXPECT_TRUE(dialog->countersText().endsWith(QStringLiteral("Već evidentirano: %1").arg(seen))) << dialog->countersText().toStdString();
    test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_import_proposal"));

    dialog->importButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !m_dialog || dialog->result() == QDialog::Accepted; })) << dialog->errorText().toStdString();
    // The register now belongs to warehouse 2 alone on the server, and a second import of the
    // same receipts is refused there.
    const ZuvJsonMap options = call(QStringLiteral("options"));
    for (const ZuvJsonValue& w : fiscal_json::listOf(options, "warehouses")) {
        if (fiscal_json::textOf(w.map(), "SIFRA") == u"   2") {
            EXPECT_EQ(fiscal_json::textOf(w.map(), "TEL"), "AB12CD34");
        }
    }
}

TEST_F(FiscalSalesImportDialogTest, AnExportWhoseReceiptsAreAllExcludedOpensTheirListAndEscapeClosesOnlyWhenIdle)
{
    zuv::testing::ReceiptSpec bad;
    bad.pfr = QStringLiteral("XX11XX11-EF56GH78-1");
    bad.tin = QStringLiteral("101234569");
    bad.total = QStringLiteral("999.00");
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml({bad})));
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(dialog->summaryText(), "PIB:  · Računa za obradu: 0 / 1 · Kasa: 0");
    QDialog* issues = dialogNamed(QStringLiteral("fiscalSalesIssues"));
    ASSERT_NE(issues, nullptr);
    EXPECT_EQ(issues->windowTitle(), "Sporni računi (1)");
    issues->accept();
    key(dialog, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(FiscalSalesImportDialogTest, ARegisterWithoutAWarehouseAsksForOneAndF2PicksTheOrderKind)
{
    // A register no warehouse lists, and one of warehouse 3.
    std::vector<zuv::testing::ReceiptSpec> receipts(2);
    receipts[0].pfr = QStringLiteral("NW11NW11-EF56GH78-1");
    receipts[1].pfr = QStringLiteral("CD34EF56-EF56GH78-601");
    for (zuv::testing::ReceiptSpec& r : receipts) {
        r.tin = QStringLiteral("101234569");
        r.time = QStringLiteral("15.01.2026. 09:00:00");
    }
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml(receipts)));
    ASSERT_EQ(dialog->errorText(), QString());
    ZuvTable* cashes = dialog->table();
    ASSERT_EQ(dialog->state().cashRows().size(), 2);
    ASSERT_EQ(dialog->state().cashRows()[0].cash, "NW11NW11");
    ASSERT_FALSE(dialog->state().cashRows()[0].enabled);
    ASSERT_TRUE(dialog->state().cashRows()[0].warehouse.isEmpty());
    // Without a warehouse its cell shows the dash alone; without an order kind its cell is empty.
    ASSERT_TRUE(dialog->state().cashRows()[0].vnal.isEmpty());
    EXPECT_EQ(cashes->cellText(0, 3), u" — ");
    EXPECT_EQ(cashes->cellText(0, 4), QString());
    // Its prefix is painted red until it has a warehouse; the other register's is not.
    const QColor red(0xc6, 0x28, 0x28);
    const auto prefixInRed = [&](int row) {
        test::settle();
        return test::paintedSomewhere(cashes->viewport()->grab().toImage(), cashes->cellRect(row, 1), red);
    };
    EXPECT_TRUE(prefixInRed(0));
    EXPECT_FALSE(prefixInRed(1));

    // Switching on the register of two warehouses opens the warehouse picker titled with it; the
    // chosen warehouse switches it on.
    cashes->setFocus();
    key(cashes, Qt::Key_Space);
    SifarnikListPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = dialog->findChild<SifarnikListPage*>();
        return page && page->isVisible() && !page->isLoading();
    })) << dialog->errorText().toStdString();
    bool titled = false;
    for (QLabel* l : page->findChildren<QLabel*>())
        titled = titled || l->text().startsWith(u"Magacin za kasu NW11NW11");
    EXPECT_TRUE(titled);
    page->table()->setFocus();
    key(page->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && dialog->findChild<SifarnikListPage*>() == nullptr; }));
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_TRUE(dialog->state().cashRows()[0].enabled);
    EXPECT_FALSE(dialog->state().cashRows()[0].warehouse.isEmpty());
    EXPECT_FALSE(prefixInRed(0)) << "a register with its warehouse is not marked";

    // The second register keeps its warehouse; F2 in its order-kind cell offers the kinds.
    key(cashes, Qt::Key_Down);
    key(cashes, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return cashes->isRowEditing(); }));
    enter(cashes, QString());
    key(cashes->cellEditor(), Qt::Key_F2);
    ZuvSifarnikRowsDialog* kinds = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ZuvSifarnikRowsDialog*>(w); d && d->isVisible())
                kinds = d;
        return kinds != nullptr;
    }));
    QTest::keyClicks(kinds->searchField(), QStringLiteral("OTP"));
    ASSERT_TRUE(waitUntil([&] { return kinds->visibleCount() == 1; }));
    kinds->chooseButton()->click();
    ASSERT_TRUE(waitUntil([&] { return cashes->cellEditor() && cashes->cellEditor()->property("text").toString().contains(u"OTP"); }))
        << cashes->errorText().toStdString();
    key(cashes->cellEditor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->state().cashRows()[1].vnal == u"OTP"; })) << cashes->errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !cashes->isRowEditing(); }));
    EXPECT_EQ(cashes->cellText(1, 4), QStringLiteral("OTP — ") + dialog->state().orderKindName(QStringLiteral("OTP")));
    EXPECT_FALSE(dialog->state().orderKindName(QStringLiteral("OTP")).isEmpty());

    // F2 on the first register's row, not edited, offers the kinds at once.
    if (cashes->isRowEditing() && cashes->cellEditor())
        key(cashes->cellEditor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !cashes->isRowEditing() && !cashes->isBusy(); }));
    ASSERT_EQ(dialog->state().cashRows()[1].vnal, u"OTP");
    ASSERT_NE(dialog->state().cashRows()[0].vnal, u"OTP");
    cashes->setFocus();
    key(cashes, Qt::Key_Up);
    ASSERT_EQ(cashes->selectedIndex(), 0);
    key(cashes, Qt::Key_F2);
    kinds = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ZuvSifarnikRowsDialog*>(w); d && d->isVisible())
                kinds = d;
        return kinds != nullptr;
    })) << dialog->errorText().toStdString();
    QTest::keyClicks(kinds->searchField(), QStringLiteral("OTP"));
    ASSERT_TRUE(waitUntil([&] { return kinds->visibleCount() == 1; }));
    kinds->chooseButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().cashRows()[0].vnal == u"OTP"; })) << dialog->errorText().toStdString();
}

// A register still without its warehouse takes one by F2 on its row, and a double click on the
// warehouse of a register offers the picker again.
TEST_F(FiscalSalesImportDialogTest, F2OrADoubleClickPicksTheWarehouseOfARegisterWithoutOne)
{
    std::vector<zuv::testing::ReceiptSpec> receipts(1);
    receipts[0].pfr = QStringLiteral("NW11NW11-EF56GH78-1");
    receipts[0].tin = QStringLiteral("101234569");
    receipts[0].time = QStringLiteral("15.01.2026. 09:00:00");
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml(receipts)));
    ASSERT_EQ(dialog->errorText(), QString());
    ASSERT_EQ(dialog->state().cashRows().size(), 1);
    ASSERT_TRUE(dialog->state().cashRows()[0].warehouse.isEmpty());
    ZuvTable* cashes = dialog->table();
    const auto picker = [&] { return shownPicker(dialog); };
    cashes->setFocus();
    key(cashes, Qt::Key_F2);
    SifarnikListPage* page = picker();
    ASSERT_TRUE(page) << dialog->errorText().toStdString();
    page->table()->setFocus();
    key(page->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && dialog->findChild<SifarnikListPage*>() == nullptr; }));
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_FALSE(dialog->state().cashRows()[0].warehouse.isEmpty());
    EXPECT_TRUE(dialog->state().cashRows()[0].enabled);
    EXPECT_TRUE(dialog->state().cashRows()[0].reason.isEmpty());

    const QRect cell = cashes->cellRect(0, 3);
    ASSERT_TRUE(cell.isValid());
    QTest::mouseDClick(cashes->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    page = picker();
    ASSERT_TRUE(page);
    key(page->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialog->findChild<SifarnikListPage*>() == nullptr; }));
    EXPECT_FALSE(dialog->state().cashRows()[0].warehouse.isEmpty()) << "leaving the picker keeps the warehouse";
}

// Opened from eKnjiženje in its inner window while the program's window is not the active one (a
// window manager may keep the keys on it so): the keys reach the window's own focus widget. F2
// opens the warehouse picker over the import, Esc leaves it, and the keys that follow are the
// import's, never the document list's behind it.
TEST_F(FiscalSalesImportDialogTest, KeysAfterThePickerStayInTheImportOverTheDocumentList)
{
    ZuvDesktopWorkspace* desktop = desktopWithImport();
    QWidget other;
    other.setGeometry(0, 0, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QPointer<AutoPostingApp> app = openPostingWindow(desktop);
    ASSERT_TRUE(app);
    ZuvTable* list = app->findChild<ZuvTable*>();
    ASSERT_TRUE(list);
    const int listed = list->selectedIndex();
    // A register of a warehouse the firm does not know: F2 on it asks for its warehouse.
    FiscalSalesImportDialog* dialog = importOneReceipt(app, QStringLiteral("KY11KY11-EF56GH78-1"), QStringLiteral("16.01.2026. 09:00:00"));
    ASSERT_TRUE(dialog);
    // As the window system hands the keys over: to the window's own focus widget.
    const auto keys = [&] { return m_window->focusWidget(); };
    ASSERT_TRUE(waitUntil([&] { return keys() == dialog->table(); }));
    QTest::keyClick(keys(), Qt::Key_F2);
    SifarnikListPage* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = m_window->findChild<SifarnikListPage*>()) && picker->isVisible() && !picker->isLoading(); }));
    ASSERT_TRUE(keys() && picker->isAncestorOf(keys()));
    QTest::keyClick(keys(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikListPage*>() == nullptr; }));
    EXPECT_EQ(keys(), dialog->table()) << "the keys are the import's again";
    ASSERT_TRUE(keys());
    QTest::keyClick(keys(), Qt::Key_Down);
    EXPECT_EQ(list->selectedIndex(), listed) << "the list behind the import did not move";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(app->errorText(), QString());
}

// An export opened from eKnjiženje in an inner window narrower than the import's wish:
// the import stands inside that window, its heading and its last button whole.
TEST_F(FiscalSalesImportDialogTest, OverANarrowInnerWindowTheImportStandsInsideIt)
{
    ZuvDesktopWorkspace* desktop = desktopWithImport();
    QPointer<AutoPostingApp> app = openPostingWindow(desktop);
    ASSERT_TRUE(app);
    // Narrower than the screen, on which the import may ask for all the width there is.
    const qreal narrow = m_window->screen()->availableGeometry().width() * 0.75;
    const QRectF bounds = desktop->bounds(QStringLiteral("eknjizenje"));
    desktop->resizeWindow(QStringLiteral("eknjizenje"), QPointF(narrow - bounds.width(), 0), 1, 0);
    ASSERT_TRUE(waitUntil([&] { return desktop->bounds(QStringLiteral("eknjizenje")).width() <= narrow + 1; }))
        << desktop->bounds(QStringLiteral("eknjizenje")).width() << " for " << narrow;
    FiscalSalesImportDialog* dialog = importOneReceipt(app, QStringLiteral("NR11NR11-EF56GH78-1"), QStringLiteral("17.01.2026. 09:00:00"));
    ASSERT_TRUE(dialog);
    const ZuvDialogSurface* surface = ZuvDialogSurface::of(dialog);
    ASSERT_TRUE(surface);
    const auto inside = [&] { return surface->rect().contains(QRect(dialog->mapTo(surface, QPoint(0, 0)), dialog->size())); };
    EXPECT_TRUE(waitUntil(inside)) << dialog->width() << " wide over " << surface->width();
    test::saveScreenshot(m_window.get(), QStringLiteral("fiscal_sales_import_in_inner_window"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<FiscalSalesImportDialog*>() == nullptr; }));
}

TEST_F(FiscalSalesImportDialogTest, TheTransferAddsTheSelectedReceiptsMissingArticlesToTheGoodsList)
{
    FiscalSalesOptions options;
    options.set("by_tax_rate", false);
    options.set("goods_prefix", "T");
    options.set("goods_digits", 3);
    FiscalSalesRepository(m_session).saveOptions(options);
    zuv::testing::ReceiptSpec r;
    r.pfr = QStringLiteral("CD34EF56-EF56GH78-501");
    r.tin = QStringLiteral("101234569");
    r.time = QStringLiteral("13.01.2026. 09:00:00");
    r.lines[0].name = QStringLiteral("Čaj od nane");
    r.lines[0].gtin = QStringLiteral("8600000000987");
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml({r})));
    ASSERT_EQ(dialog->errorText(), QString());
    dialog->go(FiscalSalesImportDialog::Articles);
    ASSERT_TRUE(waitUntil([&] { return dialog->tab() == FiscalSalesImportDialog::Articles; }));
    QPushButton* transfer = dialog->transferButton();
    ASSERT_TRUE(transfer->isVisible());
    ASSERT_TRUE(transfer->isEnabled());

    transfer->setFocus();
    key(transfer, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && !dialog->articlesMessage().isEmpty(); }, 20000)) << dialog->errorText().toStdString();
    EXPECT_EQ(dialog->articlesMessage(), "Dodato artikala: 1; uporednih veza: 0.");
    bool local = false;
    for (const QVariantMap& row : SifarnikRepository(m_session).loadRows(QStringLiteral("s_roba")).result())
        local = local || (row.value("sifra").toString() == u"T001" && row.value("naziv").toString() == u"Čaj od nane");
    EXPECT_TRUE(local);
    test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_import_articles_transfer"));

    // Once in the list, the article is recognised and nothing more is added.
    transfer->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }, 20000));
    EXPECT_EQ(dialog->articlesMessage(), "Dodato artikala: 0; uporednih veza: 0.");
}

TEST_F(FiscalSalesImportDialogTest, APeriodOutsideTheExportIsRefusedWhileTyping)
{
    std::vector<zuv::testing::ReceiptSpec> receipts;
    for (const char* day : {"13", "14"}) {
        zuv::testing::ReceiptSpec r;
        r.pfr = QStringLiteral("CD34EF56-EF56GH78-9") + QLatin1String(day);
        r.tin = QStringLiteral("101234569");
        r.time = QLatin1String(day) + QStringLiteral(".01.2026. 10:00:00");
        receipts.push_back(r);
    }
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml(receipts)));
    QLineEdit* from = dialog->periodField(true);
    from->setFocus();
    // A half-typed day over the date mask is no date yet.
    QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(from, QStringLiteral("1301"));
    EXPECT_EQ(dialog->errorText(), "Unesite oba datuma perioda (dd.mm.gggg).") << from->text().toStdString();
    QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(from, QStringLiteral("01.01.2026"));
    EXPECT_EQ(dialog->errorText(), "Period mora biti unutar 13.01.2026 – 14.01.2026, a Od ne sme biti posle Do.");
    QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(from, QStringLiteral("14.01.2026"));
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(dialog->summaryText(), "PIB: 101234569 · Računa za obradu: 1 / 2 · Kasa: 1");
    // The day's digits alone fill the date mask: the dots are the mask's.
    QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(from, QStringLiteral("13012026"));
    EXPECT_EQ(from->text(), "13.01.2026");
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(dialog->summaryText(), "PIB: 101234569 · Računa za obradu: 2 / 2 · Kasa: 1");
    // At each field's end the calendar of the icon set, named "Izaberi datum".
    QList<QPushButton*> calendars;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->toolTip() == u"Izaberi datum")
            calendars.append(b);
    ASSERT_EQ(calendars.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QLineEdit* field = dialog->periodField(i == 0);
        QPushButton* calendar = calendars[i];
        EXPECT_EQ(calendar->text(), QString());
        EXPECT_TRUE(test::showsIcon(calendar, ZuvIcon::Calendar));
        EXPECT_TRUE(test::paintsItsIcon(calendar));
        const int gap = calendar->mapTo(dialog, QPoint()).x() - field->mapTo(dialog, QPoint(field->width(), 0)).x();
        EXPECT_TRUE(gap >= 0 && gap <= 8) << gap;
        // Enter in the field takes the period; it presses no button of the dialog, and none is
        // marked as the one it would press.
        EXPECT_FALSE(calendar->isDefault());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        test::settle();
        const QWidgetList all = QApplication::allWidgets();
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](QWidget* w) { return w->isVisible() && w->objectName().startsWith(u"zuv-date-picker"); }));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->errorText(), QString());
    }
}

// Another workstation imports the same receipts between the proposal and "Dodaj u kontejner":
// the server refuses the stale check with its text, the dialog stays open, nothing is recorded twice.
TEST_F(FiscalSalesImportDialogTest, AnImportAfterAnotherOneOfTheSameReceiptsIsRefusedAsStale)
{
    std::vector<zuv::testing::ReceiptSpec> receipts;
    for (int n : {981, 982}) {
        zuv::testing::ReceiptSpec r;
        r.pfr = QStringLiteral("CD34EF56-EF56GH78-%1").arg(n);
        r.tin = QStringLiteral("101234569");
        r.time = QStringLiteral("17.01.2026. 11:00:00");
        receipts.push_back(r);
    }
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml(receipts)));
    ASSERT_EQ(dialog->errorText(), QString());
    ZuvTable* cashes = dialog->table();
    ASSERT_EQ(cashes->rows().size(), 1);
    cashes->setFocus();
    key(cashes, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return cashes->isRowEditing(); }));
    enter(cashes, QString());
    enter(cashes, QStringLiteral("OTP"));
    ASSERT_TRUE(waitUntil([&] { return dialog->state().cashRows()[0].vnal == u"OTP" && dialog->state().cashRows()[0].enabled; }));
    test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_import_cashes"));
    // A drawn line across the dialog parts the export's lines from the tab buttons.
    {
        const QImage shown = dialog->grab().toImage();
        const int above = dialog->findChild<QLabel*>(QStringLiteral("fiscalSalesSummary"))->geometry().bottom();
        int below = shown.height();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == u"Kase i magacini")
                below = b->mapTo(dialog, QPoint()).y();
        ASSERT_LT(above, below);
        const QColor window = dialog->palette().color(QPalette::Window);
        bool ruled = false;
        for (int y = above + 1; y < below && !ruled; ++y) {
            int inked = 0;
            for (int x = 12; x < shown.width() - 12; ++x) {
                const QColor c = shown.pixelColor(x, y);
                inked += std::abs(c.red() - window.red()) + std::abs(c.green() - window.green()) + std::abs(c.blue() - window.blue()) > 24;
            }
            ruled = inked > (shown.width() - 24) * 9 / 10;
        }
        EXPECT_TRUE(ruled);
    }
    dialog->go(FiscalSalesImportDialog::Receipts);
    ASSERT_TRUE(waitUntil([&] { return dialog->table()->rows().size() == 2; }));
    // The current tab's button is painted in the colour of selected buttons, the others are not.
    const auto painted = [&](const QString& title) {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == title)
                return b->grab().toImage().pixelColor(4, b->height() / 2);
        return QColor();
    };
    // (the style shades the face, so the hue is compared, not the exact colour)
    const QColor selected = ZuvConfirmDialog::selectedButtonColor();
    const QColor current = painted(QStringLiteral("Izvorni računi"));
    EXPECT_LE(std::abs(current.hslHue() - selected.hslHue()), 10) << current.name().toStdString();
    EXPECT_GE(current.hslSaturation(), 100) << current.name().toStdString();
    EXPECT_LE(painted(QStringLiteral("Kase i magacini")).hslSaturation(), 40);
    // "Dodaj u kontejner" is the filled main action, "Predloži dokumenta" an outlined one: the
    // action colour fills the first's face and frames the second's.
    const auto actionColour = [](const QColor& c) {
        return std::abs(c.red() - 0x1f) + std::abs(c.green() - 0x5f) + std::abs(c.blue() - 0xa8) < 90;
    };
    const QImage filledFace = dialog->importButton()->grab().toImage();
    const QImage outlinedFace = dialog->proposeButton()->grab().toImage();
    EXPECT_TRUE(actionColour(filledFace.pixelColor(6, filledFace.height() / 2)));
    EXPECT_TRUE(actionColour(outlinedFace.pixelColor(0, outlinedFace.height() / 2)) || actionColour(outlinedFace.pixelColor(1, outlinedFace.height() / 2)));
    EXPECT_FALSE(actionColour(outlinedFace.pixelColor(6, outlinedFace.height() / 2)));
    // "Izveštaj" beside the receipts carries the printer of the icon set.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == u"Izveštaj") {
            EXPECT_TRUE(b->isVisible());
            EXPECT_TRUE(test::showsIcon(b, ZuvIcon::Print));
            EXPECT_TRUE(test::paintsItsIcon(b));
        }
    test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_import_receipts"));
    dialog->go(FiscalSalesImportDialog::Cashes);
    dialog->proposeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && dialog->tab() == FiscalSalesImportDialog::Proposal; }))
        << dialog->errorText().toStdString();
    ASSERT_TRUE(dialog->state().plan());
    const FiscalSalesPlan proposed = *dialog->state().plan();
    ASSERT_EQ(proposed.groups.size(), 1);

    // The other workstation's import of the same proposal.
    ZuvJsonList groups;
    for (const FiscalSalesDocument& d : proposed.groups)
        groups.push_back(d.toJson());
    const QString xml = dialog->state().xml();
    const ZuvJsonMap overlap = call(QStringLiteral("overlap"), ZuvJsonMap().set("xml", xml).set("groups", groups));
    call(QStringLiteral("import"), ZuvJsonMap().set("xml", xml).set("groups", groups).set("overlap_revision", fiscal_json::textOf(overlap, "revision")));

    dialog->importButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && !dialog->errorText().isEmpty(); }));
    EXPECT_EQ(dialog->errorText(), "Raniji uvozi su se u međuvremenu promenili. Ponovo predložite dokumenta.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    int listed = 0;
    const ZuvJsonMap documents = call(QStringLiteral("documents"));
    for (const ZuvJsonValue& d : fiscal_json::listOf(documents, "documents"))
        listed += fiscal_json::textOf(d.map(), "id") == proposed.groups[0].id ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

TEST_F(FiscalSalesImportDialogTest, F1OpensTheImportsHelpWhereverTheFocusIs)
{
    zuv::testing::ReceiptSpec r;
    r.pfr = QStringLiteral("CD34EF56-EF56GH78-971");
    r.tin = QStringLiteral("101234569");
    r.time = QStringLiteral("15.01.2026. 10:00:00");
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml({r})));
    ASSERT_EQ(dialog->errorText(), QString());
    QWidget* help = test::fiscalSalesHelpAfterF1(dialog->table());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(test::fiscalSalesHelpClosedBy(help, Qt::Key_Escape));
    dialog->go(FiscalSalesImportDialog::Options);
    QLineEdit* field = dialog->optionField(QStringLiteral("goods_20"));
    ASSERT_TRUE(waitUntil([&] { return field && field->isVisible(); }));
    help = test::fiscalSalesHelpAfterF1(field);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(test::fiscalSalesHelpClosedBy(help, Qt::Key_Escape));
    EXPECT_EQ(dialog->result(), 0) << "Escape closed the help, not the import";
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

TEST_F(FiscalSalesImportDialogTest, SettingsAreSavedOnTheServerAndHereOnlyWhenChangedAndValid)
{
    zuv::testing::ReceiptSpec r;
    r.pfr = QStringLiteral("CD34EF56-EF56GH78-77");
    r.tin = QStringLiteral("101234569");
    r.time = QStringLiteral("15.01.2026. 10:00:00");
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml({r})));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // "Sačuvaj postavke" is a small italic button: its letters lower than those of "Zatvori".
    QPushButton* close = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        close = b->text() == u"Zatvori" ? b : close;
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(dialog->saveButton()->font().italic());
    EXPECT_LT(QFontMetrics(dialog->saveButton()->font()).height(), QFontMetrics(close->font()).height());
    dialog->go(FiscalSalesImportDialog::Options);
    ASSERT_TRUE(waitUntil([&] { return dialog->tab() == FiscalSalesImportDialog::Options; }));
    QLineEdit* start = dialog->optionField(QStringLiteral("day_offset_minutes"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), "00:00");
    // The goods codes are picked from the list of goods, the partner by the magnifier.
    for (const auto& [key, glyph] : {std::pair{"goods_20", ZuvIcon::List}, std::pair{"goods_10", ZuvIcon::List},
                                     std::pair{"goods_0", ZuvIcon::List}, std::pair{"consumer_partner", ZuvIcon::Search}}) {
        QLineEdit* field = dialog->optionField(QString::fromLatin1(key));
        ASSERT_NE(field, nullptr) << key;
        const QPoint middle = field->mapTo(dialog, QPoint(field->width(), field->height() / 2));
        QToolButton* picker = nullptr;
        for (QToolButton* b : field->parentWidget()->findChildren<QToolButton*>())
            if (b->toolTip() == u"Izbor iz šifarnika (F2)" && b->mapTo(dialog, QPoint()).x() >= middle.x()
                && std::abs(b->mapTo(dialog, QPoint(0, b->height() / 2)).y() - middle.y()) <= 4
                && (!picker || b->mapTo(dialog, QPoint()).x() < picker->mapTo(dialog, QPoint()).x()))
                picker = b;
        ASSERT_NE(picker, nullptr) << key;
        EXPECT_TRUE(test::showsIcon(picker, glyph)) << key;
    }

    const auto type = [&](QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    };
    type(start, QStringLiteral("24:00"));
    ASSERT_TRUE(dialog->saveButton()->isEnabled());
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->errorText().isEmpty(); }));
    EXPECT_EQ(dialog->errorText(), "Početak dana unesite kao HH:mm.");
    EXPECT_TRUE(dialog->saveButton()->isEnabled());

    type(start, QStringLiteral("7:05"));
    // A replacement article the goods list lacks opens the goods picker on saving: leaving it
    // refuses the save, a chosen article is saved in its place.
    QLineEdit* goods = dialog->optionField(QStringLiteral("goods_20"));
    type(goods, QStringLiteral("NEMA"));
    const auto picker = [&] { return shownPicker(dialog); };
    dialog->saveButton()->click();
    SifarnikListPage* page = picker();
    ASSERT_TRUE(page) << dialog->errorText().toStdString();
    page->table()->setFocus();
    key(page->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialog->errorText() == u"Izaberite postojeću šifru robe za Roba za stopu 20%."; }))
        << dialog->errorText().toStdString();
    EXPECT_EQ(goods->text(), "NEMA");
    EXPECT_EQ(dialog->settingsMessage(), QString());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    dialog->saveButton()->click();
    page = picker();
    ASSERT_TRUE(page) << dialog->errorText().toStdString();
    page->table()->setFocus();
    key(page->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->settingsMessage() == u"Postavke su sačuvane."; })) << dialog->errorText().toStdString();
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    const QString picked = goods->text();
    EXPECT_NE(picked, "NEMA");
    EXPECT_FALSE(picked.isEmpty());
    const ZuvJsonMap options = call(QStringLiteral("options"));
    const ZuvJsonValue* settings = options.find(QStringLiteral("settings"));
    ASSERT_TRUE(settings && settings->isMap());
    EXPECT_EQ(settings->map().find(QStringLiteral("day_offset_minutes"))->toInteger(), 425);
    EXPECT_EQ(settings->map().find(QStringLiteral("goods_20"))->text(), picked);
    EXPECT_EQ(FiscalSalesRepository(m_session).options().text(QStringLiteral("goods_20")), picked);
    // Typing the old text again leaves nothing to save.
    type(start, QStringLiteral("07:06"));
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_EQ(dialog->settingsMessage(), QString());
    type(start, QStringLiteral("07:05"));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_import_options"));
}

// The options tab as the user meets it at a wide, a middle and a narrow window: the two goods-code
// frames side by side only from 1100 px, the ways of finding codes stacked in a frame under 700 px,
// the ten boxes and three fields in wrapping rows, the payment settings under their box, and the
// document-kind table reached by scrolling.
TEST_F(FiscalSalesImportDialogTest, TheOptionsTabArrangesItselfByItsWidth)
{
    FiscalSalesImportDialog* dialog = openOptionsOfOneReceipt("EF56GH78-GH78IJ90-71");
    ASSERT_TRUE(dialog);
    const auto child = [dialog](const char* name) { return dialog->findChild<QWidget*>(QLatin1String(name)); };
    QWidget* section = child("fiscalGoodsCodeSection");
    QWidget* codes = child("fiscalCodesFrame");
    QWidget* adding = child("fiscalAddingFrame");
    QWidget* boxes = child("fiscalOptionBoxes");
    QWidget* fields = child("fiscalOptionFields");
    ASSERT_TRUE(section && codes && adding && boxes && fields);
    auto* byRate = dialog->findChild<QRadioButton*>();
    ASSERT_TRUE(byRate);
    for (const int width : {1500, 1000, 640}) {
        dialog->resize(width, 900);
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents();
            return dialog->width() == std::max(width, dialog->minimumWidth()) && section->isVisible();
        })) << width << ": " << dialog->width();
        const int w = section->width();
        // Settled once the row of frames stands as its width asks.
        const bool side = w >= 1100;
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents();
            return side ? adding->width() == 340 && adding->y() == codes->y() : adding->y() > codes->y() + codes->height() - 1;
        })) << width << ": section " << w << ", adding " << adding->width();
        if (side) {
            EXPECT_EQ(codes->width(), w - 356) << width;
            EXPECT_EQ(adding->height(), codes->height()) << width;
        } else {
            EXPECT_EQ(codes->width(), w) << width;
            EXPECT_EQ(adding->width(), w) << width;
            EXPECT_EQ(adding->y(), codes->y() + codes->height() + 16) << width;
        }
        // The two ways of finding codes: beside one another from 700 px of their frame, else stacked.
        QRadioButton* byName = nullptr;
        for (QRadioButton* r : dialog->findChildren<QRadioButton*>())
            if (r != byRate)
                byName = r;
        ASSERT_TRUE(byName);
        if (codes->width() >= 700)
            EXPECT_EQ(byName->mapTo(codes, QPoint()).y(), byRate->mapTo(codes, QPoint()).y()) << width;
        else
            EXPECT_GT(byName->mapTo(codes, QPoint()).y(), byRate->mapTo(codes, QPoint()).y() + byRate->height()) << width;
        // Ten boxes 320 wide, as many in a line as the row holds, each text whole.
        const QList<QCheckBox*> options = boxes->findChildren<QCheckBox*>();
        ASSERT_EQ(options.size(), 10);
        int lines = 0, lastY = -1;
        for (QCheckBox* box : options) {
            EXPECT_EQ(box->width(), 320) << box->text().toStdString();
            EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
            // A line's items stand centred in it; the payments' box stands in a column of its own.
            QWidget* item = box->parentWidget() == boxes ? box : box->parentWidget();
            const int y = item->geometry().center().y();
            if (y > lastY) {
                ++lines;
                lastY = y;
            }
        }
        const int perLine = std::max(1, (boxes->width() + 8) / (320 + 8));
        EXPECT_EQ(lines, (10 + perLine - 1) / perLine) << width;
        // "Podešavanja plaćanja" with its icon stands under "Prenesi opcije plaćanja".
        auto* transfer = dialog->findChild<QCheckBox*>(QStringLiteral("fiscalOption_copy_card_cheque"));
        auto* payments = dialog->findChild<QPushButton*>(QStringLiteral("fiscalPaymentSettings"));
        ASSERT_TRUE(transfer && payments);
        EXPECT_FALSE(payments->icon().isNull());
        EXPECT_EQ(payments->mapTo(boxes, QPoint()).x(), transfer->mapTo(boxes, QPoint()).x());
        EXPECT_GE(payments->mapTo(boxes, QPoint()).y(), transfer->mapTo(boxes, QPoint()).y() + transfer->height());
        EXPECT_GE(payments->width(), payments->sizeHint().width());
        // Three fields, each a third of the row less the gaps of 20 px.
        const QList<QWidget*> cells = fields->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(cells.size(), 3);
        for (QWidget* cell : cells)
            EXPECT_EQ(cell->width(), (fields->width() - 40) / 3) << width;
        // The document-kind table is reached whole by scrolling the tab.
        ZuvTable* kinds = dialog->kindsTable();
        auto* pane = dialog->findChild<ZuvParameterScrollPane*>(QStringLiteral("fiscalSalesOptionsPane"));
        ASSERT_TRUE(pane);
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents();
            pane->scrollArea()->ensureWidgetVisible(kinds, 0, 0);
            QWidget* viewport = pane->scrollArea()->viewport();
            return viewport->rect().contains(QRect(kinds->mapTo(viewport, QPoint()), kinds->size()));
        })) << width << ": " << QRect(kinds->mapTo(pane->scrollArea()->viewport(), QPoint()), kinds->size()).bottom() << " in "
            << pane->scrollArea()->viewport()->height();
        EXPECT_GE(kinds->height(), 200);
        test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_options_%1_table").arg(width));
        pane->scrollArea()->ensureVisible(0, 0);
        test::runQueuedWork();
        test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_options_%1").arg(width));
    }
}

// The prefix and digits of new article codes carry their tooltips and are taken over only when
// the options are read (here on saving); the EAN check says what it does under its box.
TEST_F(FiscalSalesImportDialogTest, NewArticleCodeFieldsAreTakenOverWhenTheSettingsAreRead)
{
    FiscalSalesImportDialog* dialog = openOptionsOfOneReceipt("CD34EF56-EF56GH78-78");
    ASSERT_EQ(dialog->tab(), FiscalSalesImportDialog::Options);
    auto* subtitle = dialog->findChild<QLabel*>(QStringLiteral("fiscalCheckEanSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->text(), QStringLiteral("Prvo EAN, zatim naziv ako nema poklapanja."));
    QLineEdit* prefix = dialog->optionField(QStringLiteral("goods_prefix"));
    QLineEdit* digits = dialog->optionField(QStringLiteral("goods_digits"));
    ASSERT_TRUE(prefix && digits);
    EXPECT_EQ(prefix->toolTip(), QStringLiteral("Prefiks novih šifara artikala. Može biti prazan; ne menja postojeće šifre."));
    EXPECT_EQ(digits->toolTip(), QStringLiteral("Broj cifara numeričkog nastavka novih šifara uz prefiks."));
    const QString storedPrefix = dialog->state().options().text(QStringLiteral("goods_prefix"));
    prefix->setFocus();
    QTest::keyClick(prefix, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(prefix, QStringLiteral("NOVA-"));
    digits->setFocus();
    QTest::keyClick(digits, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(digits, QStringLiteral("20"));
    EXPECT_EQ(dialog->state().options().text(QStringLiteral("goods_prefix")), storedPrefix) << "typing alone writes no option";
    ASSERT_TRUE(dialog->saveButton()->isEnabled()) << "the typed texts count as a change";
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->errorText().isEmpty(); }));
    EXPECT_EQ(dialog->errorText(), "Prefiks i nastavak moraju stati u najviše 13 mesta.");
    QTest::keyClick(digits, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(digits, QStringLiteral("6"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->settingsMessage() == u"Postavke su sačuvane."; })) << dialog->errorText().toStdString();
    EXPECT_EQ(dialog->state().options().text(QStringLiteral("goods_prefix")), QStringLiteral("NOVA-"));
    EXPECT_EQ(FiscalSalesRepository(m_session).options().text(QStringLiteral("goods_digits")).toInt(), 6);
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

TEST_F(FiscalSalesImportDialogTest, DocumentKindsAndPaymentFieldsAreChosenOnTheOptionsTab)
{
    zuv::testing::ReceiptSpec r;
    r.pfr = QStringLiteral("CD34EF56-EF56GH78-88");
    r.tin = QStringLiteral("101234569");
    r.time = QStringLiteral("15.01.2026. 11:00:00");
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml({r})));
    dialog->go(FiscalSalesImportDialog::Options);
    ASSERT_TRUE(waitUntil([&] { return dialog->tab() == FiscalSalesImportDialog::Options; }));
    ZuvTable* kinds = dialog->kindsTable();
    ASSERT_EQ(kinds->rows().size(), 5);
    int sale = -1;
    for (int i = 0; i < kinds->rows().size(); ++i) {
        const QString kind = kinds->rows()[i].value("kind").toString();
        if (kind == u"PROMET-PRODAJA")
            sale = i;
        EXPECT_EQ(kinds->rows()[i].value("storno").toBool(), kind == u"AVANS-REFUNDACIJA") << kind.toStdString();
    }
    ASSERT_GE(sale, 0);
    EXPECT_EQ(kinds->rows()[sale].value("code").toString(), "O");
    // A code the server does not offer is refused; an offered one is kept.
    kinds->setFocus();
    for (int i = 0; i < sale; ++i)
        key(kinds, Qt::Key_Down);
    key(kinds, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return kinds->isRowEditing(); }));
    enter(kinds, QStringLiteral("Q"));
    EXPECT_EQ(kinds->errorText(), "Izaberite dozvoljenu oznaku dokumenta.");
    enter(kinds, QStringLiteral("MP"));
    ASSERT_TRUE(waitUntil([&] { return !kinds->isRowEditing(); })) << kinds->errorText().toStdString();
    const ZuvJsonValue* codes = dialog->state().options().value(QStringLiteral("document_kinds"));
    ASSERT_TRUE(codes && codes->isMap());
    EXPECT_EQ(codes->map().find(QStringLiteral("PROMET-PRODAJA"))->text(), "MP");
    // Space turns the storno of the selected kind.
    key(dialog->kindsTable(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        const ZuvJsonValue* storno = dialog->state().options().value(QStringLiteral("document_storno"));
        return storno && storno->isMap() && storno->map().find(QStringLiteral("PROMET-PRODAJA"))
               && storno->map().find(QStringLiteral("PROMET-PRODAJA"))->toBool();
    })) << "Space did not turn the storno of the selected kind";
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
}

TEST_F(FiscalSalesImportDialogTest, OptionCodesArePickedWithF2)
{
    zuv::testing::ReceiptSpec r;
    r.pfr = QStringLiteral("CD34EF56-EF56GH78-89");
    r.tin = QStringLiteral("101234569");
    r.time = QStringLiteral("15.01.2026. 11:00:00");
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml({r})));
    dialog->go(FiscalSalesImportDialog::Options);
    ASSERT_TRUE(waitUntil([&] { return dialog->tab() == FiscalSalesImportDialog::Options; }));

    // Enter on a replacement article the goods list lacks opens the goods picker; the chosen
    // article takes its place.
    QLineEdit* goods = dialog->optionField(QStringLiteral("goods_20"));
    ASSERT_TRUE(goods->isEnabled());
    goods->setFocus();
    QTest::keyClicks(goods, QStringLiteral("NEMA"));
    key(goods, Qt::Key_Return);
    SifarnikListPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = dialog->findChild<SifarnikListPage*>();
        return page && page->isVisible() && !page->isLoading();
    }));
    page->table()->setFocus();
    key(page->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && dialog->findChild<SifarnikListPage*>() == nullptr; }));
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_NE(goods->text(), "NEMA");
    EXPECT_FALSE(goods->text().isEmpty());
    EXPECT_EQ(dialog->state().options().text(QStringLiteral("goods_20")), goods->text());

    // F2 in a document kind's code offers the server's document codes.
    ZuvTable* kinds = dialog->kindsTable();
    kinds->setFocus();
    key(kinds, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return kinds->isRowEditing(); }));
    const QString before = kinds->rows()[0].value("code").toString();
    key(kinds->cellEditor(), Qt::Key_F2);
    // The codes come from the server before the list opens over the cell.
    ASSERT_TRUE(waitUntil([&] { return ZuvTableMenu::active() != nullptr; })) << kinds->errorText().toStdString();
    ASSERT_NE(QApplication::focusWidget(), kinds->cellEditor()) << kinds->errorText().toStdString();
    // Another code of the list, chosen by a click.
    ZuvTableMenuItem* other = nullptr;
    for (ZuvTableMenuItem* item : ZuvTableMenu::active()->findChildren<ZuvTableMenuItem*>())
        if (!other && item->options().value.toString() != before)
            other = item;
    ASSERT_NE(other, nullptr);
    const QString chosen = other->options().value.toString();
    QTest::mouseClick(other, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return kinds->cellEditor() && kinds->cellEditor()->property("text").toString() != before; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    key(kinds->cellEditor(), Qt::Key_Return);
    const QString kind = kinds->rows()[0].value("kind").toString();
    const auto stored = [&] { return dialog->state().options().value(QStringLiteral("document_kinds"))->map().find(kind)->text(); };
    ASSERT_TRUE(waitUntil([&] { return stored() == chosen; })) << kinds->errorText().toStdString() << " " << stored().toStdString();
}

// Its own suite: it empties the goods list of its server.
class FiscalSalesFirstArticleTest : public FiscalSalesImportDialogTest
{};

TEST_F(FiscalSalesFirstArticleTest, AnEmptyGoodsListGetsItsFirstArticleThroughTheEditor)
{
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        db.execute(QStringLiteral("DELETE FROM s_roba"));
    }
    SifarnikRepository(m_session).syncTable(QStringLiteral("s_roba"), true).waitForFinished();
    FiscalSalesOptions options;
    options.set("by_tax_rate", false);
    FiscalSalesRepository(m_session).saveOptions(options);
    zuv::testing::ReceiptSpec r;
    r.pfr = QStringLiteral("CD34EF56-EF56GH78-701");
    r.tin = QStringLiteral("101234569");
    r.time = QStringLiteral("13.01.2026. 09:00:00");
    r.lines[0].name = QStringLiteral("Kroasan");
    r.lines[0].gtin = QStringLiteral("8600000000949");
    FiscalSalesImportDialog* dialog = open(writeExport(zuv::testing::exportXml({r})));
    dialog->go(FiscalSalesImportDialog::Articles);
    ASSERT_TRUE(waitUntil([&] { return dialog->tab() == FiscalSalesImportDialog::Articles; }));
    dialog->transferButton()->click();

    // The server asks for the very first article: the goods editor opens with the receipt's article.
    SifarnikEditDialog* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }, 20000)) << dialog->errorText().toStdString();
    EXPECT_EQ(editor->field("sifra")->text(), "0000000000001");
    EXPECT_EQ(editor->field("naziv")->text(), "Kroasan");
    EXPECT_EQ(editor->field("matbr")->text(), "8600000000949");
    QAbstractButton* save = nullptr;
    for (QAbstractButton* b : editor->window()->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == u"Snimi")
            save = b;
    ASSERT_NE(save, nullptr);
    save->click();
    // Saved, the transfer is asked again: the article is now found by its name and nothing more is added.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy() && !dialog->articlesMessage().isEmpty(); }, 20000)) << dialog->errorText().toStdString();
    EXPECT_EQ(dialog->errorText(), QString());
    EXPECT_EQ(dialog->articlesMessage(), "Dodato artikala: 0; uporednih veza: 0.");
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) || '|' || MAX(TRIM(naziv)) FROM s_roba")), QStringLiteral("1|Kroasan"));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// Notes every "Obrada u toku…" window shown, with its text, as the user would see it come and go.
class ProgressWindowWatcher : public QObject
{
public:
    ProgressWindowWatcher() { qApp->installEventFilter(this); }
    ~ProgressWindowWatcher() override { qApp->removeEventFilter(this); }
    QStringList shown;

    static QWidget* current()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"zuvXmlProgress" && w->isVisible())
                return w;
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == u"zuvXmlProgress")
            if (auto* text = watched->findChild<QLabel*>(QStringLiteral("zuvXmlProgressText")))
                shown << text->text();
        return false;
    }
};

TEST_F(FiscalSalesImportDialogTest, LoadingRunsUnderTheProcessingWindowAndAnUnreachableServerIsSaidInWords)
{
    zuv::testing::ReceiptSpec r;
    r.pfr = QStringLiteral("PW11PW11-EF56GH78-1");
    r.tin = QStringLiteral("101234569");
    const QString path = writeExport(zuv::testing::exportXml({r}));
    {
        ProgressWindowWatcher watcher;
        FiscalSalesImportDialog* dialog = open(path);
        EXPECT_EQ(dialog->errorText(), QString());
        EXPECT_EQ(watcher.shown, QStringList{QStringLiteral("Obrada u toku…")});
        EXPECT_EQ(ProgressWindowWatcher::current(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        delete m_dialog.data();
    }

    // The work server stopped answering: the red line says so in words and the dialog stays.
    AppSession away = m_session;
    away.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    m_dialog = new FiscalSalesImportDialog(away, path, m_window.get());
    m_dialog->show();
    ASSERT_TRUE(waitUntil([&] { return !m_dialog->isBusy(); }, 20000));
    EXPECT_EQ(m_dialog->errorText(), "Nije moguće povezivanje sa serverom. Proverite internet vezu i adresu servera.");
    EXPECT_EQ(m_dialog->findChild<QLabel*>(QStringLiteral("fiscalSalesError"))->text(), m_dialog->errorText());
    EXPECT_EQ(ProgressWindowWatcher::current(), nullptr);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_FALSE(m_dialog->proposeButton()->isEnabled());
    key(m_dialog, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !m_dialog->isVisible(); }));
}

QCoro::Task<QString> failureOfProgress(QWidget* context, std::function<QCoro::Task<void>()> work)
{
    try {
        co_await withZuvXmlProgress(context, std::move(work));
    } catch (const AppError& e) {
        co_return e.message();
    }
    co_return QString();
}

TEST(FiscalSalesProgress, TheProcessingWindowStaysUntilTheWorkEndsAndPassesItsFailureOn)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow();
    bool release = false;
    bool ran = false;
    QString failure = QStringLiteral("-");
    const std::function<QCoro::Task<void>()> waiting = [&]() -> QCoro::Task<void> {
        ran = true;
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    };
    [](QWidget* w, std::function<QCoro::Task<void>()> work, QString* out) -> QCoro::Task<void> {
        *out = co_await failureOfProgress(w, std::move(work));
    }(window.get(), waiting, &failure);
    QWidget* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shown = ProgressWindowWatcher::current()) != nullptr && ran; }));
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("zuvXmlProgressText"))->text(), "Obrada u toku…");
    EXPECT_TRUE(shown->isModal());
    // A turning circle of 28 x 28 stands 18 above the text.
    auto* circle = shown->findChild<ZuvBusyIndicator*>();
    ASSERT_NE(circle, nullptr);
    QLabel* text = shown->findChild<QLabel*>(QStringLiteral("zuvXmlProgressText"));
    ASSERT_TRUE(waitUntil([&] { return circle->isAnimating() && text->isVisible(); }));
    EXPECT_EQ(circle->shape(), ZuvBusyIndicator::Shape::Circle);
    EXPECT_EQ(circle->size(), QSize(28, 28));
    // As painted: the first dark row of the text lies 18 under the circle's box, plus only the
    // blank the font keeps above its capitals (not the window's spare height).
    ASSERT_TRUE(waitUntil([&] { return text->height() > 0 && !shown->grab().isNull(); }));
    const QImage painted = shown->grab().toImage();
    const int circleBottom = circle->mapTo(shown, QPoint(0, circle->height())).y();
    int inkTop = -1;
    for (int y = circleBottom; y < painted.height() && inkTop < 0; ++y)
        for (int x = 0; x < painted.width() && inkTop < 0; ++x)
            if (qGray(painted.pixel(x, y)) < 110)
                inkTop = y;
    ASSERT_GE(inkTop, 0) << "the text is painted";
    const QFontMetrics metrics = text->fontMetrics();
    EXPECT_GE(inkTop - circleBottom, 18);
    EXPECT_LE(inkTop - circleBottom, 18 + metrics.ascent() - metrics.capHeight() + 2);
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
    test::saveScreenshot(shown, QStringLiteral("xml_progress_window"));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Neither Escape nor closing removes it.
    QTest::keyClick(shown, Qt::Key_Escape);
    shown->close();
    EXPECT_EQ(ProgressWindowWatcher::current(), shown);
    release = true;
    ASSERT_TRUE(waitUntil([&] { return failure != u"-"; }));
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(ProgressWindowWatcher::current(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A failing work's text comes back, the window gone.
    failure = QStringLiteral("-");
    const std::function<QCoro::Task<void>()> failing = []() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw AppError(QStringLiteral("Izvoz nije ispravan."));
    };
    [](QWidget* w, std::function<QCoro::Task<void>()> work, QString* out) -> QCoro::Task<void> {
        *out = co_await failureOfProgress(w, std::move(work));
    }(window.get(), failing, &failure);
    ASSERT_TRUE(waitUntil([&] { return failure != u"-"; }));
    EXPECT_EQ(failure, "Izvoz nije ispravan.");
    EXPECT_EQ(ProgressWindowWatcher::current(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A screen no longer shown runs nothing.
    ran = false;
    window->hide();
    failure = QStringLiteral("-");
    [](QWidget* w, std::function<QCoro::Task<void>()> work, QString* out) -> QCoro::Task<void> {
        *out = co_await failureOfProgress(w, std::move(work));
    }(window.get(), waiting, &failure);
    ASSERT_TRUE(waitUntil([&] { return failure != u"-"; }));
    EXPECT_EQ(failure, "Prozor za uvoz je zatvoren.");
    EXPECT_FALSE(ran);
}

TEST(FiscalSalesErrorText, AFailureIsShownInTheUsersWords)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:1/auto-posting/fiscal-sales/options"));
    struct Case
    {
        std::function<void()> thrower;
        QString shown;
    };
    const std::vector<Case> cases{
        {[&] { throw server::HttpError(server::HttpError::Kind::Connection, QStringLiteral("Veza odbijena."), url); },
         QStringLiteral("Nije moguće povezivanje sa serverom. Proverite internet vezu i adresu servera.")},
        {[&] { throw server::HttpError(server::HttpError::Kind::NameLookup, QStringLiteral("Adresa nepoznata."), url); },
         QStringLiteral("Nije moguće povezivanje sa serverom. Proverite internet vezu i adresu servera.")},
        {[&] { throw server::HttpError(server::HttpError::Kind::Timeout, QStringLiteral("Server nije odgovorio na vreme."), url); },
         QStringLiteral("Server nije odgovorio na vreme. Proverite vezu i pokušajte ponovo.")},
        {[&] { throw server::HttpError(server::HttpError::Kind::Tls, QStringLiteral("Nije moguće uspostaviti bezbednu vezu sa serverom."), url); },
         QStringLiteral("Nije moguće uspostaviti bezbednu vezu sa serverom.")},
        {[] { throw AppError(QStringLiteral("Bad state: Exception: FormatException: Neispravan datum.")); }, QStringLiteral("Neispravan datum.")},
        {[] { throw AppError(QStringLiteral("Exception: Exception: Exception: Exception: ostalo")); }, QStringLiteral("Exception: ostalo")},
        {[] { throw AppError(QStringLiteral("/fisk/save HTTP 500: Internal Server Error")); },
         QStringLiteral("Greška servera (HTTP 500): Interna greška servera")},
        {[] { throw AppError(QStringLiteral("Nema dokumenata za uvoz.")); }, QStringLiteral("Nema dokumenata za uvoz.")},
        {[] { throw std::runtime_error("FormatException: Loš XML"); }, QStringLiteral("Loš XML")},
    };
    for (const Case& c : cases) {
        try {
            c.thrower();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            EXPECT_EQ(emailErrorText(e), c.shown);
        }
    }
}

} // namespace
} // namespace zuv
