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

// Where a format puts `value_date`: after `reference` (most) or after the two amounts.
enum class BankValueDatePlace { AfterReference, AfterAmounts };

// An item map in the readers' key order: sequence, partner name and account, description, payment
// code, reference, then value date and amounts in the format's order.
BankMap bankItem(qint64 sequence, const BankItemFields& fields,
                 BankValueDatePlace place = BankValueDatePlace::AfterReference);

// The first keys of every statement document: schema_version 1, parser_id, account, number, date.
BankMap bankDocumentHead(const QString& parserId, const QString& account, const QString& number, const QString& date);

// opening_minor, closing_minor, debit_minor and credit_minor, in that order.
void setBankTotals(BankMap& document, qint64 opening, qint64 closing, qint64 debit, qint64 credit);

} // namespace zuv
