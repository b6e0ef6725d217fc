// The count lists of an inventory: their cells, and their PDF as qpdf, pdfinfo, pdffonts and
// pdftotext read it (the page, the font, the columns, the totals line and the footer).

#include "goods/reports/rob_inventory_report.h"

#include "app/export/zuv_export_test_support.h"
#include "goods/rob_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace zuv;

namespace {

// Builds one stored row. kol and cena are the counted side, kKol and kCena the book side the
// differences are taken against. The values are passed as JSON so that a test can hand over text
// such as "12.500" or a null for an item not counted yet.
QJsonObject item(int rbr, const char* sifra, const char* naziv, QJsonValue kol, QJsonValue cena, QJsonValue kKol, QJsonValue kCena,
                 const char* tipCen = " ")
{
    return QJsonObject{{"rbr", rbr},  {"sifra", sifra},  {"naziv", naziv},   {"kol", kol},      {"cena", cena},
                       {"tip_cen", tipCen}, {"k_kol", kKol}, {"k_cena", kCena}, {"tip_kcen", " "}};
}

// What the three reading tools print about one PDF, kept as text so that it outlives the temporary
// file.
struct ReadPdf
{
    QString text;
    QString info;
    QString fonts;
};

// Writes the PDF to a temporary folder, checks its structure and reads it back. The folder goes
// when the function returns, so all tools run before that. The check is an EXPECT because an
// ASSERT needs a function that returns void.
ReadPdf readPdf(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, QStringLiteral("popis.pdf"), pdf);
    // Starts as a failure, so a tool that never sets the code does not pass for a success.
    int code = -1;
    const QString check = test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();
    // "-layout" keeps the cells of a table row on one text line, which the comparisons of whole
    // lines rely on; the "-" sends the text to the standard output.
    return {test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}),
            test::runTool(QStringLiteral("pdfinfo"), {path}), test::runTool(QStringLiteral("pdffonts"), {path})};
}

// The words of the page's lines, blanks between them squeezed.
QStringList lines(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(u'\n')) {
        // After squeezing, the gap between two columns looks like the space inside "15 475.25", so
        // expected lines are written with single blanks throughout.
        const QString squeezed = line.simplified();
        if (!squeezed.isEmpty())
            out.append(squeezed);
    }
    return out;
}

// A row with a shortage, a row whose counted and book sides agree although written differently
// ("12.500" and "12.5"), and a row without a count.
const QList<QJsonObject> kItems{
    item(1, "1001", "Polica metalna", "8", "5.50", "10", "5"),
    item(2, "1002", "Sto radni", "12.500", "1234.5", "12.5", "1234.5"),
    item(3, "1003", "Stolica", QJsonValue(), QJsonValue(), "2", "3"),
};

TEST(RobInventoryReport, TheCellsShowMoneyAndNumbersAsTheSalesScreensDo)
{
    const QList<RobInventoryColumn> full = inventoryReportColumns(QStringLiteral("full"));
    // Runs the row through inventoryReportRow first, which supplies the computed cells. A key
    // without a column gives its own text, so it cannot pass for an empty cell.
    const auto cell = [&full](const QJsonObject& row, const char* key) {
        for (const RobInventoryColumn& c : full)
            if (c.key == QLatin1StringView(key))
                return inventoryCellText(inventoryReportRow(row), c);
        return QStringLiteral("(no column)");
    };
    EXPECT_EQ(cell(kItems[1], "kol"), QStringLiteral("12.5"));
    EXPECT_EQ(cell(kItems[1], "cena"), QStringLiteral("1 234.50"));
    // 1 x 1234567.5 needs two thousands gaps.
    EXPECT_EQ(cell(item(4, "9", "X", "1", "1234567.5", "1", "1"), "value"), QStringLiteral("1 234 567.50"));
    EXPECT_EQ(cell(kItems[0], "value"), QStringLiteral("44.00"));
    // Book 10 less counted 8.
    EXPECT_EQ(cell(kItems[0], "shortage_qty"), QStringLiteral("2"));
    // The difference of the two values, 50.00 - 44.00, and not the missing quantity 2 times one of
    // the prices, which would give 10.00 or 11.00.
    EXPECT_EQ(cell(kItems[0], "shortage_value"), QStringLiteral("6.00"));
    EXPECT_EQ(cell(kItems[0], "surplus_value"), QStringLiteral("0.00"));
    // Nothing counted yet: the stored cells stay empty, the computed ones read it as 0.
    EXPECT_EQ(cell(kItems[2], "kol"), QString());
    EXPECT_EQ(cell(kItems[2], "cena"), QString());
    // Counted value 0 against the book value 2 x 3.
    EXPECT_EQ(cell(kItems[2], "shortage_value"), QStringLiteral("6.00"));
    EXPECT_EQ(cell(kItems[0], "naziv"), QStringLiteral("Polica metalna"));
}

