#include "legacy/reports/zuv_io.h"

#include "legacy/reports/zuv_io_call.h"
#include "legacy/reports/zuv_io_syntax.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/interpreter/zuv_ticks.h"
#include "legacy/layout/zuv_frp_prepared.h"

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>

namespace zuv {

namespace {

// The time slice of a script that yields by time, tested at every statement: the exact clock is
// read only once the coarse one, far cheaper to read, allows that the slice may be over. The quiet
// part is measured between two coarse readings: however far that clock lags the exact one, the lag
// grows by at most its resolution while the script runs; a millisecond more covers rounding.
class IoSlice
{
public:
    explicit IoSlice(qint64 ms)
        : m_ms(ms)
    {
#ifdef CLOCK_MONOTONIC_COARSE
        timespec resolution{};
        if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0)
            m_quietNs = (ms + 1) * 1000000 - (std::int64_t(resolution.tv_sec) * 1000000000 + resolution.tv_nsec) - 1000000;
#endif
        restart();
    }
    bool over()
    {
        // Once the coarse clock has passed the quiet part it stays past it (it never goes back)
        // until the next restart: only the exact clock is read from then on.
        if (!m_pastQuiet) {
            if (m_quietNs > 0 && coarseNs() - m_coarseStart < m_quietNs)
                return false;
            m_pastQuiet = true;
        }
        // Then the processor's counter, where it is a clock: over means a whole millisecond past
        // the slice, which leaves that millisecond for the counter's rate.
        if (m_ticks.certainlyWithin(m_ms * 1000000))
            return false;
#ifdef CLOCK_MONOTONIC_COARSE
        // Whole milliseconds on the monotonic clock, as QElapsedTimer counts them, read directly.
        return (exactNs() - m_exactStart) / 1000000 > m_ms;
#else
        return m_exact.elapsed() > m_ms;
#endif
    }
    void restart()
    {
        // The coarse start never later than the exact one.
        m_pastQuiet = false;
        m_coarseStart = coarseNs();
        m_ticks.start();
#ifdef CLOCK_MONOTONIC_COARSE
        m_exactStart = exactNs();
#else
        m_exact.start();
#endif
    }

private:
    static std::int64_t coarseNs() { return ZuvRuntime::coarseNanoseconds(); }
#ifdef CLOCK_MONOTONIC_COARSE
    static std::int64_t exactNs() { return ZuvRuntime::exactNanoseconds(); }
#endif

    qint64 m_ms;
    std::int64_t m_quietNs = 0; // below this much on the coarse clock the slice cannot be over
    std::int64_t m_coarseStart = 0;
    bool m_pastQuiet = false; // the coarse clock passed the quiet part since the last restart
    ZuvTickGate m_ticks;
#ifdef CLOCK_MONOTONIC_COARSE
    std::int64_t m_exactStart = 0;
#else
    QElapsedTimer m_exact;
#endif
};

// Whether a field name is RBR in upper case. An ASCII name (as field names are) keeps its length
// in upper case, and only r and R are R there, b and B are B: it is compared as it is.
bool namesNumbering(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() >= 128)
            return name.toUpper() == QLatin1String("RBR");
    }
    return name.size() == 3 && (name[0].unicode() & ~0x20) == u'R' && (name[1].unicode() & ~0x20) == u'B'
           && (name[2].unicode() & ~0x20) == u'R';
}

// A REPL of nothing but RBR on a table walked by TIP+DTOS(DAT_NAL)+BRDOK leaves its walk order
// valid: the numbering pass of a calculation then does not sort the table again for every record.
bool changesOnlyNumbering(const ZuvValue& pairs)
{
    if (!pairs.isArray())
        return false;
    const ZuvList& items = pairs.array()->items;
    if (!items.empty() && items[0].isText())
        return namesNumbering(items[0].text());
    for (const ZuvValue& pair : items) {
        if (!pair.isArray() || pair.array()->items.empty() || !namesNumbering(zuvValueText(pair.array()->items[0])))
            return false;
    }
    return true;
}

