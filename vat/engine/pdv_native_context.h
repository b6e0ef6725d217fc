#pragma once

// PdvNativeContext: what the generated VAT routines run in. Every legacy statement, operator,
// variable read, assignment, literal, array access, code block and function call of a translated
// VAT program is one call here, so that the routine behaves exactly as the interpreter would over
// the same source: the same variables, operators, truth, errors, step counting, cancellation and
// yields. The names, argument order, results and error texts below are what generated code is
// written against: do not change them.
//
// A routine's statement:
//
//   ctx.line(12);                              // step counted, cancel checked, line noted
//   if (ctx.yieldNow()) ctx.yieldFrame();      // at most once per 11 ms slice
//   ctx.assign(ctx.variable(u"N"_s), ctx.b(u"+", ctx.v(u"N"_s), ctx.number(u"1"_s)), u":=");
//
// One context per run, bound to (never owning) the run's ZuvRuntime; it runs on the run's worker
// thread, where what "completes later" simply blocks (a question waits for the UI thread inside the
// runtime's host).

#include "legacy/interpreter/zuv_runtime.h"
#include "vat/engine/pdv_native_scans.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <exception>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zuv {

class PdvSite;

// A place generated code reads and assigns through: a named variable, one element of an array,
// or the LSTOP property of a legacy object. A small value made anew for every access; it holds
// what it is bound to, so an element stays the same element while the caller keeps it.
class PdvDestination
{
public:
    enum class Kind : std::uint8_t { Variable, Element, Property };

    static PdvDestination variable(ZuvContext& context, QString name);
    // The variable of a site's name: the context keeps its slot under the site.
    static PdvDestination variable(ZuvContext& context, const PdvSite& site);
    static PdvDestination element(ZuvArray array, qsizetype position);
    static PdvDestination property(std::shared_ptr<ZuvObject> object);

    Kind kind() const { return m_kind; }
    // The current value, read at each call.
    ZuvValue read() const;
    // Stores the value and returns it.
    ZuvValue write(const ZuvValue& value) const;
    // The variable's name for a named place, else null (only named places track date types).
    const QString* name() const;
    // The site of a named place made from one, else null.
    const PdvSite* site() const { return m_site; }

private:
    PdvDestination() = default;
    Kind m_kind = Kind::Variable;
    ZuvContext* m_context = nullptr;
    const PdvSite* m_site = nullptr;
    QString m_name;
    ZuvArray m_array;
    qsizetype m_position = 0;
    std::shared_ptr<ZuvObject> m_object;
};

// A name as generated code writes it for one variable read or function call, made once (a static
// of the routine) with a number of its own: a context keeps what it found for the name under that
// number, so the read finds its variable slot, the call its handler, without hashing the name.
class PdvSite
{
public:
    explicit PdvSite(const QString& name);
    const QString name;  // as written, for the texts that name it
    const QString upper; // as looked up
    const std::uint32_t index;
};

// The one site of a name as written, for the whole process (never freed): every routine that
// reads, assigns or calls the name uses it, so that what a context found for the name by one of
// them (a variable's slot at the context's version, a field's place, a handler) serves the others,
// and a context keeps one state a name instead of one a place the name is written.
const PdvSite& pdvSite(const QString& name);

// What every read of one stretch of a routine looks at first, looked at once for the stretch: the
// current-row override (a stretch under one reads in full) and the selected area's current record.
// A stretch holds reads, literals, operators and element reads only: any call, store or block ends
// it, and the next read starts another. One word, so that it is passed and kept in a register:
// the record's address (0: none), or kOverride while a current-row override is set (no record
// stands at that address).
struct PdvReads
{
    static constexpr std::uintptr_t kOverride = 1;
    std::uintptr_t view = kOverride;
    bool plain() const { return view != kOverride; }
    ZuvRecordData* record() const { return reinterpret_cast<ZuvRecordData*>(view); }
};

class PdvNativeContext
{
public:
    // Generated code yields at the first statement after more than this many milliseconds.
    static constexpr qint64 kSliceMs = 11;

