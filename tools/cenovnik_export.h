#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zuv {

// What a price list's outputs carry, from its definition (s_cen as the server sends it): code and
// name always, the description unless the kind is "1", the date for kind "2", then each price
// whose name is not blank, in the order 1 to 9, 0.
QStringList cenovnikOutputFields(const QVariantMap& definition);
// The titles of those fields; a price's title is its name as defined, blanks kept.
QStringList cenovnikOutputHeaders(const QVariantMap& definition);
// "Cenovnik (code) - name".
QString cenovnikOutputTitle(const QVariantMap& definition);
// The rows as printed: prices as display money ("1 234.50"), the rest as text.
QList<QStringList> cenovnikOutputRows(const QStringList& fields, const QList<QVariantMap>& rows);

// The CSV: every cell quoted (quotes doubled), ";" between cells, CR LF after every line, UTF-8
// after a byte-order mark. Prices as the server sent them. A text that a spreadsheet would read as
// a formula (beginning with =, +, - or @) gets a leading apostrophe; prices that are plain
// decimals stay as they are.
QByteArray buildCenovnikCsv(const QStringList& headers, const QStringList& fields, const QList<QVariantMap>& rows);
// The workbook of the one spreadsheet writer: texts as strings, prices as numbers with two
// decimals and a thousands separator (a missing price 0.00). Throws AppError naming the article
// when a price is not a decimal.
QByteArray buildCenovnikXlsx(const QStringList& headers, const QStringList& fields, const QList<QVariantMap>& rows);

// The print: A4 landscape, margins 24, DejaVu Sans; code and name in every group of columns, the
// others six at a time, each group a section of pages headed by the title; prices right-aligned;
// "Strana N" at the foot, counted over the whole document. Takes the printed rows.
QByteArray buildCenovnikPdf(const QString& title, const QStringList& fields, const QStringList& headers,
                            const QList<QStringList>& printedRows);
// The groups of output columns of the print, each the indexes it shows.
QList<QList<int>> cenovnikPdfGroups(int columns);

// The chosen file name with the extension ("xlsx" or "csv") added unless it already ends with it,
// in any letter case.
QString cenovnikExportPath(const QString& chosen, const QString& extension);
// Writes through a temporary file moved over the target, so a failed write leaves the old file;
// empty on success, else the reason.
QString writeCenovnikExport(const QString& path, const QByteArray& bytes);

} // namespace zuv
