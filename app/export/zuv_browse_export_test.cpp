/*
 * Checks the browse exports mostly by reading their output back: spreadsheets through a ZIP reader
 * or openpyxl, PDFs through the poppler command line tools. Small expected texts are compared
 * whole, while larger documents are searched for telltale cells, titles and page numbers. The
 * spreadsheet tests come first, then the PDF layout and width tests, then file names, writing and
 * the font lookup. Each test builds its own data and, where a file is needed, its own temporary
 * folder, so they share no state and can run in any order.
 */
#include "app/export/zuv_browse_export.h"
#include "app/export/zuv_pdf_table_writer.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_export_test_support.h"
#include "app/export/zuv_xlsx_writer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

namespace zuv {
namespace {

using test::runTool;
using test::writeTemp;
using test::zipEntries;

// Gives an empty string when the archive cannot be read or has no such entry, so a search for
// expected markup then fails in the calling test.
QString sheetOf(const QByteArray& xlsx)
{
    for (const auto& [name, content] : zipEntries(xlsx)) {
        if (name == QStringLiteral("xl/worksheets/sheet1.xml"))
            return QString::fromUtf8(content);
    }
    return {};
}

// The order of the parts is itself under test, and the later lookups by position rest on it: entry
// 2 is the workbook, entry 4 the styles.
TEST(ZuvXlsxWriter, WritesTheSixPartsInTheirOrderWithoutBreaks)
{
    const QByteArray xlsx = buildZuvBrowseXlsx({QStringLiteral("Šifra"), QStringLiteral("Naziv")},
                                               {{QStringLiteral("1"), QStringLiteral("Čaj")}});
    const auto entries = zipEntries(xlsx);
    QStringList names;
    for (const auto& [name, content] : entries) {
        names.append(name);
        EXPECT_TRUE(content.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")) << name.toStdString();
        EXPECT_FALSE(content.contains('\n')) << name.toStdString();
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                  QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                                  QStringLiteral("xl/styles.xml"), QStringLiteral("xl/worksheets/sheet1.xml")}));
    const QByteArray styles = entries[4].second;
    EXPECT_TRUE(styles.contains(R"(<cellXfs count="2">)"));
    EXPECT_TRUE(styles.contains(R"(<xf fontId="1" fillId="2" applyFont="1" applyFill="1"/></cellXfs>)"));
    EXPECT_TRUE(entries[2].second.contains(R"(<sheet name="Browse" sheetId="1" r:id="rId1"/>)"));
    // The sheet is compared as one string, so even a changed attribute order fails here. Header
    // cells carry style 1 and data cells style 0, which are the two cellXfs entries checked above.
    // Both columns have a longest text of five characters (Šifra, Naziv) and a width of 7. The
    // filter A1:B2 spans the header and the single data row.
    EXPECT_EQ(sheetOf(xlsx),
              QStringLiteral(
                  R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                  R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetViews>)"
                  R"(<sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" )"
                  R"(state="frozen"/></sheetView></sheetViews>)"
                  R"(<cols><col min="1" max="1" width="7" customWidth="1"/><col min="2" max="2" width="7" customWidth="1"/></cols>)"
                  R"(<sheetData><row r="1">)"
                  R"(<c r="A1" t="inlineStr" s="1"><is><t xml:space="preserve">Šifra</t></is></c>)"
                  R"(<c r="B1" t="inlineStr" s="1"><is><t xml:space="preserve">Naziv</t></is></c></row>)"
                  R"(<row r="2"><c r="A2" t="inlineStr" s="0"><is><t xml:space="preserve">1</t></is></c>)"
                  R"(<c r="B2" t="inlineStr" s="0"><is><t xml:space="preserve">Čaj</t></is></c></row>)"
                  R"(</sheetData><autoFilter ref="A1:B2"/></worksheet>)"));
}

