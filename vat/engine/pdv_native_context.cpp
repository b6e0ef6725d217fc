#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_expressions.h"
#include "vat/engine/pdv_selection.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"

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
            throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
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
            throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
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

bool PdvNativeContext::fieldHides(const PdvSite& site)
{
    // The field part of a read in full, through the places it keeps for the site.
    SiteState& known = state(site);
    if (const ZuvRecord& row = runtime.currentRow(); row && fieldIn(*row, site, known.row, known.ownRow))
        return true;
    ZuvRecordData* record = runtime.selectedRecord();
    return record && fieldIn(*record, site, known.area, known.ownArea);
}

PdvReads PdvNativeContext::reads() const
{
    if (runtime.currentRow())
        return {};
    return {reinterpret_cast<std::uintptr_t>(runtime.selectedRecord())};
}

const ZuvValue& PdvNativeContext::r(const PdvSite& site, PdvReads at)
{
    if (at.plain() && site.index < m_siteCount) [[likely]] {
        SiteState& known = m_sites[site.index];
        if (ZuvRecordData* record = at.record()) {
            const ShapePlace& last = known.area.last;
            const ZuvRecordShape* shape = record->shape();
            if (!shape || shape != last.shape.get()) [[unlikely]]
                return readOtherShape(site, *record, known);
            if (last.place >= 0)
                return std::as_const(*record).fields()[size_t(last.place)].second;
        }
        const std::uint64_t now = runtime.context().version();
        if (const SiteState::Lookup& first = known.lookupsAt(now)[0]; first.version == now && first.slot) [[likely]]
            return *first.slot;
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
    // keptSlot past the first entry of the version's set, which the read looked at where it is
    // written.
    if (ZuvValue* slot = known.keptSlot(runtime.context().version())) [[likely]]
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
            throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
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
    throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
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
    // Compared by position rather than by count: the count of these entries costs a division.
    const std::vector<NewName>& names = level.kept->names;
    if (names.begin() + std::ptrdiff_t(level.named) >= names.end())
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
    // The frame was found innermost and the place is one of it: retakeInnermost's own checks of
    // them are not made again.
    if (!context.retakeInInnermost(own, site.upper, known.hidden, known.hiddenAt) && !retakeHiddenAt(site, known, own))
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
        throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + site.upper);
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
    const ZuvPlainFunction plain = kept ? runtime.knownPlainFunction(*kept) : nullptr;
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
        throw ZuvError::argument(name + QStringLiteral(": nedostaje parametar ili je indeks van opsega"));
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
        throw ZuvError::budget(QStringLiteral("Previše ugnježdenih CMD poziva"));
    ++runtime.compiledDepth;
    runtime.callStack.push_back(ZuvCallFrame{name, name, 0});
    ZuvContext& context = runtime.context();
    // A debugger's step hook lists the frames as they stand: no kept entries while it is set. A
    // program that is already running (called again from inside) gets a frame of its own.
    KeptCommand* kept = nullptr;
    if (runtime.keepsCallFrames() && !name.data_ptr().isMutable()) {
        KeptCommand* found = keptCommand(name.constData());
        if (!found->cache.busy)
            kept = found;
    }
    m_commandLevels.push_back(CommandLevel{kept, context.version(), context.changes()});
    if (kept) {
        kept->cache.busy = true;
        if (kept->declares)
            context.pushKeptFrame(kept->cache.frame);
        else
            context.pushFrame();
        m_commandLevels.back().own = context.frames().back().get();
    } else {
        context.pushFrame();
    }
}

PdvNativeContext::KeptCommand* PdvNativeContext::keptCommand(const void* name)
{
    // A run calls a few programs, one from inside another again and again: the last few found are
    // looked at before the map.
    for (const auto& [known, kept] : m_recentKept)
        if (known == name && kept)
            return kept;
    KeptCommand* kept = &m_keptCommands[name];
    m_recentKept[m_nextRecentKept] = {name, kept};
    m_nextRecentKept = (m_nextRecentKept + 1) % std::size(m_recentKept);
    return kept;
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
    if (kept->hiddenAt.size() != names.size()) { // sized with the others, and counted without a division
        kept->places.resize(names.size());
        kept->given.resize(names.size());
        kept->upper.resize(names.size());
        kept->hiddenAt.resize(names.size());
    }
    ZuvFrame& own = *context.frames().back();
    size_t reused = 0;
    size_t quietly = 0;
    static const ZuvValue nil;
    for (const QString& name : names) {
        const ZuvValue& argument = i < arguments.size() ? arguments[i] : nil;
        // The same storage as the last call's name is the same text: its upper case is known.
        QString& given = kept->given[i];
        if (given.data_ptr().data() != name.data_ptr().data() || given.size() != name.size()) [[unlikely]] {
            given = name;
            kept->upper[i] = zuvUpperName(name);
        }
        // The entry of the last call is looked for first where it was among the hidden then: a
        // call that declares as the last one did finds each there, and the entries so taken are
        // counted together after the loop.
        ZuvContext::Place& place = kept->places[i];
        if (ZuvValue* slot = context.retakeQuietly(own, kept->upper[i], place, kept->hiddenAt[i])) [[likely]] {
            // A hidden entry holds nothing (popFrameKept emptied it): the argument goes straight in.
            if (slot->isNil()) [[likely]]
                copyInto(*slot, argument);
            else
                *slot = argument;
            ++quietly;
            ++reused;
        } else {
            ZuvValue value = argument;
            if (context.retakeAt(own, kept->upper[i], std::move(value), place, &kept->hiddenAt[i])
                || context.declareAt(own, kept->upper[i], std::move(value), place) == ZuvContext::Declared::Reused)
                ++reused;
        }
        ++i;
    }
    context.retook(own, quietly);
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
        throw e.withPlace(where);
    } catch (const ZuvNumberError& e) {
        throw ZuvError::placed(where + e.message());
    } catch (const ZuvTypeFailure&) {
        throw ZuvError::placed(where + QStringLiteral("neispravan tip parametra"));
    } catch (const ZuvRangeFailure&) {
        throw ZuvError::placed(where + QStringLiteral("nedostaje parametar ili je indeks van opsega"), ZuvError::Kind::Argument);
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

ZuvValue PdvNativeContext::method(const ZuvValue& target, const QString& name, const ZuvList& arguments)
{
    if (!target.isObject())
        unsupportedObject();
    return target.object()->call(name, arguments);
}

} // namespace zuv
