/*
 * Exercises the picture reader on real files in a temporary folder that is new for each test. put
 * writes files below PIC, pictures builds a reader for firm 12 and user 1, and error turns a
 * thrown ZuvError into its message so that refusals can be compared as text. The cases cover the
 * search order, letter case, refused names, links and the size limit.
 */
#include "legacy/layout/zuv_cmd_report_pictures.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

class PictureFolder : public ::testing::Test
{
protected:
    void SetUp() override { pic = dir.path() + QStringLiteral("/PIC"); }
    // Creates the missing parent folders first, since opening a file for writing does not. A
    // failed ASSERT leaves just this helper, not the test that called it.
    void put(const QString& relative, const QByteArray& bytes)
    {
        const QString path = pic + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The ids are given unpadded on purpose: the reader has to turn them into FIRMA_00012 and
    // USER_00001 itself.
    ZuvCmdReportPictures pictures() const { return ZuvCmdReportPictures(pic, QStringLiteral("12"), QStringLiteral("1")); }
    // When nothing is thrown the fixed text comes back, so a comparison with an expected message
    // fails visibly.
    QString error(const QString& name) const
    {
        try {
            pictures().read(name);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    QTemporaryDir dir;
    QString pic;
};

TEST_F(PictureFolder, FirmFolderWinsOverUserAndShared)
{
    put(QStringLiteral("FIRMA_00012/LOGO.PNG"), "firm");
    put(QStringLiteral("USER_00001/LOGO.PNG"), "user");
    put(QStringLiteral("LOGO.PNG"), "shared");
    put(QStringLiteral("USER_00001/POTPIS.PNG"), "user");
    put(QStringLiteral("POTPIS.PNG"), "shared");
    put(QStringLiteral("PECAT.PNG"), "shared");
    EXPECT_EQ(pictures().read(QStringLiteral("@PIC/LOGO.PNG")), QByteArray("firm"));
    EXPECT_EQ(pictures().read(QStringLiteral("@PIC/POTPIS.PNG")), QByteArray("user"));
    EXPECT_EQ(pictures().read(QStringLiteral("@PIC/PECAT.PNG")), QByteArray("shared"));
}

TEST_F(PictureFolder, NamesMatchWithoutRegardToCase)
{
    put(QStringLiteral("SLIKE/LOGO.PNG"), "logo");
    EXPECT_EQ(pictures().read(QStringLiteral("@PIC/slike\\logo.png")), QByteArray("logo"));
    // Adds a second folder that differs from SLIKE in case alone, so the error already arises at
    // the folder segment. This needs a file system that tells letter case apart.
    put(QStringLiteral("slike/Logo.png"), "other");
    EXPECT_EQ(error(QStringLiteral("@PIC/slike/logo.png")), QStringLiteral("Dupli naziv u PIC folderu"));
}

TEST_F(PictureFolder, MissingPicturesAndOtherNamesGiveNothing)
{
    EXPECT_EQ(pictures().read(QStringLiteral("LOGO.BMP")), std::nullopt);
    EXPECT_EQ(pictures().read(QStringLiteral("@PIC/NEMA.PNG")), std::nullopt);
}

TEST_F(PictureFolder, RefusesPathsThatLeaveTheFolder)
{
    for (const char* name : {"@PIC/../x.png", "@PIC/./x.png", "@PIC/C:/x.png", "@PIC/a//x.png", "@PIC/", "@PIC/@x/y.png",
                             "@PIC/FIRMA_00012/x.png", "@PIC/user_00001/x.png"})
        EXPECT_EQ(error(QString::fromLatin1(name)), QStringLiteral("Nedozvoljena putanja slike eRačuna")) << name;
    EXPECT_EQ(error(QStringLiteral("@PIC/slika.tif")), QStringLiteral("Nedozvoljen tip slike eRačuna"));
}

TEST_F(PictureFolder, RefusesLinks)
{
    put(QStringLiteral("real/LOGO.PNG"), "x");
    // The link's target lies inside PIC, which shows that links are refused as such and not just
    // when they lead out.
    QFile::link(pic + QStringLiteral("/real"), pic + QStringLiteral("/veza"));
    EXPECT_EQ(error(QStringLiteral("@PIC/veza/LOGO.PNG")), QStringLiteral("Veza u PIC folderu nije dozvoljena"));
    QDir().mkpath(dir.path() + QStringLiteral("/OTHER"));
    const QString linked = dir.path() + QStringLiteral("/PICLINK");
    QFile::link(pic, linked);
    // Here the root itself is the link; the message says "Veza ka", unlike the one for a link
    // found below the root.
    const ZuvCmdReportPictures viaLink(linked, QStringLiteral("12"), QStringLiteral("1"));
    try {
        viaLink.read(QStringLiteral("@PIC/real/LOGO.PNG"));
        ADD_FAILURE();
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Veza ka PIC folderu nije dozvoljena"));
    }
}

TEST_F(PictureFolder, PicturesUpToEightMegabytes)
{
    put(QStringLiteral("VELIKA.PNG"), QByteArray(8388608, 'x'));
    EXPECT_EQ(pictures().read(QStringLiteral("@PIC/VELIKA.PNG"))->size(), 8388608);
    // One byte above 8388608, the smallest size that must be refused.
    put(QStringLiteral("PREVELIKA.PNG"), QByteArray(8388609, 'x'));
    EXPECT_EQ(error(QStringLiteral("@PIC/PREVELIKA.PNG")), QStringLiteral("Slika prelazi 8 MB"));
}

} // namespace
} // namespace zuv
