#pragma once

// The native routines of the VAT CMD programs, generated at build time by zuv_pdv_translator from
// the programs in vat/legacy, and what those routines run on besides PdvNativeContext.
//
//   PdvCalculationInput in;
//   pdvInstallNativePrograms(in.native);   // commands by file name, each with its source digest
//
// A routine runs only where the run's source guard finds the received program text to be the one
// it was generated from (PdvCalculation), else the interpreter runs the text; both give the same
// variables, calls, step count and error texts.

#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_expressions.h"
#include "vat/engine/pdv_native_io.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/reports/zuv_io_call.h"

#include <QHash>
#include <QStringList>

#include <initializer_list>
#include <new>

namespace zuv {

// The generated commands by upper-case file name ("PDV_STSG.CMD"), and per name the SHA-256 of
// the program text each was generated from (UTF-8, LF line ends).
QHash<QString, PdvNativeTables::Command> pdvNativeCommands();
// The generated IO programs under their name with ":0" and ":1" (both from the one text).
QHash<QString, PdvNativeTables::IoProgram> pdvNativeIo();
QHash<QString, QString> pdvNativeDigests();
// Both into the tables, beside what they already hold.
void pdvInstallNativePrograms(PdvNativeTables& tables);

// The compiled routine of an expression key of the generated map ("PDV: nema prevedenog izraza"),
// called directly.
ZuvCompiledRoutine pdvKeyRoutine(const QString& key);

// One call of a native CMD program, as the line interpreter makes one: at most 16 programs of
// both kinds nested ("Previše ugnježdenih CMD poziva", counted in compiledDepth), a call frame
// {name, name, line} and a private frame of its own, both gone however the call ends (a program
// whose leading PARAMETERS declares through the context takes its emptied frame of the previous
// call again, as PdvNativeContext::runCommand keeps it).
class PdvNativeCommand
{
public:
    PdvNativeCommand(PdvNativeContext& context, const QString& name);
    ~PdvNativeCommand();
    PdvNativeCommand(const PdvNativeCommand&) = delete;
    PdvNativeCommand& operator=(const PdvNativeCommand&) = delete;

    // The statement mark (PDV_MARK): the context's line(n), then the yield test (the runtime's
    // slice asked at every 16th step of the run); a failure from here on is located at line n,
    // one of the mark itself at none. Out of line, as are the expressions below: one copy shared
    // by every statement of every program keeps the programs' own code small enough to stay in
    // the processor's cache.
    [[gnu::noinline, gnu::hot]] void mark(int line);
    // The expression's value through its compiled routine (counted, cancellation, yields).
    [[gnu::noinline, gnu::hot]] ZuvValue x(ZuvCompiledRoutine routine);
    // pdvTruth(x(routine)): a condition whose line the caller noted.
    [[gnu::noinline, gnu::hot]] bool t(ZuvCompiledRoutine routine);
    // A statement's mark, then what x does before its routine (the expression counted against
    // its budget, a waiting area loaded; the mark has looked at cancellation and the slice), for
    // the routine the caller runs next itself: the caller's call of a routine it knows is a
    // direct one, which the processor predicts where one shared call through a pointer for every
    // statement it mostly does not.
    [[gnu::noinline, gnu::hot]] void go(int line);
    // The same without the mark, for a condition or value whose line the caller noted:
    // cancellation looked at, the slice left to the next mark.
    [[gnu::noinline, gnu::hot]] void check();
    // mark(line), then x(routine) as a statement, its value dropped, in one call.
    [[gnu::noinline, gnu::hot]] void run(int line, ZuvCompiledRoutine routine);
    // mark(line), then t(routine), in one call.
    [[gnu::noinline, gnu::hot]] bool test(int line, ZuvCompiledRoutine routine);
    PdvNativeContext& context() { return m_context; }
    ZuvRuntime& runtime() { return m_runtime; }
    // Where the caller's routine puts its value (constructed there, never copied), and the shared
    // ends of such a value: dropped, or its truth tested; the routine's own code then holds no
    // copy of the value's destruction.
    void* place() { return m_place; }
    [[gnu::noinline, gnu::hot]] void drop();
    [[gnu::noinline, gnu::hot]] bool truth();
    // truth() of a logical, as a condition nearly always is, where it is asked: a logical holds
    // nothing to release. Anything else goes to truth().
    [[gnu::always_inline]] bool placedTruth()
    {
        const ZuvValue& placed = *std::launder(reinterpret_cast<const ZuvValue*>(m_place));
        if (placed.isLogical()) [[likely]]
            return placed.logical();
        return truth();
    }
    // A PARAMETERS after the program's first statement: the i-th argument (nil when fewer came)
    // into the program's own frame. The leading one is PdvNativeContext::declareParameters.
    void parameters(const ZuvList& arguments, std::initializer_list<QString> names);
    // The failure being handled, located as the interpreter locates it at the line of the last
    // mark: "NAME:LINE: text" unless the text already names a place, nothing added for a
    // cancellation or for a failure of the statement mark itself (line 0: the step limit is the
    // caller's to locate).
    [[noreturn]] void fail();

private:
    // The mark's work, inlined into each of the helpers that begin with it: the runtime.
    [[gnu::always_inline]] ZuvRuntime& markLine(int line);