// Quotes stay as they are because the text goes into element content, not into an attribute. Tab,
// line feed and carriage return are the control characters below 0x20 that XML 1.0 allows, so they
// survive while the others vanish without a replacement: x, 0x01, y, 0x0B, 0x0C, 0x1F gives "xy".
// Leading and trailing blanks must also pass through unchanged.
TEST(ZuvXlsxWriter, EscapesMarkupAndDropsControlCharacters)
{
    struct Case
    {
        QString text;
        QString escaped;
    };
    const Case cases[] = {
        {QStringLiteral("A & B <c> \"d\" 'e'"), QStringLiteral("A &amp; B &lt;c&gt; \"d\" 'e'")},
        {QStringLiteral("x") + QChar(0x01) + QStringLiteral("y") + QChar(0x0B) + QChar(0x0C) + QChar(0x1F),
         QStringLiteral("xy")},
        {QStringLiteral("\ttab\nlf\rcr"), QStringLiteral("\ttab\nlf\rcr")},
        {QStringLiteral("  blanks  "), QStringLiteral("  blanks  ")},
        {QString(QChar(0)) + QStringLiteral("ž"), QStringLiteral("ž")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zuvXlsxEscape(c.text), c.escaped) << c.text.toStdString();
}

// Indexes count from 0 and the letters have no zero digit, so the cases sit on both sides of each
// change of length. Index 701 is 26 * 26 + 25, the last two-letter name ZZ, and 702 starts the
// three-letter names with AAA.
TEST(ZuvXlsxWriter, NamesColumnsInBijectiveBase26)
{
    const std::pair<int, const char*> cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ(zuvXlsxColumnName(index), QLatin1String(name)) << index;
}

// With 27 columns the last index is 26, so the cell K26 lands in AA1 and the header row needs a
// two-letter name. The filter still gets a valid range, A1:AA1, when there are no data rows.
TEST(ZuvXlsxWriter, WideBrowseWithoutRowsHasOnlyItsHeaderRow)
{
    QStringList headers;
    for (int i = 0; i < 27; ++i)
        headers.append(QStringLiteral("K%1").arg(i));
    const QString sheet = sheetOf(buildZuvBrowseXlsx(headers, {}));
    EXPECT_TRUE(sheet.contains(QStringLiteral(R"(<c r="AA1" t="inlineStr" s="1"><is><t xml:space="preserve">K26</t></is></c></row></sheetData>)")));
    EXPECT_TRUE(sheet.contains(QStringLiteral(R"(<autoFilter ref="A1:AA1"/>)")));
    EXPECT_EQ(sheet.count(QStringLiteral("<row ")), 1);
}

// Ten rows and the header make 11 sheet rows, so C11 is the last data cell. Its value must come
// back as the string "12.50": a cell stored as a number would lose the trailing zero.
TEST(ZuvXlsxWriter, SpreadsheetProgramReadsFrozenHeaderFilterAndValues)
{
    QTemporaryDir dir;
    QList<QStringList> rows;
    for (int i = 0; i < 10; ++i)
        rows.append({QString::number(1000 + i), QStringLiteral("Kupac %1 & sin").arg(i), QStringLiteral("12.50")});
    const QString path = writeTemp(dir, QStringLiteral("b.xlsx"),
                                   buildZuvBrowseXlsx({QStringLiteral("Šifra"), QStringLiteral("Naziv"),
                                                       QStringLiteral("Iznos")},
                                                      rows));
    const QByteArray script = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print(ws.title)
print(ws.freeze_panes)
print(ws.auto_filter.ref)
print(ws.max_row, ws.max_column)
print(ws['A1'].value, ws['A1'].font.b, ws['A1'].fill.fgColor.rgb)
print(ws['B2'].value, ws['B2'].font.b)
print(ws['C11'].value, type(ws['C11'].value).__name__)
)";
    int code = -1;
    QString errors;
    const QString out =
        runTool(test::systemPython(), {QStringLiteral("-c"), QString::fromUtf8(script), path}, &code, &errors);
    // Stops here when the script fails, showing its error output instead of a comparison with
    // incomplete lines.
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              QStringList({QStringLiteral("Browse"), QStringLiteral("A2"), QStringLiteral("A1:C11"),
                           QStringLiteral("11 3"), QStringLiteral("Šifra True FFD9E2F3"),
                           QStringLiteral("Kupac 0 & sin False"), QStringLiteral("12.50 str")}))
        << out.toStdString();
}

