// PDV_RKLC.CMD, every book item's link check with its verdict: the evidence of members, paired
// documents, register records, groups, traces and control rows, then the state, reason and action
// texts, on both paths with the called programs given by the test.

#include "vat/generated/workflow/pdv_workflow_rk_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// The comparison program answers with its SEF side (the third argument), so that a case passes its
// documents there; a document's proof stands in its element 2 and its mixed confirmation in 6.
const std::vector<std::pair<const char*, std::string>> kPrograms = {
    {"PDV_PRDM.CMD", "PARAM k, s, nTol, l, a\nRETURN s\n"},
    {"PDV_PPCM.CMD", "PARAM d, nTol\nRETURN d[2]\n"},
    {"PDV_RKHP.CMD", "PARAM d, nRec, g, nTol\nRETURN d[6] == 'HP'\n"},
    {"PDV_PRDE.CMD", "PARAM a, b\nRETURN ValType(a) == 'C' .AND. ValType(b) == 'C' .AND. RTrim(a) == RTrim(b)\n"},
    {"PDV_PPAC.CMD", "PARAM d, cPos, n\nRETURN 'Savet za ' + cPos\n"},
    {"PDV_RKGM.CMD", "PARAM nRec, g, k, nTol\nRETURN !(g[3] == 'LOSE')\n"},
    {"PDV_RKPF.CMD", "PARAM cKind, cPos, cCol\nRETURN IIf(cCol == 'X', {}, {'Prilog 1 ' + cKind + cPos + ':' + cCol})\n"},
    {"PDV_XDATE.CMD", "PARAM r, a, cPib\n"
                      "RETURN IIf(r[4] == 'AVANS', {'Razlog datuma', 'Radnja datuma', 'd3', 'd4'}, {})\n"},
};

// A book row of 16 elements.
std::string row(int rec, const std::string& type = "UR", const std::string& sefId = "", const std::string& amounts = "{100, 20, 0, 0, 20}",
                const std::string& status = "V", const std::string& pairs = "{}", const std::string& popdv = "8a.2",
                const std::string& document = "F-1", std::string box = "?")
{
    // The SEF kind is written in the book with its identifier.
    if (box == "?")
        box = sefId.empty() ? "" : "UR";
    // One record number feeds elements 6, 7, 11 and 15, so row(1) holds 'N1', 1, 1 and 'VK1'. The
    // pairs and the amounts are spliced in unquoted, so a caller passes complete array source,
    // braces included, while the other text arguments get their quotes here.
    const std::string n = std::to_string(rec);
    return "{'" + type + "', '" + box + "', '" + sefId + "', '" + document + "', '100', 'N" + n + "', " + n + ", NIL, " + pairs +
           ", .F., " + n + ", '" + popdv + "', '', " + amounts + ", {'', 'VK" + n + "'}, '" + status + "'}";
}

// A document comparison record of 15 elements whose book members hold record `rec`.
std::string document(const std::string& status, int rec, const std::string& proof = "{.T., '', .F.}",
                     const std::string& analytics = "{}", const std::string& kind = "UR", const std::string& id = "SEF-1",
                     const std::string& mixed = "")
{
    // Element 2 is the proof as {proven, difference text, incomplete}, element 6 the mixed
    // confirmation, element 14 the book members and element 15 the analytics rows. Elements 7 to
    // 13 are fillers that hold their own index, so one read by mistake would show up as that
    // number in a result. The member's record number is what ties the document to a book row.
    return "{'" + status + "', " + proof + ", '" + kind + "', '" + id + "', 'F-1', '" + mixed + "', 7, 8, 9, 10, 11, 12, 13, {" +
           bookMember(rec, "6a.1", "{100, 20, 0, 0, 20}") + "}, " + analytics + "}";
}

// Builds a 13-element trace row, used for both the EPP and the summary input. Codes (element 11)
// and amounts (element 12) are parallel arrays given as source text: {'P20', 'P', 'X'} with {20,
// 5, 0} means 20 for P20, 5 for P and 0 for X.
std::string traceRow(const std::string& position, int rec, const std::string& codes, const std::string& amounts,
                     const std::string& label = "", const std::string& type = "UR", const std::string& document = "F-1")
{
    // The record number appears as text in element 2 and as a number in elements 3 and 8, in step
    // with the 'N' text and the number that row() writes for the same record.
    const std::string n = std::to_string(rec);
    return "{'" + position + "', 'N" + n + "', " + n + ", '" + document + "', '" + type + "', '', '', " + n + ", '', NIL, " + codes + ", " +
           amounts + ", '" + label + "'}";
}

// The arguments of one PDV_RKLC.CMD call, kept as source text so that a case can also pass NIL or
// a malformed row. The defaults describe a call without any evidence, and a case overrides only
// what it is about. The cases use designated initializers, which must follow the declaration
// order, so moving a field breaks their compilation.
struct Inputs
{
    std::string rows = "{}";
    std::string members = "{}";
    // An empty array and NIL are different inputs here: with {} the rows are checked without
    // documents, with NIL the whole call answers NIL.
    std::string documents = "{}";
    std::string groups = "{}";
    // Register records hold kind, SEF ID, document number, PIB, a further text and the status, in
    // that order. The status is what the link text quotes, as in "Status Prihvaceno".
    std::string records = "{}";
    std::string epp = "{}";
    std::string summary = "{}";
    // Control rows have 16 elements: the kind stands first, the guidance text is element 14 and
    // the book record it belongs to is element 15.
    std::string control = "{}";
    // With .F. an ordinary row ends as "KONTROLA NIJE ZAVRSENA" even when a proven document is
    // paired with it; a row of status "C" keeps its control-row state.
    std::string analyticsOk = ".T.";
    // The expected texts that say "prijave 77" repeat this value, so changing it means changing
    // them as well.
    std::string id = "'77'";

