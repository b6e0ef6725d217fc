// PDV_RKGM.CMD on both paths: a ledger item's share in a confirmed group against its book members
// at the group's field.

#include "vat/generated/workflow/pdv_workflow_rk_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// Masks in all four columns by default, so a case that leaves the mask out has each of them
// compared. Cases about column choice pass their own, such as {.F., .T., .F., .T.} for columns 2
// and 4 only.
std::string group(const std::string& kind, const std::string& field, const std::string& category,
                  const std::string& members, const std::string& mask = "{.T., .T., .T., .T.}")
{
    return groupRecord(kind, field, category, members, mask);
}

// Amounts and known flags run over five columns, while a group's contributions have four; the
// fifth amount therefore has nothing to be compared with.
std::string member(int rec, const std::string& position, const std::string& amounts,
                   const std::string& known = "{.T., .T., .T., .T., .T.}")
{
    return bookMember(rec, position, amounts, known);
}

} // namespace

TEST(WorkflowRkgm, EveryCaseGivesTheSameAnswerOnBothPaths)
{
    // Item 8 stands beside item 7, so the program must pick the contributions by the asked item
    // and not take the group's total of 150 and 30.
    const std::string item7 = "{{7, 'UR', 'N1', 1, 'F-1', {100, 20, 0, 0}}, {8, 'UR', 'N1', 2, 'F-2', {50, 10, 0, 0}}}";
    // For item 7 at 6a.1 the first two members give 60 + 40 = 100 and 12 + 8 = 20, exactly its
    // contributions. The 6a.2 row and the row of item 8 must stay out: either one would move the
    // sums and turn the first case to .F. with tolerance 0.
    const std::string books = "{" + member(7, "6a.1", "{60, 12, 0, 0, 999}") + ", " + member(7, "6a.1", "{40, 8, 0, 0, 1}") +
                              ", " + member(7, "6a.2", "{1, 1, 1, 1, 1}") + ", " + member(8, "6a.1", "{50, 10, 0, 0, 0}") + "}";
    struct Case
    {
        // The program's four arguments as literal text, in its own order: item number, group
        // record, list of book members, tolerance.
        std::string arguments;
        const char* result;
        const char* why;
    };
    // Most cases change one thing against the first, so a wrong answer points to one rule. The
    // tolerance bound is inclusive: with 0.5, a contribution of 100.5 against books of 100 passes
    // and 100.51 fails. Zero amounts alone prove nothing: at 6a.9 all differences are 0, yet the
    // answer is .F. because no book member stands there. In the reduction cases -30 against 30
    // agrees only where kind, field and category allow absolute values.
    const Case cases[] = {
        {"7, " + group("EP", "6a.1", "drugi racuni", item7) + ", " + books + ", 0", ".T.", "two members add up; P is never read"},
        {"9, " + group("EP", "6a.1", "drugi racuni", item7) + ", " + books + ", 0", ".F.", "not a member of the group"},
        {"7, {'EP', '6a.1', 'x', {}, {}, " + item7 + "}, " + books + ", 0", ".F.", "a group of fewer than 15 elements"},
        {"7, " + group("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1'}}") + ", " + books + ", 0", ".F.",
         "the item's member has no contributions"},
        {"7, " + group("EP", "6a.1", "x", item7, "{.F., .F., .F., .F.}") + ", " + books + ", 0", ".F.", "no column in the mask"},
        {"7, " + group("EP", "6a.9", "x", "{{7, 'UR', 'N1', 1, 'F-1', {0, 0, 0, 0}}}") + ", " + books + ", 0", ".F.",
         "every column within the tolerance, but no book member at the field"},
        {"7, " + group("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1', {100, 20, 5, 0}}}") + ", " + books + ", 0", ".F.",
         "a column without book members must be zero"},
        {"7, " + group("EP", "6a.1", "x", item7) + ", {" + member(7, "6a.1", "{100, 20, 0, 0, 0}", "{.T., .F., .T., .T., .T.}") +
             "}, 0",
         ".F.", "a counted member that does not know a masked column"},
        {"7, " + group("EP", "6a.1", "x", item7, "{.T., .F., .T., .T.}") + ", {" +
             member(7, "6a.1", "{100, 20, 0, 0, 0}", "{.T., .F., .T., .T., .T.}") + "}, 0",
         ".T.", "the unknown column is outside the mask"},
        {"7, " + group("EP", "6a.1", "x", item7) + ", " + books + ", 0.5", ".T.", "within the tolerance"},
        {"7, " + group("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1', {100.5, 20, 0, 0}}}") + ", " + books + ", 0.5", ".T.",
         "a difference equal to the tolerance passes"},
        {"7, " + group("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1', {100.51, 20, 0, 0}}}") + ", " + books + ", 0.5", ".F.",
         "a difference above the tolerance"},
        // Reduction groups compare absolute values.
        {"7, " + group("EP", "6b.5", "smanjenje prethodnog poreza", "{{7, 'IO', 'N1', 1, 'F-1', {0, 100, 0, 0}}}",
                       "{.F., .T., .F., .T.}") +
             ", {" + member(7, "6b.5", "{0, -100, 0, 0, 0}") + "}, 0",
         ".T.", "6b.5 reduction"},
        {"7, " + group("EP", "6b.5", "drugi racuni", "{{7, 'IO', 'N1', 1, 'F-1', {0, 100, 0, 0}}}", "{.F., .T., .F., .T.}") +
             ", {" + member(7, "6b.5", "{0, -100, 0, 0, 0}") + "}, 0",
         ".F.", "6b.5 needs the reduction category"},
        {"7, " + group("EP", "6a.1", "x", "{{7, 'IO', 'N1', 1, 'F-1', {0, 100, 0, 0}}}", "{.F., .T., .F., .T.}") + ", {" +
             member(7, "6a.1", "{0, -100, 0, 0, 0}") + "}, 0",
         ".F.", "the same amounts at 6a.1"},
        {"7, " + group("ZE", "6a.7", "zbirna", "{{7, 'IO', 'N1', 1, 'F-1', {-30, 0, 0, 0}}}") + ", {" +
             member(7, "6a.7", "{30, 0, 0, 0, 0}") + "}, 0",
         ".T.", "6a.7 of either kind"},
        {"7, " + group("ZE", "2.8", "zbirna", "{{7, 'IO', 'N1', 1, 'F-1', {-30, 0, 0, 0}}}") + ", {" +
             member(7, "2.8", "{30, 0, 0, 0, 0}") + "}, 0",
         ".T.", "ZE 2.8"},
        {"7, " + group("EP", "2.8", "zbirna", "{{7, 'IO', 'N1', 1, 'F-1', {-30, 0, 0, 0}}}") + ", {" +
             member(7, "2.8", "{30, 0, 0, 0, 0}") + "}, 0",
         ".F.", "2.8 only for ZE"},
    };
    std::vector<RkCase> table;
    // The order of the parts changes here: the label goes first and the expected answer last.
    for (const Case& c : cases)
        table.push_back({c.why, c.arguments, c.result});
    table.push_back({"a book member shorter than its layout",
                     "7, " + group("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1', {1, 0, 0, 0}}}") + ", {{1, 2, 3}}, 0",
                     "PDV_RKGM.CMD:19: Indeks niza van opsega"});
    expectBothPaths("PDV_RKGM.CMD", table);
}

TEST(WorkflowRkgm, AStopEndsBothPathsAlike)
{
    // The records are complete and the book list is empty, so no short row can cause an index
    // error that would be mistaken for the stop.
    expectStopAlike("PDV_RKGM.CMD", "7, " + group("EP", "6a.1", "x", "{{7, 'UR', 'N1', 1, 'F-1', {1, 0, 0, 0}}}") + ", {}, 0");
}