    explicit PdvNativeContext(ZuvRuntime& runtime);
    // Until then the context is the one the runtime's compiled expressions run in
    // (pdvContextOf).
    ~PdvNativeContext();
    PdvNativeContext(const PdvNativeContext&) = delete;
    PdvNativeContext& operator=(const PdvNativeContext&) = delete;

    ZuvRuntime& runtime;

    // The mark at the start of every statement: cancellation, one step against the step limit
    // ("Prekoračen limit koraka"), n as the line of the running program. Allocates nothing.
    void line(int n) { runtime.recordCompiledCommand(n); }
    // The clock is read at every 16th statement only: reading it costs more than the rest of the
    // mark, and 15 statements are nothing against a slice of 11 ms.
    bool yieldNow() const { return (++m_marks & 15) == 0 && m_stopwatch.elapsed() > kSliceMs; }
    // ZuvRuntime::yieldToHost, then a new slice.
    void yieldFrame();
    // The literal's number, parsed on first use; the same instance for every later use.
    const ZuvNumber& number(const QString& literal);

    // A name as the interpreter reads it: current-row override, the selected area's field, then
    // the variables.
    ZuvValue v(const QString& name);
    PdvDestination variable(const QString& name);
    // variable(site.name), its slot kept under the site while the context keeps its version.
    PdvDestination variable(const PdvSite& site) { return PdvDestination::variable(runtime.context(), site); }
    // v(site.name), the variable's slot kept under the site while the context keeps its version.
    ZuvValue v(const PdvSite& site) { return r(site); }
    // The same value where it is held, for an operand used at once: it lasts until the next read
    // through the context or anything that may change a variable or a record.
    const ZuvValue& r(const PdvSite& site) { return r(site, reads()); }
    // The view a stretch of reads takes once, and r(site) and v(site) through it. Out of line,
    // as the read itself: one shared copy stays in the processor's cache where a copy at every
    // read the generated routines write would not.
    [[gnu::hot]] PdvReads reads() const;
    // The commonest read first (no current-row override, the selected area's record of the shape
    // the site saw last, the variable's slot kept at this version); the rest goes on further out.
    [[gnu::hot]] const ZuvValue& r(const PdvSite& site, PdvReads at);
    ZuvValue v(const PdvSite& site, PdvReads at) { return r(site, at); }
    // Nested arrays by 1-based indices: "Nedostaje indeks", "Očekivan broj, dobijeno ...",
    // "Očekivan ceo broj", "Indeks niza van opsega".
    PdvDestination index(const ZuvValue& base, std::initializer_list<ZuvValue> indices)
    {
        return index(base, indices.begin(), indices.size());
    }
    PdvDestination index(const ZuvValue& base, const ZuvList& indices)
    {
        return index(base, indices.data(), indices.size());
    }
    // index(base, indices).read() without making the place: the element where its array holds
    // it, with index's errors. For a value used at once or copied: it lasts while the array
    // keeps the element and `base` lives.
    const ZuvValue& item(const ZuvValue& base, std::initializer_list<ZuvValue> indices)
    {
        return item(base, indices.begin(), indices.size());
    }
    // item(base, {i, j}) of whole-number literal subscripts, given as the numbers they are.
    [[gnu::always_inline]] const ZuvValue& itemAt(const ZuvValue& base, std::initializer_list<std::int64_t> positions)
    {
        // item's walk with the subscripts already whole numbers, and its error, where it is
        // written: the subscripts are constants there.
        const ZuvValue* current = &base;
        for (const std::int64_t position : positions) {
            const std::int64_t p = position - 1;
            if (!current->isArray() || p < 0 || p >= static_cast<std::int64_t>(current->array()->items.size())) [[unlikely]]
                failIndex();
            current = &current->array()->items[static_cast<size_t>(p)];
        }
        return *current;
    }
    // LSTOP of a legacy object; "Nepodržan objekat" for anything else.
    PdvDestination property(const ZuvValue& target);
    // ":=" stores the value; "+=", "-=" ... apply the operator's first character to the current
    // value first. Only ":=" on a named place tracks whether the variable holds a date.
    ZuvValue assign(const PdvDestination& destination, const ZuvValue& value, QStringView op);
    // assign(variable(site), value, op) without making the place.
    ZuvValue assign(const PdvSite& site, const ZuvValue& value, QStringView op);
    // A statement's plain ":=" to the site's variable, whose value nothing reads: assign's store
    // and date tracking without a copy kept to give back; a temporary is moved in.
    void set(const PdvSite& site, const ZuvValue& value);
    void set(const PdvSite& site, ZuvValue&& value);

