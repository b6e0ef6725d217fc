#include "legacy/layout/zuv_report_fonts.h"

#include "legacy/layout/zuv_frp_test_support.h"
#include "legacy/layout/zuv_pdf_test_tools.h"

#include <QFile>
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
    zuvForgetReportFonts();
    const ZuvFrpPdf pdf = createZuvReportPdf();
    EXPECT_EQ(pdf.sans.family(), QStringLiteral("DejaVu Sans"));
    // No arialbi in that folder: the metric-compatible bold italic face stands for it.
    ASSERT_TRUE(pdf.sansBoldItalic.has_value());
    EXPECT_EQ(pdf.sansBoldItalic->family(), QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(pdf.sansBoldItalic->bold());
    EXPECT_TRUE(pdf.sansBoldItalic->italic());
    EXPECT_TRUE(zuvReportFontCached(QStringLiteral("arialbi")));
    EXPECT_EQ(pdf.serifBold.family(), QStringLiteral("Liberation Serif"));
    zuvForgetReportFonts();
}

TEST(ZuvReportFonts, MenuRenderersUseTheStandardFacesEmbedded)
{
    const ZuvFrpPdf pdf = createZuvReportPdf(true);
    EXPECT_EQ(pdf.serif.family(), pdf.sans.family());
    EXPECT_TRUE(pdf.serifBold.bold());
    ZuvFrpPrepared r = test::report({QStringLiteral("Meni")}, {{QStringLiteral("Izbor ~")}});
    const test::PdfFile file(pdf.render({r}));
    EXPECT_TRUE(file.everyFontEmbedded());
    EXPECT_TRUE(file.text().contains(QStringLiteral("Izbor č")));
}

} // namespace
} // namespace zuv
