// The KEP book page as an operator meets it, over the real zuv_server, and the page's own reply
// and cell texts.

#include "goods/reports/rob_operational_page.h"

#include "app/export/zuv_export_test_support.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "finance/report_output/fin_report_output.h"
#include "goods/reports/rob_report_format.h"
#include "goods/reports/rob_report_output_actions.h"
#include "goods/reports/rob_report_test_support.h"
#include "goods/rob_test_support.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "code_lists/common/zuv_row_picker.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QDialog>
#include <QTcpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zuv;

namespace {

using test::waitUntil;
using test::ZuvServerProcess;

// A reply body reaches the page through robOperationalReply, and a body that is no JSON object
// ends in an AppError whose text the operator reads. The status and the body together pick the
// text: a 502 with HTML is told by its status, a 200 with plain words as invalid JSON, and a 200
// with "[1, 2]", which does parse but is an array, as a wrong reply.
TEST(RobOperationalReply, BodiesThatAreNoObjectFailWithThePagesTexts)
{
    const struct
    {
        int status;
        const char* body;
        const char* failure;
    } cases[] = {
        {502, "<html>Bad gateway</html>", "Server je vratio HTTP 502. Greška na serveru; pokušajte ponovo ili prijavite problem."},
        {200, "nije json", "Server nije vratio ispravan JSON odgovor (HTTP 200)."},
        {200, "[1, 2]", "Neispravan odgovor servera (HTTP 200)."},
    };
    for (const auto& c : cases) {
        try {
            // The call must throw. Reaching the line after it means a body was accepted, and the
            // body is printed so that the row can be told. An exception of another type passes
            // this catch and fails the test as uncaught.
            robOperationalReply(c.status, QByteArray(c.body));
            ADD_FAILURE() << c.body;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.failure));
        }
    }
    // A 404 with an object body is returned and not thrown, so the status alone does not make the
    // function fail. Code that needs the server's refusal has to look at the status and at
    // "detail" itself.
    EXPECT_EQ(robOperationalReply(404, R"({"detail": "Nema"})")["detail"].toString(), "Nema");
}

// A column's width depends on the report, on its key and on the keys beside it, so the rows of
// this table are whole sets of keys. In PRO3 "sifra" takes 140 beside "naziv" but 112 when just
// "expected" follows it, and "naziv" takes 356 between "sifra" and the two quantities but 300
// after "a" and "b".
TEST(RobOperationalGrid, ColumnWidthsByReport)
{
    // One key may differ by report too: "duguje" is 105 wide in ZLIST and 140 in SKART, "naziv"
    // 260 and 300. The last row holds the edge case, where no keys give an empty list of widths.
    const struct
    {
        const char* report;
        QStringList keys;
        QList<int> widths;
    } cases[] = {
        {"PRO3", {"sifra", "naziv", "expected", "actual"}, {140, 356, 112, 112}},
        {"PRO3", {"a", "b", "naziv"}, {140, 140, 300}},
        {"PRO3", {"sifra", "expected"}, {112, 112}},
        {"ZLIST", {"konto", "naziv", "brojac", "duguje"}, {80, 260, 80, 105}},
        {"SKART", {"opis", "naziv", "opis2", "duguje"}, {300, 300, 300, 140}},
        {"PRO1", {"sifra", "naziv", "material_qty"}, {140, 300, 140}},
        {"KEP", {}, {}},
    };
    // PRO3 stands in the table three times, so a failure prints the keys along with the report.
    for (const auto& c : cases)
        EXPECT_EQ(robOperationalColumnWidths(QString::fromLatin1(c.report), c.keys), c.widths) << c.report << " " << c.keys.join(u',').toStdString();
}

// A cell's text comes from the report, the column's key, its numeric flag and the value's JSON
// type. Dates are recognised without the numeric flag, a month of seven characters such as
// "2024-03" becomes "03/2024", and a whole date "2024-03-15" becomes "15.03.2024".
TEST(RobOperationalCell, DatesMonthsCountersAndFigures)
{
    // Builds the smallest column description the cell function needs here, its key and whether it
    // holds figures.
    const auto col = [](const char* key, bool numeric) { return QJsonObject{{"key", key}, {"numeric", numeric}}; };
    // The flag decides for amounts: "-1234.5" under "zaduzenje" turns into "-1.234,50" when
    // numeric and stays as it came when not. A figure may arrive as a string or as a number. A
    // numeric column shows an empty cell for text that is no number and for null, and "quantity"
    // drops the needless decimals, so "3.0" reads "3" where an amount would keep two places.
    const struct
    {
        const char* report;
        QJsonObject column;
        QJsonValue value;
        const char* text;
    } cases[] = {
        {"ZLIST", col("dat", false), "2024-03", "03/2024"},
        {"ZLIST", col("dat", false), "2024-03-15", "15.03.2024"},
        {"KEP", col("datum", false), "2026-10-04", "04.10.2026"},
        {"KEP", col("brojac", false), 41, "41"},
        {"KEP", col("zaduzenje", true), "-1234.5", "-1.234,50"},
        {"KEP", col("zaduzenje", true), -1234567.8, "-1.234.567,80"},
        {"KEP", col("zaduzenje", true), "nije broj", ""},
        {"KEP", col("zaduzenje", false), "-1234.5", "-1234.5"},
        {"KEP", col("quantity", true), "3.0", "3"},
        {"KEP", col("razduzenje", true), QJsonValue(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(robOperationalCell(QString::fromLatin1(c.report), c.column, c.value), QString::fromUtf8(c.text))
            << c.column["key"].toString().toStdString();
}

// The work-order number keeps its leading blanks and loses the trailing ones, while the name is
// trimmed at both ends. So "  RN-7   " with "  Police  " reads "Radni nalog:   RN-7, Police", with
// three blanks after the colon: one of the label and two of the number.
TEST(RobMaterialGroupLine, OnlyTheNumbersTrailingBlanksGoAndTheNameIsTrimmed)
{
    // A name of blanks and a null name are treated alike: the comma goes with the name. The remark
    // about the shared use is added after whatever stands before it, with a name or without.
    const struct
    {
        const char* number;
        QJsonValue name;
        bool shared;
        const char* line;
    } cases[] = {
        {"  RN-7   ", "  Police  ", false, "Radni nalog:   RN-7, Police"},
        {"RN-7", "   ", true, "Radni nalog: RN-7 — zajednički stvarni utrošak naloga"},
        {" RN-7 ", QJsonValue(), true, "Radni nalog:  RN-7 — zajednički stvarni utrošak naloga"},
        {"RN-2026-001", "Izrada polica", true, "Radni nalog: RN-2026-001, Izrada polica — zajednički stvarni utrošak naloga"},
    };
    for (const auto& c : cases) {
        const QJsonObject group{{"work_order", QString::fromUtf8(c.number)}, {"work_order_name", c.name}, {"shared", c.shared}};
        EXPECT_EQ(robMaterialGroupLine(group), QString::fromUtf8(c.line)) << c.number;
    }
}

// The tests below share the demo server of the suite and get a fresh window for each test. A page
// is created with the window as its parent, so the window owns it, and a test deletes a page
// itself just where it must be gone sooner.
class RobOperationalPageTest : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        // The widget rules go in before the window and the pages are built. SetUp runs before each
        // test of the suite, so this is called many times in one process.
        ZuvWidgetRules::ensureInstalled();
        // The window has to be shown, because Qt reports a child as not visible while its window
        // is hidden, and many checks below rest on isVisible(). It is wider than the 1450 pixels
        // the pages usually take.
        m_window = test::shownWindow(QSize(1500, 850));
    }
    // Destroying the window destroys the pages and dialogs under it, so nothing of one test is
    // found by the widget searches of the next.
    void TearDown() override { m_window.reset(); }
    // The box of a searched document's contents on the topmost dialog, if one is open.
    QWidget* documentBox() const
    {
        // A surface that is already finished counts as closed even while its object still lives,
        // so a wait for !documentBox() ends with the closing and not with the destruction. Null
        // also comes back when the topmost dialog is of another kind and has no child of this
        // name.
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        return surface && !surface->isFinished() ? surface->findChild<QWidget*>(QStringLiteral("robOperationalDocument")) : nullptr;
    }
    // Owns the window and through it the widgets a test creates with plain new.
    std::unique_ptr<QWidget> m_window;
};

TEST_F(RobOperationalPageTest, TheKepBookOfAWarehouseByKeys)
{
    // The requests go in a deliberate order: one that fails on the page, one that succeeds, the
    // export of its result, and one the server refuses. The later steps use the result of the
    // second, so moving them changes what they prove.
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("KEP"), m_window.get());
    page->resize(1450, 800);
    page->show();
    // The page fetches its start lists by itself once shown. Entry 0 of the box, "Nije izabrano",
    // is there without them, so a count above 1 is the sign that warehouses have arrived.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->goodsWarehouseBox()->count() > 1; })) << page->message().toStdString();
    EXPECT_EQ(page->goodsWarehouseBox()->itemText(0), QStringLiteral("Nije izabrano"));
    EXPECT_TRUE(page->heading().isEmpty());
    // The entry is looked up by its code, as its text carries more than the code. A result above 0
    // rules out both -1, a code not found, and 0, the empty choice.
    const int four = page->goodsWarehouseBox()->findData(QStringLiteral("4"));
    ASSERT_GT(four, 0);
    page->goodsWarehouseBox()->setCurrentIndex(four);

    // An unreadable date fails on the page, before any request.
    QLineEdit* from = page->input(QStringLiteral("datum_od"));
    // The default start date is kept aside so that the valid request after the failing one goes
    // out with it again.
    const QString typed = from->text();
    from->setText(QStringLiteral("32.01.2026"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // The page is idle at this point, so a wait for !busy() alone could end before the key took
    // effect. The message is empty until the failure, which makes it the sign to wait for.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->message().isEmpty(); }));
    EXPECT_EQ(page->message(), QStringLiteral("FormatException: Neispravan datum: 32.01.2026"));
    // The failed attempt leaves no result behind. Its message starts with "FormatException", while
    // a refusal by the server, further down, starts with "Exception".
    EXPECT_TRUE(page->result().isEmpty());

    from->setText(typed);
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // Rows appear with the first good reply, and the message is printed if they do not come, so
    // that a refusal can be read in the test's output.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    EXPECT_TRUE(page->message().isEmpty());
    // The request carries dates in ISO form though the field shows them with dots: a field reading
    // 01.01.2026 is sent as 2026-01-01. The parameters are those kept with the shown result, not
    // those now standing in the fields.
    EXPECT_EQ(page->resultParameters()["datum_od"].toString(), zuvParseDateOnly(typed)->toString(Qt::ISODate));
    EXPECT_EQ(page->resultParameters()["warehouse1"].toString(), "4");
    const QStringList heading = page->heading();
    // The size is asserted before the lines are taken by index, since the checks below reach up to
    // heading[4].
    ASSERT_EQ(heading.size(), 5);
    EXPECT_EQ(heading[0], QStringLiteral("Obrazac KEP"));
    EXPECT_EQ(heading[4], QStringLiteral("KNJIGA EVIDENCIJE PROMETA ZA ") + demoSession().displayPosGod() + QStringLiteral("-tu GODINU"));
    // On screen the form's name stands bold at the right, the book's line bold in the middle.
    auto* shownHeading = page->findChild<QLabel*>(QStringLiteral("robOperationalHeading"));
    // The label holds rich text, so its alignment and weight can be compared as markup. How it
    // really comes out is measured on the picture below.
    ASSERT_TRUE(shownHeading && shownHeading->isVisible());
    EXPECT_TRUE(shownHeading->text().startsWith(QStringLiteral("<div align=\"right\"><b>Obrazac KEP</b></div>"))) << shownHeading->text().toStdString();
    EXPECT_TRUE(shownHeading->text().endsWith(heading[4] + QStringLiteral("</b></div>")));
    // As painted: five lines, 12 more apart after the form's name and before the book's line than
    // the lines between them are.
    {
        // The label is rendered into an image and read row by row. A row with at least one pixel
        // darker than middle grey has ink, and neighbouring rows with ink form a band, one for
        // each line of text.
        const QImage painted = shownHeading->grab().toImage();
        QList<QPair<int, int>> bands; // first and last row with ink
        for (int y = 0; y < painted.height(); ++y) {
            bool ink = false;
            // The scan of a row stops at its first dark pixel, since one is enough to call it
            // inked.
            for (int x = 0; x < painted.width() && !ink; ++x)
                ink = qGray(painted.pixel(x, y)) < 128;
            // A new band starts when a blank row lies between this row and the last band. With a
            // band ending at row 12, row 13 extends it, because 12 is not below 12, and row 20
            // opens another, because 12 is below 19.
            if (ink && (bands.isEmpty() || bands.last().second < y - 1))
                bands.append({y, y});
            else if (ink)
                bands.last().second = y;
        }
        // Five bands mean that no heading line ran into the next or wrapped into two. The
        // assertion also guards gap(3), which reads bands[4].
        ASSERT_EQ(bands.size(), 5);
        // The distance from the last inked row of line i to the first inked row of the line after
        // it.
        const auto gap = [&](int i) { return bands[i + 1].first - bands[i].second; };
        // The two inner gaps are averaged into the normal distance. With a normal distance of 8,
        // the outer gaps pass from 15 to 25: 12 more than the normal one, give or take 5 for
        // letters of different height.
        const int plain = (gap(1) + gap(2)) / 2;
        EXPECT_NEAR(gap(0) - plain, 12, 5) << gap(0) << " " << plain;
        EXPECT_NEAR(gap(3) - plain, 12, 5) << gap(3) << " " << plain;
    }
    EXPECT_TRUE(heading[2].startsWith(QStringLiteral("OBJEKAT-PRODAJNO MESTO: 4 — "))) << heading[2].toStdString();

    // The grid shows the server's lines and its exact totals in the band.
    ZuvTable* table = page->table();
    // The row count is compared with the reply itself, so neither a dropped nor an added line
    // would pass.
    EXPECT_EQ(table->displayedCount(), page->result()["rows"].toArray().size());
    EXPECT_EQ(table->cellText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));
    // The band has to repeat the total the server sent, formatted as an amount. It is not a sum
    // the page makes from its rounded cells.
    EXPECT_EQ(table->footerText(3), commercialValue(page->result()["totals"].toObject()["zaduzenje"].toString(), true));
    test::saveScreenshot(page, QStringLiteral("rob_kep"));

    // "Izvezi" → "PDF": the book's upright pages with the heading of the shown result.
    QTemporaryDir dir;
    // The path has no suffix on purpose: the notice and the file read below carry ".pdf", which
    // the export adds. The service provided on the window answers the question for a file with
    // this path instead of opening a dialog. It captures the string by reference, so exports must
    // happen while this test body runs.
    const QString chosen = dir.filePath(QStringLiteral("kep"));
    (new ZuvServices(m_window.get()))->provide(FinReportFiles{[&chosen](const QString&, FinReportFileFormat) { return chosen; }});
    RobOutputFooter* outputs = page->outputs();
    EXPECT_EQ(outputs->printButton()->text(), QStringLiteral("Štampa"));
    // The entry is picked by its place in the menu, so a new entry put before PDF would shift it.
    test::chooseFromMenu(outputs->exportButton(), 1);
    // The export reports its end through the footer's notice, not through the page's message, so
    // the file is read only after that.
    ASSERT_TRUE(waitUntil([&] { return !outputs->notice().isEmpty(); }));
    EXPECT_EQ(outputs->notice(), QStringLiteral("Fajl je sačuvan: ") + chosen + QStringLiteral(".pdf"));
    // The saved file is read back with pdftotext. The option -layout keeps the text placed as on
    // the page, and the last argument "-" sends it to standard output.
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), chosen + QStringLiteral(".pdf"), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Obrazac KEP")));
    // What follows the label is looked for, by cutting the heading line two characters after its
    // colon: "OBJEKAT-PRODAJNO MESTO: 4 — X" leaves "4 — X".
    EXPECT_TRUE(text.contains(heading[2].mid(heading[2].indexOf(u':') + 2))) << text.left(600).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KNJIGA EVIDENCIJE PROMETA ZA ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ukupni povraćaji kupaca dati u")));
    // The first page as the reader sees it, beside the screens' pictures.
    test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"),
                                               chosen + QStringLiteral(".pdf"), test::buildDir() + QStringLiteral("/screenshots/rob_kep_pdf")});

    // A refusal of the server keeps the book on screen.
    const int rows = table->displayedCount();
    // Zero passes the page and is refused by the server, so this covers the other road of failure
    // from the bad date above.
    page->input(QStringLiteral("first_row"))->setText(QStringLiteral("0"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->message().isEmpty(); }));
    EXPECT_EQ(page->message(), QStringLiteral("Exception: Numeracija mora biti ceo broj veći od nule."));
    // The rows of the last good result stay, so an operator who mistypes a number does not lose
    // the book on screen.
    EXPECT_EQ(table->displayedCount(), rows);
}