    // The result serves twice: as the argument list of a call and, wrapped in braces, as one array
    // to compare the arguments with. It must therefore stay a plain comma-separated list in the
    // program's parameter order.
    std::string text() const
    {
        return rows + ", " + members + ", " + documents + ", " + groups + ", " + records + ", " + epp + ", " + summary + ", " + control +
               ", " + analyticsOk + ", 0.01, " + id + ", {}, '123456789'";
    }
};

// Takes the chosen elements of each checked item, counted from 1 as in the program language, and
// gives them as text. The outer list has one entry per book row, which is why the expectation for
// a single row still has two opening braces.
std::string pick(const ZuvValue& rows, const std::vector<int>& picked)
{
    return pickElements(rows, picked);
}

// The reason given when no evidence reached the item. A document whose status is neither "Uparen"
// nor "Nejednoznacno", such as "Grupna kontrola", leaves this text in place.
const char* kNotFound = "Nije nadjena pojedinacna veza niti trag ukljucivanja u EPP/Zbirnu u proverenim lokalnim izvorima i "
                        "izabranoj preliminarnoj.";
// The action an item starts with. It survives in many verdicts because only some kinds of evidence
// replace it, for instance a guidance row, a missing SEF identifier or a date proof.
const char* kDefault = "Proveriti original, SEF oznaku, POPDV i pravilo raspodele. Bez ponovnog knjizenja ili slanja dok se ne utvrdi "
                       "gde je put prekinut.";

// The action for a confirmed SEF record that the chosen return does not show. It is shared by the
// pending groups and by a document whose proof is marked incomplete.
const char* kRecheckSnapshot = "Proveriti status i period potvrdenog SEF zapisa i snimak izabrane prijave 77. Ne slati isti dokument "
                                "ili evidenciju ponovo samo zbog izostanka iz ovog snimka.";

// Gives the expected text for elements 12, 14, 15 and 19 of a single item, in that order: state,
// reason, action and whether the check is complete. Any change to the picked elements must be
// matched here.
std::string verdict(const std::string& state, const std::string& reason, const std::string& action, bool complete)
{
    // Results are rendered with double quotes although the inputs are written with single ones.
    // The outer braces are the list of items, the inner ones the only item in it.
    return "{{\"" + state + "\", \"" + reason + "\", \"" + action + "\", " + (complete ? ".T." : ".F.") + "}}";
}

