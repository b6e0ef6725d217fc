/*
 * Checks the recapitulation's figures directly and the PDF reports by their extracted text and by
 * the colours of a drawn page. Most of the receipts' data takes the real route: a specification is
 * written as export XML and read back by FiscalSalesExport, so the reports receive what an import
 * would give them. Text checks cover titles, totals and page footers, while pixel checks find the
 * filled header rows, which text extraction cannot show.
 */
#include "fiscal/sales_import/fiscal_sales_report.h"

#include "fiscal/sales/fiscal_sales_test_support.h"
#include "fiscal/sales_import/fiscal_sales_pdf_test_support.h"
#include "testing/zuv_server_tool_checks.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Builds a document around one parsed receipt. Its kind, date, warehouse and turnover are set by
// hand afterwards, so they do not depend on what the XML says.
FiscalSalesDocument documentOf(const QString& kind, const QString& date, const QString& amount, const QString& tax,
                               const QString& payment = QString())
{
    zuv::testing::ReceiptSpec r;
    r.pfr = QStringLiteral("AB12CD34-EF56GH78-") + QString::number(qHash(kind + date + amount) % 100000);
    // Receipt total, payment sum, line total and unit price get the same amount, which keeps the
    // one-line receipt consistent with itself.
    r.total = r.paymentsAmount = r.lines[0].total = r.lines[0].unitPrice = amount;
    r.payments[0].amount = amount;
    r.taxes[0].amount = tax;
    FiscalSalesDocument d;
    d.receipts = FiscalSalesExport::read(zuv::testing::exportXml({r})).invoices;
    // Replaced after parsing, so the payment alone changes: a refund can carry -60.00 as its
    // payment while its turnover stays 60.00.
    if (!payment.isEmpty())
        d.receipts[0].payments[0].amount = payment;
    d.kind = kind;
    d.date = date;
    // The padding is deliberate data: the recapitulation is expected to hand the warehouse code on
    // with its blanks.
    d.warehouse = QStringLiteral("   2");
    d.gross = amount;
    d.number = date + QStringLiteral("-") + kind.left(1);
    d.id = QStringLiteral("1%1").arg(qHash(d.number) % 1000);
    d.cashPrefixes = {QStringLiteral("AB12CD34")};
    return d;
}

// Covers two sales of one day, which must merge, and two refunds of different days, one with a
// negative payment and one with a positive one.
TEST(FiscalSalesRecap, RefundsLowerTheirOwnGroupAndDocumentsOfOneGroupAddUp)
{
    const QList<FiscalSalesDocument> documents{
        documentOf("PROMET-PRODAJA", "2026-01-16", "120.00", "20.00"),
        documentOf("PROMET-PRODAJA", "2026-01-16", "240.00", "40.00"),
        documentOf("PROMET-REFUNDACIJA", "2026-01-16", "60.00", "10.00", "-60.00"),
        documentOf("PROMET-REFUNDACIJA", "2026-01-17", "30.00", "5.00"),
    };
    const FiscalSalesRecap recap = fiscalSalesRecap(documents);
    // Four documents make three groups: the sales share date, warehouse and kind, while the
    // refunds differ in date.
    ASSERT_EQ(recap.summary.size(), 3);
    EXPECT_EQ(recap.summary[0], (QStringList{"16.01.2026", "   2", "PROMET-PRODAJA", "2", "2", "360.00"}));
    EXPECT_EQ(recap.summary[1], (QStringList{"16.01.2026", "   2", "PROMET-REFUNDACIJA", "1", "1", "-60.00"}));
    // Tax rows have no date in their key, so the refunds of the 16th and 17th meet in one row:
    // -10.00 and -5.00 give -15.00.
    ASSERT_EQ(recap.taxes.size(), 2);
    EXPECT_EQ(recap.taxes[0], (QStringList{"PROMET-PRODAJA", "ECAL", "20", "60.00"}));
    EXPECT_EQ(recap.taxes[1], (QStringList{"PROMET-REFUNDACIJA", "ECAL", "20", "-15.00"}));
    // A refund's positive payment goes out; its negative one stays negative.
    ASSERT_EQ(recap.payments.size(), 2);
    EXPECT_EQ(recap.payments[1], (QStringList{"PROMET-REFUNDACIJA", "Cash", "-90.00"}));
}

