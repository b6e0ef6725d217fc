#pragma once

#include "app/export/zuv_export_rows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// A sheet laid out for print: bold title rows above the table, each merged across its columns,
// then one empty row, the header row (frozen below it, with the auto filter from it) and the rows;
// set column widths (0 measures the column as usual, -1 keeps the default); A4 landscape, one page
// wide. An empty layout gives the sheet of the call above.
struct ZuvXlsxLayout
{
    QStringList titleRows;
    QList<int> columnWidths;
    bool a4LandscapeFitToWidth = false;
};
QByteArray buildZuvXlsx(const QStringList& headers, const ZuvExportRows& rows, const ZuvXlsxLayout& layout,
                        const ZuvExportControl& control = {});

// The text of a cell as it stands in the sheet: the control characters other than tab, line feed
// and carriage return are left out; "&", "<" and ">" become entities (quotes stay).
QString zuvXlsxEscape(const QString& text);
// The column letters of a zero-based column index (0 A, 25 Z, 26 AA, 702 AAA).
QString zuvXlsxColumnName(int index);

} // namespace zuv
