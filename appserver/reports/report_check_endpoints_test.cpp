// The editor's check of menus and report layouts: what the navigation and the layout compiler would
// refuse or pass over, found without running anything, and the check route listing it.

#include "appserver/reports/report_design.h"

#include "testing/zuv_server_test_call.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// One text with at most one finding expected. The pointers are not owned, so a text built at run
// time has to outlive the table that refers to it.
struct Case
{
    const char* file;
    const char* text;
    int line; // 0: nothing listed
    const char* severity;
    const char* message; // the start of the message
};

// Printed beside a failed expectation, so that the log shows what was found instead of only a
// count.
QString listed(const QJsonArray& issues)
{
    return QString::fromUtf8(QJsonDocument(issues).toJson(QJsonDocument::Compact));
}

// Expects exactly one issue for each faulty text, so a check that reports the same fault twice
// fails here as well.
void expectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        const QString text = QString::fromUtf8(c.text);
        // The checkers are called directly and not through programCheck, so neither its sorting
        // nor its error list plays a part. The extension is compared as written, so layouts in
        // these tables need ".FRP" in capitals.
        const QJsonArray issues = file.endsWith(u".FRP") ? layoutCheckIssues(text) : menuCheckIssues(file, text);
        if (c.line == 0) {
            EXPECT_TRUE(issues.isEmpty()) << c.text << listed(issues).toStdString();
            continue;
        }
        // An assertion and not an expectation, because issues[0] below needs an element. When it
        // fails the function returns, and the remaining cases are not tried.
        ASSERT_EQ(issues.size(), 1) << c.text << listed(issues).toStdString();
        const QJsonObject issue = issues[0].toObject();
        EXPECT_EQ(issue.value(QStringLiteral("line")).toInt(), c.line) << c.text;
        EXPECT_EQ(issue.value(QStringLiteral("severity")).toString(), QLatin1String(c.severity)) << c.text;
        // Comparing only the start lets a case give the keyword, such as "IF: ", without fixing
        // the parser's own wording. An empty message accepts any text.
        EXPECT_TRUE(issue.value(QStringLiteral("message")).toString().startsWith(QString::fromUtf8(c.message)))
            << c.text << issue.value(QStringLiteral("message")).toString().toStdString();
    }
}

const char* kLayout = "PAPER=A4\nTITLE\nTEXT=Naslov #CENTER\nNEWLINE\n"
                      "COLUMNS={\"A\",\"B\"}\nFIELDS={\"A\",\"B\"}\nTRANS={\"\",\"STR_Z(B,10)\"}\n";

} // namespace

// Covers each way a definition can go wrong in both kinds of menu. The faulty texts are otherwise
// complete, for instance with a CALL for their PROMPT, so that no second issue is added to the one
// expected.
TEST(ReportCheck, AMenusGrammarIsReadAsTheNavigationReadsIt)
{
    expectCases({
        {"M.MNU", "TITLE=Meni\nPROMPT=Prvi\nCALL=A.CMD\nIF=x > 1\nPROMPT=------\n// komentar\n#PROMPT=Skriven\n", 0, "", ""},
        // A value continued with ";" is one definition; one left open cannot be read.
        {"M.MNU", "PROMPT=Prvi\nCALL=A.CMD\nIF=x > 1 .AND. ;\n   y < 2\n", 0, "", ""},
        {"M.MNU", "PROMPT=Prvi\nCALL=A.CMD\nIF=x > 1 .AND. ;\n", 3, "error", "Nedovršen nastavak reda u meniju"},
        {"M.MNU", "PROMPT=Prvi\nCALL=A.CMD\nIF=x >\n", 3, "error", "IF: "},
        {"M.MNU", "PROMPT=Prvi\nCALL=A.CMD\nIF=\n", 3, "error", "IF bez uslova"},
        {"M.MNU", "PROMPT=Prvi\nCALL={|| RUNCMD('A'}\n", 2, "error", "CALL: "},
        {"M.MNU", "PROMPT=Prvi\nCALL=A.CMD\nPROMPT=Drugi\n", 3, "warning", "Opcija \"Drugi\" nema CALL"},
        {"M.MNU", "CALL=A.CMD\nPROMPT=Prvi\nCALL=B.CMD\n", 1, "warning", "CALL pre prve opcije"},
        {"M.MNU", "PROMPT=Prvi\nCALL=A.CMD\nPOZIV=B.CMD\n", 3, "warning", "Nepoznata naredba menija: POZIV"},
        {"M.MNU", "PROMPT=Prvi\nCALL=A.CMD\nsamo tekst\n", 3, "warning", "Red nije oblika NAREDBA=vrednost"},
        // After "&" a label or a call is an expression; a macro inside it is known only when it runs.
        {"M.MNU", "PROMPT=&cNaslov + ' (1)'\nCALL=&cPoziv\nPROMPT=Drugi\nCALL=&(&cIme)\n", 0, "", ""},
        {"M.MNU", "PROMPT=&cNaslov +\nCALL=A.CMD\n", 1, "error", "PROMPT: "},
        // Choice menus: FAJL or FILE opens an option, its parameters are an expression.
        {"I.ICH", "TITLE=Izbor\nFAJL=A.CMD\nOPIS=Prvi\nPARAM={'P2','D2'}\nFILE=B.CMD\nTEXT=Drugi\nPARM={'M-Y:Magacin'}\n", 0, "", ""},
        {"I.ICH", "FAJL=A.CMD\nOPIS=Prvi\nPARAM={'P2',\n", 3, "error", "PARAM: "},
        {"I.ICH", "FAJL=\nOPIS=Prvi\n", 1, "error", "Nije naveden fajl opcije"},
        {"I.ICH", "FAJL=A.CMD\nPROMPT=Prvi\n", 2, "warning", "Nepoznata naredba menija: PROMPT"},
    });
}