TEST_F(RobOperationalPageTest, TheLedgerSummariesTotalTheLedgerByKeys)
{
    // This test takes the closing sheet through three states, the whole ledger, one organisational
    // whole and the account card, and compares its figures with sums taken straight from the
    // firm's database.
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("ZLIST"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_TRUE(page->message().isEmpty()) << page->message().toStdString();
    EXPECT_EQ(page->title(), QString::fromUtf8("Zaključni list"));
    // The demo ledger books by organisational unit: the unit and the organisational whole are offered.
    EXPECT_TRUE(page->warehouseSelector()->isVisible());
    EXPECT_EQ(page->warehouseSelector()->field()->label()->text(), QStringLiteral("Organizaciona jedinica"));
    EXPECT_TRUE(page->centerBox()->isVisible());
    // The unit is a code of the start lists' warehouses, typed and taken on Enter.
    ASSERT_GT(page->goodsWarehouseBox()->count(), 1);
    // Item 1 is the first real unit after the empty choice. The drop-down serves here as a list of
    // valid codes, while the typing goes into the selector's own field.
    const QString unit = page->goodsWarehouseBox()->itemData(1).toString();
    QLineEdit* unitField = page->warehouseSelector()->field()->edit();
    unitField->setFocus();
    // Typed letters do not reach the parameters until Enter has checked the code, so the test
    // waits for the parameter and not for the field's text.
    QTest::keyClicks(unitField, unit);
    QTest::keyClick(unitField, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->parameters()["warehouse1"].toString() == unit; }));
    // The unit is emptied again and confirmed with Enter. If it stayed, the page would total one
    // unit while the SQL below sums the whole ledger.
    unitField->setFocus();
    unitField->clear();
    QTest::keyClick(unitField, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->parameters()["warehouse1"].toString().isEmpty(); }));
    EXPECT_FALSE(page->parameters()["by_order"].toBool());
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    test::saveScreenshot(page, QStringLiteral("fin_zlist"));

    // The band's totals are what sqlite3 sums over the ledger for the period.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // The same figures are summed directly in the firm's database file. SUBSTR cuts the stored
    // date to its first ten characters, so that comparing text with ISO dates includes both ends
    // of the period, and '%.2f' gives the two decimals an amount has in the reply.
    const auto sums = db.query(QStringLiteral("SELECT printf('%.2f', SUM(CAST(dug AS REAL))), printf('%.2f', SUM(CAST(pot AS REAL))) "
                                              "FROM fin_glk WHERE SUBSTR(datum, 1, 10) BETWEEN ? AND ?"),
                               {page->resultParameters()["datum_od"].toString(), page->resultParameters()["datum_do"].toString()});
    // Column 2 of the band is the debit, from "dug", and column 3 the credit, from "pot".
    EXPECT_EQ(page->table()->footerText(2), commercialValue(sums[0][0], true));
    EXPECT_EQ(page->table()->footerText(3), commercialValue(sums[0][1], true));

    // The demo firm's organisational wholes; retail, chosen by keys, sums the lines of its units.
    QStringList wholes;
    // The whole list is compared, so an extra or a missing organisational whole fails here and not
    // later at the two key presses that rely on this order.
    for (int i = 0; i < page->centerBox()->count(); ++i)
        wholes << page->centerBox()->itemText(i);
    EXPECT_EQ(wholes, (QStringList{"Nije izabrano", "1 — Veleprodaja", "2 — Maloprodaja"}));
    // The shown result has closed the panel. It has to be open again before the box inside it can
    // take the focus and the keys.
    page->parametersButton()->setFocus();
    QTest::keyClick(page->parametersButton(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return page->centerBox()->isVisible(); }));
    page->centerBox()->setFocus();
    // Two presses lead from "Nije izabrano" over "1 — Veleprodaja" to "2 — Maloprodaja". The next
    // check confirms that the code "2", not the position, is what goes out.
    QTest::keyClick(page->centerBox(), Qt::Key_Down);
    QTest::keyClick(page->centerBox(), Qt::Key_Down);
    EXPECT_EQ(page->parameters()["center"].toString(), QStringLiteral("2"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // The grid still holds rows of the first request, so rows prove nothing here. The wait looks
    // for the second request's own parameter in the result.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->resultParameters()["center"].toString() == u"2"; })) << page->message().toStdString();
    // The demo's retail whole consists of units 2 and 3, which the query names directly. TRIM
    // makes the comparison independent of blanks around a stored unit code.
    const auto retail = db.query(QStringLiteral("SELECT printf('%.2f', SUM(CAST(dug AS REAL))), printf('%.2f', SUM(CAST(pot AS REAL))) "
                                                "FROM fin_glk WHERE SUBSTR(datum, 1, 10) BETWEEN ? AND ? AND TRIM(sifoj) IN ('2', '3')"),
                                 {page->resultParameters()["datum_od"].toString(), page->resultParameters()["datum_do"].toString()});
    ASSERT_FALSE(retail[0][1].isEmpty()) << "the retail units have postings";
    // The total is checked twice: in the reply as plain text with two decimals, and in the band
    // after formatting.
    EXPECT_EQ(page->result()["totals"].toObject()["potrazuje"].toString(), retail[0][1]);
    EXPECT_EQ(page->table()->footerText(3), commercialValue(retail[0][1], true));

    // The card is a second page in the same window, and the closing sheet stays alive behind it.
    // An account prefix is enough to ask for it.
    auto* card = new RobOperationalPage(demoSession(), QStringLiteral("SKART"), m_window.get());
    card->resize(1450, 800);
    card->show();
    ASSERT_TRUE(waitUntil([&] { return !card->busy(); }));
    card->input(QStringLiteral("konto_od"))->setText(QStringLiteral("2"));
    card->monthlyBox()->setFocus();
    // Space on the focused box toggles it as a user would, and the parameter follows at once,
    // before a request is made.
    QTest::keyClick(card->monthlyBox(), Qt::Key_Space);
    EXPECT_TRUE(card->parameters()["monthly"].toBool());
    card->showButton()->setFocus();
    QTest::keyClick(card->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !card->busy() && card->table()->displayedCount() > 0; })) << card->message().toStdString();
    // Months show as MM/yyyy.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/2026$")).match(card->table()->cellText(0, 0)).hasMatch())
        << card->table()->cellText(0, 0).toStdString();
}

