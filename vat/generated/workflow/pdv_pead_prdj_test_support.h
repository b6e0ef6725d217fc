#pragma once

// The recapitulation's proposal and confirmation programs (PDV_PRDE, PDV_PRDJ, PDV_PEAD, PDV_PPGD,
// PDV_PPRT, PDV_PPSG and the rest of vat/legacy/workflow) run by the workflow runtime as the firm
// receives them, beside small stand-ins for the programs they call that are not theirs. Every
// expression a test evaluates runs twice, compiled and interpreted (pdvCompareWorkflow): both
// must agree in result, arguments, the caller's variables, calls, steps and errors, and the
// compiled run must really have run compiled code.

#include "testing/zuv_test_support.h"
#include "vat/generated/workflow/pdv_workflow_test_harness.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zuv::pdv_workflow_test {

struct ProgramRun
{
    // Programs of the firm's folder beside the shipped ones (stand-ins, callers).
    QHash<QString, QString> helpers;
    // How many PDV_PULSE calls answer .T. before the user's stop (negative: never stopped), and
    // the progress texts the compiled run showed.
    int pulsesBeforeStop = -1;
    QStringList pulses;
    // At the n-th PDV_PULSE call (from 1) the user stops the run, while the call itself still
    // answers .T.; 0: never.
    int cancelAtPulse = 0;
    // Statements of the caller before the expression; the names they assign are compared too.
    QStringList caller;
    std::string variables;
    // The compiled run's error, with the place of every compiled level in front.
    std::string nativeError;

    void program(const char* name, const char* text)
    {
        helpers.insert(s(name), s(text));
    }
    // A legacy expression evaluated inside a command on both paths: the interpreter's value as
    // compact text, or "ERR:" and its message.
    std::string eval(const std::string& expression)
    {
        PdvWorkflowCase c;
        c.name = QString::fromStdString(expression);
        c.program = QStringLiteral("T_CASE.CMD");
        c.helpers = helpers;
        c.helpers.insert(QStringLiteral("T_CASE.CMD"), QStringLiteral("RETURN ") + QString::fromStdString(expression) + u'\n');
        c.caller = caller;
        c.stopAtPulse = pulsesBeforeStop >= 0 ? pulsesBeforeStop + 1 : 0;
        pulses.clear();
        c.prepare = [this](PdvWorkflowRuntime& run) {
            pulses.clear();
            run.setOnStatus([this](const QString& text) { pulses.append(text); });
            if (cancelAtPulse > 0) {
                auto count = std::make_shared<int>(0);
                run.rt().registerFunction(s("PDV_PULSE"), [&run, count, at = cancelAtPulse](ZuvRuntime&, const ZuvArgs&) {
                    if (++*count == at)
                        run.setCancelRequested(true);
                    return ZuvValue(true);
                });
            }
        };
        const PdvWorkflowComparison r = pdvCompareWorkflow(c);
        // A stop ends the interpreted statement after counting it, the compiled one before: the
        // one step is all the two paths may differ by then.
        const bool stopped = r.interpreted.error == QLatin1String("Obrada je prekinuta")
                             && r.native.error == r.interpreted.error && r.interpreted.steps == r.native.steps + 1
                             && r.difference.startsWith(QLatin1String("steps: "));
        if (!stopped)
            EXPECT_EQ(r.difference.toStdString(), "") << expression;
        EXPECT_GT(r.native.compiledCalls, 0) << expression;
        variables = r.interpreted.variables.toStdString();
        nativeError = r.native.error.toStdString();
        if (r.interpreted.error == QLatin1String("Obrada je prekinuta"))
            return "CANCELLED";
        if (!r.interpreted.error.isEmpty())
            return "ERR:" + r.interpreted.error.toStdString();
        return r.interpreted.result.toStdString();
    }
    // PDV_FASTCMD(program, arguments) as a workflow program calls it.
    std::string call(const std::string& program, const std::string& arguments = {})
    {
        return eval("PDV_FASTCMD('" + program + "'" + (arguments.empty() ? "" : ", " + arguments) + ")");
    }
    // The value itself, from one compiled run.
    ZuvValue value(const std::string& expression)
    {
        Firm firm;
        const QDir folder(test::sourceDir() + QStringLiteral("/vat/legacy/workflow"));
        for (const QString& name : folder.entryList({QStringLiteral("*.CMD")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            firm.programs->files.insert(name, QString::fromUtf8(file.readAll()));
        }
        PdvWorkflowRuntime run(firm.setup());
        run.initialize();
        return run.command(s("T_EVAL.CMD"), {ZuvValue(QString::fromStdString(expression))});
    }
};

struct ProgramCase
{
    std::string arguments;
    std::string expected;
};

} // namespace zuv::pdv_workflow_test
