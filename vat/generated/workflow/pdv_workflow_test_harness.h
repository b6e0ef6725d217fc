#pragma once

// The comparison of the workflow's compiled programs with their interpretation (for tests).
//
//   static const PdvWorkflowCase cases[] = {
//       {"empty items", "PDV_PRSM.CMD", [] { return ZuvList{ZuvValue(zuvNewArray()), ...}; }},
//       ...
//   };
//   for (const PdvWorkflowCase& c : cases) {
//       const PdvWorkflowComparison r = pdvCompareWorkflow(c);
//       EXPECT_EQ(r.difference, QString()) << c.name;
//       EXPECT_EQ(r.native.result, "...") << c.name;
//   }
//
// Each run is a recapitulation run of its own over a small firm (PdvWorkflowRuntime headless: the
// file space, progress, stub helpers) whose programs are every file of vat/legacy/workflow plus
// the case's helpers; once with the compiled tables, once all interpreted. A caller program sets
// the case's variables, calls the program through RUNCMD with the case's arguments and hands
// back the result and its variables.

#include "vat/workflow/pdv_workflow_runtime.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace zuv {

struct PdvWorkflowCase
{
    QString name;
    // The key as the callers write it: "PDV_PRSM.CMD", or "X2CCC" (called as the function).
    QString program;
    // The arguments, made anew for each run (arrays given are compared after the run as well).
    std::function<ZuvList()> arguments = [] { return ZuvList(); };
    // Programs the one under test calls that are no part of it ("PDV_PRDE.CMD" -> source).
    QHash<QString, QString> helpers;
    // Statements of the caller before the call, one a line ("__PAI := 5"); the names it assigns
    // are the caller's variables compared after the call.
    QStringList caller;
    // Before the call (a stop requested, a budget set), on either run.
    std::function<void(PdvWorkflowRuntime& run)> prepare;
    // The progress line's answer: PDV_PULSE, PDV_RKPUL.CMD and PDV_RKSTEP.CMD say .F. from the
    // n-th call on (0: never).
    int stopAtPulse = 0;
};

// One path's outcome, every value as compact legacy text ({a, b}, "text", 1.50, .T., NIL).
struct PdvWorkflowOutcome
{
    QString result;
    QString arguments;
    QString variables;  // the caller's variables by name
    QStringList calls;  // every RUNCMD, PDV_FASTCMD and X2CCC call: program and argument count
    std::int64_t steps = 0;
    QString error;      // empty when the call answered
    std::int64_t compiledCalls = 0;
    int depthAfter = 0; // interpreted and compiled programs still counted afterwards
};

struct PdvWorkflowComparison
{
    PdvWorkflowOutcome interpreted;
    PdvWorkflowOutcome native;
    // Empty when both agree: result, arguments, variables, calls, steps, and the errors once
    // their "KEY:line: " prefixes are set aside (the compiled form prefixes at every level, the
    // interpreter once), the interpreter's one prefix being the compiled form's innermost; a
    // function called at once (ALLTRIM, LEN ...) reports a wrong argument without the "Sintaksa:"
    // line the runtime's call adds.
    QString difference;
};

PdvWorkflowOutcome pdvRunWorkflowCase(const PdvWorkflowCase& c, bool compiled);
PdvWorkflowComparison pdvCompareWorkflow(const PdvWorkflowCase& c);

// Values for case tables: a number from its text ("10.005"), a text, an array.
inline ZuvValue pdvN(const char* text)
{
    return ZuvValue(ZuvNumber::parse(QString::fromLatin1(text)));
}
inline ZuvValue pdvT(const char* text)
{
    return ZuvValue(QString::fromUtf8(text));
}
inline ZuvValue pdvA(ZuvList items = {})
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

// A stand-in for PDV_PRDE.CMD where a case needs one: texts equal but for trailing blanks, and
// anything that is no text equal to nothing.
inline const char* kPdvPrdeStandIn = "PARAMETERS __DEA, __DEB\n"
                                     "IF VALTYPE(__DEA) <> \"C\" .OR. VALTYPE(__DEB) <> \"C\"\n"
                                     "   RETURN .F.\n"
                                     "ENDIF\n"
                                     "RETURN RTRIM(__DEA) == RTRIM(__DEB)\n";

// Compact legacy text of a value, as the outcome holds it.
QString pdvWorkflowText(const ZuvValue& value);
// A text's "KEY:line: " prefixes, outermost first, and what follows them.
std::pair<QStringList, QString> pdvWorkflowPrefixes(const QString& error);

} // namespace zuv
