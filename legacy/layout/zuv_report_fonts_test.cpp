/*
 * Checks which font files stand behind a report renderer, when renderers share their faces, and
 * how the fonts end up in the PDF. The tests that change the fonts folder point WINDIR at a
 * temporary one and forget the font bytes kept by the process, because kept bytes would hide the
 * change. They copy DejaVu Sans from the system's font folder, so it must be installed there. The
 * other tests draw small reports and read the font list and the text back from the PDF.
 */
#include "legacy/layout/zuv_report_fonts.h"

#include "legacy/layout/zuv_frp_test_support.h"
#include "legacy/layout/zuv_pdf_test_tools.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(ZuvReportFonts, WindowsFontsFolderWinsAndMissingFilesFallBack)
{
    QTemporaryDir windir;
    QDir().mkpath(windir.path() + QStringLiteral("/Fonts"));
    // A Windows "arial" that is in truth DejaVu Sans, so the test can tell where the face came from.
    QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), windir.path() + QStringLiteral("/Fonts/arial.ttf"));
    const test::ScopedEnv env("WINDIR", windir.path());
    // Bytes read by an earlier test in this process would otherwise be used, and the new folder
    // would never be opened.
    zuvForgetReportFonts();
    const ZuvFrpPdf pdf = createZuvReportPdf();
    // The family comes from the font's contents, not from the file name arial.ttf.
    EXPECT_EQ(pdf.sans.family(), QStringLiteral("DejaVu Sans"));
    // No arialbi in that folder: the metric-compatible bold italic face stands for it.
    ASSERT_TRUE(pdf.sansBoldItalic.has_value());
    EXPECT_EQ(pdf.sansBoldItalic->family(), QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(pdf.sansBoldItalic->bold());
    EXPECT_TRUE(pdf.sansBoldItalic->italic());
    // The bytes are kept under the Windows name even though a packaged file supplied them.
    EXPECT_TRUE(zuvReportFontCached(QStringLiteral("arialbi")));
    EXPECT_EQ(pdf.serifBold.family(), QStringLiteral("Liberation Serif"));
    // Keeps the temporary folder's font from reaching later tests.
    zuvForgetReportFonts();
}

TEST(ZuvReportFonts, RenderersOfAProcessShareTheirFacesUntilTheFontsAreForgotten)
{
    zuvForgetReportFonts();
    const ZuvFrpPdf first = createZuvReportPdf();
    const ZuvFrpPdf second = createZuvReportPdf();
    EXPECT_EQ(second.sans.id(), first.sans.id());
    // isSharedWith compares buffers, not contents, so a second copy of equal bytes would fail
    // here.
    EXPECT_TRUE(second.serifBold.bytes().isSharedWith(first.serifBold.bytes()));
    ZuvFrpPrepared r = test::report({QStringLiteral("Artikal")}, {{QStringLiteral("Šljiva")}});
    EXPECT_EQ(test::PdfFile(second.render({r})).fonts(), test::PdfFile(first.render({r})).fonts());

    // A fonts folder changed meanwhile counts from the moment the bytes read are forgotten.
    QTemporaryDir windir;
    QDir().mkpath(windir.path() + QStringLiteral("/Fonts"));
    QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), windir.path() + QStringLiteral("/Fonts/arial.ttf"));
    const test::ScopedEnv env("WINDIR", windir.path());
    // WINDIR has changed, but all eight names are still held, so no file is read again.
    EXPECT_EQ(createZuvReportPdf().sans.family(), first.sans.family());
    zuvForgetReportFonts();
    const ZuvFrpPdf changed = createZuvReportPdf();
    EXPECT_EQ(changed.sans.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_NE(changed.sans.id(), first.sans.id());
    // This face is rebuilt from a new buffer as well. With no times file in either folder the
    // contents are the same, and so must the id be.
    EXPECT_EQ(changed.serif.id(), first.serif.id());
    zuvForgetReportFonts();
}