bool changesOnlyNumbering(const std::vector<ZuvDbf::Pair>& pairs)
{
    for (const ZuvDbf::Pair& pair : pairs) {
        if (pair.name == nullptr || !namesNumbering(zuvValueText(*pair.name)))
            return false;
    }
    return true;
}

bool numberedByDocument(const ZuvDbf::Meta& meta)
{
    if (meta.activeKey < 1 || meta.activeKey > meta.keys.size())
        return false;
    // Asked at every REPL of the numbering pass, mostly of one key: the answer for the very text
    // judged last holds. That text is held here, so its units can neither change nor go meanwhile.
    const QString& key = meta.keys[meta.activeKey - 1];
    thread_local QString judged;
    thread_local bool judgedNumbered = false;
    if (!judged.isNull() && judged.constData() == key.constData() && judged.size() == key.size())
        return judgedNumbered;
    // Blanks passed over and letters in either case.
    static constexpr QLatin1StringView kKey("TIP+DTOS(DAT_NAL)+BRDOK");
    qsizetype at = 0;
    bool numbered = true;
    for (const QChar c : key) {
        if (c.isSpace())
            continue;
        if (at == kKey.size() || c.toUpper() != kKey[at]) {
            numbered = false;
            break;
        }
        ++at;
    }
    numbered = numbered && at == kKey.size();
    judged = key;
    judgedNumbered = numbered;
    return numbered;
}

// An expression text of a script with the compiled routine found for it; the routine holds while
// the map it was found in (the run's map of generation `seen`) is the one installed.
struct IoExpression
{
    QString text;
    const ZuvCompiledHandler* routine = nullptr;
    std::uint64_t seen = 0; // 0: not looked up yet
    ZuvNodePtr tree;        // the text parsed, once it is run without a routine
};

// A statement as it runs: read once per run, its FN pieces split and its value's blanks judged
// once, however often a loop passes it.
struct IoStatement
{
    const ZuvIoStatement* source = nullptr;
    ZuvIoTag tag = ZuvIoTag::Unknown;
    bool blank = false;               // the value is empty or blanks alone
    IoExpression value;               // the whole value (CALL_IZV's trimmed)
    std::vector<IoExpression> pieces; // FN's pieces that are not blank
    QString hookText;                 // what the step hook is given, built the first time it is
    IoExpression condition;           // DO, FOR: the text condition given at the last entry
    ZuvDbfPairFields fields;          // ADD_REC, REPL: the fields its pairs named
    // ADD_REC, REPL written as a literal list of pairs: the values of a run, the pairs naming
    // them, and the tree the names are the literals of.
    std::vector<ZuvValue> pairValues;
    std::vector<ZuvDbf::Pair> pairs;
    ZuvNodePtr pairTree;
    QString loopName;                 // FOR: the variable named at the last entry, and in upper case
    QString loopVariable;
};

struct Loop
{
    bool isFor = false;
    int start = 0;
    QString variable;
    ZuvValue end;
    // A text condition is evaluated at every pass, as an expression of its own (conditionText,
    // the loop statement's, which keeps its routine from one entry to the next while the text
    // stays the same); any other value is taken for its truth.
    ZuvValue condition;
    IoExpression* conditionText = nullptr;
    std::optional<QString> saved;
    ZuvValue* slot = nullptr; // FOR: the variable's place, found at the context's version slotVersion
    std::uint64_t slotVersion = 0;
};

} // namespace

ZuvIo::ZuvIo(ZuvRuntime& runtime, ZuvDbf& dbf, OnCommand onCommand, RunProgram runProgram, OnPrint onPrint,
             Options options)
    : m_runtime(runtime)
    , m_dbf(dbf)
    , m_onCommand(std::move(onCommand))
    , m_runProgram(std::move(runProgram))
    , m_onPrint(std::move(onPrint))
    , m_options(options)
{}