// Codes stored padded to their width are written as typed, and every column opens as wide as its
// longest text (within bounds), so that a spreadsheet program shows them whole.
TEST(ZuvXlsxWriter, PaddedCodesAreTrimmedAndColumnsAreAsWideAsTheirTexts)
{
    QTemporaryDir dir;
    // The second column's longest text has 34 characters and opens at 36, the PIB has 9 and opens
    // at 11. In the first column the header Šifra, with 5 characters, is longer than the trimmed
    // codes and gives 7.
    const QList<QStringList> rows{{QStringLiteral("   12"), QStringLiteral("Trgovina Kovačević d.o.o. Subotica"), QStringLiteral("110014805")},
                                  {QStringLiteral("  301"), QStringLiteral("Kupac"), QString()}};
    const QString path = writeTemp(dir, QStringLiteral("c.xlsx"),
                                   buildZuvBrowseXlsx({QStringLiteral("Šifra"), QStringLiteral("Naziv"), QStringLiteral("PIB")}, rows));
    const QByteArray script = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(repr(ws['A2'].value), repr(ws['A3'].value))
for c in 'ABC':
    print(c, ws.column_dimensions[c].width)
)";
    int code = -1;
    QString errors;
    const QString out = runTool(test::systemPython(), {QStringLiteral("-c"), QString::fromUtf8(script), path}, &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              QStringList({QStringLiteral("'12' '301'"), QStringLiteral("A 7.0"), QStringLiteral("B 36.0"), QStringLiteral("C 11.0")}))
        << out.toStdString();
}

// The third question is the first to be answered with true, so the export must ask repeatedly
// while it runs and not just at its start. The 5000 rows leave room for that, since the checks
// come a few hundred rows apart.
TEST(ZuvXlsxWriter, CancelledExportStopsWithTheCancellation)
{
    int asked = 0;
    ZuvExportControl control;
    control.cancelled = [&asked] { return ++asked > 2; };
    const ZuvExportFunctionRows rows(5000, [](qsizetype i) { return QStringList{QString::number(i)}; });
    EXPECT_THROW(buildZuvBrowseXlsx({QStringLiteral("A")}, rows, control), ZuvExportCancelled);
}

// Without a header there is no column to write, and the export fails with AppError instead of
// giving an empty sheet.
TEST(ZuvXlsxWriter, RefusesBrowseWithoutHeaders)
{
    EXPECT_THROW(buildZuvBrowseXlsx({}, {}), AppError);
}

// What pdftotext, pdffonts and pdfinfo print about one document. The order of the fields matters,
// as readPdf fills them by position.
struct PdfReadBack
{
    QString text;
    QString fonts;
    QString info;
};

// The tools run to their end inside the return expression, before the temporary folder and the PDF
// in it are removed. The -layout option keeps the cells of a table row on one line of text, and
// "-" sends that text to standard output.
PdfReadBack readPdf(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = writeTemp(dir, QStringLiteral("b.pdf"), pdf);
    return {runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}),
            runTool(QStringLiteral("pdffonts"), {path}), runTool(QStringLiteral("pdfinfo"), {path})};
}

// The names count from 0 like the column indexes, so Kol7 is the header of column 7.
QStringList headersOf(int count)
{
    QStringList headers;
    for (int i = 0; i < count; ++i)
        headers.append(QStringLiteral("Kol%1").arg(i));
    return headers;
}

