#pragma once

#include "fiscal/sales/fiscal_sales_plan.h"
#include "legacy/interpreter/zuv_number.h"

#include <QList>
#include <QString>

namespace zuv {

// One merged line of a fiscal-sales document, as the goods document will carry it.
struct FiscalDocumentLine
{
    QString id;
    QString description;
    QString sellerCode;
    QString barcode;
    QString unit;
    QString quantity; // number text
    QString base;     // money text
    QString tax;      // money text
    QString rate;
    QString category;
    QList<FiscalSourceItem> sourceItems;
    bool forceTotal = false;
    QString unitPrice; // base / quantity, number text
    QString priceQuantity = QStringLiteral("1");
    QString beforeDiscount;
    QString discount = QStringLiteral("0.00");
    QString charges = QStringLiteral("0.00");
};

// A receipt with its signed amounts: a refund enters negative.
struct FiscalReceiptRow
{
    FiscalReceipt receipt;
    QString base;
    QString tax;
    QString gross;
};

struct FiscalArticleRow
{
    QString name;
    QString ean;
    QString unit;
    QString rate;
    QString quantity;
    QString gross;
    QString tax;
    QString base;
};

struct FiscalTaxSummaryRow
{
    QString category;
    QString label;
    QString rate;
    QString base;
    QString tax;
    QString gross;
};

struct FiscalAmountTotals
{
    QString base;
    QString tax;
    QString gross;
};

// Spreads a tax over line amounts in whole cents (largest remainder), so that the shares always
// sum to the tax printed on the receipt. "Porez nije usaglašen sa prometom stavki." when the tax is
// negative, an amount is negative or the tax exceeds the amounts.
QList<ZuvNumber> fiscalAllocateTax(const QList<ZuvNumber>& amounts, const ZuvNumber& tax);

// The document's lines for posting; throws FiscalSalesFormatError.
QList<FiscalDocumentLine> fiscalSalesLines(const FiscalSalesDocument& document);

QList<FiscalReceiptRow> fiscalSalesReceiptRows(const QList<FiscalReceipt>& receipts);
QList<FiscalArticleRow> fiscalSalesArticles(const QList<FiscalReceipt>& receipts);
QList<FiscalTaxSummaryRow> fiscalSalesTaxSummary(const QList<FiscalReceipt>& receipts);
FiscalAmountTotals fiscalSalesAmountTotals(const QList<FiscalReceiptRow>& rows);
FiscalAmountTotals fiscalSalesAmountTotals(const QList<FiscalArticleRow>& rows);

} // namespace zuv
