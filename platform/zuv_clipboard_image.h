#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QMimeData;

namespace zuv {

inline constexpr qsizetype kMaxClipboardImageBytes = 8 * 1024 * 1024;

// What the clipboard gave: the bytes of an image file (PNG, or BMP with its file header), nothing
// when it holds no image, or a failure with the code and message the callers show.
struct ZuvClipboardImage
{
    enum class Kind { Image, NoImage, Error };

    Kind kind = Kind::NoImage;
    QByteArray bytes;
    QString code;
    QString message;
};

// Puts the 14-byte bitmap file header in front of a device-independent bitmap (header, colour
// table, pixels). Answers nothing when the bitmap is too short or its header does not add up.
std::optional<QByteArray> zuvBitmapFileFromDib(const QByteArray& dib);

// Reads the image from clipboard data: PNG first, then a version 5 bitmap, then a plain bitmap,
// then any other image Qt can decode (sent on as PNG).
ZuvClipboardImage zuvClipboardImageFromMime(const QMimeData* mime);

// The system clipboard's image.
ZuvClipboardImage zuvReadClipboardImage();

} // namespace zuv
