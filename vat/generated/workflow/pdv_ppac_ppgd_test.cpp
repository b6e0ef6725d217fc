// The recapitulation's document guidance as the workflow runs it: the advice for a compared
// document (PDV_PPAC), the proof of its amounts against the analytics (PDV_PPCM) and the guidance
// rows with the section-10 deduction check (PDV_PPGD), over stand-ins for the comparison, group
// and deduction programs that are not theirs.

#include "vat/generated/workflow/pdv_pead_prdj_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// A book row of 16 elements.
struct BookRow
{
    std::string type = "UR", box = "UR", id = "S-1", document = "F-1", pib = "101", order = "N-17   ";
    int row = 3;
    std::string pairs = "{{'8a.2:2', 200}}";
    int record = 44;
    std::string position = "8a.2", vk = "";
    std::string text() const
    {
        return "{'" + type + "', '" + box + "', '" + id + "', '" + document + "', '" + pib + "', '" + order + "', "
               + std::to_string(row) + ", CTOD(''), " + pairs + ", .F., " + std::to_string(record) + ", '" + position
               + "', '', {0, 0, 0, 0, 0}, {'', '" + vk + "'}, ''}";
    }
};

// A book member: kind, SEF id, Appendix 1 position, document, PIB, amounts, known flags, reference,
// book row, summary flag, note.
std::string member(const BookRow& r, const std::string& position = "8.1", const std::string& reference = "")
{
    return "{'" + r.box + "', '" + r.id + "', '" + position + "', '" + r.document + "', '" + r.pib
           + "', {1000, 200, 0, 0, 0}, {.T., .T., .F., .F., .F.}, '" + reference + "', " + r.text() + ", .F., ''}";
}

// A SEF analytic item.
std::string item(const std::string& position, const std::string& amounts = "{1000, 200, 0, 0, 0}",
                 const std::string& known = "{.T., .T., .F., .F., .F.}", const std::string& kind = "UR",
                 const std::string& id = "S-1", const std::string& pib = "101")
{
    return "{'" + kind + "', '" + id + "', '" + position + "', 'F-1', '" + pib + "', " + amounts + ", " + known + ", 'a'}";
}

// A document comparison record of 24 elements.
struct Record
{
    std::string status = "Uparen", positions = "8.1", kind = "UR", id = "S-1", number = "F-1", pib = "101";
    std::string members = "{}", items = "{}", proposalClass = "", proposal = "", orders = "UR / N-17 / r.br. 3";
    std::string entries = "{}";
    std::string text() const
    {
        return "{'" + status + "', '" + positions + "', '" + kind + "', '" + id + "', '" + number + "', '" + pib
               + "', '', NIL, NIL, NIL, NIL, NIL, '', " + members + ", " + items + ", '" + proposalClass + "', '"
               + proposal + "', '', '', '" + orders + "', '', '', '', " + entries + "}";
    }
};

std::string entry(const std::string& position, const std::string& book, const std::string& bookKnown,
                  const std::string& sef, const std::string& sefKnown)
{
    return "{'" + position + "', " + book + ", " + bookKnown + ", " + sef + ", " + sefKnown + ", {'', '', '', '', ''}}";
}

struct PdvGuidanceTest : ::testing::Test
{
    ProgramRun p;
    PdvGuidanceTest()
    {
        // A member without a position is accounted for when its reference says so.
        p.program("PDV_PPAIR.CMD", "PARAMETERS m, all, tol\nRETURN m[8] == 'paired'\n");
    }
};

