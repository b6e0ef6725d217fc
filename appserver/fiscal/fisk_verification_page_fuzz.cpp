// The server's reader of the verification site's receipt page: any page is read in one pass, and
// a receipt is reported only with a number of the receipt's own form.

#include "appserver/fiscal/fisk_verification_page.h"
#include "platform/zuv_fuzz_input.h"

#include <QJsonValue>
#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QRegularExpression receiptNumber(QStringLiteral("^[A-Z0-9]{8}-[A-Z0-9]{8}-[0-9]+$"));
    const QJsonObject reply = zuv::appserver::parseVerificationPage(QString::fromUtf8(zuv::fuzz::bytesOf(data, size)));
    const QString pfr = reply.value(QStringLiteral("pfr")).toString();
    const bool exists = reply.value(QStringLiteral("exists")).toBool();
    if (exists != !pfr.isEmpty() || (exists && !receiptNumber.match(pfr).hasMatch())
        || (!exists && reply.value(QStringLiteral("error")).toString().isEmpty()))
        std::terminate();
    return 0;
}
