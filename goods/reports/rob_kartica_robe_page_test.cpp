// The stock card as an operator meets it, over the real zuv_server: an article typed, the report
// run from the keyboard, the running balances, totals and caption read back, a row's e-invoice
// opened, and the options the card keeps per firm.

#include "goods/reports/rob_kartica_robe_page.h"
#include "goods/reports/rob_report_output_actions.h"

#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_row_picker.h"

#include "app/desktop/zuv_native_preview.h"
#include "goods/reports/rob_report_outputs.h"
#include "reports/screens/zuv_report_parameters_toggle.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "app/desktop/zuv_app_desktop_session.h"
#include "goods/reports/rob_report_format.h"

#include "erac/register/erac_document_store.h"
#include "erac/register/erac_row.h"
#include "erac/register/erac_ubl.h"
#include "erac/register/erac_viewed_document.h"
#include "app/server/server_test_support.h"
#include "goods/reports/rob_report_test_support.h"
#include "goods/rob_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_table_check_cell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QTest>
#include <QTextDocumentFragment>

using namespace zuv;

namespace {

using test::waitUntil;

// Article 1002 moved by three more documents of other kinds, for one test: they go with it.
class ExtraMovements
{
public:
    explicit ExtraMovements(const QString& dataDir)
        : m_db(dataDir + QStringLiteral("/firms/") + test::ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"))
    {
        m_db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena) "
                                    "SELECT vrsta, sifoj, broj, 900, '1002', 'Ulje suncokretovo', 'l', '5', '100' FROM rob_dokumenti "
                                    "WHERE vrsta IN (SELECT vrsta FROM rob_dokumenti GROUP BY vrsta ORDER BY vrsta LIMIT 3) "
                                    "GROUP BY vrsta"));
    }
    ~ExtraMovements() { m_db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE rbr = 900 AND sifra = '1002'")); }

private:
    sql::Database m_db;
};

class RobKarticaRobePageTest : public test::RobReportScreenSuite
{
protected:
    void SetUp() override
    {
        test::RobReportScreenSuite::SetUp();
        // The tests lay out their own window; the one that checks the card's sizing turns it on.
        m_sizing = RobKarticaRobePage::setSizesMainWindow(false);
    }

    RobKarticaRobePage* open(RobKarticaPreset preset = {}, std::optional<AppSession> session = std::nullopt)
    {
        auto* page = new RobKarticaRobePage(session.value_or(demoSession()), std::move(preset), m_window.get());
        page->resize(1450, 800);
        page->QWidget::show();
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        return page;
    }

    // The card of the article on the year's first receipt, which the demo ties to the goods
    // supplier's e-invoice 90030005, run at once; `row` is its first row that offers the e-invoice.
    RobKarticaRobePage* openEInvoiceCard(int& row, std::optional<AppSession> session = std::nullopt)
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + test::ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        const QStringList linked = db.query(QStringLiteral("SELECT TRIM(s.sifra) FROM erac e JOIN rob_dokumenti d "
                                                           "ON TRIM(d.vrsta) = TRIM(e.vrsta) AND TRIM(d.sifoj) = TRIM(e.sifoj) AND TRIM(d.broj) = TRIM(e.broj) "
                                                           "JOIN rob_stavke s ON s.vrsta = d.vrsta AND s.sifoj = d.sifoj AND s.broj = d.broj "
                                                           "WHERE TRIM(e.id) = '90030005' ORDER BY s.rbr LIMIT 1"))
                                       .value(0);
        EXPECT_EQ(linked.size(), 1);
        RobKarticaPreset preset;
        preset.sifraRobe = linked.value(0);
        preset.autoShow = true;
        RobKarticaRobePage* page = open(preset, std::move(session));
        EXPECT_TRUE(waitUntil([&] { return !page->loading() && !page->rows().isEmpty(); })) << page->message().toStdString();
        row = -1;
        for (int i = 0; i < page->rows().size(); ++i)
            if (page->rows()[i].hasErac() && row < 0)
                row = i;
        return page;
    }

    void retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        test::settle();
    }

    // Both column options set by keys (they are kept per firm from test to test).
    void columnOptions(RobKarticaRobePage* page, bool on)
    {
        for (QCheckBox* box : {page->dtLastColumnBox(), page->rucRabatBox()})
            if (box->isChecked() != on) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            }
    }

    void run(RobKarticaRobePage* page)
    {
        page->showButton()->setFocus();
        QTest::keyClick(page->showButton(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    }

    // The card of an article run by keys, both column options off.
    RobKarticaRobePage* openCard(const QString& article)
    {
        RobKarticaRobePage* page = open();
        columnOptions(page, false);
        retype(page->articleField(), article);
        run(page);
        return page;
    }

    ZuvScopedOverride m_sizing;
};

TEST(RobKarticaErac, TheRowNamesItsInvoiceAndTheAttachmentsTheirFiles)
{
    RobKarticaRow row;
    row.brojDok = QStringLiteral("PO-10/2026");
    row.eracInvoiceId = QStringLiteral("90030005");
    row.eracDirection = QStringLiteral("IN");
    row.eracEserv = QStringLiteral("M");
    EXPECT_EQ(robEracRowFromKartica(row).invoiceNo, QStringLiteral("PO-10/2026")) << "no invoice number: the document's";
    row.eracBrdok = QStringLiteral("UF-2026-0205");
    const EracRow erac = robEracRowFromKartica(row);
    EXPECT_EQ(erac.invoiceNo, QStringLiteral("UF-2026-0205"));
    EXPECT_EQ(erac.invoiceId, QStringLiteral("90030005"));
    EXPECT_EQ(erac.direction, QStringLiteral("IN"));
    row.eracInvoiceId = QStringLiteral("   ");
    EXPECT_FALSE(row.hasErac());

    EXPECT_EQ(robKarticaPreferenceKey(QStringLiteral("00123"), QStringLiteral("magacin")), QStringLiteral("arven.rob.kartica.00123.magacin"));
}

TEST_F(RobKarticaRobePageTest, ARowOfADocumentFromAnEInvoiceOpensItsSefPdf)
{
    QString opened;
    QByteArray bytes;
    (new ZuvServices(m_window.get()))->provide(ZuvPdfServices{.archive = [&](const ZuvDesktopSession&, const QByteArray& pdf, const QString& fileName) {
        opened = fileName;
        bytes = pdf;
    }});
    int row = -1;
    RobKarticaRobePage* page = openEInvoiceCard(row);
    ASSERT_GE(row, 0);
    EXPECT_EQ(page->rows()[row].eracInvoiceId, QStringLiteral("90030005"));
    EXPECT_EQ(page->rows()[row].eracDirection, QStringLiteral("IN"));
    ZuvTable* table = page->table();
    int column = -1;
    for (int c = 0; c < table->config().columns.size(); ++c)
        if (table->config().columns[c].title == u"eRačun")
            column = c;
    ASSERT_GE(column, 0);
    EXPECT_EQ(table->cellText(row, column), QStringLiteral("PDF"));
    EXPECT_EQ(table->cellText(row == 0 ? 1 : 0, column), QString()) << "a row without an e-invoice offers nothing";
    // As painted: the PDF mark and "PDF" on a small button in the middle of the cell.
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    test::settle();
    const QRect cell = table->cellRect(row, column);
    ASSERT_TRUE(table->viewport()->rect().contains(cell)) << "scrolled into view";
    const QImage face = table->viewport()->grab().toImage();
    const auto inkColumns = [&](const QRect& box) {
        QList<int> xs;
        for (int x = box.left(); x <= box.right(); ++x)
            for (int y = box.top(); y <= box.bottom(); ++y)
                if (qGray(face.pixel(x, y)) < 120) {
                    xs << x;
                    break;
                }
        return xs;
    };
    const QList<int> ink = inkColumns(cell.adjusted(2, 2, -2, -2));
    ASSERT_FALSE(ink.isEmpty()) << "the button is drawn";
    // The label whole, not cut to "P…": the last ink of the label is the top arm of its "F", above
    // the text's middle, where an ellipsis has none.
    const QRect button = zuvButtonCellRect(table, {ZuvIcon::Pdf, std::nullopt, QStringLiteral("PDF"), {}, {}, QString()}, cell);
    const QRect label = button.adjusted(12 + 18 + 6, 4, -4, -4);
    int lastX = -1, topY = -1;
    for (int x = label.left(); x <= label.right(); ++x)
        for (int y = label.top(); y <= label.bottom(); ++y)
            if (qGray(face.pixel(x, y)) < 160 && x < button.right() - 3) {
                if (x != lastX)
                    topY = y;
                lastX = x;
                break;
            }
    ASSERT_GT(lastX, 0);
    EXPECT_LT(topY, button.center().y()) << "the label ends in a letter, not in an ellipsis";
    EXPECT_LE(std::abs((ink.first() - cell.left()) - (cell.right() - ink.last())), 4) << "centred";
    EXPECT_GT(ink.last() - ink.first(), QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("PDF")) + 12) << "the mark before the label";
    test::saveScreenshot(page, QStringLiteral("rob_kartica_erac"));
    table->horizontalScrollBar()->setValue(0);

    // Enter on the row opens the invoice as SEF gives it.
    table->setFocus();
    for (int i = 0; i < row; ++i)
        QTest::keyClick(table, Qt::Key_Down);
    test::settle();
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty() || !page->message().isEmpty(); }, 30000)) << page->message().toStdString();
    EXPECT_EQ(opened, eracDocumentFileName(page->rows()[row].brojDok, QStringLiteral("eracun")) + QStringLiteral(".pdf"))
        << page->message().toStdString();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The viewer stands over the card until it is closed; then the card is free again.
    EXPECT_TRUE(page->loading());
    ZuvDialogSurface* viewer = ZuvDialogSurface::topmost(m_window.get());
    ASSERT_NE(viewer, nullptr);
    viewer->finish();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    EXPECT_TRUE(page->message().isEmpty()) << page->message().toStdString();
}