namespace {

template <typename Pairs>
void changeRecordsWith(ZuvRuntime& rt, ZuvDbf& dbf, const QString& table, const Pairs& pairs, bool append,
                       bool keepNumberingOrder, ZuvDbfPairFields* site)
{
    const std::optional<QString> before = rt.selectedAlias();
    // Nothing changes when the area selected before is no longer open.
    auto selectBefore = [&] {
        if (!before)
            return;
        if (!dbf.table(*before))
            rt.selectIfOpen(*before);
        else if (rt.hasArea(*before))
            dbf.select(*before);
    };
    dbf.select(table);
    if (!keepNumberingOrder) {
        dbf.modify(pairs, append, site);
        if (before && *before != table)
            selectBefore();
        return;
    }
    ZuvDbf::Meta* meta = dbf.table(table);
    // The pairs first: most changes name other fields, and the key is then not read at all.
    const bool keepOrder = !append && meta && changesOnlyNumbering(pairs) && numberedByDocument(*meta);
    const std::shared_ptr<ZuvDbf::Meta::Order> order = keepOrder ? meta->cachedOrder : nullptr;
    try {
        dbf.modify(pairs, append, site);
    } catch (...) {
        selectBefore();
        throw;
    }
    if (keepOrder)
        meta->cachedOrder = order;
    selectBefore();
}

} // namespace

void ZuvIo::changeRecords(ZuvRuntime& rt, ZuvDbf& dbf, const QString& table, const ZuvValue& pairs, bool append,
                          bool keepNumberingOrder, ZuvDbfPairFields* site)
{
    changeRecordsWith(rt, dbf, table, pairs, append, keepNumberingOrder, site);
}

namespace {

// One run of a script: its statements read and their blocks matched before anything runs, then
// executed from the first inside one ZuvIoCall, which gives back what the script changed.
class IoRun
{
public:
    IoRun(ZuvRuntime& runtime, ZuvDbf& dbf, const ZuvIo::OnCommand& onCommand, const ZuvIo::RunProgram& runProgram,
          const ZuvIo::OnPrint& onPrint, const ZuvIoOptions& options, const QString& fileName, const QString& text)
        : m_rt(runtime)
        , m_dbf(dbf)
        , m_onCommand(onCommand)
        , m_runProgram(runProgram)
        , m_onPrint(onPrint)
        , m_options(options)
        , m_fileName(fileName)
        , m_lines(zuvIoStatements(text))
        , m_slice(options.compiledSliceMs.value_or(0))
    {
        prepareStatements();
        matchBlocks();
    }

    // True when execution passes the last statement; the RETURN value (or nil) otherwise.
    ZuvValue execute(const ZuvList& args);

private:
    void prepareStatements();
    // Every IF, FOR and DO with its ELSE and end: each opener and ELSE points past its branch,
    // each end back at its opener.
    void matchBlocks();
    // Before a statement: a stop, the statement budget, the yield and the step hook.
    void checkPoint(IoStatement& s);
    // The statement at m_pc run, m_pc then at the statement that comes next.
    void step(IoStatement& s, ZuvIoCall& call);
    void beginLoop(IoStatement& s, int at, ZuvIoCall& call);
    // NEXT, ENDDO, LOOP: the innermost loop moved on, and left when no pass follows.
    void nextPass(const QString& tag);
    void leaveLoop();
    void callProgram(IoStatement& s);
    void change(IoStatement& s, ZuvIoCall& call);
    void zap(IoStatement& s, ZuvIoCall& call);
    void order(IoStatement& s);

    const ZuvCompiledHandler* routineOf(IoExpression& e);
    ZuvValue evaluate(IoExpression& e) { return m_rt.expressionWith(e.text, routineOf(e), e.tree); }
    bool condition(IoExpression& e) { return ZuvRuntime::truth(evaluate(e)); }
    bool loopCondition(Loop& loop)
    {
        return loop.condition.isText() ? condition(*loop.conditionText) : ZuvRuntime::truth(loop.condition);
    }
    bool optionalCondition(IoStatement& s) { return s.blank || condition(s.value); }

