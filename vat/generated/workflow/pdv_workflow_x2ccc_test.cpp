/*
 * Checks X2CCC, which turns a value into text, by running the same input interpreted and compiled.
 * A test first asks for no difference between the two runs and then pins the compiled outcome,
 * which thereby holds for the interpreted one too. Besides the text itself, the tests cover inputs
 * that end in the same text, the places reported for an object that cannot be converted, and the
 * limit of 16 nested levels. Arguments come from lambdas because the two runs must not share
 * arrays.
 */
#include "vat/generated/workflow/pdv_workflow_test_harness.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>

using namespace zuv;

namespace {

// Made from text rather than from a double, so the number has exactly the digits written in the
// case.
ZuvValue n(const char* text)
{
    return ZuvValue(ZuvNumber::parse(QString::fromLatin1(text)));
}

ZuvValue t(const char* text)
{
    return ZuvValue(QString::fromUtf8(text));
}

ZuvValue arr(ZuvList items)
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

const QString crlf = QStringLiteral("\r\n");

struct X2cccCase
{
    const char* name;
    std::function<ZuvList()> arguments;
    QString expected; // the result's compact text
};

} // namespace

TEST(WorkflowX2ccc, TheExamplesAndEdgeCasesGiveTheSameTextOnBothPaths)
{
    // The outermost quotes in the expected texts are added by pdvWorkflowText, not by X2CCC. 12.5
    // becomes 13 because numbers are rounded to whole ones, and -12345678901 becomes ten asterisks
    // because it is too wide. An inner array of a text and a number is written as a pair with both
    // parts in quotes, {"k","5"}, while an array as the second part stays unquoted, {"k",{1}}. A
    // second argument of .F. drops the line breaks and the indentation.
    const X2cccCase cases[] = {
        {"a number", [] { return ZuvList{n("12.5")}; }, QStringLiteral("\"13\"")},
        {"an empty array", [] { return ZuvList{arr({})}; }, QStringLiteral("\"\"")},
        {"a number and a text", [] { return ZuvList{arr({n("1"), t("a")})}; },
         QStringLiteral("\"") + crlf + QStringLiteral(" {1,") + crlf + QStringLiteral("  a}\"")},
        {"a pair", [] { return ZuvList{arr({arr({t("k"), n("5")})})}; },
         QStringLiteral("\"") + crlf + QStringLiteral(" {\"k\",\"5\"}\"")},
        {"a nested array", [] { return ZuvList{arr({arr({n("1"), n("2")})})}; },
         QStringLiteral("\"") + crlf + QStringLiteral(" {") + crlf + QStringLiteral("   {1,") + crlf + QStringLiteral("    2}") + crlf
             + QStringLiteral(" }\"")},
        {"without line breaks", [] { return ZuvList{arr({n("1"), t("a")}), ZuvValue(false)}; }, QStringLiteral("\"{1,a}\"")},
        {"nested without line breaks", [] { return ZuvList{arr({arr({n("1"), n("2")})}), ZuvValue(false)}; },
         QStringLiteral("\"{{1,2}}\"")},
        {"an empty array inside", [] { return ZuvList{arr({arr({})})}; }, QStringLiteral("\"") + crlf + QStringLiteral(" {}\"")},
        {"a pair without line breaks", [] { return ZuvList{arr({arr({t("k"), n("1")})}), ZuvValue(false)}; },
         QStringLiteral("\"{\"k\",\"1\"}\"")},
        {"NIL elements", [] { return ZuvList{arr({ZuvValue(), n("1"), ZuvValue()}), ZuvValue(false)}; }, QStringLiteral("\"{,1,}\"")},
        {"a pair with an array value", [] { return ZuvList{arr({arr({t("k"), arr({n("1")})})}), ZuvValue(false)}; },
         QStringLiteral("\"{\"k\",{1}}\"")},
        {"logicals and a long number", [] { return ZuvList{arr({ZuvValue(true), n("-12345678901")}), ZuvValue(false)}; },
         QStringLiteral("\"{.T.,**********}\"")},
    };
    for (const X2cccCase& c : cases) {
        // The members not given keep their defaults: no helpers, no caller lines, no prepare and
        // no stop.
        const PdvWorkflowComparison r = pdvCompareWorkflow({QString::fromUtf8(c.name), QStringLiteral("X2CCC"), c.arguments});
        EXPECT_EQ(r.difference.toStdString(), "") << c.name << " interpreted: " << r.interpreted.error.toStdString();
        EXPECT_EQ(r.native.error.toStdString(), "") << c.name;
        EXPECT_EQ(r.native.result.toStdString(), c.expected.toStdString()) << c.name;
        // Without this a case could pass with both runs interpreted, since the comparison does not
        // ask the second run to use compiled code.
        EXPECT_GT(r.native.compiledCalls, 0) << c.name;
        EXPECT_EQ(r.native.depthAfter, 0) << c.name;
    }
}