TEST_F(PdvGuidanceTest, PpacAdvisesPerBooking)
{
    BookRow linked;
    BookRow unlinked;
    unlinked.box = "";
    unlinked.id = "";
    BookRow otherBox;
    otherBox.box = "PE";
    otherBox.id = "S-1   ";
    BookRow advance;
    advance.type = "DA";
    advance.position = "8a.7.1";
    advance.pairs = "{{'8a.7:1', -100}}";
    BookRow internal = advance;
    internal.type = "IO";
    internal.row = 4;
    BookRow big = linked;
    big.row = 123456789;

    Record ambiguous;
    ambiguous.status = "Nejednoznacno";
    ambiguous.kind = "PE";
    ambiguous.id = "123";
    Record sefOnly;
    sefOnly.status = "Samo SEF";
    Record proposed;
    proposed.proposalClass = "8a.2";
    proposed.proposal = "Predlog: 8a.2";
    proposed.members = "{" + member(linked) + "}";
    Record check = proposed;
    check.proposalClass = "Potrebna provera";
    check.proposal = "Razlog provere.";
    Record none;
    Record shortRows;
    shortRows.members = "{{'UR', 'S', '8.1', 'F', 'P', {}, {}, '', {1, 2, 3}, .F., ''}}";
    Record twice;
    twice.members = "{" + member(linked) + ", " + member(linked, "8.2") + "}";
    Record noId;
    noId.id = "";
    noId.members = "{" + member(unlinked) + "}";
    Record withId;
    withId.members = "{" + member(unlinked) + "}";
    Record differs;
    differs.members = "{" + member(otherBox) + "}";
    Record reverseCharge;
    reverseCharge.kind = "PE";
    reverseCharge.items = "{" + item("2.7") + "}";
    reverseCharge.members = "{" + member(advance) + ", " + member(internal) + "}";
    Record negativeAdvance;
    negativeAdvance.items = "{" + item("2.7 ") + "}";
    negativeAdvance.members = "{" + member(advance) + "}";
    Record bigRow;
    bigRow.members = "{" + member(big) + "}";

    const std::string heading = "N-17 / red 3: UR / POPDV 8a.2 / VK . ";
    const std::string byDefault = "Proveriti vrstu prometa i raspodelu: SEF zahteva P1 6a.6. Sama promena POPDV bez "
                                  "simulacije nije potvrdjeno resenje.";
    const ProgramCase cases[] = {
        {ambiguous.text(), R"("Najpre razresiti identitet dokumenta PE:123 i PIB 101. Kandidati nisu osnov za promenu POPDV.")"},
        {sefOnly.text(), R"("Za UR:S-1 nema povezanog knjizenja u ovom periodu. Proveriti ranije naloge; ako racun nije knjizen, )"
                         R"(knjiziti ga i upisati SEF vezu UR:S-1.")"},
        {proposed.text(), R"("Predlog: 8a.2")"},
        {check.text(), "\"" + heading + "Razlog provere.\""},
        {none.text(), R"("Nema izvornog reda naloga za pouzdanu preporuku. Najpre povezati dokument UR:S-1 sa PDV knjigom.")"},
        {shortRows.text(), R"("Nema izvornog reda naloga za pouzdanu preporuku. Najpre povezati dokument UR:S-1 sa PDV knjigom.")"},
        // Two members of one order row give one paragraph.
        {twice.text(), "\"" + heading + byDefault + "\""},
        {noId.text(), "\"N-17 / red 3: UR / POPDV 8a.2 / VK . Nedostaje SEF veza. Proveriti original, isti PIB i izvor "
                      "IR/UR/PE/ZE; upisati ID tek kada je potvrdjen. Proveriti i ukljucivanje u EPP/ZE. Ne knjiziti isti "
                      "dokument ponovo. " + byDefault + "\""},
        {withId.text(), "\"" + heading + "Potvrditi dokument i u polje SEF upisati UR:S-1. " + byDefault + "\""},
        {differs.text(), "\"" + heading + "SEF veza se razlikuje od UR:S-1; proveriti izvor i ID pre promene. " + byDefault + "\""},
        {reverseCharge.text(),
         "\"N-17 / red 3: DA / POPDV 8a.7.1 / VK . SEF veza se razlikuje od PE:S-1; proveriti izvor i ID pre promene. SEF ovo "
         "vodi kao avans za koji je poreski duznik primalac (2.7 / 6b.7), a ZUV kao obican dati avans 8a.7. Proveriti original: "
         "odgovarajuca putanja je 8b.7 za domaci promet ili 8g.6 za strano lice, uz interni obracun 3a.8. Analitika ne daje "
         "dovoljno podataka za izbor izmedju ta dva stava. Ne koristiti PPP 2.x oznaku za avans.; N-17 / red 4: IO / POPDV "
         "8a.7.1 / VK . SEF veza se razlikuje od PE:S-1; proveriti izvor i ID pre promene. Interni obracun proveriti zajedno sa "
         "stavkom datog avansa istog PE ID-a; osnovica i PDV ne smeju se duplirati.\""},
        // "2.7 " is no reverse-charge position: the negative advance against SEF's positive one.
        {negativeAdvance.text(), "\"N-17 / red 3: DA / POPDV 8a.7.1 / VK . Ovo je negativna stavka avansa, a SEF ovde prikazuje "
                                 "pozitivan avans. Pronaci pozitivno knjizenje i proveriti njegov period; ne pretvarati "
                                 "zatvaranje u novi avans.\""},
        {bigRow.text(), "\"N-17 / red ********: UR / POPDV 8a.2 / VK . " + byDefault + "\""},
    };
    for (const ProgramCase& c : cases)
        EXPECT_EQ(p.call("PDV_PPAC.CMD", c.arguments + ", '6a.6', 0"), c.expected) << c.arguments;
    // A record that ends before the proposal text fails on it with the program's place, rather
    // than passing as the general advice.
    EXPECT_EQ(p.call("PDV_PPAC.CMD", "{'Uparen', '8.1', 'UR', 'S-1', 'F-1', '101', '', NIL, NIL, NIL, NIL, NIL, '', {"
                                         + member(linked) + "}, {}}, '6a.6', 0")
                  .rfind("ERR:PDV_PPAC.CMD:68: Indeks niza van opsega", 0),
              0u);
    // A record without the elements the advice reads fails as the runtime does, with the program's place.
    EXPECT_EQ(p.call("PDV_PPAC.CMD", "{'Uparen'}, '6a.6', 0").rfind("ERR:PDV_PPAC.CMD:3: Indeks niza van opsega", 0), 0u);
}