// Each case gives the program one book row and just enough evidence to reach one verdict, and many
// pairs of cases differ in a single input. Together they fix which evidence wins: a control row of
// the book comes before unconfirmed analytics, unconfirmed analytics before a paired document, an
// ambiguous document before a confirmed group, and a difference in one paired document before the
// proof of another.
TEST(WorkflowRklcTest, VerdictOfOneItem)
{
    // One BothPaths serves all the cases, so a case must not rely on anything an earlier one left
    // behind.
    BothPaths run("PDV_RKLC.CMD", kPrograms);
    struct Case
    {
        Inputs in;
        std::string verdict;
        // Shown by SCOPED_TRACE when an expectation fails. Without it a failure inside the loop
        // would not tell which case it belongs to.
        const char* why;
    };
    // A group whose state text says that the chosen return does not include it. Its one member is
    // record 1, the record number of the rows it is tested with, so the group reaches that item.
    const std::string pending = groupRecord("EP", "6a.1", "x", "{{1, 'UR', 'N1', 1, 'F-1', {100, 20, 0, 0}}}", "{.T., .T., .T., .T.}",
                                            "NIJE U IZABRANOJ PRELIMINARNOJ");
    std::string notShown = pending;
    // Turns the second flag of the group's proof to .F. and leaves the rest alone. Both texts are
    // 24 characters long. If groupRecord() stopped writing this exact text, find() would give npos
    // and replace() would throw, so the case cannot quietly run on an unchanged group.
    notShown.replace(notShown.find("{.T., .T., {0, 0, 0, 0}}"), 24, "{.T., .F., {0, 0, 0, 0}}");
    // Left with the default mask and state, this group would prove the item by itself, which makes
    // it a real contender in the case of the ambiguous document.
    const std::string confirmed = groupRecord("EP", "6a.1", "x", "{{1, 'UR', 'N1', 1, 'F-1', {100, 20, 0, 0}}}");
    // A state that asks for a correction makes the group a failed one: the item then ends as
    // linked with a difference to check, although its paired document is proven.
    const std::string bad = groupRecord("EP", "6a.1", "x", "{{1, 'UR', 'N1', 1, 'F-1', {100, 20, 0, 0}}}", "{.T., .T., .T., .T.}",
                                        "ISPRAVITI PRAVILO");
    // The two POPDV pairs split the base by rate: 60 at 20% and 40 at 10%. The row's own amounts
    // are {100, 20, 0, 0, 20}, so its bases are 100 and 0. The total of 100 agrees and only the
    // split differs, which is what the detailed texts report; with one pair missing the general
    // texts stay.
    const std::string pairs = "{{'8b.2:1', 60}, {'8b.2:2', 40}}";
    // A book member that carries a note about the POPDV distribution. The cases combine it with a
    // proven document, so the return itself agrees and only the POPDV side is left to check.
    const std::string popdvNote = "{" + bookMember(1, "6a.1", "{1, 1, 1, 1, 1}", "{.T., .T., .T., .T., .T.}",
                                                   "Raspodela osnovice POPDV se razlikuje") + "}";
    // The advice program appends the position it is given, so "Savet za " with nothing after it
    // shows that the position was empty. Where two documents are paired, the weaker one stands
    // first: a program that simply let the last document decide would report full agreement and
    // fail these cases. The date proof case differs from the earlier control row by its document
    // "AVANS", and its complete flag becomes .T. along with the texts.
    const Case cases[] = {
        {{.rows = "{" + row(1) + "}"}, verdict("NIJE PRONADJENO U EVIDENCIJAMA", kNotFound, kDefault, true), "no evidence"},
        {{.rows = "{" + row(1, "UR", "SEF-9") + "}"},
         verdict("NEPOTVRDJENA SEF VEZA",
                 "Proveriti upisani SEF izvor/ID i kandidata sa istim dokumentom i PIB-om; ne pripisivati drugi ID bez provere.", kDefault,
                 false),
         "a SEF identifier in the book"},
        {{.rows = "{" + row(1, "UR", "", "{100, 20, 0, 0, 20}", "C") + "}", .analyticsOk = ".F."},
         verdict("KONTROLNI RED - BEZ NOVOG IZNOSA", "Kontrolni red knjige nije dodatni promet za slanje.", kDefault, false),
         "a control row of the book, even without confirmed analytics"},
        {{.rows = "{" + row(1, "UR", "SEF-9") + "}", .documents = "{" + document("Uparen", 1) + "}", .analyticsOk = ".F."},
         verdict("KONTROLA NIJE ZAVRSENA",
                 "Nema potvrdjene kompletne analitike izabranog ID-a; izostanak veze nije dokaz da stavka nije poslata.", kDefault, false),
         "analytics not confirmed"},
        {{.rows = "{" + row(1, "UR", "SEF-1") + "}", .documents = "{" + document("Nejednoznacno", 1) + "}", .groups = "{" + confirmed + "}"},
         verdict("NEPOTVRDJENA SEF VEZA", "Nema jednoznacne veze dokumenta sa analitikom.", kDefault, false),
         "ambiguous comes before a group that would prove it"},
        {{.rows = "{" + row(1, "UR", "SEF-1") + "}", .documents = "{" + document("Uparen", 1) + "}"},
         verdict("USAGLASENO SA PRELIMINARNOM", "Dokazana pojedinacna ili zbirna putanja do izabrane prijave 77.", "", true),
         "a proven paired document"},
        {{.rows = "{" + row(1, "UR", "SEF-1") + "}", .documents = "{" + document("Uparen", 1) + "}", .groups = "{" + pending + "}"},
         verdict("DELIMICNA VEZA SA PRELIMINARNOM", "Poruka grupe",
                 kRecheckSnapshot,
                 true),
         "proven, but a group pending"},
        {{.rows = "{" + row(1, "UR", "SEF-1") + "}", .groups = "{" + notShown + "}"},
         verdict("POSTOJI NA SEF-U - NIJE POTVRDJENO U PRIJAVI", "Poruka grupe",
                 kRecheckSnapshot,
                 true),
         "a pending group whose sent record is established"},
        {{.rows = "{" + row(1, "UR", "SEF-1") + "}", .documents = "{" + document("Uparen", 1) + "}", .groups = "{" + bad + "}"},
         verdict("POVEZANO - PROVERITI RAZLIKU", "Poruka grupe", kDefault, true), "a failed group with a paired document"},
        {{.rows = "{" + row(1, "UR", "SEF-1") + "}", .documents = "{" + document("Uparen", 1, "{.F., 'Razlika O20', .F.}") + "}"},
         verdict("POVEZANO - PROVERITI RAZLIKU", "Razlika O20", "Savet za ", true), "an unproven paired document"},
        {{.rows = "{" + row(1, "UR", "SEF-1") + "}", .documents = "{" + document("Uparen", 1, "{.F., 'Razlika O20', .F.}", "{}", "UR", "SEF-1", "HP") + "}"},
         verdict("USAGLASENO SA PRELIMINARNOM", "Dokazana pojedinacna ili zbirna putanja do izabrane prijave 77.", "", true),
         "confirmed on the second chance"},
        // A contradiction found in any paired document stays, whichever comes last.
        {{.rows = "{" + row(1, "UR", "SEF-1") + "}",
          .documents = "{" + document("Uparen", 1, "{.F., 'Razlika O20', .F.}") + ", " + document("Uparen", 1) + "}"},
         verdict("POVEZANO - PROVERITI RAZLIKU", "Razlika O20", "Savet za ", true), "unproven first, proven last"},
        {{.rows = "{" + row(1, "UR", "SEF-1") + "}",
          .documents = "{" + document("Uparen", 1, "{.T., '', .T.}") + ", " + document("Uparen", 1) + "}"},
         verdict("DELIMICNA VEZA SA PRELIMINARNOM",
                 "Potvrdjen SEF zapis nije povezan sa analitikom izabrane prijave; proveriti njen snimak, status i period.",
                 kRecheckSnapshot,
                 false),
         "an incomplete proof first, a complete one last"},
        {{.rows = "{" + row(1, "UR", "") + "}", .documents = "{" + document("Uparen", 1) + "}"},
         verdict("POVEZANO - DOPUNITI SEF OZNAKU",
                 "Dokument je jednoznacno povezan sa analitikom preko dokumenta/PIB-a, ali nedostaje njegova SEF oznaka u knjizi.",
                 "U nalogu N1 / red 1 proveriti original i dopuniti SEF vezu UR:SEF-1. Ne knjiziti ponovo.", true),
         "proven, but the book lacks the SEF identifier"},
        {{.rows = "{" + row(1, "IO", "SEF-1", "{100, 20, 0, 0, 20}", "V", pairs) + "}", .members = popdvNote,
          .documents = "{" + document("Uparen", 1) + "}"},
         verdict("PRELIMINARNA ODGOVARA - PROVERITI POPDV",
                 "POPDV 8b.2 ima osnovice 20%=60.00 i 10%=40.00. Izvorni IO i preliminarna daju 100.00 i 0.00.",
                 "Ne menjati GLK samo zbog ove razlike: izvorni IO vec ima osnovice 100.00 i 0.00. Potrebna je ispravka prenosa osnovica u "
                 "POPDV 8b.2 u ZUV obracunu, pa ponovni obracun. Ne doknjizavati PDV i ne menjati postojeci odbitak bez posebne provere.",
                 true),
         "a POPDV distribution that differs, with both 8b.2 pairs"},
        {{.rows = "{" + row(1, "IO", "SEF-1", "{100, 20, 0, 0, 20}", "V", "{{'8b.2:1', 60}}") + "}", .members = popdvNote,
          .documents = "{" + document("Uparen", 1) + "}"},
         verdict("PRELIMINARNA ODGOVARA - PROVERITI POPDV",
                 "Prilog 1 odgovara izvornim iznosima IO, ali POPDV parovi daju drugaciju raspodelu osnovice po stopama.",
                 "U nalogu N1 / red 1 proveriti osnovice u POPDV 8b i stope internog obracuna. Ne doknjizavati razliku; ukupna osnovica "
                 "je ista.",
                 true),
         "only one of the two pairs"},
        // A row not booked with "V" has no amounts: it keeps the first texts instead of failing.
        {{.rows = "{" + row(1, "IO", "SEF-1", "{NIL, NIL, NIL, NIL, NIL}", "", pairs) + "}", .members = popdvNote,
          .documents = "{" + document("Uparen", 1) + "}"},
         verdict("PRELIMINARNA ODGOVARA - PROVERITI POPDV",
                 "Prilog 1 odgovara izvornim iznosima IO, ali POPDV parovi daju drugaciju raspodelu osnovice po stopama.",
                 "U nalogu N1 / red 1 proveriti osnovice u POPDV 8b i stope internog obracuna. Ne doknjizavati razliku; ukupna osnovica "
                 "je ista.",
                 true),
         "both pairs, but no amounts"},
        {{.rows = "{" + row(1) + "}", .control = "{{'LOKALNO ZATVARANJE', 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, '', 1, 'KONTROLA'}}"},
         verdict("PROVERITI VEZU ZATVARANJA AVANSA",
                 "Knjiga prikazuje lokalno zatvaranje; proveriti vezu sa avansom i konacnim racunom. Ne slati zatvaranje kao novi dokument.",
                 kDefault, true),
         "a local closing"},
        {{.rows = "{" + row(1) + "}",
          .control = "{{'SMERNICA', 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 'Prva smernica', 1, 'KONTROLA'}, "
                     "{'SMERNICA', 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 'Druga smernica', 1, 'KONTROLA'}, "
                     "{'SMERNICA', 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 'Tudja smernica', 2, 'KONTROLA'}}"},
         verdict("NIJE PRONADJENO U EVIDENCIJAMA", kNotFound, "Druga smernica", true), "the later guidance row of the item"},
        {{.rows = "{" + row(1) + "}", .epp = "{" + traceRow("5.1.5", 1, "{'P20'}", "{20}") + "}"},
         verdict("DELIMICNA PUTANJA - SAMO ODBITAK",
                 "Postoji trag odbitka u EPP, ali nije potvrdjen ceo put osnovice i PDV-a dokumenta do preliminarne.", kDefault, true),
         "a deduction trace"},
        {{.rows = "{" + row(1) + "}", .summary = "{" + traceRow("3.a.1", 1, "{'O20'}", "{100}") + "}"},
         verdict("POSTOJI SAMO PREDLOG PUTANJE",
                 "Predlog pravila postoji, ali njime nije dokazano da je stavka ukljucena u poslatu evidenciju i preliminarnu.", kDefault,
                 true),
         "a proposal trace"},
        {{.rows = "{" + row(1) + "}", .summary = "{" + traceRow("3.a.1", 1, "{'O20', 'P20'}", "{0, 'x'}") + "}"},
         verdict("NEPOTPUNI PODACI ZA PROVERU", "", kDefault, false), "a trace amount that is no number"},
        {{.rows = "{" + row(1) + "}", .documents = "{" + document("Grupna kontrola", 1) + "}"},
         verdict("NIJE PRONADJENO U EVIDENCIJAMA", kNotFound, kDefault, true), "another status adds nothing"},
        // The date proof replaces the texts of an item that is not reconciled.
        {{.rows = "{" + row(1, "UR", "", "{100, 20, 0, 0, 20}", "C", "{}", "8a.2", "AVANS") + "}"},
         verdict("KONTROLNI RED - BEZ NOVOG IZNOSA", "Razlog datuma", "Radnja datuma", true), "a date proof"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CheckOutcome out = run.call("PDV_RKLC.CMD", c.in.text());
        // Checked before the verdict, so that a failed call is reported with its own message and
        // not only as a difference in the picked elements.
        EXPECT_EQ(out.error, "");
        // Elements 12, 14, 15 and 19 are the state, the reason, the action and the complete flag,
        // in the order in which verdict() writes them.
        EXPECT_EQ(pick(out.value, {12, 14, 15, 19}), c.verdict);
        // The same source is evaluated afresh and rendered, then compared with the arguments the
        // call reports. A single changed element, even deep inside a nested array, makes the two
        // texts differ.
        EXPECT_EQ(out.arguments, legacyText(run.value("{" + c.in.text() + "}")));
    }
}

// Gives one item every kind of evidence that adds a link and checks the whole link list, so the
// order is tested as well: book members, analytics of the paired document, register record, group,
// then traces. Each kind also brings something that must not add a link.
TEST(WorkflowRklcTest, EvidenceLinksOfAnItem)
{
    BothPaths run("PDV_RKLC.CMD", kPrograms);
    // Both analytics rows have the same kind, ID and position, and only the first one gives a
    // document link; "drugi opis" must not appear. The first row also has a twelfth element with
    // five texts, which gives the "POTVRDA SMANJENJA" link, where they stand in the order c4, c1,
    // c2, c5, c3.
    const std::string analytics = "{{'UR', 'A-1', '6a.1', 'F-1', '100', {100, 20, 0, 0, 20}, {.T., .T., .T., .T., .T.}, 'opis', 9, 10, 11, "
                                  "{'c1', 'c2', 'c3', 'c4', 'c5'}}, {'UR', 'A-1', '6a.1', 'F-1', '100', {1, 1, 1, 1, 1}, "
                                  "{.T., .T., .T., .T., .T.}, 'drugi opis'}}";
    // A group record of 14 elements: no column mask, so the whole-row test passes.
    std::string group = groupRecord("EP", "6a.1", "x", "{{1, 'UR', 'N1', 1, 'F-1', {100, 20, 0, 0}}}");
    // The mask is the last element, so cutting the text at its last occurrence and adding a brace
    // leaves a valid, shorter record. This depends on the default mask being four times .T.; with
    // another default nothing would be cut, and the added brace would unbalance the source.
    group = group.substr(0, group.rfind(", {.T., .T., .T., .T.}}")) + "}";
    Inputs in;
    in.rows = "{" + row(1, "UR", "SEF-1") + "}";
    // Four members, two links. The second 6a.1 of record 1 repeats a position already linked, so
    // its fives are dropped; 6b.1 is a new position and is kept; the last member belongs to record
    // 2, which is another item.
    in.members = "{" + bookMember(1, "6a.1", "{100, 20, 0, 0, 20}") + ", " + bookMember(1, "6a.1", "{5, 5, 5, 5, 5}") + ", " +
                 bookMember(1, "6b.1", "{1, 1, 1, 1, 1}") + ", " + bookMember(2, "6a.1", "{7, 7, 7, 7, 7}") + "}";
    // The document's ID "A-1" differs from the "SEF-1" of the book row on purpose. The pairing
    // rests on the member's record number, and the analytics links must show the ID of the
    // analytics.
    in.documents = "{" + document("Uparen", 1, "{.T., '', .F.}", analytics, "UR", "A-1") + "}";
    // The first record matches although its ID ends in blanks. The second has the same ID,
    // document and PIB but the kind IR, and its status "Drugi" must not appear among the links.
    in.records = "{{'UR', 'SEF-1  ', 'F-1', '100', 'k', 'Prihvaceno'}, {'IR', 'SEF-1', 'F-1', '100', 'k', 'Drugi'}}";
    in.groups = "{" + group + "}";
    // "Prilog 1 EP1.1.3:P" stands inside the label of P20 and is not added again; X has none; a
    // trace of zeros adds no link.
    in.epp = "{" + traceRow("1.1.3", 1, "{'P20', 'P', 'X'}", "{20, 5, 0}") + ", " + traceRow("1.1.4", 1, "{'O20'}", "{0}") + "}";
    const CheckOutcome out = run.call("PDV_RKLC.CMD", in.text());
    EXPECT_EQ(out.error, "");
    // Element 13 is the item's link list. A register record proves only that the document exists
    // on SEF, so its link has five zero amounts and five .F. flags, while the links of book
    // members and analytics carry their own amounts and flags.
    EXPECT_EQ(pick(out.value, {13}),
              R"({{{{"ZUV", "SEF-1", "6a.1", "RASPODELA OVE STAVKE", "", {100, 20, 0, 0, 20}, {.T., .T., .T., .T., .T.}}, )"
              R"({"ZUV", "SEF-1", "6b.1", "RASPODELA OVE STAVKE", "", {1, 1, 1, 1, 1}, {.T., .T., .T., .T., .T.}}, )"
              R"({"XML", "A-1", "6a.1", "POTVRDA SMANJENJA", "c4", "c1", "c2", "c5", "c3"}, )"
              R"({"UR", "A-1", "6a.1", "DOKUMENT U PRIJAVI", "opis", {100, 20, 0, 0, 20}, {.T., .T., .T., .T., .T.}}, )"
              R"({"UR", "SEF-1", "", "POSTOJI SEF ZAPIS", "Status Prihvaceno", {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}}, )"
              R"({"EP", "EP-1", "6a.1", "ZBIRNO POTVRDJENO", "Poruka grupe", {1, 2, 3, 4}, {.T., .T., .T., .T., .F.}}, )"
              R"({"EP", "", "Prilog 1 EP1.1.3:P20", "PREDLOG - 1.1.3", "", {20, 5, 0}, {}}}}})");
    // The other elements of the same item. The first ten are taken from the book row, with "VK1"
    // coming from inside its element 15; then follow the state and four flags, all .T. for an item
    // that is proven and complete.
    EXPECT_EQ(pick(out.value, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 17, 18, 19}),
              R"({{1, "UR", "F-1", "100", "N1", 1, "8a.2", "VK1", "UR", "SEF-1", "USAGLASENO SA PRELIMINARNOM", .T., .T., .T., .T.}})");
}

