// The command catalogue, its aliases and the printed manual, headless.

#include "reports/command_help/zuv_command_catalogue.h"

#include "ui/help/document/zuv_help_pdf.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Checks the catalogue through its public functions: order and completeness of the entries, word
// lookup through aliases, lookup at a position in a source line, and the manual as chapters, as a
// rich document and as a PDF. The document tests flatten the delta into one text per operation, so
// a position found in the texts is also the position of that operation in the delta, and the
// heading level is read from there. Expected counts, titles and texts are pinned literally, so a
// change to the catalogue or the manual text usually needs a matching change here.
QStringList inserts(const ZuvDocValue& document)
{
    QStringList texts;
    for (const ZuvDocValue& operation : document.map().find(QStringLiteral("delta"))->list())
        texts.append(operation.map().find(QStringLiteral("insert"))->text());
    return texts;
}

// Level 0 stands for body text, an operation without attributes. Levels 1 and 2 separate chapter
// heads from the section and entry titles below them.
int headerOf(const ZuvDocValue& operation)
{
    const ZuvDocValue* attributes = operation.map().find(QStringLiteral("attributes"));
    return attributes ? int(attributes->map().find(QStringLiteral("header"))->integer()) : 0;
}

TEST(ZuvCommandCatalogue, HoldsFortyCommandsThenElevenLayoutElementsInOrder)
{
    const std::vector<ZuvCommandHelp>& catalogue = zuvReportCommandCatalogue();
    // Stops the test on a wrong size, because the fixed indexes further down, such as 45, would
    // otherwise read past the end.
    ASSERT_EQ(catalogue.size(), 51u);
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const ZuvCommandHelp& entry = catalogue[i];
        // The flag must agree with the position: indexes 0 to 39 are commands and functions, 40 to
        // 50 are layout elements. A new command therefore shifts this boundary and the indexes
        // below.
        EXPECT_EQ(entry.frp, i >= 40) << entry.name.toStdString();
        EXPECT_EQ(entry.name, entry.name.toUpper());
        EXPECT_FALSE(entry.syntax.isEmpty() || entry.description.isEmpty() || entry.example.isEmpty()) << entry.name.toStdString();
        // Four line breaks allow an example of at most five lines.
        EXPECT_LE(entry.example.count(QLatin1Char('\n')), 4) << entry.name.toStdString();
    }
    EXPECT_EQ(catalogue.front().name, "SPACE");
    EXPECT_EQ(catalogue[39].name, "RACUNALL");
    EXPECT_EQ(catalogue[40].name, "TITLE");
    EXPECT_EQ(catalogue.back().name, "TOTAL");
    EXPECT_EQ(catalogue[16].syntax, "DIALOG cTekst\nDIALOG OFF");
    EXPECT_EQ(catalogue[45].syntax, "Text={izraz, \"L\"|\"C\"|\"R\" [, font]}");
    QStringList warned;
    for (const ZuvCommandHelp& entry : catalogue) {
        if (!entry.note.isEmpty())
            warned.append(entry.name);
    }
    // The comparison is ordered, so this pins which entries carry a warning and also their
    // relative order in the catalogue.
    EXPECT_EQ(warned, (QStringList{"DIALOG", "SETPARAM_I", "SRCH_FLD", "RACUNALL", "TOTAL"}));
}

TEST(ZuvCommandCatalogue, WordsFindTheirEntryInAnyCaseThroughTheAliases)
{
    const struct
    {
        const char* word;
        const char* entry; // nullptr: no help
    } cases[] = {
        {"PARAMETERS", "PARAM"}, {"else", "IF"},          {"ElseIf", "IF"},        {"endif", "IF"},
        {"call_frp2", "CALL_FRP"}, {"Trim", "RTRIM"},     {"next", "FOR"},         {"EndCase", "DO"},
        {"procedure", "FUNCTION"}, {"pr_nizp3", "PR_NIZP"}, {"space", "SPACE"},    {"Total", "TOTAL"},
        {"AND", nullptr},        {"LEN1", nullptr},       {"", nullptr},           {"ENDFOR", nullptr},
    };
    for (const auto& c : cases) {
        const ZuvCommandHelp* found = zuvReportCommandHelp(QString::fromLatin1(c.word));
        // A word without an entry ends its case here, since the name check below dereferences the
        // result.
        if (!c.entry) {
            EXPECT_EQ(found, nullptr) << c.word;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.word;
        EXPECT_EQ(found->name, QString::fromLatin1(c.entry)) << c.word;
    }
}

TEST(ZuvCommandCatalogue, TheManualHasThreeChaptersOfShortSections)
{
    const std::vector<ZuvManualChapter>& chapters = zuvReportManualChapters();
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].name, "Editor");
    EXPECT_EQ(chapters[1].name, "CMD");
    EXPECT_EQ(chapters[2].name, "FRP");
    EXPECT_EQ(chapters[0].sections.size(), 9u);
    EXPECT_EQ(chapters[1].sections.size(), 7u);
    EXPECT_EQ(chapters[2].sections.size(), 6u);
    EXPECT_EQ(chapters[0].sections[3].title, "Pretraga i zamena");
    EXPECT_TRUE(chapters[0].sections[2].text.contains(QStringLiteral("„Prikaži…” otvara taj fajl")));
    EXPECT_TRUE(chapters[2].sections.back().text.endsWith(QStringLiteral("Izmena izvora ne menja već formirani PDF.")));
}