TEST_F(PdvGuidanceTest, PpcmProvesAmountsFieldByField)
{
    BookRow r;
    const std::string full = "{.T., .T., .T., .T., .T.}";
    const std::string none5 = "{.F., .F., .F., .F., .F.}";
    const std::string proven = R"({.T., "Pojedinacni dokument odgovara analitici; izvedeni odbitak se proverava zbirno.", .F.})";
    const std::string contradicted = R"({.F., "Pozicije ili iznosi ovog dokumenta ne odgovaraju analitici.", .F.})";
    const std::string incomplete = R"({.F., "Analitika ne daje sve pojedinacne iznose za ovaj dokument; zbirni odbitak se )"
                                   R"(posebno proverava prema Prilogu 1.", .T.})";
    struct Case
    {
        std::string status, members, items, entries, expected;
    };
    const std::string m = "{" + member(r) + "}";
    const std::string named = "{" + item("8.1") + ", " + item("10.2") + "}";
    const Case cases[] = {
        {"Nejednoznacno", m, named, "{}", R"({.F., "Dokument nema potvrdjenu vezu sa analitikom.", .T.})"},
        {"Uparen ", m, named, "{}", R"({.F., "Dokument nema potvrdjenu vezu sa analitikom.", .T.})"},
        // Nothing compared.
        {"Uparen", m, named, "{}", incomplete},
        {"Uparen", m, named, "{" + entry("8.1", "{1000, 200, 0, 0, 0}", full, "{1000, 200, 0, 0, 0}", full) + "}", proven},
        // A difference equal to the tolerance agrees; one hundredth more contradicts.
        {"Uparen", m, named, "{" + entry("8.1", "{1000.50, 200, 0, 0, 0}", full, "{1000, 200, 0, 0, 0}", full) + "}", proven},
        {"Uparen", m, named, "{" + entry("8.1", "{1000.51, 200, 0, 0, 0}", full, "{1000, 200, 0, 0, 0}", full) + "}", contradicted},
        // A section-10 position only the books give is not compared; one the analytics name is.
        {"Uparen", m, "{" + item("8.1") + "}",
         "{" + entry("8.1", "{1, 0, 0, 0, 0}", full, "{1, 0, 0, 0, 0}", full) + ", " + entry("10.2", "{5, 0, 0, 0, 0}", full, "{0, 0, 0, 0, 0}", none5) + "}",
         proven},
        {"Uparen", m, named,
         "{" + entry("8.1", "{1, 0, 0, 0, 0}", full, "{1, 0, 0, 0, 0}", full) + ", " + entry("10.2", "{5, 0, 0, 0, 0}", full, "{0, 0, 0, 0, 0}", none5) + "}",
         incomplete},
        // A book amount the analytics do not know: incomplete for a named position, contradiction otherwise.
        {"Uparen", m, named,
         "{" + entry("8.1", "{1, 0, 0, 0, 7}", full, "{1, 0, 0, 0, 0}", "{.T., .T., .T., .T., .F.}") + "}", incomplete},
        {"Uparen", m, named,
         "{" + entry("8.1", "{1, 0, 0, 0, 0}", full, "{1, 0, 0, 0, 0}", full) + ", " + entry("3.2", "{0, 0, 0, 0, 7}", full, "{0, 0, 0, 0, 0}", none5) + "}",
         contradicted},
        // The analytics know field 5 but the books do not, and they differ.
        {"Uparen", m, named,
         "{" + entry("8.1", "{1, 0, 0, 0, 0}", "{.T., .T., .T., .T., .F.}", "{1, 0, 0, 0, 3}", full) + "}", contradicted},
        // Field 1 unknown to the analytics with its partner field 2 not zero: incomplete, even with field 1 at 0.
        {"Uparen", m, named,
         "{" + entry("8.1", "{0, 20, 0, 0, 0}", "{.T., .T., .F., .F., .F.}", "{0, 20, 0, 0, 0}", "{.F., .T., .F., .F., .F.}") + "}",
         incomplete},
        // A member without a position that no pairing accounts for.
        {"Uparen", "{" + member(r, "") + "}", named,
         "{" + entry("8.1", "{1, 0, 0, 0, 0}", full, "{1, 0, 0, 0, 0}", full) + "}", incomplete},
        {"Uparen", "{" + member(r, "", "paired") + "}", named,
         "{" + entry("8.1", "{1, 0, 0, 0, 0}", full, "{1, 0, 0, 0, 0}", full) + "}", proven},
        // Contradiction and an unconfirmed amount together: the contradiction, flagged incomplete.
        {"Uparen", "{" + member(r, "") + "}", named,
         "{" + entry("8.1", "{1, 0, 0, 0, 0}", full, "{9, 0, 0, 0, 0}", full) + "}",
         R"({.F., "Pozicije ili iznosi ovog dokumenta ne odgovaraju analitici.", .T.})"},
    };
    for (const Case& c : cases) {
        Record rec;
        rec.status = c.status;
        rec.members = c.members;
        rec.items = c.items;
        rec.entries = c.entries;
        EXPECT_EQ(p.call("PDV_PPCM.CMD", rec.text() + ", 0.5"), c.expected) << c.status << " " << c.entries;
    }
}

