/*
 * Keeps the process-wide record of which context serves which runtime, and holds the shared bodies
 * that compiled expression routines call for array literals and comparisons. A routine asks its
 * thread's cache first and comes to the locked registry when the generation has moved on.
 * Registering and unregistering both advance the generation, which makes the caches of all threads
 * stale at once.
 */
#include "vat/engine/pdv_native_expressions.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace zuv {

// Starts at 1 while an empty cache holds 0, so a thread's first lookup goes to the registry.
std::atomic<std::uint64_t> pdvContextGeneration{1};
constinit thread_local PdvContextCache pdvLastContext;

namespace {

struct Registry
{
    std::mutex lock;
    // The last element of a list is the runtime's current context; ending it brings back the one
    // registered before.
    std::unordered_map<const ZuvRuntime*, std::vector<PdvNativeContext*>> contexts;
};

Registry& registry()
{
    // Built on first use, so it is ready even for a context made during static initialisation.
    static Registry r;
    return r;
}

} // namespace

void pdvRegisterContext(PdvNativeContext& context)
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.contexts[&context.runtime].push_back(&context);
    pdvContextGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void pdvUnregisterContext(PdvNativeContext& context)
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    auto found = r.contexts.find(&context.runtime);
    if (found != r.contexts.end()) {
        // A context that is not in the list changes nothing here, though the generation still
        // advances.
        std::erase(found->second, &context);
        if (found->second.empty())
            r.contexts.erase(found);
    }
    // Every thread's last context is looked up again.
    pdvContextGeneration.fetch_add(1, std::memory_order_acq_rel);
}

PdvNativeContext& pdvFindContext(ZuvRuntime& runtime)
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    const auto found = r.contexts.find(&runtime);
    if (found == r.contexts.end() || found->second.empty())
        throw ZuvError(QStringLiteral("PDV: izrazi bez PDV konteksta"));
    // Stored under the lock that registration also takes, so the generation belongs to this very
    // context.
    pdvLastContext = {&runtime, found->second.back(), pdvContextGeneration.load(std::memory_order_acquire)};
    return *found->second.back();
}

PdvArrayMaker::PdvArrayMaker(size_t size)
    : m_array(std::make_shared<ZuvArrayData>())
{
    m_array->items.reserve(size);
}

PdvArrayMaker::~PdvArrayMaker() = default;

void PdvArrayMaker::add(const ZuvValue& item)
{
    m_array->items.push_back(item);
}

void PdvArrayMaker::add(ZuvValue&& item)
{
    m_array->items.push_back(std::move(item));
}

void PdvArrayMaker::add(PdvArrayMaker& inner)
{
    // The inner array made straight in its place: no value made to be moved there.
    m_array->items.emplace_back(inner.release());
}

ZuvValue PdvArrayMaker::made()
{
    return ZuvValue(release());
}

ZuvArray PdvArrayMaker::release()
{
    // Made once; a maker asked again makes an empty array, as a list moved out of would.
    if (!m_array) [[unlikely]]
        return zuvNewArray();
    zuvJoinArena(m_array);
    // The move leaves m_array null, which is what the test above relies on; an add after this
    // would go through a null pointer.
    return std::move(m_array);
}

bool pdvBinaryIs(ZuvOp op, const ZuvValue& left, const ZuvValue& right)
{
    return ZuvRuntime::binary(op, left, right).logical();
}

bool pdvLooselyEqual(const ZuvValue& left, const ZuvValue& right)
{
    return zuvLooselyEqual(left, right);
}

bool pdvContains(const ZuvValue& left, const ZuvValue& right)
{
    if (!left.isText() || !right.isText())
        return pdvBinaryIs(ZuvOp::Contains, left, right);
    // The text sought stands on the left of $, hence the swapped order. A match at the very start
    // has index 0 and counts.
    return zuvTextIndex(right.text(), left.text()) >= 0;
}

std::shared_ptr<const PdvExpressionMap> pdvNativeExpressions(PdvNativeContext& context)
{
    // The routines reach the context through its runtime; made again, it is the current one.
    pdvUnregisterContext(context);
    pdvRegisterContext(context);
    return pdvGeneratedExpressions();
}

} // namespace zuv