    static bool t(const ZuvValue& value) { return ZuvRuntime::truth(value); }
    static ZuvValue b(const QString& op, const ZuvValue& left, const ZuvValue& right)
    {
        return ZuvRuntime::binary(op, left, right);
    }

    // The handler registered under the name, called directly: "Nedostaje PDV funkcija NAME".
    ZuvValue fast(const QString& name, std::initializer_list<ZuvValue> arguments)
    {
        return fast(name, ZuvArgs(arguments.begin(), arguments.size()));
    }
    ZuvValue fast(const QString& name, const ZuvList& arguments) { return fast(name, ZuvArgs(arguments)); }
    ZuvValue fast(const QString& name, const ZuvArgs& arguments);
    // fast(site.name, ...) and runtime.call(site.name, ...) with the handler kept under the site
    // until the runtime's functions change.
    ZuvValue fast(const PdvSite& site, std::initializer_list<ZuvValue> arguments)
    {
        return fast(site, ZuvArgs(arguments.begin(), arguments.size()));
    }
    ZuvValue fast(const PdvSite& site, const ZuvList& arguments) { return fast(site, ZuvArgs(arguments)); }
    // A plain handler (one without state of its own) found at the runtime's present functions is
    // called where the runtime holds it; the first call of a site and any other handler go
    // through fastFound. Out of line: the wrong argument's handling is the same at every call.
    [[gnu::hot]] ZuvValue fast(const PdvSite& site, const ZuvArgs& arguments);
    ZuvValue call(const PdvSite& site, std::initializer_list<ZuvValue> arguments)
    {
        return call(site, ZuvArgs(arguments.begin(), arguments.size()));
    }
    ZuvValue call(const PdvSite& site, const ZuvList& arguments) { return call(site, ZuvArgs(arguments)); }
    ZuvValue call(const PdvSite& site, const ZuvArgs& arguments)
    {
        if (site.index < m_siteCount && m_sites[site.index].function) [[likely]]
            return runtime.call(*m_sites[site.index].function, site.name, arguments);
        return callFound(site, arguments);
    }

    // A compiled CMD program as a legacy CMD call: at most 16 nested CMD calls of both kinds
    // ("Previše ugnježdenih CMD poziva"), its own call-stack frame and private frame (the body
    // stores its parameters there), a failure as "NAME:LINE: text". Leaves the call stack, the
    // frames and the compiled depth as it found them.
    template<typename Body>
    ZuvValue runCommand(const QString& name, Body&& body)
    {
        enterCommand(name);
        try {
            ZuvValue result = body();
            leaveCommand();
            return result;
        } catch (...) {
            failCommand(name);
        }
    }

    // The leading PARAMETERS of a program run by runCommand: each name (upper case) private to
    // the program's frame with the argument at its place (NIL past the last). A program named by
    // a literal that declares its parameters here keeps its frame from one call to the next: the
    // names take the same entries again, and when the caller's view and the entries are those of
    // the previous call its variables are not looked up anew (the interpreter's rule for its own
    // procedures). Nothing but these declarations may come before them in the program.
    void declareParameters(std::initializer_list<QString> names, const ZuvList& arguments);

