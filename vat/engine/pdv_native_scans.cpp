// The native context's scans: AEVAL and ASCAN of a block written in the call, the shortcuts that
// stand for a scan where its block is a plain comparison, and the equality and index scans.

#include "vat/engine/pdv_native_scans.h"
#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_expressions.h"
#include "vat/engine/pdv_selection.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace zuv {

namespace {

// The plain handlers of the runtime's own LEN and LEFT, as a runtime with nothing of a library's
// registers them: a program or a library that replaced either is run as it is.
struct PrefixBuiltins
{
    ZuvPlainFunction length = nullptr;
    ZuvPlainFunction left = nullptr;
    ZuvPlainFunction allTrim = nullptr;
    ZuvPlainFunction each = nullptr;
};

const PrefixBuiltins& prefixBuiltins()
{
    static const PrefixBuiltins builtins = [] {
        PrefixBuiltins found;
        ZuvRuntime probe;
        ZuvHelpers(probe).registerAll();
        ZuvCallSite length(QStringLiteral("LEN"));
        ZuvCallSite left(QStringLiteral("LEFT"));
        found.length = probe.plainFunction(length);
        found.left = probe.plainFunction(left);
        ZuvCallSite allTrim(QStringLiteral("ALLTRIM"));
        found.allTrim = probe.plainFunction(allTrim);
        ZuvCallSite each(QStringLiteral("AEVAL"));
        found.each = probe.plainFunction(each);
        return found;
    }();
    return builtins;
}

} // namespace

const QString PdvNativeScans::kZero = QStringLiteral("0");

PdvNativeScans::PdvNativeScans(PdvNativeContext& context)
    : m_context(context)
    , m_runtime(context.runtime)
{}

const ZuvNumber& PdvNativeScans::zeroFound()
{
    return m_context.number(kZero);
}

const QString* PdvNativeScans::scannedText(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, ScanBuiltins needed)
{
    // An empty array runs nothing at all, as the scan does.
    if (!array.isArray() || array.array()->items.empty())
        return nullptr;
    const PrefixBuiltins& builtins = prefixBuiltins();
    const bool own = needed == ScanBuiltins::AllTrim
                         ? builtins.allTrim && m_runtime.plainFunction(m_allTrimSite) == builtins.allTrim
                         : builtins.length && m_runtime.plainFunction(m_lengthSite) == builtins.length
                               && m_runtime.plainFunction(m_leftSite) == builtins.left;
    if (!own || m_context.fieldHides(parameter))
        return nullptr;
    // E as the block reads it: no field hides a name the parameter frame holds, and that frame
    // holds P alone. A read that fails fails inside the scan, as the block's would.
    m_runtime.throwIfCancelled();
    const ZuvValue* value = nullptr;
    try {
        value = &m_context.r(text);
    } catch (const ZuvCancelled&) {
        throw;
    } catch (...) {
        return nullptr;
    }
    // Nothing reads through the context before the caller's loop ends, so E stays where it is.
    return value->isText() ? &value->text() : nullptr;
}

namespace {

// Whether the text's first code units are those of the head (by code units, as LEFT and == see
// them: an empty head heads any text).
bool startsWith(const QString& text, const QString& head)
{
    const qsizetype length = head.size();
    if (length > text.size())
        return false;
    const char16_t* units = reinterpret_cast<const char16_t*>(head.constData());
    return std::equal(units, units + length, reinterpret_cast<const char16_t*>(text.constData()));
}

} // namespace

ZuvValue PdvNativeScans::prefixScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter,
                                      const QStringList& parameters, PdvBlockRoutine routine)
{
    // The block reads E, LEN(P), LEFT and compares texts by their code units: on texts it is
    // "E starts with the element", and it changes nothing, so the elements need not be entered
    // one by one.
    const QString* wanted = scannedText(array, text, parameter);
    if (!wanted)
        return scan(array, parameters, routine);
    // An element that is no text, met before the first that heads E, is run by the block itself.
    const ZuvList& items = array.array()->items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isText())
            return scan(array, parameters, routine);
        if (startsWith(*wanted, items[i].text()))
            return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
    }
    return zero();
}

