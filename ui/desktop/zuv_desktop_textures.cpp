/*
 * Draws the desktop's background textures in code and tints them. An id leads through the tint
 * table to a picture name; the picture is drawn once as a repeating tile from a seed made of its
 * name, then blended with the tint colour. Pictures and finished textures are kept in one
 * process-wide cache behind one mutex, so several ids can share a picture. The logo functions at
 * the end stand apart from this and use no cache here.
 */
#include "ui/desktop/zuv_desktop_textures.h"

#include "ui/desktop/zuv_product_logo_svg.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace zuv {

namespace {

// id is the texture's public name and picture the name drawPicture knows. The alpha of color is
// not used in blending.
struct TintRow
{
    const char* id;
    const char* picture;
    DesktopTextureTint::Blend blend;
    QRgb color;
};

// Each picture named here needs a branch in drawPicture, or the texture comes out as a null image.
// Two ids may share one picture, as sky_paper and mint_paper do with paper001.
const TintRow kTinted[] = {
    {"beige_bricks", "bricks087", DesktopTextureTint::Blend::screen, 0xFFCBB994},
    {"cream_bricks", "bricks006", DesktopTextureTint::Blend::screen, 0xFFD8CBB4},
    {"sky_plaster", "paintedplaster002", DesktopTextureTint::Blend::screen, 0xFFB3D9EF},
    {"green_plaster", "paintedplaster003", DesktopTextureTint::Blend::screen, 0xFFC5DFBD},
    {"sky_paper", "paper001", DesktopTextureTint::Blend::modulate, 0xFFD5EDFF},
    {"mint_paper", "paper001", DesktopTextureTint::Blend::modulate, 0xFFDFF3E2},
    {"blue_soft_paper", "paper003", DesktopTextureTint::Blend::modulate, 0xFFD9EEFF},
    {"green_soft_paper", "paper003", DesktopTextureTint::Blend::modulate, 0xFFE2F4DD},
    {"blue_fabric", "fabric001", DesktopTextureTint::Blend::screen, 0xFFA4D2EE},
    {"green_fabric", "fabric001", DesktopTextureTint::Blend::screen, 0xFFBCDFB5},
};

// Here the id is the picture name itself. bricks087 is missing because it serves as a base for
// tinting and is not a texture of its own.
const char* const kUntinted[] = {"paper001",  "paper003",  "plaster001", "plaster002", "plaster003",
                                 "marble001", "marble003", "marble005",  "marble019",  "fabric001"};

// Null means untinted or unknown; the callers do not tell the two apart. The pointer leads into
// the static table and stays valid.
const TintRow* tintedRow(const QString& id)
{
    for (const TintRow& row : kTinted) {
        if (id == QLatin1String(row.id))
            return &row;
    }
    return nullptr;
}

// Side of the square tile in pixels. The weave repeats every 8 pixels and the brick sizes are
// whole fractions of 256, so a new value has to keep both.
constexpr int kTile = 256;

// A stable seed from a name, the same on every run and build.
quint32 seedOf(const QString& name)
{
    // Unsigned arithmetic wraps around by definition, so the result does not depend on the
    // platform. Changing either constant changes the look of the pictures.
    quint32 h = 2166136261u;
    for (const QChar c : name)
        h = (h ^ c.unicode()) * 16777619u;
    return h;
}

// Small deterministic generator, so a texture looks the same on every workstation.
class Random
{
public:
    // A zero state would stay zero through the shifts and give the same number for ever, so seed 0
    // becomes 1.
    explicit Random(quint32 seed)
        : m_state(seed ? seed : 1)
    {}
    double next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The state lies between 1 and 4294967295, so the result is above 0 and below 1.
        return double(m_state) / 4294967296.0;
    }

private:
    quint32 m_state;
};

// Value noise on a lattice that wraps at the tile's edges, so the tile repeats without seams.
class TileNoise
{
public:
    TileNoise(quint32 seed, int cells)
        : m_cells(cells)
        , m_values(size_t(cells) * size_t(cells))
    {
        Random random(seed);
        for (double& v : m_values)
            v = random.next();
    }
    // x and y in tile pixels; 0..1.
    double at(double x, double y) const
    {
        // With 8 cells a cell is 32 pixels wide: x = 40 gives fx = 1.25, so cell 1 and a fraction
        // of 0.25, which smooth turns into about 0.156.
        const double fx = x * m_cells / kTile;
        const double fy = y * m_cells / kTile;
        const int x0 = int(std::floor(fx));
        const int y0 = int(std::floor(fy));
        const double tx = smooth(fx - x0);
        const double ty = smooth(fy - y0);
        const double a = value(x0, y0) + (value(x0 + 1, y0) - value(x0, y0)) * tx;
        const double b = value(x0, y0 + 1) + (value(x0 + 1, y0 + 1) - value(x0, y0 + 1)) * tx;
        return a + (b - a) * ty;
    }

private:
    // Flat at 0 and 1, so neighbouring cells meet without a visible crease.
    static double smooth(double t) { return t * t * (3 - 2 * t); }
    double value(int x, int y) const
    {
        // Wraps in both directions: with 8 cells, 8 becomes 0 and -1 becomes 7. The right edge of
        // the tile thus blends into the lattice values of the left one.
        const int cx = ((x % m_cells) + m_cells) % m_cells;
        const int cy = ((y % m_cells) + m_cells) % m_cells;
        return m_values[size_t(cy) * size_t(m_cells) + size_t(cx)];
    }

