// The QR reading itself, in a module of its own (libzuv_qr_decode.so) so that the barcode library is
// mapped when a picture is first read, not at every start. fisk_qr_decode.cpp opens it.

#include <QImage>
#include <QString>

#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

// The text of the QR code on a Format_Grayscale8 picture, read as it lies with one of the two
// thresholds; empty when none is found.
extern "C" __attribute__((visibility("default"))) void zuvQrRead(const QImage& grey, bool globalHistogram,
                                                                 QString* text)
{
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryRotate(false);
    hints.setTryHarder(true);
    hints.setBinarizer(globalHistogram ? ZXing::Binarizer::GlobalHistogram : ZXing::Binarizer::LocalAverage);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    *text = result.isValid() ? QString::fromStdString(result.text()) : QString();
}
