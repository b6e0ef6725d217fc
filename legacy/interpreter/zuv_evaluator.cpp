#include "legacy/interpreter/zuv_runtime.h"

#include "legacy/interpreter/zuv_evaluator_parts.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_str_text.h"

#include <utility>

namespace zuv {

namespace {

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
        return valueOperation(n.op) && sideEffectFree(*n.children[0]) && sideEffectFree(*n.children[1]);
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
    // call of exactly N arguments (the common one to three), each made in its own place: no
    // loop, and only the frame N arguments need (the body of zuvCallOfOne, ...Two, ...Three).
    template<size_t N>
    [[gnu::always_inline]] static ZuvValue callOf(ZuvRuntime& rt, const ZuvNode& n);
    // The arguments made on the stack for a call (N of them, or any number for 0); only the ones
    // owned are ended, first to last.
    template<size_t N = 0>
    struct Arguments
    {
        ZuvValue* values;
        unsigned owned = 0; // a bit for each argument made here and owned: the lent ones are not ended
        // Inline: a call of its own cost about as much as the few numbers and taken texts it ends.
        [[gnu::always_inline]] ~Arguments()
        {
            if constexpr (N == 0) {
                for (unsigned left = owned; left != 0; left &= left - 1)
                    values[__builtin_ctz(left)].~ZuvValue();
            } else {
                [this]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
                    ((owned & (1u << I) ? values[I].~ZuvValue() : void()), ...);
                }(std::make_index_sequence<N>{});
            }
        }
    };
    // The call's argument `child` made in `place`: lent, or made and its bit set in `owned`.
    [[gnu::always_inline]] static void argument(ZuvRuntime& rt, const ZuvNode& child, ZuvValue* place, unsigned bit,
                                                unsigned borrowable, unsigned& owned);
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
    [[gnu::noinline]] static ZuvValue trimmedOfOther(ZuvRuntime& rt, const ZuvNode& n, bool checked);
    // evalCall's choice of the way a call is made, inline where an operand or an argument is one
    // (and in eval); LEN of a name read inline too where the frame is one of its size anyway.
    template<bool kLengthInline>
    [[gnu::always_inline]] static ZuvValue dispatchCall(ZuvRuntime& rt, const ZuvNode& n);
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
            return dispatchCall<true>(rt, n);
        return binaryCounted(rt, n);
    }
    // A binary node already counted, by the form the parser noted: eval and nested both go here.
    [[gnu::always_inline]] static ZuvValue binaryCounted(ZuvRuntime& rt, const ZuvNode& n)
    {
        // A chain of additions goes straight to its own evaluation: evalBinary's frame, made for
        // the operations it works out itself, is not entered for it.
        if (n.addChain)
            return rt.evalAddChain(n);
        // An arithmetic operation on a name or a literal, with plain variables: the left operand
        // one of those too (its form noted by the parser) or LEN of a name (LEN(c) - 3).
        if (rt.plainVariables()) {
            if (n.form == ZuvBinaryForm::NameAndNumber)
                return arithmeticOfNameAndNumber(rt, n);
            if (n.form == ZuvBinaryForm::LeafOperation)
                return arithmeticOfLeaves(rt, n);
            if (n.form == ZuvBinaryForm::CallAndLeaf && n.children[0]->callShape == ZuvCallShape::LengthOfName)
                return arithmeticOfLength(rt, n);
        }
        return rt.evalBinary(n);
    }
    // The node counted: the length read where lengthInPlace reads it and the other operand in
    // place, both counted at once when nothing can run in between; evalBinary's way otherwise.
    [[gnu::noinline]] static ZuvValue arithmeticOfLength(ZuvRuntime& rt, const ZuvNode& n);
    // An arithmetic operation on two names or literals with plain variables (i * 1.17, i % 1000),
    // the operands of most arguments: worked out without evalBinary's way to it.
    [[gnu::always_inline]] static bool leafArithmetic(const ZuvRuntime& rt, const ZuvNode& n)
    {
        static_assert(int(ZuvNodeKind::Lit) == 0 && int(ZuvNodeKind::Var) == 1);
        static_assert(int(ZuvOp::Sub) == int(ZuvOp::Add) + 1 && int(ZuvOp::Mul) == int(ZuvOp::Add) + 2
                      && int(ZuvOp::Div) == int(ZuvOp::Add) + 3 && int(ZuvOp::Mod) == int(ZuvOp::Add) + 4);
        const ZuvNodePtr* operands = n.children.data();
        return unsigned(n.op) - unsigned(ZuvOp::Add) <= 4u && rt.plainVariables()
            && std::uint8_t(operands[0]->kind) <= 1 && std::uint8_t(operands[1]->kind) <= 1;
    }
    // The node counted: its operands counted and read in place, and worked out, as evalBinary
    // reads and works out the two.
    [[gnu::noinline]] static ZuvValue arithmeticOfLeaves(ZuvRuntime& rt, const ZuvNode& n);
    // arithmeticOfLeaves of a name and a number literal (i % 1000, i * 1.17).
    [[gnu::noinline]] static ZuvValue arithmeticOfNameAndNumber(ZuvRuntime& rt, const ZuvNode& n);
    // The slot of a name found at the current version, without a look-up: null when the name must
    // be looked up first.
    [[gnu::always_inline]] static const ZuvValue* cachedSlot(const ZuvRuntime& rt, const ZuvNode& name)
    {
        return name.cacheVersion == rt.m_context.version() ? static_cast<const ZuvValue*>(name.cacheSlot) : nullptr;
    }
    // The operation's number where ZuvNumber's own operators give it in their small case (mantissas
    // within 64 bits, no overflow, the decimals they need); false where they take another way
    // (a quotient, a remainder of a divisor not positive, other decimals, a bigger mantissa), which
    // the caller leaves to them.
    [[gnu::always_inline]] static bool smallArithmetic(ZuvOp op, const ZuvNumber& a, const ZuvNumber& b,
                                                       std::int64_t& mantissa, int& decimals)
    {
        if (!a.fitsInt64() || !b.fitsInt64())
            return false;
        const std::int64_t x = a.smallMantissa();
        const std::int64_t y = b.smallMantissa();
        decimals = a.decimals();
        switch (op) {
        case ZuvOp::Add: return a.decimals() == b.decimals() && !__builtin_add_overflow(x, y, &mantissa);
        case ZuvOp::Sub: return a.decimals() == b.decimals() && !__builtin_sub_overflow(x, y, &mantissa);
        case ZuvOp::Mul:
            decimals = a.decimals() + b.decimals();
            return !__builtin_mul_overflow(x, y, &mantissa);
        case ZuvOp::Mod:
            if (a.decimals() != b.decimals() || y <= 0)
                return false;
            mantissa = x % y;
            return true;
        default:
            return false;
        }
    }
    // A node of the form NameAndOperation (t + i * 1.17), with plain variables, as evalBinary
    // works it out on its name or literal and the operation's number, where that needs nothing but
    // loads and compares (as quickComparison): the node's operand and the operation with its two
    // counted at once. False, with nothing counted, for evalBinary's way.
    [[gnu::always_inline]] static bool quickOperationOfOperation(ZuvRuntime& rt, const ZuvNode& n,
                                                                 std::int64_t& mantissa, int& decimals)
    {
        const ZuvNode& left = *n.children[0];
        const ZuvNode& right = *n.children[1];
        const ZuvNode& x = *right.children[0];
        const ZuvNode& y = *right.children[1];
        const ZuvValue* a = left.kind == ZuvNodeKind::Lit ? &left.literal : cachedSlot(rt, left);
        const ZuvValue* b = x.kind == ZuvNodeKind::Lit ? &x.literal : cachedSlot(rt, x);
        const ZuvValue* c = y.kind == ZuvNodeKind::Lit ? &y.literal : cachedSlot(rt, y);
        if (!a || !b || !c || !a->isNumber() || !b->isNumber() || !c->isNumber())
            return false;
        std::int64_t inner;
        int innerDecimals;
        if (!smallArithmetic(right.op, b->number(), c->number(), inner, innerDecimals)
            || !smallArithmetic(n.op, a->number(), ZuvNumber::fromInt(inner, innerDecimals), mantissa, decimals)
            || rt.expressionCount + 4 >= rt.expressionCheckAt())
            return false;
        rt.expressionCount += 4;
        return true;
    }
    // comparedAtOnce of a node whose form the parser noted (OperationVsNumber, CallVsNumber), with
    // plain variables, where nothing but loads and compares is needed (names found at the current
    // version, the small case of the operation, a literal of the same decimals): the same counts
    // and truth in the frame of the conditions of most loops and IFs. -1, with nothing counted,
    // for comparedAtOnce's way.
    [[gnu::always_inline]] static int quickComparison(ZuvRuntime& rt, const ZuvNode& n)
    {
        const ZuvNode& left = *n.children[0];
        const ZuvNumber& literal = n.children[1]->literal.number();
        std::int64_t value;
        int decimals = 0;
        std::int64_t counts;
        if (n.form == ZuvBinaryForm::CallVsNumber) {
            if (left.callShape != ZuvCallShape::LengthOfName)
                return -1;
            const ZuvValue* text = cachedSlot(rt, *left.children[0]);
            if (!text || !text->isText() || !lengthStands(rt, left))
                return -1;
            value = static_cast<std::int64_t>(text->text().size());
            counts = 4; // the comparison, the call, its name and the literal
        } else {
            const ZuvNode& x = *left.children[0];
            const ZuvNode& y = *left.children[1];
            const ZuvValue* a = x.kind == ZuvNodeKind::Lit ? &x.literal : cachedSlot(rt, x);
            const ZuvValue* b = y.kind == ZuvNodeKind::Lit ? &y.literal : cachedSlot(rt, y);
            if (!a || !b || !a->isNumber() || !b->isNumber()
                || !smallArithmetic(left.op, a->number(), b->number(), value, decimals))
                return -1;
            counts = 5; // the comparison, the operation, its operands and the literal
        }
        if (!literal.fitsInt64() || literal.decimals() != decimals || rt.expressionCount + counts >= rt.expressionCheckAt())
            return -1;
        rt.expressionCount += counts;
        return comparison(n.op, (value > literal.smallMantissa()) - (value < literal.smallMantissa()));
    }
    // arithmeticOfLeaves with each operand counted and read on its own: a check due, a name not
    // found, or a value other than a number.
    [[gnu::noinline]] static ZuvValue arithmeticOfOthers(ZuvRuntime& rt, const ZuvNode& n);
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
    [[gnu::always_inline]] static ZuvNumber arithmetic(ZuvOp op, const ZuvNumber& a, const ZuvNumber& b)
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
    // A comparison, not yet counted, of an operation on two names or literals (i % 60 == 0) or of
    // LEN of a name (LEN(c) > 3) with a number: with numbers or a text found where they lie and no
    // check due within its counts (the comparison, the operation or call, the operands and the
    // literal), nothing can run in between, so they are counted at once and the numbers compared
    // without values made for them. 1 or 0 for its truth, -1 when it goes the general way.
    [[gnu::always_inline]] static int comparedAtOnce(ZuvRuntime& rt, const ZuvNode& n, const ZuvNode& left,
                                                     const ZuvNumber& literal)
    {
        if (left.kind == ZuvNodeKind::Binary) {
            if (left.addChain || !leafArithmetic(rt, left) || rt.expressionCount + 5 >= rt.expressionCheckAt())
                return -1;
            const ZuvNode& x = *left.children[0];
            const ZuvNode& y = *left.children[1];
            const ZuvValue* a = x.kind == ZuvNodeKind::Lit ? &x.literal : rt.varSlot(x);
            const ZuvValue* b = y.kind == ZuvNodeKind::Lit ? &y.literal : rt.varSlot(y);
            if (!a || !b || !a->isNumber() || !b->isNumber())
                return -1;
            // The literal is counted after the operation, which may fail.
            rt.expressionCount += 4;
            const ZuvNumber v = arithmetic(left.op, a->number(), b->number());
            ++rt.expressionCount;
            return comparison(n.op, orderNumbers(v, literal));
        }
        if (left.kind != ZuvNodeKind::Call || left.callShape != ZuvCallShape::LengthOfName
            || rt.expressionCount + 4 >= rt.expressionCheckAt())
            return -1;
        const ZuvValue* text = rt.varSlot(*left.children[0]);
        if (!text || !text->isText() || !lengthStands(rt, left))
            return -1;
        rt.expressionCount += 4;
        return comparison(n.op, orderLength(text->text().size(), literal));
    }
    // Values other than two numbers compared as binary compares them.
    [[gnu::noinline]] static bool compareValues(ZuvOp op, const ZuvValue& l, const ZuvValue& r)
    {
        return zuvTruth(ZuvRuntime::binary(op, l, r));
    }
};

