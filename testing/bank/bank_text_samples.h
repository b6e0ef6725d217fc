#pragma once

#include "bank/readers/bank_document.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zuv::test {

// Synthetic statement files for the text readers, never a real bank's: each comes with the document
// its reader must give. Accounts pass the MOD 97 check; amounts are known.

// One item as a test describes it; the generator writes it into each format.
struct BankSampleItem
{
    QString partnerName;
    QString partnerAccount; // 18 digits or "" (TXT), any text (XML)
    QString description;
    QString paymentCode;
    QString reference;
    QString valueDate; // yyyy-MM-dd
    qint64 debitMinor = 0;
    qint64 creditMinor = 0;
};

struct BankSampleStatement
{
    QString account; // 18 digits, control digits valid
    QString number;
    QString date; // yyyy-MM-dd
    QString pib;
    QString companyName;
    qint64 openingMinor = 0;
    QList<BankSampleItem> items;

    qint64 debitMinor() const;
    qint64 creditMinor() const;
    qint64 closingMinor() const { return openingMinor + creditMinor() - debitMinor(); }
};

// 18 digits of bank `bank` (3 digits) and party `party` with the control digits that make the
// number leave 1 modulo 97.
QString bankSampleAccount(int bank, qint64 party);
// "160-0000000005000-12" of 18 digits.
QString bankSampleHyphenated(const QString& digits);
// A statement of `count` items with varied names (Serbian letters), sides and codes.
BankSampleStatement bankSampleStatement(int count, int bank = 325);

// An amount as statements print it: 1.234.567,89.
QString bankSampleLocalAmount(qint64 minor);

// Fixed-column OTP text: one H, the M lines, one T, lines ended by "\r\n".
QString bankSampleTxt(const BankSampleStatement& statement);
// The one M line of an item, 441 characters.
QString bankSampleTxtItemLine(const QString& account, const BankSampleItem& item);
BankMap bankSampleTxtDocument(const BankSampleStatement& statement);

// The three XML dialects; the generic one with its header in `Zaglavlje`.
QString bankSampleGenericXml(const BankSampleStatement& statement);
QString bankSampleAddikoXml(const BankSampleStatement& statement);
QString bankSampleIntesaXml(const BankSampleStatement& statement);
BankMap bankSampleGenericDocument(const BankSampleStatement& statement);
BankMap bankSampleAddikoDocument(const BankSampleStatement& statement);
BankMap bankSampleIntesaDocument(const BankSampleStatement& statement);

// The text in the file encodings statements come in.
enum class BankSampleEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Windows1250 };
QByteArray bankSampleEncode(const QString& text, BankSampleEncoding encoding);

} // namespace zuv::test
