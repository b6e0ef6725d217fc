#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zuv {

// A column-described report as a one-sheet workbook "Izvestaj": the title in row 1, the firm line
// (it may hold a second line) in row 2, the column titles in row 3, one row per report row, the
// totals row, then the summary lines (title in A, value in B).
//
// A column is an object with "key" (the value's key in a row and in the totals), "title",
// "numeric" (values that are strictly decimals become number cells: "decimals" 0 to 9 picks the
// format "#,##0" with that many decimals, without it "#,##0.00;[Red]-#,##0.00"), and "date"
// (values shown as dd.mm.yyyy; also every key beginning "datum", "datval" or "valuta"). A summary
// entry has "title", "value" and "decimals" (2 without it). Everything else is text, kept with its
// blanks; titles are text even when they look like numbers.
QByteArray finPartnerExcel(const QString& title, const QString& firmLine, const QJsonArray& columns, const QJsonArray& rows,
                           const QJsonObject& totals, const QJsonArray& summary = {});

} // namespace zuv
