// The partner reports' text workbook: its six parts in their order, the sheet's rows and cells
// exactly, the escaping, and the workbook read back by the spreadsheet library users have.

#include "finance/report_output/fin_simple_xlsx.h"

#include "app/export/zuv_export_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace zuv;

namespace {

// Gives empty bytes when the archive has no part of that name, so a missing part shows up as a
// failed content check in the caller.
QByteArray entry(const QByteArray& xlsx, const QString& name)
{
    for (const auto& [n, content] : test::zipEntries(xlsx))
        if (n == name)
            return content;
    return {};
}

// Cuts out what stands between the two sheetData tags; 11 is the length of the opening tag with
// its brackets. The result is empty when either tag is missing.
QByteArray sheetData(const QByteArray& xlsx)
{
    const QByteArray sheet = entry(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    const qsizetype from = sheet.indexOf("<sheetData>");
    const qsizetype to = sheet.indexOf("</sheetData>");
    return from < 0 || to < 0 ? QByteArray() : sheet.mid(from + 11, to - from - 11);
}

// Compares the rows as one exact string, so a changed attribute order, an extra space or a written
// row 3 fails the test. The second data row ends in an empty text and must still give a cell C6.
TEST(FinSimpleXlsx, ThePackageHasItsSixPartsInOrderAndTheSheetItsRows)
{
    const QByteArray xlsx = finSimpleXlsx({"Šifra", "Naziv partnera", "Istekla valuta"}, {{"1", "Alfa", "1.234,50"}, {"2", "Beta", ""}},
                                          QStringLiteral("Demo | Period: 01.01.2026 - 31.12.2026"), QStringLiteral("NEPLAĆENE OBAVEZE"));
    QStringList names;
    for (const auto& [name, content] : test::zipEntries(xlsx)) {
        names << name;
        EXPECT_TRUE(content.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")) << name.toStdString();
        // The parts are written on one line, without a break even after the XML declaration.
        EXPECT_FALSE(content.contains('\n')) << name.toStdString();
    }
    // Comparing the whole list checks the order and the number of the entries together, so an
    // added seventh part fails here too.
    EXPECT_EQ(names, (QStringList{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                  "xl/worksheets/sheet1.xml", "xl/styles.xml"}));
    EXPECT_TRUE(entry(xlsx, QStringLiteral("xl/workbook.xml")).contains(QStringLiteral(R"(<sheet name="Izveštaj" sheetId="1" r:id="rId1"/>)").toUtf8()));
    EXPECT_EQ(QString::fromUtf8(sheetData(xlsx)),
              QStringLiteral(R"(<row r="1"><c r="A1" t="inlineStr" s="1"><is><t>NEPLAĆENE OBAVEZE</t></is></c></row>)"
                             R"(<row r="2"><c r="A2" t="inlineStr" s="2"><is><t>Demo | Period: 01.01.2026 - 31.12.2026</t></is></c></row>)"
                             R"(<row r="4"><c r="A4" t="inlineStr" s="1"><is><t>Šifra</t></is></c>)"
                             R"(<c r="B4" t="inlineStr" s="1"><is><t>Naziv partnera</t></is></c>)"
                             R"(<c r="C4" t="inlineStr" s="1"><is><t>Istekla valuta</t></is></c></row>)"
                             R"(<row r="5"><c r="A5" t="inlineStr"><is><t>1</t></is></c><c r="B5" t="inlineStr"><is><t>Alfa</t></is></c>)"
                             R"(<c r="C5" t="inlineStr"><is><t>1.234,50</t></is></c></row>)"
                             R"(<row r="6"><c r="A6" t="inlineStr"><is><t>2</t></is></c><c r="B6" t="inlineStr"><is><t>Beta</t></is></c>)"
                             R"(<c r="C6" t="inlineStr"><is><t></t></is></c></row>)"));
    const QByteArray sheet = entry(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The match runs on into the opening sheetData tag, which proves that three headers give three
    // column elements and that these stand right before the data.
    EXPECT_TRUE(sheet.contains(R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/>)"
                               R"(<cols><col min="1" max="1" width="18" customWidth="1"/><col min="2" max="2" width="30" customWidth="1"/>)"
                               R"(<col min="3" max="3" width="18" customWidth="1"/></cols><sheetData>)"));
    EXPECT_TRUE(sheet.endsWith("</sheetData></worksheet>"));
    const QByteArray styles = entry(xlsx, QStringLiteral("xl/styles.xml"));
    EXPECT_TRUE(styles.contains(R"(<cellXfs count="3"><xf xfId="0"/><xf xfId="0" fontId="1" applyFont="1"/><xf xfId="0"/></cellXfs>)"));
    // Amounts are texts here, so the styles need no number formats. The check above has already
    // shown that the part is present.
    EXPECT_FALSE(styles.contains("numFmts"));
}

// Table of inputs, each with a piece of XML that the sheet data must contain. Title and subtitle
// are empty in these cases, so the expected pieces come from row 4 or row 5.
TEST(FinSimpleXlsx, EdgeCasesOfRowsColumnsAndTexts)
{
    struct Case
    {
        // Printed with the sheet data when a case fails, to tell which one it was.
        const char* what;
        QStringList headers;
        QList<QStringList> rows;
        const char* contained;
    };
    // 28 headers run past column Z: the last one, H27, has the 0-based index 27, which is 26 + 1
    // and therefore column AB.
    QStringList many;
    for (int i = 0; i < 28; ++i)
        many << QStringLiteral("H%1").arg(i);
    const Case cases[] = {
        {"no rows: rows 1, 2 and 4 only", {"A"}, {}, R"(<row r="4"><c r="A4" t="inlineStr" s="1"><is><t>A</t></is></c></row>)"},
        {"a row longer than the headers writes every cell", {"A"}, {{"x", "y"}},
         R"(<row r="5"><c r="A5" t="inlineStr"><is><t>x</t></is></c><c r="B5" t="inlineStr"><is><t>y</t></is></c></row>)"},
        {"28 headers end in AB4", many, {}, R"(<c r="AB4" t="inlineStr" s="1"><is><t>H27</t></is></c></row>)"},
        {"an entity is escaped again", {"A"}, {{"&amp; <b> \"x\" 'y'"}},
         R"(<t>&amp;amp; &lt;b&gt; &quot;x&quot; &apos;y&apos;</t>)"},
        {"a control character is left out", {"A"}, {{QStringLiteral("a") + QChar(0x01) + QStringLiteral("b")}}, R"(<t>ab</t>)"},
    };
    for (const Case& c : cases) {
        const QByteArray xlsx = finSimpleXlsx(c.headers, c.rows, QString(), QString());
        const QByteArray data = sheetData(xlsx);
        EXPECT_TRUE(data.contains(c.contained)) << c.what << "\n" << data.toStdString();
        // The first data row would be row 5, so without data it must not appear.
        if (c.rows.isEmpty())
            EXPECT_FALSE(data.contains("<row r=\"5\"")) << c.what;
    }
    // Only the headers have column widths.
    EXPECT_FALSE(entry(finSimpleXlsx({"A"}, {{"x", "y"}}, {}, {}), QStringLiteral("xl/worksheets/sheet1.xml")).contains("min=\"2\""));
    // The two helpers are also called directly, without a workbook around them. Column 2 and row 5
    // give C5, and the default style 0 leaves the s attribute out.
    EXPECT_EQ(finXlsxEscape(QStringLiteral("Tom & Jerry <1> \"a\" 'b'")), QStringLiteral("Tom &amp; Jerry &lt;1&gt; &quot;a&quot; &apos;b&apos;"));
    EXPECT_EQ(finSimpleXlsxCell(2, 5, QStringLiteral("x")), QByteArray(R"(<c r="C5" t="inlineStr"><is><t>x</t></is></c>)"));
}

// Checks the package from a reader's side: openpyxl has to open the file and return the texts with
// their Serbian letters and with the escaped characters turned back. It needs a Python with
// openpyxl installed.
TEST(FinSimpleXlsx, TheSpreadsheetLibraryReadsTheTextsBack)
{
    const QByteArray xlsx = finSimpleXlsx({"Šifra", "Naziv partnera"}, {{"1", "Čačak & Žito"}}, QStringLiteral("Sub"), QStringLiteral("Naslov <1>"));
    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, QStringLiteral("s.xlsx"), xlsx);
    // Prints the sheet name, then one line per row with the cells joined by "|"; an empty cell
    // comes back as None and is printed as nothing.
    const QString script = QStringLiteral("import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\nprint(ws.title)\n"
                                          "for r in ws.iter_rows(values_only=True):\n    print('|'.join('' if v is None else str(v) for v in r))\n");
    int code = -1;
    QString errors;
    const QString out = test::runTool(test::systemPython(), {QStringLiteral("-c"), script, path}, &code, &errors);
    // Stops here if the script failed, with its error output, since comparing the printed text
    // would then say little.
    ASSERT_EQ(code, 0) << errors.toStdString();
    // The reader fills rows up to the widest one, two columns here. That is why the title and
    // subtitle lines end in "|" and the unwritten row 3 appears as a lone "|".
    EXPECT_EQ(out, QStringLiteral("Izveštaj\nNaslov <1>|\nSub|\n|\nŠifra|Naziv partnera\n1|Čačak & Žito\n"));
}

} // namespace
