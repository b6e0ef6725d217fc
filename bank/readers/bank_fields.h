#pragma once

#include "bank/readers/bank_document.h"

namespace zuv {

// The fields every reader writes into an item, before any `source_fields`.
struct BankItemFields
{
    QString partnerName;
    QString partnerAccount;
    QString description;
    QString paymentCode;
    QString reference;
    QString valueDate;
    qint64 debitMinor = 0;
    qint64 creditMinor = 0;
};

// The key orders of the formats after sequence, partner name, partner account and description:
// payment code, reference, value date, amounts (most); payment code, reference, amounts, value date
// (the generic XML); reference, payment code, value date, amounts (the second PDF group, UniCredit).
enum class BankItemOrder { CodeReferenceDate, CodeReferenceAmountsDate, ReferenceCodeDate };

// An item map in the format's key order.
BankMap bankItem(qint64 sequence, const BankItemFields& fields, BankItemOrder order = BankItemOrder::CodeReferenceDate);

// The first keys of every statement document: schema_version 1, parser_id, account, number, date.
BankMap bankDocumentHead(const QString& parserId, const QString& account, const QString& number, const QString& date);

// opening_minor, closing_minor, debit_minor and credit_minor, in that order.
void setBankTotals(BankMap& document, qint64 opening, qint64 closing, qint64 debit, qint64 credit);

} // namespace zuv
