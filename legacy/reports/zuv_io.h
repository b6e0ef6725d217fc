#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <functional>

namespace zuv {

class ZuvDbf;
class ZuvRuntime;

// The IO script interpreter of a run: tagged lines ("<TAG>=value"), block structure checked before
// anything runs, loops over numbers and work-area records, calls of other programs, in-memory
// temporary tables of the run's DBF driver and the print statements that write into the run's
// graphic-print output. The temporary tables a script opens are closed when it ends, however it
// ends; their records stay with the driver under their names for later programs of the run.
class ZuvIo
{
public:
    using OnCommand = std::function<void(const QString& tag, const ZuvList& args)>;
    using RunProgram = std::function<ZuvValue(const QString& name, const ZuvList& args)>;
    using OnPrint = std::function<void(const QString& text)>;

    ZuvIo(ZuvRuntime& runtime, ZuvDbf& dbf, OnCommand onCommand, RunProgram runProgram, OnPrint onPrint);

    // True when execution passes the last statement; the RETURN value (or nil) otherwise.
    ZuvValue run(const QString& fileName, const QString& text, const ZuvList& args);

    struct Statement
    {
        QString tag;
        int line = 0;
        QString value;
    };
    // The statements of a script. Line ends may be CRLF; a line that starts like a statement but
    // is none fails instead of being passed over.
    static std::vector<Statement> read(const QString& text);

private:
    ZuvRuntime& m_runtime;
    ZuvDbf& m_dbf;
    OnCommand m_onCommand;
    RunProgram m_runProgram;
    OnPrint m_onPrint;
};

} // namespace zuv
