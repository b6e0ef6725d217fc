#pragma once

// ZuvRuntime: one instance of the legacy-language interpreter, built for one piece of work and
// dropped afterwards. It runs on the worker thread of its run and takes no locks; only
// `cancelled`, an attached ZuvExecutionControl and the ZuvHost are touched from other threads.
//
// How other subsystems use it:
//
//   zuv::ZuvRuntime rt([&](const QString& name) { return sources.read(name); },   // program reader
//                      {{QStringLiteral("POS_GOD"), 2025}});                      // public variables
//   zuv::ZuvValueHelpers helpers(rt);          // the standard libraries (ZuvHelpers alone: ZuvHelpers(rt).registerAll())
//   rt.registerFunction(QStringLiteral("MYFN"), [](zuv::ZuvRuntime& rt, const zuv::ZuvArgs& a) {
//       return zuv::ZuvValue(a.text(0).toUpper());                      // a later registration replaces
//   });                                                                 // an earlier one of that name
//   zuv::ZuvFunction old = rt.function(QStringLiteral("DBSKIP"));      // wrap: keep and call the old one
//   rt.dataSource = mySource;                  // rows for SQL work areas and lookups (ZuvDataSource)
//   rt.host = &myHost;                         // yields and questions to the UI thread (ZuvHost)
//   rt.openArea(QStringLiteral("ART"), rows);  // or deferArea(alias, loader) for rows read on first use
//   zuv::ZuvValue result = rt.run(QStringLiteral("APL/R_BRDOK.CMD"), {arg1});   // a program
//   zuv::ZuvValue v = rt.expression(QStringLiteral("PADR(NAZIV, 20)"));        // an expression
//   zuv::ZuvValue w = rt.call(QStringLiteral("STR"), {v, 10});                 // a function by name
//   bool ok = zuv::ZuvRuntime::truth(v);
//
// More pieces a host may add: registerZuvXbaseBinary(rt) (VAR2BIN, BIN2VAR), ZuvDocumentVarState
// (VARIABLE statements and ERAC_VAR over the run's "document-vars" route), ZuvUiHost (questions to
// the UI thread from a worker run), rt.registerCompiledExpression(text, handler) (generated code
// that replaces the parse of an expression text), rt.executionControl (pause / resume / stop; lifts
// both budgets), rt.timeZone (local time of the date functions; Europe/Belgrade by default).
//
// Every failure is a ZuvError with a Serbian message ("program:line: " in front when it happened in
// a statement); a stop is ZuvCancelled ("Obrada je prekinuta"), never wrapped. Set `cancelled` from
// any thread to stop at the next check point. Budgets: stepLimit and expressionLimit (1,000,000 each,
// counted over the runtime's life) apply while no executionControl is attached.

#include "legacy/interpreter/zuv_area.h"
#include "legacy/interpreter/zuv_args.h"
#include "legacy/interpreter/zuv_block.h"
#include "legacy/interpreter/zuv_compiled_index.h"
#include "legacy/interpreter/zuv_context.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_execution_control.h"
#include "legacy/interpreter/zuv_lazy_time_zone.h"
#include "legacy/interpreter/zuv_stop_flag.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/interpreter/zuv_ticks.h"
#include "legacy/interpreter/zuv_value.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace zuv {

class ZuvDataSource;
QTimeZone zuvFirmTimeZone();
struct ZuvProgram;
struct ZuvStatement;

// A built-in's call of another function by name (STRZERO calls STR): whatever is registered under
// the name when the call runs (a library may have wrapped it), looked up again only after the
// runtime's functions changed. Each copy of a handler keeps its own.
class ZuvCallSite
{
public:
    explicit ZuvCallSite(const QString& name)
        : m_name(name.toUpper())
    {}

private:
    friend class ZuvRuntime;
    QString m_name;
    const ZuvRuntime* m_runtime = nullptr;
    std::uint64_t m_version = 0;
    const std::shared_ptr<ZuvFunction>* m_slot = nullptr;
    ZuvValue (*m_plain)(ZuvRuntime&, const ZuvArgs&) = nullptr; // the handler, when it is a plain function
};

struct ZuvCallFrame
{
    QString file; // program name up to the first "::"
    QString name;
    int line = 0;
};

// What a run needs of the thread that owns the screens.
class ZuvHost
{
public:
    virtual ~ZuvHost();
    // Called at every yield point on the run's thread (progress, letting the owner breathe).
    virtual void yieldPoint(ZuvRuntime& runtime);
    // Runs the request on the UI thread and waits for its answer (a question, a dialog).
    virtual ZuvValue askUi(ZuvRuntime& runtime, const std::function<ZuvValue()>& request) = 0;
};

class ZuvRuntime
{
public:
    using ProgramReader = std::function<QString(const QString& name)>;

    explicit ZuvRuntime(ProgramReader programReader = {},
                        const std::vector<std::pair<QString, ZuvValue>>& variables = {});
    ZuvRuntime(ProgramReader programReader, const QVariantMap& variables);
    ~ZuvRuntime();
    ZuvRuntime(const ZuvRuntime&) = delete;
    ZuvRuntime& operator=(const ZuvRuntime&) = delete;

    // ---- value operations
    static bool truth(const ZuvValue& v) { return zuvTruth(v); }
    static bool empty(const ZuvValue& v) { return zuvEmpty(v); }
    static QString type(const ZuvValue& v) { return zuvType(v); }
    static ZuvNumber number(const ZuvValue& v) { return zuvNumber(v); }
    static std::int64_t integer(const ZuvValue& v) { return zuvInteger(v); }
    static ZuvValue normalize(const ZuvValue& v) { return zuvNormalize(v); }