// "Dodatni filteri" of the closing sheet by keys: the order kind and the line codes go with the
// request and narrow the sums; "Parametri" closes and opens the panel, which a shown result closes.
TEST_F(RobOperationalPageTest, TheLedgersFurtherFiltersAndTheParametersToggle)
{
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("ZLIST"), m_window.get());
    page->resize(1450, 800);
    page->show();
    // The order kinds come with the start lists, after the empty first entry. Waiting for them
    // here lets a single Down choose a real kind later.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->orderKindBox()->count() > 1; })) << page->message().toStdString();
    EXPECT_TRUE(page->parametersPanel()->isVisible());
    EXPECT_FALSE(page->orderKindBox()->isVisible());
    EXPECT_FALSE(page->input(QStringLiteral("obj"))->isVisible());
    EXPECT_EQ(page->filtersButton()->text(), QString::fromUtf8("Dodatni filteri"));
    EXPECT_TRUE(test::showsIcon(page->filtersButton(), ZuvIcon::ExpandMore));
    page->filtersButton()->setFocus();
    // The one button both opens and closes the further filters. Its text and its icon change with
    // the state, so both are checked before and after the key.
    QTest::keyClick(page->filtersButton(), Qt::Key_Space);
    EXPECT_EQ(page->filtersButton()->text(), QString::fromUtf8("Sakrij dodatne filtere"));
    EXPECT_TRUE(test::showsIcon(page->filtersButton(), ZuvIcon::ExpandLess));
    EXPECT_TRUE(page->orderKindBox()->isVisible());
    for (const char* key : {"obj", "sif1", "sif2", "sif3", "brdok2"})
        EXPECT_TRUE(page->input(QString::fromLatin1(key))->isVisible()) << key;
    EXPECT_FALSE(page->input(QStringLiteral("brdok"))->isVisible()) << "the closing sheet has no document number";

    // The first order kind, chosen by keys, goes as "vnal"; the sums are those of its lines.
    page->orderKindBox()->setFocus();
    // From the empty entry one Down reaches the first kind. The assertion that its code is not
    // empty matters, as an empty one would filter nothing and the sums would still agree with an
    // unfiltered sheet.
    QTest::keyClick(page->orderKindBox(), Qt::Key_Down);
    const QString kind = page->orderKindBox()->currentData().toString();
    ASSERT_FALSE(kind.isEmpty());
    EXPECT_EQ(page->parameters()["vnal"].toString(), kind);
    EXPECT_EQ(page->parameters()["center"].toString(), QString());
    page->input(QStringLiteral("obj"))->setFocus();
    // A lone "%" travels with the request but must not narrow it: the SQL below filters by order
    // kind and period alone and still has to give the page's total.
    QTest::keyClicks(page->input(QStringLiteral("obj")), QStringLiteral("%"));
    EXPECT_EQ(page->parameters()["obj"].toString(), QStringLiteral("%"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // There was no result before this request, so a result that is not empty belongs to it.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->result().isEmpty(); })) << page->message().toStdString();
    EXPECT_TRUE(page->message().isEmpty()) << page->message().toStdString();
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // The page's own sent kind and period go into the query, so both sides sum the same lines
    // whatever dates the page starts with.
    const QString debit = db.scalar(QStringLiteral("SELECT printf('%.2f', SUM(CAST(dug AS REAL))) FROM fin_glk WHERE TRIM(vnal) = ? "
                                                   "AND SUBSTR(datum, 1, 10) BETWEEN ? AND ?"),
                                    {kind, page->resultParameters()["datum_od"].toString(), page->resultParameters()["datum_do"].toString()});
    EXPECT_EQ(page->result()["totals"].toObject()["duguje"].toString(), debit.isEmpty() ? QStringLiteral("0.00") : debit);
    EXPECT_FALSE(page->parametersPanel()->isVisible()) << "a shown result closes the panel";
    // The button toggles, so the first Space opens the panel that the result closed and the second
    // one closes it again. Closing hides the fields without clearing them, as the "%" shows.
    page->parametersButton()->setFocus();
    QTest::keyClick(page->parametersButton(), Qt::Key_Space);
    EXPECT_TRUE(page->parametersPanel()->isVisible());
    EXPECT_EQ(page->input(QStringLiteral("obj"))->text(), QStringLiteral("%")) << "the panel keeps what was typed";
    QTest::keyClick(page->parametersButton(), Qt::Key_Space);
    EXPECT_FALSE(page->parametersPanel()->isVisible());
}

// The goods search's "Ostalo": the linked document, the order kind, the order-date choice and,
// for an invoice kind with a partner chosen, the advance account.
TEST_F(RobOperationalPageTest, TheGoodsSearchKeepsItsOtherFiltersBehindOstalo)
{
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("ROB_SEARCH"), m_window.get());
    page->resize(1450, 800);
    page->show();
    // Partners are needed further down, where the first one's code is typed, so the test waits for
    // them and not just for an idle page.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->partners().isEmpty(); })) << page->message().toStdString();
    // Sized to the panel: four dates and numbers to a line, three choices to the next.
    const int w = page->parametersPanel()->width() - 24;
    // From 680 of room on, the wide arrangement applies. The assertion makes sure the wide
    // formulas are tested on a panel that is truly wide, and its counterpart below does the same
    // for the narrow one.
    ASSERT_GE(w, 680);
    EXPECT_EQ(page->input(QStringLiteral("datum_od"))->parentWidget()->width(), (w - 30) / 4);
    EXPECT_EQ(page->input(QStringLiteral("number_to"))->parentWidget()->width(), (w - 30) / 4);
    EXPECT_EQ(page->partnerSelector()->parentWidget()->width(), (w - 20) / 3);
    // Equal tops put the numbers on the line of the dates, and a greater top puts the partner on a
    // lower line.
    EXPECT_EQ(page->input(QStringLiteral("number_from"))->parentWidget()->y(), page->input(QStringLiteral("datum_od"))->parentWidget()->y());
    EXPECT_GT(page->partnerSelector()->parentWidget()->y(), page->input(QStringLiteral("datum_od"))->parentWidget()->y());
    // A narrow panel: two to a line and one.
    page->resize(700, 800);
    // Sizes are read after the resize has been worked through, as the new layout is not assumed to
    // be there right after the call. With 600 of room two dates share a line at (600 - 10) / 2 =
    // 295, and a choice has the line to itself.
    test::settle();
    const int narrow = page->parametersPanel()->width() - 24;
    ASSERT_LT(narrow, 680);
    EXPECT_EQ(page->input(QStringLiteral("datum_od"))->parentWidget()->width(), (narrow - 10) / 2);
    EXPECT_EQ(page->partnerSelector()->parentWidget()->width(), narrow);
    page->resize(1450, 800);
    test::settle();
    EXPECT_EQ(page->filtersButton()->text(), QString::fromUtf8("Ostalo"));
    EXPECT_FALSE(page->input(QStringLiteral("brdok"))->isVisible());
    EXPECT_FALSE(page->orderKindBox()->isVisible());
    page->filtersButton()->setFocus();
    QTest::keyClick(page->filtersButton(), Qt::Key_Space);
    EXPECT_EQ(page->filtersButton()->text(), QString::fromUtf8("Sakrij ostalo"));
    EXPECT_TRUE(page->input(QStringLiteral("brdok"))->isVisible());
    EXPECT_TRUE(page->orderKindBox()->isVisible());
    QLineEdit* advance = page->input(QStringLiteral("advance_account"));
    // The advance account needs three things: the further filters open, an invoice kind and a
    // partner taken. The test adds them one by one and checks that the field stays hidden until
    // the last.
    EXPECT_FALSE(advance->isVisible());
    // The invoice kind "F", as a firm of the older numbering has it (the demo names its kinds longer).
    if (page->documentKindBox()->findData(QStringLiteral("F")) < 0)
        page->documentKindBox()->addItem(QStringLiteral("F — Faktura"), QStringLiteral("F"));
    const int invoice = page->documentKindBox()->findData(QStringLiteral("F"));
    // Setting the index from code does not send QComboBox's activated signal, which Qt keeps for a
    // choice by the user. The test sends it by hand, so that the page reacts as to a real choice.
    page->documentKindBox()->setCurrentIndex(invoice);
    emit page->documentKindBox()->activated(invoice);
    EXPECT_FALSE(advance->isVisible()) << "no partner yet";
    // The partner is typed by its code; Enter takes it.
    QLineEdit* partner = page->partnerSelector()->field()->edit();
    partner->setFocus();
    QTest::keyClicks(partner, page->partners().first()["sifra"].toString());
    EXPECT_FALSE(advance->isVisible()) << "a code taken only on Enter";
    // Enter turns the typed code into the chosen partner. That completes the conditions, and the
    // field appears with 4300 already in it.
    QTest::keyClick(partner, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->parameters()["partner"].toString().isEmpty(); }));
    EXPECT_EQ(page->parameters()["partner"].toString(), page->partners().first()["sifra"].toString());
    EXPECT_TRUE(advance->isVisible());
    EXPECT_EQ(advance->text(), QStringLiteral("4300"));
    // A list with just the empty entry would leave nothing to choose, so this part runs when there
    // is a kind.
    if (page->orderKindBox()->count() > 1) {
        page->orderKindBox()->setFocus();
        QTest::keyClick(page->orderKindBox(), Qt::Key_Down);
        EXPECT_EQ(page->parameters()["vnal"].toString(), page->orderKindBox()->currentData().toString());
    }
    // The account goes with the request as it was filled in, without the operator touching the
    // field.
    EXPECT_EQ(page->parameters()["advance_account"].toString(), QStringLiteral("4300"));

    // The partner's invoices bring the advance account's balance into the message line.
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->result().isEmpty(); })) << page->message().toStdString();
    // isString() tells a balance that came from one that is missing, since toString() gives an
    // empty text for a missing value.
    ASSERT_TRUE(page->result()["advance_balance"].isString()) << page->message().toStdString();
    // The message line normally carries failures. Here a good result uses it too, so text in it
    // does not by itself mean that the request failed.
    EXPECT_EQ(page->message(), QStringLiteral("Saldo konta avansa: ") + commercialValue(page->result()["advance_balance"].toString(), true));
}

