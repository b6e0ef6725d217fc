#pragma once

#include "goods/rob_records.h"

#include <QDate>
#include <QList>
#include <QString>

namespace zuv {

// The caption of period and warehouses above the stock card and the stock list and in their
// PDFs: "Period: 01.01.2024 — 31.12.2024  |  Magacin: " and "svi magacini" when `all`, else
// the warehouses' display texts joined by ", ".
QString robReportContext(const QDate& start, const QDate& end, const QList<RobMagacin>& warehouses, bool all);

// The caption for the parameters as they stand: the warehouses of `offered` with the code
// `chosen` (all of them when it is empty) over the period typed in the two date texts; empty when
// a date does not read.
QString robReportContextOf(const QList<RobMagacin>& offered, const QString& chosen, const QString& fromText, const QString& toText);

// The request's date: yyyy-MM-dd.
QString robIsoDate(const QDate& date);

// The movements in the order the server sent them, each with the running quantity (in − out) and
// value (debit − credit) balances in `stanje` and `saldo`; the server's own balances are replaced.
// The sums are exact, so a year of movements ends on the true balance.
QList<RobKarticaRow> robApplyRunningBalances(QList<RobKarticaRow> rows);

} // namespace zuv
