#include "vat/generated/pdv_native_programs.h"

#include "legacy/data/dbf.h"
#include "legacy/data/zuv_dbf.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/reports/zuv_io.h"


#include <memory>


namespace zuv {

void pdvInstallNativePrograms(PdvNativeTables& tables)
{
    const QHash<QString, PdvNativeTables::Command> commands = pdvNativeCommands();
    for (auto it = commands.constBegin(); it != commands.constEnd(); ++it)
        tables.commands.insert(it.key(), it.value());
    const QHash<QString, PdvNativeTables::IoProgram> io = pdvNativeIo();
    for (auto it = io.constBegin(); it != io.constEnd(); ++it)
        tables.io.insert(it.key(), it.value());
    const QHash<QString, QString> digests = pdvNativeDigests();
    for (auto it = digests.constBegin(); it != digests.constEnd(); ++it)
        tables.digests.insert(it.key(), it.value());
}

ZuvCompiledRoutine pdvKeyRoutine(const QString& key)
{
    // The map lives for the process; every routine of it is a plain function.
    static const std::shared_ptr<const PdvExpressionMap> map = pdvGeneratedExpressions();
    const auto it = map->constFind(key);
    const ZuvCompiledRoutine* routine = it == map->constEnd() ? nullptr : it.value().target<ZuvCompiledRoutine>();
    if (!routine)
        throw ZuvError(QStringLiteral("PDV: nema prevedenog izraza ") + key);
    return *routine;
}

PdvNativeCommand::PdvNativeCommand(PdvNativeContext& context, const QString& name)
    : m_context(context)
    , m_runtime(context.runtime)
    , m_name(name)
{
    // The frame of the program's previous call is taken again when it declares its parameters
    // through the context, as the interpreter's procedures keep theirs.
    context.enterCommand(name);
}

PdvNativeCommand::~PdvNativeCommand()
{
    ZuvRuntime& rt = m_context.runtime;
    // The outermost program leaves its frames for a debugger's last stop, as the interpreter does;
    // nothing else reads them, and the copy of every frame would cost more than most calls.
    if (rt.framesWanted && rt.runDepth + rt.compiledDepth == 1) {
        rt.lastFrames.clear();
        rt.lastFrames.reserve(rt.context().frames().size());
        for (const ZuvFramePtr& frame : rt.context().frames()) {
            std::vector<ZuvRecordData::Field> fields;
            fields.reserve(frame->vars.size());
            for (const auto& [key, value] : frame->vars)
                fields.emplace_back(key, value);
            rt.lastFrames.push_back(zuvNewRecord(std::move(fields)));
        }
    }
    if (rt.levelExitHook)
        rt.levelExitHook(static_cast<int>(rt.callStack.size()));
    m_context.leaveCommand();
}

void PdvNativeCommand::parameters(const ZuvList& arguments, std::initializer_list<QString> names)
{
    size_t k = 0;
    for (const QString& name : names) {
        m_context.runtime.context().declarePrivate(name, k < arguments.size() ? arguments[k] : ZuvValue());
        ++k;
    }
}

inline ZuvRuntime& PdvNativeCommand::markLine(int line)
{
    // The runtime is taken once: the stores below would otherwise make the compiler fetch it anew.
    ZuvRuntime& rt = m_runtime;
    m_line = 0;
    rt.recordCompiledCommand(line);
    m_line = line;
    // The slice is asked at every 16th step the run counts, on the runtime's own clock of the
    // slice (the processor's counter, where the context's watch would read the system clock).
    if ((rt.stepCount & 15) == 0 && rt.sliceOver()) [[unlikely]]
        m_context.yieldFrame();
    return rt;
}

void PdvNativeCommand::mark(int line)
{
    markLine(line);
}

ZuvValue PdvNativeCommand::x(ZuvCompiledRoutine routine)
{
    return m_context.runtime.runCompiledExpression(routine);
}

bool PdvNativeCommand::t(ZuvCompiledRoutine routine)
{
    return pdvTruth(m_context.runtime.runCompiledExpression(routine));
}

namespace {

// A compiled hit with nothing to run after its checks.
ZuvValue nothing(ZuvRuntime&)
{
    return ZuvValue();
}

// A compiled hit's checks before its routine, but for its cancellation and its test of the slice:
// the statement's mark has just looked at both (the slice at every 16th step), and reading
// the processor's counter at every statement cost more by the clock than the rest of it.
[[gnu::always_inline]] inline void countHit(ZuvRuntime& rt)
{
    // Past the budget the hit itself fails, as it would have.
    if (rt.expressionCount >= rt.expressionLimit && !rt.executionControl) [[unlikely]]
        rt.runCompiledExpression(&nothing);
    ++rt.expressionCount;
    ++rt.compiledExpressionCount;
    if (rt.selectedNeedsLoading()) [[unlikely]]
        rt.ensureArea();
}

} // namespace

void PdvNativeCommand::go(int line)
{
    countHit(markLine(line));
}

void PdvNativeCommand::check()
{
    ZuvRuntime& rt = m_runtime;
    rt.throwIfCancelled();
    countHit(rt);
}

void PdvNativeCommand::drop()
{
    std::destroy_at(std::launder(reinterpret_cast<ZuvValue*>(m_place)));
}

bool PdvNativeCommand::truth()
{
    ZuvValue* placed = std::launder(reinterpret_cast<ZuvValue*>(m_place));
    // A logical, as a condition nearly always is, holds nothing to release.
    if (placed->isLogical()) [[likely]] {
        const bool holds = placed->logical();
        std::destroy_at(placed);
        return holds;
    }
    const ZuvValue value = std::move(*placed);
    std::destroy_at(placed);
    return ZuvRuntime::truth(value);
}

void PdvNativeCommand::run(int line, ZuvCompiledRoutine routine)
{
    go(line);
    routine(m_runtime);
}

bool PdvNativeCommand::test(int line, ZuvCompiledRoutine routine)
{
    go(line);
    return pdvTruth(routine(m_runtime));
}

void PdvNativeCommand::fail()
{
    const int line = m_line;
    const QString where = m_name + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ");
    try {
        throw;
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError& e) {
        if (line == 0 || e.hasPlace())
            throw;
        throw e.withPlace(where);
    } catch (const ZuvTypeFailure& e) {
        if (line == 0)
            throw;
        throw ZuvError::placed(where + QString::fromUtf8(e.what()));
    } catch (const ZuvRangeFailure& e) {
        if (line == 0)
            throw;
        throw ZuvError::placed(where + QString::fromUtf8(e.what()));
    } catch (const ZuvNumberError& e) {
        if (line == 0)
            throw;
        throw ZuvError::placed(where + e.message());
    }
}

PdvNativeIoCall::PdvNativeIoCall(PdvNativeContext& context, PdvNativeIo& io)
    : m_context(context)
    , m_io(io)
    , m_call(context.runtime, io.dbf(), io.parameters())
{}

bool PdvNativeIoCall::condition(const ZuvValue& value)
{
    if (value.isText())
        return ZuvRuntime::truth(m_context.runtime.expression(value.text()));
    return ZuvRuntime::truth(value);
}

bool PdvNativeIoCall::condition(Loop& loop)
{
    if (!loop.condition.isText())
        return ZuvRuntime::truth(loop.condition);
    ZuvRuntime& rt = m_context.runtime;
    if (!loop.routineKnown || loop.routineMap != rt.compiledExpressions) {
        loop.routine = rt.compiledRoutine(loop.condition.text());
        loop.routineMap = rt.compiledExpressions;
        loop.routineKnown = true;
    }
    // A copy: the condition may run statements of this call that change m_loops.
    const QString text = loop.condition.text();
    return ZuvRuntime::truth(rt.expressionWith(text, loop.routine));
}

bool PdvNativeIoCall::optional(const QString& text)
{
    return text.trimmed().isEmpty() || condition(ZuvValue(text));
}

namespace {

// The i-th value of a loop's definition, NIL past its end.
ZuvValue definitionValue(const ZuvList& items, size_t i)
{
    return i < items.size() ? items[i] : ZuvValue();
}

// A missing or NIL condition: the one that always holds.
ZuvValue loopCondition(const ZuvList& items)
{
    ZuvValue condition = definitionValue(items, 3);
    return condition.isNil() ? ZuvValue(QStringLiteral(".T.")) : condition;
}

} // namespace

bool PdvNativeIoCall::forBegin(const ZuvValue& v)
{
    if (!v.isArray() || v.array()->items.size() < 2)
        throw ZuvError(QStringLiteral("FOR zahteva niz"));
    const ZuvList& items = v.array()->items;
    const ZuvValue from = items[1];
    Loop loop;
    loop.isFor = true;
    loop.condition = loopCondition(items);
    loop.variable = zuvUpperName(zuvValueText(items[0]));
    loop.end = definitionValue(items, 2);
    m_context.runtime.context().put(loop.variable, from);
    if (zuvNumber(from).compareTo(zuvNumber(loop.end)) <= 0 && condition(loop)) {
        m_loops.push_back(std::move(loop));
        return true;
    }
    return false;
}

bool PdvNativeIoCall::doBegin(const ZuvValue& v)
{
    ZuvRuntime& rt = m_context.runtime;
    if (!v.isArray() || v.array()->items.size() < 2)
        throw ZuvError(QStringLiteral("DO zahteva niz"));
    const ZuvList& items = v.array()->items;
    const ZuvValue e[3] = {items[0], items[1], definitionValue(items, 2)};
    Loop loop;
    loop.condition = loopCondition(items);
    loop.saved = rt.selectedAlias();
    m_call.positionRecordLoop(e[0], e[1], e[2]);
    if (!rt.area().eof() && condition(loop)) {
        m_loops.push_back(std::move(loop));
        return true;
    }
    if (loop.saved && rt.hasArea(*loop.saved))
        rt.select(ZuvValue(*loop.saved));
    return false;
}

bool PdvNativeIoCall::again()
{
    ZuvRuntime& rt = m_context.runtime;
    Loop& loop = m_loops.back();
    bool more;
    if (loop.isFor) {
        // The context's get and put of the counter: both reach the variable its name finds.
        ZuvContext& variables = rt.context();
        if (!loop.counter || loop.counterVersion != variables.version()) {
            loop.counter = variables.find(loop.variable);
            if (!loop.counter)
                throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + loop.variable);
            loop.counterVersion = variables.version();
        }
        const ZuvNumber next = zuvNumber(*loop.counter) + ZuvNumber::fromInt(1);
        *loop.counter = ZuvValue(next);
        more = next.compareTo(zuvNumber(loop.end)) <= 0 && condition(loop);
    } else {
        rt.call(m_skip, ZuvArgs(nullptr, 0));
        more = !rt.area().eof() && condition(loop);
    }
    if (!more)
        exitLoop();
    return more;
}

