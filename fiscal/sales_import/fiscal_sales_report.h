#pragma once

// The recapitulation of fiscal-sales documents and its PDF: turnover by date, warehouse and kind,
// the taxes and payments of the source receipts (refunds lowering them), and the documents; for a
// goods order, the documents posted into it ("Rekapitulacija RI-ZUZ").
//
//   QByteArray pdf = buildFiscalSalesReport(documents, title);

#include "app/session/app_session.h"
#include "fiscal/sales/fiscal_sales_plan.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringList>

class QWidget;

namespace zuv {

struct FiscalSalesRecap
{
    QList<QStringList> summary;  // date, warehouse, kind, documents, receipts, turnover
    QList<QStringList> taxes;    // kind, category, rate, tax
    QList<QStringList> payments; // kind, payment type, amount
};

FiscalSalesRecap fiscalSalesRecap(const QList<FiscalSalesDocument>& documents);

// A4 landscape; with `includeReceipts` every source receipt is listed first.
QByteArray buildFiscalSalesReport(const QList<FiscalSalesDocument>& documents, const QString& title, bool includeReceipts = false);

// The articles sold, or the source receipts one per row, of the receipts an import selected (no
// copies or training receipts), with their totals and the recapitulation by tax group.
QByteArray buildFiscalSalesTablesReport(bool articles, const QString& firmName, const QString& period, const QList<FiscalReceipt>& receipts);

// The report of the fiscal-sales documents posted into one goods order, shown in the PDF viewer;
// "Nalog nema povezane RI-ZUZ specifikacije." when there are none.
QCoro::Task<void> showFiscalSalesOrderReport(QWidget* context, AppSession session, QString vnal, QString nalog);

} // namespace zuv
