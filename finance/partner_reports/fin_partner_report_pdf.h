#pragma once

// The table PDF of the column-described partner reports (every code but the set-off proposal):
// the firm, the title and the period over a table of the columns, its rows and a last row of the
// totals, its header repeated on every page. The ageing reports ("fin.pro_…") print in DejaVu
// Sans, 7 pt up to 13 columns and 6 pt from 14, their date ranges headed on two lines; the others
// in Noto Sans, 8 pt.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuv {

struct FinPartnerPdfColumn
{
    QString title;
    QString key;
    bool numeric = false;
};

struct FinPartnerPdfInput
{
    QString firm;
    QString title;
    QString period; // "dd.mm.yyyy — dd.mm.yyyy"
    bool ageing = false;
    QList<FinPartnerPdfColumn> columns;
    QList<QStringList> rows; // the cells' texts, one per column
    QStringList totals;      // the last row; empty cells where there is no total
};

QByteArray finPartnerReportPdf(const FinPartnerPdfInput& in);

// A heading's date range ("01.01.2026 - 31.01.2026", with a hyphen, an en dash or an em dash) on
// two lines, the first date above the second; any other heading as it is.
QString finPartnerTwoLineDates(const QString& title);

} // namespace zuv
