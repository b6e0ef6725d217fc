#pragma once

// The recapitulation's check programs as the system ships them (vat/legacy/workflow), run headless
// on a workflow run through the interpreter: each program's text read from the tree, the legacy
// programs it calls given by the test, inputs and results written as legacy literals.

#include "testing/zuv_test_support.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zuv::pdv_workflow_test {

inline QString workflowProgram(const QString& key)
{
    QFile file(test::sourceDir() + QStringLiteral("/vat/legacy/workflow/") + key);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no program " << key.toStdString();
    return QString::fromUtf8(file.readAll());
}

// What one call gave: the result as compact text or the error's message, the arguments as they
// were afterwards, and the statements it counted.
struct CheckOutcome
{
    ZuvValue value;
    std::string result;
    std::string error;
    std::string arguments;
    std::int64_t steps = 0;
};

// A book member of record `rec` at `position` (11 elements; its book row's element 11 is the record).
inline std::string bookMember(int rec, const std::string& position, const std::string& amounts,
                              const std::string& known = "{.T., .T., .T., .T., .T.}", const std::string& note = "")
{
    return "{'UR', 'SEF-" + std::to_string(rec) + "', '" + position + "', 'F-1', '100', " + amounts + ", " + known + ", '', " +
           "{'UR', '', '', 'F-1', '100', 'N1', 1, NIL, {}, .F., " + std::to_string(rec) + "}, .F., '" + note + "'}";
}

// A group check record of 15 elements with its members and column mask.
inline std::string groupRecord(const std::string& kind, const std::string& field, const std::string& category,
                               const std::string& members, const std::string& mask = "{.T., .T., .T., .T.}",
                               const std::string& status = "ZBIRNO POTVRDJENO")
{
    return "{'" + kind + "', '" + field + "', '" + category + "', {}, {0, 0, 0, 0}, " + members +
           ", {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}, '" + status + "', 'Poruka grupe', 'EP-1', .T., {.T., .T., {0, 0, 0, 0}}, " +
           mask + "}";
}

// Of each row of a result, its elements `picked` (1-based), as one list a row.
inline std::string pickElements(const ZuvValue& rows, const std::vector<int>& picked)
{
    if (!rows.isArray())
        return legacyText(rows);
    ZuvList out;
    for (const ZuvValue& r : rows.array()->items) {
        ZuvList one;
        for (int i : picked)
            one.push_back(r.array()->items[size_t(i - 1)]);
        out.push_back(ZuvValue(zuvNewArray(one)));
    }
    return legacyText(ZuvValue(zuvNewArray(out)));
}

class CheckRun
{
public:
    // The shipped programs by key; `programs` adds (or replaces) the firm's other programs.
    // `compiled` false: every program interpreted, whatever routine the run carries.
    explicit CheckRun(const std::vector<const char*>& shipped,
                      const std::vector<std::pair<const char*, std::string>>& programs = {}, bool compiled = true)
    {
        for (const char* key : shipped)
            firm.programs->files.insert(s(key), workflowProgram(s(key)));
        for (const auto& [key, text] : programs)
            firm.programs->files.insert(s(key), QString::fromStdString(text));
        PdvWorkflowSetup setup = firm.setup();
        setup.compiledWorkflow = compiled;
        // PDV_PULSE answers false once `stop` says so (it sees the progress lines so far).
        setup.isCancelled = [this] { return stop && stop(firm.statuses); };
        run = std::make_unique<PdvWorkflowRuntime>(std::move(setup));
        run->initialize();
    }

    ZuvValue value(const std::string& expression)
    {
        return run->command(s("T_EVAL.CMD"), {ZuvValue(QString::fromStdString(expression))});
    }

    // The program with the arguments of a legacy list ("'EP', '1.1.1', 'O20'").
    CheckOutcome call(const char* key, const std::string& arguments)
    {
        CheckOutcome out;
        const ZuvValue list = value("{" + arguments + "}");
        const ZuvList args = list.array()->items;
        const std::int64_t before = run->rt().stepCount;
        try {
            out.value = run->command(s(key), args);
            out.result = legacyText(out.value);
        } catch (const ZuvError& e) {
            out.error = e.message().toStdString();
        }
        out.steps = run->rt().stepCount - before;
        out.arguments = legacyText(list);
        return out;
    }

    // The program called by a caller that holds __TCOWN and the variable `name` itself: {result,
    // __TCOWN, name} as the caller sees them afterwards.
    std::string fromCaller(const char* key, const std::string& arguments, const char* name)
    {
        const QString caller = s("T_CALLER_") + s(name) + s(".CMD");
        firm.programs->files.insert(caller, s("PARAM cKey, a\n"
                                              "PRIVATE __TCOWN := 'caller', ") + s(name) + s(" := 'caller'\n"
                                              "x := RUNCMD(cKey, a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], "
                                              "a[9], a[10], a[11], a[12], a[13])\n"
                                              "RETURN {x, __TCOWN, ") + s(name) + s("}\n"));
        ZuvList args = value("{" + arguments + "}").array()->items;
        args.resize(13);
        return legacyText(run->command(caller, {ZuvValue(s(key)), ZuvValue(zuvNewArray(args))}));
    }

    // Of the same, only {__TCOWN, name} as the caller sees them afterwards.
    std::string callerSees(const char* key, const std::string& arguments, const char* name)
    {
        const std::string all = fromCaller(key, arguments, name);
        const ZuvValue seen = value(all);
        return legacyText(ZuvValue(zuvNewArray({seen.array()->items[1], seen.array()->items[2]})));
    }

    // The program's cases: each call's result or error text, and its arguments left as they were.
    void expectCases(const char* key, const std::vector<std::pair<std::string, std::string>>& cases)
    {
        for (const auto& [arguments, expected] : cases) {
            SCOPED_TRACE(arguments);
            const CheckOutcome out = call(key, arguments);
            EXPECT_EQ(out.error.empty() ? out.result : out.error, expected);
            EXPECT_EQ(out.arguments, legacyText(value("{" + arguments + "}")));
        }
    }

    Firm firm;
    std::function<bool(const QStringList& statuses)> stop;
    std::unique_ptr<PdvWorkflowRuntime> run;
};

} // namespace zuv::pdv_workflow_test