// A period's items against its register: a record whose document and SEF ID both differ from an
// item's costs that item a few steps, not the comparisons of its keys, so the recapitulation of a
// month of several hundred book rows stays within its step budget. Counted in steps on both paths:
// each further (item, record) pair that matches nothing adds at most 5 (it was 13 with the two-line
// key comparison given here, far more with the shipped one). A record that differs only by
// trailing blanks, or holds no text, is still compared as before.
TEST(WorkflowRklcTest, RegisterRecordsThatMatchNoItemCostFewSteps)
{
    BothPaths run("PDV_RKLC.CMD", kPrograms);
    // Enough items for a cost per item and record to stand out clearly from the cost per record
    // alone.
    const int items = 30;
    // Builds the same book rows each time and varies only the number of register records that
    // match nothing, so the difference between two calls is the cost of those records.
    auto period = [&](int records) {
        Inputs in;
        in.rows = "{";
        for (int i = 1; i <= items; ++i)
            in.rows += (i > 1 ? ", " : "") + row(i, "UR", i == 7 ? "SEF-7" : "", "{100, 20, 0, 0, 20}", "V", "{}", "8a.2", "F-" + std::to_string(i));
        in.rows += "}";
        // These two records are present in every call. The first matches item 7 only once trailing
        // blanks are ignored, the second has NIL for its document number; a shortcut that skips
        // records too eagerly, or expects text, would fail on them.
        in.records = "{{'UR', 'SEF-7  ', 'F-7  ', '100', 'k', 'Prihvaceno'}, {'UR', 'SEF-X', NIL, '100', 'k', 'Bez broja'}";
        // The added records differ from every item in both document number (R-1 against F-1) and
        // SEF ID, as well as in kind and PIB.
        for (int r = 1; r <= records; ++r)
            in.records += ", {'IR', 'SEF-R" + std::to_string(r) + "', 'R-" + std::to_string(r) + "', '200', 'k', 'Drugi'}";
        in.records += "}";
        return run.call("PDV_RKLC.CMD", in.text());
    };
    const CheckOutcome few = period(10);
    const CheckOutcome many = period(50);
    // A run that failed would have stopped early with a meaningless step count, so the test ends
    // here instead of comparing it.
    ASSERT_EQ(few.error, "");
    ASSERT_EQ(many.error, "");
    // Going from 10 to 50 records adds 40, which with 30 items makes 1200 pairs and a limit of
    // 6000 steps. The subtraction removes what both calls have in common, such as the work on the
    // items themselves.
    EXPECT_LE(many.steps - few.steps, std::int64_t(items) * 40 * 5) << few.steps << " -> " << many.steps;
    // The records that match nothing change no verdict; item 7 still finds the record of its
    // document and SEF ID written with trailing blanks.
    EXPECT_EQ(many.result, few.result);
    EXPECT_NE(pick(many.value, {13}).find(R"("UR", "SEF-7", "", "POSTOJI SEF ZAPIS", "Status Prihvaceno")"), std::string::npos);
}

