#include "legacy/interpreter/zuv_program.h"
#include "legacy/interpreter/zuv_runtime_state.h"

#include <QRegularExpression>

#include <algorithm>
#include <new>

namespace zuv {

namespace {

// `held` is a reference of its own to the very buffer of `text`, at the same place and length: the
// same text, which nothing can change while both hold it.
bool sameBuffer(const QString& held, const QString& text)
{
    return held.isSharedWith(text) && held.constData() == text.constData() && held.size() == text.size();
}

// The failure being handled, located at `line` of the run `name` as a statement's failure is:
// a stop and a text that names its place already go on as they are.
[[noreturn, gnu::cold, gnu::noinline]] void rethrowLocated(const QString& name, int line)
{
    const QString place = name + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ");
    try {
        throw;
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError& e) {
        if (e.hasPlace())
            throw;
        throw e.withPlace(place);
    } catch (const ZuvTypeFailure& e) {
        throw ZuvError::placed(place + QString::fromUtf8(e.what()));
    } catch (const ZuvRangeFailure& e) {
        throw ZuvError::placed(place + QString::fromUtf8(e.what()));
    } catch (const ZuvNumberError& e) {
        // Number errors ("Deljenje nulom") are located like every other runtime error.
        throw ZuvError::placed(place + e.message());
    }
}

} // namespace

namespace {

struct RunSource
{
    const QString& name;
    const std::optional<QString>& text;
    const std::optional<QList<ZuvLine>>& lines;
    std::shared_ptr<ZuvProgram> program = {};
};

// A list nearly every holder leaves empty: destroyed only when it took room (an empty one holds
// nothing to free), so that its out-of-line destructor is not called for nothing.
template<typename List>
class RarelyFilled
{
public:
    RarelyFilled() { new (m_raw) List(); }
    ~RarelyFilled()
    {
        if (list().capacity() != 0)
            list().~List();
    }
    RarelyFilled(const RarelyFilled&) = delete;
    RarelyFilled& operator=(const RarelyFilled&) = delete;
    List& list() { return *std::launder(reinterpret_cast<List*>(m_raw)); }

private:
    alignas(List) unsigned char m_raw[sizeof(List)];
};

} // namespace

ZuvValue ZuvRuntime::run(const QString& name, const ZuvList& args, const std::optional<QString>& text,
                         const std::optional<QList<ZuvLine>>& lines)
{
    const ZuvArenaScope arena(&m_arena);
    RunSource source{name, text, lines};
    const qsizetype sep = name.indexOf(QStringLiteral("::"));
    return runEntered(name, sep >= 0 ? name.left(sep) : name, args, [](ZuvRuntime& rt, void* context) -> const std::shared_ptr<ZuvProgram>& {
        RunSource& src = *static_cast<RunSource*>(context);
        const QString program = src.text ? *src.text : rt.programReader(src.name);
        if (src.lines)
            return src.program = rt.compileProgram(program, *src.lines);
        // A sub-program called again and again (once per ledger row) is read each time but
        // compiled once per runtime: kept under its name (keys of texts begin with "0" or "1"),
        // and its text, usually the very same shared text, decides whether it still holds.
        const bool inlineFrp = bool(rt.inlineFrpHook);
        QString named = QStringLiteral("N") + QLatin1Char(rt.lenientEndif ? '1' : '0') + QLatin1Char(inlineFrp ? '1' : '0');
        named += src.name;
        if (auto same = rt.m_programCache.constFind(named);
            same != rt.m_programCache.constEnd() && ((*same)->text.isSharedWith(program) || (*same)->text == program))
            return src.program = same.value();
        if (inlineFrp) {
            src.program = rt.compileProgram(program, rt.inlineFrpHook(zuvLines(program)));
        } else {
            const QString key = (rt.lenientEndif ? QStringLiteral("1") : QStringLiteral("0")) + program;
            auto cached = rt.m_programCache.constFind(key);
            src.program = cached != rt.m_programCache.constEnd() ? cached.value() : rt.compileProgram(program, zuvLines(program));
            if (cached == rt.m_programCache.constEnd()) {
                if (rt.m_programCache.size() > 256)
                    rt.m_programCache.clear();
                rt.m_programCache.insert(key, src.program);
            }
        }
        if (rt.m_programCache.size() > 256)
            rt.m_programCache.clear();
        rt.m_programCache.insert(named, src.program);
        return src.program;
    }, &source);
}

ZuvValue ZuvRuntime::statementExpressionSlow(ZuvStatement& s, const QString& text, ZuvNodePtr& cache)
{
    if (compiledExpressions && !compiledExpressions->isEmpty()) {
        // An installed map is never changed in place (registering makes a new one), so a routine
        // found once in it stays valid while the statement keeps the map.
        if (s.compiledIn != compiledExpressions) {
            s.compiledIn = compiledExpressions;
            s.compiled.clear();
            s.parsedUnder = nullptr;
            s.routineUnder = nullptr;
        }
        auto known = std::find_if(s.compiled.begin(), s.compiled.end(), [&](const auto& entry) { return entry.first == &cache; });
        if (known == s.compiled.end()) {
            auto it = compiledExpressions->constFind(text.trimmed());
            s.compiled.emplace_back(&cache, it != compiledExpressions->constEnd() ? &it.value() : nullptr);
            known = s.compiled.end() - 1;
        }
        if (known->second) {
            if (&cache == &s.expr) {
                s.routine = known->second;
                s.routineUnder = s.compiledIn.get();
            }
            return runCompiledExpression(*known->second);
        }
        // The statement keeps the map, so no other map can be made at its address meanwhile.
        if (&cache == &s.expr)
            s.parsedUnder = s.compiledIn.get();
    }
    if (!cache)
        cache = ZuvParser(text).parse();
    return eval(*cache);
}

inline bool ZuvRuntime::parsesStatement(const ZuvStatement& s) const
{
    return !compiledExpressions || s.parsedUnder == compiledExpressions.get();
}

template <bool kValue>
inline ZuvValue ZuvRuntime::statementExpression(ZuvStatement& s, const QString& text, ZuvNodePtr& cache)
{
    if (cache && (!compiledExpressions || (&cache == &s.expr && s.parsedUnder == compiledExpressions.get()))) {
        if constexpr (kValue)
            return evalStatementValue(*cache);
        return eval(*cache);
    }
    // The statement keeps the map its routine was found in, so no other map is at that address.
    if (&cache == &s.expr && s.routineUnder && s.routineUnder == compiledExpressions.get())
        return runCompiledExpression(*s.routine);
    return statementExpressionSlow(s, text, cache);
}

inline bool ZuvRuntime::statementTruth(ZuvStatement& s, const QString& text, ZuvNodePtr& cache)
{
    if (cache && (!compiledExpressions || (&cache == &s.expr && s.parsedUnder == compiledExpressions.get())))
        return evalTruth(*cache);
    if (&cache == &s.expr && s.routineUnder && s.routineUnder == compiledExpressions.get())
        return zuvTruth(runCompiledExpression(*s.routine));
    return zuvTruth(statementExpressionSlow(s, text, cache));
}

namespace {

struct ForState
{
    bool active = false;
    bool upward = true;
    // End and step are whole mantissas of the same decimals: a counter of those decimals steps
    // without building a number.
    bool small = false;
    int decimals = 0;
    std::int64_t endMantissa = 0;
    std::int64_t stepMantissa = 0;
    ZuvNumber end;
    ZuvNumber step;
    QString var;
};

ZuvNumber forNumber(const ZuvValue& v)
{
    if (!v.isNumber())
        throw ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno ") + zuvDisplayText(v));
    return v.number();
}

} // namespace

// The statements a run meets once per call or less, out of the statement loop: the loop's own
// state then stays at hand for the statements it meets at every turn.
class ZuvInterpreter
{
public:
    using Entry = ZuvRuntime::CallEntry;
    using CallEntry = ZuvRuntime::CallEntry;