// The key does not count towards the six: 7 columns fill one group, and the eighth opens a second
// one that holds just the key and column 7. With 15 columns the other 14 split into 1–6, 7–12 and
// 13–14. The title names the first and last column after the key, so a single column reads 7–7.
TEST(ZuvBrowsePdf, CutsColumnsIntoGroupsOfSixAfterTheKeyColumn)
{
    EXPECT_EQ(zuvBrowsePdfColumnGroups(7), QList<QList<int>>({{0, 1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(zuvBrowsePdfColumnGroups(8), QList<QList<int>>({{0, 1, 2, 3, 4, 5, 6}, {0, 7}}));
    EXPECT_EQ(zuvBrowsePdfColumnGroups(15).size(), 3);
    EXPECT_EQ(zuvBrowsePdfGroupTitle(QStringLiteral("Kupci"), zuvBrowsePdfColumnGroups(15)[2]),
              QStringLiteral("Kupci — kolone 13–14"));
    EXPECT_EQ(zuvBrowsePdfGroupTitle(QStringLiteral("Kupci"), zuvBrowsePdfColumnGroups(8)[1]),
              QStringLiteral("Kupci — kolone 7–7"));
}

// The group holds nothing but the key, so a range counted from the column after it would read 1–0.
// The title must fall back to the key's own index.
TEST(ZuvBrowsePdf, OneColumnBrowseIsHeadedWithItsOneColumn)
{
    EXPECT_EQ(zuvBrowsePdfColumnGroups(1), QList<QList<int>>({{0}}));
    // ZuvExportListRows keeps a reference to its list. The temporary list is good enough here
    // because it lives to the end of the whole expression, after the PDF is built.
    const PdfReadBack pdf = readPdf(buildZuvBrowsePdf(QStringLiteral("Grupe"), {QStringLiteral("Šifra")},
                                                      ZuvExportListRows({{QStringLiteral("A1")}})));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Grupe — kolone 0–0"))) << pdf.text.toStdString();
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("1–0")));
}

// Eight columns make two groups, and each goes over all 90 rows on pages of its own.
TEST(ZuvBrowsePdf, LandscapePagesWithGroupHeadersPageNumbersAndEmbeddedFont)
{
    QList<QStringList> rows;
    for (int r = 0; r < 90; ++r) {
        QStringList row;
        for (int c = 0; c < 8; ++c)
            row.append(c == 0 ? QStringLiteral("Š%1").arg(r) : QStringLiteral("v%1.%2").arg(r).arg(c));
        rows.append(row);
    }
    const PdfReadBack pdf = readPdf(buildZuvBrowsePdf(QStringLiteral("Kupci 2025"), headersOf(8), ZuvExportListRows(rows)));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Kupci 2025 — kolone 1–6"))) << pdf.text.toStdString();
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Kupci 2025 — kolone 7–7")));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Strana 1")));
    const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(pdf.info).captured(1).toInt();
    // Two groups of at least two pages each. The count read here then serves to prove that the
    // numbering runs on across the groups and ends exactly at the last page.
    ASSERT_GE(pages, 4) << pdf.info.toStdString();
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Strana %1").arg(pages)));
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Strana %1").arg(pages + 1)));
    // The second group repeats the key column and shows the eighth.
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("v89.7")));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Š89")));
    // A4 landscape in points.
    EXPECT_TRUE(pdf.info.contains(QStringLiteral("842 x 595 pts"))) << pdf.info.toStdString();
    // In the line of pdffonts the type and encoding follow the name, and the "yes" after them says
    // that the font is embedded.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("NotoSans-Regular\\s+CID TrueType\\s+Identity-H\\s+yes"))
                    .match(pdf.fonts)
                    .hasMatch())
        << pdf.fonts.toStdString();
}

