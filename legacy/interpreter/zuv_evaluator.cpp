#include "legacy/interpreter/zuv_runtime.h"

#include "legacy/interpreter/zuv_helpers.h"

namespace zuv {

namespace {

[[noreturn]] void operandTypeFailure(ZuvOp op)
{
    ZuvNode n;
    n.op = op;
    throw ZuvTypeFailure(QStringLiteral("Neispravan tip operanda za ") + n.opText());
}

[[noreturn, gnu::noinline, gnu::cold]] void unknownVariable(const QString& name)
{
    throw ZuvError(QStringLiteral("Nepoznata promenljiva: ") + name);
}

QString opTextOf(ZuvOp op)
{
    ZuvNode n;
    n.op = op;
    return n.opText();
}

int compareTexts(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

[[gnu::noinline]] std::int64_t wholeIndexSlow(const ZuvValue& v)
{
    return zuvInteger(ZuvValue(zuvNumber(v)));
}

inline std::int64_t wholeIndex(const ZuvValue& v)
{
    if (v.isNumber() && v.number().decimals() == 0 && v.number().fitsInt64())
        return v.number().smallMantissa();
    return wholeIndexSlow(v);
}

bool compareResult(ZuvOp op, int c)
{
    switch (op) {
    case ZuvOp::Lt: return c < 0;
    case ZuvOp::Gt: return c > 0;
    case ZuvOp::Le: return c <= 0;
    default: return c >= 0;
    }
}

// The first and the last sizeof(Word) bytes of n units, both loaded before either is stored (the
// two may overlap): a whole copy of n units from sizeof(Word) / 2 to sizeof(Word) units.
template <typename Word>
void copyEnds(QChar* to, const QChar* from, qsizetype n)
{
    constexpr qsizetype kUnits = sizeof(Word) / sizeof(QChar);
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - kUnits, sizeof tail);
    std::memcpy(static_cast<void*>(to), &head, sizeof head);
    std::memcpy(static_cast<void*>(to + n - kUnits), &tail, sizeof tail);
}

// Copies the units of a part: most parts are a few units, copied inline, the longer ones by memcpy.
inline void copyUnits(QChar* to, const QChar* from, qsizetype n)
{
    if (n > 8)
        std::memcpy(static_cast<void*>(to), from, static_cast<size_t>(n) * sizeof(QChar));
    else if (n >= 4)
        copyEnds<std::uint64_t>(to, from, n);
    else if (n >= 2)
        copyEnds<std::uint32_t>(to, from, n);
    else if (n == 1)
        *to = *from;
}

// Appends to a text that may be the only holder of its buffer: geometric growth keeps a loop of
// appends linear; a shared buffer is copied first, as any change of a shared text is (a part that
// shares it holds a reference of its own, so it is never written over). The parts are copied
// straight into the buffer; a result that is only a value, not a variable that goes on growing,
// gets exactly its length.
// No part may be `text` itself.
void appendText(QString& text, const QString* const* parts, size_t count, bool growing = true)
{
    const qsizetype old = text.size();
    qsizetype total = old;
    for (size_t i = 0; i < count; ++i)
        total += parts[i]->size();
    if (total == old) {
        // Nothing to copy: appended as before, so an empty part still makes a null text empty.
        for (size_t i = 0; i < count; ++i)
            text.append(*parts[i]);
        return;
    }
    QChar* out;
    if (!growing && (!text.isDetached() || total > text.capacity())) {
        // A value that does not fit a buffer of its own: written once into a new one of exactly its
        // length (growing the old one copies it as well, which only pays for a text that goes on
        // growing). A part sharing the old buffer holds a reference of its own.
        QString joined = zuvUnwrittenText(total, total);
        out = reinterpret_cast<QChar*>(joined.data_ptr().data());
        std::copy_n(text.constData(), old, out);
        out += old;
        // The old buffer back on the shelf inline: a chain's first text is let go at nearly every join.
        zuvReplaceTextInline(text, std::move(joined));
    } else {
        if (total > text.capacity()) {
            // A long text is grown fourfold: each growth copies it into pages the process touches
            // for the first time, and a text this long is mostly an export that goes on growing.
            // A huge one doubles again, so that its room never runs far past what it holds.
            constexpr qsizetype kLong = qsizetype(1) << 16;
            constexpr qsizetype kHuge = qsizetype(1) << 24;
            text.reserve(growing ? std::max(total, old * (old >= kLong && old < kHuge ? 4 : 2)) : total);
        }
        QString::DataPointer& d = text.data_ptr();
        if (text.isDetached() && d.freeSpaceAtEnd() >= total - old) {
            // The size set and the terminating zero written here, as QString::resize would, without
            // its call: every buffer has room for the zero past its capacity.
            d.size = total;
            d.data()[total] = u'\0';
        } else {
            text.resize(total);
        }
        out = reinterpret_cast<QChar*>(text.data_ptr().data()) + old;
    }
    for (size_t i = 0; i < count; ++i) {
        const qsizetype size = parts[i]->size();
        copyUnits(out, parts[i]->constData(), size);
        out += size;
    }
}

void appendText(QString& text, const QString& part, bool growing = true)
{
    const QString* parts[] = {&part};
    appendText(text, parts, 1, growing);
}

// a + b of two texts as a new value: written once into a buffer of exactly its length, as
// appendText does for a left text it does not own, without taking a reference to the left one.
QString joinTexts(const QString& a, const QString& b)
{
    const qsizetype total = a.size() + b.size();
    if (total == 0) {
        QString joined = a;
        joined.append(b);
        return joined;
    }
    QString joined = zuvUnwrittenText(total, total);
    QChar* out = reinterpret_cast<QChar*>(joined.data_ptr().data());
    std::copy_n(a.constData(), a.size(), out);
    std::copy_n(b.constData(), b.size(), out + a.size());
    return joined;
}

// first + parts as a new text, as appendText makes it from a copy of `first` that shares its buffer.
QString joinedText(const QString& first, const QString* const* parts, size_t count)
{
    qsizetype total = first.size();
    for (size_t i = 0; i < count; ++i)
        total += parts[i]->size();
    if (total == 0) {
        QString text = first;
        appendText(text, parts, count, false);
        return text;
    }
    QString joined = zuvUnwrittenText(total, total);
    QChar* out = reinterpret_cast<QChar*>(joined.data_ptr().data());
    copyUnits(out, first.constData(), first.size());
    out += first.size();
    for (size_t i = 0; i < count; ++i) {
        const qsizetype size = parts[i]->size();
        copyUnits(out, parts[i]->constData(), size);
        out += size;
    }
    return joined;
}

// l op r of two values of the expression's own, out of evalBinary's way (whose operands are mostly
// read in place): the left text's buffer takes a text added to it.
[[gnu::noinline]] ZuvValue combineOwned(ZuvOp op, ZuvValue& l, const ZuvValue& r)
{
    if (op == ZuvOp::Add && l.isText() && r.isText()) {
        appendText(l.mutableText(), r.text(), false);
        return std::move(l);
    }
    return ZuvRuntime::binary(op, l, r);
}

// Evaluating the node can change no variable and no array: literals, names and arithmetic or
// comparisons of such (with plain variables, reading a name has no side effect either).
bool sideEffectFree(const ZuvNode& n)
{
    switch (n.kind) {
    case ZuvNodeKind::Lit:
    case ZuvNodeKind::Var:
        return true;
    case ZuvNodeKind::Binary:
        switch (n.op) {
        case ZuvOp::Add: case ZuvOp::Sub: case ZuvOp::Mul: case ZuvOp::Div: case ZuvOp::Mod:
        case ZuvOp::Eq: case ZuvOp::ExactEq: case ZuvOp::Ne: case ZuvOp::Lt: case ZuvOp::Gt: case ZuvOp::Le:
        case ZuvOp::Ge:
            return sideEffectFree(*n.children[0]) && sideEffectFree(*n.children[1]);
        default:
            return false;
        }
    default:
        return false;
    }
}

} // namespace

// The evaluator's helpers that reach the runtime's own members (its friend) without being
// members themselves.
class ZuvEvaluator
{
public:
    // wholeIndexOf, a literal index read inline.
    [[gnu::always_inline]] static std::int64_t index(ZuvRuntime& rt, const ZuvNode& c)
    {
        if (c.kind == ZuvNodeKind::Lit) {
            rt.countExpression();
            return wholeIndex(c.literal);
        }
        return rt.wholeIndexOf(c);
    }
    [[gnu::noinline]] static std::int64_t indexOfValues(ZuvRuntime& rt, const ZuvNode& c);
    [[gnu::always_inline]] static ZuvValue call(ZuvRuntime& rt, const ZuvNode& n);
    // call's arguments built as it builds them, given to `made` instead of the call's function.
    template<typename Made>
    [[gnu::always_inline]] static ZuvValue callWith(ZuvRuntime& rt, const ZuvNode& n, const Made& made);
    // Whether a text's length stands for the call LEN(name) (see ZuvRuntime::lengthInPlace).
    [[gnu::always_inline]] static bool lengthStands(const ZuvRuntime& rt, const ZuvNode& n)
    {
        return n.cacheVersion == rt.m_functionsVersion && rt.m_callDepth + 1 <= ZuvRuntime::kMaxCallDepth
            && ((rt.m_callDepth + 1) & 15) != 0 && (rt.m_callDepth != 0 || rt.m_retired.empty());
    }
    // countExpression `count` times: at once when none of the counts reaches a check (nothing can
    // run in between), one by one otherwise.
    [[gnu::always_inline]] static void countExpressions(ZuvRuntime& rt, size_t count)
    {
        const auto n = static_cast<std::int64_t>(count);
        if (rt.expressionCount + n < rt.expressionCheckAt()) {
            rt.expressionCount += n;
            return;
        }
        for (std::int64_t i = 0; i < n; ++i)
            rt.countExpression();
    }
    [[gnu::noinline, gnu::cold]] static ZuvValue evalChecked(ZuvRuntime& rt, const ZuvNode& n);
    // eval, with its count and dispatch inline for the calls and operations most operands and
    // arguments are (eval's own frame is then not entered for them).
    [[gnu::always_inline]] static ZuvValue nested(ZuvRuntime& rt, const ZuvNode& n)
    {
        if (n.kind != ZuvNodeKind::Call && n.kind != ZuvNodeKind::Binary)
            return rt.eval(n);
        ++rt.expressionCount;
        if (rt.expressionCount >= rt.expressionCheckAt()) [[unlikely]]
            return evalChecked(rt, n);
        if (n.kind == ZuvNodeKind::Call)
            return rt.evalCall(n);
        // A chain of additions goes straight to its own evaluation: evalBinary's frame, made for
        // the operations it works out itself, is not entered for it.
        return n.addChain ? rt.evalAddChain(n) : rt.evalBinary(n);
    }
    // operand() of a literal, a name or an element read in place, with plain variables.
    [[gnu::always_inline]] static const ZuvValue& placedOperand(ZuvRuntime& rt, const ZuvNode& c)
    {
        rt.countExpression();
        if (c.kind == ZuvNodeKind::Lit)
            return c.literal;
        if (c.kind == ZuvNodeKind::Var) {
            if (const ZuvValue* slot = rt.varSlot(c))
                return *slot;
            unknownVariable(c.name);
        }
        return rt.elementInPlace(c);
    }
    // An arithmetic operation of two numbers, as evalBinary works it out.
    static ZuvNumber arithmetic(ZuvOp op, const ZuvNumber& a, const ZuvNumber& b)
    {
        switch (op) {
        case ZuvOp::Add: return a + b;
        case ZuvOp::Sub: return a - b;
        case ZuvOp::Mul: return a * b;
        case ZuvOp::Div: return a / b;
        default: return a % b;
        }
    }
    // A length ordered against a number as the length's own number would be, without the number
    // made when the other one is whole and within 64 bits (LEN(c) > 3 at every turn of a loop).
    [[gnu::always_inline]] static int orderLength(qsizetype length, const ZuvNumber& b)
    {
        const auto count = static_cast<std::int64_t>(length);
        if (b.fitsInt64() && b.decimals() == 0)
            return (count > b.smallMantissa()) - (count < b.smallMantissa());
        return ZuvNumber::fromInt(count).compareTo(b);
    }
    // compareTo with its common case (the same scale within 64 bits) inline where the call would
    // not be: a number just worked out against a literal (i % 60 == 0).
    [[gnu::always_inline]] static int orderNumbers(const ZuvNumber& a, const ZuvNumber& b)
    {
        if (a.fitsInt64() && b.fitsInt64() && a.decimals() == b.decimals())
            return (a.smallMantissa() > b.smallMantissa()) - (a.smallMantissa() < b.smallMantissa());
        return a.compareTo(b);
    }
    // A comparison of two numbers from their compareTo.
    static bool comparison(ZuvOp op, int c)
    {
        switch (op) {
        case ZuvOp::Lt: return c < 0;
        case ZuvOp::Gt: return c > 0;
        case ZuvOp::Le: return c <= 0;
        case ZuvOp::Ge: return c >= 0;
        case ZuvOp::Ne: return c != 0;
        default: return c == 0;
        }
    }
    // Values other than two numbers compared as binary compares them.
    [[gnu::noinline]] static bool compareValues(ZuvOp op, const ZuvValue& l, const ZuvValue& r)
    {
        return zuvTruth(ZuvRuntime::binary(op, l, r));
    }
};

struct ZuvRuntime::Destination
{
    enum class Kind { Var, Property, Index } kind = Kind::Var;
    const ZuvNode* var = nullptr;
    ZuvNodePtr keep; // a tree parsed for a macro destination
    std::shared_ptr<ZuvObject> object;
    QString name;
    ZuvArray array;
    size_t index = 0;
};

// ---------------------------------------------------------------- binary operators

ZuvValue ZuvRuntime::binary(const QString& op, const ZuvValue& left, const ZuvValue& right)
{
    static const QHash<QString, ZuvOp> ops = {
        {QStringLiteral("$"), ZuvOp::Contains}, {QStringLiteral("+"), ZuvOp::Add},  {QStringLiteral("-"), ZuvOp::Sub},
        {QStringLiteral("*"), ZuvOp::Mul},      {QStringLiteral("/"), ZuvOp::Div},  {QStringLiteral("%"), ZuvOp::Mod},
        {QStringLiteral("="), ZuvOp::Eq},       {QStringLiteral("=="), ZuvOp::ExactEq}, {QStringLiteral("!="), ZuvOp::Ne},
        {QStringLiteral("<>"), ZuvOp::Ne},      {QStringLiteral("<"), ZuvOp::Lt},   {QStringLiteral(">"), ZuvOp::Gt},
        {QStringLiteral("<="), ZuvOp::Le},      {QStringLiteral(">="), ZuvOp::Ge},
    };
    auto it = ops.find(op);
    if (it == ops.end())
        throw ZuvError(QStringLiteral("Nepodržan operator ") + op);
    return binary(it.value(), left, right);
}

ZuvValue ZuvRuntime::binary(ZuvOp op, const ZuvValue& l, const ZuvValue& r)
{
    switch (op) {
    case ZuvOp::Contains:
        if (!l.isText() || !r.isText())
            operandTypeFailure(op);
        return ZuvValue(r.text().contains(l.text()));
    case ZuvOp::Add:
    case ZuvOp::Sub:
        if (l.isNumber() && r.isNumber())
            return op == ZuvOp::Add ? ZuvValue(l.number() + r.number()) : ZuvValue(l.number() - r.number());
        if (l.isText() && r.isText()) {
            if (op == ZuvOp::Add)
                return ZuvValue(joinTexts(l.text(), r.text()));
            const QString& left = l.text();
            qsizetype end = left.size();
            while (end > 0 && left[end - 1].isSpace())
                --end;
            return ZuvValue(left.left(end) + r.text() + QString(left.size() - end, QLatin1Char(' ')));
        }
        if (l.isDate() && r.isNumber()) {
            const std::int64_t days = zuvInteger(r);
            return ZuvValue(l.date().addDays(op == ZuvOp::Add ? days : -days));
        }
        if (op == ZuvOp::Sub && l.isDate() && r.isDate())
            return ZuvValue(static_cast<long long>(l.julianDay() - r.julianDay()));
        break;
    case ZuvOp::Eq:
        if (l.isText() && r.isText())
            return ZuvValue(l.text().startsWith(r.text()));
        return ZuvValue(l == r);
    case ZuvOp::ExactEq:
        return ZuvValue(l == r);
    case ZuvOp::Ne:
        return ZuvValue(!(l == r));
    case ZuvOp::Lt:
    case ZuvOp::Gt:
    case ZuvOp::Le:
    case ZuvOp::Ge:
        if (l.isDateOrEmpty() && r.isDateOrEmpty() && (l.isEmptyDate() || r.isEmptyDate())) {
            const int c = l.isEmptyDate() ? (r.isEmptyDate() ? 0 : -1) : 1;
            return ZuvValue(compareResult(op, c));
        }
        if (l.isText()) {
            if (!r.isText())
                operandTypeFailure(op);
            return ZuvValue(compareResult(op, compareTexts(l.text(), r.text())));
        }
        if (!l.isDate())
            {
            const ZuvNumber a = zuvNumber(l);
            return ZuvValue(compareResult(op, a.compareTo(zuvNumber(r))));
        }
        if (!r.isDate())
            operandTypeFailure(op);
        return ZuvValue(compareResult(op, l.julianDay() < r.julianDay() ? -1 : (l.julianDay() > r.julianDay() ? 1 : 0)));
    default:
        break;
    }
    switch (op) {
    case ZuvOp::Add:
    case ZuvOp::Sub:
    case ZuvOp::Mul:
    case ZuvOp::Div:
    case ZuvOp::Mod: {
        // The left operand is checked first: its message names it.
        const ZuvNumber a = zuvNumber(l);
        const ZuvNumber b = zuvNumber(r);
        switch (op) {
        case ZuvOp::Add: return ZuvValue(a + b);
        case ZuvOp::Sub: return ZuvValue(a - b);
        case ZuvOp::Mul: return ZuvValue(a * b);
        case ZuvOp::Div: return ZuvValue(a / b);
        default: return ZuvValue(a % b);
        }
    }
    default:
        break;
    }
    throw ZuvError(QStringLiteral("Nepodržan operator ") + opTextOf(op));
}

// ---------------------------------------------------------------- expressions

ZuvNodePtr ZuvRuntime::parsedExpression(const QString& text)
{
    // A statement's text given again (DBF_ADDREC in a loop) is the very string held here: a text
    // that shares the buffer of the one kept is that text, which nothing can change in place.
    if (text.constData() == m_lastExpressionText.constData() && text.size() == m_lastExpressionText.size()
        && m_lastExpression)
        return m_lastExpression;
    ZuvNodePtr node = cachedParse(text);
    m_lastExpressionText = text;
    m_lastExpression = node;
    return node;
}

ZuvNodePtr ZuvRuntime::cachedParse(const QString& text)
{
    auto cached = m_expressionCache.constFind(text);
    if (cached != m_expressionCache.constEnd())
        return cached.value(); // keeps the tree alive should the cache drop it meanwhile
    ZuvNodePtr node = ZuvParser(text).parse();
    m_expressionCache.insert(text, node);
    m_expressionOrder.push_back(text);
    while (m_expressionOrder.size() > 4096) {
        m_expressionCache.remove(m_expressionOrder.front());
        m_expressionOrder.pop_front();
    }
    return node;
}

ZuvValue ZuvRuntime::expression(const QString& text)
{
    return expressionWith(text, compiledRoutine(text));
}

ZuvNodePtr ZuvRuntime::literalPairs(const QString& text, std::vector<ZuvValue>& values)
{
    values.clear();
    if (compiledExpressions && !compiledExpressions->isEmpty() && compiledExpressions->contains(text.trimmed()))
        return nullptr;
    ZuvNodePtr node = parsedExpression(text);
    if (node->kind != ZuvNodeKind::Array || node->children.empty())
        return nullptr;
    // Whether the list is all {literal, value} pairs is noted on the tree, which does not change
    // once parsed, the first time it is given: 1 it is, 2 it is not.
    if (node->shape == 0) [[unlikely]] {
        node->shape = 1;
        for (const ZuvNodePtr& pair : node->children) {
            if (pair->kind != ZuvNodeKind::Array || pair->children.size() != 2 || pair->children[0]->kind != ZuvNodeKind::Lit)
                node->shape = 2;
        }
    }
    if (node->shape != 1)
        return nullptr;
    const ZuvArenaScope arena(&m_arena);
    // A statement of a running program goes on with the checks it has, as long as they still
    // stand (see budgetsHold): a loop of appends then checks its counts once per period, not at
    // every record.
    if (!budgetsHold())
        recheckBudgets();
    // Counted and evaluated in the order the arrays would be: the list, then each pair, its name
    // and its value.
    countExpression();
    values.reserve(node->children.size());
    for (const ZuvNodePtr& pair : node->children) {
        countExpression();
        countExpression();
        values.push_back(eval(*pair->children[1]));
    }
    return node;
}

ZuvValue ZuvRuntime::evaluate(const ZuvNode& node)
{
    const ZuvArenaScope arena(&m_arena);
    return eval(node);
}

ZuvValue* ZuvRuntime::varSlotSlow(const ZuvNode& var)
{
    ZuvValue* slot = m_context.find(var.name);
    if (slot) {
        var.cacheVersion = m_context.version();
        var.cacheSlot = slot;
    }
    return slot;
}

ZuvValue* ZuvRuntime::unshadowedVarSlotSlow(const ZuvNode& var)
{
    if (!m_areaLoaders.empty() && selectedNeedsLoading())
        return nullptr;
    if (m_currentRow && std::as_const(*m_currentRow).find(var.name))
        return nullptr;
    if (m_selected && m_selected->currentField(var.name))
        return nullptr;
    return varSlot(var);
}

ZuvValue ZuvRuntime::evalVar(const ZuvNode& n)
{
    // With no table open a name is a variable: read without the tables' work around it.
    if (plainVariables()) [[likely]] {
        if (ZuvValue* slot = varSlot(n))
            return *slot;
        unknownVariable(n.name);
    }
    return evalSelectedVar(n);
}

namespace {

// The place of a name among the fields of a table's rows, noted on the name's node for the table
// it was found in: a loop that reads a few fields of every row asks the table once per name. The
// table is known by a weak hold on it, which neither keeps a closed table alive nor lets another
// one opened later pass for it; the note (in the node's constantCounts, which only calls use
// otherwise) is its number of the table and the place + 1. The numbers run out only after
// millions of tables, after which the table is asked every time.
struct WaitingSourceNote
{
    std::weak_ptr<ZuvRowSource> source;
    std::uint32_t number = 0;
};

constexpr std::uint32_t kPlaceBits = 7; // readsFieldByField sources have at most 64 fields
std::atomic<std::uint32_t> g_sourceNumbers{0};

int waitingFieldPlace(const std::shared_ptr<ZuvRowSource>& source, const ZuvNode& n)
{
    thread_local WaitingSourceNote note;
    if (note.source.owner_before(source) || source.owner_before(note.source)) [[unlikely]] {
        std::uint32_t number = g_sourceNumbers.load(std::memory_order_relaxed);
        do {
            if (number >= (std::uint32_t(1) << (32 - kPlaceBits)) - 1)
                return source->fieldIndex(n.name);
        } while (!g_sourceNumbers.compare_exchange_weak(number, number + 1, std::memory_order_relaxed));
        note.source = source;
        note.number = number + 1;
    }
    const std::uint32_t noted = n.constantCounts;
    if (n.kind == ZuvNodeKind::Var && (noted >> kPlaceBits) == note.number) [[likely]]
        return int(noted & ((std::uint32_t(1) << kPlaceBits) - 1)) - 1;
    const int f = source->fieldIndex(n.name);
    if (n.kind == ZuvNodeKind::Var && f >= -1 && f < 64)
        n.constantCounts = (note.number << kPlaceBits) | std::uint32_t(f + 1);
    return f;
}

} // namespace

ZuvValue ZuvRuntime::evalSelectedVar(const ZuvNode& n)
{
    if (!m_areaLoaders.empty() && selectedNeedsLoading())
        ensureArea();
    if (m_currentRow) {
        if (const ZuvValue* v = std::as_const(*m_currentRow).find(n.name))
            return *v;
    }
    if (!m_selected) {
        if (ZuvValue* slot = varSlot(n))
            return *slot;
        unknownVariable(n.name);
    }
    const ZuvArea& area = *m_selected;
    bool field = true;
    if (area.recno >= 1 && area.recno <= area.rowCount() && area.rows.isUnmade(size_t(area.recno - 1))) {
        // The current row waits: its table is asked for the name once. A name it has no field of
        // (a counter read while a table is selected) is a variable.
        ZuvRowSource& source = *area.rows.source();
        if (source.readsFieldByField()) {
            const int f = waitingFieldPlace(area.rows.source(), n);
            field = f >= 0;
            ZuvValue waiting;
            if (field && area.readWaitingFieldAt(f, waiting))
                return waiting;
        } else {
            field = source.hasField(n.name);
        }
    }
    if (field) {
        if (const ZuvValue* v = area.currentField(n.name))
            return *v;
    }
    if (ZuvValue* slot = varSlot(n))
        return *slot;
    unknownVariable(n.name);
}

void ZuvRuntime::assignVar(const ZuvNode& var, const ZuvValue& value)
{
    ZuvValue* slot = varSlot(var);
    if (!slot) {
        slot = m_context.slotForPut(var.name);
        var.cacheVersion = m_context.version();
        var.cacheSlot = slot;
    }
    *slot = value;
}

const ZuvNode* const* ZuvRuntime::chainOperands(const ZuvNode& value, size_t& parts)
{
    // Walked down once: reading the operands from the tree at every evaluation waits on a load
    // per level.
    if (!value.chain) {
        const ZuvNode* spine[kMaxChain];
        size_t additions = 0;
        const ZuvNode* leaf = &value;
        while (leaf->kind == ZuvNodeKind::Binary && leaf->op == ZuvOp::Add && additions < kMaxChain) {
            spine[additions++] = leaf;
            leaf = leaf->children[0].get();
        }
        auto operands = std::make_unique<const ZuvNode*[]>(additions + 1);
        operands[0] = leaf;
        for (size_t i = 0; i < additions; ++i)
            operands[i + 1] = spine[additions - 1 - i]->children[1].get();
        value.chainParts = static_cast<std::uint8_t>(additions);
        value.chain = std::move(operands);
    }
    parts = value.chainParts;
    return value.chain.get();
}

// The texts of a chain, in order: the parts' own values, held here, and texts read where they lie
// (literals, and variables that nothing evaluated after them can change).
struct ZuvRuntime::ChainTexts
{
    const QString* parts[kMaxChain];
    size_t count = 0;
    size_t owned = 0;
    alignas(QString) unsigned char storage[kMaxChain * sizeof(QString)];

