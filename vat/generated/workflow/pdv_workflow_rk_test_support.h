#pragma once

// Case tables of the recapitulation's check programs on both paths: arguments written as legacy
// literals, each case run compiled and interpreted by pdvCompareWorkflow, the native answer (or
// its error) compared with the expected text.

#include "vat/generated/workflow/pdv_workflow_test_harness.h"
#include "vat/workflow/pdv_rk_checks_test_support.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace zuv::pdv_workflow_test
