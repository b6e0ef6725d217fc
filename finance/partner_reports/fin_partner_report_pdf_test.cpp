// The partner reports' table PDF as a reader gets it back: the ageing reports in 7 pt up to 13
// columns and 6 pt from 14, their date ranges headed on two lines; the other codes in 8 pt with
// their headings on one line; the header at the 24 pt margin; the totals' row always last.

#include "finance/partner_reports/fin_partner_report_pdf.h"

#include "testing/zuv_server_tool_checks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMultiHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace zuv;

namespace {

struct Box
{
    double left, top, right, bottom;
};

// Each word's box as pdftotext reads it, by the word.
QMultiHash<QString, Box> wordBoxes(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    EXPECT_TRUE(tool.waitForFinished(60000));
    static const QRegularExpression word(
        QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]+)</word>"));
    QMultiHash<QString, Box> found;
    const QString html = QString::fromUtf8(tool.readAllStandardOutput());
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        found.insert(m.captured(5), {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return found;
}

FinPartnerPdfInput report(bool ageing, int columns)
{
    FinPartnerPdfInput in;
    in.firm = QStringLiteral("Demo firma d.o.o.");
    in.title = QStringLiteral("Pregled obaveza po ročištima");
    in.period = QStringLiteral("01.02.2026 — 28.02.2026");
    in.ageing = ageing;
    in.columns = {{QStringLiteral("Šifra"), QStringLiteral("subanal"), false}, {QStringLiteral("Naziv partnera"), QStringLiteral("naziv"), false}};
    QStringList row{QStringLiteral("103"), QStringLiteral("Pekara")};
    for (int i = 2; i < columns; ++i) {
        in.columns.append({i == 2 ? QStringLiteral("01.01.2026 - 31.01.2026") : QStringLiteral("K%1").arg(i), QStringLiteral("k%1").arg(i), true});
        row << QStringLiteral("1.234,5%1").arg(i % 10);
    }
    in.rows = {row};
    return in;
}

} // namespace

TEST(FinPartnerReportPdf, AgeingSizesByItsColumnsAndHeadsItsDateRangesOnTwoLines)
{
    struct Case
    {
        bool ageing;
        int columns;
        double size;
        bool twoLines;
    };
    const Case cases[] = {{true, 13, 7, true}, {true, 14, 6, true}, {false, 4, 8, false}};
    // The height pdftotext gives a word of `size` points, measured on the firm's line of 9 pt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        FinPartnerPdfInput in = report(c.ageing, c.columns);
        const QByteArray pdf = finPartnerReportPdf(in);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_TRUE(test::tools::qpdfProblems(pdf).isEmpty()) << test::tools::qpdfProblems(pdf).toStdString();
        const QMultiHash<QString, Box> words = wordBoxes(pdf);
        ASSERT_TRUE(words.contains(QStringLiteral("Demo"))) << QStringList(words.keys()).join(u' ').toStdString();
        const Box firm = words.value(QStringLiteral("Demo"));
        // The header stands at the left margin of 24 pt.
        EXPECT_NEAR(firm.left, 24, 0.5);
        ASSERT_TRUE(words.contains(QStringLiteral("Pekara")));
        const Box cell = words.value(QStringLiteral("Pekara"));
        EXPECT_NEAR((cell.bottom - cell.top) / (firm.bottom - firm.top), c.size / 9, 0.03);
        // The range's two dates: one above the other in an ageing report, side by side elsewhere.
        ASSERT_TRUE(words.contains(QStringLiteral("01.01.2026")) && words.contains(QStringLiteral("31.01.2026")));
        const Box from = words.value(QStringLiteral("01.01.2026"));
        const Box to = words.value(QStringLiteral("31.01.2026"));
        if (c.twoLines) {
            EXPECT_GT(to.top, from.bottom - 0.5);
            EXPECT_NEAR(to.left, from.left, 0.5);
        } else {
            EXPECT_NEAR(to.top, from.top, 0.5);
            EXPECT_GT(to.left, from.right);
        }
    }
}

TEST(FinPartnerReportPdf, TheTotalsRowEndsTheTableAlsoWithoutTotals)
{
    FinPartnerPdfInput in = report(false, 4);
    in.totals = {QString(), QStringLiteral("UKUPNO"), QStringLiteral("9.999,99")};
    const QString withTotals = test::tools::pdfText(finPartnerReportPdf(in));
    EXPECT_TRUE(withTotals.contains(QStringLiteral("UKUPNO"))) << withTotals.toStdString();
    EXPECT_TRUE(withTotals.contains(QStringLiteral("9.999,99")));
    EXPECT_GT(withTotals.indexOf(QStringLiteral("UKUPNO")), withTotals.indexOf(QStringLiteral("Pekara")));
    // No footer: no page number is printed.
    EXPECT_FALSE(withTotals.contains(QStringLiteral("Strana")));
    in.totals.clear();
    EXPECT_FALSE(finPartnerReportPdf(in).isEmpty());
}