    // runCommand's entry and exit for a caller that locates failures itself (PdvNativeCommand):
    // the nesting limit, the call-stack frame and the program's private frame, kept between the
    // calls of a program named by a literal as runCommand keeps it. Every enterCommand that
    // returns is matched by one leaveCommand.
    void enterCommand(const QString& name);
    void leaveCommand();
    // ZuvContext::slotForPut for generated code (a FOR counter): a new private of a program that
    // keeps its frame takes the lookups of its previous call again, as an assignment does.
    ZuvValue* slotForPut(const QString& upperName) { return putSlot(upperName); }
    // The same for the site's name, through the lookups the site keeps, as assign stores: a kept
    // program's counter made again at the same point is its hidden entry revealed.
    ZuvValue* slotForPut(const PdvSite& site) { return slotForAssignment(site); }
    // The site's variable as a lookup by name finds it now (no field looked at), through the
    // slots the site keeps: "Nepoznata promenljiva: " when none (a FOR counter's NEXT).
    ZuvValue& variableOf(const PdvSite& site);

    // A code block whose body is the routine, capturing the private frames of this moment.
    ZuvValue block(QStringList parameters, ZuvCompiledHandler routine);
    // ASCAN and AEVAL of generated code, as PdvNativeScans has them (pdv_native_scans.h).
    ZuvValue scan(const ZuvValue& array, const ZuvValue& block) { return m_scans.scan(array, block); }
    ZuvValue scan(const ZuvValue& array, const QStringList& parameters, PdvBlockRoutine routine)
    {
        return m_scans.scan(array, parameters, routine);
    }
    // ASCAN of {|X| X == value}: compares directly unless a field X would shadow the parameter.
    template<typename ValueRoutine>
    ZuvValue equalScan(const ZuvValue& array, ValueRoutine&& value, const ZuvValue& block)
    {
        return m_scans.equalScan(array, std::forward<ValueRoutine>(value), [&]() -> const ZuvValue& { return block; });
    }
    // equalScan(array, value, block(parameters, routine)) with the block made only when the
    // runtime's ASCAN runs it.
    template<typename ValueRoutine>
    ZuvValue equalScan(const ZuvValue& array, ValueRoutine&& value, const QStringList& parameters, PdvBlockRoutine routine)
    {
        return m_scans.equalScan(array, std::forward<ValueRoutine>(value), [&] { return block(parameters, routine); });
    }
    ZuvValue prefixScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
                        PdvBlockRoutine routine)
    {
        return m_scans.prefixScan(array, text, parameter, parameters, routine);
    }
    ZuvValue headScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
                      PdvBlockRoutine routine)
    {
        return m_scans.headScan(array, text, parameter, parameters, routine);
    }
    ZuvValue trimScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
                      PdvBlockRoutine routine)
    {
        return m_scans.trimScan(array, text, parameter, parameters, routine);
    }
    ZuvValue each(const ZuvValue& array, const QStringList& parameters, PdvBlockRoutine routine)
    {
        return m_scans.each(array, parameters, routine);
    }
    // A method of a legacy object ("SAY", "DESTROY"); "Nepodržan objekat" for anything else.
    ZuvValue method(const ZuvValue& target, const QString& name, const ZuvList& arguments);
    // Whether a field of the site's name in the current row or the selected area's current record
    // (as a read of the site sees them) hides the variable.
    bool fieldHides(const PdvSite& site);