    // A run of a program or a procedure's body, which `source` gives (held by it for the whole
    // run): the level entered, the frame pushed (the kept one of `frames`, when given) and
    // everything left again, also on a failure. Written out in each caller, so that a procedure's
    // call reaches its body without a call of its own in between.
    template<typename Source>
    [[gnu::always_inline]] static ZuvValue enter(ZuvRuntime& rt, const QString& name, const QString& file,
                                                 const ZuvArgs& args, Source&& source, ZuvFrameCache* frames,
                                                 std::uint64_t callOf)
    {
        if (rt.runDepth + rt.compiledDepth >= 16) [[unlikely]]
            throw ZuvError::budget(QStringLiteral("Previše ugnježdenih CMD poziva"));
        // A run begins with its checks; a procedure inside one goes on with the caller's.
        if (rt.runDepth == 0 || !rt.budgetsHold())
            rt.recheckBudgets();
        ++rt.runDepth;
        // A debugger's step hook lists the frames as they stand: no hidden entries while it is set.
        const bool kept = frames && !frames->busy && rt.keepsCallFrames();
        // The texts of the previous call, taken from the same procedure entry, are copies of these.
        if (kept && ((callOf != 0 && frames->callOf == callOf)
                     || (sameBuffer(frames->callFile, file) && sameBuffer(frames->callName, name))))
            rt.callStack.emplace_back(std::move(frames->callFile), std::move(frames->callName), 0);
        else
            rt.callStack.emplace_back(file, name, 0);
        CallEntry entry;
        if (kept) {
            // Set where it stands, not made again as a whole.
            entry.cache = frames;
            entry.version = rt.m_context.version();
            entry.changes = rt.m_context.changes();
            frames->busy = true;
            // The kept frame, its entries all hidden, seen from the view its steps were taken from.
            entry.replay = frames->stepsDone && frames->frame && frames->frame.get() == frames->stepsFrame
                && frames->stepsEntry == entry.version && !frames->steps.empty();
            if (!frames->stepsWanted)
                entry.replay = false;
            if (entry.replay)
                rt.m_context.pushKeptFrameAt(frames->frame, frames->steps[0]);
            else
                rt.m_context.pushKeptFrame(frames->frame);
            entry.structure = rt.m_context.structure();
            if (!entry.replay && frames->stepsWanted) {
                entry.recording = true;
                frames->stepsDone = false;
                frames->steps.clear();
                frames->steps.push_back(rt.m_context.version());
                frames->stepsFrame = rt.m_context.frames().back().get();
                frames->stepsEntry = entry.version;
            }
            ZuvFrame& own = *rt.m_context.frames().back();
            entry.own = &own;
            entry.expressions = rt.expressionCount;
            if (frames->unlisted) {
                frames->unlisted = false;
                entry.bound = entry.replay && rt.bindsDeclarations(*frames, own);
                // Bound, every entry is visible while the declarations run, as after them: their
                // values are made at the version the previous call had after them (see bindLocals).
                if (!entry.bound)
                    ZuvRuntime::listHidden(own);
                else
                    rt.m_context.resumeVersion(frames->steps.back());
            }
        } else {
            rt.m_context.pushFrame();
        }
        // Filled only by a program with procedures of its own, never by a procedure's body.
        RarelyFilled<std::vector<std::pair<QString, std::shared_ptr<ZuvFunction>>>> replacedList;
        auto& replaced = replacedList.list();
        // Inline at both ends: a kept call leaves through it every time.
        auto leave = [&]() __attribute__((always_inline)) {
            for (auto it = replaced.rbegin(); it != replaced.rend(); ++it)
                rt.setFunctionEntry(it->first, it->second);
            if (rt.runDepth == 1 && rt.framesWanted) [[unlikely]]
                keepLastFrames(rt);
            if (rt.levelExitHook) [[unlikely]]
                rt.levelExitHook(static_cast<int>(rt.callStack.size()));
            if (entry.cache) {
                entry.cache->callFile = std::move(rt.callStack.back().file);
                entry.cache->callName = std::move(rt.callStack.back().name);
                entry.cache->callOf = callOf;
            }
            rt.callStack.pop_back();
            if (entry.cache) {
                ZuvFrameCache& cache = *entry.cache;
                const ZuvFrame* own = rt.m_context.frames().empty() ? nullptr : rt.m_context.frames().back().get();
                if (entry.bound && own == entry.own && own->vars.size() == cache.bound.size()) {
                    // Bound all the way: the entries are where the previous call left them.
                    cache.frame = rt.m_context.popFrameUnlisted(cache.bound);
                    cache.unlisted = cache.frame != nullptr;
                } else {
                    rt.keepFrame(entry);
                }
                cache.busy = false;
            } else {
                rt.m_context.popFrame();
            }
            --rt.runDepth;
        };
        try {
            const std::shared_ptr<ZuvProgram>& program = source();
            entry.program = program.get();
            ZuvValue result = rt.runProgram(name, args, program, replaced, entry);
            leave();
            return result;
        } catch (...) {
            leave();
            throw;
        }
    }

    // The frames as a run's end leaves them, copied for a caller that asked for them (framesWanted):
    // out of the way of every call's end.
    [[gnu::noinline, gnu::cold]] static void keepLastFrames(ZuvRuntime& rt)
    {
        rt.lastFrames.clear();
        for (const ZuvFramePtr& frame : rt.m_context.frames()) {
            ZuvRecord copy = zuvNewRecord();
            for (const auto& [key, value] : frame->vars)
                copy->editFields().emplace_back(key, value);
            rt.lastFrames.push_back(copy);
        }
    }