// The text loses what a comparison of two structures would want kept; the programs compare by it
// as they always have, so both paths keep the loss.
TEST(WorkflowX2ccc, TheLossyTextIsKeptOnBothPaths)
{
    // In order: two texts a and b, and the single text "a,b", both give {a,b}; 1.4 rounds to 1;
    // 1.5 rounds to 2; and two numbers of eleven digits, one of them negative, both turn into
    // asterisks.
    const std::pair<std::function<ZuvList()>, std::function<ZuvList()>> alike[] = {
        {[] { return ZuvList{arr({t("a"), t("b")}), ZuvValue(false)}; }, [] { return ZuvList{arr({t("a,b")}), ZuvValue(false)}; }},
        {[] { return ZuvList{arr({n("1.4")})}; }, [] { return ZuvList{arr({n("1")})}; }},
        {[] { return ZuvList{arr({n("1.5")})}; }, [] { return ZuvList{arr({n("2")})}; }},
        {[] { return ZuvList{arr({n("12345678901")})}; }, [] { return ZuvList{arr({n("-99999999999")})}; }},
    };
    for (const auto& [left, right] : alike) {
        const PdvWorkflowComparison a = pdvCompareWorkflow({QStringLiteral("left"), QStringLiteral("X2CCC"), left});
        const PdvWorkflowComparison b = pdvCompareWorkflow({QStringLiteral("right"), QStringLiteral("X2CCC"), right});
        EXPECT_EQ(a.difference.toStdString(), "");
        EXPECT_EQ(b.difference.toStdString(), "");
        EXPECT_EQ(a.native.result, b.native.result);
    }
}

TEST(WorkflowX2ccc, AnObjectFailsAtEveryLevelWithItsPlace)
{
    // The object sits directly in the outermost array, so the error carries one place, the line of
    // X2CCC that converts an element.
    const PdvWorkflowComparison top = pdvCompareWorkflow(
        {QStringLiteral("top"), QStringLiteral("X2CCC"), [] { return ZuvList{arr({ZuvValue(std::make_shared<PdvWorkflowObject>())})}; }});
    EXPECT_EQ(top.difference.toStdString(), "");
    EXPECT_EQ(top.native.error, QStringLiteral("X2CCC:67: X2C: nepodržan tip objekta"));
    // Three levels deep: the compiled form puts every level's place in front, the outermost first.
    const PdvWorkflowComparison deep = pdvCompareWorkflow({QStringLiteral("deep"), QStringLiteral("X2CCC"), [] {
        return ZuvList{arr({arr({arr({ZuvValue(std::make_shared<PdvWorkflowObject>())})})})};
    }});
    EXPECT_EQ(deep.difference.toStdString(), "");
    EXPECT_EQ(deep.native.error, QStringLiteral("X2CCC:55: X2CCC:55: X2CCC:67: X2C: nepodržan tip objekta"));
    EXPECT_EQ(deep.native.depthAfter, 0);
}