// The cases that append to the common layout change one thing each; those after them are whole
// layouts, for what the common one already gets right.
TEST(ReportCheck, ALayoutsBandsCommandsAndColumnsAreReadWithoutRunningIt)
{
    const std::string base = kLayout;
    const auto with = [&base](const char* more) { return base + more; };
    // Kept in an array for the whole test, because the table below stores c_str() pointers into
    // these strings.
    const std::string cases[] = {
        with(""),
        with("IF=lPrvi\nHEADER\nTEXT={\"Strana\", NIL, 0}\nENDIF\nFOR i := 1 TO 3\nFN={|| nSum += i }\nNEXT\n"),
        with("FOOTER=NONE\nTOTAL={\"\",\"B#n%10.2n\"}\nROW_IF=B > 0\nDATA=aPodaci\n"),
        with("HEADER=LEVO\n"),                         // 8
        with("IF=x > 1\n"),                            // 8
        with("ENDIF\n"),                               // 8
        with("NEXT\n"),                                // 8
        with("FOR i := 1 TO\nNEXT\n"),                 // 8
        with("DRAW=1\n"),                              // 8
        with("ROW_FN={|| x := }\n"),                   // 8
        with("TOTAL={\"\",\"\",\"B\"}\n"),             // 8
        with("TOTAL_TYPE=PAGE\n"),                     // 8
        with("TEXT={}\n"),                             // 8
    };
    // Runs parallel to cases by index. A case added to one needs its message at the same place in
    // the other, and the first three stay the ones without a finding.
    const char* messages[] = {"", "", "", "Nepodržana opcija sekcije: LEVO", "Nedostaje ENDIF", "ENDIF bez IF", "FRP NEXT bez FOR",
                              "FRP neispravan FOR", "Nepodržana FRP naredba: DRAW", "ROW_FN: ",
                              "TOTAL mora imati po jedan element za kolonu", "TOTAL_TYPE=PAGE nije podržan",
                              "TEXT očekuje niz sa 1 do 10 elemenata"};
    std::vector<Case> table;
    for (size_t i = 0; i < std::size(cases); ++i)
        table.push_back({"L.FRP", cases[i].c_str(), i < 3 ? 0 : 8, "error", messages[i]});
    // Before any band, with the table's definitions missing or of different widths.
    table.push_back({"L.FRP", "TEXT=Naslov\nCOLUMNS={\"A\"}\nFIELDS={\"A\"}\nTRANS={\"\"}\n", 1, "error", "TEXT van tekstualne sekcije"});
    table.push_back({"L.FRP", "COLUMNS={\"A\"}\nFIELDS={\"A\"}\n", 1, "error", "Nedostaje TRANS"});
    table.push_back({"L.FRP", "COLUMNS={\"A\"}\nFIELDS={\"A\",\"B\"}\nTRANS={\"\"}\n", 3, "error", "Broj FIELDS i TRANS kolona se razlikuje"});
    // An empty layout (a new file) has nothing to list yet; widths the text does not fix are left to the run.
    table.push_back({"L.FRP", "", 0, "", ""});
    // TRANS is a literal of one element, but FIELDS is a variable of unknown length, so there is
    // nothing to compare it with.
    table.push_back({"L.FRP", "COLUMNS=aKolone\nFIELDS=aPolja\nTRANS={\"\"}\n", 0, "", ""});
    table.push_back({"L.FRP", "COLUMNS={\"A\"}\nFIELDS={\"A\"}\nTRANS={\"\"}\n/* otvoren\n", 4, "error", ""});
    expectCases(table);
}

