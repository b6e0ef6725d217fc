// The readers of what the verification site gave for a receipt (its data in any naming, the
// receipt's XML as text, the journal): any JSON value or bare text, and nothing escapes them.

#include "fiscal/receipts_ui/fisk_receipt_lookups.h"
#include "platform/zuv_fuzz_input.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = zuv::fuzz::bytesOf(data, size);
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    const QJsonValue value = json.isObject()  ? QJsonValue(json.object())
                             : json.isArray() ? QJsonValue(json.array())
                                              : QJsonValue(QString::fromUtf8(bytes));
    const QStringList keys{QStringLiteral("journal"), QStringLiteral("pfr"), QStringLiteral("raw"), QStringLiteral("tin")};
    (void)zuv::fiskMapScalar(value, keys);
    (void)zuv::fiskFindStringKey(value, keys);
    (void)zuv::fiskXmlFirstText(value.toString(), {QStringLiteral("InvoiceNumber"), QStringLiteral("TIN")});
    (void)zuv::fiskRawXmlForView(value);
    (void)zuv::fiskExtractSourceUrl(value);
    (void)zuv::fiskExtractReceiptJournal(value);
    (void)zuv::fiskReceiptTextForView(value, QStringLiteral("-"));
    const zuv::FiskGeneralInfo info = zuv::fiskReceiptGeneralInfo(value);
    (void)zuv::fiscalReceiptKinds(info.typeText, info.transaction, info.kind, value.toString());
    (void)zuv::fiskReceiptTypeForHuman(info.kind);
    return 0;
}
