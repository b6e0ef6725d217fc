#pragma once

// Readers of receipt data whose shape is not known in advance: the server's verification answer
// (keys in any naming, values nested or wrapped as display/raw/value), the receipt's XML as text,
// a map carrying the XML under "raw", or bare journal text. Pure: nothing here throws.

#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QStringList>

namespace zuv {

struct FiskGeneralInfo
{
    QString sellerId;
    QString sellerName;
    QString sellerPib;
    QString typeText;
    QString kind;
    QString transaction;
    QString number;
    QString counter;
    QString dateTime;
    QString amount;
    QString sourceUrl;
};

// The first scalar under one of the keys: every key at one level before any deeper level.
QString fiskMapScalar(const QJsonValue& value, const QStringList& keys);
// The first non-empty text under one of the keys, whatever the entry's type.
QString fiskFindStringKey(const QJsonValue& value, const QStringList& keys);
// The text of the first element of one of the names in receipt XML text; "" for no XML.
QString fiskXmlFirstText(const QString& xml, const QStringList& names);
// The receipt XML indented by two blanks for the "XML" tab; "" when there is none.
QString fiskRawXmlForView(const QJsonValue& value);
QString fiskExtractSourceUrl(const QJsonValue& value);
QString fiskExtractReceiptJournal(const QJsonValue& value);
// The journal, else the bare text, else the fallback; trimmed on the right.
QString fiskReceiptTextForView(const QJsonValue& value, const QString& fallback);
FiskGeneralInfo fiskReceiptGeneralInfo(const QJsonValue& value);
// The kind ("PROMET", "AVANS", ...) and the transaction ("PRODAJA", "REFUNDACIJA").
QPair<QString, QString> fiscalReceiptKinds(QString invoiceType, QString transactionType, QString receiptType,
                                           const QString& xml = {});
QString fiskReceiptTypeForHuman(const QString& code);
// The trimmed text of any value; "" for none.
QString fiskStringValue(const QJsonValue& value);
// The stored QR records' keys.
const QStringList& fiskQrRecordKeys();

} // namespace zuv