// Guards against false findings: working menus and layouts must pass without even a warning.
TEST(ReportCheck, TheDemoMenusAndLayoutsHaveNothingToList)
{
    // A path beginning with ":/" is read from Qt's compiled-in resources, so the test does not
    // depend on a directory on disk.
    const QDir demo(QStringLiteral(":/zuv_server/demo_apl"));
    const QStringList files = demo.entryList({QStringLiteral("*.MNU"), QStringLiteral("*.ICH"), QStringLiteral("*.FRP")}, QDir::Files);
    // A missing resource directory would give an empty list, and the loop below would then pass
    // without checking anything.
    ASSERT_GE(files.size(), 5);
    for (const QString& name : files) {
        QFile file(demo.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const QJsonArray issues = name.endsWith(u".FRP") ? layoutCheckIssues(text) : menuCheckIssues(name, text);
        EXPECT_TRUE(issues.isEmpty()) << name.toStdString() << listed(issues).toStdString();
    }
}

namespace {

// Sends texts to the running server's check route, so these tests cover the reply as the editor
// receives it. The server and the token come from the base suite.
class ReportCheckRoute : public test::ZuvServerOperatorsSuite
{
protected:
    // Posts without "format", for tests that look at the findings alone.
    static test::ServerAnswer check(const char* file, const char* text)
    {
        return test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/editor/check"),
                          QJsonObject{{"firm_id", test::ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"},
                                      {"file", file}, {"text", QString::fromUtf8(text)}},
                          s_token);
    }
};

} // namespace

// Three blanks a level: 8,000 blocks inside one another would come back 192 MB from 120 KB. Such a
// program comes back as it was; one of a few levels is indented.
TEST_F(ReportCheckRoute, FormattingNeverMakesTheReplyManyTimesTheProgram)
{
    constexpr int kDepth = 8000;
    // "IF a > 1" with its line end is 9 characters and "ENDIF" 6, so 8,000 of each make 120,000.
    // Indented, the levels 0 to 7,999 would add 3 blanks each, twice over: 8,000 x 7,999 x 3, or
    // about 192 million.
    const QString deep = QStringLiteral("IF a > 1\n").repeated(kDepth) + QStringLiteral("ENDIF\n").repeated(kDepth);
    const auto format = [](const QString& text) {
        return test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/editor/check"),
                          QJsonObject{{"firm_id", test::ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"},
                                      {"file", "D.CMD"}, {"text", text}, {"format", true}},
                          s_token);
    };
    const test::ServerAnswer answer = format(deep);
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    // The blocks do close, so it is not an error that keeps the program from being indented.
    EXPECT_FALSE(answer.body.value(QStringLiteral("has_errors")).toBool());
    // Comparing sizes is enough to show that nothing was indented, since each added blank would
    // make the text longer. It also spares the log two texts of this size on a failure.
    EXPECT_EQ(answer.body.value(QStringLiteral("text")).toString().size(), deep.size());

    // The counterpart to the deep program: two levels are indented, which shows that formatting is
    // still done where its cost is small.
    const test::ServerAnswer shallow = format(QStringLiteral("IF a > 1\nIF b > 1\nx := 1\nENDIF\nENDIF\n"));
    ASSERT_EQ(shallow.status, 200) << shallow.detail().toStdString();
    // A closing word stands at the depth of its opener, so the inner ENDIF gets three blanks and
    // the outer one none.
    EXPECT_EQ(shallow.body.value(QStringLiteral("text")).toString(), QStringLiteral("IF a > 1\n   IF b > 1\n      x := 1\n   ENDIF\nENDIF\n"));
}

// "Formatiraj" on a layout whose blocks close gives it back indented; one whose IF has no ENDIF
// comes back as it was, with the error.
TEST_F(ReportCheckRoute, ALayoutIsFormattedByItsBlocks)
{
    const auto format = [](const QString& text) {
        return test::call(s_server->url(), "POST", QStringLiteral("/rob/reports/editor/check"),
                          QJsonObject{{"firm_id", test::ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"},
                                      {"file", "L.FRP"}, {"text", text}, {"format", true}},
                          s_token);
    };
    // TITLE comes before the IF so that TEXT stands in a band, and the three definitions have one
    // element each. Nothing is reported, and the text can be formatted.
    const QString closed = QStringLiteral("COLUMNS={'A'}\nFIELDS={'A'}\nTRANS={''}\nTITLE\nIF=.T.\nTEXT=Naslov\nENDIF\n");
    const test::ServerAnswer answer = format(closed);
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    EXPECT_FALSE(answer.body.value(QStringLiteral("has_errors")).toBool()) << listed(answer.body.value(QStringLiteral("issues")).toArray()).toStdString();
    // Only the line between IF and ENDIF moves. TITLE opens a band but no block, so what follows
    // it stays at the margin.
    EXPECT_EQ(answer.body.value(QStringLiteral("text")).toString(),
              QStringLiteral("COLUMNS={'A'}\nFIELDS={'A'}\nTRANS={''}\nTITLE\nIF=.T.\n   TEXT=Naslov\nENDIF\n"));

    // The same layout without its last line, so the missing ENDIF is the one difference between
    // the two answers.
    const QString open = QStringLiteral("COLUMNS={'A'}\nFIELDS={'A'}\nTRANS={''}\nTITLE\nIF=.T.\nTEXT=Naslov\n");
    const test::ServerAnswer unfinished = format(open);
    ASSERT_EQ(unfinished.status, 200) << unfinished.detail().toStdString();
    EXPECT_TRUE(unfinished.body.value(QStringLiteral("has_errors")).toBool());
    // Compared as a whole and not by size: the text must come back exactly as it was sent.
    EXPECT_EQ(unfinished.body.value(QStringLiteral("text")).toString(), open);
}

TEST_F(ReportCheckRoute, AMenusErrorsAndWarningsAreListedByLineAndOnlyErrorsCount)
{
    const test::ServerAnswer warned = check("M.MNU", "PROMPT=Prvi\nCALL=A.CMD\nPOZIV=B\nPROMPT=Drugi\n");
    ASSERT_EQ(warned.status, 200) << warned.detail().toStdString();
    // Warnings alone must leave has_errors false, though both are listed in issues.
    EXPECT_FALSE(warned.body.value(QStringLiteral("has_errors")).toBool());
    const QJsonArray warnings = warned.body.value(QStringLiteral("issues")).toArray();
    ASSERT_EQ(warnings.size(), 2) << listed(warnings).toStdString();
    EXPECT_EQ(warnings[0].toObject().value(QStringLiteral("line")).toInt(), 3);
    EXPECT_EQ(warnings[1].toObject().value(QStringLiteral("line")).toInt(), 4);
    // The menu has two PROMPT lines, and the reply carries two sections for it, warnings or not.
    EXPECT_EQ(warned.body.value(QStringLiteral("sections")).toArray().size(), 2);

    // DRAW is the only fault: the text stands in a band and the table's definitions are complete
    // and of equal width. A single error must turn has_errors on.
    const test::ServerAnswer failed = check("L.FRP", "TITLE\nTEXT=x\nDRAW=1\nCOLUMNS={\"A\"}\nFIELDS={\"A\"}\nTRANS={\"\"}\n");
    ASSERT_EQ(failed.status, 200);
    EXPECT_TRUE(failed.body.value(QStringLiteral("has_errors")).toBool());
    const QJsonArray errors = failed.body.value(QStringLiteral("issues")).toArray();
    ASSERT_EQ(errors.size(), 1) << listed(errors).toStdString();
    EXPECT_EQ(errors[0].toObject().value(QStringLiteral("line")).toInt(), 3);
    EXPECT_EQ(errors[0].toObject().value(QStringLiteral("severity")).toString(), QStringLiteral("error"));
}

// Every kind of finding of a program's check, with the line each is given and in the order given:
// blocks closed by the wrong word or never closed, unreadable conditions and assignments, the
// same unreadable line twice, words that only begin like a block word, comments, a macro line,
// CRLF line ends and letters outside ASCII next to the block words.
TEST(ReportCheck, AProgramsBlocksAndExpressionsAreListedByLineWithTheirTexts)
{
    // The long "ſ" has "S" as its capital, so ENDCAſE and DO CAſE count as block words. FORž and
    // IFé also open blocks, as the letter after the word is outside ASCII, while IFX, NEXTX,
    // ENDIF2 and DO WHILEX are not block words.
    const char* program = "IF a > 1\n"
                          "   x := (1 + 2\n"
                          "ENDIF\n"
                          "ENDDO\n"
                          "ENDCAſE\n"
                          "do   while n < )\n"
                          "   FOR i := 1 TO 3\n"
                          "   enddo\n"
                          "   Next\n"
                          "ENDDO\r\n"
                          "WHILE x\r\n"
                          "ENDDO\n"
                          "DO CASE\n"
                          "CASE n ==\n"
                          "CASE n == 1\n"
                          "OTHERWISE\n"
                          "endcase\n"
                          "IFX := 1\n"
                          "// IF in a comment\n"
                          "* IF in an old comment\n"
                          "NEXTX := 2\n"
                          "ENDIF2 := 3\n"
                          "x := 1 + )\n"
                          "x := 1 + )\n"
                          "c := 'x'\n"
                          "y := &c + )\n"
                          "  \t\n"
                          "DO\tCASE\n"
                          "ELSEIF n >\n"
                          "ENDCASE\n"
                          "IF(n > 1, 'a', 'b')\n"
                          "FORž := 1\n"
                          "IFé\n"
                          "DO WHILEX\n"
                          "NEXT\n"
                          "DO CAſE\n";
    // Hides the Case declared above within this test. Here the whole answer is compared, so a
    // finding too many, a changed order or an unexpected key also fails.
    struct Case
    {
        const char* file;
        const char* text;
        const char* expected; // the check's answer as compact JSON
    };
    // QJsonObject keeps its keys sorted, so the compact text is stable: errors, has_errors,
    // issues, and within a finding line, message, severity. The errors list the stray closers
    // first, then the blocks left open, then the expressions; the issues hold the same findings by
    // line.
    const Case cases[] = {
        {"VELIKI.CMD", program,
             "{\"errors\":[{\"line\":4,\"message\":\"ENDDO bez DO WHILE\"},"
             "{\"line\":5,\"message\":\"ENDCASE bez DO CASE\"},"
             "{\"line\":8,\"message\":\"ENDDO bez DO WHILE\"},"
             "{\"line\":35,\"message\":\"NEXT bez FOR\"},"
             "{\"line\":31,\"message\":\"IF nije zatvoren\"},"
             "{\"line\":32,\"message\":\"FOR nije zatvoren\"},"
             "{\"line\":33,\"message\":\"IF nije zatvoren\"},"
             "{\"line\":36,\"message\":\"DO CASE nije zatvoren\"},"
             "{\"line\":2,\"message\":\"Očekivano ), dobijeno null\"},"
             "{\"line\":6,\"message\":\"Neočekivan token: )\"},"
             "{\"line\":14,\"message\":\"Neočekivan token: null\"},"
             "{\"line\":23,\"message\":\"Neočekivan token: )\"},"
             "{\"line\":24,\"message\":\"Neočekivan token: )\"},"
             "{\"line\":29,\"message\":\"Neočekivan token: null\"},"
             "{\"line\":33,\"message\":\"Nepodržan izraz: é\"}],"
             "\"has_errors\":true,\"issues\":[{\"line\":2,\"message\":\"Očekivano ), dobijeno null\",\"severity\":\"error\"},"
             "{\"line\":4,\"message\":\"ENDDO bez DO WHILE\",\"severity\":\"error\"},"
             "{\"line\":5,\"message\":\"ENDCASE bez DO CASE\",\"severity\":\"error\"},"
             "{\"line\":6,\"message\":\"Neočekivan token: )\",\"severity\":\"error\"},"
             "{\"line\":8,\"message\":\"ENDDO bez DO WHILE\",\"severity\":\"error\"},"
             "{\"line\":14,\"message\":\"Neočekivan token: null\",\"severity\":\"error\"},"
             "{\"line\":23,\"message\":\"Neočekivan token: )\",\"severity\":\"error\"},"
             "{\"line\":24,\"message\":\"Neočekivan token: )\",\"severity\":\"error\"},"
             "{\"line\":29,\"message\":\"Neočekivan token: null\",\"severity\":\"error\"},"
             "{\"line\":31,\"message\":\"IF nije zatvoren\",\"severity\":\"error\"},"
             "{\"line\":32,\"message\":\"FOR nije zatvoren\",\"severity\":\"error\"},"
             "{\"line\":33,\"message\":\"IF nije zatvoren\",\"severity\":\"error\"},"
             "{\"line\":33,\"message\":\"Nepodržan izraz: é\",\"severity\":\"error\"},"
             "{\"line\":35,\"message\":\"NEXT bez FOR\",\"severity\":\"error\"},"
             "{\"line\":36,\"message\":\"DO CASE nije zatvoren\",\"severity\":\"error\"}]}"},
        {"proba.io", "IF a\n/* a comment left open\nx := 1\n",
             "{\"errors\":[{\"line\":1,\"message\":\"IF nije zatvoren\"},"
             "{\"line\":2,\"message\":\"Nezatvoren komentar\"}],"
             "\"has_errors\":true,\"issues\":[{\"line\":1,\"message\":\"IF nije zatvoren\",\"severity\":\"error\"},"
             "{\"line\":2,\"message\":\"Nezatvoren komentar\",\"severity\":\"error\"}]}"},
        {"PROBA.TXT", "ENDIF\nx := (\n", "{\"errors\":[],\"has_errors\":false,\"issues\":[]}"},
    };
    // The file names matter as much as the texts: "proba.io" shows that the extension is taken in
    // any letter case, and "PROBA.TXT" that other files are not checked, however broken their
    // text.
    for (const Case& c : cases) {
        const QJsonObject checked = programCheck(QString::fromUtf8(c.file), QString::fromUtf8(c.text));
        EXPECT_EQ(QString::fromUtf8(QJsonDocument(checked).toJson(QJsonDocument::Compact)).toStdString(), c.expected) << c.file;
    }
}

// A large program is read in parts at once: its findings are those of each of its parts, with
// their lines and in their order, as a small program's are.
TEST(ReportCheck, ALargeProgramsFindingsAreThoseOfItsPartsInLineOrder)
{
    // Must be complete in itself. Its IF and its loop are closed, so when the part is repeated the
    // leading ENDDO finds no open block and is a stray one each time.
    const QString part = QStringLiteral("ENDDO\n"
                                        "IF a > 1\n"
                                        "   x := (1 + 2\n"
                                        "ENDIF\n"
                                        "do while n < )\n"
                                        "   nBroj := nBroj + 1\n"
                                        "ENDDO\n"
                                        "x := 1 + )\n"
                                        "nIznos := nIznos + 1 // zbir\n");
    // Has to equal the number of line ends in part, as it is the distance by which each repetition
    // moves the line numbers.
    constexpr int kLines = 9;
    // One part is 119 characters, so 3,000 of them make 357,000, well past the 65,536 from which
    // expressions are read on the pool. A single part stays below that and is read in place.
    constexpr int kParts = 3000;
    // The small run gives the pattern from which the large answer is built, so no parser message
    // is repeated in this test.
    const QJsonObject one = programCheck(QStringLiteral("P.CMD"), part);
    // Returns copies moved down by a number of lines, leaving the messages and severities as they
    // are.
    const auto shifted = [](const QJsonArray& found, int by) {
        QJsonArray moved;
        for (const QJsonValue& v : found) {
            QJsonObject o = v.toObject();
            o.insert(QStringLiteral("line"), o.value(QStringLiteral("line")).toInt() + by);
            moved.append(o);
        }
        return moved;
    };
    // The part's own errors: its stray ENDDO first, then its expressions.
    const QJsonArray errors = one.value(QStringLiteral("errors")).toArray();
    ASSERT_EQ(errors.size(), 4) << QJsonDocument(errors).toJson().toStdString();
    // Collected apart, because a program's errors list the block errors of the whole text before
    // the first expression error.
    QJsonArray blockErrors;
    QJsonArray expressionErrors;
    QJsonArray issues;
    QString program;
    for (int p = 0; p < kParts; ++p) {
        program += part;
        const QJsonArray moved = shifted(errors, p * kLines);
        blockErrors.append(moved[0]);
        for (qsizetype i = 1; i < moved.size(); ++i)
            expressionErrors.append(moved[i]);
        // Issues need no such division. Each part's are already sorted by line and the parts
        // follow one another, so appending them gives the sorted list of the whole.
        for (const QJsonValue& v : shifted(one.value(QStringLiteral("issues")).toArray(), p * kLines))
            issues.append(v);
    }
    for (const QJsonValue& v : expressionErrors)
        blockErrors.append(v);
    // No sections are expected, as the answer for a CMD file does not carry them.
    const QJsonObject expected{{"has_errors", true}, {"errors", blockErrors}, {"issues", issues}};
    // Compared inside EXPECT_TRUE, so a failure reports false and does not print two answers with
    // thousands of findings.
    EXPECT_TRUE(programCheck(QStringLiteral("VELIKI.CMD"), program) == expected);
}
