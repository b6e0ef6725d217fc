/*
 * Builds small bitmaps and clipboard contents in memory and checks whether they come out as image
 * bytes, no image or an error. The dib helper lays out a bitmap from given header fields, and
 * fileField reads fields back from the produced file. A table of cases drives the header test,
 * where an empty expected offset means refusal. The clipboard tests fill their own QMimeData, so
 * the system clipboard stays untouched.
 */
#include "platform/zuv_clipboard_image.h"

#include <QMimeData>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// A device-independent bitmap: header fields as given, then `extra` bytes of colour table and pixels.
QByteArray dib(quint32 headerSize, quint16 bpp, quint32 compression, quint32 coloursUsed, int extra)
{
    // At least 40 bytes are laid out even for a smaller declared header, so the field writes below
    // stay inside the array. With headerSize 12 and extra 40 it holds 80 bytes, and the refusal
    // then comes from the declared size, not from the length.
    QByteArray b(int(std::max<quint32>(headerSize, 40)) + extra, '\0');
    qToLittleEndian<quint32>(headerSize, b.data() + 0);
    qToLittleEndian<quint16>(bpp, b.data() + 14);
    qToLittleEndian<quint32>(compression, b.data() + 16);
    qToLittleEndian<quint32>(coloursUsed, b.data() + 32);
    return b;
}

quint32 fileField(const QByteArray& file, int offset)
{
    return qFromLittleEndian<quint32>(file.constData() + offset);
}

struct DibCase
{
    const char* name;
    quint32 headerSize;
    quint16 bpp;
    quint32 compression;
    quint32 coloursUsed;
    int extra;
    std::optional<quint32> pixelOffset; // in the file, header included; nothing when refused
};

class BitmapHeader : public ::testing::TestWithParam<DibCase> {};

TEST_P(BitmapHeader, ComputesFileHeaderOrRefuses)
{
    const DibCase& c = GetParam();
    const QByteArray data = dib(c.headerSize, c.bpp, c.compression, c.coloursUsed, c.extra);
    const auto file = zuvBitmapFileFromDib(data);
    ASSERT_EQ(file.has_value(), c.pixelOffset.has_value());
    if (!file)
        return;
    EXPECT_EQ(file->left(2), QByteArray("BM"));
    EXPECT_EQ(fileField(*file, 2), quint32(data.size() + 14));
    EXPECT_EQ(qFromLittleEndian<quint16>(file->constData() + 6), 0);
    EXPECT_EQ(qFromLittleEndian<quint16>(file->constData() + 8), 0);
    EXPECT_EQ(fileField(*file, 10), *c.pixelOffset);
    EXPECT_EQ(file->mid(14), data);
}

// Offsets add up as 14 bytes of file header, the declared header, masks and colour table. Eight
// bits with zero colours used means 256 entries of 4 bytes, so 14 + 40 + 1024 = 1078. Without
// pixels the offset 54 equals the file's length, so it is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapHeader,
    ::testing::Values(
        DibCase{"Rgb24NoColourTable", 40, 24, 0, 0, 12, 54},
        DibCase{"Palette8ColoursUsedZero", 40, 8, 0, 0, 1024 + 16, 1078},
        DibCase{"Palette8ColoursUsedGiven", 40, 8, 0, 16, 64 + 16, 14 + 40 + 64},
        DibCase{"BitFieldsAddTwelveMaskBytes", 40, 32, 3, 0, 12 + 16, 14 + 40 + 12},
        DibCase{"AlphaBitFieldsAddSixteen", 40, 32, 6, 0, 16 + 16, 14 + 40 + 16},
        DibCase{"Version5HeaderAddsNoMasks", 124, 32, 3, 0, 16, 14 + 124},
        DibCase{"PixelOffsetAtDataEndRefused", 40, 24, 0, 0, 0, std::nullopt},
        DibCase{"HeaderBelowFortyRefused", 12, 24, 0, 0, 40, std::nullopt},
        DibCase{"ColourTableBeyondDataRefused", 40, 8, 0, 0, 100, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapHeader, RefusesFewerThanFortyBytes)
{
    EXPECT_FALSE(zuvBitmapFileFromDib(QByteArray(39, '\0')).has_value());
}

TEST(ClipboardImage, PrefersPngOverBitmap)
{
    QMimeData mime;
    // These bytes start like a PNG but do not decode, so getting them back unchanged shows that
    // PNG data is passed on without re-encoding. The bitmap set beside them is valid by itself.
    const QByteArray png("\x89PNG\r\n\x1a\nfake", 12);
    mime.setData(QStringLiteral("image/png"), png);
    mime.setData(QStringLiteral("application/x-qt-windows-mime;value=\"DIB\""), dib(40, 24, 0, 0, 12));
    const ZuvClipboardImage image = zuvClipboardImageFromMime(&mime);
    ASSERT_EQ(image.kind, ZuvClipboardImage::Kind::Image);
    EXPECT_EQ(image.bytes, png);
}

TEST(ClipboardImage, NoImageIsNotAnError)
{
    QMimeData mime;
    mime.setText(QStringLiteral("samo tekst"));
    EXPECT_EQ(zuvClipboardImageFromMime(&mime).kind, ZuvClipboardImage::Kind::NoImage);
}

TEST(ClipboardImage, AcceptsExactlyEightMebibytesAndRefusesOneMore)
{
    QMimeData mime;
    // The filler carries no PNG signature, so size alone separates the two halves of this test.
    mime.setData(QStringLiteral("image/png"), QByteArray(kMaxClipboardImageBytes, 'x'));
    EXPECT_EQ(zuvClipboardImageFromMime(&mime).kind, ZuvClipboardImage::Kind::Image);

    mime.setData(QStringLiteral("image/png"), QByteArray(kMaxClipboardImageBytes + 1, 'x'));
    const ZuvClipboardImage refused = zuvClipboardImageFromMime(&mime);
    EXPECT_EQ(refused.kind, ZuvClipboardImage::Kind::Error);
    EXPECT_EQ(refused.code, QStringLiteral("CLIPBOARD_IMAGE"));
    EXPECT_EQ(refused.message, QStringLiteral("Slika nije dostupna ili je veća od 8 MB."));
}

TEST(ClipboardImage, BrokenBitmapGivesItsMessage)
{
    QMimeData mime;
    // Only 10 bytes follow the 40-byte header, while a full 8-bit colour table needs 1024.
    mime.setData(QStringLiteral("application/x-qt-windows-mime;value=\"DIB\""), dib(40, 8, 0, 0, 10));
    const ZuvClipboardImage image = zuvClipboardImageFromMime(&mime);
    EXPECT_EQ(image.kind, ZuvClipboardImage::Kind::Error);
    EXPECT_EQ(image.message, QStringLiteral("Neispravna bitmap slika."));
}

TEST(ClipboardImage, BmpFileOfAnotherProgramGetsItsHeaderRecomputed)
{
    const QByteArray bitmap = dib(40, 24, 0, 0, 12);
    // The 12 bytes after BM are junk in place of size, reserved fields and offset; reading 54 from
    // the result proves they were not carried over.
    QByteArray bmpFile = QByteArray("BM") + QByteArray(12, '\x7f') + bitmap;
    QMimeData mime;
    mime.setData(QStringLiteral("image/bmp"), bmpFile);
    const ZuvClipboardImage image = zuvClipboardImageFromMime(&mime);
    ASSERT_EQ(image.kind, ZuvClipboardImage::Kind::Image);
    EXPECT_EQ(fileField(image.bytes, 10), 54u);
    EXPECT_EQ(image.bytes.mid(14), bitmap);
}

} // namespace
