// The distribution mark of the preliminary return as the workflow runs it: applying a {PPP:...}
// mark to the projected positions of a book row (PDV_PPRT) and proposing one for a paired
// document (PDV_PPSG), over stand-ins for the standard schema and the analytics grouping.

#include "vat/generated/workflow/pdv_pead_prdj_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// The standard schema, and the grouping of SEF items by position (kind, id, position, document,
// PIB, sums, stated flags, notes, members, flag, issue, conflict, stating and not stating counts).
const char* const kStandardSchema = "RETURN {{'K21', 'a + b'}, {'K6B1', 'c'}, {'K104', 'd'}, {'K52', 'e'}, {'K81', 'f'}}\n";
// Makes one group per position, in the order the positions first appear; kind, id, document and
// PIB come from the group's first item. Only stated amounts (element 7) are summed. Elements 13
// and 14 count, per column, the items that state it and those that do not: items 2.1 with flags
// .T. and .F. in column 1 give 1 and 1 there. The side argument is not used, and the note, issue
// and conflict elements keep their empty start values.
const char* const kGrouping = "PARAMETERS items, side\nout := {}\n"
                              "FOR i := 1 TO Len(items)\n  m := items[i]\n  k := AScan(out, {|X| X[3] == m[3]})\n"
                              "  IF k == 0\n    AAdd(out, {m[1], m[2], m[3], m[4], m[5], {0, 0, 0, 0, 0}, "
                              "{.F., .F., .F., .F., .F.}, '', {}, .F., '', .F., {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}})\n"
                              "    k := Len(out)\n  ENDIF\n  FOR j := 1 TO 5\n    IF m[7, j]\n      out[k, 13, j] += 1\n"
                              "      out[k, 6, j] += m[6, j]\n      out[k, 7, j] := .T.\n    ELSE\n"
                              "      out[k, 14, j] += 1\n    ENDIF\n  NEXT\nNEXT\nRETURN out\n";

struct Row
{
    // The blanks after the order number are deliberate: the advice text must name the order as
    // "N-17", without them.
    std::string type = "UR", box = "UR", id = "S-1", pib = "101", order = "N-17   ";
    int row = 3;
    // Each pair is a POPDV field with its column, and an amount. The default pairs give a 2.1 mark
    // a base of 1000 and a tax of 200, the amounts most expected texts below contain.
    std::string pairs = "{{'8b.1:1', 1000}, {'3a.1:1', 200}}";
    // The default row already carries a mark. Tests of the proposal must replace this text first,
    // because PDV_PPSG refuses a row whose VK holds one.
    std::string vk = "Usluga {PPP:2.1}";
    // Builds the row as a 16-element legacy literal. The pairs are element 9, and the VK text is
    // the second entry of element 15, where PDV_PPRT looks for the mark. Values are pasted in
    // unescaped, so an apostrophe in a field would break the literal.
    std::string text() const
    {
        return "{'" + type + "', '" + box + "', '" + id + "', 'F-1', '" + pib + "', '" + order + "', "
               + std::to_string(row) + ", CTOD(''), " + pairs + ", .F., 44, '8b.1', '', {0, 0, 0, 0, 0}, {'D', '" + vk
               + "'}, ''}";
    }
};

const std::string kProjection = "{{'2.2', {5, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, ''}, "
                                "{'8.1', {7, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, 'n'}, "
                                "{'10.4', {0, 0, 0, 0, 3}, {.F., .F., .F., .F., .T.}, ''}}";
// The same three rows as the runtime prints them, without the outer braces. Expected results are
// compared as text, so a change to kProjection must be repeated here.
const std::string kProjectionText = R"({"2.2", {5, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, ""}, )"
                                    R"({"8.1", {7, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, "n"}, )"
                                    R"({"10.4", {0, 0, 0, 0, 3}, {.F., .F., .F., .F., .T.}, ""})";
// Matches the standard schema above except in letter case and blanks, apart from K81, whose
// formula really differs ('Z' against 'f'). As the marks still apply with it, the default calls
// also show that a changed formula outside the mark's own family does not block the mark.
const std::string kSchema = "{{'K21', 'A+B'}, {'K6B1', 'C'}, {'K104', 'D'}, {'K52', 'E'}, {'K81', 'Z'}}";
// Links schema keys to positions: PDV_PPRT finds the key of a position here and compares that
// key's formula with the standard one.
const std::string kMap = "{{'K21', '2.1', 0, 3}, {'K6B1', '6b.1', 0, 3}, {'K104', '10.4', 0, 7}, {'K52', '5.2', 0, 7}, "
                         "{'K81', '8.1', 0, 3}}";

// The answer when PDV_PPRT refuses a mark: the projection's rows unchanged, then one row with an
// empty position, zero amounts and no stated column, which carries the reason after "VK PPP: ".
std::string reason(const std::string& text)
{
    return "{" + kProjectionText + R"(, {"", {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}, "VK PPP: )" + text + "\"}}";
}