// The searches' and the ledger's warehouse, partner and account are code-list selectors over the
// start lists: a typed code of the lists is taken on Enter, any other opens the picker, and F2 offers
// only the start lists' codes.
TEST_F(RobOperationalPageTest, TheSearchesWarehouseIsPickedFromTheCodeListByKeys)
{
    const AppSession session = demoSession();
    // The local lists are opened before the page, as its selector and picker work over them. A
    // fatal failure inside the helper would end just the helper, so the macro is needed to stop
    // this test as well.
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session, {"s_mag"}));
    auto* page = new RobOperationalPage(session, QStringLiteral("ROB_SEARCH"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->goodsWarehouseBox()->count() > 1; })) << page->message().toStdString();
    // The empty choice is taken off the count, which leaves the number of warehouses the picker
    // has to offer.
    const int listed = page->goodsWarehouseBox()->count() - 1;
    const QString first = page->goodsWarehouseBox()->itemData(1).toString();
    const QString last = page->goodsWarehouseBox()->itemData(listed).toString();
    // The picker is searched among the application's widgets, so the lookup does not depend on
    // whose child it is. Hidden dialogs are passed over, and null means that none is open. The
    // cast gives both returns one type, which the lambda needs.
    const auto picker = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ZuvSifarnikRowsDialog*>(w); d && d->isVisible())
                return d;
        return static_cast<ZuvSifarnikRowsDialog*>(nullptr);
    };
    EXPECT_FALSE(page->goodsWarehouseBox()->isVisible()) << "the drop-down is KEP's";
    QLineEdit* warehouse = page->warehouseSelector()->field()->edit();
    EXPECT_EQ(page->warehouseSelector()->field()->button()->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)"));

    // A code the start lists lack is not taken: the picker opens instead.
    warehouse->setFocus();
    // The code is one the lists do not hold. Enter must then open the picker and leave the
    // parameters without the typed text.
    QTest::keyClicks(warehouse, QStringLiteral("NEMA9"));
    QTest::keyClick(warehouse, Qt::Key_Return);
    ZuvSifarnikRowsDialog* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shown = picker()) != nullptr; }));
    test::settle();
    // The key goes to whatever has the focus, which is inside the picker, and not to the warehouse
    // field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    // After Esc neither warehouse key carries the refused text, so a request sent now would not be
    // narrowed by it.
    EXPECT_TRUE(page->parameters()["warehouse"].toString().isEmpty());
    EXPECT_TRUE(page->parameters()["warehouse1"].toString().isEmpty());

    // F2 offers the start lists' warehouses only; Enter takes the current one.
    QApplication::setActiveWindow(m_window.get());
    // The main window is made active again after the dialog, because in Qt the application's focus
    // widget belongs to the active window.
    test::settle();
    warehouse->setFocus();
    warehouse->clear();
    QTest::keyClick(warehouse, Qt::Key_F2);
    // Rows and focus are both awaited before the next key. An Enter sent sooner could find an
    // empty list or land on a widget outside the picker.
    ASSERT_TRUE(waitUntil([&] { return (shown = picker()) != nullptr && shown->visibleCount() > 0
                                        && shown->isAncestorOf(QApplication::focusWidget()); }));
    // The same number as in the start lists, so the picker offers no more warehouses than the page
    // itself knows.
    EXPECT_EQ(shown->visibleCount(), listed);
    test::settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // One chosen code goes out under two names, "warehouse" and "warehouse1", and both are checked
    // against the field's text.
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr && !page->parameters()["warehouse"].toString().isEmpty(); }));
    EXPECT_EQ(page->parameters()["warehouse"].toString(), warehouse->text());
    EXPECT_EQ(page->parameters()["warehouse1"].toString(), warehouse->text());

    // A listed code typed and Enter: taken as typed, the keyboard moves on.
    warehouse->setFocus();
    // The field still holds the picked code. Selecting it first lets the typed code replace it
    // instead of being added to it.
    warehouse->selectAll();
    QTest::keyClicks(warehouse, last);
    QTest::keyClick(warehouse, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->parameters()["warehouse"].toString() == last; }));
    // A code that is taken passes the keyboard on to the next control. That is how an operator
    // tells it from a refused one, which opens the list.
    EXPECT_FALSE(warehouse->hasFocus());
    EXPECT_FALSE(first.isEmpty());
    // The page goes before the lists are closed, so no live page is left over lists that are shut.
    delete page;
    test::closeFirmLocalLists();
}

TEST_F(RobOperationalPageTest, TheGoodsSearchListsDocumentsAndEnterOpensTheContents)
{
    // The search shows documents, and Enter on one opens its contents, a second page of the same
    // class inside a dialog. The test follows the focus there and back.
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("ROB_SEARCH"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->goodsWarehouseBox()->count() > 1; })) << page->message().toStdString();
    EXPECT_EQ(page->title(), QStringLiteral("Pretraga dokumenata"));
    EXPECT_FALSE(page->partners().isEmpty());
    EXPECT_EQ(page->partnerSelector()->field()->label()->text(), QStringLiteral("Partner"));
    EXPECT_EQ(page->warehouseSelector()->field()->label()->text(), QStringLiteral("Magacin"));
    EXPECT_GT(page->documentKindBox()->count(), 1);
    EXPECT_FALSE(page->cancelButton()->isVisible());
    // Plain digits are padded to five characters, so "1" is sent as four blanks and a 1. A text
    // with "%" is left alone, since padding would change what the pattern matches.
    page->input(QStringLiteral("number_from"))->setText(QStringLiteral("1"));
    EXPECT_EQ(page->parameters()["number_from"].toString(), QStringLiteral("    1")); // a plain number right-aligned
    page->input(QStringLiteral("number_from"))->setText(QStringLiteral("1%"));
    EXPECT_EQ(page->parameters()["number_from"].toString(), QStringLiteral("1%")); // a pattern as typed
    // The number is removed again, or the search below would be limited to it.
    page->input(QStringLiteral("number_from"))->clear();

    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    // The first row of the reply is kept, as the title of the contents has to name this very
    // document later.
    const QJsonObject first = page->result()["rows"].toArray()[0].toObject();
    EXPECT_EQ(page->table()->cellText(0, 0), first["document"].toString());
    zuv::test::settle(); // the closed parameters give their room to the grid first
    test::saveScreenshot(page, QStringLiteral("rob_pretraga"));
    // The amount's heading and total stand at the right as its cells do; the document's at the left.
    ASSERT_EQ(page->table()->config().columns[4].key, QStringLiteral("iznos"));
    // The side is read from the painted picture: 1 stands for the right and -1 for the left. The
    // key of column 4 is asserted first, so that a change of the columns does not silently test
    // another one.
    const test::RobBandSides amount = test::bandSides(page->table(), 4);
    EXPECT_EQ(amount.header, 1);
    EXPECT_EQ(amount.footer, 1);
    EXPECT_EQ(test::bandSides(page->table(), 0).header, -1);

    // Enter on the first row: the document's items on a page of their own, Esc back.
    page->table()->setFocus();
    // Home puts the selection on the first row, so Enter opens the document remembered in first.
    // The keys go to the focus widget, which may be a part inside the table.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QWidget* dialog = nullptr;
    // The lookup is stored while waiting, so the pointer used afterwards is the one that was seen
    // visible.
    ASSERT_TRUE(waitUntil([&] { return (dialog = documentBox()) && dialog->isVisible(); })) << page->message().toStdString();
    auto* contents = dialog->findChild<RobOperationalPage*>();
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->title(), QStringLiteral("Sadržaj dokumenta: ") + first["document"].toString());
    ASSERT_NE(contents, nullptr);
    // The contents page knows that it is a detail: it cannot run another request, and it offers no
    // way to open a further document.
    EXPECT_TRUE(contents->detailPage());
    EXPECT_FALSE(contents->showButton()->isEnabled());
    EXPECT_FALSE(contents->openButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return contents->table()->displayedCount() > 0; }));
    EXPECT_EQ(contents->table()->footerText(0), QStringLiteral("UKUPNO"));
    // The full size of the box on a window with room for it. The part below repeats the opening on
    // a window smaller than this.
    EXPECT_EQ(dialog->size(), QSize(1100, 650));
    test::settle();
    test::saveScreenshot(dialog, QStringLiteral("rob_pretraga_sadrzaj"));
    // Esc in the contents' grid closes them.
    contents->table()->setFocus();
    // Esc works through the focused widget, so the grid of the contents must have the focus before
    // the key is sent.
    ASSERT_TRUE(waitUntil([&] { return contents->table()->isAncestorOf(QApplication::focusWidget()) || contents->table()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !documentBox(); }));
    // The keyboard is back in the search's grid.
    ASSERT_TRUE(waitUntil([&] { return page->table()->hasFocus() || page->table()->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_TRUE(page->message().isEmpty());
    EXPECT_GT(page->table()->displayedCount(), 0); // the search stays as it was

    // On a window 640 wide the contents keep within it.
    m_window->resize(640, 480);
    page->resize(640, 480);
    test::settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return (dialog = documentBox()) && dialog->isVisible(); })) << page->message().toStdString();
    test::settle();
    // The box is mapped into the window's coordinates before it is compared, as its own position
    // is relative to its parent. A box of 1100 by 650 could not lie within 640 by 480, so it must
    // have shrunk.
    const QRect box(dialog->mapTo(m_window.get(), QPoint()), dialog->size());
    EXPECT_TRUE(m_window->rect().contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    test::saveScreenshot(m_window.get(), QStringLiteral("rob_pretraga_sadrzaj_640"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !documentBox(); }));
}

// Letters typed in a result grid find a name where the rows have one, else the first column; a
// search that finds nothing keeps its total line.
TEST_F(RobOperationalPageTest, TheSearchesGridsFindByNameAndKeepTheirTotalsWhenEmpty)
{
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("ROB_SEARCH"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->goodsWarehouseBox()->count() > 1; })) << page->message().toStdString();
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // More than one row is required, since the selection has to start on a row other than the one
    // the letters should find.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 1; })) << page->message().toStdString();
    // Selects the last row first and then types. Ending on row 0 afterwards shows that the letters
    // moved the selection, which a start on row 0 would not.
    const auto typeOver = [](ZuvTable* table, const QString& letters) {
        table->setFocus();
        EXPECT_TRUE(waitUntil([&] { return table->hasFocus() || table->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        EXPECT_EQ(table->selectedIndex(), table->displayedCount() - 1);
        QTest::keyClicks(QApplication::focusWidget(), letters);
    };
    // The documents have no name: their first column, the document, is searched.
    ASSERT_NE(page->table()->config().columns[0].key, QStringLiteral("naziv"));
    // Three letters of the first row's own text are typed, and the first row is the one expected.
    typeOver(page->table(), page->table()->cellText(0, 0).trimmed().left(3));
    EXPECT_EQ(page->table()->selectedIndex(), 0);

    // A document's items are searched by their name, not by the code before it.
    QWidget* dialog = nullptr;
    RobOperationalPage* contents = nullptr;
    // The documents are opened one after another until one has two items or more, for with a
    // single item the last row is also the first. Each round counts from the top: for row 2 the
    // keys are Home, Down, Down and Enter.
    for (int row = 0; row < page->table()->displayedCount() && !contents; ++row) {
        page->table()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return (dialog = documentBox()) && dialog->isVisible(); })) << page->message().toStdString();
        auto* shown = dialog->findChild<RobOperationalPage*>();
        ASSERT_NE(shown, nullptr);
        // The contents load on their own after the dialog appears, so their rows are awaited
        // before they are counted.
        ASSERT_TRUE(waitUntil([&] { return !shown->busy() && shown->table()->displayedCount() > 0; }));
        if (shown->table()->displayedCount() > 1) {
            contents = shown;
            break;
        }
        // A document with one item is closed again, and the loop waits until it is gone. Otherwise
        // the next lookup could return the old box.
        shown->table()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !documentBox(); }));
    }
    ASSERT_NE(contents, nullptr) << "no document of the demo firm has two items";
    const QList<ZuvTableColumn>& columns = contents->table()->config().columns;
    // The name is looked up by key, and its place must not be the first. In the first place it
    // could not be told from the fallback to the first column, which the documents above use.
    const auto name = std::find_if(columns.begin(), columns.end(), [](const ZuvTableColumn& c) { return c.key == u"naziv"; });
    ASSERT_NE(name, columns.end());
    ASSERT_GT(name - columns.begin(), 0);
    const QString first = contents->table()->cellText(0, int(name - columns.begin())).trimmed();
    typeOver(contents->table(), first.left(3));
    EXPECT_EQ(contents->table()->selectedIndex(), 0) << "typed " << first.left(3).toStdString();
    contents->table()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !documentBox(); }));

    // A number that no document has: no rows, and the total line stays under the empty grid.
    page->input(QStringLiteral("number_from"))->setText(QStringLiteral("QQQQ%"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // The previous search left more than one row, so a count of zero can come only from the new
    // result.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() == 0; })) << page->message().toStdString();
    EXPECT_EQ(page->table()->footerText(0), QStringLiteral("UKUPNO"));
    test::saveScreenshot(page, QStringLiteral("rob_pretraga_prazna"));
    // footerText() tells what the band holds and bandSides() what is painted. Both are needed,
    // because a band may hold its text and still not be drawn under an empty grid.
    EXPECT_EQ(test::bandSides(page->table(), 0).footer, -1) << "the total line is not painted";
}

TEST_F(RobOperationalPageTest, TheFinancialSearchFindsLedgerLinesAndEnterOpensTheirOrder)
{
    // The financial search works on ledger lines. The figures it shows are compared with the
    // firm's database, and Enter leads from one line to the order it belongs to.
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("FIN_SEARCH"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->orderKindBox()->count() > 1; })) << page->message().toStdString();
    EXPECT_EQ(page->title(), QStringLiteral("Pretraga dokumenata"));
    EXPECT_TRUE(page->input(QStringLiteral("brdok"))->isVisible());
    EXPECT_TRUE(page->input(QStringLiteral("amount_from"))->isVisible());
    EXPECT_FALSE(page->outputs()->emailButton()->isVisible());
    // The account, partner and order kind wait behind the toggle.
    EXPECT_FALSE(page->accountSelector()->isVisible());
    EXPECT_EQ(page->filtersButton()->text(), QString::fromUtf8("Dodatni filteri"));
    page->filtersButton()->setFocus();
    QTest::keyClick(page->filtersButton(), Qt::Key_Space);
    EXPECT_TRUE(page->accountSelector()->isVisible());
    EXPECT_EQ(page->accountSelector()->field()->label()->text(), QStringLiteral("Konto"));
    EXPECT_TRUE(page->partnerSelector()->isVisible());
    EXPECT_TRUE(page->orderKindBox()->isVisible());
    EXPECT_EQ(page->filtersButton()->text(), QString::fromUtf8("Sakrij dodatne filtere"));
    EXPECT_FALSE(page->parameters()["sort_date"].toBool());
    // This search has no option boxes to show, so each check box found on the page has to be
    // hidden.
    for (const QCheckBox* box : page->findChildren<QCheckBox*>())
        EXPECT_FALSE(box->isVisible()) << box->text().toStdString(); // no order-date choice here

    // A number pattern the ledger holds, as sqlite3 finds it.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // A number of at least four characters is taken, so that its first three with "%" are a real
    // pattern and not the whole number. A stored "AB-15" would give "AB-%".
    const QString number = db.scalar(QStringLiteral("SELECT TRIM(brdok) FROM fin_glk WHERE LENGTH(TRIM(brdok)) > 3 ORDER BY id LIMIT 1"));
    ASSERT_FALSE(number.isEmpty());
    page->input(QStringLiteral("brdok"))->setText(number.left(3) + u'%');
    // Enter in the field searches, as "Prikaži" does.
    page->input(QStringLiteral("brdok"))->setFocus();
    // Enter in this plain field starts the search, unlike in the code fields for warehouse and
    // partner, where it checks the code.
    QTest::keyClick(page->input(QStringLiteral("brdok")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    // The count uses the same pattern and the period that was really sent, so it matches whatever
    // dates the page started with.
    const int expected = db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(brdok) LIKE ? AND SUBSTR(datum, 1, 10) BETWEEN ? AND ?"),
                                   {number.left(3) + u'%', page->resultParameters()["datum_od"].toString(),
                                    page->resultParameters()["datum_do"].toString()})
                             .toInt();
    EXPECT_EQ(page->table()->displayedCount(), expected);
    const QJsonObject first = page->result()["rows"].toArray()[0].toObject();
    EXPECT_TRUE(first["brdok"].toString().startsWith(number.left(3)));
    test::saveScreenshot(page, QStringLiteral("fin_pretraga"));

    // An amount that is no number: the server's reason in the message line, the result kept.
    page->input(QStringLiteral("amount_from"))->setText(QStringLiteral("12a"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // "12a" is passed on as typed and refused by the server, hence the prefix "Exception". Earlier
    // rows stay, as with the KEP book.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->message().isEmpty(); }));
    EXPECT_EQ(page->message(), QStringLiteral("Exception: Neispravan iznos: 12a"));
    EXPECT_EQ(page->table()->displayedCount(), expected);
    page->input(QStringLiteral("amount_from"))->clear();

    // Enter on the first row opens its whole order.
    page->table()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = documentBox()) && dialog->isVisible(); })) << page->message().toStdString();
    auto* contents = dialog->findChild<RobOperationalPage*>();
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->title(), QStringLiteral("Sadržaj dokumenta: ") + first["nalog"].toString());
    ASSERT_NE(contents, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contents->table()->displayedCount() > 0; }));
    // The contents are the whole order, so the query goes by kind and number and leaves out the
    // document pattern. The order may therefore show lines that the search itself did not list.
    EXPECT_EQ(contents->table()->displayedCount(),
              db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                        {first["order_type"].toString(), first["order_number"].toString()})
                  .toInt());
    test::settle();
    test::saveScreenshot(dialog, QStringLiteral("fin_pretraga_sadrzaj"));
    // A click beside the contents closes them.
    ZuvDialogSurface* surface = ZuvDialogSurface::of(dialog);
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitUntil([&] { return !documentBox(); }));
    EXPECT_EQ(page->table()->displayedCount(), expected);
}

