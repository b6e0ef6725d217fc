/*
 * Drives the desktop background code through its public functions, from stored JSON records to the
 * pixels a preview widget paints. Pictures are built in memory, encoded by pngOf, passed through
 * the code under test and decoded by imageOf, so assertions compare sizes, alpha and colours
 * rather than file bytes. Tests that write settings or pictures first create a TempFolders. The
 * settings store and the customer picture cache outlive a single test, so the store's change
 * counter is compared before and after, and the cache is cleared around its use. Expected error
 * texts are spelled out because users see them.
 */
#include "ui/desktop/zuv_desktop_background.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_images.h"
#include "ui/desktop/zuv_desktop_textures.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_product_logo_svg.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <cmath>

namespace zuv {
namespace {

using namespace zuv::test;

TEST(DesktopBackgroundTest, RecordsAreRepairedFieldByField)
{
    // Text that is not a JSON object would turn into an empty object here, so a typo in a record
    // reads like a record without fields.
    const auto read = [](const char* json) { return DesktopBackgroundSettings::fromJson(QJsonDocument::fromJson(json).object()); };
    // One id is translated to another texture, while an unknown id gives no texture at all instead
    // of failing the whole record.
    EXPECT_EQ(read(R"({"texture":"red_brick"})").texture, QStringLiteral("marble005"));
    EXPECT_EQ(read(R"({"texture":"nope"})").texture, QString());
    EXPECT_EQ(read(R"({})").texture, QString()) << "a stored record without texture has no image";
    EXPECT_EQ(read(R"({"texture":"custom","customPath":5})").customPath, std::nullopt);
    EXPECT_EQ(read(R"({"mode":"cover"})").mode, DesktopImageMode::cover);
    EXPECT_EQ(read(R"({"mode":"stretch"})").mode, DesktopImageMode::tile);
    // Only a real JSON boolean counts: the string "false" leaves the logo shown, and the number 1
    // below does not switch the customer logo on.
    EXPECT_TRUE(read(R"({"showLogo":"false"})").showLogo);
    EXPECT_FALSE(read(R"({"showLogo":false})").showLogo);
    EXPECT_FALSE(read(R"({"showCustomerLogo":1})").showCustomerLogo);
    // A whole number outside the range is pulled to its edge, so 250 becomes 100. A fraction such
    // as 2.5 is not rounded but replaced by the default of 20.
    EXPECT_EQ(read(R"({"customerKeyTolerance":250})").customerKeyTolerance, 100);
    EXPECT_EQ(read(R"({"customerKeyTolerance":2.5})").customerKeyTolerance, 20);
    EXPECT_EQ(read(R"({"customerKeyColor":"white"})").customerKeyColor, 0xFFFFFFFF);
    // Writing a record and reading it back must lose nothing, or saved settings would differ from
    // the ones chosen.
    const DesktopBackgroundSettings custom = read(R"({"texture":"custom","customPath":"/a.png","mode":"contain"})");
    EXPECT_EQ(DesktopBackgroundSettings::fromJson(custom.toJson()), custom);
    EXPECT_EQ(DesktopBackgroundSettings::textures().size(), 20);
}

TEST(DesktopBackgroundTest, KeyScopesByServerUserOperatorAndDevice)
{
    // The fixed prefix is 26 characters long, which is why mid(26) leaves just the encoded part.
    // That part is a JSON array in URL-safe Base64, so decoding it shows exactly what the key
    // depends on.
    const QString key = DesktopBackgroundStore::key(demoSession());
    ASSERT_TRUE(key.startsWith(QStringLiteral("zuv.desktop.background.v1.")));
    const QByteArray json = QByteArray::fromBase64(key.mid(26).toLatin1(), QByteArray::Base64UrlEncoding);
    // The order of the four values is part of the key: changing it, or turning "00042" into a
    // number, would leave settings already stored under a key nobody asks for.
    EXPECT_EQ(json, QByteArray(R"(["https://central.example/","00042","01","DEV-1"])"));
    // Without a session the four places are null rather than left out, so this key cannot match
    // that of a session with real values.
    EXPECT_EQ(QByteArray::fromBase64(DesktopBackgroundStore::key(std::nullopt).mid(26).toLatin1(), QByteArray::Base64UrlEncoding),
              QByteArray("[null,null,null,null]"));
}

TEST(DesktopBackgroundTest, SavedBackgroundReachesTheShownDesktop)
{
    TempFolders folders;
    // Created before anything is saved and never rebuilt, so the later check on its settings
    // proves that a save reaches an object already in use.
    ZuvDesktopBackground background(demoSession());
    EXPECT_EQ(background.settings().texture, QStringLiteral("paper001")) << "nothing stored: the default";
    DesktopBackgroundSettings settings;
    settings.texture = QStringLiteral("mint_paper");
    settings.showLogo = false;
    // The store is one shared instance and earlier tests may have saved too, so only the
    // difference counts, not the absolute number.
    const int before = DesktopBackgroundStore::instance().changed();
    DesktopBackgroundStore::save(demoSession(), settings);
    EXPECT_EQ(DesktopBackgroundStore::instance().changed(), before + 1);
    EXPECT_EQ(background.settings(), settings);
    // The value is valid JSON but an array, not an object. Loading must then fall back to the
    // default settings instead of throwing.
    ASSERT_TRUE(ZuvPreferences::setValue(DesktopBackgroundStore::key(demoSession()), QStringLiteral("[1]")));
    EXPECT_EQ(DesktopBackgroundStore::load(demoSession()), DesktopBackgroundSettings());
}

TEST(DesktopBackgroundTest, PicturesAreKeptByTheirDigestAndRefusedStoresSaySo)
{
    TempFolders folders;
    // The file name is the SHA-256 of the content, so saving equal bytes again gives the same path
    // and needs no second name.
    const QString path = DesktopBackgroundStore::saveImage(QByteArray("png bytes"));
    EXPECT_TRUE(path.endsWith(QString::fromLatin1(QCryptographicHash::hash("png bytes", QCryptographicHash::Sha256).toHex()) + ".png"));
    EXPECT_EQ(DesktopBackgroundStore::saveImage(QByteArray("png bytes")), path);
    // A folder that cannot hold the picture: the file system's message, not a made-up one.
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    {
        // A plain file now takes the folder's name, so the folder cannot be created again. The
        // inner scope closes it before the next save is tried.
        QFile blocking(QFileInfo(path).absolutePath());
        ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
    }
    try {
        DesktopBackgroundStore::saveImage(QByteArray("other bytes"));
        FAIL() << "a picture was kept where no folder can be";
    } catch (const AppError& error) {
        // The message must be the system's own reason, so the test rules out an empty text and the
        // general one but does not fix the wording, which differs between systems.
        EXPECT_FALSE(error.message().isEmpty());
        EXPECT_NE(error.message(), QStringLiteral("Slika pozadine nije sačuvana."));
    }
    // The same trick one level up: the blocking file and the preferences go first, then the whole
    // appdata folder, so that a plain file can take the name appdata and no preferences can be
    // written below it.
    QFile::remove(QFileInfo(path).absolutePath());
    QFile::remove(folders.path() + QStringLiteral("/appdata/ZUVWEB/preferences.ini"));
    QDir(folders.path() + QStringLiteral("/appdata")).removeRecursively();
    QFile blocker(folders.path() + QStringLiteral("/appdata"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Taken before the refused save: a failure must not count as a change, or listeners would
    // reload settings that were never stored.
    const int before = DesktopBackgroundStore::instance().changed();
    try {
        DesktopBackgroundStore::save(demoSession(), {});
        FAIL();
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Podešavanje pozadine nije sačuvano."));
    }
    EXPECT_EQ(DesktopBackgroundStore::instance().changed(), before);
}

QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Bytes that cannot be decoded give a null image, so a bad result shows up as a wrong size in the
// caller's check.
QImage imageOf(const QByteArray& png)
{
    QImage image;
    image.loadFromData(png);
    return image;
}

// Gives the text of the refusal, or an empty string when the picture is accepted. A wrongly
// accepted picture therefore fails the comparison with the expected text. Exceptions other than
// AppError pass through and fail the test.
QString imageFailure(const QByteArray& bytes)
{
    try {
        normalizeDesktopImage(bytes);
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

// Just the header of a BMP of the given size: enough for a reader to know its size.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray b(54, '\0');
    // BMP numbers are stored with the lowest byte first: 6000 is 0x1770 and is written as 70 17 00
    // 00.
    const auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    // The fields must agree with each other for a reader to accept the header: 66 bytes in total,
    // pixels starting at byte 54, an info block of 40 bytes, one plane and 24 bits per pixel. The
    // 12 bytes appended at the end bring the length to those 66.
    put32(2, 54 + 3 * 4);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    b[26] = 1;
    b[28] = 24;
    b.append(QByteArray(12, '\0'));
    return b;
}

TEST(DesktopImagesTest, PicturesAreCheckedByContentAndComeBackAsPng)
{
    // One byte over the limit. The size is checked before any decoding, so the content does not
    // matter here.
    EXPECT_EQ(imageFailure(QByteArray(kDesktopImageByteLimit + 1, 'x')), QStringLiteral("Slika može imati najviše 20 MB."));
    EXPECT_EQ(imageFailure("not a picture at all"), QStringLiteral("Nepodržana ili prevelika slika (najviše 32 megapiksela)."));
    EXPECT_EQ(imageFailure(bmpHeader(6000, 6000)), QStringLiteral("Nepodržana ili prevelika slika (najviše 32 megapiksela)."))
        << "36 megapixels are refused from the header alone";
    // Uneven colours compress badly, so half of the file really lacks picture rows. The header
    // survives the cut: the size check passes and it is the decoding that fails, with a different
    // text from the one above.
    QImage noisy(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    QByteArray cut = pngOf(noisy);
    cut.truncate(cut.size() / 2);
    EXPECT_EQ(imageFailure(cut), QStringLiteral("Slika nije mogla da se pročita."));

    // A JPEG named nothing in particular is found by its content; a small picture keeps its size.
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(QColor(10, 120, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG");
    const QByteArray png = normalizeDesktopImage(jpeg);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(imageOf(png).size(), QSize(300, 200));
}

TEST(DesktopImagesTest, LargePicturesShrinkToTheLongerSideAndKeepAlpha)
{
    struct Case
    {
        QSize in;
        QSize out;
    };
    // The first case lies exactly on the limit and stays as it is. In the second, 5000 becomes
    // 3840 and 2000 × 3840 / 5000 gives 1536. The third does the same with the height as the
    // longer side.
    const Case cases[] = {{{3840, 1000}, {3840, 1000}}, {{5000, 2000}, {3840, 1536}}, {{1000, 4000}, {960, 3840}}};
    for (const Case& c : cases) {
        QImage image(c.in, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 0, 0));
        image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
        const QImage out = imageOf(normalizeDesktopImage(pngOf(image)));
        EXPECT_EQ(out.size(), c.out) << c.in.width() << "x" << c.in.height();
        EXPECT_TRUE(out.hasAlphaChannel());
        EXPECT_EQ(out.pixelColor(out.width() - 1, out.height() - 1).alpha(), 0);
    }
}

TEST(DesktopImagesTest, TheKeyColourBecomesTransparentWithinTheTolerance)
{
    QImage image(5, 1, QImage::Format_ARGB32);
    // Against white with a tolerance of 20, the second pixel is 20, 15 and 5 away and just
    // matches, while the third misses by one step of red. The last is half transparent white,
    // which matches because a pixel's own alpha is not compared.
    const QColor pixels[] = {QColor(255, 255, 255), QColor(235, 240, 250), QColor(234, 255, 255), QColor(200, 0, 0),
                             QColor(255, 255, 255, 128)};
    for (int x = 0; x < 5; ++x)
        image.setPixelColor(x, 0, pixels[x]);
    // The key's own alpha does not count: 0x00FFFFFF is white too.
    const QImage out = imageOf(transparentCustomerImage(pngOf(image), 0x00FFFFFF, 20));
    EXPECT_EQ(out.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(out.pixelColor(1, 0).alpha(), 0) << "every channel within 20";
    EXPECT_EQ(out.pixelColor(2, 0).alpha(), 255) << "red 21 away";
    EXPECT_EQ(out.pixelColor(3, 0), QColor(200, 0, 0));
    EXPECT_EQ(out.pixelColor(4, 0).alpha(), 0);
    // With the tolerance at 0 only exact white matches, so the second pixel, cleared above, stays
    // opaque now.
    const QImage exact = imageOf(transparentCustomerImage(pngOf(image), 0xFFFFFFFF, -5));
    EXPECT_EQ(exact.pixelColor(1, 0).alpha(), 255) << "a tolerance below 0 counts as 0";
    try {
        // The function decodes PNG only, so bytes starting with another format's signature end in
        // the unreadable text.
        transparentCustomerImage("GIF89a", 0xFFFFFFFF, 20);
        FAIL();
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Slika nije mogla da se pročita."));
    }
}

TEST(DesktopImagesTest, TheCustomerPictureCacheKeepsTheLastFour)
{
    // The cache belongs to the whole process. Entries left by another test would push out the ones
    // counted here.
    clearCustomerImageCache();
    TempFolders folders;
    DesktopBackgroundSettings settings;
    settings.showCustomerLogo = true;
    settings.customerTransparent = true;
    QList<QFuture<QByteArray>> results;
    // Five different paths for four places: logo0 is the oldest and is dropped, so logo1 becomes
    // the first key. The key joins path, colour and tolerance, and 4294967295 is 0xFFFFFFFF in
    // decimal.
    for (int i = 0; i < 5; ++i) {
        settings.customerLogoPath = folders.path() + QStringLiteral("/logo%1.png").arg(i);
        results.append(customerImageBytes(settings, std::nullopt));
    }
    const QStringList keys = customerImageCacheKeys();
    ASSERT_EQ(keys.size(), 4);
    EXPECT_TRUE(keys.first().startsWith(folders.path() + QStringLiteral("/logo1.png:4294967295:20")));
    // A missing file fails, and the failure is what the cache keeps.
    EXPECT_THROW(results.last().waitForFinished(), AppError);
    EXPECT_EQ(customerImageCacheKeys(), keys);
    // Another tolerance is another picture; a picked picture is known by its own number.
    settings.customerKeyTolerance = 30;
    // The path is still that of logo4, but the tolerance is part of the key, so this is a new
    // entry and pushes out logo1.
    customerImageBytes(settings, std::nullopt);
    // The pixel values do not matter; the job just needs a PNG it can decode. The id comes from a
    // running counter, so the expected key is built from picked.id instead of a fixed number.
    const DesktopPickedImage picked = DesktopPickedImage::fromPng(pngOf(QImage(2, 2, QImage::Format_ARGB32)));
    QFuture<QByteArray> first = customerImageBytes(settings, picked);
    first.waitForFinished();
    EXPECT_FALSE(first.result().isEmpty());
    EXPECT_EQ(customerImageCacheKeys().last(), QStringLiteral("#%1:4294967295:30").arg(picked.id));
    EXPECT_EQ(customerImageCacheKeys().size(), 4);
    clearCustomerImageCache();
}

TEST(DesktopTexturesTest, TintedTexturesDrawTheirPictureThroughTheTint)
{
    EXPECT_EQ(desktopTextureAsset(QStringLiteral("sky_paper")), QStringLiteral("assets/desktop_backgrounds/paper001.jpg"));
    EXPECT_EQ(desktopTextureAsset(QStringLiteral("beige_bricks")), QStringLiteral("assets/desktop_backgrounds/bricks087.jpg"));
    EXPECT_EQ(desktopTextureAsset(QStringLiteral("marble019")), QStringLiteral("assets/desktop_backgrounds/marble019.jpg"));
    EXPECT_EQ(desktopTextureAsset(QStringLiteral("elsewhere")), QStringLiteral("assets/desktop_backgrounds/elsewhere.jpg"));

    // The untinted picture is the reference, and the tinted one is recomputed from it channel by
    // channel.
    const QImage paper = desktopTexturePicture(QStringLiteral("paper001"));
    const QImage sky = desktopTextureImage(QStringLiteral("sky_paper"));
    ASSERT_EQ(sky.size(), paper.size());
    const QRgb tint = 0xFFD5EDFF;
    for (const QPoint at : {QPoint(0, 0), QPoint(77, 140), QPoint(255, 255)}) {
        const QRgb p = paper.pixel(at);
        const QRgb t = sky.pixel(at);
        // Multiplying can only darken: the tint's red is 213, so a white pixel gives 213 and a red
        // of 200 gives about 167. The allowance of 1 covers rounding.
        EXPECT_NEAR(qRed(t), qRed(tint) * qRed(p) / 255.0, 1);
        EXPECT_NEAR(qGreen(t), qGreen(tint) * qGreen(p) / 255.0, 1);
        EXPECT_NEAR(qBlue(t), qBlue(tint) * qBlue(p) / 255.0, 1);
    }
    const QImage bricks = desktopTexturePicture(QStringLiteral("bricks087"));
    const QImage beige = desktopTextureImage(QStringLiteral("beige_bricks"));
    const QRgb p = bricks.pixel(10, 20);
    // This texture is lightened instead, with the inverses multiplied. With the tint's red of 203,
    // a picture red of 100 gives 255 - 52 × 155 / 255, about 223.
    const QRgb screen = 0xFFCBB994;
    EXPECT_NEAR(qRed(beige.pixel(10, 20)), 255 - (255 - qRed(screen)) * (255 - qRed(p)) / 255.0, 1);
    EXPECT_EQ(desktopTextureImage(QStringLiteral("marble001")), desktopTexturePicture(QStringLiteral("marble001")));
    // Neither no texture nor the user's own picture has a bundled image, so both give a null one.
    EXPECT_TRUE(desktopTextureImage(QString()).isNull());
    EXPECT_TRUE(desktopTextureImage(QStringLiteral("custom")).isNull());
}

// Every texture is a light tile that repeats without a visible seam: the step across the edge is no
// larger than the steps inside the picture (brick joints included).
TEST(DesktopTexturesTest, EveryTextureIsALightSeamlessTile)
{
    for (const auto& [id, label] : DesktopBackgroundSettings::textures()) {
        const QImage image = desktopTextureImage(id);
        ASSERT_FALSE(image.isNull()) << id.toStdString();
        // Average grey difference between two columns when across is true, or between two rows
        // when it is false. Both cases loop over the height, which holds only for square pictures.
        const auto step = [&image](int a, int b, bool across) {
            double sum = 0;
            for (int i = 0; i < image.height(); ++i) {
                const QRgb p = across ? image.pixel(a, i) : image.pixel(i, a);
                const QRgb q = across ? image.pixel(b, i) : image.pixel(i, b);
                sum += std::abs(qGray(p) - qGray(q));
            }
            return sum / image.height();
        };
        const int last = image.width() - 1;
        double inside = 0;
        // The largest jump between neighbours in either direction becomes the yardstick for the
        // seam.
        for (int x = 0; x < last; ++x)
            inside = std::max({inside, step(x, x + 1, true), step(x, x + 1, false)});
        // The last column is compared with the first, as they meet when tiled. A fifth more plus
        // one grey level is allowed, so an inner maximum of 10 accepts up to 13.
        EXPECT_LE(step(last, 0, true), inside * 1.2 + 1) << id.toStdString();
        EXPECT_LE(step(last, 0, false), inside * 1.2 + 1) << id.toStdString();
        double gray = 0;
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                gray += qGray(image.pixel(x, y));
        // Every eighth pixel is sampled, which makes 32 × 32 samples for a tile of 256 × 256.
        // Another tile size would need another divisor.
        EXPECT_GT(gray / (32 * 32), 150) << id.toStdString() << " is a light texture";
    }
}

TEST(DesktopTexturesTest, TheProductLogoIsThePictureOfItsSvgAtEveryWidth)
{
    QSvgRenderer renderer(QStringLiteral(":/zuv/desktop/icons/product_logo.svg"));
    ASSERT_TRUE(renderer.isValid());
    // The widths drawn at build time among those read from the SVG when shown.
    for (const int width : {1, 76, 106, 118, 132, 147, 152, 159, 168, 177, 212, 236, 333}) {
        SCOPED_TRACE(width);
        // The height follows from the SVG's proportions and is rounded to the nearest pixel. It
        // must match the logo code exactly, since sizes are compared without tolerance.
        const QSize size(width, int(std::lround(width * renderer.defaultSize().height() / double(renderer.defaultSize().width()))));
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        renderer.render(&painter);
        // Drawing has to be finished before the image is compared.
        painter.end();
        const QImage logo = desktopProductLogo(width);
        EXPECT_EQ(logo.format(), drawn.format());
        EXPECT_EQ(logo.size(), drawn.size());
        EXPECT_TRUE(logo == drawn);
    }
    EXPECT_TRUE(desktopProductLogo(0).isNull());
}

TEST(DesktopTexturesTest, TheFirstWindowsLogoIsDrawnAtBuildTimeAtEveryCommonScale)
{
    // The activation and firm windows' box is 118 logical pixels wide, the login window's 106.
    for (const int box : {118, 106}) {
        for (const qreal scale : {1.0, 1.25, 1.5, 2.0}) {
            // Fractions are cut off, not rounded: 118 × 1.25 is 147.5 and gives 147, and 106 ×
            // 1.25 gives 132.
            const int width = int(box * scale);
            SCOPED_TRACE(width);
            const QImage picture = productLogoPicture(width);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.width(), width);
            EXPECT_TRUE(desktopProductLogo(width) == picture);
        }
    }
    // No picture is prepared for this width, so the lookup gives a null image, although
    // desktopProductLogo still serves the same width in the test above.
    EXPECT_TRUE(productLogoPicture(333).isNull());
}

TEST(DesktopBackgroundPreviewTest, LayersFollowTheSettings)
{
    DesktopBackgroundPreview preview(168);
    preview.resize(800, 500);
    DesktopBackgroundSettings settings;
    settings.texture = QStringLiteral("custom"); // no own picture stored nor picked
    settings.showLogo = true;
    preview.setBackground(settings);
    // Grabbing paints the widget, and the rectangles are read after such a paint so that they
    // belong to the current settings and size.
    QImage shot = preview.grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5), 0xFFE8EAF0) << "only the base fill";
    ASSERT_FALSE(preview.logoRect().isEmpty());
    EXPECT_EQ(preview.logoRect().width(), 168);
    // QRect::right and bottom name the last pixel inside, hence the extra 1: with margins of 20
    // and 18 the logo ends at 779 and 481.
    EXPECT_EQ(preview.logoRect().right(), 800 - 20 - 1);
    EXPECT_EQ(preview.logoRect().bottom(), 500 - 18 - 1);
    settings.showLogo = false;
    preview.setBackground(settings);
    preview.grab();
    EXPECT_TRUE(preview.logoRect().isEmpty());

    // The customer picture sits in the middle at its own size and is never enlarged.
    QImage logo(120, 60, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    for (int x = 40; x < 80; ++x)
        for (int y = 20; y < 40; ++y)
            logo.setPixelColor(x, y, QColor(200, 30, 30));
    const DesktopPickedImage picked = DesktopPickedImage::fromPng(pngOf(logo));
    settings.showCustomerLogo = true;
    preview.setBackground(settings, std::nullopt, picked);
    shot = preview.grab().toImage();
    // Centred in 800 × 500: (800 - 120) / 2 is 340 and (500 - 60) / 2 is 220. The point 400,250
    // then falls on the red mark and 345,225 on the white around it.
    EXPECT_EQ(preview.customerRect(), QRect(340, 220, 120, 60));
    EXPECT_EQ(QColor(shot.pixel(400, 250)), QColor(200, 30, 30));
    EXPECT_EQ(QColor(shot.pixel(345, 225)), QColor(Qt::white));

    // With the key colour made transparent, the white around the mark lets the base show through.
    settings.customerTransparent = true;
    preview.setBackground(settings, std::nullopt, picked);
    // The transparent version is made by a background job, so the shot has to wait until the
    // preview holds it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.customerImage().isNull(); }, 15000));
    shot = preview.grab().toImage();
    EXPECT_EQ(shot.pixel(345, 225), 0xFFE8EAF0);
    EXPECT_EQ(QColor(shot.pixel(400, 250)), QColor(200, 30, 30));

    // Too large for the area less its margins: made smaller to fit.
    preview.resize(100, 60);
    preview.grab();
    // Both sides shrink by the same factor of 0.6, which keeps the 2:1 shape.
    EXPECT_EQ(preview.customerRect().size(), QSize(72, 36));
    clearCustomerImageCache();
}

TEST(DesktopBackgroundPreviewTest, PicturesAreLaidOutByTheirMode)
{
    TempFolders folders;
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    // The single red pixel marks the tile's origin, so the tile case can tell a repeated picture
    // from a stretched one.
    picture.setPixelColor(0, 0, QColor(255, 0, 0));
    const QString path = DesktopBackgroundStore::saveImage(pngOf(picture));
    DesktopBackgroundPreview preview(120);
    preview.resize(400, 400);
    DesktopBackgroundSettings settings;
    settings.texture = QStringLiteral("custom");
    settings.customPath = path;
    settings.showLogo = false;
    struct Case
    {
        DesktopImageMode mode;
        QPoint at;
        QRgb expected;
    };
    const Case cases[] = {
        {DesktopImageMode::tile, {100, 50}, 0xFFFF0000},     // the corner pixel again, one tile on
        {DesktopImageMode::contain, {200, 20}, 0xFFE8EAF0},  // 400 × 200 in the middle: base above it
        {DesktopImageMode::contain, {200, 200}, 0xFF0000FF},
        {DesktopImageMode::cover, {200, 5}, 0xFF0000FF},     // 800 × 400, cut at the sides
    };
    // One preview goes through the modes in turn, so each change must also replace the layout of
    // the mode before it.
    for (const Case& c : cases) {
        settings.mode = c.mode;
        preview.setBackground(settings);
        EXPECT_EQ(preview.grab().toImage().pixel(c.at), c.expected) << int(c.mode);
    }
    // The mode is still cover, under which a loaded picture would paint this point blue. The base
    // colour shows that the earlier picture is not kept when the new path fails.
    settings.customPath = folders.path() + QStringLiteral("/gone.png");
    preview.setBackground(settings);
    EXPECT_EQ(preview.grab().toImage().pixel(200, 200), 0xFFE8EAF0) << "a picture that cannot be loaded draws nothing";
}

} // namespace
} // namespace zuv
