// The VAT tables as files: the PDF checked by qpdf, pdffonts and pdftotext, the workbook opened by
// openpyxl (also with a control character in a cell), the page and column sizes at their limits.
#include "vat/books/pdv_table_export.h"

#include "app/export/zuv_export_test_support.h"
#include "legacy/interpreter/zuv_error.h"

#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

ZuvRecord record(std::vector<ZuvRecordData::Field> fields)
{
    return std::make_shared<ZuvRecordData>(std::move(fields));
}

// Parsed from text rather than a double literal, so no binary rounding enters the test's amounts.
ZuvValue num(const char* text)
{
    return ZuvValue(ZuvNumber::parse(QString::fromLatin1(text)));
}

// Three columns for three cases: a number without a formatter, a text, and a number with one. The
// widths 35, 700 and 140 lie below, above and between the limits of the workbook's column width.
std::vector<PdvExportColumn> bookColumns()
{
    PdvExportColumn money{s("PDV_OSN"), s("Osnovica"), 140, true, {}};
    // Without a value from the formatter, pdvExportCellText falls back to the value's own text. A
    // number gets two decimals, so 1234.5 becomes 1234.50.
    money.format = [](const ZuvValue& v) -> std::optional<QString> {
        if (!v.isNumber())
            return std::nullopt;
        return v.number().round(2).fixed(2);
    };
    return {{s("RBR"), s("R.br."), 35, true, {}}, {s("NAZIV"), s("Partner"), 700, false, {}}, money};
}

// The first row has a control character and XML's special characters, the second has no PDV_OSN
// field at all, and the third has a negative amount with a trailing zero. Tests add their own rows
// to this list, so the first three keep their places.
std::vector<ZuvRecord> bookRows()
{
    return {record({{s("RBR"), num("1")}, {s("NAZIV"), ZuvValue(s("Kupac \x1A d.o.o. & <sin>"))}, {s("PDV_OSN"), num("1234.5")}}),
            record({{s("RBR"), num("2")}, {s("NAZIV"), ZuvValue(s("Čačak promet"))}}),
            record({{s("RBR"), num("3")}, {s("NAZIV"), ZuvValue(s("Šabac"))}, {s("PDV_OSN"), num("-0.10")}})};
}

TEST(PdvTableExportTest, CellTextsAndSizes)
{
    const std::vector<PdvExportColumn> columns = bookColumns();
    // A null pointer stands for a field the row lacks and gives an empty cell, without a call of
    // the formatter on a missing value.
    EXPECT_EQ(pdvExportCellText(columns[2], nullptr), QString());
    const ZuvValue amount = num("1234.50");
    EXPECT_EQ(pdvExportCellText(columns[2], &amount), s("1234.50"));
    // Column 0 has no formatter, so the same amount loses its trailing zero here.
    EXPECT_EQ(pdvExportCellText(columns[0], &amount), s("1234.5"));
    const ZuvValue text(s("tekst"));
    EXPECT_EQ(pdvExportCellText(columns[2], &text), s("tekst")); // the formatter gives nothing for a text

    // Nine columns are the most that get a landscape A4 page; the tenth moves the table to
    // landscape A3. The sizes are in points, width first.
    EXPECT_EQ(pdvPdfPageSize(9), QSizeF(841.89, 595.28));
    EXPECT_EQ(pdvPdfPageSize(10), QSizeF(1190.55, 841.89));
    // The width is pixels divided by 7, held between 10 and 50: 35 gives 5 and is raised to 10,
    // 700 gives 100 and is cut to 50, and 140 gives 20 unchanged.
    EXPECT_EQ(pdvExcelColumnWidth(35), 10.0);
    EXPECT_EQ(pdvExcelColumnWidth(700), 50.0);
    EXPECT_EQ(pdvExcelColumnWidth(140), 20.0);
}