    ZuvRuntime& m_rt;
    ZuvDbf& m_dbf;
    const ZuvIo::OnCommand& m_onCommand;
    const ZuvIo::RunProgram& m_runProgram;
    const ZuvIo::OnPrint& m_onPrint;
    const ZuvIoOptions& m_options;
    const QString& m_fileName;
    const std::vector<ZuvIoStatement> m_lines;
    std::vector<IoStatement> m_statements;
    std::vector<int> m_partner;
    std::vector<Loop> m_loops;
    // The compiled routines the statements keep were found in this map; a map installed in its
    // place starts a new generation, in which each expression looks its routine up again.
    std::shared_ptr<const ZuvCompiledIndex::Map> m_routinesOf;
    std::uint64_t m_generation = 0;
    std::int64_t m_counter = 0;
    bool m_yieldByTime = false; // by the slice's time rather than every 256 statements
    IoSlice m_slice;
    int m_pc = 0;
    std::optional<ZuvValue> m_result;
    // The record loops' step, resolved once while the runtime's functions stay as they are.
    ZuvCallSite m_skipSite{QStringLiteral("DBSKIP")};
};

void IoRun::prepareStatements()
{
    m_statements.resize(m_lines.size());
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const ZuvIoStatement& from = m_lines[i];
        IoStatement& s = m_statements[i];
        s.source = &from;
        s.tag = zuvIoTag(from.tag);
        s.blank = from.value.trimmed().isEmpty();
        s.value.text = s.tag == ZuvIoTag::CallIzv ? from.value.trimmed() : from.value;
        if (s.tag == ZuvIoTag::Fn) {
            for (const QString& piece : zuvSplit(from.value, QLatin1Char(';')))
                if (!piece.trimmed().isEmpty())
                    s.pieces.push_back({piece});
        }
    }
}

void IoRun::matchBlocks()
{
    const int count = int(m_statements.size());
    m_partner.assign(size_t(count), -1);
    std::vector<int> stack;
    std::vector<bool> hasElse(size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const ZuvIoTag tag = m_statements[size_t(i)].tag;
        if (tag == ZuvIoTag::If || tag == ZuvIoTag::Do || tag == ZuvIoTag::For) {
            stack.push_back(i);
        } else if (tag == ZuvIoTag::Else) {
            if (stack.empty() || m_statements[size_t(stack.back())].tag != ZuvIoTag::If || hasElse[size_t(stack.back())])
                throw ZuvError(QStringLiteral("IO ELSE bez IF"));
            hasElse[size_t(stack.back())] = true;
            m_partner[size_t(stack.back())] = i;
        } else if (tag == ZuvIoTag::EndIf || tag == ZuvIoTag::EndDo || tag == ZuvIoTag::Next) {
            const ZuvIoTag opener = tag == ZuvIoTag::EndIf ? ZuvIoTag::If : tag == ZuvIoTag::EndDo ? ZuvIoTag::Do : ZuvIoTag::For;
            if (stack.empty() || m_statements[size_t(stack.back())].tag != opener)
                throw ZuvError(QStringLiteral("IO ") + m_lines[size_t(i)].tag + QStringLiteral(" bez ")
                               + (opener == ZuvIoTag::If ? QStringLiteral("IF") : opener == ZuvIoTag::Do ? QStringLiteral("DO") : QStringLiteral("FOR")));
            const int open = stack.back();
            stack.pop_back();
            const int from = hasElse[size_t(open)] ? m_partner[size_t(open)] : open;
            m_partner[size_t(from)] = i;
            m_partner[size_t(i)] = open;
        }
    }
    if (!stack.empty())
        throw ZuvError(QStringLiteral("IO: nedostaje kraj bloka"));
}

ZuvValue IoRun::execute(const ZuvList& args)
{
    ZuvIoCall call(m_rt, m_dbf, args);
    const int count = int(m_statements.size());
    m_yieldByTime = m_options.compiledSliceMs && m_rt.compiledExpressions;
    m_slice.restart();
    try {
        while (m_pc < count && !m_result) {
            IoStatement& s = m_statements[size_t(m_pc)];
            checkPoint(s);
            try {
                step(s, call);
            } catch (const ZuvCancelled&) {
                throw;
            } catch (const ZuvError& e) {
                throw e.withPlace(QStringLiteral("%1:%2: ").arg(m_fileName).arg(s.source->line));
            } catch (const ZuvNumberError& e) {
                throw ZuvError::placed(QStringLiteral("%1:%2: %3").arg(m_fileName).arg(s.source->line).arg(e.message()));
            }
        }
    } catch (...) {
        call.finish();
        throw;
    }
    if (const std::optional<ZuvError> failure = call.finish())
        throw ZuvError(m_fileName + QStringLiteral(": ") + failure->message());
    return m_result ? *m_result : ZuvValue(true);
}