TEST(WorkflowRklcTest, EvidenceOfOtherItemsCostsAnItemNoSteps)
{
    // Members, documents, register records, trace rows and control rows of other book records
    // are not walked item by item: a period of many items stays inside its step budget.
    BothPaths run("PDV_RKLC.CMD", kPrograms);
    // The number of items is the same in both calls. A walk over the evidence for each item would
    // multiply the cost of every added row by 20.
    const int items = 20;
    auto period = [&](int others) {
        Inputs in;
        in.rows = "{";
        for (int i = 1; i <= items; ++i)
            in.rows += (i > 1 ? ", " : "") + row(i, "UR", "", "{100, 20, 0, 0, 20}", "V", "{}", "8a.2", "F-" + std::to_string(i));
        in.rows += "}";
        // Item 3 gets one row of each kind of evidence. Without it a program that ignored the
        // evidence altogether would also pass the step limit and the comparison of results.
        in.members = "{" + bookMember(3, "6a.1", "{100, 20, 0, 0, 20}");
        in.documents = "{" + document("Uparen", 3);
        in.records = "{{'UR', 'SEF-3', 'F-3', '100', 'k', 'Prihvaceno'}";
        in.epp = "{" + traceRow("1.1.3", 3, "{'P20'}", "{20}");
        in.control = "{{'LOKALNO ZATVARANJE', 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, '', 3, 'KONTROLA'}";
        for (int o = 1; o <= others; ++o) {
            // The records start at 1001, well beyond the items' 1 to 20, so none of the added rows
            // belongs to an item in the book.
            const int rec = 1000 + o;
            const std::string n = std::to_string(rec);
            in.members += ", " + bookMember(rec, "6a.1", "{100, 20, 0, 0, 20}");
            in.documents += ", " + document("Uparen", rec);
            in.records += ", {'IR', 'SEF-R" + n + "', 'R-" + n + "', '200', 'k', 'Drugi'}";
            in.epp += ", " + traceRow("1.1.3", rec, "{'P20'}", "{20}", "", "UR", "F-" + n);
            in.control += ", {'LOKALNO ZATVARANJE', 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, '', " + n + ", 'KONTROLA'}";
        }
        in.members += "}";
        in.documents += "}";
        in.records += "}";
        in.epp += "}";
        in.control += "}";
        return run.call("PDV_RKLC.CMD", in.text());
    };
    const CheckOutcome few = period(5);
    const CheckOutcome many = period(60);
    ASSERT_EQ(few.error, "");
    ASSERT_EQ(many.error, "");
    // Only the register records' keys are trimmed, once for the pass (4 steps a record). Walked
    // item by item, every other record's evidence cost each item 4 steps or more: here at least
    // 20 * 55 * 5 * 4 steps.
    EXPECT_LE(many.steps - few.steps, 55 * 4) << few.steps << " -> " << many.steps;
    // The added evidence belongs to records outside the book, so the complete result, not only the
    // verdicts, must be the same.
    EXPECT_EQ(many.result, few.result);
}