void PdvNativeIoCall::exitLoop()
{
    ZuvRuntime& rt = m_context.runtime;
    const Loop done = std::move(m_loops.back());
    m_loops.pop_back();
    if (!done.isFor && done.saved && rt.hasArea(*done.saved))
        rt.select(ZuvValue(*done.saved));
}

void PdvNativeIoCall::openBase(ZuvValue v)
{
    m_call.openBase(std::move(v));
}

void PdvNativeIoCall::closeBase()
{
    m_call.closeBase();
}

void PdvNativeIoCall::change(const QString& text, bool append)
{
    const QString table = m_call.currentTable("ADD_REC/REPL zahteva OPEN_BASE");
    const ZuvValue pairs = append && text.trimmed().isEmpty() ? ZuvValue(zuvNewArray()) : m_context.runtime.expression(text);
    // The program's own selection comes back afterwards, as the IO interpreter does.
    ZuvIo::changeRecords(m_context.runtime, m_io.dbf(), table, pairs, append, true);
}

void PdvNativeIoCall::index(const QString& keys)
{
    m_call.index(keys);
}

void PdvNativeIoCall::dbfName(const QString& variable)
{
    m_call.dbfName(variable);
}

void PdvNativeIoCall::print(ZuvValue v)
{
    m_io.printValue(ZuvValue(ZuvIoCall::printText(std::move(v))));
}

