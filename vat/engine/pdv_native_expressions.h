#pragma once

// The compiled-expression map of the VAT programs: every expression text of the calculation
// program, its parameter reader and sub-programs, with a routine that does what the interpreter
// does for that text. The map is one immutable table for the whole process; its routines reach
// the run's PdvNativeContext through the runtime they are handed, so a run installs it with
//
//   PdvNativeContext context(runtime);
//   runtime.compiledExpressions = pdvNativeExpressions(context);
//
// The routines are written by zuv_pdv_translator at build time (vat/generated).

#include "vat/engine/pdv_native_context.h"

#include <QHash>

#include <atomic>
#include <memory>

namespace zuv {

using PdvExpressionMap = QHash<QString, ZuvCompiledHandler>;

// The map for a run over the context's runtime; the same map for every run.
std::shared_ptr<const PdvExpressionMap> pdvNativeExpressions(PdvNativeContext& context);

// The generated map, its number of keys and of distinct routines.
std::shared_ptr<const PdvExpressionMap> pdvGeneratedExpressions();
int pdvGeneratedExpressionCount();
int pdvGeneratedRoutineCount();

// The registry of contexts by runtime: a context is the one of its runtime from its creation to
// its end (the latest one when several are made over one runtime).
void pdvRegisterContext(PdvNativeContext& context);
void pdvUnregisterContext(PdvNativeContext& context);
PdvNativeContext& pdvFindContext(ZuvRuntime& runtime);

struct PdvContextCache
{
    const ZuvRuntime* runtime = nullptr;
    PdvNativeContext* context = nullptr;
    std::uint64_t generation = 0;
};
extern std::atomic<std::uint64_t> pdvContextGeneration;
// Initialised as a constant: a routine reads it without asking for the thread's initialisation.
extern constinit thread_local PdvContextCache pdvLastContext;

// The context of the run a routine runs in: the last one found on this thread while no context
// was made or ended since, else from the registry ("PDV: izrazi bez PDV konteksta").
inline PdvNativeContext& pdvContextOf(ZuvRuntime& runtime)
{
    const PdvContextCache& last = pdvLastContext;
    if (last.runtime == &runtime && last.generation == pdvContextGeneration.load(std::memory_order_acquire)) [[likely]]
        return *last.context;
    return pdvFindContext(runtime);
}

// An array literal's elements, each added as it is computed, made into the array at the end. The
// work on the list is out of line: the same code for every literal of every routine. The array is
// there from the start, its list filled in place; it goes to the current arena when it is made
// (once, after the last add).
class PdvArrayMaker
{
public:
    explicit PdvArrayMaker(size_t size);
    ~PdvArrayMaker();
    PdvArrayMaker(const PdvArrayMaker&) = delete;
    PdvArrayMaker& operator=(const PdvArrayMaker&) = delete;

    void add(const ZuvValue& item);
    void add(ZuvValue&& item);
    // The inner literal's array as the next element.
    void add(PdvArrayMaker& inner);
    ZuvValue made();

private:
    ZuvArray release();

