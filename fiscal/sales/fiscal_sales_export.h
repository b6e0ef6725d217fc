#pragma once

#include "platform/app_error.h"
#include "platform/zuv_ordered_json.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zuv {

// A fiscal sales export, or one receipt of it, that cannot be taken: the message is the Serbian
// text the import dialog and the e-mail intake show unchanged.
class FiscalSalesFormatError : public AppError
{
public:
    using AppError::AppError;
};

struct FiscalTax
{
    QString label;
    QString rate;     // normalised decimal text (20.00 -> 20)
    QString tax;      // two decimals
    QString category;
};

struct FiscalLine
{
    int index = 0;    // 1-based position among the receipt's items
    QString gtin;
    QString name;
    QString quantity;  // normalised decimal text
    QString unitPrice; // normalised decimal text
    QString gross;     // two decimals
    QString label;
    QString rate;
    QString category;
};

struct FiscalPayment
{
    QString type;   // as it stands: Cash, Gotovina, 1 ...
    QString amount; // two decimals
};

// One checked receipt of the export. Field texts are taken as they stand, not trimmed.
struct FiscalReceipt
{
    QString pfr;
    QString cashPrefix;
    QString signedBy;
    QString tin;
    QString location;
    QString time;     // 05.03.2024. 7:05:09 as the export writes it
    QString dateTime; // 2024-03-05T07:05:09.000, the same wall-clock moment, no zone
    QString date;     // 2024-03-05
    QString invoiceType;
    QString transactionType;
    QString buyerId;
    QString cashier;
    QString posNumber;
    QString counter;
    QString gross; // two decimals
    QList<FiscalPayment> payments;
    QList<FiscalTax> taxes;
    QList<FiscalLine> lines;
    QString sourceXml;
    QString verificationUrl;
    std::optional<QString> verificationQrCode;

    // The wire form, keys in the order the server and the other dialogs expect.
    ZuvJsonMap toJson() const;
    // Back from the wire form; a missing key reads as empty.
    static FiscalReceipt fromJson(const ZuvJsonMap& map);
};

// A receipt left out by a reviewing read, with the reason of its failed check.
struct FiscalExcludedReceipt
{
    QString pfr;
    QString time;
    QString gross; // as it stands, not normalised
    QString location;
    QString tin;
    QString reason;
    QString sourceXml;
};

struct FiscalSalesRead;

// The tax portal's export of the receipts the firm's own cash registers issued (root
// ArrayOfInvoice), read and checked. Pure functions of the text: no network, storage or screen.
class FiscalSalesExport
{
public:
    QList<FiscalReceipt> invoices;
    QList<FiscalExcludedReceipt> issues;
    QString xmlHash; // SHA-256 of the UTF-8 text, lower-case hex

    // Strict: the first receipt that fails fails the read. Reviewing (collectIssues): it is left
    // out with its reason. Throws FiscalSalesFormatError.
    static FiscalSalesExport read(const QString& xml, bool collectIssues = false);
    static FiscalSalesExport readReviewed(const QString& xml) { return read(xml, true); }
    // readReviewed on a worker, over its own copy of the text.
    static QFuture<FiscalSalesRead> readAsync(const QString& xml);
    // Whether the text is such an export at all; never fails.
    static bool recognizes(const QString& text);
    static QFuture<bool> recognizesAsync(const QString& text);

    // The cash registers of the accepted receipts, in order of first appearance.
    QStringList cashPrefixes() const;
};

// What a worker's read delivers: the export, or the reader's message.
struct FiscalSalesRead
{
    std::optional<FiscalSalesExport> result;
    QString error;
};

// The reader's limits: bytes of the UTF-8 text (not 30 MiB) and receipts of one export.
inline constexpr qsizetype kFiscalSalesMaxBytes = 30'000'000;
inline constexpr int kFiscalSalesMaxReceipts = 100'000;

} // namespace zuv
