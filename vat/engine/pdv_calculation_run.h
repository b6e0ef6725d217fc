#pragma once

// The state of one PdvCalculation run, shared by the functions the run installs (this folder
// only).

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation.h"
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
    QMap<QString, QString> companions;
    QHash<QString, ProgramStats> programStats;
    struct OpenFile
    {
        qsizetype at = 0;
        QStringList lines;
        QString path;
    };
    QHash<std::int64_t, OpenFile> openFiles;
    std::int64_t lastHandle = 0;

    std::shared_ptr<PdvMemoryData> data;
    std::unique_ptr<PdvProgramSources> programSources;
    std::unique_ptr<ZuvLocalEngine> engine;
    std::unique_ptr<PdvNativeContext> native;
    std::unique_ptr<PdvIo> io;
    QHash<QString, bool> verdicts;

    // The ledger rows of the working copy by VNAL, NALOG and RBR as they stood when the run began.
    // The keys are taken then (takeGlkKeys); the map is made of them only when a selected row is
    // first matched to its own, which most runs never need (their selections hand over the rows).
    struct ItemKey
    {
        ZuvValue vnal, nalog, rbr;
        bool operator==(const ItemKey&) const = default;
    };
    struct ItemKeyHash
    {
        size_t operator()(const ItemKey& k) const { return qHash(k.vnal, qHash(k.nalog, qHash(k.rbr))); }
    };
    std::vector<std::pair<ItemKey, ZuvRecord>> glkKeys;
    std::unordered_map<ItemKey, ZuvRecord, ItemKeyHash> glkIndex;
    void takeGlkKeys(const std::vector<ZuvRecord>& rows);

    ZuvFunction previousRepl, previousUseSql, previousRuncmd, previousSrchFld, previousFile;
    // FILE() of the path last asked, outside "/SYS/": what its name alone decides (a sub-program
    // asks for its firm's hook on every ledger row). Whether such a file exists is asked anew.
    enum class FileVerdict { No, Yes, Ask };
    struct FileSeen
    {
        QString path;
        FileVerdict verdict = FileVerdict::Ask;
    };
    std::optional<FileSeen> fileSeen;
    FileVerdict fileVerdict(const QString& path) const;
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
    // The text of a "/SYS/NAME" path, none for another path: "Neispravna SYS putanja",
    // "Nedostaje SYS/NAME za PDV obračun".
    std::optional<QString> sysText(const QString& path) const;
    void appendClosingLines();
    ZuvValue ask(const QString& question, bool defaultYes);
    void progress(const QString& text);

    // A row map with VNAL, NALOG, RBR and DUG. Rows of a shape are that by their shape's names:
    // the last shape found to be one and the last found not to be are kept with the answer.
    bool isGlkRow(const ZuvRecord& row);
    static bool hasGlkFields(const ZuvRecordData& row);
    std::shared_ptr<const ZuvRecordShape> glkShape, otherShape;
    ZuvRecord workingRow(const ZuvRecord& row);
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
    void installLedgerFunctions();
    void installLocalFunctions();
    void installProgress();
};

} // namespace zuv
