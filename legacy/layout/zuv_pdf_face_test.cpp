/*
 * Tests how a face is identified and when Qt learns it. A face made from a standard name and one
 * made from the same file's bytes must be equal, since equality goes by id(), yet each keeps its
 * own byte buffer. Registrations and numbers belong to the process and outlast a single test, so
 * the test of first use runs its checks in a child process.
 */
#include "legacy/layout/zuv_pdf_face.h"

#include "platform/app_error.h"

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Each call reads the file anew and so returns a separate buffer, which the test of shared buffers
// relies on. A file that cannot be opened fails the test by name without stopping it, and the
// caller gets an empty array.
QByteArray systemFont(const char* file)
{
    QFile font(QStringLiteral("/usr/share/fonts/truetype/liberation2/") + QString::fromLatin1(file));
    EXPECT_TRUE(font.open(QIODevice::ReadOnly)) << file;
    return font.readAll();
}

// Other tests of this binary print with the same faces, so the first use is checked in a fresh
// copy of the process: the "threadsafe" style starts the binary anew for the statement.
TEST(ZuvPdfFace, StandardFaceIsRegisteredOnlyWhenFirstUsed)
{
    // The style is a flag of the whole binary; the old value is kept so that later death tests do
    // not inherit this one.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed gtest expectation in the child would not reach the parent. The checks therefore
    // gather their texts in a list, and the exit code carries the verdict: 0 for an empty list, 1
    // otherwise.
    EXPECT_EXIT(
        {
            QStringList wrong;
            const auto check = [&wrong](bool ok, const char* what) {
                if (!ok)
                    wrong << QString::fromLatin1(what);
            };
            const ZuvPdfFace face = ZuvPdfFace::standard(QStringLiteral("Times-BoldItalic"));
            check(!face.isNull(), "a face");
            check(!face.registered(), "not registered when made");
            check(face.id() > 0, "a number");
            check(face.bytes() == systemFont("LiberationSerif-BoldItalic.ttf"), "its file's bytes");
            check(!face.registered(), "the number and the bytes are known without Qt");

            check(face.family() == QStringLiteral("Liberation Serif"), "its family");
            check(face.registered(), "registered once its family is asked for");
            check(face.bold() && face.italic(), "bold and italic");
            // Every copy and every later request share the one registration.
            const ZuvPdfFace again = ZuvPdfFace::standard(QStringLiteral("Times-BoldItalic"));
            check(again.registered(), "a later request registered");
            check(again == face, "a later request the same face");
            if (!wrong.isEmpty()) {
                std::fprintf(stderr, "wrong: %s\n", qPrintable(wrong.join(QStringLiteral(", "))));
                // _Exit ends the child at once, without running static destructors or exit
                // handlers.
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ZuvPdfFace, StandardFaceIsTheFaceOfItsFile)
{
    struct Case
    {
        const char* name;
        const char* file;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {"Helvetica", "LiberationSans-Regular.ttf", false, false},
        {"Helvetica-Bold", "LiberationSans-Bold.ttf", true, false},
        {"Helvetica-Oblique", "LiberationSans-Italic.ttf", false, true},
        {"Times-Roman", "LiberationSerif-Regular.ttf", false, false},
        {"Times-Bold", "LiberationSerif-Bold.ttf", true, false},
    };
    for (const Case& c : cases) {
        // The standard face is made first, and its own flags must hold although the bytes are then
        // given with false, false: for Helvetica-Bold, bold() must still be true.
        const ZuvPdfFace standard = ZuvPdfFace::standard(QString::fromLatin1(c.name));
        // The same bytes given later are the same face (one number, one registration).
        const ZuvPdfFace given = ZuvPdfFace::fromBytes(systemFont(c.file), false, false);
        EXPECT_TRUE(given.registered()) << c.name;
        EXPECT_EQ(given.id(), standard.id()) << c.name;
        EXPECT_EQ(standard.family(), given.family()) << c.name;
        EXPECT_EQ(standard.bold(), c.bold) << c.name;
        EXPECT_EQ(standard.italic(), c.italic) << c.name;
        const QFont font = standard.font(10);
        EXPECT_EQ(font.family(), standard.family()) << c.name;
        EXPECT_EQ(font.bold(), c.bold) << c.name;
        EXPECT_EQ(font.italic(), c.italic) << c.name;
    }
}

TEST(ZuvPdfFace, AFaceHoldsTheVeryBytesItWasGiven)
{
    const ZuvPdfFace standard = ZuvPdfFace::standard(QStringLiteral("Helvetica"));
    // Another buffer with the same contents: the same face, over the caller's own buffer.
    const QByteArray given = systemFont("LiberationSans-Regular.ttf");
    // If the buffers were already one, the checks below would prove nothing, so the test stops
    // here.
    ASSERT_FALSE(given.isSharedWith(standard.bytes()));
    const ZuvPdfFace face = ZuvPdfFace::fromBytes(given, false, false);
    EXPECT_EQ(face, standard);
    EXPECT_TRUE(face.bytes().isSharedWith(given));
    EXPECT_FALSE(standard.bytes().isSharedWith(given));
}

TEST(ZuvPdfFace, FacesOfDifferentFilesHaveDifferentNumbers)
{
    const ZuvPdfFace sans = ZuvPdfFace::standard(QStringLiteral("Helvetica"));
    const ZuvPdfFace serif = ZuvPdfFace::standard(QStringLiteral("Times-Roman"));
    EXPECT_NE(sans.id(), serif.id());
    EXPECT_FALSE(sans == serif);
}

TEST(ZuvPdfFace, NullFaceHasNothing)
{
    const ZuvPdfFace face;
    EXPECT_TRUE(face.isNull());
    EXPECT_FALSE(face.registered());
    // Real faces have numbers above 0, so the null face equals none of them.
    EXPECT_EQ(face.id(), 0);
    EXPECT_TRUE(face.family().isEmpty());
    EXPECT_TRUE(face.bytes().isEmpty());
    EXPECT_FALSE(face.bold());
}

TEST(ZuvPdfFace, UnknownStandardNameIsRefused)
{
    try {
        // The name is refused by standard() itself, before anything is measured.
        ZuvPdfFace::standard(QStringLiteral("Courier"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), "Nepoznat standardni font: Courier");
    }
}

TEST(ZuvPdfFace, BytesThatAreNoFontAreRefusedEveryTime)
{
    const QByteArray junk("not a TrueType file");
    // The second round shows that the failed first one left nothing behind that lets the same
    // bytes pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ZuvPdfFace::fromBytes(junk, false, false);
            FAIL() << "no error, attempt " << attempt;
        } catch (const AppError& e) {
            EXPECT_STREQ(e.what(), "Neispravan TrueType font");
        }
    }
}

} // namespace
} // namespace zuv