TEST(ZuvCommandCatalogue, ThePrintedManualHoldsTheChaptersThenEveryEntryWithItsWarningOnItsOwnLine)
{
    const ZuvDocValue document = zuvReportManualDocument();
    EXPECT_EQ(document.map().find(QStringLiteral("title"))->text(), "ZUVWEB — Editor, CMD i FRP");
    const ZuvDocList& delta = document.map().find(QStringLiteral("delta"))->list();
    const QStringList texts = inserts(document);
    QStringList chapterHeads;
    int entryHeads = 0;
    bool inCatalogue = false;
    for (size_t i = 0; i < delta.size(); ++i) {
        // Each level 1 heading sets the flag anew, so it is true only for operations after the
        // catalogue's own head.
        if (headerOf(delta[i]) == 1) {
            // The insert keeps its closing line break, which is why the expected heads end in one.
            chapterHeads.append(texts[int(i)]);
            inCatalogue = texts[int(i)] == "Katalog komandi\n";
        } else if (headerOf(delta[i]) == 2 && inCatalogue) {
            // Section titles in the three chapters are level 2 as well; counting only behind the
            // catalogue head leaves one heading for each entry.
            ++entryHeads;
        }
    }
    EXPECT_EQ(chapterHeads, (QStringList{"Editor\n", "CMD\n", "FRP\n", "Katalog komandi\n"}));
    EXPECT_EQ(entryHeads, 51);
    // Editor's first section: its title as a heading, then its text and a blank line.
    const qsizetype first = texts.indexOf(QStringLiteral("Fajl i mesto čuvanja\n"));
    // A missing title gives -1, which must not reach the unsigned index below.
    ASSERT_GT(first, 0);
    EXPECT_EQ(headerOf(delta[size_t(first)]), 2);
    EXPECT_TRUE(texts[first + 1].endsWith(QStringLiteral("pre izvršavanja.\n\n")));
    EXPECT_EQ(headerOf(delta[size_t(first + 1)]), 0);
    // An entry with a warning: description, the warning alone, then the example.
    const qsizetype dialog = texts.indexOf(QStringLiteral("DIALOG\n"));
    ASSERT_GT(dialog, 0);
    // Syntax and description share one insert. The two-line syntax keeps its own break, so only
    // its first line stands beside the label.
    EXPECT_EQ(texts[dialog + 1], "Sintaksa: DIALOG cTekst\nDIALOG OFF\nStara ZUV naredba za prikaz i zatvaranje statusne poruke "
                                 "tokom obrade. Nije definicija formulara sa poljima.\n");
    EXPECT_TRUE(texts[dialog + 2].startsWith(QStringLiteral("Ova stara naredba nije podržana")));
    EXPECT_TRUE(texts[dialog + 2].endsWith(QStringLiteral("DIALOG naredbe.\n")));
    EXPECT_EQ(texts[dialog + 3], "Primer:\nDIALOG 'Obrada podataka...'\n// obrada\nDIALOG OFF\n\n");
    // Without a warning the example follows the description at once.
    const qsizetype space = texts.indexOf(QStringLiteral("SPACE\n"));
    // Offset 1 holds syntax and description, so an entry without a warning has its example at
    // offset 2.
    EXPECT_EQ(texts[space + 2], "Primer:\ncPolje := Space(30)\n\n");
    for (const char* warned : {"SETPARAM_I\n", "SRCH_FLD\n", "RACUNALL\n", "TOTAL\n"}) {
        const qsizetype at = texts.indexOf(QString::fromLatin1(warned));
        ASSERT_GT(at, 0) << warned;
        // The warning takes offset 2 and pushes the example to offset 3.
        EXPECT_FALSE(texts[at + 2].startsWith(QStringLiteral("Primer:"))) << warned;
        EXPECT_TRUE(texts[at + 3].startsWith(QStringLiteral("Primer:"))) << warned;
    }
}