    // A declaration's outcome counted; the previous call's version at this step taken again
    // inline when the step is the same as then (noteDeclarationStep does the rest).
    [[gnu::always_inline]] static void declared(ZuvRuntime& rt, Entry& entry, ZuvContext::Declared how)
    {
        entry.count(how);
        if (how == ZuvContext::Declared::Replaced || !(entry.replay || entry.recording))
            return;
        const ZuvFrameCache& cache = *entry.cache;
        const size_t step = entry.step + 1;
        if (entry.replay && !entry.settled && step < cache.steps.size() && rt.m_context.changes() == entry.changes
            && rt.m_context.structure() == entry.structure + step) {
            entry.step = step;
            rt.m_context.resumeVersion(cache.steps[step]);
            return;
        }
        rt.noteDeclarationStep(entry);
    }

    // declareAt and declared together while the call replays the previous one's declarations:
    // the name's hidden entry taken again where it lies and the step's noted version made current,
    // as the two would leave them.
    [[gnu::always_inline]] static void declareAt(ZuvRuntime& rt, Entry& entry, ZuvFrame& own, const QString& name,
                                                 ZuvValue&& value, ZuvContext::Place& place)
    {
        if (entry.replay && !entry.settled) {
            const size_t step = entry.step + 1;
            const ZuvFrameCache& cache = *entry.cache;
            if (step < cache.steps.size()
                && rt.m_context.retakeHidden(own, name, value, place, entry.changes, entry.structure + step,
                                             cache.steps[entry.step], cache.steps[step])) {
                entry.count(ZuvContext::Declared::Reused);
                entry.step = step;
                return;
            }
        }
        declared(rt, entry, rt.m_context.declareAt(own, name, std::move(value), place));
    }

    // A procedure's body, compiled at its first call (out of the way of every later one).
    [[gnu::noinline]] static void compileBody(ZuvRuntime& rt, const ZuvProgram& program, ZuvProcedure& proc)
    {
        QList<ZuvLine> body;
        if (!proc.params.isEmpty())
            body.append(ZuvLine{proc.line, QStringLiteral("PARAM ") + proc.params});
        body.append(program.lines.mid(proc.first, proc.end - proc.first));
        proc.body = rt.compileProgram(program.text, body);
        proc.frames.stepsWanted = declaresNames(*proc.body);
    }

    // Whether a leading PARAM or LOCAL line declares names: their steps are noted, so that a later
    // call takes them again and, once they replay, binds them to the frame's entries. A function
    // of parameters only binds them as one with initial values does.
    static bool declaresNames(const ZuvProgram& program)
    {
        for (size_t i = 0; i < program.declarationsEnd; ++i) {
            const ZuvStatement& s = program.statements[i];
            if (s.kind == ZuvStmt::Local || s.kind == ZuvStmt::Param)
                return true;
        }
        return false;
    }

    // "NAME = value" (a name of ASCII letters, digits and underscores, blanks, one "=" not followed
    // by another) as the assignment "NAME := value"; any other text as it is. Read by hand rather
    // than by a regular expression, which every process would compile at its first statement.
    static QString plainAssignment(const QString& text)
    {
        const auto word = [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
        };
        const auto blank = [](QChar c) {
            const char16_t u = c.unicode();
            return u == u' ' || (u >= u'\t' && u <= u'\r');
        };
        const qsizetype n = text.size();
        qsizetype name = 0;
        while (name < n && word(text[name]))
            ++name;
        qsizetype at = name;
        while (at < n && blank(text[at]))
            ++at;
        if (name == 0 || at == n || text[at] != u'=' || (at + 1 < n && text[at + 1] == u'='))
            return text;
        return text.left(name) + QStringLiteral(" :=") + text.mid(at + 1);
    }

    // An expression statement met for the first time (or evaluated by its text): parsed and run,
    // its assignment form noted for the next time.
    [[gnu::noinline]] static void expressionStatement(ZuvRuntime& rt, ZuvStatement& s)
    {
        if (!s.prepared) {
            s.evalText = plainAssignment(s.text);
            s.prepared = true;
        }
        rt.statementExpression(s, s.evalText, s.expr);
        if (s.expr && s.expr->kind == ZuvNodeKind::Binary && s.expr->op == ZuvOp::Assign
            && s.expr->children[0]->kind == ZuvNodeKind::Var) {
            s.assignTarget = s.expr->children[0].get();
            s.assignValue = s.expr->children[1].get();
            s.assignsArithmetic = ZuvRuntime::arithmeticShape(*s.assignValue);
            if (s.assignsByName)
                s.kind = ZuvStmt::Assign;
        } else if (s.expr && s.expr->kind == ZuvNodeKind::Binary && s.expr->op == ZuvOp::Assign
                   && s.expr->children[0]->kind == ZuvNodeKind::Index && s.expr->children[0]->children.size() == 2) {
            s.assignsElement = true;
        }
    }