ZuvValue ZuvEvaluator::arithmeticOfLeaves(ZuvRuntime& rt, const ZuvNode& n)
{
    // Two numbers found and no check due within the operands' two counts: nothing can run in
    // between, so both are counted at once (looking a name up changes nothing a program sees).
    const ZuvNode& left = *n.children[0];
    const ZuvNode& right = *n.children[1];
    const ZuvValue* a = left.kind == ZuvNodeKind::Lit ? &left.literal : rt.varSlot(left);
    const ZuvValue* b = right.kind == ZuvNodeKind::Lit ? &right.literal : rt.varSlot(right);
    if (a && b && a->isNumber() && b->isNumber() && rt.expressionCount + 2 < rt.expressionCheckAt()) [[likely]] {
        rt.expressionCount += 2;
        return ZuvValue(arithmetic(n.op, a->number(), b->number()));
    }
    return arithmeticOfOthers(rt, n);
}

ZuvValue ZuvEvaluator::arithmeticOfNameAndNumber(ZuvRuntime& rt, const ZuvNode& n)
{
    // As arithmeticOfLeaves, the literal known to be a number: its small case made with loads and
    // compares only, the rest in arithmeticOfLeaves' frame.
    const ZuvValue* a = cachedSlot(rt, *n.children[0]);
    std::int64_t mantissa;
    int decimals;
    if (a && a->isNumber() && smallArithmetic(n.op, a->number(), n.children[1]->literal.number(), mantissa, decimals)
        && rt.expressionCount + 2 < rt.expressionCheckAt()) [[likely]] {
        rt.expressionCount += 2;
        return ZuvValue(ZuvNumber::fromInt(mantissa, decimals));
    }
    return arithmeticOfLeaves(rt, n);
}

