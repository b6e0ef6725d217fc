/*
 * Runs PDV_PRFM.CMD, which returns a fixed table of mapping rows, and checks its size, its two
 * ends and a few special rows on both paths. A second test calls it twice from a script to show
 * that callers get separate tables.
 */
#include "vat/generated/workflow/pdv_workflow_test_harness.h"

#include <gtest/gtest.h>

using namespace zuv;

TEST(WorkflowPrfm, TheTableHas186RowsOneAnAppendLineOnBothPaths)
{
    // Arguments are ignored: with and without them the same rows.
    for (const bool withArguments : {false, true}) {
        const PdvWorkflowComparison r = pdvCompareWorkflow({QStringLiteral("table"), QStringLiteral("PDV_PRFM.CMD"), [withArguments] {
            return withArguments ? ZuvList{pdvT("x"), pdvN("1")} : ZuvList{};
        }});
        EXPECT_EQ(r.difference.toStdString(), "");
        EXPECT_EQ(r.native.error.toStdString(), "");
        EXPECT_GT(r.native.compiledCalls, 0);
        // The checks work on the printed table, so spacing and quotes are part of the patterns.
        const QString rows = r.native.result;
        // The two kinds together make up the table: 110 + 76 = 186.
        EXPECT_EQ(rows.count(QStringLiteral("{\"EP\", ")), 110);
        EXPECT_EQ(rows.count(QStringLiteral("{\"ZE\", ")), 76);
        // EP rows replace (element 7 true), ZE rows add; no mixed row.
        EXPECT_EQ(rows.count(QStringLiteral(", .T.}")), 110);
        EXPECT_EQ(rows.count(QStringLiteral(", .F.}")), 76);
        // The first and last rows pin the order at both ends, which the counts alone would not
        // notice.
        EXPECT_TRUE(rows.startsWith(QStringLiteral("{{\"EP\", \"1.1.4\", 1, \"6a.1\", 1, 1, .T.}, ")));
        EXPECT_TRUE(rows.endsWith(QStringLiteral("{\"ZE\", \"7.c\", 4, \"2.8\", 4, 1, .F.}}")));
        // Source position 3.1 feeds two targets; 1.4.5 also into 10.1 with the sign -1.
        EXPECT_TRUE(rows.contains(QStringLiteral("{\"EP\", \"3.1\", 2, \"7.1\", 5, 1, .T.}, {\"EP\", \"3.1\", 4, \"7.2\", 5, 1, .T.}")));
        EXPECT_TRUE(rows.contains(QStringLiteral("{\"EP\", \"1.4.5\", 2, \"10.1\", 5, -1, .T.}")));
        // One source position may feed the same target through different fields: 1 into 1 and 3
        // into 3.
        EXPECT_TRUE(rows.contains(QStringLiteral("{\"EP\", \"2.4.3\", 1, \"6b.5\", 1, 1, .T.}, {\"EP\", \"2.4.3\", 3, \"6b.5\", 3, 1, .T.}")));
        // 186 appends, the assignment and RETURN: one step a line.
        EXPECT_EQ(r.native.steps, r.interpreted.steps);
    }
}

TEST(WorkflowPrfm, EveryCallBuildsNewRows)
{
    // The script overwrites an element of the first table before the second call. If both calls
    // shared one table, __SAME would hold 'changed' instead of "1.1.4".
    const PdvWorkflowComparison r = pdvCompareWorkflow(
        {QStringLiteral("two calls"), QStringLiteral("PDV_PRFM.CMD"), [] { return ZuvList{}; }, {}, {
             "__A := RUNCMD('PDV_PRFM.CMD')", "__A[1, 2] := 'changed'", "__B := RUNCMD('PDV_PRFM.CMD')", "__SAME := __B[1, 2]"}});
    EXPECT_EQ(r.difference.toStdString(), "");
    EXPECT_TRUE(r.native.variables.contains(QStringLiteral("__SAME = \"1.1.4\""))) << r.native.variables.toStdString();
}