    int m_cells;
    std::vector<double> m_values;
};

// Octaves from `firstCells` cells up, each half as strong; about 0..1.
class Fractal
{
public:
    Fractal(quint32 seed, int firstCells, int octaves)
    {
        // Each layer doubles the cells, so 8 with four octaves gives 8, 16, 32 and 64. The seeds
        // differ so that the layers do not repeat one pattern at several sizes.
        for (int i = 0; i < octaves; ++i)
            m_layers.emplace_back(seed + quint32(i) * 7919u, firstCells << i);
    }
    double at(double x, double y) const
    {
        double sum = 0;
        double weight = 0.5;
        double total = 0;
        for (const TileNoise& layer : m_layers) {
            sum += layer.at(x, y) * weight;
            total += weight;
            weight /= 2;
        }
        // Four octaves weigh 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375; dividing by that sum keeps the
        // result in 0..1 for any positive number of octaves.
        return sum / total;
    }

private:
    std::vector<TileNoise> m_layers;
};

QRgb shade(QColor base, double delta)
{
    // The same delta goes on all three channels, which changes the lightness; the clamp keeps
    // light bases from running past 255.
    const auto channel = [delta](int c) { return std::clamp(int(std::lround(c + delta)), 0, 255); };
    return qRgb(channel(base.red()), channel(base.green()), channel(base.blue()));
}

// Calls pixel row by row from the left. The painters that take grain from a Random depend on this
// order: another one, or several threads, would give a different picture.
QImage drawn(const std::function<QRgb(int x, int y)>& pixel)
{
    QImage image(kTile, kTile, QImage::Format_RGB32);
    for (int y = 0; y < kTile; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kTile; ++x)
            line[x] = pixel(x, y);
    }
    return image;
}

// Paper: a soft cloud with fine grain.
QImage paper(quint32 seed, QColor base, double cloud, double grain)
{
    const Fractal fibres(seed, 8, 4);
    Random random(seed ^ 0x9e3779b9u);
    return drawn([&](int x, int y) {
        // Both parts are centred on zero, so the base colour stays the average. A cloud of 10 and
        // a grain of 6 move a pixel by at most 5 and 3.
        return shade(base, (fibres.at(x, y) - 0.5) * cloud + (random.next() - 0.5) * grain);
    });
}

// Plaster: broad trowel patches; with `relief` the patches are lit from the top left.
QImage plaster(quint32 seed, QColor base, double depth, int cells, bool relief)
{
    const Fractal patches(seed, cells, 4);
    Random random(seed ^ 0x85ebca6bu);
    return drawn([&](int x, int y) {
        double v = patches.at(x, y) - 0.5;
        // Relief uses the difference to the point two pixels right and down, so even areas keep
        // the base colour and slopes stand out. The remainder wraps the second point at the tile's
        // edge.
        if (relief)
            v = (patches.at(x, y) - patches.at((x + 2) % kTile, (y + 2) % kTile)) * 6;
        return shade(base, v * depth + (random.next() - 0.5) * 3);
    });
}

// Marble: veins that follow a turbulent diagonal; whole periods across the tile keep it seamless.
QImage marble(quint32 seed, QColor base, QColor vein, double strength, int periods)
{
    const Fractal turbulence(seed, 4, 5);
    const Fractal cloud(seed ^ 0x27d4eb2fu, 8, 3);
    return drawn([&](int x, int y) {
        // One tile further along x or y adds periods whole turns to the phase, so the sine meets
        // itself at the edge. The turbulence bends the veins by up to 7 radians.
        const double phase = 2 * std::numbers::pi * (double(x + y) * periods / kTile) + 7 * turbulence.at(x, y);
        // The tenth power leaves thin lines where the sine crosses zero: there the value is
        // strength, while at a sine of 0.5 it is about a thousandth of it.
        const double line = std::pow(1 - std::abs(std::sin(phase)), 10) * strength;
        const double mist = (cloud.at(x, y) - 0.5) * 10;
        // With base 238, vein 196 and a line of 0.55 the channel becomes 238 - 23.1, so 215 before
        // the mist is added.
        const auto mix = [&](int b, int v) { return std::clamp(int(std::lround(b + (v - b) * line + mist)), 0, 255); };
        return qRgb(mix(base.red(), vein.red()), mix(base.green(), vein.green()), mix(base.blue(), vein.blue()));
    });
}

