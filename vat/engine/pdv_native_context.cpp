#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_expressions.h"
#include "vat/engine/pdv_selection.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

namespace zuv {

namespace {

// Generated code passes upper-case names; anything else is looked up as the interpreter would.
QString upperName(const QString& name)
{
    for (QChar c : name) {
        if (c.isLower())
            return name.toUpper();
    }
    return name;
}

// op == u":=" without the call into the string library: every store of generated code asks.
bool isPlainStore(QStringView op)
{
    return op.size() == 2 && op[0] == u':' && op[1] == u'=';
}

// The operator of a compound store ("+=" and the like) by its first character, as
// ZuvRuntime::binary names it; none for any other, which goes the long way and fails there alike.
std::optional<ZuvOp> compoundOperator(QStringView op)
{
    if (op.isEmpty())
        return std::nullopt;
    switch (op[0].unicode()) {
    case u'+':
        return ZuvOp::Add;
    case u'-':
        return ZuvOp::Sub;
    case u'*':
        return ZuvOp::Mul;
    case u'/':
        return ZuvOp::Div;
    case u'%':
        return ZuvOp::Mod;
    default:
        return std::nullopt;
    }
}

[[noreturn]] void unsupportedObject()
{
    throw ZuvError(QStringLiteral("Nepodržan objekat"));
}

} // namespace

const QString PdvNativeContext::kZero = QStringLiteral("0");

namespace {
std::atomic<std::uint32_t> nextSite{0};
}

PdvSite::PdvSite(const QString& written)
    : name(written)
    , upper(upperName(written))
    , index(nextSite.fetch_add(1, std::memory_order_relaxed))
{
}

const PdvSite& pdvSite(const QString& name)
{
    struct Sites
    {
        std::mutex lock;
        std::unordered_map<QString, std::unique_ptr<const PdvSite>, ZuvQStringHash> byName;
    };
    // Made once and never destroyed: routines keep references to the sites in their statics.
    static Sites* const sites = new Sites;
    const std::lock_guard guard(sites->lock);
    std::unique_ptr<const PdvSite>& site = sites->byName[name];
    if (!site)
        site = std::make_unique<const PdvSite>(name);
    return *site;
}

// ---------------------------------------------------------------- destinations

PdvDestination PdvDestination::variable(ZuvContext& context, QString name)
{
    PdvDestination d;
    d.m_kind = Kind::Variable;
    d.m_context = &context;
    d.m_name = std::move(name);
    return d;
}

PdvDestination PdvDestination::variable(ZuvContext& context, const PdvSite& site)
{
    PdvDestination d;
    d.m_kind = Kind::Variable;
    d.m_context = &context;
    d.m_site = &site;
    return d;
}

const QString* PdvDestination::name() const
{
    if (m_kind != Kind::Variable)
        return nullptr;
    return m_site ? &m_site->upper : &m_name;
}

PdvDestination PdvDestination::element(ZuvArray array, qsizetype position)
{
    PdvDestination d;
    d.m_kind = Kind::Element;
    d.m_array = std::move(array);
    d.m_position = position;
    return d;
}

PdvDestination PdvDestination::property(std::shared_ptr<ZuvObject> object)
{
    PdvDestination d;
    d.m_kind = Kind::Property;
    d.m_object = std::move(object);
    return d;
}

ZuvValue PdvDestination::read() const
{
    switch (m_kind) {
    case Kind::Variable:
        return m_context->get(*name());
    case Kind::Element:
        // The array may have shrunk since the place was made: read as the interpreter reads.
        if (m_position >= static_cast<qsizetype>(m_array->items.size()))
            throw ZuvError(QStringLiteral("Indeks niza van opsega"));
        return m_array->items[static_cast<size_t>(m_position)];
    case Kind::Property:
        return m_object->getProperty(QStringLiteral("LSTOP"));
    }
    return {};
}

ZuvValue PdvDestination::write(const ZuvValue& value) const
{
    switch (m_kind) {
    case Kind::Variable:
        return m_context->put(*name(), value);
    case Kind::Element:
        if (m_position >= static_cast<qsizetype>(m_array->items.size()))
            throw ZuvError(QStringLiteral("Indeks niza van opsega"));
        m_array->items[static_cast<size_t>(m_position)] = value;
        return value;
    case Kind::Property:
        m_object->setProperty(QStringLiteral("LSTOP"), value);
        return value;
    }
    return value;
}

// ---------------------------------------------------------------- the context

PdvNativeContext::PdvNativeContext(ZuvRuntime& rt)
    : runtime(rt)
{
    m_stopwatch.start();
    // The compiled expressions of the runtime reach their run's context through the registry.
    pdvRegisterContext(*this);
}

PdvNativeContext::~PdvNativeContext()
{
    pdvUnregisterContext(*this);
}

void PdvNativeContext::yieldFrame()
{
    runtime.yieldToHost();
    m_stopwatch.restart();
}

const ZuvNumber& PdvNativeContext::number(const QString& literal)
{
    auto it = m_numbers.find(literal);
    if (it == m_numbers.end())
        it = m_numbers.emplace(literal, ZuvNumber::parse(literal)).first;
    return it->second;
}

ZuvValue PdvNativeContext::v(const QString& name)
{
    // Without a current-row override or a selected area nothing can hide a variable: its slot,
    // found once, serves while the context keeps its version. Only names of static storage (the
    // literals of generated code) are kept by their address.
    if (!name.data_ptr().isMutable() && !runtime.currentRow() && !runtime.selectedAlias()) {
        ZuvContext& context = runtime.context();
        NameSlot& known = m_nameSlots[name.constData()];
        if (known.slot && known.version == context.version() && known.name == name)
            return *known.slot;
        if (ZuvValue* slot = context.find(upperName(name))) {
            known = {name, context.version(), slot};
            return *slot;
        }
    }
    return runtime.variable(upperName(name));
}

namespace {

// The kinds whose value is all in the value's own bytes: copied as those bytes, nothing held.
constexpr unsigned kPlainKinds = 1u << unsigned(ZuvKind::Nil) | 1u << unsigned(ZuvKind::Logical)
                                 | 1u << unsigned(ZuvKind::Date) | 1u << unsigned(ZuvKind::EmptyDate);

bool holdsNothing(const ZuvValue& value)
{
    return (kPlainKinds >> unsigned(value.kind())) & 1u;
}

// A value's every kind stands where it is put (a number, a text's pointers, a shared pointer):
// its bytes moved into a slot holding nothing any longer leave the same value there, and the
// source, made nil without its destructor, gives up nothing it held.
[[gnu::always_inline]] inline void moveInto(ZuvValue& emptied, ZuvValue& value)
{
    std::memcpy(static_cast<void*>(&emptied), static_cast<const void*>(&value), sizeof(ZuvValue));
    new (&value) ZuvValue();
}

// A copy into a slot holding nothing any longer: a value of the plain kinds as its bytes, the rest
// through the value's copy (numbers and texts inline).
[[gnu::always_inline]] inline void copyInto(ZuvValue& emptied, const ZuvValue& value)
{
    if (holdsNothing(value))
        std::memcpy(static_cast<void*>(&emptied), static_cast<const void*>(&value), sizeof(ZuvValue));
    else
        new (&emptied) ZuvValue(value);
}

} // namespace

inline const ZuvValue* PdvNativeContext::fieldIn(ZuvRecordData& row, const PdvSite& site, ShapePlaces& known, OwnPlace& own)
{
    // Most reads are of rows of a shape the site saw last.
    const ZuvRecordShape* shape = row.shape();
    if (const ShapePlace* at = shape ? known.of(shape) : nullptr) [[likely]]
        return at->place < 0 ? nullptr : &std::as_const(row).fields()[size_t(at->place)].second;
    return fieldFound(row, site, known, own);
}

const ZuvValue* PdvNativeContext::fieldFound(ZuvRecordData& row, const PdvSite& site, ShapePlaces& places, OwnPlace& own)
{
    const ZuvRecordShape* shape = row.shape();
    if (!shape) {
        // A record of its own pairs: the place (or that the name is not there) found under its
        // layout number serves while the record keeps that layout. The first read made the
        // record its own, as the interpreter's read does, so a kept place is used only on one
        // that is its own already.
        if (own.layout != 0 && row.layoutId() == own.layout) {
            return own.place < 0 ? nullptr : &std::as_const(row).fields()[size_t(own.place)].second;
        }
        // The row's own find, which makes it its own as the interpreter's read does.
        const ZuvValue* found = row.find(site.upper);
        own.layout = row.layoutId();
        own.place = -1;
        if (found) {
            // Its place among the record's pairs, which stand in one vector.
            const ZuvValue* first = &std::as_const(row).fields()[0].second;
            own.place = int((reinterpret_cast<const char*>(found) - reinterpret_cast<const char*>(first))
                            / std::ptrdiff_t(sizeof(ZuvRecordData::Field)));
        }
        return found;
    }
    const ShapePlace* known = places.of(shape);
    if (!known) {
        places.before = std::move(places.last);
        places.last = {row.sharedShape(), shape->indexOf(site.upper)};
        known = &places.last;
    }
    return known->place < 0 ? nullptr : &std::as_const(row).fields()[size_t(known->place)].second;
}

PdvReads PdvNativeContext::reads() const
{
    if (runtime.currentRow())
        return {};
    return {runtime.selectedRecord(), true};
}

const ZuvValue& PdvNativeContext::r(const PdvSite& site, const PdvReads& at)
{
    if (at.plain && site.index < m_siteCount) [[likely]] {
        SiteState& known = m_sites[site.index];
        if (ZuvRecordData* record = at.record) {
            const ShapePlace& last = known.area.last;
            const ZuvRecordShape* shape = record->shape();
            if (!shape || shape != last.shape.get()) [[unlikely]]
                return readOtherShape(site, *record, known);
            if (last.place >= 0)
                return std::as_const(*record).fields()[size_t(last.place)].second;
        }
        if (known.version == runtime.context().version() && known.slot) [[likely]]
            return *known.slot;
        return readOlder(site, known);
    }
    return readInFull(site);
}

const ZuvValue& PdvNativeContext::readOtherShape(const PdvSite& site, ZuvRecordData& record, SiteState& known)
{
    // The shape the site saw before the last, else readInFull, which finds the field's place.
    const ZuvRecordShape* shape = record.shape();
    const ShapePlace* at = shape ? known.area.of(shape) : nullptr;
    if (!at) [[unlikely]]
        return readInFull(site);
    if (at->place >= 0)
        return std::as_const(record).fields()[size_t(at->place)].second;
    if (ZuvValue* slot = known.keptSlot(runtime.context().version())) [[likely]]
        return *slot;
    return readVariable(site, known);
}

const ZuvValue& PdvNativeContext::readOlder(const PdvSite& site, SiteState& known)
{
    // keptSlot past the latest version's slot, which the read looked at where it is written. A
    // version stands once among the site's versions, so the entry the guess names, when it has
    // this version, is the one the walk would find.
    const std::uint64_t now = runtime.context().version();
    size_t k = known.olderNext;
    if (k >= SiteState::kOlder || known.olderVersions[k] != now) [[unlikely]] {
        k = 0;
        while (k < SiteState::kOlder && known.olderVersions[k] != now)
            ++k;
        if (k == SiteState::kOlder)
            return readVariable(site, known);
    }
    known.olderNext = std::uint8_t(k);
    if (ZuvValue* slot = known.olderSlots[k]) [[likely]]
        return *slot;
    return readVariable(site, known);
}

const ZuvValue& PdvNativeContext::readInFull(const PdvSite& site)
{
    SiteState& known = state(site);
    // Read in v's order (the runtime's fieldValue): a field of the current row, else of the
    // selected area's current record, hides the variable. In rows of a shape the field's place is
    // found once per shape.
    if (const ZuvRecord& row = runtime.currentRow()) {
        if (const ZuvValue* field = fieldIn(*row, site, known.row, known.ownRow))
            return *field;
    }
    if (ZuvRecordData* record = runtime.selectedRecord()) {
        if (const ZuvValue* field = fieldIn(*record, site, known.area, known.ownArea))
            return *field;
    }
    if (ZuvValue* slot = known.keptSlot(runtime.context().version()))
        return *slot;
    return readVariable(site, known);
}

const ZuvValue& PdvNativeContext::readVariable(const PdvSite& site, SiteState& known)
{
    ZuvContext& context = runtime.context();
    if (ZuvValue* slot = context.find(site.upper)) {
        known.keep(context.version(), slot);
        return *slot;
    }
    // Each such read its own entry of a few: an array read in place stays put while its
    // subscripts are read.
    ZuvValue& read = m_read[m_readNext++ % std::size(m_read)];
    read = runtime.variable(site.upper);
    return read;
}

PdvDestination PdvNativeContext::variable(const QString& name)
{
    return PdvDestination::variable(runtime.context(), name);
}

namespace {

// The array value whose element the last subscript names, and that element's place: each
// subscript checked against the array it indexes.
std::pair<const ZuvValue*, size_t> lastLevel(const ZuvValue& base, const ZuvValue* indices, size_t count)
{
    if (count == 0)
        throw ZuvError(QStringLiteral("Nedostaje indeks"));
    const ZuvValue* current = &base;
    for (size_t k = 0;; ++k) {
        const std::int64_t p = ZuvRuntime::integer(indices[k]) - 1;
        if (!current->isArray() || p < 0 || p >= static_cast<std::int64_t>(current->array()->items.size()))
            throw ZuvError(QStringLiteral("Indeks niza van opsega"));
        if (k + 1 == count)
            return {current, static_cast<size_t>(p)};
        current = &current->array()->items[static_cast<size_t>(p)];
    }
}

} // namespace

PdvDestination PdvNativeContext::index(const ZuvValue& base, const ZuvValue* indices, size_t count)
{
    const auto [holder, place] = lastLevel(base, indices, count);
    return PdvDestination::element(holder->array(), static_cast<qsizetype>(place));
}

const ZuvValue& PdvNativeContext::item(const ZuvValue& base, const ZuvValue* indices, size_t count)
{
    // index's walk, reading the last element in place instead of binding a place to it.
    const auto [holder, place] = lastLevel(base, indices, count);
    return holder->array()->items[place];
}

void PdvNativeContext::failIndex()
{
    throw ZuvError(QStringLiteral("Indeks niza van opsega"));
}

PdvDestination PdvNativeContext::property(const ZuvValue& target)
{
    if (!target.isObject())
        unsupportedObject();
    return PdvDestination::property(target.object());
}

ZuvValue* PdvNativeContext::slotForAssignment(const QString& name)
{
    ZuvContext& context = runtime.context();
    // Only names of static storage (the literals of generated code) are kept, by their address;
    // a slot serves while the context keeps the version it had when the slot was found.
    if (name.data_ptr().isMutable())
        return putSlot(zuvUpperName(name));
    NameSlot& known = m_nameSlots[name.constData()];
    if (known.slot && known.version == context.version() && known.name.size() == name.size())
        return known.slot;
    ZuvValue* slot = putSlot(zuvUpperName(name));
    known = {name, context.version(), slot};
    return slot;
}

ZuvValue* PdvNativeContext::slotForAssignment(const PdvSite& site)
{
    return storeSlot(site);
}

// A slot found at a version is what every lookup finds at it, so it is a visible one: never the
// entry of a kept program's private waiting hidden to be made again. The slot of this very
// version is therefore taken before that private is looked for, and the slots of the versions
// before before the table of every name its program made is (a private a call made at this version
// was not visible at it, so none of them is its entry).
ZuvValue* PdvNativeContext::storeSlotFurther(const PdvSite& site, SiteState& known, std::uint64_t now)
{
    if (ZuvValue* slot = retakenSlot(site, known, now))
        return slot;
    if (ZuvValue* slot = known.keptSlot(now))
        return slot;
    return foundSlot(site, known);
}

ZuvValue* PdvNativeContext::foundSlot(const PdvSite& site, SiteState& known)
{
    if (ZuvValue* slot = retakenElsewhere(site, known))
        return slot;
    ZuvValue* slot = putSlot(site.upper);
    known.keep(runtime.context().version(), slot);
    return slot;
}

// The site's private of the previous call, waiting hidden in the kept frame, made again at the
// very point of that call where it was made (the same view before it, so no other entry of the
// name is visible): revealing it is what the lookup would do, without the lookup through every
// frame. Null, with nothing done, when the store is not that one.
[[gnu::always_inline]] inline ZuvValue* PdvNativeContext::retakenSlot(const PdvSite& site, SiteState& known, std::uint64_t now)
{
    if (!known.slot || m_commandLevels.empty())
        return nullptr;
    CommandLevel& level = m_commandLevels.back();
    if (!level.tracing)
        return nullptr;
    const std::vector<NewName>& names = level.kept->names;
    if (level.named >= names.size())
        return nullptr;
    const NewName& next = names[level.named];
    if (next.slot != known.slot || next.before != now)
        return nullptr;
    return retake(site, known, level, now, next.after, false) ? known.slot : nullptr;
}

// The same for a call that left the way of the previous one: a private any earlier call made at
// this version, from the table of the names the program made.
ZuvValue* PdvNativeContext::retakenElsewhere(const PdvSite& site, SiteState& known)
{
    if (!known.slot || m_commandLevels.empty())
        return nullptr;
    CommandLevel& level = m_commandLevels.back();
    if (!level.tracing)
        return nullptr;
    const std::uint64_t now = runtime.context().version();
    const std::uint64_t* after = level.kept->madeAt(now, known.slot);
    if (!after)
        return nullptr;
    return retake(site, known, level, now, *after, true) ? known.slot : nullptr;
}

// The kept frame's hidden entry of the site taken again at the version `before` and the version
// `after` made current, the one the call that made it had right after it; `follow`: the current call's names take that name
// as the next from here on. False, with nothing done, when the entry is not the frame's hidden one
// or the frame is not innermost.
[[gnu::always_inline]] inline bool PdvNativeContext::retake(const PdvSite& site, SiteState& known, CommandLevel& level,
                                                              std::uint64_t before, std::uint64_t after, bool follow)
{
    ZuvContext& context = runtime.context();
    const std::vector<ZuvFramePtr>& frames = context.frames();
    if (frames.empty() || frames.back().get() != level.own)
        return false;
    ZuvFrame& own = *frames.back();
    if ((known.hidden.slot != known.slot || known.hidden.frame != &own) && !placeHidden(site, known, own))
        return false;
    if (!context.retakeInnermost(own, site.upper, known.hidden, known.hiddenAt) && !retakeHiddenAt(site, known, own))
        return false;
    if (follow)
        followName(level, NewName{before, known.slot, after});
    context.resumeVersion(after);
    ++level.named;
    known.keep(after, known.slot);
    return true;
}

bool PdvNativeContext::placeHidden(const PdvSite& site, SiteState& known, ZuvFrame& own)
{
    // The entry's key is found once; later calls take the entry again by its place, whose key is
    // read only while the entry is a hidden, so live, one of the frame. The key is checked as an
    // erased entry's place may hold another name.
    if (!own.isHidden(known.slot))
        return false;
    auto found = own.vars.find(site.upper);
    if (found == own.vars.end() || &found->second != known.slot)
        return false;
    known.hidden = ZuvContext::Place{&own, known.slot, &found->first};
    return true;
}

bool PdvNativeContext::retakeHiddenAt(const PdvSite& site, SiteState& known, ZuvFrame& own)
{
    return runtime.context().retakeAt(own, site.upper, ZuvValue(), known.hidden, &known.hiddenAt);
}

ZuvValue PdvNativeContext::assign(const PdvSite& site, const ZuvValue& value, QStringView op)
{
    // The value to store is made before the slot is found.
    if (isPlainStore(op)) [[likely]] {
        ZuvValue stored(value);
        ZuvValue& slot = *storeSlot(site);
        slot.clear();
        copyInto(slot, stored);
        noteStore(site, slot);
        return stored;
    }
    ZuvValue stored;
    if (const std::optional<ZuvOp> compound = compoundOperator(op))
        stored = ZuvRuntime::binary(*compound, currentVariable(site), value);
    else
        stored = b(op.left(1).toString(), runtime.context().get(site.upper), value);
    *storeSlot(site) = stored;
    return stored;
}

ZuvValue& PdvNativeContext::variableOf(const PdvSite& site)
{
    // ZuvContext::get of the site's name (no field hides it), through the slot the site keeps at
    // this version: a running sum costs no lookup by name.
    SiteState& known = state(site);
    ZuvContext& context = runtime.context();
    if (ZuvValue* slot = known.keptSlot(context.version()))
        return *slot;
    ZuvValue* slot = context.find(site.upper);
    if (!slot)
        throw ZuvError(QStringLiteral("Nepoznata promenljiva: ") + site.upper);
    known.keep(context.version(), slot);
    return *slot;
}

void PdvNativeContext::set(const PdvSite& site, ZuvValue&& value)
{
    // assign's plain store: the value is made before the slot is found, and tracked as stored.
    ZuvValue& slot = *storeSlot(site);
    if (&slot != &value) [[likely]] {
        slot.clear();
        moveInto(slot, value);
    }
    noteStore(site, slot);
}

void PdvNativeContext::set(const PdvSite& site, const ZuvValue& value)
{
    ZuvValue& slot = *storeSlot(site);
    if (&slot != &value) [[likely]] {
        // Copied straight in, unless what the slot holds now may hold the value (an array's
        // element, a record's field): then copied first, as letting go of the old value may free it.
        if (holdsNothing(slot) || slot.isNumber() || slot.isText()) {
            slot.clear();
            copyInto(slot, value);
        } else {
            ZuvValue copy(value);
            slot.clear();
            moveInto(slot, copy);
        }
    }
    noteStore(site, slot);
}

// trackDate's answer for a store that changes no date variable, without the call: the site's
// state is there, storeSlot made it. The runtime's set and the one seen last are compared by the
// data they share (a set holds nothing but its pointer to it): any change of the runtime's set
// detaches it from the one seen, and trackDate compares sets that were equal without sharing.
// The commonest store, of a set that stands and a site whose membership it left as it was, is
// told by one comparison of each.
[[gnu::always_inline]] inline void PdvNativeContext::noteStore(const PdvSite& site, const ZuvValue& stored)
{
    const bool date = stored.isDateOrEmpty();
    const QSet<QString>& dates = runtime.dateVariables;
    static_assert(sizeof(QSet<QString>) == sizeof(void*));
    const SiteState& known = m_sites[site.index];
    if (known.datesStamp == (m_datesGeneration << 1 | std::uint64_t(date))
        && std::memcmp(&dates, &m_datesSeen, sizeof(QSet<QString>)) == 0) [[likely]]
        return;
    if (!date && dates.isEmpty())
        return;
    trackDate(site, stored);
}

void PdvNativeContext::trackDate(const PdvSite& site, const ZuvValue& stored)
{
    // ZuvRuntime::trackAssignmentType with the name already in upper case, the name hashed only
    // when the set changed since the site's last store or the store changes its membership.
    QSet<QString>& dates = runtime.dateVariables;
    const bool date = stored.isDateOrEmpty();
    if (!date && dates.isEmpty())
        return;
    SiteState& known = state(site);
    // Sets sharing their data compare equal at once: a change of the runtime's set detaches it.
    // Equal sets that do not share it are made to, so that the next store sees it at once.
    const std::uint64_t stamp = m_datesGeneration << 1 | std::uint64_t(date);
    if (known.datesStamp == stamp && dates == m_datesSeen) {
        m_datesSeen = dates;
        return;
    }
    if (dates.contains(site.upper) != date) {
        // Changed in place, not copied away from the data the context shares.
        m_datesSeen = QSet<QString>();
        if (date)
            dates.insert(site.upper);
        else
            dates.remove(site.upper);
    }
    if (dates != m_datesSeen) {
        m_datesSeen = dates;
        ++m_datesGeneration;
    }
    known.datesStamp = m_datesGeneration << 1 | std::uint64_t(date);
}

ZuvValue PdvNativeContext::assign(const PdvDestination& destination, const ZuvValue& value, QStringView op)
{
    if (const PdvSite* site = destination.site())
        return assign(*site, value, op);
    const bool plain = isPlainStore(op);
    ZuvValue stored = plain ? value : b(op.left(1).toString(), destination.read(), value);
    if (const QString* name = destination.name()) {
        // ZuvContext::put through a kept slot: the value is copied in, as put copies it.
        *slotForAssignment(*name) = stored;
        if (plain)
            runtime.trackAssignmentType(*name, stored);
        return stored;
    }
    stored = destination.write(stored);
    if (plain && destination.name())
        runtime.trackAssignmentType(*destination.name(), stored);
    return stored;
}

ZuvValue PdvNativeContext::fast(const QString& name, const ZuvArgs& arguments)
{
    const ZuvFunction handler = runtime.function(name);
    if (!handler)
        throw ZuvError(QStringLiteral("Nedostaje PDV funkcija ") + name);
    // Handlers complete before they return on a run's worker (a question blocks inside the
    // host), so none is ever pending here. A wrong argument is named as the runtime names it,
    // without the syntax hint its dispatch adds.
    try {
        return handler(runtime, arguments);
    } catch (const ZuvTypeFailure&) {
        failFast(name, false);
    } catch (const ZuvRangeFailure&) {
        failFast(name, true);
    }
}

ZuvValue PdvNativeContext::fast(const PdvSite& site, const ZuvArgs& arguments)
{
    ZuvCallSite* kept = site.index < m_siteCount ? m_sites[site.index].function.get() : nullptr;
    const ZuvPlainFunction plain = kept ? runtime.plainFunction(*kept) : nullptr;
    if (!plain) [[unlikely]]
        return fastFound(site, arguments);
    try {
        return plain(runtime, arguments);
    } catch (const ZuvTypeFailure&) {
        failFast(site.name, false);
    } catch (const ZuvRangeFailure&) {
        failFast(site.name, true);
    }
}

ZuvValue PdvNativeContext::fastFound(const PdvSite& site, const ZuvArgs& arguments)
{
    SiteState& known = state(site);
    if (!known.function)
        known.function = std::make_unique<ZuvCallSite>(site.upper);
    // A handler without state of its own is called where the runtime holds it (the site keeps it
    // while the runtime's functions stay as they are): nothing of it goes should it be replaced
    // while it runs. Any other runs on a copy, which outlives a replacement.
    const ZuvPlainFunction plain = runtime.plainFunction(*known.function);
    const ZuvFunction* found = plain ? nullptr : runtime.function(*known.function);
    if (!plain && !found)
        throw ZuvError(QStringLiteral("Nedostaje PDV funkcija ") + site.name);
    try {
        if (plain)
            return plain(runtime, arguments);
        const ZuvFunction handler = *found;
        return handler(runtime, arguments);
    } catch (const ZuvTypeFailure&) {
        failFast(site.name, false);
    } catch (const ZuvRangeFailure&) {
        failFast(site.name, true);
    }
}

void PdvNativeContext::failFast(const QString& name, bool range)
{
    if (range)
        throw ZuvError(name + QStringLiteral(": nedostaje parametar ili je indeks van opsega"));
    throw ZuvError(name + QStringLiteral(": neispravan tip parametra"));
}

ZuvValue PdvNativeContext::callFound(const PdvSite& site, const ZuvArgs& arguments)
{
    SiteState& known = state(site);
    if (!known.function)
        known.function = std::make_unique<ZuvCallSite>(site.upper);
    return runtime.call(*known.function, site.name, arguments);
}

void PdvNativeContext::enterCommand(const QString& name)
{
    if (runtime.runDepth + runtime.compiledDepth >= 16)
        throw ZuvError(QStringLiteral("Previše ugnježdenih CMD poziva"));
    ++runtime.compiledDepth;
    runtime.callStack.push_back(ZuvCallFrame{name, name, 0});
    ZuvContext& context = runtime.context();
    // A debugger's step hook lists the frames as they stand: no kept entries while it is set. A
    // program that is already running (called again from inside) gets a frame of its own.
    KeptCommand* kept = nullptr;
    if (runtime.keepsCallFrames() && !name.data_ptr().isMutable()) {
        if (m_lastKeptName != name.constData()) {
            m_lastKept = &m_keptCommands[name.constData()];
            m_lastKeptName = name.constData();
        }
        if (!m_lastKept->cache.busy)
            kept = m_lastKept;
    }
    m_commandLevels.push_back(CommandLevel{kept, context.version(), context.changes()});
    if (kept) {
        kept->cache.busy = true;
        context.pushFrame(kept->declares ? std::move(kept->cache.frame) : ZuvFramePtr());
        m_commandLevels.back().own = context.frames().back().get();
    } else {
        context.pushFrame();
    }
}

void PdvNativeContext::newName(std::uint64_t before, const ZuvValue* slot)
{
    CommandLevel& level = m_commandLevels.back();
    ZuvContext& context = runtime.context();
    // Only a name of the kept frame while it is innermost: anything else made the version anew,
    // and a version of the previous call never comes back after that.
    if (!level.tracing || context.frames().empty() || context.frames().back().get() != level.own)
        return;
    std::vector<NewName>& names = level.kept->names;
    if (level.named < names.size() && names[level.named].before == before && names[level.named].slot == slot) {
        context.resumeVersion(names[level.named].after);
        ++level.named;
        return;
    }
    // From here on this call makes its names otherwise: the next call follows this one. A name an
    // earlier call made at this version takes the version it had after it.
    if (const std::uint64_t* made = level.kept->madeAt(before, slot)) {
        const std::uint64_t after = *made;
        followName(level, NewName{before, slot, after});
        context.resumeVersion(after);
        ++level.named;
        return;
    }
    const NewName name{before, slot, context.version()};
    followName(level, name);
    level.kept->noteMade(name);
    ++level.named;
}

void PdvNativeContext::followName(CommandLevel& level, NewName name)
{
    std::vector<NewName>& names = level.kept->names;
    names.resize(level.named);
    names.push_back(name);
}

void PdvNativeContext::leaveCommand()
{
    ZuvContext& context = runtime.context();
    KeptCommand* kept = m_commandLevels.empty() ? nullptr : m_commandLevels.back().kept;
    if (!m_commandLevels.empty())
        m_commandLevels.pop_back();
    if (kept && kept->declares)
        kept->cache.frame = context.popFrameKept();
    else
        context.popFrame();
    if (kept)
        kept->cache.busy = false;
    runtime.callStack.pop_back();
    --runtime.compiledDepth;
}

void PdvNativeContext::declareParameters(std::initializer_list<QString> names, const ZuvList& arguments)
{
    ZuvContext& context = runtime.context();
    CommandLevel* level = m_commandLevels.empty() ? nullptr : &m_commandLevels.back();
    KeptCommand* kept = level && !level->declared ? level->kept : nullptr;
    if (level)
        level->declared = true;
    size_t i = 0;
    if (!kept || context.frames().empty()) {
        for (const QString& name : names) {
            context.declarePrivate(name, i < arguments.size() ? arguments[i] : ZuvValue());
            ++i;
        }
        return;
    }
    kept->declares = true;
    kept->places.resize(names.size());
    kept->given.resize(names.size());
    kept->upper.resize(names.size());
    kept->hiddenAt.resize(names.size());
    ZuvFrame& own = *context.frames().back();
    size_t reused = 0;
    for (const QString& name : names) {
        ZuvValue value = i < arguments.size() ? arguments[i] : ZuvValue();
        // The same storage as the last call's name is the same text: its upper case is known.
        QString& given = kept->given[i];
        if (given.constData() != name.constData() || given.size() != name.size()) {
            given = name;
            kept->upper[i] = zuvUpperName(name);
        }
        // The entry of the last call is looked for first where it was among the hidden then: a
        // call that declares as the last one did finds each there.
        ZuvContext::Place& place = kept->places[i];
        if (context.retakeAt(own, kept->upper[i], std::move(value), place, &kept->hiddenAt[i])
            || context.declareAt(own, kept->upper[i], std::move(value), place) == ZuvContext::Declared::Reused)
            ++reused;
        ++i;
    }
    // The entries of the previous call that were not declared again stay hidden, seen by no
    // lookup as in a new frame, until the body makes the same names again (newName).
    ZuvFrameCache& cache = kept->cache;
    // Nothing but the declarations changed names, and only in the own frame.
    const bool clean = context.changes() == level->changes && own.vars.size() - own.hidden.size() == names.size();
    level->tracing = true;
    level->named = 0;
    if (clean && reused == names.size() && cache.bodyVersion != 0 && cache.entryVersion == level->version) {
        context.resumeVersion(cache.bodyVersion);
    } else if (clean) {
        cache.entryVersion = level->version;
        cache.bodyVersion = context.version();
    } else {
        cache.bodyVersion = 0;
    }
}

void PdvNativeContext::failCommand(const QString& name)
{
    const int line = runtime.callStack.back().line;
    leaveCommand();
    const QString where = name + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ");
    try {
        throw;
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError& e) {
        throw ZuvError(where + e.message());
    } catch (const ZuvNumberError& e) {
        throw ZuvError(where + e.message());
    } catch (const ZuvTypeFailure&) {
        throw ZuvError(where + QStringLiteral("neispravan tip parametra"));
    } catch (const ZuvRangeFailure&) {
        throw ZuvError(where + QStringLiteral("nedostaje parametar ili je indeks van opsega"));
    }
}

ZuvValue PdvNativeContext::block(QStringList parameters, ZuvCompiledHandler routine)
{
    auto made = std::make_shared<ZuvCompiledBlock>();
    made->params = std::move(parameters);
    // The frames themselves are shared: the block sees later changes of their variables, not
    // frames pushed after it was made.
    made->frames = runtime.context().frames();
    made->handler = std::move(routine);
    return ZuvValue(std::shared_ptr<ZuvBlock>(std::move(made)));
}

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

bool PdvNativeContext::fieldHides(const PdvSite& site)
{
    // The field part of a read in full, through the places it keeps for the site.
    SiteState& known = state(site);
    if (const ZuvRecord& row = runtime.currentRow(); row && fieldIn(*row, site, known.row, known.ownRow))
        return true;
    ZuvRecordData* record = runtime.selectedRecord();
    return record && fieldIn(*record, site, known.area, known.ownArea);
}

const QString* PdvNativeContext::scannedText(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, ScanBuiltins needed)
{
    // An empty array runs nothing at all, as the scan does.
    if (!array.isArray() || array.array()->items.empty())
        return nullptr;
    const PrefixBuiltins& builtins = prefixBuiltins();
    const bool own = needed == ScanBuiltins::AllTrim
                         ? builtins.allTrim && runtime.plainFunction(m_allTrimSite) == builtins.allTrim
                         : builtins.length && runtime.plainFunction(m_lengthSite) == builtins.length
                               && runtime.plainFunction(m_leftSite) == builtins.left;
    if (!own || fieldHides(parameter))
        return nullptr;
    // E as the block reads it: no field hides a name the parameter frame holds, and that frame
    // holds P alone. A read that fails fails inside the scan, as the block's would.
    runtime.throwIfCancelled();
    const ZuvValue* value = nullptr;
    try {
        value = &r(text);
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

ZuvValue PdvNativeContext::prefixScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter,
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

ZuvValue PdvNativeContext::headScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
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

ZuvValue PdvNativeContext::trimScan(const ZuvValue& array, const PdvSite& text, const PdvSite& parameter, const QStringList& parameters,
                                    PdvBlockRoutine routine)
{
    // The block reads P[1] and E, trims both with the runtime's own ALLTRIM and compares the texts:
    // on an element whose first item is a text that is all it does, and it changes nothing.
    const QString* given = scannedText(array, text, parameter, ScanBuiltins::AllTrim);
    if (!given)
        return scan(array, parameters, routine);
    const ZuvPlainFunction allTrim = prefixBuiltins().allTrim;
    const ZuvValue read(*given);
    const ZuvValue wanted = allTrim(runtime, ZuvArgs(&read, 1));
    // An element without a text as its first item, met before the first that matches, is run by
    // the block itself (its failure, or its own answer, is the scan's). ALLTRIM reads its
    // argument and changes nothing else.
    const ZuvList& items = array.array()->items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isArray() || items[i].array()->items.empty() || !items[i].array()->items.front().isText())
            return scan(array, parameters, routine);
        if (allTrim(runtime, ZuvArgs(&items[i].array()->items.front(), 1)) == wanted)
            return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
    }
    return zero();
}

ZuvValue PdvNativeContext::ascan(const ZuvValue& array, const ZuvValue& block)
{
    return runtime.call(QStringLiteral("ASCAN"), {array, block});
}

ZuvValue PdvNativeContext::scan(const ZuvValue& array, const ZuvValue& block)
{
    const ZuvCompiledHandler* routine = block.isBlock() ? block.block()->compiledHandler() : nullptr;
    if (!routine || !array.isArray())
        return ascan(array, block);
    const ZuvBlock& compiled = *block.block();
    return scanItems(array.array(), &compiled.frames, compiled.params, [routine](ZuvRuntime& rt) { return (*routine)(rt); });
}

ZuvValue PdvNativeContext::scan(const ZuvValue& array, const QStringList& parameters, PdvBlockRoutine routine)
{
    if (!array.isArray())
        return ascan(array, block(parameters, routine));
    return scanItems(array.array(), nullptr, parameters, routine);
}

ZuvValue PdvNativeContext::each(const ZuvValue& array, const QStringList& parameters, PdvBlockRoutine routine)
{
    if (!m_eachSite)
        m_eachSite = std::make_unique<ZuvCallSite>(QStringLiteral("AEVAL"));
    const ZuvPlainFunction builtin = prefixBuiltins().each;
    if (!array.isArray() || !builtin || runtime.plainFunction(*m_eachSite) != builtin || !runtime.keepsCallFrames())
    {
        static const PdvSite& site = pdvSite(QStringLiteral("AEVAL"));
        return call(site, {array, block(parameters, routine)});
    }
    // The runtime's call loads a pending selected area first: so does this one (without a lazy
    // area anywhere, not even a look).
    if (runtime.selectedNeedsLoading())
        runtime.ensureArea();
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

template<PdvNativeContext::Walk walk, typename Routine>
ZuvValue PdvNativeContext::scanItems(const ZuvArray& items, const std::vector<ZuvFramePtr>* blockFrames, const QStringList& params,
                                     Routine&& routine, size_t count)
{
    // The k-th parameter of the i-th element set: the element copied straight into its entry
    // (no value made to be moved there).
    const auto setArgument = [&](ZuvValue& entry, size_t k, size_t i) {
        if constexpr (walk == Walk::Each) {
            if (k == 1) {
                entry = ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
                return;
            }
        }
        entry.clear();
        if (k == 0)
            new (&entry) ZuvValue(items->items[i]);
    };
    ZuvContext& context = runtime.context();
    const size_t paramCount = size_t(params.size());
    // A block made for this scan alone (no frames of its own) puts its parameter frame, when it
    // has parameters, on the context's list: it is entered, looked for and taken off there.
    const bool ownFrame = !blockFrames && paramCount > 0;
    // As the interpreter's ASCAN: the block's frames, with its parameter frame innermost, stay in
    // place from one element to the next while no call kept the parameter frame or added a
    // variable to it; only the parameters are set anew then. The lookups made inside a call (and
    // the programs it calls, which see the same view) so hold for the next element. A block made
    // for this scan alone has the frames the context has while no block runs: its parameter frame
    // is put on the context's own list and taken off again. A block made before has its own frames,
    // put in place as a list made in the room of the last scan's list (given back however the scan
    // ends).
    std::vector<ZuvFramePtr> frames = blockFrames ? std::move(m_scanFrames) : std::vector<ZuvFramePtr>();
    ZuvFramePtr parameters;
    QVarLengthArray<ZuvValue*, 4> places;
    std::uint64_t entry = 0; // the caller's view the frames were entered from
    size_t depth = 0;        // the context's frames below the parameter frame put on its list
    // The mark's frames were these frames when they were entered, at that count of writes.
    bool markFramesSame = false;
    std::uint64_t marksWritten = 0;
    // The names are the ones held with the last scan's entries (another site's list of them too).
    const auto namesHeld = [&] {
        return params.size() == m_scanParameterNames.size()
               && (params.constData() == m_scanParameterNames.constData()
                   || std::equal(params.cbegin(), params.cend(), m_scanParameterNames.cbegin(), zuvSameName));
    };
    std::vector<ZuvFramePtr> saved; // the caller's frames while a block's own are in place
    // Inline: it runs once at the start of nearly every scan (most scan one element or two).
    const auto bind = [&](size_t at) __attribute__((always_inline)) {
        bool sameEntries = true;
        if (blockFrames)
            frames.assign(blockFrames->begin(), blockFrames->end());
        if (paramCount > 0) {
            bool known = false;
            if (m_scanParameters && m_scanParameters.use_count() == 1) {
                parameters = std::move(m_scanParameters);
                known = parameters->vars.size() == paramCount && namesHeld();
            } else {
                parameters = std::make_shared<ZuvFrame>();
                context.track(parameters);
            }
            // Generated code names its parameters in upper case: no new text for them. The last
            // scan's entries serve again for the same names (another site's list of them too).
            places.clear();
            if (known) {
                for (ZuvValue* place : m_scanParameterPlaces)
                    places.push_back(place);
            }
            for (size_t k = 0; !known && k < paramCount && parameters->vars.size() == paramCount; ++k) {
                auto found = parameters->vars.find(zuvUpperName(params[qsizetype(k)]));
                if (found == parameters->vars.end())
                    break;
                places.push_back(&found->second);
            }
            if (size_t(places.size()) != paramCount) {
                sameEntries = false;
                places.clear();
                parameters->vars.clear();
                for (size_t k = 0; k < paramCount; ++k)
                    places.push_back(&parameters->vars[zuvUpperName(params[qsizetype(k)])]);
            }
            for (size_t k = 0; k < paramCount; ++k)
                setArgument(*places[qsizetype(k)], k, at);
            if (blockFrames)
                frames.push_back(parameters);
        }
        // The last scan's lookups hold again from the very view it started from, over the very
        // frames with the parameter entries it left (the context's mark also wants no name added
        // or removed anywhere since).
        entry = context.version();
        const ScanMark& last = m_scanMark;
        const auto sameFrame = [](const ZuvFramePtr& f, const ZuvFrame* g) { return f.get() == g; };
        const std::vector<ZuvFramePtr>& outer = blockFrames ? frames : context.frames();
        markFramesSame = last.frames.size() == outer.size() + (ownFrame ? 1 : 0)
                         && std::equal(outer.begin(), outer.end(), last.frames.begin(), sameFrame)
                         && (!ownFrame || last.frames.back() == parameters.get());
        marksWritten = t_scanMarksWritten;
        const bool resume = last.valid && sameEntries && last.entry == entry && markFramesSame;
        m_scanMark.valid = false;
        if (blockFrames) {
            saved = context.enterFrames(std::move(frames), resume ? &last.left : nullptr);
            return;
        }
        depth = outer.size();
        context.enterFramesInPlace(ownFrame ? parameters : ZuvFramePtr(), resume ? &last.left : nullptr);
    };
    bool entered = false;
    // Inline where every scan leaves (the end of the scan); called elsewhere.
    const auto leaveInline = [&]() __attribute__((always_inline)) {
        if (!entered)
            return;
        entered = false;
        ZuvContext::Mark left;
        const ZuvFrame* innermost = nullptr;
        if (blockFrames)
            frames = context.leaveFrames(std::move(saved), &left);
        else
            innermost = context.leaveFramesAbove(depth, &left).get();
        // Marked only when the caller's view came back as it was: nothing outside the frames changed
        // (and the frame taken off the context's list the parameter frame put there).
        bool marks = context.version() == entry && innermost == (ownFrame ? parameters.get() : nullptr);
        // The caller's view came back as it was entered, so the frames are the ones entered: the
        // mark holds them already when it did then and no other scan wrote it since.
        if (marks && !(markFramesSame && marksWritten == t_scanMarksWritten)) {
            ++t_scanMarksWritten;
            m_scanMark.frames.clear();
            for (const ZuvFramePtr& frame : blockFrames ? frames : context.frames())
                m_scanMark.frames.push_back(frame.get());
            if (innermost)
                m_scanMark.frames.push_back(innermost);
        }
        frames.clear();
        if (parameters && parameters.use_count() == 1 && !m_scanParameters && parameters->hidden.empty()) {
            // The arguments go now, as they would with the frame. Its entries are kept with the
            // names when they are still the names' own: each name's entry, its key the name itself.
            size_t own = 0;
            for (auto& slot : parameters->vars) {
                slot.second.clear();
                for (size_t k = 0; k < size_t(places.size()); ++k) {
                    if (places[qsizetype(k)] == &slot.second && zuvSameName(slot.first, params[qsizetype(k)])) {
                        ++own;
                        break;
                    }
                }
            }
            if (own == paramCount && parameters->vars.size() == paramCount && size_t(places.size()) == paramCount) {
                // Kept as they are when they are these already (equal names held are kept too:
                // another site's list of them is not copied).
                if (!namesHeld())
                    m_scanParameterNames = params;
                if (m_scanParameterPlaces.size() != paramCount || !std::equal(places.begin(), places.end(), m_scanParameterPlaces.begin()))
                    m_scanParameterPlaces.assign(places.begin(), places.end());
            } else {
                m_scanParameterPlaces.clear();
                m_scanParameterNames = QStringList();
            }
            m_scanParameters = std::move(parameters);
        } else if (parameters) {
            // A parameter frame kept elsewhere is not taken again: no later scan has these frames.
            marks = false;
        }
        parameters.reset();
        m_scanMark.valid = marks;
        if (marks) {
            m_scanMark.entry = entry;
            m_scanMark.left = left;
        }
    };
    const auto leave = [&] { leaveInline(); };
    struct GiveBack
    {
        std::vector<ZuvFramePtr>& list;
        std::vector<ZuvFramePtr>& room;
        const decltype(leaveInline)& leave;
        __attribute__((always_inline)) ~GiveBack()
        {
            leave();
            list.clear();
            if (list.capacity() > room.capacity())
                room = std::move(list);
        }
    } giveBack{frames, m_scanFrames, leaveInline};
    // The length is read again before each element: the block may change the array.
    for (size_t i = 0; i < items->items.size() && (walk == Walk::Scan || i < count); ++i) {
        runtime.throwIfCancelled();
        if (yieldNow())
            yieldFrame();
        // Rebinding in place changes nothing a leave and enter would, while the parameter frame is
        // held by the context's list and ours alone and holds the parameters only.
        if (entered && (paramCount == 0 || (parameters.use_count() == 2 && parameters->vars.size() == paramCount))) {
            for (size_t k = 0; k < paramCount; ++k)
                setArgument(*places[qsizetype(k)], k, i);
        } else {
            if (entered)
                leave();
            bind(i);
            entered = true;
        }
        // The block's result made in place.
        const ZuvValue result = [&] {
            try {
                return routine(runtime);
            } catch (const ZuvCancelled&) {
                leave();
                throw;
            } catch (...) {
                leave();
                failAsScan(std::current_exception(), walk == Walk::Each ? QStringLiteral("AEVAL") : QStringLiteral("ASCAN"));
            }
        }();
        if constexpr (walk == Walk::Scan) {
            if (ZuvRuntime::truth(result))
                return ZuvValue(ZuvNumber::fromInt(static_cast<std::int64_t>(i) + 1));
        }
    }
    return zero();
}

void PdvNativeContext::failAsScan(std::exception_ptr failure, const QString& function)
{
    // The runtime's ASCAN over one element with a block that raises the failure again: ASCAN
    // reports it exactly as it reports a failure of any block it runs ("ASCAN: neispravan tip
    // parametra" and its "Sintaksa:" line).
    auto replay = std::make_shared<ZuvCompiledBlock>();
    replay->frames = runtime.context().frames();
    replay->handler = [failure](ZuvRuntime&) -> ZuvValue { std::rethrow_exception(failure); };
    runtime.call(function, {ZuvValue(zuvNewArray({ZuvValue()})), ZuvValue(std::shared_ptr<ZuvBlock>(std::move(replay)))});
    std::rethrow_exception(failure);
}

bool PdvNativeContext::fieldXShadows()
{
    static const QString x = QStringLiteral("X");
    if (const ZuvRecord& row = runtime.currentRow(); row && row->contains(x))
        return true;
    if (!runtime.selectedAlias())
        return false;
    // The interpreter would load a pending area to resolve X: so does the test.
    runtime.ensureArea();
    const ZuvRecord& record = runtime.area().currentRecord();
    return record && record->contains(x);
}

ZuvValue PdvNativeContext::equalPosition(const ZuvValue& array, const ZuvValue& value)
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

qsizetype PdvNativeContext::indexedPosition(const ZuvArray& array, const QString& wanted)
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

ZuvValue PdvNativeContext::method(const ZuvValue& target, const QString& name, const ZuvList& arguments)
{
    if (!target.isObject())
        unsupportedObject();
    return target.object()->call(name, arguments);
}

} // namespace zuv