    // ---- expressions
    ZuvValue expression(const QString& text);
    // An expression text written as a list of {name, value} pairs with literal names
    // ({{'A', x}, {'B', y}}): its tree, with the values evaluated in order into `values`, counted
    // as the whole expression is, but without building the arrays (the names are the literals
    // node->children[k]->children[0]->literal). Null, with nothing evaluated, for any other form.
    ZuvNodePtr literalPairs(const QString& text, std::vector<ZuvValue>& values);
    ZuvValue evaluate(const ZuvNode& node);
    ZuvValue evaluate(const ZuvNodePtr& node) { return evaluate(*node); }
    static ZuvValue binary(ZuvOp op, const ZuvValue& left, const ZuvValue& right);
    static ZuvValue binary(const QString& op, const ZuvValue& left, const ZuvValue& right);
    ZuvValue evalBlock(const ZuvValue& block, const ZuvList& args = {}, bool keepVariables = false);
    // The same without building a list: the arguments are read before the body runs.
    ZuvValue evalBlockWith(const ZuvValue& block, const ZuvArgs& args, bool keepVariables = false);
    // Calls one block again and again (ASCAN, AEVAL): `next(i, args)` gives the arguments of call i
    // (false: no more calls), `take(result)` sees each result (false: stop). The same as
    // evalBlockWith call by call, but the block's frames stay in place from one call to the next
    // while no call keeps its parameter frame or adds a variable to it. A search block of one column
    // ({|r| r[1] == cKey}) compares that column itself after the first call, counting as its body.
    void evalBlockEach(const ZuvValue& block, const std::function<bool(size_t, ZuvArgs&)>& next,
                       const std::function<bool(const ZuvValue&)>& take);
    // ASCAN's search with a block: the place (from 1) of the first element of the array the block
    // gives true for, 0 when none; evalBlockEach over the elements, each the one argument of its
    // call and the array's size read again before it, with the same calls, counts and results.
    std::int64_t scanBlock(const ZuvValue& block, const ZuvArray& array);
    void trackAssignmentType(const QString& name, const ZuvValue& value);
    bool isDateVariable(const QString& name) const { return dateVariables.contains(name.toUpper()); }
    // Precompiled expression handlers, run instead of parsing the (trimmed) text; with any installed,
    // yields go by time instead of by count.
    void registerCompiledExpression(const QString& text, ZuvCompiledHandler handler);
    ZuvValue runCompiledExpression(const ZuvCompiledHandler& handler);
    // Inline: the generated programs run one at nearly every statement, where a call of its own
    // costs as much as its checks.
    [[gnu::always_inline]] ZuvValue runCompiledExpression(ZuvCompiledRoutine routine) { return compiledHit(routine); }
    // The routine expression(text) runs for the text under the map now installed (null: it parses
    // the text). An installed map is never changed in place, so a caller may keep the routine with
    // its text for as long as compiledExpressions holds that same map, and give it to
    // expressionWith(text, routine), which is then expression(text) without the look-up.
    const ZuvCompiledHandler* compiledRoutine(const QString& text)
    {
        return compiledExpressions ? m_compiledIndex.find(compiledExpressions, text) : nullptr;
    }
    // Inline: the entry of nearly every compiled expression, where a call of its own and the
    // scope's two cost as much as the checks.
    [[gnu::always_inline]] ZuvValue expressionWith(const QString& text, const ZuvCompiledHandler* routine)
    {
        const ZuvArenaScope arena(&m_arena);
        recheckBudgets();
        if (!routine) [[unlikely]]
            return parsedExpressionValue(text);
        return compiledHit(*routine);
    }
    // expressionWith for a caller that keeps the text's parsed tree beside it (`tree`, null until
    // the text is first parsed): a text with no routine is evaluated from that tree, with no look-up
    // of the text in the parse cache at every run of it.
    [[gnu::always_inline]] ZuvValue expressionWith(const QString& text, const ZuvCompiledHandler* routine, ZuvNodePtr& tree)
    {
        const ZuvArenaScope arena(&m_arena);
        recheckBudgets();
        if (!routine) [[unlikely]] {
            if (!tree) [[unlikely]]
                tree = parsedExpression(text);
            return eval(*tree);
        }
        return compiledHit(*routine);
    }

    // ---- variables and work areas
    ZuvContext& context() { return m_context; }
    const ZuvContext& context() const { return m_context; }
    ZuvValue variable(const QString& upperName);
    void openArea(const QString& alias, const std::vector<ZuvRecord>& rows, ZuvRecord defaults = {});
    void deferArea(const ZuvValue& alias, ZuvAreaLoader loader);
    void ensureArea(const ZuvValue& alias = {});
    ZuvArea& area(const ZuvValue& alias = {});
    QString areaName(const ZuvValue& alias = {}) const;
    // Asked at every compiled statement: without loaders (nearly always) it is one test in place.
    bool selectedNeedsLoading() const { return !m_areaLoaders.empty() && selectedHasLoader(); }
    bool hasArea(const QString& alias) const;
    QStringList aliases() const;
    const std::optional<QString>& selectedAlias() const { return m_selectedAlias; }
    void setCurrentRow(ZuvRecord row)
    {
        m_currentRow = std::move(row);
        notePlainVariables();
    }
    const ZuvRecord& currentRow() const { return m_currentRow; }
    bool select(const ZuvValue& alias);
    // select and close of an alias by name when it is open, with no error when it is not: whether
    // it was open.
    bool selectIfOpen(const QString& alias);
    bool closeIfOpen(const QString& alias);
    bool selectAsync(const ZuvValue& alias);
    void close(const ZuvValue& alias = {});
    void skip(std::int64_t n = 1);
    void go(std::int64_t n);

