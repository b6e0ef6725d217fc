/*
 * Writes the keys that bank statement documents share, in a set order: the head, the totals and
 * the items. The functions keep no state between them, so the order of the calls made by a reader
 * settles where each group of keys stands. The OCR reader, for one, writes its own head, then
 * calls setBankTotals and fills its list with maps from bankItem.
 */
#include "bank/readers/bank_fields.h"

namespace zuv {

BankMap bankItem(qint64 sequence, const BankItemFields& fields, BankItemOrder order)
{
    BankMap item;
    // Room for the item's keys and its source fields.
    item.reserve(10);
    item.set(QStringLiteral("sequence"), sequence);
    item.set(QStringLiteral("partner_name"), fields.partnerName);
    item.set(QStringLiteral("partner_account"), fields.partnerAccount);
    item.set(QStringLiteral("description"), fields.description);
    if (order == BankItemOrder::ReferenceCodeDate) {
        item.set(QStringLiteral("reference"), fields.reference);
        item.set(QStringLiteral("payment_code"), fields.paymentCode);
    } else {
        item.set(QStringLiteral("payment_code"), fields.paymentCode);
        item.set(QStringLiteral("reference"), fields.reference);
    }
    // value_date is written once in every order: CodeReferenceAmountsDate skips it here and sets
    // it after the two amounts.
    if (order != BankItemOrder::CodeReferenceAmountsDate)
        item.set(QStringLiteral("value_date"), fields.valueDate);
    item.set(QStringLiteral("debit_minor"), fields.debitMinor);
    item.set(QStringLiteral("credit_minor"), fields.creditMinor);
    if (order == BankItemOrder::CodeReferenceAmountsDate)
        item.set(QStringLiteral("value_date"), fields.valueDate);
    return item;
}

BankMap bankDocumentHead(const QString& parserId, const QString& account, const QString& number, const QString& date)
{
    BankMap document;
    document.set(QStringLiteral("schema_version"), 1);
    document.set(QStringLiteral("parser_id"), parserId);
    document.set(QStringLiteral("account"), account);
    document.set(QStringLiteral("number"), number);
    document.set(QStringLiteral("date"), date);
    return document;
}

// Takes the amounts as given, without checking that opening, debit and credit lead to closing; the
// OCR reader leaves that to BankStatement::validate.
void setBankTotals(BankMap& document, qint64 opening, qint64 closing, qint64 debit, qint64 credit)
{
    document.set(QStringLiteral("opening_minor"), opening);
    document.set(QStringLiteral("closing_minor"), closing);
    document.set(QStringLiteral("debit_minor"), debit);
    document.set(QStringLiteral("credit_minor"), credit);
}

} // namespace zuv
