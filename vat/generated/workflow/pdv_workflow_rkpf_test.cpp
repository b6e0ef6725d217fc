// PDV_RKPF.CMD on both paths: the Appendix 1 destinations of one EPP or summary-record field,
// direct map rows and the EPP totals followed transitively, each label once.

#include "vat/generated/workflow/pdv_workflow_rk_test_support.h"

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// A few rows of the real tables, in their layout: kind, source position, source column, Appendix 1
// position, target column, sign, replace flag; totals as {total key, component keys}.
const QHash<QString, QString> kTables = {
    {s("PDV_PRFM.CMD"), s("RETURN {{'EP', '1.1.4', 1, '6a.1', 1, 1, .F.}, {'EP', '1.4.5', 2, '6a.4', 2, 1, .F.}, "
                          "{'EP', '1.4.5', 2, '10.1', 5, -1, .F.}, {'EP', '1.1.9', 1, '6a.1', 1, 1, .F.}, "
                          "{'EP', '1.1.9', 1, '6a.9', 1, 1, .F.}, {'EP', '1.2.4', 1, '6a.2', 1, 1, .F.}, "
                          "{'ZE', '7.c', 1, '2.8', 1, 1, .F.}, {'ZE', '7.d', 1, '2.9', 1, 1, .F.}}\n")},
    {s("PDV_ETOT.CMD"), s("RETURN {{'1.1.4:O20', {'1.1.1:O20', '1.1.2:O20'}}, {'1.1.9:O20', {'1.1.1:O20', '1.1.4:O20'}}, "
                          "{'1.2.4:O20', {'1.1.9:O20'}}, {'7.d:O20', {'7.c:O20'}}}\n")},
};

TEST(WorkflowRkpf, EveryCaseGivesTheSameAnswerOnBothPaths)
{
    expectBothPaths("PDV_RKPF.CMD",
                    {
                        // Only through the total 1.1.4, and on through 1.1.9 and 1.2.4 that 1.1.4 feeds; 6a.1 once.
                        {"through the totals", "'EP', '1.1.2', 'O20'",
                         R"({"Prilog 1 6a.1:O20", "Prilog 1 6a.9:O20", "Prilog 1 6a.2:O20"})"},
                        // Two map rows in table order, the subtracting one marked.
                        {"two map rows", "'EP', '1.4.5', 'P20'", R"~({"Prilog 1 6a.4:P20", "Prilog 1 10.1:P (oduzima se)"})~"},
                        // The component of two totals: 1.1.4 queued first, 1.1.9 once although both lead to it.
                        {"a component of two totals", "'EP', '1.1.1', 'O20'",
                         R"({"Prilog 1 6a.1:O20", "Prilog 1 6a.9:O20", "Prilog 1 6a.2:O20"})"},
                        {"a summary-record field is never expanded", "'ZE', '7.c', 'O20'", R"({"Prilog 1 2.8:O20"})"},
                        {"a column outside the five", "'EP', '1.1.4', 'X'", "{}"},
                        {"a kind in lower case", "'ep', '1.1.4', 'O20'", "{}"},
                        {"another kind", "'PE', '1.1.4', 'O20'", "{}"},
                        {"a position nothing maps", "'EP', '9.9', 'O20'", "{}"},
                        {"a position that is no text", "'EP', 114, 'O20'", "PDV_RKPF.CMD:7: "},
                    },
                    kTables);
}

TEST(WorkflowRkpf, BothTablesAreAskedForOnEveryCallInOrder)
{
    const PdvWorkflowComparison r =
        pdvCompareWorkflow(workflowCase("PDV_RKPF.CMD", {"order", "'ZE', '7.c', 'O20'", ""}, kTables));
    EXPECT_EQ(r.difference.toStdString(), "");
    EXPECT_EQ(r.native.calls.join(s("; ")).toStdString(),
              "RUNCMD T_CALLER.CMD/4; RUNCMD PDV_RKPF.CMD/4; RUNCMD PDV_PRFM.CMD/1; RUNCMD PDV_ETOT.CMD/1");
}

TEST(WorkflowRkpf, ItsVariablesStayItsOwnUnlessTheCallerHoldsThem)
{
    // The caller's own name is untouched; a name the program assigns and the caller holds is the
    // caller's, so the program's last value is what the caller finds.
    PdvWorkflowCase c = workflowCase("PDV_RKPF.CMD", {"caller", "'ZE', '7.c', 'O20'", ""}, kTables);
    c.caller = {s("__TCOTHER := 'caller'"), s("__PFKEY := 'caller'")};
    const PdvWorkflowComparison r = pdvCompareWorkflow(c);
    EXPECT_EQ(r.difference.toStdString(), "");
    EXPECT_EQ(r.native.variables.toStdString(), R"(__TCOTHER = "caller"; __PFKEY = "7.c:O20")");
}

TEST(WorkflowRkpf, AStopEndsBothPathsAlike)
{
    expectStopAlike("PDV_RKPF.CMD", "'EP', '1.1.1', 'O20'", kTables);
}

TEST(WorkflowRkpf, AFailingTableReachesTheCallerWithBothPlaces)
{
    QHash<QString, QString> broken = kTables;
    broken.insert(s("PDV_PRFM.CMD"), s("x := {}\nRETURN x[1]\n"));
    const PdvWorkflowComparison r = pdvCompareWorkflow(workflowCase("PDV_RKPF.CMD", {"broken", "'EP', '1.1.1', 'O20'", ""}, broken));
    EXPECT_EQ(r.difference.toStdString(), "");
    EXPECT_EQ(r.interpreted.error.left(16).toStdString(), "PDV_PRFM.CMD:2: ");
    EXPECT_EQ(r.native.error.left(32).toStdString(), "PDV_RKPF.CMD:3: PDV_PRFM.CMD:2: ");
}

} // namespace
