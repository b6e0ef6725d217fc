// The POPDV proposal of one journal row (PDV_PRDJ) as the workflow runs it: the row's totals and
// control keys, the formulas it touches, the filling of touched positions, the EPP confirmation
// (PDV_PEAD) and the distribution mark (PDV_PPRT) it goes through, over a small formula evaluator
// and a pass-through final program standing in for the ones that are not its own.

#include "vat/generated/workflow/pdv_pead_prdj_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// Terms joined by "+" and "-": "#" keys looked up without regard to case (the first key with an
// issue refuses the formula with it), "position:column" in the totals.
const char* const kEvaluator =
    "PARAMETERS __XF, __XPO, __XRK, __XMSG\n"
    "__XF := Lower(StrTran(AllTrim(__XF), ' ', '')) + '+'\n"
    "__XTOTAL := 0\n__XSIGN := 1\n__XT := ''\n__XISSUE := ''\n"
    "FOR __XI := 1 TO Len(__XF)\n"
    "  __XC := SubStr(__XF, __XI, 1)\n"
    "  IF __XC == '+' .or. __XC == '-'\n"
    "    IF Len(__XT) > 0\n"
    "      IF Left(__XT, 1) == '#'\n"
    "        __XK := AScan(__XRK, {|X| Lower(X[1]) == __XT})\n"
    "        IF __XK == 0\n"
    "          RETURN {.F., 0, 'Nema oznake u rekapitulaciji: ' + Upper(__XT)}\n"
    "        ENDIF\n"
    "        __XTOTAL := __XTOTAL + __XSIGN * __XRK[__XK, 2]\n"
    "        IF Empty(__XISSUE) .and. !Empty(__XRK[__XK, 3])\n"
    "          __XISSUE := __XRK[__XK, 3]\n"
    "        ENDIF\n"
    "      ELSE\n"
    "        __XP := At(':', __XT)\n"
    "        __XK := AScan(__XPO, {|X| Lower(X[1]) == Left(__XT, __XP - 1)})\n"
    "        IF __XK == 0\n"
    "          RETURN {.F., 0, 'Nepoznata POPDV pozicija: ' + Left(__XT, __XP - 1)}\n"
    "        ENDIF\n"
    "        __XTOTAL := __XTOTAL + __XSIGN * __XPO[__XK, 2, Val(SubStr(__XT, __XP + 1))]\n"
    "      ENDIF\n"
    "    ENDIF\n"
    "    __XT := ''\n"
    "    __XSIGN := IF(__XC == '-', -1, 1)\n"
    "  ELSE\n"
    "    __XT := __XT + __XC\n"
    "  ENDIF\n"
    "NEXT\n"
    "IF !Empty(__XISSUE)\n  RETURN {.F., 0, __XISSUE, .T.}\nENDIF\n"
    "RETURN {.T., __XTOTAL, ''}\n";

// The definitions: sums of pairs, the two reversal keys (fed by a code no row has, so that only an
// EPP confirmation sets them) and the sixteen advance keys over 7.1 to 7.4 (columns 1 OO, 2 PO,
// 3 OP, 4 PP).
std::string definitions(bool reversal = true, const std::string& leaveOut = "")
{
    std::string out = "{{'#SUM.A', {'1.1:1', '1.1:2', '1.1:10', 'x', ':1', '9.9:1'}, {}, '*'}, "
                      "{'#POS.UR', {'1.1:1'}, {'UR'}, '+'}, {'#NEG', {'1.1:1'}, {}, '-'}, {'#low.key', {'1.1:1'}, {}, '*'}";
    if (reversal)
        out += ", {'#P1.STORNO.PO', {'8a.5:9'}, {}, '*'}, {'#P1.STORNO.PP', {'8a.5:9'}, {}, '*'}";
    const char* prefixes[] = {"#PA.MINUS.", "#DA.MINUS.", "#RC.MINUS.", "#RC.DA.MINUS."};
    const char* suffixes[] = {"OO", "PO", "OP", "PP"};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const std::string k = std::string(prefixes[i]) + suffixes[j];
            if (k != leaveOut)
                out += ", {'" + k + "', {'7." + std::to_string(i + 1) + ":" + std::to_string(j + 1) + "'}, {}, '*'}";
        }
    }
    return out + "}";
}

