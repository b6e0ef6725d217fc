#include "legacy/reports/zuv_io.h"

#include "legacy/reports/zuv_io_call.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/interpreter/zuv_ticks.h"
#include "legacy/layout/zuv_frp_prepared.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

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

QString chopOne(QString value)
{
    while (!value.isEmpty() && value.back().isSpace())
        value.chop(1);
    if (value.endsWith(QLatin1Char(';')))
        value.chop(1);
    return value;
}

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

// The blanks around a statement's tag: tab, line feed, vertical tab, form feed, carriage return and
// space, no other.
bool isStatementBlank(QChar c)
{
    return c.unicode() == u' ' || (c.unicode() >= 9 && c.unicode() <= 13);
}

// A statement line: blanks, "<TAG>" of letters and underscores, blanks, then the end or "=", blanks
// and the value, the rest of the line. Without "=" the value is null; after it, empty at the least.
bool readStatement(const QString& line, QString& tag, QString& value)
{
    const QChar* units = line.constData();
    const qsizetype size = line.size();
    qsizetype at = 0;
    while (at < size && isStatementBlank(units[at]))
        ++at;
    if (at == size || units[at] != u'<')
        return false;
    const qsizetype tagStart = ++at;
    auto isTagUnit = [](char16_t u) { return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_'; };
    while (at < size && isTagUnit(units[at].unicode()))
        ++at;
    if (at == tagStart || at == size || units[at] != u'>')
        return false;
    const qsizetype tagEnd = at++;
    while (at < size && isStatementBlank(units[at]))
        ++at;
    if (at < size && units[at] != u'=')
        return false;
    tag = QString(units + tagStart, tagEnd - tagStart);
    if (at == size) {
        value = QString();
        return true;
    }
    ++at;
    while (at < size && isStatementBlank(units[at]))
        ++at;
    value = QString(units + at, size - at);
    return true;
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

enum class IoTag : std::uint8_t {
    Fn, If, Else, EndIf, For, Do, Next, EndDo, Loop, Exit, Return, Stop, Status, Monitor, CallIzv, OpenBase, CloseBase,
    AddRec, Repl, Zap, Index, Order, DbfName, Print, Eject, PrintYx, IzvStart, IzvEnd, Unknown
};

IoTag tagOf(const QString& tag)
{
    static const QHash<QString, IoTag> kTags = {
        {QStringLiteral("FN"), IoTag::Fn},           {QStringLiteral("IF"), IoTag::If},
        {QStringLiteral("ELSE"), IoTag::Else},       {QStringLiteral("ENDIF"), IoTag::EndIf},
        {QStringLiteral("FOR"), IoTag::For},         {QStringLiteral("DO"), IoTag::Do},
        {QStringLiteral("NEXT"), IoTag::Next},       {QStringLiteral("ENDDO"), IoTag::EndDo},
        {QStringLiteral("LOOP"), IoTag::Loop},       {QStringLiteral("EXIT"), IoTag::Exit},
        {QStringLiteral("RETURN"), IoTag::Return},   {QStringLiteral("STOP"), IoTag::Stop},
        {QStringLiteral("STATUS"), IoTag::Status},   {QStringLiteral("MONITOR"), IoTag::Monitor},
        {QStringLiteral("CALL_IZV"), IoTag::CallIzv}, {QStringLiteral("OPEN_BASE"), IoTag::OpenBase},
        {QStringLiteral("CLOSE_BASE"), IoTag::CloseBase}, {QStringLiteral("ADD_REC"), IoTag::AddRec},
        {QStringLiteral("REPL"), IoTag::Repl},       {QStringLiteral("ZAP"), IoTag::Zap},
        {QStringLiteral("INDEX"), IoTag::Index},     {QStringLiteral("ORDER"), IoTag::Order},
        {QStringLiteral("DBF_NAME"), IoTag::DbfName}, {QStringLiteral("PRINT"), IoTag::Print},
        {QStringLiteral("EJECT"), IoTag::Eject},     {QStringLiteral("PRINT_YX"), IoTag::PrintYx},
        {QStringLiteral("IZV_START"), IoTag::IzvStart}, {QStringLiteral("IZV_END"), IoTag::IzvEnd},
    };
    return kTags.value(tag, IoTag::Unknown);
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
    const ZuvIo::Statement* source = nullptr;
    IoTag tag = IoTag::Unknown;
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

std::vector<ZuvIo::Statement> ZuvIo::read(const QString& text)
{
    std::vector<Statement> statements;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString tag;
    QString value;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Files written on Windows end their lines with CR LF; the CR is no part of a value.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (readStatement(line, tag, value)) {
            statements.push_back({zuvUpperName(tag), i + 1, chopOne(value)});
            continue;
        }
        const QString stripped = line.trimmed().isEmpty() ? QString() : line.mid(line.indexOf(QRegularExpression(QStringLiteral("\\S"))));
        if (stripped.startsWith(QLatin1Char('=')) && !stripped.startsWith(QLatin1String("=="))) {
            if (statements.empty())
                throw ZuvError(QStringLiteral("IO nastavak bez naredbe"));
            statements.back().value += chopOne(stripped.mid(1));
            continue;
        }
        // Everything else is no statement: blank lines, comments, "==" rules, and tag lines whose
        // value is not introduced by "=" (old scripts use those as notes).
    }
    return statements;
}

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

ZuvValue ZuvIo::run(const QString& fileName, const QString& text, const ZuvList& args)
{
    ZuvRuntime& rt = m_runtime;
    const std::vector<Statement> lines = read(text);
    const int count = int(lines.size());
    std::vector<IoStatement> statements(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Statement& from = lines[size_t(i)];
        IoStatement& s = statements[size_t(i)];
        s.source = &from;
        s.tag = tagOf(from.tag);
        s.blank = from.value.trimmed().isEmpty();
        s.value.text = s.tag == IoTag::CallIzv ? from.value.trimmed() : from.value;
        if (s.tag == IoTag::Fn) {
            for (const QString& piece : zuvSplit(from.value, QLatin1Char(';')))
                if (!piece.trimmed().isEmpty())
                    s.pieces.push_back({piece});
        }
    }
    std::vector<int> partner(size_t(count), -1);
    std::vector<int> stack;
    std::vector<bool> hasElse(size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const IoTag tag = statements[size_t(i)].tag;
        if (tag == IoTag::If || tag == IoTag::Do || tag == IoTag::For) {
            stack.push_back(i);
        } else if (tag == IoTag::Else) {
            if (stack.empty() || statements[size_t(stack.back())].tag != IoTag::If || hasElse[size_t(stack.back())])
                throw ZuvError(QStringLiteral("IO ELSE bez IF"));
            hasElse[size_t(stack.back())] = true;
            partner[size_t(stack.back())] = i;
        } else if (tag == IoTag::EndIf || tag == IoTag::EndDo || tag == IoTag::Next) {
            const IoTag opener = tag == IoTag::EndIf ? IoTag::If : tag == IoTag::EndDo ? IoTag::Do : IoTag::For;
            if (stack.empty() || statements[size_t(stack.back())].tag != opener)
                throw ZuvError(QStringLiteral("IO ") + lines[size_t(i)].tag + QStringLiteral(" bez ")
                               + (opener == IoTag::If ? QStringLiteral("IF") : opener == IoTag::Do ? QStringLiteral("DO") : QStringLiteral("FOR")));
            const int open = stack.back();
            stack.pop_back();
            const int from = hasElse[size_t(open)] ? partner[size_t(open)] : open;
            partner[size_t(from)] = i;
            partner[size_t(i)] = open;
        }
    }
    if (!stack.empty())
        throw ZuvError(QStringLiteral("IO: nedostaje kraj bloka"));

    ZuvIoCall call(rt, m_dbf, args);
    std::vector<Loop> loops;
    ZuvDbf& dbf = m_dbf;
    // The compiled routines the statements keep were found in this map; a map installed in its
    // place starts a new generation, in which each expression looks its routine up again.
    std::shared_ptr<const ZuvCompiledIndex::Map> routinesOf;
    std::uint64_t generation = 0;
    auto routineOf = [&](IoExpression& e) -> const ZuvCompiledHandler* {
        if (!rt.compiledExpressions)
            return nullptr;
        if (rt.compiledExpressions.get() != routinesOf.get()) [[unlikely]] {
            routinesOf = rt.compiledExpressions;
            ++generation;
        }
        if (e.seen != generation) [[unlikely]] {
            e.routine = rt.compiledRoutine(e.text);
            e.seen = generation;
        }
        return e.routine;
    };
    auto evaluate = [&](IoExpression& e) -> ZuvValue { return rt.expressionWith(e.text, routineOf(e), e.tree); };
    auto condition = [&](IoExpression& e) { return ZuvRuntime::truth(evaluate(e)); };
    auto loopCondition = [&](Loop& loop) {
        return loop.condition.isText() ? ZuvRuntime::truth(evaluate(*loop.conditionText)) : ZuvRuntime::truth(loop.condition);
    };
    auto optionalCondition = [&](IoStatement& s) { return s.blank || condition(s.value); };
    std::int64_t counter = 0;
    const bool yieldByTime = m_options.compiledSliceMs && rt.compiledExpressions;
    IoSlice slice(m_options.compiledSliceMs.value_or(0));
    int pc = 0;
    std::optional<ZuvValue> result;
    // The record loops' calls, each resolved once while the runtime's functions stay as they are.
    ZuvCallSite skipSite(QStringLiteral("DBSKIP"));
    ZuvCallSite topSite(QStringLiteral("DBGOTOP"));
    ZuvCallSite seekSite(QStringLiteral("DBSEEK"));
    try {
        auto leaveLoop = [&] {
            Loop& done = loops.back();
            const bool isFor = done.isFor;
            const int start = done.start;
            const std::optional<QString> saved = std::move(done.saved);
            loops.pop_back();
            // The area selected before the loop, when it is still open, found once.
            if (!isFor && saved)
                rt.selectIfOpen(*saved);
            pc = partner[size_t(start)] + 1;
        };
        auto nextPass = [&](const QString& tag) {
            if (loops.empty())
                throw ZuvError(tag + QStringLiteral(" van petlje"));
            Loop& loop = loops.back();
            bool again;
            if (loop.isFor) {
                // The variable's place, found again only once the context's version moved on: a
                // place holds as long as it stays (the interpreter's own NEXT keeps it so).
                ZuvContext& context = rt.context();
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
                rt.call(skipSite, ZuvArgs(nullptr, 0));
                again = !rt.area().eof() && loopCondition(loop);
            }
            if (again) {
                pc = loop.start + 1;
                return;
            }
            leaveLoop();
        };
        while (pc < count) {
            IoStatement& s = statements[size_t(pc)];
            const Statement& source = *s.source;
            rt.throwIfCancelled();
            if (++counter > m_options.statementLimit)
                throw ZuvError::placed(QStringLiteral("%1:%2: IO: prekoračen limit naredbi").arg(fileName).arg(source.line),
                                       ZuvError::Kind::Budget);
            if (yieldByTime) {
                if (slice.over()) {
                    rt.yieldToHost();
                    slice.restart();
                }
            } else if (counter % 256 == 0) {
                rt.yieldToHost();
            }
            if (rt.stepHook) {
                if (s.hookText.isEmpty())
                    s.hookText = QLatin1Char('<') + source.tag + QStringLiteral("> ") + source.value;
                rt.stepHook(fileName, source.line, s.hookText, rt);
            }
            try {
                const QString& tag = source.tag;
                const int at = pc;
                ++pc;
                switch (s.tag) {
                case IoTag::Fn:
                    for (IoExpression& piece : s.pieces)
                        evaluate(piece);
                    break;
                case IoTag::If:
                    if (!condition(s.value))
                        pc = partner[size_t(at)] + 1;
                    break;
                case IoTag::Else:
                    pc = partner[size_t(at)] + 1;
                    break;
                case IoTag::EndIf:
                    break;
                case IoTag::For:
                case IoTag::Do: {
                    const ZuvValue v = evaluate(s.value);
                    if (!v.isArray() || v.array()->items.size() < 2)
                        throw ZuvError(tag + QStringLiteral(" zahteva niz"));
                    // The four items a loop reads, nil past the end, taken as they are now: the
                    // calls below may change the array itself.
                    ZuvValue e[4];
                    const ZuvList& items = v.array()->items;
                    std::copy_n(items.begin(), std::min<size_t>(items.size(), 4), e);
                    // Made in its place among the loops, and dropped again when it is not entered.
                    Loop& loop = loops.emplace_back();
                    loop.start = at;
                    static const ZuvValue kAlways(".T.");
                    loop.condition = e[3].isNil() ? kAlways : e[3];
                    if (loop.condition.isText()) {
                        // No loop of this statement is running now: the block structure enters a
                        // loop statement again only after its loop ended.
                        const QString& text = loop.condition.text();
                        IoExpression& kept = s.condition;
                        if (kept.text.isNull() || kept.text.size() != text.size()
                            || (kept.text.constData() != text.constData() && kept.text != text))
                            kept = IoExpression{text};
                        loop.conditionText = &kept;
                    }
                    bool enter;
                    if (s.tag == IoTag::For) {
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
                        if (!e[0].isNil()) {
                            rt.selectAsync(e[0]);
                            rt.call(topSite, ZuvArgs(nullptr, 0));
                        }
                        if (!e[1].isNil()) {
                            const std::int64_t index = zuvInteger(e[1]);
                            if (index != 0 && index != 1)
                                throw ZuvError(QStringLiteral("IO DO: indeks nije dostupan"));
                        }
                        if (ZuvRuntime::truth(e[2]) && !(e[2].isText() && e[2].text().trimmed().isEmpty())) {
                            const ZuvValue key = e[2].isText() ? rt.expression(e[2].text()) : e[2];
                            rt.call(seekSite, ZuvArgs(&key, 1));
                        }
                        enter = !rt.area().eof() && loopCondition(loop);
                    }
                    if (!enter)
                        leaveLoop(); // the loop just made, started here
                    break;
                }
                case IoTag::Next:
                case IoTag::EndDo:
                    nextPass(tag);
                    break;
                case IoTag::Loop:
                    if (loops.empty())
                        throw ZuvError(tag + QStringLiteral(" van petlje"));
                    if (optionalCondition(s))
                        nextPass(tag);
                    break;
                case IoTag::Exit:
                    if (loops.empty())
                        throw ZuvError(tag + QStringLiteral(" van petlje"));
                    if (optionalCondition(s))
                        leaveLoop();
                    break;
                case IoTag::Return:
                    result = s.blank ? ZuvValue() : evaluate(s.value);
                    break;
                case IoTag::Stop:
                    if (optionalCondition(s))
                        throw ZuvCancelled();
                    break;
                case IoTag::Status:
                    rt.call(QStringLiteral("SAYWND"), {s.blank ? ZuvValue(QString()) : evaluate(s.value)});
                    break;
                case IoTag::Monitor:
                    m_onCommand(tag, {s.blank ? ZuvValue(zuvNewArray()) : evaluate(s.value)});
                    break;
                case IoTag::CallIzv: {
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
                    break;
                }
                case IoTag::OpenBase:
                    call.openBase(evaluate(s.value));
                    break;
                case IoTag::CloseBase:
                    call.closeBase();
                    break;
                case IoTag::AddRec:
                case IoTag::Repl: {
                    const QString table = call.currentTable("ADD_REC/REPL zahteva OPEN_BASE");
                    const bool append = s.tag == IoTag::AddRec;
                    if (!s.blank && !routineOf(s.value)) {
                        // A literal list of pairs, as scripts mostly write it: its values evaluated
                        // and handed to the table as they are, without building the list's arrays
                        // for every record. The values go with the statement's run, as the list would.
                        const struct Drop
                        {
                            std::vector<ZuvValue>& values;
                            ~Drop() { values.clear(); }
                        } drop{s.pairValues};
                        if (const ZuvNodePtr tree = rt.literalPairs(s.value.text, s.pairValues)) {
                            if (tree != s.pairTree || s.pairs.size() != s.pairValues.size()
                                || (!s.pairs.empty() && s.pairs[0].value != s.pairValues.data())) {
                                s.pairs.clear();
                                for (size_t k = 0; k < s.pairValues.size(); ++k)
                                    s.pairs.push_back({&tree->children[k]->children[0]->literal, &s.pairValues[k]});
                                s.pairTree = tree;
                            }
                            changeRecordsWith(rt, dbf, table, s.pairs, append, m_options.keepNumberingOrder, &s.fields);
                            break;
                        }
                    }
                    const ZuvValue pairs = append && s.blank ? ZuvValue(zuvNewArray()) : evaluate(s.value);
                    // The script's own selection comes back afterwards, so that a record loop over
                    // another table that fills this one goes on walking its own table.
                    changeRecords(rt, dbf, table, pairs, append, m_options.keepNumberingOrder, &s.fields);
                    break;
                }
                case IoTag::Zap: {
                    const QString table = call.currentTable("ZAP zahteva privremenu tabelu");
                    if (condition(s.value)) {
                        ZuvDbf::Meta* meta = dbf.table(table);
                        if (!meta || !rt.hasArea(table))
                            throw ZuvError(QStringLiteral("DBF: alias nije otvoren"));
                        ZuvArea& area = rt.area(ZuvValue(table));
                        area.rows.clear();
                        area.recno = 1;
                        area.bof = true;
                        meta->dropOrder();
                    }
                    break;
                }
                case IoTag::Index:
                    call.index(source.value);
                    break;
                case IoTag::Order: {
                    const ZuvValue v = evaluate(s.value);
                    if (!v.isNumber() || !v.number().isInteger())
                        throw ZuvError::argument(QStringLiteral("Očekivan ceo broj"));
                    if (!v.number().isZero() && v.number().compareTo(ZuvNumber::fromInt(1)) != 0)
                        throw ZuvError(QStringLiteral("Podržan je jedan INDEX"));
                    break;
                }
                case IoTag::DbfName:
                    call.dbfName(source.value);
                    break;
                case IoTag::Print:
                    m_onPrint(ZuvIoCall::printText(evaluate(s.value)));
                    break;
                case IoTag::Eject:
                    if (optionalCondition(s))
                        m_onPrint(QStringLiteral("\f"));
                    break;
                case IoTag::PrintYx:
                case IoTag::IzvStart:
                case IoTag::IzvEnd: {
                    ZuvList commandArgs;
                    if (!s.blank)
                        commandArgs.push_back(evaluate(s.value));
                    m_onCommand(tag, commandArgs);
                    break;
                }
                case IoTag::Unknown:
                    throw ZuvError(QStringLiteral("Nepodržana IO naredba: ") + tag);
                }
                if (result)
                    break;
            } catch (const ZuvCancelled&) {
                throw;
            } catch (const ZuvError& e) {
                throw e.withPlace(QStringLiteral("%1:%2: ").arg(fileName).arg(source.line));
            } catch (const ZuvNumberError& e) {
                throw ZuvError::placed(QStringLiteral("%1:%2: %3").arg(fileName).arg(source.line).arg(e.message()));
            }
        }
    } catch (...) {
        call.finish();
        throw;
    }
    if (const std::optional<ZuvError> failure = call.finish())
        throw ZuvError(fileName + QStringLiteral(": ") + failure->message());
    return result ? *result : ZuvValue(true);
}

} // namespace zuv