    PdvNativeContext& m_context;
    ZuvRuntime& m_runtime; // the context's, one load nearer for the marks
    QString m_name;
    int m_line = 0; // the line of the last mark, 0 while the mark itself runs
    alignas(ZuvValue) unsigned char m_place[sizeof(ZuvValue)]; // see place()
};

// A statement of a routine the translator knows, as PdvNativeCommand::run does it, in three
// direct calls where it stands.
template<ZuvCompiledRoutine Routine>
[[gnu::always_inline]] inline void pdvRun(PdvNativeCommand& p, int line)
{
    p.go(line);
    ::new (p.place()) ZuvValue(Routine(p.runtime()));
    p.drop();
}
// A condition of such a routine, as PdvNativeCommand::test does it.
template<ZuvCompiledRoutine Routine>
[[gnu::always_inline]] inline bool pdvTest(PdvNativeCommand& p, int line)
{
    p.go(line);
    ::new (p.place()) ZuvValue(Routine(p.runtime()));
    return p.placedTruth();
}
// The same as PdvNativeCommand::t: the condition's line the caller's to note.
template<ZuvCompiledRoutine Routine>
[[gnu::always_inline]] inline bool pdvTest(PdvNativeCommand& p)
{
    p.check();
    ::new (p.place()) ZuvValue(Routine(p.runtime()));
    return p.placedTruth();
}
// A value of such a routine after its statement's mark (a FOR bound, RETURN's value), as x gives it.
template<ZuvCompiledRoutine Routine>
[[gnu::always_inline]] inline ZuvValue pdvValue(PdvNativeCommand& p)
{
    p.check();
    return Routine(p.runtime());
}
// The statements' fallbacks for a routine known only when the program runs.
inline void pdvRun(PdvNativeCommand& p, int line, ZuvCompiledRoutine routine)
{
    p.run(line, routine);
}
inline bool pdvTest(PdvNativeCommand& p, int line, ZuvCompiledRoutine routine)
{
    return p.test(line, routine);
}

// One call of a native IO program, as the IO interpreter makes one: a private frame of its own
// with IZV_PARAM, no call frame and no nesting count; afterwards the tables it opened closed, the
// selection and the current-row override back and the frame gone, however the call ends.
class PdvNativeIoCall
{
public:
    PdvNativeIoCall(PdvNativeContext& context, PdvNativeIo& io);
    PdvNativeIoCall(const PdvNativeIoCall&) = delete;
    PdvNativeIoCall& operator=(const PdvNativeIoCall&) = delete;

    [[gnu::always_inline]] ZuvValue x(ZuvCompiledRoutine routine) { return m_context.runtime.runCompiledExpression(routine); }
    // One statement of the call against its budget, as the IO interpreter counts every statement
    // it reaches: past PdvNativeIo::statementLimit "IO: prekoračen limit naredbi".
    void count()
    {
        if (++m_statements > m_io.statementLimit) [[unlikely]]
            overLimit();
    }
    // A text that is no key, as the interpreter evaluates it.
    ZuvValue e(const QString& text) { return m_context.runtime.expression(text); }

