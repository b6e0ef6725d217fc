#pragma once

// PdvNativeScans: the ASCAN and AEVAL of a native context's routines. A block written in the call
// runs for each element in the frames it would capture, without the block being made; a block
// that is a plain comparison is answered without running it at all; an equality scan of a long
// list of keys looks the key up in an index kept for the list. What the scans keep from one to
// the next (the parameter frame, the mark of the frames they left, the indexes) is theirs alone;
// what a block reads and calls goes through the context they belong to.

#include "legacy/interpreter/zuv_runtime.h"

#include <QHash>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace zuv {

class PdvNativeContext;
class PdvSite;

// A code block's body as generated code writes it.
using PdvBlockRoutine = ZuvValue (*)(ZuvRuntime&);

class PdvNativeScans
{
public:
    // The scans of the context's routines, on the context's runtime.
    explicit PdvNativeScans(PdvNativeContext& context);
    PdvNativeScans(const PdvNativeScans&) = delete;
    PdvNativeScans& operator=(const PdvNativeScans&) = delete;

    // ASCAN with a code block; a block that is not compiled goes to the runtime's ASCAN.
    ZuvValue scan(const ZuvValue& array, const ZuvValue& block);
    // scan(array, block(parameters, routine)), the block written in the call: it is made only
    // for the runtime's ASCAN, the scan itself entering the frames the block would capture.
    ZuvValue scan(const ZuvValue& array, const QStringList& parameters, PdvBlockRoutine routine);
    // ASCAN of {|X| X == value}: compares directly unless a field X would shadow the parameter;
    // the block is made by makeBlock only when the runtime's ASCAN is to run it.
    template<typename ValueRoutine, typename BlockMaker>
    ZuvValue equalScan(const ZuvValue& array, ValueRoutine&& value, BlockMaker&& makeBlock)
    {
        m_runtime.throwIfCancelled();
        if (fieldXShadows() || !array.isArray())
            return ascan(array, makeBlock());
        if (array.array()->items.empty())
            return zero();
        ZuvValue compared;
        try {
            compared = value();
        } catch (const ZuvCancelled&) {
            throw;
        } catch (...) {
            // The interpreter evaluates the value inside ASCAN's block: its failure is ASCAN's.
            failAsScan(std::current_exception());
        }
        return equalPosition(array, compared);
    }
    // ASCAN of {|P| Left(E, Len(P)) == P} (either side), the text E and the parameter P named by
    // their sites: while E is a text, every element a text, no field P hides the parameter and LEN
    // and LEFT are the runtime's own, the position of the first element E starts with, found
    // without running the block; anything else is scan(array, parameters, routine).
    ZuvValue prefixScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
                        PdvBlockRoutine routine);
    // ASCAN of {|P| Left(P[1], Len(E)) == E} (either side), under prefixScan's conditions and
    // every element an array whose first item is a text: the position of the first element whose
    // first item starts with E, found without running the block; anything else is
    // scan(array, parameters, routine).
    ZuvValue headScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
                      PdvBlockRoutine routine);
    // ASCAN of {|P| AllTrim(P[1]) == AllTrim(E)} (either side), while E is a text, every element
    // an array whose first item is a text, no field P hides the parameter and ALLTRIM is the
    // runtime's own: the position of the first element whose first item trimmed is E trimmed, found
    // without running the block; anything else is scan(array, parameters, routine).
    ZuvValue trimScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
                      PdvBlockRoutine routine);
    // AEVAL(array, block(parameters, routine)), the block written in the call: the routine runs
    // for each element with the element and its position as the parameters, in the frames the
    // block would capture, and the block is made only for the runtime's AEVAL (anything but an
    // array, AEVAL replaced, a debugger's step hook listing the frames).
    ZuvValue each(const ZuvValue& array, const QStringList& parameters, PdvBlockRoutine routine);