// A helper with the name of a shipped program takes its place, so these tests fix the standard
// schema and the grouping themselves. Removing the helper from p.helpers brings the shipped
// program back.
struct PdvMarkTest : ::testing::Test
{
    ProgramRun p;
    PdvMarkTest()
    {
        p.program("PDV_PRDF.CMD", kStandardSchema);
        p.program("PDV_PRDR.CMD", kGrouping);
    }
    // Runs PDV_PPRT for a row over kProjection. Schema and map are pasted in as legacy
    // expressions, so a test can also pass NIL or a value that is no array.
    std::string apply(const Row& r, const std::string& schema = kSchema, const std::string& map = kMap)
    {
        return p.call("PDV_PPRT.CMD", r.text() + ", " + kProjection + ", " + schema + ", " + map);
    }
};

TEST_F(PdvMarkTest, PprtLeavesRowsWithoutAMarkAsTheyAre)
{
    // The same array comes back, not a copy.
    p.program("T_SAME.CMD", "PARAMETERS r\no := {{'2.1', {1, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, ''}}\n"
                            "x := PDV_FASTCMD('PDV_PPRT.CMD', r, o, NIL, NIL)\nRETURN x == o\n");
    // Four ways to have no mark: a text without one, a row of 14 elements with no VK element, a VK
    // element with a single entry, and a number where the text belongs. Schema and map are NIL
    // here, which would give a reason row for a marked row, so the mark must be looked for before
    // they are checked.
    Row plain;
    plain.vk = "Usluga";
    for (const std::string& r : {plain.text(), std::string("{'UR', 'UR', 'S', 'F', 'P', 'N', 1, NIL, {}, .F., 1, '', '', {}}"),
                                 std::string("{'UR', 'UR', 'S', 'F', 'P', 'N', 1, NIL, {}, .F., 1, '', '', {}, {'D'}, ''}"),
                                 std::string("{'UR', 'UR', 'S', 'F', 'P', 'N', 1, NIL, {}, .F., 1, '', '', {}, {'D', 5}, ''}")})
        EXPECT_EQ(p.eval("RunCmd('T_SAME.CMD', " + r + ")"), ".T.") << r;
}

TEST_F(PdvMarkTest, PprtReplacesTheFamilysRows)
{
    // The default mark 2.1 removes row 2.2 and appends 2.1 and 6b.1 at the end, both with 1000 and
    // 200 from the row's two pairs. The first four columns count as stated even where they are
    // zero.
    Row r;
    // The closing brace of the outer array is included but the opening one is not, so the
    // comparisons put "{" in front.
    const std::string twoOne = R"({"8.1", {7, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, "n"}, )"
                               R"({"10.4", {0, 0, 0, 0, 3}, {.F., .F., .F., .F., .T.}, ""}, )"
                               R"({"2.1", {1000, 200, 0, 0, 0}, {.T., .T., .T., .T., .F.}, ""}, )"
                               R"({"6b.1", {1000, 200, 0, 0, 0}, {.T., .T., .T., .T., .F.}, ""}})";
    EXPECT_EQ(apply(r), "{" + twoOne);
    // Lower case is the same mark; the columns of the reduced rate land in O10 and P10.
    r.vk = "{ppp:2.1}";
    // Traced through: 8B.1:2 puts 10 in column 3 and 3a.1:2 puts 1 in column 4, while the :1 pairs
    // put 1000 and 200 in columns 1 and 2. The zero pair adds nothing, and 9.9:1 is ignored
    // because it is outside the family. The upper-case field name is matched too.
    r.pairs = "{{'8B.1:2', 10}, {'3a.1:2', 1}, {'8b.1:1', 1000}, {'3a.1:1', 200}, {'8b.1:1', 0}, {'9.9:1', 5}}";
    EXPECT_EQ(apply(r), R"({{"8.1", {7, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, "n"}, )"
                        R"({"10.4", {0, 0, 0, 0, 3}, {.F., .F., .F., .F., .T.}, ""}, )"
                        R"({"2.1", {1000, 200, 10, 1, 0}, {.T., .T., .T., .T., .F.}, ""}, )"
                        R"({"6b.1", {1000, 200, 10, 1, 0}, {.T., .T., .T., .T., .F.}, ""}})");
    // A schema that differs from the standard one in blanks and letter case only; a map without
    // the family's positions is not checked at all.
    r = Row();
    EXPECT_EQ(apply(r, "{{'K21', ' A + B '}, {'K6B1', 'c'}}", "{{'K21', '2.1', 0, 3}, {'K6B1', '6b.1', 0, 3}}"),
              R"({{"8.1", {7, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, "n"}, )"
              R"({"10.4", {0, 0, 0, 0, 3}, {.F., .F., .F., .F., .T.}, ""}, )"
              R"({"2.1", {1000, 200, 0, 0, 0}, {.T., .T., .T., .T., .F.}, ""}, )"
              R"({"6b.1", {1000, 200, 0, 0, 0}, {.T., .T., .T., .T., .F.}, ""}})");
    // Even an empty schema will do here, since the map names neither 2.1 nor 6b.1 and there is no
    // formula to compare.
    EXPECT_EQ(apply(r, "{}", "{{'K81', '8.1', 0, 3}}"), "{" + twoOne);

    // A TT correction under mark 10.6 takes the 8e.4:1 amount with its sign turned, so 50 becomes
    // -50 in column 5. The 8b.1 pair is left out, and projected row 10.4 goes while 2.2 and 8.1
    // stay.
    Row tt;
    tt.type = "TT";
    tt.vk = "{PPP:10.6}";
    tt.pairs = "{{'8e.4:1', 50}, {'8b.1:1', 9}}";
    EXPECT_EQ(apply(tt), R"({{"2.2", {5, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, ""}, )"
                         R"({"8.1", {7, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, "n"}, )"
                         R"({"10.6", {0, 0, 0, 0, -50}, {.F., .F., .F., .F., .T.}, ""}})");
    // The 5.x marks need a TT row with box IR and keep the sign. Mark 5.2 takes the 30 of 11.1 and
    // mark 5.4 the 4 of 11.2. The projection holds no 5.x row, so its three rows all remain.
    tt.box = "IR";
    tt.vk = "{PPP:5.2}";
    tt.pairs = "{{'11.1:1', 30}, {'11.2:1', 4}}";
    EXPECT_EQ(apply(tt), "{" + kProjectionText + R"(, {"5.2", {0, 0, 0, 0, 30}, {.F., .F., .F., .F., .T.}, ""}})");
    tt.vk = "{PPP:5.4}";
    EXPECT_EQ(apply(tt), "{" + kProjectionText + R"(, {"5.4", {0, 0, 0, 0, 4}, {.F., .F., .F., .F., .T.}, ""}})");
}

