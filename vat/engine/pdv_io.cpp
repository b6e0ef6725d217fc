/*
 * Passes a program's text, its parameters and the caller's callbacks straight to the one ZuvIo it
 * holds, so what a VAT run adds is confined to the options built here.
 */
#include "vat/engine/pdv_io.h"

namespace zuv {

ZuvIo::Options PdvIo::options(std::int64_t statementLimit)
{
    return {.statementLimit = statementLimit, .compiledSliceMs = kSliceMs, .keepNumberingOrder = true};
}

PdvIo::PdvIo(ZuvRuntime& runtime, ZuvDbf& dbf, HostCommand hostCommand, CallIzv callIzv, PrintLine printLine,
             std::int64_t statementLimit)
    : m_io(runtime, dbf, std::move(hostCommand), std::move(callIzv), std::move(printLine), options(statementLimit))
{}

ZuvValue PdvIo::run(const QString& name, const QString& text, const ZuvList& parameters)
{
    return m_io.run(name, text, parameters);
}

} // namespace zuv
