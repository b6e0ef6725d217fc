#pragma once

// "RI-ZUZ — <number> · <warehouse>": one fiscal-sales goods document with the receipts it was
// made of, each receipt's items, taxes, payments and source XML, a readable view of one receipt
// and its check on the state verification site.
//
//   co_await showFiscalSalesDetail(this, session, document);

#include "app/session/app_session.h"
#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales_import/fiscal_sales_dialog_support.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zuv {

class ZuvTable;

// What the readable view of one receipt shows, keys in their order: the seller, kinds, counter,
// time, amount, the verification link and a QR value that is no link, the journal (from the source
// XML, else composed from the record) and the XML.
ZuvJsonMap fiscalSalesReceiptViewSource(const FiscalReceipt& receipt);

// The readable view of one receipt, "Fiskalni račun <PFR>": the received receipts' viewer over
// fiscalSalesReceiptViewSource. Completes when the view closes.
QCoro::Task<void> showFiscalSalesReceipt(QWidget* context, FiscalReceipt receipt);

// Whether the link is a signed link of the verification site: https, its host, a path under /v/.
bool fiscalSalesSignedLink(const QString& link);

// Where the check sends the browser: a window whose ZuvServices hold one (a test's) is told the
// address instead; without it the system's browser opens it.
struct FiscalSalesBrowser
{
    std::function<void(const QUrl&)> open;
};

class FiscalSalesDetailDialog : public FiscalSalesWorkDialog
{
    Q_OBJECT

public:
    enum Tab { Items = 0, Taxes = 1, Payments = 2, Xml = 3 };

    FiscalSalesDetailDialog(AppSession session, FiscalSalesDocument document, QWidget* parent = nullptr);

    QString summaryText() const;
    QString messageText() const;
    ZuvTable* receipts() const { return m_receipts; }
    ZuvTable* tabTable() const { return m_tabTable; }
    QPlainTextEdit* xmlView() const { return m_xml; }
    QPushButton* viewButton() const { return m_view; }
    QPushButton* verifyButton() const { return m_verify; }
    int selectedReceipt() const { return m_selected; }
    void selectTab(Tab tab);
    void verify();
    QCoro::Task<void> showReport();

    // Closing remembers a size the user gave the dialog for the next time.
    void done(int result) override;

protected:
    void started() override {}
    void redraw() override;

private:
    void viewReceipt(int index);
    void rebuildTab();

    AppSession m_session;
    FiscalSalesDocument m_document;
    int m_selected = 0;
    Tab m_tab = Items;
    QSize m_shownSize;
    QString m_message;
    QLabel* m_summary = nullptr;
    QLabel* m_messageLine = nullptr;
    ZuvTable* m_receipts = nullptr;
    QList<QPushButton*> m_tabButtons;
    ZuvTable* m_tabTable = nullptr;
    QPlainTextEdit* m_xml = nullptr;
    QPushButton* m_view = nullptr;
    QPushButton* m_verify = nullptr;
};

QCoro::Task<void> showFiscalSalesDetail(QWidget* context, AppSession session, FiscalSalesDocument document);

} // namespace zuv