struct PdvGuidanceRowsTest : PdvGuidanceTest
{
    PdvGuidanceRowsTest()
    {
        // The comparison hands back the records the test puts in the place of the SEF items.
        p.program("PDV_PRDM.CMD", "PARAMETERS m, s, tol, ze, ctx\nRETURN s\n");
        // A document whose first member stands at record 99 is proven by its group.
        p.program("PDV_RKHP.CMD", "PARAMETERS r, rec, g, tol\nAADD(__TLOG, 'RKHP ' + LTrim(Str(rec)))\nRETURN rec == 99\n");
        p.program("PDV_RKDD.CMD", "PARAMETERS ep, sent, p1, m, map, tol, sch\n"
                                  "IF tol < 0\n  RETURN NIL\nENDIF\n"
                                  "RETURN {{'NEPOTPUNA ZBIRNA PROVERA', 'KONTROLA', Len(ep), Len(sent), Len(p1), sch}}\n");
        // The book sum of a position's column over the members that give it.
        p.program("PDV_PRSM.CMD", "PARAMETERS m, pos, col\nn := 0\nt := 0\nAADD(__TLOG, 'PRSM ' + pos)\n"
                                  "FOR i := 1 TO Len(m)\n  IF m[i, 3] == pos .and. m[i, 7, col]\n    n := n + 1\n"
                                  "    t := t + m[i, 6, col]\n  ENDIF\nNEXT\nRETURN {n > 0, Round(t, 2), '', n, 0, 0, .T.}\n");
        p.program("PDV_PWNU.CMD", "PARAMETERS c\nAADD(__TLOG, 'PWNU ' + c)\n"
                                  "RETURN {!Empty(c) .and. At(Left(c, 1), '-0123456789') > 0, Val(c)}\n");
        p.program("T_PPGD.CMD", "PARAMETERS a, b, c, d, e, f, g\nPUBLIC __TLOG\n__TLOG := {}\n"
                                "x := PDV_FASTCMD('PDV_PPGD.CMD', a, b, c, d, e, f, g)\nRETURN {x, __TLOG}\n");
    }
    // The guidance over the comparison records with the context's map, the P1 rows, the groups,
    // the sent records and the EPP proposal as legacy texts: {result, calls}.
    std::string guide(const std::string& records, const std::string& map = "{}", const std::string& p1 = "{}",
                      const std::string& groups = "{}", const std::string& sent = "NIL", const std::string& ep = "NIL",
                      const std::string& members = "{}", const std::string& tolerance = "0.5")
    {
        return p.eval("RunCmd('T_PPGD.CMD', {" + members + ", " + records + "}, {" + map + ", 'SCHEMA'}, " + tolerance
                      + ", " + p1 + ", " + groups + ", " + sent + ", " + ep + ")");
    }
};

