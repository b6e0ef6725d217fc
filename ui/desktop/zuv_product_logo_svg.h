#pragma once

#include <QImage>
#include <QString>

namespace zuv {

// The product logo read from its SVG `file`, `width` pixels wide and as high as its proportions
// give, premultiplied; null when the file cannot be read or the width is not positive. It is read
// through Qt's image reader, whose SVG plug-in brings Qt Svg in only when called. The program
// draws it so at the widths it has no picture of, and the build draws those pictures with it.
QImage readProductLogoSvg(const QString& file, int width);

// The logo at the widths the first windows draw it, drawn at build time from the same SVG as
// readProductLogoSvg draws it (zuv_logo_pictures); null for any other width.
QImage productLogoPicture(int width);

} // namespace zuv
