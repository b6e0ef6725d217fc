#pragma once

#include "app/export/zuv_export_rows.h"

#include <QByteArray>
#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

namespace zuv {

// The one spreadsheet writer of the program: a one-sheet package whose parts are fixed byte by
// byte, because other code reopens it and edits its sheet and styles by their literal texts:
// six entries in a fixed order ([Content_Types].xml, _rels/.rels, xl/workbook.xml,
// xl/_rels/workbook.xml.rels, xl/styles.xml, xl/worksheets/sheet1.xml), every cell an inline
// string, two cell styles (0 data, 1 bold header on light blue), the first row frozen and an auto
// filter over all rows. The sheet is generated row by row while it is compressed, so memory does
// not grow with the number of rows.
//
// Throws AppError "Neispravan pregled za izvoz" without headers; ZuvExportCancelled when the
// control says so.
QByteArray buildZuvXlsx(const QStringList& headers, const ZuvExportRows& rows, const ZuvExportControl& control = {});

// A report's own layout of the same package (the browse above keeps its bytes without one): a
// sheet name, title rows above the header merged across every column, the column widths, no
// frozen header or filter unless asked, and the style and kind of every body cell. Its styles are
// those of kind ZuvXlsxStyle; format 164 is "#,##0.00".
enum class ZuvXlsxStyle : char { Text = '0', Header = '1', Title = '2', Amount = '3', BoldText = '4', BoldAmount = '5' };
struct ZuvXlsxCell
{
    ZuvXlsxStyle style = ZuvXlsxStyle::Text;
    // A plain decimal text ("-1234.56") written as a number; empty, or anything that is not
    // strictly such a decimal (see zuvXlsxStrictDecimal): the cell's text as a string.
    QString number;
    // The cell's format in the number style set (ZuvXlsxXf); below 0: `style` above.
    int xf = -1;
};

// The style sets of a report layout. Report: the six styles of ZuvXlsxStyle, Calibri 10.
// Numbers: Calibri 11 with the cell formats of ZuvXlsxXf: format 164 "#,##0.00;[Red]-#,##0.00",
// formats 165 to 174 "#,##0" with 0 to 9 decimals, each plain and bold; format 175 the rate
// "0.00 %" (the number followed by the text " %"). Plain: Calibri 11 and two cell formats, 0 text
// and 1 the built-in number format 4 ("#,##0.00"); titles and the header are plain text.
enum class ZuvXlsxStyleSet { Report, Numbers, Plain, TextBold };
// The TextBold style set: texts only, plain or bold, both 11 points.
namespace ZuvXlsxTextBoldXf {
constexpr int Text = 0;
constexpr int Bold = 1;
} // namespace ZuvXlsxTextBoldXf
namespace ZuvXlsxPlainXf {
constexpr int Text = 0;
constexpr int Amount = 1; // built-in format 4
} // namespace ZuvXlsxPlainXf
namespace ZuvXlsxXf {
constexpr int Plain = 0;
constexpr int Header = 1; // bold on light blue
constexpr int Amount = 2; // format 164
constexpr int Decimals0 = 3; // 3 to 12: formats 165 to 174, Decimals0 + d for d decimals
constexpr int Bold = 13;
constexpr int BoldAmount = 14;
constexpr int BoldDecimals0 = 15; // 15 to 24
constexpr int Rate = 25; // format 175
} // namespace ZuvXlsxXf
// The Numbers format of a number with that many decimals (kept within 0 to 9), bold or not.
int zuvXlsxDecimalsXf(int decimals, bool bold = false);

// One merged range of a report layout, zero-based and inclusive.
struct ZuvXlsxMerge
{
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
};
// Columns first to last (one-based, inclusive) of one width in characters.
struct ZuvXlsxColumnSpan
{
    int first = 1;
    int last = 1;
    double width = 0;
};
struct ZuvXlsxLayout
{
    QString sheetName = QStringLiteral("Izvestaj");
    QStringList titleRows; // the first in the title style, the others as text
    QList<double> columnWidths; // characters; 0 or missing: measured as the browse does; below 0: the default
    // Given: the sheet's widths are these spans, as written, in place of columnWidths.
    QList<ZuvXlsxColumnSpan> columnSpans;
    bool frozenHeader = false;
    bool autoFilter = false;
    bool blankRowAfterTitles = false; // one empty row between the titles and the header
    bool a4LandscapeFitToWidth = false; // printed A4 landscape, one page wide
    // The style of body cell (row, column) and its number; none: plain text.
    std::function<ZuvXlsxCell(qsizetype row, int column)> cell;

    // The styles the cells refer to; with Numbers, `xf` of every cell and the formats below count.
    ZuvXlsxStyleSet styleSet = ZuvXlsxStyleSet::Report;
    // Per title row its Numbers format; missing: the first row as a title, the others plain.
    QList<int> titleXfs;
    // The header row's Numbers format; below 0: the header style.
    int headerXf = -1;
    // Titles merged across every column, as the report layout always did.
    bool mergeTitleRows = true;
    // Further merged ranges, in sheet rows and columns (row 0 is the first title row).
    QList<ZuvXlsxMerge> merges;
    // Texts keep their leading and trailing blanks; otherwise they are trimmed as the browse does.
    bool keepBlanks = false;
};
QByteArray buildZuvXlsx(const QStringList& headers, const ZuvExportRows& rows, const ZuvXlsxLayout& layout,
                        const ZuvExportControl& control = {});

// The text of a cell as it stands in the sheet: the characters XML 1.0 cannot carry (the control
// characters other than tab, line feed and carriage return, U+FFFE and U+FFFF) are left out;
// "&", "<" and ">" become entities (quotes stay).
QString zuvXlsxEscape(const QString& text);
// The text, trimmed, when it is strictly a decimal: an optional "-", digits, and optionally a
// point followed by digits ("12", "-0.5"); otherwise empty (no "+", exponent, hex, comma, NaN,
// Infinity or blank inside).
QString zuvXlsxStrictDecimal(const QString& text);
// The column letters of a zero-based column index (0 A, 25 Z, 26 AA, 702 AAA).
QString zuvXlsxColumnName(int index);

} // namespace zuv