private:
    // call(site, ...) of a site that has no call site yet.
    [[gnu::noinline]] ZuvValue callFound(const PdvSite& site, const ZuvArgs& arguments);
    PdvDestination index(const ZuvValue& base, const ZuvValue* indices, size_t count);
    const ZuvValue& item(const ZuvValue& base, const ZuvValue* indices, size_t count);
    [[noreturn]] void failCommand(const QString& name);
    // A plain store's value noted as a date variable's, or no longer.
    void trackDate(const PdvSite& site, const ZuvValue& stored);
    std::unordered_map<QString, ZuvNumber, ZuvQStringHash> m_numbers;
    PdvNativeScans m_scans{*this};
    // Variable slots of the names generated code reads, by the name's literal storage: found
    // again only while the variable context has the version it had (the interpreter's own rule
    // for its slot caches).
    struct NameSlot
    {
        QString name;
        std::uint64_t version = 0;
        ZuvValue* slot = nullptr;
    };
    std::unordered_map<const void*, NameSlot> m_nameSlots;
    // Where a name is in rows of one shape (-1: not there), kept with the shape itself so that
    // the place is never taken for another shape made at the same address.
    struct ShapePlace
    {
        std::shared_ptr<const ZuvRecordShape> shape;
        int place = -1;
    };
    // The places of a name in the last two shapes of rows it was read in: the routines that name
    // it read it in the rows of more than one table.
    struct ShapePlaces
    {
        ShapePlace last;
        ShapePlace before;
        const ShapePlace* of(const ZuvRecordShape* shape) const
        {
            if (shape == last.shape.get())
                return &last;
            return shape == before.shape.get() ? &before : nullptr;
        }
    };
    // Where a name is in a record of its own pairs (-1: not there), kept under the record's
    // layout number (ZuvRecordData::layoutId), which no other layout ever has.
    struct OwnPlace
    {
        std::uint64_t layout = 0;
        int place = -1;
    };
    // What every read looks at first (the selected area's place) comes first, in one cache line
    // of its own: a routine's reads meet most sites cold. What a store looks at past the slot (a
    // kept program's hidden entry, the date tracking) is the next line, the slots by version after
    // the rest.
    struct alignas(64) SiteState
    {
        ShapePlaces area; // in the selected area's current record
        std::uint64_t version = 0;
        ZuvValue* slot = nullptr;
        // The slot's entry as a hidden one of a kept program's frame, once revealed by its key.
        ZuvContext::Place hidden;
        size_t hiddenAt = 0; // where among the frame's hidden entries it was last taken from
        // Whether the name is among the runtime's date variables, as the site's last plain store
        // left it, while m_datesGeneration is what it was then: the generation twice, plus one
        // when the name is among them.
        std::uint64_t datesStamp = 0;
        std::unique_ptr<ZuvCallSite> function;
        // The lookups of every version the site was looked up at lately, by the version: a loop
        // that makes a private half-way through its body reads the names of the first half at the
        // version before it on the first pass and after it on every later one, a scan's block
        // reads at the version of its own frames, a kept program's next call comes back to all of
        // them, and the programs that share a name read it each at their own (a kept program whose
        // calls go different ways through its body makes its privates in another order, so at
        // other versions, on each way). Versions are handed out in order, so the few a site sees
        // mostly fall into different sets; a set holds its last two, the one looked up last first,
        // so a lookup mostly reads one entry. `version` and `slot` above stay the latest kept.
        struct Lookup
        {
            std::uint64_t version = 0;
            ZuvValue* slot = nullptr;
        };
        static constexpr size_t kSets = 16;
        alignas(64) Lookup lookups[kSets][2] = {};
        Lookup* lookupsAt(std::uint64_t now) { return lookups[now % kSets]; }
        ZuvValue* keptSlot(std::uint64_t now)
        {
            Lookup* set = lookupsAt(now);
            if (set[0].version == now)
                return set[0].slot;
            if (set[1].version != now)
                return nullptr;
            std::swap(set[0], set[1]);
            return set[0].slot;
        }
        void keep(std::uint64_t now, ZuvValue* found)
        {
            version = now;
            slot = found;
            Lookup* set = lookupsAt(now);
            if (set[0].version != now)
                set[1] = set[0];
            set[0] = {now, found};
        }
        ShapePlaces row; // in the current-row override
        OwnPlace ownRow;
        OwnPlace ownArea;
    };
    // fast(site, ...) of a site not called before, found before the runtime's functions last
    // changed, or of a handler that is no plain function.
    ZuvValue fastFound(const PdvSite& site, const ZuvArgs& arguments);
    // A handler's wrong argument (range: a missing one or an index out of range) named as
    // fast names it.
    [[noreturn, gnu::cold]] static void failFast(const QString& name, bool range);
    // "Indeks niza van opsega", as item raises it.
    [[noreturn, gnu::cold]] static void failIndex();
    // The site's variable as ZuvContext::get finds it: "Nepoznata promenljiva: " when none.
    const ZuvValue& currentVariable(const PdvSite& site) { return variableOf(site); }
    // The row's field of the site's name, as the row's find gives it.
    static const ZuvValue* fieldIn(ZuvRecordData& row, const PdvSite& site, ShapePlaces& known, OwnPlace& own);
    static const ZuvValue* fieldFound(ZuvRecordData& row, const PdvSite& site, ShapePlaces& known, OwnPlace& own);
    // The slot an assignment to the site's variable stores into, as ZuvContext::put finds or makes it.
    ZuvValue* slotForAssignment(const PdvSite& site);
    // The slot an assignment to a named place stores into, as ZuvContext::put finds or makes it.
    ZuvValue* slotForAssignment(const QString& name);
    // slotForAssignment's work where a store is made: the site's slot at this version, a kept
    // program's private made again (retakenSlot; placeHidden and retakeHiddenAt its rare steps),
    // the slots of the versions before, else put's lookup (foundSlot). noteStore: trackDate's
    // answer for a store that changes no date variable.
    [[gnu::always_inline]] ZuvValue* storeSlot(const PdvSite& site)
    {
        SiteState& known = state(site);
        const std::uint64_t now = runtime.context().version();
        if (const SiteState::Lookup& first = known.lookupsAt(now)[0]; first.version == now && first.slot) [[likely]]
            return first.slot;
        return storeSlotFurther(site, known, now);
    }
    // storeSlot past the slot of this version, out of line: one copy for every kind of store.
    [[gnu::noinline]] ZuvValue* storeSlotFurther(const PdvSite& site, SiteState& known, std::uint64_t now);
    ZuvValue* retakenSlot(const PdvSite& site, SiteState& known, std::uint64_t now);
    [[gnu::noinline]] ZuvValue* retakenElsewhere(const PdvSite& site, SiteState& known);
    [[gnu::noinline]] bool placeHidden(const PdvSite& site, SiteState& known, ZuvFrame& own);
    [[gnu::noinline]] bool retakeHiddenAt(const PdvSite& site, SiteState& known, ZuvFrame& own);
    [[gnu::noinline]] ZuvValue* foundSlot(const PdvSite& site, SiteState& known);
    void noteStore(const PdvSite& site, const ZuvValue& stored);
    // ZuvContext::slotForPut; a new name of a kept program's own frame goes through newName.
    ZuvValue* putSlot(const QString& upperName)
    {
        ZuvContext& context = runtime.context();
        const std::uint64_t before = context.version();
        ZuvValue* slot = context.slotForPut(upperName);
        if (context.version() != before && !m_commandLevels.empty())
            newName(before, slot);
        return slot;
    }
    void newName(std::uint64_t before, const ZuvValue* slot);
    SiteState& state(const PdvSite& site)
    {
        if (site.index >= m_siteCount) [[unlikely]] {
            m_sites.resize(site.index + 1);
            m_siteCount = m_sites.size();
        }
        return m_sites[site.index];
    }
    // r() with every case: the current-row override, a record of another shape or of its own
    // pairs, a variable not found at this version, an unknown name.
    const ZuvValue& readInFull(const PdvSite& site);
    // The read's last step, no field having the name: the variable found anew, else the
    // runtime's read of the name ("Nepoznata promenljiva").
    const ZuvValue& readVariable(const PdvSite& site, SiteState& known);
    // r() past its inline part: a record of a shape other than the site's last, or the variable
    // at a version whose lookup is not the first of its set.
    const ZuvValue& readOtherShape(const PdvSite& site, ZuvRecordData& record, SiteState& known);
    const ZuvValue& readOlder(const PdvSite& site, SiteState& known);
    std::vector<SiteState> m_sites;
    // The runtime's date variables as a copy sharing their data: any change of the runtime's set
    // detaches it from this one, so while the two are equal (at once while they share it) no name
    // was added or removed since m_datesGeneration was counted.
    QSet<QString> m_datesSeen;
    std::uint64_t m_datesGeneration = 1;
    size_t m_siteCount = 0; // m_sites.size(), kept for the read's bound check
    ZuvValue m_read[4]; // what r() gave when the value has no place of its own
    unsigned m_readNext = 0;
    // What a program of a literal name keeps between its calls once it declares its parameters
    // through declareParameters: its frame and the places of the declared names.
    // A name the body made in its own frame: the lookup version before, the entry, the version
    // after. The body of the next call that makes the same entry again at the same version (its
    // emptied entry of this call, the caller's view unchanged) takes the version after again, so
    // the lookups made then still hold: a program's privates cost no new lookups from call to call.
    struct NewName
    {
        std::uint64_t before = 0;
        const ZuvValue* slot = nullptr;
        std::uint64_t after = 0;
    };
    struct KeptCommand
    {
        ZuvFrameCache cache;
        bool declares = false;
        std::vector<ZuvContext::Place> places;
        std::vector<size_t> hiddenAt; // where among the frame's hidden entries each place was taken from
        std::vector<NewName> names; // in the order the last call made them
        // Every name made so far by the version it was made at and its entry, with the version
        // after it: a version stands for one view of the variables, so a call that makes the same
        // entry at that version, whatever way it came there, takes the version after again (a
        // program whose calls go different ways through its body). Emptied when it grows past
        // kMadeLimit (calls that never come back to a version of an earlier one).
        struct Made
        {
            std::uint64_t before = 0;
            const ZuvValue* slot = nullptr;
            bool operator==(const Made&) const = default;
        };
        struct MadeHash
        {
            size_t operator()(const Made& made) const noexcept
            {
                return std::hash<std::uint64_t>{}((made.before * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<std::uintptr_t>(made.slot));
            }
        };
        static constexpr size_t kMadeLimit = 4096;
        std::unordered_map<Made, std::uint64_t, MadeHash> made;
        const std::uint64_t* madeAt(std::uint64_t before, const ZuvValue* slot) const
        {
            if (made.empty())
                return nullptr;
            auto found = made.find(Made{before, slot});
            return found != made.end() ? &found->second : nullptr;
        }
        void noteMade(const NewName& name)
        {
            if (made.size() >= kMadeLimit)
                made.clear();
            made[Made{name.before, name.slot}] = name.after;
        }
        // The declared names as given (held, so that their storage names them alone) and in
        // upper case, for a call that declares the very same texts again.
        std::vector<QString> given;
        std::vector<QString> upper;
    };
    // One open runCommand: the program's kept state (null: a frame of its own, dropped after)
    // and the caller's view before its frame was pushed.
    struct CommandLevel
    {
        KeptCommand* kept = nullptr;
        std::uint64_t version = 0;
        std::uint64_t changes = 0;
        bool declared = false; // its leading PARAMETERS ran: any later one declares plainly
        bool tracing = false;  // its new names are followed (the kept frame after its declarations)
        const ZuvFrame* own = nullptr;
        size_t named = 0; // new names made so far
    };
    // retakenSlot's and retakenElsewhere's taking of the hidden entry; followName: the name as the
    // current call's next from level.named on.
    bool retake(const PdvSite& site, SiteState& known, CommandLevel& level, std::uint64_t before, std::uint64_t after,
                bool follow);
    static void followName(CommandLevel& level, NewName name);
    std::unordered_map<const void*, KeptCommand> m_keptCommands; // by the name's literal storage
    // The kept state of the program of a name's literal storage, made on its first call.
    KeptCommand* keptCommand(const void* name);
    // The programs found last, by the name's literal storage (the map's entries stay in place).
    std::pair<const void*, KeptCommand*> m_recentKept[4] = {};
    size_t m_nextRecentKept = 0;
    std::vector<CommandLevel> m_commandLevels;
    QElapsedTimer m_stopwatch;
    mutable std::uint32_t m_marks = 0;
};

} // namespace zuv