void IoRun::checkPoint(IoStatement& s)
{
    const ZuvIoStatement& source = *s.source;
    m_rt.throwIfCancelled();
    if (++m_counter > m_options.statementLimit)
        throw ZuvError::placed(QStringLiteral("%1:%2: IO: prekoračen limit naredbi").arg(m_fileName).arg(source.line),
                               ZuvError::Kind::Budget);
    if (m_yieldByTime) {
        if (m_slice.over()) {
            m_rt.yieldToHost();
            m_slice.restart();
        }
    } else if (m_counter % 256 == 0) {
        m_rt.yieldToHost();
    }
    if (m_rt.stepHook) {
        if (s.hookText.isEmpty())
            s.hookText = QLatin1Char('<') + source.tag + QStringLiteral("> ") + source.value;
        m_rt.stepHook(m_fileName, source.line, s.hookText, m_rt);
    }
}

void IoRun::step(IoStatement& s, ZuvIoCall& call)
{
    const QString& tag = s.source->tag;
    const int at = m_pc;
    ++m_pc;
    switch (s.tag) {
    case ZuvIoTag::Fn:
        for (IoExpression& piece : s.pieces)
            evaluate(piece);
        break;
    case ZuvIoTag::If:
        if (!condition(s.value))
            m_pc = m_partner[size_t(at)] + 1;
        break;
    case ZuvIoTag::Else:
        m_pc = m_partner[size_t(at)] + 1;
        break;
    case ZuvIoTag::EndIf:
        break;
    case ZuvIoTag::For:
    case ZuvIoTag::Do:
        beginLoop(s, at, call);
        break;
    case ZuvIoTag::Next:
    case ZuvIoTag::EndDo:
        nextPass(tag);
        break;
    case ZuvIoTag::Loop:
        if (m_loops.empty())
            throw ZuvError(tag + QStringLiteral(" van petlje"));
        if (optionalCondition(s))
            nextPass(tag);
        break;
    case ZuvIoTag::Exit:
        if (m_loops.empty())
            throw ZuvError(tag + QStringLiteral(" van petlje"));
        if (optionalCondition(s))
            leaveLoop();
        break;
    case ZuvIoTag::Return:
        m_result = s.blank ? ZuvValue() : evaluate(s.value);
        break;
    case ZuvIoTag::Stop:
        if (optionalCondition(s))
            throw ZuvCancelled();
        break;
    case ZuvIoTag::Status:
        m_rt.call(QStringLiteral("SAYWND"), {s.blank ? ZuvValue(QString()) : evaluate(s.value)});
        break;
    case ZuvIoTag::Monitor:
        m_onCommand(tag, {s.blank ? ZuvValue(zuvNewArray()) : evaluate(s.value)});
        break;
    case ZuvIoTag::CallIzv:
        callProgram(s);
        break;
    case ZuvIoTag::OpenBase:
        call.openBase(evaluate(s.value));
        break;
    case ZuvIoTag::CloseBase:
        call.closeBase();
        break;
    case ZuvIoTag::AddRec:
    case ZuvIoTag::Repl:
        change(s, call);
        break;
    case ZuvIoTag::Zap:
        zap(s, call);
        break;
    case ZuvIoTag::Index:
        call.index(s.source->value);
        break;
    case ZuvIoTag::Order:
        order(s);
        break;
    case ZuvIoTag::DbfName:
        call.dbfName(s.source->value);
        break;
    case ZuvIoTag::Print:
        m_onPrint(ZuvIoCall::printText(evaluate(s.value)));
        break;
    case ZuvIoTag::Eject:
        if (optionalCondition(s))
            m_onPrint(QStringLiteral("\f"));
        break;
    case ZuvIoTag::PrintYx:
    case ZuvIoTag::IzvStart:
    case ZuvIoTag::IzvEnd: {
        ZuvList commandArgs;
        if (!s.blank)
            commandArgs.push_back(evaluate(s.value));
        m_onCommand(tag, commandArgs);
        break;
    }
    case ZuvIoTag::Unknown:
        throw ZuvError(QStringLiteral("Nepodržana IO naredba: ") + tag);
    }
}

