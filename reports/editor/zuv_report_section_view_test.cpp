// The section view's text exchange, headless: field values written back by code points, and the
// "#" marks of a hidden option's parameter definition taken off and put back.

#include "reports/editor/zuv_report_section_view.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(SectionFields, ValuesAreWrittenIntoTheirCodePointRangesLastFirst)
{
    // "😀" is two UTF-16 units but one code point; "č" before the second field is one of each.
    const QString base = QStringLiteral("😀PROMPT=Stari\nOPIS=čaša\nCALL=X.CMD");
    struct Case
    {
        QList<ZuvFieldEdit> edits;
        QString expected;
    };
    const Case cases[] = {
        {{}, base},
        {{{8, 13, QStringLiteral("Novi naziv")}}, QStringLiteral("😀PROMPT=Novi naziv\nOPIS=čaša\nCALL=X.CMD")},
        {{{8, 13, QStringLiteral("A")}, {19, 23, QStringLiteral("šolja")}, {29, 34, QStringLiteral("Y.CMD")}},
         QStringLiteral("😀PROMPT=A\nOPIS=šolja\nCALL=Y.CMD")},
        // The order given does not matter; an empty value stays a value.
        {{{29, 34, QString()}, {8, 13, QStringLiteral("B")}}, QStringLiteral("😀PROMPT=B\nOPIS=čaša\nCALL=")},
        // A range beyond the text is left alone.
        {{{30, 99, QStringLiteral("x")}}, base},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zuvApplyFieldEdits(base, c.edits), c.expected);
}

TEST(SectionFields, AHiddenDefinitionLosesItsMarksForTheEditorAndGetsThemBack)
{
    const QString hidden = QStringLiteral("{'P2',;\n#  'D2',;\n\n  #'M'}");
    EXPECT_EQ(zuvWithoutHiddenMarks(hidden), QStringLiteral("{'P2',;\n  'D2',;\n'M'}"));
    EXPECT_EQ(zuvWithHiddenMarks(QStringLiteral("{'P2',;\n'D2'}")), QStringLiteral("{'P2',;\n#'D2'}"));
    EXPECT_EQ(zuvWithHiddenMarks(QStringLiteral("{'P2'}")), QStringLiteral("{'P2'}"));
    EXPECT_EQ(zuvWithHiddenMarks(QStringLiteral("{'P2',;\n#'D2'}")), QStringLiteral("{'P2',;\n#'D2'}"));
}

} // namespace
} // namespace zuv
