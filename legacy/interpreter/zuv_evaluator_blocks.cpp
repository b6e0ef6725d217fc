// Code blocks: a call of one, the calls of a loop over one, and a search block's scan.

#include "legacy/interpreter/zuv_runtime_state.h"

namespace zuv {

// ---------------------------------------------------------------- code blocks

ZuvValue ZuvRuntime::evalBlock(const ZuvValue& value, const ZuvList& args, bool keepVariables)
{
    return evalBlockWith(value, ZuvArgs(args), keepVariables);
}

namespace {

bool sameNames(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString& x = a[i];
        const QString& y = b[i];
        if (x.size() != y.size() || (x.constData() != y.constData() && x != y))
            return false;
    }
    return true;
}

// The very frames, not merely equal ones: a frame's owner stays known while a weak reference to
// it is held, so no later frame can be taken for it.
bool sameFrameObjects(const std::vector<std::weak_ptr<ZuvFrame>>& kept, const std::vector<ZuvFramePtr>& frames)
{
    if (kept.size() != frames.size())
        return false;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (kept[i].owner_before(frames[i]) || frames[i].owner_before(kept[i]))
            return false;
    }
    return true;
}

// Spares for this many shapes at once: a program's blocks that run often are few.
constexpr size_t kBlockSpares = 8;

} // namespace

void ZuvRuntime::enterBlock(BlockCall& call, const ZuvArgs& args)
{
    const ZuvBlock& block = *call.block;
    const QStringList& params = block.params;
    const qsizetype paramCount = params.size();
    call.paramCount = paramCount;
    const size_t frameCount = block.frames.size() + (paramCount > 0 ? 1 : 0);
    BlockSpare& spare = call.spare;
    // The frame list and parameter frame a block of this shape left are taken again when nothing
    // kept the parameter frame (no block made inside captured it); a call inside a call of the
    // same shape finds them taken and gets new ones. The lookups of that call hold again only
    // with the very same captured frames (the frames and parameter places of the last call).
    call.sameFrames = false;
    size_t found = m_blockSpares.size();
    bool same = false;
    if (frameCount > 0) {
        for (size_t i = 0; i < m_blockSpares.size(); ++i) {
            const BlockSpare& s = m_blockSpares[i];
            if (s.frames.size() != frameCount || !sameNames(s.params, params))
                continue;
            found = i;
            same = sameFrameObjects(s.captured, block.frames);
            if (same)
                break;
        }
    }
    std::vector<ZuvFramePtr> frames;
    if (found < m_blockSpares.size()) {
        spare = std::move(m_blockSpares[found]);
        if (spare.parameters && spare.parameters.use_count() != 1)
            spare.parameters.reset();
        if (found + 1 != m_blockSpares.size())
            m_blockSpares[found] = std::move(m_blockSpares.back());
        m_blockSpares.pop_back();
        frames = std::move(spare.frames);
        std::copy(block.frames.begin(), block.frames.end(), frames.begin());
        call.sameFrames = same && (paramCount == 0 || spare.parameters);
    } else {
        frames.reserve(frameCount);
        frames = block.frames;
        if (paramCount > 0)
            frames.emplace_back();
    }
    if (paramCount > 0) {
        if (!spare.parameters) {
            spare.parameters = std::make_shared<ZuvFrame>();
            m_context.track(spare.parameters);
            spare.places.resize(static_cast<size_t>(paramCount));
            for (qsizetype i = 0; i < paramCount; ++i)
                spare.places[static_cast<size_t>(i)] = &spare.parameters->vars[params[i]];
        }
        for (size_t i = 0; i < static_cast<size_t>(paramCount); ++i)
            *spare.places[i] = i < args.size() ? args[i] : ZuvValue();
        frames.back() = spare.parameters;
    }
    call.saved = m_context.enterFrames(std::move(frames), call.sameFrames ? &spare.mark : nullptr);
}

void ZuvRuntime::leaveBlock(BlockCall& call, bool keepVariables)
{
    const ZuvBlock& block = *call.block;
    const qsizetype paramCount = call.paramCount;
    BlockSpare& spare = call.spare;
    ZuvFramePtr& parameters = spare.parameters;
    std::vector<ZuvFramePtr>& saved = call.saved;
    if (keepVariables && !saved.empty() && parameters) {
        for (const auto& [name, v] : parameters->vars) {
            if (!block.params.contains(name)) {
                saved.back()->entry(name) = v;
                m_context.invalidateLookups();
            }
        }
    }
    ZuvContext::Mark left;
    std::vector<ZuvFramePtr> used = m_context.leaveFrames(std::move(saved), &left);
    const size_t captured = block.frames.size();
    if (used.empty() || used.size() != captured + (paramCount > 0 ? 1 : 0))
        return;
    bool kept = paramCount == 0;
    if (parameters) {
        used.back().reset();
        if (parameters.use_count() == 1 && parameters->vars.size() == static_cast<size_t>(paramCount)) {
            // The arguments go now, as they would with the frame.
            for (auto& entry : parameters->vars)
                entry.second = ZuvValue();
            kept = true;
        } else {
            parameters.reset();
            spare.places.clear();
        }
    }
    // The captured frames are let go: a spare must not hold a procedure's frame past its call.
    for (size_t i = 0; i < captured; ++i)
        used[i].reset();
    spare.frames = std::move(used);
    if (!sameFrameObjects(spare.captured, block.frames))
        spare.captured.assign(block.frames.begin(), block.frames.end());
    if (!sameNames(spare.params, block.params))
        spare.params = block.params;
    // The lookups of this call hold for the next one only over these very frames.
    spare.mark = kept ? left : ZuvContext::Mark();
    if (m_blockSpares.size() < kBlockSpares) {
        m_blockSpares.push_back(std::move(spare));
    } else {
        m_blockSpares[m_nextBlockSpare] = std::move(spare);
        m_nextBlockSpare = (m_nextBlockSpare + 1) % kBlockSpares;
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
        throw ZuvError::argument(QStringLiteral("Eval: očekivan blok koda"));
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
    const std::vector<ZuvValue*>& places = call.spare.places;
    ColumnTest test;
    const bool columnTest = columnTestOf(*call.block, test);
    try {
        for (size_t i = 1;; ++i) {
            const std::int64_t countedBefore = expressionCount;
            if (!take(runBlockBody(*call.block)) || !next(i, args))
                break;
            if (columnTest && places.size() == 1 && call.spare.parameters.use_count() == 2
                && call.spare.parameters->vars.size() == 1) {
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
                || (call.spare.parameters.use_count() == 2
                    && call.spare.parameters->vars.size() == static_cast<size_t>(call.paramCount));
            if (rebind) {
                for (size_t k = 0; k < places.size(); ++k)
                    *places[k] = k < args.size() ? args[k] : ZuvValue();
            } else {
                leaveBlock(call, false);
                call = BlockCall{value.block()};
                enterBlock(call, args);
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