ZuvValue PdvNativeScans::headScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
                                    PdvBlockRoutine routine)
{
    // The block reads P[1], E, LEN(E), LEFT and compares texts by their code units: on an element
    // whose first item is a text it is "that text starts with E", and it changes nothing.
    const QString* wanted = scannedText(array, text, parameter);
    if (!wanted)
        return scan(array, parameters, routine);
    // An element without a text as its first item, met before the first that E heads, is run by
    // the block itself (its failure, or its own answer, is the scan's).
    const ZuvList& items = array.array()->items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isArray() || items[i].array()->items.empty() || !items[i].array()->items.front().isText())
            return scan(array, parameters, routine);
        if (startsWith(items[i].array()->items.front().text(), *wanted))
            return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
    }
    return zero();
}

ZuvValue PdvNativeScans::trimScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
                                    PdvBlockRoutine routine)
{
    // The block reads P[1] and E, trims both with the runtime's own ALLTRIM and compares the texts:
    // on an element whose first item is a text that is all it does, and it changes nothing.
    const QString* given = scannedText(array, text, parameter, ScanBuiltins::AllTrim);
    if (!given)
        return scan(array, parameters, routine);
    const ZuvPlainFunction allTrim = prefixBuiltins().allTrim;
    const ZuvValue read(*given);
    const ZuvValue wanted = allTrim(m_runtime, ZuvArgs(&read, 1));
    // An element without a text as its first item, met before the first that matches, is run by
    // the block itself (its failure, or its own answer, is the scan's). ALLTRIM reads its
    // argument and changes nothing else.
    const ZuvList& items = array.array()->items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isArray() || items[i].array()->items.empty() || !items[i].array()->items.front().isText())
            return scan(array, parameters, routine);
        if (allTrim(m_runtime, ZuvArgs(&items[i].array()->items.front(), 1)) == wanted)
            return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
    }
    return zero();
}

ZuvValue PdvNativeScans::ascan(const ZuvValue& array, const ZuvValue& block)
{
    return m_runtime.call(QStringLiteral("ASCAN"), {array, block});
}

ZuvValue PdvNativeScans::scan(const ZuvValue& array, const ZuvValue& block)
{
    const ZuvCompiledHandler* routine = block.isBlock() ? block.block()->compiledHandler() : nullptr;
    if (!routine || !array.isArray())
        return ascan(array, block);
    const ZuvBlock& compiled = *block.block();
    return scanItems(array.array(), &compiled.frames, compiled.params, [routine](ZuvRuntime& rt) { return (*routine)(rt); });
}

ZuvValue PdvNativeScans::scan(const ZuvValue& array, const QStringList& parameters, PdvBlockRoutine routine)
{
    if (!array.isArray())
        return ascan(array, m_context.block(parameters, routine));
    return scanItems(array.array(), nullptr, parameters, routine);
}

ZuvValue PdvNativeScans::each(const ZuvValue& array, const QStringList& parameters, PdvBlockRoutine routine)
{
    if (!m_eachSite)
        m_eachSite = std::make_unique<ZuvCallSite>(QStringLiteral("AEVAL"));
    const ZuvPlainFunction builtin = prefixBuiltins().each;
    if (!array.isArray() || !builtin || m_runtime.plainFunction(*m_eachSite) != builtin || !m_runtime.keepsCallFrames())
    {
        static const PdvSite& site = pdvSite(QStringLiteral("AEVAL"));
        return m_context.call(site, {array, m_context.block(parameters, routine)});
    }
    // The runtime's call loads a pending selected area first: so does this one (without a lazy
    // area anywhere, not even a look).
    if (m_runtime.selectedNeedsLoading())
        m_runtime.ensureArea();
    const ZuvArray& items = array.array();
    scanItems<Walk::Each>(items, nullptr, parameters, routine, items->items.size());
    return array;
}

namespace {
// How often a scan on this thread wrote the frames of its mark: a scan that found the mark's frames
// to be its own when it started writes them again only when another (a scan in its block) did so
// meanwhile.
thread_local std::uint64_t t_scanMarksWritten = 0;
} // namespace

