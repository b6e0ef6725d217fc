#pragma once

// The state of one PdvCalculation run, shared by the functions the run installs: its files
// (PdvCalculationFiles), its ledger (PdvCalculationLedger) and the run's own (this folder only).

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_calculation_files.h"
#include "vat/engine/pdv_calculation_ledger.h"
#include "vat/engine/pdv_io.h"
#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_selection.h"

#include <QElapsedTimer>

#include <deque>
#include <unordered_map>

namespace zuv {

class ZuvLocalEngine;

// ACLONE and ASORT as the calculation and the prints have them: a copy in which every array is
// new, and a stable insertion sort of a range ("ASort: neispravan opseg").
// Legacy names ignore case: a variable of the list by its name, and a value given to one.
const ZuvValue* pdvVariable(const std::vector<std::pair<QString, ZuvValue>>& variables, const QString& name);
void pdvSetVariable(std::vector<std::pair<QString, ZuvValue>>& variables, const QString& name, const ZuvValue& value);
// The file name of a path ("\\" read as "/"), in upper case.
QString pdvFileName(QString path);
// Letters, digits, "_" and "-", with at most one extension: a name a program may open.
bool pdvPlainFileName(const QString& name);

// A condition given as text to USE_SQL, parsed by the working copy's evaluator ("FIELD LIKE
// '%...%'" with everything between the first "'%" and the last "%'" as the text looked for).
std::unique_ptr<PdvExpr> pdvTextCondition(const QString& text);

ZuvValue pdvCloneArrays(ZuvRuntime& runtime, const ZuvArgs& arguments);
ZuvValue pdvSortRange(ZuvRuntime& runtime, const ZuvArgs& arguments);

struct PdvCalculation::Run
{
    explicit Run(PdvCalculationInput in)
        : input(std::move(in))
    {}

    PdvCalculationInput input;
    std::atomic<bool> stopRequested{false};
    std::atomic<ZuvRuntime*> runtime{nullptr};
    bool started = false;

    QStringList diagnostics;
    QHash<QString, ProgramStats> programStats;
    // Before the engine, so that they are gone after the functions that call into them.
    PdvCalculationFiles files{*this};
    PdvCalculationLedger ledger{*this};

    std::shared_ptr<PdvMemoryData> data;
    std::unique_ptr<PdvProgramSources> programSources;
    std::unique_ptr<ZuvLocalEngine> engine;
    std::unique_ptr<PdvNativeContext> native;
    std::unique_ptr<PdvIo> io;
    QHash<QString, bool> verdicts;

    ZuvFunction previousRepl, previousUseSql, previousRuncmd, previousSrchFld, previousFile;
    QElapsedTimer progressClock;
    QElapsedTimer runClock;

    ZuvRuntime& rt() { return *runtime.load(); }
    std::int64_t glkCount() const { return std::int64_t(glkRows().size()); }
    // The ledger as the input holds it (no copy of its list), empty without one.
    const std::vector<ZuvRecord>& glkRows() const
    {
        static const std::vector<ZuvRecord> none;
        const auto it = input.tables.constFind(QStringLiteral("GLK"));
        return it == input.tables.constEnd() ? none : *it;
    }

    // What RUNCMD of a program text calls: its statistics key (upper case, "/" for "\\"), its file
    // name, and once decided the native program when its source is the one translated, else none
    // (the interpreter).
    struct CommandCall
    {
        QString given;
        QString key;
        QString file;
        const PdvNativeTables::Command* native = nullptr;
        // The native program itself when it is a plain function (the generated ones are): called
        // directly, not through the table's wrapper.
        ZuvValue (*plain)(PdvNativeContext&, const ZuvList&) = nullptr;
        bool decided = false;
        // Where programStats held the key's entry, while it held statsCount entries.
        ProgramStats* stats = nullptr;
        qsizetype statsCount = 0;
    };
    std::deque<CommandCall> commandCalls;
    // The argument lists of the native calls, one for each level of RUNCMD calls open at once
    // (kept, so that a call fills a list that has its room already): a deque, as a nested call may
    // add a level while an outer one holds its own.
    std::deque<ZuvList> nativeArguments;
    size_t nativeDepth = 0;
    // The kept one, or `spare` filled in when the run keeps enough already.
    CommandCall& commandCall(const QString& given, CommandCall& spare);
    // The entry of programStats for the call's key.
    ProgramStats& statsOf(CommandCall& call);
    // Whether the call's program runs natively ("Nedostaje PDV izvor" for a missing source, which
    // leaves it undecided).
    void decideNative(CommandCall& call);
    // The call's native program on the arguments after the first (RUNCMD's program name).
    ZuvValue callNative(const CommandCall& call, const ZuvArgs& given);

    ZuvValue executeIo(const QString& path, const ZuvList& parameters);
    bool nativeSource(const QString& name, const QString& path);
    void appendClosingLines();
    ZuvValue ask(const QString& question, bool defaultYes);
    void progress(const QString& text);

    // The statement budget of one IO program call.
    std::int64_t ioStatementLimit() const
    {
        return input.ioStatementLimit > 0 ? input.ioStatementLimit : PdvIo::statementLimitFor(glkCount());
    }

    // The steps of a run, in their order.
    ZuvValue checkedInput();
    std::vector<std::pair<QString, ZuvValue>> initialVariables(const ZuvValue& periodStart) const;
    void startEngine(const std::vector<std::pair<QString, ZuvValue>>& initial);
    void replaceHandlers();
    void installRunFunctions();
    void readPopdvDefinitions();
    void installLocalFunctions();
    void installProgress();
};

} // namespace zuv