// SEF does not give the invoice: a short notice at the foot of the page says so, and the card
// stays as it was, its own message line untouched and free for the next run.
TEST_F(RobKarticaRobePageTest, AnEInvoiceThatCannotBeFetchedIsAShortNoticeAndTheCardStays)
{
    // A document store of its own, so that no copy fetched earlier stands in for SEF.
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    AppSession session = demoSession();
    session.zuvEracDir = documents.path();
    EracDocumentStore::forSession(session)->close();
    int row = -1;
    RobKarticaRobePage* page = openEInvoiceCard(row, session);
    ASSERT_GE(row, 0);
    const QStringList rowsBefore = [&] {
        QStringList texts;
        for (int r = 0; r < page->table()->displayedCount(); ++r)
            texts << page->table()->cellText(r, 0);
        return texts;
    }();
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/erac/document"), 503,
                           R"({"detail":"SEF trenutno ne odgovara."})", "application/json", 0, 5);
    ZuvTable* table = page->table();
    table->setFocus();
    for (int i = 0; i < row; ++i)
        QTest::keyClick(table, Qt::Key_Down);
    test::settle();
    QTest::keyClick(table, Qt::Key_Return);
    QLabel* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        notice = page->window()->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"));
        return notice && notice->isVisible() && !page->loading();
    }, 30000)) << page->message().toStdString();
    EXPECT_EQ(notice->text(), QStringLiteral(R"(eRačun nije dostupan: HTTP 503: {"detail":"SEF trenutno ne odgovara."})"));
    // At the foot of the page, below the card's table.
    EXPECT_GT(notice->mapTo(page->window(), QPoint(0, 0)).y(), table->mapTo(page->window(), QPoint(0, 0)).y());
    EXPECT_TRUE(page->message().isEmpty()) << page->message().toStdString();
    QStringList rowsAfter;
    for (int r = 0; r < table->displayedCount(); ++r)
        rowsAfter << table->cellText(r, 0);
    EXPECT_EQ(rowsAfter, rowsBefore);
    test::saveScreenshot(page->window(), QStringLiteral("rob_kartica_erac_nedostupan"));
}

TEST_F(RobKarticaRobePageTest, TheWarehouseAndThePartnersComeFromTheCodeListsAndOnlyTheOperatorsCodesAreTaken)
{
    const AppSession session = demoSession();
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session, {"s_mag", "s_pp"}));
    RobKarticaRobePage* page = open({}, session);
    const auto picker = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ZuvSifarnikRowsDialog*>(w); d && d->isVisible())
                return d;
        return static_cast<ZuvSifarnikRowsDialog*>(nullptr);
    };
    EXPECT_EQ(page->warehouseChoice()->selector()->field()->label()->text(), QStringLiteral("Magacin"));
    EXPECT_EQ(page->supplierChoice()->selector()->field()->label()->text(), QString::fromUtf8("Dobavljač (ulaz)"));
    EXPECT_EQ(page->customerChoice()->selector()->field()->label()->text(), QStringLiteral("Kupac (izlaz)"));
    const QList<std::pair<QString, QString>> warehouses = page->warehouseChoice()->entries();
    ASSERT_FALSE(warehouses.isEmpty());
    const QString all = QString::fromUtf8("Period: 01.01.2026 — ") + page->toField()->text() + QStringLiteral("  |  Magacin: svi magacini");
    EXPECT_EQ(page->context(), all);

    // A code the operator's warehouses lack is not taken: the picker opens, Esc leaves all of them.
    test::typeCode(page->warehouseChoice(), QStringLiteral("NEMA9"));
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr; }));
    test::settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    EXPECT_EQ(page->warehouseChoice()->code(), QString());
    EXPECT_EQ(page->context(), all);

    // F2 offers the operator's warehouses only; Enter takes one, kept in the start list's form.
    QApplication::setActiveWindow(m_window.get());
    test::settle();
    QLineEdit* warehouse = page->warehouseChoice()->edit();
    warehouse->setFocus();
    warehouse->clear();
    QTest::keyClick(warehouse, Qt::Key_F2);
    ZuvSifarnikRowsDialog* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shown = picker()) != nullptr && shown->visibleCount() > 0
                                        && shown->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_EQ(shown->visibleCount(), warehouses.size());
    test::settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr && !page->warehouseChoice()->code().isEmpty(); }));
    const QString chosen = page->warehouseChoice()->code();
    EXPECT_TRUE(std::any_of(warehouses.begin(), warehouses.end(), [&](const auto& w) { return w.first == chosen; })) << chosen.toStdString();
    EXPECT_EQ(warehouse->text(), chosen.trimmed());
    EXPECT_TRUE(page->context().endsWith(QStringLiteral("Magacin: ") + page->warehouseChoice()->text())) << page->context().toStdString();
    EXPECT_EQ(ZuvPreferences::value(robKarticaPreferenceKey(session.firmId(), QStringLiteral("magacin"))).toString(), chosen);

    // A customer typed by code and Enter, then emptied again: all customers, and so remembered.
    ASSERT_FALSE(page->customerChoice()->entries().isEmpty());
    const QString customer = page->customerChoice()->entries().first().first;
    test::typeCode(page->customerChoice(), customer);
    ASSERT_TRUE(waitUntil([&] { return page->customerChoice()->code() == customer; }));
    EXPECT_EQ(ZuvPreferences::value(robKarticaPreferenceKey(session.firmId(), QStringLiteral("partner_izlaz"))).toString(), customer);
    test::typeCode(page->customerChoice(), QString());
    ASSERT_TRUE(waitUntil([&] { return page->customerChoice()->code().isEmpty(); }));
    EXPECT_EQ(page->customerChoice()->text(), QStringLiteral("Svi partneri"));
    EXPECT_EQ(ZuvPreferences::value(robKarticaPreferenceKey(session.firmId(), QStringLiteral("partner_izlaz"))).toString(), QString());
    delete page;
    test::closeFirmLocalLists();
}