    // FOR: the counter set and the loop's state noted; the statement to go on with.
    [[gnu::noinline]] static size_t startFor(ZuvRuntime& rt, ZuvStatement& s, size_t pc, std::vector<ForState>& forStates,
                                             size_t count)
    {
        if (!s.prepared) {
            static const QRegularExpression forRe(
                QStringLiteral("^(\\w+)\\s*:?=\\s*(.+?)\\s+TO\\s+(.+?)(?:\\s+STEP\\s+(.+))?$"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = forRe.match(s.rest);
            if (!m.hasMatch())
                throw ZuvError(QStringLiteral("Neispravan FOR"));
            s.name = m.captured(1).toUpper();
            s.names = {m.captured(2), m.captured(3), m.captured(4)};
            s.prepared = true;
        }
        const ZuvNumber start = forNumber(rt.statementExpression(s, s.names[0], s.expr));
        const ZuvNumber end = forNumber(rt.statementExpression(s, s.names[1], s.expr2));
        const ZuvNumber step = s.names[2].isEmpty() ? ZuvNumber::fromInt(1)
                                                    : forNumber(rt.statementExpression(s, s.names[2], s.expr3));
        if (step.isZero())
            throw ZuvError(QStringLiteral("FOR STEP ne može biti nula"));
        // The counter's slot found once while the names stay as they were (NEXT keeps its own).
        if (s.slotVersion != rt.m_context.version() || !s.slot) {
            s.slot = rt.m_context.slotForPut(s.name);
            s.slotVersion = rt.m_context.version();
        }
        *static_cast<ZuvValue*>(s.slot) = ZuvValue(start);
        const bool skipLoop = step.sign() > 0 ? start.compareTo(end) > 0 : start.compareTo(end) < 0;
        if (skipLoop)
            return static_cast<size_t>(s.pair) + 1;
        if (forStates.empty())
            forStates.resize(count);
        ForState& state = forStates[static_cast<size_t>(s.forSlot)];
        state.active = true;
        state.end = end;
        state.step = step;
        state.upward = step.sign() > 0;
        state.small = end.fitsInt64() && step.fitsInt64() && end.decimals() == step.decimals();
        state.decimals = step.decimals();
        state.endMantissa = end.fitsInt64() ? end.smallMantissa() : 0;
        state.stepMantissa = step.fitsInt64() ? step.smallMantissa() : 0;
        state.var = s.name;
        return pc + 1;
    }

    // PARAM of a call that binds its declarations (CallEntry::bound): the arguments made in the
    // next entries of the unlisted frame, which wait nil.
    [[gnu::always_inline]] static void bindParameters(ZuvRuntime& rt, const ZuvStatement& s, const ZuvArgs& args,
                                                      Entry& entry, ZuvFrame& own, bool last)
    {
        ZuvValue* const* const bound = entry.cache->bound.data() + entry.step;
        const size_t count = static_cast<size_t>(s.names.size());
        const ZuvValue* const given = args.begin();
        for (size_t k = 0, taken = std::min(count, args.size()); k < taken; ++k)
            new (bound[k]) ZuvValue(given[k]);
        entry.step += count;
        if (last)
            settleBound(rt, entry, own);
    }

    // LOCAL of a call that binds its declarations: each initial value made in the next entry. The
    // values read no name declared after their own (see quietValue), so the entries not yet made,
    // visible and nil, are never seen; every lookup finds what it finds after the declarations,
    // whose version is current, and the lookups kept from the previous call hold.
    [[gnu::always_inline]] static void bindLocals(ZuvRuntime& rt, ZuvStatement& s, Entry& entry, ZuvFrame& own, bool last)
    {
        ZuvValue* const* const bound = entry.cache->bound.data() + entry.step;
        const QString* const texts = s.declTexts.data();
        const size_t count = s.decls.size();
        for (size_t i = 0; i < count; ++i) {
            if (texts[i].isEmpty())
                continue;
            // Made by their trees (see bindable), no routines installed (see bindsDeclarations).
            const ZuvNode& value = *s.decls[i].second;
            // A literal as eval gives it, counted, without the call.
            if (value.kind == ZuvNodeKind::Lit && rt.expressionCount + 1 < rt.expressionCheckAt()) {
                ++rt.expressionCount;
                new (bound[i]) ZuvValue(value.literal);
            } else {
                new (bound[i]) ZuvValue(rt.evalStatementValue(value));
            }
        }
        entry.step += count;
        if (last)
            settleBound(rt, entry, own);
    }

    // After the last bound declaration: every entry taken. When something changed a name on the
    // way (a value that still dropped the lookups), the previous call's versions are left for good.
    [[gnu::always_inline]] static void settleBound(ZuvRuntime& rt, Entry& entry, ZuvFrame& own)
    {
        ZuvFrameCache& cache = *entry.cache;
        const size_t count = entry.step;
        entry.declared += count;
        entry.reused += count;
        if (!rt.m_context.tookUnlisted(entry.changes, entry.structure, cache.steps.back(), count)) {
            entry.replay = false;
            cache.stepsDone = false;
            cache.steps.clear();
            cache.bodyVersion = 0;
        }
        rt.settleDeclarations(entry, own);
    }

    // An initial value that reads no name by its text but the ones not among `later` (the name
    // being declared and the ones after it), calls only constant functions and changes nothing:
    // what it gives and counts does not depend on which of the frame's entries are listed hidden.
    static bool quietValue(const ZuvRuntime& rt, const ZuvNode& n, const QString* const* later, size_t laterCount)
    {
        switch (n.kind) {
        case ZuvNodeKind::Lit:
            return true;
        case ZuvNodeKind::Var:
            for (size_t i = 0; i < laterCount; ++i) {
                if (*later[i] == n.name)
                    return false;
            }
            return true;
        case ZuvNodeKind::Call: {
            if (n.callForm != ZuvCallForm::Plain || n.children.size() > 8 || n.cacheVersion != rt.m_functionsVersion
                || !n.cacheDirect)
                return false;
            const auto plain = reinterpret_cast<ZuvPlainFunction>(n.cacheDirect);
            if (std::find(rt.m_constantFunctions.begin(), rt.m_constantFunctions.end(), plain) == rt.m_constantFunctions.end())
                return false;
            break;
        }
        case ZuvNodeKind::Binary:
            // Comparisons and arithmetic: both operands always evaluated, nothing assigned.
            if (n.op < ZuvOp::Eq || n.op > ZuvOp::Mod)
                return false;
            break;
        case ZuvNodeKind::Unary:
            if (n.op != ZuvOp::Neg && n.op != ZuvOp::Plus && n.op != ZuvOp::Not)
                return false;
            break;
        default:
            return false;
        }
        for (const ZuvNodePtr& child : n.children) {
            if (!quietValue(rt, *child, later, laterCount))
                return false;
        }
        return true;
    }

    // Whether a body's leading declarations can be bound: PARAM and LOCAL lines only, of names
    // each declared once, with quiet initial values (their trees already made).
    static bool bindable(const ZuvRuntime& rt, const ZuvProgram& body, size_t& names)
    {
        std::vector<const QString*> order;
        for (size_t i = 0; i < body.declarationsEnd; ++i) {
            const ZuvStatement& s = body.statements[i];
            if (!s.prepared)
                return false;
            if (s.kind == ZuvStmt::Param) {
                for (const QString& name : s.names)
                    order.push_back(&name);
            } else if (s.kind == ZuvStmt::Local) {
                for (const auto& decl : s.decls)
                    order.push_back(&decl.first);
            } else {
                return false;
            }
        }
        for (size_t i = 0; i < order.size(); ++i) {
            for (size_t j = i + 1; j < order.size(); ++j) {
                if (*order[i] == *order[j])
                    return false;
            }
        }
        size_t at = 0;
        for (size_t i = 0; i < body.declarationsEnd; ++i) {
            const ZuvStatement& s = body.statements[i];
            if (s.kind == ZuvStmt::Param) {
                at += static_cast<size_t>(s.names.size());
                continue;
            }
            for (size_t d = 0; d < s.decls.size(); ++d, ++at) {
                if (s.declTexts[d].isEmpty())
                    continue;
                if (!s.decls[d].second || !quietValue(rt, *s.decls[d].second, order.data() + at, order.size() - at))
                    return false;
            }
        }
        names = order.size();
        return true;
    }

    // The leading declarations of a call that binds them, from the one at `pc` (whose step the
    // statement loop has begun) on, in one go: each next line's step is begun here as the loop
    // begins it, and `line` names it for an error. At a line the loop would do more for (a check
    // point, a hook, a table to load) the loop goes on from it. The statement to go on with.
    [[gnu::always_inline]] static size_t bindLines(ZuvRuntime& rt, ZuvProgram& program, const ZuvArgs& args,
                                                   Entry& entry, ZuvFrame& own, size_t pc, int& line)
    {
        std::vector<ZuvStatement>& statements = program.statements;
        const size_t end = program.declarationsEnd;
        for (;;) {
            ZuvStatement& s = statements[pc];
            const bool last = pc + 1 == end;
            if (s.kind == ZuvStmt::Param)
                bindParameters(rt, s, args, entry, own, last);
            else
                bindLocals(rt, s, entry, own, last);
            if (++pc == end)
                break;
            if (rt.stepCount + 1 >= rt.stepCheckAt() || rt.stepHook
                || !rt.m_areaLoaders.empty())
                break;
            ++rt.stepCount;
            const ZuvStatement& next = statements[pc];
            rt.callStack.back().line = next.line;
            line = next.line;
        }
        line = 0;
        return pc;
    }

    // The leading declarations of a call that binds them, before the statement loop: each line
    // counted and made current as the loop would. bindsDeclarations found no check point within
    // them; a line the loop would do more for (a check point, a hook, a table to load) is left to
    // the loop, which goes on binding from it. The statement to go on with.
    [[gnu::always_inline]] static ZuvStatement* bindAll(ZuvRuntime& rt, ZuvProgram& program, const ZuvArgs& args,
                                                        Entry& entry, ZuvFrame& own, const QString& name)
    {
        ZuvStatement* const statements = program.statements.data();
        const size_t end = program.declarationsEnd;
        size_t pc = 0;
        try {
            for (; pc < end; ++pc) {
                if (rt.stepCount + 1 >= rt.stepCheckAt() || rt.stepHook || !rt.m_areaLoaders.empty()) [[unlikely]]
                    break;
                ZuvStatement& s = statements[pc];
                ++rt.stepCount;
                rt.callStack.back().line = s.line;
                if (s.kind == ZuvStmt::Param)
                    bindParameters(rt, s, args, entry, own, pc + 1 == end);
                else
                    bindLocals(rt, s, entry, own, pc + 1 == end);
            }
        } catch (...) {
            rethrowLocated(name, statements[pc].line);
        }
        return statements + pc;
    }

    // A PARAM, LOCAL or PUBLIC line at `pc` (whose step the statement loop has begun), out of the
    // loop's way: the statement to go on with.
    [[gnu::noinline]] static size_t declaration(ZuvRuntime& rt, ZuvProgram& program, const ZuvArgs& args, Entry& entry,
                                                ZuvFrame& own, size_t pc, int& line)
    {
        // Only PARAM and LOCAL lines are ever bound (see bindable).
        if (entry.bound && pc + 1 < program.declarationsEnd)
            return bindLines(rt, program, args, entry, own, pc, line);
        ZuvStatement& s = program.statements[pc];
        if (s.kind == ZuvStmt::Param)
            declareParameters(rt, s, args, entry, own, pc + 1 == program.declarationsEnd);
        else
            declare(rt, s, entry, own, pc + 1 == program.declarationsEnd);
        return pc + 1;
    }

    // PARAM: the arguments bound to the names in the own frame (`last`: the last leading declaration).
    [[gnu::noinline]] static void declareParameters(ZuvRuntime& rt, ZuvStatement& s, const ZuvArgs& args, Entry& entry,
                                                    ZuvFrame& own, bool last)
    {
        if (entry.bound && !entry.settled)
            return bindParameters(rt, s, args, entry, own, last);
        if (!s.prepared) {
            for (const QString& piece : zuvSplit(s.rest))
                s.names.append(piece.toUpper());
            s.prepared = true;
        }
        if (entry.cache && s.places.size() != static_cast<size_t>(s.names.size()))
            s.places.resize(static_cast<size_t>(s.names.size()));
        // Read through a const list: no check of the list's sharing at each name.
        const QStringList& names = s.names;
        for (qsizetype i = 0, count = names.size(); i < count; ++i) {
            const size_t k = static_cast<size_t>(i);
            ZuvValue value = k < args.size() ? args[k] : ZuvValue();
            if (!entry.cache) {
                entry.count(rt.m_context.declareIn(own, names[i], std::move(value)));
                continue;
            }
            declareAt(rt, entry, own, names[i], std::move(value), s.places[k]);
        }
        if (entry.cache && last)
            rt.settleDeclarations(entry, own);
    }

    // LOCAL, PRIVATE and PUBLIC: each name with its initial value.
    [[gnu::noinline]] static void declare(ZuvRuntime& rt, ZuvStatement& s, Entry& entry, ZuvFrame& own, bool last)
    {
        if (entry.bound && !entry.settled)
            return bindLocals(rt, s, entry, own, last);
        if (!s.prepared) {
            static const QRegularExpression item(QStringLiteral("^(\\w+)(?:\\s*:=\\s*(.*))?$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
            std::vector<std::pair<QString, ZuvNodePtr>> decls;
            std::vector<QString> texts;
            for (const QString& piece : zuvSplit(s.rest)) {
                const QRegularExpressionMatch m = item.match(piece);
                if (!m.hasMatch())
                    throw ZuvError(QStringLiteral("Neispravna deklaracija"));
                decls.emplace_back(m.captured(1).toUpper(), nullptr);
                texts.push_back(m.captured(2).trimmed());
            }
            s.decls = std::move(decls);
            s.declTexts = std::move(texts);
            s.places.resize(s.decls.size());
            s.prepared = true;
        }
        // The statement's lists stay as they are while it runs (a recursive call of it has no kept
        // frame, so it leaves the places alone): they, their sizes and the statement's kind are read
        // once, not again after each value's evaluation.
        const bool isPublic = s.kind == ZuvStmt::Public;
        const bool kept = entry.cache != nullptr;
        const auto* decls = s.decls.data();
        ZuvContext::Place* places = s.places.data();
        for (size_t i = 0, count = s.decls.size(); i < count; ++i) {
            ZuvValue value = rt.declaredValue(s, i);
            if (isPublic) {
                rt.m_context.setPublic(decls[i].first, value);
            } else if (!kept) {
                entry.count(rt.m_context.declareIn(own, decls[i].first, std::move(value)));
            } else {
                declareAt(rt, entry, own, decls[i].first, std::move(value), places[i]);
            }
        }
        if (entry.cache && last)
            rt.settleDeclarations(entry, own);
    }

    [[gnu::noinline]] static void defaultTo(ZuvRuntime& rt, ZuvStatement& s)
    {
        static const QRegularExpression defaultRe(QStringLiteral("^(\\w+)\\s+TO\\s+(.+)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = defaultRe.match(s.rest);
        if (!m.hasMatch())
            throw ZuvError(QStringLiteral("Neispravan DEFAULT"));
        const QString var = m.captured(1);
        if (rt.m_context.get(var).isNil())
            rt.m_context.put(var, rt.statementExpression(s, m.captured(2), s.expr));
    }

    [[gnu::noinline]] static void select(ZuvRuntime& rt, ZuvStatement& s)
    {
        const QString upper = s.rest.toUpper();
        if (rt.findArea(upper))
            rt.selectAsync(ZuvValue(upper));
        else
            rt.selectAsync(rt.statementExpression(s, s.rest, s.expr));
    }

    // NAME := LEFT(NAME, count) as ZuvRuntime::leftInPlace makes it: false, with nothing done, where
    // the call goes its general way. The call's value, when made, is stored by the general
    // assignment (no date variable is known then, so it stores as the statement's own store would).
    [[gnu::noinline]] static bool assignLeft(ZuvRuntime& rt, const ZuvNode& target, const ZuvNode& valueNode)
    {
        ZuvValue cut;
        const int done = rt.leftInPlace(target, valueNode, cut);
        if (done == 2) {
            rt.assignVar(target, cut);
            rt.trackAssignmentType(target.name, cut);
        }
        return done != 0;
    }

    // NAME := value, its tree made and run as parsed: the store where the name is known, done in
    // place of the value's general assignment.
    [[gnu::always_inline]] static void assignName(ZuvRuntime& rt, const ZuvStatement& s)
    {
        const ZuvNode& target = *s.assignTarget;
        const ZuvNode& valueNode = *s.assignValue;
        if (s.assignsArithmetic) {
            if (rt.assignArithmeticInline(target, valueNode))
                return;
            // The root node counts as evaluated; the target is a place, not an evaluation.
            rt.countExpression();
            if (rt.assignArithmetic(target, valueNode))
                return;
        } else {
            rt.countExpression();
        }
        // A value noted as not extending the target (shape 2) skips the append's checks.
        if (valueNode.shape != 2 && rt.appendAssign(target, valueNode, nullptr))
            return;
        // c := LEFT(c, n): the variable's text cut where it lies, or the call's value stored.
        if (valueNode.callShape == ZuvCallShape::LeftOfName && assignLeft(rt, target, valueNode)) [[unlikely]]
            return;
        ZuvValue value = rt.eval(valueNode);
        ZuvValue* slot = rt.varSlot(target);
        if (slot && rt.dateVariables.isEmpty()) [[likely]] {
            if (value.isText() && slot->isText()) {
                // A text replacing a text (c := LEFT(c, n) at every turn): the old buffer shelved
                // inline, the new one moved in.
                value.moveTextInto(slot->mutableText());
                return;
            }
            if (!value.isDateOrEmpty()) {
                *slot = std::move(value);
                return;
            }
        }
        rt.assignVar(target, value);
        rt.trackAssignmentType(target.name, value);
    }
};

// Names already looked up at the current version, whole mantissas of the same decimals, a sum or
// difference that fits, and no check due within the four counts: nothing can run in between, so the
// root and the three nodes of the operation are counted at once.
inline bool ZuvRuntime::assignArithmeticInline(const ZuvNode& target, const ZuvNode& value)
{
    if (value.op == ZuvOp::Mul || !plainVariables() || !dateVariables.isEmpty())
        return false;
    const std::uint64_t version = m_context.version();
    const auto cached = [version](const ZuvNode& n) -> const ZuvValue* {
        if (n.kind == ZuvNodeKind::Lit)
            return &n.literal;
        return n.cacheVersion == version ? static_cast<const ZuvValue*>(n.cacheSlot) : nullptr;
    };
    const ZuvValue* a = cached(*value.children[0]);
    const ZuvValue* b = cached(*value.children[1]);
    ZuvValue* slot = target.cacheVersion == version ? static_cast<ZuvValue*>(target.cacheSlot) : nullptr;
    if (!a || !b || !slot || !a->isNumber() || !b->isNumber() || !slot->isNumber())
        return false;
    const ZuvNumber& x = a->number();
    const ZuvNumber& y = b->number();
    std::int64_t mantissa;
    if (!x.fitsInt64() || !y.fitsInt64() || x.decimals() != y.decimals()
        || (value.op == ZuvOp::Add ? __builtin_add_overflow(x.smallMantissa(), y.smallMantissa(), &mantissa)
                                   : __builtin_sub_overflow(x.smallMantissa(), y.smallMantissa(), &mantissa))
        || expressionCount + 4 >= expressionCheckAt())
        return false;
    expressionCount += 4;
    slot->mutableNumber() = ZuvNumber::fromInt(mantissa, x.decimals());
    return true;
}

void ZuvRuntime::noteDeclarationStep(CallEntry& entry)
{
    if (entry.settled)
        return;
    ZuvFrameCache& cache = *entry.cache;
    ++entry.step;
    const bool onlyDeclarations
        = m_context.changes() == entry.changes && m_context.structure() == entry.structure + entry.step;
    if (entry.replay) {
        if (onlyDeclarations && entry.step < cache.steps.size()) {
            m_context.resumeVersion(cache.steps[entry.step]);
            return;
        }
        // Off the previous call's road: fresh versions from here on, and nothing noted.
        entry.replay = false;
        cache.stepsDone = false;
        cache.steps.clear();
        return;
    }
    if (!entry.recording)
        return;
    if (onlyDeclarations) {
        cache.steps.push_back(m_context.version());
    } else {
        entry.recording = false;
        cache.steps.clear();
    }
}

void ZuvRuntime::listHidden(ZuvFrame& own)
{
    // As popFrameKept leaves them.
    own.hidden.clear();
    own.hidden.reserve(own.vars.size());
    for (auto& [name, value] : own.vars)
        own.hidden.push_back(&value);
}

void ZuvRuntime::keepFrame(CallEntry& entry)
{
    ZuvFrameCache& cache = *entry.cache;
    const ZuvFrame* own = m_context.frames().empty() ? nullptr : m_context.frames().back().get();
    bool unlisted = own && own == entry.own && entry.settled && entry.program && cache.stepsDone
        && cache.stepsFrame == own && cache.stepsWanted;
    if (unlisted && (cache.boundBody != entry.program || cache.boundFunctions != m_functionsVersion)) {
        size_t names = 0;
        cache.boundBody = entry.program;
        cache.boundFunctions = m_functionsVersion;
        cache.boundQuiet = ZuvInterpreter::bindable(*this, *entry.program, names);
        cache.boundStatements = entry.program->declarationsEnd;
        cache.bound.assign(names, nullptr);
    }
    unlisted = unlisted && cache.boundQuiet && own->vars.size() == cache.bound.size()
        && cache.steps.size() == cache.bound.size() + 1;
    if (unlisted) {
        // The entries the declarations took, in their order; with as many names in the frame, they
        // are all of its entries.
        size_t k = 0;
        for (size_t i = 0; i < cache.boundStatements && unlisted; ++i) {
            for (const ZuvContext::Place& place : entry.program->statements[i].places) {
                if (place.frame != own || k >= cache.bound.size()) {
                    unlisted = false;
                    break;
                }
                cache.bound[k++] = place.slot;
            }
        }
        unlisted = unlisted && k == cache.bound.size();
    }
    if (unlisted) {
        cache.frame = m_context.popFrameUnlisted(cache.bound);
        cache.unlisted = cache.frame != nullptr;
    } else {
        cache.frame = m_context.popFrameKept();
    }
}

void ZuvRuntime::settleDeclarations(CallEntry& entry, ZuvFrame& own)
{
    entry.settled = true;
    if (entry.cache)
        entry.cache->boundExpressions = expressionCount - entry.expressions;
    const size_t declared = entry.declared;
    const size_t reused = entry.reused;
    ZuvFrameCache& cache = *entry.cache;
    if (!own.hidden.empty())
        ZuvContext::dropHidden(own);
    if (entry.recording && m_context.changes() == entry.changes
        && m_context.structure() == entry.structure + entry.step)
        cache.stepsDone = true;
    // Nothing but the declarations changed names, and only in the own frame.
    const bool clean = m_context.changes() == entry.changes && own.vars.size() == declared;
    if (clean && reused == declared && cache.bodyVersion != 0 && cache.entryVersion == entry.version) {
        // The same names at the same places as at this point of the previous call, seen from the
        // same caller's view.
        m_context.resumeVersion(cache.bodyVersion);
    } else if (clean) {
        cache.entryVersion = entry.version;
        cache.bodyVersion = m_context.version();
    } else {
        cache.bodyVersion = 0;
    }
}

inline ZuvValue ZuvRuntime::declaredValue(ZuvStatement& s, size_t i)
{
    if (s.declTexts[i].isEmpty())
        return {};
    return statementExpression<true>(s, s.declTexts[i], s.decls[i].second);
}

struct ZuvRuntime::ProcedureCall
{
    std::shared_ptr<ZuvProgram> program; // kept for as long as the entry lives
    size_t index = 0;
    QString fullName;
    QString file;
    // Tells this entry's texts from another's that a frame cache may hold (see ZuvFrameCache::callOf).
    std::uint64_t serial = zuvNextVersion();
    ZuvValue operator()(ZuvRuntime& rt, const ZuvArgs& args) const { return rt.runProcedure(*this, args); }
};

const ZuvRuntime::ProcedureCall* ZuvRuntime::procedureOf(const ZuvFunction& handler)
{
    return handler.target<ProcedureCall>();
}

ZuvValue ZuvRuntime::runEntered(const QString& name, const QString& file, const ZuvArgs& args, ProgramSource getProgram,
                                void* context)
{
    return ZuvInterpreter::enter(
        *this, name, file, args, [&]() -> const std::shared_ptr<ZuvProgram>& { return getProgram(*this, context); },
        nullptr, 0);
}

// Hot, with the evaluator's calls (see zuvCallOfOne).
[[gnu::hot]] ZuvValue ZuvRuntime::runProcedure(const ProcedureCall& procedure, const ZuvArgs& args)
{
    ZuvProgram& program = *procedure.program;
    ZuvProcedure& proc = program.procedures[procedure.index];
    if (!proc.body) [[unlikely]]
        ZuvInterpreter::compileBody(*this, program, proc);
    // The body stays with the procedure for as long as this entry lives.
    return ZuvInterpreter::enter(
        *this, procedure.fullName, procedure.file, args, [&]() -> const std::shared_ptr<ZuvProgram>& { return proc.body; },
        &proc.frames, procedure.serial);
}

[[gnu::hot]] ZuvValue ZuvRuntime::runProgram(const QString& name, const ZuvArgs& args, const std::shared_ptr<ZuvProgram>& program,
                                std::vector<std::pair<QString, std::shared_ptr<ZuvFunction>>>& replaced,
                                CallEntry& entry)
{
    // Procedures live in the function table exactly while this run goes on.
    for (size_t i = 0; i < program->procedures.size(); ++i) {
        const ZuvProcedure& procedure = program->procedures[i];
        auto existing = m_functions.find(procedure.name);
        replaced.emplace_back(procedure.name, existing != m_functions.end() ? existing->second : nullptr);
        setFunctionEntry(procedure.name, std::make_shared<ZuvFunction>(
            ProcedureCall{program, i, name + QStringLiteral("::") + procedure.name, callStack.back().file}));
    }
    if (!program->procedures.empty())
        m_functionsVersion = zuvNextVersion();
    if (program->structureError)
        throw ZuvError(*program->structureError);

    // The list is made whole by compileProgram and never grows or shrinks while it runs: its
    // statements are read in place, not found again through the list at every one.
    ZuvStatement* const statements = program->statements.data();
    // The frame runEntered pushed for this run: the context holds it until the run has left (a
    // debugger that shows other levels meanwhile keeps the list it swapped out), so it is named
    // here without a reference count of its own taken and given back at every call.
    ZuvFrame* const ownFrame = m_context.frames().back().get();
    std::vector<ForState> forStates;
    const size_t count = program->statements.size();
    // The leading declarations settle after the last of them (out of the loop's way).
    if (entry.cache && program->declarationsEnd == 0)
        settleDeclarations(entry, *ownFrame);
    // The statement to run, walked by pointer: the usual step to the next one is an addition. A
    // call that binds its declarations has them made first.
    ZuvStatement* at = entry.bound ? ZuvInterpreter::bindAll(*this, *program, args, entry, *ownFrame, name) : statements;
    ZuvStatement* const end = statements + count;
    // The ELSEIF whose condition is being tried: its errors name its line, not the IF's.
    int elseIfLine = 0;
    while (at < end) {
        ZuvStatement& s = *at;
        ++stepCount;
        // As for expressions: every 256th statement yields, and the budget is checked in between.
        if (stepCount >= stepCheckAt()) {
            throwIfCancelled();
            if (stepCount > stepLimit && !executionControl)
                commandLimit(s.line, false);
            if (compiledExpressions) {
                if (sliceOver())
                    yieldToHost();
            } else if ((stepCount & 255) == 0) {
                yieldToHost();
            }
            setStepCheckAt(nextCheck(stepCount, 256, stepLimit));
        }
        try {
            callStack.back().line = s.line;
            if (stepHook)
                stepHook(name, s.line, s.text, *this);
            if (selectedNeedsLoading())
                ensureArea();
            ZuvStatement* next = at + 1;
            switch (s.kind) {
            case ZuvStmt::Assign:
                if (parsesStatement(s)) {
                    ZuvInterpreter::assignName(*this, s);
                    break;
                }
                ZuvInterpreter::expressionStatement(*this, s);
                break;
            case ZuvStmt::Other:
                if (!s.assignsByName && statementHook && statementHook(s.keyword, s.rest))
                    break;
                if (s.assignTarget && parsesStatement(s)) {
                    ZuvInterpreter::assignName(*this, s);
                    break;
                }
                if (s.assignsElement && parsesStatement(s)) {
                    // The root node counts as evaluated; the value is not kept.
                    countExpression();
                    if (!assignElementInPlace(*s.expr, nullptr))
                        assign(*s.expr);
                    break;
                }
                ZuvInterpreter::expressionStatement(*this, s);
                break;
            case ZuvStmt::If: {
                if (statementTruth(s, s.rest, s.expr))
                    break;
                next = statements + s.pair + 1;
                // A false condition tries the ELSEIF conditions in turn, marking none of their lines.
                for (int branch : s.branches) {
                    ZuvStatement& b = statements[static_cast<size_t>(branch)];
                    elseIfLine = b.line;
                    if (statementTruth(b, b.rest, b.expr)) {
                        next = statements + branch + 1;
                        break;
                    }
                }
                elseIfLine = 0;
                break;
            }
            case ZuvStmt::Else:
                next = statements + s.pair + 1;
                break;
            case ZuvStmt::ElseIf:
                // The branch before it ran to its end.
                next = statements + s.branchEnd + 1;
                break;
            case ZuvStmt::EndIf:
            case ZuvStmt::EndCase:
                break;
            case ZuvStmt::While:
                if (!statementTruth(s, s.rest, s.expr))
                    next = statements + s.pair + 1;
                break;
            case ZuvStmt::EndDo: {
                next = statements + s.pair;
                // The loop's WHILE is the next step: taken here as the loop would take it (counted,
                // its line current and naming its errors) while no check point, hook or table to
                // load falls on it, so that a turn of the loop costs one dispatch, not two.
                if (stepCount + 1 >= stepCheckAt() || stepHook || !m_areaLoaders.empty())
                    break;
                ZuvStatement& opener = *next;
                ++stepCount;
                callStack.back().line = opener.line;
                elseIfLine = opener.line;
                const bool holds = statementTruth(opener, opener.rest, opener.expr);
                elseIfLine = 0;
                next = holds ? next + 1 : statements + opener.pair + 1;
                break;
            }
            case ZuvStmt::For:
                next = statements
                       + ZuvInterpreter::startFor(*this, s, static_cast<size_t>(at - statements), forStates, program->forCount);
                break;
            case ZuvStmt::Next: {
                const size_t opener = static_cast<size_t>(s.pair);
                const size_t place = static_cast<size_t>(statements[opener].forSlot);
                if (forStates.empty() || !forStates[place].active)
                    break;
                ForState& state = forStates[place];
                ZuvValue* slot;
                if (s.slotVersion == m_context.version()) {
                    slot = static_cast<ZuvValue*>(s.slot);
                } else {
                    slot = m_context.find(state.var);
                    if (!slot)
                        throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + state.var);
                    s.slotVersion = m_context.version();
                    s.slot = slot;
                }
                if (!slot->isNumber())
                    forNumber(*slot);
                ZuvNumber& counter = slot->mutableNumber();
                std::int64_t stepped;
                bool goesOn;
                if (state.small && counter.fitsInt64() && counter.decimals() == state.decimals
                    && !__builtin_add_overflow(counter.smallMantissa(), state.stepMantissa, &stepped)) {
                    counter = ZuvNumber::fromInt(stepped, state.decimals);
                    goesOn = state.upward ? stepped <= state.endMantissa : stepped >= state.endMantissa;
                } else {
                    counter = counter + state.step;
                    const int c = counter.compareTo(state.end);
                    goesOn = state.upward ? c <= 0 : c >= 0;
                }
                if (goesOn) {
                    next = statements + opener + 1;
                } else {
                    state.active = false;
                }
                break;
            }
            case ZuvStmt::DoCase: {
                next = statements + s.pair + 1;
                for (int branch : s.branches) {
                    ZuvStatement& b = statements[static_cast<size_t>(branch)];
                    if (b.kind == ZuvStmt::Otherwise) {
                        next = statements + branch + 1;
                        break;
                    }
                    callStack.back().line = b.line;
                    if (statementTruth(b, b.rest, b.expr)) {
                        next = statements + branch + 1;
                        break;
                    }
                }
                break;
            }
            case ZuvStmt::Case:
            case ZuvStmt::Otherwise:
                next = statements + s.branchEnd + 1;
                break;
            case ZuvStmt::Loop:
                if (!s.rest.isEmpty() && !statementTruth(s, s.rest, s.expr))
                    break;
                next = statements + statements[static_cast<size_t>(s.loop)].pair;
                break;
            case ZuvStmt::Exit:
                if (!s.rest.isEmpty() && !statementTruth(s, s.rest, s.expr))
                    break;
                if (!forStates.empty() && statements[static_cast<size_t>(s.loop)].forSlot >= 0)
                    forStates[static_cast<size_t>(statements[static_cast<size_t>(s.loop)].forSlot)].active = false;
                next = statements + statements[static_cast<size_t>(s.loop)].pair + 1;
                break;
            case ZuvStmt::Return:
                if (s.rest.isEmpty())
                    return {};
                return statementExpression<true>(s, s.rest, s.expr);
            case ZuvStmt::Stop:
                throw ZuvCancelled();
            case ZuvStmt::Param:
            case ZuvStmt::Local:
            case ZuvStmt::Public:
                next = statements
                       + ZuvInterpreter::declaration(*this, *program, args, entry, *ownFrame,
                                                     static_cast<size_t>(at - statements), elseIfLine);
                break;
            case ZuvStmt::Default:
                ZuvInterpreter::defaultTo(*this, s);
                break;
            case ZuvStmt::Select:
                ZuvInterpreter::select(*this, s);
                break;
            case ZuvStmt::Variable:
                if (!m_variableHook)
                    throw ZuvError(QStringLiteral("VARIABLE skladište nije povezano"));
                m_variableHook(s.rest);
                break;
            default:
                // Every statement's kind is one of the above (compileProgram sets no other), so the
                // dispatch needs no check of its range.
                __builtin_unreachable();
            }
            at = next;
        } catch (...) {
            rethrowLocated(name, elseIfLine ? elseIfLine : s.line);
        }
    }
    return {};
}

} // namespace zuv
