// PDV_RKHP.CMD on both paths: the second chance of a paired document that failed the plain
// proof, every column on the XML amount, the direct comparison or a confirmed group.

#include "vat/generated/workflow/pdv_workflow_rk_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// The document's XML amounts stand in its element 2 as {position, column, amount}; a book member
// without a position is accepted when its document number is "OK".
const char* kXpro = "PARAM d, cPos, nCol\n"
                    "n := ASCAN(d[2], {|x| x[1] == cPos .AND. x[2] == nCol})\n"
                    "RETURN IIF(n > 0, {.T., d[2][n][3]}, {.F., 0})\n";
// Decides by the book member alone; the other two parameters are declared but not read. A case
// therefore controls acceptance through the document number only.
const char* kPair = "PARAM m, a, nTol\nRETURN m[4] == 'OK'\n";

// A document comparison record of 24 elements.
std::string document(const std::string& status, const std::string& members, const std::string& analytics,
                     const std::string& entries, const std::string& xml = "{}")
{
    // The filler numbers equal their own element positions, which makes the layout easy to count:
    // the XML amounts are element 2, the book members 14, the analytics 15 and the comparison
    // entries 24. An element added or dropped here would shift everything after it.
    return "{'" + status + "', " + xml + ", 'UR', 'SEF-1', 'F-1', 6, 7, 8, 9, 10, 11, 12, 13, " + members + ", " + analytics +
           ", 16, 17, 18, 19, 20, 21, 22, 23, " + entries + "}";
}

// One comparison entry: the position, then amounts and known flags for the book side, then the
// same pair for the other side. Each list has five columns, and a flag of .F. marks the amount as
// unknown, whatever number stands there.
std::string entry(const std::string& position, const std::string& book, const std::string& bookKnown,
                  const std::string& sef, const std::string& sefKnown)
{
    return "{'" + position + "', " + book + ", " + bookKnown + ", " + sef + ", " + sefKnown + "}";
}

const std::string kAll = "{.T., .T., .T., .T., .T.}";
const std::string kNone = "{.F., .F., .F., .F., .F.}";
// The member has its position, so the pairing program is not needed to accept it. Its record
// number 7 is also what ties the document to a group: a group's member 8 is outside and adds
// nothing.
const std::string kMembers = "{" + bookMember(7, "6a.1", "{100, 20, 0, 0, 20}") + "}";
// Names 6a.1 without knowing any amount there. That is enough to switch on the partner rule for
// this position, and it leaves 10.1 unnamed for the case that expects it to be skipped.
const std::string kAnalytics = "{{'UR', 'SEF-1', '6a.1', 'F-1', '100', {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}, 'x'}}";

// Book knows 100 and 20 at 6a.1, the analytics know nothing.
std::string bookOnly(const std::string& position = "6a.1")
{
    // Columns 1, 2 and 5 are left to prove, with 100, 20 and 20; the zeros in columns 3 and 4 need
    // no XML amount. Cases then supply the proof column by column.
    return entry(position, "{100, 20, 0, 0, 20}", kAll, "{0, 0, 0, 0, 0}", kNone);
}

// Completes the argument list after the document. The default tolerance of 0 demands exact
// amounts, so a case that wants slack has to say so.
std::string withGroups(const std::string& doc, const std::string& groups, const char* tolerance = "0")
{
    return doc + ", 7, " + groups + ", " + tolerance;
}


// Both programs that the tested one calls are supplied by name. The pairing program can be
// replaced, which lets a test put in one that fails as soon as it runs.
QHash<QString, QString> helpers(const char* pair = kPair)
{
    return {{s("PDV_XPRO.CMD"), s(kXpro)}, {s("PDV_PPAIR.CMD"), s(pair)}};
}

} // namespace