template<PdvNativeScans::Walk walk>
class PdvNativeScans::Pass
{
public:
    // A block made before has its own frames, put in place as a list made in the room of the last
    // scan's list (given back however the scan ends).
    Pass(PdvNativeScans& scans, const ZuvArray& items, const std::vector<ZuvFramePtr>* blockFrames, const QStringList& params)
        : m_scans(scans)
        , m_context(scans.m_runtime.context())
        , m_items(items)
        , m_blockFrames(blockFrames)
        , m_params(params)
        , m_paramCount(size_t(params.size()))
        , m_ownFrame(!blockFrames && m_paramCount > 0)
        , m_frames(blockFrames ? std::move(scans.m_scanFrames) : std::vector<ZuvFramePtr>())
    {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    // Inline where every scan leaves (the end of the scan).
    __attribute__((always_inline)) ~Pass()
    {
        leaveInline();
        m_frames.clear();
        if (m_frames.capacity() > m_scans.m_scanFrames.capacity())
            m_scans.m_scanFrames = std::move(m_frames);
    }

    // The i-th element's parameters set. Rebinding in place changes nothing a leave and enter
    // would, while the parameter frame is held by the context's list and ours alone and holds the
    // parameters only.
    void enterElement(size_t i)
    {
        if (m_entered && (m_paramCount == 0 || (m_parameters.use_count() == 2 && m_parameters->vars.size() == m_paramCount))) {
            for (size_t k = 0; k < m_paramCount; ++k)
                setArgument(*m_places[qsizetype(k)], k, i);
            return;
        }
        if (m_entered)
            leave();
        bind(i);
        m_entered = true;
    }
    void leave() { leaveInline(); }

private:
    // The k-th parameter of the i-th element set: the element copied straight into its entry
    // (no value made to be moved there).
    __attribute__((always_inline)) void setArgument(ZuvValue& entry, size_t k, size_t i)
    {
        if constexpr (walk == Walk::Each) {
            if (k == 1) {
                entry = ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
                return;
            }
        }
        entry.clear();
        if (k == 0)
            new (&entry) ZuvValue(m_items->items[i]);
    }
    // The names are the ones held with the last scan's entries (another site's list of them too).
    bool namesHeld() const
    {
        const QStringList& held = m_scans.m_scanParameterNames;
        return m_params.size() == held.size()
               && (m_params.constData() == held.constData()
                   || std::equal(m_params.cbegin(), m_params.cend(), held.cbegin(), zuvSameName));
    }

    // As the interpreter's ASCAN: the block's frames, with its parameter frame innermost, stay in
    // place from one element to the next while no call kept the parameter frame or added a
    // variable to it; only the parameters are set anew then. The lookups made inside a call (and
    // the programs it calls, which see the same view) so hold for the next element. A block made
    // for this scan alone has the frames the context has while no block runs: its parameter frame
    // (when it has parameters) is put on the context's own list, looked for and taken off there.
    // Inline: it runs once at the start of nearly every scan (most scan one element or two).
    __attribute__((always_inline)) void bind(size_t at)
    {
        if (m_blockFrames)
            m_frames.assign(m_blockFrames->begin(), m_blockFrames->end());
        bool sameEntries = true;
        if (m_paramCount > 0) {
            sameEntries = placeParameters(takeParameterFrame());
            for (size_t k = 0; k < m_paramCount; ++k)
                setArgument(*m_places[qsizetype(k)], k, at);
            if (m_blockFrames)
                m_frames.push_back(m_parameters);
        }
        enterFrames(sameEntries);
    }
    // The last scan's parameter frame when nothing else holds it, else a new one: whether it
    // holds the entries of these very names.
    __attribute__((always_inline)) bool takeParameterFrame()
    {
        if (m_scans.m_scanParameters && m_scans.m_scanParameters.use_count() == 1) {
            m_parameters = std::move(m_scans.m_scanParameters);
            return m_parameters->vars.size() == m_paramCount && namesHeld();
        }
        m_parameters = std::make_shared<ZuvFrame>();
        m_context.track(m_parameters);
        return false;
    }
    // Each parameter's entry in the frame: whether they are the entries it held already.
    // Generated code names its parameters in upper case: no new text for them. The last scan's
    // entries serve again for the same names (another site's list of them too).
    __attribute__((always_inline)) bool placeParameters(bool known)
    {
        m_places.clear();
        if (known) {
            for (ZuvValue* place : m_scans.m_scanParameterPlaces)
                m_places.push_back(place);
        }
        for (size_t k = 0; !known && k < m_paramCount && m_parameters->vars.size() == m_paramCount; ++k) {
            auto found = m_parameters->vars.find(zuvUpperName(m_params[qsizetype(k)]));
            if (found == m_parameters->vars.end())
                break;
            m_places.push_back(&found->second);
        }
        if (size_t(m_places.size()) == m_paramCount)
            return true;
        m_places.clear();
        m_parameters->vars.clear();
        for (size_t k = 0; k < m_paramCount; ++k)
            m_places.push_back(&m_parameters->vars[zuvUpperName(m_params[qsizetype(k)])]);
        return false;
    }
    // The frames entered. The last scan's lookups hold again from the very view it started from,
    // over the very frames with the parameter entries it left (the context's mark also wants no
    // name added or removed anywhere since).
    __attribute__((always_inline)) void enterFrames(bool sameEntries)
    {
        m_entry = m_context.version();
        ScanMark& last = m_scans.m_scanMark;
        const auto sameFrame = [](const ZuvFramePtr& f, const ZuvFrame* g) { return f.get() == g; };
        const std::vector<ZuvFramePtr>& outer = m_blockFrames ? m_frames : m_context.frames();
        m_markFramesSame = last.frames.size() == outer.size() + (m_ownFrame ? 1 : 0)
                           && std::equal(outer.begin(), outer.end(), last.frames.begin(), sameFrame)
                           && (!m_ownFrame || last.frames.back() == m_parameters.get());
        m_marksWritten = t_scanMarksWritten;
        const bool resume = last.valid && sameEntries && last.entry == m_entry && m_markFramesSame;
        last.valid = false;
        if (m_blockFrames) {
            m_saved = m_context.enterFrames(std::move(m_frames), resume ? &last.left : nullptr);
            return;
        }
        m_depth = outer.size();
        m_context.enterFramesInPlace(m_ownFrame ? m_parameters : ZuvFramePtr(), resume ? &last.left : nullptr);
    }

    __attribute__((always_inline)) void leaveInline()
    {
        if (!m_entered)
            return;
        m_entered = false;
        ZuvContext::Mark left;
        const ZuvFrame* innermost = nullptr;
        if (m_blockFrames)
            m_frames = m_context.leaveFrames(std::move(m_saved), &left);
        else
            innermost = m_context.leaveFramesAbove(m_depth, &left).get();
        // Marked only when the caller's view came back as it was: nothing outside the frames changed
        // (and the frame taken off the context's list the parameter frame put there).
        bool marks = m_context.version() == m_entry && innermost == (m_ownFrame ? m_parameters.get() : nullptr);
        // The caller's view came back as it was entered, so the frames are the ones entered: the
        // mark holds them already when it did then and no other scan wrote it since.
        if (marks && !(m_markFramesSame && m_marksWritten == t_scanMarksWritten))
            writeMarkFrames(innermost);
        m_frames.clear();
        if (m_parameters && m_parameters.use_count() == 1 && !m_scans.m_scanParameters && m_parameters->hidden.empty()) {
            keepParameterFrame();
        } else if (m_parameters) {
            // A parameter frame kept elsewhere is not taken again: no later scan has these frames.
            marks = false;
        }
        m_parameters.reset();
        ScanMark& mark = m_scans.m_scanMark;
        mark.valid = marks;
        if (marks) {
            mark.entry = m_entry;
            mark.left = left;
        }
    }
    // The mark's frames: those the scan left, its parameter frame innermost.
    void writeMarkFrames(const ZuvFrame* innermost)
    {
        ++t_scanMarksWritten;
        std::vector<const ZuvFrame*>& marked = m_scans.m_scanMark.frames;
        marked.clear();
        for (const ZuvFramePtr& frame : m_blockFrames ? m_frames : m_context.frames())
            marked.push_back(frame.get());
        if (innermost)
            marked.push_back(innermost);
    }
    // The parameter frame kept for the next scan. The arguments go now, as they would with the
    // frame. Its entries are kept with the names when they are still the names' own: each name's
    // entry, its key the name itself.
    void keepParameterFrame()
    {
        size_t own = 0;
        for (auto& slot : m_parameters->vars) {
            slot.second.clear();
            for (size_t k = 0; k < size_t(m_places.size()); ++k) {
                if (m_places[qsizetype(k)] == &slot.second && zuvSameName(slot.first, m_params[qsizetype(k)])) {
                    ++own;
                    break;
                }
            }
        }
        std::vector<ZuvValue*>& keptPlaces = m_scans.m_scanParameterPlaces;
        if (own == m_paramCount && m_parameters->vars.size() == m_paramCount && size_t(m_places.size()) == m_paramCount) {
            // Kept as they are when they are these already (equal names held are kept too:
            // another site's list of them is not copied).
            if (!namesHeld())
                m_scans.m_scanParameterNames = m_params;
            if (keptPlaces.size() != m_paramCount || !std::equal(m_places.begin(), m_places.end(), keptPlaces.begin()))
                keptPlaces.assign(m_places.begin(), m_places.end());
        } else {
            keptPlaces.clear();
            m_scans.m_scanParameterNames = QStringList();
        }
        m_scans.m_scanParameters = std::move(m_parameters);
    }

    PdvNativeScans& m_scans;
    ZuvContext& m_context;
    const ZuvArray& m_items;
    const std::vector<ZuvFramePtr>* m_blockFrames;
    const QStringList& m_params;
    const size_t m_paramCount;
    // A block made for this scan alone (no frames of its own) puts its parameter frame, when it
    // has parameters, on the context's list: it is entered, looked for and taken off there.
    const bool m_ownFrame;
    std::vector<ZuvFramePtr> m_frames;
    ZuvFramePtr m_parameters;
    QVarLengthArray<ZuvValue*, 4> m_places;
    std::uint64_t m_entry = 0; // the caller's view the frames were entered from
    size_t m_depth = 0;        // the context's frames below the parameter frame put on its list
    // The mark's frames were these frames when they were entered, at that count of writes.
    bool m_markFramesSame = false;
    std::uint64_t m_marksWritten = 0;
    std::vector<ZuvFramePtr> m_saved; // the caller's frames while a block's own are in place
    bool m_entered = false;
};

template<PdvNativeScans::Walk walk, typename Routine>
ZuvValue PdvNativeScans::scanItems(const ZuvArray& items, const std::vector<ZuvFramePtr>* blockFrames, const QStringList& params,
                                   Routine&& routine, size_t count)
{
    Pass<walk> pass(*this, items, blockFrames, params);
    // The length is read again before each element: the block may change the array.
    for (size_t i = 0; i < items->items.size() && (walk == Walk::Scan || i < count); ++i) {
        m_runtime.throwIfCancelled();
        if (m_context.yieldNow())
            m_context.yieldFrame();
        pass.enterElement(i);
        // The block's result made in place.
        const ZuvValue result = [&] {
            try {
                return routine(m_runtime);
            } catch (const ZuvCancelled&) {
                pass.leave();
                throw;
            } catch (...) {
                pass.leave();
                failAsScan(std::current_exception(), walk == Walk::Each ? QStringLiteral("AEVAL") : QStringLiteral("ASCAN"));
            }
        }();
        if constexpr (walk == Walk::Scan) {
            // A block's answer is nearly always a logical: its truth read in place.
            if (result.isLogical() ? result.logical() : ZuvRuntime::truth(result))
                return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
        }
    }
    return zero();
}

void PdvNativeScans::failAsScan(std::exception_ptr failure, const QString& function)
{
    // The runtime's ASCAN over one element with a block that raises the failure again: ASCAN
    // reports it exactly as it reports a failure of any block it runs ("ASCAN: neispravan tip
    // parametra" and its "Sintaksa:" line).
    auto replay = std::make_shared<ZuvCompiledBlock>();
    replay->frames = m_runtime.context().frames();
    replay->handler = [failure](ZuvRuntime&) -> ZuvValue { std::rethrow_exception(failure); };
    m_runtime.call(function, {ZuvValue(zuvNewArray({ZuvValue()})), ZuvValue(std::shared_ptr<ZuvBlock>(std::move(replay)))});
    std::rethrow_exception(failure);
}

bool PdvNativeScans::fieldXShadows()
{
    static const QString x = QStringLiteral("X");
    if (const ZuvRecord& row = m_runtime.currentRow(); row && row->contains(x))
        return true;
    if (!m_runtime.selectedAlias())
        return false;
    // The interpreter would load a pending area to resolve X: so does the test.
    m_runtime.ensureArea();
    const ZuvRecord& record = m_runtime.area().currentRecord();
    return record && record->contains(x);
}

ZuvValue PdvNativeScans::equalPosition(const ZuvValue& array, const ZuvValue& value)
{
    const ZuvList& items = array.array()->items;
    if (value.isText()) {
        // A text equals only a text of the same code units (ZuvValue's ==), compared here in place.
        const QString& wanted = value.text();
        if (items.size() >= kIndexedLength) {
            const qsizetype found = indexedPosition(array.array(), wanted);
            if (found >= 0)
                return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(found)));
        }
        const qsizetype size = wanted.size();
        if (size >= 4) {
            // The keys searched so (a voucher's kind, number and row joined) are many and mostly
            // differ within their first few code units: those four are compared as one word, the
            // rest only when they match.
            const QChar* wantedData = wanted.constData();
            std::uint64_t head;
            std::memcpy(&head, wantedData, sizeof head);
            const size_t restBytes = size_t(size - 4) * sizeof(QChar);
            for (size_t i = 0; i < items.size(); ++i) {
                if (!items[i].isText())
                    continue;
                const QString& text = items[i].text();
                if (text.size() != size)
                    continue;
                const QChar* data = text.constData();
                std::uint64_t itemHead;
                std::memcpy(&itemHead, data, sizeof itemHead);
                if (itemHead == head && (data == wantedData || std::memcmp(data + 4, wantedData + 4, restBytes) == 0))
                    return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
            }
            return ZuvValue(ZuvNumber::fromInt(0));
        }
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].isText() && pdvSameText(items[i].text(), wanted))
                return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
        }
        return ZuvValue(ZuvNumber::fromInt(0));
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == value)
            return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
    }
    return ZuvValue(ZuvNumber::fromInt(0));
}