    ChainTexts() = default;
    ChainTexts(const ChainTexts&) = delete;
    ChainTexts& operator=(const ChainTexts&) = delete;
    ~ChainTexts()
    {
        for (size_t i = 0; i < owned; ++i)
            zuvReleaseTextInline(reinterpret_cast<QString*>(storage)[i]);
    }
    void take(QString&& text)
    {
        QString* held = new (reinterpret_cast<QString*>(storage) + owned) QString(std::move(text));
        ++owned;
        parts[count++] = held;
    }
    void view(const QString& text) { parts[count++] = &text; }
};

bool ZuvRuntime::addParts(const ZuvNode* const* operands, size_t parts, const ZuvValue& first, ChainTexts& texts,
                          ZuvValue& joined, const ZuvNode* target)
{
    // Texts are only collected while every value so far is text: adding texts can neither fail nor
    // change anything, so joining them once at the end is the same as joining them one by one.
    bool generic = !first.isText();
    if (generic)
        joined = first;
    // The parts from quietFrom on change no variable and no function (see quietParts), as long as
    // the function table is the one they were looked at with and no table waits for its rows: a
    // part before them is then read where it lies as the last part is.
    // Looked for only when a part could be read so (unknown until then).
    size_t quietFrom = 0;
    std::uint64_t quietVersion = 0;
    const auto quietAfter = [&](size_t i) {
        if (i + 1 == parts)
            return true;
        if (quietFrom == 0) {
            quietVersion = m_functionsVersion;
            quietFrom = parts;
            while (quietFrom > i + 1 && quietParts(operands + quietFrom - 1, 1))
                --quietFrom;
        }
        return i + 1 >= quietFrom && m_functionsVersion == quietVersion && m_areaLoaders.empty();
    };
    for (size_t i = 0; i < parts; ++i) {
        const ZuvNode& node = *operands[i];
        bool counted = false;
        bool evaluated = false; // a constant call counted above, evaluated below as evalCall would
        if (!generic) {
            // A literal is a constant of the tree, read where it lies.
            if (node.kind == ZuvNodeKind::Lit && node.literal.isText()) {
                countExpression();
                texts.view(node.literal.text());
                continue;
            }
            // A kept constant call's text (CHR(13)) is taken as eval would give it, without the
            // calls there; held, unless nothing after it can run code that lets the kept value go.
            if (node.kind == ZuvNodeKind::Call && node.constantState > 1 && node.callForm == ZuvCallForm::Plain
                && node.children.size() <= 8 && node.cacheVersion == m_functionsVersion && node.constant.isText()) {
                countExpression();
                if (constantStands(node)) {
                    if (quietAfter(i))
                        texts.view(node.constant.text());
                    else
                        texts.take(QString(node.constant.text()));
                    continue;
                }
                evaluated = true;
            }
            // So is a part that names a variable (no field of that name) when nothing evaluated
            // after it can change it, the last part always: it holds that text when the chain is
            // joined; not the variable being appended to, whose buffer is the one written.
            if (!evaluated && node.kind == ZuvNodeKind::Var && (i + 1 == parts || (plainVariables() && quietAfter(i)))) {
                countExpression();
                const ZuvValue* slot = unshadowedVarSlot(node);
                if (slot && slot->isText() && (!target || slot != varSlot(*target))) {
                    texts.view(slot->text());
                    continue;
                }
                counted = true;
            }
        }
        // evalVar and evalConstantCall: counted above, as eval would count them
        ZuvValue part = evaluated ? evalConstantCall(node) : counted ? evalVar(node) : ZuvEvaluator::nested(*this, node);
        if (!generic && part.isText()) {
            texts.take(std::move(part.mutableText()));
            continue;
        }
        if (!generic) {
            QString start = first.text();
            appendText(start, texts.parts, texts.count);
            joined = ZuvValue(std::move(start));
            generic = true;
        }
        if (joined.isNumber() && part.isNumber())
            joined = ZuvValue(joined.number() + part.number());
        else
            joined = binary(ZuvOp::Add, joined, part);
    }
    return !generic;
}

ZuvValue ZuvRuntime::evalAddChain(const ZuvNode& n)
{
    size_t parts;
    const ZuvNode* const* operands = chainOperands(n, parts);
    // eval counted the outermost addition; the inner ones are counted here, the leaf by eval (a
    // chain has two additions at least).
    ZuvEvaluator::countExpressions(*this, parts - 1);
    const ZuvNode& leaf = *operands[0];
    ChainTexts texts;
    ZuvValue joined;
    ZuvValue first;
    // A literal text, or the text of a variable that no part can change, is read where it lies:
    // the chain is written once into a buffer of its own, without a copy of the first text held.
    if (leaf.kind == ZuvNodeKind::Lit && leaf.literal.isText()) {
        countExpression();
        if (!addParts(operands + 1, parts, leaf.literal, texts, joined))
            return joined;
        return ZuvValue(joinedText(leaf.literal.text(), texts.parts, texts.count));
    }
    if (leaf.kind == ZuvNodeKind::Var && quietParts(operands + 1, parts)) {
        countExpression();
        if (const ZuvValue* slot = unshadowedVarSlot(leaf); slot && slot->isText()) {
            if (!addParts(operands + 1, parts, *slot, texts, joined))
                return joined;
            return ZuvValue(joinedText(slot->text(), texts.parts, texts.count));
        }
        first = evalVar(leaf); // counted above, as eval would count it
    } else {
        first = ZuvEvaluator::nested(*this, leaf);
    }
    if (!addParts(operands + 1, parts, first, texts, joined))
        return joined;
    // The first text is this chain's own copy: the rest is appended to its buffer, in place when
    // nothing else shares it.
    QString result = std::move(first.mutableText());
    appendText(result, texts.parts, texts.count, false);
    return ZuvValue(std::move(result));
}

void ZuvRuntime::noteAppendShape(const ZuvNode& target, const ZuvNode& value)
{
    size_t parts;
    const ZuvNode* leaf = chainOperands(value, parts)[0];
    value.shape = parts > 0 && leaf->kind == ZuvNodeKind::Var && leaf->name == target.name ? 1 : 2;
}

bool ZuvRuntime::arithmeticShape(const ZuvNode& value)
{
    if (value.kind != ZuvNodeKind::Binary || (value.op != ZuvOp::Add && value.op != ZuvOp::Sub && value.op != ZuvOp::Mul))
        return false;
    const auto leaf = [](const ZuvNode& n) { return n.kind == ZuvNodeKind::Lit || n.kind == ZuvNodeKind::Var; };
    return leaf(*value.children[0]) && leaf(*value.children[1]);
}

bool ZuvRuntime::assignArithmetic(const ZuvNode& target, const ZuvNode& value)
{
    // Reading a name has no side effect while no table row can shadow it, so both operands are read
    // where they lie; a date variable's type note is left to the general path.
    if (!plainVariables() || !dateVariables.isEmpty())
        return false;
    const ZuvValue* a = numberInPlace(*value.children[0]);
    if (!a)
        return false;
    const ZuvValue* b = numberInPlace(*value.children[1]);
    if (!b)
        return false;
    ZuvValue* slot = varSlot(target);
    if (!slot)
        return false;
    // The addition and its two operands, counted at once when none of the three reaches a check.
    if (expressionCount + 3 < expressionCheckAt()) {
        expressionCount += 3;
    } else {
        countExpression();
        countExpression();
        countExpression();
    }
    // Whole mantissas of the same decimals: the sum or difference goes straight into the variable.
    const ZuvNumber& x = a->number();
    const ZuvNumber& y = b->number();
    std::int64_t mantissa;
    if (slot->isNumber() && x.fitsInt64() && y.fitsInt64() && x.decimals() == y.decimals() && value.op != ZuvOp::Mul
        && !(value.op == ZuvOp::Add ? __builtin_add_overflow(x.smallMantissa(), y.smallMantissa(), &mantissa)
                                    : __builtin_sub_overflow(x.smallMantissa(), y.smallMantissa(), &mantissa))) {
        slot->mutableNumber() = ZuvNumber::fromInt(mantissa, x.decimals());
        return true;
    }
    ZuvNumber result = value.op == ZuvOp::Add ? a->number() + b->number()
        : value.op == ZuvOp::Sub            ? a->number() - b->number()
                                            : a->number() * b->number();
    if (slot->isNumber())
        slot->mutableNumber() = std::move(result);
    else
        *slot = ZuvValue(std::move(result));
    return true;
}

bool ZuvRuntime::quietParts(const ZuvNode* const* operands, size_t parts) const
{
    if (!m_areaLoaders.empty())
        return false;
    for (size_t i = 0; i < parts; ++i) {
        const ZuvNode& node = *operands[i];
        if (node.kind == ZuvNodeKind::Lit || node.kind == ZuvNodeKind::Var)
            continue;
        // A call still resolved to a constant function: the table cannot change before it runs,
        // since nothing before it in the chain can change it.
        if (node.kind == ZuvNodeKind::Call && node.callForm == ZuvCallForm::Plain && node.constantState != 0
            && node.cacheVersion == m_functionsVersion)
            continue;
        return false;
    }
    return true;
}

void ZuvRuntime::appendToText(const ZuvNode& target, const ZuvNode& value, ZuvValue* result)
{
    size_t parts;
    const ZuvNode* const* operands = chainOperands(value, parts);
    ZuvValue* slot = varSlot(target);
    // Counted as the tree would be: each addition and the variable read.
    ZuvEvaluator::countExpressions(*this, parts + 1);
    // Holding the old text keeps its buffer unchanged while the parts are evaluated: whatever they
    // do to the variable, it still holds the same text afterwards exactly when it holds this buffer.
    // Parts that cannot change a variable (literals, names, kept constant calls) need no hold: the
    // buffer's own count stays one, and no copy and release of it are made for every append.
    ZuvValue old = quietParts(operands + 1, parts) ? ZuvValue() : *slot;
    const ZuvValue& before = old.isNil() ? *slot : old;
    ChainTexts texts;
    ZuvValue joined;
    if (addParts(operands + 1, parts, before, texts, joined, &target)) {
        if (old.isNil()) {
            // Nothing evaluated could change the variable: it holds the text it held.
            appendText(slot->mutableText(), texts.parts, texts.count);
            // A text is no date: only a name once noted as one is forgotten (mostly there is none).
            if (!dateVariables.isEmpty())
                noteDateVariable(target.name, false);
            if (result)
                *result = *slot;
            return;
        }
        slot = varSlot(target);
        if (slot && slot->isText() && slot->text().constData() == old.text().constData()
            && slot->text().size() == old.text().size()) {
            old = ZuvValue();
            appendText(slot->mutableText(), texts.parts, texts.count);
            // A text is no date: only a name once noted as one is forgotten (mostly there is none).
            if (!dateVariables.isEmpty())
                noteDateVariable(target.name, false);
            if (result)
                *result = *slot;
            return;
        }
        QString start = old.text();
        appendText(start, texts.parts, texts.count);
        joined = ZuvValue(std::move(start));
    }
    old = ZuvValue();
    assignVar(target, joined);
    trackAssignmentType(target.name, joined);
    if (result)
        *result = std::move(joined);
}

bool ZuvRuntime::addAssignText(const ZuvNode& target, const ZuvNode& part, ZuvValue* result)
{
    // target += part reads and writes the variable, whatever fields the open tables have (as
    // assign does), so it grows in place with tables open too.
    ZuvValue* slot = varSlot(target);
    if (!slot || !slot->isText())
        return false;
    ZuvValue value = eval(part);
    slot = varSlot(target);
    if (!slot)
        throw ZuvError(QStringLiteral("Nepoznata promenljiva: ") + target.name);
    if (slot->isText() && value.isText()) {
        appendText(slot->mutableText(), value.text());
    } else {
        value = binary(ZuvOp::Add, *slot, value);
        *slot = value;
    }
    if (result)
        *result = *slot;
    return true;
}

void ZuvRuntime::trackAssignmentType(const QString& name, const ZuvValue& value)
{
    if (value.isDateOrEmpty() || !dateVariables.isEmpty())
        noteDateVariable(zuvUpperName(name), value.isDateOrEmpty());
}

ZuvRuntime::Destination ZuvRuntime::destination(const ZuvNode& n)
{
    Destination d;
    switch (n.kind) {
    case ZuvNodeKind::Unary:
        if (n.op == ZuvOp::Macro) {
            const ZuvValue text = eval(*n.children[0]);
            if (!text.isText())
                throw ZuvError(QStringLiteral("Makro odredište mora biti tekst"));
            ZuvNodePtr parsed = ZuvParser(text.text()).parse();
            Destination inner = destination(*parsed);
            inner.keep = parsed;
            return inner;
        }
        break;
    case ZuvNodeKind::Var:
        d.kind = Destination::Kind::Var;
        d.var = &n;
        return d;
    case ZuvNodeKind::Property: {
        const ZuvValue object = eval(*n.children[0]);
        if (!object.isObject() || !object.object())
            throw ZuvError(QStringLiteral("Nepodporovan objekat"));
        d.kind = Destination::Kind::Property;
        d.object = object.object();
        d.name = n.name;
        return d;
    }
    case ZuvNodeKind::Index: {
        ZuvValue current = eval(*n.children[0]);
        if (n.children.size() < 2)
            throw ZuvError(QStringLiteral("Nedostaje indeks"));
        for (size_t k = 1; k < n.children.size(); ++k) {
            const std::int64_t index = zuvInteger(ZuvValue(zuvNumber(eval(*n.children[k]))));
            const std::int64_t i = index - 1;
            if (!current.isArray() || i < 0 || i >= static_cast<std::int64_t>(current.array()->items.size()))
                throw ZuvError(QStringLiteral("Indeks niza van opsega"));
            if (k + 1 == n.children.size()) {
                d.kind = Destination::Kind::Index;
                d.array = current.array();
                d.index = static_cast<size_t>(i);
                return d;
            }
            ZuvValue next = current.array()->items[static_cast<size_t>(i)];
            current = std::move(next);
        }
        break;
    }
    default:
        break;
    }
    throw ZuvError(QStringLiteral("Dodela zahteva promenljivu, svojstvo ili niz"));
}

ZuvValue ZuvRuntime::destinationGet(Destination& d)
{
    switch (d.kind) {
    case Destination::Kind::Var:
        if (ZuvValue* slot = varSlot(*d.var))
            return *slot;
        throw ZuvError(QStringLiteral("Nepoznata promenljiva: ") + d.var->name);
    case Destination::Kind::Property:
        return d.object->getProperty(d.name);
    case Destination::Kind::Index:
        if (d.index >= d.array->items.size())
            throw ZuvError(QStringLiteral("Indeks niza van opsega"));
        return d.array->items[d.index];
    }
    return {};
}

void ZuvRuntime::destinationSet(Destination& d, const ZuvValue& value)
{
    switch (d.kind) {
    case Destination::Kind::Var:
        assignVar(*d.var, value);
        return;
    case Destination::Kind::Property:
        d.object->setProperty(d.name, value);
        return;
    case Destination::Kind::Index:
        // The right side may have shrunk the array meanwhile.
        if (d.index >= d.array->items.size())
            throw ZuvError(QStringLiteral("Indeks niza van opsega"));
        d.array->items[d.index] = value;
        return;
    }
}

ZuvValue ZuvRuntime::assign(const ZuvNode& n)
{
    const ZuvNode& left = *n.children[0];
    const ZuvNode& right = *n.children[1];
    if (left.kind == ZuvNodeKind::Var) {
        // Resolving a variable has no side effects, so the right side may go first.
        ZuvValue value = eval(right);
        if (n.op != ZuvOp::Assign) {
            ZuvValue* slot = varSlot(left);
            if (!slot)
                throw ZuvError(QStringLiteral("Nepoznata promenljiva: ") + left.name);
            value = binary(n.op == ZuvOp::AddAssign ? ZuvOp::Add : ZuvOp::Sub, *slot, value);
            *slot = value;
            return value;
        }
        assignVar(left, value);
        noteDateVariable(left.name, value.isDateOrEmpty());
        return value;
    }
    if (left.kind == ZuvNodeKind::Index && left.children.size() == 2 && n.op == ZuvOp::Assign) {
        if (ZuvValue stored; assignElementInPlace(n, &stored))
            return stored;
        ZuvValue base = eval(*left.children[0]);
        const std::int64_t i = wholeIndex(eval(*left.children[1])) - 1;
        if (!base.isArray() || i < 0 || i >= static_cast<std::int64_t>(base.array()->items.size()))
            throw ZuvError(QStringLiteral("Indeks niza van opsega"));
        ZuvValue value = eval(right);
        // The right side may have shrunk the array meanwhile.
        if (i >= static_cast<std::int64_t>(base.array()->items.size()))
            throw ZuvError(QStringLiteral("Indeks niza van opsega"));
        base.array()->items[static_cast<size_t>(i)] = value;
        return value;
    }
    Destination d = destination(left);
    ZuvValue value = eval(right);
    if (n.op != ZuvOp::Assign)
        value = binary(n.op == ZuvOp::AddAssign ? ZuvOp::Add : ZuvOp::Sub, destinationGet(d), value);
    destinationSet(d, value);
    return value;
}

bool ZuvRuntime::assignElementInPlace(const ZuvNode& n, ZuvValue* result)
{
    // a[i] := value where neither the index nor the value can change a variable or an array: the
    // array is written where the variable holds it, not through a copy of the variable's value,
    // evaluated and counted in the order and the way assign's general form goes.
    const ZuvNode& left = *n.children[0];
    const ZuvNode& baseNode = *left.children[0];
    const ZuvNode& indexNode = *left.children[1];
    const ZuvNode& right = *n.children[1];
    if (baseNode.kind != ZuvNodeKind::Var || !plainVariables() || !sideEffectFree(indexNode)
        || !(right.kind == ZuvNodeKind::Lit || right.kind == ZuvNodeKind::Var || readsInPlace(right)))
        return false;
    countExpression();
    const ZuvValue* base = varSlot(baseNode);
    if (!base)
        unknownVariable(baseNode.name);
    const std::int64_t i = ZuvEvaluator::index(*this, indexNode) - 1;
    if (!base->isArray() || i < 0 || i >= static_cast<std::int64_t>(base->array()->items.size()))
        throw ZuvError(QStringLiteral("Indeks niza van opsega"));
    ZuvValue& element = base->array()->items[static_cast<size_t>(i)];
    if (result) {
        *result = eval(right);
        element = *result;
    } else {
        element = eval(right);
    }
    return true;
}

namespace {

bool leafOperands(const ZuvNode& n)
{
    const auto leaf = [](const ZuvNode& c) { return c.kind == ZuvNodeKind::Lit || c.kind == ZuvNodeKind::Var; };
    return leaf(*n.children[0]) && leaf(*n.children[1]);
}

// An arithmetic operation on two names or literals (i % 60).
bool arithmeticOperation(const ZuvNode& n)
{
    if (n.addChain
        || (n.op != ZuvOp::Add && n.op != ZuvOp::Sub && n.op != ZuvOp::Mul && n.op != ZuvOp::Div && n.op != ZuvOp::Mod))
        return false;
    return leafOperands(n);
}

// An arithmetic operation or a comparison on two names or literals (i * 1.17): working it out
// reads them and changes nothing, whatever they hold.
bool quietOperation(const ZuvNode& n)
{
    if (n.kind != ZuvNodeKind::Binary)
        return false;
    switch (n.op) {
    case ZuvOp::Eq:
    case ZuvOp::ExactEq:
    case ZuvOp::Ne:
    case ZuvOp::Lt:
    case ZuvOp::Gt:
    case ZuvOp::Le:
    case ZuvOp::Ge:
        return leafOperands(n);
    default:
        return arithmeticOperation(n);
    }
}

} // namespace

inline bool ZuvRuntime::operandsInPlace(const ZuvNode& n)
{
    // Nothing between the two reads can change them; a literal on the left is a constant of the
    // tree, which nothing the right side does can change, and a name on the left stays as it is
    // while the right side is an operation on names and literals (nTot + i * 1.17).
    const ZuvNode& right = *n.children[1];
    const ZuvNode& left = *n.children[0];
    return right.kind == ZuvNodeKind::Lit || right.kind == ZuvNodeKind::Var
        || (right.kind == ZuvNodeKind::Index && plainVariables() && readsInPlace(right))
        || left.kind == ZuvNodeKind::Lit
        || (left.kind == ZuvNodeKind::Var && right.kind == ZuvNodeKind::Binary && plainVariables() && quietOperation(right));
}

inline const ZuvValue& ZuvRuntime::operand(const ZuvNode& c, ZuvValue& temp)
{
    if (c.kind == ZuvNodeKind::Lit) {
        countExpression();
        return c.literal;
    }
    if (c.kind == ZuvNodeKind::Var && plainVariables()) {
        countExpression();
        if (ZuvValue* slot = varSlot(c))
            return *slot;
        throw ZuvError(QStringLiteral("Nepoznata promenljiva: ") + c.name);
    }
    if (c.kind == ZuvNodeKind::Index && plainVariables() && readsInPlace(c)) {
        // An element read where it lies (a block's r[1] == key), as evalIndex would, without a copy.
        countExpression();
        return elementInPlace(c);
    }
    // temp is a fresh nil (every caller's own): the value is made right there, not moved into it.
    new (&temp) ZuvValue(ZuvEvaluator::nested(*this, c));
    return temp;
}

ZuvValue ZuvRuntime::evalBinary(const ZuvNode& n)
{
    switch (n.op) {
    case ZuvOp::Assign: {
        const ZuvNode& left = *n.children[0];
        if (left.kind == ZuvNodeKind::Var) {
            ZuvValue appended;
            if (appendAssign(left, *n.children[1], &appended))
                return appended;
            ZuvValue value = eval(*n.children[1]);
            ZuvValue* slot = varSlot(left);
            if (slot && value.kind() != ZuvKind::Date && value.kind() != ZuvKind::EmptyDate && dateVariables.isEmpty()) {
                *slot = value;
                return value;
            }
            assignVar(left, value);
            noteDateVariable(left.name, value.isDateOrEmpty());
            return value;
        }
        return assign(n);
    }
    case ZuvOp::AddAssign:
        if (n.children[0]->kind == ZuvNodeKind::Var) {
            ZuvValue appended;
            if (addAssignText(*n.children[0], *n.children[1], &appended))
                return appended;
        }
        return assign(n);
    case ZuvOp::SubAssign:
        return assign(n);
    case ZuvOp::And:
        if (!evalTruth(*n.children[0]))
            return ZuvValue(false);
        return ZuvValue(evalTruth(*n.children[1]));
    case ZuvOp::Or:
        if (evalTruth(*n.children[0]))
            return ZuvValue(true);
        return ZuvValue(evalTruth(*n.children[1]));
    default:
        break;
    }
    if (n.addChain)
        return evalAddChain(n);
    const ZuvNode& left = *n.children[0];
    const ZuvNode& right = *n.children[1];
    if (!operandsInPlace(n)) {
        // Both are values of their own (the right one would be evaluated into a temporary anyway).
        ZuvValue l = ZuvEvaluator::nested(*this, left);
        ZuvValue r = ZuvEvaluator::nested(*this, right);
        return combineOwned(n.op, l, r);
    }
    ZuvValue leftTemp;
    ZuvValue rightTemp;
    const ZuvValue& l = operand(left, leftTemp);
    const ZuvValue& r = operand(right, rightTemp);
    // The numbers' operations stay inline here, as the common case.
    if (l.isNumber() && r.isNumber()) {
        const ZuvNumber& a = l.number();
        const ZuvNumber& b = r.number();
        switch (n.op) {
        case ZuvOp::Add: return ZuvValue(a + b);
        case ZuvOp::Sub: return ZuvValue(a - b);
        case ZuvOp::Mul: return ZuvValue(a * b);
        case ZuvOp::Div: return ZuvValue(a / b);
        case ZuvOp::Mod: return ZuvValue(a % b);
        case ZuvOp::Lt: return ZuvValue(a.compareTo(b) < 0);
        case ZuvOp::Gt: return ZuvValue(a.compareTo(b) > 0);
        case ZuvOp::Le: return ZuvValue(a.compareTo(b) <= 0);
        case ZuvOp::Ge: return ZuvValue(a.compareTo(b) >= 0);
        case ZuvOp::Eq:
        case ZuvOp::ExactEq: return ZuvValue(a.compareTo(b) == 0);
        case ZuvOp::Ne: return ZuvValue(a.compareTo(b) != 0);
        default: break;
        }
    }
    if (n.op == ZuvOp::Add && l.isText() && r.isText()) {
        if (&l == &leftTemp) {
            // The left text is this addition's own value: the right one is appended to its buffer.
            appendText(leftTemp.mutableText(), r.text(), false);
            return leftTemp;
        }
        return ZuvValue(joinTexts(l.text(), r.text()));
    }
    return binary(n.op, l, r);
}

inline const QString* ZuvRuntime::lengthInPlace(const ZuvNode& n, const ZuvValue*& slot)
{
    // The argument is counted and read as ZuvEvaluator::call reads a name. The call itself is left
    // out only where making it would do nothing more: LEN is still the one resolved, and the call
    // level it would enter meets no depth check and leaves none of the retired handlers behind.
    countExpression();
    slot = varSlot(*n.children[0]);
    if (slot && slot->isText() && ZuvEvaluator::lengthStands(*this, n))
        return &slot->text();
    return nullptr;
}

bool ZuvRuntime::evalTruth(const ZuvNode& n)
{
    if (n.kind == ZuvNodeKind::Binary && !n.addChain) {
        switch (n.op) {
        case ZuvOp::And:
            countExpression();
            return evalTruth(*n.children[0]) && evalTruth(*n.children[1]);
        case ZuvOp::Or:
            countExpression();
            return evalTruth(*n.children[0]) || evalTruth(*n.children[1]);
        case ZuvOp::Eq:
        case ZuvOp::ExactEq:
        case ZuvOp::Ne:
        case ZuvOp::Lt:
        case ZuvOp::Gt:
        case ZuvOp::Le:
        case ZuvOp::Ge: {
            countExpression();
            // Names, literals and elements read in place, the operands of most conditions, need no
            // value of their own: compared where they lie, as compareNodes reads them.
            const ZuvNode& left = *n.children[0];
            const ZuvNode& right = *n.children[1];
            const auto placed = [](const ZuvNode& c) {
                return c.kind == ZuvNodeKind::Lit || c.kind == ZuvNodeKind::Var
                    || (c.kind == ZuvNodeKind::Index && readsInPlace(c));
            };
            if (!plainVariables() || !placed(left) || !placed(right)) {
                if (right.kind == ZuvNodeKind::Lit && (left.kind == ZuvNodeKind::Call || left.kind == ZuvNodeKind::Binary)) {
                    if (left.kind == ZuvNodeKind::Binary && right.literal.isNumber() && plainVariables()
                        && arithmeticOperation(left)) {
                        // i % 60 == 0: the operation counted and worked out as evalBinary works it
                        // out on its two operands read in place, its number compared without a
                        // value made for it.
                        countExpression();
                        const ZuvValue& a = ZuvEvaluator::placedOperand(*this, *left.children[0]);
                        const ZuvValue& b = ZuvEvaluator::placedOperand(*this, *left.children[1]);
                        if (a.isNumber() && b.isNumber()) {
                            const ZuvNumber v = ZuvEvaluator::arithmetic(left.op, a.number(), b.number());
                            countExpression();
                            return ZuvEvaluator::comparison(n.op, ZuvEvaluator::orderNumbers(v, right.literal.number()));
                        }
                        const ZuvValue l = binary(left.op, a, b);
                        countExpression();
                        if (l.isNumber())
                            return ZuvEvaluator::comparison(n.op, l.number().compareTo(right.literal.number()));
                        return ZuvEvaluator::compareValues(n.op, l, right.literal);
                    }
                    if (left.callShape == ZuvCallShape::LengthOfName && right.literal.isNumber() && plainVariables()) {
                        // LEN(c) > 3: the call counted as nested counts it, its length compared
                        // without a value made for it when the call need not be made. With no
                        // check due within the call's, the name's and the literal's counts nothing
                        // can run in between, so the three are counted at once (looking the name
                        // up changes nothing a program sees).
                        if (expressionCount + 3 < expressionCheckAt()) {
                            const ZuvValue* text = varSlot(*left.children[0]);
                            if (text && text->isText() && ZuvEvaluator::lengthStands(*this, left)) {
                                expressionCount += 3;
                                return ZuvEvaluator::comparison(
                                    n.op, ZuvEvaluator::orderLength(text->text().size(), right.literal.number()));
                            }
                        }
                        countExpression();
                        const ZuvValue* slot;
                        if (const QString* text = lengthInPlace(left, slot)) {
                            countExpression();
                            return ZuvEvaluator::comparison(n.op, ZuvEvaluator::orderLength(text->size(), right.literal.number()));
                        }
                        const ZuvValue l = lengthCallMade(left, slot);
                        countExpression();
                        if (l.isNumber())
                            return ZuvEvaluator::comparison(n.op, l.number().compareTo(right.literal.number()));
                        return ZuvEvaluator::compareValues(n.op, l, right.literal);
                    }
                    // LEN(c) > 3, i % 60 == 0: as compareNodes reads them, the left one's value
                    // made, then the literal counted.
                    const ZuvValue l = ZuvEvaluator::nested(*this, left);
                    countExpression();
                    const ZuvValue& r = right.literal;
                    if (l.isNumber() && r.isNumber())
                        return ZuvEvaluator::comparison(n.op, l.number().compareTo(r.number()));
                    return ZuvEvaluator::compareValues(n.op, l, r);
                }
                return compareNodes(n);
            }
            const ZuvValue& l = ZuvEvaluator::placedOperand(*this, left);
            const ZuvValue& r = ZuvEvaluator::placedOperand(*this, right);
            if (l.isNumber() && r.isNumber())
                return ZuvEvaluator::comparison(n.op, l.number().compareTo(r.number()));
            return ZuvEvaluator::compareValues(n.op, l, r);
        }
        default:
            break;
        }
    } else if (n.kind == ZuvNodeKind::Unary && n.op == ZuvOp::Not) {
        countExpression();
        return !evalTruth(*n.children[0]);
    }
    return zuvTruth(eval(n));
}

bool ZuvRuntime::compareNodes(const ZuvNode& n)
{
    // The same operands read the same way as in evalBinary; only the result is not a value.
    const ZuvNode& left = *n.children[0];
    const ZuvNode& right = *n.children[1];
    if (!operandsInPlace(n)) {
        ZuvValue l = eval(left);
        ZuvValue r = eval(right);
        return zuvTruth(combineOwned(n.op, l, r));
    }
    ZuvValue leftTemp;
    ZuvValue rightTemp;
    const ZuvValue& l = operand(left, leftTemp);
    const ZuvValue& r = operand(right, rightTemp);
    if (l.isNumber() && r.isNumber())
        return ZuvEvaluator::comparison(n.op, l.number().compareTo(r.number()));
    return ZuvEvaluator::compareValues(n.op, l, r);
}


// The general form of wholeIndexOf: the operands read as values where they must be.
std::int64_t ZuvEvaluator::indexOfValues(ZuvRuntime& rt, const ZuvNode& c)
{
    if (c.kind == ZuvNodeKind::Binary && (c.op == ZuvOp::Add || c.op == ZuvOp::Sub) && !c.addChain) {
        const ZuvNode& a = *c.children[0];
        const ZuvNode& b = *c.children[1];
        if ((a.kind == ZuvNodeKind::Lit || a.kind == ZuvNodeKind::Var)
            && (b.kind == ZuvNodeKind::Lit || b.kind == ZuvNodeKind::Var)) {
            // As eval and evalBinary go: the node, then each operand read in place.
            rt.countExpression();
            ZuvValue leftTemp;
            ZuvValue rightTemp;
            const ZuvValue& l = rt.operand(a, leftTemp);
            const ZuvValue& r = rt.operand(b, rightTemp);
            if (l.isNumber() && r.isNumber()) {
                const ZuvNumber& x = l.number();
                const ZuvNumber& y = r.number();
                std::int64_t sum;
                if (x.decimals() == 0 && y.decimals() == 0 && x.fitsInt64() && y.fitsInt64()
                    && !(c.op == ZuvOp::Add ? __builtin_add_overflow(x.smallMantissa(), y.smallMantissa(), &sum)
                                            : __builtin_sub_overflow(x.smallMantissa(), y.smallMantissa(), &sum)))
                    return sum;
                return wholeIndex(ZuvValue(c.op == ZuvOp::Add ? x + y : x - y));
            }
            return wholeIndex(ZuvRuntime::binary(c.op, l, r));
        }
    }
    ZuvValue temp;
    return wholeIndex(rt.operand(c, temp));
}

std::int64_t ZuvRuntime::wholeIndexOf(const ZuvNode& c)
{
    if (c.kind == ZuvNodeKind::Lit) {
        countExpression();
        return wholeIndex(c.literal);
    }
    if (plainVariables()) {
        const auto whole = [](const ZuvValue* v) {
            return v && v->isNumber() && v->number().decimals() == 0 && v->number().fitsInt64();
        };
        if (c.kind == ZuvNodeKind::Var) {
            const ZuvValue* slot = varSlot(c);
            if (whole(slot)) {
                countExpression();
                return slot->number().smallMantissa();
            }
        } else if (c.kind == ZuvNodeKind::Binary && (c.op == ZuvOp::Add || c.op == ZuvOp::Sub) && !c.addChain) {
            // Names found and whole, and no check due within the three counts: nothing can run in
            // between, so the node and its operands are counted at once (looking a name up changes
            // nothing a program sees).
            const ZuvNode& a = *c.children[0];
            const ZuvNode& b = *c.children[1];
            const auto place = [this](const ZuvNode& n) -> const ZuvValue* {
                return n.kind == ZuvNodeKind::Lit ? &n.literal : n.kind == ZuvNodeKind::Var ? varSlot(n) : nullptr;
            };
            const ZuvValue* x = place(a);
            const ZuvValue* y = x ? place(b) : nullptr;
            std::int64_t sum;
            if (whole(x) && whole(y)
                && !(c.op == ZuvOp::Add ? __builtin_add_overflow(x->number().smallMantissa(), y->number().smallMantissa(), &sum)
                                        : __builtin_sub_overflow(x->number().smallMantissa(), y->number().smallMantissa(), &sum))
                && expressionCount + 3 < expressionCheckAt()) {
                expressionCount += 3;
                return sum;
            }
        }
    }
    return ZuvEvaluator::indexOfValues(*this, c);
}


bool ZuvRuntime::noteReadsInPlace(const ZuvNode& n)
{
    bool fits = n.kind == ZuvNodeKind::Index && n.children.size() == 2 && sideEffectFree(*n.children[1]);
    if (fits) {
        const ZuvNode& base = *n.children[0];
        fits = base.kind == ZuvNodeKind::Var || readsInPlace(base);
    }
    n.shape = fits ? 1 : 2;
    return fits;
}

const ZuvValue& ZuvRuntime::elementInPlace(const ZuvNode& n)
{
    // Base first, then the index, as evalIndex goes; neither can move what the other found. The
    // node itself was counted by the caller, its base is counted here.
    const ZuvNode& baseNode = *n.children[0];
    countExpression();
    const ZuvValue* base;
    if (baseNode.kind == ZuvNodeKind::Var) {
        base = varSlot(baseNode);
        if (!base)
            throw ZuvError(QStringLiteral("Nepoznata promenljiva: ") + baseNode.name);
    } else {
        base = &elementInPlace(baseNode);
    }
    const std::int64_t i = ZuvEvaluator::index(*this, *n.children[1]) - 1;
    if (!base->isArray() || i < 0 || i >= static_cast<std::int64_t>(base->array()->items.size()))
        throw ZuvError(QStringLiteral("Indeks niza van opsega"));
    return base->array()->items[static_cast<size_t>(i)];
}

ZuvValue ZuvRuntime::evalIndex(const ZuvNode& n)
{
    if (plainVariables() && readsInPlace(n))
        return elementInPlace(n);
    if (n.children.size() == 2) {
        // One index: read in place when the index cannot change the base meanwhile.
        const ZuvNode& indexNode = *n.children[1];
        ZuvValue baseTemp;
        ZuvValue indexTemp;
        const bool safe = indexNode.kind == ZuvNodeKind::Lit || indexNode.kind == ZuvNodeKind::Var;
        const ZuvValue& base = safe ? operand(*n.children[0], baseTemp) : *new (&baseTemp) ZuvValue(eval(*n.children[0]));
        const std::int64_t i = wholeIndex(operand(indexNode, indexTemp)) - 1;
        if (!base.isArray() || i < 0 || i >= static_cast<std::int64_t>(base.array()->items.size()))
            throw ZuvError(QStringLiteral("Indeks niza van opsega"));
        return base.array()->items[static_cast<size_t>(i)];
    }
    Destination d = destination(n);
    return destinationGet(d);
}

ZuvValue ZuvRuntime::evalField(const ZuvNode& n, const ZuvValue& alias)
{
    if (!m_areaLoaders.empty())
        ensureArea(alias);
    const ZuvArea& named = area(alias);
    ZuvValue waiting;
    if (named.readWaitingField(n.name, waiting))
        return waiting;
    if (const ZuvValue* v = named.currentField(n.name))
        return *v;
    throw ZuvError(QStringLiteral("Nedostaje polje ") + zuvDisplayText(alias) + QStringLiteral("->") + n.name);
}

ZuvValue ZuvRuntime::evalCallForm(const ZuvNode& n)
{
    const size_t count = n.children.size();
    if (n.callForm == ZuvCallForm::If) {
        if (count != 3)
            throw ZuvError(QStringLiteral("IF očekuje 3 argumenta"));
        return evalTruth(*n.children[0]) ? eval(*n.children[1]) : eval(*n.children[2]);
    }
    if (n.callForm == ZuvCallForm::Type && count == 1) {
        const ZuvValue text = eval(*n.children[0]);
        if (!text.isText())
            throw ZuvTypeFailure(QStringLiteral("TYPE: očekivan tekst"));
        try {
            return ZuvValue(zuvType(expression(text.text())));
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            if (e.message().startsWith(u"Nepoznata promenljiva:"))
                return ZuvValue(QStringLiteral("U"));
            throw;
        }
    }
    // Many arguments, or TYPE called by its name: evaluated into a list, counted as eval counts.
    ZuvList large(count);
    for (size_t i = 0; i < count; ++i)
        large[i] = eval(*n.children[i]);
    return invokeCall(n, ZuvArgs::owned(large.data(), count));
}

// A plain call of at most eight arguments: they live on the stack, and only the ones evaluated are
// constructed and destroyed. The children's array is read once, not again at every argument.
ZuvValue ZuvEvaluator::call(ZuvRuntime& rt, const ZuvNode& n)
{
    return callWith(rt, n, [&](const ZuvArgs& args) __attribute__((always_inline)) { return rt.invokeCall(n, args); });
}

template<typename Made>
ZuvValue ZuvEvaluator::callWith(ZuvRuntime& rt, const ZuvNode& n, const Made& made)
{
    const size_t count = n.children.size();
    alignas(ZuvValue) unsigned char small[8 * sizeof(ZuvValue)];
    struct Built
    {
        ZuvValue* values;
        size_t count = 0;
        std::uint8_t borrowed = 0; // lent, not owned: not destroyed here
        // Inline: a call of its own cost about as much as the few numbers and taken texts it ends.
        [[gnu::always_inline]] ~Built()
        {
            if (borrowed == 0) {
                for (size_t i = 0; i < count; ++i)
                    values[i].~ZuvValue();
                return;
            }
            // The owned ones only, one bit each (at most eight arguments are built here).
            for (unsigned owned = ~unsigned(borrowed) & ((1u << count) - 1); owned != 0; owned &= owned - 1)
                values[__builtin_ctz(owned)].~ZuvValue();
        }
    } built{reinterpret_cast<ZuvValue*>(small)};
    // A constant function changes nothing and keeps nothing of its arguments: a variable whose
    // later arguments are only literals and names (which change nothing either) is lent to it as
    // the variable holds it, without a copy and its release.
    const std::uint8_t borrowable = n.cacheVersion == rt.m_functionsVersion ? n.borrowable : 0;
    const ZuvNodePtr* children = n.children.data();
    for (; built.count < count; ++built.count) {
        // Literals and variables, most arguments, are counted and read here as eval would.
        const ZuvNode& child = *children[built.count];
        ZuvValue* place = &built.values[built.count];
        if (child.kind == ZuvNodeKind::Lit) {
            // A literal is lent to every function: its tree outlives the call, nothing a handler
            // does can change it, and a handler that takes a text takes a copy of a lent one.
            rt.countExpression();
            std::memcpy(static_cast<void*>(place), static_cast<const void*>(&child.literal), sizeof(ZuvValue));
            built.borrowed |= static_cast<std::uint8_t>(1u << built.count);
        } else if (child.kind == ZuvNodeKind::Var && rt.plainVariables()) {
            rt.countExpression();
            if (const ZuvValue* slot = rt.varSlot(child)) {
                if ((borrowable >> built.count) & 1) {
                    std::memcpy(static_cast<void*>(place), static_cast<const void*>(slot), sizeof(ZuvValue));
                    built.borrowed |= static_cast<std::uint8_t>(1u << built.count);
                } else {
                    new (place) ZuvValue(*slot);
                }
            } else {
                new (place) ZuvValue(rt.evalVar(child));
            }
        } else {
            new (place) ZuvValue(nested(rt, child));
        }
    }
    return made(ZuvArgs::owned(built.values, count, built.borrowed));
}

ZuvValue ZuvRuntime::evalCall(const ZuvNode& n)
{
    const size_t count = n.children.size();
    if (n.callForm != ZuvCallForm::Plain || count > 8) [[unlikely]]
        return evalCallForm(n);
    if (n.constantState != 0) [[unlikely]]
        return evalConstantCall(n);
    if (n.callShape != ZuvCallShape::Plain) [[unlikely]] {
        if (n.callShape == ZuvCallShape::TrimmedNumber)
            return evalTrimmedNumber(n);
        if (plainVariables())
            return evalLengthCall(n);
    }
    return ZuvEvaluator::call(*this, n);
}

ZuvValue ZuvRuntime::evalTrimmedNumber(const ZuvNode& n)
{
    // The argument, a plain call, counted as the argument loop counts it (ZuvEvaluator::nested).
    const ZuvNode& str = *n.children[0];
    ++expressionCount;
    ZuvValue text;
    if (expressionCount >= expressionCheckAt()) [[unlikely]] {
        new (&text) ZuvValue(ZuvEvaluator::evalChecked(*this, str));
    } else if (str.constantState != 0 || str.callShape != ZuvCallShape::Plain) [[unlikely]] {
        new (&text) ZuvValue(evalCall(str));
    } else {
        // STR is called by its arguments' end only while both names are still the built-ins and
        // no table waits for its rows (which the calls would load first).
        bool trimmed = false;
        new (&text) ZuvValue(ZuvEvaluator::callWith(*this, str, [&](const ZuvArgs& args) -> ZuvValue {
            if (!m_areaLoaders.empty() || str.cacheVersion != m_functionsVersion || n.cacheVersion != m_functionsVersion
                || str.cacheDirect != reinterpret_cast<void (*)()>(&zuvStr)) [[unlikely]]
                return invokeCall(str, args);
            trimmed = true;
            const CallLevel level(*this);
            try {
                return zuvTrimmedStr(args);
            } catch (...) {
                rethrowCallFailure(str.name);
            }
        }));
        if (trimmed) {
            // The trim's own level, as its call would enter it; the text has no blanks to take.
            const CallLevel level(*this);
            return text;
        }
    }
    return invokeCall(n, ZuvArgs::owned(&text, 1));
}

ZuvValue ZuvRuntime::evalLengthCall(const ZuvNode& n)
{
    const ZuvValue* slot;
    if (const QString* text = lengthInPlace(n, slot))
        return ZuvValue(static_cast<long long>(text->size()));
    return lengthCallMade(n, slot);
}

ZuvValue ZuvRuntime::lengthCallMade(const ZuvNode& n, const ZuvValue* slot)
{
    ZuvValue argument = slot ? ZuvValue(*slot) : evalVar(*n.children[0]);
    return invokeCall(n, ZuvArgs::owned(&argument, 1));
}

ZuvValue ZuvRuntime::evalConstantCall(const ZuvNode& n)
{
    if (n.constantState > 1 && n.cacheVersion == m_functionsVersion && constantStands(n))
        return n.constant;
    // Its arguments are literals and calls: evaluated as eval counts them.
    const size_t count = n.children.size();
    ZuvValue values[8];
    for (size_t i = 0; i < count; ++i)
        values[i] = eval(*n.children[i]);
    ZuvValue result = invokeCall(n, ZuvArgs::owned(values, count));
    if (n.constantState == 1)
        noteConstant(n, result);
    return result;
}

void ZuvRuntime::noteConstant(const ZuvNode& n, const ZuvValue& value)
{
    // Asked once after each resolution: an argument call that is not constant now will not become
    // one before the function table changes. Only plain values are kept (a caller may change an
    // array or a record it was given), and only short texts: a long one is not held by the program
    // for the rare times it is made.
    n.constantState = 0;
    if (n.cacheVersion != m_functionsVersion || !(value.isText() || value.isNumber() || value.isLogical())
        || (value.isText() && value.text().size() > kMaxKeptConstantText))
        return;
    int calls = 0;
    std::uint64_t counts = 0;
    for (const ZuvNodePtr& child : n.children) {
        if (child->kind == ZuvNodeKind::Lit) {
            counts += 1;
        } else if (child->constantState > 1 && child->cacheVersion == m_functionsVersion) {
            calls = std::max<int>(calls, child->constantState - 1);
            counts += 1 + child->constantCounts;
        } else {
            return;
        }
    }
    if (calls + 1 > 16 || counts > 1024)
        return;
    n.constant = value;
    n.constantState = static_cast<std::uint8_t>(calls + 2);
    n.constantCounts = static_cast<std::uint32_t>(counts);
}

ZuvValue ZuvRuntime::invokeCall(const ZuvNode& n, const ZuvArgs& args)
{
    if (!m_areaLoaders.empty())
        loadForCall(n.name, args);
    if (n.cacheVersion != m_functionsVersion)
        resolveCall(n);
    if (!n.cacheDirect) {
        if (!n.cacheProcedure)
            return invoke(n.name, *static_cast<const std::shared_ptr<ZuvFunction>*>(n.cacheSlot), args);
        // invoke's work around a FUNCTION or PROCEDURE, without its function object's call. A
        // procedure replaced while it runs is retired with its entry, as invoke's handler is.
        const CallLevel level(*this);
        try {
            return runProcedure(*static_cast<const ProcedureCall*>(n.cacheProcedure), args);
        } catch (...) {
            rethrowCallFailure(n.name);
        }
    }
    // invoke's work around a plain function, without the wrapper's calls.
    const CallLevel level(*this);
    try {
        return reinterpret_cast<ZuvPlainFunction>(n.cacheDirect)(*this, args);
    } catch (...) {
        rethrowCallFailure(n.name);
    }
}

void ZuvRuntime::resolveCall(const ZuvNode& n)
{
    const std::shared_ptr<ZuvFunction>* fn = lookupFunction(n.name);
    if (!fn)
        throw ZuvError(QStringLiteral("Nepodržana funkcija: ") + n.name);
    const ZuvPlainFunction* plain = (*fn)->target<ZuvPlainFunction>();
    n.cacheVersion = m_functionsVersion;
    n.cacheSlot = const_cast<std::shared_ptr<ZuvFunction>*>(fn);
    n.cacheDirect = plain && *plain ? reinterpret_cast<void (*)()>(*plain) : nullptr;
    n.constantState = 0;
    n.constant = ZuvValue();
    n.borrowable = 0;
    n.cacheProcedure = n.cacheDirect ? nullptr : procedureOf(**fn);
    n.callShape = ZuvCallShape::Plain;
    if (n.cacheDirect && n.children.size() == 1 && n.callForm == ZuvCallForm::Plain) {
        const ZuvNode& argument = *n.children[0];
        if (*plain == m_lengthFunction && argument.kind == ZuvNodeKind::Var)
            n.callShape = ZuvCallShape::LengthOfName;
        else if ((*plain == m_trimFunctions[0] || *plain == m_trimFunctions[1]) && argument.kind == ZuvNodeKind::Call
                 && argument.callForm == ZuvCallForm::Plain && argument.children.size() <= 8)
            n.callShape = ZuvCallShape::TrimmedNumber;
    }
    if (n.cacheDirect && std::find(m_constantFunctions.begin(), m_constantFunctions.end(), *plain) != m_constantFunctions.end()) {
        n.constantState = std::all_of(n.children.begin(), n.children.end(), [](const ZuvNodePtr& child) {
            return child->kind == ZuvNodeKind::Lit || (child->kind == ZuvNodeKind::Call && child->callForm == ZuvCallForm::Plain);
        });
        // Argument i may be lent when every argument after it is a literal or a name.
        if (n.callForm == ZuvCallForm::Plain && n.children.size() <= 8) {
            for (size_t i = n.children.size(); i-- > 0;) {
                n.borrowable |= static_cast<std::uint8_t>(1u << i);
                const ZuvNodeKind kind = n.children[i]->kind;
                if (kind != ZuvNodeKind::Lit && kind != ZuvNodeKind::Var)
                    break;
            }
        }
    }
}

// eval where the count meets a check (a yield, a limit, a stop): checked, then evaluated.
ZuvValue ZuvEvaluator::evalChecked(ZuvRuntime& rt, const ZuvNode& n)
{
    rt.countExpressionSlow();
    switch (n.kind) {
    case ZuvNodeKind::Lit:
        return n.literal;
    case ZuvNodeKind::Var:
        return rt.evalVar(n);
    case ZuvNodeKind::Binary:
        return rt.evalBinary(n);
    case ZuvNodeKind::Call:
        return rt.evalCall(n);
    case ZuvNodeKind::Index:
        return rt.evalIndex(n);
    default:
        return rt.evalOther(n);
    }
}

ZuvValue ZuvRuntime::eval(const ZuvNode& n)
{
    // countExpression, with its rare check out of the way: the kinds below are then reached by a
    // jump, no frame of eval's own kept for them.
    ++expressionCount;
    if (expressionCount >= expressionCheckAt()) [[unlikely]]
        return ZuvEvaluator::evalChecked(*this, n);
    switch (n.kind) {
    case ZuvNodeKind::Lit:
        return n.literal;
    case ZuvNodeKind::Var:
        return evalVar(n);
    case ZuvNodeKind::Binary:
        return n.addChain ? evalAddChain(n) : evalBinary(n);
    case ZuvNodeKind::Call:
        return evalCall(n);
    case ZuvNodeKind::Index:
        return evalIndex(n);
    default:
        return evalOther(n);
    }
}

ZuvValue ZuvRuntime::evalOther(const ZuvNode& n)
{
    switch (n.kind) {
    case ZuvNodeKind::Lit:
    case ZuvNodeKind::Var:
    case ZuvNodeKind::Binary:
    case ZuvNodeKind::Call:
    case ZuvNodeKind::Index:
        break;
    case ZuvNodeKind::Array: {
        ZuvList items;
        items.reserve(n.children.size());
        for (const ZuvNodePtr& child : n.children)
            items.push_back(eval(*child));
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    case ZuvNodeKind::Sequence: {
        ZuvValue last;
        for (const ZuvNodePtr& child : n.children)
            last = eval(*child);
        return last;
    }
    case ZuvNodeKind::Block: {
        auto block = std::make_shared<ZuvBlock>();
        block->params = n.params;
        block->body = n.children;
        block->frames = m_context.frames();
        return ZuvValue(std::shared_ptr<ZuvBlock>(std::move(block)));
    }
    case ZuvNodeKind::Field: {
        const ZuvNode& aliasNode = *n.children[0];
        if (aliasNode.kind == ZuvNodeKind::Var)
            return evalField(n, ZuvValue(aliasNode.name));
        return evalField(n, eval(aliasNode));
    }
    case ZuvNodeKind::Property: {
        const ZuvValue object = eval(*n.children[0]);
        if (!object.isObject() || !object.object())
            throw ZuvError(QStringLiteral("Nepodržan objekat"));
        return object.object()->getProperty(n.name);
    }
    case ZuvNodeKind::Method: {
        const ZuvValue object = eval(*n.children[0]);
        if (!object.isObject() || !object.object())
            throw ZuvError(QStringLiteral("Nepodržan objekat"));
        ZuvList args;
        for (size_t i = 1; i < n.children.size(); ++i)
            args.push_back(eval(*n.children[i]));
        return object.object()->call(n.name, args);
    }
    case ZuvNodeKind::Unary: {
        const ZuvNode& operand = *n.children[0];
        switch (n.op) {
        case ZuvOp::Ref: {
            auto d = std::make_shared<Destination>(destination(operand));
            auto ref = std::make_shared<ZuvReference>();
            ref->getter = [this, d] { return destinationGet(*d); };
            ref->setter = [this, d](const ZuvValue& v) {
                destinationSet(*d, v);
                return v;
            };
            if (operand.kind == ZuvNodeKind::Var && dateVariables.contains(operand.name))
                ref->typeHint = QStringLiteral("date");
            if (d->kind == Destination::Kind::Var && !d->keep) {
                // The reference may outlive this tree's use; keep the name's node alive with it.
                auto var = std::make_shared<ZuvNode>();
                var->kind = ZuvNodeKind::Var;
                var->name = operand.name;
                d->keep = var;
                d->var = var.get();
            }
            return ZuvValue(std::shared_ptr<ZuvReference>(std::move(ref)));
        }
        case ZuvOp::Macro: {
            if (operand.kind == ZuvNodeKind::Field)
                return evalField(operand, eval(*operand.children[0]));
            const ZuvValue text = eval(operand);
            if (!text.isText())
                throw ZuvError(QStringLiteral("Makro mora biti tekst"));
            const CallLevel level(*this);
            return expression(text.text());
        }
        case ZuvOp::Neg:
            return ZuvValue(-zuvNumber(eval(operand)));
        case ZuvOp::Plus:
            return ZuvValue(zuvNumber(eval(operand)));
        default:
            return ZuvValue(!evalTruth(operand));
        }
    }
    case ZuvNodeKind::Increment: {
        const ZuvNode& target = *n.children[0];
        Destination d = destination(target);
        const ZuvNumber old = zuvNumber(target.kind == ZuvNodeKind::Var ? evalVar(target) : destinationGet(d));
        const ZuvNumber updated = n.op == ZuvOp::Inc ? old + ZuvNumber::fromInt(1) : old - ZuvNumber::fromInt(1);
        destinationSet(d, ZuvValue(updated));
        return ZuvValue(n.postfix ? old : updated);
    }
    }
    throw ZuvError(QStringLiteral("Nepodržan AST: ") + n.kindName());
}

// ---------------------------------------------------------------- code blocks

ZuvValue ZuvRuntime::evalBlock(const ZuvValue& value, const ZuvList& args, bool keepVariables)
{
    return evalBlockWith(value, ZuvArgs(args), keepVariables);
}

void ZuvRuntime::enterBlock(BlockCall& call, const ZuvArgs& args)
{
    ZuvBlock* block = call.block.get();
    const qsizetype paramCount = block->params.size();
    call.paramCount = paramCount;
    // The parameter frame and the frame list of the last call are taken again when nothing kept
    // them (no block made inside captured the frame); a call inside a call of the same block, or a
    // kept frame, gets new ones.
    ZuvFramePtr& parameters = call.parameters;
    call.sameFrames = true; // the frames and parameter places of the last call, taken again
    if (paramCount > 0) {
        if (block->spareParameters && block->spareParameters.use_count() == 1) {
            parameters = std::move(block->spareParameters);
            block->spareParameters.reset();
            for (qsizetype i = 0; i < paramCount; ++i)
                *block->spareSlots[static_cast<size_t>(i)]
                    = static_cast<size_t>(i) < args.size() ? args[static_cast<size_t>(i)] : ZuvValue();
        } else {
            call.sameFrames = false;
            parameters = std::make_shared<ZuvFrame>();
            m_context.track(parameters);
            for (qsizetype i = 0; i < paramCount; ++i)
                parameters->vars[block->params[i]]
                    = static_cast<size_t>(i) < args.size() ? args[static_cast<size_t>(i)] : ZuvValue();
        }
    }
    const size_t frameCount = block->frames.size() + (paramCount > 0 ? 1 : 0);
    std::vector<ZuvFramePtr> frames;
    if (block->spareFrames.size() == frameCount && frameCount > 0) {
        frames = std::move(block->spareFrames);
        block->spareFrames.clear();
    } else {
        call.sameFrames = false;
        frames = block->frames;
        if (paramCount > 0)
            frames.emplace_back();
    }
    if (paramCount > 0)
        frames.back() = parameters;
    call.saved = m_context.enterFrames(std::move(frames), call.sameFrames ? &block->spareMark : nullptr);
}

void ZuvRuntime::leaveBlock(BlockCall& call, bool keepVariables)
{
    ZuvBlock* block = call.block.get();
    const qsizetype paramCount = call.paramCount;
    ZuvFramePtr& parameters = call.parameters;
    std::vector<ZuvFramePtr>& saved = call.saved;
    if (keepVariables && !saved.empty() && parameters) {
        for (const auto& [name, v] : parameters->vars) {
            if (!block->params.contains(name)) {
                saved.back()->entry(name) = v;
                m_context.invalidateLookups();
            }
        }
    }
    ZuvContext::Mark left;
    std::vector<ZuvFramePtr> used = m_context.leaveFrames(std::move(saved), &left);
    bool spareKept = paramCount == 0;
    if (parameters) {
        used.back().reset();
        if (!block->spareParameters && parameters.use_count() == 1
            && parameters->vars.size() == static_cast<size_t>(paramCount)) {
            // The arguments go now, as they would with the frame.
            for (auto& entry : parameters->vars)
                entry.second = ZuvValue();
            if (!call.sameFrames) {
                block->spareSlots.resize(static_cast<size_t>(paramCount));
                for (qsizetype i = 0; i < paramCount; ++i)
                    block->spareSlots[static_cast<size_t>(i)] = &parameters->vars.find(block->params[i])->second;
            }
            block->spareParameters = std::move(parameters);
            spareKept = true;
        }
    }
    if (block->spareFrames.empty()) {
        block->spareFrames = std::move(used);
        // The lookups of this call hold for the next one only over these very frames.
        block->spareMark = spareKept ? left : ZuvContext::Mark();
    }
}

ZuvValue ZuvRuntime::runBlockBody(const ZuvBlock& block)
{
    ZuvValue result;
    if (const ZuvCompiledHandler* handler = block.compiledHandler()) {
        result = (*handler)(*this);
    } else {
        for (const ZuvNodePtr& expr : block.body)
            result = eval(*expr);
    }
    return result;
}

namespace {

const std::shared_ptr<ZuvBlock>& blockOf(const ZuvValue& value)
{
    if (!value.isBlock() || !value.block())
        throw ZuvError(QStringLiteral("Eval: očekivan blok koda"));
    return value.block();
}

// A block of one parameter that compares one column of it with a name or a literal, the search
// blocks of ASCAN: {|r| r[1] == cKey}, {|r| r[2] = 'A'}. Such a body reads and changes nothing
// else, so its result is the comparison of that column alone.
struct ColumnTest
{
    const ZuvNode* param = nullptr; // the parameter, read by the index
    const ZuvNode* value = nullptr; // the name or literal compared with
    ZuvOp op = ZuvOp::None;
    size_t column = 0;
};

bool columnTestOf(const ZuvBlock& block, ColumnTest& test)
{
    if (block.params.size() != 1 || block.body.size() != 1 || block.compiledHandler() != nullptr)
        return false;
    const ZuvNode& n = *block.body[0];
    if (n.kind != ZuvNodeKind::Binary || (n.op != ZuvOp::ExactEq && n.op != ZuvOp::Eq) || n.children.size() != 2)
        return false;
    const ZuvNode& index = *n.children[0];
    const ZuvNode& value = *n.children[1];
    if (index.kind != ZuvNodeKind::Index || index.children.size() != 2)
        return false;
    const ZuvNode& param = *index.children[0];
    const ZuvNode& at = *index.children[1];
    if (param.kind != ZuvNodeKind::Var || param.name != block.params[0] || at.kind != ZuvNodeKind::Lit
        || !at.literal.isNumber() || at.literal.number().decimals() != 0 || !at.literal.number().fitsInt64()
        || at.literal.number().smallMantissa() < 1)
        return false;
    if (value.kind != ZuvNodeKind::Lit && (value.kind != ZuvNodeKind::Var || value.name == param.name))
        return false;
    test.param = &param;
    test.value = &value;
    test.op = n.op;
    test.column = size_t(at.literal.number().smallMantissa() - 1);
    return true;
}

// n units compared four at a time: a scan's keys mostly differ in their first few units.
inline bool sameUnitsAt(const QChar* x, const QChar* y, qsizetype n)
{
    for (; n >= 4; n -= 4, x += 4, y += 4) {
        std::uint64_t u;
        std::uint64_t v;
        std::memcpy(&u, x, sizeof u);
        std::memcpy(&v, y, sizeof v);
        if (u != v)
            return false;
    }
    for (; n > 0; --n, ++x, ++y) {
        if (*x != *y)
            return false;
    }
    return true;
}

bool sameUnits(const QString& a, const QString& b)
{
    return a.size() == b.size() && sameUnitsAt(a.constData(), b.constData(), a.size());
}

} // namespace

// The comparison of other kinds, with the value it builds, out of the scan's way.
[[gnu::noinline]] bool columnMatchesByValue(const ZuvValue& cell, const ZuvValue& value, ZuvOp op)
{
    return zuvTruth(ZuvRuntime::binary(op, cell, value));
}

bool ZuvRuntime::columnMatches(const ZuvValue& cell, const ZuvValue& value, ZuvOp op)
{
    // As evalBinary compares them.
    if (cell.isText() && value.isText() && op == ZuvOp::ExactEq)
        return sameUnits(cell.text(), value.text()); // the units, as == compares them
    if (cell.isNumber() && value.isNumber())
        return cell.number().compareTo(value.number()) == 0;
    return columnMatchesByValue(cell, value, op);
}

ZuvValue ZuvRuntime::evalBlockWith(const ZuvValue& value, const ZuvArgs& args, bool keepVariables)
{
    BlockCall call{blockOf(value)};
    const ZuvArenaScope arena(&m_arena);
    const CallLevel level(*this);
    enterBlock(call, args);
    try {
        ZuvValue result = runBlockBody(*call.block);
        leaveBlock(call, keepVariables);
        return result;
    } catch (...) {
        leaveBlock(call, keepVariables);
        throw;
    }
}

template <typename Next, typename Take>
void ZuvRuntime::eachBlockCall(const ZuvValue& value, const Next& next, const Take& take)
{
    // Without a first call nothing is asked of the value, as with calls one by one.
    ZuvArgs args(nullptr, 0);
    if (!next(0, args))
        return;
    BlockCall call{blockOf(value)};
    const ZuvArenaScope arena(&m_arena);
    const CallLevel level(*this);
    enterBlock(call, args);
    // The places of the parameters in the frame in place, for the calls that follow.
    std::vector<ZuvValue*> places;
    const auto findSlots = [&] {
        places.clear();
        for (qsizetype i = 0; i < call.paramCount; ++i)
            places.push_back(&call.parameters->vars.find(call.block->params[i])->second);
    };
    if (call.paramCount > 0)
        findSlots();
    ColumnTest test;
    const bool columnTest = columnTestOf(*call.block, test);
    try {
        for (size_t i = 1;; ++i) {
            const std::int64_t countedBefore = expressionCount;
            if (!take(runBlockBody(*call.block)) || !next(i, args))
                break;
            if (columnTest && places.size() == 1 && call.parameters.use_count() == 2
                && call.parameters->vars.size() == 1) {
                // The calls that follow compare the column themselves, counting what the body
                // just counted, while the parameter is the name the body reads, the value is
                // where it was, and no check (a yield, a limit, a stop) falls within the counts:
                // the call that meets one, or a row without the column, runs the body.
                const std::int64_t counts = expressionCount - countedBefore;
                const ZuvValue* value = test.value->kind == ZuvNodeKind::Lit ? &test.value->literal
                                                                               : unshadowedVarSlot(*test.value);
                const bool stands = value != nullptr && value != places[0] && unshadowedVarSlot(*test.param) == places[0]
                    && m_areaLoaders.empty();
                bool stop = false;
                const ZuvValue matched(true);
                const ZuvValue missed(false);
                if constexpr (requires { next.rows(); }) {
                    // Each call's one argument is the next element of next.rows(), and take goes on
                    // after a false result and stops after a true one: the elements are walked
                    // here, each counted and checked as the loop below would, and next is asked
                    // only for the element the walk ends at, which leaves what that loop leaves.
                    if (stands) {
                        const ZuvList& rows = next.rows();
                        const ZuvValue* items = rows.data();
                        const size_t n = rows.size();
                        const bool textKey = value->isText() && test.op == ZuvOp::ExactEq;
                        // Nothing runs during the walk: the key and the count are held here, the
                        // count given back before next or take is asked; the check point is read
                        // at each element, where a stop brings it forward.
                        const QChar* keyUnits = textKey ? value->text().constData() : nullptr;
                        const qsizetype keySize = textKey ? value->text().size() : 0;
                        std::int64_t count = expressionCount;
                        size_t k = i;
                        for (;;) {
                            const ZuvValue& row = items[k];
                            if (!row.isArray() || test.column >= row.array()->items.size()
                                || count + counts >= expressionCheckAt()) {
                                // The body runs for this element.
                                expressionCount = count;
                                i = k;
                                next(i, args);
                                break;
                            }
                            count += counts;
                            const ZuvValue& cell = row.array()->items[test.column];
                            bool hit;
                            if (textKey && cell.isText()) {
                                const QString& text = cell.text();
                                hit = text.size() == keySize && sameUnitsAt(text.constData(), keyUnits, keySize);
                            } else {
                                expressionCount = count;
                                hit = columnMatches(cell, *value, test.op);
                            }
                            if (hit) {
                                expressionCount = count;
                                i = k;
                                next(i, args);
                                take(matched);
                                stop = true;
                                break;
                            }
                            if (++k == n) {
                                expressionCount = count;
                                i = k;
                                next(i, args);
                                stop = true;
                                break;
                            }
                        }
                    }
                } else {
                while (stands) {
                    const ZuvValue* row = args.size() > 0 ? args.begin() : nullptr;
                    if (row == nullptr || !row->isArray() || test.column >= row->array()->items.size()
                        || expressionCount + counts >= expressionCheckAt())
                        break;
                    expressionCount += counts;
                    const ZuvValue& cell = row->array()->items[test.column];
                    const bool hit = cell.isText() && value->isText() && test.op == ZuvOp::ExactEq
                        ? sameUnits(cell.text(), value->text())
                        : columnMatches(cell, *value, test.op);
                    if (!take(hit ? matched : missed)
                        || !next(++i, args)) {
                        stop = true;
                        break;
                    }
                }
                }
                if (stop)
                    break;
            }
            // Leaving the frames and taking them again would change nothing while the call kept
            // no reference to its parameter frame (the context's and ours) and added no variable
            // to it: then only the parameters are set anew.
            const bool rebind = call.paramCount == 0
                || (call.parameters.use_count() == 2
                    && call.parameters->vars.size() == static_cast<size_t>(call.paramCount));
            if (rebind) {
                for (size_t k = 0; k < places.size(); ++k)
                    *places[k] = k < args.size() ? args[k] : ZuvValue();
            } else {
                leaveBlock(call, false);
                call = BlockCall{value.block()};
                enterBlock(call, args);
                if (call.paramCount > 0)
                    findSlots();
            }
        }
    } catch (...) {
        leaveBlock(call, false);
        throw;
    }
    leaveBlock(call, false);
}

void ZuvRuntime::evalBlockEach(const ZuvValue& value, const std::function<bool(size_t, ZuvArgs&)>& next,
                               const std::function<bool(const ZuvValue&)>& take)
{
    eachBlockCall(value, next, take);
}

std::int64_t ZuvRuntime::scanBlock(const ZuvValue& block, const ZuvArray& array)
{
    // What ASCAN gave evalBlockEach, seen by the loop itself: a search block's column test then
    // walks the array's elements directly, with no call for each.
    size_t at = 0;
    size_t found = 0;
    struct Elements
    {
        const ZuvArray& array;
        size_t& at;
        bool operator()(size_t i, ZuvArgs& args) const
        {
            if (i >= array->items.size())
                return false;
            at = i;
            args = ZuvArgs(&array->items[i], 1);
            return true;
        }
        const ZuvList& rows() const { return array->items; }
    };
    eachBlockCall(
        block, Elements{array, at},
        [&](const ZuvValue& result) {
            if (!(result.isLogical() ? result.logical() : zuvTruth(result)))
                return true;
            found = at + 1;
            return false;
        });
    return static_cast<std::int64_t>(found);
}

} // namespace zuv