TEST(RobInventoryReport, TheFullListPrintsItsItemsAndTheTotalsOfTheRoundedValues)
{
    // Prints the three rows on one page, so the title is the first line and the page number the
    // last.
    const ReadPdf pdf = readPdf(buildInventoryPdf(QStringLiteral("Popis — Demo — 1 — 31.12.2026"), kItems, QStringLiteral("full")));
    EXPECT_TRUE(pdf.info.contains(QStringLiteral("842 x 595 pts (A4)"))) << pdf.info.toStdString();
    EXPECT_TRUE(pdf.fonts.contains(QStringLiteral("DejaVuSans"))) << pdf.fonts.toStdString();
    const QStringList shown = lines(pdf.text);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("Popis — Demo — 1 — 31.12.2026"));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Višak vred."))) << pdf.text.toStdString();
    // The two words are looked for separately, so the check holds also when the column title is
    // broken over two lines.
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Popisna")) && pdf.text.contains(QStringLiteral("vrednost")));
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Popisana količina")));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("1 234.50")));
    // Values 44.00 + 15 431.25 + 0.00 and 50.00 + 15 431.25 + 6.00; shortages 6.00 + 6.00.
    QString total;
    for (const QString& line : shown)
        if (line.startsWith(QStringLiteral("UKUPNO")))
            total = line;
    EXPECT_EQ(total, QStringLiteral("UKUPNO 15 475.25 15 487.25 0.00 12.00")) << pdf.text.toStdString();
    EXPECT_EQ(shown.last(), QStringLiteral("Strana 1"));
}

TEST(RobInventoryReport, AnEmptyWarehousePrintsTheTotalsOrNemaPodataka)
{
    // The full list has a totals line even without items, and that line stands in place of the
    // "Nema podataka" text that the other two kinds print.
    const ReadPdf full = readPdf(buildInventoryPdf(QStringLiteral("Popis"), {}, QStringLiteral("full")));
    EXPECT_TRUE(lines(full.text).contains(QStringLiteral("UKUPNO 0.00 0.00 0.00 0.00"))) << full.text.toStdString();
    EXPECT_FALSE(full.text.contains(QStringLiteral("Nema podataka")));
    for (const char* kind : {"blank", "prices"}) {
        const ReadPdf pdf = readPdf(buildInventoryPdf(QStringLiteral("Popis"), {}, QString::fromLatin1(kind)));
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("Nema podataka"))) << kind;
        EXPECT_FALSE(pdf.text.contains(QStringLiteral("UKUPNO"))) << kind;
    }
}

TEST(RobInventoryReport, TheBlankListLeavesItsCountingColumnEmpty)
{
    const ReadPdf pdf = readPdf(buildInventoryPdf(QStringLiteral("Popis"), kItems, QStringLiteral("blank")));
    const QStringList shown = lines(pdf.text);
    EXPECT_TRUE(shown.contains(QStringLiteral("R.br. Šifra Naziv Popisana količina"))) << pdf.text.toStdString();
    // The list is searched for a whole line, so anything printed after the name, such as the
    // counted 8, would make this fail.
    EXPECT_TRUE(shown.contains(QStringLiteral("1 1001 Polica metalna"))) << pdf.text.toStdString();
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("UKUPNO")));
    const ReadPdf prices = readPdf(buildInventoryPdf(QStringLiteral("Popis"), kItems, QStringLiteral("prices")));
    EXPECT_TRUE(lines(prices.text).contains(QStringLiteral("2 1002 Sto radni 1 234.50"))) << prices.text.toStdString();
}