TEST(PdvTableExportTest, ThePdfPassesTheToolsAndShowsTheTable)
{
    QTemporaryDir dir;
    struct Case
    {
        int columns;
        const char* size; // pdfinfo's page size
    };
    // Nine and ten columns are the two sides of the change of page size tested above.
    for (const Case c : {Case{9, "(A4)"}, Case{10, "(A3)"}}) {
        std::vector<PdvExportColumn> columns = bookColumns();
        // Fills up with text columns from X3 on: six of them for nine columns, seven for ten. The
        // rows have no such fields, so these cells are empty.
        while (int(columns.size()) < c.columns)
            columns.push_back({QStringLiteral("X%1").arg(columns.size()), QStringLiteral("K%1").arg(columns.size()), 60, false, {}});
        std::vector<ZuvRecord> rows;
        // The three rows are repeated forty times, which is enough to run over more than one page;
        // the checks of page numbers and repeated headers depend on that.
        for (int i = 0; i < 120; ++i)
            rows.push_back(bookRows()[size_t(i % 3)]);
        // The footer has three cells for nine or ten columns, so it may be shorter than the table.
        const QByteArray pdf = pdvPdf(s("Knjiga izlaznih računa & avansa"), columns, rows, {QString(), s("Ukupno"), s("3 702.60")});
        const QString path = test::writeTemp(dir, QStringLiteral("k%1.pdf").arg(c.columns), pdf);
        int code = -1;
        QString errors;
        // qpdf ends with a code other than 0 for warnings as well as for errors, so both fail the
        // test.
        test::runTool(s("qpdf"), {s("--check"), path}, &code, &errors);
        EXPECT_EQ(code, 0) << errors.toStdString();
        const QString fonts = test::runTool(s("pdffonts"), {path});
        EXPECT_TRUE(fonts.contains(s("DejaVuSans-Bold"))) << fonts.toStdString();
        const QString info = test::runTool(s("pdfinfo"), {path});
        EXPECT_TRUE(info.contains(s(c.size))) << info.toStdString();
        const QRegularExpressionMatch size = QRegularExpression(s("Page size: +([0-9.]+) x ([0-9.]+)")).match(info);
        ASSERT_TRUE(size.hasMatch());
        // The paper name in pdfinfo's output says nothing of the orientation, so the width is
        // compared with the height separately.
        EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()); // landscape
        EXPECT_TRUE(info.contains(s("Knjiga izlaznih računa & avansa"))) << info.toStdString();
        const QString text = test::runTool(s("pdftotext"), {s("-layout"), path, s("-")});
        EXPECT_TRUE(text.contains(s("Čačak promet")));
        EXPECT_TRUE(text.contains(s("1234.50")));
        EXPECT_TRUE(text.contains(s("Ukupno")));
        // pdftotext ends each page with a form feed, so their count is the number of pages. With a
        // single page the header check below would prove nothing, hence the stop here.
        const int pages = text.count(u'\f');
        ASSERT_GT(pages, 1);
        // pdftotext may close up the blanks around the slash.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b1 ?/ ?%1\\b").arg(pages)))) << text.toStdString();
        // The last page carries its number and the total: with three pages, 1/3 is sought above
        // and 3/3 here.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1 ?/ ?%1\\b").arg(pages))));
        // The header row stands again on every page.
        EXPECT_EQ(text.count(s("Osnovica")), pages);
    }
}

// A footer of empty texts is treated like no footer. The workbook shows this by its row count: a
// written footer would make it 6 instead of 5.
TEST(PdvTableExportTest, AnEmptyFooterAddsNoRow)
{
    QTemporaryDir dir;
    const QByteArray pdf = pdvPdf(s("Knjiga"), bookColumns(), bookRows(), {QString(), QString(), QString()});
    const QString text = test::runTool(s("pdftotext"), {test::writeTemp(dir, s("k.pdf"), pdf), s("-")});
    EXPECT_TRUE(text.contains(s("Šabac")));
    EXPECT_TRUE(text.contains(QRegularExpression(s("\\b1 ?/ ?1\\b"))));

    const QByteArray xlsx = pdvExcel(s("Knjiga"), bookColumns(), bookRows(), {QString(), QString(), QString()});
    const QString path = test::writeTemp(dir, s("k.xlsx"), xlsx);
    const QString rows = test::runTool(test::systemPython(),
                                       {s("-c"), s("import openpyxl,sys\nprint(openpyxl.load_workbook(sys.argv[1]).active.max_row)"), path});
    EXPECT_EQ(rows.trimmed(), s("5")); // title, header and three rows
}

