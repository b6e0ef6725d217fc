#pragma once

// The variables of a run: public names, the stack of private frames and what a procedure keeps of
// its frame from one call to the next. The lookup versions here are what the evaluator's caches
// are checked against.

#include "legacy/interpreter/zuv_text_shelf.h"
#include "legacy/interpreter/zuv_value.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zuv {

struct ZuvProgram;

// Variable and function names are short: FNV-1a over their UTF-16 units costs a fraction of the
// general string hash, and the interpreter hashes a name at every lookup. Deliberately not
// noexcept: the standard library then keeps each name's hash in its entry, and a lookup walking a
// bucket compares hashes instead of hashing every name it passes.
struct ZuvQStringHash
{
    size_t operator()(const QString& s) const
    {
        std::uint64_t h = 14695981039346656037ULL;
        const QChar* p = s.constData();
        for (qsizetype i = 0, n = s.size(); i < n; ++i)
            h = (h ^ p[i].unicode()) * 1099511628211ULL;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Names compared inline (see zuvSameName).
struct ZuvQStringEqual
{
    bool operator()(const QString& a, const QString& b) const noexcept { return zuvSameName(a, b); }
};

// The interpreter's maps keyed by an upper-case name.
template<typename T>
using ZuvNameMap = std::unordered_map<QString, T, ZuvQStringHash, ZuvQStringEqual>;

// One private variable frame; frames are shared with the code blocks made while they were current.
struct ZuvFrame
{
    ZuvNameMap<ZuvValue> vars;
    // Entries of a procedure's previous call, emptied and seen by no lookup until a declaration or
    // an assignment takes them again (see ZuvFrameCache). Only a call's leading declarations run
    // with any: the rest are dropped before its other statements.
    std::vector<const ZuvValue*> hidden;
    bool isHidden(const ZuvValue* slot) const { return std::find(hidden.begin(), hidden.end(), slot) != hidden.end(); }
    // Makes a hidden entry visible again; false when it was not hidden.
    bool reveal(const ZuvValue* slot)
    {
        auto it = std::find(hidden.begin(), hidden.end(), slot);
        if (it == hidden.end())
            return false;
        *it = hidden.back();
        hidden.pop_back();
        return true;
    }
    // The visible entry of an upper-case name: made when new, revealed when hidden.
    ZuvValue& entry(const QString& upperName)
    {
        ZuvValue& slot = vars[upperName];
        if (!hidden.empty())
            reveal(&slot);
        return slot;
    }
};
using ZuvFramePtr = std::shared_ptr<ZuvFrame>;

// Fresh, process-wide unique version numbers for lookup caches.
std::uint64_t zuvNextVersion();

// Public variables and the stack of private frames. Names are looked up innermost frame first.
class ZuvContext
{
public:
    ZuvContext();
    explicit ZuvContext(const std::vector<std::pair<QString, ZuvValue>>& initial);

    // "Nepoznata promenljiva: NAME" when the name is nowhere.
    ZuvValue get(const QString& name) const;
    // Assigns where the name lives; a new name becomes private to the innermost frame.
    ZuvValue put(const QString& name, ZuvValue value);
    bool contains(const QString& name) const;

    const ZuvNameMap<ZuvValue>& publics() const { return m_publics; }
    const std::vector<ZuvFramePtr>& frames() const { return m_frames; }
    void setPublic(const QString& name, ZuvValue value);
    // Forgets a public variable (upper-case name); false when there was none.
    bool removePublic(const QString& upperName);
    // Declares in the innermost frame, also when the name exists further out.
    void declarePrivate(const QString& name, ZuvValue value);
    // The same for a frame of a running program (PARAM, LOCAL). The lookup caches are dropped only
    // when the name is new to the frame and was visible before (a new name can only shadow one:
    // cached places stay where they are) or when the frame is not the innermost. A hidden entry
    // of the name counts as new to the frame (Reused).
    enum class Declared { Replaced, Added, Reused };
    Declared declareIn(ZuvFrame& frame, const QString& upperName, ZuvValue value);
    // Where a declaration put its name in a frame, kept by the declaring statement: its next run over
    // the same frame (the procedure's next call) takes the hidden entry again without a lookup.
    struct Place
    {
        const ZuvFrame* frame = nullptr;
        ZuvValue* slot = nullptr;
        const QString* key = nullptr;
        bool names(const QString& upperName) const
        {
            return (key->constData() == upperName.constData() && key->size() == upperName.size()) || *key == upperName;
        }
    };
    Declared declareAt(ZuvFrame& frame, const QString& upperName, ZuvValue&& value, Place& place);
    // declareAt's taking again of the hidden entry at the place, and only that: false, with the
    // value left as it was, when the place is not a hidden entry of the name in the frame. `at`,
    // when given, is where among the hidden the entry was the last time (looked at first: a call
    // that takes its entries in the order of the previous one finds each there) and is set to
    // where it was found.
    bool retakeAt(ZuvFrame& frame, const QString& upperName, ZuvValue&& value, const Place& place, size_t* at = nullptr);
    // retakeAt's taking again of the hidden entry at the place when it is still where `at` says
    // (a call that declares as the previous one did finds each there), left for the caller to
    // fill and counted by retook with the others it takes: the entry, else null with nothing done.
    [[gnu::always_inline]] ZuvValue* retakeQuietly(ZuvFrame& frame, const QString& upperName, const Place& place, size_t at)
    {
        if (place.frame != &frame || at >= frame.hidden.size() || frame.hidden[at] != place.slot || !place.names(upperName))
            return nullptr;
        frame.hidden[at] = frame.hidden.back();
        frame.hidden.pop_back();
        return place.slot;
    }
    // The change of names `count` entries of the frame taken by retakeQuietly make, as as many
    // retakeAt calls count it (no lookup ran in between: one fresh version stands for theirs).
    void retook(const ZuvFrame& frame, size_t count);
    // declareAt of a name whose hidden entry lies at its place in the innermost frame, inside that
    // frame's own scope, when nothing outside changed since `changes`, the structure then reaches
    // `structure` and the version is still `current`, the one the call's previous declaration left:
    // the entry taken again (Reused) and `version` made current, the version a previous call had
    // right after this very declaration. False, with nothing done, otherwise. The frame's scope is
    // innermost still while the version is the one it left: a frame pushed or popped, or a scope
    // entered or left out of step, would have made another version current.
    [[gnu::always_inline]] bool retakeHidden(ZuvFrame& frame, const QString& upperName, ZuvValue& value,
                                             const Place& place, std::uint64_t changes, std::uint64_t structure,
                                             std::uint64_t current, std::uint64_t version)
    {
        if (place.frame != &frame || m_changes != changes || m_structure + 1 != structure || m_version != current)
            return false;
        auto it = !frame.hidden.empty() && frame.hidden.back() == place.slot
            ? frame.hidden.end() - 1
            : std::find(frame.hidden.begin(), frame.hidden.end(), place.slot);
        if (it == frame.hidden.end() || !place.names(upperName))
            return false;
        *it = frame.hidden.back();
        frame.hidden.pop_back();
        *place.slot = std::move(value);
        ++m_structure;
        m_version = version;
        return true;
    }
    // retakeAt of an empty entry found hidden at `at` in the innermost frame, that frame's own
    // scope innermost, for a caller that makes a version of its own current right after (one its
    // previous call had at that point): the entry taken again, NIL, and the structure counted.
    // False, with nothing done, otherwise (retakeAt then decides).
    [[gnu::always_inline]] bool retakeInnermost(ZuvFrame& frame, const QString& upperName, const Place& place, size_t at)
    {
        if (place.frame != &frame || m_frames.empty() || m_frames.back().get() != &frame)
            return false;
        return retakeInInnermost(frame, upperName, place, at);
    }
    // retakeInnermost for a caller that has just found the frame innermost and the place one of it.
    [[gnu::always_inline]] bool retakeInInnermost(ZuvFrame& frame, const QString& upperName, const Place& place, size_t at)
    {
        if (at >= frame.hidden.size() || frame.hidden[at] != place.slot || m_scopes.empty()
            || m_scopes.back().depth != m_frames.size() || !place.slot->isNil())
            return false;
        // Place::names, its common case (the key is the name's own text) written out here.
        if ((place.key->constData() != upperName.constData() || place.key->size() != upperName.size()) && *place.key != upperName)
            return false;
        frame.hidden[at] = frame.hidden.back();
        frame.hidden.pop_back();
        ++m_structure;
        return true;
    }
    // The leading declarations' values made in the `count` entries of the innermost frame, none
    // listed as hidden (see ZuvFrameCache::unlisted), all while `version` was current, the one a
    // previous call had after them: the entries counted as taken, as retakeHidden counts each. True
    // when nothing changed a name meanwhile (`changes`, `structure`, the version still `version`).
    [[gnu::always_inline]] bool tookUnlisted(std::uint64_t changes, std::uint64_t structure, std::uint64_t version,
                                             size_t count)
    {
        const bool quiet = m_changes == changes && m_structure == structure && m_version == version;
        m_structure += count;
        return quiet;
    }
    // A new frame (empty; one let go earlier is taken again) or the given one.
    void pushFrame(ZuvFramePtr frame = {});
    // pushFrame of the frame a procedure kept from its previous call, moved in from where it was
    // kept (a new frame when it kept none): inline, as every call of a kept procedure enters one.
    [[gnu::always_inline]] void pushKeptFrame(ZuvFramePtr& frame)
    {
        if (!frame) [[unlikely]] {
            pushFrame();
            return;
        }
        m_frames.push_back(std::move(frame));
        enterScope(m_frames.size());
    }
    // pushKeptFrame of a kept frame for a call that takes up `version` at once, the one a previous
    // call had at this point: no fresh version is made for a scope no lookup sees before it.
    [[gnu::always_inline]] void pushKeptFrameAt(ZuvFramePtr& frame, std::uint64_t version)
    {
        m_frames.push_back(std::move(frame));
        m_scopes.push_back(Scope{m_version, m_changes, m_frames.size()});
        m_version = version;
    }
    void popFrame();
    // Pops a frame for its procedure's next call: its entries emptied and hidden, or null when
    // something else still holds it (a code block made in the call).
    ZuvFramePtr popFrameKept();
    // popFrameKept of a frame whose entries are exactly `entries`: emptied, none listed as hidden.
    // Inline, as every call of a procedure that binds its declarations leaves through it.
    [[gnu::always_inline]] ZuvFramePtr popFrameUnlisted(const std::vector<ZuvValue*>& entries)
    {
        ZuvFramePtr frame = popAlone();
        if (!frame)
            return {};
        // The values die now, as they would with the frame; the entries wait for the next call. A
        // procedure's locals are mostly short texts: their buffers go back to the shelf inline.
        for (ZuvValue* value : entries) {
            if (value->isText()) {
                zuvReleaseTextInline(value->mutableText());
                new (value) ZuvValue();
            } else {
                value->clear();
            }
        }
        frame->hidden.clear();
        return frame;
    }
    // Drops the entries of the frame still hidden.
    static void dropHidden(ZuvFrame& frame);
    // Replaces the whole frame list (code blocks); returns the old one.
    std::vector<ZuvFramePtr> swapFrames(std::vector<ZuvFramePtr> frames);
    // The same in pairs: enterFrames puts a code block's frames in place, leaveFrames the ones it
    // returned, and the caller's lookups stay valid when the block changed nothing outside them.
    // With a mark left by the previous leaveFrames over the very same frames, the lookups made
    // inside that call are good again when no name was added or removed anywhere since.
    struct Mark
    {
        std::uint64_t version = 0;
        std::uint64_t structure = ~std::uint64_t{0};
    };
    std::vector<ZuvFramePtr> enterFrames(std::vector<ZuvFramePtr> frames, const Mark* resume = nullptr);
    std::vector<ZuvFramePtr> leaveFrames(std::vector<ZuvFramePtr> frames, Mark* left = nullptr);
    // enterFrames of the current frames with `frame` innermost (none when null), put in place
    // rather than in a copy of the list; leaveFramesAbove takes out what lies above `depth` (the
    // size before) and is leaveFrames then: the innermost frame taken out, null when none was.
    void enterFramesInPlace(ZuvFramePtr frame, const Mark* resume = nullptr);
    ZuvFramePtr leaveFramesAbove(size_t depth, Mark* left = nullptr);

    // Fast lookup for the evaluator: the value slot of an upper-case name, or null. A slot stays
    // valid while version() has the value it had when the slot was found: leaving a pushed frame
    // or a code block's frames brings back the version from before it when nothing outside them
    // changed meanwhile, so the caller's lookups survive a call.
    ZuvValue* find(const QString& upperName);
    ZuvValue* slotForPut(const QString& upperName);
    std::uint64_t version() const { return m_version; }
    // Changes every lookup may see, counted (a procedure's own declarations are not among them).
    std::uint64_t changes() const { return m_changes; }
    // Every change of names, inside scopes too.
    std::uint64_t structure() const { return m_structure; }
    // Takes up again the version a procedure's previous call had at the same point, when the
    // caller's view (version before the call) and every entry of the procedure's frame are the ones
    // of that point: the lookups made after it then still hold.
    void resumeVersion(std::uint64_t version) { m_version = version; }
    // After a change made directly to a frame's map: drops the evaluator's lookup caches.
    void invalidateLookups() { touch(); }
    // Remembers a frame made for this context so that releaseAll can empty it.
    void track(const ZuvFramePtr& frame);
    // Empties every frame and the publics. A code block held in a frame it captured is a cycle of
    // shared pointers; the runtime breaks them all when it is dropped.
    void releaseAll();

private:
    // A change every lookup may see.
    void touch();
    // A change only lookups inside the innermost scope can see: a new name in, or a shadowing
    // declaration of, the own frame of the pushed scope that is innermost. Anything else counts
    // as a change outside.
    void touchInner(const ZuvFrame* frame);
    struct Scope
    {
        std::uint64_t version; // before the scope was entered
        std::uint64_t changes; // m_changes then
        size_t depth;          // frames while it is innermost; 0 for a code block's frames
    };
    [[gnu::always_inline]] void enterScope(size_t depth)
    {
        m_scopes.push_back(Scope{m_version, m_changes, depth});
        m_version = zuvNextVersion();
    }
    [[gnu::always_inline]] void leaveScope(size_t depth)
    {
        if (!m_scopes.empty() && m_scopes.back().depth == depth && m_scopes.back().changes == m_changes) {
            m_version = m_scopes.back().version;
            m_scopes.pop_back();
            return;
        }
        leaveScopeOutOfStep();
    }
    // Scopes out of step (frames replaced in between): no version from before is trusted again.
    void leaveScopeOutOfStep();
    // Pops the innermost frame (there is one): the frame, or null when something else holds it.
    [[gnu::always_inline]] ZuvFramePtr popAlone()
    {
        const size_t depth = m_frames.size();
        ZuvFramePtr frame = std::move(m_frames.back());
        m_frames.pop_back();
        leaveScope(depth);
        if (frame.use_count() != 1)
            return {};
        return frame;
    }

    ZuvNameMap<ZuvValue> m_publics;
    std::vector<ZuvFramePtr> m_frames;
    std::vector<std::weak_ptr<ZuvFrame>> m_made;
    std::vector<ZuvFramePtr> m_spareFrames; // emptied frames nothing else held, for pushFrame
    std::vector<Scope> m_scopes;
    std::uint64_t m_version = 0;
    std::uint64_t m_changes = 0;
    std::uint64_t m_structure = 0; // every change of names, inside scopes too
};

// What a user FUNCTION or PROCEDURE keeps from one call to the next: its frame, whose hidden
// entries take the same names again at the same places, and the lookup version after its leading
// PARAM and LOCAL lines together with the caller's version it was reached from. A call that
// finds both the same again resumes that version, so its variables are not looked up anew.
struct ZuvFrameCache
{
    ZuvFramePtr frame;
    bool busy = false; // a call is running (a recursive one gets a frame of its own)
    std::uint64_t entryVersion = 0;
    std::uint64_t bodyVersion = 0; // 0: nothing to resume
    // The versions a call took at its entry and after each name its leading declarations made
    // visible, over `stepsFrame` and from the caller's view `stepsEntry`, when nothing else changed
    // a name on the way (`stepsDone`: up to the end of the declarations). A later call over the
    // same frame from the same view goes through the very same states, so it takes these versions
    // again, and the lookups its declarations' expressions made last time still hold.
    std::vector<std::uint64_t> steps;
    const ZuvFrame* stepsFrame = nullptr;
    std::uint64_t stepsEntry = 0;
    bool stepsDone = false;
    bool stepsWanted = false; // the body begins with PARAM or LOCAL lines
    // The leading declarations bound to the frame's entries: `bound` holds the entries in the order
    // the declarations take them, for `boundBody` while the functions stay at
    // `boundFunctions` (their initial values then read no name by its text: literals, names
    // declared before them, and constant functions of these). Between two such calls the frame
    // waits `unlisted`: its entries emptied but not listed as hidden, which nothing can tell apart
    // while no check point falls within the declarations (`boundExpressions`: what they counted
    // the last time). A call that cannot bind them lists the entries as hidden first.
    std::vector<ZuvValue*> bound;
    const ZuvProgram* boundBody = nullptr;
    std::uint64_t boundFunctions = 0;
    size_t boundStatements = 0; // the leading declaration lines
    std::int64_t boundExpressions = 0;
    bool boundQuiet = false; // the body's declarations can be bound at boundFunctions
    bool unlisted = false;
    // The call stack's texts of the last call, taken back at its end: the next call, which names
    // the same texts, moves them in rather than copying them (a copy and its release each cost an
    // atomic count). `callOf` names the procedure entry they were copied from (its serial), which
    // holds the same texts for as long as it lives: 0 when they were taken from no entry.
    QString callFile;
    QString callName;
    std::uint64_t callOf = 0;
};

} // namespace zuv