// The item's amounts and book row are the inputs' own arrays, interpreted and compiled alike.
TEST(WorkflowRklcTest, TheItemsAmountsAreTheBookRowsOwn)
{
    // Each path gets a run of its own, because the test compares array addresses, and those mean
    // something only within one result.
    for (const bool compiled : {false, true}) {
        SCOPED_TRACE(compiled);
        CheckRun run({"PDV_RKLC.CMD"}, kPrograms, compiled);
        const CheckOutcome out = run.call("PDV_RKLC.CMD", Inputs{.rows = "{" + row(1) + "}"}.text());
        EXPECT_EQ(out.error, "");
        ASSERT_TRUE(out.value.isArray());
        // The C++ lists count from 0, so index 10 is the item's element 11, its amounts, index 19
        // is element 20, its book row, and index 13 in that row is element 14, the row's amounts.
        const ZuvList& checked = out.value.array()->items[0].array()->items;
        // Compares pointers, not contents. An equal copy would pass a comparison of values, but a
        // change made through one array would then no longer be seen through the other.
        EXPECT_EQ(checked[10].array().get(), checked[19].array()->items[13].array().get());
        // Makes sure that the intended path really ran. Without this check a compiled program that
        // silently fell back to the interpreter would test the same path twice.
        EXPECT_EQ(run.run->compiledWorkflowCalls() > 0, compiled);
    }
}