TEST_F(PdvMarkTest, PprtGivesOneReasonRow)
{
    // Each case changes one default row, marked {PPP:2.1}, then gives the schema and map for the
    // call and the reason expected after "VK PPP: ".
    struct Case
    {
        std::function<void(Row&)> change;
        std::string schema, map, why;
    };
    const Case cases[] = {
        {[](Row& r) { r.vk = "{PPP:2.1"; }, kSchema, kMap, "VK oznaka {PPP:...} nije zatvorena."},
        {[](Row& r) { r.vk = "{PPP:7.7}"; }, kSchema, kMap,
         "Nepoznata VK PPP oznaka: 7.7. Ona ne sme da kreira iznos ili zameni dokument."},
        {[](Row& r) { r.id = " "; }, kSchema, kMap, "Za PPP oznaku najpre upisati pouzdanu SEF vezu IR/UR/PE/ZE i ID."},
        {[](Row& r) { r.box = "XX"; }, kSchema, kMap, "Za PPP oznaku najpre upisati pouzdanu SEF vezu IR/UR/PE/ZE i ID."},
        {[](Row& r) { r.type = "DA"; }, kSchema, kMap,
         "Oznaka 2.x ne pretvara avans ili izlaznu fakturu u promet primaoca poreskog duznika."},
        {[](Row& r) { r.box = "IR"; }, kSchema, kMap,
         "Oznaka 2.x ne pretvara avans ili izlaznu fakturu u promet primaoca poreskog duznika."},
        {[](Row& r) { r.vk = "{PPP:5.1}"; }, kSchema, kMap,
         "Oznake 5.x sluze samo razdvajanju korekcije TT; redovne fakture i avansi imaju postojeci put."},
        {[](Row& r) {
             // The type is already TT, so what does not fit is the IR box; the 10.6 mark in the
             // test above went through on a TT row with box UR.
             r.vk = "{PPP:10.8}";
             r.type = "TT";
             r.box = "IR";
         },
         kSchema, kMap, "Oznake 10.x razdvajaju ispravku TT. Ne kreiraju pravo na odbitak niti premestaju redovan racun."},
        {[](Row& r) { r.pairs = "{{'8b.1:1', -1000}}"; }, kSchema, kMap,
         "Negativan iznos nije novi promet 2.x. Proveriti smanjenje, storno ili zatvaranje avansa."},
        {[](Row& r) { r.vk = "{PPP:2.2}"; }, kSchema, kMap,
         "Izvorni POPDV vec oznacava objekte; prvo proveriti POPDV, ne preusmeravati suprotnom VK oznakom."},
        {[](Row& r) { r.pairs = "{{'8g.1:1', 10}}"; }, kSchema, kMap,
         "Izvorni POPDV vec oznacava strano lice; VK ne sme da prikrije suprotan POPDV stav."},
        {[](Row& r) {
             // The pair has to be 8b.3: with the default 8b.1 pair the same 2.2 mark is refused
             // earlier, for contradicting a POPDV that already says objects.
             r.vk = "{PPP:2.2}";
             r.pairs = "{{'8b.3:1', 10}}";
         },
         kSchema, kMap, "Domaci promet bez naknade ne moze VK oznakom postati promet stranog lica."},
        // Two offending pairs: the later one is reported.
        {[](Row& r) { r.pairs = "{{'8g.2:1', 10}, {'8b.2:1', 10}}"; }, kSchema, kMap,
         "Izvorni POPDV vec oznacava ostali promet; proveriti POPDV pre druge PPP raspodele."},
        // Amounts outside the family, or zero, do not count.
        {[](Row& r) { r.pairs = "{{'8b.1:1', 0}, {'9.9:1', 70}}"; }, kSchema, kMap,
         "Oznaka nema odgovarajuci izvorni POPDV iznos. Ne moze zameniti nedostajuci racun ili drugo knjizenje."},
        {[](Row&) {}, "NIL", kMap, "Nema potvrdene seme REKAPITULACIJE za PPP raspodelu."},
        {[](Row&) {}, kSchema, "'map'", "Nema potvrdene seme REKAPITULACIJE za PPP raspodelu."},
        {[](Row&) {}, "{{'K21', 'A+B'}}", kMap, "Nepotpuna sema za PPP raspodelu."},
        {[](Row&) {}, kSchema, "{{'K21', '2.1'}, {'K99', '6b.1'}}", "Nepotpuna sema za PPP raspodelu."},
        {[](Row&) {}, "{{'K21', 'A+B+X'}, {'K6B1', 'C'}}", kMap,
         "Prilagodjena sema za ovu porodicu pozicija zahteva proveru; PPP oznaka je ne prepisuje."},
    };
    for (const Case& c : cases) {
        // A fresh row for each case, so that no change carries over into the next one.
        Row r;
        c.change(r);
        EXPECT_EQ(apply(r, c.schema, c.map), reason(c.why)) << r.text();
    }
    // The reason row goes to a copy: the projection passed in stays as it was.
    p.program("T_COPY.CMD", "PARAMETERS r\no := {{'2.1', {1, 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, ''}}\n"
                            "x := PDV_FASTCMD('PDV_PPRT.CMD', r, o, NIL, NIL)\nRETURN {Len(o), Len(x), x[1] == o[1]}\n");
    // The default row has a mark but the schema is NIL, so a reason row is added. The original
    // keeps its 1 row and the result has 2. The .F. compares arrays by identity: the rows
    // themselves are copied, not just the list that holds them.
    EXPECT_EQ(p.eval("RunCmd('T_COPY.CMD', " + Row().text() + ")"), "{1, 2, .F.}");
    // A pair that is no array fails where it is read.
    Row bad;
    // The pair list holds a bare text where a {field, amount} array belongs, so reading the pair's
    // element fails.
    bad.pairs = "{'8b.1:1'}";
    // Only the start of the message is compared. It contains the line number inside PDV_PPRT.CMD,
    // so moving lines in that program means changing the number here.
    EXPECT_EQ(apply(bad).rfind("ERR:PDV_PPRT.CMD:69: Indeks niza van opsega", 0), 0u) << apply(bad);
}