std::string guidanceRow(const std::string& book, const std::string& document, const std::string& position,
                        const std::string& link, const std::string& advice, int record)
{
    return "{\"SMERNICA\", \"" + book + "\", \"" + document + "\", \"101\", \"UR / N-17 / r.br. 3\", 0, \"" + position
           + "\", NIL, NIL, NIL, NIL, \"" + link + "\", \"\", \"" + advice + "\", " + std::to_string(record)
           + ", \"KONTROLA\"}";
}

TEST_F(PdvGuidanceRowsTest, DocumentsGetGuidanceUnlessProvenOrCovered)
{
    BookRow r;
    BookRow grouped;
    grouped.id = "";
    grouped.record = 7;
    BookRow byGroup;
    byGroup.record = 99;
    const std::string groups = "{{1, 2, 3, 4, 5, {{7, 'x'}}}}";
    const std::string full = "{.T., .T., .T., .T., .T.}";

    Record provenRecord;
    provenRecord.members = "{" + member(r) + "}";
    provenRecord.items = "{" + item("8.1") + "}";
    provenRecord.entries = "{" + entry("8.1", "{1000, 200, 0, 0, 0}", full, "{1000, 200, 0, 0, 0}", full) + "}";
    Record groupProven;
    groupProven.status = "Samo ZUV";
    groupProven.members = "{" + member(byGroup) + "}";
    Record covered;
    covered.status = "Samo ZUV";
    covered.members = "{" + member(grouped) + "}";
    Record summary;
    summary.status = "Grupna kontrola";
    summary.kind = "ZE";
    Record sefOnly;
    sefOnly.status = "Samo SEF";
    sefOnly.kind = "IR";
    sefOnly.number = "IR-5";
    sefOnly.positions = "3.2 / 8a.1";
    Record paired;
    paired.members = "{" + member(r) + "}";
    paired.items = "{" + item("3.2") + ", " + item("6a.6") + "}";
    Record bookOnly;
    bookOnly.status = "Samo ZUV";
    bookOnly.members = "{" + member(r) + "}";
    bookOnly.items = "{" + item("3.2") + ", " + item("8a.1") + "}";

    const std::string records = "{" + provenRecord.text() + ", " + groupProven.text() + ", " + covered.text() + ", "
                                + summary.text() + ", " + sefOnly.text() + ", " + paired.text() + ", " + bookOnly.text()
                                + "}";
    const std::string heading = "N-17 / red 3: UR / POPDV 8a.2 / VK . ";
    const std::string incomplete = "Analitika ne daje sve pojedinacne iznose za ovaj dokument; zbirni odbitak se posebno "
                                   "proverava prema Prilogu 1.";
    const std::string expected =
        "{{" + guidanceRow("SEF", "IR-5", "3.2 / 8a.1", "IR:S-1",
                           "Za IR:S-1 nema povezanog knjizenja u ovom periodu. Proveriti ranije naloge; ako racun nije "
                           "knjizen, knjiziti ga i upisati SEF vezu IR:S-1.",
                           0)
        + ", "
        + guidanceRow("UR", "F-1", "6a.6", "UR:S-1",
                      incomplete + " " + heading + "Proveriti vrstu prometa i raspodelu: SEF zahteva P1 6a.6. Sama promena "
                      "POPDV bez simulacije nije potvrdjeno resenje.",
                      44)
        + ", "
        + guidanceRow("UR", "F-1", "3.2", "UR:S-1",
                      heading + "Proveriti vrstu prometa i raspodelu: SEF zahteva P1 3.2. Sama promena POPDV bez "
                      "simulacije nije potvrdjeno resenje.",
                      44)
        + "}, {\"RKHP 99\", \"RKHP 7\", \"RKHP 44\", \"RKHP 44\"}}";
    EXPECT_EQ(guide(records, "{}", "{}", groups), expected);

    // Without groups the book-only record of a member without a SEF id is no longer covered.
    const std::string alone = guide("{" + covered.text() + "}", "{}", "{}", "{}");
    EXPECT_NE(alone.find("\"SMERNICA\", \"UR\", \"F-1\""), std::string::npos) << alone;
    // A member carrying a SEF id is never covered by the groups.
    Record carried = covered;
    carried.members = "{" + member(grouped) + ", " + member(r) + "}";
    EXPECT_NE(guide("{" + carried.text() + "}", "{}", "{}", groups).find("SMERNICA"), std::string::npos);
    EXPECT_EQ(guide("{}"), "{{}, {}}");
    // The comparison that delivers no array ends the guidance.
    EXPECT_EQ(guide("NIL"), "{NIL, {}}");
}

