/*
 * Checks that a Windows family name is mapped to the face that stands in for it, and that the
 * monospace and button fonts really resolve to those faces.
 */
#include "reports/host/zuv_screen_fonts.h"

#include <QFontInfo>
#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(ScreenFonts, WindowsFacesBecomeThePackagedOnes)
{
    // Matching ignores case and surrounding blanks; a family without a mapping, such as Arial,
    // comes back as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"Segoe UI", "DejaVu Sans"},         {"segoe ui", "DejaVu Sans"},     {"Consolas", "DejaVu Sans Mono"},
        {" Courier New ", "Liberation Mono"}, {"Arial", "Arial"},             {"", ""},
    };
    for (const auto& [named, mapped] : cases)
        EXPECT_EQ(zuvScreenFontFamily(QString::fromLatin1(named)).toStdString(), mapped) << named;
    // The faces are installed: what the widgets get is the face asked for.
    EXPECT_EQ(QFontInfo(zuvMonospaceFont(14)).family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(QFontInfo(zuvMonospaceFont(14)).fixedPitch());
    EXPECT_EQ(QFontInfo(zuvButtonFont()).family(), QStringLiteral("DejaVu Sans"));
}

} // namespace
} // namespace zuv
