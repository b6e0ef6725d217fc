#pragma once

// The recapitulation's proposal and confirmation programs (PDV_PRDE, PDV_PRDJ, PDV_PEAD, PDV_PPGD,
// PDV_PPRT, PDV_PPSG and the rest of vat/legacy/workflow) run by the workflow runtime as the firm
// receives them, beside small stand-ins for the programs they call that are not theirs.

#include "testing/zuv_test_support.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace zuv::pdv_workflow_test {

inline QString workflowProgram(const QString& name)
{
    QFile file(test::sourceDir() + QStringLiteral("/vat/legacy/workflow/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

struct ProgramRun
{
    Firm firm;
    std::unique_ptr<PdvWorkflowRuntime> run;
    // How many PDV_PULSE calls answer .T. before the user's stop (negative: never stopped), and
    // the texts they showed.
    int pulsesBeforeStop = -1;
    QStringList pulses;

    ProgramRun()
    {
        const QDir folder(test::sourceDir() + QStringLiteral("/vat/legacy/workflow"));
        for (const QString& name : folder.entryList({QStringLiteral("*.CMD")}, QDir::Files))
            firm.programs->files.insert(name, workflowProgram(name));
    }
    // A program of the firm's folder beside the shipped ones (a stand-in or a caller).
    void program(const char* name, const char* text)
    {
        firm.programs->files.insert(s(name), s(text));
        run.reset();
    }
    PdvWorkflowRuntime& start()
    {
        if (!run) {
            run = std::make_unique<PdvWorkflowRuntime>(firm.setup());
            run->initialize();
            run->rt().registerFunction(s("PDV_PULSE"), [this](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
                pulses.append(a.arg(0).isText() ? a.arg(0).text() : QString());
                if (pulsesBeforeStop == 0)
                    return ZuvValue(false);
                if (pulsesBeforeStop > 0)
                    --pulsesBeforeStop;
                return ZuvValue(true);
            });
        }
        return *run;
    }
    // A legacy expression evaluated inside a command: its value as compact text, or "ERR:" and the
    // message.
    std::string eval(const std::string& expression)
    {
        try {
            return legacyText(start().command(s("T_EVAL.CMD"), {ZuvValue(QString::fromStdString(expression))}));
        } catch (const ZuvCancelled&) {
            return "CANCELLED";
        } catch (const ZuvError& e) {
            return "ERR:" + e.message().toStdString();
        }
    }
    // PDV_FASTCMD(program, arguments) as a workflow program calls it.
    std::string call(const std::string& program, const std::string& arguments = {})
    {
        return eval("PDV_FASTCMD('" + program + "'" + (arguments.empty() ? "" : ", " + arguments) + ")");
    }
    ZuvValue value(const std::string& expression)
    {
        return start().command(s("T_EVAL.CMD"), {ZuvValue(QString::fromStdString(expression))});
    }
};

struct ProgramCase
{
    std::string arguments;
    std::string expected;
};

} // namespace zuv::pdv_workflow_test
