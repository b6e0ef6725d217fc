#pragma once

// The text workbook of the partner reports' Excel files: one sheet "Izveštaj" with a title in row 1,
// a subtitle in row 2, the headers in row 4 and the data rows from row 5, every cell an inline
// string (amounts arrive as the finished texts the page shows and stay texts). The package is fixed
// part by part: six entries in the order [Content_Types].xml, _rels/.rels, xl/workbook.xml,
// xl/_rels/workbook.xml.rels, xl/worksheets/sheet1.xml, xl/styles.xml; styles 0 plain, 1 bold, 2
// plain, Arial 10.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuv {

// The workbook's bytes. The header count decides the column widths (the second column 30, the
// others 18); a row may hold more or fewer texts than there are headers, each written as it is.
QByteArray finSimpleXlsx(const QStringList& headers, const QList<QStringList>& rows, const QString& subtitle, const QString& title);

// One cell of the sheet at a 0-based column and a 1-based row: a reference, "inlineStr", the style
// only when it is not 0, and the text escaped (characters XML 1.0 cannot carry left out).
QByteArray finSimpleXlsxCell(int column, int row, const QString& text, int style = 0);

// The text with "&" made "&amp;" first, then "<", ">", the double quote and the apostrophe made
// "&lt;", "&gt;", "&quot;" and "&apos;"; nothing else changes.
QString finXlsxEscape(const QString& text);

} // namespace zuv