TEST(ZuvCommandCatalogue, ThePrintedManualIsAPdfThatOutsideToolsRead)
{
    const QByteArray pdf = ZuvHelpPdf::build(zuvReportManualDocument());
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The signature check above still runs on a machine without the tool; only the text extraction
    // is skipped.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("manual.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing flushes buffered bytes, so the other process reads the complete PDF.
    file.close();
    QProcess process;
    // The last argument, a dash, sends the extracted text to standard output, where it is read
    // back.
    process.start(pdftotext, {QStringLiteral("-layout"), file.fileName(), QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("ZUVWEB — Editor, CMD i FRP")));
    EXPECT_TRUE(text.contains(QStringLiteral("Katalog komandi")));
    EXPECT_TRUE(text.contains(QStringLiteral("RACUNALL")));
    // The accented letter in this sentence also checks that text beyond ASCII can be extracted
    // again.
    EXPECT_TRUE(text.contains(QStringLiteral("TOTAL_TYPE=PAGE nije podržan u ovoj verziji.")));
}

TEST(ZuvCommandCatalogue, TheCatalogueHoldsFortyCommandsThenElevenLayoutElements)
{
    const std::vector<ZuvCommandHelp>& all = zuvReportCommandCatalogue();
    ASSERT_EQ(all.size(), 51u);
    // Collects the names to prove them unique: a duplicate would leave the set smaller than 51.
    QSet<QString> names;
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].frp, i >= 40) << all[i].name.toStdString();
        EXPECT_EQ(all[i].name, all[i].name.toUpper());
        EXPECT_FALSE(all[i].syntax.isEmpty() || all[i].description.isEmpty() || all[i].example.isEmpty()) << all[i].name.toStdString();
        names.insert(all[i].name);
    }
    EXPECT_EQ(names.size(), 51);
    EXPECT_EQ(all.front().name, QStringLiteral("SPACE"));
    EXPECT_EQ(all[39].name, QStringLiteral("RACUNALL"));
    EXPECT_EQ(all.back().name, QStringLiteral("TOTAL"));
    EXPECT_EQ(all.back().note, QStringLiteral("TOTAL_TYPE=PAGE nije podržan u ovoj verziji."));
    EXPECT_TRUE(zuvReportCommandHelp(QStringLiteral("DIALOG"))->note.startsWith(u"Ova stara naredba nije podržana"));
    EXPECT_TRUE(zuvReportCommandHelp(QStringLiteral("SPACE"))->note.isEmpty());
}

TEST(ZuvCommandCatalogue, FifteenAliasesLeadToTheirEntriesInAnyLetterCase)
{
    const std::pair<const char*, const char*> aliases[] = {
        {"PARAMETERS", "PARAM"}, {"else", "IF"},       {"ElseIf", "IF"},       {"endif", "IF"},         {"NEXT", "FOR"},
        {"while", "DO"},         {"ENDDO", "DO"},      {"case", "DO"},         {"OTHERWISE", "DO"},     {"endcase", "DO"},
        {"procedure", "FUNCTION"}, {"call_frp2", "CALL_FRP"}, {"PR_NIZP2", "PR_NIZP"}, {"pr_nizp3", "PR_NIZP"}, {"trim", "RTRIM"}};
    for (const auto& [word, name] : aliases) {
        const ZuvCommandHelp* found = zuvReportCommandHelp(QString::fromLatin1(word));
        ASSERT_TRUE(found) << word;
        EXPECT_EQ(found->name, QString::fromLatin1(name)) << word;
    }
    EXPECT_FALSE(zuvReportCommandHelp(QStringLiteral("AND")));
    // The whole word has to match; LEN has an entry, but LEN1 is not cut down to it.
    EXPECT_FALSE(zuvReportCommandHelp(QStringLiteral("LEN1")));
}

TEST(ZuvCommandCatalogue, TheWordAtAnOffsetIsFoundOutsideQuotesAndComments)
{
    struct Case
    {
        const char* line;
        // Zero-based. In the first line the word covers 5 to 7, so 8 is just behind it and still
        // counts, while 9 already belongs to the next word.
        int offset;
        const char* name; // "" for none
    };
    // The last two cases lie outside the line: -1 is before it, and 2 is beyond the position just
    // behind its single character.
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
        const ZuvCommandHelp* found = zuvReportCommandAt(QString::fromLatin1(c.line), c.offset);
        // No entry becomes a null string, which Qt compares as equal to the empty expected name,
        // so both outcomes share one check.
        EXPECT_EQ(found ? found->name : QString(), QString::fromLatin1(c.name)) << c.line << " @" << c.offset;
    }
}

} // namespace
} // namespace zuv