// The special texts for a reduced advance need several conditions at once. Starting from a case
// that meets them all, the next ones spoil the POPDV position, the sign of the VAT sum and the
// position of the EPP link one at a time; each must fall back to the ordinary proposal texts. The
// rest of the test covers the date proof and when it is asked for.
TEST(WorkflowRklcTest, AdvanceReductionAndDateProof)
{
    BothPaths run("PDV_RKLC.CMD", kPrograms);
    const char* proposal = "Predlog pravila postoji, ali njime nije dokazano da je stavka ukljucena u poslatu evidenciju i preliminarnu.";
    struct Case
    {
        Inputs in;
        std::string verdict;
        const char* why;
    };
    // VAT of -20 at 20% and -5 at 10%, together -25, with no bases. The reason quotes the two
    // parts with their sign, while the action gives the total as a positive 25.00.
    const std::string reduction = "{0, -20, 0, -5, -25}";
    // In the case with the columns 20 and -5 the sum is 15, so one negative column is not enough.
    // The case without amounts has two book rows; its expected text joins two verdicts by dropping
    // the last brace of the first and the first brace of the second, giving one list of two items.
    const Case cases[] = {
        {{.rows = "{" + row(1, "IO", "", reduction, "V", "{}", "3a.8") + "}",
          .epp = "{" + traceRow("2.6.4", 1, "{'P20'}", "{-20}", "", "IO") + "}"},
         verdict("POSTOJI SAMO PREDLOG PUTANJE",
                 "Ovaj red je smanjenje avansa: P20=-20.00 / P10=-5.00. REKAPITULACIJA ga vodi u EPP 2.6.4 i preliminarnu 6b.8; pozitivni "
                 "avans ostaje na 2.7 / 6b.7.",
                 "Potvrditi original smanjenja u nalogu N1 / red 1. Ako je knjizenje ispravno, ukljuciti 25.00 u izmenu EPP 2.6.4 prema "
                 "predlogu, pa saciniti novu preliminarnu. Ne knjiziti ponovo i ne netirati smanjenje u EPP 2.5.4.",
                 true),
         "all four conditions"},
        {{.rows = "{" + row(1, "IO", "", reduction, "V", "{}", "3a.9") + "}",
          .epp = "{" + traceRow("2.6.4", 1, "{'P20'}", "{-20}", "", "IO") + "}"},
         verdict("POSTOJI SAMO PREDLOG PUTANJE", proposal, kDefault, true), "another POPDV position"},
        {{.rows = "{" + row(1, "IO", "", "{0, 20, 0, -5, 15}", "V", "{}", "3a.8") + "}",
          .epp = "{" + traceRow("2.6.4", 1, "{'P20'}", "{-20}", "", "IO") + "}"},
         verdict("POSTOJI SAMO PREDLOG PUTANJE", proposal, kDefault, true), "the VAT columns do not sum below 0"},
        {{.rows = "{" + row(1, "IO", "", reduction, "V", "{}", "3a.8") + "}",
          .epp = "{" + traceRow("2.5.4", 1, "{'P20'}", "{-20}", "", "IO") + "}"},
         verdict("POSTOJI SAMO PREDLOG PUTANJE", proposal, kDefault, true), "no proposal link at 2.6.4"},
        // A row at 3a.8 not booked with "V" has no amounts: it gets its verdict, the READ pass goes on.
        {{.rows = "{" + row(1, "IO", "", "{NIL, NIL, NIL, NIL, NIL}", "", "{}", "3a.8") + ", " + row(2) + "}",
          .epp = "{" + traceRow("2.6.4", 1, "{'P20'}", "{-20}", "", "IO") + "}"},
         verdict("POSTOJI SAMO PREDLOG PUTANJE", proposal, kDefault, true).substr(0, verdict("POSTOJI SAMO PREDLOG PUTANJE", proposal, kDefault, true).size() - 1) +
             ", " + verdict("NIJE PRONADJENO U EVIDENCIJAMA", kNotFound, kDefault, true).substr(1),
         "no amounts"},
        {{.rows = "{" + row(1, "IO", "", reduction, "V", "{}", "3a.8", "AVANS") + "}",
          .epp = "{" + traceRow("2.6.4", 1, "{'P20'}", "{-20}", "", "IO", "AVANS") + "}"},
         verdict("POSTOJI SAMO PREDLOG PUTANJE", "Razlog datuma", "Radnja datuma", true), "the date proof replaces them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CheckOutcome out = run.call("PDV_RKLC.CMD", c.in.text());
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(pick(out.value, {12, 14, 15, 19}), c.verdict);
    }
    // The date proof's link.
    Inputs dated{.rows = "{" + row(1, "UR", "SEF-7", "{1, 1, 1, 1, 1}", "C", "{}", "8a.2", "AVANS") + "}"};
    // The third and fourth texts of the date program go into the link, after the row's SEF ID. The
    // link has an empty array where others have amounts, since a date proof carries none.
    EXPECT_EQ(pick(run.call("PDV_RKLC.CMD", dated.text()).value, {13}), R"({{{{"XML", "SEF-7", "", "DATUM AVANSA", "d3", "d4", {}}}}})");
    // A reconciled item never asks for the date proof: here it would fail.
    std::vector<std::pair<const char*, std::string>> strict = kPrograms;
    // This relies on PDV_XDATE.CMD being the last entry of kPrograms; a program added after it
    // would be replaced instead. The new body reads the first element of an empty array, so any
    // call of it ends in an error.
    strict.back().second = "PARAM r, a, cPib\nx := {}\nRETURN x[1]\n";
    BothPaths reconciled("PDV_RKLC.CMD", strict);
    Inputs proven{.rows = "{" + row(1, "UR", "SEF-1") + "}", .documents = "{" + document("Uparen", 1) + "}"};
    // The state can only come back if the failing date program was not called. The check after it
    // uses a row without evidence, where the call is made and the error appears.
    EXPECT_EQ(pick(reconciled.call("PDV_RKLC.CMD", proven.text()).value, {12}), R"({{"USAGLASENO SA PRELIMINARNOM"}})");
    // The interpreter keeps the innermost program's place alone.
    EXPECT_EQ(reconciled.call("PDV_RKLC.CMD", Inputs{.rows = "{" + row(1) + "}"}.text()).error,
              "PDV_RKLC.CMD:360: PDV_XDATE.CMD:3: Indeks niza van opsega\nSintaksa: RunCmd(cFajl, [xParametar1, ...])");
}

// Covers the ends of the input range: no rows, no documents array, a row that is too short and a
// stop in the middle of the work.
TEST(WorkflowRklcTest, EmptyInputsErrorsAndStop)
{
    BothPaths run("PDV_RKLC.CMD", kPrograms);
    // No rows give an empty list, which a caller can tell apart from the NIL of a call that
    // checked nothing.
    EXPECT_EQ(run.call("PDV_RKLC.CMD", Inputs{}.text()).result, "{}");
    // Without an array of documents nothing is checked, not even an empty list of rows.
    EXPECT_EQ(run.call("PDV_RKLC.CMD", Inputs{.documents = "NIL"}.text()).result, "NIL");
    EXPECT_EQ(run.call("PDV_RKLC.CMD", Inputs{.rows = "{" + row(1) + "}", .documents = "NIL"}.text()).result, "NIL");
    // A book row shorter than its layout fails where the verdict reads its status.
    const CheckOutcome shortRow = run.call("PDV_RKLC.CMD", Inputs{.rows = "{{'UR', '', '', 'F-1', '100', 'N1', 1, NIL, {}, .F., 1, '8a.2'}}"}.text());
    // The row has 12 elements, while the status is element 16. The expected text includes the
    // place in the program, so it has to follow when statements in PDV_RKLC.CMD move.
    EXPECT_EQ(shortRow.error, "PDV_RKLC.CMD:280: Indeks niza van opsega\nSintaksa: RunCmd(cFajl, [xParametar1, ...])");

    BothPaths stopped("PDV_RKLC.CMD", kPrograms);
    const CheckOutcome out = stopped.callStoppedAt(Inputs{.rows = "{" + row(1) + ", " + row(2) + "}", .members = "{" +
                                                                bookMember(1, "6a.1", "{1, 1, 1, 1, 1}") + ", " +
                                                                bookMember(2, "6a.1", "{1, 1, 1, 1, 1}") + "}"}.text(), 3);
    // A stop must reach the caller as an error with this text, not as a shorter list that could be
    // taken for a finished check.
    EXPECT_EQ(out.error, "Obrada je prekinuta");
}

// A program's variables can reach those of its caller by name. A name that the caller holds and
// the program assigns is changed for the caller too; otherwise the caller's value stays.
TEST(WorkflowRklcTest, ACallersVariablesAreItsOwnButWhereItAssignsThem)
{
    BothPaths run("PDV_RKLC.CMD", kPrograms);
    const std::string arguments = Inputs{.rows = "{" + row(1) + "}"}.text();
    EXPECT_EQ(run.callerSees("PDV_RKLC.CMD", arguments, "__LCTOL"), R"({"caller", "caller"})");
    // The program assigns this name while it works out a verdict, so the caller finds the state of
    // the only item, which has no evidence.
    EXPECT_EQ(run.callerSees("PDV_RKLC.CMD", arguments, "__LCSTATE"), R"({"caller", "NIJE PRONADJENO U EVIDENCIJAMA"})");
}

} // namespace
