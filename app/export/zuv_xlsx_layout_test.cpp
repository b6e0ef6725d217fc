// The report layout of the spreadsheet writer as a spreadsheet program reads it back: number cells
// with their formats, merges, sheet names, styles, and texts kept as they were given.

#include "app/export/zuv_export_test_support.h"
#include "app/export/zuv_xlsx_writer.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::runTool;
using test::writeTemp;
using test::zipEntries;

// Gives the content of the first zip entry with this name. An absent entry gives empty bytes
// instead of a failure, so a test that checks for something missing needs a second check that
// finds something in the same bytes.
QByteArray entryOf(const QByteArray& xlsx, const QString& name)
{
    for (const auto& [entry, content] : zipEntries(xlsx))
        if (entry == name)
            return content;
    return {};
}

// Runs the python lines over the workbook (opened as `ws`) and gives what they printed, line by line.
QStringList readBack(const QByteArray& xlsx, const char* lines)
{
    // The directory and the workbook in it go away with this local, so python has to finish before
    // the function returns; runTool hands back its output and exit code first.
    QTemporaryDir dir;
    const QString path = writeTemp(dir, QStringLiteral("r.xlsx"), xlsx);
    // The caller's lines follow the last newline of this prelude directly, so they start at column
    // zero, as python's top level requires. The workbook path arrives as sys.argv[1].
    const QString script = QStringLiteral("import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\nws = wb.active\n")
                           + QString::fromUtf8(lines);
    int code = -1;
    QString errors;
    const QString out = runTool(test::systemPython(), {QStringLiteral("-c"), script, path}, &code, &errors);
    // ASSERT_EQ cannot be used in a function that returns a value. After a failed script the test
    // goes on with whatever was printed, and python's error text is in the message.
    EXPECT_EQ(code, 0) << errors.toStdString();
    // Skipping empty parts drops the piece after the last newline. A blank line printed by a
    // script is lost too, so an empty value should be printed through repr.
    return out.split(u'\n', Qt::SkipEmptyParts);
}