    // ---- functions
    void registerFunction(const QString& name, ZuvFunction handler);
    // A lambda that captures nothing is kept as a plain function.
    template<typename F>
        requires std::is_convertible_v<F, ZuvPlainFunction>
    void registerFunction(const QString& name, F handler)
    {
        registerFunction(name, ZuvFunction(static_cast<ZuvPlainFunction>(handler)));
    }
    void unregisterFunction(const QString& name);
    // The handler now registered under the name (empty when none): libraries wrap it.
    ZuvFunction function(const QString& name) const;
    bool hasFunction(const QString& name) const;
    // Marks the plain handlers now registered under these names as constant: their value depends
    // on their arguments alone, and they change nothing, so a call of one on literals (or on such
    // calls) is made once and its value kept while the function table stays as it is.
    void markConstantFunctions(std::initializer_list<const char*> names);
    // Marks the plain handlers now registered as LEFT and RIGHT as the library's (constant functions
    // that give a text's first or last units): a statement that cuts a variable's own text
    // (c := LEFT(c, n)) then cuts it where it lies, and a chain of additions reads their units
    // where the variable holds them ('.' + RIGHT(c, 3) + r).
    void markTextPartFunctions();
    // The names now registered (upper case), in no particular order: a sandbox keeps only some.
    QStringList functionNames() const;
    ZuvValue call(const QString& name, const ZuvArgs& args);
    ZuvValue call(const QString& name, std::initializer_list<ZuvValue> args);
    ZuvValue call(ZuvCallSite& site, const ZuvArgs& args);
    // call(name, args) with the handler found through the site, again only after the functions
    // changed; the texts name the function as `name` writes it.
    ZuvValue call(ZuvCallSite& site, const QString& name, const ZuvArgs& args);
    // The handler registered under the site's name (null: none), found as call(site, ...) finds it.
    const ZuvFunction* function(ZuvCallSite& site);
    // The same handler when it is a plain function (null: a handler of another kind, or none):
    // a site found at the runtime's present functions is answered without a call.
    ZuvPlainFunction plainFunction(ZuvCallSite& site)
    {
        if (site.m_runtime == this && site.m_version == m_functionsVersion && site.m_slot) [[likely]]
            return site.m_plain;
        return resolve(site) ? site.m_plain : nullptr;
    }
    // plainFunction's answer where the site needs no look-up, else null: for a caller that takes
    // any other case its own, slower way (and so keeps nothing across a look-up).
    ZuvPlainFunction knownPlainFunction(const ZuvCallSite& site) const
    {
        return site.m_runtime == this && site.m_version == m_functionsVersion && site.m_slot ? site.m_plain : nullptr;
    }
    // The plain function a handler's call of the site runs at once (callInline), found as
    // call(site, ...) finds it; null when the call goes call's long way: a handler of another kind,
    // none at all, or a table waiting for its rows.
    ZuvPlainFunction inlineFunction(ZuvCallSite& site)
    {
        const ZuvPlainFunction fn = plainFunction(site);
        return m_areaLoaders.empty() ? fn : nullptr;
    }
    // call(site, args) of the site's inline function, or of one made to give what it gives and
    // more (STRZERO's STR with zeros): with call's level and failure texts, the runtime's arena
    // already current in any handler.
    [[gnu::always_inline]] ZuvValue callInline(ZuvCallSite& site, ZuvPlainFunction fn, const ZuvArgs& args)
    {
        const CallLevel level(*this);
        try {
            return fn(*this, args);
        } catch (...) {
            rethrowCallFailure(site.m_name);
        }
    }
    // The field of that name of the current row, else of the selected area's current record, as
    // variable() reads them before the variables (null: no such field).
    const ZuvValue* fieldValue(const QString& upperName);
    // The selected area's current record as fieldValue reads it, nothing loaded (null: no area or
    // no record). Inline: generated code asks for it at every read of a name.
    ZuvRecordData* selectedRecord() const { return m_selected ? m_selected->currentRecord().get() : nullptr; }

    // ---- programs
    ZuvValue run(const QString& name, const ZuvList& args = {}, const std::optional<QString>& text = {},
                 const std::optional<QList<ZuvLine>>& lines = {});