// Fabric: a plain weave of 4-pixel threads, each a little uneven.
QImage fabric(quint32 seed, QColor base)
{
    const Fractal slub(seed, 16, 3);
    Random random(seed ^ 0x165667b1u);
    return drawn([&](int x, int y) {
        // Squares of 4 by 4 pixels alternate like a chessboard between the two thread directions;
        // across is the position over the thread's width.
        const bool warp = ((x / 4) + (y / 4)) % 2 == 0;
        const int across = warp ? x % 4 : y % 4;
        const double round = std::sin((across + 0.5) * std::numbers::pi / 4); // light on the thread's crown
        // Over the four pixels round is about 0.38, 0.92, 0.92 and 0.38, so the edges of a thread
        // go down by 7 and its middle up by 5.
        const double v = (round - 0.7) * 22 + (warp ? 3 : -3) + (slub.at(x, y) - 0.5) * 14 + (random.next() - 0.5) * 4;
        return shade(base, v);
    });
}

// Bricks: courses of `rows` per tile, every second one shifted by half a brick, in lighter mortar.
QImage bricks(quint32 seed, QColor brick, QColor mortar, int rows, int perRow)
{
    // rows and perRow must divide 256. With 3 rows the height would be 85, and y = 255 would give
    // row 3, past the end of tones.
    const int height = kTile / rows;
    const int width = kTile / perRow;
    const Fractal grit(seed, 16, 4);
    std::vector<double> tones(size_t(rows) * size_t(perRow));
    Random random(seed ^ 0xc2b2ae35u);
    for (double& t : tones)
        t = (random.next() - 0.5) * 26;
    return drawn([&](int x, int y) {
        const int row = y / height;
        // Wrapping after the shift keeps a brick cut by the tile's edge in one tone. With 8 rows
        // of 4 bricks, x = 240 and y = 40 give row 1, shifted 272 - 256 = 16 and column 0, the
        // same brick as x = 0.
        const int shifted = (x + (row % 2) * width / 2) % kTile;
        const int column = shifted / width;
        // The joint takes the first 5 pixels of each brick's height and width, so one strip serves
        // both neighbours.
        const bool joint = y % height < 5 || shifted % width < 5;
        const double noise = (grit.at(x, y) - 0.5) * 24;
        if (joint)
            return shade(mortar, noise * 0.5);
        return shade(brick, tones[size_t(row) * size_t(perRow) + size_t(column)] + noise);
    });
}

QImage drawPicture(const QString& name)
{
    const quint32 seed = seedOf(name);
    if (name == QLatin1String("paper001"))
        return paper(seed, QColor(247, 246, 242), 10, 6);
    if (name == QLatin1String("paper003"))
        return paper(seed, QColor(244, 243, 239), 7, 2);
    if (name == QLatin1String("plaster001"))
        return plaster(seed, QColor(236, 227, 208), 18, 4, false);
    if (name == QLatin1String("plaster002"))
        return plaster(seed, QColor(241, 240, 236), 10, 16, false);
    if (name == QLatin1String("plaster003"))
        return plaster(seed, QColor(238, 237, 233), 14, 8, true);
    if (name == QLatin1String("marble001"))
        return marble(seed, QColor(238, 231, 216), QColor(196, 178, 150), 0.55, 2);
    if (name == QLatin1String("marble003"))
        return marble(seed, QColor(227, 229, 231), QColor(160, 165, 172), 0.5, 3);
    if (name == QLatin1String("marble005"))
        return marble(seed, QColor(245, 245, 243), QColor(200, 200, 204), 0.35, 2);
    if (name == QLatin1String("marble019"))
        return marble(seed, QColor(240, 240, 238), QColor(120, 122, 130), 0.8, 3);
    if (name == QLatin1String("fabric001"))
        return fabric(seed, QColor(233, 225, 208));
    if (name == QLatin1String("bricks087"))
        return bricks(seed, QColor(118, 104, 92), QColor(170, 166, 158), 8, 4);
    if (name == QLatin1String("bricks006"))
        return bricks(seed, QColor(132, 120, 108), QColor(182, 178, 170), 4, 2);
    if (name == QLatin1String("paintedplaster002"))
        return plaster(seed, QColor(168, 172, 176), 34, 4, false);
    if (name == QLatin1String("paintedplaster003"))
        return plaster(seed, QColor(174, 176, 172), 26, 8, true);
    // An unknown name gives a null image, which tinting passes through unchanged.
    return {};
}