TEST_F(PdvGuidanceRowsTest, DeductionsGoToTheCheckProgramWhenAllRecordsAreThere)
{
    // Sent records, EPP proposal and P1 rows all arrays, even empty: only the check program's rows.
    EXPECT_EQ(guide("{}", "{{'K10', '10.1', 0, 7}}", "{}", "{}", "{}", "{}"),
              R"({{{"NEPOTPUNA ZBIRNA PROVERA", "KONTROLA", 0, 0, 0, "SCHEMA"}}, {}})");
    // Its failure to deliver an array ends the guidance.
    EXPECT_EQ(guide("{}", "{}", "{}", "{}", "{}", "{}", "{}", "-1"), "{NIL, {}}");
}

std::string deduction(const std::string& position, const std::string& book, const std::string& p1)
{
    return "{\"ODBITAK PROVERITI\", \"KONTROLA\", \"Zbirni odbitak " + position + "\", \"\", \"\", 0, \"" + position
           + "\", NIL, NIL, NIL, NIL, \"P1\", \"\", \"Zbirni odbitak " + position + ": ZUV=" + book + " / P1=" + p1
           + ". Proveriti odbitak i EPP; ne menjati ispravan POPDV svakog racuna zbog zbirne razlike.\", 0, \"KONTROLA\"}";
}

std::string unconfirmed(const std::string& positions)
{
    return "{\"ODBITAK PROVERITI\", \"KONTROLA\", \"Nepotpuna provera odbitka\", \"\", \"\", 0, \"10\", NIL, NIL, NIL, NIL, "
           "\"P1\", \"\", \"Nije potvrden zbirni odbitak za pozicije " + positions + ". Proveriti odeljak 10 izabrane "
           "prijave, PDV knjige i EPP; nepotvrden podatak nije nula.\", 0, \"KONTROLA\"}";
}

