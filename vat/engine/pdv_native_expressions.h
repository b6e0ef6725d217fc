#pragma once

// The compiled-expression map of the VAT programs: every expression text of the calculation
// program, its parameter reader and sub-programs, with a routine that does what the interpreter
// does for that text. The map is one immutable table for the whole process; its routines reach
// the run's PdvNativeContext through the runtime they are handed, so a run installs it with
//
//   PdvNativeContext context(runtime);
//   runtime.compiledExpressions = pdvNativeExpressions(context);
//
// The routines are written by zuv_pdv_translator at build time (vat/generated).

#include "vat/engine/pdv_native_context.h"

#include <QHash>

#include <memory>

namespace zuv {

using PdvExpressionMap = QHash<QString, ZuvCompiledHandler>;

// The map for a run over the context's runtime; the same map for every run.
std::shared_ptr<const PdvExpressionMap> pdvNativeExpressions(PdvNativeContext& context);

// The generated map, its number of keys and of distinct routines.
std::shared_ptr<const PdvExpressionMap> pdvGeneratedExpressions();
int pdvGeneratedExpressionCount();
int pdvGeneratedRoutineCount();

[[noreturn]] void pdvMissingNativeContext();

// The context of the run a routine runs in.
inline PdvNativeContext& pdvContextOf(ZuvRuntime& runtime)
{
    if (!runtime.compiledContext) [[unlikely]]
        pdvMissingNativeContext();
    return *static_cast<PdvNativeContext*>(runtime.compiledContext);
}

} // namespace zuv