// The mutex guards both tables. pictures is keyed by picture name, textures by texture id. Nothing
// is removed, so each drawn image stays for the life of the process.
struct Cache
{
    QMutex mutex;
    QHash<QString, QImage> pictures;
    QHash<QString, QImage> textures;
};

Cache& cache()
{
    static Cache c;
    return c;
}

} // namespace

QString desktopTexturePictureName(const QString& id)
{
    if (const TintRow* row = tintedRow(id))
        return QString::fromLatin1(row->picture);
    // Unknown ids come back unchanged too; isDesktopTexture is the check for those.
    return id;
}

QString desktopTextureAsset(const QString& id)
{
    return QStringLiteral("assets/desktop_backgrounds/") + desktopTexturePictureName(id) + QStringLiteral(".jpg");
}

std::optional<DesktopTextureTint> desktopTextureTint(const QString& id)
{
    if (const TintRow* row = tintedRow(id))
        return DesktopTextureTint{row->blend, row->color};
    return std::nullopt;
}

bool isDesktopTexture(const QString& id)
{
    if (tintedRow(id))
        return true;
    return std::any_of(std::begin(kUntinted), std::end(kUntinted), [&](const char* name) { return id == QLatin1String(name); });
}

QImage tintDesktopTexture(const QImage& picture, const std::optional<DesktopTextureTint>& tint)
{
    if (!tint || picture.isNull())
        return picture;
    // Straight, not premultiplied, alpha is needed, since the channels are blended on their own.
    // Writing through scanLine detaches the copy, so a cached picture passed in stays as it was.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const std::array<int, 3> t{qRed(tint->color), qGreen(tint->color), qBlue(tint->color)};
    const bool screen = tint->blend == DesktopTextureTint::Blend::screen;
    // Adding 127 rounds the division to the nearest value. Screen with tint 203 and pixel 118
    // gives 255 - 28 = 227; modulate with 213 and 247 gives 206. Screen cannot darken a pixel and
    // modulate cannot lighten one.
    const auto blend = [screen](int tint, int pixel) {
        // In 0..255: screen 255 − (255 − t)(255 − p)/255, modulate t·p/255.
        return screen ? 255 - ((255 - tint) * (255 - pixel) + 127) / 255 : (tint * pixel + 127) / 255;
    };
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(blend(t[0], qRed(p)), blend(t[1], qGreen(p)), blend(t[2], qBlue(p)), qAlpha(p));
        }
    }
    return out;
}

QImage desktopTexturePicture(const QString& pictureName)
{
    Cache& c = cache();
    // Held while drawing, so a second caller waits for the picture instead of drawing it again. A
    // null image for an unknown name is cached as well.
    QMutexLocker lock(&c.mutex);
    auto it = c.pictures.find(pictureName);
    if (it == c.pictures.end())
        it = c.pictures.insert(pictureName, drawPicture(pictureName));
    return *it;
}

QImage desktopTextureImage(const QString& id)
{
    if (!isDesktopTexture(id))
        return {};
    {
        // This lock must end before desktopTexturePicture is called: that takes the same mutex,
        // which is not recursive, and would wait for ever.
        QMutexLocker lock(&cache().mutex);
        if (const auto it = cache().textures.constFind(id); it != cache().textures.constEnd())
            return *it;
    }
    const QImage image = tintDesktopTexture(desktopTexturePicture(desktopTexturePictureName(id)), desktopTextureTint(id));
    QMutexLocker lock(&cache().mutex);
    // Two threads may both have missed and tinted the same texture; the images are equal, so the
    // later insert does no harm.
    cache().textures.insert(id, image);
    return image;
}

QImage desktopProductLogo(int width)
{
    // The widths the first windows show are drawn at build time; any other is read from the SVG,
    // which brings Qt Svg in when the logo is first drawn so, not at every start.
    if (QImage picture = productLogoPicture(width); !picture.isNull())
        return picture;
    return readProductLogoSvg(QStringLiteral(":/zuv/desktop/icons/product_logo.svg"), width);
}

QPixmap desktopProductLogoFitted(QSize box, qreal devicePixelRatio)
{
    // Rendered in device pixels: a box 200 by 80 at ratio 1.5 asks for a logo 300 wide.
    QImage image = desktopProductLogo(int(box.width() * devicePixelRatio));
    if (image.isNull())
        return {};
    // Fitted into the box with its proportions kept, so one side may come out smaller than asked.
    image = image.scaled(box * devicePixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap picture = QPixmap::fromImage(image);
    // Tells Qt that the pixels are device pixels; without it the logo would be drawn larger by the
    // ratio.
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

} // namespace zuv