TEST_F(RobOperationalPageTest, TheMaterialUseOfAWorkOrderByProductsByKeys)
{
    // The test runs through the choice of warehouses, the request, and the two sections of its
    // result: materials first, then products with a view of materials of their own.
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("PRO1"), m_window.get());
    page->resize(1450, 900);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); })) << page->message().toStdString();
    EXPECT_TRUE(page->message().isEmpty()) << page->message().toStdString();
    EXPECT_EQ(page->title(), QString::fromUtf8("Pregled utroška materijala prema radnom nalogu"));
    // No warehouse of the demo is marked as raw material or finished products: none is chosen.
    EXPECT_EQ(page->rawWarehousesButton()->text(), QStringLiteral("Magacini sirovina (0)"));
    EXPECT_EQ(page->productWarehousesButton()->text(), QStringLiteral("Magacini GP (0)"));
    EXPECT_FALSE(page->input(QStringLiteral("article_from"))->isVisible());
    EXPECT_TRUE(page->input(QStringLiteral("work_order"))->isVisible());
    // The keys are absent from the request, not sent empty, so the check uses contains() and not
    // an empty text.
    const QJsonObject sent = page->parameters();
    for (const char* key : {"article_from", "article_to", "group"})
        EXPECT_FALSE(sent.contains(QLatin1StringView(key))) << key;

    // The raw-material warehouses are ticked in their list; each tick counts at once.
    page->rawWarehousesButton()->setFocus();
    QTest::keyClick(page->rawWarehousesButton(), Qt::Key_Space);
    // Over the page, in the program's own dialog: its title, the 540 by 420 list, "Potvrdi" in focus.
    ZuvConfirmDialog* choice = nullptr;
    // The dialog being visible is not enough: the wait also needs the focus on "Potvrdi", which
    // may arrive after the dialog is shown.
    ASSERT_TRUE(waitUntil([&] {
        choice = page->window()->findChild<ZuvConfirmDialog*>(QStringLiteral("robWarehouseChoice"));
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return choice && choice->isVisible() && focused && focused->text() == u"Potvrdi";
    }));
    EXPECT_TRUE(test::shownLabel(choice, QStringLiteral("Magacini sirovina")));
    EXPECT_TRUE(test::clippedTexts(choice).isEmpty()) << test::clippedTexts(choice).join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(choice->findChild<QWidget*>(QStringLiteral("robWarehouseChoiceList"))->size(), QSize(540, 420));
    test::saveScreenshot(page->window(), QStringLiteral("rob_operational_warehouses"));
    const QList<QCheckBox*> boxes = choice->findChildren<QCheckBox*>();
    // One box for each warehouse of the start lists, with the empty choice of the drop-down taken
    // off.
    ASSERT_EQ(boxes.size(), page->goodsWarehouseBox()->count() - 1);
    QCheckBox* fourth = nullptr;
    // The blank after the 4 is part of the comparison and keeps out codes such as 41.
    for (QCheckBox* b : boxes)
        if (b->text().startsWith(QStringLiteral("4 ")))
            fourth = b;
    ASSERT_NE(fourth, nullptr);
    fourth->setFocus();
    // The tick changes the button's count and the "raw_mags" array while the dialog is still open.
    // "Potvrdi" then just closes it, and the count stays 1.
    QTest::keyClick(fourth, Qt::Key_Space);
    EXPECT_EQ(page->rawWarehousesButton()->text(), QStringLiteral("Magacini sirovina (1)"));
    EXPECT_EQ(page->parameters()["raw_mags"].toArray(), QJsonArray{"4"});
    // QPointer turns null when the dialog is destroyed, so the wait below can ask about it in
    // either case, hidden or gone. The plain pointer could not be read after that.
    QPointer<ZuvConfirmDialog> open(choice);
    for (QPushButton* b : choice->findChildren<QPushButton*>())
        if (b->text() == u"Potvrdi") {
            b->setFocus();
            QTest::keyClick(b, Qt::Key_Return);
        }
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
    EXPECT_EQ(page->rawWarehousesButton()->text(), QStringLiteral("Magacini sirovina (1)"));

    page->byProductBox()->setFocus();
    // The tick asks for the use by products, which brings the second section into the result.
    QTest::keyClick(page->byProductBox(), Qt::Key_Space);
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // On a failure the state, the row count and the sent parameters are printed, since a timeout
    // alone would not tell a refusal from an empty result.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; }))
        << page->message().toStdString() << " busy " << page->busy() << " rows " << page->result()["rows"].toArray().size()
        << QJsonDocument(page->resultParameters()).toJson().toStdString();
    // The work order shows with its name; the materials and their products are two sections.
    EXPECT_EQ(page->table()->cellText(0, 0), QStringLiteral("RN-2026-001, Izrada polica za magacin"));
    ASSERT_TRUE(page->sectionChooser()->isVisible());
    ASSERT_EQ(page->sectionChooser()->count(), 2);
    EXPECT_EQ(page->sectionChooser()->itemText(0), QStringLiteral("Repromaterijal"));
    // The chooser, 340 wide, ends the action row: on the line of "Prikaži", after it.
    {
        // Both rectangles are mapped to the page, so they can be compared even if the two controls
        // have different parents. The centres may differ by 2, as the controls need not have the
        // same height.
        const QRect shown(page->showButton()->mapTo(page, QPoint(0, 0)), page->showButton()->size());
        const QRect chooser(page->sectionChooser()->mapTo(page, QPoint(0, 0)), page->sectionChooser()->size());
        EXPECT_EQ(chooser.width(), 340);
        EXPECT_GT(chooser.left(), shown.right());
        EXPECT_LE(std::abs(chooser.center().y() - shown.center().y()), 2) << chooser.center().y() << " against " << shown.center().y();
    }
    EXPECT_FALSE(page->materialsView()->isVisible());

    page->sectionChooser()->setFocus();
    // One Down moves from the materials to the products. Just the products have the second view
    // below the grid, which was hidden a moment ago.
    QTest::keyClick(page->sectionChooser(), Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return page->productView(); }));
    ASSERT_TRUE(page->materialsView()->isVisible());
    // The caption names the product of the first row, which is the one the view starts with.
    const QJsonObject product = page->currentSection()["rows"].toArray()[0].toObject();
    auto* caption = page->materialsView()->findChild<QLabel*>(QStringLiteral("robMaterialsCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Repromaterijal — ") + product["sifra"].toString() + QStringLiteral(", ") + product["naziv"].toString());
    // The texts of the view are gathered and searched for the group line, in the form
    // robMaterialGroupLine gives for a shared group with a name.
    QStringList lines;
    for (const QLabel* l : page->materialsView()->findChildren<QLabel*>())
        lines << l->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("Radni nalog: RN-2026-001, Izrada polica za magacin — zajednički stvarni utrošak naloga")))
        << lines.join(u'|').toStdString();
    auto* grid = page->materialsView()->findChild<ZuvTable*>(QStringLiteral("robMaterialGroup"));
    ASSERT_NE(grid, nullptr);
    // The group shows as many lines as the whole report, because the use is shared by the order's
    // products and is not split among them.
    EXPECT_EQ(grid->displayedCount(), page->result()["rows"].toArray().size()); // the order's whole use
    test::saveScreenshot(page, QStringLiteral("rob_pro1_products"));
}