void PdvNativeIoCall::eject(const QString& text)
{
    if (optional(text))
        m_io.printValue(ZuvValue(QStringLiteral("\f")));
}

void PdvNativeIoCall::hostCommand(const QString& text)
{
    if (!text.trimmed().isEmpty())
        m_context.runtime.expression(text);
}

void PdvNativeIoCall::overLimit()
{
    throw ZuvError::budget(QStringLiteral("IO: prekoračen limit naredbi"));
}

void PdvNativeIoCall::fail(int line)
{
    const QString where = m_io.program() + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ");
    try {
        throw;
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError& e) {
        if (line == 0)
            throw;
        throw e.withPlace(where);
    } catch (const ZuvNumberError& e) {
        if (line == 0)
            throw;
        throw ZuvError::placed(where + e.message());
    }
}

ZuvValue PdvNativeIoCall::finish(ZuvValue result)
{
    if (const std::optional<ZuvError> failure = m_call.finish())
        throw ZuvError(m_io.program() + QStringLiteral(": ") + failure->message());
    return result;
}

ZuvNumber pdvForNumber(const ZuvValue& value)
{
    if (!value.isNumber())
        throw ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno ") + zuvDisplayText(value));
    return value.number();
}

void pdvForStep(const ZuvNumber& step)
{
    if (step.isZero())
        throw ZuvError(QStringLiteral("Neispravan FOR korak"));
}

