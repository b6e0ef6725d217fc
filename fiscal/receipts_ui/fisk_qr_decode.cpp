/*
 * Looks for a receipt's verification link in a picture by handing it, in up to eight attempts, to
 * a reader function taken from a separately loaded module. When that function can't be had,
 * decoding yields an empty link and the missing-module message is filled.
 */
#include "fiscal/receipts_ui/fisk_qr_decode.h"

#include "fiscal/receipts/fisk_receipt.h"
#include "platform/zuv_on_demand.h"

#include <QTransform>

namespace zuv {

namespace {

using QrRead = void (*)(const QImage&, bool, QString*);

QrRead qrRead()
{
    // Looked up on the first call only; a null result is kept as well.
    static const auto read = zuvOwnModule<QrRead>(ZUV_MODULE_FILE, "zuvQrRead");
    return read;
}

} // namespace

QString fiskDecodeVerificationLink(const QImage& picture)
{
    const QrRead read = qrRead();
    if (picture.isNull() || read == nullptr)
        return {};
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    for (int turn = 0; turn < 4; ++turn) {
        const QImage turned = turn == 0 ? grey : grey.transformed(QTransform().rotate(90.0 * turn));
        if (turned.isNull())
            break;
        for (const bool globalHistogram : {false, true}) {
            QString found;
            read(turned, globalHistogram, &found);
            const QString text = found.trimmed();
            // Text that is no verification link doesn't end the search: the next threshold or turn
            // is tried.
            if (isFiskVerificationLink(text))
                return text;
        }
    }
    return {};
}

QString fiskDecodeVerificationLinkFromBytes(const QByteArray& bytes)
{
    QImage picture;
    if (!picture.loadFromData(bytes))
        return {};
    return fiskDecodeVerificationLink(picture);
}

QString fiskQrDecoderMissingMessage()
{
    if (qrRead() != nullptr)
        return {};
    return QStringLiteral("QR kod nije moguće pročitati: nedostaje modul %1.").arg(QLatin1String(ZUV_MODULE_FILE));
}

} // namespace zuv
