#pragma once

// The VAT module's table exports: any table (a title, columns, rows and one footer line) as a PDF
// (`pdvPdf`: A4 landscape, A3 above nine columns, the header row on every page, "n / N" below)
// or as a one-sheet workbook (`pdvExcel`: sheet "PDV", the title and the header row frozen,
// amounts as number cells). Both build the whole file in memory.
//
//   QByteArray pdf = pdvPdf(u"Knjiga izlaznih računa"_s, columns, rows, totals);

#include "legacy/interpreter/zuv_value.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zuv {

struct PdvExportColumn
{
    QString key;   // the row's member shown
    QString title;
    int width = 115; // screen pixels
    bool numeric = false;
    // The cell's text; no text falls back to the value's plain form.
    std::function<std::optional<QString>(const ZuvValue&)> format;
};

// A cell as both exports write it: empty for a missing value, else the column's formatter's text,
// else the value's plain text (a decimal with a point and no trailing zeros).
QString pdvExportCellText(const PdvExportColumn& column, const ZuvValue* value);

// The page of a table: A3 landscape above nine columns, else A4 landscape, in points.
QSizeF pdvPdfPageSize(qsizetype columns);
// A column's width in the sheet: its pixels divided by 7, kept within 10 to 50.
double pdvExcelColumnWidth(int pixels);

QByteArray pdvPdf(const QString& title, const std::vector<PdvExportColumn>& columns, const std::vector<ZuvRecord>& rows,
                  const QStringList& footer);
// "Očekivan broj, dobijeno " + the value (ZuvError) for a numeric column holding anything but a number.
QByteArray pdvExcel(const QString& title, const std::vector<PdvExportColumn>& columns, const std::vector<ZuvRecord>& rows,
                    const QStringList& footer);

// One piece of a processing report: a line of text, or a ledger listing as a table whose rows are
// order, item number, account, sub-analytics, date, debit and credit.
struct PdvProcessingSection
{
    std::optional<QString> text;
    QList<QStringList> rows;
};
// The report's lines with its ledger listings recognised: a header line ("Nalog", "R.br" and
// "Duguje" or "Potra") starts one, separator lines are dropped, any line that is not a listing row
// ends it. Text lines show the legacy 7-bit letters as the letters they stand for.
QList<PdvProcessingSection> pdvProcessingSections(const QString& report);
// The processing report as a PDF: A4 portrait, the listings as tables, "n / N" below.
QByteArray pdvProcessingPdf(const QString& title, const QString& report);

} // namespace zuv