TEST_F(RobKarticaRobePageTest, TheOptionsAreKeptPerFirmAndAPageThatRunsAtOnceKeepsItsOpenersFilters)
{
    RobKarticaRobePage* first = open();
    ASSERT_GE(first->warehouseChoice()->entries().size(), 1);
    const QString warehouse = first->warehouseChoice()->entries().first().first;
    // Typed without its leading blanks, the code is taken in the start list's form.
    test::typeCode(first->warehouseChoice(), warehouse.trimmed());
    ASSERT_TRUE(waitUntil([&] { return first->warehouseChoice()->code() == warehouse; }));
    ASSERT_FALSE(warehouse.isEmpty());
    first->rucRabatBox()->setFocus();
    QTest::keyClick(first->rucRabatBox(), Qt::Key_Space);
    ASSERT_TRUE(first->rucRabatBox()->isChecked());
    ASSERT_GE(first->supplierChoice()->entries().size(), 2);
    const QString supplier = first->supplierChoice()->entries()[1].first;
    test::typeCode(first->supplierChoice(), supplier);
    ASSERT_TRUE(waitUntil([&] { return first->supplierChoice()->code() == supplier; }));
    ASSERT_FALSE(supplier.isEmpty());
    delete first;

    RobKarticaRobePage* again = open();
    EXPECT_TRUE(again->rucRabatBox()->isChecked());
    EXPECT_EQ(again->warehouseChoice()->code(), warehouse);
    EXPECT_EQ(again->supplierChoice()->code(), supplier);
    EXPECT_EQ(again->customerChoice()->code(), QString());
    delete again;

    // Opened to run at once: the display options hold, the remembered warehouse does not.
    RobKarticaPreset preset;
    preset.autoShow = true;
    RobKarticaRobePage* running = open(preset);
    EXPECT_TRUE(running->rucRabatBox()->isChecked());
    EXPECT_EQ(running->warehouseChoice()->code(), QString());
    EXPECT_EQ(running->supplierChoice()->code(), QString());
    delete running;

    // Another firm keeps its own.
    AppSession other = demoSession();
    other.storedFirmId = QStringLiteral("99999");
    auto* foreign = new RobKarticaRobePage(other, {}, m_window.get());
    EXPECT_FALSE(foreign->rucRabatBox()->isChecked());
    delete foreign;
}

// The page opens with the keyboard in the article's code: the code typed there and Enter show the
// card without going to "Prikaži izveštaj" first.
// The panel as the operator first meets it: warehouse, article (330 wide, with its search
// button) and period; the partners, the three text fields and the four options wait behind
// "Dodatne opcije", each option with its tooltip. A shown card folds "Parametri izveštaja".
TEST_F(RobKarticaRobePageTest, TheFurtherOptionsWaitBehindDodatneOpcijeAndAResultFoldsTheParameters)
{
    const AppSession session = demoSession();
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session, {"s_roba"}));
    RobKarticaRobePage* page = open({}, session);
    EXPECT_EQ(page->articleField()->parentWidget()->width(), 330);
    EXPECT_EQ(page->warehouseChoice()->width(), 330);
    // The title bar starts with back, the set's arrow, which can also remember the window's size.
    EXPECT_TRUE(test::showsIcon(page->backButton(), ZuvIcon::Back));
    EXPECT_EQ(page->backButton()->toolTip(), QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    EXPECT_TRUE(page->backButton()->isVisible());
    EXPECT_LT(page->backButton()->mapTo(page, QPoint(0, 0)).y(), page->parametersToggle()->mapTo(page, QPoint(0, 0)).y());
    ZuvReportParametersToggle* parameters = page->parametersToggle();
    EXPECT_EQ(parameters->text(), QStringLiteral("Parametri izveštaja"));
    EXPECT_TRUE(test::showsIcon(parameters, ZuvIcon::ExpandLess));
    QToolButton* more = page->extraOptionsToggle();
    EXPECT_EQ(more->text(), QStringLiteral("Dodatne opcije"));
    EXPECT_TRUE(test::showsIcon(more, ZuvIcon::ExpandMore));
    EXPECT_FALSE(page->supplierChoice()->isVisible());
    EXPECT_FALSE(page->orderDateBox()->isVisible());
    more->setFocus();
    QTest::keyClick(more, Qt::Key_Space);
    EXPECT_TRUE(test::showsIcon(more, ZuvIcon::ExpandLess));
    for (QWidget* w : std::initializer_list<QWidget*>{page->supplierChoice(), page->customerChoice(), page->orderDateBox(),
                                                      page->rucRabatBox(), page->sortDtLastBox(), page->dtLastColumnBox()})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    const QList<std::pair<QCheckBox*, const char*>> tooltips{
        {page->orderDateBox(), "Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."},
        {page->rucRabatBox(), "Prikaži kolone za RUC i Rabat\nna ulazu i izlazu\n(ukalkulisana i realizovana razlika u ceni)"},
        {page->sortDtLastBox(), "Sortiranje prema realnom datumu i vremenu promene.\nU protivnom sort je prema datumu dokumenta."},
        {page->dtLastColumnBox(), "Ako je uključena ova opcija dodaje pored datuma dokumenta\nkolonu sa datumom ozvaničenja dokumenta."}};
    for (const auto& [box, text] : tooltips) {
        EXPECT_EQ(box->toolTip(), QString::fromUtf8(text)) << box->text().toStdString();
        EXPECT_EQ(box->toolTipDuration(), 8000);
        // As the operator meets it: it wakes after 300 ms and wraps within 300 px, the longest too.
        test::expectOptionHint(box, QString::fromUtf8(text));
    }
    QTest::keyClick(more, Qt::Key_Space);
    EXPECT_FALSE(page->orderDateBox()->isVisible());
    EXPECT_TRUE(test::showsIcon(more, ZuvIcon::ExpandMore));

    // The article's search button opens the picker; Enter takes the article, and the keyboard is back.
    ASSERT_NO_FATAL_FAILURE(test::pickCurrentCode(page->articleField(), true));

    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->showButton()->text() == QStringLiteral("Osveži izveštaj"); }))
        << page->message().toStdString();
    EXPECT_FALSE(page->showButton()->isVisible());
    EXPECT_TRUE(test::showsIcon(parameters, ZuvIcon::ExpandMore));
    parameters->setFocus();
    QTest::keyClick(parameters, Qt::Key_Space);
    EXPECT_TRUE(page->showButton()->isVisible());
    EXPECT_TRUE(test::showsIcon(parameters, ZuvIcon::ExpandLess));
    QTest::mouseClick(more, Qt::LeftButton);
    test::saveScreenshot(page, QStringLiteral("rob_kartica_parameters"));
    delete page;
    test::closeFirmLocalLists();
}