TEST(RobInventoryReport, AValueThatIsNoNumberFailsThePdfWithTheDecimalsMessage)
{
    QList<QJsonObject> items = kItems;
    // A decimal comma is not read as a number. The change is made to a copy, so kItems stays as it
    // is for the other tests.
    items[0].insert(QStringLiteral("kol"), QStringLiteral("1,5"));
    EXPECT_ANY_THROW(buildInventoryPdf(QStringLiteral("Popis"), items, QStringLiteral("full")));
}

// Gives each test a shown window to hold the report. The window owns the reports made in it, and
// the test deletes them earlier itself.
class RobInventoryReportScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZuvWidgetRules::ensureInstalled();
        m_window = test::shownWindow(QSize(1300, 800));
    }
    std::unique_ptr<QWidget> m_window;
};

TEST_F(RobInventoryReportScreen, TheListShowsItsColumnsAndOpensItsPdfFromTheTitleBar)
{
    AppSession session;
    session.storedFirmName = QStringLiteral("Demo");
    auto* report = new RobInventoryReport(session, QStringLiteral("Popis — Demo — 1 — 31.12.2026"), kItems, QStringLiteral("full"), m_window.get());
    report->resize(1200, 700);
    report->show();
    test::settle();
    QByteArray shownPdf;
    QString shownTitle;
    // Replaces the viewer with one that only records what it gets. It writes to locals of this
    // test by reference, so the report must not outlive them.
    report->showPdf = [&](QWidget*, QByteArray pdf, QString title) -> QCoro::Task<void> {
        shownPdf = pdf;
        shownTitle = title;
        co_return;
    };
    ZuvTable* table = report->table();
    ASSERT_EQ(table->displayedCount(), 3);
    EXPECT_EQ(table->cellText(0, 2), QStringLiteral("Polica metalna"));
    // Arguments are row, then column, both from 0.
    EXPECT_EQ(table->cellText(1, 3), QStringLiteral("1 234.50"));
    EXPECT_EQ(table->cellText(1, 5), QStringLiteral("12.5"));
    EXPECT_EQ(table->cellText(0, 12), QStringLiteral("6.00"));
    EXPECT_EQ(report->pdfButton()->toolTip(), QStringLiteral("Otvori PDF"));
    test::saveScreenshot(report, QStringLiteral("rob_inventory_full_list"));

    report->pdfButton()->setFocus();
    // Space presses the focused button, so this also covers use by keyboard.
    QTest::keyClick(report->pdfButton(), Qt::Key_Space);
    // The PDF arrives before openPdf has ended; waiting for opening() to fall too keeps the delete
    // below from hitting a running coroutine.
    ASSERT_TRUE(test::waitUntil([&] { return !shownPdf.isEmpty() && !report->opening(); }, 30000)) << report->message().toStdString();
    EXPECT_EQ(shownTitle, QStringLiteral("Popis — Demo — 1 — 31.12.2026"));
    EXPECT_TRUE(shownPdf.startsWith("%PDF"));
    delete report;

    // A stored value the decimal cannot read: the items stay, the line names the fault.
    QList<QJsonObject> items = kItems;
    items[0].insert(QStringLiteral("cena"), QStringLiteral("5,50"));
    auto* wrong = new RobInventoryReport(session, QStringLiteral("Popis"), items, QStringLiteral("prices"), m_window.get());
    EXPECT_EQ(wrong->table()->displayedCount(), 3);
    // The message is there right after construction, with no wait and no click on the PDF button.
    EXPECT_FALSE(wrong->message().isEmpty());
    delete wrong;
}

} // namespace