    // The statements of the IO interpreter that work on its loops and tables, each as it does:
    // FOR {name, from, to, condition} and DO {alias, order, key, condition} give whether the
    // first pass runs (the loop then being the innermost); `again` (NEXT, ENDDO, LOOP) moves the
    // innermost loop on and gives whether another pass runs, else the loop is done; EXIT leaves it.
    bool forBegin(const ZuvValue& definition);
    bool doBegin(const ZuvValue& definition);
    bool again();
    void exitLoop();
    // An optional condition (LOOP, EXIT, STOP, EJECT): none, or its truth.
    bool optional(const QString& text);
    void openBase(ZuvValue definition);
    void closeBase();
    void change(const QString& text, bool append);
    void index(const QString& keys);
    void dbfName(const QString& variable);
    void print(ZuvValue value);
    void eject(const QString& condition);
    // PRINT_YX, IZV_END: the value evaluated for the host, which the calculation has not.
    void hostCommand(const QString& text);
    // "NAME:LINE: text" for every failure the IO interpreter locates (its own and number errors),
    // others and a cancellation as they are.
    [[noreturn]] void fail(int line);
    // The end after the last statement or a RETURN: the cleanup, whose failure is "NAME: text".
    ZuvValue finish(ZuvValue result);

private:
    struct Loop
    {
        bool isFor = false;
        QString variable;
        ZuvValue end;
        ZuvValue condition;
        std::optional<QString> saved;
        // The routine of a condition text, kept with the map it came from (held, so that it is
        // the same map while the routine is used).
        bool routineKnown = false;
        const ZuvCompiledHandler* routine = nullptr;
        std::shared_ptr<const QHash<QString, ZuvCompiledHandler>> routineMap;
        // The FOR counter's slot, good while the variables keep the version it was found at.
        ZuvValue* counter = nullptr;
        std::uint64_t counterVersion = 0;
    };
    [[noreturn]] static void overLimit();
    bool condition(const ZuvValue& value);
    // condition(loop.condition), the text's routine looked up once a loop.
    bool condition(Loop& loop);
    PdvNativeContext& m_context;
    PdvNativeIo& m_io;
    std::vector<Loop> m_loops;
    // The frame, the temporary tables and the selection given back, as the IO interpreter keeps them.
    ZuvIoCall m_call;
    std::int64_t m_statements = 0;
    // The record loops' step, found once while the runtime's functions stay the same.
    ZuvCallSite m_skip{QStringLiteral("DBSKIP")};
};

// A FOR bound or counter as a number: "Očekivan broj, dobijeno ..." otherwise.
ZuvNumber pdvForNumber(const ZuvValue& value);
// A zero STEP fails with "Neispravan FOR korak".
void pdvForStep(const ZuvNumber& step);
// Whether the first pass runs: the start not beyond the end in the step's direction.
inline bool pdvForRuns(const ZuvNumber& from, const ZuvNumber& to, const ZuvNumber& step)
{
    return step.sign() > 0 ? from.compareTo(to) <= 0 : from.compareTo(to) >= 0;
}
// NEXT: the counter variable advanced by the step in place; whether another pass runs.
// A FOR loop's counter: its slot found by name once, and again only after the variable context
// changed its version (a PRIVATE of the name or a release in the body), the rule of every read.
class PdvForCounter
{
public:
    // The counter set to the loop's start, where an assignment puts it.
    PdvForCounter(PdvNativeContext& context, const QString& name, const ZuvNumber& from);
    // The same for the counter's site, whose lookups the store into it takes.
    PdvForCounter(PdvNativeContext& context, const PdvSite& site, const ZuvNumber& from);
    // The counter's variable as a lookup by name finds it now; "Nepoznata promenljiva: " when none.
    ZuvValue& slot();

private:
    void start(ZuvValue* put, const ZuvNumber& from);

    PdvNativeContext& m_context;
    QString m_name;
    const PdvSite* m_site = nullptr; // the counter's site, whose kept slots its reads take
    const ZuvContext* m_variables = nullptr;
    std::uint64_t m_version = 0;
    ZuvValue* m_slot = nullptr;
};
// Adds the step to the counter: true while it is not beyond the end in the step's direction.
bool pdvForNext(PdvForCounter& counter, const ZuvNumber& to, const ZuvNumber& step);

} // namespace zuv
