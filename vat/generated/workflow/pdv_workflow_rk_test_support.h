#pragma once

// Case tables of the recapitulation's check programs on both paths: arguments written as legacy
// literals, each case run compiled and interpreted by pdvCompareWorkflow, the native answer (or
// its error) compared with the expected text.

#include "vat/generated/workflow/pdv_workflow_test_harness.h"
#include "vat/workflow/pdv_rk_checks_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zuv::pdv_workflow_test {

// The values of a legacy list written as its elements ("'EP', {1, .T.}, NIL").
inline ZuvList legacyList(const std::string& elements)
{
    ZuvRuntime rt;
    return rt.expression(QString::fromStdString("{" + elements + "}")).array()->items;
}

struct RkCase
{
    std::string name;
    std::string arguments;
    // The answer, or the error text it starts with.
    std::string expected;
};

inline PdvWorkflowCase workflowCase(const char* key, const RkCase& c, const QHash<QString, QString>& helpers = {})
{
    const std::string arguments = c.arguments;
    return {QString::fromStdString(c.name), QString::fromLatin1(key), [arguments] { return legacyList(arguments); }, helpers};
}

// Every case alike on both paths, the compiled routine really run, and the expected answer.
inline void expectBothPaths(const char* key, const std::vector<RkCase>& cases, const QHash<QString, QString>& helpers = {})
{
    for (const RkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PdvWorkflowComparison r = pdvCompareWorkflow(workflowCase(key, c, helpers));
        EXPECT_EQ(r.difference.toStdString(), "");
        const std::string got = (r.native.error.isEmpty() ? r.native.result : r.native.error).toStdString();
        if (r.native.error.isEmpty())
            EXPECT_EQ(got, c.expected);
        else
            EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << got;
        EXPECT_GT(r.native.compiledCalls, 0);
        EXPECT_EQ(r.native.depthAfter, 0);
    }
}

// A stop asked before the call ends both paths alike with "Obrada je prekinuta", nothing left
// counted.
inline void expectStopAlike(const char* key, const std::string& arguments, const QHash<QString, QString>& helpers = {})
{
    PdvWorkflowCase c = workflowCase(key, {"stopped", arguments, ""}, helpers);
    c.prepare = [](PdvWorkflowRuntime& run) { run.setCancelRequested(true); };
    const PdvWorkflowComparison r = pdvCompareWorkflow(c);
    EXPECT_EQ(r.difference.toStdString(), "");
    EXPECT_EQ(r.native.error.toStdString(), "Obrada je prekinuta");
    EXPECT_EQ(r.native.depthAfter, 0);
}

// A check program's calls on both paths, over the firm's programs the test gives in place of those
// it calls: every call must agree on both paths and really run compiled, and gives the compiled
// path's outcome as CheckRun does for the interpreter alone.
class BothPaths
{
public:
    explicit BothPaths(const char* key, const std::vector<std::pair<const char*, std::string>>& programs = {})
        : m_key(key)
    {
        for (const auto& [name, text] : programs)
            m_helpers.insert(QString::fromLatin1(name), QString::fromStdString(text));
    }

    // A legacy literal's value ("{'EP', 1}").
    ZuvValue value(const std::string& expression) { return m_rt.expression(QString::fromStdString(expression)); }

    PdvWorkflowComparison compare(const std::string& arguments, const QStringList& caller = {},
                                  std::function<void(PdvWorkflowRuntime&)> prepare = {})
    {
        PdvWorkflowCase c = workflowCase(m_key, {arguments, arguments, ""}, m_helpers);
        c.caller = caller;
        c.prepare = std::move(prepare);
        const PdvWorkflowComparison r = pdvCompareWorkflow(c);
        EXPECT_EQ(r.difference.toStdString(), "") << arguments;
        EXPECT_GT(r.native.compiledCalls, 0) << arguments;
        EXPECT_EQ(r.native.depthAfter, 0) << arguments;
        return r;
    }

    // The program (always the one this was made for) with the arguments of a legacy list.
    CheckOutcome call(const char* key, const std::string& arguments)
    {
        EXPECT_STREQ(key, m_key);
        return outcome(compare(arguments).native);
    }

    // The same, stopped by the user at the program's `at`-th progress pulse: that pulse answers .F.
    // and the run's stop takes effect at the next statement.
    CheckOutcome callStoppedAt(const std::string& arguments, int at)
    {
        PdvWorkflowCase c = workflowCase(m_key, {arguments, arguments, ""}, m_helpers);
        c.prepare = [at](PdvWorkflowRuntime& run) {
                           const ZuvFunction pulse = run.rt().function(QStringLiteral("PDV_PULSE"));
                           auto count = std::make_shared<int>(0);
                           run.rt().registerFunction(QStringLiteral("PDV_PULSE"),
                                                     [pulse, count, at, &run](ZuvRuntime& rt, const ZuvArgs& a) -> ZuvValue {
                                                         if (++*count < at)
                                                             return pulse(rt, a);
                                                         run.setCancelRequested(true);
                                                         return ZuvValue(false);
                                                     });
        };
        const PdvWorkflowComparison r = pdvCompareWorkflow(c);
        // All alike, the steps too: both paths stop at the same statement.
        EXPECT_EQ(r.difference.toStdString(), "");
        EXPECT_GT(r.native.compiledCalls, 0);
        EXPECT_EQ(r.native.depthAfter, 0);
        return outcome(r.native);
    }

    // The program called by a caller that holds __TCOWN and the variable `name` itself: {__TCOWN,
    // name} as the caller sees them afterwards.
    std::string callerSees(const char* key, const std::string& arguments, const char* name)
    {
        EXPECT_STREQ(key, m_key);
        const PdvWorkflowComparison r =
            compare(arguments, {QStringLiteral("__TCOWN := 'caller'"), QString::fromLatin1(name) + QStringLiteral(" := 'caller'")});
        QStringList values;
        for (const QString& variable : r.native.variables.split(QStringLiteral("; ")))
            values.append(variable.section(QStringLiteral(" = "), 1));
        return "{" + values.join(QStringLiteral(", ")).toStdString() + "}";
    }

private:
    CheckOutcome outcome(const PdvWorkflowOutcome& native)
    {
        CheckOutcome out;
        out.error = native.error.toStdString();
        if (native.error.isEmpty()) {
            out.value = m_rt.expression(native.result);
            out.result = legacyText(out.value);
        }
        out.arguments = legacyText(m_rt.expression(native.arguments));
        out.steps = native.steps;
        return out;
    }

    const char* m_key;
    QHash<QString, QString> m_helpers;
    ZuvRuntime m_rt;
};

} // namespace zuv::pdv_workflow_test