ZuvValue ZuvEvaluator::arithmeticOfLength(ZuvRuntime& rt, const ZuvNode& n)
{
    // The call and its name are counted as lengthInPlace counts them, then the other operand; with
    // the text and the number found and no check due within the three counts, nothing can run in
    // between. A call still resolved to the built-in LEN (lengthStands) changes nothing either.
    const ZuvNode& length = *n.children[0];
    const ZuvNode& right = *n.children[1];
    // Names found at the current version and the numbers' small case: loads and compares only.
    {
        const ZuvValue* text = cachedSlot(rt, *length.children[0]);
        const ZuvValue* b = right.kind == ZuvNodeKind::Lit ? &right.literal : cachedSlot(rt, right);
        std::int64_t mantissa;
        int decimals;
        if (text && text->isText() && b && b->isNumber() && lengthStands(rt, length)
            && smallArithmetic(n.op, ZuvNumber::fromInt(static_cast<std::int64_t>(text->text().size())), b->number(),
                               mantissa, decimals)
            && rt.expressionCount + 3 < rt.expressionCheckAt()) [[likely]] {
            rt.expressionCount += 3;
            return ZuvValue(ZuvNumber::fromInt(mantissa, decimals));
        }
    }
    const ZuvValue* text = rt.varSlot(*length.children[0]);
    const ZuvValue* b = right.kind == ZuvNodeKind::Lit ? &right.literal : rt.varSlot(right);
    if (text && text->isText() && b && b->isNumber() && lengthStands(rt, length)
        && rt.expressionCount + 3 < rt.expressionCheckAt()) [[likely]] {
        rt.expressionCount += 3;
        return ZuvValue(arithmetic(n.op, ZuvNumber::fromInt(static_cast<std::int64_t>(text->text().size())), b->number()));
    }
    return rt.evalBinary(n);
}