// A paired document for the mark proposal: its book members carry the row, its SEF items the
// analytics.
struct Paired
{
    // Fills a 24-element comparison record with members as element 14 and items as element 15.
    // Both start as empty strings, which would leave a gap in the literal, so a test must set
    // them, to "{}" at least, before calling text().
    std::string status = "Uparen", kind = "UR", id = "S-1", pib = "101";
    std::string members, items;
    std::string text() const
    {
        return "{'" + status + "', '2.1', '" + kind + "', '" + id + "', 'F-1', '" + pib
               + "', '', NIL, NIL, NIL, NIL, NIL, '', " + members + ", " + items + ", '', '', '', '', '', '', '', '', {}}";
    }
};

// The member's own fields are fixed; only the journal row nested as element 9 varies. Checks on
// box, PIB, row number and VK text are therefore provoked through the Row argument.
std::string bookMember(const Row& r)
{
    return "{'UR', 'S-1', '2.1', 'F-1', '101', {1000, 200, 0, 0, 0}, {.T., .T., .F., .F., .F.}, '', " + r.text() + ", .F., ''}";
}

// By default states only columns 1 and 2, while a projected row states the first four. The two
// still agree, because columns 3 and 4 are zero on both sides.
std::string sefItem(const std::string& position, const std::string& amounts = "{1000, 200, 0, 0, 0}",
                    const std::string& known = "{.T., .T., .F., .F., .F.}", const std::string& id = "S-1",
                    const std::string& kind = "UR")
{
    return "{'" + kind + "', '" + id + "', '" + position + "', 'F-1', '101', " + amounts + ", " + known + ", 'a', NIL, .F., ''}";
}

