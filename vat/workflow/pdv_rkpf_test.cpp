// PDV_RKPF.CMD, the Appendix 1 destinations of one EPP or summary-record field, through the
// interpreter on a workflow run: direct map rows, the EPP totals followed transitively, labels once.

#include "vat/workflow/pdv_rk_checks_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// A few rows of the real tables, in their layout: kind, source position, source column, Appendix 1
// position, target column, sign, replace flag; totals as {total key, component keys}.
const char* kMap = "RETURN {{'EP', '1.1.4', 1, '6a.1', 1, 1, .F.}, {'EP', '1.4.5', 2, '6a.4', 2, 1, .F.}, "
                   "{'EP', '1.4.5', 2, '10.1', 5, -1, .F.}, {'EP', '1.1.9', 1, '6a.1', 1, 1, .F.}, "
                   "{'EP', '1.1.9', 1, '6a.9', 1, 1, .F.}, {'EP', '1.2.4', 1, '6a.2', 1, 1, .F.}, "
                   "{'ZE', '7.c', 1, '2.8', 1, 1, .F.}, {'ZE', '7.d', 1, '2.9', 1, 1, .F.}}\n";
const char* kTotals = "RETURN {{'1.1.4:O20', {'1.1.1:O20', '1.1.2:O20'}}, {'1.1.9:O20', {'1.1.1:O20', '1.1.4:O20'}}, "
                      "{'1.2.4:O20', {'1.1.9:O20'}}, {'7.d:O20', {'7.c:O20'}}}\n";

CheckRun checks()
{
    return CheckRun({"PDV_RKPF.CMD"}, {{"PDV_PRFM.CMD", kMap}, {"PDV_ETOT.CMD", kTotals}});
}

TEST(PdvRkpfTest, DestinationsOfAField)
{
    struct Case
    {
        const char* arguments;
        const char* result;
    };
    const Case cases[] = {
        // Only through the total 1.1.4, and on through 1.1.9 and 1.2.4 that 1.1.4 feeds; 6a.1 once.
        {"'EP', '1.1.2', 'O20'", R"({"Prilog 1 6a.1:O20", "Prilog 1 6a.9:O20", "Prilog 1 6a.2:O20"})"},
        // Two map rows in table order, the subtracting one marked.
        {"'EP', '1.4.5', 'P20'", R"~({"Prilog 1 6a.4:P20", "Prilog 1 10.1:P (oduzima se)"})~"},
        // The component of two totals: 1.1.4 queued first, 1.1.9 once although both lead to it.
        {"'EP', '1.1.1', 'O20'", R"({"Prilog 1 6a.1:O20", "Prilog 1 6a.9:O20", "Prilog 1 6a.2:O20"})"},
        // A summary-record field is never expanded through the totals.
        {"'ZE', '7.c', 'O20'", R"({"Prilog 1 2.8:O20"})"},
        {"'EP', '1.1.4', 'X'", "{}"},
        {"'ep', '1.1.4', 'O20'", "{}"},
        {"'PE', '1.1.4', 'O20'", "{}"},
        {"'EP', '9.9', 'O20'", "{}"},
    };
    CheckRun run = checks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CheckOutcome out = run.call("PDV_RKPF.CMD", c.arguments);
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.result, c.result);
    }
}

TEST(PdvRkpfTest, BothTablesAreReadOnEveryCallInOrder)
{
    CheckRun run({"PDV_RKPF.CMD"}, {{"PDV_PRFM.CMD", std::string("SAVE_FARR('/pdv/order.VAR', '', {'PRFM'})\n") + kMap},
                                    {"PDV_ETOT.CMD", "a := LOAD_FARR('/pdv/order.VAR')\nAADD(a, 'ETOT')\n"
                                                     "SAVE_FARR('/pdv/order.VAR', '', a)\nRETURN {}\n"}});
    EXPECT_EQ(run.call("PDV_RKPF.CMD", "'ZE', '7.c', 'O20'").result, R"({"Prilog 1 2.8:O20"})");
    EXPECT_EQ(legacyText(ZuvValue(run.run->files().load(s("/pdv/order.VAR")))), R"({"PRFM", "ETOT"})");
}

TEST(PdvRkpfTest, ItsVariablesStayItsOwnUnlessTheCallerHoldsThem)
{
    CheckRun run = checks();
    // The caller's own name is untouched; a name the program assigns and the caller holds is the
    // caller's, so the program's last value is what the caller finds.
    EXPECT_EQ(run.fromCaller("PDV_RKPF.CMD", "'ZE', '7.c', 'O20'", "__TCOTHER"),
              R"({{"Prilog 1 2.8:O20"}, "caller", "caller"})");
    EXPECT_EQ(run.fromCaller("PDV_RKPF.CMD", "'ZE', '7.c', 'O20'", "__PFKEY"),
              R"({{"Prilog 1 2.8:O20"}, "caller", "7.c:O20"})");
}

TEST(PdvRkpfTest, APositionThatIsNoTextFailsWithTheProgramsLine)
{
    CheckRun run = checks();
    const CheckOutcome out = run.call("PDV_RKPF.CMD", "'EP', 114, 'O20'");
    EXPECT_EQ(out.result, "");
    EXPECT_EQ(out.error.rfind("PDV_RKPF.CMD:7: ", 0), 0u) << out.error;
    // A map program that fails reaches the caller with its own place first.
    CheckRun broken({"PDV_RKPF.CMD"}, {{"PDV_PRFM.CMD", "x := {}\nRETURN x[1]\n"}, {"PDV_ETOT.CMD", kTotals}});
    const CheckOutcome failed = broken.call("PDV_RKPF.CMD", "'EP', '1.1.1', 'O20'");
    EXPECT_EQ(failed.error.rfind("PDV_PRFM.CMD:2: ", 0), 0u) << failed.error;
}

} // namespace
