#pragma once

// PdvIo: the IO interpreter of one local VAT calculation. The report engine's ZuvIo, run with the
// calculation's own choices: a statement budget that grows with the ledger, yields every 11 ms
// while compiled expressions are installed (a statement then costs far less than the 256th-count
// assumes), CALL_IZV through the caller, and REPL of RBR keeping the table's walk order, with the
// selection put back after every ADD_REC and REPL.
//
//   PdvIo io(runtime, dbf, hostCommand, callIzv, printLine, PdvIo::statementLimitFor(glkRows));
//   ZuvValue result = io.run(u"PDV_OBR.IO"_s, text, {});   // parse errors unprefixed, others "NAME:LINE: ..."
//
// One PdvIo per run, reused for every IO program the run interprets (nested FN_IO programs too);
// each call of run has its own statement count.

#include "legacy/reports/zuv_io.h"

namespace zuv {

class PdvIo
{
public:
    // MONITOR, IZV_START, IZV_END and PRINT_YX with their one evaluated value (or none).
    using HostCommand = ZuvIo::OnCommand;
    using CallIzv = ZuvIo::RunProgram;
    // PRINT's text, EJECT's form feed.
    using PrintLine = ZuvIo::OnPrint;

    static constexpr qint64 kSliceMs = 11;

    PdvIo(ZuvRuntime& runtime, ZuvDbf& dbf, HostCommand hostCommand, CallIzv callIzv, PrintLine printLine,
          std::int64_t statementLimit);

    // 2,000 statements per ledger item over 2,000,000, for each program run.
    static std::int64_t statementLimitFor(std::int64_t glkRows) { return 2000 * glkRows + 2000000; }
    static ZuvIo::Options options(std::int64_t statementLimit);

    // True at the end of the program, RETURN's value (nil without an expression) otherwise;
    // IZV_PARAM is the parameters.
    ZuvValue run(const QString& name, const QString& text, const ZuvList& parameters);

private:
    ZuvIo m_io;
};

} // namespace zuv