// Order and row number come from the Row defaults (N-17, 3) and the mark from position 2.1, so
// this text fits only records built on those values.
const std::string kAdvice = "U nalogu N-17 / red 3 u VK/Opis dopisati {PPP:2.1}. Simulacija odgovara svim iskazanim "
                            "pozicijama i iznosima dokumenta; POPDV iznosi se ne menjaju. Potvrditi vrstu dokumenta pre "
                            "izmene.";

struct PdvMarkProposalTest : PdvMarkTest
{
    // Replaces the trial projection, so the rows compared with the analytics are the ones the test
    // chose, whatever the mark would really give. T_PPSG sets __TTRIAL to NIL before the call; if
    // it is still NIL afterwards, PDV_PPSG answered without trying a mark.
    PdvMarkProposalTest()
    {
        // The trial projection: what the test sets in __TPROJ, with the trial row and events kept.
        p.program("PDV_PRDJ.CMD", "PARAMETERS r, m, s, d, g, seed, ev, inp\n__TTRIAL := {r, ev, inp}\nRETURN __TPROJ\n");
        p.program("T_PPSG.CMD", "PARAMETERS rec, ctx, proj\nPUBLIC __TPROJ, __TTRIAL\n__TPROJ := proj\n__TTRIAL := NIL\n"
                                "x := PDV_FASTCMD('PDV_PPSG.CMD', rec, ctx, 0.5)\nRETURN {x, __TTRIAL}\n");
    }
    // Returns {answer, trial}, where the answer is {mark, explanation} and the trial is what the
    // projection was called with. The context may be plain texts because the replaced projection
    // never reads them. The tolerance is fixed at 0.5 in T_PPSG.CMD.
    std::string suggest(const Paired& rec, const std::string& projection,
                        const std::string& context = "{'MAP', 'SCHEMA', 'DEFS', 'GUARDS', 'SEED', 'PPVL', {'EV'}}")
    {
        return p.eval("RunCmd('T_PPSG.CMD', " + rec.text() + ", " + context + ", " + projection + ")");
    }
};

std::string projected(const std::string& position, const std::string& amounts = "{1000, 200, 0, 0, 0}",
                      const std::string& stated = "{.T., .T., .T., .T., .F.}", const std::string& note = "")
{
    return "{'" + position + "', " + amounts + ", " + stated + ", '" + note + "'}";
}

