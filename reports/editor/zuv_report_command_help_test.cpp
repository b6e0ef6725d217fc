// The command catalogue, headless: its 51 entries and 15 aliases, and the word at an offset of a
// source line.

#include "reports/editor/zuv_report_command_help.h"

#include <QSet>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Pins the size, the order and the completeness of the catalogue. Adding an entry means changing
// the numbers here as well.
TEST(CommandHelp, TheCatalogueHoldsFortyCommandsThenElevenLayoutElements)
{
    const QList<ZuvCommandHelp>& all = zuvReportCommandCatalogue();
    ASSERT_EQ(all.size(), 51);
    QSet<QString> names;
    for (int i = 0; i < all.size(); ++i) {
        // The flag must flip exactly at index 40, which proves that no layout element stands among
        // the commands or the other way round.
        EXPECT_EQ(all[i].frp, i >= 40) << all[i].name.toStdString();
        EXPECT_EQ(all[i].name, all[i].name.toUpper());
        EXPECT_FALSE(all[i].syntax.isEmpty() || all[i].description.isEmpty() || all[i].example.isEmpty()) << all[i].name.toStdString();
        names.insert(all[i].name);
    }
    // A duplicate name would leave the set smaller than the list, and the lookup would reach only
    // the first of the two.
    EXPECT_EQ(names.size(), 51);
    EXPECT_EQ(all.first().name, QStringLiteral("SPACE"));
    EXPECT_EQ(all[39].name, QStringLiteral("RACUNALL"));
    EXPECT_EQ(all.last().name, QStringLiteral("TOTAL"));
    EXPECT_EQ(all.last().note, QStringLiteral("TOTAL_TYPE=PAGE nije podržan u ovoj verziji."));
    EXPECT_TRUE(zuvReportCommandHelp(QStringLiteral("DIALOG"))->note.startsWith(u"Ova stara naredba nije podržana"));
    EXPECT_TRUE(zuvReportCommandHelp(QStringLiteral("SPACE"))->note.isEmpty());
}

// The words are spelled in mixed case on purpose, so the upper-casing is tested along with the
// alias table.
TEST(CommandHelp, FifteenAliasesLeadToTheirEntriesInAnyLetterCase)
{
    const std::pair<const char*, const char*> aliases[] = {
        {"PARAMETERS", "PARAM"}, {"else", "IF"},       {"ElseIf", "IF"},       {"endif", "IF"},         {"NEXT", "FOR"},
        {"while", "DO"},         {"ENDDO", "DO"},      {"case", "DO"},         {"OTHERWISE", "DO"},     {"endcase", "DO"},
        {"procedure", "FUNCTION"}, {"call_frp2", "CALL_FRP"}, {"PR_NIZP2", "PR_NIZP"}, {"pr_nizp3", "PR_NIZP"}, {"trim", "RTRIM"}};
    for (const auto& [word, name] : aliases) {
        const auto found = zuvReportCommandHelp(QString::fromLatin1(word));
        // Stops the test here when nothing was found, since the next line dereferences the result.
        ASSERT_TRUE(found) << word;
        EXPECT_EQ(found->name, QString::fromLatin1(name)) << word;
    }
    EXPECT_FALSE(zuvReportCommandHelp(QStringLiteral("AND")));
    // A known name with something added must not match.
    EXPECT_FALSE(zuvReportCommandHelp(QStringLiteral("LEN1")));
}

TEST(CommandHelp, TheWordAtAnOffsetIsFoundOutsideQuotesAndComments)
{
    struct Case
    {
        const char* line;
        int offset;
        const char* name; // "" for none
    };
    // Offsets count from zero. In "? 'it''s' + Upper(c)" the text closes at 8 and Upper begins at
    // 12, so 13 falls inside the word. The line "x" has length 1 and accepts offsets 0 and 1,
    // which makes -1 and 2 the nearest ones outside.
    const Case cases[] = {
        {"n := Len(aStavke)", 5, "LEN"},
        {"n := Len(aStavke)", 8, "LEN"},      // right behind the word
        {"n := Len(aStavke)", 9, ""},         // aStavke
        {"IF x .AND. y", 6, ""},              // AND has no entry
        {"? 'Len(x)' + Upper(c)", 4, ""},     // inside quotes
        {"? 'it''s Len' + Upper(c)", 10, ""}, // a doubled quote does not end the text
        {"? 'it''s' + Upper(c)", 13, "UPPER"},
        {"x := 1 // Len(x)", 12, ""},
        {"x := 1 && Len(x)", 12, ""},
        {"   * Len(x)", 6, ""},
        {"x := 2 * Len(y)", 10, "LEN"},       // "*" after code is no comment
        {"NOTE Len(x)", 6, "LEN"},
        {"Len1(x)", 1, ""},
        {"endif", 0, "IF"},
        {"x", -1, ""},
        {"x", 2, ""},
    };
    for (const Case& c : cases) {
        const auto found = zuvReportCommandAt(QString::fromLatin1(c.line), c.offset);
        // No entry has an empty name, so an empty string can stand for "none" without hiding a
        // wrong match.
        EXPECT_EQ(found ? found->name : QString(), QString::fromLatin1(c.name)) << c.line << " @" << c.offset;
    }
}

} // namespace
} // namespace zuv