TEST_F(RobOperationalPageTest, ProductionCodesOfferTheirOwnParameters)
{
    // A row lists fields that must show, fields that must not, and whether the buttons for
    // raw-material and finished-product warehouses are offered. The first part builds a page for
    // each code, and the rest asks for PRO5 and looks at the prices of PRO6.
    struct Case
    {
        const char* code;
        QStringList shown;
        QStringList hidden;
        bool raw, products;
    };
    const QList<Case> cases{
        {"PRO2", {"work_order"}, {"article_from", "quantity", "series"}, true, true},
        {"PRO4", {"article_from", "article_to", "work_order"}, {"quantity"}, false, true},
        {"PRO5", {"article_from", "quantity"}, {"article_to", "work_order"}, true, false},
        {"PRO6", {"article_from", "article_to", "other_costs"}, {"work_order"}, true, false},
        {"PRO7", {"article_from"}, {"article_to", "work_order"}, true, false},
        {"SERIES", {"article_from", "work_order", "series"}, {"article_to"}, true, true},
    };
    for (const Case& c : cases) {
        auto* page = new RobOperationalPage(demoSession(), QString::fromLatin1(c.code), m_window.get());
        page->resize(1450, 800);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); })) << c.code;
        for (const QString& key : c.shown)
            EXPECT_TRUE(page->input(key)->isVisible()) << c.code << " " << key.toStdString();
        for (const QString& key : c.hidden)
            EXPECT_FALSE(page->input(key)->isVisible()) << c.code << " " << key.toStdString();
        EXPECT_EQ(page->rawWarehousesButton()->isVisible(), c.raw) << c.code;
        EXPECT_EQ(page->productWarehousesButton()->isVisible(), c.products) << c.code;
        EXPECT_TRUE(page->draftsBox()->isVisible()) << c.code;
        EXPECT_EQ(page->priceModeBox()->isVisible(), QByteArray(c.code) == "PRO6") << c.code;
        // Every code but the two by work order sends all 26 inputs.
        int inputs = 0;
        // The parameters also hold keys without an input field, for which input() gives null, so
        // those are not counted. Hidden fields are counted: PRO5 shows a few of its inputs and
        // still sends 26.
        for (const QString& key : page->parameters().keys())
            inputs += page->input(key) ? 1 : 0;
        EXPECT_EQ(inputs, 26) << c.code;
        delete page;
    }

    // What a quantity of a finished product needs, by keys.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // A product with a filled norm is needed, as one without materials would give no rows. Both an
    // empty text and an empty JSON list count as no norm.
    const QString product = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM _zuv_roba_details WHERE normativ NOT IN ('', '[]') ORDER BY sifra LIMIT 1"));
    ASSERT_FALSE(product.isEmpty());
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("PRO5"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    page->input(QStringLiteral("article_from"))->setText(product);
    page->input(QStringLiteral("quantity"))->setText(QStringLiteral("3"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    EXPECT_FALSE(page->sectionChooser()->isVisible());
    test::saveScreenshot(page, QStringLiteral("rob_pro5"));

    // The price of the cost calculation is a letter of six.
    auto* cost = new RobOperationalPage(demoSession(), QStringLiteral("PRO6"), m_window.get());
    cost->show();
    ASSERT_TRUE(waitUntil([&] { return !cost->busy(); }));
    // The request carries the letter and not the position, and the letters do not follow the
    // alphabet: entry 3 is D and entry 5 is C.
    ASSERT_EQ(cost->priceModeBox()->count(), 6);
    EXPECT_EQ(cost->priceModeBox()->itemText(3), QString::fromUtf8("D — Prosečna"));
    cost->priceModeBox()->setCurrentIndex(5);
    EXPECT_EQ(cost->parameters()["price_mode"].toString(), QStringLiteral("C"));
}

TEST_F(RobOperationalPageTest, EveryOtherProductionCodeAsksTheServerByKeys)
{
    // The values to type are taken from the demo firm's database, so they fit its documents.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // A finished product of the demo's receipt from production, and a material of its work order.
    const QString product = db.scalar(QStringLiteral("SELECT TRIM(s.sifra) FROM rob_stavke s JOIN _zuv_roba_details r ON TRIM(r.sifra) = TRIM(s.sifra) "
                                                     "AND r.normativ NOT IN ('', '[]') WHERE s.vrsta = 'PRI' AND s.sifoj = '   4' AND s.broj = '2' "
                                                     "ORDER BY s.rbr LIMIT 1"));
    // The material comes from a requisition of kind TRE that has both a status and a document
    // number. USING joins lines and documents by the three columns that name a document.
    const QString material = db.scalar(QStringLiteral("SELECT TRIM(s.sifra) FROM rob_stavke s JOIN rob_dokumenti d USING(vrsta, sifoj, broj) "
                                                      "WHERE d.vrsta = 'TRE' AND TRIM(d.status) <> '' AND TRIM(d.brdok) <> '' ORDER BY s.sifra LIMIT 1"));
    ASSERT_FALSE(product.isEmpty());
    ASSERT_FALSE(material.isEmpty());
    // The typed pairs are what a code needs beyond its defaults. PRO2 and PRO3 have none and are
    // asked as they open.
    const struct
    {
        const char* code;
        QList<std::pair<QString, QString>> typed;
    } cases[] = {
        {"PRO2", {}},
        {"PRO3", {}},
        {"PRO4", {{"article_from", product}, {"article_to", product}}},
        {"PRO6", {{"article_from", product}, {"article_to", product}, {"other_costs", "100"}}},
        {"PRO7", {{"article_from", material}}},
        {"SERIES", {{"series", "S-2026-%"}}},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        auto* page = new RobOperationalPage(demoSession(), code, m_window.get());
        page->resize(1450, 800);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); })) << c.code;
        for (const auto& [key, text] : c.typed) {
            QLineEdit* field = page->input(key);
            field->setFocus();
            // A field may already hold a text, and selecting it lets the typed one replace it.
            field->selectAll();
            QTest::keyClicks(field, text);
        }
        page->showButton()->setFocus();
        QTest::keyClick(page->showButton(), Qt::Key_Return);
        // Rows or a message end the wait. A refused request thus fails right away with the
        // server's text and not with a timeout that says nothing.
        ASSERT_TRUE(waitUntil([&] { return !page->busy() && (page->table()->displayedCount() > 0 || !page->message().isEmpty()); }, 30000)) << c.code;
        EXPECT_TRUE(page->message().isEmpty()) << c.code << " " << page->message().toStdString();
        EXPECT_GT(page->table()->displayedCount(), 0) << c.code;
        const QJsonObject sent = page->resultParameters();
        EXPECT_EQ(sent.value(QStringLiteral("report")).toString(), code);
        // The period was not touched, so this is the page's default start, sent in ISO form.
        EXPECT_EQ(sent.value(QStringLiteral("datum_od")).toString(), QStringLiteral("2026-01-01")) << c.code;
        for (const auto& [key, text] : c.typed)
            EXPECT_EQ(sent.value(key).toString(), text) << c.code << " " << key.toStdString();
        // The norms by work order never carry an article range.
        EXPECT_EQ(sent.contains(QStringLiteral("article_from")), code != u"PRO3") << c.code;
        // Reports with one grid leave the chooser empty. Where there are sections, the first has
        // to be the main view.
        if (page->sectionChooser()->count() > 0)
            EXPECT_EQ(page->sectionChooser()->itemText(0), QStringLiteral("Glavni pregled")) << c.code;
        delete page;
    }
}

TEST_F(RobOperationalPageTest, AWaitThatGetsNoReplyIsGivenUpByKeys)
{
    // A listener that takes the connection and never answers.
    QTcpServer silent;
    // The session takes the demo session and points it at the listener. The listener is declared
    // in this body, so it lives through the whole wait.
    const AppSession session = test::unansweredSession(demoSession(), silent);
    ASSERT_TRUE(silent.isListening());
    auto* page = new RobOperationalPage(session, QStringLiteral("KEP"), m_window.get());
    page->resize(1450, 800);
    page->show();
    // The page's own first request for its lists is the one that hangs. No key is needed to get
    // here, and the cancel button shows while it waits.
    ASSERT_TRUE(waitUntil([&] { return page->busy() && page->cancelButton()->isVisible(); }));
    EXPECT_FALSE(page->showButton()->isEnabled());
    // The thin bar runs under the panel while the page waits.
    ASSERT_TRUE(waitUntil([&] { return page->progress()->isVisible() && page->progress()->isAnimating(); }));
    EXPECT_EQ(page->progress()->shape(), ZuvBusyIndicator::Shape::Bar);
    // Under the panel, once the page has laid out its lines.
    ASSERT_TRUE(waitUntil([&] { return page->progress()->y() > page->parametersArea()->geometry().bottom(); }))
        << page->progress()->y() << " " << page->parametersArea()->geometry().bottom();
    // The controls have their places once the option stands lower than the first date, so the
    // picture below is not taken half laid out.
    ASSERT_TRUE(waitUntil([&] { return page->returnsDebitBox()->y() > page->input(QStringLiteral("datum_od"))->parentWidget()->y(); }));
    test::saveScreenshot(page, QStringLiteral("rob_kep_waiting"));
    page->cancelButton()->setFocus();
    // Giving up ends the wait with a message like that of another failure and puts the page back
    // to idle, with its button enabled again.
    QTest::keyClick(page->cancelButton(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(page->message(), QStringLiteral("Exception: Zahtev je prekinut."));
    EXPECT_FALSE(page->cancelButton()->isVisible());
    EXPECT_FALSE(page->progress()->isVisible());
    EXPECT_TRUE(page->showButton()->isEnabled()); // and the next request may start
    // The failure's text can be selected and copied.
    QLabel* line = page->messageLine();
    ASSERT_TRUE(line->isVisible());
    EXPECT_TRUE(line->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(line->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    // The first nine characters are the word "Exception", which shows that the text can really be
    // selected and not just that the flags are set.
    line->setSelection(0, 9);
    EXPECT_EQ(line->selectedText(), QStringLiteral("Exception"));
}

TEST_F(RobOperationalPageTest, ANarrowPageWrapsItsRowsAndScrollsThePanel)
{
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("KEP"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->goodsWarehouseBox()->count() > 1; })) << page->message().toStdString();
    QScrollArea* area = page->parametersArea();
    ASSERT_TRUE(area->isVisible());
    // Wide: the panel's lines fit, so the frame is as high as they are and does not scroll.
    ASSERT_TRUE(waitUntil([&] { return area->height() > 0 && area->height() <= int(page->height() * 0.45); }));
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    test::saveScreenshot(page, QStringLiteral("rob_kep_wide_panel"));
    // Equal tops show that the action row stands on one line.
    const int wideTop = page->showButton()->y();
    EXPECT_EQ(page->parametersButton()->y(), wideTop);

    // Narrow and low: the action row and the panel's controls wrap into more lines, and the panel,
    // held to 45 % of the page's height, scrolls.
    page->resize(300, 500);
    // At a height of 500 the limit is 225, and the lines need more at this width, so the frame
    // stands exactly at the limit and gets its scroll bar.
    ASSERT_TRUE(waitUntil([&] { return area->height() == int(page->height() * 0.45); })) << area->height();
    ASSERT_TRUE(waitUntil([&] { return area->verticalScrollBar()->isVisible(); }));
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    // The parent of an input is the box that holds it with its label, and it is this box that the
    // panel places.
    QWidget* from = page->input(QStringLiteral("datum_od"))->parentWidget();
    QWidget* to = page->input(QStringLiteral("datum_do"))->parentWidget();
    EXPECT_GT(to->y(), from->y());
    // Each wrapped line stands centred in the panel.
    const int panelMiddle = page->parametersPanel()->width() / 2;
    EXPECT_NEAR(from->geometry().center().x(), panelMiddle, 2);
    test::saveScreenshot(page, QStringLiteral("rob_kep_narrow"));

    // The page as wide again gives the panel back its lines.
    page->resize(1450, 800);
    // Both signs are awaited together: no scroll bar, and the two dates side by side again. The
    // page thus does not keep the narrow arrangement.
    ASSERT_TRUE(waitUntil([&] { return !area->verticalScrollBar()->isVisible() && to->y() == from->y(); }));
}

} // namespace

namespace {

// "Pretraga dokumenata" at the widths a user meets it: no field stands over another or over the
// filters' toggle, and every field's label is shown whole.
TEST_F(RobOperationalPageTest, TheFinancialSearchsFieldsNeverOverlapAtAnyWidth)
{
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("FIN_SEARCH"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->orderKindBox()->count() > 1; })) << page->message().toStdString();
    // Maps a widget into the page's coordinates, so that fields and the toggle can be compared
    // whatever their parents are.
    const auto rectOf = [page](const QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
    for (const int width : {1450, 1100, 820, 600}) {
        page->resize(width, 800);
        // Posted events, layout requests among them, are delivered before anything is measured.
        // Otherwise the rectangles could still be those of the width before.
        QCoreApplication::sendPostedEvents();
        test::settle();
        std::vector<std::pair<QString, QRect>> shown;
        for (const char* key : {"datum_od", "datum_do", "brdok", "description", "amount_from", "amount_to"}) {
            QWidget* box = page->input(QString::fromLatin1(key))->parentWidget();
            ASSERT_TRUE(box->isVisible()) << key << " at " << width;
            shown.emplace_back(QString::fromLatin1(key), rectOf(box));
            // A label narrower than its size hint would be cut, so the real width has to reach the
            // hint.
            for (const QLabel* label : box->findChildren<QLabel*>())
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString() << " is cut at " << width;
        }
        shown.emplace_back(QStringLiteral("Dodatni filteri"), rectOf(page->filtersButton()));
        // Seven rectangles, six fields and the toggle, give 21 pairs, and each pair is compared
        // once because j starts after i. Rectangles that merely stand edge to edge do not
        // intersect.
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                    << shown[i].first.toStdString() << " and " << shown[j].first.toStdString() << " overlap at " << width;
        if (width == 820)
            test::saveScreenshot(page, QStringLiteral("rob_fin_search_820"));
    }
}

} // namespace