namespace {

const unsigned char* bytesOf(const ZuvList& items)
{
    return reinterpret_cast<const unsigned char*>(items.data());
}

// Whether the first elements of the list are still those the index saw, element by element: a text
// at each place a text stood, and there the very units held (where they stand and how many). Other
// elements never equal a text. The bytes between the parts of an element may differ once the list
// has moved its elements to a larger buffer.
bool sameElements(const ZuvList& items, size_t count, const std::vector<QString>& held, const std::vector<size_t>& heldAt)
{
    size_t text = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!items[i].isText())
            continue;
        if (text >= held.size() || heldAt[text] != i)
            return false;
        const QString& now = items[i].text();
        const QString& then = held[text++];
        // The same units of the same buffer, which the index holds: they cannot have changed.
        if (now.constData() != then.constData() || now.size() != then.size())
            return false;
    }
    return text == held.size();
}

} // namespace

qsizetype PdvNativeScans::indexedPosition(const ZuvArray& array, const QString& wanted)
{
    const ZuvList& items = array->items;
    EqualIndex* index = nullptr;
    for (EqualIndex& kept : m_equalIndexes) {
        if (kept.identity == array.get() && !kept.array.expired()) {
            index = &kept;
            break;
        }
    }
    if (!index) {
        index = &m_equalIndexes[m_nextEqualIndex];
        m_nextEqualIndex = (m_nextEqualIndex + 1) % std::size(m_equalIndexes);
        *index = EqualIndex{};
        index->array = array;
        index->identity = array.get();
        // A list searched once is scanned plainly: only its next search makes the index.
        return -1;
    }
    if (index->rebuilds > kMaxRebuilds)
        return -1;
    // Equal bytes are the same elements: a text's buffer cannot change while the index holds it.
    bool holds = index->count <= items.size();
    if (holds && std::memcmp(bytesOf(items), index->bytes.data(), index->count * sizeof(ZuvValue)) != 0) {
        holds = sameElements(items, index->count, index->held, index->heldAt);
        if (holds)
            std::memcpy(index->bytes.data(), bytesOf(items), index->count * sizeof(ZuvValue));
    }
    if (!holds) {
        if (++index->rebuilds > kMaxRebuilds) {
            index->bytes = {};
            index->held = {};
            index->heldAt = {};
            index->first = {};
            index->count = 0;
            return -1;
        }
        index->bytes.clear();
        index->held.clear();
        index->heldAt.clear();
        index->first.clear();
        index->count = 0;
    }
    qsizetype found = 0;
    if (const auto at = index->first.constFind(wanted); at != index->first.cend())
        found = at.value() + 1;
    // The elements added since, each seen once.
    for (size_t i = index->count; i < items.size(); ++i) {
        if (!items[i].isText())
            continue;
        const QString& text = items[i].text();
        index->held.push_back(text);
        index->heldAt.push_back(i);
        if (!index->first.contains(text)) {
            index->first.insert(text, qsizetype(i));
            if (found == 0 && pdvSameText(text, wanted))
                found = qsizetype(i) + 1;
        }
    }
    index->bytes.insert(index->bytes.end(), bytesOf(items) + index->count * sizeof(ZuvValue),
                        bytesOf(items) + items.size() * sizeof(ZuvValue));
    index->count = items.size();
    return found;
}

} // namespace zuv
