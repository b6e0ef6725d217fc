/*
 * Runs PDV_PRX.CMD over a table of comparison formulas and checks both that the native and the
 * interpreted path agree and what they answer. formula() builds the four arguments, a Case pairs a
 * builder of such arguments with the expected answer, and the one test hands each case to
 * pdvCompareWorkflow. An answer is {success, amount, error}, with a fourth element .T. where the
 * error comes from the rule values and not from the formula.
 */
#include "vat/generated/workflow/pdv_workflow_test_harness.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// The statements {3.2: 100, 20, zeros} and {3A.1: 7, zeros} (flag false unless `twice`), the rule
// values {#P1, 5} and {#P2, 2, "E"}.
ZuvList formula(const char* text, ZuvValue rkError = ZuvValue(), bool twice = false)
{
    auto columns = [](const char* first, const char* second) {
        ZuvList c{pdvN(first), pdvN(second)};
        // Pads to nine columns, the range the error texts of the program name (1-9), so a column
        // above 2 reads as zero.
        while (c.size() < 9)
            c.push_back(pdvN("0"));
        return pdvA(std::move(c));
    };
    const ZuvValue po = pdvA({pdvA({pdvT("3.2"), columns("100", "20"), ZuvValue(twice)}), pdvA({pdvT("3A.1"), columns("7", "0"), ZuvValue(false)})});
    // A third element is the rule's own error: #P1 yields 5, while #P2 fails with "E" and amount 0
    // although it carries the value 2.
    const ZuvValue rk = pdvA({pdvA({pdvT("#P1"), pdvN("5")}), pdvA({pdvT("#P2"), pdvN("2"), pdvT("E")})});
    return ZuvList{pdvT(text), po, rk, std::move(rkError)};
}

struct Case
{
    const char* name;
    std::function<ZuvList()> arguments;
    const char* result; // or the start of the error
};

} // namespace

TEST(WorkflowPrx, EveryFormulaGivesTheSameAnswerOnBothPaths)
{
    // The error handed in as rkError replaces only the message about an unknown rule: #P3 with "R"
    // answers "R", but the malformed #p_1 with "R" still reports its own spelling.
    const Case cases[] = {
        {"a difference with blanks", [] { return formula("  3.2:1 - 3.2:2 "); }, "{.T., 80, \"\"}"},
        {"a leading minus", [] { return formula("-3.2:2"); }, "{.T., -20, \"\"}"},
        {"lower and upper case", [] { return formula("3a.1:1"); }, "{.T., 7, \"\"}"},
        {"a rule and a statement", [] { return formula("#p1+3.2:1"); }, "{.T., 105, \"\"}"},
        {"a rule with its error", [] { return formula("#P2"); }, "{.F., 0, \"E\", .T.}"},
        {"an unknown rule", [] { return formula("#P3"); }, "{.F., 0, \"Nema oznake u rekapitulaciji: #P3\"}"},
        {"an unknown rule under a rule error", [] { return formula("#P3", pdvT("R")); }, "{.F., 0, \"R\", .T.}"},
        {"an empty formula", [] { return formula("   "); }, "{.F., 0, \"Nije podeseno poredjenje\"}"},
        {"a lone minus", [] { return formula("-"); }, "{.F., 0, \"Nedostaje stav:kolona\"}"},
        {"a sign at the end", [] { return formula("3.2:1+"); }, "{.F., 0, \"Nedostaje pozicija posle znaka\"}"},
        {"column 0", [] { return formula("3.2:0"); }, "{.F., 0, \"Kolona mora biti 1-9: 3.2:0\"}"},
        {"column x", [] { return formula("3.2:x"); }, "{.F., 0, \"Kolona mora biti 1-9: 3.2:x\"}"},
        {"two column digits", [] { return formula("3.2:12"); }, "{.F., 0, \"Neispravno stav:kolona: 3.2:12\"}"},
        {"no statement", [] { return formula(":1"); }, "{.F., 0, \"Neispravno stav:kolona: :1\"}"},
        {"a comma", [] { return formula("3,2:1"); }, "{.F., 0, \"Nedozvoljen znak: 3,2:1\"}"},
        {"a lone hash", [] { return formula("#"); }, "{.F., 0, \"Nedostaje naziv iza #\"}"},
        {"an underscore", [] { return formula("#p_1"); }, "{.F., 0, \"Nedozvoljena #oznaka: #p_1\"}"},
        {"an unknown statement", [] { return formula("3.3:1"); }, "{.F., 0, \"Nepoznata POPDV pozicija: 3.3\"}"},
        {"a statement present twice", [] { return formula("3.2:1", ZuvValue(), true); }, "{.F., 0, \"Dupla POPDV pozicija u obracunu: 3.2\"}"},
        {"two signs in a row", [] { return formula("3.2:1--3.2:2"); }, "{.F., 0, \"Neispravno stav:kolona: \"}"},
        {"a malformed rule under a rule error", [] { return formula("#p_1", pdvT("R")); }, "{.F., 0, \"Nedozvoljena #oznaka: #p_1\"}"},
        {"rule values that are no array", [] {
             ZuvList a = formula("3.2:1");
             // Replaces the rule values; a formula without a # term still gives 100.
             a[2] = pdvT("x");
             return a;
         }, "{.T., 100, \"\"}"},
        {"a formula that is no text", [] {
             ZuvList a = formula("");
             // A number as the formula raises an error in the program instead of returning a {.F.,
             // ...} answer.
             a[0] = pdvN("1");
             return a;
         }, "PDV_PRX.CMD:10: "},
    };
    for (const Case& c : cases) {
        const PdvWorkflowComparison r = pdvCompareWorkflow({QString::fromUtf8(c.name), QStringLiteral("PDV_PRX.CMD"), c.arguments});
        EXPECT_EQ(r.difference.toStdString(), "") << c.name;
        // The error takes precedence over the result, and only the beginning is compared, so the
        // wording after "PDV_PRX.CMD:10: " is left open.
        const QString got = r.native.error.isEmpty() ? r.native.result : r.native.error;
        EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.result))) << c.name << ": " << got.toStdString();
        EXPECT_GT(r.native.compiledCalls, 0) << c.name;
    }
}
