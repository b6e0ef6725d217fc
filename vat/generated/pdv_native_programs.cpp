#include "vat/generated/pdv_native_programs.h"

#include "legacy/data/zuv_dbf.h"


namespace zuv {

namespace {

// ":digits:" anywhere: the text already names a program and line (or holds a time of day), and
// the interpreter passes it on as it is.
bool hasLocation(const QString& message)
{
    const qsizetype n = message.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (message[i] != u':')
            continue;
        qsizetype j = i + 1;
        while (j < n && message[j].isDigit())
            ++j;
        if (j > i + 1 && j < n && message[j] == u':')
            return true;
    }
    return false;
}

} // namespace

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

const ZuvCompiledHandler& pdvKeyRoutine(const QString& key)
{
    // The map lives for the process; its routines stay where they are.
    static const std::shared_ptr<const PdvExpressionMap> map = pdvGeneratedExpressions();
    const auto it = map->constFind(key);
    if (it == map->constEnd())
        throw ZuvError(QStringLiteral("PDV: nema prevedenog izraza ") + key);
    return it.value();
}

PdvNativeCommand::PdvNativeCommand(PdvNativeContext& context, const QString& name)
    : m_context(context)
    , m_name(name)
{
    ZuvRuntime& rt = context.runtime;
    if (rt.runDepth + rt.compiledDepth >= 16)
        throw ZuvError(QStringLiteral("Previše ugnježdenih CMD poziva"));
    ++rt.compiledDepth;
    rt.callStack.push_back(ZuvCallFrame{name, name, 0});
    rt.context().pushFrame();
    m_frame = rt.context().frames().back();
}

PdvNativeCommand::~PdvNativeCommand()
{
    ZuvRuntime& rt = m_context.runtime;
    // The outermost program leaves its frames for the diagnostics, as the interpreter does.
    if (rt.runDepth + rt.compiledDepth == 1) {
        rt.lastFrames.clear();
        for (const ZuvFramePtr& frame : rt.context().frames()) {
            ZuvRecord copy = zuvNewRecord();
            for (const auto& [key, value] : frame->vars)
                copy->fields().emplace_back(key, value);
            rt.lastFrames.push_back(copy);
        }
    }
    if (rt.levelExitHook)
        rt.levelExitHook(static_cast<int>(rt.callStack.size()));
    rt.callStack.pop_back();
    rt.context().popFrame();
    --rt.compiledDepth;
}

void PdvNativeCommand::parameters(const ZuvList& arguments, std::initializer_list<QString> names)
{
    size_t k = 0;
    for (const QString& name : names) {
        m_context.runtime.context().declareIn(*m_frame, name, k < arguments.size() ? arguments[k] : ZuvValue());
        ++k;
    }
}

void PdvNativeCommand::fail(int line)
{
    const QString where = m_name + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ");
    try {
        throw;
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError& e) {
        if (line == 0 || hasLocation(e.message()))
            throw;
        throw ZuvError(where + e.message());
    } catch (const ZuvTypeFailure& e) {
        if (line == 0)
            throw;
        throw ZuvError(where + QString::fromUtf8(e.what()));
    } catch (const ZuvRangeFailure& e) {
        if (line == 0)
            throw;
        throw ZuvError(where + QString::fromUtf8(e.what()));
    } catch (const ZuvNumberError& e) {
        if (line == 0)
            throw;
        throw ZuvError(where + e.message());
    }
}

PdvNativeIoCall::PdvNativeIoCall(PdvNativeContext& context, PdvNativeIo& io)
    : m_context(context)
    , m_io(io)
{
    ZuvRuntime& rt = context.runtime;
    rt.context().pushFrame();
    rt.context().declarePrivate(QStringLiteral("IZV_PARAM"), ZuvValue(zuvNewArray(io.parameters())));
    m_savedAlias = rt.selectedAlias();
    m_savedRow = rt.currentRow();
}

PdvNativeIoCall::~PdvNativeIoCall()
{
    if (!m_done)
        cleanup();
}

std::optional<ZuvError> PdvNativeIoCall::cleanup()
{
    m_done = true;
    ZuvRuntime& rt = m_context.runtime;
    std::optional<ZuvError> failure;
    // The generated programs open no tables of their own yet; the selection and the row come back.
    const auto select = [&](const QString& alias) {
        if (m_io.dbf().table(alias))
            m_io.dbf().select(alias);
        else
            rt.select(ZuvValue(alias));
    };
    if (m_savedAlias && rt.hasArea(*m_savedAlias))
        select(*m_savedAlias);
    else if (!rt.aliases().isEmpty())
        select(rt.aliases().first());
    rt.setCurrentRow(m_savedRow);
    rt.context().popFrame();
    return failure;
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
        throw ZuvError(where + e.message());
    } catch (const ZuvNumberError& e) {
        if (line == 0)
            throw;
        throw ZuvError(where + e.message());
    }
}

ZuvValue PdvNativeIoCall::finish(ZuvValue result)
{
    if (const std::optional<ZuvError> failure = cleanup())
        throw ZuvError(m_io.program() + QStringLiteral(": ") + failure->message());
    return result;
}

ZuvNumber pdvForNumber(const ZuvValue& value)
{
    if (!value.isNumber())
        throw ZuvError(QStringLiteral("Očekivan broj, dobijeno ") + zuvDisplayText(value));
    return value.number();
}

void pdvForStep(const ZuvNumber& step)
{
    if (step.isZero())
        throw ZuvError(QStringLiteral("Neispravan FOR korak"));
}

bool pdvForNext(PdvNativeContext& context, const QString& counter, const ZuvNumber& to, const ZuvNumber& step)
{
    ZuvValue* slot = context.runtime.context().find(counter);
    if (!slot)
        throw ZuvError(QStringLiteral("Nepoznata promenljiva: ") + counter);
    ZuvNumber& value = slot->isNumber() ? slot->mutableNumber() : (pdvForNumber(*slot), slot->mutableNumber());
    value = value + step;
    const int c = value.compareTo(to);
    return step.sign() > 0 ? c <= 0 : c >= 0;
}

} // namespace zuv
