#pragma once

// The runtime's own state as the evaluator and the interpreter work on it: the records a call of a
// block or a procedure keeps while it runs, and the inline steps of the hot paths. Only the
// interpreter's sources include it; every other caller has what it needs in zuv_runtime.h.

#include "legacy/interpreter/zuv_runtime.h"

namespace zuv {

[[gnu::always_inline]] inline void ZuvRuntime::countExpression()
{
    ++expressionCount;
    if (expressionCount >= expressionCheckAt())
        countExpressionSlow();
}

inline std::int64_t ZuvRuntime::nextCheck(std::int64_t count, std::int64_t period, std::int64_t limit) const
{
    // With compiled expressions the check reads the clock: every 16th count is often enough for
    // a slice of 11 ms and spares a clock reading per statement and expression.
    if (compiledExpressions)
        period = 16;
    const std::int64_t yield = (count | (period - 1)) + 1;
    return !executionControl && limit < yield ? std::max(limit + 1, count + 1) : yield;
}

inline bool ZuvRuntime::budgetsHold() const
{
    const std::int64_t steps = compiledExpressions ? 16 : 256;
    const std::int64_t expressions = compiledExpressions ? 16 : 1024;
    const std::int64_t stepsAt = stepCheckAt();
    const std::int64_t expressionsAt = expressionCheckAt();
    return m_checkedView == budgetView() && stepCount < stepsAt && stepsAt - stepCount <= steps
        && expressionCount < expressionsAt && expressionsAt - expressionCount <= expressions;
}

struct ZuvRuntime::BlockSpare
{
    QStringList params;
    std::vector<std::weak_ptr<ZuvFrame>> captured;
    std::vector<ZuvFramePtr> frames;
    ZuvFramePtr parameters;
    std::vector<ZuvValue*> places; // the parameters' places in `parameters`
    ZuvContext::Mark mark;
};

struct ZuvRuntime::BlockCall
{
    std::shared_ptr<ZuvBlock> block;
    BlockSpare spare;
    std::vector<ZuvFramePtr> saved;
    qsizetype paramCount = 0;
    bool sameFrames = true;
};

inline bool ZuvRuntime::constantStands(const ZuvNode& node)
{
    const int calls = node.constantState - 1;
    const std::int64_t counts = node.constantCounts;
    if (expressionCount + counts >= expressionCheckAt()
        || m_callDepth + calls > kMaxCallDepth || ((m_callDepth + calls) >> 4) != (m_callDepth >> 4)
        || (m_callDepth == 0 && !m_retired.empty()) || !m_areaLoaders.empty())
        return false;
    expressionCount += counts;
    return true;
}

[[gnu::always_inline]] inline ZuvValue* ZuvRuntime::varSlot(const ZuvNode& var)
{
    if (var.cacheVersion == m_context.version())
        return static_cast<ZuvValue*>(var.cacheSlot);
    return varSlotSlow(var);
}

inline ZuvValue* ZuvRuntime::unshadowedVarSlot(const ZuvNode& var)
{
    return plainVariables() ? varSlot(var) : unshadowedVarSlotSlow(var);
}

[[gnu::always_inline]] inline bool ZuvRuntime::appendAssign(const ZuvNode& target, const ZuvNode& value, ZuvValue* result)
{
    // Whether the value extends the target is noted on the value node, which has no other target
    // (1: it does; 2: it does not; 3: it does, but the variable held no text lately, so the
    // check waits for a countdown kept in the otherwise unused cache field of the node).
    if (value.shape == 3) {
        if (--value.cacheVersion != 0)
            return false;
        value.shape = 1;
    }
    if (value.shape == 0)
        noteAppendShape(target, value);
    if (value.shape != 1)
        return false;
    const ZuvValue* slot = unshadowedVarSlot(target);
    if (!slot || !slot->isText()) {
        if (slot && slot->isNumber()) {
            value.shape = 3;
            value.cacheVersion = 256;
        }
        return false;
    }
    appendToText(target, value, result);
    return true;
}

inline const ZuvValue* ZuvRuntime::numberInPlace(const ZuvNode& node)
{
    const ZuvValue* v = node.kind == ZuvNodeKind::Lit ? &node.literal : varSlot(node);
    return v && v->isNumber() ? v : nullptr;
}

struct ZuvRuntime::CallEntry
{
    ZuvFrameCache* cache = nullptr;
    std::uint64_t version = 0;
    std::uint64_t changes = 0;
    // Names the leading declarations added to the own frame, and how many of them were hidden.
    size_t declared = 0;
    size_t reused = 0;
    // The declarations' versions (see ZuvFrameCache::steps): taken again from the previous
    // call, or noted for the next one, while the names changed only by them, one each.
    std::uint64_t structure = 0; // the context's structure() after the frame was pushed
    size_t step = 0;
    bool replay = false;
    bool recording = false;
    bool settled = false; // past the leading declarations
    // The declarations take the entries of an unlisted frame (ZuvFrameCache::bound) in order.
    bool bound = false;
    const ZuvProgram* program = nullptr;
    const ZuvFrame* own = nullptr; // the frame pushed for the call
    std::int64_t expressions = 0; // expressionCount at the call's entry
    void count(ZuvContext::Declared how)
    {
        declared += how != ZuvContext::Declared::Replaced;
        reused += how == ZuvContext::Declared::Reused;
    }
};

[[gnu::always_inline]] inline bool ZuvRuntime::bindsDeclarations(const ZuvFrameCache& cache, const ZuvFrame& own) const
{
    return cache.boundFunctions == m_functionsVersion && cache.boundQuiet
        && cache.steps.size() == cache.bound.size() + 1 && own.vars.size() == cache.bound.size() && !stepHook
        && !compiledExpressions && m_areaLoaders.empty()
        && stepCount + static_cast<std::int64_t>(cache.boundStatements) < stepCheckAt()
        && expressionCount + cache.boundExpressions < expressionCheckAt();
}

inline void ZuvRuntime::noteDateVariable(const QString& upperName, bool date)
{
    if (date) {
        if (!dateVariables.contains(upperName))
            dateVariables.insert(upperName);
    } else if (!dateVariables.isEmpty() && dateVariables.contains(upperName)) {
        dateVariables.remove(upperName);
    }
}

} // namespace zuv