    // ---- budgets, yielding and cancellation
    void yieldToHost();
    void configureExecutionLimits(std::int64_t steps, std::int64_t expressions);
    // A compiled statement's mark: cancellation, one step against the budget, the line in the
    // call frame. Inline: it is the call generated code makes most.
    [[gnu::always_inline]] void recordCompiledCommand(int line)
    {
        // The stop thrown out of line: the mark itself then saves no registers.
        if (cancelled.load(std::memory_order_relaxed)) [[unlikely]]
            throwCancelled();
        if (++stepCount > stepLimit && !executionControl) [[unlikely]]
            commandLimit(line, true);
        if (!callStack.empty()) [[likely]]
            callStack.back().line = line;
    }
    // A host request answered on the UI thread (directly when no host is attached).
    ZuvValue askUi(const std::function<ZuvValue()>& request);
    void throwIfCancelled() const
    {
        if (cancelled.load(std::memory_order_relaxed))
            throw ZuvCancelled();
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void throwCancelled();

    // ---- members other subsystems set directly. Settings a host gives before a run: the
    // compiled expressions, executionControl, applicationRights, programReader, the hooks,
    // cancelled, lenientEndif, the two limits, host, dataSource and timeZone. The run's own state,
    // which hosts read and the native programs keep in step as the interpreter does: the counts,
    // compiledDepth, runDepth, callStack, lastFrames, dateVariables, phase and limitDiagnostic.
    std::shared_ptr<const QHash<QString, ZuvCompiledHandler>> compiledExpressions;
    // The yield slice begun again now (the coarse reading the exact clock is first asked at worked
    // out anew), and how long the current one has lasted.
    void startSlice();
    qint64 sliceElapsedMs() const { return (exactNanoseconds() - m_sliceStartNs) / 1000000; }
    // More than 11 ms since the last yield. Until the processor's counter reaches a
    // count the slice certainly lasts to, one reading of the counter answers; after it the exact
    // clock is read only once a coarse one, far cheaper to read, allows that the slice may be over,
    // and in the slice's last milliseconds only once the counter allows it too, so a compiled hit
    // does not pay a clock reading each.
    bool sliceOver() const
    {
        if (ZuvTicks::now() < m_tickDeadline) [[likely]]
            return false;
        return sliceOverSlowly();
    }
    // The coarse clock in nanoseconds (0 where there is none, and the exact clock decides): far
    // cheaper to read than the exact one, and behind it (on some machines by more than its
    // resolution).
    static std::int64_t coarseNanoseconds()
    {
#ifdef CLOCK_MONOTONIC_COARSE
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
#else
        return 0;
#endif
    }
    // The exact monotonic clock, the one the coarse clock follows, in nanoseconds.
    static std::int64_t exactNanoseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    std::int64_t compiledExpressionCount = 0;
    int compiledDepth = 0;
    std::shared_ptr<ZuvExecutionControl> executionControl;
    std::function<ZuvValue()> applicationRights; // a record with apl, readonly, current; or nil
    ProgramReader programReader;
    std::function<void(const QString& program, int line, const QString& text, ZuvRuntime&)> stepHook;
    // Set with a step hook that lists the frames (a debugger's): calls then keep no frame for their
    // next call, whose hidden entries it would list. Hooks that only stop or yield leave it unset.
    bool stepHookListsFrames = false;
    bool keepsCallFrames() const { return !stepHookListsFrames || !stepHook; }
    std::vector<ZuvCallFrame> callStack;
    std::vector<ZuvRecord> lastFrames;
    // Set while a debugger may show the frames a finished outermost program left (lastFrames): the
    // copy is made only for it, so every other host spares it at each such program's end.
    bool framesWanted = false;
    std::function<QList<ZuvLine>(const QList<ZuvLine>&)> inlineFrpHook;
    std::function<bool(const QString& keyword, const QString& rest)> statementHook;
    // VARIABLE and VARIJABLE statements go to the hook (ZuvDocumentVarState sets one); without one
    // they fail.
    void setVariableHook(std::function<void(const QString& text)> hook) { m_variableHook = std::move(hook); }
    bool hasVariableHook() const { return static_cast<bool>(m_variableHook); }
    std::function<void(int frames)> levelExitHook;
    ZuvStopFlag cancelled;
    bool lenientEndif = false;
    QSet<QString> dateVariables;
    int runDepth = 0;
    std::int64_t stepCount = 0;
    std::int64_t expressionCount = 0;
    std::int64_t stepLimit = 1000000;
    std::int64_t expressionLimit = 1000000;
    QString phase = QStringLiteral("Izvršavanje komandi");
    std::optional<QString> limitDiagnostic;
    ZuvHost* host = nullptr;
    std::shared_ptr<ZuvDataSource> dataSource;
    // The zone of "local time" for the date and time functions: the firms' own, Europe/Belgrade with
    // its summer time, whatever the machine's zone is; a host sets another here.
    ZuvLazyTimeZone timeZone;

    // Nested code-block, function and macro evaluations allowed before a run fails with
    // "Prevelika dubina poziva" (also raised earlier when the thread's stack runs low).
    static constexpr int kMaxCallDepth = 400;

private:
    friend class ZuvEvaluator;
    friend class ZuvInterpreter;
    // The upper-case name among the date variables or not. A name already so is left alone:
    // QSet copies data it shares before it looks, and the VAT routines' context keeps a copy of
    // the set to see its changes at once.
    inline void noteDateVariable(const QString& upperName, bool date);
    [[noreturn]] void commandLimit(int line, bool compiled);
    std::int64_t m_sliceStartNs = 0; // the exact clock at the last yield, see sliceOver
    // The room of the timer the start replaced, kept: the members after it stay where the hot
    // paths were measured with them (8 bytes less made the table writes of a run 8 % slower).
    std::int64_t m_sliceRoom = 0;
    std::function<void(const QString& text)> m_variableHook;
    struct FunctionEntry;
    // The function-table entry of a FUNCTION or PROCEDURE of a running program.
    struct ProcedureCall;
    // The procedure's body run over its kept frame.
    ZuvValue runProcedure(const ProcedureCall& procedure, const ZuvArgs& args);
    // The procedure a function-table handler calls (null: a handler of another kind).
    static const ProcedureCall* procedureOf(const ZuvFunction& handler);
    // One level of nested evaluation: counts against kMaxCallDepth and the thread's stack.
    class CallLevel
    {
    public:
        // The stack is looked at every 16 levels: far fewer than its reserve holds.
        explicit CallLevel(ZuvRuntime& rt)
            : m_rt(rt)
        {
            if (++rt.m_callDepth > kMaxCallDepth || (rt.m_callDepth & 15) == 0)
                rt.checkCallDepth();
        }
        ~CallLevel()
        {
            if (--m_rt.m_callDepth == 0 && !m_rt.m_retired.empty())
                m_rt.m_retired.clear();
        }
        CallLevel(const CallLevel&) = delete;
        CallLevel& operator=(const CallLevel&) = delete;

    private:
        ZuvRuntime& m_rt;
    };

    // The prologue of every evaluated node; the rare paths are out of line. The slow path runs at
    // every 1024th expression (a yield), every 16th while compiled expressions are installed (their
    // yields go by time, see nextCheck), and at the first one past the budget: expressionCheckAt()
    // is the nearest of these, worked out again there and whenever a run, a limit or a handler is new.
    [[gnu::always_inline]] inline void countExpression();
    [[gnu::noinline]] void countExpressionSlow();
    // The count at which the next check is due: the next multiple of `period` (a power of two) or
    // the first count past the limit while no execution control lifts it.
    inline std::int64_t nextCheck(std::int64_t count, std::int64_t period, std::int64_t limit) const;
    // The budgets were changed or a run begins: the next expression and statement check at once.
    void recheckBudgets()
    {
        cancelled.m_expressionsAt.store(0, std::memory_order_relaxed);
        cancelled.m_stepsAt.store(0, std::memory_order_relaxed);
        m_checkedView = budgetView();
    }
    // What the check points are worked out from; the members are public, so a host or a handler
    // may change them between two checks.
    struct BudgetView
    {
        std::int64_t steps = 0;
        std::int64_t expressions = 0;
        const void* control = nullptr;
        const void* compiled = nullptr;
        bool operator==(const BudgetView&) const = default;
    };
    BudgetView budgetView() const { return {stepLimit, expressionLimit, executionControl.get(), compiledExpressions.get()}; }
    // The check points still stand as the next checks would work them out: nothing they depend on
    // changed since the last recheck, and both lie within one period ahead of their counts. A
    // procedure called inside a run then goes on with them instead of checking at its first
    // statement and expression.
    inline bool budgetsHold() const;
    BudgetView m_checkedView;
    // Undoes the level just counted and raises "Prevelika dubina poziva" when it is one too many.
    void checkCallDepth();
    ZuvValue eval(const ZuvNode& node);
    // eval of a statement's own expression (a RETURN's, a declaration's initial value) that is a
    // binary node: an operation on names and numbers by the form the parser noted, as nested
    // operations go, while eval itself stays as short as the operands it mostly evaluates need it.
    ZuvValue evalStatementOperation(const ZuvNode& node);
    ZuvValue evalStatementValue(const ZuvNode& node)
    {
        return node.kind == ZuvNodeKind::Binary ? evalStatementOperation(node) : eval(node);
    }
    // The node kinds other than the five every expression is made of, out of eval's way so that
    // its entry and exit stay short.
    [[gnu::noinline]] ZuvValue evalOther(const ZuvNode& node);
    // What the last call of a block of some shape (its parameters and the number of frames it
    // captured) left for the next one: its frame list, emptied of the captured frames, and its
    // parameter frame when nothing kept it. Kept by the runtime, not by the block, because
    // generated code and block literals make a fresh block at each evaluation: the next block of
    // the same shape takes them. The lookups of that call hold again (mark) only over the very
    // same captured frames (`captured`, which keeps none of them alive).
    struct BlockSpare;
    // One call of a code block: what entering it put in place, for leaving it again. While the
    // call runs, its spare holds the parameter frame and places, and what it leaves goes there.
    struct BlockCall;
    std::vector<BlockSpare> m_blockSpares;
    size_t m_nextBlockSpare = 0; // the entry a full list gives up next
    // evalBlockEach with its two steps as given (function objects, or a caller's own lambdas).
    template <typename Next, typename Take>
    void eachBlockCall(const ZuvValue& block, const Next& next, const Take& take);
    void enterBlock(BlockCall& call, const ZuvArgs& args);
    void leaveBlock(BlockCall& call, bool keepVariables);
    ZuvValue runBlockBody(const ZuvBlock& block);
    // A column of a search block's row compared with its value, as the block's body would.
    bool columnMatches(const ZuvValue& cell, const ZuvValue& value, ZuvOp op);
    // The tree of an expression text, parsed once and kept for the next 4096 other texts.
    ZuvNodePtr parsedExpression(const QString& text);
    ZuvNodePtr cachedParse(const QString& text);
    ZuvValue evalVar(const ZuvNode& node);
    // evalVar with a table open: the current row's and the selected area's fields come first.
    [[gnu::noinline]] ZuvValue evalSelectedVar(const ZuvNode& node);
    ZuvValue evalCall(const ZuvNode& node);
    // A plain call of at most eight arguments, evalCall's common way: inline where a call is
    // chosen, it goes straight to the way of its number of arguments.
    [[gnu::always_inline]] inline ZuvValue evalPlainCall(const ZuvNode& node);
    // The function of a call node (found once per change of the function table) given its arguments.
    [[gnu::always_inline]] inline ZuvValue invokeCall(const ZuvNode& node, const ZuvArgs& args);
    // A kept constant call's value stands in for the call when evaluating it would do nothing
    // else: no expression check (a yield or a limit) and no call-depth check falls within what it
    // counts, and no table is loaded on the way. Its argument expressions are counted here.
    inline bool constantStands(const ZuvNode& node);
    // A call whose value is kept or may be: the kept value, or the call made and its value noted.
    [[gnu::noinline]] ZuvValue evalConstantCall(const ZuvNode& node);
    // LEN(name) of the built-in LEN: a text's length read in place, the call counted as made.
    ZuvValue evalLengthCall(const ZuvNode& node);
    // LTRIM(STR(...)) or ALLTRIM(STR(...)) of the built-ins: STR's arguments evaluated and its
    // level entered as the two calls would, the number's text written without its blanks and
    // the trim's level entered; the calls made as they are once either is no longer the built-in.
    [[gnu::noinline]] ZuvValue evalTrimmedNumber(const ZuvNode& node);
    // Its argument counted and read: the text whose length the call gives, or null when the call
    // is to be made (lengthCallMade) with `slot` the variable read (null: none of that name).
    [[gnu::always_inline]] inline const QString* lengthInPlace(const ZuvNode& node, const ZuvValue*& slot);
    ZuvValue lengthCallMade(const ZuvNode& node, const ZuvValue* slot);
    void noteConstant(const ZuvNode& node, const ZuvValue& value);
    static constexpr qsizetype kMaxKeptConstantText = 256;
    // IIF, TYPE and calls of more than eight arguments.
    [[gnu::noinline]] ZuvValue evalCallForm(const ZuvNode& node);
    ZuvValue evalBinary(const ZuvNode& node);
    // zuvTruth(eval(node)), counted as eval counts it: conditions, comparisons and their .AND.,
    // .OR. and .NOT. give their truth without a logical value built at each level.
    bool evalTruth(const ZuvNode& node);
    // evalTruth of a node that is none of the forms it works out itself.
    bool evalTruthOther(const ZuvNode& node);
    // A comparison node, already counted, as evalBinary compares its operands.
    bool compareNodes(const ZuvNode& node);
    // wholeIndex(operand(node)) with plain variables: an index a + b or a - b of whole numbers is
    // worked out without a number value built for it.
    std::int64_t wholeIndexOf(const ZuvNode& node);
    // No current row, no selected area, no pending loader: a name is a variable. Asked at nearly
    // every name and call, so it is noted whenever one of the three changes.
    bool plainVariables() const { return m_plainVariables; }
    void notePlainVariables() { m_plainVariables = !m_currentRow && !m_selected && m_areaLoaders.empty(); }
    // selectedNeedsLoading past its first test: the selected alias has a loader waiting.
    bool selectedHasLoader() const;
    // The variable a name reads, where evalVar would read that very variable: with tables open,
    // only while no field of the current row or of the selected area's current record has the name
    // and the selected area waits for no rows. Null otherwise, or when there is no such variable.
    inline ZuvValue* unshadowedVarSlot(const ZuvNode& var);
    [[gnu::noinline]] ZuvValue* unshadowedVarSlotSlow(const ZuvNode& var);
    [[gnu::always_inline]] inline const ZuvValue& operand(const ZuvNode& node, ZuvValue& temp);
    // Whether a binary node's two operands are read where they lie (operand) rather than
    // evaluated into values of their own.
    [[gnu::always_inline]] inline bool operandsInPlace(const ZuvNode& node);
    ZuvValue evalIndex(const ZuvNode& node);
    // a[i][j]... where every index is free of side effects: the element, read in place.
    static bool readsInPlace(const ZuvNode& node) { return node.shape != 0 ? node.shape == 1 : noteReadsInPlace(node); }
    static bool noteReadsInPlace(const ZuvNode& node);
    const ZuvValue& elementInPlace(const ZuvNode& node);
    ZuvValue evalField(const ZuvNode& node, const ZuvValue& alias);
    ZuvValue assign(const ZuvNode& node);
    // a[i] := value (node, counted) when nothing it evaluates can change a variable: done, its
    // value stored in *result when one is asked for; false, with nothing evaluated, otherwise.
    bool assignElementInPlace(const ZuvNode& node, ZuvValue* result);
    struct Destination;
    Destination destination(const ZuvNode& node);
    ZuvValue destinationGet(Destination& d);
    void destinationSet(Destination& d, const ZuvValue& value);
    [[gnu::always_inline]] inline ZuvValue* varSlot(const ZuvNode& var);
    ZuvValue* varSlotSlow(const ZuvNode& var);
    void assignVar(const ZuvNode& var, const ZuvValue& value);
    // target := target + a + b ... on a text variable; false, with nothing evaluated, when the
    // value has another shape. The result is stored in *result when one is asked for.
    [[gnu::always_inline]] inline bool appendAssign(const ZuvNode& target, const ZuvNode& value, ZuvValue* result);
    void noteAppendShape(const ZuvNode& target, const ZuvNode& value);
    // target := a + b, a - b or a * b (arithmeticShape) while a and b, names or literals, hold
    // numbers: the result is written into the variable's number without a value built for the
    // expression, counted as the tree would be. False, with nothing evaluated or counted, otherwise.
    static bool arithmeticShape(const ZuvNode& value);
    bool assignArithmetic(const ZuvNode& target, const ZuvNode& value);
    // target := LEFT(target, count), `value` a call of the LeftOfName shape and the statement's root
    // counted: 1 when the variable's text was cut where it lies, as the call and the store would
    // leave it; 2 when `result` holds the call's value, made as the call makes it, for the caller to
    // store; 0, with nothing evaluated or counted, where the call goes its general way.
    int leftInPlace(const ZuvNode& target, const ZuvNode& value, ZuvValue& result);
    // A chain's part LEFT(name, count) or RIGHT(name, count) (the LeftOfName and RightOfName shapes),
    // counted and made in `made` as the call makes it, the units of its value seen where the
    // variable holds them when nothing evaluated after the part can change the variable (`quiet`)
    // and it is not the target the chain is appended to. False, with nothing evaluated or counted,
    // where the call goes its general way.
    bool textPartOfName(const ZuvNode& call, bool quiet, const ZuvNode* target, ZuvValue* made);
    inline ZuvValue* textPartArguments(const ZuvNode& call, ZuvValue* values, unsigned& owned);
    // Its common case inline in the statement loop, the statement's root counted too; false with
    // nothing done or counted when it does not apply.
    [[gnu::always_inline]] inline bool assignArithmeticInline(const ZuvNode& target, const ZuvNode& value);
    inline const ZuvValue* numberInPlace(const ZuvNode& node);
    [[gnu::noinline]] void appendToText(const ZuvNode& target, const ZuvNode& value, ZuvValue* result);
    // Evaluating these parts of a chain cannot change a variable: literals, names while no table
    // waits for its rows, and calls of constant functions on constants (see markConstantFunctions).
    bool quietParts(const ZuvNode* const* operands, size_t parts) const;
    // Chains of additions a + b + c ...: texts joined once, whatever else added one by one.
    static constexpr size_t kMaxChain = kZuvMaxChain;
    // The operands of the chain at value (noted by the parser), the leftmost first; parts is the
    // number of additions.
    static const ZuvNode* const* chainOperands(const ZuvNode& value, size_t& parts);
    struct ChainTexts;
    // Adds the parts (the operands after the first, in order) to the first operand's value.
    bool addParts(const ZuvNode* const* operands, size_t parts, const ZuvValue& first, ChainTexts& texts,
                  ZuvValue& joined, const ZuvNode* target = nullptr);
    ZuvValue evalAddChain(const ZuvNode& node);
    // eval of a chain's operand, the calls eval sends straight on made without eval's frame.
    ZuvValue evalChainOperand(const ZuvNode& node);
    // countExpression `count` times: at once when none of the counts reaches a check.
    void countExpressions(size_t count);
    // target += part on a text variable; false, with nothing evaluated, when it does not apply.
    bool addAssignText(const ZuvNode& target, const ZuvNode& part, ZuvValue* result);
    ZuvValue invoke(const QString& name, const std::shared_ptr<ZuvFunction>& fn, const ZuvArgs& args);
    // A handler's failure as the caller sees it: a wrong or missing argument named with the
    // function's syntax. Called inside a catch block; always throws.
    [[noreturn, gnu::cold, gnu::noinline]] static void rethrowCallFailure(const QString& name);
    void resolveCall(const ZuvNode& node);
    // Evaluating the node changes no variable: literals, names, LEN of a name, and arithmetic and
    // comparisons of such.
    bool changesNothing(const ZuvNode& node) const;
    const std::shared_ptr<ZuvFunction>* lookupFunction(const QString& upperName) const;
    // Brings the site up to date with the functions; false when none has its name.
    bool resolve(ZuvCallSite& site);
    void loadForCall(const QString& upperName, const ZuvArgs& args);
    ZuvAreaPtr findArea(const QString& upperAlias) const;
    void loadArea(const QString& alias);
    // The program to run, held by the source for the whole run.
    using ProgramSource = const std::shared_ptr<ZuvProgram>& (*)(ZuvRuntime&, void* context);
    ZuvValue runEntered(const QString& name, const QString& file, const ZuvArgs& args, ProgramSource source,
                        void* context);
    // A procedure call's state at entry, for resuming its lookups after the declarations.
    struct CallEntry;
    // At the entry of a kept call that replays the previous one, over an unlisted frame: whether
    // its declarations may take the entries in order (ZuvFrameCache::bound). No check point (a
    // yield, a limit, a stop) and no hook can look at the frame while they run.
    [[gnu::always_inline]] inline bool bindsDeclarations(const ZuvFrameCache& cache, const ZuvFrame& own) const;
    // Otherwise every entry of the unlisted frame is listed as hidden.
    static void listHidden(ZuvFrame& own);
    // At a kept call's end: the frame popped for the next call, unlisted when its entries are the
    // ones its declarations bind and they can be bound.
    void keepFrame(CallEntry& entry);
    // After a leading declaration that made a name visible (a new version): that version replayed
    // or noted.
    void noteDeclarationStep(CallEntry& entry);
    // Replaces or removes (null) a table entry; a handler still running stays alive until the
    // outermost call returns.
    void setFunctionEntry(const QString& upperName, std::shared_ptr<ZuvFunction> handler);
    ZuvValue runProgram(const QString& name, const ZuvArgs& args, const std::shared_ptr<ZuvProgram>& program,
                        std::vector<std::pair<QString, std::shared_ptr<ZuvFunction>>>& replaced,
                        CallEntry& entry);
    // At the end of a procedure's leading declarations: resumes the lookups of its previous call
    // when it can, or notes this point for the next call.
    void settleDeclarations(CallEntry& entry, ZuvFrame& own);
    // The initial value of a LOCAL or PUBLIC line's i-th name (nil without one).
    ZuvValue declaredValue(ZuvStatement& s, size_t i);
    // The statement owns its tree for the life of its compiled program (defined with the
    // statement loop, which alone runs them).
    // With kValue, the expression is the statement's value (a RETURN's, a declaration's): a binary
    // one goes by its noted form (evalStatementValue).
    template <bool kValue = false>
    [[gnu::always_inline]] inline ZuvValue statementExpression(ZuvStatement& s, const QString& text, ZuvNodePtr& cache);
    [[gnu::noinline]] ZuvValue statementExpressionSlow(ZuvStatement& s, const QString& text, ZuvNodePtr& cache);
    // The truth of a statement's condition, as zuvTruth(statementExpression(...)).
    [[gnu::always_inline]] inline bool statementTruth(ZuvStatement& s, const QString& text, ZuvNodePtr& cache);
    // The statement's own expression (its `expr`) is known to have no routine in the installed
    // map, or there is no map: its tree is evaluated as it stands.
    [[gnu::always_inline]] inline bool parsesStatement(const ZuvStatement& s) const;
    std::shared_ptr<ZuvProgram> compileProgram(const QString& text, const QList<ZuvLine>& lines);
    // A compiled routine run as one expression: counted against the budget, yielding when the slice
    // is over, the selected area loaded. expressionWith and runCompiledExpression share it.
    template<typename Routine>
    [[gnu::always_inline]] ZuvValue compiledHit(const Routine& routine)
    {
        if (cancelled.load(std::memory_order_relaxed)) [[unlikely]]
            throwCancelled();
        if (++expressionCount > expressionLimit && !executionControl) [[unlikely]]
            expressionLimitReached();
        ++compiledExpressionCount;
        if (sliceOver()) [[unlikely]]
            yieldToHost();
        // Without a lazy area anywhere the selected one is loaded: not even a call to ask.
        if (selectedNeedsLoading()) [[unlikely]]
            ensureArea();
        return routine(*this);
    }
    // expressionWith's way for a text with no compiled routine, and its error past the budget.
    [[gnu::noinline]] ZuvValue parsedExpressionValue(const QString& text);
    [[noreturn, gnu::noinline]] void expressionLimitReached() const;
    void registerBuiltins();

    // The most the coarse clock may show less than the exact one over a slice, in milliseconds: its
    // resolution and a millisecond of rounding.
    std::int64_t m_coarseSliceMs = -1;
    // The first coarse reading, in nanoseconds, past the slice's start by more than m_coarseSliceMs
    // whole milliseconds: compared as read, with no division by a million at every hit.
    std::int64_t m_coarseDeadline = 0;
    // The processor's counter, asked in the slice's last milliseconds before the exact clock.
    mutable ZuvTickGate m_tickGate;
    // The count before which less than 11 ms of the slice have certainly passed, worked out at the
    // slice's first question (a slice nothing asks costs no reading of the exact clock); 0 where
    // the counter cannot tell or before that question (no count is below it).
    mutable std::uint64_t m_tickDeadline = 0;
    mutable bool m_tickDeadlineDue = false;
    // sliceOver past the counter's deadline.
    [[gnu::noinline]] bool sliceOverSlowly() const;
    // The coarse clock reached m_coarseDeadline in this slice: it never goes back, so it is not
    // read again until the next slice.
    mutable bool m_pastCoarse = false;
    [[gnu::noinline]] bool sliceOverExactly() const;
    // The next expression and statement counts checked, kept with the stop flag (a stop makes
    // them now).
    std::int64_t expressionCheckAt() const { return cancelled.m_expressionsAt.load(std::memory_order_relaxed); }
    std::int64_t stepCheckAt() const { return cancelled.m_stepsAt.load(std::memory_order_relaxed); }
    void setExpressionCheckAt(std::int64_t at) { cancelled.moveCheck(cancelled.m_expressionsAt, at); }
    void setStepCheckAt(std::int64_t at) { cancelled.moveCheck(cancelled.m_stepsAt, at); }
    ZuvArrayArena m_arena; // the arrays of this runtime's runs, for breaking cycles at the end
    ZuvContext m_context;
    ZuvNameMap<std::shared_ptr<ZuvFunction>> m_functions;
    std::uint64_t m_functionsVersion = 0;
    int m_callDepth = 0;
    std::vector<std::shared_ptr<ZuvFunction>> m_retired;
    std::vector<ZuvPlainFunction> m_constantFunctions;
    ZuvPlainFunction m_lengthFunction = nullptr; // the built-in LEN
    ZuvPlainFunction m_textPartFunctions[2] = {}; // the library's LEFT and RIGHT (see markTextPartFunctions)
    ZuvPlainFunction m_trimFunctions[2] = {};    // the built-in LTRIM and ALLTRIM
    std::vector<std::pair<QString, ZuvAreaPtr>> m_areas;
    ZuvNameMap<ZuvAreaLoader> m_areaLoaders;
    QSet<QString> m_loading;
    std::optional<QString> m_selectedAlias;
    ZuvAreaPtr m_selected;
    ZuvRecord m_currentRow;
    bool m_plainVariables = true; // see plainVariables()
    QHash<QString, ZuvNodePtr> m_expressionCache;
    QString m_lastExpressionText; // the text parsedExpression was given last, and its tree
    ZuvNodePtr m_lastExpression;
    std::deque<QString> m_expressionOrder;
    QHash<QString, std::shared_ptr<ZuvProgram>> m_programCache;
    ZuvCompiledIndex m_compiledIndex; // expression()'s way into compiledExpressions
};

// Europe/Belgrade (central European time with the EU summer-time rule, also where the machine has
// no zone database).
QTimeZone zuvFirmTimeZone();

// The name in upper case; the name itself, its text not copied, when nothing in it has a lower
// case (names are nearly always written in upper case).
QString zuvUpperName(const QString& name);

} // namespace zuv
