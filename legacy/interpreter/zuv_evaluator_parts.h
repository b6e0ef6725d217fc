#pragma once

// What the evaluator's source files share: the helpers more than one of them calls, the
// destination of an assignment or a reference, and a call node's function called (inline wherever
// a call is made). Only the evaluator's own files include it.

#include "legacy/interpreter/zuv_runtime_state.h"

#include <cstring>

namespace zuv {

[[noreturn, gnu::noinline, gnu::cold]] inline void unknownVariable(const QString& name)
{
    throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + name);
}

// A value used as an array index or a count: a whole number held small is read at once.
[[gnu::noinline]] inline std::int64_t wholeIndexSlow(const ZuvValue& v)
{
    return zuvInteger(ZuvValue(zuvNumber(v)));
}

inline std::int64_t wholeIndex(const ZuvValue& v)
{
    if (v.isNumber() && v.number().decimals() == 0 && v.number().fitsInt64())
        return v.number().smallMantissa();
    return wholeIndexSlow(v);
}

// Operations that only give a value from their two operands: arithmetic and comparisons.
inline bool valueOperation(ZuvOp op)
{
    switch (op) {
    case ZuvOp::Add: case ZuvOp::Sub: case ZuvOp::Mul: case ZuvOp::Div: case ZuvOp::Mod:
    case ZuvOp::Eq: case ZuvOp::ExactEq: case ZuvOp::Ne: case ZuvOp::Lt: case ZuvOp::Gt: case ZuvOp::Le:
    case ZuvOp::Ge:
        return true;
    default:
        return false;
    }
}

// The first and the last sizeof(Word) bytes of n units, both loaded before either is stored (the
// two may overlap): a whole copy of n units from sizeof(Word) / 2 to sizeof(Word) units.
template <typename Word>
[[gnu::always_inline]] inline void copyEnds(QChar* to, const QChar* from, qsizetype n)
{
    constexpr qsizetype kUnits = sizeof(Word) / sizeof(QChar);
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - kUnits, sizeof tail);
    std::memcpy(static_cast<void*>(to), &head, sizeof head);
    std::memcpy(static_cast<void*>(to + n - kUnits), &tail, sizeof tail);
}

// Copies the units of a part: most parts are a few units, copied inline, the longer ones by memcpy.
[[gnu::always_inline]] inline void copyUnits(QChar* to, const QChar* from, qsizetype n)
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
void appendText(QString& text, const QString* const* parts, size_t count, bool growing = true);
void appendText(QString& text, const QString& part, bool growing = true);

// a + b of two texts as a new value: written once into a buffer of exactly its length, as
// appendText does for a left text it does not own, without taking a reference to the left one.
[[gnu::always_inline]] inline QString joinTexts(const QString& a, const QString& b)
{
    const qsizetype total = a.size() + b.size();
    if (total == 0) {
        QString joined = a;
        joined.append(b);
        return joined;
    }
    QString joined = zuvUnwrittenText(total, total);
    QChar* out = reinterpret_cast<QChar*>(joined.data_ptr().data());
    copyUnits(out, a.constData(), a.size());
    copyUnits(out + a.size(), b.constData(), b.size());
    return joined;
}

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

// A plain call of one, two, three or any other number of arguments (at most eight), each made in
// the frame its number needs.
ZuvValue zuvCallOfOne(ZuvRuntime& rt, const ZuvNode& n);
ZuvValue zuvCallOfTwo(ZuvRuntime& rt, const ZuvNode& n);
ZuvValue zuvCallOfThree(ZuvRuntime& rt, const ZuvNode& n);
ZuvValue zuvCallOfAny(ZuvRuntime& rt, const ZuvNode& n);

ZuvValue ZuvRuntime::evalPlainCall(const ZuvNode& n)
{
    switch (n.children.size()) {
    case 1:
        return zuvCallOfOne(*this, n);
    case 2:
        return zuvCallOfTwo(*this, n);
    case 3:
        return zuvCallOfThree(*this, n);
    default:
        return zuvCallOfAny(*this, n);
    }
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

} // namespace zuv