// A browse of many wide columns keeps each number whole (a PIB, a registration number is never
// broken across lines) and carries its title in the document's information.
TEST(ZuvBrowsePdf, NumbersAreNeverBrokenAndTheTitleIsTheDocumentsTitle)
{
    // Seven columns still form one group, so four long texts compete with the numbers for the
    // width of a single page. A number broken across lines would no longer be found as one run of
    // digits.
    QList<QStringList> rows;
    const QString longText = QStringLiteral("Ulica kralja Petra Prvog Oslobodioca broj dvadeset i pet, ulaz dva");
    for (int r = 0; r < 20; ++r)
        rows.append({QString::number(100 + r), longText, longText, QString::number(110014805 + r), QStringLiteral("0%1").arg(8765432 + r), longText,
                     longText});
    const PdfReadBack pdf = readPdf(buildZuvBrowsePdf(QStringLiteral("Poslovni partneri"), headersOf(7), ZuvExportListRows(rows)));
    for (int r = 0; r < 20; ++r) {
        EXPECT_TRUE(pdf.text.contains(QString::number(110014805 + r))) << r << pdf.text.toStdString();
        EXPECT_TRUE(pdf.text.contains(QStringLiteral("0%1").arg(8765432 + r))) << r;
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Title:\\s+Poslovni partneri")).match(pdf.info).hasMatch()) << pdf.info.toStdString();
}

// Widths fitted to a table: every column keeps at least its minimum, the others give way.
TEST(ZuvBrowsePdf, FittedWidthsKeepTheMinimaAndFillTheWidth)
{
    // By proportion the third column would get 300 * 40 / 560, about 21, which is below its
    // minimum of 60. It is held at 60 and the equal first two share the remaining 240, 120 each.
    const QList<qreal> fitted = zuvPdfFittedWidths({260, 260, 40}, {20, 20, 60}, 300);
    ASSERT_EQ(fitted.size(), 3);
    EXPECT_NEAR(fitted[0] + fitted[1] + fitted[2], 300, 1e-6);
    EXPECT_NEAR(fitted[2], 60, 1e-6);
    EXPECT_NEAR(fitted[0], fitted[1], 1e-6);
    // Minima wider than the table are scaled down together.
    const QList<qreal> squeezed = zuvPdfFittedWidths({1, 1}, {200, 100}, 150);
    EXPECT_NEAR(squeezed[0], 100, 1e-6);
    EXPECT_NEAR(squeezed[1], 50, 1e-6);
}

TEST(ZuvBrowsePdf, RefusesColumnWeightsThatDoNotFitTheHeaders)
{
    const qreal inf = std::numeric_limits<qreal>::infinity();
    // In turn a zero, a negative and an infinite weight, then too few and too many for the two
    // headers.
    const QList<QList<qreal>> wrong = {{1, 0}, {1, -2}, {1, inf}, {1}, {1, 2, 3}};
    for (const QList<qreal>& weights : wrong) {
        try {
            buildZuvBrowsePdf(QStringLiteral("X"), headersOf(2), ZuvExportListRows({}), weights);
            ADD_FAILURE() << "no failure for " << weights.size() << " weights";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Neispravne širine kolona"));
        }
    }
    // Valid weights pass, and a browse without rows still gives a document.
    EXPECT_FALSE(buildZuvBrowsePdf(QStringLiteral("X"), headersOf(2), ZuvExportListRows({}), QList<qreal>{1, 3}).isEmpty());
}

// Š is one character and becomes one underscore. An existing extension of the other kind is kept,
// not replaced, so lista.xlsx exported as PDF ends in .xlsx.pdf.
TEST(ZuvBrowseExport, SuggestsSafeNamesAndAddsMissingExtensions)
{
    EXPECT_EQ(zuvExportSuggestedName(QStringLiteral("Kupci 2025/1"), true), QStringLiteral("Kupci_2025_1.xlsx"));
    EXPECT_EQ(zuvExportSuggestedName(QStringLiteral("Šifre-a_b"), false), QStringLiteral("_ifre-a_b.pdf"));
    EXPECT_EQ(zuvExportTargetPath(QStringLiteral("/izvoz/lista"), true), QStringLiteral("/izvoz/lista.xlsx"));
    EXPECT_EQ(zuvExportTargetPath(QStringLiteral("/izvoz/LISTA.XLSX"), true), QStringLiteral("/izvoz/LISTA.XLSX"));
    EXPECT_EQ(zuvExportTargetPath(QStringLiteral("/izvoz/lista.xlsx"), false), QStringLiteral("/izvoz/lista.xlsx.pdf"));
}

TEST(ZuvBrowseExport, WritesAndReplacesTheTargetFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    writeZuvExportFile(path, "first");
    writeZuvExportFile(path, "second");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    // A missing folder is reported as an error, not created.
    EXPECT_THROW(writeZuvExportFile(dir.filePath(QStringLiteral("missing/a.pdf")), "x"), AppError);
}

// Needs DejaVu Sans in one of the candidate places on the machine that runs the tests.
TEST(ZuvExportFont, FindsDejaVuSansInTheSystemFolders)
{
    EXPECT_TRUE(zuvExportFontPath().endsWith(QStringLiteral("DejaVuSans.ttf"))) << zuvExportFontPath().toStdString();
    EXPECT_FALSE(zuvExportFace().isNull());
}

} // namespace
} // namespace zuv