// In these cases PDV_PPSG must give up before any trial: with two empty texts where no advice
// applies, or with an explanation and no mark where the row itself stands in the way.
TEST_F(PdvMarkProposalTest, PpsgAnswersOnlyForOnePairedJournalRow)
{
    Row r;
    // Takes the default mark out of the VK text; otherwise the cases would end at the refusal of
    // an existing mark.
    r.vk = "Usluga";
    Paired base;
    base.members = "{" + bookMember(r) + "}";
    base.items = "{" + sefItem("2.1") + "}";
    const std::string ok = "{" + projected("2.1") + "}";
    struct Case
    {
        // The base record already contains the row as text. A case that alters the row must
        // therefore build the members again, or its change has no effect.
        std::function<void(Paired&, Row&)> change;
        std::string context, expected;
    };
    const std::string defaultContext = "{'MAP', 'SCHEMA', 'DEFS', 'GUARDS', 'SEED', 'PPVL', {'EV'}}";
    // Among the contexts, an empty array, one of five elements and a plain text are turned away;
    // six elements are the fewest that PDV_PPSG works with, as the next test shows.
    const Case cases[] = {
        {[](Paired& x, Row&) { x.status = "Samo SEF"; }, defaultContext, R"({"", ""})"},
        {[](Paired& x, Row&) { x.status = "Nejednoznacno"; }, defaultContext, R"({"", ""})"},
        {[](Paired& x, Row&) { x.kind = "ZE"; }, defaultContext, R"({"", ""})"},
        {[](Paired&, Row&) {}, "{}", R"({"", ""})"},
        {[](Paired&, Row&) {}, "{1, 2, 3, 4, 5}", R"({"", ""})"},
        {[](Paired&, Row&) {}, "'ctx'", R"({"", ""})"},
        {[](Paired& x, Row&) { x.members = "{}"; }, defaultContext, R"({"", ""})"},
        {[](Paired& x, Row&) { x.items = "{}"; }, defaultContext, R"({"", ""})"},
        {[](Paired& x, Row& r) { x.members = "{" + bookMember(r) + ", {1, 2, 3, 4, 5, 6, 7, 8, {1, 2}}}"; }, defaultContext,
         R"({"", ""})"},
        {[](Paired& x, Row& r) {
             // The second member differs only in its row number, 4 against 3, and that is enough
             // to make it another journal row.
             Row other = r;
             other.row = 4;
             x.members = "{" + bookMember(r) + ", " + bookMember(other) + "}";
         },
         defaultContext, R"({"", "Vise izvornih redova naloga; za svaki red treba zasebno utvrditi POPDV i VK."})"},
        {[](Paired& x, Row& r) {
             r.row = 0;
             x.members = "{" + bookMember(r) + "}";
         },
         defaultContext, R"({"", "Nedostaje identitet naloga/retka za konkretnu preporuku."})"},
        {[](Paired& x, Row&) { x.pib = "102"; }, defaultContext, R"({"", "PIB ZUV stavke ne odgovara potvrdenom SEF dokumentu."})"},
        {[](Paired& x, Row& r) {
             r.box = "PE";
             x.members = "{" + bookMember(r) + "}";
         },
         defaultContext,
         R"({"", "Najpre potvrditi SEF vezu u ZUV stavci; oznaka raspodele nije zamena za SEF ID."})"},
        {[](Paired& x, Row&) { x.items = "{" + sefItem("2.1") + ", " + sefItem("2.1", "{0, 0, 0, 0, 0}", "{.F., .F., .F., .F., .F.}", "S-2") + "}"; },
         defaultContext, R"({"", "Protivrecni SEF identiteti ne daju pouzdan predlog VK oznake."})"},
        {[](Paired& x, Row&) { x.items = "{" + sefItem("2.1") + ", " + sefItem("5.1") + "}"; }, defaultContext,
         R"({"", "Analitika ne daje jednu podrzanu PPP raspodelu za ovaj red naloga."})"},
        {[](Paired& x, Row&) { x.items = "{" + sefItem("8.1") + "}"; }, defaultContext,
         R"({"", "Analitika ne daje jednu podrzanu PPP raspodelu za ovaj red naloga."})"},
        {[](Paired& x, Row& r) {
             // A mark that was never closed counts as present as well, so no second one is
             // proposed beside it.
             r.vk = "{PPP:2.1";
             x.members = "{" + bookMember(r) + "}";
         },
         defaultContext,
         R"({"", "VK vec sadrzi PPP oznaku. Proveriti njenu namenu i iznose; ne dodavati drugu oznaku."})"},
    };
    for (const Case& c : cases) {
        Paired x = base;
        Row row = r;
        c.change(x, row);
        const std::string got = suggest(x, ok, c.context);
        // The trailing NIL is the untouched __TTRIAL: the projection did not run.
        EXPECT_EQ(got, "{" + c.expected + ", NIL}") << x.text();
    }
    // Two members with equal rows are one journal row; "6b.1" counts as 2.1; a SEF id with
    // trailing blanks is the same document.
    Paired same = base;
    same.id = "S-1  ";
    same.members = "{" + bookMember(r) + ", " + bookMember(r) + "}";
    same.items = "{" + sefItem("6b.1", "{1000, 200, 0, 0, 0}", "{.T., .T., .F., .F., .F.}", "S-1 ") + ", "
                 + sefItem("2.1", "{1000, 200, 0, 0, 0}", "{.T., .T., .F., .F., .F.}", "S-1 ") + "}";
    // The items form two groups, 2.1 and 6b.1, so the trial has to return a row for both; a group
    // with amounts but no row would fail the comparison.
    const std::string got = suggest(same, "{" + projected("2.1") + ", " + projected("6b.1") + "}");
    // Cuts the printed result after the answer's closing brace, leaving out the trial arguments
    // that follow.
    EXPECT_EQ(got.substr(0, got.find("}, {") + 1), "{{\"VK {PPP:2.1}\", \"" + kAdvice + "\"}") << got;
}

TEST_F(PdvMarkProposalTest, PpsgTriesTheMarkOnACopyOfTheRow)
{
    Row r;
    // The two blanks at the end are kept and one more goes before the mark, so the trial text has
    // three: "Usluga   {PPP:2.1}".
    r.vk = "Usluga  ";
    Paired rec;
    rec.members = "{" + bookMember(r) + "}";
    rec.items = "{" + sefItem("2.1") + "}";
    // The trial row carries the VK text with its blanks, one blank and the mark; the events are
    // the context's seventh element, and no input list is passed.
    const std::string got = suggest(rec, "{" + projected("2.1") + "}");
    EXPECT_EQ(got.substr(0, got.find(", {{")), "{{\"VK {PPP:2.1}\", \"" + kAdvice + "\"}");
    EXPECT_NE(got.find(R"({"D", "Usluga   {PPP:2.1}"}, ""}, {"EV"}, NIL}})"), std::string::npos) << got;
    // Without a seventh element the events are empty.
    const std::string six = suggest(rec, "{" + projected("2.1") + "}", "{'MAP', 'SCHEMA', 'DEFS', 'GUARDS', 'SEED', 'PPVL'}");
    EXPECT_NE(six.find(R"(""}, {}, NIL}})"), std::string::npos) << six;
    // The row of the record is not changed.
    p.program("T_KEEP.CMD", "PARAMETERS rec\nPUBLIC __TPROJ\n__TPROJ := {}\n"
                            "x := PDV_FASTCMD('PDV_PPSG.CMD', rec, {1, 2, 3, 4, 5, 6}, 0.5)\nRETURN rec[14, 1, 9, 15]\n");
    // Reads the VK element of the first member's row after the call. The trial has run by then, so
    // the mark would show up here if it had been added to the record's own row instead of a copy.
    EXPECT_EQ(p.eval("RunCmd('T_KEEP.CMD', " + rec.text() + ")"), R"({"D", "Usluga  "})");
}

