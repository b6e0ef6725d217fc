#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

namespace zuv {

struct DesktopBackgroundSettings;

inline constexpr qint64 kDesktopImageByteLimit = 20971520; // 20 MiB

// A picture picked in the background picker and not saved yet: normalised PNG bytes and a number
// that stands for this picture while it lives (the customer picture cache is keyed by it).
struct DesktopPickedImage
{
    quint64 id = 0;
    QByteArray png;

    static DesktopPickedImage fromPng(QByteArray png);
};

// Any picture the platform decodes, found by its content: upright by its EXIF orientation, the
// first frame of an animation, scaled down to 3840 on the longer side, as PNG with its alpha.
// Throws AppError: "Slika može imati najviše 20 MB.", "Nepodržana ili prevelika slika (najviše 32
// megapiksela).", "Slika nije mogla da se pročita." or "Neispravna ili nepodržana slika.".
QByteArray normalizeDesktopImage(const QByteArray& bytes);

// The PNG with every pixel whose red, green and blue each lie within `tolerance` (0..100) of the
// key colour's made transparent; the key's alpha is not used. Throws AppError("Slika nije mogla da
// se pročita.") for bytes that are not a PNG.
QByteArray transparentCustomerImage(const QByteArray& png, qint64 keyColor, int tolerance);

// The customer picture with its key colour taken out, worked on the thread pool and kept in a
// process-wide cache of the last four pictures (by picked picture or path, colour and tolerance).
// A failure stays cached like a result.
QFuture<QByteArray> customerImageBytes(const DesktopBackgroundSettings& settings,
                                       const std::optional<DesktopPickedImage>& picked);
// For tests: the cache keys, oldest first.
QStringList customerImageCacheKeys();
void clearCustomerImageCache();

} // namespace zuv
