#pragma once

// "Sporni računi": the receipts a reviewing read of an export left out, with the reason of each,
// their source view (data and XML) on a click or Enter, and the list as a PDF. It only shows.
//
//   auto* dialog = new FiscalSalesIssuesDialog(session, exported.issues, this);

#include "app/session/app_session.h"
#include "fiscal/sales/fiscal_sales_export.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <utility>

class QLabel;
class QPushButton;

namespace zuv {

class ZuvTable;

// The receipt's invoice and transaction type names, read from its own XML ("Nije navedeno" when
// missing; a text the table does not know is shown as it stands).
std::pair<QString, QString> fiscalIssueReceiptParts(const FiscalExcludedReceipt& issue);
// The two names joined by "-": "PROMET-REFUNDACIJA".
QString fiscalIssueReceiptType(const FiscalExcludedReceipt& issue);
// What the received-receipt viewer shows of an excluded receipt: its journal text, parts and XML.
QJsonObject fiscalIssueSourceData(const FiscalExcludedReceipt& issue);
// The list, A4 landscape.
QByteArray buildFiscalIssuesReport(const QList<FiscalExcludedReceipt>& issues);

class FiscalSalesIssuesDialog : public QDialog
{
    Q_OBJECT

public:
    FiscalSalesIssuesDialog(AppSession session, QList<FiscalExcludedReceipt> issues, QWidget* parent = nullptr);

    ZuvTable* table() const { return m_table; }
    QPushButton* reportButton() const { return m_report; }
    QString errorText() const;
    // "Izveštaj / Štampa"; the bytes of the last report are kept for tests.
    QCoro::Task<void> report();
    const QByteArray& lastReport() const { return m_lastReport; }

private:
    QCoro::Task<void> showSource(int index);

    AppSession m_session;
    QList<FiscalExcludedReceipt> m_issues;
    ZuvTable* m_table = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_report = nullptr;
    QByteArray m_lastReport;
};

} // namespace zuv