TEST(WorkflowX2ccc, TheSeventeenthNestedLevelIsRefused)
{
    // Each array level is one more X2CCC call, and so one more nested program; a number inside
    // goes to X2C and adds none. The levels each X2CCC call finds running (interpreted CMD levels
    // and compiled ones together) are noted at its entry.
    auto nested = [](int depth) {
        // Builds `depth` arrays around the number 1: nested(1) is {1} and nested(3) is {{{1}}}.
        ZuvValue v = arr({n("1")});
        for (int i = 1; i < depth; ++i)
            v = arr({v});
        return v;
    };
    // The watcher empties this list at the start of each run, and the comparison makes the
    // compiled run last, so after it the list holds the compiled run's levels alone.
    auto levels = std::make_shared<QList<int>>();
    auto watch = [levels](PdvWorkflowRuntime& run) {
        levels->clear();
        ZuvRuntime& rt = run.rt();
        // The function found here is already the harness's logging wrapper, since prepare runs
        // after it is registered; calls pass through both.
        const ZuvFunction x2ccc = rt.function(QStringLiteral("X2CCC"));
        rt.registerFunction(QStringLiteral("X2CCC"), [x2ccc, levels](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
            // Read before the call is passed on, so the level this call is about to add is not yet
            // counted.
            levels->append(r.runDepth + r.compiledDepth);
            return x2ccc(r, a);
        });
    };
    PdvWorkflowCase fitting{QStringLiteral("fits"), QStringLiteral("X2CCC"), [&] { return ZuvList{nested(14), ZuvValue(false)}; }};
    fitting.prepare = watch;
    const PdvWorkflowComparison fits = pdvCompareWorkflow(fitting);
    EXPECT_EQ(fits.difference.toStdString(), "");
    EXPECT_EQ(fits.native.error.toStdString(), "");
    // The run's entry and the caller program are running when the first X2CCC is called: two
    // levels, so 14 arrays make the 16 levels allowed, the 14th X2CCC call finding 15 running.
    ASSERT_EQ(levels->size(), 14);
    EXPECT_EQ(levels->first(), 2);
    EXPECT_EQ(levels->last(), 15);
    // The levels found by the first call plus the number of calls give the deepest level reached:
    // 2 + 14 = 16.
    EXPECT_EQ(levels->first() + levels->size(), 16);

    PdvWorkflowCase deeper{QStringLiteral("deep"), QStringLiteral("X2CCC"), [&] { return ZuvList{nested(15), ZuvValue(false)}; }};
    deeper.prepare = watch;
    const PdvWorkflowComparison deep = pdvCompareWorkflow(deeper);
    EXPECT_EQ(deep.difference.toStdString(), "");
    // The 15th call finds 16 levels running: the 17th is refused, on both paths.
    ASSERT_EQ(levels->size(), 15);
    EXPECT_EQ(levels->last(), 16);
    EXPECT_TRUE(deep.native.error.endsWith(QStringLiteral("X2CCC:55: Previše ugnježdenih CMD poziva"))) << deep.native.error.toStdString();
    EXPECT_TRUE(deep.interpreted.error.endsWith(QStringLiteral("X2CCC:55: Previše ugnježdenih CMD poziva"))) << deep.interpreted.error.toStdString();
    EXPECT_EQ(deep.native.depthAfter, 0);
}

TEST(WorkflowX2ccc, InterpretedAndCompiledLevelsCountTogether)
{
    // A caller four interpreted programs deep (T_LVL1..T_LVL4, none of them compiled) leaves
    // 16 - 2 - 4 = 10 levels to X2CCC: 10 arrays fit, 11 are refused, on both paths.
    QHash<QString, QString> chain;
    // T_LVL1 to T_LVL3 each hand A to the next program through RUNCMD, and T_LVL4 hands it to
    // X2CCC. The programs reach the run as the case's helpers.
    for (int i = 1; i <= 4; ++i) {
        const QString next = i < 4 ? QStringLiteral("RUNCMD('T_LVL%1.CMD', A)").arg(i + 1) : QStringLiteral("X2CCC(A, .F.)");
        chain.insert(QStringLiteral("T_LVL%1.CMD").arg(i), QStringLiteral("PARAMETERS A\nRETURN ") + next + QLatin1Char('\n'));
    }
    auto nested = [](int depth) {
        ZuvValue v = arr({n("1")});
        for (int i = 1; i < depth; ++i)
            v = arr({v});
        return v;
    };
    // Both sides of the limit: 2 + 4 + 10 = 16 levels are allowed, while 11 arrays would need a
    // 17th.
    for (int depth : {10, 11}) {
        PdvWorkflowCase c{QStringLiteral("chain"), QStringLiteral("T_LVL1.CMD"), [&] { return ZuvList{nested(depth)}; }, chain};
        const PdvWorkflowComparison r = pdvCompareWorkflow(c);
        SCOPED_TRACE(depth);
        EXPECT_EQ(r.difference.toStdString(), "");
        EXPECT_GT(r.native.compiledCalls, 0) << "X2CCC ran compiled under the interpreted chain";
        if (depth == 10)
            EXPECT_EQ(r.native.error.toStdString(), "");
        else
            EXPECT_TRUE(r.native.error.endsWith(QStringLiteral("Previše ugnježdenih CMD poziva"))) << r.native.error.toStdString();
        // Checked for the refused depth as well: an error that unwinds through interpreted and
        // compiled levels must leave neither counted.
        EXPECT_EQ(r.native.depthAfter, 0);
    }
}