namespace {

// The control of the parameter panel that `w` belongs to: the panel's own child holding it.
QWidget* panelItem(QWidget* panel, QWidget* w)
{
    // Climbs from an inner widget, such as the line edit of a field, to the direct child of the
    // panel. It ends at null when w is null or lies outside the panel, which panelTabRoad takes as
    // having left it.
    while (w && w->parentWidget() != panel)
        w = w->parentWidget();
    return w;
}

// A panel control as the user reads it: a field's label, a check box's or a button's text.
QString panelItemText(QWidget* item)
{
    // Buttons come first, as check boxes are buttons too and carry their own text.
    if (auto* b = qobject_cast<QAbstractButton*>(item))
        return b->text();
    for (QLabel* label : item->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            return label->text();
    // A control with neither text nor label gives its class name, so it shows up in the compared
    // list instead of vanishing from it.
    return item->metaObject()->className();
}

// The panel's shown controls in the order they read: by lines from the top, left to right in a line.
QStringList panelReading(QWidget* panel)
{
    QList<QWidget*> shown;
    // Direct children are taken alone, so a field counts once and not again for its label, edit
    // and button.
    for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            shown << w;
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) {
        const QRect ra = a->geometry(), rb = b->geometry();
        // Controls are on one line when their vertical ranges overlap, so a low check box beside a
        // taller field still counts as beside it: tops and bottoms of 10 to 50 and 25 to 45 share
        // a line. The order holds as long as the panel's lines stand clear of each other.
        const bool sameLine = ra.top() <= rb.bottom() && rb.top() <= ra.bottom();
        return sameLine ? ra.left() < rb.left() : ra.top() < rb.top();
    });
    QStringList texts;
    for (QWidget* w : shown)
        texts << panelItemText(w);
    return texts;
}

// The panel's controls Tab passes from the first date on, one name each, until it leaves the panel.
QStringList panelTabRoad(RobOperationalPage* page)
{
    QWidget* panel = page->parametersPanel();
    // The walk starts at the first date, so this field must be visible and able to take the focus.
    page->input(QStringLiteral("datum_od"))->setFocus();
    QStringList road;
    // The limit of 60 ends the walk even if Tab got stuck on one control.
    for (int i = 0; i < 60; ++i) {
        QWidget* item = panelItem(panel, QApplication::focusWidget());
        if (!item)
            break;
        const QString text = panelItemText(item);
        // A control with several stops, such as a field with its button, is entered once: "Konto
        // do", "Konto do", "Nivo konta" gives two names. A name met again later means that Tab has
        // come round, so the walk ends. This needs the names in a panel to differ.
        if (road.isEmpty() || road.last() != text) {
            if (road.contains(text))
                break;
            road << text;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return road;
}

// Each report family's panel reads in its own order, wide and at 640 px, Tab takes the same road,
// and the options are boxes 280 wide.
TEST_F(RobOperationalPageTest, EachFamilysParametersReadAndTabInTheirOrder)
{
    const QString od = QStringLiteral("Datum od"), doo = QStringLiteral("Datum do");
    // shown ends with the toggle where a family has one. further is what opens behind it, and
    // afterToggle is the toggle's text once open. A null there marks a family without further
    // filters.
    struct Case
    {
        const char* code;
        QStringList shown;   // before the further filters are opened
        QStringList further; // after them, when the family has a toggle
        const char* afterToggle;
    };
    const QList<Case> cases{
        {"ZLIST",
         {od, doo, "Konto od / prefiks", "Konto do", "Nivo konta", "Organizaciona jedinica", "Organizaciona celina",
          "Pregled po datumu naloga", "Dodatni filteri"},
         {"Vrsta naloga", "Objekat / %", QString::fromUtf8("Šifra 1 / %"), QString::fromUtf8("Šifra 2 / %"), QString::fromUtf8("Šifra 3 / %"),
          "Broj dokumenta 2 / %"},
         "Sakrij dodatne filtere"},
        {"SKART",
         {od, doo, "Konto / prefiks", QString::fromUtf8("Zbir na mesečnom nivou"), "Organizaciona jedinica", "Pregled po datumu naloga",
          "Dodatni filteri"},
         {"Vrsta naloga", "Objekat / %", QString::fromUtf8("Šifra 1 / %"), QString::fromUtf8("Šifra 2 / %"), QString::fromUtf8("Šifra 3 / %"),
          "Broj dokumenta 2 / %", "Broj dokumenta (deo)", QString::fromUtf8("Opis knjiženja (deo)")},
         "Sakrij dodatne filtere"},
        {"FIN_SEARCH",
         {od, doo, "Broj dokumenta / %", QString::fromUtf8("Opis knjiženja (deo teksta)"), "Iznos od", "Iznos do", "Dodatni filteri"},
         {"Konto", "Partner", "Vrsta naloga"},
         "Sakrij dodatne filtere"},
        {"ROB_SEARCH",
         {od, doo, "Broj dokumenta od", "Broj dokumenta do", "Vrsta dokumenta", "Magacin", "Partner", "Ostalo"},
         {"Vezni dokument", "Vrsta naloga", "Pregled prema datumu naloga"},
         "Sakrij ostalo"},
        {"KEP",
         {od, doo, "Magacin trgovačke robe", "Magacin gotovih proizvoda", "Konto robe", "Konto gotovih proizvoda", "Numeracija od strane",
          "Numeracija od rednog broja", "Pregled prema datumu naloga", QString::fromUtf8("Povraćaj kupca kao zaduženje"),
          "Prazni redovi do kraja strane"},
         {},
         nullptr},
        {"PRO1",
         {od, doo, "Magacini sirovina (*)", "Magacini GP (*)", "Radni nalog / obrazac", "Pregled po gotovim proizvodima",
          "Pregled po dokumentima", QString::fromUtf8("Sa neozvaničenim dokumentima")},
         {},
         nullptr},
    };
    // The warehouse buttons carry their counts.
    const auto counted = [](QStringList texts) {
        // The number in brackets at the end depends on how many warehouses are chosen, so
        // "Magacini sirovina (0)" is compared as "Magacini sirovina (*)".
        for (QString& t : texts)
            t.replace(QRegularExpression(QStringLiteral("\\(\\d+\\)$")), QStringLiteral("(*)"));
        return texts;
    };
    for (const int width : {1450, 640})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(width);
        // A page is built anew for each width and code, so the filters opened in one round are
        // closed again in the next.
        auto* page = new RobOperationalPage(demoSession(), QString::fromLatin1(c.code), m_window.get());
        page->resize(width, 800);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); })) << page->message().toStdString();
        test::settle();
        QWidget* panel = page->parametersPanel();
        // The lists are compared as one text, so a failure prints both whole orders side by side.
        const auto joined = [](const QStringList& texts) { return texts.join(QStringLiteral(" | ")).toStdString(); };
        EXPECT_EQ(joined(counted(panelReading(panel))), joined(c.shown));
        EXPECT_EQ(joined(counted(panelTabRoad(page))), joined(c.shown));
        if (c.afterToggle) {
            page->filtersButton()->setFocus();
            QTest::keyClick(page->filtersButton(), Qt::Key_Space);
            test::settle();
            QStringList all = c.shown;
            // The toggle keeps its place and changes its text, and the further filters follow it.
            // For ROB_SEARCH the row then reads "Partner | Sakrij ostalo | Vezni dokument" and so
            // on.
            all.last() = QString::fromUtf8(c.afterToggle);
            all += c.further;
            EXPECT_EQ(joined(panelReading(panel)), joined(all));
            EXPECT_EQ(joined(panelTabRoad(page)), joined(all));
        }
        // The goods search is left out of this width check; the options of the other families are
        // 280 wide at both page widths.
        for (QCheckBox* box : panel->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
            if (box->isVisible() && QByteArray(c.code) != "ROB_SEARCH")
                EXPECT_EQ(box->width(), 280) << box->text().toStdString();
        test::saveScreenshot(page, QStringLiteral("rob_operational_panel_") + QString::fromLatin1(c.code).toLower() + u'_'
                                       + QString::number(width));
        delete page;
    }
}