// Declared ahead because two tests share these checks, one with the grouping program written above
// and one with the shipped one. The fixture is passed in so that its helpers decide which of them
// runs.
void ppsgComparesTheTrialWithTheAnalytics(PdvMarkProposalTest& t);

TEST_F(PdvMarkProposalTest, PpsgComparesTheTrialWithTheAnalytics)
{
    ppsgComparesTheTrialWithTheAnalytics(*this);
}

TEST_F(PdvMarkProposalTest, PpsgComparesWithTheShippedGrouping)
{
    // Without the helper the shipped PDV_PRDR does the grouping. The same expectations must hold,
    // which also shows that the simple version above agrees with it on these cases.
    p.helpers.remove(s("PDV_PRDR.CMD"));
    ppsgComparesTheTrialWithTheAnalytics(*this);
}

void ppsgComparesTheTrialWithTheAnalytics(PdvMarkProposalTest& t)
{
    Row r;
    r.vk = "";
    Paired rec;
    rec.members = "{" + bookMember(r) + "}";
    rec.items = "{" + sefItem("2.1") + "}";
    const std::string mismatch = "Postojeca knjizenja ni sa PPP oznakom ne daju sve pozicije i iznose iz analitike. "
                                 "Proveriti dokument, nedostajuci iznos i period.";
    struct Case
    {
        std::string items, projection;
        bool proposed;
    };
    // The mixed case fails although the sums agree at 1000 and 200: the second item does not state
    // column 1, so that sum cannot be confirmed. The last case fails although its amounts are all
    // zero, because no column is stated by both trial and analytics, and so nothing was actually
    // compared.
    const Case cases[] = {
        {rec.items, "{}", false},
        {rec.items, "{" + projected("2.1") + "}", true},
        // Within the tolerance, and just past it.
        {rec.items, "{" + projected("2.1", "{1000.50, 200, 0, 0, 0}") + "}", true},
        {rec.items, "{" + projected("2.1", "{1000.51, 200, 0, 0, 0}") + "}", false},
        // A reason row always fails the comparison.
        {rec.items, "{" + projected("2.1") + ", " + projected("", "{0, 0, 0, 0, 0}", "{.F., .F., .F., .F., .F.}", "VK PPP: x") + "}", false},
        // A row without a group passes with zero amounts, fails with any other.
        {rec.items, "{" + projected("2.1") + ", " + projected("8.1", "{0, 0, 0, 0, 0}") + "}", true},
        {rec.items, "{" + projected("2.1") + ", " + projected("8.1", "{0, 0, 0, 0, 1}") + "}", false},
        // A group without a row fails as soon as one amount is not zero.
        {"{" + sefItem("2.1") + ", " + sefItem("8.1", "{0, 0, 0, 0, 0}", "{.F., .F., .F., .F., .F.}") + "}",
         "{" + projected("2.1") + "}", true},
        {"{" + sefItem("2.1") + ", " + sefItem("8.1", "{0, 0, 0, 0, 3}", "{.F., .F., .F., .F., .T.}") + "}",
         "{" + projected("2.1") + "}", false},
        // Items that state a column beside items that do not.
        {"{" + sefItem("2.1") + ", " + sefItem("2.1", "{0, 0, 0, 0, 0}", "{.F., .T., .F., .F., .F.}") + "}",
         "{" + projected("2.1") + "}", false},
        // Stated on one side only: a partner amount that is not zero fails.
        {rec.items, "{" + projected("2.1", "{1000, 200, 0, 0, 0}", "{.T., .F., .F., .F., .F.}") + "}", false},
        // Nothing stated on both sides.
        {"{" + sefItem("2.1", "{0, 0, 0, 0, 0}", "{.F., .F., .F., .F., .F.}") + "}", "{" + projected("2.1", "{0, 0, 0, 0, 0}") + "}",
         false},
    };
    for (const Case& c : cases) {
        Paired x = rec;
        x.items = c.items;
        const std::string got = t.suggest(x, c.projection);
        const std::string answer = got.substr(0, got.find("}, {") + 1);
        // An empty trial has its own explanation, separate from the one for amounts that differ.
        if (c.projection == "{}")
            EXPECT_EQ(answer, R"({{"", "Oznaka ne daje raspodelu iz analitike; proveriti izvorno knjizenje."})") << got;
        else if (c.proposed)
            EXPECT_EQ(answer, "{{\"VK {PPP:2.1}\", \"" + kAdvice + "\"}") << c.items << c.projection;
        else
            EXPECT_EQ(answer, "{{\"\", \"" + mismatch + "\"}") << c.items << c.projection;
    }
}

