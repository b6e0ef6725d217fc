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
    // A plain decimal text ("-1234.56") written as a number; empty: the cell's text as a string.
    QString number;
};
struct ZuvXlsxLayout
{
    QString sheetName = QStringLiteral("Izvestaj");
    QStringList titleRows; // the first in the title style, the others as text
    QList<double> columnWidths; // characters; 0 or missing: measured as the browse does; below 0: the default
    bool frozenHeader = false;
    bool autoFilter = false;
    bool blankRowAfterTitles = false; // one empty row between the titles and the header
    bool a4LandscapeFitToWidth = false; // printed A4 landscape, one page wide
    // The style of body cell (row, column) and its number; none: plain text.
    std::function<ZuvXlsxCell(qsizetype row, int column)> cell;
};
QByteArray buildZuvXlsx(const QStringList& headers, const ZuvExportRows& rows, const ZuvXlsxLayout& layout,
                        const ZuvExportControl& control = {});

// The text of a cell as it stands in the sheet: the control characters other than tab, line feed
// and carriage return are left out; "&", "<" and ">" become entities (quotes stay).
QString zuvXlsxEscape(const QString& text);
// The column letters of a zero-based column index (0 A, 25 Z, 26 AA, 702 AAA).
QString zuvXlsxColumnName(int index);

} // namespace zuv