TEST(WorkflowRkhp, EveryCaseGivesTheSameAnswerOnBothPaths)
{
    // The contributions equal the book's 100 and 20, so this group can vouch for columns 1 and 2.
    // It has no fifth column, which is why the cases that rest on it also give an XML amount for
    // column 5.
    const std::string confirmed = groupRecord("EP", "6a.1", "drugi racuni", "{{7, 'UR', 'N1', 1, 'F-1', {100, 20, 0, 0}}}");
    // Differs from the group above only by 90 in place of 100. The gap of 10 fails with tolerance
    // 0 and passes with tolerance 10.
    const std::string wrong = groupRecord("EP", "6a.1", "drugi racuni", "{{7, 'UR', 'N1', 1, 'F-1', {90, 20, 0, 0}}}");
    struct Case
    {
        std::string arguments;
        const char* result;
        const char* why;
    };
    // A .T. needs every checked column confirmed and at least one of them by XML or a group; a
    // document whose columns all agree directly stays .F. here. Tolerance is inclusive for XML as
    // well: 21 against 20 fails at 0 and passes at 1. When two confirmed groups hold the document,
    // the last in the list decides, so the same pair gives .F. or .T. by order alone. A 0 in
    // column 1 beside 20 in column 2 needs its own proof, but only where the analytics name the
    // position.
    const Case cases[] = {
        {withGroups(document("Uparen", kMembers, kAnalytics, "{}"), "{}"), ".F.", "no comparison entries"},
        {withGroups(document("Uparen", kMembers, kAnalytics,
                             "{" + entry("6a.1", "{100, 20, 0, 0, 20}", kAll, "{100, 20, 0, 0, 20}", kAll) + "}"),
                    "{}"),
         ".F.", "all direct: counted, but nothing rests on XML or a group"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 1, 100}, {'6a.1', 2, 20}, {'6a.1', 5, 20}}"),
                    "{}"),
         ".T.", "XML amounts for the known columns, zeros passed over"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 1, 100}, {'6a.1', 2, 21}, {'6a.1', 5, 20}}"),
                    "{}"),
         ".F.", "an XML amount beyond the tolerance"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 1, 100}, {'6a.1', 2, 21}, {'6a.1', 5, 20}}"),
                    "{}", "1"),
         ".T.", "an XML difference equal to the tolerance"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 5, 20}}"), "{" + confirmed + "}"),
         ".T.", "columns 1 and 2 by a confirmed group"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 5, 20}}"), "{" + wrong + "}"), ".F.",
         "the group captured another amount"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 5, 20}}"), "{" + wrong + "}", "10"),
         ".T.", "the group's difference equal to the tolerance"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 5, 20}}"),
                    "{" + confirmed + ", " + wrong + "}"),
         ".F.", "the later of two qualifying groups decides"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 5, 20}}"),
                    "{" + wrong + ", " + confirmed + "}"),
         ".T.", "the later of two qualifying groups decides (confirmed last)"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 5, 20}}"),
                    "{" + groupRecord("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1', {100, 20, 0, 0}}, {8, 'UR', 'N1', 1, 'F-2', {5, 5, 0, 0}}}") +
                        "}"),
         ".T.", "a group member outside the document adds nothing"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 5, 20}}"),
                    "{" + groupRecord("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1'}}") + "}"),
         ".F.", "a counted group member without contributions"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 5, 20}}"),
                    "{" + groupRecord("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1', {100, 20, 0, 0}}}", "{.T., .T., .T., .T.}",
                                      "ISPRAVITI PRAVILO") +
                        "}"),
         ".F.", "only a confirmed group qualifies"},
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}", "{{'6a.1', 5, 20}}"),
                    "{" + groupRecord("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1', {100, 20, 0, 0}}}", "{.T., .F., .T., .T.}") + "}"),
         ".F.", "the group's mask must hold the column"},
        // Column 5 never rests on a group.
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}"), "{" + confirmed + "}"), ".F.",
         "column P without XML or analytics"},
        // At a position the analytics name, a zero column needs confirmation when its partner is not zero.
        {withGroups(document("Uparen", kMembers, kAnalytics,
                             "{" + entry("6a.1", "{0, 20, 0, 0, 0}", "{.F., .T., .T., .T., .T.}", "{0, 20, 0, 0, 0}",
                                         "{.F., .T., .T., .T., .T.}") +
                                 "}",
                             "{{'6a.1', 2, 20}}"),
                    "{}"),
         ".F.", "O20 unknown on both sides with its P20 partner not zero"},
        {withGroups(document("Uparen", kMembers, "{}",
                             "{" + entry("6a.1", "{0, 20, 0, 0, 0}", "{.F., .T., .T., .T., .T.}", "{0, 20, 0, 0, 0}",
                                         "{.F., .T., .T., .T., .T.}") +
                                 "}",
                             "{{'6a.1', 2, 20}}"),
                    "{}"),
         ".T.", "the partner rule only where the analytics name the position"},
        // A 10.x position that no analytic item names is skipped; one they name is checked.
        {withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly("10.1") + "}", "{{'10.1', 1, 100}}"), "{}"), ".F.",
         "10.1 skipped: nothing counted"},
        {withGroups(document("Uparen", kMembers,
                             "{{'UR', 'SEF-1', '10.1', 'F-1', '100', {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}, 'x'}}",
                             "{" + bookOnly("10.1") + "}", "{{'10.1', 1, 100}, {'10.1', 2, 20}, {'10.1', 5, 20}}"),
                    "{}"),
         ".T.", "10.1 named by the analytics"},
    };
    std::vector<RkCase> table;
    // As in the table's other users, the label moves to the front and the expected answer to the
    // end.
    for (const Case& c : cases)
        table.push_back({c.why, c.arguments, c.result});
    // A comparison entry shorter than its layout fails with the program's line.
    table.push_back({"a short comparison entry", withGroups(document("Uparen", kMembers, kAnalytics, "{{'6a.1', {1}}}"), "{}"),
                     "PDV_RKHP.CMD:23: Indeks niza van opsega"});
    // The default pairing program goes along, though the members used here all carry a position.
    expectBothPaths("PDV_RKHP.CMD", table, helpers());
}