void IoRun::beginLoop(IoStatement& s, int at, ZuvIoCall& call)
{
    ZuvRuntime& rt = m_rt;
    const ZuvValue v = evaluate(s.value);
    if (!v.isArray() || v.array()->items.size() < 2)
        throw ZuvError(s.source->tag + QStringLiteral(" zahteva niz"));
    // The four items a loop reads, nil past the end, taken as they are now: the calls below may
    // change the array itself.
    ZuvValue e[4];
    const ZuvList& items = v.array()->items;
    std::copy_n(items.begin(), std::min<size_t>(items.size(), 4), e);
    // Made in its place among the loops, and dropped again when it is not entered.
    Loop& loop = m_loops.emplace_back();
    loop.start = at;
    static const ZuvValue kAlways(".T.");
    loop.condition = e[3].isNil() ? kAlways : e[3];
    if (loop.condition.isText()) {
        // No loop of this statement is running now: the block structure enters a loop statement
        // again only after its loop ended.
        const QString& text = loop.condition.text();
        IoExpression& kept = s.condition;
        if (kept.text.isNull() || kept.text.size() != text.size()
            || (kept.text.constData() != text.constData() && kept.text != text))
            kept = IoExpression{text};
        loop.conditionText = &kept;
    }
    bool enter;
    if (s.tag == ZuvIoTag::For) {
        loop.isFor = true;
        // A loop mostly counts in the same variable at every entry: its upper case is kept.
        const QString name = zuvValueText(e[0]);
        if (s.loopVariable.isNull() || name != s.loopName) {
            s.loopName = name;
            s.loopVariable = name.toUpper();
        }
        loop.variable = s.loopVariable;
        loop.end = e[2];
        rt.context().put(loop.variable, e[1]);
        enter = zuvNumber(e[1]).compareTo(zuvNumber(e[2])) <= 0 && loopCondition(loop);
    } else {
        loop.saved = rt.selectedAlias();
        call.positionRecordLoop(e[0], e[1], e[2]);
        enter = !rt.area().eof() && loopCondition(loop);
    }
    if (!enter)
        leaveLoop(); // the loop just made, started here
}

void IoRun::nextPass(const QString& tag)
{
    if (m_loops.empty())
        throw ZuvError(tag + QStringLiteral(" van petlje"));
    Loop& loop = m_loops.back();
    bool again;
    if (loop.isFor) {
        // The variable's place, found again only once the context's version moved on: a place
        // holds as long as it stays (the interpreter's own NEXT keeps it so).
        ZuvContext& context = m_rt.context();
        if (!loop.slot || loop.slotVersion != context.version()) {
            const QString upper = zuvUpperName(loop.variable);
            loop.slot = context.find(upper);
            if (!loop.slot)
                throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + upper);
            loop.slotVersion = context.version();
        }
        const ZuvNumber next = zuvNumber(*loop.slot) + ZuvNumber::fromInt(1);
        *loop.slot = ZuvValue(next);
        again = next.compareTo(zuvNumber(loop.end)) <= 0 && loopCondition(loop);
    } else {
        m_rt.call(m_skipSite, ZuvArgs(nullptr, 0));
        again = !m_rt.area().eof() && loopCondition(loop);
    }
    if (again) {
        m_pc = loop.start + 1;
        return;
    }
    leaveLoop();
}

void IoRun::leaveLoop()
{
    Loop& done = m_loops.back();
    const bool isFor = done.isFor;
    const int start = done.start;
    const std::optional<QString> saved = std::move(done.saved);
    m_loops.pop_back();
    // The area selected before the loop, when it is still open, found once.
    if (!isFor && saved)
        m_rt.selectIfOpen(*saved);
    m_pc = m_partner[size_t(start)] + 1;
}

