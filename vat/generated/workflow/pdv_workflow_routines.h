#pragma once

// What the generated workflow routines (pdv_workflow_NN.cpp, written by zuv_pdv_translator from
// vat/legacy/workflow) are compiled against: the context, the FOR helpers and the mark.

#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_expressions.h"
#include "vat/generated/pdv_native_programs.h"

#include <initializer_list>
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

// PdvNativeContext::fast through a call site of the routine's own (one a thread: the site is
// written when it is found). A plain built-in is called where the runtime holds it, with fast's
// texts for a wrong argument; any other handler, or none, goes through fast itself.
[[gnu::always_inline]] inline ZuvValue pdvFast(PdvNativeContext& c, ZuvCallSite& call, const PdvSite& site, const ZuvArgs& arguments)
{
    const ZuvPlainFunction plain = c.runtime.plainFunction(call);
    if (!plain) [[unlikely]]
        return c.fast(site, arguments);
    try {
        return plain(c.runtime, arguments);
    } catch (const ZuvTypeFailure&) {
        throw ZuvError(site.name + QStringLiteral(": neispravan tip parametra"));
    } catch (const ZuvRangeFailure&) {
        throw ZuvError::argument(site.name + QStringLiteral(": nedostaje parametar ili je indeks van opsega"));
    }
}

[[gnu::always_inline]] inline ZuvValue pdvFast(PdvNativeContext& c, ZuvCallSite& call, const PdvSite& site, std::initializer_list<ZuvValue> arguments)
{
    return pdvFast(c, call, site, ZuvArgs(arguments.begin(), arguments.size()));
}

// pdvForNext of a loop without STEP: the counter advanced by one and tested against the end
// as pdvForNext does for a positive step.
inline bool pdvForNextByOne(PdvForCounter& counter, const ZuvNumber& to, const ZuvNumber& one)
{
    ZuvValue& slot = counter.slot();
    if (!slot.isNumber())
        pdvForNumber(slot);
    ZuvNumber& value = slot.mutableNumber();
    value = value + one;
    return value.compareTo(to) <= 0;
}

struct PdvWorkflowRoutine
{
    QString key; // "PDV_PRSM.CMD", "X2CCC"
    ZuvValue (*routine)(PdvNativeContext& context, const ZuvList& arguments);
    QString digest; // SHA-256 of the very text translated (UTF-8, LF line ends)
};

// Every translated program, in the order of PROGRAMS.txt.
const std::vector<PdvWorkflowRoutine>& pdvWorkflowRoutines();

} // namespace zuv