// Covers the step before any amount is looked at. For a document that is not paired, the pairing
// program reads the first element of an empty array, so calling it would end in an error instead
// of the expected .F.
TEST(WorkflowRkhp, MembersWithoutPositionAndUnpairedDocuments)
{
    // An empty position makes the pairing program decide. The document number is still F-1 here,
    // which kPair rejects.
    const std::string unplaced = "{" + bookMember(7, "", "{100, 20, 0, 0, 20}") + "}";
    // A pairing program that must not run fails the call when it does.
    expectBothPaths("PDV_RKHP.CMD",
                    {{"not paired", withGroups(document("Nejednoznacno", unplaced, kAnalytics, "{" + bookOnly() + "}"), "{}"), ".F."}},
                    helpers("x := {}\nRETURN x[1]\n"));
    // Confirms each nonzero amount of the entry, 100, 20 and 20, so the two cases below differ
    // only in whether the pairing program accepts the member.
    const std::string xml = "{{'6a.1', 1, 100}, {'6a.1', 2, 20}, {'6a.1', 5, 20}}";
    std::string accepted = unplaced;
    // Swaps the quoted document number, five characters with its quotes, for 'OK'. Should the
    // member's text no longer contain 'F-1', find gives npos and replace throws, so the test
    // cannot go on with an unchanged member.
    accepted.replace(accepted.find("'F-1'"), 5, "'OK'");
    expectBothPaths("PDV_RKHP.CMD",
                    {// Rejected by the pairing program: .F. even though every amount would confirm.
                     {"member rejected", withGroups(document("Uparen", unplaced, kAnalytics, "{" + bookOnly() + "}", xml), "{}"), ".F."},
                     {"member accepted", withGroups(document("Uparen", accepted, kAnalytics, "{" + bookOnly() + "}", xml), "{}"), ".T."}},
                    helpers());
}

TEST(WorkflowRkhp, AStopEndsBothPathsAlike)
{
    // The document is paired and has one entry with open columns, so there is work to interrupt.
    // The helper programs are supplied so that a call to either cannot fail for want of its text
    // and hide the stop.
    expectStopAlike("PDV_RKHP.CMD", withGroups(document("Uparen", kMembers, kAnalytics, "{" + bookOnly() + "}"), "{}"), helpers());
}