    ZuvArray m_array;
};

// A call's arguments, each copied or moved in as its list is written (in order), the copies and
// moves and the list's end out of line: one shared copy of that code for every call of the same
// kinds of arguments instead of one inline at every call.
template<typename... Args>
class PdvArgs
{
public:
    [[gnu::noinline]] PdvArgs(Args&&... args)
        : m_items{ZuvValue(std::forward<Args>(args))...}
    {
    }
    [[gnu::noinline]] ~PdvArgs() {}
    PdvArgs(const PdvArgs&) = delete;
    PdvArgs& operator=(const PdvArgs&) = delete;
    operator ZuvArgs() const { return ZuvArgs(m_items, sizeof...(Args)); }

private:
    ZuvValue m_items[sizeof...(Args)];
};
template<typename... Args>
PdvArgs(Args&&...) -> PdvArgs<Args...>;

// ZuvRuntime::truth of a condition: a logical, as a condition nearly always is, is tested where
// the routine stands; any other value goes to truth.
[[gnu::always_inline]] inline bool pdvTruth(const ZuvValue& value)
{
    return value.isLogical() ? value.logical() : ZuvRuntime::truth(value);
}

// The truth of <, >, <= or >= given the order of its two numbers (compareTo's sign).
template<ZuvOp Op>
inline bool pdvOrderedIs(int order)
{
    static_assert(Op == ZuvOp::Lt || Op == ZuvOp::Gt || Op == ZuvOp::Le || Op == ZuvOp::Ge);
    if constexpr (Op == ZuvOp::Lt)
        return order < 0;
    else if constexpr (Op == ZuvOp::Gt)
        return order > 0;
    else if constexpr (Op == ZuvOp::Le)
        return order <= 0;
    else
        return order >= 0;
}

template<ZuvOp Op>
inline ZuvValue pdvOrdered(int order)
{
    return ZuvValue(pdvOrderedIs<Op>(order));
}

// The logical ZuvRuntime::binary gives for a comparison or $, errors and all: the pairs the
// typed forms below leave to it. Out of line, one copy for every site.
bool pdvBinaryIs(ZuvOp op, const ZuvValue& left, const ZuvValue& right);
// binary's = (zuvLooselyEqual), out of line: one copy for every site.
bool pdvLooselyEqual(const ZuvValue& left, const ZuvValue& right);
// binary's $ : two texts by the runtime's own search (AT's), any other pair to binary.
bool pdvContains(const ZuvValue& left, const ZuvValue& right);

// A comparison or $ of the keys as the flag it gives: a condition tests it where it stands, and a
// value is made of it only where one is needed. Two numbers are ordered here; every other pair
// goes where binary sends it.
template<ZuvOp Op>
inline bool pdvIs(const ZuvValue& left, const ZuvValue& right)
{
    if constexpr (Op == ZuvOp::ExactEq) {
        return left == right;
    } else if constexpr (Op == ZuvOp::Ne) {
        return !(left == right);
    } else if constexpr (Op == ZuvOp::Eq) {
        return pdvLooselyEqual(left, right);
    } else if constexpr (Op == ZuvOp::Contains) {
        return pdvContains(left, right);
    } else {
        static_assert(Op == ZuvOp::Lt || Op == ZuvOp::Gt || Op == ZuvOp::Le || Op == ZuvOp::Ge);
        if (!left.isNumber() || !right.isNumber())
            return pdvBinaryIs(Op, left, right);
        return pdvOrderedIs<Op>(left.number().compareTo(right.number()));
    }
}

// pdvIs against a number literal, without a value made for the literal.
template<ZuvOp Op>
inline bool pdvIsNumber(const ZuvValue& left, const ZuvNumber& right)
{
    if constexpr (Op == ZuvOp::ExactEq) {
        return left.isNumber() && left.number() == right;
    } else if constexpr (Op == ZuvOp::Ne) {
        return !(left.isNumber() && left.number() == right);
    } else {
        if (!left.isNumber())
            return pdvBinaryIs(Op, left, ZuvValue(right));
        return pdvOrderedIs<Op>(left.number().compareTo(right));
    }
}

// ZuvRuntime::binary of a comparison. Two numbers are compared here, as binary compares them
// (neither is a date nor a text, so only their numbers count); == and != are binary's own
// equality; any other pair goes to binary, errors and all.
template<ZuvOp Op>
inline ZuvValue pdvCompare(const ZuvValue& left, const ZuvValue& right)
{
    if constexpr (Op == ZuvOp::ExactEq) {
        return ZuvValue(left == right);
    } else if constexpr (Op == ZuvOp::Ne) {
        return ZuvValue(!(left == right));
    } else {
        static_assert(Op == ZuvOp::Lt || Op == ZuvOp::Gt || Op == ZuvOp::Le || Op == ZuvOp::Ge);
        if (!left.isNumber() || !right.isNumber())
            return ZuvRuntime::binary(Op, left, right);
        return pdvOrdered<Op>(left.number().compareTo(right.number()));
    }
}

// ZuvRuntime::binary of +, -, *, / or %: two numbers are worked out here with the operator
// binary applies to them; any other pair goes to binary, errors and all. One shared copy per
// operator, with no dispatch on the operator at the call.
template<ZuvOp Op>
[[gnu::noinline]] ZuvValue pdvArithmetic(const ZuvValue& left, const ZuvValue& right)
{
    static_assert(Op == ZuvOp::Add || Op == ZuvOp::Sub || Op == ZuvOp::Mul || Op == ZuvOp::Div || Op == ZuvOp::Mod);
    if (!left.isNumber() || !right.isNumber())
        return ZuvRuntime::binary(Op, left, right);
    if constexpr (Op == ZuvOp::Add)
        return ZuvValue(left.number() + right.number());
    else if constexpr (Op == ZuvOp::Sub)
        return ZuvValue(left.number() - right.number());
    else if constexpr (Op == ZuvOp::Mul)
        return ZuvValue(left.number() * right.number());
    else if constexpr (Op == ZuvOp::Div)
        return ZuvValue(left.number() / right.number());
    else
        return ZuvValue(left.number() % right.number());
}

} // namespace zuv
