// The VAT parameter file's values as the dialog shows them and the file a save writes.
#include "vat/pdv_config_dialog.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(PdvConfigDialogTest, CodeValuesLoseTheirQuotesAndGetThemBack)
{
    const struct
    {
        const char* kind;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"code", "'AB''C'", "AB'C"},   {"code", "\"x\"\"y\"", "x\"y"}, {"code", "'", "'"},
        {"code", "'abc", "'abc"},      {"code", "''", ""},             {"bool", "'.T.'", "'.T.'"},
        {"text", "'AB''C'", "'AB''C'"}, {"array", "{\"4350\"}", "{\"4350\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdvConfigDisplay(s(c.kind), s(c.stored)), s(c.shown)) << c.kind << ' ' << c.stored;

    // Written back: a code between single quotes, doubled inside; an empty code an empty line.
    EXPECT_EQ(pdvConfigPreview(s("x\ny\nz"), {{s("code"), s("AB'C")}, {s("code"), QString()}, {s("bool"), s(".T.")}}),
              s("'AB''C'\n\n.T."));
}

TEST(PdvConfigDialogTest, ThePreviewKeepsTheFileLineEndsAndItsOtherLines)
{
    const QList<std::pair<QString, QString>> one{{s("text"), s("A=2")}};
    EXPECT_EQ(pdvConfigPreview(s("A=1\r\nB=1\r\n; kraj"), one), s("A=2\r\nB=1\r\n; kraj"));
    EXPECT_EQ(pdvConfigPreview(s("A=1\nB=1\n"), one), s("A=2\nB=1\n"));
    // A lone CR counts as a line end; the file is joined with LF then.
    EXPECT_EQ(pdvConfigPreview(s("A=1\rB=1"), one), s("A=2\nB=1"));
    // Fewer lines than parameters: the missing ones are added.
    EXPECT_EQ(pdvConfigPreview(QString(), {{s("text"), s("A")}, {s("text"), QString()}, {s("text"), s("C")}}), s("A\n\nC"));
    EXPECT_EQ(pdvConfigScopeLabel(s("shared")), s("APL — osnovni fajl"));
    EXPECT_EQ(pdvConfigScopeLabel(s("firm")), s("FIRMA"));
    EXPECT_EQ(pdvConfigScopeLabel(s("x")), s("x"));
}

} // namespace