TEST_F(RobKarticaRobePageTest, TheFirstRowAndTheOptionsWrapUnder900Px)
{
    RobKarticaRobePage* page = open();
    QToolButton* more = page->extraOptionsToggle();
    more->setFocus();
    QTest::keyClick(more, Qt::Key_Space);
    QWidget* warehouse = page->warehouseChoice();
    QWidget* to = page->toField();
    const auto top = [page](QWidget* w) { return w->mapTo(page, QPoint()).y(); };
    // Wide: the first row is one line, the options two rows with the partners side by side.
    ASSERT_TRUE(waitUntil([&] { return page->extraOptions()->findChild<QWidget*>(QStringLiteral("robKarticaChoices")) != nullptr; }));
    EXPECT_LT(top(to), top(warehouse) + warehouse->height());
    EXPECT_EQ(top(page->customerChoice()), top(page->supplierChoice()));
    // The two rows share the width 4 : 4 : 2 and 3 : 3 : 4, 12 between their items.
    const QList<QWidget*> fields = page->optionFields();
    ASSERT_EQ(fields.size(), 5);
    QWidget* choices = page->extraOptions()->findChild<QWidget*>(QStringLiteral("robKarticaChoices"));
    const int room = page->extraOptions()->width() - 24;
    ASSERT_TRUE(waitUntil([&] { return fields[2]->isVisible() && std::abs(fields[2]->width() - room / 5) <= 2; }))
        << fields[2]->width() << " of " << room;
    EXPECT_NEAR(fields[0]->width(), room * 2 / 5, 2);
    EXPECT_NEAR(fields[1]->width(), room * 2 / 5, 2);
    EXPECT_NEAR(fields[3]->width(), room * 3 / 10, 2);
    EXPECT_NEAR(fields[4]->width(), room * 3 / 10, 2);
    EXPECT_NEAR(choices->width(), room * 4 / 10, 2);
    EXPECT_EQ(fields[1]->geometry().left() - fields[0]->geometry().right() - 1, 12);
    test::saveScreenshot(page, QStringLiteral("rob_kartica_wide"));

    page->resize(700, 800);
    // Narrow: the period fields go below the warehouse and the options form one wrapping row.
    ASSERT_TRUE(waitUntil([&] { return top(to) > top(warehouse) + warehouse->height(); }));
    ASSERT_TRUE(waitUntil([&] { return page->extraOptions()->findChild<QWidget*>(QStringLiteral("robKarticaChoices")) == nullptr; }));
    EXPECT_EQ(page->orderDateBox()->parentWidget(), page->extraOptions());
    // A widget moved to another parent shows again on the next turn of the loop.
    ASSERT_TRUE(waitUntil([&] { return page->orderDateBox()->isVisible() && page->dtLastColumnBox()->isVisible(); }));
    // Each field has its own width again in the wrapping row.
    const int narrowWidths[] = {300, 300, 190, 240, 240};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fields[i]->width(), narrowWidths[i]) << i;
    test::saveScreenshot(page, QStringLiteral("rob_kartica_narrow"));
}

TEST_F(RobKarticaRobePageTest, EnterOnAKnownArticleCodeMovesToTheNextField)
{
    RobKarticaRobePage* page = open();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->articleField(); }));
    // Where Tab goes from the field is where Enter on a known code goes.
    QTest::keyClick(page->articleField(), Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, page->articleField());
    page->articleField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->articleField(); }));
    QTest::keyClicks(page->articleField(), QStringLiteral(" 1002"));
    QTest::keyClick(page->articleField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == next; })) << page->message().toStdString();
    EXPECT_EQ(page->articleField()->text(), QStringLiteral("1002")); // as the code list stores it
    EXPECT_EQ(page->message(), QString());
    EXPECT_TRUE(page->rows().isEmpty()) << "Enter on the code runs no report";
    EXPECT_EQ(page->showButton()->text(), QStringLiteral("Prikaži izveštaj"));
}

// Opened from a document (or the menu) with the article's code only: its name and unit are looked
// up, in the article line and the outputs; the count line follows the shown rows.
// While the start data and the card are read a thin bar runs under the message line, and the
// report's context stands centred under the article line.
TEST_F(RobKarticaRobePageTest, ABarRunsWhileTheCardIsReadAndTheContextStandsCentred)
{
    auto* page = new RobKarticaRobePage(demoSession(), {}, m_window.get());
    page->resize(1450, 800);
    page->QWidget::show();
    ASSERT_TRUE(page->loading()) << "the start data are read after the first turn of the event loop";
    EXPECT_TRUE(page->busyBar()->isRunning());
    EXPECT_TRUE(page->busyBar()->isAnimating()) << "shown on the screen";
    EXPECT_EQ(page->busyBar()->shape(), ZuvBusyIndicator::Shape::Bar);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    EXPECT_FALSE(page->busyBar()->isRunning());
    const int kept = page->busyBar()->height();
    EXPECT_GT(kept, 0) << "the stopped bar keeps its room";
    page->articleField()->setText(QStringLiteral("1002"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    EXPECT_TRUE(page->loading());
    EXPECT_TRUE(page->busyBar()->isRunning());
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); })) << page->message().toStdString();
    EXPECT_FALSE(page->busyBar()->isRunning());
    test::settle();
    ASSERT_FALSE(page->context().isEmpty());
    EXPECT_EQ(page->contextLabel()->width(), page->table()->width()) << "the line spans the page";
    const auto [left, right] = test::inkMargins(page->contextLabel());
    ASSERT_GE(left, 0);
    EXPECT_LE(std::abs(left - right), 8) << "left " << left << ", right " << right;
    // Rows 48 high under a header band of 54, the totals in a band 48 high.
    ZuvTable* table = page->table();
    EXPECT_EQ(table->headerHeight(), 54);
    EXPECT_EQ(table->rowHeight(), 48);
    // Measured with a row chosen: a focused table without one is framed, and where no strip is
    // left under the totals the frame lies over the band's lowest pixels.
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return table->selectedIndex() == 0; }));
    test::settle();
    EXPECT_NEAR(test::footerBandHeight(table), 48, 2);
    test::saveScreenshot(page, QStringLiteral("rob_kartica_context_centred"));
    delete page;
}