ZuvValue ZuvEvaluator::arithmeticOfOthers(ZuvRuntime& rt, const ZuvNode& n)
{
    const ZuvValue& a = placedOperand(rt, *n.children[0]);
    const ZuvValue& b = placedOperand(rt, *n.children[1]);
    if (a.isNumber() && b.isNumber())
        return ZuvValue(arithmetic(n.op, a.number(), b.number()));
    return ZuvRuntime::binary(n.op, a, b);
}

// ---------------------------------------------------------------- expressions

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
    if (selectedNeedsLoading())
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
    if (selectedNeedsLoading())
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
        throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + target.name);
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
        throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
    ZuvValue& element = base->array()->items[static_cast<size_t>(i)];
    if (result) {
        *result = eval(right);
        element = *result;
    } else {
        element = eval(right);
    }
    return true;
}

// The arguments of a call LEFT(name, count) or RIGHT(name, count) of the library's functions made
// as the argument loop makes them, the name's text lent: the variable's slot, the call and its name
// counted. Null, with nothing evaluated or counted, where the call goes its general way: its level
// and its handler's call would then do something a program sees (a depth or stack check falls on
// the level, a table is loaded, something retired is let go at its end), the count could change a
// variable (see resolveCall), a check falls on the two counts, or the name holds no text.
[[gnu::always_inline]] inline ZuvValue* ZuvRuntime::textPartArguments(const ZuvNode& call, ZuvValue* values, unsigned& owned)
{
    if (call.cacheVersion != m_functionsVersion || (call.borrowable & 1) == 0 || !plainVariables()
        || !m_areaLoaders.empty() || !ZuvEvaluator::lengthStands(*this, call)
        || expressionCount + 2 >= expressionCheckAt())
        return nullptr;
    ZuvValue* slot = varSlot(*call.children[0]);
    if (!slot || !slot->isText())
        return nullptr;
    expressionCount += 2;
    std::memcpy(static_cast<void*>(values), static_cast<const void*>(slot), sizeof(ZuvValue));
    ZuvEvaluator::argument(*this, *call.children[1], values + 1, 2u, call.borrowable, owned);
    return slot;
}