TEST(PdvTableExportTest, TheWorkbookOpensWithItsNumbersAndFrozenRows)
{
    QTemporaryDir dir;
    const QByteArray xlsx = pdvExcel(s("Knjiga & ostalo"), bookColumns(), bookRows(), {s("Ukupno"), QString(), s("1 234.40")});
    const QString path = test::writeTemp(dir, s("knjiga.xlsx"), xlsx);
    // The output has one line for the sheet names and one for the frozen cell, then a line for
    // each sheet row (title, header, three records, footer), then the widths and the formats. The
    // indexes below follow this order, so a new print or row shifts them.
    const char* script = R"(
import openpyxl, sys
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
ws = wb.active
print(ws.freeze_panes)
for row in ws.iter_rows(values_only=True):
    print(repr(row))
print(ws.column_dimensions['A'].width, ws.column_dimensions['B'].width, ws.column_dimensions['C'].width)
print(ws['C3'].number_format, ws['C3'].data_type, ws['C4'].data_type)
)";
    int code = -1;
    QString errors;
    const QString out = test::runTool(test::systemPython(), {s("-c"), QString::fromUtf8(script), path}, &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    const QStringList lines = out.split(u'\n');
    ASSERT_GE(lines.size(), 8) << out.toStdString();
    EXPECT_EQ(lines[0], s("['PDV']"));
    // A3 as the first free cell means that rows 1 and 2, the title and the header, stay in view.
    EXPECT_EQ(lines[1], s("A3"));
    EXPECT_TRUE(lines[2].startsWith(s("('Knjiga & ostalo',"))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], s("('R.br.', 'Partner', 'Osnovica')"));
    // The control character is left out; the amount is a number, the formatter shapes none.
    EXPECT_EQ(lines[4], s("(1, 'Kupac  d.o.o. & <sin>', 1234.5)"));
    // A numeric column without a value is an empty text cell.
    EXPECT_EQ(lines[5], s("(2, 'Čačak promet', '')"));
    EXPECT_EQ(lines[6], s("(3, 'Šabac', -0.1)"));
    // Footer cells are texts also under a numeric column, so the blank in 1 234.40 is kept. A text
    // in a record's numeric cell fails the export instead.
    EXPECT_EQ(lines[7], s("('Ukupno', '', '1 234.40')"));
    EXPECT_EQ(lines[8], s("10.0 50.0 20.0")) << out.toStdString();
    // C3 is the first record's amount and holds a number (n). C4 is the empty amount of the second
    // record; the comparison stops before its type.
    EXPECT_TRUE(lines[9].startsWith(s("#,##0.00 n"))) << lines[9].toStdString();
}