TEST_F(RobKarticaRobePageTest, ACardOpenedWithACodeShowsTheArticlesNameAndUnit)
{
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + test::ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    const QStringList article = db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv), TRIM(jm) FROM s_roba WHERE TRIM(sifra) = '1002'")).value(0);
    ASSERT_EQ(article.size(), 3);
    RobKarticaPreset preset;
    preset.sifraRobe = article[0];
    preset.autoShow = true;
    RobKarticaRobePage* page = open(preset);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->rows().isEmpty(); })) << page->message().toStdString();
    EXPECT_EQ(QTextDocumentFragment::fromHtml(page->articleLine()).toPlainText(),
              QStringLiteral("Kartica robe: ") + article[0] + QStringLiteral(", ") + article[1] + QStringLiteral(" (") + article[2] + u')');
    EXPECT_EQ(page->countLine(), QStringLiteral("Broj stavki: ") + QString::number(page->rows().size()));
    // In the report frame on the desktop, mail and print go through its PDF view; export stays.
    EXPECT_TRUE(page->outputs()->exportButton()->isVisible());
    EXPECT_FALSE(page->outputs()->emailButton()->isVisible());
    EXPECT_FALSE(page->outputs()->printButton()->isVisible());
    EXPECT_EQ(page->output().naziv, article[1]);
    EXPECT_EQ(page->output().jm, article[2]);
    // Another code typed and checked by Enter takes its own name.
    page->articleField()->clear();
    QTest::keyClicks(page->articleField(), QStringLiteral("1003"));
    EXPECT_TRUE(page->output().naziv.isEmpty()) << "the name belongs to the code it was found for";
    QTest::keyClick(page->articleField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->output().sifra == u"1003" && !page->output().naziv.isEmpty(); }));
    EXPECT_EQ(page->output().naziv, db.scalar(QStringLiteral("SELECT TRIM(naziv) FROM s_roba WHERE TRIM(sifra) = '1003'")));
}

TEST_F(RobKarticaRobePageTest, TheCardEndsOnTheStockOfTheListWithExactBalances)
{
    const test::ServerAnswer list = test::firmPost(s_server->url(), QStringLiteral("/rob/izvestaj"),
                                                   {{"izvestaj", "LAGER_LISTA"}, {"magacini", QJsonArray{"1"}}, {"datum_od", "2026-01-01"},
                                                    {"datum_do", "2026-12-31"}, {"sort", "S"}, {"vrsta_artikla", ""}},
                                                   s_token);
    ASSERT_EQ(list.status, 200) << list.detail().toStdString();
    ASSERT_FALSE(list.body["rows"].toArray().isEmpty());
    const QJsonObject article = list.body["rows"].toArray()[0].toObject();

    RobKarticaRobePage* page = open();
    EXPECT_EQ(page->context(), QString::fromUtf8("Period: 01.01.2026 — ") + page->toField()->text() + QStringLiteral("  |  Magacin: svi magacini"));
    test::typeCode(page->warehouseChoice(), QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return page->warehouseChoice()->code() == QStringLiteral("   1"); }));
    page->toField()->setText(QStringLiteral("31.12.2026"));
    retype(page->articleField(), article["sifra"].toString());
    EXPECT_TRUE(test::showsIcon(page->showButton(), ZuvIcon::Play));
    run(page);
    ASSERT_EQ(page->message(), QString()) << page->message().toStdString();
    EXPECT_TRUE(test::showsIcon(page->showButton(), ZuvIcon::Refresh)) << "a shown card is refreshed";
    ZuvTable* table = page->table();
    ASSERT_GT(table->displayedCount(), 0);
    EXPECT_EQ(page->rows().last().stanje, ZuvNumber::parse(article["stanje"].toString()));
    // The stock column and the footer show the balance as "1.234,500".
    EXPECT_EQ(table->cellText(table->displayedCount() - 1, 4), robNumberText(page->rows().last().stanje, 3));
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));
    EXPECT_EQ(table->footerText(4), table->cellText(table->displayedCount() - 1, 4));
    EXPECT_TRUE(page->context().endsWith(QStringLiteral("Magacin: ") + page->warehouseChoice()->text())) << page->context().toStdString();
    EXPECT_EQ(page->showButton()->text(), QStringLiteral("Osveži izveštaj"));
    // The header and the totals band stand as the rows do: amounts right, texts left.
    for (const int c : {2, 3, 4, 6, 8}) {
        const test::RobBandSides sides = test::bandSides(table, c);
        EXPECT_EQ(sides.header, 1) << table->config().columns[c].title.toStdString();
        EXPECT_EQ(sides.footer, 1) << table->config().columns[c].title.toStdString();
    }
    EXPECT_EQ(test::bandSides(table, 0).header, -1);
    EXPECT_EQ(test::bandSides(table, 0).footer, -1);
    test::saveScreenshot(page, QStringLiteral("rob_kartica_robe"));

    // The two column options, by keys: the screen and the documents gain the same columns.
    const int columns = int(table->config().columns.size());
    page->dtLastColumnBox()->setFocus();
    QTest::keyClick(page->dtLastColumnBox(), Qt::Key_Space);
    page->rucRabatBox()->setFocus();
    QTest::keyClick(page->rucRabatBox(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return int(table->config().columns.size()) == columns + 5; }));
    EXPECT_EQ(table->cellText(0, 2), robFormatDtLast(page->rows().first().dtLast));
    EXPECT_EQ(table->cellText(0, columns + 2), robNumberText(page->rows().first().rucIzlaz, 2));
    EXPECT_EQ(table->footerText(5), table->cellText(table->displayedCount() - 1, 5)); // the stock band moved with its column
    const RobKarticaOutput card = page->output();
    EXPECT_TRUE(card.kolonaDatumaPromene && card.rucRabat);
    EXPECT_EQ(robKarticaOutputHeaders(card.kolonaDatumaPromene, card.rucRabat).size(), 18);

    // "PDF prikaz" of the report frame: the card's PDF in the viewer, titled as the page.
    QStringList opened;
    ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(demoSession()), true);
    (new ZuvServices(m_window.get()))->provide(ZuvPdfServices{.detached = [&opened](const ZuvDesktopSession&, const QVariantMap& payload) -> QCoro::Task<void> {
        opened.append(payload.value(QStringLiteral("title")).toString());
        co_return;
    }});
    // On the desktop "PDF prikaz" stands in the page's footer, between the outputs and "Izlaz".
    EXPECT_FALSE(page->presentation()->pdfAction()->isVisible());
    QPushButton* pdf = page->footer()->pdfButton();
    ASSERT_TRUE(pdf->isVisible());
    // Read in the footer's own coordinates: the two may stand in different rows of it.
    QPushButton* exit = page->footer()->exitButton();
    EXPECT_LT(pdf->mapTo(page->footer(), QPoint(pdf->width(), 0)).x(), exit->mapTo(page->footer(), QPoint()).x());
    EXPECT_EQ(page->footer()->exitButton()->text(), QStringLiteral("Izlaz"));
    ASSERT_TRUE(pdf->isEnabled());
    pdf->setFocus();
    QTest::keyClick(pdf, Qt::Key_Space);
    const bool shown = waitUntil([&] { return opened.size() == 1; });
    ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(demoSession()), false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(opened[0], QStringLiteral("Kartica robe"));
}