TEST(ZuvXlsxLayout, StrictDecimalsOnly)
{
    struct Case
    {
        const char* text;
        const char* number;
    };
    // Each text is paired with the result expected, where an empty result means refused. Accepted
    // texts come back trimmed but otherwise unchanged: "007" keeps its zeros and "-1234.50" its
    // last zero.
    const Case cases[] = {
        {"12", "12"},       {"-1234.50", "-1234.50"}, {" 0.5 ", "0.5"}, {"007", "007"}, {"", ""},
        {"-", ""},          {"1.", ""},               {".5", ""},       {"+1", ""},     {"1,5", ""},
        {"1e5", ""},        {"0x10", ""},             {"NaN", ""},      {"nan", ""},    {"Infinity", ""},
        {"-inf", ""},       {"1 000", ""},            {"1.2.3", ""},    {"--1", ""},    {"1.000,00", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zuvXlsxStrictDecimal(QString::fromLatin1(c.text)), QString::fromLatin1(c.number)) << c.text;
}

TEST(ZuvXlsxLayout, DropsTheCharactersXmlCannotCarry)
{
    // U+FFFD shares its first two UTF-8 bytes with U+FFFE and U+FFFF (EF BF) but is allowed in
    // XML, so it has to survive. The letter č checks that other multi-byte characters pass
    // untouched.
    const QString text = QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b") + QChar(0xFFFF) + QChar(0x07)
                         + QStringLiteral("č") + QChar(0xFFFD);
    EXPECT_EQ(zuvXlsxEscape(text), QStringLiteral("abč") + QChar(0xFFFD));
}

TEST(ZuvXlsxLayout, NumbersSetWritesNumberCellsWithTheirFormats)
{
    const QList<QStringList> rows = {
        {QStringLiteral("0101"), QStringLiteral("  Kupac  "), QStringLiteral("1234.5"), QStringLiteral("7"), QStringLiteral("1.234,50")},
        {QString(), QStringLiteral("UKUPNO"), QStringLiteral("-10.00"), QStringLiteral("NaN"), QStringLiteral("0x10")},
    };
    ZuvXlsxLayout layout;
    layout.styleSet = ZuvXlsxStyleSet::Numbers;
    // The quotes make the name depend on attribute escaping: unescaped, they would end the name
    // attribute in the workbook part and the file would not load.
    layout.sheetName = QStringLiteral("Rekapitulacija \"partnera\"");
    layout.titleRows = {QStringLiteral("NASLOV"), QStringLiteral("Firma: Test d.o.o.")};
    layout.titleXfs = {ZuvXlsxXf::Header, ZuvXlsxXf::Header};
    layout.headerXf = ZuvXlsxXf::Plain;
    // Title merges are switched off because the explicit ones below cover the same rows; with
    // both, A1:E1 would be listed twice and A2:E2 would overlap A2:C2.
    layout.mergeTitleRows = false;
    // Merges count rows and columns from zero, first row and column before last: {1, 0, 1, 2} is
    // A2:C2.
    layout.merges = {{0, 0, 0, 4}, {1, 0, 1, 2}};
    layout.keepBlanks = true;
    layout.columnWidths = {-1, -1, -1, -1, -1};
    // The row passed in counts body rows from zero, not sheet rows. With two titles and a header
    // on row 3, body row 0 is sheet row 4.
    layout.cell = [](qsizetype row, int column) {
        ZuvXlsxCell cell;
        const bool total = row == 1;
        if (column == 2) {
            cell.number = row == 0 ? QStringLiteral("1234.5") : QStringLiteral("-10.00");
            cell.xf = zuvXlsxDecimalsXf(2, total);
        } else if (column >= 3) {
            // Three of these four values are refused as numbers, so those cells must show the
            // row's own text. E4 offers "1,5" and still reads "1.234,50".
            cell.number = row == 0 ? (column == 3 ? QStringLiteral("7") : QStringLiteral("1,5"))
                                   : (column == 3 ? QStringLiteral("NaN") : QStringLiteral("0x10"));
            cell.xf = column == 3 ? zuvXlsxDecimalsXf(0) : ZuvXlsxXf::Amount;
        } else {
            cell.xf = total ? ZuvXlsxXf::Bold : ZuvXlsxXf::Plain;
        }
        return cell;
    };
    const QStringList headers = {QStringLiteral("Sifra"), QStringLiteral("Naziv"), QStringLiteral("Iznos"),
                                 QStringLiteral("Broj"), QStringLiteral("Ostalo")};
    const QByteArray xlsx = buildZuvXlsx(headers, ZuvExportListRows(rows), layout);
    const QStringList out = readBack(xlsx, R"(print(ws.title)
print(sorted(str(r) for r in ws.merged_cells.ranges))
print(ws['A1'].value, ws['A1'].font.b, ws['A1'].fill.fgColor.rgb, ws['A3'].font.b)
print(repr(ws['B4'].value))
for ref in ('C4', 'D4', 'E4', 'C5', 'D5', 'E5'):
    c = ws[ref]
    print(ref, repr(c.value), c.data_type, c.number_format, c.font.b)
print(ws['B5'].value, ws['B5'].font.b, ws['B4'].font.b, ws['B4'].font.name, ws['B4'].font.sz)
)");
    // The type letter tells a number (n) from a text (s). Refused cells are texts but keep the
    // number format of their xf, as D5 and E5 show.
    EXPECT_EQ(out.join(u'\n').toStdString(), QStringList({
                       QStringLiteral("Rekapitulacija \"partnera\""),
                       QStringLiteral("['A1:E1', 'A2:C2']"),
                       QStringLiteral("NASLOV True FFD9E2F3 False"),
                       QStringLiteral("'  Kupac  '"),
                       QStringLiteral("C4 1234.5 n #,##0.00 False"),
                       QStringLiteral("D4 7 n #,##0 False"),
                       QStringLiteral("E4 '1.234,50' s #,##0.00;[Red]-#,##0.00 False"),
                       QStringLiteral("C5 -10.0 n #,##0.00 True"),
                       QStringLiteral("D5 'NaN' s #,##0 False"),
                       QStringLiteral("E5 '0x10' s #,##0.00;[Red]-#,##0.00 False"),
                       QStringLiteral("UKUPNO True False Calibri 11.0"),
                   }).join(u'\n').toStdString());
    const QByteArray sheet = entryOf(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_FALSE(sheet.contains("<cols>")) << "no empty cols element";
    // This also proves that the sheet part was found, without which the check for absent columns
    // would pass on empty bytes.
    EXPECT_TRUE(sheet.contains(R"(<t xml:space="preserve">  Kupac  </t>)"));
}

TEST(ZuvXlsxLayout, NumbersSetCarriesFormats164To174)
{
    ZuvXlsxLayout layout;
    layout.styleSet = ZuvXlsxStyleSet::Numbers;
    QStringList headers;
    QStringList row;
    // Twelve columns: the first takes Amount, the others ask for 0 to 10 decimals. Ten is clamped
    // to nine, so the last two columns expect the same format.
    for (int d = -1; d <= 10; ++d) {
        headers << QStringLiteral("d%1").arg(d);
        row << QStringLiteral("1234.56789");
    }
    layout.cell = [](qsizetype, int column) {
        ZuvXlsxCell cell;
        cell.number = QStringLiteral("1234.56789");
        cell.xf = column == 0 ? ZuvXlsxXf::Amount : zuvXlsxDecimalsXf(column - 1);
        return cell;
    };
    const QByteArray xlsx = buildZuvXlsx(headers, ZuvExportListRows(QList<QStringList>{row}), layout);
    const QStringList out = readBack(xlsx, R"(print('|'.join(ws.cell(row=2, column=c).number_format for c in range(1, 13)))
)");
    // Stops the test here, since out.at(0) below needs a line to exist.
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.at(0).toStdString(), std::string("#,##0.00;[Red]-#,##0.00|#,##0|#,##0.0|#,##0.00|#,##0.000|#,##0.0000|#,##0.00000|"
                                        "#,##0.000000|#,##0.0000000|#,##0.00000000|#,##0.000000000|#,##0.000000000"));
    const QByteArray styles = entryOf(xlsx, QStringLiteral("xl/styles.xml"));
    // The range ends at 175 because the set also declares the rate's format after the ten decimal
    // formats.
    for (int id = 164; id <= 175; ++id)
        EXPECT_TRUE(styles.contains(QByteArray("numFmtId=\"") + QByteArray::number(id) + "\" formatCode=")) << id;
}

// A layout that asks for nothing new writes the sheet the report layout always wrote.
TEST(ZuvXlsxLayout, ReportSetKeepsItsSheet)
{
    ZuvXlsxLayout layout;
    layout.titleRows = {QStringLiteral("NASLOV")};
    layout.columnWidths = {10, 12};
    layout.cell = [](qsizetype, int column) {
        ZuvXlsxCell cell;
        if (column == 1) {
            // The number wins over the row's text "5,00": B3 is expected as a value of 5.00 with
            // no inline string.
            cell.number = QStringLiteral("5.00");
            cell.style = ZuvXlsxStyle::Amount;
        }
        return cell;
    };
    const QByteArray xlsx = buildZuvXlsx({QStringLiteral("A"), QStringLiteral("B")},
                                         ZuvExportListRows(QList<QStringList>{{QStringLiteral(" x "), QStringLiteral("5,00")}}), layout);
    // Compares the whole part byte for byte, so a change in element or attribute order fails too.
    // The text " x " comes out as "x" because keepBlanks was not set.
    EXPECT_EQ(QString::fromUtf8(entryOf(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"))),
              QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                             R"(<cols><col min="1" max="1" width="10" customWidth="1"/><col min="2" max="2" width="12" customWidth="1"/></cols><sheetData>)"
                             R"(<row r="1"><c r="A1" t="inlineStr" s="2"><is><t xml:space="preserve">NASLOV</t></is></c></row>)"
                             R"(<row r="2"><c r="A2" t="inlineStr" s="1"><is><t xml:space="preserve">A</t></is></c>)"
                             R"(<c r="B2" t="inlineStr" s="1"><is><t xml:space="preserve">B</t></is></c></row>)"
                             R"(<row r="3"><c r="A3" s="0" t="inlineStr"><is><t xml:space="preserve">x</t></is></c><c r="B3" s="3"><v>5.00</v></c></row>)"
                             R"(</sheetData><mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells></worksheet>)"));
    // Six cell formats identify the report style sheet; the other sets declare 2 or 26.
    EXPECT_TRUE(entryOf(xlsx, QStringLiteral("xl/styles.xml")).contains(R"(<cellXfs count="6">)"));
}

} // namespace
} // namespace zuv