TEST_F(PdvGuidanceRowsTest, OwnDeductionCheckRoundsTheBookSum)
{
    // Members of 10.1 column P (field 5) with the book sums of the cases.
    auto members = [](const std::string& amount) {
        return "{{'EP', '', '10.1', 'F', 'P', {0, 0, 0, 0, " + amount + "}, {.F., .F., .F., .F., .T.}, '', {}, .F., ''}}";
    };
    const std::string map = "{{'K81', '8a.1', 0, 7}, {'K101', '10.1', 0, 7}}";
    struct Case
    {
        std::string book, p1, expected;
    };
    const Case cases[] = {
        {"1199.60", "1200", "{}"},
        {"1199.50", "1200", "{}"},
        {"1200.50", "1200", "{" + deduction("10.1", "1200.50", "1200.00") + "}"},
        {"1150", "1200", "{" + deduction("10.1", "1150.00", "1200.00") + "}"},
        // A P1 amount with decimals is compared as it is; only a whole one agrees with the book sum
        // in whole units.
        {"1000.50", "1000.50", "{}"},
        {"1000.49", "1000.50", "{" + deduction("10.1", "1000.49", "1000.50") + "}"},
        {"1001", "1000.50", "{" + deduction("10.1", "1001.00", "1000.50") + "}"},
        {"1000.50", "1001", "{}"},
        // A text amount goes as it is; one that is no number leaves the position unconfirmed.
        {"1200", "' 1200 '", "{}"},
        {"1200", "'n/a'", "{" + unconfirmed("10.1") + "}"},
        // An amount too wide for ten places is still a number.
        {"12345678901.25", "12345678901", "{}"},
    };
    for (const Case& c : cases) {
        const std::string got = guide("{}", map, "{{'K101', " + c.p1 + "}}", "{}", "NIL", "NIL", members(c.book));
        EXPECT_EQ(got.substr(0, got.rfind(", {")), "{" + c.expected) << c.book << " / " << c.p1;
    }
    // The 8a.1 entry is passed over without a book sum; 10.1 asks for its sum and reads the P1 text.
    const std::string calls = guide("{}", map, "{{'K101', 1000.50}}", "{}", "NIL", "NIL", members("1000.50"));
    EXPECT_EQ(calls.substr(calls.rfind(", {")), R"(, {"PRSM 10.1", "PWNU 1000.50"}})");
}

TEST_F(PdvGuidanceRowsTest, OwnDeductionCheckListsUnconfirmedPositions)
{
    const std::string map = "{{'K101', '10.1', 0, 7}, {'K102', '10.2', 0, 3}, {'K103', '10.3', 0, 7}}";
    // No P1 rows: every section-10 position is unconfirmed, the book sums asked all the same.
    EXPECT_EQ(guide("{}", map, "{}"), "{{" + unconfirmed("10.1, 10.2, 10.3") + "}, {\"PRSM 10.1\", \"PRSM 10.2\", \"PRSM 10.3\"}}");
    // A position no member carries is unconfirmed even at a P1 amount of 0.
    EXPECT_EQ(guide("{}", "{{'K101', '10.1', 0, 7}}", "{{'K101', 0}}"),
              "{{" + unconfirmed("10.1") + "}, {\"PRSM 10.1\", \"PWNU 0.00\"}}");
    // P1 rows that are not an array: no own check at all.
    EXPECT_EQ(guide("{}", map, "NIL"), "{{}, {}}");
}

TEST_F(PdvGuidanceRowsTest, AStopDropsEveryRow)
{
    Record sefOnly;
    sefOnly.status = "Samo SEF";
    const std::string records = "{" + sefOnly.text() + ", " + sefOnly.text() + "}";
    const std::string map = "{{'K101', '10.1', 0, 7}}";
    EXPECT_NE(guide(records, map).find("SMERNICA"), std::string::npos);
    // Stopped at the second record, and in the deduction pass after both records were written.
    for (int pulses : {1, 2}) {
        p.pulsesBeforeStop = pulses;
        EXPECT_EQ(guide(records, map).substr(0, 5), "{NIL,") << pulses;
    }
    EXPECT_EQ(p.pulses.last().toStdString(), "Priprema smernica");
    // A stop asked for while the loop runs ends it at the next statement, whatever the progress
    // line answers.
    p.pulsesBeforeStop = -1;
    for (int pulse : {2, 3}) {
        p.cancelAtPulse = pulse;
        EXPECT_EQ(guide(records, map), "CANCELLED") << pulse;
    }
}

} // namespace