// The workbook's parts as written: one font, Calibri 11; two cell formats, the second the built-in
// number format 4; amounts as numbers in style 1, every other cell an inline string, trimmed.
TEST(PdvTableExportTest, TheWorkbooksStylesAndSheetAsWritten)
{
    std::vector<ZuvRecord> rows = bookRows();
    rows.push_back(record({{s("RBR"), num("4")}, {s("NAZIV"), ZuvValue(s("  Niš  "))}, {s("PDV_OSN"), num("20")}}));
    // The title has outer blanks to show that it is trimmed too, and the empty footer list adds no
    // row.
    const QList<std::pair<QString, QByteArray>> entries = test::zipEntries(pdvExcel(s(" Knjiga "), bookColumns(), rows, {}));
    QStringList names;
    QHash<QString, QString> parts;
    for (const auto& [name, content] : entries) {
        names.append(name);
        parts.insert(name, QString::fromUtf8(content));
    }
    // Compares the order of the parts as well as their names; the lookup by index 5 further down
    // relies on the sheet being last.
    EXPECT_EQ(names, QStringList({s("[Content_Types].xml"), s("_rels/.rels"), s("xl/workbook.xml"), s("xl/_rels/workbook.xml.rels"),
                                  s("xl/styles.xml"), s("xl/worksheets/sheet1.xml")}));
    const QString styles = parts.value(s("xl/styles.xml"));
    EXPECT_TRUE(styles.contains(s("<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"))) << styles.toStdString();
    // Spreadsheet programs reserve the first two fills for none and gray125, so both are written
    // although no cell asks for a fill.
    EXPECT_TRUE(styles.contains(s("<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>")));
    EXPECT_TRUE(styles.contains(s("<borders count=\"1\"><border/></borders>")));
    // The pattern leaves room for further attributes but fixes the count, the order and the number
    // formats, because cells refer to a format by its place in this list.
    const QRegularExpression xfs(s("<cellXfs count=\"2\"><xf numFmtId=\"0\"[^>]*/><xf numFmtId=\"4\"[^>]*applyNumberFormat=\"1\"/></cellXfs>"));
    EXPECT_TRUE(styles.contains(xfs)) << styles.toStdString();
    EXPECT_TRUE(styles.contains(s("<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>")));
    EXPECT_FALSE(styles.contains(s("<numFmts"))) << "format 4 is built in";
    EXPECT_TRUE(parts.value(s("xl/workbook.xml")).contains(s("<sheet name=\"PDV\" sheetId=\"1\" r:id=\"rId1\"/>")));

    const QString sheet = parts.value(s("xl/worksheets/sheet1.xml"));
    // ySplit counts the frozen rows, and topLeftCell has to name the first row below them, so the
    // two change together.
    EXPECT_TRUE(sheet.contains(s("<pane ySplit=\"2\" topLeftCell=\"A3\" activePane=\"bottomLeft\" state=\"frozen\"/>"))) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains(s("<mergeCell"))) << "the title stands in its one cell";
    // Widths are the pixels divided by 7 within 10 to 50, written as decimals.
    EXPECT_TRUE(sheet.contains(s("<cols><col min=\"1\" max=\"1\" width=\"10\" customWidth=\"1\"/><col min=\"2\" max=\"2\" width=\"50\" customWidth=\"1\"/>"
                                 "<col min=\"3\" max=\"3\" width=\"20\" customWidth=\"1\"/></cols>")))
        << sheet.toStdString();
    std::vector<PdvExportColumn> narrow = bookColumns();
    // 100 pixels give 14.2857142..., which lies within the limits and so shows the rounding to
    // eight decimals that the whole-number widths cannot show.
    narrow[2].width = 100;
    const QString narrowSheet = QString::fromUtf8(test::zipEntries(pdvExcel(s("Knjiga"), narrow, bookRows(), {})).value(5).second);
    EXPECT_TRUE(narrowSheet.contains(s("<col min=\"3\" max=\"3\" width=\"14.28571429\" customWidth=\"1\"/>"))) << narrowSheet.toStdString();
    // Amounts are numbers in style 1, with their exact decimal text.
    const QRegularExpression amount(s("<c [^>]*s=\"1\"[^>]*><v>([^<]*)</v></c>"));
    QStringList amounts;
    for (auto it = amount.globalMatch(sheet); it.hasNext();)
        amounts.append(it.next().captured(1));
    // Row by row these are the RBR and the amount. The second record has no amount, so 2 is
    // followed directly by the 3 of the next row; 1234.5 and -0.1 show that the two-decimal
    // formatter is not used here.
    EXPECT_EQ(amounts, QStringList({s("1"), s("1234.5"), s("2"), s("3"), s("-0.1"), s("4"), s("20")})) << sheet.toStdString();
    // The pattern above finds cells with a plain value. An equal count of the style shows that the
    // empty amount cell does not carry it.
    EXPECT_EQ(sheet.count(s("s=\"1\"")), amounts.size()) << "nothing else in the number style";
    // Texts are inline strings in style 0, their outer blanks trimmed, the title and header too.
    const auto plainText = [&](const char* text) {
        // Two searches, because the attributes t and s may stand in either order. The text has to
        // follow its opening tag directly, and the first search also fixes its end, so a blank
        // left on either side fails.
        return sheet.contains(QRegularExpression(s("<c [^>]*t=\"inlineStr\"[^>]*><is><t xml:space=\"preserve\">") + QRegularExpression::escape(s(text))
                                                 + s("</t></is></c>")))
               && sheet.contains(QRegularExpression(s("<c [^>]*s=\"0\"[^>]*><is><t xml:space=\"preserve\">") + QRegularExpression::escape(s(text))));
    };
    EXPECT_TRUE(plainText("Niš")) << sheet.toStdString();
    EXPECT_TRUE(plainText("R.br."));
    EXPECT_TRUE(plainText("Knjiga"));
    EXPECT_FALSE(sheet.contains(s("s=\"2\""))) << "no third style";
}

TEST(PdvTableExportTest, ATextInANumericColumnFailsTheWorkbook)
{
    std::vector<ZuvRecord> rows = bookRows();
    rows.push_back(record({{s("RBR"), ZuvValue(s("x1"))}}));
    // RBR is numeric, so x1 stops the whole export instead of becoming a text cell. If pdvExcel
    // returns, FAIL ends the test; the message must name the cell's text, so that the user can
    // find it.
    try {
        pdvExcel(s("Knjiga"), bookColumns(), rows, {});
        FAIL() << "no failure";
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), s("Očekivan broj, dobijeno x1"));
    }
}

} // namespace

