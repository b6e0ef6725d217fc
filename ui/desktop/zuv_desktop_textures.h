#pragma once

#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <QString>
#include <optional>

namespace zuv {

// How a tinted texture colours its picture: screen gives 1 − (1 − tint) × (1 − pixel) per channel,
// modulate gives tint × pixel.
struct DesktopTextureTint
{
    enum class Blend { screen, modulate };
    Blend blend = Blend::screen;
    QRgb color = 0xFFFFFFFF;
};

// "assets/desktop_backgrounds/<picture>.jpg": a tinted texture names the picture it tints, every
// other id (also one outside the table) names itself.
QString desktopTextureAsset(const QString& id);
// The picture name inside the asset path.
QString desktopTexturePictureName(const QString& id);
std::optional<DesktopTextureTint> desktopTextureTint(const QString& id);
bool isDesktopTexture(const QString& id);

// The picture through the tint; unchanged without one.
QImage tintDesktopTexture(const QImage& picture, const std::optional<DesktopTextureTint>& tint);

// The texture's seamless tile, drawn by the program itself (paper grain, plaster, marble veins,
// woven fabric, brick courses) and kept once drawn; a null image for the empty id, "custom" and ids
// outside the table.
QImage desktopTextureImage(const QString& id);
// The untinted picture of a picture name; null for an unknown name.
QImage desktopTexturePicture(const QString& pictureName);

// The product logo on a transparent ground, `width` pixels wide.
QImage desktopProductLogo(int width);
// The product logo fitted into a box of logical pixels, its proportions kept, drawn for a screen
// of that pixel ratio (the headers and title bars show it so); null when it cannot be read.
QPixmap desktopProductLogoFitted(QSize box, qreal devicePixelRatio);

} // namespace zuv