// The "Ozvaničenje" column shows when each document was last changed, as the server stamped it: an
// open invoice of the demo on the day it was entered, then at the time it is officialized
// meanwhile; sorted by changes, that invoice comes last.
TEST_F(RobKarticaRobePageTest, TheChangeColumnShowsWhenEachDocumentWasLastChanged)
{
    static const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + test::ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    const QString where = QStringLiteral(" WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = '2'");
    const QString article = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM rob_stavke") + where + QStringLiteral(" ORDER BY rbr LIMIT 1"));
    ASSERT_FALSE(article.isEmpty());
    const QDate entered = QDate::fromString(db.scalar(QStringLiteral("SELECT datum FROM rob_dokumenti") + where), Qt::ISODate);
    const auto stamp = [&] { return QDateTime::fromString(db.scalar(QStringLiteral("SELECT dt_last FROM rob_dokumenti") + where), kStamp); };
    const QJsonObject invoice{{"vrsta", "FAK"}, {"sifoj", "1"}, {"broj", "2"}};
    const auto process = [&](const char* mode) {
        QJsonObject body = invoice;
        body.insert(QStringLiteral("mode"), QString::fromLatin1(mode));
        return test::firmPost(s_server->url(), QStringLiteral("/rob/dokument/obrada"), body, s_token);
    };

    RobKarticaRobePage* page = open();
    const auto restore = qScopeGuard([&] {
        page->sortDtLastBox()->setChecked(false);
        columnOptions(page, false);
        process("REOZV");
    });
    columnOptions(page, false);
    page->dtLastColumnBox()->setFocus();
    QTest::keyClick(page->dtLastColumnBox(), Qt::Key_Space);
    page->toField()->setText(QStringLiteral("31.12.2026"));
    retype(page->articleField(), article);
    ZuvTable* table = page->table();
    // The invoice's row and the text of its "Ozvaničenje" cell, after a run.
    const auto invoiceRow = [&] {
        for (int i = 0; i < page->rows().size(); ++i) {
            const RobKarticaRow& r = page->rows()[i];
            if (r.vrsta.trimmed() == u"FAK" && r.broj.trimmed() == u"2" && r.magacin.trimmed() == u"1")
                return i;
        }
        return -1;
    };
    run(page);
    ASSERT_EQ(table->config().columns[2].title, QString::fromUtf8("Ozvaničenje"));
    int row = invoiceRow();
    ASSERT_GE(row, 0);
    const QDateTime demo = stamp();
    ASSERT_TRUE(demo.isValid());
    EXPECT_EQ(demo.date(), entered);
    EXPECT_EQ(table->cellText(row, 2), demo.toString(QStringLiteral("dd.MM.yyyy\nHH:mm:ss")));

    const QDateTime before = QDateTime::currentDateTime();
    const test::ServerAnswer done = process("OZV");
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_EQ(done.status, 200) << done.detail().toStdString();
    ASSERT_EQ(done.body["processed"].toInt(), 1);
    const QDateTime officialized = stamp();
    // The card run again shows the invoice's new stamp.
    const auto shows = [&](const QDateTime& at) {
        const int i = invoiceRow();
        return !page->loading() && i >= 0 && page->rows()[i].dtLast == at.toString(kStamp);
    };
    // The shown card folds its parameters: unfolded again, its button runs it once more.
    const auto runAgain = [&] {
        if (!page->parametersToggle()->isOpen()) {
            page->parametersToggle()->setFocus();
            QTest::keyClick(page->parametersToggle(), Qt::Key_Space);
        }
        ASSERT_TRUE(waitUntil([&] { return page->showButton()->isVisible(); }));
        page->showButton()->setFocus();
        QTest::keyClick(page->showButton(), Qt::Key_Return);
    };
    runAgain();
    ASSERT_TRUE(waitUntil([&] { return shows(officialized); }));
    row = invoiceRow();
    EXPECT_GE(officialized, before);
    EXPECT_LE(officialized, after);
    EXPECT_EQ(table->cellText(row, 2), officialized.toString(QStringLiteral("dd.MM.yyyy\nHH:mm:ss")));

    page->sortDtLastBox()->setFocus();
    QTest::keyClick(page->sortDtLastBox(), Qt::Key_Space);
    ASSERT_TRUE(page->sortDtLastBox()->isChecked());
    runAgain();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && invoiceRow() == page->rows().size() - 1; }));
    EXPECT_TRUE(shows(officialized));
}

// The screen's columns stand in the order of the PDF and the workbook, with both options off and on.
TEST_F(RobKarticaRobePageTest, TheScreenShowsTheColumnsInTheOrderOfTheDocuments)
{
    RobKarticaRobePage* page = open();
    columnOptions(page, false);
    const auto titles = [&] {
        QStringList out;
        for (const ZuvTableColumn& c : page->table()->config().columns)
            out << c.title;
        return out;
    };
    const QStringList documents = robKarticaOutputHeaders(false, false);
    EXPECT_EQ(titles(), documents);
    EXPECT_EQ(titles().size(), 13);
    columnOptions(page, true);
    QStringList both = robKarticaOutputHeaders(true, true);
    // Only the screen puts the margin and discount sides in brackets.
    for (QString& t : both)
        t.replace(QStringLiteral(" U"), QStringLiteral(" (U)")).replace(QStringLiteral(" I"), QStringLiteral(" (I)"));
    EXPECT_EQ(titles(), both);
    EXPECT_EQ(titles().value(2), QStringLiteral("Ozvaničenje"));
    EXPECT_EQ(titles().value(14), QStringLiteral("RUC (U)"));
    columnOptions(page, false);
}