const std::string kGuards = "{{'#KONTROLA.RC.OO', {'3a.8:1'}, {}, 'Obrnuti obracun: proveriti 3a.8.'}, "
                            "{'#KONTROLA.G', {'9.9:1'}, {'UR', 'IR'}, 'Proveriti 9.9.'}}";
const std::string kSeed = "{'1.1', '8a.5', '6.4', '3a.8'}";
const std::string kSchema = "{{'S11', '1.1:1 + 1.1:2'}, {'S12', '#SUM.A'}, {'SPOS', '#POS.UR - #NEG'}, {'SLOW', '#LOW.KEY'}, "
                            "{'SUV', '6.4:1 + #KONTROLA.UVOZ.PO'}, {'SUV2', '6.4:1'}, {'SPA', '#PA.MINUS.OO + #PA.MINUS.PO'}, "
                            "{'SRC', '#RC.MINUS.OO + #RC.MINUS.PO'}, {'S6A4B', '8a.5:1'}, {'S6A4', '8a.5:1 + #P1.STORNO.PO'}, "
                            "{'SRCG', '3a.8:1 + #KONTROLA.RC.OO'}, {'SG', '#KONTROLA.G'}}";
const std::string kMap = "{{'S11', '8.1', 0, 3}, {'S12', '8.1', 0, 4}, {'SPOS', '8.2', 0, 3}, {'SLOW', '8.3', 0, 3}, "
                         "{'SUV', '8.9', 0, 3}, {'SUV2', '8.9', 0, 7}, {'SPA', '9.1', 0, 3}, {'SRC', '9.3', 0, 3}, "
                         "{'S6A4B', '6a.4', 0, 3}, {'S6A4', '6a.4', 0, 4}, {'SRCG', '3a', 0, 3}, {'SG', '9.9', 0, 3}, "
                         "{'SMISSING', '8.1', 0, 5}}";

std::string bookRow(const std::string& type, const std::string& pairs, const std::string& position = "'8a.5'")
{
    return "{'" + type + "', 'UR', 'S-9', 'F-7', '101', 'N-1', 3, CTOD(''), " + pairs + ", .F., 44, " + position + "}";
}

std::string row(const std::string& position, const std::string& amounts, const std::string& stated,
                const std::string& note = "")
{
    return "{\"" + position + "\", " + amounts + ", " + stated + ", \"" + note + "\"}";
}

const std::string kNone = "{.F., .F., .F., .F., .F.}";
const std::string kZero = "{0, 0, 0, 0, 0}";
const std::string kImport = "Knjizenje ne dokazuje ukupan placeni uvozni PDV po stopama.";

struct PdvProposalRowTest : ::testing::Test
{
    ProgramRun p;
    PdvProposalRowTest()
    {
        p.program("PDV_PRX.CMD", kEvaluator);
        p.program("PDV_PRIF.CMD", "PARAMETERS r, rows, inp, sch, map\nRETURN rows\n");
    }
    std::string propose(const std::string& bookRow, const std::string& events = "NIL", const std::string& map = kMap,
                        const std::string& defs = definitions())
    {
        return p.call("PDV_PRDJ.CMD", bookRow + ", " + map + ", " + kSchema + ", " + defs + ", " + kGuards + ", " + kSeed
                                          + ", " + events);
    }
};

struct PdvProposalRowShippedTest : PdvProposalRowTest
{
    // The formula evaluator the firm receives instead of the stand-in.
    PdvProposalRowShippedTest() { p.helpers.remove(s("PDV_PRX.CMD")); }
};

void rowsTouchTheirFormulas(PdvProposalRowTest& t);

TEST_F(PdvProposalRowTest, RowsTouchTheirFormulas)
{
    rowsTouchTheirFormulas(*this);
}

TEST_F(PdvProposalRowShippedTest, RowsTouchTheirFormulasWithTheShippedEvaluator)
{
    rowsTouchTheirFormulas(*this);
}

