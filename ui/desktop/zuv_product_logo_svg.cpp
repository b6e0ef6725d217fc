#include "ui/desktop/zuv_product_logo_svg.h"

#include <QImageReader>

#include <cmath>

namespace zuv {

QImage readProductLogoSvg(const QString& file, int width)
{
    QImageReader reader(file);
    const QSize natural = reader.size();
    if (natural.isEmpty() || width <= 0)
        return {};
    reader.setScaledSize(QSize(width, int(std::lround(width * natural.height() / double(natural.width())))));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace zuv