// "Pretraga Kartice robe" by keys: a filter narrows the rows, the count and the totals, whose price
// is the value over the quantity; a search selects a row or says it found none; the filter clears.
TEST_F(RobKarticaRobePageTest, TheSearchDialogFiltersAndFindsAndTheTotalsFollowTheShownRows)
{
    const ExtraMovements extra(s_server->dataDir());
    RobKarticaRobePage* page = openCard(QStringLiteral("1002"));
    ASSERT_GT(page->rows().size(), 2) << page->message().toStdString();
    ZuvTable* table = page->table();
    EXPECT_EQ(page->searchButton()->toolTip(), QStringLiteral("Pretraga ili filter u tabeli"));
    EXPECT_TRUE(test::showsIcon(page->searchButton(), ZuvIcon::Search));
    EXPECT_TRUE(test::showsIcon(page->outputs()->exportButton(), ZuvIcon::Download));
    const auto search = [&](const QString& text, const QString& button) {
        page->searchButton()->setFocus();
        QTest::keyClick(page->searchButton(), Qt::Key_Space);
        QWidget* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == u"robKarticaSearchDialog" && w->isVisible())
                    dialog = w;
            return dialog != nullptr;
        }));
        QLineEdit* field = dialog->findChild<QLineEdit*>(QStringLiteral("robKarticaSearchText"));
        ASSERT_TRUE(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        // Each character as a key of its own text: the document kinds hold letters outside ASCII.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
        ASSERT_EQ(field->text(), text);
        QPointer<QLineEdit> open(field);
        if (button.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QPushButton* pressed = nullptr;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == button && b->isVisible())
                    pressed = b;
            ASSERT_TRUE(pressed) << button.toStdString();
            pressed->setFocus();
            QTest::keyClick(pressed, Qt::Key_Space);
        }
        ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
        test::settle();
    };
    // The first row's document names it; its kind alone is what the filter takes.
    const RobKarticaRow first = page->rows().first();
    const QString kind = first.dokument.trimmed();
    ASSERT_FALSE(kind.isEmpty());
    // What the filter and the search read of a row: its texts, not its numbers.
    const auto matches = [](const RobKarticaRow& r, const QString& text) {
        const QString t = text.toLower();
        return r.dokument.toLower().contains(t) || r.datum.toLower().contains(t) || r.brojDok.toLower().contains(t) || r.partner.toLower().contains(t)
               || r.nalog.toLower().contains(t) || r.vrsta.toLower().contains(t) || r.broj.toLower().contains(t);
    };
    int matching = 0;
    ZuvNumber in = ZuvNumber::fromInt(0), out = in, debit = in, credit = in;
    for (const RobKarticaRow& r : page->rows())
        if (matches(r, kind)) {
            ++matching;
            in = in + r.ulaz;
            out = out + r.izlaz;
            debit = debit + r.duguje;
            credit = credit + r.potrazuje;
        }
    search(kind, QStringLiteral("Primeni filter"));
    EXPECT_EQ(page->filter(), kind);
    EXPECT_EQ(page->searchButton()->toolTip(), QStringLiteral("Aktivan filter: ") + kind);
    // The active filter paints the search icon in the highlight colour.
    const QSize iconSize = page->searchButton()->iconSize();
    EXPECT_EQ(page->searchButton()->icon().pixmap(iconSize).toImage(),
              zuvIcon(ZuvIcon::Search, page->palette().color(QPalette::Highlight)).pixmap(iconSize).toImage());
    EXPECT_EQ(table->displayedCount(), matching);
    EXPECT_EQ(page->countLine(), QStringLiteral("Broj stavki: ") + QString::number(matching));
    EXPECT_EQ(table->footerText(2), robNumberText(in, 3));
    EXPECT_EQ(table->footerText(4), robNumberText(in - out, 3));
    EXPECT_EQ(table->footerText(8), robNumberText(debit - credit, 2));
    EXPECT_EQ(table->footerText(5), (in - out).isZero() ? QString() : robNumberText((debit - credit) / (in - out), 2));
    // The documents keep every row.
    EXPECT_EQ(page->output().rows.size(), page->rows().size());

    // A filter matching nothing: no rows, zero totals and no price, the search still offered.
    search(QStringLiteral("nema-ovakvog"), QStringLiteral("Primeni filter"));
    EXPECT_EQ(table->displayedCount(), 0);
    EXPECT_EQ(page->countLine(), QStringLiteral("Broj stavki: 0"));
    EXPECT_EQ(table->footerText(2), QStringLiteral("0,000"));
    EXPECT_EQ(table->footerText(8), QStringLiteral("0,00"));
    EXPECT_EQ(table->footerText(5), QString());
    EXPECT_TRUE(page->searchButton()->isEnabled());
    search(QString(), QStringLiteral("Poništi filter"));
    EXPECT_EQ(page->filter(), QString());
    EXPECT_EQ(table->displayedCount(), page->rows().size());

    // The card's keys: Down with nothing selected takes the first row, a held key moves once, Page
    // Down moves ten rows (here to the last), Ctrl+Page Up goes back to the first.
    const int count = int(page->rows().size());
    EXPECT_EQ(table->selectedIndex(), -1);
    table->setFocus();
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(table->selectedIndex(), 0);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget(), &held);
    EXPECT_EQ(table->selectedIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_EQ(table->selectedIndex(), std::min(10, count - 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(table->selectedIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(table->selectedIndex(), count - 1);

    // Find from the start selects the first row of the last row's document; Enter then finds none.
    const QString number = page->rows().last().dokument.trimmed();
    ASSERT_FALSE(number.isEmpty());
    int expected = -1;
    for (int i = 0; i < page->rows().size() && expected < 0; ++i)
        if (matches(page->rows()[i], number))
            expected = i;
    search(number, QStringLiteral("Traži od početka"));
    EXPECT_EQ(page->message(), QString());
    EXPECT_EQ(table->selectedIndex(), expected);
    search(QStringLiteral("nema-ovakvog"), QString());
    EXPECT_EQ(page->message(), QStringLiteral("Nema sledećeg podatka koji sadrži „nema-ovakvog“. Probaj pretragu od početka."));
    EXPECT_EQ(table->selectedIndex(), expected);
    search(QStringLiteral("nema-ovakvog"), QStringLiteral("Traži od početka"));
    EXPECT_EQ(page->message(), QStringLiteral("Nema podatka koji sadrži „nema-ovakvog“."));
}

TEST_F(RobKarticaRobePageTest, RefusedParametersSendNothingAndKeepTheShownResult)
{
    RobKarticaRobePage* page = open();
    run(page);
    EXPECT_EQ(page->message(), QString::fromUtf8("Izaberi šifru robe."));
    retype(page->articleField(), QStringLiteral("NEMA-TAKVE"));
    // A date that does not read is refused with the kind of its failure before the message (the
    // boxes take no typing: the texts are set as a picker would).
    page->fromField()->setText(QStringLiteral("32.01.2026"));
    run(page);
    EXPECT_EQ(page->message(), QStringLiteral("FormatException: Neispravan datum: 32.01.2026"));
    page->fromField()->setText(QStringLiteral("02.02.2026"));
    page->toField()->setText(QStringLiteral("31.02.2026"));
    run(page);
    EXPECT_EQ(page->message(), QStringLiteral("FormatException: Neispravan datum: 31.02.2026"));
    page->fromField()->setText(QStringLiteral("02.02.2026"));
    page->toField()->setText(QStringLiteral("01.02.2026"));
    run(page);
    EXPECT_EQ(page->message(), QString::fromUtf8("Datum do mora biti veći ili jednak datumu od."));
    page->toField()->setText(QStringLiteral("02.02.2026"));
    run(page);
    EXPECT_EQ(page->message(), QStringLiteral("Nema podataka za izabrane uslove."));
    EXPECT_EQ(page->table()->displayedCount(), 0);
}

// Shown as the main window's page, the card sizes the window to 1480 x 860, at least 1450 x 720,
// both fitted to the desktop, until a size is remembered under the card's own name: from then on
// it opens at that size. The back button with Ctrl held remembers the window's size, a plain back
// remembers nothing; in a dialog or an inner window the card leaves the size alone.
// The table as drawn: its columns at their own widths in a wide window, both bars shown while
// nothing scrolls, and the totals band also with no rows.
TEST_F(RobKarticaRobePageTest, TheTableKeepsItsColumnsAndBothBarsAndShowsTotalsWithoutRows)
{
    RobKarticaRobePage* page = open();
    columnOptions(page, false);
    page->resize(1900, 800);
    ZuvTable* table = page->table();
    ASSERT_TRUE(waitUntil([&] { return table->viewport()->width() > 1600; }));
    test::settle();
    EXPECT_EQ(table->columnWidths(), (QList<double>{150, 95, 105, 105, 105, 110, 120, 120, 120, 170, 95, 105, 95}));
    // Before any card: no rows, and the totals of nothing.
    ASSERT_EQ(table->displayedCount(), 0);
    EXPECT_NEAR(test::footerBandHeight(table), 48, 2);
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));
    EXPECT_EQ(table->footerText(2), QStringLiteral("0,000"));
    EXPECT_EQ(table->footerText(4), QStringLiteral("0,000"));
    EXPECT_EQ(table->footerText(5), QString()) << "no price without a quantity";
    EXPECT_EQ(table->footerText(8), QStringLiteral("0,00"));
    // Both bars stand although nothing scrolls: the sideways strip below, the thumb in the gutter.
    QScrollBar* sideways = table->horizontalScrollBar();
    EXPECT_EQ(sideways->maximum(), 0);
    EXPECT_TRUE(sideways->isVisible());
    EXPECT_EQ(sideways->height(), 12);
    auto* gutter = table->findChild<QWidget*>(QStringLiteral("parameter-scroll-gutter"));
    ASSERT_TRUE(gutter && gutter->isVisible());
    const QImage gutterFace = gutter->grab().toImage();
    EXPECT_LT(qGray(gutterFace.pixel(gutter->width() / 2, gutter->height() / 2)), 225) << "the thumb is drawn";
    EXPECT_LT(qGray(sideways->grab().toImage().pixel(sideways->width() / 2, sideways->height() / 2)), 225) << "so is the sideways one";
    // Past the last column the page's ground, not the header's or the totals' colour.
    const QImage face = table->viewport()->grab().toImage();
    const QRgb ground = ZuvTableAppearance::current().tableColor(QStringLiteral("background")).rgb();
    EXPECT_EQ(face.pixel(1600, table->headerHeight() / 2), ground);
    EXPECT_EQ(face.pixel(1600, face.height() - 20), ground);
    test::saveScreenshot(page, QStringLiteral("rob_kartica_empty_wide"));

    columnOptions(page, true);
    retype(page->articleField(), QStringLiteral("1002"));
    run(page);
    ASSERT_FALSE(page->rows().isEmpty()) << page->message().toStdString();
    EXPECT_EQ(table->config().columns[2].title, QStringLiteral("Ozvaničenje"));
    EXPECT_EQ(table->config().columns[2].lines, 2) << "the date over the time";
    test::saveScreenshot(page, QStringLiteral("rob_kartica_all_columns"));
    page->resize(640, 800);
    ASSERT_TRUE(waitUntil([&] { return table->width() < 640; }));
    test::settle();
    EXPECT_GT(table->horizontalScrollBar()->maximum(), 0);
    test::saveScreenshot(page, QStringLiteral("rob_kartica_640"));
    columnOptions(page, false);
}

// A wheel turn over the rows moves the selected row by one, from none to the first; the texts keep
// 8 pixels from their cell's sides.
TEST_F(RobKarticaRobePageTest, TheWheelMovesTheSelectedRowAndTheTextsKeepEightPixelsFromTheSides)
{
    const ExtraMovements extra(s_server->dataDir());
    RobKarticaRobePage* page = openCard(QStringLiteral("1002"));
    ASSERT_GT(page->rows().size(), 2) << page->message().toStdString();
    ZuvTable* table = page->table();
    ASSERT_EQ(table->selectedIndex(), -1);
    page->articleField()->setFocus();
    const auto turn = [&](int delta) {
        const QPoint at = table->cellRect(0, 1).center();
        QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &wheel);
        test::settle();
    };
    const struct
    {
        int delta;
        int selected;
    } turns[] = {{-120, 0}, {-120, 1}, {120, 0}, {120, 0}};
    for (const auto& t : turns) {
        turn(t.delta);
        EXPECT_EQ(table->selectedIndex(), t.selected) << t.delta;
    }
    EXPECT_TRUE(table->hasFocus()) << "the table takes the keyboard";

    // "Dokument" in the header and an amount of "Ulaz" in a row: 8 to the text's ink, give or
    // take the glyph's own edge.
    const QImage face = table->viewport()->grab().toImage();
    const auto darkColumns = [&](const QRect& box) {
        int first = -1, last = -1;
        for (int x = box.left(); x <= box.right(); ++x)
            for (int y = box.top(); y <= box.bottom(); ++y)
                if (qGray(face.pixel(x, y)) < 110) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return std::pair{first, last};
    };
    const QRect header = table->cellRect(0, 0);
    const auto [titleStart, titleEnd] = darkColumns(QRect(header.left() + 1, 2, header.width() - 2, table->headerHeight() - 4));
    EXPECT_GE(titleStart - header.left(), 8);
    EXPECT_LE(titleStart - header.left(), 10);
    const QRect amount = table->cellRect(1, 2).adjusted(1, 2, -1, -2);
    const auto [amountStart, amountEnd] = darkColumns(amount);
    ASSERT_GT(amountEnd, 0) << "the amount is drawn";
    EXPECT_GE(amount.right() + 1 - amountEnd, 8);
    EXPECT_LE(amount.right() + 1 - amountEnd, 10);
    test::saveScreenshot(page, QStringLiteral("rob_kartica_wheel"));
}