void IoRun::callProgram(IoStatement& s)
{
    const QString& value = s.value.text;
    ZuvValue target = ZuvValue(value);
    if (value.startsWith(QLatin1Char('{')) || value.startsWith(QLatin1Char('\'')) || value.startsWith(QLatin1Char('"'))
        || value.startsWith(QLatin1Char('&')))
        target = evaluate(s.value);
    if (target.isArray()) {
        const ZuvList& items = target.array()->items;
        for (size_t k = 1; k < items.size(); ++k)
            if (!items[k].isNil())
                throw ZuvError(QStringLiteral("CALL_IZV dodatni argumenti nisu podržani"));
        target = items.empty() ? ZuvValue() : items[0];
    }
    if (!target.isText())
        throw ZuvError::argument(QStringLiteral("CALL_IZV očekuje naziv programa"));
    m_runProgram(target.text(), {});
}

void IoRun::change(IoStatement& s, ZuvIoCall& call)
{
    const QString table = call.currentTable("ADD_REC/REPL zahteva OPEN_BASE");
    const bool append = s.tag == ZuvIoTag::AddRec;
    if (!s.blank && !routineOf(s.value)) {
        // A literal list of pairs, as scripts mostly write it: its values evaluated and handed to
        // the table as they are, without building the list's arrays for every record. The values
        // go with the statement's run, as the list would.
        const struct Drop
        {
            std::vector<ZuvValue>& values;
            ~Drop() { values.clear(); }
        } drop{s.pairValues};
        if (const ZuvNodePtr tree = m_rt.literalPairs(s.value.text, s.pairValues)) {
            if (tree != s.pairTree || s.pairs.size() != s.pairValues.size()
                || (!s.pairs.empty() && s.pairs[0].value != s.pairValues.data())) {
                s.pairs.clear();
                for (size_t k = 0; k < s.pairValues.size(); ++k)
                    s.pairs.push_back({&tree->children[k]->children[0]->literal, &s.pairValues[k]});
                s.pairTree = tree;
            }
            changeRecordsWith(m_rt, m_dbf, table, s.pairs, append, m_options.keepNumberingOrder, &s.fields);
            return;
        }
    }
    const ZuvValue pairs = append && s.blank ? ZuvValue(zuvNewArray()) : evaluate(s.value);
    // The script's own selection comes back afterwards, so that a record loop over another table
    // that fills this one goes on walking its own table.
    ZuvIo::changeRecords(m_rt, m_dbf, table, pairs, append, m_options.keepNumberingOrder, &s.fields);
}

void IoRun::zap(IoStatement& s, ZuvIoCall& call)
{
    const QString table = call.currentTable("ZAP zahteva privremenu tabelu");
    if (!condition(s.value))
        return;
    ZuvDbf::Meta* meta = m_dbf.table(table);
    if (!meta || !m_rt.hasArea(table))
        throw ZuvError(QStringLiteral("DBF: alias nije otvoren"));
    ZuvArea& area = m_rt.area(ZuvValue(table));
    area.rows.clear();
    area.recno = 1;
    area.bof = true;
    meta->dropOrder();
}

void IoRun::order(IoStatement& s)
{
    const ZuvValue v = evaluate(s.value);
    if (!v.isNumber() || !v.number().isInteger())
        throw ZuvError::argument(QStringLiteral("Očekivan ceo broj"));
    if (!v.number().isZero() && v.number().compareTo(ZuvNumber::fromInt(1)) != 0)
        throw ZuvError(QStringLiteral("Podržan je jedan INDEX"));
}

const ZuvCompiledHandler* IoRun::routineOf(IoExpression& e)
{
    if (!m_rt.compiledExpressions)
        return nullptr;
    if (m_rt.compiledExpressions.get() != m_routinesOf.get()) [[unlikely]] {
        m_routinesOf = m_rt.compiledExpressions;
        ++m_generation;
    }
    if (e.seen != m_generation) [[unlikely]] {
        e.routine = m_rt.compiledRoutine(e.text);
        e.seen = m_generation;
    }
    return e.routine;
}

} // namespace

ZuvValue ZuvIo::run(const QString& fileName, const QString& text, const ZuvList& args)
{
    IoRun run(m_runtime, m_dbf, m_onCommand, m_runProgram, m_onPrint, m_options, fileName, text);
    return run.execute(args);
}

} // namespace zuv