namespace {

// The count of LEFT or RIGHT as the functions read it, when it is a whole number within the
// text's length (their value is then that many units of it); 0 otherwise.
[[gnu::always_inline]] inline qsizetype unitsWithin(const ZuvValue& count, const QString& text)
{
    if (!count.isNumber() || count.number().decimals() != 0 || !count.number().fitsInt64())
        return 0;
    const std::int64_t units = count.number().smallMantissa();
    return units > 0 && units < text.size() ? static_cast<qsizetype>(units) : 0;
}

} // namespace

int ZuvRuntime::leftInPlace(const ZuvNode& target, const ZuvNode& call, ZuvValue& result)
{
    if (!dateVariables.isEmpty() || varSlot(*call.children[0]) != varSlot(target))
        return 0;
    alignas(ZuvValue) unsigned char room[2 * sizeof(ZuvValue)];
    ZuvEvaluator::Arguments<2> built{reinterpret_cast<ZuvValue*>(room)};
    ZuvValue* slot = textPartArguments(call, built.values, built.owned);
    if (!slot)
        return 0;
    QString& text = slot->mutableText();
    // LEFT's value is the text's first units, which the variable's own buffer (held by it alone)
    // keeps when cut there.
    if (const qsizetype units = unitsWithin(built.values[1], text); units != 0 && text.isDetached()) {
        // The size set and the terminating zero written, as QString::truncate of a text held alone
        // would, without its call.
        QString::DataPointer& d = text.data_ptr();
        d.size = units;
        d.data()[units] = u'\0';
        return 1;
    }
    const auto borrowed = static_cast<std::uint8_t>(~built.owned & 3u);
    result = invokeCall(call, ZuvArgs::owned(built.values, 2, borrowed));
    return 2;
}

bool ZuvRuntime::textPartOfName(const ZuvNode& call, bool quiet, const ZuvNode* target, ZuvValue* made)
{
    alignas(ZuvValue) unsigned char room[2 * sizeof(ZuvValue)];
    ZuvEvaluator::Arguments<2> built{reinterpret_cast<ZuvValue*>(room)};
    const ZuvValue* slot = textPartArguments(call, built.values, built.owned);
    if (!slot)
        return false;
    // The units the call would copy out, seen where the variable holds them while nothing can
    // change it before the chain is joined (not the variable being appended to, whose buffer the
    // join writes).
    const QString& text = slot->text();
    if (const qsizetype units = unitsWithin(built.values[1], text); units != 0 && quiet && (!target || slot != varSlot(*target))) {
        const qsizetype from = call.callShape == ZuvCallShape::LeftOfName ? 0 : text.size() - units;
        new (made) ZuvValue(QString::fromRawData(text.constData() + from, units));
        return true;
    }
    const auto borrowed = static_cast<std::uint8_t>(~built.owned & 3u);
    new (made) ZuvValue(invokeCall(call, ZuvArgs::owned(built.values, 2, borrowed)));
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
        throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + c.name);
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
    if (n.form == ZuvBinaryForm::NameAndOperation && plainVariables()) {
        std::int64_t mantissa;
        int decimals;
        if (ZuvEvaluator::quickOperationOfOperation(*this, n, mantissa, decimals))
            return ZuvValue(ZuvNumber::fromInt(mantissa, decimals));
    }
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
        // Two numbers (n := n + F(i)) are worked out here, as binary works them out.
        if (l.isNumber() && r.isNumber() && unsigned(n.op) - unsigned(ZuvOp::Add) <= 4u)
            return ZuvValue(ZuvEvaluator::arithmetic(n.op, l.number(), r.number()));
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
    // The conditions of most loops and IFs, by the form the parser noted: this frame stays small,
    // and the others go on to the general way.
    if (std::uint8_t(n.form) >= std::uint8_t(ZuvBinaryForm::OperationVsNumber) && plainVariables()) [[likely]] {
        if (const int truth = ZuvEvaluator::quickComparison(*this, n); truth >= 0)
            return truth != 0;
    }
    return evalTruthOther(n);
}