void rowsTouchTheirFormulas(PdvProposalRowTest& t)
{
    const ProgramCase cases[] = {
        // No pairs: nothing touched.
        {bookRow("IR", "{}"), "{}"},
        {bookRow("UR", "{{'6.4:1', 0}}"), "{}"},
        // Entry type UV without pairs: the import keys touch and refuse; the other column of the
        // position is filled by its own formula.
        {bookRow("UV", "{}"), "{" + row("8.9", "{0, 0, 0, 0, 0.00}", "{.F., .F., .F., .F., .T.}", "8.9: " + kImport + "; ") + "}"},
        {bookRow("UR", "{{'6.4:1', 100}}"),
         "{" + row("8.9", "{0, 0, 0, 0, 100.00}", "{.F., .F., .F., .F., .T.}", "8.9: " + kImport + "; ") + "}"},
        // Codes without a colon, with it first, with column 10 or a position not seeded: not in the
        // totals, but summed by a definition that touches its formula.
        {bookRow("UR", "{{'1.1:10', 5}, {'x', 3}, {':1', 2}, {'9.9:1', 0}}"),
         "{" + row("8.1", "{0.00, 10.00, 0, 0, 0}", "{.T., .T., .F., .F., .F.}") + "}"},
        // Pairs of one code add up; "+" leaves out the negative amount, "-" keeps only it; a key in
        // lower case touches its formula like the evaluator reads it.
        {bookRow("UR", "{{'1.1:1', 100}, {'1.1:1', 50}, {'1.1:1', -30}, {'1.1:2', 20}}"),
         "{" + row("8.1", "{140.00, 140.00, 0, 0, 0}", "{.T., .T., .F., .F., .F.}") + ", "
             + row("8.2", "{180.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + ", "
             + row("8.3", "{120.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + "}"},
        // Only entry type UR feeds #POS.UR.
        {bookRow("IR", "{{'1.1:1', -30}}"),
         "{" + row("8.1", "{-30.00, -30.00, 0, 0, 0}", "{.T., .T., .F., .F., .F.}") + ", "
             + row("8.2", "{30.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + ", "
             + row("8.3", "{-30.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + "}"},
        // The reverse-charge guard is not applied to an advance given (DA), to other types it is.
        {bookRow("DA", "{{'3a.8:1', 10}}"), "{" + row("3a", "{10.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + "}"},
        {bookRow("UR", "{{'3a.8:1', 10}}"), "{" + row("3a", kZero, kNone, "3a: Obrnuti obracun: proveriti 3a.8.; ") + "}"},
        // A guard only for its entry types.
        {bookRow("UR", "{{'9.9:1', 1}}"), "{" + row("8.1", "{0.00, 1.00, 0, 0, 0}", "{.T., .T., .F., .F., .F.}") + ", "
                                              + row("9.9", kZero, kNone, "9.9: Proveriti 9.9.; ") + "}"},
        {bookRow("PA", "{{'9.9:1', 1}}"), "{" + row("8.1", "{0.00, 1.00, 0, 0, 0}", "{.T., .T., .F., .F., .F.}") + "}"},
        // An advance reduction without a confirmed base; with a base; for RC with the base held in
        // the RC.DA key.
        {bookRow("UR", "{{'7.1:2', -10}}"), "{" + row("9.1", kZero, kNone, "9.1: Smanjenje avansa nema potvrdenu osnovicu.; ") + "}"},
        {bookRow("UR", "{{'7.1:2', -10}, {'7.1:1', -50}}"), "{" + row("9.1", "{-60.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + "}"},
        {bookRow("UR", "{{'7.3:2', -10}, {'7.4:1', -50}}"), "{" + row("9.3", "{-10.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + "}"},
        {bookRow("UR", "{{'7.3:2', -10}}"), "{" + row("9.3", kZero, kNone, "9.3: Smanjenje avansa nema potvrdenu osnovicu.; ") + "}"},
        {bookRow("UR", "{{'7.1:2', 10}}"), "{" + row("9.1", "{10.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + "}"},
    };
    for (const ProgramCase& c : cases)
        EXPECT_EQ(t.propose(c.arguments), c.expected) << c.arguments;
}

TEST_F(PdvProposalRowTest, MapEntriesOfOnePosition)
{
    // A later entry for the same column replaces the flag; a later success the amount.
    const std::string row1 = bookRow("UR", "{{'1.1:1', 100}, {'6.4:1', 5}}");
    EXPECT_EQ(propose(row1, "NIL", "{{'SUV2', '8.1', 0, 3}, {'S11', '8.1', 0, 3}}"),
              "{" + row("8.1", "{100.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + "}");
    // A failure after a success keeps the amount with the flag off in the pass of the touched
    // formulas, then the filling pass sets it again from the formula that evaluates.
    EXPECT_EQ(propose(row1, "NIL", "{{'S11', '8.1', 0, 3}, {'SUV', '8.1', 0, 3}}"),
              "{" + row("8.1", "{100.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}", "8.1: " + kImport + "; ") + "}");
    // Failures of one position stand in one note in map order.
    EXPECT_EQ(propose(bookRow("UR", "{{'6.4:1', 5}, {'9.9:1', 1}}"), "NIL", "{{'SUV', '8.9', 0, 3}, {'SG', '8.9', 0, 4}}"),
              "{" + row("8.9", kZero, kNone, "8.9: " + kImport + "; 8.9: Proveriti 9.9.; ") + "}");
    // An entry whose schema key is missing is passed over in both passes; a map of such entries
    // gives nothing.
    EXPECT_EQ(propose(row1, "NIL", "{{'SMISSING', '8.1', 0, 3}, {'S11', '8.1', 0, 4}}"),
              "{" + row("8.1", "{0, 100.00, 0, 0, 0}", "{.F., .T., .F., .F., .F.}") + "}");
    EXPECT_EQ(propose(row1, "NIL", "{{'SMISSING', '8.1', 0, 3}}"), "{}");
}

// An EPP event for the book row, of the kind given.
std::string event(const std::string& bookRow, const std::string& kind = "STORNO_ODBITAK")
{
    return "{{PDV_FASTCMD('PDV_PEKEY.CMD', " + bookRow + "), '" + kind + "', {'UR', 'S-1', 'F-1', '101'}, 'EPP 7', 0, 0}}";
}

TEST_F(PdvProposalRowTest, EppConfirmationSetsTheReversalKeys)
{
    const std::string r = bookRow("UR", "{{'8a.5:2', -100}, {'8a.5:1', -500}}");
    // Confirmed: the reversal key carries the event's tax and the 6a.4 row its note.
    EXPECT_EQ(propose(r, event(r)),
              "{" + row("6a.4", "{-500.00, -600.00, 0, 0, 0}", "{.T., .T., .F., .F., .F.}",
                        "Potvrdjen EPP dogadjaj: EPP 7; osnovica ostaje, PDV odbitka se ne ponavlja u 6a.4. ")
                  + "}");
    // Refused: both keys carry the message and the formulas naming them fail with it.
    EXPECT_EQ(propose(r, event(r, "DRUGO")),
              "{" + row("6a.4", "{-500.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}",
                        "6a.4: Potvrda EPP ne odgovara vrsti knjizenja.; ")
                  + "}");
    // Without events nothing applies.
    for (const char* events : {"NIL", "{}"})
        EXPECT_EQ(propose(r, events), "{" + row("6a.4", "{-500.00, -500.00, 0, 0, 0}", "{.T., .T., .F., .F., .F.}") + "}") << events;
    // A confirmation or refusal needs both reversal keys among the definitions.
    EXPECT_EQ(propose(r, event(r), kMap, definitions(false)).rfind("ERR:PDV_PRDJ.CMD:49: Indeks niza van opsega", 0), 0u);
    EXPECT_EQ(propose(r, event(r, "DRUGO"), kMap, definitions(false)).rfind("ERR:PDV_PRDJ.CMD:52: Indeks niza van opsega", 0), 0u);
    EXPECT_EQ(propose(r, "NIL", kMap, definitions(false)), "{" + row("6a.4", "{-500.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}",
                                                                     "6a.4: Nema oznake u rekapitulaciji: #P1.STORNO.PO; ") + "}");
}

TEST_F(PdvProposalRowTest, InputsTheRuntimeRefuses)
{
    struct Case
    {
        std::string bookRow, map, defs, prefix;
    };
    const Case cases[] = {
        {"{'UR', 'UR', 'S', 'F', 'P', 'N', 1, NIL}", kMap, definitions(), "ERR:PDV_PRDJ.CMD:8: Indeks niza van opsega"},
        {bookRow("UR", "{{'1.1:1.5', 1}}"), kMap, definitions(), "ERR:PDV_PRDJ.CMD:19: Očekivan ceo broj"},
        {bookRow("UR", "{{'1.1:1', 1}}"), "{{'S11', '8.1', 0, 8}}", definitions(), "ERR:PDV_PRDJ.CMD:138: Indeks niza van opsega"},
        {bookRow("UR", "{}"), kMap, definitions(true, "#RC.DA.MINUS.PP"), "ERR:PDV_PRDJ.CMD:89: Indeks niza van opsega"},
        {bookRow("UR", "{}"), kMap, definitions(true, "#PA.MINUS.OO"), "ERR:PDV_PRDJ.CMD:82: Indeks niza van opsega"},
    };
    for (const Case& c : cases) {
        const std::string got = propose(c.bookRow, "NIL", c.map, c.defs);
        EXPECT_EQ(got.substr(0, c.prefix.size()), c.prefix) << c.bookRow << " -> " << got;
    }
}

TEST_F(PdvProposalRowTest, AFailureThreeProgramsDownCarriesEveryPlace)
{
    // An event whose saved position is a number cannot be named in the comparison's message: the
    // failure of PDV_PEKC reaches the proposal through PDV_PEAD.
    const std::string r = bookRow("UR", "{}");
    const std::string events = "{{{'UR', 'UR', 'S-9', 'F-7', '101', 'N-1', 3, {}, 5}, 'STORNO_ODBITAK', {}, 'E', 0, 0}}";
    const std::string interpreted = propose(r, events);
    EXPECT_EQ(interpreted.rfind("ERR:PDV_PEKC.CMD:17: Očekivan broj, dobijeno Promenjen izvorni POPDV stav; potvrda [", 0), 0u)
        << interpreted;
    EXPECT_EQ(p.nativeError.rfind("PDV_PRDJ.CMD:44: PDV_PEAD.CMD:33: PDV_PEKC.CMD:17: Očekivan broj, dobijeno ", 0), 0u)
        << p.nativeError;
}

TEST_F(PdvProposalRowTest, TheRowsGoThroughTheMarkAndTheFinalProgram)
{
    // The final program gets the row, the revised rows, the input list, the schema and the map;
    // its answer is the result.
    p.program("PDV_PRIF.CMD", "PARAMETERS r, rows, inp, sch, map\nRETURN {r[4], rows, inp, Len(sch), Len(map)}\n");
    const std::string r = bookRow("UR", "{{'1.1:1', 100}}");
    EXPECT_EQ(p.call("PDV_PRDJ.CMD", r + ", {{'S11', '8.1', 0, 3}}, " + kSchema + ", " + definitions() + ", " + kGuards + ", "
                                         + kSeed + ", NIL, {'INPUT'}"),
              R"({"F-7", {{"8.1", {100.00, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, ""}}, {"INPUT"}, 12, 1})");
    // A row with a distribution mark it cannot take: the reason row follows the projection.
    p.program("PDV_PRIF.CMD", "PARAMETERS r, rows, inp, sch, map\nRETURN rows\n");
    const std::string marked = "{'UR', 'UR', '', 'F-7', '101', 'N-1', 3, CTOD(''), {{'1.1:1', 100}}, .F., 44, '8a.5', '', "
                               "{0, 0, 0, 0, 0}, {'D', '{PPP:2.1}'}, ''}";
    EXPECT_EQ(p.call("PDV_PRDJ.CMD", marked + ", {{'S11', '8.1', 0, 3}}, " + kSchema + ", " + definitions() + ", " + kGuards
                                         + ", " + kSeed + ", {}"),
              "{" + row("8.1", "{100.00, 0, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + ", "
                  + row("", kZero, kNone, "VK PPP: Za PPP oznaku najpre upisati pouzdanu SEF vezu IR/UR/PE/ZE i ID.") + "}");
}

} // namespace