PdvForCounter::PdvForCounter(PdvNativeContext& context, const QString& name, const ZuvNumber& from)
    : m_context(context)
    , m_name(name)
{
    // Made as an assignment makes it: a new private of a program that keeps its frame takes the
    // lookups of its previous call again.
    start(context.slotForPut(name), from);
}

PdvForCounter::PdvForCounter(PdvNativeContext& context, const PdvSite& site, const ZuvNumber& from)
    : m_context(context)
    , m_name(site.upper)
    , m_site(&site)
{
    start(context.slotForPut(site), from);
}

void PdvForCounter::start(ZuvValue* put, const ZuvNumber& from)
{
    *put = ZuvValue(from);
    const ZuvContext& variables = m_context.runtime.context();
    m_variables = &variables;
    m_version = variables.version();
    m_slot = put;
}

ZuvValue& PdvForCounter::slot()
{
    // A counter of a site is found as the site's reads find it: its slots of the versions before
    // serve a loop whose body makes privates or calls programs that keep their frames.
    if (m_site)
        return m_context.variableOf(*m_site);
    ZuvContext& variables = m_context.runtime.context();
    if (m_slot && m_variables == &variables && m_version == variables.version())
        return *m_slot;
    m_slot = variables.find(m_name);
    if (!m_slot)
        throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + m_name);
    m_variables = &variables;
    m_version = variables.version();
    return *m_slot;
}

bool pdvForNext(PdvForCounter& counter, const ZuvNumber& to, const ZuvNumber& step)
{
    ZuvValue* slot = &counter.slot();
    ZuvNumber& value = slot->isNumber() ? slot->mutableNumber() : (pdvForNumber(*slot), slot->mutableNumber());
    value = value + step;
    const int c = value.compareTo(to);
    return step.sign() > 0 ? c <= 0 : c >= 0;
}

} // namespace zuv