bool ZuvRuntime::evalTruthOther(const ZuvNode& n)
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
            const ZuvNode& left = *n.children[0];
            const ZuvNode& right = *n.children[1];
            if (right.kind == ZuvNodeKind::Lit && right.literal.isNumber() && plainVariables()) [[likely]] {
                if (const int truth = ZuvEvaluator::comparedAtOnce(*this, n, left, right.literal.number()); truth >= 0)
                    return truth != 0;
            }
            countExpression();
            // Names, literals and elements read in place, the operands of most conditions, need no
            // value of their own: compared where they lie, as compareNodes reads them.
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
            throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + baseNode.name);
    } else {
        base = &elementInPlace(baseNode);
    }
    const std::int64_t i = ZuvEvaluator::index(*this, *n.children[1]) - 1;
    if (!base->isArray() || i < 0 || i >= static_cast<std::int64_t>(base->array()->items.size()))
        throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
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
            throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
        return base.array()->items[static_cast<size_t>(i)];
    }
    Destination d = destination(n);
    return destinationGet(d);
}

// A plain call of at most eight arguments: they live on the stack, and only the ones evaluated are
// constructed and destroyed. The children's array is read once, not again at every argument.
ZuvValue ZuvEvaluator::call(ZuvRuntime& rt, const ZuvNode& n)
{
    return callWith(rt, n, [&](const ZuvArgs& args) __attribute__((always_inline)) { return rt.invokeCall(n, args); });
}

void ZuvEvaluator::argument(ZuvRuntime& rt, const ZuvNode& child, ZuvValue* place, unsigned bit, unsigned borrowable,
                            unsigned& owned)
{
    // A literal is lent to every function: its tree outlives the call, nothing a handler does can
    // change it, and a handler that takes a text takes a copy of a lent one.
    const auto lend = [place](const ZuvValue& value) __attribute__((always_inline)) {
        std::memcpy(static_cast<void*>(place), static_cast<const void*>(&value), sizeof(ZuvValue));
    };
    // Literals and variables, most arguments, are counted and read here as eval would. An
    // argument's bit is set once it is made, so a failure ends only the ones made before it.
    if (child.kind == ZuvNodeKind::Lit) {
        rt.countExpression();
        lend(child.literal);
    } else if (child.kind == ZuvNodeKind::Var && rt.plainVariables()) {
        rt.countExpression();
        if (const ZuvValue* slot = rt.varSlot(child)) {
            if (borrowable & bit) {
                lend(*slot);
            } else {
                new (place) ZuvValue(*slot);
                owned |= bit;
            }
        } else {
            new (place) ZuvValue(rt.evalVar(child));
            owned |= bit;
        }
    } else if (child.kind == ZuvNodeKind::Call) {
        if (child.callForm == ZuvCallForm::If && child.children.size() == 3) {
            // IIF(cond, 'DA', 'NE'): counted as nested counts it and worked out as evalCallForm
            // works it out; a literal it gives is lent as a literal argument is.
            rt.countExpression();
            const ZuvNode& chosen = rt.evalTruth(*child.children[0]) ? *child.children[1] : *child.children[2];
            if (chosen.kind == ZuvNodeKind::Lit) {
                rt.countExpression();
                lend(chosen.literal);
                return;
            }
            new (place) ZuvValue(rt.eval(chosen));
        } else {
            // The kind known here: nested goes to its call at once.
            new (place) ZuvValue(nested(rt, child));
        }
        owned |= bit;
    } else {
        new (place) ZuvValue(nested(rt, child));
        owned |= bit;
    }
}

template<typename Made>
ZuvValue ZuvEvaluator::callWith(ZuvRuntime& rt, const ZuvNode& n, const Made& made)
{
    const size_t count = n.children.size();
    alignas(ZuvValue) unsigned char small[8 * sizeof(ZuvValue)];
    Arguments<> built{reinterpret_cast<ZuvValue*>(small)};
    // A constant function changes nothing and keeps nothing of its arguments: a variable whose
    // later arguments are only literals and names (which change nothing either) is lent to it as
    // the variable holds it, without a copy and its release.
    const unsigned borrowable = n.cacheVersion == rt.m_functionsVersion ? n.borrowable : 0;
    const ZuvNodePtr* children = n.children.data();
    ZuvValue* place = built.values;
    const ZuvNodePtr* const end = children + count;
    for (unsigned bit = 1; children != end; ++children, ++place, bit <<= 1)
        argument(rt, **children, place, bit, borrowable, built.owned);
    const auto borrowed = static_cast<std::uint8_t>(~built.owned & ((1u << count) - 1));
    return made(ZuvArgs::owned(built.values, count, borrowed));
}

