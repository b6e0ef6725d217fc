#include "fiscal/receipts_ui/fisk_qr_decode.h"

#include "fiscal/receipts/fisk_receipt.h"

#include <QTransform>

#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

namespace zuv {

QString fiskDecodeVerificationLink(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    for (int turn = 0; turn < 4; ++turn) {
        const QImage turned = turn == 0 ? grey : grey.transformed(QTransform().rotate(90.0 * turn));
        if (turned.isNull())
            break;
        const ZXing::ImageView view(turned.constBits(), turned.width(), turned.height(), ZXing::ImageFormat::Lum,
                                    int(turned.bytesPerLine()));
        for (const ZXing::Binarizer binarizer : {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
            ZXing::DecodeHints hints;
            hints.setFormats(ZXing::BarcodeFormat::QRCode);
            hints.setTryRotate(false);
            hints.setTryHarder(true);
            hints.setBinarizer(binarizer);
            const ZXing::Result result = ZXing::ReadBarcode(view, hints);
            if (!result.isValid())
                continue;
            const QString text = QString::fromStdString(result.text()).trimmed();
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

} // namespace zuv
