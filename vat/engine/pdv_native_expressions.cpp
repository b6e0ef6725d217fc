#include "vat/engine/pdv_native_expressions.h"

#include "legacy/interpreter/zuv_error.h"

namespace zuv {

std::shared_ptr<const PdvExpressionMap> pdvNativeExpressions(PdvNativeContext& context)
{
    // The routines find the context through the runtime; a context made over another runtime
    // would never be reached.
    context.runtime.compiledContext = &context;
    return pdvGeneratedExpressions();
}

void pdvMissingNativeContext()
{
    throw ZuvError(QStringLiteral("PDV: izrazi bez PDV konteksta"));
}

} // namespace zuv