template<size_t N>
ZuvValue ZuvEvaluator::callOf(ZuvRuntime& rt, const ZuvNode& n)
{
    alignas(ZuvValue) unsigned char room[N * sizeof(ZuvValue)];
    Arguments<N> built{reinterpret_cast<ZuvValue*>(room)};
    const unsigned borrowable = n.cacheVersion == rt.m_functionsVersion ? n.borrowable : 0;
    const ZuvNodePtr* const children = n.children.data();
    [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
        (argument(rt, *children[I], built.values + I, 1u << I, borrowable, built.owned), ...);
    }(std::make_index_sequence<N>{});
    const auto borrowed = static_cast<std::uint8_t>(~built.owned & ((1u << N) - 1));
    return rt.invokeCall(n, ZuvArgs::owned(built.values, N, borrowed));
}

// The call path (these, runProcedure and runProgram) is marked hot: the linker keeps the hot
// functions side by side, so a loop of user-function calls finds its code in fewer cache lines
// wherever the rest of the program lands.
[[gnu::noinline, gnu::hot]] ZuvValue zuvCallOfOne(ZuvRuntime& rt, const ZuvNode& n)
{
    return ZuvEvaluator::callOf<1>(rt, n);
}

[[gnu::noinline, gnu::hot]] ZuvValue zuvCallOfTwo(ZuvRuntime& rt, const ZuvNode& n)
{
    return ZuvEvaluator::callOf<2>(rt, n);
}

[[gnu::noinline, gnu::hot]] ZuvValue zuvCallOfThree(ZuvRuntime& rt, const ZuvNode& n)
{
    return ZuvEvaluator::callOf<3>(rt, n);
}

[[gnu::noinline, gnu::hot]] ZuvValue zuvCallOfAny(ZuvRuntime& rt, const ZuvNode& n)
{
    return ZuvEvaluator::call(rt, n);
}

template<bool kLengthInline>
ZuvValue ZuvEvaluator::dispatchCall(ZuvRuntime& rt, const ZuvNode& n)
{
    const size_t count = n.children.size();
    if (n.callForm != ZuvCallForm::Plain || count > 8) [[unlikely]]
        return rt.evalCallForm(n);
    if (n.constantState != 0) [[unlikely]]
        return rt.evalConstantCall(n);
    if (n.callShape != ZuvCallShape::Plain) [[unlikely]] {
        if (n.callShape == ZuvCallShape::TrimmedNumber)
            return rt.evalTrimmedNumber(n);
        if (n.callShape == ZuvCallShape::LengthOfName && rt.plainVariables()) {
            if constexpr (!kLengthInline)
                return rt.evalLengthCall(n);
            // evalLengthCall's text read in place, inline: LEN(c) - 3 makes no call of its own.
            const ZuvValue* slot;
            if (const QString* text = rt.lengthInPlace(n, slot))
                return ZuvValue(static_cast<long long>(text->size()));
            return rt.lengthCallMade(n, slot);
        }
    }
    return rt.evalPlainCall(n);
}

ZuvValue ZuvRuntime::evalCall(const ZuvNode& n)
{
    return ZuvEvaluator::dispatchCall<false>(*this, n);
}

// evalTrimmedNumber where STR's call is not made by its arguments here: a check due at its count,
// a kept constant, a call of another shape or STR's arguments not the common ones. The count was
// taken by the caller.
ZuvValue ZuvEvaluator::trimmedOfOther(ZuvRuntime& rt, const ZuvNode& n, bool checked)
{
    const ZuvNode& str = *n.children[0];
    ZuvValue text = checked ? evalChecked(rt, str) : rt.evalCall(str);
    return rt.invokeCall(n, ZuvArgs::owned(&text, 1));
}