TEST(ZuvReportFonts, MenuRenderersUseTheStandardFacesEmbedded)
{
    const ZuvFrpPdf pdf = createZuvReportPdf(true);
    EXPECT_EQ(pdf.serif.family(), pdf.sans.family());
    EXPECT_TRUE(pdf.serifBold.bold());
    ZuvFrpPrepared r = test::report({QStringLiteral("Meni")}, {{QStringLiteral("Izbor ~")}});
    const test::PdfFile file(pdf.render({r}));
    // PDF readers may supply the standard Helvetica themselves, so a file could leave it out; here
    // it has to be embedded.
    EXPECT_TRUE(file.everyFontEmbedded());
    // The "~" in the cell comes out as "č", which the standard face must therefore be able to
    // draw.
    EXPECT_TRUE(file.text().contains(QStringLiteral("Izbor č")));
}

TEST(ZuvReportFonts, TheDejaVuFacesAreBuiltIntoTheProgramAsTheLastFallback)
{
    const QStringList folders = zuvReportFontFolders();
    ASSERT_FALSE(folders.isEmpty());
    // The list is searched in order, so a file in an earlier folder wins over the built-in one of
    // the same name.
    EXPECT_EQ(folders.last(), QStringLiteral(":/zuv/fonts/"));
    // DejaVuSansMono stands in for none of the eight report faces, but it must be built in too.
    for (const char* name : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif", "DejaVuSerif-Bold", "DejaVuSansMono"}) {
        QFile file(QStringLiteral(":/zuv/fonts/") + QLatin1String(name) + QStringLiteral(".ttf"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const ZuvPdfFace face = ZuvPdfFace::fromBytes(file.readAll(), false, false);
        EXPECT_TRUE(face.family().startsWith(QStringLiteral("DejaVu"))) << name;
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/zuv/fonts/LICENSE")));

    // A report drawn with the built-in face embeds it.
    QFile sans(QStringLiteral(":/zuv/fonts/DejaVuSans.ttf"));
    ASSERT_TRUE(sans.open(QIODevice::ReadOnly));
    // The menu renderer needs no font files, so only the face replaced below comes from the
    // built-in ones.
    ZuvFrpPdf pdf = createZuvReportPdf(true);
    pdf.sans = ZuvPdfFace::fromBytes(sans.readAll(), false, false);
    const test::PdfFile file(pdf.render({test::report({QStringLiteral("Artikal")}, {{QStringLiteral("Šljiva")}})}));
    EXPECT_TRUE(file.everyFontEmbedded());
    EXPECT_TRUE(file.fonts().join(u'\n').contains(QStringLiteral("DejaVuSans"))) << file.fonts().join(u'\n').toStdString();
}

TEST(ZuvReportFonts, EmbeddedFacesAreMarkedAsSubsets)
{
    ZuvFrpPrepared r = test::report({QStringLiteral("Artikal"), QStringLiteral("Iznos")},
                                    {{QStringLiteral("Šljiva"), QStringLiteral("1.234,50")}});
    const test::PdfFile file(createZuvReportPdf().render({r}));
    const QStringList rows = file.fonts();
    ASSERT_FALSE(rows.isEmpty());
    // A subset's name carries six capital letters and a plus sign, as in "ABCDEF+DejaVuSans".
    static const QRegularExpression tagged(QStringLiteral("^[A-Z]{6}\\+\\S+"));
    for (const QString& row : rows) {
        const QStringList cols = row.simplified().split(u' ');
        ASSERT_GE(cols.size(), 6) << row.toStdString();
        EXPECT_TRUE(tagged.match(cols.first()).hasMatch()) << row.toStdString();
        // Counted from the end because the font type may itself contain blanks. The last four
        // columns are the subset mark, the Unicode mark, the object number and its generation.
        EXPECT_EQ(cols[cols.size() - 4], QStringLiteral("yes")) << "pdffonts sees a subset: " << row.toStdString();
    }
    EXPECT_TRUE(file.structureIsValid());
    EXPECT_TRUE(file.text().contains(QStringLiteral("Šljiva")));
}

} // namespace
} // namespace zuv