namespace {

TEST(PdvProcessingReportTest, LedgerListingsBecomeTablesAndTheRestText)
{
    // One line for each case: a tilde inside a word, a carriage return before the line feed, an
    // empty line, a header with a rule below it, a row with blanks inside its order and one
    // without Subanalitika, a border, a line that ends the listing, and an address with a tilde
    // after it.
    const QString report = QString::fromUtf8(
        "Obra~un PDV-a za mart\r\n"
        "\n"
        "Nalog      R.br.  Konto   Subanalitika   Datum        Duguje      Potražuje\n"
        "──────────────────────────────────────────\n"
        "  10-  5    3    2700    K-1  Kupac     08.03.2026   1.200,00    0,00   \n"
        "10-7 12 4350 15.03.2026 0,00 240,00\n"
        "+-----+\n"
        "bez crtice 3 2700 16.03.2026 1 2\n"
        "  20-1  1  4700  17.03.2026  5,00  6,00\n"
        "mail: pera@firma.rs ~\n");
    const QList<PdvProcessingSection> sections = pdvProcessingSections(report);
    // In order: the heading, the gap, the table with its two rows, the line without a dash, the
    // late row, the mail line and the final gap. The header, the rule and the border give no
    // section of their own.
    ASSERT_EQ(sections.size(), 7); // the last line feed leaves an empty line: a gap
    EXPECT_EQ(sections[0].text, std::optional<QString>(QString::fromUtf8("Obračun PDV-a za mart")));
    EXPECT_EQ(sections[1].text, std::optional<QString>(QString()));
    ASSERT_FALSE(sections[2].text);
    ASSERT_EQ(sections[2].rows.size(), 2);
    // The blanks inside "10-  5" are removed, while the two blanks inside the Subanalitika text
    // stay.
    EXPECT_EQ(sections[2].rows[0],
              (QStringList{"10-5", "3", "2700", "K-1  Kupac", "08.03.2026", "1.200,00", "0,00"}));
    // The missing Subanalitika becomes an empty cell, so the row still has seven cells and the
    // date stays in its column.
    EXPECT_EQ(sections[2].rows[1], (QStringList{"10-7", "12", "4350", "", "15.03.2026", "0,00", "240,00"}));
    // A line without the order's "-" ends the listing; rows after it stay text until a header.
    EXPECT_EQ(sections[3].text, std::optional<QString>(QStringLiteral("bez crtice 3 2700 16.03.2026 1 2")));
    // This line would be a table row inside a listing. As text it keeps its leading blanks.
    EXPECT_EQ(sections[4].text, std::optional<QString>(QStringLiteral("  20-1  1  4700  17.03.2026  5,00  6,00")));
    // An e-mail address keeps its characters.
    EXPECT_TRUE(sections[5].text->startsWith(QStringLiteral("mail: pera@firma.rs"))) << sections[5].text->toStdString();
    EXPECT_EQ(sections[6].text, std::optional<QString>(QString()));

    // Without a header line everything is text.
    for (const PdvProcessingSection& s : pdvProcessingSections(QStringLiteral("a\n10-5 3 2700 08.03.2026 1 2\n\nb")))
        EXPECT_TRUE(s.text.has_value());
}

TEST(PdvProcessingReportTest, TheReportPdfPassesTheTools)
{
    QTemporaryDir dir;
    // The header ends in a shortened last word, yet the PDF is searched for Potražuje: the line is
    // still recognised, and the table's headings do not come from it.
    QString report = QStringLiteral("Nalog R.br. Konto Datum Duguje Potra\n");
    // arg replaces each %1 in the pattern, so i = 7 gives "10-7 7 2700 08.03.2026 7,00 0,00". The
    // 120 rows carry the table over a page break.
    for (int i = 1; i <= 120; ++i)
        report += QStringLiteral("10-%1 %1 2700 08.03.2026 %1,00 0,00\n").arg(i);
    // Has no dash, so it ends the listing and has to appear as text after the table.
    report += QStringLiteral("Kraj obrade.");
    const QString path = test::writeTemp(dir, QStringLiteral("obrada.pdf"), pdvProcessingPdf(QStringLiteral("Izveštaj o obradi"), report));
    int code = -1;
    QString errors;
    test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Potražuje")));
    EXPECT_TRUE(text.contains(QStringLiteral("10-120")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kraj obrade.")));
    const int pages = int(text.count(u'\f'));
    EXPECT_GT(pages, 1);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1 ?/ ?%1\\b").arg(pages))));
}

} // namespace