ZuvValue ZuvRuntime::evalTrimmedNumber(const ZuvNode& n)
{
    // The argument, a plain call, counted as the argument loop counts it (ZuvEvaluator::nested).
    const ZuvNode& str = *n.children[0];
    ++expressionCount;
    const bool checked = expressionCount >= expressionCheckAt();
    if (checked || str.constantState != 0 || str.callShape != ZuvCallShape::Plain) [[unlikely]]
        return ZuvEvaluator::trimmedOfOther(*this, n, checked);
    // STR(number[, width[, places]]) with literal width and places, as programs write it, is made
    // here; any other call is made as the two calls.
    const ZuvNodePtr* const children = str.children.data();
    const size_t count = str.children.size();
    if (count - 1 >= 3 || (count > 1 && children[1]->kind != ZuvNodeKind::Lit) || (count > 2 && children[2]->kind != ZuvNodeKind::Lit)
        || (children[0]->kind == ZuvNodeKind::Call && children[0]->callForm == ZuvCallForm::If)) [[unlikely]]
        return ZuvEvaluator::trimmedOfOther(*this, n, false);
    // The number made as the argument loop makes it, lent where the loop would lend it.
    alignas(ZuvValue) unsigned char room[3 * sizeof(ZuvValue)];
    struct Made
    {
        ZuvValue* values;
        bool owned = false; // set once the number is made here: a failure making it ends nothing
        [[gnu::always_inline]] void end()
        {
            if (std::exchange(owned, false))
                values[0].~ZuvValue();
        }
        [[gnu::always_inline]] ~Made() { end(); }
    } made{reinterpret_cast<ZuvValue*>(room)};
    ZuvValue* const values = made.values;
    const ZuvNode& first = *children[0];
    const auto lend = [values](const ZuvValue& value) __attribute__((always_inline)) {
        std::memcpy(static_cast<void*>(values), static_cast<const void*>(&value), sizeof(ZuvValue));
    };
    if (first.kind == ZuvNodeKind::Lit) {
        countExpression();
        lend(first.literal);
    } else if (first.kind == ZuvNodeKind::Var && plainVariables()) {
        countExpression();
        const ZuvValue* slot = varSlot(first);
        if (slot && str.cacheVersion == m_functionsVersion && (str.borrowable & 1) != 0) {
            lend(*slot);
        } else {
            if (slot)
                new (values) ZuvValue(*slot);
            else
                new (values) ZuvValue(evalVar(first));
            made.owned = true;
        }
    } else {
        new (values) ZuvValue(ZuvEvaluator::nested(*this, first));
        made.owned = true;
    }
    // The literals counted after the number, read where they are; lent as the loop lends them only
    // to a call of another function. STR is called by its arguments' end only while both names are
    // still the built-ins and no table waits for its rows (which the calls would load first).
    ZuvEvaluator::countExpressions(*this, count - 1);
    if (!m_areaLoaders.empty() || str.cacheVersion != m_functionsVersion || n.cacheVersion != m_functionsVersion
        || str.cacheDirect != reinterpret_cast<void (*)()>(&zuvStr)) [[unlikely]] {
        for (size_t i = 1; i < count; ++i)
            std::memcpy(static_cast<void*>(values + i), static_cast<const void*>(&children[i]->literal), sizeof(ZuvValue));
        const auto borrowed = static_cast<std::uint8_t>(((1u << count) - 1) & ~(made.owned ? 1u : 0u));
        ZuvValue text = invokeCall(str, ZuvArgs::owned(values, count, borrowed));
        made.end();
        return invokeCall(n, ZuvArgs::owned(&text, 1));
    }
    // STR's level stands for the trim's as well: the trim's call would enter the same level from
    // the same frame right after (the same depth and stack checks) and leave it with nothing
    // retired in between, and the text has no blanks to take. The text is made in the place of
    // the result.
    const CallLevel level(*this);
    try {
        return zuvStrText<ZuvStrForm::Trimmed>(values[0], count > 1 ? &children[1]->literal : nullptr, count > 2 ? &children[2]->literal : nullptr);
    } catch (...) {
        rethrowCallFailure(str.name);
    }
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

ZuvValue ZuvRuntime::evalStatementOperation(const ZuvNode& n)
{
    // eval's count, then the binary node by its form, as a nested operation goes.
    ++expressionCount;
    if (expressionCount >= expressionCheckAt()) [[unlikely]]
        return ZuvEvaluator::evalChecked(*this, n);
    return ZuvEvaluator::binaryCounted(*this, n);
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
        return ZuvEvaluator::dispatchCall<false>(*this, n);
    case ZuvNodeKind::Index:
        return evalIndex(n);
    default:
        return evalOther(n);
    }
}

} // namespace zuv