TEST(FiscalSalesReport, IsAValidPdfWithItsSections)
{
    // The last argument asks for the source receipts, without which their table and the "Izvorni
    // zbir" lines would be absent.
    const QByteArray pdf = buildFiscalSalesReport({documentOf("PROMET-PRODAJA", "2026-01-16", "120.00", "20.00")},
                                                  QStringLiteral("RI-ZUZ — 20260116-O — svi fiskalni računi"), true);
    const QString out = test::checkedPdfText(pdf);
    for (const char* expected : {"RI-ZUZ — 20260116-O — svi fiskalni računi", "Svi fiskalni računi — izvorni podaci", "Izvorni zbir iznosa: 120.00",
                                 "Rekapitulacija dokumenata", "Porezi iz izvornih fiskalnih računa", "Načini plaćanja",
                                 "Dokumenti sačuvani uz nalog", "AB12CD34"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n" << out.toStdString();
    // The footer: page 1 of 1 (the text layout closes up the blanks around the slash).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\s*1\\s*/\\s*1\\s*$"), QRegularExpression::MultilineOption).match(out).hasMatch());
}

TEST(FiscalSalesTablesReport, EveryPageSaysItsNumberOfAllPages)
{
    // 150 receipts are enough to run over one page, which makes numberedReport write the report a
    // second time with the real total.
    std::vector<zuv::testing::ReceiptSpec> specs;
    for (int i = 0; i < 150; ++i) {
        zuv::testing::ReceiptSpec r;
        r.pfr = QStringLiteral("AB12CD34-EF56GH78-%1").arg(i + 1);
        specs.push_back(r);
    }
    const QList<FiscalReceipt> receipts = FiscalSalesExport::read(zuv::testing::exportXml(specs)).invoices;
    const QString out = test::checkedPdfText(buildFiscalSalesTablesReport(false, QStringLiteral("Demo firma d.o.o."), QString(), receipts));
    // Anchored to whole lines, so a slash inside other text is not taken for a footer.
    const QRegularExpression footer(QStringLiteral("^\\s*(\\d+)\\s*/\\s*(\\d+)\\s*$"), QRegularExpression::MultilineOption);
    QList<int> pages;
    int total = 0;
    for (auto it = footer.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pages.append(m.captured(1).toInt());
        total = m.captured(2).toInt();
    }
    // An assertion and not an expectation: with no footer found the total is 0, and the test has
    // to stop before it asks an empty list for its first page.
    ASSERT_GT(total, 1) << out.toStdString();
    EXPECT_EQ(pages.size(), total);
    EXPECT_EQ(pages.first(), 1);
    EXPECT_EQ(pages.last(), total);
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

TEST(FiscalSalesTablesReport, ListsTheArticlesOrReceiptsWithTheirTotalsAndLeavesCopiesOut)
{
    zuv::testing::ReceiptSpec sale;
    sale.pfr = QStringLiteral("AB12CD34-EF56GH78-1");
    // The copy differs from the sale in number and type alone, so if it were let through it would
    // show in the row count and by its number.
    zuv::testing::ReceiptSpec copy = sale;
    copy.pfr = QStringLiteral("AB12CD34-EF56GH78-2");
    copy.invoiceType = QStringLiteral("Copy");
    const QList<FiscalReceipt> receipts = FiscalSalesExport::read(zuv::testing::exportXml({sale, copy})).invoices;
    // Both layouts are held to the same expectations: the single sale gives one article row and
    // one receipt row, so each prints "Redova: 1".
    for (const bool articles : {true, false}) {
        const QByteArray pdf = buildFiscalSalesTablesReport(articles, QStringLiteral("Demo firma d.o.o."), QStringLiteral("05.03.2024 — 05.03.2024"), receipts);
        const QString out = test::checkedPdfText(pdf);
        EXPECT_TRUE(out.contains(articles ? u"RI-ZUZ — Artikli" : u"RI-ZUZ — Izvorni računi")) << out.toStdString();
        EXPECT_TRUE(out.contains(u"Rekapitulacija po poreskim grupama"));
        EXPECT_TRUE(out.contains(u"Redova: 1")) << out.toStdString();
        EXPECT_EQ(out.contains(u"AB12CD34-EF56GH78-2"), false);
        EXPECT_TRUE(out.contains(u"120.00"));
    }
}

// The first page of a PDF drawn at one pixel per point, saved for review under `picture`.
QImage firstPage(const QByteArray& pdf, const QString& picture)
{
    // The path is given without an extension because pdftoppm adds ".png" itself, and with
    // -singlefile it adds no page number.
    const QString root = zuv::test::buildDir() + QStringLiteral("/screenshots/") + picture;
    zuv::test::tools::pdfToolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                                                 QStringLiteral("-singlefile")},
                                    pdf, {root});
    const QImage page(root + QStringLiteral(".png"));
    // An ASSERT cannot be used in a function that returns a value. A null image has no height, so
    // the callers then find no coloured rows and their counts fail as well.
    EXPECT_FALSE(page.isNull());
    return page;
}

// The rows of the page that hold a run of at least `run` pixels of the colour.
QList<int> rowsOfColour(const QImage& page, QRgb colour, int run)
{
    QList<int> rows;
    for (int y = 0; y < page.height(); ++y) {
        int length = 0;
        // Another colour resets the run to zero, and the scan of the row stops once the run is
        // long enough. The mask leaves the alpha byte out of the comparison.
        for (int x = 0; x < page.width() && length < run; ++x)
            length = (page.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? length + 1 : 0;
        if (length >= run)
            rows.append(y);
    }
    return rows;
}

// The number of separate bands the rows make.
int bandsOf(const QList<int>& rows)
{
    // A band starts at the first row and wherever a row does not directly follow the one before,
    // which relies on ascending order: rows 10, 11, 12, 40 and 41 make two bands.
    int bands = 0;
    for (qsizetype i = 0; i < rows.size(); ++i)
        bands += i == 0 || rows[i] != rows[i - 1] + 1 ? 1 : 0;
    return bands;
}

TEST(FiscalSalesReport, EveryTableHeadsItsColumnsOnAFilledRow)
{
    // One document with one receipt keeps the report short, since all five tables have to stand on
    // the first page, the one that is drawn.
    const QByteArray pdf = buildFiscalSalesReport({documentOf("PROMET-PRODAJA", "2026-01-16", "120.00", "20.00")},
                                                  QStringLiteral("RI-ZUZ — 20260116-O — svi fiskalni računi"), true);
    // The receipts, the summary, the taxes, the payments and the documents.
    EXPECT_EQ(bandsOf(rowsOfColour(firstPage(pdf, QStringLiteral("fiscal-sales-receipt-report")), qRgb(0xE6, 0xEA, 0xF2), 100)), 5);
}

TEST(FiscalSalesTablesReport, BothTablesHeadTheirColumnsOnTheSameLightGrey)
{
    zuv::testing::ReceiptSpec sale;
    sale.pfr = QStringLiteral("AB12CD34-EF56GH78-1");
    const QList<FiscalReceipt> receipts = FiscalSalesExport::read(zuv::testing::exportXml({sale})).invoices;
    const QByteArray pdf = buildFiscalSalesTablesReport(true, QStringLiteral("Demo firma d.o.o."), QStringLiteral("05.03.2024 — 05.03.2024"), receipts);
    const QImage page = firstPage(pdf, QStringLiteral("fiscal-sales-articles-report"));
    // Two bands of grey: the articles' header and, lower down, the tax groups' header.
    EXPECT_EQ(bandsOf(rowsOfColour(page, qRgb(0xEE, 0xEE, 0xEE), 100)), 2);
    // None of the default blue-grey of TableLook may appear, which shows that the tax group table
    // was given its own look.
    EXPECT_TRUE(rowsOfColour(page, qRgb(0xE6, 0xEA, 0xF2), 100).isEmpty());
}

} // namespace
} // namespace zuv
