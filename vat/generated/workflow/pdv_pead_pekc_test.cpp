// The small programs of the recapitulation as the workflow runs them: key equality (PDV_PRDE), a
// JSON value by path (PDV_RKJV), structural equality (PDV_PWEQ), the POPDV total keys (PDV_ETOT),
// the EPP confirmation key, its comparison and its application to a book row (PDV_PEKEY,
// PDV_PEKC, PDV_PEAD) and the VK distribution mark reader (PDV_PPVK).

#include "vat/generated/workflow/pdv_pead_prdj_test_support.h"

#include <algorithm>
#include <vector>

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

struct PdvSmallProgramsTest : ::testing::Test
{
    ProgramRun p;
};

TEST(PdvWorkflowProgramText, StatementsStandOnTheirLines)
{
    // Each program: its first and last statement line; the lines before are comments, every line
    // between is a statement but for the comment lines named, so that errors name the same lines
    // on both paths. The recapitulation pass and the link check were rewritten for speed (key
    // indexes): they keep comment lines among their statements, and their statements stand later
    // than their descriptions give (vat/legacy/README.md).
    const struct
    {
        const char* name;
        int first, last;
        std::vector<int> comments;
    } programs[] = {
        {"PDV_PRDE.CMD", 4, 9, {}},   {"PDV_RKJV.CMD", 1, 2, {}},   {"PDV_PRDJ.CMD", 3, 172, {}}, {"PDV_ETOT.CMD", 2, 2, {}},
        {"PDV_PWEQ.CMD", 2, 30, {}},  {"PDV_PEKEY.CMD", 2, 21, {}}, {"PDV_PEKC.CMD", 3, 63, {}},  {"PDV_PEAD.CMD", 3, 76, {}},
        {"PDV_PPAC.CMD", 2, 81, {}},  {"PDV_PPCM.CMD", 3, 58, {}},  {"PDV_PPGD.CMD", 2, 130, {}}, {"PDV_PPRT.CMD", 3, 142, {}},
        {"PDV_PPSG.CMD", 3, 144, {}}, {"PDV_PPVK.CMD", 3, 25, {}},
        {"PDV_RKLC.CMD", 4, 370, {14, 15}},
        {"PDV_RKPA.CMD", 2, 438, {27, 218, 219, 306}},
    };
    for (const auto& program : programs) {
        QFile file(test::sourceDir() + QStringLiteral("/vat/legacy/workflow/") + QString::fromLatin1(program.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << program.name;
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        EXPECT_EQ(lines.size(), program.last) << program.name;
        for (int i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            const bool comment = i + 1 < program.first
                                 || std::find(program.comments.begin(), program.comments.end(), i + 1) != program.comments.end();
            if (comment)
                EXPECT_TRUE(line.startsWith(QLatin1Char('*'))) << program.name << ":" << i + 1;
            else
                EXPECT_TRUE(!line.isEmpty() && !line.startsWith(QLatin1Char('*'))) << program.name << ":" << i + 1;
        }
    }
    // A line the description names that no rewrite moved (the other modes' NIL), and where the
    // rewrites put their statements: the book pass's trace index, its lookup and its last line;
    // the link check's index of every kind of evidence and the register records' own keys.
    const struct
    {
        const char* name;
        int line;
        const char* begins;
    } moved[] = {
        {"PDV_RKPA.CMD", 291, "RETURN NIL"},
        {"PDV_RKPA.CMD", 307, "__PATRIDX := NIL"},
        {"PDV_RKPA.CMD", 346, "__PATRIDX := IIF("},
        {"PDV_RKPA.CMD", 438, "RETURN {__PAK, __PAS}"},
        {"PDV_RKLC.CMD", 16, "__LCIDX := {PDV_KEYINDEX("},
        {"PDV_RKLC.CMD", 128, "__LCRAWDOC := "},
        {"PDV_RKLC.CMD", 134, "IF .NOT. (__LCRECDOCS[__LCJ := __LCAT[__LCH]]"},
    };
    for (const auto& m : moved) {
        QFile file(test::sourceDir() + QStringLiteral("/vat/legacy/workflow/") + QString::fromLatin1(m.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << m.name;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        ASSERT_LT(m.line - 1, lines.size()) << m.name;
        EXPECT_TRUE(lines[m.line - 1].trimmed().startsWith(QString::fromLatin1(m.begins)))
            << m.name << ":" << m.line << " " << lines[m.line - 1].trimmed().left(60).toStdString();
    }
}

TEST_F(PdvSmallProgramsTest, PrdeComparesUpToTrailingBlanks)
{
    const ProgramCase cases[] = {
        {"'', ''", ".T."},
        {"'', '   '", ".T."},
        {"'F-1  ', 'F-1'", ".T."},
        {"'F-1', 'F-1 '", ".T."},
        {"' F-1', 'F-1'", ".F."},
        {"'f-1', 'F-1'", ".F."},
        {"'0123', '123'", ".F."},
        {"'12/3', '12-3'", ".F."},
        {"'F-1' + Chr(9), 'F-1'", ".F."},
        {"'AB', 'AC'", ".F."},
        // Anything but two texts is unequal: NIL with NIL, and equal numbers too.
        {"NIL, NIL", ".F."},
        {"12, 12", ".F."},
        {"'12', 12", ".F."},
        {"", ".F."},
    };
    for (const ProgramCase& c : cases)
        EXPECT_EQ(p.call("PDV_PRDE.CMD", c.arguments), c.expected) << c.arguments;
}

TEST_F(PdvSmallProgramsTest, RkjvFollowsPathsThroughObjects)
{
    // {"a": {"B": 1, "b": 2, "n": null}, "t": "x"} in the JSON reader's form.
    const std::string doc = "{{'a', {{'B', 1}, {'b', 2}, {'n', NIL}}}, {'t', 'x'}}";
    const ProgramCase cases[] = {
        {doc + ", {}", R"({.T., {{"a", {{"B", 1}, {"b", 2}, {"n", NIL}}}, {"t", "x"}}, .T.})"},
        {"{}, {}", "{.T., {}, .T.}"},
        {doc + ", {'A', 'b'}", "{.T., 1, .T.}"},
        {doc + ", {'a', 'n'}", "{.F., NIL, .T.}"},
        {doc + ", {'t', 'x'}", "{.F., NIL, .F.}"},
        {doc + ", {'q'}", "{.F., NIL, .F.}"},
        {"'text', {}", "{.F., NIL, .F.}"},
        {"NIL, {'a'}", "{.F., NIL, .F.}"},
        // A JSON array of one non-empty object is looked into; of two objects it is not.
        {"{{{'k', 5}}}, {'K'}", "{.T., 5, .T.}"},
        {"{{{'k', 5}}, {{'k', 6}}}, {'k'}", "{.F., NIL, .F.}"},
    };
    for (const ProgramCase& c : cases)
        EXPECT_EQ(p.call("PDV_RKJV.CMD", c.arguments), c.expected) << c.arguments;
}

TEST_F(PdvSmallProgramsTest, PweqComparesStructureAndContent)
{
    const ProgramCase cases[] = {
        {"NIL, NIL", ".T."},
        {"NIL, ''", ".F."},
        {"12, '12'", ".F."},
        {"1.5, 1.50", ".T."},
        {"'a', 'a '", ".F."},
        {"CTOD(''), CTOD('01.03.2026')", ".F."},
        {"CTOD(''), CTOD('')", ".T."},
        {"{}, {}", ".T."},
        {"{}, {NIL}", ".F."},
        {"{1, {2, 3}}, {1, {2, 3}}", ".T."},
        {"{1, {2, 3}}, {1, {3, 2}}", ".F."},
        {"{{|| 1}}, {{|| 1}}", ".F."},
        {"NIL", ".T."},
        {"0", ".F."},
    };
    for (const ProgramCase& c : cases)
        EXPECT_EQ(p.call("PDV_PWEQ.CMD", c.arguments), c.expected) << c.arguments;
    // The same block on both sides is still unequal.
    EXPECT_EQ(p.eval("PDV_FASTCMD('PDV_PWEQ.CMD', {|| 1}, {|| 1})"), ".F.");
}

TEST_F(PdvSmallProgramsTest, EtotHoldsTheFortySixTotals)
{
    EXPECT_EQ(p.call("PDV_ETOT.CMD"), p.call("PDV_ETOT.CMD", "'ignored'"));
    EXPECT_EQ(p.eval("Len(PDV_FASTCMD('PDV_ETOT.CMD'))"), "46");
    const ZuvValue table = p.value("PDV_FASTCMD('PDV_ETOT.CMD')");
    const ZuvList& rows = table.array()->items;
    ASSERT_EQ(rows.size(), 46u);
    EXPECT_EQ(legacyText(rows[0]), R"({"1.1.4:O20", {"1.1.1:O20", "1.1.2:O20", "1.1.3:O20"}})");
    EXPECT_EQ(legacyText(rows[37]), R"({"2.4.3:O10", {"2.4.1:O10", "2.4.2:O10"}})");
    EXPECT_EQ(legacyText(rows[44]), R"({"3.3:P", {"3.1:P20", "3.1:P10"}})");
    EXPECT_EQ(legacyText(rows[45]), R"({"3.4:P", {"3.2:P20", "3.2:P10"}})");
    QStringList totals;
    int components = 0;
    for (const ZuvValue& row : rows) {
        totals.append(row.array()->items.at(0).text());
        const QString column = totals.last().section(QLatin1Char(':'), 1);
        for (const ZuvValue& part : row.array()->items.at(1).array()->items) {
            ++components;
            if (totals.size() <= 44)
                EXPECT_EQ(part.text().section(QLatin1Char(':'), 1), column) << part.text().toStdString();
        }
    }
    EXPECT_EQ(totals.join(QLatin1Char(' ')).toStdString(),
              "1.1.4:O20 1.1.4:P20 1.1.4:O10 1.1.4:P10 1.2.4:O20 1.2.4:P20 1.2.4:O10 1.2.4:P10 1.3.4:O20 1.3.4:P20 "
              "1.3.4:O10 1.3.4:P10 1.4.5:O20 1.4.5:P20 1.4.5:O10 1.4.5:P10 1.5.4:O20 1.5.4:P20 1.5.4:O10 1.5.4:P10 "
              "1.6.5:O20 1.6.5:P20 1.6.5:O10 1.6.5:P10 2.1.3:O20 2.1.3:P20 2.1.3:O10 2.1.3:P10 2.2.3:O20 2.2.3:P20 "
              "2.2.3:O10 2.2.3:P10 2.3.3:O20 2.3.3:P20 2.3.3:O10 2.3.3:P10 2.4.3:O20 2.4.3:O10 2.5.3:O20 2.5.3:P20 "
              "2.5.3:O10 2.5.3:P10 2.6.3:O20 2.6.3:O10 3.3:P 3.4:P");
    // Four groups of three components, two of four, four of two over four columns, two of two over two.
    EXPECT_EQ(components, 4 * 3 * 4 + 2 * 4 * 4 + 4 * 2 * 4 + 2 * 2 * 2 + 2 * 2);
    // Every call builds a new table: a change to one leaves the next as it was.
    p.program("T_ETOT.CMD", "a := PDV_FASTCMD('PDV_ETOT.CMD')\na[1, 1] := 'x'\nb := PDV_FASTCMD('PDV_ETOT.CMD')\n"
                            "RETURN {a[1, 1], b[1, 1]}\n");
    EXPECT_EQ(p.eval("RunCmd('T_ETOT.CMD')"), R"({"x", "1.1.4:O20"})");
}

// A book row of 12 elements: type, SEF box, SEF ID, document, PIB, order, row, date, pairs, flag,
// record, POPDV position.
std::string row(const std::string& pairs, const std::string& position = "'8a.5'", const std::string& type = "'UR'",
                const std::string& pib = "'101'")
{
    return "{" + type + ", 'UR', 'S-9', 'F-7', " + pib + ", 'N-1', 3, CTOD('10.03.2026'), " + pairs + ", .F., 44, "
           + position + "}";
}

TEST_F(PdvSmallProgramsTest, PekeyMergesPairsByCode)
{
    const ProgramCase cases[] = {
        {"", "{}"},
        {"'row'", "{}"},
        {"{1, 2, 3, 4, 5, 6, 7, 8, {}, 10, 11}", "{}"},
        {row("{}"), R"({"UR", "UR", "S-9", "F-7", "101", "N-1", 3, {}, "8a.5"})"},
        {row("{{'a', 10}, {'b', 5}, {'a', -10}}"), R"({"UR", "UR", "S-9", "F-7", "101", "N-1", 3, {{"a", 0}, {"b", 5}}, "8a.5"})"},
        {row("{{'a', 10}, {'a ', 1}}"), R"({"UR", "UR", "S-9", "F-7", "101", "N-1", 3, {{"a", 10}, {"a ", 1}}, "8a.5"})"},
        {row("{{'a', 10}, {'a', 2.50, 'extra'}}"), R"({"UR", "UR", "S-9", "F-7", "101", "N-1", 3, {{"a", 12.50}}, "8a.5"})"},
        // Elements past 12 are not part of the key.
        {"{'IR', '', '', 'D', 'P', 'N', 1, NIL, {{'x', 1, 9}}, .T., 5, '3.1', 'STORNO_ODBITAK', {}}",
         R"({"IR", "", "", "D", "P", "N", 1, {{"x", 1}}, "3.1"})"},
        // Pairs that are no arrays fail where they are read.
        {row("{'a'}"), "ERR:PDV_PEKEY.CMD:15: Indeks niza van opsega"},
        {row("5"), "ERR:PDV_PEKEY.CMD:10: "},
    };
    for (const ProgramCase& c : cases) {
        const std::string got = p.call("PDV_PEKEY.CMD", c.arguments);
        if (c.expected.rfind("ERR:", 0) == 0)
            EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.arguments << " -> " << got;
        else
            EXPECT_EQ(got, c.expected) << c.arguments;
    }
}

std::string key(const std::string& pairs, const std::string& position = "'8a.5'")
{
    return "{'UR', 'UR', 'S', 'F', 'P', 'N', 1, " + pairs + ", " + position + "}";
}

TEST_F(PdvSmallProgramsTest, PekcFindsTheFirstDifference)
{
    const ProgramCase cases[] = {
        {key("{}") + ", " + key("{}"), R"({.T., ""})"},
        {key("{{'a', 1}, {'b', 2}}") + ", " + key("{{'b', 2}, {'a', 1}}"), R"({.T., ""})"},
        {key("{{'a', 100}}") + ", " + key("{{'a', 100.00}}"), R"({.T., ""})"},
        {"{'X', 'Y', 'Z', 'F', 'P', 'N', 1, {}, '8a.5'}, " + key("{}"), R"({.T., ""})"},
        {"NIL, " + key("{}"), R"({.F., "Nepotpuni kljucevi potvrde ili knjizenja."})"},
        {key("{}") + ", {1, 2, 3, 4, 5, 6, 7, 8}", R"({.F., "Nepotpuni kljucevi potvrde ili knjizenja."})"},
        {key("{}") + ", " + key("{}", "'8a.5 '"), R"({.F., "Promenjen izvorni POPDV stav; potvrda [8a.5], knjiga [8a.5 ]."})"},
        {key("5") + ", " + key("{}"), R"({.F., "Iznosi potvrde ili knjizenja nisu niz."})"},
        {key("{'a'}") + ", " + key("{}"), R"({.F., "Nepotpun iznos potvrde ili knjizenja."})"},
        {key("{{'a', 1, 2}}") + ", " + key("{}"), R"({.F., "Nepotpun iznos potvrde ili knjizenja."})"},
        {key("{{1, 1}}") + ", " + key("{}"), R"({.F., "Iznos nema izvornu sifru i numericki iznos."})"},
        {key("{{'a', '1'}}") + ", " + key("{}"), R"({.F., "Iznos nema izvornu sifru i numericki iznos."})"},
        // A repeated code of the book is found before any amount is compared.
        {key("{{'a', 1}}") + ", " + key("{{'a', 1}, {'a', 1}}"), R"({.F., "Ponovljena sifra iznosa u kljucu: [a]."})"},
        {key("{{'a', 1}}") + ", " + key("{{'a', 1}, {'b'}}"), R"({.F., "Nepotpun iznos potvrde ili knjizenja."})"},
        {key("{{'a', 10}}") + ", " + key("{{'a', 12}}"),
         R"({.F., "Promenjen iznos [a]: potvrda 10.000000, knjiga 12.000000."})"},
        {key("{{'a', 1500}}") + ", " + key("{{'a', -12.5}}"),
         R"({.F., "Promenjen iznos [a]: potvrda 1500.000000, knjiga -12.500000."})"},
        {key("{{'a', 10}}") + ", " + key("{{'a', 10}, {'b', 1}}"), R"({.F., "Nov iznos u knjizi: [b]."})"},
        {key("{{'a', 10}, {'b', 1}}") + ", " + key("{{'b', 2}}"), R"({.F., "Nedostaje iznos u knjizi: [a]."})"},
    };
    for (const ProgramCase& c : cases)
        EXPECT_EQ(p.call("PDV_PEKC.CMD", c.arguments), c.expected) << c.arguments;
    // Two positions of which one is no text cannot be joined into the message.
    EXPECT_EQ(p.call("PDV_PEKC.CMD", key("{}") + ", " + key("{}", "5")).rfind("ERR:PDV_PEKC.CMD:17: Očekivan broj, dobijeno ", 0),
              0u);
}

// An EPP event: the saved key of the row, its kind, the link to the original and its label.
std::string event(const std::string& savedKey, const std::string& kind = "'STORNO_ODBITAK'",
                  const std::string& link = "{'UR', 'S-1', 'F-1', '101'}")
{
    return "{" + savedKey + ", " + kind + ", " + link + ", 'EPP 7', 0, 0}";
}
std::string keyOf(const std::string& bookRow)
{
    return "PDV_FASTCMD('PDV_PEKEY.CMD', " + bookRow + ")";
}

TEST_F(PdvSmallProgramsTest, PeadAppliesOneUnchangedConfirmation)
{
    const std::string r = row("{{'8a.5:2', -100}, {'8a.5:2', -20}, {'8a.5:4', -5}, {'8a.5:1', -600}}");
    const std::string same = keyOf(r);
    const std::string applied = R"({1, -120, -5, "EPP 7", {"UR", "S-1", "F-1", "101"}})";
    const ProgramCase cases[] = {
        {r + ", NIL", R"({0, 0, 0, "", {}})"},
        {r + ", 'x'", R"({0, 0, 0, "", {}})"},
        {r + ", {}", R"({0, 0, 0, "", {}})"},
        {"{1, 2}, {" + event(same) + "}", R"({0, 0, 0, "", {}})"},
        {r + ", {" + event(same) + "}", applied},
        // Events that are no arrays, short ones and keys of 8 or 10 elements are passed over.
        {r + ", {5, {1, 2}, {{1, 2, 3, 4, 5, 6, 7, 8}, 2, 3, 4, 5, 6}, " + event(same) + "}", applied},
        // Another order in the first seven elements: not this row's event.
        {r + ", {" + event(keyOf(row("{}", "'8a.5'", "'UR'", "'102'"))) + "}", R"({0, 0, 0, "", {}})"},
        // The same source with other amounts: stale, even beside a matching event.
        {r + ", {" + event(same) + ", " + event(keyOf(row("{{'8a.5:2', -1}}"))) + "}",
         R"({-1, 0, 0, "Promenjen izvor EPP dogadjaja: Promenjen iznos [8a.5:2]: potvrda -1.000000, knjiga -120.000000.", {}})"},
        {r + ", {" + event(same) + ", " + event(same) + "}",
         R"({-1, 0, 0, "Postoji vise potvrda za isti izvor EPP dogadjaja; proveriti duple potvrde.", {}})"},
        {r + ", {" + event(same, "'DRUGO'") + "}", R"({-1, 0, 0, "Potvrda EPP ne odgovara vrsti knjizenja.", {}})"},
        {row("{}", "'8a.5'", "'IR'") + ", {" + event(keyOf(row("{}", "'8a.5'", "'IR'"))) + "}",
         R"({-1, 0, 0, "Potvrda EPP ne odgovara vrsti knjizenja.", {}})"},
        {row("{}", "'8a.6'") + ", {" + event(keyOf(row("{}", "'8a.6'"))) + "}",
         R"({-1, 0, 0, "Potvrda EPP ne odgovara vrsti knjizenja.", {}})"},
        // A position in upper case with blanks around passes; a row without pairs applies with zeros.
        {row("{}", "' 8A.5 '") + ", {" + event(keyOf(row("{}", "' 8A.5 '"))) + "}",
         R"({1, 0, 0, "EPP 7", {"UR", "S-1", "F-1", "101"}})"},
        {r + ", {" + event(same, "'STORNO_ODBITAK'", "{'UR', 'S-1', 'F-1'}") + "}",
         R"({-1, 0, 0, "Nedostaje potvrda veze sa originalnim racunom.", {}})"},
        {r + ", {" + event(same, "'STORNO_ODBITAK'", "{'UR', 'S-1', 'F-1', '102'}") + "}",
         R"({-1, 0, 0, "Veza originalnog racuna i partnera nije potvrdjena.", {}})"},
        {r + ", {" + event(same, "'STORNO_ODBITAK'", "{'UR', '  ', 'F-1', '101'}") + "}",
         R"({-1, 0, 0, "Veza originalnog racuna i partnera nije potvrdjena.", {}})"},
        {r + ", {" + event(same, "'STORNO_ODBITAK'", "{'IR', 'S-1', 'F-1', '101'}") + "}",
         R"({-1, 0, 0, "Veza originalnog racuna i partnera nije potvrdjena.", {}})"},
        {row("{{'8a.5:2', -10}, {'8a.5:4', 3}}") + ", {" + event(keyOf(row("{{'8a.5:2', -10}, {'8a.5:4', 3}}"))) + "}",
         R"({-1, 0, 0, "Storno odbitka ima pozitivan PDV; potvrda nije primenjena.", {}})"},
    };
    for (const ProgramCase& c : cases)
        EXPECT_EQ(p.call("PDV_PEAD.CMD", c.arguments), c.expected) << c.arguments;
    // A saved key that is no array is malformed data: the run fails with the program's place
    // instead of passing the event over.
    for (const char* key : {"NIL", "'123456789'"}) {
        const std::string failed = p.call("PDV_PEAD.CMD", r + ", {{" + key + ", 2, 3, 4, 5, 6}, " + event(same) + "}");
        EXPECT_TRUE(failed.rfind("ERR:PDV_PEAD.CMD:23: ", 0) == 0 || failed.rfind("ERR:PDV_PEAD.CMD:28: ", 0) == 0) << key << ": " << failed;
    }
}

TEST_F(PdvSmallProgramsTest, PeadGivesTheEventsOwnLinkAndWritesItsCallersCounters)
{
    // The link returned is the event's own array, not a copy.
    const std::string r = row("{{'8a.5:2', -10}}");
    p.program("T_LINK.CMD", "PARAMETERS r, e\nx := PDV_FASTCMD('PDV_PEAD.CMD', r, e)\nx[5, 1] := 'ZZ'\n"
                            "RETURN e[1, 3, 1]\n");
    EXPECT_EQ(p.eval("RunCmd('T_LINK.CMD', " + r + ", {" + event(keyOf(r)) + "})"), R"("ZZ")");
    // Its loop counters share the prefix of the loading program: a caller that holds them sees
    // them changed, one that does not is left without them.
    p.program("T_PEAD.CMD", "PARAMETERS r, e\n__PAI := 'caller'\n__PAJ := 'caller'\n"
                            "x := PDV_FASTCMD('PDV_PEAD.CMD', r, e)\nRETURN {x[1], __PAI, __PAJ}\n");
    p.program("T_PEAD2.CMD", "PARAMETERS r, e\nx := PDV_FASTCMD('PDV_PEAD.CMD', r, e)\nRETURN __PAI\n");
    // The key loop leaves __PAJ one past 7, the loop over the row's one amount pair __PAI at 2.
    EXPECT_EQ(p.eval("RunCmd('T_PEAD.CMD', " + r + ", {" + event(keyOf(r)) + ", 5})"), R"({1, 2, 8})");
    EXPECT_EQ(p.eval("RunCmd('T_PEAD.CMD', " + r + ", {})"), R"({0, "caller", "caller"})");
    EXPECT_EQ(p.eval("RunCmd('T_PEAD2.CMD', " + r + ", {" + event(keyOf(r)) + "})"),
              "ERR:T_PEAD2.CMD:3: Nepoznata promenljiva: __PAI");
}

TEST_F(PdvSmallProgramsTest, PpvkReadsOneMark)
{
    const ProgramCase cases[] = {
        {"", R"({.F., .T., "", ""})"},
        {"12", R"({.F., .T., "", ""})"},
        {"{'{PPP:2.1}'}", R"({.F., .T., "", ""})"},
        {"''", R"({.F., .T., "", ""})"},
        {"'racun 12'", R"({.F., .T., "", ""})"},
        {"'Storno {ppp:10.6} rabat'", R"({.T., .T., "10.6", ""})"},
        {"'{PPP:5.2}'", R"({.T., .T., "5.2", ""})"},
        {"'{PPP:2.1'", R"({.T., .F., "", "VK oznaka {PPP:...} nije zatvorena."})"},
        {"'} {PPP:2.1'", R"({.T., .F., "", "VK oznaka {PPP:...} nije zatvorena."})"},
        {"'{PPP:2.1}{PPP:5.1}'", R"({.T., .F., "", "Dozvoljena je jedna PPP oznaka po stavci naloga."})"},
        {"'{PPP:2.1} {PPP:9.9}'", R"({.T., .F., "", "Dozvoljena je jedna PPP oznaka po stavci naloga."})"},
        {"'{PPP:2.1{PPP:5.1}'",
         R"({.T., .F., "", "Nepoznata VK PPP oznaka: 2.1{PPP:5.1. Ona ne sme da kreira iznos ili zameni dokument."})"},
        {"'{PPP: 2.1}'", R"({.T., .F., "", "Nepoznata VK PPP oznaka:  2.1. Ona ne sme da kreira iznos ili zameni dokument."})"},
        {"'{PPP:2.10}'", R"({.T., .F., "", "Nepoznata VK PPP oznaka: 2.10. Ona ne sme da kreira iznos ili zameni dokument."})"},
        {"'{PPP:}'", R"({.T., .F., "", "Nepoznata VK PPP oznaka: . Ona ne sme da kreira iznos ili zameni dokument."})"},
    };
    for (const ProgramCase& c : cases)
        EXPECT_EQ(p.call("PDV_PPVK.CMD", c.arguments), c.expected) << c.arguments;
}

} // namespace