private:
    PdvNativeContext& m_context;
    ZuvRuntime& m_runtime;

    // The scan of the array's elements through the block's routine, with its parameters in a
    // frame over `frames` (null: the context's own). Each: every element of the first `count`
    // (while the array holds them) runs, with its position as the second parameter, and the
    // block's results are not looked at.
    enum class Walk : std::uint8_t { Scan, Each };
    template<Walk walk = Walk::Scan, typename Routine>
    ZuvValue scanItems(const ZuvArray& items, const std::vector<ZuvFramePtr>* frames, const QStringList& params, Routine&& routine,
                       size_t count = 0);
    // One scanItems walk's frames and parameters: entered for an element, bound again in place
    // for the next, left (the frames and marks it leaves kept for the next scan) however it ends.
    template<Walk walk>
    class Pass;

    static const QString kZero;
    // The context's number(kZero), found once: the map's entries stay where they are.
    const ZuvNumber& zero()
    {
        if (!m_zero) [[unlikely]]
            m_zero = &zeroFound();
        return *m_zero;
    }
    const ZuvNumber& zeroFound();
    const ZuvNumber* m_zero = nullptr;
    // The failure raised as the runtime's ASCAN (or AEVAL) raises a failure of its block.
    [[noreturn]] void failAsScan(std::exception_ptr failure, const QString& function = QStringLiteral("ASCAN"));
    // The runtime's AEVAL site, for the test that it is still the built-in.
    std::unique_ptr<ZuvCallSite> m_eachSite;
    bool fieldXShadows();
    ZuvValue ascan(const ZuvValue& array, const ZuvValue& block);
    // The text E of prefixScan, headScan and trimScan as their block reads it, while their
    // conditions hold (a non-empty array, the built-ins named, no field P): null when the block is
    // to run instead.
    enum class ScanBuiltins : std::uint8_t { LeftAndLength, AllTrim };
    const QString* scannedText(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter,
                               ScanBuiltins needed = ScanBuiltins::LeftAndLength);
    // LEN and LEFT as the runtime has them now, against the built-ins prefixScan stands in for.
    ZuvCallSite m_lengthSite{QStringLiteral("LEN")};
    ZuvCallSite m_leftSite{QStringLiteral("LEFT")};
    ZuvCallSite m_allTrimSite{QStringLiteral("ALLTRIM")};
    ZuvValue equalPosition(const ZuvValue& array, const ZuvValue& value);
    // What equality scans over a long list found there, kept for the list's next scan (a list of
    // keys searched once per ledger row and grown by one now and then): the elements' bytes as
    // they were, a hold on every text among them, so that no text seen can change under the same
    // bytes, and where each text first stands. A scan of a list that still starts with exactly
    // those elements looks the text up there and reads only the elements added since; any other
    // change makes it read the list anew, and a list changed that way again and again is scanned
    // plainly.
    struct EqualIndex
    {
        std::weak_ptr<ZuvArrayData> array;
        const ZuvArrayData* identity = nullptr;
        size_t count = 0;
        std::vector<unsigned char> bytes;
        std::vector<QString> held; // the texts among the first `count` elements, in their order
        std::vector<size_t> heldAt; // where each of them stands
        QHash<QString, qsizetype> first;
        int rebuilds = 0;
    };
    // The first position (1-based, 0: none) of the text in a list of at least kIndexedLength
    // elements through its index; -1 when the list is scanned plainly.
    qsizetype indexedPosition(const ZuvArray& array, const QString& wanted);
    static constexpr size_t kIndexedLength = 64;
    static constexpr int kMaxRebuilds = 8;
    EqualIndex m_equalIndexes[2];
    size_t m_nextEqualIndex = 0;

    // The list a scan enters its block's frames in, kept empty between scans for its room.
    std::vector<ZuvFramePtr> m_scanFrames;
    // The parameter frame of the last scan, taken again by the next when nothing else kept it.
    ZuvFramePtr m_scanParameters;
    // The names that frame was bound with (held, so that the list's storage names them alone)
    // and each name's entry in it, while the frame holds exactly those entries: a scan with the
    // very same list takes them again without looking the names up.
    QStringList m_scanParameterNames;
    std::vector<ZuvValue*> m_scanParameterPlaces;
    // What the last scan left: the caller's view it started from, its frames and the mark of its
    // leaving. A scan that starts from that very view over the very same frames, its parameter
    // frame taken again with the same entries, takes up the lookups its block made then.
    struct ScanMark
    {
        bool valid = false;
        std::uint64_t entry = 0;
        ZuvContext::Mark left;
        std::vector<const ZuvFrame*> frames;
    };
    ScanMark m_scanMark;
};

} // namespace zuv