// The article and work-order fields of production are code fields: a typed article the list has
// is taken on Enter and the keys move on; one it lacks, or F2, opens the list, and while the list is
// open the page is busy and the field greyed; Esc gives the keys back to the field, and a row chosen
// there lands in it.
TEST_F(RobOperationalPageTest, ProductionsArticleIsACodeFieldCheckedOnEnterAndPickedWithF2)
{
    const AppSession session = demoSession();
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session, {"s_roba"}));
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // An article with a norm is taken straight from the database, so that the code is one the
    // opened list holds.
    const QString article = db.scalar(QStringLiteral("SELECT TRIM(sifra) FROM _zuv_roba_details WHERE normativ NOT IN ('', '[]') ORDER BY sifra LIMIT 1"));
    ASSERT_FALSE(article.isEmpty());
    auto* page = new RobOperationalPage(session, QStringLiteral("PRO4"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); })) << page->message().toStdString();
    QLineEdit* from = page->input(QStringLiteral("article_from"));
    // The code field is two levels above the line edit. If that nesting changes, the cast gives
    // null and the assertion names the reason.
    auto* field = qobject_cast<ZuvCodeListField*>(from->parentWidget()->parentWidget());
    ASSERT_TRUE(field) << "a code field";
    EXPECT_EQ(field->label()->text(), QStringLiteral("Artikal od"));
    EXPECT_EQ(field->button()->toolTip(), QString::fromUtf8("Izbor iz šifarnika (F2)"));

    // A listed article: taken as typed, the keys move on, no list and no report asked.
    from->setFocus();
    QTest::keyClicks(from, article);
    QTest::keyClick(from, Qt::Key_Return);
    // The focus leaving the field is the sign that the code was accepted. A refused code would
    // have opened the list and made the page busy.
    ASSERT_TRUE(waitUntil([&] { return !from->hasFocus(); }));
    EXPECT_FALSE(page->busy());
    EXPECT_TRUE(page->result().isEmpty()) << "Enter in a code field asks for no report";
    EXPECT_EQ(page->parameters()["article_from"].toString(), article);

    // Takes the key that opens the list as a function, so Enter on an unknown code and F2 go
    // through the same checks. An assertion in here leaves just this lambda, which is why its
    // calls are wrapped in ASSERT_NO_FATAL_FAILURE.
    const auto listThenEsc = [&](const std::function<void()>& open) {
        from->setFocus();
        open();
        ASSERT_TRUE(waitUntil([&] {
            QWidget* focus = QApplication::focusWidget();
            return page->busy() && !from->isEnabled() && focus && !page->isAncestorOf(focus);
        })) << "the list has the keys, the page is busy and the field greyed";
        test::settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // A disabled widget loses the focus, so the page has to enable the field and give the
        // focus back after the list closes. The wait covers both.
        ASSERT_TRUE(waitUntil([&] { return !page->busy() && from->isEnabled() && from->hasFocus(); }));
    };
    // A code the list lacks opens the list.
    from->selectAll();
    QTest::keyClicks(from, QStringLiteral("NEMA9"));
    ASSERT_NO_FATAL_FAILURE(listThenEsc([&] { QTest::keyClick(from, Qt::Key_Return); }));
    // F2 opens it too; Enter there takes the highlighted article into the field.
    ASSERT_NO_FATAL_FAILURE(listThenEsc([&] { QTest::keyClick(from, Qt::Key_F2); }));
    // The text left from the steps above is removed, so a field that is not empty afterwards can
    // have its code only from the list.
    from->clear();
    QTest::keyClick(from, Qt::Key_F2);
    // The focus has to be outside the page before Enter is sent, or the key would go to a widget
    // of the page and not to the list.
    ASSERT_TRUE(waitUntil([&] { return page->busy() && !page->isAncestorOf(QApplication::focusWidget()); }));
    test::settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && from->hasFocus(); }));
    EXPECT_FALSE(from->text().isEmpty()) << "the chosen article's code";
    EXPECT_EQ(page->parameters()["article_from"].toString(), from->text());
    // As in the warehouse test, the page is destroyed before the lists are closed.
    delete page;
    test::closeFirmLocalLists();
}

// The dates take the overwrite mask: digits typed from the start replace the day and the month,
// the caret steps over the dots, and the year stays.
TEST_F(RobOperationalPageTest, TheDatesAreTypedOverTheirMask)
{
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("KEP"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); })) << page->message().toStdString();
    QLineEdit* from = page->input(QStringLiteral("datum_od"));
    // The typing below replaces this known text character by character, so the starting value is
    // asserted.
    ASSERT_EQ(from->text(), QStringLiteral("01.01.2026"));
    from->setFocus();
    ASSERT_TRUE(waitUntil([&] { return from->hasFocus(); }));
    // With the caret at 0, "1503" puts 15 over the day, passes the dot and puts 03 over the month:
    // 01.01.2026 becomes 15.03.2026. The caret then stands at the year, which "2025" overwrites
    // without a further move.
    from->setCursorPosition(0);
    QTest::keyClicks(from, QStringLiteral("1503"));
    EXPECT_EQ(from->text(), QStringLiteral("15.03.2026"));
    QTest::keyClicks(from, QStringLiteral("2025"));
    EXPECT_EQ(from->text(), QStringLiteral("15.03.2025"));
    // parameters() gives the date as it stands in the field, while resultParameters(), used in the
    // other tests, holds the ISO form that was sent.
    EXPECT_EQ(page->parameters()["datum_od"].toString(), QStringLiteral("15.03.2025"));
    delete page;
}

// An option flows on the line of the control before it when there is room, at 1450 and at 640.
TEST_F(RobOperationalPageTest, AnOptionStandsOnTheLineOfTheControlBeforeIt)
{
    // True when the two overlap vertically and a ends before b begins. Window coordinates are
    // used, as the widgets may have different parents, and the order of the arguments matters.
    const auto sameLine = [](QWidget* a, QWidget* b) {
        const QRect ra(a->mapTo(a->window(), QPoint(0, 0)), a->size()), rb(b->mapTo(b->window(), QPoint(0, 0)), b->size());
        return ra.top() <= rb.bottom() && rb.top() <= ra.bottom() && ra.right() < rb.left();
    };
    for (const int width : {1450, 640}) {
        SCOPED_TRACE(width);
        auto* card = new RobOperationalPage(demoSession(), QStringLiteral("SKART"), m_window.get());
        card->resize(width, 800);
        card->show();
        ASSERT_TRUE(waitUntil([&] { return !card->busy(); })) << card->message().toStdString();
        test::settle();
        // The field's whole box is compared, label included, not just its line edit.
        QWidget* account = card->input(QStringLiteral("konto_od"))->parentWidget();
        if (width == 1450)
            EXPECT_TRUE(sameLine(account, card->monthlyBox())) << "Zbir na mesečnom nivou after Konto / prefiks";
        test::saveScreenshot(card, QStringLiteral("rob_skart_panel_") + QString::number(width));
        // The extra filters: the document number part 180 wide, the description 300.
        card->filtersButton()->setFocus();
        // The further fields must be open before their widths mean anything. These two keep their
        // fixed widths at both page widths.
        QTest::keyClick(card->filtersButton(), Qt::Key_Space);
        test::settle();
        EXPECT_EQ(card->input(QStringLiteral("brdok"))->parentWidget()->width(), 180);
        EXPECT_EQ(card->input(QStringLiteral("description"))->parentWidget()->width(), 300);
        delete card;

        auto* use = new RobOperationalPage(demoSession(), QStringLiteral("PRO1"), m_window.get());
        use->resize(width, 800);
        use->show();
        ASSERT_TRUE(waitUntil([&] { return !use->busy(); })) << use->message().toStdString();
        test::settle();
        // Checked at both widths, while the two options side by side are expected at 1450 alone.
        EXPECT_TRUE(sameLine(use->input(QStringLiteral("work_order"))->parentWidget(), use->byProductBox()));
        if (width == 1450)
            EXPECT_TRUE(sameLine(use->byProductBox(), use->byDocumentsBox())) << "the two options side by side";
        test::saveScreenshot(use, QStringLiteral("rob_pro1_panel_") + QString::number(width));
        delete use;
    }
}

// The goods search's "Pregled prema datumu naloga" is its own option: it starts unticked, the
// request carries it as "by_order_date" on its own, and the order date of the other reports
// ("by_order") goes along true whatever it is.
TEST_F(RobOperationalPageTest, TheGoodsSearchsOrderDateOptionIsItsOwnAndSentAsItStands)
{
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("ROB_SEARCH"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); })) << page->message().toStdString();
    page->filtersButton()->setFocus();
    QTest::keyClick(page->filtersButton(), Qt::Key_Space);
    // Two options with the same meaning exist on the page. This one belongs to the goods search,
    // and byOrderBox(), which other reports use, stays hidden here.
    QCheckBox* byOrderDate = page->byOrderDateBox();
    ASSERT_TRUE(waitUntil([&] { return byOrderDate->isVisible(); }));
    EXPECT_EQ(byOrderDate->text(), QStringLiteral("Pregled prema datumu naloga"));
    EXPECT_FALSE(byOrderDate->isChecked()) << "unticked at the start";
    EXPECT_FALSE(page->byOrderBox()->isVisible()) << "the search shows one order-date option";
    // Sends the search and waits until a result carries the expected choice. An empty result must
    // be excluded, because a missing "by_order_date" also reads as false and the first call would
    // pass before its request was made.
    const auto sent = [&](bool expected) {
        page->showButton()->setFocus();
        QTest::keyClick(page->showButton(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] {
            return !page->busy() && !page->resultParameters().isEmpty()
                   && page->resultParameters()["by_order_date"].toBool() == expected;
        })) << page->message().toStdString();
        EXPECT_TRUE(page->resultParameters()["by_order"].toBool());
        page->parametersButton()->setFocus();
        // The result closes the panel, and the option cannot take the focus while hidden. Space
        // would close a panel that is open, so it is pressed only when the panel is closed.
        if (!page->parametersPanel()->isVisible())
            QTest::keyClick(page->parametersButton(), Qt::Key_Space);
    };
    sent(false);
    byOrderDate->setFocus();
    QTest::keyClick(byOrderDate, Qt::Key_Space);
    EXPECT_TRUE(byOrderDate->isChecked());
    sent(true);
    byOrderDate->setFocus();
    QTest::keyClick(byOrderDate, Qt::Key_Space);
    // The third request goes back to false. The result before it held true, so the wait cannot end
    // on the old one.
    sent(false);
}

} // namespace

namespace {

using zuv::test::waitUntil;

// Enter in a field of the goods search runs the search, as "Prikaži" does: the dates, the numbers,
// the drop-downs, the option and the further filters behind "Ostalo". (The warehouse and partner
// codes are code fields: there Enter checks the code and moves on.)
TEST_F(RobOperationalPageTest, EnterInTheFieldsOfTheGoodsSearchSearches)
{
    auto* page = new RobOperationalPage(demoSession(), QStringLiteral("ROB_SEARCH"), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->partners().isEmpty() && page->documentKindBox()->count() > 1; }))
        << page->message().toStdString();
    page->filtersButton()->setFocus();
    // The further filters are opened first, as three of the fields below lie behind the toggle and
    // hidden fields take no focus.
    QTest::keyClick(page->filtersButton(), Qt::Key_Space);
    ASSERT_TRUE(page->input(QStringLiteral("brdok"))->isVisible());
    // The pointers are taken once and used in all rounds. This works because closing the panel
    // hides its widgets and does not destroy them.
    const std::vector<std::pair<const char*, QWidget*>> fields{
        {"Datum od", page->input(QStringLiteral("datum_od"))},
        {"Datum do", page->input(QStringLiteral("datum_do"))},
        {"Broj dokumenta od", page->input(QStringLiteral("number_from"))},
        {"Broj dokumenta do", page->input(QStringLiteral("number_to"))},
        {"Vrsta dokumenta", page->documentKindBox()},
        {"Vezni dokument", page->input(QStringLiteral("brdok"))},
        {"Vrsta naloga", page->orderKindBox()},
        {"Pregled prema datumu naloga", page->byOrderDateBox()},
    };
    // Each Enter asks with a start date of its own, so the request it made is known by its date.
    int day = 1;
    for (const auto& [label, field] : fields) {
        ++day;
        const QDate from(2026, 1, day);
        page->input(QStringLiteral("datum_od"))->setText(from.toString(QStringLiteral("dd.MM.yyyy")));
        ASSERT_TRUE(field->isVisible()) << label;
        field->setFocus();
        // The focus is awaited before the key, since Enter sent to another field would also search
        // and the round would prove nothing about this one.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; })) << label;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The sent date comes in ISO form: the field's 05.01.2026 has to be found as 2026-01-05 in
        // the result of that round.
        EXPECT_TRUE(waitUntil([&] {
            return !page->busy() && page->resultParameters().value(QStringLiteral("datum_od")).toString() == from.toString(Qt::ISODate);
        })) << label << ": " << page->message().toStdString();
        // The result closes the parameters; they come back for the next field.
        if (!page->input(QStringLiteral("datum_od"))->isVisible()) {
            ASSERT_NE(page->parametersButton(), nullptr);
            // Both buttons toggle, so each is clicked only when what it opens is hidden. The
            // further filters are looked at once the panel itself is visible, as their fields
            // count as hidden while it is closed.
            page->parametersButton()->click();
            ASSERT_TRUE(waitUntil([&] { return page->input(QStringLiteral("datum_od"))->isVisible(); })) << label;
            if (!page->input(QStringLiteral("brdok"))->isVisible())
                page->filtersButton()->click();
        }
    }
}

} // namespace