TEST_F(PdvMarkProposalTest, PpsgTriesTheMarkThroughTheShippedProjection)
{
    // The trial runs the shipped projection, confirmation, mark and grouping programs; only the
    // final program of the projection is a pass-through.
    p.helpers.remove(s("PDV_PRDJ.CMD"));
    p.helpers.remove(s("PDV_PRDR.CMD"));
    // Hands the projected rows back unchanged, so that the mark's effect reaches the comparison
    // directly.
    p.program("PDV_PRIF.CMD", "PARAMETERS r, rows, inp, sch, map\nRETURN rows\n");
    // Builds 16 definitions, four prefixes by four suffixes, such as '#PA.MINUS.OO', with empty
    // lists. The separator depends on the text being longer than its opening brace, so the first
    // entry gets no comma.
    std::string definitions = "{";
    for (const char* prefix : {"#PA.MINUS.", "#DA.MINUS.", "#RC.MINUS.", "#RC.DA.MINUS."})
        for (const char* suffix : {"OO", "OP", "PO", "PP"})
            definitions += std::string(definitions.size() > 1 ? ", " : "") + "{'" + prefix + suffix + "', {}, {}, '*'}";
    definitions += "}";
    const std::string context = "{{}, {}, " + definitions + ", {}, {}, 'PPVL', {}}";
    Row r;
    r.vk = "Usluga";
    Paired rec;
    rec.members = "{" + bookMember(r) + "}";
    // The applied mark yields both 2.1 and 6b.1 with 1000 and 200, so the analytics must hold both
    // positions for the proposal to succeed.
    rec.items = "{" + sefItem("2.1") + ", " + sefItem("6b.1") + "}";
    // Called directly rather than through suggest(), which exists to feed the replaced projection;
    // the result is therefore the bare answer without a trial part.
    EXPECT_EQ(p.call("PDV_PPSG.CMD", rec.text() + ", " + context + ", 0.5"), "{\"VK {PPP:2.1}\", \"" + kAdvice + "\"}");
    // The analytics ask for another base than the row's pairs give.
    rec.items = "{" + sefItem("2.1", "{900, 200, 0, 0, 0}") + ", " + sefItem("6b.1") + "}";
    EXPECT_EQ(p.call("PDV_PPSG.CMD", rec.text() + ", " + context + ", 0.5"),
              "{\"\", \"Postojeca knjizenja ni sa PPP oznakom ne daju sve pozicije i iznose iz analitike. Proveriti "
              "dokument, nedostajuci iznos i period.\"}");
}

TEST_F(PdvMarkProposalTest, PpsgStopsAtEveryLoop)
{
    Row r;
    r.vk = "";
    Paired rec;
    rec.members = "{" + bookMember(r) + "}";
    rec.items = "{" + sefItem("2.1") + ", " + sefItem("8.1", "{0, 0, 0, 0, 0}", "{.F., .F., .F., .F., .F.}") + "}";
    // One member, two items, one projected row of five columns, then the groups 2.1 (which has its
    // row) and 8.1 (which has none, so its five columns are looked at): sixteen passes in all.
    for (int pulses : {0, 1, 2, 3, 4, 8, 9, 10, 11, 15}) {
        // The chosen values stop the run at the member (0), the two items (1, 2), the projected
        // row (3), its first and last column (4, 8), group 2.1 (9), group 8.1 (10) and that
        // group's first and last column (11, 15). In each case the answer must be NIL, not a
        // partial proposal.
        p.pulsesBeforeStop = pulses;
        EXPECT_EQ(suggest(rec, "{" + projected("2.1") + "}").substr(0, 4), "{NIL") << pulses;
    }
    // With 16 the stop would come at a 17th call, which is never made, so the run finishes. This
    // fails if a loop gains a progress call.
    p.pulsesBeforeStop = 16;
    EXPECT_EQ(suggest(rec, "{" + projected("2.1") + "}").substr(0, 8), "{{\"VK {P");
    EXPECT_EQ(p.pulses.last().toStdString(), "Provera predloga VK oznake");
    // The settings stay in the fixture between evaluations, so the earlier stop must be switched
    // off before the other kind is tested.
    p.pulsesBeforeStop = -1;
    // The sixth call falls on the second column of the projected row. It still answers .T., so it
    // is the runtime's own cancel request that ends the program, as an error and not as a NIL
    // answer.
    p.cancelAtPulse = 6;
    EXPECT_EQ(suggest(rec, "{" + projected("2.1") + "}"), "CANCELLED");
}

} // namespace
