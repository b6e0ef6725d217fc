/*
 * Turns what the clipboard holds into one image result: PNG bytes, a BMP file, or an error with a
 * code and a message for the user. Ready PNG data passes through unchanged, while bitmap data
 * without a file header gets one built from its own header fields. Any other image Qt can decode
 * is encoded as PNG. Clipboard access is kept apart from the conversion, which needs only a
 * QMimeData.
 */
#include "platform/zuv_clipboard_image.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QtEndian>

namespace zuv {
namespace {

const QString kCodeImage = QStringLiteral("CLIPBOARD_IMAGE");

ZuvClipboardImage failure(const QString& message)
{
    return {ZuvClipboardImage::Kind::Error, {}, kCodeImage, message};
}

// No bounds check: the caller must have made sure that offset + 4 bytes exist.
quint32 le32(const QByteArray& b, int offset)
{
    return qFromLittleEndian<quint32>(b.constData() + offset);
}

quint16 le16(const QByteArray& b, int offset)
{
    return qFromLittleEndian<quint16>(b.constData() + offset);
}

// The formats in the order the clipboard is asked for them.
enum class Format { Png, DibV5, Dib, BmpFile };

std::optional<std::pair<Format, QByteArray>> pick(const QMimeData* mime)
{
    static const std::pair<Format, QString> kFormats[] = {
        {Format::Png, QStringLiteral("image/png")},
        {Format::DibV5, QStringLiteral("application/x-qt-windows-mime;value=\"DIBV5\"")},
        {Format::Dib, QStringLiteral("application/x-qt-windows-mime;value=\"DIB\"")},
        {Format::BmpFile, QStringLiteral("image/bmp")},
    };
    // The first format present wins, even if its data turns out empty; later ones are not tried.
    for (const auto& [format, type] : kFormats) {
        if (mime->hasFormat(type))
            return std::make_pair(format, mime->data(type));
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> zuvBitmapFileFromDib(const QByteArray& dib)
{
    // The fields read below end at byte 36, so this check covers them all.
    if (dib.size() < 40)
        return std::nullopt;
    const quint64 headerSize = le32(dib, 0);
    const quint16 bitsPerPixel = le16(dib, 14);
    const quint32 compression = le32(dib, 16);
    const quint64 coloursUsed = le32(dib, 32);

    // Zero means a full palette up to 8 bits per pixel: 8 bits give 256 colours, 1024 bytes, and
    // pixels at 40 + 1024 = 1064. At 24 bits there is no palette and they start at 40.
    quint64 colours = coloursUsed;
    if (colours == 0)
        colours = bitsPerPixel <= 8 ? (quint64(1) << bitsPerPixel) : 0;
    quint64 maskBytes = 0;
    if (headerSize == 40 && compression == 3)
        maskBytes = 12;
    else if (headerSize == 40 && compression == 6)
        maskBytes = 16;
    // 64-bit arithmetic: a hostile header cannot wrap the offset around to a small value.
    const quint64 pixelOffset = headerSize + maskBytes + 4 * colours;
    // `>=` demands at least one byte of pixels. It also keeps pixelOffset below the data size, so
    // the narrowing to 32 bits below loses nothing.
    if (headerSize < 40 || pixelOffset >= quint64(dib.size()))
        return std::nullopt;

    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(dib.size() + 14), file.data() + 2);
    // Counted from the start of the file, hence the 14 added: 1064 becomes 1078.
    qToLittleEndian<quint32>(quint32(pixelOffset + 14), file.data() + 10);
    file.append(dib);
    return file;
}

ZuvClipboardImage zuvClipboardImageFromMime(const QMimeData* mime)
{
    if (!mime)
        return {};
    auto picked = pick(mime);
    if (!picked) {
        if (!mime->hasImage())
            return {};
        // Another image kind (JPEG, an application's own bitmap): hand it on as PNG.
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG"))
            return failure(QStringLiteral("Slika nije dostupna."));
        picked = std::make_pair(Format::Png, png);
    }
    auto& [format, data] = *picked;
    // Applies to the data as received, before a file header is added.
    if (data.isEmpty() || data.size() > kMaxClipboardImageBytes)
        return failure(QStringLiteral("Slika nije dostupna ili je veća od 8 MB."));
    if (format == Format::Png)
        return {ZuvClipboardImage::Kind::Image, data, {}, {}};
    // A BMP file from another program: its bitmap follows the 14-byte file header.
    const QByteArray dib = format == Format::BmpFile ? data.mid(14) : data;
    // The header of a BMP file was cut off and is rebuilt here. Data under 14 bytes leaves an
    // empty array, which is refused.
    const auto file = zuvBitmapFileFromDib(dib);
    if (!file)
        return failure(QStringLiteral("Neispravna bitmap slika."));
    return {ZuvClipboardImage::Kind::Image, *file, {}, {}};
}

ZuvClipboardImage zuvReadClipboardImage()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return {ZuvClipboardImage::Kind::Error, {}, QStringLiteral("CLIPBOARD_BUSY"),
                QStringLiteral("Clipboard je trenutno zauzet.")};
    return zuvClipboardImageFromMime(clipboard->mimeData());
}

} // namespace zuv
