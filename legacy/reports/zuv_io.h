#pragma once

#include "legacy/interpreter/zuv_value.h"
#include "legacy/reports/zuv_io_syntax.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace zuv {

class ZuvDbf;
class ZuvRuntime;
struct ZuvDbfPairFields;

// What a caller may change of a script run; the defaults are the report engine's.
struct ZuvIoOptions
{
    // Statements one run may execute before "IO: prekoračen limit naredbi".
    std::int64_t statementLimit = 1000000;
    // When set and the runtime has compiled expressions, the script yields to the host after a
    // slice of this many milliseconds instead of after every 256 statements.
    std::optional<qint64> compiledSliceMs;
    // ADD_REC and REPL keep the table's walk order when a REPL changes nothing but RBR under the
    // key TIP+DTOS(DAT_NAL)+BRDOK (RBR is no part of it), and select again the work area selected
    // before whenever it is still open, also after a failed change. Without it the order is built
    // again after every change, and the selection comes back only after a change that succeeded.
    bool keepNumberingOrder = false;
};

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
    using Options = ZuvIoOptions;

    ZuvIo(ZuvRuntime& runtime, ZuvDbf& dbf, OnCommand onCommand, RunProgram runProgram, OnPrint onPrint,
          Options options = {});

    // True when execution passes the last statement; the RETURN value (or nil) otherwise.
    ZuvValue run(const QString& fileName, const QString& text, const ZuvList& args);

    // ADD_REC (append) or REPL of the pairs on the table, selected for the change, under the rules
    // of Options::keepNumberingOrder; the work area selected before comes back afterwards. A
    // caller that changes from one site again and again keeps `site` for it (see ZuvDbf::PairFields).
    static void changeRecords(ZuvRuntime& runtime, ZuvDbf& dbf, const QString& table, const ZuvValue& pairs, bool append,
                              bool keepNumberingOrder, ZuvDbfPairFields* site = nullptr);

    using Statement = ZuvIoStatement;
    // The statements of a script, as zuvIoStatements reads them.
    static std::vector<Statement> read(const QString& text) { return zuvIoStatements(text); }

private:
    ZuvRuntime& m_runtime;
    ZuvDbf& m_dbf;
    OnCommand m_onCommand;
    RunProgram m_runProgram;
    OnPrint m_onPrint;
    Options m_options;
};

} // namespace zuv
