#pragma once

// What the generated workflow routines (pdv_workflow_NN.cpp, written by zuv_pdv_translator from
// vat/legacy/workflow) are compiled against: the context, the FOR helpers and the mark.

#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_expressions.h"
#include "vat/generated/pdv_native_programs.h"

#include <vector>

// The mark of a legacy line: cancellation, one step against the budget, the line in the call
// frame; then the yield test.
#define PDV_WORKFLOW_MARK(n) \
    do { \
        c.line(n); \
        if (c.yieldNow()) \
            c.yieldFrame(); \
    } while (false)

namespace zuv {

struct PdvWorkflowRoutine
{
    QString key; // "PDV_PRSM.CMD", "X2CCC"
    ZuvValue (*routine)(PdvNativeContext& context, const ZuvList& arguments);
    QString digest; // SHA-256 of the very text translated (UTF-8, LF line ends)
};

// Every translated program, in the order of PROGRAMS.txt.
const std::vector<PdvWorkflowRoutine>& pdvWorkflowRoutines();

} // namespace zuv