TEST_F(RobKarticaRobePageTest, TheCardOpensTheWindowAtTheSizeRememberedForIt)
{
    m_sizing = RobKarticaRobePage::setSizesMainWindow(true);
    // Sizes are remembered per user, operator and device.
    AppSession session = demoSession();
    session.deviceId = QStringLiteral("kartica-test");
    ASSERT_FALSE(session.userId.trimmed().isEmpty());
    ASSERT_FALSE(session.operId.trimmed().isEmpty());
    const ZuvDesktopSession frame = zuvReportDesktopSession(session);
    const QString name = QStringLiteral("_RobKarticaRobePageState");
    ASSERT_TRUE(TableWindowPreferences::clear(frame, name, TableWindowPreferences::legacyKeys(name), QStringLiteral("window")));
    const QSizeF available = TableWindowPreferences::desktopAvailable();
    const auto sizeIs = [this](const QSize& wanted) {
        return waitUntil([&] { return m_window->size() == wanted; });
    };

    RobKarticaRobePage* page = open({}, session);
    const QSize large = TableWindowPreferences::fit(QSizeF(1480, 860), available).toSize();
    ASSERT_TRUE(sizeIs(large)) << m_window->width() << "x" << m_window->height();
    EXPECT_EQ(m_window->minimumSize(), TableWindowPreferences::fit(QSizeF(1450, 720), available).toSize());
    delete page;

    ASSERT_TRUE(TableWindowPreferences::saveSize(frame, name, QSizeF(700, 520), false, QStringLiteral("window")));
    page = open({}, session);
    ASSERT_TRUE(sizeIs(QSize(700, 520))) << m_window->width() << "x" << m_window->height();

    // Ctrl with the back button remembers the size the user gave the window.
    m_window->resize(720, 540);
    ASSERT_TRUE(sizeIs(QSize(720, 540)));
    QTest::mouseClick(page->backButton(), Qt::LeftButton, Qt::ControlModifier);
    test::settle();
    delete page;
    m_window->resize(760, 600);
    page = open({}, session);
    ASSERT_TRUE(sizeIs(QSize(720, 540))) << m_window->width() << "x" << m_window->height();

    // A plain back leaves the remembered size as it was.
    m_window->resize(740, 560);
    ASSERT_TRUE(sizeIs(QSize(740, 560)));
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    test::settle();
    delete page;
    page = open({}, session);
    ASSERT_TRUE(sizeIs(QSize(720, 540))) << m_window->width() << "x" << m_window->height();
    delete page;

    auto inner = test::shownWindow(QSize(900, 700));
    new QVBoxLayout(inner.get());
    new ZuvDialogScope(inner.get());
    auto* scoped = new RobKarticaRobePage(session, {}, inner.get());
    inner->layout()->addWidget(scoped);
    scoped->show();
    ASSERT_TRUE(waitUntil([scoped] { return !scoped->loading(); }));
    test::settle();
    EXPECT_EQ(inner->size(), QSize(900, 700));
}

} // namespace
