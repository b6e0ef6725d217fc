/*
 * Turns picture bytes into PNG data for the desktop: normalizeDesktopImage checks, uprights and
 * shrinks a chosen picture, and transparentCustomerImage clears one colour. Both finish in
 * encodePng and report failures as AppError. customerImageBytes runs the colour clearing through
 * runAsync and keeps the futures in a short list. That list has no lock, so its callers must share
 * one thread; the jobs work on copies and never touch it.
 */
#include "ui/desktop/zuv_desktop_images.h"

#include "platform/zuv_async.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_desktop_background.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace zuv {

namespace {

const QString kUnreadable = QStringLiteral("Slika nije mogla da se pročita.");

// A failure of the picture itself, which keeps its own text.
class ImageFormatError : public AppError
{
public:
    using AppError::AppError;
};

QByteArray encodePng(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw AppError(QStringLiteral("Neispravna ili nepodržana slika."));
    return png;
}

struct CacheEntry
{
    QString key;
    QFuture<QByteArray> result;
};

// Ordered from oldest to newest, which the eviction in customerImageBytes relies on.
QList<CacheEntry>& cacheEntries()
{
    static QList<CacheEntry> entries;
    return entries;
}

} // namespace

// Each call takes a new number, so the same bytes picked twice count as two pictures in the cache.
DesktopPickedImage DesktopPickedImage::fromPng(QByteArray png)
{
    static std::atomic<quint64> next{1};
    return {next++, std::move(png)};
}

QByteArray normalizeDesktopImage(const QByteArray& bytes)
{
    if (bytes.size() > kDesktopImageByteLimit)
        throw AppError(QStringLiteral("Slika može imati najviše 20 MB."));
    try {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true); // EXIF orientation: the pixels stand upright
        const QSize size = reader.size();
        // The size comes from the header, before pixels are decoded. The product is taken in 64
        // bits because large sides would overflow an int. 8000 × 4000 still passes. This check
        // must stay ahead of the read, which runs without an allocation limit.
        if (!reader.canRead() || size.width() <= 0 || size.height() <= 0
            || qint64(size.width()) * qint64(size.height()) > 32000000)
            throw ImageFormatError(QStringLiteral("Nepodržana ili prevelika slika (najviše 32 megapiksela)."));
        // Qt's own ceiling would refuse the larger pictures that are still allowed here.
        reader.setAllocationLimit(0);
        QImage frame = reader.read(); // the first frame of an animation
        if (frame.isNull())
            throw ImageFormatError(kUnreadable);
        if (frame.width() > 3840 || frame.height() > 3840) {
            // The longer side becomes 3840 and the other follows.
            const bool tall = frame.width() < frame.height();
            frame = tall ? frame.scaledToHeight(3840, Qt::SmoothTransformation)
                         : frame.scaledToWidth(3840, Qt::SmoothTransformation);
        }
        return encodePng(frame);
    } catch (const ImageFormatError&) {
        // Must come before the general handler, which would replace the specific text.
        throw;
    } catch (...) {
        throw AppError(QStringLiteral("Neispravna ili nepodržana slika."));
    }
}

QByteArray transparentCustomerImage(const QByteArray& png, qint64 keyColor, int tolerance)
{
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        throw AppError(kUnreadable);
    // This format gives 32-bit pixels with colours not multiplied by alpha, which both the QRgb
    // cast and the comparison below need.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int t = std::clamp(tolerance, 0, 100);
    const int red = int((keyColor >> 16) & 0xFF);
    const int green = int((keyColor >> 8) & 0xFF);
    const int blue = int(keyColor & 0xFF);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // All three channels must be within the tolerance; the colour is kept and only alpha
            // drops to 0.
            if (std::abs(qRed(p) - red) <= t && std::abs(qGreen(p) - green) <= t && std::abs(qBlue(p) - blue) <= t)
                line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), 0);
        }
    }
    return encodePng(image);
}

QFuture<QByteArray> customerImageBytes(const DesktopBackgroundSettings& settings, const std::optional<DesktopPickedImage>& picked)
{
    // The # keeps picked numbers apart from file paths. A picked picture wins over the stored
    // path.
    const QString source = picked ? QStringLiteral("#") + QString::number(picked->id) : settings.customerLogoPath.value_or(QString());
    const QString key = source + u':' + QString::number(settings.customerKeyColor) + u':'
                        + QString::number(settings.customerKeyTolerance);
    QList<CacheEntry>& entries = cacheEntries();
    // A hit may still be running or have failed; it is returned as it is and does not move to the
    // end, so the oldest request is evicted, not the least used.
    for (const CacheEntry& entry : std::as_const(entries)) {
        if (entry.key == key)
            return entry.result;
    }
    if (entries.size() >= 4)
        entries.removeFirst();
    // Copied by value because the job can outlive the caller's arguments.
    const QByteArray bytes = picked ? picked->png : QByteArray();
    const QString path = picked ? QString() : settings.customerLogoPath.value_or(QString());
    const qint64 color = settings.customerKeyColor;
    const int tolerance = settings.customerKeyTolerance;
    QFuture<QByteArray> result = runAsync([bytes, path, color, tolerance] {
        QByteArray png = bytes;
        if (!path.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw AppError(file.errorString());
            png = file.readAll();
        }
        return transparentCustomerImage(png, color, tolerance);
    });
    // Stored before the job ends, so a second request meanwhile joins it.
    entries.append({key, result});
    return result;
}

QStringList customerImageCacheKeys()
{
    QStringList keys;
    for (const CacheEntry& entry : std::as_const(cacheEntries()))
        keys.append(entry.key);
    return keys;
}

void clearCustomerImageCache()
{
    // Futures already handed out stay valid, and running jobs are not cancelled.
    cacheEntries().clear();
}

} // namespace zuv
